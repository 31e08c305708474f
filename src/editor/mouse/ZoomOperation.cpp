/*
 * Zooms by rectangle: a left press arms the drag, each Step moves the XOR rectangle between the
 * press and the pointer, and the release zooms in or out of it as ZoomingState says.
 */
#include "editor/mouse/ZoomOperation.h"

#include "geometry/DiagramUtils.h"

#include <algorithm>

void TZoomOperation::Press(const TMouseInput& AInput) {
  if (FZooming || AInput.Button != mbLeft) return;
  FDragStart = AInput.Pixel();
  FOldDragPos = NullDot;
  FCurRect = TRect{};
  FZooming = true;
}

TCursor TZoomOperation::Step(const TMouseInput& AInput, TCursor) {
  if (FZooming) {
    const TPoint P = DotToPoint(FDragStart);
    MoveXorFrame(FCurRect, {std::min(P.X, AInput.X), std::min(P.Y, AInput.Y),
                            std::max(P.X, AInput.X), std::max(P.Y, AInput.Y)});
    FOldDragPos = AInput.Pixel();
  }
  return Diagram()->ZoomCursor();
}

void TZoomOperation::Finish(const TMouseInput& AInput) {
  if (!FZooming) return;
  TdgDiagram* D = Diagram();
  // The pixel rectangle is turned into diagram units before the zoom.
  const TSquare R = D->CanvasToClient(SquareFromCorners(FDragStart, AInput.Pixel()));
  FCurRect = TRect{};
  FZooming = false;
  if (D->ZoomingState() == TdgDiagram::zsZoomIn)
    D->ZoomIn(R);
  else
    D->ZoomOut(R);
  D->Redraw();
}
