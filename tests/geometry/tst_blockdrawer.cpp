/*
 * Checks TBlockDrawer, which maps points from an original frame onto a current rectangle, turns
 * them about a centre and paints figures on a TCanvas, together with the shape helpers built on
 * it. Geometry tests call the mapping, rotation and state stack directly. Pixel tests paint
 * through TSurface onto a white QImage with a red pen and blue brush, then read back colours and
 * bounding boxes. Engine tests build a TDgrBlockDrawer for each graphics library through
 * TEngineBlock, let GetShapePath, GetOutlinePath or BuildShapePath fill a path, and compare it
 * with the same figure built by hand and turned with QTransform.
 */
#include "geometry/BlockDrawer.h"
#include "geometry/DiagramUtils.h"
#include "platform/Canvas.h"
#include "render/DgrClasses.h"
#include "render/ShapePaths.h"

#include <QtTest>
#include <cmath>

// Lets the data-driven tests carry these types in QTest columns and QFETCH them.
Q_DECLARE_METATYPE(TDot)
Q_DECLARE_METATYPE(TSquare)
Q_DECLARE_METATYPE(TDgrGraphicLib)

namespace {
// 0xRRGGBB values; At masks off alpha so that pixels compare with these.
constexpr QRgb White = 0xFFFFFF;
constexpr QRgb Red = 0xFF0000;   // clRed
constexpr QRgb Blue = 0x0000FF;  // clBlue
// Lime and Fuchsia are the selection-frame colours the Visio frame tests look for.
constexpr QRgb Lime = 0x00FF00;
constexpr QRgb Fuchsia = 0xFF00FF;

// A small white image with a canvas and a drawer painting on it: red pen,
// blue brush.
struct TSurface {
  QImage Image;
  TCanvas Canvas;
  TBlockDrawer Drawer;
  // The image is the canvas's target from construction on; it is 40 × 40 unless a test needs more
  // room.
  explicit TSurface(int W = 40, int H = 40) : Image(W, H, QImage::Format_RGB32) {
    Image.fill(QColor::fromRgb(White));
    Canvas.BeginPaint(&Image);
    Canvas.Pen()->SetColor(clRed);
    Canvas.Brush()->SetColor(clBlue);
    Drawer.SetCanvas(&Canvas);
  }
  // Drops the alpha byte of RGB32 pixels.
  QRgb At(int X, int Y) const { return Image.pixel(X, Y) & 0xFFFFFF; }
  // Smallest rectangle around all pixels of a colour, built as a union of 1 × 1 rects; it is empty
  // when the colour is absent.
  QRect BoxOf(QRgb Color) const {
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) == Color) Box |= QRect(X, Y, 1, 1);
    return Box;
  }
  // The same box for every non-white pixel, that is, everything painted.
  QRect Changed() const {
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) != White) Box |= QRect(X, Y, 1, 1);
    return Box;
  }
  int Count(QRgb Color) const {
    int N = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) == Color) ++N;
    return N;
  }
  // Pixels that differ between two surfaces.
  int Differences(const TSurface& Other) const {
    // Walks this surface's size, so every use pairs surfaces of equal size.
    int N = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) != Other.At(X, Y)) ++N;
    return N;
  }
};

// Per-axis absolute tolerance; the default leaves room only for floating-point rounding.
bool Near(TDot A, TDot B, double Eps = 1e-9) {
  return std::abs(A.X - B.X) <= Eps && std::abs(A.Y - B.Y) <= Eps;
}

// An engine drawer with the block frame (0, 0, 100, 100) as source, Bounds as
// destination, turning by Angle about the bounds' centre.
struct TEngineBlock {
  // Drawer from the library factory; the path is created by that drawer, so both belong to the
  // same library.
  std::unique_ptr<TDgrBlockDrawer> Drawer;
  std::unique_ptr<TDgrGraphicsPath> Path;
  TEngineBlock(TDgrGraphicLib Lib, const TSquare& Bounds, double Angle)
      : Drawer(CreateDgrBlockDrawer(Lib)) {
    // Source frame (0, 0, 100, 100), the same as TBlockDrawer's default original rect.
    Drawer->SetSourceRect({0, 0, 100, 100});
    Drawer->SetDestRect(Bounds);
    // Rotation about the centre of the destination bounds.
    Drawer->SetRotationCenter(SquareCenter(Bounds));
    Drawer->SetAngle(Angle);
    Path.reset(Drawer->CreatePath());
  }
  std::unique_ptr<TDgrGraphicsPath> NewPath() const {
    return std::unique_ptr<TDgrGraphicsPath>(Drawer->CreatePath());
  }
  // The same figure built by hand in destination coordinates, then turned.
  QPainterPath Turned(const TDgrGraphicsPath& P) const {
    // The translations around the rotation map a point by moving C to the origin, turning it by
    // the drawer's angle and moving it back.
    const TDot C = Drawer->RotationCenter();
    return QTransform()
        .translate(C.X, C.Y)
        .rotate(Drawer->Angle())
        .translate(-C.X, -C.Y)
        .map(P.QtPath());
  }
};

// Lists a path's element coordinates for failure messages.
QString Str(const QPainterPath& P) {
  QString S;
  for (int I = 0; I < P.elementCount(); ++I)
    S += QStringLiteral("(%1,%2) ").arg(P.elementAt(I).x).arg(P.elementAt(I).y);
  return S;
}

QString Str(TDot P) {
  // 17 significant digits show a double precisely enough to see why Near failed.
  return QStringLiteral("(%1, %2)").arg(P.X, 0, 'g', 17).arg(P.Y, 0, 'g', 17);
}
}  // namespace

class TestBlockDrawer : public QObject {
  Q_OBJECT
 private slots:
  void defaults() {
    TBlockDrawer D;
    QCOMPARE(D.OriginalRect(), (TSquare{0, 0, 100, 100}));
    QCOMPARE(D.CurRect(), D.OriginalRect());
    QCOMPARE(D.Angle(), 0.0);
    QCOMPARE(D.RotationType(), rtCurRectCenter);
    QCOMPARE(D.RotationCenter(), (TDot{0, 0}));
    QVERIFY(D.Canvas() == nullptr);
    QCOMPARE(D.StateCount(), 0);
    // Shape names round-trip through BlockShapeInfo, and Count confirms six shapes.
    QCOMPARE(BlockShapeInfo().TypeName, QStringLiteral("TBlockShape"));
    QCOMPARE(BlockShapeInfo().NameOf(bsNoShape), QStringLiteral("bsNoShape"));
    QCOMPARE(BlockShapeInfo().NameOf(bsSquareRound), QStringLiteral("bsSquareRound"));
    QCOMPARE(BlockShapeInfo().ValueOf(QStringLiteral("bsDiamond")), int(bsDiamond));
    QCOMPARE(BlockShapeInfo().Count(), 6);
  }

  // Frame (0, 0, 100, 100) onto various current rectangles.
  void mapping_data() {
    QTest::addColumn<TSquare>("Frame");
    QTest::addColumn<TSquare>("Rect");
    QTest::addColumn<TDot>("In");
    QTest::addColumn<TDot>("Mapped");
    QTest::addColumn<int>("PX");
    QTest::addColumn<int>("PY");
    const TSquare O{0, 0, 100, 100};
    QTest::newRow("identity") << O << O << TDot{30, 70} << TDot{30, 70} << 30 << 70;
    QTest::newRow("scaled and moved")
        << O << TSquare{10, 20, 210, 70} << TDot{50, 50} << TDot{110, 45} << 110 << 45;
    QTest::newRow("corners") << O << TSquare{10, 20, 210, 70} << TDot{100, 0} << TDot{210, 20}
                             << 210 << 20;
    // Points outside the frame extrapolate: x -10 × 2 = -20, y 150 × 0.5 = 75.
    QTest::newRow("outside the frame")
        << O << TSquare{0, 0, 200, 50} << TDot{-10, 150} << TDot{-20, 75} << -20 << 75;
    // 12.5 and 37.5: halves go to the even neighbour.
    QTest::newRow("halves to even")
        << O << TSquare{0, 0, 50, 150} << TDot{25, 25} << TDot{12.5, 37.5} << 12 << 38;
    // A rectangle with right < left mirrors the point: 100 - 25 = 75.
    QTest::newRow("inverted rectangle")
        << O << TSquare{100, 100, 0, 0} << TDot{25, 75} << TDot{75, 25} << 75 << 25;
    // x: (0 + 50) / 100 × 10 = 5; y: (15 - 10) / 20 × 10 = 2.5, rounded to the even 2.
    QTest::newRow("other frame") << TSquare{-50, 10, 50, 30} << TSquare{0, 0, 10, 10} << TDot{0, 15}
                                 << TDot{5, 2.5} << 5 << 2;
  }
  void mapping() {
    QFETCH(TSquare, Frame);
    QFETCH(TSquare, Rect);
    QFETCH(TDot, In);
    QFETCH(TDot, Mapped);
    QFETCH(int, PX);
    QFETCH(int, PY);
    TBlockDrawer D;
    D.SetOriginalRect(Frame);
    D.SetCurRect(Rect);
    // PP gives the exact point; the failure message prints it in full precision.
    QVERIFY2(Near(D.PP(In), Mapped), qPrintable(Str(D.PP(In))));
    // PPX, PXS and PYS agree with PP, while PX and PY round it half to even.
    QCOMPARE(D.PPX(In), D.PP(In));
    QCOMPARE(D.PXS(In.X), D.PP(In).X);
    QCOMPARE(D.PYS(In.Y), D.PP(In).Y);
    QCOMPARE(D.PX(In.X), PX);
    QCOMPARE(D.PY(In.Y), PY);
    // The inverse mapping comes back.
    QVERIFY2(Near(D.UnPP(Mapped), In), qPrintable(Str(D.UnPP(Mapped))));
    QCOMPARE(D.UnPPX(Mapped), D.UnPP(Mapped));
    // UnPX and UnPY round their exact counterparts the same way.
    QCOMPARE(D.UnPX(Mapped.X), RoundHalfEven(D.UnPXS(Mapped.X)));
    QCOMPARE(D.UnPY(Mapped.Y), RoundHalfEven(D.UnPYS(Mapped.Y)));
    // The frame's corners map onto the current rectangle's corners.
    const TDotArray Many = D.PPPoints({In, {Frame.Left, Frame.Top}, {Frame.Right, Frame.Bottom}});
    QCOMPARE(Many.size(), size_t(3));
    QCOMPARE(Many[0], D.PP(In));
    QVERIFY(Near(Many[1], Rect.TopLeft()));
    QVERIFY(Near(Many[2], Rect.BottomRight()));
  }

  void degenerateRectangles() {
    TBlockDrawer D;
    // Frame without width or height: everything goes to R's left / top.
    D.SetOriginalRect({40, 60, 40, 60});
    D.SetCurRect({10, 20, 110, 220});
    // Every input, even far outside, collapses to 10 and 20.
    for (double V : {-1000.0, 0.0, 40.0, 99.5, 1e9}) {
      QCOMPARE(D.PXS(V), 10.0);
      QCOMPARE(D.PYS(V), 20.0);
      QCOMPARE(D.PX(V), 10);
      QCOMPARE(D.PY(V), 20);
    }
    // Current rectangle without width or height: the inverse goes to O's left / top.
    D.SetOriginalRect({5, 7, 105, 107});
    D.SetCurRect({30, 30, 30, 30});
    for (double V : {-3.0, 30.0, 1e9}) {
      QCOMPARE(D.UnPXS(V), 5.0);
      QCOMPARE(D.UnPYS(V), 7.0);
      QCOMPARE(D.UnPX(V), 5);
      QCOMPARE(D.UnPY(V), 7);
    }
    // The forward mapping of a zero-sized rectangle collapses onto it.
    QCOMPARE(D.PP({50, 80}), (TDot{30, 30}));
  }

  void offsetsFromCorners() {
    TBlockDrawer D;
    D.SetOriginalRect({0, 0, 100, 100});
    // The current rect is 300 × 400 from a 100 × 100 frame, yet the offsets below are not scaled.
    D.SetCurRect({10, 20, 310, 420});
    // LX adds the distance from the frame's left to the current left: 10 + 5 = 15.
    QCOMPARE(D.LX(5), 15);
    QCOMPARE(D.LY(5), 25);
    // 12.5 and 23.5 round half to even, to 12 and 24.
    QCOMPARE(D.LP({2.5, 3.5}), (TPoint{12, 24}));
    // RX measures from the right edge: 310 - (100 - 95) = 305; likewise RY gives 420 - 10 = 410.
    QCOMPARE(D.RX(95), 305);
    QCOMPARE(D.RY(90), 410);
    QCOMPARE(D.RP({100, 100}), (TPoint{310, 420}));
    // 309.5 and 418.5 round to 310 and 418.
    QCOMPARE(D.RP({99.5, 98.5}), (TPoint{310, 418}));
    // With frame (-10, -20, 10, 20) the distances are taken from its own corners, so those corners
    // land on the current ones.
    D.SetOriginalRect({-10, -20, 10, 20});
    QCOMPARE(D.LP({-10, -20}), (TPoint{10, 20}));
    QCOMPARE(D.RP({10, 20}), (TPoint{310, 420}));
  }

  void setAngleCachesTrig() {
    TBlockDrawer D;
    // SetAngle also keeps the radian value, sine and cosine, read back below.
    D.SetAngle(30);
    QCOMPARE(D.Angle(), 30.0);
    QCOMPARE(D.RadAngle(), 30 * M_PI / 180);
    QCOMPARE(D.SinAngle(), std::sin(30 * M_PI / 180));
    QCOMPARE(D.CosAngle(), std::cos(30 * M_PI / 180));
    D.SetAngle(0);
    // At zero the kept values are 0 and 1.
    QCOMPARE(D.SinAngle(), 0.0);
    QCOMPARE(D.CosAngle(), 1.0);
  }

  // Rotation about the current rectangle's centre (50, 50) or an explicit centre.
  void rotation_data() {
    QTest::addColumn<double>("Angle");
    QTest::addColumn<int>("Type");
    QTest::addColumn<TDot>("Center");
    QTest::addColumn<TDot>("In");
    QTest::addColumn<TDot>("Out");
    const int Cur = rtCurRectCenter;
    const int Own = rtRotationCenter;
    QTest::newRow("90 about rect centre")
        << 90.0 << Cur << TDot{0, 0} << TDot{100, 50} << TDot{50, 100};
    QTest::newRow("90 top-left corner") << 90.0 << Cur << TDot{0, 0} << TDot{0, 0} << TDot{100, 0};
    QTest::newRow("180 about rect centre")
        << 180.0 << Cur << TDot{0, 0} << TDot{10, 20} << TDot{90, 80};
    QTest::newRow("270 about rect centre")
        << 270.0 << Cur << TDot{0, 0} << TDot{100, 50} << TDot{50, 0};
    QTest::newRow("-90 equals 270") << -90.0 << Cur << TDot{0, 0} << TDot{100, 50} << TDot{50, 0};
    QTest::newRow("centre stays") << 37.0 << Cur << TDot{0, 0} << TDot{50, 50} << TDot{50, 50};
    QTest::newRow("90 about own centre")
        << 90.0 << Own << TDot{10, 10} << TDot{20, 10} << TDot{10, 20};
    // (√2, 0) turned by 45° about the origin is (1, 1).
    QTest::newRow("45 about own centre")
        << 45.0 << Own << TDot{0, 0} << TDot{std::sqrt(2.0), 0} << TDot{1, 1};
    // With rtRotationCenter the current rect's centre (50, 50) plays no part: 180° about (0, 0)
    // negates the point.
    QTest::newRow("own centre ignores rect")
        << 180.0 << Own << TDot{0, 0} << TDot{50, 50} << TDot{-50, -50};
  }
  void rotation() {
    QFETCH(double, Angle);
    QFETCH(int, Type);
    QFETCH(TDot, Center);
    QFETCH(TDot, In);
    QFETCH(TDot, Out);
    TBlockDrawer D;
    D.SetCurRect({0, 0, 100, 100});
    D.SetRotationType(TRotationType(Type));
    D.SetRotationCenter(Center);
    D.SetAngle(Angle);
    // RotX keeps fractions, Rot rounds to a TPoint, and UnrotX undoes RotX.
    const TDot R = D.RotX(In);
    QVERIFY2(Near(R, Out, 1e-9), qPrintable(Str(R)));
    QCOMPARE(D.Rot(In), DotToPoint(Out));
    QVERIFY2(Near(D.UnrotX(R), In, 1e-9), qPrintable(Str(D.UnrotX(R))));
    // RotPoly turns each point as RotX does.
    const TDotArray Poly = D.RotPoly({In, In});
    QCOMPARE(Poly.size(), size_t(2));
    QCOMPARE(Poly[0], R);
  }

  void zeroAngleLeavesPointsExactly() {
    for (int Type : {int(rtCurRectCenter), int(rtRotationCenter)}) {
      TBlockDrawer D;
      // Awkward fractions and a non-zero centre show that a zero angle changes nothing even where
      // rounding could.
      D.SetCurRect({0.1, 0.2, 0.7, 1.3});
      D.SetRotationType(TRotationType(Type));
      D.SetRotationCenter({1e-7, 3.3});
      D.SetAngle(0);
      // Huge and tiny coordinates as well.
      for (TDot P : {TDot{0.1, 0.3}, TDot{1e15, -1e-15}, TDot{1.0 / 3, 2.0 / 3}}) {
        QCOMPARE(D.RotX(P), P);
        QCOMPARE(D.UnrotX(P), P);
      }
      const TSquare S{0.3, 0.1, 7.7, 9.1};
      // At zero, RotByCenter leaves a rectangle unchanged.
      QCOMPARE(D.RotByCenter(S), S);
    }
  }

  void unrotateRoundTrips() {
    // Many angles, both pivots.
    for (int Type : {int(rtCurRectCenter), int(rtRotationCenter)}) {
      TBlockDrawer D;
      D.SetCurRect({13, -7, 241, 96});
      D.SetRotationType(TRotationType(Type));
      D.SetRotationCenter({-40, 300});
      // Steps of 17.3 from -725 to 725 cover negative angles and more than two full turns each
      // way.
      for (double A = -725; A <= 725; A += 17.3) {
        D.SetAngle(A);
        for (TDot P : {TDot{0, 0}, TDot{500, -20}, TDot{127, 44.5}}) {
          // Rotation then inverse, and inverse then rotation, both return the point within 1e-9.
          QVERIFY2(Near(D.UnrotX(D.RotX(P)), P, 1e-9),
                   qPrintable(QStringLiteral("angle %1").arg(A)));
          QVERIFY2(Near(D.RotX(D.UnrotX(P)), P, 1e-9),
                   qPrintable(QStringLiteral("angle %1").arg(A)));
        }
        QCOMPARE(D.Angle(), A);  // the inverse leaves the angle alone
      }
    }
  }

  void rotByCenterMovesWithCentre() {
    TBlockDrawer D;
    D.SetRotationType(rtRotationCenter);
    D.SetRotationCenter({0, 0});
    D.SetAngle(90);
    // Centre (20, 5) goes to (-5, 20); the size stays 20 x 10.
    const TSquare S = D.RotByCenter({10, 0, 30, 10});
    QVERIFY(Near(S.TopLeft(), {-15, 15}));
    QVERIFY(Near(S.BottomRight(), {5, 25}));
    // About the current rectangle's centre, that rectangle does not move.
    D.SetRotationType(rtCurRectCenter);
    D.SetCurRect({10, 0, 30, 10});
    QVERIFY(Near(D.RotByCenter(D.CurRect()).TopLeft(), {10, 0}));
  }

  void pushPopRestoresEverything() {
    TCanvas C1, C2;
    TBlockDrawer D;
    D.SetCanvas(&C1);
    D.SetOriginalRect({1, 2, 3, 4});
    D.SetCurRect({5, 6, 7, 8});
    D.SetAngle(33);
    D.SetRotationType(rtRotationCenter);
    D.SetRotationCenter({9, 10});
    // Two pushes of the same state; one pop must restore it and leave one saved.
    D.PushState();
    D.PushState();
    QCOMPARE(D.StateCount(), 2);

    D.SetCanvas(&C2);
    D.SetOriginalRect({0, 0, 100, 100});
    D.SetCurRect({-1, -1, -1, -1});
    D.SetAngle(270);
    D.SetRotationType(rtCurRectCenter);
    D.SetRotationCenter({0, 0});
    // Everything set since then, canvas included, comes back, with sine and cosine matching 33°.
    D.PopState();
    QCOMPARE(D.StateCount(), 1);

    QVERIFY(D.Canvas() == &C1);
    QCOMPARE(D.OriginalRect(), (TSquare{1, 2, 3, 4}));
    QCOMPARE(D.CurRect(), (TSquare{5, 6, 7, 8}));
    QCOMPARE(D.Angle(), 33.0);
    QCOMPARE(D.SinAngle(), std::sin(33 * M_PI / 180));
    QCOMPARE(D.CosAngle(), std::cos(33 * M_PI / 180));
    QCOMPARE(D.RotationType(), rtRotationCenter);
    QCOMPARE(D.RotationCenter(), (TDot{9, 10}));

    // Nested: the inner pop brings back the inner state.
    D.SetAngle(5);
    D.PushState();
    D.SetAngle(6);
    D.PopState();
    QCOMPARE(D.Angle(), 5.0);
    D.PopState();
    QCOMPARE(D.Angle(), 33.0);
    QCOMPARE(D.StateCount(), 0);
    // An unmatched pop changes nothing.
    D.PopState();
    QCOMPARE(D.Angle(), 33.0);
    QVERIFY(D.Canvas() == &C1);
  }

  void assignCopiesState() {
    TCanvas C;
    TBlockDrawer A, B;
    A.SetCanvas(&C);
    A.SetOriginalRect({0, 0, 10, 10});
    A.SetCurRect({1, 1, 2, 2});
    A.SetAngle(120);
    A.SetRotationType(rtRotationCenter);
    A.SetRotationCenter({4, 4});
    A.PushState();
    // Copies the canvas pointer, rectangles, angle, rotation type and centre from A, while B's
    // stack stays empty.
    B.Assign(&A);
    QVERIFY(B.Canvas() == &C);
    QCOMPARE(B.OriginalRect(), A.OriginalRect());
    QCOMPARE(B.CurRect(), A.CurRect());
    QCOMPARE(B.Angle(), 120.0);
    QCOMPARE(B.CosAngle(), A.CosAngle());
    QCOMPARE(B.RotationType(), rtRotationCenter);
    QCOMPARE(B.RotationCenter(), (TDot{4, 4}));
    QCOMPARE(B.StateCount(), 0);  // saved states are not copied
    // Assign with null leaves B as it was.
    B.Assign(nullptr);
    QCOMPARE(B.Angle(), 120.0);
  }

  void nullCanvasDrawsNothing() {
    TBlockDrawer D;
    D.SetCurRect({0, 0, 20, 20});
    // Unturned and turned, so every drawing call runs both with and without rotation.
    for (double A : {0.0, 45.0}) {
      D.SetAngle(A);
      D.DrawRotRect(1, 1, 10, 10);
      D.DrawRotRoundRect(1, 1, 10, 10, 3, 3);
      D.DrawRotEllipse(1, 1, 10, 10);
      D.DrawRotPoly({{1, 1}, {5, 1}, {5, 5}});
      D.CanvasPolygon({{1, 1}, {5, 1}, {5, 5}});
      D.CanvasPolyLine({{1, 1}, {5, 1}});
      D.AutoRotRect(0, 0, 100, 100);
      D.AutoEllipse(0, 0, 100, 100);
      D.AutoRoundRect(0, 0, 100, 100, 25, 25);
      // Each shape and the Visio frame as well; none may leave a pushed state behind.
      for (int S = bsNoShape; S <= bsSquareRound; ++S) DrawBlockShape(D, TBlockShape(S), 25);
      DrawVisioSelectionFrame(D, {{0, 0, 10, 10}, A, false, true, {5, 5}, {5, -5}});
    }
    QCOMPARE(D.StateCount(), 0);
    QVERIFY(D.Canvas() == nullptr);
  }

  // ------------------------------------------------------------ pixels

  void rotRectAtZeroIncludesRightAndBottom() {
    TSurface S;
    S.Drawer.DrawRotRect(10, 10, 20, 20);
    // Canvas rectangle (10, 10, 21, 21): pixels 10..20 both ways.
    QCOMPARE(S.BoxOf(Red), QRect(QPoint(10, 10), QPoint(20, 20)));
    // The border is one pixel wide, and the fill lies inside it.
    QCOMPARE(S.BoxOf(Blue), QRect(QPoint(11, 11), QPoint(19, 19)));
    QCOMPARE(S.At(20, 15), Red);
    // Column 21 is just past the inclusive right edge.
    QCOMPARE(S.At(21, 15), White);
    // Coordinates are rounded half to even: 10.5 -> 10, 11.5 -> 12, 19.5 + 1 -> 20 and
    // 20.5 + 1 -> 22 (exclusive).
    TSurface T;
    T.Drawer.DrawRotRect(10.5, 11.5, 19.5, 20.5);
    QCOMPARE(T.BoxOf(Red), QRect(QPoint(10, 12), QPoint(19, 21)));
  }

  // A 90 degree turn about the rectangle's centre swaps its extents.
  void rotRectAtRightAngles_data() {
    QTest::addColumn<double>("Angle");
    QTest::newRow("90") << 90.0;
    QTest::newRow("180") << 180.0;
    QTest::newRow("270") << 270.0;
    QTest::newRow("-90") << -90.0;
  }
  void rotRectAtRightAngles() {
    QFETCH(double, Angle);
    TSurface S;
    // 20 wide, 10 high, centre (20, 20).
    S.Drawer.SetCurRect({10, 15, 30, 25});
    S.Drawer.SetAngle(Angle);
    S.Drawer.DrawRotRect(10, 15, 30, 25);
    // 90, 270 and -90 give 90 here and swap the extents; 180 gives 0 and leaves them.
    const bool Quarter = std::fmod(std::abs(Angle), 180.0) == 90.0;
    // The polygon passes through its corners: (15, 10)-(25, 30) turned, else unturned.
    const QRect Expected =
        Quarter ? QRect(QPoint(15, 10), QPoint(25, 30)) : QRect(QPoint(10, 15), QPoint(30, 25));
    QCOMPARE(S.BoxOf(Red), Expected);
    QCOMPARE(S.At(20, 20), Blue);  // filled inside
    QCOMPARE(S.At(Expected.left(), Expected.top()), Red);
    QCOMPARE(S.At(Expected.right(), Expected.bottom()), Red);
  }

  void rotRectAt45() {
    // A bigger surface, since the turned diamond reaches further than the rectangle.
    TSurface S(60, 60);
    S.Drawer.SetCurRect({20, 20, 40, 40});
    S.Drawer.SetAngle(45);
    S.Drawer.DrawRotRect(20, 20, 40, 40);
    // A diamond with corners 10 * sqrt(2) from the centre (30, 30): 14.14 -> 16..44.
    QCOMPARE(S.BoxOf(Red), QRect(QPoint(16, 16), QPoint(44, 44)));
    QCOMPARE(S.At(30, 16), Red);  // top corner
    QCOMPARE(S.At(30, 30), Blue);
    QCOMPARE(S.At(20, 20), White);  // an unturned corner is outside
  }

  void rotEllipseAndRoundRectAtZero() {
    TSurface S;
    // The coordinates here are inclusive: the ellipse covers 5..25 by 6..16.
    S.Drawer.DrawRotEllipse(5, 6, 25, 16);
    QCOMPARE(S.Changed(), QRect(QPoint(5, 6), QPoint(25, 16)));
    QCOMPARE(S.At(15, 11), Blue);
    // The top middle of the outline lies on the border.
    QCOMPARE(S.At(15, 6), Red);
    QCOMPARE(S.At(5, 6), White);  // corners are outside the ellipse

    TSurface R;
    R.Drawer.DrawRotRoundRect(5, 6, 25, 16, 8, 6);
    QCOMPARE(R.Changed(), QRect(QPoint(5, 6), QPoint(25, 16)));
    QCOMPARE(R.At(15, 6), Red);
    QCOMPARE(R.At(5, 6), White);
    // The same as the canvas's own rounded rectangle with exclusive edges.
    TSurface C;
    C.Canvas.RoundRect(5, 6, 26, 17, 8, 6);
    QCOMPARE(R.Differences(C), 0);
  }

  // Turned ellipses and rounded rectangles become polygons; a half turn
  // about their own centre keeps them where they were, within a pixel.
  void turnedCurvesStayInPlace_data() {
    QTest::addColumn<bool>("Ellipse");
    QTest::addColumn<double>("Angle");
    QTest::newRow("ellipse 180") << true << 180.0;
    QTest::newRow("ellipse 90") << true << 90.0;
    QTest::newRow("round rect 180") << false << 180.0;
    QTest::newRow("round rect 90") << false << 90.0;
  }
  void turnedCurvesStayInPlace() {
    QFETCH(bool, Ellipse);
    QFETCH(double, Angle);
    // 60 × 60, so the turned figures fit.
    TSurface S(60, 60);
    // 30 wide, 14 high, centre (30, 30).
    S.Drawer.SetCurRect({15, 23, 45, 37});
    S.Drawer.SetAngle(Angle);
    if (Ellipse)
      S.Drawer.DrawRotEllipse(15, 23, 45, 37);
    else
      S.Drawer.DrawRotRoundRect(15, 23, 45, 37, 10, 8);
    const QRect Box = S.Changed();
    // A quarter turn about (30, 30) makes it 14 wide and 30 high: x 23..37, y 15..45.
    const QRect Expected = Angle == 90.0 ? QRect(QPoint(23, 15), QPoint(37, 45))
                                         : QRect(QPoint(15, 23), QPoint(45, 37));
    // Turned curves are polygons from rounded points, so each side may miss by a pixel.
    QVERIFY2(std::abs(Box.left() - Expected.left()) <= 1 &&
                 std::abs(Box.right() - Expected.right()) <= 1 &&
                 std::abs(Box.top() - Expected.top()) <= 1 &&
                 std::abs(Box.bottom() - Expected.bottom()) <= 1,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(Box.x())
                            .arg(Box.y())
                            .arg(Box.width())
                            .arg(Box.height())));
    QCOMPARE(S.At(30, 30), Blue);
    // The unturned corner region stays empty.
    QCOMPARE(S.At(Expected.left(), Expected.top()), White);
  }

  void polygonsAreRoundedAndTurned() {
    TSurface S;
    S.Drawer.SetCurRect({0, 0, 40, 40});
    S.Drawer.DrawRotPoly({{4.5, 5.5}, {30.4, 5.5}, {30.4, 20.6}});
    // Rounded to (4, 6), (30, 6), (30, 21).
    QCOMPARE(S.BoxOf(Red), QRect(QPoint(4, 6), QPoint(30, 21)));
    // The first vertex itself is painted.
    QCOMPARE(S.At(4, 6), Red);

    TSurface T;
    T.Drawer.SetCurRect({0, 0, 40, 40});
    T.Drawer.SetAngle(180);  // about (20, 20)
    // 180° about (20, 20) maps (4, 6), (30, 6) and (30, 21) to (36, 34), (10, 34) and (10, 19).
    T.Drawer.DrawRotPoly(TDotArray{{4, 6}, {30, 6}, {30, 21}});
    QCOMPARE(T.BoxOf(Red), QRect(QPoint(10, 19), QPoint(36, 34)));
    QCOMPARE(T.At(36, 34), Red);

    TSurface L;
    // A polyline is open and gets an outline only, with no fill.
    L.Drawer.CanvasPolyLine({{2, 3}, {12, 3}, {12, 9}});
    QCOMPARE(L.BoxOf(Red), QRect(QPoint(2, 3), QPoint(12, 8)));  // last pixel left out
    QCOMPARE(L.Count(Blue), 0);
    TSurface P;
    // The polygon closes back to its first point and includes (12, 9).
    P.Drawer.CanvasPolygon({{2, 3}, {12, 3}, {12, 9}});
    QCOMPARE(P.BoxOf(Red), QRect(QPoint(2, 3), QPoint(12, 9)));
  }

  void autoFiguresMapTheFrame() {
    // Frame (0, 0, 100, 100) onto (4, 6, 24, 36).
    TSurface S;
    S.Drawer.SetCurRect({4, 6, 24, 36});
    // Frame x 25..75 scales by 0.2 onto 4..24, giving 9..19; y 0..50 scales by 0.3 onto 6..36,
    // giving 6..21.
    S.Drawer.AutoRotRect(25, 0, 75, 50);
    // (9, 6)-(19, 21), right and bottom included.
    QCOMPARE(S.BoxOf(Red), QRect(QPoint(9, 6), QPoint(19, 21)));

    TSurface E;
    E.Drawer.SetCurRect({4, 6, 24, 36});
    // The full frame maps onto the current rectangle, so this must paint the same as
    // DrawRotEllipse with those bounds.
    E.Drawer.AutoEllipse(0, 0, 100, 100);
    QCOMPARE(E.Changed(), QRect(QPoint(4, 6), QPoint(24, 36)));
    TSurface E2;
    E2.Drawer.DrawRotEllipse(4, 6, 24, 36);
    QCOMPARE(E.Differences(E2), 0);
  }

  // The corner ellipse scales with the frame.
  void autoRoundRectScalesCorner() {
    TSurface S(220, 120);
    S.Drawer.SetCurRect({0, 0, 200, 100});
    // A 100 × 100 frame onto 200 × 100 doubles x and keeps y, so the 25 × 25 corner becomes 50 ×
    // 25.
    S.Drawer.AutoRoundRect(0, 0, 100, 100, 25, 25);
    TSurface Expected(220, 120);
    Expected.Drawer.DrawRotRoundRect(0, 0, 200, 100, 50, 25);
    QCOMPARE(S.Differences(Expected), 0);
    TSurface Other(220, 120);
    Other.Drawer.DrawRotRoundRect(0, 0, 200, 100, 25, 25);
    QVERIFY(S.Differences(Other) > 0);  // the comparison can tell corners apart
  }

  void autoRoundRectWithZeroSizedFrameFigure() {
    TSurface S;
    S.Drawer.SetCurRect({0, 0, 20, 20});
    // No width and no height in the frame: no corner, no division by zero.
    S.Drawer.AutoRoundRect(50, 50, 50, 50, 25, 25);
    // The frame point (50, 50) maps to (10, 10), which leaves a single pixel.
    QCOMPARE(S.Changed(), QRect(10, 10, 1, 1));
  }

  // Every outline stays inside the bounds (right and bottom included) and a
  // filled figure covers the centre.
  void blockShapes_data() {
    QTest::addColumn<int>("Shape");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<double>("CornerRadius");
    QTest::addColumn<QRect>("Box");                      // expected bounding box of the drawing
    const QRect Bounds(QPoint(10, 20), QPoint(50, 40));  // canvas bounds (10, 20, 50, 40)
    // A quarter turn of the 40 × 20 bounds about (30, 30).
    const QRect Turned(QPoint(20, 10), QPoint(40, 50));
    for (double A : {0.0, 90.0}) {
      const QRect B = A == 0 ? Bounds : Turned;
      const char* Suffix = A == 0 ? "" : " 90";
      QTest::addRow("rectangle%s", Suffix) << int(bsRectangle) << A << 25.0 << B;
      QTest::addRow("ellipse%s", Suffix) << int(bsEllipse) << A << 25.0 << B;
      QTest::addRow("round rect%s", Suffix) << int(bsRoundRect) << A << 25.0 << B;
      QTest::addRow("diamond%s", Suffix) << int(bsDiamond) << A << 25.0 << B;
      QTest::addRow("square round%s", Suffix) << int(bsSquareRound) << A << 25.0 << B;
      QTest::addRow("square round 0%s", Suffix) << int(bsSquareRound) << A << 0.0 << B;
    }
  }
  void blockShapes() {
    QFETCH(int, Shape);
    QFETCH(double, Angle);
    QFETCH(double, CornerRadius);
    QFETCH(QRect, Box);
    TSurface S(60, 60);
    S.Drawer.SetCurRect({10, 20, 50, 40});
    S.Drawer.SetAngle(Angle);
    DrawBlockShape(S.Drawer, TBlockShape(Shape), CornerRadius);
    const QRect Got = S.Changed();
    // Only unturned shapes other than the diamond are checked pixel for pixel; the rest within a
    // pixel.
    if (Angle == 0 && Shape != bsDiamond) {
      QCOMPARE(Got, Box);
    } else {
      // Polygons from rounded points: within a pixel of the turned bounds.
      QVERIFY2(Box.adjusted(-1, -1, 1, 1).contains(Got) && Got.adjusted(-1, -1, 1, 1).contains(Box),
               qPrintable(QStringLiteral("%1,%2 %3x%4")
                              .arg(Got.x())
                              .arg(Got.y())
                              .arg(Got.width())
                              .arg(Got.height())));
    }
    QCOMPARE(S.At(30, 30), Blue);
    QCOMPARE(S.Drawer.CurRect(), (TSquare{10, 20, 50, 40}));  // the drawer is left as it was
  }

  void noShapeDrawsNothing() {
    TSurface S;
    S.Drawer.SetCurRect({5, 5, 30, 30});
    // bsNoShape draws nothing, even with a radius given.
    DrawBlockShape(S.Drawer, bsNoShape, 25);
    QVERIFY(S.Changed().isEmpty());
  }

  // The diamond joins the side midpoints of the bounds.
  void diamondCorners() {
    TSurface S(60, 60);
    S.Drawer.SetCurRect({10, 20, 50, 40});
    DrawBlockShape(S.Drawer, bsDiamond, 0);
    // Its corners touch the bounds, so the box is the full bounds.
    QCOMPARE(S.Changed(), QRect(QPoint(10, 20), QPoint(50, 40)));
    for (QPoint P : {QPoint(10, 30), QPoint(30, 20), QPoint(50, 30), QPoint(30, 40)})
      QCOMPARE(S.At(P.x(), P.y()), Red);
    // Near the corners of the bounds, outside the diamond.
    QCOMPARE(S.At(11, 21), White);
    QCOMPARE(S.At(49, 39), White);
  }

  // Each shape draws the figure the drawer operations make of the frame.
  void shapesMatchDrawerFigures_data() {
    QTest::addColumn<int>("Shape");
    QTest::addColumn<double>("CornerRadius");
    QTest::addColumn<QRect>("RoundRect");  // the corresponding canvas call (x1, y1, x2, y2)
    QTest::addColumn<QSize>("Corner");
    // Bounds (0, 0, 200, 100) from the frame (0, 0, 100, 100).
    QTest::newRow("round rect: quarter of the frame")
        << int(bsRoundRect) << 25.0 << QRect(0, 0, 201, 101) << QSize(50, 25);
    QTest::newRow("square round: radius in frame units")
        << int(bsSquareRound) << 10.0 << QRect(0, 0, 201, 101) << QSize(20, 10);
    QTest::newRow("square round without radius: half the frame")
        << int(bsSquareRound) << 0.0 << QRect(0, 0, 201, 101) << QSize(100, 50);
  }
  void shapesMatchDrawerFigures() {
    QFETCH(int, Shape);
    QFETCH(double, CornerRadius);
    QFETCH(QRect, RoundRect);
    QFETCH(QSize, Corner);
    TSurface S(220, 120);
    S.Drawer.SetCurRect({0, 0, 200, 100});
    DrawBlockShape(S.Drawer, TBlockShape(Shape), CornerRadius);
    TSurface E(220, 120);
    // The canvas takes exclusive edges: 201 × 101 covers the inclusive bounds 0..200 and 0..100.
    E.Canvas.RoundRect(RoundRect.x(), RoundRect.y(), RoundRect.x() + RoundRect.width(),
                       RoundRect.y() + RoundRect.height(), Corner.width(), Corner.height());
    QCOMPARE(S.Differences(E), 0);
  }

  void visioFrame_data() {
    QTest::addColumn<bool>("Multi");
    QTest::addColumn<bool>("CanRotate");
    QTest::newRow("single, rotatable") << false << true;
    QTest::newRow("single, fixed") << false << false;
    QTest::newRow("multiple selection") << true << true;
  }
  void visioFrame() {
    QFETCH(bool, Multi);
    QFETCH(bool, CanRotate);
    TSurface S(60, 60);
    // Drawer state and pen width unrelated to the frame, set so the test can check they come back
    // afterwards.
    S.Drawer.SetCurRect({1, 2, 3, 4});
    S.Drawer.SetAngle(17);
    S.Canvas.Pen()->SetWidth(3);
    TVisioFrameInfo Info;
    Info.Bounds = {10, 20, 40, 50};
    Info.InMultiSelection = Multi;
    Info.CanRotate = CanRotate;
    Info.RotationCenter = {25.4, 35.4};
    Info.RotateHandle = {25, 5};
    DrawVisioSelectionFrame(S.Drawer, Info);

    // Solid fuchsia for a multiple selection and dotted lime for a single one; the other colour
    // must not appear.
    const QRgb Frame = Multi ? Fuchsia : Lime;
    QCOMPARE(S.Count(Multi ? Lime : Fuchsia), 0);
    QCOMPARE(S.Count(Blue), 0);  // clear brush
    // The frame's pixels lie on the bounds, right and bottom included.
    const QRect FrameBox = S.BoxOf(Frame);
    // Left, right and bottom lie exactly on the bounds, while the top may reach up to the handle
    // line.
    QVERIFY(QRect(QPoint(10, 5), QPoint(40, 50)).contains(FrameBox));
    QCOMPARE(FrameBox.left(), 10);
    QCOMPARE(FrameBox.right(), 40);
    QCOMPARE(FrameBox.bottom(), 50);
    if (Multi) {
      for (int Y = 20; Y <= 50; ++Y) QCOMPARE(S.At(10, Y), Fuchsia);  // solid
      // One pixel inside the frame, left unfilled.
      QCOMPARE(S.At(11, 35), White);
    } else {
      // Dotted: the top edge alternates.
      int Set = 0;
      for (int X = 10; X <= 40; ++X) Set += S.At(X, 20) == Lime;
      // Between 10 and 21 of the 31 pixels are set, so the edge is neither solid nor empty.
      QVERIFY2(Set >= 10 && Set <= 21, qPrintable(QString::number(Set)));
    }
    // The line from the rotation centre to the handle.
    const bool Line = CanRotate && !Multi;
    // The line is dotted and leaves out its last pixel (25, 5).
    int Above = 0;
    // Every painted pixel above the bounds belongs to the line at x 25, between the handle and the
    // top edge.
    for (int Y = 0; Y < 20; ++Y)
      for (int X = 0; X < 60; ++X)
        if (S.At(X, Y) != White) {
          QCOMPARE(X, 25);
          QVERIFY(Y > 5);
          ++Above;
        }
    QCOMPARE(Above > 0, Line);
    // The line has the frame's colour, so with a line the frame box reaches at least y 10.
    QVERIFY(FrameBox.top() <= (Line ? 10 : 20));
    // Pen, brush and drawer state come back.
    QCOMPARE(S.Canvas.Pen()->Color(), clRed);
    QCOMPARE(S.Canvas.Pen()->Width(), 3);
    QCOMPARE(S.Canvas.Pen()->Style(), psSolid);
    QCOMPARE(S.Canvas.Brush()->Style(), bsSolid);
    // The frame uses Info's bounds and angle without keeping them in the drawer.
    QCOMPARE(S.Drawer.CurRect(), (TSquare{1, 2, 3, 4}));
    QCOMPARE(S.Drawer.Angle(), 17.0);
    QCOMPARE(S.Drawer.StateCount(), 0);
  }

  void visioFrameTurns() {
    TSurface S(60, 60);
    TVisioFrameInfo Info;
    Info.Bounds = {10, 20, 50, 40};  // 40 x 20 about (30, 30)
    Info.Angle = 90;
    Info.InMultiSelection = true;
    DrawVisioSelectionFrame(S.Drawer, Info);
    // A quarter turn of 40 × 20 about (30, 30) stands 20 × 40.
    QCOMPARE(S.BoxOf(Fuchsia), QRect(QPoint(20, 10), QPoint(40, 50)));
  }
  // ------------------------------------------------------------ engine paths

  void shapePaths_data() {
    QTest::addColumn<TDgrGraphicLib>("Lib");
    QTest::addColumn<int>("Shape");
    QTest::addColumn<double>("CornerRadius");
    QTest::addColumn<double>("Angle");
    QTest::addColumn<QSizeF>("Corner");  // corner ellipse in destination units
    // Both engines must build the same paths.
    for (TDgrGraphicLib Lib : {dglGDIPlus, dglDirect2D}) {
      const char* L = Lib == dglGDIPlus ? "gdi+" : "d2d";
      for (double A : {0.0, 30.0}) {
        QTest::addRow("%s %g rectangle", L, A) << Lib << int(bsRectangle) << 25.0 << A << QSizeF();
        QTest::addRow("%s %g ellipse", L, A) << Lib << int(bsEllipse) << 25.0 << A << QSizeF();
        QTest::addRow("%s %g diamond", L, A) << Lib << int(bsDiamond) << 25.0 << A << QSizeF();
        // A quarter of the frame, scaled onto 40 x 20.
        QTest::addRow("%s %g round rect", L, A)
            << Lib << int(bsRoundRect) << 25.0 << A << QSizeF(10, 5);
        // 25 is not below the smaller side 20: half the height.
        QTest::addRow("%s %g square round, radius too big", L, A)
            << Lib << int(bsSquareRound) << 25.0 << A << QSizeF(10, 10);
        QTest::addRow("%s %g square round, radius = smaller side", L, A)
            << Lib << int(bsSquareRound) << 20.0 << A << QSizeF(10, 10);
        // In diagram units, not scaled with the frame.
        QTest::addRow("%s %g square round, radius 6", L, A)
            << Lib << int(bsSquareRound) << 6.0 << A << QSizeF(6, 6);
        QTest::addRow("%s %g square round, no radius", L, A)
            << Lib << int(bsSquareRound) << 0.0 << A << QSizeF(10, 10);
      }
    }
  }
  void shapePaths() {
    QFETCH(TDgrGraphicLib, Lib);
    QFETCH(int, Shape);
    QFETCH(double, CornerRadius);
    QFETCH(double, Angle);
    QFETCH(QSizeF, Corner);
    const TSquare B{10, 20, 50, 40};
    TEngineBlock E(Lib, B, Angle);
    // Fills E.Path with the shape in destination units, turned by the drawer's angle.
    GetShapePath(E.Path.get(), E.Drawer.get(), TBlockShape(Shape), CornerRadius);

    // The same figure built by hand in destination units, with the corner taken from the row.
    auto Expected = E.NewPath();
    const TDot C = SquareCenter(B);
    switch (Shape) {
      case bsRectangle:
        Expected->AddRectangle(B);
        break;
      case bsEllipse:
        Expected->AddEllipse(B.Left, B.Top, B.Width(), B.Height());
        break;
      case bsDiamond:
        Expected->AddPolygon({{B.Left, C.Y}, {C.X, B.Top}, {B.Right, C.Y}, {C.X, B.Bottom}});
        break;
      // Round rect and square round both become one closed rounded figure.
      default:
        Expected->StartFigure();
        Expected->AddRoundRect(B.Left, B.Top, B.Right, B.Bottom, Corner.width(), Corner.height());
        Expected->CloseFigure();
        break;
    }
    // Turned about the bounds' centre by the drawer's angle.
    const QPainterPath Want = E.Turned(*Expected);
    // QPainterPath equality compares elements and fill rule, so the order of figures and points
    // must match.
    QVERIFY2(E.Path->QtPath() == Want,
             qPrintable(Str(E.Path->QtPath()) + QStringLiteral(" / ") + Str(Want)));
    // The outline is the shape itself when there is one.
    auto Outline = E.NewPath();
    GetOutlinePath(Outline.get(), E.Drawer.get(), TBlockShape(Shape), CornerRadius);
    QVERIFY(Outline->QtPath() == Want);
    // The centre is inside, a point beyond the turned bounds is not.
    QVERIFY(E.Path->IsVisible(C.X, C.Y));
    QVERIFY(!E.Path->IsVisible(C.X + 40, C.Y + 40));
  }

  void buildShapePathStaysInTheFrame() {
    TEngineBlock E(dglGDIPlus, {10, 20, 50, 40}, 45);
    // No rotation or mapping yet: source coordinates.
    BuildShapePath(E.Path.get(), E.Drawer.get(), bsSquareRound, 0);
    auto Expected = E.NewPath();
    Expected->StartFigure();
    // Without a radius the corner is half the 100 frame, 50 × 50.
    Expected->AddRoundRect(0, 0, 100, 100, 50, 50);
    Expected->CloseFigure();
    QVERIFY2(E.Path->QtPath() == Expected->QtPath(), qPrintable(Str(E.Path->QtPath())));
    // A radius is taken as it is, in the frame.
    auto P = E.NewPath();
    BuildShapePath(P.get(), E.Drawer.get(), bsSquareRound, 30);
    // The bounding box stays the frame whatever the radius.
    QCOMPARE(P->QtPath().boundingRect(), QRectF(0, 0, 100, 100));
    QVERIFY(!P->IsVisible(2, 2));
    QVERIFY(P->IsVisible(5, 5));  // inside a 30 corner, outside a 50 one
    auto Q = E.NewPath();
    BuildShapePath(Q.get(), E.Drawer.get(), bsSquareRound, 0);
    // With the 50 corner, (5, 5) is cut off.
    QVERIFY(!Q->IsVisible(5, 5));
    // Nothing for no shape; nothing for a missing path or drawer.
    auto N = E.NewPath();
    BuildShapePath(N.get(), E.Drawer.get(), bsNoShape, 0);
    QCOMPARE(N->GetPointCount(), 0);
    // Null path or drawer: the calls return without touching N.
    BuildShapePath(nullptr, E.Drawer.get(), bsRectangle, 0);
    GetShapePath(nullptr, E.Drawer.get(), bsRectangle, 0);
    GetOutlinePath(N.get(), nullptr, bsRectangle, 0);
    QCOMPARE(N->GetPointCount(), 0);
  }

  void outlineOfAShapelessBlockIsItsRectangle() {
    // Unturned and a quarter turn.
    for (double A : {0.0, 90.0}) {
      TEngineBlock E(dglGDIPlus, {10, 20, 50, 40}, A);
      GetShapePath(E.Path.get(), E.Drawer.get(), bsNoShape, 0);
      // No shape gives an empty shape path, but the outline is still the turned bounds.
      QCOMPARE(E.Path->GetPointCount(), 0);
      GetOutlinePath(E.Path.get(), E.Drawer.get(), bsNoShape, 0);
      auto Expected = E.NewPath();
      Expected->AddRectangle({10, 20, 50, 40});
      QVERIFY2(E.Path->QtPath() == E.Turned(*Expected), qPrintable(Str(E.Path->QtPath())));
      const QRectF Box = E.Path->QtPath().boundingRect();
      // A quarter turn of 40 × 20 about (30, 30) gives 20 × 40 at (20, 10).
      QCOMPARE(Box, A == 0 ? QRectF(10, 20, 40, 20) : QRectF(20, 10, 20, 40));
    }
  }

  // A diamond 100 wide and 20 high turned by 90 degrees stands upright.
  void turnedDiamondHitTest() {
    // Centre (50, 10); standing upright, it spans x 40..60 and y -40..60.
    TEngineBlock E(dglGDIPlus, {0, 0, 100, 20}, 90);
    GetOutlinePath(E.Path.get(), E.Drawer.get(), bsDiamond, 0);
    // (50, -20) lies inside the upright diamond, and (90, 10) lies beyond its width of 20.
    QVERIFY(E.Path->IsVisible(50, 10 - 30));
    QVERIFY(!E.Path->IsVisible(50 + 40, 10));
  }
};

QTEST_MAIN(TestBlockDrawer)
#include "tst_blockdrawer.moc"
