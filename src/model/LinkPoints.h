// Link points: the places where lines attach to controls, and the anchor
// relation between them (kept in both directions).
#pragma once

#include "geometry/Types.h"
#include "model/DiagramControl.h"
#include "platform/Classes.h"

#include <vector>

class TLinkPoints;

// Written into files by name: keep the value names.
enum TAnchorOrientation { aoNone, aoHorz, aoVert, aoUp, aoDown, aoLeft, aoRight };
enum TLinkConstraint { lcAll, lcSourceOnly, lcTargetOnly, lcNone };
const TEnumInfo& AnchorOrientationInfo();
const TEnumInfo& LinkConstraintInfo();
const TEnumInfo& LinkPointStyleInfo();

// ---------------------------------------------------------------- TLinkPoint

class TLinkPoint : public TCollectionItem {
  T_CLASS(TLinkPoint)
 public:
  explicit TLinkPoint(TCollection* ACollection);
  // Leaves its anchor (LinkRemoved fires there). Points anchored to this one
  // are released by the collection before it frees an item.
  ~TLinkPoint() override;

  TLinkPoints* LinkPoints() const;
  TDiagramControl* DControl() const;
  // The control's recorded state changed (its change stamp moves).
  void TouchControl();

  // ---- position
  double OrX() const { return FOrX; }
  void SetOrX(double Value);
  double OrY() const { return FOrY; }
  void SetOrY(double Value);
  TDot OrPoint() const { return {FOrX, FOrY}; }
  void SetOrPoint(TDot Value);
  // Diagram coordinates, as the control places the point.
  TDot DiagramPoint() const;

  // ---- anchoring
  TDiagramControl* Anchor() const { return FAnchor; }
  void SetAnchor(TDiagramControl* Value);
  int AnchorIndex() const { return FAnchorIndex; }
  void SetAnchorIndex(int Value);
  // Item AnchorIndex of the anchor's link points, or null.
  TLinkPoint* AnchorLink() const;
  void SetAnchorLink(TLinkPoint* Value);
  int AnchoredCount() const { return static_cast<int>(FAnchoreds.size()); }
  TLinkPoint* GetAnchoredItem(int Index) const;
  const std::vector<TLinkPoint*>& Anchoreds() const { return FAnchoreds; }
  // Called by the anchor control when it moved or is leaving its diagram.
  void AnchorChanged(TAnchorChange AChangeType);

  // ---- settings
  TAnchorOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TAnchorOrientation Value);
  // Orientation turned with the control's angle in quarter turns.
  TAnchorOrientation RealOrientation() const;
  TLinkConstraint LinkConstraint() const { return FLinkConstraint; }
  void SetLinkConstraint(TLinkConstraint Value) {
    FLinkConstraint = Value;
    TouchControl();
  }
  bool Visible() const { return FVisible; }
  // Stores the flag only; the caller repaints.
  void SetVisible(bool Value) {
    FVisible = Value;
    TouchControl();
  }
  bool Collapsable() const { return FCollapsable; }
  void SetCollapsable(bool Value);
  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool Value);
  void Collapse() { SetCollapsed(true); }
  void Expand() { SetCollapsed(false); }
  // Has anchored points and may collapse (own flag or the diagram's automatic nodes).
  bool CanCollapse() const;
  bool CanAnchor() const { return FCanAnchor; }
  void SetCanAnchor(bool Value) {
    FCanAnchor = Value;
    TouchControl();
  }
  bool CanAnchorInMove() const { return FCanAnchorInMove; }
  void SetCanAnchorInMove(bool Value) {
    FCanAnchorInMove = Value;
    TouchControl();
  }
  bool AcceptAnchoreds() const { return FAcceptAnchoreds; }
  void SetAcceptAnchoreds(bool Value) {
    FAcceptAnchoreds = Value;
    TouchControl();
  }
  // The control's LinkPointStyle in a diagram, ptCross otherwise.
  TLinkPointStyle Style() const;
  void* Obj() const { return FObj; }
  void SetObj(void* Value) { FObj = Value; }

  // From another link point: OrX and OrY only.
  void Assign(const TPersistent* Source) override;

 private:
  friend class TLinkPoints;
  friend class TDiagramControl;
  // Marks every control reachable through this point; false on a cycle.
  bool MarkReachable(bool ACollapsed);

  double FOrX = 0;
  double FOrY = 0;
  int FAnchorIndex = -1;
  TDiagramControl* FAnchor = nullptr;
  TAnchorOrientation FOrientation = aoNone;
  std::vector<TLinkPoint*> FAnchoreds;
  bool FCollapsable = false;
  bool FCollapsed = false;
  void* FObj = nullptr;
  TLinkConstraint FLinkConstraint = lcAll;
  bool FVisible = true;
  bool FCanAnchor = false;
  bool FAcceptAnchoreds = true;
  bool FCanAnchorInMove = false;
};

// ---------------------------------------------------------------- TLinkPoints

// The link points of a control. Freeing a point releases the line ends
// anchored to it and renumbers the ends anchored to the points behind it, so
// that every end stays on the point it was attached to.
class TLinkPoints : public TOwnedCollection {
  T_CLASS(TLinkPoints)
 public:
  // ADControl: the owning control, or null for a free-standing collection.
  explicit TLinkPoints(TDiagramControl* ADControl);
  ~TLinkPoints() override;

  TDiagramControl* DControl() const { return FDControl; }
  TLinkPoint* Items(int Index) const;
  TLinkPoint* Add();
  TLinkPoint* Add(double AOrX, double AOrY, TAnchorOrientation AOrientation = aoNone);

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TDiagramControl* FDControl;
};
