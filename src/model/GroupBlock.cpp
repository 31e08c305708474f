/*
 * Keeps groups of diagram controls and moves their members with them. A TDControlList holds
 * control references in collection items. Each item asks its list whether to take a control and
 * reports adds and removals, which TGroupMemberList passes on to its group. TBaseGroupBlock fits
 * its rectangle around its members (RecalculateRect). When its bounds, angle or drag cursor
 * change, it maps each member from the old rectangle and angle to the new ones (TransformMembers).
 * TGroupBlock is the streamed, nestable group that keeps each control's FGroupBlock in step.
 * TSelectionBlock fills itself from the host's selection only for the length of a move.
 */
#include "model/GroupBlock.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramHost.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace {

// ARect moved so that its centre lands where turning it by AAngle about
// ACentre takes the centre; the rectangle itself does not turn.
TSquare RotByCenter(const TSquare& ARect, TDot ACentre, double AAngle) {
  const TDot C = SquareCenter(ARect);
  // A centre that already sits at ACentre stays put, so the box is returned unchanged. Width and
  // height never change.
  return OffsetSquare(ARect, SubtractDots(RotateDot(C, ACentre, AAngle), C));
}

// The outline points a group collects of a member: the turned corners of a
// block's rectangle, the points of a line.
void CollectPoints(TDiagramControl* C, std::vector<TDot>& AOut) {
  if (auto* B = AsClass<TCustomDiagramBlock>(C)) {
    // A block adds four points: its ControlRect corners, turned by the block's own angle about the
    // centre of its BoundsRect.
    const TSquare R = B->ControlRect();
    const TDot Mid = SquareCenter(B->BoundsRect());
    for (TDot P : {R.TopLeft(), TDot{R.Right, R.Top}, R.BottomRight(), TDot{R.Left, R.Bottom}})
      AOut.push_back(RotateDot(P, Mid, B->Angle()));
  } else if (auto* L = AsClass<TCustomDiagramLine>(C)) {
    // The points are recomputed from the handles first, so the collected outline matches the
    // handles.
    L->CalcPoints(L->Handles());
    AOut.insert(AOut.end(), L->Points().begin(), L->Points().end());
  }
}

bool AnyMemberSelected(const TBaseGroupBlock* G) {
  for (int I = 0; I < G->MemberCount(); ++I) {
    TDiagramControl* M = G->Member(I);
    if (!M) continue;
    if (M->Selected()) return true;
    // Searches nested groups at every depth. Null members are skipped.
    if (auto* MG = AsClass<TBaseGroupBlock>(M); MG && AnyMemberSelected(MG)) return true;
  }
  return false;
}

// The member lines of G at every depth.
void CollectLines(const TBaseGroupBlock* G, std::vector<TCustomDiagramLine*>& AOut) {
  for (int I = 0; I < G->MemberCount(); ++I) {
    TDiagramControl* M = G->Member(I);
    // A nested group block is not added itself, only the lines inside it.
    if (auto* L = AsClass<TCustomDiagramLine>(M))
      AOut.push_back(L);
    else if (auto* MG = AsClass<TBaseGroupBlock>(M))
      CollectLines(MG, AOut);
  }
}

}  // namespace

TGroupBlock* OutermostGroup(const TDiagramControl* ADControl) {
  if (!ADControl) return nullptr;
  // Starts at the control itself when it is a group, otherwise at the group holding it. A control
  // in no group gives nullptr.
  TGroupBlock* G = ADControl->IsGroup() ? const_cast<TGroupBlock*>(AsClass<TGroupBlock>(ADControl))
                                        : ADControl->GroupBlock();
  // Membership never forms a cycle, so the walk ends.
  while (G && G->GroupBlock()) G = G->GroupBlock();
  return G;
}

// ---------------------------------------------------------------- TDControlListItem

const TClassInfo& TDControlListItem::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDControlListItem>("TDControlListItem", &TCollectionItem::StaticClassInfo())
          .Reference("DControl", &TDControlListItem::DControl, &TDControlListItem::SetDControl)
          .CreatableItem()
          .Build();
  return Info;
}

TDControlListItem::TDControlListItem(TCollection* ACollection) : TCollectionItem(ACollection) {}

TDControlListItem::~TDControlListItem() {
  // Clearing through the setter lets the list hear ControlRemoved before the item goes.
  SetDControl(nullptr);
}

void TDControlListItem::SetDControl(TDiagramControl* Value) {
  if (Value == FDControl) return;
  auto* List = AsClass<TDControlList>(Collection());
  // Accepts is checked before anything changes, so a refused control leaves the old reference in
  // place. Clearing to null skips the check.
  if (Value && List && !List->Accepts(Value)) return;
  TDiagramControl* Old = FDControl;
  // FDControl is emptied before ControlRemoved runs, so handlers see the item already empty. The
  // new value is stored before ControlAdded runs.
  FDControl = nullptr;
  if (Old && List) List->ControlRemoved(Old);
  FDControl = Value;
  if (!Value) return;
  // The list's owner hears of the control's destruction and drops the reference.
  if (auto* Owner = dynamic_cast<TComponent*>(List ? List->GetOwner() : nullptr))
    Value->FreeNotification(Owner);
  if (List) List->ControlAdded(Value);
}

void TDControlListItem::Assign(const TPersistent* Source) {
  if (auto* S = dynamic_cast<const TDControlListItem*>(Source)) {
    // Copies the reference through SetDControl, so the target list checks and hears it like an
    // add.
    SetDControl(S->DControl());
    return;
  }
  TCollectionItem::Assign(Source);
}

// ---------------------------------------------------------------- TDControlList

const TClassInfo& TDControlList::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDControlList>("TDControlList", &TOwnedCollection::StaticClassInfo()).Build();
  return Info;
}

TDControlList::TDControlList(TPersistent* AOwner)
    : TOwnedCollection(AOwner, TDControlListItem::StaticClassInfo()) {}

TDControlListItem* TDControlList::Items(int Index) const {
  return static_cast<TDControlListItem*>(TCollection::Items(Index));
}

TDiagramControl* TDControlList::Controls(int Index) const {
  // An index out of range gives nullptr, and so does an item whose reference was cleared. Callers
  // therefore skip null members.
  return Index >= 0 && Index < Count() ? Items(Index)->DControl() : nullptr;
}

int TDControlList::IndexOfControl(const TDiagramControl* ADControl) const {
  // Null matches nothing, not even items whose reference was cleared.
  if (!ADControl) return -1;
  for (int I = 0; I < Count(); ++I)
    if (Items(I)->DControl() == ADControl) return I;
  return -1;
}

TDControlListItem* TDControlList::Add(TDiagramControl* ADControl) {
  // Checking here avoids creating an item for a refused control. SetDControl checks again.
  if (!ADControl || !Accepts(ADControl)) return nullptr;
  auto* Item = static_cast<TDControlListItem*>(TCollection::Add());
  Item->SetDControl(ADControl);
  // A handler may have refused or dropped it meanwhile.
  if (Item->DControl() != ADControl) {
    // The item is deleted again, and nullptr tells the caller nothing was added.
    if (IndexOf(Item) >= 0) Delete(IndexOf(Item));
    return nullptr;
  }
  return Item;
}

void TDControlList::Remove(TDiagramControl* ADControl) {
  const int I = IndexOfControl(ADControl);
  // Deletes only the first match. Accepts keeps duplicates out of a group's list.
  if (I >= 0) Delete(I);
}

// ---------------------------------------------------------------- TGroupMemberList

const TClassInfo& TGroupMemberList::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TGroupMemberList>("TGroupMemberList", &TDControlList::StaticClassInfo())
          .Build();
  return Info;
}

TGroupMemberList::TGroupMemberList(TBaseGroupBlock* AGroup)
    : TDControlList(AGroup), FGroup(AGroup) {}

bool TGroupMemberList::Accepts(TDiagramControl* ADControl) const {
  // Null is accepted, so an item can always be cleared.
  if (!ADControl) return true;
  // A group never holds itself or the same control twice.
  if (ADControl == FGroup || IndexOfControl(ADControl) >= 0) return false;
  if (ADControl->IsDestroying()) return false;
  // A group being read takes only controls read with it: a stream added to
  // a diagram never takes a control that was there before into a group.
  if (FGroup && FGroup->IsLoading() && !ADControl->IsLoading()) return false;
  // A group that already contains this group at any depth is refused, so membership never forms a
  // cycle. For example, with A holding B, B refuses A.
  auto* G = AsClass<TBaseGroupBlock>(ADControl);
  return !(G && G->ContainsControl(FGroup));
}

void TGroupMemberList::ControlAdded(TDiagramControl* ADControl) {
  if (!FGroup) return;
  // Every add, every removal and every collection change calls TouchStream on the group.
  FGroup->TouchStream();
  FGroup->MemberAdded(ADControl);
}

void TGroupMemberList::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TDControlList::Notify(Item, Action);
  if (FGroup) FGroup->TouchStream();
}

void TGroupMemberList::ControlRemoved(TDiagramControl* ADControl) {
  if (!FGroup) return;
  FGroup->TouchStream();
  FGroup->MemberRemoved(ADControl);
}

// ---------------------------------------------------------------- TBaseGroupBlock

const TClassInfo& TBaseGroupBlock::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TBaseGroupBlock>("TBaseGroupBlock", &TCustomDiagramBlock::StaticClassInfo())
          .Build();
  return Info;
}

TBaseGroupBlock::TBaseGroupBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  // The group owns the member list and deletes it in the destructor.
  FMembers = new TGroupMemberList(this);
  SetShape(bsNoShape);
}

TBaseGroupBlock::~TBaseGroupBlock() {
  // Destroying comes first, so code reached from deleting the list sees IsDestroying. Nulling
  // FMembers makes MemberCount and Member give 0 and nullptr during DetachFromDiagram.
  Destroying();
  delete FMembers;
  FMembers = nullptr;
  DetachFromDiagram();
}

void TBaseGroupBlock::SetMembers(const TGroupMemberList* Value) {
  // Copies the items of another list. Null or the list itself does nothing.
  if (Value && Value != FMembers) FMembers->Assign(Value);
}

int TBaseGroupBlock::MemberCount() const {
  return FMembers ? FMembers->Count() : 0;
}

TDiagramControl* TBaseGroupBlock::Member(int Index) const {
  return FMembers ? FMembers->Controls(Index) : nullptr;
}

bool TBaseGroupBlock::ContainsControl(const TDiagramControl* ADControl) const {
  for (int I = 0; I < MemberCount(); ++I) {
    TDiagramControl* M = Member(I);
    if (!M) continue;
    if (M == ADControl) return true;
    if (auto* G = AsClass<TBaseGroupBlock>(M); G && G->ContainsControl(ADControl)) return true;
  }
  return false;
}

void TBaseGroupBlock::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomDiagramBlock::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove || !FMembers) return;
  // Walks backwards, so a Delete does not shift items still to be checked. The Count test covers a
  // list that handlers have shortened by more than one. The destroyed component is only compared,
  // never used.
  for (int I = FMembers->Count() - 1; I >= 0; --I)
    if (I < FMembers->Count() &&
        static_cast<TComponent*>(FMembers->Items(I)->DControl()) == AComponent)
      FMembers->Delete(I);
}

// Writes the box fields directly instead of calling SetBoundsRect, then calls GeometryChanged.
// RecalculateRect and Fit use it to refit the frame around the members.
void TBaseGroupBlock::PlaceBounds(const TSquare& ARect) {
  FLeft = ARect.Left;
  FTop = ARect.Top;
  FWidth = ARect.Right - ARect.Left;
  FHeight = ARect.Bottom - ARect.Top;
  GeometryChanged();
}

void TBaseGroupBlock::RecalculateRect() {
  std::vector<TDot> Points;
  for (int I = 0; I < MemberCount(); ++I)
    if (TDiagramControl* M = Member(I)) CollectPoints(M, Points);
  // Without members the group keeps its rectangle.
  if (Points.empty()) return;
  // For a turned group, the points are turned back about their centroid and boxed upright. The box
  // is then moved so its centre lands where the turn takes it. With angle 0 both turns are skipped
  // and the box is the plain bounds of the points.
  TDot C{0, 0};
  if (Angle() != 0) {
    C = DotsCentroid(Points.data(), Points.size());
    for (TDot& P : Points) P = RotateDot(P, C, -Angle());
  }
  // The box starts at the first point, so that members lying wholly at
  // negative coordinates still get their own box.
  TSquare B = DotsBounds(Points.data(), Points.size());
  if (Angle() != 0) B = RotByCenter(B, C, Angle());
  // An unchanged box means no redraw and no refit of the parents.
  if (B == BoundsRect()) return;
  PlaceBounds(B);
  Redraw();
  // The parent refits too, unless TransformingMembers says it is the one moving its members right
  // now.
  if (TGroupBlock* G = GroupBlock(); G && !G->TransformingMembers()) G->RecalculateRect();
}

void TBaseGroupBlock::TransformMembers(const TSquare& O, double AOldAngle, const TSquare& N,
                                       double ANewAngle, bool ACursor) {
  if (MemberCount() == 0) return;
  // The counter behind this group's TransformingMembers is undone on every way out, exceptions
  // included.
  ++FTransforming;
  const auto Done = OnScopeExit([this] { --FTransforming; });
  const TDot CO = SquareCenter(O), CN = SquareCenter(N);
  // A zero-width or zero-height old box scales by 1 on that axis instead of dividing by zero.
  const double SX = O.Width() != 0 ? N.Width() / O.Width() : 1.0;
  const double SY = O.Height() != 0 ? N.Height() / O.Height() : 1.0;
  // Each point is turned back about the old centre by the old angle, scaled from the old upright
  // box into the new one, then turned about the new centre by the new angle. For example, O =
  // (0,0,100,100), N = (0,0,200,100) and both angles 0: a centre at (25,50) maps to (50,50).
  auto Map = [&](TDot P) {
    P = RotateDot(P, CO, -AOldAngle);
    P = {N.Left + (P.X - O.Left) * SX, N.Top + (P.Y - O.Top) * SY};
    return RotateDot(P, CN, ANewAngle);
  };
  // Only the change in angle is added to each member's own angle.
  const double Turn = ANewAngle - AOldAngle;
  // Members may leave while they are moved (a handler): work on a copy and
  // skip those that are gone.
  std::vector<TDiagramControl*> Members;
  for (int I = 0; I < MemberCount(); ++I)
    if (TDiagramControl* M = Member(I)) Members.push_back(M);
  auto Still = [this](TDiagramControl* M) { return FMembers && FMembers->IndexOfControl(M) >= 0; };
  // Members notify their anchored lines once, at the end (also on the way out
  // of an exception, without the notification).
  bool Notifying = !ACursor;
  if (Notifying)
    for (TDiagramControl* M : Members) M->BeginNotify();
  auto EndNotifyAll = [&] {
    if (!Notifying) return;
    Notifying = false;
    for (TDiagramControl* M : Members)
      if (Still(M)) M->EndNotify();
  };
  const auto EndNotify = OnScopeExit(EndNotifyAll);
  for (TDiagramControl* M : Members) {
    if (!Still(M)) continue;
    auto* B = AsClass<TCustomDiagramBlock>(M);
    if (!B) continue;
    const TSquare R = B->BoundsRect();
    const TDot C0 = SquareCenter(R);
    TDot C1 = Map(C0);
    // A block that cannot resize keeps its size. One that keeps its ratio follows the axis that
    // changed more. For example, 40 by 20 with SX 2 and SY 1 gives W 80 and H 20; W moved by 40,
    // more than H's 0, so H becomes 80×20/40 = 40.
    double W = R.Width() * SX, H = R.Height() * SY;
    if (!B->CanResize()) {
      W = R.Width();
      H = R.Height();
    } else if (HasRestriction(B->Restrictions(), crKeepRatio) && R.Width() != 0 &&
               R.Height() != 0) {
      if (std::fabs(H - R.Height()) >= std::fabs(W - R.Width()))
        W = H * std::fabs(R.Width() / R.Height());
      else
        H = W * std::fabs(R.Height() / R.Width());
    }
    // A block that cannot move keeps its centre, though it may still resize or turn.
    if (!B->CanMove()) C1 = C0;
    const TSquare NR{C1.X - W / 2, C1.Y - H / 2, C1.X + W / 2, C1.Y + H / 2};
    // Member angles turn only when this group CanRotate.
    const double A = Turn != 0 && CanRotate() ? B->Angle() + Turn : B->Angle();
    if (ACursor) {
      // On a cursor pass only the cursor geometry changes. A nested group passes it on to its
      // members, from its own bounds and angle.
      B->SetCursorGeometry(NR, A);
      if (auto* G = AsClass<TBaseGroupBlock>(B)) G->TransformMembers(R, B->Angle(), NR, A, true);
    } else {
      B->SetBoundsRect(NR);
      // SetBoundsRect can run handlers that remove the member, so membership is checked again
      // before the angle is set.
      if (Still(M)) B->SetAngle(A);
    }
  }
  for (TDiagramControl* M : Members) {
    if (!Still(M)) continue;
    auto* L = AsClass<TCustomDiagramLine>(M);
    if (!L) continue;
    if (ACursor) {
      TStretchHandles* T = L->TempHandles();
      // The temporary handles start as a copy of the real ones, and each original point is mapped.
      // The line's real handles are untouched.
      T->Assign(L->Handles());
      for (int I = 0; I < T->Count(); ++I) T->Items(I)->SetOrPoint(Map(T->Items(I)->OrPoint()));
      continue;
    }
    // Plain lines move every handle; the others their ends (and an arc its
    // middle), and lay out the rest themselves.
    std::vector<int> Which;
    const int Count = L->Handles()->Count();
    if (L->LineStyle() == lsLine) {
      for (int I = 0; I < Count; ++I) Which.push_back(I);
    } else if (Count > 0) {
      Which.push_back(0);
      // Arcs also move their middle handle. With 5 handles, indexes 0, 2 and 4 move; a curve with
      // 2 handles moves 0 and 1.
      if ((L->LineStyle() == lsParabolicArc || L->LineStyle() == lsCircularArc) && Count > 2)
        Which.push_back(Count / 2);
      if (Count > 1) Which.push_back(Count - 1);
    }
    // Handles may be replaced by a layout: find each by index again.
    std::vector<TDot> Targets;
    // Targets are computed from the handles as they stand before any of them moves.
    for (int I : Which) Targets.push_back(Map(L->Handles()->Items(I)->OrPoint()));
    for (size_t K = 0; K < Which.size() && Still(M); ++K) {
      // A layout that shortened the handle list ends the loop.
      if (Which[K] >= L->Handles()->Count()) break;
      TStretchHandle* H = L->Handles()->Items(Which[K]);
      THandleMoveInfo Info;
      Info.Action = haMoved;
      Info.AHandle = H;
      // An end keeps the link point it is anchored to.
      if (H == L->SourceHandle() && L->SourceLinkPoint())
        Info.AnchorPoint = L->SourceLinkPoint()->AnchorLink();
      else if (H == L->TargetHandle() && L->TargetLinkPoint())
        Info.AnchorPoint = L->TargetLinkPoint()->AnchorLink();
      // The delta is measured from the handle's point as it is now, since an earlier move's layout
      // may have shifted it.
      Info.Delta = SubtractDots(Targets[K], H->OrPoint());
      L->UpdateHandleMove(Info);
    }
  }
  if (ACursor) return;
  // Notification ends before NotifyAnchoreds(acPosition). EndNotifyAll clears Notifying, so the
  // scope guard does not end it twice.
  EndNotifyAll();
  for (TDiagramControl* M : Members)
    if (Still(M)) M->NotifyAnchoreds(acPosition);
}

void TBaseGroupBlock::BoundsChanged(const TSquare& AOldRect, const TSquare& ANewRect) {
  TCustomDiagramBlock::BoundsChanged(AOldRect, ANewRect);
  // While loading or destroying, new bounds move only the group, not its members.
  if (IsLoading() || IsDestroying()) return;
  TransformMembers(AOldRect, Angle(), ANewRect, Angle(), false);
}

void TBaseGroupBlock::AngleChanged(double AOldAngle, double ANewAngle) {
  TCustomDiagramBlock::AngleChanged(AOldAngle, ANewAngle);
  if (IsLoading() || IsDestroying()) return;
  // Same rectangle on both sides, so the members only turn.
  TransformMembers(BoundsRect(), AOldAngle, BoundsRect(), ANewAngle, false);
}

void TBaseGroupBlock::UpdateHandleMove(THandleMoveInfo& AInfo) {
  // Runs first, so a selection frame holds the current selection before the handle action is
  // handled.
  UpdateMembers();
  switch (AInfo.Action) {
    case haEraseCursor:
    case haDrawCursor:
      TCustomDiagramBlock::UpdateHandleMove(AInfo);
      break;
    case haMoved: {
      IDiagramHost* D = Host();
      // Position updates are bracketed on the host and closed on every way out.
      if (D) D->BeginUpdatePos();
      const auto EndPos = OnScopeExit([D] {
        if (D) D->EndUpdatePos();
      });
      // Resizing or turning the group does not drag lines that lead out of it.
      std::vector<TCustomDiagramLine*> Lines;
      CollectLines(this, Lines);
      for (TCustomDiagramLine* L : Lines) {
        // Lines that RequiresConnections stay anchored. Other lines detach only the ends whose
        // anchor is unselected, so ends on selected controls keep following.
        if (L->RequiresConnections()) continue;
        for (TLinkPoint* P : {L->SourceLinkPoint(), L->TargetLinkPoint()})
          if (P && P->Anchor() && !P->Anchor()->Selected()) P->SetAnchorLink(nullptr);
      }
      TCustomDiagramBlock::UpdateHandleMove(AInfo);
      break;
    }
    case haPositionCursor: {
      // Taken before the base call, which sets the cursor rectangle and angle. The members are
      // then mapped from the real geometry onto the cursor.
      const TSquare R = BoundsRect();
      const double A = Angle();
      TCustomDiagramBlock::UpdateHandleMove(AInfo);
      // Members start from their own geometry and follow the group's cursor.
      TransformMembers(R, A, CursorRect(), CursorAngle(), true);
      break;
    }
  }
}

void TBaseGroupBlock::UpdateMove(TControlMoveInfo& AInfo) {
  const TSquare R = BoundsRect();
  const double A = Angle();
  // Bounds and angle are saved before the base call changes the cursor.
  TCustomDiagramBlock::UpdateMove(AInfo);
  // caMoved went through the bounds setter, which moved the members.
  if (AInfo.Action != caMoved) TransformMembers(R, A, CursorRect(), CursorAngle(), true);
}

void TBaseGroupBlock::DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) {
  TCustomDiagramBlock::DiagramChanged(AOld, ANew);
  if (IsDestroying()) return;
  // Works on a copy, because SetHost can change membership. Each member is checked against the
  // list again, and destroying ones are skipped.
  std::vector<TDiagramControl*> Members;
  for (int I = 0; I < MemberCount(); ++I)
    if (TDiagramControl* M = Member(I)) Members.push_back(M);
  for (TDiagramControl* M : Members)
    if (!M->IsDestroying() && FMembers->IndexOfControl(M) >= 0) M->SetHost(ANew);
}

void TBaseGroupBlock::DrawCursor(const TDiagramDrawInfo& AInfo,
                                 const TDiagramDrawBlockInfo& ABlockInfo) {
  // A group has no shape: its cursor is its rectangle.
  const bool Shape = FShapeCursor;
  FShapeCursor = false;
  // The flag is restored on every way out.
  const auto Back = OnScopeExit([&] { FShapeCursor = Shape; });
  TCustomDiagramBlock::DrawCursor(AInfo, ABlockInfo);
}

// ---------------------------------------------------------------- TGroupBlock

const TClassInfo& TGroupBlock::StaticClassInfo() {
  using G = TGroupBlock;
  static const TClassInfo Info =
      TClassBuilder<G>("TGroupBlock", &TBaseGroupBlock::StaticClassInfo())
          .Float("Angle", &G::Angle, &G::SetAngle)
          .Stored([](const G* Self) { return Self->Angle() != 0; })
          .Set<TControlRestrictions>("Restrictions", ControlRestrictionInfo(), &G::Restrictions,
                                     &G::SetRestrictions, 0)
          .Int<int>("MinWidth", &G::MinWidth, &G::SetMinWidth, 40)
          .Int<int>("MinHeight", &G::MinHeight, &G::SetMinHeight, 40)
          .String("StringData", &G::StringData, &G::SetStringData)
          .Bool("Visible", &G::Visible, &G::SetVisible, true)
          .Object<TGroupMemberList>("Members", &G::Members)
          .Creatable()
          .Build();
  return Info;
}

TGroupBlock::TGroupBlock(TComponent* AOwner) : TBaseGroupBlock(AOwner) {}

TGroupBlock::~TGroupBlock() {
  // Called first, so each removal's MemberRemoved returns early instead of refitting a dying
  // group.
  Destroying();
  // Here, not in the base: the removals must reach this class's MemberRemoved.
  if (Members()) Members()->Clear();
}

void TGroupBlock::EndUpdateMembers() {
  // Unbalanced calls are ignored. The last end refits the group once for everything added
  // meanwhile.
  if (FUpdatingMembers <= 0) return;
  if (--FUpdatingMembers == 0) RecalculateRect();
}

void TGroupBlock::MemberAdded(TDiagramControl* ADControl) {
  // A control belongs to one group: it leaves the one it was in.
  if (TGroupBlock* Old = ADControl->FGroupBlock; Old && Old != this)
    Old->Members()->Remove(ADControl);
  if (!UpdatingMembers() && !IsLoading()) RecalculateRect();
  ADControl->FGroupBlock = this;
  // While loading, selection is not touched.
  if (IsLoading() || ADControl->IsLoading()) return;
  // The member's selection follows the group's, and a selected member
  // brings its whole outermost group into the selection.
  if (Selected())
    ADControl->SetSelected(true);
  else if (ADControl->Selected())
    if (TGroupBlock* Top = MasterGroup()) Top->SetSelected(true);
}

void TGroupBlock::MemberRemoved(TDiagramControl* ADControl) {
  // Clears only if the control points here, so a control that has already joined another group
  // keeps it.
  if (ADControl->FGroupBlock == this) ADControl->FGroupBlock = nullptr;
  if (IsDestroying() || UpdatingMembers() || IsLoading()) return;
  RecalculateRect();
}

void TGroupBlock::DrawHandles(const TDiagramDrawInfo& AInfo) {
  TBaseGroupBlock::DrawHandles(AInfo);
  IDiagramHost* D = Host();
  TCanvas* C = AInfo.Canvas;
  // Drawn only when the group itself is unselected but some member, at any depth, is selected.
  if (!D || !C || Selected() || !AnyMemberSelected(this)) return;
  // A dotted grey frame shows the group a selected member belongs to.
  TPen SavePen;
  TBrush SaveBrush;
  SavePen.Assign(C->Pen());
  SaveBrush.Assign(C->Brush());
  const auto Restore = OnScopeExit([&] {
    C->Pen()->Assign(&SavePen);
    C->Brush()->Assign(&SaveBrush);
  });
  C->Pen()->SetColor(clGray);
  C->Pen()->SetStyle(psDot);
  C->Pen()->SetWidth(1);
  C->Pen()->SetMode(pmCopy);
  C->Brush()->SetStyle(bsClear);
  const TSquare R = BoundsRect();
  const TDot Mid = SquareCenter(R);
  QPolygon Q;
  for (TDot P : {R.TopLeft(), TDot{R.Right, R.Top}, R.BottomRight(), TDot{R.Left, R.Bottom}}) {
    // Corners are turned by the group's angle in client coordinates, then converted to canvas
    // coordinates by the host.
    const TPoint At = DotToPoint(D->ClientToCanvas(RotateDot(P, Mid, Angle())));
    Q << QPoint(At.X, At.Y);
  }
  C->Polygon(Q);
}

// ---------------------------------------------------------------- TSelectionBlock

const TClassInfo& TSelectionBlock::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TSelectionBlock>("TSelectionBlock", &TBaseGroupBlock::StaticClassInfo())
          .Build();
  return Info;
}

TSelectionBlock::TSelectionBlock(TComponent* AOwner) : TBaseGroupBlock(AOwner) {
  // The selection frame is not shown as a control.
  SetVisible(false);
}

void TSelectionBlock::UpdateMembers() {
  // Rebuilt from scratch on each call: the list is cleared, then each selected control for which
  // AsMember() gives false is added between BeginUpdate and EndUpdate.
  Members()->Clear();
  IDiagramHost* D = Host();
  if (!D) return;
  std::vector<TDiagramControl*> Take;
  for (int I = 0; I < D->SelectedCount(); ++I)
    if (TDiagramControl* C = D->Selecteds(I); C && !C->AsMember()) Take.push_back(C);
  Members()->BeginUpdate();
  const auto End = OnScopeExit([this] { Members()->EndUpdate(); });
  for (TDiagramControl* C : Take) Members()->Add(C);
}

void TSelectionBlock::UpdateHandleMove(THandleMoveInfo& AInfo) {
  // Members are cleared on every way out, so the frame holds controls only for the length of one
  // handle move.
  const auto LetGo = OnScopeExit([this] { Members()->Clear(); });
  TBaseGroupBlock::UpdateHandleMove(AInfo);
}

void TSelectionBlock::UpdateMove(TControlMoveInfo& AInfo) {
  // Only caMoved fills the members. Other actions go straight to the base.
  if (AInfo.Action != caMoved) {
    TBaseGroupBlock::UpdateMove(AInfo);
    return;
  }
  // The frame's move is the selection's: the members move with it.
  UpdateMembers();
  const auto LetGo = OnScopeExit([this] { Members()->Clear(); });
  TBaseGroupBlock::UpdateMove(AInfo);
}

void TSelectionBlock::Fit(const TSquare& ABounds, double AAngle) {
  // A non-finite angle keeps the current one. Any other is brought into 0..360: -90 becomes 270
  // and 450 becomes 90.
  if (std::isfinite(AAngle)) {
    AAngle = std::fmod(AAngle, 360.0);
    if (AAngle < 0) AAngle += 360;
    FAngle = AAngle;
  }
  PlaceBounds(ABounds);
  // The cursor is set to the same geometry, so the next cursor pass starts from the fitted frame.
  FCursorRect = ABounds;
  FCursorAngle = FAngle;
}

void TSelectionBlock::ResetFrame() {
  FAngle = 0;
  FCursorAngle = 0;
  FRotCenter = {50, 50};
}
