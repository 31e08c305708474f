/*
 * Exercises the geometry helpers from DiagramUtils with Qt Test: half-even rounding, conversion
 * between floating TDot/TSquare and integer TPoint/TRect, hit tests, line equations, rotations,
 * segment mapping and the point lists generated for ellipse, circular, parabolic and cubic arcs.
 * Most checks come as a `_data` slot that fills a table and a same-named slot that QFETCHes one
 * row, so Qt runs the check once per row. The toString overloads let failing QCOMPAREs print
 * values. The anonymous helpers test properties of generated outlines, such as finiteness, spacing
 * and area, where exact points would be brittle. Screen coordinates grow downward, which fixes the
 * signs of every angle and side below.
 */
#include "geometry/DiagramUtils.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

// Registering the types lets QTest::addColumn and QFETCH store them in the data tables, which keep
// each cell as a QVariant.
Q_DECLARE_METATYPE(TDot)
Q_DECLARE_METATYPE(TPoint)
Q_DECLARE_METATYPE(TSquare)

namespace {
// Seventeen significant digits round-trip any double, so two values that print alike are equal and
// a failure message never hides a last-bit difference.
QByteArray Str(const TDot& D) {
  return QString("(%1, %2)").arg(D.X, 0, 'g', 17).arg(D.Y, 0, 'g', 17).toLatin1();
}
}  // namespace

// QTest looks up these overloads when a QCOMPARE fails and frees the returned string with
// delete[], which is why each one returns a qstrdup or QTest::toString copy.
char* toString(const TDot& D) {
  return qstrdup("TDot" + Str(D));
}
// Prints the size, then at most the first 12 points: a 20-point list shows "[20]", twelve pairs
// and " ...".
char* toString(const TDotArray& Dots) {
  QByteArray Text = "[" + QByteArray::number(qulonglong(Dots.size())) + "]";
  // The loop stops at the size or at 12, whichever comes first, so short and empty lists print
  // whole.
  for (size_t I = 0; I < Dots.size() && I < 12; ++I) Text += " " + Str(Dots[I]);
  if (Dots.size() > 12) Text += " ...";
  return qstrdup(Text);
}
char* toString(const TPoint& P) {
  // Integer fields print exactly through %1, so no precision argument is needed here.
  return QTest::toString(QString("TPoint(%1, %2)").arg(P.X).arg(P.Y));
}
char* toString(const TSquare& S) {
  return QTest::toString(
      QString("TSquare(%1, %2, %3, %4)").arg(S.Left).arg(S.Top).arg(S.Right).arg(S.Bottom));
}
char* toString(const TRect& R) {
  return QTest::toString(
      QString("TRect(%1, %2, %3, %4)").arg(R.Left).arg(R.Top).arg(R.Right).arg(R.Bottom));
}

namespace {

// Nan and Inf feed the rounding table and the non-finite input check.
constexpr double Pi = std::numbers::pi;
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Compares each axis separately against an absolute Eps, so the test region is a box around B
// rather than a circle; the default 1e-9 suits coordinates of a few hundred.
bool Close(TDot A, TDot B, double Eps = 1e-9) {
  return std::fabs(A.X - B.X) <= Eps && std::fabs(A.Y - B.Y) <= Eps;
}

// Returns false as soon as either coordinate of any point is NaN or infinite. An empty list
// returns true, so callers pair it with an emptiness check.
bool AllFinite(const TDotArray& Dots) {
  for (const TDot& D : Dots)
    if (!std::isfinite(D.X) || !std::isfinite(D.Y)) return false;
  return true;
}

// Screen point at a counter-clockwise angle (degrees) on a circle.
TDot OnCircle(TDot C, double R, double Degrees) {
  // Degrees become radians here. The sine term is subtracted because screen y grows downward:
  // centre (200, 150), radius 50 and 90 degrees give (200, 100), above the centre.
  const double A = Degrees * Pi / 180;
  return {C.X + R * std::cos(A), C.Y - R * std::sin(A)};
}

// Starts from Inf, so an empty list yields Inf and any "within distance" check on it fails.
double MinDistance(const TDotArray& Dots, TDot P) {
  double Best = Inf;
  for (const TDot& D : Dots) Best = std::min(Best, DotDistance(D, P));
  return Best;
}

// Shoelace area, positive for an outline running clockwise on the screen (y down).
double SignedArea(const TDotArray& Dots) {
  // The sum runs only over consecutive pairs and adds no term from the last point back to the
  // first. The outline must therefore repeat its first point at the end. For
  // (0,0),(1,0),(1,1),(0,1),(0,0) the terms are 0, 1, 1, 0, giving area 1. That path runs right
  // and then down on the screen, which is clockwise.
  double Sum = 0;
  for (size_t I = 0; I + 1 < Dots.size(); ++I)
    Sum += Dots[I].X * Dots[I + 1].Y - Dots[I + 1].X * Dots[I].Y;
  return Sum / 2;
}

}  // namespace

// QTest runs the private slots in declaration order and, for each slot with a matching `_data`
// slot, once per table row.
class TestGeometry : public QObject {
  Q_OBJECT
 private slots:
  // The table expects exact halves to go to the even neighbour, values beyond int range to
  // saturate at INT_MAX or INT_MIN, and NaN to give 0.
  void roundsHalvesToEven_data() {
    QTest::addColumn<double>("Value");
    QTest::addColumn<int>("Expected");
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("-2.5") << -2.5 << -2;
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it and flooring would
    // round the sum up to 1.0, so this row expects 0 to pin the true nearest integer.
    QTest::newRow("just below half") << 0.49999999999999994 << 0;
    // 2.5000000000000004 is the next double above 2.5, so it is no longer a tie and goes up to 3.
    QTest::newRow("just above half") << 2.5000000000000004 << 3;
    QTest::newRow("2.6") << 2.6 << 3;
    QTest::newRow("-2.6") << -2.6 << -3;
    QTest::newRow("-2.4") << -2.4 << -2;
    // 2147483646.5 lies halfway between 2147483646 and INT_MAX and goes to the even one.
    // -2147483647.5 goes to -2147483648, which is INT_MIN itself: an exact tie at the bottom edge
    // of the range.
    QTest::newRow("near int max, half") << 2147483646.5 << 2147483646;
    QTest::newRow("near int min, half") << -2147483647.5 << INT_MIN;
    QTest::newRow("huge") << 1e300 << INT_MAX;
    QTest::newRow("huge negative") << -1e300 << INT_MIN;
    QTest::newRow("+inf") << Inf << INT_MAX;
    QTest::newRow("-inf") << -Inf << INT_MIN;
    QTest::newRow("nan") << Nan << 0;
  }
  void roundsHalvesToEven() {
    QFETCH(double, Value);
    QFETCH(int, Expected);
    QCOMPARE(RoundHalfEven(Value), Expected);
  }

  // Each coordinate is rounded on its own with half-even, e.g. (2.5, 3.5) becomes (2, 4).
  // SquareToRect keeps the edge order, so Top 1.5 and Bottom -1.5 become 2 and -2 without
  // swapping.
  void integerConversionsRoundEachCoordinate() {
    QCOMPARE(DotToPoint({2.5, 3.5}), (TPoint{2, 4}));
    QCOMPARE(DotToPoint({-0.5, 0.5}), (TPoint{0, 0}));
    QCOMPARE(SquareToRect({0.5, 1.5, 2.5, -1.5}), (TRect{0, 2, 2, -2}));
    QCOMPARE(ScalePoint({3, 5}, 0.5), (TPoint{2, 2}));  // 1.5 -> 2, 2.5 -> 2
    QCOMPARE(DotsToPoints({{0.5, 1.5}, {-3.7, 9.2}}), (TPointArray{{0, 2}, {-4, 9}}));
    QCOMPARE(DotsToPoints({}), TPointArray());
    // INT_MAX and INT_MIN are exactly representable as doubles, so the conversion to dots loses
    // nothing at the extremes.
    QCOMPARE(PointsToDots({{1, -2}, {INT_MAX, INT_MIN}}),
             (TDotArray{{1, -2}, {2147483647.0, -2147483648.0}}));
    QCOMPARE(RectToSquare({-1, 2, 3, 4}), (TSquare{-1, 2, 3, 4}));
    QCOMPARE(PointToDot(NullPoint), NullDot);
  }

  void constructorsAndPredicates() {
    QCOMPARE(MakeSquare(5, 6, 1, 2), (TSquare{5, 6, 1, 2}));  // kept as given
    // SquareFromCorners sorts the coordinates so that Left <= Right and Top <= Bottom, whether
    // given as four numbers or as two dots in any order.
    QCOMPARE(SquareFromCorners(5, 2, 1, 6), (TSquare{1, 2, 5, 6}));
    QCOMPARE(SquareFromCorners(TDot{5, 6}, TDot{1, 2}), (TSquare{1, 2, 5, 6}));
    QCOMPARE(JoinDotArrays({{1, 1}, {2, 2}}, {{3, 3}}), (TDotArray{{1, 1}, {2, 2}, {3, 3}}));
    QCOMPARE(JoinDotArrays({}, {{3, 3}}), (TDotArray{{3, 3}}));
    QCOMPARE(DotArrayOf({{1, 2}, {3, 4}}), (TDotArray{{1, 2}, {3, 4}}));

    // IsNullDot matches only when both coordinates are exactly 100000: 99999.999 or 0 in either
    // one fails it.
    QVERIFY(IsNullDot(NullDot));
    QVERIFY(IsNullDot({100000, 100000}));
    QVERIFY(!IsNullDot({100000, 99999.999}));
    QVERIFY(!IsNullDot({0, 100000}));
    // -0.0 equals 0.0, so it counts as zero, but 1e-300 does not: the zero tests use no tolerance.
    // DotsEqual and SquaresEqual are exact as well.
    QVERIFY(IsZeroDot({0, -0.0}));
    QVERIFY(!IsZeroDot({0, 1e-300}));
    QVERIFY(IsZeroSquare({}));
    QVERIFY(!IsZeroSquare({0, 0, 0, 1}));
    QVERIFY(IsZeroRect({}));
    QVERIFY(!IsZeroRect({1, 0, 0, 0}));
    QVERIFY(DotsEqual({1, 2}, {1, 2}));
    QVERIFY(!DotsEqual({1, 2}, {1, 2.0000001}));
    QVERIFY(SquaresEqual({1, 2, 3, 4}, {1, 2, 3, 4}));
    QVERIFY(!SquaresEqual({1, 2, 3, 4}, {1, 2, 4, 3}));

    TSquare S{1, 2, 3, 4};
    QCOMPARE(S.TopLeft(), (TDot{1, 2}));
    QCOMPARE(S.BottomRight(), (TDot{3, 4}));
    S.SetTopLeft({-1, -2});
    S.SetBottomRight({10, 20});
    QCOMPARE(S, (TSquare{-1, -2, 10, 20}));
    // Width and Height are plain differences with no +1 for inclusive pixels: 10 - (-1) = 11 and
    // 20 - (-2) = 22 here, and 12 - 2 = 10 and 8 - 3 = 5 for the TRect.
    QCOMPARE(S.Width(), 11.0);
    QCOMPARE(S.Height(), 22.0);
    const TRect R{2, 3, 12, 8};
    QCOMPARE(R.Width(), 10);
    QCOMPARE(R.Height(), 5);
    QCOMPARE(R.BottomRight(), (TPoint{12, 8}));
  }

  void vectorArithmetic() {
    QCOMPARE(AddDots({1, 2}, {3, -5}), (TDot{4, -3}));
    QCOMPARE(SubtractDots({1, 2}, {3, -5}), (TDot{-2, 7}));
    QCOMPARE(SubtractPoints({1, 2}, {3, -5}), (TPoint{-2, 7}));
    // The expected values require saturation: INT_MIN - 1 stays INT_MIN and INT_MAX - (-1) stays
    // INT_MAX, with no wrap-around.
    QCOMPARE(SubtractPoints({INT_MIN, INT_MAX}, {1, -1}), (TPoint{INT_MIN, INT_MAX}));
    QCOMPARE(ScaleDot({1.5, -2}, 3), (TDot{4.5, -6}));
    QCOMPARE(MidDot({0, 10}, {5, -10}), (TDot{2.5, 0}));
    // The centre is the mean of the opposite edges, so a reversed square such as (10, 20)-(0, 0)
    // still gives (5, 10).
    QCOMPARE(SquareCenter({10, 20, 0, 0}), (TDot{5, 10}));
    const TSquare S{1, 2, 3, 4};
    QCOMPARE(OffsetSquare(S, TDot{0.5, -1}), (TSquare{1.5, 1, 3.5, 3}));
    QCOMPARE(OffsetSquare(S, TPoint{-1, 2}), (TSquare{0, 4, 2, 6}));
    QCOMPARE(OffsetSquare(S, 10, 20), (TSquare{11, 22, 13, 24}));
    // A 3-4-5 triangle, so the distance comes out as exactly 5. The four-number overload must
    // agree with it.
    QCOMPARE(DotDistance({1, 1}, {4, 5}), 5.0);
    QCOMPARE(DotDistance(4, 5, 1, 1), 5.0);
  }

  // DotsBounds and DotsCentroid take a pointer and a count. The centroid is the plain mean: for
  // the spread row the x values 0, 10, -10 and 4 sum to 4, giving 1.
  void boundsAndCentroidOfPoints_data() {
    QTest::addColumn<QVector<TDot>>("Points");
    QTest::addColumn<TSquare>("Bounds");
    QTest::addColumn<TDot>("Centroid");
    QTest::newRow("one point") << QVector<TDot>{{3, 4}} << TSquare{3, 4, 3, 4} << TDot{3, 4};
    // Wholly negative points must not be stretched to the origin.
    QTest::newRow("all negative") << QVector<TDot>{{-10, -20}, {-30, -5}}
                                  << TSquare{-30, -20, -10, -5} << TDot{-20, -12.5};
    QTest::newRow("spread") << QVector<TDot>{{0, 0}, {10, -10}, {-10, 10}, {4, 4}}
                            << TSquare{-10, -10, 10, 10} << TDot{1, 1};
  }
  void boundsAndCentroidOfPoints() {
    QFETCH(QVector<TDot>, Points);
    QFETCH(TSquare, Bounds);
    QFETCH(TDot, Centroid);
    // QVector::data and size supply the raw array and its length.
    QCOMPARE(DotsBounds(Points.data(), Points.size()), Bounds);
    QCOMPARE(DotsCentroid(Points.data(), Points.size()), Centroid);
  }

  // Edges and corners are closed, so a shared edge or a single shared corner counts as touching. A
  // gap of 0.001 does not.
  void squaresTouch_data() {
    QTest::addColumn<TSquare>("S");
    QTest::addColumn<TSquare>("T");
    QTest::addColumn<bool>("Expected");
    const TSquare Base{0, 0, 10, 10};
    QTest::newRow("overlap") << Base << TSquare{5, 5, 15, 15} << true;
    QTest::newRow("contained") << Base << TSquare{2, 2, 3, 3} << true;
    QTest::newRow("containing") << TSquare{2, 2, 3, 3} << Base << true;
    QTest::newRow("shared right edge") << Base << TSquare{10, 0, 20, 10} << true;
    QTest::newRow("shared left edge") << Base << TSquare{-10, 3, 0, 4} << true;
    QTest::newRow("shared bottom edge") << Base << TSquare{0, 10, 10, 20} << true;
    QTest::newRow("shared corner") << Base << TSquare{10, 10, 20, 20} << true;
    QTest::newRow("apart right") << Base << TSquare{10.001, 0, 20, 10} << false;
    QTest::newRow("apart left") << Base << TSquare{-5, 0, -0.001, 10} << false;
    QTest::newRow("apart above") << Base << TSquare{0, -5, 10, -0.001} << false;
    QTest::newRow("apart below") << Base << TSquare{0, 10.5, 10, 20} << false;
    QTest::newRow("diagonal apart") << Base << TSquare{11, 11, 20, 20} << false;
  }
  void squaresTouch() {
    QFETCH(TSquare, S);
    QFETCH(TSquare, T);
    QFETCH(bool, Expected);
    QCOMPARE(SquaresTouch(S, T), Expected);
    // Both argument orders must agree, which checks that the test is symmetric.
    QCOMPARE(SquaresTouch(T, S), Expected);
  }

  // The old box is 2:1. The rows show that the side that changed more drives the other, and that
  // an equal change goes by height. New 210x150 changes height by 50 and width by 10, so width
  // becomes 150 * 2 = 300. The moved edge picks the anchor: with Left kept, Right follows to 300.
  // With Left moved to -10, Right stays at 200 and Left becomes 200 - 300 = -100.
  void keepAspectRatio_data() {
    QTest::addColumn<TSquare>("NewRect");
    QTest::addColumn<TSquare>("OldRect");
    QTest::addColumn<TSquare>("Expected");
    const TSquare Old{0, 0, 200, 100};  // 2:1
    QTest::newRow("height grew, left kept: right follows")
        << TSquare{0, 0, 210, 150} << Old << TSquare{0, 0, 300, 150};
    QTest::newRow("height grew, left moved: right stays")
        << TSquare{-10, 0, 200, 150} << Old << TSquare{-100, 0, 200, 150};
    QTest::newRow("width grew, top kept: bottom follows")
        << TSquare{0, 0, 300, 110} << Old << TSquare{0, 0, 300, 150};
    // Width 300 gives height 300 / 2 = 150. Top moved, so Bottom 100 stays and Top becomes 100 -
    // 150 = -50.
    QTest::newRow("width grew, top moved: bottom stays")
        << TSquare{0, -10, 300, 100} << Old << TSquare{0, -50, 300, 100};
    QTest::newRow("equal change goes by height")
        << TSquare{0, 0, 250, 150} << Old << TSquare{0, 0, 300, 150};
    // Both sides shrink by 50, so height rules: height 50 gives width 100, and since Left moved,
    // Right 200 stays and Left becomes 100.
    QTest::newRow("shrink by height") << TSquare{50, 0, 200, 50} << Old << TSquare{100, 0, 200, 50};
    // An old box with zero height or zero width has no ratio to keep, and the new box comes back
    // unchanged.
    QTest::newRow("zero-height old rect")
        << TSquare{1, 2, 30, 40} << TSquare{0, 5, 200, 5} << TSquare{1, 2, 30, 40};
    QTest::newRow("zero-width old rect")
        << TSquare{1, 2, 30, 40} << TSquare{7, 0, 7, 100} << TSquare{1, 2, 30, 40};
  }
  void keepAspectRatio() {
    QFETCH(TSquare, NewRect);
    QFETCH(TSquare, OldRect);
    QFETCH(TSquare, Expected);
    QCOMPARE(KeepAspectRatio(NewRect, OldRect), Expected);
  }

  // The tolerance is a square box, inclusive on both axes: (3, -3) is within 3 of the origin, but
  // 4 on either axis is not.
  void nearPointAndDot_data() {
    QTest::addColumn<TPoint>("P");
    QTest::addColumn<TPoint>("Q");
    QTest::addColumn<int>("T");
    QTest::addColumn<bool>("Expected");
    QTest::newRow("same, t=0") << TPoint{4, 4} << TPoint{4, 4} << 0 << true;
    QTest::newRow("off by one, t=0") << TPoint{4, 4} << TPoint{5, 4} << 0 << false;
    QTest::newRow("corner of box") << TPoint{0, 0} << TPoint{3, -3} << 3 << true;
    QTest::newRow("x outside") << TPoint{0, 0} << TPoint{4, 0} << 3 << false;
    QTest::newRow("y outside") << TPoint{0, 0} << TPoint{0, -4} << 3 << false;
  }
  void nearPointAndDot() {
    QFETCH(TPoint, P);
    QFETCH(TPoint, Q);
    QFETCH(int, T);
    QFETCH(bool, Expected);
    QCOMPARE(NearPoint(P, Q, T), Expected);
    // NearDot must give the same answer on the dots converted from the same points.
    QCOMPARE(NearDot(PointToDot(P), PointToDot(Q), T), Expected);
  }

  // Left and top edges are inclusive, right and bottom exclusive. The tolerance widens every side,
  // so with T = 2 the range becomes x in [8, 32) and y in [18, 42). That is why (31.9, 41.9) is
  // inside but x = 32 or y = 42 is not.
  void dotInSquare_data() {
    QTest::addColumn<TDot>("P");
    QTest::addColumn<int>("T");
    QTest::addColumn<bool>("Expected");
    // Square (10, 20)-(30, 40).
    QTest::newRow("top-left corner") << TDot{10, 20} << 0 << true;
    QTest::newRow("right edge") << TDot{30, 25} << 0 << false;
    QTest::newRow("bottom edge") << TDot{15, 40} << 0 << false;
    QTest::newRow("just inside bottom-right") << TDot{29.999, 39.999} << 0 << true;
    QTest::newRow("just left") << TDot{9.999, 25} << 0 << false;
    QTest::newRow("just above") << TDot{15, 19.999} << 0 << false;
    QTest::newRow("tolerance top-left") << TDot{8, 18} << 2 << true;
    QTest::newRow("beyond tolerance left") << TDot{7.9, 25} << 2 << false;
    QTest::newRow("tolerance bottom-right") << TDot{31.9, 41.9} << 2 << true;
    QTest::newRow("tolerance right edge exclusive") << TDot{32, 30} << 2 << false;
    QTest::newRow("tolerance bottom edge exclusive") << TDot{20, 42} << 2 << false;
  }
  void dotInSquare() {
    QFETCH(TDot, P);
    QFETCH(int, T);
    QFETCH(bool, Expected);
    QCOMPARE(DotInSquare({10, 20, 30, 40}, P, T), Expected);
  }

  // One table for both axis-parallel tests: the horizontal case uses the
  // mirrored point and segment.
  void nearAxisSegment_data() {
    // The band is inclusive across the segment and also extends T past both ends. With tolerance
    // 2, x must lie in [8, 12] and y in [8, 32], so the corner (8, 32) still hits.
    QTest::addColumn<TDot>("P");
    QTest::addColumn<bool>("Expected");
    // Vertical segment x = 10 from y = 30 up to y = 10, tolerance 2.
    QTest::newRow("on") << TDot{10, 20} << true;
    QTest::newRow("at tolerance across") << TDot{12, 20} << true;
    QTest::newRow("beyond tolerance across") << TDot{12.1, 20} << false;
    QTest::newRow("other side") << TDot{7.9, 20} << false;
    QTest::newRow("at tolerance past low end") << TDot{10, 8} << true;
    QTest::newRow("past low end") << TDot{10, 7.9} << false;
    QTest::newRow("at tolerance past high end") << TDot{8, 32} << true;
    QTest::newRow("past high end") << TDot{10, 32.1} << false;
  }
  void nearAxisSegment() {
    QFETCH(TDot, P);
    QFETCH(bool, Expected);
    QCOMPARE(NearVerticalSegment(P, 2, 10, 30, 10), Expected);
    // Swapping X and Y mirrors the point across the diagonal. The same arguments then describe the
    // horizontal segment y = 10 between x = 10 and 30, which must give the same answer.
    QCOMPARE(NearHorizontalSegment({P.Y, P.X}, 2, 10, 30, 10), Expected);
  }

  // Kind 0 is a single point. Kind 1 is used when |dx| >= |dy| and gives y = Slope*x + Intercept.
  // Kind 2 is used for steeper lines and gives x = Slope*y + Intercept. A 45-degree line therefore
  // counts as Kind 1.
  void lineEquation_data() {
    QTest::addColumn<TSquare>("Ends");  // X1, Y1, X2, Y2
    QTest::addColumn<int>("Kind");
    QTest::addColumn<double>("Slope");
    QTest::addColumn<double>("Intercept");
    QTest::newRow("degenerate") << TSquare{3, 3, 3, 3} << 0 << 0.0 << 0.0;
    QTest::newRow("shallow") << TSquare{2, 1, 6, 3} << 1 << 0.5 << 0.0;
    // (10,0)-(0,5): slope 5 / -10 = -0.5, and intercept 0 - (-0.5 * 10) = 5.
    QTest::newRow("shallow falling") << TSquare{10, 0, 0, 5} << 1 << -0.5 << 5.0;
    QTest::newRow("horizontal") << TSquare{0, 7, 10, 7} << 1 << 0.0 << 7.0;
    QTest::newRow("diagonal counts as shallow") << TSquare{1, 0, 6, 5} << 1 << 1.0 << -1.0;
    // (1,2)-(3,6): dx/dy = 2/4 = 0.5, and intercept x - 0.5y = 1 - 1 = 0.
    QTest::newRow("steep") << TSquare{1, 2, 3, 6} << 2 << 0.5 << 0.0;
    QTest::newRow("vertical") << TSquare{2, 0, 2, 10} << 2 << 0.0 << 2.0;
    // (0,10)-(2,0): dx/dy = 2 / -10 = -0.2, and intercept 0 + 0.2 * 10 = 2.
    QTest::newRow("steep upwards") << TSquare{0, 10, 2, 0} << 2 << -0.2 << 2.0;
  }
  void lineEquation() {
    QFETCH(TSquare, Ends);
    QFETCH(int, Kind);
    QFETCH(double, Slope);
    QFETCH(double, Intercept);
    const TLineEquation Eq = LineEquation(Ends.Left, Ends.Top, Ends.Right, Ends.Bottom);
    QCOMPARE(Eq.Kind, Kind);
    QCOMPARE(Eq.Slope, Slope);
    QCOMPARE(Eq.Intercept + 0.0, Intercept);  // -0.0 compares equal
  }

  // The shallow segment follows y = 0.5x, so at x = 50 the line sits at 25. With T = 2, y 27 hits
  // and 28 misses, measured vertically. Points on the line just beyond either end miss even with T
  // = 5, so the ends are not stretched by the tolerance.
  void nearSegment_data() {
    QTest::addColumn<TSquare>("Ends");
    QTest::addColumn<TPoint>("P");
    QTest::addColumn<int>("T");
    QTest::addColumn<bool>("Expected");
    const TSquare Shallow{0, 0, 100, 50};
    QTest::newRow("shallow: on") << Shallow << TPoint{50, 25} << 0 << true;
    QTest::newRow("shallow: at tolerance") << Shallow << TPoint{50, 27} << 2 << true;
    QTest::newRow("shallow: beyond tolerance") << Shallow << TPoint{50, 28} << 2 << false;
    QTest::newRow("shallow: start") << Shallow << TPoint{0, 0} << 0 << true;
    QTest::newRow("shallow: end") << Shallow << TPoint{100, 50} << 0 << true;
    QTest::newRow("shallow: past end on line") << Shallow << TPoint{102, 51} << 5 << false;
    QTest::newRow("shallow: before start on line") << Shallow << TPoint{-2, -1} << 5 << false;
    QTest::newRow("shallow reversed: on") << TSquare{100, 50, 0, 0} << TPoint{50, 25} << 0 << true;
    // y = 0.25 x: at x = 2 the line is at 0.5, which rounds to 0.
    QTest::newRow("half rounds to even: hit") << TSquare{0, 0, 4, 1} << TPoint{2, 0} << 0 << true;
    QTest::newRow("half rounds to even: miss") << TSquare{0, 0, 4, 1} << TPoint{2, 1} << 0 << false;
    // The steep segment follows x = 10 + 0.1y, so at y = 50 the line sits at x = 15 and the
    // tolerance is measured horizontally.
    const TSquare Steep{10, 0, 20, 100};
    QTest::newRow("steep: on") << Steep << TPoint{15, 50} << 0 << true;
    QTest::newRow("steep: at tolerance") << Steep << TPoint{16, 50} << 1 << true;
    QTest::newRow("steep: beyond tolerance") << Steep << TPoint{17, 50} << 1 << false;
    QTest::newRow("steep: past end on line") << Steep << TPoint{20, 101} << 3 << false;
    QTest::newRow("steep: before start") << Steep << TPoint{10, -1} << 3 << false;
    QTest::newRow("vertical: on") << TSquare{5, 0, 5, 10} << TPoint{5, 10} << 0 << true;
    // A zero-length segment never hits, even at its own point and with tolerance 10.
    QTest::newRow("degenerate: on the point") << TSquare{5, 5, 5, 5} << TPoint{5, 5} << 10 << false;
    QTest::newRow("degenerate: nearby") << TSquare{5, 5, 5, 5} << TPoint{6, 5} << 10 << false;
  }
  void nearSegment() {
    QFETCH(TSquare, Ends);
    QFETCH(TPoint, P);
    QFETCH(int, T);
    QFETCH(bool, Expected);
    QCOMPARE(NearSegment(P, T, Ends.Left, Ends.Top, Ends.Right, Ends.Bottom), Expected);
  }

  // PerpendicularOffset moves C by D at right angles to A->B. DistanceToLine must return that same
  // signed D, and 0 for C, which lies on the line. For the negative row the result lies on the
  // other side, at distance |D|.
  void perpendicularOffsetAndDistance_data() {
    QTest::addColumn<TDot>("A");
    QTest::addColumn<TDot>("B");
    QTest::addColumn<double>("D");
    QTest::newRow("rightwards") << TDot{0, 0} << TDot{10, 0} << 3.0;
    QTest::newRow("downwards") << TDot{0, 0} << TDot{0, 10} << 3.0;
    QTest::newRow("diagonal, negative") << TDot{1, 1} << TDot{4, 5} << -2.5;
    QTest::newRow("leftwards up") << TDot{7, 3} << TDot{-5, -2} << 4.0;
  }
  void perpendicularOffsetAndDistance() {
    QFETCH(TDot, A);
    QFETCH(TDot, B);
    QFETCH(double, D);
    const TDot C = MidDot(A, B);
    const TDot R = PerpendicularOffset(A, B, C, D);
    // The 1e-12 bound holds because every input here is small and exactly representable.
    QVERIFY(std::fabs(DotDistance(C, R) - std::fabs(D)) < 1e-12);
    QVERIFY(std::fabs(DistanceToLine(A, B, R) - D) < 1e-12);
    QVERIFY(std::fabs(DistanceToLine(A, B, C)) < 1e-12);
  }

  void perpendicularOffsetScreenSide() {
    // Left of a rightward direction is up on the screen.
    QCOMPARE(PerpendicularOffset({0, 0}, {10, 0}, {5, 0}, 3), (TDot{5, -3}));
    // Heading down on the screen, the left-hand side is +x, so the point moves to (3, 5).
    QCOMPARE(PerpendicularOffset({0, 0}, {0, 10}, {0, 5}, 3), (TDot{3, 5}));
    // With A equal to B there is no direction. The expected result is A itself, not C, and the
    // distance is 0.
    QCOMPARE(PerpendicularOffset({2, 3}, {2, 3}, {9, 9}, 3), (TDot{2, 3}));
    QCOMPARE(DistanceToLine({2, 3}, {2, 3}, {9, 9}), 0.0);
    // Reversing the direction to (10,0)->(0,0) puts its left side downward, so a point above the
    // line is at -3.
    QCOMPARE(DistanceToLine({10, 0}, {0, 0}, {5, -3}), -3.0);
  }

  // The base centre lies L back from E along the segment, and the two points sit W/2 to either
  // side. First matches centre + (-dy, dx)*W/2 for the unit direction. Rightwards: centre (7, 0),
  // First (7, 2), Second (7, -2).
  void arrowBasePoints_data() {
    QTest::addColumn<TDot>("S");
    QTest::addColumn<TDot>("E");
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("L");
    QTest::addColumn<TDot>("First");
    QTest::addColumn<TDot>("Second");
    QTest::newRow("rightwards") << TDot{0, 0} << TDot{10, 0} << 4.0 << 3.0 << TDot{7, 2}
                                << TDot{7, -2};
    QTest::newRow("downwards") << TDot{0, 0} << TDot{0, 20} << 6.0 << 5.0 << TDot{-3, 15}
                               << TDot{3, 15};
    // The segment length is 5, direction (0.6, 0.8). With L = 5 the centre falls on S (1, 1), and
    // ±(-0.8, 0.6) gives (0.2, 1.6) and (1.8, 0.4).
    QTest::newRow("diagonal, length = segment")
        << TDot{1, 1} << TDot{4, 5} << 2.0 << 5.0 << TDot{0.2, 1.6} << TDot{1.8, 0.4};
    // L = 4 exceeds the segment length of 2, so the centre lands at (-2, 0), behind S.
    QTest::newRow("head longer than segment")
        << TDot{0, 0} << TDot{2, 0} << 2.0 << 4.0 << TDot{-2, 1} << TDot{-2, -1};
    // With no direction, both points are expected to equal E.
    QTest::newRow("zero length") << TDot{2, 3} << TDot{2, 3} << 6.0 << 5.0 << TDot{2, 3}
                                 << TDot{2, 3};
  }
  void arrowBasePoints() {
    QFETCH(TDot, S);
    QFETCH(TDot, E);
    QFETCH(double, W);
    QFETCH(double, L);
    QFETCH(TDot, First);
    QFETCH(TDot, Second);
    const auto [P1, P2] = ArrowBasePoints(S, E, W, L);
    QVERIFY2(Close(P1, First, 1e-12), Str(P1).constData());
    QVERIFY2(Close(P2, Second, 1e-12), Str(P2).constData());
  }

  // Angles are in radians, counter-clockwise on the screen, and in [0, 2π). Up, which is negative
  // y, is π/2. The point at the centre itself is expected to give π/2.
  void pointAngle_data() {
    QTest::addColumn<TDot>("P");
    QTest::addColumn<TDot>("C");
    QTest::addColumn<double>("Expected");
    const TDot O{0, 0};
    QTest::newRow("right") << TDot{1, 0} << O << 0.0;
    QTest::newRow("above") << TDot{0, -1} << O << Pi / 2;
    QTest::newRow("left") << TDot{-1, 0} << O << Pi;
    QTest::newRow("below") << TDot{0, 1} << O << 3 * Pi / 2;
    QTest::newRow("up-right") << TDot{1, -1} << O << Pi / 4;
    QTest::newRow("up-left") << TDot{-1, -1} << O << 3 * Pi / 4;
    QTest::newRow("down-left") << TDot{-1, 1} << O << 5 * Pi / 4;
    QTest::newRow("down-right") << TDot{1, 1} << O << 7 * Pi / 4;
    QTest::newRow("centre itself") << O << O << Pi / 2;
    // The offset (√3, -1) from (10, 10) points up-right at 30 degrees, which is π/6.
    QTest::newRow("offset centre") << TDot{10 + std::sqrt(3.0), 9} << TDot{10, 10} << Pi / 6;
    QTest::newRow("offset centre, below left")
        << TDot{10 - std::sqrt(3.0), 11} << TDot{10, 10} << 7 * Pi / 6;
  }
  void pointAngle() {
    QFETCH(TDot, P);
    QFETCH(TDot, C);
    QFETCH(double, Expected);
    const double A = PointAngle(P, C);
    QVERIFY2(std::fabs(A - Expected) < 1e-12, QByteArray::number(A, 'g', 17).constData());
    QVERIFY(A >= 0 && A < 2 * Pi);
    // PolarDot inverts it.
    QVERIFY(Close(PolarDot(C, A, DotDistance(P, C)), P, 1e-12));
  }

  // RotateDot takes degrees and turns clockwise on the screen: (11, 5) about (10, 5) by 90 moves
  // down to (10, 6). -90 and 270 land on the same point.
  void rotations_data() {
    QTest::addColumn<double>("Degrees");
    QTest::addColumn<TDot>("Expected");  // of (11, 5) about (10, 5)
    QTest::newRow("90 turns clockwise on screen") << 90.0 << TDot{10, 6};
    QTest::newRow("180") << 180.0 << TDot{9, 5};
    QTest::newRow("270") << 270.0 << TDot{10, 4};
    QTest::newRow("-90") << -90.0 << TDot{10, 4};
    QTest::newRow("45") << 45.0 << TDot{10 + std::sqrt(0.5), 5 + std::sqrt(0.5)};
  }
  void rotations() {
    QFETCH(double, Degrees);
    QFETCH(TDot, Expected);
    const TDot P{11, 5}, C{10, 5};
    const TDot R = RotateDot(P, C, Degrees);
    QVERIFY2(Close(R, Expected, 1e-12), Str(R).constData());
    // Rotating back by -Degrees must return P within 1e-12.
    QVERIFY(Close(RotateDot(R, C, -Degrees), P, 1e-12));
    // The curve helpers' radians run the other way round on the screen.
    QVERIFY(Close(RotateDotAbout(P, C, -Degrees * Pi / 180), R, 1e-12));
  }

  void rotationByZeroIsExact() {
    // Computing would overflow here; angle 0 must not compute at all.
    const TDot P{1e308, -3};
    // The offset from the centre, 2e308, is beyond the double range, so any arithmetic would
    // produce infinity. Only an early return for 0 degrees keeps P exact.
    QCOMPARE(RotateDot(P, {-1e308, 0}, 0), P);
    QCOMPARE(RotateDot(NullDot, {5, 5}, 0), NullDot);
    QCOMPARE(PolarDot({1, 2}, Pi / 2, 5).Y, -3.0);  // positive radians point up
    // A quarter turn of positive radians sends (1, 0) to (0, -1), up on the screen.
    QVERIFY(Close(RotateDotAbout({1, 0}, {0, 0}, Pi / 2), {0, -1}, 1e-15));
  }

  // The map takes segment A0->B0 onto A1->B1 by translation, rotation and uniform scale, and
  // carries P along. In the last full row the length doubles from 10 to 20, and the direction
  // turns from right to up. P (5, 2) scales to (10, 4), turns to (4, -10) and moves by (100, 100)
  // to (104, 90).
  void mapDotBetweenSegments_data() {
    QTest::addColumn<TDot>("P");
    QTest::addColumn<TDot>("A0");
    QTest::addColumn<TDot>("B0");
    QTest::addColumn<TDot>("A1");
    QTest::addColumn<TDot>("B1");
    QTest::addColumn<TDot>("Expected");
    QTest::newRow("identity") << TDot{3, 7} << TDot{1, 1} << TDot{9, 4} << TDot{1, 1} << TDot{9, 4}
                              << TDot{3, 7};
    QTest::newRow("translation") << TDot{3, 7} << TDot{1, 1} << TDot{9, 4} << TDot{11, -4}
                                 << TDot{19, -1} << TDot{13, 2};
    QTest::newRow("rotation 90 ccw on screen")
        << TDot{5, 0} << TDot{0, 0} << TDot{10, 0} << TDot{0, 0} << TDot{0, -10} << TDot{0, -5};
    QTest::newRow("rotation 90, point off the segment")
        << TDot{5, 2} << TDot{0, 0} << TDot{10, 0} << TDot{0, 0} << TDot{0, -10} << TDot{2, -5};
    QTest::newRow("scale") << TDot{5, 3} << TDot{0, 0} << TDot{10, 0} << TDot{0, 0} << TDot{20, 0}
                           << TDot{10, 6};
    QTest::newRow("rotate, scale and move") << TDot{5, 2} << TDot{0, 0} << TDot{10, 0}
                                            << TDot{100, 100} << TDot{100, 80} << TDot{104, 90};
    QTest::newRow("point at old start")
        << TDot{1, 1} << TDot{1, 1} << TDot{9, 4} << TDot{-3, 8} << TDot{0, 0} << TDot{-3, 8};
    // A zero-length source segment falls back to scale 1 and no turn. Only the shift A1 - A0 = (5,
    // 5) applies: (3, 4) becomes (8, 9).
    QTest::newRow("zero-length old segment: scale 1")
        << TDot{3, 4} << TDot{0, 0} << TDot{0, 0} << TDot{5, 5} << TDot{5, 5} << TDot{8, 9};
  }
  void mapDotBetweenSegments() {
    QFETCH(TDot, P);
    QFETCH(TDot, A0);
    QFETCH(TDot, B0);
    QFETCH(TDot, A1);
    QFETCH(TDot, B1);
    QFETCH(TDot, Expected);
    const TDot R = MapDotBetweenSegments(P, A0, B0, A1, B1);
    QVERIFY2(Close(R, Expected, 1e-9), Str(R).constData());
  }

  // Each line is a*x + b*y + c = 0. For the axis-parallel row, 2x - 4 = 0 and 3y + 9 = 0 give (2,
  // -3). Parallel and identical lines give no single crossing, and the table expects (10000000,
  // 10000000) for them.
  void solveLines_data() {
    QTest::addColumn<QList<double>>("Coefficients");  // a1 b1 c1 a2 b2 c2
    QTest::addColumn<TDot>("Expected");
    QTest::newRow("crossing diagonals") << QList<double>{1, 1, -2, 1, -1, 0} << TDot{1, 1};
    QTest::newRow("axis parallel") << QList<double>{2, 0, -4, 0, 3, 9} << TDot{2, -3};
    QTest::newRow("parallel") << QList<double>{1, 1, 0, 2, 2, 1} << TDot{10000000, 10000000};
    QTest::newRow("same line") << QList<double>{1, 1, 0, 1, 1, 0} << TDot{10000000, 10000000};
  }
  void solveLines() {
    QFETCH(QList<double>, Coefficients);
    QFETCH(TDot, Expected);
    const auto& K = Coefficients;
    QCOMPARE(SolveLines(K[0], K[1], K[2], K[3], K[4], K[5]), Expected);
  }

  // Count is the number of covered step indices plus one, because the first point is repeated. For
  // the quarter row, steps 0 to 79 give 80 points, and with the repeat that makes 81. For the
  // single angle, one step plus the repeat gives 2.
  void ellipseArcPoints_data() {
    QTest::addColumn<int>("A");
    QTest::addColumn<int>("B");
    QTest::addColumn<TSquare>("Corners");
    QTest::addColumn<int>("Count");
    // (0,0)-(99,49): rx 50, ry 25, 100*pi steps round; 90 deg -> step 79.
    QTest::newRow("quarter of a wide ellipse") << 0 << 90 << TSquare{0, 0, 99, 49} << 81;
    // r = 10: 181 deg -> step 32, 269 deg -> step 47.
    QTest::newRow("round-rect corner") << 181 << 269 << TSquare{0, 0, 19, 19} << 17;
    // r = 5: the full circle has 31 steps.
    QTest::newRow("full circle") << 0 << 360 << TSquare{0, 0, 9, 9} << 33;
    QTest::newRow("single angle") << 45 << 45 << TSquare{0, 0, 9, 9} << 2;
    // Reversed corners measure |0 - 99 + 1| = 98 across: rx 49, ry 24, 77 steps.
    QTest::newRow("corners given reversed") << 0 << 90 << TSquare{99, 49, 0, 0} << 79;
  }
  void ellipseArcPoints() {
    QFETCH(int, A);
    QFETCH(int, B);
    QFETCH(TSquare, Corners);
    QFETCH(int, Count);
    const auto& R = Corners;
    // The boolean picks the direction; both runs must produce the same number of points.
    const TDotArray Fwd = EllipseArcPoints(A, B, true, R.Left, R.Top, R.Right, R.Bottom);
    const TDotArray Back = EllipseArcPoints(A, B, false, R.Left, R.Top, R.Right, R.Bottom);
    QCOMPARE(int(Fwd.size()), Count);
    QCOMPARE(int(Back.size()), Count);
    // The repeated first point is part of the expected output in both directions.
    QCOMPARE(Fwd[0], Fwd[1]);
    QCOMPARE(Back[0], Back[1]);
    // The clear flag gives the same steps in reverse order.
    QVERIFY(std::equal(Fwd.begin() + 1, Fwd.end(), Back.rbegin(), Back.rend() - 1));
    // Every point lies on the inscribed ellipse.
    const double RX = std::fabs(R.Right - R.Left + 1) / 2, RY = std::fabs(R.Bottom - R.Top + 1) / 2;
    const TDot C{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
    for (const TDot& D : Fwd) {
      const double U = (D.X - C.X) / RX, V = (D.Y - C.Y) / RY;
      QVERIFY2(std::fabs(U * U + V * V - 1) < 1e-12, Str(D).constData());
    }
    // The first point sits near the start angle: 0 right, 90 down, 180 left, 270 up.
    const TDot Expected{C.X + RX * std::cos(A * Pi / 180), C.Y + RY * std::sin(A * Pi / 180)};
    // The first point sits on the nearest step rather than exactly at the start angle, so up to
    // one unit of error is allowed.
    QVERIFY2(DotDistance(Fwd[0], Expected) < 1.0, Str(Fwd[0]).constData());
  }

  void ellipseArcScreenDirections() {
    // Circle centred at (49.5, 49.5), radius 50: 90 deg is down.
    const TDotArray Down = EllipseArcPoints(90, 90, true, 0, 0, 99, 99);
    // The circle's lowest point is at 49.5 + 50 = 99.5, so y > 99 shows that 90 degrees points
    // down.
    QVERIFY(Down[1].Y > 99 && std::fabs(Down[1].X - 49.5) < 1);
    const TDotArray Up = EllipseArcPoints(270, 270, true, 0, 0, 99, 99);
    QVERIFY(Up[1].Y < 0 && std::fabs(Up[1].X - 49.5) < 1);
    // Increasing steps run clockwise on the screen: from right towards down.
    const TDotArray Arc = EllipseArcPoints(0, 10, true, 0, 0, 99, 99);
    // Ten degrees later the points have moved down the screen, so the steps run clockwise.
    QVERIFY(Arc.back().Y > Arc[1].Y);
  }

  // Right = Left - 1, or Bottom = Top - 1, makes the inclusive size 0. The expected output is just
  // the two corners, in both directions.
  void ellipseArcDegenerate_data() {
    QTest::addColumn<TSquare>("Corners");
    QTest::newRow("zero width") << TSquare{10, 0, 9, 20};
    QTest::newRow("zero height") << TSquare{0, 5, 30, 4};
  }
  void ellipseArcDegenerate() {
    QFETCH(TSquare, Corners);
    const auto& R = Corners;
    for (bool Forward : {true, false}) {
      const TDotArray Dots = EllipseArcPoints(0, 90, Forward, R.Left, R.Top, R.Right, R.Bottom);
      QCOMPARE(Dots, (TDotArray{R.TopLeft(), R.BottomRight()}));
    }
  }

  // The inclusive size |-0.95 - 0 + 1| = 0.05 gives radii of 0.025. Even then, the output must not
  // be empty and must contain no NaN or infinity.
  void ellipseArcTinyStaysFinite() {
    // Radii far below one unit: the circle has zero steps.
    const TDotArray Dots = EllipseArcPoints(0, 360, true, 0, 0, -0.95, -0.95);
    QVERIFY(!Dots.empty());
    QVERIFY(AllFinite(Dots));
  }

  void roundRectPoints() {
    // A 100x60 box whose corners are rounded by 20x20 ellipses, which have radius 10.
    const TDotArray Dots = RoundRectPoints(0, 0, 100, 60, 20, 20);
    QVERIFY(Dots.size() > 8);
    // The outline is closed, with the last point repeating the first, which SignedArea needs.
    QCOMPARE(Dots.back(), Dots.front());
    QVERIFY(AllFinite(Dots));
    // Corner circles of radius 10 centred at x 9.5/89.5 and y 9.5/49.5.
    for (const TDot& D : Dots) {
      // The corner circles reach 9.5 - 10 = -0.5 and 89.5 + 10 = 99.5 on x, and 49.5 + 10 = 59.5
      // on y.
      QVERIFY2(D.X >= -0.5 - 1e-9 && D.X <= 99.5 + 1e-9, Str(D).constData());
      QVERIFY2(D.Y >= -0.5 - 1e-9 && D.Y <= 59.5 + 1e-9, Str(D).constData());
    }
    // Corners joined in order give one simple outline: its area is that of a
    // 100 x 60 box less the four corner cut-offs, and it runs clockwise on screen.
    const double Expected = 100.0 * 60.0 - (4 - Pi) * 100.0;
    const double Area = SignedArea(Dots);
    QVERIFY2(std::fabs(Area - Expected) < 0.01 * Expected, QByteArray::number(Area).constData());
    // The only long gaps are the four straight sides.
    int LongGaps = 0;
    // Arc points sit about one unit apart, so only the four straight sides leave gaps longer than
    // 2.
    for (size_t I = 0; I + 1 < Dots.size(); ++I)
      if (DotDistance(Dots[I], Dots[I + 1]) > 2) ++LongGaps;
    QCOMPARE(LongGaps, 4);
  }

  void circularArcCollinear_data() {
    QTest::addColumn<TDot>("S");
    QTest::addColumn<TDot>("E");
    QTest::addColumn<TDot>("M");
    // For three points on one line, or with coinciding ends, both arc builders return exactly S,
    // M, E, with M in the middle even when it lies beyond E.
    QTest::newRow("through-point between") << TDot{0, 0} << TDot{10, 0} << TDot{4, 0};
    QTest::newRow("through-point outside") << TDot{0, 0} << TDot{10, 10} << TDot{20, 20};
    QTest::newRow("vertical") << TDot{3, 0} << TDot{3, 50} << TDot{3, 20};
    QTest::newRow("start equals end") << TDot{5, 5} << TDot{5, 5} << TDot{9, 1};
    QTest::newRow("all equal") << TDot{5, 5} << TDot{5, 5} << TDot{5, 5};
  }
  void circularArcCollinear() {
    QFETCH(TDot, S);
    QFETCH(TDot, E);
    QFETCH(TDot, M);
    QCOMPARE(CircularArcPoints(S, E, M), (TDotArray{S, M, E}));
    QCOMPARE(ParabolicArcPoints(S, E, M), (TDotArray{S, M, E}));
  }

  void collinearThreshold_data() {
    // The triangle S, E, M has base 2, so its area equals Height. The rows place the collinearity
    // threshold between 0.9e-10 and 1.1e-10.
    QTest::addColumn<double>("Height");  // of M above the chord S (0,0) - E (2,0)
    QTest::addColumn<bool>("Collinear");
    QTest::newRow("area 0.9e-10") << 0.9e-10 << true;
    QTest::newRow("area 1.1e-10") << 1.1e-10 << false;
    QTest::newRow("area 1e-7") << 1e-7 << false;
  }
  void collinearThreshold() {
    QFETCH(double, Height);
    QFETCH(bool, Collinear);
    const TDot S{0, 0}, E{2, 0}, M{1, -Height};
    const TDotArray Circular = CircularArcPoints(S, E, M);
    const TDotArray Parabolic = ParabolicArcPoints(S, E, M);
    if (Collinear) {
      QCOMPARE(Circular, (TDotArray{S, M, E}));
      QCOMPARE(Parabolic, (TDotArray{S, M, E}));
    } else {
      // An arc of length 2 has two points, the ends.
      QCOMPARE(Circular, (TDotArray{S, E}));
      // The parabola always yields 100 points once the input counts as non-collinear, however flat
      // it is.
      QCOMPARE(int(Parabolic.size()), 100);
      QVERIFY(AllFinite(Parabolic));
    }
  }

  // Points on a circle given by their counter-clockwise angles; the expected
  // sweep is the angle travelled from S to E through M.
  void circularArc_data() {
    QTest::addColumn<TDot>("C");
    QTest::addColumn<double>("R");
    QTest::addColumn<double>("DegS");
    QTest::addColumn<double>("DegE");
    QTest::addColumn<double>("DegM");
    QTest::addColumn<double>("Sweep");
    const TDot C{200, 150};
    QTest::newRow("s <= e <= m") << C << 50.0 << 30.0 << 90.0 << 200.0 << 300.0;
    QTest::newRow("m < s <= e") << C << 50.0 << 100.0 << 200.0 << 30.0 << 260.0;
    QTest::newRow("s <= m < e") << C << 50.0 << 30.0 << 200.0 << 60.0 << 170.0;
    QTest::newRow("e < s <= m") << C << 50.0 << 100.0 << 30.0 << 200.0 << 290.0;
    QTest::newRow("m < e < s") << C << 50.0 << 100.0 << 30.0 << 10.0 << 290.0;
    QTest::newRow("e <= m < s") << C << 50.0 << 100.0 << 30.0 << 60.0 << 70.0;
    QTest::newRow("short arc across 0") << C << 50.0 << 340.0 << 20.0 << 0.0 << 40.0;
    QTest::newRow("long arc across 180") << C << 50.0 << 340.0 << 20.0 << 180.0 << 320.0;
    QTest::newRow("upper half, left to right")
        << TDot{50, 0} << 50.0 << 180.0 << 0.0 << 90.0 << 180.0;
    QTest::newRow("lower half, left to right")
        << TDot{50, 0} << 50.0 << 180.0 << 0.0 << 270.0 << 180.0;
    QTest::newRow("large radius, small arc") << TDot{0, 0} << 2000.0 << 80.0 << 82.0 << 81.5 << 2.0;
    QTest::newRow("small radius, nearly full")
        << TDot{-7, 3} << 4.0 << 10.0 << 0.0 << 180.0 << 350.0;
  }
  void circularArc() {
    QFETCH(TDot, C);
    QFETCH(double, R);
    QFETCH(double, DegS);
    QFETCH(double, DegE);
    QFETCH(double, DegM);
    QFETCH(double, Sweep);
    // OnCircle builds exact points on a known circle, so the expected length and radius are known.
    const TDot S = OnCircle(C, R, DegS), E = OnCircle(C, R, DegE), M = OnCircle(C, R, DegM);
    const TDotArray Dots = CircularArcPoints(S, E, M);

    // For the first row, 300 degrees at radius 50 gives an arc length of 261.8, so the list must
    // have 261 to 263 points.
    const double Length = Sweep * Pi / 180 * R;
    QVERIFY2(std::abs(int(Dots.size()) - RoundHalfEven(Length)) <= 1,
             QByteArray::number(qulonglong(Dots.size())).constData());
    // Both ends must be returned exactly, not recomputed from angles.
    QCOMPARE(Dots.front(), S);
    QCOMPARE(Dots.back(), E);
    for (const TDot& D : Dots)
      QVERIFY2(std::fabs(DotDistance(D, C) - R) < 1e-6 * R, Str(D).constData());
    // Evenly about one unit apart, starting from S and arriving at E.
    const double Spacing = Length / double(Dots.size() - 1);
    QVERIFY(Spacing > 0.9 && Spacing < 1.1);
    for (size_t I = 0; I + 1 < Dots.size(); ++I)
      QVERIFY2(DotDistance(Dots[I], Dots[I + 1]) <= Spacing + 1e-6, Str(Dots[I]).constData());
    // M lies on the arc, so some generated point must be within one spacing of it. This confirms
    // that the arc passes through M's side and not the other way round.
    QVERIFY(MinDistance(Dots, M) <= Spacing);
  }

  void circularArcTooShort_data() {
    QTest::addColumn<TDot>("E");
    QTest::addColumn<TDot>("M");
    // Arcs of about 0.6 and 0.3 units round to one point or none, yet the result must still be
    // both ends, S and E.
    QTest::newRow("one point") << TDot{0.6, 0} << TDot{0.3, -0.05};
    QTest::newRow("no point") << TDot{0.3, 0} << TDot{0.15, -0.02};
  }
  void circularArcTooShort() {
    QFETCH(TDot, E);
    QFETCH(TDot, M);
    const TDot S{0, 0};
    QCOMPARE(CircularArcPoints(S, E, M), (TDotArray{S, E}));
  }

  void circularArcNearlyCollinearStaysBounded() {
    // Not collinear by the area test, yet beyond double precision to resolve.
    const TDotArray Dots = CircularArcPoints({0, 0}, {10000, 0}, {20000, 3e-14});
    QVERIFY(!Dots.empty());
    // The test accepts at most 2^20 points plus the two ends for this nearly flat input.
    QVERIFY(Dots.size() <= (size_t(1) << 20) + 2);
    QVERIFY(AllFinite(Dots));
  }

  // A parabola through S, M (the apex) and E in any orientation: turning the
  // three points turns every generated point with them.
  void parabolicArc_data() {
    QTest::addColumn<double>("Turn");  // radians, about S
    QTest::newRow("0") << 0.0;
    QTest::newRow("pi/2") << Pi / 2;
    QTest::newRow("pi") << Pi;
    QTest::newRow("3pi/4") << 3 * Pi / 4;
    QTest::newRow("-pi/3") << -Pi / 3;
    QTest::newRow("1.234") << 1.234;
  }
  void parabolicArc() {
    QFETCH(double, Turn);
    const TDot S0{20, 30};
    // Chord of length 100 to the right of S0, apex 25 units up.
    auto Base = [&](double X) { return TDot{S0.X + X, S0.Y + 0.01 * X * (X - 100)}; };
    const TDot S = S0;
    const TDot E = RotateDotAbout(Base(100), S0, Turn);
    const TDot M = RotateDotAbout(Base(50), S0, Turn);
    const TDotArray Dots = ParabolicArcPoints(S, E, M);
    QCOMPARE(int(Dots.size()), 100);
    QCOMPARE(Dots.front(), S);
    QCOMPARE(Dots.back(), E);
    for (int I = 0; I < 100; ++I) {
      const TDot Expected = RotateDotAbout(Base(I * 100.0 / 99), S0, Turn);
      QVERIFY2(Close(Dots[size_t(I)], Expected, 1e-9), Str(Dots[size_t(I)]).constData());
    }
    QVERIFY(MinDistance(Dots, M) < 1.0);
  }

  void parabolicArcAsymmetric() {
    // Through-point off the middle of the chord: the curve still meets it.
    const TDot S{0, 0}, E{60, 80}, M{10, 40};
    const TDotArray Dots = ParabolicArcPoints(S, E, M);
    QCOMPARE(int(Dots.size()), 100);
    QCOMPARE(Dots.front(), S);
    QCOMPARE(Dots.back(), E);
    // The curve must pass M, but its points need not land on it; 1.5 allows for the step between
    // neighbouring points.
    QVERIFY(MinDistance(Dots, M) < 1.5);
    QVERIFY(AllFinite(Dots));
  }

  void parabolicArcVerticalThroughStart() {
    // The through-point sits right above S across the chord: no parabola y(x)
    // passes there, which must not produce NaNs.
    const TDot S{0, 0}, E{100, 0}, M{0, -30};
    const TDotArray Dots = ParabolicArcPoints(S, E, M);
    QVERIFY(!Dots.empty());
    QVERIFY(AllFinite(Dots));
  }

  void cubicCurvePointCount_data() {
    QTest::addColumn<double>("Length");  // sum of the three distances
    QTest::addColumn<int>("Count");
    // The rows fit a count of round-half-even(Length) divided by 5 with integer division. 4.5
    // rounds to 4, giving 0. 9.5 rounds to 10, giving 2. 14.5 rounds to 14, giving 2. 100 gives
    // 20.
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("4.5 rounds to 4") << 4.5 << 0;
    QTest::newRow("4.6") << 4.6 << 1;
    QTest::newRow("9.4") << 9.4 << 1;
    QTest::newRow("9.5 rounds to 10") << 9.5 << 2;
    QTest::newRow("10.5 rounds to 10") << 10.5 << 2;
    QTest::newRow("14.5 rounds to 14") << 14.5 << 2;
    QTest::newRow("15") << 15.0 << 3;
    QTest::newRow("100") << 100.0 << 20;
  }
  void cubicCurvePointCount() {
    QFETCH(double, Length);
    QFETCH(int, Count);
    // P0 = P1 = P2, so the sum is twice |P1P3|.
    const TDot P0{7, 7}, P3{7 + Length / 2, 7};
    const TDotArray Dots = CubicCurvePoints(P0, P0, P0, P3, 10);
    QCOMPARE(int(Dots.size()), Count);
    // A count of 1 is expected to be the single point (0, 0), not P0.
    if (Count == 1) QCOMPARE(Dots[0], (TDot{0, 0}));
    if (Count >= 2) {
      QCOMPARE(Dots.front(), P0);
      QVERIFY(Close(Dots.back(), P3));
    }
  }

  // The 68.28 total rounds to 68, and 68 / 5 = 13 points, so index 6 is t = 6/12 = 0.5. With K = 3
  // the midpoint is the Bezier value: y = 2 * (3/8) * 20 = 15. Both rows fit y = 5K at the
  // midpoint, so a larger K pulls the curve further toward P1 and P2.
  void cubicCurveShape_data() {
    QTest::addColumn<double>("K");
    QTest::addColumn<TDot>("Middle");
    // P0 (0,0), P1 (0,20), P2 (20,20), P3 (20,0): 68.28 -> 13 points, t = 0.5 at 6.
    QTest::newRow("k = 3, Bezier") << 3.0 << TDot{10, 15};
    QTest::newRow("k = 10") << 10.0 << TDot{10, 50};
  }
  void cubicCurveShape() {
    QFETCH(double, K);
    QFETCH(TDot, Middle);
    const TDot P0{0, 0}, P1{0, 20}, P2{20, 20}, P3{20, 0};
    const TDotArray Dots = CubicCurvePoints(P0, P1, P2, P3, K);
    QCOMPARE(int(Dots.size()), 13);
    QCOMPARE(Dots.front(), P0);
    QVERIFY(Close(Dots.back(), P3));
    QVERIFY2(Close(Dots[6], Middle, 1e-9), Str(Dots[6]).constData());
    if (K == 3) {
      // Each of the 13 points must match the Bernstein form at t = I/12 to within 1e-9.
      for (int I = 0; I < 13; ++I) {
        const double T = I / 12.0, U = 1 - T;
        const double B0 = U * U * U, B1 = 3 * U * U * T, B2 = 3 * U * T * T, B3 = T * T * T;
        const TDot Bezier{B0 * P0.X + B1 * P1.X + B2 * P2.X + B3 * P3.X,
                          B0 * P0.Y + B1 * P1.Y + B2 * P2.Y + B3 * P3.Y};
        QVERIFY2(Close(Dots[size_t(I)], Bezier, 1e-9), Str(Dots[size_t(I)]).constData());
      }
    }
  }

  void cubicCurveTangents() {
    // Direction leaving P0 follows P1 - P0; arriving at P3 follows P3 - P2.
    const TDot P0{0, 0}, P1{30, 0}, P2{100, 50}, P3{100, 100};
    const TDotArray Dots = CubicCurvePoints(P0, P1, P2, P3, 10);
    // More than 10 points makes the first and last gaps short enough to stand for the tangent
    // directions.
    QVERIFY(Dots.size() > 10);
    const TDot Start = SubtractDots(Dots[1], Dots[0]);
    const TDot End = SubtractDots(Dots.back(), Dots[Dots.size() - 2]);
    // The first step must point mostly along +x, matching P1 - P0. The last step must point mostly
    // along +y, matching P3 - P2.
    QVERIFY(Start.X > 0 && std::fabs(Start.Y) < 0.1 * Start.X);
    QVERIFY(End.Y > 0 && std::fabs(End.X) < 0.1 * End.Y);
  }

  void cubicCurveNonFiniteInput() {
    // A NaN coordinate must produce an empty list, not points computed from NaN.
    QCOMPARE(CubicCurvePoints({Nan, 0}, {0, 0}, {0, 0}, {10, 0}, 3), TDotArray());
  }
};

// Builds a main with a QCoreApplication only, since no widgets are used. The .moc include supplies
// the meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
