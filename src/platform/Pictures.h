// Bitmaps, metafiles and the picture that holds either of them.
//
// A graphic keeps its encoded bytes as they were loaded (PNG, BMP, JPEG,
// EMF, WMF, ...) and decodes them into a QImage on first use. Bytes that do
// not decode are kept all the same, so that saving gives back what was
// loaded; such a graphic has no image and draws nothing.
//
// Streamed as sub-objects, every class writes one binary property "Data",
// and only when it holds bytes:
//   TGraphic, TBitmap, TMetafile: the encoded bytes as they are; the format
//     is recognised from the bytes themselves.
//   TPicture: a short string (one length byte, then the ASCII class name of
//     the graphic, "TBitmap" or "TMetafile"), then the graphic's bytes.
#pragma once

#include "platform/Classes.h"

#include <QByteArray>
#include <QImage>
#include <QIODevice>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TCanvas;

class TGraphic : public TPersistent {
  T_CLASS(TGraphic)
 public:
  TGraphic();
  ~TGraphic() override;

  // Fires after every real change of the bytes or of Transparent.
  std::function<void(TPersistent* Sender)> OnChange;

  // Holds no bytes.
  bool Empty() const { return FData.isEmpty(); }
  // Size of the picture; 0 when empty or when the bytes do not decode.
  int Width() const { return Size().width(); }
  int Height() const { return Size().height(); }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  // The encoded bytes.
  const QByteArray& Data() const { return FData; }
  // Takes encoded bytes; an empty array empties the graphic.
  void LoadFromBytes(const QByteArray& Bytes);
  // The decoded picture (ARGB32); null when empty or undecodable.
  const QImage& Image() const;

  // False, and the graphic unchanged, when the file cannot be read.
  bool LoadFromFile(const QString& FileName);
  // False when the file cannot be written.
  bool SaveToFile(const QString& FileName) const;
  // Reads the rest of the stream.
  void LoadFromStream(QIODevice* Stream);
  void SaveToStream(QIODevice* Stream) const;

  // Null empties; a graphic of the same class gives its bytes and
  // Transparent; a picture gives its graphic.
  void Assign(const TPersistent* Source) override;
  // Stretches the picture over Rect; nothing when there is no image.
  virtual void Draw(TCanvas* Canvas, const QRect& Rect) const;

  void DefineProperties(TFiler* Filer) override;

 protected:
  void Changed();
  virtual QSize DecodeSize() const;
  virtual QImage Decode() const;
  QSize Size() const;

  QByteArray FData;
  bool FTransparent = false;
  mutable std::optional<QImage> FImage;
  mutable std::optional<QSize> FSize;
};

// A raster picture. When Transparent, pixels of the colour of the
// bottom-left pixel are left out when drawing.
class TBitmap : public TGraphic {
  T_CLASS(TBitmap)
 public:
  TBitmap();
  ~TBitmap() override;

  // Stores Image encoded as PNG; a null image empties the bitmap.
  void SetImage(const QImage& Image);
  // Also takes any other graphic that decodes, as its image.
  void Assign(const TPersistent* Source) override;
  void Draw(TCanvas* Canvas, const QRect& Rect) const override;
};

// A vector picture (EMF, WMF, or anything else Qt reads such as SVG). EMF
// and WMF bytes are kept and sized from their headers but not drawn.
class TMetafile : public TGraphic {
  T_CLASS(TMetafile)
 public:
  TMetafile();
  ~TMetafile() override;

 protected:
  QSize DecodeSize() const override;
};

// Holds one graphic of any class, or none.
class TPicture : public TPersistent {
  T_CLASS(TPicture)
 public:
  TPicture();
  ~TPicture() override;

  // Fires after every change of the graphic or of its contents.
  std::function<void(TPersistent* Sender)> OnChange;

  // Null when empty; valid until the graphic is replaced.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Holds a copy of Value (of the same class); null empties.
  void SetGraphic(const TGraphic* Value);
  // The graphic as a bitmap; a graphic of another class is replaced by an
  // empty bitmap first.
  TBitmap* Bitmap();
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  bool Empty() const { return !FGraphic || FGraphic->Empty(); }

  // EMF and WMF files become metafiles, other decodable files bitmaps.
  // False, and the picture unchanged, when the file cannot be read or is
  // of neither kind.
  bool LoadFromFile(const QString& FileName);
  // False when empty or the file cannot be written.
  bool SaveToFile(const QString& FileName) const;

  // Null empties; a picture or a graphic is copied.
  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

  // A new, empty graphic of the class with that name (case-insensitive), or
  // null when it is not a graphic class.
  static std::unique_ptr<TGraphic> CreateGraphic(const QString& ClassName);

 protected:
  void Changed();

 private:
  void TakeGraphic(std::unique_ptr<TGraphic> Value);
  void ReadData(QIODevice* Stream);
  void WriteData(QIODevice* Stream) const;

  std::unique_ptr<TGraphic> FGraphic;
};

// True when the bytes begin like an enhanced or a Windows (placeable or
// plain) metafile.
bool IsMetafileData(const QByteArray& Bytes);
