/*
 * Exercises diagram printing against a fake printer spooler: the page grid, page lists, print
 * jobs, drawing to a canvas, preview bitmaps and the print, page-setup and preview dialogs. Each
 * test builds a TPrintFixture, which loads the fake spooler into the shared DiagramPrinters()
 * registry, routes print messages into a list and makes an A4 diagram; the cleanup at the end puts
 * the system spooler back. RecordPages hooks the diagram's paint event to learn which page each
 * drawing was, so a job's page order can be compared with the expected list.
 */
#include "PrintFixture.h"

#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "platform/Canvas.h"
#include "print/PageList.h"
#include "print/PageSettings.h"
#include "print/PageSettingsDialog.h"
#include "print/PreviewWindow.h"
#include "print/PrintDialog.h"
#include "print/PrintMessages.h"
#include "print/PrintSettings.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// An editor on A4 with inch margins, printing to a fake device.
struct TPrintFixture {
  // Created with Window as owner, like every block that AddBlock adds.
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;
  // Every text passed to the print message handler, in order, so tests can check what the user
  // would have been told.
  QStringList Messages;

  explicit TPrintFixture(int ADpi = 300, bool AInstalled = true) {
    // Without an installed printer NoPrinters() is loaded, Printer() yields null and the DPI is
    // left alone; the preview tests use this.
    DiagramPrinters().Load(AInstalled ? FakeSpooler({"Fake"}) : NoPrinters());
    if (auto* P = Printer()) P->SetDpi(ADpi, ADpi);
    // The handler captures this, so the destructor must clear it before the fixture goes away.
    SetPrintMessageHandler([this](QWidget*, const QString& M) { Messages << M; });
    Diagram = new TdgDiagram(Window.get());
    Diagram->PageSettings()->SetDefaults();
    // PaperId 9 is the A4 that SetDefaults gives, as pageSettingsDialog also shows.
    QCOMPARE_EQ(Diagram->PageSettings()->PaperId(), 9);
  }
  ~TPrintFixture() { SetPrintMessageHandler(nullptr); }
  TFakePrinter* Printer() const { return dynamic_cast<TFakePrinter*>(DiagramPrinters().GetPrinter()); }

  TDiagramBlock* AddBlock(const TSquare& R, TColor AColor = clRed) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetBoundsRect(R);
    B->SetColor(AColor);
    B->Pen()->SetColor(AColor);
    B->SetDiagram(Diagram);
    return B;
  }
  // The printable width and height in diagram units.
  double PageW() const {
    const TSquare R = Diagram->PageSettings()->PrintableRect();
    // PrintableRect is in printer pixels and a diagram unit is DPI/96 of them: at 300 dpi an
    // inch-margined A4 page is 2480 - 600 = 1880 pixels wide, or 601.6 units.
    return (R.Right - R.Left) / (Diagram->DPrinter()->DPIX() / 96.0);
  }
  double PageH() const {
    const TSquare R = Diagram->PageSettings()->PrintableRect();
    return (R.Bottom - R.Top) / (Diagram->DPrinter()->DPIY() / 96.0);
  }
};

// The pages a job drew, told by where each drawing put the diagram's origin.
QList<int> RecordPages(TPrintFixture& F, const std::function<void()>& AJob) {
  QList<int> Pages;
  TdgDiagram* D = F.Diagram;
  // The diagram origin, taken to canvas coordinates, sits at the page offset plus the printable
  // corner for the page being drawn; matching it within 0.01 names the page.
  D->OnBeforePaint = [&](TPersistent*, TCanvas*) {
    const TDot O = D->ClientToCanvas(TDot{0, 0});
    const TSquare R = D->PageSettings()->PrintableRect();
    for (int N = 1; N <= D->PageCount(); ++N) {
      const TDot P = D->PageOffset(N);
      if (std::abs(P.X + R.Left - O.X) < 0.01 && std::abs(P.Y + R.Top - O.Y) < 0.01) {
        Pages << N;
        return;
      }
    }
    // A drawing that matches no page shows up as -1, so a stray paint makes the comparison fail.
    Pages << -1;
  };
  AJob();
  // Cleared so later paints in the same test do not write into the finished list.
  D->OnBeforePaint = nullptr;
  return Pages;
}

// Thresholds rather than an exact colour allow for antialiased edges; IsWhite is exact because the
// background is filled with pure white.
bool IsRed(const QImage& AImage, int X, int Y) {
  const QColor C = AImage.pixelColor(X, Y);
  return C.red() > 200 && C.green() < 60 && C.blue() < 60;
}
bool IsWhite(const QImage& AImage, int X, int Y) {
  return AImage.pixelColor(X, Y) == QColor(Qt::white);
}

}  // namespace

class TestPrinting : public QObject {
  Q_OBJECT

 private slots:
  // Fixtures load fake spoolers into the shared registry; this keeps them from outliving the test
  // run.
  void cleanupTestCase() { DiagramPrinters().Load(TDiagramPrinters::SystemSpooler()); }

  void pageGrid_data() {
    QTest::addColumn<double>("Widths");  // extent in printable widths
    QTest::addColumn<double>("Heights");
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<int>("ScreenDpi");
    QTest::addColumn<int>("Cols");
    QTest::addColumn<int>("Rows");
    QTest::newRow("empty") << 0.0 << 0.0 << 300 << 96 << 1 << 1;
    QTest::newRow("within one page") << 0.9 << 0.9 << 300 << 96 << 1 << 1;
    // A block reaching 2.5 printable widths and 1.2 heights needs ceil(2.5) = 3 columns and
    // ceil(1.2) = 2 rows, whatever the printer or screen resolution.
    QTest::newRow("2.5 by 1.2") << 2.5 << 1.2 << 300 << 96 << 3 << 2;
    QTest::newRow("2.5 by 1.2 at 600 dpi") << 2.5 << 1.2 << 600 << 96 << 3 << 2;
    QTest::newRow("2.5 by 1.2 on a 150% screen") << 2.5 << 1.2 << 300 << 144 << 3 << 2;
    QTest::newRow("tall") << 0.5 << 3.5 << 300 << 96 << 1 << 4;
  }

  void pageGrid() {
    QFETCH(double, Widths);
    QFETCH(double, Heights);
    QFETCH(int, Dpi);
    QFETCH(int, ScreenDpi);
    QFETCH(int, Cols);
    QFETCH(int, Rows);
    TPrintFixture F(Dpi);
    F.Diagram->SetForcedScreenDPI(ScreenDpi);
    if (Widths > 0)
      F.AddBlock({10, 10, Widths * F.PageW(), Heights * F.PageH()});
    QCOMPARE(F.Diagram->PageColCount(), Cols);
    QCOMPARE(F.Diagram->PageRowCount(), Rows);
    QCOMPARE(F.Diagram->PageCount(), Cols * Rows);
    // The page grid is the printer's: the zoom of the screen does not count.
    F.Diagram->SetZoom(250);
    QCOMPARE(F.Diagram->PageCount(), Cols * Rows);
  }

  void pageOffsetsRunRowByRow() {
    TPrintFixture F;
    F.AddBlock({10, 10, 2.5 * F.PageW(), 1.2 * F.PageH()});
    const TSquare R = F.Diagram->PageSettings()->PrintableRect();
    // Unlike PageW, these stay in printer pixels, which is the unit PageOffset uses.
    const double W = R.Right - R.Left, H = R.Bottom - R.Top;
    const struct {
      int Page;
      double X, Y;
    } Cases[] = {{1, 0, 0}, {2, -W, 0}, {3, -2 * W, 0}, {4, 0, -H}, {6, -2 * W, -H}};
    for (const auto& C : Cases) {
      const TDot O = F.Diagram->PageOffset(C.Page);
      QCOMPARE(O.X, C.X);
      QCOMPARE(O.Y, C.Y);
    }
    // Landscape turns the printable area and with it the grid.
    F.Diagram->PageSettings()->SetOrientation(dpoLandscape);
    // Turned to landscape, the printable area is wider and shorter, and the same block now fits on
    // 2 by 2 pages.
    QCOMPARE(F.Diagram->PageColCount(), 2);
    QCOMPARE(F.Diagram->PageRowCount(), 2);
  }

  void pageListExpansion_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QStringList>("Expected");
    // With 6 pages, an open end stops at 6 and an open start begins at 1.
    QTest::newRow("open end") << "2,5-" << QStringList{"2", "5", "6"};
    QTest::newRow("open start") << "-2" << QStringList{"1", "2"};
    QTest::newRow("backwards") << "4-2" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    // Single items keep their typed order ahead of all ranges, which are expanded afterwards.
    QTest::newRow("ranges go last") << "1-2 6,3" << QStringList{"6", "3", "1", "2"};
    // A range far past the last page is clipped to 6 instead of expanded in full.
    QTest::newRow("beyond the pages") << "5-1000000000" << QStringList{"5", "6"};
    // Single items are not parsed, so "x" and the leading zero pass through; only range ends must
    // be numbers, as pageListErrors shows.
    QTest::newRow("items kept as typed") << "02,x" << QStringList{"02", "x"};
  }

  void pageListExpansion() {
    QFETCH(QString, Text);
    QFETCH(QStringList, Expected);
    QCOMPARE(ExpandPageList(Text, 6), Expected);
  }

  void pageListErrors() {
    for (const char* Text : {"a-3", "1-b", "1-2-3", "--"})
      QVERIFY_THROWS_EXCEPTION(EConvertError, ExpandPageList(QString::fromLatin1(Text), 6));
  }

  void printedPages_data() {
    QTest::addColumn<QString>("List");
    QTest::addColumn<int>("Copies");
    QTest::addColumn<QList<int>>("Pages");
    QTest::newRow("all") << "" << 1 << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("2,5-") << "2,5-" << 1 << QList<int>{2, 5, 6};
    QTest::newRow("-2") << "-2" << 1 << QList<int>{1, 2};
    // A list that expands to nothing, such as a backwards range, prints every page.
    QTest::newRow("4-2 prints everything") << "4-2" << 1 << QList<int>{1, 2, 3, 4, 5, 6};
    // The printed order is ascending whatever the typed order, and each copy repeats the whole
    // sequence.
    QTest::newRow("ascending whatever the order") << "5,1,3" << 1 << QList<int>{1, 3, 5};
    QTest::newRow("two copies") << "1-3" << 2 << QList<int>{1, 2, 3, 1, 2, 3};
  }

  void printedPages() {
    QFETCH(QString, List);
    QFETCH(int, Copies);
    QFETCH(QList<int>, Pages);
    TPrintFixture F;
    F.AddBlock({10, 10, 2.5 * F.PageW(), 1.2 * F.PageH()});
    F.Diagram->PrintSettings()->SetPageNumbers(List);
    F.Diagram->PrintSettings()->SetCopies(Copies);
    F.Diagram->SetZoom(150);
    bool Sent = false;
    QCOMPARE(RecordPages(F, [&] { Sent = F.Diagram->Print(false); }), Pages);
    QVERIFY(Sent);
    TFakePrinter* P = F.Printer();
    // The fake printer logs one "page" and one "end" entry per printed page, inside a single
    // "doc:" and "enddoc" pair.
    QCOMPARE(P->Log.count("page"), Pages.size());
    QCOMPARE(P->Log.count("end"), Pages.size());
    QCOMPARE(P->Log.first(), QString("doc:Diagram"));
    QCOMPARE(P->Log.last(), QString("enddoc"));
    QCOMPARE(P->LastPaper, 9);
    // The job's values are its own; the editor's view is as it was.
    QCOMPARE(F.Diagram->PrintSettings()->PageNumbers(), List);
    QCOMPARE(F.Diagram->Zoom(), 150);
    // Printing switches the diagram to a printing style and zoom; these checks show both are
    // restored afterwards.
    QCOMPARE(F.Diagram->PaintStyle(), psScreen);
  }

  void printUsesTitleAndPageSetup() {
    TPrintFixture F;
    F.Diagram->PrintSettings()->SetTitle("Plan");
    F.Diagram->PageSettings()->ChangePaperID(11);
    F.Diagram->PageSettings()->SetOrientation(dpoLandscape);
    F.Diagram->SetGraphicLib(dglDirect2D);
    QVERIFY(F.Diagram->Print(false));
    QCOMPARE(F.Printer()->Log.first(), QString("doc:Plan"));
    QCOMPARE(F.Printer()->LastPaper, 11);
    QCOMPARE(F.Printer()->Orientation(), dpoLandscape);
    // The graphic library chosen for the screen is kept across the print job.
    QCOMPARE(F.Diagram->GraphicLib(), dglDirect2D);
  }

  void printRefusals() {
    {
      TPrintFixture F(300, false);
      QVERIFY(!F.Diagram->Print(false));
      // With no printer installed, Print gives false and reports through the message handler
      // instead of throwing.
      QCOMPARE(F.Messages, QStringList{"There is no default printer currently selected"});
    }
    {
      // A list that is no list starts no job.
      TPrintFixture F;
      F.Diagram->PrintSettings()->SetPageNumbers("a-3");
      F.Diagram->SetZoom(150);
      // The list is expanded before the job starts, so the exception leaves the fake printer's log
      // empty and the zoom untouched.
      QVERIFY_THROWS_EXCEPTION(EConvertError, F.Diagram->Print(false));
      QVERIFY(F.Printer()->Log.isEmpty());
      QCOMPARE(F.Diagram->Zoom(), 150);
    }
  }

  void printToCanvasKeepsPrinterScale() {
    // 192 dpi: two printer pixels per diagram unit.
    TPrintFixture F(192);
    F.AddBlock({10, 10, 60, 40});
    F.Diagram->SetZoom(300);
    bool Restored = true;
    auto Draw = [&](int ALeft, int ATop, int AWidth, int AHeight, bool AsPreview) {
      QImage Image(400, 400, QImage::Format_RGB32);
      Image.fill(Qt::white);
      TCanvas C;
      C.BeginPaint(&Image);
      Restored &= F.Diagram->PrintToCanvas(&C, 1, ALeft, ATop, AWidth, AHeight, AsPreview);
      C.EndPaint();
      Restored &= !F.Diagram->PrintingToCanvas() && F.Diagram->Zoom() == 300 &&
                  F.Diagram->AdjustRatioX() == 1.0 && F.Diagram->AdjustRatioY() == 1.0;
      return Image;
    };
    // Block from 20 to 120 by 20 to 80 printer pixels, shifted by the place.
    const QImage A = Draw(100, 50, 250, 300, false);
    QVERIFY(IsRed(A, 170, 100));
    QVERIFY(IsRed(A, 215, 125));
    QVERIFY(IsWhite(A, 110, 60));
    QVERIFY(IsWhite(A, 230, 100));
    // The size given does not scale the drawing, it only bounds it.
    const QImage B = Draw(100, 50, 150, 60, false);
    // Within the 150 by 60 bound the pixels match the unbounded drawing; beyond y = 110 nothing is
    // drawn.
    QCOMPARE(B.copy(100, 50, 150, 60), A.copy(100, 50, 150, 60));
    QVERIFY(IsWhite(B, 170, 115));  // below the bound
    // As a preview the page is scaled into the given size.
    const QSize Paper = F.Diagram->PageSettings()->PaperSizePixels();
    const QImage P = Draw(0, 0, Paper.width() / 4, Paper.height() / 4, true);
    // A quarter of the paper size puts the block at 5..30 by 5..20.
    QVERIFY(IsRed(P, 17, 12));  // (20..120) / 4 by (20..80) / 4
    QVERIFY(IsWhite(P, 35, 12));
    QVERIFY(Restored);
  }

  void previewBitmap() {
    TPrintFixture F(300, false);
    TDiagramPageSettings* S = F.Diagram->PageSettings();
    // Two pages side by side; a block at the start of each.
    F.AddBlock({0, 0, 40, 40});
    F.AddBlock({F.PageW(), 0, F.PageW() + 40, 40}, clBlue);
    QCOMPARE(F.Diagram->PageCount(), 2);
    const QSize Paper = S->PaperSizePixels();
    // A4 at 300 dpi: 210 mm by 297 mm gives 2480 by 3507 pixels.
    QCOMPARE(Paper, QSize(2480, 3507));
    F.Diagram->SetZoom(200);
    // 248 by 351 is a tenth of the paper, so the 300-pixel margin becomes 30 and the 40-unit
    // block, 125 printer pixels, spans 30..42.5.
    const QImage One = F.Diagram->BuildPreviewBitmap(1, 248, 351);
    QCOMPARE(One.size(), QSize(248, 351));
    QCOMPARE(F.Diagram->Zoom(), 200);
    // The printable area starts at 300 printer pixels, a tenth of it here;
    // the block spans 125 printer pixels.
    QVERIFY(IsRed(One, 36, 36));
    QVERIFY(IsWhite(One, 20, 36));   // margin
    QVERIFY(IsWhite(One, 36, 20));   // margin
    QVERIFY(IsWhite(One, 200, 36));  // rest of the page
    const QImage Two = F.Diagram->BuildPreviewBitmap(2, 248, 351);
    const QColor C = Two.pixelColor(36, 36);
    // The second block starts one printable width along, so on page 2 it sits in the same spot as
    // the first block on page 1.
    QVERIFY(C.blue() > 200 && C.red() < 60);
    // Zero means the paper's own size; a paper without a size has no picture.
    S->SetPaperWidth(20);
    S->SetPaperHeight(10);
    S->SetLeftMargin(2);
    S->SetRightMargin(2);
    S->SetTopMargin(2);
    S->SetBottomMargin(2);
    // Paper sizes are in millimetres: 20 mm at 300 dpi is 20 * 300 / 25.4, about 236 pixels, and
    // 10 mm about 118.
    QCOMPARE(F.Diagram->BuildPreviewBitmap(1, 0, 0).size(), QSize(236, 118));
    S->SetPaperWidth(0);
    QVERIFY(F.Diagram->BuildPreviewBitmap(1, 100, 100).isNull());
    // A zero paper width or a negative requested size gives a null image.
    QVERIFY(F.Diagram->BuildPreviewBitmap(1, -5, 100).isNull());
  }

  void printDialog() {
    DiagramPrinters().Load(FakeSpooler({"Alpha", "Beta"}, "Alpha"));
    {
      TfmDgrPrintDialog D;
      QCOMPARE(D.windowTitle(), QString("Print"));
      QCOMPARE(D.cbPrinters->count(), 2);
      QCOMPARE(D.cbPrinters->currentIndex(), 0);
      QCOMPARE(D.lbType->text(), QString("Alpha"));
      D.cbPrinters->setCurrentIndex(1);
      // Choosing a printer in the combo box changes the shared registry at once; rejecting the
      // dialog puts the earlier index back, accepting keeps the choice.
      QCOMPARE(DiagramPrinters().PrinterIndex(), 1);
      QCOMPARE(D.lbType->text(), QString("Beta"));
      QCOMPARE(D.lbWhere->text(), QString("port-Beta"));
      D.reject();
      QCOMPARE(DiagramPrinters().PrinterIndex(), 0);
    }
    {
      TfmDgrPrintDialog D;
      D.cbPrinters->setCurrentIndex(1);
      D.accept();
      QCOMPARE(DiagramPrinters().PrinterIndex(), 1);
    }
    TfmDgrPrintDialog D;
    D.SetPageNumbers("1-2");
    QVERIFY(D.rbPageNumbers->isChecked());
    D.edPageNumbers->clear();
    // Typing a page list selects the page-list button; erasing it to empty falls back to all
    // pages.
    QTest::keyClicks(D.edPageNumbers, "3");
    QVERIFY(D.rbPageNumbers->isChecked());
    QCOMPARE(D.PageNumbers(), QString("3"));
    QTest::keyClick(D.edPageNumbers, Qt::Key_Backspace);
    QVERIFY(D.AllPages());
    // Copies: digits only, at least one.
    D.edCopies->clear();
    // The copies field takes digits only, so "x2a" becomes "2"; an empty field counts as one copy.
    QTest::keyClicks(D.edCopies, "x2a");
    QCOMPARE(D.edCopies->text(), QString("2"));
    QCOMPARE(D.Copies(), 2);
    D.edCopies->clear();
    QCOMPARE(D.Copies(), 1);
    D.SetCopies(3);
    // The up key on the spin control steps from the value set by SetCopies.
    QTest::keyClick(D.UpDown1, Qt::Key_Up);
    QCOMPARE(D.Copies(), 4);
  }

  void pageSettingsDialog() {
    TPrintFixture F(300, false);
    F.Diagram->SetMeasUnit(duMili);
    TfmDgrPageSettings D(F.Diagram);
    QCOMPARE(D.windowTitle(), QString("Page Settings"));
    QCOMPARE(D.cbPaperSize->currentText(), QString("A4"));
    QCOMPARE(D.edWidth->text(), QString("210"));
    QCOMPARE(D.lbUnit6->text(), QString("mm"));
    // The default margin of one inch is shown as 25.4 in millimetres.
    QCOMPARE(D.edMarginLeft->text(), QString("25.4"));
    D.cbPaperSize->setCurrentIndex(D.cbPaperSize->findText("A5"));
    D.rbLandscape->setChecked(true);
    // A5 is 148 by 210 mm; landscape swaps the fields so the width reads 210.
    QCOMPARE(D.edWidth->text(), QString("210"));
    QCOMPARE(D.edHeight->text(), QString("148"));
    D.edMarginLeft->setText("2,5");
    // The comma is refused, the message quotes the rejected text and nothing is applied, so the
    // paper is still 9.
    QVERIFY(!D.Apply());
    QCOMPARE(F.Messages.size(), 1);
    QVERIFY(F.Messages[0].contains("2,5"));
    QCOMPARE(F.Diagram->PageSettings()->PaperId(), 9);
    D.edMarginLeft->setText("12.5");
    QVERIFY(D.Apply());
    const TDiagramPageSettings* S = F.Diagram->PageSettings();
    QCOMPARE(S->PaperId(), 11);
    QCOMPARE(S->Orientation(), dpoLandscape);
    QCOMPARE(S->LeftMargin(), 12.5);
    // Other units are converted both ways.
    F.Diagram->SetMeasUnit(duInch);
    TfmDgrPageSettings E(F.Diagram);
    // 12.5 mm is 0.492 inches, shown to two decimals; the untouched top margin, 25.4 mm, shows as
    // 1.
    QCOMPARE(E.edMarginLeft->text(), QString("0.49"));
    QCOMPARE(E.edMarginTop->text(), QString("1"));
    QCOMPARE(E.lbUnit1->text(), QString("in"));
    E.edMarginTop->setText("0.5");
    QVERIFY(E.Apply());
    // Entered inches are stored in millimetres: 0.5 * 25.4 = 12.7.
    QCOMPARE(S->TopMargin(), 12.7);
  }

  void previewWindow() {
    TPrintFixture F(300, false);
    F.AddBlock({10, 10, 2.5 * F.PageW(), 1.2 * F.PageH()});
    F.Diagram->SetForcedScreenDPI(96);
    TfmDiagramPreview W(F.Diagram);
    QCOMPARE(W.windowTitle(), QString("Diagram Print Preview"));
    QCOMPARE(W.Page(), 1);
    QCOMPARE(W.pnPage->text(), QString("Page 1/6"));
    QCOMPARE(W.btZoom->text(), QString("100%"));
    // A4 at 96 dpi: 794 by 1123 pixels and the frame's 5.
    QCOMPARE(W.PageViewSize(), QSize(799, 1128));
    QCOMPARE(W.PagePreview->size(), QSize(799, 1128));
    QCOMPARE(W.PagePreview->Bitmap().size(), QSize(794, 1123));
    // 200% doubles the page; the picture is made again at that size.
    const QList<QAction*> Items = W.pmZoom->actions();
    QCOMPARE(Items.size(), 8);
    QCOMPARE(Items[1]->text(), QString("200%"));
    Items[1]->trigger();
    QCOMPARE(W.Zoom(), 2.0);
    QCOMPARE(W.btZoom->text(), QString("200%"));
    // The bitmap doubles to 1587 by 2245 and the frame's 5 is added after doubling, not doubled
    // itself.
    QCOMPARE(W.PagePreview->size(), QSize(1592, 2250));
    QCOMPARE(W.PagePreview->Bitmap().size(), QSize(1587, 2245));
    // The screen's resolution counts; the editor's zoom does not.
    F.Diagram->SetZoom(50);
    F.Diagram->SetForcedScreenDPI(144);
    W.SetZoom(1.0);
    // At 144 dpi the page is 1191 by 1684 plus the frame, while the editor's zoom of 50 is
    // ignored.
    QCOMPARE(W.PageViewSize(), QSize(1196, 1689));
    F.Diagram->PageSettings()->SetOrientation(dpoLandscape);
    QCOMPARE(W.PageViewSize(), QSize(1689, 1196));
    F.Diagram->PageSettings()->SetOrientation(dpoPortrait);
    // Paging stops at both ends.
    W.btPreviousPage->click();
    QCOMPARE(W.Page(), 1);
    // Eight steps from page 1 stop at the last page, 6, without wrapping.
    for (int I = 0; I < 8; ++I) W.NextPage();
    QCOMPARE(W.Page(), 6);
    W.btPreviousPage->click();
    QCOMPARE(W.Page(), 5);
    QCOMPARE(W.pnPage->text(), QString("Page 5/6"));
    QCOMPARE(F.Diagram->Zoom(), 50);
    // Printing from the preview without a printer only says so.
    W.btPrint->click();
    // The preview's print button goes through the same check as Print and only adds the no-printer
    // message.
    QCOMPARE(F.Messages, QStringList{"There is no default printer currently selected"});
  }
};

// Runs the slots in declaration order, which ends with cleanupTestCase restoring the system
// spooler.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
