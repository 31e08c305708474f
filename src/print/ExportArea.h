// What part of a diagram an exported picture covers, and the pixel formats
// of exported bitmaps.
//
// Contract: ExportArea is a pure function of the figures it is given; it
// never returns a picture smaller than 1 by 1 pixel, and the offset is the
// one TdgDiagram::PaintTo takes for psBitmap (diagram units, added before
// the zoom).
#pragma once

#include "geometry/Types.h"

#include <QImage>
#include <QSize>
#include <QString>

enum TExportSize { esStandard, esCentered, esNetto, esPage };
// efSVG and efPDF come after the classic formats so that stored values keep
// their meaning.
enum TExportFormat { efAuto, efBMP, efWMF, efPNG, efSVG, efPDF };

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

struct TExportAreaInput {
  // The controls' surround rectangles: smallest left and top, largest right
  // and bottom (diagram units). Unused when HasControls is false.
  bool HasControls = false;
  TSquare Bounds;
  int NettoOffset = 3;
  // esStandard: the scrollable area in diagram units.
  double StandardWidth = 0;
  double StandardHeight = 0;
  // esPage: the page grid in diagram units.
  double PageWidth = 0;
  double PageHeight = 0;
  double Zoom = 1.0;
};

struct TExportArea {
  TDot Offset;        // diagram units, as PaintTo takes it
  QSizeF UnitSize;    // diagram units
  QSize PixelSize;    // the picture, at the zoom
};

TExportArea ExportArea(TExportSize ASize, const TExportAreaInput& AInput);

// The format ExportToFile picks for efAuto from the name's extension.
TExportFormat ExportFormatForFileName(const QString& AFileName);

// 1, 4, 8, 15, 16 and 32 bits keep their format; any other depth is 24 bits.
TPixelFormat PixelFormatForDepth(int ADepth);
QImage::Format ImageFormatFor(TPixelFormat AFormat);

// A picture's frame in 0.01 mm: its pixels times the screen's millimetres
// per pixel (times 100), rounded.
QSize MetafileFrame(QSize APixels, QSizeF AScreenMillimeters, QSize AScreenPixels);
