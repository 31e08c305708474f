/*
 * Exercises the diagram line classes and the line join with Qt Test, mostly through data-driven
 * slots whose rows carry a factory that builds a line with a TComponent window as owner. Helpers
 * replace a line's handles, drag one handle or move the whole line through the same begin and
 * update calls the editor makes, and save a diagram into an in-memory buffer and load it into a
 * fresh one. The checks cover handle counts and positions after style changes, drags and end
 * moves, the computed path in Points, hit testing, and what survives a stream round trip. An end
 * is moved by anchoring it to the fixture block's link point.
 */
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/LineKinds.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "toolbar/ControlRegistry.h"

#include <QBuffer>
#include <QtTest>
#include <functional>
#include <memory>

// Registering TDot lets it be a QTest data column that QFETCH reads back, as the hit-test and arc
// drag rows do.
Q_DECLARE_METATYPE(TDot)

using TMake = std::function<TCustomDiagramLine*(TComponent*)>;
// The factory type gets the same registration so each data row can carry the constructor of the
// line it tests.
Q_DECLARE_METATYPE(TMake)

namespace {

using TDots = QList<TDot>;

// Each axis is compared on its own against the absolute tolerance E, strictly, so a difference of
// exactly E fails.
bool Near(TDot A, TDot B, double E = 1e-6) {
  return std::abs(A.X - B.X) < E && std::abs(A.Y - B.Y) < E;
}

// Handle positions are read in list order, so comparing two results also compares which handle is
// where.
TDots HandleDots(const TCustomDiagramLine* L) {
  TDots R;
  for (int I = 0; I < L->Handles()->Count(); ++I) R << L->Handles()->Items(I)->OrPoint();
  return R;
}

// The dots replace the line's handles in order; the first becomes the source end and the last the
// target end, which the slots below rely on.
void SetHandles(TCustomDiagramLine* L, const TDots& Dots) {
  L->Handles()->BeginUpdate();
  L->Handles()->Clear();
  for (TDot P : Dots) L->Handles()->Add(P.X, P.Y, crSizeNWSE, 0, hsSize);
  L->Handles()->EndUpdate();
}

// Drags handle AIndex of L by ADelta and commits it, as the editor does.
void DragHandle(TCustomDiagramLine* L, int AIndex, TDot ADelta) {
  // The delta is measured from where the handle stood at BeginHandleMove: dragging (50, 80) by (5,
  // 7) leaves it at (55, 87).
  L->BeginHandleMove();
  THandleMoveInfo Info;
  Info.AHandle = L->Handles()->Items(AIndex);
  Info.Delta = ADelta;
  Info.Action = haMoved;
  L->UpdateHandleMove(Info);
}

// Moves the whole line by ADelta and commits it.
void MoveLine(TCustomDiagramLine* L, TDot ADelta) {
  // Every handle shifts by the same delta, so (50, 80) moved by (5, 7) becomes (55, 87).
  L->BeginMove();
  TControlMoveInfo Info;
  Info.Delta = ADelta;
  Info.Action = caMoved;
  L->UpdateMove(Info);
}

// The line's distance from the point: hit within 5 units.
bool Hits(TCustomDiagramLine* L, TDot P) {
  return L->PointInControl(DotToPoint(P));
}


// A diagram with one block whose link point 0 is at (100, 50).
struct TDiagramFixture {
  // Window is declared first, so it exists before the diagram and the block that take its address
  // as owner; members are built in declaration order.
  TComponent Window{nullptr};
  TdgDiagram* D = new TdgDiagram(&Window);
  TDiagramBlock* Block = new TDiagramBlock(&Window);
  TDiagramFixture() {
    // Link point coordinates scale with the block's size, so on a 100 x 100 block at the origin
    // the point (100, 50) lands at diagram (100, 50), the middle of the right edge.
    Block->SetBoundsRect({0, 0, 100, 100});
    Block->LinkPoints()->Add(100, 50, aoRight);
    Block->SetDiagram(D);
  }
  TLinkPoint* Point() const { return Block->LinkPoints()->Items(0); }
};

// Saves ADiagram and loads it into a new diagram owned by AWindow.
TdgDiagram* RoundTrip(TdgDiagram* ADiagram, TComponent* AWindow) {
  QBuffer Stream;
  // ReadWrite lets the one buffer take the save and then serve the load.
  Stream.open(QIODevice::ReadWrite);
  ADiagram->SaveToStream(&Stream, true);
  auto* D2 = new TdgDiagram(AWindow);
  // Saving leaves the position at the end; without rewinding, the load would find nothing to read.
  Stream.seek(0);
  D2->LoadFromStream(&Stream, true);
  return D2;
}

}  // namespace

class TestLineKinds : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before any slot, so an empty registry stops the run here.
  void initTestCase() { QVERIFY(DControlRegistry()->Count() > 0); }

  // ---------------------------------------------------------------- every kind

  void newLines_data() {
    // Each row names a line class and the defaults a new one must have: style, handle count, text
    // cell mode and insert style. Only the poly line is drawn in; the other classes are inserted.
    QTest::addColumn<TMake>("Make");
    QTest::addColumn<int>("Style");
    QTest::addColumn<int>("HandleCount");
    QTest::addColumn<int>("CellsMode");
    QTest::addColumn<int>("Insert");
    QTest::newRow("poly line") << TMake([](TComponent* O) { return new TDiagramPolyLine(O); })
                               << int(lsLine) << 2 << int(tmSingle) << int(isDraw);
    QTest::newRow("side line") << TMake([](TComponent* O) { return new TDiagramSideLine(O); })
                               << int(lsSideLine) << 3 << int(tmSegments) << int(isInsert);
    QTest::newRow("arc") << TMake([](TComponent* O) { return new TDiagramArc(O); })
                         << int(lsParabolicArc) << 3 << int(tmSingle) << int(isInsert);
    QTest::newRow("bezier") << TMake([](TComponent* O) { return new TDiagramBezier(O); })
                            << int(lsBezier) << 4 << int(tmSingle) << int(isInsert);
  }
  void newLines() {
    QFETCH(TMake, Make);
    QFETCH(int, Style);
    QFETCH(int, HandleCount);
    QFETCH(int, CellsMode);
    QFETCH(int, Insert);
    TComponent Window(nullptr);
    // L is declared after Window, so the unique_ptr deletes the line before Window is destroyed.
    std::unique_ptr<TCustomDiagramLine> L(Make(&Window));
    QCOMPARE(int(L->LineStyle()), Style);
    QCOMPARE(L->Handles()->Count(), HandleCount);
    QCOMPARE(int(L->TextCellsMode()), CellsMode);
    QCOMPARE(int(L->InsertStyle()), Insert);
    // Each class starts with exactly two link points, one per end, whatever its handle count.
    QCOMPARE(L->LinkPoints()->Count(), 2);
    // The ends: link point 0 on the first handle, 1 on the last.
    QCOMPARE(L->HandleLinkPoint(L->SourceHandle()), L->SourceLinkPoint());
    QCOMPARE(L->HandleLinkPoint(L->TargetHandle()), L->TargetLinkPoint());
    // A middle handle, index 1 of three or four, carries no link point.
    if (HandleCount > 2) QCOMPARE(L->HandleLinkPoint(L->Handles()->Items(1)), nullptr);
    // Points is the computed path; its first and last dots coincide with the end handles.
    QVERIFY(Near(L->Points().front(), L->SourceHandle()->OrPoint()));
    QVERIFY(Near(L->Points().back(), L->TargetHandle()->OrPoint()));
  }

  // Any style can be set on any line class; the layout gives it its handles.
  void everyStyleOnEveryClass_data() {
    QTest::addColumn<TMake>("Make");
    const QList<QPair<const char*, TMake>> Classes{
        {"line", [](TComponent* O) { return new TDiagramLine(O); }},
        {"poly", [](TComponent* O) { return new TDiagramPolyLine(O); }},
        {"side", [](TComponent* O) { return new TDiagramSideLine(O); }},
        {"arc", [](TComponent* O) { return new TDiagramArc(O); }},
        {"bezier", [](TComponent* O) { return new TDiagramBezier(O); }}};
    for (const auto& C : Classes) QTest::newRow(C.first) << C.second;
  }
  void everyStyleOnEveryClass() {
    QFETCH(TMake, Make);
    TComponent Window(nullptr);
    std::unique_ptr<TCustomDiagramLine> L(Make(&Window));
    SetHandles(L.get(), {{10, 10}, {210, 110}});
    for (auto [Style, Count] : {std::pair{lsLine, 2}, std::pair{lsBezier, 4}, std::pair{lsParabolicArc, 3},
                                std::pair{lsCircularArc, 3}, std::pair{lsSideLine, 3},
                                std::pair{lsBezier, 4}}) {
      L->SetLineStyle(Style);
      QCOMPARE(L->Handles()->Count(), Count);
      // Every layout keeps the ends where they were.
      QCOMPARE(L->SourceHandle()->OrPoint(), MakeDot(10, 10));
      QCOMPARE(L->TargetHandle()->OrPoint(), MakeDot(210, 110));
      QVERIFY(Near(L->Points().front(), {10, 10}, 1e-6));
      QVERIFY(Near(L->Points().back(), {210, 110}, 1e-6));
    }
  }

  void streamRoundTrip_data() {
    QTest::addColumn<TMake>("Make");
    QTest::newRow("poly line") << TMake([](TComponent* O) {
      auto* L = new TDiagramPolyLine(O);
      // Four handles instead of the default two, so a reload that dropped middle corners would be
      // caught.
      SetHandles(L, {{0, 0}, {50, 80}, {90, 10}, {140, 60}});
      return L;
    });
    QTest::newRow("side line") << TMake([](TComponent* O) {
      auto* L = new TDiagramSideLine(O);
      // Moving the target and rebuilding the handles gives the side line a corner that differs
      // from a new line's.
      L->TargetHandle()->SetOrPoint({70, 200});
      L->RecalcHandles();
      return L;
    });
    QTest::newRow("circular arc") << TMake([](TComponent* O) {
      auto* L = new TDiagramArc(O);
      L->SetArcType(atCircular);
      // The middle handle is moved off its default position, so a reload that kept defaults would
      // fail the comparison.
      L->Handles()->Items(1)->SetOrPoint({60, 95});
      return L;
    });
    QTest::newRow("bezier") << TMake([](TComponent* O) {
      auto* L = new TDiagramBezier(O);
      L->Handles()->Items(2)->SetOrPoint({33, -40});
      return L;
    });
  }
  void streamRoundTrip() {
    QFETCH(TMake, Make);
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    TCustomDiagramLine* L = Make(&Window);
    L->SetDiagram(D);
    // Handles and computed path are copied before saving, so the reloaded line is compared with
    // the state that went out.
    const TDots Handles = HandleDots(L);
    const TDotArray Points = L->Points();
    TComponent Window2(nullptr);
    TdgDiagram* D2 = RoundTrip(D, &Window2);
    // The diagram held only this line, so exactly one link comes back, at index 0.
    QCOMPARE(D2->LinkCount(), 1);
    TCustomDiagramLine* L2 = D2->Links(0);
    QCOMPARE(L2->ClassInfo()->Name, L->ClassInfo()->Name);
    QCOMPARE(L2->LineStyle(), L->LineStyle());
    QCOMPARE(HandleDots(L2), Handles);
    QCOMPARE(L2->Points().size(), Points.size());
    // The path is compared point by point within 1e-9, far tighter than Near's default.
    for (size_t I = 0; I < Points.size(); ++I) QVERIFY(Near(L2->Points()[I], Points[I], 1e-9));
    // Arc type is compared only when the saved line is an arc; the class name check above makes L2
    // one too.
    if (auto* Arc = dynamic_cast<TDiagramArc*>(L))
      QCOMPARE(dynamic_cast<TDiagramArc*>(L2)->ArcType(), Arc->ArcType());
    QCOMPARE(int(L2->InsertStyle()), int(L->InsertStyle()));
  }

  // ---------------------------------------------------------------- poly line

  void polyLineMiddleHandles_data() {
    QTest::addColumn<QString>("Change");
    QTest::addColumn<TDots>("Handles");
    // Rows give the handles expected after one change to the line (0, 0), (50, 80), (90, 10),
    // (140, 60): a move shifts all of them by (5, 7), a drag shifts just the dragged handle, and
    // anchoring the source snaps only that end to the block's point (100, 50).
    QTest::newRow("move: every handle") << "move" << TDots{{5, 7}, {55, 87}, {95, 17}, {145, 67}};
    QTest::newRow("drag a corner: only that one")
        << "corner" << TDots{{0, 0}, {55, 87}, {90, 10}, {140, 60}};
    QTest::newRow("drag an end: only the end")
        << "end" << TDots{{0, 0}, {50, 80}, {90, 10}, {145, 67}};
    QTest::newRow("anchor follows: only the end")
        << "anchor" << TDots{{100, 50}, {50, 80}, {90, 10}, {140, 60}};
  }
  void polyLineMiddleHandles() {
    QFETCH(QString, Change);
    QFETCH(TDots, Handles);
    TDiagramFixture F;
    auto* L = new TDiagramPolyLine(&F.Window);
    L->SetDiagram(F.D);
    SetHandles(L, {{0, 0}, {50, 80}, {90, 10}, {140, 60}});
    if (Change == "move") MoveLine(L, {5, 7});
    if (Change == "corner") DragHandle(L, 1, {5, 7});
    if (Change == "end") DragHandle(L, 3, {5, 7});
    if (Change == "anchor") L->SourceLinkPoint()->SetAnchorLink(F.Point());
    QCOMPARE(HandleDots(L), Handles);
    // Whatever changed, the path keeps one point per handle.
    QCOMPARE(L->Points().size(), size_t(4));
  }

  void polyLineHitTest_data() {
    QTest::addColumn<TDot>("P");
    QTest::addColumn<bool>("Hit");
    // The path runs (0, 0) to (100, 0) to (100, 100). The point (50, 50) is inside the corner and
    // off both segments, so it misses even though it sits on the chord from the first handle to
    // the last.
    QTest::newRow("on the second segment") << TDot{100, 55} << true;
    QTest::newRow("4 right of the vertical corner leg") << TDot{104, 30} << true;
    QTest::newRow("6 right of it") << TDot{106, 30} << false;
    QTest::newRow("across the corner, on the chord") << TDot{50, 50} << false;
  }
  void polyLineHitTest() {
    QFETCH(TDot, P);
    QFETCH(bool, Hit);
    TComponent Window(nullptr);
    TDiagramPolyLine L(&Window);
    SetHandles(&L, {{0, 0}, {100, 0}, {100, 100}});
    QCOMPARE(Hits(&L, P), Hit);
    // The control rectangle is the box around all three handles.
    QCOMPARE(L.ControlRect(), MakeSquare(0, 0, 100, 100));
  }

  // ---------------------------------------------------------------- arcs

  void newArcBulgesLeft() {
    TComponent Window(nullptr);
    TDiagramArc A(&Window);
    const TDots H = HandleDots(&A);
    QCOMPARE(H.size(), 3);
    QCOMPARE(H[0], MakeDot(50, 50));
    QCOMPARE(H[2], MakeDot(100, 100));
    // A quarter of the chord off its middle, to the left of the way it runs.
    const double Q = DotDistance({50, 50}, {100, 100}) / 4;
    QVERIFY(Near(H[1], {75 + Q / std::sqrt(2.0), 75 - Q / std::sqrt(2.0)}));
    // The arc passes its middle handle and not the chord's middle.
    QVERIFY(Hits(&A, H[1]));
    QVERIFY(!Hits(&A, {75, 75}));
    // More than three points means the curve is sampled, not drawn through the handles alone.
    QVERIFY(A.Points().size() > 3);
  }

  void arcMiddleHandleDrag_data() {
    QTest::addColumn<int>("Type");
    QTest::addColumn<TDot>("Delta");
    QTest::newRow("parabolic, sideways") << int(atParabolic) << TDot{30, 0};
    QTest::newRow("parabolic, both") << int(atParabolic) << TDot{-12, 41};
    QTest::newRow("circular, sideways") << int(atCircular) << TDot{30, 0};
  }
  void arcMiddleHandleDrag() {
    QFETCH(int, Type);
    QFETCH(TDot, Delta);
    TComponent Window(nullptr);
    TDiagramArc A(&Window);
    A.SetArcType(TArcType(Type));
    // Before is the default middle handle, (87.5, 62.5).
    const TDot Before = A.Handles()->Items(1)->OrPoint();
    DragHandle(&A, 1, Delta);
    const TDot H1 = A.Handles()->Items(1)->OrPoint();
    const TDot P1{50, 50}, P2{100, 100};
    QCOMPARE(A.SourceHandle()->OrPoint(), P1);
    QCOMPARE(A.TargetHandle()->OrPoint(), P2);
    if (Type == atParabolic) {
      // Stays on the perpendicular bisector of the chord, at the distance
      // from the chord that the drag gives.
      QVERIFY(std::abs(DotDistance(H1, P1) - DotDistance(H1, P2)) < 1e-9);
      const double Want = DistanceToLine(P1, P2, {Before.X + Delta.X, Before.Y + Delta.Y});
      QVERIFY(std::abs(DistanceToLine(P1, P2, H1) - Want) < 1e-9);
    } else {
      // A circular arc's middle handle simply follows the drag.
      QVERIFY(Near(H1, {Before.X + Delta.X, Before.Y + Delta.Y}));
    }
  }

  void arcFollowsItsEnds_data() {
    QTest::addColumn<int>("Type");
    QTest::addColumn<bool>("Recalc");
    QTest::newRow("parabolic") << int(atParabolic) << true;
    QTest::newRow("circular") << int(atCircular) << true;
    QTest::newRow("middle handle stays") << int(atParabolic) << false;
  }
  void arcFollowsItsEnds() {
    QFETCH(int, Type);
    QFETCH(bool, Recalc);
    TDiagramFixture F;
    auto* A = new TDiagramArc(&F.Window);
    A->SetArcType(TArcType(Type));
    // The flag decides whether the middle handle is recomputed when an end moves; the last row
    // turns it off.
    A->SetRecalcIntermediateArcHandles(Recalc);
    A->SetDiagram(F.D);
    // The chord is 100 long, with the middle handle 30 above its centre (250, 50).
    SetHandles(A, {{200, 50}, {250, 20}, {300, 50}});
    A->SourceLinkPoint()->SetAnchorLink(F.Point());  // source: (200, 50) -> (100, 50)
    const TDot H1 = A->Handles()->Items(1)->OrPoint();
    QCOMPARE(A->SourceHandle()->OrPoint(), MakeDot(100, 50));
    // The source moves from (200, 50) to (100, 50), doubling the chord. Parabolic: the new middle
    // is (200, 50), and 30 above it is (200, 20). Circular: scaling (250, 20) by 2 about the
    // target (300, 50) gives (300 - 100, 50 - 60) = (200, -10).
    if (!Recalc)
      QCOMPARE(H1, MakeDot(250, 20));
    else if (Type == atParabolic)
      QVERIFY(Near(H1, {200, 20}));  // same height over the new chord's middle
    else
      QVERIFY(Near(H1, {200, -10}));  // the figure scaled by 2 about the target
  }

  void arcWithEndsTogetherIsAPolyline() {
    TComponent Window(nullptr);
    TDiagramArc A(&Window);
    // The ends are only 5 apart; for such an arc the path is the three handles themselves, with no
    // curve sampled.
    SetHandles(&A, {{10, 10}, {40, 60}, {13, 14}});
    QCOMPARE(TDots(A.Points().begin(), A.Points().end()), (TDots{{10, 10}, {40, 60}, {13, 14}}));
    // (25, 35) lies on the straight segment from (10, 10) to (40, 60): 15 along x at a slope of
    // 5/3 is 25 along y.
    QVERIFY(Hits(&A, {25, 35}));
  }

  void arcTypeSwitchesOnlyArcs() {
    TComponent Window(nullptr);
    TDiagramArc A(&Window);
    A.SetArcType(atCircular);
    QCOMPARE(A.LineStyle(), lsCircularArc);
    A.SetArcType(atParabolic);
    QCOMPARE(A.LineStyle(), lsParabolicArc);
    // Once the style is no longer an arc, SetArcType only records the type and leaves the style
    // alone.
    A.SetLineStyle(lsLine);
    A.SetArcType(atCircular);
    QCOMPARE(A.LineStyle(), lsLine);
    QCOMPARE(A.ArcType(), atCircular);
  }

  // ---------------------------------------------------------------- curves

  void bezierTemplate_data() {
    QTest::addColumn<TDot>("P1");
    QTest::addColumn<TDot>("P2");
    QTest::addColumn<TDot>("C1");
    QTest::addColumn<TDot>("C2");
    // Each control handle sits a fifth of the chord's length off its end, at right angles, on
    // opposite sides: the 100-long chord gives offsets of 20, the 200-long one offsets of 40.
    QTest::newRow("left to right") << TDot{0, 0} << TDot{100, 0} << TDot{0, -20} << TDot{100, 20};
    QTest::newRow("longer, downwards")
        << TDot{10, 10} << TDot{10, 210} << TDot{50, 10} << TDot{-30, 210};
  }
  void bezierTemplate() {
    QFETCH(TDot, P1);
    QFETCH(TDot, P2);
    QFETCH(TDot, C1);
    QFETCH(TDot, C2);
    TComponent Window(nullptr);
    TDiagramBezier B(&Window);
    SetHandles(&B, {P1, P2});
    // RecalcHandles turns the two ends into the four-handle template.
    B.RecalcHandles();
    const TDots H = HandleDots(&B);
    QCOMPARE(H.size(), 4);
    QCOMPARE(H[0], P1);
    QVERIFY(Near(H[1], C1, 1e-9));
    QVERIFY(Near(H[2], C2, 1e-9));
    QCOMPARE(H[3], P2);
  }

  void bezierHandles() {
    TDiagramFixture F;
    auto* B = new TDiagramBezier(&F.Window);
    B->SetDiagram(F.D);
    // Ends at (200, 50) and (300, 50), with the control handles straight above and below them.
    SetHandles(B, {{200, 50}, {200, 0}, {300, 100}, {300, 50}});
    // A control handle moves by the drag alone.
    DragHandle(B, 1, {5, -5});
    QCOMPARE(B->Handles()->Items(1)->OrPoint(), MakeDot(205, -5));
    QCOMPARE(B->Handles()->Items(2)->OrPoint(), MakeDot(300, 100));
    // An end moving carries the control handles along with the chord.
    B->SourceLinkPoint()->SetAnchorLink(F.Point());  // (200, 50) -> (100, 50)
    // The chord doubles from 100 to 200 and the control handles scale by 2 about the fixed target
    // (300, 50): (300, 100) becomes (300, 150), and the dragged (205, -5) becomes (300 - 190, 50 -
    // 110) = (110, -60).
    QVERIFY(Near(B->Handles()->Items(2)->OrPoint(), {300, 150}));
    QVERIFY(Near(B->Handles()->Items(1)->OrPoint(), {110, -60}));
    // The curve passes through the ends and bends away from the chord.
    QVERIFY(Hits(B, {100, 50}));
    QVERIFY(Hits(B, {300, 50}));
    double Far = 0;
    // Far is the largest vertical distance of any path point from the chord y = 50.
    for (TDot P : B->Points()) Far = std::max(Far, std::abs(P.Y - 50));
    QVERIFY(Far > 20);
  }

  // ---------------------------------------------------------------- line join

  void lineJoinDefaults() {
    TComponent Window(nullptr);
    TDiagramLineJoin J(&Window);
    // A new join is a 20 x 20 square with a single link point.
    QCOMPARE(J.Width(), 20.0);
    QCOMPARE(J.Height(), 20.0);
    QCOMPARE(J.Restrictions(), ControlRestrictions({crNoResize, crNoRotation, crNoEdit}));
    QCOMPARE(J.LinkPoints()->Count(), 1);
    J.SetBoundsRect({40, 60, 60, 80});
    // The point sits at the centre of the bounds: ((40 + 60) / 2, (60 + 80) / 2) = (50, 70).
    QCOMPARE(J.LinkPoints()->Items(0)->DiagramPoint(), MakeDot(50, 70));
    QCOMPARE(J.Orientation(), aoNone);
    // An orientation set on the join is passed on to its link point.
    J.SetOrientation(aoUp);
    QCOMPARE(J.LinkPoints()->Items(0)->Orientation(), aoUp);
  }

  void lineJoinRidesOnALineEnd() {
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    auto* L = new TDiagramLine(&Window);
    L->SetDiagram(D);
    auto* J = new TDiagramLineJoin(&Window);
    // The bounds are centred on (100, 50), where the line's target end is.
    J->SetBoundsRect({90, 40, 110, 60});
    J->SetDiagram(D);
    J->SetAnchor(L);
    J->SetAnchorIndex(1);  // the line's target end, at (100, 50)
    // Anchor and index together attach the join's own link point to the line's target link point.
    QCOMPARE(J->LinkPoints()->Items(0)->AnchorLink(), L->TargetLinkPoint());
    // Each step, including a negative and a fractional one, must move the join exactly as far as
    // the line.
    for (TDot Step : {TDot{10, 5}, TDot{-30, 0}, TDot{0, 12.5}}) {
      const double X = J->Left(), Y = J->Top();
      L->MoveBy(Step.X, Step.Y);
      QCOMPARE(J->Left(), X + Step.X);
      QCOMPARE(J->Top(), Y + Step.Y);
    }
    // Another line anchored to the join follows it in turn.
    auto* Other = new TDiagramLine(&Window);
    Other->SetDiagram(D);
    // The chain runs line, join, other line: moving L must reach Other through the join.
    Other->SourceLinkPoint()->SetAnchorLink(J->LinkPoints()->Items(0));
    const TDot Centre = J->LinkPoints()->Items(0)->DiagramPoint();
    QCOMPARE(Other->SourceHandle()->OrPoint(), Centre);
    L->MoveBy(7, 0);
    QCOMPARE(Other->SourceHandle()->OrPoint(), MakeDot(Centre.X + 7, Centre.Y));
    // The line leaving releases the join, which then stays put.
    delete L;
    QCOMPARE(J->Anchor(), nullptr);
    QCOMPARE(J->AnchorIndex(), -1);
  }

  void lineJoinStreamsItsAnchor() {
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    auto* L = new TDiagramLine(&Window);
    L->SetDiagram(D);
    auto* J = new TDiagramLineJoin(&Window);
    J->SetDiagram(D);
    // A non-default orientation, so the round trip has to carry it.
    J->SetOrientation(aoLeft);
    J->SetAnchor(L);
    J->SetAnchorIndex(1);
    TComponent Window2(nullptr);
    TdgDiagram* D2 = RoundTrip(D, &Window2);
    QCOMPARE(D2->LinkCount(), 1);
    QCOMPARE(D2->BlockCount(), 1);
    // The join reloads as a block, the diagram's only one.
    auto* J2 = dynamic_cast<TDiagramLineJoin*>(D2->Blocks(0));
    QVERIFY(J2);
    // The anchor must resolve to the reloaded line, not to the original.
    QCOMPARE(J2->Anchor(), D2->Links(0));
    QCOMPARE(J2->AnchorIndex(), 1);
    QCOMPARE(J2->Orientation(), aoLeft);
    const double X = J2->Left();
    // Moving the reloaded line shows the join is attached again, not just pointing at it.
    D2->Links(0)->MoveBy(4, 0);
    QCOMPARE(J2->Left(), X + 4);
  }
};

QTEST_MAIN(TestLineKinds)
#include "tst_linekinds.moc"
