#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramLine.h"
#include "model/LineArrows.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "render/DgrClasses.h"

#include <QImage>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(TDgrGraphicLib)
Q_DECLARE_METATYPE(TArrowShape)
Q_DECLARE_METATYPE(TDot)

namespace {

// A probe: a diagram point and whether the mark (or the line) inks it.
struct TProbe {
  TDot P;
  bool Inked;
};
using TProbes = QList<TProbe>;

}  // namespace

Q_DECLARE_METATYPE(TProbes)

namespace {

// One line across a white image, its end at (100, 40) coming from the left,
// with a 20 by 20 mark at that end; the source end when ASource is set (the
// line then runs the other way, so the geometry is the same).
struct TArrowFixture {
  TComponent Window{nullptr};
  TdgDiagram* D = new TdgDiagram(&Window);
  TDiagramLine* L = new TDiagramLine(&Window);
  TLineArrow* Arrow = nullptr;

  TArrowFixture(TDgrGraphicLib ALib, int AZoom, bool ASource, TArrowShape AShape) {
    D->SetGraphicLib(ALib);
    D->SetZoom(AZoom);
    D->resize(400, 300);  // the paint pass clips to the editor's window
    L->SetDiagram(D);
    L->Handles()->BeginUpdate();
    L->Handles()->Clear();
    const TDot Far{10, 40}, End{100, 40};
    const TDot First = ASource ? End : Far, Last = ASource ? Far : End;
    L->Handles()->Add(First.X, First.Y, crSizeNWSE, 0, hsSize);
    L->Handles()->Add(Last.X, Last.Y, crSizeNWSE, 0, hsSize);
    L->Handles()->EndUpdate();
    Arrow = ASource ? L->SourceArrow() : L->TargetArrow();
    Arrow->SetShape(AShape);
    Arrow->SetWidth(20);
    Arrow->SetHeight(20);
  }

  QImage Render() {
    const TDot Size = D->ClientToCanvas(TDot{130, 80});
    const int W = int(Size.X) + 1, H = int(Size.Y) + 1;
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Qt::white);
    TCanvas C;
    if (!C.BeginPaint(&Image)) return Image;
    // The editor's own paint pass: the engines get the view's zoom from it.
    D->DrawDiagram(&C);
    C.EndPaint();
    return Image;
  }

  QColor Pixel(const QImage& I, TDot P) const {
    const TPoint Px = DotToPoint(D->ClientToCanvas(P));
    return QColor(I.pixel(Px.X, Px.Y));
  }
  // Ink at or right next to P (an engine smooths a thin stroke over two
  // pixel rows); blank is P's own pixel near white.
  bool Inked(const QImage& I, TDot P) const {
    const TPoint Px = DotToPoint(D->ClientToCanvas(P));
    for (int DY = -1; DY <= 1; ++DY)
      for (int DX = -1; DX <= 1; ++DX)
        if (I.valid(Px.X + DX, Px.Y + DY) &&
            QColor(I.pixel(Px.X + DX, Px.Y + DY)).lightness() < 160)
          return true;
    return false;
  }
  bool Blank(const QImage& I, TDot P) const { return Pixel(I, P).lightness() > 200; }
  bool Matches(const QImage& I, TDot P, bool AInked) const {
    return AInked ? Inked(I, P) : Blank(I, P);
  }
};

const QList<TDgrGraphicLib> Libs{dglGDI, dglGDIPlus, dglDirect2D};

QString LibName(TDgrGraphicLib L) {
  return L == dglGDI ? "classic" : L == dglGDIPlus ? "gdiplus" : "direct2d";
}

}  // namespace

class TestArrows : public QObject {
  Q_OBJECT
 private slots:
  // Every mark at both ends, on the classic canvas and both engines, at two
  // zooms. The probes are diagram points; the end is T = (100, 40), the side
  // corners of a 20 x 20 head are (80, 30) and (80, 50).
  void shapes_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<bool>("Source");
    QTest::addColumn<TArrowShape>("Shape");
    QTest::addColumn<TProbes>("Probes");
    // The line itself runs to the end under every mark.
    const TProbe LineToEnd{{97, 40}, true};
    const QList<QPair<TArrowShape, TProbes>> Shapes{
        {asNone, {LineToEnd, {{84, 37}, false}, {{105, 40}, false}, {{90, 35}, false}}},
        {asSolidArrow,
         {LineToEnd, {{84, 37}, true}, {{82, 45}, true}, {{88, 28}, false}, {{105, 40}, false}}},
        {asLineArrow,
         {LineToEnd, {{90, 35}, true}, {{90, 45}, true}, {{84, 37}, false}, {{84, 43}, false}}},
        {asHalfLine, {LineToEnd, {{90, 35}, true}, {{90, 45}, false}, {{84, 37}, false}}},
        // Centred on the end and square to the axes.
        {asDiamond,
         {LineToEnd, {{105, 40}, true}, {{100, 34}, true}, {{106, 34}, false}, {{84, 37}, false}}},
        {asRectangle,
         {LineToEnd, {{106, 34}, true}, {{92, 32}, true}, {{115, 40}, false}, {{84, 37}, false}}},
        {asEllipse,
         {LineToEnd, {{106, 34}, true}, {{92, 32}, false}, {{115, 40}, false}, {{105, 45}, true}}},
        // A rhombus along the line: tip at the end, far corner 20 back.
        {asAngledDiamond,
         {LineToEnd, {{86, 37}, true}, {{90, 33}, true}, {{82, 45}, false}, {{105, 40}, false}}},
    };
    for (TDgrGraphicLib Lib : Libs)
      for (int Zoom : {100, 200})
        for (bool Source : {false, true})
          for (const auto& [Shape, Probes] : Shapes)
            QTest::addRow("%s %d%% %s %s", qPrintable(LibName(Lib)), Zoom,
                          Source ? "source" : "target",
                          qPrintable(ArrowShapeInfo().Names.at(int(Shape))))
                << Lib << Zoom << Source << Shape << Probes;
  }
  void shapes() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(int, Zoom);
    QFETCH(bool, Source);
    QFETCH(TArrowShape, Shape);
    QFETCH(TProbes, Probes);
    TArrowFixture F(Lib, Zoom, Source, Shape);
    const QImage I = F.Render();
    if (qEnvironmentVariableIsSet("ARROW_IMAGES"))
      I.save(QString("%1/%2.png").arg(qgetenv("ARROW_IMAGES"), QTest::currentDataTag()).replace(' ', '_'));
    for (const TProbe& P : Probes)
      QVERIFY2(F.Matches(I, P.P, P.Inked),
               qPrintable(QString("(%1, %2) should be %3")
                              .arg(P.P.X)
                              .arg(P.P.Y)
                              .arg(P.Inked ? "inked" : "white")));
    // Only the end with the mark carries it: nothing around the other end.
    QVERIFY(F.Blank(I, {14, 33}) && F.Blank(I, {14, 47}));
  }

  // The guide: a bar across the end, Width + 2 long.
  void guide_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    for (TDgrGraphicLib Lib : Libs) QTest::newRow(qPrintable(LibName(Lib))) << Lib;
  }
  void guide() {
    QFETCH(TDgrGraphicLib, Lib);
    TArrowFixture F(Lib, 100, false, asNone);
    QVERIFY(F.Blank(F.Render(), {100, 32}));
    F.Arrow->SetShowGuide(true);
    const QImage I = F.Render();
    QVERIFY(F.Inked(I, {100, 32}));
    QVERIFY(F.Inked(I, {100, 49}));
    QVERIFY(F.Blank(I, {100, 26}));
    QVERIFY(F.Blank(I, {100, 54}));
  }

  // An arrow takes the colour of its brush and pen, not the line's.
  void colours() {
    for (TDgrGraphicLib Lib : Libs) {
      TArrowFixture F(Lib, 100, false, asSolidArrow);
      F.Arrow->Brush()->SetColor(clRed);
      F.Arrow->Pen()->SetColor(clRed);
      const QImage I = F.Render();
      const QColor Inside = F.Pixel(I, {86, 37});
      QVERIFY2(Inside.red() > 200 && Inside.green() < 60, qPrintable(LibName(Lib)));
      const QColor OnLine = F.Pixel(I, {50, 40});
      QVERIFY(std::abs(OnLine.red() - OnLine.green()) < 40 && OnLine.lightness() < 200);
    }
  }

  // No marks where the line has no direction, nor outside a diagram.
  void noMarkWithoutASegment() {
    for (TDgrGraphicLib Lib : Libs) {
      TArrowFixture F(Lib, 100, false, asRectangle);
      F.L->Handles()->Items(0)->SetOrPoint({100, 40});
      const QImage I = F.Render();
      QVERIFY2(F.Blank(I, {106, 34}), qPrintable(LibName(Lib)));
    }
    TComponent Window(nullptr);
    TDiagramLine Free(&Window);
    Free.Handles()->Items(0)->SetOrPoint({10, 40});
    Free.Handles()->Items(1)->SetOrPoint({100, 40});
    Free.TargetArrow()->SetShape(asRectangle);
    Free.TargetArrow()->SetWidth(20);
    Free.TargetArrow()->SetHeight(20);
    QImage I(130, 80, QImage::Format_RGB32);
    I.fill(Qt::white);
    TCanvas C;
    QVERIFY(C.BeginPaint(&I));
    Free.PaintControl(&C, nullptr);
    C.EndPaint();
    QVERIFY(QColor(I.pixel(50, 40)).lightness() < 160);  // the line is drawn
    QVERIFY(QColor(I.pixel(106, 34)).lightness() > 200);  // its mark is not
  }
};

QTEST_MAIN(TestArrows)
#include "tst_arrows.moc"
