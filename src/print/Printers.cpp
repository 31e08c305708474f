/*
 * Builds and holds the printer list from the three callbacks of a TSpooler. Load asks for the
 * names, keeps one object per non-empty name that the spooler makes an object for, falls back to a
 * single generic printer, and then makes the default printer current. GetPrinter initializes the
 * current printer when it is asked for, while Printers and Names only read. DiagramPrinters keeps
 * one list per process, made with the system spooler on its first call.
 */
#include "print/Printers.h"

#include "print/RealPrinter.h"

#include <QCoreApplication>
#include <QPrinterInfo>

TDiagramPrinters::TSpooler TDiagramPrinters::SystemSpooler() {
  TSpooler S;
  S.PrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };
  S.DefaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };
  S.CreatePrinter = [](const QString& AName) -> std::unique_ptr<TDiagramPrinter> {
    const QPrinterInfo Info = QPrinterInfo::printerInfo(AName);
    return std::make_unique<TDiagramRealPrinter>(AName, Info.isNull() ? QString() : Info.location());
  };
  return S;
}

TDiagramPrinters::TDiagramPrinters(TSpooler ASpooler) {
  Load(std::move(ASpooler));
}

TDiagramPrinters::~TDiagramPrinters() = default;

void TDiagramPrinters::Load(TSpooler ASpooler) {
  FSpooler = std::move(ASpooler);
  FPrinters.clear();
  // A spooler without a names callback gives an empty list, and so the generic printer.
  const QStringList Names = FSpooler.PrinterNames ? FSpooler.PrinterNames() : QStringList();
  for (const QString& N : Names) {
    if (N.isEmpty()) continue;
    std::unique_ptr<TDiagramPrinter> P = FSpooler.CreatePrinter ? FSpooler.CreatePrinter(N) : nullptr;
    if (P) FPrinters.emplace_back(N, std::move(P));
  }
  // Taken before the generic printer is added, so it reports only whether the spooler gave any
  // device.
  FPrinterInstalled = !FPrinters.empty();
  if (!FPrinterInstalled)
    FPrinters.emplace_back(QStringLiteral("Generic printer"),
                           std::make_unique<TDiagramGenericPrinter>(
                               QStringLiteral("Generic printer"), QString()));
  // After Load the index is always resolved to a place in the list, never left at -1.
  SetPrinterIndex(-1);
}

TDiagramPrinter* TDiagramPrinters::GetPrinter() {
  TDiagramPrinter* P = Printers(FPrinterIndex);
  if (P) P->Initialize();
  return P;
}

void TDiagramPrinters::SetPrinterIndex(int Value) {
  // The names are compared without case. For example, with the list ["Office", "Lab"] and the
  // default "lab", the index becomes 1. Any value other than -1 is stored as it is, even outside
  // the list; GetPrinter then returns null.
  if (Value == -1) {
    const QString Default = DefaultPrinterName();
    Value = 0;
    for (int I = 0; I < Count(); ++I)
      if (FPrinters[static_cast<size_t>(I)].first.compare(Default, Qt::CaseInsensitive) == 0) {
        Value = I;
        break;
      }
  }
  FPrinterIndex = Value;
}

QString TDiagramPrinters::DefaultPrinterName() const {
  const QString Name = FSpooler.DefaultPrinterName ? FSpooler.DefaultPrinterName() : QString();
  // Names are cut to at most 1024 characters.
  return Name.isEmpty() ? QStringLiteral("-1") : Name.left(1024);
}

QStringList TDiagramPrinters::Names() const {
  QStringList L;
  for (const auto& P : FPrinters) L << P.first;
  return L;
}

TDiagramPrinter* TDiagramPrinters::Printers(int Index) const {
  return Index >= 0 && Index < Count() ? FPrinters[static_cast<size_t>(Index)].second.get()
                                       : nullptr;
}

namespace {
std::unique_ptr<TDiagramPrinters>& Instance() {
  static std::unique_ptr<TDiagramPrinters> P;
  return P;
}
}  // namespace

TDiagramPrinters& DiagramPrinters() {
  std::unique_ptr<TDiagramPrinters>& P = Instance();
  if (!P) {
    P = std::make_unique<TDiagramPrinters>();
    // Qt's printers must go before its print support does.
    if (QCoreApplication::instance()) qAddPostRoutine([] { Instance().reset(); });
  }
  return *P;
}
