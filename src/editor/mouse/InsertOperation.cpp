/*
 * Places the armed control by dragging from a start point to a release. Press, in armed mode, or
 * Start, for a connection begun from a link point, sets FDragStart and FLinkPoint and starts
 * dragging. Each Step erases the last outline by replaying FInfo as iaEraseCursor, then draws a
 * new one. Finish and Cancel go through EndInsert, which either frees the armed control and drops
 * any link point it added, or applies an iaInserted record, places the control and, with
 * KeepInserting, arms the same control ID again. BuildInfo also rejects an end anchor the armed
 * line may not take.
 */
#include "editor/mouse/InsertOperation.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

void TInsertOperation::Start(const TMouseInput& AInput) {
  FLinkPoint = Diagram()->LinkPointAtPos(AInput.Pos, nullptr, TdgDiagram::lpfOnlyAcceptAnchoreds);
  Diagram()->UnselectAll();
  Diagram()->Redraw();
  // The drag begins at the link point's own point when there is one, else at the pressed position.
  FDragStart = Diagram()->ClientToCanvas(FLinkPoint ? FLinkPoint->DiagramPoint() : AInput.Pos);
  FDragging = true;
  FOldDragPos = NullDot;
}

void TInsertOperation::Press(const TMouseInput& AInput) {
  if (FDragging || AInput.Button != mbLeft || !Armed()) return;
  Diagram()->UnselectAll();
  Diagram()->Redraw();
  FLinkPoint = StartLinkPoint(AInput.Pos);
  FDragStart = FLinkPoint ? Diagram()->ClientToCanvas(FLinkPoint->DiagramPoint())
                          : Diagram()->SnapCanvasPoint(AInput.Pixel());
  FOldDragPos = NullDot;
  // A line that requires connections starts only from a link point.
  FDragging = !(ArmedRequiresConnections() && !FLinkPoint);
}

TControlInsertInfo TInsertOperation::BuildInfo(TControlInsertAction AAction, int X, int Y) {
  TdgDiagram* D = Diagram();
  TControlInsertInfo Info = FInfo;
  const TDot Pointer = PixelToDiagram({double(X), double(Y)});
  FillStep(Info, AAction, Pointer);
  TCustomDiagramLine* Line = ArmedLine();
  const bool Implicit = Line && Line->LinkPointStyle() == ptImplicit;
  // Lines with the implicit link point style pass over other lines when finding the control under
  // the end.
  Info.DControl = D->DControlAtPos(
      Pointer, Implicit ? TdgDiagram::csmIgnoreLines : TdgDiagram::csmAll, cfIgnoreGroups);
  // A line cannot end on the same link point it starts from.
  if (Info.AnchorPoint2 == Info.AnchorPoint1) Info.AnchorPoint2 = nullptr;
  if (Info.AnchorPoint2 && Line &&
      !(D->AcceptAnchor(Line->TargetLinkPoint(), Info.AnchorPoint2) &&
        D->AcceptLink(Line, Info.AnchorPoint1, Info.AnchorPoint2)))
    Info.AnchorPoint2 = nullptr;
  // An erase keeps the old P2, so the same outline is inverted again.
  if (AAction != iaEraseCursor)
    Info.P2 =
        Info.AnchorPoint2 ? Info.AnchorPoint2->DiagramPoint() : SnappedPos({double(X), double(Y)});
  // Clicked marks a release within 10 units of the start, such as a press and release in place.
  Info.Clicked = NearDot(Info.P1, Info.P2, 10);
  // The rectangle is never zero wide or high. Example: with P1=(40,40) and a release at (40,70),
  // P2.X becomes 41.
  if (Info.P2.X == Info.P1.X) Info.P2.X = Info.P1.X + 1;
  if (Info.P2.Y == Info.P1.Y) Info.P2.Y = Info.P1.Y + 1;
  return Info;
}

bool TInsertOperation::DragStep(int X, int Y) {
  TDiagramControl* C = Armed();
  if (!C) return false;
  if (!IsNullDot(FOldDragPos)) {
    FInfo.Action = iaEraseCursor;
    C->UpdateInsert(FInfo);
  }
  FInfo = BuildInfo(iaDrawCursor, X, Y);
  C->UpdateInsert(FInfo);
  FOldDragPos = {double(X), double(Y)};
  // The link cursor shows only for lines.
  return ArmedLine() &&
         (FInfo.AnchorPoint2 || (FInfo.DControl && FInfo.DControl->AutoCreateLinkPoints()));
}

TCursor TInsertOperation::Step(const TMouseInput& AInput, TCursor ACursor) {
  if (FDragging) return DragStep(AInput.X, AInput.Y) ? Diagram()->LinkCursor() : ACursor;
  TCustomDiagramLine* Line = ArmedLine();
  return Line && LineEndAccepted(Line->SourceLinkPoint(), AInput.Pos) ? Diagram()->LinkCursor()
                                                                      : ACursor;
}

void TInsertOperation::EndInsert(int X, int Y, bool ACancel) {
  TdgDiagram* D = Diagram();
  // The ID is read before the placement ends, so the same control can be armed again below.
  const QString ID = D->InsertDControlID();
  bool Placed = false;
  if (TDiagramControl* C = Armed()) {
    if (!IsNullDot(FOldDragPos)) {
      FInfo.Action = iaEraseCursor;
      C->UpdateInsert(FInfo);
    }
    if (ACancel) {
      FreeInsertDControl();
      DropAddedLinkPoint();
    } else {
      TControlInsertInfo Info = BuildInfo(iaInserted, X, Y);
      // A line that must connect gets a new link point on a block that
      // makes them where it ends.
      if (!Info.AnchorPoint2 && ArmedRequiresConnections() && Info.DControl &&
          Info.DControl->AutoCreateLinkPoints())
        Info.AnchorPoint2 = AddLinkPointAt(Info.DControl, Info.P2, false);
      C->UpdateInsert(Info);
      Place(C);
      Placed = true;
    }
  }
  FInfo = TControlInsertInfo{};
  EndPlacing();
  // The control is armed again only after a placement, not after a cancel, and only for a
  // non-empty ID.
  if (Placed && D->KeepInserting() && !ID.isEmpty()) D->StartInsertingControl(ID, true);
}

void TInsertOperation::Finish(const TMouseInput& AInput) {
  if (!FDragging) return;
  TDiagramControl* Under = Diagram()->DControlAtPos(AInput.Pos, TdgDiagram::csmAll, cfIgnoreGroups);
  // A record is built here without being drawn, only to learn the end anchor for WouldCancel.
  TLinkPoint* Anchor2 = Armed() ? BuildInfo(iaInserted, AInput.X, AInput.Y).AnchorPoint2 : nullptr;
  EndInsert(AInput.X, AInput.Y, WouldCancel(Anchor2, Under));
}

void TInsertOperation::Cancel() {
  if (!FDragging) return;
  // A cancel ends at the last drawn pixel, or at the start when nothing was drawn. It is rounded
  // because EndInsert takes pixels.
  const TDot P = IsNullDot(FOldDragPos) ? FDragStart : FOldDragPos;
  EndInsert(RoundToPixel(P.X), RoundToPixel(P.Y), true);
}

void TInsertOperation::ForgetInRecords(TDiagramControl* ADControl) {
  ForgetInRecord(FInfo, ADControl);
}
