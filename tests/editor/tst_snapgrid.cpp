/*
 * Tests the diagram's snap grid through fresh TViewFixture views: snapping points in diagram units
 * and in canvas pixels, forcing the places of added blocks, drawing dots and lines at several
 * resolutions, zooms and ruler offsets, leaving the grid out of exports, and keeping its settings
 * through save, load and clear. The data-driven slots pair a _data function that adds rows with a
 * test that fetches those columns by name.
 */
#include "ViewFixture.h"
#include "editor/DiagramRuler.h"
#include "editor/SnapGrid.h"
#include "platform/ObjectText.h"

#include <QBuffer>
#include <QtTest>

class TestSnapGrid : public QObject {
  Q_OBJECT
 private slots:
  void snapsHalvesToEven_data() {
    QTest::addColumn<bool>("Active");
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Snapped");
    // With the default step of 8, 12 is 1.5 steps and a tie goes to the even step 2, giving 16,
    // while 4 is 0.5 steps and goes to 0.
    QTest::newRow("12 to 16") << true << 12.0 << 16.0;
    QTest::newRow("4 to 0") << true << 4.0 << 0.0;
    // 13 is 1.625 steps, no tie, so it goes to 2 steps, 16.
    QTest::newRow("13 to 16") << true << 13.0 << 16.0;
    QTest::newRow("inactive 12 stays") << false << 12.0 << 12.0;
    QTest::newRow("inactive 4 stays") << false << 4.0 << 4.0;
  }
  void snapsHalvesToEven() {
    QFETCH(bool, Active);
    QFETCH(double, X);
    QFETCH(double, Snapped);
    // The pixel form at 144 dpi with both rulers shown: pixels are converted
    // to units, snapped, and converted back.
    TViewFixture F(144);
    TdgDiagram* D = F.Diagram;
    D->SnapGrid()->SetActive(Active);
    QCOMPARE(D->SnapDeltaPoint(TDot{X, X}), (TDot{Snapped, Snapped}));
    D->TopRuler()->SetVisible(true);
    D->LeftRuler()->SetVisible(true);
    const double L = D->LeftRulerSize(), T = D->TopRulerSize();
    QVERIFY(L > 0 && T > 0);
    // At 144 dpi one unit is 1.5 pixels, so pixel L + 18 is unit 12, which snaps to 16 and comes
    // back as L + 24.
    QCOMPARE(D->SnapCanvasPoint(TDot{L + 1.5 * X, T + 1.5 * X}),
             (TDot{L + 1.5 * Snapped, T + 1.5 * Snapped}));
  }

  void forcedGridPlacesAddedBlocks() {
    TViewFixture F;
    TSnapGrid* G = F.Diagram->SnapGrid();
    G->SetForce(true);
    TDiagramBlock* Loose = F.Block({13, 21, 50, 50});
    QCOMPARE(Loose->Left(), 13.0);  // Force alone does nothing
    G->SetActive(true);
    TDiagramBlock* A = F.Block({13, 21, 50, 50});
    // 13 is 1.625 steps of 8, so it goes to 16, and 21 is 2.625 steps, so it goes to 24.
    QCOMPARE((TDot{A->Left(), A->Top()}), (TDot{16, 24}));
    TDiagramBlock* B = F.Block({12, 20, 50, 50});
    // 20 is 2.5 steps, a tie that goes to the even step 2, giving 16.
    QCOMPARE((TDot{B->Left(), B->Top()}), (TDot{16, 16}));
    // Blocks read from a stream keep their places, though the stream turns
    // the forced grid on before they come.
    QBuffer Buf;
    Buf.open(QIODevice::ReadWrite);
    F.Diagram->SaveToStream(&Buf);
    Buf.seek(0);
    TViewFixture H;
    H.Diagram->LoadFromStream(&Buf);
    QVERIFY(H.Diagram->SnapGrid()->Active() && H.Diagram->SnapGrid()->Force());
    // The loose block, the block at 13, 21 and the block at 12, 20.
    QCOMPARE(H.Diagram->BlockCount(), 3);
    // Blocks(0) is the loose block, saved at 13, so loading keeps positions as they were written.
    QCOMPARE(H.Diagram->Blocks(0)->Left(), 13.0);
  }

  void dotsAtGridPoints_data() {
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<int>("Step");  // pixels between dots
    // Step is the 8-unit grid in pixels: 8 at 96 dpi, doubled by zoom 200 to 16, and 8 * 1.5 = 12
    // at 144 dpi.
    QTest::newRow("96 dpi, 100%") << 96 << 100 << 8;
    QTest::newRow("96 dpi, 200%") << 96 << 200 << 16;
    QTest::newRow("144 dpi, 100%") << 144 << 100 << 12;
  }
  void dotsAtGridPoints() {
    QFETCH(int, Dpi);
    QFETCH(int, Zoom);
    QFETCH(int, Step);
    TViewFixture F(Dpi);
    TSnapGrid* G = F.Diagram->SnapGrid();
    F.Diagram->SetZoom(Zoom);
    G->Pen()->SetColor(clRed);
    QCOMPARE(CountColor(F.Screen(), QRect(0, 0, 400, 300), clRed), 0);  // hidden
    G->SetVisible(true);
    const QImage Img = F.Screen();
    QCOMPARE(PixelAt(Img, 0, 0), clRed);
    QCOMPARE(PixelAt(Img, Step, 0), clRed);
    QCOMPARE(PixelAt(Img, 3 * Step, 2 * Step), clRed);
    // Half a step across lies between two dots.
    QCOMPARE(PixelAt(Img, Step / 2, Step), clWhite);
    // One dot per grid point, none between.
    QCOMPARE(CountColor(Img, QRect(0, 0, 4 * Step, 3 * Step), clRed), 4 * 3);
  }

  void linesFromTheOriginAndMovedWithRulers() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    TSnapGrid* G = D->SnapGrid();
    G->SetVisible(true);
    G->SetStyle(gsLines);
    G->Pen()->SetColor(clBlue);
    G->SetSizeX(10);
    G->SetSizeY(20);
    QImage Img = F.Screen();
    // The vertical line at x = 10 covers the whole 300 pixel height.
    QCOMPARE(CountColor(Img, QRect(10, 0, 1, 300), clBlue), 300);  // vertical
    QCOMPARE(CountColor(Img, QRect(0, 20, 400, 1), clBlue), 400);  // horizontal
    // (5, 10) lies between the lines of both directions.
    QCOMPARE(PixelAt(Img, 5, 10), clWhite);
    // With the rulers shown the grid starts at the drawing area's corner.
    D->TopRuler()->SetVisible(true);
    D->LeftRuler()->SetVisible(true);
    D->TopRuler()->SetColor(clYellow);
    D->LeftRuler()->SetColor(clYellow);
    const int L = D->LeftRulerSize(), T = D->TopRulerSize();
    Img = F.Screen();
    // Both lines move by the ruler sizes, and each runs only over the drawing area's width or
    // height.
    QCOMPARE(CountColor(Img, QRect(L + 10, T, 1, 300 - T), clBlue), 300 - T);
    QCOMPARE(CountColor(Img, QRect(L, T + 20, 400 - L, 1), clBlue), 400 - L);
    QCOMPARE(CountColor(Img, QRect(0, 0, 400, T), clBlue), 0);  // not over the rulers
  }

  void tinyStepsDrawNothingButStayQuick() {
    TViewFixture F;
    TSnapGrid* G = F.Diagram->SnapGrid();
    G->SetVisible(true);
    // At zoom 1 a step of 1e-9 units is far below one pixel, and the red pen must leave no pixel
    // at all.
    G->SetSizeX(1e-9);
    G->SetSizeY(1e-9);
    G->Pen()->SetColor(clRed);
    F.Diagram->SetZoom(1);
    QCOMPARE(CountColor(F.Screen(), QRect(0, 0, 400, 300), clRed), 0);
  }

  void gridIsLeftOutOfExports() {
    TViewFixture F;
    TSnapGrid* G = F.Diagram->SnapGrid();
    G->SetVisible(true);
    G->SetStyle(gsLines);
    G->Pen()->SetColor(clRed);
    // Bitmap, preview and print painting each leave the red grid lines out.
    for (TPaintStyle S : {psBitmap, psPreview, psPrint})
      QCOMPARE(CountColor(F.Paint(S, QSize(100, 100)), QRect(0, 0, 100, 100), clRed), 0);
  }

  void settingsSurviveSaveAndLoad() {
    TViewFixture F;
    TSnapGrid* G = F.Diagram->SnapGrid();
    G->SetVisible(true);
    G->SetActive(true);
    G->SetStyle(gsRuler);
    G->Pen()->SetColor(clGreen);
    G->SetSizeX(12.5);
    QBuffer Buf;
    Buf.open(QIODevice::ReadWrite);
    // The stream written with true holds property lines as text, each ending in CR LF.
    F.Diagram->SaveToStream(&Buf, true);
    QVERIFY2(Buf.data().contains("SnapGrid.Style = gsRuler\r\n"), Buf.data().constData());
    QVERIFY(Buf.data().contains("SnapGrid.Pen.Color = clGreen\r\n"));
    Buf.seek(0);
    TViewFixture H;
    H.Diagram->LoadFromStream(&Buf, true);
    TSnapGrid* S = H.Diagram->SnapGrid();
    QVERIFY(S->Visible() && S->Active());
    QCOMPARE(S->Style(), gsRuler);
    QCOMPARE(S->Pen()->Color(), clGreen);
    QCOMPARE(S->SizeX(), 12.5);
    // SizeY was never set and keeps its default of 8.
    QCOMPARE(S->SizeY(), 8.0);
    // Clearing with defaults brings the default grid back.
    H.Diagram->Clear(true);
    QCOMPARE(S->Style(), gsDots);
    QCOMPARE(S->Pen()->Color(), clBlack);
    QVERIFY(!S->Visible());
  }

  void styleOrPenChangeRepaints() {
    TViewFixture F;
    TSnapGrid* G = F.Diagram->SnapGrid();
    G->SetVisible(true);
    G->SetStyle(gsLines);
    // With lines at the default step of 8, pixel (8, 3) lies on a vertical line drawn with the
    // default black pen.
    QCOMPARE(PixelAt(F.Screen(), 8, 3), clBlack);
    G->Pen()->SetColor(clRed);
    // The pen change must reach the buffer when it is rendered again.
    F.Diagram->RenderBuffer();
    QCOMPARE(PixelAt(F.Diagram->BufferImage(), 8, 3), clRed);
    G->SetStyle(gsDots);
    F.Diagram->RenderBuffer();
    // In dot style (8, 3) is not a grid point, so the changed style shows up as white there.
    QCOMPARE(PixelAt(F.Diagram->BufferImage(), 8, 3), clWhite);
  }
};

QTEST_MAIN(TestSnapGrid)
#include "tst_snapgrid.moc"
