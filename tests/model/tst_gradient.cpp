// Gradients and shadows as painted by blocks: every gradient direction at
// the edges of a block on the classic canvas and on both paint engines, and
// the shadow as the block's own outline moved by its offset, for several
// outline kinds, angles and zooms on the three canvases.
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/BlockSettings.h"
#include "model/DiagramBlock.h"
#include "model/FlowchartBlocks.h"
#include "model/PolygonBlock.h"
#include "platform/Canvas.h"
#include "render/DgrClasses.h"

#include <QImage>
#include <QtTest>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(TDgrGraphicLib)
Q_DECLARE_METATYPE(TGradientDirection)

using TMaker = std::function<TCustomDiagramBlock*(TComponent*)>;
Q_DECLARE_METATYPE(TMaker)

namespace {

struct TFixture {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;
  explicit TFixture(TDgrGraphicLib Lib, int AZoom = 100) {
    Host->resize(300, 300);
    Diagram = new TdgDiagram(Window.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 300, 300);
    Diagram->SetGraphicLib(Lib);
    if (AZoom != 100) Diagram->SetZoom(AZoom);
  }
  // Placed without outline and link points, so that only fill, gradient and
  // shadow show.
  TCustomDiagramBlock* Add(const TMaker& AMake, const TSquare& R, double AAngle = 0) {
    TCustomDiagramBlock* B = AMake(Window.get());
    B->SetBoundsRect(R);
    B->SetAngle(AAngle);
    B->Pen()->SetStyle(psClear);
    B->SetLinkPointStyle(ptNone);
    B->SetDiagram(Diagram);
    return B;
  }
  // The diagram painted as on the screen, W x H pixels.
  QImage Render(int W, int H) const {
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Qt::white);
    TCanvas Canvas;
    if (!Canvas.BeginPaint(&Image)) return Image;
    Diagram->PaintTo(&Canvas, psScreen, {0, 0});
    Canvas.EndPaint();
    return Image;
  }
};

// Red to blue: 'S' near the start colour, 'E' near the end colour, 'M' in
// between, 'W' for anything that is not a mix of the two.
char Classify(QRgb C) {
  const int R = qRed(C), B = qBlue(C);
  if (R + B < 200 || qGreen(C) > 60) return 'W';
  const double T = double(B) / (R + B);
  return T < 0.3 ? 'S' : T > 0.7 ? 'E' : 'M';
}

const char* LibName(TDgrGraphicLib L) {
  return L == dglGDI ? "gdi" : L == dglGDIPlus ? "gdiplus" : "direct2d";
}

template <class T>
TMaker Maker() {
  return [](TComponent* O) -> TCustomDiagramBlock* { return new T(O); };
}

TMaker ShapedBlock(TBlockShape S) {
  return [S](TComponent* O) -> TCustomDiagramBlock* {
    auto* B = new TDiagramBlock(O);
    B->SetShape(S);
    return B;
  };
}

// A concave polygon; its vertices fill the bounds it is given later.
TMaker Polygon() {
  return [](TComponent* O) -> TCustomDiagramBlock* {
    auto* P = new TPolygonBlock(O);
    P->Polygon()->SetPoints({{0, 0}, {100, 20}, {40, 40}, {90, 100}, {10, 80}});
    return P;
  };
}

int Differences(const QImage& A, const QImage& B, int Tol = 40) {
  int N = 0;
  for (int Y = 0; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X) {
      const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
      if (std::abs(qRed(P) - qRed(Q)) > Tol || std::abs(qGreen(P) - qGreen(Q)) > Tol ||
          std::abs(qBlue(P) - qBlue(Q)) > Tol)
        ++N;
    }
  return N;
}

int CountOf(const QImage& A, QRgb C) {
  int N = 0;
  for (int Y = 0; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X)
      if ((A.pixel(X, Y) & 0xFFFFFF) == (C & 0xFFFFFF)) ++N;
  return N;
}

}  // namespace

class TestGradient : public QObject {
  Q_OBJECT

 private slots:
  // A 40 x 40 block at (10, 10), red to blue. Probes one pixel inside the
  // corners and at the middles of the edges, row by row: top-left, top,
  // top-right, left, centre, right, bottom-left, bottom, bottom-right.
  // '.' is not checked (along a diagonal gradient).
  void directionsAtTheEdges_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<TGradientDirection>("Direction");
    QTest::addColumn<QByteArray>("Expected");
    struct TRow {
      TGradientDirection Dir;
      const char* Name;
      const char* Classic;   // bands, later ones over earlier ones
      const char* GdiPlus;   // linear, diagonal, path and blended gradients
      const char* Direct2D;  // linear, diagonal and radial gradients
    };
    const TRow Rows[] = {
        {grTopBottom, "top-bottom", "SSSMMMEEE", "SSSMMMEEE", "SSSMMMEEE"},
        {grBottomTop, "bottom-top", "EEEMMMSSS", "EEEMMMSSS", "EEEMMMSSS"},
        {grLeftRight, "left-right", "SMESMESME", "SMESMESME", "SMESMESME"},
        {grRightLeft, "right-left", "EMSEMSEMS", "EMSEMSEMS", "EMSEMSEMS"},
        // The classic corner directions are nested L-shaped bands; the
        // engines run along the diagonal.
        {grLeftTop, "left-top", "SMEMMEEEE", "S.M.M.M.E", "S.M.M.M.E"},
        {grRightTop, "right-top", "EMSEMMEEE", "M.S.M.E.M", "M.S.M.E.M"},
        {grLeftBottom, "left-bottom", "EEEMMESME", "M.E.M.S.M", "M.E.M.S.M"},
        {grRightBottom, "right-bottom", "EEEEMMEMS", "E.M.M.M.S", "E.M.M.M.S"},
        {grInOut, "in-out", "EEEESEEEE", "EEEESEEEE", "EEEESEEEE"},
        {grOutIn, "out-in", "SSSSESSSS", "SSSSESSSS", "SSSSESSSS"},
        // Direct2D's ellipse for the horizontal band reaches the sides only
        // at twice the half width.
        {grHorzInOut, "horz in-out", "EEESSSEEE", "EEESSSEEE", "EEEMSMEEE"},
        {grHorzOutIn, "horz out-in", "SSSEEESSS", "SSSEEESSS", "SSSMEMSSS"},
        {grVertInOut, "vert in-out", "ESEESEESE", "ESEESEESE", "EMEESEEME"},
        {grVertOutIn, "vert out-in", "SESSESSES", "SESSESSES", "SMSSESSMS"},
    };
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus, dglDirect2D})
      for (const TRow& R : Rows)
        QTest::addRow("%s %s", LibName(Lib), R.Name)
            << Lib << R.Dir
            << QByteArray(Lib == dglGDI       ? R.Classic
                          : Lib == dglGDIPlus ? R.GdiPlus
                                              : R.Direct2D);
  }
  void directionsAtTheEdges() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(TGradientDirection, Direction);
    QFETCH(QByteArray, Expected);
    TFixture F(Lib);
    TCustomDiagramBlock* B = F.Add(ShapedBlock(bsRectangle), {10, 10, 50, 50});
    B->SetTransparent(true);
    B->Gradient()->SetVisible(true);
    B->Gradient()->SetDirection(Direction);
    B->Gradient()->SetStartColor(clRed);
    B->Gradient()->SetEndColor(clBlue);
    const QImage I = F.Render(60, 60);
    QByteArray Got;
    for (int Y : {11, 30, 48})
      for (int X : {11, 30, 48}) Got += Classify(I.pixel(X, Y));
    for (int K = 0; K < 9; ++K)
      if (Expected[K] == '.') Got[K] = '.';
    QCOMPARE(Got, Expected);
    // Nothing outside the block.
    for (QPoint P : {QPoint(9, 30), QPoint(50, 30), QPoint(30, 9), QPoint(30, 50)})
      QCOMPARE(I.pixel(P) & 0xFFFFFF, 0xFFFFFFu);
  }

  // The shadow alone must cover exactly what the block's own fill covers
  // once the block is moved by the shadow's offset.
  void shadowIsTheOutlineMoved_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<TMaker>("Make");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Zoom");
    const struct {
      const char* Name;
      TMaker Make;
    } Kinds[] = {
        {"rectangle", ShapedBlock(bsRectangle)},   {"ellipse", ShapedBlock(bsEllipse)},
        {"diamond", ShapedBlock(bsDiamond)},       {"polygon", Polygon()},
        {"decision", Maker<TFlowDecisionBlock>()}, {"terminal", Maker<TFlowTerminalBlock>()},
        {"document", Maker<TFlowDocumentBlock>()}, {"database", Maker<TDatabaseBlock>()},
    };
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus, dglDirect2D})
      for (const auto& K : Kinds) {
        QTest::addRow("%s %s", LibName(Lib), K.Name) << Lib << K.Make << 0.0 << 100;
        QTest::addRow("%s %s turned", LibName(Lib), K.Name) << Lib << K.Make << 30.0 << 100;
        QTest::addRow("%s %s zoomed", LibName(Lib), K.Name) << Lib << K.Make << 0.0 << 200;
      }
  }
  void shadowIsTheOutlineMoved() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(TMaker, Make);
    QFETCH(double, Angle);
    QFETCH(int, Zoom);
    const TSquare R{20, 20, 80, 60};
    const int DX = 7, DY = 5;
    const int W = 110 * Zoom / 100, H = 90 * Zoom / 100;
    QImage Shadow, Moved, Unmoved;
    {
      TFixture F(Lib, Zoom);
      TCustomDiagramBlock* B = F.Add(Make, R, Angle);
      B->SetTransparent(true);
      B->Shadow()->SetVisible(true);
      B->Shadow()->SetColor(clBlue);
      B->Shadow()->SetHOffset(DX);
      B->Shadow()->SetVOffset(DY);
      Shadow = F.Render(W, H);
    }
    for (int Shift : {1, 0}) {
      TFixture F(Lib, Zoom);
      TCustomDiagramBlock* B = F.Add(Make, OffsetSquare(R, DX * Shift, DY * Shift), Angle);
      B->SetColor(clBlue);
      (Shift ? Moved : Unmoved) = F.Render(W, H);
    }
    const int Area = CountOf(Moved, qRgb(0, 0, 255));
    QVERIFY2(Area > 800 * Zoom / 100, qPrintable(QString::number(Area)));
    const int Off = Differences(Shadow, Moved);
    QVERIFY2(Off <= Area / 200, qPrintable(QString("%1 of %2 pixels differ").arg(Off).arg(Area)));
    // And the offset is really there.
    QVERIFY(Differences(Shadow, Unmoved) > 10 * Zoom / 100);
  }

  // Filled, the block covers its shadow; the shadow shows beside it.
  void shadowUnderAPolygon_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus, dglDirect2D}) QTest::newRow(LibName(Lib)) << Lib;
  }
  void shadowUnderAPolygon() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F(Lib);
    auto* P = new TPolygonBlock(F.Window.get());
    P->Polygon()->SetPoints({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    P->Pen()->SetStyle(psClear);
    P->SetColor(clRed);
    P->Shadow()->SetVisible(true);
    P->Shadow()->SetColor(clBlue);
    P->Shadow()->SetHOffset(6);
    P->Shadow()->SetVOffset(-4);
    P->SetDiagram(F.Diagram);
    const QImage I = F.Render(70, 70);
    QCOMPARE(I.pixel(30, 30) & 0xFFFFFF, 0xFF0000u);
    QCOMPARE(I.pixel(53, 30) & 0xFFFFFF, 0x0000FFu);  // right of the block
    QCOMPARE(I.pixel(30, 8) & 0xFFFFFF, 0x0000FFu);   // above it
    QCOMPARE(I.pixel(12, 8) & 0xFFFFFF, 0xFFFFFFu);   // the shadow starts 6 to the right
    QCOMPARE(I.pixel(30, 52) & 0xFFFFFF, 0xFFFFFFu);  // and ends 4 higher
  }
};

QTEST_MAIN(TestGradient)
#include "tst_gradient.moc"
