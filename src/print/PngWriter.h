// PNG files of exported pictures, written with libpng: always 8 bits per
// channel, red, green, blue and alpha, not premultiplied, whatever the
// image's own format. The settings favour speed on diagram pictures (large
// plain areas, thin lines): one cheap row filter and a middle zlib level
// instead of libpng's trial of every filter on every row.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QImage;
class QIODevice;

// Writes AImage to ADevice. On failure returns false and sets AError (the
// device's message when the device refused the bytes); some bytes may have
// been written by then. A null image fails.
bool WriteRgbaPng(QIODevice* ADevice, const QImage& AImage, QString* AError = nullptr);

// Draws rows AY to AY + AStrip.height() - 1 of a picture into AStrip
// (premultiplied ARGB, as wide as the picture; its contents are undefined).
using TStripPainter = std::function<void(QImage& AStrip, int AY)>;
// Writes a picture of ASize that APaint draws a strip of AStripRows rows at a
// time: each strip is encoded on another thread while the next is drawn, so
// the whole picture is never in memory and drawing and encoding overlap.
// APaint runs on the calling thread; an exception of it passes on once the
// encoder stopped. Fails as WriteRgbaPng does.
bool WriteRgbaPngStrips(QIODevice* ADevice, QSize ASize, const TStripPainter& APaint,
                        QString* AError = nullptr, int AStripRows = 256);
