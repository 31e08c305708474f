/*
 * Toolbar actions that act on one diagram component, each enabling and checking itself from that
 * diagram's state. Every action adds itself to LiveActions when constructed and removes itself
 * when destroyed; UpdateDiagramActions asks each live action to refresh, both when the event loop
 * is about to wait and right after any action is triggered. The diagram pointer is cleared through
 * a free notification when that component is destroyed. Subclasses override Update and Execute for
 * delete, insert, cancel-insert and connection-line commands.
 */
#include "toolbar/DiagramActions.h"

#include "editor/DiagramSelection.h"
#include "editor/dgDiagram.h"
#include "model/DiagramLine.h"
#include "toolbar/ControlRegistry.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <vector>

namespace {

// Every constructed action that has not been destroyed yet, in order of construction.
std::vector<TDiagramAction*>& LiveActions() {
  static std::vector<TDiagramAction*> List;
  return List;
}

// Connects the idle update once an event dispatcher exists.
void WatchIdle() {
  // Without a dispatcher yet, Watching stays false and a later action's constructor tries again.
  static bool Watching = false;
  if (Watching) return;
  QAbstractEventDispatcher* D = QAbstractEventDispatcher::instance(
      QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
  if (!D) return;
  Watching = true;
  // aboutToBlock fires each time the event loop goes idle, so actions follow state changes without
  // any signal from the diagram.
  QObject::connect(D, &QAbstractEventDispatcher::aboutToBlock, D, &UpdateDiagramActions);
}

}  // namespace

const TEnumInfo& KeepInsertingModeInfo() {
  static const TEnumInfo Info("TKeepInsertingMode",
                              {"kmNever", "kmAlways", "kmOnShiftPressed", "kmLinesOnly"});
  return Info;
}

void UpdateDiagramActions() {
  // An update may destroy actions (a rebuilt toolbar): walk a copy.
  const std::vector<TDiagramAction*> Copy = LiveActions();
  for (TDiagramAction* A : Copy) {
    const auto& L = LiveActions();
    // An action destroyed by an earlier update is no longer listed and is skipped, so no destroyed
    // action is called.
    if (std::find(L.begin(), L.end(), A) != L.end()) A->Update();
  }
}

// ---------------------------------------------------------------- TDiagramAction

const TClassInfo& TDiagramAction::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramAction>("TDiagramAction", &TComponent::StaticClassInfo())
          .Reference("Diagram", &TDiagramAction::Diagram, &TDiagramAction::SetDiagram)
          .Build();
  return Info;
}

TDiagramAction::TDiagramAction(QObject* AParent) : QAction(AParent), TComponent(nullptr) {
  // Registering here and erasing in the destructor keeps LiveActions free of destroyed actions.
  LiveActions().push_back(this);
  WatchIdle();
  // The command changed what every action shows.
  connect(this, &QAction::triggered, this, [this] {
    Execute();
    UpdateDiagramActions();
  });
}

TDiagramAction::~TDiagramAction() {
  EraseOnce(LiveActions(), this);
}

void TDiagramAction::SetDiagram(TdgDiagram* Value) {
  // Setting the same diagram again is a no-op, so the notification is not registered twice.
  if (Value == FDiagram) return;
  // The old diagram is told to stop notifying, and the new one will report its destruction to
  // Notification.
  if (FDiagram) FDiagram->RemoveFreeNotification(this);
  FDiagram = Value;
  if (FDiagram) FDiagram->FreeNotification(this);
}

void TDiagramAction::SetHint(const QString& Value) {
  setToolTip(Value);
  setStatusTip(Value);
}

void TDiagramAction::Update() {
  // The base action is usable whenever a diagram is attached.
  setEnabled(FDiagram != nullptr);
}

void TDiagramAction::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // When the diagram is being destroyed the pointer is dropped and the action disabled at once.
  if (Operation == TOperation::opRemove && FDiagram &&
      AComponent == static_cast<TComponent*>(FDiagram)) {
    FDiagram = nullptr;
    Update();
  }
}

// ---------------------------------------------------------------- TDiagramDelete

const TClassInfo& TDiagramDelete::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramDelete>("TDiagramDelete", &TDiagramAction::StaticClassInfo())
          .Bool("OnlyFocused", &TDiagramDelete::OnlyFocused, &TDiagramDelete::SetOnlyFocused, false)
          .Build();
  return Info;
}

TDiagramDelete::TDiagramDelete(QObject* AParent) : TDiagramAction(AParent) {
  SetHint(QStringLiteral("Delete"));
}

bool TDiagramDelete::MayAct() const {
  // With OnlyFocused, deleting needs the diagram to hold keyboard focus.
  return Diagram() && (!FOnlyFocused || Diagram()->hasFocus());
}

void TDiagramDelete::Update() {
  TdgDiagram* D = Diagram();
  // MayAct comes first and is false without a diagram, so D is not used when null.
  setEnabled(MayAct() && D->SelectedCount() > 0 && D->MouseState() == msBrowsing &&
             !D->EditingText());
}

bool TDiagramDelete::Execute() {
  if (!MayAct()) return false;
  Diagram()->DeleteSelecteds();
  return true;
}

// ---------------------------------------------------------------- TDiagramInsertBlock

const TClassInfo& TDiagramInsertBlock::StaticClassInfo() {
  using A = TDiagramInsertBlock;
  static const TClassInfo Info =
      TClassBuilder<A>("TDiagramInsertBlock", &TDiagramAction::StaticClassInfo())
          .String("DControlID", &A::DControlID, &A::SetDControlID)
          .Enum("KeepInsertingMode", KeepInsertingModeInfo(), &A::KeepInsertingMode,
                &A::SetKeepInsertingMode, std::optional(kmNever))
          .Build();
  return Info;
}

TDiagramInsertBlock::TDiagramInsertBlock(QObject* AParent) : TDiagramAction(AParent) {
  setCheckable(true);
}

bool TDiagramInsertBlock::KeepInserting() const {
  // Decides whether the diagram stays in insert mode after one insertion.
  switch (FKeepInsertingMode) {
    case kmNever:
      return false;
    case kmAlways:
      return true;
    case kmOnShiftPressed:
      // The key state is read when the action is triggered.
      return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case kmLinesOnly: {
      // Only controls whose registered class is a diagram line keep inserting; an unknown
      // identifier does not.
      const TRegDControl* Entry = DControlRegistry()->FindByID(FDControlID);
      return Entry &&
             ClassInheritsFrom(Entry->DControlClass(), TCustomDiagramLine::StaticClassInfo());
    }
  }
  return false;
}

void TDiagramInsertBlock::Update() {
  TdgDiagram* D = Diagram();
  setEnabled(D != nullptr);
  const TDiagramControl* Armed = D ? D->InsertDControl() : nullptr;
  // The action shows as checked while the diagram is armed with a control of this identifier.
  setChecked(Armed && Armed->DControlID() == FDControlID);
}

bool TDiagramInsertBlock::Execute() {
  if (!Diagram()) return false;
  // The choice to keep inserting is fixed when inserting starts.
  Diagram()->StartInsertingControl(FDControlID, KeepInserting());
  return true;
}

// ---------------------------------------------------------------- TDiagramCancelInsert

const TClassInfo& TDiagramCancelInsert::StaticClassInfo() {
  static const TClassInfo Info = TClassBuilder<TDiagramCancelInsert>(
                                     "TDiagramCancelInsert", &TDiagramAction::StaticClassInfo())
                                     .Build();
  return Info;
}

TDiagramCancelInsert::TDiagramCancelInsert(QObject* AParent) : TDiagramAction(AParent) {
  SetHint(QStringLiteral("Cancel inserting"));
  setCheckable(true);
}

void TDiagramCancelInsert::Update() {
  TdgDiagram* D = Diagram();
  setEnabled(D != nullptr);
  // Checked exactly when the diagram has nothing armed to insert.
  setChecked(D && !D->InsertDControl());
}

bool TDiagramCancelInsert::Execute() {
  if (!Diagram()) return false;
  Diagram()->CancelInsertingBlock();
  return true;
}

// ---------------------------------------------------------------- TDiagramConnectionId

const TClassInfo& TDiagramConnectionId::StaticClassInfo() {
  using A = TDiagramConnectionId;
  static const TClassInfo Info =
      TClassBuilder<A>("TDiagramConnectionId", &TDiagramAction::StaticClassInfo())
          .String("ConnectionLineID", &A::ConnectionLineID, &A::SetConnectionLineID)
          .Build();
  return Info;
}

TDiagramConnectionId::TDiagramConnectionId(QObject* AParent) : TDiagramAction(AParent) {
  setCheckable(true);
}

void TDiagramConnectionId::Update() {
  TdgDiagram* D = Diagram();
  setEnabled(D != nullptr);
  // Checked while the diagram uses this action's line identifier for new connections.
  setChecked(D && D->ConnectionLineId() == FConnectionLineID);
}

bool TDiagramConnectionId::Execute() {
  TdgDiagram* D = Diagram();
  if (!D) return false;
  // Toggles: triggering when this identifier is already in use sets an empty identifier; otherwise
  // it sets this one.
  D->SetConnectionLineId(D->ConnectionLineId() != FConnectionLineID ? FConnectionLineID
                                                                    : QString());
  return true;
}
