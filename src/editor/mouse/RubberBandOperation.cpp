/*
 * Selects by rubber band. Start unselects everything and starts a 300 ms timer, each Step moves
 * the XOR band from FCurRect to the rectangle spanned by the press and the pointer, and Finish
 * selects what that rectangle covers in diagram units. While the pointer is outside the view, each
 * tick scrolls toward it and re-anchors the band.
 */
#include "editor/mouse/RubberBandOperation.h"

#include "editor/DiagramScrollBar.h"
#include "editor/DiagramSelection.h"
#include "geometry/DiagramUtils.h"

#include <QCursor>
#include <algorithm>

namespace {

constexpr int SelectTimerInterval = 300;

// Corners in any order give a normalized rectangle: (50, 10) and (20, 30) give (20, 10, 50, 30).
TRect NormalRect(TDot A, TDot B) {
  const TPoint P = DotToPoint(A), Q = DotToPoint(B);
  return {std::min(P.X, Q.X), std::min(P.Y, Q.Y), std::max(P.X, Q.X), std::max(P.Y, Q.Y)};
}

}  // namespace

TRubberBandOperation::TRubberBandOperation(TdgDiagram* ADiagram) : TMouseOperation(ADiagram) {
  FTimer.setInterval(SelectTimerInterval);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { TimerTick(); });
}

void TRubberBandOperation::Start(const TMouseInput& AInput) {
  Diagram()->UnselectAll();
  Diagram()->Redraw();
  FDragStart = AInput.Pixel();
  FCurRect = TRect{};
  FTimer.start();
}

TCursor TRubberBandOperation::Step(const TMouseInput& AInput, TCursor ACursor) {
  MoveXorFrame(FCurRect, NormalRect(FDragStart, AInput.Pixel()));
  return ACursor;
}

void TRubberBandOperation::Finish(const TMouseInput& AInput) {
  FTimer.stop();
  FCurRect = TRect{};
  End();
  Diagram()->Redraw();
  Selection().SelectInRect(
      SquareFromCorners(PixelToDiagram(FDragStart), PixelToDiagram(AInput.Pixel())));
  BrowsingRelease(AInput);
}

void TRubberBandOperation::Cancel() {
  FTimer.stop();
  FCurRect = TRect{};
  End();
  Diagram()->UnselectAll();
  Diagram()->Redraw();
}

void TRubberBandOperation::TimerTick() {
  TdgDiagram* D = Diagram();
  const QPoint Cursor = QCursor::pos();
  const QPoint O = D->mapToGlobal(D->ClientOrigin());
  const QRect Client(O, QSize(D->ClientWidth(), D->ClientHeight()));
  auto Step = [](TDiagramScrollBar* Bar, int P, int Low, int High) {
    if (!Bar->IsShown()) return 0;
    // The step is how far the pointer lies beyond the edge: left 100 and width 400 put the edge at
    // 500, so a pointer at 530 scrolls by 30 while the bar can still move.
    if (P > High && Bar->Position() < Bar->Range()) return P - High;
    if (P < Low && Bar->Position() > 0) return P - Low;
    return 0;
  };
  const int DX =
      Step(D->HorzScrollBar(), Cursor.x(), Client.left(), Client.left() + Client.width());
  const int DY = Step(D->VertScrollBar(), Cursor.y(), Client.top(), Client.top() + Client.height());
  if (DX == 0 && DY == 0) return;
  // The press is held in diagram units across the scroll and turned back into pixels after it.
  const TDot Start = PixelToDiagram(FDragStart);
  // The redraw removes the old band, so there is none left to erase.
  FCurRect = TRect{};
  D->HorzScrollBar()->SetPosition(D->HorzScrollBar()->Position() + DX);
  D->VertScrollBar()->SetPosition(D->VertScrollBar()->Position() + DY);
  D->Redraw();
  FDragStart = D->ClientToCanvas(Start);
  const QPoint Local = D->mapFromGlobal(Cursor) - D->ClientOrigin();
  MoveXorFrame(FCurRect, NormalRect(FDragStart, {double(Local.x()), double(Local.y())}));
}
