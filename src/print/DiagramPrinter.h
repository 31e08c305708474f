// The printer model: one TDiagramPrinter per print device, with the papers,
// trays, resolution and unprintable borders of the device, the canvas that
// draws on it and the document and page brackets of a print job.
#pragma once

#include "platform/Canvas.h"
#include "platform/SysUtils.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TDiagramPrinter;

enum TDiagramPageOrientation { dpoPortrait, dpoLandscape };
enum TDuplexType { dpNone, dpVertical, dpHorizontal };

// Starting a job, a page or the properties dialog on a printer that could
// not be initialized.
class EDiagramPrintException : public Exception {
 public:
  using Exception::Exception;
};

// The paper code of a size the user gives in millimetres.
constexpr int UserPaperId = 256;

struct TDiagramPrinterPaperInfo {
  QString PaperName;
  int PaperID = 0;
  double PaperWidth = 0;  // millimetres, portrait
  double PaperHeight = 0;
};

// A canvas bound to a printer: its font is kept at the printer's vertical
// resolution (the point size stays) whenever the font changes or the canvas
// is bound to the device again.
class TDiagramPrinterCanvas : public TCanvas {
 public:
  explicit TDiagramPrinterCanvas(TDiagramPrinter* APrinter);
  TDiagramPrinter* Printer() const { return FPrinter; }
  // Applies the printer's resolution to the font.
  void Refresh();

 private:
  TDiagramPrinter* FPrinter;
  bool FRefreshing = false;
};

class TDiagramPrinter {
 public:
  TDiagramPrinter(const QString& ADevice, const QString& APort);
  virtual ~TDiagramPrinter();
  TDiagramPrinter(const TDiagramPrinter&) = delete;
  TDiagramPrinter& operator=(const TDiagramPrinter&) = delete;

  // The device operations; the base class does nothing in any of them.
  virtual void Initialize() {}
  virtual void BeginDoc() {}
  virtual void BeginPage() {}
  virtual void EndDoc() {}
  virtual void EndPage() {}
  // AHeight and AWidth (millimetres) are used for UserPaperId only.
  virtual void ApplyPageSetup(int APaperID, bool ALandscape, bool ACollate, TDuplexType ADuplex,
                              double AHeight, double AWidth) {}
  // The device's own settings dialog; false when it was not confirmed.
  virtual bool PropertiesDlg() { return false; }

  const QString& Device() const { return FDevice; }
  const QString& Port() const { return FPort; }
  int DPIX() const { return FDPIX; }
  int DPIY() const { return FDPIY; }

  int PaperCount() const { return static_cast<int>(FPapers.size()); }
  // Null outside the list.
  const TDiagramPrinterPaperInfo* GetPaper(int Index) const;
  // The first paper with that code, or null.
  const TDiagramPrinterPaperInfo* FindPaper(int APaperID) const;
  int BinCount() const { return static_cast<int>(FBins.size()); }
  // Empty, or -1, outside the list.
  QString GetBinName(int Index) const;
  int GetBinID(int Index) const;
  // The selected tray, -1 for none.
  int Bin() const { return FBin; }
  void SetBin(int Value) { FBin = Value; }

  const TDiagramPrinterPaperInfo& DefaultPaper() const { return FDefaultPaper; }
  TDiagramPageOrientation DefaultOrientation() const { return FDefaultOrientation; }
  TDiagramPageOrientation Orientation() const { return FOrientation; }
  // Unprintable borders of the device, millimetres.
  double LeftMargin() const { return FLeftMargin; }
  double TopMargin() const { return FTopMargin; }
  double RightMargin() const { return FRightMargin; }
  double BottomMargin() const { return FBottomMargin; }

  TDiagramPrinterCanvas* Canvas() const { return FCanvas.get(); }
  // Document name of the next job.
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  bool Initialized() const { return FInitialized; }
  bool Printing() const { return FPrinting; }

  // Millimetres to device pixels and back at the device's resolution,
  // truncated towards zero.
  int MMToPixelsX(double AMM) const;
  int MMToPixelsY(double AMM) const;
  int PixelsToMMX(int APixels) const;
  int PixelsToMMY(int APixels) const;

 protected:
  // Requires Initialized(); else raises "Printer not initialized".
  void CheckInitialized() const;

  QString FDevice;
  QString FPort;
  int FDPIX = 300;
  int FDPIY = 300;
  std::vector<TDiagramPrinterPaperInfo> FPapers;
  std::vector<std::pair<QString, int>> FBins;  // name, tray code
  int FBin = -1;
  TDiagramPrinterPaperInfo FDefaultPaper;
  TDiagramPageOrientation FDefaultOrientation = dpoPortrait;
  TDiagramPageOrientation FOrientation = dpoPortrait;
  double FLeftMargin = 0;
  double FTopMargin = 0;
  double FRightMargin = 0;
  double FBottomMargin = 0;
  std::unique_ptr<TDiagramPrinterCanvas> FCanvas;
  QString FTitle;
  bool FInitialized = false;
  bool FPrinting = false;
};

// The printer of a machine without print devices: page layout, preview and
// page lines work with the built-in papers at 300 dots per inch; it prints
// nothing.
class TDiagramGenericPrinter : public TDiagramPrinter {
 public:
  using TDiagramPrinter::TDiagramPrinter;
  void Initialize() override { FInitialized = true; }
};
