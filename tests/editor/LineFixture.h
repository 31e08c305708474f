// A two-point line for editor tests.
#pragma once

#include "model/DiagramLine.h"
#include "model/StretchHandles.h"

// A line from A to B owned by AOwner, put into ADiagram.
inline TDiagramLine* MakeLine(TComponent* AOwner, TdgDiagram* ADiagram, TDot A, TDot B) {
  auto* L = new TDiagramLine(AOwner);
  L->Handles()->BeginUpdate();
  L->Handles()->Clear();
  L->Handles()->Add(A.X, A.Y, crSizeNWSE, 0, hsSize);
  L->Handles()->Add(B.X, B.Y, crSizeNWSE, 0, hsSize);
  L->Handles()->EndUpdate();
  L->SetDiagram(ADiagram);
  return L;
}
