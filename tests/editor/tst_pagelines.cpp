/*
 * Checks the page lines an editor draws over a diagram. The fixture turns the lines on in solid
 * red on fixed pages of 100 by 80 units. Each check then paints the view or a bare canvas and
 * counts red pixels along single columns or rows. Together the checks cover when the lines may be
 * visible, how the page size comes from fixed sizes or the printable area, how many pages the grid
 * spans, where lines fall under zoom, dpi, rulers and scrolling, that paint handlers keep their
 * pen, that exports carry no lines, and that the settings survive a save and load.
 */
#include "ViewFixture.h"
#include "editor/DiagramRuler.h"
#include "editor/DiagramScrollBar.h"
#include "editor/PageLines.h"
#include "print/PageSettings.h"
#include "print/Printers.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Page lines in red, solid, on pages of 100 by 80 units.
struct TPageFixture : TViewFixture {
  // At the default 96 dpi and 100% zoom one unit is one pixel, so page edges land at x = 100, 200,
  // 300 and y = 80, 160, 240 of the 400 by 300 screen that the helpers below scan.
  explicit TPageFixture(int ADpi = 96) : TViewFixture(ADpi) {
    TPageLines* P = Diagram->PageLines();
    P->Pen()->SetColor(clRed);
    P->Pen()->SetStyle(psSolid);
    P->SetVisible(true);
    Diagram->SetFixedPageWidth(100);
    Diagram->SetFixedPageHeight(80);
  }
  // A full vertical page line gives 300 here, and a full horizontal one gives 400 in Row.
  int Column(const QImage& Img, int X) { return CountColor(Img, QRect(X, 0, 1, 300), clRed); }
  int Row(const QImage& Img, int Y) { return CountColor(Img, QRect(0, Y, 400, 1), clRed); }
};

}  // namespace

class TestPageLines : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The generic printer, whatever queues the machine has: A4 at 300 dpi.
    TDiagramPrinters::TSpooler None;
    None.PrinterNames = [] { return QStringList(); };
    None.DefaultPrinterName = [] { return QString(); };
    None.CreatePrinter = [](const QString&) { return std::unique_ptr<TDiagramPrinter>(); };
    // The empty spooler is loaded once, before any fixture asks for a page size.
    DiagramPrinters().Load(None);
  }

  void visibleOnlyWithAnEditor() {
    // An owner-less TPageLines refuses to become visible, and its default pen is dotted; the
    // fixture's lines are solid only because it sets psSolid.
    TPageLines Lone(nullptr);
    Lone.SetVisible(true);
    QVERIFY(!Lone.Visible());
    QCOMPARE(Lone.Pen()->Style(), psDot);
    TViewFixture F;
    F.Diagram->PageLines()->SetVisible(true);
    QVERIFY(F.Diagram->PageLines()->Visible());
  }

  void pageSizeFromFixedSizesOrPrintableArea() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    // A4 with margins of 25.4 mm: 159.2 by 246.2 mm at 96 dots per inch.
    const TDot A4 = D->PageLinesPageSize();
    // 159.2 / 25.4 * 96 is about 601.7 pixels, and 246.2 mm gives about 930.5; the failure message
    // prints the actual width.
    QVERIFY2(qAbs(A4.X - 159.2 / 25.4 * 96) < 1e-9, qPrintable(QString::number(A4.X)));
    QVERIFY(qAbs(A4.Y - 246.2 / 25.4 * 96) < 1e-9);
    // Landscape swaps the two printable lengths.
    D->PageSettings()->SetOrientation(dpoLandscape);
    QVERIFY(qAbs(D->PageLinesPageSize().X - 246.2 / 25.4 * 96) < 1e-9);
    QVERIFY(qAbs(D->PageLinesPageSize().Y - 159.2 / 25.4 * 96) < 1e-9);
    D->PageSettings()->SetOrientation(dpoPortrait);
    D->SetFixedPageWidth(300);
    // A fixed width replaces only the width; a fixed height of 0 still takes the printable height.
    QCOMPARE(D->PageLinesPageSize(), (TDot{300, A4.Y}));
    D->SetFixedPageHeight(-5);  // refused
    // The refused value leaves the height at 0, the value that lets the printable area decide.
    QCOMPARE(D->FixedPageHeight(), 0);
  }

  void pageGridCoversTheDiagramUnlessFixed() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    D->SetFixedPageWidth(100);
    D->SetFixedPageHeight(80);
    TdgDiagram::TPageGrid G = D->PageGrid();
    QCOMPARE(G.Cols, 1);
    QCOMPARE(G.Rows, 1);
    // A block reaching x = 250 needs three 100-unit columns, 0 to 300, while its bottom at 60
    // stays inside one 80-unit row.
    F.Block({150, 10, 250, 60});
    G = D->PageGrid();
    QCOMPARE(G.Cols, 3);
    QCOMPARE(G.Rows, 1);
    QCOMPARE(D->PageGridSize(), (TPoint{300, 80}));
    D->SetFixedPageCols(2);
    D->SetFixedPageRows(4);
    // Fixed counts override the diagram's extent: 2 by 4 pages of 100 by 80 units give 200 by 320.
    QCOMPARE(D->PageGridSize(), (TPoint{200, 320}));
  }

  void linesAtPageMultiples_data() {
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<double>("Scale");  // pixels per unit
    QTest::newRow("96 dpi, 100%") << 96 << 100 << 1.0;
    QTest::newRow("96 dpi, 200%") << 96 << 200 << 2.0;
    QTest::newRow("144 dpi, 100%") << 144 << 100 << 1.5;
    QTest::newRow("144 dpi, 50%") << 144 << 50 << 0.75;
  }
  void linesAtPageMultiples() {
    QFETCH(int, Dpi);
    QFETCH(int, Zoom);
    QFETCH(double, Scale);
    TPageFixture F(Dpi);
    F.Diagram->SetZoom(Zoom);
    const QImage Img = F.Screen();
    // Page size in pixels, e.g. at 144 dpi and 50% zoom 100 * 0.75 = 75 and 80 * 0.75 = 60.
    const int W = qRound(100 * Scale), H = qRound(80 * Scale);
    QCOMPARE(F.Column(Img, W), 300);
    QCOMPARE(F.Row(Img, H), 400);
    // The second vertical line is checked only when it falls inside the 400-pixel width; at 200%
    // it would sit at 400.
    if (2 * W < 400) QCOMPARE(F.Column(Img, 2 * W), 300);
    // Nothing at the origin (k starts at 1) nor between pages.
    QCOMPARE(F.Column(Img, 0), (300 - 1) / H);  // only the crossing rows
    QCOMPARE(F.Column(Img, W / 2), (300 - 1) / H);
  }

  void fixedColumnsAndRowsEndTheLines() {
    TPageFixture F;
    F.Diagram->SetFixedPageCols(1);
    F.Diagram->SetFixedPageRows(2);
    const QImage Img = F.Screen();
    // One vertical line at 100, running down to the second row's end (160).
    QCOMPARE(F.Column(Img, 100), 160);
    // One fixed column ends the grid at x = 100, so no line is drawn at 200.
    QCOMPARE(F.Column(Img, 200), 0);
    // Two horizontal lines, each ending at the first column's end (the first
    // one crossed by the vertical line there).
    QCOMPARE(F.Row(Img, 80), 101);
    QCOMPARE(F.Row(Img, 160), 100);
    // A third row would start at 240, beyond the two fixed rows.
    QCOMPARE(F.Row(Img, 240), 0);
  }

  void linesStartAtTheRulersAndScroll() {
    TPageFixture F;
    TdgDiagram* D = F.Diagram;
    D->TopRuler()->SetVisible(true);
    D->LeftRuler()->SetVisible(true);
    D->TopRuler()->SetTickColor(clBlack);
    // Diagram coordinates start after the rulers, so the first vertical page line sits at L + 100
    // and the first horizontal one at T + 80.
    const int L = D->LeftRulerSize(), T = D->TopRulerSize();
    QImage Img = F.Screen();
    QCOMPARE(CountColor(Img, QRect(L + 100, T, 1, 300 - T), clRed), 300 - T);
    // None of the top ruler's T rows is red: the page line starts below the ruler.
    QCOMPARE(CountColor(Img, QRect(L + 100, 0, 1, T), clRed), 0);
    QCOMPARE(CountColor(Img, QRect(L, T + 80, 400 - L, 1), clRed), 400 - L);
    // Scrolled by 30 pixels the lines move with the diagram.
    D->SetAutoScroll(false);
    D->HorzScrollBar()->SetRange(2000);
    // At scroll position 30 the first vertical line moves from L + 100 to L + 70.
    D->HorzScrollBar()->SetPosition(30);
    Img = F.Screen();
    const int H = D->ClientHeight();  // the scroll bar now takes room
    QCOMPARE(CountColor(Img, QRect(L + 70, T, 1, H - T), clRed), H - T);
    // The line's old place is clear for 50 rows below the ruler.
    QCOMPARE(CountColor(Img, QRect(L + 100, T + 1, 1, 50), clRed), 0);
  }

  void penIsRestoredAndExportsShowNoLines() {
    TPageFixture F;
    TCanvas* Seen = nullptr;
    TColor PenAfter = clNone;
    // The handler swaps the canvas pen to lime before painting; the after-paint check then proves
    // the page lines put back the pen they found.
    F.Diagram->OnBeforePaint = [&](TPersistent*, TCanvas* C) {
      Seen = C;
      C->Pen()->SetColor(clLime);
    };
    F.Diagram->OnAfterPaint = [&](TPersistent*, TCanvas* C) { PenAfter = C->Pen()->Color(); };
    QCOMPARE(F.Column(F.Screen(), 100), 300);
    QVERIFY(Seen);
    QCOMPARE(PenAfter, clLime);
    // Bitmap, preview and print paints draw no red at all, although the same lines show on screen.
    for (TPaintStyle S : {psBitmap, psPreview, psPrint}) {
      const QImage Img = F.Paint(S, QSize(400, 300));
      QCOMPARE(CountColor(Img, Img.rect(), clRed), 0);
    }
  }

  void smallPagesAndLinesWithoutEditor() {
    TPageFixture F;
    F.Diagram->SetFixedPageWidth(0);
    F.Diagram->SetFixedPageHeight(0);
    F.Diagram->SetZoom(1);  // A4 at 1%: pages of 6 by 9 pixels
    // Pages only a few pixels apart are still drawn, not skipped.
    QVERIFY(CountColor(F.Screen(), QRect(0, 0, 400, 300), clRed) > 0);
    TPageLines Lone(nullptr);
    QImage Img(50, 50, QImage::Format_RGB32);
    Img.fill(Qt::white);
    TCanvas C;
    C.BeginPaint(&Img);
    // Drawing with an owner-less TPageLines onto a plain canvas leaves all 50 * 50 = 2500 pixels
    // white.
    Lone.Draw(&C, QRect(0, 0, 50, 50));
    C.EndPaint();
    QCOMPARE(CountColor(Img, Img.rect(), clWhite), 2500);
  }

  void settingsSurviveSaveAndLoad() {
    TPageFixture F;
    F.Diagram->SetFixedPageCols(3);
    QBuffer Buf;
    Buf.open(QIODevice::ReadWrite);
    F.Diagram->SaveToStream(&Buf, true);
    // The text form has one "Name = Value" line per setting, each ended by CR LF; on failure the
    // whole text is printed.
    QVERIFY2(Buf.data().contains("PageLines.Visible = True\r\n"), Buf.data().constData());
    QVERIFY(Buf.data().contains("PageLines.Pen.Style = psSolid\r\n"));
    Buf.seek(0);
    TViewFixture H;
    H.Diagram->LoadFromStream(&Buf, true);
    QVERIFY(H.Diagram->PageLines()->Visible());
    QCOMPARE(H.Diagram->PageLines()->Pen()->Color(), clRed);
    QCOMPARE(H.Diagram->PageLines()->Pen()->Style(), psSolid);
    // The fixture's fixed width and the fixed column count come back with the pen and visibility.
    QCOMPARE(H.Diagram->FixedPageWidth(), 100);
    QCOMPARE(H.Diagram->FixedPageCols(), 3);
  }
};

QTEST_MAIN(TestPageLines)
#include "tst_pagelines.moc"
