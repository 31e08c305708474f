// Flowchart and database symbols and the text block: defaults, link points,
// outlines on the classic canvas and on a paint engine (hit tests and
// pixels), the list's caption cell and stream round trips.
#include "editor/dgDiagram.h"
#include "model/BlockSettings.h"
#include "model/FlowchartBlocks.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextBlock.h"
#include "model/TextCells.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/Canvas.h"
#include "platform/StringList.h"
#include "render/DgrClasses.h"
#include "toolbar/ControlRegistry.h"

#include <QImage>
#include <QtTest>
#include <memory>

// QTest::addColumn and QFETCH can only carry types known to the meta-type system, so TPoint and
// TSquare are declared here before any data row uses them.
Q_DECLARE_METATYPE(TPoint)
Q_DECLARE_METATYPE(TSquare)

namespace {

using TFactory = TCustomDiagramBlock* (*)(TComponent*);

// Wraps each block class's constructor in one TFactory signature, so that classes with no common
// constructor pointer can share the Symbols table.
template <class T>
TCustomDiagramBlock* Make(TComponent* AOwner) {
  return new T(AOwner);
}

// Pairs a row name with the factory that builds that symbol.
struct TSymbol {
  const char* Name;
  TFactory Create;
};

// Names here serve both as Factory keys and, in this order, as the row names of the stream round
// trip, so a symbol added here is round-tripped without further changes.
const TSymbol Symbols[] = {
    {"decision", Make<TFlowDecisionBlock>}, {"action", Make<TFlowActionBlock>},
    {"terminal", Make<TFlowTerminalBlock>}, {"data", Make<TFlowDataBlock>},
    {"document", Make<TFlowDocumentBlock>}, {"input", Make<TFlowInputBlock>},
    {"comment", Make<TFlowCommentBlock>},   {"list", Make<TFlowListBlock>},
    {"database", Make<TDatabaseBlock>},     {"text", Make<TTextBlock>},
};

// Linear, case-sensitive search. Unknown names give nullptr, and every caller calls the result at
// once, so each name passed in must appear in Symbols.
TFactory Factory(const QString& AName) {
  for (const TSymbol& S : Symbols)
    if (AName == QLatin1String(S.Name)) return S.Create;
  return nullptr;
}

// An editor owned by a window component.
struct TFixture {
  // Declared before Diagram, so it is built first and the editor is handed a live owner.
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get());
  // The default dglGDI is the classic canvas; the other libraries draw through a paint engine.
  explicit TFixture(TDgrGraphicLib ALib = dglGDI) { Diagram->SetGraphicLib(ALib); }
  // The block is owned by the window, not the editor. Bounds are applied only when the width is
  // positive, so the empty default keeps the class's own bounds; they are set before SetDiagram
  // attaches the block.
  TCustomDiagramBlock* Add(const QString& AName, const TSquare& ABounds = {}) {
    TCustomDiagramBlock* B = Factory(AName)(Window.get());
    if (ABounds.Width() > 0) B->SetBoundsRect(ABounds);
    B->SetDiagram(Diagram);
    return B;
  }
};

// "orientation@x,y" of every link point, frame coordinates.
QStringList LinkPointList(TCustomDiagramBlock* B) {
  QStringList L;
  for (int I = 0; I < B->LinkPoints()->Count(); ++I) {
    TLinkPoint* P = B->LinkPoints()->Items(I);
    L << QString("%1@%2,%3").arg(int(P->Orientation())).arg(P->OrPoint().X).arg(P->OrPoint().Y);
  }
  return L;
}

QString LP(TAnchorOrientation O, double X, double Y) {
  return QString("%1@%2,%3").arg(int(O)).arg(X).arg(Y);
}

// Paints one block onto a white RGB32 image. A failed BeginPaint returns the blank image, so pixel
// checks fail instead of painting on a closed canvas.
QImage Render(TCustomDiagramBlock* B, int W, int H) {
  QImage Image(W, H, QImage::Format_RGB32);
  Image.fill(Qt::white);
  TCanvas Canvas;
  if (!Canvas.BeginPaint(&Image)) return Image;
  std::unique_ptr<TDgrPaintEngine> Engine;
  // A block without a drawer gets no engine, and PaintControl then receives a null engine.
  if (B->DgrDrawer()) Engine.reset(B->DgrDrawer()->CreatePaintEngine(&Canvas, {0, 0, W, H}));
  B->PaintControl(&Canvas, Engine.get());
  // The engine is destroyed while the canvas is still open, so it finishes its drawing before
  // EndPaint.
  Engine.reset();
  Canvas.EndPaint();
  return Image;
}

// Compares per channel and ignores alpha, allowing for antialiasing. For example, qRgb(230, 20,
// 10) is near red because 25, 20 and 10 are each within 40.
bool Near(QRgb A, QRgb B, int Tol = 40) {
  return std::abs(qRed(A) - qRed(B)) <= Tol && std::abs(qGreen(A) - qGreen(B)) <= Tol &&
         std::abs(qBlue(A) - qBlue(B)) <= Tol;
}

}  // namespace

class TestFlowchart : public QObject {
  Q_OBJECT
 private slots:
  // As at start-up: the registry makes the classes creatable by name.
  void initTestCase() { QVERIFY(DControlRegistry()->FindByID("TFlowListBlock")); }

  // Link points and text cells are given in a 0..100 frame whatever the bounds. A data block 100 x
  // 50 still puts its top point at frame (58, 0).
  void defaults_data() {
    QTest::addColumn<QString>("Symbol");
    QTest::addColumn<TSquare>("Bounds");
    QTest::addColumn<QStringList>("Points");
    QTest::addColumn<TSquare>("TextCell");  // the default cell, frame coordinates
    QTest::addColumn<int>("Shape");
    QTest::addColumn<int>("Color");
    QTest::addColumn<bool>("Shadow");
    // Lists are compared in order, so this is the order up, down, left, right in which these
    // symbols store their points; the data, document and input rows use another order.
    const QStringList Sides{LP(aoUp, 50, 0), LP(aoDown, 50, 100), LP(aoLeft, 0, 50),
                            LP(aoRight, 100, 50)};
    const TSquare Whole{0, 0, 100, 100};
    // These three share the 100 x 50 bounds, side midpoints and whole-frame text cell.
    for (const char* S : {"decision", "action", "terminal"})
      QTest::newRow(S) << S << TSquare{0, 0, 100, 50} << Sides << Whole << int(bsNoShape)
                       << int(clWhite) << false;
    QTest::newRow("data: points on the slanted edges, text off the slants")
        << "data" << TSquare{0, 0, 100, 50}
        << QStringList{LP(aoUp, 58, 0), LP(aoLeft, 8, 50), LP(aoRight, 92, 50), LP(aoDown, 42, 100)}
        << TSquare{16, 0, 84, 100} << int(bsNoShape) << int(clWhite) << false;
    QTest::newRow("document") << "document" << TSquare{0, 0, 100, 50}
                              << QStringList{LP(aoUp, 50, 0), LP(aoLeft, 0, 45),
                                             LP(aoRight, 100, 45), LP(aoDown, 50, 90)}
                              << Whole << int(bsNoShape) << int(clWhite) << false;
    QTest::newRow("input") << "input" << TSquare{0, 0, 100, 50}
                           << QStringList{LP(aoUp, 50, 15), LP(aoLeft, 0, 65), LP(aoRight, 100, 50),
                                          LP(aoDown, 50, 100)}
                           << Whole << int(bsNoShape) << int(clWhite) << false;
    QTest::newRow("database: square, text below the top")
        << "database" << TSquare{0, 0, 50, 50} << Sides << TSquare{0, 20, 100, 100}
        << int(bsNoShape) << int(clWhite) << false;
    QTest::newRow("comment: yellow, shadow, no points")
        << "comment" << TSquare{0, 0, 100, 50} << QStringList{} << Whole << int(bsNoShape)
        << int(clYellow) << true;
    QTest::newRow("list: tall frame, text below the caption")
        << "list" << TSquare{0, 0, 100, 200} << QStringList{} << TSquare{0, 20, 100, 200}
        << int(bsRectangle) << int(clYellow) << true;
    QTest::newRow("text") << "text" << TSquare{0, 0, 50, 50} << QStringList{} << Whole
                          << int(bsNoShape) << int(clWhite) << false;
  }
  // The block is built without an editor, owned only by a stack component, so these are the
  // constructor's values alone.
  void defaults() {
    QFETCH(QString, Symbol);
    QFETCH(TSquare, Bounds);
    QFETCH(QStringList, Points);
    QFETCH(TSquare, TextCell);
    QFETCH(int, Shape);
    QFETCH(int, Color);
    QFETCH(bool, Shadow);
    TComponent Owner(nullptr);
    TCustomDiagramBlock* B = Factory(Symbol)(&Owner);
    QCOMPARE(B->BoundsRect(), Bounds);
    QCOMPARE(LinkPointList(B), Points);
    QCOMPARE(B->TextCells()->Items(0)->BoundsRect(), TextCell);
    QCOMPARE(int(B->Shape()), Shape);
    QCOMPARE(int(B->Color()), Color);
    // The selection colour starts equal to the fill colour in every row.
    QCOMPARE(int(B->SelColor()), Color);
    QCOMPARE(B->Shadow()->Visible(), Shadow);
    QCOMPARE(B->Alignment(), taCenter);
    // Only the text block aligns its text to the top and turns off the shape cursor.
    QCOMPARE(B->VertAlign(), Symbol == "text" ? vaTop : vaCenter);
    QCOMPARE(B->ShapeCursor(), Symbol != "text");
    // Handles sit on the bounds whatever the frame.
    QCOMPARE(B->HandlePoint(B->Handles()->Items(0)), (TDot{Bounds.Left, Bounds.Top}));
  }

  // The text block starts with sample text, cannot be rotated, and has one text cell and no link
  // points.
  void textBlock() {
    TComponent Owner(nullptr);
    TTextBlock B(&Owner);
    QCOMPARE(B.Strings()->Text().trimmed(), QString("Text block"));
    QVERIFY(HasRestriction(B.Restrictions(), crNoRotation));
    QCOMPARE(B.LinkPoints()->Count(), 0);
    QCOMPARE(B.TextCells()->Count(), 1);
  }

  // Diagram positions of the link points of a block at (10, 20), 200 x 100.
  void linkPointPositions_data() {
    // Expected points are frame points scaled onto the bounds. The data top point (58, 0) becomes
    // 10 + 0.58 * 200 = 126, 20 + 0 = 20.
    QTest::addColumn<QString>("Symbol");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<QList<QPointF>>("Expected");
    using L = QList<QPointF>;
    QTest::newRow("decision") << "decision" << 0.0 << L{{110, 20}, {110, 120}, {10, 70}, {210, 70}};
    QTest::newRow("data") << "data" << 0.0 << L{{126, 20}, {26, 70}, {194, 70}, {94, 120}};
    QTest::newRow("document") << "document" << 0.0 << L{{110, 20}, {10, 65}, {210, 65}, {110, 110}};
    // Input top (50, 15) gives 20 + 0.15 * 100 = 35, where the slope begins.
    QTest::newRow("input") << "input" << 0.0 << L{{110, 35}, {10, 85}, {210, 70}, {110, 120}};
    QTest::newRow("database") << "database" << 0.0 << L{{110, 20}, {110, 120}, {10, 70}, {210, 70}};
    // Turned clockwise about the centre (110, 70): up goes right.
    QTest::newRow("decision at 90")
        << "decision" << 90.0 << L{{160, 70}, {60, 70}, {110, -30}, {110, 170}};
  }
  // At 90 degrees the top point, 50 above the centre (110, 70), ends 50 to its right, at (160,
  // 70).
  void linkPointPositions() {
    QFETCH(QString, Symbol);
    QFETCH(double, Angle);
    QFETCH(QList<QPointF>, Expected);
    TFixture F;
    TCustomDiagramBlock* B = F.Add(Symbol, {10, 20, 210, 120});
    // The angle is set after the block joins the editor, so the diagram positions come from the
    // turned frame.
    B->SetAngle(Angle);
    QCOMPARE(B->LinkPoints()->Count(), Expected.size());
    for (int I = 0; I < Expected.size(); ++I) {
      const TDot P = B->LinkPointDiagramPoint(B->LinkPoints()->Items(I));
      // Rotation uses trigonometry, so points are compared within 1e-6 rather than exactly.
      QVERIFY2(std::abs(P.X - Expected[I].x()) < 1e-6 && std::abs(P.Y - Expected[I].y()) < 1e-6,
               qPrintable(QString("point %1 at %2,%3").arg(I).arg(P.X).arg(P.Y)));
    }
  }

  // Blocks at (0, 0, 200, 100); the same points on the classic canvas and on
  // a paint engine unless a row says otherwise.
  void hitTest_data() {
    // Each row gives the expected hit for the classic canvas and for engines separately, since
    // their outlines can differ.
    QTest::addColumn<QString>("Symbol");
    QTest::addColumn<TSquare>("Bounds");
    QTest::addColumn<TPoint>("Point");
    QTest::addColumn<bool>("Classic");
    QTest::addColumn<bool>("Engine");
    // Every row in the table shares these bounds; only the upright terminal rows below use other
    // bounds.
    const TSquare R{0, 0, 200, 100};
    struct TRow {
      const char* Name;
      const char* Symbol;
      TPoint P;
      bool Classic, Engine;
    };
    // Corner points such as (3, 3) or (20, 10) sit inside the bounds but outside the drawn
    // outline, so they check that hits follow the outline rather than the rectangle.
    const TRow Rows[] = {
        {"decision centre", "decision", {100, 50}, true, true},
        {"decision near a side midpoint", "decision", {10, 50}, true, true},
        {"decision corner", "decision", {20, 10}, false, false},
        {"decision lower right", "decision", {180, 90}, false, false},
        {"action corner", "action", {3, 3}, true, true},
        {"action outside", "action", {-3, 50}, false, false},
        {"terminal round corner", "terminal", {5, 5}, false, false},
        {"terminal top middle", "terminal", {100, 5}, true, true},
        {"data left of the slant", "data", {10, 10}, false, false},
        {"data right of the slant", "data", {190, 90}, false, false},
        {"data lower left", "data", {10, 90}, true, true},
        {"data upper right", "data", {190, 10}, true, true},
        {"document top", "document", {100, 5}, true, true},
        {"document under the wave's right crest", "document", {150, 90}, false, false},
        {"document in the wave's left trough", "document", {50, 95}, true, true},
        {"input above the slope", "input", {5, 5}, false, false},
        {"input below the slope", "input", {195, 5}, true, true},
        {"input middle", "input", {100, 50}, true, true},
        {"comment folded corner: a rectangle on the classic canvas",
         "comment",
         {198, 2},
         true,
         false},
        {"comment middle", "comment", {100, 50}, true, true},
        {"list middle", "list", {100, 95}, true, true},
        {"list outside", "list", {205, 50}, false, false},
        {"database corner", "database", {3, 3}, false, false},
        // The engine path goes twice over the lid's upper arc: under the
        // alternate rule of engine hit tests the whole lid is outside.
        {"database lid, upper half", "database", {100, 3}, true, false},
        {"database lid, lower half", "database", {100, 15}, true, false},
        {"database body", "database", {100, 50}, true, true},
        {"database bottom", "database", {100, 97}, true, true},
        {"database bottom corner", "database", {3, 97}, false, false},
        {"text block corner: its rectangle", "text", {2, 2}, true, true},
        {"text block outside", "text", {201, 50}, false, false},
    };
    // The row name doubles as the failure label, so names must be unique.
    for (const TRow& Row : Rows)
      QTest::newRow(Row.Name) << Row.Symbol << R << Row.P << Row.Classic << Row.Engine;
    // 50 x 100: a 100 x 100 corner ellipse on the classic canvas (an
    // ellipse), a 50 x 50 one on an engine (a stadium).
    QTest::newRow("upright terminal: side near the top")
        << "terminal" << TSquare{0, 0, 50, 100} << TPoint{2, 25} << false << true;
    QTest::newRow("upright terminal: middle")
        << "terminal" << TSquare{0, 0, 50, 100} << TPoint{25, 50} << true << true;
  }
  // Every row runs once per library; GDI+ and Direct2D are both held to the Engine column.
  void hitTest() {
    QFETCH(QString, Symbol);
    QFETCH(TSquare, Bounds);
    QFETCH(TPoint, Point);
    QFETCH(bool, Classic);
    QFETCH(bool, Engine);
    for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus, dglDirect2D}) {
      TFixture F(Lib);
      TCustomDiagramBlock* B = F.Add(Symbol, Bounds);
      // On an engine the outline is a path, never a polygon.
      QCOMPARE(B->GetBlockPolygon().empty(), Lib != dglGDI);
      // The message names the path that failed, because one row checks both kinds of expectation.
      QVERIFY2(B->PointInControl(Point) == (Lib == dglGDI ? Classic : Engine),
               Lib == dglGDI ? "classic" : "engine");
    }
  }

  // The classic outline of the decision is a diamond through the four side
  // midpoints, turned with the block.
  void decisionPolygon() {
    // With bounds 100 x 50 the side midpoints are (50, 0), (100, 25), (50, 50) and (0, 25).
    TFixture F;
    auto* B = static_cast<TFlowchartBlock*>(F.Add("decision", {0, 0, 100, 50}));
    TDotArray P = B->GetBlockPolygon();
    // Five points because the polygon is closed by repeating the first vertex.
    QCOMPARE(P.size(), size_t(5));
    QCOMPARE(P.front(), P.back());
    QCOMPARE(P[0], (TDot{50, 0}));
    QCOMPARE(P[1], (TDot{100, 25}));
    QCOMPARE(P[2], (TDot{50, 50}));
    QCOMPARE(P[3], (TDot{0, 25}));
    // Turning 90 degrees about the centre (50, 25) moves the top vertex, 25 above it, to 25 right
    // of it: (75, 25).
    B->SetAngle(90);
    P = B->GetBlockPolygon();
    QVERIFY(std::abs(P[0].X - 75) < 1e-6 && std::abs(P[0].Y - 25) < 1e-6);
  }

  // Painted at 80 x 40 in red without outline: a pixel inside the symbol is
  // red, one outside is white, on the classic canvas and on an engine.
  void paintOutline_data() {
    // Lib is kept as an int column; TDgrGraphicLib is not declared as a meta-type, and the value
    // is cast back when read.
    QTest::addColumn<QString>("Symbol");
    QTest::addColumn<int>("Lib");
    QTest::addColumn<QPoint>("Inside");
    QTest::addColumn<QPoint>("Outside");
    struct TRow {
      const char* Symbol;
      QPoint In, Out;
    };
    // Each outside point lies within the image but off the symbol. For action, (78, 45) is below
    // the 40-pixel-tall block.
    const TRow Rows[] = {
        {"decision", {40, 20}, {6, 4}},   {"action", {2, 2}, {78, 45}},
        {"terminal", {40, 2}, {1, 1}},    {"data", {5, 36}, {3, 3}},
        {"document", {40, 10}, {60, 38}}, {"input", {75, 3}, {5, 5}},
        {"database", {40, 2}, {1, 1}},
    };
    // Only GDI and GDI+ are painted here; Direct2D is checked only in hit tests.
    for (const TRow& Row : Rows)
      for (TDgrGraphicLib Lib : {dglGDI, dglGDIPlus})
        QTest::newRow(QByteArray(Row.Symbol) + (Lib == dglGDI ? " classic" : " engine"))
            << Row.Symbol << int(Lib) << Row.In << Row.Out;
  }
  void paintOutline() {
    QFETCH(QString, Symbol);
    QFETCH(int, Lib);
    QFETCH(QPoint, Inside);
    QFETCH(QPoint, Outside);
    // Braces are used so the cast value is passed to the fixture's constructor.
    TFixture F{TDgrGraphicLib(Lib)};
    TCustomDiagramBlock* B = F.Add(Symbol, {0, 0, 80, 40});
    // A clear pen leaves only the red fill, so edge pixels are not outline-coloured.
    B->SetColor(clRed);
    B->Pen()->SetStyle(psClear);
    // The image is 10 pixels larger than the block each way, so points beyond the bounds stay
    // white.
    const QImage I = Render(B, 90, 50);
    // The failing pixel is printed in hex to show what colour was drawn.
    QVERIFY2(Near(I.pixel(Inside), qRgb(255, 0, 0)),
             qPrintable(QString::number(I.pixel(Inside), 16)));
    QVERIFY2(Near(I.pixel(Outside), qRgb(255, 255, 255)),
             qPrintable(QString::number(I.pixel(Outside), 16)));
  }

  // The caption bar: navy over the top tenth, not on a transparent list on
  // the classic canvas.
  void listCaptionBar_data() {
    // Bar tells whether pixel (25, 5) is navy. On a 100-tall list the top tenth is rows 0..10.
    QTest::addColumn<int>("Lib");
    QTest::addColumn<bool>("Transparent");
    QTest::addColumn<bool>("Bar");
    QTest::newRow("classic") << int(dglGDI) << false << true;
    QTest::newRow("classic transparent") << int(dglGDI) << true << false;
    QTest::newRow("engine") << int(dglGDIPlus) << false << true;
    // On an engine the bar is painted even when the list is transparent; only the yellow body
    // disappears.
    QTest::newRow("engine transparent") << int(dglGDIPlus) << true << true;
  }
  void listCaptionBar() {
    QFETCH(int, Lib);
    QFETCH(bool, Transparent);
    QFETCH(bool, Bar);
    TFixture F{TDgrGraphicLib(Lib)};
    TCustomDiagramBlock* B = F.Add("list", {0, 0, 50, 100});
    // The shadow is hidden so it cannot tint the sampled pixels.
    B->Shadow()->SetVisible(false);
    B->SetTransparent(Transparent);
    const QImage I = Render(B, 60, 110);
    QCOMPARE(Near(I.pixel(25, 5), qRgb(0, 0, 0x80)), Bar);
    // (25, 50) is in the body, below the caption, and is yellow only when the list is filled.
    QCOMPARE(Near(I.pixel(25, 50), qRgb(255, 255, 0)), !Transparent);
  }

  // The caption is the second text cell, covering the top 20 of the 0..100 frame, in white text on
  // navy.
  void listCaptionCell() {
    TComponent Owner(nullptr);
    TFlowListBlock B(&Owner);
    QCOMPARE(B.TextCells()->Count(), 2);
    QCOMPARE(B.TextCells()->Items(1)->BoundsRect(), (TSquare{0, 0, 100, 20}));
    QCOMPARE(B.CaptionFont()->Color(), clWhite);
    QCOMPARE(B.CaptionColor(), clNavy);
    B.SetCaption("Orders");
    QCOMPARE(B.TextCells()->Items(1)->Text(), QString("Orders"));
    QCOMPARE(B.Caption(), QString("Orders"));
    // Without a caption cell, setting the caption makes one from the default cell.
    delete B.TextCells()->Items(1);
    QCOMPARE(B.TextCells()->Count(), 1);
    // The alignment is changed first so that the rebuilt caption cell can be seen to copy the
    // default cell.
    B.TextCells()->Items(0)->SetAlignment(taRightJustify);
    B.SetCaption("Again");
    QCOMPARE(B.TextCells()->Count(), 2);
    QCOMPARE(B.TextCells()->Items(1)->BoundsRect(), (TSquare{0, 0, 100, 20}));
    QCOMPARE(B.TextCells()->Items(1)->Text(), QString("Again"));
    QCOMPARE(B.TextCells()->Items(1)->Alignment(), taRightJustify);
    // The default cell keeps the block's own text; only the new cell takes the caption.
    QCOMPARE(B.TextCells()->Items(0)->Text(), B.Strings()->Text().trimmed());
  }

  // Written, read into another editor and written again: the same bytes, the
  // same class, bounds, text and link points.
  void streamRoundTrip_data() {
    QTest::addColumn<QString>("Symbol");
    // One row for each entry of Symbols, named after it.
    for (const TSymbol& S : Symbols) QTest::newRow(S.Name) << S.Name;
  }
  void streamRoundTrip() {
    QFETCH(QString, Symbol);
    TFixture F;
    // Non-default bounds, name, two-line text and colour ensure that each written property differs
    // from the class defaults.
    TCustomDiagramBlock* B = F.Add(Symbol, {30, 40, 170, 120});
    B->SetName("Shape1");
    B->Strings()->SetText("first\nsecond");
    B->SetColor(clLime);
    // Only the list has a caption and caption colour to carry through the stream.
    if (auto* L = dynamic_cast<TFlowListBlock*>(B)) {
      L->SetCaption("Orders");
      L->SetCaptionColor(clMaroon);
    }
    const QByteArray Text = DiagramSnapshot(F.Diagram, TStreamForm::sfText);
    // A separate editor, so the block is read back with nothing shared with the first.
    TFixture G;
    ReadDiagramSnapshot(G.Diagram, Text, TStreamForm::sfText);
    // The snapshot must hold exactly the one block and nothing else.
    QCOMPARE(G.Diagram->DControlCount(), 1);
    auto* C = dynamic_cast<TCustomDiagramBlock*>(G.Diagram->DControls(0));
    QVERIFY(C);
    QCOMPARE(C->ClassName(), B->ClassName());
    QCOMPARE(C->BoundsRect(), B->BoundsRect());
    QCOMPARE(C->Color(), clLime);
    QCOMPARE(C->Strings()->Text(), B->Strings()->Text());
    QCOMPARE(LinkPointList(C), LinkPointList(B));
    QCOMPARE(C->TextCells()->Count(), B->TextCells()->Count());
    QCOMPARE(C->Shadow()->Visible(), B->Shadow()->Visible());
    if (auto* L = dynamic_cast<TFlowListBlock*>(C)) {
      QCOMPARE(L->Caption(), QString("Orders"));
      QCOMPARE(L->CaptionColor(), clMaroon);
      QCOMPARE(L->CaptionFont()->Color(), clWhite);
    }
    // Writing the read copy must give the same text bytes, so reading loses or adds nothing.
    QCOMPARE(DiagramSnapshot(G.Diagram, TStreamForm::sfText), Text);
    // The binary form is compared across both editors, covering the second stream format as well.
    QCOMPARE(DiagramSnapshot(G.Diagram, TStreamForm::sfBinary),
             DiagramSnapshot(F.Diagram, TStreamForm::sfBinary));
  }
};

// Supplies main(), which runs every private slot in order, each data-driven one once per row.
QTEST_MAIN(TestFlowchart)
#include "tst_flowchart.moc"
