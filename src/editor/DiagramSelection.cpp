#include "editor/DiagramSelection.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "platform/ScopeGuard.h"
#include "render/DgrClasses.h"

#include <QPolygon>
#include <QRegion>
#include <algorithm>
#include <memory>

bool PassesControlFilter(const TDiagramControl* C, TDiagramControlFilter AFilter) {
  switch (AFilter) {
    case cfAll:
      return true;
    case cfIgnoreMembers:
      return !C->IsMember();
    case cfIgnoreGroups:
      return !C->IsGroup();
    case cfIgnoreAsMembers:
      return !C->AsMember();
  }
  return true;
}

namespace {

// What a click or a band on C selects. A member is represented by its
// outermost group; IsMember is false for every control so far, so this is C.
TDiagramControl* SelectionTarget(TDiagramControl* C) {
  return C;
}

// Whether the block's outline (the polygon filled with the alternate rule, or
// its engine path when it has no polygon) meets ARect, both in whole units.
bool BlockMeets(TCustomDiagramBlock* B, const TRect& ARect, bool APathMode) {
  const TPointArray Poly = DotsToPoints(B->OutlinePolygon());
  if (!Poly.empty()) {
    QPolygon Q;
    for (const TPoint& P : Poly) Q << QPoint(P.X, P.Y);
    return QRegion(Q, Qt::OddEvenFill)
        .intersects(
            QRect(ARect.Left, ARect.Top, ARect.Right - ARect.Left, ARect.Bottom - ARect.Top));
  }
  if (!APathMode || !B->DgrDrawer() || !B->TempPath()) return false;
  B->PrepareDgrDrawer(B->DgrDrawer());
  B->TempPath()->Reset();
  B->GetOutlinePath(B->TempPath(), B->DgrDrawer());
  const std::unique_ptr<TDgrRegion> Region(B->TempPath()->CreateRegion());
  return Region && Region->IsVisible(TSquare{double(ARect.Left), double(ARect.Top),
                                             double(ARect.Right), double(ARect.Bottom)});
}

// Left and top inclusive, right and bottom exclusive.
bool LineMeets(const TCustomDiagramLine* L, const TRect& ARect) {
  L->CalcPoints(L->Handles());
  for (const TDot& D : L->Points()) {
    const TPoint P = DotToPoint(D);
    if (P.X >= ARect.Left && P.X < ARect.Right && P.Y >= ARect.Top && P.Y < ARect.Bottom)
      return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- the list

int TDiagramSelection::Count(TDiagramControlFilter AFilter) const {
  if (AFilter == cfAll) return Count();
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [AFilter](auto* C) {
    return PassesControlFilter(C, AFilter);
  }));
}

TDiagramControl* TDiagramSelection::Items(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)] : nullptr;
}

bool TDiagramSelection::Contains(const TDiagramControl* ADControl) const {
  return ADControl && std::find(FItems.begin(), FItems.end(), ADControl) != FItems.end();
}

std::vector<TDiagramControl*> TDiagramSelection::TopLevel() const {
  std::vector<TDiagramControl*> Result;
  for (TDiagramControl* C : FItems)
    if (!C->AsMember()) Result.push_back(C);
  return Result;
}

TDiagramControl* TDiagramSelection::FirstTopLevel() const {
  for (TDiagramControl* C : FItems)
    if (!C->AsMember()) return C;
  return nullptr;
}

// ---------------------------------------------------------------- the update bracket

void TDiagramSelection::BeginUpdate() {
  if (FUpdating == 0) {
    if (FDiagram->OnSelectionChanging) FDiagram->OnSelectionChanging(FDiagram);
    if (FDiagram->OnDesignEvent) FDiagram->OnDesignEvent(FDiagram, etSelectionChanging, 0);
  }
  ++FUpdating;
}

void TDiagramSelection::EndUpdate() {
  if (FUpdating > 0) --FUpdating;
  if (FUpdating > 0) return;
  if (FDiagram->OnSelectionChanged) FDiagram->OnSelectionChanged(FDiagram);
  if (FDiagram->OnDesignEvent) FDiagram->OnDesignEvent(FDiagram, etSelectionChanged, 0);
}

// ---------------------------------------------------------------- selecting

void TDiagramSelection::Changed(TDiagramControl* ADControl, bool ASelected) {
  InUpdate([&] {
    if (ASelected) {
      if (!Contains(ADControl)) FItems.push_back(ADControl);
      if (FDiagram->OnSelectDControl) FDiagram->OnSelectDControl(FDiagram, ADControl);
      if (FDiagram->OnDesignEvent) FDiagram->OnDesignEvent(FDiagram, etControlSelected, 0);
    } else {
      EraseOnce(FItems, ADControl);
      if (FDiagram->OnUnselectDControl) FDiagram->OnUnselectDControl(FDiagram, ADControl);
      if (FDiagram->OnDesignEvent) FDiagram->OnDesignEvent(FDiagram, etControlUnselected, 0);
    }
  });
}

void TDiagramSelection::Entered(TDiagramControl* ADControl) {
  if (ADControl->Selected() && !Contains(ADControl)) FItems.push_back(ADControl);
}

void TDiagramSelection::Left(TDiagramControl* ADControl) {
  EraseOnce(FItems, ADControl);
  if (FPending)
    std::replace(FPending->begin(), FPending->end(), ADControl,
                 static_cast<TDiagramControl*>(nullptr));
}

void TDiagramSelection::UnselectAll() {
  InUpdate([this] {
    FDiagram->BeginUpdate();
    {
      const auto Done = OnScopeExit([&] { FDiagram->EndUpdate(); });
      // A handler may unselect or destroy others meanwhile: only those still here.
      const std::vector<TDiagramControl*> Sel = FItems;
      for (TDiagramControl* C : Sel)
        if (Contains(C) && C->IsVisible()) C->SetSelected(false);
    }
  });
}

void TDiagramSelection::SelectByClick(TDiagramControl* ADControl,
                                      TdgDiagram::TSelectClickMode AMode) {
  if (!ADControl) return;
  InUpdate([&] {
    switch (AMode) {
      case TdgDiagram::scPlain:
        // A click on a selected control keeps the selection, so that it can be dragged.
        if (!ADControl->Selected()) {
          UnselectAll();
          ADControl->SetSelected(true);
        }
        break;
      case TdgDiagram::scCtrl:
        UnselectAll();
        ADControl->SetSelected(true);
        break;
      case TdgDiagram::scShift:
        ADControl->SetSelected(!ADControl->Selected());
        break;
    }
  });
  FDiagram->Redraw();
}

bool TDiagramSelection::Covers(TDiagramControl* ADControl, const TSquare& ARect) const {
  if (!ADControl->IsVisible()) return false;
  const TSquare N = SquareFromCorners(ARect.TopLeft(), ARect.BottomRight());
  const TPoint A = DotToPoint(N.TopLeft()), B = DotToPoint(N.BottomRight());
  const TRect R{A.X, A.Y, B.X, B.Y};
  if (auto* Block = dynamic_cast<TCustomDiagramBlock*>(ADControl))
    return !Block->IsGroup() && BlockMeets(Block, R, FDiagram->PathDrawingMode());
  if (auto* Line = dynamic_cast<TCustomDiagramLine*>(ADControl)) return LineMeets(Line, R);
  return false;
}

void TDiagramSelection::SelectInRect(const TSquare& ARect) {
  std::vector<TDiagramControl*> Hit;
  for (int I = 0; I < FDiagram->DControlCount(); ++I)
    if (TDiagramControl* C = FDiagram->DControls(I); Covers(C, ARect))
      Hit.push_back(SelectionTarget(C));
  // Selecting runs handlers; Left clears what they take out of the diagram.
  FPending = &Hit;
  {
    const auto Done = OnScopeExit([&] { FPending = nullptr; });
    InUpdate([&] {
      for (TDiagramControl* C : Hit)
        if (C) C->SetSelected(true);
    });
  }
}
