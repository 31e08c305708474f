/*
 * Holds the text cells of a diagram control. TTextCells is the collection a control owns. Each
 * TTextCell keeps one text's rectangle, text, layout switches, angle and font, and owns a
 * TTextCellFrame with the brush, pen and colour behind it. Cell changes go out through
 * TCollectionItem::Changed; the collection's Update override then drops the cell's measured
 * painted rectangle and tells the control, while frame changes only ask the control to redraw. A
 * cell can follow its control's font and angle: DControlFont and DControlAngle say so, the Apply
 * methods copy the control's values, and a direct font or angle change clears the flag.
 */
#include "model/TextCells.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramHost.h"

// ---------------------------------------------------------------- enumerations

const TEnumInfo& AlignmentInfo() {
  // Built once on the first call and shared by every later caller through the function-local
  // static.
  static const TEnumInfo Info("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
  return Info;
}

const TEnumInfo& VertAlignInfo() {
  static const TEnumInfo Info("TVertAlign", {"vaTop", "vaBottom", "vaCenter"});
  return Info;
}

// ---------------------------------------------------------------- TTextCellFrame

const TClassInfo& TTextCellFrame::StaticClassInfo() {
  // The streamed property table. Color is written through the colour identifiers, and Brush and
  // Pen as nested objects. The last argument of each setter-backed entry is its default, matching
  // the field initialisers: white, Transparent true, AutoFrame false, margin 0, Visible false.
  static const TClassInfo Info =
      TClassBuilder<TTextCellFrame>("TTextCellFrame", &TPersistent::StaticClassInfo())
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &TTextCellFrame::Color,
                 &TTextCellFrame::SetColor, clWhite)
          .Object("Brush", &TTextCellFrame::Brush)
          .Object("Pen", &TTextCellFrame::Pen)
          .Bool("Transparent", &TTextCellFrame::Transparent, &TTextCellFrame::SetTransparent, true)
          .Bool("AutoFrame", &TTextCellFrame::AutoFrame, &TTextCellFrame::SetAutoFrame, false)
          .Int("AutoFrameMargin", &TTextCellFrame::AutoFrameMargin,
               &TTextCellFrame::SetAutoFrameMargin, 0)
          .Bool("Visible", &TTextCellFrame::Visible, &TTextCellFrame::SetVisible, false)
          .Build();
  return Info;
}

// The cell is not owned, while the brush and pen are owned and freed in the destructor. Their
// OnChange handlers route to Changed, so editing either one repaints the control.
TTextCellFrame::TTextCellFrame(TTextCell* ATextCell) : FTextCell(ATextCell) {
  FBrush = new TBrush;
  FBrush->OnChange = [this](TPersistent*) { Changed(); };
  FPen = new TPen;
  FPen->OnChange = [this](TPersistent*) { Changed(); };
}

TTextCellFrame::~TTextCellFrame() {
  delete FBrush;
  delete FPen;
}

// Only repaints: a frame change does not pass through the cell's collection, so it neither
// invalidates the painted rectangle nor reports a cell change. Without a cell or a control it does
// nothing.
void TTextCellFrame::Changed() {
  if (FTextCell)
    if (TDiagramControl* C = FTextCell->DControl()) C->Redraw();
}

// Like every frame setter, an equal value returns early, so assigning the current value causes no
// redraw.
void TTextCellFrame::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Changed();
}

void TTextCellFrame::SetAutoFrame(bool Value) {
  if (FAutoFrame == Value) return;
  FAutoFrame = Value;
  Changed();
}

void TTextCellFrame::SetAutoFrameMargin(int Value) {
  if (FAutoFrameMargin == Value) return;
  FAutoFrameMargin = Value;
  Changed();
}

// Copies the values into the owned brush without keeping the pointer; a null source leaves the
// brush as it is.
void TTextCellFrame::SetBrush(const TBrush* Value) {
  if (Value) FBrush->Assign(Value);
}

void TTextCellFrame::SetPen(const TPen* Value) {
  if (Value) FPen->Assign(Value);
}

void TTextCellFrame::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TTextCellFrame::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

// Copies fields directly rather than through the setters and redraws once at the end. A source of
// another class is handed to the base Assign.
void TTextCellFrame::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TTextCellFrame*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  FColor = S->FColor;
  FTransparent = S->FTransparent;
  FAutoFrame = S->FAutoFrame;
  FAutoFrameMargin = S->FAutoFrameMargin;
  FBrush->Assign(S->FBrush);
  FPen->Assign(S->FPen);
  FVisible = S->FVisible;
  Changed();
}

// ---------------------------------------------------------------- TTextCell

const TClassInfo& TTextCell::StaticClassInfo() {
  // Font is stored only while the cell does not follow the control's font, and Angle only while it
  // does not follow the control's angle; a following cell takes those values from its control
  // instead. ParentTransparency is the one entry here with an explicit default, true.
  static const TClassInfo Info =
      TClassBuilder<TTextCell>("TTextCell", &TCollectionItem::StaticClassInfo())
          .Object("Font", &TTextCell::Font)
          .Stored([](const TTextCell* C) { return !C->DControlFont(); })
          .Bool("DControlAngle", &TTextCell::DControlAngle, &TTextCell::SetDControlAngle)
          .Float("Angle", &TTextCell::Angle, &TTextCell::SetAngle)
          .Stored([](const TTextCell* C) { return !C->DControlAngle(); })
          .Float("Left", &TTextCell::Left, &TTextCell::SetLeft)
          .Float("Top", &TTextCell::Top, &TTextCell::SetTop)
          .Float("Width", &TTextCell::Width, &TTextCell::SetWidth)
          .Float("Height", &TTextCell::Height, &TTextCell::SetHeight)
          .String("Text", &TTextCell::Text, &TTextCell::SetText)
          .Bool("Clip", &TTextCell::Clip, &TTextCell::SetClip)
          .Bool("WordWrap", &TTextCell::WordWrap, &TTextCell::SetWordWrap)
          .Bool("DControlFont", &TTextCell::DControlFont, &TTextCell::SetDControlFont)
          .Enum("Alignment", AlignmentInfo(), &TTextCell::Alignment, &TTextCell::SetAlignment)
          .Enum("VertAlign", VertAlignInfo(), &TTextCell::VertAlign, &TTextCell::SetVertAlign)
          .Bool("RotateFont", &TTextCell::RotateFont, &TTextCell::SetRotateFont)
          .Object("CellFrame", &TTextCell::CellFrame)
          .Bool("Visible", &TTextCell::Visible, &TTextCell::SetVisible)
          .Bool("ReadOnly", &TTextCell::ReadOnly, &TTextCell::SetReadOnly)
          .Bool("ParentTransparency", &TTextCell::ParentTransparency,
                &TTextCell::SetParentTransparency, true)
          .Int("Transparency", &TTextCell::Transparency, &TTextCell::SetTransparency)
          .CreatableItem()
          .Build();
  return Info;
}

// The font's OnChange is wired before ApplyDControlFont runs, which is why that method raises
// FApplyingFont around its copy. Both Apply calls return at once while the collection has no
// control, and the header defaults then stay.
TTextCell::TTextCell(TCollection* ACollection) : TCollectionItem(ACollection) {
  FFont = new TFont;
  FFont->OnChange = [this](TPersistent*) { FontChanged(); };
  FCellFrame = new TTextCellFrame(this);
  ApplyDControlFont();
  ApplyDControlAngle();
}

// The control is told while the font and frame still exist; it hears nothing when the cell has no
// control.
TTextCell::~TTextCell() {
  if (TDiagramControl* C = DControl()) C->TextCellDestroying(this);
  delete FFont;
  FFont = nullptr;
  delete FCellFrame;
  FCellFrame = nullptr;
}

TTextCells* TTextCell::TextCells() const {
  return AsClass<TTextCells>(Collection());
}

TDiagramControl* TTextCell::DControl() const {
  TTextCells* T = TextCells();
  return T ? T->DControl() : nullptr;
}

// SquareFromCorners normalises the corners, so a negative size flips the cell: SetBounds(10, 20,
// -4, 6) gives Left 6, Top 20, Width 4, Height 6. An unchanged result returns without Changed.
void TTextCell::SetBounds(double ALeft, double ATop, double AWidth, double AHeight) {
  const TSquare R = SquareFromCorners(ALeft, ATop, ALeft + AWidth, ATop + AHeight);
  if (R.Left == FLeft && R.Top == FTop && R.Right - R.Left == FWidth && R.Bottom - R.Top == FHeight)
    return;
  FLeft = R.Left;
  FTop = R.Top;
  FWidth = R.Right - R.Left;
  FHeight = R.Bottom - R.Top;
  Changed();
}

void TTextCell::SetBoundsRect(const TSquare& Value) {
  SetBounds(Value.Left, Value.Top, Value.Right - Value.Left, Value.Bottom - Value.Top);
}

// Each single-edge setter keeps the other three values, so a new Left moves the cell instead of
// stretching it.
void TTextCell::SetLeft(double Value) {
  SetBounds(Value, FTop, FWidth, FHeight);
}
void TTextCell::SetTop(double Value) {
  SetBounds(FLeft, Value, FWidth, FHeight);
}
void TTextCell::SetWidth(double Value) {
  SetBounds(FLeft, FTop, Value, FHeight);
}
void TTextCell::SetHeight(double Value) {
  SetBounds(FLeft, FTop, FWidth, Value);
}

TSquare TTextCell::DiagramRect() const {
  const TDiagramControl* C = DControl();
  return C ? C->FrameToDiagramRect(BoundsRect()) : BoundsRect();
}

// The measured rectangle counts only while all four hold: the frame auto-frames, a measurement was
// stored since the last invalidation, the cell has a control, and that control's text cells are
// selectable. Both rectangles are kept in the control's frame and mapped to diagram coordinates
// here.
TSquare TTextCell::PaintedRect() const {
  const TDiagramControl* C = DControl();
  const bool Measured =
      FCellFrame->AutoFrame() && FPaintedRectCalculated && C && C->SelectableTextCells();
  const TSquare R = Measured ? FPaintedRect : BoundsRect();
  return C ? C->FrameToDiagramRect(R) : R;
}

// The stored area stays valid until InvalidatePaintedRect, which TTextCells::Update calls for each
// changed cell.
void TTextCell::SetPaintedRect(const TSquare& AFrameRect) {
  FPaintedRect = AFrameRect;
  FPaintedRectCalculated = true;
}

// Like the other plain setters below: an equal value is a no-op, otherwise Changed reports the
// cell to its collection.
void TTextCell::SetText(const QString& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed();
}

void TTextCell::SetClip(bool Value) {
  if (FClip == Value) return;
  FClip = Value;
  Changed();
}

void TTextCell::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Changed();
}

// Unlike the other layout switches, alignment is also passed on to the in-place editor when it
// edits this cell.
void TTextCell::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed();
  EditorFollows();
}

// Needs both a control and its host. Without either, or while the host edits another cell or none,
// nothing happens.
void TTextCell::EditorFollows() {
  TDiagramControl* C = DControl();
  IDiagramHost* H = C ? C->Host() : nullptr;
  if (H && H->EditingCell() == this) H->EditingCellChanged();
}

void TTextCell::SetVertAlign(TVertAlign Value) {
  if (FVertAlign == Value) return;
  FVertAlign = Value;
  Changed();
}

void TTextCell::SetRotateFont(bool Value) {
  if (FRotateFont == Value) return;
  FRotateFont = Value;
  Changed();
}

void TTextCell::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TTextCell::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  Changed();
}

void TTextCell::SetParentTransparency(bool Value) {
  if (FParentTransparency == Value) return;
  FParentTransparency = Value;
  Changed();
}

void TTextCell::SetTransparency(int Value) {
  if (FTransparency == Value) return;
  FTransparency = Value;
  Changed();
}

// With ParentTransparency on and a control present, the control's value wins. For example, a
// control at 40 and a cell at 10 give 40; the same cell with no control gives 10.
int TTextCell::EffectiveTransparency() const {
  const TDiagramControl* C = DControl();
  return FParentTransparency && C ? C->Transparency() : FTransparency;
}

// Any new angle, even the control's own, stops following the control. An equal value returns
// before that, so setting the same angle again keeps the flag.
void TTextCell::SetAngle(double Value) {
  if (FAngle == Value) return;
  FAngle = Value;
  FDControlAngle = false;
  Changed();
}

// The stream is touched only on a real change of the flag. While the control is loading, turning
// following off resets the angle to 0. ApplyDControlAngle runs on every call, so setting true
// again re-syncs the angle.
void TTextCell::SetDControlAngle(bool Value) {
  if (FDControlAngle != Value) {
    FDControlAngle = Value;
    if (TDiagramControl* Owner = DControl()) Owner->TouchStream();
    const TDiagramControl* C = DControl();
    if (C && C->IsLoading() && !Value) FAngle = 0;
  }
  ApplyDControlAngle();
}

// Nothing happens without a control or when not following, and Changed fires only when the angle
// actually differs.
void TTextCell::ApplyDControlAngle() {
  const TDiagramControl* C = DControl();
  if (!C || !FDControlAngle) return;
  if (FAngle != C->Angle()) {
    FAngle = C->Angle();
    Changed();
  }
}

// There is no early return: setting true always copies the control's font again. Setting false
// only clears the flag and keeps the current font.
void TTextCell::SetDControlFont(bool Value) {
  FDControlFont = Value;
  ApplyDControlFont();
}

// FApplyingFont is raised around the copy so that FontChanged ignores the notifications the copy
// causes. Changed fires even when the font was already equal.
void TTextCell::ApplyDControlFont() {
  const TDiagramControl* C = DControl();
  if (!C || !FDControlFont) return;
  ++FApplyingFont;
  FFont->Assign(C->Font());
  --FApplyingFont;
  FDControlFont = true;
  Changed();
}

// A font change from outside ApplyDControlFont gives the cell its own font. Following is switched
// off before the change is reported and the editor takes the new font.
void TTextCell::FontChanged() {
  if (FApplyingFont) return;
  FDControlFont = false;
  Changed();
  EditorFollows();
}

void TTextCell::SetFont(const TFont* Value) {
  if (Value) FFont->Assign(Value);
}

void TTextCell::SetCellFrame(const TTextCellFrame* Value) {
  if (Value) FCellFrame->Assign(Value);
}

// Copies fields without per-field notifications and reports one change at the end. Angle goes
// through SetAngle, which clears following. SetDControlAngle then restores the source's flag and,
// when that flag is true, takes this cell's control angle.
void TTextCell::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TTextCell*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  FLeft = S->FLeft;
  FTop = S->FTop;
  FWidth = S->FWidth;
  FHeight = S->FHeight;
  FText = S->FText;
  FClip = S->FClip;
  FWordWrap = S->FWordWrap;
  FAlignment = S->FAlignment;
  FVertAlign = S->FVertAlign;
  FRotateFont = S->FRotateFont;
  FVisible = S->FVisible;
  FReadOnly = S->FReadOnly;
  FFont->Assign(S->FFont);  // stops following the control's font
  FDControlFont = false;
  SetAngle(S->FAngle);
  SetDControlAngle(S->FDControlAngle);
  Changed();
}

// ---------------------------------------------------------------- TTextCells

const TClassInfo& TTextCells::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TTextCells>("TTextCells", &TOwnedCollection::StaticClassInfo()).Build();
  return Info;
}

// The control is both the collection's owner and the cells' way to reach font, angle and host.
// Null gives a free-standing collection whose cells follow nothing.
TTextCells::TTextCells(TDiagramControl* ADControl)
    : TOwnedCollection(ADControl, TTextCell::StaticClassInfo()), FDControl(ADControl) {}

TTextCells::~TTextCells() {
  BeginUpdate();  // never ended: the control is going away
  // Cleared before Clear, so the cells being destroyed find no control: they neither call
  // TextCellDestroying nor report to the control.
  FDControl = nullptr;
  Clear();
}

// The casts rely on the collection being built with TTextCell's class info.
TTextCell* TTextCells::Items(int Index) const {
  return static_cast<TTextCell*>(TCollection::Items(Index));
}

TTextCell* TTextCells::Add() {
  return static_cast<TTextCell*>(TCollection::Add());
}

// When Item is null or not a cell, the invalidation is skipped but the control is still told.
void TTextCells::Update(TCollectionItem* Item) {
  if (auto* Cell = dynamic_cast<TTextCell*>(Item)) Cell->InvalidatePaintedRect();
  if (FDControl) FDControl->TextCellsChanged();
}
