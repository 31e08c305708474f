// Placing controls: arming by registered identifier, by class and as an
// instance, keep-inserting, the grid, the undo point, link points made on
// blocks that create them, and which line ends anchor where.
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "toolbar/ControlRegistry.h"

#include <QtTest>
#include <memory>

namespace {

// A diagram that records the undo states it is asked to push.
class TUndoDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  QStringList Pushed;
  void PushUndoStack(const QString& AActionName) override { Pushed << AActionName; }
};

// A component that is no diagram control, registered under an identifier.
class TNotAControl : public TComponent {
  T_CLASS(TNotAControl)
 public:
  using TComponent::TComponent;
};
const TClassInfo& TNotAControl::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TNotAControl>("TNotAControl", &TComponent::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

// A shown diagram at 96 dots per inch, owned by a window component.
struct TFixture {
  // Declared before Window so it is destroyed after it: Window, which owns the diagram, goes first
  // and the host widget last.
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TUndoDiagram* Diagram;  // owned by Window
  // Tracks the held buttons so that Move, which builds its own event, can report a drag in
  // progress. It starts empty.
  Qt::MouseButtons Buttons;

  TFixture() {
    Window->SetName("Form1");
    Host->resize(500, 400);
    // The diagram's owner is the window component and its parent widget is Host.
    Diagram = new TUndoDiagram(Window.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 500, 400);
    Host->show();
    // Waits until the host is mapped so that the synthetic mouse and key events reach a visible
    // widget.
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
  }
  // Sets the bounds before attaching the block, so it enters the diagram already in place. Window
  // owns it.
  TDiagramBlock* AddBlock(const QString& Name, TSquare R) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }
  // Maps a diagram point to a widget pixel. qRound turns 130.6 into 131, which
  // linkPointsMadeOnBlocks relies on.
  QPoint At(TDot P) const {
    const TDot C = Diagram->ClientToCanvas(P);
    return QPoint(qRound(C.X), qRound(C.Y)) + Diagram->ClientOrigin();
  }
  // Records the button before sending, so that the moves that follow carry it.
  void Press(TDot P) {
    Buttons |= Qt::LeftButton;
    QTest::mousePress(Diagram, Qt::LeftButton, {}, At(P));
  }
  void Release(TDot P) {
    Buttons &= ~Qt::LeftButton;
    QTest::mouseRelease(Diagram, Qt::LeftButton, {}, At(P));
  }
  // Builds the move event by hand so its held-buttons state is Buttons. Qt::NoButton as the
  // event's own button marks a plain move.
  void Move(TDot P) {
    const QPoint Pixel = At(P);
    QMouseEvent E(QEvent::MouseMove, QPointF(Pixel), QPointF(Diagram->mapToGlobal(Pixel)),
                  Qt::NoButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
  }
  // Passes through the midpoint, so the diagram sees motion before the end. For example, (50, 50)
  // to (90, 90) goes through (70, 70).
  void Drag(TDot From, TDot To) {
    Press(From);
    Move({(From.X + To.X) / 2, (From.Y + To.Y) / 2});
    Move(To);
    Release(To);
  }
};

// QRectF's right() is left plus width, so QRectF(16, 16, 48, 32) becomes {16, 16, 64, 48} in left,
// top, right, bottom order.
TSquare ToSquare(const QRectF& R) {
  return {R.left(), R.top(), R.right(), R.bottom()};
}

}  // namespace

class TestInsert : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before every test, so "NotAControl" is a known identifier whose class is creatable
  // but makes no diagram control.
  void initTestCase() { RegisterControlClass(&TNotAControl::StaticClassInfo(), "NotAControl"); }

  // What StartInsertingControl(identifier) arms.
  void armByIdentifier_data() {
    QTest::addColumn<QString>("ID");
    QTest::addColumn<QString>("BaseName");  // given by OnBeforeCreateControl
    QTest::addColumn<QString>("Class");
    QTest::addColumn<QString>("Name");
    QTest::newRow("block") << "TDiagramBlock"
                           << ""
                           << "TDiagramBlock"
                           << "DiagramBlock1";
    QTest::newRow("line, other case") << "tdiagramline"
                                      << ""
                                      << "TDiagramLine"
                                      << "DiagramLine1";
    // An identifier naming no registered class still arms a block.
    QTest::newRow("unknown identifier") << "Gadget"
                                        << ""
                                        << "TDiagramBlock"
                                        << "DiagramBlock1";
    // A registered class that makes no control falls back to a block as well.
    QTest::newRow("class that is no control") << "NotAControl"
                                              << ""
                                              << "TDiagramBlock"
                                              << "DiagramBlock1";
    // The event's base name gets the counter appended, giving "Box1".
    QTest::newRow("base name from the event") << "TDiagramBlock"
                                              << "Box"
                                              << "TDiagramBlock"
                                              << "Box1";
  }
  void armByIdentifier() {
    QFETCH(QString, ID);
    QFETCH(QString, BaseName);
    QFETCH(QString, Class);
    QFETCH(QString, Name);
    TFixture F;
    QStringList Asked;
    // Checks that the event fires once per arming, with the identifier and an empty base. Leaving
    // the base empty keeps the class-derived name.
    F.Diagram->OnBeforeCreateControl = [&](TPersistent*, const QString& AID, QString& ABase) {
      Asked << AID;
      QVERIFY(ABase.isEmpty());
      ABase = BaseName;
    };
    F.Diagram->StartInsertingControl(ID);
    TDiagramControl* C = F.Diagram->InsertDControl();
    QVERIFY(C);
    QCOMPARE(Asked, QStringList{ID});
    QCOMPARE(C->ClassName(), Class);
    QCOMPARE(C->Name(), Name);
    QCOMPARE(C->DControlID(), ID);
    QCOMPARE(C->Owner(), F.Window.get());
    // The armed control exists and is owned by the window, but it joins no diagram until it is
    // placed.
    QCOMPARE(C->Diagram(), nullptr);
    QCOMPARE(F.Diagram->MouseState(), msToInsert);
    // Arming again frees the control armed before.
    const int Owned = F.Window->ComponentCount();
    // The count stays the same because the old control is freed and a new one created in its
    // place.
    F.Diagram->StartInsertingControl(ID);
    QCOMPARE(F.Window->ComponentCount(), Owned);
    F.Diagram->CancelInsertingBlock();
    QCOMPARE(F.Window->ComponentCount(), Owned - 1);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
  }

  void armByClass() {
    TFixture F;
    F.Diagram->StartInsertingControl(&TDiagramLine::StaticClassInfo());
    TDiagramControl* C = F.Diagram->InsertDControl();
    QVERIFY(dynamic_cast<TDiagramLine*>(C));
    QCOMPARE(C->Name(), QString("DiagramLine1"));
    QCOMPARE(F.Diagram->InsertDControlID(), QString());
    // A class that makes no control arms nothing.
    F.Diagram->StartInsertingControl(&TNotAControl::StaticClassInfo());
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // The cast picks the class overload, since a bare nullptr would fit the pointer-taking
    // instance overload too.
    F.Diagram->StartInsertingControl(static_cast<const TClassInfo*>(nullptr));
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
  }

  // After a control is placed, keep-inserting arms the same identifier
  // again; never after a cancelled one nor for controls armed otherwise.
  void keepInserting_data() {
    QTest::addColumn<QString>("ArmedBy");  // "id", "class" or "instance"
    QTest::addColumn<bool>("Keep");
    QTest::addColumn<bool>("Cancel");  // Escape during the drag
    QTest::addColumn<bool>("Rearmed");
    QTest::newRow("id, keep") << "id" << true << false << true;
    QTest::newRow("id, keep, cancelled") << "id" << true << true << false;
    QTest::newRow("id, no keep") << "id" << false << false << false;
    QTest::newRow("class, keep") << "class" << true << false << false;
    QTest::newRow("instance, keep") << "instance" << true << false << false;
  }
  // Arms in one of three ways, then presses and moves. It either cancels with Escape or releases,
  // and checks whether the diagram re-armed itself.
  void keepInserting() {
    QFETCH(QString, ArmedBy);
    QFETCH(bool, Keep);
    QFETCH(bool, Cancel);
    QFETCH(bool, Rearmed);
    TFixture F;
    if (ArmedBy == "id")
      F.Diagram->StartInsertingControl(QString("TDiagramBlock"), Keep);
    else if (ArmedBy == "class")
      F.Diagram->StartInsertingControl(&TDiagramBlock::StaticClassInfo(), Keep);
    else
      F.Diagram->StartInsertingControl(new TDiagramBlock(F.Window.get()), Keep);
    F.Press({50, 50});
    F.Move({120, 90});
    // Escape arrives while the button is still held, so the drag ends without a release.
    if (Cancel)
      QTest::keyClick(F.Diagram, Qt::Key_Escape);
    else
      F.Release({120, 90});
    QCOMPARE(F.Diagram->DControlCount(), Cancel ? 0 : 1);
    QCOMPARE(F.Diagram->MouseState(), Rearmed ? msToInsert : msBrowsing);
    TDiagramControl* Next = F.Diagram->InsertDControl();
    QCOMPARE(Next != nullptr, Rearmed);
    if (!Rearmed) return;
    QCOMPARE(Next->DControlID(), QString("TDiagramBlock"));
    // The counter has moved on because DiagramBlock1 is already on the diagram.
    QCOMPARE(Next->Name(), QString("DiagramBlock2"));
    // The second one is placed as well, and a third armed.
    F.Drag({200, 200}, {260, 240});
    QCOMPARE(F.Diagram->DControlCount(), 2);
    QCOMPARE(F.Diagram->DControls(1), Next);
    // Placing the second control arms a third, distinct from the second.
    QVERIFY(F.Diagram->InsertDControl() && F.Diagram->InsertDControl() != Next);
  }

  // Both corners of a dragged block land on the grid when it is active.
  void gridSnapsCorners_data() {
    QTest::addColumn<bool>("Active");
    QTest::addColumn<QPointF>("From");
    QTest::addColumn<QPointF>("To");
    QTest::addColumn<QRectF>("Expected");
    QTest::newRow("grid off") << false << QPointF(13, 13) << QPointF(61, 45)
                              << QRectF(13, 13, 48, 32);
    // Each coordinate moves by 3 (13 to 16, 61 to 64, 45 to 48), so the size stays 48 by 32.
    QTest::newRow("grid on") << true << QPointF(13, 13) << QPointF(61, 45)
                             << QRectF(16, 16, 48, 32);
    // Both 12 and 20 land on 16, and 100 and 60 land on 96 and 64, which gives 80 by 48.
    QTest::newRow("grid on, halves to even")
        << true << QPointF(12, 20) << QPointF(100, 60) << QRectF(16, 16, 80, 48);
  }
  void gridSnapsCorners() {
    QFETCH(bool, Active);
    QFETCH(QPointF, From);
    QFETCH(QPointF, To);
    QFETCH(QRectF, Expected);
    TFixture F;
    F.Diagram->SnapGrid()->SetActive(Active);
    F.Diagram->StartInsertingControl(QString("TDiagramBlock"));
    F.Drag({From.x(), From.y()}, {To.x(), To.y()});
    auto* B = dynamic_cast<TDiagramBlock*>(F.Diagram->DControls(0));
    QVERIFY(B);
    QCOMPARE(B->BoundsRect(), ToSquare(Expected));
  }

  // "insert" is recorded once for each placed control, never for a cancelled one.
  void undoPoint() {
    TFixture F;
    F.Diagram->StartInsertingControl(QString("TDiagramBlock"));
    F.Press({50, 50});
    F.Move({90, 90});
    // Escape mid-drag must leave Pushed empty.
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    QCOMPARE(F.Diagram->Pushed, QStringList());
    F.Diagram->StartInsertingControl(QString("TDiagramBlock"));
    F.Drag({50, 50}, {90, 90});
    QCOMPARE(F.Diagram->Pushed, QStringList{"insert"});
    // A connection dragged out of a link point is an insertion too.
    F.Diagram->SetConnectionLineId("TDiagramLine");
    TDiagramBlock* A = F.AddBlock("A", {200, 100, 300, 200});
    // Add takes percentages of the block's width and height, so (100, 50) sits at (300, 150),
    // where the drag starts.
    A->LinkPoints()->Add(100, 50);
    F.Drag({300, 150}, {400, 150});
    QCOMPARE(F.Diagram->LinkCount(), 1);
    QCOMPARE(F.Diagram->Pushed, (QStringList{"insert", "insert"}));
  }

  void connectionLineClass_data() {
    QTest::addColumn<QString>("ID");
    QTest::addColumn<QString>("Class");
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("line") << "TDiagramLine"
                          << "TDiagramLine";
    QTest::newRow("line, other case") << "TDIAGRAMLINE"
                                      << "TDiagramLine";
    QTest::newRow("a block is no line") << "TDiagramBlock"
                                        << "";
    QTest::newRow("unknown") << "Wire"
                             << "";
  }
  // An empty, unknown or non-line identifier yields no class. Known line identifiers match without
  // regard to case.
  void connectionLineClass() {
    QFETCH(QString, ID);
    QFETCH(QString, Class);
    TFixture F;
    F.Diagram->SetConnectionLineId(ID);
    const TClassInfo* C = F.Diagram->ConnectionLineClass();
    QCOMPARE(C ? C->Name : QString(), Class);
  }

  // Which ends of a line dragged from a link point of A to one of B anchor.
  void lineEndsAnchor_data() {
    QTest::addColumn<int>("StartConstraint");
    QTest::addColumn<int>("EndConstraint");
    QTest::addColumn<bool>("RefuseAll");  // OnAcceptAnchor says no
    QTest::addColumn<bool>("SamePoint");  // released on the start point
    QTest::addColumn<bool>("Requires");   // the line requires connections
    QTest::addColumn<bool>("Placed");
    QTest::addColumn<bool>("SourceAnchored");
    QTest::addColumn<bool>("TargetAnchored");
    QTest::addColumn<QPointF>("TargetAt");
    // OnB is PB's spot: 0 and 80 percent of B give (300, 180). Clicked is where the target ends
    // after a click at (200, 150).
    const QPointF OnB(300, 180), Clicked(300, 200);
    QTest::newRow("both free") << int(lcAll) << int(lcAll) << false << false << false << true
                               << true << true << OnB;
    // A's point takes only targets, so the source stays free while the target anchors on PB.
    QTest::newRow("target-only start, target-only end")
        << int(lcTargetOnly) << int(lcTargetOnly) << false << false << false << true << false
        << true << OnB;
    // B's point takes only sources, so the line's target end stays free.
    QTest::newRow("source-only end") << int(lcAll) << int(lcSourceOnly) << false << false << false
                                     << true << true << false << OnB;
    QTest::newRow("none at the end")
        << int(lcAll) << int(lcNone) << false << false << false << true << true << false << OnB;
    // Refusing every anchor still places the line when it does not require connections, with both
    // ends free.
    QTest::newRow("all refused") << int(lcAll) << int(lcAll) << true << false << false << true
                                 << false << false << OnB;
    // When connections are required and refused, nothing is placed.
    QTest::newRow("all refused, requires")
        << int(lcAll) << int(lcAll) << true << false << true << false << false << false << OnB;
    // Released where it started: a click, which gives the line its default extent.
    QTest::newRow("back on its start point")
        << int(lcAll) << int(lcAll) << false << true << false << true << true << false << Clicked;
  }
  void lineEndsAnchor() {
    QFETCH(int, StartConstraint);
    QFETCH(int, EndConstraint);
    QFETCH(bool, RefuseAll);
    QFETCH(bool, SamePoint);
    QFETCH(bool, Requires);
    QFETCH(bool, Placed);
    QFETCH(bool, SourceAnchored);
    QFETCH(bool, TargetAnchored);
    QFETCH(QPointF, TargetAt);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", {100, 100, 200, 200});
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 400, 200});
    // PA sits at A's right edge (200, 150), where the press happens.
    TLinkPoint* PA = A->LinkPoints()->Add(100, 50);
    TLinkPoint* PB = B->LinkPoints()->Add(0, 80);
    PA->SetLinkConstraint(TLinkConstraint(StartConstraint));
    PB->SetLinkConstraint(TLinkConstraint(EndConstraint));
    if (RefuseAll)
      F.Diagram->OnAcceptAnchor = [](TPersistent*, TLinkPoint*, TLinkPoint*, bool& Accept) {
        Accept = false;
      };
    F.Diagram->StartInsertingControl(QString("TDiagramLine"));
    // The static_cast relies on the identifier having armed a line.
    auto* L = static_cast<TCustomDiagramLine*>(F.Diagram->InsertDControl());
    // Set before the press, since the press decides whether the line can start.
    L->SetRequiresConnections(Requires);
    const TDot End = SamePoint ? TDot{200, 150} : TDot{300, 180};
    F.Press({200, 150});
    F.Move({250, 180});
    F.Move(End);
    F.Release(End);
    // The line is placed only if it starts.
    QCOMPARE(F.Diagram->LinkCount(), Placed ? 1 : 0);
    if (!Placed) {
      // The press found no point to start from: the line stays armed.
      QCOMPARE(F.Diagram->MouseState(), msToInsert);
      QCOMPARE(F.Diagram->InsertDControl(), L);
      return;
    }
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // Anchors are compared with the exact link points, not by position.
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), SourceAnchored ? PA : nullptr);
    QCOMPARE(L->TargetLinkPoint()->AnchorLink(), TargetAnchored ? PB : nullptr);
    // An unanchored start still begins at the pressed spot; a free end where it was released.
    QCOMPARE(L->SourceLinkPoint()->DiagramPoint(), (TDot{200, 150}));
    QCOMPARE(L->TargetLinkPoint()->DiagramPoint(), (TDot{TargetAt.x(), TargetAt.y()}));
  }

  // Blocks that create link points get one where a connecting line starts
  // or ends on them.
  void linkPointsMadeOnBlocks_data() {
    QTest::addColumn<bool>("Requires");
    QTest::addColumn<bool>("Refuse");
    QTest::addColumn<int>("PointsOnA");
    QTest::addColumn<int>("PointsOnB");
    QTest::addColumn<int>("Lines");
    QTest::newRow("requires connections") << true << false << 1 << 1 << 1;
    QTest::newRow("free line ends where released") << false << false << 1 << 0 << 1;
    QTest::newRow("refused") << true << true << 0 << 0 << 0;
  }
  void linkPointsMadeOnBlocks() {
    QFETCH(bool, Requires);
    QFETCH(bool, Refuse);
    QFETCH(int, PointsOnA);
    QFETCH(int, PointsOnB);
    QFETCH(int, Lines);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", {100, 100, 200, 200});
    // B is 200 wide, so percentages on its two axes differ in scale.
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 500, 200});
    A->SetAutoCreateLinkPoints(true);
    B->SetAutoCreateLinkPoints(true);
    if (Refuse)
      F.Diagram->OnAcceptAnchor = [](TPersistent*, TLinkPoint*, TLinkPoint*, bool& Accept) {
        Accept = false;
      };
    F.Diagram->StartInsertingControl(QString("TDiagramLine"));
    auto* L = static_cast<TCustomDiagramLine*>(F.Diagram->InsertDControl());
    L->SetRequiresConnections(Requires);
    // At maps this to pixel (131, 171), 31 and 71 into A's 100 by 100 frame.
    F.Press({130.6, 170.6});
    // Checks the cursor mid-drag, before the release decides anything.
    F.Move({350, 150});
    // Over a block that makes link points the line shows that it may end there.
    QCOMPARE(F.Diagram->ScreenCursor(), Refuse ? crDefault : F.Diagram->LinkCursor());
    F.Release({350, 150});
    QCOMPARE(F.Diagram->LinkCount(), Lines);
    // Counts show whether a point was made on each block: a free target leaves B without one.
    QCOMPARE(A->LinkPoints()->Count(), PointsOnA);
    QCOMPARE(B->LinkPoints()->Count(), PointsOnB);
    if (PointsOnA) {
      // The pressed pixel (131, 171) in A's frame, truncated.
      QCOMPARE(A->LinkPoints()->Items(0)->OrPoint(), (TDot{31, 71}));
      QCOMPARE(L->SourceLinkPoint()->AnchorLink(), A->LinkPoints()->Items(0));
    }
    if (PointsOnB) {
      // The release at (350, 150) is 50 into B on each axis, which is 25 percent of its 200 width
      // and 50 percent of its 100 height.
      QCOMPARE(B->LinkPoints()->Items(0)->OrPoint(), (TDot{25, 50}));
      QCOMPARE(L->TargetLinkPoint()->AnchorLink(), B->LinkPoints()->Items(0));
      // The new ends follow their blocks.
      B->MoveBy(10, 20);
      // (350, 150) moved by (10, 20) gives (360, 170).
      QCOMPARE(L->TargetLinkPoint()->DiagramPoint(), (TDot{360, 170}));
    }
  }

  // A cancelled line that started on a block leaves no link point made for it.
  void cancelTakesBackMadeLinkPoint() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", {100, 100, 200, 200});
    A->SetAutoCreateLinkPoints(true);
    F.Diagram->StartInsertingControl(QString("TDiagramLine"));
    F.Press({150, 150});
    // The point is created on the press itself, before any move.
    QCOMPARE(A->LinkPoints()->Count(), 1);
    F.Move({300, 300});
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // Escape removes the point created on the press.
    QCOMPARE(A->LinkPoints()->Count(), 0);
    QCOMPARE(F.Diagram->LinkCount(), 0);
  }
};

QTEST_MAIN(TestInsert)
#include "tst_insert.moc"
