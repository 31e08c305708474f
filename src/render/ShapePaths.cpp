/*
 * Builds block outline figures into paint-engine paths. BuildShapePath adds the shape in the
 * drawer's source rectangle. GetShapePath either builds bsSquareRound on the destination rectangle
 * and only rotates it, or builds in source coordinates and applies the drawer's full transform.
 * When nothing was added, CompleteOutlinePath falls back to the transformed source rectangle, and
 * GetOutlinePath runs the two in that order.
 */
#include "render/ShapePaths.h"

#include "geometry/DiagramUtils.h"
#include "render/DgrClasses.h"

#include <algorithm>

namespace {
// Starting a new figure keeps the rounded rectangle from joining whatever figure the path already
// holds.
void AddClosedRoundRect(TDgrGraphicsPath* Path, const TSquare& R, double W, double H) {
  Path->StartFigure();
  Path->AddRoundRect(R.Left, R.Top, R.Right, R.Bottom, W, H);
  Path->CloseFigure();
}
}  // namespace

void BuildShapePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer, TBlockShape Shape,
                    double CornerRadius) {
  if (!Path || !Drawer) return;
  const TSquare S = Drawer->SourceRect();
  switch (Shape) {
    // Adds nothing, leaving an empty path for CompleteOutlinePath to replace.
    case bsNoShape:
      break;
    case bsRectangle:
      Path->AddRectangle(S);
      break;
    case bsEllipse:
      Path->AddEllipse(S.Left, S.Top, S.Width(), S.Height());
      break;
    case bsRoundRect:
      // Corners are a quarter of each side: an 80 by 40 block gets 20 by 10 corners.
      AddClosedRoundRect(Path, S, S.Width() / 4, S.Height() / 4);
      break;
    case bsDiamond: {
      const TDot C = SquareCenter(S);
      Path->AddPolygon({{S.Left, C.Y}, {C.X, S.Top}, {S.Right, C.Y}, {C.X, S.Bottom}});
      break;
    }
    case bsSquareRound:
      // A non-positive radius gives half-height corners, rounding the short ends fully.
      if (CornerRadius > 0)
        AddClosedRoundRect(Path, S, CornerRadius, CornerRadius);
      else
        AddClosedRoundRect(Path, S, S.Height() / 2, S.Height() / 2);
      break;
  }
}

void GetShapePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer, TBlockShape Shape,
                  double CornerRadius) {
  if (!Path || !Drawer) return;
  if (Shape == bsSquareRound) {
    const TSquare D = Drawer->DestRect();
    const double M = std::min(D.Width(), D.Height());
    // The radius must be positive and under the shorter side: on a 100 by 30 rectangle, a radius
    // of 40 falls back to 15.
    const double Corner = CornerRadius > 0 && CornerRadius < M ? CornerRadius : D.Height() / 2;
    AddClosedRoundRect(Path, D, Corner, Corner);
    // Only rotated, since the figure is already in destination coordinates.
    Drawer->RotatePath(Path);
    return;
  }
  BuildShapePath(Path, Drawer, Shape, CornerRadius);
  Drawer->TransformPath(Path);
}

void CompleteOutlinePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer) {
  // Runs only on an empty path; a path that already has points is left alone.
  if (!Path || !Drawer || Path->GetPointCount() > 0) return;
  Path->Reset();
  Path->AddRectangle(Drawer->SourceRect());
  Drawer->TransformPath(Path);
}

void GetOutlinePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer, TBlockShape Shape,
                    double CornerRadius) {
  GetShapePath(Path, Drawer, Shape, CornerRadius);
  CompleteOutlinePath(Path, Drawer);
}
