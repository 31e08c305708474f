// Zooming by a rectangle (msToZoom while armed, msZooming while the
// rectangle is dragged).
#pragma once

#include "editor/mouse/MouseOperation.h"

class TZoomOperation : public TMouseOperation {
 public:
  using TMouseOperation::TMouseOperation;
  TMouseState State() const override { return FZooming ? msZooming : msToZoom; }
  void Press(const TMouseInput& AInput) override;
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  // Zooms in or out of the rectangle, then armed again.
  void Finish(const TMouseInput& AInput) override;
  TRect DragRect() const override { return FCurRect; }

 private:
  bool FZooming = false;
  TRect FCurRect;
};
