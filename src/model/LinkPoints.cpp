/*
 * Implements link points and their collection. A TLinkPoint stores a position in control
 * coordinates, an orientation and an anchor, given as a control plus the index of one of that
 * control's link points. It also keeps the list of points anchored to it. SetAnchor and
 * SetAnchorIndex keep both sides of that relation in step through the anchor control's Add/Remove
 * calls, and tell the owning control through AnchorLinkChanged. Collapsing walks the anchor graph
 * to mark every reachable control, and refuses if the walk returns to the point's own control.
 * TLinkPoints owns the points and redraws its control on any item change.
 */
#include "model/LinkPoints.h"

#include "model/DiagramHost.h"
#include "model/DiagramLine.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

// ---------------------------------------------------------------- enumerations

const TEnumInfo& AnchorOrientationInfo() {
  static const TEnumInfo Info(
      "TAnchorOrientation", {"aoNone", "aoHorz", "aoVert", "aoUp", "aoDown", "aoLeft", "aoRight"});
  return Info;
}

const TEnumInfo& LinkConstraintInfo() {
  static const TEnumInfo Info("TLinkConstraint",
                              {"lcAll", "lcSourceOnly", "lcTargetOnly", "lcNone"});
  return Info;
}

const TEnumInfo& LinkPointStyleInfo() {
  static const TEnumInfo Info("TLinkPointStyle", {"ptNone", "ptEllipse", "ptRectangle", "ptDiamond",
                                                  "ptCross", "ptImplicit"});
  return Info;
}

namespace {

bool InRange(const TDiagramControl* C, int Index) {
  // True only for a non-null control that has a link point at Index.
  return C && Index >= 0 && Index < C->LinkPoints()->Count();
}

}  // namespace

// ---------------------------------------------------------------- TLinkPoint

const TClassInfo& TLinkPoint::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TLinkPoint>("TLinkPoint", &TCollectionItem::StaticClassInfo())
          .Reference("Anchor", &TLinkPoint::Anchor, &TLinkPoint::SetAnchor)
          .Int("AnchorIndex", &TLinkPoint::AnchorIndex, &TLinkPoint::SetAnchorIndex, -1)
          .Float("OrX", &TLinkPoint::OrX, &TLinkPoint::SetOrX)
          .Float("OrY", &TLinkPoint::OrY, &TLinkPoint::SetOrY)
          .Enum("Orientation", AnchorOrientationInfo(), &TLinkPoint::Orientation,
                &TLinkPoint::SetOrientation, std::optional<TAnchorOrientation>(aoNone))
          .Bool("Collapsable", &TLinkPoint::Collapsable, &TLinkPoint::SetCollapsable)
          .Bool("Collapsed", &TLinkPoint::Collapsed, &TLinkPoint::SetCollapsed)
          .Enum("LinkConstraint", LinkConstraintInfo(), &TLinkPoint::LinkConstraint,
                &TLinkPoint::SetLinkConstraint)
          .Bool("Visible", &TLinkPoint::Visible, &TLinkPoint::SetVisible)
          .CreatableItem()
          .Build();
  return Info;
}

TLinkPoint::TLinkPoint(TCollection* ACollection) : TCollectionItem(ACollection) {
  TLinkPoints* L = LinkPoints();
  const TDiagramControl* C = L ? L->DControl() : nullptr;
  // By default only the points of a line may anchor to other controls, both normally and while
  // moving.
  FCanAnchor = dynamic_cast<const TCustomDiagramLine*>(C) != nullptr;
  FCanAnchorInMove = FCanAnchor;
}

TLinkPoint::~TLinkPoint() {
  // Leaves the anchor first, which unregisters this point on the anchor's side.
  SetAnchor(nullptr);
  FAnchorIndex = -1;
  // Ends anchored here are released; ends anchored behind keep their point.
  const std::vector<TLinkPoint*> Released = FAnchoreds;
  for (TLinkPoint* L : Released) L->AnchorChanged(acRemoval);
  FAnchoreds.clear();
  if (TLinkPoints* Points = LinkPoints()) {
    const int Me = Index();
    // Ends on the points behind this one shift down one index. With this point at index 1 of 4,
    // ends on item 2 go from 2 to 1 and ends on item 3 from 3 to 2. They are renumbered directly,
    // with no notifications.
    for (int I = Me + 1; I < Points->Count(); ++I)
      for (TLinkPoint* L : Points->Items(I)->FAnchoreds)
        if (L->FAnchorIndex == I) L->FAnchorIndex = I - 1;
  }
}

TLinkPoints* TLinkPoint::LinkPoints() const {
  return AsClass<TLinkPoints>(Collection());
}

TDiagramControl* TLinkPoint::DControl() const {
  TLinkPoints* L = LinkPoints();
  return L ? L->DControl() : nullptr;
}

void TLinkPoint::SetOrX(double Value) {
  SetOrPoint({Value, FOrY});
}

void TLinkPoint::SetOrY(double Value) {
  SetOrPoint({FOrX, Value});
}

void TLinkPoint::SetOrPoint(TDot Value) {
  // Setting an unchanged position is a no-op and fires no change.
  if (FOrX == Value.X && FOrY == Value.Y) return;
  FOrX = Value.X;
  FOrY = Value.Y;
  // Reaches the collection's Update, which redraws the control.
  Changed(false);
}

TDot TLinkPoint::DiagramPoint() const {
  if (TDiagramControl* C = DControl())
    return C->LinkPointDiagramPoint(const_cast<TLinkPoint*>(this));
  // A point with no control reports its raw position.
  return OrPoint();
}

void TLinkPoint::SetAnchor(TDiagramControl* Value) {
  // The same anchor is a no-op, so the index is kept.
  if (Value == FAnchor) return;
  // The old pairing is removed before FAnchor changes, while the old index still names a point on
  // the old anchor.
  if (InRange(FAnchor, FAnchorIndex))
    FAnchor->RemoveAnchored(this, FAnchor->LinkPoints()->Items(FAnchorIndex));
  if (FAnchor) FAnchor->RemoveAnchorer(this);
  FAnchor = Value;
  if (FAnchor) {
    FAnchor->AddAnchorer(this);
    // The current index carries over only when the new anchor has that point. Index 3 on an anchor
    // with two points becomes -1.
    if (FAnchorIndex >= 0) {
      if (InRange(FAnchor, FAnchorIndex))
        FAnchor->AddAnchored(this, FAnchor->LinkPoints()->Items(FAnchorIndex));
      else
        FAnchorIndex = -1;
    }
  }
  TDiagramControl* C = DControl();
  // A control that is being destroyed gets no notification.
  if (C && !C->IsDestroying()) C->AnchorLinkChanged(this);
}

void TLinkPoint::TouchControl() {
  if (TDiagramControl* C = DControl()) C->TouchStream();
}

void TLinkPoint::SetAnchorIndex(int Value) {
  if (Value == FAnchorIndex) return;
  // The state changes even when the new index turns out to be invalid.
  TouchControl();
  if (InRange(FAnchor, FAnchorIndex))
    FAnchor->RemoveAnchored(this, FAnchor->LinkPoints()->Items(FAnchorIndex));
  FAnchorIndex = Value;
  // An index the anchor does not have becomes -1, and the control is still notified.
  if (FAnchor && Value >= 0) {
    if (InRange(FAnchor, Value))
      FAnchor->AddAnchored(this, FAnchor->LinkPoints()->Items(Value));
    else
      FAnchorIndex = -1;
  }
  if (TDiagramControl* C = DControl()) C->AnchorLinkChanged(this);
}

TLinkPoint* TLinkPoint::AnchorLink() const {
  return InRange(FAnchor, FAnchorIndex) ? FAnchor->LinkPoints()->Items(FAnchorIndex) : nullptr;
}

void TLinkPoint::SetAnchorLink(TLinkPoint* Value) {
  // The anchor is set before the index, so the index is checked against the new control. A null
  // point, or a point with no control, detaches fully.
  if (Value && Value->DControl()) {
    SetAnchor(Value->DControl());
    SetAnchorIndex(Value->Index());
  } else {
    SetAnchor(nullptr);
    SetAnchorIndex(-1);
  }
}

TLinkPoint* TLinkPoint::GetAnchoredItem(int Index) const {
  // Out-of-range indices give null.
  if (Index < 0 || Index >= AnchoredCount()) return nullptr;
  return FAnchoreds[static_cast<size_t>(Index)];
}

void TLinkPoint::AnchorChanged(TAnchorChange AChangeType) {
  // The point is detached before the control hears of the removal, so the control sees no anchor
  // link.
  if (AChangeType == acRemoval) SetAnchorLink(nullptr);
  if (TDiagramControl* C = DControl()) C->LinkedAnchorChanged(this, AChangeType);
}

void TLinkPoint::SetOrientation(TAnchorOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  Changed(false);
}

TAnchorOrientation TLinkPoint::RealOrientation() const {
  const TDiagramControl* C = DControl();
  if (!C || C->Angle() == 0) return FOrientation;
  // Rounds the angle to whole quarter turns: 90 gives 1, 30 gives 0, and 315 gives 4. Anything
  // outside 1 to 3, including negative angles, keeps the stored orientation.
  const double Turns = std::trunc((C->Angle() + 45) / 90);
  if (Turns < 1 || Turns > 3) return FOrientation;
  // Rows: orientation; columns: a quarter, a half and three quarters clockwise.
  static const TAnchorOrientation Table[7][3] = {
      {aoNone, aoNone, aoNone},  {aoVert, aoHorz, aoVert}, {aoHorz, aoVert, aoHorz},
      {aoRight, aoDown, aoLeft}, {aoLeft, aoUp, aoRight},  {aoUp, aoRight, aoDown},
      {aoDown, aoLeft, aoUp}};
  // The row is the orientation's enum value; column 0 is one quarter turn.
  return Table[FOrientation][static_cast<int>(Turns) - 1];
}

void TLinkPoint::SetCollapsable(bool Value) {
  if (FCollapsable == Value) return;
  FCollapsable = Value;
  Changed(false);
}

bool TLinkPoint::CanCollapse() const {
  // With nothing anchored here there is nothing to hide, whatever the flag says.
  if (FAnchoreds.empty()) return false;
  if (FCollapsable) return true;
  const TDiagramControl* C = DControl();
  return C && C->Host() && C->Host()->AutomaticNodes();
}

void TLinkPoint::SetCollapsed(bool Value) {
  TDiagramControl* C = DControl();
  // With no control, or while loading, the value is stored as given, without checks or marking.
  if (!C || C->IsLoading()) {
    FCollapsed = Value;
    return;
  }
  // Expanding is always allowed; collapsing needs CanCollapse.
  const bool Wanted = Value && CanCollapse();
  if (Wanted == FCollapsed) return;
  // If the walk finds a cycle, nothing changes and the flag stays as it was.
  if (!MarkReachable(Wanted)) return;
  FCollapsed = Wanted;
  C->Redraw();
}

// Collects every other control reached through anchor links, first checking that none of them
// leads back to this point's own control; only then are all of them set.
bool TLinkPoint::MarkReachable(bool ACollapsed) {
  TDiagramControl* Own = DControl();
  std::unordered_set<TDiagramControl*> Seen;
  std::vector<TDiagramControl*> Collected;
  // Points still to visit; the walk is iterative so that long chains cannot
  // exhaust the stack.
  std::vector<const TLinkPoint*> Pending{this};
  bool Cycle = false;
  auto VisitControl = [&](TDiagramControl* C) {
    if (!C) return;
    if (C == Own) {
      Cycle = true;
      return;
    }
    // Each control is expanded once, which also ends walks around loops that avoid Own.
    if (!Seen.insert(C).second) return;
    Collected.push_back(C);
    for (int I = 0; I < C->LinkPoints()->Count(); ++I) {
      const TLinkPoint* P = C->LinkPoints()->Items(I);
      // The walk does not go back through this point and stops at collapsed points, so an already
      // collapsed branch is left as it is.
      if (P != this && !P->FCollapsed) Pending.push_back(P);
    }
  };
  while (!Pending.empty() && !Cycle) {
    const TLinkPoint* P = Pending.back();
    Pending.pop_back();
    for (const TLinkPoint* A : P->FAnchoreds) {
      VisitControl(A->DControl());
      if (Cycle) break;
    }
    // The anchor is followed unless it is this very point, which keeps the walk from stepping
    // straight back.
    if (!Cycle && P->FAnchor && P->AnchorLink() != this) VisitControl(P->FAnchor);
  }
  if (Cycle) return false;
  // States are applied only after a complete walk, so a refused collapse changes no control.
  for (TDiagramControl* C : Collected) C->SetCollapsedState(ACollapsed);
  return true;
}

TLinkPointStyle TLinkPoint::Style() const {
  const TDiagramControl* C = DControl();
  // A point whose control is not in a diagram draws as a cross.
  return C && C->Host() ? C->LinkPointStyle() : ptCross;
}

void TLinkPoint::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TLinkPoint*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  // Only the position is copied; anchor, orientation and flags keep their own values.
  FOrX = S->FOrX;
  FOrY = S->FOrY;
  Changed(false);
}

// ---------------------------------------------------------------- TLinkPoints

const TClassInfo& TLinkPoints::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TLinkPoints>("TLinkPoints", &TOwnedCollection::StaticClassInfo()).Build();
  return Info;
}

TLinkPoints::TLinkPoints(TDiagramControl* ADControl)
    : TOwnedCollection(ADControl, ADControl && ADControl->LinkPointClass()
                                      ? *ADControl->LinkPointClass()
                                      : TLinkPoint::StaticClassInfo()),
      FDControl(ADControl) {}

TLinkPoints::~TLinkPoints() {
  // The control is going away: no notifications into it from here on.
  BeginUpdate();
  FDControl = nullptr;
  Clear();
}

TLinkPoint* TLinkPoints::Items(int Index) const {
  return static_cast<TLinkPoint*>(TCollection::Items(Index));
}

TLinkPoint* TLinkPoints::Add() {
  return static_cast<TLinkPoint*>(TCollection::Add());
}

TLinkPoint* TLinkPoints::Add(double AOrX, double AOrY, TAnchorOrientation AOrientation) {
  TLinkPoint* P = Add();
  // Fields are written directly so that the new point fires a single Update instead of one change
  // per field.
  P->FOrX = AOrX;
  P->FOrY = AOrY;
  P->FOrientation = AOrientation;
  Update(P);
  return P;
}

void TLinkPoints::Update(TCollectionItem* Item) {
  // Any item change redraws the owning control; a free-standing collection does nothing.
  if (FDControl) FDControl->Redraw();
}
