/*
 * Builds a layout area from the editor, runs a layout on it and copies the results back. Each
 * diagram block becomes one area block, with its bounds rounded to whole units. Each line whose
 * two ends are both anchored to blocks of this editor becomes one connection. ApplyLayout runs the
 * layout with its step handler redirected to OnLayoutStep. Only when Execute returns normally does
 * ApplyAreaInDiagram copy each area block's Left and Top back to the diagram block stored in its
 * Obj.
 */
#include "layout/LayoutExecuter.h"

#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "layout/DiagramLayout.h"
#include "layout/LayoutArea.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "platform/ScopeGuard.h"

#include <memory>
#include <unordered_map>

namespace {

// The block a line end is anchored to, or null (free end, anchored to a line).
TCustomDiagramBlock* AnchorBlock(const TLinkPoint* APoint) {
  return APoint ? AsClass<TCustomDiagramBlock>(APoint->Anchor()) : nullptr;
}

}  // namespace

void TDiagramLayoutExecuter::ApplyLayout(TDiagramLayout* Layout) {
  if (!FDiagram || !Layout) return;
  auto Area = std::make_unique<TLayoutArea>();
  std::unordered_map<const TCustomDiagramBlock*, TLayoutBlock*> Map;
  Map.reserve(static_cast<size_t>(FDiagram->BlockCount()));
  for (int I = 0; I < FDiagram->BlockCount(); ++I) {
    TCustomDiagramBlock* B = FDiagram->Blocks(I);
    // The diagram block itself is passed as the area block's object, and this is how
    // ApplyAreaInDiagram finds its way back to it.
    Map[B] = Area->AddBlock(RoundHalfEven(B->Left()), RoundHalfEven(B->Top()),
                            RoundHalfEven(B->Width()), RoundHalfEven(B->Height()), B);
  }
  for (int I = 0; I < FDiagram->LinkCount(); ++I) {
    TCustomDiagramLine* L = FDiagram->Links(I);
    TCustomDiagramBlock* From = AnchorBlock(L->SourceLinkPoint());
    TCustomDiagramBlock* To = AnchorBlock(L->TargetLinkPoint());
    // A line with a free end, such as one anchored to another line, gives the layout nothing to
    // connect.
    if (!From || !To) continue;
    const auto F = Map.find(From), T = Map.find(To);
    // An anchor outside this editor has no layout block.
    if (F == Map.end() || T == Map.end()) continue;
    Area->AddConnection(F->second, T->second);
  }

  // The layout's own handler comes back on every path out, so the layout
  // never keeps a call into this executer.
  TDiagramAreaEvent Saved = std::move(Layout->OnApplyNodes);
  // The handler captures this. Saved replaces it before ApplyLayout returns, so the handler cannot
  // outlive the call.
  Layout->OnApplyNodes = [this](TDiagramLayout* ALayout, TLayoutArea* AArea) {
    if (OnLayoutStep) OnLayoutStep(this, ALayout, AArea);
  };
  {
    const auto Restore = OnScopeExit([&] { Layout->OnApplyNodes = std::move(Saved); });
    Layout->Execute(Area.get());
  }
  // This is reached only when Execute returns. An exception leaves the scope above, which restores
  // the handler and skips this write-back.
  ApplyAreaInDiagram(Area.get());
}

void TDiagramLayoutExecuter::ApplyAreaInDiagram(TLayoutArea* Area) {
  if (!FDiagram || !Area) return;
  // The map is keyed by TPersistent so that an area block's Obj can be looked up directly. An Obj
  // that is not found is not a block of this diagram.
  std::unordered_map<const TPersistent*, TCustomDiagramBlock*> InDiagram;
  InDiagram.reserve(static_cast<size_t>(FDiagram->BlockCount()));
  for (int I = 0; I < FDiagram->BlockCount(); ++I) {
    TCustomDiagramBlock* B = FDiagram->Blocks(I);
    InDiagram.emplace(B, B);
  }

  FDiagram->BeginUpdate();
  // EndUpdate runs however the loop ends, which closes the BeginUpdate above.
  const auto Done = OnScopeExit([this] { FDiagram->EndUpdate(); });
  for (int I = 0; I < Area->BlockCount(); ++I) {
    const TLayoutBlock* LB = Area->Blocks(I);
    const auto Found = InDiagram.find(LB->Obj);
    if (Found == InDiagram.end()) continue;
    Found->second->SetLeft(LB->Left);
    Found->second->SetTop(LB->Top);
  }
}
