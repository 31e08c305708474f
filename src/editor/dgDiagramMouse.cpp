// TdgDiagram: what lies under the pointer, the mouse state machine, the
// cursors and the per-control mouse events.
#include "editor/dgDiagram.h"

#include "editor/DiagramScrollBar.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int HitTolerance = 5;
constexpr int SelectTimerInterval = 300;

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

TCustomDiagramLine* AsLine(TDiagramControl* C) {
  return dynamic_cast<TCustomDiagramLine*>(C);
}

bool RequiresConnections(TDiagramControl* C) {
  const TCustomDiagramLine* L = AsLine(C);
  return L && L->RequiresConnections();
}

bool PassesFilter(const TDiagramControl* C, TDiagramControlFilter AFilter) {
  switch (AFilter) {
    case cfAll:
      return true;
    case cfIgnoreMembers:
      return !C->IsMember();
    case cfIgnoreAsMembers:
      return !C->AsMember();
    case cfIgnoreGroups:
      return !C->IsGroup();
  }
  return true;
}

TRect NormalRect(TDot A, TDot B) {
  const TPoint P = DotToPoint(A), Q = DotToPoint(B);
  return {std::min(P.X, Q.X), std::min(P.Y, Q.Y), std::max(P.X, Q.X), std::max(P.Y, Q.Y)};
}

}  // namespace

// ---------------------------------------------------------------- set-up and bookkeeping

void TdgDiagram::InitMouse() {
  setMouseTracking(true);
  FSelectTimer = new QTimer(this);
  FSelectTimer->setInterval(SelectTimerInterval);
  connect(FSelectTimer, &QTimer::timeout, this, [this] { SelectTimerTick(); });
}

void TdgDiagram::MouseControlRemoved(TDiagramControl* ADControl) {
  if (ADControl == FPreviousDControl) FPreviousDControl = nullptr;
  if (ADControl == FDControlClicked) FDControlClicked = nullptr;
  if (FLinkPoint && FLinkPoint->DControl() == ADControl) FLinkPoint = nullptr;
  if (FHandle && FHandle->DControl() == ADControl) {
    FHandle = nullptr;
    if (FMouseState == msResizing) {
      FOldDragPos = NullDot;
      FMouseState = msBrowsing;
    }
  }
  // The kept step records must not point into the leaving control either.
  auto Clear = [ADControl](TLinkPoint*& P) {
    if (P && P->DControl() == ADControl) P = nullptr;
  };
  Clear(FControlInsertInfo.AnchorPoint1);
  Clear(FControlInsertInfo.AnchorPoint2);
  Clear(FControlDrawInfo.AnchorPoint1);
  Clear(FControlDrawInfo.AnchorPoint2);
  Clear(FHandleMoveInfo.AnchorPoint);
  if (FControlInsertInfo.DControl == ADControl) FControlInsertInfo.DControl = nullptr;
  if (FControlDrawInfo.DControl == ADControl) FControlDrawInfo.DControl = nullptr;
  if (FHandleMoveInfo.DControl == ADControl) FHandleMoveInfo.DControl = nullptr;
  if (FHandleMoveInfo.AHandle && !FHandle) FHandleMoveInfo.AHandle = nullptr;
}

bool TdgDiagram::HasDControl(const TDiagramControl* ADControl) const {
  return ADControl &&
         std::find(FDControls.begin(), FDControls.end(), ADControl) != FDControls.end();
}

bool TdgDiagram::HasHandle(const TStretchHandle* AHandle) const {
  if (!AHandle) return false;
  for (TDiagramControl* C : FDControls) {
    TStretchHandles* H = C->Handles();
    for (int I = 0; H && I < H->Count(); ++I)
      if (H->Items(I) == AHandle) return true;
  }
  return false;
}

bool TdgDiagram::HasLinkPoint(const TLinkPoint* ALinkPoint) const {
  if (!ALinkPoint) return false;
  for (TDiagramControl* C : FDControls) {
    TLinkPoints* L = C->LinkPoints();
    for (int I = 0; L && I < L->Count(); ++I)
      if (L->Items(I) == ALinkPoint) return true;
  }
  return false;
}

bool TdgDiagram::SelectTimerActive() const {
  return FSelectTimer && FSelectTimer->isActive();
}

TDot TdgDiagram::PixelToDiagram(double X, double Y) const {
  return CanvasToClient(TDot{X, Y});
}

TDot TdgDiagram::PixelDeltaToDiagram(TDot APixelDelta) const {
  const double F = 1 / FZoomRatio / ScreenDPIRatio();
  return {APixelDelta.X * F, APixelDelta.Y * F};
}

void TdgDiagram::SetScreenCursor(TCursor ACursor) {
  if (ACursor == FScreenCursor) return;
  FScreenCursor = ACursor;
  setCursor(ToQCursor(ACursor));
}

// ---------------------------------------------------------------- hit tests

bool TdgDiagram::PointOnRuler(TPoint APixel) const {
  const int Top = TopRulerSize(), Left = LeftRulerSize();
  return (Top > 0 && APixel.Y <= Top) || (Left > 0 && APixel.X <= Left);
}

TDiagramControl* TdgDiagram::DControlAtPos(TDot Pos, TControlSearchMode SearchMode,
                                           TDiagramControlFilter AGroupFilter) const {
  if (PointOnRuler(DotToPoint(ClientToCanvas(Pos)))) return nullptr;
  const TPoint P = DotToPoint(Pos);
  std::vector<TDiagramControl*> Near;
  ControlsNear({Pos.X - HitTolerance, Pos.Y - HitTolerance, Pos.X + HitTolerance,
                Pos.Y + HitTolerance},
               Near);
  for (auto It = Near.rbegin(); It != Near.rend(); ++It) {
    TDiagramControl* C = *It;
    if (!C->IsVisible()) continue;
    if (SearchMode == csmIgnoreLines && AsLine(C)) continue;
    if (!DotInSquare(C->SurroundRect(), Pos, HitTolerance)) continue;
    if (!C->PointInControl(P)) continue;
    if (PassesFilter(C, AGroupFilter)) return C;
  }
  return nullptr;
}

TStretchHandle* TdgDiagram::HandleAtPos(TDot Pos, bool AIgnoreZoom) const {
  if (PointOnRuler(DotToPoint(ClientToCanvas(Pos)))) return nullptr;
  const int Tolerance =
      AIgnoreZoom ? RoundHalfEven(HitTolerance / FZoomRatio / ScreenDPIRatio()) : HitTolerance;
  // The selection frame of slmGroup comes first once groups exist.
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
                                       bool OnlyAcceptAnchoreds, bool OnlyNodes,
                                       bool OnlyUnselected) const {
  if (PointOnRuler(DotToPoint(ClientToCanvas(Pos)))) return nullptr;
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
      if (P->Style() == ptImplicit) continue;
      return P;
    }
    return nullptr;
  };
  for (auto It = FBlocks.rbegin(); It != FBlocks.rend(); ++It)
    if (TLinkPoint* P = Search(*It)) return P;
  for (auto It = FDControls.rbegin(); It != FDControls.rend(); ++It)
    if (TLinkPoint* P = Search(*It)) return P;
  return nullptr;
}

TLinkPoint* TdgDiagram::LinkNodeAtPos(TDot Pos) const {
  return LinkPointAtPos(Pos, nullptr, false, true, false);
}

void TdgDiagram::ToggleNodeCollapsed(TLinkPoint* ALinkPoint) {
  if (ALinkPoint && ALinkPoint->CanCollapse()) ALinkPoint->SetCollapsed(!ALinkPoint->Collapsed());
}

bool TdgDiagram::AcceptLink(TCustomDiagramLine* ALine, TLinkPoint* Anchor1, TLinkPoint* Anchor2) {
  bool Accept = true;
  if (ALine && (Anchor1 || Anchor2) && OnAcceptLink)
    OnAcceptLink(this, ALine, Anchor1, Anchor2, Accept);
  return Accept;
}

bool TdgDiagram::CanStartConnection(TDot Pos) {
  TLinkPoint* P = LinkPointAtPos(Pos, nullptr, true, false, false);
  const TClassInfo* Class = ConnectionLineClass();
  if (!P || !Class || !Class->CreateComponent) return false;
  // A scratch line asks the same questions the real one will.
  std::unique_ptr<TComponent> Temp(Class->CreateComponent(nullptr));
  TCustomDiagramLine* Line = dynamic_cast<TCustomDiagramLine*>(Temp.get());
  if (!Line) return false;
  return AcceptAnchor(Line->SourceLinkPoint(), P) && AcceptLink(Line, P, nullptr);
}

// ---------------------------------------------------------------- selection by click

void TdgDiagram::UnselectAll() {
  BeginUpdateSel();
  BeginUpdate();
  try {
    const std::vector<TDiagramControl*> Sel = FSelecteds;
    for (TDiagramControl* C : Sel)
      if (HasDControl(C) && C->IsVisible()) C->SetSelected(false);
  } catch (...) {
    EndUpdate();
    EndUpdateSel();
    throw;
  }
  EndUpdate();
  EndUpdateSel();
}

void TdgDiagram::SelectControl(TDiagramControl* ADControl, TSelectClickMode AMode) {
  if (!ADControl) return;
  BeginUpdateSel();
  try {
    switch (AMode) {
      case scPlain:
        // A click on a selected control keeps the selection, so that it can be dragged.
        if (!ADControl->Selected()) {
          UnselectAll();
          ADControl->SetSelected(true);
        }
        break;
      case scCtrl:
        UnselectAll();
        ADControl->SetSelected(true);
        break;
      case scShift:
        ADControl->SetSelected(!ADControl->Selected());
        break;
    }
  } catch (...) {
    EndUpdateSel();
    throw;
  }
  EndUpdateSel();
  Redraw();
}

// ---------------------------------------------------------------- arming, panning, zooming

void TdgDiagram::FreeInsertDControl() {
  if (TDiagramControl* C = FInsertDControl) {
    FInsertDControl = nullptr;
    delete C;
  }
}

void TdgDiagram::StartInsertingControl(TDiagramControl* ADControl, bool AKeepInserting) {
  FKeepInserting = AKeepInserting;
  if (ADControl != FInsertDControl) FreeInsertDControl();
  FInsertDControl = ADControl;
  if (ADControl) ADControl->FreeNotification(this);
  UnselectAll();
  if (!ADControl)
    FMouseState = msBrowsing;
  else
    FMouseState = ADControl->InsertStyle() == isDraw ? msToDraw : msToInsert;
}

void TdgDiagram::StartPanning() {
  FMouseState = msToPan;
  SetScreenCursor(FPanCursor);
}

void TdgDiagram::CancelPanning() {
  FMouseState = msBrowsing;
  SetScreenCursor(crDefault);
}

void TdgDiagram::StartZooming(TZoomingState AZoomingState) {
  FZoomingState = AZoomingState;
  UnselectAll();
  FMouseState = msToZoom;
  SetScreenCursor(FZoomCursor);
}

void TdgDiagram::CancelZooming() {
  FMouseState = msBrowsing;
  FCurRect = TRect{};
  SetScreenCursor(crDefault);
}

void TdgDiagram::CancelMouseAction() {
  const TDot P = IsNullDot(FOldDragPos) ? FDragStart : FOldDragPos;
  const int X = RoundToPixel(P.X), Y = RoundToPixel(P.Y);
  switch (FMouseState) {
    case msSelecting:
      FSelectTimer->stop();
      FCurRect = TRect{};
      FMouseState = msBrowsing;
      UnselectAll();
      Redraw();
      break;
    case msInserting:
      EndInsert(X, Y, true);
      break;
    case msMoving:
      EndMoving(FLastMoveShift, X, Y, true);
      break;
    case msResizing:
      EndResizing(X, Y, true);
      break;
    case msDrawing:
      EndDraw(true);
      break;
    default:
      break;
  }
}

void TdgDiagram::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && (FKeyActions >> kaEscape) & 1u) CancelMouseAction();
  QWidget::keyPressEvent(Event);
}

// ---------------------------------------------------------------- per-control events

bool TdgDiagram::DoDControlMouseDown(TDiagramControl* C, TMouseButton Button, TShiftState Shift,
                                     int X, int Y) {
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

void TdgDiagram::DispatchMouse(QMouseEvent* Event, int AKind) {
  const QPoint P = Event->position().toPoint() - ClientOrigin();
  const TShiftState Shift = ShiftOf(Event->modifiers(), Event->buttons(), AKind == 1);
  if (AKind == 2) {
    MouseMove(Shift, P.x(), P.y());
    Event->accept();
    return;
  }
  TMouseButton Button;
  if (!ButtonOf(Event->button(), Button)) {
    Event->ignore();
    return;
  }
  if (AKind == 3)
    MouseUp(Button, Shift, P.x(), P.y());
  else
    MouseDown(Button, Shift, P.x(), P.y());
  Event->accept();
}

void TdgDiagram::mousePressEvent(QMouseEvent* Event) {
  DispatchMouse(Event, 0);
}

void TdgDiagram::mouseDoubleClickEvent(QMouseEvent* Event) {
  DispatchMouse(Event, 1);
}

void TdgDiagram::mouseMoveEvent(QMouseEvent* Event) {
  DispatchMouse(Event, 2);
}

void TdgDiagram::mouseReleaseEvent(QMouseEvent* Event) {
  DispatchMouse(Event, 3);
}

void TdgDiagram::leaveEvent(QEvent* Event) {
  SetScreenCursor(crDefault);
  QWidget::leaveEvent(Event);
}

// ---------------------------------------------------------------- press

void TdgDiagram::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!IsDesigning()) setFocus(Qt::MouseFocusReason);
  FOldScreenCursor = FScreenCursor;
  if (!PointOnRuler(TPoint{X, Y})) {
    const TDot Pos = PixelToDiagram(X, Y);
    const bool Left = Button == mbLeft;
    switch (FMouseState) {
      case msBrowsing:
        BrowsingMouseDown(Button, Shift, X, Y, Pos);
        break;
      case msToInsert:
        if (Left) StartInsertPress(X, Y, Pos);
        break;
      case msToDraw:
        if (Left) StartDrawPress(X, Y, Pos);
        break;
      case msDrawing:
        if (Left && Has(Shift, ssDouble)) {
          TDiagramControl* Under = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
          EndDraw(InsertWouldCancel(FControlDrawInfo.AnchorPoint2, Under));
        }
        break;
      case msToPan:
        if (Left) {
          FDragStart = {double(X), double(Y)};
          FOldPosition = {FHorzScrollBar->Position(), FVertScrollBar->Position()};
          FMouseState = msPanning;
        }
        break;
      case msToZoom:
        if (Left) {
          FDragStart = {double(X), double(Y)};
          FOldDragPos = NullDot;
          FCurRect = TRect{};
          FMouseState = msZooming;
        }
        break;
      default:
        break;
    }
  }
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
  if (FPaintLinesFirst) Control = DControlAtPos(Pos, csmIgnoreLines, cfIgnoreGroups);
  if (!Control) Control = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
  TStretchHandle* Handle = HandleAtPos(Pos, true);
  TLinkPoint* Node = LinkNodeAtPos(Pos);
  const bool Double = Has(Shift, ssDouble);
  TAction Action = aNone;

  TDiagramControl* HandleControl = Handle ? Handle->DControl() : nullptr;
  if (Handle && Button == mbLeft && HandleControl && Handle->IsMovable() &&
      HandleControl->CanSelect()) {
    Control = HandleControl;
    if (!DoDControlMouseDown(Control, Button, Shift, X, Y)) return;
    if (Double) {
      if (!DoDControlDblClick(Control)) return;
    } else {
      FDControlClicked = Control;
    }
    if (!DoDControlMouseDownEx(Control, Button, Shift, X, Y, Handle)) return;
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
      FDControlClicked = Control;
      Action = Button == mbLeft ? aSelect : Button == mbRight ? aSelectForMenu : aNone;
    }
    if (!DoDControlMouseDownEx(Control, Button, Shift, X, Y, Handle)) return;
    if (Handle && !HasRestriction(Control->Restrictions(), crNoSelect) && Handle->IsMovable()) {
      Control->SetSelected(true);
      Action = aResize;
    }
  } else {
    if (Double)
      Action = aClear;
    else
      Action = Button == mbLeft ? aRubberBand : Button == mbRight ? aClear : aNone;
  }

  switch (Action) {
    case aNone:
      break;
    case aSelect:
      if (Has(Shift, ssShift)) {
        SelectControl(Control, scShift);
        Redraw();
      } else {
        FDragStart = {double(X), double(Y)};
        SelectControl(Control, Has(Shift, ssCtrl) ? scCtrl : scPlain);
        Redraw();
        if (!Has(Shift, ssCtrl) && !RequiresConnections(Control) && HasDControl(Control)) {
          FMouseState = msMoving;
          FOldDragPos = NullDot;
          StartMoving();
        }
      }
      break;
    case aResize:
      if (!Handle || !Handle->DControl()) break;
      FMouseState = msResizing;
      FHandle = Handle;
      FDragStart = ClientToCanvas(Handle->DiagramPoint());
      FOldDragPos = NullDot;
      StartResizing();
      break;
    case aRubberBand:
      UnselectAll();
      Redraw();
      FDragStart = {double(X), double(Y)};
      FMouseState = msSelecting;
      FCurRect = TRect{};
      FSelectTimer->start();
      break;
    case aClear:
      UnselectAll();
      Redraw();
      break;
    case aSelectForMenu:
      if (!Control->Selected()) SelectControl(Control, Has(Shift, ssCtrl) ? scCtrl : scPlain);
      Redraw();
      break;
    case aClickNode:
      FMouseState = msClickingNode;
      ToggleNodeCollapsed(Node);
      break;
    case aConnect:
      StartConnection(Pos);
      break;
  }
}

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
  FInsertDControl = Line;
  Line->FreeNotification(this);
  FLinkPoint = LinkPointAtPos(Pos, nullptr, true, false, false);
  UnselectAll();
  Redraw();
  FDragStart = FLinkPoint ? ClientToCanvas(FLinkPoint->DiagramPoint()) : ClientToCanvas(Pos);
  FMouseState = msInserting;
  FOldDragPos = NullDot;
}

// ---------------------------------------------------------------- pointer move

void TdgDiagram::MouseMove(TShiftState Shift, int X, int Y) {
  const TDot Pos = PixelToDiagram(X, Y);
  TDiagramControl* Control = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
  TCursor NewCursor = crDefault;
  if (Control) {
    if (Control != FPreviousDControl) DoBlockMouseEnter(Control);
    if (HasDControl(Control) && DoDControlMouseMove(Control, Shift, X, Y))
      NewCursor = Control->Cursor();
    else
      Control = nullptr;
  }
  if (FPreviousDControl && FPreviousDControl != Control) {
    TDiagramControl* Left = FPreviousDControl;
    FPreviousDControl = nullptr;
    DoBlockMouseLeave(Left);
  }
  FPreviousDControl = HasDControl(Control) ? Control : nullptr;

  auto ArmedLineAccepts = [&](bool ATargetEnd) {
    TCustomDiagramLine* Line = AsLine(FInsertDControl);
    if (!Line) return false;
    return LineEndAccepted(ATargetEnd ? Line->TargetLinkPoint() : Line->SourceLinkPoint(), Pos);
  };

  switch (FMouseState) {
    case msBrowsing:
      if (CanStartConnection(Pos)) NewCursor = FLinkCursor;
      if (TStretchHandle* H = HandleAtPos(Pos, true); H && H->IsMovable()) NewCursor = H->Cursor();
      break;
    case msSelecting:
      FCurRect = NormalRect(FDragStart, {double(X), double(Y)});
      break;
    case msInserting:
      if (DragInsert(X, Y)) NewCursor = FLinkCursor;
      break;
    case msToInsert:
    case msToDraw:
      if (ArmedLineAccepts(false)) NewCursor = FLinkCursor;
      break;
    case msMoving:
      DragMoving(Shift, X, Y);
      break;
    case msResizing:
      if (FHandle) NewCursor = DragResizing(Shift, X, Y) ? FLinkCursor : FHandle->Cursor();
      break;
    case msDrawing:
      if (FInsertDControl) {
        if (!IsNullDot(FOldDragPos)) {
          FControlDrawInfo.Action = daEraseCursor;
          FInsertDControl->UpdateDraw(FControlDrawInfo);
        }
        FControlDrawInfo = BuildDrawInfo(daDrawCursor, X, Y);
        FInsertDControl->UpdateDraw(FControlDrawInfo);
        FOldDragPos = {double(X), double(Y)};
      }
      if (ArmedLineAccepts(true)) NewCursor = FLinkCursor;
      break;
    case msToPan:
      NewCursor = FPanCursor;
      break;
    case msPanning:
      FHorzScrollBar->SetPosition(RoundHalfEven(FOldPosition.x() - (X - FDragStart.X)));
      FVertScrollBar->SetPosition(RoundHalfEven(FOldPosition.y() - (Y - FDragStart.Y)));
      NewCursor = FPanCursor;
      Redraw();
      break;
    case msToZoom:
      NewCursor = FZoomCursor;
      break;
    case msZooming:
      FCurRect = NormalRect(FDragStart, {double(X), double(Y)});
      FOldDragPos = {double(X), double(Y)};
      break;
    default:
      break;
  }
  SetScreenCursor(NewCursor);
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

// ---------------------------------------------------------------- release

void TdgDiagram::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TDot Pos = PixelToDiagram(X, Y);
  switch (FMouseState) {
    case msSelecting:
    case msLink:
      FSelectTimer->stop();
      FCurRect = TRect{};
      FMouseState = msBrowsing;
      Redraw();
      // Selecting what the band covers is the selection's business.
      BrowsingMouseUp(Button, Shift, X, Y, Pos);
      break;
    case msBrowsing:
      BrowsingMouseUp(Button, Shift, X, Y, Pos);
      break;
    case msInserting: {
      TDiagramControl* Under = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
      TLinkPoint* Anchor2 =
          FInsertDControl ? BuildInsertInfo(iaInserted, X, Y).AnchorPoint2 : nullptr;
      EndInsert(X, Y, InsertWouldCancel(Anchor2, Under));
      break;
    }
    case msMoving:
      EndMoving(Shift, X, Y, false);
      BrowsingMouseUp(Button, Shift, X, Y, Pos);
      break;
    case msResizing: {
      TDiagramControl* C = FHandle ? FHandle->DControl() : nullptr;
      EndResizing(X, Y, false);
      if (HasDControl(C)) {
        if (C == FDControlClicked && !DoDControlClick(C)) break;
        DoDControlMouseUp(C, Button, Shift, X, Y);
      }
      break;
    }
    case msDrawing:
      AddDrawPoint(X, Y);
      break;
    case msPanning:
      FMouseState = msToPan;
      Redraw();
      break;
    case msClickingNode:
      FMouseState = msBrowsing;
      break;
    case msZooming: {
      const TSquare R = SquareFromCorners(FDragStart, TDot{double(X), double(Y)});
      const TSquare D = CanvasToClient(R);
      FCurRect = TRect{};
      if (FZoomingState == zsZoomIn)
        ZoomIn(D);
      else
        ZoomOut(D);
      Redraw();
      FMouseState = msToZoom;
      break;
    }
    default:
      break;
  }
  FDControlClicked = nullptr;
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TdgDiagram::BrowsingMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y, TDot Pos) {
  TDiagramControl* C = DControlAtPos(Pos, csmAll, cfIgnoreGroups);
  if (!C) return;
  if (C == FDControlClicked && !DoDControlClick(C)) return;
  DoDControlMouseUp(C, Button, Shift, X, Y);
}

// ---------------------------------------------------------------- select timer

void TdgDiagram::SelectTimerTick() {
  if (FMouseState != msSelecting) {
    FSelectTimer->stop();
    return;
  }
  const QPoint Cursor = QCursor::pos();
  const QPoint O = mapToGlobal(ClientOrigin());
  const QRect Client(O, QSize(ClientWidth(), ClientHeight()));
  auto Step = [](TDiagramScrollBar* Bar, int P, int Low, int High) {
    if (!Bar->IsShown()) return 0;
    if (P > High && Bar->Position() < Bar->Range()) return P - High;
    if (P < Low && Bar->Position() > 0) return P - Low;
    return 0;
  };
  const int DX = Step(FHorzScrollBar, Cursor.x(), Client.left(), Client.left() + Client.width());
  const int DY = Step(FVertScrollBar, Cursor.y(), Client.top(), Client.top() + Client.height());
  if (DX == 0 && DY == 0) return;
  const TDot Start = PixelToDiagram(FDragStart.X, FDragStart.Y);
  FCurRect = TRect{};
  FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + DX);
  FVertScrollBar->SetPosition(FVertScrollBar->Position() + DY);
  Redraw();
  FDragStart = ClientToCanvas(Start);
  const QPoint Local = mapFromGlobal(Cursor) - ClientOrigin();
  FCurRect = NormalRect(FDragStart, {double(Local.x()), double(Local.y())});
}

// ---------------------------------------------------------------- moving the selection

void TdgDiagram::StartMoving() {
  FLastMovePixel = FDragStart;
  FLastMoveShift = 0;
  const std::vector<TDiagramControl*> Sel = FSelecteds;
  for (TDiagramControl* C : Sel)
    if (HasDControl(C)) C->BeginMove();
}

TDot TdgDiagram::ControlMoveDelta(TDiagramControl* C, TShiftState Shift, TDot APixel) const {
  if (!C->Selected() || !C->CanMove()) return {0, 0};
  TDot D{APixel.X - FDragStart.X, APixel.Y - FDragStart.Y};
  if (Has(Shift, ssCtrl) && (FRestrictMovementWithCtrl >> mrBlocks) & 1u) {
    if (std::fabs(D.Y) > std::fabs(D.X))
      D.X = 0;
    else
      D.Y = 0;
  }
  return PixelDeltaToDiagram(D);
}

void TdgDiagram::ApplyMoveStep(TControlMoveAction AAction, TShiftState Shift, TDot APixel) {
  const std::vector<TDiagramControl*> Sel = FSelecteds;
  for (TDiagramControl* C : Sel) {
    if (!HasDControl(C) || C->AsMember()) continue;
    TControlMoveInfo Info;
    Info.Canvas = DragCanvas();
    Info.Action = AAction;
    Info.Delta = ControlMoveDelta(C, Shift, APixel);
    C->UpdateMove(Info);
  }
}

void TdgDiagram::DragMoving(TShiftState Shift, int X, int Y) {
  const TDot P{double(X), double(Y)};
  if (FDragStyle == dsShape) {
    ApplyMoveStep(caPositionCursor, Shift, P);
    Redraw();
  } else {
    if (!IsNullDot(FOldDragPos)) ApplyMoveStep(caEraseCursor, FLastMoveShift, FLastMovePixel);
    ApplyMoveStep(caDrawCursor, Shift, P);
  }
  FLastMovePixel = P;
  FLastMoveShift = Shift;
  FOldDragPos = P;
}

void TdgDiagram::EndMoving(TShiftState Shift, int X, int Y, bool ACancel) {
  bool Moved = false;
  if (!IsNullDot(FOldDragPos)) {
    if (FDragStyle == dsOutline) ApplyMoveStep(caEraseCursor, FLastMoveShift, FLastMovePixel);
    const TDot P{double(X), double(Y)};
    TDiagramControl* First = nullptr;
    for (TDiagramControl* C : FSelecteds)
      if (!C->AsMember()) {
        First = C;
        break;
      }
    const TDot D = First ? ControlMoveDelta(First, Shift, P) : TDot{0, 0};
    if (!ACancel && (D.X != 0 || D.Y != 0)) {
      BeginUpdatePos();
      try {
        ApplyMoveStep(caMoved, Shift, P);
        const std::vector<TDiagramControl*> Sel = FSelecteds;
        for (TDiagramControl* C : Sel)
          if (HasDControl(C) && !C->AsMember()) C->DetachFromUnselected();
      } catch (...) {
        EndUpdatePos();
        FMouseState = msBrowsing;
        FOldDragPos = NullDot;
        throw;
      }
      EndUpdatePos();
      const std::vector<TDiagramControl*> Sel = FSelecteds;
      for (TDiagramControl* C : Sel)
        if (HasDControl(C)) C->NotifyAnchoreds(acPosition);
      Moved = true;
    }
  }
  for (TDiagramControl* C : FSelecteds) C->SetPaintMode(pmNormal);
  FMouseState = msBrowsing;
  RecalcExtent();
  Redraw();
  if (Moved) Modified();
  FOldDragPos = NullDot;
  SetScreenCursor(FOldScreenCursor);
}

// ---------------------------------------------------------------- dragging a handle

void TdgDiagram::StartResizing() {
  FHandleMoveInfo = THandleMoveInfo{};
  if (FHandle && FHandle->DControl()) FHandle->DControl()->BeginHandleMove();
}

THandleMoveInfo TdgDiagram::BuildHandleMoveInfo(THandleMoveAction AAction, TDot APixel) {
  THandleMoveInfo Info;
  Info.Canvas = DragCanvas();
  Info.AHandle = FHandle;
  Info.Action = AAction;
  TDiagramControl* C = FHandle ? FHandle->DControl() : nullptr;
  if (!C) return Info;
  const TDot Pos = PixelToDiagram(APixel.X, APixel.Y);
  TLinkPoint* Anchor = LinkPointAtPos(Pos, C, true, false, false);
  Info.DControl = DControlAtPos(Pos, csmIgnoreLines, cfIgnoreGroups);
  TCustomDiagramLine* Line = AsLine(C);
  TLinkPoint* End = C->HandleLinkPoint(FHandle);
  const bool IsSource = Line && FHandle == Line->SourceHandle();
  if (Anchor) {
    bool Keep =
        C->HasAnchorableLinkPoints() && End && End->CanAnchor() && AcceptAnchor(End, Anchor);
    if (Keep && Line) {
      TLinkPoint* Other =
          IsSource ? Line->TargetLinkPoint()->AnchorLink() : Line->SourceLinkPoint()->AnchorLink();
      Keep = IsSource ? AcceptLink(Line, Anchor, Other) : AcceptLink(Line, Other, Anchor);
    }
    if (!Keep) Anchor = nullptr;
  }
  // An end of a line that requires connections stays on its link point.
  if (!Anchor && Line && Line->RequiresConnections() && End) {
    TDiagramControl* SourceAnchor = Line->SourceLinkPoint()->Anchor();
    if (SourceAnchor && !SourceAnchor->AutoCreateLinkPoints()) Anchor = End->AnchorLink();
  }
  Info.AnchorPoint = Anchor;
  if (AAction != haEraseCursor) {
    const TDot Target = Anchor ? ClientToCanvas(Anchor->DiagramPoint()) : APixel;
    Info.Delta = PixelDeltaToDiagram({Target.X - FDragStart.X, Target.Y - FDragStart.Y});
  }
  return Info;
}

bool TdgDiagram::DragResizing(TShiftState Shift, int X, int Y) {
  TDiagramControl* C = FHandle ? FHandle->DControl() : nullptr;
  if (!C) return false;
  if (FDragStyle == dsShape) {
    FHandleMoveInfo = BuildHandleMoveInfo(haPositionCursor, {double(X), double(Y)});
    C->UpdateHandleMove(FHandleMoveInfo);
    Redraw();
  } else {
    if (!IsNullDot(FOldDragPos)) {
      FHandleMoveInfo.Action = haEraseCursor;
      C->UpdateHandleMove(FHandleMoveInfo);
    }
    FHandleMoveInfo = BuildHandleMoveInfo(haDrawCursor, {double(X), double(Y)});
    C->UpdateHandleMove(FHandleMoveInfo);
  }
  FOldDragPos = {double(X), double(Y)};
  return FHandleMoveInfo.AnchorPoint ||
         (FHandleMoveInfo.DControl && FHandleMoveInfo.DControl->AutoCreateLinkPoints());
}

void TdgDiagram::EndResizing(int X, int Y, bool ACancel) {
  TDiagramControl* C = FHandle ? FHandle->DControl() : nullptr;
  bool Resized = false;
  if (C && !IsNullDot(FOldDragPos)) {
    if (FDragStyle == dsOutline) {
      FHandleMoveInfo.Action = haEraseCursor;
      C->UpdateHandleMove(FHandleMoveInfo);
    }
    if (!ACancel) {
      THandleMoveInfo Info = BuildHandleMoveInfo(haMoved, {double(X), double(Y)});
      C->UpdateHandleMove(Info);
      Resized = true;
    }
  }
  if (C && HasDControl(C)) C->SetPaintMode(pmNormal);
  FHandleMoveInfo = THandleMoveInfo{};
  FOldDragPos = NullDot;
  FHandle = nullptr;
  FMouseState = msBrowsing;
  RecalcExtent();
  Redraw();
  if (Resized) Modified();
  SetScreenCursor(FOldScreenCursor);
}

// ---------------------------------------------------------------- inserting and drawing

bool TdgDiagram::LineEndAccepted(TLinkPoint* ALineEnd, TDot Pos) {
  auto* Line = AsLine(FInsertDControl);
  TLinkPoint* P = LinkPointAtPos(Pos, nullptr, true, false, false);
  if (!Line || !P) return false;
  const bool Target = ALineEnd == Line->TargetLinkPoint();
  return AcceptAnchor(ALineEnd, P) &&
         (Target ? AcceptLink(Line, FLinkPoint, P) : AcceptLink(Line, P, nullptr));
}

TLinkPoint* TdgDiagram::InsertStartLinkPoint(TDot Pos) {
  auto* Line = AsLine(FInsertDControl);
  if (!Line) return nullptr;
  TLinkPoint* P = LinkPointAtPos(Pos, nullptr, true, false, false);
  if (P && !(AcceptAnchor(Line->SourceLinkPoint(), P) && AcceptLink(Line, P, nullptr))) P = nullptr;
  return P;
}

void TdgDiagram::StartInsertPress(int X, int Y, TDot Pos) {
  if (!FInsertDControl) return;
  UnselectAll();
  Redraw();
  FLinkPoint = InsertStartLinkPoint(Pos);
  FDragStart = FLinkPoint ? ClientToCanvas(FLinkPoint->DiagramPoint()) : TDot{double(X), double(Y)};
  FMouseState = msInserting;
  FOldDragPos = NullDot;
  if (RequiresConnections(FInsertDControl) && !FLinkPoint) FMouseState = msToInsert;
}

void TdgDiagram::StartDrawPress(int X, int Y, TDot Pos) {
  if (!FInsertDControl) return;
  UnselectAll();
  Redraw();
  FDragStart = {double(X), double(Y)};
  FMouseState = msDrawing;
  FOldDragPos = NullDot;
  FLinkPoint = InsertStartLinkPoint(Pos);
  if (RequiresConnections(FInsertDControl) && !FLinkPoint) {
    FMouseState = msToDraw;
    return;
  }
  FControlDrawInfo = BuildDrawInfo(daStart, X, Y);
  FInsertDControl->UpdateDraw(FControlDrawInfo);
}

TControlInsertInfo TdgDiagram::BuildInsertInfo(TControlInsertAction AAction, int X, int Y) {
  TControlInsertInfo Info = FControlInsertInfo;
  Info.Diagram = this;
  Info.Canvas = DragCanvas();
  Info.Action = AAction;
  Info.P1 = PixelToDiagram(FDragStart.X, FDragStart.Y);
  Info.AnchorPoint1 = HasLinkPoint(FLinkPoint) ? FLinkPoint : nullptr;
  const TDot Pointer = PixelToDiagram(X, Y);
  Info.AnchorPoint2 = LinkPointAtPos(Pointer, nullptr, true, false, false);
  auto* Line = AsLine(FInsertDControl);
  const bool Implicit = Line && Line->LinkPointStyle() == ptImplicit;
  Info.DControl = DControlAtPos(Pointer, Implicit ? csmIgnoreLines : csmAll, cfIgnoreGroups);
  if (Info.AnchorPoint2 == Info.AnchorPoint1) Info.AnchorPoint2 = nullptr;
  if (Info.AnchorPoint2 && Line &&
      !(AcceptAnchor(Line->TargetLinkPoint(), Info.AnchorPoint2) &&
        AcceptLink(Line, Info.AnchorPoint1, Info.AnchorPoint2)))
    Info.AnchorPoint2 = nullptr;
  if (AAction != iaEraseCursor)
    Info.P2 = Info.AnchorPoint2 ? Info.AnchorPoint2->DiagramPoint() : Pointer;
  Info.Clicked = NearDot(Info.P1, Info.P2, 10);
  if (Info.P2.X == Info.P1.X) Info.P2.X = Info.P1.X + 1;
  if (Info.P2.Y == Info.P1.Y) Info.P2.Y = Info.P1.Y + 1;
  return Info;
}

TControlDrawInfo TdgDiagram::BuildDrawInfo(TControlDrawAction AAction, int X, int Y) {
  TControlDrawInfo Info = FControlDrawInfo;
  Info.Diagram = this;
  Info.Canvas = DragCanvas();
  Info.Action = AAction;
  Info.P1 = PixelToDiagram(FDragStart.X, FDragStart.Y);
  Info.AnchorPoint1 = HasLinkPoint(FLinkPoint) ? FLinkPoint : nullptr;
  const TDot Pointer = PixelToDiagram(X, Y);
  Info.AnchorPoint2 = LinkPointAtPos(Pointer, nullptr, true, false, false);
  Info.DControl = DControlAtPos(Pointer, csmAll, cfIgnoreGroups);
  if (AAction == daDrawCursor || AAction == daStep || AAction == daInserted || AAction == daStart)
    Info.P2 = Pointer;
  return Info;
}

bool TdgDiagram::DragInsert(int X, int Y) {
  if (!FInsertDControl) return false;
  if (!IsNullDot(FOldDragPos)) {
    FControlInsertInfo.Action = iaEraseCursor;
    FInsertDControl->UpdateInsert(FControlInsertInfo);
  }
  FControlInsertInfo = BuildInsertInfo(iaDrawCursor, X, Y);
  FInsertDControl->UpdateInsert(FControlInsertInfo);
  FOldDragPos = {double(X), double(Y)};
  return AsLine(FInsertDControl) &&
         (FControlInsertInfo.AnchorPoint2 ||
          (FControlInsertInfo.DControl && FControlInsertInfo.DControl->AutoCreateLinkPoints()));
}

bool TdgDiagram::InsertWouldCancel(TLinkPoint* AAnchor2, TDiagramControl* AUnder) const {
  return RequiresConnections(FInsertDControl) && !AAnchor2 &&
         (!AUnder || !AUnder->AutoCreateLinkPoints());
}

void TdgDiagram::EndInsert(int X, int Y, bool ACancel) {
  if (TDiagramControl* C = FInsertDControl) {
    if (!IsNullDot(FOldDragPos)) {
      FControlInsertInfo.Action = iaEraseCursor;
      C->UpdateInsert(FControlInsertInfo);
    }
    if (ACancel) {
      FreeInsertDControl();
    } else {
      TControlInsertInfo Info = BuildInsertInfo(iaInserted, X, Y);
      C->UpdateInsert(Info);
      PlaceInsertedControl(C);
    }
  }
  FControlInsertInfo = TControlInsertInfo{};
  FinishInserting();
}

void TdgDiagram::AddDrawPoint(int X, int Y) {
  TDiagramControl* C = FInsertDControl;
  if (!C) return;
  const TDot Pos = PixelToDiagram(X, Y);
  if (NearDot(PixelToDiagram(FDragStart.X, FDragStart.Y), Pos, HitTolerance)) return;
  if (!IsNullDot(FOldDragPos)) {
    FControlDrawInfo.Action = daEraseCursor;
    C->UpdateDraw(FControlDrawInfo);
  }
  FControlDrawInfo = BuildDrawInfo(daStep, X, Y);
  C->UpdateDraw(FControlDrawInfo);
  FOldDragPos = NullDot;
  FDragStart = {double(X), double(Y)};
  if (auto* Line = AsLine(C); Line && LineEndAccepted(Line->TargetLinkPoint(), Pos)) EndDraw(false);
}

void TdgDiagram::EndDraw(bool ACancel) {
  if (TDiagramControl* C = FInsertDControl) {
    if (!IsNullDot(FOldDragPos)) {
      FControlDrawInfo.Action = daEraseCursor;
      C->UpdateDraw(FControlDrawInfo);
    }
    if (ACancel) {
      FreeInsertDControl();
    } else {
      const TDot P = FControlDrawInfo.P2;
      const TDot Pixel = ClientToCanvas(P);
      TControlDrawInfo Info =
          BuildDrawInfo(daInserted, RoundHalfEven(Pixel.X), RoundHalfEven(Pixel.Y));
      C->UpdateDraw(Info);
      PlaceInsertedControl(C);
    }
  }
  FControlDrawInfo = TControlDrawInfo{};
  FinishInserting();
}

void TdgDiagram::PlaceInsertedControl(TDiagramControl* C) {
  FInsertDControl = nullptr;
  C->RemoveFreeNotification(this);
  C->SetDiagram(this);
  if (HasDControl(C)) C->SetSelected(true);
}

void TdgDiagram::FinishInserting() {
  FInsertDControl = nullptr;
  FLinkPoint = nullptr;
  FOldDragPos = NullDot;
  FMouseState = msBrowsing;
  RecalcExtent();
  Redraw();
  SetScreenCursor(FOldScreenCursor);
}
