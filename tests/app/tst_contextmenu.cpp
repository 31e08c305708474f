// The editor's context menu in the main window. The window's source is
// compiled into this test.
#include "app/fMain.cpp"

#include "app/DiagramContextMenu.h"
#include "editor/DiagramRuler.h"
#include "editor/PageLines.h"
#include "editor/SnapGrid.h"
#include "layout/DiagramLayout.h"
#include "print/PageSettingsDialog.h"
#include "print/PreviewWindow.h"
#include "print/PrintDialog.h"
#include "print/PrintMessages.h"
#include "../print/PrintFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// Maps a point in client coordinates to a pixel of the diagram widget: ClientToCanvas gives its
// canvas position, which is rounded to whole pixels and then shifted by ClientOrigin.
QPoint WidgetPixel(TdgDiagram* D, TDot P) {
  const TDot C = D->ClientToCanvas(P);
  return QPoint(qRound(C.X), qRound(C.Y)) + D->ClientOrigin();
}

// "Text" for an enabled entry, "(Text)" for a disabled one; submenus as "Text>".
QStringList Entries(const QMenu* Menu) {
  QStringList R;
  for (QAction* A : Menu->actions()) {
    // Separators are skipped, so the expected lists hold only real entries.
    if (A->isSeparator()) continue;
    // The submenu mark is added before the parentheses, giving "(Layout>)" for a disabled submenu.
    QString T = A->text() + (A->menu() ? ">" : "");
    R << (A->isEnabled() ? T : "(" + T + ")");
  }
  return R;
}

// Walks a slash-separated path such as "View/Rulers" down through submenus and returns the action
// of the last part, or nullptr as soon as any part has no match.
QAction* Find(QMenu* Menu, const QString& APath) {
  QAction* Found = nullptr;
  for (const QString& Part : APath.split('/')) {
    // Reset for each part, so a miss at a deeper level is not hidden by the previous level's
    // match.
    Found = nullptr;
    for (QAction* A : Menu->actions())
      if (A->text() == Part) Found = A;
    if (!Found) return nullptr;
    if (Found->menu()) Menu = Found->menu();
  }
  return Found;
}

// The check entries of the View menu and the editor state each one shows.
bool ViewState(TdgDiagram* D, const QString& AEntry) {
  // True only when both rulers show, so a single visible ruler reads as off.
  if (AEntry == "Rulers") return D->TopRuler()->Visible() && D->LeftRuler()->Visible();
  if (AEntry == "Grid") return D->SnapGrid()->Visible();
  if (AEntry == "Snap to grid") return D->SnapGrid()->Active();
  if (AEntry == "Page lines") return D->PageLines()->Visible();
  // Aborts the test for an unknown name, so a misspelt entry cannot quietly read as off.
  qFatal("no such view entry");
}

// The View menu's check entries in menu order. They are used as data rows and also as the first
// four expected View entries.
const QStringList ViewChecks{"Rulers", "Grid", "Snap to grid", "Page lines"};

// The checked entries of the View menu.
QStringList Checked(QMenu* AMenu) {
  QStringList R;
  // Texts come back in menu order, and the comparisons below depend on that order.
  for (QAction* A : Find(AMenu, "View")->menu()->actions())
    if (A->isChecked()) R << A->text();
  return R;
}

// Runs AAct on the next modal window as soon as it shows (the menu's
// commands open theirs with exec()); gives up after five seconds.
void WhenModal(std::function<void(QWidget*)> AAct) {
  // Trigger blocks inside the dialog's exec(), so the test cannot act on the window after trigger
  // returns. This timer instead fires every 10 ms inside the modal loop. The timer and the elapsed
  // clock are freed by the handler itself once a window is seen or five seconds have passed.
  auto* Poll = new QTimer;
  auto* Started = new QElapsedTimer;
  Started->start();
  QObject::connect(Poll, &QTimer::timeout, [Poll, Started, AAct] {
    QWidget* W = QApplication::activeModalWidget();
    if (!W && Started->elapsed() < 5000) return;
    Poll->stop();
    Poll->deleteLater();
    delete Started;
    // On timeout AAct is not called, so the values it would have set stay empty and the test's
    // comparisons fail instead of hanging.
    if (W) AAct(W);
  });
  Poll->start(10);
}

// A printer list of fake devices (or none) for one test, and the print
// messages told meanwhile.
struct TFakePrinters {
  QStringList Messages;
  explicit TFakePrinters(bool AInstalled) {
    // Loads a spooler with the single fake device "Fake", or a list with no printers.
    DiagramPrinters().Load(AInstalled ? FakeSpooler({"Fake"}) : NoPrinters());
    // The handler captures this; the destructor clears it, so no message reaches a destroyed
    // object.
    SetPrintMessageHandler([this](QWidget*, const QString& M) { Messages << M; });
  }
  ~TFakePrinters() { SetPrintMessageHandler(nullptr); }
  TFakePrinter* Printer() const {
    // Yields nullptr when the current printer is not a TFakePrinter.
    return dynamic_cast<TFakePrinter*>(DiagramPrinters().GetPrinter());
  }
};

// Form is declared before D, so D reads the diagram from a form that already exists. D stays valid
// only as long as Form does.
struct TShownForm {
  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();
  TdgDiagram* D = Form->dgDiagram1;
  TShownForm() {
    Form->show();
    // The right-click test sends events through the window handle, which needs the window to be
    // exposed first.
    if (!QTest::qWaitForWindowExposed(Form.get())) qFatal("window not shown");
  }
  // The sample of two blocks and three lines, as the base of the undo stack.
  void Sample() {
    Form->Button1Click(Form->Button1);
    // With the stack cleared, Undo starts disabled and a single undo empties it again.
    D->ClearUndoStack();
  }
};

}  // namespace

class TestContextMenu : public QObject {
  Q_OBJECT
 private slots:
  void entriesFollowTheEditor_data();
  void entriesFollowTheEditor();
  void rightClickSelectsAndOpensMenu();
  void layoutFromMenuIsOneUndoStep_data();
  void layoutFromMenuIsOneUndoStep();
  void failedLayoutIsReported();
  void exportWritesTheChosenFile();
  void viewEntryTogglesTheEditor_data();
  void viewEntryTogglesTheEditor();
  void viewChecksMirrorTheEditor();
  void viewCommandOpensItsWindow_data();
  void viewCommandOpensItsWindow();
  void pageSettingsFromMenuMoveThePageLines();
  void printFromMenu();
  void failedPrintIsReported();
};

// Undo stays disabled in every row because Sample clears the stack, and Paste because the
// clipboard is cleared. The sample enables Select all, Layout and Export. One selected block adds
// Cut, Copy, Delete and the ordering entries, and a second block adds Group.
void TestContextMenu::entriesFollowTheEditor_data() {
  QTest::addColumn<int>("Selected");
  QTest::addColumn<bool>("Sample");
  QTest::addColumn<QStringList>("Expected");
  QTest::newRow("empty") << 0 << false << QStringList{"(Undo)",         "(Redo)",
                                                      "(Cut)",          "(Copy)",
                                                      "(Paste)",        "(Delete)",
                                                      "(Select all)",   "(Group)",
                                                      "(Ungroup)",      "(Bring to front)",
                                                      "(Send to back)", "(Layout>)",
                                                      "View>",          "(Export picture...)"};
  QTest::newRow("nothing selected")
      << 0 << true << QStringList{"(Undo)",    "(Redo)",           "(Cut)",          "(Copy)",
                                  "(Paste)",   "(Delete)",         "Select all",     "(Group)",
                                  "(Ungroup)", "(Bring to front)", "(Send to back)", "Layout>",
                                  "View>",     "Export picture..."};
  QTest::newRow("one block") << 1 << true
                             << QStringList{"(Undo)",         "(Redo)",           "Cut",
                                            "Copy",           "(Paste)",          "Delete",
                                            "Select all",     "(Group)",          "(Ungroup)",
                                            "Bring to front", "Send to back",     "Layout>",
                                            "View>",          "Export picture..."};
  QTest::newRow("two blocks") << 2 << true
                              << QStringList{
                                     "(Undo)",    "(Redo)",           "Cut",          "Copy",
                                     "(Paste)",   "Delete",           "Select all",   "Group",
                                     "(Ungroup)", "Bring to front",   "Send to back", "Layout>",
                                     "View>",     "Export picture..."};
}

void TestContextMenu::entriesFollowTheEditor() {
  QFETCH(int, Selected);
  QFETCH(bool, Sample);
  QFETCH(QStringList, Expected);
  // Clearing the clipboard keeps Paste disabled whatever an earlier test or the desktop left
  // there.
  QGuiApplication::clipboard()->clear();
  TShownForm F;
  if (Sample) F.Sample();
  // Selects the first Selected blocks in the diagram's own order.
  for (int I = 0; I < Selected; ++I) F.D->Blocks(I)->SetSelected(true);
  // The test owns the built menu and deletes it when the scope ends.
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  QCOMPARE(Entries(Menu.get()), Expected);
  // The Layout submenu entries stay enabled even in the "empty" row, where the Layout entry itself
  // is disabled.
  QCOMPARE(
      Entries(Find(Menu.get(), "Layout")->menu()),
      (QStringList{"Layered", "Layered left to right", "Force-directed", "Circular", "Radial"}));
  QCOMPARE(Entries(Find(Menu.get(), "View")->menu()),
           (ViewChecks + QStringList{"Page settings...", "Print preview...", "Print..."}));

  // The commands reach the editor: grouping, then undo and ungroup offered.
  if (Selected == 2) {
    Find(Menu.get(), "Group")->trigger();
    QCOMPARE(F.D->NextUndoAction(), QString("group"));
    // A new menu is built to read the enabled states after grouping.
    std::unique_ptr<QMenu> After(F.Form->ContextMenu->CreateMenu());
    QVERIFY(Find(After.get(), "Undo")->isEnabled());
    QVERIFY(Find(After.get(), "Ungroup")->isEnabled());
  }
}

void TestContextMenu::rightClickSelectsAndOpensMenu() {
  TShownForm F;
  F.Sample();
  TDiagramBlock* Second = F.Form->CleanBlock();
  const TSquare R = Second->BoundsRect();
  // Low on the left, clear of the lines that end on the block.
  const TDot P{R.Left + (R.Right - R.Left) * 0.1, R.Top + (R.Bottom - R.Top) * 0.9};
  // The hit test is checked before the click, so a later failure to select cannot be caused by a
  // missed point. For example, bounds from 100 to 200 across and 50 to 150 down give P = (110,
  // 140).
  QCOMPARE(F.D->DControlAtPos(P), Second);
  QVERIFY(!Second->Selected());
  // Through the window, as the window system delivers it: the press, then
  // the context menu request that Qt makes of it.
  QTest::mouseClick(F.Form->windowHandle(), Qt::RightButton, {},
                    F.D->mapTo(F.Form.get(), WidgetPixel(F.D, P)));
  // The context menu request arrives as a later event, so the test waits until OpenMenu reports a
  // menu.
  QTRY_VERIFY(F.Form->ContextMenu->OpenMenu());
  QMenu* Menu = F.Form->ContextMenu->OpenMenu();
  QTRY_VERIFY(Menu->isVisible());
  QVERIFY(Second->Selected());
  QVERIFY(Find(Menu, "Delete")->isEnabled());
  Find(Menu, "Delete")->trigger();
  Menu->close();
  // Closing the menu clears OpenMenu. Delete has removed the selected block, leaving one of the
  // sample's two.
  QTRY_VERIFY(!F.Form->ContextMenu->OpenMenu());
  QCOMPARE(F.D->BlockCount(), 1);
}

void TestContextMenu::layoutFromMenuIsOneUndoStep_data() {
  QTest::addColumn<QString>("Entry");
  for (const char* E : {"Layered", "Layered left to right", "Force-directed", "Circular", "Radial"})
    QTest::newRow(E) << E;
}

void TestContextMenu::layoutFromMenuIsOneUndoStep() {
  QFETCH(QString, Entry);
  TShownForm F;
  F.Sample();
  const TSquare First = F.D->FindBlock("DiagramBlock1")->BoundsRect();
  const TSquare Second = F.D->FindBlock("DiagramBlock2")->BoundsRect();
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  // The path "Layout/" plus the row's entry selects the submenu command.
  Find(Menu.get(), "Layout/" + Entry)->trigger();
  const TSquare A = F.D->FindBlock("DiagramBlock1")->BoundsRect();
  const TSquare B = F.D->FindBlock("DiagramBlock2")->BoundsRect();
  // The sample's second block lies inside the first's span; laid out, they are apart.
  QVERIFY(A.Left != First.Left || A.Top != First.Top);
  // The two boxes are apart on at least one axis, which a separating-axis check over the four edge
  // comparisons proves.
  QVERIFY(A.Right <= B.Left || B.Right <= A.Left || A.Bottom <= B.Top || B.Bottom <= A.Top);
  // The layout moves blocks without resizing them.
  QCOMPARE(A.Width(), First.Width());
  if (Entry == "Layered") QVERIFY(A.Bottom < B.Top);
  if (Entry == "Layered left to right") QVERIFY(A.Right < B.Left);
  // The whole layout is one undo step: a single Undo restores both bounds and leaves the stack
  // empty, because Sample cleared it.
  QCOMPARE(F.D->NextUndoAction(), QString("layout"));
  F.D->Undo();
  QCOMPARE(F.D->FindBlock("DiagramBlock1")->BoundsRect(), First);
  QCOMPARE(F.D->FindBlock("DiagramBlock2")->BoundsRect(), Second);
  QVERIFY(!F.D->CanUndo());
}

void TestContextMenu::failedLayoutIsReported() {
  TShownForm F;
  F.Sample();
  const TSquare First = F.Form->AnchorBlock()->BoundsRect();
  QStringList Errors;
  // The error handler is replaced so that the message is captured in Errors.
  F.Form->ContextMenu->ShowError = [&](const QString& M) { Errors << M; };
  // The base layout class fails when applied, reporting "Abstract Error". After the failure the
  // block is unmoved and no undo step is added.
  TDiagramLayout Abstract;
  QVERIFY(!F.Form->ContextMenu->ApplyLayout(&Abstract));
  QCOMPARE(Errors, QStringList{"Abstract Error"});
  QCOMPARE(F.Form->AnchorBlock()->BoundsRect(), First);
  QVERIFY(!F.D->CanUndo());
}

void TestContextMenu::exportWritesTheChosenFile() {
  TShownForm F;
  F.Sample();
  QTemporaryDir Dir;
  QStringList Errors;
  TDiagramContextMenu* M = F.Form->ContextMenu;
  M->ShowError = [&](const QString& E) { Errors << E; };

  // The picture covers the controls with the netto border, at the chosen format.
  M->ChooseExportFile = [&] { return Dir.filePath("sample.png"); };
  std::unique_ptr<QMenu> Menu(M->CreateMenu());
  Find(Menu.get(), "Export picture...")->trigger();
  const QImage Picture(Dir.filePath("sample.png"));
  // The written picture has the pixel size of the netto export area.
  QCOMPARE(Picture.size(), F.D->ExportAreaOf(esNetto).PixelSize);
  QVERIFY(Errors.isEmpty());

  // Cancelled: nothing written, nothing told.
  M->ChooseExportFile = [] { return QString(); };
  QVERIFY(!M->ExportPicture());
  QVERIFY(Errors.isEmpty());

  // A folder that does not exist: told, and false.
  M->ChooseExportFile = [&] { return Dir.filePath("none/sample.svg"); };
  QVERIFY(!M->ExportPicture());
  QCOMPARE(Errors.size(), 1);
}

void TestContextMenu::viewEntryTogglesTheEditor_data() {
  QTest::addColumn<QString>("Entry");
  for (const QString& E : ViewChecks) QTest::newRow(qPrintable(E)) << E;
}

void TestContextMenu::viewEntryTogglesTheEditor() {
  QFETCH(QString, Entry);
  TShownForm F;
  F.Sample();
  // The window starts with every one of them off.
  QVERIFY(!ViewState(F.D, Entry));
  // Each round builds a new menu. The entry shows the state from before the trigger (!On), and
  // triggering flips it, first on and then off.
  for (bool On : {true, false}) {
    std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
    QAction* A = Find(Menu.get(), "View/" + Entry);
    QVERIFY(A->isCheckable());
    QCOMPARE(A->isChecked(), !On);
    A->trigger();
    QCOMPARE(ViewState(F.D, Entry), On);
    // Only this entry's state moved.
    for (const QString& Other : ViewChecks)
      if (Other != Entry) QVERIFY2(!ViewState(F.D, Other), qPrintable(Other));
  }
}

void TestContextMenu::viewChecksMirrorTheEditor() {
  TShownForm F;
  F.Sample();
  TdgDiagram* D = F.D;
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  QCOMPARE(Checked(Menu.get()), QStringList());

  // Set behind the menu's back: the next menu shows it.
  D->SnapGrid()->SetVisible(true);
  D->PageLines()->SetVisible(true);
  Menu.reset(F.Form->ContextMenu->CreateMenu());
  QCOMPARE(Checked(Menu.get()), (QStringList{"Grid", "Page lines"}));
  D->SnapGrid()->SetVisible(false);
  // Snap to grid is checked on its own, even with the grid hidden.
  D->SnapGrid()->SetActive(true);
  Menu.reset(F.Form->ContextMenu->CreateMenu());
  QCOMPARE(Checked(Menu.get()), (QStringList{"Snap to grid", "Page lines"}));

  // One ruler alone is not "Rulers"; the entry then shows both.
  D->LeftRuler()->SetVisible(true);
  Menu.reset(F.Form->ContextMenu->CreateMenu());
  QVERIFY(!Find(Menu.get(), "View/Rulers")->isChecked());
  // Triggering Rulers with only the left ruler showing turns both on, since the entry read as
  // unchecked.
  Find(Menu.get(), "View/Rulers")->trigger();
  QVERIFY(D->TopRuler()->Visible() && D->LeftRuler()->Visible());
  Menu.reset(F.Form->ContextMenu->CreateMenu());
  QCOMPARE(Checked(Menu.get()), (QStringList{"Rulers", "Snap to grid", "Page lines"}));
  // The rulers take room at the edges once shown.
  QVERIFY(D->TopRulerSize() > 0);
  QVERIFY(D->LeftRulerSize() > 0);
}

void TestContextMenu::viewCommandOpensItsWindow_data() {
  QTest::addColumn<QString>("Entry");
  QTest::addColumn<QString>("Title");
  QTest::newRow("page settings") << "Page settings..."
                                 << "Page Settings";
  QTest::newRow("preview") << "Print preview..."
                           << "Diagram Print Preview";
  QTest::newRow("print") << "Print..."
                         << "Print";
}

void TestContextMenu::viewCommandOpensItsWindow() {
  QFETCH(QString, Entry);
  QFETCH(QString, Title);
  // A fake printer is installed, so Print opens its dialog instead of reporting that no printer
  // exists.
  TFakePrinters Printers(true);
  TShownForm F;
  F.Sample();
  const QString Paper = F.D->PageSettings()->PaperName();
  QString Seen;
  // Set before the trigger, because trigger does not return until the dialog is closed.
  WhenModal([&](QWidget* W) {
    Seen = W->windowTitle();
    W->close();
  });
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  Find(Menu.get(), "View/" + Entry)->trigger();
  QCOMPARE(Seen, Title);
  // Closed without OK: nothing printed, the page as it was.
  QCOMPARE(Printers.Printer()->Log, QStringList());
  QCOMPARE(F.D->PageSettings()->PaperName(), Paper);
  QCOMPARE(Printers.Messages, QStringList());
}

void TestContextMenu::pageSettingsFromMenuMoveThePageLines() {
  // No printer is installed: the page settings dialog works without one.
  TFakePrinters Printers(false);
  TShownForm F;
  F.Sample();
  const TDot Before = F.D->PageLinesPageSize();
  // Before the dialog the page is portrait, taller than it is wide.
  QVERIFY(Before.Y > Before.X);
  WhenModal([](QWidget* W) {
    auto* Dialog = qobject_cast<TfmDgrPageSettings*>(W);
    QVERIFY(Dialog);
    Dialog->cbPaperSize->setCurrentIndex(Dialog->cbPaperSize->findText("A5"));
    Dialog->rbLandscape->setChecked(true);
    QTest::mouseClick(Dialog->btOk, Qt::LeftButton);
  });
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  Find(Menu.get(), "View/Page settings...")->trigger();
  const TDiagramPageSettings* S = F.D->PageSettings();
  QCOMPARE(S->PaperId(), 11);
  QCOMPARE(S->Orientation(), dpoLandscape);
  // A5 across, less the inch margins, at 96 dots per inch: 210 - 50.8 by
  // 148 - 50.8 millimetres.
  const TDot After = F.D->PageLinesPageSize();
  // Worked numbers: (210 - 50.8) / 25.4 * 96 is about 601.7 dots across and (148 - 50.8) / 25.4 *
  // 96 about 367.4 down, each allowed one dot of error.
  QVERIFY2(std::abs(After.X - (210 - 50.8) / 25.4 * 96) < 1, qPrintable(QString::number(After.X)));
  QVERIFY2(std::abs(After.Y - (148 - 50.8) / 25.4 * 96) < 1, qPrintable(QString::number(After.Y)));
}

void TestContextMenu::printFromMenu() {
  {
    // Without a printer: told, nothing sent.
    TFakePrinters Printers(false);
    TShownForm F;
    F.Sample();
    std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
    // With no printer no dialog opens, so no WhenModal handler is needed.
    Find(Menu.get(), "View/Print...")->trigger();
    QCOMPARE(Printers.Messages, QStringList{"There is no default printer currently selected"});
  }
  TFakePrinters Printers(true);
  TShownForm F;
  F.Sample();
  WhenModal([](QWidget* W) {
    auto* Dialog = qobject_cast<TfmDgrPrintDialog*>(W);
    QVERIFY(Dialog);
    Dialog->SetCopies(2);
    QTest::mouseClick(Dialog->btOk, Qt::LeftButton);
  });
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  Find(Menu.get(), "View/Print...")->trigger();
  // Two copies of the single page log two page-and-end pairs inside one document.
  QCOMPARE(F.D->PageCount(), 1);
  QCOMPARE(Printers.Printer()->Log,
           (QStringList{"doc:Diagram", "page", "end", "page", "end", "enddoc"}));
  QCOMPARE(Printers.Messages, QStringList());
}

void TestContextMenu::failedPrintIsReported() {
  TFakePrinters Printers(true);
  TShownForm F;
  F.Sample();
  QStringList Errors;
  // Page range errors go to ShowError, not to the print message handler checked elsewhere.
  F.Form->ContextMenu->ShowError = [&](const QString& E) { Errors << E; };
  // A page range that is no number breaks off the job before it starts.
  WhenModal([](QWidget* W) {
    auto* Dialog = qobject_cast<TfmDgrPrintDialog*>(W);
    QVERIFY(Dialog);
    Dialog->SetPageNumbers("a-3");
    QTest::mouseClick(Dialog->btOk, Qt::LeftButton);
  });
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  Find(Menu.get(), "View/Print...")->trigger();
  QCOMPARE(Errors, QStringList{"'a' is not a valid integer value"});
  // The bad range stops the job before anything is sent to the printer.
  QCOMPARE(Printers.Printer()->Log, QStringList());
}

// QTEST_MAIN creates the application object and runs every private slot, each _data slot before
// its test. The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
