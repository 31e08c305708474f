// One mouse move while a control is being placed: the outline of the would-be
// control is erased and drawn again and the link point and control under the
// pointer are looked up. Timed in a diagram of 100 controls and in one of
// 10,000 (half blocks with four link points, half lines joining them), for a
// block and for a line; the small diagram is the peer. What the move costs
// should depend on the outline, not on the diagram: the ratio should stay
// within 2.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ViewW = 1200;
constexpr int ViewH = 800;
constexpr double Step = 120;
constexpr int MovesPerRun = 400;

struct TScene {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Owner.get(), Host.get());

  explicit TScene(int AControls) {
    Host->resize(ViewW, ViewH);
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, ViewW, ViewH);
    const int Blocks = AControls / 2;
    const int PerRow = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(Blocks)))));
    Diagram->BeginUpdate();
    TDiagramBlock* Prev = nullptr;
    for (int I = 0; I < Blocks; ++I) {
      auto* B = new TDiagramBlock(Owner.get());
      // Named here: the editor's search for a free name walks the diagram.
      B->SetName(QString("B%1").arg(I));
      const double X = 20 + (I % PerRow) * Step, Y = 20 + (I / PerRow) * Step;
      B->SetBoundsRect({X, Y, X + 60, Y + 40});
      B->LinkPoints()->Add(0, 50);
      B->LinkPoints()->Add(100, 50);
      B->LinkPoints()->Add(50, 0);
      B->LinkPoints()->Add(50, 100);
      B->SetDiagram(Diagram);
      if (Prev) {
        auto* L = new TDiagramLine(Owner.get());
        L->SetName(QString("L%1").arg(I));
        L->SetDiagram(Diagram);
        L->SourceLinkPoint()->SetAnchorLink(Prev->LinkPoints()->Items(1));
        L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
      }
      Prev = B;
    }
    Diagram->EndUpdate();
    Host->show();
    QApplication::processEvents();
    Diagram->RenderBuffer();
  }

  void Send(QEvent::Type AType, QPoint P, Qt::MouseButton AButton, Qt::MouseButtons AButtons) {
    QMouseEvent E(AType, QPointF(P), QPointF(Diagram->mapToGlobal(P)), AButton, AButtons,
                  Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
  }

  // Microseconds per move over one run of moves with ADControlID being placed.
  double MoveCost(const QString& ADControlID) {
    Diagram->StartInsertingControl(ADControlID);
    // From a link point of the first block, over the blocks of the view.
    const QPoint Start(20 + 60, 20 + 20);
    Send(QEvent::MouseButtonPress, Start, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, Start + QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    QElapsedTimer T;
    T.start();
    for (int I = 0; I < MovesPerRun; ++I) {
      const QPoint P(100 + (I * 37) % (ViewW - 200), 100 + (I * 53) % (ViewH - 200));
      Send(QEvent::MouseMove, P, Qt::NoButton, Qt::LeftButton);
    }
    const double Us = T.nsecsElapsed() / 1e3 / MovesPerRun;
    Diagram->CancelMouseAction();
    Diagram->CancelInsertingBlock();
    return Us;
  }
};

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  TScene Small(100);
  TScene Large(10000);
  std::printf("One mouse move while placing a control (%d moves a run, median of 9 runs)\n",
              MovesPerRun);
  std::printf("%-14s %14s %16s %8s\n", "placing", "100 ctrl (us)", "10,000 ctrl (us)", "ratio");
  for (const char* ID : {"TDiagramBlock", "TDiagramLine"}) {
    std::vector<double> S, L;
    for (int Run = 0; Run < 9; ++Run) {
      // In turns, so that both see the same load on a shared machine.
      S.push_back(Small.MoveCost(ID));
      L.push_back(Large.MoveCost(ID));
    }
    const double MS = Median(S), ML = Median(L);
    std::printf("%-14s %14.1f %16.1f %8.2f\n", ID, MS, ML, ML / MS);
  }
  return 0;
}
