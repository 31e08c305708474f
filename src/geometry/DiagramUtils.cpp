/*
 * Implements the geometry helpers declared in the header: rounding and pixel clamping, conversions
 * between double dots and squares and integer points and rects, vector and rectangle arithmetic,
 * hit tests, line geometry, and generators that turn ellipse, circle, parabola and cubic curves
 * into point lists. Doubles that become integers go through RoundHalfEven, which saturates instead
 * of overflowing. The curve generators cap their point counts with MaxCurveSteps, fall back to
 * short point lists on degenerate or non-finite input, and share PointAngle, PolarDot, SolveLines
 * and RotateDotAbout. No function keeps state between calls.
 */
#include "geometry/DiagramUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Safety bound on generated outlines: no curve helper returns more than about
// this many points, whatever its input (a degenerate or corrupt input must not
// exhaust memory).
constexpr int64_t MaxCurveSteps = int64_t(1) << 20;

// Saturates a 64-bit result to int; callers widen before subtracting, so that INT_MAX - (-1)
// yields INT_MAX rather than wrapping.
int ClampToInt(int64_t V) {
  return static_cast<int>(std::clamp<int64_t>(V, INT_MIN, INT_MAX));
}

// True when the triangle S, E, M has (next to) no area.
bool Collinear(TDot S, TDot E, TDot M) {
  // Half the absolute cross product of the two edges from S, the shoelace area; the 1e-10
  // threshold is in squared units.
  const double Area = std::fabs((E.X - S.X) * M.Y + (S.X - M.X) * E.Y + (M.X - E.X) * S.Y) / 2.0;
  return !(Area >= 1e-10);  // NaN counts as collinear
}

bool IsFinite(TDot P) {
  return std::isfinite(P.X) && std::isfinite(P.Y);
}

// Expansion along the first row; ParabolicArcPoints uses it for Cramer's rule.
double Det3(double A11, double A12, double A13, double A21, double A22, double A23, double A31,
            double A32, double A33) {
  return A11 * (A22 * A33 - A23 * A32) - A12 * (A21 * A33 - A23 * A31) +
         A13 * (A21 * A32 - A22 * A31);
}

}  // namespace

int RoundHalfEven(double V) {
  if (std::isnan(V)) return 0;
  // These checks run before the int conversion, so a value outside the int range, including an
  // infinity, is never converted.
  if (V >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (V <= static_cast<double>(INT_MIN)) return INT_MIN;
  // Floor, then step up on a fraction above one half, or on exactly one half when the floor is
  // odd: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3 (odd), so it gives -2.
  double F = std::floor(V);
  const double Frac = V - F;  // exact for doubles
  if (Frac > 0.5 || (Frac == 0.5 && std::fmod(F, 2.0) != 0.0)) F += 1.0;
  return static_cast<int>(F);
}

int RoundToPixel(double V) {
  return std::clamp(RoundHalfEven(V), -MaxPixelCoord, MaxPixelCoord);
}

// ---- Constructors and conversions ----

TDot MakeDot(double X, double Y) {
  return {X, Y};
}

TSquare MakeSquare(double Left, double Top, double Right, double Bottom) {
  return {Left, Top, Right, Bottom};
}

TSquare DotsBounds(const TDot* APoints, size_t ACount) {
  // Seeds the bounds with the first point, which is why at least one point is required.
  TSquare S{APoints[0].X, APoints[0].Y, APoints[0].X, APoints[0].Y};
  for (size_t I = 1; I < ACount; ++I) {
    S.Left = std::min(S.Left, APoints[I].X);
    S.Top = std::min(S.Top, APoints[I].Y);
    S.Right = std::max(S.Right, APoints[I].X);
    S.Bottom = std::max(S.Bottom, APoints[I].Y);
  }
  return S;
}

TDot DotsCentroid(const TDot* APoints, size_t ACount) {
  TDot C{0, 0};
  for (size_t I = 0; I < ACount; ++I) C = {C.X + APoints[I].X, C.Y + APoints[I].Y};
  return {C.X / static_cast<double>(ACount), C.Y / static_cast<double>(ACount)};
}

TSquare SquareFromCorners(TDot A, TDot B) {
  return SquareFromCorners(A.X, A.Y, B.X, B.Y);
}

TSquare SquareFromCorners(double X1, double Y1, double X2, double Y2) {
  return {std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
}

TSquare RectToSquare(const TRect& R) {
  return {double(R.Left), double(R.Top), double(R.Right), double(R.Bottom)};
}

int MulDiv(int A, int B, int C) {
  if (C == 0) return -1;
  const int64_t P = int64_t(A) * B;
  // Adds |C| to 2|P| before dividing by 2|C|, which rounds halves away from zero; the sign is
  // applied afterwards. 7*3/2: P=21, Q=(42+2)/4=11; with A=-7 the signs differ and the result is
  // -11.
  const int64_t Q = (std::llabs(P) * 2 + std::abs(C)) / (2 * int64_t(std::abs(C)));
  return static_cast<int>((P < 0) != (C < 0) ? -Q : Q);
}

TSquare NormalizedSquare(const TSquare& S) {
  return {std::min(S.Left, S.Right), std::min(S.Top, S.Bottom), std::max(S.Left, S.Right),
          std::max(S.Top, S.Bottom)};
}

TRect SquareToRect(const TSquare& S) {
  return {RoundToPixel(S.Left), RoundToPixel(S.Top), RoundToPixel(S.Right),
          RoundToPixel(S.Bottom)};
}

TPoint DotToPoint(TDot P) {
  return {RoundToPixel(P.X), RoundToPixel(P.Y)};
}

TDot PointToDot(TPoint P) {
  return {double(P.X), double(P.Y)};
}

TPointArray DotsToPoints(const TDotArray& Dots) {
  TPointArray Result;
  Result.reserve(Dots.size());
  for (const TDot& D : Dots) Result.push_back(DotToPoint(D));
  return Result;
}

TDotArray PointsToDots(const TPointArray& Points) {
  TDotArray Result;
  Result.reserve(Points.size());
  for (const TPoint& P : Points) Result.push_back(PointToDot(P));
  return Result;
}

TDotArray DotArrayOf(std::initializer_list<TDot> Dots) {
  return TDotArray(Dots);
}

TDotArray JoinDotArrays(const TDotArray& A, const TDotArray& B) {
  TDotArray Result;
  Result.reserve(A.size() + B.size());
  Result.insert(Result.end(), A.begin(), A.end());
  Result.insert(Result.end(), B.begin(), B.end());
  return Result;
}

bool IsNullDot(TDot P) {
  return P.X == NullDot.X && P.Y == NullDot.Y;
}

bool IsZeroDot(TDot P) {
  return P.X == 0 && P.Y == 0;
}

bool IsZeroSquare(const TSquare& S) {
  return S.Left == 0 && S.Top == 0 && S.Right == 0 && S.Bottom == 0;
}

bool IsZeroRect(const TRect& R) {
  return R.Left == 0 && R.Top == 0 && R.Right == 0 && R.Bottom == 0;
}

// ---- Vector arithmetic and rectangles ----

TDot AddDots(TDot A, TDot B) {
  return {A.X + B.X, A.Y + B.Y};
}

TDot SubtractDots(TDot A, TDot B) {
  return {A.X - B.X, A.Y - B.Y};
}

TPoint SubtractPoints(TPoint A, TPoint B) {
  return {ClampToInt(int64_t(A.X) - B.X), ClampToInt(int64_t(A.Y) - B.Y)};
}

TDot ScaleDot(TDot A, double F) {
  return {F * A.X, F * A.Y};
}

TPoint ScalePoint(TPoint P, double F) {
  // Goes through DotToPoint, so the product is rounded half to even and clamped to the pixel
  // range.
  return DotToPoint({F * P.X, F * P.Y});
}

TDot MidDot(TDot A, TDot B) {
  return {(A.X + B.X) / 2, (A.Y + B.Y) / 2};
}

TDot SquareCenter(const TSquare& S) {
  return {(S.Left + S.Right) / 2, (S.Top + S.Bottom) / 2};
}

TSquare OffsetSquare(const TSquare& S, TDot V) {
  return OffsetSquare(S, V.X, V.Y);
}

TSquare OffsetSquare(const TSquare& S, TPoint V) {
  return OffsetSquare(S, V.X, V.Y);
}

TSquare OffsetSquare(const TSquare& S, double DX, double DY) {
  return {S.Left + DX, S.Top + DY, S.Right + DX, S.Bottom + DY};
}

double DotDistance(TDot A, TDot B) {
  return DotDistance(A.X, A.Y, B.X, B.Y);
}

double DotDistance(double X1, double Y1, double X2, double Y2) {
  const double DX = X1 - X2;
  const double DY = Y1 - Y2;
  return std::sqrt(DX * DX + DY * DY);
}

bool DotsEqual(TDot A, TDot B) {
  return A.X == B.X && A.Y == B.Y;
}

bool SquaresEqual(const TSquare& A, const TSquare& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

bool SquaresTouch(const TSquare& S, const TSquare& T) {
  return !(S.Top > T.Bottom || S.Left > T.Right || S.Right < T.Left || S.Bottom < T.Top);
}

TSquare KeepAspectRatio(const TSquare& NewRect, const TSquare& OldRect) {
  const double W1 = NewRect.Right - NewRect.Left;
  const double H1 = NewRect.Bottom - NewRect.Top;
  const double W0 = OldRect.Right - OldRect.Left;
  const double H0 = OldRect.Bottom - OldRect.Top;
  // Requiring both ratios to be finite rejects sizes so far apart that one ratio overflows and the
  // other underflows to zero.
  if (W0 == 0 || H0 == 0 || !std::isfinite(W0 / H0) || !std::isfinite(H0 / W0)) return NewRect;
  TSquare Result = NewRect;
  // The dimension that changed more drives, and the other is derived from it. Old 0,0,100,50
  // (ratio 2) and new 0,0,130,80 change by 30 each, so height drives: L=160, Left did not move,
  // and the result is 0,0,160,80.
  if (std::fabs(H1 - H0) >= std::fabs(W1 - W0)) {
    const double L = H1 * std::fabs(W0 / H0);
    // A moved Left means the drag came from the left, so Right stays put and Left is recomputed;
    // otherwise Left is the fixed edge.
    if (NewRect.Left != OldRect.Left)
      Result.Left = NewRect.Right - L;
    else
      Result.Right = NewRect.Left + L;
  } else {
    const double L = W1 * std::fabs(H0 / W0);
    if (NewRect.Top != OldRect.Top)
      Result.Top = NewRect.Bottom - L;
    else
      Result.Bottom = NewRect.Top + L;
  }
  return Result;
}

// ---- Hit tests ----

bool NearPoint(TPoint P, TPoint Q, int T) {
  // Widened to 64 bits so that the difference of two far-apart ints can not overflow before the
  // comparison.
  return std::llabs(int64_t(P.X) - Q.X) <= T && std::llabs(int64_t(P.Y) - Q.Y) <= T;
}

bool NearDot(TDot P, TDot Q, int T) {
  return std::fabs(P.X - Q.X) <= T && std::fabs(P.Y - Q.Y) <= T;
}

bool DotInSquare(const TSquare& S, TDot P, int T) {
  return S.Left - T <= P.X && P.X < S.Right + T && S.Top - T <= P.Y && P.Y < S.Bottom + T;
}

bool NearVerticalSegment(TDot P, int T, double X, double Y1, double Y2) {
  return X - T <= P.X && P.X <= X + T && std::min(Y1, Y2) - T <= P.Y && P.Y <= std::max(Y1, Y2) + T;
}

bool NearHorizontalSegment(TDot P, int T, double Y, double X1, double X2) {
  return Y - T <= P.Y && P.Y <= Y + T && std::min(X1, X2) - T <= P.X && P.X <= std::max(X1, X2) + T;
}

bool NearSegment(TPoint P, int T, double X1, double Y1, double X2, double Y2) {
  // Works along the segment's main axis. For (0,0)-(10,2) the kind is 1 with slope 0.2; P=(5,2)
  // has line y=1, so |1-2|=1 and P is a hit when T is at least 1.
  const TLineEquation Eq = LineEquation(X1, Y1, X2, Y2);
  switch (Eq.Kind) {
    case 1:
      if (P.X < std::min(X1, X2) || P.X > std::max(X1, X2)) return false;
      return std::llabs(int64_t(RoundHalfEven(Eq.Slope * P.X + Eq.Intercept)) - P.Y) <= T;
    case 2:
      if (P.Y < std::min(Y1, Y2) || P.Y > std::max(Y1, Y2)) return false;
      return std::llabs(int64_t(RoundHalfEven(Eq.Slope * P.Y + Eq.Intercept)) - P.X) <= T;
    default:
      return false;
  }
}

// ---- Line geometry ----

TLineEquation LineEquation(double X1, double Y1, double X2, double Y2) {
  const double DX = X2 - X1;
  const double DY = Y2 - Y1;
  TLineEquation Eq;
  if (DX == 0 && DY == 0) return Eq;
  // Dividing by the longer extent keeps |Slope| <= 1 and avoids dividing by zero on vertical
  // lines. (0,0)-(2,10) gives kind 2, slope 0.2, x = 0.2y. Equal extents go to kind 1.
  if (std::fabs(DY) > std::fabs(DX)) {
    Eq.Kind = 2;
    Eq.Slope = DX / DY;
    Eq.Intercept = X1 - Y1 * Eq.Slope;
  } else {
    Eq.Kind = 1;
    Eq.Slope = DY / DX;
    Eq.Intercept = Y1 - X1 * Eq.Slope;
  }
  return Eq;
}

double DistanceToLine(TDot A, TDot B, TDot P) {
  const double Len = DotDistance(A, B);
  if (Len == 0) return 0;
  // Cross product of A-B and P-B over |AB|. A=(0,0), B=(10,0), P=(5,3) gives -30/10 = -3.
  return ((A.X - B.X) * (P.Y - B.Y) - (A.Y - B.Y) * (P.X - B.X)) / Len;
}

TDot PerpendicularOffset(TDot A, TDot B, TDot C, double D) {
  const double Len = DotDistance(A, B);
  if (Len == 0) return A;
  const double UX = (B.X - A.X) / Len;
  const double UY = (B.Y - A.Y) / Len;
  // (UY, -UX) is the unit direction turned a quarter. For A->B pointing right with D=2, C moves by
  // (0,-2), which is up on the screen.
  return {C.X + UY * D, C.Y - UX * D};
}

std::pair<TDot, TDot> ArrowBasePoints(TDot S, TDot E, double W, double L) {
  const double CX = E.X - S.X;
  const double CY = E.Y - S.Y;
  const double F = std::sqrt(CX * CX + CY * CY);
  if (F == 0) return {E, S};
  // K places the base L back from E along S->E. S=(0,0), E=(10,0), W=4, L=3 gives base (7,0) and
  // corners (7,2) and (7,-2). A zero-length shaft returns {E, S}.
  const double K = (F - L) / F;
  const TDot Base{S.X + CX * K, S.Y + CY * K};
  const double HX = -CY * (W / 2) / F;
  const double HY = CX * (W / 2) / F;
  return {{Base.X + HX, Base.Y + HY}, {Base.X - HX, Base.Y - HY}};
}

double PointAngle(TDot P, TDot C) {
  // Axis-aligned cases are answered directly to avoid dividing by zero; P equal to C gives pi/2.
  if (P.X == C.X) return C.Y >= P.Y ? Pi / 2 : 3 * Pi / 2;
  if (P.Y == C.Y) return C.X >= P.X ? Pi : 0.0;
  // The y difference is taken as C.Y-P.Y to measure with y up. P=(1,-1) about the origin gives
  // atan(1) = pi/4; a negative x difference adds pi.
  const double A = std::atan((C.Y - P.Y) / (P.X - C.X));
  if (C.X > P.X) return A + Pi;
  return A >= 0 ? A : A + TwoPi;
}

TDot PolarDot(TDot C, double Phi, double R) {
  // The inverse of PointAngle: the sine term is subtracted because screen y grows downward.
  return {C.X + R * std::cos(Phi), C.Y - R * std::sin(Phi)};
}

TDot RotateDotAbout(TDot P, TDot C, double Phi) {
  const double DX = P.X - C.X;
  // DU is the y-up offset; the offset is rotated counter-clockwise and then converted back to
  // screen y.
  const double DU = C.Y - P.Y;
  const double Cos = std::cos(Phi);
  const double Sin = std::sin(Phi);
  return {C.X + DX * Cos - DU * Sin, C.Y - (DX * Sin + DU * Cos)};
}

TDot RotateDot(TDot P, TDot Center, double AngleDegrees) {
  // Returning early keeps P bit-exact at angle 0, where cos and sin would be exact anyway but the
  // arithmetic could still round.
  if (AngleDegrees == 0) return P;
  const double A = AngleDegrees * Pi / 180;
  const double Cos = std::cos(A);
  const double Sin = std::sin(A);
  const double DX = P.X - Center.X;
  const double DY = P.Y - Center.Y;
  // Plain rotation in screen coordinates, which turns clockwise on the screen: (10,0) about the
  // origin by 90 gives about (0,10), below the centre.
  return {Center.X + DX * Cos - DY * Sin, Center.Y + DX * Sin + DY * Cos};
}

TDot MapDotBetweenSegments(TDot P, TDot A0, TDot B0, TDot A1, TDot B1) {
  const double R0 = DotDistance(A0, B0);
  const double R1 = DotDistance(A1, B1);
  const double Scale = R0 == 0 ? 1.0 : R1 / R0;
  // P keeps its angle relative to A0->B0, now measured from A1->B1, and its distance from A0 is
  // scaled by R1/R0 about A1. A zero-length A0B0 keeps scale 1.
  const double Phi = PointAngle(P, A0) + PointAngle(B1, A1) - PointAngle(B0, A0);
  return PolarDot(A1, Phi, DotDistance(A0, P) * Scale);
}

TDot SolveLines(double A1, double B1, double C1, double A2, double B2, double C2) {
  // Cramer's rule on A*x + B*y = -C; the minus signs are folded into the numerators.
  const double Det = A1 * B2 - A2 * B1;
  if (Det == 0) return {10000000.0, 10000000.0};
  return {(B1 * C2 - B2 * C1) / Det, (A2 * C1 - A1 * C2) / Det};
}

// ---- Curve generators ----

TDotArray EllipseArcPoints(int A, int B, bool Forward, double X1, double Y1, double X2, double Y2) {
  // The +1 treats X1..X2 as an inclusive pixel span; 0..99 gives radius 50. When either radius is
  // zero or non-finite, the two box corners are returned.
  const double RX = std::fabs(X2 - X1 + 1) / 2;
  const double RY = std::fabs(Y2 - Y1 + 1) / 2;
  if (RX == 0 || RY == 0 || !std::isfinite(RX) || !std::isfinite(RY)) return {{X1, Y1}, {X2, Y2}};
  // About one step per unit of arc length on the larger radius.
  const double Circumference = std::min(TwoPi * std::max(RX, RY), double(MaxCurveSteps));
  const int N = RoundHalfEven(Circumference);
  // Degrees become step indices. For a 0..99 box, N = 314. A=0, B=90 gives IA=0 and IB=79 (78.54
  // rounded), so Count=81: step 0 twice, then steps 1..79.
  const int64_t IA = RoundHalfEven(A * Circumference / 360);
  const int64_t IB = RoundHalfEven(B * Circumference / 360);
  const int64_t Count = std::min(IB - IA + 2, MaxCurveSteps + 2);
  const TDot C{(X1 + X2) / 2, (Y1 + Y2) / 2};
  auto StepDot = [&](int64_t I) -> TDot {
    const double Phi = N > 0 ? double(I) * TwoPi / N : 0.0;
    // Adding the sine to y makes the angle grow clockwise on the screen. The cap on Circumference
    // keeps N within int.
    return {C.X + RX * std::cos(Phi), C.Y + RY * std::sin(Phi)};
  };
  TDotArray Result;
  // Count is at most zero only when IB <= IA-2, which returns an empty list.
  if (Count <= 0) return Result;
  Result.reserve(size_t(Count));
  if (Forward) {
    Result.push_back(StepDot(IA));
    for (int64_t I = IA; int64_t(Result.size()) < Count; ++I) Result.push_back(StepDot(I));
  } else {
    Result.push_back(StepDot(IB));
    for (int64_t I = IB; int64_t(Result.size()) < Count; --I) Result.push_back(StepDot(I));
  }
  return Result;
}

TDotArray RoundRectPoints(double Left, double Top, double Right, double Bottom, double W,
                          double H) {
  // Four quarter arcs, one per corner, with the corner boxes reversed on the right and bottom; the
  // -1 in each box cancels the +1 in EllipseArcPoints, so every corner gets radii W/2 and H/2. The
  // degree ranges stop one degree short of each axis.
  TDotArray Result = EllipseArcPoints(181, 269, true, Left, Top, Left + W - 1, Top + H - 1);
  Result = JoinDotArrays(Result,
                         EllipseArcPoints(269, 359, true, Right, Top, Right - W - 1, Top + H - 1));
  Result = JoinDotArrays(
      Result, EllipseArcPoints(1, 89, true, Right, Bottom, Right - W - 1, Bottom - H - 1));
  Result = JoinDotArrays(
      Result, EllipseArcPoints(91, 179, true, Left, Bottom, Left + W - 1, Bottom - H - 1));
  // Repeating the first point closes the outline.
  if (!Result.empty()) Result.push_back(Result.front());
  return Result;
}

TDotArray CircularArcPoints(TDot S, TDot E, TDot M) {
  if (Collinear(S, E, M)) return {S, M, E};
  // Centre: intersection of the perpendicular bisectors of SE and SM.
  auto Constant = [](TDot P, TDot Q) {
    return (Q.X * Q.X - P.X * P.X + Q.Y * Q.Y - P.Y * P.Y) / 2;
  };
  const TDot C =
      SolveLines(S.X - E.X, S.Y - E.Y, Constant(S, E), S.X - M.X, S.Y - M.Y, Constant(S, M));
  const double R = DotDistance(C, S);
  if (R == 0) return {};
  // Too close to collinear for double precision to place the centre.
  if (!IsFinite(C) || !std::isfinite(R)) return {S, M, E};

  const double TS = PointAngle(S, C);
  const double TE = PointAngle(E, C);
  const double TM = PointAngle(M, C);
  // Sweep from Q to P the way that passes M.
  double Q = 0;
  double P = TwoPi;
  // Angles lie in [0, 2*pi), and each branch picks Q and P so that the sweep passes M. TS=0,
  // TM=pi/2, TE=pi gives 0 to pi counter-clockwise. TS=0, TE=pi/2, TM=pi takes the first branch:
  // 2*pi down to pi/2, clockwise.
  if ((TS <= TE && TE <= TM) || (TM < TS && TS <= TE)) {
    Q = TS + TwoPi;
    P = TE;
  } else if (TS <= TM && TM < TE) {
    Q = TS;
    P = TE;
  } else if ((TE < TS && TS <= TM) || (TM < TE && TE < TS)) {
    Q = TS;
    P = TE + TwoPi;
  } else if (TE <= TM && TM < TS) {
    Q = TS;
    P = TE;
  }

  // About one point per unit of arc length.
  const int64_t N = std::min<int64_t>(RoundHalfEven(std::fabs(P - Q) * R), MaxCurveSteps);
  // Fewer than two points leaves only the chord ends.
  if (N < 2) return {S, E};
  TDotArray Result;
  Result.reserve(size_t(N));
  const double Step = (P - Q) / double(N - 1);
  Result.push_back(S);
  for (int64_t I = 1; I < N - 1; ++I) Result.push_back(PolarDot(C, Q + double(I) * Step, R));
  Result.push_back(E);
  return Result;
}

TDotArray ParabolicArcPoints(TDot S, TDot E, TDot M) {
  if (Collinear(S, E, M)) return {S, M, E};
  // Turn the chord S->E onto the horizontal through S.
  const double G = PointAngle(E, S);
  const TDot E1 = RotateDotAbout(E, S, -G);
  const TDot M1 = RotateDotAbout(M, S, -G);

  // y = A*x^2 + B*x + C through M1, E1 and S, by Cramer's rule.
  const double D = Det3(M1.X * M1.X, M1.X, 1, E1.X * E1.X, E1.X, 1, S.X * S.X, S.X, 1);
  // D is zero when two of the three x values coincide, for example M1.X == S.X, and the fit is
  // then abandoned.
  if (D == 0 || !std::isfinite(D)) return {S, M, E};
  const double DA = Det3(M1.Y, M1.X, 1, E1.Y, E1.X, 1, S.Y, S.X, 1);
  const double DB = Det3(M1.X * M1.X, M1.Y, 1, E1.X * E1.X, E1.Y, 1, S.X * S.X, S.Y, 1);
  const double DC = Det3(M1.X * M1.X, M1.X, M1.Y, E1.X * E1.X, E1.X, E1.Y, S.X * S.X, S.X, S.Y);
  const double A = DA / D, B = DB / D, C = DC / D;
  if (!std::isfinite(A) || !std::isfinite(B) || !std::isfinite(C)) return {S, M, E};

  // A fixed 100 samples with x stepping from S.X to E1.X; each sample is rotated back by G, and
  // the exact S and E close both ends.
  constexpr int Count = 100;
  TDotArray Result;
  Result.reserve(Count);
  const double Step = (E1.X - S.X) / (Count - 1);
  Result.push_back(S);
  for (int I = 1; I < Count - 1; ++I) {
    const double X = S.X + I * Step;
    Result.push_back(RotateDotAbout({X, A * X * X + B * X + C}, S, G));
  }
  Result.push_back(E);
  return Result;
}

TDotArray CubicCurvePoints(TDot P0, TDot P1, TDot P2, TDot P3, double K) {
  const double Length = DotDistance(P0, P1) + DotDistance(P1, P3) + DotDistance(P3, P2);
  // Points are sampled about every 5 units along the control path P0->P1->P3->P2; integer
  // division, so a length of 100 gives 20 points.
  const int64_t N = std::clamp<int64_t>(RoundHalfEven(Length) / 5, 0, MaxCurveSteps);
  TDotArray Result(size_t(N), TDot{0, 0});
  if (N < 2) return Result;
  // Per coordinate: value(t) = C3*t^3 + C2*t^2 + C1*t + C0.
  auto Coeffs = [K](double V0, double V1, double V2, double V3) {
    struct {
      double C0, C1, C2, C3;
    } R{V0, K * (V1 - V0), 3 * (V3 - V0) + K * (V2 - V3) - 2 * K * (V1 - V0),
        K * (V1 - V0) - K * (V2 - V3) + 2 * (V0 - V3)};
    return R;
  };
  const auto CX = Coeffs(P0.X, P1.X, P2.X, P3.X);
  const auto CY = Coeffs(P0.Y, P1.Y, P2.Y, P3.Y);
  for (int64_t I = 0; I < N; ++I) {
    // T runs evenly from 0 to 1 inclusive, so the first sample is P0 and the last is P3 up to
    // rounding.
    const double T = double(I) / double(N - 1);
    Result[size_t(I)] = {((CX.C3 * T + CX.C2) * T + CX.C1) * T + CX.C0,
                         ((CY.C3 * T + CY.C2) * T + CY.C1) * T + CY.C0};
  }
  return Result;
}
