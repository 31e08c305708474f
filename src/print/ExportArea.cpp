/*
 * Computes which part of a diagram an export covers for each export size, and maps file extensions
 * and bit depths to export and image formats. ExportArea first rounds the control bounds to whole
 * units, then builds the offset and unit size for the chosen size, and only then applies the zoom
 * to get pixels. MetafileFrame turns a picture's pixel size into hundredths of a millimetre using
 * the screen's physical size.
 */
#include "print/ExportArea.h"

#include "geometry/DiagramUtils.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

TExportArea ExportArea(TExportSize ASize, const TExportAreaInput& AInput) {
  // Rounded edges of the controls; a diagram without controls has none, and
  // its netto and centred pictures are the empty border alone.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  // Width and Height hold the rounded right and bottom edges, not extents.
  if (AInput.HasControls) {
    Left = RoundToPixel(AInput.Bounds.Left);
    Top = RoundToPixel(AInput.Bounds.Top);
    Width = RoundToPixel(AInput.Bounds.Right);
    Height = RoundToPixel(AInput.Bounds.Bottom);
  }
  // B is the empty border, in diagram units, that the netto picture keeps around the controls.
  const int B = AInput.NettoOffset;
  TExportArea R;
  switch (ASize) {
    case esStandard:
      R.UnitSize = {AInput.StandardWidth, AInput.StandardHeight};
      break;
    case esCentered:
      if (AInput.HasControls) {
        // The picture runs from the origin to the right and bottom edges plus the left and top
        // gaps again, so the controls sit centred; e.g. Left 20 and Right 120 give width 140,
        // leaving 20 on each side.
        R.UnitSize = {double(Width + Left), double(Height + Top)};
      } else {
        // Without controls the picture is only the border, B on each side.
        R.Offset = {double(B), double(B)};
        R.UnitSize = {2.0 * B, 2.0 * B};
      }
      break;
    case esNetto:
      // The controls are shifted so their left and top edges land at B; e.g. Left 20, Right 120
      // and B 3 give offset -17 and width 106.
      R.Offset = {double(B - Left), double(B - Top)};
      R.UnitSize = {double(Width + 2 * B - Left), double(Height + 2 * B - Top)};
      break;
    case esPage:
      R.UnitSize = {double(RoundToPixel(AInput.PageWidth)), double(RoundToPixel(AInput.PageHeight))};
      break;
  }
  // The zoom is applied after the rounding; the minimum of 1 covers a zero zoom or an empty area.
  R.PixelSize = QSize(std::max(1, RoundToPixel(R.UnitSize.width() * AInput.Zoom)),
                      std::max(1, RoundToPixel(R.UnitSize.height() * AInput.Zoom)));
  return R;
}

TExportFormat ExportFormatForFileName(const QString& AFileName) {
  // The comparison ignores case, e.g. "A.PNG" gives efPNG; a missing or unknown extension falls
  // through to efBMP.
  const QString Ext = QFileInfo(AFileName).suffix().toLower();
  if (Ext == QLatin1String("wmf") || Ext == QLatin1String("emf")) return efWMF;
  if (Ext == QLatin1String("png")) return efPNG;
  if (Ext == QLatin1String("svg")) return efSVG;
  if (Ext == QLatin1String("pdf")) return efPDF;
  return efBMP;
}

TPixelFormat PixelFormatForDepth(int ADepth) {
  switch (ADepth) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 32: return pf32bit;
    default: return pf24bit;
  }
}

QImage::Format ImageFormatFor(TPixelFormat AFormat) {
  switch (AFormat) {
    case pf1bit: return QImage::Format_Mono;
    // QImage has no 4-bit format, so 4-bit pictures use the 8-bit indexed one.
    case pf4bit:
    case pf8bit: return QImage::Format_Indexed8;
    case pf15bit: return QImage::Format_RGB555;
    case pf16bit: return QImage::Format_RGB16;
    case pf24bit: return QImage::Format_RGB888;
    // pfDevice, pf32bit and pfCustom all map to 32-bit RGB.
    default: return QImage::Format_RGB32;
  }
}

QSize MetafileFrame(QSize APixels, QSizeF AScreenMillimeters, QSize AScreenPixels) {
  // A non-positive screen pixel count gives an empty size rather than a division by zero.
  if (AScreenPixels.width() <= 0 || AScreenPixels.height() <= 0) return {};
  // Multiplied before dividing, so that whole millimetres stay exact.
  return QSize(RoundToPixel(APixels.width() * AScreenMillimeters.width() * 100.0 / AScreenPixels.width()),
               RoundToPixel(APixels.height() * AScreenMillimeters.height() * 100.0 / AScreenPixels.height()));
}
