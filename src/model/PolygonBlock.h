// Polygon blocks: a block whose outline is a free polygon, drawn point by
// point, reshaped by dragging single vertices, and scaled, moved and turned
// like any block.
//
// The vertices are kept in diagram units before rotation, and the bounds are
// always their bounding box. Everything else of the block (sizing handles,
// link points, text cells, rotation centre) stays in the percent frame of
// the bounds, so it follows the polygon when it moves or stretches.
#pragma once

#include "model/DiagramBlock.h"
#include "model/DrawPoints.h"

class TCustomPolygonBlock;

class TPolygonPoint : public TDrawPoint {
  T_CLASS(TPolygonPoint)
 public:
  explicit TPolygonPoint(TCollection* ACollection) : TDrawPoint(ACollection) {}

  // The vertex handle of this point (data -1, the same position among the
  // vertex handles as the point among the points); null in a scratch list or
  // while the block has not made it yet.
  TStretchHandle* Handle() const;
};

class TPolygonPoints : public TDrawPoints {
  T_CLASS(TPolygonPoints)
 public:
  // ABlock: the block whose vertices these are (reported every change), or
  // null for a scratch list. ADestroyObjects: the points own vertex handles.
  explicit TPolygonPoints(TCustomPolygonBlock* ABlock = nullptr, bool ADestroyObjects = false);

  TPolygonPoint* Items(int Index) const {
    return static_cast<TPolygonPoint*>(TCollection::Items(Index));
  }
  TPolygonPoint* GetItem(int Index) const { return Items(Index); }
  // Copies the position of Value into point Index.
  void SetItem(int Index, const TPolygonPoint* Value);
  TPolygonPoint* Add() { return static_cast<TPolygonPoint*>(TCollection::Add()); }
  TPolygonPoint* Add(double AX, double AY) {
    return static_cast<TPolygonPoint*>(TDrawPoints::Add(AX, AY));
  }
  TPolygonPoint* Add(TDot AP) { return Add(AP.X, AP.Y); }

  bool DestroyObjects() const { return FDestroyObjects; }
  TCustomPolygonBlock* Block() const { return FBlock; }

  // The point whose Handle is AHandle, or null.
  TPolygonPoint* FindByHandle(const TStretchHandle* AHandle) const;
  // The positions, in order.
  TDotArray Points() const;
  // The positions followed by the first one again (empty when there are none).
  TDotArray ClosedPoints() const;
  // Replaces the points by APoints, reported as one change.
  void SetPoints(const TDotArray& APoints);

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TCustomPolygonBlock* FBlock;
  bool FDestroyObjects;
};

class TCustomPolygonBlock : public TCustomDiagramBlock {
  T_CLASS(TCustomPolygonBlock)
 public:
  explicit TCustomPolygonBlock(TComponent* AOwner);
  ~TCustomPolygonBlock() override;

  // Editing the points directly resynchronises the block (bounds, handles);
  // ChangePolygon does the same on request.
  TPolygonPoints* Polygon() const { return FPolygon; }
  void SetPolygon(const TPolygonPoints* Value);
  void ChangePolygon(const TPolygonPoints* APolygon = nullptr);

  TColor PointColor() const { return FPointColor; }
  void SetPointColor(TColor Value);

  // The rubber-band end while the polygon is drawn.
  TDot TempPolygonPoint() const { return FTempPolygonPoint; }
  // The polygon at the cursor position during a move, resize or vertex drag.
  const TPolygonPoints* CursorPolygon() const { return FCursorPolygon; }

  // The vertex handle of point AIndex, or null.
  TStretchHandle* VertexHandle(int AIndex) const;
  // The index of the point that AHandle belongs to, or -1.
  int VertexIndex(const TStretchHandle* AHandle) const;
  // Diagram position of vertex AIndex as drawn (turned by Angle).
  TDot VertexDiagramPoint(int AIndex) const;

  // ---- overrides
  void Loaded() override;
  void DefineProperties(TFiler* Filer) override;
  void BoundsChanged(const TSquare& AOldRect, const TSquare& ANewRect) override;
  TDotArray GetBlockPolygon() const override;
  void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
  void GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) override;
  void DrawShape(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;
  void DrawBlock(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;
  void DrawCursor(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) override;
  void DrawHandle(const TDiagramDrawInfo& AInfo, TStretchHandle* AHandle) override;
  TDot HandleDiagramPoint(TStretchHandle* AHandle) override;
  bool PointInControl(TPoint APoint) override;
  void BeginMove() override;
  void UpdateMove(TControlMoveInfo& AInfo) override;
  void UpdateDraw(TControlDrawInfo& AInfo) override;
  void UpdateHandleMove(THandleMoveInfo& AInfo) override;
  void SetCursorGeometry(const TSquare& ARect, double AAngle) override;
  void BeginCursorState() override;
  void EndCursorState() override;
  void DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) override;

 private:
  friend class TPolygonPoints;
  // The points reported a change.
  void PolygonEdited();
  // Bounds to the vertex box, handles rebuilt, a vertex handle per vertex.
  void Resync();
  // The vertex handles: added or removed to one per vertex, kept on them.
  void SyncVertexHandles();
  // The polygon after vertex AIndex moved by ADelta on the screen, the
  // other vertices staying where they are drawn; ABox gets its bounds.
  TDotArray MovedVertex(int AIndex, TDot ADelta, TSquare& ABox) const;
  // FPolygon mapped from the bounds onto ARect.
  TDotArray MappedOnto(const TSquare& ARect) const;
  // Fills FCursorPolygon from FPolygon and FCursorRect unless a vertex drag
  // made its own.
  void RefreshCursorPolygon();
  // The polygon drawn into the classic drawer's current rectangle.
  TDotArray OnDrawer(const TBlockDrawer& ADrawer, const TDotArray& APoints,
                     const TSquare& AFrame) const;
  void ReadPolygon(TReader* Reader);
  void DrawRubberBand(TCanvas* ACanvas, TDot AFrom, TDot ATo) const;

  TPolygonPoints* FPolygon = nullptr;
  TPolygonPoints* FTempPolygon = nullptr;
  TPolygonPoints* FCursorPolygon = nullptr;
  TPolygonPoints* FSavePolygon = nullptr;
  TDot FTempPolygonPoint;
  TColor FPointColor = 0x00FF00;
  int FEditing = 0;            // the block changes its own points
  bool FVertexCursor = false;  // FCursorPolygon comes from a vertex drag
  bool FInCursorState = false;
};

class TPolygonBlock : public TCustomPolygonBlock {
  T_CLASS(TPolygonBlock)
 public:
  using TCustomPolygonBlock::TCustomPolygonBlock;
};
