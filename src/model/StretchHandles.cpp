/*
 * Implements the handles of a diagram control, their collection and the look they are drawn with.
 * A handle finds its control through its collection, which holds a null control when it is a
 * scratch collection. Each property setter on a handle calls Changed only when the value really
 * differs, and the collection's Update forwards every change to the control as GeometryChanged and
 * then HandlesChanged. THandlesAppearance keeps one THandleAppearance per handle style and is
 * reset to the classic or the Visio look from the control's diagram. DrawHandle calls Choose,
 * which picks the appearance and enabled state from the handle's style and the control's
 * permissions, and then Draw paints the shape.
 */
#include "model/StretchHandles.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramControl.h"
#include "model/DiagramHost.h"
#include "model/GroupBlock.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"

// ---------------------------------------------------------------- enumerations

const TEnumInfo& HandleStyleInfo() {
  // The names follow the declaration order of THandleStyle.
  static const TEnumInfo Info("THandleStyle", {"hsSize", "hsRotate", "hsRotCenter", "hsCustom"});
  return Info;
}

const TEnumInfo& HandleAppearanceStyleInfo() {
  static const TEnumInfo Info(
      "THandleAppearanceStyle",
      {"hhRectangle", "hhEllipse", "hhDiamond", "hhCrossedEllipse", "hhRectangleX", "hhEllipseX"});
  return Info;
}

// ---------------------------------------------------------------- TStretchHandle

const TClassInfo& TStretchHandle::StaticClassInfo() {
  // Only OrX, OrY and Style are registered as properties. Cursor, data, visibility and
  // AlwaysMovable are not among them.
  static const TClassInfo Info =
      TClassBuilder<TStretchHandle>("TStretchHandle", &TCollectionItem::StaticClassInfo())
          .Float("OrX", &TStretchHandle::OrX, &TStretchHandle::SetOrX)
          .Float("OrY", &TStretchHandle::OrY, &TStretchHandle::SetOrY)
          .Enum("Style", HandleStyleInfo(), &TStretchHandle::Style, &TStretchHandle::SetStyle)
          .CreatableItem()
          .Build();
  return Info;
}

TStretchHandle::TStretchHandle(TCollection* ACollection) : TCollectionItem(ACollection) {}

TStretchHandle::~TStretchHandle() {
  // The control hears of the handle while the handle still exists. A handle whose collection has
  // no control, or is not a TStretchHandles, tells nobody.
  if (TDiagramControl* C = DControl()) C->HandleDestroying(this);
}

TStretchHandles* TStretchHandle::Handles() const {
  // The cast yields null when the item's collection is not a TStretchHandles.
  return dynamic_cast<TStretchHandles*>(Collection());
}

TDiagramControl* TStretchHandle::DControl() const {
  TStretchHandles* H = Handles();
  return H ? H->DControl() : nullptr;
}

void TStretchHandle::SetOrX(double Value) {
  // The comparison is exact, so assigning the current value reports nothing.
  if (FOrX == Value) return;
  FOrX = Value;
  Changed(false);
}

void TStretchHandle::SetOrY(double Value) {
  if (FOrY == Value) return;
  FOrY = Value;
  Changed(false);
}

void TStretchHandle::SetOrPoint(TDot Value) {
  // Both coordinates change under a single Changed call, so the control sees one report and no
  // half-moved point.
  if (FOrX == Value.X && FOrY == Value.Y) return;
  FOrX = Value.X;
  FOrY = Value.Y;
  Changed(false);
}

void TStretchHandle::SetStyle(THandleStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed(false);
}

void TStretchHandle::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed(false);
}

bool TStretchHandle::Visible() const {
  // The stored flag wins first. A handle with no control, or one on the selection frame, is shown
  // whenever the flag allows. Any other handle shows only while its control is selected by itself,
  // is not acting as a member, and the host draws no separate selection frame.
  if (!FVisible) return false;
  const TDiagramControl* C = DControl();
  // The selection frame's handles show whatever the selection state.
  if (!C || dynamic_cast<const TSelectionBlock*>(C)) return true;
  const IDiagramHost* D = C->Host();
  return C->Selected() && !C->AsMember() && !(D && D->UsesSelectionFrame());
}

TDot TStretchHandle::DiagramPoint() const {
  // Without a control there is no frame to map from, so the stored position is returned as is.
  if (TDiagramControl* C = DControl())
    return C->HandleDiagramPoint(const_cast<TStretchHandle*>(this));
  return OrPoint();
}

bool TStretchHandle::IsMovable() const {
  // With no control every handle is movable. Size and custom handles need CanResize, rotate
  // handles need CanRotate, and the rotation centre needs both CanMoveRotCenter and CanRotate.
  // AlwaysMovable overrides all of these.
  const TDiagramControl* C = DControl();
  if (!C) return true;
  bool Allowed = false;
  switch (FStyle) {
    case hsSize:
    case hsCustom:
      Allowed = C->CanResize();
      break;
    case hsRotate:
      Allowed = C->CanRotate();
      break;
    case hsRotCenter:
      Allowed = C->CanMoveRotCenter() && C->CanRotate();
      break;
  }
  return Allowed || FAlwaysMovable;
}

void TStretchHandle::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TStretchHandle*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  // Cursor and data are written straight to the fields and report nothing. Only the position goes
  // through SetOrPoint, which reports only when the point differs.
  FCursor = S->FCursor;
  FData = S->FData;
  SetOrPoint(S->OrPoint());
}

// ---------------------------------------------------------------- TStretchHandles

const TClassInfo& TStretchHandles::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TStretchHandles>("TStretchHandles", &TOwnedCollection::StaticClassInfo())
          .Build();
  return Info;
}

TStretchHandles::TStretchHandles(TDiagramControl* ADControl)
    : TOwnedCollection(ADControl, TStretchHandle::StaticClassInfo()), FDControl(ADControl) {}

TStretchHandles::~TStretchHandles() {
  // Deleting from the back removes each handle in turn. Each handle's destructor still calls
  // HandleDestroying, because FDControl is unchanged.
  BeginUpdate();  // never ended: no HandlesChanged from here on
  while (Count() > 0) delete Items(Count() - 1);
}

TStretchHandle* TStretchHandles::Items(int Index) const {
  return static_cast<TStretchHandle*>(TCollection::Items(Index));
}

TStretchHandle* TStretchHandles::Add() {
  return static_cast<TStretchHandle*>(TCollection::Add());
}

TStretchHandle* TStretchHandles::Add(double AOrX, double AOrY, TCursor ACursor, int32_t AData,
                                     THandleStyle AStyle) {
  // The fields are written directly, without the setters and their Changed calls. The update
  // bracket, closed by the scope guard even if Add throws, groups the addition with these writes.
  TStretchHandle* H = nullptr;
  BeginUpdate();
  {
    const auto Done = OnScopeExit([&] { EndUpdate(); });
    H = Add();
    H->FOrX = AOrX;
    H->FOrY = AOrY;
    H->FCursor = ACursor;
    H->FData = AData;
    H->FStyle = AStyle;
  }
  return H;
}

TStretchHandle* TStretchHandles::FindByData(int32_t AData) const {
  // The search is linear and returns the first match, so a later handle carrying the same data
  // number is never found.
  for (int I = 0; I < Count(); ++I)
    if (Items(I)->Data() == AData) return Items(I);
  return nullptr;
}

TStretchHandle* TStretchHandles::FindByStyle(THandleStyle AStyle) const {
  for (int I = 0; I < Count(); ++I)
    if (Items(I)->Style() == AStyle) return Items(I);
  return nullptr;
}

TStretchHandle* TStretchHandles::RotateHandle() const {
  return FindByStyle(hsRotate);
}

TStretchHandle* TStretchHandles::RotCenterHandle() const {
  return FindByStyle(hsRotCenter);
}

void TStretchHandles::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TStretchHandles*>(Source);
  // Collections that are not handle collections, or either side holding at most one handle, go to
  // the base class, which replaces the items. The self check comes only after this test.
  if (!S || S->Count() <= 1 || Count() <= 1) {
    TOwnedCollection::Assign(Source);
    return;
  }
  if (S == this) return;
  BeginUpdate();
  {
    const auto Done = OnScopeExit([&] { EndUpdate(); });
    Items(0)->Assign(S->Items(0));
    // The two end handles keep their objects and take the source's end positions. Only middle
    // handles are added or removed.
    Items(Count() - 1)->Assign(S->Items(S->Count() - 1));
    if (Count() < S->Count()) {
      const int OldCount = Count();
      for (int I = 1; I <= OldCount - 2; ++I) Items(I)->Assign(S->Items(I));
      // Example: this has 4 handles and S has 6. Middles 1 and 2 are assigned. Then I=3 and I=4
      // each append a handle and move it to index I, so both land before the old last handle,
      // which ends at index 5.
      for (int I = OldCount - 1; I <= S->Count() - 2; ++I) {
        TStretchHandle* H = Add();
        H->Assign(S->Items(I));
        H->SetIndex(I);
      }
    } else {
      for (int I = 1; I <= S->Count() - 2; ++I) Items(I)->Assign(S->Items(I));
      while (Count() > S->Count()) Delete(Count() - 2);
    }
  }
}

void TStretchHandles::Update(TCollectionItem* Item) {
  // The changed item is not looked at. Any change reports the whole geometry and handle set of the
  // control. A scratch collection reports nothing.
  if (!FDControl) return;
  FDControl->GeometryChanged();
  FDControl->HandlesChanged();
}

// ---------------------------------------------------------------- THandleAppearance

const TClassInfo& THandleAppearance::StaticClassInfo() {
  using A = THandleAppearance;
  static const TClassInfo Info =
      TClassBuilder<A>("THandleAppearance", &TPersistent::StaticClassInfo())
          .Object("Pen", &A::Pen)
          .Object("Brush", &A::Brush)
          .Object("DisabledPen", &A::DisabledPen)
          .Object("DisabledBrush", &A::DisabledBrush)
          .Float("Size", &A::Size, &A::SetSize)
          .Enum("Style", HandleAppearanceStyleInfo(), &A::Style, &A::SetStyle)
          .Bool("Visible", &A::Visible, &A::SetVisible, true)
          .Build();
  return Info;
}

THandleAppearance::THandleAppearance()
    : FPen(std::make_unique<TPen>()),
      FDisabledBrush(std::make_unique<TBrush>()),
      FBrush(std::make_unique<TBrush>()),
      FDisabledPen(std::make_unique<TPen>()) {}

THandleAppearance::~THandleAppearance() = default;

void THandleAppearance::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const THandleAppearance*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  // Each pen and brush copies its settings into this appearance's own object. The owned objects
  // themselves are never replaced.
  FPen->Assign(S->FPen.get());
  FBrush->Assign(S->FBrush.get());
  FDisabledPen->Assign(S->FDisabledPen.get());
  FDisabledBrush->Assign(S->FDisabledBrush.get());
  FSize = S->FSize;
  FStyle = S->FStyle;
  FVisible = S->FVisible;
}

void THandleAppearance::Draw(TCanvas* ACanvas, TPoint ACentre, bool AEnabled) const {
  ACanvas->SetBrush(AEnabled ? FBrush.get() : FDisabledBrush.get());
  ACanvas->SetPen(AEnabled ? FPen.get() : FDisabledPen.get());
  // A is half the side of the shape, rounded half to even. For example, Size 3.75 gives A=4, and
  // 2.5 gives 2.
  const int A = RoundHalfEven(FSize);
  const int X = ACentre.X;
  const int Y = ACentre.Y;
  auto Segment = [ACanvas](int X1, int Y1, int X2, int Y2) {
    ACanvas->MoveTo(X1, Y1);
    ACanvas->LineTo(X2, Y2);
  };
  switch (FStyle) {
    case hhRectangle:
      // The +1 extends the right and bottom edges. With A=3 the rectangle spans from X-3 to X+4
      // around the centre X.
      ACanvas->Rectangle(X - A, Y - A, X + A + 1, Y + A + 1);
      break;
    case hhEllipse:
      ACanvas->Ellipse(X - A, Y - A, X + A + 1, Y + A + 1);
      break;
    case hhDiamond:
      // The last point repeats the top one to close the diamond's outline.
      ACanvas->Polygon(QPolygon({QPoint(X, Y - A), QPoint(X + A, Y), QPoint(X, Y + A),
                                 QPoint(X - A, Y), QPoint(X, Y - A)}));
      break;
    case hhCrossedEllipse:
      ACanvas->Ellipse(X - A, Y - A, X + A + 1, Y + A + 1);
      // The cross lines stop short of the outline on both ends, so they stay inside the ellipse.
      Segment(X, Y - A + 2, X, Y + A - 1);
      Segment(X - A + 2, Y, X + A - 1, Y);
      break;
    case hhRectangleX:
      ACanvas->Rectangle(X - A, Y - A, X + A + 1, Y + A + 1);
      // The outline is drawn first with the appearance's pen. The diagonal cross is drawn in green
      // after it.
      ACanvas->Pen()->SetColor(clGreen);
      Segment(X - A, Y - A, X + A, Y + A);
      Segment(X + A, Y - A, X - A, Y + A);
      break;
    case hhEllipseX:
      ACanvas->Ellipse(X - A, Y - A, X + A + 1, Y + A + 1);
      ACanvas->Pen()->SetColor(clGreen);
      // The diagonals are inset by one pixel so they stay inside the ellipse.
      Segment(X - A + 1, Y - A + 1, X + A - 1, Y + A - 1);
      Segment(X + A - 1, Y - A + 1, X - A + 1, Y + A - 1);
      break;
  }
}

// ---------------------------------------------------------------- THandlesAppearance

const TClassInfo& THandlesAppearance::StaticClassInfo() {
  using A = THandlesAppearance;
  static const TClassInfo Info =
      TClassBuilder<A>("THandlesAppearance", &TPersistent::StaticClassInfo())
          .Object("Custom", &A::Custom)
          .Object("Rotate", &A::Rotate)
          .Object("RotCenter", &A::RotCenter)
          .Object("Size", &A::Size)
          .Build();
  return Info;
}

THandlesAppearance::THandlesAppearance()
    : FCustom(std::make_unique<THandleAppearance>()),
      FRotate(std::make_unique<THandleAppearance>()),
      FRotCenter(std::make_unique<THandleAppearance>()),
      FSize(std::make_unique<THandleAppearance>()) {}

THandlesAppearance::~THandlesAppearance() = default;

void THandlesAppearance::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const THandlesAppearance*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  FSize->Assign(S->FSize.get());
  FRotate->Assign(S->FRotate.get());
  FCustom->Assign(S->FCustom.get());
  FRotCenter->Assign(S->FRotCenter.get());
}

THandleAppearance* THandlesAppearance::ForStyle(THandleStyle AStyle) const {
  switch (AStyle) {
    case hsRotate:
      return FRotate.get();
    case hsRotCenter:
      return FRotCenter.get();
    case hsCustom:
      return FCustom.get();
    case hsSize:
      break;
  }
  // hsSize and any value outside the switch use the size appearance.
  return FSize.get();
}

namespace {

void SetPen(TPen* P, TColor Color) {
  P->SetColor(Color);
  P->SetStyle(psSolid);
  P->SetWidth(1);
}

void SetBrush(TBrush* B, TColor Color, TBrushStyle Style = bsSolid) {
  B->SetColor(Color);
  B->SetStyle(Style);
}

}  // namespace

void THandlesAppearance::ResetVisio(double ARatio, bool AMember) {
  // Group members get a grey pen and X-marked shapes for size and rotate handles. Sizes scale with
  // the DPI ratio, so ratio 1.5 gives size handles 4.5 and rotate handles 6.
  const TColor PenColor = AMember ? clGray : clBlack;

  SetBrush(FSize->Brush(), clLime);
  SetPen(FSize->Pen(), PenColor);
  SetBrush(FSize->DisabledBrush(), clSilver);
  SetPen(FSize->DisabledPen(), clBlack);
  FSize->SetSize(3 * ARatio);
  FSize->SetStyle(AMember ? hhRectangleX : hhRectangle);

  // The rotate appearance gets no disabled pen or brush here, so it keeps whatever it had before.
  SetBrush(FRotate->Brush(), clLime);
  SetPen(FRotate->Pen(), PenColor);
  FRotate->SetSize(4 * ARatio);
  FRotate->SetStyle(AMember ? hhEllipseX : hhEllipse);

  SetBrush(FRotCenter->Brush(), clLime);
  SetPen(FRotCenter->Pen(), PenColor);
  SetBrush(FRotCenter->DisabledBrush(), clSilver);
  SetPen(FRotCenter->DisabledPen(), clBlack);
  FRotCenter->SetSize(3 * ARatio);
  FRotCenter->SetStyle(hhCrossedEllipse);
  // The classic look hides it; without this it would stay hidden after a
  // switch back.
  FRotCenter->SetVisible(true);

  SetBrush(FCustom->Brush(), clYellow);
  SetPen(FCustom->Pen(), clBlack);
  FCustom->SetSize(3 * ARatio);
  FCustom->SetStyle(hhDiamond);
}

void THandlesAppearance::ResetClassic(double ARatio) {
  SetBrush(FSize->Brush(), clBlack);
  SetPen(FSize->Pen(), clBlack);
  SetBrush(FSize->DisabledBrush(), clGray);
  SetPen(FSize->DisabledPen(), clGray);
  FSize->SetSize(2 * ARatio);
  FSize->SetStyle(hhRectangle);

  // A clear brush leaves the rotate handle as an outline only.
  SetBrush(FRotate->Brush(), clBlack, bsClear);
  SetPen(FRotate->Pen(), clBlack);
  FRotate->SetSize(2 * ARatio);
  FRotate->SetStyle(hhEllipse);

  // Only the visibility flag is changed. The rotation centre's pen, brush, size and style are left
  // as they were.
  FRotCenter->SetVisible(false);

  SetBrush(FCustom->Brush(), clYellow);
  SetPen(FCustom->Pen(), clBlack);
  FCustom->SetSize(3 * ARatio);
  FCustom->SetStyle(hhDiamond);
}

void THandlesAppearance::Update(const TDiagramControl* AControl, double AScreenDPIRatio) {
  const IDiagramHost* D = AControl ? AControl->Host() : nullptr;
  // The classic look needs a host that says so. No control, or no host, gives the Visio look.
  if (D && D->HandlesStyle() == hsClassic)
    ResetClassic(AScreenDPIRatio);
  else
    ResetVisio(AScreenDPIRatio, AControl && AControl->IsMember());
}

THandleAppearance* THandlesAppearance::Choose(const TStretchHandle* AHandle, bool& AEnabled) const {
  const TDiagramControl* C = AHandle->DControl();
  // With no control every permission counts as granted.
  const bool Rotate = !C || C->CanRotate();
  THandleAppearance* A = ForStyle(AHandle->Style());
  bool Drawn = true;
  switch (AHandle->Style()) {
    case hsRotate:
      // Rotate and rotation-centre handles are hidden while rotation is denied. A rotation centre
      // that may not move is still drawn, in its disabled look.
      Drawn = Rotate;
      AEnabled = Rotate;
      break;
    case hsRotCenter:
      Drawn = Rotate;
      AEnabled = !C || C->CanMoveRotCenter();
      break;
    case hsCustom:
      AEnabled = true;
      break;
    case hsSize:
      AEnabled = !C || C->CanResize();
      break;
  }
  // An appearance switched off, such as the rotation centre under the classic look, also yields
  // null.
  return Drawn && A->Visible() ? A : nullptr;
}

bool THandlesAppearance::DrawHandle(TCanvas* ACanvas, const TStretchHandle* AHandle,
                                    TPoint ACentre) const {
  // Choose sets Enabled for each of the four styles before it is used.
  bool Enabled = false;
  const THandleAppearance* A = Choose(AHandle, Enabled);
  if (!A) return false;
  A->Draw(ACanvas, ACentre, Enabled);
  return true;
}
