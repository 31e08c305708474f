#include "LayoutFixture.h"
#include "layout/GraphvizLayout.h"
#include "layout/LayoutArea.h"

#include <QTemporaryFile>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Graphviz 2.42 leaks the list of engines it prints when asked for an unknown
// one (failuresRaiseAndKeepTheArea asks on purpose), and dot leaks some of
// the virtual edges it makes for dense graphs with cycles.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gvplugin_list\nleak:new_virtual_edge\n";
}
// Graphviz is built without frame pointers: only the slow unwinder sees the
// frames those suppressions name.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

namespace {

enum TKind { kLayered, kLayeredLarge, kForce, kForceLarge, kCircular, kRadial };

std::unique_ptr<TGraphvizLayout> MakeLayout(TKind AKind) {
  switch (AKind) {
    case kLayered:
      return std::make_unique<TLayeredLayout>();
    case kLayeredLarge: {
      // The bounded effort of large graphs, whatever the size.
      auto L = std::make_unique<TLayeredLayout>();
      L->SetLargeGraphThreshold(0);
      return L;
    }
    case kForce:
      return std::make_unique<TForceLayout>();
    case kForceLarge: {
      // The multilevel engine, whatever the size.
      auto L = std::make_unique<TForceLayout>();
      L->SetLargeGraphThreshold(0);
      return L;
    }
    case kCircular:
      return std::make_unique<TCircularLayout>();
    case kRadial:
      return std::make_unique<TRadialLayout>();
  }
  return nullptr;
}

// Blocks of several sizes, all placed on one spot, and connections given as
// pairs of block indices.
std::unique_ptr<TLayoutArea> MakeArea(int ACount, const std::vector<std::pair<int, int>>& AEdges) {
  auto Area = std::make_unique<TLayoutArea>();
  for (int I = 0; I < ACount; ++I) Area->AddBlock(0, 0, 40 + (I * 37) % 90, 30 + (I * 23) % 50);
  for (auto [From, To] : AEdges) Area->AddConnection(Area->Blocks(From), Area->Blocks(To));
  return Area;
}

QPointF Centre(const TLayoutBlock* B) {
  return {B->Left + B->Width / 2.0, B->Top + B->Height / 2.0};
}

double Distance(QPointF A, QPointF B) {
  return std::hypot(A.x() - B.x(), A.y() - B.y());
}

// Names the first pair of blocks whose insides meet; empty when none do.
QString FirstOverlap(const TLayoutArea* Area) {
  for (int I = 0; I < Area->BlockCount(); ++I)
    for (int J = I + 1; J < Area->BlockCount(); ++J) {
      const TLayoutBlock* A = Area->Blocks(I);
      const TLayoutBlock* B = Area->Blocks(J);
      if (A->Left < B->Left + B->Width && B->Left < A->Left + A->Width &&
          A->Top < B->Top + B->Height && B->Top < A->Top + A->Height)
        return QString("%1 and %2").arg(I).arg(J);
    }
  return {};
}

// An engine Graphviz does not know.
class TBrokenLayout : public TLayeredLayout {
 protected:
  QByteArray Engine(int) const override { return "nosuch"; }
};

// Everything written to stderr while AAction runs.
QByteArray CaptureStderr(const std::function<void()>& AAction) {
  QTemporaryFile File;
  if (!File.open()) return "cannot capture";
  fflush(stderr);
  const int Saved = dup(2);
  dup2(File.handle(), 2);
  try {
    AAction();
  } catch (...) {
    fflush(stderr);
    dup2(Saved, 2);
    close(Saved);
    throw;
  }
  fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  File.seek(0);
  return File.readAll();
}

}  // namespace

class TestGraphvizLayouts : public QObject {
  Q_OBJECT
 private slots:
  void layeredEdgesFollowDirection_data();
  void layeredEdgesFollowDirection();
  void noBlocksOverlap_data();
  void noBlocksOverlap();
  void circularPutsBlocksOnACircle();
  void radialPutsRootInTheCentre();
  void forceLayoutIsRepeatable();
  void failuresRaiseAndKeepTheArea();
  void emptyAreaIsLeftAlone();
  void diagramLinesFollowAndGroupsStayWhole_data();
  void diagramLinesFollowAndGroupsStayWhole();
  void fewBackEdgesOrder_data();
  void fewBackEdgesOrder();
  void largeLayeredKeepsLayers_data();
  void largeLayeredKeepsLayers();
};

void TestGraphvizLayouts::layeredEdgesFollowDirection_data() {
  QTest::addColumn<int>("Direction");
  QTest::newRow("top to bottom") << int(TLayeredLayout::ldTopToBottom);
  QTest::newRow("bottom to top") << int(TLayeredLayout::ldBottomToTop);
  QTest::newRow("left to right") << int(TLayeredLayout::ldLeftToRight);
  QTest::newRow("right to left") << int(TLayeredLayout::ldRightToLeft);
}

void TestGraphvizLayouts::layeredEdgesFollowDirection() {
  QFETCH(int, Direction);
  const std::vector<std::pair<int, int>> Edges{{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4},
                                               {0, 4}, {5, 6}, {2, 6}};
  auto Area = MakeArea(8, Edges);
  TLayeredLayout Layout;
  Layout.SetDirection(TLayeredLayout::TDirection(Direction));
  Layout.SetRankSpacing(60);
  Layout.Execute(Area.get());
  for (auto [From, To] : Edges) {
    const TLayoutBlock* F = Area->Blocks(From);
    const TLayoutBlock* T = Area->Blocks(To);
    // The gap from the source's far side to the target's near side, along the direction.
    int Gap = 0;
    switch (Direction) {
      case TLayeredLayout::ldTopToBottom:
        Gap = T->Top - (F->Top + F->Height);
        break;
      case TLayeredLayout::ldBottomToTop:
        Gap = F->Top - (T->Top + T->Height);
        break;
      case TLayeredLayout::ldLeftToRight:
        Gap = T->Left - (F->Left + F->Width);
        break;
      case TLayeredLayout::ldRightToLeft:
        Gap = F->Left - (T->Left + T->Width);
        break;
    }
    // At least the rank spacing, give or take the rounding of both blocks.
    QVERIFY2(Gap >= 58, qPrintable(QString("edge %1>%2 gap %3").arg(From).arg(To).arg(Gap)));
  }
  QVERIFY2(FirstOverlap(Area.get()).isEmpty(), qPrintable(FirstOverlap(Area.get())));
}

void TestGraphvizLayouts::noBlocksOverlap_data() {
  QTest::addColumn<int>("Kind");
  QTest::addColumn<int>("Count");
  QTest::addColumn<double>("Density");
  const std::pair<const char*, TKind> Kinds[] = {{"layered", kLayered},
                                                 {"layered, bounded effort", kLayeredLarge},
                                                 {"force", kForce},
                                                 {"force multilevel", kForceLarge},
                                                 {"circular", kCircular},
                                                 {"radial", kRadial}};
  for (auto [Name, Kind] : Kinds) {
    QTest::addRow("%s, sparse", Name) << int(Kind) << 30 << 0.8;
    QTest::addRow("%s, dense", Name) << int(Kind) << 25 << 3.0;
    QTest::addRow("%s, no lines", Name) << int(Kind) << 12 << 0.0;
  }
}

void TestGraphvizLayouts::noBlocksOverlap() {
  QFETCH(int, Kind);
  QFETCH(int, Count);
  QFETCH(double, Density);
  // A fixed pseudo-random graph with a few loops and repeated lines.
  std::vector<std::pair<int, int>> Edges;
  unsigned Seed = 12345;
  auto Next = [&Seed](int N) {
    Seed = Seed * 1103515245u + 12345u;
    return int((Seed >> 16) % unsigned(N));
  };
  for (int I = 0; I < int(Count * Density); ++I) Edges.emplace_back(Next(Count), Next(Count));
  auto Area = MakeArea(Count, Edges);
  std::vector<std::pair<int, int>> Sizes;
  for (int I = 0; I < Count; ++I) Sizes.emplace_back(Area->Blocks(I)->Width, Area->Blocks(I)->Height);

  auto Layout = MakeLayout(TKind(Kind));
  Layout->SetMargin(15);
  Layout->Execute(Area.get());
  QVERIFY2(FirstOverlap(Area.get()).isEmpty(), qPrintable(FirstOverlap(Area.get())));
  int MinLeft = INT_MAX, MinTop = INT_MAX;
  for (int I = 0; I < Count; ++I) {
    const TLayoutBlock* B = Area->Blocks(I);
    QCOMPARE(std::make_pair(B->Width, B->Height), Sizes[I]);
    MinLeft = std::min(MinLeft, B->Left);
    MinTop = std::min(MinTop, B->Top);
  }
  // The laid-out blocks start at the margin.
  QCOMPARE(MinLeft, 15);
  QCOMPARE(MinTop, 15);
}

void TestGraphvizLayouts::circularPutsBlocksOnACircle() {
  std::vector<std::pair<int, int>> Ring;
  for (int I = 0; I < 8; ++I) Ring.emplace_back(I, (I + 1) % 8);
  auto Area = std::make_unique<TLayoutArea>();
  for (int I = 0; I < 8; ++I) Area->AddBlock(0, 0, 40, 40);
  for (auto [F, T] : Ring) Area->AddConnection(Area->Blocks(F), Area->Blocks(T));
  TCircularLayout Layout;
  Layout.Execute(Area.get());
  QPointF Middle;
  for (int I = 0; I < 8; ++I) Middle += Centre(Area->Blocks(I)) / 8;
  double MinR = 1e9, MaxR = 0;
  for (int I = 0; I < 8; ++I) {
    const double R = Distance(Centre(Area->Blocks(I)), Middle);
    MinR = std::min(MinR, R);
    MaxR = std::max(MaxR, R);
  }
  QVERIFY2(MinR > 40, qPrintable(QString::number(MinR)));
  QVERIFY2(MaxR - MinR <= 0.05 * MaxR, qPrintable(QString("%1 .. %2").arg(MinR).arg(MaxR)));
}

// A hub (0) with five leaves (1..5); leaf 1 is made the root, so the hub
// forms the first ring and the other leaves the second, all at one distance.
void TestGraphvizLayouts::radialPutsRootInTheCentre() {
  auto Area = std::make_unique<TLayoutArea>();
  TDiagramBlock Objs[6] = {TDiagramBlock(nullptr), TDiagramBlock(nullptr), TDiagramBlock(nullptr),
                           TDiagramBlock(nullptr), TDiagramBlock(nullptr), TDiagramBlock(nullptr)};
  for (int I = 0; I < 6; ++I) Area->AddBlock(0, 0, 30, 30, &Objs[I]);
  for (int I = 1; I < 6; ++I) Area->AddConnection(Area->Blocks(0), Area->Blocks(I));
  TRadialLayout Layout;
  Layout.SetRoot(&Objs[1]);
  Layout.SetRankSpacing(100);
  Layout.Execute(Area.get());
  const QPointF Root = Centre(Area->Blocks(1));
  const double Hub = Distance(Centre(Area->Blocks(0)), Root);
  QVERIFY2(std::abs(Hub - 100) <= 2, qPrintable(QString::number(Hub)));
  for (int I = 2; I < 6; ++I) {
    const double R = Distance(Centre(Area->Blocks(I)), Root);
    QVERIFY2(std::abs(R - 200) <= 2, qPrintable(QString("%1: %2").arg(I).arg(R)));
  }
}

void TestGraphvizLayouts::forceLayoutIsRepeatable() {
  const std::vector<std::pair<int, int>> Edges{{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}};
  auto First = MakeArea(6, Edges);
  auto Second = MakeArea(6, Edges);
  TForceLayout Layout;
  Layout.Execute(First.get());
  Layout.Execute(Second.get());
  for (int I = 0; I < 6; ++I) {
    QCOMPARE(First->Blocks(I)->Left, Second->Blocks(I)->Left);
    QCOMPARE(First->Blocks(I)->Top, Second->Blocks(I)->Top);
  }
  // Lines pull their blocks together: neighbours are nearer than the ends of the chain.
  const double Near = Distance(Centre(First->Blocks(3)), Centre(First->Blocks(4)));
  const double Far = Distance(Centre(First->Blocks(0)), Centre(First->Blocks(5)));
  QVERIFY2(Near < Far, qPrintable(QString("%1 %2").arg(Near).arg(Far)));
}

void TestGraphvizLayouts::failuresRaiseAndKeepTheArea() {
  auto Area = MakeArea(3, {{0, 1}, {1, 2}});
  Area->Blocks(0)->Left = 11;
  TBrokenLayout Broken;
  QString Message;
  const QByteArray Printed = CaptureStderr([&] {
    try {
      Broken.Execute(Area.get());
    } catch (const ELayoutError& E) {
      Message = E.Message();
    }
  });
  QVERIFY2(Message.startsWith("The nosuch layout failed"), qPrintable(Message));
  // Graphviz's own complaint is in the message, not on stderr.
  QVERIFY2(Message.contains("nosuch", Qt::CaseInsensitive), qPrintable(Message));
  QCOMPARE(Printed, QByteArray());
  QCOMPARE(Area->Blocks(0)->Left, 11);

  // A block too large for Graphviz.
  Area->Blocks(2)->Width = 200000;
  TLayeredLayout Layered;
  QVERIFY_THROWS_EXCEPTION(ELayoutError, Layered.Execute(Area.get()));
  QCOMPARE(Area->Blocks(0)->Left, 11);

  // A working layout after a failed one.
  Area->Blocks(2)->Width = 20;
  Layered.Execute(Area.get());
  QVERIFY(FirstOverlap(Area.get()).isEmpty());
}

void TestGraphvizLayouts::emptyAreaIsLeftAlone() {
  TLayoutArea Area;
  int Steps = 0;
  for (TKind K : {kLayered, kForce, kCircular, kRadial}) {
    auto Layout = MakeLayout(K);
    Layout->OnApplyNodes = [&](TDiagramLayout*, TLayoutArea*) { ++Steps; };
    Layout->Execute(&Area);
  }
  QCOMPARE(Area.BlockCount(), 0);
  QCOMPARE(Steps, 0);
  // One block: placed at the margin.
  Area.AddBlock(-500, 900, 20, 10);
  TForceLayout Force;
  Force.OnApplyNodes = [&](TDiagramLayout*, TLayoutArea*) { ++Steps; };
  Force.Execute(&Area);
  QCOMPARE(Area.Blocks(0)->Left, 20);
  QCOMPARE(Area.Blocks(0)->Top, 20);
  QCOMPARE(Steps, 1);
}

void TestGraphvizLayouts::diagramLinesFollowAndGroupsStayWhole_data() {
  QTest::addColumn<int>("Threshold");
  QTest::newRow("small graph") << 200;
  // Bounded effort and lines turned before dot sees them.
  QTest::newRow("as a large graph") << 0;
}

void TestGraphvizLayouts::diagramLinesFollowAndGroupsStayWhole() {
  QFETCH(int, Threshold);
  TLayoutFixture F;
  TDiagramBlock* A = F.Block(0, 0);
  TDiagramBlock* B = F.Block(70, 5);
  TGroupBlock* G = F.Group({A, B});
  TDiagramBlock* C = F.Block(0, 0, 80, 30);
  TDiagramBlock* D = F.Block(0, 0);
  TDiagramLine* AC = F.Line(A, C);
  TDiagramLine* CD = F.Line(C, D);
  F.Line(A, B);  // inside the group
  TLayeredLayout Layout;
  Layout.SetLargeGraphThreshold(Threshold);
  F.Diagram->ApplyLayout(&Layout);

  // Members keep their places in the group.
  QCOMPARE(B->Left() - A->Left(), 70.0);
  QCOMPARE(B->Top() - A->Top(), 5.0);
  // Group above C above D, without overlaps.
  QVERIFY2(G->Bottom() < C->Top(), qPrintable(QString("%1 %2").arg(G->Bottom()).arg(C->Top())));
  QVERIFY(C->Bottom() < D->Top());
  QCOMPARE(C->Width(), 80.0);
  QCOMPARE(AC->SourceLinkPoint()->DiagramPoint(), A->LinkPoints()->Items(1)->DiagramPoint());
  QCOMPARE(AC->TargetLinkPoint()->DiagramPoint(), C->LinkPoints()->Items(0)->DiagramPoint());
  QCOMPARE(CD->TargetLinkPoint()->DiagramPoint(), D->LinkPoints()->Items(0)->DiagramPoint());
  QVERIFY(!F.Diagram->CanUndo());
}

namespace {

using TEdgeList = std::vector<std::pair<int, int>>;

// Edges of AOrder's nodes that point from a later node to an earlier one;
// -1 when AOrder is not an order of all ACount nodes.
int BackEdges(int ACount, const std::vector<int>& AOrder,
              const std::vector<std::pair<int, int>>& AEdges) {
  if (int(AOrder.size()) != ACount) return -1;
  std::vector<int> Place(size_t(ACount), -1);
  for (int K = 0; K < ACount; ++K) {
    if (AOrder[K] < 0 || AOrder[K] >= ACount || Place[AOrder[K]] >= 0) return -1;
    Place[AOrder[K]] = K;
  }
  int Back = 0;
  for (auto [From, To] : AEdges)
    if (From != To && From >= 0 && To >= 0 && From < ACount && To < ACount &&
        Place[From] > Place[To])
      ++Back;
  return Back;
}

}  // namespace

void TestGraphvizLayouts::fewBackEdgesOrder_data() {
  QTest::addColumn<int>("Count");
  QTest::addColumn<TEdgeList>("Edges");
  QTest::addColumn<int>("Back");
  using E = TEdgeList;
  // Given backwards, so that the input order is no help.
  QTest::newRow("acyclic, repeated edges")
      << 6 << E{{5, 4}, {5, 3}, {4, 2}, {3, 2}, {2, 1}, {2, 1}, {5, 0}} << 0;
  QTest::newRow("one ring") << 5 << E{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}} << 1;
  QTest::newRow("two rings and a bridge")
      << 6 << E{{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}} << 2;
  // A depth-first search from node 0 turns both lines into 0 around;
  // turning 0's one outgoing line is enough.
  QTest::newRow("one line closes three rings")
      << 4 << E{{0, 1}, {1, 2}, {1, 3}, {2, 0}, {3, 0}, {2, 3}} << 1;
  QTest::newRow("two ways round") << 3 << E{{0, 1}, {1, 0}, {0, 1}} << 1;
  QTest::newRow("loops and foreign nodes ignored")
      << 3 << E{{0, 0}, {0, 1}, {1, 2}, {2, 7}, {-1, 0}, {7, 1}} << 0;
  QTest::newRow("no edges") << 4 << E{} << 0;
  QTest::newRow("no nodes") << 0 << E{{0, 1}} << 0;
}

void TestGraphvizLayouts::fewBackEdgesOrder() {
  QFETCH(int, Count);
  QFETCH(TEdgeList, Edges);
  QFETCH(int, Back);
  const std::vector<int> Order = OrderWithFewBackEdges(Count, Edges);
  QCOMPARE(BackEdges(Count, Order, Edges), Back);
}

void TestGraphvizLayouts::largeLayeredKeepsLayers_data() {
  QTest::addColumn<int>("Direction");
  QTest::addColumn<bool>("Cycles");
  QTest::newRow("top to bottom, acyclic") << int(TLayeredLayout::ldTopToBottom) << false;
  QTest::newRow("left to right, acyclic") << int(TLayeredLayout::ldLeftToRight) << false;
  QTest::newRow("top to bottom, with cycles") << int(TLayeredLayout::ldTopToBottom) << true;
}

// Above the threshold (bounded effort, lines turned for dot) the layers
// hold: every line that OrderWithFewBackEdges keeps forward points along the
// direction by at least the rank spacing (all of them when acyclic), the
// others against it, and no blocks overlap.
void TestGraphvizLayouts::largeLayeredKeepsLayers() {
  QFETCH(int, Direction);
  QFETCH(bool, Cycles);
  constexpr int Count = 320;
  unsigned Seed = 777;
  auto Next = [&Seed](int N) {
    Seed = Seed * 1103515245u + 12345u;
    return int((Seed >> 16) % unsigned(N));
  };
  // Mostly long lines forwards (many layers between their ends); with
  // cycles, some backwards too.
  std::vector<std::pair<int, int>> Edges;
  for (int I = 0; I < 480; ++I) {
    const int From = Next(Count - 1);
    const int To = From + 1 + Next(std::min(60, Count - 1 - From));
    if (Cycles && I % 12 == 0)
      Edges.emplace_back(To, From);
    else
      Edges.emplace_back(From, To);
  }
  auto Area = MakeArea(Count, Edges);
  TLayeredLayout Layout;
  QVERIFY(Count > Layout.LargeGraphThreshold());
  Layout.SetDirection(TLayeredLayout::TDirection(Direction));
  Layout.SetRankSpacing(60);
  Layout.Execute(Area.get());

  const std::vector<int> Order = OrderWithFewBackEdges(Count, Edges);
  std::vector<int> Place(Count);
  for (int K = 0; K < Count; ++K) Place[Order[K]] = K;
  int Against = 0;
  for (auto [From, To] : Edges) {
    const bool Forward = Place[From] < Place[To];
    const TLayoutBlock* F = Area->Blocks(Forward ? From : To);
    const TLayoutBlock* T = Area->Blocks(Forward ? To : From);
    const int Gap = Direction == TLayeredLayout::ldTopToBottom ? T->Top - (F->Top + F->Height)
                                                               : T->Left - (F->Left + F->Width);
    QVERIFY2(Gap >= 58, qPrintable(QString("edge %1>%2 gap %3").arg(From).arg(To).arg(Gap)));
    Against += !Forward;
  }
  QCOMPARE(Against == 0, !Cycles);
  QVERIFY2(FirstOverlap(Area.get()).isEmpty(), qPrintable(FirstOverlap(Area.get())));
}

QTEST_MAIN(TestGraphvizLayouts)
#include "tst_graphvizlayouts.moc"
