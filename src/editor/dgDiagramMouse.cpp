// TdgDiagram: what lies under the pointer, the press in browsing state that
// picks an operation, the cursors and the per-control mouse events. The
// operations themselves live in src/editor/mouse/.
#include "editor/dgDiagram.h"

#include "editor/DiagramSelection.h"
#include "editor/mouse/DrawOperation.h"
#include "editor/mouse/HandleDragOperation.h"
#include "editor/mouse/InsertOperation.h"
#include "editor/mouse/MoveOperation.h"
#include "editor/mouse/NodeClickOperation.h"
#include "editor/mouse/PanOperation.h"
#include "editor/mouse/RubberBandOperation.h"
#include "editor/mouse/ZoomOperation.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "toolbar/ControlRegistry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <memory>

namespace {

// Hit tolerance for controls and link points, and the starting tolerance for handles. A point
// counts as near when it is within 5 units on each axis, so a press at (100,100) searches the box
// (95,95)-(105,105).
constexpr int HitTolerance = 5;

// Builds the bit set that Has and the keyboard code read: flag F becomes bit 1<<F. For example,
// Ctrl with the left button held sets the ssCtrl and ssLeft bits, and a double click also sets
// ssDouble.
TShiftState ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B, bool ADouble) {
  TShiftState S = 0;
  auto Set = [&S](TShiftStateFlag F) { S = static_cast<TShiftState>(S | (1u << F)); };
  if (M & Qt::ShiftModifier) Set(ssShift);
  if (M & Qt::AltModifier) Set(ssAlt);
  if (M & Qt::ControlModifier) Set(ssCtrl);
  if (B & Qt::LeftButton) Set(ssLeft);
  if (B & Qt::RightButton) Set(ssRight);
  if (B & Qt::MiddleButton) Set(ssMiddle);
  if (ADouble) Set(ssDouble);
  return S;
}

bool Has(TShiftState S, TShiftStateFlag F) {
  return (S >> F) & 1u;
}

// Returns false for any other button, such as an extra side button. DispatchMouse then ignores the
// event instead of handling it.
bool ButtonOf(Qt::MouseButton B, TMouseButton& Out) {
  switch (B) {
    case Qt::LeftButton:
      Out = mbLeft;
      return true;
    case Qt::RightButton:
      Out = mbRight;
      return true;
    case Qt::MiddleButton:
      Out = mbMiddle;
      return true;
    default:
      return false;
  }
}

// True only for a line that reports it requires connections. A block or null gives false.
// BrowsingMouseDown uses this to avoid starting a plain move for such a line.
bool RequiresConnections(TDiagramControl* C) {
  const auto* L = dynamic_cast<TCustomDiagramLine*>(C);
  return L && L->RequiresConnections();
}

}  // namespace

// ---------------------------------------------------------------- set-up and bookkeeping

void TdgDiagram::InitMouse() {
  // Without tracking, Qt sends moves only while a button is held. Hover, the per-control cursors
  // and the connection cursor in browsing state all depend on moves with no button held.
  setMouseTracking(true);
}

// Every stored pointer to the control is dropped or reported: the hover and click references, the
// live operation and each retired operation. This keeps a deleted control from being used later in
// the same event.
void TdgDiagram::MouseControlRemoved(TDiagramControl* ADControl) {
  FMouseRefs.Forget(ADControl);
  if (FOperation) FOperation->ControlRemoved(ADControl);
  // Operations replaced during the event being handled may still be running.
  for (const auto& Op : FRetired) Op->ControlRemoved(ADControl);
}

// An operation that has ended but not yet been reaped counts as none here. Callers therefore fall
// back to browsing behaviour.
TMouseOperation* TdgDiagram::Operation() const {
  return FOperation && !FOperation->Ended() ? FOperation.get() : nullptr;
}

// The old operation is parked in FRetired, not destroyed, because this may run from inside that
// operation's own handler. Its drag start is saved for MovingStartPoint. Passing null only ends
// the current operation.
void TdgDiagram::SetOperation(std::unique_ptr<TMouseOperation> AOperation) {
  if (FOperation) {
    FDragStart = FOperation->DragStart();
    FRetired.push_back(std::move(FOperation));
  }
  FOperation = std::move(AOperation);
  // Retired operations are freed at once only when no mouse event is in progress. Otherwise they
  // wait for the outermost scope to close.
  ReapOperations();
}

void TdgDiagram::ReapOperations() {
  // A depth above zero means some handler further up the stack may still be running inside a
  // retired operation.
  if (FMouseDepth > 0) return;
  // An operation that ended by itself is retired the same way as a replaced one, and its drag
  // start is kept.
  if (FOperation && FOperation->Ended()) {
    FDragStart = FOperation->DragStart();
    FRetired.push_back(std::move(FOperation));
  }
  // Moving the list into a local destroys every retired operation when the function returns. The
  // clear leaves FRetired in a defined empty state after the move.
  const auto Dead = std::move(FRetired);
  FRetired.clear();
}

namespace {

// Marks an event being handled: operations that end or are replaced meanwhile
// are dropped only when the outermost one is over.
class TMouseEventScope {
 public:
  TMouseEventScope(int& ADepth, std::function<void()> AReap)
      : FDepth(ADepth), FReap(std::move(AReap)) {
    // Reaping on entry only at the outermost level clears leftovers of an earlier event before a
    // new one starts.
    if (FDepth == 0) FReap();
    ++FDepth;
  }
  // The exit reap runs at every level, but ReapOperations acts only once the depth is back to
  // zero.
  ~TMouseEventScope() {
    --FDepth;
    FReap();
  }
  // A copy would decrement the shared depth a second time.
  TMouseEventScope(const TMouseEventScope&) = delete;
  TMouseEventScope& operator=(const TMouseEventScope&) = delete;

 private:
  int& FDepth;
  std::function<void()> FReap;
};

}  // namespace

TMouseState TdgDiagram::MouseState() const {
  const TMouseOperation* Op = Operation();
  return Op ? Op->State() : msBrowsing;
}

// Unlike Operation(), this also reads an operation that has ended but is unreaped, so its drag
// start stays visible. With no operation it returns the value saved at the last retirement.
TDot TdgDiagram::MovingStartPoint() const {
  return FOperation ? FOperation->DragStart() : FDragStart;
}

TRect TdgDiagram::CurrentDragRect() const {
  const TMouseOperation* Op = Operation();
  return Op ? Op->DragRect() : TRect{};
}

bool TdgDiagram::SelectTimerActive() const {
  const auto* Band = dynamic_cast<const TRubberBandOperation*>(Operation());
  return Band && Band->TimerActive();
}

// The Do... handlers call this after each callback, because either the control or a handler may
// delete the control. It is a linear search of FDControls.
bool TdgDiagram::HasDControl(const TDiagramControl* ADControl) const {
  // The selection frame lives as long as the diagram, outside the lists.
  if (ADControl && ADControl == FSelBlock) return true;
  return ADControl &&
         std::find(FDControls.begin(), FDControls.end(), ADControl) != FDControls.end();
}

// Handles are matched by pointer across the selection frame and every handle list of every
// control. Used to reject a handle given back by a handler.
bool TdgDiagram::HasHandle(const TStretchHandle* AHandle) const {
  if (!AHandle) return false;
  if (FSelBlock && AHandle->DControl() == FSelBlock) return true;
  for (TDiagramControl* C : FDControls) {
    TStretchHandles* H = C->Handles();
    for (int I = 0; H && I < H->Count(); ++I)
      if (H->Items(I) == AHandle) return true;
  }
  return false;
}

// Only controls in FDControls are searched. Link points of the selection frame are not.
bool TdgDiagram::HasLinkPoint(const TLinkPoint* ALinkPoint) const {
  if (!ALinkPoint) return false;
  for (TDiagramControl* C : FDControls) {
    TLinkPoints* L = C->LinkPoints();
    for (int I = 0; L && I < L->Count(); ++I)
      if (L->Items(I) == ALinkPoint) return true;
  }
  return false;
}

TDot TdgDiagram::PixelToDiagram(double X, double Y) const {
  return CanvasToClient(TDot{X, Y});
}

// A delta is only scaled, never offset. At zoom 2 and DPI ratio 1, a 10-pixel move becomes 5
// diagram units.
TDot TdgDiagram::PixelDeltaToDiagram(TDot APixelDelta) const {
  const double F = 1 / FZoomRatio / ScreenDPIRatio();
  return {APixelDelta.X * F, APixelDelta.Y * F};
}

// Called on every pointer move, so setCursor runs only when the cursor actually changes.
void TdgDiagram::SetScreenCursor(TCursor ACursor) {
  if (ACursor == FScreenCursor) return;
  FScreenCursor = ACursor;
  setCursor(ToQCursor(ACursor));
}

// ---------------------------------------------------------------- hit tests

bool TdgDiagram::PointOnRuler(TPoint APixel) const {
  // A ruler of size 0 is hidden and never hit. A visible ruler covers pixels from the edge up to
  // and including its size.
  const int Top = TopRulerSize(), Left = LeftRulerSize();
  return (Top > 0 && APixel.Y <= Top) || (Left > 0 && APixel.X <= Left);
}

TDiagramControl* TdgDiagram::DControlAtPos(TDot Pos, TControlSearchMode SearchMode,
                                           TDiagramControlFilter AGroupFilter) const {
  // Pos is in diagram units, so it is turned back into canvas pixels for the ruler test.
  if (PointOnRuler(DotToPoint(ClientToCanvas(Pos)))) return nullptr;
  const TPoint P = DotToPoint(Pos);
  std::vector<TDiagramControl*> Near;
  // Only controls returned by the spatial lookup for the tolerance box are tested at all.
  ControlsNear({Pos.X - HitTolerance, Pos.Y - HitTolerance, Pos.X + HitTolerance,
                Pos.Y + HitTolerance},
               Near);
  // Reverse order tries the top of the stacking order first, so of two overlapping controls the
  // upper one is returned.
  for (auto It = Near.rbegin(); It != Near.rend(); ++It) {
    TDiagramControl* C = *It;
    if (!C->IsVisible()) continue;
    if (SearchMode == csmIgnoreLines && dynamic_cast<TCustomDiagramLine*>(C)) continue;
    // A cheap box test against the surround rectangle runs before the control's own, possibly
    // costly, shape test.
    if (!DotInSquare(C->SurroundRect(), Pos, HitTolerance)) continue;
    if (!C->PointInControl(P)) continue;
    // A control that fails the filter does not end the search; a control below it may still be
    // returned.
    if (PassesControlFilter(C, AGroupFilter)) return C;
  }
  return nullptr;
}

TStretchHandle* TdgDiagram::HandleAtPos(TDot Pos, bool AIgnoreZoom) const {
  if (PointOnRuler(DotToPoint(ClientToCanvas(Pos)))) return nullptr;
  // With AIgnoreZoom the tolerance stays fixed in screen pixels. At zoom 2 and DPI ratio 1, 5
  // becomes RoundHalfEven(2.5) = 2 diagram units.
  const int Tolerance =
      AIgnoreZoom ? RoundHalfEven(HitTolerance / FZoomRatio / ScreenDPIRatio()) : HitTolerance;
  // The selection frame of slmGroup comes first.
  if (UsesSelectionFrame()) {
    TStretchHandles* H = FSelBlock->Handles();
    // The last handle is tried first, so where handles overlap the later one wins.
    for (int I = H ? H->Count() - 1 : -1; I >= 0; --I) {
      TStretchHandle* Handle = H->Items(I);
      if (Handle->Visible() && NearDot(Handle->DiagramPoint(), Pos, Tolerance)) return Handle;
    }
  }
  // Only selected, visible controls offer handles. The first such control in FDControls order with
  // a near handle wins.
  for (TDiagramControl* C : FDControls) {
    if (!C->Selected() || !C->IsVisible()) continue;
    TStretchHandles* H = C->Handles();
    for (int I = H ? H->Count() - 1 : -1; I >= 0; --I) {
      TStretchHandle* Handle = H->Items(I);
      if (Handle->Visible() && NearDot(Handle->DiagramPoint(), Pos, Tolerance)) return Handle;
    }
  }
  return nullptr;
}

TLinkPoint* TdgDiagram::LinkPointAtPos(TDot Pos, TDiagramControl* ADControl,
                                       TLinkPointFilters AFilters) const {
  if (PointOnRuler(DotToPoint(ClientToCanvas(Pos)))) return nullptr;
  const bool OnlyAcceptAnchoreds = AFilters.testFlag(lpfOnlyAcceptAnchoreds);
  const bool OnlyNodes = AFilters.testFlag(lpfOnlyNodes);
  const bool OnlyUnselected = AFilters.testFlag(lpfOnlyUnselected);
  // The control given as ADControl is skipped, as are invisible controls. The first matching point
  // in the control's own order is returned.
  auto Search = [&](TDiagramControl* C) -> TLinkPoint* {
    if (!C->IsVisible() || C == ADControl) return nullptr;
    if (OnlyUnselected && C->Selected()) return nullptr;
    TLinkPoints* L = C->LinkPoints();
    for (int I = 0; L && I < L->Count(); ++I) {
      TLinkPoint* P = L->Items(I);
      if (!P->Visible()) continue;
      if (OnlyNodes && !P->CanCollapse()) continue;
      if (!NearDot(P->DiagramPoint(), Pos, HitTolerance)) continue;
      if (OnlyAcceptAnchoreds && !P->AcceptAnchoreds()) continue;
      // Implicit points are never returned, whatever filters are set.
      if (P->Style() == ptImplicit) continue;
      return P;
    }
    return nullptr;
  };
  // Only controls whose indexed box (which holds their link points) is
  // near; blocks first, each kind from the top of the stacking order.
  std::vector<TDiagramControl*> Near;
  ControlsNear(
      {Pos.X - HitTolerance, Pos.Y - HitTolerance, Pos.X + HitTolerance, Pos.Y + HitTolerance},
      Near);
  // Blocks are searched before lines, so a block's point wins over a line's point at the same
  // spot.
  for (auto It = Near.rbegin(); It != Near.rend(); ++It)
    if (dynamic_cast<TCustomDiagramBlock*>(*It))
      if (TLinkPoint* P = Search(*It)) return P;
  for (auto It = Near.rbegin(); It != Near.rend(); ++It)
    if (!dynamic_cast<TCustomDiagramBlock*>(*It))
      if (TLinkPoint* P = Search(*It)) return P;
  return nullptr;
}

TLinkPoint* TdgDiagram::LinkNodeAtPos(TDot Pos) const {
  // Only collapsible points match, so a null result means there is no node to toggle.
  return LinkPointAtPos(Pos, nullptr, lpfOnlyNodes);
}

void TdgDiagram::ToggleNodeCollapsed(TLinkPoint* ALinkPoint) {
  // Null and non-collapsible points are ignored.
  if (ALinkPoint && ALinkPoint->CanCollapse()) ALinkPoint->SetCollapsed(!ALinkPoint->Collapsed());
}

bool TdgDiagram::AcceptLink(TCustomDiagramLine* ALine, TLinkPoint* Anchor1, TLinkPoint* Anchor2) {
  // A link is accepted by default. The handler is asked only when there is a line and at least one
  // anchor, and it may set Accept to false.
  bool Accept = true;
  if (ALine && (Anchor1 || Anchor2) && OnAcceptLink)
    OnAcceptLink(this, ALine, Anchor1, Anchor2, Accept);
  return Accept;
}

bool TdgDiagram::CanStartConnection(TDot Pos) {
  // Asked on every move in browsing state: the cheap questions first.
  const TClassInfo* Class = ConnectionLineClass();
  // With no connection line class registered, no connection can ever start.
  if (!Class || !Class->CreateComponent) return false;
  TLinkPoint* P = LinkPointAtPos(Pos, nullptr, lpfOnlyAcceptAnchoreds);
  if (!P) return false;
  // One line of the class, in no diagram, asks what the real one will ask;
  // it is built again only when the class changes.
  if (FConnectionProbeClass != Class) {
    // reset deletes the previous probe. The new one has no owner, so it sits in no diagram.
    FConnectionProbe.reset(Class->CreateComponent(nullptr));
    FConnectionProbeClass = Class;
  }
  auto* Line = dynamic_cast<TCustomDiagramLine*>(FConnectionProbe.get());
  // The probe's source link point is checked against P first. Then the handler is asked with P as
  // the first anchor and no second anchor.
  return Line && AcceptAnchor(Line->SourceLinkPoint(), P) && AcceptLink(Line, P, nullptr);
}

// ---------------------------------------------------------------- selection by click

void TdgDiagram::UnselectAll() {
  FSelection->UnselectAll();
}

void TdgDiagram::SelectControl(TDiagramControl* ADControl, TSelectClickMode AMode) {
  FSelection->SelectByClick(ADControl, AMode);
}

// ---------------------------------------------------------------- arming, panning, zooming

void TdgDiagram::FreeInsertDControl() {
  if (TDiagramControl* C = FInsertDControl) {
    // The field is cleared before the delete, so nothing reached during deletion sees the pointer.
    FInsertDControl = nullptr;
    delete C;
  }
}

void TdgDiagram::StartInsertingControl(TDiagramControl* ADControl, bool AKeepInserting) {
  FKeepInserting = AKeepInserting;
  FInsertDControlID.clear();
  // Re-arming with the same control keeps it. A different control, or null, frees the one armed
  // before.
  if (ADControl != FInsertDControl) FreeInsertDControl();
  FInsertDControl = ADControl;
  if (ADControl) ADControl->FreeNotification(this);
  UnselectAll();
  // Null disarms and ends any operation. Draw-style controls get a draw operation; all other
  // controls get an insert operation.
  if (!ADControl)
    SetOperation(nullptr);
  else if (ADControl->InsertStyle() == isDraw)
    SetOperation(std::make_unique<TDrawOperation>(this));
  else
    SetOperation(std::make_unique<TInsertOperation>(this));
}

TDiagramControl* TdgDiagram::CreateRegisteredControl(const TClassInfo* AClass, const QString& AID) {
  if (!AClass) return nullptr;
  QString BaseName;
  // The handler may fill BaseName, which then seeds the generated component name.
  if (OnBeforeCreateControl) OnBeforeCreateControl(this, AID, BaseName);
  TComponent* Created = ::CreateComponent(AClass, Owner() ? Owner() : this);
  auto* C = dynamic_cast<TDiagramControl*>(Created);
  // An object of the class that is not a diagram control is deleted, and null is returned.
  if (!C) {
    delete Created;
    return nullptr;
  }
  C->SetName(FindCompName(C, BaseName));
  C->SetDControlID(AID);
  return C;
}

void TdgDiagram::StartInsertingControl(const QString& ADControlID, bool AKeepInserting) {
  const TRegDControl* Entry = DControlRegistry()->FindByID(ADControlID);
  const TClassInfo* Class = Entry ? Entry->DControlClass() : nullptr;
  // An unknown ID, or a class that is not a control, falls back to a plain TDiagramBlock that
  // still carries the ID.
  if (!ClassInheritsFrom(Class, TDiagramControl::StaticClassInfo()))
    Class = &TDiagramBlock::StaticClassInfo();
  StartInsertingControl(CreateRegisteredControl(Class, ADControlID), AKeepInserting);
  // The ID is recorded only when a control was actually armed, since arming clears it first.
  if (FInsertDControl) FInsertDControlID = ADControlID;
}

void TdgDiagram::StartInsertingControl(const TClassInfo* ADControlClass, bool AKeepInserting) {
  StartInsertingControl(CreateRegisteredControl(ADControlClass, QString()), AKeepInserting);
}

const TClassInfo* TdgDiagram::ConnectionLineClass() const {
  // An empty ID turns connections off. A registered class that is not a line also gives null.
  if (FConnectionLineId.isEmpty()) return nullptr;
  const TRegDControl* Entry = DControlRegistry()->FindByID(FConnectionLineId);
  const TClassInfo* Class = Entry ? Entry->DControlClass() : nullptr;
  return ClassInheritsFrom(Class, TCustomDiagramLine::StaticClassInfo()) ? Class : nullptr;
}

void TdgDiagram::StartPanning() {
  SetOperation(std::make_unique<TPanOperation>(this));
  SetScreenCursor(FPanCursor);
}

void TdgDiagram::CancelPanning() {
  SetOperation(nullptr);
  SetScreenCursor(crDefault);
}

void TdgDiagram::StartZooming(TZoomingState AZoomingState) {
  FZoomingState = AZoomingState;
  UnselectAll();
  // Zooming clears the selection before the zoom operation takes over the mouse.
  SetOperation(std::make_unique<TZoomOperation>(this));
  SetScreenCursor(FZoomCursor);
}

void TdgDiagram::CancelZooming() {
  SetOperation(nullptr);
  SetScreenCursor(crDefault);
}

void TdgDiagram::CancelMouseAction() {
  // Cancelling may end the operation. The scope reaps it when Cancel returns, unless a mouse event
  // further up will reap it instead.
  TMouseEventScope Scope(FMouseDepth, [this] { ReapOperations(); });
  if (TMouseOperation* Op = Operation()) Op->Cancel();
}

void TdgDiagram::keyPressEvent(QKeyEvent* Event) {
  // Keys that reach the diagram from its open text editor do not act on it.
  if (!EditingText()) KeyDown(Event->key(), ShiftOf(Event->modifiers(), Qt::NoButton, false));
  // The event is always passed on to QWidget, whether or not the diagram acted on it.
  QWidget::keyPressEvent(Event);
}

// ---------------------------------------------------------------- per-control events

bool TdgDiagram::DoDControlMouseDown(TDiagramControl* C, TMouseButton Button, TShiftState Shift,
                                     int X, int Y) {
  // Each Do... helper follows the same pattern. The control's own method runs first, then the
  // diagram's handler, and presence is checked after each. False means the control is gone and the
  // caller must stop.
  C->MouseDown(Button, Shift, X, Y);
  if (!HasDControl(C)) return false;
  if (OnDControlMouseDown) OnDControlMouseDown(this, C, Button, Shift, X, Y);
  return HasDControl(C);
}

bool TdgDiagram::DoDControlMouseDownEx(TDiagramControl* C, TMouseButton Button, TShiftState Shift,
                                       int X, int Y, TStretchHandle*& AHandle) {
  C->MouseDownEx(Button, Shift, X, Y, AHandle);
  if (!HasDControl(C)) return false;
  if (OnDControlMouseDownEx) OnDControlMouseDownEx(this, C, Button, Shift, X, Y, AHandle);
  // A handler may hand back a handle that is gone or belongs to no control here.
  if (AHandle && !HasHandle(AHandle)) AHandle = nullptr;
  return HasDControl(C);
}

bool TdgDiagram::DoDControlDblClick(TDiagramControl* C) {
  C->DblClick();
  if (!HasDControl(C)) return false;
  if (OnDControlDblClick) OnDControlDblClick(this, C);
  return HasDControl(C);
}

bool TdgDiagram::DoDControlClick(TDiagramControl* C) {
  C->Click();
  if (!HasDControl(C)) return false;
  if (OnDControlClick) OnDControlClick(this, C);
  return HasDControl(C);
}

bool TdgDiagram::DoDControlMouseUp(TDiagramControl* C, TMouseButton Button, TShiftState Shift,
                                   int X, int Y) {
  C->MouseUp(Button, Shift, X, Y);
  if (!HasDControl(C)) return false;
  if (OnDControlMouseUp) OnDControlMouseUp(this, C, Button, Shift, X, Y);
  return HasDControl(C);
}

bool TdgDiagram::DoDControlMouseMove(TDiagramControl* C, TShiftState Shift, int X, int Y) {
  C->MouseMove(Shift, X, Y);
  if (!HasDControl(C)) return false;
  if (OnDControlMouseMove) OnDControlMouseMove(this, C, Shift, X, Y);
  return HasDControl(C);
}

void TdgDiagram::DoBlockMouseEnter(TDiagramControl* C) {
  // Only blocks get enter and leave notices. Lines and other controls are ignored.
  auto* B = dynamic_cast<TCustomDiagramBlock*>(C);
  if (!B) return;
  B->BlockMouseEnter();
  if (HasDControl(B) && OnBlockMouseEnter) OnBlockMouseEnter(this, B);
}

void TdgDiagram::DoBlockMouseLeave(TDiagramControl* C) {
  auto* B = dynamic_cast<TCustomDiagramBlock*>(C);
  if (!B) return;
  B->BlockMouseLeave();
  if (HasDControl(B) && OnBlockMouseLeave) OnBlockMouseLeave(this, B);
}

// ---------------------------------------------------------------- Qt entry points

void TdgDiagram::DispatchMouse(QMouseEvent* Event, TMouseEventKind AKind) {
  // Positions become client pixels by subtracting the client origin. MouseDown, MouseMove and
  // MouseUp all work in these.
  const QPoint P = Event->position().toPoint() - ClientOrigin();
  const TShiftState Shift =
      ShiftOf(Event->modifiers(), Event->buttons(), AKind == TMouseEventKind::DoubleClick);
  if (AKind == TMouseEventKind::Move) {
    MouseMove(Shift, P.x(), P.y());
    Event->accept();
    return;
  }
  TMouseButton Button;
  if (!ButtonOf(Event->button(), Button)) {
    Event->ignore();
    return;
  }
  // A double click arrives as a press with ssDouble set in Shift.
  if (AKind == TMouseEventKind::Release)
    MouseUp(Button, Shift, P.x(), P.y());
  else
    MouseDown(Button, Shift, P.x(), P.y());
  Event->accept();
}

void TdgDiagram::mousePressEvent(QMouseEvent* Event) {
  DispatchMouse(Event, TMouseEventKind::Press);
}

void TdgDiagram::mouseDoubleClickEvent(QMouseEvent* Event) {
  DispatchMouse(Event, TMouseEventKind::DoubleClick);
}

void TdgDiagram::mouseMoveEvent(QMouseEvent* Event) {
  DispatchMouse(Event, TMouseEventKind::Move);
}

void TdgDiagram::mouseReleaseEvent(QMouseEvent* Event) {
  DispatchMouse(Event, TMouseEventKind::Release);
}

void TdgDiagram::leaveEvent(QEvent* Event) {
  SetScreenCursor(crDefault);
  QWidget::leaveEvent(Event);
}

// ---------------------------------------------------------------- press

void TdgDiagram::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TMouseEventScope Scope(FMouseDepth, [this] { ReapOperations(); });
  // A press in the diagram ends text editing, keeping the typed text.
  if (EditingText()) CloseEditor(true);
  // Focus is taken only outside designing, so the arrow keys then reach KeyDown.
  if (!IsDesigning()) setFocus(Qt::MouseFocusReason);
  FOldScreenCursor = FScreenCursor;
  // A press on a visible ruler does nothing to the diagram (no ruler drag
  // operation exists yet; it would start here).
  if (!PointOnRuler(TPoint{X, Y})) {
    const TMouseInput Input{Button, Shift, X, Y, PixelToDiagram(X, Y)};
    // A live operation takes every press. Only in browsing state does a press pick a new
    // operation.
    if (TMouseOperation* Op = Operation())
      Op->Press(Input);
    else
      BrowsingMouseDown(Button, Shift, X, Y, Input.Pos);
  }
  // The handler fires even for a press on a ruler.
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TdgDiagram::BrowsingMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y, TDot Pos) {
  enum TAction {
    aNone,
    aSelect,
    aResize,
    aRubberBand,
    aClear,
    aSelectForMenu,
    aClickNode,
    aConnect
  };
  TDiagramControl* Control = nullptr;
  // When lines are painted first, blocks are drawn above them. So blocks are tried first, and a
  // line is found only where no block is.
  if (FPaintLinesFirst) Control = DControlAtPos(Pos, csmIgnoreLines, cfIgnoreGroups);
  if (!Control) Control = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
  TStretchHandle* Handle = HandleAtPos(Pos, true);
  TLinkPoint* Node = LinkNodeAtPos(Pos);
  const bool Double = Has(Shift, ssDouble);
  TAction Action = aNone;

  TDiagramControl* HandleControl = Handle ? Handle->DControl() : nullptr;
  // A movable handle of a selectable control outranks both the control under the pointer and any
  // node. The press goes to the handle's owner.
  if (Handle && Button == mbLeft && HandleControl && Handle->IsMovable() &&
      HandleControl->CanSelect()) {
    Control = HandleControl;
    // A false result means a handler deleted the control, and the press stops here.
    if (!DoDControlMouseDown(Control, Button, Shift, X, Y)) return;
    if (Double) {
      if (!DoDControlDblClick(Control)) return;
    } else {
      // Only a single press is remembered. BrowsingMouseUp fires Click only if the release lands
      // on the same control.
      FMouseRefs.Clicked = Control;
    }
    if (!DoDControlMouseDownEx(Control, Button, Shift, X, Y, Handle)) return;
    // MouseDownEx may clear Handle, which turns the press into a plain select.
    Action = Handle ? aResize : aSelect;
  } else if (Node) {
    Action = aClickNode;
  } else if (Button == mbLeft && CanStartConnection(Pos)) {
    Action = aConnect;
  } else if (Control) {
    if (!DoDControlMouseDown(Control, Button, Shift, X, Y)) return;
    if (Double) {
      if (!DoDControlDblClick(Control)) return;
    } else if (Control->CanSelect()) {
      FMouseRefs.Clicked = Control;
      Action = Button == mbLeft ? aSelect : Button == mbRight ? aSelectForMenu : aNone;
    }
    if (!DoDControlMouseDownEx(Control, Button, Shift, X, Y, Handle)) return;
    // A handle handed back by MouseDownEx turns a press on an unselected control into a resize.
    // The control is selected first unless it is restricted from selection.
    if (Handle && !HasRestriction(Control->Restrictions(), crNoSelect) && Handle->IsMovable()) {
      Control->SetSelected(true);
      Action = aResize;
    }
  } else {
    // On empty space, a double click or a right press clears the selection, and a left press
    // starts a rubber band.
    if (Double)
      Action = aClear;
    else
      Action = Button == mbLeft ? aRubberBand : Button == mbRight ? aClear : aNone;
  }

  const TMouseInput Input{Button, Shift, X, Y, Pos};
  // Makes the operation current, then lets it take the press.
  auto Begin = [this, &Input](std::unique_ptr<TMouseOperation> AOperation) {
    TMouseOperation* Op = AOperation.get();
    SetOperation(std::move(AOperation));
    Op->Start(Input);
  };
  switch (Action) {
    case aNone:
      break;
    case aSelect:
      // Shift only toggles selection, and Ctrl selects without moving. A plain press selects and
      // then starts a move, unless the control is a line needing connections or was removed during
      // selection.
      if (Has(Shift, ssShift)) {
        SelectControl(Control, scShift);
        Redraw();
      } else {
        // FDragStart is stored in client pixels.
        FDragStart = {double(X), double(Y)};
        SelectControl(Control, Has(Shift, ssCtrl) ? scCtrl : scPlain);
        Redraw();
        if (!Has(Shift, ssCtrl) && !RequiresConnections(Control) && HasDControl(Control))
          Begin(std::make_unique<TMoveOperation>(this));
      }
      break;
    case aResize:
      if (Handle && Handle->DControl()) Begin(std::make_unique<THandleDragOperation>(this, Handle));
      break;
    case aRubberBand:
      Begin(std::make_unique<TRubberBandOperation>(this));
      break;
    case aClear:
      UnselectAll();
      Redraw();
      break;
    case aSelectForMenu:
      // A right press on an unselected control selects it, so a menu acts on it. An already
      // selected control keeps the whole selection.
      if (!Control->Selected()) SelectControl(Control, Has(Shift, ssCtrl) ? scCtrl : scPlain);
      Redraw();
      break;
    case aClickNode:
      Begin(std::make_unique<TNodeClickOperation>(this));
      ToggleNodeCollapsed(Node);
      break;
    case aConnect:
      StartConnection(Pos);
      break;
  }
}

// Builds a line of the connection class directly and arms it as the insert control. It then starts
// an insert operation as if the left button had been pressed at Pos.
void TdgDiagram::StartConnection(TDot Pos) {
  FreeInsertDControl();
  const TClassInfo* Class = ConnectionLineClass();
  TComponent* LineOwner = Owner() ? Owner() : this;
  TComponent* Created =
      Class && Class->CreateComponent ? Class->CreateComponent(LineOwner) : nullptr;
  auto* Line = dynamic_cast<TCustomDiagramLine*>(Created);
  if (!Line) {
    delete Created;
    return;
  }
  Line->SetName(FindCompName(Line, QString()));
  Line->SetDControlID(FConnectionLineId);
  // A connection is one line, whatever the last arming asked for.
  FKeepInserting = false;
  FInsertDControlID.clear();
  FInsertDControl = Line;
  Line->FreeNotification(this);
  auto Connection = std::make_unique<TInsertOperation>(this);
  TInsertOperation* Op = Connection.get();
  SetOperation(std::move(Connection));
  const TDot Pixel = ClientToCanvas(Pos);
  // Pos is turned back into pixels for X and Y; Shift is empty.
  Op->Start({mbLeft, 0, RoundToPixel(Pixel.X), RoundToPixel(Pixel.Y), Pos});
}

// ---------------------------------------------------------------- pointer move

void TdgDiagram::MouseMove(TShiftState Shift, int X, int Y) {
  TMouseEventScope Scope(FMouseDepth, [this] { ReapOperations(); });
  const TDot Pos = PixelToDiagram(X, Y);
  // Hover uses the plain search, whatever FPaintLinesFirst is set to.
  TDiagramControl* Control = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
  TCursor NewCursor = crDefault;
  if (Control) {
    // Enter fires only when the control under the pointer changes.
    if (Control != FMouseRefs.Previous) DoBlockMouseEnter(Control);
    // If the control was deleted, or its move handlers deleted it, it counts as nothing being
    // under the pointer.
    if (HasDControl(Control) && DoDControlMouseMove(Control, Shift, X, Y))
      NewCursor = Control->Cursor();
    else
      Control = nullptr;
  }
  if (FMouseRefs.Previous && FMouseRefs.Previous != Control) {
    TDiagramControl* Left = FMouseRefs.Previous;
    // Previous is cleared before the leave handler runs, so a nested event during that handler
    // does not send the leave again.
    FMouseRefs.Previous = nullptr;
    DoBlockMouseLeave(Left);
  }
  // Only a control still in the diagram is remembered for the next move.
  FMouseRefs.Previous = HasDControl(Control) ? Control : nullptr;

  if (TMouseOperation* Op = Operation()) {
    // Moves always report the left button. The operation chooses the cursor, starting from the
    // hover cursor.
    NewCursor = Op->Step({mbLeft, Shift, X, Y, Pos}, NewCursor);
  } else {
    if (CanStartConnection(Pos)) NewCursor = FLinkCursor;
    // A movable handle's cursor overrides the connection cursor.
    if (TStretchHandle* H = HandleAtPos(Pos, true); H && H->IsMovable()) NewCursor = H->Cursor();
  }
  SetScreenCursor(NewCursor);
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

// ---------------------------------------------------------------- release

void TdgDiagram::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TMouseEventScope Scope(FMouseDepth, [this] { ReapOperations(); });
  const TDot Pos = PixelToDiagram(X, Y);
  if (TMouseOperation* Op = Operation())
    Op->Finish({Button, Shift, X, Y, Pos});
  else
    BrowsingMouseUp(Button, Shift, X, Y, Pos);
  // Cleared after every release, so a click needs both press and release on the same control.
  FMouseRefs.Clicked = nullptr;
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TdgDiagram::BrowsingMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y, TDot Pos) {
  TDiagramControl* C = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
  if (!C) return;
  // Click runs before MouseUp, and MouseUp is skipped if Click removed the control. A release on a
  // different control gets only MouseUp.
  if (C == FMouseRefs.Clicked && !DoDControlClick(C)) return;
  DoDControlMouseUp(C, Button, Shift, X, Y);
}
