// Dragging: one pointer step while 1, 10 and 100 selected blocks are dragged,
// in diagrams of 100 and of 10,000 controls (half blocks, half lines joining
// neighbours), with the selected blocks alone and with the lines attached to
// them selected too (their ends on unselected blocks look for link points to
// snap to at every step); and a rubber band over half of a 10,000-control
// diagram. The peer is a QGraphicsScene with the same rectangles and lines:
// moving the same items by one step, and asking for the items in the same
// rectangle. A step of ours is the whole mouse event as the window gets it,
// with the repaint that follows.
#include "editor/DiagramSelection.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double Step = 120;  // grid of the blocks
constexpr double BlockW = 60;
constexpr double BlockH = 40;

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// N controls: N/2 blocks on a square grid with a link point on each side, and
// N/2 lines, line K from block K's right point to the left point of block
// K + 1 (the next row's first block at a row's end).
struct TDiagramSet {
  std::unique_ptr<QWidget> Host;
  std::unique_ptr<TComponent> Owner;
  TdgDiagram* Diagram = nullptr;
  std::vector<TDiagramBlock*> Blocks;
  std::vector<TDiagramLine*> Lines;
  int Cols = 0;

  explicit TDiagramSet(int N)
      : Host(std::make_unique<QWidget>()), Owner(std::make_unique<TComponent>(nullptr)) {
    Host->resize(1280, 800);
    Diagram = new TdgDiagram(Owner.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 1280, 800);
    Host->show();
    QApplication::processEvents();
    const int NB = N / 2;
    Cols = std::max(1, int(std::sqrt(double(NB))));
    Diagram->BeginUpdate();
    for (int K = 0; K < NB; ++K) {
      auto* B = new TDiagramBlock(Owner.get());
      const double X = 20 + (K % Cols) * Step, Y = 20 + (K / Cols) * Step;
      B->SetBoundsRect({X, Y, X + BlockW, Y + BlockH});
      B->LinkPoints()->Add(0, 50);
      B->LinkPoints()->Add(100, 50);
      B->LinkPoints()->Add(50, 0);
      B->LinkPoints()->Add(50, 100);
      B->SetDiagram(Diagram);
      Blocks.push_back(B);
    }
    for (int K = 0; K < N - NB; ++K) {
      auto* L = new TDiagramLine(Owner.get());
      TDiagramBlock* From = Blocks[K % NB];
      TDiagramBlock* To = Blocks[(K + 1) % NB];
      L->SetDiagram(Diagram);
      L->SourceLinkPoint()->SetAnchorLink(From->LinkPoints()->Items(1));
      L->TargetLinkPoint()->SetAnchorLink(To->LinkPoints()->Items(0));
      Lines.push_back(L);
    }
    Diagram->EndUpdate();
    QApplication::processEvents();
  }
  ~TDiagramSet() { Diagram->Clear(); }

  QPoint Pixel(TDot P) const {
    const TDot C = Diagram->ClientToCanvas(P);
    return QPoint(int(C.X), int(C.Y)) + Diagram->ClientOrigin();
  }
  void Send(QEvent::Type T, QPoint At, Qt::MouseButtons Held) {
    QMouseEvent E(T, QPointF(At), QPointF(Diagram->mapToGlobal(At)),
                  T == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
  }

  // K blocks from the top-left of the grid selected (with their lines when
  // AWithLines); the milliseconds of one pointer step while they are dragged
  // (median of the steps).
  double DragStep(int K, bool AWithLines) {
    Diagram->UnselectAll();
    Diagram->BeginUpdateSel();
    for (int I = 0; I < K; ++I) Blocks[I]->SetSelected(true);
    if (AWithLines)
      for (int I = 0; I < K; ++I) Lines[I]->SetSelected(true);
    Diagram->EndUpdateSel();
    QApplication::processEvents();
    const TSquare R = Blocks[0]->BoundsRect();
    const QPoint From = Pixel({(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton);
    QApplication::processEvents();
    std::vector<double> Ms;
    for (int S = 1; S <= 60; ++S) {
      const QPoint To = From + QPoint(7 + S % 13, 5 + S % 11);
      QElapsedTimer T;
      T.start();
      Send(QEvent::MouseMove, To, Qt::LeftButton);
      QApplication::processEvents();
      if (S > 5) Ms.push_back(T.nsecsElapsed() / 1e6);
    }
    // Escape: the diagram stays as it was for the next run.
    QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &Esc);
    Send(QEvent::MouseButtonRelease, From, Qt::NoButton);
    QApplication::processEvents();
    return Median(Ms);
  }

  // A rubber band from the top-left to the middle of the rows: half the
  // controls. The milliseconds of the release, which selects.
  double RubberBand(int& ASelected) {
    Diagram->UnselectAll();
    QApplication::processEvents();
    const int Rows = (int(Blocks.size()) + Cols - 1) / Cols;
    // Every column, the first half of the rows.
    const QPoint From = Pixel({5, 5});
    const QPoint To = Pixel({20 + Cols * Step, 20 + (Rows / 2) * Step - 30});
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton);
    Send(QEvent::MouseMove, To, Qt::LeftButton);
    QApplication::processEvents();
    QElapsedTimer T;
    T.start();
    Send(QEvent::MouseButtonRelease, To, Qt::NoButton);
    const double Ms = T.nsecsElapsed() / 1e6;
    ASelected = Diagram->SelectedCount();
    QApplication::processEvents();
    return Ms;
  }
};

// The same shapes in a scene: one rectangle per block, one line per line.
struct TSceneSet {
  QGraphicsScene Scene;
  std::vector<QGraphicsRectItem*> Blocks;
  explicit TSceneSet(const TDiagramSet& D) {
    for (TDiagramBlock* B : D.Blocks) {
      const TSquare R = B->BoundsRect();
      Blocks.push_back(Scene.addRect(R.Left, R.Top, R.Width(), R.Height()));
    }
    for (TDiagramLine* L : D.Lines) {
      const TDot A = L->SourceHandle()->DiagramPoint(), B = L->TargetHandle()->DiagramPoint();
      Scene.addLine(A.X, A.Y, B.X, B.Y);
    }
    Scene.itemsBoundingRect();
  }
  double MoveStep(int K) {
    std::vector<double> Ms;
    for (int S = 1; S <= 60; ++S) {
      QElapsedTimer T;
      T.start();
      for (int I = 0; I < K; ++I) Blocks[I]->setPos(7 + S % 13, 5 + S % 11);
      Scene.items(QRectF(0, 0, 1280, 800));  // the index brought up to date
      if (S > 5) Ms.push_back(T.nsecsElapsed() / 1e6);
    }
    for (int I = 0; I < K; ++I) Blocks[I]->setPos(0, 0);
    return Median(Ms);
  }
  double ItemsIn(const QRectF& R, int& AFound) {
    QElapsedTimer T;
    T.start();
    AFound = int(Scene.items(R, Qt::IntersectsItemShape).size());
    return T.nsecsElapsed() / 1e6;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  // BENCH_DRAG_PROFILE=N:K[:lines] drags K blocks in a diagram of N controls
  // for about 10 s: a steady loop for perf.
  if (const QByteArray P = qgetenv("BENCH_DRAG_PROFILE"); !P.isEmpty()) {
    const QList<QByteArray> Parts = P.split(':');
    TDiagramSet D(Parts.value(0).toInt());
    const int K = std::min<int>(Parts.value(1).toInt(), int(D.Blocks.size()));
    QElapsedTimer T;
    T.start();
    double Last = 0;
    while (T.elapsed() < 10000) Last = D.DragStep(K, Parts.size() > 2);
    std::printf("step %.3f ms\n", Last);
    return 0;
  }
  std::printf(
      "One drag step (a mouse move while K selected blocks are dragged, repaint included)\n");
  std::printf("%8s %5s %-16s %10s %10s %8s\n", "controls", "K", "selected", "ours ms", "scene ms",
              "ratio");
  const int Sizes[2] = {100, 10000};
  const int Ks[4] = {1, 10, 50, 100};
  double Times[2][4][2] = {};
  for (int Si = 0; Si < 2; ++Si) {
    TDiagramSet D(Sizes[Si]);
    TSceneSet S(D);
    for (int Ki = 0; Ki < 4; ++Ki) {
      const int K = Ks[Ki];
      if (K > int(D.Blocks.size())) continue;  // 100 controls hold 50 blocks
      for (int W = 0; W < 2; ++W) {
        const double Ours = D.DragStep(K, W == 1);
        const double Peer = S.MoveStep(K);
        Times[Si][Ki][W] = Ours;
        std::printf("%8d %5d %-16s %10.3f %10.3f %8.2f\n", Sizes[Si], K,
                    W ? "blocks and lines" : "blocks", Ours, Peer, Peer > 0 ? Ours / Peer : 0.0);
      }
    }
  }
  std::printf("Growth with the diagram: 10,000 controls over 100 (goal: within 2)\n");
  for (int Ki = 0; Ki < 3; ++Ki)
    for (int W = 0; W < 2; ++W)
      std::printf("  K %3d %-16s %6.2f\n", Ks[Ki], W ? "blocks and lines" : "blocks",
                  Times[0][Ki][W] > 0 ? Times[1][Ki][W] / Times[0][Ki][W] : 0.0);

  std::printf("Rubber band over half of 10,000 controls (goal: under 16 ms)\n");
  TDiagramSet D(10000);
  TSceneSet S(D);
  std::vector<double> Ours, Peer, Covers;
  int Selected = 0, Found = 0;
  const int Rows = (int(D.Blocks.size()) + D.Cols - 1) / D.Cols;
  const TSquare Band{5, 5, 20 + D.Cols * Step, 20 + (Rows / 2) * Step - 30};
  for (int R = 0; R < 5; ++R) {
    Ours.push_back(D.RubberBand(Selected));
    Peer.push_back(S.ItemsIn(QRectF(Band.Left, Band.Top, Band.Width(), Band.Height()), Found));
    // The part of the release that asks every control whether the band covers it.
    QElapsedTimer T;
    T.start();
    for (int I = 0; I < D.Diagram->DControlCount(); ++I)
      (void)D.Diagram->Selection()->Covers(D.Diagram->DControls(I), Band);
    Covers.push_back(T.nsecsElapsed() / 1e6);
  }
  std::printf("  selected %d (scene found %d): ours %.3f ms, scene %.3f ms, ratio %.2f\n", Selected,
              Found, Median(Ours), Median(Peer), Median(Ours) / std::max(1e-9, Median(Peer)));
  std::printf("  of which the coverage test of every control: %.3f ms\n", Median(Covers));
  return 0;
}
