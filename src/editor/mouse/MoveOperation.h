// Dragging the selected controls (msMoving).
#pragma once

#include "editor/mouse/MouseOperation.h"

class TMoveOperation : public TMouseOperation {
 public:
  using TMouseOperation::TMouseOperation;
  TMouseState State() const override { return msMoving; }
  void Start(const TMouseInput& AInput) override;
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  // Moves the selection, then the release goes on as in browsing state.
  void Finish(const TMouseInput& AInput) override;
  void Cancel() override;

 private:
  // The delta of one control for the pointer at APixel, in diagram units.
  TDot ControlMoveDelta(TDiagramControl* C, TShiftState AShift, TDot APixel) const;
  void ApplyStep(TControlMoveAction AAction, TShiftState AShift, TDot APixel);
  void EndMove(TShiftState AShift, TDot APixel, bool ACancel);

  // Pixel and shift state of the last drag step, for erasing its outline.
  TDot FLastPixel;
  TShiftState FLastShift = 0;
};
