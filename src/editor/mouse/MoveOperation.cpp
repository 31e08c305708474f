#include "editor/mouse/MoveOperation.h"

#include "editor/DiagramSelection.h"
#include "geometry/DiagramUtils.h"

#include <cmath>

void TMoveOperation::Start(const TMouseInput& AInput) {
  FDragStart = AInput.Pixel();
  FOldDragPos = NullDot;
  FLastPixel = FDragStart;
  FLastShift = 0;
  for (TDiagramControl* C : std::vector<TDiagramControl*>(Selection().List()))
    if (Selection().Contains(C)) C->BeginMove();
}

TDot TMoveOperation::ControlMoveDelta(TDiagramControl* C, TShiftState AShift, TDot APixel) const {
  if (!C->Selected() || !C->CanMove()) return {0, 0};
  TDot D{APixel.X - FDragStart.X, APixel.Y - FDragStart.Y};
  if (HasCtrl(AShift) && (Diagram()->RestrictMovementWithCtrl() >> mrBlocks) & 1u) {
    if (std::fabs(D.Y) > std::fabs(D.X))
      D.X = 0;
    else
      D.Y = 0;
  }
  return PixelDeltaToDiagram(D);
}

void TMoveOperation::ApplyStep(TControlMoveAction AAction, TShiftState AShift, TDot APixel) {
  for (TDiagramControl* C : Selection().TopLevel()) {
    // An earlier control's UpdateMove may have unselected or destroyed it.
    if (!Selection().Contains(C)) continue;
    TControlMoveInfo Info;
    Info.Canvas = DragCanvas();
    Info.Action = AAction;
    Info.Delta = ControlMoveDelta(C, AShift, APixel);
    C->UpdateMove(Info);
  }
}

TCursor TMoveOperation::Step(const TMouseInput& AInput, TCursor ACursor) {
  const TDot P = AInput.Pixel();
  if (Diagram()->DragStyle() == dsShape) {
    ApplyStep(caPositionCursor, AInput.Shift, P);
    Diagram()->Redraw();
  } else {
    if (!IsNullDot(FOldDragPos)) ApplyStep(caEraseCursor, FLastShift, FLastPixel);
    ApplyStep(caDrawCursor, AInput.Shift, P);
  }
  FLastPixel = P;
  FLastShift = AInput.Shift;
  FOldDragPos = P;
  return ACursor;
}

void TMoveOperation::EndMove(TShiftState AShift, TDot APixel, bool ACancel) {
  TdgDiagram* D = Diagram();
  bool Moved = false;
  if (!IsNullDot(FOldDragPos)) {
    if (D->DragStyle() == dsOutline) ApplyStep(caEraseCursor, FLastShift, FLastPixel);
    TDiagramControl* First = Selection().FirstTopLevel();
    const TDot Delta = First ? ControlMoveDelta(First, AShift, APixel) : TDot{0, 0};
    if (!ACancel && (Delta.X != 0 || Delta.Y != 0)) {
      D->BeginUpdatePos();
      try {
        ApplyStep(caMoved, AShift, APixel);
        for (TDiagramControl* C : Selection().TopLevel())
          if (Selection().Contains(C)) C->DetachFromUnselected();
      } catch (...) {
        D->EndUpdatePos();
        End();
        throw;
      }
      D->EndUpdatePos();
      for (TDiagramControl* C : std::vector<TDiagramControl*>(Selection().List()))
        if (Selection().Contains(C)) C->NotifyAnchoreds(acPosition);
      Moved = true;
    }
  }
  for (TDiagramControl* C : std::vector<TDiagramControl*>(Selection().List()))
    C->SetPaintMode(pmNormal);
  End();
  D->RecalcExtent();
  D->Redraw();
  if (Moved) D->Modified();
  FOldDragPos = NullDot;
  RestorePressCursor();
}

void TMoveOperation::Finish(const TMouseInput& AInput) {
  EndMove(AInput.Shift, AInput.Pixel(), false);
  BrowsingRelease(AInput);
}

void TMoveOperation::Cancel() {
  EndMove(FLastShift, IsNullDot(FOldDragPos) ? FDragStart : FOldDragPos, true);
}
