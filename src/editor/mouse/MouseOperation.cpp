#include "editor/mouse/MouseOperation.h"

#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/ScopeGuard.h"

void TMouseOperation::DrawXorFrame(const TRect& ARect) const {
  if (ARect.Right <= ARect.Left && ARect.Bottom <= ARect.Top) return;
  TCanvas* C = DragCanvas();
  if (!C) return;
  TPen SavePen;
  SavePen.Assign(C->Pen());
  TBrush SaveBrush;
  SaveBrush.Assign(C->Brush());
  const auto Restore = OnScopeExit([&] {
    C->Pen()->Assign(&SavePen);
    C->Brush()->Assign(&SaveBrush);
  });
  C->Brush()->SetStyle(bsClear);
  C->Pen()->SetMode(pmNot);
  C->Pen()->SetStyle(psDot);
  C->Pen()->SetWidth(1);
  C->Rectangle(ARect.Left, ARect.Top, ARect.Right + 1, ARect.Bottom + 1);
}

void TMouseOperation::MoveXorFrame(TRect& AShown, const TRect& ANew) const {
  // A buffer that waits for its repaint no longer holds the frame shown.
  if (!FDiagram->FBufferDirty) DrawXorFrame(AShown);
  AShown = ANew;
  DrawXorFrame(AShown);
}
