// TdgDiagram, the diagram editor component: the container of the diagram
// controls, their naming and ordering, the update counters that batch repaints
// and notifications, and the subscribers that follow the diagram.
#pragma once

#include "model/DiagramControl.h"
#include "model/DiagramTypes.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "print/ExportArea.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class TStretchHandle;
class TCustomDiagramBlock;
class TCustomDiagramLine;
class TLinkPoint;
class TDiagramLayer;
class TDiagramLayers;
class TSnapGrid;
class TDiagramRuler;
class TPageLines;
class TDiagramBackground;
class TDiagramScrollBar;
class TCanvas;
class TWindowBuffer;
class TControlIndex;
class TControlNames;
class IDiagramHost;
class TDiagramSelection;
class TMouseOperation;
class TGroupBlock;
class TSelectionBlock;
class TDiagramMemo;
class TTextCell;
class TDiagramUndoStack;
class TBitmap;
class TDiagramLayout;
class TDiagramPageSettings;
class TDiagramPrintSettings;
class TDiagramPrinter;

// ---------------------------------------------------------------- enumerations

enum TDiagramEventType {
  etSelectionChanging,
  etSelectionChanged,
  etControlSelected,
  etControlUnselected
};
enum TMouseState {
  msBrowsing,
  msSelecting,
  msInserting,
  msToInsert,
  msMoving,
  msLink,
  msResizing,
  msToDraw,
  msDrawing,
  msToPan,
  msPanning,
  msClickingNode,
  msToZoom,
  msZooming
};
enum TDiagramMeasUnit { duMili, duCenti, duInch };
enum TMouseWheelMode { mwOff, mwHorizontal, mwVertical };
enum TDiagramKeyAction { kaEscape, kaMove, kaPage, kaResize, kaSelect };
using TDiagramKeyActions = uint8_t;  // bit i stands for TDiagramKeyAction i
enum TDiagramDragStyle { dsOutline, dsShape };
enum TMovementRestriction { mrBlocks, mrLineHandles };
using TMovementRestrictions = uint8_t;  // bit i stands for TMovementRestriction i
enum TBorderStyle { bsNone, bsSingle };

constexpr TDiagramKeyActions AllKeyActions = 0x1F;
constexpr TMovementRestrictions AllMovementRestrictions = 0x03;

const TEnumInfo& DiagramMeasUnitInfo();
const TEnumInfo& MouseWheelModeInfo();
const TEnumInfo& DiagramKeyActionInfo();
const TEnumInfo& DiagramDragStyleInfo();
const TEnumInfo& MovementRestrictionInfo();
const TEnumInfo& BorderStyleInfo();

// ---------------------------------------------------------------- events

using TDiagramNotifyEvent = std::function<void(TPersistent* Sender)>;
using TDControlEvent = std::function<void(TPersistent* Sender, TDiagramControl* ADControl)>;
using TDiagramBlockEvent = std::function<void(TPersistent* Sender, TCustomDiagramBlock* ABlock)>;
using TDiagramLinkEvent = std::function<void(TPersistent* Sender, TCustomDiagramLine* ALink)>;
using TFindDControlNameEvent = std::function<void(TPersistent* Sender, TComponent* AComponent,
                                                  const QString& ABaseName, QString& AName)>;
using TBeforeCreateControlEvent = std::function<void(
    TPersistent* Sender, const QString& ADControlID, QString& AComponentBaseName)>;
using TDrawLinkPointEvent =
    std::function<void(TPersistent* Sender, TCanvas* ACanvas, TLinkPoint* ALinkPoint, TPoint APoint,
                       bool& DrawingDone)>;
using TAcceptAnchorEvent =
    std::function<void(TPersistent* Sender, TLinkPoint* ALink, TLinkPoint* AAnchor, bool& Accept)>;
using TDiagramCanvasEvent = std::function<void(TPersistent* Sender, TCanvas* ACanvas)>;
using TDiagramDesignEvent =
    std::function<void(TPersistent* Sender, TDiagramEventType AEventType, intptr_t Info)>;

// What NotifySubscribers tells; subscribers receive it as a byte.
enum TDiagramNotifyKind : uint8_t { dnRefresh, dnGraphicLibChanged };

// Toolbars and other followers of a diagram (kinds: TDiagramNotifyKind). A
// subscriber removes itself before it goes away.
class IDiagramSubscriber {
 public:
  virtual ~IDiagramSubscriber() = default;
  virtual void DiagramNotify(uint8_t AKind) = 0;
};

// ---------------------------------------------------------------- TdgDiagram

// The lists reference the controls; the controls belong to their owner (for
// controls the editor creates, the diagram's owner) and leave the lists when
// they are destroyed or moved to another diagram.
class TdgDiagram : public QWidget, public TComponent {
  Q_OBJECT
  T_CLASS(TdgDiagram)
 public:
  explicit TdgDiagram(TComponent* AOwner = nullptr, QWidget* AParent = nullptr);
  ~TdgDiagram() override;

  // Also names the widget.
  void SetName(const QString& NewName) override;

  // ---- lists
  int BlockCount() const { return static_cast<int>(FBlocks.size()); }
  TCustomDiagramBlock* Blocks(int Index) const;
  int LinkCount() const { return static_cast<int>(FLinks.size()); }
  TCustomDiagramLine* Links(int Index) const;
  int DControlCount() const { return static_cast<int>(FDControls.size()); }
  TDiagramControl* DControls(int Index) const;
  TDiagramControl* Selecteds(int Index) const;
  int SelectedCount(TDiagramControlFilter AFilter = cfAll) const;
  // The selection: its list, update bracket and queries.
  TDiagramSelection* Selection() const { return FSelection.get(); }

  // ---- lookup and naming
  TDiagramControl* FindDControl(const QString& AName) const;
  TCustomDiagramBlock* FindBlock(const QString& AName) const;
  QString FindCompName(TComponent* AComponent, const QString& ABaseName) const;
  TCustomDiagramLine* LinkBetweenBlocks(TCustomDiagramBlock* ABlock1,
                                        TCustomDiagramBlock* ABlock2) const;
  bool AreBlocksLinked(TCustomDiagramBlock* ABlock1, TCustomDiagramBlock* ABlock2) const;
  // The line class registered under ConnectionLineId; null when there is
  // none or it is no line.
  virtual const TClassInfo* ConnectionLineClass() const;
  const QString& ConnectionLineId() const { return FConnectionLineId; }
  void SetConnectionLineId(const QString& Value) { FConnectionLineId = Value; }

  // ---- ordering
  void BringToFront(TDiagramControl* ADControl);
  void SendToBack(TDiagramControl* ADControl);
  void BringToFront();
  void SendToBack();
  // Puts the controls in AOrder's stacking order; AOrder must hold exactly
  // the diagram's controls (else nothing changes and false is returned).
  bool ArrangeDControls(const std::vector<TDiagramControl*>& AOrder);
  void MoveControlIndex(TDiagramControl* ADControl, int NewIndex);

  // ---- entering and leaving (the controls call them through Host())
  // What the controls see of the editor.
  IDiagramHost* Host() const;
  void AddDControl(TDiagramControl* ADControl);
  void RemoveDControl(TDiagramControl* ADControl);

  void Clear(bool RestoreDefaults = true);
  void ClearDControls();
  void ResetDefaults();
  void CancelInsertingBlock();
  TDiagramControl* InsertDControl() const { return FInsertDControl; }

  // ---- batching
  void BeginUpdate();
  // -1, except for the outermost end with AOptimize: the number of repaint
  // requests recorded meanwhile.
  int EndUpdate(bool AOptimize = false);
  bool IsUpdating() const { return FUpdateCount > 0; }
  void BeginUpdatePos() { ++FUpdatingPos; }
  bool IsUpdatingPos() const { return FUpdatingPos > 0; }
  void EndUpdatePos();
  void BeginInternalUpdate() { ++FInternalUpdating; }
  void EndInternalUpdate();
  bool IsInternalUpdating() const { return FInternalUpdating > 0; }
  void BeginUpdateSel();
  void EndUpdateSel();
  virtual void Modified();

  // ---- subscribers
  void AddSubscriber(IDiagramSubscriber* ASubscriber);
  void RemoveSubscriber(IDiagramSubscriber* ASubscriber);
  void NotifySubscribers(TDiagramNotifyKind AKind);
  void RefreshToolbars() { NotifySubscribers(dnRefresh); }

  // ---- painting and extent
  void Redraw();
  void RecalcExtent();
  // Scrolls so that the centre of the control's rectangle is in the middle.
  void MakeControlVisible(TDiagramControl* AControl);
  bool Painting() const { return FPainting; }
  TPaintStyle PaintStyle() const { return FPaintStyle; }
  void SetPaintStyle(TPaintStyle Value) { FPaintStyle = Value; }

  // ---- painting pipeline
  // Draws the diagram on ACanvas for a paint style, shifted by AOffset
  // (diagram units; preview, print and bitmap styles).
  void PaintTo(TCanvas* ACanvas, TPaintStyle AStyle, TDot AOffset);
  // The one drawing routine of screen, preview, print and export.
  virtual void DrawDiagram(TCanvas* ACanvas);
  // Renders the diagram into the cache image; later paints show it frozen
  // with the dragged controls on top until UseCache is cleared.
  void BuildCache();
  bool UseCache() const { return FUseCache; }
  void SetUseCache(bool Value);
  bool DoingCache() const { return FDoingCache; }
  // What may be seen, in canvas pixels.
  TRect PaintArea(TCanvas* ACanvas) const;
  // The window's back buffer (its contents after the last paint).
  const QImage& BufferImage() const;
  // Renders the back buffer now if a repaint is pending.
  void RenderBuffer();
  bool PathDrawingMode() const { return FGraphicLib != dglGDI; }
  bool UseGdiPlus() const { return FGraphicLib == dglGDIPlus; }
  void SetUseGdiPlus(bool Value) { SetGraphicLib(Value ? dglGDIPlus : dglGDI); }
  TDiagramCanvasEvent OnBeforePaint;
  TDiagramCanvasEvent OnAfterPaint;
  // The editor's own helpers draw here, after OnAfterPaint.
  TDiagramCanvasEvent AfterPaintHook;

  // ---- export (dgDiagramExport.cpp)
  // Every export draws the whole diagram once in psBitmap style at the
  // current zoom: the picture is filled with ExportBackgroundColor, the
  // background is drawn, rulers, grid, page lines and handles are not.
  // File and stream errors raise EFCreateError / EStreamError with the
  // platform's message; a picture too large to allocate raises Exception.
  // The part of the diagram an export of that size covers.
  TExportArea ExportAreaOf(TExportSize AExportSize) const;
  // The screen's colour depth as a pixel format.
  TPixelFormat GetPixelFormat() const;
  // The export area drawn into a new image of that format.
  QImage ExportImage(TExportSize AExportSize, QImage::Format AFormat = QImage::Format_RGB32);
  // Rows AY to AY + AStrip.height() - 1 of the picture ExportImage draws,
  // drawn into AStrip (as wide as the picture, premultiplied ARGB), for
  // pictures made a strip at a time. The strips' pixels are those of the
  // whole picture but for the rounding of smoothed edges, which may differ
  // by a few levels where the strip moves them by whole pixels.
  void PaintExportRows(TExportSize AExportSize, int AY, QImage& AStrip);
  // ABitmap takes the picture in the screen's pixel format.
  void PaintToBitmap(TBitmap* ABitmap, TExportSize AExportSize);
  void CopyBitmapToClipboard(TExportSize AExportSize);
  // The picture as an image, with the enhanced metafile's bytes beside it
  // under "image/emf" and "image/x-emf".
  void CopyMetafileToClipboard(TExportSize AExportSize);
  void ExportAsBMP(const QString& AFileName, TExportSize AExportSize);
  void ExportAsBMPStream(QIODevice* AStream, TExportSize AExportSize);
  // The older Windows metafile format when the name ends in ".wmf" (any
  // case), else the enhanced format; the stream always gets the enhanced one.
  void ExportAsWMF(const QString& AFileName, TExportSize AExportSize);
  void ExportAsWMFStream(QIODevice* AStream, TExportSize AExportSize);
  // The enhanced metafile's bytes; its frame is the picture's size in
  // 0.01 mm on the screen.
  QByteArray ExportMetafile(TExportSize AExportSize);
  // 8 bits each of red, green, blue and alpha.
  void ExportAsPNG(const QString& AFileName, TExportSize AExportSize);
  void ExportAsSVG(const QString& AFileName, TExportSize AExportSize);
  // One page the size of the export area.
  void ExportAsPDF(const QString& AFileName, TExportSize AExportSize);
  // efAuto picks the format from the name's extension (ExportFormatForFileName).
  void ExportToFile(const QString& AFileName, TExportFormat AExportFormat = efAuto,
                    TExportSize AExportSize = esStandard);
  // ---- pages and printing (dgDiagramPrint.cpp)
  // The page the diagram is printed on; stored with the diagram.
  TDiagramPageSettings* PageSettings() const { return FPageSettings.get(); }
  // Copies every field of Value.
  void SetPageSettings(const TDiagramPageSettings* Value);
  // Copies, page list and title of print jobs.
  TDiagramPrintSettings* PrintSettings() const { return FPrintSettings.get(); }
  // The current printer of the process's list (the generic printer when no
  // device is installed); null only when the list's index is out of range.
  TDiagramPrinter* DPrinter() const;
  // Edits the page settings in their dialog; true when it closed with OK.
  bool PageSetupDlg();
  // The grid of printed pages: the diagram's extent cut into printable areas.
  int PageColCount() const;
  int PageRowCount() const;
  int PageCount() const { return PageColCount() * PageRowCount(); }
  // Prints every page (or the pages of the print settings' list) on the
  // current printer; false when no job was sent.
  bool Print(bool AShowDialog);
  // Draws page APageNo (from 1) into (ALeft, ATop, AWidth, AHeight) of
  // ACanvas: scaled to that size as a preview, else at the printer's scale.
  bool PrintToCanvas(TCanvas* ACanvas, int APageNo, int ALeft, int ATop, int AWidth, int AHeight,
                     bool AsPreview);
  // Page APageIdx (from 1) as an AWidth by AHeight picture with white
  // margins (0: the paper's size in printer pixels); null when the paper
  // has no size.
  QImage BuildPreviewBitmap(int APageIdx, int AWidth, int AHeight);
  // Shows the print preview window modally.
  void Preview();
  // Scale of preview and print paints.
  void SetPreviewZoom(double Value) { FPreviewZoom = Value; }
  // Set while PrintToCanvas draws.
  bool PrintingToCanvas() const { return FPrintToCanvas; }
  // Where a printed or previewed page may draw, in device pixels.
  const TRect& PrintClipRect() const { return FPrintClipRect; }
  // Device pixel offset of a page (from 1) in the page grid.
  TDot PageOffset(int APageNo) const;

  // ---- view: scrolling, zoom and extent
  TDiagramScrollBar* HorzScrollBar() const { return FHorzScrollBar; }
  TDiagramScrollBar* VertScrollBar() const { return FVertScrollBar; }
  // The drawing area in window pixels: inside the border, beside the bars.
  int ClientWidth() const;
  int ClientHeight() const;
  // Where the drawing area starts in the widget.
  QPoint ClientOrigin() const;
  // Visible sizes of the rulers (0 for a hidden one): the drawing area
  // starts that far right and down.
  int LeftRulerSize() const;
  int TopRulerSize() const;
  // Where the diagram is drawn on ACanvas: for the screen the client area
  // beside the rulers, otherwise the canvas's clip (or the paint area).
  QRect DrawingArea(TCanvas* ACanvas) const;
  void UpdateScrollBars();
  // Called by a scroll bar that the user moved.
  void ScrollBarMoved(TDiagramScrollBar* ABar);
  // Zoom on a rectangle in diagram units (a click-sized one steps the zoom table).
  void ZoomIn(const TSquare& ARect);
  void ZoomOut(const TSquare& ARect);
  // Fits every visible control into the window, AMargin pixels from its edges.
  void ZoomMoveToFit(int AMargin);
  // Largest rounded right and bottom of the controls' surround rectangles.
  int DiagramWidth() const;
  int DiagramHeight() const;
  // ---- units
  double ScreenDPI() const;
  double ClientToInches(double X) const { return X / ScreenDPI(); }
  double ClientToMilimeters(double X) const { return X / ScreenDPI() * 25.4; }
  double InchesToClient(double X) const { return ScreenDPI() * X; }
  double MilimetersToClient(double X) const { return ScreenDPI() * (X / 25.4); }
  double MeasUnitToMM(double AUnit) const;
  double MMToMeasUnit(double Amm) const;
  QString UnitSymbol() const;

  // ---- coordinates
  // Screen dots per inch / 96 (1 with IgnoreScreenDPI).
  double ScreenDPIRatio() const;
  // The dots per inch taken for the screen instead of the one the window is
  // on (0: that screen's); for hosts that know better, and for tests.
  int ForcedScreenDPI() const { return FForcedScreenDPI; }
  void SetForcedScreenDPI(int Value);
  // Diagram units to window pixels and back, for the current paint style.
  TDot ClientToCanvas(TDot P) const;
  TDot CanvasToClient(TDot P) const;
  TPoint ClientToCanvas(TPoint P) const;
  TPoint CanvasToClient(TPoint P) const;
  TRect ClientToCanvas(const TRect& R) const;
  TSquare ClientToCanvas(const TSquare& R) const;
  TSquare CanvasToClient(const TSquare& R) const;

  // ---- snapping
  // The grid every placement snaps to.
  TSnapGrid* SnapGrid() const { return FSnapGrid; }
  // With SnapToRuler, the grid takes the rulers' tick spacing (in units).
  void SnapGridFollowRulers();

  // ---- view accessories: rulers, page lines, background
  TDiagramRuler* TopRuler() const { return FTopRuler; }
  TDiagramRuler* LeftRuler() const { return FLeftRuler; }
  TPageLines* PageLines() const { return FPageLines; }
  TDiagramBackground* Background() const { return FBackground; }
  // A ruler changed: the grid follows, the drawing area moves, repaint.
  void RulerChanged(TDiagramRuler* ARuler);
  // Page size for the page lines in diagram units (0: from the page settings).
  int FixedPageWidth() const { return FFixedPageWidth; }
  void SetFixedPageWidth(int Value);
  int FixedPageHeight() const { return FFixedPageHeight; }
  void SetFixedPageHeight(int Value);
  // Page columns and rows the page lines show (0: as many as there is room for).
  int FixedPageCols() const { return FFixedPageCols; }
  void SetFixedPageCols(int Value);
  int FixedPageRows() const { return FFixedPageRows; }
  void SetFixedPageRows(int Value);
  // The page the page lines mark, in diagram units (pixels at 96 dots per
  // inch): the fixed width and height where set, else the printable area.
  TDot PageLinesPageSize() const;
  // The page grid: page size, and the fixed column and row counts, or
  // without them as many pages as cover the diagram (at least one).
  struct TPageGrid {
    double PageWidth = 0;
    double PageHeight = 0;
    int Cols = 0;
    int Rows = 0;
  };
  TPageGrid PageGrid() const;
  // Columns times page width by rows times page height, rounded (0 for a
  // page without size).
  TPoint PageGridSize() const;
  // With the grid active, APoint (a delta or position in diagram units)
  // rounded to the nearest grid multiple, halves to even; else unchanged.
  TDot SnapDeltaPoint(TDot APoint) const;
  // The same for a window pixel: snapped in diagram units, back to pixels.
  TDot SnapCanvasPoint(TDot APoint) const;

  // ---- undo (dgDiagramUndo.cpp; the stack is persistence/DiagramUndoStack.h)
  // Records the diagram after the action named AActionName. The editor calls
  // it at every point an action completes.
  virtual void PushUndoStack(const QString& AActionName);
  // Forgets every state; the diagram as it is becomes the base state.
  void ClearUndoStack();
  // Back or forward one state; the diagram is rebuilt from it, with nothing
  // selected, and redrawn. Nothing when there is no such state.
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // The names of the actions Undo would reverse and Redo would repeat;
  // empty when there is none.
  QString NextUndoAction() const;
  QString NextRedoAction() const;
  TDiagramUndoStack* UndoStack() const { return FUndoStack.get(); }

  // ---- selection frame
  // The frame drawn around a multiple selection in slmGroup mode, and
  // whether it takes part now (slmGroup with more than one selected control
  // that does not act as a group member). Created with the diagram, never in
  // its lists; it moves the selection when its handles are dragged.
  TCustomDiagramBlock* SelBlock() const { return FSelBlock; }
  bool UsesSelectionFrame() const;
  TSelectionBlock* SelectionFrame() const;

  // ---- groups and selection commands
  // The class AddGroup creates (a TGroupBlock descendant); null: TGroupBlock.
  const TClassInfo* CustomGroupBlockClass() const { return FCustomGroupBlockClass; }
  void SetCustomGroupBlockClass(const TClassInfo* Value) { FCustomGroupBlockClass = Value; }
  // A new, empty group owned by the diagram's owner, named from
  // "___dgrGroup___" and put into the diagram.
  TGroupBlock* AddGroup();
  // The selected controls that are not members yet become one group; with
  // fewer than two of them no group is made and null is returned.
  TGroupBlock* GroupSelectedBlocks();
  // Destroys the selected outermost groups; their members stay.
  void UngroupSelectedBlocks();
  // Destroys the selected controls that may be deleted (not crNoDelete, on
  // an editable layer); nothing with ddmNonEditable.
  void DeleteSelecteds();
  // Selects every visible control that is not a group member.
  void SelectAll();
  // The smallest rectangle around the outlines of the selected controls that
  // do not act as members (lines too unless ABlocksOnly), the points first
  // turned by -AAngle about their centroid.
  TSquare SelectionBounds(bool ABlocksOnly, double AAngle) const;

  // ---- dragging and the keyboard
  // (mouse/MoveOperation, mouse/HandleDragOperation, dgDiagramKeyboard.cpp)
  using TDiagramPointEvent = std::function<void(TPersistent* Sender, int X, int Y)>;
  // Around a drag of the selection; OnMoving at each step with the pointer pixel.
  TDiagramNotifyEvent OnBeforeMove;
  TDiagramPointEvent OnMoving;
  TDiagramNotifyEvent OnAfterMove;  // only when something moved
  // Around a drag of a handle; OnDControlResizing at each step.
  TDiagramNotifyEvent OnBeforeResize;
  TDiagramPointEvent OnDControlResizing;
  TDiagramNotifyEvent OnAfterResize;  // only when the drag was applied
  // Moves the controls that are selected (AOnlySelected) and may move
  // (AOnlyMovable) by the delta in diagram units, lines following; no
  // snapping, no undo state. Nothing for a zero delta.
  void MoveBlocks(bool AOnlySelected, bool AOnlyMovable, double ADeltaX, double ADeltaY);
  // Selected blocks, in Blocks order and filtered like SelectedCount.
  int SelectedBlockCount(TDiagramControlFilter AFilter = cfAll) const;
  int SelectedLinkCount() const;
  // What a key does to the diagram (KeyActions decide which keys it takes);
  // Key is a Qt::Key. Called by the key press before the widget's own handling.
  void KeyDown(int Key, TShiftState Shift);
  enum TNeighbourDirection { ndLeft, ndUp, ndRight, ndDown };
  // Selects the nearest visible block in the direction, within the
  // 45-degree cone from the selected blocks' bounds; false when none lies there.
  bool SelectNeighbour(TNeighbourDirection ADirection);

  // ---- connections
  // Whether the line end ALink may be anchored to AAnchor (constraints,
  // permissions, then OnAcceptAnchor).
  bool AcceptAnchor(TLinkPoint* ALink, TLinkPoint* AAnchor);

  // ---- automatic layout (dgDiagramLayout.cpp, src/layout/)
  // Hands the blocks and the lines joining two blocks to Layout and moves
  // the blocks to the positions it gives; sizes stay and no undo state is
  // recorded. An exception of the layout passes on with nothing moved.
  void ApplyLayout(TDiagramLayout* Layout);

  // ---- in-place text editing (DiagramMemo.cpp)
  using TTextCellEvent = std::function<void(TPersistent* Sender, TTextCell* ATextCell)>;
  using TCloseEditorEvent =
      std::function<void(TPersistent* Sender, TTextCell* ATextCell, bool AUpdate)>;
  // Makes the in-place editor (a TDiagramMemo descendant, with the diagram
  // as its parent); empty: TDiagramMemo.
  using TDiagramMemoClass = std::function<TDiagramMemo*(TdgDiagram* ADiagram)>;
  // Edits the first editable, visible cell of the control (for a group, of
  // its first editable member with a cell).
  void EditBlockText(TCustomDiagramBlock* ABlock);
  void EditControlText(TDiagramControl* ADControl);
  // Opens the editor over a visible, editable cell of a control of this
  // diagram that may be edited; a cell open before is closed with its text.
  void EditTextCell(TTextCell* ACell);
  // Ends editing; with AUpdate the cell takes the typed text, the diagram is
  // modified and "text edit" is pushed. Nothing when no cell is open.
  void CloseEditor(bool AUpdate);
  bool EditingText() const;
  TTextCell* EditingCell() const;
  // Created on first use; null before.
  TDiagramMemo* InplaceMemo() const { return FInplaceMemo; }
  const TDiagramMemoClass& CustomDiagramMemoClass() const { return FCustomDiagramMemoClass; }
  void SetCustomDiagramMemoClass(TDiagramMemoClass Value) {
    FCustomDiagramMemoClass = std::move(Value);
  }
  // Places the open editor over its cell again (after a paint).
  void UpdateEditorPosition();
  // The edited cell's alignment or font changed: the editor takes them.
  void EditingCellChanged();
  TTextCellEvent OnOpenEditor;  // filled, not shown yet
  TTextCellEvent OnEditCell;    // shown
  TCloseEditorEvent OnCloseEditor;
  // Whether the cell is still one of the control's and the control one of the diagram's.
  bool HoldsTextCell(TDiagramControl* ADControl, TTextCell* ACell) const;

  // ---- clipboard (persistence/DiagramClipboard.cpp)
  // Something is selected and no mouse operation runs.
  bool CanCopy() const;
  // Browsing without the text editor open and diagram data on the
  // clipboard, or the text editor open and plain text on the clipboard.
  bool CanPaste() const;
  // With the text editor open these act on its text; otherwise copy puts
  // the selected controls that may be copied on the clipboard, cut also
  // deletes those that may be deleted ("delete"), and paste adds the
  // clipboard's controls ("paste"; see DiagramClipboard.h).
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

  // ---- streaming
  // The whole diagram, settings and controls, in binary or text form.
  virtual void SaveToStream(QIODevice* AStream, bool TextFormat = false);
  // Replaces the whole diagram by the one in the stream.
  virtual void LoadFromStream(QIODevice* AStream, bool TextFormat = false);
  // Files hold the text form.
  void SaveToFile(const QString& AFileName);
  void LoadFromFile(const QString& AFileName);
  void Assign(const TPersistent* Source) override;
  void Loaded() override;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool InternalStreaming() const { return FInternalStreaming; }
  // Set while the diagram streams its controls for itself.
  void SetInternalStreaming(bool Value) { FInternalStreaming = Value; }
  bool ClipboardStreaming() const { return FClipboardStreaming; }
  void SetClipboardStreaming(bool Value) { FClipboardStreaming = Value; }

  // ---- window properties
  int Left() const { return x(); }
  void SetLeft(int Value) { move(Value, y()); }
  int Top() const { return y(); }
  void SetTop(int Value) { move(x(), Value); }
  int Width() const { return width(); }
  void SetWidth(int Value) { resize(Value, height()); }
  int Height() const { return height(); }
  void SetHeight(int Value) { resize(width(), Value); }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFont* Font() const { return FFont; }
  void SetFont(const TFont* Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);

  // ---- settings
  TDiagramDesignMode DesignMode() const { return FDesignMode; }
  void SetDesignMode(TDiagramDesignMode Value);
  TDiagramMeasUnit MeasUnit() const { return FMeasUnit; }
  void SetMeasUnit(TDiagramMeasUnit Value);
  bool WheelZoom() const { return FWheelZoom; }
  void SetWheelZoom(bool Value) { FWheelZoom = Value; }
  int WheelZoomIncrement() const { return FWheelZoomIncrement; }
  void SetWheelZoomIncrement(int Value) { FWheelZoomIncrement = Value; }
  int WheelZoomMin() const { return FWheelZoomMin; }
  void SetWheelZoomMin(int Value) { FWheelZoomMin = Value; }
  int WheelZoomMax() const { return FWheelZoomMax; }
  void SetWheelZoomMax(int Value) { FWheelZoomMax = Value; }
  TMouseWheelMode MouseWheelMode() const { return FMouseWheelMode; }
  void SetMouseWheelMode(TMouseWheelMode Value) { FMouseWheelMode = Value; }
  TMovementRestrictions RestrictMovementWithCtrl() const { return FRestrictMovementWithCtrl; }
  void SetRestrictMovementWithCtrl(TMovementRestrictions Value) {
    FRestrictMovementWithCtrl = Value;
  }
  bool FixedSideLines() const { return FFixedSideLines; }
  void SetFixedSideLines(bool Value);
  TDiagramSelectionMode SelectionMode() const { return FSelectionMode; }
  void SetSelectionMode(TDiagramSelectionMode Value);
  TDgrSmoothMode SmoothMode() const { return FSmoothMode; }
  void SetSmoothMode(TDgrSmoothMode Value);
  TDgrTextRenderingMode TextRenderingMode() const { return FTextRenderingMode; }
  void SetTextRenderingMode(TDgrTextRenderingMode Value);
  TDgrGraphicLib GraphicLib() const { return FGraphicLib; }
  void SetGraphicLib(TDgrGraphicLib Value);
  bool CanMoveOutOfBounds() const { return FCanMoveOutOfBounds; }
  void SetCanMoveOutOfBounds(bool Value) { FCanMoveOutOfBounds = Value; }
  bool StoreEmptyCells() const { return FStoreEmptyCells; }
  void SetStoreEmptyCells(bool Value);
  double AdjustRatioX() const { return FAdjustRatioX; }
  double AdjustRatioY() const { return FAdjustRatioY; }
  // Diagram units to printer pixels while printing or previewing.
  float PrintConvX() const { return FPrintConvX; }
  float PrintConvY() const { return FPrintConvY; }
  TDiagramKeyActions KeyActions() const { return FKeyActions; }
  void SetKeyActions(TDiagramKeyActions Value) { FKeyActions = Value; }
  bool KeepInserting() const { return FKeepInserting; }
  const QString& ClipboardNamePrefix() const { return FClipboardNamePrefix; }
  void SetClipboardNamePrefix(const QString& Value) { FClipboardNamePrefix = Value; }
  TCursor LinkCursor() const { return FLinkCursor; }
  void SetLinkCursor(TCursor Value) { FLinkCursor = Value; }
  TCursor PanCursor() const { return FPanCursor; }
  void SetPanCursor(TCursor Value) { FPanCursor = Value; }
  TCursor ZoomCursor() const { return FZoomCursor; }
  void SetZoomCursor(TCursor Value) { FZoomCursor = Value; }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  bool AutoPage() const { return FAutoPage; }
  void SetAutoPage(bool Value);
  TColor ExportBackgroundColor() const { return FExportBackgroundColor; }
  void SetExportBackgroundColor(TColor Value) { FExportBackgroundColor = Value; }
  int PasteOffsetX() const { return FPasteOffsetX; }
  void SetPasteOffsetX(int Value) { FPasteOffsetX = Value; }
  int PasteOffsetY() const { return FPasteOffsetY; }
  void SetPasteOffsetY(int Value) { FPasteOffsetY = Value; }
  int NettoExportOffset() const { return FNettoExportOffset; }
  void SetNettoExportOffset(int Value) { FNettoExportOffset = Value; }
  TDiagramDragStyle DragStyle() const { return FDragStyle; }
  void SetDragStyle(TDiagramDragStyle Value) { FDragStyle = Value; }
  TDiagramHandlesStyle HandlesStyle() const { return FHandlesStyle; }
  void SetHandlesStyle(TDiagramHandlesStyle Value);
  bool ShowLinkPoints() const { return FShowLinkPoints; }
  void SetShowLinkPoints(bool Value);
  bool ShowCrossIndicators() const { return FShowCrossIndicators; }
  void SetShowCrossIndicators(bool Value);
  bool PaintLinesFirst() const { return FPaintLinesFirst; }
  void SetPaintLinesFirst(bool Value);
  bool AutomaticNodes() const { return FAutomaticNodes; }
  void SetAutomaticNodes(bool Value);
  bool RulerAutoUnit() const { return FRulerAutoUnit; }
  void SetRulerAutoUnit(bool Value);
  bool IgnoreScreenDPI() const { return FIgnoreScreenDPI; }
  void SetIgnoreScreenDPI(bool Value);
  int64_t ActiveLayers() const { return FActiveLayers; }
  void SetActiveLayers(int64_t Value);
  // Layer 0 is always active; another layer n when bit (n mod 64) is set.
  bool LayerActive(int ALayer) const;
  void ActivateLayer(int ALayer);
  void DeactivateLayer(int ALayer);
  // The named layers.
  TDiagramLayers* Layers() const { return FLayers; }
  // Destroys every control on the named layer, from the end of the list.
  void DeleteLayerControls(TDiagramLayer* ALayer);
  // Unselects every selected control that is no longer shown.
  void UnselectHidden();
  // Called by a layer that is being destroyed.
  void LayerDestroying(TDiagramLayer* ALayer);
  // Percent: trunc(ZoomRatio × 100).
  int Zoom() const;
  void SetZoom(int Value);
  double ZoomRatio() const { return FZoomRatio; }
  double PreviewZoom() const { return FPreviewZoom; }

  // ---- events
  TDiagramBlockEvent OnInsertBlock;
  TDiagramLinkEvent OnInsertLink;
  TDControlEvent OnInsertDControl;
  TDControlEvent OnRemoveDControl;
  TDControlLinkEvent OnLinkAdded;
  TDControlLinkEvent OnLinkRemoved;
  TDiagramNotifyEvent OnModified;
  TDiagramNotifyEvent OnSelectionChanging;
  TDiagramNotifyEvent OnSelectionChanged;
  TDControlEvent OnSelectDControl;
  TDControlEvent OnUnselectDControl;
  TFindDControlNameEvent OnFindDControlName;
  TBeforeCreateControlEvent OnBeforeCreateControl;
  TDiagramDesignEvent OnDesignEvent;
  TDControlEvent OnDControlClick;
  TDControlEvent OnDControlDblClick;
  TDrawLinkPointEvent OnDrawLinkPoint;
  TDiagramNotifyEvent OnHorzScrolled;
  TDiagramNotifyEvent OnVertScrolled;
  TAcceptAnchorEvent OnAcceptAnchor;

  // ---- block painting
  // Events fired by the blocks' drawing, the outline hook and the clip helpers
  // blocks use to draw inside their shape.
  using TDrawBlockEvent = std::function<void(
      TPersistent* Sender, TCustomDiagramBlock* ABlock, const TDiagramDrawInfo& AInfo,
      const TDiagramDrawBlockInfo& ABlockInfo, bool& APainted)>;
  // APts: integer points in diagram units; a non-empty result replaces the
  // block's outline polygon.
  using TGetSurroundPtsEvent =
      std::function<void(TPersistent* Sender, TCustomDiagramBlock* ABlock, TPointArray& APts)>;

  TDrawBlockEvent OnDrawBlock;
  TDrawBlockEvent OnDrawShape;
  TDrawBlockEvent OnAfterDrawBlock;
  TGetSurroundPtsEvent OnGetSurroundPts;

  // Replaces the canvas's clip by ARegion, given in canvas coordinates.
  void SetClipRegion(TCanvas* ACanvas, const QRegion& ARegion);
  // Removes the canvas's clip.
  void ResetClipRegion(TCanvas* ACanvas);
  // The points OnGetSurroundPts gives for the block; empty without a handler.
  TDotArray GetSurroundPts(TCustomDiagramBlock* ABlock) const;

 protected:
  // Schedules a repaint of the window.
  virtual void Invalidate();
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

  // ---- window notifications: hints and screen changes
  // (dgDiagramWindow.cpp)
 public:
  // The hint for a widget pixel: the Hint of the topmost control there, when
  // the diagram and that control show hints; ARect is the control's surround
  // rectangle in widget pixels. False when there is none.
  bool HintAt(QPoint AWidgetPos, QString& AHint, QRect& ARect) const;
  // The screen went from AOldDpi to ANewDpi pixels per inch (0: the current
  // screen's): the fonts that follow neither the diagram nor their control
  // are rescaled by new / old, keeping their point size.
  void DpiChanged(int AOldDpi, int ANewDpi);

 protected:
  // Tooltips, screen and resolution changes, layout direction.
  bool event(QEvent* Event) override;

 private:
  // Follows the resolution of the screen the diagram is on.
  void WatchScreen();
  void CheckScreenDpi();
  QMetaObject::Connection FDpiConnection;
  // The pixels per inch the fonts are scaled for; 0 before the first show.
  int FKnownDpi = 0;

 private:
  // What the controls call (model/DiagramHost.h); dgDiagramHost.cpp.
  class THost;
  std::unique_ptr<THost> FHost;

  // Block and line lists, kept by the controls' DiagramChanged.
  void InsertBlock(TCustomDiagramBlock* ABlock);
  void ExtractBlock(TCustomDiagramBlock* ABlock);
  void InsertLink(TCustomDiagramLine* ALink);
  void ExtractLink(TCustomDiagramLine* ALink);
  // A control's Selected flag changed.
  void ControlSelectionChanged(TDiagramControl* ADControl, bool ASelected);
  // A control was renamed; the name lookup follows it.
  void ControlRenamed(TDiagramControl* ADControl, const QString& AOldName);
  // The listed controls' names, for FindDControl, FindBlock and FindCompName.
  // While the diagram is cleared they are not kept up (every control goes);
  // Names() makes them again from the list when asked meanwhile.
  std::unique_ptr<TControlNames> FNames;
  mutable bool FNamesStale = false;
  const TControlNames& Names() const;
  // A control's rectangles may have changed.
  void ControlGeometryChanged(TDiagramControl* ADControl);
  // The controls whose surround or control rectangle may meet ARect (diagram
  // coordinates), in stacking order, bottom first.
  void ControlsNear(const TSquare& ARect, std::vector<TDiagramControl*>& AOut) const;
  // FOrder of every control numbered again when the stacking order changed.
  void EnsureOrder() const;
  // Puts controls of the list into stacking order, bottom first.
  void SortByOrder(std::vector<TDiagramControl*>::iterator AFirst,
                   std::vector<TDiagramControl*>::iterator ALast) const;
  std::unique_ptr<TControlIndex> FIndex;
  mutable bool FOrderValid = true;
  // The in-place editor (a child widget of the diagram) and what makes it.
  TDiagramMemo* FInplaceMemo = nullptr;
  TDiagramMemoClass FCustomDiagramMemoClass;
  // A control leaves: an editor open on one of its cells closes unapplied.
  void EditedControlLeaving(TDiagramControl* ADControl);
  void FreeInplaceMemo();
  // Controls of the list in pmNormalCursor or pmCursorOnly.
  int FCursorModeCount = 0;
  void FontChanged();

  // The controls as they are now, for walks that may change the list.
  std::vector<TDiagramControl*> ControlsCopy() const {
    return std::vector<TDiagramControl*>(FDControls.begin(), FDControls.end());
  }
  // Double-ended: a cleared diagram gives up its controls from the front,
  // a destroyed owner from the back; both ends leave in constant time.
  std::deque<TCustomDiagramBlock*> FBlocks;
  std::deque<TCustomDiagramLine*> FLinks;
  std::deque<TDiagramControl*> FDControls;
  std::unique_ptr<TDiagramSelection> FSelection;
  std::unique_ptr<TDiagramUndoStack> FUndoStack;
  int FUpdateCount = 0;
  int FRedrawRequestCount = 0;
  int FUpdatingPos = 0;
  int FInternalUpdating = 0;
  bool FClearing = false;  // inside ClearDControls
  bool FInternalStreaming = false;
  bool FClipboardStreaming = false;
  TDiagramControl* FInsertDControl = nullptr;
  std::vector<IDiagramSubscriber*> FSubList;
  QString FConnectionLineId;
  bool FPainting = false;

  TColor FColor = clWindow;
  TFont* FFont = nullptr;
  bool FShowHint = false;
  TBorderStyle FBorderStyle = bsSingle;
  TColor FBorderColor = clGray;

  TDiagramDesignMode FDesignMode = ddmEditable;
  TDiagramMeasUnit FMeasUnit = duCenti;
  bool FWheelZoom = false;
  int FWheelZoomIncrement = 10;
  int FWheelZoomMin = 10;
  int FWheelZoomMax = 500;
  TMouseWheelMode FMouseWheelMode = mwOff;
  TMovementRestrictions FRestrictMovementWithCtrl = AllMovementRestrictions;
  bool FFixedSideLines = false;
  TDiagramSelectionMode FSelectionMode = slmMultiple;
  TDgrSmoothMode FSmoothMode = smAntiAlias;
  TDgrTextRenderingMode FTextRenderingMode = tmAntiAlias;
  TDgrGraphicLib FGraphicLib = DefaultGraphicLib;
  bool FCanMoveOutOfBounds = true;
  bool FStoreEmptyCells = true;
  double FAdjustRatioX = 1.0;
  double FAdjustRatioY = 1.0;
  TDiagramKeyActions FKeyActions = AllKeyActions;
  bool FKeepInserting = false;
  QString FClipboardNamePrefix = QStringLiteral("___clip___");
  TCursor FLinkCursor = crHandPoint;
  TCursor FPanCursor = crHandPoint;
  TCursor FZoomCursor = crDefault;
  bool FAutoScroll = true;
  bool FAutoPage = false;
  TColor FExportBackgroundColor = clWhite;
  int FPasteOffsetX = 20;
  int FPasteOffsetY = 20;
  int FNettoExportOffset = 3;
  TDiagramDragStyle FDragStyle = dsOutline;
  TDiagramHandlesStyle FHandlesStyle = hsClassic;
  bool FShowLinkPoints = true;
  bool FShowCrossIndicators = false;
  bool FPaintLinesFirst = false;
  bool FAutomaticNodes = false;
  bool FRulerAutoUnit = false;
  bool FIgnoreScreenDPI = false;
  int64_t FActiveLayers = 0;
  double FZoomRatio = 1.0;
  double FPreviewZoom = 1.0;
  TDiagramLayers* FLayers = nullptr;
  TSnapGrid* FSnapGrid = nullptr;
  TDiagramRuler* FTopRuler = nullptr;
  TDiagramRuler* FLeftRuler = nullptr;
  TPageLines* FPageLines = nullptr;
  TDiagramBackground* FBackground = nullptr;
  int FFixedPageWidth = 0;
  int FFixedPageHeight = 0;
  int FFixedPageCols = 0;
  int FFixedPageRows = 0;
  // Both rulers (ADrawGrid: with their grid lines), and the corner square
  // where they meet.
  void DrawRulers(TCanvas* ACanvas, bool ADrawGrid);
  TCustomDiagramBlock* FSelBlock = nullptr;
  const TClassInfo* FCustomGroupBlockClass = nullptr;
  // Creates the selection frame, attached to the diagram outside its lists.
  void CreateSelectionFrame();
  void FreeSelectionFrame();
  std::unique_ptr<TWindowBuffer> FBuffer;
  bool FBufferDirty = true;
  QImage FCacheImage;
  bool FUseCache = false;
  bool FDoingCache = false;
  // Draws the export area on a device in psBitmap style; the painter ends
  // on every path.
  void PaintExport(QPaintDevice* ADevice, const TExportArea& AArea);
  // The same on a painter whose transform places the device in the picture.
  void PaintExport(QPainter* APainter, const TExportArea& AArea);
  void PaintExportRows(const TExportArea& AArea, int AY, QImage& AStrip);
  // While a strip of an export is drawn: the strip, in picture pixels; only
  // the controls near it are drawn.
  TRect FExportStrip{};
  // Draws one control when it is shown and its rectangle touches AArea.
  void DrawControl(TDiagramControl* C, TCanvas* ACanvas, TDgrPaintEngine* AEngine,
                   const TRect& AArea);
  TDiagramScrollBar* FHorzScrollBar = nullptr;
  TDiagramScrollBar* FVertScrollBar = nullptr;
  bool FUpdatingScrollBars = false;
  int FForcedScreenDPI = 0;
  // Pixels per diagram unit when the extent was last fitted (0: never).
  double FExtentScale = 0;
  // Moves every top-level control by the vector, then lets lines follow.
  void ShiftControls(double DX, double DY);
  // Sets the zoom ratio and centres the view on ARect.
  void ZoomOnto(const TSquare& ARect, double ARatio);
  void LayoutScrollBars();
  std::unique_ptr<TDiagramPageSettings> FPageSettings;
  std::unique_ptr<TDiagramPrintSettings> FPrintSettings;
  bool FPrintToCanvas = false;
  TRect FPrintClipRect{};
  TPaintStyle FPaintStyle = psScreen;
  TDot FPreviewOffset;
  float FPrintConvX = 1;
  float FPrintConvY = 1;

  // ---- mouse interaction
  // (dgDiagramMouse.cpp) hit tests, the press in browsing state, cursors and
  // the per-control mouse events. What a press starts is a TMouseOperation
  // (src/editor/mouse/), of which the diagram holds at most one.
 public:
  enum TControlSearchMode { csmAll, csmIgnoreLines };
  enum TZoomingState { zsZoomIn, zsZoomOut };
  // How a click selects: plain, with Ctrl, with Shift.
  enum TSelectClickMode { scPlain, scCtrl, scShift };
  // What LinkPointAtPos accepts besides visible, near and not implicit.
  enum TLinkPointFilter {
    lpfOnlyAcceptAnchoreds = 1,  // link points that accept anchoreds
    lpfOnlyNodes = 2,            // collapsible link points
    lpfOnlyUnselected = 4        // on controls that are not selected
  };
  Q_DECLARE_FLAGS(TLinkPointFilters, TLinkPointFilter)

  using TDControlMouseEvent =
      std::function<void(TPersistent* Sender, TDiagramControl* ADControl, TMouseButton Button,
                         TShiftState Shift, int X, int Y)>;
  using TDControlMouseDownExEvent =
      std::function<void(TPersistent* Sender, TDiagramControl* ADControl, TMouseButton Button,
                         TShiftState Shift, int X, int Y, TStretchHandle*& AHandle)>;
  using TDControlMouseMoveEvent = std::function<void(
      TPersistent* Sender, TDiagramControl* ADControl, TShiftState Shift, int X, int Y)>;
  using TDiagramMouseEvent = std::function<void(TPersistent* Sender, TMouseButton Button,
                                                TShiftState Shift, int X, int Y)>;
  using TDiagramMouseMoveEvent =
      std::function<void(TPersistent* Sender, TShiftState Shift, int X, int Y)>;
  using TAcceptLinkEvent =
      std::function<void(TPersistent* Sender, TCustomDiagramLine* ALink, TLinkPoint* Anchor1,
                         TLinkPoint* Anchor2, bool& Accept)>;

  // Hit tests; Pos in diagram units. Nothing is found over a visible ruler.
  TDiagramControl* DControlAtPos(TDot Pos, TControlSearchMode SearchMode = csmAll,
                                 TDiagramControlFilter AGroupFilter = cfAll) const;
  // A handle of a selected control; the tolerance is 5 units, or 5 pixels
  // with AIgnoreZoom.
  TStretchHandle* HandleAtPos(TDot Pos, bool AIgnoreZoom = false) const;
  // Blocks are searched before the other controls.
  TLinkPoint* LinkPointAtPos(TDot Pos, TDiagramControl* ADControl = nullptr,
                             TLinkPointFilters AFilters = {}) const;
  TLinkPoint* LinkNodeAtPos(TDot Pos) const;
  // Whether a window pixel lies on a visible ruler.
  bool PointOnRuler(TPoint APixel) const;
  // A connection line may start from a link point under Pos.
  bool CanStartConnection(TDot Pos);

  // Flips the collapsed state of a link point that can collapse.
  virtual void ToggleNodeCollapsed(TLinkPoint* ALinkPoint);
  // True unless OnAcceptLink refuses (asked only with a line and an anchor).
  virtual bool AcceptLink(TCustomDiagramLine* ALine, TLinkPoint* Anchor1, TLinkPoint* Anchor2);

  // Selection by click and clearing it.
  void SelectControl(TDiagramControl* ADControl, TSelectClickMode AMode);
  void UnselectAll();

  // Arms an existing control for insertion (msToInsert or msToDraw); a
  // control armed before is freed.
  void StartInsertingControl(TDiagramControl* ADControl, bool AKeepInserting = false);
  // Arms a new control of the class registered under ADControlID (a
  // TDiagramBlock when there is none or it is no control), carrying that
  // identifier. With AKeepInserting, each control placed by dragging is
  // followed by a new one of the same identifier.
  void StartInsertingControl(const QString& ADControlID, bool AKeepInserting = false);
  // Arms a new control of ADControlClass with no identifier; nothing is
  // armed when the class cannot be created.
  void StartInsertingControl(const TClassInfo* ADControlClass, bool AKeepInserting = false);
  // The identifier the armed control was created under; empty when it was
  // armed by class or as an instance (such controls are never re-armed).
  const QString& InsertDControlID() const { return FInsertDControlID; }
  void StartPanning();
  void CancelPanning();
  void StartZooming(TZoomingState AZoomingState);
  void CancelZooming();
  // What Escape does: ends a rubber band, cancels an insertion, drawing, move or resize.
  void CancelMouseAction();

  // The current operation's state; msBrowsing when there is none.
  TMouseState MouseState() const;
  // Pixel where the current drag began (the last one's once it is over).
  TDot MovingStartPoint() const;
  // The rubber band or zoom rectangle being dragged, in window pixels; empty when none.
  TRect CurrentDragRect() const;
  TZoomingState ZoomingState() const { return FZoomingState; }
  // The cursor the diagram shows now.
  TCursor ScreenCursor() const { return FScreenCursor; }
  bool SelectTimerActive() const;

  TDControlMouseEvent OnDControlMouseDown;
  TDControlMouseDownExEvent OnDControlMouseDownEx;
  TDControlMouseMoveEvent OnDControlMouseMove;
  TDControlMouseEvent OnDControlMouseUp;
  TDiagramBlockEvent OnBlockMouseEnter;
  TDiagramBlockEvent OnBlockMouseLeave;
  TAcceptLinkEvent OnAcceptLink;
  // The component's own notifications, after the diagram's handling.
  TDiagramMouseEvent OnMouseDown;
  TDiagramMouseMoveEvent OnMouseMove;
  TDiagramMouseEvent OnMouseUp;

 protected:
  enum class TMouseEventKind { Press, DoubleClick, Move, Release };
  // One Qt mouse event, in client pixels.
  void DispatchMouse(QMouseEvent* Event, TMouseEventKind AKind);
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  // The operations reach the editor's internals through their base class.
  friend class TMouseOperation;
  friend class TDiagramUndoStack;

  // Called by the constructor.
  void InitMouse();
  // A control leaves the diagram: no mouse state may keep it.
  void MouseControlRemoved(TDiagramControl* ADControl);
  bool HasDControl(const TDiagramControl* ADControl) const;
  bool HasHandle(const TStretchHandle* AHandle) const;
  bool HasLinkPoint(const TLinkPoint* ALinkPoint) const;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseMove(TShiftState Shift, int X, int Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void BrowsingMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y, TDot Pos);
  void BrowsingMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y, TDot Pos);
  // Each fires the control's own hook, then the diagram's event; false when
  // the control left the diagram meanwhile.
  bool DoDControlMouseDown(TDiagramControl* C, TMouseButton Button, TShiftState Shift, int X,
                           int Y);
  bool DoDControlMouseDownEx(TDiagramControl* C, TMouseButton Button, TShiftState Shift, int X,
                             int Y, TStretchHandle*& AHandle);
  bool DoDControlDblClick(TDiagramControl* C);
  bool DoDControlClick(TDiagramControl* C);
  bool DoDControlMouseUp(TDiagramControl* C, TMouseButton Button, TShiftState Shift, int X, int Y);
  bool DoDControlMouseMove(TDiagramControl* C, TShiftState Shift, int X, int Y);
  void DoBlockMouseEnter(TDiagramControl* C);
  void DoBlockMouseLeave(TDiagramControl* C);
  void SetScreenCursor(TCursor ACursor);
  // The canvas that drag outlines are drawn on: the window's back buffer,
  // brought up to date first; the window then shows it. None while empty.
  TCanvas* DragCanvas();
  // The bounding rectangle of the selected blocks' rotated outlines
  // (diagram units); false when no block is selected.
  bool SelectedBlocksBounds(TSquare& ABounds) const;
  TDot PixelToDiagram(double X, double Y) const;
  TDot PixelDeltaToDiagram(TDot APixelDelta) const;
  void StartConnection(TDot Pos);
  void FreeInsertDControl();
  // A control of AClass owned by the diagram's owner, named, carrying AID;
  // OnBeforeCreateControl may give the base of its name. Null when AClass
  // creates no control.
  TDiagramControl* CreateRegisteredControl(const TClassInfo* AClass, const QString& AID);
  QString FInsertDControlID;

  // The current operation, or null while browsing. Replaced or finished
  // operations are kept until the event that ended them has been handled.
  TMouseOperation* Operation() const;
  void SetOperation(std::unique_ptr<TMouseOperation> AOperation);
  // Drops a finished operation once no event is being handled.
  void ReapOperations();
  std::unique_ptr<TMouseOperation> FOperation;
  std::vector<std::unique_ptr<TMouseOperation>> FRetired;
  int FMouseDepth = 0;
  // Controls the diagram itself keeps between events; a leaving control is
  // forgotten here and by the operations.
  struct TMouseRefs {
    TDiagramControl* Previous = nullptr;  // under the pointer at the last move
    TDiagramControl* Clicked = nullptr;   // pressed with a single click
    void Forget(const TComponent* AControl) {
      if (AControl == Previous) Previous = nullptr;
      if (AControl == Clicked) Clicked = nullptr;
    }
  } FMouseRefs;
  // A line of the connection class, built once, that CanStartConnection asks.
  std::unique_ptr<TComponent> FConnectionProbe;
  const TClassInfo* FConnectionProbeClass = nullptr;
  TDot FDragStart;
  TCursor FOldScreenCursor = crDefault;
  TCursor FScreenCursor = crDefault;
  TZoomingState FZoomingState = zsZoomIn;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TdgDiagram::TLinkPointFilters)
