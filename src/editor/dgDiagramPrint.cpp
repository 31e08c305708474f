// TdgDiagram: page settings, the page grid, printing, drawing pages onto
// other canvases and the print preview.
#include "editor/dgDiagram.h"

#include "geometry/DiagramUtils.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"
#include "print/PageList.h"
#include "print/PageSettings.h"
#include "print/PageSettingsDialog.h"
#include "print/PreviewWindow.h"
#include "print/PrintDialog.h"
#include "print/PrintMessages.h"
#include "print/Printers.h"
#include "print/PrintSettings.h"

#include <cmath>

void TdgDiagram::SetPageSettings(const TDiagramPageSettings* Value) {
  // A null value or the owned object itself is ignored. Otherwise the values are copied in, and
  // the caller keeps its own object.
  if (Value && Value != FPageSettings.get()) FPageSettings->Assign(Value);
}

TDiagramPrinter* TdgDiagram::DPrinter() const {
  // The result may be null; callers below then use a factor of one or give up.
  return DiagramPrinters().GetPrinter();
}

namespace {

// Columns or rows needed for AExtent diagram units at AConv printer dots per
// unit on pages APage printer dots long.
int PagesFor(int AExtent, double AConv, double APage) {
  // A page length that is zero, negative or NaN gives one page.
  if (!(APage > 0)) return 1;
  // The extent goes to dots, then whole pages plus one. For example, 1000 units at 600 dpi is 6250
  // dots; on 4800-dot pages, 6250 / 4800 truncates to 1, giving 2 columns.
  const double N = std::trunc(RoundHalfEven(AExtent * AConv) / APage);
  // A negative, huge or NaN quotient gives one page.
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
  // Pages run row by row from 1, and a number below 1 counts as page 1. With 3 columns, page 5 has
  // index 4, column 1 and row 1, so its offset is minus one printable width and height, in printer
  // dots.
  const int Cols = std::max(1, PageColCount());
  const int Index = std::max(APageNo, 1) - 1;
  return {-(Index % Cols) * (R.Right - R.Left), -(Index / Cols) * (R.Bottom - R.Top)};
}

// ---------------------------------------------------------------- dialogs

bool TdgDiagram::PageSetupDlg() {
  TfmDgrPageSettings Dialog(this, window());
  if (Dialog.exec() != QDialog::Accepted) return false;
  // The diagram is redrawn only when the dialog is accepted.
  Redraw();
  return true;
}

void TdgDiagram::Preview() {
  TfmDiagramPreview Window(this, window());
  Window.setWindowState(Window.windowState() | Qt::WindowMaximized);
  // The call is modal and returns once the window is closed.
  Window.exec();
}

// ---------------------------------------------------------------- printing

bool TdgDiagram::Print(bool AShowDialog) {
  TDiagramPrinters& Printers = DiagramPrinters();
  // Without a printer the user is told, and nothing is printed.
  if (!Printers.PrinterInstalled()) {
    ShowPrintMessage(window(), QStringLiteral("There is no default printer currently selected"));
    return false;
  }
  int Copies = FPrintSettings->Copies();
  QString Pages = FPrintSettings->PageNumbers();
  auto ApplyPageSetup = [this] {
    if (TDiagramPrinter* P = DPrinter())
      P->ApplyPageSetup(FPageSettings->PaperId(), FPageSettings->Orientation() == dpoLandscape,
                        FPrintSettings->Collation(), FPrintSettings->Duplex(),
                        FPageSettings->PaperHeight(), FPageSettings->PaperWidth());
  };
  // The setup is applied before the dialog, so it opens with the diagram's paper, orientation,
  // collation and duplex.
  ApplyPageSetup();
  if (AShowDialog) {
    TfmDgrPrintDialog Dialog(window());
    Dialog.SetCopies(Copies);
    Dialog.SetPageNumbers(Pages);
    if (!Dialog.Execute()) return false;
    Copies = Dialog.Copies();
    // An empty string stands for all pages, and an empty list at the page loop prints every page.
    Pages = Dialog.AllPages() ? QString() : Dialog.PageNumbers();
  }
  // The dialog may have made another printer current.
  ApplyPageSetup();
  TDiagramPrinter* P = DPrinter();
  if (!P) return false;
  P->SetTitle(FPrintSettings->Title().isEmpty() ? QStringLiteral("Diagram")
                                                : FPrintSettings->Title());

  const TDgrGraphicLib OldLib = FGraphicLib;
  // Direct2D is swapped for GDI+ during the job, and the guard restores the old library on every
  // way out.
  if (OldLib == dglDirect2D) SetGraphicLib(dglGDIPlus);
  const auto RestoreLib = OnScopeExit([&] {
    if (FGraphicLib != OldLib) SetGraphicLib(OldLib);
  });

  const int Count = PageCount();
  const QStringList List = ExpandPageList(Pages, Count);
  // Zoom and preview zoom are set to 1 so pages print at their own scale. The guard restores the
  // view zoom.
  FPreviewZoom = 1.0;
  const TSquare R = FPageSettings->PrintableRect();
  P->BeginDoc();
  const double OldZoom = FZoomRatio;
  FZoomRatio = 1.0;
  // A job broken off by an error is still closed.
  const auto Finally = OnScopeExit([&] {
    FZoomRatio = OldZoom;
    FPrintClipRect = {};
    // EndDoc runs only for a job still open, and its errors are swallowed so the cleanup never
    // throws.
    if (P->Printing()) {
      try {
        P->EndDoc();
      } catch (...) {
      }
    }
  });
  // Each copy runs through all selected pages, so the sets come out one after another. Zero or
  // negative copies print once.
  for (int Copy = 0; Copy < std::max(1, Copies); ++Copy)
    for (int N = 1; N <= Count; ++N) {
      // Pages are matched by their decimal number as text.
      if (!List.isEmpty() && !List.contains(QString::number(N))) continue;
      P->BeginPage();
      // The printable rectangle, rounded to whole dots, is both the device clip and PaintArea's
      // area.
      FPrintClipRect = {RoundHalfEven(R.Left), RoundHalfEven(R.Top), RoundHalfEven(R.Right),
                        RoundHalfEven(R.Bottom)};
      TCanvas* C = P->Canvas();
      if (C->HandleAllocated())
        C->SetClipRegion(QRegion(FPrintClipRect.Left, FPrintClipRect.Top,
                                 FPrintClipRect.Width(), FPrintClipRect.Height()));
      const TDot Offset = PageOffset(N);
      // The offset is the page offset plus the margin. On page 1 with a 150-dot left margin and
      // fit ratios of one, diagram X 0 lands at dot 150.
      PaintTo(C, psPrint, {Offset.X + R.Left, Offset.Y + R.Top});
      P->EndPage();
    }
  P->EndDoc();
  return true;
}

bool TdgDiagram::PrintToCanvas(TCanvas* ACanvas, int APageNo, int ALeft, int ATop, int AWidth,
                               int AHeight, bool AsPreview) {
  // Without a canvas nothing is drawn. Every path returns true.
  if (!ACanvas) return true;
  FPrintToCanvas = true;
  const double OldZoom = FZoomRatio, OldPreviewZoom = FPreviewZoom;
  FZoomRatio = 1.0;
  FPreviewZoom = 1.0;
  const bool HadClip = ACanvas->HasClip();
  const QRegion OldClip = ACanvas->ClipRegion();
  // The guard restores zoom, preview zoom, fit ratios and the print clip. It gives the canvas back
  // its clip, or removes the clip if there was none.
  const auto Finally = OnScopeExit([&] {
    FPrintToCanvas = false;
    FZoomRatio = OldZoom;
    FPreviewZoom = OldPreviewZoom;
    FAdjustRatioX = FAdjustRatioY = 1.0;
    FPrintClipRect = {};
    ACanvas->SetClipRegion(HadClip ? OldClip : QRegion());
  });
  const QSize Paper = FPageSettings->PaperSizePixels();
  // A preview scales the paper into the box: 4960 dots of paper in 620 pixels gives 0.125.
  if (AsPreview && Paper.width() > 0 && Paper.height() > 0) {
    FAdjustRatioX = static_cast<double>(AWidth) / Paper.width();
    FAdjustRatioY = static_cast<double>(AHeight) / Paper.height();
  } else {
    FAdjustRatioX = FAdjustRatioY = 1.0;
  }
  // A zero, negative or NaN ratio draws nothing.
  if (!(FAdjustRatioX > 0) || !(FAdjustRatioY > 0)) return true;
  FPrintClipRect = {ALeft, ATop, ALeft + AWidth, ATop + AHeight};
  if (ACanvas->HandleAllocated()) ACanvas->IntersectClipRect(QRect(ALeft, ATop, AWidth, AHeight));
  const TDot Offset = PageOffset(APageNo);
  PaintTo(ACanvas, AsPreview ? psPreview : psPrint,
          {Offset.X + ALeft / FAdjustRatioX, Offset.Y + ATop / FAdjustRatioY});
  return true;
}

QImage TdgDiagram::BuildPreviewBitmap(int APageIdx, int AWidth, int AHeight) {
  const double OldZoom = FZoomRatio, OldPreviewZoom = FPreviewZoom;
  FZoomRatio = 1.0;
  // The picture's size carries the preview's scale.
  FPreviewZoom = 1.0;
  const auto Finally = OnScopeExit([&] {
    FZoomRatio = OldZoom;
    FPreviewZoom = OldPreviewZoom;
    FAdjustRatioX = FAdjustRatioY = 1.0;
    FPrintClipRect = {};
  });
  const TSquare R = FPageSettings->PrintableRect();
  const QSize Paper = FPageSettings->PaperSizePixels();
  // Invalid paper or a negative size gives a null image.
  if (Paper.width() <= 0 || Paper.height() <= 0 || AWidth < 0 || AHeight < 0) return QImage();
  // A zero size means the paper's own size, which is a ratio of one.
  if (AWidth == 0) AWidth = Paper.width();
  if (AHeight == 0) AHeight = Paper.height();
  FAdjustRatioX = static_cast<double>(AWidth) / Paper.width();
  FAdjustRatioY = static_cast<double>(AHeight) / Paper.height();
  QImage Bitmap(AWidth, AHeight, QImage::Format_RGB32);
  if (Bitmap.isNull()) return QImage();
  Bitmap.fill(Qt::white);
  TCanvas Canvas;
  if (!Canvas.BeginPaint(&Bitmap)) return QImage();
  FPrintClipRect = {0, 0, AWidth, AHeight};
  const TDot Offset = PageOffset(APageIdx);
  PaintTo(&Canvas, psPreview, {Offset.X + R.Left, Offset.Y + R.Top});
  // The margins stay white.
  const int L = RoundHalfEven(R.Left * FAdjustRatioX), T = RoundHalfEven(R.Top * FAdjustRatioY);
  const int Rt = RoundHalfEven(R.Right * FAdjustRatioX), B = RoundHalfEven(R.Bottom * FAdjustRatioY);
  // With the clip removed, the strips left, above, right and below the printable rectangle are
  // painted white over anything drawn past the margins.
  Canvas.ResetClip();
  Canvas.Brush()->SetStyle(bsSolid);
  Canvas.Brush()->SetColor(clWhite);
  Canvas.FillRect(QRect(QPoint(0, 0), QPoint(L + 1, AHeight + 1) - QPoint(1, 1)));
  Canvas.FillRect(QRect(QPoint(0, 0), QPoint(AWidth + 1, T) - QPoint(1, 1)));
  Canvas.FillRect(QRect(QPoint(Rt, 0), QPoint(AWidth, AHeight) - QPoint(1, 1)));
  Canvas.FillRect(QRect(QPoint(0, B), QPoint(AWidth, AHeight) - QPoint(1, 1)));
  Canvas.EndPaint();
  return Bitmap;
}
