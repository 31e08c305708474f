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
  // The link point under Pos that the armed line's source end may start
  // from: one there, or one added where a block that creates link points
  // was pressed (taken away again when the line may not start there).
  TLinkPoint* StartLinkPoint(TDot Pos);
  // A link point added to ABlock where APos (diagram units) lies, rounded
  // to the window pixel; ATruncate drops the fractions of its frame
  // position. Null when ABlock is no block.
  TLinkPoint* AddLinkPointAt(TDiagramControl* ABlock, TDot APos, bool ATruncate) const;
  // The window pixel APixel on the grid, in diagram units.
  TDot SnappedPos(TDot APixel) const { return PixelToDiagram(Diagram()->SnapCanvasPoint(APixel)); }
  // Whether the armed line's end ALineEnd may anchor to a link point under Pos.
  bool LineEndAccepted(TLinkPoint* ALineEnd, TDot Pos) const;
  // Whether ending with AAnchor2 at the end and AUnder under it would leave a
  // line that requires connections unconnected.
  bool WouldCancel(TLinkPoint* AAnchor2, TDiagramControl* AUnder) const;
  // Puts the finished control into the diagram, selects it and records
  // the "insert" undo state.
  void Place(TDiagramControl* C);
  // Takes back the link point StartLinkPoint added, when nothing anchored to it.
  void DropAddedLinkPoint();
  // Back to browsing: extent, repaint, the cursor of the press.
  void EndPlacing();
  // The start link point while it is still in the diagram.
  TLinkPoint* LinkPoint() const { return HasLinkPoint(FLinkPoint) ? FLinkPoint : nullptr; }
  // The step records kept between steps: their link points and control.
  virtual void ForgetInRecords(TDiagramControl* ADControl) = 0;

  // The fields that insert and draw records share: the diagram, the drag
  // canvas, the action, the start point and its link point, and the link
  // point under APointer.
  template <class TInfo, class TAction>
  void FillStep(TInfo& AInfo, TAction AAction, TDot APointer) const {
    AInfo.Diagram = Diagram();
    AInfo.Canvas = DragCanvas();
    AInfo.Action = AAction;
    AInfo.P1 = PixelToDiagram(FDragStart);
    AInfo.AnchorPoint1 = LinkPoint();
    AInfo.AnchorPoint2 =
        Diagram()->LinkPointAtPos(APointer, nullptr, TdgDiagram::lpfOnlyAcceptAnchoreds);
  }
  // Drops from a step record what belongs to ADControl.
  template <class TInfo>
  static void ForgetInRecord(TInfo& AInfo, const TDiagramControl* ADControl);

  TLinkPoint* FLinkPoint = nullptr;
  // The start link point when the press added it to its block.
  TLinkPoint* FAddedLinkPoint = nullptr;
};

// Clears APoint when it belongs to ADControl.
void ForgetLinkPointOf(TLinkPoint*& APoint, const TDiagramControl* ADControl);

template <class TInfo>
void TPlacementOperation::ForgetInRecord(TInfo& AInfo, const TDiagramControl* ADControl) {
  ForgetLinkPointOf(AInfo.AnchorPoint1, ADControl);
  ForgetLinkPointOf(AInfo.AnchorPoint2, ADControl);
  if (AInfo.DControl == ADControl) AInfo.DControl = nullptr;
}
