// A diagram of a known size and resolution whose window buffer the view
// tests render and read back pixel by pixel.
#pragma once

#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "platform/Canvas.h"

#include <QImage>
#include <memory>

struct TViewFixture {
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get());

  explicit TViewFixture(int ADpi = 96, int AWidth = 400, int AHeight = 300) {
    Diagram->SetBorderStyle(bsNone);
    Diagram->SetColor(clWhite);
    Diagram->SetForcedScreenDPI(ADpi);
    Diagram->resize(AWidth, AHeight);
  }

  TDiagramBlock* Block(TSquare R) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }

  // The window buffer after a fresh paint.
  QImage Screen() {
    Diagram->Redraw();
    Diagram->RenderBuffer();
    return Diagram->BufferImage().copy();
  }

  // A paint of another style onto an image of the given size, first filled
  // with AFill.
  QImage Paint(TPaintStyle AStyle, QSize ASize, TColor AFill = clGray) {
    QImage Img(ASize, QImage::Format_RGB32);
    Img.fill(ColorToQColor(AFill));
    TCanvas C;
    C.BeginPaint(&Img);
    Diagram->PaintTo(&C, AStyle, TDot{0, 0});
    C.EndPaint();
    return Img;
  }
};

// The colour of a pixel as a TColor (0x00BBGGRR).
inline TColor PixelAt(const QImage& Img, int X, int Y) {
  return QColorToColor(Img.pixelColor(X, Y));
}

// How many pixels of the rectangle have exactly that colour.
inline int CountColor(const QImage& Img, const QRect& R, TColor C) {
  int N = 0;
  const QRect Box = R.intersected(Img.rect());
  for (int Y = Box.top(); Y <= Box.bottom(); ++Y)
    for (int X = Box.left(); X <= Box.right(); ++X)
      if (PixelAt(Img, X, Y) == C) ++N;
  return N;
}
