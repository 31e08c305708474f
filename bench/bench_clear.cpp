// Clearing, naming and adding: a diagram of N blocks (four link points each)
// and N lines, each line joining a block to the next, is cleared, against a
// QGraphicsScene of as many rectangles and paths and its clear() in the same
// run. Then N blocks are added one by one and named by the diagram, against
// the same blocks added under names given by the caller.
//
// BENCH_CLEAR_N sets N (default 50,000, so 100,000 controls are cleared);
// BENCH_CLEAR_PROFILE=clear|name runs one of the two under callgrind with
// counting switched on only around it (valgrind --collect-atstart=no).
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_START() CALLGRIND_START_INSTRUMENTATION
#define BENCH_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define BENCH_START() ((void)0)
#define BENCH_STOP() ((void)0)
#endif

namespace {

double TimeMs(const std::function<void()>& F) {
  QElapsedTimer T;
  T.start();
  F();
  return T.nsecsElapsed() / 1e6;
}

TSquare CellRect(int I) {
  const double X = (I % 250) * 144.0, Y = (I / 250) * 144.0;
  return {X, Y, X + 80, Y + 50};
}

// The diagram, its owner and its window; the controls are owned by Owner.
struct TBigDiagram {
  QWidget Parent;
  TComponent Owner{nullptr};
  TdgDiagram* D = new TdgDiagram(&Owner, &Parent);

  // N blocks and N lines, line I from block I to block I + 1 (the last one
  // back to the first), named here so that naming is not measured.
  void Build(int N) {
    D->BeginUpdate();
    std::vector<TDiagramBlock*> Blocks;
    Blocks.reserve(N);
    for (int I = 0; I < N; ++I) {
      auto* B = new TDiagramBlock(&Owner);
      B->SetName(QStringLiteral("B%1").arg(I));
      B->SetBoundsRect(CellRect(I));
      B->LinkPoints()->Add(50, 0, aoUp);
      B->LinkPoints()->Add(100, 50, aoRight);
      B->LinkPoints()->Add(50, 100, aoDown);
      B->LinkPoints()->Add(0, 50, aoLeft);
      B->SetDiagram(D);
      Blocks.push_back(B);
    }
    for (int I = 0; I < N; ++I) {
      auto* L = new TDiagramLine(&Owner);
      L->SetName(QStringLiteral("L%1").arg(I));
      L->SetDiagram(D);
      L->SourceLinkPoint()->SetAnchorLink(Blocks[I]->LinkPoints()->Items(1));
      L->TargetLinkPoint()->SetAnchorLink(Blocks[(I + 1) % N]->LinkPoints()->Items(3));
    }
    D->EndUpdate();
  }
};

// The same shapes in a scene: a rectangle per block, a path per line.
void BuildScene(QGraphicsScene& S, int N) {
  for (int I = 0; I < N; ++I) {
    const TSquare R = CellRect(I);
    S.addRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  }
  for (int I = 0; I < N; ++I) {
    const TSquare A = CellRect(I), B = CellRect((I + 1) % N);
    QPainterPath P({A.Right, (A.Top + A.Bottom) / 2});
    P.lineTo(B.Left, (B.Top + B.Bottom) / 2);
    S.addPath(P);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const int EnvN = qEnvironmentVariableIntValue("BENCH_CLEAR_N");
  const int N = EnvN > 0 ? EnvN : 50000;
  const QByteArray Profile = qgetenv("BENCH_CLEAR_PROFILE");

  if (Profile != "name") {
    std::printf("Clear of %d blocks and %d lines (%d controls); peer: QGraphicsScene::clear()\n",
                N, N, 2 * N);
    double BestOurs = 1e300, BestPeer = 1e300;
    const int Runs = Profile.isEmpty() ? 3 : 1;
    for (int Run = 0; Run < Runs; ++Run) {
      auto Big = std::make_unique<TBigDiagram>();
      const double BuildMs = TimeMs([&] { Big->Build(N); });
      int Removed = 0;
      Big->D->OnRemoveDControl = [&](TPersistent*, TDiagramControl*) { ++Removed; };
      if (Profile == "clear") BENCH_START();
      const double Ours = TimeMs([&] { Big->D->Clear(false); });
      if (Profile == "clear") BENCH_STOP();
      if (Removed != 2 * N || Big->D->DControlCount() != 0 || Big->Owner.ComponentCount() != 1)
        std::printf("  ! %d removal events, %d controls left, %d components besides the diagram\n",
                    Removed, Big->D->DControlCount(), Big->Owner.ComponentCount() - 1);
      QGraphicsScene S;
      BuildScene(S, N);
      const double Peer = TimeMs([&] { S.clear(); });
      std::printf("  run %d: built in %.0f ms; clear %.1f ms, scene %.1f ms, ratio %.2f\n", Run,
                  BuildMs, Ours, Peer, Ours / Peer);
      BestOurs = std::min(BestOurs, Ours);
      BestPeer = std::min(BestPeer, Peer);
    }
    std::printf("  best: clear %.1f ms (goal < 300 ms: %s), scene %.1f ms, ratio %.2f\n", BestOurs,
                BestOurs < 300 ? "met" : "missed", BestPeer, BestOurs / BestPeer);
  }

  if (Profile != "clear") {
    const int NAdd = std::min(N, 10000);
    std::printf("Adding %d blocks one by one; peer: the same blocks named by the caller\n", NAdd);
    TBigDiagram Named, Given;
    double Ours = 0, Peer = 0;
    if (Profile == "name") BENCH_START();
    Ours = TimeMs([&] {
      for (int I = 0; I < NAdd; ++I) {
        auto* B = new TDiagramBlock(&Named.Owner);
        B->SetBoundsRect(CellRect(I));
        B->SetDiagram(Named.D);
      }
    });
    if (Profile == "name") BENCH_STOP();
    Peer = TimeMs([&] {
      for (int I = 0; I < NAdd; ++I) {
        auto* B = new TDiagramBlock(&Given.Owner);
        B->SetName(QStringLiteral("DiagramBlock%1").arg(I + 1));
        B->SetBoundsRect(CellRect(I));
        B->SetDiagram(Given.D);
      }
    });
    const QString Last = Named.D->DControls(NAdd - 1)->Name();
    std::printf("  named by the diagram %.1f ms (last %s), named by the caller %.1f ms, ratio %.2f\n",
                Ours, qPrintable(Last), Peer, Ours / Peer);
    // Names freed in the middle are taken again, lowest first.
    delete Named.D->FindDControl(QStringLiteral("DiagramBlock500"));
    delete Named.D->FindDControl(QStringLiteral("DiagramBlock7"));
    const double Refill = TimeMs([&] {
      for (int I = 0; I < 3; ++I) (new TDiagramBlock(&Named.Owner))->SetDiagram(Named.D);
    });
    std::printf("  after deleting 7 and 500: %s, %s, %s in %.2f ms\n",
                qPrintable(Named.D->DControls(NAdd - 2)->Name()),
                qPrintable(Named.D->DControls(NAdd - 1)->Name()),
                qPrintable(Named.D->DControls(NAdd)->Name()), Refill);
  }
  return 0;
}
