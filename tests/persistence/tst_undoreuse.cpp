// The undo stack copies a control's record from the last push while the
// control's change stamp stays. These tests change every published property of
// every control class (and of their fonts, pens, brushes, text cells, link
// points and handles) one at a time, push, and check that the pushed state has
// the bytes of a fresh write: a setter that changes recorded state without
// moving the stamp fails here.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramControl.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "persistence/DiagramSnapshot.h"
#include "persistence/DiagramUndoStack.h"
#include "platform/Classes.h"
#include "DiagramWindow.h"

#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Pushes check every reused record against a fresh write.
struct TCheckedWindow : TWindow {
  TCheckedWindow() {
    Diagram->resize(800, 600);
    Stack()->SetVerifyReuse(true);
  }
};

// One change of a property to another value of its kind; false when the kind
// has no such change here.
bool ChangeValue(TPersistent* Target, const TPropInfo& P) {
  switch (P.Kind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Char:
      P.SetOrd(Target, P.GetOrd(Target) + 3);
      return true;
    case TPropKind::Enumeration: {
      const int N = P.Enum ? P.Enum->Count() : 2;
      P.SetOrd(Target, (P.GetOrd(Target) + 1) % std::max(N, 1));
      return true;
    }
    case TPropKind::Boolean:
      P.SetOrd(Target, P.GetOrd(Target) ? 0 : 1);
      return true;
    case TPropKind::Set:
      P.SetOrd(Target, P.GetOrd(Target) ^ 1);
      return true;
    case TPropKind::Float:
      P.SetFloat(Target, P.GetFloat(Target) + 7.5);
      return true;
    case TPropKind::String:
      P.SetStr(Target, P.GetStr(Target) + QStringLiteral("x"));
      return true;
    case TPropKind::Color:
      P.SetOrd(Target, P.GetOrd(Target) == 0x00204060 ? 0x00FF8000 : 0x00204060);
      return true;
    case TPropKind::Cursor:
      P.SetOrd(Target, P.GetOrd(Target) == -3 ? -2 : -3);
      return true;
    case TPropKind::Class:
    case TPropKind::Component:
      return false;
  }
  return false;
}

// A change to make and its name, for the messages.
struct TChange {
  QString Path;
  std::function<void()> Apply;
};

void CollectChanges(TPersistent* Target, const QString& APath, std::vector<TChange>& AOut,
                    int ADepth = 0);

void CollectCollection(TCollection* C, const QString& APath, std::vector<TChange>& AOut,
                       int ADepth) {
  if (!C || ADepth > 3) return;
  AOut.push_back({APath + QStringLiteral(".Add"), [C] { C->Add(); }});
  for (int I = 0; I < C->Count(); ++I)
    CollectChanges(C->Items(I), QStringLiteral("%1[%2]").arg(APath).arg(I), AOut, ADepth + 1);
}

void CollectChanges(TPersistent* Target, const QString& APath, std::vector<TChange>& AOut,
                    int ADepth) {
  if (!Target || ADepth > 3) return;
  for (const TPropInfo* P : Target->ClassInfo()->AllProps()) {
    const QString Path = APath + QLatin1Char('.') + P->Name;
    if (P->Kind == TPropKind::Class) {
      TPersistent* Sub = P->GetObj ? P->GetObj(Target) : nullptr;
      if (auto* C = dynamic_cast<TCollection*>(Sub))
        CollectCollection(C, Path, AOut, ADepth + 1);
      else
        CollectChanges(Sub, Path, AOut, ADepth + 1);
      continue;
    }
    if (!P->IsWritable() || P->Kind == TPropKind::Component) continue;
    AOut.push_back({Path, [Target, P] { ChangeValue(Target, *P); }});
  }
}

// A control of the class named, with a block and a line beside it so that
// reused and rewritten records sit side by side.
TDiagramControl* AddControl(TCheckedWindow& W, const TClassInfo* Info) {
  TDiagramBlock* Left = W.Block("Left", 10, 10);
  auto* C = dynamic_cast<TDiagramControl*>(Info->CreateComponent(W.Form.get()));
  if (!C) return nullptr;
  C->SetName("Subject");
  if (auto* Block = dynamic_cast<TCustomDiagramBlock*>(C))
    Block->SetBoundsRect({200, 100, 300, 180});
  C->SetDiagram(W.Diagram);
  auto* Line = new TDiagramLine(W.Form.get());
  Line->SetName("Joint");
  Line->SetDiagram(W.Diagram);
  Line->SourceLinkPoint()->SetAnchorLink(Left->LinkPoints()->Items(0));
  return C;
}

std::vector<const TClassInfo*> ControlClasses() {
  std::vector<const TClassInfo*> List;
  for (const TClassInfo* Info : RegisteredClasses())
    if (Info->CreateComponent && Info->InheritsFrom(&TDiagramControl::StaticClassInfo()))
      List.push_back(Info);
  return List;
}

}  // namespace

class TstUndoReuse : public QObject {
  Q_OBJECT
 private slots:
  void everyPropertyChangeIsPushed_data() {
    QTest::addColumn<QString>("ClassName");
    const TCheckedWindow Registering;  // an editor registers the control classes
    for (const TClassInfo* Info : ControlClasses())
      QTest::newRow(qPrintable(Info->Name)) << Info->Name;
  }
  void everyPropertyChangeIsPushed() {
    QFETCH(QString, ClassName);
    const TClassInfo* Info = FindClassInfo(ClassName);
    QVERIFY(Info);
    TCheckedWindow W;
    TDiagramControl* C = AddControl(W, Info);
    if (!C) QSKIP("not a control that can be created by name");
    W.Diagram->ClearUndoStack();

    std::vector<TChange> Changes;
    CollectChanges(C, ClassName, Changes);
    CollectCollection(C->TextCells(), ClassName + ".TextCells", Changes, 1);
    CollectCollection(C->LinkPoints(), ClassName + ".LinkPoints", Changes, 1);
    CollectCollection(C->Handles(), ClassName + ".Handles", Changes, 1);
    Changes.push_back({ClassName + ".DControlID", [C] { C->SetDControlID("Other"); }});
    Changes.push_back({ClassName + ".Collapsed", [C] { C->SetCollapsed(!C->Collapsed()); }});
    QVERIFY(Changes.size() > 10);

    int Reused = 0;
    QStringList Stale;
    for (const TChange& Change : Changes) {
      try {
        Change.Apply();
      } catch (const std::exception&) {
        continue;  // a value the setter refuses
      }
      try {
        W.Diagram->PushUndoStack("change");
      } catch (const std::exception&) {
        Stale << Change.Path;
      }
      Reused += W.Diagram->UndoStack()->ReusedRecords();
    }
    QVERIFY2(Stale.isEmpty(), qPrintable("pushed without the change: " + Stale.join(", ")));
    // The neighbours' records were reused all along.
    QVERIFY(Reused >= static_cast<int>(Changes.size()));
  }

  // Renaming a block changes the records of the lines and the group that
  // name it, though they did not change themselves.
  void renameRewritesReferences() {
    TCheckedWindow W;
    TDiagramBlock* B = W.Block("Target", 10, 10);
    W.Line("Line1", B, 0, W.Block("Other", 200, 10), 0);
    W.Diagram->ClearUndoStack();
    B->SetName("Renamed");
    W.Diagram->PushUndoStack("rename");
    QVERIFY(W.Diagram->UndoStack()->Items(1)->State.contains("__QZOwner___.Renamed"));
    TGroupBlock* G = W.Diagram->AddGroup();
    G->Members()->Add(B);
    W.Diagram->PushUndoStack("group");
    B->SetName("Member");
    W.Diagram->PushUndoStack("rename");
    QVERIFY(W.Diagram->UndoStack()->Items(3)->State.contains("__QZOwner___.Member"));
  }

  // A control that gets its first name (a new one) leaves the records of the
  // others to be copied.
  void newControlsKeepRecordsReused() {
    TCheckedWindow W;
    W.Block("Block1", 10, 10);
    W.Diagram->ClearUndoStack();
    W.Block("Block2", 200, 10);
    W.Diagram->PushUndoStack("insert");
    QCOMPARE(W.Diagram->UndoStack()->ReusedRecords(), 1);
  }

  // Settings of the editor decide what controls write: a change of them
  // rewrites every record.
  void editorSettingsRewriteRecords() {
    TCheckedWindow W;
    W.Block("Block1", 10, 10);
    W.Diagram->ClearUndoStack();
    W.Diagram->PushUndoStack("same");
    QCOMPARE(W.Diagram->UndoStack()->ReusedRecords(), 1);
    W.Diagram->SetStoreEmptyCells(!W.Diagram->StoreEmptyCells());
    W.Diagram->PushUndoStack("settings");
    QCOMPARE(W.Diagram->UndoStack()->ReusedRecords(), 0);
  }
};

QTEST_MAIN(TstUndoReuse)
#include "tst_undoreuse.moc"
