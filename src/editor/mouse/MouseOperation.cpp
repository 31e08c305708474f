#include "editor/mouse/MouseOperation.h"

#include "platform/InvertingOutline.h"

void TMouseOperation::DrawXorFrame(const TRect& ARect) const {
  if (ARect.Right <= ARect.Left && ARect.Bottom <= ARect.Top) return;
  TCanvas* C = DragCanvas();
  if (!C) return;
  const TInvertingOutline Outline(C);
  C->Pen()->SetWidth(1);
  C->Rectangle(ARect.Left, ARect.Top, ARect.Right + 1, ARect.Bottom + 1);
}

void TMouseOperation::MoveXorFrame(TRect& AShown, const TRect& ANew) const {
  // A buffer that waits for its repaint no longer holds the frame shown.
  if (!FDiagram->FBufferDirty) DrawXorFrame(AShown);
  AShown = ANew;
  DrawXorFrame(AShown);
}
