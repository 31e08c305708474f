// PNG files of exported pictures, written with libpng: always 8 bits per
// channel, red, green, blue and alpha, not premultiplied, whatever the
// image's own format. The settings favour speed on diagram pictures (large
// plain areas, thin lines): one cheap row filter and a middle zlib level
// instead of libpng's trial of every filter on every row.
#pragma once

#include <QString>

class QImage;
class QIODevice;

// Writes AImage to ADevice. On failure returns false and sets AError (the
// device's message when the device refused the bytes); some bytes may have
// been written by then. A null image fails.
bool WriteRgbaPng(QIODevice* ADevice, const QImage& AImage, QString* AError = nullptr);
