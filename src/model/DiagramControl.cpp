/*
 * Holds the shared behaviour of diagram controls: how they are streamed, join or leave a diagram
 * host, get selected, obey restrictions, take an angle, keep an engine drawer and draw their link
 * points and text cells. A global counter hands each control a new stamp whenever its streamed
 * state may have changed, and Redraw and GeometryChanged do this while also telling the host.
 * SetHost is the one path into or out of a diagram: it updates the host and diagram fields, calls
 * the DiagramChanged override, resolves a layer name kept from loading, and makes sure the engine
 * drawer fits the host's graphics library. PaintControl attaches the paint engine, calls the
 * virtual Paint, then draws link points on the engine's painter or on the classic canvas. Link
 * points track who anchors to them through their anchored lists, and this control's FAnchorers
 * list.
 */
#include "model/DiagramControl.h"
#include "model/DiagramHost.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"

#include "geometry/DiagramUtils.h"
#include "platform/Canvas.h"
#include "platform/Streams.h"
#include "render/Direct2dClasses.h"
#include "render/GdipClasses.h"

#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <optional>

// ---------------------------------------------------------------- enumerations

const TEnumInfo& DgrGraphicLibInfo() {
  // A function-local static: built on the first call, and every later call returns the same table.
  static const TEnumInfo Info("TDgrGraphicLib", {"dglGDI", "dglGDIPlus", "dglDirect2D"});
  return Info;
}

const TEnumInfo& DgrSmoothModeInfo() {
  static const TEnumInfo Info("TDgrSmoothMode",
                              {"smAntiAlias", "smInactive", "smHighSpeed", "smHighQuality"});
  return Info;
}

const TEnumInfo& DgrTextRenderingModeInfo() {
  static const TEnumInfo Info(
      "TDgrTextRenderingMode",
      {"tmAntiAlias", "tmAntiAliasHint", "tmDefault", "tmNormal", "tmNormalHint", "tmClearType"});
  return Info;
}

const TEnumInfo& ControlRestrictionInfo() {
  static const TEnumInfo Info(
      "TControlRestriction",
      {"crNoMove", "crNoResize", "crNoRotation", "crNoEdit", "crNoDelete", "crKeepRatio",
       "crNoClipboard", "crNoSelect", "crNoRotCenterMove", "crNoLink"});
  return Info;
}

// ---------------------------------------------------------------- TDiagramControl

const TClassInfo& TDiagramControl::StaticClassInfo() {
  // Registered with TComponent's class info as its parent, built once like the enum tables.
  static const TClassInfo Info =
      TClassBuilder<TDiagramControl>("TDiagramControl", &TComponent::StaticClassInfo()).Build();
  return Info;
}

namespace {
// One counter for all controls, so stamps rise in the order the changes were made, whichever
// control made them.
uint64_t GLastStreamStamp = 0;
}  // namespace

// Gives this control a stamp larger than any handed out before, so comparing stamps shows which
// records changed since a given moment.
void TDiagramControl::TouchStream() {
  FStreamStamp = ++GLastStreamStamp;
}

// The stamp is taken first, so a new control counts as changed. Font changes go through
// FontChanged, and link point pen and brush changes repaint. RecreateDgrDrawer comes last because
// it reads FDrawer's frame as the engine drawer's source rect; with no host yet it uses
// FGraphicLib, and with dglGDI it leaves FDgrDrawer null.
TDiagramControl::TDiagramControl(TComponent* AOwner) : TComponent(AOwner) {
  TouchStream();
  FFont = new TFont;
  FFont->OnChange = [this](TPersistent*) { FontChanged(); };
  FTextCells = new TTextCells(this);
  FHandles = new TStretchHandles(this);
  FLinkPoints = new TLinkPoints(this);
  FLinkPointPen = new TPen;
  FLinkPointPen->SetColor(clBlue);
  FLinkPointPen->SetStyle(psSolid);
  FLinkPointPen->OnChange = [this](TPersistent*) { Redraw(); };
  FLinkPointBrush = new TBrush;
  FLinkPointBrush->SetColor(clBlack);
  FLinkPointBrush->SetStyle(bsSolid);
  FLinkPointBrush->OnChange = [this](TPersistent*) { Redraw(); };
  // Both classic drawers use the (0, 0, 100, 100) frame that link points, handles and text cells
  // are given in.
  FDrawer = new TBlockDrawer;
  FDrawer->SetOriginalRect({0, 0, 100, 100});
  FTempDrawer = new TBlockDrawer;
  FTempDrawer->SetOriginalRect({0, 0, 100, 100});
  RecreateDgrDrawer();
}

// Destroying comes first: once IsDestroying holds, RecreateDgrDrawer and EnsureDgrDrawer free the
// engine drawer instead of building one, so leaving the group and the host cannot make a new
// drawer.
TDiagramControl::~TDiagramControl() {
  Destroying();
  LeaveGroup();
  DetachFromDiagram();
  delete FTextCells;
  FTextCells = nullptr;
  delete FFont;
  FFont = nullptr;
  delete FDrawer;
  FDrawer = nullptr;
  delete FTempDrawer;
  FTempDrawer = nullptr;
  delete FHandlesAppearance;
  FHandlesAppearance = nullptr;
  delete FHandles;
  FHandles = nullptr;
  delete FLinkPoints;
  FLinkPoints = nullptr;
  // Runs after the own link points are gone, and clears the anchor fields of other controls'
  // points that still name this control.
  ReleaseAnchorers();
  delete FLinkPointPen;
  FLinkPointPen = nullptr;
  delete FLinkPointBrush;
  FLinkPointBrush = nullptr;
  // Last, so the temporary path the engine drawer made is deleted before the drawer itself.
  FreeDgrDrawer();
}

// ---------------------------------------------------------------- groups

TGroupBlock* TDiagramControl::MasterGroup() const {
  return OutermostGroup(this);
}

bool TDiagramControl::IsGroup() const {
  return AsClass<TGroupBlock>(this) != nullptr;
}

// True only inside a group that is itself selected; SetPaintMode then passes the mode on to that
// group.
bool TDiagramControl::AsMember() const {
  return FGroupBlock && FGroupBlock->Selected();
}

TDiagramControl* TDiagramControl::PaintModeGroup() const {
  return FGroupBlock;
}

void TDiagramControl::LeaveGroup() {
  // Removing the item reports the removal, which clears FGroupBlock.
  if (TGroupBlock* G = FGroupBlock) G->Members()->Remove(this);
  // Cleared here as well, so the field is null after the call whether or not a group was set.
  FGroupBlock = nullptr;
}

// Asks the group to recompute its rectangle from its members. This is skipped while the group
// transforms or updates its members, while the group or the control is loading, and while the
// group is being destroyed.
void TDiagramControl::MemberGeometryChanged() {
  TGroupBlock* G = FGroupBlock;
  if (!G || G->TransformingMembers() || G->IsLoading() || G->IsDestroying() || IsLoading() ||
      G->UpdatingMembers())
    return;
  G->RecalculateRect();
}

void TDiagramControl::DetachFromDiagram() {
  if (FHost) SetHost(nullptr);
}

void TDiagramControl::SetDiagram(TdgDiagram* Value) {
  SetHost(DiagramHostOf(Value));
}

// Assigning the same host returns before the stamp is touched.
void TDiagramControl::SetHost(IDiagramHost* Value) {
  if (Value == FHost) return;
  TouchStream();
  IDiagramHost* Old = FHost;
  FHost = Value;
  FDiagram = Value ? Value->Diagram() : nullptr;
  // FHost already holds the new host here and the old host still lists the control, so an override
  // such as the diagram-font one reads the new host.
  DiagramChanged(Old, Value);
  if (Old) Old->RemoveDControl(this);
  // A layer object belongs to the host it came from.
  FLayerObj = nullptr;
  // A new host may draw with another library; the same one keeps the drawer
  // (every control read from a stream joins its diagram this way).
  EnsureDgrDrawer();
  if (FHost) {
    FHost->AddDControl(this);
    // A name kept by SetLayerName while loading with no host is resolved against the new host
    // once, then dropped.
    if (!FLayerNameFix.isEmpty()) {
      FLayerObj = FHost->FindLayer(FLayerNameFix);
      FLayerNameFix.clear();
    }
  }
}

// A rename touches this control, every control with a point anchored to one of its link points,
// and its group, since their records refer to this control.
void TDiagramControl::NameChanged(const QString& OldName) {
  TouchStream();
  // The records that name this control: lines anchored to it, its group.
  for (int I = 0; FLinkPoints && I < FLinkPoints->Count(); ++I)
    for (TLinkPoint* P : FLinkPoints->Items(I)->Anchoreds())
      if (TDiagramControl* C = P ? P->DControl() : nullptr) C->TouchStream();
  if (FGroupBlock) FGroupBlock->TouchStream();
  if (FHost) FHost->ControlRenamed(this, OldName);
}

void TDiagramControl::DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) {
  // Only on joining a host, and only when the control follows the diagram font.
  if (ANew && FDiagramFont) ApplyDiagramFont();
}

// Assign can fire FFont's OnChange, and FontChanged clears FDiagramFont; setting the flag after
// the Assign keeps it true.
void TDiagramControl::ApplyDiagramFont() {
  if (!FHost) return;
  FFont->Assign(FHost->Font());
  FDiagramFont = true;
}

void TDiagramControl::ApplyParentShowHint() {
  if (FHost && FParentShowHint) FShowHint = FHost->ShowHint();
}

// Any direct change to the font stops it following the diagram font, and the new font goes into
// every text cell.
void TDiagramControl::FontChanged() {
  FDiagramFont = false;
  if (FTextCells)
    for (int I = 0; I < FTextCells->Count(); ++I) FTextCells->Items(I)->ApplyDControlFont();
  Redraw();
}

void TDiagramControl::SetFont(const TFont* Value) {
  if (Value) FFont->Assign(Value);
}

// True copies the host's font now; false keeps the current font but stops following the diagram.
void TDiagramControl::SetDiagramFont(bool Value) {
  if (Value) ApplyDiagramFont();
  FDiagramFont = Value;
}

// An explicit value stops the control from following the host's ShowHint.
void TDiagramControl::SetShowHint(bool Value) {
  if (FShowHint == Value) return;
  TouchStream();
  FShowHint = Value;
  FParentShowHint = false;
}

// Turning it on copies the host's value at once when there is a host.
void TDiagramControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  TouchStream();
  FParentShowHint = Value;
  ApplyParentShowHint();
}

// Reports false while selection is not permitted (non-editable design mode or crNoSelect), even if
// FSelected is still set.
bool TDiagramControl::Selected() const {
  return FSelected && CanSelect();
}

// A forbidden selection turns true into false, so a selected control can still be deselected. An
// invisible control can be deselected but not selected. The host hears of the change before
// SelectedChanged runs.
void TDiagramControl::SetSelected(bool Value) {
  if (!CanSelect()) Value = false;
  if (Value == FSelected || (Value && !IsVisible())) return;
  FSelected = Value;
  if (FHost) FHost->ControlSelectionChanged(this, Value);
  SelectedChanged();
  Redraw();
}

// Without a host a control is never visible, and so SetSelected never selects it.
bool TDiagramControl::IsVisible() const {
  return FVisible && FHost && FHost->LayerActive(FLayerInteger) && !FCollapsed &&
         (!FLayerObj || FHost->LayerVisible(FLayerObj));
}

// A layer the current host does not own, or any layer while there is no host, is treated as no
// layer.
void TDiagramControl::SetLayerObj(TDiagramLayer* Value) {
  if (Value && !(FHost && FHost->OwnsLayer(Value))) Value = nullptr;
  if (FLayerObj == Value) return;
  FLayerObj = Value;
  if (!IsVisible()) SetSelected(false);
  Redraw();
}

QString TDiagramControl::LayerName() const {
  return FLayerObj && FHost ? FHost->LayerName(FLayerObj) : QString();
}

// With a host the name is looked up now. Without one it is kept only while loading, for SetHost to
// resolve. Clearing the kept name first stops an older pending name from winning later.
void TDiagramControl::SetLayerName(const QString& Value) {
  FLayerNameFix.clear();
  if (FHost)
    SetLayerObj(FHost->FindLayer(Value));
  else if (IsLoading())
    FLayerNameFix = Value;
}

// Hiding a control also deselects it.
void TDiagramControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (!IsVisible()) SetSelected(false);
  Redraw();
}

// A layer change that makes the control invisible deselects it.
void TDiagramControl::SetLayer(int Value) {
  if (FLayerInteger == Value) return;
  FLayerInteger = Value;
  if (!IsVisible()) SetSelected(false);
  Redraw();
}

void TDiagramControl::SetRestrictions(TControlRestrictions Value) {
  if (FRestrictions == Value) return;
  FRestrictions = Value;
  Redraw();
}

// In ddmNonEditable design mode, Permitted returns false for every restriction.
bool TDiagramControl::NonEditable() const {
  return FHost && FHost->DesignMode() == ddmNonEditable;
}

// For example, with crNoMove in FRestrictions, Permitted(crNoMove) is false and CanMove refuses.
bool TDiagramControl::Permitted(TControlRestriction R) const {
  return !NonEditable() && !HasRestriction(FRestrictions, R);
}

// The layer check applies only when the control has both a layer object and a host. CanSelect and
// CanCopy use Permitted alone, so a control on a locked layer can still be selected and copied.
bool TDiagramControl::PermittedOnLayer(TControlRestriction R) const {
  return Permitted(R) && (!FLayerObj || !FHost || FHost->LayerEditable(FLayerObj));
}

bool TDiagramControl::CanMove() const {
  return PermittedOnLayer(crNoMove);
}
bool TDiagramControl::CanResize() const {
  return PermittedOnLayer(crNoResize);
}
bool TDiagramControl::CanRotate() const {
  return PermittedOnLayer(crNoRotation);
}
bool TDiagramControl::CanMoveRotCenter() const {
  return PermittedOnLayer(crNoRotCenterMove);
}
bool TDiagramControl::CanEdit() const {
  return PermittedOnLayer(crNoEdit);
}
bool TDiagramControl::CanLink() const {
  return PermittedOnLayer(crNoLink);
}
bool TDiagramControl::CanSelect() const {
  return Permitted(crNoSelect);
}
bool TDiagramControl::CanCopy() const {
  return Permitted(crNoClipboard);
}

// Falls back to the class name. DefineProperties writes the ID only when it differs from that
// name.
QString TDiagramControl::DControlID() const {
  return FDControlID.isEmpty() ? ClassName() : FDControlID;
}

void TDiagramControl::SetLinkPointStyle(TLinkPointStyle Value) {
  if (FLinkPointStyle == Value) return;
  FLinkPointStyle = Value;
  Redraw();
}

void TDiagramControl::SetIsBackgroundControl(bool Value) {
  if (FIsBackgroundControl == Value) return;
  FIsBackgroundControl = Value;
  Redraw();
}

void TDiagramControl::SetTransparency(int Value) {
  if (FTransparency == Value) return;
  FTransparency = Value;
  Redraw();
}

void TDiagramControl::SetSelectableTextCells(bool Value) {
  if (FSelectableTextCells == Value) return;
  FSelectableTextCells = Value;
  Redraw();
}

void TDiagramControl::SetLinkPointPen(const TPen* Value) {
  if (Value) FLinkPointPen->Assign(Value);
}

void TDiagramControl::SetLinkPointBrush(const TBrush* Value) {
  if (Value) FLinkPointBrush->Assign(Value);
}

// Non-finite values and the current angle are ignored; anything else is brought into [0, 360). For
// example, -30 becomes 330, and 725 becomes 5. A value of -400000 first goes through fmod to -40,
// then becomes 320.
void TDiagramControl::SetAngle(double Value) {
  if (!std::isfinite(Value) || Value == FAngle) return;
  // Far-away values would take too many steps; fmod keeps them in range.
  if (std::fabs(Value) > 360.0 * 1024) Value = std::fmod(Value, 360.0);
  while (Value < 0) Value += 360;
  while (Value >= 360) Value -= 360;
  const double Old = FAngle;
  FAngle = Value;
  AngleChanged(Old, Value);
  Redraw();
}

// The host is told only when the cursor paint mode actually flips.
void TDiagramControl::SetPaintMode(TDControlPaintMode Value) {
  const bool Was = InCursorPaintMode();
  FIntPaintMode = Value;
  if (FHost && InCursorPaintMode() != Was) FHost->ControlCursorModeChanged(this, !Was);
  if (AsMember())
    if (TDiagramControl* G = PaintModeGroup()) G->SetPaintMode(Value);
}

// The control's own library is used when it was set explicitly or there is no host; otherwise the
// host's library is used.
TDgrGraphicLib TDiagramControl::EffectiveGraphicLib() const {
  if (FCustomGraphicLib || !FHost) return FGraphicLib;
  return FHost->GraphicLib();
}

// Compared with the effective library, so assigning the library already in use changes nothing.
// Any other value pins the library to this control.
void TDiagramControl::SetGraphicLib(TDgrGraphicLib Value) {
  if (Value == EffectiveGraphicLib()) return;
  FGraphicLib = Value;
  FCustomGraphicLib = true;
  RecreateDgrDrawer();
  Redraw();
}

// The new drawer keeps the old engine drawer's source rect, else the classic drawer's frame. Only
// GDI+ and Direct2D get an engine drawer; with dglGDI, FDgrDrawer stays null and drawing uses the
// classic canvas.
void TDiagramControl::RecreateDgrDrawer() {
  TSquare Source{0, 0, 100, 100};
  if (FDgrDrawer)
    Source = FDgrDrawer->SourceRect();
  else if (FDrawer)
    Source = FDrawer->OriginalRect();
  FreeDgrDrawer();
  const TDgrGraphicLib Lib = EffectiveGraphicLib();
  if ((Lib != dglGDIPlus && Lib != dglDirect2D) || IsDestroying()) return;
  FDgrDrawer = CreateDgrBlockDrawer(Lib);
  FDgrDrawer->SetSourceRect(Source);
}

// Made lazily by the engine drawer, and freed together with it. Null while there is no engine
// drawer.
TDgrGraphicsPath* TDiagramControl::TempPath() const {
  if (!FTempPath && FDgrDrawer) FTempPath = FDgrDrawer->CreatePath();
  return FTempPath;
}

void TDiagramControl::FreeDgrDrawer() {
  delete FTempPath;
  FTempPath = nullptr;
  delete FDgrDrawer;
  FDgrDrawer = nullptr;
}

// Builds a new drawer only when the current one does not match the library. A matching drawer is
// kept together with its source rect and temporary path.
void TDiagramControl::EnsureDgrDrawer() {
  const TDgrGraphicLib Lib = EffectiveGraphicLib();
  bool Fits;
  if (IsDestroying())
    Fits = !FDgrDrawer;
  else if (Lib == dglGDIPlus)
    Fits = dynamic_cast<TGPBlockDrawer*>(FDgrDrawer) != nullptr;
  else if (Lib == dglDirect2D)
    Fits = dynamic_cast<TD2DBlockDrawer*>(FDgrDrawer) != nullptr;
  else
    Fits = !FDgrDrawer;
  if (!Fits) RecreateDgrDrawer();
}

void TDiagramControl::PaintControl(TCanvas* ACanvas, TDgrPaintEngine* AEngine) {
  // Detaches whatever drawer the control has at the end, so that a drawer
  // recreated during Paint is not touched after it was freed.
  struct TEngineDetach {
    TDiagramControl* Control;
    ~TEngineDetach() {
      if (Control->FDgrDrawer) Control->FDgrDrawer->SetPaintEngine(nullptr);
    }
  };
  if (FDgrDrawer) FDgrDrawer->SetPaintEngine(AEngine);
  // Declared after the engine is attached, so the detach also runs if Paint throws.
  TEngineDetach Detach{this};
  FDrawer->SetCanvas(ACanvas);
  const TDiagramDrawInfo Info{ACanvas, FDrawer, FDgrDrawer};
  Paint(Info);
  // Paint may have replaced the engine drawer.
  DrawLinkPoints({ACanvas, FDrawer, FDgrDrawer}, AEngine);
}

void TDiagramControl::MakeVisible() {
  if (FHost) FHost->MakeControlVisible(this);
}

void TDiagramControl::BringToFront() {
  if (FHost) FHost->BringToFront(this);
}

void TDiagramControl::SendToBack() {
  if (FHost) FHost->SendToBack(this);
}

// Unlike GeometryChanged, this also asks the host to repaint. Without a host, both only touch the
// stamp.
void TDiagramControl::Redraw() {
  TouchStream();
  if (!FHost) return;
  FHost->ControlGeometryChanged(this);
  FHost->Redraw();
}

void TDiagramControl::GeometryChanged() {
  TouchStream();
  if (FHost) FHost->ControlGeometryChanged(this);
}

void TDiagramControl::TextCellsChanged() {
  Redraw();
}

// The text cells take the new angle, and an enclosing group recomputes its rectangle.
void TDiagramControl::AngleChanged(double AOldAngle, double ANewAngle) {
  TouchStream();
  UpdateTextCells();
  MemberGeometryChanged();
}

// A line anchoring to or leaving a link point changes the line's record, not
// this control's: the stamp stays.
void TDiagramControl::LinkAdded(TCustomDiagramLine* ALink, TLinkPoint* ALinkPoint) {
  // The control's own event fires first, then the host's.
  if (OnLinkAdded) OnLinkAdded(this, this, ALink, ALinkPoint);
  if (FHost) FHost->DoLinkAdded(this, ALink, ALinkPoint);
}

void TDiagramControl::LinkRemoved(TCustomDiagramLine* ALink, TLinkPoint* ALinkPoint) {
  if (OnLinkRemoved) OnLinkRemoved(this, this, ALink, ALinkPoint);
  if (FHost) FHost->DoLinkRemoved(this, ALink, ALinkPoint);
}

// ---------------------------------------------------------------- streaming

void TDiagramControl::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  // DControlID is written only when it differs from the class name; Collapsed is always written.
  Filer->DefineProperty(
      QStringLiteral("DControlID"), [this](TReader* R) { ReadDControlID(R); },
      [this](TWriter* W) { WriteDControlID(W); }, DControlID() != ClassName());
  Filer->DefineProperty(
      QStringLiteral("Collapsed"), [this](TReader* R) { ReadCollapsed(R); },
      [this](TWriter* W) { WriteCollapsed(W); }, true);
}

void TDiagramControl::ReadDControlID(TReader* Reader) {
  FDControlID = Reader->ReadString();
}
void TDiagramControl::WriteDControlID(TWriter* Writer) {
  Writer->WriteString(DControlID());
}
void TDiagramControl::ReadCollapsed(TReader* Reader) {
  FCollapsed = Reader->ReadBoolean();
}
void TDiagramControl::WriteCollapsed(TWriter* Writer) {
  Writer->WriteBoolean(FCollapsed);
}

void TDiagramControl::ReadState(TReader* Reader) {
  TComponent::ReadState(Reader);
  // After its own properties are read, the control joins the host of the reader's parent.
  if (IDiagramHost* H = DiagramHostOfComponent(Reader->Parent())) SetHost(H);
}

// Repairs anchors that stayed unresolved after loading. The diagram font is applied after the flag
// was read, and the text cells take the loaded angle.
void TDiagramControl::Loaded() {
  TComponent::Loaded();
  TouchStream();
  // An index whose anchor did not resolve points nowhere.
  for (int I = 0; FLinkPoints && I < FLinkPoints->Count(); ++I) {
    TLinkPoint* P = FLinkPoints->Items(I);
    if (!P->Anchor() && P->AnchorIndex() != -1) P->SetAnchorIndex(-1);
  }
  if (FDiagramFont) ApplyDiagramFont();
  UpdateTextCells();
}

TComponent* TDiagramControl::GetParentComponent() const {
  return FHost ? FHost->ParentComponent() : nullptr;
}

void TDiagramControl::SetParentComponent(TComponent* Value) {
  // While loading, ReadState attaches the host instead.
  if (IsLoading()) return;
  if (IDiagramHost* H = DiagramHostOfComponent(Value)) SetHost(H);
}

TDot TDiagramControl::HandleDiagramPoint(TStretchHandle* AHandle) {
  return AHandle ? AHandle->OrPoint() : NullDot;
}

THandlesAppearance* TDiagramControl::HandlesAppearance() const {
  // Built on first use; the pointer is mutable so const callers can create it.
  if (!FHandlesAppearance) FHandlesAppearance = new THandlesAppearance;
  return FHandlesAppearance;
}

void TDiagramControl::UpdateHandlesAppearance() {
  HandlesAppearance()->Update(this, FHost ? FHost->ScreenDPIRatio() : 1.0);
}

// The appearance is refreshed with the host's DPI ratio before each handle. Without a host, the
// diagram point is used as the canvas point.
void TDiagramControl::DrawHandle(const TDiagramDrawInfo& AInfo, TStretchHandle* AHandle) {
  if (!AHandle || !AInfo.Canvas) return;
  UpdateHandlesAppearance();
  const TDot P = AHandle->DiagramPoint();
  const TPoint At = DotToPoint(FHost ? FHost->ClientToCanvas(P) : P);
  HandlesAppearance()->DrawHandle(AInfo.Canvas, AHandle, At);
}

void TDiagramControl::DrawHandles(const TDiagramDrawInfo& AInfo) {
  for (int I = 0; I < FHandles->Count(); ++I) {
    TStretchHandle* H = FHandles->Items(I);
    if (H->Visible()) DrawHandle(AInfo, H);
  }
}

// ---------------------------------------------------------------- link points

const TClassInfo* TDiagramControl::LinkPointClass() const {
  return &TLinkPoint::StaticClassInfo();
}

TDot TDiagramControl::LinkPointDiagramPoint(TLinkPoint* ALinkPoint) {
  return ALinkPoint ? ALinkPoint->OrPoint() : NullDot;
}

bool TDiagramControl::HasAnchorableLinkPoints() const {
  for (int I = 0; I < FLinkPoints->Count(); ++I)
    if (FLinkPoints->Items(I)->CanAnchor()) return true;
  return false;
}

// The link point joins the anchor's anchored list. Only points that belong to lines raise
// LinkAdded.
void TDiagramControl::AddAnchored(TLinkPoint* ALinkPoint, TLinkPoint* AAnchor) {
  if (!ALinkPoint || !AAnchor) return;
  AAnchor->FAnchoreds.push_back(ALinkPoint);
  if (auto* Line = dynamic_cast<TCustomDiagramLine*>(ALinkPoint->DControl()))
    LinkAdded(Line, ALinkPoint);
}

// Removes the first matching entry. When the point is not listed, nothing is reported.
void TDiagramControl::RemoveAnchored(TLinkPoint* ALinkPoint, TLinkPoint* AAnchor) {
  if (!ALinkPoint || !AAnchor) return;
  auto& List = AAnchor->FAnchoreds;
  auto It = std::find(List.begin(), List.end(), ALinkPoint);
  if (It == List.end()) return;
  List.erase(It);
  if (auto* Line = dynamic_cast<TCustomDiagramLine*>(ALinkPoint->DControl()))
    LinkRemoved(Line, ALinkPoint);
}

// Searches from the back, so the most recently added entry for P is the one erased;
// std::next(It).base() is that element's forward iterator.
void TDiagramControl::RemoveAnchorer(TLinkPoint* P) {
  auto It = std::find(FAnchorers.rbegin(), FAnchorers.rend(), P);
  if (It != FAnchorers.rend()) FAnchorers.erase(std::next(It).base());
}

void TDiagramControl::ReleaseAnchorers() {
  // Points that name this control as their anchor without being attached to
  // one of its points (an index still pending or out of range).
  while (!FAnchorers.empty()) {
    TLinkPoint* P = FAnchorers.back();
    FAnchorers.pop_back();
    P->FAnchor = nullptr;
    P->FAnchorIndex = -1;
  }
}

// FNotifying blocks nested calls, and the bracket ends the notify state even if AnchorChanged
// throws. The points are collected first, so changes AnchorChanged makes to the anchored lists do
// not disturb the walk.
void TDiagramControl::NotifyAnchoreds(TAnchorChange AChangeType) {
  if (FNotifying > 0) return;
  struct TNotifyBracket {
    TDiagramControl* C;
    ~TNotifyBracket() { C->EndNotify(); }
  };
  BeginNotify();
  TNotifyBracket Bracket{this};
  std::vector<TLinkPoint*> Items;
  // A member leaving its diagram keeps the ends of lines of its own outermost
  // group: they leave with it. Going away for good, it releases them all.
  TGroupBlock* Master =
      AChangeType == acRemoval && FGroupBlock && !IsDestroying() ? MasterGroup() : nullptr;
  for (int I = 0; I < FLinkPoints->Count(); ++I)
    for (TLinkPoint* P : FLinkPoints->Items(I)->FAnchoreds) {
      TDiagramControl* C = Master ? P->DControl() : nullptr;
      if (C && C->MasterGroup() == Master) continue;
      Items.push_back(P);
    }
  for (TLinkPoint* P : Items) P->AnchorChanged(AChangeType);
}

// Lines that require connections keep all their anchors. Other controls drop each anchor whose
// control is not selected.
void TDiagramControl::DetachFromUnselected() {
  if (auto* Line = dynamic_cast<TCustomDiagramLine*>(this))
    if (Line->RequiresConnections()) return;
  for (int I = 0; I < FLinkPoints->Count(); ++I) {
    TLinkPoint* P = FLinkPoints->Items(I);
    if (P->Anchor() && !P->Anchor()->Selected()) P->SetAnchorLink(nullptr);
  }
}

// Collapsing hides the control, and so deselects it.
void TDiagramControl::SetCollapsedState(bool Value) {
  if (FCollapsed == Value) return;
  FCollapsed = Value;
  if (!IsVisible()) SetSelected(false);
  Redraw();
}

namespace {

// Link points on an engine's surface, in window pixels. The painter's state is
// kept once for all points of a control, the point pen and brush are built
// once, and the crosses of consecutive points go out in one line batch.
class TEngineLinkPoints {
 public:
  TEngineLinkPoints(TDgrPaintEngine* E, const TPen* Pen, const TBrush* Brush)
      : FEngine(E), FPen(Pen), FBrush(Brush) {}
  TEngineLinkPoints(const TEngineLinkPoints&) = delete;
  TEngineLinkPoints& operator=(const TEngineLinkPoints&) = delete;
  // Restores only what Begin saved, and only while the engine still has a painter. Pending crosses
  // are drawn first.
  ~TEngineLinkPoints() {
    if (!FPainter || !FEngine->Painter()) return;
    Flush();
    FPainter->setPen(FOldPen);
    FPainter->setBrush(FOldBrush);
    FPainter->setWorldTransform(FOldTransform);
    FPainter->setRenderHint(QPainter::Antialiasing, FOldSmooth);
  }

  // A node is a white square with a minus sign, plus a vertical bar when collapsed. It flushes
  // pending crosses first so drawing order is kept, and marks the point style as lost because it
  // changed the pen.
  void Draw(const TLinkPoint* P, TPoint At, bool Node) {
    if (!Begin()) return;
    const double X = At.X, Y = At.Y;
    if (Node) {
      Flush();
      FPointStyle = false;
      FPainter->setPen(SharedPen(ColorToQColor(clGray), 1));
      FPainter->setBrush(SharedBrush(ColorToQColor(clWhite)));
      FPainter->drawRect(QRectF(X - 4, Y - 4, 8, 8));
      FPainter->setPen(SharedPen(ColorToQColor(clBlack), 1));
      FPainter->drawLine(QPointF(X - 2, Y), QPointF(X + 2, Y));
      if (P->Collapsed()) FPainter->drawLine(QPointF(X, Y - 2), QPointF(X, Y + 2));
      return;
    }
    if (P->Style() == ptNone || P->Style() == ptImplicit) return;
    UsePointStyle();
    switch (P->Style()) {
      // Crosses are only queued; every other shape flushes the queue first, so earlier crosses
      // stay beneath it.
      case ptCross:
        FLines.append(QLineF(X - 2, Y - 2, X + 2, Y + 2));
        FLines.append(QLineF(X + 2, Y - 2, X - 2, Y + 2));
        return;
      case ptEllipse:
        Flush();
        FPainter->drawEllipse(QRectF(X - 2, Y - 2, 4, 4));
        return;
      case ptRectangle:
        Flush();
        FPainter->drawRect(QRectF(X - 2, Y - 2, 4, 4));
        return;
      case ptDiamond:
        Flush();
        FPainter->drawPolygon(QPolygonF(
            {QPointF(X, Y - 3), QPointF(X + 3, Y), QPointF(X, Y + 3), QPointF(X - 3, Y)}));
        return;
      case ptNone:
      case ptImplicit:
        return;
    }
  }

  // Draws the crosses collected so far.
  void Flush() {
    if (FLines.isEmpty()) return;
    FPainter->drawLines(FLines.constData(), int(FLines.size()));
    FLines.clear();
  }

 private:
  bool Begin() {
    // Asking the engine takes back any state the classic canvas left on the
    // painter (a hook may draw on it between points).
    if (FPainter) return FEngine->Painter() != nullptr;
    FPainter = FEngine->Painter();
    if (!FPainter) return false;
    FOldPen = FPainter->pen();
    FOldBrush = FPainter->brush();
    FOldTransform = FPainter->worldTransform();
    FOldSmooth = FPainter->testRenderHint(QPainter::Antialiasing);
    // The engine's base transform makes the coordinates window pixels whatever the painter held
    // before.
    FPainter->setWorldTransform(FEngine->BaseTransform());
    // Antialiasing is on for every smooth mode except smInactive.
    FPainter->setRenderHint(QPainter::Antialiasing, FEngine->SmoothMode() != smInactive);
    return true;
  }

  // The point pen and brush are built once per control. A clear pen or brush means none, and the
  // pen is at least 1 wide. They are set again after each node.
  void UsePointStyle() {
    if (FPointStyle) return;
    FPointStyle = true;
    if (!FPointMade) {
      FPointMade = true;
      if (FPen->Style() == psClear)
        FPointPen = Qt::NoPen;
      else
        FPointPen = SharedPen(ColorToQColor(FPen->Color()), std::max(1, FPen->Width()));
      if (FBrush->Style() == bsClear)
        FPointBrush = Qt::NoBrush;
      else
        FPointBrush = SharedBrush(ColorToQColor(FBrush->Color()));
    }
    FPainter->setPen(FPointPen);
    FPainter->setBrush(FPointBrush);
  }

  TDgrPaintEngine* FEngine;
  const TPen* FPen;
  const TBrush* FBrush;
  QPainter* FPainter = nullptr;
  QPen FOldPen;
  QBrush FOldBrush;
  QTransform FOldTransform;
  bool FOldSmooth = false;
  QPen FPointPen;
  QBrush FPointBrush;
  bool FPointMade = false;
  // The point pen and brush are the painter's.
  bool FPointStyle = false;
  QVarLengthArray<QLineF, 16> FLines;
};

// The same on the classic canvas: its pen and brush are kept once for all
// points and given back at the end, or before a hook draws on the canvas.
class TCanvasLinkPoints {
 public:
  // Unlike the engine version, right and bottom coordinates here run one further: the node square
  // spans X - 4 to X + 5, against X - 4 plus a width of 8 on the engine.
  TCanvasLinkPoints(TCanvas* C, const TPen* Pen, const TBrush* Brush)
      : FCanvas(C), FPen(Pen), FBrush(Brush) {}
  TCanvasLinkPoints(const TCanvasLinkPoints&) = delete;
  TCanvasLinkPoints& operator=(const TCanvasLinkPoints&) = delete;
  ~TCanvasLinkPoints() { End(); }

  void Draw(const TLinkPoint* P, TPoint At, bool Node) {
    Begin();
    TCanvas* C = FCanvas;
    const int X = At.X, Y = At.Y;
    if (Node) {
      Flush();
      FPointStyle = false;
      C->Pen()->SetColor(clGray);
      C->Pen()->SetStyle(psSolid);
      C->Pen()->SetWidth(1);
      C->Brush()->SetColor(clWhite);
      C->Brush()->SetStyle(bsSolid);
      C->Rectangle(X - 4, Y - 4, X + 5, Y + 5);
      C->Pen()->SetColor(clBlack);
      C->MoveTo(X - 2, Y);
      C->LineTo(X + 3, Y);
      if (P->Collapsed()) {
        C->MoveTo(X, Y - 2);
        C->LineTo(X, Y + 3);
      }
      return;
    }
    if (P->Style() == ptNone || P->Style() == ptImplicit) return;
    UsePointStyle();
    switch (P->Style()) {
      case ptCross:
        FLines.insert(FLines.end(), {QPoint(X - 2, Y - 2), QPoint(X + 3, Y + 3),
                                     QPoint(X + 2, Y - 2), QPoint(X - 3, Y + 3)});
        return;
      case ptEllipse:
        Flush();
        C->Ellipse(X - 2, Y - 2, X + 3, Y + 3);
        return;
      case ptRectangle:
        Flush();
        C->Rectangle(X - 2, Y - 2, X + 3, Y + 3);
        return;
      case ptDiamond:
        Flush();
        C->Polygon(
            QPolygon({QPoint(X, Y - 3), QPoint(X + 3, Y), QPoint(X, Y + 3), QPoint(X - 3, Y)}));
        return;
      case ptNone:
      case ptImplicit:
        return;
    }
  }

  // Also called before each hook. Afterwards, the next Draw saves the canvas state again and
  // reapplies the point style.
  void End() {
    if (!FBegun) return;
    Flush();
    FCanvas->Pen()->Assign(&FSavePen);
    FCanvas->Brush()->Assign(&FSaveBrush);
    FBegun = false;
    FPointStyle = false;
  }

 private:
  void Begin() {
    if (FBegun) return;
    FBegun = true;
    FSavePen.Assign(FCanvas->Pen());
    FSaveBrush.Assign(FCanvas->Brush());
  }

  void UsePointStyle() {
    if (FPointStyle) return;
    FPointStyle = true;
    FCanvas->Pen()->Assign(FPen);
    FCanvas->Brush()->Assign(FBrush);
  }

  // Each cross line is two points.
  void Flush() {
    if (FLines.empty()) return;
    // One count of 2 per line: for example, two queued crosses are 8 points and 4 counts.
    QVarLengthArray<int, 16> Counts(qsizetype(FLines.size() / 2));
    std::fill(Counts.begin(), Counts.end(), 2);
    FCanvas->PolyPolyline(FLines, std::span<const int>(Counts.constData(), size_t(Counts.size())));
    FLines.clear();
  }

  TCanvas* FCanvas;
  const TPen* FPen;
  const TBrush* FBrush;
  TPen FSavePen;
  TBrush FSaveBrush;
  bool FBegun = false;
  bool FPointStyle = false;
  std::vector<QPoint> FLines;
};

}  // namespace

// Only screen painting draws link points, and lines draw none. Pass 0 draws every point and runs
// only when the host shows link points; pass 1 draws nodes again on top.
void TDiagramControl::DrawLinkPoints(const TDiagramDrawInfo& AInfo, TDgrPaintEngine* AEngine) {
  if (!FHost || FHost->PaintStyle() != psScreen) return;
  if (AsClass<TCustomDiagramLine>(this)) return;
  TCanvas* Canvas = AInfo.Canvas;
  // With an engine the points go onto its surface: the classic canvas would
  // overwrite the painter state the engine relies on.
  TDgrPaintEngine* Engine = FDgrDrawer ? AEngine : nullptr;
  // With an engine the canvas may be null; it is still passed to the hook as it is.
  if (!Canvas && !Engine) return;
  std::optional<TEngineLinkPoints> OnEngine;
  std::optional<TCanvasLinkPoints> OnCanvas;
  if (Engine)
    OnEngine.emplace(Engine, FLinkPointPen, FLinkPointBrush);
  else
    OnCanvas.emplace(Canvas, FLinkPointPen, FLinkPointBrush);
  // Nodes are drawn again over the points. Without a hook, which could change
  // the points, the second pass runs only when the first one met a node.
  bool NodeSeen = false;
  // With ShowLinkPoints off, First is 1: only the node pass runs, and the break test never fires
  // because Pass equals First.
  const int First = FHost->ShowLinkPoints() ? 0 : 1;
  for (int Pass = First; Pass < 2; ++Pass) {
    if (Pass > First && !NodeSeen && !FHost->HasLinkPointHook()) break;
    for (int I = 0; I < FLinkPoints->Count(); ++I) {
      TLinkPoint* P = FLinkPoints->Items(I);
      const bool Node = P->CanCollapse();
      NodeSeen = NodeSeen || Node;
      if (Pass == 1 && !Node) continue;
      const TPoint At = DotToPoint(FHost->ClientToCanvas(P->DiagramPoint()));
      bool Done = false;
      if (FHost->HasLinkPointHook()) {
        // The hook sees the canvas as the control left it, and draws over
        // the points before it.
        if (OnCanvas) OnCanvas->End();
        if (OnEngine) OnEngine->Flush();
        // A hook that returns true has drawn the point itself, and the default drawing is skipped.
        Done = FHost->DoDrawLinkPoint(Canvas, P, At);
      }
      if (Done || !P->Visible()) continue;
      if (OnEngine)
        OnEngine->Draw(P, At, Node);
      else
        OnCanvas->Draw(P, At, Node);
    }
  }
}

// ---------------------------------------------------------------- text cells

void TDiagramControl::TextCellDestroying(TTextCell* ACell) {
  // The editor never outlives the cell it edits.
  if (FHost && ACell && FHost->EditingCell() == ACell) FHost->CloseEditor(false);
}

void TDiagramControl::EditText() {
  if (FHost) FHost->EditControlText(this);
}

bool TDiagramControl::HasDefaultTextCell() const {
  return FTextCells->Count() > 0;
}

// Creates the first cell when there is none, so later calls find it at index 0.
TTextCell* TDiagramControl::DefaultTextCell() {
  if (FTextCells->Count() == 0) FTextCells->Add();
  return FTextCells->Items(0);
}

// Brings every cell to the control's current angle.
void TDiagramControl::UpdateTextCells() {
  for (int I = 0; I < FTextCells->Count(); ++I) FTextCells->Items(I)->ApplyDControlAngle();
}

// Hit test against each cell's painted rectangle, with a tolerance of 5.
bool TDiagramControl::PointInTextCell(TPoint APoint) {
  for (int I = 0; I < FTextCells->Count(); ++I)
    if (DotInSquare(FTextCells->Items(I)->PaintedRect(), PointToDot(APoint), 5)) return true;
  return false;
}

// Cycles through the visible, editable cells. When ACell is not among them, Start is -1: forward
// then gives the first cell and backward the last. With three cells and ACell at index 2, forward
// wraps to index 0.
TTextCell* TDiagramControl::SelectNextCell(TTextCell* ACell, bool AForward) {
  std::vector<TTextCell*> Cells;
  for (int I = 0; I < FTextCells->Count(); ++I) {
    TTextCell* C = FTextCells->Items(I);
    if (C->Visible() && !C->ReadOnly()) Cells.push_back(C);
  }
  if (Cells.empty()) return nullptr;
  const int N = static_cast<int>(Cells.size());
  auto It = std::find(Cells.begin(), Cells.end(), ACell);
  const int Start = It == Cells.end() ? -1 : static_cast<int>(It - Cells.begin());
  int Pos = Start;
  for (int Step = 0; Step <= N; ++Step) {
    Pos = AForward ? (Pos + 1) % N : (Pos <= 0 ? N - 1 : Pos - 1);
    TTextCell* C = Cells[static_cast<size_t>(Pos)];
    if (C == ACell || (C->Visible() && !C->ReadOnly())) return C;
  }
  return nullptr;
}

// The brush is made clear so text draws without a background, and the destructor restores its
// style on every exit. The cell being edited is skipped.
void TDiagramControl::DrawTextCells(const TDiagramDrawInfo& AInfo) {
  if (!FHost) return;
  TCanvas* Canvas = AInfo.Canvas;
  const TBrushStyle Saved = Canvas ? Canvas->Brush()->Style() : bsClear;
  if (Canvas) Canvas->Brush()->SetStyle(bsClear);
  struct TRestoreBrush {
    TCanvas* C;
    TBrushStyle S;
    ~TRestoreBrush() {
      if (C) C->Brush()->SetStyle(S);
    }
  } Restore{Canvas, Saved};
  TTextCell* Editing = FHost->EditingCell();
  for (int I = 0; I < FTextCells->Count(); ++I) {
    TTextCell* Cell = FTextCells->Items(I);
    if (Cell->Visible() && Cell != Editing) DrawTextCell(AInfo, Cell);
  }
}
