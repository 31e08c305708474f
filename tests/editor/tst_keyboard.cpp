// The keyboard of the editor (moving the selection, selecting the neighbour
// in a direction, page scrolling, the key actions that switch them off),
// MoveBlocks and the counts of selected blocks and lines.
#include "LineFixture.h"
#include "editor/DiagramScrollBar.h"
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

#include <QtTest>
#include <memory>

namespace {

class TRecordingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  // The names of the actions pushed, in order. The keyboard tests expect it to stay empty.
  QStringList Pushed;
  void PushUndoStack(const QString& AActionName) override { Pushed << AActionName; }
};

struct TFixture {
  std::unique_ptr<QWidget> Host;
  std::unique_ptr<TComponent> Window;
  TRecordingDiagram* Diagram;
  // The number of OnModified calls. Tests zero it after building the scene, so only the action
  // under test counts.
  int Modified = 0;

  TFixture() : Host(std::make_unique<QWidget>()), Window(std::make_unique<TComponent>(nullptr)) {
    Window->SetName("Form1");
    Host->resize(600, 500);
    Diagram = new TRecordingDiagram(Window.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 600, 500);
    Host->show();
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
    // Hooked after construction, so creating the diagram adds nothing to the count.
    Diagram->OnModified = [this](TPersistent*) { ++Modified; };
  }
  TDiagramBlock* AddBlock(const QString& Name, TSquare R) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }
  // The names are sorted, so the result does not depend on selection order. An empty selection
  // gives "".
  QString SelectedNames() const {
    QStringList N;
    for (int I = 0; I < Diagram->SelectedCount(); ++I) N << Diagram->Selecteds(I)->Name();
    N.sort();
    return N.join(',');
  }
};

// A 40 by 40 block. Link-point percentages on it scale by 40.
const TSquare RectA{200, 200, 240, 240};

// Any name other than the three listed, including "Down", maps to the down arrow.
Qt::Key KeyOf(const QString& AName) {
  if (AName == "Left") return Qt::Key_Left;
  if (AName == "Right") return Qt::Key_Right;
  if (AName == "Up") return Qt::Key_Up;
  return Qt::Key_Down;
}

}  // namespace

class TestKeyboard : public QObject {
  Q_OBJECT
 private slots:
  void ctrlArrowMovesTheSelection_data() {
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QSizeF>("Grid");  // empty: inactive
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<QPointF>("Moved");
    const QSizeF None, Grid(10, 5);
    QTest::newRow("Right by 1") << "Right" << None << "" << QPointF(1, 0);
    QTest::newRow("Left by 1") << "Left" << None << "" << QPointF(-1, 0);
    QTest::newRow("Up by 1") << "Up" << None << "" << QPointF(0, -1);
    QTest::newRow("Down by 1") << "Down" << None << "" << QPointF(0, 1);
    // With a 10 by 5 grid, horizontal keys step by 10 and vertical keys by 5.
    QTest::newRow("grid 10 x 5: Right by 10") << "Right" << Grid << "" << QPointF(10, 0);
    QTest::newRow("grid 10 x 5: Down by 5") << "Down" << Grid << "" << QPointF(0, 5);
    QTest::newRow("grid 10 x 5: Left by 10") << "Left" << Grid << "" << QPointF(-10, 0);
    QTest::newRow("grid 10 x 5: Up by 5") << "Up" << Grid << "" << QPointF(0, -5);
    QTest::newRow("without kaMove") << "Right" << None << "no kaMove" << QPointF(0, 0);
    QTest::newRow("non-editable diagram") << "Right" << None << "non-editable" << QPointF(0, 0);
  }
  // A and B selected (B may not move), C not: A moves with its anchored line
  // end, B and C stay, no undo state is pushed.
  void ctrlArrowMovesTheSelection() {
    QFETCH(QString, Key);
    QFETCH(QSizeF, Grid);
    QFETCH(QString, Setup);
    QFETCH(QPointF, Moved);
    TFixture F;
    if (!Grid.isEmpty()) {
      F.Diagram->SnapGrid()->SetSizeX(Grid.width());
      F.Diagram->SnapGrid()->SetSizeY(Grid.height());
      F.Diagram->SnapGrid()->SetActive(true);
    }
    // Key actions are a bit set indexed by the ka values, so this clears only kaMove.
    if (Setup == "no kaMove") F.Diagram->SetKeyActions(AllKeyActions & ~(1u << kaMove));
    TDiagramBlock* A = F.AddBlock("A", RectA);
    TLinkPoint* P = A->LinkPoints()->Add(100, 50);  // (240, 220)
    TDiagramBlock* B = F.AddBlock("B", {300, 300, 340, 340});
    TDiagramBlock* C = F.AddBlock("C", {400, 100, 440, 140});
    TDiagramLine* L = MakeLine(F.Window.get(), F.Diagram, {300, 50}, {400, 50});
    // Anchoring the source to P makes that line end follow A when A moves.
    L->SourceLinkPoint()->SetAnchorLink(P);
    A->SetSelected(true);
    B->SetSelected(true);
    // The restriction is set after selecting, so B stays selected yet refuses to move.
    B->SetRestrictions(ControlRestrictions({crNoMove}));
    // Set after selecting: a non-editable diagram lets nothing be selected.
    if (Setup == "non-editable") F.Diagram->SetDesignMode(ddmNonEditable);
    F.Modified = 0;
    QTest::keyClick(F.Diagram, KeyOf(Key), Qt::ControlModifier);
    const TDot D{Moved.x(), Moved.y()};
    QCOMPARE(A->BoundsRect(), OffsetSquare(RectA, D));
    // The anchored end moves by the same delta as A.
    QCOMPARE(L->SourceHandle()->DiagramPoint(), (TDot{240 + D.X, 220 + D.Y}));
    QCOMPARE(B->BoundsRect(), (TSquare{300, 300, 340, 340}));
    QCOMPARE(C->BoundsRect(), (TSquare{400, 100, 440, 140}));
    QVERIFY(F.Diagram->Pushed.isEmpty());
    // OnModified fires only when something actually moved.
    QCOMPARE(F.Modified > 0, !Moved.isNull());
    // Ctrl with an arrow never selects a neighbour (C lies up and right).
    QCOMPARE(F.SelectedNames(), QString("A,B"));
  }

  void arrowSelectsTheNeighbour_data() {
    QTest::addColumn<QString>("Key");
    QTest::addColumn<Qt::KeyboardModifiers>("Modifiers");
    QTest::addColumn<TSquare>("RectB");
    QTest::addColumn<TSquare>("RectC");
    QTest::addColumn<QString>("Selected");
    const Qt::KeyboardModifiers None;
    // A is (200, 200)-(240, 240). B lies straight in the direction; C lies
    // nearer but far to the side, outside the 45-degree cone.
    QTest::newRow("Up: B above, not C to the side")
        << "Up" << None << TSquare{200, 100, 240, 140} << TSquare{400, 150, 440, 190} << "B";
    QTest::newRow("Down") << "Down" << None << TSquare{200, 300, 240, 340}
                          << TSquare{400, 250, 440, 290} << "B";
    QTest::newRow("Left") << "Left" << None << TSquare{100, 200, 140, 240}
                          << TSquare{150, 400, 190, 440} << "B";
    QTest::newRow("Right") << "Right" << None << TSquare{300, 200, 340, 240}
                           << TSquare{250, 400, 290, 440} << "B";
    // C is 10 above A and overlaps its columns, so it is nearer than B, 60 above.
    QTest::newRow("Up: the nearer inside the cone wins")
        << "Up" << None << TSquare{200, 100, 240, 140} << TSquare{230, 150, 270, 190} << "C";
    // C is 60 right of A and 50 below its bottom, within 45 degrees, and nearer than B at 260.
    QTest::newRow("Right: the cone widens with the gap")
        << "Right" << None << TSquare{500, 200, 540, 240} << TSquare{300, 290, 340, 330} << "C";
    QTest::newRow("Down: nothing below keeps the selection")
        << "Down" << None << TSquare{200, 100, 240, 140} << TSquare{400, 150, 440, 190} << "A";
    QTest::newRow("Shift+Up selects nothing")
        << "Up" << Qt::KeyboardModifiers(Qt::ShiftModifier) << TSquare{200, 100, 240, 140}
        << TSquare{400, 150, 440, 190} << "A";
  }
  void arrowSelectsTheNeighbour() {
    QFETCH(QString, Key);
    QFETCH(Qt::KeyboardModifiers, Modifiers);
    QFETCH(TSquare, RectB);
    QFETCH(TSquare, RectC);
    QFETCH(QString, Selected);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    F.AddBlock("B", RectB);
    F.AddBlock("C", RectC);
    A->SetSelected(true);
    QTest::keyClick(F.Diagram, KeyOf(Key), Modifiers);
    QCOMPARE(F.SelectedNames(), Selected);
    // A plain arrow changes the selection but never moves the block.
    QCOMPARE(A->BoundsRect(), RectA);
  }

  // The selection's bounds are those of the turned outline: a block turned
  // by 45 degrees reaches higher than its unturned rectangle.
  void neighbourOfATurnedBlock() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    A->SetAngle(45);                        // reaches up to y = 220 - 28.28 = 191.7
    // B's bottom at 195 lies below the turned top at 191.7, so B is not above A. C is chosen.
    F.AddBlock("B", {200, 100, 240, 195});  // overlaps the turned outline's top
    F.AddBlock("C", {200, 50, 240, 90});
    A->SetSelected(true);
    QTest::keyClick(F.Diagram, Qt::Key_Up);
    QCOMPARE(F.SelectedNames(), QString("C"));
  }

  void neighbourNeedsKaSelect() {
    TFixture F;
    F.Diagram->SetKeyActions(AllKeyActions & ~(1u << kaSelect));
    TDiagramBlock* A = F.AddBlock("A", RectA);
    F.AddBlock("B", {200, 100, 240, 140});
    A->SetSelected(true);
    QTest::keyClick(F.Diagram, Qt::Key_Up);
    QCOMPARE(F.SelectedNames(), QString("A"));
    F.Diagram->SetKeyActions(AllKeyActions);
    QTest::keyClick(F.Diagram, Qt::Key_Up);
    QCOMPARE(F.SelectedNames(), QString("B"));
  }

  void pageKeysScroll_data() {
    QTest::addColumn<bool>("Enabled");
    QTest::newRow("kaPage") << true;
    QTest::newRow("without kaPage") << false;
  }
  void pageKeysScroll() {
    QFETCH(bool, Enabled);
    TFixture F;
    if (!Enabled) F.Diagram->SetKeyActions(AllKeyActions & ~(1u << kaPage));
    // A block at y 3000 makes the diagram tall enough to scroll several pages.
    F.AddBlock("Far", {10, 3000, 50, 3040});
    TDiagramScrollBar* V = F.Diagram->VertScrollBar();
    QCOMPARE(V->Position(), 0);
    // Each page key scrolls by one client height: two downs give 2H, and an up returns to H.
    const int H = F.Diagram->ClientHeight();
    QTest::keyClick(F.Diagram, Qt::Key_PageDown);
    QCOMPARE(V->Position(), Enabled ? H : 0);
    QTest::keyClick(F.Diagram, Qt::Key_PageDown);
    QCOMPARE(V->Position(), Enabled ? 2 * H : 0);
    QTest::keyClick(F.Diagram, Qt::Key_PageUp);
    QCOMPARE(V->Position(), Enabled ? H : 0);
  }

  void moveBlocks_data() {
    QTest::addColumn<bool>("OnlySelected");
    QTest::addColumn<bool>("OnlyMovable");
    QTest::addColumn<QPointF>("Delta");
    QTest::addColumn<QString>("Moved");
    QTest::newRow("selected and movable") << true << true << QPointF(7, -3) << "A";
    // Without OnlyMovable, B moves despite crNoMove.
    QTest::newRow("selected, movable or not") << true << false << QPointF(7, -3) << "A,B";
    QTest::newRow("every movable") << false << true << QPointF(7, -3) << "A,C";
    QTest::newRow("every control") << false << false << QPointF(7, -3) << "A,B,C";
    QTest::newRow("zero delta") << false << false << QPointF(0, 0) << "";
  }
  // A and B selected, B with crNoMove, C unselected; no snapping (the grid
  // is active) and no undo state.
  void moveBlocks() {
    QFETCH(bool, OnlySelected);
    QFETCH(bool, OnlyMovable);
    QFETCH(QPointF, Delta);
    QFETCH(QString, Moved);
    TFixture F;
    // The grid is active, but the (7, -3) delta must arrive unsnapped.
    F.Diagram->SnapGrid()->SetActive(true);
    const TSquare R[3] = {RectA, {300, 300, 340, 340}, {400, 100, 440, 140}};
    TDiagramBlock* Blocks[3] = {F.AddBlock("A", R[0]), F.AddBlock("B", R[1]),
                                F.AddBlock("C", R[2])};
    Blocks[0]->SetSelected(true);
    Blocks[1]->SetSelected(true);
    Blocks[1]->SetRestrictions(ControlRestrictions({crNoMove}));
    F.Modified = 0;
    F.Diagram->MoveBlocks(OnlySelected, OnlyMovable, Delta.x(), Delta.y());
    QStringList Were;
    // Each block that moved must have moved by exactly Delta. The names of the moved blocks,
    // joined in order, must match Moved.
    for (int I = 0; I < 3; ++I)
      if (Blocks[I]->BoundsRect() != R[I]) {
        QCOMPARE(Blocks[I]->BoundsRect(), OffsetSquare(R[I], TDot{Delta.x(), Delta.y()}));
        Were << Blocks[I]->Name();
      }
    QCOMPARE(Were.join(','), Moved);
    QCOMPARE(F.Modified > 0, !Moved.isEmpty());
    QVERIFY(F.Diagram->Pushed.isEmpty());
  }

  void selectedCounts() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", RectA);
    F.AddBlock("B", {300, 300, 340, 340});
    TDiagramBlock* C = F.AddBlock("C", {400, 100, 440, 140});
    TDiagramLine* L1 = MakeLine(F.Window.get(), F.Diagram, {10, 10}, {50, 10});
    MakeLine(F.Window.get(), F.Diagram, {10, 30}, {50, 30});
    QCOMPARE(F.Diagram->SelectedBlockCount(), 0);
    QCOMPARE(F.Diagram->SelectedLinkCount(), 0);
    C->SetSelected(true);
    L1->SetSelected(true);
    A->SetSelected(true);
    // The selected line is not counted among blocks.
    QCOMPARE(F.Diagram->SelectedBlockCount(), 2);
    QCOMPARE(F.Diagram->SelectedBlockCount(cfIgnoreAsMembers), 2);
    QCOMPARE(F.Diagram->SelectedLinkCount(), 1);
    // The total counts the two blocks and the one line.
    QCOMPARE(F.Diagram->SelectedCount(), 3);
  }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
