// Blocks: controls with a rectangle of their own. Only what the diagram
// container needs so far: the bounds and the entry into the diagram's blocks.
#pragma once

#include "model/DiagramControl.h"

class TCustomDiagramBlock : public TDiagramControl {
  T_CLASS(TCustomDiagramBlock)
 public:
  explicit TCustomDiagramBlock(TComponent* AOwner);
  ~TCustomDiagramBlock() override;

  double Left() const { return FLeft; }
  void SetLeft(double Value);
  double Top() const { return FTop; }
  void SetTop(double Value);
  double Width() const { return FWidth; }
  void SetWidth(double Value);
  double Height() const { return FHeight; }
  void SetHeight(double Value);
  TSquare BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }

  void HandlesChanged() override {}
  void AnchorLinkChanged(TLinkPoint* ALinkPoint) override {}
  void LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange AChangeType) override {}
  void Paint(const TDiagramDrawInfo& AInfo) override {}
  bool PointInControl(TPoint APoint) override;
  void MoveBy(double DX, double DY) override;
  TSquare ControlRect() const override { return BoundsRect(); }
  TSquare SurroundRect() const override { return BoundsRect(); }
  void BeginMove() override {}
  void UpdateMove(TControlMoveInfo& AInfo) override {}
  void UpdateInsert(TControlInsertInfo& AInfo) override {}
  void UpdateDraw(TControlDrawInfo& AInfo) override {}
  void BeginHandleMove() override {}
  void UpdateHandleMove(THandleMoveInfo& AInfo) override {}
  void DiagramChanged(TdgDiagram* AOld, TdgDiagram* ANew) override;
  TDot LinkPointDiagramPoint(TLinkPoint* ALinkPoint) override;
  void AngleChanged(double AOldAngle, double ANewAngle) override;

 private:
  double FLeft = 0;
  double FTop = 0;
  double FWidth = 50;
  double FHeight = 50;
};

class TDiagramBlock : public TCustomDiagramBlock {
  T_CLASS(TDiagramBlock)
 public:
  explicit TDiagramBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {}
};
