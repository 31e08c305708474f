// Geometry records: integer points and rectangles for the window side, float
// dots and squares for diagram coordinates, and the small enumerations shared
// by the drawing code.
#pragma once

#include <vector>

// A point in device pixels.
struct TPoint {
  int X = 0;
  int Y = 0;

  bool operator==(const TPoint&) const = default;
};

// A rectangle in device pixels; Right and Bottom are exclusive where drawn.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  bool operator==(const TRect&) const = default;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  TPoint TopLeft() const { return {Left, Top}; }
  TPoint BottomRight() const { return {Right, Bottom}; }
};

// A point in diagram units; y grows downwards.
struct TDot {
  double X = 0;
  double Y = 0;

  bool operator==(const TDot&) const = default;
};

// A rectangle in diagram units. Not kept normalised: Left may exceed Right.
struct TSquare {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;

  bool operator==(const TSquare&) const = default;

  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
  TDot TopLeft() const { return {Left, Top}; }
  TDot BottomRight() const { return {Right, Bottom}; }
  void SetTopLeft(TDot P) {
    Left = P.X;
    Top = P.Y;
  }
  void SetBottomRight(TDot P) {
    Right = P.X;
    Bottom = P.Y;
  }
};

using TDotArray = std::vector<TDot>;
using TPointArray = std::vector<TPoint>;

// What a rotation turns about: the centre of the current rectangle or an
// explicit rotation centre.
enum TRotationType : int { rtCurRectCenter, rtRotationCenter };

// Vertical alignment of text.
enum TVertAlign : int { vaTop, vaBottom, vaCenter };

// (100000, 100000) stands for "no point".
inline constexpr TDot NullDot{100000.0, 100000.0};
inline constexpr TPoint NullPoint{100000, 100000};
