// TdgDiagram: groups, the selection frame and the commands on the selection.
#include "editor/DiagramSelection.h"
#include "editor/dgDiagram.h"
#include "editor/dgDiagramHost.h"
#include "model/GroupBlock.h"
#include "platform/ScopeGuard.h"

// ---------------------------------------------------------------- selection frame

void TdgDiagram::CreateSelectionFrame() {
  auto* Frame = new TSelectionBlock(nullptr);
  // Attached without entering the lists: it is never hit, painted or streamed
  // as a control, yet asks this diagram for coordinates and the selection.
  Frame->FHost = FHost.get();
  Frame->FDiagram = this;
  Frame->RecreateDgrDrawer();
  Frame->UpdateBlockHandles();
  FSelBlock = Frame;
}

void TdgDiagram::FreeSelectionFrame() {
  if (!FSelBlock) return;
  TCustomDiagramBlock* Frame = FSelBlock;
  FSelBlock = nullptr;
  // Detached by hand, as it was attached: it was never in the lists.
  Frame->FHost = nullptr;
  Frame->FDiagram = nullptr;
  delete Frame;
}

TSelectionBlock* TdgDiagram::SelectionFrame() const {
  return static_cast<TSelectionBlock*>(FSelBlock);
}

TSquare TdgDiagram::SelectionBounds(bool ABlocksOnly, double AAngle) const {
  return FSelection->Bounds(ABlocksOnly, AAngle);
}

// ---------------------------------------------------------------- groups

TGroupBlock* TdgDiagram::AddGroup() {
  const TClassInfo* Class =
      FCustomGroupBlockClass ? FCustomGroupBlockClass : &TGroupBlock::StaticClassInfo();
  TComponent* GroupOwner = Owner() ? Owner() : this;
  TComponent* Made = Class->CreateComponent ? Class->CreateComponent(GroupOwner) : nullptr;
  auto* Group = dynamic_cast<TGroupBlock*>(Made);
  if (!Group) {
    // A custom class that is no group falls back to the plain group.
    delete Made;
    Group = new TGroupBlock(GroupOwner);
  }
  Group->SetName(FindCompName(Group, QStringLiteral("___dgrGroup___")));
  Group->SetDiagram(this);
  return Group;
}

TGroupBlock* TdgDiagram::GroupSelectedBlocks() {
  BeginUpdateSel();
  const auto EndSel = OnScopeExit([this] { EndUpdateSel(); });
  TGroupBlock* Group = AddGroup();
  {
    Group->BeginUpdateMembers();
    const auto EndMembers = OnScopeExit([Group] { Group->EndUpdateMembers(); });
    for (TDiagramControl* C : ControlsCopy())
      if (C != Group && HasDControl(C) && C->Selected() && !C->IsMember()) Group->Members()->Add(C);
  }
  if (Group->MemberCount() > 1) {
    PushUndoStack(QStringLiteral("group"));
    return Group;
  }
  delete Group;
  return nullptr;
}

void TdgDiagram::UngroupSelectedBlocks() {
  std::vector<TDiagramControl*> Groups;
  for (TDiagramControl* C : FSelection->List())
    if (C->IsGroup() && !C->IsMember()) Groups.push_back(C);
  if (Groups.empty()) return;
  BeginUpdateSel();
  {
    const auto EndSel = OnScopeExit([this] { EndUpdateSel(); });
    // Destroying a group releases its members; they stay selected.
    for (TDiagramControl* G : Groups)
      if (HasDControl(G)) delete G;
  }
  PushUndoStack(QStringLiteral("ungroup"));
}

void TdgDiagram::DeleteSelecteds() {
  if (FDesignMode == ddmNonEditable) return;
  std::vector<TDiagramControl*> Doomed;
  for (TDiagramControl* C : FSelection->List()) {
    if (HasRestriction(C->Restrictions(), crNoDelete)) continue;
    if (C->LayerObj() && !FHost->LayerEditable(C->LayerObj())) continue;
    Doomed.push_back(C);
  }
  if (!Doomed.empty()) {
    BeginUpdateSel();
    const auto EndSel = OnScopeExit([this] { EndUpdateSel(); });
    // A destroyed control leaves the lists itself; a handler may have freed
    // one of the others meanwhile.
    for (TDiagramControl* C : Doomed)
      if (HasDControl(C)) delete C;
  }
  PushUndoStack(QStringLiteral("delete"));
}

void TdgDiagram::SelectAll() {
  FSelection->SelectAll();
}
