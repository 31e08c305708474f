// What a diagram control asks of the editor it is placed in. The editor
// implements it; a test may give a control any other host.
#pragma once

#include "geometry/DiagramUtils.h"
#include "geometry/Types.h"
#include "model/DiagramTypes.h"
#include "render/DgrClasses.h"

#include <QString>

class QRegion;
class TCanvas;
class TComponent;
class TCustomDiagramBlock;
class TCustomDiagramLine;
class TDiagramControl;
class TDiagramLayer;
class TFont;
class TLinkPoint;
class TTextCell;
class TdgDiagram;
struct TDiagramDrawBlockInfo;
struct TDiagramDrawInfo;

// The editor's block painting events, in the order a block fires them.
enum TBlockPaintEvent { bpDrawBlock, bpDrawShape, bpAfterDrawBlock };

class IDiagramHost {
 public:
  virtual ~IDiagramHost() = default;

  // ---- identity
  // The editor behind the host; none for a host that is not an editor.
  virtual TdgDiagram* Diagram() = 0;
  // The component the controls are streamed as children of.
  virtual TComponent* ParentComponent() = 0;

  // ---- membership: a control joins with AddDControl after its DiagramChanged
  // and leaves with RemoveDControl after it; blocks and lines also keep their lists.
  virtual void AddDControl(TDiagramControl* ADControl) = 0;
  virtual void RemoveDControl(TDiagramControl* ADControl) = 0;
  virtual void InsertBlock(TCustomDiagramBlock* ABlock) = 0;
  virtual void ExtractBlock(TCustomDiagramBlock* ABlock) = 0;
  virtual void InsertLink(TCustomDiagramLine* ALink) = 0;
  virtual void ExtractLink(TCustomDiagramLine* ALink) = 0;
  // A control of the lists was renamed.
  virtual void ControlRenamed(TDiagramControl* ADControl, const QString& AOldName) {}
  virtual int DControlCount() const = 0;
  virtual TDiagramControl* DControls(int Index) const = 0;
  virtual int SelectedCount(TDiagramControlFilter AFilter = cfAll) const = 0;
  // In selection order; null out of range.
  virtual TDiagramControl* Selecteds(int Index) const = 0;
  // The selection update bracket (one pair of selection events per batch).
  virtual void BeginUpdateSel() = 0;
  virtual void EndUpdateSel() = 0;

  // ---- a control changed
  virtual void Redraw() = 0;
  virtual void Modified() = 0;
  virtual void RecalcExtent() = 0;
  // The control's rectangles may have changed.
  virtual void ControlGeometryChanged(TDiagramControl* ADControl) = 0;
  // Its Selected flag changed.
  virtual void ControlSelectionChanged(TDiagramControl* ADControl, bool ASelected) = 0;
  // It entered (true) or left (false) a cursor paint mode.
  virtual void ControlCursorModeChanged(TDiagramControl* ADControl, bool ACursorMode) = 0;
  virtual void BringToFront(TDiagramControl* ADControl) = 0;
  virtual void SendToBack(TDiagramControl* ADControl) = 0;
  virtual void MakeControlVisible(TDiagramControl* ADControl) = 0;
  virtual bool IsUpdatingPos() const = 0;
  // The position update bracket: extent and repaint once, at the outermost end.
  virtual void BeginUpdatePos() = 0;
  virtual void EndUpdatePos() = 0;
  virtual bool IsInternalUpdating() const = 0;
  // Every control is being destroyed (Clear, or the editor going away): a
  // line whose anchor leaves keeps its route, as it goes too.
  virtual bool IsClearing() const { return false; }

  // ---- coordinates: diagram units to canvas pixels for the current paint style
  virtual TDot ClientToCanvas(TDot P) const = 0;
  virtual TDot CanvasToClient(TDot P) const = 0;
  TPoint ClientToCanvas(TPoint P) const { return DotToPoint(ClientToCanvas(PointToDot(P))); }
  TSquare ClientToCanvas(const TSquare& R) const {
    const TDot A = ClientToCanvas(R.TopLeft()), B = ClientToCanvas(R.BottomRight());
    return {A.X, A.Y, B.X, B.Y};
  }
  TSquare CanvasToClient(const TSquare& R) const {
    const TDot A = CanvasToClient(R.TopLeft()), B = CanvasToClient(R.BottomRight());
    return {A.X, A.Y, B.X, B.Y};
  }
  virtual double ScreenDPIRatio() const = 0;
  virtual double ZoomRatio() const = 0;
  virtual float PrintConvY() const = 0;
  virtual double AdjustRatioY() const = 0;
  virtual TPaintStyle PaintStyle() const = 0;

  // ---- settings
  virtual TDiagramDesignMode DesignMode() const = 0;
  virtual TDiagramHandlesStyle HandlesStyle() const = 0;
  virtual TDiagramSelectionMode SelectionMode() const = 0;
  // A multiple selection is handled through the selection frame now.
  virtual bool UsesSelectionFrame() const = 0;
  virtual TDgrGraphicLib GraphicLib() const = 0;
  virtual bool ShowLinkPoints() const = 0;
  virtual bool ShowCrossIndicators() const = 0;
  virtual bool FixedSideLines() const = 0;
  virtual bool AutomaticNodes() const = 0;
  // Whether lines whose text cells are all empty still stream them.
  virtual bool StoreEmptyCells() const { return true; }
  virtual bool ShowHint() const = 0;
  virtual TFont* Font() const = 0;
  // The cell being edited in place, which the controls do not draw.
  virtual TTextCell* EditingCell() const = 0;
  // In-place editing: a control asks to have its text edited; the edited
  // cell (or its control) is going, so the editor closes without its text;
  // the edited cell's alignment or font changed.
  virtual void EditControlText(TDiagramControl* ADControl) { (void)ADControl; }
  virtual void CloseEditor(bool AUpdate) { (void)AUpdate; }
  virtual void EditingCellChanged() {}

  // ---- layers
  virtual bool LayerActive(int ALayer) const = 0;
  // The named layer, none for an unknown or empty name.
  virtual TDiagramLayer* FindLayer(const QString& AName) const = 0;
  virtual bool OwnsLayer(const TDiagramLayer* ALayer) const = 0;
  virtual bool LayerVisible(const TDiagramLayer* ALayer) const = 0;
  virtual bool LayerEditable(const TDiagramLayer* ALayer) const = 0;
  virtual QString LayerName(const TDiagramLayer* ALayer) const = 0;

  // ---- painting: the editor's events and clip helpers
  // Whether link points go through DoDrawLinkPoint.
  virtual bool HasLinkPointHook() const = 0;
  // True when the hook drew the point itself.
  virtual bool DoDrawLinkPoint(TCanvas* ACanvas, TLinkPoint* ALinkPoint, TPoint APoint) = 0;
  // APainted is passed on to the handler, which may set it.
  virtual void DoBlockPaintEvent(TBlockPaintEvent AEvent, TCustomDiagramBlock* ABlock,
                                 const TDiagramDrawInfo& AInfo,
                                 const TDiagramDrawBlockInfo& ABlockInfo, bool& APainted) = 0;
  // A replacement outline for the block; empty for none.
  virtual TDotArray GetSurroundPts(TCustomDiagramBlock* ABlock) const = 0;
  virtual void SetClipRegion(TCanvas* ACanvas, const QRegion& ARegion) = 0;
  virtual void ResetClipRegion(TCanvas* ACanvas) = 0;

  // ---- links: a line end was anchored to (or released from) ADControl
  virtual void DoLinkAdded(TDiagramControl* ADControl, TCustomDiagramLine* ALink,
                           TLinkPoint* ALinkPoint) = 0;
  virtual void DoLinkRemoved(TDiagramControl* ADControl, TCustomDiagramLine* ALink,
                             TLinkPoint* ALinkPoint) = 0;
};

// The editor's host (defined by the editor); none for none.
IDiagramHost* DiagramHostOf(TdgDiagram* ADiagram);
// The host of AComponent when it is an editor, else none.
IDiagramHost* DiagramHostOfComponent(TComponent* AComponent);
