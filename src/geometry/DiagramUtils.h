// Free geometry helpers: conversions, vector arithmetic, rectangles, hit tests,
// line geometry and the curve generators that turn arcs into point lists.
//
// Two angle conventions are used. Control angles (RotateDot) are degrees,
// positive turning clockwise on the screen. The curve helpers (PointAngle,
// PolarDot, RotateDotAbout and the arc generators) use radians counter-clockwise
// on the screen, i.e. the mathematical sense with y pointing up.
#pragma once

#include "geometry/Types.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

// Nearest integer, halves to the even neighbour. NaN gives 0; values beyond the
// int range are clamped to it.
int RoundHalfEven(double V);

// The largest pixel coordinate a diagram is drawn at. Sums and differences of
// two pixel coordinates stay inside int, and painters handle every value.
constexpr int MaxPixelCoord = 1 << 28;
// RoundHalfEven into [-MaxPixelCoord, MaxPixelCoord]: every diagram value that
// becomes a pixel goes through it, so a huge or infinite size can not overflow
// the integer arithmetic of painting, extents and hit tests.
int RoundToPixel(double V);

// A * B / C rounded to the nearest integer, halves away from zero; -1 when C is 0.
int MulDiv(int A, int B, int C);

// Constructors and conversions.
TDot MakeDot(double X, double Y);
TSquare MakeSquare(double Left, double Top, double Right, double Bottom);
TSquare SquareFromCorners(TDot A, TDot B);
TSquare SquareFromCorners(double X1, double Y1, double X2, double Y2);
// The smallest rectangle holding ACount points (at least one).
TSquare DotsBounds(const TDot* APoints, size_t ACount);
// The average of ACount points (at least one).
TDot DotsCentroid(const TDot* APoints, size_t ACount);
TSquare RectToSquare(const TRect& R);
// Pixels: rounded with RoundToPixel.
TRect SquareToRect(const TSquare& S);
// The same square with Left <= Right and Top <= Bottom.
TSquare NormalizedSquare(const TSquare& S);
TPoint DotToPoint(TDot P);
TDot PointToDot(TPoint P);
TPointArray DotsToPoints(const TDotArray& Dots);
TDotArray PointsToDots(const TPointArray& Points);
TDotArray DotArrayOf(std::initializer_list<TDot> Dots);
TDotArray JoinDotArrays(const TDotArray& A, const TDotArray& B);
bool IsNullDot(TDot P);
bool IsZeroDot(TDot P);
bool IsZeroSquare(const TSquare& S);
bool IsZeroRect(const TRect& R);

// Vector arithmetic and rectangles.
TDot AddDots(TDot A, TDot B);
TDot SubtractDots(TDot A, TDot B);
TPoint SubtractPoints(TPoint A, TPoint B);
TDot ScaleDot(TDot A, double F);
TPoint ScalePoint(TPoint P, double F);
TDot MidDot(TDot A, TDot B);
TDot SquareCenter(const TSquare& S);
TSquare OffsetSquare(const TSquare& S, TDot V);
TSquare OffsetSquare(const TSquare& S, TPoint V);
TSquare OffsetSquare(const TSquare& S, double DX, double DY);
double DotDistance(TDot A, TDot B);
double DotDistance(double X1, double Y1, double X2, double Y2);
bool DotsEqual(TDot A, TDot B);
bool SquaresEqual(const TSquare& A, const TSquare& B);
// True unless the squares are apart; shared edges count as touching.
bool SquaresTouch(const TSquare& S, const TSquare& T);
// NewRect corrected to OldRect's aspect ratio, keeping the edge that did not
// move. A zero-sized OldRect leaves NewRect unchanged.
TSquare KeepAspectRatio(const TSquare& NewRect, const TSquare& OldRect);

// Hit tests; the tolerance T is in units and every bound is inclusive except
// the right and bottom of DotInSquare.
bool NearPoint(TPoint P, TPoint Q, int T);
bool NearDot(TDot P, TDot Q, int T);
bool DotInSquare(const TSquare& S, TDot P, int T);
bool NearVerticalSegment(TDot P, int T, double X, double Y1, double Y2);
bool NearHorizontalSegment(TDot P, int T, double Y, double X1, double X2);
// No tolerance along the segment's main axis; a zero-length segment is never hit.
bool NearSegment(TPoint P, int T, double X1, double Y1, double X2, double Y2);

// Line geometry.
struct TLineEquation {
  int Kind =
      0;  // 0 degenerate, 1 shallow (y = Slope*x + Intercept), 2 steep (x = Slope*y + Intercept)
  double Slope = 0;
  double Intercept = 0;
};
TLineEquation LineEquation(double X1, double Y1, double X2, double Y2);
// Signed distance of P from the line through B and A; 0 when A = B.
double DistanceToLine(TDot A, TDot B, TDot P);
// C moved by D across A->B; positive D goes to the left of A->B on the screen.
TDot PerpendicularOffset(TDot A, TDot B, TDot C, double D);
// The two base corners of an arrow head of width W and length L with its tip at E.
std::pair<TDot, TDot> ArrowBasePoints(TDot S, TDot E, double W, double L);
// Angle of P around C, radians in [0, 2*pi), counter-clockwise on the screen.
double PointAngle(TDot P, TDot C);
TDot PolarDot(TDot C, double Phi, double R);
TDot RotateDotAbout(TDot P, TDot C, double Phi);
// P rotated about Center by a control angle in degrees (clockwise on the screen).
TDot RotateDot(TDot P, TDot Center, double AngleDegrees);
// P carried along by the similarity that takes segment A0->B0 onto A1->B1.
TDot MapDotBetweenSegments(TDot P, TDot A0, TDot B0, TDot A1, TDot B1);
// Intersection of A1*x + B1*y + C1 = 0 and A2*x + B2*y + C2 = 0; parallel
// lines give (10000000, 10000000).
TDot SolveLines(double A1, double B1, double C1, double A2, double B2, double C2);

// Curve generators.
// Arc of the ellipse inscribed in (X1, Y1)-(X2, Y2), from whole-degree angle A
// to B (0 right, 90 down). Forward lists steps A..B after a repeated first
// point; otherwise B..A.
TDotArray EllipseArcPoints(int A, int B, bool Forward, double X1, double Y1, double X2, double Y2);
TDotArray RoundRectPoints(double Left, double Top, double Right, double Bottom, double W, double H);
TDotArray CircularArcPoints(TDot S, TDot E, TDot M);
TDotArray ParabolicArcPoints(TDot S, TDot E, TDot M);
TDotArray CubicCurvePoints(TDot P0, TDot P1, TDot P2, TDot P3, double K);
