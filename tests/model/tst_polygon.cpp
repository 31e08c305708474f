// Polygon blocks: drawing one by clicks in the editor, dragging a vertex,
// scaling, moving and turning the whole, the outline as hit test on the
// classic canvas and on the engines, link points, the cursor while a group
// holding a polygon is dragged, and stream round trips.
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/PolygonBlock.h"
#include "model/StretchHandles.h"
#include "model/TextBlock.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/Canvas.h"
#include "toolbar/ControlRegistry.h"
#include "toolbar/DiagramToolBar.h"

#include <QtTest>
#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(TDgrGraphicLib)
Q_DECLARE_METATYPE(TDotArray)
Q_DECLARE_METATYPE(TDot)

namespace {

// A shown diagram at 96 dots per inch, owned by a window component.
struct TFixture {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;  // owned by Window
  Qt::MouseButtons Buttons;

  explicit TFixture(TDgrGraphicLib ALib = dglGDI) {
    DControlRegistry();
    Window->SetName("Form1");
    Host->resize(500, 400);
    Diagram = new TdgDiagram(Window.get(), Host.get());
    Diagram->SetName("dgDiagram1");
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->SetGraphicLib(ALib);
    Diagram->setGeometry(0, 0, 500, 400);
    Host->show();
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
  }
  TPolygonBlock* AddPolygon(const TDotArray& APoints) {
    auto* P = new TPolygonBlock(Window.get());
    P->Polygon()->SetPoints(APoints);
    P->SetDiagram(Diagram);
    return P;
  }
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
  void Move(TDot P) {
    const QPoint Pixel = At(P);
    QMouseEvent E(QEvent::MouseMove, QPointF(Pixel), QPointF(Diagram->mapToGlobal(Pixel)),
                  Qt::NoButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
  }
  void Click(TDot P) {
    Move(P);
    Press(P);
    Release(P);
  }
  // The second press of a double click (the first click went before).
  void DoubleClick(TDot P) {
    Buttons |= Qt::LeftButton;
    QTest::mouseDClick(Diagram, Qt::LeftButton, {}, At(P));
    Buttons &= ~Qt::LeftButton;
  }
  void Drag(TDot From, TDot To) {
    Press(From);
    Move({(From.X + To.X) / 2, (From.Y + To.Y) / 2});
    Move(To);
    Release(To);
  }
  TPolygonBlock* OnlyPolygon() const {
    return Diagram->DControlCount() == 1 ? dynamic_cast<TPolygonBlock*>(Diagram->DControls(0))
                                         : nullptr;
  }
};

bool Near(TDot A, TDot B, double Tol = 1e-6) {
  return std::fabs(A.X - B.X) <= Tol && std::fabs(A.Y - B.Y) <= Tol;
}

QString Str(TDot P) {
  return QString("(%1, %2)").arg(P.X).arg(P.Y);
}

QString Str(const TDotArray& P) {
  QStringList L;
  for (const TDot& D : P) L << Str(D);
  return L.join(' ');
}

#define QCOMPARE_DOTS(Actual, Expected, Tol)                                              \
  do {                                                                                    \
    const TDotArray A_ = (Actual), E_ = (Expected);                                       \
    bool Same_ = A_.size() == E_.size();                                                  \
    for (size_t I_ = 0; Same_ && I_ < A_.size(); ++I_) Same_ = Near(A_[I_], E_[I_], Tol); \
    QVERIFY2(Same_, qPrintable(Str(A_) + " expected " + Str(E_)));                        \
  } while (false)

#define QCOMPARE_DOT(Actual, Expected, Tol)   \
  QVERIFY2(Near((Actual), (Expected), (Tol)), \
           qPrintable(Str(Actual) + " expected " + Str(Expected)))

// Vertex positions as drawn (turned by the block's angle).
TDotArray Drawn(TCustomPolygonBlock* P) {
  TDotArray D;
  for (int I = 0; I < P->Polygon()->Count(); ++I) D.push_back(P->VertexDiagramPoint(I));
  return D;
}

int VertexHandleCount(TCustomPolygonBlock* P) {
  int N = 0;
  for (int I = 0; I < P->Handles()->Count(); ++I)
    if (P->Handles()->Items(I)->Data() == -1) ++N;
  return N;
}

const TDotArray Triangle{{100, 100}, {200, 100}, {150, 180}};
// An L: its inner corner is the notch at (140, 140)-(200, 200).
const TDotArray LShape{{100, 100}, {140, 100}, {140, 160}, {200, 160}, {200, 200}, {100, 200}};

}  // namespace

class TestPolygon : public QObject {
  Q_OBJECT

 private slots:
  void newPolygonBlock() {
    TPolygonBlock P(nullptr);
    QCOMPARE(P.Polygon()->Count(), 0);
    QCOMPARE(P.InsertStyle(), isDraw);
    QCOMPARE(P.PointColor(), TColor(65280));
    QCOMPARE(P.Shape(), bsNoShape);
    QVERIFY(P.ShapeCursor());
    QCOMPARE(P.Alignment(), taCenter);
    QCOMPARE(P.VertAlign(), vaCenter);
    // An empty polygon is never hit.
    QVERIFY(!P.PointInControl({25, 25}));
    const TRegDControl* E = DControlRegistry()->FindByID("TPolygonBlock");
    QVERIFY(E);
    QCOMPARE(E->Caption(), QString("Polygon"));
    QCOMPARE(E->Category(), QString());
    // Its toolbar image is drawn from the class, not the fallback letter.
    const QImage Polygon =
        TDiagramToolBar::ClassImage(&TPolygonBlock::StaticClassInfo(), 24, 1).toImage();
    const QImage Letter =
        TDiagramToolBar::ClassImage(&TTextBlock::StaticClassInfo(), 24, 1).toImage();
    QVERIFY(Polygon != Letter);
  }

  // Clicks in the editor; the last click is the first half of a double click.
  void drawByClicks_data() {
    QTest::addColumn<TDotArray>("Clicks");
    QTest::addColumn<TDotArray>("Vertices");
    QTest::newRow("triangle") << TDotArray{{100, 100}, {200, 100}, {150, 180}}
                              << TDotArray{{100, 100}, {200, 100}, {150, 180}};
    QTest::newRow("four clicks") << TDotArray{{60, 50}, {220, 70}, {240, 200}, {80, 210}}
                                 << TDotArray{{60, 50}, {220, 70}, {240, 200}, {80, 210}};
    // Within 5 units of the last point a click adds nothing.
    QTest::newRow("a click close to the last point")
        << TDotArray{{100, 100}, {200, 100}, {203, 104}, {150, 180}}
        << TDotArray{{100, 100}, {200, 100}, {150, 180}};
  }
  void drawByClicks() {
    QFETCH(TDotArray, Clicks);
    QFETCH(TDotArray, Vertices);
    TFixture F;
    F.Diagram->StartInsertingControl(QStringLiteral("TPolygonBlock"));
    QCOMPARE(F.Diagram->MouseState(), msToDraw);
    for (const TDot& P : Clicks) F.Click(P);
    QCOMPARE(F.Diagram->MouseState(), msDrawing);
    F.DoubleClick(Clicks.back());
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    TPolygonBlock* P = F.OnlyPolygon();
    QVERIFY(P);
    QCOMPARE(P->Name(), QString("PolygonBlock1"));
    QVERIFY(P->Selected());
    QCOMPARE_DOTS(P->Polygon()->Points(), Vertices, 1e-9);
    QCOMPARE(P->BoundsRect(), DotsBounds(Vertices.data(), Vertices.size()));
    // Sizing handles 1 ... 9 on the box, one vertex handle per vertex on it.
    for (int D = 1; D <= 9; ++D) QVERIFY(P->Handles()->FindByData(D));
    QCOMPARE(VertexHandleCount(P), int(Vertices.size()));
    QCOMPARE_DOT(P->Handles()->FindByData(1)->DiagramPoint(), P->BoundsRect().TopLeft(), 1e-9);
    for (int I = 0; I < int(Vertices.size()); ++I) {
      QVERIFY(P->Polygon()->Items(I)->Handle());
      QCOMPARE_DOT(P->Polygon()->Items(I)->Handle()->DiagramPoint(), Vertices[I], 1e-9);
      QCOMPARE(P->Polygon()->FindByHandle(P->Polygon()->Items(I)->Handle()),
               P->Polygon()->Items(I));
    }
  }

  // Escape while drawing leaves nothing behind.
  void escapeCancelsTheDrawing() {
    TFixture F;
    F.Diagram->StartInsertingControl(QStringLiteral("TPolygonBlock"));
    F.Click({100, 100});
    F.Click({200, 100});
    QTest::keyClick(F.Diagram, Qt::Key_Escape);
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    QCOMPARE(F.Diagram->DControlCount(), 0);
    QCOMPARE(F.Window->ComponentCount(), 1);
  }

  // Dragging a vertex handle with the mouse: the vertex goes where the mouse
  // went, the others stay where they are drawn, the bounds become the new box.
  void dragOneVertex_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Vertex");
    QTest::addColumn<TDot>("Delta");
    QTest::newRow("inside") << 0.0 << 2 << TDot{0, -40};
    QTest::newRow("out of the bounds") << 0.0 << 1 << TDot{60, 50};
    // At the top-left corner the vertex handle wins over sizing handle 1.
    QTest::newRow("on a sizing handle") << 0.0 << 0 << TDot{-30, -20};
    QTest::newRow("turned block") << 90.0 << 1 << TDot{40, 30};
    QTest::newRow("turned block, odd angle") << 35.0 << 2 << TDot{-25, 15};
  }
  void dragOneVertex() {
    QFETCH(double, Angle);
    QFETCH(int, Vertex);
    QFETCH(TDot, Delta);
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Triangle);
    P->SetAngle(Angle);
    P->SetSelected(true);
    const TDotArray Before = Drawn(P);
    TDotArray Expected = Before;
    Expected[Vertex] = AddDots(Expected[Vertex], Delta);
    F.Drag(Before[Vertex], AddDots(Before[Vertex], Delta));
    QCOMPARE(P->Polygon()->Count(), 3);
    QCOMPARE_DOTS(Drawn(P), Expected, 0.5);  // mouse positions are whole pixels
    QCOMPARE(P->Angle(), Angle);
    const TDotArray V = P->Polygon()->Points();
    QCOMPARE(P->BoundsRect(), DotsBounds(V.data(), V.size()));
    QCOMPARE(VertexHandleCount(P), 3);
    QCOMPARE_DOT(P->Polygon()->Items(Vertex)->Handle()->DiagramPoint(), Expected[Vertex], 0.5);
  }

  // Stretching, moving and turning the whole block.
  void scaleMoveRotate() {
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Triangle);
    QCOMPARE(P->BoundsRect(), (TSquare{100, 100, 200, 180}));
    // Twice as wide: every vertex twice as far from the left edge.
    P->SetBoundsRect({100, 100, 300, 180});
    QCOMPARE_DOTS(P->Polygon()->Points(), (TDotArray{{100, 100}, {300, 100}, {200, 180}}), 1e-9);
    // Moving shifts them, exactly.
    P->MoveBy(7.25, -3);
    QCOMPARE_DOTS(P->Polygon()->Points(), (TDotArray{{107.25, 97}, {307.25, 97}, {207.25, 177}}),
                  0);
    QCOMPARE(P->BoundsRect(), (TSquare{107.25, 97, 307.25, 177}));
    // Turned by 90 degrees, the vertices are drawn clockwise about the centre.
    P->SetAngle(90);
    const TDot C{207.25, 137};
    TDotArray Turned;
    for (const TDot& V : P->Polygon()->Points()) Turned.push_back(RotateDot(V, C, 90));
    QCOMPARE_DOTS(Drawn(P), Turned, 1e-9);
    QCOMPARE_DOT(Turned[0], (TDot{247.25, 37}), 1e-9);
    // Handles follow: a vertex handle sits on its turned vertex.
    QCOMPARE_DOT(P->Polygon()->Items(0)->Handle()->DiagramPoint(), Turned[0], 1e-9);
    // The vertices themselves are kept unturned.
    QCOMPARE_DOTS(P->Polygon()->Points(), (TDotArray{{107.25, 97}, {307.25, 97}, {207.25, 177}}),
                  0);
  }

  // The same through the mouse: a sizing handle, a move of the body.
  void resizeAndMoveWithTheMouse() {
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Triangle);
    P->SetSelected(true);
    // Handle 4 (right middle) dragged 100 to the right doubles the width.
    F.Drag({200, 140}, {300, 140});
    QCOMPARE_DOTS(P->Polygon()->Points(), (TDotArray{{100, 100}, {300, 100}, {200, 180}}), 1e-9);
    F.Drag({200, 130}, {230, 150});
    QCOMPARE_DOTS(P->Polygon()->Points(), (TDotArray{{130, 120}, {330, 120}, {230, 200}}), 1e-9);
  }

  // Editing the points directly brings the block along; ChangePolygon too.
  void editingThePointsResynchronises() {
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Triangle);
    P->Polygon()->Add(260, 40);
    QCOMPARE(P->BoundsRect(), (TSquare{100, 40, 260, 180}));
    QCOMPARE(VertexHandleCount(P), 4);
    QCOMPARE_DOT(P->Handles()->FindByData(5)->DiagramPoint(), (TDot{260, 180}), 1e-9);
    P->Polygon()->Delete(3);
    P->Polygon()->Delete(2);
    QCOMPARE(VertexHandleCount(P), 2);
    QCOMPARE(P->BoundsRect(), (TSquare{100, 100, 200, 100}));
    // Removing every vertex leaves the bounds; the block is no longer hit.
    P->Polygon()->Clear();
    QCOMPARE(VertexHandleCount(P), 0);
    QVERIFY(!P->PointInControl({150, 100}));
    // Edited inside an update bracket: once at the end.
    P->Polygon()->BeginUpdate();
    P->Polygon()->Add(0, 0);
    P->Polygon()->Add(10, 50);
    QCOMPARE(VertexHandleCount(P), 0);
    P->Polygon()->EndUpdate();
    QCOMPARE(VertexHandleCount(P), 2);
    QCOMPARE(P->BoundsRect(), (TSquare{0, 0, 10, 50}));
  }

  // Hit tests follow the outline, also in the notch of a concave polygon.
  void hitTest_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<TDot>("Point");
    QTest::addColumn<bool>("Hit");
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus, dglDirect2D}) {
      const char* L = Lib == dglGDI ? "gdi" : Lib == dglGDIPlus ? "gdiplus" : "direct2d";
      QTest::addRow("%s arm", L) << Lib << 0.0 << TDot{120, 130} << true;
      QTest::addRow("%s foot", L) << Lib << 0.0 << TDot{180, 185} << true;
      QTest::addRow("%s notch", L) << Lib << 0.0 << TDot{180, 120} << false;
      QTest::addRow("%s outside", L) << Lib << 0.0 << TDot{220, 150} << false;
      // Turned by 180 degrees about (150, 150) the notch is at the bottom left.
      QTest::addRow("%s turned notch", L) << Lib << 180.0 << TDot{120, 180} << false;
      QTest::addRow("%s turned arm", L) << Lib << 180.0 << TDot{180, 170} << true;
      QTest::addRow("%s turned foot", L) << Lib << 180.0 << TDot{120, 115} << true;
    }
  }
  void hitTest() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(double, Angle);
    QFETCH(TDot, Point);
    QFETCH(bool, Hit);
    TFixture F(Lib);
    TPolygonBlock* P = F.AddPolygon(LShape);
    P->SetAngle(Angle);
    QCOMPARE(P->PointInControl(DotToPoint(Point)), Hit);
    QCOMPARE(F.Diagram->DControlAtPos(Point, TdgDiagram::csmAll, cfIgnoreGroups) == P, Hit);
  }

  // Link points live in percent of the bounds: they follow every change.
  void linkPointsFollowTheBlock() {
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Triangle);
    TLinkPoint* Top = P->LinkPoints()->Add(50, 0, aoUp);
    QCOMPARE_DOT(Top->DiagramPoint(), (TDot{150, 100}), 1e-9);
    auto* L = new TDiagramLine(F.Window.get());
    L->SetDiagram(F.Diagram);
    L->TargetLinkPoint()->SetAnchorLink(Top);
    P->MoveBy(20, 30);
    QCOMPARE_DOT(Top->DiagramPoint(), (TDot{170, 130}), 1e-9);
    QCOMPARE_DOT(L->TargetLinkPoint()->DiagramPoint(), (TDot{170, 130}), 1e-9);
    P->SetBoundsRect({120, 130, 320, 210});
    QCOMPARE_DOT(Top->DiagramPoint(), (TDot{220, 130}), 1e-9);
    P->SetAngle(90);
    QCOMPARE_DOT(Top->DiagramPoint(), (TDot{260, 170}), 1e-9);
    QCOMPARE_DOT(L->TargetLinkPoint()->DiagramPoint(), (TDot{260, 170}), 1e-9);
    // Reshaping by a vertex keeps the point at its place in the new box.
    P->SetAngle(0);
    THandleMoveInfo Info;
    Info.Action = haMoved;
    Info.AHandle = P->Polygon()->Items(1)->Handle();
    Info.Delta = {100, 0};
    P->UpdateHandleMove(Info);
    QCOMPARE(P->BoundsRect(), (TSquare{120, 130, 420, 210}));
    QCOMPARE_DOT(Top->DiagramPoint(), (TDot{270, 130}), 1e-9);
    QCOMPARE_DOT(L->TargetLinkPoint()->DiagramPoint(), (TDot{270, 130}), 1e-9);
  }

  // A group holding a polygon, dragged with the shape drag style: the
  // polygon is shown where the group goes, not where it was.
  void groupDragShowsThePolygonMoved() {
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Triangle);
    P->SetColor(clRed);
    P->SetSelColor(clRed);
    P->Pen()->SetStyle(psClear);
    auto* B = new TDiagramBlock(F.Window.get());
    B->SetBoundsRect({300, 100, 350, 150});
    B->SetDiagram(F.Diagram);
    F.Diagram->SelectAll();
    TGroupBlock* G = F.Diagram->GroupSelectedBlocks();
    QVERIFY(G);
    F.Diagram->SetDragStyle(dsShape);
    F.Diagram->UnselectAll();
    // Move it once first, so that a stale cursor polygon would show.
    F.Drag({150, 120}, {160, 120});
    const TDotArray Moved1{{110, 100}, {210, 100}, {160, 180}};
    QCOMPARE_DOTS(P->Polygon()->Points(), Moved1, 1e-9);
    F.Press({160, 120});
    F.Move({180, 150});
    F.Move({200, 180});
    TDotArray Expected;
    for (const TDot& D : Moved1) Expected.push_back(AddDots(D, {40, 60}));
    QCOMPARE_DOTS(P->CursorPolygon()->Points(), Expected, 1e-9);
    // Painted at the cursor: red inside the triangle's new place.
    QImage Shown(500, 400, QImage::Format_RGB32);
    Shown.fill(Qt::white);
    TCanvas Canvas;
    Canvas.BeginPaint(&Shown);
    F.Diagram->PaintTo(&Canvas, psScreen, {0, 0});
    Canvas.EndPaint();
    QCOMPARE(Shown.pixel(200, 190) & 0xFFFFFF, 0xFF0000u);
    F.Release({200, 180});
    QCOMPARE_DOTS(P->Polygon()->Points(), Expected, 1e-9);
    QCOMPARE_DOTS(P->Polygon()->Points(), P->CursorPolygon()->Points(), 1e-9);
  }

  // With the shape drag style the polygon itself is painted where the drag
  // goes, for a move and for a vertex, and is back as it was in between.
  void shapeDragPaintsThePolygonAtTheCursor_data() {
    QTest::addColumn<TDot>("From");
    QTest::addColumn<TDot>("To");
    QTest::addColumn<TDot>("Inside");  // inside the dragged polygon only
    QTest::newRow("move") << TDot{150, 120} << TDot{250, 220} << TDot{250, 270};
    QTest::newRow("vertex") << TDot{150, 180} << TDot{150, 300} << TDot{150, 250};
  }
  void shapeDragPaintsThePolygonAtTheCursor() {
    QFETCH(TDot, From);
    QFETCH(TDot, To);
    QFETCH(TDot, Inside);
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Triangle);
    P->SetSelColor(clRed);
    P->SetSelected(true);
    F.Diagram->SetDragStyle(dsShape);
    F.Press(From);
    F.Move(MidDot(From, To));
    F.Move(To);
    QImage Shown(500, 400, QImage::Format_RGB32);
    Shown.fill(Qt::white);
    TCanvas Canvas;
    Canvas.BeginPaint(&Shown);
    F.Diagram->PaintTo(&Canvas, psScreen, {0, 0});
    Canvas.EndPaint();
    auto Pixel = [&](TDot D) {
      return Shown.pixel(DotToPoint(F.Diagram->ClientToCanvas(D)).X,
                         DotToPoint(F.Diagram->ClientToCanvas(D)).Y) &
             0xFFFFFF;
    };
    QCOMPARE(Pixel(Inside), 0xFF0000u);
    QCOMPARE_DOTS(P->Polygon()->Points(), Triangle, 0);
    QCOMPARE(VertexHandleCount(P), 3);
    F.Release(To);
    QVERIFY(!(P->Polygon()->Points() == Triangle));
  }

  // Saved and read again: vertices, bounds, angle, point colour and the
  // link points; "Polygon" is written even when empty.
  void streamRoundTrip_data() {
    QTest::addColumn<TDotArray>("Vertices");
    QTest::addColumn<double>("Angle");
    QTest::newRow("L") << LShape << 30.0;
    QTest::newRow("fractions") << TDotArray{{0.1, 0.2}, {33.3, 1e-3}, {12.5, 77.75}} << 0.0;
    QTest::newRow("empty") << TDotArray{} << 0.0;
  }
  void streamRoundTrip() {
    QFETCH(TDotArray, Vertices);
    QFETCH(double, Angle);
    TFixture F;
    TPolygonBlock* P = F.AddPolygon(Vertices);
    P->SetAngle(Angle);
    P->SetPointColor(clRed);
    P->LinkPoints()->Add(25, 75);
    const TSquare Bounds = P->BoundsRect();
    const QByteArray Text = DiagramSnapshot(F.Diagram, TStreamForm::sfText);
    QVERIFY2(Text.contains(Vertices.empty() ? "Polygon = <>" : "Polygon = <"), Text.constData());
    QVERIFY(Text.contains("PointColor = clRed"));
    QVERIFY(!Text.contains("Visible = ") || Text.contains("LinkPoints = <"));
    for (TStreamForm Form : {TStreamForm::sfText, TStreamForm::sfBinary}) {
      TFixture G;
      ReadDiagramSnapshot(G.Diagram, DiagramSnapshot(F.Diagram, Form), Form);
      TPolygonBlock* Q = G.OnlyPolygon();
      QVERIFY(Q);
      QCOMPARE_DOTS(Q->Polygon()->Points(), Vertices, 0);
      QCOMPARE(Q->BoundsRect(), Bounds);
      QCOMPARE(Q->Angle(), Angle);
      QCOMPARE(Q->PointColor(), clRed);
      QCOMPARE(Q->LinkPoints()->Count(), 1);
      QCOMPARE(VertexHandleCount(Q), int(Vertices.size()));
      QCOMPARE(DiagramSnapshot(G.Diagram, TStreamForm::sfText), Text);
    }
  }

  // The published list leaves out Shape, Visible and Layer.
  void publishedProperties() {
    const TClassInfo& C = TPolygonBlock::StaticClassInfo();
    QStringList Names;
    for (const TPropInfo* P : C.AllProps()) Names << P->Name;
    for (const char* Absent : {"Shape", "Visible", "Layer"})
      QVERIFY2(!Names.contains(Absent), Absent);
    const int T = Names.indexOf("Transparency"), PC = Names.indexOf("PointColor"),
              LN = Names.indexOf("LayerName");
    QVERIFY(T >= 0 && T + 1 == PC && PC + 1 == LN && LN == Names.size() - 1);
    QCOMPARE(Names.indexOf("LinkPoints"), Names.indexOf("Pen") + 1);
  }
};

QTEST_MAIN(TestPolygon)
#include "tst_polygon.moc"
