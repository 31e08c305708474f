// The grid that placements snap to, and how it is drawn on the screen.
#pragma once

#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <memory>

class TCanvas;
class TdgDiagram;

enum TGridStyle { gsDots, gsLines, gsRuler };

const TEnumInfo& GridStyleInfo();  // "TGridStyle"

class TSnapGrid : public TPersistent {
  T_CLASS(TSnapGrid)
 public:
  explicit TSnapGrid(TdgDiagram* ADiagram);
  ~TSnapGrid() override;

  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  // With Active, a block added to the diagram is moved onto the grid.
  bool Force() const { return FForce; }
  void SetForce(bool Value) { FForce = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Spacing in diagram units; a size that is not positive and finite is refused.
  double SizeX() const { return FSizeX; }
  void SetSizeX(double Value);
  double SizeY() const { return FSizeY; }
  void SetSizeY(double Value);
  // gsRuler draws no grid itself: the rulers draw grid lines instead.
  TGridStyle Style() const { return FStyle; }
  void SetStyle(TGridStyle Value);
  // Colour of dots, lines and the rulers' grid lines.
  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value);
  // The spacing follows the rulers' tick spacing whenever a ruler changes.
  bool SnapToRuler() const { return FSnapToRuler; }
  void SetSnapToRuler(bool Value);

  // Draws dots or lines over AArea (window pixels), from the screen position
  // of the diagram origin rightwards and downwards.
  void Draw(TCanvas* ACanvas, const QRect& AArea);

  void Assign(const TPersistent* Source) override;
  // Back to the defaults, without a repaint.
  void Reset();

 private:
  void Changed();

  TdgDiagram* FDiagram;
  bool FActive = false;
  bool FForce = false;
  bool FVisible = false;
  double FSizeX = 8.0;
  double FSizeY = 8.0;
  TGridStyle FStyle = gsDots;
  std::unique_ptr<TPen> FPen;
  bool FSnapToRuler = false;
};
