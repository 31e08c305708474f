// TdgDiagram: the view's accessories — rulers, the page grid behind the page
// lines, and where the drawing area lies.
#include "editor/DiagramRuler.h"
#include "editor/DiagramScrollBar.h"
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "print/DiagramPrinter.h"
#include "print/PageSettings.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>

// Returns 0 when there is no left ruler, so callers can subtract the result from widths without
// checking for the ruler themselves.
int TdgDiagram::LeftRulerSize() const {
  return FLeftRuler ? FLeftRuler->VisibleSize() : 0;
}

// Returns 0 when there is no top ruler, so the drawing area and the ruler strips start at the
// window's top edge.
int TdgDiagram::TopRulerSize() const {
  return FTopRuler ? FTopRuler->VisibleSize() : 0;
}

// On screen the drawing area is the client rectangle less the ruler strips, clamped at zero. For
// example, a client of 800×600 with a 20-pixel left ruler and a 25-pixel top ruler gives (20, 25,
// 780, 575). Other paint styles use the canvas clip rectangle, or else the paint area.
QRect TdgDiagram::DrawingArea(TCanvas* ACanvas) const {
  if (FPaintStyle == psScreen) {
    const int L = LeftRulerSize(), T = TopRulerSize();
    return QRect(L, T, std::max(0, ClientWidth() - L), std::max(0, ClientHeight() - T));
  }
  // A null canvas yields an empty rectangle here, so the result falls through to the paint area.
  const QRect Clip = ACanvas ? ACanvas->ClipRect() : QRect();
  if (!Clip.isEmpty()) return Clip;
  const TRect A = PaintArea(ACanvas);
  // The paint area is stored as edges, while QRect wants width and height, so they are taken as
  // differences.
  return QRect(A.Left, A.Top, A.Right - A.Left, A.Bottom - A.Top);
}

// Tick spacing is in screen pixels, so dividing by the DPI ratio gives the grid in unscaled units.
// For example, ticks 15 pixels apart at a ratio of 1.5 give a grid step of 10.
void TdgDiagram::SnapGridFollowRulers() {
  if (!FSnapGrid || !FSnapGrid->SnapToRuler() || !FTopRuler || !FLeftRuler) return;
  const double Scale = ScreenDPIRatio();
  FSnapGrid->SetSizeX(FTopRuler->TickSpacing() / Scale);
  FSnapGrid->SetSizeY(FLeftRuler->TickSpacing() / Scale);
}

void TdgDiagram::RulerChanged(TDiagramRuler* ARuler) {
  // The rulers tell while the diagram builds or takes them down too.
  if (!FTopRuler || !FLeftRuler || !FHorzScrollBar || !FVertScrollBar) return;
  // The snap grid is refreshed before the extent is recalculated, so the redraw that follows shows
  // both changes.
  SnapGridFollowRulers();
  RecalcExtent();
  Redraw();
}

// The rulers, snap grid and scroll bars are dereferenced without checks, so all of them must
// exist. Each ruler is given the larger of its scroll range and client size as its length, the
// depth of the drawing area for its grid lines, and the scroll position as its offset.
void TdgDiagram::DrawRulers(TCanvas* ACanvas, bool ADrawGrid) {
  const int L = LeftRulerSize(), T = TopRulerSize();
  const int W = ClientWidth(), H = ClientHeight();
  // The ruler grid takes the snap grid's colour.
  FTopRuler->TakeGridColor(FSnapGrid->Pen()->Color());
  FLeftRuler->TakeGridColor(FSnapGrid->Pen()->Color());
  if (T > 0)
    FTopRuler->Draw(ACanvas, QRect(L, 0, W - L, T), ADrawGrid,
                    std::max(FHorzScrollBar->Range(), W), H - T, FHorzScrollBar->Position());
  if (L > 0)
    FLeftRuler->Draw(ACanvas, QRect(0, T, L, H - T), ADrawGrid,
                     std::max(FVertScrollBar->Range(), H), W - L, FVertScrollBar->Position());
  // The corner square where the two rulers meet is filled with the top ruler's colour and edged in
  // the tick colours. The canvas pen and brush are copied first and put back afterwards, so
  // callers keep their own drawing state.
  if (L > 0 && T > 0) {
    TPen Pen;
    Pen.Assign(ACanvas->Pen());
    TBrush Brush;
    Brush.Assign(ACanvas->Brush());
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(FTopRuler->Color());
    ACanvas->FillRect(QRect(0, 0, L, T));
    ACanvas->Pen()->SetStyle(psSolid);
    ACanvas->Pen()->SetWidth(1);
    ACanvas->Pen()->SetColor(FTopRuler->TickColor());
    ACanvas->MoveTo(L - 1, 0);
    ACanvas->LineTo(L - 1, T);
    ACanvas->Pen()->SetColor(FLeftRuler->TickColor());
    ACanvas->MoveTo(0, T - 1);
    ACanvas->LineTo(L, T - 1);
    ACanvas->SetPen(&Pen);
    ACanvas->SetBrush(&Brush);
  }
}

// ---------------------------------------------------------------- page grid

void TdgDiagram::SetFixedPageWidth(int Value) {
  // A negative value is clamped to 0, which PageLinesPageSize and PageGrid read as "not fixed".
  // Setting the same value again causes no redraw.
  Value = std::max(0, Value);
  if (FFixedPageWidth == Value) return;
  FFixedPageWidth = Value;
  Redraw();
}

void TdgDiagram::SetFixedPageHeight(int Value) {
  Value = std::max(0, Value);
  if (FFixedPageHeight == Value) return;
  FFixedPageHeight = Value;
  Redraw();
}

void TdgDiagram::SetFixedPageCols(int Value) {
  Value = std::max(0, Value);
  if (FFixedPageCols == Value) return;
  FFixedPageCols = Value;
  Redraw();
}

void TdgDiagram::SetFixedPageRows(int Value) {
  Value = std::max(0, Value);
  if (FFixedPageRows == Value) return;
  FFixedPageRows = Value;
  Redraw();
}

TDot TdgDiagram::PageLinesPageSize() const {
  // The printable area of the page settings, from printer pixels to pixels
  // at 96 dots per inch; the fixed sizes win where they are set.
  const TSquare Printable = FPageSettings->PrintableRect();
  const TDiagramPrinter* P = DPrinter();
  // With no printer, 300 dots per inch is assumed. For example, 2400 printer pixels at 300 DPI
  // convert to 2400 / (300 / 96) = 768 screen pixels.
  double DpiX = P ? P->DPIX() : 300, DpiY = P ? P->DPIY() : 300;
  if (FPageSettings->Orientation() == dpoLandscape) std::swap(DpiX, DpiY);
  // A printer DPI of zero gives a size of 0 instead of dividing by zero, and PageGrid then stops
  // before counting pages.
  const double PrintableW = DpiX > 0 ? (Printable.Right - Printable.Left) / (DpiX / 96) : 0;
  const double PrintableH = DpiY > 0 ? (Printable.Bottom - Printable.Top) / (DpiY / 96) : 0;
  return {FFixedPageWidth > 0 ? double(FFixedPageWidth) : PrintableW,
          FFixedPageHeight > 0 ? double(FFixedPageHeight) : PrintableH};
}

TdgDiagram::TPageGrid TdgDiagram::PageGrid() const {
  TPageGrid G;
  const TDot Page = PageLinesPageSize();
  G.PageWidth = Page.X;
  G.PageHeight = Page.Y;
  // The negated test also catches NaN. The grid then keeps its page size but no counted columns or
  // rows.
  if (!(Page.X > 0) || !(Page.Y > 0)) return G;
  auto Count = [](int Fixed, int Extent, double Size) {
    if (Fixed > 0) return Fixed;
    // This is the number of whole pages in the extent plus one. For example, an extent of 1000
    // with a page of 768 gives trunc(1.30) + 1 = 2, and an extent of exactly 1536 gives 3. The
    // count is capped at one million.
    const double N = std::trunc(Extent / Size) + 1;
    return N < 1e6 ? static_cast<int>(N) : 1000000;
  };
  G.Cols = Count(FFixedPageCols, DiagramWidth(), Page.X);
  G.Rows = Count(FFixedPageRows, DiagramHeight(), Page.Y);
  return G;
}

TPoint TdgDiagram::PageGridSize() const {
  const TPageGrid G = PageGrid();
  // Each product is capped at 1e9 before rounding, so the cast to int cannot overflow.
  return {static_cast<int>(std::lround(std::min(G.Cols * G.PageWidth, 1e9))),
          static_cast<int>(std::lround(std::min(G.Rows * G.PageHeight, 1e9)))};
}
