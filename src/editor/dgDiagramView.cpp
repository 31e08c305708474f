// TdgDiagram: the mapping between diagram units and window pixels.
#include "editor/dgDiagram.h"
#include "editor/DiagramRuler.h"
#include "platform/ScopeGuard.h"

#include "editor/DiagramScrollBar.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramControl.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The table is ascending, because ZoomIn takes the first step above the current zoom and ZoomOut
// the last one below it.
const double ZoomTable[] = {0.05, 0.0833, 0.125, 0.25, 0.3333, 0.5, 0.6667, 0.75, 1.0,
                            1.25, 1.5,    2.0,   3.0,  4.0,    6.0, 8.0,    10.0};

}  // namespace

// A forced DPI wins over the window's, so 144 dpi gives 1.5. The ratio is 1 when DPI is ignored or
// unknown.
double TdgDiagram::ScreenDPIRatio() const {
  if (FIgnoreScreenDPI) return 1.0;
  const int Dpi = FForcedScreenDPI > 0 ? FForcedScreenDPI : logicalDpiX();
  return Dpi > 0 ? Dpi / 96.0 : 1.0;
}

void TdgDiagram::SetForcedScreenDPI(int Value) {
  // Zero or less means no forced DPI.
  Value = std::max(0, Value);
  if (FForcedScreenDPI == Value) return;
  FForcedScreenDPI = Value;
  // Rulers and extent depend on pixels per diagram unit, so they are recalculated before the
  // repaint.
  FTopRuler->Recalculate();
  FLeftRuler->Recalculate();
  RecalcExtent();
  Redraw();
}

// Diagram units are mapped to canvas pixels for the current style. On screen at 144 dpi, zoom 1,
// scroll position 100 and a 20-pixel ruler, X 10 maps to 15 - 100 + 20 = -65.
TDot TdgDiagram::ClientToCanvas(TDot P) const {
  switch (FPaintStyle) {
    case psScreen: {
      const double F = ScreenDPIRatio() * FZoomRatio;
      return {P.X * F - FHorzScrollBar->Position() + LeftRulerSize(),
              P.Y * F - FVertScrollBar->Position() + TopRulerSize()};
    }
    case psPreview:
    case psPrint: {
      // The order is printer dots, then the page offset, then the fit ratio, then the preview
      // zoom.
      TDot R{(P.X * FPrintConvX + FPreviewOffset.X) * FAdjustRatioX,
             (P.Y * FPrintConvY + FPreviewOffset.Y) * FAdjustRatioY};
      if (FPreviewZoom != 1) R = {R.X * FPreviewZoom, R.Y * FPreviewZoom};
      return R;
    }
    case psBitmap: {
      // The offset is added before zooming, so it is in diagram units.
      TDot R{P.X + FPreviewOffset.X, P.Y + FPreviewOffset.Y};
      if (FZoomRatio != 1) R = {R.X * FZoomRatio, R.Y * FZoomRatio};
      return R;
    }
  }
  return P;
}

TDot TdgDiagram::CanvasToClient(TDot P) const {
  switch (FPaintStyle) {
    case psScreen: {
      // The canvas position of the diagram origin carries the scroll and ruler terms. In the
      // example above, the origin is at -80, so -65 maps back to (-65 + 80) / 1.5 = 10.
      const TDot O = ClientToCanvas(TDot{0, 0});
      const double F = 1 / FZoomRatio / ScreenDPIRatio();
      return {(P.X - O.X) * F, (P.Y - O.Y) * F};
    }
    case psPreview:
    case psPrint: {
      TDot R = P;
      // The steps of ClientToCanvas are undone in reverse order.
      if (FPreviewZoom != 1) R = {R.X / FPreviewZoom, R.Y / FPreviewZoom};
      R = {R.X / FAdjustRatioX - FPreviewOffset.X, R.Y / FAdjustRatioY - FPreviewOffset.Y};
      return {R.X / FPrintConvX, R.Y / FPrintConvY};
    }
    case psBitmap: {
      TDot R = P;
      if (FZoomRatio != 1) R = {R.X / FZoomRatio, R.Y / FZoomRatio};
      return {R.X - FPreviewOffset.X, R.Y - FPreviewOffset.Y};
    }
  }
  return P;
}

TPoint TdgDiagram::ClientToCanvas(TPoint P) const {
  // The result is rounded to whole pixels through DotToPoint.
  return DotToPoint(ClientToCanvas(PointToDot(P)));
}

TPoint TdgDiagram::CanvasToClient(TPoint P) const {
  return DotToPoint(CanvasToClient(PointToDot(P)));
}

TRect TdgDiagram::ClientToCanvas(const TRect& R) const {
  const TPoint A = ClientToCanvas(TPoint{R.Left, R.Top});
  const TPoint B = ClientToCanvas(TPoint{R.Right, R.Bottom});
  return {A.X, A.Y, B.X, B.Y};
}

TSquare TdgDiagram::ClientToCanvas(const TSquare& R) const {
  const TDot A = ClientToCanvas(R.TopLeft());
  const TDot B = ClientToCanvas(R.BottomRight());
  return {A.X, A.Y, B.X, B.Y};
}

TSquare TdgDiagram::CanvasToClient(const TSquare& R) const {
  const TDot A = CanvasToClient(R.TopLeft());
  const TDot B = CanvasToClient(R.BottomRight());
  return {A.X, A.Y, B.X, B.Y};
}

// ---------------------------------------------------------------- units

double TdgDiagram::ScreenDPI() const {
  // This makes the same choice as ScreenDPIRatio but returns dots per inch.
  if (FIgnoreScreenDPI) return 96.0;
  if (FForcedScreenDPI > 0) return FForcedScreenDPI;
  return logicalDpiX() > 0 ? logicalDpiX() : 96.0;
}

double TdgDiagram::MeasUnitToMM(double AUnit) const {
  // The factors are millimetres per unit: 1, 10 or 25.4. Any other unit passes the value
  // unchanged.
  switch (FMeasUnit) {
    case duMili:
      return AUnit;
    case duCenti:
      return AUnit * 10;
    case duInch:
      return AUnit * 25.4;
  }
  return AUnit;
}

double TdgDiagram::MMToMeasUnit(double Amm) const {
  // This is the reverse of MeasUnitToMM: 50.8 mm is 2 inches.
  switch (FMeasUnit) {
    case duMili:
      return Amm;
    case duCenti:
      return Amm / 10;
    case duInch:
      return Amm / 25.4;
  }
  return Amm;
}

QString TdgDiagram::UnitSymbol() const {
  switch (FMeasUnit) {
    case duMili:
      return QStringLiteral("mm");
    case duCenti:
      return QStringLiteral("cm");
    case duInch:
      return QStringLiteral("in");
  }
  return QString();
}

// ---------------------------------------------------------------- client area and bars

QPoint TdgDiagram::ClientOrigin() const {
  // A single border takes one pixel on each side.
  const int B = FBorderStyle == bsSingle ? 1 : 0;
  return {B, B};
}

int TdgDiagram::ClientWidth() const {
  const int B = FBorderStyle == bsSingle ? 1 : 0;
  const int Bar = FVertScrollBar && FVertScrollBar->IsShown() ? FVertScrollBar->Thickness() : 0;
  // A widget 500 wide with a single border and a shown 17-pixel bar gives 481. The width is never
  // negative.
  return std::max(0, width() - 2 * B - Bar);
}

int TdgDiagram::ClientHeight() const {
  const int B = FBorderStyle == bsSingle ? 1 : 0;
  const int Bar = FHorzScrollBar && FHorzScrollBar->IsShown() ? FHorzScrollBar->Thickness() : 0;
  return std::max(0, height() - 2 * B - Bar);
}

void TdgDiagram::UpdateScrollBars() {
  // The flag blocks re-entry while the bars update, and TGuard clears it on every way out.
  if (FUpdatingScrollBars || !FHorzScrollBar || !FVertScrollBar) return;
  FUpdatingScrollBars = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } Guard{FUpdatingScrollBars};
  // The update order depends on the vertical bar, since a shown bar shortens the other's client
  // length.
  if (FVertScrollBar->NeedsBar()) {
    FHorzScrollBar->Update(false, true);
    FVertScrollBar->Update(true, false);
  } else {
    FVertScrollBar->Update(false, FHorzScrollBar->NeedsBar());
    FHorzScrollBar->Update(true, false);
  }
  LayoutScrollBars();
}

void TdgDiagram::LayoutScrollBars() {
  const QPoint O = ClientOrigin();
  const int W = ClientWidth(), H = ClientHeight();
  // The vertical bar sits right of the client and the horizontal one below it. paintEvent fills
  // the corner between them.
  if (QScrollBar* V = FVertScrollBar->Widget())
    V->setGeometry(O.x() + W, O.y(), FVertScrollBar->Thickness(), H);
  if (QScrollBar* Hb = FHorzScrollBar->Widget())
    Hb->setGeometry(O.x(), O.y() + H, W, FHorzScrollBar->Thickness());
}

void TdgDiagram::ScrollBarMoved(TDiagramScrollBar* ABar) {
  // Focus returns to the diagram, and each bar fires only its own callback.
  setFocus();
  Redraw();
  if (ABar == FHorzScrollBar && OnHorzScrolled) OnHorzScrolled(this);
  if (ABar == FVertScrollBar && OnVertScrolled) OnVertScrolled(this);
}

void TdgDiagram::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The bars are updated first, so RecalcExtent reads current client sizes.
  UpdateScrollBars();
  RecalcExtent();
  Redraw();
}

// ---------------------------------------------------------------- extent

void TdgDiagram::ShiftControls(double DX, double DY) {
  // All of it inside the internal update: neither the end of the position
  // update nor the lines that follow start another extent run.
  BeginInternalUpdate();
  const auto EndInternal = OnScopeExit([this] { EndInternalUpdate(); });
  {
    BeginUpdatePos();
    const auto EndPos = OnScopeExit([this] { EndUpdatePos(); });
    // Members are skipped; only top-level controls are moved.
    for (TDiagramControl* C : FDControls)
      if (!C->IsMember()) C->MoveBy(DX, DY);
  }
  // Anchored controls are told after the position update has ended, so they see final positions.
  for (TDiagramControl* C : FDControls) C->NotifyAnchoreds(acPosition);
}

void TdgDiagram::RecalcExtent() {
  // There is no extent run during updates or without a parent widget.
  if (FUpdateCount > 0 || FInternalUpdating > 0 || !parentWidget()) return;
  const double F = ScreenDPIRatio() * FZoomRatio;
  double W = ClientWidth() - LeftRulerSize();
  double H = ClientHeight() - TopRulerSize();
  double MinX = 0, MinY = 0;
  // The range keeps covering what the window shows: a position the view
  // holds (one that an earlier shift of the controls moved on) is not
  // clamped back, which would make everything jump. After a zoom the
  // position counts other pixels and is not kept.
  // The window's width without the other bar, which may come or go as the
  // ranges change.
  if (F == FExtentScale) {
    const int B = FBorderStyle == bsSingle ? 1 : 0;
    if (const int P = FHorzScrollBar->Position(); P > 0)
      W = std::max(W, double(P + width() - 2 * B - LeftRulerSize()));
    if (const int P = FVertScrollBar->Position(); P > 0)
      H = std::max(H, double(P + height() - 2 * B - TopRulerSize()));
  }
  FExtentScale = F;
  for (TDiagramControl* C : FDControls) {
    // Groups are skipped because their members give the extent, which runs one pixel past each far
    // edge.
    if (!C->IsVisible() || C->IsGroup()) continue;
    const TSquare S = C->SurroundRect();
    W = std::max(W, S.Right * F + 1);
    H = std::max(H, S.Bottom * F + 1);
    MinX = std::min(MinX, S.Left * F);
    MinY = std::min(MinY, S.Top * F);
  }
  // A shift that rounds to no pixel is noise of the arithmetic (a block
  // turned by 90 degrees keeps a top of -1.5e-15): nothing moves for it.
  if (RoundHalfEven(MinX) == 0) MinX = 0;
  if (RoundHalfEven(MinY) == 0) MinY = 0;
  // Controls never stay at negative coordinates; the view moves with them so
  // that nothing jumps on screen.
  if (MinX < 0 || MinY < 0) ShiftControls(-MinX / F, -MinY / F);
  if (FAutoScroll && !FAutoPage) {
    // Only with auto scroll and no auto page does the range cover the rulers, the extent and the
    // shifted part.
    FHorzScrollBar->SetRange(RoundToPixel(LeftRulerSize() + W - MinX));
    FVertScrollBar->SetRange(RoundToPixel(TopRulerSize() + H - MinY));
  }
  UpdateScrollBars();
  // Positions are set after UpdateScrollBars, so the new range already allows them.
  if (MinX < 0) FHorzScrollBar->SetPosition(FHorzScrollBar->Position() - RoundToPixel(MinX));
  if (MinY < 0) FVertScrollBar->SetPosition(FVertScrollBar->Position() - RoundToPixel(MinY));
}

int TdgDiagram::DiagramWidth() const {
  int R = 0;
  // The width is in diagram units and counts hidden controls too; it is 0 with no controls.
  for (TDiagramControl* C : FDControls) R = std::max(R, RoundToPixel(C->SurroundRect().Right));
  return R;
}

int TdgDiagram::DiagramHeight() const {
  int R = 0;
  for (TDiagramControl* C : FDControls) R = std::max(R, RoundToPixel(C->SurroundRect().Bottom));
  return R;
}

void TdgDiagram::MakeControlVisible(TDiagramControl* AControl) {
  if (!AControl) return;
  const double F = ScreenDPIRatio() * FZoomRatio;
  const TDot C = SquareCenter(AControl->ControlRect());
  // The control is centred in the view: with a 20-pixel ruler, centre X 400 at F 1 and a 600-pixel
  // client, the position is 10 + 400 - 300 = 110.
  FHorzScrollBar->SetPosition(RoundToPixel(LeftRulerSize() / 2.0 + C.X * F - ClientWidth() / 2.0));
  FVertScrollBar->SetPosition(RoundToPixel(TopRulerSize() / 2.0 + C.Y * F - ClientHeight() / 2.0));
  Redraw();
}

// ---------------------------------------------------------------- zoom

namespace {

bool ClickSized(const TSquare& R) {
  // Up to 10 on both sides counts as a click rather than a dragged rectangle.
  return std::fabs(R.Right - R.Left) <= 10 && std::fabs(R.Bottom - R.Top) <= 10;
}

}  // namespace

void TdgDiagram::ZoomIn(const TSquare& ARect) {
  double Ratio;
  if (ClickSized(ARect)) {
    Ratio = 10.0;
    // A click takes the next table step up, or 10 when none is above.
    for (double Z : ZoomTable)
      if (Z > FZoomRatio) {
        Ratio = Z;
        break;
      }
  } else {
    // A dragged rectangle fills the view, and the smaller axis wins: 200 wide in an 800-pixel view
    // gives 4.
    Ratio = std::min((ClientWidth() - LeftRulerSize()) / (ARect.Right - ARect.Left),
                     (ClientHeight() - TopRulerSize()) / (ARect.Bottom - ARect.Top));
  }
  ZoomOnto(ARect, Ratio);
}

void TdgDiagram::ZoomOut(const TSquare& ARect) {
  double Ratio;
  if (ClickSized(ARect)) {
    Ratio = 0.05;
    // A click takes the largest step below, or 0.05 when none is below.
    for (double Z : ZoomTable)
      if (Z < FZoomRatio) Ratio = Z;
  } else {
    // The current zoom is scaled by the rectangle's share of the client: 400 of 800 at zoom 2
    // gives 1.
    Ratio = std::max((ARect.Right - ARect.Left) * FZoomRatio / std::max(1, ClientWidth()),
                     (ARect.Bottom - ARect.Top) * FZoomRatio / std::max(1, ClientHeight()));
  }
  ZoomOnto(ARect, Ratio);
}

void TdgDiagram::ZoomOnto(const TSquare& ARect, double ARatio) {
  // The view size is taken before RecalcExtent can change the bars.
  const double W = ClientWidth() - LeftRulerSize();
  const double H = ClientHeight() - TopRulerSize();
  // The clamp also catches the infinite ratio of a flat dragged rectangle.
  FZoomRatio = std::clamp(ARatio, 0.01, 10.0);
  SnapGridFollowRulers();
  RecalcExtent();
  // The rectangle's centre goes to the view centre: centre 500 at zoom 2 in an 800-pixel view
  // gives position 600.
  FHorzScrollBar->SetPosition(
      RoundToPixel(std::trunc((ARect.Left + ARect.Right) / 2 * FZoomRatio) - W / 2));
  FVertScrollBar->SetPosition(
      RoundToPixel(std::trunc((ARect.Top + ARect.Bottom) / 2 * FZoomRatio) - H / 2));
  UpdateScrollBars();
  Redraw();
}

void TdgDiagram::ZoomMoveToFit(int AMargin) {
  // The view bounds are in diagram units, and rulers are excluded.
  const double D = ScreenDPIRatio();
  const double Left = RoundHalfEven(LeftRulerSize() / D);
  const double Top = RoundHalfEven(TopRulerSize() / D);
  const double Right =
      RoundHalfEven((FAutoScroll ? FHorzScrollBar->Page(true, false) : ClientWidth()) / D);
  const double Bottom =
      RoundHalfEven((FAutoScroll ? FVertScrollBar->Page(true, false) : ClientHeight()) / D);
  TSquare Extent{};
  bool Any = false;
  // Only visible controls count; the extent is their union.
  for (TDiagramControl* C : FDControls) {
    if (!C->IsVisible()) continue;
    const TSquare S = C->SurroundRect();
    if (!Any) {
      Extent = S;
      Any = true;
    } else {
      Extent = {std::min(Extent.Left, S.Left), std::min(Extent.Top, S.Top),
                std::max(Extent.Right, S.Right), std::max(Extent.Bottom, S.Bottom)};
    }
  }
  double Ratio = 1;
  TDot Shift{0, 0};
  const double EW = Extent.Right - Extent.Left, EH = Extent.Bottom - Extent.Top;
  // A flat or empty diagram keeps zoom 100 and does not move.
  if (EW != 0 && EH != 0) {
    // The ratio fits both axes inside the margins less one pixel. A view no bigger than its
    // margins gives 0.01.
    Ratio =
        std::min((Bottom - Top - 2.0 * AMargin - 1) / EH, (Right - Left - 2.0 * AMargin - 1) / EW);
    if (Ratio <= 0) Ratio = 0.01;
    Shift = {double(RoundHalfEven(Extent.Left - AMargin / Ratio)),
             double(RoundHalfEven(Extent.Top - AMargin / Ratio))};
  }
  // SetZoom takes percent, so 0.756 becomes 76.
  SetZoom(RoundHalfEven(Ratio * 100));
  // The content moves so that its top-left sits one margin, in diagram units at the new ratio,
  // from the origin.
  if (Shift.X != 0 || Shift.Y != 0) ShiftControls(-Shift.X, -Shift.Y);
  RecalcExtent();
  Redraw();
}

// ---------------------------------------------------------------- wheel

void TdgDiagram::wheelEvent(QWheelEvent* Event) {
  const int Delta = Event->angleDelta().y();
  // A purely horizontal wheel goes to QWidget.
  if (Delta == 0) {
    QWidget::wheelEvent(Event);
    return;
  }
  const bool Down = Delta < 0;
  if (Event->modifiers() & Qt::ControlModifier) {
    if (!FWheelZoom) {
      // The event is ignored, so a parent may use it.
      Event->ignore();
      return;
    }
    // Zoom steps by the increment within its limits: 100 with an increment of 10, turned down,
    // becomes 90.
    SetZoom(Down ? std::max(Zoom() - FWheelZoomIncrement, FWheelZoomMin)
                 : std::min(Zoom() + FWheelZoomIncrement, FWheelZoomMax));
    Event->accept();
    return;
  }
  TDiagramScrollBar* Bar = FMouseWheelMode == mwHorizontal ? FHorzScrollBar
                           : FMouseWheelMode == mwVertical ? FVertScrollBar
                                                           : nullptr;
  // Any other wheel mode ignores the event.
  if (!Bar) {
    Event->ignore();
    return;
  }
  // Turning down moves forward by one increment, and turning up moves back.
  Bar->SetPosition(Bar->Position() + (Down ? Bar->Increment() : -Bar->Increment()));
  Redraw();
  Event->accept();
}
