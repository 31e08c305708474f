/*
 * Helpers for inserting and drawing: finding or adding the link point an armed line starts from,
 * checking line ends against the accept handlers, placing the finished control, and forgetting
 * link points of a removed control. FAddedLinkPoint remembers a point the press created, so it can
 * be deleted again.
 */
#include "editor/mouse/PlacementOperation.h"

#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

#include <cmath>

void ForgetLinkPointOf(TLinkPoint*& APoint, const TDiagramControl* ADControl) {
  if (APoint && APoint->DControl() == ADControl) APoint = nullptr;
}

TCustomDiagramLine* TPlacementOperation::ArmedLine() const {
  return dynamic_cast<TCustomDiagramLine*>(Armed());
}

bool TPlacementOperation::ArmedRequiresConnections() const {
  const TCustomDiagramLine* L = ArmedLine();
  return L && L->RequiresConnections();
}

TLinkPoint* TPlacementOperation::StartLinkPoint(TDot Pos) {
  FAddedLinkPoint = nullptr;
  TCustomDiagramLine* Line = ArmedLine();
  if (!Line) return nullptr;
  TdgDiagram* D = Diagram();
  // An existing link point is preferred; otherwise a point with a truncated frame position is
  // created on the block under Pos, with lines and groups ignored.
  TLinkPoint* P = D->LinkPointAtPos(Pos, nullptr, TdgDiagram::lpfOnlyAcceptAnchoreds);
  if (!P) {
    TDiagramControl* Under = D->DControlAtPos(Pos, TdgDiagram::csmIgnoreLines, cfIgnoreGroups);
    if (Under && Under->AutoCreateLinkPoints())
      P = FAddedLinkPoint = AddLinkPointAt(Under, Pos, true);
  }
  // The source end is tested with P as source and no target yet; a refused point counts as none.
  if (P && !(D->AcceptAnchor(Line->SourceLinkPoint(), P) && D->AcceptLink(Line, P, nullptr))) {
    // A refused point added for this press does not stay on the block.
    if (P == FAddedLinkPoint) {
      FAddedLinkPoint = nullptr;
      delete P;
    }
    P = nullptr;
  }
  return P;
}

TLinkPoint* TPlacementOperation::AddLinkPointAt(TDiagramControl* ABlock, TDot APos,
                                                bool ATruncate) const {
  auto* B = dynamic_cast<TCustomDiagramBlock*>(ABlock);
  if (!B) return nullptr;
  TdgDiagram* D = Diagram();
  // Pos goes to canvas pixels, is rounded there and comes back, so the point lies on a whole
  // window pixel.
  const TDot Pixel = D->ClientToCanvas(APos);
  const TDot P =
      D->CanvasToClient(TDot{double(RoundToPixel(Pixel.X)), double(RoundToPixel(Pixel.Y))});
  // Into the block's frame: turned back about its centre, then scaled.
  const TDot U = RotateDot(P, SquareCenter(B->BoundsRect()), -B->Angle());
  const TSquare F = B->DiagramToFrameRect({U.X, U.Y, U.X, U.Y});
  TDot Or{F.Left, F.Top};
  // std::trunc cuts toward zero: 12.7 becomes 12 and -3.4 becomes -3.
  if (ATruncate) Or = {std::trunc(Or.X), std::trunc(Or.Y)};
  return B->LinkPoints()->Add(Or.X, Or.Y);
}

void TPlacementOperation::DropAddedLinkPoint() {
  TLinkPoint* P = FAddedLinkPoint;
  FAddedLinkPoint = nullptr;
  // The point is deleted only while it is still the diagram's start point and no line is anchored
  // to it.
  if (P && P == LinkPoint() && P->AnchoredCount() == 0) {
    if (FLinkPoint == P) FLinkPoint = nullptr;
    delete P;
  }
}

bool TPlacementOperation::LineEndAccepted(TLinkPoint* ALineEnd, TDot Pos) const {
  TCustomDiagramLine* Line = ArmedLine();
  TdgDiagram* D = Diagram();
  TLinkPoint* P = D->LinkPointAtPos(Pos, nullptr, TdgDiagram::lpfOnlyAcceptAnchoreds);
  if (!Line || !P) return false;
  // A target end is checked with the start link point as source, and a source end with no target.
  const bool Target = ALineEnd == Line->TargetLinkPoint();
  return D->AcceptAnchor(ALineEnd, P) &&
         (Target ? D->AcceptLink(Line, FLinkPoint, P) : D->AcceptLink(Line, P, nullptr));
}

bool TPlacementOperation::WouldCancel(TLinkPoint* AAnchor2, TDiagramControl* AUnder) const {
  return ArmedRequiresConnections() && !AAnchor2 && (!AUnder || !AUnder->AutoCreateLinkPoints());
}

void TPlacementOperation::Place(TDiagramControl* C) {
  ReleaseInsertDControl();
  C->SetDiagram(Diagram());
  // The control is selected only when SetDiagram left it in the diagram.
  if (HasDControl(C)) C->SetSelected(true);
  Diagram()->PushUndoStack(QStringLiteral("insert"));
}

void TPlacementOperation::EndPlacing() {
  ReleaseInsertDControl();
  FLinkPoint = nullptr;
  FAddedLinkPoint = nullptr;
  FOldDragPos = NullDot;
  End();
  Diagram()->RecalcExtent();
  Diagram()->Redraw();
  RestorePressCursor();
}

void TPlacementOperation::ControlRemoved(TDiagramControl* ADControl) {
  ForgetLinkPointOf(FLinkPoint, ADControl);
  ForgetLinkPointOf(FAddedLinkPoint, ADControl);
  ForgetInRecords(ADControl);
}
