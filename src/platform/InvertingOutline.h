// While it lives, a canvas draws outlines that a second drawing takes away:
// a clear brush and a dotted pen that inverts what it covers. The canvas's
// pen and brush are put back when it goes, also when an exception passes.
#pragma once

#include "platform/Canvas.h"
#include "platform/Graphics.h"

class TInvertingOutline {
 public:
  explicit TInvertingOutline(TCanvas* ACanvas) : FCanvas(ACanvas) {
    FPen.Assign(ACanvas->Pen());
    FBrush.Assign(ACanvas->Brush());
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->Pen()->SetMode(pmNot);
    ACanvas->Pen()->SetStyle(psDot);
  }
  ~TInvertingOutline() {
    FCanvas->Pen()->Assign(&FPen);
    FCanvas->Brush()->Assign(&FBrush);
  }
  TInvertingOutline(const TInvertingOutline&) = delete;
  TInvertingOutline& operator=(const TInvertingOutline&) = delete;

 private:
  TCanvas* FCanvas;
  TPen FPen;
  TBrush FBrush;
};
