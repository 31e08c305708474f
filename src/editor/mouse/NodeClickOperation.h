// A press on a collapsible link point (msClickingNode): the node is toggled
// at the press, and the release ends it.
#pragma once

#include "editor/mouse/MouseOperation.h"

class TNodeClickOperation : public TMouseOperation {
 public:
  using TMouseOperation::TMouseOperation;
  TMouseState State() const override { return msClickingNode; }
  void Finish(const TMouseInput&) override { End(); }
};
