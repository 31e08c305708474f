/*
 * Tests the text cells of diagram controls. It checks their data: following the control's angle
 * and font, normalising bounds, and Assign. It checks the layout functions SplitTextLines,
 * WrapTextLines and LayoutText. It checks drawing, both through DrawTextCell on a plain canvas and
 * through a paint engine. Drawing tests paint onto a white 300×300 image held by TFixture and
 * compare the box of non-white pixels, widened by a pixel of slack, with the rectangle LayoutText
 * predicts for the same text and font. Layout tests measure with TenPerChar, and TTestControl maps
 * its 0..100 frame onto Bounds while counting TextCellsChanged calls.
 */
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramControl.h"
#include "model/TextCells.h"
#include "model/TextLayout.h"
#include "platform/Canvas.h"
#include "StubControl.h"

#include <QImage>
#include <QtTest>
#include <cmath>
#include <memory>
#include <type_traits>

// Lets TDot and TSquare be used as QTest data columns.
Q_DECLARE_METATYPE(TDot)
Q_DECLARE_METATYPE(TSquare)

char* toString(const TDot& D) {
  return QTest::toString(QString("TDot(%1, %2)").arg(D.X).arg(D.Y));
}
char* toString(const TSquare& S) {
  return QTest::toString(
      QString("TSquare(%1, %2, %3, %4)").arg(S.Left).arg(S.Top).arg(S.Right).arg(S.Bottom));
}

namespace {

// Frame (0..100 both ways) onto the rectangle B, and back.
TSquare FrameToBounds(const TSquare& R, const TSquare& B) {
  // Frame coordinates run 0..100 on both axes; for example, with B = (100, 100)-(300, 200), frame
  // x 50 maps to 100 + 50 · 200 / 100 = 200.
  auto X = [&](double V) { return B.Left + V * B.Width() / 100; };
  auto Y = [&](double V) { return B.Top + V * B.Height() / 100; };
  return {X(R.Left), Y(R.Top), X(R.Right), Y(R.Bottom)};
}
TSquare BoundsToFrame(const TSquare& R, const TSquare& B) {
  // The inverse of FrameToBounds: subtract the origin, then scale the extent back to 100.
  auto X = [&](double V) { return (V - B.Left) * 100 / B.Width(); };
  auto Y = [&](double V) { return (V - B.Top) * 100 / B.Height(); };
  return {X(R.Left), Y(R.Top), X(R.Right), Y(R.Bottom)};
}

// A control whose frame covers Bounds.
class TTestControl : public TStubControl {
 public:
  // Starts at (0, 0)-(100, 100), where frame and diagram coordinates are the same.
  explicit TTestControl(TComponent* AOwner) : TStubControl(AOwner) { Bounds = {0, 0, 100, 100}; }
  ~TTestControl() override {
    Destroying();
    DetachFromDiagram();
  }
  // Counted by TextCellsChanged; setBoundsNormalises compares it before and after a setter to see
  // whether a change was reported.
  int CellsChanged = 0;

  TSquare FrameToDiagramRect(const TSquare& R) const override { return FrameToBounds(R, Bounds); }
  TSquare DiagramToFrameRect(const TSquare& R) const override { return BoundsToFrame(R, Bounds); }
  void TextCellsChanged() override {
    ++CellsChanged;
    // Still calls the base, so the control's own handling of the change runs.
    TDiagramControl::TextCellsChanged();
  }
  // Empty; no test here moves the handles of this control.
  void UpdateHandleMove(THandleMoveInfo&) override {}
};

// Blocks map their frame onto their bounds; text cells turn about their centre.
using TTestBlock = TDiagramBlock;

// RGB32 pixels carry an opaque alpha byte, so pixels are masked with 0xFFFFFF before they are
// compared with this value.
constexpr QRgb White = 0xFFFFFF;

// A diagram at zoom 100 without screen scaling, and a white image to draw on.
struct TFixture {
  // Owns the diagram and every control added. Being declared first, it is destroyed after the
  // canvas and the image.
  std::unique_ptr<TComponent> Root = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;
  QImage Image{300, 300, QImage::Format_RGB32};
  TCanvas Canvas;

  TFixture() {
    Diagram = new TdgDiagram(Root.get());
    // Screen DPI is ignored and zoom is 100, so one diagram unit maps onto one image pixel.
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->SetZoom(100);
    Image.fill(White);
    // The canvas paints into Image for the fixture's whole life; the clear brush keeps text
    // drawing from filling a background.
    Canvas.BeginPaint(&Image);
    Canvas.Brush()->SetStyle(bsClear);
  }

  template <class T>
  T* Add(const TSquare& B) {
    auto* C = new T(Root.get());
    // Each control gets the same DejaVu Sans font of height −16 instead of the diagram's font. New
    // cells inherit it, and drawing and Layout measure with the same font.
    C->SetDiagramFont(false);
    TFont F;
    F.SetName(QStringLiteral("DejaVu Sans"));
    F.SetHeight(-16);
    F.SetColor(clBlack);
    C->SetFont(&F);
    // TTestControl's frame mapping reads Bounds directly, so Bounds is assigned; other controls
    // get their place through the setters.
    if constexpr (std::is_same_v<T, TTestControl>) {
      C->Bounds = B;
    } else {
      C->SetLeft(B.Left);
      C->SetTop(B.Top);
      C->SetWidth(B.Width());
      C->SetHeight(B.Height());
    }
    C->SetDiagram(Diagram);
    return C;
  }

  // A full-frame cell with Text, top-left aligned, unwrapped.
  TTextCell* Cell(TDiagramControl* C, const QString& Text) {
    // Reuses the control's default cell and stretches it over the whole frame, so its diagram
    // rectangle equals the control's bounds.
    TTextCell* Cell = C->DefaultTextCell();
    Cell->SetBounds(0, 0, 100, 100);
    Cell->SetText(Text);
    Cell->SetAlignment(taLeftJustify);
    Cell->SetWordWrap(false);
    return Cell;
  }

  void DrawClassic(TDiagramControl* C, TTextCell* Cell) {
    // No paint-engine drawer is passed here, unlike engineDrawsFrameAndClippedText, which passes
    // C->DgrDrawer().
    C->DrawTextCell(TDiagramDrawInfo{&Canvas, C->Drawer(), nullptr}, Cell);
  }

  // The classic layout of a cell's text in R, measured with the canvas.
  TTextLayout Layout(TTextCell* Cell, const TSquare& R) {
    // A separate 1×1 scratch canvas measures text without touching Image; the line height is the
    // height of an empty string in the cell's font.
    QImage Scratch(1, 1, QImage::Format_RGB32);
    TCanvas Probe;
    Probe.BeginPaint(&Scratch);
    Probe.SetFont(Cell->Font());
    // The same LayoutText, fed the cell's own text and alignment settings, predicts where drawing
    // should have put the text.
    return LayoutText(Cell->Text(), R, Cell->Alignment(), Cell->VertAlign(), Cell->WordWrap(),
                      Probe.TextHeight(QString()),
                      [&](const QString& S) { return double(Probe.TextWidth(S)); });
  }

  // Bounding box of the pixels that are no longer white.
  QRect Changed() const {
    // Scans every pixel and unites a 1×1 rectangle for each non-white one, so an untouched image
    // gives an empty QRect.
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if ((Image.pixel(X, Y) & 0xFFFFFF) != White) Box |= QRect(X, Y, 1, 1);
    return Box;
  }
  QRgb At(int X, int Y) const { return Image.pixel(X, Y) & 0xFFFFFF; }
};

// Pixel box of a float rectangle, one pixel of slack for rounding.
QRect Slack(const TSquare& S) {
  // Floor and ceil round the float rectangle outwards to whole pixels, then one more pixel on each
  // side absorbs rounding. For example, (10.4, 20.6)-(30.2, 40) gives the corners (9, 19) and (32,
  // 41).
  return QRect(QPoint(int(std::floor(S.Left)) - 1, int(std::floor(S.Top)) - 1),
               QPoint(int(std::ceil(S.Right)) + 1, int(std::ceil(S.Bottom)) + 1));
}

// Width function for the layout tests: each character is 10 units, so "alpha" measures 50.
double TenPerChar(const QString& S) {
  return 10.0 * S.size();
}

}  // namespace

class TestTextCells : public QObject {
  Q_OBJECT

 private slots:
  // ---------------------------------------------------------------- data

  void newCellFollowsControlFontAndAngle() {
    TFixture X;
    auto* C = X.Add<TTestControl>({0, 0, 100, 100});
    C->SetAngle(30);
    // A new cell takes the defaults checked below, the control's current angle of 30 and its font.
    TTextCell* Cell = C->TextCells()->Add();
    QCOMPARE(Cell->Alignment(), taCenter);
    QCOMPARE(Cell->VertAlign(), vaTop);
    QVERIFY(Cell->WordWrap());
    QVERIFY(!Cell->Clip());
    QVERIFY(Cell->RotateFont());
    QVERIFY(Cell->Visible());
    QVERIFY(Cell->ParentTransparency());
    QCOMPARE(Cell->Angle(), 30.0);
    QCOMPARE(Cell->Font()->Name(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(Cell->Font()->Height(), -16);
    QVERIFY(Cell->DControlAngle());
    QVERIFY(Cell->DControlFont());
    TTextCellFrame* F = Cell->CellFrame();
    QVERIFY(F->Transparent());
    QVERIFY(!F->AutoFrame());
    QVERIFY(!F->Visible());
    QCOMPARE(F->Color(), clWhite);

    // With both DControl flags still set, later changes to the control's angle and font reach the
    // cell.
    C->SetAngle(75);
    QCOMPARE(Cell->Angle(), 75.0);
    C->Font()->SetHeight(-20);
    QCOMPARE(Cell->Font()->Height(), -20);
    QVERIFY(Cell->DControlFont());
  }

  void ownAngleOrFontStopsFollowing() {
    TFixture X;
    auto* C = X.Add<TTestControl>({0, 0, 100, 100});
    TTextCell* Cell = C->TextCells()->Add();
    // Setting an angle on the cell itself clears DControlAngle, so the control's later angle of 45
    // is ignored. Setting the flag again copies the control's current angle at once.
    Cell->SetAngle(10);
    QVERIFY(!Cell->DControlAngle());
    C->SetAngle(45);
    QCOMPARE(Cell->Angle(), 10.0);
    Cell->SetDControlAngle(true);
    QCOMPARE(Cell->Angle(), 45.0);

    // The font works the same way: the cell's own height of −30 clears DControlFont, and setting
    // the flag again picks up the control's −12.
    Cell->Font()->SetHeight(-30);
    QVERIFY(!Cell->DControlFont());
    C->Font()->SetHeight(-12);
    QCOMPARE(Cell->Font()->Height(), -30);
    Cell->SetDControlFont(true);
    QCOMPARE(Cell->Font()->Height(), -12);
    QVERIFY(Cell->DControlFont());
  }

  void setBoundsNormalises_data() {
    // The input is left, top, width, height; the stored form is left, top, right, bottom with left
    // ≤ right and top ≤ bottom. For example, "right to left" (40, 20, width −30) becomes left 10,
    // right 40.
    QTest::addColumn<TSquare>("given");  // left, top, width, height
    QTest::addColumn<TSquare>("stored");
    QTest::newRow("plain") << TSquare{10, 20, 30, 40} << TSquare{10, 20, 40, 60};
    QTest::newRow("right to left") << TSquare{40, 20, -30, 40} << TSquare{10, 20, 40, 60};
    QTest::newRow("bottom to top") << TSquare{10, 60, 30, -40} << TSquare{10, 20, 40, 60};
    QTest::newRow("both") << TSquare{40, 60, -30, -40} << TSquare{10, 20, 40, 60};
  }
  void setBoundsNormalises() {
    QFETCH(TSquare, given);
    QFETCH(TSquare, stored);
    TFixture X;
    // The bounds (100, 100)-(300, 200) make frame and diagram coordinates differ, so DiagramRect
    // is a real conversion: stored (10, 20)-(40, 60) maps to (120, 120)-(180, 160).
    auto* C = X.Add<TTestControl>({100, 100, 300, 200});
    TTextCell* Cell = C->TextCells()->Add();
    Cell->SetBounds(given.Left, given.Top, given.Right, given.Bottom);
    QCOMPARE(Cell->BoundsRect(), stored);
    QCOMPARE(Cell->Right(), stored.Right);
    QCOMPARE(Cell->Bottom(), stored.Bottom);
    // the frame 0..100 covers (100, 100)-(300, 200)
    QCOMPARE(Cell->DiagramRect(), FrameToBounds(stored, C->Bounds));

    const int Before = C->CellsChanged;
    // Setting identical bounds again must not call TextCellsChanged.
    Cell->SetBoundsRect(stored);
    QCOMPARE(C->CellsChanged, Before);  // equal bounds: no change
    // A negative width makes the old left edge the right edge, giving 10 − 30 = −20 to 10, and the
    // change is reported once.
    Cell->SetWidth(-stored.Width());    // the single setters normalise too
    QCOMPARE(Cell->BoundsRect(),
             (TSquare{stored.Left - stored.Width(), stored.Top, stored.Left, stored.Bottom}));
    QCOMPARE(C->CellsChanged, Before + 1);
  }

  void assignCopiesCellButNotFrameOrTransparency() {
    TFixture X;
    auto* C = X.Add<TTestControl>({0, 0, 100, 100});
    TTextCell* S = C->TextCells()->Add();
    TTextCell* D = C->TextCells()->Add();
    // Given as width 3 and height 4, so the stored bounds are (1, 2)-(4, 6).
    S->SetBounds(1, 2, 3, 4);
    S->SetText(QStringLiteral("text"));
    S->SetClip(true);
    S->SetWordWrap(false);
    S->SetAlignment(taRightJustify);
    S->SetVertAlign(vaBottom);
    S->SetRotateFont(false);
    S->SetVisible(false);
    S->SetReadOnly(true);
    S->SetAngle(33);
    S->SetTransparency(40);
    S->SetParentTransparency(false);
    S->CellFrame()->SetVisible(true);
    // Obj is a plain pointer, and Assign leaves the copy's Obj null rather than sharing it.
    int Obj = 0;
    S->SetObj(&Obj);
    // Copies text, bounds, alignment, wrapping, clipping, visibility, read-only state and angle.
    // It does not copy the frame's visibility, the transparency or ParentTransparency, as the
    // checks below show.
    D->Assign(S);
    QCOMPARE(D->BoundsRect(), (TSquare{1, 2, 4, 6}));
    QCOMPARE(D->Text(), QStringLiteral("text"));
    QVERIFY(D->Clip());
    QVERIFY(!D->WordWrap());
    QCOMPARE(D->Alignment(), taRightJustify);
    QCOMPARE(D->VertAlign(), vaBottom);
    QVERIFY(!D->RotateFont());
    QVERIFY(!D->Visible());
    QVERIFY(D->ReadOnly());
    QCOMPARE(D->Angle(), 33.0);
    // S had its own angle, so the copy follows neither the control's angle nor its font; its font
    // stays the control's −16.
    QVERIFY(!D->DControlAngle());
    QVERIFY(!D->DControlFont());
    QCOMPARE(D->Font()->Height(), -16);
    QVERIFY(!D->CellFrame()->Visible());
    QCOMPARE(D->Transparency(), 0);
    QVERIFY(D->ParentTransparency());
    QCOMPARE(D->Obj(), nullptr);

    // a source that follows the control's angle makes the copy follow it too
    TTextCell* F = C->TextCells()->Add();
    C->SetAngle(20);
    D->Assign(F);
    QVERIFY(D->DControlAngle());
    QCOMPARE(D->Angle(), 20.0);
  }

  void assignFrame() {
    // Frames are created here without an owner, on the stack.
    TTextCellFrame S(nullptr), D(nullptr);
    S.SetColor(clRed);
    S.SetTransparent(false);
    S.SetAutoFrame(true);
    S.SetAutoFrameMargin(7);
    S.Brush()->SetColor(clBlue);
    S.Brush()->SetStyle(bsCross);
    S.Pen()->SetColor(clGreen);
    S.Pen()->SetWidth(3);
    S.SetVisible(true);
    // Unlike TTextCell::Assign, frame Assign carries over every property set above, Visible
    // included.
    D.Assign(&S);
    QCOMPARE(D.Color(), clRed);
    QVERIFY(!D.Transparent());
    QVERIFY(D.AutoFrame());
    QCOMPARE(D.AutoFrameMargin(), 7);
    QCOMPARE(D.Brush()->Color(), clBlue);
    QCOMPARE(D.Brush()->Style(), bsCross);
    QCOMPARE(D.Pen()->Color(), clGreen);
    QCOMPARE(D.Pen()->Width(), 3);
    QVERIFY(D.Visible());
  }

  // ---------------------------------------------------------------- layout

  void wrap_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");  // ten units per character
    QTest::addColumn<QStringList>("lines");
    // 60 is less than the 100 of "alpha beta", so the space becomes a break; "alpha" (50) fits.
    QTest::newRow("two words") << "alpha beta" << 60.0 << QStringList{"alpha", "beta"};
    QTest::newRow("fits") << "alpha beta" << 100.0 << QStringList{"alpha beta"};
    // Filling is greedy: "aa bb" is 50 ≤ 55, while adding " cc" would make 80.
    QTest::newRow("greedy") << "aa bb cc dd" << 55.0 << QStringList{"aa bb", "cc dd"};
    // "aaaa bb" is 70 > 50, so "aaaa" stands alone; "bb cc" is exactly 50 and still fits, so a
    // line may reach the full width.
    QTest::newRow("remainder keeps order") << "aaaa bb cc" << 50.0 << QStringList{"aaaa", "bb cc"};
    // A word wider than the width is cut at the longest prefix that fits: 3 characters are 30, and
    // 4 would be 40 > 35.
    QTest::newRow("no space: longest prefix")
        << "abcdefgh" << 35.0 << QStringList{"abc", "def", "gh"};
    QTest::newRow("long word then words")
        << "abcdefg hi" << 35.0 << QStringList{"abc", "def", "g", "hi"};
    // Width 5 is less than a single character (10), so no split can fit and the lines stay whole.
    QTest::newRow("one char too wide: wrapping off for the rest")
        << "ab cd\nef gh" << 5.0 << QStringList{"ab cd", "ef gh"};
    // CRLF, LF and a lone CR each end a line.
    QTest::newRow("line breaks") << "a\r\nb\nc\rd" << 100.0 << QStringList{"a", "b", "c", "d"};
    QTest::newRow("empty line kept, trailing break opens none")
        << "a\n\nb\n"
        << 100.0 << QStringList{"a", "", "b"};
    // Wrapping applies to each split line on its own; 30 fits one two-letter word but not "aa bb"
    // (50).
    QTest::newRow("each line wrapped")
        << "aa bb\ncc dd" << 30.0 << QStringList{"aa", "bb", "cc", "dd"};
  }
  void wrap() {
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(QStringList, lines);
    QCOMPARE(WrapTextLines(SplitTextLines(text), width, TenPerChar), lines);
  }

  void layoutPositions_data() {
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("valign");
    QTest::addColumn<TDot>("first");   // "ab", 20 wide
    QTest::addColumn<TDot>("second");  // "cdef", 40 wide
    // R = (10, 20)-(110, 220), line height 10
    QTest::newRow("left top") << int(taLeftJustify) << int(vaTop) << TDot{10, 20} << TDot{10, 30};
    // Bottom: two lines of height 10 end at 220, so the first starts at 200. Right aligned, "ab"
    // starts at 91 and "cdef" at 71, so both end at x = 111.
    QTest::newRow("right bottom") << int(taRightJustify) << int(vaBottom) << TDot{91, 200}
                                  << TDot{71, 210};
    // Centred across: (100 − 20) / 2 + 10 = 50 and (100 − 40) / 2 + 10 = 40; centred down: (200 −
    // 20) / 2 + 20 = 110.
    QTest::newRow("centre centre")
        << int(taCenter) << int(vaCenter) << TDot{50, 110} << TDot{40, 120};
  }
  void layoutPositions() {
    QFETCH(int, align);
    QFETCH(int, valign);
    QFETCH(TDot, first);
    QFETCH(TDot, second);
    // The second rectangle has its corners swapped; the equal results show that LayoutText
    // normalises R first.
    for (const TSquare& R : {TSquare{10, 20, 110, 220}, TSquare{110, 220, 10, 20}}) {
      const TTextLayout L = LayoutText(QStringLiteral("ab\ncdef"), R, TAlignment(align),
                                       TVertAlign(valign), true, 10, TenPerChar);
      QCOMPARE(L.Lines.size(), size_t(2));
      QCOMPARE(L.Lines[0].Start, first);
      QCOMPARE(L.Lines[1].Start, second);
      const double Left = std::min(first.X, second.X);
      const double Right = std::max(first.X + 20, second.X + 40);
      // Covered is the union of the line boxes: from the leftmost start to the rightmost end, and
      // from the first line's top to the second line's bottom.
      QCOMPARE(L.Covered, (TSquare{Left, first.Y, Right, second.Y + 10}));
    }
  }

  void layoutWithoutTextCoversTheRect() {
    const TTextLayout L =
        LayoutText(QString(), {30, 40, 10, 20}, taCenter, vaCenter, true, 10, TenPerChar);
    QVERIFY(L.Lines.empty());
    QCOMPARE(L.Covered, (TSquare{10, 20, 30, 40}));
  }

  // ---------------------------------------------------------------- classic drawing

  void drawnWhereLaidOut_data() {
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("valign");
    // Every pair of horizontal and vertical alignment becomes a row, named after the enum names.
    for (int A : {taLeftJustify, taRightJustify, taCenter})
      for (int V : {vaTop, vaBottom, vaCenter})
        QTest::addRow("%s/%s", qPrintable(AlignmentInfo().NameOf(A)),
                      qPrintable(VertAlignInfo().NameOf(V)))
            << A << V;
  }
  void drawnWhereLaidOut() {
    QFETCH(int, align);
    QFETCH(int, valign);
    TFixture X;
    // The full-frame cell gives this control's rectangle (20, 30)-(280, 230), which Layout below
    // is given too.
    auto* C = X.Add<TTestControl>({20, 30, 280, 230});
    TTextCell* Cell = X.Cell(C, QStringLiteral("Wide text\nx"));
    Cell->SetAlignment(TAlignment(align));
    Cell->SetVertAlign(TVertAlign(valign));
    X.DrawClassic(C, Cell);
    const TTextLayout L = X.Layout(Cell, {20, 30, 280, 230});
    const QRect Drawn = X.Changed();
    QVERIFY(!Drawn.isEmpty());
    // Pixels inside the predicted box plus slack show that the text was drawn in the right place;
    // the failure message prints the drawn box.
    QVERIFY2(Slack(L.Covered).contains(Drawn), qPrintable(QStringLiteral("drawn %1,%2 %3x%4")
                                                              .arg(Drawn.x())
                                                              .arg(Drawn.y())
                                                              .arg(Drawn.width())
                                                              .arg(Drawn.height())));
    // the text fills most of its box, so a wrong position cannot pass
    QVERIFY(Drawn.width() > L.Covered.Width() / 2);
    QVERIFY(Drawn.height() > L.Covered.Height() / 2);
  }

  void rotatedTextFollowsTheRotatedLayout() {
    TFixture X;
    auto* C = X.Add<TTestControl>({50, 100, 250, 200});
    TTextCell* Cell = X.Cell(C, QStringLiteral("Rotated line"));
    // The cell still follows the control, so turning the control turns the cell to 90.
    C->SetAngle(90);
    QCOMPARE(Cell->Angle(), 90.0);
    X.DrawClassic(C, Cell);
    const TTextLayout L = X.Layout(Cell, {50, 100, 250, 200});
    // the line's box turned clockwise by 90 degrees about the cell's centre (150, 150)
    const TDot A = RotateDot(L.Covered.TopLeft(), {150, 150}, 90);
    const TDot B = RotateDot(L.Covered.BottomRight(), {150, 150}, 90);
    const TSquare Turned = SquareFromCorners(A, B);
    // A clockwise turn by 90 about (150, 150) sends y to x = 300 − y, so the layout's top edge at
    // y = 100 lands at x = 200, and the box reaches left by its height.
    QCOMPARE(Turned.Left, 200 - L.Covered.Height());  // the top edge went to x = 200
    const QRect Drawn = X.Changed();
    QVERIFY(!Drawn.isEmpty());
    QVERIFY(Slack(Turned).contains(Drawn));
    // A horizontal line of text turned by 90 is more than twice as tall as it is wide on the
    // image.
    QVERIFY(Drawn.height() > 2 * Drawn.width());
  }

  void uprightTextAtTheRotatedCentre() {
    TFixture X;
    auto* B = X.Add<TTestBlock>({50, 100, 250, 200});  // centre (150, 150)
    TTextCell* Cell = X.Cell(B, QStringLiteral("Up"));
    Cell->SetBounds(0, 0, 50, 100);  // (50, 100)-(150, 200), centre (100, 150)
    // With RotateFont off the text stays upright; only the cell's position turns with the block.
    Cell->SetRotateFont(false);
    B->SetAngle(90);
    QCOMPARE(Cell->Angle(), 90.0);
    X.DrawClassic(B, Cell);
    // (100, 150) turned clockwise about (150, 150) lands on (150, 100)
    const TTextLayout L = X.Layout(Cell, {100, 50, 200, 150});
    const QRect Drawn = X.Changed();
    QVERIFY(!Drawn.isEmpty());
    QVERIFY(Slack(L.Covered).contains(Drawn));
    // Upright text on one short line is wider than it is tall.
    QVERIFY(Drawn.width() > Drawn.height());  // upright
  }

  void autoFrameKeepsThePaintedRect() {
    TFixture X;
    auto* C = X.Add<TTestControl>({20, 20, 220, 120});
    C->SetSelectableTextCells(true);
    TTextCell* Cell = X.Cell(C, QStringLiteral("Hi"));
    TTextCellFrame* F = Cell->CellFrame();
    F->SetAutoFrame(true);
    // The auto frame wraps the laid-out text with a margin of 3 on each side instead of covering
    // the whole cell.
    F->SetAutoFrameMargin(3);
    F->SetVisible(true);
    F->SetTransparent(false);
    F->SetColor(clYellow);
    // The brush is clear and the frame colour is yellow; the pixel checks below find yellow
    // inside, so the frame's Color fills it.
    F->Brush()->SetStyle(bsClear);
    F->Pen()->SetColor(clRed);
    // A distinct canvas pen colour shows afterwards whether drawing put the canvas pen back.
    X.Canvas.Pen()->SetColor(clGreen);
    // The painted rectangle is known only after a draw.
    QVERIFY(!Cell->PaintedRectCalculated());
    X.DrawClassic(C, Cell);

    const TSquare Covered = X.Layout(Cell, {20, 20, 220, 120}).Covered;
    const TSquare Expected{Covered.Left - 3, Covered.Top - 3, Covered.Right + 3,
                           Covered.Bottom + 3};
    QVERIFY(Cell->PaintedRectCalculated());
    QCOMPARE(Cell->PaintedRect(), Expected);
    // outline on the frame, colour inside it, nothing beyond it
    QCOMPARE(X.At(int(Expected.Left), int(Expected.Top) + 5), QRgb(0xFF0000));
    QCOMPARE(X.At(int(Expected.Left) + 1, int(Expected.Top) + 1), QRgb(0xFFFF00));
    QCOMPARE(X.At(int(Expected.Right) + 2, int(Expected.Top) + 5), White);
    // The text lies inside the frame, so the whole changed area is exactly the frame.
    QCOMPARE(X.Changed(), QRect(QPoint(int(Expected.Left), int(Expected.Top)),
                                QPoint(int(Expected.Right), int(Expected.Bottom))));
    QCOMPARE(X.Canvas.Pen()->Color(), clGreen);  // restored
    QCOMPARE(X.Canvas.Brush()->Style(), bsClear);

    // a change makes it unknown again; without text it shrinks to the centre
    Cell->SetText(QString());
    QVERIFY(!Cell->PaintedRectCalculated());
    QCOMPARE(Cell->PaintedRect(), C->Bounds);
    X.DrawClassic(C, Cell);
    // With no text the painted rectangle collapses to the centre (120, 70) of the cell (20,
    // 20)-(220, 120).
    QCOMPARE(Cell->PaintedRect(), (TSquare{120, 70, 120, 70}));
  }

  void clipKeepsTextInsideTheCell_data() {
    QTest::addColumn<bool>("clip");
    QTest::addColumn<double>("angle");
    QTest::newRow("clipped") << true << 0.0;
    QTest::newRow("not clipped") << false << 0.0;
    QTest::newRow("clipped, turned") << true << 90.0;
  }
  void clipKeepsTextInsideTheCell() {
    QFETCH(bool, clip);
    QFETCH(double, angle);
    TFixture X;
    // The control is 40 × 60 with centre (140, 150); sixteen W's are far wider than 40, so
    // unclipped text spills out.
    auto* C = X.Add<TTestControl>({120, 120, 160, 180});
    TTextCell* Cell = X.Cell(C, QStringLiteral("WWWWWWWWWWWWWWWW"));
    Cell->SetClip(clip);
    Cell->SetAngle(angle);
    X.DrawClassic(C, Cell);
    const QRect Drawn = X.Changed();
    QVERIFY(!Drawn.isEmpty());
    // the cell, turned about its centre (140, 150)
    const QRect Cell0 = angle == 0 ? QRect(120, 120, 40, 60) : QRect(110, 130, 60, 40);
    // The text stays inside the cell exactly when clipping is on.
    QCOMPARE(Cell0.contains(Drawn), clip);
    QVERIFY(!X.Canvas.HasClip());  // clip removed afterwards
  }

  void canvasClipIsNarrowedAndRestored() {
    TFixture X;
    auto* C = X.Add<TTestControl>({20, 20, 280, 80});
    TTextCell* Cell = X.Cell(C, QStringLiteral("WWWWWWWWWWWW"));
    Cell->SetClip(true);
    // An outer clip of x 0..60 cuts the control (x 20..280) at x = 60, so drawing must keep to
    // both clips.
    const QRegion Outer(QRect(0, 0, 60, 300));
    X.Canvas.SetClipRegion(Outer);
    X.DrawClassic(C, Cell);
    // The drawn text stays inside the intersection (20, 20)-(60, 80), and the canvas gets its
    // first clip region back.
    QVERIFY(QRect(20, 20, 40, 60).contains(X.Changed()));
    QCOMPARE(X.Canvas.ClipRegion(), Outer);
  }

  void fontFollowsZoom_data() {
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("ignoreZoom");
    QTest::addColumn<double>("ratio");
    QTest::newRow("200") << 200 << false << 2.0;
    QTest::newRow("50") << 50 << false << 0.5;
    QTest::newRow("200, ignored") << 200 << true << 1.0;
  }
  void fontFollowsZoom() {
    QFETCH(int, zoom);
    QFETCH(bool, ignoreZoom);
    QFETCH(double, ratio);
    TFixture X;
    auto* C = X.Add<TTestControl>({0, 0, 100, 100});
    TFont F;
    // A copy of the control's font with height −24, so the control's own font stays unchanged.
    F.Assign(C->Font());
    F.SetHeight(-24);
    const TSquare R{0, 0, 300, 300};
    const QString Text = QStringLiteral("Zoomed text");
    // DrawCellText returns the rectangle the text covered; the result at zoom 100 is the reference
    // size.
    const TSquare At100 =
        C->DrawCellText(&X.Canvas, &F, R, Text, taLeftJustify, vaTop, false, 0, {}, false);
    X.Diagram->SetZoom(zoom);
    const TSquare Zoomed =
        C->DrawCellText(&X.Canvas, &F, R, Text, taLeftJustify, vaTop, false, 0, {}, ignoreZoom);
    // The ratios are checked within 0.15 rather than exactly, since measured text need not scale
    // exactly with the zoom.
    QVERIFY(qAbs(Zoomed.Height() / At100.Height() - ratio) < 0.15);
    QVERIFY(qAbs(Zoomed.Width() / At100.Width() - ratio) < 0.15);
    // After drawing, the canvas font has the height of a default TFont again.
    QCOMPARE(X.Canvas.Font()->Height(), TFont().Height());  // canvas font put back
  }

  void nothingDrawnOutsideADiagram() {
    TFixture X;
    auto* C = X.Add<TTestControl>({20, 20, 220, 120});
    TTextCell* Cell = X.Cell(C, QStringLiteral("Text"));
    // Once the control is detached from the diagram, DrawTextCell draws nothing.
    C->SetDiagram(nullptr);
    X.DrawClassic(C, Cell);
    QVERIFY(X.Changed().isEmpty());
  }

  // ---------------------------------------------------------------- paint engine

  void engineDrawsFrameAndClippedText() {
    TFixture X;
    // The cell covers (100, 100)-(140, 160); the frame is filled yellow with no outline (clear
    // pen), so its extent is exact.
    auto* C = X.Add<TTestControl>({100, 100, 140, 160});
    QVERIFY(C->DgrDrawer());
    TTextCell* Cell = X.Cell(C, QStringLiteral("WWWWWWWWWWWWWWWW"));
    Cell->SetClip(true);
    Cell->CellFrame()->SetVisible(true);
    Cell->CellFrame()->SetTransparent(false);
    Cell->CellFrame()->SetColor(clYellow);
    Cell->CellFrame()->Brush()->SetStyle(bsClear);
    Cell->CellFrame()->Pen()->SetStyle(psClear);
    // The engine paints onto the fixture's canvas over the whole 300 × 300 image; unique_ptr
    // deletes it after it is detached.
    std::unique_ptr<TDgrPaintEngine> Engine(
        C->DgrDrawer()->CreatePaintEngine(&X.Canvas, TRect{0, 0, 300, 300}));
    C->DgrDrawer()->SetPaintEngine(Engine.get());
    TDgrCanvas* G = C->DgrDrawer()->Canvas();
    // Distinct colours on the drawer's canvas show afterwards whether drawing restored them.
    G->Pen()->SetColor(clGreen);
    G->Brush()->SetColor(clBlue);
    // Passing DgrDrawer as the third member sends this draw through the engine just installed.
    C->DrawTextCell(TDiagramDrawInfo{&X.Canvas, C->Drawer(), C->DgrDrawer()}, Cell);
    const QImage Shot = X.Image.copy();  // before the engine restores the painter
    // The engine is detached from the drawer before it is destroyed.
    C->DgrDrawer()->SetPaintEngine(nullptr);
    Engine.reset();

    QCOMPARE(G->Pen()->Color(), clGreen);
    QCOMPARE(G->Brush()->Color(), clBlue);
    // (102, 158) lies inside the cell near its bottom-left corner, away from the top-left text, so
    // it shows the frame fill.
    QCOMPARE(Shot.pixel(102, 158) & 0xFFFFFF, QRgb(0xFFFF00));  // a clear brush becomes Color
    QRect Drawn;
    bool Text = false;
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int Xp = 0; Xp < Shot.width(); ++Xp) {
        const QRgb P = Shot.pixel(Xp, Y) & 0xFFFFFF;
        if (P != White) Drawn |= QRect(Xp, Y, 1, 1);
        // Any pixel that is neither white nor the yellow fill is counted as text.
        if (P != White && P != 0xFFFF00) Text = true;
      }
    QVERIFY(Text);
    // Frame and clipped text together cover exactly the 40 × 60 cell.
    QCOMPARE(Drawn, QRect(100, 100, 40, 60));
  }
};

QTEST_MAIN(TestTextCells)
#include "tst_textcells.moc"
