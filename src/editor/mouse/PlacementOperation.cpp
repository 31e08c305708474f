#include "editor/mouse/PlacementOperation.h"

#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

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

TLinkPoint* TPlacementOperation::StartLinkPoint(TDot Pos) const {
  TCustomDiagramLine* Line = ArmedLine();
  if (!Line) return nullptr;
  TdgDiagram* D = Diagram();
  TLinkPoint* P = D->LinkPointAtPos(Pos, nullptr, TdgDiagram::lpfOnlyAcceptAnchoreds);
  if (P && !(D->AcceptAnchor(Line->SourceLinkPoint(), P) && D->AcceptLink(Line, P, nullptr)))
    P = nullptr;
  return P;
}

bool TPlacementOperation::LineEndAccepted(TLinkPoint* ALineEnd, TDot Pos) const {
  TCustomDiagramLine* Line = ArmedLine();
  TdgDiagram* D = Diagram();
  TLinkPoint* P = D->LinkPointAtPos(Pos, nullptr, TdgDiagram::lpfOnlyAcceptAnchoreds);
  if (!Line || !P) return false;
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
  if (HasDControl(C)) C->SetSelected(true);
}

void TPlacementOperation::EndPlacing() {
  ReleaseInsertDControl();
  FLinkPoint = nullptr;
  FOldDragPos = NullDot;
  End();
  Diagram()->RecalcExtent();
  Diagram()->Redraw();
  RestorePressCursor();
}

void TPlacementOperation::ControlRemoved(TDiagramControl* ADControl) {
  ForgetLinkPointOf(FLinkPoint, ADControl);
  ForgetInRecords(ADControl);
}
