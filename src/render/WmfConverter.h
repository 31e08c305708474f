// Converts an enhanced metafile into the older Windows metafile format
// ([MS-WMF]): a placeable header, the standard header and META_* records.
//
// Contract: takes the records TEmfPaintDevice writes (others are skipped)
// and returns a complete WMF, or an empty array when the input is not an
// enhanced metafile. WMF has 16-bit coordinates (clamped), no paths (paths
// become polygons and polylines, Bezier curves flattened), no alpha
// (blended images are composed over white) and region clips only as
// rectangles (a clip becomes its bounding rectangle).
#pragma once

#include <QByteArray>

// AInch: logical units per inch written into the placeable header.
QByteArray WmfFromEmf(const QByteArray& AEmf, int AInch = 96);
