/*
 * Implements diagram blocks: their bounds, angle and rotation centre, the handles that resize and
 * rotate them, streaming metadata and painting. Points in the drawer's original frame or in a
 * 0..100 percent frame are mapped linearly onto the bounds, then turned about the bounds' centre.
 * Drags work on a cursor copy (FCursorRect, FCursorAngle, FCursorRotCenter), and only caMoved,
 * iaInserted or haMoved commit it. BeginCursorState and EndCursorState come as a pair. Painting
 * runs through an engine drawer or a classic canvas, in stages that restore pen, brush and clip.
 */
#include "model/DiagramBlock.h"

#include "geometry/DiagramUtils.h"
#include "model/BlockSettings.h"
#include "model/DiagramHost.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"
#include "platform/Pictures.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "render/ShapePaths.h"

#include <QPolygon>
#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>

namespace {

constexpr double Pi = 3.14159265358979323846;

// There is one cursor per size handle, with handle D using entry D - 1 at angle 0. Opposite
// handles share a cursor, so the entries repeat after four.
const TCursor SizeCursors[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};

// Maps V linearly from OLo..OHi onto RLo..RHi. A zero-width source returns RLo instead of dividing
// by zero. For example, V = 50 on 0..100 onto 10..30 gives 10 + 0.5 * 20 = 20.
double ScaleCoord(double V, double OLo, double OHi, double RLo, double RHi) {
  if (OLo == OHi) return RLo;
  return RLo + (V - OLo) / (OHi - OLo) * (RHi - RLo);
}

// P mapped linearly from the rectangle O onto R.
TDot MapBetween(TDot P, const TSquare& O, const TSquare& R) {
  return {ScaleCoord(P.X, O.Left, O.Right, R.Left, R.Right),
          ScaleCoord(P.Y, O.Top, O.Bottom, R.Top, R.Bottom)};
}

// The two corners are mapped separately, so the rectangle keeps its orientation in the target.
TSquare MapBetween(const TSquare& S, const TSquare& O, const TSquare& R) {
  const TDot A = MapBetween(S.TopLeft(), O, R);
  const TDot B = MapBetween(S.BottomRight(), O, R);
  return {A.X, A.Y, B.X, B.Y};
}

// This is the frame FRotCenter is stored in: 0..100 on each axis, so (50, 50) is the middle of the
// bounds.
const TSquare PercentFrame{0, 0, 100, 100};

// Direction of V in degrees: arctan(y / x), plus 180 when x < 0, +-90 on the
// y axis.
double Direction(TDot V) {
  // A zero vector gives 0.
  if (V.X == 0) return V.Y > 0 ? 90 : (V.Y < 0 ? -90 : 0);
  double D = std::atan(V.Y / V.X) * 180 / Pi;
  // atan only covers -90..90. For V = (-1, 1) it gives -45, and adding 180 gives 135, the correct
  // quadrant. Results therefore lie in -90..270.
  if (V.X < 0) D += 180;
  return D;
}

// The rectangle spanned by P and Q once both are turned back by AAngle about
// their midpoint; normalised.
TSquare SpanUnrotated(TDot P, TDot Q, double AAngle) {
  const TDot C = MidDot(P, Q);
  // Turns two opposite corners of a rotated block back into an axis-aligned rectangle. Their
  // midpoint is the centre of that rectangle, so it does not move.
  return SquareFromCorners(RotateDot(P, C, -AAngle), RotateDot(Q, C, -AAngle));
}

// Restores a classic canvas's pen and brush on every way out.
struct TCanvasStateGuard {  // a null canvas is left alone
  TCanvas* Canvas;
  TPen Pen;
  TBrush Brush;
  explicit TCanvasStateGuard(TCanvas* C) : Canvas(C) {
    if (!Canvas) return;
    Pen.Assign(Canvas->Pen());
    Brush.Assign(Canvas->Brush());
  }
  ~TCanvasStateGuard() {
    if (!Canvas) return;
    Canvas->Pen()->Assign(&Pen);
    Canvas->Brush()->Assign(&Brush);
  }
};

// The same for an engine canvas.
struct TDgrStateGuard {
  TDgrCanvas* Canvas = nullptr;
  std::unique_ptr<TDgrPen> Pen;
  std::unique_ptr<TDgrBrush> Brush;
  // Canvas stays null when there is no drawer canvas, and the destructor then does nothing.
  explicit TDgrStateGuard(TDgrBlockDrawer* D) {
    if (!D || !D->Canvas()) return;
    Canvas = D->Canvas();
    Pen.reset(D->CreatePen());
    Pen->Assign(Canvas->Pen());
    Brush.reset(D->CreateBrush());
    Brush->Assign(Canvas->Brush());
  }
  ~TDgrStateGuard() {
    if (!Canvas) return;
    // SetPen and SetBrush receive the copies made at construction.
    Canvas->SetPen(Pen.get());
    Canvas->SetBrush(Brush.get());
  }
};

// Pairs PushState and PopState on a block drawer, and does nothing for a null drawer.
struct TDrawerStateGuard {
  TBlockDrawer* Drawer;
  explicit TDrawerStateGuard(TBlockDrawer* D) : Drawer(D) {
    if (Drawer) Drawer->PushState();
  }
  ~TDrawerStateGuard() {
    if (Drawer) Drawer->PopState();
  }
};

}  // namespace

const TEnumInfo& BitmapModeInfo() {
  // The names follow the order of TBitmapMode's values.
  static const TEnumInfo Info("TBitmapMode", {"bmStretch", "bmCenter", "bmTile"});
  return Info;
}

const TEnumInfo& PictureModeInfo() {
  static const TEnumInfo Info("TPictureMode",
                              {"pmStretch", "pmCenter", "pmTile", "pmStretchProportional"});
  return Info;
}

// ---------------------------------------------------------------- metadata

const TClassInfo& TBlockBrush::StaticClassInfo() {
  using B = TBlockBrush;
  // The defaults match the constructor's values, clBlack and bsClear.
  static const TClassInfo Info =
      TClassBuilder<B>("TBlockBrush", &TGraphicsObject::StaticClassInfo())
          .Ident<TColor>("Color", TPropKind::Color, ColorIdentMap(), &B::Color, &B::SetColor,
                         clBlack)
          .Enum<TBrushStyle>("Style", TBrush::BrushStyleInfo(), &B::Style, &B::SetStyle, bsClear)
          .Build();
  return Info;
}

// A block brush starts with a clear style, so the brush stage of DrawBlock paints nothing until a
// style is set.
TBlockBrush::TBlockBrush() {
  SetColor(clBlack);
  SetStyle(bsClear);
}

const TClassInfo& TCustomDiagramBlock::StaticClassInfo() {
  using B = TCustomDiagramBlock;
  static const TClassInfo Info =
      TClassBuilder<B>("TCustomDiagramBlock", &TDiagramControl::StaticClassInfo())
          .Float("Left", &B::Left, &B::SetLeft)
          .Float("Top", &B::Top, &B::SetTop)
          // A new block is 50 by 50 with corners of 25: these three are always
          // written, so that 0 does not come back as the constructor's value.
          .Float("Width", &B::Width, &B::SetWidth, false)
          .Float("Height", &B::Height, &B::SetHeight, false)
          .Float("CornerRadius", &B::CornerRadius, &B::SetCornerRadius, false)
          .Build();
  return Info;
}

const TClassInfo& TDiagramBlock::StaticClassInfo() {
  using B = TDiagramBlock;
  static const TClassInfo Info =
      TClassBuilder<B>("TDiagramBlock", &TCustomDiagramBlock::StaticClassInfo())
          .Float("Angle", &B::Angle, &B::SetAngle)
          .Stored([](const B* Self) { return Self->Angle() != 0; })
          .Object<TBrush>("Brush", &B::Brush)
          .Object<TBrush>("SelBrush", &B::SelBrush)
          .Ident<TColor>("Color", TPropKind::Color, ColorIdentMap(), &B::Color, &B::SetColor,
                         clWhite)
          .Ident<TColor>("SelColor", TPropKind::Color, ColorIdentMap(), &B::SelColor,
                         &B::SetSelColor, clWhite)
          .Object<TPen>("Pen", &B::Pen)
          .Enum<TBlockShape>("Shape", BlockShapeInfo(), &B::Shape, &B::SetShape, bsRectangle)
          .Object<TLinkPoints>("LinkPoints", &B::LinkPoints)
          .Object<TStringList>("Strings", &B::Strings)
          .Enum<TAlignment>("Alignment", AlignmentInfo(), &B::Alignment, &B::SetAlignment, taCenter)
          .Enum<TVertAlign>("VertAlign", VertAlignInfo(), &B::VertAlign, &B::SetVertAlign, vaTop)
          .Bool("ClipText", &B::ClipText, &B::SetClipText, false)
          .Bool("WordWrap", &B::WordWrap, &B::SetWordWrap, true)
          .Object<TTextCells>("TextCells", &B::TextCells)
          .Set<TControlRestrictions>("Restrictions", ControlRestrictionInfo(), &B::Restrictions,
                                     &B::SetRestrictions, 0)
          .Object<TFont>("Font", &B::Font)
          .Stored([](const B* Self) { return !Self->DiagramFont(); })
          .Bool("DiagramFont", &B::DiagramFont, &B::SetDiagramFont, true)
          .Int<int>("MinWidth", &B::MinWidth, &B::SetMinWidth, 40)
          .Int<int>("MinHeight", &B::MinHeight, &B::SetMinHeight, 40)
          .Object<TBlockShadow>("Shadow", &B::Shadow)
          .Bool("ShowHint", &B::ShowHint, &B::SetShowHint, false)
          .Stored([](const B* Self) { return !Self->ParentShowHint(); })
          .Bool("ParentShowHint", &B::ParentShowHint, &B::SetParentShowHint, true)
          .String("Hint", &B::Hint, &B::SetHint)
          .Object<TDiagramGradient>("Gradient", &B::Gradient)
          .Object<TBitmap>("Bitmap", &B::Bitmap)
          .Enum<TBitmapMode>("BitmapMode", BitmapModeInfo(), &B::BitmapMode, &B::SetBitmapMode,
                             bmStretch)
          .Bool("BitmapTransparent", &B::BitmapTransparent, &B::SetBitmapTransparent, false)
          .Object<TMetafile>("Metafile", &B::Metafile)
          .Object<TPicture>("Picture", &B::Picture)
          .Enum<TPictureMode>("PictureMode", PictureModeInfo(), &B::PictureMode, &B::SetPictureMode,
                              pmStretch)
          .Bool("Transparent", &B::Transparent, &B::SetTransparent, false)
          .Ident<TCursor>("Cursor", TPropKind::Cursor, CursorIdentMap(), &B::Cursor, &B::SetCursor,
                          crDefault)
          .String("StringData", &B::StringData, &B::SetStringData)
          .Bool("Visible", &B::Visible, &B::SetVisible, true)
          .Int<int>("Layer", &B::Layer, &B::SetLayer, 0)
          .String("LayerName", &B::LayerName, &B::SetLayerName)
          .Int<int>("Transparency", &B::Transparency, &B::SetTransparency, 0)
          .Creatable()
          .Build();
  return Info;
}

// ---------------------------------------------------------------- life cycle

TCustomDiagramBlock::TCustomDiagramBlock(TComponent* AOwner) : TDiagramControl(AOwner) {
  FBrush = new TBlockBrush;
  // Brush, pen and picture changes redraw through OnChange. The pen also calls PenChanged.
  FBrush->OnChange = [this](TPersistent*) { Redraw(); };
  FSelBrush = new TBlockBrush;
  FSelBrush->OnChange = [this](TPersistent*) { Redraw(); };
  FPen = new TPen;
  FPen->SetColor(clBlack);
  FPen->SetStyle(psSolid);
  FPen->SetWidth(1);
  FPen->OnChange = [this](TPersistent*) {
    Redraw();
    PenChanged();
  };
  FStrings = new TStringList;
  FStrings->OnChange = [this](TPersistent*) {
    // FReloadingStrings is raised while Strings() reloads the list from the text cell, so that
    // reload is not written back into the cell.
    if (FReloadingStrings == 0) StringsChanged();
  };
  FShadow = new TBlockShadow(this);
  FGradient = new TDiagramGradient(this);
  FBitmap = new TBitmap;
  FBitmap->OnChange = [this](TPersistent*) {
    RefreshDgrGraphic(FDgrBitmap, FBitmap);
    Redraw();
  };
  FMetafile = new TMetafile;
  FMetafile->OnChange = [this](TPersistent*) {
    RefreshDgrGraphic(FDgrMetafile, FMetafile);
    Redraw();
  };
  FPicture = new TPicture;
  FPicture->OnChange = [this](TPersistent*) {
    RefreshDgrGraphic(FDgrPicture, FPicture->Graphic());
    Redraw();
  };
  // The base constructor made the engine drawer before the pictures existed.
  CreateDgrGraphics();
  DefaultTextCell()->SetBounds(0, 0, 100, 100);
  // Zeroing the size makes the old bounds differ from 0, 0, 50, 50. SetBoundsRect below therefore
  // does not return early, and BoundsChanged runs.
  FWidth = 0;
  FHeight = 0;
  SetBoundsRect({0, 0, 50, 50});
  // The cursor copy starts out equal to the bounds.
  FCursorRect = BoundsRect();
  // Creates size handles 1 to 8, the rotate handle 9 and, in the Visio style, handle 10. Later
  // code finds them by these data numbers.
  UpdateBlockHandles();
}

TCustomDiagramBlock::~TCustomDiagramBlock() {
  // The block is marked as destroying before it leaves its diagram. DiagramChanged tests
  // IsDestroying and then skips rebuilding handles.
  Destroying();
  DetachFromDiagram();
  // The engine copies are freed before the source pictures they were made from, and each owned
  // pointer is nulled after deletion.
  FreeDgrGraphics();
  delete FStrings;
  FStrings = nullptr;
  delete FShadow;
  FShadow = nullptr;
  delete FGradient;
  FGradient = nullptr;
  delete FBitmap;
  FBitmap = nullptr;
  delete FMetafile;
  FMetafile = nullptr;
  delete FPicture;
  FPicture = nullptr;
  delete FBrush;
  FBrush = nullptr;
  delete FSelBrush;
  FSelBrush = nullptr;
  delete FPen;
  FPen = nullptr;
}

TDiagramBlock::TDiagramBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  FShape = bsRectangle;
}

// ---------------------------------------------------------------- bounds

void TCustomDiagramBlock::SetBoundsRect(const TSquare& Value) {
  const TSquare Old = BoundsRect();
  // Equal bounds return here, so repeating an assignment sends no change notifications.
  if (Value == Old) return;
  // A block lives at finite coordinates with a finite size: infinity or NaN
  // is an invalid argument, ignored like any other.
  if (!std::isfinite(Value.Left) || !std::isfinite(Value.Top) ||
      !std::isfinite(Value.Right - Value.Left) || !std::isfinite(Value.Bottom - Value.Top))
    return;
  FLeft = Value.Left;
  FTop = Value.Top;
  FWidth = Value.Right - Value.Left;
  FHeight = Value.Bottom - Value.Top;
  BoundsChanged(Old, Value);
}

void TCustomDiagramBlock::SetLeft(double Value) {
  // Keeps width and height: moving Left to 30 with a width of 50 sets Right to 80.
  SetBoundsRect({Value, FTop, Value + FWidth, FTop + FHeight});
}

void TCustomDiagramBlock::SetTop(double Value) {
  SetBoundsRect({FLeft, Value, FLeft + FWidth, Value + FHeight});
}

void TCustomDiagramBlock::SetWidth(double Value) {
  // Left and Top stay put, and only the right edge moves. SetHeight works the same way on the
  // bottom edge.
  SetBoundsRect({FLeft, FTop, FLeft + Value, FTop + FHeight});
}

void TCustomDiagramBlock::SetHeight(double Value) {
  SetBoundsRect({FLeft, FTop, FLeft + FWidth, FTop + Value});
}

void TCustomDiagramBlock::BoundsChanged(const TSquare&, const TSquare&) {
  // Member geometry is updated even without a host. Everything after this needs one.
  MemberGeometryChanged();
  IDiagramHost* D = Host();
  if (!D) return;
  GeometryChanged();
  NotifyAnchoreds(acPosition);
  D->Modified();
  // AfterBoundsChanged is held back while loading.
  if (!IsLoading()) AfterBoundsChanged();
  // While the host is batching position updates, recalculating the extent and repainting are left
  // to it.
  if (!D->IsUpdatingPos()) {
    D->RecalcExtent();
    D->Redraw();
  }
}

void TCustomDiagramBlock::MoveBy(double DX, double DY) {
  SetBoundsRect(OffsetSquare(BoundsRect(), DX, DY));
}

// ---------------------------------------------------------------- settings

void TCustomDiagramBlock::SetShape(TBlockShape Value) {
  if (FShape == Value) return;
  FShape = Value;
  Redraw();
}

void TCustomDiagramBlock::SetCornerRadius(double Value) {
  if (FCornerRadius == Value) return;
  FCornerRadius = Value;
  Redraw();
}

void TCustomDiagramBlock::SetBrush(const TBrush* Value) {
  // A null source is ignored. Anything else is copied into the owned brush, whose OnChange then
  // redraws.
  if (Value) FBrush->Assign(Value);
}

void TCustomDiagramBlock::SetSelBrush(const TBrush* Value) {
  if (Value) FSelBrush->Assign(Value);
}

void TCustomDiagramBlock::SetPen(const TPen* Value) {
  if (Value) FPen->Assign(Value);
}

void TCustomDiagramBlock::SetShadow(const TBlockShadow* Value) {
  if (Value) FShadow->Assign(Value);
}

void TCustomDiagramBlock::SetGradient(const TDiagramGradient* Value) {
  if (Value) FGradient->Assign(Value);
}

void TCustomDiagramBlock::SetBitmap(const TBitmap* Value) {
  FBitmap->Assign(Value);
}

bool TCustomDiagramBlock::BitmapTransparent() const {
  return FBitmap->Transparent();
}

void TCustomDiagramBlock::SetBitmapTransparent(bool Value) {
  // The bitmap reports the change, which redraws.
  FBitmap->SetTransparent(Value);
}

void TCustomDiagramBlock::SetMetafile(const TMetafile* Value) {
  FMetafile->Assign(Value);
}

void TCustomDiagramBlock::SetPicture(const TPicture* Value) {
  FPicture->Assign(Value);
}

// ---------------------------------------------------------------- engine graphics

void TCustomDiagramBlock::RefreshDgrGraphic(TDgrGraphic* ACopy, const TGraphic* ASource) {
  // Keeps the engine copy matching its source. An empty or missing source clears the copy;
  // otherwise the transparency flag and the raw data are copied.
  if (!ACopy) return;
  if (!ASource || ASource->Empty()) {
    ACopy->SetTransparent(false);
    ACopy->LoadFromBytes(QByteArray());
    return;
  }
  ACopy->SetTransparent(ASource->Transparent());
  ACopy->LoadFromBytes(ASource->Data());
}

void TCustomDiagramBlock::CreateDgrGraphics() {
  // Old copies are freed first, so calling this again replaces them.
  FreeDgrGraphics();
  // Without an engine drawer no copies are made. The FBitmap test covers a call made before the
  // pictures exist.
  if (!DgrDrawer() || !FBitmap) return;
  FDgrBitmap = DgrDrawer()->CreateGraphic();
  FDgrMetafile = DgrDrawer()->CreateGraphic();
  FDgrPicture = DgrDrawer()->CreateGraphic();
  // Empty pictures leave their copies blank.
  if (!FBitmap->Empty()) RefreshDgrGraphic(FDgrBitmap, FBitmap);
  if (!FMetafile->Empty()) RefreshDgrGraphic(FDgrMetafile, FMetafile);
  if (!FPicture->Empty()) RefreshDgrGraphic(FDgrPicture, FPicture->Graphic());
}

void TCustomDiagramBlock::FreeDgrGraphics() {
  delete FDgrBitmap;
  FDgrBitmap = nullptr;
  delete FDgrMetafile;
  FDgrMetafile = nullptr;
  delete FDgrPicture;
  FDgrPicture = nullptr;
}

void TCustomDiagramBlock::RecreateDgrDrawer() {
  // The copies are created by the drawer, so a new drawer needs new copies.
  TDiagramControl::RecreateDgrDrawer();
  CreateDgrGraphics();
}

void TCustomDiagramBlock::FreeDgrDrawer() {
  TDiagramControl::FreeDgrDrawer();
  FreeDgrGraphics();
}

void TCustomDiagramBlock::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Redraw();
}

void TCustomDiagramBlock::SetSelColor(TColor Value) {
  if (FSelColor == Value) return;
  FSelColor = Value;
  Redraw();
}

void TCustomDiagramBlock::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Redraw();
}

void TCustomDiagramBlock::SetClipText(bool Value) {
  if (FClipText == Value) return;
  FClipText = Value;
  Redraw();
}

void TCustomDiagramBlock::SetBitmapMode(TBitmapMode Value) {
  if (FBitmapMode == Value) return;
  FBitmapMode = Value;
  Redraw();
}

void TCustomDiagramBlock::SetPictureMode(TPictureMode Value) {
  if (FPictureMode == Value) return;
  FPictureMode = Value;
  Redraw();
}

void TCustomDiagramBlock::SetMinWidth(int Value) {
  if (FMinWidth == Value) return;
  // TouchStream runs before the value changes. The stored value is raised to at least 5, so
  // SetMinWidth(2) stores 5.
  TouchStream();
  FMinWidth = std::max(Value, 5);
}

void TCustomDiagramBlock::SetMinHeight(int Value) {
  if (FMinHeight == Value) return;
  TouchStream();
  FMinHeight = std::max(Value, 5);
}

void TCustomDiagramBlock::SetRotationStep(int Value) {
  // Kept within 1..180, because RotatedAngle divides by it.
  FRotationStep = std::clamp(Value, 1, 180);
}

void TCustomDiagramBlock::SetRotationCenter(TDot Value) {
  if (Value == FRotCenter) return;
  FRotCenter = Value;
  // Moving the rotation centre leaves the bounds alone, so only the modification and a repaint are
  // reported.
  if (IDiagramHost* D = Host()) {
    D->Modified();
    if (!D->IsUpdatingPos()) D->Redraw();
  }
}

void TCustomDiagramBlock::SetLinkPoints(const TLinkPoints* Value) {
  if (Value) LinkPoints()->Assign(Value);
}

// ---------------------------------------------------------------- text

TStringList* TCustomDiagramBlock::Strings() const {
  // The counter is mutable, and TDone lowers it on every exit. While it is raised, the SetText
  // below fires OnChange without StringsChanged copying the text back into the cell.
  ++FReloadingStrings;
  struct TDone {
    int& Count;
    ~TDone() { --Count; }
  } Done{FReloadingStrings};
  // Without a default cell, the list reads as empty.
  if (HasDefaultTextCell())
    FStrings->SetText(TextCells()->Items(0)->Text());
  else
    FStrings->Clear();
  return FStrings;
}

void TCustomDiagramBlock::SetStrings(const TStrings* Value) {
  if (Value) FStrings->Assign(Value);
}

void TCustomDiagramBlock::StringsChanged() {
  // The lines are joined with line feeds into the default cell's text.
  DefaultTextCell()->SetText(FStrings->ToStringList().join(QLatin1Char('\n')));
  Redraw();
}

TAlignment TCustomDiagramBlock::Alignment() const {
  // Without a default cell, the getters report taCenter, vaTop, word wrap on and rotated font on.
  return HasDefaultTextCell() ? TextCells()->Items(0)->Alignment() : taCenter;
}
void TCustomDiagramBlock::SetAlignment(TAlignment Value) {
  DefaultTextCell()->SetAlignment(Value);
}
TVertAlign TCustomDiagramBlock::VertAlign() const {
  return HasDefaultTextCell() ? TextCells()->Items(0)->VertAlign() : vaTop;
}
void TCustomDiagramBlock::SetVertAlign(TVertAlign Value) {
  DefaultTextCell()->SetVertAlign(Value);
}
bool TCustomDiagramBlock::WordWrap() const {
  return HasDefaultTextCell() ? TextCells()->Items(0)->WordWrap() : true;
}
void TCustomDiagramBlock::SetWordWrap(bool Value) {
  DefaultTextCell()->SetWordWrap(Value);
}
bool TCustomDiagramBlock::RotateFont() const {
  return HasDefaultTextCell() ? TextCells()->Items(0)->RotateFont() : true;
}
void TCustomDiagramBlock::SetRotateFont(bool Value) {
  DefaultTextCell()->SetRotateFont(Value);
}

void TCustomDiagramBlock::ApplyAngleToTextCells() {
  // Runs only the base update, with no handle cursors and no anchor notification. The cursor-state
  // swap uses it.
  TDiagramControl::UpdateTextCells();
}

void TCustomDiagramBlock::UpdateTextCells() {
  TDiagramControl::UpdateTextCells();
  // The angle is rounded to eighths of a turn. Angle 90 gives trunc(112.5 / 45) = 2, so handle 1
  // takes SizeCursors[2]. Negative angles truncate towards zero, and the double modulo keeps the
  // index in 0..7: Angle -90 gives A = -1, and handle 1 gets index 7.
  const int A = static_cast<int>(std::trunc((Angle() + 22.5) / 45));
  for (int D = 1; D <= 8; ++D)
    if (TStretchHandle* H = Handles()->FindByData(D))
      H->SetCursor(SizeCursors[(((D + A - 1) % 8) + 8) % 8]);
  NotifyAnchoreds(acPosition);
}

// ---------------------------------------------------------------- frames

TDot TCustomDiagramBlock::FrameToBounds(TDot P) const {
  // Maps from the drawer's original frame to diagram units, without rotation. RotateAboutCenter
  // adds the angle.
  return MapBetween(P, Drawer()->OriginalRect(), BoundsRect());
}

TDot TCustomDiagramBlock::PercentToBounds(TDot P) const {
  // For example, (50, 50) on bounds 0, 0, 200, 100 gives (100, 50).
  return MapBetween(P, PercentFrame, BoundsRect());
}

TDot TCustomDiagramBlock::RotateAboutCenter(TDot P) const {
  return RotateDot(P, SquareCenter(BoundsRect()), Angle());
}

TSquare TCustomDiagramBlock::FrameToDiagramRect(const TSquare& ARect) const {
  return MapBetween(ARect, Drawer()->OriginalRect(), BoundsRect());
}

TSquare TCustomDiagramBlock::DiagramToFrameRect(const TSquare& ARect) const {
  // The inverse of FrameToDiagramRect.
  return MapBetween(ARect, BoundsRect(), Drawer()->OriginalRect());
}

TDot TCustomDiagramBlock::GetRotationCenterPoint() const {
  // The stored centre is in percent of the unrotated bounds. It is mapped onto the bounds, then
  // turned with the block.
  return RotateAboutCenter(PercentToBounds(FRotCenter));
}

TDot TCustomDiagramBlock::LinkPointDiagramPoint(TLinkPoint* ALinkPoint) {
  if (!ALinkPoint) return NullDot;
  // Link points are kept in the original frame, so they follow both resizing and rotation.
  return RotateAboutCenter(FrameToBounds(ALinkPoint->OrPoint()));
}

TSquare TCustomDiagramBlock::ToCanvas(const TSquare& R) const {
  // Without a host, canvas and client coordinates are treated as the same.
  return Host() ? Host()->ClientToCanvas(R) : R;
}

TDot TCustomDiagramBlock::ToCanvas(TDot P) const {
  return Host() ? Host()->ClientToCanvas(P) : P;
}

// ---------------------------------------------------------------- handles

TDot TCustomDiagramBlock::SizeHandleFramePoint(int AData) const {
  const TSquare O = Drawer()->OriginalRect();
  const TDot C = SquareCenter(O);
  // Handles 1 to 8 run clockwise from the top-left: corners have odd numbers and edge middles even
  // ones. Any other number gives the centre.
  switch (AData) {
    case 1:
      return {O.Left, O.Top};
    case 2:
      return {C.X, O.Top};
    case 3:
      return {O.Right, O.Top};
    case 4:
      return {O.Right, C.Y};
    case 5:
      return {O.Right, O.Bottom};
    case 6:
      return {C.X, O.Bottom};
    case 7:
      return {O.Left, O.Bottom};
    case 8:
      return {O.Left, C.Y};
    default:
      return C;
  }
}

TDot TCustomDiagramBlock::SizeHandlePoint(int AData) const {
  const TStretchHandle* H = Handles()->FindByData(AData);
  // An existing handle's own point takes precedence over the computed default.
  return RotateAboutCenter(FrameToBounds(H ? H->OrPoint() : SizeHandleFramePoint(AData)));
}

void TCustomDiagramBlock::UpdateBlockHandles() {
  TStretchHandles* Hs = Handles();
  auto Place = [Hs](int AData, TDot P, TCursor ACursor, THandleStyle AStyle) {
    TStretchHandle* H = Hs->FindByData(AData);
    if (!H) {
      Hs->Add(P.X, P.Y, ACursor, AData, AStyle);
      return;
    }
    H->SetOrPoint(P);
    H->SetCursor(ACursor);
    H->SetStyle(AStyle);
  };
  // Handles are found by their data number and updated in place, so existing handle objects are
  // kept.
  for (int D = 1; D <= 8; ++D) Place(D, SizeHandleFramePoint(D), SizeCursors[D - 1], hsSize);
  const TSquare O = Drawer()->OriginalRect();
  const TDot C = SquareCenter(O);
  // In the Visio style, the rotate handle is at the top middle and there is a rotation-centre
  // handle. In the classic style, the rotate handle sits inside the right edge, one tenth of the
  // width in.
  if (Host() && Host()->HandlesStyle() == hsVisio) {
    Place(9, {C.X, O.Top}, crHandPoint, hsRotate);
    Place(10, {O.Left, O.Top}, crHandPoint, hsRotCenter);
  } else {
    Place(9, {O.Right - O.Width() / 10, C.Y}, crHandPoint, hsRotate);
    // The classic style does not draw a rotation centre: it cannot be grabbed either.
    if (TStretchHandle* H = Hs->FindByData(10)) Hs->Delete(H->Index());
  }
  UpdateTextCells();
}

TDot TCustomDiagramBlock::HandlePoint(const TStretchHandle* AHandle) const {
  if (!AHandle) return NullDot;
  switch (AHandle->Style()) {
    case hsRotCenter:
      return GetRotationCenterPoint();
    case hsRotate: {
      // A block that cannot rotate puts its rotate handle at NullDot.
      if (!CanRotate()) return NullDot;
      TDot P = FrameToBounds(AHandle->OrPoint());
      IDiagramHost* D = Host();
      const bool Visio = D && D->HandlesStyle() == hsVisio;
      // When a centre handle exists in the Visio style, the rotate handle lines up horizontally
      // with the rotation centre.
      if (Visio && Handles()->RotCenterHandle()) P.X = PercentToBounds(FRotCenter).X;
      if (Visio) {
        TDot C = D->ClientToCanvas(P);
        // The point is lifted 24 units in canvas coordinates, so the gap looks the same at any
        // zoom.
        C.Y -= 24;
        P = D->CanvasToClient(C);
      }
      return RotateAboutCenter(P);
    }
    default:
      return RotateAboutCenter(FrameToBounds(AHandle->OrPoint()));
  }
}

TDot TCustomDiagramBlock::HandleDiagramPoint(TStretchHandle* AHandle) {
  return HandlePoint(AHandle);
}

void TCustomDiagramBlock::DrawHandles(const TDiagramDrawInfo& AInfo) {
  IDiagramHost* D = Host();
  // The Visio frame is drawn only for a selected, non-member block that has a canvas. The base
  // handles are drawn in every case.
  if (D && D->HandlesStyle() == hsVisio && Selected() && !AsMember() && AInfo.Drawer &&
      AInfo.Drawer->Canvas()) {
    TVisioFrameInfo F;
    F.Bounds = ToCanvas(BoundsRect());
    F.Angle = Angle();
    F.InMultiSelection = D->SelectionMode() == slmGroup && D->SelectedCount() > 1;
    F.CanRotate = CanRotate();
    F.RotationCenter = ToCanvas(GetRotationCenterPoint());
    if (TStretchHandle* R = Handles()->RotateHandle()) F.RotateHandle = ToCanvas(HandlePoint(R));
    DrawVisioSelectionFrame(*AInfo.Drawer, F);
  }
  TDiagramControl::DrawHandles(AInfo);
}

// ---------------------------------------------------------------- resizing and rotating

TSquare TCustomDiagramBlock::ResizedRect(TStretchHandle* AHandle, TDot ADelta) const {
  // Per handle: the fixed corner, the other point of the fixed edge (edge
  // handles) and the handle whose point the result is pinned to.
  static const int Fixed[9] = {0, 5, 5, 7, 7, 1, 3, 3, 5};
  // For example, handle 2 (top middle) keeps corner 5, uses edge point 7 (so the fixed edge is the
  // bottom) and is pinned to handle 7. Corner handles have no edge point.
  static const int Edge[9] = {0, 0, 7, 0, 1, 0, 1, 0, 3};
  static const int Anchor[9] = {0, 5, 7, 7, 1, 1, 1, 3, 3};
  const TSquare Old = BoundsRect();
  // The bounds stay unchanged when there is no handle, the block may not resize, or the data
  // number is not a size handle's.
  if (!AHandle || !CanResize()) return Old;
  const int H = AHandle->Data();
  if (H < 1 || H > 8) return Old;
  const double A = Angle();
  // M is where the dragged handle is now and F is the fixed handle's point, both in rotated
  // diagram coordinates.
  const TDot M = AddDots(SizeHandlePoint(H), ADelta);
  const TDot F = SizeHandlePoint(Fixed[H]);
  TSquare R;
  if (Edge[H] == 0) {
    // For a corner handle, the fixed corner and the mouse point span the new rectangle directly.
    R = SpanUnrotated(F, M, A);
  } else {
    // Only the coordinate across the dragged edge follows the mouse.
    const TDot C = SquareCenter(Old);
    const TDot E = RotateDot(SizeHandlePoint(Edge[H]), C, -A);
    const TDot F1 = RotateDot(F, C, -A);
    const TDot M1 = RotateDot(M, C, -A);
    // The axis the fixed edge runs along keeps its extent from the edge, and the other coordinate
    // comes from the mouse. For handle 2 the edge from 5 to 7 is horizontal, so the corner takes
    // E.X and M1.Y.
    const TDot Corner =
        std::fabs(E.X - F1.X) > std::fabs(E.Y - F1.Y) ? TDot{E.X, M1.Y} : TDot{M1.X, E.Y};
    R = SpanUnrotated(F, RotateDot(Corner, C, A), A);
  }
  // The corner that stays where it is: the one nearest to the anchor handle.
  const TDot P = SizeHandlePoint(Anchor[H]);
  // The corners are ordered top-left, top-right, bottom-left, bottom-right and turned about S's
  // own centre. The result is the index of the corner nearest to P.
  auto NearestCorner = [A, &P](const TSquare& S) {
    const TDot SC = SquareCenter(S);
    const TDot Corners[4] = {RotateDot({S.Left, S.Top}, SC, A), RotateDot({S.Right, S.Top}, SC, A),
                             RotateDot({S.Left, S.Bottom}, SC, A),
                             RotateDot({S.Right, S.Bottom}, SC, A)};
    int Best = 0;
    for (int I = 1; I < 4; ++I)
      if (DotDistance(Corners[I], P) < DotDistance(Corners[Best], P)) Best = I;
    return Best;
  };
  // Too small: the edges away from that corner give way, so the block
  // never moves past its fixed corner.
  const int Kept = NearestCorner(R);
  const bool KeptLeft = Kept == 0 || Kept == 2, KeptTop = Kept == 0 || Kept == 1;
  // Grown is taken before the adjustments below change R's width and height.
  const bool Grown = FMinWidth > R.Width() || FMinHeight > R.Height();
  // For example, with MinWidth 40, an R 30 wide and the kept corner on the left, Right becomes
  // Left + 40.
  if (FMinWidth > R.Width()) {
    if (KeptLeft)
      R.Right = R.Left + FMinWidth;
    else
      R.Left = R.Right - FMinWidth;
  }
  if (FMinHeight > R.Height()) {
    if (KeptTop)
      R.Bottom = R.Top + FMinHeight;
    else
      R.Top = R.Bottom - FMinHeight;
  }
  // Skipped when the old rectangle has zero width or height, since it then has no ratio.
  if (HasRestriction(Restrictions(), crKeepRatio) && Old.Width() != 0 && Old.Height() != 0) {
    const double DW = std::fabs(R.Width() - Old.Width());
    const double DH = std::fabs(R.Height() - Old.Height());
    // The side that changed more drives the other. Old 100 by 50 resized to 120 by 50 gives DW =
    // 20 and DH = 0, so the height becomes 120 * 50 / 100 = 60, growing away from an unmoved Top.
    if (DH >= DW) {
      const double W = R.Height() * std::fabs(Old.Width() / Old.Height());
      if (R.Left != Old.Left)
        R.Left = R.Right - W;
      else
        R.Right = R.Left + W;
    } else {
      const double Ht = R.Width() * std::fabs(Old.Height() / Old.Width());
      if (R.Top != Old.Top)
        R.Top = R.Bottom - Ht;
      else
        R.Bottom = R.Top + Ht;
    }
  }
  // Pin the corner nearest to the anchor handle onto it; a grown block pins
  // the corner it grew from, which a turned block may have carried further
  // than another corner.
  const int Best = Grown ? Kept : NearestCorner(R);
  const TDot RC = SquareCenter(R);
  const TDot Corners[4] = {RotateDot({R.Left, R.Top}, RC, A), RotateDot({R.Right, R.Top}, RC, A),
                           RotateDot({R.Left, R.Bottom}, RC, A),
                           RotateDot({R.Right, R.Bottom}, RC, A)};
  // 3 - Best is the diagonally opposite corner (0 with 3, 1 with 2). Shifting both corners by
  // Offset puts the chosen corner exactly on P, and the rectangle is rebuilt from the pair.
  const TDot Offset = SubtractDots(P, Corners[Best]);
  return SpanUnrotated(P, AddDots(Corners[3 - Best], Offset), A);
}

double TCustomDiagramBlock::RotatedAngle(TStretchHandle* AHandle, TDot ADelta) const {
  if (!AHandle || !CanRotate()) return Angle();
  const TDot C = GetRotationCenterPoint();
  const TDot H = HandlePoint(AHandle);
  const TDot M = AddDots(H, ADelta);
  // Adds the angle between the centre-to-handle and centre-to-mouse directions to the current
  // angle. Since Direction lies in -90..270, the difference lies in -360..360.
  double New = Direction(SubtractDots(M, C)) - Direction(SubtractDots(H, C)) + Angle();
  while (New > 360) New -= 360;
  // Snaps to the rotation step: with a step of 15, 37 degrees gives about 2.47, rounded to 2, so
  // 30.
  return RoundHalfEven(New / FRotationStep) * static_cast<double>(FRotationStep);
}

TDot TCustomDiagramBlock::MovedRotationCenter(TStretchHandle* AHandle, TDot ADelta) const {
  // A zero width or height returns the old centre, since the percent mapping would have no extent.
  if (!AHandle || !CanMoveRotCenter() || FWidth == 0 || FHeight == 0) return FRotCenter;
  const TDot M = AddDots(HandlePoint(AHandle), ADelta);
  // The point is turned back about the bounds' centre first, because FRotCenter is stored
  // unrotated.
  const TDot U = RotateDot(M, SquareCenter(BoundsRect()), -Angle());
  return MapBetween(U, BoundsRect(), PercentFrame);
}

// ---------------------------------------------------------------- editing protocol

void TCustomDiagramBlock::BeginMove() {
  // The preview starts out equal to the current geometry.
  FCursorRect = BoundsRect();
  FCursorAngle = Angle();
  FCursorRotCenter = FRotCenter;
}

void TCustomDiagramBlock::BeginHandleMove() {
  BeginMove();
}

void TCustomDiagramBlock::UpdateMove(TControlMoveInfo& AInfo) {
  // The bounds do not change until caMoved, so R is the start position plus the drag delta.
  const TSquare R = OffsetSquare(BoundsRect(), AInfo.Delta);
  switch (AInfo.Action) {
    case caEraseCursor:
    case caDrawCursor:
    case caPositionCursor:
      FCursorRect = R;
      FCursorAngle = Angle();
      FCursorRotCenter = FRotCenter;
      // Both erase and draw draw the cursor outline, because DrawCursor's inverting pen removes an
      // outline drawn a second time. caPositionCursor only records the position.
      if (AInfo.Action != caPositionCursor) DrawCursorOn(AInfo.Canvas);
      break;
    case caMoved:
      SetBoundsRect(R);
      break;
  }
}

void TCustomDiagramBlock::UpdateInsert(TControlInsertInfo& AInfo) {
  const TDot P1 = AInfo.P1, P2 = AInfo.P2;
  TSquare R;
  if (!CanResize()) {
    // A fixed-size block keeps its size and goes on the side of P1 that faces P2. P1 = (100, 100),
    // P2 = (50, 150) and a block 50 wide give Left 50 and Top 100.
    const double L = P2.X < P1.X ? P1.X - FWidth : P1.X;
    const double T = P2.Y < P1.Y ? P1.Y - FHeight : P1.Y;
    R = {L, T, L + FWidth, T + FHeight};
  } else if (AInfo.Action == iaInserted && AInfo.Clicked) {
    // A click without a drag places the current size at P1.
    R = {P1.X, P1.Y, P1.X + FWidth, P1.Y + FHeight};
  } else {
    // Otherwise the dragged rectangle is used, normalised.
    R = SquareFromCorners(P1, P2);
  }
  if (AInfo.Action == iaInserted) {
    SetBoundsRect(R);
    return;
  }
  // Any action other than iaInserted only shows a preview.
  FCursorRect = R;
  FCursorAngle = Angle();
  FCursorRotCenter = FRotCenter;
  DrawCursorOn(AInfo.Canvas);
}

void TCustomDiagramBlock::UpdateHandleMove(THandleMoveInfo& AInfo) {
  TStretchHandle* H = AInfo.AHandle;
  if (!H) return;
  TSquare R = BoundsRect();
  double A = Angle();
  TDot RC = FRotCenter;
  switch (H->Style()) {
    case hsSize:
      R = ResizedRect(H, AInfo.Delta);
      break;
    case hsRotate: {
      A = RotatedAngle(H, AInfo.Delta);
      // Turning about a rotation centre off the middle moves the bounds.
      const TDot C = GetRotationCenterPoint();
      const TDot Mid = SquareCenter(R);
      // With the centre C away from the middle, the bounds' midpoint turns about C by the change
      // in angle. The bounds move by the same offset.
      R = OffsetSquare(R, SubtractDots(RotateDot(Mid, C, A - Angle()), Mid));
      break;
    }
    case hsRotCenter:
      RC = MovedRotationCenter(H, AInfo.Delta);
      break;
    case hsCustom:
      return;
  }
  if (AInfo.Action == haMoved) {
    // A rotation-centre drag commits only the centre. Size and rotate drags commit the bounds
    // first, then the angle.
    if (H->Style() == hsRotCenter) {
      SetRotationCenter(RC);
    } else {
      SetBoundsRect(R);
      SetAngle(A);
    }
    return;
  }
  FCursorRect = R;
  FCursorAngle = A;
  FCursorRotCenter = RC;
  if (AInfo.Action != haPositionCursor) DrawCursorOn(AInfo.Canvas);
}

void TCustomDiagramBlock::BeginCursorState() {
  // Swaps the preview geometry into the real fields without going through SetBoundsRect, so no
  // change is reported and nothing is marked modified. EndCursorState must follow.
  FSaveAngle = FAngle;
  FSaveRect = BoundsRect();
  FSaveRotCenter = FRotCenter;
  FAngle = FCursorAngle;
  FLeft = FCursorRect.Left;
  FTop = FCursorRect.Top;
  FWidth = FCursorRect.Width();
  FHeight = FCursorRect.Height();
  FRotCenter = FCursorRotCenter;
  ApplyAngleToTextCells();
  GeometryChanged();
}

void TCustomDiagramBlock::EndCursorState() {
  // Uses the values BeginCursorState saved, so the two calls always come as a pair.
  FAngle = FSaveAngle;
  FLeft = FSaveRect.Left;
  FTop = FSaveRect.Top;
  FWidth = FSaveRect.Width();
  FHeight = FSaveRect.Height();
  FRotCenter = FSaveRotCenter;
  ApplyAngleToTextCells();
  GeometryChanged();
}

// ---------------------------------------------------------------- rectangles

TSquare TCustomDiagramBlock::ControlRect() const {
  TSquare R = BoundsRect();
  // Text cells widen the rectangle only when they are selectable. Each cell is normalised with min
  // and max.
  if (!SelectableTextCells()) return R;
  for (int I = 0; I < TextCells()->Count(); ++I) {
    const TSquare C = TextCells()->Items(I)->PaintedRect();
    R.Left = std::min(R.Left, std::min(C.Left, C.Right));
    R.Top = std::min(R.Top, std::min(C.Top, C.Bottom));
    R.Right = std::max(R.Right, std::max(C.Left, C.Right));
    R.Bottom = std::max(R.Bottom, std::max(C.Top, C.Bottom));
  }
  return R;
}

TSquare TCustomDiagramBlock::SurroundRect() const {
  const TSquare R = ControlRect();
  if (Angle() == 0)  // the common case: no corner turns
    return {std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
            std::max(R.Top, R.Bottom)};
  // The corners are turned about the bounds' centre rather than ControlRect's, matching how the
  // block itself is turned.
  const TDot C = SquareCenter(BoundsRect());
  const TDot P[4] = {
      RotateDot({R.Left, R.Top}, C, Angle()), RotateDot({R.Right, R.Top}, C, Angle()),
      RotateDot({R.Right, R.Bottom}, C, Angle()), RotateDot({R.Left, R.Bottom}, C, Angle())};
  // Returns the box around the four turned corners: a 100 by 50 rectangle at 90 degrees gives a 50
  // by 100 box.
  return DotsBounds(P, 4);
}

// ---------------------------------------------------------------- diagram membership

void TCustomDiagramBlock::DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) {
  // A block that goes for good needs no handles for having no diagram.
  if (ANew || !IsDestroying()) UpdateBlockHandles();
  if (AOld) {
    // Anchored objects hear of the removal before the block leaves the old block list.
    NotifyAnchoreds(acRemoval);
    AOld->ExtractBlock(this);
  }
  // Joining the block list marks the diagram modified.
  if (ANew) ANew->InsertBlock(this);
  // The base handling runs after the block lists are up to date.
  TDiagramControl::DiagramChanged(AOld, ANew);
  if (ANew) ApplyParentShowHint();
}

void TCustomDiagramBlock::SelectedChanged() {
  Redraw();
}

// ---------------------------------------------------------------- streaming

bool TCustomDiagramBlock::HasCollapsedNodes() const {
  for (int I = 0; I < LinkPoints()->Count(); ++I)
    if (LinkPoints()->Items(I)->Collapsed()) return true;
  return false;
}

void TCustomDiagramBlock::DefineProperties(TFiler* Filer) {
  TDiagramControl::DefineProperties(Filer);
  // Written only when some link point is collapsed, since the last argument is the has-data flag.
  Filer->DefineProperty(
      QStringLiteral("CollapsedNodes"), [this](TReader* R) { ReadCollapsedNodes(R); },
      [this](TWriter* W) { WriteCollapsedNodes(W); }, HasCollapsedNodes());
}

void TCustomDiagramBlock::ReadCollapsedNodes(TReader* Reader) {
  // Bit I % 32 marks link point I. Set bits only collapse points; clear bits leave them as they
  // are.
  const uint32_t Mask = static_cast<uint32_t>(Reader->ReadInteger());
  for (int I = 0; I < LinkPoints()->Count(); ++I)
    if (Mask & (1u << (I % 32))) LinkPoints()->Items(I)->SetCollapsed(true);
}

void TCustomDiagramBlock::WriteCollapsedNodes(TWriter* Writer) {
  uint32_t Mask = 0;
  for (int I = 0; I < LinkPoints()->Count(); ++I)
    if (LinkPoints()->Items(I)->Collapsed()) Mask |= 1u << (I % 32);
  // The 32-bit mask is written as a signed integer. With bit 31 set it is negative, and the reader
  // casts it back.
  Writer->WriteInteger(static_cast<int32_t>(Mask));
}

// ---------------------------------------------------------------- drawers and paths

void TCustomDiagramBlock::PrepareDgrDrawer(TDgrBlockDrawer* ADrawer) {
  if (!ADrawer) return;
  // The engine drawer works in diagram units and turns about the bounds' centre.
  ADrawer->SetRotationCenter(SquareCenter(BoundsRect()));
  ADrawer->SetAngle(Angle());
  ADrawer->SetDestRect(BoundsRect());
}

void TCustomDiagramBlock::PrepareDrawer(TBlockDrawer* ADrawer) {
  if (!ADrawer) return;
  // The classic drawer works in canvas units.
  ADrawer->SetCurRect(ToCanvas(BoundsRect()));
  ADrawer->SetAngle(Angle());
  ADrawer->SetRotationType(rtCurRectCenter);
}

void TCustomDiagramBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  ::BuildShapePath(APath, ADrawer, FShape, FCornerRadius);
}

void TCustomDiagramBlock::GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  if (!APath || !ADrawer) return;
  // The rounded-square path comes complete from ::GetShapePath. Other shapes are built, passed to
  // AfterBuildShapePath and then transformed by the drawer. AfterGetShapePath runs for every
  // shape.
  if (FShape == bsSquareRound) {
    ::GetShapePath(APath, ADrawer, FShape, FCornerRadius);
  } else {
    BuildShapePath(APath, ADrawer);
    AfterBuildShapePath(APath);
    ADrawer->TransformPath(APath);
  }
  AfterGetShapePath(APath);
}

void TCustomDiagramBlock::GetOutlinePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  GetShapePath(APath, ADrawer);
  CompleteOutlinePath(APath, ADrawer);
  AfterGetOutlinePath(APath);
}

TDotArray TCustomDiagramBlock::GetBlockPolygon() const {
  // A block drawn through the engine has no polygon, and callers then use the outline path.
  if (DrawsThroughEngine()) return {};
  const TSquare R = BoundsRect();
  const TDot C = SquareCenter(R);
  TDotArray P;
  switch (FShape) {
    case bsEllipse:
      P = EllipseArcPoints(0, 360, true, R.Left, R.Top, R.Right, R.Bottom);
      break;
    case bsRoundRect:
      P = RoundRectPoints(R.Left, R.Top, R.Right, R.Bottom, R.Width() / 4, R.Height() / 4);
      break;
    case bsDiamond:
      // Closed by repeating the first point.
      P = {{R.Left, C.Y}, {C.X, R.Top}, {R.Right, C.Y}, {C.X, R.Bottom}, {R.Left, C.Y}};
      break;
    case bsSquareRound:
      // Without a corner radius, half the width and height is used, which rounds each whole side.
      if (FCornerRadius > 0)
        P = RoundRectPoints(R.Left, R.Top, R.Right, R.Bottom, FCornerRadius, FCornerRadius);
      else
        P = RoundRectPoints(R.Left, R.Top, R.Right, R.Bottom, R.Width() / 2, R.Height() / 2);
      break;
    default:
      P = {{R.Left, R.Top},
           {R.Right, R.Top},
           {R.Right, R.Bottom},
           {R.Left, R.Bottom},
           {R.Left, R.Top}};
      break;
  }
  // The points are built unrotated, then turned about the centre.
  for (TDot& D : P) D = RotateDot(D, C, Angle());
  return P;
}

TDotArray TCustomDiagramBlock::OutlinePolygon() const {
  if (IDiagramHost* D = Host()) {
    // An outline supplied by the host takes precedence. An empty one falls back to the block's own
    // polygon.
    TDotArray P = D->GetSurroundPts(const_cast<TCustomDiagramBlock*>(this));
    if (!P.empty()) return P;
  }
  return GetBlockPolygon();
}

bool TCustomDiagramBlock::PointInControl(TPoint APoint) {
  bool Result = false;
  const TPointArray Poly = DotsToPoints(OutlinePolygon());
  if (!Poly.empty()) {
    QPolygon Q;
    for (const TPoint& P : Poly) Q << QPoint(P.X, P.Y);
    // Odd-even fill, so areas of a self-crossing outline covered twice count as outside.
    Result = QRegion(Q, Qt::OddEvenFill).contains(QPoint(APoint.X, APoint.Y));
  } else if (DrawsThroughEngine() && TempPath()) {
    PrepareDgrDrawer(DgrDrawer());
    TempPath()->Reset();
    GetOutlinePath(TempPath(), DgrDrawer());
    Result = TempPath()->IsVisible(APoint.X, APoint.Y);
  }
  // Text cells outside the shape still count when they are selectable.
  if (!Result && SelectableTextCells()) Result = PointInTextCell(APoint);
  return Result;
}

// ---------------------------------------------------------------- painting

namespace {

// Diagram points of a block with bounds B at angle BAngle, moved into the
// frame the block is drawn in: turned back, scaled onto the drawn rectangle,
// turned by the drawn angle.
TDotArray PolygonOnCanvas(const TDotArray& P, const TSquare& B, double BAngle,
                          const TDiagramDrawBlockInfo& I) {
  const TDot BC = SquareCenter(B), IC = SquareCenter(I.Rect);
  TDotArray Out;
  Out.reserve(P.size());
  for (const TDot& D : P) {
    const TDot U = BAngle != 0 ? RotateDot(D, BC, -BAngle) : D;
    const TDot M = MapBetween(U, B, I.Rect);
    Out.push_back(I.Angle != 0 ? RotateDot(M, IC, I.Angle) : M);
  }
  return Out;
}

QRect PixelRect(const TSquare& R) {
  const int L = RoundToPixel(R.Left), T = RoundToPixel(R.Top);
  // Each edge is rounded separately, so the size is the difference of rounded edges, not a rounded
  // size.
  return QRect(L, T, RoundToPixel(R.Right) - L, RoundToPixel(R.Bottom) - T);
}

// Where copies of a W x H graphic go inside R.
std::vector<TSquare> PlaceGraphic(const TSquare& R, double W, double H, TPictureMode AMode) {
  std::vector<TSquare> Out;
  switch (AMode) {
    case pmStretch:
      Out.push_back(R);
      break;
    case pmCenter: {
      const TDot C = SquareCenter(R);
      Out.push_back({C.X - W / 2, C.Y - H / 2, C.X + W / 2, C.Y + H / 2});
      break;
    }
    case pmTile:
      // A graphic without size cannot be tiled and places nothing.
      if (W <= 0 || H <= 0) break;
      // Rows and columns start at R's top-left corner. The last ones may extend past R, and the
      // caller clips to the shape.
      for (double Y = R.Top; Y < R.Bottom; Y += H)
        for (double X = R.Left; X < R.Right; X += W) Out.push_back({X, Y, X + W, Y + H});
      break;
    case pmStretchProportional: {
      if (W <= 0 || H <= 0) break;
      const double Ratio = W / H;
      // Fits the graphic inside R with its ratio kept and centres it along the other axis. A 200
      // by 100 graphic in a 100 by 100 rectangle becomes 100 by 50, placed 25 from the top.
      if (Ratio * R.Height() >= R.Width()) {
        const double Ht = R.Width() / Ratio;
        const double T = R.Top + (R.Height() - Ht) / 2;
        Out.push_back({R.Left, T, R.Right, T + Ht});
      } else {
        const double Wd = Ratio * R.Height();
        const double L = R.Left + (R.Width() - Wd) / 2;
        Out.push_back({L, R.Top, L + Wd, R.Bottom});
      }
      break;
    }
  }
  return Out;
}

// Bitmap modes have no proportional stretch. bmStretch and any other value map to pmStretch.
TPictureMode AsPictureMode(TBitmapMode AMode) {
  switch (AMode) {
    case bmCenter:
      return pmCenter;
    case bmTile:
      return pmTile;
    default:
      return pmStretch;
  }
}

// Canvas units per diagram unit for a block of bounds B drawn into the
// canvas rectangle R; AFallback when B has no extent.
TDot DrawScale(const TSquare& B, const TSquare& R, TDot AFallback) {
  // For example, bounds 50 wide drawn 100 wide give a scale of 2.
  return {B.Width() != 0 ? R.Width() / B.Width() : AFallback.X,
          B.Height() != 0 ? R.Height() / B.Height() : AFallback.Y};
}

}  // namespace

TCustomDiagramBlock::TShapeClip TCustomDiagramBlock::ClipToShape(
    const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) {
  TShapeClip Clip;
  TCanvas* C = AInfo.Canvas;
  TDgrBlockDrawer* Dr = AInfo.DgrDrawer;
  TDgrCanvas* G = Dr ? Dr->Canvas() : nullptr;
  IDiagramHost* D = Host();

  // The device region: the outline polygon, or the engine's region of the
  // outline path.
  std::unique_ptr<TDgrGraphicsPath> Path;
  std::unique_ptr<TDgrRegion> PathRegion;
  // The outline region is built at most once per call, and only when needed.
  auto OutlineRegion = [&]() -> TDgrRegion* {
    if (!PathRegion) {
      Path.reset(Dr->CreatePath());
      GetOutlinePath(Path.get(), Dr);
      PathRegion.reset(Path->CreateRegion());
    }
    return PathRegion.get();
  };
  QRegion CanvasRegion, Device;
  bool HasDevice = false;
  const TDotArray Poly = OutlinePolygon();
  if (!Poly.empty()) {
    QPolygon Q;
    for (const TDot& P : PolygonOnCanvas(Poly, BoundsRect(), Angle(), ABlockInfo))
      Q << QPoint(RoundToPixel(P.X), RoundToPixel(P.Y));
    CanvasRegion = QRegion(Q, Qt::OddEvenFill);
    // The polygon is built in canvas coordinates, then mapped to device coordinates.
    Device = C ? C->DeviceTransform().map(CanvasRegion) : CanvasRegion;
    HasDevice = true;
  } else if (G) {
    Device = OutlineRegion()->GetHRGN(G);
    HasDevice = !Device.isEmpty();
    // The engine region is in device coordinates. Its canvas form is kept for the host.
    if (HasDevice && C) CanvasRegion = C->DeviceTransform().inverted().map(Device);
  }

  if (HasDevice && C) {
    Clip.Applied = true;
    Clip.HadClip = C->HasClip();
    // The previous clip is saved so that RemoveShapeClip can restore it.
    Clip.Previous = C->ClipRegion();
    if (D) {
      // A host sets the clip itself, from canvas coordinates.
      D->SetClipRegion(C, CanvasRegion);
    } else {
      C->ResetClip();
      C->SelectClip(Device, Qt::IntersectClip);
    }
    // Never beyond the clip the canvas had.
    if (Clip.HadClip) C->SelectClip(Clip.Previous, Qt::IntersectClip);
  }
  // The engine canvas is clipped as well. When there is no device region, or SetClip returns
  // non-zero, a path region is used.
  if (G && (!HasDevice || G->SetClip(Device) != 0)) {
    // A back-end that cannot take a device region clips to a path: the
    // polygon when there is one, else the outline.
    if (!Poly.empty()) {
      Path.reset(Dr->CreatePath());
      Path->AddPolygon(Poly);
      PathRegion.reset(Path->CreateRegion());
    }
    G->ClipRegion(OutlineRegion());
  }
  return Clip;
}

void TCustomDiagramBlock::RemoveShapeClip(const TDiagramDrawInfo& AInfo, const TShapeClip& AClip) {
  if (AClip.Applied && AInfo.Canvas) {
    TCanvas* C = AInfo.Canvas;
    // There are three cases. With no earlier clip, the clip is removed. An earlier empty clip is
    // rebuilt as an empty intersection. Otherwise the earlier region is set back.
    if (!AClip.HadClip) {
      if (IDiagramHost* D = Host())
        D->ResetClipRegion(C);
      else
        C->ResetClip();
    } else if (AClip.Previous.isEmpty()) {
      C->ResetClip();
      C->SelectClip(QRegion(), Qt::IntersectClip);
    } else {
      C->SetClipRegion(AClip.Previous);
    }
  }
  // The engine canvas clip is always reset.
  if (AInfo.DgrDrawer && AInfo.DgrDrawer->Canvas()) AInfo.DgrDrawer->Canvas()->ResetClip();
}

void TCustomDiagramBlock::DrawGraphicPlaced(const TDiagramDrawInfo& AInfo,
                                            const TDiagramDrawBlockInfo& ABlockInfo,
                                            const TGraphic* AGraphic, TDgrGraphic* ADgrGraphic,
                                            TPictureMode AMode) {
  if (AInfo.DgrDrawer) {
    TDgrBlockDrawer* Dr = AInfo.DgrDrawer;
    TDgrCanvas* G = Dr->Canvas();
    // A graphic with zero width and zero height is skipped. One that is zero on a single axis is
    // still drawn.
    if (!G || !ADgrGraphic || (ADgrGraphic->Width() == 0 && ADgrGraphic->Height() == 0)) return;
    const std::vector<TSquare> Places =
        PlaceGraphic(Dr->DestRect(), ADgrGraphic->Width(), ADgrGraphic->Height(), AMode);
    if (Places.empty()) return;
    const TShapeClip Clip = ClipToShape(AInfo, ABlockInfo);
    const auto Unclip = OnScopeExit([&] { RemoveShapeClip(AInfo, Clip); });
    // The saved state undoes the rotation below. Unclip is declared first, so it runs after
    // Restore.
    G->SaveDrawingState();
    const auto Restore = OnScopeExit([G] { G->RestoreDrawingState(); });
    // The graphic is placed in the unrotated destination rectangle, and the canvas is turned about
    // the drawer's rotation centre.
    if (Dr->Angle() != 0) G->RotateTransform(Dr->RotationCenter(), Dr->Angle());
    for (const TSquare& R : Places)
      G->StretchDraw(R, ADgrGraphic, ADgrGraphic->Transparent(), Transparency());
    return;
  }
  TCanvas* C = AInfo.Canvas;
  if (!C || !AGraphic || (AGraphic->Width() == 0 && AGraphic->Height() == 0)) return;
  // Sizes follow the zoom.
  const TDot Unit = SubtractDots(ToCanvas(TDot{1, 1}), ToCanvas(TDot{0, 0}));
  const TDot S = DrawScale(BoundsRect(), ABlockInfo.Rect, Unit);
  // Tiles are at least a pixel, so that a tiny zoom cannot run away.
  const double W = std::max(AGraphic->Width() * S.X, AMode == pmTile ? 1.0 : 0.0);
  const double H = std::max(AGraphic->Height() * S.Y, AMode == pmTile ? 1.0 : 0.0);
  const std::vector<TSquare> Places = PlaceGraphic(ABlockInfo.Rect, W, H, AMode);
  if (Places.empty()) return;
  const TShapeClip Clip = ClipToShape(AInfo, ABlockInfo);
  const auto Unclip = OnScopeExit([&] { RemoveShapeClip(AInfo, Clip); });
  const QTransform Saved = C->WorldTransform();
  const auto Restore = OnScopeExit([C, Saved] { C->SetWorldTransform(Saved); });
  if (ABlockInfo.Angle != 0) {
    const TDot M = SquareCenter(ABlockInfo.Rect);
    // Rotates about the drawn rectangle's centre, applied before the saved transform.
    C->SetWorldTransform(
        QTransform().translate(M.X, M.Y).rotate(ABlockInfo.Angle).translate(-M.X, -M.Y) * Saved);
  }
  for (const TSquare& R : Places) AGraphic->Draw(C, PixelRect(R));
}

void TCustomDiagramBlock::DrawPictures(const TDiagramDrawInfo& AInfo,
                                       const TDiagramDrawBlockInfo& ABlockInfo) {
  // Bitmap, metafile and picture are drawn in that order, each over the last.
  if (!FBitmap->Empty())
    DrawGraphicPlaced(AInfo, ABlockInfo, FBitmap, FDgrBitmap, AsPictureMode(FBitmapMode));
  if (!FMetafile->Empty()) DrawGraphicPlaced(AInfo, ABlockInfo, FMetafile, FDgrMetafile, pmStretch);
  if (!FPicture->Empty())
    DrawGraphicPlaced(AInfo, ABlockInfo, FPicture->Graphic(), FDgrPicture, FPictureMode);
}

void TCustomDiagramBlock::DrawCursorOn(TCanvas* ACanvas) {
  if (!ACanvas) return;
  const TDiagramDrawInfo Info{ACanvas, Drawer(), nullptr};
  // The preview is drawn from the cursor copy, converted to canvas coordinates.
  DrawCursor(Info, {ToCanvas(FCursorRect), FCursorAngle});
}

void TCustomDiagramBlock::DrawCursor(const TDiagramDrawInfo& AInfo,
                                     const TDiagramDrawBlockInfo& ABlockInfo) {
  TCanvas* C = AInfo.Canvas;
  TBlockDrawer* D = AInfo.Drawer ? AInfo.Drawer : Drawer();
  if (!C) return;
  TCanvasStateGuard Canvas(C);
  TDrawerStateGuard State(D);
  C->Brush()->SetStyle(bsClear);
  // The pmNot pen mode inverts what lies under the pen, so drawing the same outline twice restores
  // the canvas. This is how the preview is erased.
  C->Pen()->SetMode(pmNot);
  C->Pen()->SetStyle(psDot);
  C->Pen()->SetWidth(1);
  D->SetCanvas(C);
  D->SetCurRect(ABlockInfo.Rect);
  D->SetAngle(ABlockInfo.Angle);
  D->SetRotationType(rtCurRectCenter);
  // With FShapeCursor the real shape is drawn; otherwise a rotated rectangle.
  if (FShapeCursor) {
    // The real outline, always on the classic canvas.
    ++FClassicOnly;
    const auto Back = OnScopeExit([this] { --FClassicOnly; });
    DrawShape({C, D, nullptr}, ABlockInfo);
  } else {
    const TSquare& R = ABlockInfo.Rect;
    D->DrawRotRect(R.Left, R.Top, R.Right, R.Bottom);
  }
}

void TCustomDiagramBlock::DrawShape(const TDiagramDrawInfo& AInfo,
                                    const TDiagramDrawBlockInfo& ABlockInfo) {
  if (IDiagramHost* D = Host()) {
    bool Painted = false;
    // A handler that sets Painted replaces the default shape drawing.
    D->DoBlockPaintEvent(bpDrawShape, this, AInfo, ABlockInfo, Painted);
    if (Painted) return;
  }
  if (AInfo.DgrDrawer) {
    TDgrCanvas* C = AInfo.DgrDrawer->Canvas();
    if (!C) return;
    // A clear brush under an invisible pen draws nothing.
    if (!C->Pen()->Visible() && C->Brush()->BrushMode() == bmClear) return;
    std::unique_ptr<TDgrGraphicsPath> Own;
    // Within DrawBlock, stages using the same drawer reuse one path built on first use. Otherwise
    // a path is built for this call only.
    const bool Shared = FStageShape && FStageShape->Drawer == AInfo.DgrDrawer;
    std::unique_ptr<TDgrGraphicsPath>& Path = Shared ? FStageShape->Path : Own;
    if (!Path) {
      Path.reset(AInfo.DgrDrawer->CreatePath());
      GetShapePath(Path.get(), AInfo.DgrDrawer);
    }
    // An empty path is not drawn.
    if (Path->GetPointCount() > 0) C->Path(Path.get());
  } else if (AInfo.Drawer && AInfo.Drawer->Canvas()) {
    DrawBlockShape(*AInfo.Drawer, FShape, FCornerRadius);
  }
}

void TCustomDiagramBlock::DrawBlock(const TDiagramDrawInfo& AInfo,
                                    const TDiagramDrawBlockInfo& ABlockInfo) {
  const bool Sel = Selected();
  // The classic pen and brush are restored when DrawBlock returns, in the engine branch too.
  TCanvasStateGuard CanvasGuard(AInfo.Canvas);
  if (AInfo.DgrDrawer) {
    TDgrBlockDrawer* Dr = AInfo.DgrDrawer;
    TDgrCanvas* C = Dr->Canvas();
    if (!C) return;
    TDgrStateGuard Guard(Dr);
    const int Transp = Transparency();
    // Stages run in this order: shadow, fill colour, gradient, brush pattern, pictures, outline.
    // Each stage paints over the ones before it.
    if (FShadow->Visible()) {
      const double DX = FShadow->HOffset(), DY = FShadow->VOffset();
      const TSquare Dest = Dr->DestRect();
      const TDot Centre = Dr->RotationCenter();
      // Puts the drawer's rectangle and rotation centre back after the shadow.
      const auto Back = OnScopeExit([&] {
        Dr->SetDestRect(Dest);
        Dr->SetRotationCenter(Centre);
      });
      // The whole figure moves: rectangle and rotation centre.
      Dr->SetDestRect(OffsetSquare(Dest, DX, DY));
      Dr->SetRotationCenter({Centre.X + DX, Centre.Y + DY});
      C->Pen()->SetTransparency(100);
      C->Brush()->SetBrushMode(bmSolid);
      C->Brush()->SetColor(FShadow->Color());
      // The shadow brush combines its own transparency with the block's, as in BrushTransparency.
      C->Brush()->SetTransparency(FShadow->BrushTransparency(Transp));
      const TDot Unit = SubtractDots(ToCanvas(TDot{1, 1}), ToCanvas(TDot{0, 0}));
      const TDot S = DrawScale(BoundsRect(), ABlockInfo.Rect, Unit);
      // The block info rectangle is in canvas units, so the offset is scaled by canvas units per
      // diagram unit.
      DrawShape(AInfo, {OffsetSquare(ABlockInfo.Rect, DX * S.X, DY * S.Y), ABlockInfo.Angle});
    }
    // The stages below share one shape path; the shadow's is offset.
    TStageShape Shape{Dr, nullptr};
    // FStageShape is set only after the shadow, so the shadow's offset path is not shared with
    // later stages. Forget clears it on every exit.
    FStageShape = &Shape;
    const auto Forget = OnScopeExit([this] { FStageShape = nullptr; });
    if (!FTransparent) {
      C->Pen()->SetTransparency(100);
      C->Brush()->SetBrushMode(bmSolid);
      C->Brush()->SetColor(Sel ? FSelColor : FColor);
      C->Brush()->SetTransparency(Transp);
      DrawShape(AInfo, ABlockInfo);
    }
    if (FGradient->Visible()) {
      const TShapeClip Clip = ClipToShape(AInfo, ABlockInfo);
      const auto Unclip = OnScopeExit([&] { RemoveShapeClip(AInfo, Clip); });
      C->Brush()->SetTransparency(Transp);
      FGradient->DrawGradient(Dr);
    }
    // The brush pattern is drawn with a hidden pen, then the outline with the block's pen and a
    // clear brush.
    C->SetBrush(Sel ? FSelBrush : FBrush);
    C->Brush()->SetTransparency(Transp);
    C->Pen()->SetTransparency(100);
    DrawShape(AInfo, ABlockInfo);
    DrawPictures(AInfo, ABlockInfo);
    C->SetPen(FPen);
    // A clear pen stays invisible whatever the block's transparency.
    C->Pen()->SetTransparency(FPen->Style() == psClear ? 100 : Transp);
    C->Brush()->SetBrushMode(bmClear);
    DrawShape(AInfo, ABlockInfo);
    return;
  }
  TCanvas* C = AInfo.Canvas;
  if (!C) return;
  // For the classic shadow, both the drawer rectangle and the block info are offset by the zoomed
  // amount.
  if (FShadow->Visible()) {
    // The offset follows the zoom.
    const TDot Unit = SubtractDots(ToCanvas(TDot{1, 1}), ToCanvas(TDot{0, 0}));
    const TDot S = DrawScale(BoundsRect(), ABlockInfo.Rect, Unit);
    const double DX = FShadow->HOffset() * S.X, DY = FShadow->VOffset() * S.Y;
    TBlockDrawer* Dr = AInfo.Drawer;
    const TSquare Old = Dr ? Dr->CurRect() : TSquare{};
    const auto Back = OnScopeExit([&] {
      if (Dr) Dr->SetCurRect(Old);
    });
    if (Dr) Dr->SetCurRect(OffsetSquare(Old, DX, DY));
    C->Pen()->SetStyle(psClear);
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(FShadow->Color());
    DrawShape(AInfo, {OffsetSquare(ABlockInfo.Rect, DX, DY), ABlockInfo.Angle});
  }
  if (!FTransparent) {
    C->Pen()->SetStyle(psClear);
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Sel ? FSelColor : FColor);
    DrawShape(AInfo, ABlockInfo);
  }
  if (FGradient->Visible()) {
    const TShapeClip Clip = ClipToShape(AInfo, ABlockInfo);
    const auto Unclip = OnScopeExit([&] { RemoveShapeClip(AInfo, Clip); });
    FGradient->DrawGradient(C, ABlockInfo.Rect, ABlockInfo.Angle);
  }
  C->Pen()->SetStyle(psClear);
  C->Brush()->Assign(Sel ? FSelBrush : FBrush);
  DrawShape(AInfo, ABlockInfo);
  DrawPictures(AInfo, ABlockInfo);
  C->Pen()->Assign(FPen);
  C->Brush()->SetStyle(bsClear);
  DrawShape(AInfo, ABlockInfo);
}

void TCustomDiagramBlock::Paint(const TDiagramDrawInfo& AInfo) {
  // Both drawers are prepared before the paint event sees them.
  PrepareDrawer(AInfo.Drawer);
  if (AInfo.DgrDrawer) PrepareDgrDrawer(AInfo.DgrDrawer);
  const TDiagramDrawBlockInfo BlockInfo{ToCanvas(BoundsRect()), Angle()};
  IDiagramHost* D = Host();
  bool Painted = false;
  // bpDrawBlock lets a handler paint the body instead. Text cells are drawn either way.
  if (D) D->DoBlockPaintEvent(bpDrawBlock, this, AInfo, BlockInfo, Painted);
  if (!Painted) DrawBlock(AInfo, BlockInfo);
  // With ClipText, the text is clipped to the shape outline.
  if (FClipText) {
    const TShapeClip Clip = ClipToShape(AInfo, BlockInfo);
    const auto Unclip = OnScopeExit([&] { RemoveShapeClip(AInfo, Clip); });
    DrawTextCells(AInfo);
  } else {
    DrawTextCells(AInfo);
  }
  // The after event receives the Painted result of the first event.
  if (D) D->DoBlockPaintEvent(bpAfterDrawBlock, this, AInfo, BlockInfo, Painted);
}

void TCustomDiagramBlock::DrawBlockInCanvas(TCanvas* ACanvas, const TRect& ARect) {
  if (!ACanvas) return;
  TBlockDrawer* D = TempDrawer();
  // The temporary drawer's state is restored when this returns.
  TDrawerStateGuard State(D);
  D->SetOriginalRect(Drawer()->OriginalRect());
  D->SetCanvas(ACanvas);
  D->SetCurRect(RectToSquare(ARect));
  D->SetAngle(Angle());
  D->SetRotationType(rtCurRectCenter);
  // Always the classic canvas: the outline polygon is needed for clipping.
  ++FClassicOnly;
  const auto Back = OnScopeExit([this] { --FClassicOnly; });
  // The block is drawn into ARect at its own angle, not at its diagram position.
  DrawBlock({ACanvas, D, nullptr}, {RectToSquare(ARect), Angle()});
}
