/*
 * Places the armed control point by point. A left press on an armed control snaps its start pixel,
 * notes the link point under it and starts drawing with a daStart record. Each move replays the
 * last record as daEraseCursor to take its outline away, then draws a new one. Each release away
 * from the last point adds a daStep point. A double click, or a line end released on a link point
 * it may take, ends the drawing through EndDraw, which either frees the armed control or applies a
 * final daInserted record and places it. FInfo carries the previous record, so each new record
 * grows from it.
 */
#include "editor/mouse/DrawOperation.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

namespace {

// In diagram units: a release within this distance of the last point is taken as the same point.
constexpr int PointTolerance = 5;

}  // namespace

void TDrawOperation::Press(const TMouseInput& AInput) {
  if (AInput.Button != mbLeft) return;
  if (FDrawing) {
    if ((AInput.Shift >> ssDouble) & 1u) {
      TDiagramControl* Under =
          Diagram()->DControlAtPos(AInput.Pos, TdgDiagram::csmAll, cfIgnoreGroups);
      // While drawing, a double click ends it. WouldCancel, given the last end anchor and the
      // control under the pointer, decides whether the control is dropped or inserted.
      EndDraw(WouldCancel(FInfo.AnchorPoint2, Under));
    }
    return;
  }
  TDiagramControl* C = Armed();
  if (!C) return;
  Diagram()->UnselectAll();
  Diagram()->Redraw();
  FDragStart = Diagram()->SnapCanvasPoint(AInput.Pixel());
  FOldDragPos = NullDot;
  FLinkPoint = StartLinkPoint(AInput.Pos);
  // A line that requires connections starts only from a link point.
  if (ArmedRequiresConnections() && !FLinkPoint) return;
  FDrawing = true;
  FInfo = BuildInfo(daStart, AInput.X, AInput.Y);
  if (TDiagramControl* A = Armed()) A->UpdateDraw(FInfo);
}

TControlDrawInfo TDrawOperation::BuildInfo(TControlDrawAction AAction, int X, int Y) {
  TdgDiagram* D = Diagram();
  // The new record starts from the last one, so points and anchors already placed carry over;
  // FillStep adds this step.
  TControlDrawInfo Info = FInfo;
  const TDot Pointer = PixelToDiagram({double(X), double(Y)});
  FillStep(Info, AAction, Pointer);
  Info.DControl = D->DControlAtPos(Pointer, TdgDiagram::csmAll, cfIgnoreGroups);
  // Only these actions get a fresh snapped P2. An erase keeps the old P2, so the same outline is
  // inverted again.
  if (AAction == daDrawCursor || AAction == daStep || AAction == daInserted || AAction == daStart)
    Info.P2 = SnappedPos({double(X), double(Y)});
  return Info;
}

TCursor TDrawOperation::Step(const TMouseInput& AInput, TCursor ACursor) {
  if (FDrawing) {
    if (TDiagramControl* C = Armed()) {
      // The first move has nothing to erase, because FOldDragPos is still the null dot.
      if (!IsNullDot(FOldDragPos)) {
        FInfo.Action = daEraseCursor;
        C->UpdateDraw(FInfo);
      }
      FInfo = BuildInfo(daDrawCursor, AInput.X, AInput.Y);
      if (TDiagramControl* A = Armed()) A->UpdateDraw(FInfo);
      FOldDragPos = AInput.Pixel();
    }
  }
  TCustomDiagramLine* Line = ArmedLine();
  if (!Line) return ACursor;
  // While drawing, the cursor follows the target end; before drawing it follows the source end.
  // The link cursor shows where that end could attach.
  TLinkPoint* End = FDrawing ? Line->TargetLinkPoint() : Line->SourceLinkPoint();
  return LineEndAccepted(End, AInput.Pos) ? Diagram()->LinkCursor() : ACursor;
}

void TDrawOperation::Finish(const TMouseInput& AInput) {
  if (!FDrawing) return;
  TDiagramControl* C = Armed();
  if (!C) return;
  // The release of the starting press, or any release within PointTolerance of the last point,
  // adds no point.
  if (NearDot(PixelToDiagram(FDragStart), AInput.Pos, PointTolerance)) return;
  if (!IsNullDot(FOldDragPos)) {
    FInfo.Action = daEraseCursor;
    C->UpdateDraw(FInfo);
  }
  FInfo = BuildInfo(daStep, AInput.X, AInput.Y);
  if (TDiagramControl* A = Armed()) A->UpdateDraw(FInfo);
  FOldDragPos = NullDot;
  // The next step is measured from this release.
  FDragStart = Diagram()->SnapCanvasPoint(AInput.Pixel());
  if (TCustomDiagramLine* Line = ArmedLine();
      Line && LineEndAccepted(Line->TargetLinkPoint(), AInput.Pos))
    EndDraw(false);
}

void TDrawOperation::EndDraw(bool ACancel) {
  if (TDiagramControl* C = Armed()) {
    if (!IsNullDot(FOldDragPos)) {
      FInfo.Action = daEraseCursor;
      C->UpdateDraw(FInfo);
    }
    if (ACancel) {
      FreeInsertDControl();
      DropAddedLinkPoint();
    } else {
      // P2 is turned back into rounded window pixels because BuildInfo takes pixels. The
      // daInserted record built from it is the one applied.
      const TDot Pixel = Diagram()->ClientToCanvas(FInfo.P2);
      TControlDrawInfo Info = BuildInfo(daInserted, RoundToPixel(Pixel.X), RoundToPixel(Pixel.Y));
      // A drawing that started on a block's link point ends on a new link
      // point of a block that makes them.
      const TLinkPoint* Start = LinkPoint();
      // A new link point is made only if no anchor was found, the drawing began on a block's link
      // point, and the control under the end creates link points.
      if (!Info.AnchorPoint2 && Start && dynamic_cast<TCustomDiagramBlock*>(Start->DControl()) &&
          Info.DControl && Info.DControl->AutoCreateLinkPoints())
        Info.AnchorPoint2 = AddLinkPointAt(Info.DControl, Info.P2, false);
      C->UpdateDraw(Info);
      Place(C);
    }
  }
  // The record and state are reset even when no control is armed any more.
  FInfo = TControlDrawInfo{};
  FDrawing = false;
  EndPlacing();
}

void TDrawOperation::Cancel() {
  if (FDrawing) EndDraw(true);
}

void TDrawOperation::ForgetInRecords(TDiagramControl* ADControl) {
  ForgetInRecord(FInfo, ADControl);
}
