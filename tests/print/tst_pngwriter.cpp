#include "print/PngWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <QtTest>
#include <stdexcept>

namespace {

// Opaque, transparent and half-transparent pixels in rows of different
// colours, painted on an image of AFormat.
void PaintPicture(QPainter& P, QSize ASize) {
  P.setRenderHint(QPainter::Antialiasing);
  for (int Y = 0; Y < ASize.height(); ++Y)
    P.fillRect(QRect(0, Y, ASize.width() / 2 + 1, 1), QColor::fromHsv((Y * 7) % 360, 200, 255 - Y % 200));
  P.setPen(QPen(QColor(20, 40, 200, 128), 3));
  P.drawEllipse(QRectF(0.5, 0.5, ASize.width() - 1.0, ASize.height() - 1.0));
  P.setBrush(QColor(250, 10, 90, 77));
  P.drawRect(QRectF(ASize.width() / 3.0, 0.3, ASize.width() / 3.0, ASize.height() / 2.0));
}

QImage Picture(QImage::Format AFormat, QSize ASize) {
  QImage Img(ASize, AFormat);
  Img.fill(Qt::transparent);
  Img.setDotsPerMeterX(5669);  // 144 dots per inch
  Img.setDotsPerMeterY(3780);
  QPainter P(&Img);
  PaintPicture(P, ASize);
  return Img;
}

// The same picture, a strip at a time.
TStripPainter PictureStrips(QSize ASize, QList<int>* ACalls = nullptr) {
  return [=](QImage& AStrip, int AY) {
    if (ACalls) ACalls->append(AY);
    AStrip.fill(Qt::transparent);
    QPainter P(&AStrip);
    P.translate(0, -AY);
    PaintPicture(P, ASize);
  };
}

struct THeader {
  quint32 Width = 0, Height = 0;
  int Depth = -1, ColourType = -1;
};

THeader HeaderOf(const QByteArray& APng) {
  THeader H;
  if (APng.size() < 26 || !APng.startsWith("\x89PNG\r\n\x1a\n") || APng.mid(12, 4) != "IHDR") return H;
  H.Width = qFromBigEndian<quint32>(APng.constData() + 16);
  H.Height = qFromBigEndian<quint32>(APng.constData() + 20);
  H.Depth = uchar(APng[24]);
  H.ColourType = uchar(APng[25]);
  return H;
}

// Takes the first ALimit bytes and then refuses, like a full disk.
class TShortDevice : public QIODevice {
 public:
  explicit TShortDevice(qint64 ALimit) : FLimit(ALimit) { open(QIODevice::WriteOnly); }
  QByteArray Written;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* AData, qint64 ASize) override {
    if (Written.size() + ASize > FLimit) {
      setErrorString(QStringLiteral("No space left on device"));
      return -1;
    }
    Written.append(AData, ASize);
    return ASize;
  }

 private:
  qint64 FLimit;
};

}  // namespace

class TestPngWriter : public QObject {
  Q_OBJECT
 private slots:
  // Whatever the image's format, the file is 8-bit RGBA and reads back as
  // the same straight-alpha pixels and resolution.
  void roundTrip_data() {
    QTest::addColumn<QImage>("Source");
    const QSize Size(97, 61);  // odd sizes: no row is a multiple of anything
    QTest::newRow("premultiplied") << Picture(QImage::Format_ARGB32_Premultiplied, Size);
    QTest::newRow("straight alpha") << Picture(QImage::Format_ARGB32, Size);
    QTest::newRow("opaque") << Picture(QImage::Format_RGB32, Size);
    QTest::newRow("16-bit colour") << Picture(QImage::Format_RGB16, Size);
    QTest::newRow("RGBA bytes") << Picture(QImage::Format_RGBA8888, Size);
    QTest::newRow("palette") << Picture(QImage::Format_ARGB32, Size).convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("one pixel") << Picture(QImage::Format_ARGB32_Premultiplied, QSize(1, 1));
    QTest::newRow("one column") << Picture(QImage::Format_ARGB32_Premultiplied, QSize(1, 300));
    QTest::newRow("one wide row") << Picture(QImage::Format_ARGB32_Premultiplied, QSize(5000, 1));
  }
  void roundTrip() {
    QFETCH(QImage, Source);
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    QString Error = "untouched";
    QVERIFY(WriteRgbaPng(&Out, Source, &Error));
    QCOMPARE(Error, QString("untouched"));
    const THeader H = HeaderOf(Out.data());
    QCOMPARE(H.Width, quint32(Source.width()));
    QCOMPARE(H.Height, quint32(Source.height()));
    QCOMPARE(H.Depth, 8);
    QCOMPARE(H.ColourType, 6);  // RGB and alpha
    const QImage Back = QImage::fromData(Out.data(), "PNG");
    QVERIFY(!Back.isNull());
    QCOMPARE(Back.convertToFormat(QImage::Format_ARGB32), Source.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(Back.dotsPerMeterX(), Source.dotsPerMeterX());
    QCOMPARE(Back.dotsPerMeterY(), Source.dotsPerMeterY());
  }

  // A device that refuses bytes at any point of the file gives false and its
  // own message; a missing device or image is refused before anything is written.
  void failures_data() {
    QTest::addColumn<qint64>("Limit");
    QTest::newRow("refuses the signature") << qint64(0);
    QTest::newRow("refuses the header") << qint64(20);
    QTest::newRow("refuses the pixels") << qint64(300);
  }
  void failures() {
    QFETCH(qint64, Limit);
    const QImage Source = Picture(QImage::Format_ARGB32_Premultiplied, QSize(400, 300));
    TShortDevice Device(Limit);
    QString Error;
    QVERIFY(!WriteRgbaPng(&Device, Source, &Error));
    QCOMPARE(Error, QString("No space left on device"));
    QVERIFY(Device.Written.size() <= Limit);
  }
  // Painted a strip at a time and encoded beside the painting, the file is
  // the one of the whole picture, whatever the strips' height.
  void stripsGiveTheWholePicture_data() {
    QTest::addColumn<int>("StripRows");
    for (const int Rows : {1, 7, 32, 33, 60, 61, 256}) QTest::addRow("%d rows", Rows) << Rows;
  }
  void stripsGiveTheWholePicture() {
    QFETCH(int, StripRows);
    const QSize Size(97, 61);
    QBuffer Whole;
    Whole.open(QIODevice::WriteOnly);
    QImage Source(Size, QImage::Format_ARGB32_Premultiplied);
    Source.fill(Qt::transparent);
    {
      QPainter P(&Source);
      PaintPicture(P, Size);
    }
    QVERIFY(WriteRgbaPng(&Whole, Source));
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    QList<int> Calls;
    QString Error = "untouched";
    QVERIFY(WriteRgbaPngStrips(&Out, Size, PictureStrips(Size, &Calls), &Error, StripRows));
    QCOMPARE(Error, QString("untouched"));
    QCOMPARE(Out.data(), Whole.data());
    QCOMPARE(Calls.size(), (Size.height() + StripRows - 1) / StripRows);
    for (int I = 0; I < Calls.size(); ++I) QCOMPARE(Calls[I], I * StripRows);
  }

  // The device's refusal ends the painting soon; a painter's exception passes
  // on once the encoder has stopped. Neither hangs.
  void stripFailures() {
    const QSize Size(400, 300);
    for (const qint64 Limit : {qint64(0), qint64(20), qint64(300)}) {
      TShortDevice Device(Limit);
      QList<int> Calls;
      QString Error;
      QVERIFY(!WriteRgbaPngStrips(&Device, Size, PictureStrips(Size, &Calls), &Error, 10));
      QCOMPARE(Error, QString("No space left on device"));
      // A device that refuses the first bytes ends the painting after at
      // most the strips that were under way (compressed rows are written
      // later, so a later refusal may come after the last strip).
      if (Limit <= 20) QVERIFY2(Calls.size() <= 3, qPrintable(QString::number(Calls.size())));
    }
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    int Painted = 0;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             WriteRgbaPngStrips(
                                 &Out, Size,
                                 [&](QImage& Strip, int Y) {
                                   if (Y >= 50) throw std::runtime_error("paint failed");
                                   PictureStrips(Size)(Strip, Y);
                                   ++Painted;
                                 },
                                 nullptr, 10));
    QCOMPARE(Painted, 5);
    QString Error;
    QVERIFY(!WriteRgbaPngStrips(nullptr, Size, PictureStrips(Size), &Error));
    QVERIFY(!Error.isEmpty());
    QVERIFY(!WriteRgbaPngStrips(&Out, QSize(0, 5), PictureStrips(Size), &Error));
  }

  void refusedInput() {
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    QString Error;
    QVERIFY(!WriteRgbaPng(&Out, QImage(), &Error));
    QVERIFY(!Error.isEmpty());
    QVERIFY(Out.data().isEmpty());
    Error.clear();
    QVERIFY(!WriteRgbaPng(nullptr, Picture(QImage::Format_RGB32, QSize(4, 4)), &Error));
    QVERIFY(!Error.isEmpty());
    QBuffer Closed;  // never opened: it refuses every byte
    QVERIFY(!WriteRgbaPng(&Closed, Picture(QImage::Format_RGB32, QSize(4, 4)), nullptr));
  }
};

QTEST_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
