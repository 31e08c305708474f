/*
 * Tests the two paint-engine families, GDI+ and Direct2D, on a Qt image: pens, brushes, paths,
 * regions, graphics, text and the places where the two families give different results. TSurface
 * binds an engine of one family to a white image, attaches a block drawer and gives its canvas a
 * red pen and a blue brush. Tests draw through the canvas, call Finish so the drawer is detached
 * before the engine is destroyed, then read pixels or the bounding box of non-white pixels. Many
 * tests run once per family through AddFamilies or a loop and assert each family's own outcome.
 */
#include "render/Direct2dClasses.h"
#include "render/GdipClasses.h"

#include <QBuffer>
#include <QtTest>
#include <functional>
#include <memory>

// Lets the engine family enum be stored in QTest data columns.
Q_DECLARE_METATYPE(TDgrGraphicLib)

namespace {
// RGB without alpha; every pixel read is masked to 24 bits before it is compared with this.
constexpr QRgb White = 0xFFFFFF;

// An image with an engine of one family bound to it and a block drawer attached.
struct TSurface {
  QImage Image;
  std::unique_ptr<TDgrPaintEngine> Engine;
  std::unique_ptr<TDgrBlockDrawer> Drawer;
  TDgrCanvas* Canvas = nullptr;

  // The engine covers the whole image; the pen is red, width 1, and the brush blue, so most tests
  // make the pen invisible to see the fill alone.
  explicit TSurface(TDgrGraphicLib Lib, int W = 40, int H = 40)
      : Image(W, H, QImage::Format_RGB32) {
    Image.fill(QColor::fromRgb(White));
    Engine.reset(CreatePaintEngine(Lib, &Image, TRect{0, 0, W, H}));
    Drawer.reset(CreateDgrBlockDrawer(Lib));
    Drawer->SetPaintEngine(Engine.get());
    Canvas = Drawer->Canvas();
    Canvas->Pen()->SetColor(clRed);
    Canvas->Pen()->SetWidth(1);
    Canvas->Brush()->SetColor(clBlue);
  }
  // Finish clears Engine, so calling it again, here or in a test, returns at once.
  ~TSurface() { Finish(); }
  // Detaches and ends the pass; the image is then complete.
  void Finish() {
    if (!Engine) return;
    // The drawer lets go of the engine before the engine is destroyed, so it never keeps a pointer
    // to a dead engine.
    Drawer->SetPaintEngine(nullptr);
    Engine.reset();
  }
  // The alpha byte is masked off so RGB32 pixels compare with White and other plain RGB values.
  QRgb At(int X, int Y) const { return Image.pixel(X, Y) & 0xFFFFFF; }
  // Bounding box of all non-white pixels, built by uniting one-pixel rects; an empty QRect when
  // nothing was painted.
  QRect Changed() const {
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) != White) Box |= QRect(X, Y, 1, 1);
    return Box;
  }
};

// Compares each of the three channels within Tol; alpha is ignored.
bool Near(QRgb A, QRgb B, int Tol = 3) {
  return std::abs(qRed(A) - qRed(B)) <= Tol && std::abs(qGreen(A) - qGreen(B)) <= Tol &&
         std::abs(qBlue(A) - qBlue(B)) <= Tol;
}

// Encodes the image as PNG bytes, the input the graphic loaders take.
QByteArray Png(const QImage& Img) {
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  Img.save(&Buf, "PNG");
  return Bytes;
}

// Adds the Lib column with one row per engine family.
void AddFamilies() {
  QTest::addColumn<TDgrGraphicLib>("Lib");
  QTest::newRow("gdiplus") << dglGDIPlus;
  QTest::newRow("direct2d") << dglDirect2D;
}
}  // namespace

class TstPaintEngine : public QObject {
  Q_OBJECT

 private slots:
  void TransparencyAlpha_data() {
    QTest::addColumn<int>("T");
    QTest::addColumn<int>("Alpha");
    QTest::newRow("opaque") << 0 << 255;
    // Alpha is 255 × (100 − T) / 100 rounded half to even: 50 gives 127.5 → 128, 10 gives 229.5 →
    // 230, 30 gives 178.5 → 178; values over 100 give 0.
    QTest::newRow("half: 127.5 to even") << 50 << 128;
    QTest::newRow("10: 229.5 to even") << 10 << 230;
    QTest::newRow("30: 178.5 to even") << 30 << 178;
    QTest::newRow("invisible") << 100 << 0;
    QTest::newRow("above range") << 150 << 0;
  }
  void TransparencyAlpha() {
    QFETCH(int, T);
    QFETCH(int, Alpha);
    // The free function and the realised Qt pen and brush of both families must agree on the same
    // alpha.
    QCOMPARE(TransparencyToAlpha(T), Alpha);
    TGdipPen Pen;
    Pen.SetTransparency(T);
    QCOMPARE(Pen.QtPen().color().alpha(), Alpha);
    TD2DBrush Brush;
    Brush.SetTransparency(T);
    QCOMPARE(Brush.QtBrush().color().alpha(), Alpha);
  }

  void PenFromPlatformPen_data() {
    QTest::addColumn<int>("Style");
    QTest::addColumn<int>("Dash");
    QTest::addColumn<int>("Transparency");
    QTest::newRow("solid") << int(psSolid) << int(dsSolid) << 0;
    QTest::newRow("dash") << int(psDash) << int(dsDash) << 0;
    QTest::newRow("dot") << int(psDot) << int(dsDot) << 0;
    QTest::newRow("dashdot") << int(psDashDot) << int(dsDashDot) << 0;
    QTest::newRow("dashdotdot") << int(psDashDotDot) << int(dsDashDotDot) << 0;
    // A clear pen is expressed as full transparency with a solid dash.
    QTest::newRow("clear") << int(psClear) << int(dsSolid) << 100;
    QTest::newRow("insideframe") << int(psInsideFrame) << int(dsSolid) << 0;
  }
  void PenFromPlatformPen() {
    QFETCH(int, Style);
    QFETCH(int, Dash);
    QFETCH(int, Transparency);
    TPen Src;
    Src.SetColor(clGreen);
    Src.SetWidth(3);
    Src.SetStyle(static_cast<TPenStyle>(Style));
    TD2DPen Pen;
    // Set before Assign: the rows expect the source style to replace this 40, with 0 for drawn
    // styles.
    Pen.SetTransparency(40);
    int Changes = 0;
    Pen.OnChange = [&](TDgrGraphicsObject* S) {
      QCOMPARE(S, &Pen);
      ++Changes;
    };
    Pen.Assign(&Src);
    // One Assign fires one change event, whatever it changes.
    QCOMPARE(Changes, 1);
    QCOMPARE(Pen.Color(), clGreen);
    QCOMPARE(Pen.Width(), 3.0);
    QCOMPARE(int(Pen.DashStyle()), Dash);
    QCOMPARE(Pen.Transparency(), Transparency);
    TGdipPen Copy;
    // Copying between families keeps colour, dash and transparency.
    Copy.Assign(&Pen);
    QCOMPARE(Copy.Color(), clGreen);
    QCOMPARE(int(Copy.DashStyle()), Dash);
    QCOMPARE(Copy.Transparency(), Transparency);
    Pen.SetWidth(3);  // unchanged: no change event
    QCOMPARE(Changes, 1);
  }

  void RealisedPenAndBrushFollowAssignments() {
    // An assignment of the same values keeps the realised Qt object and still
    // tells the listeners; any other makes it again.
    TGdipPen Pen;
    int Changes = 0;
    Pen.OnChange = [&](TDgrGraphicsObject*) { ++Changes; };
    TPen Src;
    Src.SetColor(clRed);
    Pen.Assign(&Src);
    QCOMPARE(Pen.QtPen().color(), QColor(Qt::red));
    // The realised QPen is kept so the repeated assignment can be checked to reuse it.
    const QPen Realised = Pen.QtPen();
    Pen.Assign(&Src);
    QCOMPARE(Changes, 2);
    QCOMPARE(Pen.QtPen(), Realised);
    // The changes build on each other, so the last step has a blue, width 4, clear source; a clear
    // style realises as a solid line with alpha 0.
    for (const auto& Change : std::initializer_list<std::function<void(TPen&)>>{
             [](TPen& P) { P.SetColor(clBlue); }, [](TPen& P) { P.SetWidth(4); },
             [](TPen& P) { P.SetStyle(psDot); }, [](TPen& P) { P.SetStyle(psClear); }}) {
      Change(Src);
      const int Before = Changes;
      Pen.Assign(&Src);
      QCOMPARE(Changes, Before + 1);
      QCOMPARE(Pen.QtPen().color().rgb(), ColorToQColor(Src.Color()).rgb());
      QCOMPARE(Pen.QtPen().widthF(), double(Src.Width()));
      QCOMPARE(Pen.QtPen().style(), Src.Style() == psDot ? Qt::DotLine : Qt::SolidLine);
      QCOMPARE(Pen.QtPen().color().alpha(), Src.Style() == psClear ? 0 : 255);
    }

    TGdipBrush Brush;
    TBrush BSrc;
    BSrc.SetColor(clRed);
    Brush.Assign(&BSrc);
    QCOMPARE(Brush.QtBrush().color(), QColor(Qt::red));
    BSrc.SetColor(clLime);
    Brush.Assign(&BSrc);
    // clLime realises as Qt::green, pure 0, 255, 0.
    QCOMPARE(Brush.QtBrush().color(), QColor(Qt::green));
    BSrc.SetStyle(bsCross);
    Brush.Assign(&BSrc);
    QCOMPARE(Brush.QtBrush().style(), Qt::CrossPattern);
    TGdipBrush Copy;
    Copy.SetColor(clYellow);
    QCOMPARE(Copy.QtBrush().color(), QColor(Qt::yellow));
    // Assign takes the other brush's style and colour, replacing the yellow set before.
    Copy.Assign(&Brush);
    QCOMPARE(Copy.QtBrush().style(), Qt::CrossPattern);
    QCOMPARE(Copy.QtBrush().color(), QColor(Qt::green));
  }

  void BrushPerColourTransparency() {
    TGdipBrush B;
    B.SetBrushMode(bmHatch);
    B.SetColor2(clYellow);
    B.SetTransparency(50);
    TBrush Src;
    Src.SetColor(clRed);
    Src.SetStyle(bsDiagCross);
    // Assigning from a hatched source keeps the first colour's transparency but makes the second
    // colour fully transparent.
    B.Assign(&Src);
    QCOMPARE(B.BrushMode(), bmHatch);
    QCOMPARE(B.HatchStyle(), hsDiagonalCross);
    QCOMPARE(B.Transparency1(), 50);
    QCOMPARE(B.Transparency2(), 100);  // second colour invisible
    QCOMPARE(B.HatchBackground().color().alpha(), 0);
    // Setting Color2 drops that override even with an unchanged value; the second colour then
    // follows Transparency, 50 giving alpha 128.
    B.SetColor2(clYellow);  // same value, but the override is dropped
    QCOMPARE(B.Transparency2(), 50);
    QCOMPARE(B.HatchBackground().color().alpha(), 128);
    B.Assign(&Src);
    // After the override is back from the new Assign, SetTransparency sets both colours.
    B.SetTransparency(20);
    QCOMPARE(B.Transparency1(), 20);
    QCOMPARE(B.Transparency2(), 20);

    Src.SetStyle(bsClear);
    B.Assign(&Src);
    QCOMPARE(B.BrushMode(), bmClear);
    TD2DBrush Copy;
    // A Direct2D brush copied from a clear GDI+ brush keeps the clear mode and the invisible
    // second colour.
    Copy.Assign(&B);
    QCOMPARE(Copy.BrushMode(), bmClear);
    QCOMPARE(Copy.Transparency2(), 100);
  }

  void FilledRectangle_data() { AddFamilies(); }
  void FilledRectangle() {
    QFETCH(TDgrGraphicLib, Lib);
    TSurface S(Lib);
    S.Canvas->Pen()->SetTransparency(100);
    // Arguments are left, top, right, bottom, so the fill covers x 10 … 29 and y 10 … 19.
    S.Canvas->Rectangle(10, 10, 30, 20);
    S.Finish();
    const QRect Box = S.Changed();
    QVERIFY(QRect(10, 10, 20, 10).contains(Box));
    QCOMPARE(S.At(11, 11), QRgb(0x0000FF));
    QCOMPARE(S.At(28, 18), QRgb(0x0000FF));
    QCOMPARE(S.At(20, 25), White);
  }

  // A rectangle takes a quicker fill than other paths; at fractional
  // positions under a scaling transform it must give the pixels of the same
  // outline drawn as a general path (a fifth corner on an edge).
  void RectanglePathFillsAsAnyPath_data() { AddFamilies(); }
  void RectanglePathFillsAsAnyPath() {
    QFETCH(TDgrGraphicLib, Lib);
    // Draws the same outline once as a rectangle and once as a general polygon, under a 1.5 scale
    // at fractional positions, and returns the image.
    auto Draw = [Lib](bool ExtraCorner) {
      TSurface S(Lib, 60, 60);
      S.Canvas->Pen()->SetTransparency(100);  // the fill alone
      S.Engine->ScaleTransform(1.5, 1.5);
      std::unique_ptr<TDgrGraphicsPath> P(S.Canvas->CreatePath());
      if (ExtraCorner)
        P->AddPolygon({{3.3, 4.7}, {15, 4.7}, {30.2, 4.7}, {30.2, 25.4}, {3.3, 25.4}});
      else
        P->AddRectangle({3.3, 4.7, 30.2, 25.4});
      S.Canvas->Path(P.get());
      S.Finish();
      return S.Image;
    };
    const QImage Rect = Draw(false), General = Draw(true);
    // Edge pixels may differ by a rounding of their coverage, nothing more.
    int Edge = 0;
    for (int Y = 0; Y < 60; ++Y)
      for (int X = 0; X < 60; ++X) {
        QVERIFY2(Near(Rect.pixel(X, Y), General.pixel(X, Y)),
                 qPrintable(QString("%1,%2").arg(X).arg(Y)));
        Edge += Rect.pixel(X, Y) != General.pixel(X, Y);
      }
    // Differing pixels are limited to a count about the size of the outline, so an interior
    // mismatch fails.
    QVERIFY(Edge < 2 * (45 + 32));  // at most the outline's pixels
    // Makes sure something was filled, so two blank images cannot pass.
    QVERIFY(Rect.pixel(20, 20) != QColor(Qt::white).rgb());
  }

  void NothingDrawn_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<int>("Case");
    // One case per name below; rows are the product of both families and the eight cases.
    const char* Names[] = {
        "zero width",   "inverted",      "clear brush and invisible pen", "empty path",
        "null graphic", "empty graphic", "undecodable graphic",           "polygon of one point"};
    for (TDgrGraphicLib L : {dglGDIPlus, dglDirect2D})
      for (int I = 0; I < 8; ++I)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(L).arg(Names[I]))) << L << I;
  }
  void NothingDrawn() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(int, Case);
    TSurface S(Lib);
    std::unique_ptr<TDgrGraphic> G(S.Canvas->CreateGraphic());
    std::unique_ptr<TDgrGraphicsPath> P(S.Canvas->CreatePath());
    switch (Case) {
      case 0:
        // Zero width for the rectangle, zero height for the ellipse.
        S.Canvas->Rectangle(10, 10, 10, 30);
        S.Canvas->Ellipse(10, 10, 30, 10);
        break;
      case 1:
        // Right below left and bottom above top: nothing is drawn, the rectangle is not
        // normalised.
        S.Canvas->Rectangle(30, 30, 10, 10);
        S.Canvas->Ellipse(30, 30, 10, 10);
        break;
      case 2:
        S.Canvas->Brush()->SetBrushMode(bmClear);
        S.Canvas->Pen()->SetTransparency(100);
        S.Canvas->Rectangle(5, 5, 30, 30);
        P->AddEllipse(5, 5, 20, 20);
        S.Canvas->Path(P.get());
        break;
      case 3:
        // An empty path and a null path.
        S.Canvas->Path(P.get());
        S.Canvas->DrawPath(nullptr);
        break;
      case 4:
        // Null pointers through both StretchDraw overloads.
        S.Canvas->StretchDraw(TSquare{0, 0, 40, 40}, static_cast<TDgrGraphic*>(nullptr));
        S.Canvas->StretchDraw(TSquare{0, 0, 40, 40}, static_cast<TDgrImage*>(nullptr));
        break;
      case 5:
        S.Canvas->StretchDraw(TSquare{0, 0, 40, 40}, G.get());
        break;
      case 6:
        // Undecodable bytes leave the graphic empty with width 0, and drawing it paints nothing.
        G->LoadFromBytes("not an image");
        QVERIFY(G->Empty());
        QCOMPARE(G->Width(), 0);
        S.Canvas->StretchDraw(TSquare{0, 0, 40, 40}, G.get());
        break;
      case 7:
        // A polygon of a single point paints nothing.
        S.Canvas->Polygon({TDot{5, 5}});
        break;
    }
    S.Finish();
    // Every case must leave the image white, so Changed is the empty rect.
    QCOMPARE(S.Changed(), QRect());
  }

  void Mapping_data() { AddFamilies(); }
  void Mapping() {
    QFETCH(TDgrGraphicLib, Lib);
    std::unique_ptr<TDgrBlockDrawer> D(CreateDgrBlockDrawer(Lib));
    D->SetSourceRect(TSquare{0, 0, 100, 100});
    // Source 0 … 100 maps onto x 10 … 60 and y 20 … 220, scales 50 / 100 = 0.5 and 200 / 100 = 2;
    // the point (100, 50) goes to (10 + 50, 20 + 100) = (60, 120).
    D->SetDestRect(TSquare{10, 20, 60, 220});
    QVERIFY(D->Canvas()->ValidRects());
    QCOMPARE(D->Canvas()->ScaleX(), 0.5);
    QCOMPARE(D->Canvas()->ScaleY(), 2.0);
    std::unique_ptr<TDgrGraphicsPath> P(D->CreatePath());
    P->AddLine(0, 0, 100, 50);
    D->TransformPath(P.get());
    QCOMPARE(P->QtPath().elementAt(0).x, 10.0);
    QCOMPARE(P->QtPath().elementAt(0).y, 20.0);
    QCOMPARE(P->QtPath().elementAt(1).x, 60.0);
    QCOMPARE(P->QtPath().elementAt(1).y, 120.0);

    // a zero-width destination keeps the previous mapping but moves the brush
    D->SetDestRect(TSquare{5, 5, 5, 50});
    // The brush rectangle follows the new destination at once while paths still use the old
    // mapping, which is why (60, 120) is expected again.
    QVERIFY(!D->Canvas()->ValidRects());
    QCOMPARE(D->Canvas()->Brush()->BrushRect(), (TSquare{5, 5, 5, 50}));
    P->Reset();
    P->AddLine(0, 0, 100, 50);
    D->TransformPath(P.get());
    QCOMPARE(P->QtPath().elementAt(1).x, 60.0);
    QCOMPARE(P->QtPath().elementAt(1).y, 120.0);

    // rotation about the centre, clockwise on the screen; none at angle 0
    D->SetDestRect(TSquare{0, 0, 100, 100});
    D->SetRotationCenter(TDot{50, 50});
    P->Reset();
    P->AddLine(50, 0, 100, 50);
    D->RotatePath(P.get());
    QCOMPARE(P->QtPath().elementAt(0).x, 50.0);
    D->SetAngle(90);
    // With y pointing down, 90 degrees about (50, 50) turns (50, 0) into (100, 50).
    D->RotatePath(P.get());
    QVERIFY(qAbs(P->QtPath().elementAt(0).x - 100) < 1e-9);
    QVERIFY(qAbs(P->QtPath().elementAt(0).y - 50) < 1e-9);
    // The brush's angle follows the drawer's angle.
    QCOMPARE(D->Canvas()->Brush()->BrushAngle(), 90.0);
  }

  void TranslatedWrappers_data() { AddFamilies(); }
  void TranslatedWrappers() {
    QFETCH(TDgrGraphicLib, Lib);
    TSurface S(Lib);
    S.Drawer->SetSourceRect(TSquare{0, 0, 100, 100});
    S.Drawer->SetDestRect(TSquare{10, 10, 30, 20});
    S.Canvas->Pen()->SetTransparency(100);
    // Without translated rects the canvas draws in device units, so 0 … 100 covers the whole 40 ×
    // 40 image.
    S.Canvas->Rectangle(0, 0, 100, 100);  // not translated yet: covers everything
    S.Finish();
    QCOMPARE(S.Changed(), QRect(0, 0, 40, 40));

    TSurface T(Lib);
    T.Drawer->SetSourceRect(TSquare{0, 0, 100, 100});
    T.Drawer->SetDestRect(TSquare{10, 10, 30, 20});
    // With translation the rectangle maps through source to destination, giving x 10 … 30 and y 10
    // … 20.
    T.Canvas->SetTranslateRects(true);
    T.Canvas->Pen()->SetTransparency(100);
    T.Canvas->Rectangle(0, 0, 100, 100);
    T.Finish();
    QCOMPARE(T.Changed(), QRect(10, 10, 20, 10));
  }

  void RoundRectWithoutCorners_data() { AddFamilies(); }
  void RoundRectWithoutCorners() {
    QFETCH(TDgrGraphicLib, Lib);
    TSurface S(Lib);
    S.Canvas->Pen()->SetTransparency(100);
    // Zero corner radii give square corners both when drawn and when added to a path.
    S.Canvas->RoundRect(10, 10, 30, 30, 0, 0);
    std::unique_ptr<TDgrGraphicsPath> P(S.Canvas->CreatePath());
    S.Canvas->AddRoundRectPath(P.get(), 10, 10, 30, 30, 0, 0);
    S.Finish();
    QCOMPARE(S.Changed(), QRect(10, 10, 20, 20));
    QCOMPARE(S.At(10, 10), QRgb(0x0000FF));  // square corner
    QCOMPARE(P->QtPath().boundingRect(), QRectF(10, 10, 20, 20));
    QVERIFY(P->IsVisible(11, 11));
    // x 31 lies right of the right edge at 30.
    QVERIFY(!P->IsVisible(31, 11));
  }

  void PathFigures() {
    TGdipGraphicsPath P;
    QCOMPARE(P.GetPointCount(), 0);
    P.AddRectangle(TSquare{0, 0, 10, 10});
    P.AddRectangle(TSquare{2, 2, 8, 8});
    // Two nested squares under the default alternate rule leave the inner one as a hole.
    QVERIFY(!P.IsVisible(5, 5));  // alternate: the inner square is a hole
    QVERIFY(P.IsVisible(1, 5));
    P.SetFillMode(fmWinding);
    QVERIFY(!P.IsVisible(5, 5));  // visibility always uses the alternate rule
    // The region is built with winding, so the inner square is filled.
    std::unique_ptr<TDgrRegion> R(P.CreateRegion());
    QVERIFY(R->IsVisible(TSquare{4, 4, 6, 6}));  // winding: no hole
    QVERIFY(!R->IsVisible(TSquare{20, 20, 30, 30}));
    P.Reset();
    // The ellipse box (0, 0, 20, 10) has centre (10, 5); angle 0 starts at (20, 5) and 90 degrees,
    // with y pointing down, ends at (10, 10).
    P.AddArc(0, 0, 20, 10, 0, 90);  // from (20, 5) clockwise to (10, 10)
    const QPointF End = P.QtPath().currentPosition();
    QVERIFY(qAbs(P.QtPath().elementAt(0).x - 20) < 1e-9);
    QVERIFY(qAbs(End.x() - 10) < 1e-6 && qAbs(End.y() - 10) < 1e-6);
    P.AddLine(0, 5, 0, 0);  // joins the open figure
    // Second-to-last is the line to (0, 5): a LineTo, not a MoveTo, shows the line joined the
    // arc's figure.
    QCOMPARE(P.QtPath().elementAt(P.QtPath().elementCount() - 2).type, QPainterPath::LineToElement);
    P.StartFigure();
    P.AddBezier(30, 0, 31, 1, 32, 2, 33, 3);
    // A cubic adds a CurveTo and two data elements, so four from the end is the MoveTo of the new
    // figure StartFigure opened.
    QCOMPARE(P.QtPath().elementAt(P.QtPath().elementCount() - 4).type, QPainterPath::MoveToElement);
  }

  void GradientCentreModes_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<int>("Mode");
    QTest::addColumn<QPoint>("At");
    QTest::addColumn<uint>("Expected");
    // Expected 0 stands for no single end colour: the pixel must be a blend of both.
    const QRgb Red = 0xFF0000, Blue = 0x0000FF;
    // brush rectangle (0, 0, 40, 20): Color red, Color2 blue
    QTest::newRow("gdi+ horz in-out middle")
        << dglGDIPlus << int(gmHorzInOut) << QPoint(20, 10) << uint(Red);
    QTest::newRow("gdi+ horz in-out top")
        << dglGDIPlus << int(gmHorzInOut) << QPoint(20, 0) << uint(Blue);
    QTest::newRow("gdi+ horz out-in middle")
        << dglGDIPlus << int(gmHorzOutIn) << QPoint(3, 10) << uint(Blue);
    QTest::newRow("gdi+ vert in-out left")
        << dglGDIPlus << int(gmVertInOut) << QPoint(0, 10) << uint(Blue);
    QTest::newRow("gdi+ in-out corner") << dglGDIPlus << int(gmInOut) << QPoint(0, 0) << uint(Blue);
    QTest::newRow("gdi+ in-out edge middle")
        << dglGDIPlus << int(gmInOut) << QPoint(20, 0) << uint(Blue);
    QTest::newRow("d2d in-out centre")
        << dglDirect2D << int(gmInOut) << QPoint(20, 10) << uint(Red);
    QTest::newRow("d2d in-out corner") << dglDirect2D << int(gmInOut) << QPoint(0, 0) << uint(Blue);
    QTest::newRow("d2d out-in centre")
        << dglDirect2D << int(gmOutIn) << QPoint(20, 10) << uint(Blue);
    // Direct2D's horizontal radius is the whole width, so the right edge is still mid-blend.
    QTest::newRow("d2d horz in-out edge middle")  // radius x is the whole width
        << dglDirect2D << int(gmHorzInOut) << QPoint(39, 10) << uint(0);
    QTest::newRow("d2d horz in-out top")
        << dglDirect2D << int(gmHorzInOut) << QPoint(20, 0) << uint(Blue);
  }
  void GradientCentreModes() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(int, Mode);
    QFETCH(QPoint, At);
    QFETCH(uint, Expected);
    TSurface S(Lib, 40, 20);
    S.Canvas->Pen()->SetTransparency(100);
    TDgrBrush* B = S.Canvas->Brush();
    B->SetColor(clRed);
    B->SetColor2(clBlue);
    B->SetBrushMode(bmGradient);
    B->SetGradientMode(static_cast<TDgrGradientMode>(Mode));
    // The destination rect sets the gradient's brush rectangle to the whole image.
    S.Drawer->SetDestRect(TSquare{0, 0, 40, 20});
    S.Canvas->Rectangle(0, 0, 40, 20);
    S.Finish();
    const QRgb Got = S.At(At.x(), At.y());
    if (Expected == 0) {
      // neither end colour: a blend of both
      QVERIFY2(qRed(Got) > 40 && qBlue(Got) > 40, qPrintable(QString::number(Got, 16)));
    } else {
      // A wide tolerance of 40 per channel allows for each family's interpolation.
      QVERIFY2(Near(Got, Expected, 40), qPrintable(QString::number(Got, 16)));
    }
  }

  void GradientDiagonals() {
    // GDI+ keeps the other two corners equal; Direct2D's corner-to-corner
    // axis does not on a flat rectangle.
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      TSurface S(Lib, 80, 20);
      S.Canvas->Pen()->SetTransparency(100);
      TDgrBrush* B = S.Canvas->Brush();
      B->SetColor(clBlack);
      B->SetColor2(clWhite);
      B->SetBrushMode(bmGradient);
      B->SetGradientMode(gmLeftTop);
      S.Drawer->SetDestRect(TSquare{0, 0, 80, 20});
      S.Canvas->Rectangle(0, 0, 80, 20);
      S.Finish();
      QVERIFY(qRed(S.At(0, 0)) < 20);
      QVERIFY(qRed(S.At(79, 19)) > 235);
      // On the wide, flat rectangle the other two corners show how the gradient axis runs.
      const int TR = qRed(S.At(79, 0)), BL = qRed(S.At(0, 19));
      if (Lib == dglGDIPlus)
        QVERIFY2(std::abs(TR - BL) < 12, qPrintable(QStringLiteral("%1 %2").arg(TR).arg(BL)));
      else
        QVERIFY2(TR - BL > 150, qPrintable(QStringLiteral("%1 %2").arg(TR).arg(BL)));
    }
  }

  void DeviceRegionClip() {
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      TSurface S(Lib);
      S.Canvas->Pen()->SetTransparency(100);
      // The result picks the route: 0 means the device region was taken, non-zero sends it to a
      // clip built from a path region.
      const int Result = S.Canvas->SetClip(QRegion(0, 0, 10, 10));
      std::unique_ptr<TDgrGraphicsPath> P(S.Canvas->CreatePath());
      P->AddRectangle(TSquare{20, 20, 30, 30});
      std::unique_ptr<TDgrRegion> R(P->CreateRegion());
      // Only the family that refuses the device region gets the path region instead.
      if (Result != 0) S.Canvas->ClipRegion(R.get());  // the blocks' fallback route
      S.Canvas->Rectangle(0, 0, 40, 40);
      S.Finish();
      if (Lib == dglGDIPlus) {
        QCOMPARE(Result, 0);
        QCOMPARE(S.Changed(), QRect(0, 0, 10, 10));
      } else {
        // Direct2D refuses the device region; the fallback clip leaves 20 … 30 painted.
        QCOMPARE(Result, -1);
        QCOMPARE(S.Changed(), QRect(20, 20, 10, 10));
      }
    }
  }

  void Direct2DOneLayer() {
    TSurface S(dglDirect2D);
    S.Canvas->Pen()->SetTransparency(100);
    std::unique_ptr<TDgrGraphicsPath> A(S.Canvas->CreatePath()), B(S.Canvas->CreatePath());
    A->AddRectangle(TSquare{0, 0, 10, 10});
    B->AddRectangle(TSquare{5, 5, 30, 30});
    std::unique_ptr<TDgrRegion> RA(A->CreateRegion()), RB(B->CreateRegion());
    S.Canvas->ClipRegion(RA.get());
    // A second clip while one is active is ignored; the blue fill is limited to 0 … 10.
    S.Canvas->ClipRegion(RB.get());  // ignored: one layer at a time
    S.Canvas->Rectangle(0, 0, 40, 40);
    S.Canvas->ResetClip();
    // After ResetClip the other region applies, so red covers 5 … 30 and paints over the blue
    // corner.
    S.Canvas->ClipRegion(RB.get());
    S.Canvas->Brush()->SetColor(clRed);
    S.Canvas->Rectangle(0, 0, 40, 40);
    S.Finish();
    QCOMPARE(S.At(2, 2), QRgb(0x0000FF));
    QCOMPARE(S.At(20, 20), QRgb(0xFF0000));
    QCOMPARE(S.At(35, 35), White);
  }

  void SavedState() {
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      TSurface S(Lib);
      S.Canvas->Pen()->SetTransparency(100);
      // Clip to x 0 … 20, then save the state.
      S.Canvas->SetClip(TSquare{0, 0, 20, 40});
      S.Canvas->SaveDrawingState();
      S.Canvas->TranslateTransform(5, 0);
      S.Canvas->SetClip(TSquare{0, 0, 40, 40});
      S.Canvas->RestoreDrawingState();
      S.Canvas->Rectangle(0, 0, 30, 10);
      S.Finish();
      // transform restored by both; the clip only by GDI+
      // (the later clip was set under the translation: device x 5 ... 45)
      const QRect Want = Lib == dglGDIPlus ? QRect(0, 0, 20, 10) : QRect(5, 0, 25, 10);
      QCOMPARE(S.Changed(), Want);
    }
  }

  void TransformOrder() {
    // canvas transforms act locally, engine transforms after the current one
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      TSurface S(Lib);
      S.Canvas->Pen()->SetTransparency(100);
      S.Canvas->ScaleTransform(2, 2);
      S.Canvas->TranslateTransform(5, 0);  // 10 device pixels
      S.Engine->TranslateTransform(0, 3);  // 3 device pixels
      // The rectangle lands at device x 10 … 20 and y 3 … 13: the canvas scale and translation act
      // locally, while the engine's 3 is added after them and is not scaled.
      S.Canvas->Rectangle(0, 0, 5, 5);
      // The red rectangle's expected place, 30 … 35 after the half turn about (35, 35), holds only
      // if no scale or shift from before remains.
      S.Engine->ResetTransform();
      S.Canvas->Brush()->SetColor(clRed);
      S.Canvas->RotateTransform(TDot{35, 35}, 180);
      S.Canvas->Rectangle(35, 35, 40, 40);
      S.Finish();
      QCOMPARE(S.At(15, 8), QRgb(0x0000FF));
      QCOMPARE(S.At(10, 3), QRgb(0x0000FF));
      QCOMPARE(S.At(9, 3), White);
      QCOMPARE(S.At(19, 12), QRgb(0x0000FF));
      QCOMPARE(S.At(20, 13), White);
      QCOMPARE(S.At(32, 32), QRgb(0xFF0000));
      QCOMPARE(S.At(37, 37), White);
    }
  }

  void PageUnits() {
    QImage Img(100, 40, QImage::Format_RGB32);
    // 3780 dots per metre is about 96 per inch, so 0.5 inch is 48 pixels and 0.25 inch is 24.
    Img.setDotsPerMeterX(3780);  // 96 dpi
    Img.setDotsPerMeterY(3780);
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      Img.fill(Qt::white);
      {
        // The scope ends the engine before the image is scanned.
        std::unique_ptr<TDgrPaintEngine> E(CreatePaintEngine(Lib, &Img, TRect{0, 0, 100, 40}));
        E->SetPageUnit(dpuInch);
        QCOMPARE(E->PageUnit(), dpuInch);
        std::unique_ptr<TDgrBlockDrawer> D(CreateDgrBlockDrawer(Lib));
        D->SetPaintEngine(E.get());
        D->Canvas()->Pen()->SetTransparency(100);
        D->Canvas()->Brush()->SetColor(clBlack);
        D->Canvas()->Rectangle(0, 0, 0.5, 0.25);
        D->SetPaintEngine(nullptr);
      }
      QRect Box;
      for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 100; ++X)
          if ((Img.pixel(X, Y) & 0xFFFFFF) != White) Box |= QRect(X, Y, 1, 1);
      // Direct2D ignores the unit: a rectangle of half a pixel
      QCOMPARE(Box, Lib == dglGDIPlus ? QRect(0, 0, 48, 24) : QRect(0, 0, 1, 1));
    }
  }

  void Text_data() { AddFamilies(); }
  void Text() {
    QFETCH(TDgrGraphicLib, Lib);
    TSurface S(Lib, 200, 60);
    TFont F;
    F.SetName(QStringLiteral("DejaVu Sans"));
    F.SetHeight(-16);
    F.SetColor(clBlack);
    // Layout box x 10 … 190 and y 10 … 50, measured with three alignments.
    const TSquare Layout{10, 10, 190, 50};
    TSquare Left, Right, Centre;
    S.Canvas->StringBounds("Hello", &F, Left, false, false, vaTop, taLeftJustify, Layout);
    S.Canvas->StringBounds("Hello", &F, Right, false, false, vaBottom, taRightJustify, Layout);
    S.Canvas->StringBounds("Hello", &F, Centre, false, false, vaCenter, taCenter, Layout);
    // Direct2D's bounds on the right and bottom end one pixel further out.
    const double Extra = Lib == dglDirect2D ? 1 : 0;
    QVERIFY(qAbs(Left.Left - 10) < 1);
    QVERIFY(qAbs(Left.Top - 10) < 1);
    QVERIFY(qAbs(Right.Right - (190 + Extra)) < 1e-6 || qAbs(Right.Right - 190 - Extra) < 1);
    QVERIFY(qAbs(Right.Bottom - (50 + Extra)) < 1);
    QVERIFY(qAbs(Left.Width() - Right.Width()) < 1e-6);
    // The centred box's middle lies at 100, the middle of 10 … 190.
    QVERIFY(qAbs((Centre.Left + Centre.Right - Extra) / 2 - 100) < 1);
    // Height −16 asks for 16-pixel characters; the box must fit at least that and less than 30.
    QVERIFY(Left.Height() >= 16 && Left.Height() < 30);

    // trailing white space counts only for GDI+'s layout box
    TSquare Spaced;
    S.Canvas->StringBounds("Hello   ", &F, Spaced, false, false, vaTop, taLeftJustify, Layout);
    QVERIFY(Spaced.Width() >= Left.Width());

    // wrapping makes the box taller
    TSquare Wrapped;
    // A 50-pixel-wide box with wrapping on must need more than one line.
    S.Canvas->StringBounds("Hello Hello Hello", &F, Wrapped, false, true, vaTop, taLeftJustify,
                           TSquare{10, 10, 60, 50});
    QVERIFY(Wrapped.Height() > Left.Height() * 1.5);

    S.Canvas->DrawString("Hello", &F, 0, false, false, vaTop, taLeftJustify, Layout);
    S.Finish();
    const QRect Ink = S.Changed();
    QVERIFY(!Ink.isEmpty());
    // Ink must stay within the measured bounds plus one pixel all round.
    QVERIFY(QRectF(Left.Left - 1, Left.Top - 1, Left.Width() + 2, Left.Height() + 2)
                .contains(QRectF(Ink)));
  }

  // A tab is drawn as a space, also when the same text is drawn again (a text
  // without one is laid out once and drawn from that copy).
  void TextsDrawnAgainLookTheSame() {
    TFont F;
    F.SetName(QStringLiteral("DejaVu Sans"));
    F.SetHeight(-16);
    F.SetColor(clBlack);
    TSurface S(dglGDIPlus, 300, 160);
    // Rows 2 and 3 repeat rows 0 and 1, so second drawings can be compared with first ones.
    const QString Texts[] = {QStringLiteral("A\tB"), QStringLiteral("AB"), QStringLiteral("A\tB"),
                             QStringLiteral("AB")};
    for (int Row = 0; Row < 4; ++Row)
      S.Canvas->DrawString(Texts[Row], &F, 0, false, false, vaTop, taLeftJustify,
                           TSquare{10, Row * 40.0, 290, Row * 40.0 + 30});
    S.Finish();
    // Copies one 40-pixel-high row band of the image.
    auto Row = [&](int K) { return S.Image.copy(0, K * 40, 300, 40); };
    // Rightmost non-white column in a row band, or −1 when the band is blank.
    auto InkRight = [&](int K) {
      int Right = -1;
      for (int Y = K * 40; Y < K * 40 + 40; ++Y)
        for (int X = 0; X < 300; ++X)
          if (S.At(X, Y) != White) Right = std::max(Right, X);
      return Right;
    };
    // The tab takes room, so A\tB reaches further than AB.
    QVERIFY(InkRight(0) > InkRight(1));
    // a tab stop would put the B at 90 or beyond
    QVERIFY(InkRight(0) < 60);
    QCOMPARE(Row(2), Row(0));
    // Second drawings must match the first pixel for pixel.
    QCOMPARE(Row(3), Row(1));
  }

  // A line break in a cell's text starts a new line on both engines, with or
  // without wrapping, whichever break characters the text holds.
  void LineBreaksStartNewLines_data() {
    QTest::addColumn<int>("Lib");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<bool>("WordWrap");
    for (int Lib : {int(dglGDIPlus), int(dglDirect2D)}) {
      const char* Name = Lib == dglGDIPlus ? "GDI+" : "Direct2D";
      QTest::addRow("%s LF", Name) << Lib << QStringLiteral("Ab\nCd") << false;
      QTest::addRow("%s CR LF", Name) << Lib << QStringLiteral("Ab\r\nCd") << false;
      QTest::addRow("%s CR", Name) << Lib << QStringLiteral("Ab\rCd") << false;
      QTest::addRow("%s LF wrapped", Name) << Lib << QStringLiteral("Ab\nCd") << true;
    }
  }
  void LineBreaksStartNewLines() {
    QFETCH(int, Lib);
    QFETCH(QString, Text);
    QFETCH(bool, WordWrap);
    TFont F;
    F.SetName(QStringLiteral("DejaVu Sans"));
    F.SetHeight(-16);
    F.SetColor(clBlack);
    // Draws the text alone on a fresh surface of the family and returns its ink box.
    auto Ink = [&](const QString& AText) {
      TSurface S(TDgrGraphicLib(Lib), 300, 160);
      S.Canvas->DrawString(AText, &F, 0, false, WordWrap, vaTop, taLeftJustify,
                           TSquare{10, 10, 290, 150});
      S.Finish();
      return S.Changed();
    };
    const QRect One = Ink(QStringLiteral("Ab"));
    const QRect Two = Ink(Text);
    QVERIFY(!One.isEmpty());
    // Two lines must be more than one and a half times as tall as one line.
    QVERIFY2(Two.height() > One.height() * 3 / 2,
             qPrintable(QString("one line %1 px high, two lines %2").arg(One.height()).arg(Two.height())));
    // the second line starts at the left again
    QVERIFY(Two.width() < One.width() * 3 / 2);
  }

  void TextUnderlineAndStrikeOut() {
    // GDI+ draws both, unclipped; Direct2D clips underlined text to its
    // rectangle and draws no strike-out.
    TFont F;
    F.SetName(QStringLiteral("DejaVu Sans"));
    F.SetHeight(-20);
    F.SetColor(clBlack);
    // Sets the style on the shared font, draws "Wide text" and returns the ink box.
    auto Ink = [&](TDgrGraphicLib Lib, TFontStyles Style, const TSquare& Layout) {
      TSurface S(Lib, 200, 60);
      F.SetStyle(Style);
      S.Canvas->DrawString("Wide text", &F, 0, false, false, vaTop, taLeftJustify, Layout);
      S.Finish();
      return S.Changed();
    };
    const TSquare Narrow{10, 10, 40, 50};
    // Unstyled text is not clipped: its ink runs past 60 though the box ends at 40.
    QVERIFY(Ink(dglGDIPlus, 0, Narrow).right() > 60);
    QVERIFY(Ink(dglDirect2D, 0, Narrow).right() > 60);
    QVERIFY(Ink(dglDirect2D, FontStyles({fsUnderline}), Narrow).right() < 40);
    QVERIFY(Ink(dglGDIPlus, FontStyles({fsUnderline}), Narrow).right() > 60);

    const TSquare Wide{10, 10, 190, 50};
    // a strike-out line crosses the gap between the words
    auto Count = [&](TDgrGraphicLib Lib, TFontStyles Style) {
      TSurface S(Lib, 200, 60);
      F.SetStyle(Style);
      S.Canvas->DrawString("Wide text", &F, 0, false, false, vaTop, taLeftJustify, Wide);
      S.Finish();
      int N = 0;
      for (int Y = 0; Y < 60; ++Y)
        for (int X = 0; X < 200; ++X) N += S.At(X, Y) != White;
      return N;
    };
    QVERIFY(Count(dglGDIPlus, FontStyles({fsStrikeOut})) > Count(dglGDIPlus, 0));
    // Direct2D's strike-out adds no pixels at all.
    QCOMPARE(Count(dglDirect2D, FontStyles({fsStrikeOut})), Count(dglDirect2D, 0));
  }

  // Text changes the painter's font, pen and direction; whoever lent the
  // painter finds them as they were: after a bare draw, or once the engine
  // that drew is gone.
  void TextLeavesThePainterAsItFoundIt_data() { AddFamilies(); }
  void TextLeavesThePainterAsItFoundIt() {
    QFETCH(TDgrGraphicLib, Lib);
    TFont F;
    F.SetName(QStringLiteral("DejaVu Sans"));
    F.SetHeight(-18);
    F.SetColor(clRed);
    QFont Mine(QStringLiteral("DejaVu Serif"));
    Mine.setPixelSize(9);
    const QPen MyPen(QColor(Qt::green), 3);
    // Puts the caller's font, pen and direction on the painter.
    auto Lend = [&](QPainter& P) {
      P.setFont(Mine);
      P.setPen(MyPen);
      P.setLayoutDirection(Qt::RightToLeft);
    };
    auto Same = [&](const QPainter& P) {
      // The expected font is resolved against the painter's device, as the painter's own font is.
      return P.font() == QFont(Mine, P.device()) && P.pen() == MyPen &&
             P.layoutDirection() == Qt::RightToLeft;
    };
    QImage Image(120, 40, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
      QPainter P(&Image);
      Lend(P);
      std::unique_ptr<TDgrBlockDrawer> Drawer(CreateDgrBlockDrawer(Lib));
      // First route: the drawer uses a painter it borrows from the caller.
      Drawer->SetDeviceContext(&P);
      Drawer->Canvas()->DrawString("Text", &F, 0, false, false, vaTop, taLeftJustify,
                                   TSquare{2, 2, 118, 38});
      QVERIFY(Same(P));
    }
    TCanvas Canvas;
    Canvas.BeginPaint(&Image);
    Lend(*Canvas.Handle());
    {
      // Second route: an engine on the classic canvas, drawing twice with the fourth argument off
      // then on; the painter is checked only once the engine is gone.
      std::unique_ptr<TDgrPaintEngine> Engine(
          CreatePaintEngine(Lib, &Canvas, TRect{0, 0, 120, 40}));
      std::unique_ptr<TDgrBlockDrawer> Drawer(CreateDgrBlockDrawer(Lib));
      Drawer->SetPaintEngine(Engine.get());
      for (int K = 0; K < 2; ++K)
        Drawer->Canvas()->DrawString("Text", &F, 0, K == 1, false, vaTop, taLeftJustify,
                                     TSquare{2, 2, 118, 38});
      Drawer->SetPaintEngine(nullptr);
    }
    QVERIFY(Same(*Canvas.Handle()));
    Canvas.EndPaint();
    int Red = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        Red += qRed(Image.pixel(X, Y)) > 200 && qGreen(Image.pixel(X, Y)) < 80;
    // Red pixels show that the text was drawn in the font's colour.
    QVERIFY(Red > 0);
  }

  void TextSizeFromHeight() {
    // a positive Height: Direct2D uses its magnitude, GDI+ gets no valid size
    TFont F;
    F.SetName(QStringLiteral("DejaVu Sans"));
    F.SetHeight(16);
    F.SetColor(clBlack);
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      TSurface S(Lib, 100, 40);
      S.Canvas->DrawString("Hi", &F, 0, false, false, vaTop, taLeftJustify, TSquare{5, 5, 95, 35});
      S.Finish();
      QCOMPARE(S.Changed().isEmpty(), Lib == dglGDIPlus);
    }
  }

  void Graphics_data() { AddFamilies(); }
  void Graphics() {
    QFETCH(TDgrGraphicLib, Lib);
    QImage Src(4, 4, QImage::Format_RGB32);
    Src.fill(QColor(Qt::green));
    // Red at bottom-left and top-right, so a transparent colour taken from the bottom-left shows
    // in both places.
    Src.setPixel(0, 3, qRgb(255, 0, 0));  // bottom-left: the transparent colour
    Src.setPixel(3, 0, qRgb(255, 0, 0));
    std::unique_ptr<TDgrBlockDrawer> Probe(CreateDgrBlockDrawer(Lib));
    std::unique_ptr<TDgrGraphic> G(Probe->CreateGraphic());
    int Changes = 0;
    G->OnChange = [&](TDgrGraphic*) { ++Changes; };
    G->LoadFromBytes(Png(Src));
    // A load fires one change event.
    QCOMPARE(Changes, 1);
    QVERIFY(!G->Empty());
    QCOMPARE(G->Width(), 4);
    QCOMPARE(G->Height(), 4);

    // a graphic of the other family is copied first
    std::unique_ptr<TDgrBlockDrawer> Other(
        CreateDgrBlockDrawer(Lib == dglGDIPlus ? dglDirect2D : dglGDIPlus));
    std::unique_ptr<TDgrGraphic> Foreign(Other->CreateGraphic());
    Foreign->Assign(G.get());
    // A graphic of the other family takes the same data bytes.
    QCOMPARE(Foreign->Data(), G->Data());

    TSurface S(Lib);
    // Scale 5: each source pixel becomes a 5 × 5 block; the first draw makes the bottom-left
    // colour transparent, the second draws at 50 with the red kept.
    S.Canvas->StretchDraw(TSquare{0, 0, 20, 20}, Foreign.get(), true, 0);
    S.Canvas->StretchDraw(TSquare{20, 20, 40, 40}, G.get(), false, 50);
    S.Finish();
    QCOMPARE(S.At(7, 7), QRgb(0x00FF00));
    QCOMPARE(S.At(1, 18), White);                         // bottom-left colour made transparent
    QCOMPARE(S.At(18, 1), White);                         // ... everywhere in the image
    // Half-opaque green over white gives about 127, 255, 127.
    QVERIFY(Near(S.At(27, 27), qRgb(127, 255, 127), 2));  // half opacity
    QVERIFY(Near(S.At(38, 21), qRgb(255, 127, 127), 2));  // red kept without the flag

    // Assigning null empties the graphic and counts as a second change.
    G->Assign(nullptr);
    QVERIFY(G->Empty());
    QCOMPARE(Changes, 2);
  }

  void GraphicOnClassicCanvas() {
    QImage Src(2, 2, QImage::Format_RGB32);
    Src.fill(QColor(Qt::blue));
    TGdipGraphic G;
    G.AssignImage(Src);
    QImage Img(20, 20, QImage::Format_RGB32);
    Img.fill(Qt::white);
    TCanvas C;
    C.BeginPaint(&Img);
    // The world transform moves the 0 … 10 destination to device x 5 … 15.
    C.SetWorldTransform(QTransform::fromTranslate(5, 0));
    G.Draw(&C, TRect{0, 0, 10, 10});
    TGdipGraphic Empty;
    // An empty graphic draws nothing.
    Empty.Draw(&C, TRect{10, 10, 20, 20});
    C.EndPaint();
    QCOMPARE(Img.pixel(7, 5) & 0xFFFFFF, 0x0000FFu);
    QCOMPARE(Img.pixel(2, 5) & 0xFFFFFF, White);
    QCOMPARE(Img.pixel(15, 15) & 0xFFFFFF, White);
  }

  void GraphicFilesAndStreams() {
    TD2DGraphic G;
    // A missing file leaves the graphic empty.
    G.LoadFromFile(QStringLiteral("/nonexistent/picture.png"));
    QVERIFY(G.Empty());
    QImage Src(3, 2, QImage::Format_RGB32);
    Src.fill(Qt::red);
    const QByteArray Bytes = Png(Src);
    QBuffer In;
    In.setData("skip" + Bytes);
    In.open(QIODevice::ReadOnly);
    // The stream is read from its current position, after the four skipped bytes.
    In.read(4);
    G.LoadFromStream(&In);
    QCOMPARE(G.Width(), 3);
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    G.SaveToStream(&Out);
    // Saving writes back the same PNG bytes that were loaded.
    QCOMPARE(Out.data(), Bytes);
    TDgrPicture Pic;
    Pic.Assign(&G);
    QCOMPARE(Pic.Image().size(), QSize(3, 2));
  }

  void HugeImageCannotBeAllocated() {
    // a valid PNG header announcing 60000 x 60000 pixels, nothing behind it
    QImage Src(1, 1, QImage::Format_RGB32);
    QByteArray Bytes = Png(Src);
    // Writes V big-endian, as PNG stores numbers.
    auto Put32 = [&](int At, quint32 V) {
      for (int I = 0; I < 4; ++I) Bytes[At + I] = char((V >> (24 - 8 * I)) & 0xFF);
    };
    // Width at 16 and height at 20 inside IHDR, after the 8-byte signature and the chunk's length
    // and type.
    Put32(16, 60000);
    Put32(20, 60000);
    quint32 Crc = 0xFFFFFFFFu;  // the IHDR chunk's CRC over type and data
    // Bitwise CRC-32 over bytes 12 … 28: the chunk type and its 13 data bytes; the result goes to
    // 29, right after them.
    for (int I = 12; I < 29; ++I) {
      Crc ^= quint8(Bytes[I]);
      for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
    }
    Put32(29, ~Crc);
    TGdipGraphic G;
    G.LoadFromBytes(Bytes);
    // The size is read from the header without decoding any pixels.
    QCOMPARE(G.Width(), 60000);
    try {
      (void)G.Image();
      QFAIL("no exception");
    } catch (const Exception& E) {
      QCOMPARE(E.Message(), QStringLiteral("Could not allocate memory for image"));
    }
  }

  void TextureBrush_data() { AddFamilies(); }
  void TextureBrush() {
    QFETCH(TDgrGraphicLib, Lib);
    QImage Tile(2, 2, QImage::Format_RGB32);
    Tile.fill(Qt::black);
    // A 2 × 2 checker: black at (0, 0) and (1, 1), yellow at (1, 0) and (0, 1).
    Tile.setPixel(1, 0, qRgb(255, 255, 0));
    Tile.setPixel(0, 1, qRgb(255, 255, 0));
    TSurface S(Lib);
    S.Canvas->Pen()->SetTransparency(100);
    int Changes = 0;
    S.Canvas->Brush()->OnChange = [&](TDgrGraphicsObject*) { ++Changes; };
    // Loading the texture notifies the brush's listeners once.
    S.Canvas->Brush()->Texture()->LoadFromBytes(Png(Tile));
    QCOMPARE(Changes, 1);
    S.Canvas->Brush()->SetBrushMode(bmTexture);
    S.Drawer->SetDestRect(TSquare{11, 10, 31, 30});  // texture origin (11, 10)
    S.Canvas->Rectangle(11, 10, 31, 30);
    S.Finish();
    QCOMPARE(S.At(11, 10), QRgb(0x000000));
    QCOMPARE(S.At(12, 10), QRgb(0xFFFF00));
    QCOMPARE(S.At(11, 11), QRgb(0xFFFF00));
    // (13, 14) is 2 and 4 from the origin, an even step both ways, so black; (14, 14) is odd in x,
    // so yellow.
    QCOMPARE(S.At(13, 14), QRgb(0x000000));
    QCOMPARE(S.At(14, 14), QRgb(0xFFFF00));
    QCOMPARE(S.At(5, 5), White);
  }

  void HatchBrush() {
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      TSurface S(Lib);
      S.Canvas->Pen()->SetTransparency(100);
      TBrush Src;
      Src.SetColor(clRed);
      Src.SetStyle(bsHorizontal);
      // Assigning a hatched TBrush leaves the background invisible, so white shows between the red
      // lines.
      S.Canvas->SetBrush(&Src);  // background invisible
      S.Canvas->Rectangle(0, 0, 40, 40);
      S.Finish();
      int RedN = 0, WhiteN = 0;
      for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 40; ++X) {
          RedN += S.At(X, Y) == 0xFF0000;
          WhiteN += S.At(X, Y) == White;
        }
      QVERIFY(RedN > 100);
      // Of 1600 pixels, lines make more than 100 red and the gaps leave more than 800 white.
      QVERIFY(WhiteN > 800);
    }
  }

  void SmoothModes() {
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      for (TDgrSmoothMode M : {smAntiAlias, smInactive, smHighSpeed, smHighQuality}) {
        TSurface S(Lib);
        S.Engine->SetSmoothMode(M);
        QCOMPARE(S.Engine->SmoothMode(), M);
        S.Canvas->Pen()->SetTransparency(100);
        // Fractional edges blend only when antialiasing is on.
        S.Canvas->Ellipse(5.3, 5.3, 34.7, 34.7);
        S.Finish();
        bool Blended = false;
        for (int Y = 0; Y < 40; ++Y)
          for (int X = 0; X < 40; ++X)
            if (S.At(X, Y) != White && S.At(X, Y) != 0x0000FF) Blended = true;
        // Only the anti-alias and high-quality modes may give pixels that are neither white nor
        // blue.
        QCOMPARE(Blended, M == smAntiAlias || M == smHighQuality);
      }
    }
  }

  void EngineFillRectAndFactories() {
    // The GDI family yields neither an engine nor a drawer.
    QCOMPARE(CreatePaintEngine(dglGDI, static_cast<QPaintDevice*>(nullptr), TRect{}),
             static_cast<TDgrPaintEngine*>(nullptr));
    QCOMPARE(CreateDgrBlockDrawer(dglGDI), static_cast<TDgrBlockDrawer*>(nullptr));
    std::unique_ptr<TDgrBlockDrawer> D(CreateDgrBlockDrawer(dglDirect2D));
    std::unique_ptr<TDgrPen> P(D->CreatePen());
    // A Direct2D drawer makes pens, brushes and texture pictures of its own family.
    QVERIFY(dynamic_cast<TD2DPen*>(P.get()));
    std::unique_ptr<TDgrBrush> B(D->CreateBrush());
    QVERIFY(dynamic_cast<TD2DBrush*>(B.get()));
    QVERIFY(dynamic_cast<TD2DPicture*>(B->Texture()));

    // an engine on a classic canvas clips to its rectangle
    QImage Img(20, 20, QImage::Format_RGB32);
    Img.fill(Qt::white);
    TCanvas C;
    C.BeginPaint(&Img);
    {
      std::unique_ptr<TDgrPaintEngine> E(CreatePaintEngine(dglGDIPlus, &C, TRect{0, 0, 10, 10}));
      E->BeginDraw();
      // The fill asks for 0 … 20, but the engine's rectangle clips it to 0 … 10.
      E->FillRect(TRect{0, 0, 20, 20}, clRed);
      E->EndDraw();
    }
    C.EndPaint();
    QCOMPARE(Img.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    QCOMPARE(Img.pixel(15, 15) & 0xFFFFFF, White);
  }

  void DetachedCanvasDrawsOnItsHandle() {
    QImage Img(20, 20, QImage::Format_RGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    TD2DCanvas C(&P);
    C.Pen()->SetTransparency(100);
    C.Brush()->SetColor(clLime);
    C.Rectangle(0, 0, 10, 10);
    C.SetHandle(nullptr);
    // With the handle cleared, drawing does nothing.
    C.Rectangle(10, 10, 20, 20);  // no handle: nothing
    P.end();
    QCOMPARE(Img.pixel(5, 5) & 0xFFFFFF, 0x00FF00u);
    QCOMPARE(Img.pixel(15, 15) & 0xFFFFFF, White);
  }
};

QTEST_MAIN(TstPaintEngine)
#include "tst_paintengine.moc"
