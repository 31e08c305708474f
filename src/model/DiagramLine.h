// Lines: controls that join link points of other controls. Only what the
// diagram container needs so far: the entry into the diagram's lines.
#pragma once

#include "model/DiagramControl.h"

class TCustomDiagramLine : public TDiagramControl {
  T_CLASS(TCustomDiagramLine)
 public:
  explicit TCustomDiagramLine(TComponent* AOwner);
  ~TCustomDiagramLine() override;

  // A line that may not have a free end.
  bool RequiresConnections() const { return FRequiresConnections; }
  void SetRequiresConnections(bool Value) { FRequiresConnections = Value; }

  void HandlesChanged() override {}
  void AnchorLinkChanged(TLinkPoint* ALinkPoint) override {}
  void LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange AChangeType) override {}
  void Paint(const TDiagramDrawInfo& AInfo) override {}
  bool PointInControl(TPoint APoint) override { return false; }
  void MoveBy(double DX, double DY) override {}
  TSquare ControlRect() const override { return {}; }
  TSquare SurroundRect() const override { return {}; }
  void BeginMove() override {}
  void UpdateMove(TControlMoveInfo& AInfo) override {}
  void UpdateInsert(TControlInsertInfo& AInfo) override {}
  void UpdateDraw(TControlDrawInfo& AInfo) override {}
  void BeginHandleMove() override {}
  void UpdateHandleMove(THandleMoveInfo& AInfo) override {}
  void DiagramChanged(TdgDiagram* AOld, TdgDiagram* ANew) override;

 private:
  bool FRequiresConnections = false;
};

class TDiagramLine : public TCustomDiagramLine {
  T_CLASS(TDiagramLine)
 public:
  explicit TDiagramLine(TComponent* AOwner) : TCustomDiagramLine(AOwner) {}
};
