// The layout algorithm: takes a TLayoutArea and gives its blocks new Left and
// Top values. Concrete layouts derive from TDiagramLayout.
#pragma once

#include "platform/SysUtils.h"

#include <functional>

class TLayoutArea;
class TDiagramLayout;

// Raised when an operation that a descendant must provide is called on the base.
class EAbstractError : public Exception {
 public:
  using Exception::Exception;
};

// A layout could not be computed; nothing was written back.
class ELayoutError : public Exception {
 public:
  using Exception::Exception;
};

using TDiagramAreaEvent = std::function<void(TDiagramLayout* Sender, TLayoutArea* Area)>;

class TDiagramLayout {
 public:
  TDiagramLayout() = default;
  TDiagramLayout(const TDiagramLayout&) = delete;
  TDiagramLayout& operator=(const TDiagramLayout&) = delete;
  virtual ~TDiagramLayout() = default;

  // Changes Left and Top of the area's blocks. The base raises EAbstractError.
  virtual void Execute(TLayoutArea* Area);

  // A layout may fire it to show an intermediate or its final state.
  TDiagramAreaEvent OnApplyNodes;

 protected:
  void DoApplyNodes(TLayoutArea* Area);
};
