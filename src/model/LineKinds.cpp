/*
 * Lays out the handles of side lines, arcs and Bézier curves, turns those handles into the point
 * list the line is drawn from, and defines the polyline, side line, arc, Bézier and line-join
 * classes. Each Layout* method takes a TLineLayoutInfo whose Mode picks how old handle positions
 * carry over to the new ends P1 and P2. It writes the ends last, inside InUpdate, and the matching
 * Calc*Points method then reads the handles into FPoints. The polyline also drives its own
 * interactive drawing through UpdateDraw, and the line join moves itself by however far the link
 * point it is anchored to has moved.
 */
#include "model/LineKinds.h"

#include "geometry/DiagramUtils.h"
#include "model/CollectionUpdate.h"
#include "model/DiagramHost.h"
#include "model/LinkPoints.h"
#include "model/SideLineRouter.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"

namespace {

// Adds handles at (0, 0) or removes them from the end until there are ACount.
void FitHandleCount(TStretchHandles* AHandles, int ACount) {
  while (AHandles->Count() < ACount) AHandles->Add(0, 0, crSizeNWSE, 0, hsSize);
  while (AHandles->Count() > ACount) AHandles->Delete(AHandles->Count() - 1);
}

// Index of the dragged handle; the layout may run on a copy of the handles
// it belongs to, which has the same order.
int DraggedIndex(const TLineLayoutInfo& AInfo) {
  // Gives -1 when no handle is being dragged, so the handle-move branches below that compare
  // against 1 or 2 fall through to the move case.
  return AInfo.Handle ? AInfo.Handle->Index() : -1;
}

// Adds the two dots component by component; used to shift a handle by the drag delta.
TDot Plus(TDot A, TDot B) {
  return {A.X + B.X, A.Y + B.Y};
}

}  // namespace

const TEnumInfo& ArcTypeInfo() {
  // The names are listed in TArcType's declaration order.
  static const TEnumInfo Info("TArcType", {"atParabolic", "atCircular"});
  return Info;
}

// ---------------------------------------------------------------- style layouts

void TCustomDiagramLine::LayoutSideLineHandles(TStretchHandles* AHandles,
                                               const TLineLayoutInfo& AInfo) {
  // A null handle collection is ignored, so no routing is done.
  if (!AHandles) return;
  // Runs before the route input is built, because that input reads FOrientation1 and FOrientation2
  // for ends that have no anchor.
  SyncOrientations();
  TSideLineRouteInput In;
  // An anchored end takes its anchor point's orientation turned by that control's angle; a free
  // end uses the line's own stored orientation.
  In.Start = {AInfo.P1, AInfo.Anchor1 ? AInfo.Anchor1->RealOrientation() : FOrientation1};
  In.Target = {AInfo.P2, AInfo.Anchor2 ? AInfo.Anchor2->RealOrientation() : FOrientation2};
  In.OldHandles.reserve(size_t(AHandles->Count()));
  // The router gets the current corner positions so it can keep or shift existing corners rather
  // than start from nothing.
  for (int I = 0; I < AHandles->Count(); ++I) In.OldHandles.push_back(AHandles->Items(I)->OrPoint());
  In.Dragged = DraggedIndex(AInfo);
  In.Delta = AInfo.Delta;
  In.MinSegment = FMinSideLineSegmentLength;
  In.Fixed = FixedSideLines();
  // Fills ARect with the normalized rectangle of the block that owns the anchor point; it gives
  // false for no anchor or an anchor on a control that is not a block, such as another line.
  auto BlockOf = [](TLinkPoint* A, TSquare& ARect) {
    auto* B = A ? dynamic_cast<TCustomDiagramBlock*>(A->DControl()) : nullptr;
    if (B) ARect = NormalizedSquare(B->ControlRect());
    return B != nullptr;
  };
  In.HasStartBlock = BlockOf(AInfo.Anchor1, In.StartBlock);
  In.HasTargetBlock = BlockOf(AInfo.Anchor2, In.TargetBlock);
  // Routed once: a second pass from the same inputs gives the same corners.
  const TSideLineRouter Router(In);
  // Writes the routed corners back into AHandles.
  Router.ApplyTo(AHandles);
}

void TCustomDiagramLine::CalcSideLinePoints(TStretchHandles* AHandles) const {
  // The corner list is derived from the handles, with the first end's orientation setting which
  // way the first segment runs.
  FPoints = SideLineCorners(AHandles, FOrientation1);
}

void TCustomDiagramLine::LayoutArcHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo) {
  if (!AHandles) return;
  InUpdate(AHandles, [&] {
    // An arc always has exactly three handles: start, a point on the curve, end.
    FitHandleCount(AHandles, 3);
    TStretchHandle* H0 = AHandles->Items(0);
    TStretchHandle* H1 = AHandles->Items(1);
    TStretchHandle* H2 = AHandles->Items(2);
    // The old positions are read before any handle moves. M0 is the middle handle's old distance
    // from the old chord Old0-Old2, which the parabolic case reuses as the bulge height.
    const TDot Old0 = H0->OrPoint(), Old1 = H1->OrPoint(), Old2 = H2->OrPoint();
    const double M0 = DistanceToLine(Old0, Old2, Old1);
    const bool Parabolic = FLineStyle == lsParabolicArc;
    const TDot Mid = MidDot(AInfo.P1, AInfo.P2);
    const int Dragged = DraggedIndex(AInfo);
    switch (AInfo.Mode) {
      case lmHandleMove:
        // Dragging the middle handle of a parabola keeps it on the perpendicular through the
        // chord's midpoint, at the dragged point's distance from the chord. A circular arc's
        // middle handle simply follows the mouse.
        if (Dragged == 1) {
          if (Parabolic) {
            const double D = DistanceToLine(AInfo.P1, AInfo.P2, Plus(Old1, AInfo.Delta));
            H1->SetOrPoint(PerpendicularOffset(AInfo.P1, AInfo.P2, Mid, D));
          } else {
            H1->SetOrPoint(Plus(Old1, AInfo.Delta));
          }
          break;
        }
        // Dragging an end handle, or a handle-move with no handle, is laid out like a move.
        [[fallthrough]];
      case lmMove:
      case lmFollowAnchors:
        // With intermediate recalculation off, the middle handle stays where it was and only the
        // ends change.
        if (!FRecalcIntermediateArcHandles) break;
        // A parabola is re-centred on the new chord at its old height M0. A circular arc's middle
        // point keeps its position relative to the chord, mapped from the old ends to the new.
        if (Parabolic)
          H1->SetOrPoint(PerpendicularOffset(AInfo.P1, AInfo.P2, Mid, M0));
        else
          H1->SetOrPoint(MapDotBetweenSegments(Old1, Old0, Old2, AInfo.P1, AInfo.P2));
        break;
      // A new layout bulges by a quarter of the chord length. For P1 (50, 50) and P2 (100, 100)
      // the chord is about 70.7 long, so the middle handle sits about 17.7 off the midpoint (75,
      // 75).
      default:  // lmRecalc, lmInsert
        H1->SetOrPoint(
            PerpendicularOffset(AInfo.P1, AInfo.P2, Mid, DotDistance(AInfo.P1, AInfo.P2) / 4));
        break;
    }
    // The ends are set only now, because the cases above still needed the old end positions.
    H0->SetOrPoint(AInfo.P1);
    H2->SetOrPoint(AInfo.P2);
  });
}

void TCustomDiagramLine::CalcArcPoints(TStretchHandles* AHandles) const {
  // With fewer than three handles FPoints is left as it was.
  if (!AHandles || AHandles->Count() <= 2) return;
  const TDot H0 = AHandles->Items(0)->OrPoint();
  const TDot H1 = AHandles->Items(1)->OrPoint();
  const TDot H2 = AHandles->Items(2)->OrPoint();
  // When the ends lie within 5 of each other, FPoints is just the three handles, not a computed
  // curve.
  if (NearPoint(DotToPoint(H2), DotToPoint(H0), 5))
    FPoints = {H0, H1, H2};
  else if (FLineStyle == lsCircularArc)
    FPoints = CircularArcPoints(H0, H2, H1);
  else
    FPoints = ParabolicArcPoints(H0, H2, H1);
}

void TCustomDiagramLine::LayoutBezierHandles(TStretchHandles* AHandles,
                                             const TLineLayoutInfo& AInfo) {
  if (!AHandles) return;
  InUpdate(AHandles, [&] {
    // A Bézier line always has exactly four handles: the two ends and two control handles.
    FitHandleCount(AHandles, 4);
    TStretchHandle* H[4] = {AHandles->Items(0), AHandles->Items(1), AHandles->Items(2),
                            AHandles->Items(3)};
    // Old end positions are captured before the ends are overwritten, so that the control handles
    // can be mapped from the old chord to the new one.
    const TDot Old0 = H[0]->OrPoint(), Old3 = H[3]->OrPoint();
    const int Dragged = DraggedIndex(AInfo);
    switch (AInfo.Mode) {
      case lmHandleMove:
        // Only a control handle moves by the drag delta; dragging an end falls through and remaps
        // both control handles.
        if (Dragged == 1 || Dragged == 2) {
          H[Dragged]->SetOrPoint(Plus(H[Dragged]->OrPoint(), AInfo.Delta));
          break;
        }
        [[fallthrough]];
      case lmMove:
      case lmFollowAnchors:
        // Each control handle keeps its place relative to the chord, so the curve's shape travels
        // with its ends.
        for (int I : {1, 2})
          H[I]->SetOrPoint(
              MapDotBetweenSegments(H[I]->OrPoint(), Old0, Old3, AInfo.P1, AInfo.P2));
        break;
      // The two control handles go to opposite sides of the template chord, one near each end,
      // which gives the new curve an S shape scaled onto P1-P2.
      default: {  // lmRecalc, lmInsert: an S from a template chord (0, 0)-(100, 0)
        const TDot T0{0, 0}, T1{100, 0};
        H[1]->SetOrPoint(MapDotBetweenSegments({0, -20}, T0, T1, AInfo.P1, AInfo.P2));
        H[2]->SetOrPoint(MapDotBetweenSegments({100, 20}, T0, T1, AInfo.P1, AInfo.P2));
        break;
      }
    }
    // The ends are written last, after the mapping above has used Old0 and Old3.
    H[0]->SetOrPoint(AInfo.P1);
    H[3]->SetOrPoint(AInfo.P2);
  });
}

void TCustomDiagramLine::CalcBezierPoints(TStretchHandles* AHandles) const {
  // With fewer than four handles FPoints is left untouched.
  if (!AHandles || AHandles->Count() <= 3) return;
  FPoints = CubicCurvePoints(AHandles->Items(0)->OrPoint(), AHandles->Items(1)->OrPoint(),
                             AHandles->Items(2)->OrPoint(), AHandles->Items(3)->OrPoint(), 10);
}

// ---------------------------------------------------------------- TDiagramPolyLine

const TClassInfo& TDiagramPolyLine::StaticClassInfo() {
  // Registered under TDiagramLine with no properties of its own, and creatable by class name.
  static const TClassInfo Info =
      TClassBuilder<TDiagramPolyLine>("TDiagramPolyLine", &TDiagramLine::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

TDiagramPolyLine::TDiagramPolyLine(TComponent* AOwner) : TDiagramLine(AOwner) {
  // The polyline is inserted by drawing, which goes through UpdateDraw step by step.
  SetInsertStyle(isDraw);
}

void TDiagramPolyLine::LayoutHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo) {
  // The polyline's own layout applies only in the plain line style; every other style, and a null
  // collection, goes to the base layout.
  if (LineStyle() != lsLine || !AHandles) {
    TDiagramLine::LayoutHandles(AHandles, AInfo);
    return;
  }
  InUpdate(AHandles, [&] {
    while (AHandles->Count() < 2) AHandles->Add(0, 0, crSizeNWSE, 0, hsSize);
    const int N = AHandles->Count();
    const int Dragged = DraggedIndex(AInfo);
    // Only middle handles move here. lmMove shifts them all by Delta, lmHandleMove shifts only the
    // dragged one, and the other modes leave corners in place. For example, with four handles,
    // dragging index 2 by (5, 0) moves just that corner, while dragging index 0 moves none.
    for (int I = 1; I < N - 1; ++I)
      if (AInfo.Mode == lmMove || (AInfo.Mode == lmHandleMove && I == Dragged)) {
        TStretchHandle* H = AHandles->Items(I);
        H->SetOrPoint(Plus(H->OrPoint(), AInfo.Delta));
      }
    // The ends always snap to P1 and P2, whatever the mode.
    AHandles->Items(0)->SetOrPoint(AInfo.P1);
    AHandles->Items(N - 1)->SetOrPoint(AInfo.P2);
  });
}

void TDiagramPolyLine::ToCanvasPixels(IDiagramHost* ADiagram, TStretchHandles* AHandles) const {
  // An armed line is not in the diagram: its outline goes to window pixels here.
  if (!ADiagram || Host()) return;
  for (int I = 0; I < AHandles->Count(); ++I) {
    TStretchHandle* H = AHandles->Items(I);
    // Each handle goes diagram point to integer point, then through ClientToCanvas, then back to a
    // dot.
    H->SetOrPoint(PointToDot(ADiagram->ClientToCanvas(DotToPoint(H->OrPoint()))));
  }
}

void TDiagramPolyLine::UpdateDraw(TControlDrawInfo& AInfo) {
  IDiagramHost* D = DiagramHostOf(AInfo.Diagram);
  TStretchHandles* Temp = TempHandles();
  switch (AInfo.Action) {
    // A new drawing starts with a single handle at the press point.
    case daStart:
      InUpdate(Handles(), [&] {
        Handles()->Clear();
        Handles()->Add(AInfo.P1.X, AInfo.P1.Y, crSizeNWSE, 0, hsSize);
      });
      break;
    case daStep: {
      // Each click appends a corner to Handles(), which stays in diagram coordinates; the pixel
      // conversion works on the Temp copy.
      Handles()->Add(AInfo.P2.X, AInfo.P2.Y, crSizeNWSE, 0, hsSize);
      Temp->Assign(Handles());
      ToCanvasPixels(D, Temp);
      const int N = Temp->Count();
      // Only the newest segment, between the last two points, is drawn, and only once there are at
      // least two.
      if (AInfo.Canvas && N >= 2) {
        TCanvas* C = AInfo.Canvas;
        TPen Save;
        Save.Assign(C->Pen());
        // The canvas pen is restored when this block is left, so drawing with the line's pen does
        // not leak into later painting.
        const auto Restore = OnScopeExit([&] { C->Pen()->Assign(&Save); });
        C->Pen()->Assign(CurrentPen());
        const TPoint A = DotToPoint(Temp->Items(N - 2)->OrPoint());
        const TPoint B = DotToPoint(Temp->Items(N - 1)->OrPoint());
        C->MoveTo(A.X, A.Y);
        C->LineTo(B.X, B.Y);
      }
      break;
    }
    case daDrawCursor: {
      // The cursor preview is a fresh two-handle layout in insert mode, built in Temp and
      // converted to pixels.
      Temp->Clear();
      TLineLayoutInfo Info;
      Info.P1 = AInfo.P1;
      Info.P2 = AInfo.P2;
      Info.Mode = lmInsert;
      LayoutHandles(Temp, Info);
      ToCanvasPixels(D, Temp);
      DrawLineCursor(AInfo.Canvas, Temp);
      break;
    }
    case daEraseCursor:
      // Draws the outline that daDrawCursor left in Temp.
      DrawLineCursor(AInfo.Canvas, Temp);
      break;
    case daInserted:
      // A drawing ended before its second point still gives a line.
      if (Handles()->Count() < 2) Handles()->Add(AInfo.P2.X, AInfo.P2.Y, crSizeNWSE, 0, hsSize);
      // The link points must exist before the ends can be attached to the anchor points picked
      // while drawing.
      EnsureLinkPoints();
      SourceLinkPoint()->SetAnchorLink(AInfo.AnchorPoint1);
      TargetLinkPoint()->SetAnchorLink(AInfo.AnchorPoint2);
      break;
  }
}

// ---------------------------------------------------------------- TDiagramSideLine

const TClassInfo& TDiagramSideLine::StaticClassInfo() {
  // Registered under TBaseDiagramLine, creatable, with no properties of its own.
  static const TClassInfo Info =
      TClassBuilder<TDiagramSideLine>("TDiagramSideLine", &TBaseDiagramLine::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

TDiagramSideLine::TDiagramSideLine(TComponent* AOwner) : TBaseDiagramLine(AOwner) {
  // Text is laid out per segment, and the line starts in the side-line style.
  SetTextCellsMode(tmSegments);
  SetLineStyle(lsSideLine);
}

// ---------------------------------------------------------------- TDiagramArc

const TClassInfo& TDiagramArc::StaticClassInfo() {
  // ArcType is streamed by name, with atParabolic as its default.
  static const TClassInfo Info =
      TClassBuilder<TDiagramArc>("TDiagramArc", &TBaseDiagramLine::StaticClassInfo())
          .Enum<TArcType>("ArcType", ArcTypeInfo(), &TDiagramArc::ArcType, &TDiagramArc::SetArcType,
                          atParabolic)
          .Creatable()
          .Build();
  return Info;
}

TDiagramArc::TDiagramArc(TComponent* AOwner) : TBaseDiagramLine(AOwner) {
  FArcType = atParabolic;
  SetLineStyle(lsParabolicArc);
  TLineLayoutInfo Info;
  Info.P1 = {50, 50};
  Info.P2 = {100, 100};
  Info.Mode = lmRecalc;
  // Lays out the starting handles with lmRecalc from (50, 50) to (100, 100), so a new arc already
  // has three handles and a bulge.
  LayoutHandles(Handles(), Info);
  SetTextCellsMode(tmSingle);
}

void TDiagramArc::SetArcType(TArcType Value) {
  // Setting the same type again does nothing.
  if (FArcType == Value) return;
  FArcType = Value;
  // The line style follows the arc type only while the line is drawn as an arc; in any other style
  // the type is just stored.
  if (LineStyle() == lsParabolicArc || LineStyle() == lsCircularArc)
    SetLineStyle(Value == atCircular ? lsCircularArc : lsParabolicArc);
}

// ---------------------------------------------------------------- TDiagramBezier

const TClassInfo& TDiagramBezier::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramBezier>("TDiagramBezier", &TBaseDiagramLine::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

TDiagramBezier::TDiagramBezier(TComponent* AOwner) : TBaseDiagramLine(AOwner) {
  SetTextCellsMode(tmSingle);
  SetLineStyle(lsBezier);
}

// ---------------------------------------------------------------- TDiagramLineJoin

const TClassInfo& TDiagramLineJoin::StaticClassInfo() {
  using B = TDiagramLineJoin;
  // Anchor, AnchorIndex and Orientation are streamed through the join, which forwards them to its
  // single link point.
  static const TClassInfo Info =
      TClassBuilder<B>("TDiagramLineJoin", &TCustomDiagramBlock::StaticClassInfo())
          .Object<TBrush>("Brush", &B::Brush)
          .Object<TBrush>("SelBrush", &B::SelBrush)
          .Ident<TColor>("Color", TPropKind::Color, ColorIdentMap(), &B::Color, &B::SetColor,
                         clWhite)
          .Ident<TColor>("SelColor", TPropKind::Color, ColorIdentMap(), &B::SelColor,
                         &B::SetSelColor, clWhite)
          .Object<TPen>("Pen", &B::Pen)
          .String("StringData", &B::StringData, &B::SetStringData)
          .Reference("Anchor", &B::Anchor, &B::SetAnchor)
          .Int("AnchorIndex", &B::AnchorIndex, &B::SetAnchorIndex, -1)
          .Enum("Orientation", AnchorOrientationInfo(), &B::Orientation, &B::SetOrientation,
                std::optional<TAnchorOrientation>(aoNone))
          .Creatable()
          .Build();
  return Info;
}

TDiagramLineJoin::TDiagramLineJoin(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  // The join cannot be resized, rotated or edited, and stays a fixed 20 by 20 block.
  SetRestrictions(ControlRestrictions({crNoResize, crNoRotation, crNoEdit}));
  SetWidth(20);
  SetHeight(20);
  Drawer()->SetOriginalRect({0, 0, 20, 20});
  UpdateBlockHandles();
  // The one link point sits at the block's centre and is the one JoinPoint returns.
  LinkPoints()->Add(10, 10, aoNone);
}

TLinkPoint* TDiagramLineJoin::JoinPoint() const {
  // Null when the link points are empty; the accessors below then fall back to null, -1 or aoNone,
  // and the setters do nothing.
  return LinkPoints()->Count() > 0 ? LinkPoints()->Items(0) : nullptr;
}

TDiagramControl* TDiagramLineJoin::Anchor() const {
  return JoinPoint() ? JoinPoint()->Anchor() : nullptr;
}

void TDiagramLineJoin::SetAnchor(TDiagramControl* Value) {
  if (TLinkPoint* P = JoinPoint()) P->SetAnchor(Value);
}

int TDiagramLineJoin::AnchorIndex() const {
  return JoinPoint() ? JoinPoint()->AnchorIndex() : -1;
}

void TDiagramLineJoin::SetAnchorIndex(int Value) {
  if (TLinkPoint* P = JoinPoint()) P->SetAnchorIndex(Value);
}

TAnchorOrientation TDiagramLineJoin::Orientation() const {
  return JoinPoint() ? JoinPoint()->Orientation() : aoNone;
}

void TDiagramLineJoin::SetOrientation(TAnchorOrientation Value) {
  if (TLinkPoint* P = JoinPoint()) P->SetOrientation(Value);
}

void TDiagramLineJoin::AnchorLinkChanged(TLinkPoint* ALinkPoint) {
  // Records where the anchor link is now, as the baseline for the next LinkedAnchorChanged.
  if (ALinkPoint == JoinPoint() && ALinkPoint->AnchorLink())
    FOldAnchorPos = ALinkPoint->AnchorLink()->DiagramPoint();
}

void TDiagramLineJoin::LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange) {
  // Changes on any other point, or on a point with no anchor link, are ignored.
  if (ALinkPoint != JoinPoint() || !ALinkPoint->AnchorLink()) return;
  const TDot Now = ALinkPoint->AnchorLink()->DiagramPoint();
  const TDot Old = FOldAnchorPos;
  FOldAnchorPos = Now;
  // The block moves by the anchor's displacement. An anchor going from (100, 40) to (130, 50)
  // gives MoveBy(30, 10).
  MoveBy(Now.X - Old.X, Now.Y - Old.Y);
}
