/*
 * Drives a TdgDiagram shown in a real window through Qt Test to check its scroll bars, hints and
 * font rescaling. TFixture builds the diagram with a fixed 280 × 280 client area and counts
 * scrolled events. Once Trigger names a bar, the fixture also records that bar's position at each
 * paint, so the smooth-scroll tests read the steps as offsets through Offsets. Hint tests call
 * HintAt directly or send QHelpEvents through RequestHint, and TToolTipCounter counts the requests
 * that reach the parent. Font tests give blocks and text cells fonts of their own or leave them
 * following, then call DpiChanged or send a screen-change event and compare heights.
 */
#include "editor/DiagramScrollBar.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/TextCells.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>
#include <memory>

namespace {

// A shown diagram at 96 dots per inch, without border unless asked, with
// both scroll bars 20 pixels thick over fixed ranges: a 280 × 280 client area.
struct TFixture {
  // Parent widget of the diagram; members are destroyed in reverse declaration order, so Owner
  // goes before Host.
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  // Created with Host as parent widget and Owner as owner; the fixture never deletes it itself.
  TdgDiagram* Diagram;
  // Scroll position of the bar at every paint.
  QList<int> Painted;
  // Bar whose position OnAfterPaint records; null until Trigger sets it, so paints during
  // construction are not recorded.
  TDiagramScrollBar* Watched = nullptr;
  // Counts of OnHorzScrolled and OnVertScrolled calls, compared with the number of scrolled events
  // each action should raise.
  int HorzScrolled = 0;
  int VertScrolled = 0;

  // Defaults to no border; the hint rectangle tests pass bsSingle to check the one-pixel shift.
  explicit TFixture(TBorderStyle ABorder = bsNone) {
    Host->resize(400, 400);
    Diagram = new TdgDiagram(Owner.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->SetBorderStyle(ABorder);
    // With bsSingle the widget is two pixels larger, so the area inside the border stays 300 × 300
    // and the client area 280 × 280.
    Diagram->setGeometry(0, 0, ABorder == bsSingle ? 302 : 300, ABorder == bsSingle ? 302 : 300);
    Diagram->SetAutoScroll(false);
    for (TDiagramScrollBar* B : {Diagram->HorzScrollBar(), Diagram->VertScrollBar()}) {
      B->SetSize(20);
      B->SetRange(3000);
      // No wait between smooth steps, which keeps the tests fast;
      // smoothMovesWaitTheDelayBetweenSteps sets its own delay.
      B->SetDelay(0);
    }
    // Some tests replace this handler, and those tests record what they need themselves.
    Diagram->OnAfterPaint = [this](TPersistent*, TCanvas*) {
      if (Watched) Painted.append(Watched->Position());
    };
    Diagram->OnHorzScrolled = [this](TPersistent*) { ++HorzScrolled; };
    Diagram->OnVertScrolled = [this](TPersistent*) { ++VertScrolled; };
    Host->show();
    // Paints, and so the recorded steps, need an exposed window, so the run stops here if the
    // window never appears.
    if (!QTest::qWaitForWindowExposed(Host.get())) qFatal("window not exposed");
    QCoreApplication::processEvents();
  }
  // Adds a block owned by Owner, with bounds in diagram units and the given hint; the hint tests
  // rely on a block added later lying above earlier ones.
  TDiagramBlock* Block(const TSquare& R, const QString& AHint = {}) {
    auto* B = new TDiagramBlock(Owner.get());
    B->SetBoundsRect(R);
    B->SetHint(AHint);
    B->SetDiagram(Diagram);
    return B;
  }
  TDiagramScrollBar* Bar(bool Vertical) const {
    return Vertical ? Diagram->VertScrollBar() : Diagram->HorzScrollBar();
  }
  // A user action on a bar, with paints recorded from now on.
  void Trigger(TDiagramScrollBar* B, QAbstractSlider::SliderAction Action) {
    // Flushes pending paints first, so only paints caused by this action land in Painted.
    QCoreApplication::processEvents();
    Watched = B;
    Painted.clear();
    // The checks right after Trigger see the whole move, so a smooth move runs its steps and
    // paints before this call returns.
    B->Widget()->triggerAction(Action);
  }
};

// Turns absolute positions into offsets from the start; for example, {102, 104} from 100 gives {2,
// 4}.
QList<int> Offsets(const QList<int>& Positions, int From) {
  QList<int> R;
  for (int P : Positions) R.append(P - From);
  return R;
}

// Sends a tooltip request at a widget pixel; true when the diagram took it.
bool RequestHint(QWidget* W, QPoint Pos) {
  // The global position is derived from the same widget pixel, so both coordinates of the event
  // agree.
  QHelpEvent E(QEvent::ToolTip, Pos, W->mapToGlobal(Pos));
  QApplication::sendEvent(W, &E);
  // Accepted means the diagram handled the tip; an ignored event goes on to the parent, where
  // TToolTipCounter sees it.
  return E.isAccepted();
}

class TToolTipCounter : public QObject {
 public:
  int Count = 0;
  // Counts tooltip events reaching the filtered object and returns false, so they are still
  // delivered.
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() == QEvent::ToolTip) ++Count;
    return false;
  }
};

}  // namespace

class TestWindow : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- smooth scrolling

  // Positions are offsets from the start; with fromEnd the start counts back
  // from the largest position.
  void smoothMovesGoInStepsAndLandOnTheWholeMove_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("increment");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("fromEnd");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("events");
    using A = QAbstractSlider;
    // Increment 8 over LineDiv 4 gives steps of 2.
    QTest::newRow("line down") << false << int(A::SliderSingleStepAdd) << 8 << 100 << false
                               << QList<int>{2, 4, 6, 8} << 1;
    // 10 / 4 gives steps of 2; four of them reach -8, and the last step takes the remaining 2.
    QTest::newRow("line up, remainder last") << false << int(A::SliderSingleStepSub) << 10 << 100
                                             << false << QList<int>{-2, -4, -6, -8, -10} << 1;
    // 3 / 4 is below one pixel, so the move is a single step of 3.
    QTest::newRow("step smaller than one")
        << true << int(A::SliderSingleStepAdd) << 3 << 100 << false << QList<int>{3} << 1;
    // The page, 280, in ten steps of 252 / 10 = 25 (252 = 280 × 9 / 10), then the rest.
    QTest::newRow("page down") << true << int(A::SliderPageStepAdd) << 8 << 0 << false
                               << QList<int>{25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 280}
                               << 1;
    // From 60, two page steps reach 10, and the third is cut to 0, an offset of -60.
    QTest::newRow("page up stops at 0")
        << false << int(A::SliderPageStepSub) << 8 << 60 << false << QList<int>{-25, -50, -60} << 1;
    // Five before the end: two steps of 2, then the last one cut to the remaining 1.
    QTest::newRow("line down stops at the end")
        << false << int(A::SliderSingleStepAdd) << 8 << 5 << true << QList<int>{2, 4, 5} << 1;
    // Already at the largest position: nothing is painted and no scrolled event is raised.
    QTest::newRow("at the end: no move, no event")
        << true << int(A::SliderSingleStepAdd) << 8 << 0 << true << QList<int>{} << 0;
  }
  void smoothMovesGoInStepsAndLandOnTheWholeMove() {
    QFETCH(bool, vertical);
    QFETCH(int, action);
    QFETCH(int, increment);
    QFETCH(int, start);
    QFETCH(bool, fromEnd);
    QFETCH(QList<int>, steps);
    QFETCH(int, events);
    TFixture F;
    TDiagramScrollBar* B = F.Bar(vertical);
    B->SetSmooth(true);
    B->SetLineDiv(4);
    B->SetPageDiv(10);
    B->SetIncrement(increment);
    // Checked before moving, because the page rows' step size depends on it.
    QCOMPARE(B->PageIncrement(), 252);
    // Leaves room for every starting position and move in the rows.
    QVERIFY(B->CalcRange() > 1000);
    // fromEnd counts back from CalcRange, the largest reachable position.
    const int From = fromEnd ? B->CalcRange() - start : start;
    B->SetPosition(From);
    QCOMPARE(B->Position(), From);

    F.Trigger(B, QAbstractSlider::SliderAction(action));
    QCOMPARE(Offsets(F.Painted, From), steps);
    // The bar ends on the last recorded step, or stays put when nothing was painted.
    QCOMPARE(B->Position(), From + (steps.isEmpty() ? 0 : steps.last()));
    // The Qt slider's value and slider position must follow the bar's own position after the
    // steps.
    QCOMPARE(B->Widget()->value(), B->Position());
    QCOMPARE(B->Widget()->sliderPosition(), B->Position());
    // One scrolled event per action, not per step, and none for the other bar.
    QCOMPARE(vertical ? F.VertScrolled : F.HorzScrolled, events);
    QCOMPARE(vertical ? F.HorzScrolled : F.VertScrolled, 0);
    QVERIFY(!B->Scrolling());
  }

  // Without Smooth the widget's own move stands: one jump, no steps.
  void plainMovesJumpAtOnce() {
    TFixture F;
    TDiagramScrollBar* B = F.Bar(false);
    // Smooth is left at its default, which this test expects to be off.
    B->SetIncrement(10);
    B->SetPosition(100);
    F.Trigger(B, QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(B->Position(), 110);
    QVERIFY(F.Painted.isEmpty());
    // One scrolled event for each action, as in the smooth case.
    QCOMPARE(F.HorzScrolled, 1);
    F.Trigger(B, QAbstractSlider::SliderToMinimum);
    QCOMPARE(B->Position(), 0);
    QCOMPARE(F.HorzScrolled, 2);
    // A page is the visible width, not one pixel more.
    F.Trigger(B, QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(B->Position(), B->Page(true, false));
    // Rules out a zero page, which would let the previous check pass trivially.
    QVERIFY(B->Position() > 100);
    F.Trigger(B, QAbstractSlider::SliderPageStepSub);
    QCOMPARE(B->Position(), 0);
    // Four actions, four events.
    QCOMPARE(F.HorzScrolled, 4);
  }

  void smoothMovesWaitTheDelayBetweenSteps() {
    TFixture F;
    TDiagramScrollBar* B = F.Bar(false);
    B->SetSmooth(true);
    // Increment 9 over LineDiv 3 gives three steps of 3, with one paint each.
    B->SetLineDiv(3);
    B->SetIncrement(9);
    B->SetDelay(15);
    QList<qint64> Times;
    QElapsedTimer Clock;
    Clock.start();
    // Replaces the fixture's recorder with timestamps in nanoseconds, counted from before the
    // action.
    F.Diagram->OnAfterPaint = [&](TPersistent*, TCanvas*) { Times.append(Clock.nsecsElapsed()); };
    B->Widget()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(B->Position(), 9);
    QCOMPARE(Times.size(), 3);
    // Each gap between consecutive paints must be at least the 15 ms delay; the failure message
    // shows the gap in milliseconds.
    for (int I = 1; I < Times.size(); ++I)
      QVERIFY2(Times[I] - Times[I - 1] >= 15'000'000,
               qPrintable(QString::number((Times[I] - Times[I - 1]) / 1e6) + " ms"));
  }

  // Actions that reach the bar while the steps run (here from a paint) are
  // dropped: the move ends where it would have ended alone.
  void actionsDuringASmoothMoveAreIgnored() {
    TFixture F;
    TDiagramScrollBar* B = F.Bar(false);
    B->SetSmooth(true);
    B->SetLineDiv(4);
    B->SetIncrement(8);
    B->SetPosition(100);
    F.Watched = B;
    // Runs at every step paint: records the position, checks the move is still running, and fires
    // four actions that must all be dropped.
    F.Diagram->OnAfterPaint = [&](TPersistent*, TCanvas*) {
      F.Painted.append(B->Position());
      // A failing QVERIFY here returns only from the lambda, but the test is still marked as
      // failed.
      QVERIFY(B->Scrolling());
      for (auto A : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepSub,
                     QAbstractSlider::SliderToMaximum, QAbstractSlider::SliderMove})
        B->Widget()->triggerAction(A);
    };
    B->Widget()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Steps of 2 from 100, untouched by the actions fired in between, even SliderToMaximum.
    QCOMPARE(F.Painted, (QList<int>{102, 104, 106, 108}));
    QCOMPARE(B->Position(), 108);
    QCOMPARE(B->Widget()->value(), 108);
    // Only the original action counts as a scroll.
    QCOMPARE(F.HorzScrolled, 1);
    QVERIFY(!B->Scrolling());
    // The handler may scroll again once the move is over.
    F.Diagram->OnAfterPaint = nullptr;
    // Sub with increment 8 brings it back to 100, which shows the bar accepts actions again.
    F.Trigger(B, QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(B->Position(), 100);
  }

  void rightToLeftShowsTheFarEnd() {
    TFixture F;
    F.Diagram->VertScrollBar()->SetPosition(40);
    // Set after the vertical position, so the test shows that switching direction leaves that bar
    // alone.
    F.Diagram->setLayoutDirection(Qt::RightToLeft);
    QVERIFY(F.Diagram->HorzScrollBar()->CalcRange() > 0);
    // In right-to-left mode the horizontal bar moves to its largest position, and the Qt slider
    // agrees.
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), F.Diagram->HorzScrollBar()->CalcRange());
    QCOMPARE(F.Diagram->HorzScrollBar()->Widget()->value(),
             F.Diagram->HorzScrollBar()->CalcRange());
    QCOMPARE(F.Diagram->VertScrollBar()->Position(), 40);
  }

  // ---------------------------------------------------------------- hints

  // Two overlapping blocks: "bottom" (10, 10)-(110, 110) and "top"
  // (60, 60)-(160, 160) above it; pointer in diagram units at zoom 100 %.
  void hintComesFromTheTopmostControl_data() {
    QTest::addColumn<bool>("diagramShowHint");
    QTest::addColumn<int>("topShowHint");  // -1: follows the diagram
    QTest::addColumn<QString>("topHint");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("overlap: the top one") << true << -1 << "top" << QPoint(80, 80) << "top";
    QTest::newRow("bottom alone") << true << -1 << "top" << QPoint(30, 30) << "bottom";
    QTest::newRow("top's ShowHint off hides the one below")
        << true << 0 << "top" << QPoint(80, 80) << "";
    QTest::newRow("top's empty hint") << true << -1 << "" << QPoint(80, 80) << "";
    QTest::newRow("nothing under the pointer") << true << -1 << "top" << QPoint(200, 200) << "";
    QTest::newRow("diagram without hints") << false << 1 << "top" << QPoint(80, 80) << "";
    // Pointer x 290 falls inside the vertical bar, over the third block, yet no hint is expected.
    QTest::newRow("under the scroll bar") << true << -1 << "top" << QPoint(290, 100) << "";
  }
  void hintComesFromTheTopmostControl() {
    QFETCH(bool, diagramShowHint);
    QFETCH(int, topShowHint);
    QFETCH(QString, topHint);
    QFETCH(QPoint, pointer);
    QFETCH(QString, expected);
    TFixture F;
    F.Diagram->SetShowHint(diagramShowHint);
    F.Block({10, 10, 110, 110}, "bottom");
    // Added second, so it lies above the bottom block where the two overlap.
    TDiagramBlock* Top = F.Block({60, 60, 160, 160}, topHint);
    // Reaching under the vertical bar, which covers x 280 to 300.
    F.Block({250, 90, 298, 120}, "under the bar");
    // Only rows with 0 or 1 set the top block's ShowHint; -1 leaves its default.
    if (topShowHint >= 0) Top->SetShowHint(topShowHint == 1);

    QString Hint = "unchanged";
    QRect Rect;
    // HintAt returns true exactly when a hint is found; rows expecting an empty hint expect false,
    // and Hint is read only otherwise.
    QCOMPARE(F.Diagram->HintAt(pointer, Hint, Rect), !expected.isEmpty());
    if (!expected.isEmpty()) QCOMPARE(Hint, expected);
  }

  void hintRectIsTheSurroundRectInWidgetPixels_data() {
    QTest::addColumn<bool>("border");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("horzPosition");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    // Block (60, 60)-(160, 160).
    QTest::newRow("plain") << false << 100 << 0 << 0.0 << QPoint(100, 100)
                           << QRect(60, 60, 100, 100);
    QTest::newRow("border shifts by one")
        << true << 100 << 0 << 0.0 << QPoint(101, 101) << QRect(61, 61, 100, 100);
    QTest::newRow("zoomed and scrolled")
        << true << 200 << 30 << 0.0 << QPoint(171, 201) << QRect(91, 121, 200, 200);
    // Turned by 45° about (110, 110): half diagonal 70.71.
    QTest::newRow("rotated: the surround")
        << false << 100 << 0 << 45.0 << QPoint(110, 110) << QRect(39, 39, 142, 142);
  }
  void hintRectIsTheSurroundRectInWidgetPixels() {
    QFETCH(bool, border);
    QFETCH(int, zoom);
    QFETCH(int, horzPosition);
    QFETCH(double, angle);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    TFixture F(border ? bsSingle : bsNone);
    F.Diagram->SetShowHint(true);
    TDiagramBlock* B = F.Block({60, 60, 160, 160}, "hint");
    B->SetAngle(angle);
    F.Diagram->SetZoom(zoom);
    F.Diagram->HorzScrollBar()->SetPosition(horzPosition);
    // Makes sure the position was not clamped, which would shift the expected rectangle.
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), horzPosition);
    QString Hint;
    QRect Rect;
    QVERIFY(F.Diagram->HintAt(pointer, Hint, Rect));
    QCOMPARE(Rect, expected);
  }

  // The tooltip request shows the hint; without one the tip goes away and
  // the request passes on to the parent.
  void tooltipRequestShowsOrPassesOn() {
    TFixture F;
    // Filters Host, the diagram's parent, to count the requests the diagram passes on.
    TToolTipCounter HostTips;
    F.Host->installEventFilter(&HostTips);
    F.Diagram->SetShowHint(true);
    F.Block({60, 60, 160, 160}, "top");

    QVERIFY(RequestHint(F.Diagram, {100, 100}));
    // QTRY_VERIFY polls the event loop, since the tip may appear after the event returns.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("top"));
    QCOMPARE(HostTips.Count, 0);

    // Over empty space the request is refused, the tip hides, and Host gets the request once.
    QVERIFY(!RequestHint(F.Diagram, {200, 200}));
    QTRY_VERIFY(!QToolTip::isVisible());
    QCOMPARE(HostTips.Count, 1);

    // With hints off the request is passed on even over a block.
    F.Diagram->SetShowHint(false);
    QVERIFY(!RequestHint(F.Diagram, {100, 100}));
    QVERIFY(!QToolTip::isVisible());
    QCOMPARE(HostTips.Count, 2);
  }

  // ---------------------------------------------------------------- screen resolution

  // A block following the diagram's font, one with its own font whose first
  // cell follows it and whose second cell has its own font, and a cell with
  // its own font on the first block.
  void resolutionChangeRescalesOwnFonts_data() {
    QTest::addColumn<int>("oldDpi");
    QTest::addColumn<int>("newDpi");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("expected");
    // -12 × 144 / 96 = -18.
    QTest::newRow("96 to 144") << 96 << 144 << -12 << -18;
    // -11 × 1.5 = -16.5, rounded away from zero to -17.
    QTest::newRow("half rounds away from zero") << 96 << 144 << -11 << -17;
    QTest::newRow("144 to 96") << 144 << 96 << -18 << -12;
    // -11 × 120 / 96 = -13.75, rounded to -14.
    QTest::newRow("96 to 120") << 96 << 120 << -11 << -14;
    // A positive height: 13 × 1.5 = 19.5 goes to 20.
    QTest::newRow("cell height") << 96 << 144 << 13 << 20;
    QTest::newRow("unchanged") << 120 << 120 << -11 << -11;
  }
  void resolutionChangeRescalesOwnFonts() {
    QFETCH(int, oldDpi);
    QFETCH(int, newDpi);
    QFETCH(int, height);
    QFETCH(int, expected);
    TFixture F;
    // Recorded to show that the diagram's own font is not rescaled.
    const int DiagramHeight = F.Diagram->Font()->Height();
    TDiagramBlock* Follower = F.Block({10, 10, 100, 100});
    TDiagramBlock* Own = F.Block({200, 10, 260, 100});
    TFont Font;
    Font.SetPixelsPerInch(oldDpi);
    Font.SetHeight(height);
    Font.SetColor(clRed);
    // Giving the block its own font detaches it from the diagram's font.
    Own->SetFont(&Font);
    QVERIFY(!Own->DiagramFont());
    // Cells of their own differ from their control's font in colour.
    TFont CellFont;
    CellFont.Assign(&Font);
    CellFont.SetColor(clBlue);
    TTextCell* FollowingCell = Own->TextCells()->Add();
    // A new cell follows its control's font, here Own's.
    QVERIFY(FollowingCell->DControlFont());
    TTextCell* OwnCell = Own->TextCells()->Add();
    OwnCell->SetFont(&CellFont);
    QVERIFY(!OwnCell->DControlFont());
    TTextCell* FollowedCell = Follower->TextCells()->Add();
    QVERIFY(FollowedCell->DControlFont());
    TTextCell* FollowerCell = Follower->TextCells()->Add();
    FollowerCell->SetFont(&CellFont);
    // Size is compared after the change only when the scaling was exact.
    const int Size = Own->Font()->Size();

    // Old and new resolution; only fonts of their own are rescaled, and followers keep following.
    F.Diagram->DpiChanged(oldDpi, newDpi);

    QCOMPARE(Own->Font()->Height(), expected);
    QCOMPARE(Own->Font()->PixelsPerInch(), newDpi);
    // For 96 to 144 with -12 the point size must not drift; where rounding happened, as -11 to
    // -17, it may.
    if (expected * oldDpi == height * newDpi) QCOMPARE(Own->Font()->Size(), Size);
    QVERIFY(!Own->DiagramFont());
    // The following cell takes the rescaled height of Own's font and still follows it.
    QCOMPARE(FollowingCell->Font()->Height(), expected);
    QVERIFY(FollowingCell->DControlFont());
    QCOMPARE(OwnCell->Font()->Height(), expected);
    // Cell fonts of their own are rescaled whether their block follows the diagram or not.
    QCOMPARE(FollowerCell->Font()->Height(), expected);
    QVERIFY(!FollowerCell->DControlFont());
    // The diagram's font and those that follow it stay.
    QCOMPARE(F.Diagram->Font()->Height(), DiagramHeight);
    QCOMPARE(Follower->Font()->Height(), DiagramHeight);
    QVERIFY(Follower->DiagramFont());
    QCOMPARE(FollowedCell->Font()->Height(), DiagramHeight);
  }

  // 0 stands for the current screen; a screen change brings the fonts to the
  // resolution of the screen the diagram is on.
  void screenChangeScalesToTheCurrentScreen() {
    TFixture F;
    // Logical DPI of the screen the diagram is on, which 0 stands for below.
    const int Screen = F.Diagram->logicalDpiY();
    QVERIFY(Screen > 0);
    TDiagramBlock* B = F.Block({10, 10, 100, 100});
    TFont Font;
    Font.SetPixelsPerInch(Screen);
    Font.SetHeight(-20);
    B->SetFont(&Font);

    // 0 as the old resolution means this screen: -20 × 2 = -40.
    F.Diagram->DpiChanged(0, Screen * 2);
    QCOMPARE(B->Font()->Height(), -40);
    // Makes the diagram bring fonts back to its screen's resolution: -40 back to -20.
    QEvent Same(QEvent::ScreenChangeInternal);
    QApplication::sendEvent(F.Diagram, &Same);
    QCOMPARE(B->Font()->Height(), -20);
    // A second event on the same screen changes nothing.
    QApplication::sendEvent(F.Diagram, &Same);
    QCOMPARE(B->Font()->Height(), -20);

    // 0 as the new resolution: -20 × Screen / (4 × Screen) = -5.
    F.Diagram->DpiChanged(Screen * 4, 0);
    QCOMPARE(B->Font()->Height(), -5);
  }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
