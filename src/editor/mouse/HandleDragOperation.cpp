#include "editor/mouse/HandleDragOperation.h"

#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

TDiagramControl* THandleDragOperation::HandleControl() const {
  return FHandle ? FHandle->DControl() : nullptr;
}

void THandleDragOperation::Start(const TMouseInput& AInput) {
  FDragStart = Diagram()->ClientToCanvas(FHandle->DiagramPoint());
  FOldDragPos = NullDot;
  FInfo = THandleMoveInfo{};
  if (TDiagramControl* C = HandleControl()) C->BeginHandleMove();
}

THandleMoveInfo THandleDragOperation::BuildInfo(THandleMoveAction AAction, TDot APixel) {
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
    if (SourceAnchor && !SourceAnchor->AutoCreateLinkPoints()) Anchor = LineEnd->AnchorLink();
  }
  Info.AnchorPoint = Anchor;
  if (AAction != haEraseCursor) {
    const TDot Target = Anchor ? D->ClientToCanvas(Anchor->DiagramPoint()) : APixel;
    Info.Delta = PixelDeltaToDiagram({Target.X - FDragStart.X, Target.Y - FDragStart.Y});
  }
  return Info;
}

bool THandleDragOperation::DragStep(TDot APixel) {
  TDiagramControl* C = HandleControl();
  if (!C) return false;
  if (Diagram()->DragStyle() == dsShape) {
    FInfo = BuildInfo(haPositionCursor, APixel);
    C->UpdateHandleMove(FInfo);
    Diagram()->Redraw();
  } else {
    if (!IsNullDot(FOldDragPos)) {
      FInfo.Action = haEraseCursor;
      C->UpdateHandleMove(FInfo);
    }
    FInfo = BuildInfo(haDrawCursor, APixel);
    C->UpdateHandleMove(FInfo);
  }
  FOldDragPos = APixel;
  return FInfo.AnchorPoint || (FInfo.DControl && FInfo.DControl->AutoCreateLinkPoints());
}

TCursor THandleDragOperation::Step(const TMouseInput& AInput, TCursor ACursor) {
  if (!FHandle) return ACursor;
  const bool OnLink = DragStep(AInput.Pixel());
  // The step may have ended the drag (the control left meanwhile).
  if (Ended() || !FHandle) return ACursor;
  return OnLink ? Diagram()->LinkCursor() : FHandle->Cursor();
}

void THandleDragOperation::EndResize(TDot APixel, bool ACancel) {
  TdgDiagram* D = Diagram();
  TDiagramControl* C = HandleControl();
  bool Resized = false;
  if (C && !IsNullDot(FOldDragPos)) {
    if (D->DragStyle() == dsOutline) {
      FInfo.Action = haEraseCursor;
      C->UpdateHandleMove(FInfo);
    }
    if (!ACancel) {
      THandleMoveInfo Info = BuildInfo(haMoved, APixel);
      C->UpdateHandleMove(Info);
      Resized = true;
    }
  }
  if (C && HasDControl(C)) C->SetPaintMode(pmNormal);
  FInfo = THandleMoveInfo{};
  FOldDragPos = NullDot;
  // A line's handles may have been replaced by the move: the old one is gone.
  FHandle = nullptr;
  End();
  D->RecalcExtent();
  D->Redraw();
  if (Resized) D->Modified();
  RestorePressCursor();
}

void THandleDragOperation::Finish(const TMouseInput& AInput) {
  TDiagramControl* C = HandleControl();
  EndResize(AInput.Pixel(), false);
  if (!HasDControl(C)) return;
  if (C == ClickedControl() && !DoDControlClick(C)) return;
  DoDControlMouseUp(C, AInput);
}

void THandleDragOperation::Cancel() {
  EndResize(IsNullDot(FOldDragPos) ? FDragStart : FOldDragPos, true);
}

void THandleDragOperation::ControlRemoved(TDiagramControl* ADControl) {
  if (FInfo.AnchorPoint && FInfo.AnchorPoint->DControl() == ADControl) FInfo.AnchorPoint = nullptr;
  if (FInfo.DControl == ADControl) FInfo.DControl = nullptr;
  if (HandleControl() != ADControl) return;
  FHandle = nullptr;
  FInfo = THandleMoveInfo{};
  FOldDragPos = NullDot;
  End();
}
