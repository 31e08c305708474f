// The options of a print job the editor keeps: copies, page list, title.
#pragma once

#include "platform/Classes.h"
#include "print/DiagramPrinter.h"

#include <QString>

class TDiagramPrintSettings : public TPersistent {
 public:
  int Copies() const { return FCopies; }
  void SetCopies(int Value) { FCopies = Value; }
  // The document name; empty: "Diagram".
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  // Page numbers and ranges separated by commas ("1,3,5-12"); empty: all.
  const QString& PageNumbers() const { return FPageNumbers; }
  void SetPageNumbers(const QString& Value) { FPageNumbers = Value; }
  bool Collation() const { return FCollation; }
  void SetCollation(bool Value) { FCollation = Value; }
  TDuplexType Duplex() const { return FDuplex; }
  void SetDuplex(TDuplexType Value) { FDuplex = Value; }

  void Assign(const TPersistent* Source) override;

 private:
  int FCopies = 1;
  QString FTitle;
  QString FPageNumbers;
  bool FCollation = false;
  TDuplexType FDuplex = dpNone;
};
