// Text cells: the rectangles in a control's frame that hold its texts, with
// their font, alignment, wrapping, angle and optional frame.
#pragma once

#include "geometry/Types.h"
#include "model/DiagramControl.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

class TTextCell;
class TTextCells;

const TEnumInfo& AlignmentInfo();  // "TAlignment"
const TEnumInfo& VertAlignInfo();  // "TVertAlign"

// ---------------------------------------------------------------- TTextCellFrame

// Background and frame of a cell; every change repaints the control.
class TTextCellFrame : public TPersistent {
  T_CLASS(TTextCellFrame)
 public:
  explicit TTextCellFrame(TTextCell* ATextCell);
  ~TTextCellFrame() override;

  TTextCell* TextCell() const { return FTextCell; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Frame the measured text instead of the whole cell.
  bool AutoFrame() const { return FAutoFrame; }
  void SetAutoFrame(bool Value);
  int AutoFrameMargin() const { return FAutoFrameMargin; }
  void SetAutoFrameMargin(int Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(const TBrush* Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TPen* Pen() const { return FPen; }
  void SetPen(const TPen* Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  void Assign(const TPersistent* Source) override;

 private:
  void Changed();

  TTextCell* FTextCell;
  bool FTransparent = true;
  bool FAutoFrame = false;
  int FAutoFrameMargin = 0;
  TBrush* FBrush = nullptr;
  TColor FColor = clWhite;
  TPen* FPen = nullptr;
  bool FVisible = false;
};

// ---------------------------------------------------------------- TTextCell

class TTextCell : public TCollectionItem {
  T_CLASS(TTextCell)
 public:
  explicit TTextCell(TCollection* ACollection);
  // Tells the control (TextCellDestroying) first.
  ~TTextCell() override;

  TTextCells* TextCells() const;
  TDiagramControl* DControl() const;

  // ---- bounds, in the control's frame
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
  // Normalises the rectangle; an equal one changes nothing.
  void SetBounds(double ALeft, double ATop, double AWidth, double AHeight);
  TSquare BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  void SetBoundsRect(const TSquare& Value);
  // BoundsRect mapped into diagram coordinates (no rotation).
  TSquare DiagramRect() const;
  // The measured text area when auto-framed and selectable, else the bounds;
  // in diagram coordinates.
  TSquare PaintedRect() const;
  // Stores the measured area (control frame) and marks it valid.
  void SetPaintedRect(const TSquare& AFrameRect);
  bool PaintedRectCalculated() const { return FPaintedRectCalculated; }
  void InvalidatePaintedRect() { FPaintedRectCalculated = false; }

  // ---- text and layout
  const QString& Text() const { return FText; }
  void SetText(const QString& Value);
  bool Clip() const { return FClip; }
  void SetClip(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TVertAlign VertAlign() const { return FVertAlign; }
  void SetVertAlign(TVertAlign Value);
  bool RotateFont() const { return FRotateFont; }
  void SetRotateFont(bool Value);
  double Angle() const { return FAngle; }
  // Also stops following the control's angle.
  void SetAngle(double Value);
  bool DControlAngle() const { return FDControlAngle; }
  void SetDControlAngle(bool Value);
  TFont* Font() const { return FFont; }
  void SetFont(const TFont* Value);
  bool DControlFont() const { return FDControlFont; }
  void SetDControlFont(bool Value);
  TTextCellFrame* CellFrame() const { return FCellFrame; }
  void SetCellFrame(const TTextCellFrame* Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool ParentTransparency() const { return FParentTransparency; }
  void SetParentTransparency(bool Value);
  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);
  // The transparency the text is drawn with.
  int EffectiveTransparency() const;
  void* Obj() const { return FObj; }
  void SetObj(void* Value) { FObj = Value; }

  // Take the control's angle / font when following it.
  void ApplyDControlAngle();
  void ApplyDControlFont();

  // Geometry, text, switches and font; then Angle and DControlAngle.
  void Assign(const TPersistent* Source) override;

 private:
  void FontChanged();
  void Changed() { TCollectionItem::Changed(false); }
  // The in-place editor, when it edits this cell, takes its alignment and font.
  void EditorFollows();

  bool FWordWrap = true;
  bool FClip = false;
  double FAngle = 0;
  double FHeight = 0;
  double FTop = 0;
  double FLeft = 0;
  double FWidth = 0;
  QString FText;
  TFont* FFont = nullptr;
  bool FDControlFont = true;
  TAlignment FAlignment = taCenter;
  TVertAlign FVertAlign = vaTop;
  bool FRotateFont = true;
  bool FDControlAngle = true;
  TTextCellFrame* FCellFrame = nullptr;
  bool FVisible = true;
  void* FObj = nullptr;
  bool FParentTransparency = true;
  int FTransparency = 0;
  bool FReadOnly = false;
  TSquare FPaintedRect;
  bool FPaintedRectCalculated = false;
  // Font notifications from the cell's own updates are not user changes.
  int FApplyingFont = 0;
};

// ---------------------------------------------------------------- TTextCells

class TTextCells : public TOwnedCollection {
  T_CLASS(TTextCells)
 public:
  // ADControl: the owning control, or null for a free-standing collection.
  explicit TTextCells(TDiagramControl* ADControl);
  ~TTextCells() override;

  TDiagramControl* DControl() const { return FDControl; }
  TTextCell* Items(int Index) const;
  TTextCell* Add();

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TDiagramControl* FDControl;
};
