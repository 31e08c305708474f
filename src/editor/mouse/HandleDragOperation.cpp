/*
 * Drags one stretch handle of a control. Start takes the handle's own point as FDragStart and
 * tells the control a handle move begins. With the shape drag style, it also builds the diagram's
 * cache and paints the control as the cursor. Each Step goes through DragStep: the shape style
 * applies a positioning record and redraws, while the outline style erases the last outline and
 * draws a new one. BuildInfo works out the link point the end lands on and the delta. Finish and
 * Cancel both go through EndResize, which applies haMoved unless cancelled, restores paint mode
 * and cache, ends the operation, then raises the resize events and pushes an undo step.
 */
#include "editor/mouse/HandleDragOperation.h"

#include "editor/mouse/MoveOperation.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "platform/ScopeGuard.h"

#include <cmath>

TDiagramControl* THandleDragOperation::HandleControl() const {
  return FHandle ? FHandle->DControl() : nullptr;
}

void THandleDragOperation::Start(const TMouseInput& AInput) {
  // The delta is measured from the handle's exact point, not from the pressed pixel.
  FDragStart = Diagram()->ClientToCanvas(FHandle->DiagramPoint());
  FOldDragPos = NullDot;
  FInfo = THandleMoveInfo{};
  TdgDiagram* D = Diagram();
  TDiagramControl* C = HandleControl();
  if (C) C->BeginHandleMove();
  // The cache is used only for a control still in the diagram and the shape style; FUsedCache
  // remembers to switch it off.
  if (C && HasDControl(C) && D->DragStyle() == dsShape) {
    D->BuildCache();
    FUsedCache = true;
    C->SetPaintMode(pmNormalCursor);
  }
  if (D->OnBeforeResize) D->OnBeforeResize(D);
}

TDot THandleDragOperation::HandleDelta(TDiagramControl* C, TShiftState AShift, TDot APixel) const {
  TdgDiagram* D = Diagram();
  const TDot Moved{APixel.X - FDragStart.X, APixel.Y - FDragStart.Y};
  auto* Line = dynamic_cast<TCustomDiagramLine*>(C);
  TStretchHandles* H = C->Handles();
  // The plain snapped delta is used unless Ctrl is held, the line-handle restriction bit is set,
  // and the control is a line with at least two handles.
  if (!(HasCtrl(AShift) && (D->RestrictMovementWithCtrl() >> mrLineHandles) & 1u && Line && H &&
        H->Count() >= 2))
    return D->SnapDeltaPoint(PixelDeltaToDiagram(Moved));
  // Ctrl lines the dragged end up with the other end: vertically when the
  // line comes out more vertical than horizontal, else horizontally.
  TDot A = D->ClientToCanvas(H->Items(0)->DiagramPoint());
  TDot B = D->ClientToCanvas(H->Items(H->Count() - 1)->DiagramPoint());
  const bool First = FHandle == H->Items(0);
  // Dragged refers into A or B, so moving it changes the direction test below.
  TDot& Dragged = First ? A : B;
  const TDot& Other = First ? B : A;
  // ToOther is taken before the move: it is the offset that would bring the dragged end level with
  // the other end. Example at scale 1: with A=(0,0) and B=(100,10), dragging B by (0,80) gives
  // B=(100,90). Since 90 < 100 the line is horizontal, so Delta.Y = -10 and B ends level with A.
  const TDot ToOther = PixelDeltaToDiagram({Other.X - Dragged.X, Other.Y - Dragged.Y});
  Dragged = {Dragged.X + Moved.X, Dragged.Y + Moved.Y};
  TDot Delta = D->SnapDeltaPoint(PixelDeltaToDiagram(Moved));
  if (std::fabs(B.Y - A.Y) > std::fabs(B.X - A.X))
    Delta.X = ToOther.X;
  else
    Delta.Y = ToOther.Y;
  return Delta;
}

THandleMoveInfo THandleDragOperation::BuildInfo(THandleMoveAction AAction, TShiftState AShift,
                                                TDot APixel) {
  TdgDiagram* D = Diagram();
  THandleMoveInfo Info;
  Info.Canvas = DragCanvas();
  Info.AHandle = FHandle;
  Info.Action = AAction;
  TDiagramControl* C = HandleControl();
  if (!C) return Info;
  const TDot Pos = PixelToDiagram(APixel);
  TLinkPoint* Anchor = D->LinkPointAtPos(Pos, C, TdgDiagram::lpfOnlyAcceptAnchoreds);
  Info.DControl = D->DControlAtPos(Pos, TdgDiagram::csmIgnoreLines, cfIgnoreGroups);
  auto* Line = dynamic_cast<TCustomDiagramLine*>(C);
  TLinkPoint* LineEnd = C->HandleLinkPoint(FHandle);
  const bool IsSource = Line && FHandle == Line->SourceHandle();
  // An anchor is kept only if the control has anchorable link points, this handle's link point can
  // anchor, the diagram accepts the anchor and, for a line, accepts the link to the other end's
  // current anchor.
  if (Anchor) {
    bool Keep = C->HasAnchorableLinkPoints() && LineEnd && LineEnd->CanAnchor() &&
                D->AcceptAnchor(LineEnd, Anchor);
    if (Keep && Line) {
      TLinkPoint* Other =
          IsSource ? Line->TargetLinkPoint()->AnchorLink() : Line->SourceLinkPoint()->AnchorLink();
      Keep = IsSource ? D->AcceptLink(Line, Anchor, Other) : D->AcceptLink(Line, Other, Anchor);
    }
    if (!Keep) Anchor = nullptr;
  }
  // An end of a line that requires connections stays on its link point.
  if (!Anchor && Line && Line->RequiresConnections() && LineEnd) {
    TDiagramControl* SourceAnchor = Line->SourceLinkPoint()->Anchor();
    // When the source is anchored to a control that makes no link points, the end stays on the
    // link point it holds, so it is never left loose.
    if (SourceAnchor && !SourceAnchor->AutoCreateLinkPoints()) Anchor = LineEnd->AnchorLink();
  }
  Info.AnchorPoint = Anchor;
  if (AAction != haEraseCursor) {
    if (Anchor) {
      // Exactly onto the link point: neither snapped nor restricted.
      const TDot Target = D->ClientToCanvas(Anchor->DiagramPoint());
      // Example: a handle that started at pixel (50,50) over a link point at (60,48) gets the
      // delta of (10,-2) in diagram units.
      Info.Delta = PixelDeltaToDiagram({Target.X - FDragStart.X, Target.Y - FDragStart.Y});
    } else {
      Info.Delta = HandleDelta(C, AShift, APixel);
    }
  }
  return Info;
}

bool THandleDragOperation::DragStep(TShiftState AShift, TDot APixel) {
  TDiagramControl* C = HandleControl();
  if (!C) return false;
  if (Diagram()->DragStyle() == dsShape) {
    FInfo = BuildInfo(haPositionCursor, AShift, APixel);
    C->UpdateHandleMove(FInfo);
    Diagram()->Redraw();
  } else {
    // A repaint since the last step has taken its outline away already.
    if (!IsNullDot(FOldDragPos) && !BufferDirty()) {
      FInfo.Action = haEraseCursor;
      FInfo.Canvas = DragCanvas();
      C->UpdateHandleMove(FInfo);
    }
    FInfo = BuildInfo(haDrawCursor, AShift, APixel);
    C->UpdateHandleMove(FInfo);
  }
  FOldDragPos = APixel;
  FLastShift = AShift;
  // True shows the link cursor: the end can attach here.
  return FInfo.AnchorPoint || (FInfo.DControl && FInfo.DControl->AutoCreateLinkPoints());
}

TCursor THandleDragOperation::Step(const TMouseInput& AInput, TCursor ACursor) {
  if (!FHandle) return ACursor;
  const bool OnLink = DragStep(AInput.Shift, AInput.Pixel());
  TdgDiagram* D = Diagram();
  if (D->OnDControlResizing) D->OnDControlResizing(D, AInput.X, AInput.Y);
  // The step or the handler may have ended the drag (the control left meanwhile).
  if (Ended() || !FHandle) return ACursor;
  return OnLink ? Diagram()->LinkCursor() : FHandle->Cursor();
}

void THandleDragOperation::EndResize(TShiftState AShift, TDot APixel, bool ACancel) {
  TdgDiagram* D = Diagram();
  TDiagramControl* C = HandleControl();
  bool Resized = false;
  // Without a single move (FOldDragPos null), nothing is applied, and no resize events or undo
  // step follow.
  if (C && !IsNullDot(FOldDragPos)) {
    if (D->DragStyle() == dsOutline && !BufferDirty()) {
      FInfo.Action = haEraseCursor;
      FInfo.Canvas = DragCanvas();
      C->UpdateHandleMove(FInfo);
    }
    if (!ACancel) {
      D->BeginUpdatePos();
      // The position update is ended when this block is left, after the selection has been kept in
      // bounds.
      const auto EndPos = OnScopeExit([D] { D->EndUpdatePos(); });
      THandleMoveInfo Info = BuildInfo(haMoved, AShift, APixel);
      C->UpdateHandleMove(Info);
      Resized = true;
      // Before the end of the position update fits the extent.
      KeepSelectionInBounds(D);
    }
  }
  // The control may have left the diagram during the move; paint mode is reset only for one still
  // in it.
  if (C && HasDControl(C)) C->SetPaintMode(pmNormal);
  if (FUsedCache) D->SetUseCache(false);
  FUsedCache = false;
  FInfo = THandleMoveInfo{};
  FOldDragPos = NullDot;
  // A line's handles may have been replaced by the move: the old one is gone.
  FHandle = nullptr;
  End();
  // The extent and the picture are refreshed after the operation ends, whether or not anything
  // moved.
  D->RecalcExtent();
  D->Redraw();
  if (Resized) {
    if (D->OnAfterResize) D->OnAfterResize(D);
    D->Modified();
    D->PushUndoStack(QStringLiteral("resize"));
  }
  RestorePressCursor();
}

void THandleDragOperation::Finish(const TMouseInput& AInput) {
  TDiagramControl* C = HandleControl();
  EndResize(AInput.Shift, AInput.Pixel(), false);
  // Click and mouse-up go only to a control still in the diagram once the resize events have run.
  if (!HasDControl(C)) return;
  // The click goes only to the control pressed with a single click. If DoDControlClick returns
  // false, no mouse-up follows.
  if (C == ClickedControl() && !DoDControlClick(C)) return;
  DoDControlMouseUp(C, AInput);
}

void THandleDragOperation::Cancel() {
  // With a cancel, the pixel is not used to move anything; only the outline is erased.
  EndResize(FLastShift, IsNullDot(FOldDragPos) ? FDragStart : FOldDragPos, true);
}

void THandleDragOperation::ControlRemoved(TDiagramControl* ADControl) {
  // References in the record are cleared even when the drag goes on with another control.
  if (FInfo.AnchorPoint && FInfo.AnchorPoint->DControl() == ADControl) FInfo.AnchorPoint = nullptr;
  if (FInfo.DControl == ADControl) FInfo.DControl = nullptr;
  if (HandleControl() != ADControl) return;
  FHandle = nullptr;
  FInfo = THandleMoveInfo{};
  FOldDragPos = NullDot;
  // The drag ends without EndResize: no erase, no resize events and no undo step.
  if (FUsedCache) Diagram()->SetUseCache(false);
  FUsedCache = false;
  End();
}
