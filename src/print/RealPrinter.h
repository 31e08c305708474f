// A print device of the system's spooler (CUPS through Qt Print Support).
#pragma once

#include "print/DiagramPrinter.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <memory>
#include <vector>

class QPrinter;

// Paper codes: a device paper whose size is the standard size of one of the
// built-in codes (PaperTable.h) keeps that code. Other sizes Qt knows by name
// get ForeignPaperBase + their QPageSize::PageSizeId, and sizes it knows only
// by their measures get CustomPaperBase + their place in the device's list.
// UserPaperId (256) is never a device paper: it stands for the size given to
// ApplyPageSetup.
constexpr int ForeignPaperBase = 1000;
constexpr int CustomPaperBase = 2000;

class TDiagramRealPrinter : public TDiagramPrinter {
 public:
  TDiagramRealPrinter(const QString& ADevice, const QString& APort);
  ~TDiagramRealPrinter() override;

  // Reads the device once; a device the spooler no longer knows stays
  // uninitialized.
  void Initialize() override;
  void BeginDoc() override;
  void BeginPage() override;
  void EndDoc() override;
  void EndPage() override;
  void ApplyPageSetup(int APaperID, bool ALandscape, bool ACollate, TDuplexType ADuplex,
                      double AHeight, double AWidth) override;
  bool PropertiesDlg() override;

  // The Qt printer jobs go through; null before Initialize.
  QPrinter* QtPrinter() const { return FPrinter.get(); }
  // The paper code of a Qt page size on this device (see above); AIndex is
  // its place in the device's list.
  static int PaperCode(const QPageSize& ASize, int AIndex);

 private:
  void ReadDeviceMetrics();
  // The page size that stands for a code, or an invalid one.
  QPageSize PageSizeOf(int APaperID) const;

  QPrinterInfo FInfo;
  std::unique_ptr<QPrinter> FPrinter;
  // Parallel to FPapers.
  std::vector<QPageSize> FPageSizes;
  bool FPageOpen = false;
  int FPagesStarted = 0;
};
