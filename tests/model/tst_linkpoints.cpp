/*
 * Tests link points: how an end attaches to another control's point in either order of anchor and
 * index, with the diagram's added and removed events and the owning control's callbacks; how ends
 * are released when anchors, points or controls go away; rotated orientation, style, acceptance
 * rules, collapsing nodes, and drawing. TFixture builds a diagram that logs link events as text
 * and makes blocks, lines and TProbe controls, which log what their own points report. TSurface
 * paints onto a white image and reports the box of changed pixels. Expected strings use generated
 * names such as DiagramBlock1.
 */
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "platform/Canvas.h"
#include "render/DgrClasses.h"
#include "StubControl.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <memory>

// Registered so the graphic library can be a data column in drawAfterAHandlerThatDraws.
Q_DECLARE_METATYPE(TDgrGraphicLib)

namespace {

// A control that records what its link points tell it.
class TProbe : public TStubControl {
 public:
  using TStubControl::TStubControl;
  // Both run here, while the object is still a TProbe, so any virtual calls they make still reach
  // the overrides below instead of the base class's.
  ~TProbe() override {
    Destroying();
    DetachFromDiagram();
  }
  // Entries read "anchor N", "moved N" or "removed N", where N is the index of the probe's own
  // point that was told.
  QStringList Log;
  // Runs inside LinkedAnchorChanged.
  std::function<void(TLinkPoint*, TAnchorChange)> OnLinked;

  // One SetAnchorLink logs this twice, as ownerIsToldOfEveryAnchorChange expects.
  void AnchorLinkChanged(TLinkPoint* P) override { Log << QString("anchor %1").arg(P->Index()); }
  void LinkedAnchorChanged(TLinkPoint* P, TAnchorChange C) override {
    // Any change other than acPosition is logged as a removal.
    Log << QString("%1 %2").arg(C == acPosition ? "moved" : "removed").arg(P->Index());
    if (OnLinked) OnLinked(P, C);
  }
};

// The two ends of a line, whatever the line class creates by itself.
TLinkPoint* End(TCustomDiagramLine* L, int I) {
  while (L->LinkPoints()->Count() < 2) L->LinkPoints()->Add();
  return L->LinkPoints()->Items(I);
}

struct TFixture {
  // Window is declared first, so it is built before Diagram takes its address as owner.
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get());
  // Link events as "added Control Line.Index" or "removed Control Line.Index", where Index is the
  // line's end.
  QStringList Events;

  TFixture() {
    Diagram->OnLinkAdded = [this](TPersistent*, TDiagramControl* C, TCustomDiagramLine* L,
                                  TLinkPoint* P) {
      Events << QString("added %1 %2.%3").arg(C->Name(), L->Name()).arg(P->Index());
    };
    Diagram->OnLinkRemoved = [this](TPersistent*, TDiagramControl* C, TCustomDiagramLine* L,
                                    TLinkPoint* P) {
      Events << QString("removed %1 %2.%3").arg(C->Name(), L->Name()).arg(P->Index());
    };
  }
  TDiagramBlock* Block(int Points = 4) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetDiagram(Diagram);
    // Points go in at x = 0, 25, 50, 75 with y = 50, in the block's scaled coordinates.
    for (int I = 0; I < Points; ++I) B->LinkPoints()->Add(25.0 * I, 50);
    return B;
  }
  TDiagramLine* Line() {
    auto* L = new TDiagramLine(Window.get());
    L->SetDiagram(Diagram);
    // Makes sure the line's two ends exist as soon as it is created.
    End(L, 0);
    return L;
  }
  TProbe* Probe(int Points = 2) {
    auto* P = new TProbe(Window.get());
    P->SetDiagram(Diagram);
    // A probe made with Points = 0 gets its points from the caller.
    for (int I = 0; I < Points; ++I) P->LinkPoints()->Add();
    return P;
  }
};

// The anchored list of point I of C, as "Control.Index" entries.
QStringList AnchoredOf(TDiagramControl* C, int I) {
  QStringList R;
  for (TLinkPoint* P : C->LinkPoints()->Items(I)->Anchoreds())
    R << QString("%1.%2").arg(P->DControl()->Name()).arg(P->Index());
  return R;
}

// A white image the classic canvas paints on.
struct TSurface {
  // RGB32 keeps an alpha byte of 0xFF, which At masks off so pixels compare as plain 0xRRGGBB.
  QImage Image{40, 40, QImage::Format_RGB32};
  TCanvas Canvas;
  TSurface() {
    Image.fill(Qt::white);
    // Painting starts here; each slot calls EndPaint before reading pixels.
    Canvas.BeginPaint(&Image);
  }
  QRgb At(int X, int Y) const { return Image.pixel(X, Y) & 0xFFFFFF; }
  QRect Changed() const {
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) != 0xFFFFFF) Box |= QRect(X, Y, 1, 1);
    return Box;
  }
};

}  // namespace

class TestLinkPoints : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- anchoring

  void anchorThenIndexAttachesOnce() {
    TFixture F;
    TDiagramBlock* B = F.Block();
    TDiagramLine* L = F.Line();
    TLinkPoint* E = End(L, 1);
    E->SetAnchor(B);
    // An anchor without an index attaches to no point: no link, no list entry, no event.
    QCOMPARE(E->AnchorLink(), nullptr);
    QCOMPARE(AnchoredOf(B, 0), QStringList());
    QVERIFY(F.Events.isEmpty());
    E->SetAnchorIndex(2);
    QCOMPARE(E->AnchorLink(), B->LinkPoints()->Items(2));
    QCOMPARE(AnchoredOf(B, 2), QStringList{"DiagramLine1.1"});
    // The event names the block, then the line and its end index.
    QCOMPARE(F.Events, QStringList{"added DiagramBlock1 DiagramLine1.1"});
  }

  void indexFirstThenAnchor() {
    // The order a stream uses: the index waits for its anchor.
    TFixture F;
    TDiagramBlock* B = F.Block();
    TLinkPoint* E = End(F.Line(), 0);
    // While there is no anchor, the index is kept as given.
    E->SetAnchorIndex(3);
    QCOMPARE(E->AnchorIndex(), 3);
    E->SetAnchor(B);
    QCOMPARE(E->AnchorLink(), B->LinkPoints()->Items(3));
    // Exactly one added event, fired when the anchor arrives.
    QCOMPARE(F.Events.size(), 1);
  }

  void indexOutOfRangeBecomesMinusOne_data() {
    QTest::addColumn<bool>("AnchorFirst");
    QTest::addColumn<int>("Index");
    // The block has points 0 to 3, so 4 is the first index out of range; in either order the index
    // ends at -1 and the anchor is kept.
    QTest::newRow("index after anchor, beyond") << true << 4;
    QTest::newRow("index after anchor, far") << true << 1000;
    QTest::newRow("anchor after index, beyond") << false << 4;
  }
  void indexOutOfRangeBecomesMinusOne() {
    QFETCH(bool, AnchorFirst);
    QFETCH(int, Index);
    TFixture F;
    TDiagramBlock* B = F.Block(4);
    TLinkPoint* E = End(F.Line(), 0);
    if (AnchorFirst) {
      E->SetAnchor(B);
      E->SetAnchorIndex(Index);
    } else {
      E->SetAnchorIndex(Index);
      E->SetAnchor(B);
    }
    QCOMPARE(E->AnchorIndex(), -1);
    QCOMPARE(E->Anchor(), B);
    QCOMPARE(E->AnchorLink(), nullptr);
    QVERIFY(F.Events.isEmpty());
  }

  void reanchorFiresRemovedThenAdded() {
    TFixture F;
    TDiagramBlock* B = F.Block();
    TLinkPoint* E = End(F.Line(), 0);
    E->SetAnchorLink(B->LinkPoints()->Items(0));
    F.Events.clear();
    // Changing only the index on the same block detaches before it attaches again, so removed
    // comes first.
    E->SetAnchorIndex(1);
    QCOMPARE(F.Events, (QStringList{"removed DiagramBlock1 DiagramLine1.0",
                                    "added DiagramBlock1 DiagramLine1.0"}));
    QCOMPARE(AnchoredOf(B, 0), QStringList());
    QCOMPARE(AnchoredOf(B, 1), QStringList{"DiagramLine1.0"});
    F.Events.clear();
    // Clearing the link clears the anchor and the index too.
    E->SetAnchorLink(nullptr);
    QCOMPARE(F.Events, QStringList{"removed DiagramBlock1 DiagramLine1.0"});
    QCOMPARE(E->Anchor(), nullptr);
    QCOMPARE(E->AnchorIndex(), -1);
  }

  void ownerIsToldOfEveryAnchorChange() {
    TFixture F;
    TDiagramBlock* B = F.Block();
    TProbe* P = F.Probe();
    P->LinkPoints()->Items(1)->SetAnchorLink(B->LinkPoints()->Items(2));
    QCOMPARE(P->Log, (QStringList{"anchor 1", "anchor 1"}));
    // A probe is no line: its points join the list, but no link events fire.
    QCOMPARE(AnchoredOf(B, 2), QStringList{P->Name() + ".1"});
    QVERIFY(F.Events.isEmpty());
  }

  // ---------------------------------------------------------------- anchors going away

  void blockLeavingDiagramReleasesEnds() {
    TFixture F;
    TDiagramBlock* B = F.Block();
    TProbe* P = F.Probe();
    // Both probe points are attached; B leaving the diagram must release each one.
    P->LinkPoints()->Items(0)->SetAnchorLink(B->LinkPoints()->Items(0));
    P->LinkPoints()->Items(1)->SetAnchorLink(B->LinkPoints()->Items(3));
    P->Log.clear();
    B->SetDiagram(nullptr);
    for (int I = 0; I < 2; ++I) {
      QCOMPARE(P->LinkPoints()->Items(I)->Anchor(), nullptr);
      QCOMPARE(P->LinkPoints()->Items(I)->AnchorIndex(), -1);
    }
    // contains is used because only which points were told matters here, not the order.
    QVERIFY(P->Log.contains("removed 0"));
    QVERIFY(P->Log.contains("removed 1"));
    QCOMPARE(AnchoredOf(B, 0), QStringList());
  }

  void blockMoveTellsEnds() {
    TFixture F;
    TDiagramBlock* B = F.Block();
    TProbe* P = F.Probe();
    P->LinkPoints()->Items(0)->SetAnchorLink(B->LinkPoints()->Items(1));
    P->Log.clear();
    B->SetLeft(30);
    // Only point 0 is attached, so only it is told of the move.
    QCOMPARE(P->Log, QStringList{"moved 0"});
  }

  void notifyingAgainFromInsideIsIgnored() {
    TFixture F;
    TDiagramBlock* B = F.Block();
    TProbe* P = F.Probe();
    P->LinkPoints()->Items(0)->SetAnchorLink(B->LinkPoints()->Items(1));
    P->Log.clear();
    int Calls = 0;
    P->OnLinked = [&](TLinkPoint*, TAnchorChange) {
      // The first call notifies again from inside; the nested call must not reach the probe, or
      // Calls would become 2.
      if (++Calls == 1) B->NotifyAnchoreds(acPosition);
    };
    B->NotifyAnchoreds(acPosition);
    QCOMPARE(Calls, 1);
  }

  void freeingPointReleasesItsEndsAndKeepsOthersOnTheirPoints() {
    TFixture F;
    TDiagramBlock* B = F.Block(4);
    TDiagramLine* L1 = F.Line();
    TDiagramLine* L2 = F.Line();
    End(L1, 1)->SetAnchorLink(B->LinkPoints()->Items(1));
    End(L2, 1)->SetAnchorLink(B->LinkPoints()->Items(3));
    TLinkPoint* Third = B->LinkPoints()->Items(3);
    // Deleting point 1 of four releases L1's end, which was on it, and renumbers the later points,
    // so Third goes from index 3 to 2.
    delete B->LinkPoints()->Items(1);
    QCOMPARE(End(L1, 1)->Anchor(), nullptr);
    QCOMPARE(End(L1, 1)->AnchorIndex(), -1);
    QCOMPARE(End(L2, 1)->AnchorIndex(), 2);
    QCOMPARE(End(L2, 1)->AnchorLink(), Third);
    // Deleting point 0 renumbers again: Third is now index 1, and L2 still holds the same point.
    delete B->LinkPoints()->Items(0);
    QCOMPARE(End(L2, 1)->AnchorIndex(), 1);
    QCOMPARE(End(L2, 1)->AnchorLink(), Third);
    // Moving the end off the point leaves the point's list correctly.
    End(L2, 1)->SetAnchorLink(nullptr);
    QVERIFY(Third->Anchoreds().empty());
  }

  void destroyingAnchorsNeverLeavesDanglingEnds() {
    // Runs under the address sanitizer: every end below must forget the
    // control that goes away, attached to a point or not.
    TFixture F;
    TDiagramBlock* Free = F.Block(2);
    Free->SetDiagram(nullptr);  // no diagram: no removal notification on the way out
    TDiagramBlock* Pending = F.Block(2);
    TDiagramLine* L = F.Line();
    End(L, 0)->SetAnchorLink(Free->LinkPoints()->Items(1));
    End(L, 1)->SetAnchor(Pending);  // index still -1: not in any list
    delete Free;
    delete Pending;
    // Both ends forget their anchors, though Free had no diagram and Pending had no point
    // attached.
    QCOMPARE(End(L, 0)->Anchor(), nullptr);
    QCOMPARE(End(L, 1)->Anchor(), nullptr);
    QCOMPARE(End(L, 1)->AnchorIndex(), -1);
    // And the other way round: a line going away leaves the block's lists.
    TDiagramBlock* B = F.Block(2);
    End(L, 0)->SetAnchorLink(B->LinkPoints()->Items(0));
    delete L;
    QVERIFY(B->LinkPoints()->Items(0)->Anchoreds().empty());
    B->SetLeft(10);  // would reach the freed line if it were still listed
  }

  // ---------------------------------------------------------------- orientation and style

  void realOrientation_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Orientation");
    QTest::addColumn<int>("Expected");
    // Rows turn the block by quarter turns clockwise, rounding at 45 degrees: 44.9 keeps up, 45
    // gives right, 315 rounds to a full turn. Down turned 270 degrees passes left and up to reach
    // right; horizontal and vertical swap on odd quarter turns, and none never changes.
    QTest::newRow("0 up") << 0.0 << int(aoUp) << int(aoUp);
    QTest::newRow("44.9 up") << 44.9 << int(aoUp) << int(aoUp);
    QTest::newRow("45 up") << 45.0 << int(aoUp) << int(aoRight);
    QTest::newRow("90 up") << 90.0 << int(aoUp) << int(aoRight);
    QTest::newRow("90 left") << 90.0 << int(aoLeft) << int(aoUp);
    QTest::newRow("90 horz") << 90.0 << int(aoHorz) << int(aoVert);
    QTest::newRow("180 down") << 180.0 << int(aoDown) << int(aoUp);
    QTest::newRow("180 right") << 180.0 << int(aoRight) << int(aoLeft);
    QTest::newRow("270 up") << 270.0 << int(aoUp) << int(aoLeft);
    QTest::newRow("270 vert") << 270.0 << int(aoVert) << int(aoHorz);
    QTest::newRow("314.9 down") << 314.9 << int(aoDown) << int(aoRight);
    QTest::newRow("315 up") << 315.0 << int(aoUp) << int(aoUp);
    QTest::newRow("90 none") << 90.0 << int(aoNone) << int(aoNone);
  }
  void realOrientation() {
    QFETCH(double, Angle);
    QFETCH(int, Orientation);
    QFETCH(int, Expected);
    TFixture F;
    TDiagramBlock* B = F.Block(1);
    B->SetAngle(Angle);
    TLinkPoint* P = B->LinkPoints()->Items(0);
    // The orientation is stored after the angle is set; RealOrientation applies the block's
    // rotation to it.
    P->SetOrientation(TAnchorOrientation(Orientation));
    QCOMPARE(int(P->RealOrientation()), Expected);
  }

  void styleNeedsDiagram() {
    TFixture F;
    TDiagramBlock* B = F.Block(1);
    // The block's style reaches its points only while it is in a diagram; out of one they fall
    // back to the cross.
    B->SetLinkPointStyle(ptDiamond);
    QCOMPARE(B->LinkPoints()->Items(0)->Style(), ptDiamond);
    B->SetDiagram(nullptr);
    QCOMPARE(B->LinkPoints()->Items(0)->Style(), ptCross);
    TLinkPoints Loose(nullptr);
    // A list with no control keeps coordinates as given: (3, 4) is not scaled by any block.
    QCOMPARE(Loose.Add(3, 4)->DiagramPoint(), (TDot{3, 4}));
    QCOMPARE(Loose.Items(0)->Style(), ptCross);
  }

  void assignCopiesPositionOnly() {
    TLinkPoints A(nullptr), B(nullptr);
    TLinkPoint* S = A.Add(7, 8, aoLeft);
    S->SetVisible(false);
    TLinkPoint* D = B.Add();
    // Assign takes the position but leaves the orientation at none and the point visible.
    D->Assign(S);
    QCOMPARE(D->OrPoint(), (TDot{7, 8}));
    QCOMPARE(D->Orientation(), aoNone);
    QVERIFY(D->Visible());
  }

  // ---------------------------------------------------------------- acceptance

  void acceptAnchorByConstraint_data() {
    QTest::addColumn<int>("Constraint");
    QTest::addColumn<int>("End");
    QTest::addColumn<bool>("Expected");
    // End 0 is the source and 1 the target; each constraint admits the ends its name says, and
    // lcNone admits neither.
    QTest::newRow("all source") << int(lcAll) << 0 << true;
    QTest::newRow("all target") << int(lcAll) << 1 << true;
    QTest::newRow("source-only source") << int(lcSourceOnly) << 0 << true;
    QTest::newRow("source-only target") << int(lcSourceOnly) << 1 << false;
    QTest::newRow("target-only source") << int(lcTargetOnly) << 0 << false;
    QTest::newRow("target-only target") << int(lcTargetOnly) << 1 << true;
    QTest::newRow("none") << int(lcNone) << 0 << false;
  }
  void acceptAnchorByConstraint() {
    QFETCH(int, Constraint);
    QFETCH(int, End);
    QFETCH(bool, Expected);
    TFixture F;
    TDiagramBlock* B = F.Block(1);
    TLinkPoint* A = B->LinkPoints()->Items(0);
    A->SetLinkConstraint(TLinkConstraint(Constraint));
    TDiagramLine* L = F.Line();
    // QFETCH made a local int named End that hides the helper, so :: is needed to reach it.
    QCOMPARE(F.Diagram->AcceptAnchor(::End(L, End), A), Expected);
  }

  void acceptAnchorPermissionsAndHandler() {
    TFixture F;
    TDiagramBlock* B = F.Block(1);
    TLinkPoint* A = B->LinkPoints()->Items(0);
    TLinkPoint* E = End(F.Line(), 0);
    // A null end is accepted outright.
    QVERIFY(F.Diagram->AcceptAnchor(nullptr, A));
    B->SetRestrictions(ControlRestrictions({crNoLink}));
    // crNoLink on the point's control makes the diagram refuse.
    QVERIFY(!F.Diagram->AcceptAnchor(E, A));
    bool Seen = true;
    F.Diagram->OnAcceptAnchor = [&](TPersistent*, TLinkPoint*, TLinkPoint*, bool& Accept) {
      Seen = Accept;
      // Seen stores the verdict handed in, then Accept is forced true, which overrides the
      // refusal.
      Accept = true;
    };
    QVERIFY(F.Diagram->AcceptAnchor(E, A));
    QVERIFY(!Seen);  // the handler saw the verdict so far
  }

  // ---------------------------------------------------------------- collapsing

  void collapseNeedsAnchoredPoints() {
    TFixture F;
    TDiagramBlock* B = F.Block(1);
    TLinkPoint* P = B->LinkPoints()->Items(0);
    P->SetCollapsable(true);
    // Nothing is anchored to the point, so Collapse has no effect even though the point is
    // collapsable.
    P->Collapse();
    QVERIFY(!P->Collapsed());
  }

  void collapseHidesDownstreamAndExpandShowsIt() {
    // B1.0 <- L1 -> B2.0 ; B2.1 <- L2 -> B3.0
    TFixture F;
    TDiagramBlock* B1 = F.Block(1);
    TDiagramBlock* B2 = F.Block(2);
    TDiagramBlock* B3 = F.Block(1);
    TDiagramLine* L1 = F.Line();
    TDiagramLine* L2 = F.Line();
    End(L1, 0)->SetAnchorLink(B1->LinkPoints()->Items(0));
    End(L1, 1)->SetAnchorLink(B2->LinkPoints()->Items(0));
    End(L2, 0)->SetAnchorLink(B2->LinkPoints()->Items(1));
    End(L2, 1)->SetAnchorLink(B3->LinkPoints()->Items(0));
    // L1 is selected first to check that hiding it also deselects it.
    L1->SetSelected(true);
    TLinkPoint* Node = B1->LinkPoints()->Items(0);
    Node->SetCollapsable(true);
    Node->Collapse();
    QVERIFY(Node->Collapsed());
    // Every control downstream of B1's point is hidden: L1, B2 through its other point, L2 and B3.
    // B1 itself, which owns the node, stays.
    for (TDiagramControl* C :
         {(TDiagramControl*)L1, (TDiagramControl*)B2, (TDiagramControl*)L2, (TDiagramControl*)B3})
      QVERIFY2(C->Collapsed() && !C->IsVisible(), qPrintable(C->Name()));
    QVERIFY(!B1->Collapsed());
    QVERIFY(!L1->Selected());  // hidden controls drop out of the selection
    Node->Expand();
    QVERIFY(!Node->Collapsed());
    for (TDiagramControl* C :
         {(TDiagramControl*)L1, (TDiagramControl*)B2, (TDiagramControl*)L2, (TDiagramControl*)B3})
      QVERIFY(!C->Collapsed());
  }

  void collapseOfCycleChangesNothing() {
    // B1.0 <- L1 -> B2.0 ; B2.1 <- L2 -> B1.1: the walk comes back to B1.
    TFixture F;
    TDiagramBlock* B1 = F.Block(2);
    TDiagramBlock* B2 = F.Block(2);
    TDiagramLine* L1 = F.Line();
    TDiagramLine* L2 = F.Line();
    End(L1, 0)->SetAnchorLink(B1->LinkPoints()->Items(0));
    End(L1, 1)->SetAnchorLink(B2->LinkPoints()->Items(0));
    End(L2, 0)->SetAnchorLink(B2->LinkPoints()->Items(1));
    End(L2, 1)->SetAnchorLink(B1->LinkPoints()->Items(1));
    // This node is not marked collapsable; automatic nodes are switched on instead. Because the
    // walk from B1 returns to B1, the collapse must change nothing.
    F.Diagram->SetAutomaticNodes(true);
    TLinkPoint* Node = B1->LinkPoints()->Items(0);
    Node->Collapse();
    QVERIFY(!Node->Collapsed());
    QVERIFY(!B2->Collapsed() && !L1->Collapsed() && !L2->Collapsed());
  }

  void loadingStoresCollapsedAsIs() {
    TFixture F;
    TDiagramBlock* B = F.Block(1);
    TLinkPoints Loose(nullptr);
    Loose.Add()->SetCollapsed(true);  // no control: stored as given
    QVERIFY(Loose.Items(0)->Collapsed());
    B->LinkPoints()->Items(0)->SetCollapsed(true);  // a control, nothing anchored
    // With a control, the rule of Collapse applies: nothing is anchored, so the flag is not kept.
    QVERIFY(!B->LinkPoints()->Items(0)->Collapsed());
  }

  // ---------------------------------------------------------------- drawing

  void drawStyles_data() {
    QTest::addColumn<int>("Style");
    QTest::addColumn<QRect>("Box");
    QTest::addColumn<QPoint>("Inside");
    // A point at (10, 10) draws a 5 x 5 box around it and a diamond draws 7 x 7; none and implicit
    // draw nothing, so the box stays empty.
    QTest::newRow("ellipse") << int(ptEllipse) << QRect(8, 8, 5, 5) << QPoint(10, 10);
    QTest::newRow("rectangle") << int(ptRectangle) << QRect(8, 8, 5, 5) << QPoint(10, 10);
    QTest::newRow("diamond") << int(ptDiamond) << QRect(7, 7, 7, 7) << QPoint(10, 10);
    QTest::newRow("cross") << int(ptCross) << QRect(8, 8, 5, 5) << QPoint(10, 10);
    QTest::newRow("none") << int(ptNone) << QRect() << QPoint(10, 10);
    QTest::newRow("implicit") << int(ptImplicit) << QRect() << QPoint(10, 10);
  }
  void drawStyles() {
    QFETCH(int, Style);
    QFETCH(QRect, Box);
    QFETCH(QPoint, Inside);
    TFixture F;
    F.Diagram->SetIgnoreScreenDPI(true);
    F.Diagram->SetGraphicLib(dglGDI);
    TProbe* P = F.Probe(0);
    // The style is set before the point is added, and the point is drawn with it.
    P->SetLinkPointStyle(TLinkPointStyle(Style));
    P->LinkPoints()->Add(10, 10);
    TSurface S;
    P->PaintControl(&S.Canvas, nullptr);
    S.Canvas.EndPaint();
    QCOMPARE(S.Changed(), Box);
    // A drawn style also has to mark the point itself, not just a frame around it.
    if (!Box.isEmpty()) QVERIFY(S.At(Inside.x(), Inside.y()) != 0xFFFFFF);
  }

  // A 40 x 40 block on the classic canvas whose first link point is a node at
  // its centre, (20, 20): collapsable, with a line anchored to it.
  static TDiagramBlock* BlockWithNode(TFixture& F) {
    F.Diagram->SetIgnoreScreenDPI(true);
    F.Diagram->SetGraphicLib(dglGDI);
    TDiagramBlock* B = F.Block(0);
    B->SetGraphicLib(dglGDI);
    B->SetWidth(40);
    B->SetHeight(40);
    TLinkPoint* Node = B->LinkPoints()->Add(50, 50);
    Node->SetCollapsable(true);
    End(F.Line(), 0)->SetAnchorLink(Node);
    return B;
  }

  void drawNodesAndFilters() {
    TFixture F;
    TDiagramBlock* B = BlockWithNode(F);
    // Each paint starts from a fresh white surface and returns a copy of its image.
    auto Paint = [&] {
      TSurface S;
      B->PaintControl(&S.Canvas, nullptr);
      S.Canvas.EndPaint();
      return S.Image.copy();
    };
    QImage Img = Paint();
    auto At = [&](int X, int Y) { return Img.pixel(X, Y) & 0xFFFFFF; };
    // The node's gray box spans 16 to 24 on both axes around (20, 20).
    QCOMPARE(At(16, 16), 0x808080u);  // gray box corner
    QCOMPARE(At(24, 24), 0x808080u);
    // A black minus crosses the centre while the node is expanded; a plus would also mark (20,
    // 18).
    QCOMPARE(At(18, 20), 0u);         // minus sign
    QCOMPARE(At(20, 18), 0xFFFFFFu);  // no vertical stroke while expanded
    // With link points hidden the node still shows; off screen nothing does.
    F.Diagram->SetShowLinkPoints(false);
    Img = Paint();
    QCOMPARE(At(16, 16), 0x808080u);
    // Under the bitmap paint style even the node is left out.
    F.Diagram->SetPaintStyle(psBitmap);
    Img = Paint();
    QCOMPARE(At(16, 16), 0xFFFFFFu);
    // Back to the screen style, so the handler below is what hides the node.
    F.Diagram->SetPaintStyle(psScreen);
    // A handler that draws the point itself stops the default drawing.
    int Calls = 0;
    F.Diagram->OnDrawLinkPoint = [&](TPersistent*, TCanvas*, TLinkPoint*, TPoint At, bool& Done) {
      ++Calls;
      // The handler gets the point in canvas pixels: the block's centre.
      QCOMPARE(At, (TPoint{20, 20}));
      Done = true;
    };
    Img = Paint();
    QCOMPARE(Calls, 1);
    QCOMPARE(At(16, 16), 0xFFFFFFu);
  }

  // A node comes out on top of a point drawn after it; a point's cross stays
  // where no node covers it.
  void nodesAreDrawnOverLaterPoints() {
    TFixture F;
    TDiagramBlock* B = BlockWithNode(F);
    B->LinkPoints()->Add(55, 50);  // a cross at (22, 20), over the node's box
    B->LinkPoints()->Add(25, 25);  // a cross at (10, 10), alone
    TSurface S;
    B->PaintControl(&S.Canvas, nullptr);
    S.Canvas.EndPaint();
    QCOMPARE(S.At(21, 19), 0xFFFFFFu);  // inside the box: the node's white
    QCOMPARE(S.At(16, 16), 0x808080u);
    QVERIFY(S.At(9, 9) != 0xFFFFFFu);  // the lone cross
  }

  // A handler may draw on the classic canvas between the points, in a raster
  // mode of its own; the points after it are drawn as if it had not.
  void drawAfterAHandlerThatDraws_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    // The engine row paints through a paint engine wrapped around the same canvas; the classic row
    // passes none.
    QTest::newRow("classic canvas") << dglGDI;
    QTest::newRow("engine") << dglGDIPlus;
  }
  void drawAfterAHandlerThatDraws() {
    QFETCH(TDgrGraphicLib, Lib);
    TFixture F;
    F.Diagram->SetIgnoreScreenDPI(true);
    F.Diagram->SetGraphicLib(Lib);
    TDiagramBlock* B = F.Block(0);
    B->SetGraphicLib(Lib);
    B->SetWidth(40);
    B->SetHeight(40);
    B->LinkPoints()->Add(25, 50);  // (10, 20)
    B->LinkPoints()->Add(75, 50);  // (30, 20)
    int Calls = 0;
    F.Diagram->OnDrawLinkPoint = [&](TPersistent*, TCanvas* C, TLinkPoint*, TPoint At, bool&) {
      ++Calls;
      // The handler leaves the pen inverting and the brush clear, and never sets Done, so each
      // point is still drawn by default as well.
      C->Pen()->SetMode(pmNot);
      C->Brush()->SetStyle(bsClear);
      // The frame runs from 6 to 10 below the point and from 2 left to 3 right, so its top edge
      // passes (X, 26) and turns the white there black.
      C->Rectangle(At.X - 2, At.Y + 6, At.X + 3, At.Y + 10);
    };
    TSurface S;
    {
      std::unique_ptr<TDgrPaintEngine> Engine(
          Lib == dglGDI ? nullptr : CreatePaintEngine(Lib, &S.Canvas, TRect{0, 0, 40, 40}));
      B->PaintControl(&S.Canvas, Engine.get());
    }
    S.Canvas.EndPaint();
    // One handler call per point.
    QCOMPARE(Calls, 2);
    for (const int X : {10, 30}) {
      int Blue = 0, Dark = 0;
      // A 5 x 5 window around each cross: at least three clearly blue pixels and no dark ones show
      // that the cross kept its own colour, not the handler's inverting pen.
      for (int Y = 18; Y <= 22; ++Y)
        for (int PX = X - 2; PX <= X + 2; ++PX) {
          const QRgb C = S.At(PX, Y);
          Blue += qBlue(C) > qRed(C) + 60;
          Dark += qBlue(C) < 60;
        }
      QVERIFY2(Blue >= 3 && Dark == 0,
               qPrintable(QString("cross at %1: %2 blue, %3 dark").arg(X).arg(Blue).arg(Dark)));
      QCOMPARE(S.At(X, 26), 0u);  // the handler's inverted frame
    }
  }
};

QTEST_MAIN(TestLinkPoints)
#include "tst_linkpoints.moc"
