/*
 * Tests the picture classes: bitmaps, metafiles and the picture that wraps either one. It checks
 * that their bytes survive component streaming in both binary and text form, and that empty
 * graphics are not written. It also covers bytes that do not decode, malformed or truncated
 * streams, change notifications, Assign, sizes read from metafile headers, transparent drawing,
 * and loading and saving files. TPictureHolder publishes the three graphics as object properties
 * so the streaming functions reach them. Helpers build a sample image, encoded images and
 * hand-made metafile headers.
 */
#include "platform/Canvas.h"
#include "platform/ObjectText.h"
#include "platform/Pictures.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <memory>

namespace {

// A component owning the three kinds of picture objects.
class TPictureHolder : public TComponent {
  T_CLASS(TPictureHolder)
 public:
  using TComponent::TComponent;
  TBitmap* Bitmap() const { return FBitmap.get(); }
  TMetafile* Metafile() const { return FMetafile.get(); }
  TPicture* Picture() const { return FPicture.get(); }

 private:
  // Each holder creates its three graphics when it is built, so the getters never return null and
  // a fresh holder always has objects for the streamed data to go into.
  std::unique_ptr<TBitmap> FBitmap = std::make_unique<TBitmap>();
  std::unique_ptr<TMetafile> FMetafile = std::make_unique<TMetafile>();
  std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();
};

}  // namespace

const TClassInfo& TPictureHolder::StaticClassInfo() {
  // The property names given here are the prefixes the text form shows, such as "Bitmap.Data",
  // which emptyIsNotWritten looks for.
  static const TClassInfo Info =
      TClassBuilder<TPictureHolder>("TPictureHolder", &TComponent::StaticClassInfo())
          .Object("Bitmap", &TPictureHolder::Bitmap)
          .Object("Metafile", &TPictureHolder::Metafile)
          .Object("Picture", &TPictureHolder::Picture)
          .Creatable()
          .Build();
  return Info;
}

namespace {

// A 3 x 2 image with a distinct colour in every pixel.
QImage Sample() {
  QImage Img(3, 2, QImage::Format_ARGB32);
  const QRgb Colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080, 0xFF102030, 0xFFFFFFFF};
  // The index runs across each row first: I % 3 is the column and I / 3 the row, so I = 4 puts
  // 0xFF102030 at (1, 1).
  for (int I = 0; I < 6; ++I) Img.setPixel(I % 3, I / 3, Colors[I]);
  return Img;
}

QByteArray Encoded(const QImage& Img, const char* Format) {
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  Img.save(&Buf, Format);
  return Bytes;
}

void Put32(QByteArray& B, int Offset, uint32_t V) {
  qToLittleEndian(V, B.data() + Offset);
}

// An enhanced metafile header whose frame is W x H hundredths of a millimetre.
QByteArray Emf(int W, int H) {
  // The header is a 108-byte block. It holds a record type of 1 and a size of 108, then the
  // frame's right and bottom at offsets 32 and 36 with left and top left at zero, then a signature
  // word at offset 40.
  QByteArray B(108, '\0');
  Put32(B, 0, 1);
  Put32(B, 4, 108);
  Put32(B, 32, static_cast<uint32_t>(W));
  Put32(B, 36, static_cast<uint32_t>(H));
  Put32(B, 40, 0x464D4520);
  return B;
}

// A placeable Windows metafile header with a bounding box of W x H units.
QByteArray PlaceableWmf(int W, int H, int Inch) {
  // The key sits at offset 0. The bounding box's right and bottom are signed 16-bit values at 10
  // and 12, with left and top at zero. Units per inch are at 14, so PlaceableWmf(1440, 720, 1440)
  // describes a box one inch by half an inch.
  QByteArray B(40, '\0');
  Put32(B, 0, 0x9AC6CDD7);
  qToLittleEndian<int16_t>(static_cast<int16_t>(W), B.data() + 10);
  qToLittleEndian<int16_t>(static_cast<int16_t>(H), B.data() + 12);
  qToLittleEndian<uint16_t>(static_cast<uint16_t>(Inch), B.data() + 14);
  return B;
}

// Writes Src and reads it into a fresh holder, through the text form when asked.
std::unique_ptr<TPictureHolder> RoundTrip(TPictureHolder& Src, bool ViaText) {
  QByteArray Data = ComponentToBinary(&Src);
  // Converting to text and back means both the binary and the text reader must carry the same
  // bytes.
  if (ViaText) Data = ObjectTextToBinary(ObjectBinaryToText(Data));
  auto Dst = std::make_unique<TPictureHolder>();
  ComponentFromBinary(Data, Dst.get());
  return Dst;
}

QImage DrawOnWhite(const TGraphic& G, const QRect& Rect) {
  // The canvas starts all white, so any pixel the graphic does not paint stays white; badBytes
  // relies on this.
  QImage Img(8, 8, QImage::Format_RGB32);
  Img.fill(Qt::white);
  TCanvas C;
  C.BeginPaint(&Img);
  G.Draw(&C, Rect);
  C.EndPaint();
  return Img;
}

}  // namespace

class TestPictures : public QObject {
  Q_OBJECT

 private slots:
  void roundTrip_data() {
    QTest::addColumn<bool>("ViaText");
    QTest::newRow("binary") << false;
    QTest::newRow("text") << true;
  }
  void roundTrip() {
    QFETCH(bool, ViaText);
    TPictureHolder Src;
    const QByteArray Png = Encoded(Sample(), "PNG");
    Src.Bitmap()->LoadFromBytes(Png);
    Src.Metafile()->LoadFromBytes(Emf(2540, 1270));
    Src.Picture()->Bitmap()->LoadFromBytes(Encoded(Sample(), "BMP"));

    auto Dst = RoundTrip(Src, ViaText);
    // The bitmap's bytes must come back unchanged, PNG encoding included, and not re-encoded.
    QCOMPARE(Dst->Bitmap()->Data(), Png);
    QCOMPARE(Dst->Bitmap()->Image(), Sample());
    QCOMPARE(Dst->Metafile()->Data(), Emf(2540, 1270));
    QVERIFY(Dst->Picture()->Graphic());
    QCOMPARE(Dst->Picture()->Graphic()->ClassName(), QStringLiteral("TBitmap"));
    QCOMPARE(Dst->Picture()->Graphic()->Data(), Src.Picture()->Graphic()->Data());
    QCOMPARE(Dst->Picture()->Graphic()->Image(), Sample());

    // A picture holding a metafile comes back as a metafile.
    Src.Picture()->SetGraphic(Src.Metafile());
    Dst = RoundTrip(Src, ViaText);
    QCOMPARE(Dst->Picture()->Graphic()->ClassName(), QStringLiteral("TMetafile"));
    QCOMPARE(Dst->Picture()->Graphic()->Data(), Emf(2540, 1270));
    // The frame of 2540 hundredths of a millimetre is one inch, which gives 96 pixels.
    QCOMPARE(Dst->Picture()->Width(), 96);
  }

  void emptyIsNotWritten() {
    TPictureHolder Src;
    // A picture with an empty graphic counts as empty too.
    Src.Picture()->Bitmap();
    const QByteArray Binary = ComponentToBinary(&Src);
    QVERIFY(!Binary.contains("Data"));
    QVERIFY(!ObjectBinaryToText(Binary).contains("Data"));

    // Only the bitmap now has bytes, so only its property path may appear in the text.
    Src.Bitmap()->LoadFromBytes("x");
    const QByteArray Text = ObjectBinaryToText(ComponentToBinary(&Src));
    QVERIFY(Text.contains("Bitmap.Data"));
    QVERIFY(!Text.contains("Picture.Data"));
    QVERIFY(!Text.contains("Metafile.Data"));
  }

  // Bytes that do not decode are kept, but give no image, no size and no drawing.
  void badBytes_data() {
    QTest::addColumn<QByteArray>("Bytes");
    QTest::newRow("garbage") << QByteArray("not a picture at all");
    QTest::newRow("truncated png") << Encoded(Sample(), "PNG").left(30);
    QTest::newRow("one byte") << QByteArray("\x89");
    // A metafile header is not an image format the bitmap decodes, so its bytes count as bad here.
    QTest::newRow("emf in a bitmap") << Emf(2540, 1270);
  }
  void badBytes() {
    QFETCH(QByteArray, Bytes);
    TPictureHolder Src;
    Src.Bitmap()->LoadFromBytes(Bytes);
    QVERIFY(!Src.Bitmap()->Empty());
    QVERIFY(Src.Bitmap()->Image().isNull());
    QCOMPARE(Src.Bitmap()->Width(), 0);
    QCOMPARE(Src.Bitmap()->Height(), 0);
    const QImage Img = DrawOnWhite(*Src.Bitmap(), QRect(0, 0, 8, 8));
    QCOMPARE(Img.pixel(4, 4), qRgb(255, 255, 255));

    // Bytes that do not decode must still survive the text form byte for byte.
    auto Dst = RoundTrip(Src, true);
    QCOMPARE(Dst->Bitmap()->Data(), Bytes);
  }

  // A malformed picture record leaves the picture empty; a truncated stream
  // is refused with a read error.
  void badPictureData_data() {
    QTest::addColumn<QByteArray>("Replacement");
    // Each replacement is 8 bytes long, the same as the length byte plus "TBitmap", so the
    // stream's length and every later offset stay the same. "\xFF" claims a 255-byte name that
    // runs past the data, and "\x00" gives a zero-length name.
    QTest::newRow("unknown class") << QByteArray("\x07TBogus!");
    QTest::newRow("name beyond the data") << QByteArray("\xFFTBitmap");
    // The length is given explicitly because the bytes start with a zero.
    QTest::newRow("no name") << QByteArray("\x00TBitmap", 8);
  }
  void badPictureData() {
    QFETCH(QByteArray, Replacement);
    TPictureHolder Src;
    Src.Picture()->Bitmap()->LoadFromBytes("abc");
    QByteArray Data = ComponentToBinary(&Src);
    const qsizetype At = Data.indexOf(QByteArray("\x07TBitmap"));
    QVERIFY(At > 0);
    Data.replace(At, Replacement.size(), Replacement);
    TPictureHolder Dst;
    // Dst starts with a graphic, so the check shows that a bad record clears it rather than
    // leaving the old one in place.
    Dst.Picture()->Bitmap()->LoadFromBytes("old");
    ComponentFromBinary(Data, &Dst);
    QVERIFY(!Dst.Picture()->Graphic());
  }
  void truncatedStream() {
    TPictureHolder Src;
    Src.Bitmap()->LoadFromBytes(Encoded(Sample(), "PNG"));
    const QByteArray Data = ComponentToBinary(&Src);
    TPictureHolder Dst;
    // Dropping the last 20 bytes cuts the stream inside the bitmap's data.
    QVERIFY_THROWS_EXCEPTION(EReadError, ComponentFromBinary(Data.left(Data.size() - 20), &Dst));
  }

  void onChange() {
    TBitmap B;
    int Count = 0;
    TPersistent* Sender = nullptr;
    B.OnChange = [&](TPersistent* S) {
      ++Count;
      Sender = S;
    };
    B.LoadFromBytes("abc");
    QCOMPARE(Count, 1);
    QCOMPARE(Sender, &B);
    // Loading the same bytes again, and setting transparency to the value it already has, must not
    // notify.
    B.LoadFromBytes("abc");
    B.SetTransparent(false);
    QCOMPARE(Count, 1);
    B.SetTransparent(true);
    QCOMPARE(Count, 2);
    // Assigning null empties the bitmap and resets transparency, with a single notification.
    B.Assign(nullptr);
    QCOMPARE(Count, 3);
    QVERIFY(B.Empty());
    QVERIFY(!B.Transparent());

    TPicture P;
    int PCount = 0;
    P.OnChange = [&](TPersistent* S) {
      ++PCount;
      QCOMPARE(S, &P);
    };
    TBitmap* PB = P.Bitmap();  // a new graphic
    QCOMPARE(PCount, 1);
    QCOMPARE(P.Bitmap(), PB);  // already a bitmap: unchanged
    QCOMPARE(PCount, 1);
    // A change inside the graphic reaches the picture's handler, with the picture as sender.
    PB->SetImage(Sample());  // a change inside the graphic
    QCOMPARE(PCount, 2);
    P.SetGraphic(nullptr);
    QCOMPARE(PCount, 3);
    // The graphic is already null, so this is no change and there is no notification.
    P.SetGraphic(nullptr);
    QCOMPARE(PCount, 3);
  }

  // Assign copies; the copies stay independent of their source.
  void assignCopies() {
    TPicture Src;
    Src.Bitmap()->SetImage(Sample());
    Src.Graphic()->SetTransparent(true);
    TPicture Dst;
    Dst.Assign(&Src);
    QVERIFY(Dst.Graphic() != Src.Graphic());
    QCOMPARE(Dst.Graphic()->Data(), Src.Graphic()->Data());
    QVERIFY(Dst.Graphic()->Transparent());
    // Changing the source afterwards must leave the copy's image alone, which proves the bytes
    // were copied.
    Src.Bitmap()->LoadFromBytes("other");
    QCOMPARE(Dst.Graphic()->Image(), Sample());

    TBitmap B;
    B.Assign(&Dst);  // a picture gives its graphic
    QCOMPARE(B.Image(), Sample());
    QVERIFY(B.Transparent());

    TMetafile M;
    M.LoadFromBytes(Emf(100, 100));
    // Metafile bytes that do not decode as an image leave the bitmap empty. Assigning a bitmap to
    // a metafile has no conversion and throws.
    B.Assign(&M);  // a metafile that does not decode leaves no picture
    QVERIFY(B.Empty());
    QVERIFY_THROWS_EXCEPTION(EConvertError, M.Assign(&B));
    Dst.Assign(nullptr);
    QVERIFY(Dst.Empty());
  }

  void metafileSizes_data() {
    QTest::addColumn<QByteArray>("Bytes");
    QTest::addColumn<QSize>("Size");
    // At 96 pixels per inch, 2540 hundredths of a millimetre (one inch) gives 96, and 1270 gives
    // 48. A zero width makes both sizes zero.
    QTest::newRow("emf") << Emf(2540, 1270) << QSize(96, 48);
    QTest::newRow("emf empty frame") << Emf(0, 1270) << QSize(0, 0);
    QTest::newRow("placeable wmf") << PlaceableWmf(1440, 720, 1440) << QSize(96, 48);
    QTest::newRow("placeable wmf, no inch") << PlaceableWmf(1440, 720, 0) << QSize(0, 0);
    // Image bytes held by a metafile take the decoded image's size.
    QTest::newRow("png") << Encoded(Sample(), "PNG") << QSize(3, 2);
    QTest::newRow("garbage") << QByteArray("garbage") << QSize(0, 0);
  }
  void metafileSizes() {
    QFETCH(QByteArray, Bytes);
    QFETCH(QSize, Size);
    TMetafile M;
    M.LoadFromBytes(Bytes);
    QCOMPARE(QSize(M.Width(), M.Height()), Size);
  }

  void transparentBitmap() {
    // Bottom-left pixel red: every red pixel is left out.
    QImage Img(2, 2, QImage::Format_RGB32);
    Img.fill(Qt::blue);
    Img.setPixel(0, 1, qRgb(255, 0, 0));
    // The transparent colour is taken from the bottom-left pixel (0, 1). Pixel (1, 0) has the same
    // red, so it is left out too, while the blue pixels are still drawn.
    Img.setPixel(1, 0, qRgb(255, 0, 0));
    TBitmap B;
    B.SetImage(Img);
    QImage Out = DrawOnWhite(B, QRect(0, 0, 2, 2));
    QCOMPARE(Out.pixel(1, 0), qRgb(255, 0, 0));
    B.SetTransparent(true);
    Out = DrawOnWhite(B, QRect(0, 0, 2, 2));
    QCOMPARE(Out.pixel(0, 0), qRgb(0, 0, 255));
    QCOMPARE(Out.pixel(1, 0), qRgb(255, 255, 255));
    QCOMPARE(Out.pixel(0, 1), qRgb(255, 255, 255));
  }

  void files() {
    QTemporaryDir Dir;
    const QString Png = Dir.filePath("a.png");
    const QString Emf1 = Dir.filePath("a.emf");
    const QString Junk = Dir.filePath("a.bin");
    TBitmap B;
    B.SetImage(Sample());
    QVERIFY(B.SaveToFile(Png));
    TMetafile M;
    M.LoadFromBytes(Emf(2540, 2540));
    QVERIFY(M.SaveToFile(Emf1));
    TBitmap Junky;
    Junky.LoadFromBytes("junk");
    // Bytes that do not decode are still written to the file unchanged.
    QVERIFY(Junky.SaveToFile(Junk));

    TPicture P;
    QVERIFY(P.LoadFromFile(Png));
    QCOMPARE(P.Graphic()->ClassName(), QStringLiteral("TBitmap"));
    QCOMPARE(P.Graphic()->Image(), Sample());
    QVERIFY(P.LoadFromFile(Emf1));
    QCOMPARE(P.Graphic()->ClassName(), QStringLiteral("TMetafile"));
    QCOMPARE(P.Width(), 96);
    // Unreadable or unknown files leave the picture as it was.
    QVERIFY(!P.LoadFromFile(Junk));
    QVERIFY(!P.LoadFromFile(Dir.filePath("missing")));
    QCOMPARE(P.Graphic()->ClassName(), QStringLiteral("TMetafile"));

    TBitmap Loaded;
    QVERIFY(Loaded.LoadFromFile(Png));
    QCOMPARE(Loaded.Data(), B.Data());
    // A failed load keeps the bitmap's earlier bytes.
    QVERIFY(!Loaded.LoadFromFile(Dir.filePath("missing")));
    QCOMPARE(Loaded.Data(), B.Data());
  }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
