/*
 * Qt Test suite for the diagram editor's page settings and printer list. It covers the generic
 * fallback printer and its paper table, and how the printable rectangle and paper pixel size
 * follow from paper size, margins, orientation and printer DPI. It also covers parsing margin
 * text, defaults, saving and loading the settings with a diagram, and job refusal by an
 * uninitialized real printer. Before each test, init empties the global printer list, and after
 * the last test cleanupTestCase loads the system spooler again. Tests that need a configurable
 * device load a fake spooler and reach its current printer through Current().
 */
#include "PrintFixture.h"

#include "editor/dgDiagram.h"
#include "print/PageSettings.h"
#include "print/PaperTable.h"
#include "print/RealPrinter.h"

#include <QBuffer>
#include <QPrinterInfo>
#include <QtTest>
#include <memory>

namespace {

// Returns null when the current printer is not the fake type, so callers must have loaded
// FakeSpooler first.
TFakePrinter* Current() {
  return dynamic_cast<TFakePrinter*>(DiagramPrinters().GetPrinter());
}

// Serializes the diagram into an in-memory buffer and decodes it as UTF-8, so tests can search the
// saved property lines as text.
QString SavedText(TdgDiagram* D) {
  QBuffer B;
  B.open(QIODevice::WriteOnly);
  D->SaveToStream(&B, true);
  return QString::fromUtf8(B.data());
}

// The buffer gets its data before it is opened read-only; LoadFromStream then reads from the
// start.
void LoadText(TdgDiagram* D, const QString& Text) {
  QBuffer B;
  B.setData(Text.toUtf8());
  B.open(QIODevice::ReadOnly);
  D->LoadFromStream(&B, true);
}

}  // namespace

class TestPageSettings : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before every test function, so no fake printer or DPI set by one test leaks
  // into the next.
  void init() { DiagramPrinters().Load(NoPrinters()); }
  void cleanupTestCase() { DiagramPrinters().Load(TDiagramPrinters::SystemSpooler()); }

  // With no device installed, the list offers only the generic printer and reports "-1" as the
  // default name.
  void genericPrinterWhenNoDeviceIsInstalled() {
    TDiagramPrinters& L = DiagramPrinters();
    QVERIFY(!L.PrinterInstalled());
    QCOMPARE(L.Names(), QStringList{"Generic printer"});
    QCOMPARE(L.DefaultPrinterName(), QString("-1"));
    TComponent Owner(nullptr);
    auto* D = new TdgDiagram(&Owner);
    TDiagramPrinter* P = D->DPrinter();
    QVERIFY(dynamic_cast<TDiagramGenericPrinter*>(P));
    QVERIFY(P->Initialized());
    QCOMPARE(P->Device(), QString("Generic printer"));
    QCOMPARE(P->DPIX(), 300);
    QCOMPARE(P->DPIY(), 300);
    // 68 papers means valid indices are 0 to 67, so indices 68 and -1 below must return null.
    QCOMPARE(P->PaperCount(), 68);
    QCOMPARE(P->DefaultPaper().PaperID, 9);
    QCOMPARE(P->DefaultPaper().PaperName, QString("A4"));
    QCOMPARE(P->DefaultPaper().PaperWidth, 210.0);
    QCOMPARE(P->DefaultPaper().PaperHeight, 297.0);
    QCOMPARE(P->BinCount(), 1);
    QCOMPARE(P->GetBinName(0), QString("Default tray"));
    QCOMPARE(P->GetBinID(0), 7);
    // Bin() reports -1, the same value GetBinID gives for the out-of-range index 1.
    QCOMPARE(P->Bin(), -1);
    QCOMPARE(P->GetBinID(1), -1);
    QVERIFY(!P->GetPaper(68));
    QVERIFY(!P->GetPaper(-1));
    // A new editor lays its page out on the printer's paper.
    TDiagramPageSettings* S = D->PageSettings();
    QCOMPARE(S->PaperId(), 9);
    QCOMPARE(S->PaperName(), QString("A4"));
    QCOMPARE(S->PaperWidth(), 210.0);
    QCOMPARE(S->PaperHeight(), 297.0);
    QCOMPARE(S->Orientation(), dpoPortrait);
    for (const QString& M : {S->LeftMarginStr(), S->TopMarginStr(), S->RightMarginStr(),
                             S->BottomMarginStr()})
      QCOMPARE(M, QString("25.4"));
  }

  // Names are listed in table order, and the table's only bin uses code 7.
  void paperTableHoldsTheStandardCodes() {
    const QStringList Names{
        "Letter", "Letter Small", "Tabloid", "Ledger", "Legal", "Statement", "Executive", "A3",
        "A4", "A4 Small", "A5", "B4 (JIS)", "B5 (JIS)", "Folio", "Quarto", "10x14", "11x17",
        "Note", "Envelope #9", "Envelope #10", "Envelope #11", "Envelope #12", "Envelope #14",
        "C size sheet", "D size sheet", "E size sheet", "Envelope DL", "Envelope C5",
        "Envelope C3", "Envelope C4", "Envelope C6", "Envelope C65", "Envelope B4",
        "Envelope B5", "Envelope B6", "Envelope", "Envelope Monarch", "6 3/4 Envelope",
        "US Std Fanfold", "German Std Fanfold", "German Legal Fanfold", "B4 (ISO)",
        "Japanese Postcard", "9x11", "10x11", "15x11", "Envelope Invite", "Letter Extra",
        "Legal Extra", "Tabloid Extra", "A4 Extra", "Letter Transverse", "A4 Transverse",
        "Letter Extra Transverse", "Super A", "Super B", "Letter Plus", "A4 Plus",
        "A5 Transverse", "B5 (JIS) Transverse", "A3 Extra", "A5 Extra", "B5 (ISO) Extra", "A2",
        "A3 Transverse", "A3 Extra Transverse", "Japanese Double Postcard", "A6"};
    TDiagramGenericPrinter P("Generic printer", QString());
    QCOMPARE(P.PaperCount(), Names.size());
    // Codes rise from 1 but skip 48 and 49: the 68 names map to codes 1–47, then 50–70, so the
    // last name, A6, is code 70.
    int Expected = 1;
    for (int I = 0; I < P.PaperCount(); ++I) {
      if (Expected == 48) Expected = 50;
      QCOMPARE(P.GetPaper(I)->PaperID, Expected++);
      QCOMPARE(P.GetPaper(I)->PaperName, Names[I]);
      // Every paper in the table is larger than 90 mm on both sides.
      QVERIFY(P.GetPaper(I)->PaperWidth > 90 && P.GetPaper(I)->PaperHeight > 90);
    }
    // Known sizes in millimetres, looked up by code with FindPaper, where GetPaper takes an index.
    struct {
      int Id;
      double W, H;
    } const Sizes[] = {{1, 215.9, 279.4}, {5, 215.9, 355.6}, {8, 297, 420}, {9, 210, 297},
                       {11, 148, 210},    {35, 176, 125},    {66, 420, 594}, {70, 105, 148},
                       {4, 431.8, 279.4}, {20, 104.8, 241.3}};
    for (const auto& S : Sizes) {
      const TDiagramPrinterPaperInfo* Paper = P.FindPaper(S.Id);
      QVERIFY2(Paper, qPrintable(QString::number(S.Id)));
      QCOMPARE(Paper->PaperWidth, S.W);
      QCOMPARE(Paper->PaperHeight, S.H);
    }
    // 48 is one of the skipped codes and 256 is beyond the table; both lookups must fail.
    QVERIFY(!P.FindPaper(48));
    QVERIFY(!P.FindPaper(256));
  }

  // Rows give paper size in mm, orientation, margins in mm, DPI as x then y, and expected pixel
  // edges.
  void printableRect_data() {
    QTest::addColumn<double>("PaperWidth");
    QTest::addColumn<double>("PaperHeight");
    QTest::addColumn<bool>("Landscape");
    QTest::addColumn<QList<double>>("Margins");  // left, top, right, bottom
    QTest::addColumn<QList<int>>("Dpi");
    QTest::addColumn<QList<double>>("Expected");  // left, top, right, bottom pixels
    const QList<double> Inch{25.4, 25.4, 25.4, 25.4};
    // Worked: left = 25.4 / 25.4 × 300 = 300 px; right = (210 − 25.4) / 25.4 × 300 = 2180.31 px;
    // bottom = (297 − 25.4) / 25.4 × 300 = 3207.87 px.
    QTest::newRow("A4 portrait") << 210.0 << 297.0 << false << Inch << QList<int>{300, 300}
                                 << QList<double>{300, 300, 2180.31, 3207.87};
    QTest::newRow("A4 landscape") << 210.0 << 297.0 << true << Inch << QList<int>{300, 300}
                                  << QList<double>{300, 300, 3207.87, 2180.31};
    // Landscape: bottom margin on the left, left margin on top, DPI turned.
    QTest::newRow("landscape turns margins and resolution")
        << 200.0 << 300.0 << true << QList<double>{10, 20, 30, 40} << QList<int>{600, 300}
        << QList<double>{40 / 25.4 * 300, 10 / 25.4 * 600, 280 / 25.4 * 300, 170 / 25.4 * 600};
    // At 254 DPI, 1 mm is 10 px. The printable area is 5 mm by 7 mm, and it is widened to 10 mm by
    // moving the right and bottom edges: 100–110 mm and 140–150 mm.
    QTest::newRow("under 10 mm is widened to 10")
        << 210.0 << 297.0 << false << QList<double>{100, 140, 105, 150} << QList<int>{254, 254}
        << QList<double>{1000, 1400, 1100, 1500};
    // Only 5 mm remain before each edge, so the left and top edges move back instead: 200–210 mm
    // and 287–297 mm.
    QTest::newRow("widening stops at the paper's edge")
        << 210.0 << 297.0 << false << QList<double>{205, 292, 0, 0} << QList<int>{254, 254}
        << QList<double>{2000, 2870, 2100, 2970};
    // Horizontally, left 200 mm lies past right 10 mm and becomes 200–210 mm. Vertically, bottom
    // 297 − 300 = −3 mm becomes 0–10 mm.
    QTest::newRow("margins past each other")
        << 210.0 << 297.0 << false << QList<double>{200, 0, 200, 300} << QList<int>{254, 254}
        << QList<double>{2000, 0, 2100, 100};
    // Negative margins are clamped to the paper: 0 to 2100 px and 0 to 2970 px.
    QTest::newRow("negative margins start at the paper's edge")
        << 210.0 << 297.0 << false << QList<double>{-5, -5, -5, -5} << QList<int>{254, 254}
        << QList<double>{0, 0, 2100, 2970};
  }

  void printableRect() {
    QFETCH(double, PaperWidth);
    QFETCH(double, PaperHeight);
    QFETCH(bool, Landscape);
    QFETCH(QList<double>, Margins);
    QFETCH(QList<int>, Dpi);
    QFETCH(QList<double>, Expected);
    // PrintableRect takes its DPI from the current printer, so the fake is loaded and its
    // resolution set before the settings are built.
    DiagramPrinters().Load(FakeSpooler({"Fake"}));
    Current()->SetDpi(Dpi[0], Dpi[1]);
    TDiagramPageSettings S;
    S.SetPaperWidth(PaperWidth);
    S.SetPaperHeight(PaperHeight);
    S.SetOrientation(Landscape ? dpoLandscape : dpoPortrait);
    S.SetLeftMargin(Margins[0]);
    S.SetTopMargin(Margins[1]);
    S.SetRightMargin(Margins[2]);
    S.SetBottomMargin(Margins[3]);
    const TSquare R = S.PrintableRect();
    const double Got[] = {R.Left, R.Top, R.Right, R.Bottom};
    // The expected values are rounded to two decimals, so each edge is compared within 0.01 px.
    for (int I = 0; I < 4; ++I)
      QVERIFY2(std::abs(Got[I] - Expected[I]) < 0.01,
               qPrintable(QString("edge %1: %2, expected %3").arg(I).arg(Got[I]).arg(Expected[I])));
  }

  // Starts with the generic printer at 300 DPI. 210 mm → 2480.3 and 297 mm → 3507.87 give 2480 and
  // 3507, so the fraction is dropped, not rounded.
  void paperSizePixels() {
    TDiagramPageSettings S;
    S.SetPaperWidth(210);
    S.SetPaperHeight(297);
    QCOMPARE(S.PaperSizePixels(), QSize(2480, 3507));
    S.SetOrientation(dpoLandscape);
    QCOMPARE(S.PaperSizePixels(), QSize(3507, 2480));
    DiagramPrinters().Load(FakeSpooler({"Fake"}));
    Current()->SetDpi(600, 300);
    // The same object picks up the newly loaded fake printer's DPI. In landscape, the 297 mm width
    // uses DPI Y (300 → 3507) and the 210 mm height uses DPI X (600 → 4960.6 → 4960).
    QCOMPARE(S.PaperSizePixels(), QSize(3507, 4960));
    S.SetOrientation(dpoPortrait);
    QCOMPARE(S.PaperSizePixels(), QSize(4960, 3507));
  }

  // Each row gives the input text, whether it parses, the parsed value, and the text read back.
  // The read-back text is normalized, e.g. " 12.5 " → "12.5" and "1e1" → "10".
  void marginTexts_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<bool>("Valid");
    QTest::addColumn<double>("Value");
    QTest::addColumn<QString>("ReadBack");
    QTest::newRow("inch") << "25.4" << true << 25.4 << "25.4";
    QTest::newRow("blanks around") << " 12.5 " << true << 12.5 << "12.5";
    QTest::newRow("integer") << "10" << true << 10.0 << "10";
    QTest::newRow("leading point") << ".5" << true << 0.5 << "0.5";
    QTest::newRow("exponent") << "1e1" << true << 10.0 << "10";
    QTest::newRow("negative") << "-3.25" << true << -3.25 << "-3.25";
    QTest::newRow("comma") << "2,5" << false << 0.0 << "";
    QTest::newRow("empty") << "" << false << 0.0 << "";
    QTest::newRow("word") << "abc" << false << 0.0 << "";
    QTest::newRow("two points") << "1.2.3" << false << 0.0 << "";
    QTest::newRow("unit") << "12mm" << false << 0.0 << "";
    // A value that overflows a double counts as invalid text.
    QTest::newRow("infinite") << "1e999" << false << 0.0 << "";
  }

  void marginTexts() {
    QFETCH(QString, Text);
    QFETCH(bool, Valid);
    QFETCH(double, Value);
    QFETCH(QString, ReadBack);
    using Setter = void (TDiagramPageSettings::*)(const QString&);
    using Getter = QString (TDiagramPageSettings::*)() const;
    // Pairs of member-function pointers, so every margin side runs the same cases.
    const std::pair<Setter, Getter> Sides[] = {
        {&TDiagramPageSettings::SetLeftMarginStr, &TDiagramPageSettings::LeftMarginStr},
        {&TDiagramPageSettings::SetTopMarginStr, &TDiagramPageSettings::TopMarginStr},
        {&TDiagramPageSettings::SetRightMarginStr, &TDiagramPageSettings::RightMarginStr},
        {&TDiagramPageSettings::SetBottomMarginStr, &TDiagramPageSettings::BottomMarginStr}};
    for (const auto& [Set, Get] : Sides) {
      TDiagramPageSettings S;
      if (Valid) {
        (S.*Set)(Text);
        QCOMPARE((S.*Get)(), ReadBack);
      } else {
        // Bad text throws EConvertError, and the side keeps its prior value, the default "25.4".
        QVERIFY_THROWS_EXCEPTION(EConvertError, (S.*Set)(Text));
        QCOMPARE((S.*Get)(), QString("25.4"));  // kept
      }
    }
    // The numeric value is checked on a fresh object for the left side only.
    if (Valid) {
      TDiagramPageSettings S;
      S.SetLeftMarginStr(Text);
      QCOMPARE(S.LeftMargin(), Value);
    }
  }

  // For values with no short decimal form, the text must parse back to exactly the same double and
  // be no longer than the 17-digit 'g' form. For example, 0.1 + 0.2 cannot be written as 0.3.
  void marginTextIsTheShortestExactForm() {
    for (double V : {1.0 / 3, 0.1 + 0.2, 25.4 / 3, 1e-7, 123456.789}) {
      TDiagramPageSettings S;
      S.SetTopMargin(V);
      const QString T = S.TopMarginStr();
      QVERIFY2(!T.contains(',') && !T.contains(' '), qPrintable(T));
      TDiagramPageSettings R;
      R.SetTopMarginStr(T);
      QCOMPARE(R.TopMargin(), V);
      QVERIFY(T.size() <= QString::number(V, 'g', 17).size());
    }
  }

  void changePaperId() {
    TDiagramPageSettings S;
    S.SetDefaults();
    // SetDefaults runs with the generic printer; code 11 then fills in the name and size of A5
    // from the printer's paper table.
    S.ChangePaperID(11);
    QCOMPARE(S.PaperId(), 11);
    QCOMPARE(S.PaperName(), QString("A5"));
    QCOMPARE(S.PaperWidth(), 148.0);
    QCOMPARE(S.PaperHeight(), 210.0);
    // A code the printer does not have changes the code only.
    S.ChangePaperID(4242);
    QCOMPARE(S.PaperId(), 4242);
    QCOMPARE(S.PaperName(), QString("A5"));
    QCOMPARE(S.PaperWidth(), 148.0);
    QCOMPARE(S.PaperHeight(), 210.0);
  }

  // The fake printer's default paper has code 0, so Letter (code 1, 215.9 × 279.4 mm) is used.
  // Orientation and margins are also reset, overwriting the 3 mm and landscape set just before.
  void setDefaults() {
    DiagramPrinters().Load(FakeSpooler({"Fake"}));
    TFakePrinter* P = Current();
    TDiagramPageSettings S;
    // A printer that has no current paper leaves Letter.
    P->SetDefaultPaper({"None", 0, 100, 100});
    S.SetLeftMargin(3);
    S.SetOrientation(dpoLandscape);
    S.SetDefaults();
    QCOMPARE(S.PaperId(), 1);
    QCOMPARE(S.PaperName(), QString("Letter"));
    QCOMPARE(S.PaperWidth(), 215.9);
    QCOMPARE(S.PaperHeight(), 279.4);
    QCOMPARE(S.Orientation(), dpoPortrait);
    QCOMPARE(S.LeftMargin(), 25.4);
    // The printer's paper and orientation; small papers get smaller margins,
    // but never inside what the device cannot print.
    P->SetDefaultPaper({"Card", 4000, 90, 60});
    P->SetDefaultOrientation(dpoLandscape);
    // The checks below show the rule. The 60 mm side gets 0.254 × 60 = 15.24 mm, above the
    // device's limits of 5 and 1. The 90 mm side would get 22.86 mm but stays at the device's 30.
    P->SetMargins(30, 5, 1, 1);
    S.SetDefaults();
    QCOMPARE(S.PaperId(), 4000);
    QCOMPARE(S.PaperName(), QString("Card"));
    QCOMPARE(S.Orientation(), dpoLandscape);
    QCOMPARE(S.LeftMargin(), 30.0);
    QCOMPARE(S.RightMargin(), 30.0);
    QCOMPARE(S.TopMargin(), 0.254 * 60);
    QCOMPARE(S.BottomMargin(), 0.254 * 60);
    // A wide paper keeps the inch.
    P->SetDefaultPaper({"Wide", 4001, 99.9, 100});
    S.SetDefaults();
    QCOMPARE(S.LeftMargin(), 30.0);
    QCOMPARE(S.TopMargin(), 25.4);
  }

  void printerListChoosesTheDefault_data() {
    QTest::addColumn<QString>("Default");
    QTest::addColumn<int>("Index");
    // Matching the default name ignores case.
    QTest::newRow("named, other case") << "BETA" << 1;
    QTest::newRow("unknown") << "Gamma" << 0;
    QTest::newRow("none") << "" << 0;
  }

  // Uses a local list rather than the global one; the fake spooler gives each printer the port
  // "port-" plus its name.
  void printerListChoosesTheDefault() {
    QFETCH(QString, Default);
    QFETCH(int, Index);
    TDiagramPrinters L(FakeSpooler({"Alpha", "Beta"}, Default));
    QVERIFY(L.PrinterInstalled());
    QCOMPARE(L.PrinterIndex(), Index);
    QCOMPARE(L.GetPrinter(), L.Printers(Index));
    QCOMPARE(L.GetPrinter()->Port(), "port-" + L.Names()[Index]);
    // An out-of-range index leaves no current printer, and -1 returns to the default index.
    L.SetPrinterIndex(5);
    QVERIFY(!L.GetPrinter());
    L.SetPrinterIndex(-1);
    QCOMPARE(L.PrinterIndex(), Index);
  }

  void pageSettingsTravelWithTheDiagram() {
    TComponent Owner(nullptr);
    auto* D = new TdgDiagram(&Owner);
    TDiagramPageSettings* S = D->PageSettings();
    S->ChangePaperID(11);
    S->SetOrientation(dpoLandscape);
    S->SetLeftMarginStr("12.5");
    S->SetBottomMargin(1.0 / 3);
    // The saved text holds one "PageSettings.<name> = <value>" line per property, with margin text
    // quoted.
    const QString Text = SavedText(D);
    QVERIFY2(Text.contains("PageSettings.LeftMarginStr = '12.5'"), qPrintable(Text));
    QVERIFY(Text.contains("PageSettings.Orientation = dpoLandscape"));
    QVERIFY(Text.contains("PageSettings.PaperId = 11"));

    auto* E = new TdgDiagram(&Owner);
    LoadText(E, Text);
    const TDiagramPageSettings* T = E->PageSettings();
    QCOMPARE(T->PaperId(), 11);
    QCOMPARE(T->PaperName(), QString("A5"));
    QCOMPARE(T->PaperWidth(), 148.0);
    QCOMPARE(T->Orientation(), dpoLandscape);
    QCOMPARE(T->LeftMargin(), 12.5);
    // 1/3 round-trips exactly because the margin text is the shortest exact form.
    QCOMPARE(T->BottomMargin(), 1.0 / 3);

    // A page without a size falls back to the defaults.
    auto* F = new TdgDiagram(&Owner);
    QString NoWidth = Text;
    NoWidth.replace(QRegularExpression("PageSettings.PaperWidth = [^\\n]*"),
                    "PageSettings.PaperWidth = 0");
    // Guards that the regex matched; otherwise the fallback check below would pass without testing
    // anything.
    QVERIFY(NoWidth != Text);
    LoadText(F, NoWidth);
    // A zero width replaces the loaded settings with defaults: A4, code 9, one-inch margins.
    QCOMPARE(F->PageSettings()->PaperWidth(), 210.0);
    QCOMPARE(F->PageSettings()->PaperId(), 9);
    QCOMPARE(F->PageSettings()->LeftMargin(), 25.4);

    // Assigning copies every field; Clear with defaults restores them.
    F->SetPageSettings(T);
    QCOMPARE(F->PageSettings()->PaperId(), 11);
    QCOMPARE(F->PageSettings()->BottomMargin(), 1.0 / 3);
    QCOMPARE(F->PageSettings()->Orientation(), dpoLandscape);
    // Clear(false) keeps the page settings, while Clear(true) resets them to A4 portrait.
    F->Clear(false);
    QCOMPARE(F->PageSettings()->PaperId(), 11);
    F->Clear(true);
    QCOMPARE(F->PageSettings()->PaperId(), 9);
    QCOMPARE(F->PageSettings()->Orientation(), dpoPortrait);
  }

  void uninitializedPrinterRefusesJobs() {
    // A queue name with no matching printer, so Initialize leaves the printer uninitialized.
    TDiagramRealPrinter P("Corvane-no-such-queue", QString());
    P.Initialize();
    QVERIFY(!P.Initialized());
    const std::function<void()> Calls[] = {
        [&] { P.BeginDoc(); }, [&] { P.BeginPage(); }, [&] { P.EndPage(); },
        [&] { P.EndDoc(); },   [&] { P.ApplyPageSetup(9, false, false, dpNone, 297, 210); },
        [&] { P.PropertiesDlg(); }};
    // Each job call must throw EDiagramPrintException with this exact message, and the printer
    // must not be left printing.
    for (const auto& Call : Calls) {
      try {
        Call();
        QFAIL("no exception");
      } catch (const EDiagramPrintException& E) {
        QCOMPARE(E.Message(), QString("Printer not initialized"));
      }
    }
    QVERIFY(!P.Printing());
  }

  void cupsQueueIsRead() {
    // Runs only where a CUPS queue with this name exists; otherwise it is skipped.
    if (!QPrinterInfo::availablePrinterNames().contains("CorvanePDF"))
      QSKIP("no CUPS queue CorvanePDF (scripts/cups.sh sets it up as root)");
    DiagramPrinters().Load(TDiagramPrinters::SystemSpooler());
    QVERIFY(DiagramPrinters().PrinterInstalled());
    const int Index = DiagramPrinters().Names().indexOf("CorvanePDF");
    DiagramPrinters().SetPrinterIndex(Index);
    auto* P = dynamic_cast<TDiagramRealPrinter*>(DiagramPrinters().GetPrinter());
    QVERIFY(P);
    QVERIFY(P->Initialized());
    QCOMPARE(P->DPIX(), 300);
    QCOMPARE(P->DPIY(), 300);
    // The queue reports A4 (code 9) as its default paper at 300 × 300 DPI.
    QCOMPARE(P->DefaultPaper().PaperID, 9);
    QCOMPARE(P->DefaultPaper().PaperWidth, 210.0);
    QCOMPARE(P->DefaultPaper().PaperHeight, 297.0);
    const TDiagramPrinterPaperInfo* A5 = P->FindPaper(11);
    QVERIFY(A5);
    QCOMPARE(A5->PaperWidth, 148.0);
    QCOMPARE(A5->PaperHeight, 210.0);
    // Codes are unique and the user-defined code is not a paper.
    QSet<int> Codes;
    // No code may appear twice, and UserPaperId must not be among them.
    for (int I = 0; I < P->PaperCount(); ++I) {
      QVERIFY(!Codes.contains(P->GetPaper(I)->PaperID));
      Codes.insert(P->GetPaper(I)->PaperID);
    }
    QVERIFY(!Codes.contains(UserPaperId));
    // The second argument selects landscape here, and the zero sizes leave A5's size from the
    // table.
    P->ApplyPageSetup(11, true, false, dpNone, 0, 0);
    QCOMPARE(P->Orientation(), dpoLandscape);
    QCOMPARE(P->DefaultPaper().PaperID, 11);
    QCOMPARE(P->DefaultPaper().PaperWidth, 148.0);
    // For a user-defined paper, the last two arguments arrive as height then width: 150.5 becomes
    // the height and 99.5 the width.
    P->ApplyPageSetup(UserPaperId, false, false, dpNone, 150.5, 99.5);
    QCOMPARE(P->DefaultPaper().PaperWidth, 99.5);
    QCOMPARE(P->DefaultPaper().PaperHeight, 150.5);
    // Sets the queue back to A4 portrait, code 9.
    P->ApplyPageSetup(9, false, false, dpNone, 0, 0);
  }
};

// QTEST_MAIN generates main(), which runs every private slot; including the moc file is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestPageSettings)
#include "tst_pagesettings.moc"
