/*
 * Qt Test suite that paints diagram blocks onto white QImages and samples pixels to check shadows,
 * gradients, pictures, clipped text, drawing events and canvas state. Most tests run once per
 * graphics library: GDI paints with no engine, while GDI+ and Direct2D paint through an engine
 * that Render creates from the block's drawer. Each test builds a TFixture, adds a block with no
 * outline, sets it up, renders it, and compares pixels with Near so small antialiasing errors
 * pass. The last group calls outline, hit-test and setter methods directly and needs no rendering.
 */
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/BlockSettings.h"
#include "model/DiagramBlock.h"
#include "model/TextCells.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/StringList.h"
#include "render/DgrClasses.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>

// Registering these types as metatypes lets QTest::addColumn and QFETCH use them as data-row
// values.
Q_DECLARE_METATYPE(TDgrGraphicLib)
Q_DECLARE_METATYPE(TPoint)
Q_DECLARE_METATYPE(TSquare)

namespace {

// Format_RGB32 pixels read back with alpha 0xFF, so comparisons go through Near, which looks only
// at the red, green and blue channels.
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb Green = qRgb(0, 255, 0);
constexpr QRgb Yellow = qRgb(255, 255, 0);

// Each channel must differ by no more than Tol. With the default 12, qRgb(250, 8, 3) passes as
// Red, but qRgb(240, 0, 0) fails because the red channel is 15 off.
bool Near(QRgb A, QRgb B, int Tol = 12) {
  return std::abs(qRed(A) - qRed(B)) <= Tol && std::abs(qGreen(A) - qGreen(B)) <= Tol &&
         std::abs(qBlue(A) - qBlue(B)) <= Tol;
}

// Masks off alpha and pads to six hex digits, so Blue prints as #0000ff and Green as #00ff00.
QString Str(QRgb C) {
  return QString("#%1").arg(C & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Actual is evaluated twice, once in Near and once in Str, so pass an expression without side
// effects. #Actual puts the source text into the failure message.
#define QCOMPARE_RGB(Actual, Expected) \
  QVERIFY2(Near((Actual), (Expected)), \
           qPrintable(QString("%1 is %2, expected %3").arg(#Actual, Str(Actual), Str(Expected))))

// W x H: the left half red, the right half blue.
QImage SplitImage(int W, int H) {
  // W / 2 is integer division: W = 4 gives red columns 0–1 and blue columns 2–3, and W = 5 gives
  // two red and three blue.
  QImage Img(W, H, QImage::Format_RGB32);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Img.setPixel(X, Y, X < W / 2 ? Red : Blue);
  return Img;
}

// Encodes the image as PNG bytes in memory to feed Metafile()->LoadFromBytes. The save result is
// not checked, so a failed save returns an empty array.
QByteArray Png(const QImage& Img) {
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  Img.save(&Buf, "PNG");
  return Bytes;
}

// The fixture holds only Window through unique_ptr. Diagram and every block are created with
// Window.get() as their owner argument, and the fixture never deletes them itself.
struct TFixture {
  std::unique_ptr<TComponent> Window;
  TdgDiagram* Diagram;

  // The library is set before any block exists. Tests that switch it later (outline, engine
  // copies) do so through SetGraphicLib on the same diagram.
  explicit TFixture(TDgrGraphicLib Lib) : Window(std::make_unique<TComponent>(nullptr)) {
    Diagram = new TdgDiagram(Window.get());
    Diagram->SetGraphicLib(Lib);
  }
  // A block without outline, so that only what a test sets up shows.
  TDiagramBlock* AddBlock(const TSquare& R, TBlockShape Shape = bsRectangle) {
    // The order is bounds, shape, clear pen, then SetDiagram. Tests that need an outline set
    // psSolid again afterwards.
    auto* B = new TDiagramBlock(Window.get());
    B->SetBoundsRect(R);
    B->SetShape(Shape);
    B->Pen()->SetStyle(psClear);
    B->SetDiagram(Diagram);
    return B;
  }
};

// Paints the block on a white W x H image, through an engine when the block
// has an engine drawer. Before runs on the canvas first.
QImage Render(TCustomDiagramBlock* B, int W = 40, int H = 40,
              const std::function<void(TCanvas&)>& Before = {},
              const std::function<void(TCanvas&)>& After = {}) {
  // A white RGB32 canvas lets NonWhiteOutside and the White pixel checks treat any other colour as
  // painted.
  QImage Image(W, H, QImage::Format_RGB32);
  Image.fill(White);
  TCanvas Canvas;
  // If BeginPaint fails, the plain white image comes back and the pixel checks fail instead of
  // crashing.
  if (!Canvas.BeginPaint(&Image)) return Image;
  if (Before) Before(Canvas);
  std::unique_ptr<TDgrPaintEngine> Engine;
  // An engine exists only when the block has an engine drawer, and its rectangle is the whole
  // image. On the GDI path PaintControl gets a null engine.
  if (B->DgrDrawer()) Engine.reset(B->DgrDrawer()->CreatePaintEngine(&Canvas, {0, 0, W, H}));
  B->PaintControl(&Canvas, Engine.get());
  // The engine is destroyed before After runs and before EndPaint, so After inspects the canvas
  // once the engine is gone.
  Engine.reset();
  if (After) After(Canvas);
  Canvas.EndPaint();
  return Image;
}

// Ignores alpha and counts non-white pixels outside Inside. An empty QRect() contains no point, so
// passing it counts every painted pixel in the image.
int NonWhiteOutside(const QImage& Img, const QRect& Inside) {
  int N = 0;
  for (int Y = 0; Y < Img.height(); ++Y)
    for (int X = 0; X < Img.width(); ++X)
      if (!Inside.contains(X, Y) && (Img.pixel(X, Y) & 0xFFFFFF) != 0xFFFFFF) ++N;
  return N;
}

// One row per graphics library.
void AddLibRows() {
  // Tests whose _data calls this run three times, once for each library named in the row.
  QTest::addColumn<TDgrGraphicLib>("Lib");
  QTest::newRow("gdi") << dglGDI;
  QTest::newRow("gdiplus") << dglGDIPlus;
  QTest::newRow("direct2d") << dglDirect2D;
}

}  // namespace

// Each slot named X_data fills the rows that QFETCH reads in the slot X of the same name.
class TestBlockPaint : public QObject {
  Q_OBJECT

 private slots:
  // ---------------------------------------------------------------- shadow and fill

  void shadowUnderTheFill_data() {
    // Only GDI and GDI+ are listed. Each runs with an opaque and a transparent fill, and GDI+ rows
    // are labelled "engine".
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<bool>("Transparent");
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus})
      for (bool T : {false, true})
        QTest::newRow(QByteArray(Lib == dglGDI ? "gdi" : "engine") + (T ? " transparent" : ""))
            << Lib << T;
  }
  void shadowUnderTheFill() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(bool, Transparent);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({10, 10, 30, 30});
    B->SetColor(clRed);
    B->SetTransparent(Transparent);
    B->Shadow()->SetVisible(true);
    B->Shadow()->SetColor(clBlue);
    B->Shadow()->SetHOffset(5);
    B->Shadow()->SetVOffset(4);
    // The block covers 10..30 and the shadow is offset by 5 and 4, so it covers 15..35 by 14..34.
    // Points in the shadow only are blue, and points outside both are white. At (20, 20) an opaque
    // red fill hides the shadow, while a transparent block lets the blue show through.
    const QImage I = Render(B);
    // The offset figure shows beside and below the block only.
    QCOMPARE_RGB(I.pixel(32, 20), Blue);
    // (12, 32) lies below the block but left of x 15, and (37, 20) lies right of 35, so both stay
    // white.
    QCOMPARE_RGB(I.pixel(20, 32), Blue);
    QCOMPARE_RGB(I.pixel(12, 32), White);  // the offset starts 5 to the right
    QCOMPARE_RGB(I.pixel(37, 20), White);
    QCOMPARE_RGB(I.pixel(12, 11), Transparent ? White : Red);  // above the shadow's top
    QCOMPARE_RGB(I.pixel(20, 20), Transparent ? Blue : Red);
  }

  void shadowTransparencyBlendsOnEngines() {
    TFixture F(dglGDIPlus);
    TDiagramBlock* B = F.AddBlock({10, 10, 30, 30});
    B->SetTransparent(true);
    B->Shadow()->SetVisible(true);
    B->Shadow()->SetColor(clBlack);
    B->Shadow()->SetTransparency(50);
    B->SetTransparency(50);
    // 50 and 50 combine to 75, so white keeps three quarters: 255 × 0.75 ≈ 191. Only the red
    // channel is checked, within 3.
    const QImage I = Render(B);
    // Brush transparency 75: a quarter of black over white.
    QVERIFY2(std::abs(qRed(I.pixel(20, 20)) - 191) <= 3, qPrintable(Str(I.pixel(20, 20))));
  }

  // ---------------------------------------------------------------- gradient

  void gradientStaysInsideTheShape_data() { AddLibRows(); }
  void gradientStaysInsideTheShape() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40}, bsEllipse);
    B->SetTransparent(true);
    B->Gradient()->SetVisible(true);
    B->Gradient()->SetDirection(grLeftRight);
    B->Gradient()->SetStartColor(clRed);
    B->Gradient()->SetEndColor(clBlue);
    // The ellipse is inscribed in 0..40, so (2, 2) and (37, 37) lie inside the bounds but outside
    // the curve.
    const QImage I = Render(B);
    QCOMPARE_RGB(I.pixel(2, 2), White);  // inside the bounds, outside the ellipse
    QCOMPARE_RGB(I.pixel(37, 37), White);
    // The ends of the gradient, a band away from the edges.
    QVERIFY2(Near(I.pixel(2, 20), Red, 40), qPrintable(Str(I.pixel(2, 20))));
    QVERIFY2(Near(I.pixel(38, 20), Blue, 40), qPrintable(Str(I.pixel(38, 20))));
    // At the centre both red and blue must exceed 60 while green stays under 30, which shows a
    // red-to-blue blend rather than either end.
    const QRgb Mid = I.pixel(20, 20);
    QVERIFY2(qRed(Mid) > 60 && qBlue(Mid) > 60 && qGreen(Mid) < 30, qPrintable(Str(Mid)));
  }

  // ---------------------------------------------------------------- pictures

  void picturesArePlacedByTheirMode_data() {
    // Points and Colors are parallel lists. Mode is stored as an int and cast to TBitmapMode or
    // TPictureMode depending on Which.
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<QString>("Which");
    QTest::addColumn<int>("Mode");  // TPictureMode; bitmaps use the same first three
    QTest::addColumn<double>("Angle");
    QTest::addColumn<QSize>("Size");
    QTest::addColumn<QList<QPoint>>("Points");
    QTest::addColumn<QList<QRgb>>("Colors");
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus, dglDirect2D}) {
      const QByteArray L = Lib == dglGDI ? "gdi " : Lib == dglGDIPlus ? "gdiplus " : "direct2d ";
      // A 4x4 image stretched over 40x40 puts red in x 0–19 and blue in x 20–39, so x 6 and x 34
      // fall well inside each half.
      QTest::newRow(L + "bitmap stretch")
          << Lib << "bitmap" << int(pmStretch) << 0.0 << QSize(4, 4)
          << QList<QPoint>{{6, 20}, {34, 20}} << QList<QRgb>{Red, Blue};
      // At an angle of 90 the test expects the red half on top and the blue half at the bottom.
      QTest::newRow(L + "bitmap stretch, turned")
          << Lib << "bitmap" << int(pmStretch) << 90.0 << QSize(4, 4)
          << QList<QPoint>{{20, 6}, {20, 34}} << QList<QRgb>{Red, Blue};
      // An 8x8 image centred in 40x40 spans 16..23, with red in 16–19 and blue in 20–23. x 12 and
      // y 14 fall outside it.
      QTest::newRow(L + "bitmap centre") << Lib << "bitmap" << int(pmCenter) << 0.0 << QSize(8, 8)
                                         << QList<QPoint>{{17, 20}, {22, 20}, {12, 20}, {20, 14}}
                                         << QList<QRgb>{Red, Blue, White, White};
      // Tiles start at the top-left of the bounds: x mod 8 in 0–3 is red and in 4–7 is blue. So 9,
      // 33 and 1 are red, and 6, 14 and 38 are blue, on any row.
      QTest::newRow(L + "bitmap tile")
          << Lib << "bitmap" << int(pmTile) << 0.0 << QSize(8, 8)
          << QList<QPoint>{{1, 1}, {6, 1}, {9, 33}, {14, 38}, {33, 38}, {38, 38}}
          << QList<QRgb>{Red, Blue, Red, Blue, Red, Blue};
      // An 8x4 image kept at 2:1 becomes 40x20, centred at y 10..29. So (20, 5) and (20, 35) stay
      // white while the sides are red and blue.
      QTest::newRow(L + "picture proportional")
          << Lib << "picture" << int(pmStretchProportional) << 0.0 << QSize(8, 4)
          << QList<QPoint>{{20, 5}, {6, 20}, {34, 20}, {20, 35}}
          << QList<QRgb>{White, Red, Blue, White};
      QTest::newRow(L + "picture tile")
          << Lib << "picture" << int(pmTile) << 0.0 << QSize(8, 8)
          << QList<QPoint>{{1, 1}, {14, 38}} << QList<QRgb>{Red, Blue};
      // The mode is pmCenter, yet red at x 6 and blue at x 34 require the full width: centring
      // would leave both white.
      QTest::newRow(L + "metafile always stretches")
          << Lib << "metafile" << int(pmCenter) << 0.0 << QSize(4, 4)
          << QList<QPoint>{{6, 20}, {34, 20}} << QList<QRgb>{Red, Blue};
    }
  }
  void picturesArePlacedByTheirMode() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(QString, Which);
    QFETCH(int, Mode);
    QFETCH(double, Angle);
    QFETCH(QSize, Size);
    QFETCH(QList<QPoint>, Points);
    QFETCH(QList<QRgb>, Colors);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    B->SetTransparent(true);
    B->SetAngle(Angle);
    const QImage Img = SplitImage(Size.width(), Size.height());
    // Which chooses where the image goes: the block's bitmap, a TBitmap graphic assigned to
    // Picture, or PNG bytes loaded into Metafile.
    if (Which == "bitmap") {
      B->Bitmap()->SetImage(Img);
      B->SetBitmapMode(TBitmapMode(Mode));
    } else if (Which == "picture") {
      TBitmap G;
      G.SetImage(Img);
      B->Picture()->SetGraphic(&G);
      B->SetPictureMode(TPictureMode(Mode));
    } else {
      B->Metafile()->LoadFromBytes(Png(Img));
      B->SetPictureMode(TPictureMode(Mode));
    }
    // Each point is compared with its colour, and the failure message gives the coordinates along
    // with both colours.
    const QImage I = Render(B);
    for (int K = 0; K < Points.size(); ++K)
      QVERIFY2(Near(I.pixel(Points[K]), Colors[K]),
               qPrintable(QString("(%1, %2) is %3, expected %4")
                              .arg(Points[K].x())
                              .arg(Points[K].y())
                              .arg(Str(I.pixel(Points[K])), Str(Colors[K]))));
  }

  void picturesAreClippedToTheShape_data() { AddLibRows(); }
  void picturesAreClippedToTheShape() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    // No bitmap mode is set. Red at x 8 and blue at x 32 mean the image spans the width, while the
    // corners outside the diamond stay white.
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40}, bsDiamond);
    B->SetTransparent(true);
    B->Bitmap()->SetImage(SplitImage(4, 4));
    const QImage I = Render(B);
    QCOMPARE_RGB(I.pixel(3, 3), White);
    QCOMPARE_RGB(I.pixel(36, 36), White);
    QCOMPARE_RGB(I.pixel(8, 20), Red);
    QCOMPARE_RGB(I.pixel(32, 20), Blue);
  }

  void emptyPicturesDrawNothing_data() { AddLibRows(); }
  void emptyPicturesDrawNothing() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    B->SetTransparent(true);
    B->SetBitmapMode(bmTile);
    // The bitmap is empty and the metafile holds unreadable bytes, so the test expects tile mode
    // to paint nothing at all.
    B->Metafile()->LoadFromBytes("not an image");  // kept, but of no size
    const QImage I = Render(B);
    // An empty rect counts every pixel, so this asserts the whole image stayed white.
    QCOMPARE(NonWhiteOutside(I, QRect()), 0);
  }

  void bitmapTransparentLeavesOutTheKeyColour_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<bool>("Transparent");
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus})
      for (bool T : {false, true})
        QTest::newRow(QByteArray(Lib == dglGDI ? "gdi" : "engine") + (T ? " transparent" : ""))
            << Lib << T;
  }
  void bitmapTransparentLeavesOutTheKeyColour() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(bool, Transparent);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    B->SetColor(clYellow);
    // Green everywhere (the bottom-left pixel too) but a red middle.
    QImage Img(4, 4, QImage::Format_RGB32);
    Img.fill(Green);
    for (int Y = 1; Y < 3; ++Y)
      for (int X = 1; X < 3; ++X) Img.setPixel(X, Y, Red);
    B->Bitmap()->SetImage(Img);
    B->SetBitmapMode(bmCenter);
    B->SetBitmapTransparent(Transparent);
    // The flag must reach the block's bitmap. It must also reach the engine copy when one exists,
    // and GDI has none.
    QCOMPARE(B->Bitmap()->Transparent(), Transparent);
    if (B->DgrBitmap()) QCOMPARE(B->DgrBitmap()->Transparent(), Transparent);
    const QImage I = Render(B);
    QCOMPARE_RGB(I.pixel(20, 20), Red);
    // A transparent bitmap leaves out its green key pixels, so the block's yellow fill shows at
    // (18, 18).
    QCOMPARE_RGB(I.pixel(18, 18), Transparent ? Yellow : Green);
  }

  // ---------------------------------------------------------------- text

  void clipTextKeepsTheTextInsideTheShape_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<bool>("Clip");
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus, dglDirect2D})
      for (bool C : {false, true})
        QTest::newRow(QByteArray(Lib == dglGDI       ? "gdi"
                                 : Lib == dglGDIPlus ? "gdiplus"
                                                     : "direct2d") +
                      (C ? " clipped" : ""))
            << Lib << C;
  }
  void clipTextKeepsTheTextInsideTheShape() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(bool, Clip);
    TFixture F(Lib);
    // Ten W's at 14 points with no word wrap are wider than the 20-pixel ellipse. The image is
    // 60x60 so that text outside the bounds has room to spill.
    TDiagramBlock* B = F.AddBlock({20, 10, 40, 50}, bsEllipse);
    B->SetTransparent(true);
    B->SetWordWrap(false);
    B->SetVertAlign(vaCenter);
    B->Font()->SetSize(14);
    B->Font()->SetColor(clBlack);
    TStringList Lines(QStringList{"WWWWWWWWWW"});
    B->SetStrings(&Lines);
    B->SetClipText(Clip);
    const QImage I = Render(B, 60, 60);
    // The rect runs from x 19 to 41 and from y 9 to 51, one pixel beyond the bounds on each side
    // to allow for antialiasing. Clipped text must leave nothing outside it, and unclipped text
    // must spill more than 20 pixels.
    const int Outside = NonWhiteOutside(I, QRect(19, 9, 23, 43));
    if (Clip)
      QCOMPARE(Outside, 0);
    else
      QVERIFY(Outside > 20);
    // Some text shows inside either way.
    QVERIFY(NonWhiteOutside(I, QRect()) > 0);
  }

  // ---------------------------------------------------------------- events

  void drawBlockEventReplacesTheDefaultDrawing_data() { AddLibRows(); }
  void drawBlockEventReplacesTheDefaultDrawing() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    B->SetColor(clRed);
    B->Font()->SetSize(14);
    TStringList Lines(QStringList{"XX"});
    B->SetStrings(&Lines);
    QList<bool> After;
    TDiagramDrawBlockInfo Seen;
    // The handler checks the sender, the block, the canvas and the presence of an engine drawer,
    // which exists only for non-GDI libraries. APainted must arrive false, and setting it true
    // takes over the block's drawing.
    F.Diagram->OnDrawBlock = [&](TPersistent* Sender, TCustomDiagramBlock* ABlock,
                                 const TDiagramDrawInfo& AInfo,
                                 const TDiagramDrawBlockInfo& ABlockInfo, bool& APainted) {
      QCOMPARE(Sender, static_cast<TPersistent*>(F.Diagram));
      QCOMPARE(ABlock, B);
      QVERIFY(AInfo.Canvas);
      QCOMPARE(AInfo.DgrDrawer != nullptr, Lib != dglGDI);
      QVERIFY(!APainted);
      Seen = ABlockInfo;
      APainted = true;
    };
    F.Diagram->OnAfterDrawBlock = [&](TPersistent*, TCustomDiagramBlock*, const TDiagramDrawInfo&,
                                      const TDiagramDrawBlockInfo&,
                                      bool& APainted) { After << APainted; };
    // The angle is set before painting. The info passed to the handler must report the unrotated
    // bounds and the angle 10.
    B->SetAngle(10);
    const QImage I = Render(B);
    QCOMPARE(Seen.Rect, (TSquare{0, 0, 40, 40}));
    QCOMPARE(Seen.Angle, 10.0);
    QCOMPARE(After, QList<bool>{true});
    // No red fill anywhere, but the text is there.
    int RedPixels = 0, Dark = 0;
    // Red within 40 counts as fill, and gray below 128 counts as text. The test expects no fill at
    // all but some text, so the handler replaced the shape while the text was still drawn.
    for (int Y = 0; Y < I.height(); ++Y)
      for (int X = 0; X < I.width(); ++X) {
        RedPixels += Near(I.pixel(X, Y), Red, 40);
        Dark += qGray(I.pixel(X, Y)) < 128;
      }
    QCOMPARE(RedPixels, 0);
    QVERIFY(Dark > 0);
  }

  void drawShapeEventCoversEveryStep_data() { AddLibRows(); }
  void drawShapeEventCoversEveryStep() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    B->SetColor(clRed);
    B->Pen()->SetStyle(psSolid);
    B->Shadow()->SetVisible(true);
    QList<TSquare> Rects;
    // The handler records the rect of each call and marks it painted, so no default drawing
    // happens for any step.
    F.Diagram->OnDrawShape = [&](TPersistent*, TCustomDiagramBlock*, const TDiagramDrawInfo&,
                                 const TDiagramDrawBlockInfo& ABlockInfo, bool& APainted) {
      Rects << ABlockInfo.Rect;
      APainted = true;
    };
    // No shadow offset was set, so the first rect {2, 2, 42, 42} shows an offset of 2 in each
    // direction. The 50x50 image leaves room for it.
    const QImage I = Render(B, 50, 50);
    // Shadow (offset), fill, pattern, outline.
    QCOMPARE(Rects,
             (QList<TSquare>{{2, 2, 42, 42}, {0, 0, 40, 40}, {0, 0, 40, 40}, {0, 0, 40, 40}}));
    QCOMPARE(NonWhiteOutside(I, QRect()), 0);
  }

  // ---------------------------------------------------------------- canvas state

  void paintingLeavesTheCanvasAsItWas_data() { AddLibRows(); }
  void paintingLeavesTheCanvasAsItWas() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40}, bsEllipse);
    B->Gradient()->SetVisible(true);
    B->Bitmap()->SetImage(SplitImage(4, 4));
    B->SetClipText(true);
    TStringList Lines(QStringList{"Text"});
    B->SetStrings(&Lines);
    // Before sets a clip over the left 30 columns, a lime pen and a navy brush. After expects the
    // same clip, pen and brush, with no world transform left behind.
    const QRegion Outer(0, 0, 30, 60);
    const QImage I = Render(
        B, 60, 60,
        [&](TCanvas& C) {
          C.SetClipRegion(Outer);
          C.Pen()->SetColor(clLime);
          C.Brush()->SetColor(clNavy);
        },
        [&](TCanvas& C) {
          QVERIFY(C.HasClip());
          QCOMPARE(C.ClipRegion(), Outer);
          QCOMPARE(C.Pen()->Color(), TColor(clLime));
          QCOMPARE(C.Brush()->Color(), TColor(clNavy));
          QCOMPARE(C.WorldTransform(), QTransform());
        });
    // Only GDI is checked for painting outside the outer clip. The engine libraries get the state
    // checks alone.
    if (Lib == dglGDI) QCOMPARE(NonWhiteOutside(I, QRect(0, 0, 30, 60)), 0);
  }

  // ---------------------------------------------------------------- outline and hit test

  void outlinePolygonPerShape_data() {
    // Bounds are 100x60 with centre (50, 30). An empty Expected list switches the test to the
    // bounding-box check, and Corner tests the area near a bounds corner.
    QTest::addColumn<int>("Shape");
    QTest::addColumn<double>("Radius");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<QList<QPointF>>("Expected");  // empty: only the checks below
    QTest::addColumn<QPointF>("Corner");           // near a bounds corner
    QTest::addColumn<bool>("CornerInside");
    // Polygons are closed: five points, with the last repeating the first.
    QTest::newRow("rectangle") << int(bsRectangle) << 0.0 << 0.0
                               << QList<QPointF>{{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}}
                               << QPointF(1, 1) << true;
    QTest::newRow("no shape is the rectangle")
        << int(bsNoShape) << 0.0 << 0.0
        << QList<QPointF>{{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}} << QPointF(1, 1) << true;
    QTest::newRow("diamond") << int(bsDiamond) << 0.0 << 0.0
                             << QList<QPointF>{{0, 30}, {50, 0}, {100, 30}, {50, 60}, {0, 30}}
                             << QPointF(5, 5) << false;
    // The tip (0, 30) lies at (−50, 0) from the centre. Turning by 90 maps (x, y) to (−y, x),
    // giving (0, −50) and so (50, −20).
    QTest::newRow("diamond turned")
        << int(bsDiamond) << 0.0 << 90.0
        << QList<QPointF>{{50, -20}, {80, 30}, {50, 80}, {20, 30}, {50, -20}} << QPointF(25, 0)
        << false;
    // The same mapping turns the 100x60 rectangle into 60x100 about (50, 30): x 20..80 and y
    // −20..80. So (5, 30) lies outside.
    QTest::newRow("rectangle turned")
        << int(bsRectangle) << 0.0 << 90.0
        << QList<QPointF>{{80, -20}, {80, 80}, {20, 80}, {20, -20}, {80, -20}} << QPointF(5, 30)
        << false;
    QTest::newRow("ellipse") << int(bsEllipse) << 0.0 << 0.0 << QList<QPointF>{} << QPointF(4, 4)
                             << false;
    QTest::newRow("round rect") << int(bsRoundRect) << 0.0 << 0.0 << QList<QPointF>{}
                                << QPointF(1, 1) << false;
    // With radius 10 even (0.5, 0.5) is cut off. With radius 2 the point (3, 3) is inside. With
    // radius 0 the test still expects (3, 3) outside, so a zero radius does not give square
    // corners.
    QTest::newRow("square round, radius")
        << int(bsSquareRound) << 10.0 << 0.0 << QList<QPointF>{} << QPointF(0.5, 0.5) << false;
    QTest::newRow("square round, small radius")
        << int(bsSquareRound) << 2.0 << 0.0 << QList<QPointF>{} << QPointF(3, 3) << true;
    QTest::newRow("square round, no radius")
        << int(bsSquareRound) << 0.0 << 0.0 << QList<QPointF>{} << QPointF(3, 3) << false;
  }
  void outlinePolygonPerShape() {
    QFETCH(int, Shape);
    QFETCH(double, Radius);
    QFETCH(double, Angle);
    QFETCH(QList<QPointF>, Expected);
    QFETCH(QPointF, Corner);
    QFETCH(bool, CornerInside);
    TFixture F(dglGDI);
    TDiagramBlock* B = F.AddBlock({0, 0, 100, 60}, TBlockShape(Shape));
    B->SetCornerRadius(Radius);
    B->SetAngle(Angle);
    // The outline needs at least five points for even the simplest closed polygon.
    const TDotArray P = B->OutlinePolygon();
    QVERIFY(P.size() >= 5);
    QPolygonF Poly;
    // The points are copied into a QPolygonF to use its bounding box and point-in-polygon tests.
    for (const TDot& D : P) Poly << QPointF(D.X, D.Y);
    if (!Expected.isEmpty()) {
      QCOMPARE(int(P.size()), int(Expected.size()));
      for (int I = 0; I < Expected.size(); ++I) {
        QVERIFY2(
            std::abs(P[I].X - Expected[I].x()) < 1e-6 && std::abs(P[I].Y - Expected[I].y()) < 1e-6,
            qPrintable(QString("point %1").arg(I)));
      }
    } else {
      // Curved outlines fill their bounds' extent.
      const QRectF Box = Poly.boundingRect();
      QVERIFY2(std::abs(Box.left()) <= 1 && std::abs(Box.right() - 100) <= 1 &&
                   std::abs(Box.top()) <= 1 && std::abs(Box.bottom() - 60) <= 1,
               qPrintable(QString("%1 %2 %3 %4")
                              .arg(Box.left())
                              .arg(Box.top())
                              .arg(Box.right())
                              .arg(Box.bottom())));
    }
    // Odd-even fill decides containment, and the centre (50, 30) must be inside for every shape.
    QCOMPARE(Poly.containsPoint(Corner, Qt::OddEvenFill), CornerInside);
    QVERIFY(Poly.containsPoint(QPointF(50, 30), Qt::OddEvenFill));
    // With a paint engine the block has no polygon.
    F.Diagram->SetGraphicLib(dglGDIPlus);
    QVERIFY(B->GetBlockPolygon().empty());
  }

  void hitTestPerShape_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<int>("Shape");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<TPoint>("Point");
    QTest::addColumn<bool>("Hit");
    // Bounds are 100x20 and the corner radius is 8. Turned 90 the rectangle covers x 40..60 and y
    // −40..60, and the diamond's tips move to (50, −40) and (50, 60).
    struct TCase {
      const char* Name;
      TBlockShape Shape;
      double Angle;
      TPoint P;
      bool Hit;
    };
    // Bounds (0, 0, 100, 20), centre (50, 10).
    const TCase Cases[] = {
        {"rectangle inside", bsRectangle, 0, {95, 15}, true},
        {"rectangle below", bsRectangle, 0, {50, 25}, false},
        {"rectangle turned 90, above", bsRectangle, 90, {50, -30}, true},
        {"rectangle turned 90, right", bsRectangle, 90, {90, 10}, false},
        {"rectangle turned 45, along", bsRectangle, 45, {75, 35}, true},
        {"rectangle turned 45, corner", bsRectangle, 45, {95, 15}, false},
        {"diamond turned, above", bsDiamond, 90, {50, -20}, true},
        {"diamond turned, right", bsDiamond, 90, {90, 10}, false},
        {"diamond tip", bsDiamond, 0, {5, 10}, true},
        {"diamond corner", bsDiamond, 0, {10, 2}, false},
        {"ellipse centre", bsEllipse, 0, {50, 10}, true},
        {"ellipse corner", bsEllipse, 0, {3, 2}, false},
        {"round rect corner", bsRoundRect, 0, {0, 0}, false},
        {"round rect edge", bsRoundRect, 0, {50, 1}, true},
        {"square round corner", bsSquareRound, 0, {0, 0}, false},
        {"no shape corner", bsNoShape, 0, {1, 1}, true},
    };
    // Every case runs under GDI and under GDI+, and the GDI+ rows are labelled "engine".
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus})
      for (const TCase& C : Cases)
        QTest::newRow(QByteArray(Lib == dglGDI ? "gdi " : "engine ") + C.Name)
            << Lib << int(C.Shape) << C.Angle << C.P << C.Hit;
  }
  void hitTestPerShape() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(int, Shape);
    QFETCH(double, Angle);
    QFETCH(TPoint, Point);
    QFETCH(bool, Hit);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 100, 20}, TBlockShape(Shape));
    // The radius of 8 matters only to the rounded shapes. For the diamond, the point (10, 2) lies
    // above the edge from (0, 10) to (50, 0), which is at y 8 there.
    B->SetCornerRadius(8);
    B->SetAngle(Angle);
    QCOMPARE(B->PointInControl(Point), Hit);
  }

  // A triangle given by the diagram replaces the outline for hits and clips.
  void surroundPointsReplaceTheOutline_data() { AddLibRows(); }
  void surroundPointsReplaceTheOutline() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    B->SetTransparent(true);
    B->Bitmap()->SetImage(SplitImage(4, 4));
    // The handler returns the triangle with a hypotenuse along x + y = 40, so (5, 5) lies inside
    // it and (35, 35) lies outside.
    F.Diagram->OnGetSurroundPts = [&](TPersistent*, TCustomDiagramBlock* ABlock,
                                      TPointArray& APts) {
      QCOMPARE(ABlock, B);
      APts = {{0, 0}, {40, 0}, {0, 40}};
    };
    QCOMPARE(int(F.Diagram->GetSurroundPts(B).size()), 3);
    QVERIFY(B->PointInControl({5, 5}));
    QVERIFY(!B->PointInControl({35, 35}));
    const QImage I = Render(B);
    // The stretched bitmap is clipped to the triangle: red near the top-left corner, white beyond
    // the hypotenuse.
    QCOMPARE_RGB(I.pixel(5, 5), Red);
    QCOMPARE_RGB(I.pixel(35, 35), White);
    // Clearing the handler makes GetSurroundPts return nothing, and the whole bounds become
    // hittable again.
    F.Diagram->OnGetSurroundPts = {};
    QVERIFY(F.Diagram->GetSurroundPts(B).empty());
    QVERIFY(B->PointInControl({35, 35}));
  }

  // ---------------------------------------------------------------- cursor and engine copies

  void shapeCursorDrawsTheClassicOutline() {
    // The block uses GDI+ but asks for a shape cursor drawn straight on the canvas through
    // UpdateMove with caDrawCursor.
    TFixture F(dglGDIPlus);
    TDiagramBlock* B = F.AddBlock({10, 10, 50, 50}, bsDiamond);
    B->SetShapeCursor(true);
    TDgrBlockDrawer* Before = B->DgrDrawer();
    QImage Image(60, 60, QImage::Format_RGB32);
    Image.fill(White);
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Image));
    TControlMoveInfo Info;
    Info.Canvas = &Canvas;
    Info.Action = caDrawCursor;
    B->UpdateMove(Info);
    Canvas.EndPaint();
    // A diamond, not the bounds; the engine drawer stayed.
    QCOMPARE_RGB(Image.pixel(10, 10), White);
    int Inverted = 0;
    // The diamond's left tip is at (10, 30). At least one of x 9–11 on that row must be dark,
    // while the bounds corner (10, 10) stays white.
    for (int X = 9; X <= 11; ++X) Inverted += qGray(Image.pixel(X, 30)) < 128;
    QVERIFY(Inverted > 0);
    // Drawing the cursor must keep the same engine drawer, set no custom library and leave the
    // block polygon empty.
    QCOMPARE(B->DgrDrawer(), Before);
    QVERIFY(!B->CustomGraphicLib());
    QVERIFY(B->GetBlockPolygon().empty());
  }

  void engineCopiesFollowThePicturesAndTheLibrary() {
    TFixture F(dglGDIPlus);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    // Under an engine library the block holds engine copies of all three pictures, and they start
    // empty.
    QVERIFY(B->DgrBitmap() && B->DgrMetafile() && B->DgrPicture());
    QVERIFY(B->DgrBitmap()->Empty());
    // Setting the bitmap's image must show up in the engine copy at once, with the same width and
    // the same data.
    B->Bitmap()->SetImage(SplitImage(6, 3));
    QCOMPARE(B->DgrBitmap()->Width(), 6);
    QCOMPARE(B->DgrBitmap()->Data(), B->Bitmap()->Data());
    TBitmap Other;
    Other.SetImage(SplitImage(2, 7));
    // Assigning another bitmap must update the engine copy's height to 7, while the block keeps
    // its own object.
    B->SetBitmap(&Other);
    QCOMPARE(B->DgrBitmap()->Height(), 7);
    QVERIFY(B->Bitmap() != &Other);  // copied

    // Switching to GDI drops all three engine copies. Switching to Direct2D brings them back,
    // rebuilt from the current bitmap.
    F.Diagram->SetGraphicLib(dglGDI);
    QVERIFY(!B->DgrBitmap() && !B->DgrMetafile() && !B->DgrPicture());
    F.Diagram->SetGraphicLib(dglDirect2D);
    QVERIFY(B->DgrBitmap());
    QCOMPARE(B->DgrBitmap()->Height(), 7);  // filled from the bitmap again

    // Passing null empties both the bitmap and its engine copy.
    B->SetBitmap(nullptr);
    QVERIFY(B->Bitmap()->Empty());
    QVERIFY(B->DgrBitmap()->Empty());
  }

  // Shadow and gradient are assigned from objects that have no owner.
  void settersCopyTheSettings() {
    TFixture F(dglGDI);
    TDiagramBlock* B = F.AddBlock({0, 0, 40, 40});
    TBlockShadow S(nullptr);
    S.SetVisible(true);
    S.SetHOffset(7);
    B->SetShadow(&S);
    TDiagramGradient G(nullptr);
    G.SetDirection(grVertOutIn);
    B->SetGradient(&G);
    QVERIFY(B->Shadow() != &S && B->Shadow()->Visible());
    QCOMPARE(B->Shadow()->HOffset(), 7);
    QCOMPARE(B->Gradient()->Direction(), grVertOutIn);
    // A later change to the source shadow leaves the block's HOffset at 7, so the block holds its
    // own settings.
    S.SetHOffset(1);
    QCOMPARE(B->Shadow()->HOffset(), 7);
  }
};

// QTEST_MAIN supplies main. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestBlockPaint)
#include "tst_blockpaint.moc"
