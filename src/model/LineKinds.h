// The line classes beyond the straight line, each starting in its own style
// (any style can later be set on any line), and the line join: a small block
// that rides on the link point it is anchored to, so that line ends can meet.
#pragma once

#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"

// Written into files by name: keep the value names.
enum TArcType { atParabolic, atCircular };
const TEnumInfo& ArcTypeInfo();

// Inserted by clicking its corners; a double click ends it. Its middle
// handles are corners that stay where they are when an end moves.
class TDiagramPolyLine : public TDiagramLine {
  T_CLASS(TDiagramPolyLine)
 public:
  explicit TDiagramPolyLine(TComponent* AOwner);

  void LayoutHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo) override;
  void UpdateDraw(TControlDrawInfo& AInfo) override;

 private:
  // The scratch handles in window pixels, for drawing on the window canvas.
  void ToCanvasPixels(IDiagramHost* ADiagram, TStretchHandles* AHandles) const;
};

// Runs in horizontal and vertical segments, routed between its ends.
class TDiagramSideLine : public TBaseDiagramLine {
  T_CLASS(TDiagramSideLine)
 public:
  explicit TDiagramSideLine(TComponent* AOwner);
};

// Three handles: the ends and a point the arc runs through.
class TDiagramArc : public TBaseDiagramLine {
  T_CLASS(TDiagramArc)
 public:
  explicit TDiagramArc(TComponent* AOwner);

  TArcType ArcType() const { return FArcType; }
  // Switches between the two arc styles when the line is drawn as an arc.
  void SetArcType(TArcType Value);

 private:
  TArcType FArcType = atParabolic;
};

// Four handles: the ends and two control handles of a cubic curve.
class TDiagramBezier : public TBaseDiagramLine {
  T_CLASS(TDiagramBezier)
 public:
  explicit TDiagramBezier(TComponent* AOwner);
};

class TDiagramLineJoin : public TCustomDiagramBlock {
  T_CLASS(TDiagramLineJoin)
 public:
  explicit TDiagramLineJoin(TComponent* AOwner);

  // Anchor, AnchorIndex and Orientation of the join's own link point.
  TDiagramControl* Anchor() const;
  void SetAnchor(TDiagramControl* Value);
  int AnchorIndex() const;
  void SetAnchorIndex(int Value);
  TAnchorOrientation Orientation() const;
  void SetOrientation(TAnchorOrientation Value);

  void AnchorLinkChanged(TLinkPoint* ALinkPoint) override;
  void LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange AChangeType) override;

 private:
  TLinkPoint* JoinPoint() const;
  TDot FOldAnchorPos;
};
