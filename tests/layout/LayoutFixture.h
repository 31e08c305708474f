// An editor with blocks and the lines that join them, for layout tests.
#pragma once

#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

#include <memory>

struct TLayoutFixture {
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;

  TLayoutFixture() {
    Window->SetName("Form1");
    Diagram = new TdgDiagram(Window.get());
    Diagram->SetName("dgDiagram1");
  }

  // A block with link points at the middles of its top (0) and bottom (1).
  TDiagramBlock* Block(double L, double T, double W = 50, double H = 40) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetBoundsRect({L, T, L + W, T + H});
    B->LinkPoints()->Add(50, 0, aoUp);
    B->LinkPoints()->Add(50, 100, aoDown);
    B->SetDiagram(Diagram);
    return B;
  }
  // A line from link point AFromPoint of AFrom to link point AToPoint of ATo;
  // a null control leaves that end free.
  TDiagramLine* Line(TDiagramControl* AFrom, TDiagramControl* ATo, int AFromPoint = 1,
                     int AToPoint = 0) {
    auto* L = new TDiagramLine(Window.get());
    L->Handles()->BeginUpdate();
    L->Handles()->Clear();
    L->Handles()->Add(0, 0, crSizeNWSE, 0, hsSize);
    L->Handles()->Add(10, 10, crSizeNWSE, 0, hsSize);
    L->Handles()->EndUpdate();
    L->SetDiagram(Diagram);
    if (AFrom) L->SourceLinkPoint()->SetAnchorLink(AFrom->LinkPoints()->Items(AFromPoint));
    if (ATo) L->TargetLinkPoint()->SetAnchorLink(ATo->LinkPoints()->Items(AToPoint));
    return L;
  }
  TGroupBlock* Group(std::initializer_list<TDiagramControl*> Members) {
    TGroupBlock* G = Diagram->AddGroup();
    for (TDiagramControl* M : Members) G->Members()->Add(M);
    return G;
  }
};
