#include "editor/SnapGrid.h"

#include "editor/dgDiagram.h"

#include <cmath>

const TClassInfo& TSnapGrid::StaticClassInfo() {
  using G = TSnapGrid;
  static const TClassInfo Info = TClassBuilder<G>("TSnapGrid", &TPersistent::StaticClassInfo())
                                     .Bool("Active", &G::Active, &G::SetActive, false)
                                     .Bool("Force", &G::Force, &G::SetForce, false)
                                     .Float("SizeX", &G::SizeX, &G::SetSizeX, false)
                                     .Float("SizeY", &G::SizeY, &G::SetSizeY, false)
                                     .Bool("Visible", &G::Visible, &G::SetVisible, false)
                                     .Build();
  return Info;
}

void TSnapGrid::Reset() {
  FActive = FForce = FVisible = false;
  FSizeX = FSizeY = 8.0;
}

void TSnapGrid::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FDiagram) FDiagram->Redraw();
}

static bool UsableSize(double Value) { return std::isfinite(Value) && Value > 0; }

void TSnapGrid::SetSizeX(double Value) {
  if (!UsableSize(Value) || FSizeX == Value) return;
  FSizeX = Value;
  if (FVisible && FDiagram) FDiagram->Redraw();
}

void TSnapGrid::SetSizeY(double Value) {
  if (!UsableSize(Value) || FSizeY == Value) return;
  FSizeY = Value;
  if (FVisible && FDiagram) FDiagram->Redraw();
}

void TSnapGrid::Assign(const TPersistent* Source) {
  if (auto* S = dynamic_cast<const TSnapGrid*>(Source)) {
    FActive = S->FActive;
    FForce = S->FForce;
    FSizeX = S->FSizeX;
    FSizeY = S->FSizeY;
    SetVisible(S->FVisible);
    return;
  }
  TPersistent::Assign(Source);
}
