/*
 * Tests the path from a diagram to a layout area and back. The layout ApplyLayout receives is
 * TScriptLayout, whose Execute only runs the test's Body lambda. So a test can read the area built
 * from the editor (its blocks, their Obj and its connections) or change it, and then check what
 * the editor wrote back. The checks cover rounding, positions applied while sizes are ignored,
 * line ends following their blocks, failed layouts leaving blocks in place, step reports to the
 * executer, group members and blocks that are outside the diagram. Several tests also check that a
 * layout leaves no undo entry.
 */
#include "LayoutFixture.h"
#include "layout/DiagramLayout.h"
#include "layout/LayoutArea.h"
#include "layout/LayoutExecuter.h"

#include <QtTest>
#include <functional>

namespace {

// Runs Body on the area it is given.
class TScriptLayout : public TDiagramLayout {
 public:
  // When empty, Execute leaves the area untouched, as in unchangedAreaLeavesBlocksInPlace.
  std::function<void(TScriptLayout*, TLayoutArea*)> Body;
  void Execute(TLayoutArea* Area) override {
    // Body gets the layout itself so it can call DoApplyNodes, which the using line below makes
    // public.
    if (Body) Body(this, Area);
  }
  using TDiagramLayout::DoApplyNodes;
};

// The area's connections as "From>To" by the blocks' names.
QStringList Connections(const TLayoutArea* Area) {
  // One entry per connection in area order, plus an extra "Obj set" after any connection that
  // carries an Obj. No expected list contains that entry, so the tests also check that connections
  // get no Obj.
  QStringList R;
  for (int I = 0; I < Area->ConnectionCount(); ++I) {
    const TLayoutConnection* C = Area->Connections(I);
    // Reads the name through the block's Obj as a diagram control, so every connection end in
    // these tests must be a named diagram block.
    auto Name = [](const TLayoutBlock* B) {
      return static_cast<const TComponent*>(static_cast<const TDiagramControl*>(
                                                 AsClass<TDiagramControl>(B->Obj)))
          ->Name();
    };
    R << Name(C->FromBlock) + ">" + Name(C->ToBlock);
    if (C->Obj) R << "Obj set";
  }
  return R;
}

// Where the chosen end of the line sits, in diagram coordinates.
TDot EndPoint(const TCustomDiagramLine* L, bool ASource) {
  return (ASource ? L->SourceLinkPoint() : L->TargetLinkPoint())->DiagramPoint();
}

}  // namespace

// Slots ending in _data give the rows for the slot of the same name.
class TestLayoutFramework : public QObject {
  Q_OBJECT
 private slots:
  void areaFromDiagram_data();
  void areaFromDiagram();
  void areaRoundsHalvesToEven_data();
  void areaRoundsHalvesToEven();
  void unchangedAreaLeavesBlocksInPlace();
  void positionsWrittenBackLinesFollow();
  void failingLayoutWritesNothing_data();
  void failingLayoutWritesNothing();
  void stepsReachOnLayoutStep();
  void groupMembersKeepTheirLayoutPositions();
  void blocksGoneFromDiagramAreSkipped();
};

void TestLayoutFramework::areaFromDiagram_data() {
  QTest::addColumn<QString>("Setup");
  QTest::addColumn<QStringList>("Expected");
  QTest::newRow("one line") << "A-B" << QStringList{"A>B"};
  QTest::newRow("direction follows source") << "B-A" << QStringList{"B>A"};
  QTest::newRow("free target end") << "A-" << QStringList{};
  QTest::newRow("free source end") << "-B" << QStringList{};
  QTest::newRow("two lines, same blocks") << "A-B,B-A" << QStringList{"A>B", "B>A"};
  QTest::newRow("loop") << "A-A" << QStringList{"A>A"};
  QTest::newRow("end on a line") << "A-B,A-L" << QStringList{"A>B"};
  QTest::newRow("line order") << "C-A,A-B,B-C" << QStringList{"C>A", "A>B", "B>C"};
}

// Setup: comma-separated lines "X-Y" from block X to block Y; an empty side
// is a free end, "L" the first line of the setup.
void TestLayoutFramework::areaFromDiagram() {
  // Example "A-B,A-L": the first piece makes a line from A to B and records it as "L". The second
  // makes a line from A whose target is anchored to that line's point 1. The area gets only "A>B".
  QFETCH(QString, Setup);
  QFETCH(QStringList, Expected);
  TLayoutFixture F;
  QMap<QString, TDiagramControl*> Named;
  for (QString N : {"A", "B", "C"}) {
    // Named.size() grows per block, so A, B and C get lefts 0, 100 and 200.
    TDiagramBlock* B = F.Block(100 * Named.size(), 0);
    B->SetName(N);
    Named[N] = B;
  }
  for (const QString& L : Setup.split(',')) {
    const QStringList Ends = L.split('-');
    // A missing or empty name gives null, so "A-" and "-B" make lines with a free end.
    TDiagramControl* From = Named.value(Ends[0]);
    TDiagramControl* To = Named.value(Ends[1]);
    // An end on a line takes that line's target point.
    TDiagramLine* Made = F.Line(From, To == Named.value("L") && To ? nullptr : To);
    if (Ends[1] == "L") {
      Made->TargetLinkPoint()->SetAnchorLink(Named["L"]->LinkPoints()->Items(1));
      QCOMPARE(Made->TargetLinkPoint()->Anchor(), Named["L"]);
    }
    // Only the first line of the setup becomes "L".
    if (!Named.contains("L")) Named["L"] = Made;
  }

  QStringList Got;
  QList<TPersistent*> Objs;
  TScriptLayout Layout;
  Layout.Body = [&](TScriptLayout*, TLayoutArea* Area) {
    Got = Connections(Area);
    for (int I = 0; I < Area->BlockCount(); ++I) Objs << Area->Blocks(I)->Obj;
  };
  F.Diagram->ApplyLayout(&Layout);
  QCOMPARE(Got, Expected);
  // Every block, in the editor's block order.
  QCOMPARE(Objs.size(), F.Diagram->BlockCount());
  // Each area block's Obj is the editor block it was made from.
  for (int I = 0; I < Objs.size(); ++I)
    QCOMPARE(Objs[I], static_cast<TPersistent*>(F.Diagram->Blocks(I)));
}

void TestLayoutFramework::areaRoundsHalvesToEven_data() {
  QTest::addColumn<double>("Value");
  QTest::addColumn<int>("Rounded");
  QTest::newRow("half down to even") << 10.5 << 10;
  QTest::newRow("half up to even") << 11.5 << 12;
  QTest::newRow("below half") << 2.4999 << 2;
  QTest::newRow("above half") << 2.5001 << 3;
  QTest::newRow("negative half") << -0.5 << 0;
  QTest::newRow("negative odd half") << -1.5 << -2;
}

void TestLayoutFramework::areaRoundsHalvesToEven() {
  QFETCH(double, Value);
  QFETCH(int, Rounded);
  TLayoutFixture F;
  TDiagramBlock* B = F.Block(0, 0);
  // Left, top, width and height all equal to Value.
  B->SetBoundsRect({Value, Value, 2 * Value, 2 * Value});
  TLayoutBlock Seen;
  TScriptLayout Layout;
  Layout.Body = [&](TScriptLayout*, TLayoutArea* Area) { Seen = *Area->Blocks(0); };
  F.Diagram->ApplyLayout(&Layout);
  // Width is 2*Value - Value, so 10.5 gives a width of 10.5, rounded to 10. 11.5 gives 12, and
  // -1.5 gives -2.
  QCOMPARE(Seen.Left, Rounded);
  QCOMPARE(Seen.Top, Rounded);
  QCOMPARE(Seen.Width, Rounded);
  QCOMPARE(Seen.Height, Rounded);
}

void TestLayoutFramework::unchangedAreaLeavesBlocksInPlace() {
  TLayoutFixture F;
  // The bounds start as {10.5, 20.25, 61, 61}.
  TDiagramBlock* A = F.Block(10.5, 20.25, 50.5, 40.75);
  TDiagramBlock* B = F.Block(200, 300);
  TDiagramLine* L = F.Line(A, B);
  // Cleared so that the final CanUndo reflects ApplyLayout alone.
  F.Diagram->ClearUndoStack();
  TScriptLayout Layout;
  F.Diagram->ApplyLayout(&Layout);
  // Positions snap to whole units; sizes are never written.
  QCOMPARE(A->BoundsRect(), (TSquare{10, 20, 60.5, 60.75}));
  QCOMPARE(B->BoundsRect(), (TSquare{200, 300, 250, 340}));
  QCOMPARE(EndPoint(L, true), A->LinkPoints()->Items(1)->DiagramPoint());
  QCOMPARE(EndPoint(L, false), B->LinkPoints()->Items(0)->DiagramPoint());
  QVERIFY(!F.Diagram->CanUndo());
}

void TestLayoutFramework::positionsWrittenBackLinesFollow() {
  TLayoutFixture F;
  TDiagramBlock* A = F.Block(0, 0);
  TDiagramBlock* B = F.Block(100, 0, 60, 30);
  TDiagramLine* L = F.Line(A, B);
  TDiagramLine* Free = F.Line(B, nullptr);
  const TDot FreeEnd = EndPoint(Free, false);
  TScriptLayout Layout;
  Layout.Body = [](TScriptLayout*, TLayoutArea* Area) {
    Area->Blocks(0)->Left = 300;
    Area->Blocks(0)->Top = 400;
    Area->Blocks(1)->Left = -20;
    Area->Blocks(1)->Top = 700;
    // Sizes given back by a layout are ignored.
    Area->Blocks(1)->Width = 999;
  };
  F.Diagram->ApplyLayout(&Layout);
  // A keeps its 50x40 size at 300,400. B keeps 60x30 despite the width of 999.
  QCOMPARE(A->BoundsRect(), (TSquare{300, 400, 350, 440}));
  QCOMPARE(B->BoundsRect(), (TSquare{-20, 700, 40, 730}));
  // A's bottom middle is 300 + 25 = 325 at y 440. B's top middle is -20 + 30 = 10 at y 700.
  QCOMPARE(EndPoint(L, true), (TDot{325, 440}));
  QCOMPARE(EndPoint(L, false), (TDot{10, 700}));
  // The free line's source follows B's bottom middle point, while its free target stays where it
  // was.
  QCOMPARE(EndPoint(Free, true), (TDot{10, 730}));
  QCOMPARE(EndPoint(Free, false), FreeEnd);
  QVERIFY(!F.Diagram->CanUndo());
}

void TestLayoutFramework::failingLayoutWritesNothing_data() {
  QTest::addColumn<bool>("Base");
  QTest::newRow("base layout") << true;
  QTest::newRow("layout raising after moving") << false;
}

void TestLayoutFramework::failingLayoutWritesNothing() {
  QFETCH(bool, Base);
  TLayoutFixture F;
  TDiagramBlock* A = F.Block(10, 20);
  TScriptLayout Script;
  Script.Body = [](TScriptLayout*, TLayoutArea* Area) {
    Area->Blocks(0)->Left = 500;
    throw ELayoutError("no layout");
  };
  TDiagramLayout Plain;
  // The plain base layout raises EAbstractError from its own Execute. Script moves block 0 and
  // then raises ELayoutError.
  TDiagramLayout* Layout = Base ? &Plain : static_cast<TDiagramLayout*>(&Script);
  int OwnCalls = 0;
  Layout->OnApplyNodes = [&](TDiagramLayout*, TLayoutArea*) { ++OwnCalls; };
  bool Raised = false;
  try {
    F.Diagram->ApplyLayout(Layout);
  } catch (const EAbstractError& E) {
    Raised = Base;
    QCOMPARE(E.Message(), QString("Abstract Error"));
  } catch (const ELayoutError&) {
    Raised = !Base;
  }
  QVERIFY(Raised);
  // A keeps its place {10, 20} and its 50x40 size, so nothing from the area was written.
  QCOMPARE(A->BoundsRect(), (TSquare{10, 20, 60, 60}));
  // The layout's own handler is back.
  QVERIFY(Layout->OnApplyNodes);
  // Called directly with a null area, which this test's handler ignores.
  Layout->OnApplyNodes(Layout, nullptr);
  QCOMPARE(OwnCalls, 1);
  // A missing layout is ignored.
  F.Diagram->ApplyLayout(nullptr);
  QCOMPARE(A->BoundsRect(), (TSquare{10, 20, 60, 60}));
}

void TestLayoutFramework::stepsReachOnLayoutStep() {
  TLayoutFixture F;
  TDiagramBlock* A = F.Block(0, 0);
  TScriptLayout Layout;
  int OwnCalls = 0;
  Layout.OnApplyNodes = [&](TDiagramLayout*, TLayoutArea*) { ++OwnCalls; };
  Layout.Body = [](TScriptLayout* Self, TLayoutArea* Area) {
    Area->Blocks(0)->Left = 7;
    Self->DoApplyNodes(Area);
    Area->Blocks(0)->Left = 9;
    Self->DoApplyNodes(Area);
  };
  // The executer is used directly so that its OnLayoutStep can be set.
  TDiagramLayoutExecuter Executer(F.Diagram);
  struct TStep {
    TDiagramLayoutExecuter* Sender;
    TDiagramLayout* Layout;
    int Left;
    double BlockLeft;
  };
  QList<TStep> Steps;
  // Each DoApplyNodes call in Body reaches here. The test records the area's left and the editor
  // block's left at that moment.
  Executer.OnLayoutStep = [&](TDiagramLayoutExecuter* S, TDiagramLayout* L, TLayoutArea* Area) {
    Steps.push_back({S, L, Area->Blocks(0)->Left, A->Left()});
  };
  Executer.ApplyLayout(&Layout);
  QCOMPARE(Steps.size(), 2);
  for (const TStep& S : Steps) {
    QCOMPARE(S.Sender, &Executer);
    QCOMPARE(S.Layout, static_cast<TDiagramLayout*>(&Layout));
    // Steps show the area; the diagram changes only at the end.
    QCOMPARE(S.BlockLeft, 0.0);
  }
  QCOMPARE(Steps[0].Left, 7);
  QCOMPARE(Steps[1].Left, 9);
  // The editor gets the area's last value, 9, once Execute returns.
  QCOMPARE(A->Left(), 9.0);
  // The layout's own OnApplyNodes handler is not called while the executer runs it.
  QCOMPARE(OwnCalls, 0);

  // Without a step handler the steps are dropped.
  TDiagramLayoutExecuter Quiet(F.Diagram);
  Quiet.ApplyLayout(&Layout);
  QCOMPARE(OwnCalls, 0);
}

// Group and members moved alike by the layout end where the layout put them,
// whichever comes first in the block list.
void TestLayoutFramework::groupMembersKeepTheirLayoutPositions() {
  TLayoutFixture F;
  TDiagramBlock* A = F.Block(0, 0);
  TDiagramBlock* B = F.Block(100, 0);
  TGroupBlock* G = F.Group({A, B});
  TDiagramBlock* C = F.Block(0, 200);
  // Recorded to check that the group moves once, by the same shift as its members.
  const TSquare GroupBefore = G->BoundsRect();
  TScriptLayout Layout;
  Layout.Body = [](TScriptLayout*, TLayoutArea* Area) {
    for (int I = 0; I < Area->BlockCount(); ++I) {
      // Shifts every block in the area, A, B and C alike, by 1000 across and 50 down.
      Area->Blocks(I)->Left += 1000;
      Area->Blocks(I)->Top += 50;
    }
  };
  F.Diagram->ApplyLayout(&Layout);
  // A goes from 0,0 to 1000,50 and B from 100 to 1100. Members moved with their group are not
  // shifted twice.
  QCOMPARE(A->BoundsRect(), (TSquare{1000, 50, 1050, 90}));
  QCOMPARE(B->BoundsRect(), (TSquare{1100, 50, 1150, 90}));
  QCOMPARE(C->BoundsRect(), (TSquare{1000, 250, 1050, 290}));
  QCOMPARE(G->Left(), GroupBefore.Left + 1000);
  QCOMPARE(G->Top(), GroupBefore.Top + 50);
}

void TestLayoutFramework::blocksGoneFromDiagramAreSkipped() {
  TLayoutFixture F;
  TDiagramBlock* A = F.Block(0, 0);
  TDiagramBlock* B = F.Block(100, 0);
  TDiagramLayoutExecuter Executer(F.Diagram);
  TLayoutArea Area;
  TDiagramBlock Outside(F.Window.get());
  // Three area blocks: one for editor block A, one for a block never put in the diagram, and one
  // with no Obj.
  Area.AddBlock(5, 6, 1, 1, A);
  Area.AddBlock(7, 8, 1, 1, &Outside);
  Area.AddBlock(9, 9, 1, 1, nullptr);
  Executer.ApplyAreaInDiagram(&Area);
  // A takes 5,6 and keeps its 50x40 size. B is not in the area and stays put.
  QCOMPARE(A->BoundsRect(), (TSquare{5, 6, 55, 46}));
  QCOMPARE(B->BoundsRect(), (TSquare{100, 0, 150, 40}));
  // The block outside the diagram keeps its bounds despite its area entry at 7,8.
  QCOMPARE(Outside.BoundsRect(), (TSquare{0, 0, 50, 50}));
  // Connections need two blocks of the area.
  TLayoutBlock Stranger;
  // Stranger belongs to no area, so the connection is refused. Two blocks of the same area are
  // accepted.
  QVERIFY(!Area.AddConnection(Area.Blocks(0), &Stranger));
  QVERIFY(Area.AddConnection(Area.Blocks(0), Area.Blocks(1)));
}

QTEST_MAIN(TestLayoutFramework)
#include "tst_layoutframework.moc"
