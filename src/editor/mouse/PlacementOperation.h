// What inserting and drawing share: the armed control (the diagram's
// InsertDControl), the link point the new control starts from, and putting
// the finished control into the diagram.
#pragma once

#include "editor/mouse/MouseOperation.h"

class TPlacementOperation : public TMouseOperation {
 public:
  using TMouseOperation::TMouseOperation;
  void ControlRemoved(TDiagramControl* ADControl) override;

 protected:
  TDiagramControl* Armed() const { return Diagram()->InsertDControl(); }
  TCustomDiagramLine* ArmedLine() const;
  bool ArmedRequiresConnections() const;
  // The link point under Pos that the armed line's source end may start from.
  TLinkPoint* StartLinkPoint(TDot Pos) const;
  // Whether the armed line's end ALineEnd may anchor to a link point under Pos.
  bool LineEndAccepted(TLinkPoint* ALineEnd, TDot Pos) const;
  // Whether ending with AAnchor2 at the end and AUnder under it would leave a
  // line that requires connections unconnected.
  bool WouldCancel(TLinkPoint* AAnchor2, TDiagramControl* AUnder) const;
  // Puts the finished control into the diagram and selects it.
  void Place(TDiagramControl* C);
  // Back to browsing: extent, repaint, the cursor of the press.
  void EndPlacing();
  // The start link point while it is still in the diagram.
  TLinkPoint* LinkPoint() const { return HasLinkPoint(FLinkPoint) ? FLinkPoint : nullptr; }
  // The step records kept between steps: their link points and control.
  virtual void ForgetInRecords(TDiagramControl* ADControl) = 0;

  TLinkPoint* FLinkPoint = nullptr;
};

// Clears APoint when it belongs to ADControl.
void ForgetLinkPointOf(TLinkPoint*& APoint, const TDiagramControl* ADControl);
