// View throughput: a 1920x1080 diagram of 10,000 blocks (four link points and
// a label each) and 10,000 labelled lines with a solid target arrow, painted
// offscreen whole (zoomed out) and at zoom 100 (about 200 controls on screen,
// top-left and scrolled to the middle) with both graphics libraries, and hit
// tested at 10,000 random points; against a QGraphicsScene holding the same
// shapes in the same run. Then one repaint of about 200 controls of a
// 100,000-control diagram.
#include "editor/DiagramScrollBar.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LineArrows.h"
#include "model/LinkPoints.h"
#include "model/TextCells.h"
#include "platform/Canvas.h"
#include "platform/StringList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

// Lets a callgrind run start counting late (see BENCH_VIEW_PROFILE).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_ZERO_CALLGRIND_STATS() CALLGRIND_ZERO_STATS
#else
#define BENCH_ZERO_CALLGRIND_STATS() ((void)0)
#endif

namespace {

constexpr int ViewW = 1920;
constexpr int ViewH = 1080;
// Blocks of 80 x 50 on a 144-unit grid: at zoom 100 about 13 x 7.5 blocks,
// with one line each, fill the view (~200 controls).
constexpr double Step = 144;
constexpr double BlockW = 80;
constexpr double BlockH = 50;
constexpr double ArrowSize = 10;
constexpr double LineHitTolerance = 5;  // what a line's own hit test allows

// Milliseconds one call of F takes.
double TimeMs(const std::function<void()>& F) {
  QElapsedTimer T;
  T.start();
  F();
  return T.nsecsElapsed() / 1e6;
}

// Best of Runs timings; fewer runs once BudgetMs has been spent (at least one).
double BestOf(int Runs, const std::function<void()>& F, double BudgetMs = 4000) {
  double Best = 1e300, Spent = 0;
  for (int I = 0; I < Runs && (I == 0 || Spent < BudgetMs); ++I) {
    const double Ms = TimeMs(F);
    Best = std::min(Best, Ms);
    Spent += Ms;
  }
  return Best;
}

// Timings of one side: the best and the median run.
struct TTimes {
  double Best = 0;
  double Median = 0;
};

// Ratios of A's time to B's over the turns, each turn against the other
// side's turn right after it: the machine's speed changes slowly against a
// turn, so each ratio sees one speed.
struct TPaired {
  double Median = 0;
  double Low = 0, High = 0;  // quartiles
  int Turns = 0;
};

TTimes Summary(std::vector<double> Ms) {
  std::sort(Ms.begin(), Ms.end());
  return {Ms.front(), Ms[Ms.size() / 2]};
}

// Runs per turn: 4, or BENCH_VIEW_TURN.
int TurnRuns() {
  const int N = qEnvironmentVariableIntValue("BENCH_VIEW_TURN");
  return N > 0 ? N : 4;
}

// Timings of A and B, run in turns of a few runs each, so that both see the
// same load while each runs warm, as successive repaints do. With
// BENCH_VIEW_TURNS set, prints each side's best and median run by place in
// its turn: how much a side slows down after the other one ran.
struct TTurnTimes {
  TTimes A, B;
  TPaired Paired;
};

TTurnTimes TimesInTurns(int Runs, const std::function<void()>& A, const std::function<void()>& B,
                        double BudgetMs = 8000) {
  const int Turn = TurnRuns();
  std::vector<double> TimesA, TimesB;
  double Spent = 0;
  for (int I = 0; I < Runs && (I == 0 || Spent < BudgetMs); I += Turn) {
    for (const auto& [F, Times] : {std::pair{&A, &TimesA}, std::pair{&B, &TimesB}})
      for (int K = 0; K < Turn; ++K) {
        const double Ms = TimeMs(*F);
        Times->push_back(Ms);
        Spent += Ms;
      }
  }
  if (qEnvironmentVariableIsSet("BENCH_VIEW_TURNS"))
    for (auto* T : {&TimesA, &TimesB}) {
      std::printf("   by place in turn:");
      for (int K = 0; K < Turn; ++K) {
        std::vector<double> V;
        for (size_t I = K; I < T->size(); I += Turn) V.push_back((*T)[I]);
        const TTimes Place = Summary(std::move(V));
        std::printf(" %.2f/%.2f", Place.Best, Place.Median);
      }
      std::printf("\n");
    }
  std::vector<double> Ratios;
  for (size_t I = 0; I + Turn <= TimesA.size(); I += Turn) {
    const double SumA = std::accumulate(TimesA.begin() + I, TimesA.begin() + I + Turn, 0.0);
    const double SumB = std::accumulate(TimesB.begin() + I, TimesB.begin() + I + Turn, 0.0);
    if (SumB > 0) Ratios.push_back(SumA / SumB);
  }
  std::sort(Ratios.begin(), Ratios.end());
  TPaired Paired;
  if (!Ratios.empty())
    Paired = {Ratios[Ratios.size() / 2], Ratios[Ratios.size() / 4], Ratios[Ratios.size() * 3 / 4],
              int(Ratios.size())};
  return {Summary(std::move(TimesA)), Summary(std::move(TimesB)), Paired};
}

double Once(const std::function<void()>& F) {
  return BestOf(1, F);
}

// One grid diagram: block K at column K % Cols, row K / Cols; line K leaves
// block K on its right point for the right neighbour, in the last column on
// its bottom point for the block below, and in the last cell on its left
// point for the left neighbour.
struct TGridDiagram {
  int Cols = 0;
  int Rows = 0;
  std::unique_ptr<QWidget> Window;
  std::unique_ptr<TComponent> Owner;
  TdgDiagram* D = nullptr;
  std::vector<TDiagramBlock*> Blocks;
  std::vector<TDiagramLine*> Lines;

  TGridDiagram(int ACols, int ARows) : Cols(ACols), Rows(ARows) {
    Window = std::make_unique<QWidget>();
    // Scroll positions are clamped to the range, which needs a parent widget.
    D = new TdgDiagram(nullptr, Window.get());
    D->SetName(QStringLiteral("Diagram"));
    D->SetIgnoreScreenDPI(true);
    D->SetBorderStyle(bsNone);
    D->resize(ViewW, ViewH);
    Owner = std::make_unique<TComponent>(nullptr);
    const int N = Cols * Rows;
    Blocks.reserve(N);
    Lines.reserve(N);
    D->BeginUpdate();
    for (int K = 0; K < N; ++K) {
      auto* B = new TDiagramBlock(Owner.get());
      // Named here: the diagram would otherwise search for a free name.
      B->SetName(QStringLiteral("B%1").arg(K));
      B->SetBoundsRect({(K % Cols) * Step, (K / Cols) * Step, (K % Cols) * Step + BlockW,
                        (K / Cols) * Step + BlockH});
      B->LinkPoints()->Add(50, 0);    // 0 top
      B->LinkPoints()->Add(100, 50);  // 1 right
      B->LinkPoints()->Add(50, 100);  // 2 bottom
      B->LinkPoints()->Add(0, 50);    // 3 left
      B->Strings()->SetText(QStringLiteral("Block %1").arg(K));
      B->SetDiagram(D);
      Blocks.push_back(B);
    }
    for (int K = 0; K < N; ++K) {
      int To, FromPoint, ToPoint;
      if (K % Cols != Cols - 1) {
        To = K + 1, FromPoint = 1, ToPoint = 3;
      } else if (K / Cols != Rows - 1) {
        To = K + Cols, FromPoint = 2, ToPoint = 0;
      } else {
        To = K - 1, FromPoint = 3, ToPoint = 1;
      }
      auto* L = new TDiagramLine(Owner.get());
      L->SetName(QStringLiteral("L%1").arg(K));
      L->SetDiagram(D);
      L->LinkPoints()->Items(0)->SetAnchorLink(Blocks[K]->LinkPoints()->Items(FromPoint));
      L->LinkPoints()->Items(1)->SetAnchorLink(Blocks[To]->LinkPoints()->Items(ToPoint));
      L->TargetArrow()->SetShape(asSolidArrow);
      L->DefaultTextCell()->SetText(QStringLiteral("Line %1").arg(K));
      Lines.push_back(L);
    }
    D->EndUpdate();
    D->RecalcExtent();
  }

  ~TGridDiagram() {
    // Controls go first (batched: no extent pass per leaving control), then
    // the window with the diagram.
    D->BeginUpdate();
    Owner.reset();
    D->EndUpdate();
    Window.reset();
  }

  double Width() const { return (Cols - 1) * Step + BlockW; }
  double Height() const { return (Rows - 1) * Step + BlockH; }

  // Zoom 100 with the view's top-left corner at (AX, AY) window pixels.
  void ShowAt(int AZoom, int AX, int AY) {
    D->SetZoom(AZoom);
    D->RecalcExtent();
    D->HorzScrollBar()->SetPosition(AX);
    D->VertScrollBar()->SetPosition(AY);
  }

  // Controls whose rectangles touch the visible diagram rectangle.
  int ControlsInView() const {
    const double F = D->ZoomRatio();
    const double X0 = D->HorzScrollBar()->Position() / F, Y0 = D->VertScrollBar()->Position() / F;
    const double X1 = X0 + D->ClientWidth() / F, Y1 = Y0 + D->ClientHeight() / F;
    int N = 0;
    for (int K = 0; K < D->DControlCount(); ++K) {
      const TSquare R = D->DControls(K)->ControlRect();
      if (R.Left <= X1 && R.Right >= X0 && R.Top <= Y1 && R.Bottom >= Y0) ++N;
    }
    return N;
  }

  void Paint(QImage& AImage) {
    TCanvas Canvas;
    Canvas.BeginPaint(&AImage);
    D->PaintTo(&Canvas, psScreen, {0, 0});
    Canvas.EndPaint();
  }
};

// A block: its rectangle and, as ours, four link-point crosses of a fixed
// size in window pixels in the middle of its sides.
class TBlockItem : public QGraphicsRectItem {
 public:
  using QGraphicsRectItem::QGraphicsRectItem;
  void paint(QPainter* P, const QStyleOptionGraphicsItem* O, QWidget* W) override {
    QGraphicsRectItem::paint(P, O, W);
    const QRectF R = rect();
    const QTransform T = P->worldTransform();
    P->save();
    P->resetTransform();
    P->setPen(QPen(Qt::blue, 1));
    for (const QPointF At :
         {QPointF(R.center().x(), R.top()), QPointF(R.right(), R.center().y()),
          QPointF(R.center().x(), R.bottom()), QPointF(R.left(), R.center().y())}) {
      const QPointF C = T.map(At);
      P->drawLine(C + QPointF(-2, -2), C + QPointF(2, 2));
      P->drawLine(C + QPointF(2, -2), C + QPointF(-2, 2));
    }
    P->restore();
  }
};

// A line item whose hit shape has the line's own tolerance.
class TLineItem : public QGraphicsPathItem {
 public:
  TLineItem(const QPainterPath& APath, const QPainterPath& AHitShape)
      : QGraphicsPathItem(APath), FHitShape(AHitShape) {}
  QPainterPath shape() const override { return FHitShape; }

 private:
  QPainterPath FHitShape;
};

// The same shapes as the grid diagram; item data 0 holds the index of the
// diagram control an item stands for (-1 for line labels and link points,
// which the controls' own hit tests leave out).
struct TPeerScene {
  QGraphicsScene Scene;

  explicit TPeerScene(const TGridDiagram& G, const QFont& AFont) {
    int Index = 0;
    const QPen Pen(Qt::black, 1);
    for (const TDiagramBlock* B : G.Blocks) {
      auto* R = new TBlockItem(QRectF(B->Left(), B->Top(), B->Width(), B->Height()));
      R->setPen(Pen);
      R->setBrush(QBrush(Qt::white));
      Scene.addItem(R);
      R->setData(0, Index);
      auto* T = new QGraphicsSimpleTextItem(B->Strings()->Text().trimmed(), R);
      T->setFont(AFont);
      const QRectF TB = T->boundingRect();
      T->setPos(B->Left() + (B->Width() - TB.width()) / 2,
                B->Top() + (B->Height() - TB.height()) / 2);
      T->setData(0, Index);
      ++Index;
    }
    QPainterPathStroker Stroker;
    Stroker.setWidth(2 * LineHitTolerance);
    for (TDiagramLine* L : G.Lines) {
      const TDotArray& P = L->Points();
      const QPointF A(P.front().X, P.front().Y), Z(P.back().X, P.back().Y);
      QPainterPath Line;
      Line.moveTo(A);
      Line.lineTo(Z);
      // Solid arrow head at the target end.
      const QLineF Seg(Z, A);
      const QPointF U = Seg.length() > 0 ? (A - Z) / Seg.length() : QPointF(1, 0);
      const QPointF N(-U.y(), U.x());
      const QPointF Base = Z + U * ArrowSize;
      QPainterPath Arrow;
      Arrow.moveTo(Z);
      Arrow.lineTo(Base + N * (ArrowSize / 2));
      Arrow.lineTo(Base - N * (ArrowSize / 2));
      Arrow.closeSubpath();
      QPainterPath Shape = Line;
      Shape.addPath(Arrow);
      auto* Item = new TLineItem(Shape, Stroker.createStroke(Line).united(Arrow));
      Item->setPen(Pen);
      Item->setBrush(QBrush(Qt::black));
      Item->setData(0, Index);
      Scene.addItem(Item);
      auto* T = new QGraphicsSimpleTextItem(
          QStringLiteral("Line %1").arg(Index - int(G.Blocks.size())), Item);
      T->setFont(AFont);
      const QRectF TB = T->boundingRect();
      const QPointF M = (A + Z) / 2;
      T->setPos(M.x() - TB.width() / 2, M.y() - TB.height() - 2);
      T->setData(0, -1);
      ++Index;
    }
  }

  // ATarget: the diagram's client area in the image.
  void Render(QImage& AImage, const QRectF& ATarget, const QRectF& ASource, bool AAntialias) {
    AImage.fill(Qt::white);
    QPainter P(&AImage);
    P.setRenderHint(QPainter::Antialiasing, AAntialias);
    P.setRenderHint(QPainter::TextAntialiasing, AAntialias);
    Scene.render(&P, ATarget, ASource, Qt::IgnoreAspectRatio);
  }

  // Index of the topmost control under a scene point, -1 for none.
  int HitAt(const QPointF& APoint) const {
    for (const QGraphicsItem* I : Scene.items(APoint)) {
      const int K = I->data(0).toInt();
      if (K >= 0) return K;
    }
    return -1;
  }
};

void PrintRow(const char* What, double Ours, double Peer) {
  std::printf("  %-44s %9.2f ms  %9.2f ms  %7.2fx\n", What, Ours, Peer, Ours / Peer);
}

long PixelsDiffering(const QImage& A, const QImage& B) {
  long N = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    const auto* P = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
    const auto* Q = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
    for (int X = 0; X < A.width(); ++X) N += (P[X] & 0xFFFFFF) != (Q[X] & 0xFFFFFF);
  }
  return N;
}

long NonWhite(const QImage& A) {
  long N = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    const auto* P = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
    for (int X = 0; X < A.width(); ++X) N += (P[X] & 0xFFFFFF) != 0xFFFFFF;
  }
  return N;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QElapsedTimer Total;
  Total.start();
  // Set to a directory to keep the painted images.
  const QString ImageDir = qEnvironmentVariable("BENCH_VIEW_IMAGES");

  // ---------------------------------------------------------------- 10,000 + 10,000
  std::unique_ptr<TGridDiagram> G;
  const double BuildMs = Once([&] { G = std::make_unique<TGridDiagram>(100, 100); });
  TdgDiagram* D = G->D;
  std::printf("diagram: %d blocks + %d lines = %d controls, built in %.0f ms; client %dx%d\n",
              D->BlockCount(), D->LinkCount(), D->DControlCount(), BuildMs, D->ClientWidth(),
              D->ClientHeight());
  if (D->DControlCount() != 20000 || G->Lines.back()->Points().size() < 2) {
    std::printf("FAILED: the diagram was not built as intended\n");
    return 1;
  }

  std::unique_ptr<TPeerScene> S;
  const double SceneBuildMs =
      Once([&] { S = std::make_unique<TPeerScene>(*G, D->Font()->ToQFont(96)); });
  // The scene indexes new items from a queued call, as it would in a running program.
  QCoreApplication::processEvents();
  std::printf("scene: %d items, built in %.0f ms\n", int(S->Scene.items().size()), SceneBuildMs);

  QImage Ours(ViewW, ViewH, QImage::Format_RGB32);
  QImage Peer(ViewW, ViewH, QImage::Format_RGB32);

  // Zoom so that the whole grid fits.
  const int FitZoom = int(
      std::floor(100.0 * std::min(D->ClientWidth() / G->Width(), D->ClientHeight() / G->Height())));
  struct TView {
    const char* Name;
    int Zoom;
    int X, Y;  // scroll positions, window pixels
    int Runs;
  };
  G->ShowAt(100, 0, 0);
  const int MidX = std::max(0, D->HorzScrollBar()->Range() / 2 - D->ClientWidth() / 2);
  const int MidY = std::max(0, D->VertScrollBar()->Range() / 2 - D->ClientHeight() / 2);
  const TView Views[] = {{"whole diagram", FitZoom, 0, 0, 16},
                         {"zoom 100, top-left", 100, 0, 0, 2000},
                         {"zoom 100, middle", 100, MidX, MidY, 2000}};

  // BENCH_VIEW_PROFILE=<view>:<gdi|gdiplus>[:scene|:turns] paints one view (0, 1 or
  // 2 of the table below) with our diagram, or the scene, for 10 s (or
  // BENCH_VIEW_PROFILE_MS) and stops: a steady loop for a profiler. Under
  // callgrind the counts start after each side's first two turns, so that a
  // cache simulation of ":turns" sees only settled turns.
  const QStringList Profile = qEnvironmentVariable("BENCH_VIEW_PROFILE").split(':');
  if (Profile.size() >= 2) {
    const TView& V = Views[std::clamp(Profile[0].toInt(), 0, 2)];
    G->ShowAt(V.Zoom, V.X, V.Y);
    const bool Gdi = Profile[1] == QStringLiteral("gdi");
    D->SetGraphicLib(Gdi ? dglGDI : dglGDIPlus);
    const double F = D->ZoomRatio();
    const QRectF Source(V.X / F, V.Y / F, D->ClientWidth() / F, D->ClientHeight() / F);
    const QRectF Target(0, 0, D->ClientWidth(), D->ClientHeight());
    const bool Scene = Profile.size() > 2 && Profile[2] == QStringLiteral("scene");
    QElapsedTimer T;
    T.start();
    long Frames = 0;
    // ":turns": ours and the scene in turns, as the timing does.
    const bool Turns = Profile.size() > 2 && Profile[2] == QStringLiteral("turns");
    const int Turn = TurnRuns();
    const int ProfileMs = qEnvironmentVariableIsSet("BENCH_VIEW_PROFILE_MS")
                              ? qEnvironmentVariableIntValue("BENCH_VIEW_PROFILE_MS")
                              : 10000;
    for (; T.elapsed() < ProfileMs; ++Frames) {
      if (Frames == 4 * Turn) BENCH_ZERO_CALLGRIND_STATS();
      if (Turns) {
        if (Frames % (2 * Turn) < Turn)
          S->Render(Peer, Target, Source, !Gdi);
        else
          G->Paint(Ours);
      } else if (Scene)
        S->Render(Peer, Target, Source, !Gdi);
      else
        G->Paint(Ours);
    }
    std::printf("profile: %ld frames, %.3f ms each\n", Frames, T.nsecsElapsed() / 1e6 / Frames);
    return 0;
  }

  std::printf(
      "\npainting, turns of %d runs each within 8 s: the median run, each turn's time against the "
      "scene's next turn, and the best run (one lucky run decides it)\n",
      TurnRuns());
  std::printf("  %-44s %12s  %12s  %8s\n", "", "ours", "scene", "ours/scene");
  for (const TView& V : Views) {
    G->ShowAt(V.Zoom, V.X, V.Y);
    if (D->HorzScrollBar()->Position() != V.X || D->VertScrollBar()->Position() != V.Y) {
      std::printf("FAILED: scrolled to %d,%d instead of %d,%d\n", D->HorzScrollBar()->Position(),
                  D->VertScrollBar()->Position(), V.X, V.Y);
      return 1;
    }
    const double F = D->ZoomRatio();
    const QRectF Source(V.X / F, V.Y / F, D->ClientWidth() / F, D->ClientHeight() / F);
    const QRectF Target(0, 0, D->ClientWidth(), D->ClientHeight());
    std::printf(" %s: zoom %d, scroll %d,%d, %d controls in view\n", V.Name, D->Zoom(), V.X, V.Y,
                G->ControlsInView());
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglGDI}) {
      D->SetGraphicLib(Lib);
      const bool AA = Lib != dglGDI;
      G->Paint(Ours);  // warm-up
      S->Render(Peer, Target, Source, AA);
      const auto [TOurs, TPeer, Paired] = TimesInTurns(
          V.Runs, [&] { G->Paint(Ours); }, [&] { S->Render(Peer, Target, Source, AA); });
      char Label[96];
      std::snprintf(Label, sizeof Label, "%s (scene %s)", Lib == dglGDI ? "GDI" : "GDI+",
                    AA ? "antialiased" : "aliased");
      PrintRow(Label, TOurs.Median, TPeer.Median);
      std::printf("  %-44s turn by turn: median %.2fx, quartiles %.2fx-%.2fx over %d turns\n", "",
                  Paired.Median, Paired.Low, Paired.High, Paired.Turns);
      std::printf("  %-44s best run ours %.2f ms, scene %.2f ms: %.2fx\n", "", TOurs.Best,
                  TPeer.Best, TOurs.Best / TPeer.Best);
      std::printf("  %-44s non-white pixels ours %ld, scene %ld; differing %ld\n", "",
                  NonWhite(Ours), NonWhite(Peer), PixelsDiffering(Ours, Peer));
      if (NonWhite(Ours) * 2 < NonWhite(Peer))
        std::printf("  %-44s WARNING: ours drew less than half of the scene's pixels\n", "");
      if (!ImageDir.isEmpty()) {
        const QString Base =
            QStringLiteral("%1/view%2-%3")
                .arg(ImageDir)
                .arg(&V - Views)
                .arg(Lib == dglGDI ? QStringLiteral("gdi") : QStringLiteral("gdiplus"));
        Ours.save(Base + QStringLiteral("-ours.png"));
        Peer.save(Base + QStringLiteral("-scene.png"));
      }
    }
  }
  D->SetGraphicLib(DefaultGraphicLib);

  // ---------------------------------------------------------------- hit tests
  // Random window pixels of the whole-diagram view, as diagram points.
  G->ShowAt(FitZoom, 0, 0);
  std::mt19937 Rng(12345);
  std::uniform_int_distribution<int> RX(0, D->ClientWidth() - 1), RY(0, D->ClientHeight() - 1);
  std::vector<TDot> Points;
  for (int K = 0; K < 10000; ++K)
    Points.push_back(D->CanvasToClient(TDot{double(RX(Rng)), double(RY(Rng))}));
  std::unordered_map<const TDiagramControl*, int> IndexOf;
  for (int K = 0; K < D->DControlCount(); ++K) IndexOf[D->DControls(K)] = K;
  auto OwnHitAt = [&](TDot P) {
    const TDiagramControl* C = D->DControlAtPos(P);
    return C ? IndexOf.at(C) : -1;
  };
  std::vector<int> OursHit(Points.size(), -2), PeerHit(Points.size());
  // Should the hit test be slow: time the first 100 points, then as many as
  // fit into HitBudgetMs (all when they do).
  constexpr double HitBudgetMs = 40000;
  QElapsedTimer HitTimer;
  HitTimer.start();
  size_t Tested = 0;
  for (; Tested < Points.size(); ++Tested) {
    if (Tested == 100 && HitTimer.nsecsElapsed() / 1e6 * Points.size() / 100 > HitBudgetMs) break;
    if (Tested > 100 && HitTimer.nsecsElapsed() / 1e6 > HitBudgetMs) break;
    OursHit[Tested] = OwnHitAt(Points[Tested]);
  }
  double THitOurs = HitTimer.nsecsElapsed() / 1e6;
  if (Tested == Points.size()) {
    // Fast enough for two more runs: keep the best.
    THitOurs = std::min(THitOurs, BestOf(
                                      2,
                                      [&] {
                                        for (size_t K = 0; K < Points.size(); ++K)
                                          OursHit[K] = OwnHitAt(Points[K]);
                                      },
                                      HitBudgetMs / 2));
  } else if (Tested == 100) {
    // Too slow for all: as many as fit into the budget.
    HitTimer.restart();
    for (Tested = 0; Tested < Points.size() && HitTimer.nsecsElapsed() / 1e6 < HitBudgetMs;
         ++Tested)
      OursHit[Tested] = OwnHitAt(Points[Tested]);
    THitOurs = HitTimer.nsecsElapsed() / 1e6;
  }
  const double THitPeer = BestOf(
      3,
      [&] {
        for (size_t K = 0; K < Points.size(); ++K)
          PeerHit[K] = S->HitAt(QPointF(Points[K].X, Points[K].Y));
      },
      HitBudgetMs / 2);
  int HitsOurs = 0, HitsPeer = 0, Same = 0;
  for (size_t K = 0; K < Tested; ++K) {
    HitsOurs += OursHit[K] >= 0;
    HitsPeer += PeerHit[K] >= 0;
    Same += OursHit[K] == PeerHit[K];
  }
  const double PerOurs = THitOurs / Tested, PerPeer = THitPeer / Points.size();
  std::printf("\nhit tests, 10,000 random points of the whole view\n");
  std::printf("  ours: TdgDiagram::DControlAtPos; scene: QGraphicsScene::items(point)\n");
  if (Tested == Points.size()) {
    PrintRow("10,000 hit tests (best of up to 3)", THitOurs, THitPeer);
  } else {
    std::printf("  ours: only %zu of %zu points within %.0f s: %.0f ms\n", Tested, Points.size(),
                HitBudgetMs / 1000, THitOurs);
    std::printf("  scene: all %zu points, best of 3: %.2f ms\n", Points.size(), THitPeer);
  }
  std::printf("  per test: ours %.2f us, scene %.2f us, ratio %.1fx\n", PerOurs * 1000,
              PerPeer * 1000, PerOurs / PerPeer);
  std::printf("  over the %zu points both tested: hits ours %d, scene %d; same control at %d\n",
              Tested, HitsOurs, HitsPeer, Same);

  const double TeardownMs = Once([&] {
    S.reset();
    G.reset();
  });
  std::printf("\nteardown of the diagram and the scene: %.0f ms\n", TeardownMs);

  // ---------------------------------------------------------------- 100,000 controls
  std::unique_ptr<TGridDiagram> Big;
  const double BigBuildMs = Once([&] { Big = std::make_unique<TGridDiagram>(250, 200); });
  TdgDiagram* BD = Big->D;
  Big->ShowAt(100, 0, 0);
  const int BigMidX = std::max(0, BD->HorzScrollBar()->Range() / 2 - BD->ClientWidth() / 2);
  const int BigMidY = std::max(0, BD->VertScrollBar()->Range() / 2 - BD->ClientHeight() / 2);
  Big->ShowAt(100, BigMidX, BigMidY);
  std::printf(
      "\nlarge diagram: %d controls, built in %.0f ms; zoom 100, scroll %d,%d, %d in view\n",
      BD->DControlCount(), BigBuildMs, BD->HorzScrollBar()->Position(),
      BD->VertScrollBar()->Position(), Big->ControlsInView());
  for (TDgrGraphicLib Lib : {dglGDIPlus, dglGDI}) {
    BD->SetGraphicLib(Lib);
    Big->Paint(Ours);
    const double T = BestOf(10, [&] { Big->Paint(Ours); });
    std::printf("  repaint (%s): %.2f ms (goal <= 16 ms: %s)\n", Lib == dglGDI ? "GDI" : "GDI+", T,
                T <= 16 ? "met" : "missed");
  }
  BD->SetGraphicLib(DefaultGraphicLib);
  // Clear destroys the controls from the front of the list, as loading does.
  const double BigClearMs = Once([&] { BD->Clear(false); });
  std::printf("  clear: %.0f ms\n", BigClearMs);
  const double BigTeardownMs = Once([&] { Big.reset(); });
  std::printf("  teardown of the cleared diagram: %.0f ms\n", BigTeardownMs);

  std::printf("\ntotal run time %.1f s\n", Total.elapsed() / 1000.0);
  return 0;
}
