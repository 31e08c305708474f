#include "print/PngWriter.h"

#include <QIODevice>
#include <QImage>

#include <png.h>

#include <algorithm>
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

// The whole encoding between setjmp and the last row. Nothing here needs
// destroying when libpng jumps back: the strip belongs to the caller.
bool Encode(png_structp P, png_infop AInfo, const QImage& AImage, QImage& AStrip) {
  if (setjmp(png_jmpbuf(P))) return false;
  png_set_IHDR(P, AInfo, png_uint_32(AImage.width()), png_uint_32(AImage.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (AImage.dotsPerMeterX() > 0 && AImage.dotsPerMeterY() > 0)
    png_set_pHYs(P, AInfo, png_uint_32(AImage.dotsPerMeterX()), png_uint_32(AImage.dotsPerMeterY()),
                 PNG_RESOLUTION_METER);
  png_set_filter(P, PNG_FILTER_TYPE_BASE, RowFilter);
  png_set_compression_level(P, DeflateLevel);
  png_write_info(P, AInfo);
  for (int Y = 0; Y < AImage.height(); Y += StripRows) {
    const int Rows = std::min(StripRows, AImage.height() - Y);
    AStrip = RgbaStrip(AImage, Y, Rows);
    if (AStrip.isNull()) png_error(P, "out of memory");
    for (int R = 0; R < Rows; ++R) png_write_row(P, AStrip.constScanLine(R));
  }
  png_write_end(P, AInfo);
  return true;
}

}  // namespace

bool WriteRgbaPng(QIODevice* ADevice, const QImage& AImage, QString* AError) {
  auto Fail = [&](const QString& AText) {
    if (AError) *AError = AText;
    return false;
  };
  if (!ADevice) return Fail(QStringLiteral("No device to write to"));
  if (AImage.isNull()) return Fail(QStringLiteral("The image is empty"));
  // The three formats painting produces are read row by row; others once converted.
  const QImage::Format F = AImage.format();
  const QImage Source = F == QImage::Format_ARGB32 || F == QImage::Format_ARGB32_Premultiplied ||
                                F == QImage::Format_RGB32
                            ? AImage
                            : AImage.convertToFormat(QImage::Format_ARGB32);
  if (Source.isNull()) return Fail(QStringLiteral("Could not allocate memory for image"));

  TSink Sink;
  Sink.Device = ADevice;
  png_structp P = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Sink, OnError, OnWarning);
  if (!P) return Fail(QStringLiteral("Could not start the PNG encoder"));
  png_infop Info = png_create_info_struct(P);
  if (!Info) {
    png_destroy_write_struct(&P, nullptr);
    return Fail(QStringLiteral("Could not start the PNG encoder"));
  }
  png_set_write_fn(P, &Sink, WriteData, FlushData);
  QImage Strip;
  const bool Done = Encode(P, Info, Source, Strip);
  png_destroy_write_struct(&P, &Info);
  if (Done) return true;
  if (Sink.DeviceFailed) return Fail(ADevice->errorString());
  return Fail(QStringLiteral("PNG encoding failed: %1").arg(QString::fromLocal8Bit(Sink.Message)));
}
