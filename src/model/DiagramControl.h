// The base class of every object placed in a diagram, and the records and
// enumerations of its editing protocol.
#pragma once

#include "geometry/BlockDrawer.h"
#include "geometry/Types.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "render/DgrClasses.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class TdgDiagram;
class IDiagramHost;
class TCustomDiagramLine;
class TCanvas;
class TDgrBlockDrawer;
class TDgrGraphicsPath;
class TDgrPaintEngine;
class TLinkPoint;
class TLinkPoints;
class TStretchHandle;
class TStretchHandles;
class THandlesAppearance;
class TTextCell;
class TTextCells;
class TGroupBlock;
class TDiagramLayer;

// ---------------------------------------------------------------- paint engine choice

const TEnumInfo& DgrGraphicLibInfo();
const TEnumInfo& DgrSmoothModeInfo();
const TEnumInfo& DgrTextRenderingModeInfo();

// This platform has no Direct2D: the default library is GDI+ everywhere.
constexpr TDgrGraphicLib DefaultGraphicLib = dglGDIPlus;

// ---------------------------------------------------------------- mouse and text

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = uint16_t;  // bit i stands for TShiftStateFlag i

// ---------------------------------------------------------------- control enumerations

// One bit each, in this order; the set occupies 16 bits.
enum TControlRestriction {
  crNoMove,
  crNoResize,
  crNoRotation,
  crNoEdit,
  crNoDelete,
  crKeepRatio,
  crNoClipboard,
  crNoSelect,
  crNoRotCenterMove,
  crNoLink
};
using TControlRestrictions = uint16_t;
constexpr TControlRestrictions ControlRestrictions(std::initializer_list<TControlRestriction> R) {
  TControlRestrictions S = 0;
  for (TControlRestriction C : R) S = static_cast<TControlRestrictions>(S | (1u << C));
  return S;
}
constexpr bool HasRestriction(TControlRestrictions S, TControlRestriction C) {
  return (S >> C) & 1u;
}
const TEnumInfo& ControlRestrictionInfo();

enum TInsertStyle { isInsert, isDraw };
enum TLinkPointStyle { ptNone, ptEllipse, ptRectangle, ptDiamond, ptCross, ptImplicit };
enum TAnchorChange { acPosition, acRemoval };
enum TDControlPaintMode { pmNormal, pmNormalCursor, pmCursorOnly };

enum TControlMoveAction { caEraseCursor, caDrawCursor, caMoved, caPositionCursor };
enum THandleMoveAction { haEraseCursor, haDrawCursor, haMoved, haPositionCursor };
enum TControlInsertAction { iaEraseCursor, iaDrawCursor, iaInserted };
enum TControlDrawAction { daEraseCursor, daDrawCursor, daStart, daStep, daInserted };

// ---------------------------------------------------------------- protocol records

struct TDiagramDrawInfo {
  TCanvas* Canvas = nullptr;
  TBlockDrawer* Drawer = nullptr;
  TDgrBlockDrawer* DgrDrawer = nullptr;
};

struct TDiagramDrawBlockInfo {
  TSquare Rect;
  double Angle = 0;
};

class TDiagramControl;

struct TControlMoveInfo {
  TCanvas* Canvas = nullptr;
  TStretchHandle* AHandle = nullptr;
  TControlMoveAction Action = caEraseCursor;
  TLinkPoint* AnchorPoint = nullptr;
  TLinkPoint* LinkPoint = nullptr;
  TDot Delta;
};

struct THandleMoveInfo {
  TCanvas* Canvas = nullptr;
  TStretchHandle* AHandle = nullptr;
  THandleMoveAction Action = haEraseCursor;
  TLinkPoint* AnchorPoint = nullptr;
  TDiagramControl* DControl = nullptr;
  TDot Delta;
};

struct TControlInsertInfo {
  TdgDiagram* Diagram = nullptr;
  TCanvas* Canvas = nullptr;
  TControlInsertAction Action = iaEraseCursor;
  TLinkPoint* AnchorPoint1 = nullptr;
  TLinkPoint* AnchorPoint2 = nullptr;
  TDiagramControl* DControl = nullptr;
  TDot P1;
  TDot P2;
  bool Clicked = false;
};

struct TControlDrawInfo {
  TdgDiagram* Diagram = nullptr;
  TCanvas* Canvas = nullptr;
  TControlDrawAction Action = daEraseCursor;
  TLinkPoint* AnchorPoint1 = nullptr;
  TLinkPoint* AnchorPoint2 = nullptr;
  TDiagramControl* DControl = nullptr;
  TDot P1;
  TDot P2;
};

// Sender, the control a line end was anchored to (or released from), the line
// and the line's link point.
using TDControlLinkEvent = std::function<void(TPersistent* Sender, TDiagramControl* ADControl,
                                              TCustomDiagramLine* ALink, TLinkPoint* ALinkPoint)>;

// ---------------------------------------------------------------- TDiagramControl

// A control belongs to its owner component; while its Diagram is set it is
// listed by that diagram, which it asks to repaint after every visible change.
//
// A subclass that overrides DiagramChanged must detach from the diagram in its
// own destructor (SetDiagram(nullptr)), so that its override still runs.
class TDiagramControl : public TComponent {
  T_CLASS(TDiagramControl)
 public:
  explicit TDiagramControl(TComponent* AOwner);
  ~TDiagramControl() override;

  // ---- diagram membership
  // The editor the control is in; none when it is in none or in a host that
  // is not an editor.
  TdgDiagram* Diagram() const { return FDiagram; }
  void SetDiagram(TdgDiagram* Value);
  // What the control calls on its editor; none outside a diagram.
  IDiagramHost* Host() const { return FHost; }
  void SetHost(IDiagramHost* Value);
  // The control's rectangles may have changed: the diagram indexes it again.
  void GeometryChanged();

  // ---- change stamp
  // Unique among all controls and rises with every change that may show in
  // the control's record: a record written at one stamp holds as long as the
  // stamp stays (the undo stack reuses records on that). Whatever changes
  // state that is written without going through Redraw or GeometryChanged
  // calls TouchStream.
  uint64_t StreamStamp() const { return FStreamStamp; }
  void TouchStream();
  // For a control read back from a record written at AStamp, whose control
  // is gone: it is in that record's state again.
  void AdoptStreamStamp(uint64_t AStamp) { FStreamStamp = AStamp; }

  // ---- selection and visibility
  // Reads false whenever CanSelect is false, whatever is stored.
  bool Selected() const;
  void SetSelected(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Visible, in a diagram, on an active layer and not collapsed.
  bool IsVisible() const;
  int Layer() const { return FLayerInteger; }
  void SetLayer(int Value);
  // The named layer; a layer of another diagram is refused.
  TDiagramLayer* LayerObj() const { return FLayerObj; }
  void SetLayerObj(TDiagramLayer* Value);
  // The named layer's name, or empty. Without a diagram while loading the
  // name is kept and looked up when the control joins its diagram.
  QString LayerName() const;
  void SetLayerName(const QString& Value);
  bool Collapsed() const { return FCollapsed; }
  // Stores the flag directly, as the stream reader does.
  void SetCollapsed(bool Value) {
    FCollapsed = Value;
    TouchStream();
  }
  // Stores the flag as a collapse walk does: unselects a hidden control and repaints.
  void SetCollapsedState(bool Value);

  // ---- restrictions and permission queries
  TControlRestrictions Restrictions() const { return FRestrictions; }
  void SetRestrictions(TControlRestrictions Value);
  bool CanMove() const;
  bool CanResize() const;
  bool CanRotate() const;
  bool CanMoveRotCenter() const;
  bool CanEdit() const;
  bool CanLink() const;
  bool CanSelect() const;
  bool CanCopy() const;

  // ---- group queries
  // The group this control is a member of, or none.
  TGroupBlock* GroupBlock() const { return FGroupBlock; }
  // The outermost group: from the control itself when it is a group, else
  // from its group; none for a control that is neither.
  TGroupBlock* MasterGroup() const;
  bool IsMember() const { return FGroupBlock != nullptr; }
  // A TGroupBlock (not the diagram's selection frame).
  bool IsGroup() const;
  // A member whose group reads as selected: it moves with its group.
  bool AsMember() const;

  // ---- identity and user data
  // The stored identifier, or the class name when none is stored.
  QString DControlID() const;
  void SetDControlID(const QString& Value) {
    FDControlID = Value;
    TouchStream();
  }
  void* Obj() const { return FObj; }
  void SetObj(void* Value) { FObj = Value; }
  const QString& StringData() const { return FStringData; }
  void SetStringData(const QString& Value) {
    FStringData = Value;
    TouchStream();
  }

  // ---- hint, cursor, font
  const QString& Hint() const { return FHint; }
  void SetHint(const QString& Value) {
    FHint = Value;
    TouchStream();
  }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) {
    FCursor = Value;
    TouchStream();
  }
  TFont* Font() const { return FFont; }
  // Copies Value into the control's font.
  void SetFont(const TFont* Value);
  bool DiagramFont() const { return FDiagramFont; }
  void SetDiagramFont(bool Value);

  // ---- other settings
  // Degrees, kept in [0, 360).
  double Angle() const { return FAngle; }
  // Normalises the angle, then AngleChanged and Redraw; non-finite values are
  // ignored. Blocks override it.
  virtual void SetAngle(double Value);
  TInsertStyle InsertStyle() const { return FInsertStyle; }
  void SetInsertStyle(TInsertStyle Value) {
    FInsertStyle = Value;
    TouchStream();
  }
  TLinkPointStyle LinkPointStyle() const { return FLinkPointStyle; }
  void SetLinkPointStyle(TLinkPointStyle Value);
  TStretchHandles* Handles() const { return FHandles; }
  TLinkPoints* LinkPoints() const { return FLinkPoints; }
  TTextCells* TextCells() const { return FTextCells; }
  bool HasDefaultTextCell() const;
  // The first text cell, added when there is none.
  TTextCell* DefaultTextCell();
  // The next (or previous) visible, editable cell after ACell, wrapping
  // around; for a group member, over the cells of its whole group.
  TTextCell* SelectNextCell(TTextCell* ACell, bool AForward);
  // At least one link point may be anchored to other points (lines).
  bool HasAnchorableLinkPoints() const;
  // Outline and fill of drawn link points; assigned by copying.
  // Made when first asked for: only controls that draw handles need it.
  THandlesAppearance* HandlesAppearance() const;
  TPen* LinkPointPen() const { return FLinkPointPen; }
  void SetLinkPointPen(const TPen* Value);
  TBrush* LinkPointBrush() const { return FLinkPointBrush; }
  void SetLinkPointBrush(const TBrush* Value);
  bool AutoCreateLinkPoints() const { return FAutoCreateLinkPoints; }
  void SetAutoCreateLinkPoints(bool Value) {
    FAutoCreateLinkPoints = Value;
    TouchStream();
  }
  bool IsBackgroundControl() const { return FIsBackgroundControl; }
  void SetIsBackgroundControl(bool Value);
  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);
  bool SelectableTextCells() const { return FSelectableTextCells; }
  void SetSelectableTextCells(bool Value);
  TDControlPaintMode PaintMode() const { return FIntPaintMode; }
  // Drawn at the cursor geometry on top (pmNormalCursor, pmCursorOnly).
  bool InCursorPaintMode() const {
    return FIntPaintMode == pmNormalCursor || FIntPaintMode == pmCursorOnly;
  }
  void SetPaintMode(TDControlPaintMode Value);

  // ---- graphics library and drawers
  TDgrGraphicLib GraphicLib() const { return FGraphicLib; }
  bool CustomGraphicLib() const { return FCustomGraphicLib; }
  // The control's own library when it has chosen one or has no diagram, else
  // the diagram's.
  TDgrGraphicLib EffectiveGraphicLib() const;
  // A value equal to the effective library is ignored; otherwise the control
  // keeps its own choice from now on.
  void SetGraphicLib(TDgrGraphicLib Value);
  // Recreates the engine drawer unless it already is of the effective
  // library's kind (or none is needed and none exists).
  void EnsureDgrDrawer();
  // The classic-canvas drawer; its OriginalRect is the control's frame.
  TBlockDrawer* Drawer() const { return FDrawer; }
  // A scratch drawer for geometry computations.
  TBlockDrawer* TempDrawer() const { return FTempDrawer; }
  // The paint-engine drawer, none with dglGDI.
  TDgrBlockDrawer* DgrDrawer() const { return FDgrDrawer; }
  // A scratch path of the engine drawer's kind, present with it (made at
  // its first use: most controls never need one).
  TDgrGraphicsPath* TempPath() const;

  // Paints the whole control: ACanvas goes to the classic drawer, AEngine is
  // attached to the engine drawer for the duration of Paint and the link
  // points, and detached on every way out.
  void PaintControl(TCanvas* ACanvas, TDgrPaintEngine* AEngine);

  // Resets the handle appearance from the diagram's handle style.
  void UpdateHandlesAppearance();

  // ---- forwarding to the diagram
  void BringToFront();
  void SendToBack();
  // Scrolls the diagram so that the control comes into view.
  void MakeVisible();

  // ---- anchoring
  // Tells every link point anchored to this control's points that the
  // control moved (acPosition) or is leaving (acRemoval).
  void NotifyAnchoreds(TAnchorChange AChangeType);
  // ALinkPoint starts / stops being anchored to AAnchor, one of this
  // control's link points.
  void AddAnchored(TLinkPoint* ALinkPoint, TLinkPoint* AAnchor);
  void RemoveAnchored(TLinkPoint* ALinkPoint, TLinkPoint* AAnchor);
  void BeginNotify() { ++FNotifying; }
  void EndNotify() { --FNotifying; }
  int Notifying() const { return FNotifying; }

  // ---- streaming
  void DefineProperties(TFiler* Filer) override;
  void ReadState(TReader* Reader) override;
  void Loaded() override;
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  // Tells the diagram, which looks controls up by name.
  void NameChanged(const QString& OldName) override;
  void TagChanged() override { TouchStream(); }
  bool RenameMarksReferrers() const override { return true; }

  // ---- the virtual operations, in slot order
  virtual TSquare DiagramToFrameRect(const TSquare& ARect) const { return ARect; }  // 1
  virtual void HandleDestroying(TStretchHandle* AHandle) {}                         // 2
  virtual void TextCellDestroying(TTextCell* ACell);                                // 3
  virtual void DetachFromUnselected();                                              // 4
  virtual TLinkPoint* HandleLinkPoint(TStretchHandle* AHandle) { return nullptr; }  // 5
  virtual void BeginCursorState() {}                                                // 6
  virtual void EndCursorState() {}                                                  // 7
  virtual void PrepareDgrDrawer(TDgrBlockDrawer* ADrawer) {}                        // 8
  virtual void PrepareDrawer(TBlockDrawer* ADrawer) {}                              // 9
  virtual void TextCellsChanged();                                                  // 10
  virtual void HandlesChanged() = 0;                                                // 11
  virtual TSquare FrameToDiagramRect(const TSquare& ARect) const { return ARect; }  // 12
  // Returns the area the text covers (ARect when nothing was laid out).
  virtual TSquare DrawCellText(TCanvas* ACanvas, TFont* AFont, const TSquare& ARect,  // 13
                               const QString& AText, TAlignment AAlignment, TVertAlign AVertAlign,
                               bool AWordWrap, double AAngle, TDot ARotCenter, bool AIgnoreZoom);
  virtual void LinkAdded(TCustomDiagramLine* ALink, TLinkPoint* ALinkPoint);                // 14
  virtual void LinkRemoved(TCustomDiagramLine* ALink, TLinkPoint* ALinkPoint);              // 15
  virtual void UpdateTextCells();                                                           // 16
  virtual void AngleChanged(double AOldAngle, double ANewAngle);                            // 17
  virtual void AnchorLinkChanged(TLinkPoint* ALinkPoint) = 0;                               // 18
  virtual void LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange AChangeType) = 0;  // 19
  virtual void Redraw();                                                                    // 20
  virtual void DrawTextCells(const TDiagramDrawInfo& AInfo);                                // 21
  virtual void DrawTextCell(const TDiagramDrawInfo& AInfo, TTextCell* ACell);               // 22
  virtual void Paint(const TDiagramDrawInfo& AInfo) = 0;                                    // 23
  virtual bool PointInControl(TPoint APoint) = 0;                                           // 24
  virtual bool PointInTextCell(TPoint APoint);                                              // 25
  virtual void DblClick() {}                                                                // 26
  virtual void Click() {}                                                                   // 27
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {}           // 28
  virtual void MouseDownEx(TMouseButton Button, TShiftState Shift, int X, int Y,            // 29
                           TStretchHandle* AHandle) {}
  virtual void MouseMove(TShiftState Shift, int X, int Y) {}                        // 30
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {}     // 31
  virtual void MoveBy(double DX, double DY) = 0;                                    // 32
  virtual TSquare ControlRect() const = 0;                                          // 33
  virtual TSquare SurroundRect() const = 0;                                         // 34
  virtual void BeginMove() = 0;                                                     // 35
  virtual void UpdateMove(TControlMoveInfo& AInfo) = 0;                             // 36
  virtual void UpdateInsert(TControlInsertInfo& AInfo) = 0;                         // 37
  virtual void UpdateDraw(TControlDrawInfo& AInfo) = 0;                             // 38
  virtual void BeginHandleMove() = 0;                                               // 39
  virtual void UpdateHandleMove(THandleMoveInfo& AInfo) = 0;                        // 40
  virtual void DrawHandles(const TDiagramDrawInfo& AInfo);                          // 41
  virtual void DrawHandle(const TDiagramDrawInfo& AInfo, TStretchHandle* AHandle);  // 42
  virtual TDot HandleDiagramPoint(TStretchHandle* AHandle);                         // 43
  virtual TDot LinkPointDiagramPoint(TLinkPoint* ALinkPoint);                       // 44
  virtual void DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew);              // 45
  virtual void SelectedChanged() {}                                                 // 46
  virtual const TClassInfo* LinkPointClass() const;                                 // 47
  virtual void RecreateDgrDrawer();                                                 // 48
  virtual void FreeDgrDrawer();                                                     // 49
  virtual void EditText();                                                          // 50
  virtual void CalcSize(TCanvas* ACanvas) {}                                        // 51

  TDControlLinkEvent OnLinkAdded;
  TDControlLinkEvent OnLinkRemoved;

 protected:
  // Copies the diagram's font (and keeps DiagramFont on).
  void ApplyDiagramFont();
  // Takes the diagram's ShowHint when ParentShowHint is on.
  void ApplyParentShowHint();
  // Leaves the diagram (see the class comment).
  void DetachFromDiagram();
  // The control's geometry changed on its own (not moved by its group): its
  // group fits its rectangle again.
  void MemberGeometryChanged();
  // The link points of the control, ordinary ones first, then the collapsible
  // ones; called by PaintControl after Paint.
  void DrawLinkPoints(const TDiagramDrawInfo& AInfo, TDgrPaintEngine* AEngine);

  double FAngle = 0;

 private:
  friend class TdgDiagram;
  friend class TLinkPoint;
  friend class TControlIndex;
  void FontChanged();
  // Link points whose Anchor is this control, attached to a point or not;
  // they are released when the control goes away.
  void AddAnchorer(TLinkPoint* P) { FAnchorers.push_back(P); }
  void RemoveAnchorer(TLinkPoint* P);
  void ReleaseAnchorers();
  bool NonEditable() const;
  bool Permitted(TControlRestriction R) const;
  // Permitted, and not on a named layer that forbids editing.
  bool PermittedOnLayer(TControlRestriction R) const;
  // The group whose paint mode follows a member's.
  TDiagramControl* PaintModeGroup() const;
  // Set by the group's member list; cleared when the control leaves it.
  friend class TGroupBlock;
  TGroupBlock* FGroupBlock = nullptr;
  // Leaves the group's Members (the control is going away).
  void LeaveGroup();
  void ReadDControlID(TReader* Reader);
  void WriteDControlID(TWriter* Writer);
  void ReadCollapsed(TReader* Reader);
  void WriteCollapsed(TWriter* Writer);

  IDiagramHost* FHost = nullptr;
  // FHost's editor, kept for Diagram().
  TdgDiagram* FDiagram = nullptr;
  // Slot in the diagram's spatial index and the last known place in its
  // stacking order (both kept by the diagram).
  int FIndexSlot = -1;
  int FOrder = -1;
  bool FNameListed = false;  // in the diagram's name lookup
  bool FSelected = false;
  TStretchHandles* FHandles = nullptr;
  TLinkPoints* FLinkPoints = nullptr;
  TControlRestrictions FRestrictions = 0;
  QString FDControlID;
  TBrush* FLinkPointBrush = nullptr;
  TPen* FLinkPointPen = nullptr;
  TBlockDrawer* FDrawer = nullptr;
  TBlockDrawer* FTempDrawer = nullptr;
  TLinkPointStyle FLinkPointStyle = ptCross;
  mutable THandlesAppearance* FHandlesAppearance = nullptr;
  void* FObj = nullptr;
  TInsertStyle FInsertStyle = isInsert;
  QString FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TFont* FFont = nullptr;
  bool FDiagramFont = true;
  TTextCells* FTextCells = nullptr;
  int FNotifying = 0;
  uint64_t FStreamStamp = 0;
  QString FStringData;
  bool FVisible = true;
  int FLayerInteger = 0;
  TDiagramLayer* FLayerObj = nullptr;
  bool FCollapsed = false;
  bool FAutoCreateLinkPoints = false;
  bool FIsBackgroundControl = false;
  TDgrBlockDrawer* FDgrDrawer = nullptr;
  mutable TDgrGraphicsPath* FTempPath = nullptr;
  TDControlPaintMode FIntPaintMode = pmNormal;
  int FTransparency = 0;
  TDgrGraphicLib FGraphicLib = DefaultGraphicLib;
  bool FCustomGraphicLib = false;
  bool FSelectableTextCells = false;
  QString FLayerNameFix;
  std::vector<TLinkPoint*> FAnchorers;
};
