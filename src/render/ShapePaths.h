// Block outline figures as paint-engine paths.
#pragma once

#include "geometry/BlockDrawer.h"

class TDgrBlockDrawer;
class TDgrGraphicsPath;

// Adds Shape in the drawer's source coordinates. Rounded rectangles are one
// closed figure.
void BuildShapePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer, TBlockShape Shape,
                    double CornerRadius);

// The shape in destination coordinates, rotated. bsSquareRound is built on the
// destination rectangle directly, so its corner keeps its size in diagram
// units whatever the block's size.
void GetShapePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer, TBlockShape Shape,
                  double CornerRadius);

// When Path has no points, replaces it with the source rectangle, transformed:
// a shapeless block is hit and clipped by its rectangle.
void CompleteOutlinePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer);

// GetShapePath, then CompleteOutlinePath.
void GetOutlinePath(TDgrGraphicsPath* Path, TDgrBlockDrawer* Drawer, TBlockShape Shape,
                    double CornerRadius);
