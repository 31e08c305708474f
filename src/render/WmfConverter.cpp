/*
 * Translates an enhanced metafile held in memory into a placeable Windows metafile, record by
 * record, in one pass. TReader gives bounds-checked little-endian reads, and TConverter::Run walks
 * the EMF records and turns each one it knows into META records through Emit and Record, which
 * append to FBody. Along the way it tracks which WMF object-table slot stands for each EMF handle,
 * the current pen, brush, font and modes (so they can be selected again after a clip restore), and
 * the path being recorded between BEGINPATH and a fill or stroke. The headers are built last,
 * because they need the body's size, the largest record and the table size.
 */
#include "render/WmfConverter.h"

#include "render/EmfRecords.h"

#include <QImage>
#include <QtEndian>
#include <QList>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

// Function numbers written into each record after its 32-bit size in words; only these are
// produced.
enum : uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_SETBKCOLOR = 0x0201,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_POLYPOLYGON = 0x0538,
  META_EXTTEXTOUT = 0x0A32,
  META_STRETCHDIB = 0x0F43,
};

// Reads little-endian values of one record; reads past its end give 0.
class TReader {
 public:
  TReader(const char* AData, qsizetype ASize) : FData(AData), FSize(ASize) {}
  // An offset whose 4 bytes would pass FSize gives 0; for example U32(6) on an 8-byte record reads
  // bytes 6 to 9 and so returns 0.
  uint32_t U32(qsizetype At) const {
    if (At < 0 || At + 4 > FSize) return 0;
    uint32_t V;
    std::memcpy(&V, FData + At, 4);
    return qFromLittleEndian(V);
  }
  int32_t I32(qsizetype At) const { return int32_t(U32(At)); }
  uint16_t U16(qsizetype At) const {
    if (At < 0 || At + 2 > FSize) return 0;
    uint16_t V;
    std::memcpy(&V, FData + At, 2);
    return qFromLittleEndian(V);
  }
  int16_t I16(qsizetype At) const { return int16_t(U16(At)); }
  qsizetype Size() const { return FSize; }
  // A range that does not lie wholly inside the record gives an empty array, which callers treat
  // as data that is missing.
  QByteArray Bytes(qsizetype At, qsizetype N) const {
    if (At < 0 || N < 0 || At + N > FSize) return {};
    return QByteArray(FData + At, N);
  }

 private:
  const char* FData;
  qsizetype FSize;
};

// WMF coordinates and sizes are 16-bit, so larger values saturate: 40000 becomes 32767 and -40000
// becomes -32768.
int16_t Clamp16(int32_t V) {
  return int16_t(std::clamp(V, -32768, 32767));
}

// A path's figures: polygons, and whether each was closed.
struct TFigure {
  QPolygon Points;
  bool Closed = false;
};

// Points of a cubic Bezier curve after P0, flattened into straight pieces.
void Flatten(QPolygon& AOut, QPoint P0, QPoint P1, QPoint P2, QPoint P3) {
  // Each curve adds 16 points at T = 1/16 … 1. P0 is not added because it is already the figure's
  // last point. At I = 8 (T = 0.5) the weights are 1/8, 3/8, 3/8 and 1/8.
  const int Steps = 16;
  for (int I = 1; I <= Steps; ++I) {
    const double T = double(I) / Steps, U = 1 - T;
    const double X = U * U * U * P0.x() + 3 * U * U * T * P1.x() + 3 * U * T * T * P2.x() + T * T * T * P3.x();
    const double Y = U * U * U * P0.y() + 3 * U * U * T * P1.y() + 3 * U * T * T * P2.y() + T * T * T * P3.y();
    AOut << QPoint(qRound(X), qRound(Y));
  }
}

class TConverter {
 public:
  // Returns the whole placeable WMF, or an empty array when the header checks fail.
  QByteArray Run(const QByteArray& AEmf, int AInch);

 private:
  // ---- output
  void Record(uint16_t AFunction, const QByteArray& AParams) {
    // A record is a 32-bit size in 16-bit words, then the function number, then the parameters.
    QByteArray R;
    Emf::TLeBytes O(R);
    // The size and the function take 3 words. A META_SELECTOBJECT with one 2-byte parameter is
    // therefore 4 words.
    const uint32_t Words = uint32_t(3 + AParams.size() / 2);
    O.U32(Words);
    O.U16(AFunction);
    R.append(AParams);
    FBody.append(R);
    // The largest record is kept for the standard header's maximum-record field.
    FMaxRecord = std::max(FMaxRecord, Words);
  }
  template <class F>
  void Emit(uint16_t AFunction, F&& AWrite) {
    QByteArray P;
    Emf::TLeBytes O(P);
    AWrite(O);
    // Sizes are counted in whole words, so an odd parameter block is padded; otherwise the last
    // byte would fall outside the stated size.
    if (P.size() % 2) P.append('\0');
    Record(AFunction, P);
  }
  // The lowest free slot of the object table.
  uint16_t NewSlot() {
    // Slots freed by a delete or a handle reuse are taken again first. For slots {used, free,
    // used} this returns 1; when none is free the table grows by one.
    for (size_t I = 0; I < FSlots.size(); ++I)
      if (!FSlots[I]) {
        FSlots[I] = true;
        return uint16_t(I);
      }
    FSlots.push_back(true);
    // The header's object count must cover the largest table ever used, not the current one.
    FMaxObjects = std::max(FMaxObjects, uint16_t(FSlots.size()));
    return uint16_t(FSlots.size() - 1);
  }
  void Select(uint16_t ASlot) {
    Emit(META_SELECTOBJECT, [&](Emf::TLeBytes& O) { O.U16(ASlot); });
  }
  // A stock object becomes a permanent object of the table.
  uint16_t Stock(uint32_t AHandle);
  std::optional<uint16_t> SlotOf(uint32_t AHandle) {
    // Stock handles are made on demand with Stock; other handles only resolve after a create
    // record mapped them.
    if (AHandle & Emf::StockObject) return Stock(AHandle);
    const auto It = FMap.find(AHandle);
    if (It == FMap.end()) return std::nullopt;
    return It->second;
  }
  void Points(Emf::TLeBytes& O, const QPolygon& P) {
    for (const QPoint& Q : P) {
      O.I16(Clamp16(Q.x()));
      O.I16(Clamp16(Q.y()));
    }
  }
  void Polygon(const QPolygon& P) {
    Emit(META_POLYGON, [&](Emf::TLeBytes& O) {
      // The point count comes first, then x,y pairs, each clamped to 16 bits.
      O.I16(int16_t(P.size()));
      Points(O, P);
    });
  }
  void Polyline(const QPolygon& P) {
    Emit(META_POLYLINE, [&](Emf::TLeBytes& O) {
      O.I16(int16_t(P.size()));
      Points(O, P);
    });
  }
  void PolyPolygon(const QList<QPolygon>& Ps) {
    Emit(META_POLYPOLYGON, [&](Emf::TLeBytes& O) {
      // The polygon count, then every polygon's point count, then all points one after another.
      O.U16(uint16_t(Ps.size()));
      for (const QPolygon& P : Ps) O.U16(uint16_t(P.size()));
      for (const QPolygon& P : Ps) Points(O, P);
    });
  }
  // Fills figures without their outline: the null pen for a moment.
  void FillOnly(const QList<QPolygon>& Ps) {
    // When no pen was ever selected, the null pen stays selected afterwards.
    Select(Stock(Emf::NULL_PEN));
    PolyPolygon(Ps);
    if (FPen) Select(*FPen);
  }
  void StretchDib(const QRect& ADest, const QByteArray& AInfo, const QByteArray& ABits, int W, int H) {
    Emit(META_STRETCHDIB, [&](Emf::TLeBytes& O) {
      // Fields go in the record's own order: source height before width and y before x, then the
      // destination the same way, and then the bitmap header and bits.
      O.U32(Emf::SRCCOPY);
      O.U16(Emf::DIB_RGB_COLORS);
      O.I16(Clamp16(H));
      O.I16(Clamp16(W));
      O.I16(0);
      O.I16(0);
      O.I16(Clamp16(ADest.height()));
      O.I16(Clamp16(ADest.width()));
      O.I16(Clamp16(ADest.top()));
      O.I16(Clamp16(ADest.left()));
      O.Bytes(AInfo);
      O.Bytes(ABits);
    });
  }
  // Clips are kept inside one saved state, so that the next one can start
  // from none; the objects and modes are selected again after a restore.
  void ClipTo(std::optional<QRect> ARect);
  void Reselect();

  // ---- input handlers
  void Figure(const TReader& R, uint32_t AType);
  void PathDone(uint32_t AType);
  void Bitmap(const TReader& R, uint32_t AType);

  // All records after the headers; it always has an even size because every record is padded.
  QByteArray FBody;
  // The smallest possible record (size and function only), so the header never reports less.
  uint32_t FMaxRecord = 3;
  uint16_t FMaxObjects = 0;
  // One flag per object-table slot, true while an object occupies it.
  std::vector<bool> FSlots;
  std::map<uint32_t, uint16_t> FMap;    // EMF handle to WMF slot
  std::map<uint32_t, uint16_t> FStock;  // stock objects made so far
  std::map<uint32_t, char> FKinds;      // EMF handle to 'P'en, 'B'rush or 'F'ont
  // A new object under an EMF handle; a handle still in use is released.
  void MapHandle(uint32_t AHandle, uint16_t ASlot) {
    // Freeing the old slot without a META_DELETEOBJECT lets NewSlot hand it out again for a later
    // create.
    if (const auto Old = FMap.find(AHandle); Old != FMap.end()) FSlots[Old->second] = false;
    FMap[AHandle] = ASlot;
  }
  // The slots currently selected, replayed by Reselect after a restore; empty until a select of a
  // known kind, or after that object is deleted.
  std::optional<uint16_t> FPen, FBrush, FFont;
  // These mirror the last SET record seen, so a restore can put them back; 1 for the map mode is
  // only the starting value.
  uint16_t FBkMode = Emf::TRANSPARENT, FFillMode = Emf::ALTERNATE, FTextAlign = 0, FMapMode = 1;
  std::optional<uint32_t> FTextColor;
  // True while a META_SAVEDC opened by ClipTo is still waiting for its restore.
  bool FClipSaved = false;
  // The path being recorded.
  bool FInPath = false;
  std::vector<TFigure> FPath;
  // The current point, set by move, line, polyline and Bezier records and by closing a figure;
  // Bezier segments start from it.
  QPoint FCurrent;
};

uint16_t TConverter::Stock(uint32_t AHandle) {
  // Each stock handle is created once and keeps its slot for the whole conversion; stock objects
  // are never deleted.
  const auto It = FStock.find(AHandle);
  if (It != FStock.end()) return It->second;
  const uint16_t Slot = NewSlot();
  if (AHandle == Emf::NULL_PEN || AHandle == (Emf::StockObject | 6) ||
      AHandle == (Emf::StockObject | 7)) {
    const bool Null = AHandle == Emf::NULL_PEN;
    // Stock pen 6 is drawn white and 7 black; NULL_PEN gets PS_NULL.
    const uint32_t Color = AHandle == (Emf::StockObject | 6) ? 0xFFFFFF : 0;
    Emit(META_CREATEPENINDIRECT, [&](Emf::TLeBytes& O) {
      O.U16(Null ? Emf::PS_NULL : Emf::PS_SOLID);
      O.I16(1);
      O.I16(0);
      O.U32(Color);
    });
  } else {
    // Brushes: white, light grey, grey, dark grey, black, null.
    static const uint32_t Colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    // The low byte indexes Colors; index 5 or higher becomes a null brush.
    const uint32_t Index = AHandle & 0xFF;
    const bool Null = Index >= 5;
    Emit(META_CREATEBRUSHINDIRECT, [&](Emf::TLeBytes& O) {
      O.U16(Null ? Emf::BS_NULL : Emf::BS_SOLID);
      O.U32(Null ? 0 : Colors[Index]);
      O.U16(0);
    });
  }
  FStock[AHandle] = Slot;
  return Slot;
}

void TConverter::Reselect() {
  // Only objects still known are selected again; the text colour is replayed only once one was
  // set.
  for (const auto& S : {FPen, FBrush, FFont})
    if (S) Select(*S);
  Emit(META_SETBKMODE, [&](Emf::TLeBytes& O) { O.U16(FBkMode), O.U16(0); });
  Emit(META_SETPOLYFILLMODE, [&](Emf::TLeBytes& O) { O.U16(FFillMode), O.U16(0); });
  Emit(META_SETTEXTALIGN, [&](Emf::TLeBytes& O) { O.U16(FTextAlign), O.U16(0); });
  if (FTextColor) Emit(META_SETTEXTCOLOR, [&](Emf::TLeBytes& O) { O.U32(*FTextColor); });
}

void TConverter::ClipTo(std::optional<QRect> ARect) {
  // WMF can only narrow a clip, so a new clip first restores the state saved before the previous
  // one and then selects the current objects and modes again, since the restore undid those
  // selections.
  if (FClipSaved) {
    Emit(META_RESTOREDC, [](Emf::TLeBytes& O) { O.I16(-1); });
    FClipSaved = false;
    Reselect();
  }
  if (!ARect) return;
  // Saving before intersecting makes the next ClipTo, or the final one in Run, able to undo this
  // clip.
  Emit(META_SAVEDC, [](Emf::TLeBytes&) {});
  FClipSaved = true;
  const QRect R = *ARect;
  Emit(META_INTERSECTCLIPRECT, [&](Emf::TLeBytes& O) {
    // QRect built from two points keeps the second one as right and bottom, so the EMF values pass
    // through unchanged; (0,0)-(100,50) is written as 50, 100, 0, 0.
    O.I16(Clamp16(R.bottom()));
    O.I16(Clamp16(R.right()));
    O.I16(Clamp16(R.top()));
    O.I16(Clamp16(R.left()));
  });
}

void TConverter::Figure(const TReader& R, uint32_t AType) {
  using namespace Emf;
  // The 16-bit forms store each point as two 16-bit values (4 bytes), the others as two 32-bit
  // values (8 bytes); the points start at offset 28.
  const bool Short = AType == EMR_POLYGON16 || AType == EMR_POLYLINE16 ||
                     AType == EMR_POLYBEZIERTO16 || AType == EMR_POLYLINETO16;
  // The stated count is capped by what fits in the record: a 40-byte short record holds at most
  // (40-28)/4 = 3 points.
  const uint32_t Count = std::min<uint32_t>(R.U32(24), uint32_t((R.Size() - 28) / (Short ? 4 : 8)));
  QPolygon P;
  P.reserve(int(Count));
  for (uint32_t I = 0; I < Count; ++I) {
    const qsizetype At = 28 + qsizetype(I) * (Short ? 4 : 8);
    P << (Short ? QPoint(R.I16(At), R.I16(At + 2)) : QPoint(R.I32(At), R.I32(At + 4)));
  }
  switch (AType) {
    case EMR_POLYGON16:
    case EMR_POLYGON:
      Polygon(P);
      break;
    case EMR_POLYLINE16:
    case EMR_POLYLINE:
      Polyline(P);
      break;
    case EMR_POLYLINETO16:
    case EMR_POLYLINETO:
      // Outside a path nothing is drawn: only the current point moves.
      if (FInPath && !FPath.empty()) FPath.back().Points << P;
      if (!P.isEmpty()) FCurrent = P.last();
      break;
    case EMR_POLYBEZIERTO16:
    case EMR_POLYBEZIERTO:
      // Points come in triples (two control points and an end point); 1 or 2 points left over are
      // ignored.
      for (int I = 0; I + 2 < P.size(); I += 3) {
        if (FInPath && !FPath.empty()) Flatten(FPath.back().Points, FCurrent, P[I], P[I + 1], P[I + 2]);
        FCurrent = P[I + 2];
      }
      break;
  }
}

void TConverter::PathDone(uint32_t AType) {
  QList<QPolygon> Fills;
  // Figures of one point (a lone move) cannot be filled or stroked and are left out.
  for (const TFigure& F : FPath)
    if (F.Points.size() > 1) Fills << F.Points;
  if (Fills.isEmpty()) return;
  // Degenerate figures count as closed so that they do not force the split fill and stroke below.
  const bool AllClosed = std::all_of(FPath.begin(), FPath.end(), [](const TFigure& F) {
    return F.Closed || F.Points.size() <= 1;
  });
  // When every figure is closed, one polygon record with the current pen and brush both fills and
  // outlines them.
  if (AType == Emf::EMR_STROKEANDFILLPATH && AllClosed) {
    PolyPolygon(Fills);
    return;
  }
  // Otherwise the fill is drawn without an outline, and each figure is then stroked on its own, so
  // an open figure gets no closing edge.
  if (AType != Emf::EMR_STROKEPATH) FillOnly(Fills);
  if (AType == Emf::EMR_FILLPATH) return;
  for (const TFigure& F : FPath) {
    if (F.Points.size() < 2) continue;
    QPolygon P = F.Points;
    // A closed figure repeats its first point so that the polyline draws the closing edge.
    if (F.Closed) P << P.first();
    Polyline(P);
  }
}

void TConverter::Bitmap(const TReader& R, uint32_t AType) {
  const bool Alpha = AType == Emf::EMR_ALPHABLEND;
  // ALPHABLEND keeps the destination size at 32 and 36; STRETCHDIBITS keeps it at 72 and 76; both
  // keep the origin at 24 and 28.
  const QRect Dest(R.I32(24), R.I32(28), Alpha ? R.I32(32) : R.I32(72), Alpha ? R.I32(36) : R.I32(76));
  // These offsets are relative to the record start, which is what R reads from.
  const qsizetype OffBmi = Alpha ? R.U32(84) : R.U32(48), CbBmi = Alpha ? R.U32(88) : R.U32(52);
  const qsizetype OffBits = Alpha ? R.U32(92) : R.U32(56), CbBits = Alpha ? R.U32(96) : R.U32(60);
  QByteArray Info = R.Bytes(OffBmi, CbBmi), Bits = R.Bytes(OffBits, CbBits);
  // 40 bytes is the smallest bitmap info header; anything shorter or without bits is dropped.
  if (Info.size() < 40 || Bits.isEmpty()) return;
  const TReader I(Info.constData(), Info.size());
  // Width, height and bit count are read from the info header; a negative height is rejected
  // below, so only bottom-up bitmaps pass.
  const int W = I.I32(4), H = I.I32(8), Bpp = I.U16(14);
  // Sizes come from the file: nothing larger than a metafile can address.
  if (W <= 0 || H <= 0 || W > 32767 || H > 32767) return;
  if (Bpp == 32) {
    // No alpha in WMF: composed over white into 24 bits.
    const qsizetype Stride = qsizetype(W) * 4;
    // 32-bit rows need no padding, so W*4 bytes per row; fewer bits than that drops the image.
    if (Bits.size() < Stride * H) return;
    QImage Img(W, H, QImage::Format_ARGB32_Premultiplied);
    if (Img.isNull()) return;
    for (int Y = 0; Y < H; ++Y) {
      // Rows are stored bottom-up, so image row Y reads source row H-1-Y.
      const auto* Src = reinterpret_cast<const uint8_t*>(Bits.constData()) + Stride * (H - 1 - Y);
      auto* Dst = reinterpret_cast<QRgb*>(Img.scanLine(Y));
      // Source bytes are blue, green, red, alpha.
      for (int X = 0; X < W; ++X, Src += 4) Dst[X] = qRgba(Src[2], Src[1], Src[0], Src[3]);
    }
    // Drawing the image on a white opaque image merges the alpha into the colours.
    QImage Flat(W, H, QImage::Format_RGB32);
    Flat.fill(Qt::white);
    QPainter P(&Flat);
    P.drawImage(0, 0, Img);
    P.end();
    const Emf::TDib D = Emf::MakeDib(Flat, false);
    Info = D.Info;
    Bits = D.Bits;
  }
  // Bitmaps of other depths are copied through with their own header and bits.
  StretchDib(Dest, Info, Bits, W, H);
}

QByteArray TConverter::Run(const QByteArray& AEmf, int AInch) {
  using namespace Emf;
  const TReader Head(AEmf.constData(), AEmf.size());
  // At least 88 bytes, a header record type at 0 and the signature at 40; anything else gives an
  // empty result.
  if (AEmf.size() < 88 || Head.U32(0) != EMR_HEADER || Head.U32(40) != Signature) return {};
  // The bounds rectangle fills the window origin and extent and the placeable header, so WMF units
  // equal the EMF's bounds units.
  const QRect Bounds(QPoint(Head.I32(8), Head.I32(12)), QPoint(Head.I32(16), Head.I32(20)));
  Emit(META_SETMAPMODE, [](TLeBytes& O) { O.U16(8), O.U16(0); });  // MM_ANISOTROPIC
  Emit(META_SETWINDOWORG, [&](TLeBytes& O) {
    O.I16(Clamp16(Bounds.top()));
    O.I16(Clamp16(Bounds.left()));
  });
  // Inclusive bounds: (0,0)-(99,49) gives an extent of 100 by 50.
  Emit(META_SETWINDOWEXT, [&](TLeBytes& O) {
    O.I16(Clamp16(Bounds.height()));
    O.I16(Clamp16(Bounds.width()));
  });
  qsizetype At = 0;
  // Each EMF record starts with its type and its size in bytes.
  while (At + 8 <= AEmf.size()) {
    const uint32_t Type = Head.U32(At), Size = Head.U32(At + 4);
    // A size below 8, not a multiple of 4, or past the end stops the loop, and the records read so
    // far are kept.
    if (Size < 8 || Size % 4 || At + Size > AEmf.size()) break;
    const TReader R(AEmf.constData() + At, Size);
    // At moves on before the record is handled, so EMR_EOF can end the loop by setting At to the
    // end.
    At += Size;
    switch (Type) {
      // Setting At to the end stops the loop; the final clip close, EOF record and headers still
      // follow.
      case EMR_EOF: At = AEmf.size(); break;
      case EMR_SETBKMODE:
        FBkMode = uint16_t(R.U32(8));
        Emit(META_SETBKMODE, [&](TLeBytes& O) { O.U16(FBkMode), O.U16(0); });
        break;
      case EMR_SETPOLYFILLMODE:
        FFillMode = uint16_t(R.U32(8));
        Emit(META_SETPOLYFILLMODE, [&](TLeBytes& O) { O.U16(FFillMode), O.U16(0); });
        break;
      case EMR_SETTEXTALIGN:
        FTextAlign = uint16_t(R.U32(8));
        Emit(META_SETTEXTALIGN, [&](TLeBytes& O) { O.U16(FTextAlign), O.U16(0); });
        break;
      case EMR_SETTEXTCOLOR:
        FTextColor = R.U32(8);
        Emit(META_SETTEXTCOLOR, [&](TLeBytes& O) { O.U32(*FTextColor); });
        break;
      case EMR_SETBKCOLOR:
        Emit(META_SETBKCOLOR, [&](TLeBytes& O) { O.U32(R.U32(8)); });
        break;
      case EMR_SAVEDC:
      case EMR_RESTOREDC:
        // The picture's own bracket; clips are handled by ClipTo.
        break;
      case EMR_CREATEPEN:
      case EMR_EXTCREATEPEN: {
        const bool Ext = Type == EMR_EXTCREATEPEN;
        const uint32_t Style = Ext ? R.U32(28) : R.U32(12);
        const int32_t Width = Ext ? R.I32(32) : R.I32(16);
        const uint32_t Color = Ext ? R.U32(40) : R.U32(24);
        const uint16_t Slot = NewSlot();
        // User dash patterns have no WMF form: a dashed line stands in.
        const uint16_t Base = uint16_t((Style & 0xF) == PS_USERSTYLE ? uint32_t(PS_DASH) : (Style & 0xF));
        Emit(META_CREATEPENINDIRECT, [&](TLeBytes& O) {
          // The low four bits are the line style; the bits kept by 0xFF00 pass through as they
          // are.
          O.U16(uint16_t(Base | (Style & 0xFF00)));
          O.I16(Clamp16(Width));
          O.I16(0);
          O.U32(Color);
        });
        MapHandle(R.U32(8), Slot);
        break;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        const uint16_t Slot = NewSlot();
        Emit(META_CREATEBRUSHINDIRECT, [&](TLeBytes& O) {
          // Style, colour and hatch come from offsets 12, 16 and 20; the hatch is cut to 16 bits.
          O.U16(uint16_t(R.U32(12)));
          O.U32(R.U32(16));
          O.U16(uint16_t(R.U32(20)));
        });
        MapHandle(R.U32(8), Slot);
        break;
      }
      case EMR_EXTCREATEFONTINDIRECTW: {
        const uint16_t Slot = NewSlot();
        Emit(META_CREATEFONTINDIRECT, [&](TLeBytes& O) {
          // Height, width, escapement, orientation and weight go from 32 to 16 bits.
          for (int I = 0; I < 5; ++I) O.I16(Clamp16(R.I32(12 + 4 * I)));
          // The eight byte fields at 32 to 39, taken one byte at a time as the low byte of each
          // 16-bit read.
          for (int I = 0; I < 8; ++I) O.U8(uint8_t(R.U16(32 + I) & 0xFF));
          // The face name in 8 bits; characters outside Latin-1 become '?'.
          QByteArray Face;
          for (int I = 0; I < 31; ++I) {
            const uint16_t C = R.U16(40 + 2 * I);
            if (!C) break;
            Face.append(C < 256 ? char(C) : '?');
          }
          // At most 31 characters, padded to 32 bytes, so the name always ends in a zero.
          Face.resize(32, '\0');
          O.Bytes(Face);
        });
        MapHandle(R.U32(8), Slot);
        break;
      }
      case EMR_SELECTOBJECT: {
        const uint32_t H = R.U32(8);
        // A handle that was never created, or was already deleted, is ignored.
        const auto Slot = SlotOf(H);
        if (!Slot) break;
        Select(*Slot);
        // Which kind it was, from what was created under that handle.
        const bool IsStock = (H & StockObject) != 0;
        // For stock handles the low byte 6 to 8 is taken as a pen and any other as a brush;
        // created handles use FKinds.
        const char Kind = IsStock ? ((H & 0xFF) >= 6 && (H & 0xFF) <= 8 ? 'P' : 'B')
                                  : (FKinds.count(H) ? FKinds[H] : '\0');
        if (Kind == 'P') FPen = *Slot;
        if (Kind == 'B') FBrush = *Slot;
        if (Kind == 'F') FFont = *Slot;
        break;
      }
      case EMR_DELETEOBJECT: {
        const auto It = FMap.find(R.U32(8));
        if (It == FMap.end()) break;
        const uint16_t Slot = It->second;
        Emit(META_DELETEOBJECT, [&](TLeBytes& O) { O.U16(Slot); });
        // The slot becomes free for NewSlot, and any remembered selection of it is dropped so
        // Reselect will not select a deleted object.
        FSlots[Slot] = false;
        for (auto* S : {&FPen, &FBrush, &FFont})
          if (*S == Slot) S->reset();
        FMap.erase(It);
        break;
      }
      case EMR_POLYGON16: case EMR_POLYGON: case EMR_POLYLINE16: case EMR_POLYLINE:
      case EMR_POLYLINETO16: case EMR_POLYLINETO: case EMR_POLYBEZIERTO16: case EMR_POLYBEZIERTO:
        Figure(R, Type);
        break;
      case EMR_POLYPOLYGON16:
      case EMR_POLYPOLYGON:
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYLINE: {
        const bool Short = Type == EMR_POLYPOLYGON16 || Type == EMR_POLYPOLYLINE16;
        // N is capped by a quarter of the record size; the points start after the N counts at 32 +
        // 4N.
        const uint32_t N = std::min<uint32_t>(R.U32(24), uint32_t(R.Size() / 4));
        qsizetype P = 32 + qsizetype(N) * 4;
        QList<QPolygon> Polys;
        for (uint32_t I = 0; I < N; ++I) {
          // P is shared across polygons, so each polygon continues where the previous one ended;
          // reads stop at the record end.
          const uint32_t Count = std::min<uint32_t>(R.U32(32 + 4 * I), uint32_t(R.Size() / 4));
          QPolygon Poly;
          for (uint32_t K = 0; K < Count && P < R.Size(); ++K, P += Short ? 4 : 8)
            Poly << (Short ? QPoint(R.I16(P), R.I16(P + 2)) : QPoint(R.I32(P), R.I32(P + 4)));
          Polys << Poly;
        }
        if (Type == EMR_POLYPOLYGON16 || Type == EMR_POLYPOLYGON)
          PolyPolygon(Polys);
        else
          for (const QPolygon& Poly : Polys) Polyline(Poly);
        break;
      }
      case EMR_RECTANGLE:
      case EMR_ELLIPSE:
        Emit(Type == EMR_RECTANGLE ? META_RECTANGLE : META_ELLIPSE, [&](TLeBytes& O) {
          // EMF gives left, top, right, bottom at 8 to 20; the record takes them reversed.
          O.I16(Clamp16(R.I32(20)));
          O.I16(Clamp16(R.I32(16)));
          O.I16(Clamp16(R.I32(12)));
          O.I16(Clamp16(R.I32(8)));
        });
        break;
      case EMR_BEGINPATH:
        FInPath = true;
        FPath.clear();
        break;
      case EMR_MOVETOEX:
        FCurrent = QPoint(R.I32(8), R.I32(12));
        // A move starts a new figure whose first point is the current point.
        if (FInPath) FPath.push_back({QPolygon({FCurrent}), false});
        break;
      case EMR_LINETO:
        FCurrent = QPoint(R.I32(8), R.I32(12));
        if (FInPath && !FPath.empty()) FPath.back().Points << FCurrent;
        break;
      case EMR_CLOSEFIGURE:
        if (FInPath && !FPath.empty()) {
          FPath.back().Closed = true;
          // Closing moves the current point back to the figure's start.
          FCurrent = FPath.back().Points.first();
        }
        break;
      case EMR_ENDPATH:
        FInPath = false;
        break;
      case EMR_FILLPATH:
      case EMR_STROKEPATH:
      case EMR_STROKEANDFILLPATH:
        PathDone(Type);
        FPath.clear();
        break;
      case EMR_SELECTCLIPPATH: {
        QRect B;
        // A path clip becomes the bounding rectangle of all figures; the path is used up.
        for (const TFigure& F : FPath) B |= F.Points.boundingRect();
        ClipTo(B);
        FPath.clear();
        break;
      }
      case EMR_EXTSELECTCLIPRGN: {
        // A region size of 0 means no region: the clip is removed.
        if (R.U32(8) == 0) {
          ClipTo(std::nullopt);
          break;
        }
        // The region's bounds, exclusive at right and bottom.
        ClipTo(QRect(QPoint(R.I32(32), R.I32(36)), QPoint(R.I32(40), R.I32(44))));
        break;
      }
      case EMR_INTERSECTCLIPRECT:
        ClipTo(QRect(QPoint(R.I32(8), R.I32(12)), QPoint(R.I32(16), R.I32(20))));
        break;
      case EMR_EXTTEXTOUTW: {
        const int32_t X = R.I32(36), Y = R.I32(40);
        // Offsets 36 to 72 are the text part of the record: reference point, count, string offset
        // and advance offset, all relative to the record start.
        const uint32_t Chars = std::min<uint32_t>(R.U32(44), uint32_t(R.Size() / 2));
        const uint32_t OffString = R.U32(48), OffDx = R.U32(72);
        QByteArray Text;
        std::vector<int16_t> Dx;
        for (uint32_t I = 0; I < Chars; ++I) {
          const uint16_t C = R.U16(OffString + 2 * I);
          const int32_t D = OffDx ? R.I32(OffDx + 4 * I) : 0;
          // A surrogate pair is one character here.
          if (C >= 0xDC00 && C < 0xE000) {
            // A low surrogate is dropped and its advance added to the previous character's, so a
            // pair becomes one character ('?') with both advances.
            if (!Dx.empty()) Dx.back() = Clamp16(Dx.back() + D);
            continue;
          }
          // WMF text is 8-bit: any code unit of 256 or more becomes '?'.
          Text.append(C < 256 ? char(C) : '?');
          Dx.push_back(Clamp16(D));
        }
        if (Text.isEmpty()) break;
        Emit(META_EXTTEXTOUT, [&](TLeBytes& O) {
          O.I16(Clamp16(Y));
          O.I16(Clamp16(X));
          // The stored count is the unpadded length; the pad byte only keeps the record a whole
          // number of words.
          O.I16(int16_t(Text.size()));
          O.U16(0);
          QByteArray T = Text;
          if (T.size() % 2) T.append('\0');
          O.Bytes(T);
          // Advances are written only when the EMF gave them; otherwise the record ends after the
          // text.
          if (OffDx)
            for (int16_t D : Dx) O.I16(D);
        });
        break;
      }
      case EMR_STRETCHDIBITS:
      case EMR_ALPHABLEND:
        Bitmap(R, Type);
        break;
      default:
        break;
    }
    // The kind is recorded under the EMF handle, replacing an earlier kind when a handle is
    // reused, so a later select knows which current object it changes.
    if (Type == EMR_CREATEPEN || Type == EMR_EXTCREATEPEN) FKinds[R.U32(8)] = 'P';
    if (Type == EMR_CREATEBRUSHINDIRECT) FKinds[R.U32(8)] = 'B';
    if (Type == EMR_EXTCREATEFONTINDIRECTW) FKinds[R.U32(8)] = 'F';
  }
  // Closes an open clip so every META_SAVEDC has its restore before EOF.
  ClipTo(std::nullopt);
  Record(META_EOF, {});

  // Headers: placeable (22 bytes), then the standard one (9 words).
  QByteArray Out;
  TLeBytes O(Out);
  O.U32(0x9AC6CDD7);
  O.U16(0);
  O.I16(Clamp16(Bounds.left()));
  O.I16(Clamp16(Bounds.top()));
  // The placeable header's right and bottom are exclusive, hence the +1 on inclusive bounds.
  O.I16(Clamp16(Bounds.right() + 1));
  O.I16(Clamp16(Bounds.bottom() + 1));
  O.U16(uint16_t(AInch));
  O.U32(0);
  uint16_t Sum = 0;
  // The checksum is the XOR of the ten 16-bit words written so far (20 bytes).
  for (int I = 0; I < 10; ++I) Sum ^= uint16_t(uchar(Out[2 * I]) | (uchar(Out[2 * I + 1]) << 8));
  O.U16(Sum);
  O.U16(1);  // memory metafile
  O.U16(9);
  O.U16(0x0300);
  // The file size in words counts the 9-word standard header and the body, not the placeable
  // header.
  O.U32(uint32_t(9 + FBody.size() / 2));
  // At least 1 even when the table stayed empty.
  O.U16(std::max<uint16_t>(FMaxObjects, 1));
  O.U32(FMaxRecord);
  O.U16(0);
  Out.append(FBody);
  return Out;
}

}  // namespace

// Each call uses a fresh converter, so no state is carried between conversions.
QByteArray WmfFromEmf(const QByteArray& AEmf, int AInch) {
  TConverter C;
  return C.Run(AEmf, AInch);
}
