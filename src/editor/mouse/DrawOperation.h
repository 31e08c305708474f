// Placing the armed control point by point (msToDraw while armed, msDrawing
// while its points are placed).
#pragma once

#include "editor/mouse/PlacementOperation.h"

class TDrawOperation : public TPlacementOperation {
 public:
  using TPlacementOperation::TPlacementOperation;
  TMouseState State() const override { return FDrawing ? msDrawing : msToDraw; }
  // Armed: a left press starts drawing. Drawing: a left double click ends it.
  void Press(const TMouseInput& AInput) override;
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  // Adds the released point; a line end released on a link point it may
  // take ends the drawing.
  void Finish(const TMouseInput& AInput) override;
  void Cancel() override;

 protected:
  void ForgetInRecords(TDiagramControl* ADControl) override;

 private:
  TControlDrawInfo BuildInfo(TControlDrawAction AAction, int X, int Y);
  void EndDraw(bool ACancel);

  bool FDrawing = false;
  // The last step's record: an erase step draws its segment again.
  TControlDrawInfo FInfo;
};
