/*
 * Tests block shadow and gradient settings: their defaults, copying, redraws on change, shadow
 * brush transparency, saving and loading, and how the gradient paints. A small control owns one
 * shadow and one gradient and registers them as object properties, so they can be attached to a
 * diagram and streamed. TCountingDiagram counts Invalidate calls, and each test reads that count
 * as the number of redraws; TFixture zeroes it after setup. The classic drawing tests paint on a
 * white TClassicSurface and compare single pixels, and the engine tests paint through GDI+ and
 * Direct2D block drawers onto a gray image.
 */
#include "editor/dgDiagram.h"
#include "model/BlockSettings.h"
#include "model/DiagramControl.h"
#include "platform/Canvas.h"
#include "platform/ObjectText.h"
#include "platform/Streams.h"
#include "render/DgrClasses.h"
#include "StubControl.h"

#include <QImage>
#include <QtTest>
#include <memory>

// Registers both enum types with Qt's meta-type system so data-driven tests can carry them in
// QTest columns and read them back with QFETCH.
Q_DECLARE_METATYPE(TGradientDirection)
Q_DECLARE_METATYPE(TDgrGraphicLib)

namespace {

// A control that owns a shadow and a gradient, and nothing else.
class TSettingsControl : public TStubControl {
  // The macro must declare StaticClassInfo, because the class body does not and that function is
  // defined after the namespace.
  T_CLASS(TSettingsControl)
 public:
  explicit TSettingsControl(TComponent* AOwner) : TStubControl(AOwner) {}
  // Destroying is called first and the control then leaves its diagram; both run before the shadow
  // and gradient members are destroyed, which happens after this body.
  ~TSettingsControl() override {
    Destroying();
    DetachFromDiagram();
  }
  TBlockShadow* Shadow() const { return FShadow.get(); }
  TDiagramGradient* Gradient() const { return FGradient.get(); }

 private:
  // Each setting object gets this control as its owner, and the redraw tests show that a change
  // then repaints the diagram the control belongs to.
  std::unique_ptr<TBlockShadow> FShadow = std::make_unique<TBlockShadow>(this);
  std::unique_ptr<TDiagramGradient> FGradient = std::make_unique<TDiagramGradient>(this);
};

}  // namespace

// Builds the class record once, on the first call: class name, TDiagramControl's record as parent,
// the two setting objects as object properties, and creatable. These object properties are what
// the stream test finds written as "Shadow.Color" and "Gradient.Direction".
const TClassInfo& TSettingsControl::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TSettingsControl>("TSettingsControl", &TDiagramControl::StaticClassInfo())
          .Object("Shadow", &TSettingsControl::Shadow)
          .Object("Gradient", &TSettingsControl::Gradient)
          .Creatable()
          .Build();
  return Info;
}

namespace {

// Counts the window invalidations that Redraw asks for.
class TCountingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  // Number of Invalidate calls since the last reset; the tests read it as the number of redraws.
  int Invalidations = 0;

 protected:
  // Counts the request instead of invalidating the window.
  void Invalidate() override { ++Invalidations; }
};

struct TFixture {
  // Declared first so it exists when the next two initialisers pass Window.get() as owner; members
  // are initialised in declaration order.
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  // Diagram and control both take Window as owner, and the fixture deletes neither of them
  // directly.
  TCountingDiagram* Diagram = new TCountingDiagram(Window.get());
  TSettingsControl* Control = new TSettingsControl(Window.get());

  TFixture() {
    Diagram->show();  // a hidden diagram asks for no repaints
    Control->SetDiagram(Diagram);
    // Showing the diagram and attaching the control may already invalidate it, so the count is
    // reset here and only the change under test is counted.
    Diagram->Invalidations = 0;
  }
};

// Builds a QRgb from the red, green and blue parts of a TColor, so canvas colours can be compared
// with image pixels.
constexpr QRgb RgbOf(TColor C) {
  return qRgb(GetRValue(C), GetGValue(C), GetBValue(C));
}

// A white image with a classic canvas on it.
struct TClassicSurface {
  QImage Image;
  TCanvas Canvas;
  // The RGB32 image is filled white, so any pixel that was not drawn reads 0xFFFFFF; painting
  // starts at once.
  explicit TClassicSurface(int W = 40, int H = 40) : Image(W, H, QImage::Format_RGB32) {
    Image.fill(Qt::white);
    Canvas.BeginPaint(&Image);
  }
  // Ends the canvas paint before reading, so the pixel is read after the canvas has let go of the
  // image, and masks off the top byte so that only red, green and blue are compared.
  QRgb At(int X, int Y) {
    Canvas.EndPaint();
    return Image.pixel(X, Y) & 0xFFFFFF;
  }
};

}  // namespace

class TestBlockSettings : public QObject {
  Q_OBJECT

 private slots:
  void defaults() {
    TBlockShadow S(nullptr);
    QCOMPARE(S.Visible(), false);
    QCOMPARE(S.Color(), TColor(0x808080));
    QCOMPARE(S.HOffset(), 2);
    QCOMPARE(S.VOffset(), 2);
    QCOMPARE(S.Transparency(), 0);
    TDiagramGradient G(nullptr);
    QCOMPARE(G.Visible(), false);
    QCOMPARE(G.StartColor(), TColor(0xFFFFFF));
    QCOMPARE(G.EndColor(), TColor(65535));
    QCOMPARE(G.Direction(), grTopBottom);
    // The gradient's drawer starts with a 100 by 100 frame at the origin, and a gradient made
    // without a diagram reports none.
    QCOMPARE(G.Drawer().OriginalRect(), (TSquare{0, 0, 100, 100}));
    QCOMPARE(G.Diagram(), static_cast<TdgDiagram*>(nullptr));
    // Same order as the engine's gradient modes.
    QCOMPARE(GradientDirectionInfo().Count(), int(gmVertOutIn) + 1);
    // The corner directions line up as well, checked here on one member.
    QCOMPARE(int(grRightBottom), int(gmRightBottom));
  }

  // A copied shadow keeps its transparency too, as a saved and loaded one does.
  void assignCopiesEveryShadowSettingWithTransparency() {
    TBlockShadow Src(nullptr);
    Src.SetVisible(true);
    Src.SetColor(clRed);
    Src.SetHOffset(-3);
    Src.SetVOffset(7);
    Src.SetTransparency(40);
    TFixture F;
    F.Control->Shadow()->Assign(&Src);
    TBlockShadow* S = F.Control->Shadow();
    QCOMPARE(S->Visible(), true);
    QCOMPARE(S->Color(), clRed);
    QCOMPARE(S->HOffset(), -3);
    QCOMPARE(S->VOffset(), 7);
    QCOMPARE(S->Transparency(), 40);
    // Assign changes five settings but the diagram is invalidated once, so the copy redraws as a
    // whole and not once per setting.
    QCOMPARE(F.Diagram->Invalidations, 1);

    TDiagramGradient GSrc(nullptr);
    GSrc.SetVisible(true);
    GSrc.SetStartColor(clBlue);
    GSrc.SetEndColor(clLime);
    GSrc.SetDirection(grVertOutIn);
    TDiagramGradient* G = F.Control->Gradient();
    G->Assign(&GSrc);
    QCOMPARE(G->Visible(), true);
    QCOMPARE(G->StartColor(), clBlue);
    QCOMPARE(G->EndColor(), clLime);
    QCOMPARE(G->Direction(), grVertOutIn);

    // A gradient ignores other sources; a shadow refuses them.
    G->Assign(&Src);
    // Neither a shadow source nor null changes the gradient, which keeps its blue start colour.
    G->Assign(nullptr);
    QCOMPARE(G->StartColor(), clBlue);
    QVERIFY_THROWS_EXCEPTION(EConvertError, S->Assign(&GSrc));
  }

  // Every real change redraws the owning control; unchanged values do not.
  void changeRedraws_data() {
    // Each row carries a lambda that changes the fixture's control, and the number of redraws that
    // change must cause.
    QTest::addColumn<std::function<void(TSettingsControl*)>>("Change");
    QTest::addColumn<int>("Redraws");
    using F = std::function<void(TSettingsControl*)>;
    QTest::newRow("shadow visible") << F([](auto* C) { C->Shadow()->SetVisible(true); }) << 1;
    QTest::newRow("shadow colour") << F([](auto* C) { C->Shadow()->SetColor(clRed); }) << 1;
    // clGray equals the default shadow colour, so setting it changes nothing and redraws nothing.
    QTest::newRow("shadow same colour") << F([](auto* C) { C->Shadow()->SetColor(clGray); }) << 0;
    // HOffset and the first VOffset change each redraw once; the repeated VOffset of 5 is no
    // change, which gives 2.
    QTest::newRow("shadow offsets") << F([](auto* C) {
      C->Shadow()->SetHOffset(5);
      C->Shadow()->SetVOffset(5);
      C->Shadow()->SetVOffset(5);
    }) << 2;
    QTest::newRow("shadow transparency")
        << F([](auto* C) { C->Shadow()->SetTransparency(30); }) << 1;
    // -5 is clamped to the current transparency of 0, so the value stays the same.
    QTest::newRow("shadow transparency clamped to same")
        << F([](auto* C) { C->Shadow()->SetTransparency(-5); }) << 0;
    // The start and end colours each change once; repeating clRed for the end colour adds nothing.
    QTest::newRow("gradient colours") << F([](auto* C) {
      C->Gradient()->SetStartColor(clRed);
      C->Gradient()->SetEndColor(clRed);
      C->Gradient()->SetEndColor(clRed);
    }) << 2;
    // grTopBottom is already the default direction.
    QTest::newRow("gradient same direction")
        << F([](auto* C) { C->Gradient()->SetDirection(grTopBottom); }) << 0;
    QTest::newRow("gradient visible") << F([](auto* C) { C->Gradient()->SetVisible(true); }) << 1;
  }
  void changeRedraws() {
    QFETCH(std::function<void(TSettingsControl*)>, Change);
    QFETCH(int, Redraws);
    TFixture F;
    Change(F.Control);
    QCOMPARE(F.Diagram->Invalidations, Redraws);
  }

  // A background gradient refreshes its diagram, not its owner's.
  void backgroundGradientRefreshesItsDiagram() {
    TFixture F;
    // A second shown diagram is passed to the gradient as its own diagram, while the control stays
    // its owner.
    auto* Background = new TCountingDiagram(F.Window.get());
    Background->show();
    TDiagramGradient G(F.Control, Background);
    // Zeroed after construction so only SetStartColor is counted; the control's diagram must stay
    // at 0.
    Background->Invalidations = 0;
    G.SetStartColor(clRed);
    QCOMPARE(Background->Invalidations, 1);
    QCOMPARE(F.Diagram->Invalidations, 0);
    // Without owner or diagram a change goes nowhere.
    TDiagramGradient Free(nullptr);
    // With no owner and no diagram the setters still store the value, as the check on EndColor
    // shows.
    Free.SetEndColor(clRed);
    TBlockShadow FreeShadow(nullptr);
    FreeShadow.SetColor(clRed);
    QCOMPARE(Free.EndColor(), clRed);
  }

  // The expected values follow 100 − (100 − Shadow) × (100 − Block) / 100 in integer arithmetic:
  // 50 and 50 give 100 − 2500 / 100 = 75; 33 and 33 give 67 × 67 = 4489, / 100 = 44, and 100 − 44
  // = 56.
  void shadowBrushTransparency_data() {
    QTest::addColumn<int>("Shadow");
    QTest::addColumn<int>("Block");
    QTest::addColumn<int>("Expected");
    QTest::newRow("both half") << 50 << 50 << 75;
    QTest::newRow("opaque") << 0 << 0 << 0;
    QTest::newRow("shadow only") << 30 << 0 << 30;
    QTest::newRow("block invisible") << 0 << 100 << 100;
    QTest::newRow("truncates") << 33 << 33 << 56;
  }
  void shadowBrushTransparency() {
    QFETCH(int, Shadow);
    QFETCH(int, Block);
    QFETCH(int, Expected);
    TBlockShadow S(nullptr);
    S.SetTransparency(Shadow);
    // Block is the block's own transparency, passed in; only the shadow's setting is stored on S.
    QCOMPARE(S.BrushTransparency(Block), Expected);
  }

  void streamRoundTrip_data() {
    QTest::addColumn<bool>("ViaText");
    QTest::newRow("binary") << false;
    QTest::newRow("text") << true;
  }
  // The binary data is either loaded as it is or first turned to text and back, so both stream
  // forms are checked.
  void streamRoundTrip() {
    QFETCH(bool, ViaText);
    TComponent Owner(nullptr);
    // Owner frees Src and Dst when the test returns.
    auto* Src = new TSettingsControl(&Owner);
    // Defaults are not written.
    const QByteArray Plain = ObjectBinaryToText(ComponentToBinary(Src));
    // With every setting at its default, no property line starting with "Shadow." or "Gradient."
    // is written.
    QVERIFY(!Plain.contains("Shadow."));
    QVERIFY(!Plain.contains("Gradient."));

    Src->Shadow()->SetVisible(true);
    Src->Shadow()->SetColor(clRed);
    Src->Shadow()->SetHOffset(-4);
    Src->Shadow()->SetTransparency(60);
    Src->Gradient()->SetDirection(grHorzOutIn);
    Src->Gradient()->SetStartColor(0x123456);
    Src->Gradient()->SetVisible(true);
    QByteArray Data = ComponentToBinary(Src);
    const QByteArray Text = ObjectBinaryToText(Data);
    QVERIFY(Text.contains("Shadow.Color = clRed"));
    QVERIFY(Text.contains("Gradient.Direction = grHorzOutIn"));
    // EndColor stays at its default and is not written, so Dst keeps its own default, which the
    // test expects to equal clYellow.
    QVERIFY(!Text.contains("Gradient.EndColor"));
    if (ViaText) Data = ObjectTextToBinary(Text);

    auto* Dst = new TSettingsControl(&Owner);
    // Loads into a control that already exists instead of creating a new one.
    ComponentFromBinary(Data, Dst);
    QCOMPARE(Dst->Shadow()->Visible(), true);
    QCOMPARE(Dst->Shadow()->Color(), clRed);
    QCOMPARE(Dst->Shadow()->HOffset(), -4);
    // VOffset was never set, so it reads the default 2 after loading.
    QCOMPARE(Dst->Shadow()->VOffset(), 2);
    QCOMPARE(Dst->Shadow()->Transparency(), 60);
    QCOMPARE(Dst->Gradient()->Direction(), grHorzOutIn);
    QCOMPARE(Dst->Gradient()->StartColor(), TColor(0x123456));
    QCOMPARE(Dst->Gradient()->EndColor(), clYellow);
    QCOMPARE(Dst->Gradient()->Visible(), true);
  }

  // ---------------------------------------------------------------- classic drawing

  // Pixels of a 20 x 10 gradient at (5, 5); white to yellow changes only blue.
  void classicGradient_data() {
    QTest::addColumn<TGradientDirection>("Direction");
    QTest::addColumn<QPoint>("Pixel");
    QTest::addColumn<QRgb>("Expected");
    const QRgb White = qRgb(255, 255, 255);
    const QRgb Yellow = qRgb(255, 255, 0);
    // Step 4 of 10 (n = 10): blue 255 + MulDiv(4, -255, 9) = 142.
    QTest::newRow("top-bottom first row") << grTopBottom << QPoint(10, 5) << White;
    QTest::newRow("top-bottom row 4") << grTopBottom << QPoint(10, 9) << qRgb(255, 255, 142);
    QTest::newRow("top-bottom last row") << grTopBottom << QPoint(10, 14) << Yellow;
    QTest::newRow("bottom-top first row") << grBottomTop << QPoint(10, 5) << Yellow;
    QTest::newRow("bottom-top last row") << grBottomTop << QPoint(10, 14) << White;
    // Left/right: n = 10, sx = 2: pixel column 8 is band 4.
    QTest::newRow("left-right column 8") << grLeftRight << QPoint(13, 10) << qRgb(255, 255, 142);
    QTest::newRow("left-right last column") << grLeftRight << QPoint(24, 10) << Yellow;
    QTest::newRow("right-left first column") << grRightLeft << QPoint(5, 10) << Yellow;
    // Rings: the outside in the from colour, the centre in the to colour.
    QTest::newRow("in-out corner") << grInOut << QPoint(5, 5) << Yellow;
    QTest::newRow("in-out centre") << grInOut << QPoint(15, 10) << White;
    QTest::newRow("out-in corner") << grOutIn << QPoint(5, 5) << White;
    QTest::newRow("out-in centre") << grOutIn << QPoint(15, 10) << Yellow;
    // Half-height steps (0.5): the edge rows end in steps 1 (top) and 3 (bottom).
    QTest::newRow("horz in-out top") << grHorzInOut << QPoint(10, 5) << qRgb(255, 255, 28);
    QTest::newRow("horz in-out bottom") << grHorzInOut << QPoint(10, 14) << qRgb(255, 255, 85);
    QTest::newRow("horz in-out middle") << grHorzInOut << QPoint(10, 10) << White;
    QTest::newRow("vert out-in left") << grVertOutIn << QPoint(5, 10) << White;
    QTest::newRow("vert out-in middle") << grVertOutIn << QPoint(15, 10) << Yellow;
    // Corner directions: L-shaped bands ending in the to colour on the far edges.
    QTest::newRow("left-top origin") << grLeftTop << QPoint(5, 5) << White;
    QTest::newRow("left-top last row") << grLeftTop << QPoint(6, 14) << Yellow;
    QTest::newRow("right-top first column") << grRightTop << QPoint(5, 10) << Yellow;
    QTest::newRow("right-top far corner") << grRightTop << QPoint(24, 5) << White;
    QTest::newRow("left-bottom first row") << grLeftBottom << QPoint(10, 5) << Yellow;
    // The bottom corner pixels are painted last by the row band of step 1.
    QTest::newRow("left-bottom corner") << grLeftBottom << QPoint(5, 14) << qRgb(255, 255, 227);
    QTest::newRow("right-bottom first row") << grRightBottom << QPoint(10, 5) << Yellow;
    QTest::newRow("right-bottom corner") << grRightBottom << QPoint(24, 14) << qRgb(255, 255, 227);
  }
  void classicGradient() {
    QFETCH(TGradientDirection, Direction);
    QFETCH(QPoint, Pixel);
    QFETCH(QRgb, Expected);
    TDiagramGradient G(nullptr);
    G.SetDirection(Direction);
    TClassicSurface S;
    // The rectangle from (5, 5) to (25, 15) is 20 columns by 10 rows; the colours are the
    // defaults, white to yellow, and the angle is 0.
    G.DrawGradient(&S.Canvas, TSquare{5, 5, 25, 15}, 0);
    QCOMPARE(S.At(Pixel.x(), Pixel.y()), Expected & 0xFFFFFF);
    // Nothing above or left of the rectangle.
    QCOMPARE(S.Image.pixel(4, 4) & 0xFFFFFF, 0xFFFFFFu);
    QCOMPARE(S.Image.pixel(10, 4) & 0xFFFFFF, 0xFFFFFFu);
  }

  void classicTinyRects() {
    TDiagramGradient G(nullptr);
    G.SetStartColor(clRed);
    G.SetEndColor(clBlue);
    {
      TClassicSurface S(8, 8);
      G.DrawGradient(&S.Canvas, TSquare{2, 2, 3, 3}, 0);  // n = 0
      for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X) QCOMPARE(S.At(X, Y), 0xFFFFFFu);
    }
    TClassicSurface S(8, 8);
    // Row 2 is the single band, in start colour red across both columns; row 3 is the last row, in
    // end colour blue; column 1 stays white.
    G.DrawGradient(&S.Canvas, TSquare{2, 2, 4, 4}, 0);  // one band, then the last row
    QCOMPARE(S.At(2, 2), RgbOf(clRed) & 0xFFFFFF);
    QCOMPARE(S.At(3, 2), RgbOf(clRed) & 0xFFFFFF);
    QCOMPARE(S.At(2, 3), RgbOf(clBlue) & 0xFFFFFF);
    QCOMPARE(S.At(1, 2), 0xFFFFFFu);
  }

  // Turned by 90 degrees clockwise, top to bottom runs from right to left.
  void classicRotated() {
    TDiagramGradient G(nullptr);
    G.SetStartColor(clWhite);
    G.SetEndColor(clBlack);
    TClassicSurface S;
    G.DrawGradient(&S.Canvas, TSquare{10, 10, 30, 30}, 90);
    const int Right = qRed(S.At(27, 20));
    const int Left = qRed(S.At(12, 20));
    // After the turn the white start is on the right, so the red channel there must exceed the
    // left side's by more than 150.
    QVERIFY2(Right > Left + 150, qPrintable(QString("%1 %2").arg(Right).arg(Left)));
    QCOMPARE(G.Drawer().Canvas(), static_cast<TCanvas*>(nullptr));  // not kept bound
  }

  void classicRestoresPenAndBrush() {
    TDiagramGradient G(nullptr);
    TClassicSurface S;
    S.Canvas.Pen()->SetColor(clRed);
    S.Canvas.Pen()->SetStyle(psDash);
    S.Canvas.Brush()->SetColor(clGreen);
    S.Canvas.Brush()->SetStyle(bsCross);
    // All four pen and brush values are set away from their defaults, so resetting them to
    // defaults instead of the previous values would fail a check.
    G.DrawGradient(&S.Canvas, TSquare{0, 0, 20, 20}, 0);
    QCOMPARE(S.Canvas.Pen()->Color(), clRed);
    QCOMPARE(S.Canvas.Pen()->Style(), psDash);
    QCOMPARE(S.Canvas.Brush()->Color(), clGreen);
    QCOMPARE(S.Canvas.Brush()->Style(), bsCross);
  }

  // ---------------------------------------------------------------- engine drawing

  void engineGradient_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<TGradientDirection>("Direction");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<QPoint>("StartSide");
    QTest::addColumn<QPoint>("EndSide");
    // Four rows per engine library: three directions without a turn, and top-bottom turned by 90
    // degrees, each with one point near the start side and one near the end side.
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      const char* L = Lib == dglGDIPlus ? "GDI+ " : "Direct2D ";
      QTest::addRow("%stop-bottom", L)
          << Lib << grTopBottom << 0.0 << QPoint(20, 11) << QPoint(20, 29);
      QTest::addRow("%sbottom-top", L)
          << Lib << grBottomTop << 0.0 << QPoint(20, 29) << QPoint(20, 11);
      QTest::addRow("%sleft-right", L)
          << Lib << grLeftRight << 0.0 << QPoint(11, 20) << QPoint(29, 20);
      QTest::addRow("%stop-bottom turned", L)
          << Lib << grTopBottom << 90.0 << QPoint(29, 20) << QPoint(11, 20);
    }
  }
  void engineGradient() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(TGradientDirection, Direction);
    QFETCH(double, Angle);
    QFETCH(QPoint, StartSide);
    QFETCH(QPoint, EndSide);
    QImage Img(40, 40, QImage::Format_RGB32);
    Img.fill(Qt::gray);
    // The engine paints straight into the gray image, over its whole 40 by 40 area.
    std::unique_ptr<TDgrPaintEngine> Engine(CreatePaintEngine(Lib, &Img, TRect{0, 0, 40, 40}));
    std::unique_ptr<TDgrBlockDrawer> Drawer(CreateDgrBlockDrawer(Lib));
    Drawer->SetPaintEngine(Engine.get());
    const TSquare R{10, 10, 30, 30};
    // Source and destination are the same 20 by 20 square, so nothing is scaled, and the rotation
    // is about its centre (20, 20).
    Drawer->SetSourceRect(R);
    Drawer->SetDestRect(R);
    Drawer->SetRotationCenter({20, 20});
    Drawer->SetAngle(Angle);
    TDgrCanvas* C = Drawer->Canvas();
    // A red pen and a green brush are set before drawing; the checks afterwards show the brush
    // colour kept and no red outline on the square's left edge.
    C->Pen()->SetColor(clRed);
    C->Brush()->SetColor(clGreen);

    TDiagramGradient G(nullptr);
    G.SetDirection(Direction);
    G.SetStartColor(clBlack);
    G.SetEndColor(clWhite);
    G.DrawGradient(Drawer.get());
    // Pen and brush are as before.
    QCOMPARE(C->Pen()->Transparency(), 0);
    QCOMPARE(C->Brush()->BrushMode(), bmSolid);
    QCOMPARE(C->Brush()->Color(), clGreen);
    // The engine is taken off the drawer before it is destroyed, so the drawer does not refer to a
    // freed engine; the image is read only after the engine is gone.
    Drawer->SetPaintEngine(nullptr);
    Engine.reset();

    const int Start = qRed(Img.pixel(StartSide));
    const int End = qRed(Img.pixel(EndSide));
    // The black start must read red below 60 on the start side, and the white end must read above
    // 195 on the end side.
    QVERIFY2(Start < 60 && End > 195, qPrintable(QString("%1 %2").arg(Start).arg(End)));
    QCOMPARE(Img.pixel(5, 5), QColor(Qt::gray).rgb());                          // outside untouched
    // (10, 20) lies on the square's left edge; a red pen outline there would read red 255 and
    // green 0.
    QVERIFY(qRed(Img.pixel(10, 20)) != 255 || qGreen(Img.pixel(10, 20)) != 0);  // no red outline
  }
};

QTEST_MAIN(TestBlockSettings)
#include "tst_blocksettings.moc"
