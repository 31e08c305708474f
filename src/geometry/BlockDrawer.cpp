/*
 * Draws block figures given in an original rectangle (FOrRect) into the current rectangle (FRect),
 * turned by an angle about a pivot, on a canvas. The mapping functions scale or offset coordinates
 * between the two rectangles, and the rotation functions turn points with the cached sine and
 * cosine. The drawing functions use the canvas's own shapes when the angle is zero and a rotated
 * polygon otherwise. PushState and PopState save and restore all of this around code that changes
 * it, as DrawVisioSelectionFrame does.
 */
#include "geometry/BlockDrawer.h"

#include "geometry/DiagramUtils.h"
#include "platform/Canvas.h"

#include <QPolygon>
#include <cmath>
#include <numbers>

const TEnumInfo& BlockShapeInfo() {
  static const TEnumInfo Info("TBlockShape", {"bsNoShape", "bsRectangle", "bsEllipse",
                                              "bsRoundRect", "bsDiamond", "bsSquareRound"});
  return Info;
}

namespace {
QPolygon ToPolygon(const TPointArray& Points) {
  QPolygon Poly(static_cast<int>(Points.size()));
  for (int I = 0; I < Poly.size(); ++I) Poly.setPoint(I, Points[I].X, Points[I].Y);
  return Poly;
}
}  // namespace

TBlockDrawer::TBlockDrawer() = default;
TBlockDrawer::~TBlockDrawer() = default;

// The angle is in degrees; radians, sine and cosine are cached so that rotating a point needs no
// trigonometry.
void TBlockDrawer::SetAngle(double Value) {
  FAngle = Value;
  FRadAngle = Value * std::numbers::pi / 180.0;
  FSinAngle = std::sin(FRadAngle);
  FCosAngle = std::cos(FRadAngle);
}

TDot TBlockDrawer::RotationPivot() const {
  return FRotationType == rtRotationCenter ? FRotationCenter : SquareCenter(FRect);
}

// ---------------------------------------------------------------- mapping

namespace {
// Maps V from the range [FromLo, FromHi] onto [ToLo, ToHi]; an empty source
// range maps everything onto ToLo.
double MapRange(double V, double FromLo, double FromHi, double ToLo, double ToHi) {
  // Example: 15 from [10, 20] onto [100, 300] gives 100 + 0.5 × 200 = 200.
  const double W = FromHi - FromLo;
  if (W == 0) return ToLo;
  return ToLo + (V - FromLo) / W * (ToHi - ToLo);
}
}  // namespace

// Original-rect coordinates are scaled into the current rect; the UnP functions below map them
// back.
double TBlockDrawer::PXS(double X) const {
  return MapRange(X, FOrRect.Left, FOrRect.Right, FRect.Left, FRect.Right);
}

double TBlockDrawer::PYS(double Y) const {
  return MapRange(Y, FOrRect.Top, FOrRect.Bottom, FRect.Top, FRect.Bottom);
}

int TBlockDrawer::PX(double X) const {
  return RoundToPixel(PXS(X));
}

int TBlockDrawer::PY(double Y) const {
  return RoundToPixel(PYS(Y));
}

TDotArray TBlockDrawer::PPPoints(const TDotArray& Points) const {
  TDotArray Result;
  Result.reserve(Points.size());
  for (const TDot& P : Points) Result.push_back(PP(P));
  return Result;
}

double TBlockDrawer::UnPXS(double X) const {
  return MapRange(X, FRect.Left, FRect.Right, FOrRect.Left, FOrRect.Right);
}

double TBlockDrawer::UnPYS(double Y) const {
  return MapRange(Y, FRect.Top, FRect.Bottom, FOrRect.Top, FOrRect.Bottom);
}

int TBlockDrawer::UnPX(double X) const {
  return RoundToPixel(UnPXS(X));
}

int TBlockDrawer::UnPY(double Y) const {
  return RoundToPixel(UnPYS(Y));
}

// LX and LY keep the distance from the left or top edge unscaled: OrRect.Left 0, Rect.Left 50 and
// X 10 give 60.
int TBlockDrawer::LX(double X) const {
  return RoundToPixel(X - FOrRect.Left + FRect.Left);
}

int TBlockDrawer::LY(double Y) const {
  return RoundToPixel(Y - FOrRect.Top + FRect.Top);
}

// RX and RY keep the distance from the right or bottom edge: OrRect.Right 100, Rect.Right 300 and
// X 90 give 290.
int TBlockDrawer::RX(double X) const {
  return RoundToPixel(FRect.Right - (FOrRect.Right - X));
}

int TBlockDrawer::RY(double Y) const {
  return RoundToPixel(FRect.Bottom - (FOrRect.Bottom - Y));
}

// ---------------------------------------------------------------- rotation

TDot TBlockDrawer::RotateBy(TDot P, double Sin, double Cos) const {
  // The offset from the pivot is turned by the usual rotation matrix; with Y growing downward on
  // the canvas, a positive angle turns clockwise on screen.
  const TDot C = RotationPivot();
  const double DX = P.X - C.X;
  const double DY = P.Y - C.Y;
  return {C.X + DX * Cos - DY * Sin, C.Y + DX * Sin + DY * Cos};
}

TDot TBlockDrawer::RotX(TDot P) const {
  // An exact zero angle returns the point untouched, so no rounding error creeps in.
  if (FAngle == 0) return P;
  return RotateBy(P, FSinAngle, FCosAngle);
}

TDot TBlockDrawer::UnrotX(TDot P) const {
  if (FAngle == 0) return P;
  // sin(-a) = -sin(a), cos(-a) = cos(a)
  return RotateBy(P, -FSinAngle, FCosAngle);
}

TPoint TBlockDrawer::Rot(TDot P) const {
  return DotToPoint(RotX(P));
}

TDotArray TBlockDrawer::RotPoly(const TDotArray& Points) const {
  TDotArray Result;
  Result.reserve(Points.size());
  for (const TDot& P : Points) Result.push_back(RotX(P));
  return Result;
}

TSquare TBlockDrawer::RotByCenter(const TSquare& Rect) const {
  const TDot C = SquareCenter(Rect);
  // Only the centre is turned; the rectangle keeps its size and stays axis-aligned.
  return OffsetSquare(Rect, SubtractDots(RotX(C), C));
}

// ---------------------------------------------------------------- drawing

void TBlockDrawer::DrawRotRect(double X1, double Y1, double X2, double Y2) {
  if (!FCanvas) return;
  if (FAngle == 0) {
    // Unrotated, the canvas shape is drawn with the far corner one pixel beyond X2 and Y2;
    // rotated, the four turned corners form a polygon.
    FCanvas->Rectangle(RoundToPixel(X1), RoundToPixel(Y1), RoundToPixel(X2 + 1),
                       RoundToPixel(Y2 + 1));
    return;
  }
  CanvasPolygon({Rot({X1, Y1}), Rot({X2, Y1}), Rot({X2, Y2}), Rot({X1, Y2})});
}

void TBlockDrawer::DrawRotRoundRect(double X1, double Y1, double X2, double Y2, double X3,
                                    double Y3) {
  if (!FCanvas) return;
  if (FAngle == 0) {
    FCanvas->RoundRect(RoundToPixel(X1), RoundToPixel(Y1), RoundToPixel(X2 + 1),
                       RoundToPixel(Y2 + 1), RoundToPixel(X3), RoundToPixel(Y3));
    return;
  }
  // Rotated round rectangles and ellipses are drawn as polygons of their outline points, each
  // point turned on its own.
  CanvasPolygon(DotsToPoints(RotPoly(RoundRectPoints(X1, Y1, X2, Y2, X3, Y3))));
}

void TBlockDrawer::DrawRotEllipse(int X1, int Y1, int X2, int Y2) {
  if (!FCanvas) return;
  if (FAngle == 0) {
    FCanvas->Ellipse(X1, Y1, X2 + 1, Y2 + 1);
    return;
  }
  CanvasPolygon(DotsToPoints(RotPoly(EllipseArcPoints(0, 360, true, X1, Y1, X2, Y2))));
}

void TBlockDrawer::DrawRotPoly(const TDotArray& Points) {
  if (!FCanvas) return;
  CanvasPolygon(DotsToPoints(RotPoly(Points)));
}

void TBlockDrawer::CanvasPolygon(const TPointArray& Points) {
  if (!FCanvas || Points.empty()) return;
  FCanvas->Polygon(ToPolygon(Points));
}

void TBlockDrawer::CanvasPolyLine(const TPointArray& Points) {
  if (!FCanvas || Points.empty()) return;
  FCanvas->Polyline(ToPolygon(Points));
}

void TBlockDrawer::AutoRotRect(double X1, double Y1, double X2, double Y2) {
  DrawRotRect(PXS(X1), PYS(Y1), PXS(X2), PYS(Y2));
}

void TBlockDrawer::AutoEllipse(double X1, double Y1, double X2, double Y2) {
  DrawRotEllipse(PX(X1), PY(Y1), PX(X2), PY(Y2));
}

void TBlockDrawer::AutoRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  // Edges are mapped to whole pixels first, and the corner size scales with the pixel width: a
  // figure from 0 to 100 with corner 25, drawn 200 pixels wide, gives CW 50.
  const int L = PX(X1);
  const int T = PY(Y1);
  const int R = PX(X2);
  const int B = PY(Y2);
  // A frame figure without width or height has no corner to scale.
  const int CW = X2 != X1 ? RoundToPixel((R - L) * X3 / (X2 - X1)) : 0;
  const int CH = Y2 != Y1 ? RoundToPixel((B - T) * Y3 / (Y2 - Y1)) : 0;
  DrawRotRoundRect(L, T, R, B, CW, CH);
}

// ---------------------------------------------------------------- state

void TBlockDrawer::Assign(const TBlockDrawer* Source) {
  if (!Source || Source == this) return;
  // SetAngle refills the cached trigonometry; the state stack is not copied.
  SetAngle(Source->FAngle);
  FRotationType = Source->FRotationType;
  FRotationCenter = Source->FRotationCenter;
  FRect = Source->FRect;
  FOrRect = Source->FOrRect;
  FCanvas = Source->FCanvas;
}

void TBlockDrawer::PushState() {
  // The saved copy holds the angle, rotation, rectangles and canvas, with an empty stack of its
  // own.
  auto Copy = std::make_unique<TBlockDrawer>();
  Copy->Assign(this);
  FStack.push_back(std::move(Copy));
}

void TBlockDrawer::PopState() {
  // Popping an empty stack changes nothing.
  if (FStack.empty()) return;
  std::unique_ptr<TBlockDrawer> Saved = std::move(FStack.back());
  FStack.pop_back();
  Assign(Saved.get());
}

// ---------------------------------------------------------------- block figures

void DrawBlockShape(TBlockDrawer& Drawer, TBlockShape Shape, double CornerRadius) {
  if (!Drawer.Canvas()) return;
  const TSquare O = Drawer.OriginalRect();
  const TSquare R = Drawer.CurRect();
  // The diamond is drawn straight from the current rect; the other figures go through the Auto
  // functions from the original rect.
  switch (Shape) {
    case bsNoShape:
      break;
    case bsRectangle:
      Drawer.AutoRotRect(O.Left, O.Top, O.Right, O.Bottom);
      break;
    case bsEllipse:
      Drawer.AutoEllipse(O.Left, O.Top, O.Right, O.Bottom);
      break;
    case bsRoundRect:
      // The corners are a quarter of the figure's width and height: 80 by 40 gives 20 by 10.
      Drawer.AutoRoundRect(O.Left, O.Top, O.Right, O.Bottom, O.Width() / 4, O.Height() / 4);
      break;
    case bsDiamond: {
      const TDot C = SquareCenter(R);
      Drawer.DrawRotPoly({{R.Left, C.Y}, {C.X, R.Top}, {R.Right, C.Y}, {C.X, R.Bottom}});
      break;
    }
    case bsSquareRound:
      if (CornerRadius > 0)
        Drawer.AutoRoundRect(O.Left, O.Top, O.Right, O.Bottom, CornerRadius, CornerRadius);
      else
        Drawer.AutoRoundRect(O.Left, O.Top, O.Right, O.Bottom, O.Width() / 2, O.Height() / 2);
      break;
  }
}

void DrawVisioSelectionFrame(TBlockDrawer& Drawer, const TVisioFrameInfo& Info) {
  TCanvas* Canvas = Drawer.Canvas();
  if (!Canvas) return;
  // Pen, brush and drawer come back on every way out.
  struct TRestore {
    TBlockDrawer& Drawer;
    TCanvas* Canvas;
    TPen Pen;
    TBrush Brush;
    // The constructor saves the pen, brush and drawer state, and the destructor restores them in
    // reverse order.
    TRestore(TBlockDrawer& ADrawer, TCanvas* ACanvas) : Drawer(ADrawer), Canvas(ACanvas) {
      Pen.Assign(Canvas->Pen());
      Brush.Assign(Canvas->Brush());
      Drawer.PushState();
    }
    ~TRestore() {
      Drawer.PopState();
      Canvas->SetBrush(&Brush);
      Canvas->SetPen(&Pen);
    }
  } Restore(Drawer, Canvas);

  Canvas->Pen()->SetWidth(1);
  if (Info.InMultiSelection) {
    Canvas->Pen()->SetColor(clFuchsia);
    Canvas->Pen()->SetStyle(psSolid);
  } else {
    Canvas->Pen()->SetColor(clLime);
    Canvas->Pen()->SetStyle(psDot);
  }
  Canvas->Brush()->SetStyle(bsClear);

  // The frame is drawn about its own centre at Info.Angle, in the state pushed above.
  Drawer.SetCurRect(Info.Bounds);
  Drawer.SetRotationType(rtCurRectCenter);
  Drawer.SetAngle(Info.Angle);
  const TSquare& B = Info.Bounds;
  Drawer.DrawRotRect(B.Left, B.Top, B.Right, B.Bottom);
  // The line from the rotation centre to the handle appears only for a single rotatable selection.
  if (Info.CanRotate && !Info.InMultiSelection) {
    const TPoint From = DotToPoint(Info.RotationCenter);
    const TPoint To = DotToPoint(Info.RotateHandle);
    Canvas->MoveTo(From.X, From.Y);
    Canvas->LineTo(To.X, To.Y);
  }
}
