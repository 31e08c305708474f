/*
 * Drives one system print device through a QPrinter. Initialize reads the device once: its
 * resolution, margins, orientation, paper list and current paper. The other public methods call
 * CheckInitialized first. PaperCode gives each paper a code, so that sizes matching the built-in
 * table share its codes, and FPapers and FPageSizes are kept parallel and sorted by code.
 * ApplyPageSetup and PropertiesDlg change the QPrinter and then read its metrics back into the
 * inherited fields. A job runs BeginDoc, then BeginPage and EndPage for each page, then EndDoc.
 */
#include "print/RealPrinter.h"

#include "print/PaperTable.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A size matches a built-in code when both sides agree within half a millimetre.
bool SameSize(const QSizeF& AMM, const TPaperTableRow& ARow) {
  // The table holds tenths of a millimetre, so the millimetres are scaled by 10 and allowed 5
  // tenths either way. For example, 210 × 297 mm against a row of 2100 × 2970 differs by 0.
  return std::abs(AMM.width() * 10 - ARow.Width) <= 5 && std::abs(AMM.height() * 10 - ARow.Height) <= 5;
}

// Tenths of a millimetre, as devices report paper sizes.
double Tenths(double AMM) {
  // Rounds to one decimal place: 209.97 becomes 210.0, and 215.9 stays 215.9.
  return std::round(AMM * 10) / 10;
}

// Resolutions are chosen near 300 dots per inch: plenty for a diagram, and
// the canvas's one-pixel lines stay visible.
int ChooseResolution(const QList<int>& AOffered, int AFallback) {
  // With nothing offered, the QPrinter's own resolution is used, or 300 when that is not positive.
  if (AOffered.isEmpty()) return AFallback > 0 ? AFallback : 300;
  int Best = AOffered.front();
  for (int R : AOffered) {
    const int D = std::abs(R - 300), BestD = std::abs(Best - 300);
    // Nearest to 300 wins, and on a tie the higher one wins. For example, {200, 400, 300} gives
    // 300, and {200, 400} gives 400. Non-positive entries are skipped.
    if (R > 0 && (D < BestD || (D == BestD && R > Best))) Best = R;
  }
  return Best > 0 ? Best : 300;
}

}  // namespace

TDiagramRealPrinter::TDiagramRealPrinter(const QString& ADevice, const QString& APort)
    : TDiagramPrinter(ADevice, APort) {}

TDiagramRealPrinter::~TDiagramRealPrinter() {
  // Ends a paint still running, so a destroyed printer does not leave its painter open on the
  // QPrinter.
  if (FPrinting && FCanvas) FCanvas->EndPaint();
}

int TDiagramRealPrinter::PaperCode(const QPageSize& ASize, int AIndex) {
  const QSizeF MM = ASize.size(QPageSize::Millimeter);
  const int Win = ASize.windowsId();
  // Qt's own Windows code is kept when the table has a row for it of the same size.
  if (const TPaperTableRow* Row = FindPaperTableRow(Win); Row && SameSize(MM, *Row)) return Win;
  // Qt's code may be a near size; a table row of the exact size wins.
  for (const TPaperTableRow& Row : PaperTable())
    if (SameSize(MM, Row)) return Row.Id;
  // For example, a size Qt names but the table lacks gets 1000 plus its PageSizeId.
  if (ASize.id() != QPageSize::Custom) return ForeignPaperBase + static_cast<int>(ASize.id());
  return CustomPaperBase + AIndex;
}

QPageSize TDiagramRealPrinter::PageSizeOf(int APaperID) const {
  // Lookup order: the device's papers, then the built-in table, then the foreign range decoded by
  // subtracting its base. Custom codes are found only in the device's list.
  for (size_t I = 0; I < FPapers.size() && I < FPageSizes.size(); ++I)
    if (FPapers[I].PaperID == APaperID) return FPageSizes[I];
  if (const TPaperTableRow* Row = FindPaperTableRow(APaperID))
    return QPageSize(QSizeF(Row->Width / 10.0, Row->Height / 10.0), QPageSize::Millimeter,
                     QString::fromLatin1(Row->Name), QPageSize::FuzzyMatch);
  if (APaperID >= ForeignPaperBase && APaperID < CustomPaperBase)
    return QPageSize(static_cast<QPageSize::PageSizeId>(APaperID - ForeignPaperBase));
  return QPageSize();
}

void TDiagramRealPrinter::Initialize() {
  // FInitialized is set only at the end, so a device whose info is null, or whose QPrinter is
  // invalid, returns early and is tried again on the next call.
  if (FInitialized) return;
  FInfo = QPrinterInfo::printerInfo(FDevice);
  if (FInfo.isNull()) return;
  auto P = std::make_unique<QPrinter>(FInfo, QPrinter::HighResolution);
  if (!P->isValid()) return;
  const int Dpi = ChooseResolution(FInfo.supportedResolutions(), P->resolution());
  P->setResolution(Dpi);
  // With full page on, the origin is the paper's corner; the printable area is read separately as
  // the minimum margins.
  P->setFullPage(true);
  FPrinter = std::move(P);
  FDPIX = FDPIY = FPrinter->resolution();
  FCanvas->Refresh();
  ReadDeviceMetrics();
  FDefaultOrientation =
      FPrinter->pageLayout().orientation() == QPageLayout::Portrait ? dpoPortrait : dpoLandscape;
  FOrientation = FDefaultOrientation;

  // Papers, one per code; where several sizes share a code, the one Qt
  // names after the code stays.
  FPapers.clear();
  FPageSizes.clear();
  std::map<int, size_t> ByCode;
  const QList<QPageSize> Sizes = FInfo.supportedPageSizes();
  for (int I = 0; I < Sizes.size(); ++I) {
    const QPageSize& S = Sizes[I];
    if (!S.isValid()) continue;
    const int Code = PaperCode(S, I);
    const QSizeF MM = S.size(QPageSize::Millimeter);
    TDiagramPrinterPaperInfo Info{S.name().left(64), Code, Tenths(MM.width()), Tenths(MM.height())};
    // A second size with the same code replaces the kept one only when its Qt id is the one Qt
    // gives for that code as a Windows paper id and the kept one's is not. Otherwise the first
    // size stays.
    if (auto It = ByCode.find(Code); It != ByCode.end()) {
      if (S.id() != QPageSize::Custom && S.id() == QPageSize::id(Code) &&
          FPageSizes[It->second].id() != S.id()) {
        FPapers[It->second] = Info;
        FPageSizes[It->second] = S;
      }
      continue;
    }
    // The index is recorded before push_back, so it is the new entry's place.
    ByCode[Code] = FPapers.size();
    FPapers.push_back(Info);
    FPageSizes.push_back(S);
  }
  // In code order, as the built-in table.
  std::vector<size_t> Order(FPapers.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  // The index vector is sorted once and then applied to both vectors, so they stay parallel.
  std::stable_sort(Order.begin(), Order.end(),
                   [&](size_t A, size_t B) { return FPapers[A].PaperID < FPapers[B].PaperID; });
  std::vector<TDiagramPrinterPaperInfo> Papers;
  std::vector<QPageSize> PageSizes;
  for (size_t I : Order) {
    Papers.push_back(FPapers[I]);
    PageSizes.push_back(FPageSizes[I]);
  }
  FPapers = std::move(Papers);
  FPageSizes = std::move(PageSizes);

  // Qt does not tell the trays of a CUPS device: the one default tray stays.
  FBin = -1;
  const QPageSize Current = FPrinter->pageLayout().pageSize();
  int CurrentIndex = -1;
  // isEquivalentTo compares the sizes, not the names.
  for (size_t I = 0; I < FPageSizes.size(); ++I)
    if (FPageSizes[I].isEquivalentTo(Current)) {
      CurrentIndex = static_cast<int>(I);
      break;
    }
  FDefaultPaper.PaperID =
      CurrentIndex >= 0 ? FPapers[static_cast<size_t>(CurrentIndex)].PaperID : PaperCode(Current, -1);
  if (const TDiagramPrinterPaperInfo* Found = FindPaper(FDefaultPaper.PaperID))
    FDefaultPaper.PaperName = Found->PaperName;
  else
    FDefaultPaper.PaperName = Current.name();
  FInitialized = true;
}

void TDiagramRealPrinter::ReadDeviceMetrics() {
  if (!FPrinter) return;
  FDPIX = FDPIY = FPrinter->resolution();
  QPageLayout L = FPrinter->pageLayout();
  L.setUnits(QPageLayout::Millimeter);
  const QSizeF Paper = L.pageSize().size(QPageSize::Millimeter);
  FDefaultPaper.PaperWidth = Tenths(Paper.width());
  FDefaultPaper.PaperHeight = Tenths(Paper.height());
  const QMarginsF M = L.minimumMargins();
  FLeftMargin = M.left();
  FTopMargin = M.top();
  FRightMargin = M.right();
  FBottomMargin = M.bottom();
}

void TDiagramRealPrinter::ApplyPageSetup(int APaperID, bool ALandscape, bool ACollate,
                                         TDuplexType ADuplex, double AHeight, double AWidth) {
  CheckInitialized();
  QPageSize Size;
  // A user size is built from AWidth and AHeight in millimetres, rounded to tenths. A non-positive
  // side leaves Size invalid, which keeps the device's paper while orientation, duplex and
  // collation are still applied.
  if (APaperID == UserPaperId) {
    if (AWidth > 0 && AHeight > 0)
      Size = QPageSize(QSizeF(std::round(AWidth * 10) / 10, std::round(AHeight * 10) / 10),
                       QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  } else {
    Size = PageSizeOf(APaperID);
  }
  if (Size.isValid()) FPrinter->setPageSize(Size);
  FPrinter->setPageOrientation(ALandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  const QList<QPrinter::DuplexMode> Duplex = FInfo.supportedDuplexModes();
  // Vertical maps to the long side and horizontal to the short side. A mode the device does not
  // offer, or dpNone, leaves the duplex setting as it was.
  if (ADuplex == dpVertical && Duplex.contains(QPrinter::DuplexLongSide))
    FPrinter->setDuplex(QPrinter::DuplexLongSide);
  else if (ADuplex == dpHorizontal && Duplex.contains(QPrinter::DuplexShortSide))
    FPrinter->setDuplex(QPrinter::DuplexShortSide);
  FPrinter->setCollateCopies(ACollate);
  FCanvas->Refresh();
  ReadDeviceMetrics();
  // The device's current paper is now the one applied.
  if (Size.isValid()) {
    // The name falls back to Qt's name for the size; when that is empty, the old name stays.
    FDefaultPaper.PaperID = APaperID;
    if (const TDiagramPrinterPaperInfo* Found = FindPaper(APaperID))
      FDefaultPaper.PaperName = Found->PaperName;
    else if (!Size.name().isEmpty())
      FDefaultPaper.PaperName = Size.name();
  }
  FOrientation = ALandscape ? dpoLandscape : dpoPortrait;
}

void TDiagramRealPrinter::BeginDoc() {
  CheckInitialized();
  // A second BeginDoc during a job is ignored.
  if (FPrinting) return;
  FPrinter->setDocName(FTitle);
  FPrinter->setCopyCount(1);
  FPrinter->setOutputFormat(QPrinter::NativeFormat);
  FPrinter->setPrinterName(FDevice);
  // When painting cannot start, this throws with FPrinting still false, so EndDoc and the
  // destructor do not end a paint that never began.
  if (!FCanvas->BeginPaint(FPrinter.get()))
    throw EDiagramPrintException(QStringLiteral("The printer \"%1\" could not start the job")
                                     .arg(FDevice));
  FPrinting = true;
  FPagesStarted = 0;
  FPageOpen = false;
  FCanvas->Refresh();
}

void TDiagramRealPrinter::BeginPage() {
  CheckInitialized();
  // Outside a job, BeginPage does nothing, and no page is counted.
  if (!FPrinting) return;
  // The painter opened the first page already.
  if (FPagesStarted > 0) FPrinter->newPage();
  ++FPagesStarted;
  FPageOpen = true;
}

void TDiagramRealPrinter::EndPage() {
  CheckInitialized();
  FPageOpen = false;
}

void TDiagramRealPrinter::EndDoc() {
  CheckInitialized();
  // Without a running job, EndDoc only resets the flags and the tray.
  if (FPrinting) FCanvas->EndPaint();
  FPrinting = false;
  FPageOpen = false;
  FBin = -1;
}

bool TDiagramRealPrinter::PropertiesDlg() {
  CheckInitialized();
  QPageSetupDialog Dialog(FPrinter.get(), QApplication::activeWindow());
  // On cancel it returns false without reading the metrics again.
  if (Dialog.exec() != QDialog::Accepted) return false;
  FBin = -1;
  FCanvas->Refresh();
  ReadDeviceMetrics();
  return true;
}
