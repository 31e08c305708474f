// Runs an action inside a collection's update bracket, closed on every path.
#pragma once

#include "platform/Classes.h"
#include "platform/ScopeGuard.h"

template <class F>
void InUpdate(TCollection* ACollection, F AAction) {
  ACollection->BeginUpdate();
  const auto End = OnScopeExit([ACollection] { ACollection->EndUpdate(); });
  AAction();
}
