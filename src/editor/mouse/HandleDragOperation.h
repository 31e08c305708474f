// Dragging one handle of a selected control (msResizing): resizing,
// rotating, moving a rotation centre or a line point, as the handle's control
// makes of the delta.
#pragma once

#include "editor/mouse/MouseOperation.h"

class THandleDragOperation : public TMouseOperation {
 public:
  THandleDragOperation(TdgDiagram* ADiagram, TStretchHandle* AHandle)
      : TMouseOperation(ADiagram), FHandle(AHandle) {}
  TMouseState State() const override { return msResizing; }
  void Start(const TMouseInput& AInput) override;
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  // Applies the drag, then the click and mouse-up events of the handle's control.
  void Finish(const TMouseInput& AInput) override;
  void Cancel() override;
  // Ends when the handle's control leaves.
  void ControlRemoved(TDiagramControl* ADControl) override;

 private:
  TDiagramControl* HandleControl() const;
  // The handle's delta in diagram units when it lands on no link point:
  // snapped to the grid, and with Ctrl a line's end lined up with its other end.
  TDot HandleDelta(TDiagramControl* C, TShiftState AShift, TDot APixel) const;
  THandleMoveInfo BuildInfo(THandleMoveAction AAction, TShiftState AShift, TDot APixel);
  // Whether the end is over a link point it may take, or over a control
  // that makes link points where it is dropped.
  bool DragStep(TShiftState AShift, TDot APixel);
  void EndResize(TShiftState AShift, TDot APixel, bool ACancel);

  TStretchHandle* FHandle;
  TShiftState FLastShift = 0;
  bool FUsedCache = false;
  // The last step's record, for erasing its outline.
  THandleMoveInfo FInfo;
};
