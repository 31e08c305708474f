// Printer lists for the printing tests: none at all, or devices the test
// makes itself.
#pragma once

#include "print/DiagramPrinter.h"
#include "print/Printers.h"

#include <QStringList>
#include <functional>
#include <memory>

// A device whose resolution, papers and borders a test sets; it prints
// nothing but records the job's brackets.
class TFakePrinter : public TDiagramPrinter {
 public:
  using TDiagramPrinter::TDiagramPrinter;
  void Initialize() override { FInitialized = true; }
  void SetDpi(int X, int Y) {
    FDPIX = X;
    FDPIY = Y;
  }
  void SetDefaultPaper(const TDiagramPrinterPaperInfo& P) { FDefaultPaper = P; }
  void SetDefaultOrientation(TDiagramPageOrientation O) { FDefaultOrientation = O; }
  void SetMargins(double L, double T, double R, double B) {
    FLeftMargin = L;
    FTopMargin = T;
    FRightMargin = R;
    FBottomMargin = B;
  }
  void ApplyPageSetup(int APaperID, bool ALandscape, bool, TDuplexType, double, double) override {
    ++Applied;
    LastPaper = APaperID;
    FOrientation = ALandscape ? dpoLandscape : dpoPortrait;
  }
  void BeginDoc() override {
    FPrinting = true;
    Log << "doc:" + FTitle;
  }
  void BeginPage() override { Log << "page"; }
  void EndPage() override { Log << "end"; }
  void EndDoc() override {
    FPrinting = false;
    Log << "enddoc";
  }
  int Applied = 0;
  int LastPaper = 0;
  QStringList Log;
};

// A spooler with the given devices; each is a TFakePrinter unless Make says otherwise.
inline TDiagramPrinters::TSpooler FakeSpooler(
    QStringList Names, QString Default = QString(),
    std::function<std::unique_ptr<TDiagramPrinter>(const QString&)> Make = nullptr) {
  TDiagramPrinters::TSpooler S;
  S.PrinterNames = [Names] { return Names; };
  S.DefaultPrinterName = [Default] { return Default; };
  S.CreatePrinter = Make ? Make : [](const QString& N) -> std::unique_ptr<TDiagramPrinter> {
    return std::make_unique<TFakePrinter>(N, QStringLiteral("port-") + N);
  };
  return S;
}

// The machine has no print device.
inline TDiagramPrinters::TSpooler NoPrinters() {
  return FakeSpooler({});
}
