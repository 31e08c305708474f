// Byte-level writer of enhanced metafiles (EMF records as published in
// [MS-EMF]), little-endian, every record a multiple of four bytes.
//
// Contract: the caller gives coordinates in logical units (MM_TEXT: one unit
// per device pixel) and object handles it got from this writer; Finish()
// appends EMR_EOF and completes the header (size, record count, handle
// count). Nothing is validated beyond clamping 16-bit point records, which
// are used only when every point fits; otherwise the 32-bit form is written.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace Emf {

enum : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_EOF = 14,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_LINETO = 54,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_SELECTCLIPPATH = 67,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_EXTCREATEPEN = 95,
  EMR_ALPHABLEND = 114,
};

constexpr uint32_t Signature = 0x464D4520;  // " EMF" at offset 40
constexpr uint32_t StockObject = 0x80000000;
constexpr uint32_t NULL_BRUSH = StockObject | 5;
constexpr uint32_t NULL_PEN = StockObject | 8;

enum : uint32_t {
  PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
  PS_USERSTYLE = 7,
  PS_ENDCAP_ROUND = 0x000, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
  PS_JOIN_ROUND = 0x0000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000,
  PS_GEOMETRIC = 0x10000,
};
enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2 };
enum : uint32_t { MM_TEXT = 1, TRANSPARENT = 1, OPAQUE = 2, ALTERNATE = 1, WINDING = 2 };
enum : uint32_t { TA_BASELINE = 24 };
enum : uint32_t { RGN_AND = 1, RGN_COPY = 5 };
enum : uint32_t { SRCCOPY = 0x00CC0020, DIB_RGB_COLORS = 0 };

// 0x00BBGGRR.
inline uint32_t ColorRef(QRgb C) {
  return uint32_t(qRed(C)) | (uint32_t(qGreen(C)) << 8) | (uint32_t(qBlue(C)) << 16);
}

struct TLogFont {
  int32_t Height = -12;  // negative: character height in logical units
  int32_t Width = 0;
  int32_t Escapement = 0;  // tenths of a degree, counter-clockwise
  int32_t Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  QString FaceName;  // at most 31 UTF-16 units are kept

  bool operator==(const TLogFont&) const = default;
};

// Appends little-endian values to a byte array.
class TLeBytes {
 public:
  explicit TLeBytes(QByteArray& B) : FB(B) {}
  void U8(uint8_t V) { FB.append(char(V)); }
  void U16(uint16_t V) { U8(V & 0xFF), U8(V >> 8); }
  void I16(int16_t V) { U16(uint16_t(V)); }
  void U32(uint32_t V) { U16(V & 0xFFFF), U16(V >> 16); }
  void I32(int32_t V) { U32(uint32_t(V)); }
  void F32(float V);
  void Rect(const QRect& R);  // RectL, inclusive right and bottom
  void Bytes(const QByteArray& V) { FB.append(V); }
  void Pad4() {
    while (FB.size() % 4) FB.append('\0');
  }
  qsizetype Size() const { return FB.size(); }

 private:
  QByteArray& FB;
};

// A DIB of the image: BITMAPINFOHEADER, then bottom-up rows. 24 bits per
// pixel, or 32 (premultiplied BGRA) with AAlpha.
struct TDib {
  QByteArray Info;
  QByteArray Bits;
};
TDib MakeDib(const QImage& AImage, bool AAlpha);

class TWriter {
 public:
  struct THeader {
    QRect Bounds;            // device pixels, inclusive
    QRect Frame;             // 0.01 mm, inclusive
    QSize DevicePixels;      // the reference device
    QSize DeviceMillimeters;
    QString Description;     // application and picture names, NUL separated
  };
  explicit TWriter(const THeader& AHeader);

  void SetMapMode(uint32_t AMode) { Simple(EMR_SETMAPMODE, AMode); }
  void SetBkMode(uint32_t AMode) { Simple(EMR_SETBKMODE, AMode); }
  void SetPolyFillMode(uint32_t AMode) { Simple(EMR_SETPOLYFILLMODE, AMode); }
  void SetTextAlign(uint32_t AAlign) { Simple(EMR_SETTEXTALIGN, AAlign); }
  void SetTextColor(QRgb C) { Simple(EMR_SETTEXTCOLOR, ColorRef(C)); }
  void SetBkColor(QRgb C) { Simple(EMR_SETBKCOLOR, ColorRef(C)); }
  void SetWindowOrg(QPoint P) { Pair(EMR_SETWINDOWORGEX, P.x(), P.y()); }
  void SetWindowExt(QSize S) { Pair(EMR_SETWINDOWEXTEX, S.width(), S.height()); }
  void SaveDC() { Begin(EMR_SAVEDC), End(); }
  void RestoreDC(int32_t ARelative = -1) { Simple(EMR_RESTOREDC, uint32_t(ARelative)); }

  // Objects: each returns its handle in the object table.
  uint32_t CreatePen(uint32_t AStyle, int AWidth, QRgb AColor);
  uint32_t ExtCreatePen(uint32_t AStyle, int AWidth, QRgb AColor,
                        const std::vector<uint32_t>& ADashes = {});
  uint32_t CreateBrush(uint32_t AStyle, QRgb AColor, uint32_t AHatch = 0);
  uint32_t CreateFont(const TLogFont& AFont);
  void SelectObject(uint32_t AHandle) { Simple(EMR_SELECTOBJECT, AHandle); }
  void DeleteObject(uint32_t AHandle);

  void Polygon(const QPolygon& P) { Poly(EMR_POLYGON16, EMR_POLYGON, P); }
  void Polyline(const QPolygon& P) { Poly(EMR_POLYLINE16, EMR_POLYLINE, P); }
  void PolyPolygon(const QList<QPolygon>& APolys) { PolyPoly(EMR_POLYPOLYGON16, EMR_POLYPOLYGON, APolys); }
  void PolyPolyline(const QList<QPolygon>& APolys) {
    PolyPoly(EMR_POLYPOLYLINE16, EMR_POLYPOLYLINE, APolys);
  }
  void Rectangle(const QRect& R) { Box(EMR_RECTANGLE, R); }
  void Ellipse(const QRect& R) { Box(EMR_ELLIPSE, R); }

  // Paths: figures between BeginPath and EndPath, then one of the
  // Fill/Stroke records or SelectClipPath.
  void BeginPath() { Begin(EMR_BEGINPATH), End(); }
  void EndPath() { Begin(EMR_ENDPATH), End(); }
  void CloseFigure() { Begin(EMR_CLOSEFIGURE), End(); }
  void MoveTo(QPoint P) { Pair(EMR_MOVETOEX, P.x(), P.y()); }
  void PolylineTo(const QPolygon& P) { Poly(EMR_POLYLINETO16, EMR_POLYLINETO, P); }
  void PolyBezierTo(const QPolygon& P) { Poly(EMR_POLYBEZIERTO16, EMR_POLYBEZIERTO, P); }
  void FillPath(const QRect& ABounds) { Box(EMR_FILLPATH, ABounds); }
  void StrokePath(const QRect& ABounds) { Box(EMR_STROKEPATH, ABounds); }
  void StrokeAndFillPath(const QRect& ABounds) { Box(EMR_STROKEANDFILLPATH, ABounds); }
  void SelectClipPath(uint32_t AMode) { Simple(EMR_SELECTCLIPPATH, AMode); }

  // AReference: the baseline's left end (with TA_BASELINE). ADx: the advance
  // of every UTF-16 unit; may be empty.
  void ExtTextOutW(QPoint AReference, const QString& AText, const QRect& ABounds,
                   const std::vector<int32_t>& ADx);
  // The whole image stretched into ADest; with alpha it is blended.
  void StretchDIBits(const QRect& ADest, const QImage& AImage);
  void AlphaBlend(const QRect& ADest, const QImage& AImage);

  // An empty region removes the clip.
  void ExtSelectClipRgn(const QRegion& ARegion, uint32_t AMode = RGN_COPY);
  void IntersectClipRect(const QRect& R) { Box(EMR_INTERSECTCLIPRECT, R); }

  // Appends EMR_EOF and fills in the header; the writer is done.
  QByteArray Finish();
  int RecordCount() const { return FRecords; }

 private:
  void Begin(uint32_t AType);
  void End();
  void Simple(uint32_t AType, uint32_t AValue);
  void Pair(uint32_t AType, int32_t A, int32_t B);
  void Box(uint32_t AType, const QRect& R);
  void Poly(uint32_t AType16, uint32_t AType32, const QPolygon& P);
  void PolyPoly(uint32_t AType16, uint32_t AType32, const QList<QPolygon>& APolys);
  // The points of P as 16-bit pairs when Short, else 32-bit pairs.
  void Points(const QPolygon& P, bool Short);
  void Bitmap(uint32_t AType, const QRect& ADest, const QImage& AImage);
  uint32_t NewHandle();

  QByteArray FData;
  TLeBytes FOut{FData};
  qsizetype FRecordStart = 0;
  int FRecords = 0;
  std::vector<bool> FUsed{true};  // index 0 is the metafile itself
  bool FDone = false;
};

}  // namespace Emf
