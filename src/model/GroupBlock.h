// Groups: blocks that own a list of member controls (blocks, lines, other
// groups) and move, scale and rotate them as one. Membership is kept on both
// sides: the group's Members and each member's GroupBlock.
#pragma once

#include "model/DiagramBlock.h"

class TBaseGroupBlock;

// ---------------------------------------------------------------- control lists

// One reference to a control; it does not own the control. Changing the
// reference reports the old control as removed, then the new one as added.
class TDControlListItem : public TCollectionItem {
  T_CLASS(TDControlListItem)
 public:
  explicit TDControlListItem(TCollection* ACollection);
  // Reports the control as removed first.
  ~TDControlListItem() override;

  TDiagramControl* DControl() const { return FDControl; }
  // A control the owning list refuses (see TDControlList::Accepts) leaves the
  // item empty.
  void SetDControl(TDiagramControl* Value);
  void Assign(const TPersistent* Source) override;

 private:
  TDiagramControl* FDControl = nullptr;
};

// An owned list of control references.
class TDControlList : public TOwnedCollection {
  T_CLASS(TDControlList)
 public:
  explicit TDControlList(TPersistent* AOwner);

  TDControlListItem* Items(int Index) const;
  // The control of item Index, null out of range.
  TDiagramControl* Controls(int Index) const;
  int IndexOfControl(const TDiagramControl* ADControl) const;
  // A new item referring to the control; none when the list refuses it.
  TDControlListItem* Add(TDiagramControl* ADControl);
  // Frees the first item that refers to the control; nothing when none does.
  void Remove(TDiagramControl* ADControl);

 protected:
  friend class TDControlListItem;
  // Whether the list takes the control (null is always taken).
  virtual bool Accepts(TDiagramControl* ADControl) const { return true; }
  virtual void ControlAdded(TDiagramControl* ADControl) {}
  virtual void ControlRemoved(TDiagramControl* ADControl) {}
};

// The members of a group: additions and removals go to the group.
class TGroupMemberList : public TDControlList {
  T_CLASS(TGroupMemberList)
 public:
  explicit TGroupMemberList(TBaseGroupBlock* AGroup);
  TBaseGroupBlock* Group() const { return FGroup; }

 protected:
  // Refuses the group itself, a group that contains this group at any depth
  // (a cycle), a control that is already listed, and while the group is
  // being read, a control that is not.
  bool Accepts(TDiagramControl* ADControl) const override;
  void ControlAdded(TDiagramControl* ADControl) override;
  void ControlRemoved(TDiagramControl* ADControl) override;
  // Items, with a control or not, are part of the group's record.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

 private:
  TBaseGroupBlock* FGroup;
};

// ---------------------------------------------------------------- groups

class TBaseGroupBlock : public TCustomDiagramBlock {
  T_CLASS(TBaseGroupBlock)
 public:
  explicit TBaseGroupBlock(TComponent* AOwner);
  // Members are released (their group reference cleared), not destroyed.
  ~TBaseGroupBlock() override;

  TGroupMemberList* Members() const { return FMembers; }
  // Copies the list.
  void SetMembers(const TGroupMemberList* Value);
  int MemberCount() const;
  TDiagramControl* Member(int Index) const;
  // Whether ADControl is a member of this group or, recursively, of a member group.
  bool ContainsControl(const TDiagramControl* ADControl) const;

  // Fits the bounds around the members without moving them.
  void RecalculateRect();

  // ---- the group's virtual operations, in slot order
  virtual void MemberAdded(TDiagramControl* ADControl) {}    // 1
  virtual void MemberRemoved(TDiagramControl* ADControl) {}  // 2
  virtual void UpdateMembers() {}                            // 3

  // ---- overrides
  void BoundsChanged(const TSquare& AOldRect, const TSquare& ANewRect) override;
  void AngleChanged(double AOldAngle, double ANewAngle) override;
  void UpdateHandleMove(THandleMoveInfo& AInfo) override;
  // The cursor steps also place the members' cursor geometry.
  void UpdateMove(TControlMoveInfo& AInfo) override;
  void DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) override;
  TDotArray GetBlockPolygon() const override { return {}; }
  void DrawCursor(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // True while the group moves its members: their own changes do not make it
  // recalculate its rectangle.
  bool TransformingMembers() const { return FTransforming > 0; }

 protected:
  // Moves, scales and turns every member from the group geometry (O, AOldAngle)
  // to (N, ANewAngle); ACursor sets the members' cursor geometry instead.
  void TransformMembers(const TSquare& O, double AOldAngle, const TSquare& N, double ANewAngle,
                        bool ACursor);
  // Sets the bounds fields without moving the members.
  void PlaceBounds(const TSquare& ARect);

 private:
  TGroupMemberList* FMembers = nullptr;
  int FTransforming = 0;
};

// The group the user creates and saves.
class TGroupBlock : public TBaseGroupBlock {
  T_CLASS(TGroupBlock)
 public:
  explicit TGroupBlock(TComponent* AOwner);
  ~TGroupBlock() override;

  // While members are being updated, additions and removals do not
  // recalculate the rectangle; the outermost end does it once.
  void BeginUpdateMembers() { ++FUpdatingMembers; }
  void EndUpdateMembers();
  bool UpdatingMembers() const { return FUpdatingMembers > 0; }

  void MemberAdded(TDiagramControl* ADControl) override;
  void MemberRemoved(TDiagramControl* ADControl) override;
  void DrawHandles(const TDiagramDrawInfo& AInfo) override;

 private:
  int FUpdatingMembers = 0;
};

// The invisible frame the diagram keeps around a multiple selection
// (slmGroup). Its members are the selection, taken when one of its handles is
// dragged or the frame is moved, and let go afterwards.
class TSelectionBlock : public TBaseGroupBlock {
  T_CLASS(TSelectionBlock)
 public:
  explicit TSelectionBlock(TComponent* AOwner);

  void UpdateMembers() override;
  void UpdateHandleMove(THandleMoveInfo& AInfo) override;
  void UpdateMove(TControlMoveInfo& AInfo) override;
  // Places the frame exactly: bounds and angle, the members do not move.
  void Fit(const TSquare& ABounds, double AAngle);
  // Angle 0, rotation centre in the middle.
  void ResetFrame();
};

// The outermost group of ADControl, starting at ADControl itself when it is
// a group; null for a control that is neither a group nor a member.
TGroupBlock* OutermostGroup(const TDiagramControl* ADControl);
