// Selecting with a rubber band (msSelecting): the band follows the pointer,
// a timer scrolls the view while the pointer is outside it, and the release
// selects what the band covers.
#pragma once

#include "editor/mouse/MouseOperation.h"

#include <QTimer>

class TRubberBandOperation : public TMouseOperation {
 public:
  explicit TRubberBandOperation(TdgDiagram* ADiagram);
  TMouseState State() const override { return msSelecting; }
  void Start(const TMouseInput& AInput) override;
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  void Finish(const TMouseInput& AInput) override;
  // Removes the band and leaves nothing selected.
  void Cancel() override;
  TRect DragRect() const override { return FCurRect; }
  bool TimerActive() const { return FTimer.isActive(); }

 private:
  void TimerTick();

  TRect FCurRect;
  QTimer FTimer;
};
