/*
 * Draws the page grid's boundary lines over the diagram with a configurable pen that defaults to a
 * dotted black line. TPageLinesPen carries the pen settings and copies them to and from a TPen.
 * TPageLines owns one, redraws the diagram when it changes, and draws within a given area. Draw
 * scales page size by zoom and screen DPI into canvas pixels, draws vertical then horizontal lines
 * and restores the canvas pen.
 */
#include "editor/PageLines.h"

#include "editor/dgDiagram.h"
#include "platform/Canvas.h"

#include <QRect>
#include <climits>
#include <cmath>

const TClassInfo& TPageLines::StaticClassInfo() {
  using P = TPageLines;
  static const TClassInfo Info = TClassBuilder<P>("TPageLines", &TPersistent::StaticClassInfo())
                                     .Bool("Visible", &P::Visible, &P::SetVisible, false)
                                     .Object("Pen", &P::Pen)
                                     .Build();
  return Info;
}

const TClassInfo& TPageLinesPen::StaticClassInfo() {
  using P = TPageLinesPen;
  static const TClassInfo Info =
      TClassBuilder<P>("TPageLinesPen", &TGraphicsObject::StaticClassInfo())
          .Ident<TColor>("Color", TPropKind::Color, ColorIdentMap(), &P::Color, &P::SetColor,
                         clBlack)
          .Enum<TPenMode>("Mode", TPen::PenModeInfo(), &P::Mode, &P::SetMode, pmCopy)
          .Enum<TPenStyle>("Style", TPen::PenStyleInfo(), &P::Style, &P::SetStyle, psDot)
          .Int<int>("Width", &P::Width, &P::SetWidth, 1)
          .Build();
  return Info;
}

void TPageLinesPen::CopyTo(TPen* APen) const {
  APen->SetColor(Color());
  APen->SetMode(Mode());
  APen->SetStyle(Style());
  APen->SetWidth(Width());
}

void TPageLinesPen::CopyFrom(const TPen* APen) {
  SetColor(APen->Color());
  SetMode(APen->Mode());
  SetStyle(APen->Style());
  SetWidth(APen->Width());
}

TPageLines::TPageLines(TdgDiagram* ADiagram)
    : FDiagram(ADiagram), FPen(std::make_unique<TPageLinesPen>()) {
  // Any pen change repaints the diagram; the destructor clears this handler because it captures
  // this.
  FPen->OnChange = [this](TPersistent*) { Changed(); };
}

TPageLines::~TPageLines() {
  FPen->OnChange = nullptr;
}

void TPageLines::Reset() {
  FVisible = false;
  // The handler is held aside while the defaults are copied and then put back.
  auto Saved = std::move(FPen->OnChange);
  TPageLinesPen().CopyTo(FPen.get());
  FPen->OnChange = std::move(Saved);
}

void TPageLines::Changed() {
  if (FDiagram) FDiagram->Redraw();
}

void TPageLines::SetVisible(bool Value) {
  // Without a diagram the lines can never be shown.
  if (!FDiagram) Value = false;
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TPageLines::SetPen(const TPen* Value) {
  if (Value) FPen->CopyFrom(Value);
}

void TPageLines::Draw(TCanvas* ACanvas, const QRect& AArea) {
  if (!ACanvas || !FDiagram || AArea.isEmpty()) return;
  const TdgDiagram::TPageGrid G = FDiagram->PageGrid();
  // Written as negations so that a NaN size also stops drawing.
  if (!(G.PageWidth > 0) || !(G.PageHeight > 0)) return;
  const double F = FDiagram->ZoomRatio() * FDiagram->ScreenDPIRatio();
  const double StepX = G.PageWidth * F, StepY = G.PageHeight * F;
  // Steps under one pixel would crowd the area, so nothing is drawn.
  if (!(StepX >= 1) || !(StepY >= 1)) return;
  // The canvas point of the client origin, where the first page starts.
  const TDot O = FDiagram->ClientToCanvas(TDot{0, 0});
  const int Right = AArea.left() + AArea.width(), Bottom = AArea.top() + AArea.height();
  // Fixed rows or columns end the lines at the page grid's edge.
  int LineBottom = Bottom, LineRight = Right;
  if (FDiagram->FixedPageRows() > 0)
    LineBottom = static_cast<int>(std::min<double>(Bottom, std::lround(O.Y + G.Rows * StepY)));
  if (FDiagram->FixedPageCols() > 0)
    LineRight = static_cast<int>(std::min<double>(Right, std::lround(O.X + G.Cols * StepX)));
  const int Top = FDiagram->TopRulerSize(), Left = FDiagram->LeftRulerSize();

  TPen Saved;
  Saved.Assign(ACanvas->Pen());
  FPen->CopyTo(ACanvas->Pen());
  const int MaxCols = FDiagram->FixedPageCols() > 0 ? FDiagram->FixedPageCols() : INT_MAX;
  const int MaxRows = FDiagram->FixedPageRows() > 0 ? FDiagram->FixedPageRows() : INT_MAX;
  // The first multiple that can lie inside the area.
  const double K0 = std::max(1.0, std::ceil((AArea.left() - O.X) / StepX));
  // With fixed columns the last line drawn is the grid's right edge, K equal to FixedPageCols.
  for (double K = K0; K <= MaxCols; ++K) {
    const double X = O.X + K * StepX;
    if (X >= Right) break;
    const int XI = static_cast<int>(std::lround(X));
    // Rounding can put a line just left of the area; it is skipped.
    if (XI < AArea.left()) continue;
    ACanvas->MoveTo(XI, Top);
    ACanvas->LineTo(XI, LineBottom);
  }
  const double J0 = std::max(1.0, std::ceil((AArea.top() - O.Y) / StepY));
  for (double J = J0; J <= MaxRows; ++J) {
    const double Y = O.Y + J * StepY;
    if (Y >= Bottom) break;
    const int YI = static_cast<int>(std::lround(Y));
    if (YI < AArea.top()) continue;
    ACanvas->MoveTo(Left, YI);
    ACanvas->LineTo(LineRight, YI);
  }
  // The canvas gets its earlier pen back so later drawing is unaffected.
  ACanvas->SetPen(&Saved);
}

void TPageLines::Assign(const TPersistent* Source) {
  if (auto* S = dynamic_cast<const TPageLines*>(Source)) {
    FPen->CopyFrom(S->FPen.get());
    // Going through SetVisible repaints only if visibility changes and keeps a diagram-less target
    // hidden.
    SetVisible(S->FVisible);
    return;
  }
  TPersistent::Assign(Source);
}
