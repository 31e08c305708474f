/*
 * Implements IDiagramHost for the editor, so diagram controls reach their TdgDiagram through one
 * interface. Nearly every method forwards straight to the diagram D. A few add their own handling:
 * cursor-mode counting, skipping the editor close and the link-removed handler while the diagram
 * is being destroyed, and dispatching block paint events to the matching handler. The free helpers
 * return the host of a diagram, or null when they are given no diagram.
 */
#include "editor/dgDiagramHost.h"

#include "editor/DiagramLayers.h"

// Hands out the raw host pointer; the diagram keeps ownership of it.
IDiagramHost* TdgDiagram::Host() const {
  return FHost.get();
}

IDiagramHost* DiagramHostOf(TdgDiagram* ADiagram) {
  return ADiagram ? ADiagram->Host() : nullptr;
}

// The dynamic_cast yields null for any component that is not a diagram, so the result is null in
// that case too.
IDiagramHost* DiagramHostOfComponent(TComponent* AComponent) {
  return DiagramHostOf(dynamic_cast<TdgDiagram*>(AComponent));
}

// ---------------------------------------------------------------- membership

void TdgDiagram::THost::AddDControl(TDiagramControl* ADControl) {
  // The membership and selection operations that follow pass their arguments unchanged to the
  // diagram's methods of the same name.
  D->AddDControl(ADControl);
}
void TdgDiagram::THost::RemoveDControl(TDiagramControl* ADControl) {
  D->RemoveDControl(ADControl);
}
void TdgDiagram::THost::ControlRenamed(TDiagramControl* ADControl, const QString& AOldName) {
  D->ControlRenamed(ADControl, AOldName);
}
void TdgDiagram::THost::InsertBlock(TCustomDiagramBlock* ABlock) {
  D->InsertBlock(ABlock);
}
void TdgDiagram::THost::ExtractBlock(TCustomDiagramBlock* ABlock) {
  D->ExtractBlock(ABlock);
}
void TdgDiagram::THost::InsertLink(TCustomDiagramLine* ALink) {
  D->InsertLink(ALink);
}
void TdgDiagram::THost::ExtractLink(TCustomDiagramLine* ALink) {
  D->ExtractLink(ALink);
}
int TdgDiagram::THost::DControlCount() const {
  return D->DControlCount();
}
TDiagramControl* TdgDiagram::THost::DControls(int Index) const {
  return D->DControls(Index);
}
int TdgDiagram::THost::SelectedCount(TDiagramControlFilter AFilter) const {
  return D->SelectedCount(AFilter);
}
TDiagramControl* TdgDiagram::THost::Selecteds(int Index) const {
  return D->Selecteds(Index);
}
void TdgDiagram::THost::BeginUpdateSel() {
  D->BeginUpdateSel();
}
void TdgDiagram::THost::EndUpdateSel() {
  D->EndUpdateSel();
}
void TdgDiagram::THost::BeginUpdatePos() {
  D->BeginUpdatePos();
}
void TdgDiagram::THost::EndUpdatePos() {
  D->EndUpdatePos();
}

// ---------------------------------------------------------------- a control changed

void TdgDiagram::THost::Redraw() {
  D->Redraw();
}
void TdgDiagram::THost::Modified() {
  D->Modified();
}
void TdgDiagram::THost::RecalcExtent() {
  D->RecalcExtent();
}
void TdgDiagram::THost::ControlGeometryChanged(TDiagramControl* ADControl) {
  D->ControlGeometryChanged(ADControl);
}
void TdgDiagram::THost::ControlSelectionChanged(TDiagramControl* ADControl, bool ASelected) {
  D->ControlSelectionChanged(ADControl, ASelected);
}
void TdgDiagram::THost::ControlCursorModeChanged(TDiagramControl* ADControl, bool ACursorMode) {
  // Only listed controls are counted (AddDControl and RemoveDControl count the others).
  if (ADControl->FOrder >= 0) D->FCursorModeCount += ACursorMode ? 1 : -1;
}
void TdgDiagram::THost::BringToFront(TDiagramControl* ADControl) {
  D->BringToFront(ADControl);
}
void TdgDiagram::THost::SendToBack(TDiagramControl* ADControl) {
  D->SendToBack(ADControl);
}
void TdgDiagram::THost::MakeControlVisible(TDiagramControl* ADControl) {
  D->MakeControlVisible(ADControl);
}
bool TdgDiagram::THost::IsUpdatingPos() const {
  return D->IsUpdatingPos();
}
bool TdgDiagram::THost::IsInternalUpdating() const {
  return D->IsInternalUpdating();
}
bool TdgDiagram::THost::IsClearing() const {
  // This reads the diagram's clearing flag directly rather than calling a method on it.
  return D->FClearing;
}

// ---------------------------------------------------------------- coordinates

TDot TdgDiagram::THost::ClientToCanvas(TDot P) const {
  return D->ClientToCanvas(P);
}
TDot TdgDiagram::THost::CanvasToClient(TDot P) const {
  return D->CanvasToClient(P);
}
double TdgDiagram::THost::ScreenDPIRatio() const {
  return D->ScreenDPIRatio();
}
double TdgDiagram::THost::ZoomRatio() const {
  return D->ZoomRatio();
}
float TdgDiagram::THost::PrintConvY() const {
  return D->PrintConvY();
}
double TdgDiagram::THost::AdjustRatioY() const {
  return D->AdjustRatioY();
}
TPaintStyle TdgDiagram::THost::PaintStyle() const {
  return D->PaintStyle();
}

// ---------------------------------------------------------------- settings

TDiagramDesignMode TdgDiagram::THost::DesignMode() const {
  return D->DesignMode();
}
TDiagramHandlesStyle TdgDiagram::THost::HandlesStyle() const {
  return D->HandlesStyle();
}
TDiagramSelectionMode TdgDiagram::THost::SelectionMode() const {
  return D->SelectionMode();
}

bool TdgDiagram::THost::UsesSelectionFrame() const {
  return D->UsesSelectionFrame();
}
TDgrGraphicLib TdgDiagram::THost::GraphicLib() const {
  return D->GraphicLib();
}
bool TdgDiagram::THost::ShowLinkPoints() const {
  return D->ShowLinkPoints();
}
bool TdgDiagram::THost::ShowCrossIndicators() const {
  return D->ShowCrossIndicators();
}
bool TdgDiagram::THost::FixedSideLines() const {
  return D->FixedSideLines();
}
bool TdgDiagram::THost::AutomaticNodes() const {
  return D->AutomaticNodes();
}

bool TdgDiagram::THost::StoreEmptyCells() const {
  return D->StoreEmptyCells();
}
bool TdgDiagram::THost::ShowHint() const {
  return D->ShowHint();
}
TFont* TdgDiagram::THost::Font() const {
  return D->Font();
}
TTextCell* TdgDiagram::THost::EditingCell() const {
  return D->EditingCell();
}
void TdgDiagram::THost::EditControlText(TDiagramControl* ADControl) {
  D->EditControlText(ADControl);
}
void TdgDiagram::THost::CloseEditor(bool AUpdate) {
  // Skipped while the diagram is being destroyed, so a control that closes the editor during
  // teardown does not call into a diagram that is going away.
  if (!D->IsDestroying()) D->CloseEditor(AUpdate);
}
void TdgDiagram::THost::EditingCellChanged() {
  D->EditingCellChanged();
}

// ---------------------------------------------------------------- layers

bool TdgDiagram::THost::LayerActive(int ALayer) const {
  return D->LayerActive(ALayer);
}
TDiagramLayer* TdgDiagram::THost::FindLayer(const QString& AName) const {
  return D->Layers()->FindByName(AName);
}
bool TdgDiagram::THost::OwnsLayer(const TDiagramLayer* ALayer) const {
  // OwnsLayer accepts null and returns false for it. The other layer queries dereference ALayer,
  // so they need a non-null layer.
  return ALayer && ALayer->Diagram() == D;
}
bool TdgDiagram::THost::LayerVisible(const TDiagramLayer* ALayer) const {
  return ALayer->Visible();
}
bool TdgDiagram::THost::LayerEditable(const TDiagramLayer* ALayer) const {
  return ALayer->Editable();
}
QString TdgDiagram::THost::LayerName(const TDiagramLayer* ALayer) const {
  return ALayer->LayerName();
}

// ---------------------------------------------------------------- painting

bool TdgDiagram::THost::HasLinkPointHook() const {
  // True when an OnDrawLinkPoint handler is assigned, which lets callers skip the per-point call
  // when none is set.
  return bool(D->OnDrawLinkPoint);
}

bool TdgDiagram::THost::DoDrawLinkPoint(TCanvas* ACanvas, TLinkPoint* ALinkPoint, TPoint APoint) {
  // Starts false, so without a handler, or when the handler leaves it unset, the call returns
  // false.
  bool Done = false;
  if (D->OnDrawLinkPoint) D->OnDrawLinkPoint(D, ACanvas, ALinkPoint, APoint, Done);
  return Done;
}

void TdgDiagram::THost::DoBlockPaintEvent(TBlockPaintEvent AEvent, TCustomDiagramBlock* ABlock,
                                          const TDiagramDrawInfo& AInfo,
                                          const TDiagramDrawBlockInfo& ABlockInfo, bool& APainted) {
  // Each event kind selects its handler field. An unlisted kind, or a handler that is not
  // assigned, leaves APainted as the caller passed it.
  const TDrawBlockEvent* Event = nullptr;
  switch (AEvent) {
    case bpDrawBlock:
      Event = &D->OnDrawBlock;
      break;
    case bpDrawShape:
      Event = &D->OnDrawShape;
      break;
    case bpAfterDrawBlock:
      Event = &D->OnAfterDrawBlock;
      break;
  }
  if (Event && *Event) (*Event)(D, ABlock, AInfo, ABlockInfo, APainted);
}

TDotArray TdgDiagram::THost::GetSurroundPts(TCustomDiagramBlock* ABlock) const {
  return D->GetSurroundPts(ABlock);
}
void TdgDiagram::THost::SetClipRegion(TCanvas* ACanvas, const QRegion& ARegion) {
  D->SetClipRegion(ACanvas, ARegion);
}
void TdgDiagram::THost::ResetClipRegion(TCanvas* ACanvas) {
  D->ResetClipRegion(ACanvas);
}

// ---------------------------------------------------------------- links

void TdgDiagram::THost::DoLinkAdded(TDiagramControl* ADControl, TCustomDiagramLine* ALink,
                                    TLinkPoint* ALinkPoint) {
  // OnLinkAdded fires whenever it is assigned. OnLinkRemoved below is also suppressed while the
  // diagram is being destroyed.
  if (D->OnLinkAdded) D->OnLinkAdded(D, ADControl, ALink, ALinkPoint);
}
void TdgDiagram::THost::DoLinkRemoved(TDiagramControl* ADControl, TCustomDiagramLine* ALink,
                                      TLinkPoint* ALinkPoint) {
  if (!D->IsDestroying() && D->OnLinkRemoved) D->OnLinkRemoved(D, ADControl, ALink, ALinkPoint);
}
