/*
 * Tests of group blocks: which controls a group will take, what each side does when the other is
 * destroyed or moves to another diagram, how the group's rectangle is fitted to its members, and
 * how moving, resizing or turning the group carries its members along. Each test builds plain
 * blocks and two-point lines on one window through the fixture. It then wraps them in groups,
 * possibly nested, and acts either on the group or on a member. Afterwards it checks rectangles,
 * angles, anchors, selection and membership on both sides, and it also round-trips whole diagrams
 * through binary and text snapshots.
 */
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "persistence/DiagramSnapshot.h"

#include <QBuffer>
#include <QtTest>
#include <memory>

namespace {

// A window that owns a diagram and, as in the program, its controls.
struct TFixture {
  // Every control the fixture makes has this window as owner, so resetting it destroys the diagram
  // and all controls; the "window, members last" case of destroyingReleasesTheOtherSide relies on
  // that.
  std::unique_ptr<TComponent> Window;
  // Owned by Window, so it is not deleted here.
  TdgDiagram* Diagram;

  TFixture() : Window(std::make_unique<TComponent>(nullptr)) {
    // Names matter: FindDControl looks controls up by name, and snapshots refer to members by
    // name.
    Window->SetName("Form1");
    Diagram = new TdgDiagram(Window.get());
    Diagram->SetName("dgDiagram1");
  }
  // Angle is in degrees; the rotation tests compare angles such as 90 and 100 directly.
  TDiagramBlock* Block(const QString& Name, TSquare R, double Angle = 0) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    B->SetAngle(Angle);
    B->SetDiagram(Diagram);
    return B;
  }
  // The default handles are replaced by exactly two size handles inside one BeginUpdate/EndUpdate,
  // so item 0 is the source end at A and item 1 the target end at B, which later tests read back
  // by index.
  TDiagramLine* Line(const QString& Name, TDot A, TDot B) {
    auto* L = new TDiagramLine(Window.get());
    L->SetName(Name);
    L->Handles()->BeginUpdate();
    L->Handles()->Clear();
    L->Handles()->Add(A.X, A.Y, crSizeNWSE, 0, hsSize);
    L->Handles()->Add(B.X, B.Y, crSizeNWSE, 0, hsSize);
    L->Handles()->EndUpdate();
    L->SetDiagram(Diagram);
    return L;
  }
  // Members go through Members()->Add in list order, the same path the refusal tests use. The
  // order is kept, and the snapshot test checks it (Outer holds C before Inner).
  TGroupBlock* Group(const QString& Name, std::initializer_list<TDiagramControl*> Members) {
    auto* G = new TGroupBlock(Window.get());
    G->SetName(Name);
    G->SetDiagram(Diagram);
    for (TDiagramControl* M : Members) G->Members()->Add(M);
    return G;
  }
};

// Rotation and scaling produce doubles, so exact equality would fail on rounding; 1e-6 is far
// below any coordinate step used here.
bool Near(double A, double B) {
  return std::fabs(A - B) < 1e-6;
}
bool SameSquare(const TSquare& A, const TSquare& B) {
  return Near(A.Left, B.Left) && Near(A.Top, B.Top) && Near(A.Right, B.Right) &&
         Near(A.Bottom, B.Bottom);
}
QString Show(const TSquare& S) {
  return QString("(%1, %2, %3, %4)").arg(S.Left).arg(S.Top).arg(S.Right).arg(S.Bottom);
}
// On failure it prints both squares, because QVERIFY2 alone would only report false.
#define COMPARE_SQUARE(A, B) \
  QVERIFY2(SameSquare((A), (B)), qPrintable(Show(A) + " != expected " + Show(B)))

// The test data gives rectangles as x, y, width, height, and QRectF::right() is x plus width. So
// QRectF(-100, -80, 50, 40) becomes the square {-100, -80, -50, -40}.
TSquare Sq(const QRectF& R) {
  return {R.left(), R.top(), R.right(), R.bottom()};
}

}  // namespace

class TestGroup : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- membership

  void membershipOnBothSides() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    TDiagramBlock* C = F.Block("C", {200, 0, 250, 50});
    TGroupBlock* Inner = F.Group("Inner", {A, B});
    TGroupBlock* Outer = F.Group("Outer", {Inner, C});
    // GroupBlock is the nearest group; MasterGroup climbs to the outermost one and returns the
    // group itself when it has no group, as Outer shows.
    QCOMPARE(A->GroupBlock(), Inner);
    QCOMPARE(Inner->GroupBlock(), Outer);
    QVERIFY(A->IsMember() && Inner->IsMember() && !Outer->IsMember());
    QCOMPARE(A->MasterGroup(), Outer);
    QCOMPARE(Inner->MasterGroup(), Outer);
    QCOMPARE(Outer->MasterGroup(), Outer);
    QVERIFY(Inner->IsGroup() && !A->IsGroup());
    // AsMember is false until an enclosing group is selected; selecting Inner marks A and B but
    // not C, which only Outer holds.
    QVERIFY(!A->AsMember());
    Inner->SetSelected(true);
    QVERIFY(A->AsMember() && B->AsMember());
    QVERIFY(!C->AsMember());
    // The diagram's own frame is no group.
    QVERIFY(!F.Diagram->SelBlock()->IsGroup());
    QVERIFY(!F.Diagram->SelBlock()->IsMember());
  }

  void refusedMembers_data() {
    QTest::addColumn<QString>("Case");
    // Each row would make a cycle (the group inside itself or inside its own member chain), except
    // the last, which would list A twice.
    QTest::newRow("itself") << "self";
    QTest::newRow("its outer group") << "outer";
    QTest::newRow("a group two levels up") << "top";
    QTest::newRow("a member twice") << "twice";
  }
  void refusedMembers() {
    QFETCH(QString, Case);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TGroupBlock* Inner = F.Group("Inner", {A});
    TGroupBlock* Mid = F.Group("Mid", {Inner});
    TGroupBlock* Top = F.Group("Top", {Mid});
    TGroupBlock* Target = Inner;
    TDiagramControl* Candidate = nullptr;
    if (Case == "self") Candidate = Inner;
    if (Case == "outer") Candidate = Mid;
    if (Case == "top") Candidate = Top;
    if (Case == "twice") Candidate = A;
    const int Before = Target->MemberCount();
    // A refused Add returns nullptr and leaves the count as it was.
    QCOMPARE(Target->Members()->Add(Candidate), nullptr);
    QCOMPARE(Target->MemberCount(), Before);
    // The refused control keeps where it was.
    QCOMPARE(Candidate->GroupBlock(), Case == "self"    ? Mid
                                      : Case == "outer" ? Top
                                      : Case == "top"   ? nullptr
                                                        : Inner);
    // Setting an existing item to a refused control changes nothing either.
    Target->Members()->Items(0)->SetDControl(Candidate == A ? Inner : Candidate);
    QCOMPARE(Target->Member(0), A);
  }

  void addingMovesAMemberBetweenGroups() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 0, 150, 50});
    TGroupBlock* G1 = F.Group("G1", {A, B});
    TGroupBlock* G2 = F.Group("G2", {});
    // Adding B to G2 takes it out of G1 first, and G1 refits to A alone, {0, 0, 50, 50}.
    G2->Members()->Add(B);
    QCOMPARE(B->GroupBlock(), G2);
    QCOMPARE(G1->MemberCount(), 1);
    COMPARE_SQUARE(G1->BoundsRect(), (TSquare{0, 0, 50, 50}));
  }

  void destroyingReleasesTheOtherSide_data() {
    QTest::addColumn<QString>("Destroyed");
    QTest::newRow("the group") << "G";
    QTest::newRow("a member first") << "B";
    QTest::newRow("a nested group") << "Inner";
    QTest::newRow("the window, members last") << "window";
  }
  void destroyingReleasesTheOtherSide() {
    QFETCH(QString, Destroyed);
    auto F = std::make_unique<TFixture>();
    TDiagramBlock* A = F->Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F->Block("B", {100, 100, 150, 150});
    TDiagramBlock* C = F->Block("C", {300, 0, 320, 20});
    TGroupBlock* Inner = F->Group("Inner", {C});
    TGroupBlock* G = F->Group("G", {A, B, Inner});
    // The group is selected so that the destruction paths also have to clear its selection state.
    G->SetSelected(true);
    if (Destroyed == "G") {
      // Deleting the group releases only its direct members; they stay on the diagram, and C stays
      // inside Inner.
      delete G;
      for (TDiagramControl* M : {static_cast<TDiagramControl*>(A), static_cast<TDiagramControl*>(B),
                                 static_cast<TDiagramControl*>(Inner)}) {
        QVERIFY(!M->IsMember());
        QCOMPARE(M->Diagram(), F->Diagram);
      }
      QCOMPARE(C->GroupBlock(), Inner);
    } else if (Destroyed == "B") {
      delete B;
      QCOMPARE(G->MemberCount(), 2);
      QCOMPARE(G->Members()->IndexOfControl(A), 0);
      // The rectangle fits the members that are left.
      COMPARE_SQUARE(G->BoundsRect(), (TSquare{0, 0, 320, 50}));
    } else if (Destroyed == "Inner") {
      delete Inner;
      QVERIFY(!C->IsMember());
      QCOMPARE(G->MemberCount(), 2);
    } else {
      // The window destroys its components from the last: groups before or
      // after their members, never a dangling reference (the sanitizer build).
      F.reset();
    }
  }

  void handlersFreeingTheOtherSide_data() {
    QTest::addColumn<QString>("Deleted");
    QTest::addColumn<QString>("FreedByHandler");
    QTest::newRow("member leaves, handler frees its group") << "A"
                                                            << "G";
    QTest::newRow("group leaves, handler frees a member") << "G"
                                                          << "A";
    QTest::newRow("clearing the diagram") << "clear"
                                          << "G";
  }
  void handlersFreeingTheOtherSide() {
    QFETCH(QString, Deleted);
    QFETCH(QString, FreedByHandler);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    TGroupBlock* G = F.Group("G", {A, B});
    G->SetSelected(true);
    bool Freed = false;
    // The handler deletes the other side of the membership while a removal is in progress. Freed
    // makes it run once, because that delete removes a control too and fires the handler again.
    F.Diagram->OnRemoveDControl = [&](TPersistent*, TDiagramControl*) {
      if (Freed) return;
      Freed = true;
      delete F.Diagram->FindDControl(FreedByHandler);
    };
    if (Deleted == "clear")
      F.Diagram->Clear();
    else
      delete F.Diagram->FindDControl(Deleted);
    QVERIFY(Freed);
    QCOMPARE(F.Diagram->FindDControl("A"), nullptr);
    if (Deleted != "clear") {
      QCOMPARE(F.Diagram->FindDControl("G"), nullptr);
      // Whichever side went first, the group is gone and B is a free control left on the diagram.
      QVERIFY(!B->IsMember());
      QCOMPARE(B->Diagram(), F.Diagram);
    } else {
      QCOMPARE(F.Diagram->DControlCount(), 0);
    }
  }

  void aGroupChangingDiagramsTakesItsMembersAndInnerLinks() {
    TFixture F;
    TdgDiagram* Other = new TdgDiagram(F.Window.get());
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    // A link point is added on each block so that lines can anchor to it.
    A->LinkPoints()->Add(100, 50);
    TDiagramBlock* Out = F.Block("Out", {300, 0, 350, 50});
    Out->LinkPoints()->Add(0, 50);
    TDiagramLine* Inner = F.Line("Inner", {50, 25}, {100, 100});
    TDiagramLine* Leading = F.Line("Leading", {50, 25}, {300, 25});
    Inner->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    Leading->SourceLinkPoint()->SetAnchorLink(Out->LinkPoints()->Items(0));
    Leading->TargetLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    TGroupBlock* G = F.Group("G", {A, Inner});
    // Moving the group moves its members and member lines with it. Only Out and the Leading line
    // stay behind, hence the count of 2.
    G->SetDiagram(Other);
    for (TDiagramControl* C : {static_cast<TDiagramControl*>(G), static_cast<TDiagramControl*>(A),
                               static_cast<TDiagramControl*>(Inner)})
      QCOMPARE(C->Diagram(), Other);
    QCOMPARE(F.Diagram->DControlCount(), 2);
    // The group's own line keeps its end; one leading out of the diagram does not.
    QCOMPARE(Inner->SourceLinkPoint()->AnchorLink(), A->LinkPoints()->Items(0));
    // Leading stays on the old diagram but pointed at A, which is now on Other, so that end loses
    // its anchor.
    QCOMPARE(Leading->TargetLinkPoint()->AnchorLink(), nullptr);
  }

  void frameMembersDropDestroyedControls() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    // The selection frame holds members too, but unlike a group it never sets their GroupBlock.
    auto* Frame = F.Diagram->SelectionFrame();
    Frame->Members()->Add(A);
    Frame->Members()->Add(B);
    delete A;
    QCOMPARE(Frame->MemberCount(), 1);
    QCOMPARE(Frame->Member(0), B);
    // The frame never makes a control a member.
    QVERIFY(!B->IsMember());
  }

  // ---------------------------------------------------------------- the rectangle

  void recalculateRect_data() {
    QTest::addColumn<QList<QRectF>>("Blocks");
    QTest::addColumn<QList<double>>("Angles");
    QTest::addColumn<QRectF>("Expected");
    QTest::newRow("two blocks") << QList<QRectF>{{0, 0, 50, 50}, {100, 100, 50, 50}}
                                << QList<double>{0, 0} << QRectF(0, 0, 150, 150);
    // The running box starts at the first point, not at 0.
    QTest::newRow("all at negative coordinates")
        << QList<QRectF>{{-100, -80, 50, 40}, {-30, -30, 20, 25}} << QList<double>{0, 0}
        << QRectF(-100, -80, 90, 75);
    QTest::newRow("all right of and below the origin")
        << QList<QRectF>{{200, 300, 10, 10}, {250, 350, 10, 10}} << QList<double>{0, 0}
        << QRectF(200, 300, 60, 60);
    // A 100 x 20 block at the origin turned 90 degrees about its centre (50, 10) has corners
    // spanning x 40 to 60 and y -40 to 60. That is QRectF(40, -40, 20, 100).
    QTest::newRow("a turned member counts with its turned corners")
        << QList<QRectF>{{0, 0, 100, 20}} << QList<double>{90} << QRectF(40, -40, 20, 100);
  }
  void recalculateRect() {
    QFETCH(QList<QRectF>, Blocks);
    QFETCH(QList<double>, Angles);
    QFETCH(QRectF, Expected);
    TFixture F;
    TGroupBlock* G = F.Group("G", {});
    for (int I = 0; I < Blocks.size(); ++I)
      G->Members()->Add(F.Block(QString("B%1").arg(I), Sq(Blocks[I]), Angles[I]));
    COMPARE_SQUARE(G->BoundsRect(), Sq(Expected));
  }

  void lineMembersCountWithTheirPoints() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramLine* L = F.Line("L", {25, 25}, {300, -40});
    TGroupBlock* G = F.Group("G", {A, L});
    // A covers {0, 0, 50, 50}, and the line's ends (25, 25) and (300, -40) push the right edge to
    // 300 and the top to -40.
    COMPARE_SQUARE(G->BoundsRect(), (TSquare{0, -40, 300, 50}));
  }

  void updateMembersRecalculatesOnceAtTheEnd() {
    TFixture F;
    TGroupBlock* G = F.Group("G", {});
    const TSquare Before = G->BoundsRect();
    // The calls nest: only the EndUpdateMembers that matches the first Begin refits the rectangle,
    // once, for both adds.
    G->BeginUpdateMembers();
    G->BeginUpdateMembers();
    G->Members()->Add(F.Block("A", {300, 300, 350, 350}));
    G->Members()->Add(F.Block("B", {400, 400, 450, 450}));
    G->EndUpdateMembers();
    // Inner end: still the old rectangle.
    COMPARE_SQUARE(G->BoundsRect(), Before);
    G->EndUpdateMembers();
    COMPARE_SQUARE(G->BoundsRect(), (TSquare{300, 300, 450, 450}));
  }

  void aMemberMovedAloneRefitsItsGroups() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    TDiagramBlock* C = F.Block("C", {200, 200, 250, 250});
    TGroupBlock* Inner = F.Group("Inner", {A, B});
    TGroupBlock* Outer = F.Group("Outer", {Inner, C});
    // B moves to {300, 100, 350, 150}. Inner refits to {0, 0, 350, 150}, and Outer, holding Inner
    // and C {200, 200, 250, 250}, to {0, 0, 350, 250}.
    B->MoveBy(200, 0);
    COMPARE_SQUARE(Inner->BoundsRect(), (TSquare{0, 0, 350, 150}));
    COMPARE_SQUARE(Outer->BoundsRect(), (TSquare{0, 0, 350, 250}));
    // Nothing else moved.
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{0, 0, 50, 50}));
    COMPARE_SQUARE(C->BoundsRect(), (TSquare{200, 200, 250, 250}));
  }

  // ---------------------------------------------------------------- transforming members

  void resizeTransformsMembers_data() {
    // The restriction is stored as int so that -1 can mean none; it is cast back to
    // TControlRestriction.
    QTest::addColumn<int>("Restriction");  // of the second block, -1 for none
    QTest::addColumn<QRectF>("NewBounds");
    QTest::addColumn<QRectF>("First");
    QTest::addColumn<QRectF>("Second");
    // The group grows from 150 to 300, a factor of 2, so A {0, 0, 50, 50} becomes {0, 0, 100, 100}
    // and B {100, 100, 150, 150} becomes {200, 200, 300, 300}.
    QTest::newRow("scaled") << -1 << QRectF(0, 0, 300, 300) << QRectF(0, 0, 100, 100)
                            << QRectF(200, 200, 100, 100);
    QTest::newRow("moved") << -1 << QRectF(10, 20, 150, 150) << QRectF(10, 20, 50, 50)
                           << QRectF(110, 120, 50, 50);
    QTest::newRow("stretched in x only")
        << -1 << QRectF(0, 0, 300, 150) << QRectF(0, 0, 100, 50) << QRectF(200, 100, 100, 50);
    // Kept size, centred where the scaled centre falls: (250, 250).
    QTest::newRow("crNoResize") << int(crNoResize) << QRectF(0, 0, 300, 300)
                                << QRectF(0, 0, 100, 100) << QRectF(225, 225, 50, 50);
    // crNoMove keeps B's centre (125, 125) and scales its size to 100, giving the top-left corner
    // (75, 75).
    QTest::newRow("crNoMove") << int(crNoMove) << QRectF(0, 0, 300, 300) << QRectF(0, 0, 100, 100)
                              << QRectF(75, 75, 100, 100);
    // The larger change wins: x doubles, so y follows to 100.
    QTest::newRow("crKeepRatio") << int(crKeepRatio) << QRectF(0, 0, 300, 150)
                                 << QRectF(0, 0, 100, 50) << QRectF(200, 75, 100, 100);
  }
  void resizeTransformsMembers() {
    QFETCH(int, Restriction);
    QFETCH(QRectF, NewBounds);
    QFETCH(QRectF, First);
    QFETCH(QRectF, Second);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    // ControlRestrictions wraps the single restriction as a set.
    if (Restriction >= 0)
      B->SetRestrictions(ControlRestrictions({TControlRestriction(Restriction)}));
    TGroupBlock* G = F.Group("G", {A, B});
    COMPARE_SQUARE(G->BoundsRect(), (TSquare{0, 0, 150, 150}));
    G->SetBoundsRect(Sq(NewBounds));
    COMPARE_SQUARE(A->BoundsRect(), Sq(First));
    COMPARE_SQUARE(B->BoundsRect(), Sq(Second));
    // The group keeps the rectangle it was given.
    COMPARE_SQUARE(G->BoundsRect(), Sq(NewBounds));
  }

  void rotationTurnsMembers_data() {
    QTest::addColumn<bool>("GroupMayRotate");
    QTest::newRow("group may rotate") << true;
    QTest::newRow("crNoRotation on the group") << false;
  }
  void rotationTurnsMembers() {
    QFETCH(bool, GroupMayRotate);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 0, 200, 50}, 10);
    TGroupBlock* G = F.Group("G", {A, B});
    // With crNoRotation on the group, the members' centres still turn about the group's centre,
    // but their own angles stay as they were (0 and 10).
    if (!GroupMayRotate) G->SetRestrictions(ControlRestrictions({crNoRotation}));
    const TSquare Before = G->BoundsRect();
    const TDot Mid = SquareCenter(Before);
    G->SetAngle(90);
    // Each centre turns by 90 degrees about the group's centre.
    for (auto [M, C0] : {std::pair<TDiagramBlock*, TDot>{A, {25, 25}}, {B, {150, 25}}}) {
      const TDot Want = RotateDot(C0, Mid, 90);
      const TDot Got = SquareCenter(M->BoundsRect());
      QVERIFY2(Near(Got.X, Want.X) && Near(Got.Y, Want.Y), qPrintable(M->Name()));
    }
    QCOMPARE(A->Angle(), GroupMayRotate ? 90.0 : 0.0);
    QCOMPARE(B->Angle(), GroupMayRotate ? 100.0 : 10.0);
    // Sizes stay; the group's own rectangle does not move.
    QCOMPARE(B->Width(), 100.0);
    COMPARE_SQUARE(G->BoundsRect(), Before);
    // Turning back puts everything where it was.
    G->SetAngle(0);
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{0, 0, 50, 50}));
    COMPARE_SQUARE(B->BoundsRect(), (TSquare{100, 0, 200, 50}));
    QCOMPARE(B->Angle(), 10.0);
  }

  void nestedGroupsFollowTheOuterOne() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {50, 50, 100, 100});
    TDiagramBlock* C = F.Block("C", {100, 100, 200, 200});
    TGroupBlock* Inner = F.Group("Inner", {A, B});
    TGroupBlock* Outer = F.Group("Outer", {Inner, C});
    COMPARE_SQUARE(Outer->BoundsRect(), (TSquare{0, 0, 200, 200}));
    // Doubling Outer doubles every rectangle inside it, Inner and its members included.
    Outer->SetBoundsRect({0, 0, 400, 400});
    COMPARE_SQUARE(Inner->BoundsRect(), (TSquare{0, 0, 200, 200}));
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{0, 0, 100, 100}));
    COMPARE_SQUARE(B->BoundsRect(), (TSquare{100, 100, 200, 200}));
    COMPARE_SQUARE(C->BoundsRect(), (TSquare{200, 200, 400, 400}));
    // A quarter turn of the outer group about (200, 200).
    Outer->SetAngle(90);
    QCOMPARE(Inner->Angle(), 90.0);
    QCOMPARE(A->Angle(), 90.0);
    QCOMPARE(C->Angle(), 90.0);
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{300, 0, 400, 100}));
    COMPARE_SQUARE(B->BoundsRect(), (TSquare{200, 100, 300, 200}));
    COMPARE_SQUARE(C->BoundsRect(), (TSquare{0, 200, 200, 400}));
    // Resizing the turned outer group scales along its own axes.
    Outer->SetBoundsRect({0, 0, 400, 200});
    COMPARE_SQUARE(C->BoundsRect(), (TSquare{50, 150, 250, 250}));
  }

  void lineMembersFollowAndKeepTheirAnchors() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    A->LinkPoints()->Add(100, 50);
    TDiagramLine* L = F.Line("L", {50, 25}, {150, 125});
    TDiagramLine* Free = F.Line("Free", {0, 100}, {50, 150});
    L->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    TGroupBlock* G = F.Group("G", {A, L, Free});
    COMPARE_SQUARE(G->BoundsRect(), (TSquare{0, 0, 150, 150}));
    // Scaling by 2 doubles the line ends: L goes from (50, 25) and (150, 125) to (100, 50) and
    // (300, 250), and Free doubles the same way. L also keeps its anchor on A's link point.
    G->SetBoundsRect({0, 0, 300, 300});
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), A->LinkPoints()->Items(0));
    QCOMPARE(L->SourceHandle()->OrPoint(), (TDot{100, 50}));
    QCOMPARE(L->TargetHandle()->OrPoint(), (TDot{300, 250}));
    QCOMPARE(Free->SourceHandle()->OrPoint(), (TDot{0, 200}));
    QCOMPARE(Free->TargetHandle()->OrPoint(), (TDot{100, 300}));
  }

  void handleDragDetachesLinesLeadingOut_data() {
    QTest::addColumn<bool>("RequiresConnections");
    QTest::addColumn<bool>("OutsideSelected");
    QTest::addColumn<bool>("StaysAnchored");
    QTest::newRow("leads to an unselected block") << false << false << false;
    QTest::newRow("requires connections") << true << false << true;
    QTest::newRow("leads to a selected block") << false << true << true;
  }
  void handleDragDetachesLinesLeadingOut() {
    QFETCH(bool, RequiresConnections);
    QFETCH(bool, OutsideSelected);
    QFETCH(bool, StaysAnchored);
    TFixture F;
    TDiagramBlock* Outside = F.Block("Outside", {400, 0, 450, 50});
    Outside->LinkPoints()->Add(0, 50);
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramLine* L = F.Line("L", {50, 25}, {400, 25});
    // RequiresConnections on the line is one of the two conditions under which its outside end
    // stays anchored.
    L->SetRequiresConnections(RequiresConnections);
    L->TargetLinkPoint()->SetAnchorLink(Outside->LinkPoints()->Items(0));
    TGroupBlock* G = F.Group("G", {A, L});
    G->SetSelected(true);
    if (OutsideSelected) Outside->SetSelected(true);
    THandleMoveInfo Info;
    Info.Action = haMoved;
    // The handle is picked by its data value, and the delta of (20, 20) drags it.
    Info.AHandle = G->Handles()->FindByData(5);
    Info.Delta = {20, 20};
    G->BeginHandleMove();
    G->UpdateHandleMove(Info);
    // The group started 400 wide because L reaches x = 400, so a wider group shows that the drag
    // was applied.
    QVERIFY(G->Width() > 400);
    // Only a line leading to an unselected block, without RequiresConnections, loses its outside
    // anchor.
    QCOMPARE(L->TargetLinkPoint()->AnchorLink() != nullptr, StaysAnchored);
  }

  void cursorStepsPlaceTheMembersCursors() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    TDiagramLine* L = F.Line("L", {50, 50}, {100, 100});
    TGroupBlock* Inner = F.Group("Inner", {B, L});
    TGroupBlock* G = F.Group("G", {A, Inner});
    G->BeginMove();
    TControlMoveInfo Info;
    // caPositionCursor moves only the cursor rectangles and temporary handles; caMoved then
    // applies the same delta to the real bounds.
    Info.Action = caPositionCursor;
    Info.Delta = {10, 20};
    G->UpdateMove(Info);
    COMPARE_SQUARE(A->CursorRect(), (TSquare{10, 20, 60, 70}));
    COMPARE_SQUARE(B->CursorRect(), (TSquare{110, 120, 160, 170}));
    // L's target temp handle moves from (100, 100) by (10, 20); it is reached through Inner, one
    // level down.
    QCOMPARE(L->TempHandles()->Items(1)->OrPoint(), (TDot{110, 120}));
    // Only the cursors moved.
    COMPARE_SQUARE(A->BoundsRect(), (TSquare{0, 0, 50, 50}));
    COMPARE_SQUARE(G->BoundsRect(), (TSquare{0, 0, 150, 150}));
    Info.Action = caMoved;
    G->UpdateMove(Info);
    COMPARE_SQUARE(B->BoundsRect(), (TSquare{110, 120, 160, 170}));
    // After caMoved, L's source end moves from (50, 50) to (60, 70).
    QCOMPARE(L->Handles()->Items(0)->OrPoint(), (TDot{60, 70}));
  }

  // ---------------------------------------------------------------- selection follows the group

  void selectingAGroupSelectsItsMembers() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 0, 150, 50});
    TDiagramBlock* C = F.Block("C", {200, 0, 250, 50});
    TGroupBlock* Inner = F.Group("Inner", {A, B});
    TGroupBlock* Outer = F.Group("Outer", {Inner, C});
    int Changed = 0;
    F.Diagram->OnSelectionChanged = [&Changed](TPersistent*) { ++Changed; };
    Outer->SetSelected(true);
    // Five are selected (Outer, Inner, A, B and C), but counting without the ones selected only as
    // members gives 1. The change is reported once, not once per member.
    QCOMPARE(F.Diagram->SelectedCount(), 5);
    QCOMPARE(F.Diagram->SelectedCount(cfIgnoreAsMembers), 1);
    QCOMPARE(Changed, 1);
    Outer->SetSelected(false);
    QCOMPARE(F.Diagram->SelectedCount(), 0);
    // A member added to a selected group joins the selection.
    Outer->SetSelected(true);
    TDiagramBlock* D = F.Block("D", {300, 0, 350, 50});
    // A member added to a selected group is selected and marked as a member as it joins.
    Outer->Members()->Add(D);
    QVERIFY(D->Selected() && D->AsMember());
  }

  // ---------------------------------------------------------------- streams

  void groupsRoundTripThroughSnapshots_data() {
    QTest::addColumn<int>("Form");
    // The form is passed as int and cast back to TStreamForm on each use.
    QTest::newRow("binary") << int(TStreamForm::sfBinary);
    QTest::newRow("text") << int(TStreamForm::sfText);
  }
  void groupsRoundTripThroughSnapshots() {
    QFETCH(int, Form);
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    TDiagramLine* L = F.Line("L", {50, 50}, {100, 100});
    TDiagramBlock* C = F.Block("C", {300, 0, 320, 20});
    TGroupBlock* Inner = F.Group("Inner", {A, B, L});
    TGroupBlock* Outer = F.Group("Outer", {C, Inner});
    // Angle and string data are set on the outer group so the round trip covers group properties,
    // not only membership.
    Outer->SetAngle(30);
    Outer->SetStringData("data");
    const TSquare OuterRect = Outer->BoundsRect(), ARect = A->BoundsRect();
    const QByteArray Data = DiagramSnapshot(F.Diagram, TStreamForm(Form));

    TFixture G;
    ReadDiagramSnapshot(G.Diagram, Data, TStreamForm(Form));
    auto* Outer2 = dynamic_cast<TGroupBlock*>(G.Diagram->FindDControl("Outer"));
    auto* Inner2 = dynamic_cast<TGroupBlock*>(G.Diagram->FindDControl("Inner"));
    QVERIFY(Outer2 && Inner2);
    QCOMPARE(Outer2->MemberCount(), 2);
    QCOMPARE(Outer2->Member(0)->Name(), QString("C"));
    // Reading rebuilds members in their written order and resolves the nested group to the newly
    // read Inner control.
    QCOMPARE(Outer2->Member(1), Inner2);
    QStringList Names;
    for (int I = 0; I < Inner2->MemberCount(); ++I) Names << Inner2->Member(I)->Name();
    QCOMPARE(Names.join(","), QString("A,B,L"));
    QCOMPARE(G.Diagram->FindDControl("A")->MasterGroup(), Outer2);
    QCOMPARE(Outer2->Angle(), 30.0);
    QCOMPARE(Outer2->StringData(), QString("data"));
    COMPARE_SQUARE(Outer2->BoundsRect(), OuterRect);
    COMPARE_SQUARE(dynamic_cast<TCustomDiagramBlock*>(G.Diagram->FindDControl("A"))->BoundsRect(),
                   ARect);
    // Written again, the same bytes.
    QCOMPARE(DiagramSnapshot(G.Diagram, TStreamForm(Form)), Data);
  }

  void unknownMemberNameLeavesTheGroupWithoutIt() {
    TFixture F;
    TDiagramBlock* A = F.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = F.Block("B", {100, 100, 150, 150});
    F.Group("G", {A, B});
    QByteArray Text = DiagramSnapshot(F.Diagram, TStreamForm::sfText);
    // The member reference may be written in either of two forms, so the test accepts both and
    // replaces both.
    QVERIFY(Text.contains("DControl = __QZOwner___.B") || Text.contains("DControl = B"));
    Text.replace("DControl = __QZOwner___.B", "DControl = __QZOwner___.Nobody");
    Text.replace("DControl = B", "DControl = Nobody");
    TFixture G;
    ReadDiagramSnapshot(G.Diagram, Text, TStreamForm::sfText);
    auto* G2 = dynamic_cast<TGroupBlock*>(G.Diagram->FindDControl("G"));
    QVERIFY(G2);
    QStringList Names;
    for (int I = 0; I < G2->MemberCount(); ++I)
      Names << (G2->Member(I) ? G2->Member(I)->Name() : QString("<empty>"));
    QVERIFY2(!Names.contains("B"), qPrintable(Names.join(",")));
    QVERIFY(Names.contains("A"));
    // B is still read as a control but belongs to no group.
    QVERIFY(!G.Diagram->FindDControl("B")->IsMember());
  }
};

// Each private slot runs as a test, and a slot ending in _data supplies the rows for the slot of
// the same name.
QTEST_MAIN(TestGroup)
#include "tst_group.moc"
