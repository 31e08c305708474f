// Blocks: rectangular controls with bounds in diagram units, an angle about a
// rotation centre, fill, outline and text. Link points, handles, text cells
// and the rotation centre live in the block frame (the drawer's OriginalRect)
// and are scaled onto the bounds, then rotated about the bounds' centre.
#pragma once

#include "model/DiagramControl.h"

#include <QRegion>

class TStringList;
class TStrings;
class TBlockShadow;
class TDiagramGradient;
class TBitmap;
class TMetafile;
class TPicture;
class TGraphic;
class TDgrGraphic;

// Written into files by name: keep the value names.
enum TBitmapMode { bmStretch, bmCenter, bmTile };
enum TPictureMode { pmStretch, pmCenter, pmTile, pmStretchProportional };
const TEnumInfo& BitmapModeInfo();   // "TBitmapMode"
const TEnumInfo& PictureModeInfo();  // "TPictureMode"

// A block's pattern brush: black and clear when new, and streamed against
// those defaults, so that a solid or white brush is written too.
class TBlockBrush : public TBrush {
  T_CLASS(TBlockBrush)
 public:
  TBlockBrush();
};

class TCustomDiagramBlock : public TDiagramControl {
  T_CLASS(TCustomDiagramBlock)
 public:
  explicit TCustomDiagramBlock(TComponent* AOwner);
  ~TCustomDiagramBlock() override;

  // ---- bounds (diagram units, before rotation)
  double Left() const { return FLeft; }
  void SetLeft(double Value);
  double Top() const { return FTop; }
  void SetTop(double Value);
  double Width() const { return FWidth; }
  void SetWidth(double Value);
  double Height() const { return FHeight; }
  void SetHeight(double Value);
  double Right() const { return FLeft + FWidth; }
  double Bottom() const { return FTop + FHeight; }
  TSquare BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  // No normalisation and no minimum size: Width = Right - Left.
  void SetBoundsRect(const TSquare& Value);

  // ---- appearance
  TBlockShape Shape() const { return FShape; }
  void SetShape(TBlockShape Value);
  double CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(double Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(const TBrush* Value);
  TBrush* SelBrush() const { return FSelBrush; }
  void SetSelBrush(const TBrush* Value);
  TPen* Pen() const { return FPen; }
  void SetPen(const TPen* Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TColor SelColor() const { return FSelColor; }
  void SetSelColor(TColor Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool ClipText() const { return FClipText; }
  void SetClipText(bool Value);
  TBitmapMode BitmapMode() const { return FBitmapMode; }
  void SetBitmapMode(TBitmapMode Value);
  TPictureMode PictureMode() const { return FPictureMode; }
  void SetPictureMode(TPictureMode Value);
  // Owned settings and pictures; the setters copy.
  TBlockShadow* Shadow() const { return FShadow; }
  void SetShadow(const TBlockShadow* Value);
  TDiagramGradient* Gradient() const { return FGradient; }
  void SetGradient(const TDiagramGradient* Value);
  TBitmap* Bitmap() const { return FBitmap; }
  void SetBitmap(const TBitmap* Value);
  // The bitmap's own transparency flag.
  bool BitmapTransparent() const;
  void SetBitmapTransparent(bool Value);
  TMetafile* Metafile() const { return FMetafile; }
  void SetMetafile(const TMetafile* Value);
  TPicture* Picture() const { return FPicture; }
  void SetPicture(const TPicture* Value);
  // Engine copies of the pictures; present only with an engine drawer.
  TDgrGraphic* DgrBitmap() const { return FDgrBitmap; }
  TDgrGraphic* DgrMetafile() const { return FDgrMetafile; }
  TDgrGraphic* DgrPicture() const { return FDgrPicture; }
  // The move/resize cursor shows the real outline instead of a rectangle.
  bool ShapeCursor() const { return FShapeCursor; }
  void SetShapeCursor(bool Value) {
    FShapeCursor = Value;
    TouchStream();
  }

  // ---- text, mirrored into the default text cell
  // Reloads the lines from the default text cell first.
  TStringList* Strings() const;
  void SetStrings(const TStrings* Value);
  TAlignment Alignment() const;
  void SetAlignment(TAlignment Value);
  TVertAlign VertAlign() const;
  void SetVertAlign(TVertAlign Value);
  bool WordWrap() const;
  void SetWordWrap(bool Value);
  bool RotateFont() const;
  void SetRotateFont(bool Value);

  // ---- sizing and rotation
  int MinWidth() const { return FMinWidth; }
  // Values below 5 are raised to 5.
  void SetMinWidth(int Value);
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int Value);
  int RotationStep() const { return FRotationStep; }
  // Clamped to 1 ... 180.
  void SetRotationStep(int Value);
  // In the frame (0, 0, 100, 100).
  TDot RotationCenter() const { return FRotCenter; }
  void SetRotationCenter(TDot Value);

  void SetLinkPoints(const TLinkPoints* Value);
  // Plain layer name until layers exist.

  // Rebuilds handles 1-8 (sizing), 9 (rotation) and, with hsVisio, 10
  // (rotation centre).
  void UpdateBlockHandles();
  // Draws the block filling ARect of ACanvas, at the block's angle.
  void DrawBlockInCanvas(TCanvas* ACanvas, const TRect& ARect);
  // The bounds a drag of the sizing handle AHandle by ADelta gives.
  TSquare ResizedRect(TStretchHandle* AHandle, TDot ADelta) const;
  // The angle a drag of the rotation handle by ADelta gives.
  double RotatedAngle(TStretchHandle* AHandle, TDot ADelta) const;
  // The rotation centre (frame) a drag of the rotation-centre handle gives.
  TDot MovedRotationCenter(TStretchHandle* AHandle, TDot ADelta) const;

  // Diagram position of a handle (HandleDiagramPoint).
  TDot HandlePoint(const TStretchHandle* AHandle) const;

  // ---- cursor geometry (the would-be geometry while the mouse is tracked)
  TSquare CursorRect() const { return FCursorRect; }
  double CursorAngle() const { return FCursorAngle; }
  TDot CursorRotCenter() const { return FCursorRotCenter; }
  // Where a group that is dragged by a handle shows this member.
  virtual void SetCursorGeometry(const TSquare& ARect, double AAngle) {
    FCursorRect = ARect;
    FCursorAngle = AAngle;
    FCursorRotCenter = FRotCenter;
  }

  // ---- streaming
  void DefineProperties(TFiler* Filer) override;

  // ---- the block's virtual operations, in slot order
  virtual void StringsChanged();                                                   // 1
  virtual TDot GetRotationCenterPoint() const;                                     // 2
  virtual void PenChanged() {}                                                     // 3
  virtual void BoundsChanged(const TSquare& AOldRect, const TSquare& ANewRect);    // 4
  virtual void AfterBoundsChanged() {}                                             // 5
  virtual void BlockMouseEnter() {}                                                // 6
  virtual void BlockMouseLeave() {}                                                // 7
  virtual TDotArray GetBlockPolygon() const;                                       // 8
  virtual void BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer);  // 9
  virtual void GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer);    // 10
  virtual void GetOutlinePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer);  // 11
  virtual void AfterBuildShapePath(TDgrGraphicsPath* APath) {}                     // 12
  virtual void AfterGetShapePath(TDgrGraphicsPath* APath) {}                       // 13
  virtual void AfterGetOutlinePath(TDgrGraphicsPath* APath) {}                     // 14
  virtual void DrawCursor(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo);
  virtual void DrawShape(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo);
  virtual void DrawBlock(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo);

  // ---- overrides of the control's operations
  TSquare DiagramToFrameRect(const TSquare& ARect) const override;
  void BeginCursorState() override;
  void EndCursorState() override;
  void PrepareDgrDrawer(TDgrBlockDrawer* ADrawer) override;
  void PrepareDrawer(TBlockDrawer* ADrawer) override;
  void HandlesChanged() override {}
  TSquare FrameToDiagramRect(const TSquare& ARect) const override;
  void UpdateTextCells() override;
  void AnchorLinkChanged(TLinkPoint*) override {}
  void LinkedAnchorChanged(TLinkPoint*, TAnchorChange) override {}
  void Paint(const TDiagramDrawInfo& AInfo) override;
  bool PointInControl(TPoint APoint) override;
  void MoveBy(double DX, double DY) override;
  TSquare ControlRect() const override;
  TSquare SurroundRect() const override;
  void BeginMove() override;
  void UpdateMove(TControlMoveInfo& AInfo) override;
  void UpdateInsert(TControlInsertInfo& AInfo) override;
  void UpdateDraw(TControlDrawInfo&) override {}
  void BeginHandleMove() override;
  void UpdateHandleMove(THandleMoveInfo& AInfo) override;
  void DrawHandles(const TDiagramDrawInfo& AInfo) override;
  TDot HandleDiagramPoint(TStretchHandle* AHandle) override;
  TDot LinkPointDiagramPoint(TLinkPoint* ALinkPoint) override;
  void DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) override;
  void SelectedChanged() override;
  void RecreateDgrDrawer() override;
  void FreeDgrDrawer() override;

  // The outline polygon in diagram units: the diagram's OnGetSurroundPts
  // when it gives points, else GetBlockPolygon.
  TDotArray OutlinePolygon() const;

 protected:
  // What clipping to the shape replaced on the classic canvas.
  struct TShapeClip {
    bool Applied = false;
    bool HadClip = false;
    QRegion Previous;  // device pixels
  };
  // Clips the canvas (and the engine canvas) to the block's outline, drawn
  // at ABlockInfo; RemoveShapeClip puts the previous clip back.
  TShapeClip ClipToShape(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo);
  void RemoveShapeClip(const TDiagramDrawInfo& AInfo, const TShapeClip& AClip);
  // The bitmap, the metafile and the picture, each clipped to the shape.
  void DrawPictures(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo);
  // Whether drawing and hit testing go through the engine drawer; false
  // while the cursor is drawn with the classic canvas.
  bool DrawsThroughEngine() const { return DgrDrawer() && FClassicOnly == 0; }
  // A frame point (OriginalRect) scaled onto the bounds, not rotated.
  TDot FrameToBounds(TDot P) const;
  // A point of the (0, 0, 100, 100) frame scaled onto the bounds.
  TDot PercentToBounds(TDot P) const;
  // A point rotated by Angle about the bounds' centre.
  TDot RotateAboutCenter(TDot P) const;
  // Frame position of sizing handle 1 ... 8.
  TDot SizeHandleFramePoint(int AData) const;
  // Diagram position of sizing handle 1 ... 8 (the handle's own when present).
  TDot SizeHandlePoint(int AData) const;
  // Draws the cursor at FCursorRect / FCursorAngle on ACanvas.
  void DrawCursorOn(TCanvas* ACanvas);
  // Canvas rectangle of a diagram rectangle (unchanged without a diagram).
  TSquare ToCanvas(const TSquare& R) const;
  TDot ToCanvas(TDot P) const;
  TDgrGraphicLib PaintLib() const { return DrawsThroughEngine() ? EffectiveGraphicLib() : dglGDI; }

  double FHeight = 50;
  double FWidth = 50;
  double FLeft = 0;
  double FTop = 0;
  double FCursorAngle = 0;
  TSquare FCursorRect{0, 0, 50, 50};
  TDot FCursorRotCenter{50, 50};
  TBlockShape FShape = bsNoShape;
  TBlockBrush* FBrush = nullptr;
  TBlockBrush* FSelBrush = nullptr;
  TPen* FPen = nullptr;
  TStringList* FStrings = nullptr;
  bool FClipText = false;
  int FMinWidth = 40;
  int FMinHeight = 40;
  TBlockShadow* FShadow = nullptr;
  TDiagramGradient* FGradient = nullptr;
  TBitmap* FBitmap = nullptr;
  TBitmapMode FBitmapMode = bmStretch;
  TDgrGraphic* FDgrBitmap = nullptr;
  TDgrGraphic* FDgrMetafile = nullptr;
  TDgrGraphic* FDgrPicture = nullptr;
  TPictureMode FPictureMode = pmStretch;
  TMetafile* FMetafile = nullptr;
  TPicture* FPicture = nullptr;
  bool FShapeCursor = false;
  TColor FSelColor = clWhite;
  TColor FColor = clWhite;
  bool FTransparent = false;
  int FRotationStep = 5;
  double FSaveAngle = 0;
  TSquare FSaveRect;
  TDot FSaveRotCenter;
  TDot FRotCenter{50, 50};
  double FCornerRadius = 25.0;

 private:
  // The text cells take the block's angle (the cursor-state swaps).
  void ApplyAngleToTextCells();
  void ReadCollapsedNodes(TReader* Reader);
  void WriteCollapsedNodes(TWriter* Writer);
  bool HasCollapsedNodes() const;

  // The engine graphics: created from the engine drawer, filled from the
  // pictures; freed with the drawer.
  void CreateDgrGraphics();
  void FreeDgrGraphics();
  // Copies a picture's graphic (or nothing) into its engine copy.
  static void RefreshDgrGraphic(TDgrGraphic* ACopy, const TGraphic* ASource);
  void DrawGraphicPlaced(const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo,
                         const TGraphic* AGraphic, TDgrGraphic* ADgrGraphic, TPictureMode AMode);

  mutable int FReloadingStrings = 0;
  int FClassicOnly = 0;
  // While DrawBlock paints on an engine: the shape path of its stages after
  // the shadow, built by the first stage that draws and kept for the rest.
  struct TStageShape {
    TDgrBlockDrawer* Drawer = nullptr;
    std::unique_ptr<TDgrGraphicsPath> Path;
  };
  TStageShape* FStageShape = nullptr;
};

class TDiagramBlock : public TCustomDiagramBlock {
  T_CLASS(TDiagramBlock)
 public:
  explicit TDiagramBlock(TComponent* AOwner);
};
