/*
 * Holds a diagram's page setup, that is its paper, orientation and margins in millimetres, and
 * streams it as published properties with the margins in text form. The printer it reads from is
 * the diagram's own, or the shared default printer when there is no diagram. SetDefaults and
 * ChangePaperID copy paper data from that printer. PrintableRect and PaperSizePixels convert the
 * setup to printer pixels and fall back to 300 DPI when there is no printer.
 */
#include "print/PageSettings.h"

#include "editor/dgDiagram.h"
#include "print/Printers.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

const TEnumInfo& DiagramPageOrientationInfo() {
  // Names are in ordinal order: dpoPortrait is 0 and dpoLandscape is 1.
  static const TEnumInfo Info("TDiagramPageOrientation", {"dpoPortrait", "dpoLandscape"});
  return Info;
}

const TClassInfo& TDiagramPageSettings::StaticClassInfo() {
  using P = TDiagramPageSettings;
  // A function-local static, built on the first call and shared after that.
  static const TClassInfo Info =
      TClassBuilder<P>("TDiagramPageSettings", &TPersistent::StaticClassInfo())
          // Always written: a new editor's page is the printer's, not empty.
          .String("PaperName", &P::PaperName, &P::SetPaperName, false)
          .Int("PaperId", &P::PaperId, &P::SetPaperId)
          .Float("PaperWidth", &P::PaperWidth, &P::SetPaperWidth, false)
          .Float("PaperHeight", &P::PaperHeight, &P::SetPaperHeight, false)
          .Enum("Orientation", DiagramPageOrientationInfo(), &P::Orientation, &P::SetOrientation)
          .String("LeftMarginStr", &P::LeftMarginStr, &P::SetLeftMarginStr, false)
          .String("TopMarginStr", &P::TopMarginStr, &P::SetTopMarginStr, false)
          .String("RightMarginStr", &P::RightMarginStr, &P::SetRightMarginStr, false)
          .String("BottomMarginStr", &P::BottomMarginStr, &P::SetBottomMarginStr, false)
          .Build();
  return Info;
}

TDiagramPageSettings::TDiagramPageSettings(TdgDiagram* ADiagram)
    : FDiagram(ADiagram), FPaperName(QStringLiteral("Letter")) {}

TDiagramPrinter* TDiagramPageSettings::Printer() const {
  return FDiagram ? FDiagram->DPrinter() : DiagramPrinters().GetPrinter();
}

QString TDiagramPageSettings::MarginToStr(double AValue) {
  // Gives the shortest text that reads back to the same value: 25.4 becomes "25.4" and 10.0
  // becomes "10", with "." whatever the locale.
  return QString::number(AValue, 'g', QLocale::FloatingPointShortest);
}

double TDiagramPageSettings::StrToMargin(const QString& AText) {
  // Accepts only a plain decimal number with an optional exponent, so "1,5", "inf", "nan" and
  // trailing text fail.
  static const QRegularExpression Number(
      QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  const QString T = AText.trimmed();
  bool Ok = Number.match(T).hasMatch();
  // The C locale makes "." the decimal separator regardless of the user's locale.
  const double V = Ok ? QLocale::c().toDouble(T, &Ok) : 0;
  // The finiteness check also rejects overflowing exponents such as "1e999".
  if (!Ok || !std::isfinite(V))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(AText));
  return V;
}

void TDiagramPageSettings::Assign(const TPersistent* Source) {
  // FDiagram is not copied, so the target keeps its own diagram and therefore its own printer.
  if (auto* S = dynamic_cast<const TDiagramPageSettings*>(Source)) {
    FPaperName = S->FPaperName;
    FPaperId = S->FPaperId;
    FPaperWidth = S->FPaperWidth;
    FPaperHeight = S->FPaperHeight;
    FOrientation = S->FOrientation;
    FLeftMargin = S->FLeftMargin;
    FTopMargin = S->FTopMargin;
    FRightMargin = S->FRightMargin;
    FBottomMargin = S->FBottomMargin;
    return;
  }
  TPersistent::Assign(Source);
}

void TDiagramPageSettings::SetDefaults() {
  // Starts from US Letter with one-inch margins; this stays in effect when there is no printer or
  // its default paper is incomplete.
  FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 25.4;
  FPaperName = QStringLiteral("Letter");
  FPaperId = 1;
  FPaperWidth = 215.9;
  FPaperHeight = 279.4;
  FOrientation = dpoPortrait;
  const TDiagramPrinter* P = Printer();
  // Without a printer the small-paper margin rule below is skipped too.
  if (!P) return;
  const TDiagramPrinterPaperInfo& D = P->DefaultPaper();
  // Only a complete default paper, with a code and both sizes positive, replaces Letter; the
  // printer's orientation is taken only in that case.
  if (D.PaperID > 0 && D.PaperWidth > 0 && D.PaperHeight > 0) {
    FPaperId = D.PaperID;
    FPaperWidth = D.PaperWidth;
    FPaperHeight = D.PaperHeight;
    FPaperName = D.PaperName;
    FOrientation = P->DefaultOrientation();
  }
  // Small papers: a quarter inch per 25 mm of paper, or what the device cannot print.
  if (FPaperWidth < 100) FLeftMargin = FRightMargin = std::max(P->LeftMargin(), 0.254 * FPaperWidth);
  if (FPaperHeight < 100) FTopMargin = FBottomMargin = std::max(P->TopMargin(), 0.254 * FPaperHeight);
}

void TDiagramPageSettings::ChangePaperID(int APaperID) {
  // The code is kept even when the printer does not know it; size and name then stay as they were,
  // e.g. for UserPaperId.
  FPaperId = APaperID;
  const TDiagramPrinter* P = Printer();
  if (const TDiagramPrinterPaperInfo* Paper = P ? P->FindPaper(APaperID) : nullptr) {
    FPaperWidth = Paper->PaperWidth;
    FPaperHeight = Paper->PaperHeight;
    FPaperName = Paper->PaperName;
  }
}

TSquare TDiagramPageSettings::PrintableRect() const {
  const TDiagramPrinter* P = Printer();
  double DpiX = P ? P->DPIX() : 300, DpiY = P ? P->DPIY() : 300;
  TSquare R;
  double ExtentX = FPaperWidth, ExtentY = FPaperHeight;
  // Margins refer to the paper in portrait position; in landscape the bottom margin becomes the
  // left edge and the left margin becomes the top.
  if (FOrientation == dpoPortrait) {
    R.Left = std::max(0.0, FLeftMargin);
    R.Top = std::max(0.0, FTopMargin);
    // Negative margins are limited to the paper edge.
    R.Right = std::min(FPaperWidth - FRightMargin, FPaperWidth);
    R.Bottom = std::min(FPaperHeight - FBottomMargin, FPaperHeight);
  } else {
    R.Left = std::max(0.0, FBottomMargin);
    R.Top = std::max(0.0, FLeftMargin);
    R.Right = std::min(FPaperHeight - FTopMargin, FPaperHeight);
    R.Bottom = std::min(FPaperWidth - FRightMargin, FPaperWidth);
    // The resolutions are swapped so that X follows the landscape width.
    std::swap(DpiX, DpiY);
    std::swap(ExtentX, ExtentY);
  }
  // Margins that overlap collapse to zero size instead of going negative.
  R.Right = std::max(R.Left, R.Right);
  R.Bottom = std::max(R.Top, R.Bottom);
  // At least 10 mm each way, within the paper's extent in that direction.
  if (R.Right - R.Left < 10) {
    // Example: Left 205 and Right 205 on 210 mm of paper give Right 210 and Left 200, which is 10
    // mm.
    R.Right = std::min(R.Left + 10, ExtentX);
    R.Left = std::min(R.Left, R.Right - 10);
  }
  if (R.Bottom - R.Top < 10) {
    R.Bottom = std::min(R.Top + 10, ExtentY);
    R.Top = std::min(R.Top, R.Bottom - 10);
  }
  // Millimetres to pixels without truncation; e.g. 25.4 mm at 300 DPI gives 300.
  return {R.Left / 25.4 * DpiX, R.Top / 25.4 * DpiY, R.Right / 25.4 * DpiX,
          R.Bottom / 25.4 * DpiY};
}

QSize TDiagramPageSettings::PaperSizePixels() const {
  const TDiagramPrinter* P = Printer();
  double DpiX = P ? P->DPIX() : 300, DpiY = P ? P->DPIY() : 300;
  double W = FPaperWidth, H = FPaperHeight;
  if (FOrientation == dpoLandscape) {
    std::swap(W, H);
    std::swap(DpiX, DpiY);
  }
  auto Trunc = [](double V) {
    // Values are truncated after clamping to plus or minus 1e9, and non-finite values give 0; e.g.
    // Letter in portrait at 300 DPI gives 2550 by 3300.
    return std::isfinite(V) ? static_cast<int>(std::trunc(std::clamp(V, -1e9, 1e9))) : 0;
  };
  return {Trunc(W / 25.4 * DpiX), Trunc(H / 25.4 * DpiY)};
}
