// The process-wide list of printers: one object per device of the spooler,
// or the generic printer when there is none, and which of them is current.
#pragma once

#include "print/DiagramPrinter.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDiagramPrinters {
 public:
  // Where the list comes from. The system's spooler by default; hosts and
  // tests may give another (for example one without devices).
  struct TSpooler {
    std::function<QStringList()> PrinterNames;
    // Empty when the system names none.
    std::function<QString()> DefaultPrinterName;
    // The object for a listed device.
    std::function<std::unique_ptr<TDiagramPrinter>(const QString& AName)> CreatePrinter;
  };
  static TSpooler SystemSpooler();

  explicit TDiagramPrinters(TSpooler ASpooler = SystemSpooler());
  ~TDiagramPrinters();
  TDiagramPrinters(const TDiagramPrinters&) = delete;
  TDiagramPrinters& operator=(const TDiagramPrinters&) = delete;

  // Builds the list again from ASpooler; the default printer becomes current.
  void Load(TSpooler ASpooler);

  // The current printer, initialized first; null when the index is outside
  // the list.
  TDiagramPrinter* GetPrinter();
  int PrinterIndex() const { return FPrinterIndex; }
  // -1 selects the system's default printer, or the first when the default
  // is not in the list.
  void SetPrinterIndex(int Value);
  // The system's default printer, or "-1" when there is none.
  QString DefaultPrinterName() const;

  int Count() const { return static_cast<int>(FPrinters.size()); }
  QStringList Names() const;
  // The object of a listed device, not initialized by this call; null
  // outside the list.
  TDiagramPrinter* Printers(int Index) const;
  // False when the list holds only the generic printer.
  bool PrinterInstalled() const { return FPrinterInstalled; }

 private:
  TSpooler FSpooler;
  std::vector<std::pair<QString, std::unique_ptr<TDiagramPrinter>>> FPrinters;
  int FPrinterIndex = -1;
  bool FPrinterInstalled = false;
};

// The process's list, made on first use and destroyed when the application
// object goes.
TDiagramPrinters& DiagramPrinters();
