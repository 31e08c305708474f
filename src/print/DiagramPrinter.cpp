/*
 * Implements the device-independent part of the printer model: it builds the paper and tray lists
 * from the built-in paper table, looks entries up with bounds checks and converts between
 * millimetres and device pixels at the printer's resolution. TDiagramPrinterCanvas keeps its font
 * at the printer's vertical resolution through the font's OnChange callback. The constructor
 * creates the canvas last; the canvas constructor already calls Refresh, which reads DPIY().
 * Device subclasses override the virtual operations and call CheckInitialized before work that
 * needs a device.
 */
#include "print/DiagramPrinter.h"

#include "print/PaperTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncated towards zero, kept inside int.
int TruncToInt(double V) {
  // NaN and infinities give 0, so the cast below is always defined.
  if (!std::isfinite(V)) return 0;
  constexpr double Max = std::numeric_limits<int>::max();
  // Clamping to plus or minus INT_MAX first keeps the cast in range; e.g. 1e12 gives 2147483647
  // and -3.7 gives -3.
  return static_cast<int>(std::trunc(std::clamp(V, -Max, Max)));
}

}  // namespace

// ---------------------------------------------------------------- TDiagramPrinterCanvas

TDiagramPrinterCanvas::TDiagramPrinterCanvas(TDiagramPrinter* APrinter) : FPrinter(APrinter) {
  // Every change to the font runs Refresh again.
  Font()->OnChange = [this](TPersistent*) { Refresh(); };
  Refresh();
}

void TDiagramPrinterCanvas::Refresh() {
  // FRefreshing blocks re-entry: SetPixelsPerInch and SetSize below change the font, which fires
  // OnChange and calls Refresh again.
  if (FRefreshing || !FPrinter) return;
  TFont* F = Font();
  // When the font already has the printer's resolution there is nothing to do; this also ends the
  // notification loop.
  if (F->PixelsPerInch() == FPrinter->DPIY()) return;
  FRefreshing = true;
  // The point size is read before the resolution changes and written back afterwards, so the font
  // keeps the size it had.
  const int Size = F->Size();
  F->SetPixelsPerInch(FPrinter->DPIY());
  F->SetSize(Size);
  FRefreshing = false;
}

// ---------------------------------------------------------------- TDiagramPrinter

TDiagramPrinter::TDiagramPrinter(const QString& ADevice, const QString& APort)
    : FDevice(ADevice), FPort(APort) {
  // Table sizes are divided by ten to give millimetres; e.g. a row width of 2100 becomes 210 mm.
  FPapers.reserve(PaperTable().size());
  for (const TPaperTableRow& R : PaperTable())
    FPapers.push_back({QString::fromLatin1(R.Name), R.Id, R.Width / 10.0, R.Height / 10.0});
  // The default paper is code 9 at 210 by 297 mm; the table row is dereferenced without a check,
  // so the table must contain code 9.
  FDefaultPaper = {QString::fromLatin1(FindPaperTableRow(9)->Name), 9, 210, 297};
  FBins.emplace_back(QStringLiteral("Default tray"), 7);
  FCanvas = std::make_unique<TDiagramPrinterCanvas>(this);
}

TDiagramPrinter::~TDiagramPrinter() = default;

const TDiagramPrinterPaperInfo* TDiagramPrinter::GetPaper(int Index) const {
  // Negative indexes and indexes from PaperCount() on give null.
  return Index >= 0 && Index < PaperCount() ? &FPapers[static_cast<size_t>(Index)] : nullptr;
}

const TDiagramPrinterPaperInfo* TDiagramPrinter::FindPaper(int APaperID) const {
  // With duplicate codes the first entry in table order wins.
  for (const TDiagramPrinterPaperInfo& P : FPapers)
    if (P.PaperID == APaperID) return &P;
  return nullptr;
}

QString TDiagramPrinter::GetBinName(int Index) const {
  return Index >= 0 && Index < BinCount() ? FBins[static_cast<size_t>(Index)].first : QString();
}

int TDiagramPrinter::GetBinID(int Index) const {
  return Index >= 0 && Index < BinCount() ? FBins[static_cast<size_t>(Index)].second : -1;
}

int TDiagramPrinter::MMToPixelsX(double AMM) const {
  // Example: 25.4 mm at 300 DPI gives 300 pixels; 10 mm gives 118 (118.11 truncated).
  return TruncToInt(AMM / 25.4 * FDPIX);
}

int TDiagramPrinter::MMToPixelsY(double AMM) const {
  return TruncToInt(AMM / 25.4 * FDPIY);
}

int TDiagramPrinter::PixelsToMMX(int APixels) const {
  // A non-positive resolution gives 0 instead of a division by zero; e.g. 300 pixels at 300 DPI
  // give 25 mm (25.4 truncated).
  return FDPIX > 0 ? TruncToInt(APixels * 25.4 / FDPIX) : 0;
}

int TDiagramPrinter::PixelsToMMY(int APixels) const {
  return FDPIY > 0 ? TruncToInt(APixels * 25.4 / FDPIY) : 0;
}

void TDiagramPrinter::CheckInitialized() const {
  // FInitialized is set by Initialize overrides such as TDiagramGenericPrinter's.
  if (!FInitialized) throw EDiagramPrintException(QStringLiteral("Printer not initialized"));
}
