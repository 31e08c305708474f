// Colours, cursors and the graphics objects of the classic canvas: font, pen
// and brush.
#pragma once

#include "platform/Classes.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>

// ---------------------------------------------------------------- colours

// 0x00BBGGRR for a plain colour; 0xFF000000 | index for a system colour
// (resolved through the application palette when used); clNone and clDefault
// are markers.
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// Identifier of a named colour ("clYellow"); false when the value has none.
bool ColorToIdent(int64_t Color, QString& Ident);
// Value of a colour identifier, without regard to case; false when unknown.
bool IdentToColor(const QString& Ident, int64_t& Color);
// The identifier, or the "$00BBGGRR" form for other values.
QString ColorToString(TColor Color);
// Accepts identifiers, "$hex", "0x" hex and decimal; raises EConvertError otherwise.
TColor StringToColor(const QString& S);
// System colours resolve through the application palette; clNone gives a
// transparent colour, clDefault the window text colour.
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);
// The plain 0x00BBGGRR value of any colour (system colours resolved).
TColor ColorToRGB(TColor Color);
constexpr TColor RGB(int R, int G, int B) {
  return static_cast<TColor>((R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16));
}
constexpr int GetRValue(TColor C) {
  return C & 0xFF;
}
constexpr int GetGValue(TColor C) {
  return (C >> 8) & 0xFF;
}
constexpr int GetBValue(TColor C) {
  return (C >> 16) & 0xFF;
}
// Streams colours as identifiers where they have one.
const TIdentMap& ColorIdentMap();

// ---------------------------------------------------------------- cursors

using TCursor = int16_t;

constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSize = -22;  // same as crSizeAll
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

bool CursorToIdent(int64_t Cursor, QString& Ident);
bool IdentToCursor(const QString& Ident, int64_t& Cursor);
const TIdentMap& CursorIdentMap();
Qt::CursorShape CursorToQt(TCursor Cursor);
QCursor ToQCursor(TCursor Cursor);

// ---------------------------------------------------------------- graphics objects

// Base of font, pen and brush: reports every real change through OnChange.
class TGraphicsObject : public TPersistent {
  T_CLASS(TGraphicsObject)
 public:
  std::function<void(TPersistent* Sender)> OnChange;

 protected:
  virtual void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// A set of TFontStyle: bit i stands for value i.
using TFontStyles = uint8_t;
constexpr TFontStyles FontStyles(std::initializer_list<TFontStyle> Styles) {
  TFontStyles R = 0;
  for (TFontStyle S : Styles) R |= static_cast<TFontStyles>(1u << S);
  return R;
}
constexpr bool HasFontStyle(TFontStyles Set, TFontStyle S) {
  return (Set >> S) & 1u;
}

enum TFontPitch { fpDefault, fpVariable, fpFixed };

using TFontCharset = int;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
const TIdentMap& CharsetIdentMap();

// The one shared copy of a font equal to F: equal fonts then compare by
// pointer and share their data. Outside the application's thread, F itself.
QFont SharedFont(const QFont& F);

// A pen or brush equal to one made lately on the same thread shares that
// one's data: a painter given it after the other finds its pen or brush
// unchanged, and a repaint makes no new one.
QPen SharedPen(const QColor& Color, double Width, Qt::PenStyle Style = Qt::SolidLine,
               Qt::PenCapStyle Cap = Qt::SquareCap, Qt::PenJoinStyle Join = Qt::BevelJoin);
QBrush SharedBrush(const QColor& Color, Qt::BrushStyle Style = Qt::SolidPattern);

class TFont : public TGraphicsObject {
  T_CLASS(TFont)
 public:
  TFont();

  static const TEnumInfo& FontStyleInfo();  // "TFontStyle"
  static const TEnumInfo& FontPitchInfo();  // "TFontPitch"

  const QString& Name() const { return FName; }
  void SetName(const QString& Value);
  // Negative: character height in pixels; positive: cell height in pixels.
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // Points at PixelsPerInch; writing it sets Height.
  int Size() const;
  void SetSize(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  // Tenths of a degree, counter-clockwise.
  int Orientation() const { return FOrientation; }
  void SetOrientation(int Value);
  // Conversion factor between Size and Height; changing it changes neither.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value);

  // A font for a device of the given resolution; Height is scaled from this
  // font's PixelsPerInch to it. A face that is not installed falls back to a
  // similar installed one; the name is kept as given.
  QFont ToQFont(int DevicePixelsPerInch = 96) const;
  // Takes name, height, style and pitch of a Qt font (pixel size at
  // DevicePixelsPerInch).
  void FromQFont(const QFont& Font, int DevicePixelsPerInch = 96);

  void Assign(const TPersistent* Source) override;

 private:
  QString FName = QStringLiteral("MS Sans Serif");
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  int FOrientation = 0;
  int FPixelsPerInch = 96;
  // The last ToQFont result and what it was made from.
  struct TQFontCache {
    bool Valid = false;
    bool Gui = false;  // made with a GUI application (installed families known)
    QString Name;
    int Height = 0, PixelsPerInch = 0, DevicePixelsPerInch = 0;
    TFontStyles Style = 0;
    TFontPitch Pitch = fpDefault;
    QFont Font;
  };
  mutable TQFontCache FQFont;
  QFont MakeQFont(int DevicePixelsPerInch) const;
};

enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

enum TPenStyle {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame,
  psUserStyle,
  psAlternate
};

class TPen : public TGraphicsObject {
  T_CLASS(TPen)
 public:
  TPen() = default;

  static const TEnumInfo& PenModeInfo();   // "TPenMode"
  static const TEnumInfo& PenStyleInfo();  // "TPenStyle"

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  int Width() const { return FWidth; }
  // Widths up to 1 draw one pixel wide, whatever the transform.
  void SetWidth(int Value);

  void Assign(const TPersistent* Source) override;

 private:
  TColor FColor = clBlack;
  TPenMode FMode = pmCopy;
  TPenStyle FStyle = psSolid;
  int FWidth = 1;
};

enum TBrushStyle {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

class TBrush : public TGraphicsObject {
  T_CLASS(TBrush)
 public:
  TBrush() = default;

  static const TEnumInfo& BrushStyleInfo();  // "TBrushStyle"

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // A pattern image that, when not null, replaces colour and style for fills.
  const QImage& Bitmap() const { return FBitmap; }
  void SetBitmap(const QImage& Value);

  void Assign(const TPersistent* Source) override;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  QImage FBitmap;
};
