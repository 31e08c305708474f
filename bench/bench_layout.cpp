// Automatic layout: a diagram of 1,000 blocks and 1,500 lines (random,
// seeded) laid out through TdgDiagram::ApplyLayout, layered and
// force-directed (the multilevel engine at this size), each from the same
// start. The peer is Debian's Graphviz programs (dot, sfdp) laying out the same
// graph from a .gv file with the attributes the layout itself gives Graphviz
// (start-up and parsing included, output to the small "plain" form). dot runs
// twice: on the lines as drawn, and on the lines as the layered layout turns
// them around before handing them to dot (which is then its own time).
#include "editor/dgDiagram.h"
#include "layout/GraphvizLayout.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int BlockCount = 1000;
constexpr int LineCount = 1500;
constexpr int Runs = 3;

struct TGraph {
  std::vector<std::pair<int, int>> Sizes;
  std::vector<std::pair<int, int>> Edges;
};

TGraph MakeGraph() {
  std::mt19937 Random(20261217);
  TGraph G;
  std::uniform_int_distribution<int> W(40, 120), H(30, 70), Node(0, BlockCount - 1);
  for (int I = 0; I < BlockCount; ++I) G.Sizes.emplace_back(W(Random), H(Random));
  for (int I = 0; I < LineCount; ++I) G.Edges.emplace_back(Node(Random), Node(Random));
  return G;
}

struct TDoc {
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get());
  std::vector<TDiagramBlock*> Blocks;

  explicit TDoc(const TGraph& G) {
    Diagram->BeginUpdate();
    for (auto [W, H] : G.Sizes) {
      auto* B = new TDiagramBlock(Window.get());
      B->SetBoundsRect({0, 0, double(W), double(H)});
      B->LinkPoints()->Add(50, 0, aoUp);
      B->LinkPoints()->Add(50, 100, aoDown);
      B->SetDiagram(Diagram);
      Blocks.push_back(B);
    }
    for (auto [From, To] : G.Edges) {
      auto* L = new TDiagramLine(Window.get());
      L->SetDiagram(Diagram);
      L->SourceLinkPoint()->SetAnchorLink(Blocks[From]->LinkPoints()->Items(1));
      L->TargetLinkPoint()->SetAnchorLink(Blocks[To]->LinkPoints()->Items(0));
    }
    Diagram->EndUpdate();
  }
  void Reset() {
    for (TDiagramBlock* B : Blocks) {
      B->SetLeft(0);
      B->SetTop(0);
    }
  }
};

// The graph as a .gv file with the attributes the layout gives Graphviz,
// and its edges as given (self loops left out, as the layout does).
QByteArray GvFile(const TGraph& G, const std::vector<std::pair<int, int>>& AEdges,
                  const TGraphvizLayout& ALayout) {
  auto In = [](double U) { return QByteArray::number(U / 72.0, 'g', 12); };
  auto List = [](const TGraphvizLayout::TAttributes& A) {
    QByteArray S;
    for (const auto& [Name, Value] : A) S += Name + "=\"" + Value + "\" ";
    return S;
  };
  QByteArray S =
      "digraph G {\ngraph [" + List(ALayout.GraphAttributesFor(int(G.Sizes.size()))) + "];\n";
  S += "node [shape=box fixedsize=true label=\"\" margin=0];\n";
  S += "edge [" + List(ALayout.EdgeAttributesFor()) + "];\n";
  for (size_t I = 0; I < G.Sizes.size(); ++I)
    S += "n" + QByteArray::number(qulonglong(I)) + " [width=" + In(G.Sizes[I].first) +
         " height=" + In(G.Sizes[I].second) + "];\n";
  for (auto [From, To] : AEdges)
    if (From != To) S += "n" + QByteArray::number(From) + " -> n" + QByteArray::number(To) + ";\n";
  return S + "}\n";
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// Seconds of processor time used so far by this process (AWho
// RUSAGE_SELF) or by its finished children (RUSAGE_CHILDREN).
double CpuSeconds(int AWho) {
  rusage U{};
  getrusage(AWho, &U);
  return U.ru_utime.tv_sec + U.ru_stime.tv_sec + (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// Wall and processor seconds, medians of Runs. The machine may be shared:
// processor time is the steadier figure.
struct TTimes {
  double Wall = -1, Cpu = -1;
};

TTimes Time(int AWho, const std::function<bool()>& AStep) {
  std::vector<double> W, C;
  QElapsedTimer Clock;
  for (int I = 0; I < Runs; ++I) {
    const double Cpu0 = CpuSeconds(AWho);
    Clock.start();
    if (!AStep()) return {};
    W.push_back(Clock.nsecsElapsed() / 1e9);
    C.push_back(CpuSeconds(AWho) - Cpu0);
  }
  return {Median(W), Median(C)};
}

TTimes TimeProgram(const QString& AProgram, const QString& AFile) {
  return Time(RUSAGE_CHILDREN, [&] {
    QProcess P;
    P.start(AProgram, {"-Tplain", "-o", "/dev/null", AFile});
    return P.waitForFinished(-1) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
  });
}

// Our figure (unless AName is empty: the row before gave it), then the peer's and the ratios.
void Row(const char* AName, TTimes AOurs, const char* APeer, TTimes APeerTimes) {
  if (*AName)
    std::printf("%-14s %-20s wall %7.3f s  cpu %7.3f s\n", AName, "ours", AOurs.Wall, AOurs.Cpu);
  if (APeerTimes.Wall < 0) {
    std::printf("%-14s %-20s failed\n", "", APeer);
    return;
  }
  std::printf("%-14s %-20s wall %7.3f s  cpu %7.3f s   ours/peer: wall %.2f, cpu %.2f\n", "", APeer,
              APeerTimes.Wall, APeerTimes.Cpu, AOurs.Wall / APeerTimes.Wall,
              AOurs.Cpu / APeerTimes.Cpu);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const TGraph G = MakeGraph();
  TDoc Doc(G);
  QTemporaryDir Dir;
  // BENCH_LAYOUT_KEEP=dir keeps the peer's .gv files there (for dot -v, perf).
  const QString Keep = qEnvironmentVariable("BENCH_LAYOUT_KEEP");
  auto FilePath = [&](const QString& AName) {
    return Keep.isEmpty() ? Dir.filePath(AName) : QDir(Keep).filePath(AName);
  };

  std::printf("%d blocks, %d lines, median of %d runs\n", BlockCount, LineCount, Runs);
  std::fflush(stdout);
  auto WriteGv = [&](const QString& AName, const std::vector<std::pair<int, int>>& AEdges,
                     const TGraphvizLayout& ALayout) {
    const QString Path = FilePath(AName);
    QFile F(Path);
    if (F.open(QIODevice::WriteOnly)) F.write(GvFile(G, AEdges, ALayout));
    return Path;
  };
  std::vector<std::pair<int, int>> Edges;
  for (auto [From, To] : G.Edges)
    if (From != To) Edges.emplace_back(From, To);

  TLayeredLayout Layered;
  const TTimes OursLayered = Time(RUSAGE_SELF, [&] {
    Doc.Reset();
    Doc.Diagram->ApplyLayout(&Layered);
    return true;
  });
  // The program gets the layout's attributes, on the lines as drawn and on
  // the lines as the layout turns them for dot.
  Row("layered (dot)", OursLayered, "dot",
      TimeProgram(Layered.EngineFor(BlockCount), WriteGv("layered.gv", Edges, Layered)));
  std::vector<std::pair<int, int>> Oriented = Edges;
  Layered.OrientEdges(BlockCount, Oriented);
  Row("", OursLayered, "dot, lines as turned",
      TimeProgram(Layered.EngineFor(BlockCount), WriteGv("layered-turned.gv", Oriented, Layered)));

  TForceLayout Force;
  const TTimes OursForce = Time(RUSAGE_SELF, [&] {
    Doc.Reset();
    Doc.Diagram->ApplyLayout(&Force);
    return true;
  });
  Row("force (sfdp)", OursForce, "sfdp",
      TimeProgram(Force.EngineFor(BlockCount), WriteGv("force.gv", Edges, Force)));
  return 0;
}
