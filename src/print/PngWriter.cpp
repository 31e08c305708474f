#include "print/PngWriter.h"

#include <QIODevice>
#include <QImage>

#include <png.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <csetjmp>
#include <cstring>

namespace {

// Each row is filtered with Paeth only and deflated at level 3. Against
// libpng's default (every filter tried on every row, level 6) this took
// 45% to 65% of the time on diagram pictures, for files a few percent
// larger on coloured ones and about 40% larger on black-and-white line art.
constexpr int RowFilter = PNG_FILTER_PAETH;
constexpr int DeflateLevel = 3;

// What the callbacks report back; plain data, since libpng leaves them by longjmp.
struct TSink {
  QIODevice* Device = nullptr;
  bool DeviceFailed = false;
  char Message[200] = {};
};

void WriteData(png_structp P, png_bytep AData, size_t ASize) {
  auto* S = static_cast<TSink*>(png_get_io_ptr(P));
  if (S->Device->write(reinterpret_cast<const char*>(AData), qint64(ASize)) != qint64(ASize)) {
    S->DeviceFailed = true;
    png_error(P, "write failed");
  }
}

void FlushData(png_structp) {}

void OnError(png_structp P, png_const_charp AMessage) {
  auto* S = static_cast<TSink*>(png_get_error_ptr(P));
  std::strncpy(S->Message, AMessage ? AMessage : "", sizeof(S->Message) - 1);
  png_longjmp(P, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Rows are converted to RGBA bytes a strip at a time, by Qt, so that the
// file holds exactly what converting the whole image would give.
constexpr int StripRows = 32;

QImage RgbaStrip(const QImage& AImage, int AY, int ARows) {
  const QImage Strip(AImage.constScanLine(AY), AImage.width(), ARows, AImage.bytesPerLine(),
                     AImage.format());
  return Strip.convertToFormat(QImage::Format_RGBA8888);
}

// Where the encoder takes its rows: strips of ARGB32 (plain or premultiplied)
// or RGB32, top to bottom.
class TStripSource {
 public:
  virtual ~TStripSource() = default;
  // The next strip, or null when the rows are not coming.
  virtual const QImage* Take() = 0;
  // The encoder is done with the strip Take returned.
  virtual void Give() = 0;
};

// The whole encoding between setjmp and the last row. Nothing here needs
// destroying when libpng jumps back: the strips belong to the source, the
// converted rows to the caller.
bool Encode(png_structp P, png_infop AInfo, QSize ASize, QSize ADotsPerMeter, TStripSource& ASource,
            QImage& ARgba) {
  if (setjmp(png_jmpbuf(P))) return false;
  png_set_IHDR(P, AInfo, png_uint_32(ASize.width()), png_uint_32(ASize.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (ADotsPerMeter.width() > 0 && ADotsPerMeter.height() > 0)
    png_set_pHYs(P, AInfo, png_uint_32(ADotsPerMeter.width()), png_uint_32(ADotsPerMeter.height()),
                 PNG_RESOLUTION_METER);
  png_set_filter(P, PNG_FILTER_TYPE_BASE, RowFilter);
  png_set_compression_level(P, DeflateLevel);
  png_write_info(P, AInfo);
  for (int Y = 0; Y < ASize.height();) {
    const QImage* Strip = ASource.Take();
    if (!Strip) png_error(P, "the picture was not drawn");
    for (int R = 0; R < Strip->height(); R += StripRows) {
      const int Rows = std::min(StripRows, Strip->height() - R);
      ARgba = RgbaStrip(*Strip, R, Rows);
      if (ARgba.isNull()) png_error(P, "out of memory");
      for (int I = 0; I < Rows; ++I) png_write_row(P, ARgba.constScanLine(I));
    }
    Y += Strip->height();
    ASource.Give();
  }
  png_write_end(P, AInfo);
  return true;
}

bool Fail(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
  return false;
}

bool EncodeFrom(QIODevice* ADevice, QSize ASize, QSize ADotsPerMeter, TStripSource& ASource,
                QString* AError) {
  TSink Sink;
  Sink.Device = ADevice;
  png_structp P = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Sink, OnError, OnWarning);
  if (!P) return Fail(AError, QStringLiteral("Could not start the PNG encoder"));
  png_infop Info = png_create_info_struct(P);
  if (!Info) {
    png_destroy_write_struct(&P, nullptr);
    return Fail(AError, QStringLiteral("Could not start the PNG encoder"));
  }
  png_set_write_fn(P, &Sink, WriteData, FlushData);
  QImage Rgba;
  const bool Done = Encode(P, Info, ASize, ADotsPerMeter, ASource, Rgba);
  png_destroy_write_struct(&P, &Info);
  if (Done) return true;
  if (Sink.DeviceFailed) return Fail(AError, ADevice->errorString());
  return Fail(AError,
              QStringLiteral("PNG encoding failed: %1").arg(QString::fromLocal8Bit(Sink.Message)));
}

// One image, one strip.
class TWholeImage final : public TStripSource {
 public:
  explicit TWholeImage(const QImage& AImage) : FImage(AImage) {}
  const QImage* Take() override { return FTaken ? nullptr : (FTaken = true, &FImage); }
  void Give() override {}

 private:
  const QImage& FImage;
  bool FTaken = false;
};

// Strips handed over from the thread that paints them to the encoder's, two
// at a time: one is painted while the other is encoded.
class TPaintedStrips final : public TStripSource {
 public:
  // The painter waits for slot ASlot to be free; false when the encoder ended.
  bool WaitFree(int ASlot) {
    std::unique_lock<std::mutex> Hold(FLock);
    FChanged.wait(Hold, [&] { return !FFull[ASlot] || FEncoderEnded; });
    return !FEncoderEnded;
  }
  void Fill(int ASlot) {
    const std::lock_guard<std::mutex> Hold(FLock);
    FFull[ASlot] = true;
    FChanged.notify_all();
  }
  // The painter stops (it failed); the encoder takes no more strips.
  void Cancel() {
    const std::lock_guard<std::mutex> Hold(FLock);
    FCancelled = true;
    FChanged.notify_all();
  }
  void EncoderEnded() {
    const std::lock_guard<std::mutex> Hold(FLock);
    FEncoderEnded = true;
    FChanged.notify_all();
  }
  QImage& Slot(int ASlot) { return FSlots[ASlot]; }

  const QImage* Take() override {
    std::unique_lock<std::mutex> Hold(FLock);
    FChanged.wait(Hold, [&] { return FFull[FNext] || FCancelled; });
    return FFull[FNext] ? &FSlots[FNext] : nullptr;
  }
  void Give() override {
    const std::lock_guard<std::mutex> Hold(FLock);
    FFull[FNext] = false;
    FNext = 1 - FNext;
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  QImage FSlots[2];
  bool FFull[2] = {false, false};
  int FNext = 0;  // the slot the encoder takes next
  bool FCancelled = false;
  bool FEncoderEnded = false;
};

}  // namespace

bool WriteRgbaPng(QIODevice* ADevice, const QImage& AImage, QString* AError) {
  if (!ADevice) return Fail(AError, QStringLiteral("No device to write to"));
  if (AImage.isNull()) return Fail(AError, QStringLiteral("The image is empty"));
  // The three formats painting produces are read row by row; others once converted.
  const QImage::Format F = AImage.format();
  const QImage Source = F == QImage::Format_ARGB32 || F == QImage::Format_ARGB32_Premultiplied ||
                                F == QImage::Format_RGB32
                            ? AImage
                            : AImage.convertToFormat(QImage::Format_ARGB32);
  if (Source.isNull()) return Fail(AError, QStringLiteral("Could not allocate memory for image"));
  TWholeImage Whole(Source);
  return EncodeFrom(ADevice, Source.size(), QSize(Source.dotsPerMeterX(), Source.dotsPerMeterY()),
                    Whole, AError);
}

bool WriteRgbaPngStrips(QIODevice* ADevice, QSize ASize, const TStripPainter& APaint,
                        QString* AError, int AStripRows) {
  if (!ADevice) return Fail(AError, QStringLiteral("No device to write to"));
  if (ASize.isEmpty()) return Fail(AError, QStringLiteral("The image is empty"));
  const int StripHeight = std::max(1, AStripRows);
  // Written as the resolution a picture of that kind carries.
  const QImage Kind(1, 1, QImage::Format_ARGB32_Premultiplied);
  const QSize DotsPerMeter(Kind.dotsPerMeterX(), Kind.dotsPerMeterY());
  TPaintedStrips Strips;
  bool Encoded = false;
  QString Error;
  std::thread Encoder;
  try {
    Encoder = std::thread([&] {
      Encoded = EncodeFrom(ADevice, ASize, DotsPerMeter, Strips, &Error);
      Strips.EncoderEnded();
    });
  } catch (const std::system_error&) {
    return Fail(AError, QStringLiteral("Could not start the PNG encoder"));
  }
  try {
    for (int Y = 0, K = 0; Y < ASize.height(); Y += StripHeight, ++K) {
      const int Slot = K % 2;
      if (!Strips.WaitFree(Slot)) break;
      const int Rows = std::min(StripHeight, ASize.height() - Y);
      QImage& Strip = Strips.Slot(Slot);
      if (Strip.height() != Rows) Strip = QImage(ASize.width(), Rows, QImage::Format_ARGB32_Premultiplied);
      if (Strip.isNull()) throw std::bad_alloc();
      APaint(Strip, Y);
      Strips.Fill(Slot);
    }
  } catch (...) {
    Strips.Cancel();
    Encoder.join();
    throw;
  }
  Encoder.join();
  if (!Encoded) return Fail(AError, Error);
  return true;
}
