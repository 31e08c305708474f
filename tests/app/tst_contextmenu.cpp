// The editor's context menu in the main window. The window's source is
// compiled into this test.
#include "app/fMain.cpp"

#include "app/DiagramContextMenu.h"
#include "layout/DiagramLayout.h"

#include <QClipboard>
#include <QMenu>
#include <QtTest>
#include <memory>

namespace {

QPoint WidgetPixel(TdgDiagram* D, TDot P) {
  const TDot C = D->ClientToCanvas(P);
  return QPoint(qRound(C.X), qRound(C.Y)) + D->ClientOrigin();
}

// "Text" for an enabled entry, "(Text)" for a disabled one; submenus as "Text>".
QStringList Entries(const QMenu* Menu) {
  QStringList R;
  for (QAction* A : Menu->actions()) {
    if (A->isSeparator()) continue;
    QString T = A->text() + (A->menu() ? ">" : "");
    R << (A->isEnabled() ? T : "(" + T + ")");
  }
  return R;
}

QAction* Find(QMenu* Menu, const QString& APath) {
  QAction* Found = nullptr;
  for (const QString& Part : APath.split('/')) {
    Found = nullptr;
    for (QAction* A : Menu->actions())
      if (A->text() == Part) Found = A;
    if (!Found) return nullptr;
    if (Found->menu()) Menu = Found->menu();
  }
  return Found;
}

struct TShownForm {
  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();
  TdgDiagram* D = Form->dgDiagram1;
  TShownForm() {
    Form->show();
    if (!QTest::qWaitForWindowExposed(Form.get())) qFatal("window not shown");
  }
  // The sample of two blocks and three lines, as the base of the undo stack.
  void Sample() {
    Form->Button1Click(Form->Button1);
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
};

void TestContextMenu::entriesFollowTheEditor_data() {
  QTest::addColumn<int>("Selected");
  QTest::addColumn<bool>("Sample");
  QTest::addColumn<QStringList>("Expected");
  QTest::newRow("empty") << 0 << false
                         << QStringList{"(Undo)", "(Redo)", "(Cut)", "(Copy)", "(Paste)",
                                        "(Delete)", "(Select all)", "(Group)", "(Ungroup)",
                                        "(Bring to front)", "(Send to back)", "(Layout>)",
                                        "(Export picture...)"};
  QTest::newRow("nothing selected")
      << 0 << true
      << QStringList{"(Undo)", "(Redo)", "(Cut)", "(Copy)", "(Paste)", "(Delete)", "Select all",
                     "(Group)", "(Ungroup)", "(Bring to front)", "(Send to back)", "Layout>",
                     "Export picture..."};
  QTest::newRow("one block")
      << 1 << true
      << QStringList{"(Undo)", "(Redo)", "Cut", "Copy", "(Paste)", "Delete", "Select all",
                     "(Group)", "(Ungroup)", "Bring to front", "Send to back", "Layout>",
                     "Export picture..."};
  QTest::newRow("two blocks")
      << 2 << true
      << QStringList{"(Undo)", "(Redo)", "Cut", "Copy", "(Paste)", "Delete", "Select all",
                     "Group", "(Ungroup)", "Bring to front", "Send to back", "Layout>",
                     "Export picture..."};
}

void TestContextMenu::entriesFollowTheEditor() {
  QFETCH(int, Selected);
  QFETCH(bool, Sample);
  QFETCH(QStringList, Expected);
  QGuiApplication::clipboard()->clear();
  TShownForm F;
  if (Sample) F.Sample();
  for (int I = 0; I < Selected; ++I) F.D->Blocks(I)->SetSelected(true);
  std::unique_ptr<QMenu> Menu(F.Form->ContextMenu->CreateMenu());
  QCOMPARE(Entries(Menu.get()), Expected);
  QCOMPARE(Entries(Find(Menu.get(), "Layout")->menu()),
           (QStringList{"Layered", "Layered left to right", "Force-directed", "Circular",
                        "Radial"}));

  // The commands reach the editor: grouping, then undo and ungroup offered.
  if (Selected == 2) {
    Find(Menu.get(), "Group")->trigger();
    QCOMPARE(F.D->NextUndoAction(), QString("group"));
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
  QCOMPARE(F.D->DControlAtPos(P), Second);
  QVERIFY(!Second->Selected());
  // Through the window, as the window system delivers it: the press, then
  // the context menu request that Qt makes of it.
  QTest::mouseClick(F.Form->windowHandle(), Qt::RightButton, {},
                    F.D->mapTo(F.Form.get(), WidgetPixel(F.D, P)));
  QTRY_VERIFY(F.Form->ContextMenu->OpenMenu());
  QMenu* Menu = F.Form->ContextMenu->OpenMenu();
  QTRY_VERIFY(Menu->isVisible());
  QVERIFY(Second->Selected());
  QVERIFY(Find(Menu, "Delete")->isEnabled());
  Find(Menu, "Delete")->trigger();
  Menu->close();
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
  Find(Menu.get(), "Layout/" + Entry)->trigger();
  const TSquare A = F.D->FindBlock("DiagramBlock1")->BoundsRect();
  const TSquare B = F.D->FindBlock("DiagramBlock2")->BoundsRect();
  // The sample's second block lies inside the first's span; laid out, they are apart.
  QVERIFY(A.Left != First.Left || A.Top != First.Top);
  QVERIFY(A.Right <= B.Left || B.Right <= A.Left || A.Bottom <= B.Top || B.Bottom <= A.Top);
  QCOMPARE(A.Width(), First.Width());
  if (Entry == "Layered") QVERIFY(A.Bottom < B.Top);
  if (Entry == "Layered left to right") QVERIFY(A.Right < B.Left);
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
  F.Form->ContextMenu->ShowError = [&](const QString& M) { Errors << M; };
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

QTEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
