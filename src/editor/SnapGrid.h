// The grid that placements snap to. Drawing it belongs to the view's
// accessories; here are the settings every placement reads.
#pragma once

#include "platform/Classes.h"

class TdgDiagram;

class TSnapGrid : public TPersistent {
  T_CLASS(TSnapGrid)
 public:
  explicit TSnapGrid(TdgDiagram* ADiagram) : FDiagram(ADiagram) {}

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

  void Assign(const TPersistent* Source) override;
  // Back to the defaults, without a repaint.
  void Reset();

 private:
  TdgDiagram* FDiagram;
  bool FActive = false;
  bool FForce = false;
  bool FVisible = false;
  double FSizeX = 8.0;
  double FSizeY = 8.0;
};
