// A paint device that records what a QPainter draws on it as an enhanced
// metafile, the way QSvgGenerator records SVG.
//
// Contract: construct with the picture's size in pixels and the frame in
// 0.01 mm; paint on it once with a QPainter; after QPainter::end() Data()
// holds a complete EMF (header ... EOF). Coordinates are recorded in
// MM_TEXT, one logical unit per device pixel, rounded to whole pixels.
// Pens, brushes and fonts become created objects; curves become paths;
// text becomes EXTTEXTOUTW with the font's face, size, weight and
// rotation. What GDI has no record for (gradients, patterns, texture
// brushes, transparency, composition) Qt renders to an image, which is
// recorded as STRETCHDIBITS or, when it has transparent pixels, ALPHABLEND.
#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QRect>
#include <QSize>
#include <memory>

class TEmfPaintEngine;

class TEmfPaintDevice : public QPaintDevice {
 public:
  struct TReference {
    QSize Pixels{1920, 1080};    // the reference screen in pixels
    QSize Millimeters{508, 286}; // and in millimetres
  };
  // AFrame: the picture's size in 0.01 mm.
  TEmfPaintDevice(QSize APixels, QSize AFrame, const TReference& AReference);
  TEmfPaintDevice(QSize APixels, QSize AFrame) : TEmfPaintDevice(APixels, AFrame, TReference()) {}
  ~TEmfPaintDevice() override;

  QPaintEngine* paintEngine() const override;
  // The recording; empty until a painter has ended on the device.
  const QByteArray& Data() const { return FData; }
  QSize PixelSize() const { return FPixels; }
  QSize Frame() const { return FFrame; }

 protected:
  int metric(PaintDeviceMetric AMetric) const override;

 private:
  friend class TEmfPaintEngine;
  QSize FPixels;
  QSize FFrame;
  TReference FReference;
  QByteArray FData;
  std::unique_ptr<TEmfPaintEngine> FEngine;
};
