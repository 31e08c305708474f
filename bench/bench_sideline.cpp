// Side lines: one block with 100 side lines attached moved step by step
// (each step re-routes the 100 lines), timed without and with the window's
// repaint; and the routing of all lines of a 10,000-side-line diagram, and of
// the router alone on the same 10,000 pairs of ends. The peer is a
// QGraphicsScene whose 100 QGraphicsPathItems get a plain three-segment
// orthogonal path each step (with and without its view's repaint), and that
// same plain path computed for the 10,000 pairs.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/LineKinds.h"
#include "model/LinkPoints.h"
#include "model/SideLineRouter.h"
#include "model/StretchHandles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// Milliseconds of each of ARuns calls of AStep, median.
double TimeMs(int ARuns, const std::function<void(int)>& AStep) {
  std::vector<double> T;
  QElapsedTimer Clock;
  for (int I = 0; I < ARuns; ++I) {
    Clock.start();
    AStep(I);
    T.push_back(Clock.nsecsElapsed() / 1e6);
  }
  return Median(T);
}

// The plain route the peer uses: across, down, across through the middle.
QPainterPath PlainPath(QPointF A, QPointF B) {
  QPainterPath P(A);
  const double MX = (A.x() + B.x()) / 2;
  P.lineTo(MX, A.y());
  P.lineTo(MX, B.y());
  P.lineTo(B);
  return P;
}

// The step offsets of a block being dragged round a small square.
QPointF StepDelta(int I) {
  static const QPointF D[4] = {{7, 0}, {0, 7}, {-7, 0}, {0, -7}};
  return D[(I / 5) % 4];
}

constexpr int Attached = 100;

// A hub block in the middle and 100 blocks round it, each joined to the hub
// by a side line from its point facing the hub.
struct THub {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = nullptr;
  TDiagramBlock* Hub = nullptr;

  THub() {
    Host->resize(1280, 900);
    Diagram = new TdgDiagram(Owner.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 1280, 900);
    Host->show();
    QApplication::processEvents();
    Hub = new TDiagramBlock(Owner.get());
    Hub->SetBoundsRect({590, 400, 690, 480});
    Hub->LinkPoints()->Add(0, 50, aoLeft);
    Hub->LinkPoints()->Add(100, 50, aoRight);
    Hub->LinkPoints()->Add(50, 0, aoUp);
    Hub->LinkPoints()->Add(50, 100, aoDown);
    Hub->SetDiagram(Diagram);
    for (int K = 0; K < Attached; ++K) {
      const double Phi = 2 * M_PI * K / Attached;
      const double X = 640 + 560 * std::cos(Phi) - 20, Y = 440 + 400 * std::sin(Phi) - 15;
      auto* B = new TDiagramBlock(Owner.get());
      B->SetBoundsRect({X, Y, X + 40, Y + 30});
      B->LinkPoints()->Add(100, 50, aoRight);
      B->LinkPoints()->Add(0, 50, aoLeft);
      B->SetDiagram(Diagram);
      auto* L = new TDiagramSideLine(Owner.get());
      L->SetDiagram(Diagram);
      const bool Left = std::cos(Phi) < 0;
      L->SourceLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(Left ? 0 : 1));
      L->TargetLinkPoint()->SetAnchorLink(Hub->LinkPoints()->Items(Left ? 0 : 1));
    }
    QApplication::processEvents();
  }
};

struct TScenePeer {
  QGraphicsScene Scene;
  std::unique_ptr<QGraphicsView> View;
  QGraphicsRectItem* Hub = nullptr;
  std::vector<QGraphicsPathItem*> Paths;
  std::vector<QPointF> Far;

  TScenePeer() {
    Scene.setSceneRect(0, 0, 1280, 900);
    Hub = Scene.addRect(590, 400, 100, 80);
    for (int K = 0; K < Attached; ++K) {
      const double Phi = 2 * M_PI * K / Attached;
      const double X = 640 + 560 * std::cos(Phi) - 20, Y = 440 + 400 * std::sin(Phi) - 15;
      Scene.addRect(X, Y, 40, 30);
      const bool Left = std::cos(Phi) < 0;
      Far.push_back({Left ? X : X + 40, Y + 15});
      Paths.push_back(Scene.addPath(QPainterPath()));
    }
    View = std::make_unique<QGraphicsView>(&Scene);
    View->resize(1280, 900);
    View->show();
    QApplication::processEvents();
  }
  void Step(QPointF D) {
    Hub->moveBy(D.x(), D.y());
    const QRectF R = Hub->sceneBoundingRect();
    for (size_t K = 0; K < Paths.size(); ++K) {
      const bool Left = Far[K].x() < R.left();
      const QPointF End(Left ? R.left() : R.right(), R.center().y());
      Paths[K]->setPath(PlainPath(Far[K], End));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  constexpr int Steps = 200;

  // ---- a block with 100 attached side lines, dragged step by step
  THub Hub;

  TScenePeer Peer;
  const double Ours = TimeMs(Steps, [&](int I) {
    const QPointF D = StepDelta(I);
    Hub.Hub->MoveBy(D.x(), D.y());
  });
  const double OursPaint = TimeMs(Steps, [&](int I) {
    const QPointF D = StepDelta(I);
    Hub.Hub->MoveBy(D.x(), D.y());
    Hub.Diagram->repaint();
  });
  const double Scene = TimeMs(Steps, [&](int I) { Peer.Step(StepDelta(I)); });
  const double ScenePaint = TimeMs(Steps, [&](int I) {
    Peer.Step(StepDelta(I));
    Peer.View->viewport()->repaint();
  });
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("drag step, %d side lines re-routed (median of %d steps)\n", Attached, Steps);
  std::printf("  model only:    ours %7.3f ms  scene %7.3f ms  ratio %5.2f\n", Ours, Scene,
              Ours / Scene);
  std::printf("  with repaint:  ours %7.3f ms  scene %7.3f ms  ratio %5.2f\n", OursPaint,
              ScenePaint, OursPaint / ScenePaint);

  // ---- routing every line of a 10,000-side-line diagram
  constexpr int Many = 10000;
  auto Owner = std::make_unique<TComponent>(nullptr);
  auto* D = new TdgDiagram(Owner.get());
  std::vector<TDiagramSideLine*> Lines;
  std::vector<TSideLineRouteInput> Inputs;
  std::vector<std::pair<QPointF, QPointF>> Ends;
  D->BeginUpdate();
  for (int K = 0; K < Many; ++K) {
    const double X = (K % 100) * 150.0, Y = (K / 100) * 90.0;
    auto* A = new TDiagramBlock(Owner.get());
    A->SetName(QStringLiteral("B%1").arg(K));  // named here: no search for a free name
    A->SetBoundsRect({X, Y, X + 40, Y + 30});
    A->LinkPoints()->Add(100, 50, aoRight);
    A->SetDiagram(D);
    auto* L = new TDiagramSideLine(Owner.get());
    L->SetName(QStringLiteral("L%1").arg(K));
    L->SetDiagram(D);
    L->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    L->TargetHandle()->SetOrPoint({X + 70 + (K % 7) * 9, Y + 60 - (K % 5) * 25});
    Lines.push_back(L);
    TSideLineRouteInput In;
    In.Start = {{X + 40, Y + 15}, aoRight};
    In.Target = {{X + 70 + (K % 7) * 9, Y + 60 - (K % 5) * 25}, TAnchorOrientation(K % 7)};
    In.OldHandles = {In.Start.Pos, In.Target.Pos};
    Inputs.push_back(In);
    Ends.push_back({QPointF(In.Start.Pos.X, In.Start.Pos.Y), QPointF(In.Target.Pos.X, In.Target.Pos.Y)});
  }
  D->EndUpdate();
  const double Diagram = TimeMs(5, [&](int) {
    for (TDiagramSideLine* L : Lines) L->UpdateEnds();
  });
  size_t Corners = 0;
  const double Router = TimeMs(5, [&](int) {
    for (const TSideLineRouteInput& In : Inputs) Corners += TSideLineRouter(In).Corners().Count();
  });
  double Sink = 0;
  const double Plain = TimeMs(5, [&](int) {
    for (const auto& [A, B] : Ends) Sink += PlainPath(A, B).elementCount();
  });
  std::printf("routing %d side lines (median of 5)\n", Many);
  std::printf("  every line of the diagram:  %7.2f ms  ratio to plain paths %6.2f\n", Diagram,
              Diagram / Plain);
  std::printf("  the router alone:           %7.2f ms  ratio to plain paths %6.2f\n", Router,
              Router / Plain);
  std::printf("  plain orthogonal paths:     %7.2f ms  (%zu corners, %.0f elements)\n", Plain,
              Corners, Sink);
  return 0;
}
