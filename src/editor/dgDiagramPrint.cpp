// TdgDiagram: page settings, the page grid, printing, drawing pages onto
// other canvases and the print preview.
#include "editor/dgDiagram.h"

#include "geometry/DiagramUtils.h"
#include "print/PageSettings.h"
#include "print/Printers.h"
#include "print/PrintSettings.h"

#include <cmath>

void TdgDiagram::SetPageSettings(const TDiagramPageSettings* Value) {
  if (Value && Value != FPageSettings.get()) FPageSettings->Assign(Value);
}

TDiagramPrinter* TdgDiagram::DPrinter() const {
  return DiagramPrinters().GetPrinter();
}

namespace {

// Columns or rows needed for AExtent diagram units at AConv printer dots per
// unit on pages APage printer dots long.
int PagesFor(int AExtent, double AConv, double APage) {
  if (!(APage > 0)) return 1;
  const double N = std::trunc(RoundHalfEven(AExtent * AConv) / APage);
  return N >= 0 && N < 1e6 ? static_cast<int>(N) + 1 : 1;
}

}  // namespace

int TdgDiagram::PageColCount() const {
  const TSquare R = FPageSettings->PrintableRect();
  const TDiagramPrinter* P = DPrinter();
  return PagesFor(DiagramWidth(), P ? P->DPIX() / 96.0 : 1.0, R.Right - R.Left);
}

int TdgDiagram::PageRowCount() const {
  const TSquare R = FPageSettings->PrintableRect();
  const TDiagramPrinter* P = DPrinter();
  return PagesFor(DiagramHeight(), P ? P->DPIY() / 96.0 : 1.0, R.Bottom - R.Top);
}

TDot TdgDiagram::PageOffset(int APageNo) const {
  const TSquare R = FPageSettings->PrintableRect();
  const int Cols = std::max(1, PageColCount());
  const int Index = std::max(APageNo, 1) - 1;
  return {-(Index % Cols) * (R.Right - R.Left), -(Index / Cols) * (R.Bottom - R.Top)};
}
