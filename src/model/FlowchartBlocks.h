// Ready-made flowchart and database symbols. Each is a block with its own
// default size, an outline drawn from a fixed figure in its frame, default
// link points and, for some, its own text area or an extra decoration.
#pragma once

#include "model/DiagramBlock.h"

class TBlockDrawer;

// A symbol whose outline is a closed polygon (GetFlowPolygon) on the classic
// canvas and a path (BuildShapePath / GetShapePath) on a paint engine. Its
// shape is bsNoShape: the outline replaces it.
class TFlowchartBlock : public TCustomDiagramBlock {
  T_CLASS(TFlowchartBlock)
 public:
  explicit TFlowchartBlock(TComponent* AOwner);

  // Replaces the link points with the four side midpoints: up, down, left,
  // right, in that order.
  virtual void CreateLinkPoints();
  // The closed outline in ADrawer's current coordinates: the frame mapped
  // onto its CurRect, then turned by its angle about the rectangle's centre.
  virtual TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const;

  // Classic canvas: GetFlowPolygon on the bounds at the block's angle; none
  // on a paint engine (the path is the outline there).
  TDotArray GetBlockPolygon() const override;
  void DrawShape(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;

 protected:
  // Frame points mapped onto ADrawer's CurRect and turned; the first point is
  // repeated at the end when the figure is not closed yet.
  TDotArray MapFrame(const TBlockDrawer& ADrawer, TDotArray APoints) const;
  // A frame point onto ADrawer's CurRect, not turned.
  TDot FrameToCurrent(const TBlockDrawer& ADrawer, TDot P) const;
  // Replaces the link points with these, frame coordinates.
  void SetFlowLinkPoints(std::initializer_list<std::pair<TDot, int>> APoints);
};

class TFlowDecisionBlock : public TFlowchartBlock {
  T_CLASS(TFlowDecisionBlock)
 public:
  using TFlowchartBlock::TFlowchartBlock;
  TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const override;
  void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
};

class TFlowActionBlock : public TFlowchartBlock {
  T_CLASS(TFlowActionBlock)
 public:
  using TFlowchartBlock::TFlowchartBlock;
  TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const override;
  void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
};

// Fully rounded ends: on the classic canvas the corner ellipse is as tall as
// the drawn block, on a paint engine as large as its smaller side.
class TFlowTerminalBlock : public TFlowchartBlock {
  T_CLASS(TFlowTerminalBlock)
 public:
  using TFlowchartBlock::TFlowchartBlock;
  TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const override;
  void GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
};

// A parallelogram slanted to the right; the text keeps off the slants.
class TFlowDataBlock : public TFlowchartBlock {
  T_CLASS(TFlowDataBlock)
 public:
  explicit TFlowDataBlock(TComponent* AOwner);
  TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const override;
  void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
};

// A sheet with a wavy lower edge.
class TFlowDocumentBlock : public TFlowchartBlock {
  T_CLASS(TFlowDocumentBlock)
 public:
  explicit TFlowDocumentBlock(TComponent* AOwner);
  TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const override;
  void GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
};

// Manual input: the top edge slopes up to the right.
class TFlowInputBlock : public TFlowchartBlock {
  T_CLASS(TFlowInputBlock)
 public:
  explicit TFlowInputBlock(TComponent* AOwner);
  TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const override;
  void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
};

// A cylinder; the text sits below its top ellipse. On the classic canvas the
// front rim of the top ellipse is drawn after the block.
class TDatabaseBlock : public TFlowchartBlock {
  T_CLASS(TDatabaseBlock)
 public:
  explicit TDatabaseBlock(TComponent* AOwner);
  TDotArray GetFlowPolygon(const TBlockDrawer& ADrawer) const override;
  void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
  void DrawBlock(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;
};

// A yellow note with a folded corner, without link points. On the classic
// canvas it is hit and clipped by its rectangle.
class TFlowCommentBlock : public TCustomDiagramBlock {
  T_CLASS(TFlowCommentBlock)
 public:
  explicit TFlowCommentBlock(TComponent* AOwner);
  void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
  void DrawShape(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;
};

// A yellow list with a caption bar over its top tenth. The caption lives in
// the second text cell, created on first use above the default cell.
class TFlowListBlock : public TCustomDiagramBlock {
  T_CLASS(TFlowListBlock)
 public:
  explicit TFlowListBlock(TComponent* AOwner);

  TColor CaptionColor() const { return FCaptionColor; }
  void SetCaptionColor(TColor Value);
  QString Caption() const;
  void SetCaption(const QString& Value);
  // The caption cell's font; the setter copies into it.
  TFont* CaptionFont() const;
  void SetCaptionFont(const TFont* Value);
  // The second text cell, added when the block has only one.
  TTextCell* CaptionCell() const;

  void DrawBlock(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;

 private:
  TColor FCaptionColor = clNavy;
};
