// A diagram in a parent window with two labelled blocks whose surround
// rectangles together span (100, 50) to (300, 200), for export tests.
#pragma once

#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "platform/StringList.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <memory>

struct TExportFixture {
  std::unique_ptr<QWidget> Parent = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = nullptr;
  TDiagramBlock* First = nullptr;
  TDiagramBlock* Second = nullptr;

  // ADpi 0: the screen is taken at 96 dots per inch.
  explicit TExportFixture(int ADpi = 0, bool ABlocks = true) {
    Diagram = new TdgDiagram(Owner.get(), Parent.get());
    if (ADpi > 0)
      Diagram->SetForcedScreenDPI(ADpi);
    else
      Diagram->SetIgnoreScreenDPI(true);
    Diagram->SetBorderStyle(bsNone);
    Diagram->resize(500, 400);
    if (!ABlocks) return;
    First = Block({100, 50, 200, 120}, clRed, "First");
    Second = Block({180, 100, 300, 200}, clAqua, "Second");
  }
  TDiagramBlock* Block(const TSquare& R, TColor AFill, const char* AText) {
    auto* B = new TDiagramBlock(Owner.get());
    B->SetBoundsRect(R);
    B->SetColor(AFill);
    B->SetDiagram(Diagram);
    B->Strings()->SetText(QString::fromLatin1(AText));
    return B;
  }
};

// The smallest rectangle around the pixels that differ from ABackground.
inline QRect PaintedBounds(const QImage& AImage, QRgb ABackground) {
  QRect R;
  const QImage Img = AImage.convertToFormat(QImage::Format_RGB32);
  for (int Y = 0; Y < Img.height(); ++Y)
    for (int X = 0; X < Img.width(); ++X)
      if ((Img.pixel(X, Y) & 0xFFFFFF) != (ABackground & 0xFFFFFF)) R |= QRect(X, Y, 1, 1);
  return R;
}
