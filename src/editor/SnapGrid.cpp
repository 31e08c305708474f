/*
 * Holds the diagram's snap-grid settings and draws the grid over the diagram. The settings are
 * published to the stream through a class description. Setters ignore unchanged or unusable
 * values, and a visible change ends in Changed, which asks the owning diagram to redraw. Draw
 * converts the grid spacing to pixels with the diagram's zoom and screen-DPI ratios and steps from
 * the screen position of the diagram origin. Reset goes back to the defaults without calling
 * Changed, while Assign routes style, pen and visibility through their setters so that only those
 * may repaint.
 */
#include "editor/SnapGrid.h"

#include "editor/dgDiagram.h"
#include "platform/Canvas.h"

#include <QRect>
#include <cmath>

const TEnumInfo& GridStyleInfo() {
  // The names follow the order of the TGridStyle enumerators: gsDots, gsLines, gsRuler.
  static const TEnumInfo Info("TGridStyle", {"gsDots", "gsLines", "gsRuler"});
  return Info;
}

const TClassInfo& TSnapGrid::StaticClassInfo() {
  using G = TSnapGrid;
  static const TClassInfo Info =
      TClassBuilder<G>("TSnapGrid", &TPersistent::StaticClassInfo())
          .Bool("Active", &G::Active, &G::SetActive, false)
          .Bool("Force", &G::Force, &G::SetForce, false)
          .Float("SizeX", &G::SizeX, &G::SetSizeX, false)
          .Float("SizeY", &G::SizeY, &G::SetSizeY, false)
          .Bool("Visible", &G::Visible, &G::SetVisible, false)
          .Enum("Style", GridStyleInfo(), &G::Style, &G::SetStyle, std::optional(gsDots))
          .Object("Pen", &G::Pen)
          .Bool("SnapToRuler", &G::SnapToRuler, &G::SetSnapToRuler, false)
          .Build();
  return Info;
}

TSnapGrid::TSnapGrid(TdgDiagram* ADiagram) : FDiagram(ADiagram), FPen(std::make_unique<TPen>()) {
  // Any change to the pen's own properties reaches Changed, and so repaints the diagram when there
  // is one.
  FPen->OnChange = [this](TPersistent*) { Changed(); };
}

TSnapGrid::~TSnapGrid() {
  // The pen member is destroyed only after this body runs, and its callback captures this, so the
  // callback is unhooked first.
  FPen->OnChange = nullptr;
}

void TSnapGrid::Reset() {
  FActive = FForce = FVisible = FSnapToRuler = false;
  FSizeX = FSizeY = 8.0;
  FStyle = gsDots;
  // OnChange is moved out while the default pen is copied in, so no Changed or Redraw happens; the
  // handler is put back afterwards.
  auto Saved = std::move(FPen->OnChange);
  TPen Default;
  FPen->Assign(&Default);
  FPen->OnChange = std::move(Saved);
}

void TSnapGrid::Changed() {
  if (FDiagram) FDiagram->Redraw();
}

void TSnapGrid::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

static bool UsableSize(double Value) { return std::isfinite(Value) && Value > 0; }

void TSnapGrid::SetSizeX(double Value) {
  if (!UsableSize(Value) || FSizeX == Value) return;
  FSizeX = Value;
  // A spacing change repaints only while the grid is shown, since a hidden grid draws nothing.
  if (FVisible) Changed();
}

void TSnapGrid::SetSizeY(double Value) {
  if (!UsableSize(Value) || FSizeY == Value) return;
  FSizeY = Value;
  if (FVisible) Changed();
}

void TSnapGrid::SetStyle(TGridStyle Value) {
  // Values outside the three declared styles are refused, as well as the style already set.
  if (Value < gsDots || Value > gsRuler || FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TSnapGrid::SetPen(const TPen* Value) {
  if (Value) FPen->Assign(Value);
}

void TSnapGrid::SetSnapToRuler(bool Value) {
  if (FSnapToRuler == Value) return;
  FSnapToRuler = Value;
  // Turning the option off keeps the present spacing; only turning it on asks the diagram to align
  // the spacing at once.
  if (FSnapToRuler && FDiagram) FDiagram->SnapGridFollowRulers();
}

void TSnapGrid::Draw(TCanvas* ACanvas, const QRect& AArea) {
  if (!ACanvas || !FDiagram || FStyle == gsRuler || AArea.isEmpty()) return;
  // Pixels per diagram unit: at zoom ratio 1.5 and DPI ratio 1, a size of 8 gives a step of 12
  // pixels.
  const double F = FDiagram->ZoomRatio() * FDiagram->ScreenDPIRatio();
  const double StepX = F * FSizeX, StepY = F * FSizeY;
  // Closer than two pixels the grid is no longer a grid, only a fill.
  if (!(StepX >= 2) || !(StepY >= 2)) return;
  const TDot O = FDiagram->ClientToCanvas(TDot{0, 0});
  const double Right = AArea.left() + AArea.width(), Bottom = AArea.top() + AArea.height();
  // If the origin lies right of or below the area, no grid point falls inside it.
  if (!(O.X < Right && O.Y < Bottom)) return;
  // The first multiples at or after the area's start.
  const double I0 = std::max(0.0, std::ceil((AArea.left() - O.X) / StepX));
  const double J0 = std::max(0.0, std::ceil((AArea.top() - O.Y) / StepY));
  const TColor Color = FPen->Color();
  if (FStyle == gsDots) {
    for (double J = J0;; ++J) {
      const double Y = O.Y + J * StepY;
      if (Y >= Bottom) break;
      const int YI = static_cast<int>(std::lround(Y));
      for (double I = I0;; ++I) {
        const double X = O.X + I * StepX;
        if (X >= Right) break;
        ACanvas->SetPixels(static_cast<int>(std::lround(X)), YI, Color);
      }
    }
    return;
  }
  TPen Saved;
  Saved.Assign(ACanvas->Pen());
  ACanvas->SetPen(FPen.get());
  // The lines start at the origin, or at the area's edge when the origin lies outside the area.
  const int Top = static_cast<int>(std::lround(std::max<double>(O.Y, AArea.top())));
  const int Left = static_cast<int>(std::lround(std::max<double>(O.X, AArea.left())));
  for (double I = I0;; ++I) {
    const double X = O.X + I * StepX;
    if (X >= Right) break;
    const int XI = static_cast<int>(std::lround(X));
    ACanvas->MoveTo(XI, Top);
    ACanvas->LineTo(XI, static_cast<int>(Bottom));
  }
  for (double J = J0;; ++J) {
    const double Y = O.Y + J * StepY;
    if (Y >= Bottom) break;
    const int YI = static_cast<int>(std::lround(Y));
    ACanvas->MoveTo(Left, YI);
    ACanvas->LineTo(static_cast<int>(Right), YI);
  }
  ACanvas->SetPen(&Saved);
}

void TSnapGrid::Assign(const TPersistent* Source) {
  // Plain fields are copied directly, with no repaint; style, pen and visibility go through their
  // setters, so a redraw follows only when one of those changes.
  if (auto* S = dynamic_cast<const TSnapGrid*>(Source)) {
    FActive = S->FActive;
    FForce = S->FForce;
    FSizeX = S->FSizeX;
    FSizeY = S->FSizeY;
    FSnapToRuler = S->FSnapToRuler;
    SetStyle(S->FStyle);
    SetPen(S->FPen.get());
    SetVisible(S->FVisible);
    return;
  }
  TPersistent::Assign(Source);
}
