/*
 * Drags the selected controls. Start freezes the picture into the cache and puts the top-level
 * selected controls, and the selection frame when it takes part, into move mode. Each Step hands
 * every moved control a TControlMoveInfo, either repositioning shapes or erasing the last outlines
 * and drawing new ones, which FShown keeps. FindSnap looks for a line end that may lay on an
 * unselected link point; when it finds one, the whole selection jumps by that end's offset instead
 * of following the pointer. Finish and Cancel both end in EndMove, which applies the move once
 * with the same snap and records undo only when something moved.
 */
#include "editor/mouse/MoveOperation.h"

#include "editor/DiagramSelection.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "platform/ScopeGuard.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// The selection frame when it takes part in this drag.
TCustomDiagramBlock* FrameOf(const TdgDiagram* D) {
  return D->UsesSelectionFrame() ? D->SelBlock() : nullptr;
}

}  // namespace

// The lowest left and top over all visible non-group controls are taken in screen pixels, where F
// is the DPI ratio times the zoom. When either is negative, the selection's top-level controls
// move back by it in diagram units. Example: F = 2 and a control at Left -5 give MinX -10, so the
// controls move by 10 / 2 = 5. Both minima start at 0, so only negative positions count.
void KeepSelectionInBounds(TdgDiagram* D) {
  if (D->CanMoveOutOfBounds() || D->IsUpdating() || !D->parentWidget()) return;
  const double F = D->ScreenDPIRatio() * D->ZoomRatio();
  double MinX = 0, MinY = 0;
  for (int I = 0; I < D->DControlCount(); ++I) {
    TDiagramControl* C = D->DControls(I);
    if (!C->IsVisible() || C->IsGroup()) continue;
    const TSquare S = C->SurroundRect();
    MinX = std::min(MinX, S.Left * F);
    MinY = std::min(MinY, S.Top * F);
  }
  if (MinX >= 0 && MinY >= 0) return;
  D->BeginUpdatePos();
  const auto EndPos = OnScopeExit([D] { D->EndUpdatePos(); });
  {
    D->BeginInternalUpdate();
    const auto EndInternal = OnScopeExit([D] { D->EndInternalUpdate(); });
    for (TDiagramControl* C : D->Selection()->TopLevel()) C->MoveBy(-MinX / F, -MinY / F);
  }
  // Lines follow their anchors only outside the internal update.
  for (int I = 0; I < D->DControlCount(); ++I) D->DControls(I)->NotifyAnchoreds(acPosition);
}

void TMoveOperation::Start(const TMouseInput& AInput) {
  TdgDiagram* D = Diagram();
  FDragStart = AInput.Pixel();
  // NullDot marks that no Step has run yet; EndMove then moves nothing, and Cancel falls back to
  // FDragStart.
  FOldDragPos = NullDot;
  FLastShift = AInput.Shift;
  FShown.clear();
  // The picture without the drag; repaints meanwhile show it with the
  // dragged controls on top.
  D->BuildCache();
  FUsedCache = true;
  const bool Shape = D->DragStyle() == dsShape;
  for (TDiagramControl* C : Selection().TopLevel()) {
    if (!Selection().Contains(C)) continue;
    C->BeginMove();
    if (Shape && HasDControl(C)) C->SetPaintMode(pmNormalCursor);
  }
  if (TCustomDiagramBlock* Frame = FrameOf(D)) {
    Frame->BeginMove();
    Frame->SetPaintMode(pmCursorOnly);
  }
  if (D->OnBeforeMove) D->OnBeforeMove(D);
}

TDot TMoveOperation::ControlMoveDelta(TDiagramControl* C, bool AFrame, TShiftState AShift,
                                      TDot APixel) const {
  if (!AFrame && (!C->Selected() || !C->CanMove())) return {0, 0};
  TDot V{APixel.X - FDragStart.X, APixel.Y - FDragStart.Y};
  // With Ctrl held and the mrBlocks bit set in RestrictMovementWithCtrl, only the larger axis is
  // kept: a pixel delta of (30, -10) becomes (30, 0), and equal sizes keep X.
  if (HasCtrl(AShift) && (Diagram()->RestrictMovementWithCtrl() >> mrBlocks) & 1u) {
    if (std::fabs(V.Y) > std::fabs(V.X))
      V.X = 0;
    else
      V.Y = 0;
  }
  return Diagram()->SnapDeltaPoint(PixelDeltaToDiagram(V));
}

TMoveOperation::TSnap TMoveOperation::FindSnap(TDot APixel) const {
  TdgDiagram* D = Diagram();
  // Where a line end would be if it followed the pointer exactly.
  const TDot Follow = PixelDeltaToDiagram({APixel.X - FDragStart.X, APixel.Y - FDragStart.Y});
  // Whether both link points are still there after a handler ran.
  auto Owns = [](TDiagramControl* C, TLinkPoint* P) {
    TLinkPoints* L = C->LinkPoints();
    for (int I = 0; L && I < L->Count(); ++I)
      if (L->Items(I) == P) return true;
    return false;
  };
  auto Alive = [&](TDiagramControl* C, TLinkPoint* P, TDiagramControl* Partner, TLinkPoint* Found) {
    return HasDControl(C) && HasDControl(Partner) && Owns(C, P) && Owns(Partner, Found);
  };
  // The accept handlers may change the selection or free controls: a copy
  // is walked, and each control is asked about again after them.
  for (TDiagramControl* C : std::vector<TDiagramControl*>(Selection().List())) {
    if (!Selection().Contains(C)) continue;
    if (C->AsMember() || !C->HasAnchorableLinkPoints() || !C->CanMove()) continue;
    auto* Line = dynamic_cast<TCustomDiagramLine*>(C);
    TLinkPoints* Points = C->LinkPoints();
    for (int I = 0; Points && I < Points->Count(); ++I) {
      TLinkPoint* P = Points->Items(I);
      if (!P->CanAnchor() || !P->CanAnchorInMove()) continue;
      // An end that stays on a control moving along does not snap.
      if (P->Anchor() && P->Anchor()->Selected()) continue;
      // The probe point is the end's current position plus the unsnapped pointer delta;
      // lpfOnlyUnselected keeps link points of controls moving along out of the search.
      const TDot Pos = P->DiagramPoint();
      TLinkPoint* Found =
          D->LinkPointAtPos({Pos.X + Follow.X, Pos.Y + Follow.Y}, C,
                            TdgDiagram::lpfOnlyAcceptAnchoreds | TdgDiagram::lpfOnlyUnselected);
      if (!Found) continue;
      TDiagramControl* Partner = Found->DControl();
      bool Accept = true;
      // For a line, the link is checked as it would be after the snap: Found in place of this end,
      // and the other end's present anchor on the other side.
      if (Line) {
        const bool IsSource = P == Line->SourceLinkPoint();
        TLinkPoint* Other = IsSource ? Line->TargetLinkPoint()->AnchorLink()
                                     : Line->SourceLinkPoint()->AnchorLink();
        Accept = IsSource ? D->AcceptLink(Line, Found, Other) : D->AcceptLink(Line, Other, Found);
      }
      // When a handler removed one of the four objects, this control's link point list is no
      // longer walked, and the search goes on with the next selected control.
      if (!Alive(C, P, Partner, Found)) break;
      if (Accept) Accept = D->AcceptAnchor(P, Found);
      if (!Alive(C, P, Partner, Found)) break;
      if (Accept) return {P, Found};
    }
  }
  return {};
}

bool TMoveOperation::ApplyStep(TControlMoveAction AAction, TShiftState AShift, TDot APixel,
                               std::vector<TShown>* AShown, const TSnap* ASnap) {
  TdgDiagram* D = Diagram();
  // EndMove passes the snap it already found, so the handlers are not asked again and the final
  // move matches their decision.
  const TSnap Snap = ASnap ? *ASnap : FindSnap(APixel);
  TDot Jump{0, 0};
  if (Snap.Partner) {
    const TDot To = Snap.Partner->DiagramPoint(), From = Snap.LinkPoint->DiagramPoint();
    // The jump is the offset from the end to its partner in diagram units, with no grid snap: an
    // end at (10, 20) and a partner at (14, 18) give (4, -2).
    Jump = {To.X - From.X, To.Y - From.Y};
  }
  TCanvas* Canvas = D->DragStyle() == dsOutline ? DragCanvas() : nullptr;
  auto Give = [&](TDiagramControl* C, bool AFrame) {
    TControlMoveInfo Info;
    Info.Canvas = Canvas;
    Info.Action = AAction;
    Info.AnchorPoint = AFrame ? nullptr : Snap.Partner;
    Info.LinkPoint = AFrame ? nullptr : Snap.LinkPoint;
    // With a snap, controls take the jump and the frame keeps the pointer delta; the next line
    // sets an unselected or immovable control's delta back to zero.
    Info.Delta = Snap.Partner && !AFrame ? Jump : ControlMoveDelta(C, AFrame, AShift, APixel);
    if (!AFrame && Snap.Partner && !(C->Selected() && C->CanMove())) Info.Delta = {0, 0};
    if (AShown) AShown->push_back({C, Info});
    C->UpdateMove(Info);
  };
  TCustomDiagramBlock* Frame = FrameOf(D);
  // On the final move the frame alone receives caMoved when it takes part; the controls are not
  // given it one by one.
  if (AAction == caMoved && Frame) {
    Give(Frame, true);
  } else {
    for (TDiagramControl* C : Selection().TopLevel())
      // An earlier control's UpdateMove may have unselected or destroyed it.
      if (Selection().Contains(C)) Give(C, false);
    // The frame gets its record only if the controls' UpdateMove calls left the same frame in
    // place.
    if (Frame && FrameOf(D) == Frame) Give(Frame, true);
  }
  return Snap.Partner != nullptr;
}

void TMoveOperation::EraseShown() {
  // Each control draws again exactly what it drew last: the inverting pen
  // takes it away.
  std::vector<TShown> Shown;
  // Swapping empties FShown before drawing, so the same records are never erased twice.
  Shown.swap(FShown);
  // A repaint since then has taken the outlines away already.
  if (BufferDirty()) return;
  TCanvas* Canvas = DragCanvas();
  for (TShown& S : Shown) {
    S.Info.Action = caEraseCursor;
    S.Info.Canvas = Canvas;
    S.Control->UpdateMove(S.Info);
  }
}

TCursor TMoveOperation::Step(const TMouseInput& AInput, TCursor ACursor) {
  TdgDiagram* D = Diagram();
  const TDot P = AInput.Pixel();
  bool Snapped;
  // Shapes are repositioned and the whole view repainted, so nothing is recorded; outlines are
  // erased, redrawn and their records kept for the next step.
  if (D->DragStyle() == dsShape) {
    Snapped = ApplyStep(caPositionCursor, AInput.Shift, P, nullptr);
    D->Redraw();
  } else {
    EraseShown();
    std::vector<TShown> Shown;
    Snapped = ApplyStep(caDrawCursor, AInput.Shift, P, &Shown);
    FShown = std::move(Shown);
  }
  FLastShift = AInput.Shift;
  FOldDragPos = P;
  if (D->OnMoving) D->OnMoving(D, AInput.X, AInput.Y);
  return Snapped ? D->LinkCursor() : ACursor;
}

void TMoveOperation::EndMove(TShiftState AShift, TDot APixel, bool ACancel) {
  TdgDiagram* D = Diagram();
  bool Moved = false;
  // Without any Step the pointer never moved, and only the paint modes, the cache and the cursor
  // are reset below.
  if (!IsNullDot(FOldDragPos)) {
    if (D->DragStyle() == dsOutline) EraseShown();
    FShown.clear();
    TDiagramControl* First = Selection().FirstTopLevel();
    const TSnap Snap = ACancel || !First ? TSnap{} : FindSnap(APixel);
    TDot Delta = First ? ControlMoveDelta(First, false, AShift, APixel) : TDot{0, 0};
    if (Snap.Partner) {
      const TDot To = Snap.Partner->DiagramPoint(), From = Snap.LinkPoint->DiagramPoint();
      Delta = {To.X - From.X, To.Y - From.Y};
    }
    // A zero delta still moves the selection when a snap lays an end on a partner.
    if (!ACancel && First && (Delta.X != 0 || Delta.Y != 0 || Snap.Partner)) {
      {
        D->BeginUpdatePos();
        const auto EndPos = OnScopeExit([D] { D->EndUpdatePos(); });
        const bool Snapped = ApplyStep(caMoved, AShift, APixel, nullptr, &Snap);
        if (!FrameOf(D))
          for (TDiagramControl* C : Selection().TopLevel())
            if (Selection().Contains(C)) C->DetachFromUnselected();
        // The end laid on its partner stays there, unless its line keeps
        // only the connections it has.
        if (Snapped && Snap.LinkPoint && HasLinkPoint(Snap.LinkPoint) &&
            HasLinkPoint(Snap.Partner)) {
          // Both points were found still in the diagram after the move; a line whose
          // RequiresConnections is set is not anchored here.
          auto* Line = dynamic_cast<TCustomDiagramLine*>(Snap.LinkPoint->DControl());
          if (!Line || !Line->RequiresConnections()) Snap.LinkPoint->SetAnchorLink(Snap.Partner);
        }
        for (TDiagramControl* C : std::vector<TDiagramControl*>(Selection().List()))
          if (Selection().Contains(C)) C->NotifyAnchoreds(acPosition);
        // Before the end of the position update fits the extent, which would
        // shift every control instead.
        KeepSelectionInBounds(D);
      }
      Moved = true;
    }
  }
  for (TDiagramControl* C : std::vector<TDiagramControl*>(Selection().List()))
    C->SetPaintMode(pmNormal);
  if (TCustomDiagramBlock* Frame = D->SelBlock()) Frame->SetPaintMode(pmNormal);
  if (FUsedCache) D->SetUseCache(false);
  FUsedCache = false;
  End();
  D->RecalcExtent();
  D->Redraw();
  // OnAfterMove, the modified flag and the "move" undo state follow only a real move, never a
  // cancel.
  if (Moved) {
    if (D->OnAfterMove) D->OnAfterMove(D);
    D->Modified();
    D->PushUndoStack(QStringLiteral("move"));
  }
  FOldDragPos = NullDot;
  RestorePressCursor();
}

void TMoveOperation::Finish(const TMouseInput& AInput) {
  EndMove(AInput.Shift, AInput.Pixel(), false);
  BrowsingRelease(AInput);
}

void TMoveOperation::Cancel() {
  EndMove(FLastShift, IsNullDot(FOldDragPos) ? FDragStart : FOldDragPos, true);
}

void TMoveOperation::ControlRemoved(TDiagramControl* ADControl) {
  // Records of the removed control are dropped, and records of other controls lose link points
  // that belonged to it, so a later erase passes no freed link point.
  std::erase_if(FShown, [ADControl](const TShown& S) { return S.Control == ADControl; });
  for (TShown& S : FShown)
    if ((S.Info.AnchorPoint && S.Info.AnchorPoint->DControl() == ADControl) ||
        (S.Info.LinkPoint && S.Info.LinkPoint->DControl() == ADControl)) {
      S.Info.AnchorPoint = nullptr;
      S.Info.LinkPoint = nullptr;
    }
}
