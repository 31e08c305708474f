/*
 * Serialises enhanced-metafile records into one little-endian byte array. TLeBytes appends raw
 * values. TWriter wraps each record in Begin and End: Begin writes the type and a placeholder
 * size, and End pads to four bytes and patches the size, so records cannot nest and every Begin
 * must be closed before the next one. The constructor writes EMR_HEADER with zero totals. Drawing
 * and object calls append records, and Finish appends EMR_EOF and patches the header's byte,
 * record and handle counts. Handles come from a slot table that the create and delete calls share.
 * MakeDib supplies the bitmap data for the two bitmap records.
 */
#include "render/EmfRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Emf {

namespace {

// True when every point fits a signed 16-bit coordinate, so the 16-bit record form can be used; an
// empty polygon counts as fitting.
bool Fits16(const QPolygon& P) {
  return std::all_of(P.begin(), P.end(), [](const QPoint& Q) {
    return Q.x() >= -32768 && Q.x() <= 32767 && Q.y() >= -32768 && Q.y() <= 32767;
  });
}

// An empty polygon has no bounding rectangle of its own, so it gets a one-pixel box at the origin,
// which Rect writes as 0, 0, 0, 0.
QRect BoundsOf(const QPolygon& P) {
  if (P.isEmpty()) return QRect(0, 0, 1, 1);
  return P.boundingRect();
}

}  // namespace

// Copies the float's IEEE bits unchanged into an integer and writes them as four little-endian
// bytes.
void TLeBytes::F32(float V) {
  uint32_t U;
  std::memcpy(&U, &V, 4);
  U32(U);
}

// QRect::right() and bottom() are inclusive, so a 10 by 5 rectangle at the origin is written as 0,
// 0, 9, 4.
void TLeBytes::Rect(const QRect& R) {
  I32(R.left());
  I32(R.top());
  I32(R.right());
  I32(R.bottom());
}

TDib MakeDib(const QImage& AImage, bool AAlpha) {
  TDib D;
  // The alpha form is premultiplied, since AlphaBlend with AC_SRC_ALPHA expects premultiplied
  // colour; otherwise RGB32 is used, and its alpha byte is not written.
  const QImage Img = AImage.convertToFormat(AAlpha ? QImage::Format_ARGB32_Premultiplied
                                                   : QImage::Format_RGB32);
  const int W = Img.width(), H = Img.height();
  const int Bpp = AAlpha ? 32 : 24;
  // Rows are padded to a multiple of four bytes: W = 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
  // bytes, nine of pixels and three zero bytes left by the zero fill below.
  const int Stride = ((W * Bpp + 31) / 32) * 4;
  TLeBytes I(D.Info);
  I.U32(40);  // BITMAPINFOHEADER
  I.I32(W);
  I.I32(H);  // positive: bottom-up rows
  I.U16(1);
  I.U16(uint16_t(Bpp));
  I.U32(0);  // BI_RGB
  I.U32(uint32_t(Stride) * uint32_t(H));
  I.I32(3780);  // 96 dots per inch
  I.I32(3780);
  I.U32(0);
  I.U32(0);
  D.Bits.resize(qsizetype(Stride) * H, '\0');
  for (int Y = 0; Y < H; ++Y) {
    // DIB row 0 is the image's bottom row, matching the positive height in the header.
    const auto* Src = reinterpret_cast<const QRgb*>(Img.constScanLine(H - 1 - Y));
    auto* Dst = reinterpret_cast<uint8_t*>(D.Bits.data()) + qsizetype(Y) * Stride;
    for (int X = 0; X < W; ++X) {
      // Bytes go out as blue, green, red and, for 32 bits, alpha.
      const QRgb C = Src[X];
      *Dst++ = uint8_t(qBlue(C));
      *Dst++ = uint8_t(qGreen(C));
      *Dst++ = uint8_t(qRed(C));
      if (AAlpha) *Dst++ = uint8_t(qAlpha(C));
    }
  }
  return D;
}

// Fields follow the EMR_HEADER layout from offset 8; the totals at offsets 48, 52 and 56 stay zero
// until Finish patches them.
TWriter::TWriter(const THeader& AHeader) {
  Begin(EMR_HEADER);
  FOut.Rect(AHeader.Bounds);
  FOut.Rect(AHeader.Frame);
  FOut.U32(Signature);
  FOut.U32(0x00010000);  // version
  FOut.U32(0);           // bytes: filled by Finish
  FOut.U32(0);           // records: filled by Finish
  FOut.U16(0);           // handles: filled by Finish
  FOut.U16(0);
  const QString Desc = AHeader.Description;
  // The description length counts UTF-16 units; the text starts at offset 108, right after the
  // fixed header fields, and the offset is 0 when there is no text.
  FOut.U32(uint32_t(Desc.size()));
  FOut.U32(Desc.isEmpty() ? 0 : 108);
  FOut.U32(0);  // no palette
  FOut.I32(AHeader.DevicePixels.width());
  FOut.I32(AHeader.DevicePixels.height());
  FOut.I32(AHeader.DeviceMillimeters.width());
  FOut.I32(AHeader.DeviceMillimeters.height());
  FOut.U32(0);  // no pixel format
  FOut.U32(0);
  FOut.U32(0);  // no OpenGL records
  // Reference size in micrometres, derived from the millimetre size.
  FOut.U32(uint32_t(AHeader.DeviceMillimeters.width()) * 1000);
  FOut.U32(uint32_t(AHeader.DeviceMillimeters.height()) * 1000);
  for (QChar C : Desc) FOut.U16(C.unicode());
  End();
}

// Remembers where the record starts so End can patch its size; a second Begin before End would
// lose the first record's start.
void TWriter::Begin(uint32_t AType) {
  FRecordStart = FData.size();
  FOut.U32(AType);
  FOut.U32(0);  // size: filled by End
}

// Pads first, so the patched size is a multiple of four and the next record starts aligned; the
// count includes the header and EOF records.
void TWriter::End() {
  FOut.Pad4();
  const uint32_t Size = uint32_t(FData.size() - FRecordStart);
  for (int I = 0; I < 4; ++I) FData[FRecordStart + 4 + I] = char((Size >> (8 * I)) & 0xFF);
  ++FRecords;
}

void TWriter::Simple(uint32_t AType, uint32_t AValue) {
  Begin(AType);
  FOut.U32(AValue);
  End();
}

void TWriter::Pair(uint32_t AType, int32_t A, int32_t B) {
  Begin(AType);
  FOut.I32(A);
  FOut.I32(B);
  End();
}

void TWriter::Box(uint32_t AType, const QRect& R) {
  Begin(AType);
  FOut.Rect(R);
  End();
}

// A record carries a single point size, so the 16-bit type is chosen only when every point fits;
// the layout is bounds, point count, then the points.
void TWriter::Poly(uint32_t AType16, uint32_t AType32, const QPolygon& P) {
  const bool Short = Fits16(P);
  Begin(Short ? AType16 : AType32);
  FOut.Rect(BoundsOf(P));
  FOut.U32(uint32_t(P.size()));
  Points(P, Short);
  End();
}

void TWriter::Points(const QPolygon& P, bool Short) {
  for (const QPoint& Q : P) {
    if (Short) {
      FOut.I16(int16_t(Q.x()));
      FOut.I16(int16_t(Q.y()));
    } else {
      FOut.I32(Q.x());
      FOut.I32(Q.y());
    }
  }
}

// A single polygon out of 16-bit range switches the whole record to 32-bit points. The layout is
// bounds, polygon count, total points, each polygon's count, then all points in order.
void TWriter::PolyPoly(uint32_t AType16, uint32_t AType32, const QList<QPolygon>& APolys) {
  bool Short = true;
  QRect Bounds;
  uint32_t Total = 0;
  for (const QPolygon& P : APolys) {
    Short = Short && Fits16(P);
    Bounds |= BoundsOf(P);
    Total += uint32_t(P.size());
  }
  Begin(Short ? AType16 : AType32);
  FOut.Rect(Bounds);
  FOut.U32(uint32_t(APolys.size()));
  FOut.U32(Total);
  for (const QPolygon& P : APolys) FOut.U32(uint32_t(P.size()));
  for (const QPolygon& P : APolys) Points(P, Short);
  End();
}

// Reuses the lowest free slot from 1 upward, otherwise grows the table: create 1 and 2, delete 1,
// and the next object gets 1 again while the table size stays 3.
uint32_t TWriter::NewHandle() {
  for (size_t I = 1; I < FUsed.size(); ++I)
    if (!FUsed[I]) {
      FUsed[I] = true;
      return uint32_t(I);
    }
  FUsed.push_back(true);
  return uint32_t(FUsed.size() - 1);
}

void TWriter::DeleteObject(uint32_t AHandle) {
  // Stock handles carry the high bit and are not in the table, so no record is written for them.
  if (AHandle & StockObject) return;
  Simple(EMR_DELETEOBJECT, AHandle);
  // The record is written even for a handle beyond the table; only known slots are freed.
  if (AHandle < FUsed.size()) FUsed[AHandle] = false;
}

uint32_t TWriter::CreatePen(uint32_t AStyle, int AWidth, QRgb AColor) {
  const uint32_t H = NewHandle();
  Begin(EMR_CREATEPEN);
  FOut.U32(H);
  FOut.U32(AStyle);
  FOut.I32(AWidth);
  // The pen width is a point whose y is unused.
  FOut.I32(0);
  FOut.U32(ColorRef(AColor));
  End();
  return H;
}

uint32_t TWriter::ExtCreatePen(uint32_t AStyle, int AWidth, QRgb AColor,
                               const std::vector<uint32_t>& ADashes) {
  const uint32_t H = NewHandle();
  Begin(EMR_EXTCREATEPEN);
  FOut.U32(H);
  FOut.U32(0);  // no brush bitmap: offBmi, cbBmi, offBits, cbBits
  FOut.U32(0);
  FOut.U32(0);
  FOut.U32(0);
  // With dashes the low four style bits become PS_USERSTYLE and the rest are kept: PS_GEOMETRIC |
  // PS_ENDCAP_FLAT | PS_DASH, 0x10201, becomes 0x10207.
  FOut.U32(ADashes.empty() ? AStyle : ((AStyle & ~0xFu) | PS_USERSTYLE));
  FOut.U32(uint32_t(AWidth));
  FOut.U32(BS_SOLID);
  FOut.U32(ColorRef(AColor));
  FOut.U32(0);
  FOut.U32(uint32_t(ADashes.size()));
  for (uint32_t D : ADashes) FOut.U32(D);
  End();
  return H;
}

uint32_t TWriter::CreateBrush(uint32_t AStyle, QRgb AColor, uint32_t AHatch) {
  const uint32_t H = NewHandle();
  Begin(EMR_CREATEBRUSHINDIRECT);
  FOut.U32(H);
  FOut.U32(AStyle);
  FOut.U32(ColorRef(AColor));
  FOut.U32(AHatch);
  End();
  return H;
}

uint32_t TWriter::CreateFont(const TLogFont& F) {
  const uint32_t H = NewHandle();
  Begin(EMR_EXTCREATEFONTINDIRECTW);
  FOut.U32(H);
  FOut.I32(F.Height);
  FOut.I32(F.Width);
  FOut.I32(F.Escapement);
  FOut.I32(F.Escapement);  // orientation
  FOut.I32(F.Weight);
  FOut.U8(F.Italic);
  FOut.U8(F.Underline);
  FOut.U8(F.StrikeOut);
  FOut.U8(1);  // DEFAULT_CHARSET
  FOut.U8(0);  // OUT_DEFAULT_PRECIS
  FOut.U8(0);  // CLIP_DEFAULT_PRECIS
  FOut.U8(4);  // ANTIALIASED_QUALITY
  FOut.U8(0);  // DEFAULT_PITCH | FF_DONTCARE
  // Keeping at most 31 units and zero-filling to 32 leaves at least one terminating NUL in the
  // fixed 32-unit face field.
  const QString Face = F.FaceName.left(31);
  for (int I = 0; I < 32; ++I) FOut.U16(I < Face.size() ? Face.at(I).unicode() : 0);
  End();
  return H;
}

void TWriter::ExtTextOutW(QPoint AReference, const QString& AText, const QRect& ABounds,
                          const std::vector<int32_t>& ADx) {
  Begin(EMR_EXTTEXTOUTW);
  FOut.Rect(ABounds);
  FOut.U32(1);  // GM_COMPATIBLE
  FOut.F32(0);
  FOut.F32(0);
  // EmrText
  FOut.I32(AReference.x());
  FOut.I32(AReference.y());
  const uint32_t Chars = uint32_t(AText.size());
  FOut.U32(Chars);
  // The string follows the fixed fields at byte 76 of the record: 8 bytes of record header, 16 of
  // bounds, 4 of mode, 8 of scales, then 40 bytes of EmrText.
  const uint32_t OffString = 76;
  // Rounded up to four bytes, matching the Pad4 after the text: 3 units take 6 bytes, so
  // StringBytes is 8 and the advances start at 84.
  const uint32_t StringBytes = ((Chars * 2 + 3) / 4) * 4;
  FOut.U32(OffString);
  FOut.U32(0);  // options
  FOut.Rect(QRect());  // no clipping or opaque rectangle
  // Advances are written only when there is one per UTF-16 unit; otherwise offDx is 0 and none
  // follow.
  const bool HasDx = qsizetype(ADx.size()) == AText.size();
  FOut.U32(HasDx ? OffString + StringBytes : 0);
  for (QChar C : AText) FOut.U16(C.unicode());
  FOut.Pad4();
  if (HasDx)
    for (int32_t D : ADx) FOut.I32(D);
  End();
}

void TWriter::Bitmap(uint32_t AType, const QRect& ADest, const QImage& AImage) {
  // Both records have a fixed part, 80 bytes for STRETCHDIBITS and 108 for ALPHABLEND. The 40-byte
  // BITMAPINFOHEADER and then the pixel rows follow it directly, which is what the offsets written
  // below point at.
  const bool Alpha = AType == EMR_ALPHABLEND;
  const TDib Dib = MakeDib(AImage, Alpha);
  const int W = AImage.width(), H = AImage.height();
  Begin(AType);
  FOut.Rect(ADest);
  const uint32_t Fixed = Alpha ? 108 : 80;
  if (Alpha) {
    FOut.I32(ADest.left());
    FOut.I32(ADest.top());
    FOut.I32(ADest.width());
    FOut.I32(ADest.height());
    FOut.U32(0x01FF0000);  // AC_SRC_OVER, constant alpha 255, AC_SRC_ALPHA
    FOut.I32(0);           // xSrc, ySrc
    FOut.I32(0);
    for (float V : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) FOut.F32(V);  // identity
    FOut.U32(0);  // background colour
    FOut.U32(DIB_RGB_COLORS);
    FOut.U32(Fixed);
    FOut.U32(uint32_t(Dib.Info.size()));
    FOut.U32(Fixed + uint32_t(Dib.Info.size()));
    FOut.U32(uint32_t(Dib.Bits.size()));
    FOut.I32(W);
    FOut.I32(H);
  } else {
    FOut.I32(ADest.left());
    FOut.I32(ADest.top());
    FOut.I32(0);  // xSrc, ySrc
    FOut.I32(0);
    FOut.I32(W);
    FOut.I32(H);
    FOut.U32(Fixed);
    FOut.U32(uint32_t(Dib.Info.size()));
    FOut.U32(Fixed + uint32_t(Dib.Info.size()));
    FOut.U32(uint32_t(Dib.Bits.size()));
    FOut.U32(DIB_RGB_COLORS);
    FOut.U32(SRCCOPY);
    FOut.I32(ADest.width());
    FOut.I32(ADest.height());
  }
  FOut.Bytes(Dib.Info);
  FOut.Bytes(Dib.Bits);
  End();
}

void TWriter::StretchDIBits(const QRect& ADest, const QImage& AImage) {
  Bitmap(EMR_STRETCHDIBITS, ADest, AImage);
}

void TWriter::AlphaBlend(const QRect& ADest, const QImage& AImage) {
  Bitmap(EMR_ALPHABLEND, ADest, AImage);
}

void TWriter::ExtSelectClipRgn(const QRegion& ARegion, uint32_t AMode) {
  Begin(EMR_EXTSELECTCLIPRGN);
  // An empty region writes no region data and uses RGN_COPY whatever AMode is, which resets the
  // clip.
  if (ARegion.isEmpty()) {
    FOut.U32(0);
    FOut.U32(RGN_COPY);
    End();
    return;
  }
  const uint32_t Count = uint32_t(ARegion.rectCount());
  // Region data size is a 32-byte header plus 16 bytes per rectangle; two rectangles give 64.
  FOut.U32(32 + Count * 16);
  FOut.U32(AMode);
  FOut.U32(32);  // RegionDataHeader
  FOut.U32(1);   // RDH_RECTANGLES
  FOut.U32(Count);
  FOut.U32(Count * 16);
  const QRect B = ARegion.boundingRect();
  // Region rectangles are exclusive at right and bottom.
  auto Exclusive = [&](const QRect& R) {
    FOut.I32(R.left());
    FOut.I32(R.top());
    // A 10 by 5 rectangle at the origin becomes 0, 0, 10, 5 here, whereas Rect would write 0, 0,
    // 9, 4.
    FOut.I32(R.left() + R.width());
    FOut.I32(R.top() + R.height());
  };
  // The header's bounds come first, then each rectangle.
  Exclusive(B);
  for (const QRect& R : ARegion) Exclusive(R);
  End();
}

QByteArray TWriter::Finish() {
  // A second call returns the same bytes without appending another EOF.
  if (FDone) return FData;
  Begin(EMR_EOF);
  FOut.U32(0);   // no palette entries
  FOut.U32(16);  // offPalEntries
  FOut.U32(20);  // SizeLast: this record's size
  End();
  FDone = true;
  auto Put32 = [&](int At, uint32_t V) {
    for (int I = 0; I < 4; ++I) FData[At + I] = char((V >> (8 * I)) & 0xFF);
  };
  // Offsets 48, 52 and 56 hold the header's byte total, its record count (header and EOF included)
  // and its handle count.
  Put32(48, uint32_t(FData.size()));
  Put32(52, uint32_t(FRecords));
  // The handle count is the largest size the table reached, slot 0 included; only its low 16 bits
  // fit the field.
  const uint32_t Handles = uint32_t(FUsed.size());
  FData[56] = char(Handles & 0xFF);
  FData[57] = char((Handles >> 8) & 0xFF);
  return FData;
}

}  // namespace Emf
