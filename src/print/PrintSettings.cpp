/*
 * Copies every setting from another TDiagramPrintSettings, and passes any other source to
 * TPersistent::Assign.
 */
#include "print/PrintSettings.h"

void TDiagramPrintSettings::Assign(const TPersistent* Source) {
  if (auto* S = dynamic_cast<const TDiagramPrintSettings*>(Source)) {
    FCopies = S->FCopies;
    FTitle = S->FTitle;
    FPageNumbers = S->FPageNumbers;
    FCollation = S->FCollation;
    FDuplex = S->FDuplex;
    return;
  }
  TPersistent::Assign(Source);
}
