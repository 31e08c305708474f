/*
 * Keeps a graphic's encoded bytes and derives its decoded image and pixel size from them, sniffing
 * metafile headers by hand. A TGraphic holds raw bytes in FData and fills the FImage and FSize
 * caches lazily, on the first Image() or Size() call. Every change of bytes resets both caches and
 * then calls Changed, which a TPicture hooks to raise its own OnChange. TBitmap re-encodes images
 * from other graphic classes as PNG, and TMetafile reads EMF and WMF sizes from their headers.
 * TPicture chooses which graphic class to create from a file's bytes, or from the class name
 * written in front of them in a stream.
 */
#include "platform/Pictures.h"

#include "platform/Canvas.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cstring>

namespace {

// Reads a little-endian T at Offset; memcpy avoids any alignment demand on the byte data. The
// caller must already have checked that Offset + sizeof(T) bytes exist, which each Is... test
// below does with its size check first.
template <class T>
T LE(const QByteArray& Bytes, qsizetype Offset) {
  T V;
  std::memcpy(&V, Bytes.constData() + Offset, sizeof(T));
  return qFromLittleEndian(V);
}

constexpr uint32_t EmfHeaderType = 1;
constexpr uint32_t EmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t WmfPlaceableKey = 0x9AC6CDD7;

// 44 bytes are needed so that the 4-byte read at offset 40 stays inside the array; both the record
// type at the start and the signature must match.
bool IsEmf(const QByteArray& B) {
  return B.size() >= 44 && LE<uint32_t>(B, 0) == EmfHeaderType &&
         LE<uint32_t>(B, 40) == EmfSignature;
}

// Only the key at offset 0 is tested, but bytes shorter than 22 are refused, which keeps
// TMetafile::DecodeSize's header reads (up to offset 15) in bounds.
bool IsPlaceableWmf(const QByteArray& B) {
  return B.size() >= 22 && LE<uint32_t>(B, 0) == WmfPlaceableKey;
}

// The 18-byte minimum covers the three 16-bit fields read here at offsets 0, 2 and 4; all three
// must hold one of the listed values.
bool IsPlainWmf(const QByteArray& B) {
  if (B.size() < 18) return false;
  const uint16_t Type = LE<uint16_t>(B, 0);
  const uint16_t HeaderWords = LE<uint16_t>(B, 2);
  const uint16_t Version = LE<uint16_t>(B, 4);
  return (Type == 1 || Type == 2) && HeaderWords == 9 && (Version == 0x0300 || Version == 0x0100);
}

// Empty when Qt recognises no image format in the bytes; QImageReader::imageFormat inspects the
// device's content, not a file name.
QByteArray ReaderFormat(const QByteArray& Bytes) {
  QBuffer Buf;
  Buf.setData(Bytes);
  Buf.open(QIODevice::ReadOnly);
  return QImageReader::imageFormat(&Buf);
}

// A null stream gives an empty array, which LoadFromBytes treats as emptying the graphic.
QByteArray ReadAll(QIODevice* Stream) {
  return Stream ? Stream->readAll() : QByteArray();
}

// PNG bytes of Image; empty for a null image.
QByteArray EncodePng(const QImage& Image) {
  QByteArray Bytes;
  if (Image.isNull()) return Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  Image.save(&Buf, "PNG");
  return Bytes;
}

}  // namespace

// Used by Image(), which yields no image for such bytes, and by TPicture::LoadFromFile to choose
// TMetafile.
bool IsMetafileData(const QByteArray& Bytes) {
  return IsEmf(Bytes) || IsPlaceableWmf(Bytes) || IsPlainWmf(Bytes);
}

// ---------------------------------------------------------------- TGraphic

const TClassInfo& TGraphic::StaticClassInfo() {
  // Built once, on the first call; chaining to TPersistent's info lets the Assign methods tell
  // classes apart by comparing ClassInfo pointers.
  static const TClassInfo Info =
      TClassBuilder<TGraphic>("TGraphic", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

TGraphic::TGraphic() = default;
TGraphic::~TGraphic() = default;

// OnChange may be unset, so it is tested before it is called.
void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

void TGraphic::SetTransparent(bool Value) {
  // An equal value returns early, so OnChange fires only on a real change.
  if (FTransparent == Value) return;
  FTransparent = Value;
  Changed();
}

void TGraphic::LoadFromBytes(const QByteArray& Bytes) {
  // Loading the same bytes again keeps both caches and fires nothing.
  if (Bytes == FData) return;
  FData = Bytes;
  // Both caches are reset so that the next Image() or Size() works from the new bytes.
  FImage.reset();
  FSize.reset();
  Changed();
}

QSize TGraphic::DecodeSize() const {
  QBuffer Buf;
  Buf.setData(FData);
  Buf.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buf);
  // Bytes in no format Qt can read report 0 x 0 without a decode attempt.
  if (!Reader.canRead()) return QSize(0, 0);
  const QSize S = Reader.size();
  if (S.isValid()) return S;
  // Image() caches its decode in FImage, so a later Image() call does not decode again.
  return Image().size();  // a format that tells its size only by decoding
}

QImage TGraphic::Decode() const {
  QBuffer Buf;
  Buf.setData(FData);
  Buf.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buf);
  // The reader refuses images beyond its allocation limit with a null image.
  QImage Img = Reader.read();
  if (Img.isNull()) return Img;
  // ARGB32 lets TBitmap::Draw treat every scanline as an array of QRgb words.
  return Img.convertToFormat(QImage::Format_ARGB32);
}

const QImage& TGraphic::Image() const {
  // The result is cached even when null, so undecodable bytes are not retried until they change;
  // metafile bytes are never decoded here.
  if (!FImage) FImage = FData.isEmpty() || IsMetafileData(FData) ? QImage() : Decode();
  return *FImage;
}

QSize TGraphic::Size() const {
  if (!FSize) {
    const QSize S = FData.isEmpty() ? QSize(0, 0) : DecodeSize();
    // Any invalid size is stored as 0 x 0, so Width() and Height() never report a negative value.
    FSize = S.isValid() ? S : QSize(0, 0);
  }
  return *FSize;
}

bool TGraphic::LoadFromFile(const QString& FileName) {
  QFile F(FileName);
  // An unopenable file leaves the graphic as it was; a readable empty file empties it through
  // LoadFromBytes.
  if (!F.open(QIODevice::ReadOnly)) return false;
  LoadFromBytes(F.readAll());
  return true;
}

bool TGraphic::SaveToFile(const QString& FileName) const {
  QFile F(FileName);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // True only when the device accepted every byte.
  return F.write(FData) == FData.size();
}

void TGraphic::LoadFromStream(QIODevice* Stream) {
  LoadFromBytes(ReadAll(Stream));
}

void TGraphic::SaveToStream(QIODevice* Stream) const {
  // A null stream is ignored.
  if (Stream) Stream->write(FData);
}

void TGraphic::Assign(const TPersistent* Source) {
  // Assigning to itself would otherwise compare and copy its own fields.
  if (Source == this) return;
  if (!Source) {
    // Nothing fires when the graphic is already empty and opaque.
    if (FData.isEmpty() && !FTransparent) return;
    FData.clear();
    FTransparent = false;
    FImage.reset();
    FSize.reset();
    Changed();
    return;
  }
  if (auto* P = dynamic_cast<const TPicture*>(Source)) {
    // Recurses with the picture's graphic, which is null for an empty picture and so empties this
    // one.
    Assign(P->Graphic());
    return;
  }
  auto* G = dynamic_cast<const TGraphic*>(Source);
  // The class comparison is exact: a TBitmap does not take a TMetafile's bytes here, and such
  // sources fall through to TPersistent::Assign.
  if (G && G->ClassInfo() == ClassInfo()) {
    if (G->FData == FData && G->FTransparent == FTransparent) return;
    FData = G->FData;
    FTransparent = G->FTransparent;
    // The caches are copied too, so the source's decoded image and size are reused without a
    // second decode.
    FImage = G->FImage;
    FSize = G->FSize;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TGraphic::Draw(TCanvas* Canvas, const QRect& Rect) const {
  // A metafile has a null image, so it draws nothing here.
  if (!Canvas || Rect.isEmpty() || Image().isNull()) return;
  Canvas->StretchDraw(Rect, Image());
}

void TGraphic::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  // The filer writes "Data" only when the graphic holds bytes; both lambdas capture this, so the
  // filer must use them before the graphic is destroyed.
  Filer->DefineBinaryProperty(
      QStringLiteral("Data"), [this](QIODevice* S) { LoadFromStream(S); },
      [this](QIODevice* S) { SaveToStream(S); }, !Empty());
}

// ---------------------------------------------------------------- TBitmap

const TClassInfo& TBitmap::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TBitmap>("TBitmap", &TGraphic::StaticClassInfo()).Build();
  return Info;
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::SetImage(const QImage& Image) {
  // A null image gives empty PNG bytes and so empties the bitmap; Transparent is left unchanged.
  LoadFromBytes(EncodePng(Image));
}

void TBitmap::Assign(const TPersistent* Source) {
  auto* G = dynamic_cast<const TGraphic*>(Source);
  // Null, self, a non-graphic (including a TPicture) and a graphic of exactly this class all take
  // the base path.
  if (!G || G == this || G->ClassInfo() == ClassInfo()) {
    TGraphic::Assign(Source);
    return;
  }
  // Another kind of graphic: its decoded picture, when it has one.
  const QByteArray Bytes = EncodePng(G->Image());
  // Comparing the re-encoded bytes avoids a change notice when the result equals what is already
  // held.
  if (Bytes == FData && G->Transparent() == FTransparent) return;
  FData = Bytes;
  FTransparent = G->Transparent();
  FImage.reset();
  FSize.reset();
  Changed();
}

void TBitmap::Draw(TCanvas* Canvas, const QRect& Rect) const {
  if (!Canvas || Rect.isEmpty() || Image().isNull()) return;
  if (!FTransparent) {
    Canvas->StretchDraw(Rect, Image());
    return;
  }
  QImage Masked = Image();
  // The key is the bottom-left pixel with alpha dropped; e.g. 0xFF00FF00 gives key 0x00FF00, and a
  // pixel 0x8000FF00 then matches as well.
  const QRgb Key = Masked.pixel(0, Masked.height() - 1) & 0xFFFFFF;
  for (int Y = 0; Y < Masked.height(); ++Y) {
    // Masked is a copy, and writing through the non-const scanLine detaches it, so the cached
    // FImage is untouched; the QRgb view relies on Decode's ARGB32 format.
    auto* Line = reinterpret_cast<QRgb*>(Masked.scanLine(Y));
    for (int X = 0; X < Masked.width(); ++X)
      if ((Line[X] & 0xFFFFFF) == Key) Line[X] = 0;
  }
  Canvas->StretchDraw(Rect, Masked);
}

// ---------------------------------------------------------------- TMetafile

const TClassInfo& TMetafile::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TMetafile>("TMetafile", &TGraphic::StaticClassInfo()).Build();
  return Info;
}

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

QSize TMetafile::DecodeSize() const {
  const QByteArray& B = FData;
  if (IsEmf(B)) {
    // The frame, in hundredths of a millimetre, at 96 pixels per inch.
    const int64_t W = int64_t(LE<int32_t>(B, 32)) - LE<int32_t>(B, 24);
    const int64_t H = int64_t(LE<int32_t>(B, 36)) - LE<int32_t>(B, 28);
    if (W <= 0 || H <= 0) return QSize(0, 0);
    // Adding half the divisor rounds to the nearest pixel; the result is capped at INT32_MAX.
    return QSize(int(std::min<int64_t>((W * 96 + 1270) / 2540, INT32_MAX)),
                 int(std::min<int64_t>((H * 96 + 1270) / 2540, INT32_MAX)));
  }
  if (IsPlaceableWmf(B)) {
    // The bounding box in units of which Inch make an inch.
    const int W = LE<int16_t>(B, 10) - LE<int16_t>(B, 6);
    const int H = LE<int16_t>(B, 12) - LE<int16_t>(B, 8);
    // An Inch of 0 would divide by zero, so it gives 0 x 0.
    const int Inch = LE<uint16_t>(B, 14);
    if (W <= 0 || H <= 0 || Inch == 0) return QSize(0, 0);
    // The 16-bit differences times 96 fit an int; e.g. W = 1440 with Inch = 1440 gives (138240 +
    // 720) / 1440 = 96.
    return QSize((W * 96 + Inch / 2) / Inch, (H * 96 + Inch / 2) / Inch);
  }
  if (IsPlainWmf(B)) return QSize(0, 0);  // no size without a placeable header
  // Anything that is not EMF or WMF, such as SVG, is sized by Qt's reader.
  return TGraphic::DecodeSize();
}

// ---------------------------------------------------------------- TPicture

const TClassInfo& TPicture::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TPicture>("TPicture", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

std::unique_ptr<TGraphic> TPicture::CreateGraphic(const QString& ClassName) {
  // Names compare case-insensitively through SameText; any other name gives null.
  if (SameText(ClassName, QStringLiteral("TBitmap"))) return std::make_unique<TBitmap>();
  if (SameText(ClassName, QStringLiteral("TMetafile"))) return std::make_unique<TMetafile>();
  if (SameText(ClassName, QStringLiteral("TGraphic"))) return std::make_unique<TGraphic>();
  return nullptr;
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Nothing fires when null replaces null.
void TPicture::TakeGraphic(std::unique_ptr<TGraphic> Value) {
  if (!Value && !FGraphic) return;
  // Replacing FGraphic destroys the graphic held before.
  FGraphic = std::move(Value);
  // Overwrites any OnChange on the new graphic, so that its changes reach this picture's OnChange.
  if (FGraphic) FGraphic->OnChange = [this](TPersistent*) { Changed(); };
  Changed();
}

void TPicture::SetGraphic(const TGraphic* Value) {
  if (!Value) {
    TakeGraphic(nullptr);
    return;
  }
  // Copying its own graphic into itself is a no-op.
  if (Value == FGraphic.get()) return;
  std::unique_ptr<TGraphic> G = CreateGraphic(Value->ClassName());
  // A class that CreateGraphic does not know is still kept, as a plain TGraphic holding its bytes.
  if (!G) G = std::make_unique<TGraphic>();  // an unknown subclass: its bytes
  // G's OnChange is still unset here, so loading and Transparent fire nothing; TakeGraphic then
  // sends one change.
  G->LoadFromBytes(Value->Data());
  G->SetTransparent(Value->Transparent());
  TakeGraphic(std::move(G));
}

TBitmap* TPicture::Bitmap() {
  // The class test is exact, so a subclass of TBitmap is replaced as well, and the replacement
  // discards the old graphic's bytes.
  if (auto* B = dynamic_cast<TBitmap*>(FGraphic.get());
      B && B->ClassInfo() == &TBitmap::StaticClassInfo())
    return B;
  TakeGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

bool TPicture::LoadFromFile(const QString& FileName) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly)) return false;
  const QByteArray Bytes = F.readAll();
  std::unique_ptr<TGraphic> G;
  // The kind is decided from the bytes and never from the file extension.
  const QByteArray Format = ReaderFormat(Bytes);
  // Qt's SVG format names ("svg", "svgz") both start with "svg"; any other recognised format
  // becomes a bitmap, and an unrecognised one returns false with the picture unchanged.
  if (IsMetafileData(Bytes) || Format.startsWith("svg"))
    G = std::make_unique<TMetafile>();
  else if (!Format.isEmpty())
    G = std::make_unique<TBitmap>();
  else
    return false;
  G->LoadFromBytes(Bytes);
  TakeGraphic(std::move(G));
  return true;
}

bool TPicture::SaveToFile(const QString& FileName) const {
  // Empty() is checked first, so FGraphic is non-null when SaveToFile is called.
  return !Empty() && FGraphic->SaveToFile(FileName);
}

void TPicture::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (!Source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* P = dynamic_cast<const TPicture*>(Source)) {
    // An empty source picture passes null, which empties this one.
    SetGraphic(P->Graphic());
    return;
  }
  if (auto* G = dynamic_cast<const TGraphic*>(Source)) {
    SetGraphic(G);
    return;
  }
  TPersistent::Assign(Source);
}

void TPicture::ReadData(QIODevice* Stream) {
  const QByteArray Bytes = ReadAll(Stream);
  // The first byte is the length of the class name; e.g. a stream starting with 7 then "TBitmap"
  // has its graphic bytes from offset 8.
  const int NameLen = Bytes.isEmpty() ? 0 : static_cast<uint8_t>(Bytes[0]);
  std::unique_ptr<TGraphic> G;
  // NameLen < size guarantees the whole name lies within the bytes; a zero length or a name
  // running past the end gives no graphic.
  if (NameLen > 0 && NameLen < Bytes.size())
    G = CreateGraphic(QString::fromLatin1(Bytes.constData() + 1, NameLen));
  // A malformed or unknown graphic leaves the picture empty.
  if (G) G->LoadFromBytes(Bytes.mid(1 + NameLen));
  TakeGraphic(std::move(G));
}

void TPicture::WriteData(QIODevice* Stream) const {
  // With no graphic nothing is written; DefineProperties calls this only when the picture is not
  // Empty.
  if (!FGraphic) return;
  const QByteArray Name = FGraphic->ClassName().toLatin1();
  const char Len = static_cast<char>(Name.size());
  Stream->write(&Len, 1);
  Stream->write(Name);
  FGraphic->SaveToStream(Stream);
}

void TPicture::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  // A picture holding an empty graphic writes no "Data", so reading it back gives a picture with
  // no graphic.
  Filer->DefineBinaryProperty(
      QStringLiteral("Data"), [this](QIODevice* S) { ReadData(S); },
      [this](QIODevice* S) { WriteData(S); }, !Empty());
}
