// The lines that show where printed pages end, drawn over the diagram.
#pragma once

#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <memory>

class QRect;
class TCanvas;
class TdgDiagram;

class TPageLines : public TPersistent {
  T_CLASS(TPageLines)
 public:
  // ADiagram may be null: such page lines never show.
  explicit TPageLines(TdgDiagram* ADiagram);
  ~TPageLines() override;

  TdgDiagram* Diagram() const { return FDiagram; }
  // Stays false without a diagram.
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Dotted black unless changed.
  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value);

  // Draws the page boundaries inside AArea (the drawing area, window
  // pixels). The canvas pen is kept.
  void Draw(TCanvas* ACanvas, const QRect& AArea);

  void Assign(const TPersistent* Source) override;
  // "PenStyle": the pen's style whenever it is not the dotted default (the
  // pen itself leaves out psSolid, its own class's default).
  void DefineProperties(TFiler* Filer) override;
  // Hidden with the default pen, without a repaint.
  void Reset();

 private:
  void Changed();

  TdgDiagram* FDiagram;
  bool FVisible = false;
  std::unique_ptr<TPen> FPen;
};
