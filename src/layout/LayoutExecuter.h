// Runs one layout on one editor: builds the area from the editor's blocks and
// the lines between them, executes the layout and writes the positions back.
#pragma once

#include <functional>

class TdgDiagram;
class TDiagramLayout;
class TLayoutArea;
class TDiagramLayoutExecuter;

using TDiagramLayoutStepEvent = std::function<void(TDiagramLayoutExecuter* Sender,
                                                   TDiagramLayout* Layout, TLayoutArea* Area)>;

class TDiagramLayoutExecuter {
 public:
  explicit TDiagramLayoutExecuter(TdgDiagram* ADiagram) : FDiagram(ADiagram) {}
  TDiagramLayoutExecuter(const TDiagramLayoutExecuter&) = delete;
  TDiagramLayoutExecuter& operator=(const TDiagramLayoutExecuter&) = delete;

  TdgDiagram* Diagram() const { return FDiagram; }

  // Blocks keep their sizes; no undo state is recorded. When the layout
  // raises, nothing is written back and the exception passes on. The
  // layout's OnApplyNodes is routed to OnLayoutStep while it runs and given
  // back afterwards.
  void ApplyLayout(TDiagramLayout* Layout);
  // Sets Left and Top of each area block's diagram block (its Obj), in area
  // order; lines follow their blocks. Objects that are no blocks of the
  // diagram are skipped.
  void ApplyAreaInDiagram(TLayoutArea* Area);

  TDiagramLayoutStepEvent OnLayoutStep;

 private:
  TdgDiagram* FDiagram;
};
