#include "model/DiagramControl.h"
#include "model/StretchHandles.h"

#include "editor/dgDiagram.h"
#include "platform/Streams.h"
#include "render/Direct2dClasses.h"
#include "render/GdipClasses.h"

#include <cmath>

// ---------------------------------------------------------------- enumerations

const TEnumInfo& DgrGraphicLibInfo() {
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
  static const TClassInfo Info =
      TClassBuilder<TDiagramControl>("TDiagramControl", &TComponent::StaticClassInfo()).Build();
  return Info;
}

TDiagramControl::TDiagramControl(TComponent* AOwner) : TComponent(AOwner) {
  FFont = new TFont;
  FFont->OnChange = [this](TPersistent*) { FontChanged(); };
  FHandles = new TStretchHandles(this);
  FLinkPointPen = new TPen;
  FLinkPointPen->SetColor(clBlue);
  FLinkPointPen->SetStyle(psSolid);
  FLinkPointPen->OnChange = [this](TPersistent*) { Redraw(); };
  FLinkPointBrush = new TBrush;
  FLinkPointBrush->SetColor(clBlack);
  FLinkPointBrush->SetStyle(bsSolid);
  FLinkPointBrush->OnChange = [this](TPersistent*) { Redraw(); };
  FHandlesAppearance = new THandlesAppearance;
  FDrawer = new TBlockDrawer;
  FDrawer->SetOriginalRect({0, 0, 100, 100});
  FTempDrawer = new TBlockDrawer;
  FTempDrawer->SetOriginalRect({0, 0, 100, 100});
  RecreateDgrDrawer();
}

TDiagramControl::~TDiagramControl() {
  Destroying();
  DetachFromDiagram();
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
  delete FLinkPointPen;
  FLinkPointPen = nullptr;
  delete FLinkPointBrush;
  FLinkPointBrush = nullptr;
  FreeDgrDrawer();
}

void TDiagramControl::DetachFromDiagram() {
  if (FDiagram) SetDiagram(nullptr);
}

void TDiagramControl::SetDiagram(TdgDiagram* Value) {
  if (Value == FDiagram) return;
  TdgDiagram* Old = FDiagram;
  FDiagram = Value;
  DiagramChanged(Old, Value);
  if (Old) Old->RemoveDControl(this);
  RecreateDgrDrawer();
  if (FDiagram) FDiagram->AddDControl(this);
}

void TDiagramControl::DiagramChanged(TdgDiagram* AOld, TdgDiagram* ANew) {
  if (ANew && FDiagramFont) ApplyDiagramFont();
}

void TDiagramControl::ApplyDiagramFont() {
  if (!FDiagram) return;
  FFont->Assign(FDiagram->Font());
  FDiagramFont = true;
}

void TDiagramControl::ApplyParentShowHint() {
  if (FDiagram && FParentShowHint) FShowHint = FDiagram->ShowHint();
}

void TDiagramControl::FontChanged() {
  FDiagramFont = false;
  Redraw();
}

void TDiagramControl::SetFont(const TFont* Value) {
  if (Value) FFont->Assign(Value);
}

void TDiagramControl::SetDiagramFont(bool Value) {
  if (Value) ApplyDiagramFont();
  FDiagramFont = Value;
}

void TDiagramControl::SetShowHint(bool Value) {
  if (FShowHint == Value) return;
  FShowHint = Value;
  FParentShowHint = false;
}

void TDiagramControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  ApplyParentShowHint();
}

bool TDiagramControl::Selected() const {
  return FSelected && CanSelect();
}

void TDiagramControl::SetSelected(bool Value) {
  if (!CanSelect()) Value = false;
  if (Value == FSelected || (Value && !IsVisible())) return;
  FSelected = Value;
  if (FDiagram) FDiagram->ControlSelectionChanged(this, Value);
  SelectedChanged();
  Redraw();
}

bool TDiagramControl::IsVisible() const {
  return FVisible && FDiagram && FDiagram->LayerActive(FLayerInteger) && !FCollapsed;
}

void TDiagramControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (!IsVisible()) SetSelected(false);
  Redraw();
}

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

bool TDiagramControl::NonEditable() const {
  return FDiagram && FDiagram->DesignMode() == ddmNonEditable;
}

bool TDiagramControl::Permitted(TControlRestriction R) const {
  return !NonEditable() && !HasRestriction(FRestrictions, R);
}

bool TDiagramControl::CanMove() const {
  return Permitted(crNoMove);
}
bool TDiagramControl::CanResize() const {
  return Permitted(crNoResize);
}
bool TDiagramControl::CanRotate() const {
  return Permitted(crNoRotation);
}
bool TDiagramControl::CanMoveRotCenter() const {
  return Permitted(crNoRotCenterMove);
}
bool TDiagramControl::CanEdit() const {
  return Permitted(crNoEdit);
}
bool TDiagramControl::CanLink() const {
  return Permitted(crNoLink);
}
bool TDiagramControl::CanSelect() const {
  return Permitted(crNoSelect);
}
bool TDiagramControl::CanCopy() const {
  return Permitted(crNoClipboard);
}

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

void TDiagramControl::SetPaintMode(TDControlPaintMode Value) {
  FIntPaintMode = Value;
  if (AsMember())
    if (TDiagramControl* G = PaintModeGroup()) G->SetPaintMode(Value);
}

TDgrGraphicLib TDiagramControl::EffectiveGraphicLib() const {
  if (FCustomGraphicLib || !FDiagram) return FGraphicLib;
  return FDiagram->GraphicLib();
}

void TDiagramControl::SetGraphicLib(TDgrGraphicLib Value) {
  if (Value == EffectiveGraphicLib()) return;
  FGraphicLib = Value;
  FCustomGraphicLib = true;
  RecreateDgrDrawer();
  Redraw();
}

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
  FTempPath = FDgrDrawer->CreatePath();
  FDgrDrawer->SetSourceRect(Source);
}

void TDiagramControl::FreeDgrDrawer() {
  delete FTempPath;
  FTempPath = nullptr;
  delete FDgrDrawer;
  FDgrDrawer = nullptr;
}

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
  TEngineDetach Detach{this};
  FDrawer->SetCanvas(ACanvas);
  const TDiagramDrawInfo Info{ACanvas, FDrawer, FDgrDrawer};
  Paint(Info);
  DrawLinkPoints(Info);
}

void TDiagramControl::DrawLinkPoints(const TDiagramDrawInfo& AInfo) {
  // The control has no link points of its own yet.
}

void TDiagramControl::MakeVisible() {
  if (FDiagram) FDiagram->MakeControlVisible(this);
}

void TDiagramControl::BringToFront() {
  if (FDiagram) FDiagram->BringToFront(this);
}

void TDiagramControl::SendToBack() {
  if (FDiagram) FDiagram->SendToBack(this);
}

void TDiagramControl::Redraw() {
  if (FDiagram) FDiagram->Redraw();
}

void TDiagramControl::TextCellsChanged() {
  Redraw();
}

void TDiagramControl::AngleChanged(double AOldAngle, double ANewAngle) {
  UpdateTextCells();
}

void TDiagramControl::LinkAdded(TCustomDiagramLine* ALink, TLinkPoint* ALinkPoint) {
  if (OnLinkAdded) OnLinkAdded(this, this, ALink, ALinkPoint);
  if (FDiagram && FDiagram->OnLinkAdded) FDiagram->OnLinkAdded(FDiagram, this, ALink, ALinkPoint);
}

void TDiagramControl::LinkRemoved(TCustomDiagramLine* ALink, TLinkPoint* ALinkPoint) {
  if (OnLinkRemoved) OnLinkRemoved(this, this, ALink, ALinkPoint);
  if (FDiagram && !FDiagram->IsDestroying() && FDiagram->OnLinkRemoved)
    FDiagram->OnLinkRemoved(FDiagram, this, ALink, ALinkPoint);
}

// ---------------------------------------------------------------- streaming

void TDiagramControl::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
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
  if (auto* D = dynamic_cast<TdgDiagram*>(Reader->Parent())) SetDiagram(D);
}

void TDiagramControl::Loaded() {
  TComponent::Loaded();
  if (FDiagramFont) ApplyDiagramFont();
  UpdateTextCells();
}

TComponent* TDiagramControl::GetParentComponent() const {
  return FDiagram;
}

void TDiagramControl::SetParentComponent(TComponent* Value) {
  if (IsLoading()) return;
  if (auto* D = dynamic_cast<TdgDiagram*>(Value)) SetDiagram(D);
}

TDot TDiagramControl::HandleDiagramPoint(TStretchHandle* AHandle) {
  return AHandle ? AHandle->OrPoint() : NullDot;
}

void TDiagramControl::DrawHandles(const TDiagramDrawInfo& AInfo) {
  for (int I = 0; I < FHandles->Count(); ++I) {
    TStretchHandle* H = FHandles->Items(I);
    if (H->Visible()) DrawHandle(AInfo, H);
  }
}
