/*
 * Qt Test cases for the diagram editor's grouping commands, click and rubber-band selection, the
 * slmGroup selection frame, group painting, and freeing controls in the middle of a drag. Each
 * test builds a TFixture, which shows a host widget holding a TUndoDiagram that records every undo
 * push. It then adds blocks, lines and groups through the fixture helpers and drives the editor by
 * direct calls or by synthetic mouse and key events. Finally it checks bounds, the comma-joined
 * top-level selection and the recorded undo names. Each slot whose name ends in _data feeds rows
 * to the slot of the same name, which reads them with QFETCH.
 */
#include "LineFixture.h"
#include "editor/DiagramLayers.h"
#include "editor/DiagramSelection.h"
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

#include <QApplication>
#include <QtTest>
#include <memory>

namespace {

// Records the undo states the editor pushes.
class TUndoDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  // Action names in push order; tests compare the whole list, so they check both how many pushes
  // happened and what each was called.
  QStringList Pushed;
  // Only appends the name and does not call the base class, so tests can inspect every push
  // without going through the real stack.
  void PushUndoStack(const QString& AActionName) override { Pushed << AActionName; }
};

// A shown diagram at 96 dots per inch; the window owns the controls.
struct TFixture {
  // Members are destroyed in reverse order of declaration, so Window and the controls it owns go
  // before this host widget.
  std::unique_ptr<QWidget> Host;
  std::unique_ptr<TComponent> Window;
  // Raw pointer; the fixture never deletes it, and the window is given to it as owner at
  // construction.
  TUndoDiagram* Diagram;

  // The order matters: names and DPI handling are set and the geometry is fixed before the host is
  // shown, so diagram coordinates map straight to pixels once the window is exposed.
  TFixture() : Host(std::make_unique<QWidget>()), Window(std::make_unique<TComponent>(nullptr)) {
    Window->SetName("Form1");
    Host->resize(600, 500);
    Diagram = new TUndoDiagram(Window.get(), Host.get());
    Diagram->SetName("dgDiagram1");
    // Keeps the diagram at 96 dots per inch whatever the screen reports, so the hard-coded
    // coordinates and pixel probes in the tests stay valid.
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 600, 500);
    Host->show();
    // Mouse events sent before the window is exposed may not reach the widget; if the wait fails,
    // QVERIFY returns from the constructor early and marks the test failed.
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
  }
  // The block is named, sized and turned first and only then attached to the diagram; Angle is in
  // degrees, as the 30, 45 and 90 used by the tests show.
  TDiagramBlock* Block(const QString& Name, TSquare R, double Angle = 0) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    B->SetAngle(Angle);
    B->SetDiagram(Diagram);
    return B;
  }
  // Members are added in the order given; passing an existing group as a member gives a nested
  // group.
  TGroupBlock* Group(std::initializer_list<TDiagramControl*> Members) {
    TGroupBlock* G = Diagram->AddGroup();
    for (TDiagramControl* M : Members) G->Members()->Add(M);
    return G;
  }
  // Returns the names of selected controls that are not standing in as group members, comma-joined
  // in selection-list order; an empty selection gives "". A selected member reads Selected() but
  // is filtered out by AsMember().
  QString Selection() const {
    QStringList S;
    for (int I = 0; I < Diagram->SelectedCount(); ++I)
      if (!Diagram->Selecteds(I)->AsMember()) S << Diagram->Selecteds(I)->Name();
    return S.join(",");
  }
  // Converts a diagram point to a widget point for QTest: ClientToCanvas, rounding to whole
  // pixels, then the ClientOrigin offset.
  QPoint At(TDot P) const {
    const TDot C = Diagram->ClientToCanvas(P);
    return QPoint(qRound(C.X), qRound(C.Y)) + Diagram->ClientOrigin();
  }
  // Press and release at the same point with no move in between, so the editor sees a click and
  // not a drag.
  void Click(TDot P, Qt::KeyboardModifiers M = {}) {
    QTest::mousePress(Diagram, Qt::LeftButton, M, At(P));
    QTest::mouseRelease(Diagram, Qt::LeftButton, M, At(P));
  }
  // The move is built by hand with Qt::LeftButton in its buttons, so the diagram sees the button
  // held while moving and treats the gesture as a drag.
  void Drag(TDot From, TDot To) {
    QTest::mousePress(Diagram, Qt::LeftButton, {}, At(From));
    QMouseEvent E(QEvent::MouseMove, QPointF(At(To)), QPointF(Diagram->mapToGlobal(At(To))),
                  Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
    QTest::mouseRelease(Diagram, Qt::LeftButton, {}, At(To));
  }
};

// Absolute tolerance of 1e-6, loose enough for rounding in the rotation and scaling arithmetic.
bool Near(double A, double B) {
  return std::fabs(A - B) < 1e-6;
}
// Used only to build the failure message for COMPARE_SQUARE.
QString Show(const TSquare& S) {
  return QString("(%1, %2, %3, %4)").arg(S.Left).arg(S.Top).arg(S.Right).arg(S.Bottom);
}
// Compares all four edges with Near and prints both squares on failure; each argument is evaluated
// several times, so pass plain expressions.
#define COMPARE_SQUARE(A, B)                                                                   \
  QVERIFY2(Near((A).Left, (B).Left) && Near((A).Top, (B).Top) && Near((A).Right, (B).Right) && \
               Near((A).Bottom, (B).Bottom),                                                   \
           qPrintable(Show(A) + " != expected " + Show(B)))

}  // namespace

// QTest runs every private slot as a test case, and each case builds its own fixture so no state
// carries over.
class TestGroups : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- commands

  void groupSelectedBlocks_data() {
    // Comma-separated names of the controls selected before GroupSelectedBlocks is called.
    QTest::addColumn<QString>("Selected");
    QTest::addColumn<QString>("Members");  // empty: no group made
    QTest::newRow("one block makes no group") << "A"
                                              << "";
    QTest::newRow("nothing selected") << ""
                                      << "";
    QTest::newRow("two blocks") << "B,A"
                                << "A,B";  // in list order, not selection order
    QTest::newRow("blocks and a line") << "A,L,C"
                                       << "A,C,L";
    // In this row G is first built from A and B, so the new group nests G beside C.
    QTest::newRow("a group and a block nest") << "G,C"
                                              << "C,G";
  }
  // Sets up three blocks and one line; a group G is added only when the row selects it, so the
  // other rows start with no groups.
  void groupSelectedBlocks() {
    QFETCH(QString, Selected);
    QFETCH(QString, Members);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 0, 150, 50});
    TDiagramBlock* C = F.Block("C", {200, 0, 250, 50});
    TDiagramLine* L = MakeLine(F.Window.get(), F.Diagram, {0, 100}, {100, 100});
    L->SetName("L");
    if (Selected.contains("G")) {
      TGroupBlock* G = F.Group({A, B});
      G->SetName("G");
    }
    // Taken after any G is made, so a failed grouping must leave the count exactly as it was.
    const int Before = F.Diagram->DControlCount();
    F.Diagram->UnselectAll();
    // SkipEmptyParts makes the empty "nothing selected" row select nothing at all.
    for (const QString& N : Selected.split(",", Qt::SkipEmptyParts))
      F.Diagram->FindDControl(N)->SetSelected(true);
    TGroupBlock* Made = F.Diagram->GroupSelectedBlocks();
    // The failure path must change nothing: no group returned, no control added and no undo
    // pushed.
    if (Members.isEmpty()) {
      QCOMPARE(Made, nullptr);
      QCOMPARE(F.Diagram->DControlCount(), Before);
      QVERIFY(F.Diagram->Pushed.isEmpty());
      return;
    }
    QVERIFY(Made);
    QStringList Names;
    for (int I = 0; I < Made->MemberCount(); ++I) Names << Made->Member(I)->Name();
    QCOMPARE(Names.join(","), Members);
    // The automatic name prefix is the same one that AddGroup numbers, as the next test shows.
    QVERIFY(Made->Name().startsWith("___dgrGroup___"));
    QCOMPARE(F.Diagram->Pushed, QStringList{"group"});
    // The new group stands for its members in the selection.
    QCOMPARE(F.Selection(), Made->Name());
    (void)C;
  }

  // In a fresh diagram AddGroup numbers names from 1 upward and gives the group the diagram's
  // owner.
  void addGroupNamesUniquelyAndUsesTheCustomClass() {
    TFixture F;
    TGroupBlock* G1 = F.Diagram->AddGroup();
    TGroupBlock* G2 = F.Diagram->AddGroup();
    QCOMPARE(G1->Name(), QString("___dgrGroup___1"));
    QCOMPARE(G2->Name(), QString("___dgrGroup___2"));
    QCOMPARE(G1->Owner(), F.Window.get());
    QCOMPARE(G1->Diagram(), F.Diagram);
    // A class that is not a group is not used.
    F.Diagram->SetCustomGroupBlockClass(&TDiagramBlock::StaticClassInfo());
    TGroupBlock* G3 = F.Diagram->AddGroup();
    QVERIFY(G3);
    // The custom class is ignored when it does not derive from the group class, and AddGroup still
    // returns a TGroupBlock.
    QCOMPARE(G3->ClassName(), QString("TGroupBlock"));
  }

  // Builds Outer around Inner (A, B) and C, then ungroups with only Outer selected.
  void ungroupSelectedBlocks() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 0, 150, 50});
    TDiagramBlock* C = F.Block("C", {200, 0, 250, 50});
    TGroupBlock* Inner = F.Group({A, B});
    TGroupBlock* Outer = F.Group({Inner, C});
    Outer->SetSelected(true);
    const QString OuterName = Outer->Name();
    F.Diagram->UngroupSelectedBlocks();
    // Only the outermost group went; its members stay selected.
    QCOMPARE(F.Diagram->FindDControl(OuterName), nullptr);
    QVERIFY(!Inner->IsMember() && !C->IsMember());
    // Ungrouping removes only one level: A still belongs to Inner.
    QCOMPARE(A->GroupBlock(), Inner);
    QVERIFY(Inner->Selected() && C->Selected());
    QCOMPARE(F.Diagram->Pushed, QStringList{"ungroup"});
    // Second pass: with only the now-loose C selected there is no group to undo, so Pushed must
    // still hold just the first "ungroup".
    F.Diagram->UnselectAll();
    A->SetSelected(false);
    C->SetSelected(true);
    F.Diagram->UngroupSelectedBlocks();
    QCOMPARE(F.Diagram->Pushed, QStringList{"ungroup"});
  }

  // Each Setup keyword switches on one restriction in deleteSelecteds; "" applies none.
  void deleteSelecteds_data() {
    QTest::addColumn<QString>("Setup");
    // Names in diagram order; C is never selected, so it survives in every row.
    QTest::addColumn<QString>("Left");  // controls still in the diagram
    QTest::newRow("all deletable") << ""
                                   << "C";
    QTest::newRow("crNoDelete keeps that one") << "noDeleteA"
                                               << "A,C";
    QTest::newRow("non-editable design mode") << "nonEditable"
                                              << "A,B,L,C,M";
    QTest::newRow("a layer that may not be edited") << "lockedLayerB"
                                                    << "B,C";
    // With an empty selection the test still expects one "delete" push, since every Setup other
    // than nonEditable expects it.
    QTest::newRow("nothing selected") << "none"
                                      << "A,B,L,C,M";
  }
  // Line M runs between A's and C's link points; it is selected and deleted with the others unless
  // a row keeps it.
  void deleteSelecteds() {
    QFETCH(QString, Setup);
    QFETCH(QString, Left);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    A->LinkPoints()->Add(100, 50);
    TDiagramBlock* B = F.Block("B", {100, 0, 150, 50});
    TDiagramLine* L = MakeLine(F.Window.get(), F.Diagram, {50, 25}, {100, 25});
    L->SetName("L");
    TDiagramBlock* C = F.Block("C", {300, 0, 350, 50});
    C->LinkPoints()->Add(0, 50);
    TDiagramLine* M = MakeLine(F.Window.get(), F.Diagram, {50, 25}, {300, 25});
    M->SetName("M");
    M->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    M->TargetLinkPoint()->SetAnchorLink(C->LinkPoints()->Items(0));
    // crNoDelete protects A alone; lines L and M anchored to it are still removed in that row.
    if (Setup == "noDeleteA") A->SetRestrictions(ControlRestrictions({crNoDelete}));
    if (Setup == "lockedLayerB") {
      TDiagramLayer* Layer = F.Diagram->Layers()->Add();
      Layer->SetLayerName("locked");
      B->SetLayerObj(Layer);
      Layer->SetEditable(false);
    }
    if (Setup != "none")
      for (TDiagramControl* X :
           {static_cast<TDiagramControl*>(A), static_cast<TDiagramControl*>(B),
            static_cast<TDiagramControl*>(L), static_cast<TDiagramControl*>(M)})
        X->SetSelected(true);
    // Design mode is switched after selecting, so the selection exists but the delete must be
    // refused and nothing pushed.
    if (Setup == "nonEditable") F.Diagram->SetDesignMode(ddmNonEditable);
    F.Diagram->DeleteSelecteds();
    QStringList Names;
    for (int I = 0; I < F.Diagram->DControlCount(); ++I) Names << F.Diagram->DControls(I)->Name();
    QCOMPARE(Names.join(","), Left);
    QCOMPARE(F.Diagram->Pushed, Setup == "nonEditable" ? QStringList{} : QStringList{"delete"});
    // A deleted line leaves the point it was anchored to.
    QCOMPARE(C->LinkPoints()->Items(0)->AnchoredCount(), Left.contains("M") ? 1 : 0);
  }

  // Deleting the block at one end of a line must keep the line and clear both its anchor and its
  // anchor link.
  void deletingALinkedBlockReleasesTheLine() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    A->LinkPoints()->Add(100, 50);
    TDiagramBlock* C = F.Block("C", {300, 0, 350, 50});
    TDiagramLine* M = MakeLine(F.Window.get(), F.Diagram, {50, 25}, {300, 25});
    M->SetName("M");
    M->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    A->SetSelected(true);
    F.Diagram->DeleteSelecteds();
    QCOMPARE(F.Diagram->FindDControl("M"), M);
    QCOMPARE(M->SourceLinkPoint()->Anchor(), nullptr);
    QCOMPARE(M->SourceLinkPoint()->AnchorLink(), nullptr);
    (void)C;
  }

  // A and B are grouped and Hidden is invisible, so SelectAll should pick only the top-level
  // visible controls D and G.
  void selectAllSkipsMembersAndHidden() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 0, 150, 50});
    TDiagramBlock* Hidden = F.Block("Hidden", {200, 0, 250, 50});
    Hidden->SetVisible(false);
    TDiagramBlock* D = F.Block("D", {300, 0, 350, 50});
    TGroupBlock* G = F.Group({A, B});
    G->SetName("G");
    int Changed = 0;
    F.Diagram->OnSelectionChanged = [&Changed](TPersistent*) { ++Changed; };
    F.Diagram->SelectAll();
    // SelectAll raises OnSelectionChanged once for the whole batch, not once per control.
    QCOMPARE(Changed, 1);
    QCOMPARE(F.Selection(), QString("D,G"));
    // Members of a selected group read as selected but are flagged AsMember, which is why
    // Selection() omits them.
    QVERIFY(A->Selected() && A->AsMember());
    (void)D;
  }

  // ---------------------------------------------------------------- selection by click

  void clickSelection_data() {
    // Clicked plainly before the tested click; empty means no prior click.
    QTest::addColumn<QString>("Before");  // selected first, with a plain click
    QTest::addColumn<QString>("Clicked");
    QTest::addColumn<int>("Modifier");
    QTest::addColumn<QString>("After");     // top-level selection
    QTest::addColumn<QString>("Selected");  // which of A, B, C read as selected
    // Modifiers are stored as int so the column type is a plain registered type; the test casts
    // them back.
    const int Plain = Qt::NoModifier, Ctrl = Qt::ControlModifier, Shift = Qt::ShiftModifier;
    QTest::newRow("plain on a member takes the outermost group") << ""
                                                                 << "A" << Plain << "Outer"
                                                                 << "A,B,C";
    QTest::newRow("plain on a selected group's member keeps it") << "A"
                                                                 << "B" << Plain << "Outer"
                                                                 << "A,B,C";
    QTest::newRow("ctrl on a member of an unselected group climbs to the top")
        << ""
        << "A" << Ctrl << "Outer"
        << "A,B,C";
    // Inner reads as selected (its group is): the click stops at the member.
    QTest::newRow("ctrl on a member of a selected group takes the member") << "A"
                                                                           << "A" << Ctrl << "A"
                                                                           << "A";
    QTest::newRow("shift on a member of a selected group selects it alone") << "A"
                                                                            << "C" << Shift << "C"
                                                                            << "C";
    QTest::newRow("shift adds a loose block") << "A"
                                              << "D" << Shift << "Outer,D"
                                              << "A,B,C";
    // Only the member's own group is let go; the outer one stays.
    QTest::newRow("shift on a nested member leaves its own group") << "A"
                                                                   << "A" << Shift << "Outer,A"
                                                                   << "A,C";
    QTest::newRow("shift on a loose selected block unselects it") << "D"
                                                                  << "D" << Shift << ""
                                                                  << "";
    // A plain click on a loose block replaces the whole selection, so none of A, B, C stays
    // selected.
    QTest::newRow("plain on a loose block") << "A"
                                            << "D" << Plain << "D"
                                            << "";
  }
  // Outer holds Inner (A, B) and C; D stays outside every group.
  void clickSelection() {
    QFETCH(QString, Before);
    QFETCH(QString, Clicked);
    QFETCH(int, Modifier);
    QFETCH(QString, After);
    QFETCH(QString, Selected);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {20, 20, 70, 70});
    TDiagramBlock* B = F.Block("B", {120, 20, 170, 70});
    // Below the others: the group's rotation handle sits on the middle line.
    TDiagramBlock* C = F.Block("C", {220, 120, 270, 170});
    TDiagramBlock* D = F.Block("D", {320, 20, 370, 70});
    TGroupBlock* Inner = F.Group({A, B});
    Inner->SetName("Inner");
    TGroupBlock* Outer = F.Group({Inner, C});
    Outer->SetName("Outer");
    // Centre of a named control's bounds, used as the click point; the cast assumes the name
    // belongs to a block.
    auto Centre = [&F](const QString& N) {
      return SquareCenter(
          static_cast<TCustomDiagramBlock*>(F.Diagram->FindDControl(N))->BoundsRect());
    };
    if (!Before.isEmpty()) F.Click(Centre(Before));
    F.Click(Centre(Clicked), Qt::KeyboardModifiers(Modifier));
    // After is the top-level selection; Selected also lists members that read as selected through
    // their group.
    QCOMPARE(F.Selection(), After);
    QStringList Sel;
    for (TDiagramBlock* X : {A, B, C})
      if (X->Selected()) Sel << X->Name();
    QCOMPARE(Sel.join(","), Selected);
    (void)D;
  }

  // ---------------------------------------------------------------- rubber band

  void rubberBandWithGroups_data() {
    // Rubber band in diagram coordinates as x, y, width, height.
    QTest::addColumn<QRectF>("Band");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("over one member: the whole group") << QRectF(10, 10, 30, 30) << "G";
    // B sits inside Inner, which sits inside G, so the band climbs two levels to select G.
    QTest::newRow("over a member of a nested group: the outermost")
        << QRectF(110, 10, 30, 30) << "G";
    // The band (75..85, 100..110) lies between the members and touches none of them, so no group
    // is taken.
    QTest::newRow("the group's empty middle only") << QRectF(75, 100, 10, 10) << "";
    QTest::newRow("a turned block's corner reaching into the band")
        << QRectF(385, 95, 20, 10) << "R";
    // The band (395..410, 45..60) lies inside the turned box (about 393.4..506.6 by 43.4..156.6),
    // but its nearest corner (410, 60) gives |410-450|+|60-100| = 80, more than the half-diagonal
    // 56.6, so the diamond is missed.
    QTest::newRow("inside the turned block's box, outside its outline")
        << QRectF(395, 45, 15, 15) << "";
  }
  void rubberBandWithGroups() {
    QFETCH(QRectF, Band);
    QFETCH(QString, Expected);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 0, 150, 50});
    TDiagramBlock* C = F.Block("C", {100, 150, 150, 200});
    TGroupBlock* Inner = F.Group({B});
    TGroupBlock* G = F.Group({A, Inner, C});
    G->SetName("G");
    // A square turned by 45 degrees about (450, 100): its corners point up,
    // down, left and right, the left one at (393.4, 100); the corners of its
    // bounding box lie outside it.
    F.Block("R", {410, 60, 490, 140}, 45);
    // Converts the QRectF to a left, top, right, bottom square for SelectInRect.
    F.Diagram->Selection()->SelectInRect({Band.left(), Band.top(), Band.right(), Band.bottom()});
    QCOMPARE(F.Selection(), Expected);
  }

  // Pressing on member A selects the group, and the drag by (40, 20) must move both members and
  // the group's bounds but leave the loose block alone.
  void draggingAMemberMovesTheWholeGroup() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {200, 200, 250, 250});
    TDiagramBlock* Loose = F.Block("Loose", {400, 100, 450, 150});
    TGroupBlock* G = F.Group({A, B});
    F.Drag({125, 125}, {165, 145});
    QVERIFY(G->Selected());
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{140, 120, 190, 170}));
    COMPARE_SQUARE(B->BoundsRect(), (TSquare{240, 220, 290, 270}));
    COMPARE_SQUARE(G->BoundsRect(), (TSquare{140, 120, 290, 270}));
    COMPARE_SQUARE(Loose->BoundsRect(), (TSquare{400, 100, 450, 150}));
  }

  // The outline the handler gives replaces the block's own shape in rubber-band hit tests.
  void rubberBandUsesTheOutlineAHandlerGives_data() {
    QTest::addColumn<QRectF>("Band");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("all of the block, none of the outline") << QRectF(90, 90, 70, 70) << "";
    QTest::newRow("the outline far from the block") << QRectF(390, 390, 30, 30) << "A";
  }
  void rubberBandUsesTheOutlineAHandlerGives() {
    QFETCH(QRectF, Band);
    QFETCH(QString, Expected);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    // Only A gets the replacement outline, a 10 x 10 square at (400, 400) far from its real
    // bounds; other blocks keep theirs.
    F.Diagram->OnGetSurroundPts = [A](TPersistent*, TCustomDiagramBlock* B, TPointArray& Pts) {
      if (B == A) Pts = {{400, 400}, {410, 400}, {410, 410}, {400, 410}};
    };
    F.Diagram->Selection()->SelectInRect({Band.left(), Band.top(), Band.right(), Band.bottom()});
    QCOMPARE(F.Selection(), Expected);
  }

  // ---------------------------------------------------------------- the selection frame

  void frameFitsTheSelection() {
    // In slmGroup one selected control uses no frame; two or more do, and the frame is fitted to
    // their joint extent.
    TFixture F;
    F.Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {250, 200, 300, 260}, 90);
    TDiagramLine* L = MakeLine(F.Window.get(), F.Diagram, {50, 300}, {120, 320});
    TCustomDiagramBlock* Frame = F.Diagram->SelBlock();
    QVERIFY(Frame);
    QVERIFY(!F.Diagram->UsesSelectionFrame());
    A->SetSelected(true);
    QVERIFY(!F.Diagram->UsesSelectionFrame());
    // The three selections are batched between BeginUpdateSel and EndUpdateSel, so the frame is
    // checked only after the batch ends.
    F.Diagram->BeginUpdateSel();
    B->SetSelected(true);
    L->SetSelected(true);
    F.Diagram->EndUpdateSel();
    QVERIFY(F.Diagram->UsesSelectionFrame());
    // B turned: its 50 x 60 box stands 60 wide, 50 high about (275, 230).
    COMPARE_SQUARE(Frame->BoundsRect(), (TSquare{50, 100, 305, 320}));
    COMPARE_SQUARE(F.Diagram->SelectionBounds(false, 0), Frame->BoundsRect());
    // With true the result leaves out L, so only A and turned B (245..305, 205..255) remain: (100,
    // 100, 305, 255).
    COMPARE_SQUARE(F.Diagram->SelectionBounds(true, 0), (TSquare{100, 100, 305, 255}));
    // The frame is not a control of the diagram.
    for (int I = 0; I < F.Diagram->DControlCount(); ++I) QVERIFY(F.Diagram->DControls(I) != Frame);
    // Its handles come first.
    TStretchHandle* H = F.Diagram->HandleAtPos({305, 320});
    QVERIFY(H);
    QCOMPARE(H->DControl(), Frame);
    // With slmMultiple the frame is not used.
    F.Diagram->SetSelectionMode(slmMultiple);
    QVERIFY(!F.Diagram->UsesSelectionFrame());
    // Once the frame is off, the point may hit nothing or another control's handle, but never the
    // frame.
    QVERIFY(F.Diagram->HandleAtPos({305, 320}) == nullptr ||
            F.Diagram->HandleAtPos({305, 320})->DControl() != Frame);
  }

  // The frame moves the selection on release; the controls must not move a
  // second time, and the frame must stay around them.
  void draggingAFramedSelectionMovesItOnce_data() {
    // The mouse row drags by (40, 20); the keyboard row nudges by one unit to the right.
    QTest::addColumn<bool>("ByKeyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("Ctrl+Right") << true;
  }
  void draggingAFramedSelectionMovesItOnce() {
    QFETCH(bool, ByKeyboard);
    TFixture F;
    F.Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {250, 200, 300, 260});
    F.Diagram->BeginUpdateSel();
    A->SetSelected(true);
    B->SetSelected(true);
    F.Diagram->EndUpdateSel();
    QVERIFY(F.Diagram->UsesSelectionFrame());
    // Expected displacement for the chosen row, applied to both blocks and to the frame.
    const double DX = ByKeyboard ? 1 : 40, DY = ByKeyboard ? 0 : 20;
    if (ByKeyboard)
      QTest::keyClick(F.Diagram, Qt::Key_Right, Qt::ControlModifier);
    else
      F.Drag({125, 125}, {125 + DX, 125 + DY});
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{100 + DX, 100 + DY, 150 + DX, 150 + DY}));
    COMPARE_SQUARE(B->BoundsRect(), (TSquare{250 + DX, 200 + DY, 300 + DX, 260 + DY}));
    COMPARE_SQUARE(F.Diagram->SelBlock()->BoundsRect(),
                   (TSquare{100 + DX, 100 + DY, 300 + DX, 260 + DY}));
    // A mouse drag records one "move"; the Ctrl+Right nudge records nothing.
    QCOMPARE(F.Diagram->Pushed, ByKeyboard ? QStringList() : QStringList{"move"});
  }

  // Deleting a selected control directly, without any command, must refit the frame to the rest.
  void theFrameShrinksWhenASelectedControlGoes() {
    TFixture F;
    F.Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {200, 100, 250, 150});
    TDiagramBlock* C = F.Block("C", {400, 300, 450, 350});
    // The frame first spans A through C: (100, 100) to C's bottom right (450, 350).
    F.Diagram->SelectAll();
    COMPARE_SQUARE(F.Diagram->SelBlock()->BoundsRect(), (TSquare{100, 100, 450, 350}));
    delete C;
    COMPARE_SQUARE(F.Diagram->SelBlock()->BoundsRect(), (TSquare{100, 100, 250, 150}));
    (void)A;
    (void)B;
  }

  // SelectionBounds with an angle gives the box of the selection turned by that angle.
  void selectionBoundsAtAnAngle() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 100, 100});
    A->SetSelected(true);
    // Turned by 45 degrees about the centroid (50, 50), the square's corners
    // lie on the axes: a box of the diagonal's length.
    const TSquare R = F.Diagram->SelectionBounds(true, 45);
    // H is 50 times the square root of 2, about 70.71, half the diagonal of the 100 x 100 square.
    const double H = 50 * std::sqrt(2.0);
    COMPARE_SQUARE(R, (TSquare{50 - H, 50 - H, 50 + H, 50 + H}));
    F.Diagram->UnselectAll();
    // An empty selection gives the all-zero square.
    COMPARE_SQUARE(F.Diagram->SelectionBounds(false, 0), (TSquare{0, 0, 0, 0}));
  }

  // The frame takes a lone selected block's angle, keeps it when a second block is added, and
  // returns to 0 when the selection empties.
  void frameTakesASingleBlocksAngle() {
    TFixture F;
    F.Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F.Block("A", {100, 100, 200, 150}, 30);
    TDiagramBlock* B = F.Block("B", {300, 100, 350, 150});
    A->SetSelected(true);
    QCOMPARE(F.Diagram->SelBlock()->Angle(), 30.0);
    B->SetSelected(true);
    // Fitted at its angle: its rectangle turned by 30 degrees holds both.
    const TCustomDiagramBlock* Frame = F.Diagram->SelBlock();
    QCOMPARE(Frame->Angle(), 30.0);
    const TDot Mid = SquareCenter(Frame->BoundsRect());
    for (TCustomDiagramBlock* X :
         {static_cast<TCustomDiagramBlock*>(A), static_cast<TCustomDiagramBlock*>(B)}) {
      const TSquare R = X->BoundsRect();
      for (TDot P : {R.TopLeft(), R.BottomRight(), TDot{R.Left, R.Bottom}, TDot{R.Right, R.Top}}) {
        // Each corner is first turned by its block's own angle about the block's centre to find
        // its real position, then turned back by -30 about the frame's centre into the frame's
        // unturned coordinates, where it must fall inside BoundsRect.
        const TDot Q = RotateDot(RotateDot(P, SquareCenter(R), X->Angle()), Mid, -30);
        const TSquare FR = Frame->BoundsRect();
        QVERIFY(Q.X > FR.Left - 1e-6 && Q.X < FR.Right + 1e-6);
        QVERIFY(Q.Y > FR.Top - 1e-6 && Q.Y < FR.Bottom + 1e-6);
      }
    }
    F.Diagram->UnselectAll();
    QCOMPARE(F.Diagram->SelBlock()->Angle(), 0.0);
  }

  // The frame spans (100, 100) to (250, 250), 150 on a side; dragging its corner to (400, 400)
  // scales by 300 / 150 = 2 about the fixed top left corner.
  void draggingAFrameHandleResizesTheSelection() {
    TFixture F;
    F.Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {200, 200, 250, 250});
    F.Diagram->BeginUpdateSel();
    A->SetSelected(true);
    B->SetSelected(true);
    F.Diagram->EndUpdateSel();
    COMPARE_SQUARE(F.Diagram->SelBlock()->BoundsRect(), (TSquare{100, 100, 250, 250}));
    // The bottom right corner handle, dragged 150 further: everything doubles.
    F.Drag({250, 250}, {400, 400});
    // A: 100 + (150 - 100) * 2 = 200; B: 100 + (200 - 100) * 2 = 300 and 100 + (250 - 100) * 2 =
    // 400.
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{100, 100, 200, 200}));
    COMPARE_SQUARE(B->BoundsRect(), (TSquare{300, 300, 400, 400}));
    COMPARE_SQUARE(F.Diagram->SelBlock()->BoundsRect(), (TSquare{100, 100, 400, 400}));
    QVERIFY(A->Selected() && B->Selected());
    // The frame lets go of the selection after the drag.
    QCOMPARE(F.Diagram->SelectionFrame()->MemberCount(), 0);
  }

  // The frame spans (100, 100) to (300, 250), so its centre Mid is (200, 175).
  void turningTheFrameTurnsTheSelection() {
    TFixture F;
    F.Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {250, 200, 300, 250});
    TDiagramBlock* Loose = F.Block("Loose", {400, 400, 450, 450});
    F.Diagram->BeginUpdateSel();
    A->SetSelected(true);
    B->SetSelected(true);
    F.Diagram->EndUpdateSel();
    TCustomDiagramBlock* Frame = F.Diagram->SelBlock();
    const TDot Mid = SquareCenter(Frame->BoundsRect());
    TStretchHandle* Rotate = Frame->Handles()->RotateHandle();
    QVERIFY(Rotate);
    // Drag the rotation handle a quarter turn about the frame's centre.
    const TDot From = Rotate->DiagramPoint();
    // The handle move is driven by direct calls to BeginHandleMove and UpdateHandleMove rather
    // than mouse events; Delta is the handle's point turned 90 degrees about Mid, minus the point
    // itself.
    THandleMoveInfo Info;
    Info.Action = haMoved;
    Info.AHandle = Rotate;
    Info.Delta = SubtractDots(RotateDot(From, Mid, 90), From);
    Frame->BeginHandleMove();
    Frame->UpdateHandleMove(Info);
    QCOMPARE(Frame->Angle(), 90.0);
    // Each block's centre must land where the frame's turn carries it, and each block must take
    // the same 90 degrees.
    for (auto [X, C0] : {std::pair<TDiagramBlock*, TDot>{A, {125, 125}}, {B, {275, 225}}}) {
      const TDot Want = RotateDot(C0, Mid, 90);
      const TDot Got = SquareCenter(X->BoundsRect());
      QVERIFY2(Near(Got.X, Want.X) && Near(Got.Y, Want.Y), qPrintable(X->Name()));
      QCOMPARE(X->Angle(), 90.0);
    }
    // Only the selection turns, and the frame holds no members once the move is done.
    COMPARE_SQUARE(Loose->BoundsRect(), (TSquare{400, 400, 450, 450}));
    QCOMPARE(F.Diagram->SelectionFrame()->MemberCount(), 0);
  }

  // ---------------------------------------------------------------- painting

  void aSelectedMemberShowsItsGroupDotted() {
    // GDI painting is chosen so the probe can match the exact grey of the dotted group outline.
    TFixture F;
    F.Diagram->SetGraphicLib(dglGDI);
    TDiagramBlock* A = F.Block("A", {40, 40, 90, 90});
    TDiagramBlock* B = F.Block("B", {200, 200, 250, 250});
    TGroupBlock* G = F.Group({A, B});
    // Counts grey pixels on the buffer row at the group's top edge, x from 120 to 179, between A
    // (ending at 90) and B (starting at 200), where only the group's outline can be drawn.
    auto GreyOnFrame = [&F, G] {
      F.Diagram->Redraw();
      F.Diagram->RenderBuffer();
      const QImage& Img = F.Diagram->BufferImage();
      // Along the top edge of the group, between the members.
      int Grey = 0;
      const TDot P = F.Diagram->ClientToCanvas(TDot{0, G->Top()});
      for (int X = 120; X < 180; ++X)
        if (Img.pixel(X, qRound(P.Y)) == QColor(Qt::gray).rgb() ||
            Img.pixel(X, qRound(P.Y)) == qRgb(128, 128, 128))
          ++Grey;
      return Grey;
    };
    // Nothing selected: no dotted outline is drawn.
    QCOMPARE(GreyOnFrame(), 0);
    F.Click({65, 65});  // the group
    QVERIFY(G->Selected());
    // The selected group itself does not show the dotted outline.
    QCOMPARE(GreyOnFrame(), 0);
    F.Click({65, 65}, Qt::ControlModifier);  // into the group: A alone
    QVERIFY(A->Selected() && !G->Selected());
    // More than ten grey pixels stands for a dotted line rather than a stray pixel.
    QVERIFY(GreyOnFrame() > 10);
  }

  void theFrameDrawsItsHandlesInsteadOfTheControls_data() {
    // Stored as int and cast back to TDiagramSelectionMode in the test.
    QTest::addColumn<int>("Mode");
    QTest::newRow("slmGroup: the frame's") << int(slmGroup);
    QTest::newRow("slmMultiple: each control's") << int(slmMultiple);
  }
  // The frame here spans (100, 100) to (300, 250); only the owner of the drawn handles changes
  // with the mode.
  void theFrameDrawsItsHandlesInsteadOfTheControls() {
    QFETCH(int, Mode);
    TFixture F;
    F.Diagram->SetSelectionMode(TDiagramSelectionMode(Mode));
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {250, 200, 300, 250});
    F.Diagram->BeginUpdateSel();
    A->SetSelected(true);
    B->SetSelected(true);
    F.Diagram->EndUpdateSel();
    F.Diagram->Redraw();
    F.Diagram->RenderBuffer();
    const QImage& Img = F.Diagram->BufferImage();
    // A classic sizing handle is a filled black square of 5 x 5 pixels.
    auto Handle = [&](TDot P) {
      const TDot C = F.Diagram->ClientToCanvas(P);
      for (int DY = -1; DY <= 1; ++DY)
        for (int DX = -1; DX <= 1; ++DX)
          if (Img.pixel(qRound(C.X) + DX, qRound(C.Y) + DY) != qRgb(0, 0, 0)) return false;
      return true;
    };
    // A's bottom right corner is no corner of the frame (100, 100, 300, 250);
    // the frame's top right corner is no corner of a block.
    QCOMPARE(Handle({150, 150}), Mode == slmMultiple);
    QCOMPARE(Handle({300, 100}), Mode == slmGroup);
    QVERIFY(Handle({300, 250}));  // a corner of both
  }

  // ---------------------------------------------------------------- safety

  void freeingDuringAFrameDrag_data() {
    // The named control is deleted while the frame is being resized.
    QTest::addColumn<QString>("Freed");
    QTest::newRow("a selected block") << "A";
    QTest::newRow("a group member") << "M";
    QTest::newRow("the group") << "G";
    QTest::newRow("a block lines are anchored to") << "B";
  }
  // A and B are loose, group G holds M and line L, and L's end is anchored to B; SelectAll puts
  // all three top-level items under the frame.
  void freeingDuringAFrameDrag() {
    QFETCH(QString, Freed);
    TFixture F;
    F.Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {200, 200, 250, 250});
    B->LinkPoints()->Add(0, 0);
    TDiagramBlock* M = F.Block("M", {100, 300, 150, 350});
    TDiagramLine* L = MakeLine(F.Window.get(), F.Diagram, {150, 150}, {200, 200});
    L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
    TGroupBlock* G = F.Group({M, L});
    G->SetName("G");
    F.Diagram->SelectAll();
    QVERIFY(F.Diagram->UsesSelectionFrame());
    const TSquare Frame = F.Diagram->SelBlock()->BoundsRect();
    // The frame spans (100, 100) to (250, 350), so the press lands on its bottom right handle and
    // starts msResizing.
    const TDot Corner = Frame.BottomRight();
    QTest::mousePress(F.Diagram, Qt::LeftButton, {}, F.At(Corner));
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    // Built like the move in TFixture::Drag, with the left button held.
    auto MoveTo = [&F](TDot P) {
      QMouseEvent E(QEvent::MouseMove, QPointF(F.At(P)), QPointF(F.Diagram->mapToGlobal(F.At(P))),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(F.Diagram, &E);
    };
    MoveTo({Corner.X + 30, Corner.Y + 30});
    // The delete comes between two moves, so the second move and the release run with the freed
    // control gone.
    delete F.Diagram->FindDControl(Freed);
    MoveTo({Corner.X + 60, Corner.Y + 60});
    QTest::mouseRelease(F.Diagram, Qt::LeftButton, {}, F.At({Corner.X + 60, Corner.Y + 60}));
    // The drag must still end in msBrowsing, release the frame's members and redraw without
    // touching the freed control.
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(F.Diagram->SelectionFrame()->MemberCount(), 0);
    F.Diagram->Redraw();
    F.Diagram->RenderBuffer();
    (void)A;
  }

  // Clicking member A selects G; pressing at (250, 250), the group's bottom right corner, starts a
  // resize.
  void groupHandleDragAfterAMemberWasFreed() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F.Block("B", {200, 200, 250, 250});
    TGroupBlock* G = F.Group({A, B});
    F.Click({125, 125});
    QVERIFY(G->Selected());
    QTest::mousePress(F.Diagram, Qt::LeftButton, {}, F.At({250, 250}));
    QCOMPARE(F.Diagram->MouseState(), msResizing);
    // B is freed during the resize; the move and release that follow must work on the one member
    // left.
    delete B;
    QMouseEvent E(QEvent::MouseMove, QPointF(F.At({300, 300})),
                  QPointF(F.Diagram->mapToGlobal(F.At({300, 300}))), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(F.Diagram, &E);
    QTest::mouseRelease(F.Diagram, Qt::LeftButton, {}, F.At({300, 300}));
    QCOMPARE(G->MemberCount(), 1);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
  }

  // The fixture sits in a unique_ptr so it can be destroyed inside the test with groups, a
  // selection and frame members still in place.
  void closingTheWindowWithGroupsAndSelection() {
    auto F = std::make_unique<TFixture>();
    F->Diagram->SetSelectionMode(slmGroup);
    TDiagramBlock* A = F->Block("A", {100, 100, 150, 150});
    TDiagramBlock* B = F->Block("B", {200, 200, 250, 250});
    TDiagramBlock* C = F->Block("C", {300, 200, 350, 250});
    TGroupBlock* Inner = F->Group({A, B});
    F->Group({Inner, C});
    F->Diagram->SelectAll();
    // Called directly so the frame holds its members before teardown; the count is 1 because
    // SelectAll gives only the outer group.
    F->Diagram->SelectionFrame()->UpdateMembers();
    QCOMPARE(F->Diagram->SelectionFrame()->MemberCount(), 1);
    F.reset();  // the sanitizer build proves no reference dangles
  }
};

// QTEST_MAIN builds the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
