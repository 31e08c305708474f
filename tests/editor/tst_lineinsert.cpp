// Each line button of the toolbar places its line through the editor: by a
// drag between two blocks' link points, or, for the poly line, by clicks and
// a double click.
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/LineKinds.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "toolbar/ControlRegistry.h"
#include "toolbar/DiagramToolBar.h"

#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Compares two points within a millionth on each axis, for end points computed in floating point.
bool Near(TDot A, TDot B) {
  return std::abs(A.X - B.X) < 1e-6 && std::abs(A.Y - B.Y) < 1e-6;
}

// A shown editor at 96 dots per inch with a toolbar, and two blocks: A's link
// point 0 at (100, 50) leaves right, B's at (300, 250) leaves left.
struct TFixture {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;
  TDiagramToolBar* Bar;
  TDiagramBlock* A;
  TDiagramBlock* B;
  // Mouse buttons held down, kept up to date by Press and Release so that Move can report them
  // while dragging.
  Qt::MouseButtons Buttons;

  // The diagram sits 40 pixels below the host's top and ignores the screen's dots per inch; the
  // host is shown and waited for so that mouse events reach it.
  TFixture() {
    Window->SetName("Form1");
    Host->resize(500, 440);
    Diagram = new TdgDiagram(Window.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 40, 500, 400);
    Bar = new TDiagramToolBar(nullptr, Host.get());
    Bar->SetDiagram(Diagram);
    A = AddBlock({0, 0, 100, 100}, {100, 50}, aoRight);
    B = AddBlock({300, 200, 400, 300}, {0, 50}, aoLeft);
    Host->show();
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
  }
  // Link point coordinates are relative to the block: A's (100, 50) on a block at (0, 0) lies at
  // (100, 50) in the diagram, and B's (0, 50) on a block at (300, 200) lies at (300, 250).
  TDiagramBlock* AddBlock(TSquare R, TDot APoint, TAnchorOrientation AOr) {
    auto* Block = new TDiagramBlock(Window.get());
    Block->SetBoundsRect(R);
    Block->LinkPoints()->Add(APoint.X, APoint.Y, AOr);
    Block->SetDiagram(Diagram);
    return Block;
  }
  // Finds a toolbar button by its tool tip, or returns null when none matches.
  QToolButton* Button(const QString& ACaption) const {
    for (int I = 0; I < Bar->ButtonCount(); ++I)
      if (Bar->ButtonAt(I)->toolTip() == ACaption) return Bar->ButtonAt(I);
    return nullptr;
  }
  // Diagram coordinates go to the canvas, are rounded to whole pixels and shifted by the client
  // origin, giving the position the mouse helpers send to the diagram widget.
  QPoint At(TDot P) const {
    const TDot C = Diagram->ClientToCanvas(P);
    return QPoint(qRound(C.X), qRound(C.Y)) + Diagram->ClientOrigin();
  }
  void Press(TDot P) {
    Buttons |= Qt::LeftButton;
    QTest::mousePress(Diagram, Qt::LeftButton, {}, At(P));
  }
  void Release(TDot P) {
    Buttons &= ~Qt::LeftButton;
    QTest::mouseRelease(Diagram, Qt::LeftButton, {}, At(P));
  }
  void DoubleClick(TDot P) { QTest::mouseDClick(Diagram, Qt::LeftButton, {}, At(P)); }
  // The move event is built by hand so that its buttons field carries Buttons, which makes a move
  // between a press and a release read as a drag.
  void Move(TDot P) {
    const QPoint Pixel = At(P);
    QMouseEvent E(QEvent::MouseMove, QPointF(Pixel), QPointF(Diagram->mapToGlobal(Pixel)),
                  Qt::NoButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
  }
  // Moves the pointer onto P before pressing, as a user's pointer would arrive there.
  void Click(TDot P) {
    Move(P);
    Press(P);
    Release(P);
  }
  TLinkPoint* PointA() const { return A->LinkPoints()->Items(0); }
  TLinkPoint* PointB() const { return B->LinkPoints()->Items(0); }
};

}  // namespace

class TestLineInsert : public QObject {
  Q_OBJECT
 private slots:
  void byDragging_data() {
    QTest::addColumn<QString>("Caption");
    QTest::addColumn<QString>("Class");
    QTest::addColumn<int>("Style");
    QTest::addColumn<int>("Handles");
    // Each row gives the tool tip, the class created, the line style and the handle count it ends
    // with: 2 for a straight line, 3 for the side line and the arc, 4 for a Bezier.
    QTest::newRow("line") << "Line"
                          << "TDiagramLine" << int(lsLine) << 2;
    QTest::newRow("side line") << "Side line"
                               << "TDiagramSideLine" << int(lsSideLine) << 3;
    QTest::newRow("arc") << "Arc"
                         << "TDiagramArc" << int(lsParabolicArc) << 3;
    QTest::newRow("bezier") << "Bezier"
                            << "TDiagramBezier" << int(lsBezier) << 4;
  }
  void byDragging() {
    QFETCH(QString, Caption);
    QFETCH(QString, Class);
    QFETCH(int, Style);
    QFETCH(int, Handles);
    TFixture F;
    QToolButton* Button = F.Button(Caption);
    QVERIFY(Button);
    QTest::mouseClick(Button, Qt::LeftButton);
    // Clicking the button arms an insert control; the drag from A's point to B's point places the
    // line and clears it.
    QVERIFY(F.Diagram->InsertDControl());
    F.Move({100, 50});
    F.Press({100, 50});
    F.Move({200, 150});
    F.Move({300, 250});
    F.Release({300, 250});
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QCOMPARE(F.Diagram->LinkCount(), 1);
    TCustomDiagramLine* L = F.Diagram->Links(0);
    QCOMPARE(QString(L->ClassInfo()->Name), Class);
    QCOMPARE(int(L->LineStyle()), Style);
    QCOMPARE(L->Handles()->Count(), Handles);
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), F.PointA());
    QCOMPARE(L->TargetLinkPoint()->AnchorLink(), F.PointB());
    QVERIFY(Near(L->Points().front(), {100, 50}));
    QVERIFY(Near(L->Points().back(), {300, 250}));
    QVERIFY(L->Selected());
    // The line is named after its class without the leading letter, plus 1, as TDiagramLine gives
    // DiagramLine1.
    QCOMPARE(L->Name(), QString(Class).mid(1) + "1");
  }

  // The side line stays square when a block it joins is dragged.
  void sideLineStaysSquare() {
    TFixture F;
    QTest::mouseClick(F.Button("Side line"), Qt::LeftButton);
    F.Move({100, 50});
    F.Press({100, 50});
    F.Move({300, 250});
    F.Release({300, 250});
    TCustomDiagramLine* L = F.Diagram->Links(0);
    // True only when every segment is horizontal or vertical and there are at least three points,
    // so a lone diagonal or a two-point line never counts.
    auto Square = [L] {
      const TDotArray& P = L->Points();
      for (size_t I = 1; I < P.size(); ++I)
        if (P[I - 1].X != P[I].X && P[I - 1].Y != P[I].Y) return false;
      return P.size() >= 3;
    };
    QVERIFY(Square());
    // Drag block B by its middle, up and to the left of A's point.
    F.Diagram->UnselectAll();
    F.Move({350, 230});
    F.Press({350, 230});
    for (TDot P : {TDot{300, 180}, TDot{250, 100}, TDot{200, 40}}) F.Move(P);
    F.Release({200, 40});
    // B was dragged by (-150, -190), from (300, 200, 400, 300) to (150, 10, 250, 110); the line's
    // end follows B's point while its start stays on A's.
    QCOMPARE(F.B->BoundsRect(), MakeSquare(150, 10, 250, 110));
    QVERIFY(Square());
    QCOMPARE(L->Points().back(), F.PointB()->DiagramPoint());
    QCOMPARE(L->Points().front(), MakeDot(100, 50));
  }

  // The poly line: a corner per click, ended by a double click.
  void polyLineByClicks() {
    TFixture F;
    QToolButton* Button = F.Button("Poly line");
    QVERIFY(Button);
    QTest::mouseClick(Button, Qt::LeftButton);
    QVERIFY(F.Diagram->InsertDControl());
    // This tool draws by clicks rather than by a single drag.
    QCOMPARE(F.Diagram->InsertDControl()->InsertStyle(), isDraw);
    const QList<TDot> Corners{{150, 300}, {200, 330}, {260, 320}};
    for (TDot P : Corners) {
      F.Move(P);
      F.Click(P);
    }
    // The double click on the last corner ends the line without adding a fourth handle, and since
    // (150, 300) is on no link point the start is not anchored.
    F.DoubleClick(Corners.back());
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QCOMPARE(F.Diagram->LinkCount(), 1);
    auto* L = dynamic_cast<TDiagramPolyLine*>(F.Diagram->Links(0));
    QVERIFY(L);
    QList<TDot> Handles;
    for (int I = 0; I < L->Handles()->Count(); ++I) Handles << L->Handles()->Items(I)->OrPoint();
    QCOMPARE(Handles, Corners);
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), nullptr);
    QVERIFY(L->Selected());
  }

  // A poly line started on a link point ends by itself on another.
  void polyLineFromPointToPoint() {
    TFixture F;
    QTest::mouseClick(F.Button("Poly line"), Qt::LeftButton);
    // Starting on A's point and clicking B's point ends the insert on its own, with no double
    // click, after four handles.
    F.Click({100, 50});
    F.Click({200, 50});
    F.Click({200, 250});
    F.Click({300, 250});
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QCOMPARE(F.Diagram->LinkCount(), 1);
    TCustomDiagramLine* L = F.Diagram->Links(0);
    QCOMPARE(L->SourceLinkPoint()->AnchorLink(), F.PointA());
    QCOMPARE(L->TargetLinkPoint()->AnchorLink(), F.PointB());
    QCOMPARE(L->Handles()->Count(), 4);
    // Moving a block moves only the end on it; the corners stay.
    F.B->MoveBy(0, 20);
    // Only the target end moves, from (300, 250) to (300, 270).
    QCOMPARE(L->TargetHandle()->OrPoint(), MakeDot(300, 270));
    QCOMPARE(L->Handles()->Items(2)->OrPoint(), MakeDot(200, 250));
  }

  void lineJoinButtonPlacesAJoin() {
    TFixture F;
    QToolButton* Button = F.Button("TDiagramLineJoin");
    QVERIFY(Button);
    QTest::mouseClick(Button, Qt::LeftButton);
    // The join becomes the third block, after A and B.
    F.Click({200, 350});
    QCOMPARE(F.Diagram->BlockCount(), 3);
    auto* J = dynamic_cast<TDiagramLineJoin*>(F.Diagram->Blocks(2));
    QVERIFY(J);
    QCOMPARE(J->Width(), 20.0);
    QCOMPARE(J->Height(), 20.0);
  }
};

QTEST_MAIN(TestLineInsert)
#include "tst_lineinsert.moc"
