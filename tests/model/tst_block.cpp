/*
 * Exercises the diagram block model as a Qt Test suite: defaults and clamping setters, handle
 * placement and cursors, resizing and rotating through simulated handle drags, the move, insert
 * and cursor protocols, notifications to anchored line ends, hit testing, painting and streaming.
 * Each test builds its own TFixture, which holds a parent TComponent and a TdgDiagram; blocks and
 * lines get that component in their constructors and join the diagram through SetDiagram.
 * DragHandle fills a THandleMoveInfo and calls UpdateHandleMove directly, so no editor window or
 * mouse events are involved. Save and Load carry a whole diagram through an in-memory QBuffer in
 * text or binary form, which lets tests compare the written bytes.
 */
#include "editor/DiagramLayers.h"
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/BlockSettings.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/StringList.h"
#include "render/DgrClasses.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <cmath>
#include <memory>

// Qt can only use these types as data columns in QTest::addColumn and QFETCH once they are
// declared as metatypes.
Q_DECLARE_METATYPE(TDot)
Q_DECLARE_METATYPE(TSquare)
Q_DECLARE_METATYPE(TPoint)

namespace {

// Used by RotateBy to turn degrees into the radians that std::cos, std::sin and std::atan2 work
// in.
constexpr double Pi = 3.14159265358979323846;

// A line that records what its anchors tell it.
class TRecordingLine : public TCustomDiagramLine {
 public:
  using TCustomDiagramLine::TCustomDiagramLine;
  // Notifications in arrival order, each kept as the passed link point's index and the kind of
  // change.
  QList<QPair<int, TAnchorChange>> Changes;
  // Records each call rather than reacting to it, so tests can count what the block sent to this
  // line.
  void LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange AChangeType) override {
    Changes << qMakePair(ALinkPoint->Index(), AChangeType);
  }
  // Adds each comparison as 0 or 1; for Changes {(0, acPosition), (0, acPosition), (0,
  // acRemoval)}, Count(acPosition) gives 2.
  int Count(TAnchorChange C) const {
    int N = 0;
    for (const auto& P : Changes) N += P.second == C;
    return N;
  }
};

// Counts AfterBoundsChanged calls so anchoredEndsFollowTheBlock can check that a bounds change
// reached the hook.
class TCountingBlock : public TDiagramBlock {
 public:
  using TDiagramBlock::TDiagramBlock;
  int AfterBounds = 0;
  void AfterBoundsChanged() override { ++AfterBounds; }
};

// Everything a test creates hangs off Window; the unique_ptr deletes Window when the fixture goes
// out of scope at the end of the test.
struct TFixture {
  std::unique_ptr<TComponent> Window;
  // Raw pointer: the diagram is created with Window as its owner, and the fixture never deletes it
  // itself.
  TdgDiagram* Diagram;

  TFixture() : Window(std::make_unique<TComponent>(nullptr)) {
    Window->SetName("Form1");
    Diagram = new TdgDiagram(Window.get());
    Diagram->SetName("dgDiagram1");
  }
  // The default rectangle equals the bounds of a new block as checked in newBlockDefaults; the
  // bounds are set before the block joins the diagram.
  TDiagramBlock* AddBlock(const TSquare& R = {0, 0, 50, 50}) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }
  // A line with both link points, its source anchored to P.
  TRecordingLine* AddLineTo(TLinkPoint* P, int End = 0) {
    auto* L = new TRecordingLine(Window.get());
    // Two Add calls give the line ends 0 and 1, so End may be either; only that end is anchored,
    // and only after the line has joined the diagram.
    L->LinkPoints()->Add();
    L->LinkPoints()->Add();
    L->SetDiagram(Diagram);
    L->LinkPoints()->Items(End)->SetAnchorLink(P);
    return L;
  }
};

// Absolute tolerance, with the dot and rectangle overloads comparing field by field; positions
// that go through sine and cosine miss exact QCOMPARE by rounding.
bool Near(double A, double B, double Eps = 1e-6) {
  return std::fabs(A - B) <= Eps;
}
bool Near(TDot A, TDot B, double Eps = 1e-6) {
  return Near(A.X, B.X, Eps) && Near(A.Y, B.Y, Eps);
}
bool Near(const TSquare& A, const TSquare& B, double Eps = 1e-6) {
  return Near(A.Left, B.Left, Eps) && Near(A.Top, B.Top, Eps) && Near(A.Right, B.Right, Eps) &&
         Near(A.Bottom, B.Bottom, Eps);
}
// Str overloads only build failure messages for QVERIFY2.
QString Str(TDot P) {
  return QString("(%1, %2)").arg(P.X).arg(P.Y);
}
QString Str(const TSquare& S) {
  return QString("(%1, %2, %3, %4)").arg(S.Left).arg(S.Top).arg(S.Right).arg(S.Bottom);
}

// Delta is the handle's total move in diagram units from where the drag began; haPositionCursor
// only moves the cursor outline, and the default haMoved commits the change.
void DragHandle(TCustomDiagramBlock* B, TStretchHandle* H, TDot Delta,
                THandleMoveAction Action = haMoved) {
  THandleMoveInfo Info;
  Info.AHandle = H;
  Info.Action = Action;
  Info.Delta = Delta;
  B->UpdateHandleMove(Info);
}

// Drags the rotation handle so that, seen from the rotation centre, it turns
// by RawDegrees.
void RotateBy(TCustomDiagramBlock* B, double RawDegrees) {
  // RotateBy keeps the handle at its distance from the rotation centre and turns its polar angle.
  // With y growing downward, positive degrees turn clockwise on screen. Example: block (10,
  // 20)-(110, 70) has centre (60, 45) and classic handle (100, 45), so R = 40 and Start = 0; 90
  // degrees gives target (60, 85) and Delta (-40, 40).
  TStretchHandle* H = B->Handles()->RotateHandle();
  const TDot C = B->GetRotationCenterPoint();
  const TDot P = H->DiagramPoint();
  const double R = DotDistance(P, C);
  const double Start = std::atan2(P.Y - C.Y, P.X - C.X);
  const double A = Start + RawDegrees * Pi / 180;
  DragHandle(B, H, {C.X + R * std::cos(A) - P.X, C.Y + R * std::sin(A) - P.Y});
}

// Opened for reading and writing so SaveToStream can write; data() then returns everything
// written. Text picks the readable form that tests search for "Name = value" entries.
QByteArray Save(TdgDiagram* D, bool Text) {
  QBuffer B;
  B.open(QIODevice::ReadWrite);
  D->SaveToStream(&B, Text);
  return B.data();
}

void Load(TdgDiagram* D, const QByteArray& Data, bool Text) {
  QBuffer B;
  // The data is set before the buffer is opened read-only, so loading starts at the first byte.
  B.setData(Data);
  B.open(QIODevice::ReadOnly);
  D->LoadFromStream(&B, Text);
}

}  // namespace

class TestBlock : public QObject {
  Q_OBJECT

 private slots:
  // ---------------------------------------------------------------- defaults and setters

  void newBlockDefaults() {
    // Frame coordinates run from 0 to 100 across the block on each axis, so the cell rectangle (0,
    // 0, 100, 100) covers a 50 by 50 block and RotationCenter (50, 50) is its middle. The nine
    // handles are the eight resize handles plus rotation; the classic style has no rotation-centre
    // handle.
    TFixture F;
    auto* B = new TDiagramBlock(F.Window.get());
    QCOMPARE(B->BoundsRect(), (TSquare{0, 0, 50, 50}));
    QCOMPARE(B->Shape(), bsRectangle);
    QCOMPARE(B->Color(), TColor(clWhite));
    QCOMPARE(B->Pen()->Color(), TColor(clBlack));
    QCOMPARE(B->Pen()->Style(), psSolid);
    QCOMPARE(B->Pen()->Width(), 1);
    QCOMPARE(B->Brush()->Style(), bsClear);
    QCOMPARE(B->LinkPoints()->Count(), 0);
    QCOMPARE(B->TextCells()->Count(), 1);
    QCOMPARE(B->TextCells()->Items(0)->BoundsRect(), (TSquare{0, 0, 100, 100}));
    QCOMPARE(B->RotationCenter(), (TDot{50, 50}));
    QCOMPARE(B->Handles()->Count(), 9);
    QVERIFY(!B->Handles()->RotCenterHandle());
  }

  void clampingSetters_data() {
    QTest::addColumn<QString>("Property");
    QTest::addColumn<double>("Value");
    QTest::addColumn<double>("Expected");
    // Expected clamping: minimum sizes below 5 become 5, RotationStep stays within 1 to 180, and
    // Angle wraps into [0, 360), so -30 gives 330, 725 gives 5 and 360 gives 0.
    QTest::newRow("MinWidth 3") << "MinWidth" << 3.0 << 5.0;
    QTest::newRow("MinHeight -10") << "MinHeight" << -10.0 << 5.0;
    QTest::newRow("MinWidth 60") << "MinWidth" << 60.0 << 60.0;
    QTest::newRow("RotationStep 0") << "RotationStep" << 0.0 << 1.0;
    QTest::newRow("RotationStep 200") << "RotationStep" << 200.0 << 180.0;
    QTest::newRow("RotationStep 15") << "RotationStep" << 15.0 << 15.0;
    QTest::newRow("Angle -30") << "Angle" << -30.0 << 330.0;
    QTest::newRow("Angle 725") << "Angle" << 725.0 << 5.0;
    QTest::newRow("Angle 360") << "Angle" << 360.0 << 0.0;
  }
  void clampingSetters() {
    QFETCH(QString, Property);
    QFETCH(double, Value);
    QFETCH(double, Expected);
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    B->SetAngle(10);  // so that Angle 360 is a change
    if (Property == "MinWidth") {
      // The setters take ints, so the double column is cut down before the call.
      B->SetMinWidth(int(Value));
      QCOMPARE(double(B->MinWidth()), Expected);
    } else if (Property == "MinHeight") {
      B->SetMinHeight(int(Value));
      QCOMPARE(double(B->MinHeight()), Expected);
    } else if (Property == "RotationStep") {
      B->SetRotationStep(int(Value));
      QCOMPARE(double(B->RotationStep()), Expected);
    } else {
      B->SetAngle(Value);
      QVERIFY2(Near(B->Angle(), Expected), qPrintable(QString::number(B->Angle())));
    }
  }

  void textFollowsTheDefaultCell() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    // The block's Strings and the first cell's text are kept as one content, joined by line
    // breaks; a change through either side, even an Add on the list, shows in the other.
    TStringList Lines(QStringList{"Hello", "World"});
    B->SetStrings(&Lines);
    TTextCell* Cell = B->TextCells()->Items(0);
    QCOMPARE(Cell->Text(), QString("Hello\nWorld"));
    Cell->SetText("one\ntwo\nthree");
    QCOMPARE(B->Strings()->Count(), 3);
    QCOMPARE(B->Strings()->Strings(2), QString("three"));
    B->Strings()->Add("four");
    QCOMPARE(Cell->Text(), QString("one\ntwo\nthree\nfour"));

    B->SetAlignment(taLeftJustify);
    B->SetVertAlign(vaCenter);
    B->SetWordWrap(false);
    QCOMPARE(Cell->Alignment(), taLeftJustify);
    QCOMPARE(Cell->VertAlign(), vaCenter);
    QVERIFY(!Cell->WordWrap());

    // Without a cell the block answers its own defaults, and an empty text.
    B->TextCells()->Clear();
    // With the cell list emptied, the block answers its own defaults instead of reading a cell.
    QCOMPARE(B->Alignment(), taCenter);
    QCOMPARE(B->VertAlign(), vaTop);
    QVERIFY(B->WordWrap());
    QVERIFY(B->RotateFont());
    QCOMPARE(B->Strings()->Count(), 0);
  }

  void realOrientationFollowsTheBlock_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Expected");
    // A point facing up is expected to keep aoUp at 44.9 and at 315 degrees, to face right at 90
    // and down at 180.
    QTest::newRow("44.9") << 44.9 << int(aoUp);
    QTest::newRow("90") << 90.0 << int(aoRight);
    QTest::newRow("180") << 180.0 << int(aoDown);
    QTest::newRow("315") << 315.0 << int(aoUp);
  }
  void realOrientationFollowsTheBlock() {
    QFETCH(double, Angle);
    QFETCH(int, Expected);
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    TLinkPoint* P = B->LinkPoints()->Add(50, 0, aoUp);
    B->SetAngle(Angle);
    QCOMPARE(int(P->RealOrientation()), Expected);
  }

  // ---------------------------------------------------------------- handles and points

  void handlePositionsAndCursors_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Data");
    QTest::addColumn<TDot>("Point");
    QTest::addColumn<int>("Cursor");
    // Block (10, 20)-(110, 70), centre (60, 45).
    QTest::newRow("0: 1") << 0.0 << 1 << TDot{10, 20} << int(crSizeNWSE);
    QTest::newRow("0: 2") << 0.0 << 2 << TDot{60, 20} << int(crSizeNS);
    QTest::newRow("0: 3") << 0.0 << 3 << TDot{110, 20} << int(crSizeNESW);
    QTest::newRow("0: 4") << 0.0 << 4 << TDot{110, 45} << int(crSizeWE);
    QTest::newRow("0: 5") << 0.0 << 5 << TDot{110, 70} << int(crSizeNWSE);
    QTest::newRow("0: 6") << 0.0 << 6 << TDot{60, 70} << int(crSizeNS);
    QTest::newRow("0: 7") << 0.0 << 7 << TDot{10, 70} << int(crSizeNESW);
    QTest::newRow("0: 8") << 0.0 << 8 << TDot{10, 45} << int(crSizeWE);
    // In the classic style the rotation handle sits at frame point (90, 50), 10 units inside the
    // right edge of this 100-wide block.
    QTest::newRow("0: 9 rotate") << 0.0 << 9 << TDot{100, 45} << int(crHandPoint);
    // At 90 degrees corner 1 turns about (60, 45): its offset (-50, -25) becomes (25, -50), giving
    // (85, -5), and its diagonal cursor flips from NWSE to NESW.
    QTest::newRow("90: 1") << 90.0 << 1 << TDot{85, -5} << int(crSizeNESW);
    QTest::newRow("90: 2") << 90.0 << 2 << TDot{85, 45} << int(crSizeWE);
    QTest::newRow("90: 3") << 90.0 << 3 << TDot{85, 95} << int(crSizeNWSE);
    QTest::newRow("90: 5") << 90.0 << 5 << TDot{35, 95} << int(crSizeNESW);
    QTest::newRow("90: 9 rotate") << 90.0 << 9 << TDot{60, 85} << int(crHandPoint);
    // At 30 degrees the expected cursor for the top-left corner is crSizeNS rather than a diagonal
    // one.
    QTest::newRow("30: 1") << 30.0 << 1 << RotateDot({10, 20}, {60, 45}, 30) << int(crSizeNS);
  }
  void handlePositionsAndCursors() {
    QFETCH(double, Angle);
    QFETCH(int, Data);
    QFETCH(TDot, Point);
    QFETCH(int, Cursor);
    TFixture F;
    TDiagramBlock* B = F.AddBlock({10, 20, 110, 70});
    B->SetAngle(Angle);
    TStretchHandle* H = B->Handles()->FindByData(Data);
    QVERIFY(H);
    QVERIFY2(Near(H->DiagramPoint(), Point), qPrintable(Str(H->DiagramPoint())));
    QCOMPARE(int(H->Cursor()), Cursor);
  }

  void rotationHandleIsOutOfReachWhenRotationIsForbidden() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    B->SetRestrictions(ControlRestrictions({crNoRotation}));
    // Under crNoRotation the rotation handle is placed at NullDot, off any point a user could
    // grab.
    QCOMPARE(B->Handles()->RotateHandle()->DiagramPoint(), NullDot);
  }

  void visioHandles_data() {
    QTest::addColumn<int>("Zoom");
    QTest::newRow("100 %") << 100;
    QTest::newRow("200 %") << 200;
  }
  void visioHandles() {
    QFETCH(int, Zoom);
    TFixture F;
    // The Visio handle style adds a rotation-centre handle, data 10, and moves the rotation handle
    // outside the block.
    F.Diagram->SetHandlesStyle(hsVisio);
    F.Diagram->SetZoom(Zoom);
    TDiagramBlock* B = F.AddBlock({0, 100, 200, 200});
    TStretchHandle* Center = B->Handles()->RotCenterHandle();
    QVERIFY(Center);
    QCOMPARE(Center->Data(), 10);
    QCOMPARE(Center->DiagramPoint(), (TDot{100, 150}));
    // 24 canvas pixels above the top edge's midpoint, whatever the zoom.
    const TDot R = B->Handles()->RotateHandle()->DiagramPoint();
    QVERIFY(Near(R.X, 100));
    const TDot Top = F.Diagram->ClientToCanvas(TDot{100, 100});
    QVERIFY2(Near(F.Diagram->ClientToCanvas(R).Y, Top.Y - 24), qPrintable(Str(R)));
    // The rotation handle stands above a moved rotation centre.
    B->SetRotationCenter({25, 50});
    QVERIFY(Near(B->Handles()->RotateHandle()->DiagramPoint().X, 50));

    // Back in the classic style the rotation centre cannot be grabbed.
    F.Diagram->SetHandlesStyle(hsClassic);
    // Called explicitly after the style change so that the handle set is rebuilt for the classic
    // style.
    B->UpdateBlockHandles();
    QVERIFY(!B->Handles()->RotCenterHandle());
    // Back at frame point (90, 50): x = 90 % of 200 = 180, y = 100 + 50 % of 100 = 150.
    QCOMPARE(B->Handles()->RotateHandle()->DiagramPoint(), (TDot{180, 150}));
  }

  void linkPointsAndTextCellsMapThroughTheFrame() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock({0, 0, 200, 100});
    TLinkPoint* P = B->LinkPoints()->Add(100, 50);
    // Frame (100, 50) on (0, 0)-(200, 100) is the right edge's midpoint (200, 50); after 90
    // degrees about (100, 50) its offset (100, 0) turns into (0, 100), giving (100, 150).
    QCOMPARE(P->DiagramPoint(), (TDot{200, 50}));
    B->SetAngle(90);
    QVERIFY2(Near(P->DiagramPoint(), {100, 150}), qPrintable(Str(P->DiagramPoint())));
    // Rectangles are mapped without rotation.
    QCOMPARE(B->FrameToDiagramRect({25, 50, 50, 100}), (TSquare{50, 50, 100, 100}));
    QCOMPARE(B->DiagramToFrameRect({50, 50, 100, 100}), (TSquare{25, 50, 50, 100}));
    QCOMPARE(B->TextCells()->Items(0)->DiagramRect(), B->BoundsRect());
    // The surrounding box of the turned block.
    QVERIFY2(Near(B->SurroundRect(), {50, -50, 150, 150}), qPrintable(Str(B->SurroundRect())));
  }

  // ---------------------------------------------------------------- resizing

  void resizeByHandle_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Handle");
    QTest::addColumn<TDot>("Delta");
    QTest::addColumn<TSquare>("Expected");
    // Block (100, 100)-(200, 150).
    QTest::newRow("0: 1") << 0.0 << 1 << TDot{-10, -20} << TSquare{90, 80, 200, 150};
    QTest::newRow("0: 2") << 0.0 << 2 << TDot{7, -20} << TSquare{100, 80, 200, 150};
    QTest::newRow("0: 3") << 0.0 << 3 << TDot{10, -20} << TSquare{100, 80, 210, 150};
    QTest::newRow("0: 4") << 0.0 << 4 << TDot{20, 3} << TSquare{100, 100, 220, 150};
    QTest::newRow("0: 5") << 0.0 << 5 << TDot{10, 20} << TSquare{100, 100, 210, 170};
    QTest::newRow("0: 6") << 0.0 << 6 << TDot{-5, 20} << TSquare{100, 100, 200, 170};
    QTest::newRow("0: 7") << 0.0 << 7 << TDot{-10, 20} << TSquare{90, 100, 200, 170};
    QTest::newRow("0: 8") << 0.0 << 8 << TDot{-20, 5} << TSquare{80, 100, 200, 150};
    // At 90 degrees the block's x axis points down the screen and its y axis
    // to the left; the corner opposite the dragged handle stays in place.
    QTest::newRow("90: 1") << 90.0 << 1 << TDot{10, -20} << TSquare{95, 85, 215, 145};
    QTest::newRow("90: 2") << 90.0 << 2 << TDot{10, 7} << TSquare{105, 95, 205, 155};
    QTest::newRow("90: 3") << 90.0 << 3 << TDot{10, 20} << TSquare{95, 105, 215, 165};
    QTest::newRow("90: 4") << 90.0 << 4 << TDot{3, 20} << TSquare{90, 110, 210, 160};
    QTest::newRow("90: 5") << 90.0 << 5 << TDot{-10, 20} << TSquare{85, 105, 205, 165};
    QTest::newRow("90: 6") << 90.0 << 6 << TDot{-10, 0} << TSquare{95, 95, 195, 155};
    QTest::newRow("90: 7") << 90.0 << 7 << TDot{-10, -20} << TSquare{85, 85, 205, 145};
    QTest::newRow("90: 8") << 90.0 << 8 << TDot{0, -20} << TSquare{90, 90, 210, 140};
  }
  void resizeByHandle() {
    QFETCH(double, Angle);
    QFETCH(int, Handle);
    QFETCH(TDot, Delta);
    QFETCH(TSquare, Expected);
    // Maps each handle to the one across the block: 1 and 5, 2 and 6, 3 and 7, 4 and 8; index 0 is
    // never used.
    static const int Opposite[9] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
    TFixture F;
    TDiagramBlock* B = F.AddBlock({100, 100, 200, 150});
    B->SetAngle(Angle);
    TStretchHandle* H = B->Handles()->FindByData(Handle);
    TStretchHandle* Fixed = B->Handles()->FindByData(Opposite[Handle]);
    const TDot FixedBefore = Fixed->DiagramPoint();

    // Positioning the cursor leaves the block alone.
    DragHandle(B, H, Delta, haPositionCursor);
    QVERIFY2(Near(B->CursorRect(), Expected), qPrintable(Str(B->CursorRect())));
    QCOMPARE(B->BoundsRect(), (TSquare{100, 100, 200, 150}));

    // Gives the same rectangle as the cursor pass, so a committed drag does not add its delta to
    // the one used for the cursor.
    DragHandle(B, H, Delta);
    QVERIFY2(Near(B->BoundsRect(), Expected), qPrintable(Str(B->BoundsRect())));
    QVERIFY(Near(Fixed->DiagramPoint(), FixedBefore));
    QCOMPARE(B->Angle(), Angle);
  }

  void resizeLimits() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock({0, 0, 100, 100});
    TStretchHandle* H5 = B->Handles()->FindByData(5);
    // A plain drag to 30 by 30 is expected to stop at 40 by 40 under the default limits.
    DragHandle(B, H5, {-70, -70});
    QCOMPARE(B->BoundsRect(), (TSquare{0, 0, 40, 40}));
    B->SetMinWidth(10);
    B->SetMinHeight(10);
    // After lowering the limits to 10, handle 5 moves from (40, 40) by -25 to a 15 by 15 block;
    // the same handle object is used after the resize.
    DragHandle(B, H5, {-25, -25});
    QCOMPARE(B->BoundsRect(), (TSquare{0, 0, 15, 15}));

    B->SetBoundsRect({0, 0, 100, 50});
    B->SetRestrictions(ControlRestrictions({crKeepRatio}));
    // With crKeepRatio the 2:1 shape of the 100 by 50 block is kept: dragging height from 50 to
    // 100 also takes width to 200.
    DragHandle(B, H5, {0, 50});
    QCOMPARE(B->BoundsRect(), (TSquare{0, 0, 200, 100}));

    B->SetRestrictions(ControlRestrictions({crNoResize}));
    DragHandle(B, H5, {30, 30});
    QCOMPARE(B->BoundsRect(), (TSquare{0, 0, 200, 100}));
  }

  // ---------------------------------------------------------------- rotating

  void rotationSnapsToTheStep_data() {
    QTest::addColumn<int>("Step");
    QTest::addColumn<double>("Raw");
    QTest::addColumn<double>("Expected");
    // Raw angles snap to the nearest multiple of the step: 47.4 goes to 45 and 47.6 to 50 by 5;
    // -12.4 snaps to -10 and wraps to 350.
    QTest::newRow("47.4 by 5") << 5 << 47.4 << 45.0;
    QTest::newRow("47.6 by 5") << 5 << 47.6 << 50.0;
    QTest::newRow("100 by 30") << 30 << 100.0 << 90.0;
    QTest::newRow("-12.4 by 5") << 5 << -12.4 << 350.0;
    QTest::newRow("178.9 by 1") << 1 << 178.9 << 179.0;
  }
  void rotationSnapsToTheStep() {
    QFETCH(int, Step);
    QFETCH(double, Raw);
    QFETCH(double, Expected);
    TFixture F;
    TDiagramBlock* B = F.AddBlock({0, 0, 100, 60});
    B->SetRotationStep(Step);
    RotateBy(B, Raw);
    QVERIFY2(Near(B->Angle(), Expected), qPrintable(QString::number(B->Angle())));
    // Turning about the middle leaves the bounds where they were.
    QVERIFY(Near(B->BoundsRect(), {0, 0, 100, 60}));
  }

  void rotationAboutAnOffCentreRotationCentre() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock({0, 0, 100, 100});
    // The rotation centre is in frame coordinates, so (0, 0) is the block's top-left corner.
    B->SetRotationCenter({0, 0});
    RotateBy(B, 90);
    QVERIFY(Near(B->Angle(), 90));
    // The rotation centre stays on the screen; the block swings round it.
    QVERIFY2(Near(B->GetRotationCenterPoint(), {0, 0}),
             qPrintable(Str(B->GetRotationCenterPoint())));
    // Turning clockwise about that corner swings the 100 by 100 block to its left: (-100, 0)-(0,
    // 100).
    QVERIFY2(Near(B->BoundsRect(), {-100, 0, 0, 100}), qPrintable(Str(B->BoundsRect())));

    B->SetRestrictions(ControlRestrictions({crNoRotation}));
    // SetAngle still applies under crNoRotation (the later check for 0 relies on it); only the
    // handle drag is expected to be refused.
    B->SetAngle(0);
    const TSquare Before = B->BoundsRect();
    TStretchHandle* H = B->Handles()->RotateHandle();
    DragHandle(B, H, {0, 50});
    QCOMPARE(B->Angle(), 0.0);
    QCOMPARE(B->BoundsRect(), Before);
  }

  void movingTheRotationCentre() {
    TFixture F;
    F.Diagram->SetHandlesStyle(hsVisio);
    TDiagramBlock* B = F.AddBlock({0, 0, 200, 100});
    TStretchHandle* C = B->Handles()->RotCenterHandle();
    // On a 200 by 100 block the screen delta (-50, 25) is -25 and +25 in frame units, taking the
    // centre from (50, 50) to (25, 75).
    DragHandle(B, C, {-50, 25});
    QCOMPARE(B->RotationCenter(), (TDot{25, 75}));
    // On a turned block the mouse point is taken back into the frame.
    B->SetRotationCenter({50, 50});
    B->SetAngle(90);
    // At 90 degrees a drag of 50 down the screen runs along the block's x axis: 50 of 200 is +25
    // frame units, so (50, 50) becomes (75, 50).
    DragHandle(B, C, {0, 50});
    QVERIFY2(Near(B->RotationCenter(), {75, 50}), qPrintable(Str(B->RotationCenter())));

    B->SetRestrictions(ControlRestrictions({crNoRotCenterMove}));
    DragHandle(B, C, {10, 10});
    QVERIFY(Near(B->RotationCenter(), {75, 50}));
  }

  // ---------------------------------------------------------------- move, insert, cursor

  void insertionRectangle_data() {
    QTest::addColumn<bool>("NoResize");
    QTest::addColumn<bool>("Clicked");
    QTest::addColumn<TDot>("P2");
    QTest::addColumn<TSquare>("Expected");
    // P1 = (100, 100); the block is 50 x 50.
    QTest::newRow("drag") << false << false << TDot{40, 160} << TSquare{40, 100, 100, 160};
    // A click places the block's own 50 by 50 size at P1.
    QTest::newRow("click") << false << true << TDot{100, 100} << TSquare{100, 100, 150, 150};
    // With crNoResize the fixed 50 by 50 box lies on P2's side of P1: up-left ends at P1,
    // down-right starts there.
    QTest::newRow("fixed size, up-left")
        << true << false << TDot{10, 20} << TSquare{50, 50, 100, 100};
    QTest::newRow("fixed size, down-right")
        << true << false << TDot{300, 300} << TSquare{100, 100, 150, 150};
  }
  void insertionRectangle() {
    QFETCH(bool, NoResize);
    QFETCH(bool, Clicked);
    QFETCH(TDot, P2);
    QFETCH(TSquare, Expected);
    TFixture F;
    // The block is never added to the diagram here; insertion is expected to work without one.
    auto* B = new TDiagramBlock(F.Window.get());
    if (NoResize) B->SetRestrictions(ControlRestrictions({crNoResize}));
    TControlInsertInfo Info;
    Info.P1 = {100, 100};
    Info.P2 = P2;
    Info.Clicked = Clicked;
    Info.Action = iaInserted;
    B->UpdateInsert(Info);
    QCOMPARE(B->BoundsRect(), Expected);
  }

  void cursorOutlineIsInvertedAndErased() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock({10, 10, 40, 30});
    B->SetAngle(30);
    QImage Image(80, 80, QImage::Format_RGB32);
    Image.fill(Qt::white);
    // A copy of the blank image, compared after drawing and again after erasing.
    const QImage Blank = Image.copy();
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Image));
    TControlMoveInfo Info;
    Info.Canvas = &Canvas;
    Info.Delta = {15, 20};
    Info.Action = caDrawCursor;
    B->BeginMove();
    // With the block turned 30 degrees, CursorRect is still the bounds shifted by (15, 20): (25,
    // 30)-(55, 50); the bounds do not move.
    B->UpdateMove(Info);
    Canvas.EndPaint();
    QVERIFY(Image != Blank);
    QCOMPARE(B->CursorRect(), (TSquare{25, 30, 55, 50}));
    QCOMPARE(B->BoundsRect(), (TSquare{10, 10, 40, 30}));
    QVERIFY(Canvas.BeginPaint(&Image));
    Info.Action = caEraseCursor;
    B->UpdateMove(Info);
    QCOMPARE(Canvas.Pen()->Mode(), pmCopy);  // the canvas gets its pen back
    Canvas.EndPaint();
    // Erasing draws the inverted outline a second time, which must give back the blank image
    // exactly, pixel for pixel.
    QCOMPARE(Image, Blank);

    Info.Action = caMoved;
    // Only caMoved moves the block, to the rectangle the cursor showed.
    B->UpdateMove(Info);
    QCOMPARE(B->BoundsRect(), (TSquare{25, 30, 55, 50}));
  }

  void cursorStateSwapsTheGeometry() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock({0, 0, 100, 100});
    // Begins the handle move before any cursor positioning.
    B->BeginHandleMove();
    DragHandle(B, B->Handles()->FindByData(5), {20, 0}, haPositionCursor);
    THandleMoveInfo Info;
    Info.AHandle = B->Handles()->RotateHandle();
    Info.Action = haPositionCursor;
    // The rotation handle of (0, 0)-(100, 100) is at (90, 50) and the centre at (50, 50), so the
    // move to (50, 90) is 90 degrees clockwise.
    Info.Delta = {-40, 40};  // from (90, 50) to (50, 90): a quarter turn
    B->UpdateHandleMove(Info);
    // The turn lives only in the cursor state: CursorAngle is 90 while Angle stays 0.
    QVERIFY(Near(B->CursorAngle(), 90));

    // Between BeginCursorState and EndCursorState the block and its text cell show the cursor
    // angle; ending puts back angle 0 and the original bounds.
    B->BeginCursorState();
    QVERIFY(Near(B->Angle(), 90));
    QVERIFY(Near(B->TextCells()->Items(0)->Angle(), 90));
    B->EndCursorState();
    QCOMPARE(B->Angle(), 0.0);
    QCOMPARE(B->BoundsRect(), (TSquare{0, 0, 100, 100}));
    QCOMPARE(B->TextCells()->Items(0)->Angle(), 0.0);
  }

  // ---------------------------------------------------------------- notifications

  void anchoredEndsFollowTheBlock_data() {
    QTest::addColumn<QString>("Action");
    QTest::newRow("SetLeft") << "SetLeft";
    QTest::newRow("MoveBy") << "MoveBy";
    QTest::newRow("move protocol") << "move protocol";
    QTest::newRow("resize handle") << "resize handle";
    QTest::newRow("rotate handle") << "rotate handle";
    QTest::newRow("SetAngle") << "SetAngle";
  }
  void anchoredEndsFollowTheBlock() {
    QFETCH(QString, Action);
    TFixture F;
    auto* B = new TCountingBlock(F.Window.get());
    B->SetDiagram(F.Diagram);
    TLinkPoint* P = B->LinkPoints()->Add(100, 50);
    TRecordingLine* L = F.AddLineTo(P);
    int Modified = 0;
    // The lambda holds Modified by reference; the diagram and the counter both live until the test
    // ends.
    F.Diagram->OnModified = [&](TPersistent*) { ++Modified; };
    if (Action == "SetLeft") {
      B->SetLeft(B->Left());  // unchanged: nobody is told
      QVERIFY(L->Changes.isEmpty());
      B->SetLeft(30);
    } else if (Action == "MoveBy") {
      B->MoveBy(5, 5);
    } else if (Action == "move protocol") {
      TControlMoveInfo Info;
      Info.Action = caMoved;
      Info.Delta = {3, 4};
      B->UpdateMove(Info);
    } else if (Action == "resize handle") {
      DragHandle(B, B->Handles()->FindByData(5), {10, 10});
    } else if (Action == "rotate handle") {
      RotateBy(B, 45);
    } else {
      B->SetAngle(45);
    }
    // Each action is expected to move the anchored end with at least one acPosition, to send no
    // acRemoval and to leave the anchor on P.
    QVERIFY(L->Count(acPosition) >= 1);
    QCOMPARE(L->Count(acRemoval), 0);
    QCOMPARE(L->LinkPoints()->Items(0)->AnchorLink(), P);
    // OnModified and AfterBoundsChanged are only checked for the moving and resizing actions; the
    // two rotation actions are checked on the line alone.
    if (Action != "SetAngle" && Action != "rotate handle") {
      QVERIFY(Modified >= 1);
      QVERIFY(B->AfterBounds >= 1);
    }
  }

  // Runs under AddressSanitizer: no line end may keep a freed anchor.
  void removingPointsAndBlocksReleasesAnchoredEnds() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock({0, 0, 100, 100});
    // Three points at frame (0, 0), (50, 0) and (100, 0); L1 anchors its end 1, the others end 0.
    for (int I = 0; I < 3; ++I) B->LinkPoints()->Add(50 * I, 0);
    TRecordingLine* L0 = F.AddLineTo(B->LinkPoints()->Items(0));
    TRecordingLine* L1 = F.AddLineTo(B->LinkPoints()->Items(1), 1);
    TRecordingLine* L2 = F.AddLineTo(B->LinkPoints()->Items(2));
    TLinkPoint* Behind = B->LinkPoints()->Items(2);

    // Deleting point 1 releases L1's end: no anchor and index -1.
    B->LinkPoints()->Delete(1);
    TLinkPoint* End1 = L1->LinkPoints()->Items(1);
    QCOMPARE(End1->Anchor(), nullptr);
    QCOMPARE(End1->AnchorIndex(), -1);
    // The end behind the removed point stays on its point, now number 1.
    TLinkPoint* End2 = L2->LinkPoints()->Items(0);
    // The later point moves down from index 2 to 1, and L2's stored AnchorIndex follows it.
    QCOMPARE(End2->AnchorIndex(), 1);
    QCOMPARE(End2->AnchorLink(), Behind);
    QCOMPARE(Behind->AnchoredCount(), 1);

    // Deleting the block releases every end still anchored to it and takes the block out of the
    // diagram's count.
    delete B;
    for (TRecordingLine* L : {L0, L1, L2}) {
      TLinkPoint* E = L->LinkPoints()->Items(L == L1 ? 1 : 0);
      QCOMPARE(E->Anchor(), nullptr);
      QCOMPARE(E->AnchorIndex(), -1);
      QCOMPARE(E->AnchorLink(), nullptr);
    }
    // L1's end was released when its point was deleted, so only L0 and L2 are expected to get
    // exactly one acRemoval here.
    QCOMPARE(L0->Count(acRemoval), 1);
    QCOMPARE(L2->Count(acRemoval), 1);
    QCOMPARE(F.Diagram->BlockCount(), 0);
    // The lines still move and go away cleanly.
    delete L2;
    delete L0;
  }

  // ---------------------------------------------------------------- hit test and painting

  void hitTest_data() {
    QTest::addColumn<int>("Lib");
    QTest::addColumn<int>("Shape");
    QTest::addColumn<TSquare>("Bounds");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<TPoint>("Point");
    QTest::addColumn<bool>("Hit");
    for (int Lib : {int(dglGDI), int(dglGDIPlus)}) {
      const QByteArray L = Lib == dglGDI ? "GDI " : "engine ";
      const TSquare Flat{0, 0, 100, 20};
      // The flat 100 by 20 diamond turned about (50, 10) stands on x = 50 from y = -40 to 60 but
      // is only 20 wide, so (50, -20) hits and (90, 10) misses.
      QTest::newRow(L + "diamond turned, above")
          << Lib << int(bsDiamond) << Flat << 90.0 << TPoint{50, -20} << true;
      QTest::newRow(L + "diamond turned, right")
          << Lib << int(bsDiamond) << Flat << 90.0 << TPoint{90, 10} << false;
      const TSquare Box{0, 0, 100, 100};
      // (3, 3) lies inside the bounding box but outside the ellipse's curve; with bsNoShape the
      // same point counts because the whole rectangle is hit.
      QTest::newRow(L + "ellipse corner")
          << Lib << int(bsEllipse) << Box << 0.0 << TPoint{3, 3} << false;
      QTest::newRow(L + "ellipse centre")
          << Lib << int(bsEllipse) << Box << 0.0 << TPoint{50, 50} << true;
      QTest::newRow(L + "no shape is its rectangle")
          << Lib << int(bsNoShape) << Box << 0.0 << TPoint{3, 3} << true;
      QTest::newRow(L + "outside")
          << Lib << int(bsRectangle) << Box << 0.0 << TPoint{120, 50} << false;
    }
  }
  void hitTest() {
    QFETCH(int, Lib);
    QFETCH(int, Shape);
    QFETCH(TSquare, Bounds);
    QFETCH(double, Angle);
    QFETCH(TPoint, Point);
    QFETCH(bool, Hit);
    TFixture F;
    F.Diagram->SetGraphicLib(TDgrGraphicLib(Lib));
    TDiagramBlock* B = F.AddBlock(Bounds);
    // The block's graphic library is expected to follow the diagram's.
    QCOMPARE(B->EffectiveGraphicLib(), TDgrGraphicLib(Lib));
    B->SetShape(TBlockShape(Shape));
    B->SetAngle(Angle);
    // Only the GDI path is expected to fill GetBlockPolygon; with an engine the polygon stays
    // empty and PointInControl must still answer correctly.
    QCOMPARE(B->GetBlockPolygon().empty(), Lib != dglGDI);
    QCOMPARE(B->PointInControl(Point), Hit);
  }

  void paintFillsAndOutlines_data() {
    QTest::addColumn<int>("Lib");
    QTest::addColumn<bool>("Transparent");
    QTest::newRow("GDI") << int(dglGDI) << false;
    QTest::newRow("GDI transparent") << int(dglGDI) << true;
    QTest::newRow("engine") << int(dglGDIPlus) << false;
    QTest::newRow("engine transparent") << int(dglGDIPlus) << true;
  }
  void paintFillsAndOutlines() {
    QFETCH(int, Lib);
    QFETCH(bool, Transparent);
    TFixture F;
    F.Diagram->SetGraphicLib(TDgrGraphicLib(Lib));
    TDiagramBlock* B = F.AddBlock({10, 10, 50, 40});
    B->SetColor(clRed);
    B->SetTransparent(Transparent);
    QImage Image(60, 60, QImage::Format_RGB32);
    Image.fill(Qt::white);
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Image));
    std::unique_ptr<TDgrPaintEngine> Engine;
    // An engine is made only when the block has a DgrDrawer; otherwise PaintControl gets nullptr.
    if (B->DgrDrawer()) Engine.reset(B->DgrDrawer()->CreatePaintEngine(&Canvas, {0, 0, 60, 60}));
    B->PaintControl(&Canvas, Engine.get());
    // The engine is released while the canvas is still open, before EndPaint.
    Engine.reset();
    Canvas.EndPaint();
    // (30, 25) lies inside (10, 10)-(50, 40); a transparent block must leave it white.
    const QRgb Inside = Image.pixel(30, 25);
    QCOMPARE(Inside, Transparent ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
    // The outline is dark on the left edge, nothing is drawn outside.
    QVERIFY(std::min(qGray(Image.pixel(9, 25)), qGray(Image.pixel(10, 25))) < 200);
    QCOMPARE(Image.pixel(5, 25), qRgb(255, 255, 255));
    QCOMPARE(Image.pixel(55, 25), qRgb(255, 255, 255));
  }

  void drawBlockInCanvasFillsTheGivenRectangle() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock({500, 500, 600, 520});  // far off the image
    B->SetShape(bsDiamond);
    B->SetColor(clRed);
    QImage Image(50, 50, QImage::Format_RGB32);
    Image.fill(Qt::white);
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Image));
    // The block is drawn into the given rectangle whatever its bounds, which are far off the
    // image.
    B->DrawBlockInCanvas(&Canvas, {5, 5, 45, 45});
    Canvas.EndPaint();
    QCOMPARE(Image.pixel(25, 25), qRgb(255, 0, 0));
    QCOMPARE(Image.pixel(8, 8), qRgb(255, 255, 255));  // outside the diamond
    // The block's own drawers are left as they were.
    QCOMPARE(B->TempDrawer()->StateCount(), 0);
    QCOMPARE(B->BoundsRect(), (TSquare{500, 500, 600, 520}));
  }

  // ---------------------------------------------------------------- streaming

  void collapsedNodesMask() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    for (int I = 0; I < 3; ++I) B->LinkPoints()->Add(50 * I, 0);
    F.AddLineTo(B->LinkPoints()->Items(0));
    F.AddLineTo(B->LinkPoints()->Items(2));
    // With no point collapsed, the mask is not written at all.
    QVERIFY(!Save(F.Diagram, true).contains("CollapsedNodes"));
    for (int I : {0, 2}) {
      // Collapsable is set before Collapsed in each case; the test then checks that the flag took.
      B->LinkPoints()->Items(I)->SetCollapsable(true);
      B->LinkPoints()->Items(I)->SetCollapsed(true);
      QVERIFY(B->LinkPoints()->Items(I)->Collapsed());
    }
    // Points 0 and 2 collapsed set bits 0 and 2: 1 + 4 = 5.
    QVERIFY(Save(F.Diagram, true).contains("CollapsedNodes = 5"));

    // Reading the mask adds collapsed flags to the points named in it only.
    const QByteArray Text =
        "object TdgDiagram\n"
        "  object Blk: TDiagramBlock\n"
        "    LinkPoints = <\n"
        "      item\n        Collapsed = False\n      end\n"
        "      item\n        Collapsed = True\n      end\n"
        "      item\n        Collapsed = False\n      end>\n"
        "    CollapsedNodes = 4\n"
        "  end\n"
        "end\n";
    TFixture G;
    Load(G.Diagram, Text, true);
    auto* Read = G.Diagram->FindBlock("Blk");
    QVERIFY(Read);
    QCOMPARE(Read->LinkPoints()->Count(), 3);
    QVERIFY(!Read->LinkPoints()->Items(0)->Collapsed());
    // Mask 4 names only point 2; point 1 keeps the Collapsed = True from its own item and point 0
    // stays false.
    QVERIFY(Read->LinkPoints()->Items(1)->Collapsed());
    QVERIFY(Read->LinkPoints()->Items(2)->Collapsed());
  }

  void roundTripKeepsEveryPublishedProperty_data() {
    QTest::addColumn<bool>("Text");
    QTest::newRow("binary") << false;
    QTest::newRow("text") << true;
  }
  void roundTripKeepsEveryPublishedProperty() {
    QFETCH(bool, Text);
    TFixture F;
    // A fractional left edge checks that non-integer coordinates survive the round trip.
    TDiagramBlock* A = F.AddBlock({10.5, 20, 110, 90});
    A->SetName("Alpha");
    A->SetAngle(30);
    A->SetCornerRadius(7.5);
    A->Brush()->SetColor(clBlue);
    A->Brush()->SetStyle(bsCross);
    A->SelBrush()->SetStyle(bsSolid);
    A->SetColor(clYellow);
    A->SetSelColor(TColor(0x123456));
    A->Pen()->SetWidth(3);
    A->Pen()->SetColor(clGreen);
    A->SetShape(bsEllipse);
    A->LinkPoints()->Add(0, 50, aoLeft);
    A->LinkPoints()->Add(100, 50, aoRight);
    TStringList Lines(QStringList{"Hello", "World"});
    A->SetStrings(&Lines);
    A->SetAlignment(taLeftJustify);
    A->SetVertAlign(vaCenter);
    A->SetClipText(true);
    A->SetWordWrap(false);
    A->SetRestrictions(ControlRestrictions({crNoMove, crKeepRatio}));
    A->Font()->SetSize(14);
    A->SetMinWidth(10);
    A->SetMinHeight(12);
    A->SetShowHint(true);
    A->SetHint("tip");
    A->SetBitmapMode(bmTile);
    A->SetPictureMode(pmStretchProportional);
    A->SetTransparent(true);
    A->SetCursor(crHandPoint);
    A->SetStringData("data");
    F.Diagram->Layers()->Add("Layer A");  // the diagram's layers travel with it
    A->SetLayerName("Layer A");
    A->SetTransparency(40);
    A->Shadow()->SetVisible(true);
    A->Shadow()->SetColor(clNavy);
    A->Shadow()->SetHOffset(5);
    A->Shadow()->SetTransparency(30);
    A->Gradient()->SetVisible(true);
    A->Gradient()->SetDirection(grInOut);
    A->Gradient()->SetEndColor(clRed);
    QImage Img(3, 2, QImage::Format_RGB32);
    Img.fill(Qt::green);
    A->Bitmap()->SetImage(Img);
    A->SetBitmapTransparent(true);
    // The length is given explicitly because the bytes hold zeros that would otherwise end the C
    // string.
    A->Metafile()->LoadFromBytes(QByteArray("\x01\x00\x00\x00 some vector bytes", 22));
    TBitmap Pic;
    Img.fill(Qt::blue);
    Pic.SetImage(Img.scaled(4, 5));
    A->Picture()->SetGraphic(&Pic);
    TDiagramBlock* Hidden = F.AddBlock({200, 0, 260, 30});
    Hidden->SetVisible(false);
    Hidden->SetLayer(3);
    // A solid white pattern brush: the defaults of a plain brush, not of a block's.
    Hidden->Brush()->SetColor(clWhite);
    Hidden->Brush()->SetStyle(bsSolid);

    // Save, load into a fresh diagram and save again: the second stream must equal the first byte
    // for byte, so every written value reads back unchanged.
    const QByteArray First = Save(F.Diagram, Text);
    TFixture G;
    Load(G.Diagram, First, Text);
    QCOMPARE(G.Diagram->BlockCount(), 2);
    QCOMPARE(Save(G.Diagram, Text), First);

    // FindBlock hands back a more general block type, so the result is cast to TDiagramBlock.
    auto* R = static_cast<TDiagramBlock*>(G.Diagram->FindBlock("Alpha"));
    QVERIFY(R);
    QCOMPARE(R->BoundsRect(), A->BoundsRect());
    QCOMPARE(R->Angle(), 30.0);
    QCOMPARE(R->Shape(), bsEllipse);
    // Strings read back carry a trailing line break, unlike the joined cell text.
    QCOMPARE(R->Strings()->Text(), QString("Hello\nWorld\n"));
    QCOMPARE(R->LinkPoints()->Count(), 2);
    QCOMPARE(R->LinkPoints()->Items(1)->Orientation(), aoRight);
    QCOMPARE(R->Restrictions(), A->Restrictions());
    QCOMPARE(R->Font()->Size(), 14);
    QVERIFY(!R->DiagramFont());
    QCOMPARE(R->Pen()->Width(), 3);
    QCOMPARE(R->Brush()->Style(), bsCross);
    QCOMPARE(R->Cursor(), TCursor(crHandPoint));
    QCOMPARE(R->PictureMode(), pmStretchProportional);
    QCOMPARE(R->Transparency(), 40);
    QCOMPARE(R->LayerName(), QString("Layer A"));
    // Blocks(1) is the hidden block, the second added.
    auto* H = static_cast<TDiagramBlock*>(G.Diagram->Blocks(1));
    QVERIFY(!H->Visible());
    QCOMPARE(H->Layer(), 3);
    QCOMPARE(H->Brush()->Style(), bsSolid);
    QCOMPARE(H->Brush()->Color(), TColor(clWhite));
    QCOMPARE(R->SelBrush()->Style(), bsSolid);

    QVERIFY(R->Shadow()->Visible());
    QCOMPARE(R->Shadow()->Color(), TColor(clNavy));
    QCOMPARE(R->Shadow()->HOffset(), 5);
    QCOMPARE(R->Shadow()->Transparency(), 30);
    QVERIFY(R->Gradient()->Visible());
    QCOMPARE(R->Gradient()->Direction(), grInOut);
    QCOMPARE(R->Gradient()->EndColor(), TColor(clRed));
    QCOMPARE(R->Bitmap()->Data(), A->Bitmap()->Data());
    QVERIFY(R->BitmapTransparent());
    QCOMPARE(R->BitmapMode(), bmTile);
    QCOMPARE(R->Metafile()->Data(), A->Metafile()->Data());
    QVERIFY(R->Picture()->Graphic()->InheritsFrom(TBitmap::StaticClassInfo()));
    QCOMPARE(R->Picture()->Graphic()->Data(), Pic.Data());
    // The engine copies follow what was read.
    QVERIFY(R->DgrBitmap() && R->DgrPicture());
    QCOMPARE(R->DgrBitmap()->Width(), 3);
    QVERIFY(R->DgrBitmap()->Transparent());
    QCOMPARE(R->DgrPicture()->Height(), 5);
    // Empty pictures and invisible settings are not written.
    const QByteArray HiddenText = Save(G.Diagram, true);
    // Finds the next "object " after Alpha's name, the hidden block's entry; everything from there
    // on must lack the listed entries, none of which were set for that block.
    const qsizetype At = HiddenText.indexOf("object ", HiddenText.indexOf("Alpha"));
    QVERIFY(At > 0);
    for (const char* Name :
         {"Shadow.", "Gradient.", "Bitmap.", "Metafile.", "Picture.", "BitmapTransparent"})
      QVERIFY2(!HiddenText.mid(At).contains(Name), Name);
  }

  void angleZeroIsNotWritten() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    // An angle of 0 is left out of the stream, and 15 is written as "15.0".
    QVERIFY(!Save(F.Diagram, true).contains(" Angle = "));
    B->SetAngle(15);
    QVERIFY(Save(F.Diagram, true).contains(" Angle = 15.0"));
  }
};

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestBlock)
#include "tst_block.moc"
