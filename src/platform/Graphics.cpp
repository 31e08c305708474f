/*
 * Converts the integer colour, cursor and charset values that the object stream stores to and from
 * their identifiers, and to and from Qt colours, cursors and fonts. Colours whose high byte is
 * 0xFF are resolved against the application palette when they are used. Fonts, pens and brushes
 * are handed out as shared copies: fonts through one per-application set on the GUI thread, pens
 * and brushes through a small table per thread. TFont, TPen and TBrush register their streamed
 * properties through class info, and each setter and Assign calls Changed, and with it OnChange,
 * only when a stored value really differs.
 */
#include "platform/Graphics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <cmath>
#include <limits>

namespace {

// One row of an identifier table, pairing a 32-bit value with its identifier text.
struct TIdentEntry {
  int32_t Value;
  const char* Name;
};

// Value -> identifier takes the first entry of a value, so aliases come last.
const TIdentEntry ColorIdents[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
};

// Looked up in order in both directions, so the first matching row wins.
const TIdentEntry CursorIdents[] = {
    {crDefault, "crDefault"},
    {crArrow, "crArrow"},
    {crCross, "crCross"},
    {crIBeam, "crIBeam"},
    {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},
    {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},
    {crHourGlass, "crHourGlass"},
    {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},
    {crHSplit, "crHSplit"},
    {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"},
    {crNo, "crNo"},
    {crAppStart, "crAppStart"},
    {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
    {crNone, "crNone"},
    {crSize, "crSize"},
};

// Read through CharsetIdentMap for the TFont Charset property.
const TIdentEntry CharsetIdents[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"},
    {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
};

// A streamed value may carry a 32-bit pattern either sign-extended or not.
bool ToInt32(int64_t Value, int32_t& Result) {
  // Accepts anything from INT32_MIN to UINT32_MAX and keeps the low 32 bits, so 4278190085 and
  // -16777211 both give the same pattern 0xFF000005; anything outside that range fails.
  if (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<uint32_t>::max())
    return false;
  Result = static_cast<int32_t>(static_cast<uint32_t>(Value));
  return true;
}

template <size_t N>
bool ValueToIdent(const TIdentEntry (&Table)[N], int64_t Value, QString& Ident) {
  // A value outside the 32-bit range, or with no row, returns false and leaves Ident unchanged.
  int32_t V;
  if (!ToInt32(Value, V)) return false;
  for (const TIdentEntry& E : Table)
    if (E.Value == V) {
      Ident = QString::fromLatin1(E.Name);
      return true;
    }
  return false;
}

template <size_t N>
bool IdentToValue(const TIdentEntry (&Table)[N], const QString& Ident, int64_t& Value) {
  // Matching goes through SameText against each row in turn; Value is left unchanged when nothing
  // matches.
  for (const TIdentEntry& E : Table)
    if (SameText(Ident, QLatin1String(E.Name))) {
      Value = E.Value;
      return true;
    }
  return false;
}

bool HasGuiApp() {
  // True only when the application object is a QGuiApplication or derives from one; false with no
  // application or with a plain QCoreApplication.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

QPalette AppPalette() {
  // Without a GUI application the default palette is used, so system colours still resolve to some
  // colour.
  return HasGuiApp() ? QGuiApplication::palette() : QPalette();
}

// Kinds of common faces, for the choice of a fallback.
bool LooksFixed(const QString& Face) {
  // Substring match ignoring case, so "Courier New" and "DejaVu Sans Mono" both count as fixed.
  for (const char* K : {"courier", "mono", "consol", "fixedsys", "lucida console", "terminal"})
    if (Face.contains(QLatin1String(K), Qt::CaseInsensitive)) return true;
  return false;
}

// Whether a family is installed, remembered per name: the fontconfig lookup
// behind QFontDatabase::hasFamily costs tens of microseconds, and fonts are
// converted for every text drawn. Forgotten when the font database changes
// or another application object takes over.
bool FamilyInstalled(const QString& Face) {
  // These statics are shared by all threads, so every access, the reset from the signal included,
  // holds Lock.
  static QMutex Lock;
  static QHash<QString, bool> Known;
  static QPointer<QCoreApplication> KnownApp;
  QMutexLocker Locker(&Lock);
  // On the first call, or once a different application object exists, the cache is emptied and a
  // new fontDatabaseChanged connection is made. Because the connection's context is qGuiApp, it
  // ends together with that application.
  if (KnownApp != QCoreApplication::instance()) {
    Known.clear();
    KnownApp = QCoreApplication::instance();
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
      QMutexLocker L(&Lock);
      Known.clear();
    });
  }
  auto It = Known.constFind(Face);
  if (It != Known.constEnd()) return *It;
  // Only a miss reaches the font database, and it does so while the lock is still held.
  const bool Installed = QFontDatabase::hasFamily(Face);
  Known.insert(Face, Installed);
  return Installed;
}

bool LooksSerif(const QString& Face) {
  // "sans" is checked first, so a name such as "Microsoft Sans Serif" is not taken for serif even
  // though it contains "serif".
  if (Face.contains(QLatin1String("sans"), Qt::CaseInsensitive)) return false;
  for (const char* K : {"times", "serif", "georgia", "garamond", "roman", "book antiqua"})
    if (Face.contains(QLatin1String(K), Qt::CaseInsensitive)) return true;
  return false;
}

// Index is the low byte of a system colour value, and the case comments name the matching colour.
// Each index is mapped to a role of the application palette. Indexes that are not listed, 25 for
// example, fall back to the Window colour.
QColor SystemColor(int Index) {
  const QPalette P = AppPalette();
  switch (Index) {
    case 0:   // clScrollBar
    case 10:  // clActiveBorder
    case 11:  // clInactiveBorder
    case 15:  // clBtnFace
      return P.color(QPalette::Active, QPalette::Button);
    case 1:  // clBackground
      return P.color(QPalette::Active, QPalette::Dark);
    case 2:   // clActiveCaption
    case 13:  // clHighlight
    case 27:  // clGradientActiveCaption
    case 29:  // clMenuHighlight
      return P.color(QPalette::Active, QPalette::Highlight);
    case 3:   // clInactiveCaption
    case 12:  // clAppWorkSpace
    case 28:  // clGradientInactiveCaption
      return P.color(QPalette::Active, QPalette::Mid);
    case 4:   // clMenu
    case 30:  // clMenuBar
      return P.color(QPalette::Active, QPalette::Window);
    case 5:  // clWindow
      return P.color(QPalette::Active, QPalette::Base);
    case 6:   // clWindowFrame
    case 21:  // cl3DDkShadow
      return P.color(QPalette::Active, QPalette::Shadow);
    case 7:  // clMenuText
      return P.color(QPalette::Active, QPalette::WindowText);
    case 8:  // clWindowText
      return P.color(QPalette::Active, QPalette::Text);
    case 9:   // clCaptionText
    case 14:  // clHighlightText
      return P.color(QPalette::Active, QPalette::HighlightedText);
    case 16:  // clBtnShadow
      return P.color(QPalette::Active, QPalette::Dark);
    case 17:  // clGrayText
      // Gray text is taken from the Disabled colour group, not the Active one.
      return P.color(QPalette::Disabled, QPalette::Text);
    case 18:  // clBtnText
      return P.color(QPalette::Active, QPalette::ButtonText);
    case 19:  // clInactiveCaptionText
      return P.color(QPalette::Inactive, QPalette::Text);
    case 20:  // clBtnHighlight
      return P.color(QPalette::Active, QPalette::Light);
    case 22:  // cl3DLight
      return P.color(QPalette::Active, QPalette::Midlight);
    case 23:  // clInfoText
      return P.color(QPalette::Active, QPalette::ToolTipText);
    case 24:  // clInfoBk
      return P.color(QPalette::Active, QPalette::ToolTipBase);
    case 26:  // clHotLight
      return P.color(QPalette::Active, QPalette::Link);
    default:
      return P.color(QPalette::Active, QPalette::Window);
  }
}

}  // namespace

// One shared copy of each distinct font: equal fonts then compare by
// pointer, and drawing many cells in one font reads one font's data instead
// of each cell's own. Only on the application's thread: a font's data is not
// safe to use from two threads at once. Emptied when full and when the
// application goes down.
QFont SharedFont(const QFont& F) {
  // Without an application object, or off the application's thread, the caller's font is returned
  // untouched and nothing is cached.
  QCoreApplication* App = QCoreApplication::instance();
  if (!App || QThread::currentThread() != App->thread()) return F;
  static QSet<QFont>* Fonts = new QSet<QFont>;
  static QPointer<QCoreApplication> Registered;
  // Registered again for each new application object, so the post routine empties the set whenever
  // that application is destroyed.
  if (Registered != App) {
    Registered = App;
    qAddPostRoutine([] { Fonts->clear(); });
  }
  auto It = Fonts->constFind(F);
  // Equal fonts may still resolve differently against a device's font.
  if (It != Fonts->constEnd()) return It->resolveMask() == F.resolveMask() ? *It : F;
  // The set never holds more than 256 fonts: reaching that size empties it completely before the
  // new font is inserted.
  if (Fonts->size() >= 256) Fonts->clear();
  Fonts->insert(F);
  return F;
}

namespace {

// The last few values made on one thread and what was made of them, the
// oldest replaced first. Each thread has its own: nothing is locked, and a
// pen's data is never shared between threads through the table.
template <class TKey, class TValue>
class TRecentlyMade {
 public:
  // Scans the filled slots linearly and calls Make only on a miss. Until 16 slots are used, a miss
  // fills the next free one; after that FNext picks slots round-robin, so the 17th miss replaces
  // slot 0 and the 18th replaces slot 1. The returned reference points into a slot that a later
  // miss may overwrite.
  template <class TMake>
  const TValue& Get(const TKey& Key, TMake Make) {
    for (int I = 0; I < FCount; ++I)
      if (FKeys[I] == Key) return FValues[I];
    int At = FCount;
    if (FCount < Size)
      ++FCount;
    else
      At = FNext++ % Size;
    FKeys[At] = Key;
    FValues[At] = Make();
    return FValues[At];
  }

 private:
  static constexpr int Size = 16;
  // Value-initialised, but only the first FCount keys are ever compared.
  TKey FKeys[Size] = {};
  TValue FValues[Size];
  int FCount = 0;
  // Unsigned, so wrapping on overflow stays well defined. Taken modulo 16, it keeps cycling
  // through the slots.
  unsigned FNext = 0;
};

struct TPenKey {
  QColor Color;
  double Width = 0;
  int Style = 0, Cap = 0, Join = 0;
  bool operator==(const TPenKey&) const = default;
};

struct TBrushKey {
  QColor Color;
  int Style = 0;
  bool operator==(const TBrushKey&) const = default;
};

}  // namespace

QPen SharedPen(const QColor& Color, double Width, Qt::PenStyle Style, Qt::PenCapStyle Cap,
               Qt::PenJoinStyle Join) {
  // thread_local gives every thread its own table, so no lock is needed.
  thread_local TRecentlyMade<TPenKey, QPen> Pens;
  // Returns a copy of the cached pen; since QPen is implicitly shared, the copy shares the cached
  // pen's data.
  return Pens.Get({Color, Width, Style, Cap, Join},
                  [&] { return QPen(QBrush(Color), Width, Style, Cap, Join); });
}

QBrush SharedBrush(const QColor& Color, Qt::BrushStyle Style) {
  thread_local TRecentlyMade<TBrushKey, QBrush> Brushes;
  return Brushes.Get({Color, Style}, [&] { return QBrush(Color, Style); });
}

// ---------------------------------------------------------------- colours

bool ColorToIdent(int64_t Color, QString& Ident) {
  return ValueToIdent(ColorIdents, Color, Ident);
}

bool IdentToColor(const QString& Ident, int64_t& Color) {
  return IdentToValue(ColorIdents, Ident, Color);
}

// An identifier when one exists; otherwise "$" followed by eight uppercase hex digits of the
// 32-bit pattern, so 0x0080FF00 gives "$0080FF00".
QString ColorToString(TColor Color) {
  QString S;
  if (ColorToIdent(Color, S)) return S;
  return QStringLiteral("$%1").arg(static_cast<uint32_t>(Color), 8, 16, QLatin1Char('0')).toUpper();
}

// The identifier is looked up in the untrimmed text; only the numeric forms are trimmed.
TColor StringToColor(const QString& S) {
  int64_t V;
  if (IdentToColor(S, V)) return static_cast<TColor>(V);
  const QString T = S.trimmed();
  bool Ok = false;
  qint64 N = 0;
  // "$" and "0x" read as unsigned 32-bit hex, everything else as decimal. All forms then pass
  // ToInt32, so "$FF000005" and "-16777211" give the same colour.
  if (T.startsWith(QLatin1Char('$')))
    N = static_cast<qint64>(T.mid(1).toUInt(&Ok, 16));
  else if (T.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    N = static_cast<qint64>(T.mid(2).toUInt(&Ok, 16));
  else
    N = T.toLongLong(&Ok, 10);
  int32_t R = 0;
  // Throws EConvertError when the text is not a number or falls outside the 32-bit range.
  if (!Ok || !ToInt32(N, R))
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return R;
}

QColor ColorToQColor(TColor Color) {
  // clNone and clDefault are handled before the system-colour test; clDefault resolves like index
  // 8, the window text colour.
  if (Color == clNone) return QColor(Qt::transparent);
  if (Color == clDefault) return SystemColor(8);
  // A high byte of 0xFF marks a system colour, and the low byte selects the palette role through
  // SystemColor.
  if ((static_cast<uint32_t>(Color) & 0xFF000000u) == 0xFF000000u) return SystemColor(Color & 0xFF);
  return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
}

TColor QColorToColor(const QColor& Color) {
  // An invalid colour, or one with alpha 0, becomes clNone. Partial alpha is dropped.
  if (!Color.isValid() || Color.alpha() == 0) return clNone;
  // Converting to the RGB spec first makes red, green and blue meaningful for HSV or CMYK colours
  // as well.
  const QColor C = Color.toRgb();
  return RGB(C.red(), C.green(), C.blue());
}

TColor ColorToRGB(TColor Color) {
  // Resolves a system colour against the current palette; every other value passes through
  // unchanged.
  if ((static_cast<uint32_t>(Color) & 0xFF000000u) == 0xFF000000u) {
    const QColor C = SystemColor(Color & 0xFF);
    return RGB(C.red(), C.green(), C.blue());
  }
  return Color;
}

const TIdentMap& ColorIdentMap() {
  // Built once on first use and shared by every colour property.
  static const TIdentMap Map{ColorToIdent, IdentToColor};
  return Map;
}

// ---------------------------------------------------------------- cursors

bool CursorToIdent(int64_t Cursor, QString& Ident) {
  return ValueToIdent(CursorIdents, Cursor, Ident);
}

bool IdentToCursor(const QString& Ident, int64_t& Cursor) {
  return IdentToValue(CursorIdents, Ident, Cursor);
}

const TIdentMap& CursorIdentMap() {
  static const TIdentMap Map{CursorToIdent, IdentToCursor};
  return Map;
}

// Anything not listed, crDefault, crArrow and crSize included, becomes the standard arrow.
Qt::CursorShape CursorToQt(TCursor Cursor) {
  switch (Cursor) {
    case crNone:
      return Qt::BlankCursor;
    case crCross:
      return Qt::CrossCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeNESW:
      return Qt::SizeBDiagCursor;
    case crSizeNS:
      return Qt::SizeVerCursor;
    case crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case crSizeWE:
      return Qt::SizeHorCursor;
    case crUpArrow:
      return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
      return Qt::WaitCursor;
    case crDrag:
      return Qt::DragMoveCursor;
    case crMultiDrag:
      return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
      return Qt::ForbiddenCursor;
    case crHSplit:
      return Qt::SplitHCursor;
    case crVSplit:
      return Qt::SplitVCursor;
    case crAppStart:
      return Qt::BusyCursor;
    case crHelp:
      return Qt::WhatsThisCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    case crSizeAll:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

QCursor ToQCursor(TCursor Cursor) {
  return QCursor(CursorToQt(Cursor));
}

// ---------------------------------------------------------------- TGraphicsObject

const TClassInfo& TGraphicsObject::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TGraphicsObject>("TGraphicsObject", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

void TGraphicsObject::Changed() {
  // Called by every setter and Assign only after a stored value actually changed; with no OnChange
  // set it does nothing.
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------- TFont

const TIdentMap& CharsetIdentMap() {
  static const TIdentMap Map{
      [](int64_t V, QString& S) { return ValueToIdent(CharsetIdents, V, S); },
      [](const QString& S, int64_t& V) { return IdentToValue(CharsetIdents, S, V); }};
  return Map;
}

const TEnumInfo& TFont::FontStyleInfo() {
  static const TEnumInfo Info("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  return Info;
}

const TEnumInfo& TFont::FontPitchInfo() {
  static const TEnumInfo Info("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
  return Info;
}

const TClassInfo& TFont::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TFont>("TFont", &TGraphicsObject::StaticClassInfo())
          .Ident("Charset", TPropKind::Integer, CharsetIdentMap(), &TFont::Charset,
                 &TFont::SetCharset)
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &TFont::Color, &TFont::SetColor)
          .Int("Height", &TFont::Height, &TFont::SetHeight)
          .String("Name", &TFont::Name, &TFont::SetName, false)
          .Int("Orientation", &TFont::Orientation, &TFont::SetOrientation, 0)
          .Enum("Pitch", FontPitchInfo(), &TFont::Pitch, &TFont::SetPitch,
                std::optional<TFontPitch>(fpDefault))
          .Set("Style", FontStyleInfo(), &TFont::Style, &TFont::SetStyle)
          .Build();
  return Info;
}

TFont::TFont() = default;

void TFont::SetName(const QString& Value) {
  if (FName == Value) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  Changed();
}

// Converts the negative pixel height to points at FPixelsPerInch: Height -16 at 96 gives 16 * 72 /
// 96 = 12. A positive height gives a negative size.
int TFont::Size() const {
  return static_cast<int>(std::lround(-static_cast<double>(FHeight) * 72.0 / FPixelsPerInch));
}

void TFont::SetSize(int Value) {
  // The inverse: size 12 at 96 gives -16. It goes through SetHeight, so Changed fires only on a
  // real change.
  SetHeight(-static_cast<int>(std::lround(static_cast<double>(Value) * FPixelsPerInch / 72.0)));
}

void TFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  // Only the low four bits, one for each of the four style flags, are kept. Extra bits are dropped
  // before the comparison, so they never trigger Changed.
  Value &= 0x0F;
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (FCharset == Value) return;
  FCharset = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (FPitch == Value) return;
  FPitch = Value;
  Changed();
}

void TFont::SetOrientation(int Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  Changed();
}

void TFont::SetPixelsPerInch(int Value) {
  // Values of zero or below are ignored. Changed is not called, but ToQFont's cache includes this
  // value, so the next conversion notices it.
  if (Value > 0) FPixelsPerInch = Value;
}

QFont TFont::ToQFont(int DevicePixelsPerInch) const {
  // The cache key holds exactly the fields MakeQFont reads, plus the device resolution and whether
  // a GUI application exists. Without a GUI application the fallback families and the metric
  // fitting are skipped, so the resulting font differs. Color, Charset and Orientation are left
  // out because MakeQFont does not use them.
  if (DevicePixelsPerInch <= 0) DevicePixelsPerInch = 96;
  TQFontCache& C = FQFont;
  const bool Gui = HasGuiApp();
  if (C.Valid && C.Gui == Gui && C.Height == FHeight && C.PixelsPerInch == FPixelsPerInch &&
      C.DevicePixelsPerInch == DevicePixelsPerInch && C.Style == FStyle && C.Pitch == FPitch &&
      C.Name == FName)
    return C.Font;
  // Stores the shared copy, so repeated conversions of equal fonts hand out the same font data.
  C.Font = SharedFont(MakeQFont(DevicePixelsPerInch));
  C.Name = FName;
  C.Height = FHeight;
  C.PixelsPerInch = FPixelsPerInch;
  C.DevicePixelsPerInch = DevicePixelsPerInch;
  C.Style = FStyle;
  C.Pitch = FPitch;
  C.Gui = Gui;
  C.Valid = true;
  return C.Font;
}

QFont TFont::MakeQFont(int DevicePixelsPerInch) const {
  QFont F(FName);
  // A face that is not installed resolves through fontconfig to a generic
  // family of the same kind.
  const bool Fixed = FPitch == fpFixed || LooksFixed(FName);
  const bool Serif = !Fixed && LooksSerif(FName);
  F.setStyleHint(Fixed ? QFont::TypeWriter : Serif ? QFont::Serif : QFont::SansSerif);
  if (Fixed) F.setFixedPitch(true);
  // The generic fallback family is added only when a GUI application exists and the face is not
  // installed.
  if (HasGuiApp() && !FamilyInstalled(FName)) {
    const char* Generic = Fixed ? "monospace" : Serif ? "serif" : "sans-serif";
    F.setFamilies({FName, QString::fromLatin1(Generic)});
  }
  F.setWeight(HasFontStyle(FStyle, fsBold) ? QFont::Bold : QFont::Normal);
  F.setItalic(HasFontStyle(FStyle, fsItalic));
  F.setUnderline(HasFontStyle(FStyle, fsUnderline));
  F.setStrikeOut(HasFontStyle(FStyle, fsStrikeOut));

  // Scale is the device resolution over the font's own resolution: 144 / 96 = 1.5.
  const double Scale = static_cast<double>(DevicePixelsPerInch) / FPixelsPerInch;
  // A height of 0 is drawn as -11.
  const int H = FHeight == 0 ? -11 : FHeight;
  // A negative height is an em size in pixels: -16 at Scale 1.5 gives 24 px, never less than 1.
  if (H < 0) {
    F.setPixelSize(std::max(1, static_cast<int>(std::lround(-H * Scale))));
  } else {
    // Cell height: the largest em size whose ascent + descent fits.
    const int Cell = std::max(1, static_cast<int>(std::lround(H * Scale)));
    // Starts from 80% of the cell: a cell of 20 gives 16. Then it steps down while the metric
    // height exceeds the cell, and up while one more pixel still fits, with each loop limited to
    // 64 steps. Without a GUI application the 80% guess stays.
    int Px = std::max(1, static_cast<int>(std::lround(Cell * 0.8)));
    if (HasGuiApp()) {
      auto CellOf = [&F](int P) {
        QFont T(F);
        T.setPixelSize(P);
        return QFontMetrics(T).height();
      };
      for (int I = 0; I < 64 && Px > 1 && CellOf(Px) > Cell; ++I) --Px;
      for (int I = 0; I < 64 && CellOf(Px + 1) <= Cell; ++I) ++Px;
    }
    F.setPixelSize(Px);
  }
  return F;
}

void TFont::FromQFont(const QFont& Font, int DevicePixelsPerInch) {
  if (DevicePixelsPerInch <= 0) DevicePixelsPerInch = 96;
  // Uses the pixel size when one is set; otherwise the point size is converted to device pixels.
  // 12 pt at 96 gives 16 px, and then Height -16 when FPixelsPerInch is also 96.
  double Px =
      Font.pixelSize() > 0 ? Font.pixelSize() : Font.pointSizeF() * DevicePixelsPerInch / 72.0;
  const int NewHeight =
      -std::max(1, static_cast<int>(std::lround(Px * FPixelsPerInch / DevicePixelsPerInch)));
  TFontStyles NewStyle = 0;
  // DemiBold and any heavier weight count as bold.
  if (Font.weight() >= QFont::DemiBold) NewStyle |= FontStyles({fsBold});
  if (Font.italic()) NewStyle |= FontStyles({fsItalic});
  if (Font.underline()) NewStyle |= FontStyles({fsUnderline});
  if (Font.strikeOut()) NewStyle |= FontStyles({fsStrikeOut});
  const TFontPitch NewPitch = Font.fixedPitch() ? fpFixed : fpDefault;
  const QString NewName = Font.family();
  // Color, Charset and Orientation are left untouched. Changed fires once, and only if something
  // differs.
  if (NewName == FName && NewHeight == FHeight && NewStyle == FStyle && NewPitch == FPitch) return;
  FName = NewName;
  FHeight = NewHeight;
  FStyle = NewStyle;
  FPitch = NewPitch;
  Changed();
}

void TFont::Assign(const TPersistent* Source) {
  // A source that is not a TFont goes to the base class Assign.
  const auto* S = AsClass<TFont>(Source);
  if (!S) {
    TGraphicsObject::Assign(Source);
    return;
  }
  if (S == this) return;
  // The difference is measured before any field is copied, so a single Changed follows once every
  // field is set. FPixelsPerInch counts as a difference here even though its setter never calls
  // Changed.
  const bool Differs = FName != S->FName || FHeight != S->FHeight || FColor != S->FColor ||
                       FStyle != S->FStyle || FCharset != S->FCharset || FPitch != S->FPitch ||
                       FOrientation != S->FOrientation || FPixelsPerInch != S->FPixelsPerInch;
  FName = S->FName;
  FHeight = S->FHeight;
  FColor = S->FColor;
  FStyle = S->FStyle;
  FCharset = S->FCharset;
  FPitch = S->FPitch;
  FOrientation = S->FOrientation;
  FPixelsPerInch = S->FPixelsPerInch;
  if (Differs) Changed();
}

// ---------------------------------------------------------------- TPen

const TEnumInfo& TPen::PenModeInfo() {
  static const TEnumInfo Info(
      "TPenMode", {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                   "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
                   "pmMask", "pmNotMask", "pmXor", "pmNotXor"});
  return Info;
}

const TEnumInfo& TPen::PenStyleInfo() {
  static const TEnumInfo Info("TPenStyle",
                              {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                               "psInsideFrame", "psUserStyle", "psAlternate"});
  return Info;
}

const TClassInfo& TPen::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TPen>("TPen", &TGraphicsObject::StaticClassInfo())
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &TPen::Color, &TPen::SetColor, clBlack)
          .Enum("Mode", PenModeInfo(), &TPen::Mode, &TPen::SetMode, std::optional<TPenMode>(pmCopy))
          .Enum("Style", PenStyleInfo(), &TPen::Style, &TPen::SetStyle,
                std::optional<TPenStyle>(psSolid))
          .Int("Width", &TPen::Width, &TPen::SetWidth, 1)
          .Build();
  return Info;
}

void TPen::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (FMode == Value) return;
  FMode = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TPen::SetWidth(int Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

void TPen::Assign(const TPersistent* Source) {
  const auto* S = AsClass<TPen>(Source);
  if (!S) {
    TGraphicsObject::Assign(Source);
    return;
  }
  if (S == this) return;
  // As in TFont::Assign: compare first, copy all fields, then call Changed at most once.
  const bool Differs =
      FColor != S->FColor || FMode != S->FMode || FStyle != S->FStyle || FWidth != S->FWidth;
  FColor = S->FColor;
  FMode = S->FMode;
  FStyle = S->FStyle;
  FWidth = S->FWidth;
  if (Differs) Changed();
}

// ---------------------------------------------------------------- TBrush

const TEnumInfo& TBrush::BrushStyleInfo() {
  static const TEnumInfo Info("TBrushStyle",
                              {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                               "bsBDiagonal", "bsCross", "bsDiagCross"});
  return Info;
}

const TClassInfo& TBrush::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TBrush>("TBrush", &TGraphicsObject::StaticClassInfo())
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &TBrush::Color, &TBrush::SetColor,
                 clWhite)
          .Enum("Style", BrushStyleInfo(), &TBrush::Style, &TBrush::SetStyle,
                std::optional<TBrushStyle>(bsSolid))
          .Build();
  return Info;
}

void TBrush::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TBrush::SetBitmap(const QImage& Value) {
  // Two null images count as equal. A non-null image with the same cacheKey counts as the same
  // image. Anything else replaces the bitmap and calls Changed.
  if (FBitmap.isNull() && Value.isNull()) return;
  if (FBitmap.cacheKey() == Value.cacheKey() && !FBitmap.isNull()) return;
  FBitmap = Value;
  Changed();
}

void TBrush::Assign(const TPersistent* Source) {
  // dynamic_cast also accepts classes derived from TBrush. A difference in the null state of the
  // bitmaps counts as a change even when the cache keys match.
  const auto* S = dynamic_cast<const TBrush*>(Source);
  if (!S) {
    TGraphicsObject::Assign(Source);
    return;
  }
  if (S == this) return;
  const bool Differs = FColor != S->FColor || FStyle != S->FStyle ||
                       FBitmap.cacheKey() != S->FBitmap.cacheKey() ||
                       FBitmap.isNull() != S->FBitmap.isNull();
  FColor = S->FColor;
  FStyle = S->FStyle;
  FBitmap = S->FBitmap;
  if (Differs) Changed();
}
