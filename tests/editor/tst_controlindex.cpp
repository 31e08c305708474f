#include "LineFixture.h"
#include "editor/ControlIndex.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "platform/StringList.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {

bool Meets(const TSquare& A, const TSquare& B) {
  return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

bool Finite(const TSquare& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) &&
         std::isfinite(R.Bottom);
}

// Boxes of stand-in controls, kept beside the index.
struct TBoxes {
  std::vector<std::unique_ptr<TDiagramBlock>> Controls;
  std::map<const TDiagramControl*, TSquare> Box;
  TControlIndex Index{[this](const TDiagramControl* C) { return Box.at(C); }, 100};

  TDiagramControl* Add(TSquare R) {
    Controls.push_back(std::make_unique<TDiagramBlock>(nullptr));
    TDiagramControl* C = Controls.back().get();
    Box[C] = R;
    Index.Insert(C);
    return C;
  }
  std::set<const TDiagramControl*> Query(TSquare R) {
    std::vector<TDiagramControl*> Out;
    Index.Query(R, Out);
    std::set<const TDiagramControl*> S(Out.begin(), Out.end());
    if (S.size() != Out.size()) qWarning("a control came back twice");
    return S.size() == Out.size() ? S : std::set<const TDiagramControl*>{};
  }
  // What a walk over every indexed control gives.
  std::set<const TDiagramControl*> Expected(TSquare Q) {
    const TSquare R{std::min(Q.Left, Q.Right), std::min(Q.Top, Q.Bottom),
                    std::max(Q.Left, Q.Right), std::max(Q.Top, Q.Bottom)};
    std::set<const TDiagramControl*> S;
    for (const auto& [C, B] : Box) {
      if (!Index.Contains(C)) continue;
      const TSquare N{std::min(B.Left, B.Right), std::min(B.Top, B.Bottom),
                      std::max(B.Left, B.Right), std::max(B.Top, B.Bottom)};
      if (!Finite(B) || !Finite(Q) || Meets(N, R)) S.insert(C);
    }
    return S;
  }
};

// A shown diagram with blocks and lines owned by a window component.
struct TDiagramFixture {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;

  TDiagramFixture() {
    Host->resize(600, 500);
    Diagram = new TdgDiagram(Window.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 600, 500);
  }
  TDiagramBlock* AddBlock(TSquare R) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }
  TDiagramLine* AddLine(TDot A, TDot B) { return MakeLine(Window.get(), Diagram, A, B); }
  // The hit test as a walk over every control, topmost first.
  TDiagramControl* WalkAt(TDot P) const {
    for (int K = Diagram->DControlCount() - 1; K >= 0; --K) {
      TDiagramControl* C = Diagram->DControls(K);
      if (C->IsVisible() && DotInSquareForTest(C->SurroundRect(), P) &&
          C->PointInControl(TPoint{int(std::lround(P.X)), int(std::lround(P.Y))}))
        return C;
    }
    return nullptr;
  }
  static bool DotInSquareForTest(const TSquare& S, TDot P) {
    const int T = 5;  // the diagram's hit tolerance
    return S.Left - T <= P.X && P.X < S.Right + T && S.Top - T <= P.Y && P.Y < S.Bottom + T;
  }
  // Every 7 units over the area: the index-backed hit test agrees with the walk.
  int Disagreements(const TSquare& Area) const {
    int N = 0;
    for (double Y = Area.Top; Y <= Area.Bottom; Y += 7)
      for (double X = Area.Left; X <= Area.Right; X += 7)
        N += Diagram->DControlAtPos({X, Y}) != WalkAt({X, Y});
    return N;
  }
};

}  // namespace

class TestControlIndex : public QObject {
  Q_OBJECT

 private slots:
  // Random boxes (small, cell-crossing, very wide, negative, inverted and not
  // finite), moved and removed with slot reuse: every query gives exactly what
  // a walk gives, each control once.
  void queriesMatchAWalk() {
    TBoxes B;
    std::mt19937 Rng(7);
    std::uniform_real_distribution<double> Pos(-2000, 2000), Size(0, 300);
    auto RandomBox = [&]() -> TSquare {
      const int Kind = int(Rng() % 20);
      const double X = Pos(Rng), Y = Pos(Rng);
      if (Kind == 0) return {X, Y, X + 50000, Y + 10};  // wide
      if (Kind == 1) return {X, Y, std::numeric_limits<double>::quiet_NaN(), Y + 5};
      if (Kind == 2) return {X + 40, Y + 30, X, Y};  // inverted corners
      if (Kind == 3) return {X, Y, X, Y};            // a point
      if (Kind == 4) return {X * 1e9, Y * 1e9, X * 1e9 + 1, Y * 1e9 + 1};  // far out
      return {X, Y, X + Size(Rng), Y + Size(Rng)};
    };
    std::vector<TDiagramControl*> Live;
    for (int I = 0; I < 400; ++I) Live.push_back(B.Add(RandomBox()));
    for (int Round = 0; Round < 40; ++Round) {
      for (int K = 0; K < 30; ++K) {
        TDiagramControl* C = Live[Rng() % Live.size()];
        switch (Rng() % 3) {
          case 0:  // moved
            B.Box[C] = RandomBox();
            B.Index.Invalidate(C);
            break;
          case 1:  // removed, maybe twice
            B.Index.Remove(C);
            B.Index.Remove(C);
            break;
          default:  // back in (a no-op when already there)
            B.Index.Insert(C);
            break;
        }
      }
      if (Round % 10 == 9) B.Index.InvalidateAll();
      for (int Q = 0; Q < 20; ++Q) {
        TSquare R = RandomBox();
        if (Q == 0) R = {-1e300, -1e300, 1e300, 1e300};
        if (Q == 1) R = {0, 0, std::numeric_limits<double>::infinity(), 10};
        QCOMPARE(B.Query(R), B.Expected(R));
      }
    }
    QCOMPARE(B.Index.FindStale(), nullptr);
    B.Box[Live[0]] = {1e6, 1e6, 1e6 + 1, 1e6 + 1};  // moved without notice
    B.Index.Insert(Live[0]);
    B.Index.Invalidate(Live[0]);
    QCOMPARE(B.Index.FindStale(), nullptr);
    B.Box[Live[0]] = {-1e6, 0, 0, 1};
    QCOMPARE(B.Index.FindStale(), Live[0]);
  }

  void clearForgetsEverything() {
    TBoxes B;
    TDiagramControl* C = B.Add({0, 0, 10, 10});
    QCOMPARE(B.Query({5, 5, 5, 5}).size(), size_t(1));
    B.Index.Clear();
    QVERIFY(!B.Index.Contains(C));
    QCOMPARE(B.Query({5, 5, 5, 5}).size(), size_t(0));
    B.Index.Insert(C);
    QCOMPARE(B.Query({5, 5, 5, 5}).size(), size_t(1));
  }

  // The diagram's hit test goes through the index; after each kind of change
  // it still picks what a walk over every control picks.
  void hitTestFollowsEveryChange_data() {
    QTest::addColumn<int>("Change");
    QTest::newRow("block moved") << 0;
    QTest::newRow("block resized") << 1;
    QTest::newRow("block rotated") << 2;
    QTest::newRow("line end dragged") << 3;
    QTest::newRow("anchored line follows its block") << 4;
    QTest::newRow("brought to front") << 5;
    QTest::newRow("sent to back") << 6;
    QTest::newRow("removed") << 7;
    QTest::newRow("line label grows") << 8;
    QTest::newRow("controls shifted off negative coordinates") << 9;
    QTest::newRow("cursor geometry") << 10;
  }
  void hitTestFollowsEveryChange() {
    QFETCH(int, Change);
    TDiagramFixture F;
    TDiagramBlock* A = F.AddBlock({20, 20, 120, 80});
    TDiagramBlock* B = F.AddBlock({80, 50, 200, 140});  // overlaps A
    TDiagramLine* L = F.AddLine({10, 160}, {300, 160});
    A->LinkPoints()->Add(1, 0.5, aoRight);
    TLinkPoint* P = A->LinkPoints()->Items(A->LinkPoints()->Count() - 1);
    L->SourceLinkPoint()->SetAnchorLink(P);
    const TSquare Area{-10, -10, 420, 320};
    QCOMPARE(F.Disagreements(Area), 0);
    switch (Change) {
      case 0: B->SetBoundsRect({250, 200, 330, 260}); break;
      case 1: A->SetWidth(260); break;
      case 2: B->SetAngle(45); break;
      case 3: L->Handles()->Items(1)->SetOrPoint({150, 300}); break;
      case 4: A->SetBoundsRect({200, 210, 300, 280}); break;
      case 5: F.Diagram->BringToFront(A); break;
      case 6: F.Diagram->SendToBack(B); break;
      case 7: delete B; break;
      case 8:
        L->DefaultTextCell()->SetText(QStringLiteral("a label\nwith\nthree lines"));
        break;
      case 9: A->SetBoundsRect({-50, -40, 50, 20}); break;
      case 10: {
        B->BeginCursorState();
        QCOMPARE(F.Disagreements(Area), 0);
        B->EndCursorState();
        break;
      }
    }
    QCOMPARE(F.Disagreements(Area), 0);
    // The changed control is found where it now is.
    if (Change == 0) QCOMPARE(F.Diagram->DControlAtPos({290, 230}), B);
    if (Change == 4) QVERIFY(F.Diagram->DControlAtPos(L->Points().front()) != nullptr);
  }

  // Cursor-only controls are drawn once, by the cursor pass, however they came
  // into that mode: set before joining, after joining, or after leaving and
  // joining again.
  void cursorOnlyControlsAreDrawnOnce() {
    TDiagramFixture F;
    auto* A = new TDiagramBlock(F.Window.get());
    A->SetBoundsRect({10, 10, 60, 60});
    A->SetPaintMode(pmCursorOnly);
    A->SetDiagram(F.Diagram);
    TDiagramBlock* B = F.AddBlock({100, 10, 150, 60});
    int Drawn = 0;
    F.Diagram->OnDrawBlock = [&](TPersistent*, TCustomDiagramBlock*, const TDiagramDrawInfo&,
                                 const TDiagramDrawBlockInfo&, bool&) { ++Drawn; };
    auto Paint = [&] {
      Drawn = 0;
      QImage Image(200, 100, QImage::Format_RGB32);
      TCanvas Canvas;
      Canvas.BeginPaint(&Image);
      F.Diagram->PaintTo(&Canvas, psScreen, {0, 0});
      Canvas.EndPaint();
      return Drawn;
    };
    QCOMPARE(Paint(), 2);
    B->SetPaintMode(pmNormalCursor);  // drawn in both passes
    QCOMPARE(Paint(), 3);
    B->SetDiagram(nullptr);
    QCOMPARE(Paint(), 1);
    B->SetPaintMode(pmCursorOnly);
    B->SetDiagram(F.Diagram);
    A->SetPaintMode(pmNormal);
    QCOMPARE(Paint(), 2);
  }

  // Painting a small part of a large diagram draws exactly the controls that
  // touch it, in stacking order.
  void paintDrawsWhatTouchesTheArea() {
    TDiagramFixture F;
    std::vector<TDiagramBlock*> Blocks;
    for (int K = 0; K < 400; ++K)
      Blocks.push_back(F.AddBlock({(K % 20) * 150.0, (K / 20) * 150.0, (K % 20) * 150.0 + 100,
                                   (K / 20) * 150.0 + 100}));
    Blocks[1]->SetAngle(45);
    QStringList Drawn;
    F.Diagram->OnDrawBlock = [&](TPersistent*, TCustomDiagramBlock* B, const TDiagramDrawInfo&,
                                 const TDiagramDrawBlockInfo&, bool&) {
      Drawn.append(QString::number(int(std::find(Blocks.begin(), Blocks.end(), B) - Blocks.begin())));
    };
    QImage Image(130, 130, QImage::Format_RGB32);
    TCanvas Canvas;
    Canvas.BeginPaint(&Image);
    F.Diagram->PaintTo(&Canvas, psScreen, {0, 0});
    Canvas.EndPaint();
    // Block 0 lies in the 130 x 130 pixels; block 1 (from x = 150) only
    // reaches in because it is turned by 45 degrees; block 20 (from y = 150)
    // stays outside.
    QCOMPARE(Drawn, QStringList({"0", "1"}));
    Drawn.clear();
    F.Diagram->BringToFront(Blocks[0]);
    Canvas.BeginPaint(&Image);
    F.Diagram->PaintTo(&Canvas, psScreen, {0, 0});
    Canvas.EndPaint();
    QCOMPARE(Drawn, QStringList({"1", "0"}));
  }
};

QTEST_MAIN(TestControlIndex)
#include "tst_controlindex.moc"
