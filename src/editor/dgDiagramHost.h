// The editor's side of IDiagramHost: each operation forwards to the editor.
// Only the editor's own sources include this header.
#pragma once

#include "editor/dgDiagram.h"
#include "model/DiagramHost.h"

// A final adapter that implements IDiagramHost for one TdgDiagram. It holds a fixed pointer to the
// diagram and never deletes it.
class TdgDiagram::THost final : public IDiagramHost {
 public:
  // Methods dereference the diagram without checking it, so ADiagram must be non-null and stay
  // alive for as long as the host is used.
  explicit THost(TdgDiagram* ADiagram) : D(ADiagram) {}

  // Diagram and ParentComponent both return the same diagram, the second one typed as a
  // TComponent.
  TdgDiagram* Diagram() override { return D; }
  TComponent* ParentComponent() override { return D; }

  void AddDControl(TDiagramControl* ADControl) override;
  void RemoveDControl(TDiagramControl* ADControl) override;
  void InsertBlock(TCustomDiagramBlock* ABlock) override;
  void ExtractBlock(TCustomDiagramBlock* ABlock) override;
  void InsertLink(TCustomDiagramLine* ALink) override;
  void ExtractLink(TCustomDiagramLine* ALink) override;
  void ControlRenamed(TDiagramControl* ADControl, const QString& AOldName) override;
  int DControlCount() const override;
  TDiagramControl* DControls(int Index) const override;
  int SelectedCount(TDiagramControlFilter AFilter) const override;
  TDiagramControl* Selecteds(int Index) const override;
  void BeginUpdateSel() override;
  void EndUpdateSel() override;

  void Redraw() override;
  void Modified() override;
  void RecalcExtent() override;
  void ControlGeometryChanged(TDiagramControl* ADControl) override;
  void ControlSelectionChanged(TDiagramControl* ADControl, bool ASelected) override;
  void ControlCursorModeChanged(TDiagramControl* ADControl, bool ACursorMode) override;
  void BringToFront(TDiagramControl* ADControl) override;
  void SendToBack(TDiagramControl* ADControl) override;
  void MakeControlVisible(TDiagramControl* ADControl) override;
  bool IsUpdatingPos() const override;
  void BeginUpdatePos() override;
  void EndUpdatePos() override;
  bool IsInternalUpdating() const override;
  bool IsClearing() const override;

  using IDiagramHost::CanvasToClient;
  using IDiagramHost::ClientToCanvas;
  TDot ClientToCanvas(TDot P) const override;
  TDot CanvasToClient(TDot P) const override;
  double ScreenDPIRatio() const override;
  double ZoomRatio() const override;
  float PrintConvY() const override;
  double AdjustRatioY() const override;
  TPaintStyle PaintStyle() const override;

  TDiagramDesignMode DesignMode() const override;
  TDiagramHandlesStyle HandlesStyle() const override;
  TDiagramSelectionMode SelectionMode() const override;
  bool UsesSelectionFrame() const override;
  TDgrGraphicLib GraphicLib() const override;
  bool ShowLinkPoints() const override;
  bool ShowCrossIndicators() const override;
  bool FixedSideLines() const override;
  bool AutomaticNodes() const override;
  bool StoreEmptyCells() const override;
  bool ShowHint() const override;
  TFont* Font() const override;
  TTextCell* EditingCell() const override;
  void EditControlText(TDiagramControl* ADControl) override;
  void CloseEditor(bool AUpdate) override;
  void EditingCellChanged() override;

  bool LayerActive(int ALayer) const override;
  TDiagramLayer* FindLayer(const QString& AName) const override;
  bool OwnsLayer(const TDiagramLayer* ALayer) const override;
  bool LayerVisible(const TDiagramLayer* ALayer) const override;
  bool LayerEditable(const TDiagramLayer* ALayer) const override;
  QString LayerName(const TDiagramLayer* ALayer) const override;

  // These hooks let controls reach the diagram's user event handlers. DoBlockPaintEvent reports
  // whether a handler drew the block through APainted.
  bool HasLinkPointHook() const override;
  bool DoDrawLinkPoint(TCanvas* ACanvas, TLinkPoint* ALinkPoint, TPoint APoint) override;
  void DoBlockPaintEvent(TBlockPaintEvent AEvent, TCustomDiagramBlock* ABlock,
                         const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo,
                         bool& APainted) override;
  TDotArray GetSurroundPts(TCustomDiagramBlock* ABlock) const override;
  void SetClipRegion(TCanvas* ACanvas, const QRegion& ARegion) override;
  void ResetClipRegion(TCanvas* ACanvas) override;

  void DoLinkAdded(TDiagramControl* ADControl, TCustomDiagramLine* ALink,
                   TLinkPoint* ALinkPoint) override;
  void DoLinkRemoved(TDiagramControl* ADControl, TCustomDiagramLine* ALink,
                     TLinkPoint* ALinkPoint) override;

 private:
  // This pointer is set once in the constructor and never reseated.
  TdgDiagram* const D;
};
