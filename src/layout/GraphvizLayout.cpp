#include "layout/GraphvizLayout.h"

#include "geometry/DiagramUtils.h"
#include "layout/LayoutArea.h"
#include "model/DiagramControl.h"
#include "model/GroupBlock.h"

#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// Graphviz's messages of the current run; they would go to stderr otherwise.
QByteArray GMessages;

int CollectMessage(char* AMessage) {
  if (GMessages.size() < 4096) GMessages += AMessage;
  return 0;
}

// One context for the process, made on first use and kept: it holds the
// loaded plugins, and every context made leaks the text of Graphviz's plugin
// configuration (2.42).
GVC_t* SharedContext() {
  static GVC_t* const Context = gvContext();
  return Context;
}

// The message handlers and the graph of one run.
class TGraphvizRun {
 public:
  TGraphvizRun() {
    GMessages.clear();
    FOldHandler = agseterrf(CollectMessage);
    FOldLevel = agseterr(AGWARN);
    FContext = SharedContext();
  }
  ~TGraphvizRun() {
    if (FLaidOut) gvFreeLayout(FContext, FGraph);
    if (FGraph) agclose(FGraph);
    agseterr(FOldLevel);
    agseterrf(FOldHandler);
  }
  TGraphvizRun(const TGraphvizRun&) = delete;
  TGraphvizRun& operator=(const TGraphvizRun&) = delete;

  GVC_t* Context() const { return FContext; }
  Agraph_t* Graph() const { return FGraph; }
  void Open() { FGraph = agopen(const_cast<char*>("G"), Agdirected, nullptr); }
  bool Layout(const QByteArray& AEngine) {
    FLaidOut = gvLayout(FContext, FGraph, AEngine.constData()) == 0;
    return FLaidOut;
  }

 private:
  agusererrf FOldHandler = nullptr;
  agerrlevel_t FOldLevel = AGWARN;
  GVC_t* FContext = nullptr;
  Agraph_t* FGraph = nullptr;
  bool FLaidOut = false;
};

Agsym_t* Declare(Agraph_t* G, int AKind, const char* AName, const QByteArray& ADefault) {
  return agattr(G, AKind, const_cast<char*>(AName), const_cast<char*>(ADefault.constData()));
}

[[noreturn]] void Fail(const QString& AWhat) {
  QString Text = AWhat;
  const QString Details = QString::fromUtf8(GMessages).trimmed();
  if (!Details.isEmpty()) Text += QStringLiteral(": ") + Details;
  throw ELayoutError(Text);
}

// The outermost group of a member, as a block of the area; -1 when the block
// is no member or its group is not in the area.
int GroupIndex(const TPersistent* AObj,
               const std::unordered_map<const TPersistent*, int>& AIndexOfObj) {
  const auto* C = AObj ? AsClass<TDiagramControl>(AObj) : nullptr;
  if (!C || !C->IsMember()) return -1;
  const TDiagramControl* Master = C->MasterGroup();
  const auto Found = AIndexOfObj.find(Master);
  return Found == AIndexOfObj.end() ? -1 : Found->second;
}

// A box by its centre and size.
struct TBox {
  double X, Y, W, H;
};

// The least gap left between boxes, so that rounding the positions to whole
// units never makes boxes meet.
constexpr double MinGap = 2;

// Multiplies the centres' coordinates by the least factor that leaves AGap
// between any two boxes (none when they are apart already), so that the
// drawing keeps its shape: circles stay circles, rings stay rings. Boxes on
// one spot are first set side by side.
void SpreadApart(std::vector<TBox>& ABoxes, double AGap) {
  const size_t N = ABoxes.size();
  if (N < 2) return;
  std::vector<size_t> Order(N);
  for (size_t I = 0; I < N; ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
    return ABoxes[A].X != ABoxes[B].X ? ABoxes[A].X < ABoxes[B].X : ABoxes[A].Y < ABoxes[B].Y;
  });
  // Order holds equal centres next to each other; each one after the first
  // of a run moves right by the widths before it.
  double RunX = ABoxes[Order[0]].X, RunY = ABoxes[Order[0]].Y, Shift = 0;
  for (size_t K = 1; K < N; ++K) {
    TBox& Cur = ABoxes[Order[K]];
    if (Cur.X == RunX && Cur.Y == RunY) {
      Shift += ABoxes[Order[K - 1]].W / 2 + Cur.W / 2 + AGap;
      Cur.X += Shift;
    } else {
      RunX = Cur.X;
      RunY = Cur.Y;
      Shift = 0;
    }
  }
  double Factor = 1;
  for (size_t I = 0; I < N; ++I)
    for (size_t J = I + 1; J < N; ++J) {
      const TBox& A = ABoxes[I];
      const TBox& B = ABoxes[J];
      const double NeedX = (A.W + B.W) / 2 + AGap, NeedY = (A.H + B.H) / 2 + AGap;
      const double DX = std::abs(A.X - B.X), DY = std::abs(A.Y - B.Y);
      if (DX * Factor >= NeedX || DY * Factor >= NeedY) continue;
      const double FX = DX > 0 ? NeedX / DX : HUGE_VAL;
      const double FY = DY > 0 ? NeedY / DY : HUGE_VAL;
      Factor = std::max(Factor, std::min(FX, FY));
    }
  if (Factor == 1) return;
  for (TBox& Box : ABoxes) {
    Box.X *= Factor;
    Box.Y *= Factor;
  }
}

}  // namespace

std::vector<int> OrderWithFewBackEdges(int ANodeCount,
                                       const std::vector<std::pair<int, int>>& AEdges) {
  const size_t N = static_cast<size_t>(std::max(0, ANodeCount));
  auto Valid = [&](std::pair<int, int> E) {
    return E.first != E.second && E.first >= 0 && E.second >= 0 && size_t(E.first) < N &&
           size_t(E.second) < N;
  };
  // Both directions' neighbours in compressed rows; a repeated edge counts each time.
  std::vector<int> OutStart(N + 1, 0), InStart(N + 1, 0);
  for (auto E : AEdges)
    if (Valid(E)) {
      ++OutStart[size_t(E.first) + 1];
      ++InStart[size_t(E.second) + 1];
    }
  for (size_t V = 0; V < N; ++V) {
    OutStart[V + 1] += OutStart[V];
    InStart[V + 1] += InStart[V];
  }
  std::vector<int> OutDeg(N), InDeg(N);
  for (size_t V = 0; V < N; ++V) {
    OutDeg[V] = OutStart[V + 1] - OutStart[V];
    InDeg[V] = InStart[V + 1] - InStart[V];
  }
  std::vector<int> Out(static_cast<size_t>(OutStart[N])), In(static_cast<size_t>(InStart[N]));
  {
    std::vector<int> OutAt(OutStart.begin(), OutStart.end() - 1),
        InAt(InStart.begin(), InStart.end() - 1);
    for (auto E : AEdges)
      if (Valid(E)) {
        Out[size_t(OutAt[size_t(E.first)]++)] = E.second;
        In[size_t(InAt[size_t(E.second)]++)] = E.first;
      }
  }

  std::vector<char> Alive(N, 1);
  std::vector<int> Front, Back, Pending;
  Front.reserve(N);
  Back.reserve(N);
  // Nodes whose degrees changed, to be looked at again (the first look: all).
  Pending.reserve(N);
  for (size_t V = N; V-- > 0;) Pending.push_back(int(V));
  auto Remove = [&](int V) {
    Alive[size_t(V)] = 0;
    for (int K = OutStart[size_t(V)]; K < OutStart[size_t(V) + 1]; ++K)
      if (const int W = Out[size_t(K)]; Alive[size_t(W)] && --InDeg[size_t(W)] == 0)
        Pending.push_back(W);
    for (int K = InStart[size_t(V)]; K < InStart[size_t(V) + 1]; ++K)
      if (const int U = In[size_t(K)]; Alive[size_t(U)] && --OutDeg[size_t(U)] == 0)
        Pending.push_back(U);
  };
  size_t Left = N, ScanFrom = 0;
  while (Left > 0) {
    while (!Pending.empty()) {
      const int V = Pending.back();
      Pending.pop_back();
      if (!Alive[size_t(V)]) continue;
      if (OutDeg[size_t(V)] == 0) {
        Back.push_back(V);
      } else if (InDeg[size_t(V)] == 0) {
        Front.push_back(V);
      } else {
        continue;
      }
      Remove(V);
      --Left;
    }
    if (Left == 0) break;
    // Only cycles are left: the node that most prefers going first.
    while (!Alive[ScanFrom]) ++ScanFrom;
    int Best = -1;
    for (size_t V = ScanFrom; V < N; ++V)
      if (Alive[V] &&
          (Best < 0 || OutDeg[V] - InDeg[V] > OutDeg[size_t(Best)] - InDeg[size_t(Best)]))
        Best = int(V);
    Front.push_back(Best);
    Remove(Best);
    --Left;
  }
  Front.insert(Front.end(), Back.rbegin(), Back.rend());
  return Front;
}

TGraphvizLayout::TAttributes TGraphvizLayout::GraphAttributesFor(int ANodeCount) const {
  TAttributes A;
  GraphAttributes(ANodeCount, A);
  // Lines are not drawn by Graphviz: no routing ("" is dot's "none"; edge
  // splines would cost more than the rest of a large layout).
  A.emplace_back("splines", "");
  return A;
}

QByteArray TGraphvizLayout::Inches(double AUnits) {
  return QByteArray::number(AUnits / 72.0, 'g', 12);
}

void TGraphvizLayout::Execute(TLayoutArea* Area) {
  if (!Area || Area->BlockCount() == 0) return;
  const int Count = Area->BlockCount();
  for (int I = 0; I < Count; ++I) {
    const TLayoutBlock* B = Area->Blocks(I);
    if (std::abs(double(B->Width)) > MaxBlockSize || std::abs(double(B->Height)) > MaxBlockSize)
      throw ELayoutError(QStringLiteral("A block is too large to be laid out."));
  }

  // Which block stands for which: a group for its members.
  std::unordered_map<const TPersistent*, int> IndexOfObj;
  for (int I = 0; I < Count; ++I)
    if (Area->Blocks(I)->Obj) IndexOfObj.emplace(Area->Blocks(I)->Obj, I);
  std::vector<int> Rep(static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    const int G = GroupIndex(Area->Blocks(I)->Obj, IndexOfObj);
    Rep[I] = G >= 0 ? G : I;
  }
  int NodeCount = 0;
  for (int I = 0; I < Count; ++I)
    if (Rep[I] == I) ++NodeCount;

  TGraphvizRun Run;
  if (!Run.Context()) Fail(QStringLiteral("Graphviz could not be started"));
  Run.Open();
  Agraph_t* G = Run.Graph();
  if (!G) Fail(QStringLiteral("Graphviz could not make a graph"));

  for (const auto& [Name, Value] : GraphAttributesFor(NodeCount))
    Declare(G, AGRAPH, Name.constData(), Value);
  for (const auto& [Name, Value] : EdgeAttributesFor()) Declare(G, AGEDGE, Name.constData(), Value);
  Declare(G, AGNODE, "shape", "box");
  Declare(G, AGNODE, "fixedsize", "true");
  Declare(G, AGNODE, "label", "");
  Declare(G, AGNODE, "margin", "0");
  Agsym_t* WidthSym = Declare(G, AGNODE, "width", "1");
  Agsym_t* HeightSym = Declare(G, AGNODE, "height", "1");

  // The size Graphviz sees: never empty, whatever the sign of the block's.
  auto BoxWidth = [](const TLayoutBlock* B) { return std::max(1.0, std::abs(double(B->Width))); };
  auto BoxHeight = [](const TLayoutBlock* B) {
    return std::max(1.0, std::abs(double(B->Height)));
  };

  // Graphviz's nodes in block order, one per block that stands for itself.
  std::vector<Agnode_t*> Nodes;
  std::vector<int> NodeOf(static_cast<size_t>(Count), -1);
  const TPersistent* RootObj = RootObject();
  for (int I = 0; I < Count; ++I) {
    if (Rep[I] != I) continue;
    const TLayoutBlock* B = Area->Blocks(I);
    const QByteArray Name = "n" + QByteArray::number(I);
    Agnode_t* N = agnode(G, const_cast<char*>(Name.constData()), 1);
    if (!N) Fail(QStringLiteral("Graphviz could not make a node"));
    agxset(N, WidthSym, const_cast<char*>(Inches(BoxWidth(B)).constData()));
    agxset(N, HeightSym, const_cast<char*>(Inches(BoxHeight(B)).constData()));
    if (RootObj && B->Obj == RootObj) Declare(G, AGRAPH, "root", Name);
    NodeOf[I] = static_cast<int>(Nodes.size());
    Nodes.push_back(N);
  }
  std::vector<std::pair<int, int>> Edges;
  for (int I = 0; I < Area->ConnectionCount(); ++I) {
    const TLayoutConnection* C = Area->Connections(I);
    const int From = Area->IndexOfBlock(C->FromBlock), To = Area->IndexOfBlock(C->ToBlock);
    if (From < 0 || To < 0) continue;
    const int Tail = NodeOf[Rep[From]], Head = NodeOf[Rep[To]];
    // A loop or a line inside one group does not place anything.
    if (Tail != Head) Edges.emplace_back(Tail, Head);
  }
  OrientEdges(NodeCount, Edges);
  for (auto [Tail, Head] : Edges)
    if (!agedge(G, Nodes[Tail], Nodes[Head], nullptr, 1))
      Fail(QStringLiteral("Graphviz could not make an edge"));

  const QByteArray EngineName = Engine(NodeCount);
  if (!Run.Layout(EngineName))
    Fail(QStringLiteral("The %1 layout failed").arg(QString::fromLatin1(EngineName)));

  // Centres of the boxes in diagram units, y pointing down.
  std::vector<TBox> Boxes;
  std::vector<int> BoxOf(static_cast<size_t>(Count), -1);
  for (int I = 0; I < Count; ++I) {
    if (Rep[I] != I) continue;
    const TLayoutBlock* B = Area->Blocks(I);
    const pointf Centre = ND_coord(Nodes[NodeOf[I]]);
    if (!std::isfinite(Centre.x) || !std::isfinite(Centre.y))
      Fail(QStringLiteral("The %1 layout gave no position").arg(QString::fromLatin1(EngineName)));
    BoxOf[I] = static_cast<int>(Boxes.size());
    Boxes.push_back({Centre.x, -Centre.y, BoxWidth(B), BoxHeight(B)});
  }
  SpreadApart(Boxes, MinGap);

  // Visual left and top of every box.
  std::vector<double> X(static_cast<size_t>(Count)), Y(static_cast<size_t>(Count));
  double MinX = std::numeric_limits<double>::infinity(), MinY = MinX;
  for (int I = 0; I < Count; ++I) {
    if (BoxOf[I] < 0) continue;
    const TBox& Box = Boxes[static_cast<size_t>(BoxOf[I])];
    X[I] = Box.X - Box.W / 2;
    Y[I] = Box.Y - Box.H / 2;
    MinX = std::min(MinX, X[I]);
    MinY = std::min(MinY, Y[I]);
  }

  const double DX = FMargin - MinX, DY = FMargin - MinY;
  std::vector<int> NewLeft(static_cast<size_t>(Count)), NewTop(static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    if (Rep[I] != I) continue;
    const TLayoutBlock* B = Area->Blocks(I);
    // A block of negative size extends to the left of (above) its Left (Top).
    NewLeft[I] = RoundHalfEven(X[I] + DX - std::min(0, B->Width));
    NewTop[I] = RoundHalfEven(Y[I] + DY - std::min(0, B->Height));
  }
  // Members move with their group.
  for (int I = 0; I < Count; ++I) {
    if (Rep[I] == I) continue;
    const TLayoutBlock* B = Area->Blocks(I);
    const TLayoutBlock* Group = Area->Blocks(Rep[I]);
    NewLeft[I] = B->Left + (NewLeft[Rep[I]] - Group->Left);
    NewTop[I] = B->Top + (NewTop[Rep[I]] - Group->Top);
  }
  for (int I = 0; I < Count; ++I) {
    Area->Blocks(I)->Left = NewLeft[I];
    Area->Blocks(I)->Top = NewTop[I];
  }
  DoApplyNodes(Area);
}

// ---------------------------------------------------------------- the layouts

void TLayeredLayout::GraphAttributes(int ANodeCount, TAttributes& A) const {
  static const char* const Dirs[] = {"TB", "BT", "LR", "RL"};
  A.emplace_back("rankdir", Dirs[FDirection]);
  A.emplace_back("nodesep", Inches(std::max(1.0, FNodeSpacing)));
  A.emplace_back("ranksep", Inches(std::max(2.0, FRankSpacing)));
  if (ANodeCount > FLargeGraphThreshold) {
    // Network simplex and crossing reduction are unbounded by default and
    // take minutes on a thousand blocks with lines across many layers.
    A.emplace_back("nslimit", "0.02");
    A.emplace_back("nslimit1", "0.2");
    A.emplace_back("mclimit", "0.1");
  }
}

void TLayeredLayout::OrientEdges(int ANodeCount, std::vector<std::pair<int, int>>& AEdges) const {
  if (ANodeCount <= FLargeGraphThreshold) return;
  const std::vector<int> Order = OrderWithFewBackEdges(ANodeCount, AEdges);
  std::vector<int> Place(Order.size());
  for (size_t K = 0; K < Order.size(); ++K) Place[size_t(Order[K])] = int(K);
  for (auto& [Tail, Head] : AEdges)
    if (Place[size_t(Tail)] > Place[size_t(Head)]) std::swap(Tail, Head);
}

QByteArray TForceLayout::Engine(int ANodeCount) const {
  return ANodeCount > FLargeGraphThreshold ? "sfdp" : "neato";
}

void TForceLayout::GraphAttributes(int ANodeCount, TAttributes& A) const {
  A.emplace_back("overlap", "prism");
  // Added to every side of a box before overlaps are removed (points).
  A.emplace_back("sep", "+" + QByteArray::number(std::max(1.0, FNodeSpacing / 2 + 1), 'g', 12));
  A.emplace_back("start", QByteArray::number(FSeed));
  A.emplace_back("K", Inches(std::max(1.0, FEdgeLength)));
}

void TForceLayout::EdgeAttributes(TAttributes& A) const {
  A.emplace_back("len", Inches(std::max(1.0, FEdgeLength)));
}

void TCircularLayout::GraphAttributes(int ANodeCount, TAttributes& A) const {
  A.emplace_back("mindist", Inches(std::max(1.0, FNodeSpacing)));
}

void TRadialLayout::GraphAttributes(int ANodeCount, TAttributes& A) const {
  A.emplace_back("ranksep", Inches(std::max(2.0, FRankSpacing)));
}
