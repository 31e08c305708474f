/*
 * Exercises a diagram line: its default shape, how its anchored ends follow, release and report
 * their blocks, the move, end-drag, insert and cursor-state editing steps, hit testing and extent,
 * text-cell layout in each mode, drawing and arrow assignment. Most tests either build a bare line
 * owned by a plain component or use TLinked, where two blocks and a line join one diagram before
 * the line's ends are anchored. TPointBlock streams its link points and stays registered for the
 * whole run, so a saved diagram can be loaded back with its anchors. SetHandles lays a line out
 * through explicit handles, and HandleDots and Near read positions back for comparison.
 */
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LineArrows.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "platform/Canvas.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <memory>

// Registers TDot and TSquare as metatypes so they can serve as data-driven test columns read back
// with QFETCH.
Q_DECLARE_METATYPE(TDot)
Q_DECLARE_METATYPE(TSquare)

namespace {

// Equal within 1e-9 on each axis, so positions reached through rotation or resizing can match an
// expected dot despite floating-point rounding.
bool Near(TDot A, TDot B) {
  return std::abs(A.X - B.X) < 1e-9 && std::abs(A.Y - B.Y) < 1e-9;
}

// Handle positions in handle order; for a plain two-handle line the first is the source end and
// the last the target end, as newLine shows.
QList<TDot> HandleDots(const TCustomDiagramLine* L) {
  QList<TDot> R;
  for (int I = 0; I < L->Handles()->Count(); ++I) R << L->Handles()->Items(I)->OrPoint();
  return R;
}

// Two blocks joined by one line: the source end on A's point 0 at (100, 50),
// the target end on B's point 0 at (300, 50).
struct TLinked {
  TComponent Window{nullptr};
  TdgDiagram* D = new TdgDiagram(&Window);
  TDiagramBlock* A = new TDiagramBlock(&Window);
  TDiagramBlock* B = new TDiagramBlock(&Window);
  TDiagramLine* L = new TDiagramLine(&Window);
  // A spans (0, 0)-(100, 100) and B (300, 0)-(400, 100); the points added here end up at (100, 50)
  // on A's right edge and (300, 50) on B's left edge.
  TLinked() {
    A->SetWidth(100);
    A->SetHeight(100);
    A->LinkPoints()->Add(100, 50);
    B->SetLeft(300);
    B->SetWidth(100);
    B->SetHeight(100);
    B->LinkPoints()->Add(0, 50);
    A->SetDiagram(D);
    B->SetDiagram(D);
    L->SetDiagram(D);
    L->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
  }
};

// A block that streams its link points.
class TPointBlock : public TDiagramBlock {
  T_CLASS(TPointBlock)
 public:
  using TDiagramBlock::TDiagramBlock;
  // Adds a LinkPoints property written and read as a collection, so a saved and reloaded block has
  // link points for a loaded line to anchor to.
  void DefineProperties(TFiler* Filer) override {
    TDiagramBlock::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("LinkPoints"), [this](TReader* R) { R->ReadCollection(LinkPoints()); },
        [this](TWriter* W) { W->WriteCollection(LinkPoints()); }, true);
  }
};

// A free line through the given handles (plain layout for two, extra handles
// appended as corners).
void SetHandles(TCustomDiagramLine* L, const QList<TDot>& Dots) {
  L->Handles()->BeginUpdate();
  L->Handles()->Clear();
  // Every handle is added as a size handle with the same cursor; an empty list leaves the line
  // with no handles at all, the case controlRect checks.
  for (TDot P : Dots) L->Handles()->Add(P.X, P.Y, crSizeNWSE, 0, hsSize);
  L->Handles()->EndUpdate();
}

QImage Snapshot(int W, int H) {
  QImage I(W, H, QImage::Format_RGB32);
  I.fill(Qt::white);
  return I;
}

}  // namespace

const TClassInfo& TPointBlock::StaticClassInfo() {
  // Class info with TDiagramBlock as parent, marked creatable; once registered in initTestCase,
  // loading a stream can recreate TPointBlock instances.
  static const TClassInfo Info =
      TClassBuilder<TPointBlock>("TPointBlock", &TDiagramBlock::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

class TestLine : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { RegisterClass(TPointBlock::StaticClassInfo()); }
  void cleanupTestCase() { UnRegisterClass(TPointBlock::StaticClassInfo()); }

  // ---------------------------------------------------------------- construction

  void newLine() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    QCOMPARE(HandleDots(&L), (QList<TDot>{{0, 0}, {100, 50}}));
    QCOMPARE(L.LinkPoints()->Count(), 2);
    QVERIFY(L.SourceLinkPoint()->CanAnchor());
    QCOMPARE(L.SourceLinkPoint()->DiagramPoint(), MakeDot(0, 0));
    QCOMPARE(L.TargetLinkPoint()->DiagramPoint(), MakeDot(100, 50));
    QCOMPARE(L.Points(), (TDotArray{{0, 0}, {100, 50}}));
    QCOMPARE(L.TextCellsMode(), tmSingle);
    QCOMPARE(L.TextCells()->Count(), 1);
    QCOMPARE(L.LineStyle(), lsLine);
    QCOMPARE(L.TargetArrow()->Shape(), asNone);
    QCOMPARE(L.TargetArrow()->Width(), 10);
    QCOMPARE(L.Pen()->Color(), clBlack);
    QCOMPARE(L.HandleLinkPoint(L.TargetHandle()), L.TargetLinkPoint());
    QCOMPARE(L.HandleLinkPoint(nullptr), static_cast<TLinkPoint*>(nullptr));
    QVERIFY(L.HasAnchorableLinkPoints());
  }

  // ---------------------------------------------------------------- following anchors

  void endsFollowTheirBlock_data() {
    QTest::addColumn<QString>("Change");
    QTest::addColumn<TDot>("Source");
    // Expected source positions for A's point at (100, 50): moving by (10, 20) gives (110, 70);
    // Left 25 gives (125, 50); width 200 carries the right-edge point to (200, 50); 90 degrees
    // matches turning the offset (50, 0) about A's centre (50, 50) to (0, 50), giving (50, 100).
    QTest::newRow("move") << "move" << MakeDot(110, 70);
    QTest::newRow("left") << "left" << MakeDot(125, 50);
    QTest::newRow("resize") << "resize" << MakeDot(200, 50);
    QTest::newRow("rotate") << "rotate" << MakeDot(50, 100);
  }
  void endsFollowTheirBlock() {
    QFETCH(QString, Change);
    QFETCH(TDot, Source);
    TLinked F;
    QCOMPARE(HandleDots(F.L), (QList<TDot>{{100, 50}, {300, 50}}));
    TStretchHandle* Kept = F.L->SourceHandle();
    if (Change == "move") F.A->MoveBy(10, 20);
    if (Change == "left") F.A->SetLeft(25);
    if (Change == "resize") F.A->SetWidth(200);
    if (Change == "rotate") F.A->SetAngle(90);
    QVERIFY(Near(F.L->SourceHandle()->OrPoint(), Source));
    QVERIFY(Near(F.L->Points().front(), Source));
    QCOMPARE(F.L->TargetHandle()->OrPoint(), MakeDot(300, 50));
    // The handle objects survive the layout.
    QCOMPARE(F.L->SourceHandle(), Kept);
  }

  void blockLeavingReleasesItsEnds_data() {
    QTest::addColumn<bool>("Destroy");
    QTest::newRow("leaves the diagram") << false;
    QTest::newRow("destroyed") << true;
  }
  // B leaves the diagram or is deleted; either way the target end loses its anchor, with
  // AnchorIndex back to -1, and B's own OnLinkRemoved reports L exactly once.
  void blockLeavingReleasesItsEnds() {
    QFETCH(bool, Destroy);
    TLinked F;
    QList<TCustomDiagramLine*> Removed;
    F.B->OnLinkRemoved = [&](TPersistent*, TDiagramControl*, TCustomDiagramLine* L, TLinkPoint*) {
      Removed << L;
    };
    if (Destroy)
      delete F.B;
    else
      F.B->SetDiagram(nullptr);
    TLinkPoint* T = F.L->TargetLinkPoint();
    QCOMPARE(T->Anchor(), static_cast<TDiagramControl*>(nullptr));
    QCOMPARE(T->AnchorIndex(), -1);
    QCOMPARE(Removed, (QList<TCustomDiagramLine*>{F.L}));
    // The end stays where it was; the source end keeps its block.
    QCOMPARE(F.L->TargetHandle()->OrPoint(), MakeDot(300, 50));
    QCOMPARE(F.L->SourceLinkPoint()->Anchor(), F.A);
    // B's point can only be read when B still exists.
    if (!Destroy) QCOMPARE(F.B->LinkPoints()->Items(0)->AnchoredCount(), 0);
  }

  // Deleting the line reports each anchored end through the diagram's OnLinkRemoved, source end at
  // A first, then target end at B, and leaves both points unanchored and the diagram without
  // links.
  void destroyedLineReportsItsLinks() {
    TLinked F;
    QList<QPair<TDiagramControl*, TCustomDiagramLine*>> Removed;
    F.D->OnLinkRemoved = [&](TPersistent*, TDiagramControl* C, TCustomDiagramLine* L, TLinkPoint*) {
      Removed << qMakePair(C, L);
    };
    TCustomDiagramLine* Line = F.L;
    delete F.L;
    QCOMPARE(Removed.size(), 2);
    QCOMPARE(Removed[0].first, F.A);
    QCOMPARE(Removed[0].second, Line);
    QCOMPARE(Removed[1].first, F.B);
    QCOMPARE(F.A->LinkPoints()->Items(0)->AnchoredCount(), 0);
    QCOMPARE(F.B->LinkPoints()->Items(0)->AnchoredCount(), 0);
    QCOMPARE(F.D->LinkCount(), 0);
    QCOMPARE(F.D->LinkBetweenBlocks(F.A, F.B), static_cast<TCustomDiagramLine*>(nullptr));
  }

  // LinkBetweenBlocks finds the line in either argument order; a null block, or a line with one
  // end released, means the blocks are not linked.
  void linkBetweenBlocks() {
    TLinked F;
    QCOMPARE(F.D->LinkBetweenBlocks(F.A, F.B), F.L);
    QCOMPARE(F.D->LinkBetweenBlocks(F.B, F.A), F.L);
    QVERIFY(F.D->AreBlocksLinked(F.A, F.B));
    QVERIFY(!F.D->AreBlocksLinked(F.A, nullptr));
    F.L->TargetLinkPoint()->SetAnchorLink(nullptr);
    QVERIFY(!F.D->AreBlocksLinked(F.A, F.B));
  }

  // A line stored before its blocks still finds them when the stream is read.
  void anchorsSurviveStreamOrder() {
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    // L joins D first, so it is DControls(0) and is saved ahead of both blocks; its anchors must
    // then be resolved to blocks read later.
    auto* L = new TDiagramLine(&Window);
    L->SetDiagram(D);
    auto* A = new TPointBlock(&Window);
    A->SetWidth(100);
    A->SetHeight(100);
    A->LinkPoints()->Add(100, 50);
    A->SetDiagram(D);
    auto* B = new TPointBlock(&Window);
    B->SetLeft(300);
    // B has two points and the target end uses the second, so the loaded anchor must land on
    // Items(1), not simply on the first point.
    B->LinkPoints()->Add(0, 0);
    B->LinkPoints()->Add(0, 100);
    B->SetDiagram(D);
    L->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(1));
    L->TargetArrow()->SetShape(asSolidArrow);
    QCOMPARE(D->DControls(0), L);

    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    D->SaveToStream(&Stream, true);
    QVERIFY(Stream.data().indexOf("Handles") > 0);

    TComponent Window2(nullptr);
    auto* D2 = new TdgDiagram(&Window2);
    Stream.seek(0);
    D2->LoadFromStream(&Stream, true);
    QCOMPARE(D2->LinkCount(), 1);
    QCOMPARE(D2->BlockCount(), 2);
    TCustomDiagramLine* L2 = D2->Links(0);
    // The blocks come back as TPointBlock, which relies on the class registered in initTestCase.
    auto* A2 = dynamic_cast<TPointBlock*>(D2->Blocks(0));
    auto* B2 = dynamic_cast<TPointBlock*>(D2->Blocks(1));
    QVERIFY(A2 && B2);
    QCOMPARE(L2->LinkPoints()->Count(), 2);
    QCOMPARE(L2->SourceLinkPoint()->AnchorLink(), A2->LinkPoints()->Items(0));
    QCOMPARE(L2->TargetLinkPoint()->AnchorLink(), B2->LinkPoints()->Items(1));
    // The link is restored from both sides: B2's point lists the loaded target end as its first
    // anchored item.
    QCOMPARE(B2->LinkPoints()->Items(1)->GetAnchoredItem(0), L2->TargetLinkPoint());
    QCOMPARE(HandleDots(L2), (QList<TDot>{{100, 50}, {300, 50}}));
    QCOMPARE(L2->TargetArrow()->Shape(), asSolidArrow);
    // The loaded line follows the loaded block.
    B2->MoveBy(0, 10);
    QCOMPARE(L2->TargetHandle()->OrPoint(), MakeDot(300, 60));
  }

  // ---------------------------------------------------------------- editing protocol

  void moveKeepsOnlyAnchorsThatMoveAlong_data() {
    QTest::addColumn<bool>("Requires");
    QTest::newRow("free line") << false;
    QTest::newRow("requires connections") << true;
  }
  // A and the line are selected, B is not; after both handles move by (10, 20),
  // DetachFromUnselected keeps the anchor on selected A and drops the one on B, unless the line
  // requires connections, in which case B keeps the target end although it has moved off B's
  // point.
  void moveKeepsOnlyAnchorsThatMoveAlong() {
    QFETCH(bool, Requires);
    TLinked F;
    F.L->SetRequiresConnections(Requires);
    F.A->SetSelected(true);
    F.L->SetSelected(true);
    F.L->BeginMove();
    TControlMoveInfo Info;
    Info.Action = caMoved;
    Info.Delta = {10, 20};
    F.L->UpdateMove(Info);
    QCOMPARE(HandleDots(F.L), (QList<TDot>{{110, 70}, {310, 70}}));
    F.L->DetachFromUnselected();
    QCOMPARE(F.L->SourceLinkPoint()->Anchor(), F.A);
    QCOMPARE(F.L->TargetLinkPoint()->Anchor(), Requires ? F.B : nullptr);
    QCOMPARE(F.B->LinkPoints()->Items(0)->AnchoredCount(), Requires ? 1 : 0);
  }

  void moveBy() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    L.MoveBy(5, -5);
    QCOMPARE(HandleDots(&L), (QList<TDot>{{5, -5}, {105, 45}}));
    QCOMPARE(L.Points(), (TDotArray{{5, -5}, {105, 45}}));
  }

  // Dragging the target end onto Free, B's second point at (300, 100), re-anchors it there and the
  // end snaps to that point, ignoring the (7, 7) delta; B's first point loses its anchored end.
  void draggingAnEnd() {
    TLinked F;
    TLinkPoint* Free = F.B->LinkPoints()->Add(0, 100);
    F.L->BeginHandleMove();
    THandleMoveInfo Info;
    Info.AHandle = F.L->TargetHandle();
    Info.Action = haMoved;
    Info.AnchorPoint = Free;
    Info.Delta = {7, 7};
    F.L->UpdateHandleMove(Info);
    QCOMPARE(F.L->TargetLinkPoint()->AnchorLink(), Free);
    QCOMPARE(F.L->TargetHandle()->OrPoint(), MakeDot(300, 100));
    QCOMPARE(F.B->LinkPoints()->Items(0)->AnchoredCount(), 0);

    // Into empty space: released, moved by the delta.
    Info.AHandle = F.L->TargetHandle();
    Info.AnchorPoint = nullptr;
    Info.Delta = {-50, 10};
    F.L->UpdateHandleMove(Info);
    QCOMPARE(F.L->TargetLinkPoint()->Anchor(), static_cast<TDiagramControl*>(nullptr));
    QCOMPARE(F.L->TargetHandle()->OrPoint(), MakeDot(250, 110));
    QCOMPARE(F.L->SourceLinkPoint()->Anchor(), F.A);

    // A control that makes its own link points is left to the editor.
    F.B->SetAutoCreateLinkPoints(true);
    Info.AHandle = F.L->TargetHandle();
    Info.AnchorPoint = Free;
    Info.DControl = F.B;
    // With AutoCreateLinkPoints on and B as the target control, the end is put at Free's position
    // (300, 100) but left unanchored.
    F.L->UpdateHandleMove(Info);
    QCOMPARE(F.L->TargetLinkPoint()->Anchor(), static_cast<TDiagramControl*>(nullptr));
    QCOMPARE(F.L->TargetHandle()->OrPoint(), MakeDot(300, 100));
  }

  void insert_data() {
    QTest::addColumn<bool>("Clicked");
    QTest::addColumn<TDot>("End");
    // P1 is (10, 20): a click gives the target (110, 70), which equals P1 plus the fresh line's
    // (100, 50) span, while a drag ends it at P2 (40, 90).
    QTest::newRow("click") << true << MakeDot(110, 70);
    QTest::newRow("drag") << false << MakeDot(40, 90);
  }
  void insert() {
    QFETCH(bool, Clicked);
    QFETCH(TDot, End);
    TLinked F;
    TDiagramLine L(&F.Window);
    TControlInsertInfo Info;
    Info.Action = iaInserted;
    Info.P1 = {10, 20};
    Info.P2 = {40, 90};
    Info.Clicked = Clicked;
    Info.AnchorPoint1 = F.A->LinkPoints()->Items(0);
    L.UpdateInsert(Info);
    QCOMPARE(L.SourceLinkPoint()->AnchorLink(), F.A->LinkPoints()->Items(0));
    QCOMPARE(L.TargetLinkPoint()->Anchor(), static_cast<TDiagramControl*>(nullptr));
    // The anchored source end snaps onto its point; the target is where it was put.
    QCOMPARE(HandleDots(&L), (QList<TDot>{{100, 50}, End}));
  }

  // A position-cursor move only records the delta: the handles stay put until BeginCursorState
  // shifts them and the text cell by (100, 0), and EndCursorState puts both back.
  void cursorStateShowsTheDraggedShape() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    const TSquare Cell = L.TextCells()->Items(0)->BoundsRect();
    L.BeginMove();
    TControlMoveInfo Info;
    Info.Action = caPositionCursor;
    Info.Delta = {100, 0};
    L.UpdateMove(Info);
    QCOMPARE(HandleDots(&L), (QList<TDot>{{0, 0}, {100, 50}}));
    L.BeginCursorState();
    QCOMPARE(HandleDots(&L), (QList<TDot>{{100, 0}, {200, 50}}));
    QCOMPARE(L.TextCells()->Items(0)->BoundsRect(), OffsetSquare(Cell, 100, 0));
    L.EndCursorState();
    QCOMPARE(HandleDots(&L), (QList<TDot>{{0, 0}, {100, 50}}));
    QCOMPARE(L.TextCells()->Items(0)->BoundsRect(), Cell);
  }

  // ---------------------------------------------------------------- hit test and extent

  void hitTest_data() {
    QTest::addColumn<TDot>("From");
    QTest::addColumn<TDot>("To");
    QTest::addColumn<TPoint>("Probe");
    QTest::addColumn<bool>("Hit");
    // The band around a segment reaches 5 units to either side: at 5 the probe hits, at 6 it
    // misses. On the diagonal, (53, 50) lies about 2.1 from the line and hits; (103, 103) is about
    // 4.2 from the end (100, 100) yet misses, so the band does not round out beyond the end.
    const TDot V1{50, 0}, V2{50, 100}, H1{0, 50}, H2{100, 50}, D1{0, 0}, D2{100, 100};
    QTest::newRow("vertical, 5 left") << V1 << V2 << TPoint{45, 50} << true;
    QTest::newRow("vertical, 5 right") << V1 << V2 << TPoint{55, 50} << true;
    QTest::newRow("vertical, 6 right") << V1 << V2 << TPoint{56, 50} << false;
    QTest::newRow("horizontal, 5 above") << H1 << H2 << TPoint{50, 45} << true;
    QTest::newRow("horizontal, 5 below") << H1 << H2 << TPoint{50, 55} << true;
    QTest::newRow("horizontal, 6 below") << H1 << H2 << TPoint{50, 56} << false;
    QTest::newRow("diagonal, on it") << D1 << D2 << TPoint{50, 50} << true;
    QTest::newRow("diagonal, near") << D1 << D2 << TPoint{53, 50} << true;
    QTest::newRow("diagonal, past its end") << D1 << D2 << TPoint{103, 103} << false;
    QTest::newRow("diagonal, far") << D1 << D2 << TPoint{80, 20} << false;
  }
  void hitTest() {
    QFETCH(TDot, From);
    QFETCH(TDot, To);
    QFETCH(TPoint, Probe);
    QFETCH(bool, Hit);
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    SetHandles(&L, {From, To});
    QCOMPARE(L.PointInControl(Probe), Hit);
  }

  void selectableTextCellsTakePart() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    SetHandles(&L, {{0, 0}, {100, 0}});
    const TPoint InCell{150, -50};  // the cell spans (-100, -60)-(200, 40)
    // Until text cells are selectable, a point inside the cell misses and ControlRect covers only
    // the line; afterwards both include the cell.
    QVERIFY(!L.PointInControl(InCell));
    QCOMPARE(L.ControlRect(), MakeSquare(0, 0, 100, 0));
    L.SetSelectableTextCells(true);
    QVERIFY(L.PointInControl(InCell));
    QCOMPARE(L.ControlRect(), MakeSquare(-100, -60, 200, 40));
  }

  void controlRect() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    SetHandles(&L, {{10, 20}, {30, 5}});
    // ControlRect is the box of the handles, min and max per axis: (10, 20) and (30, 5) give (10,
    // 5)-(30, 20).
    QCOMPARE(L.ControlRect(), MakeSquare(10, 5, 30, 20));
    QCOMPARE(L.SurroundRect(), L.ControlRect());
    SetHandles(&L, {});
    const TSquare Empty = L.ControlRect();
    // With no handles the rectangle comes out inverted, left past right and top past bottom.
    QVERIFY(Empty.Left > Empty.Right && Empty.Top > Empty.Bottom);
  }

  // ---------------------------------------------------------------- text cells

  void singleCell_data() {
    QTest::addColumn<TDot>("From");
    QTest::addColumn<TDot>("To");
    QTest::addColumn<int>("Offset");
    QTest::addColumn<TSquare>("Bounds");
    // The cell is 300 by 100 around the line's midpoint moved Offset units to the left of the
    // direction of travel: left to right, (50, 0) becomes (50, -10), giving (-100, -60)-(200, 40);
    // reversed, it moves below; downwards with offset 0 it sits on (0, 30); a zero-length line
    // keeps (7, 7) unshifted.
    QTest::newRow("left to right")
        << MakeDot(0, 0) << MakeDot(100, 0) << 10 << MakeSquare(-100, -60, 200, 40);
    QTest::newRow("right to left")
        << MakeDot(100, 0) << MakeDot(0, 0) << 10 << MakeSquare(-100, -40, 200, 60);
    QTest::newRow("downwards, offset 0")
        << MakeDot(0, 0) << MakeDot(0, 60) << 0 << MakeSquare(-150, -20, 150, 80);
    QTest::newRow("zero length") << MakeDot(7, 7) << MakeDot(7, 7) << 10
                                 << MakeSquare(-143, -43, 157, 57);
  }
  void singleCell() {
    QFETCH(TDot, From);
    QFETCH(TDot, To);
    QFETCH(int, Offset);
    QFETCH(TSquare, Bounds);
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    L.SetCenterTextCellOffset(Offset);
    L.TextCells()->Add();  // surplus cells go
    SetHandles(&L, {From, To});
    QCOMPARE(L.TextCells()->Count(), 1);
    QCOMPARE(L.TextCells()->Items(0)->BoundsRect(), Bounds);
  }

  void centreCellOnAPolyline() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    // Length 140: the middle lies 30 down the second segment, at (40, 30);
    // left of a downward segment is +X.
    SetHandles(&L, {{0, 0}, {40, 0}, {40, 100}});
    QCOMPARE(L.TextCells()->Items(0)->BoundsRect(), MakeSquare(-100, -20, 200, 80));
  }

  void segmentCells() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    L.SetTextCellsMode(tmSegments);
    // One cell per segment, centred on its midpoint: (50, 0) for the first and (100, 25) for the
    // second; dropping to a single segment leaves one cell, centred on (150, 50).
    SetHandles(&L, {{0, 0}, {100, 0}, {100, 50}});
    QCOMPARE(L.TextCells()->Count(), 2);
    QCOMPARE(L.TextCells()->Items(0)->BoundsRect(), MakeSquare(-50, -15, 150, 15));
    QCOMPARE(L.TextCells()->Items(1)->BoundsRect(), MakeSquare(0, 0, 200, 50));
    QCOMPARE(L.TextCells()->Items(1)->VertAlign(), vaCenter);
    SetHandles(&L, {{0, 0}, {300, 100}});
    QCOMPARE(L.TextCells()->Count(), 1);
    QCOMPARE(L.TextCells()->Items(0)->BoundsRect(), MakeSquare(0, 0, 300, 100));
  }

  void specificCells() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    SetHandles(&L, {{0, 0}, {100, 0}});
    // Five named cells; the source cell is 400 by 100 and starts 20 past the source end at x = 20,
    // the target cell ends 20 before the target end at x = 80, and each sits 10 off the line.
    L.SetTextCellsMode(tmSpecific);
    QCOMPARE(L.TextCells()->Count(), 5);
    QCOMPARE(L.TextCells()->Items(0), L.CenterTextCell());
    // A new centre cell keeps the top alignment of a plain cell.
    QCOMPARE(L.CenterTextCell()->BoundsRect(), MakeSquare(-100, -20, 200, 80));
    // Source and target cells above a left-to-right line, the others below.
    QCOMPARE(L.SourceTextCell()->BoundsRect(), MakeSquare(20, -110, 420, -10));
    QCOMPARE(L.SourceTextCell()->Alignment(), taLeftJustify);
    QCOMPARE(L.SourceTextCell()->VertAlign(), vaBottom);
    QCOMPARE(L.TargetTextCell()->BoundsRect(), MakeSquare(-320, -110, 80, -10));
    QCOMPARE(L.TargetTextCell()->Alignment(), taRightJustify);
    QCOMPARE(L.AltSourceTextCell()->BoundsRect(), MakeSquare(20, 10, 420, 110));
    QCOMPARE(L.AltSourceTextCell()->VertAlign(), vaTop);
    QCOMPARE(L.AltTargetTextCell()->BoundsRect(), MakeSquare(-320, 10, 80, 110));

    // A freed cell clears its reference; the next layout brings it back.
    delete L.TargetTextCell();
    QCOMPARE(L.TargetTextCell(), static_cast<TTextCell*>(nullptr));
    L.MoveBy(0, 0);
    L.RecalcHandles();
    QVERIFY(L.TargetTextCell());
    QCOMPARE(L.TextCells()->Count(), 5);

    L.SetTextCellsMode(tmSingle);
    QCOMPARE(L.CenterTextCell(), static_cast<TTextCell*>(nullptr));
    QCOMPARE(L.SourceTextCell(), static_cast<TTextCell*>(nullptr));
    QCOMPARE(L.TextCells()->Count(), 1);
  }

  void manualCellsStayPut() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    L.SetTextCellsMode(tmManual);
    // SetBounds(1, 2, 3, 4) yields (1, 2)-(4, 6), so its arguments are left, top, width and
    // height; a manual cell keeps them when the line moves.
    L.TextCells()->Items(0)->SetBounds(1, 2, 3, 4);
    L.MoveBy(50, 50);
    QCOMPARE(L.TextCells()->Items(0)->BoundsRect(), MakeSquare(1, 2, 4, 6));
  }

  // ---------------------------------------------------------------- drawing

  void cursorDrawnTwiceIsErased() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    SetHandles(&L, {{10, 10}, {90, 10}});
    QImage Image = Snapshot(100, 40);
    const QImage Before = Image.copy();
    TCanvas C;
    C.BeginPaint(&Image);
    L.DrawLineCursor(&C, L.Handles());
    C.EndPaint();
    QVERIFY(Image != Before);
    QVERIFY(QColor(Image.pixel(50, 30)) == Qt::white);
    C.BeginPaint(&Image);
    L.DrawLineCursor(&C, L.Handles());
    C.EndPaint();
    QCOMPARE(Image, Before);
    // The canvas keeps its own pen.
    QCOMPARE(C.Pen()->Mode(), pmCopy);
  }

  void paintDrawsLineAndArrow() {
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    D->SetGraphicLib(dglGDI);
    TDiagramLine L(&Window);
    L.SetDiagram(D);
    SetHandles(&L, {{10, 20}, {100, 20}});
    QVERIFY(!L.DgrDrawer());
    auto Render = [&] {
      QImage Image = Snapshot(120, 40);
      TCanvas C;
      C.BeginPaint(&Image);
      // Pixel checks go through the canvas position of the client origin, so they hold whatever
      // offset the diagram applies.
      const TDot Origin = D->ClientToCanvas(TDot{0, 0});
      L.PaintControl(&C, nullptr);
      C.EndPaint();
      return std::make_pair(Image, Origin);
    };
    auto [Plain, O] = Render();
    auto At = [O = O](const QImage& I, int X, int Y) {
      return QColor(I.pixel(X + int(O.X), Y + int(O.Y)));
    };
    QVERIFY(At(Plain, 50, 20) == Qt::black);
    QVERIFY(At(Plain, 94, 17) == Qt::white);
    L.TargetArrow()->SetShape(asSolidArrow);
    auto [Arrowed, O2] = Render();
    Q_UNUSED(O2);
    QVERIFY(At(Arrowed, 50, 20) == Qt::black);
    QVERIFY(At(Arrowed, 94, 18) == Qt::black);  // inside the head (100,20) (90,15) (90,25)
    QVERIFY(At(Arrowed, 94, 12) == Qt::white);
  }

  // ---------------------------------------------------------------- arrows

  void arrowAssign() {
    TComponent Window(nullptr);
    TDiagramLine L(&Window);
    // Assigning copies shape, width, height and brush colour but not ShowGuide, and the arrow
    // still reports L as its line.
    TLineArrow Other(nullptr);
    Other.SetShape(asDiamond);
    Other.SetWidth(14);
    Other.SetHeight(6);
    Other.SetShowGuide(true);
    Other.Brush()->SetColor(clRed);
    L.SetSourceArrow(&Other);
    QCOMPARE(L.SourceArrow()->Shape(), asDiamond);
    QCOMPARE(L.SourceArrow()->Width(), 14);
    QCOMPARE(L.SourceArrow()->Height(), 6);
    QCOMPARE(L.SourceArrow()->Brush()->Color(), clRed);
    QVERIFY(!L.SourceArrow()->ShowGuide());
    QCOMPARE(L.SourceArrow()->DiagramLine(), &L);
  }
};

QTEST_MAIN(TestLine)
#include "tst_line.moc"
