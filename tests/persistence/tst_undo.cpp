// The undo stack: whole snapshots after each action, undone and redone by
// rebuilding the diagram from them.
#include "editor/DiagramSelection.h"
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "persistence/DiagramSnapshot.h"
#include "persistence/DiagramUndoStack.h"
#include "platform/SysUtils.h"
#include "DiagramWindow.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// Records which components went away.
class TWatcher : public TComponent {
 public:
  TWatcher() : TComponent(nullptr) {}
  QStringList Gone;
  void Watch(TComponent* C) { C->FreeNotification(this); }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) Gone << AComponent->Name();
  }
};


}  // namespace

class TestUndo : public QObject {
  Q_OBJECT
 private slots:
  void newEditorHasOnlyItsBase() {
    TWindow W;
    QCOMPARE(W.Stack()->Count(), 1);
    QCOMPARE(W.Stack()->Current(), 0);
    QCOMPARE(W.Stack()->Items(0)->ActionName, QString());
    QCOMPARE(W.Stack()->Items(0)->State, W.Bytes());
    QCOMPARE(W.Diagram->NextUndoAction(), QString());
    QCOMPARE(W.Diagram->NextRedoAction(), QString());
    QVERIFY(!W.Diagram->CanUndo());
    QVERIFY(!W.Diagram->CanRedo());
    W.Block("Kept", 0, 0);
    W.Diagram->Undo();
    W.Diagram->Redo();
    QCOMPARE(W.Names(), QString("Kept"));
    QCOMPARE(W.Stack()->Current(), 0);
  }

  void undoAndRedoAnInsert() {
    TWindow W;
    const QByteArray Empty = W.Bytes();
    W.Block("DiagramBlock1", 16, 24);
    W.Diagram->PushUndoStack("insert");
    const QByteArray After = W.Bytes();
    QCOMPARE(W.Diagram->NextUndoAction(), QString("insert"));
    QVERIFY(W.Diagram->CanUndo());

    W.Diagram->Undo();
    QCOMPARE(W.Diagram->DControlCount(), 0);
    QCOMPARE(W.Form->ComponentCount(), 1);  // the block is destroyed, not only removed
    QCOMPARE(W.Bytes(), Empty);
    QCOMPARE(W.Diagram->NextUndoAction(), QString());
    QCOMPARE(W.Diagram->NextRedoAction(), QString("insert"));
    QVERIFY(!W.Diagram->CanUndo());
    QVERIFY(W.Diagram->CanRedo());

    W.Diagram->Redo();
    TDiagramBlock* B = W.Find<TDiagramBlock>("DiagramBlock1");
    QVERIFY(B);
    QCOMPARE(B->Left(), 16.0);
    QCOMPARE(B->Top(), 24.0);
    QCOMPARE(W.Bytes(), After);
    QCOMPARE(W.Diagram->NextUndoAction(), QString("insert"));
    QCOMPARE(W.Diagram->NextRedoAction(), QString());
  }

  void aPushAfterUndoDropsTheRedoStates() {
    TWindow W;
    TDiagramBlock* B = W.Block("DiagramBlock1", 0, 0);
    W.Diagram->PushUndoStack("insert");
    B->SetLeft(40);
    W.Diagram->PushUndoStack("move");
    W.Diagram->Undo();
    QCOMPARE(W.Find<TDiagramBlock>("DiagramBlock1")->Left(), 0.0);
    QCOMPARE(W.Diagram->NextRedoAction(), QString("move"));
    W.Block("DiagramBlock2", 100, 0);
    W.Diagram->PushUndoStack("insert");
    QCOMPARE(W.Diagram->NextRedoAction(), QString());
    QCOMPARE(W.Stack()->Count(), 3);
    QCOMPARE(W.Stack()->Current(), 2);
    W.Diagram->Redo();  // nothing left to redo
    QCOMPARE(W.Names(), QString("DiagramBlock1,DiagramBlock2"));
  }

  void tenStatesAtMost() {
    TWindow W;
    for (int I = 1; I <= 10; ++I) {
      W.Block(QString("B%1").arg(I), 10.0 * I, 0);
      W.Diagram->PushUndoStack(QString("insert %1").arg(I));
    }
    QCOMPARE(W.Stack()->Count(), 10);
    QCOMPARE(W.Stack()->Current(), 9);
    int Undone = 0;
    while (W.Diagram->CanUndo()) {
      W.Diagram->Undo();
      ++Undone;
    }
    QCOMPARE(Undone, 9);
    // The base went first; the oldest state is the one after the first action.
    QCOMPARE(W.Names(), QString("B1"));
    QCOMPARE(W.Diagram->NextUndoAction(), QString("insert 1"));
    QCOMPARE(W.Diagram->NextRedoAction(), QString("insert 2"));
    while (W.Diagram->CanRedo()) W.Diagram->Redo();
    QCOMPARE(W.Diagram->DControlCount(), 10);
    QCOMPARE(W.Diagram->NextUndoAction(), QString("insert 10"));
  }

  void clearMakesTheDiagramTheBase() {
    TWindow W;
    W.Block("B1", 0, 0);
    W.Diagram->PushUndoStack("insert");
    W.Block("B2", 100, 0);
    W.Diagram->ClearUndoStack();
    QCOMPARE(W.Stack()->Count(), 1);
    QCOMPARE(W.Stack()->Current(), 0);
    QCOMPARE(W.Stack()->Items(0)->State, W.Bytes());
    QVERIFY(!W.Diagram->CanUndo());
    QVERIFY(!W.Diagram->CanRedo());
  }

  // After a restore the controls are new objects with the snapshot's names,
  // places and connections, and nothing is selected.
  void restoredControlsAreNewAndKeepTheirConnections() {
    TWindow W;
    TDiagramBlock* A = W.Block("A", 0, 0);
    TDiagramBlock* B = W.Block("B", 200, 0);
    W.Line("L", A, 1, B, 3);
    A->SetSelected(true);
    B->SetSelected(true);
    W.Diagram->PushUndoStack("insert");
    const QByteArray Before = W.Bytes();
    TWatcher Watcher;
    for (const char* N : {"A", "B", "L"}) Watcher.Watch(W.Diagram->FindDControl(N));
    W.Diagram->DeleteSelecteds();
    QCOMPARE(W.Diagram->NextUndoAction(), QString("delete"));

    W.Diagram->Undo();
    Watcher.Gone.sort();
    QCOMPARE(Watcher.Gone, QStringList({"A", "B", "L"}));  // nothing held before is left
    QCOMPARE(W.Names(), QString("A,B,L"));
    QCOMPARE(W.Diagram->SelectedCount(), 0);
    auto* L = dynamic_cast<TDiagramLine*>(W.Diagram->FindDControl("L"));
    QVERIFY(L);
    QCOMPARE(L->SourceLinkPoint()->Anchor(), W.Find("A"));
    QCOMPARE(L->SourceLinkPoint()->AnchorIndex(), 1);
    QCOMPARE(L->TargetLinkPoint()->Anchor(), W.Find("B"));
    QCOMPARE(L->TargetLinkPoint()->AnchorIndex(), 3);
    // Mirrored on the blocks' link points.
    QCOMPARE(W.Find("A")->LinkPoints()->Items(1)->AnchoredCount(), 1);
    QCOMPARE(W.Find("A")->LinkPoints()->Items(1)->GetAnchoredItem(0), L->SourceLinkPoint());
    QCOMPARE(W.Find("B")->LinkPoints()->Items(3)->GetAnchoredItem(0), L->TargetLinkPoint());
    // The selection is not part of the state: the bytes differ only there.
    W.Find("A")->SetSelected(true);
    W.Find("B")->SetSelected(true);
    QCOMPARE(W.Bytes(), Before);
  }

  // The commands of the editor push their states under their names.
  void commandsPushTheirStates_data() {
    QTest::addColumn<QString>("Command");
    QTest::addColumn<QString>("Names");  // after the command
    QTest::newRow("delete") << "delete" << "G";
    QTest::newRow("group") << "group" << "A,B,G,___dgrGroup___1";
    QTest::newRow("ungroup") << "ungroup" << "A,B";
  }
  void commandsPushTheirStates() {
    QFETCH(QString, Command);
    QFETCH(QString, Names);
    TWindow W;
    TDiagramBlock* A = W.Block("A", 0, 0);
    TDiagramBlock* B = W.Block("B", 200, 0);
    if (Command == "ungroup") {
      TGroupBlock* G = W.Diagram->AddGroup();
      G->Members()->Add(A);
      G->Members()->Add(B);
      G->SetSelected(true);
    } else {
      W.Block("G", 400, 0);
      A->SetSelected(true);
      B->SetSelected(true);
    }
    W.Diagram->ClearUndoStack();
    const QString Start = W.Names();
    const QByteArray StartBytes = W.Bytes();
    if (Command == "delete") W.Diagram->DeleteSelecteds();
    if (Command == "group") W.Diagram->GroupSelectedBlocks();
    if (Command == "ungroup") W.Diagram->UngroupSelectedBlocks();
    QCOMPARE(W.Names(), Names);
    QCOMPARE(W.Diagram->NextUndoAction(), Command);
    const QByteArray AfterBytes = W.Bytes();
    W.Diagram->Undo();
    QCOMPARE(W.Names(), Start);
    QCOMPARE(W.Bytes(), StartBytes);
    W.Diagram->Redo();
    QCOMPARE(W.Names(), Names);
    QCOMPARE(W.Bytes(), AfterBytes);
  }

  void settingsComeBackWithTheirState() {
    TWindow W;
    W.Diagram->SetZoom(150);
    W.Diagram->SnapGrid()->SetActive(true);
    W.Diagram->SetStoreEmptyCells(false);  // not streamed: stays as it is
    W.Block("B1", 0, 0);
    W.Diagram->PushUndoStack("insert");
    W.Diagram->SetZoom(300);
    W.Diagram->SnapGrid()->SetActive(false);
    W.Diagram->SetShowLinkPoints(false);
    W.Block("B2", 100, 0);
    W.Diagram->PushUndoStack("insert");
    W.Diagram->Undo();
    QCOMPARE(W.Diagram->Zoom(), 150);
    QVERIFY(W.Diagram->SnapGrid()->Active());
    QVERIFY(W.Diagram->ShowLinkPoints());
    W.Diagram->Undo();  // the base: a new editor's settings
    QCOMPARE(W.Diagram->Zoom(), 100);
    QVERIFY(!W.Diagram->SnapGrid()->Active());
    W.Diagram->Redo();
    W.Diagram->Redo();
    QCOMPARE(W.Diagram->Zoom(), 300);
    QVERIFY(!W.Diagram->ShowLinkPoints());
  }

  // Restoring fires no change or insertion events; the removal of the
  // controls it replaces is reported.
  void restoringFiresNoChangeOrInsertEvents() {
    TWindow W;
    W.Line("L", W.Block("A", 0, 0), 0, W.Block("B", 200, 0), 0);
    W.Diagram->PushUndoStack("insert");
    QStringList Events;
    W.Diagram->OnModified = [&](TPersistent*) { Events << "modified"; };
    W.Diagram->OnInsertDControl = [&](TPersistent*, TDiagramControl*) { Events << "insert"; };
    W.Diagram->OnInsertBlock = [&](TPersistent*, TCustomDiagramBlock*) { Events << "block"; };
    W.Diagram->OnInsertLink = [&](TPersistent*, TCustomDiagramLine*) { Events << "link"; };
    int Removed = 0;
    W.Diagram->OnRemoveDControl = [&](TPersistent*, TDiagramControl*) { ++Removed; };
    W.Diagram->Undo();
    W.Diagram->Redo();
    QVERIFY2(Events.isEmpty(), qPrintable(Events.join(',')));
    QCOMPARE(Removed, 3);  // by the undo; the redo starts from the empty base
    // Editing afterwards reports changes again.
    W.Block("C", 400, 0);
    QVERIFY(Events.contains("modified"));
    QVERIFY(Events.contains("insert"));
  }

  // A state that cannot be read: the error passes on, Current stays and the
  // editor is left cleared, with nothing of the failed read in the window.
  void aFailedUndoLeavesTheEditorCleared() {
    TWindow W;
    W.Block("A", 0, 0);
    W.Diagram->PushUndoStack("insert");
    W.Block("B", 100, 0);
    W.Diagram->PushUndoStack("insert");
    QByteArray& State = W.Stack()->Items(1)->State;
    State.truncate(State.size() - 3);
    QVERIFY_THROWS_EXCEPTION(EReadError, W.Diagram->Undo());
    QCOMPARE(W.Stack()->Current(), 2);
    QCOMPARE(W.Diagram->DControlCount(), 0);
    QCOMPARE(W.Form->ComponentCount(), 1);
    QCOMPARE(W.Diagram->Name(), QString("dgDiagram1"));
    // The other states still work.
    W.Diagram->Redo();  // nothing: Current is the last
    QCOMPARE(W.Diagram->DControlCount(), 0);
    W.Stack()->Items(1)->State = W.Stack()->Items(2)->State;
    W.Diagram->Undo();
    QCOMPARE(W.Names(), QString("A,B"));
  }

  void loadingAFileMakesItTheBase() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("d.txt");
    TWindow W;
    W.Block("A", 0, 0);
    W.Diagram->SaveToFile(Path);
    W.Diagram->PushUndoStack("insert");
    W.Block("B", 100, 0);
    W.Diagram->PushUndoStack("insert");
    W.Diagram->LoadFromFile(Path);
    QCOMPARE(W.Names(), QString("A"));
    QCOMPARE(W.Stack()->Count(), 1);
    QCOMPARE(W.Stack()->Items(0)->State, W.Bytes());
    QVERIFY(!W.Diagram->CanUndo());

    // A file that fails keeps the states.
    W.Block("C", 200, 0);
    W.Diagram->PushUndoStack("insert");
    QFile Bad(Dir.filePath("bad.txt"));
    QVERIFY(Bad.open(QIODevice::WriteOnly));
    Bad.write("object TdgDiagram\r\n  object X: TNoSuchControl\r\n  end\r\nend\r\n");
    Bad.close();
    QVERIFY_THROWS_EXCEPTION(Exception, W.Diagram->LoadFromFile(Bad.fileName()));
    QCOMPARE(W.Diagram->DControlCount(), 0);
    QCOMPARE(W.Stack()->Count(), 2);
    W.Diagram->Undo();
    QCOMPARE(W.Names(), QString("A"));
  }

  // An editor placed by a layout keeps its place when a state or a file
  // that was written at another size is read.
  void aLaidOutEditorKeepsItsGeometry() {
    QWidget Host;
    auto* Layout = new QVBoxLayout(&Host);
    TComponent Form(nullptr);
    auto* D = new TdgDiagram(&Form);
    Layout->addWidget(D);
    Host.resize(500, 400);
    Host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Host));
    const QRect Placed = D->geometry();
    QVERIFY(Placed.width() > 200);
    const QByteArray Small = D->UndoStack()->Items(0)->State;  // taken at 200 x 200
    D->PushUndoStack("resize");
    D->Undo();
    QCOMPARE(D->geometry(), Placed);
    QBuffer Read;
    Read.setData(Small);
    Read.open(QIODevice::ReadOnly);
    D->LoadFromStream(&Read);
    QCOMPARE(D->geometry(), Placed);
    // A free editor takes the stream's size.
    TWindow W;
    W.Diagram->resize(300, 300);
    QBuffer In;
    In.setData(Small);
    In.open(QIODevice::ReadOnly);
    W.Diagram->LoadFromStream(&In);
    QCOMPARE(W.Diagram->size(), QSize(200, 200));
  }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
