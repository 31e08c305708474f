// The smallest concrete control for the model tests: every abstract operation
// does nothing, and its rectangles are Bounds. Tests derive from it and
// override what they watch.
#pragma once

#include "model/DiagramControl.h"

class TStubControl : public TDiagramControl {
 public:
  using TDiagramControl::TDiagramControl;
  // Leaves the diagram before the overrides below are gone: leaving may still
  // call them.
  ~TStubControl() override {
    Destroying();
    DetachFromDiagram();
  }

  // ControlRect and SurroundRect.
  TSquare Bounds;

  void HandlesChanged() override {}
  void AnchorLinkChanged(TLinkPoint*) override {}
  void LinkedAnchorChanged(TLinkPoint*, TAnchorChange) override {}
  void Paint(const TDiagramDrawInfo&) override {}
  bool PointInControl(TPoint) override { return false; }
  void MoveBy(double, double) override {}
  TSquare ControlRect() const override { return Bounds; }
  TSquare SurroundRect() const override { return Bounds; }
  void BeginMove() override {}
  void UpdateMove(TControlMoveInfo&) override {}
  void UpdateInsert(TControlInsertInfo&) override {}
  void UpdateDraw(TControlDrawInfo&) override {}
  void BeginHandleMove() override {}
  void UpdateHandleMove(THandleMoveInfo&) override {}
};
