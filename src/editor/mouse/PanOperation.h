// Panning (msToPan while armed, msPanning while the view is dragged).
#pragma once

#include "editor/mouse/MouseOperation.h"

#include <QPoint>

class TPanOperation : public TMouseOperation {
 public:
  using TMouseOperation::TMouseOperation;
  TMouseState State() const override { return FPanning ? msPanning : msToPan; }
  void Press(const TMouseInput& AInput) override;
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  // Back to armed.
  void Finish(const TMouseInput& AInput) override;

 private:
  bool FPanning = false;
  // Scroll positions when the drag began.
  QPoint FOldPosition;
};
