// The lines that show where printed pages end, drawn over the diagram.
#pragma once

#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <memory>

class QRect;
class TCanvas;
class TdgDiagram;

// The page lines' pen: dotted when new, and streamed against that default,
// so that a solid pen is written too. Its class streams as a sibling of
// TPen's: copy it into another pen field by field (TPen::Assign refuses it).
class TPageLinesPen : public TPen {
  T_CLASS(TPageLinesPen)
 public:
  TPageLinesPen() { SetStyle(psDot); }
  // Colour, mode, style and width into APen.
  void CopyTo(TPen* APen) const;
  void CopyFrom(const TPen* APen);
};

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
  TPageLinesPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value);

  // Draws the page boundaries inside AArea (the drawing area, window
  // pixels). The canvas pen is kept.
  void Draw(TCanvas* ACanvas, const QRect& AArea);

  void Assign(const TPersistent* Source) override;
  // Hidden with the default pen, without a repaint.
  void Reset();

 private:
  void Changed();

  TdgDiagram* FDiagram;
  bool FVisible = false;
  std::unique_ptr<TPageLinesPen> FPen;
};
