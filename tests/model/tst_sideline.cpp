/*
 * Tests the orthogonal routing of side lines in two layers. First, TSideLineRouter is built
 * straight from a TSideLineRouteInput, and its corner dots and handles are compared with routes
 * worked out by hand. Then TDiagramSideLine objects are checked as they rebuild their points from
 * handles, link points, block moves, handle drags and a save and load. In every expected route the
 * minimum leg is 10, so a middle segment set "half of the gap less the minimum leg" from an end
 * lands at (gap − 10) / 2. The helpers turn routes into QLists, check that each segment is
 * horizontal or vertical, and check that no segment enters a block.
 */
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/LineKinds.h"
#include "model/LinkPoints.h"
#include "model/SideLineRouter.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "toolbar/ControlRegistry.h"

#include <QBuffer>
#include <QtTest>

// Lets TDot travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(TDot)

namespace {

using TDots = QList<TDot>;

// Copies a TDotArray element by element into a QList, so QCOMPARE can compare it with a literal
// route.
TDots ToList(const TDotArray& A) {
  return TDots(A.begin(), A.end());
}

// Collects each handle's Data value in handle order; for a side line the end handles carry an
// orientation and the middle handles carry 0.
QList<int> HandleData(const TCustomDiagramLine* L) {
  QList<int> R;
  for (int I = 0; I < L->Handles()->Count(); ++I) R << L->Handles()->Items(I)->Data();
  return R;
}

// Every segment horizontal or vertical, the first point at AFrom, the last at ATo.
bool IsOrthogonalRoute(const TDots& P, TDot AFrom, TDot ATo) {
  // Fewer than two points cannot join two ends, so such a route fails at once.
  if (P.size() < 2 || !(P.front() == AFrom) || !(P.back() == ATo)) return false;
  // A segment fails when both of its coordinates change, that is, when it is diagonal; a
  // zero-length segment passes.
  for (int I = 1; I < P.size(); ++I)
    if (P[I - 1].X != P[I].X && P[I - 1].Y != P[I].Y) return false;
  return true;
}

// The segment A-B passes through the inside of S (its border excluded).
bool CrossesInside(TDot A, TDot B, const TSquare& S) {
  // Only axis-parallel segments are expected, so anything that is not vertical is handled as
  // horizontal. The strict comparisons let a segment run along the border without counting as a
  // crossing.
  if (A.X == B.X)
    return A.X > S.Left && A.X < S.Right && std::max(A.Y, B.Y) > S.Top &&
           std::min(A.Y, B.Y) < S.Bottom;
  return A.Y > S.Top && A.Y < S.Bottom && std::max(A.X, B.X) > S.Left &&
         std::min(A.X, B.X) < S.Right;
}

// Only the two ends are given as old handles, so the router has no user-set middle leg to keep and
// lays the route out afresh.
TSideLineRouteInput Input(TDot A, TAnchorOrientation DA, TDot B, TAnchorOrientation DB) {
  TSideLineRouteInput In;
  In.Start = {A, DA};
  In.Target = {B, DB};
  In.OldHandles = {A, B};
  return In;
}

// A side line with its ends anchored to a link point of each of two blocks.
struct TTwoBlocks {
  // Declared first, so it exists before the diagram, blocks and line that take it as their owner.
  TComponent Window{nullptr};
  TdgDiagram* D = new TdgDiagram(&Window);
  TDiagramBlock* A = new TDiagramBlock(&Window);
  TDiagramBlock* B = new TDiagramBlock(&Window);
  TDiagramSideLine* L = new TDiagramSideLine(&Window);
  TTwoBlocks(TDot APoint, TAnchorOrientation AOr, TDot BPoint, TAnchorOrientation BOr) {
    // Block A spans (0, 0)-(100, 100) and B spans (300, 200)-(400, 300), so B lies below and to
    // the right of A.
    A->SetBoundsRect({0, 0, 100, 100});
    B->SetBoundsRect({300, 200, 400, 300});
    // Each block gets exactly one link point, which is why Items(0) below is that point.
    A->LinkPoints()->Add(APoint.X, APoint.Y, AOr);
    B->LinkPoints()->Add(BPoint.X, BPoint.Y, BOr);
    A->SetDiagram(D);
    B->SetDiagram(D);
    L->SetDiagram(D);
    // Anchoring both ends makes the line take its end positions and leaving directions from the
    // link points, as the tests below check.
    L->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
  }
};

}  // namespace

class TestSideLine : public QObject {
  Q_OBJECT
 private slots:
  // The line classes are known to streams through the registry.
  void initTestCase() { QVERIFY(DControlRegistry()->Count() > 0); }

  // ---------------------------------------------------------------- the router

  void route_data() {
    // Directions travel through int columns and are cast back to TAnchorOrientation in route().
    QTest::addColumn<TDot>("A");
    QTest::addColumn<int>("DirA");
    QTest::addColumn<TDot>("B");
    QTest::addColumn<int>("DirB");
    QTest::addColumn<TDots>("Corners");
    // Steps out by half of the gap less the minimum leg, then an elbow.
    QTest::newRow("facing, offset: Z through the middle")
        << TDot{0, 0} << int(aoRight) << TDot{100, 50} << int(aoLeft)
        << TDots{{0, 0}, {45, 0}, {45, 50}, {100, 50}};
    // Both ends lie at y = 0 and face each other, so no elbow is needed.
    QTest::newRow("facing on one line: one segment")
        << TDot{0, 0} << int(aoRight) << TDot{100, 0} << int(aoLeft) << TDots{{0, 0}, {100, 0}};
    // With no directions, the larger extent picks the first direction: 100 tall against 30 wide
    // gives a vertical first leg that ends at (100 − 10) / 2 = 45.
    QTest::newRow("free ends, taller than wide: vertical first")
        << TDot{0, 0} << int(aoNone) << TDot{30, 100} << int(aoNone)
        << TDots{{0, 0}, {0, 45}, {30, 45}, {30, 100}};
    QTest::newRow("free ends, wider than tall: horizontal first")
        << TDot{0, 0} << int(aoNone) << TDot{100, 30} << int(aoNone)
        << TDots{{0, 0}, {45, 0}, {45, 30}, {100, 30}};
    // Both ends point away from the other, so each steps out the minimum 10 (to x = 110 and x =
    // −10), and the crossing segment runs at y = (50 − 10) / 2 = 20.
    QTest::newRow("leaving away from each other: around, minimum legs")
        << TDot{100, 0} << int(aoRight) << TDot{0, 50} << int(aoLeft)
        << TDots{{100, 0}, {110, 0}, {110, 20}, {-10, 20}, {-10, 50}, {0, 50}};
    // Going down from (0, 0) reaches y = 80, where the left-facing target at x = 100 can be
    // entered directly, so one elbow is enough.
    QTest::newRow("down to a point leaving left: one elbow")
        << TDot{0, 0} << int(aoDown) << TDot{100, 80} << int(aoLeft)
        << TDots{{0, 0}, {0, 80}, {100, 80}};
    // aoHorz lets the start leave to the left or the right; it leaves left because the target lies
    // at x = −100.
    QTest::newRow("horizontal either way: towards the target")
        << TDot{0, 0} << int(aoHorz) << TDot{-100, 40} << int(aoVert)
        << TDots{{0, 0}, {-100, 0}, {-100, 40}};
    // Facing ends closer than the minimum leg step out forwards, not back
    // through their own blocks, and go round.
    QTest::newRow("facing closer than the minimum leg")
        << TDot{0, 0} << int(aoRight) << TDot{4, 20} << int(aoLeft)
        << TDots{{0, 0}, {10, 0}, {10, 5}, {-6, 5}, {-6, 20}, {4, 20}};
  }
  void route() {
    QFETCH(TDot, A);
    QFETCH(int, DirA);
    QFETCH(TDot, B);
    QFETCH(int, DirB);
    QFETCH(TDots, Corners);
    const TSideLineRouteInput In =
        Input(A, TAnchorOrientation(DirA), B, TAnchorOrientation(DirB));
    // The router computes its route in the constructor; the test only reads the result.
    const TSideLineRouter R(In);
    QCOMPARE(ToList(R.CornerDots()), Corners);
    // Checks the shape of the route apart from the literal, so a wrong table row cannot hide a
    // diagonal segment.
    QVERIFY(IsOrthogonalRoute(ToList(R.CornerDots()), A, B));
  }

  void handlesOfTheRoute() {
    // Same input as the first route row, whose corners are (0, 0), (45, 0), (45, 50), (100, 50).
    const TSideLineRouteInput In = Input({0, 0}, aoRight, {100, 50}, aoLeft);
    const TSideLineRouter R(In);
    const auto H = R.Handles();
    // One handle for each end plus one for the single middle segment.
    QCOMPARE(int(H.size()), 3);
    QCOMPARE(H[0].P, MakeDot(0, 0));
    QCOMPARE(H[0].Data, int(aoHorz));
    // The middle handle sits at the midpoint of the middle segment (45, 0)-(45, 50) and carries
    // Data 0; the end handles carry aoHorz, because right and left both leave horizontally.
    QCOMPARE(H[1].P, MakeDot(45, 25));
    QCOMPARE(H[1].Data, 0);
    QCOMPARE(H[2].P, MakeDot(100, 50));
    QCOMPARE(H[2].Data, int(aoHorz));
  }

  // Old middle handles keep the legs a user set; a leg never gets shorter
  // than the minimum.
  void oldMiddleHandlesKeepTheirLegs_data() {
    QTest::addColumn<TDot>("Middle");
    QTest::addColumn<double>("LegX");
    QTest::addColumn<bool>("Lengthened");
    // The middle handle's x becomes the x of the vertical middle segment: 70 is at least 10 from
    // the start at x = 0 and short of the target, so it is kept and nothing is lengthened.
    QTest::newRow("kept") << TDot{70, 25} << 70.0 << false;
    // x = 3 is closer to the start than the minimum leg, so the leg is pushed out to 10 and
    // Lengthened reports it.
    QTest::newRow("too short: the minimum") << TDot{3, 25} << 10.0 << true;
    QTest::newRow("behind the start: the minimum") << TDot{-30, 25} << 10.0 << true;
    // The target is at x = 100 and leaves left, so the segment is held at 89, below 100 − 10; this
    // case does not count as lengthened.
    QTest::newRow("beyond the target: stops short of it") << TDot{150, 25} << 89.0 << false;
  }
  void oldMiddleHandlesKeepTheirLegs() {
    QFETCH(TDot, Middle);
    QFETCH(double, LegX);
    QFETCH(bool, Lengthened);
    TSideLineRouteInput In = Input({0, 0}, aoRight, {100, 50}, aoLeft);
    // A middle handle between the two ends is taken as the user's placement of the middle segment.
    In.OldHandles = {{0, 0}, Middle, {100, 50}};
    const TSideLineRouter R(In);
    const TDots C = ToList(R.CornerDots());
    QCOMPARE(C.size(), 4);
    QCOMPARE(C[1], MakeDot(LegX, 0));
    QCOMPARE(C[2], MakeDot(LegX, 50));
    QCOMPARE(R.Lengthened(), Lengthened);
  }

  // An end anchored inside its block leaves the block before it turns.
  void anchoredEndClearsItsBlock() {
    // The start (50, 50) is the centre of the block (0, 0)-(100, 100) and leaves downwards.
    TSideLineRouteInput In = Input({50, 50}, aoDown, {300, 20}, aoNone);
    In.HasStartBlock = true;
    In.StartBlock = {0, 0, 100, 100};
    const TSideLineRouter R(In);
    const TDots C = ToList(R.CornerDots());
    QVERIFY(IsOrthogonalRoute(C, {50, 50}, {300, 20}));
    // The first corner is the block's bottom edge, 100, plus the minimum leg of 10, so the route
    // turns only after it has left the block.
    QCOMPARE(C[1], MakeDot(50, 110));
    // Starts from the second segment, because the first one necessarily runs from the anchor
    // inside the block outwards.
    for (int I = 2; I < C.size(); ++I)
      QVERIFY2(!CrossesInside(C[I - 1], C[I], In.StartBlock), qPrintable(QString::number(I)));
  }

  // Input that no route can satisfy still ends at the target, in bounded time.
  void degenerateInput_data() {
    QTest::addColumn<TDot>("A");
    QTest::addColumn<TDot>("B");
    // Zero distance, NaN and values near the limits of double are each tried with every pair of
    // directions below.
    QTest::newRow("same point") << TDot{10, 10} << TDot{10, 10};
    QTest::newRow("NaN") << TDot{std::nan(""), 0} << TDot{10, 10};
    QTest::newRow("huge") << TDot{-1e300, 1e300} << TDot{1e300, -1e300};
  }
  void degenerateInput() {
    QFETCH(TDot, A);
    QFETCH(TDot, B);
    for (TAnchorOrientation DA : {aoNone, aoRight, aoUp})
      for (TAnchorOrientation DB : {aoNone, aoLeft, aoVert}) {
        const TSideLineRouter R(Input(A, DA, B, DB));
        // At least one corner exists and the count stays under 200, which shows that the router
        // stopped rather than growing without limit.
        QVERIFY(R.Corners().Count() >= 1);
        QVERIFY(R.Corners().Count() < 200);
        if (!std::isnan(A.X)) QCOMPARE(R.CornerDots().back(), B);
      }
  }

  // ---------------------------------------------------------------- the line

  void newSideLine() {
    TComponent Window(nullptr);
    // A fresh line runs from (0, 0) to (100, 50), as the expected points show.
    TDiagramSideLine L(&Window);
    QCOMPARE(L.LineStyle(), lsSideLine);
    // In tmSegments mode text cells belong to segments, which is why the count below equals the
    // three segments.
    QCOMPARE(L.TextCellsMode(), tmSegments);
    // From (0, 0) to (100, 50), wider than tall: across, down, across.
    QCOMPARE(ToList(L.Points()), (TDots{{0, 0}, {45, 0}, {45, 50}, {100, 50}}));
    QCOMPARE(HandleData(&L), (QList<int>{aoHorz, 0, aoHorz}));
    QCOMPARE(L.Orientation1(), aoNone);  // a new line has not synchronised yet
    // One text cell per segment.
    QCOMPARE(L.TextCells()->Count(), 3);
  }

  void pointsFromHandles() {
    TComponent Window(nullptr);
    TDiagramSideLine L(&Window);
    // Two handles give an L in the direction of the first handle's data.
    L.Handles()->BeginUpdate();
    L.Handles()->Clear();
    // The first handle's data, aoVert, makes the line leave vertically: down to y = 40, then
    // across to x = 60.
    L.Handles()->Add(0, 0, crSizeNWSE, aoVert, hsSize);
    L.Handles()->Add(60, 40, crSizeNWSE, aoHorz, hsSize);
    L.Handles()->EndUpdate();
    QCOMPARE(ToList(L.Points()), (TDots{{0, 0}, {0, 40}, {60, 40}}));
    L.Handles()->Items(0)->SetData(aoHorz);
    // Changing a handle's data does not show in Points until UpdateLine rebuilds them.
    L.UpdateLine();
    QCOMPARE(ToList(L.Points()), (TDots{{0, 0}, {60, 0}, {60, 40}}));
  }

  // The leaving directions of the link points, turned with their blocks.
  void anchoredOrientations_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("FirstDir");
    // The start point is on A's right edge and faces right; turning A by 90 makes it face down,
    // while B is not turned, so the target still leaves horizontally.
    QTest::newRow("upright: leaves right") << 0.0 << int(aoHorz);
    QTest::newRow("turned 90: leaves down") << 90.0 << int(aoVert);
  }
  void anchoredOrientations() {
    QFETCH(double, Angle);
    QFETCH(int, FirstDir);
    // Link points in block coordinates: (100, 50) on A's right edge and (0, 50) on B's left edge.
    TTwoBlocks F({100, 50}, aoRight, {0, 50}, aoLeft);
    F.A->SetAngle(Angle);
    const TDots P = ToList(F.L->Points());
    // Diagram coordinates of the link points, which include the block's turn and position.
    const TDot S = F.A->LinkPoints()->Items(0)->DiagramPoint();
    const TDot T = F.B->LinkPoints()->Items(0)->DiagramPoint();
    QVERIFY(IsOrthogonalRoute(P, S, T));
    QCOMPARE(F.L->Orientation1(), TAnchorOrientation(FirstDir));
    QCOMPARE(F.L->Orientation2(), aoHorz);
    // The first leg goes the way the turned point faces, at least the minimum.
    if (FirstDir == aoHorz)
      QVERIFY(P[1].X - P[0].X >= 10 && P[1].Y == P[0].Y);
    else
      QVERIFY(P[1].Y - P[0].Y >= 10 && P[1].X == P[0].X);
    // The last leg arrives from the left, as the target point faces.
    QVERIFY(P[P.size() - 1].X - P[P.size() - 2].X >= 10);
  }

  void followsAMovedBlockAtRightAngles() {
    TTwoBlocks F({100, 50}, aoRight, {0, 50}, aoLeft);
    // The steps add up: B moves from each place to the next, ending above, beside and below A.
    for (TDot Step : {TDot{0, 150}, TDot{250, 0}, TDot{37, -310}, TDot{-500, 0}}) {
      F.B->MoveBy(Step.X, Step.Y);
      const TDot S = F.A->LinkPoints()->Items(0)->DiagramPoint();
      const TDot T = F.B->LinkPoints()->Items(0)->DiagramPoint();
      QVERIFY(IsOrthogonalRoute(ToList(F.L->Points()), S, T));
      // The first leg still leaves A to the right by at least the minimum and stays level with the
      // link point.
      QCOMPARE(F.L->Points()[1].X - S.X >= 10, true);
      QCOMPARE(F.L->Points()[1].Y, S.Y);
    }
  }

  void draggingTheMiddleHandle_data() {
    QTest::addColumn<TDot>("Delta");
    QTest::addColumn<TDots>("Corners");
    QTest::newRow("across: the segment moves")
        << TDot{0, 20} << TDots{{0, 0}, {0, 65}, {30, 65}, {30, 100}};
    // A move along the segment's own direction has no part that can shift it, so the route stays
    // as it was.
    QTest::newRow("along: nothing changes")
        << TDot{20, 0} << TDots{{0, 0}, {0, 45}, {30, 45}, {30, 100}};
  }
  void draggingTheMiddleHandle() {
    QFETCH(TDot, Delta);
    QFETCH(TDots, Corners);
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    auto* L = new TDiagramSideLine(&Window);
    L->SetDiagram(D);
    L->Handles()->BeginUpdate();
    L->Handles()->Clear();
    // Both end handles carry aoVert, so the route goes down, across at the middle handle's y of
    // 45, then down again.
    L->Handles()->Add(0, 0, crSizeNWSE, aoVert, hsSize);
    L->Handles()->Add(15, 45, crSizeNWSE, 0, hsSize);
    L->Handles()->Add(30, 100, crSizeNWSE, aoVert, hsSize);
    L->Handles()->EndUpdate();
    // Brings the line's orientations in line with the handle data just set; a new line starts out
    // unsynchronised, as newSideLine shows.
    L->SyncOrientations();
    QCOMPARE(ToList(L->Points()), (TDots{{0, 0}, {0, 45}, {30, 45}, {30, 100}}));
    QCOMPARE(L->Handles()->Count(), 3);
    TStretchHandle* Middle = L->Handles()->Items(1);
    // The middle handle sits at the midpoint of the segment (0, 45)-(30, 45).
    QCOMPARE(Middle->OrPoint(), MakeDot(15, 45));
    // BeginHandleMove comes before UpdateHandleMove; Delta is measured from where the handle was
    // when the move began.
    L->BeginHandleMove();
    THandleMoveInfo Info;
    Info.AHandle = Middle;
    Info.Delta = Delta;
    Info.Action = haMoved;
    L->UpdateHandleMove(Info);
    QCOMPARE(ToList(L->Points()), Corners);
  }

  void orientationSurvivesSaveAndLoad() {
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    auto* L = new TDiagramSideLine(&Window);
    L->SetDiagram(D);
    // Taller than wide would start vertically; the set orientation wins.
    L->TargetHandle()->SetOrPoint({40, 100});
    L->SetOrientation1(aoHorz);
    L->SetOrientation2(aoHorz);
    const TDots Before = ToList(L->Points());
    QCOMPARE(Before.front(), MakeDot(0, 0));
    QCOMPARE(Before[1].Y, 0.0);  // leaves horizontally
    QCOMPARE(L->Orientation1(), aoHorz);

    // The same buffer is written and then read back after a seek to its start.
    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    D->SaveToStream(&Stream, true);
    TComponent Window2(nullptr);
    auto* D2 = new TdgDiagram(&Window2);
    Stream.seek(0);
    // Loading into a new diagram re-creates the line, and the dynamic_cast below checks that it
    // came back as a side line.
    D2->LoadFromStream(&Stream, true);
    QCOMPARE(D2->LinkCount(), 1);
    TCustomDiagramLine* L2 = D2->Links(0);
    QVERIFY(dynamic_cast<TDiagramSideLine*>(L2));
    QCOMPARE(L2->Orientation1(), aoHorz);
    QCOMPARE(L2->Orientation2(), aoHorz);
    // Identical points show that the orientations were restored, not only the end positions.
    QCOMPARE(ToList(L2->Points()), Before);
  }

  void setOrientationSurvivesTheLayout() {
    TComponent Window(nullptr);
    TDiagramSideLine L(&Window);
    // After syncing, the default line, which is wider than tall, reports aoHorz.
    L.SyncOrientations();
    QCOMPARE(L.Orientation1(), aoHorz);
    L.SetOrientation1(aoVert);
    QCOMPARE(L.Orientation1(), aoVert);
    // Leaving vertically keeps the second point at the start's x of 0, and the source handle's
    // data changes to match.
    QCOMPARE(L.Points()[1].X, 0.0);  // leaves vertically
    QCOMPARE(L.SourceHandle()->Data(), int(aoVert));
  }
};

QTEST_MAIN(TestSideLine)
#include "tst_sideline.moc"
