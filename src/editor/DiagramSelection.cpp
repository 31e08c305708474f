#include "editor/DiagramSelection.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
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

// What a plain click or a band on C selects: a member stands for its
// outermost group.
TDiagramControl* SelectionTarget(TDiagramControl* C) {
  if (C && C->IsMember())
    if (TGroupBlock* G = C->MasterGroup()) return G;
  return C;
}

// What a Ctrl or Shift click on C selects: C climbs to its enclosing group
// while that group is neither selected nor acting as a member and may be
// selected, so that a click enters a selected group one level at a time.
TDiagramControl* ClickTarget(TDiagramControl* C) {
  while (TGroupBlock* G = C->GroupBlock()) {
    if (G->Selected() || G->AsMember() || !G->CanSelect()) break;
    C = G;
  }
  return C;
}

void AddOutline(TDiagramControl* C, bool ABlocksOnly, std::vector<TDot>& AOut) {
  if (auto* B = AsClass<TCustomDiagramBlock>(C)) {
    const TSquare R = B->ControlRect();
    const TDot Mid = SquareCenter(B->BoundsRect());
    for (TDot P : {R.TopLeft(), TDot{R.Right, R.Top}, R.BottomRight(), TDot{R.Left, R.Bottom}})
      AOut.push_back(RotateDot(P, Mid, B->Angle()));
  } else if (auto* L = AsClass<TCustomDiagramLine>(C); L && !ABlocksOnly) {
    L->CalcPoints(L->Handles());
    AOut.insert(AOut.end(), L->Points().begin(), L->Points().end());
  }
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

bool TDiagramSelection::SeveralTopLevel() const {
  int N = 0;
  for (TDiagramControl* C : FItems)
    if (!C->AsMember() && ++N > 1) return true;
  return false;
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
  UpdateFrame();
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
    // A group's members follow it, at every depth, in the same update.
    if (auto* G = AsClass<TGroupBlock>(ADControl)) {
      std::vector<TDiagramControl*> Members;
      for (int I = 0; I < G->MemberCount(); ++I)
        if (TDiagramControl* M = G->Member(I)) Members.push_back(M);
      for (TDiagramControl* M : Members)
        // A handler may have changed the group or its members meanwhile.
        if (G->Selected() == ASelected && G->Members()->IndexOfControl(M) >= 0)
          M->SetSelected(ASelected);
    }
  });
}

void TDiagramSelection::Entered(TDiagramControl* ADControl) {
  if (ADControl->Selected() && !Contains(ADControl)) FItems.push_back(ADControl);
}

void TDiagramSelection::Left(TDiagramControl* ADControl) {
  const bool WasSelected = EraseOnce(FItems, ADControl);
  if (FPending)
    std::replace(FPending->begin(), FPending->end(), ADControl,
                 static_cast<TDiagramControl*>(nullptr));
  // The frame shrinks to what is left. Not while the diagram is cleared or
  // destroyed (position updates are open then) nor inside an update, whose end fits it.
  if (WasSelected && FUpdating == 0 && FDiagram->SelectionMode() == slmGroup &&
      !FDiagram->IsUpdatingPos() && !FDiagram->IsDestroying())
    UpdateFrame();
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
          TDiagramControl* Target = SelectionTarget(ADControl);
          UnselectAll();
          Target->SetSelected(true);
        }
        break;
      case TdgDiagram::scCtrl: {
        TDiagramControl* Target = ClickTarget(ADControl);
        UnselectAll();
        if (TGroupBlock* G = Target->GroupBlock(); G && G->Selected()) G->SetSelected(false);
        Target->SetSelected(true);
        break;
      }
      case TdgDiagram::scShift: {
        TDiagramControl* Target = ClickTarget(ADControl);
        if (TGroupBlock* G = Target->GroupBlock(); G && G->Selected()) {
          // Unselecting the group unselects its members: the target stays alone.
          G->SetSelected(false);
          Target->SetSelected(true);
        } else {
          Target->SetSelected(!Target->Selected());
        }
        break;
      }
    }
  });
  FDiagram->Redraw();
}

bool TDiagramSelection::Covers(TDiagramControl* ADControl, const TSquare& ARect) const {
  if (!ADControl->IsVisible()) return false;
  const TSquare N = SquareFromCorners(ARect.TopLeft(), ARect.BottomRight());
  const TPoint A = DotToPoint(N.TopLeft()), B = DotToPoint(N.BottomRight());
  const TRect R{A.X, A.Y, B.X, B.Y};
  if (auto* Block = dynamic_cast<TCustomDiagramBlock*>(ADControl)) {
    if (Block->IsGroup()) return false;
    // The outline lies within the turned rectangle: a block wholly inside the
    // band or wholly beside it needs no region. A handler's outline may lie
    // anywhere, so it is always tested.
    if (!FDiagram->OnGetSurroundPts) {
      const TSquare S = Block->SurroundRect();
      if (S.Right < R.Left - 1 || S.Left > R.Right + 1 || S.Bottom < R.Top - 1 ||
          S.Top > R.Bottom + 1)
        return false;
      if (S.Left > R.Left + 1 && S.Right < R.Right - 1 && S.Top > R.Top + 1 &&
          S.Bottom < R.Bottom - 1 && S.Width() >= 1 && S.Height() >= 1)
        return true;
    }
    return BlockMeets(Block, R, FDiagram->PathDrawingMode());
  }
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

void TDiagramSelection::SelectAll() {
  InUpdate([this] {
    for (int I = 0; I < FDiagram->DControlCount(); ++I) {
      TDiagramControl* C = FDiagram->DControls(I);
      if (C && C->IsVisible() && !C->Selected() && !C->IsMember()) C->SetSelected(true);
    }
  });
}

// ---------------------------------------------------------------- geometry

TSquare TDiagramSelection::Bounds(bool ABlocksOnly, double AAngle, TDot* ACentroid) const {
  std::vector<TDot> Points;
  for (TDiagramControl* C : FItems)
    if (!C->AsMember()) AddOutline(C, ABlocksOnly, Points);
  if (ACentroid) *ACentroid = {0, 0};
  if (Points.empty()) return {0, 0, 0, 0};
  if (AAngle != 0) {
    const TDot Mid = DotsCentroid(Points.data(), Points.size());
    for (TDot& P : Points) P = RotateDot(P, Mid, -AAngle);
    if (ACentroid) *ACentroid = Mid;
  }
  return DotsBounds(Points.data(), Points.size());
}

void TDiagramSelection::UpdateFrame() {
  TSelectionBlock* Frame = FDiagram->SelectionFrame();
  if (!Frame) return;
  const std::vector<TDiagramControl*> Top = TopLevel();
  if (Top.size() == 1) {
    if (auto* B = AsClass<TCustomDiagramBlock>(Top[0])) Frame->Fit(Frame->BoundsRect(), B->Angle());
  } else if (FItems.empty()) {
    Frame->ResetFrame();
  }
  if (FDiagram->SelectionMode() != slmGroup || Top.size() < 2) return;
  // Fitted exactly around the selection, at the frame's own angle: the box is
  // found in the turned frame and its centre turned back.
  TDot Mid;
  TSquare R = Bounds(false, Frame->Angle(), &Mid);
  if (Frame->Angle() != 0) {
    const TDot C = SquareCenter(R);
    R = OffsetSquare(R, SubtractDots(RotateDot(C, Mid, Frame->Angle()), C));
  }
  Frame->Fit(R, Frame->Angle());
}
