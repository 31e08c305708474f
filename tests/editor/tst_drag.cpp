// Dragging the selection and handles by the mouse: deltas (zoom, screen
// scale, grid, Ctrl), line ends snapping onto link points, the events and
// undo points, cancelling, keeping inside the bounds and the view that must
// not jump when the controls are shifted out of negative coordinates.
#include "LineFixture.h"
#include "editor/DiagramScrollBar.h"
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

#include <QtTest>
#include <memory>

namespace {

// Records the undo points the editor reaches.
class TRecordingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  // Action names in the order the editor asked for undo points, so a test can check for exactly
  // one "move" or "resize" after a finished drag and none after a cancelled drag or one that
  // changed nothing.
  QStringList Pushed;
  // Only records the name and does not call the TdgDiagram version.
  void PushUndoStack(const QString& AActionName) override { Pushed << AActionName; }
};

// Shows a diagram in a real window, logs the editor's move and resize events, and sends mouse
// input at pixel positions worked out from diagram units by At.
struct TFixture {
  std::unique_ptr<QWidget> Host;  // outlives the diagram
  // Declared after Host, so it is destroyed first and takes the diagram it owns while the host
  // widget still exists.
  std::unique_ptr<TComponent> Window;
  TRecordingDiagram* Diagram;  // owned by Window
  // Repeated Moving or Resizing callbacks fold into one entry, so the log has a fixed length
  // however many mouse steps a drag has.
  QStringList Events;
  // Starts empty as a QFlags value. It carries the held buttons into each move event that MoveTo
  // builds, because a move event has no button of its own.
  Qt::MouseButtons Buttons;

  // ADpi 0: the editor counts 96 dots per inch; else that many, forced.
  explicit TFixture(int ADpi = 0)
      : Host(std::make_unique<QWidget>()), Window(std::make_unique<TComponent>(nullptr)) {
    Window->SetName("Form1");
    Host->resize(500, 400);
    // Window is the owner and Host the parent widget; the fixture keeps only a raw pointer.
    Diagram = new TRecordingDiagram(Window.get(), Host.get());
    // A forced DPI sets ScreenDPIRatio to ADpi / 96, so at 144 the ratio is 1.5 and 45 pixels are
    // 30 units.
    if (ADpi > 0) {
      Diagram->SetIgnoreScreenDPI(false);
      Diagram->SetForcedScreenDPI(ADpi);
    } else {
      Diagram->SetIgnoreScreenDPI(true);
    }
    // The diagram fills the whole 500 × 400 host from its top left corner.
    Diagram->setGeometry(0, 0, 500, 400);
    // Every test sends mouse events to the diagram, and some compare its buffer image, so the
    // window must be exposed first.
    Host->show();
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
    TdgDiagram* D = Diagram;
    // Each event handler only appends its name, so the order of Events is the order the editor
    // called them.
    D->OnBeforeMove = [this](TPersistent*) { Events << "BeforeMove"; };
    // Only a Moving that follows another Moving is dropped, so Moving appears again if a different
    // event comes in between.
    D->OnMoving = [this](TPersistent*, int, int) {
      if (Events.isEmpty() || Events.last() != "Moving") Events << "Moving";
    };
    D->OnAfterMove = [this](TPersistent*) { Events << "AfterMove"; };
    D->OnBeforeResize = [this](TPersistent*) { Events << "BeforeResize"; };
    D->OnDControlResizing = [this](TPersistent*, int, int) {
      if (Events.isEmpty() || Events.last() != "Resizing") Events << "Resizing";
    };
    D->OnAfterResize = [this](TPersistent*) { Events << "AfterResize"; };
  }

  // Bounds are set before the block joins the diagram, so it joins already at its final rectangle.
  // Window owns it, so a test may delete it early.
  TDiagramBlock* AddBlock(const QString& Name, TSquare R) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }
  // Uses MakeLine from the shared line fixture, then names the line.
  TDiagramLine* AddLine(const QString& Name, TDot A, TDot B) {
    TDiagramLine* L = MakeLine(Window.get(), Diagram, A, B);
    L->SetName(Name);
    return L;
  }
  // ClientToCanvas applies the zoom and the DPI ratio. Adding ClientOrigin and rounding gives the
  // widget pixel that the mouse helpers send, so at 200 % zoom two points 30 units apart are 60
  // pixels apart.
  QPoint At(TDot P) const {
    const TDot C = Diagram->ClientToCanvas(P);
    return QPoint(qRound(C.X), qRound(C.Y)) + Diagram->ClientOrigin();
  }
  // The button is recorded before the press, so any MoveTo before the release reports it as held.
  void PressAt(QPoint Pixel, Qt::KeyboardModifiers M = {}) {
    Buttons |= Qt::LeftButton;
    QTest::mousePress(Diagram, Qt::LeftButton, M, Pixel);
  }
  // QTest::mouseMove takes no buttons or modifiers, so the event is built by hand and delivered at
  // once with sendEvent.
  void MoveTo(QPoint Pixel, Qt::KeyboardModifiers M = {}) {
    QMouseEvent E(QEvent::MouseMove, QPointF(Pixel), QPointF(Diagram->mapToGlobal(Pixel)),
                  Qt::NoButton, Buttons, M);
    QApplication::sendEvent(Diagram, &E);
  }
  // Clears the button bit, so moves after the release report no held button.
  void ReleaseAt(QPoint Pixel, Qt::KeyboardModifiers M = {}) {
    Buttons &= ~Qt::LeftButton;
    QTest::mouseRelease(Diagram, Qt::LeftButton, M, Pixel);
  }
  // Press at AFrom, two steps to AFrom + APixels, release there.
  void Drag(TDot AFrom, QPoint APixels, Qt::KeyboardModifiers M = {}) {
    // The halfway step is there to produce a Moving or Resizing event before the last step. The
    // tests expect their results from the final position.
    const QPoint From = At(AFrom);
    PressAt(From, M);
    MoveTo(From + APixels / 2, M);
    MoveTo(From + APixels, M);
    ReleaseAt(From + APixels, M);
  }
};

// RectA is a 100-unit square that the tests drag; RectB is a small block away from it that the
// tests check stays where it is.
const TSquare RectA{100, 100, 200, 200};
const TSquare RectB{300, 100, 350, 150};

// Positions reached through anchoring, rotation or DPI scaling are compared within 1e-6 rather
// than exactly.
bool Near(TDot A, TDot B) {
  return std::fabs(A.X - B.X) < 1e-6 && std::fabs(A.Y - B.Y) < 1e-6;
}

}  // namespace

// Each slot builds its own fixture, so no diagram, handler or event log carries over from one data
// row to the next.
class TestDrag : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- moving

  void moveDelta_data() {
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<double>("Grid");  // 0: inactive
    QTest::addColumn<bool>("Ctrl");
    QTest::addColumn<bool>("Restrict");  // mrBlocks in RestrictMovementWithCtrl
    QTest::addColumn<QPoint>("Pixels");
    QTest::addColumn<QPointF>("Expected");
    // Zoom 100, no DPI setting and no grid: 30, 20 pixels are 30, 20 units.
    QTest::newRow("plain") << 0 << 100 << 0.0 << false << true << QPoint(30, 20) << QPointF(30, 20);
    QTest::newRow("200 %: 60 pixels are 30 units")
        << 0 << 200 << 0.0 << false << true << QPoint(60, 40) << QPointF(30, 20);
    QTest::newRow("144 dpi: 45 pixels are 30 units")
        << 144 << 100 << 0.0 << false << true << QPoint(45, 15) << QPointF(30, 10);
    // The DPI ratio 1.5 times the zoom 2 gives 3 pixels per unit, so 90 and -30 pixels become 30
    // and -10 units.
    QTest::newRow("144 dpi at 200 %")
        << 144 << 200 << 0.0 << false << true << QPoint(90, -30) << QPointF(30, -10);
    // 13 / 8 = 1.625 rounds to 2 cells, which is 16. 3 / 8 = 0.375 rounds to 0 cells.
    QTest::newRow("grid 8: 13, 3 snaps to 16, 0")
        << 0 << 100 << 8.0 << false << true << QPoint(13, 3) << QPointF(16, 0);
    // 12 / 8 = 1.5 and 4 / 8 = 0.5 are exact halves. They go to the even cell counts 2 and 0, not
    // always up.
    QTest::newRow("grid 8: 12 rounds half to even, 16")
        << 0 << 100 << 8.0 << false << true << QPoint(12, 0) << QPointF(16, 0);
    QTest::newRow("grid 8: 4 rounds half to even, 0")
        << 0 << 100 << 8.0 << false << true << QPoint(4, 0) << QPointF(0, 0);
    // With Ctrl only the larger of the two components is kept: |30| > |10|, so the vertical 10 is
    // dropped.
    QTest::newRow("Ctrl keeps the larger component")
        << 0 << 100 << 0.0 << true << true << QPoint(30, 10) << QPointF(30, 0);
    QTest::newRow("Ctrl, mostly vertical")
        << 0 << 100 << 0.0 << true << true << QPoint(10, -30) << QPointF(0, -30);
    // The mask then holds only mrLineHandles, so Ctrl no longer locks the direction of a block
    // move.
    QTest::newRow("Ctrl without mrBlocks")
        << 0 << 100 << 0.0 << true << false << QPoint(30, 10) << QPointF(30, 10);
    // No move is sent at all, only a press and a release at the same pixel.
    QTest::newRow("no drag") << 0 << 100 << 0.0 << false << true << QPoint(0, 0) << QPointF(0, 0);
  }
  // The selected block moves by the delta; an unselected one stays; "move"
  // is pushed and the events bracket the drag only when something moved.
  void moveDelta() {
    QFETCH(int, Dpi);
    QFETCH(int, Zoom);
    QFETCH(double, Grid);
    QFETCH(bool, Ctrl);
    QFETCH(bool, Restrict);
    QFETCH(QPoint, Pixels);
    QFETCH(QPointF, Expected);
    TFixture F(Dpi);
    // Checks that the fixture's DPI setting took effect before any pixels are turned into units.
    QCOMPARE(F.Diagram->ScreenDPIRatio(), Dpi ? Dpi / 96.0 : 1.0);
    F.Diagram->SetZoom(Zoom);
    if (Grid > 0) {
      F.Diagram->SnapGrid()->SetSizeX(Grid);
      F.Diagram->SnapGrid()->SetSizeY(Grid);
      F.Diagram->SnapGrid()->SetActive(true);
    }
    // Replaces the default mask with one that has only the mrLineHandles bit.
    if (!Restrict) F.Diagram->SetRestrictMovementWithCtrl(1u << mrLineHandles);
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", RectB);
    // Only A is selected; B is the unselected block that must not follow.
    A->SetSelected(true);
    // A Ctrl press on a selected block would change the selection: Ctrl
    // comes with the moves only.
    const QPoint From = F.At({120, 120});
    // The press is inside the selected A, which starts a move at once, before any step.
    F.PressAt(From);
    QCOMPARE(F.Diagram->MouseState(), msMoving);
    const Qt::KeyboardModifiers M = Ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // The "no drag" row sends no moves, so no Moving may appear in the log.
    if (!Pixels.isNull()) {
      F.MoveTo(From + Pixels / 2, M);
      F.MoveTo(From + Pixels, M);
    }
    F.ReleaseAt(From + Pixels, M);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(A->BoundsRect(), OffsetSquare(RectA, TDot{Expected.x(), Expected.y()}));
    QCOMPARE(B->BoundsRect(), RectB);
    // Moved is judged from the result, not the pixels. In the grid row (4, 0) the pixels move but
    // the block snaps back to 0, so the log has Moving but no AfterMove and nothing is pushed.
    const bool Moved = !Expected.isNull();
    QCOMPARE(F.Diagram->Pushed, Moved ? QStringList{"move"} : QStringList{});
    QStringList Expect{"BeforeMove"};
    if (!Pixels.isNull()) Expect << "Moving";
    if (Moved) Expect << "AfterMove";
    QCOMPARE(F.Events, Expect);
    // The cached picture used while dragging is released once the drag ends.
    QVERIFY(!F.Diagram->UseCache());
  }

  // A press and release without a step moves nothing, even with the grid
  // pulling the block onto it.
  void clickMovesNothing() {
    TFixture F;
    // The grid is on at its current size and the block is off the grid, so a zero step must not
    // pull it onto the grid.
    F.Diagram->SnapGrid()->SetActive(true);
    TDiagramBlock* A = F.AddBlock("A", {101, 103, 201, 203});
    // Drag still sends two moves, both to the pressed pixel.
    F.Drag({150, 150}, {0, 0});
    QCOMPARE(A->BoundsRect(), (TSquare{101, 103, 201, 203}));
    QVERIFY(F.Diagram->Pushed.isEmpty());
    // A was not selected before. The press alone selected it.
    QVERIFY(A->Selected());
  }

  void moveOfAControlThatMayNotMove_data() {
    QTest::addColumn<QString>("Why");
    QTest::newRow("crNoMove") << "restriction";
    QTest::newRow("non-editable diagram") << "design mode";
  }
  void moveOfAControlThatMayNotMove() {
    QFETCH(QString, Why);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    // Either the block forbids moving, or the whole diagram may not be edited.
    if (Why == "restriction")
      A->SetRestrictions(ControlRestrictions({crNoMove}));
    else
      F.Diagram->SetDesignMode(ddmNonEditable);
    F.Drag({150, 150}, {40, 40});
    QCOMPARE(A->BoundsRect(), RectA);
    QVERIFY(F.Diagram->Pushed.isEmpty());
    // Only AfterMove is checked, because a move may still be started before it is refused.
    QVERIFY(!F.Events.contains("AfterMove"));
  }

  void escapeCancelsAMove_data() {
    QTest::addColumn<int>("Style");
    QTest::newRow("outline") << int(dsOutline);
    QTest::newRow("shape") << int(dsShape);
  }
  // In shape style the dragged controls are painted in cursor mode at their cursor rectangle; in
  // outline style only outlines are drawn.
  void escapeCancelsAMove() {
    QFETCH(int, Style);
    TFixture F;
    F.Diagram->SetDragStyle(TDiagramDragStyle(Style));
    TDiagramBlock* A = F.AddBlock("A", RectA);
    // A selected line as well, so the cancel has to put back both a block and a line end.
    TDiagramLine* L = F.AddLine("L", {120, 300}, {250, 300});
    A->SetSelected(true);
    L->SetSelected(true);
    const QPoint From = F.At({150, 150});
    F.PressAt(From);
    F.MoveTo(From + QPoint(40, 30));
    // Moving by (40, 30) puts the shape cursor at (140, 130)-(240, 230) while BoundsRect has not
    // changed yet.
    if (Style == dsShape) {
      QCOMPARE(A->PaintMode(), pmNormalCursor);
      QCOMPARE(A->CursorRect(), OffsetSquare(RectA, TDot{40, 30}));
    }
    // While dragging, the diagram paints from a frozen picture.
    QVERIFY(F.Diagram->UseCache());
    // Escape ends the drag at once, before the button is released.
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // A release after the cancel must not apply the delta that was pending.
    F.ReleaseAt(From + QPoint(40, 30));
    QCOMPARE(A->BoundsRect(), RectA);
    QCOMPARE(L->SourceHandle()->DiagramPoint(), (TDot{120, 300}));
    // Cursor painting ends with the cancel, and the block paints normally again.
    QCOMPARE(A->PaintMode(), pmNormal);
    QVERIFY(!F.Diagram->UseCache());
    QVERIFY(F.Diagram->Pushed.isEmpty());
    QVERIFY(!F.Events.contains("AfterMove"));
  }

  // Without kaEscape the key leaves the drag running.
  void escapeNeedsItsKeyAction() {
    TFixture F;
    // Every key action except the kaEscape bit.
    F.Diagram->SetKeyActions(AllKeyActions & ~(1u << kaEscape));
    TDiagramBlock* A = F.AddBlock("A", RectA);
    const QPoint From = F.At({150, 150});
    F.PressAt(From);
    F.MoveTo(From + QPoint(10, 10));
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    // The drag is still running, and the release then applies the full (10, 10).
    QCOMPARE(F.Diagram->MouseState(), msMoving);
    F.ReleaseAt(From + QPoint(10, 10));
    QCOMPARE(A->BoundsRect(), OffsetSquare(RectA, TDot{10, 10}));
  }

  // Each step takes back exactly the outline it drew, also after the
  // selection jumped onto a link point: going back to a position shows the
  // same picture as the first time there.
  void outlineStepsLeaveNoTrace_data() {
    QTest::addColumn<bool>("Repaints");
    QTest::newRow("steps only") << false;
    QTest::newRow("a repaint between steps") << true;
  }
  void outlineStepsLeaveNoTrace() {
    QFETCH(bool, Repaints);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    // The link point is at 100 % of the width and 50 % of the height.
    A->LinkPoints()->Add(100, 50);  // (200, 150)
    TDiagramBlock* B = F.AddBlock("B", {300, 250, 350, 300});
    // B and the line are selected together. The line's free source end (300, 150) is what snaps.
    TDiagramLine* L = F.AddLine("L", {300, 150}, {420, 150});
    B->SetSelected(true);
    L->SetSelected(true);
    const QPoint From = F.At({320, 270});
    F.PressAt(From);
    // At (-20, 40) the line end is far from any link point, so this picture shows no snap.
    F.MoveTo(From + QPoint(-20, 40));
    // The buffer is copied because later steps draw into the same image.
    const QImage First = F.Diagram->BufferImage().copy();
    F.MoveTo(From + QPoint(-97, 2));  // the line's end snaps: the selection jumps
    // The link cursor shows that the snap happened.
    QCOMPARE(F.Diagram->ScreenCursor(), F.Diagram->LinkCursor());
    // A full redraw between steps checks that erasing the last outline does not depend on an
    // unbroken chain of steps.
    if (Repaints) F.Diagram->Redraw();
    F.MoveTo(From + QPoint(-20, 40));
    // Back at the first position, the picture must match to the pixel, so no piece of the snapped
    // outline is left behind.
    QCOMPARE(F.Diagram->BufferImage(), First);
    // Cancelled so that the test ends with the diagram unchanged.
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    F.ReleaseAt(From + QPoint(-20, 40));
  }

  // ---------------------------------------------------------------- line ends snapping

  void lineEndSnapsOntoALinkPoint_data() {
    QTest::addColumn<QString>("Refusal");
    QTest::addColumn<bool>("Anchored");
    QTest::addColumn<QPointF>("Moved");  // of the pressed block
    // The end moves to (300 - 97, 150 + 2) = (203, 152), about 3.6 units from (200, 150). The
    // whole selection then jumps by the rest, so the delta becomes (-100, 0).
    QTest::newRow("snaps and anchors") << "" << true << QPointF(-100, 0);
    // A refused snap keeps the raw mouse delta (-97, 2).
    QTest::newRow("OnAcceptAnchor refuses") << "anchor" << false << QPointF(-97, 2);
    QTest::newRow("OnAcceptLink refuses") << "link" << false << QPointF(-97, 2);
    // The selection still jumps onto the link point, but no anchor is made.
    QTest::newRow("a line that requires connections jumps, not anchored")
        << "requires" << false << QPointF(-100, 0);
    QTest::newRow("the end may not anchor in a move") << "in move" << false << QPointF(-97, 2);
  }
  // A selection holding a line with a free end, dragged so that the end comes
  // within 5 units of a link point of an unselected block.
  void lineEndSnapsOntoALinkPoint() {
    QFETCH(QString, Refusal);
    QFETCH(bool, Anchored);
    QFETCH(QPointF, Moved);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TLinkPoint* P = A->LinkPoints()->Add(100, 50);  // (200, 150)
    TDiagramBlock* B = F.AddBlock("B", {300, 250, 350, 300});
    TDiagramLine* L = F.AddLine("L", {300, 150}, {420, 150});
    if (Refusal == "anchor")
      F.Diagram->OnAcceptAnchor = [](TPersistent*, TLinkPoint*, TLinkPoint*, bool& Accept) {
        Accept = false;
      };
    if (Refusal == "link")
      F.Diagram->OnAcceptLink = [](TPersistent*, TCustomDiagramLine*, TLinkPoint*, TLinkPoint*,
                                   bool& Accept) { Accept = false; };
    // The same geometry as the snapping row, changed only by the line's own setting or by a
    // handler, depending on the row.
    if (Refusal == "requires") L->SetRequiresConnections(true);
    if (Refusal == "in move") L->SourceLinkPoint()->SetCanAnchorInMove(false);
    B->SetSelected(true);
    L->SetSelected(true);
    // The press is inside B, the block of the selection that is not on the line.
    F.Drag({320, 270}, {-97, 2});
    const TDot D{Moved.x(), Moved.y()};
    QCOMPARE(B->BoundsRect(), OffsetSquare(TSquare{300, 250, 350, 300}, D));
    // The line end moves with the selection by the same delta as B.
    QVERIFY(Near(L->SourceHandle()->DiagramPoint(), {300 + D.X, 150 + D.Y}));
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), Anchored ? P : nullptr);
    // AnchoredCount counts the ends tied to P, so it goes up only when the anchor is really made.
    QCOMPARE(P->AnchoredCount(), Anchored ? 1 : 0);
    // One "move" is pushed whether or not the end anchors.
    QCOMPARE(F.Diagram->Pushed, QStringList{"move"});
    if (Anchored) {
      // Anchored for real: the end follows its block from now on.
      A->MoveBy(0, 10);
      QVERIFY(Near(L->SourceHandle()->DiagramPoint(), {200, 160}));
    }
  }

  // A line dragged alone leaves the unselected block its end was anchored to.
  void movedLineDetachesFromUnselectedBlocks() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TLinkPoint* P = A->LinkPoints()->Add(100, 50);  // (200, 150)
    TDiagramLine* L = F.AddLine("L", {300, 300}, {400, 300});
    // Anchoring pulls the source end onto the link point at (200, 150), as the next check shows.
    L->SourceLinkPoint()->SetAnchorLink(P);
    QCOMPARE(L->SourceHandle()->DiagramPoint(), (TDot{200, 150}));
    L->SetSelected(true);
    // (300, 225) is the middle of the line from (200, 150) to (400, 300), so the press hits the
    // line and not block A.
    F.Drag({300, 225}, {0, 60});
    QVERIFY(Near(L->SourceHandle()->DiagramPoint(), {200, 210}));
    QVERIFY(Near(L->TargetHandle()->DiagramPoint(), {400, 360}));
    // The end moved with the line and lost its anchor, because A was not part of the selection.
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), nullptr);
    QCOMPARE(P->AnchoredCount(), 0);
    // Moving A now leaves the end at (200, 210), which shows the tie is gone.
    A->MoveBy(0, -50);
    QVERIFY(Near(L->SourceHandle()->DiagramPoint(), {200, 210}));
  }

  // ---------------------------------------------------------------- bounds and the view

  // The diagram may not be left: a block dragged 20 units past the left edge
  // ends with its surround rectangle at 0.
  void keptInsideTheBounds() {
    TFixture F;
    F.Diagram->SetCanMoveOutOfBounds(false);
    // A is only 10 units from the left edge.
    TDiagramBlock* A = F.AddBlock("A", {10, 100, 60, 150});
    // The link point is at (60, 125): the right edge, halfway down the 50 × 50 block.
    TLinkPoint* P = A->LinkPoints()->Add(100, 50);
    TDiagramLine* L = F.AddLine("L", {200, 300}, {300, 300});
    L->SourceLinkPoint()->SetAnchorLink(P);
    TDiagramBlock* B = F.AddBlock("B", RectB);
    A->SetSelected(true);
    // A delta of -30 would put A's left edge at -20. It is held at 0, so the move is -10, and the
    // anchored end goes from (60, 125) to (50, 125).
    F.Drag({30, 120}, {-30, 0});
    QCOMPARE(A->SurroundRect().Left, 0.0);
    QCOMPARE(A->Top(), 100.0);
    // The line anchored to it followed it back.
    QVERIFY(Near(L->SourceHandle()->DiagramPoint(), {50, 125}));
    QCOMPARE(B->BoundsRect(), RectB);
    // The view does not scroll, since nothing left the diagram.
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), 0);
  }

  // Allowed out: every control shifts right and the view with them, so that
  // nothing jumps on screen, and a later fit of the extent keeps it so.
  void nothingJumpsWhenTheDiagramShifts_data() {
    QTest::addColumn<int>("Dpi");
    QTest::newRow("96 dpi") << 0;
    QTest::newRow("144 dpi") << 144;
  }
  void nothingJumpsWhenTheDiagramShifts() {
    QFETCH(int, Dpi);
    TFixture F(Dpi);
    // Pixels per diagram unit at zoom 100.
    const double S = Dpi ? Dpi / 96.0 : 1.0;
    TDiagramBlock* A = F.AddBlock("A", {10, 100, 60, 150});
    TDiagramBlock* B = F.AddBlock("B", RectB);
    A->SetSelected(true);
    // B's screen position before the drag, to compare with afterwards.
    const TDot BOnScreen = F.Diagram->ClientToCanvas(TDot{B->Left(), B->Top()});
    // -40 units moves A's left from 10 to -30, which the diagram allows here.
    F.Drag({30, 120}, QPoint(qRound(-40 * S), 0));  // A's left goes to -30
    const TDot AOnScreen = F.Diagram->ClientToCanvas(TDot{A->Left(), A->Top()});
    // Every control is shifted right by 30 so that none stays negative: A ends at 0 and B goes
    // from 300 to 330.
    QCOMPARE(A->Left(), 0.0);
    QCOMPARE(B->Left(), 330.0);
    // The view scrolls by the same 30 units, that is 30 × S pixels, so the shift is not seen on
    // screen.
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), qRound(30 * S));
    // A appears where the drag left it, 30 units to the left of the canvas origin.
    QVERIFY(Near(AOnScreen, {-30 * S, 100 * S}));
    QVERIFY(Near(F.Diagram->ClientToCanvas(TDot{B->Left(), B->Top()}), BOnScreen));
    // A later fit (a resize of the window, another block) keeps the view.
    F.Diagram->RecalcExtent();
    F.AddBlock("C", {200, 300, 240, 340});
    QCOMPARE(F.Diagram->HorzScrollBar()->Position(), qRound(30 * S));
    QVERIFY(Near(F.Diagram->ClientToCanvas(TDot{B->Left(), B->Top()}), BOnScreen));
    // Once the view is scrolled back to the start the range shrinks again to
    // what the controls and the window need.
    F.Diagram->HorzScrollBar()->SetPosition(0);
    F.Diagram->RecalcExtent();
    // The range is the larger of the client width and the right edge of the rightmost control in
    // pixels, plus one.
    double Right = F.Diagram->ClientWidth();
    for (int I = 0; I < F.Diagram->DControlCount(); ++I)
      Right = std::max(Right, F.Diagram->DControls(I)->SurroundRect().Right * S + 1);
    QCOMPARE(F.Diagram->HorzScrollBar()->Range(), qRound(Right));
  }

  // ---------------------------------------------------------------- handles

  void handleDrag_data() {
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<double>("Grid");
    QTest::addColumn<QPoint>("Pixels");
    QTest::addColumn<TSquare>("Expected");
    // Handle 5 sits at (200, 200). Adding (20, 10) moves the right edge to 220 and the bottom to
    // 210.
    QTest::newRow("plain") << 0 << 0.0 << QPoint(20, 10) << TSquare{100, 100, 220, 210};
    // The same rounding to grid cells as for moves: 13 becomes 16 and 3 becomes 0, so only the
    // width grows.
    QTest::newRow("grid 8: 13, 3 is 16, 0")
        << 0 << 8.0 << QPoint(13, 3) << TSquare{100, 100, 216, 200};
    // 30 and 15 pixels at the ratio 1.5 are 20 and 10 units, the same result as the plain row.
    QTest::newRow("144 dpi: 30 pixels are 20 units")
        << 144 << 0.0 << QPoint(30, 15) << TSquare{100, 100, 220, 210};
    QTest::newRow("no drag") << 0 << 0.0 << QPoint(0, 0) << RectA;
  }
  // Handle 5 (bottom right) of a selected block.
  void handleDrag() {
    QFETCH(int, Dpi);
    QFETCH(double, Grid);
    QFETCH(QPoint, Pixels);
    QFETCH(TSquare, Expected);
    TFixture F(Dpi);
    if (Grid > 0) {
      F.Diagram->SnapGrid()->SetSizeX(Grid);
      F.Diagram->SnapGrid()->SetSizeY(Grid);
      F.Diagram->SnapGrid()->SetActive(true);
    }
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    // The press lands on the bottom right handle of the selected block, so a resize starts instead
    // of a move.
    const QPoint From = F.At({200, 200});
    F.PressAt(From);
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    if (!Pixels.isNull()) {
      F.MoveTo(From + Pixels / 2);
      F.MoveTo(From + Pixels);
    }
    F.ReleaseAt(From + Pixels);
    QCOMPARE(A->BoundsRect(), Expected);
    const bool Dragged = !Pixels.isNull();
    // As with moves, "resize" and AfterResize come only when at least one step was taken.
    QCOMPARE(F.Diagram->Pushed, Dragged ? QStringList{"resize"} : QStringList{});
    QStringList Expect{"BeforeResize"};
    if (Dragged)
      Expect << "Resizing"
             << "AfterResize";
    QCOMPARE(F.Events, Expect);
  }

  // A handle's outline taken back after a repaint came between the steps.
  void handleOutlineAfterARepaint() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    const QPoint From = F.At({200, 200});
    F.PressAt(From);
    F.MoveTo(From + QPoint(20, 20));
    // Copied before a different outline and a full redraw come in between.
    const QImage First = F.Diagram->BufferImage().copy();
    F.MoveTo(From + QPoint(40, 30));
    F.Diagram->Redraw();
    F.MoveTo(From + QPoint(20, 20));
    QCOMPARE(F.Diagram->BufferImage(), First);
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    F.ReleaseAt(From + QPoint(20, 20));
  }

  void escapeCancelsAResize() {
    TFixture F;
    F.Diagram->SetDragStyle(dsShape);
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    const QPoint From = F.At({200, 200});
    F.PressAt(From);
    F.MoveTo(From + QPoint(30, 30));
    // The right and bottom go from 200 to 230 in the cursor rectangle while the real bounds stay
    // as they were.
    QCOMPARE(A->CursorRect(), (TSquare{100, 100, 230, 230}));
    QVERIFY(F.Diagram->UseCache());
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    F.ReleaseAt(From + QPoint(30, 30));
    QCOMPARE(A->BoundsRect(), RectA);
    QCOMPARE(A->PaintMode(), pmNormal);
    QVERIFY(!F.Diagram->UseCache());
    QVERIFY(F.Diagram->Pushed.isEmpty());
    QVERIFY(!F.Events.contains("AfterResize"));
  }

  void resizeBelowTheMinimumKeepsTheFixedCorner_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Handle");
    QTest::addColumn<QPointF>("To");  // where the handle is dropped, diagram units
    QTest::addColumn<int>("Fixed");   // the handle at the fixed corner
    // Handle 1 dragged to (190, 190) would leave 10 × 10. Handle 5 at (200, 200) must stay where
    // it is.
    QTest::newRow("handle 1, unturned") << 0.0 << 1 << QPointF(190, 190) << 5;
    QTest::newRow("handle 5, unturned") << 0.0 << 5 << QPointF(110, 110) << 1;
    // The width would drop to 10 while the height stays 80, so only one side is held at the
    // minimum.
    QTest::newRow("handle 1, only the width") << 0.0 << 1 << QPointF(190, 120) << 5;
    QTest::newRow("handle 5, only the height") << 0.0 << 5 << QPointF(170, 105) << 1;
    // In the turned rows the handle to press is found by its number, not by its place on screen.
    QTest::newRow("handle 1, turned 90") << 90.0 << 1 << QPointF(190, 110) << 5;
    QTest::newRow("handle 5, turned 90") << 90.0 << 5 << QPointF(110, 190) << 1;
    QTest::newRow("handle 1, turned 180") << 180.0 << 1 << QPointF(110, 110) << 5;
    QTest::newRow("handle 5, turned 30") << 30.0 << 5 << QPointF(150, 150) << 1;
  }
  // Block (100, 100)-(200, 200) with the minimum 40 × 40, squeezed by a
  // corner handle to less: it keeps the minimum size and its fixed corner.
  void resizeBelowTheMinimumKeepsTheFixedCorner() {
    QFETCH(double, Angle);
    QFETCH(int, Handle);
    QFETCH(QPointF, To);
    QFETCH(int, Fixed);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetAngle(Angle);
    A->SetSelected(true);
    // Handles are found by their data number, which stays with the block's corner when the block
    // is turned.
    TStretchHandle* H = A->Handles()->FindByData(Handle);
    // The fixed corner's position in diagram units before the drag.
    const TDot FixedBefore = A->Handles()->FindByData(Fixed)->DiagramPoint();
    const QPoint From = F.At(H->DiagramPoint());
    F.PressAt(From);
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    F.MoveTo(F.At({To.x(), To.y()}));
    F.ReleaseAt(F.At({To.x(), To.y()}));
    // Each side is at least 40, allowing for rounding in the turned cases.
    QVERIFY(std::fabs(A->Width() - 40) < 1e-6 || A->Width() > 40);
    QVERIFY(std::fabs(A->Height() - 40) < 1e-6 || A->Height() > 40);
    // At least one side did shrink, so the squeeze reached the size limit and was not simply
    // ignored.
    QVERIFY(A->Width() < 100 || A->Height() < 100);
    const TDot FixedAfter = A->Handles()->FindByData(Fixed)->DiagramPoint();
    QVERIFY2(std::fabs(FixedAfter.X - FixedBefore.X) < 1e-6 &&
                 std::fabs(FixedAfter.Y - FixedBefore.Y) < 1e-6,
             qPrintable(QString("fixed corner moved from %1,%2 to %3,%4")
                            .arg(FixedBefore.X)
                            .arg(FixedBefore.Y)
                            .arg(FixedAfter.X)
                            .arg(FixedAfter.Y)));
  }

  void lineEndHandle_data() {
    QTest::addColumn<QString>("Case");
    QTest::addColumn<QPointF>("Drop");
    QTest::addColumn<QPointF>("End");  // the dragged end afterwards
    QTest::addColumn<bool>("Anchored");
    // (203, 148) is about 3.6 units from the link point (200, 150), so the end snaps onto it and
    // anchors.
    QTest::newRow("onto a link point") << "" << QPointF(203, 148) << QPointF(200, 150) << true;
    QTest::newRow("refused by OnAcceptAnchor: free where dropped")
        << "refuse" << QPointF(203, 148) << QPointF(203, 148) << false;
    // (260, 240) is near no link point. An end that must stay connected goes back to Q at (350,
    // 300) and keeps its anchor.
    QTest::newRow("requires connections: stays on its link point")
        << "requires" << QPointF(260, 240) << QPointF(350, 300) << true;
  }
  // The source end of a line, at (350, 300) on B's link point for the
  // "requires" case, else free at (300, 150), dragged to Drop.
  void lineEndHandle() {
    QFETCH(QString, Case);
    QFETCH(QPointF, Drop);
    QFETCH(QPointF, End);
    QFETCH(bool, Anchored);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TLinkPoint* P = A->LinkPoints()->Add(100, 50);
    TDiagramBlock* B = F.AddBlock("B", {300, 250, 350, 300});
    TLinkPoint* Q = B->LinkPoints()->Add(100, 100);  // (350, 300)
    const TDot Start = Case == "requires" ? TDot{350, 300} : TDot{300, 150};
    TDiagramLine* L = F.AddLine("L", Start, {420, 150});
    if (Case == "requires") {
      L->SourceLinkPoint()->SetAnchorLink(Q);
      L->SetRequiresConnections(true);
    }
    if (Case == "refuse")
      F.Diagram->OnAcceptAnchor = [](TPersistent*, TLinkPoint*, TLinkPoint*, bool& Accept) {
        Accept = false;
      };
    L->SetSelected(true);
    // The press is on the source end's handle, which starts a resize of the line.
    F.PressAt(F.At(Start));
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    F.MoveTo(F.At({Drop.x(), Drop.y()}));
    F.ReleaseAt(F.At({Drop.x(), Drop.y()}));
    QVERIFY(Near(L->SourceHandle()->DiagramPoint(), {End.x(), End.y()}));
    // No anchor; otherwise Q in the "requires" row and P in the snapping row.
    TLinkPoint* Expected = !Anchored ? nullptr : Case == "requires" ? Q : P;
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), Expected);
    // A finished handle drag pushes "resize" even when the end returns to where it was.
    QCOMPARE(F.Diagram->Pushed, QStringList{"resize"});
  }

  void ctrlLinesUpALineEnd_data() {
    QTest::addColumn<QPointF>("From");
    QTest::addColumn<QPointF>("To");
    QTest::addColumn<int>("Handle");  // 0: source, 1: target
    QTest::addColumn<QPoint>("Pixels");
    QTest::addColumn<bool>("Ctrl");
    QTest::addColumn<QPointF>("End");
    // The target (300, 104) plus (10, 3) is (310, 107). With Ctrl, the nearly level line from
    // (100, 100) takes the source's y and ends at (310, 100).
    QTest::newRow("nearly horizontal becomes horizontal")
        << QPointF(100, 100) << QPointF(300, 104) << 1 << QPoint(10, 3) << true
        << QPointF(310, 100);
    // (106, 300) plus (2, 10) is (108, 310). The x is set to the source's 100.
    QTest::newRow("nearly vertical becomes vertical") << QPointF(100, 100) << QPointF(106, 300) << 1
                                                      << QPoint(2, 10) << true << QPointF(100, 310);
    // The source (100, 97) plus (-10, 5) is (90, 102). It takes the target's y of 100.
    QTest::newRow("the source end lines up with the target")
        << QPointF(100, 97) << QPointF(300, 100) << 0 << QPoint(-10, 5) << true << QPointF(90, 100);
    QTest::newRow("without Ctrl the end goes where dropped")
        << QPointF(100, 100) << QPointF(300, 104) << 1 << QPoint(10, 3) << false
        << QPointF(310, 107);
  }
  void ctrlLinesUpALineEnd() {
    QFETCH(QPointF, From);
    QFETCH(QPointF, To);
    QFETCH(int, Handle);
    QFETCH(QPoint, Pixels);
    QFETCH(bool, Ctrl);
    QFETCH(QPointF, End);
    TFixture F;
    TDiagramLine* L = F.AddLine("L", {From.x(), From.y()}, {To.x(), To.y()});
    L->SetSelected(true);
    TStretchHandle* H = Handle == 0 ? L->SourceHandle() : L->TargetHandle();
    const QPoint Start = F.At(H->DiagramPoint());
    const Qt::KeyboardModifiers M = Ctrl ? Qt::ControlModifier : Qt::NoModifier;
    F.PressAt(Start);
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    // Ctrl comes with the move and the release only; the press is plain.
    F.MoveTo(Start + Pixels, M);
    F.ReleaseAt(Start + Pixels, M);
    TStretchHandle* After = Handle == 0 ? L->SourceHandle() : L->TargetHandle();
    QVERIFY2(
        Near(After->DiagramPoint(), {End.x(), End.y()}),
        qPrintable(QString("%1,%2").arg(After->DiagramPoint().X).arg(After->DiagramPoint().Y)));
  }

  // ---------------------------------------------------------------- controls that leave

  // A block that a snapping line end found, destroyed by a handler while the
  // drag runs: the drag finishes without it and anchors nothing.
  void snapPartnerDestroyedDuringTheDrag() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->LinkPoints()->Add(100, 50);
    TDiagramBlock* B = F.AddBlock("B", {300, 250, 350, 300});
    TDiagramLine* L = F.AddLine("L", {300, 150}, {420, 150});
    B->SetSelected(true);
    L->SetSelected(true);
    const QPoint From = F.At({320, 270});
    F.PressAt(From);
    // The line end snaps onto A's link point at (200, 150), as the link cursor then shows.
    F.MoveTo(From + QPoint(-97, 2));
    QCOMPARE(F.Diagram->ScreenCursor(), F.Diagram->LinkCursor());
    // A is captured by reference, so the test can tell that the handler ran.
    F.Diagram->OnMoving = [&A](TPersistent*, int, int) {
      delete A;
      A = nullptr;
    };
    // One unit further on, which raises OnMoving and destroys A while the snap still points at it.
    F.MoveTo(From + QPoint(-98, 2));
    // Cleared so that the later steps run no handler.
    F.Diagram->OnMoving = nullptr;
    QVERIFY(!A);
    // Back where A's link point was. There is nothing left to snap onto, so the end stays free.
    F.MoveTo(From + QPoint(-97, 2));
    F.ReleaseAt(From + QPoint(-97, 2));
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), nullptr);
    // B moved by the raw (-97, 2), not by a snapped delta.
    QCOMPARE(B->BoundsRect(), OffsetSquare(TSquare{300, 250, 350, 300}, TDot{-97, 2}));
  }

  // The accept handler frees the block whose link point the line end found:
  // the search stops there, the drag goes on and anchors nothing.
  void acceptHandlerFreesThePartner() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->LinkPoints()->Add(100, 50);
    TDiagramBlock* B = F.AddBlock("B", {300, 250, 350, 300});
    TDiagramLine* L = F.AddLine("L", {300, 150}, {420, 150});
    B->SetSelected(true);
    L->SetSelected(true);
    int Asked = 0;
    // The handler sets no answer and deletes the block whose link point is being offered.
    F.Diagram->OnAcceptAnchor = [&](TPersistent*, TLinkPoint*, TLinkPoint*, bool&) {
      ++Asked;
      delete A;
      A = nullptr;
    };
    F.Drag({320, 270}, {-97, 2});
    // Asked once only: the halfway step is too far away to snap, and the destroyed block is not
    // offered again.
    QCOMPARE(Asked, 1);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), nullptr);
    QCOMPARE(B->BoundsRect(), OffsetSquare(TSquare{300, 250, 350, 300}, TDot{-97, 2}));
  }

  // A moved control destroyed in the middle of a shape drag.
  void movedControlDestroyedDuringAShapeDrag() {
    TFixture F;
    F.Diagram->SetDragStyle(dsShape);
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TDiagramBlock* B = F.AddBlock("B", RectB);
    A->SetSelected(true);
    // Two controls moved together, so one can be destroyed while the other goes on.
    B->SetSelected(true);
    const QPoint From = F.At({150, 150});
    F.PressAt(From);
    F.MoveTo(From + QPoint(10, 10));
    // B is destroyed in the middle of the drag, while A is painted in cursor mode.
    delete B;
    F.MoveTo(From + QPoint(20, 10));
    F.ReleaseAt(From + QPoint(20, 10));
    // A gets the final (20, 10), and B's destruction costs nothing more than its own part of the
    // drag.
    QCOMPARE(A->BoundsRect(), OffsetSquare(RectA, TDot{20, 10}));
    QCOMPARE(A->PaintMode(), pmNormal);
    QVERIFY(!F.Diagram->UseCache());
  }

  // The block of a handle in a shape drag destroyed: the drag ends and the
  // frozen picture goes with it.
  void resizedBlockDestroyedDuringAShapeDrag() {
    TFixture F;
    F.Diagram->SetDragStyle(dsShape);
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetSelected(true);
    const QPoint From = F.At({200, 200});
    F.PressAt(From);
    F.MoveTo(From + QPoint(10, 10));
    // The only control of the handle drag is destroyed. The drag ends at once, without waiting for
    // the release.
    delete A;
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QVERIFY(!F.Diagram->UseCache());
    // The moves and the release after that are handled as plain browsing, so no "resize" is
    // pushed.
    F.MoveTo(From + QPoint(20, 10));
    F.ReleaseAt(From + QPoint(20, 10));
    QVERIFY(F.Diagram->Pushed.isEmpty());
  }
};

// Makes the application object the widget tests need and runs every private slot, with each _data
// row as its own case.
QTEST_MAIN(TestDrag)
#include "tst_drag.moc"
