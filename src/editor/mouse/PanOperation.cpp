/*
 * Pans by dragging: a left press records the pointer and both scroll positions, each Step
 * subtracts the pointer travel from them, and the release re-arms.
 */
#include "editor/mouse/PanOperation.h"

#include "editor/DiagramScrollBar.h"
#include "geometry/DiagramUtils.h"

void TPanOperation::Press(const TMouseInput& AInput) {
  if (FPanning || AInput.Button != mbLeft) return;
  FDragStart = AInput.Pixel();
  FOldPosition = {Diagram()->HorzScrollBar()->Position(), Diagram()->VertScrollBar()->Position()};
  FPanning = true;
}

TCursor TPanOperation::Step(const TMouseInput& AInput, TCursor) {
  TdgDiagram* D = Diagram();
  if (FPanning) {
    // Example: horizontal position 100 with the pointer 30 pixels to the right gives 70.
    D->HorzScrollBar()->SetPosition(RoundHalfEven(FOldPosition.x() - (AInput.X - FDragStart.X)));
    D->VertScrollBar()->SetPosition(RoundHalfEven(FOldPosition.y() - (AInput.Y - FDragStart.Y)));
    D->Redraw();
  }
  return D->PanCursor();
}

void TPanOperation::Finish(const TMouseInput&) {
  if (!FPanning) return;
  FPanning = false;
  Diagram()->Redraw();
}
