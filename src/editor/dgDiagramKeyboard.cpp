// TdgDiagram: the keyboard (cancel, scroll by pages, move the selection,
// select the neighbour in a direction), moving controls by a delta and the
// counts of selected blocks and lines.
#include "editor/DiagramScrollBar.h"
#include "editor/DiagramSelection.h"
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "platform/ScopeGuard.h"

#include <QKeyEvent>
#include <algorithm>

namespace {

bool HasAction(TDiagramKeyActions AActions, TDiagramKeyAction A) {
  return (AActions >> A) & 1u;
}

bool HasShift(TShiftState S, TShiftStateFlag F) {
  return (S >> F) & 1u;
}

// The box of a block's rectangle turned by its angle.
TSquare TurnedBounds(const TCustomDiagramBlock* B) {
  const TSquare R = B->BoundsRect();
  if (B->Angle() == 0) return R;
  const TDot C = SquareCenter(R);
  const TDot P[4] = {
      RotateDot({R.Left, R.Top}, C, B->Angle()), RotateDot({R.Right, R.Top}, C, B->Angle()),
      RotateDot({R.Right, R.Bottom}, C, B->Angle()), RotateDot({R.Left, R.Bottom}, C, B->Angle())};
  return DotsBounds(P, 4);
}

}  // namespace

// ---------------------------------------------------------------- counts

int TdgDiagram::SelectedBlockCount(TDiagramControlFilter AFilter) const {
  return static_cast<int>(std::count_if(FBlocks.begin(), FBlocks.end(), [AFilter](auto* B) {
    return B->Selected() && PassesControlFilter(B, AFilter);
  }));
}

int TdgDiagram::SelectedLinkCount() const {
  return static_cast<int>(
      std::count_if(FLinks.begin(), FLinks.end(), [](auto* L) { return L->Selected(); }));
}

// ---------------------------------------------------------------- moving by a delta

void TdgDiagram::MoveBlocks(bool AOnlySelected, bool AOnlyMovable, double ADeltaX, double ADeltaY) {
  if (ADeltaX == 0 && ADeltaY == 0) return;
  bool Moved = false;
  BeginUpdatePos();
  const auto EndPos = OnScopeExit([this] { EndUpdatePos(); });
  {
    // Lines follow once all have moved, not one block at a time.
    BeginInternalUpdate();
    const auto EndInternal = OnScopeExit([this] { EndInternalUpdate(); });
    for (TDiagramControl* C : ControlsCopy()) {
      if (!HasDControl(C)) continue;
      if (AOnlySelected && !C->Selected()) continue;
      if (AOnlyMovable && !C->CanMove()) continue;
      // A member moves only on its own; a selected group moves its members itself.
      if (C->IsMember() && (!AOnlySelected || C->AsMember())) continue;
      C->MoveBy(ADeltaX, ADeltaY);
      Moved = true;
    }
    if (UsesSelectionFrame()) FSelBlock->MoveBy(ADeltaX, ADeltaY);
  }
  for (TDiagramControl* C : ControlsCopy())
    if (HasDControl(C)) C->NotifyAnchoreds(acPosition);
  // Nothing that may move was there: the diagram is unchanged.
  if (Moved) Modified();
}

// ---------------------------------------------------------------- neighbours

bool TdgDiagram::SelectedBlocksBounds(TSquare& ABounds) const {
  const auto& L = FSelection->List();
  if (std::none_of(L.begin(), L.end(), [](TDiagramControl* C) {
        return !C->AsMember() && dynamic_cast<TCustomDiagramBlock*>(C);
      }))
    return false;
  ABounds = FSelection->Bounds(true, 0);
  return true;
}

bool TdgDiagram::SelectNeighbour(TNeighbourDirection ADirection) {
  TSquare S;
  if (!SelectedBlocksBounds(S)) return false;
  TCustomDiagramBlock* Best = nullptr;
  double BestEdge = 0;
  for (TCustomDiagramBlock* B : FBlocks) {
    if (!B->IsVisible() || B->IsMember()) continue;
    const TSquare R = TurnedBounds(B);
    double G, Edge;
    bool In;
    // The gap g widens the cone by one unit across for each unit away.
    switch (ADirection) {
      case ndUp:
        G = S.Top - R.Bottom, Edge = R.Bottom;
        In = R.Bottom < S.Top && R.Right > S.Left - G && R.Left < S.Right + G;
        break;
      case ndLeft:
        G = S.Left - R.Right, Edge = R.Right;
        In = R.Right < S.Left && R.Bottom > S.Top - G && R.Top < S.Bottom + G;
        break;
      case ndDown:
        G = R.Top - S.Bottom, Edge = -R.Top;
        In = R.Top > S.Bottom && R.Right > S.Left - G && R.Left < S.Right + G;
        break;
      case ndRight:
      default:
        G = R.Left - S.Right, Edge = -R.Left;
        In = R.Left > S.Right && R.Bottom > S.Top - G && R.Top < S.Bottom + G;
        break;
    }
    // The nearest edge wins (the greatest bottom above, the smallest top
    // below...); the first found keeps a tie.
    if (In && (!Best || Edge > BestEdge)) {
      Best = B;
      BestEdge = Edge;
    }
  }
  if (!Best) return false;
  BeginUpdateSel();
  const auto EndSel = OnScopeExit([this] { EndUpdateSel(); });
  UnselectAll();
  Best->SetSelected(true);
  return true;
}

// ---------------------------------------------------------------- keys

void TdgDiagram::KeyDown(int Key, TShiftState Shift) {
  const bool Ctrl = HasShift(Shift, ssCtrl);
  const bool ShiftKey = HasShift(Shift, ssShift);
  switch (Key) {
    case Qt::Key_Escape:
      if (HasAction(FKeyActions, kaEscape)) CancelMouseAction();
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (!HasAction(FKeyActions, kaPage)) return;
      FVertScrollBar->SetPosition(FVertScrollBar->Position() +
                                  (Key == Qt::Key_PageUp ? -ClientHeight() : ClientHeight()));
      Redraw();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      break;
    default:
      return;
  }
  const bool Horizontal = Key == Qt::Key_Left || Key == Qt::Key_Right;
  const bool Negative = Key == Qt::Key_Left || Key == Qt::Key_Up;
  if (Ctrl) {
    if (!HasAction(FKeyActions, kaMove)) return;
    FDragStart = {0, 0};
    double Step = 1;
    if (FSnapGrid->Active()) Step = Horizontal ? FSnapGrid->SizeX() : FSnapGrid->SizeY();
    if (Negative) Step = -Step;
    MoveBlocks(true, true, Horizontal ? Step : 0, Horizontal ? 0 : Step);
  } else if (ShiftKey) {
    // Resizing by the keyboard is not offered: the key only ends a drag start.
    if (HasAction(FKeyActions, kaResize)) FDragStart = {0, 0};
  } else if (HasAction(FKeyActions, kaSelect)) {
    SelectNeighbour(Key == Qt::Key_Left    ? ndLeft
                    : Key == Qt::Key_Up    ? ndUp
                    : Key == Qt::Key_Right ? ndRight
                                           : ndDown);
    Redraw();
  }
}
