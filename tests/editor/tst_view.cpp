#include "editor/DiagramScrollBar.h"
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"

#include <QImage>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>
#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(TDot)

namespace {

// A diagram inside a parent window (the extent is only kept for diagrams
// that sit in a window), 96 dots per inch, no border.
struct TFixture {
  std::unique_ptr<QWidget> Parent = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;

  explicit TFixture(int W = 300, int H = 300) {
    Diagram = new TdgDiagram(Owner.get(), Parent.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->SetBorderStyle(bsNone);
    Diagram->resize(W, H);
  }
  TDiagramBlock* Block(const TSquare& R, TColor Fill = clWhite) {
    auto* B = new TDiagramBlock(Owner.get());
    B->SetBoundsRect(R);
    B->SetColor(Fill);
    B->SetDiagram(Diagram);
    return B;
  }
  TDiagramLine* Line(TDot A, TDot B) {
    auto* L = new TDiagramLine(Owner.get());
    L->SetDiagram(Diagram);
    L->Handles()->Items(0)->SetOrPoint(A);
    L->Handles()->Items(L->Handles()->Count() - 1)->SetOrPoint(B);
    return L;
  }
  // Zoom 200 %, scrolled 40 pixels to the right, drawn with ALib.
  void ZoomedAndScrolled(TDgrGraphicLib ALib) {
    Diagram->SetGraphicLib(ALib);
    Diagram->SetAutoScroll(false);
    Diagram->HorzScrollBar()->SetRange(3000);
    Diagram->SetZoom(200);
    Diagram->HorzScrollBar()->SetPosition(40);
  }
  // The diagram drawn in a style onto a white image of the window's size.
  QImage Paint(TPaintStyle Style = psScreen) {
    QImage Img(Diagram->width(), Diagram->height(), QImage::Format_RGB32);
    Img.fill(Qt::white);
    TCanvas Canvas;
    Canvas.BeginPaint(&Img);
    Diagram->PaintTo(&Canvas, Style, {0, 0});
    Canvas.EndPaint();
    return Img;
  }
};

// One row per graphics library, with whether it smooths edges.
void LibraryRows() {
  QTest::addColumn<int>("Lib");
  QTest::addColumn<bool>("Smooth");
  QTest::newRow("classic") << int(dglGDI) << false;
  QTest::newRow("GDI+") << int(dglGDIPlus) << true;
  QTest::newRow("Direct2D") << int(dglDirect2D) << true;
}

QRgb At(const QImage& Img, int X, int Y) {
  return Img.pixel(X, Y) & 0xFFFFFF;
}

int CountColor(const QImage& Img, QRgb C) {
  int N = 0;
  for (int Y = 0; Y < Img.height(); ++Y)
    for (int X = 0; X < Img.width(); ++X)
      if (At(Img, X, Y) == C) ++N;
  return N;
}

void Wheel(QWidget* W, int Delta, Qt::KeyboardModifiers Mods) {
  QWheelEvent E(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(W, &E);
}

}  // namespace

class TestView : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- coordinates and zoom

  void zoomIsClamped_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<double>("Ratio");
    QTest::newRow("5") << 5 << 0.05;
    QTest::newRow("0") << 0 << 0.01;
    QTest::newRow("2000") << 2000 << 10.0;
    QTest::newRow("250") << 250 << 2.5;
  }
  void zoomIsClamped() {
    QFETCH(int, Zoom);
    QFETCH(double, Ratio);
    TFixture F;
    F.Diagram->SetZoom(Zoom);
    QCOMPARE(F.Diagram->ZoomRatio(), Ratio);
  }

  void conversionsFollowZoomAndScrolling() {
    TFixture F;
    QCOMPARE(F.Diagram->ClientToCanvas(TDot{10.5, 20}), (TDot{10.5, 20}));
    F.Diagram->SetAutoScroll(false);
    F.Diagram->HorzScrollBar()->SetRange(2000);
    F.Diagram->SetZoom(200);
    F.Diagram->HorzScrollBar()->SetPosition(30);
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), 30);
    QCOMPARE(F.Diagram->ClientToCanvas(TDot{10.5, 20}), (TDot{-9, 40}));
    QCOMPARE(F.Diagram->CanvasToClient(TDot{-9, 40}), (TDot{10.5, 20}));
    // Bitmap export ignores the scroll bars and shifts by the offset.
    F.Diagram->SetPaintStyle(psBitmap);
    QCOMPARE(F.Diagram->ClientToCanvas(TDot{10.5, 20}), (TDot{21, 40}));
    F.Diagram->SetPaintStyle(psScreen);
  }

  void snapping_data() {
    QTest::addColumn<bool>("Active");
    QTest::addColumn<TDot>("In");
    QTest::addColumn<TDot>("Snapped");
    QTest::newRow("off") << false << TDot{13, 3} << TDot{13, 3};
    QTest::newRow("nearest") << true << TDot{13, 3} << TDot{16, 0};
    QTest::newRow("half of 3 to even: 2") << true << TDot{12, -4} << TDot{16, -0.0};
    QTest::newRow("half of 1 to even: 0") << true << TDot{4, 20} << TDot{0, 16};
    QTest::newRow("negative") << true << TDot{-13, -21} << TDot{-16, -24};
  }
  void snapping() {
    QFETCH(bool, Active);
    QFETCH(TDot, In);
    QFETCH(TDot, Snapped);
    TFixture F;
    F.Diagram->SnapGrid()->SetActive(Active);
    QCOMPARE(F.Diagram->SnapDeltaPoint(In), Snapped);
    // A pixel is snapped in diagram units: at 200 % and scrolled by 30
    // pixels, pixel x = 2 * 13 - 30 is unit 13.
    F.Diagram->SetAutoScroll(false);
    F.Diagram->HorzScrollBar()->SetRange(2000);
    F.Diagram->SetZoom(200);
    F.Diagram->HorzScrollBar()->SetPosition(30);
    const TDot Pixel{2 * In.X - 30, 2 * In.Y};
    QCOMPARE(F.Diagram->SnapCanvasPoint(Pixel), (TDot{2 * Snapped.X - 30, 2 * Snapped.Y}));
  }

  void snapGridRefusesUnusableSizes() {
    TFixture F;
    TSnapGrid* G = F.Diagram->SnapGrid();
    G->SetSizeX(0);
    G->SetSizeY(-5);
    G->SetSizeX(std::nan(""));
    QCOMPARE(G->SizeX(), 8.0);
    QCOMPARE(G->SizeY(), 8.0);
    G->SetSizeX(10);
    QCOMPARE(G->SizeX(), 10.0);
  }

  void positionIsClampedToTheRange() {
    TFixture F;
    F.Diagram->SetAutoScroll(false);
    F.Diagram->HorzScrollBar()->SetRange(500);
    F.Diagram->HorzScrollBar()->SetPosition(10000);
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), F.Diagram->HorzScrollBar()->CalcRange());
    QVERIFY(F.Diagram->HorzScrollBar()->CalcRange() > 0);
    QVERIFY(F.Diagram->HorzScrollBar()->CalcRange() < 500);
    F.Diagram->HorzScrollBar()->SetPosition(-5);
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), 0);
    F.Diagram->HorzScrollBar()->SetRange(-3);
    QCOMPARE(F.Diagram->HorzScrollBar()->Range(), 0);
  }

  void zoomSteps_data() {
    QTest::addColumn<bool>("In");
    QTest::addColumn<int>("Start");
    QTest::addColumn<double>("Ratio");
    QTest::newRow("in from 100") << true << 100 << 1.25;
    QTest::newRow("in from 800") << true << 800 << 10.0;
    QTest::newRow("in at 1000") << true << 1000 << 10.0;
    QTest::newRow("out from 100") << false << 100 << 0.75;
    QTest::newRow("out at 5") << false << 5 << 0.05;
    QTest::newRow("out from 7") << false << 7 << 0.05;
  }
  void zoomSteps() {
    QFETCH(bool, In);
    QFETCH(int, Start);
    QFETCH(double, Ratio);
    TFixture F;
    F.Diagram->SetZoom(Start);
    const TSquare Click{50, 50, 55, 52};
    if (In)
      F.Diagram->ZoomIn(Click);
    else
      F.Diagram->ZoomOut(Click);
    QCOMPARE(F.Diagram->ZoomRatio(), Ratio);
  }

  void zoomInFitsARectangle() {
    TFixture F(300, 300);
    F.Diagram->ZoomIn({0, 0, 150, 100});
    QCOMPARE(F.Diagram->ZoomRatio(), 2.0);  // min(300 / 150, 300 / 100)
  }

  void extentShiftsNegativeControlsAndTheView() {
    TFixture F(200, 200);
    TDiagramBlock* A = F.Block({100, 100, 150, 150});
    TDiagramBlock* B = F.Block({10, 10, 60, 60});
    const int Before = F.Diagram->HorzScrollBar()->Position();
    F.Diagram->BeginUpdate();
    B->SetLeft(-30);         // as a drag would leave it
    F.Diagram->EndUpdate();  // runs the extent once
    QCOMPARE(B->Left(), 0.0);
    QCOMPARE(A->Left(), 130.0);
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), Before + 30);
    // The range covers the controls and the window.
    QVERIFY(F.Diagram->HorzScrollBar()->Range() >= 200);
  }

  void extentMovesLinesWithTheirBlocks() {
    TFixture F;
    TDiagramBlock* B = F.Block({10, 10, 60, 60});
    B->LinkPoints()->Add(0, 50);
    TDiagramLine* L = F.Line({100, 100}, {150, 150});
    L->LinkPoints()->Items(1)->SetAnchorLink(B->LinkPoints()->Items(0));
    F.Diagram->BeginUpdate();
    B->SetLeft(-40);
    F.Diagram->EndUpdate();  // runs the extent
    QCOMPARE(B->Left(), 0.0);
    QCOMPARE(L->LinkPoints()->Items(1)->DiagramPoint(), B->LinkPoints()->Items(0)->DiagramPoint());
    QVERIFY(L->Handles()->Items(0)->OrPoint().X >= 0);
  }

  // cos 90 degrees is not exactly 0: a block turned at the top edge keeps a
  // top of about -1.5e-15 after the extent moved it down. That must neither
  // move it again nor start the extent over and over.
  void blockTurnedAtTheEdgeSettles() {
    TFixture F;
    TDiagramBlock* B = F.Block({0, 0, 100, 50});
    B->SetAngle(90);
    F.Block({200, 200, 250, 250});  // the extent moves the turned block down
    QCOMPARE(B->Top(), 25.0);
    QVERIFY(qAbs(B->SurroundRect().Top) < 1e-9);
    F.Block({300, 200, 350, 250});  // and leaves it there
    QCOMPARE(B->Top(), 25.0);
    QCOMPARE(B->Left(), 0.0);
  }

  void blockTurnedByItsHandleSettles() {
    TFixture F;
    F.Parent->resize(300, 300);
    F.Parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.Parent.get()));
    TDiagramBlock* B = F.Block({0, 0, 100, 50});
    B->SetSelected(true);
    TStretchHandle* H = B->Handles()->RotateHandle();
    QVERIFY(H);
    const TDot From = B->HandleDiagramPoint(H);
    const TDot Centre{50, 25};
    // A quarter turn clockwise on the screen (y grows downwards).
    const TDot To{Centre.X - (From.Y - Centre.Y), Centre.Y + (From.X - Centre.X)};
    auto Pixel = [&](TDot P) {
      const TDot C = F.Diagram->ClientToCanvas(P);
      return QPoint(qRound(C.X), qRound(C.Y)) + F.Diagram->ClientOrigin();
    };
    QTest::mousePress(F.Diagram, Qt::LeftButton, {}, Pixel(From));
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    QTest::mouseMove(F.Diagram, Pixel(To));
    QTest::mouseRelease(F.Diagram, Qt::LeftButton, {}, Pixel(To));
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QVERIFY2(qAbs(B->Angle() - 90) < 1.5, qPrintable(QString::number(B->Angle())));
    QVERIFY(B->SurroundRect().Top > -0.5);
    F.Block({200, 200, 250, 250});
    QVERIFY(B->SurroundRect().Top > -0.5);
  }

  // Values that can not become pixels are clamped before they do: painting,
  // the extent, scroll ranges and hit tests keep working (the sanitizer build
  // stops at any integer overflow on the way).
  void hugeValuesStayDrawable_data() {
    QTest::addColumn<QString>("What");
    QTest::addColumn<double>("Value");
    QTest::addColumn<int>("Lib");
    for (int Lib : {int(dglGDI), int(dglGDIPlus)}) {
      const QString L = Lib == dglGDI ? " classic" : " engine";
      QTest::newRow(qPrintable("width 1e308" + L)) << "Width" << 1e308 << Lib;
      QTest::newRow(qPrintable("width 1.2e29" + L)) << "Width" << 1.2e29 << Lib;
      QTest::newRow(qPrintable("height 1e300" + L)) << "Height" << 1e300 << Lib;
      QTest::newRow(qPrintable("width infinity" + L)) << "Width" << qInf() << Lib;
      QTest::newRow(qPrintable("left infinity" + L)) << "Left" << qInf() << Lib;
      QTest::newRow(qPrintable("left -1e308" + L)) << "Left" << -1e308 << Lib;
      QTest::newRow(qPrintable("top NaN" + L)) << "Top" << qQNaN() << Lib;
    }
  }
  void hugeValuesStayDrawable() {
    QFETCH(QString, What);
    QFETCH(double, Value);
    QFETCH(int, Lib);
    TFixture F(200, 200);
    F.Diagram->SetGraphicLib(TDgrGraphicLib(Lib));
    TDiagramBlock* B = F.Block({10, 10, 110, 110}, clRed);
    const TSquare Before = B->BoundsRect();
    if (What == "Width") B->SetWidth(Value);
    if (What == "Height") B->SetHeight(Value);
    if (What == "Left") B->SetLeft(Value);
    if (What == "Top") B->SetTop(Value);
    const TSquare S = B->BoundsRect();
    QVERIFY(std::isfinite(S.Left) && std::isfinite(S.Top));
    QVERIFY(std::isfinite(S.Right - S.Left) && std::isfinite(S.Bottom - S.Top));
    if (!std::isfinite(Value)) QCOMPARE(S, Before);  // ignored
    B->SetSelected(true);
    F.Diagram->RecalcExtent();
    QVERIFY(F.Diagram->HorzScrollBar()->Range() >= 0);
    QVERIFY(F.Diagram->VertScrollBar()->Range() >= 0);
    F.Diagram->DControlAtPos({50, 50});
    F.Diagram->HandleAtPos({50, 50});
    F.Diagram->DiagramWidth();
    F.Diagram->MakeControlVisible(B);
    F.Diagram->HorzScrollBar()->SetPosition(0);
    F.Diagram->VertScrollBar()->SetPosition(0);
    B->SetSelected(false);
    const QImage Img = F.Paint();
    // A block that still covers the window's top left is painted there by the
    // classic canvas, which works in clamped pixels. The engines hand their
    // paths to the painter in diagram units; one beyond the painter's range is
    // left out whole there, which is all the sanitizer run checks for them.
    const TSquare Now = B->BoundsRect();
    if (Lib == dglGDI && Now.Left <= 30 && Now.Top <= 30 && Now.Right >= 60 && Now.Bottom >= 60)
      QCOMPARE(At(Img, 40, 40), QRgb(0xFF0000));
  }

  void farLinkPointDragsItsLineAlong() {
    TFixture F(200, 200);
    TDiagramBlock* B = F.Block({10, 10, 60, 60});
    B->LinkPoints()->Add(100, 50);
    TDiagramLine* L = F.Line({100, 100}, {150, 150});
    L->LinkPoints()->Items(1)->SetAnchorLink(B->LinkPoints()->Items(0));
    B->SetWidth(5e12);  // the anchored end follows to x = 5e12
    QCOMPARE(L->LinkPoints()->Items(1)->DiagramPoint().X, 10 + 5e12);
    F.Diagram->RecalcExtent();
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus}) {
      F.Diagram->SetGraphicLib(Lib);
      F.Paint();
    }
    QVERIFY(F.Diagram->DControlAtPos({120, 100}) != nullptr);  // near the line's start
  }

  void makeControlVisibleCentresIt() {
    TFixture F(200, 200);
    F.Block({0, 0, 50, 50});
    F.Block({1950, 1950, 2000, 2000});
    TDiagramBlock* Far = F.Block({900, 700, 1000, 800});
    F.Diagram->MakeControlVisible(Far);
    const TDot C = F.Diagram->ClientToCanvas(TDot{950, 750});
    QVERIFY2(qAbs(C.X - F.Diagram->ClientWidth() / 2.0) <= 1, qPrintable(QString::number(C.X)));
    QVERIFY2(qAbs(C.Y - F.Diagram->ClientHeight() / 2.0) <= 1, qPrintable(QString::number(C.Y)));
    F.Diagram->MakeControlVisible(nullptr);
  }

  void unitConversions() {
    TFixture F;
    F.Diagram->SetMeasUnit(duInch);
    QCOMPARE(F.Diagram->MeasUnitToMM(2.5), 63.5);
    QCOMPARE(F.Diagram->UnitSymbol(), QString("in"));
    F.Diagram->SetMeasUnit(duCenti);
    QCOMPARE(F.Diagram->MMToMeasUnit(25), 2.5);
    QCOMPARE(F.Diagram->UnitSymbol(), QString("cm"));
    QCOMPARE(F.Diagram->InchesToClient(2), 192.0);
    QCOMPARE(F.Diagram->ClientToMilimeters(96), 25.4);
  }

  void wheel() {
    TFixture F;
    F.Diagram->SetWheelZoom(true);
    F.Diagram->SetZoom(495);
    Wheel(F.Diagram, 120, Qt::ControlModifier);
    QCOMPARE(F.Diagram->Zoom(), 500);
    F.Diagram->SetZoom(15);
    Wheel(F.Diagram, -120, Qt::ControlModifier);
    QCOMPARE(F.Diagram->Zoom(), 10);
    F.Diagram->SetWheelZoom(false);
    Wheel(F.Diagram, 120, Qt::ControlModifier);
    QCOMPARE(F.Diagram->Zoom(), 10);
    // The plain wheel scrolls the chosen bar by its increment.
    F.Diagram->SetZoom(100);
    F.Diagram->SetAutoScroll(false);
    F.Diagram->VertScrollBar()->SetRange(3000);
    F.Diagram->SetMouseWheelMode(mwVertical);
    Wheel(F.Diagram, -120, Qt::NoModifier);
    QCOMPARE(F.Diagram->VertScrollBar()->Position(), 8);
    F.Diagram->SetMouseWheelMode(mwOff);
    Wheel(F.Diagram, -120, Qt::NoModifier);
    QCOMPARE(F.Diagram->VertScrollBar()->Position(), 8);
  }

  // ---------------------------------------------------------------- painting

  void linesFirstPutsBlocksOnTop_data() {
    QTest::addColumn<bool>("LinesFirst");
    QTest::addColumn<int>("Lib");
    QTest::newRow("stacking order, classic") << false << int(dglGDI);
    QTest::newRow("lines first, classic") << true << int(dglGDI);
    QTest::newRow("stacking order, engine") << false << int(dglGDIPlus);
    QTest::newRow("lines first, engine") << true << int(dglGDIPlus);
  }
  void linesFirstPutsBlocksOnTop() {
    QFETCH(bool, LinesFirst);
    QFETCH(int, Lib);
    TFixture F;
    F.Diagram->SetGraphicLib(TDgrGraphicLib(Lib));
    F.Diagram->SetPaintLinesFirst(LinesFirst);
    F.Block({50, 50, 150, 150}, clRed);
    TDiagramLine* L = F.Line({20, 100}, {250, 100});
    L->Pen()->SetWidth(3);
    const QImage Img = F.Paint();
    QCOMPARE(At(Img, 100, 100), LinesFirst ? 0xFF0000u : 0x000000u);
    QCOMPARE(At(Img, 30, 100), 0x000000u);  // the line outside the block shows either way
  }

  void everyControlKeepsTheViewTransform_data() { LibraryRows(); }
  void everyControlKeepsTheViewTransform() {
    // Blocks with link points, zoomed and scrolled: each one must land where
    // the view puts it, not only the first.
    QFETCH(int, Lib);
    TFixture F(300, 300);
    F.ZoomedAndScrolled(TDgrGraphicLib(Lib));
    for (int I = 0; I < 3; ++I) {
      TDiagramBlock* B = F.Block({20.0 + 40 * I, 20, 50.0 + 40 * I, 50}, clRed);
      B->LinkPoints()->Add(0, 0);
      B->LinkPoints()->Add(100, 100);
    }
    const QImage Img = F.Paint();
    for (int I = 0; I < 3; ++I) {
      // Centre (35 + 40 I, 35) at zoom 2, scrolled by 40 pixels.
      const int X = (35 + 40 * I) * 2 - 40, Y = 70;
      QVERIFY2(At(Img, X, Y) == 0xFF0000u, qPrintable(QString("block %1").arg(I)));
    }
    QCOMPARE(At(Img, 50 * 2 - 40 + 6, 70), 0xFFFFFFu);  // the gap between the first two
  }

  void linesGoThroughTheEngine_data() { LibraryRows(); }
  void linesGoThroughTheEngine() {
    // A slanted line zoomed and scrolled: the engines draw it smoothed (grey
    // edge pixels), the classic canvas with the pen's colour only; both put it
    // where the view says.
    QFETCH(int, Lib);
    QFETCH(bool, Smooth);
    TFixture F(300, 300);
    F.ZoomedAndScrolled(TDgrGraphicLib(Lib));
    F.Line({30, 10}, {120, 100});
    const QImage Img = F.Paint();
    int Black = 0, Grey = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X) {
        const QRgb C = At(Img, X, Y);
        Black += C == 0;
        Grey += C != 0 && C != 0xFFFFFFu;
      }
    QVERIFY(Black > 50);
    QCOMPARE(Grey > 0, Smooth);
    // The middle of the line, (75, 55), is at pixel (75 * 2 - 40, 110).
    bool Near = false;
    for (int D = -1; D <= 1; ++D) Near = Near || At(Img, 110 + D, 110) != 0xFFFFFFu;
    QVERIFY(Near);
    QCOMPARE(At(Img, 110, 60), 0xFFFFFFu);
  }

  void backgroundControlsComeFirst() {
    TFixture F;
    F.Diagram->SetGraphicLib(dglGDI);
    F.Block({50, 50, 150, 150}, clBlue);
    TDiagramBlock* Back = F.Block({40, 40, 160, 160}, clRed);
    Back->SetIsBackgroundControl(true);
    const QImage Img = F.Paint();
    QCOMPARE(At(Img, 100, 100), 0x0000FFu);
    QCOMPARE(At(Img, 45, 45), 0xFF0000u);
  }

  void bitmapExportLeavesOutScreenHelpers() {
    TFixture F;
    F.Diagram->SetGraphicLib(dglGDI);
    F.Diagram->SetExportBackgroundColor(clYellow);
    TDiagramBlock* B = F.Block({50, 50, 150, 150});
    B->LinkPoints()->Add(50, 50);
    B->SetSelected(true);
    const QImage Screen = F.Paint(psScreen);
    QVERIFY(CountColor(Screen, 0xFF0000) > 0 || CountColor(Screen, 0x0000FF) > 0 ||
            CountColor(Screen, 0x000000) > 400);
    const int ScreenBlue = CountColor(Screen, 0x0000FF);  // the link point's cross
    QVERIFY(ScreenBlue > 0);
    const QImage Export = F.Paint(psBitmap);
    QCOMPARE(CountColor(Export, 0x0000FF), 0);
    QCOMPARE(At(Export, 5, 5), 0xFFFF00u);
    QCOMPARE(At(Export, 100, 120), 0xFFFFFFu);  // the block's own fill
    // No handles: the outline of the block is the only black.
    QCOMPARE(CountColor(Export, 0x000000), 4 * 100);
  }

  void rotatedBlockIsDrawnByItsSurroundRect() {
    TFixture F(300, 300);
    F.Diagram->SetGraphicLib(dglGDI);
    F.Diagram->SetAutoScroll(false);
    F.Diagram->HorzScrollBar()->SetRange(2000);
    F.Diagram->HorzScrollBar()->SetPosition(100);
    // A tall thin block left of the view; turned a quarter it reaches into it.
    TDiagramBlock* B = F.Block({90, 100, 98, 300}, clRed);
    B->SetMinWidth(5);
    B->SetAngle(90);
    const QImage Img = F.Paint();
    int Red = 0;
    for (int X = 0; X < 90; ++X)
      for (int Y = 190; Y < 210; ++Y)
        if (At(Img, X, Y) == 0xFF0000) ++Red;
    QVERIFY(Red > 0);
  }

  void handlesOfSelectedControlsOnScreen() {
    TFixture F;
    F.Diagram->SetGraphicLib(dglGDI);
    TDiagramBlock* B = F.Block({50, 50, 150, 150});
    const QImage Plain = F.Paint();
    B->SetSelected(true);
    const QImage Selected = F.Paint();
    QVERIFY(Plain != Selected);
    // The top-left handle sits on the block's corner.
    QVERIFY(At(Selected, 48, 48) != 0xFFFFFFu);
    QCOMPARE(At(Plain, 48, 48), 0xFFFFFFu);
  }

  void paintEventsAndBuffer() {
    TFixture F;
    QStringList Log;
    F.Diagram->OnBeforePaint = [&](TPersistent*, TCanvas*) { Log << "before"; };
    F.Diagram->OnAfterPaint = [&](TPersistent*, TCanvas*) { Log << "after"; };
    F.Diagram->AfterPaintHook = [&](TPersistent*, TCanvas*) { Log << "hook"; };
    F.Block({10, 10, 60, 60}, clRed);
    F.Diagram->RenderBuffer();
    QCOMPARE(Log, (QStringList{"before", "after", "hook"}));
    QCOMPARE(At(F.Diagram->BufferImage(), 30, 30), 0xFF0000u);
    F.Diagram->RenderBuffer();  // nothing changed: nothing drawn again
    QCOMPARE(Log.size(), 3);
    QVERIFY(!F.Diagram->Painting());
    QCOMPARE(F.Diagram->PaintStyle(), psScreen);
  }

  void invertedOutlineLeavesNoTraceInTheNextPaint_data() { LibraryRows(); }
  void invertedOutlineLeavesNoTraceInTheNextPaint() {
    // A drag draws inverting outlines on the back buffer; the repaint after
    // it must draw normally again, whatever mode the outline left behind.
    QFETCH(int, Lib);
    TFixture F;
    F.Diagram->SetGraphicLib(TDgrGraphicLib(Lib));
    TDiagramBlock* B = F.Block({10, 10, 60, 60}, clRed);
    F.Line({100, 100}, {200, 150});
    F.Parent->resize(300, 300);
    F.Parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.Parent.get()));
    F.Diagram->RenderBuffer();
    // Drag the block by 100 pixels: outlines are inverted on the buffer.
    const QPoint O = F.Diagram->ClientOrigin();
    auto Send = [&](QEvent::Type T, QPoint P, Qt::MouseButtons B) {
      QMouseEvent E(T, QPointF(P + O), QPointF(F.Diagram->mapToGlobal(P + O)),
                    T == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, B, Qt::NoModifier);
      QApplication::sendEvent(F.Diagram, &E);
    };
    Send(QEvent::MouseButtonPress, {30, 30}, Qt::LeftButton);
    for (int D = 10; D <= 100; D += 10) Send(QEvent::MouseMove, {30 + D, 30}, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {130, 30}, Qt::NoButton);
    F.Diagram->UnselectAll();  // a selected block shows its selection colour
    F.Diagram->RenderBuffer();
    QCOMPARE(B->BoundsRect(), (TSquare{110, 10, 160, 60}));
    const QImage& Img = F.Diagram->BufferImage();
    QCOMPARE(At(Img, 130, 30), 0xFF0000u);  // the block, moved
    QCOMPARE(At(Img, 30, 30), 0xFFFFFFu);
    QCOMPARE(At(Img, 250, 30), 0xFFFFFFu);
    int Dark = 0;  // the line
    for (int Y = 90; Y < 160; ++Y)
      for (int X = 90; X < 210; ++X) Dark += qGray(Img.pixel(X, Y)) < 128;
    QVERIFY(Dark > 50);
    QVERIFY(CountColor(Img, 0xFFFFFFu) > Img.width() * Img.height() * 9 / 10);
  }

  void cacheFreezesTheStaticPicture() {
    TFixture F;
    F.Diagram->SetGraphicLib(dglGDI);
    TDiagramBlock* B = F.Block({10, 10, 60, 60}, clRed);
    F.Diagram->BuildCache();
    QVERIFY(F.Diagram->UseCache());
    B->SetColor(clBlue);
    QCOMPARE(At(F.Paint(), 30, 30), 0xFF0000u);
    F.Diagram->SetUseCache(false);
    QCOMPARE(At(F.Paint(), 30, 30), 0x0000FFu);
  }
};

QTEST_MAIN(TestView)
#include "tst_view.moc"
