// Drawing of text cells on the classic canvas and through the paint engine.
#include "model/DiagramControl.h"
#include "model/TextCells.h"

TSquare TDiagramControl::DrawCellText(TCanvas* ACanvas, TFont* AFont, const TSquare& ARect,
                                      const QString& AText, TAlignment AAlignment,
                                      TVertAlign AVertAlign, bool AWordWrap, double AAngle,
                                      TDot ARotCenter, bool AIgnoreZoom) {
  return ARect;
}

void TDiagramControl::DrawTextCell(const TDiagramDrawInfo& AInfo, TTextCell* ACell) {}
