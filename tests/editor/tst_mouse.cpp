/*
 * Qt Test suite that drives a TdgDiagram with real presses, releases, key clicks and synthetic
 * moves, then checks hit tests, the mouse-state machine, dragging, insertion, selection by click
 * and by band, event order, and what happens when controls are destroyed partway through an
 * operation. TFixture builds a shown diagram inside a host widget and has a "Form1" component own
 * every block. It converts diagram points to widget pixels so each test can press, move and
 * release in diagram units, and it tracks held buttons so its hand-made move events report them.
 * TLogBlock hooks and LogEvents handlers write into one shared log, so a test can compare their
 * interleaving. Each data-driven slot pairs an _data table with a body that builds a fresh fixture
 * for every row.
 */
#include "LineFixture.h"
#include "editor/DiagramScrollBar.h"
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

#include <QtTest>
#include <memory>

namespace {

using TLog = QStringList;

// A block that records its own mouse hooks.
class TLogBlock : public TDiagramBlock {
 public:
  // The log is not owned. The fixture passes its own Log, which must still exist whenever a hook
  // fires.
  TLogBlock(TComponent* AOwner, TLog* ALog) : TDiagramBlock(AOwner), Log(ALog) {}
  TLog* Log;
  // Each override only appends to the log and never calls the TDiagramBlock version, so these
  // hooks replace the base behaviour rather than extend it.
  void MouseDown(TMouseButton, TShiftState, int, int) override { Add("hook MouseDown"); }
  void MouseDownEx(TMouseButton, TShiftState, int, int, TStretchHandle*) override {
    Add("hook MouseDownEx");
  }
  void MouseUp(TMouseButton, TShiftState, int, int) override { Add("hook MouseUp"); }
  void Click() override { Add("hook Click"); }
  void DblClick() override { Add("hook DblClick"); }
  void BlockMouseEnter() override { Add("hook Enter"); }
  void BlockMouseLeave() override { Add("hook Leave"); }

 private:
  // Entries read "<name> hook <kind>", matching the "<name> event <kind>" lines written by
  // LogEvents, so one list shows whether the hook or the diagram event ran first.
  void Add(const QString& S) { Log->append(Name() + " " + S); }
};

// A diagram whose connections are plain lines; it counts the lines it makes.
class TConnectingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  // Hands the diagram a class info whose factory counts every line it builds.
  // connectionFromLinkPoint uses this to check how many connection lines the diagram asks for.
  const TClassInfo* ConnectionLineClass() const override { return &FClass; }
  int Made = 0;

 private:
  // Built by a lambda invoked at once in the member initializer. It copies TDiagramLine's class
  // info and replaces only CreateComponent. That factory increments Made on each call and returns
  // a new TDiagramLine owned by the given owner.
  TClassInfo FClass = [this] {
    TClassInfo C = TDiagramLine::StaticClassInfo();
    C.CreateComponent = [this](TComponent* AOwner) -> TComponent* {
      ++Made;
      return new TDiagramLine(AOwner);
    };
    return C;
  }();
};

// A shown diagram at 96 dots per inch with blocks owned by a window component.
struct TFixture {
  std::unique_ptr<QWidget> Host;  // outlives the diagram
  std::unique_ptr<TComponent> Window;
  TdgDiagram* Diagram;  // owned by Window
  TLog Log;
  // Mirrors the buttons currently held down. Press, Release and DoubleClick update it, and MoveTo
  // copies it into the buttons field of each move event, so a move sent between press and release
  // looks like a drag.
  Qt::MouseButtons Buttons;

  // AConnecting picks TConnectingDiagram, so the connection-line tests can read its Made counter
  // through a static_cast.
  explicit TFixture(bool AConnecting = false)
      : Host(std::make_unique<QWidget>()), Window(std::make_unique<TComponent>(nullptr)) {
    Window->SetName("Form1");
    Host->resize(500, 400);
    Diagram = AConnecting ? new TConnectingDiagram(Window.get(), Host.get())
                          : new TdgDiagram(Window.get(), Host.get());
    // Ignoring screen DPI keeps the diagram at a fixed 96 dots per inch. The drag tests expect one
    // diagram unit per pixel at zoom 100, for example a 30-pixel drag moving a block 30 units.
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 500, 400);
    Host->show();
    // Waits until the host window is exposed, so later events reach a mapped widget and the buffer
    // gets painted.
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
  }

  // Logged picks a TLogBlock that writes into this fixture's Log. The name and bounds are set
  // before SetDiagram attaches the block to the diagram.
  TDiagramBlock* AddBlock(const QString& Name, TSquare R, bool Logged = false) {
    TDiagramBlock* B = Logged ? new TLogBlock(Window.get(), &Log) : new TDiagramBlock(Window.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }
  TDiagramLine* AddLine(const QString& Name, TDot A, TDot B) {
    // Names the line after it is built between diagram points A and B.
    TDiagramLine* L = MakeLine(Window.get(), Diagram, A, B);
    L->SetName(Name);
    return L;
  }
  // Widget pixel of a diagram point.
  QPoint At(TDot P) const {
    // ClientToCanvas applies zoom and scrolling to the diagram point. The result is rounded to
    // whole pixels and shifted by ClientOrigin to give a widget coordinate. At zoom 200, two
    // points 30 units apart land 60 pixels apart, which dragMovesSelection relies on.
    const TDot C = Diagram->ClientToCanvas(P);
    return QPoint(qRound(C.X), qRound(C.Y)) + Diagram->ClientOrigin();
  }
  void Press(TDot P, Qt::MouseButton B = Qt::LeftButton, Qt::KeyboardModifiers M = {}) {
    // Buttons is updated before the press is sent, so any move handled afterwards already reports
    // the button as held.
    Buttons |= B;
    QTest::mousePress(Diagram, B, M, At(P));
  }
  void Release(TDot P, Qt::MouseButton B = Qt::LeftButton, Qt::KeyboardModifiers M = {}) {
    // The button is cleared before the release, so later moves report it as up.
    Buttons &= ~B;
    QTest::mouseRelease(Diagram, B, M, At(P));
  }
  // Moves go to the widget directly, with or without a button held.
  void MoveTo(QPoint Pixel) {
    // The changing button is NoButton, as for any move, and the held set comes from Buttons. The
    // global position is mapped from the widget pixel. sendEvent delivers synchronously, so a test
    // can read the diagram state on the next line.
    QMouseEvent E(QEvent::MouseMove, QPointF(Pixel), QPointF(Diagram->mapToGlobal(Pixel)),
                  Qt::NoButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
  }
  void Move(TDot P) { MoveTo(At(P)); }
  void Click(TDot P, Qt::MouseButton B = Qt::LeftButton, Qt::KeyboardModifiers M = {}) {
    Press(P, B, M);
    Release(P, B, M);
  }
  // The second press of a double click (the first click went before).
  void DoubleClick(TDot P) {
    // Only the double-click event is sent, with no press before it, and Buttons marks the left
    // button as held. Callers follow this with Release to end the gesture.
    Buttons |= Qt::LeftButton;
    QTest::mouseDClick(Diagram, Qt::LeftButton, {}, At(P));
  }
  // Installs one handler per diagram mouse event. Each appends "<name> event <kind>" to the same
  // Log used by TLogBlock hooks.
  void LogEvents() {
    TdgDiagram* D = Diagram;
    // Downcasts the argument to TDiagramControl, then to TComponent, to read its name. Every
    // handler below passes the control or block the event concerns.
    auto N = [](TPersistent* C) {
      return static_cast<TComponent*>(static_cast<TDiagramControl*>(C))->Name();
    };
    D->OnDControlMouseDown = [this, N](TPersistent*, TDiagramControl* C, TMouseButton, TShiftState,
                                       int, int) { Log << N(C) + " event MouseDown"; };
    D->OnDControlMouseDownEx = [this, N](TPersistent*, TDiagramControl* C, TMouseButton,
                                         TShiftState, int, int,
                                         TStretchHandle*&) { Log << N(C) + " event MouseDownEx"; };
    D->OnDControlMouseUp = [this, N](TPersistent*, TDiagramControl* C, TMouseButton, TShiftState,
                                     int, int) { Log << N(C) + " event MouseUp"; };
    D->OnDControlClick = [this, N](TPersistent*, TDiagramControl* C) {
      Log << N(C) + " event Click";
    };
    D->OnDControlDblClick = [this, N](TPersistent*, TDiagramControl* C) {
      Log << N(C) + " event DblClick";
    };
    D->OnBlockMouseEnter = [this, N](TPersistent*, TCustomDiagramBlock* B) {
      Log << N(B) + " event Enter";
    };
    D->OnBlockMouseLeave = [this, N](TPersistent*, TCustomDiagramBlock* B) {
      Log << N(B) + " event Leave";
    };
  }
};

// RectA and RectB overlap on the square from 150 to 200, so (175, 175) lies inside both. B is
// added after A, so B is topmost unless a row changes that.
const TSquare RectA{100, 100, 200, 200};
const TSquare RectB{150, 150, 250, 250};

}  // namespace

// Qt Test runs each private slot as a test function, and a slot named X_data supplies the rows for
// slot X.
class TestMouse : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- hit tests

  void dcontrolAtPos_data() {
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<QPointF>("Pos");
    QTest::addColumn<bool>("IgnoreLines");
    QTest::addColumn<QString>("Expected");
    // (120, 120) lies only inside A.
    QTest::newRow("body of A") << "" << QPointF(120, 120) << false << "A";
    QTest::newRow("overlap: topmost wins") << "" << QPointF(175, 175) << false << "B";
    QTest::newRow("B hidden") << "hideB" << QPointF(175, 175) << false << "A";
    // Layer 3 is the layer the row name calls inactive.
    QTest::newRow("B on an inactive layer") << "layerB" << QPointF(175, 175) << false << "A";
    QTest::newRow("B sent to back") << "backB" << QPointF(175, 175) << false << "A";
    // (203, 120) is 3 units right of A's edge. The empty expectation shows that block bodies get
    // no pick tolerance.
    QTest::newRow("outside every shape") << "" << QPointF(203, 120) << false << "";
    QTest::newRow("empty space") << "" << QPointF(400, 50) << false << "";
    // L runs along y = 175 across both blocks. With csmAll the line wins over the blocks under it;
    // with csmIgnoreLines the row below falls through to B.
    QTest::newRow("line over blocks") << "line" << QPointF(175, 175) << false << "L";
    QTest::newRow("line ignored") << "line" << QPointF(175, 175) << true << "B";
  }
  void dcontrolAtPos() {
    QFETCH(QString, Setup);
    QFETCH(QPointF, Pos);
    QFETCH(bool, IgnoreLines);
    QFETCH(QString, Expected);
    TFixture F;
    F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", RectB);
    if (Setup == "hideB") B->SetVisible(false);
    if (Setup == "layerB") B->SetLayer(3);
    // Sending B to back puts A on top at the overlap, so A is found.
    if (Setup == "backB") F.Diagram->SendToBack(B);
    if (Setup == "line") F.AddLine("L", {100, 175}, {300, 175});
    TDiagramControl* C = F.Diagram->DControlAtPos(
        {Pos.x(), Pos.y()}, IgnoreLines ? TdgDiagram::csmIgnoreLines : TdgDiagram::csmAll);
    // A null control compares as an empty name, which matches the "nothing hit" rows.
    QCOMPARE(C ? C->Name() : QString(), Expected);
  }

  void handleAtPos_data() {
    QTest::addColumn<bool>("Selected");
    QTest::addColumn<QPointF>("Pos");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<bool>("IgnoreZoom");
    // Handle data identifies which handle was hit. These rows expect 5 for the corner at (200,
    // 200) and 2 for the top middle at (150, 100).
    QTest::addColumn<int>("Expected");  // handle data, 0 for none
    QTest::newRow("corner of selected") << true << QPointF(200, 200) << 100 << false << 5;
    // 5 units off on both axes still hits, while 5.01 on one axis misses, so the tolerance is 5
    // units per axis, inclusive.
    QTest::newRow("5 units off") << true << QPointF(205, 195) << 100 << false << 5;
    QTest::newRow("5.01 units off") << true << QPointF(205.01, 200) << 100 << false << 0;
    QTest::newRow("unselected block") << false << QPointF(200, 200) << 100 << false << 0;
    QTest::newRow("top middle") << true << QPointF(150, 100) << 100 << false << 2;
    // Without IgnoreZoom the 5-unit tolerance holds at zoom 200 as well.
    QTest::newRow("zoom 200: 5 units") << true << QPointF(205, 200) << 200 << false << 5;
    // With IgnoreZoom the tolerance is 5 pixels. At zoom 200 that is 2.5 units, so 4 units off
    // misses and 2 units off hits.
    QTest::newRow("zoom 200: 5 pixels are 2.5 units")
        << true << QPointF(204, 200) << 200 << true << 0;
    QTest::newRow("zoom 200: 2 units") << true << QPointF(202, 200) << 200 << true << 5;
  }
  void handleAtPos() {
    QFETCH(bool, Selected);
    QFETCH(QPointF, Pos);
    QFETCH(int, Zoom);
    QFETCH(bool, IgnoreZoom);
    QFETCH(int, Expected);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    // Zoom is set before selecting, so handles are located at the final zoom.
    F.Diagram->SetZoom(Zoom);
    A->SetSelected(Selected);
    TStretchHandle* H = F.Diagram->HandleAtPos({Pos.x(), Pos.y()}, IgnoreZoom);
    QCOMPARE(H ? H->Data() : 0, Expected);
    // The handle found must belong to A, the only block.
    if (H) QCOMPARE(H->DControl(), A);
  }

  void linkPointAtPos_data() {
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<QPointF>("Pos");
    QTest::addColumn<QString>("Expected");  // "control:index" or empty
    // Link points are added at offsets (50, 0) and (100, 50) from A's top-left. They sit at (150,
    // 100) with index 0 and at (200, 150) with index 1.
    QTest::newRow("on the point") << "" << QPointF(150, 100) << "A:0";
    // Same 5-unit, per-axis inclusive tolerance as for handles.
    QTest::newRow("5 units off in X and Y") << "" << QPointF(155, 95) << "A:0";
    QTest::newRow("5.01 units off") << "" << QPointF(155.01, 100) << "";
    QTest::newRow("second point") << "" << QPointF(200, 150) << "A:1";
    QTest::newRow("invisible point") << "hidePoint" << QPointF(150, 100) << "";
    QTest::newRow("hidden control") << "hideA" << QPointF(150, 100) << "";
    QTest::newRow("refuses anchoreds") << "noAccept" << QPointF(150, 100) << "";
    QTest::newRow("implicit style") << "implicit" << QPointF(150, 100) << "";
    QTest::newRow("excluded control") << "exclude" << QPointF(150, 100) << "";
    QTest::newRow("selected, only unselected") << "selected" << QPointF(150, 100) << "";
    // L's end at (150, 100) coincides with A's point 0, and the block's point is returned first.
    // At (150, 40) only L's source end is there, so the result is L with index 0.
    QTest::newRow("block before a line end") << "line" << QPointF(150, 100) << "A:0";
    QTest::newRow("line end alone") << "line" << QPointF(150, 40) << "L:0";
    // LinkNodeAtPos returns nothing here, even though the plain link point sits on the spot.
    QTest::newRow("not a node") << "nodesOnly" << QPointF(150, 100) << "";
  }
  void linkPointAtPos() {
    QFETCH(QString, Setup);
    QFETCH(QPointF, Pos);
    QFETCH(QString, Expected);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->LinkPoints()->Add(50, 0);
    A->LinkPoints()->Add(100, 50);
    if (Setup == "hidePoint") A->LinkPoints()->Items(0)->SetVisible(false);
    if (Setup == "hideA") A->SetVisible(false);
    if (Setup == "noAccept") A->LinkPoints()->Items(0)->SetAcceptAnchoreds(false);
    if (Setup == "implicit") A->SetLinkPointStyle(ptImplicit);
    if (Setup == "selected") A->SetSelected(true);
    if (Setup == "line") F.AddLine("L", {150, 40}, {150, 100});
    // Every lookup filters to points that accept anchoreds, so the "noAccept" row finds nothing.
    // The "selected" row adds a filter for unselected controls only, which rules out the selected
    // A.
    TdgDiagram::TLinkPointFilters Filters = TdgDiagram::lpfOnlyAcceptAnchoreds;
    if (Setup == "selected") Filters |= TdgDiagram::lpfOnlyUnselected;
    // A non-null exclude argument skips A's points, so the "exclude" row also finds nothing.
    TLinkPoint* P = Setup == "nodesOnly"
                        ? F.Diagram->LinkNodeAtPos({Pos.x(), Pos.y()})
                        : F.Diagram->LinkPointAtPos({Pos.x(), Pos.y()},
                                                    Setup == "exclude" ? A : nullptr, Filters);
    const QString Got = P ? P->DControl()->Name() + ":" + QString::number(P->Index()) : QString();
    QCOMPARE(Got, Expected);
  }

  // ---------------------------------------------------------------- state machine

  void pressAndRelease_data() {
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<QPointF>("Pos");
    QTest::addColumn<int>("Button");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<int>("AfterPress");
    QTest::addColumn<int>("AfterRelease");
    QTest::addColumn<QString>("Selection");
    // Buttons and modifiers are stored as ints in the data columns and cast back to Qt flag types
    // in the slot.
    const int L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    const int Ctrl = Qt::ControlModifier;
    QTest::newRow("left on block moves")
        << "" << QPointF(120, 120) << L << 0 << int(msMoving) << int(msBrowsing) << "A";
    // Ctrl selects A but leaves the state at browsing, so no move starts.
    QTest::newRow("ctrl on block selects only")
        << "" << QPointF(120, 120) << L << Ctrl << int(msBrowsing) << int(msBrowsing) << "A";
    // A left press on empty space starts a band in msSelecting and clears the earlier selection of
    // A by the time of release.
    QTest::newRow("left on empty: rubber band")
        << "selectA" << QPointF(400, 50) << L << 0 << int(msSelecting) << int(msBrowsing) << "";
    // Right on empty clears the selection; middle on empty keeps it.
    QTest::newRow("right on empty clears")
        << "selectA" << QPointF(400, 50) << R << 0 << int(msBrowsing) << int(msBrowsing) << "";
    QTest::newRow("middle on empty keeps")
        << "selectA" << QPointF(400, 50) << M << 0 << int(msBrowsing) << int(msBrowsing) << "A";
    QTest::newRow("middle on block does nothing")
        << "" << QPointF(120, 120) << M << 0 << int(msBrowsing) << int(msBrowsing) << "";
    QTest::newRow("handle of selected block resizes")
        << "selectA" << QPointF(200, 200) << L << 0 << int(msResizing) << int(msBrowsing) << "A";
    // L is selected, but because it requires connections the press does not start a move.
    QTest::newRow("line requiring connections is not moved")
        << "line" << QPointF(350, 300) << L << 0 << int(msBrowsing) << int(msBrowsing) << "L";
    QTest::newRow("non-editable: no selection")
        << "locked" << QPointF(120, 120) << L << 0 << int(msBrowsing) << int(msBrowsing) << "";
    // The press goes to msClickingNode and the release collapses the node, which the last check of
    // the slot confirms.
    QTest::newRow("node toggles") << "node" << QPointF(150, 100) << L << 0 << int(msClickingNode)
                                  << int(msBrowsing) << "";
    // While panning is armed, a left press pans and the release returns to the armed msToPan
    // state. A right press leaves the armed state untouched.
    QTest::newRow("pan armed") << "pan" << QPointF(120, 120) << L << 0 << int(msPanning)
                               << int(msToPan) << "";
    QTest::newRow("zoom armed") << "zoom" << QPointF(400, 50) << L << 0 << int(msZooming)
                                << int(msToZoom) << "";
    QTest::newRow("pan armed, right press")
        << "pan" << QPointF(120, 120) << R << 0 << int(msToPan) << int(msToPan) << "";
  }
  void pressAndRelease() {
    QFETCH(QString, Setup);
    QFETCH(QPointF, Pos);
    QFETCH(int, Button);
    QFETCH(int, Modifiers);
    QFETCH(int, AfterPress);
    QFETCH(int, AfterRelease);
    QFETCH(QString, Selection);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TLinkPoint* Node = nullptr;
    if (Setup == "selectA") A->SetSelected(true);
    if (Setup == "locked") F.Diagram->SetDesignMode(ddmNonEditable);
    if (Setup == "line") F.AddLine("L", {300, 300}, {400, 300})->SetRequiresConnections(true);
    // Builds a collapsible link point with a line's target anchored to it. CanCollapse is checked
    // first, so a failure in setup shows here rather than as a wrong state later.
    if (Setup == "node") {
      Node = A->LinkPoints()->Add(50, 0);
      Node->SetCollapsable(true);
      TDiagramLine* L = F.AddLine("L", {10, 10}, {60, 10});
      L->TargetLinkPoint()->SetAnchorLink(Node);
      QVERIFY(Node->CanCollapse());
    }
    if (Setup == "pan") F.Diagram->StartPanning();
    if (Setup == "zoom") F.Diagram->StartZooming(TdgDiagram::zsZoomIn);
    const TDot P{Pos.x(), Pos.y()};
    const auto B = Qt::MouseButton(Button);
    const auto M = Qt::KeyboardModifiers(Modifiers);
    F.Press(P, B, M);
    QCOMPARE(int(F.Diagram->MouseState()), AfterPress);
    // The select timer runs exactly when the press has started a band.
    QCOMPARE(F.Diagram->SelectTimerActive(), AfterPress == msSelecting);
    F.Release(P, B, M);
    QCOMPARE(int(F.Diagram->MouseState()), AfterRelease);
    // Every release stops the select timer, whatever state the press entered.
    QVERIFY(!F.Diagram->SelectTimerActive());
    QStringList Sel;
    // Selection is read in the diagram's Selecteds order and joined with commas, matching the
    // Selection column.
    for (int I = 0; I < F.Diagram->SelectedCount(); ++I) Sel << F.Diagram->Selecteds(I)->Name();
    QCOMPARE(Sel.join(","), Selection);
    if (Node) QVERIFY(Node->Collapsed());
  }

  void escapeEndsDrags_data() {
    QTest::addColumn<QPointF>("Start");
    QTest::addColumn<int>("During");
    // The starts are empty space for a band, A's body for a move, and A's bottom-right handle for
    // a resize; A is selected before each.
    QTest::newRow("rubber band") << QPointF(400, 50) << int(msSelecting);
    QTest::newRow("move") << QPointF(120, 120) << int(msMoving);
    QTest::newRow("resize") << QPointF(200, 200) << int(msResizing);
  }
  void escapeEndsDrags() {
    QFETCH(QPointF, Start);
    QFETCH(int, During);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    F.Press({Start.x(), Start.y()});
    // A 30 by 20 unit move enters the drag state that the row expects.
    F.Move({Start.x() + 30, Start.y() + 20});
    QCOMPARE(int(F.Diagram->MouseState()), During);
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QVERIFY(!F.Diagram->SelectTimerActive());
    // Escape also clears the drag rectangle. A default TRect is the "no frame" value.
    QCOMPARE(F.Diagram->CurrentDragRect(), TRect{});
    F.Release({Start.x() + 30, Start.y() + 20});
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // The release after Escape applies nothing, so neither a move nor a resize changes A.
    QCOMPARE(A->BoundsRect(), RectA);
  }

  // Escape cancels a placement in progress; armed modes wait for the
  // application to cancel them.
  void escapeByState_data() {
    QTest::addColumn<QString>("Mode");
    QTest::addColumn<bool>("Pressed");
    QTest::addColumn<int>("Before");
    QTest::addColumn<int>("After");
    // Armed rows never press. Pressed rows press on empty space at (300, 300) and move, turning an
    // armed insert or draw into an active one.
    QTest::newRow("insert armed") << "insert" << false << int(msToInsert) << int(msToInsert);
    QTest::newRow("inserting") << "insert" << true << int(msInserting) << int(msBrowsing);
    QTest::newRow("draw armed") << "draw" << false << int(msToDraw) << int(msToDraw);
    QTest::newRow("drawing") << "draw" << true << int(msDrawing) << int(msBrowsing);
    QTest::newRow("pan armed") << "pan" << false << int(msToPan) << int(msToPan);
    QTest::newRow("panning") << "pan" << true << int(msPanning) << int(msPanning);
    QTest::newRow("zoom armed") << "zoom" << false << int(msToZoom) << int(msToZoom);
    QTest::newRow("zooming") << "zoom" << true << int(msZooming) << int(msZooming);
  }
  void escapeByState() {
    QFETCH(QString, Mode);
    QFETCH(bool, Pressed);
    QFETCH(int, Before);
    QFETCH(int, After);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    // Counted after A and before the armed control is created. The final check expects exactly one
    // extra owned component while an armed control still exists.
    const int Owned = F.Window->ComponentCount();
    if (Mode == "insert" || Mode == "draw") {
      auto* B = new TDiagramBlock(F.Window.get());
      if (Mode == "draw") B->SetInsertStyle(isDraw);
      // The control is owned by Window but not yet in the diagram, which is why DControlCount
      // stays at 1 in the end.
      F.Diagram->StartInsertingControl(B);
    }
    if (Mode == "pan") F.Diagram->StartPanning();
    if (Mode == "zoom") F.Diagram->StartZooming(TdgDiagram::zsZoomIn);
    if (Pressed) {
      F.Press({300, 300});
      F.Move({340, 330});
    }
    QCOMPARE(int(F.Diagram->MouseState()), Before);
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    QCOMPARE(int(F.Diagram->MouseState()), After);
    const bool Placing = Mode == "insert" || Mode == "draw";
    // A cancelled placement frees the armed control; an armed one stays.
    QCOMPARE(F.Diagram->InsertDControl() != nullptr, Placing && After != msBrowsing);
    // A cancelled placement frees its control, so the owned count drops back to Owned; a control
    // still armed keeps the count one higher.
    QCOMPARE(F.Window->ComponentCount(), Owned + (F.Diagram->InsertDControl() ? 1 : 0));
    QCOMPARE(F.Diagram->DControlCount(), 1);
    QCOMPARE(A->BoundsRect(), RectA);
  }

  void rubberBandFollowsPointer() {
    TFixture F;
    // Pixels of a row or column of the window's buffer that differ from the
    // empty diagram's background.
    auto Marked = [&](bool ARow, int AAt, int AFrom, int ATo) {
      // The buffer is the diagram's off-screen image. Its bottom-right pixel is taken as the
      // background, since the diagram is empty.
      const QImage& Img = F.Diagram->BufferImage();
      // Any pixel in the scanned row or column that differs from this colour counts as part of a
      // frame.
      const QRgb Background = Img.pixel(Img.width() - 1, Img.height() - 1);
      int N = 0;
      for (int I = AFrom; I <= ATo; ++I)
        if ((ARow ? Img.pixel(I, AAt) : Img.pixel(AAt, I)) != Background) ++N;
      return N;
    };
    F.Press({300, 200});
    F.Move({250, 260});
    // The rectangle is normalised: a press at (300, 200) with a move to (250, 260) gives left 250,
    // top 200, right 300, bottom 260.
    QCOMPARE(F.Diagram->CurrentDragRect(), (TRect{250, 200, 300, 260}));
    // The bottom edge spans 51 pixels, and the frame is dotted, so at least 20 marked pixels are
    // expected rather than all of them.
    QVERIFY(Marked(true, 260, 250, 300) >= 20);  // dotted: about every other pixel
    QVERIFY(Marked(false, 250, 200, 260) >= 20);
    F.Move({280, 240});
    QCOMPARE(F.Diagram->CurrentDragRect(), (TRect{280, 200, 300, 240}));
    // Moving to (280, 240) must erase the old frame completely, leaving no mark along y = 260 or x
    // = 250.
    QCOMPARE(Marked(true, 260, 250, 300), 0);  // the old frame is gone
    QCOMPARE(Marked(false, 250, 200, 260), 0);
    // The new bottom edge from 280 to 300 is 21 pixels long, so at least 8 are expected to be
    // marked.
    QVERIFY(Marked(true, 240, 280, 300) >= 8);
    F.Release({280, 240});
    QCOMPARE(F.Diagram->CurrentDragRect(), TRect{});
    // After release the drag rectangle is empty, and a fresh render shows no frame along either
    // the new bottom edge or the top edge.
    F.Diagram->RenderBuffer();
    QCOMPARE(Marked(true, 240, 280, 300), 0);
    QCOMPARE(Marked(true, 200, 280, 300), 0);
  }

  // What a released band selects. Blocks: A (100, 100, 200, 200), turned by
  // 45 degrees in the "rotated" cases; B (300, 100, 350, 150). Lines: L from
  // (100, 300) to (300, 300), M from (100, 250) to (100, 380) crossing the
  // "crossing" band without a point in it. Every band starts on empty space.
  void rubberBandSelects_data() {
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<int>("Lib");
    QTest::addColumn<int>("Zoom");
    // A negative width or height gives a band dragged up or left. For (215, 215, -30, -30),
    // right() and bottom() are 185, so the band runs from (215, 215) to (185, 185) and covers only
    // A's corner.
    QTest::addColumn<QRectF>("Band");  // diagram units, from press to release
    QTest::addColumn<QString>("Expected");
    // Each selection case is run under both graphic libraries, the GDI rows being the ones named
    // classic.
    const int Gdi = dglGDI, Plus = dglGDIPlus;
    QTest::newRow("all of A inside") << "" << Plus << 100 << QRectF(90, 90, 120, 120) << "A";
    // Partial cover is enough to select a block.
    QTest::newRow("corner of A") << "" << Plus << 100 << QRectF(215, 215, -30, -30) << "A";
    QTest::newRow("corner of A, classic") << "" << Gdi << 100 << QRectF(215, 215, -30, -30) << "A";
    QTest::newRow("all of A, dragged up and left")
        << "" << Plus << 100 << QRectF(210, 210, -120, -120) << "A";
    QTest::newRow("A and B") << "" << Plus << 100 << QRectF(150, 90, 170, 30) << "A,B";
    QTest::newRow("beside A") << "" << Plus << 100 << QRectF(205, 100, 60, 60) << "";
    // For A turned by 45 degrees, the band from 80 to 100 touches only a corner of the bounding
    // box outside the turned outline. The band from 80 to 125 reaches into the outline and selects
    // A.
    QTest::newRow("rotated: bounding box only")
        << "rotated" << Plus << 100 << QRectF(80, 80, 20, 20) << "";
    QTest::newRow("rotated: bounding box only, classic")
        << "rotated" << Gdi << 100 << QRectF(80, 80, 20, 20) << "";
    QTest::newRow("rotated: into the outline")
        << "rotated" << Plus << 100 << QRectF(80, 80, 45, 45) << "A";
    QTest::newRow("rotated: into the outline, classic")
        << "rotated" << Gdi << 100 << QRectF(80, 80, 45, 45) << "A";
    QTest::newRow("hidden A") << "hideA" << Plus << 100 << QRectF(90, 90, 120, 120) << "";
    QTest::newRow("A on an inactive layer")
        << "layerA" << Plus << 100 << QRectF(90, 90, 120, 120) << "";
    QTest::newRow("line end inside") << "lines" << Plus << 100 << QRectF(280, 280, 40, 40) << "L";
    // M crosses x = 100 inside the band from y = 320 to 350, yet neither of its ends is inside,
    // and it is not selected. Lines are picked by a point inside the band.
    QTest::newRow("line crossing, no point inside")
        << "lines" << Plus << 100 << QRectF(60, 320, 80, 30) << "";
    QTest::newRow("hidden line") << "hideL" << Plus << 100 << QRectF(280, 280, 40, 40) << "";
    // Bands are given in diagram units and converted by At, so at zoom 200 the band from 290 to
    // 360 still covers only B.
    QTest::newRow("zoom 200: B only") << "" << Plus << 200 << QRectF(290, 90, 70, 70) << "B";
    QTest::newRow("zoom 200: corner of A")
        << "" << Plus << 200 << QRectF(210, 210, -20, -20) << "A";
    // The band replaces an earlier selection instead of adding to it.
    QTest::newRow("selection before is replaced")
        << "selectB" << Plus << 100 << QRectF(90, 90, 120, 120) << "A";
  }
  void rubberBandSelects() {
    QFETCH(QString, Setup);
    QFETCH(int, Lib);
    QFETCH(int, Zoom);
    QFETCH(QRectF, Band);
    QFETCH(QString, Expected);
    TFixture F;
    // The larger window keeps zoom-200 bands, up to 720 pixels, on screen.
    F.Host->resize(900, 900);
    F.Diagram->setGeometry(0, 0, 900, 900);
    F.Diagram->SetGraphicLib(TDgrGraphicLib(Lib));
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 350, 150});
    if (Setup == "rotated") A->SetAngle(45);
    if (Setup == "hideA") A->SetVisible(false);
    if (Setup == "layerA") A->SetLayer(3);
    if (Setup == "selectB") B->SetSelected(true);
    if (Setup == "lines" || Setup == "hideL") {
      F.AddLine("L", {100, 300}, {300, 300})->SetVisible(Setup != "hideL");
      F.AddLine("M", {100, 250}, {100, 380});
    }
    F.Diagram->SetZoom(Zoom);
    int Changed = 0;
    F.Diagram->OnSelectionChanged = [&Changed](TPersistent*) { ++Changed; };
    const TDot From{Band.left(), Band.top()}, To{Band.right(), Band.bottom()};
    F.Press(From);
    QCOMPARE(F.Diagram->MouseState(), msSelecting);
    F.Move(To);
    // The counter is reset after the move, so only updates caused by the release count, and
    // exactly one is expected.
    Changed = 0;
    F.Release(To);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QStringList Sel;
    for (int I = 0; I < F.Diagram->SelectedCount(); ++I) Sel << F.Diagram->Selecteds(I)->Name();
    QCOMPARE(Sel.join(","), Expected);
    // One selection update for the whole band.
    QCOMPARE(Changed, 1);
  }

  void selectTimerScrollsWhileOutside() {
    TFixture F;
    // A block far outside the view gives the diagram room to scroll.
    F.AddBlock("A", {1000, 1000, 1200, 1200});
    // The press at (50, 50) lands on empty space and starts a band, which runs the select timer.
    F.Press({50, 50});
    QVERIFY(F.Diagram->SelectTimerActive());
    const QPoint O = F.Diagram->ClientOrigin();
    // Places the real cursor 20 pixels past the right edge of the client area, at client height
    // 60, still inside vertically. The timer scrolls only horizontally.
    QCursor::setPos(F.Diagram->mapToGlobal(O + QPoint(F.Diagram->ClientWidth() + 20, 60)));
    // Waits up to one second for the timer to reach a horizontal scroll of 20.
    QTRY_COMPARE_WITH_TIMEOUT(F.Diagram->HorzScrollBar()->Position(), 20, 1000);
    QCOMPARE(F.Diagram->VertScrollBar()->Position(), 0);
    // The band keeps its diagram start point: it moved left on screen.
    QCOMPARE(F.Diagram->MovingStartPoint(), (TDot{30, 50}));
    F.Release({50, 50});
    QVERIFY(!F.Diagram->SelectTimerActive());
    const int Kept = F.Diagram->HorzScrollBar()->Position();
    // After release the timer is stopped, so waiting 400 ms brings no further scrolling.
    QTest::qWait(400);
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), Kept);
  }

  void panningScrolls() {
    TFixture F;
    // A block much larger than the 500 by 400 view gives the diagram room to scroll.
    F.AddBlock("A", {100, 100, 1200, 1200});
    F.Diagram->StartPanning();
    QCOMPARE(F.Diagram->ScreenCursor(), crHandPoint);
    QCOMPARE(F.Diagram->cursor().shape(), Qt::PointingHandCursor);
    F.Press({300, 300});
    // Dragging the pointer 40 pixels left and 25 up scrolls by 40 and 25, so the content follows
    // the pointer.
    F.MoveTo(F.At({300, 300}) - QPoint(40, 25));
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), 40);
    QCOMPARE(F.Diagram->VertScrollBar()->Position(), 25);
    F.Diagram->CancelPanning();
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // Cancelling returns to browsing and restores the arrow cursor.
    QCOMPARE(F.Diagram->cursor().shape(), Qt::ArrowCursor);
  }

  void zoomRectangleZooms() {
    TFixture F;
    F.Diagram->StartZooming(TdgDiagram::zsZoomIn);
    // A click-sized rectangle steps the zoom table: 1.0 to 1.25.
    F.Click({100, 100});
    QCOMPARE(F.Diagram->Zoom(), 125);
    // The zoom mode stays armed after a zoom, until CancelZooming ends it.
    QCOMPARE(F.Diagram->MouseState(), msToZoom);
    F.Diagram->CancelZooming();
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
  }

  // ---------------------------------------------------------------- dragging

  void dragMovesSelection_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<QPoint>("Pixels");
    QTest::addColumn<QPointF>("Expected");
    // Modifiers are 0 in every row.
    QTest::newRow("plain") << 100 << 0 << QPoint(30, 20) << QPointF(30, 20);
    // At zoom 200, a drag of 60 by 40 pixels moves the block 30 by 20 units.
    QTest::newRow("zoom 200") << 200 << 0 << QPoint(60, 40) << QPointF(30, 20);
    // A press and release without moving changes nothing and fires no OnModified.
    QTest::newRow("no drag, no move") << 100 << 0 << QPoint(0, 0) << QPointF(0, 0);
  }
  void dragMovesSelection() {
    QFETCH(int, Zoom);
    QFETCH(int, Modifiers);
    QFETCH(QPoint, Pixels);
    QFETCH(QPointF, Expected);
    TFixture F;
    F.Diagram->SetZoom(Zoom);
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 350, 150});
    int Modified = 0;
    F.Diagram->OnModified = [&Modified](TPersistent*) { ++Modified; };
    const QPoint From = F.At({120, 120});
    // The press is sent directly with the row's modifiers, so Buttons is set by hand to make the
    // moves count as a drag.
    F.Buttons = Qt::LeftButton;
    QTest::mousePress(F.Diagram, Qt::LeftButton, Qt::KeyboardModifiers(Modifiers), From);
    QCOMPARE(F.Diagram->MouseState(), msMoving);
    // An intermediate move at half the distance precedes the final one. Only the total offset
    // shows in the result.
    F.MoveTo(From + Pixels / 2);
    F.MoveTo(From + Pixels);
    F.Buttons = {};
    QTest::mouseRelease(F.Diagram, Qt::LeftButton, Qt::KeyboardModifiers(Modifiers), From + Pixels);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(A->BoundsRect(), OffsetSquare(RectA, TDot{Expected.x(), Expected.y()}));
    // B is not selected, so pressing A's body moves only A.
    QCOMPARE(B->BoundsRect(), (TSquare{300, 100, 350, 150}));
    QCOMPARE(Modified > 0, !Expected.isNull());
  }

  void dragMovesAnchoredLineEnd() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    // Offset (100, 50) puts the link point at (200, 150), the middle of A's right edge.
    TLinkPoint* P = A->LinkPoints()->Add(100, 50);
    TDiagramLine* L = F.AddLine("L", {300, 150}, {400, 150});
    L->SourceLinkPoint()->SetAnchorLink(P);
    // Anchoring pulls the line's source end from (300, 150) onto the link point.
    QCOMPARE(L->SourceHandle()->DiagramPoint(), (TDot{200, 150}));
    F.Press({120, 120});
    F.Move({140, 130});
    F.Release({140, 130});
    // Dragging A by (20, 10) carries the anchored end with it, from (200, 150) to (220, 160).
    QCOMPARE(L->SourceHandle()->DiagramPoint(), (TDot{220, 160}));
  }

  void dragHandleResizes() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    // The press on the bottom-right corner handle of the selected A starts a resize.
    F.Press({200, 200});
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    F.Move({210, 205});
    F.Move({220, 210});
    QCOMPARE(F.Diagram->cursor().shape(), Qt::SizeFDiagCursor);
    F.Release({220, 210});
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // Only the dragged corner moves: the top-left stays at (100, 100) and the bottom-right follows
    // the release to (220, 210).
    QCOMPARE(A->BoundsRect(), (TSquare{100, 100, 220, 210}));
  }

  void dragLineEndOntoLinkPointAnchors() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TLinkPoint* P = A->LinkPoints()->Add(100, 50);
    TDiagramLine* L = F.AddLine("L", {300, 150}, {400, 150});
    L->SetSelected(true);
    // The press lands on the selected line's source end, which is a handle, so it resizes the line
    // rather than moving it.
    F.Press({300, 150});
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    F.Move({250, 152});
    // (203, 148) is within 5 units of A's link point at (200, 150), which shows the hand cursor.
    F.Move({203, 148});
    QCOMPARE(F.Diagram->cursor().shape(), Qt::PointingHandCursor);
    F.Release({203, 148});
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), P);
    // On release the end anchors to the link point and snaps onto it exactly.
    QCOMPARE(L->SourceHandle()->DiagramPoint(), (TDot{200, 150}));
  }

  void insertArmedBlock_data() {
    QTest::addColumn<QPointF>("From");
    QTest::addColumn<QPointF>("To");
    QTest::addColumn<QRectF>("Expected");
    // A press and release 2 by 1 units apart count as a click. The block is placed at the press
    // point and keeps its size, 50 by 50 here.
    QTest::newRow("click keeps the size")
        << QPointF(60, 70) << QPointF(62, 71) << QRectF(60, 70, 50, 50);
    // A real drag sizes the block from the press point to the release point: 100 by 30.
    QTest::newRow("drag spans") << QPointF(60, 70) << QPointF(160, 100) << QRectF(60, 70, 100, 30);
  }
  void insertArmedBlock() {
    QFETCH(QPointF, From);
    QFETCH(QPointF, To);
    QFETCH(QRectF, Expected);
    TFixture F;
    auto* B = new TDiagramBlock(F.Window.get());
    F.Diagram->StartInsertingControl(B);
    QCOMPARE(F.Diagram->MouseState(), msToInsert);
    F.Press({From.x(), From.y()});
    QCOMPARE(F.Diagram->MouseState(), msInserting);
    F.Move({(From.x() + To.x()) / 2, (From.y() + To.y()) / 2});
    F.Move({To.x(), To.y()});
    F.Release({To.x(), To.y()});
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // Once placed, the armed control is released and the block is in the diagram and selected.
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QCOMPARE(F.Diagram->DControlCount(), 1);
    QCOMPARE(F.Diagram->DControls(0), B);
    QVERIFY(B->Selected());
    QCOMPARE(B->BoundsRect(),
             (TSquare{Expected.left(), Expected.top(), Expected.right(), Expected.bottom()}));
  }

  void insertArmedLineBetweenLinkPoints() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 400, 200});
    // The link points sit at (200, 150) on A's right edge and at (300, 150) on B's left edge.
    TLinkPoint* PA = A->LinkPoints()->Add(100, 50);
    TLinkPoint* PB = B->LinkPoints()->Add(0, 50);
    auto* L = new TDiagramLine(F.Window.get());
    L->SetRequiresConnections(true);
    F.Diagram->StartInsertingControl(L);
    // Off any link point a line that requires connections does not start.
    F.Press({250, 300});
    QCOMPARE(F.Diagram->MouseState(), msToInsert);
    F.Release({250, 300});
    // (202, 151) is within tolerance of A's point, so the insertion starts there.
    F.Press({202, 151});
    QCOMPARE(F.Diagram->MouseState(), msInserting);
    // Near B's point the cursor turns into a hand, and on release each end anchors to the point
    // nearest it.
    F.Move({298, 149});
    QCOMPARE(F.Diagram->cursor().shape(), Qt::PointingHandCursor);
    F.Release({298, 149});
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(L->Diagram(), F.Diagram);
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), PA);
    QCOMPARE(L->TargetLinkPoint()->AnchorLink(), PB);
  }

  void insertLineRequiringConnectionsIntoSpaceCancels() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->LinkPoints()->Add(100, 50);
    auto* L = new TDiagramLine(F.Window.get());
    L->SetRequiresConnections(true);
    // Counted while the armed line is owned by Window, so its removal shows as one fewer.
    const int Owned = F.Window->ComponentCount();
    F.Diagram->StartInsertingControl(L);
    F.Press({200, 150});
    F.Move({300, 300});
    // Released over empty space, the line that requires connections is discarded: no link is added
    // and Window no longer owns it.
    F.Release({300, 300});
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QCOMPARE(F.Diagram->LinkCount(), 0);
    QCOMPARE(F.Window->ComponentCount(), Owned - 1);
  }

  // A press on a free link point starts a connection line; the moves before
  // it ask one line of the connection class, not a new one each time.
  void connectionFromLinkPoint_data() {
    QTest::addColumn<bool>("Refuse");  // OnAcceptAnchor refuses every link point
    QTest::newRow("accepted") << false;
    QTest::newRow("refused") << true;
  }
  void connectionFromLinkPoint() {
    QFETCH(bool, Refuse);
    TFixture F(true);
    // The fixture was built with AConnecting, so the cast matches the actual type.
    auto* D = static_cast<TConnectingDiagram*>(F.Diagram);
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 350, 150});
    TLinkPoint* PA = A->LinkPoints()->Add(100, 50);
    TLinkPoint* PB = B->LinkPoints()->Add(0, 50);
    // When refusing, OnAcceptAnchor rejects every pair, so no link point counts as a start for a
    // connection.
    if (Refuse)
      D->OnAcceptAnchor = [](TPersistent*, TLinkPoint*, TLinkPoint*, bool& Accept) {
        Accept = false;
      };
    D->SetConnectionLineId("Connector");
    // Twenty hovering moves jitter x between 201 and 203, always near A's point. The diagram makes
    // one line of the connection class for all of them, and Made stays 1.
    for (int I = 0; I < 20; ++I) F.Move({201.0 + I % 3, 150});
    QCOMPARE(D->cursor().shape(), Refuse ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QCOMPARE(D->Made, 1);
    F.Press({201, 150});
    // A refused link point behaves like empty space, so the press starts a band.
    QCOMPARE(D->MouseState(), Refuse ? msSelecting : msInserting);
    F.Move({260, 140});
    F.Move({301, 126});
    F.Release({301, 126});
    QCOMPARE(D->MouseState(), msBrowsing);
    QCOMPARE(D->InsertDControl(), nullptr);
    QCOMPARE(D->LinkCount(), Refuse ? 0 : 1);
    // An accepted connection builds one more line for the insertion, making 2; a refused one
    // builds none beyond the hover line.
    QCOMPARE(D->Made, Refuse ? 1 : 2);
    if (Refuse) return;
    TCustomDiagramLine* L = D->Links(0);
    // The placed line carries the id given to SetConnectionLineId, is anchored at both ends and is
    // selected.
    QCOMPARE(L->DControlID(), QString("Connector"));
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), PA);
    QCOMPARE(L->TargetLinkPoint()->AnchorLink(), PB);
    QVERIFY(L->Selected());
  }

  // ---------------------------------------------------------------- selection by click

  void clickSelection_data() {
    QTest::addColumn<QString>("Before");
    QTest::addColumn<QPointF>("Pos");
    QTest::addColumn<int>("Button");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<QString>("After");
    const int L = Qt::LeftButton, R = Qt::RightButton;
    // B and C are the two blocks; (320, 120) is inside C, and (450, 350) is empty space.
    QTest::newRow("click selects alone") << "B" << QPointF(320, 120) << L << 0 << "C";
    // A plain click on a control that is already selected keeps the whole selection, so a
    // following drag can move them all.
    QTest::newRow("click on selected keeps all") << "B,C" << QPointF(320, 120) << L << 0 << "B,C";
    QTest::newRow("shift adds") << "B" << QPointF(320, 120) << L << int(Qt::ShiftModifier) << "B,C";
    QTest::newRow("shift removes")
        << "B,C" << QPointF(320, 120) << L << int(Qt::ShiftModifier) << "B";
    QTest::newRow("ctrl selects alone")
        << "B,C" << QPointF(320, 120) << L << int(Qt::ControlModifier) << "C";
    QTest::newRow("right on unselected") << "B" << QPointF(320, 120) << R << 0 << "C";
    // A right click on an unselected control selects it alone, while on part of a multi-selection
    // it keeps the selection.
    QTest::newRow("right on multi-selection") << "B,C" << QPointF(320, 120) << R << 0 << "B,C";
    QTest::newRow("click on empty clears") << "B,C" << QPointF(450, 350) << L << 0 << "";
  }
  void clickSelection() {
    QFETCH(QString, Before);
    QFETCH(QPointF, Pos);
    QFETCH(int, Button);
    QFETCH(int, Modifiers);
    QFETCH(QString, After);
    TFixture F;
    F.AddBlock("B", {100, 100, 200, 200});
    F.AddBlock("C", {300, 100, 400, 200});
    // SkipEmptyParts makes an empty Before string select nothing. Each name is looked up with
    // FindDControl.
    for (const QString& N : Before.split(',', Qt::SkipEmptyParts))
      F.Diagram->FindDControl(N)->SetSelected(true);
    int Changed = 0;
    F.Diagram->OnSelectionChanged = [&Changed](TPersistent*) { ++Changed; };
    F.Click({Pos.x(), Pos.y()}, Qt::MouseButton(Button), Qt::KeyboardModifiers(Modifiers));
    QStringList Sel;
    for (const char* N : {"B", "C"})
      if (F.Diagram->FindDControl(N)->Selected()) Sel << N;
    QCOMPARE(Sel.join(","), After);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // Only a real change must fire OnSelectionChanged.
    if (Before != After) QVERIFY(Changed > 0);
  }

  // ---------------------------------------------------------------- events

  void clickEventOrder() {
    TFixture F;
    F.AddBlock("A", RectA, true);
    F.LogEvents();
    F.Click({120, 120});
    // At each stage the block's own hook runs before the diagram event. Click comes before
    // MouseUp, and MouseDownEx follows MouseDown.
    QCOMPARE(F.Log, (TLog{"A hook MouseDown", "A event MouseDown", "A hook MouseDownEx",
                          "A event MouseDownEx", "A hook Click", "A event Click", "A hook MouseUp",
                          "A event MouseUp"}));
  }

  void doubleClickOnBlock() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA, true);
    F.LogEvents();
    F.DoubleClick({120, 120});
    // For a double click, DblClick comes between MouseDown and MouseDownEx.
    QCOMPARE(F.Log, (TLog{"A hook MouseDown", "A event MouseDown", "A hook DblClick",
                          "A event DblClick", "A hook MouseDownEx", "A event MouseDownEx"}));
    // Neither selects nor starts a move.
    QVERIFY(!A->Selected());
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // A release after it is no click.
    F.Log.clear();
    // The release after a double click reports MouseUp but no Click.
    F.Release({120, 120});
    QCOMPARE(F.Log, (TLog{"A hook MouseUp", "A event MouseUp"}));
  }

  void doubleClickOnLine() {
    TFixture F;
    TDiagramLine* L = F.AddLine("L", {100, 100}, {300, 100});
    QList<TDiagramControl*> Clicked;
    F.Diagram->OnDControlDblClick = [&Clicked](TPersistent*, TDiagramControl* C) { Clicked << C; };
    F.DoubleClick({200, 100});
    F.Release({200, 100});
    // The line gets exactly one double click, even after the following release.
    QCOMPARE(Clicked, QList<TDiagramControl*>{L});
  }

  void enterBeforeLeave() {
    TFixture F;
    F.AddBlock("A", {100, 100, 200, 200}, true);
    F.AddBlock("B", {200, 100, 300, 200}, true);
    F.LogEvents();
    // The move to (180, 150) stays inside A and logs nothing.
    F.Move({150, 150});
    F.Move({180, 150});
    // On crossing into B, B's enter is logged before A's leave. The final move to empty space logs
    // B's leave.
    F.Move({250, 150});
    F.Move({400, 350});
    QCOMPARE(F.Log, (TLog{"A hook Enter", "A event Enter", "B hook Enter", "B event Enter",
                          "A hook Leave", "A event Leave", "B hook Leave", "B event Leave"}));
  }

  void mouseMoveEventsAndCursor() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetCursor(crCross);
    QList<QPoint> Moves;
    F.Diagram->OnDControlMouseMove = [&Moves](TPersistent*, TDiagramControl*, TShiftState, int X,
                                              int Y) { Moves << QPoint(X, Y); };
    F.Move({120, 130});
    // Move events report diagram coordinates as integers, the same (120, 130) that was moved to.
    QCOMPARE(Moves, QList<QPoint>{QPoint(120, 130)});
    QCOMPARE(F.Diagram->cursor().shape(), Qt::CrossCursor);
    // Over a handle of the selected block, the handle's cursor.
    A->SetSelected(true);
    // (150, 200) is the bottom-middle handle of the selected A, whose cursor is a vertical resize.
    // Empty space falls back to the arrow.
    F.Move({150, 200});
    QCOMPARE(F.Diagram->cursor().shape(), Qt::SizeVerCursor);
    F.Move({400, 350});
    QCOMPARE(F.Diagram->cursor().shape(), Qt::ArrowCursor);
    F.Move({120, 130});
    // A Leave event resets the diagram's screen cursor to crDefault.
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(F.Diagram, &Leave);
    QCOMPARE(F.Diagram->ScreenCursor(), crDefault);
  }

  void handlerReplacesHandle() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    // A press on the body resizes when the handler hands a handle back.
    F.Diagram->OnDControlMouseDownEx = [A](TPersistent*, TDiagramControl*, TMouseButton,
                                           TShiftState, int, int,
                                           TStretchHandle*& H) { H = A->Handles()->FindByData(5); };
    F.Press({120, 120});
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    QVERIFY(A->Selected());
    F.Release({120, 120});
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
  }

  // A handler that destroys the control under the pointer must not leave the
  // diagram working on it.
  void handlerDestroysControl_data() {
    QTest::addColumn<QString>("Event");
    QTest::newRow("mouse down") << "down";
    QTest::newRow("mouse down ex") << "downex";
    QTest::newRow("click") << "click";
    QTest::newRow("double click") << "dbl";
    QTest::newRow("enter") << "enter";
  }
  void handlerDestroysControl() {
    QFETCH(QString, Event);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 400, 200});
    // B is selected first. The final click on B checks that the diagram still handles input after
    // A's deletion.
    B->SetSelected(true);
    // Captures A by reference, so the test's own pointer becomes null once the handler deletes the
    // block, and the checks below can see it is gone.
    auto Kill = [&A](TDiagramControl* C) {
      if (C == A) {
        delete A;
        A = nullptr;
      }
    };
    TdgDiagram* D = F.Diagram;
    if (Event == "down")
      D->OnDControlMouseDown = [Kill](TPersistent*, TDiagramControl* C, TMouseButton, TShiftState,
                                      int, int) { Kill(C); };
    if (Event == "downex")
      D->OnDControlMouseDownEx = [Kill](TPersistent*, TDiagramControl* C, TMouseButton, TShiftState,
                                        int, int, TStretchHandle*&) { Kill(C); };
    if (Event == "click")
      D->OnDControlClick = [Kill](TPersistent*, TDiagramControl* C) { Kill(C); };
    if (Event == "dbl")
      D->OnDControlDblClick = [Kill](TPersistent*, TDiagramControl* C) { Kill(C); };
    if (Event == "enter")
      D->OnBlockMouseEnter = [Kill](TPersistent*, TCustomDiagramBlock* C) { Kill(C); };
    // Each gesture is one that reaches the chosen handler: a double click, a move into A to
    // trigger the enter event, or a click for the other events.
    if (Event == "dbl")
      F.DoubleClick({120, 120});
    else if (Event == "enter")
      F.Move({120, 120});
    else
      F.Click({120, 120});
    // The extra move and release run with A already gone.
    F.Move({130, 130});
    F.Release({130, 130});
    QVERIFY(!A);
    QCOMPARE(F.Diagram->DControlCount(), 1);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // The diagram still works on what is left.
    F.Click({350, 150});
    QVERIFY(B->Selected());
  }

  void destroyedWhileResizing() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    // The press on the corner of the selected A starts a resize, and the move keeps it going.
    F.Press({200, 200});
    F.Move({210, 210});
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    delete A;
    // Deleting the block being resized returns the state to browsing at once, and the later moves
    // and release do nothing.
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    F.Move({220, 220});
    F.Release({220, 220});
    QCOMPARE(F.Diagram->DControlCount(), 0);
  }

  // A control destroyed in the middle of an operation: the operation forgets
  // it (the sanitizer build catches any pointer kept into it) and goes on
  // with the rest, or ends when it cannot go on. A (100, 100, 200, 200) has a
  // link point at (200, 150), B (300, 100, 350, 150) one at (300, 125).
  void destroyedDuringOperation_data() {
    QTest::addColumn<QString>("Operation");
    QTest::addColumn<QString>("Victim");  // "A", "B" or "armed"
    QTest::addColumn<bool>("InHandler");  // destroyed by a handler of the next move
    QTest::addColumn<int>("StateAfter");
    QTest::addColumn<QPointF>("Over");  // where the pointer is when it goes
    // Every case runs twice: with the control deleted directly between moves, and with it deleted
    // by an OnMouseMove handler during a move.
    for (bool H : {false, true}) {
      const char* Way = H ? ", by a handler" : "";
      // Appends ", by a handler" to the row name in the second pass, so both passes have distinct
      // row names.
      auto Row = [Way](const char* Name) -> QTestData& {
        return QTest::newRow(qPrintable(Name + QString(Way)));
      };
      Row("move: the pressed block") << "move"
                                     << "A" << H << int(msMoving) << QPointF(130, 130);
      Row("move: another moved block") << "move"
                                       << "B" << H << int(msMoving) << QPointF(130, 130);
      Row("handle: its block") << "handle"
                               << "A" << H << int(msBrowsing) << QPointF(210, 210);
      Row("insert: the start's block") << "insert"
                                       << "A" << H << int(msInserting) << QPointF(260, 260);
      Row("insert: the block under the end") << "insert"
                                             << "B" << H << int(msInserting) << QPointF(301, 126);
      Row("insert: the armed line") << "insert"
                                    << "armed" << H << int(msInserting) << QPointF(260, 260);
      Row("draw: the start's block") << "draw"
                                     << "A" << H << int(msDrawing) << QPointF(260, 260);
      Row("draw: the block under the end") << "draw"
                                           << "B" << H << int(msDrawing) << QPointF(301, 126);
      // The band starts on empty space at (90, 90) and grows to (400, 300), covering both blocks
      // before B is deleted.
      Row("band: a covered block") << "band"
                                   << "B" << H << int(msSelecting) << QPointF(400, 300);
    }
  }
  void destroyedDuringOperation() {
    QFETCH(QString, Operation);
    QFETCH(QString, Victim);
    QFETCH(bool, InHandler);
    QFETCH(int, StateAfter);
    QFETCH(QPointF, Over);
    TFixture F;
    F.Host->resize(900, 900);
    F.Diagram->setGeometry(0, 0, 900, 900);
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 350, 150});
    A->LinkPoints()->Add(100, 50);
    B->LinkPoints()->Add(0, 50);
    TDiagramLine* Armed = nullptr;
    TDot Start{120, 120};
    if (Operation == "move") {
      A->SetSelected(true);
      B->SetSelected(true);
    } else if (Operation == "handle") {
      A->SetSelected(true);
      Start = {200, 200};
    } else if (Operation == "insert" || Operation == "draw") {
      Armed = new TDiagramLine(F.Window.get());
      if (Operation == "draw") Armed->SetInsertStyle(isDraw);
      F.Diagram->StartInsertingControl(Armed);
      // (202, 151) is within tolerance of A's link point at (200, 150).
      Start = {202, 151};
    } else {
      Start = {90, 90};
    }
    // A handler that reads what it is given: a link point kept into the
    // destroyed block would be read after it is freed.
    QStringList Asked;
    // The handler dereferences every link point it gets. If the diagram still held a point of a
    // deleted block, this read would touch freed memory.
    F.Diagram->OnAcceptLink = [&Asked](TPersistent*, TCustomDiagramLine*, TLinkPoint* A1,
                                       TLinkPoint* A2, bool&) {
      for (TLinkPoint* P : {A1, A2})
        if (P) Asked << P->DControl()->Name();
    };
    TDiagramControl* Target = Victim == "A"   ? static_cast<TDiagramControl*>(A)
                              : Victim == "B" ? static_cast<TDiagramControl*>(B)
                                              : Armed;
    F.Press(Start);
    F.Move({Start.X + 10, Start.Y + 10});
    F.Move({Over.x(), Over.y()});
    if (InHandler) {
      // The handler deletes the victim during the move's OnMouseMove, in the middle of the
      // diagram's own move handling. It is removed straight after that one move.
      F.Diagram->OnMouseMove = [&Target](TPersistent*, TShiftState, int, int) {
        delete Target;
        Target = nullptr;
      };
      F.Move({Over.x() + 1, Over.y()});
      F.Diagram->OnMouseMove = nullptr;
    } else {
      delete Target;
      Target = nullptr;
    }
    QVERIFY(!Target);
    // Clears the matching local pointer, so later checks and the final click skip the deleted
    // object.
    if (Victim == "A") A = nullptr;
    if (Victim == "B") B = nullptr;
    if (Victim == "armed") Armed = nullptr;
    QCOMPARE(int(F.Diagram->MouseState()), StateAfter);
    // The armed control remains in place unless it was the one deleted.
    QCOMPARE(F.Diagram->InsertDControl(), Armed);
    Asked.clear();
    // Hovering over B's link point makes the diagram consult OnAcceptLink. After A is deleted, A
    // must not show up among the points it asks about.
    F.Move({301, 126});  // over B's link point
    if (Victim == "A") QVERIFY(!Asked.contains("A"));
    const TDot End{400, 300};
    F.Move({390, 290});
    F.Move(End);
    F.Release(End);
    // A draw-style insertion stays in msDrawing after the release. It ends only with a double
    // click and the release that follows.
    if (Operation == "draw") {
      QCOMPARE(F.Diagram->MouseState(), msDrawing);
      F.DoubleClick(End);
      F.Release(End);
    }
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QCOMPARE(F.Diagram->CurrentDragRect(), TRect{});
    QVERIFY(!F.Diagram->SelectTimerActive());
    // Surviving moved blocks are offset by the whole drag, from (120, 120) to (400, 300), which is
    // (280, 180).
    if (Operation == "move" && A) QCOMPARE(A->BoundsRect(), OffsetSquare(RectA, TDot{280, 180}));
    if (Operation == "move" && B)
      QCOMPARE(B->BoundsRect(), OffsetSquare(TSquare{300, 100, 350, 150}, TDot{280, 180}));
    if (Operation == "handle") QCOMPARE(F.Diagram->DControlCount(), 1);
    if (Armed) {
      // Placed, with no end on a link point of the destroyed block (a drawn
      // line of this class anchors no end).
      QCOMPARE(Armed->Diagram(), F.Diagram);
      TLinkPoint* S = Armed->SourceLinkPoint()->AnchorLink();
      // An inserted line keeps its source anchored to A's point if A survived, and otherwise no
      // source anchor is left. Its target, released at (400, 300), anchors nowhere.
      QCOMPARE(S ? S->DControl() : nullptr,
               Operation == "insert" ? static_cast<TDiagramControl*>(A) : nullptr);
      QCOMPARE(Armed->TargetLinkPoint()->AnchorLink(), nullptr);
    }
    if (Operation == "band") {
      // With B deleted, the released band selects only A.
      QCOMPARE(F.Diagram->SelectedCount(), 1);
      QCOMPARE(F.Diagram->Selecteds(0), static_cast<TDiagramControl*>(A));
    }
    // The diagram still works on what is left.
    TDiagramBlock* Left = A ? A : B;
    // Clicks 10 units inside the top-left of whichever block remains.
    F.Click({Left->BoundsRect().Left + 10, Left->BoundsRect().Top + 10});
    QVERIFY(Left->Selected());
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
  }

  void componentEventsFollow() {
    TFixture F;
    F.AddBlock("A", RectA);
    QStringList Log;
    F.Diagram->OnDControlMouseDown = [&Log](TPersistent*, TDiagramControl*, TMouseButton,
                                            TShiftState, int, int) { Log << "control down"; };
    F.Diagram->OnMouseDown = [&Log](TPersistent*, TMouseButton B, TShiftState, int X, int Y) {
      Log << QString("down %1 %2 %3").arg(int(B)).arg(X).arg(Y);
    };
    F.Diagram->OnMouseUp = [&Log](TPersistent*, TMouseButton, TShiftState, int, int) {
      Log << "up";
    };
    // A right click on A fires the control's mouse-down event before the diagram's own
    // OnMouseDown. The diagram's handler gets the button as a TMouseButton printed as an integer,
    // and the diagram coordinates (120, 130); OnMouseUp follows.
    F.Click({120, 130}, Qt::RightButton);
    QCOMPARE(Log, (QStringList{"control down", "down 1 120 130", "up"}));
  }
};

// QTEST_MAIN supplies main, creates the application object and runs every slot. The moc include is
// needed because Q_OBJECT is declared in this source file.
QTEST_MAIN(TestMouse)
#include "tst_mouse.moc"
