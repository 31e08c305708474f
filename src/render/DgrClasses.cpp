/*
 * Draws diagrams through Qt's QPainter, using pens, brushes, paths, images and a canvas that maps
 * a source rectangle onto a destination. Pens and brushes build their Qt pen or brush on first use
 * and keep it until a value changes. Each change notifies the owner through OnChange. Paths keep
 * an open-figure flag so that consecutive additions join into one figure. Images keep their
 * encoded bytes and decode only when pixels are asked for. TQtPaintEngine either takes over a
 * canvas's painter or begins its own on a device, and restores the painter when it is destroyed.
 * TQtCanvas draws through the engine's painter when one is set and through its own handle
 * otherwise.
 */
#include "render/DgrClasses.h"

#include "geometry/DiagramUtils.h"
#include "render/Direct2dClasses.h"
#include "render/GdipClasses.h"
#include "render/TextBreaks.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPolygonF>
#include <QStaticText>
#include <QTextOption>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <list>
#include <tuple>

// Laid-out texts of one canvas, most recently used first: a label drawn again
// (the next repaint, another scroll position) skips shaping and line breaking.
// Each control has its own canvas, so its label stays laid out while the
// control lives.
class TStaticTextCache {
 public:
  // The text laid out, on first use; null for a text with a tab, which only
  // the painter's plain text drawing shows as drawn elsewhere (as a space).
  const QStaticText* Get(const QString& Text, const QFont& Font, double Width, bool WordWrap,
                         Qt::Alignment HAlign, bool RightToLeft) {
    // Linear search over at most Capacity entries. The cheap fields are compared before the string
    // and the font.
    for (auto It = FList.begin(); It != FList.end(); ++It)
      if (It->Width == Width && It->WordWrap == WordWrap && It->HAlign == int(HAlign) &&
          It->RightToLeft == RightToLeft && It->Text == Text && It->Font == Font) {
        // splice relinks the node without copying it, so the stored QStaticText keeps its address.
        // The front holds the newest entry and the back the oldest, which pop_back evicts.
        FList.splice(FList.begin(), FList, It);
        return &FList.front().Laid;
      }
    // Scanned only before laying out: a text found above is not read again.
    if (Text.contains(QLatin1Char('\t'))) return nullptr;
    // The key keeps the caller's Text, while the layout uses the converted text, so a later call
    // with the same Text finds this entry.
    QStaticText T(WithLineSeparators(Text));
    T.setTextFormat(Qt::PlainText);
    QTextOption O(HAlign);
    O.setWrapMode(WordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    O.setTextDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    T.setTextOption(O);
    // The layout width is part of the key, so a control that changes width lays its label out
    // again.
    T.setTextWidth(Width);
    // prepare lays the text out now with the final font, so drawStaticText can use the result as
    // it is.
    T.prepare(QTransform(), Font);
    // The new entry goes to the front, and the pointer returned below refers to it.
    FList.push_front({Text, Font, Width, WordWrap, int(HAlign), RightToLeft, std::move(T)});
    // A fifth distinct text evicts the least recently used entry. A pointer from an earlier call
    // is only usable until its entry is evicted, so callers draw with it at once.
    if (FList.size() > Capacity) FList.pop_back();
    return &FList.front().Laid;
  }

 private:
  // At most four laid-out texts are kept per canvas.
  static constexpr size_t Capacity = 4;
  struct TEntry {
    QString Text;
    QFont Font;
    double Width;
    bool WordWrap;
    // Stored as int and compared with int(HAlign) in Get.
    int HAlign;
    bool RightToLeft;
    QStaticText Laid;
  };
  std::list<TEntry> FList;
};

// ---------------------------------------------------------------- colours

int TransparencyToAlpha(int Transparency) {
  // exact: (100 - T) * 255 / 100, halves to even
  const int N = (100 - std::clamp(Transparency, 0, 100)) * 255;
  // Worked values: Transparency 10 gives N = 22950, Q = 229 and R = 50, and Q is odd, so the
  // result is 230. Transparency 30 gives N = 17850, Q = 178 and R = 50, and Q is even, so it stays
  // 178. Transparency 0 gives 255, 100 gives 0, and values outside 0..100 are clamped first.
  int Q = N / 100;
  const int R = N % 100;
  if (R > 50 || (R == 50 && (Q & 1))) ++Q;
  return Q;
}

QColor DgrColor(TColor Color, int Transparency) {
  QColor C = ColorToQColor(Color);
  // A colour that converts with zero alpha stays invisible whatever the transparency. Only visible
  // colours take the derived alpha.
  if (C.alpha() != 0) C.setAlpha(TransparencyToAlpha(Transparency));
  return C;
}

QPen TextPen(TColor Color, int Transparency) {
  const QColor C = DgrColor(Color, Transparency);
  // An invalid colour draws black, as with QPainter::setPen(QColor).
  return SharedPen(C.isValid() ? C : QColor(Qt::black), 1);
}

namespace {
// Corners may be in either order. Left 10 and Right 2 give x 2 and width 8, so Qt always receives
// a non-negative size.
QRectF Normalised(const TSquare& S) {
  return QRectF(QPointF(S.Left, S.Top), QPointF(S.Right, S.Bottom)).normalized();
}
// A point is moved by -C, rotated by Angle degrees, then moved back by +C, so C stays fixed.
QTransform RotationAbout(TDot C, double Angle) {
  return QTransform().translate(C.X, C.Y).rotate(Angle).translate(-C.X, -C.Y);
}
}  // namespace

// ---------------------------------------------------------------- graphics objects

void TDgrGraphicsObject::Changed() {
  // Notifies only. Subclasses that cache a Qt object drop it in their own Changed before calling
  // this one.
  if (OnChange) OnChange(this);
}

void TDgrPen::SetWidth(double Value) {
  // An equal value returns at once, with no reset and no notification. Every pen setter below
  // follows this rule.
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}
void TDgrPen::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}
void TDgrPen::SetTransparency(int Value) {
  if (FTransparency == Value) return;
  FTransparency = Value;
  Changed();
}
void TDgrPen::SetDashStyle(TDgrDashStyle Value) {
  if (FDashStyle == Value) return;
  FDashStyle = Value;
  Changed();
}

void TDgrPen::Changed() {
  // The cached pen is dropped before listeners run, so a listener that repaints gets a QPen built
  // from the new values.
  FNative.reset();
  TDgrGraphicsObject::Changed();
}

// The class info registers no properties.
const TClassInfo& TDgrPen::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDgrPen>("TDgrPen", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

void TDgrPen::Assign(const TPersistent* Source) {
  // Listeners hear of every assignment; the Qt pen is only made again when a
  // value differs.
  auto Take = [this](TColor Color, double Width, int Transparency, TDgrDashStyle Dash) {
    // Compared before the fields are overwritten, so Same reflects the values held before the
    // assignment.
    const bool Same =
        FColor == Color && FWidth == Width && FTransparency == Transparency && FDashStyle == Dash;
    FColor = Color;
    FWidth = Width;
    FTransparency = Transparency;
    FDashStyle = Dash;
    // With equal values, listeners are still notified, but the cached QPen is kept.
    if (Same)
      TDgrGraphicsObject::Changed();
    else
      Changed();
  };
  // psClear maps to transparency 100 and every other style to 0. Styles missing from the switch
  // become dsSolid; for example, psDot gives dsDot with transparency 0.
  if (auto* P = AsClass<TPen>(Source)) {
    TDgrDashStyle Dash = dsSolid;
    switch (P->Style()) {
      case psDash:
        Dash = dsDash;
        break;
      case psDot:
        Dash = dsDot;
        break;
      case psDashDot:
        Dash = dsDashDot;
        break;
      case psDashDotDot:
        Dash = dsDashDotDot;
        break;
      default:
        break;
    }
    return Take(P->Color(), P->Width(), P->Style() == psClear ? 100 : 0, Dash);
  }
  // Fields are read directly, without the setters, so Take decides about notification only once.
  if (auto* P = AsClass<TDgrPen>(Source))
    return Take(P->FColor, P->FWidth, P->FTransparency, P->FDashStyle);
  // Any other source goes to the base Assign.
  TDgrGraphicsObject::Assign(Source);
}

const QPen& TDgrPen::QtPen() const {
  if (!FNative) {
    // Indexed by the ordinal of FDashStyle, so this order has to match the order of TDgrDashStyle.
    static const Qt::PenStyle Styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    // Flat caps and miter joins, so stroked lines end exactly at their endpoints and corners stay
    // sharp.
    FNative = SharedPen(DgrColor(FColor, FTransparency), FWidth, Styles[FDashStyle], Qt::FlatCap,
                        Qt::MiterJoin);
  }
  return *FNative;
}

TDgrBrush::TDgrBrush() = default;
TDgrBrush::~TDgrBrush() = default;

void TDgrBrush::SetColor(TColor Value) {
  // The setter always leaves FTransp1 at -1. It returns early only when the colour is equal and
  // FTransp1 is already negative, so repeating the same colour still clears a non-negative
  // FTransp1 and notifies.
  if (FColor == Value && FTransp1 < 0) return;
  FColor = Value;
  FTransp1 = -1;
  Changed();
}
void TDgrBrush::SetColor2(TColor Value) {
  // Same rule as SetColor, applied to the second colour and FTransp2.
  if (FColor2 == Value && FTransp2 < 0) return;
  FColor2 = Value;
  FTransp2 = -1;
  Changed();
}
void TDgrBrush::SetTransparency(int Value) {
  // Resets both FTransp1 and FTransp2 to -1. It is skipped only when nothing at all would change.
  if (FTransparency == Value && FTransp1 < 0 && FTransp2 < 0) return;
  FTransparency = Value;
  FTransp1 = -1;
  FTransp2 = -1;
  Changed();
}
void TDgrBrush::SetBrushMode(TDgrBrushMode Value) {
  if (FBrushMode == Value) return;
  FBrushMode = Value;
  Changed();
}
void TDgrBrush::SetGradientMode(TDgrGradientMode Value) {
  if (FGradientMode == Value) return;
  FGradientMode = Value;
  Changed();
}
void TDgrBrush::SetHatchStyle(TDgrHatchStyle Value) {
  if (FHatchStyle == Value) return;
  FHatchStyle = Value;
  Changed();
}

TDgrPicture* TDgrBrush::Texture() const {
  // The picture is created on first access, even from const callers, hence the const_cast below.
  if (!FTexture) {
    FTexture.reset(NewPicture());
    auto* Self = const_cast<TDgrBrush*>(this);
    // Any change to the picture reaches the brush's Changed, so loading a new texture image drops
    // the cached QBrush and notifies the brush's listeners.
    FTexture->OnChange = [Self](TDgrPicture*) { Self->Changed(); };
  }
  return FTexture.get();
}

void TDgrBrush::SetTexture(const TDgrPicture* Value) {
  // The picture is copied into the brush's own texture. Notification comes through the hook
  // installed in Texture.
  Texture()->Assign(Value);
}

void TDgrBrush::UpdateBrushPosition(const TSquare& Rect, TDot RotCenter, double Angle) {
  // Resets the cached brush without notifying listeners. SetMapping calls this for every mapping,
  // so gradients and textures follow the destination rectangle and its rotation.
  if (FRect == Rect && FRotCenter == RotCenter && FAngle == Angle) return;
  FRect = Rect;
  FRotCenter = RotCenter;
  FAngle = Angle;
  FNative.reset();
}

void TDgrBrush::Changed() {
  FNative.reset();
  TDgrGraphicsObject::Changed();
}

const TClassInfo& TDgrBrush::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDgrBrush>("TDgrBrush", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

void TDgrBrush::Assign(const TPersistent* Source) {
  // As with pens: the Qt brush is only made again when a value differs.
  auto Values = [](const TDgrBrush& B) {
    return std::tuple(B.FColor, B.FColor2, B.FTransparency, B.FTransp1, B.FTransp2, B.FBrushMode,
                      B.FGradientMode, B.FHatchStyle);
  };
  // All eight values are snapshotted before copying, to decide at the end whether anything
  // changed.
  const auto Before = Values(*this);
  const bool HadTexture = FTexture != nullptr;
  if (auto* B = AsClass<TDgrBrush>(Source)) {
    FColor = B->FColor;
    FColor2 = B->FColor2;
    FTransparency = B->FTransparency;
    FTransp1 = B->FTransp1;
    FTransp2 = B->FTransp2;
    FBrushMode = B->FBrushMode;
    FGradientMode = B->FGradientMode;
    FHatchStyle = B->FHatchStyle;
    // Copying or clearing a texture triggers the picture's OnChange, which already calls the
    // brush's Changed.
    if (B->FTexture)
      Texture()->Assign(B->FTexture.get());
    else if (FTexture)
      FTexture->LoadFromBytes(QByteArray());
  } else if (auto* B = dynamic_cast<const TBrush*>(Source)) {
    FColor = B->Color();
    FTransp1 = -1;
    FTransp2 = 100;
    switch (B->Style()) {
      case bsSolid:
        FBrushMode = bmSolid;
        break;
      case bsClear:
        FBrushMode = bmClear;
        break;
      default:
        FBrushMode = bmHatch;
        // The hatch index is the style's distance from bsHorizontal. A style two past bsHorizontal
        // becomes hatch 2, which Realise draws with Qt::FDiagPattern.
        FHatchStyle = static_cast<TDgrHatchStyle>(B->Style() - bsHorizontal);
        break;
    }
  } else {
    TDgrGraphicsObject::Assign(Source);
    return;
  }
  // The Qt brush is kept only when no texture existed before or after and all eight values are
  // equal. Texture contents are never compared, so any texture forces a rebuild.
  if (!HadTexture && !FTexture && Values(*this) == Before)
    TDgrGraphicsObject::Changed();
  else
    Changed();
}

QTransform TDgrBrush::Rotation() const {
  // Angle 0 gives the identity, so unrotated brushes carry no extra transform.
  return FAngle == 0 ? QTransform() : RotationAbout(FRotCenter, FAngle);
}

const QBrush& TDgrBrush::QtBrush() const {
  // Built on first use after any reset from Changed or UpdateBrushPosition.
  if (!FNative) FNative = Realise();
  return *FNative;
}

QBrush TDgrBrush::HatchBackground() const {
  // A hatch pattern draws only its lines. FillQPath paints this second-colour background first,
  // then the pattern on top of it.
  return FBrushMode == bmHatch ? SharedBrush(Qt2()) : QBrush(Qt::NoBrush);
}

QBrush TDgrBrush::Realise() const {
  // FRect comes from UpdateBrushPosition. Gradients and textures are placed relative to it.
  const QRectF R = Normalised(FRect);
  switch (FBrushMode) {
    case bmSolid:
      return SharedBrush(Qt1());
    case bmClear:
      return QBrush(Qt::NoBrush);
    case bmHatch: {
      // Indexed by FHatchStyle, so this order has to match TDgrHatchStyle.
      static const Qt::BrushStyle Styles[] = {Qt::HorPattern,   Qt::VerPattern,
                                              Qt::FDiagPattern, Qt::BDiagPattern,
                                              Qt::CrossPattern, Qt::DiagCrossPattern};
      return SharedBrush(Qt1(), Styles[FHatchStyle]);
    }
    case bmTexture: {
      QImage Img = Texture()->Image();
      // A texture that cannot be decoded fills nothing, rather than falling back to a colour.
      if (Img.isNull()) return QBrush(Qt::NoBrush);
      const int Alpha = TransparencyToAlpha(Transparency1());
      // Transparency1 50 gives alpha 128, so the image is redrawn into a premultiplied copy at
      // opacity 128/255.
      if (Alpha < 255) {
        QImage T(Img.size(), QImage::Format_ARGB32_Premultiplied);
        T.fill(Qt::transparent);
        QPainter P(&T);
        P.setOpacity(Alpha / 255.0);
        P.drawImage(0, 0, Img);
        P.end();
        Img = T;
      }
      QBrush B(Img);
      // The product applies the translation first and then the rotation. The tile starts at the
      // rectangle's top-left and turns with the shape.
      B.setTransform(QTransform::fromTranslate(R.left(), R.top()) * Rotation());
      return B;
    }
    case bmGradient:
      break;
  }
  // A rectangle with zero or negative extent would give coinciding gradient endpoints, so it falls
  // back to a solid first colour.
  if (R.width() <= 0 || R.height() <= 0) return SharedBrush(Qt1());
  QBrush B;
  switch (FGradientMode) {
    case gmTopBottom:
    case gmBottomTop:
    case gmLeftRight:
    case gmRightLeft: {
      QPointF A, E;
      // The endpoints lie on the rectangle's centre lines. For R (0,0,100,50), gmLeftRight runs
      // from (0,25) to (100,25).
      const double CX = R.center().x(), CY = R.center().y();
      if (FGradientMode == gmTopBottom) A = {CX, R.top()}, E = {CX, R.bottom()};
      if (FGradientMode == gmBottomTop) A = {CX, R.bottom()}, E = {CX, R.top()};
      if (FGradientMode == gmLeftRight) A = {R.left(), CY}, E = {R.right(), CY};
      if (FGradientMode == gmRightLeft) A = {R.right(), CY}, E = {R.left(), CY};
      QLinearGradient G(A, E);
      G.setColorAt(0, Qt1());
      G.setColorAt(1, Qt2());
      B = QBrush(G);
      break;
    }
    case gmLeftTop:
    case gmRightTop:
    case gmLeftBottom:
    case gmRightBottom:
      B = DiagonalGradient();
      break;
    // Every gradient mode not listed above goes to CentreGradient.
    default:
      B = CentreGradient();
      break;
  }
  // The rotation is applied after the gradient's own transform, so the gradient turns about
  // FRotCenter together with the shape.
  B.setTransform(B.transform() * Rotation());
  return B;
}

// ---------------------------------------------------------------- paths

TDgrGraphicsPath::TDgrGraphicsPath() {
  // Odd-even filling matches the fmAlternate mode that Reset restores.
  FPath.setFillRule(Qt::OddEvenFill);
}
TDgrGraphicsPath::~TDgrGraphicsPath() = default;

void TDgrGraphicsPath::JoinTo(double X, double Y) {
  // Within an open figure, each new point or segment is joined to the previous end by a straight
  // line. A closed figure starts a new subpath instead.
  if (FFigureOpen)
    FPath.lineTo(X, Y);
  else
    FPath.moveTo(X, Y);
  FFigureOpen = true;
}

void TDgrGraphicsPath::AddArc(double X, double Y, double Width, double Height, double StartAngle,
                              double SweepAngle) {
  // Angles are in degrees, measured clockwise on a y-down surface. X 0, Y 0, Width 20, Height 10
  // with StartAngle 0 gives the join point (20,5).
  const double A = qDegreesToRadians(StartAngle);
  JoinTo(X + Width / 2 + Width / 2 * std::cos(A), Y + Height / 2 + Height / 2 * std::sin(A));
  // Qt counts angles counter-clockwise, so both angles are negated. A zero size or zero sweep adds
  // only the join point.
  if (Width != 0 && Height != 0 && SweepAngle != 0)
    FPath.arcTo(QRectF(X, Y, Width, Height), -StartAngle, -SweepAngle);
}

void TDgrGraphicsPath::AddBezier(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                                 double X4, double Y4) {
  JoinTo(X1, Y1);
  FPath.cubicTo(X2, Y2, X3, Y3, X4, Y4);
}

void TDgrGraphicsPath::AddEllipse(double X, double Y, double Width, double Height) {
  const QRectF R = QRectF(X, Y, Width, Height).normalized();
  // An empty rectangle adds nothing and leaves the figure flag unchanged.
  if (R.isEmpty()) return;
  FPath.addEllipse(R);
  // The ellipse is its own closed subpath, so the next addition starts afresh rather than joining
  // it.
  FFigureOpen = false;
}

void TDgrGraphicsPath::AddLine(double X1, double Y1, double X2, double Y2) {
  JoinTo(X1, Y1);
  FPath.lineTo(X2, Y2);
}

void TDgrGraphicsPath::AddLines(const TDotArray& Points) {
  // The first point joins an open figure or starts a new one. Each later point adds a line.
  for (const TDot& P : Points) JoinTo(P.X, P.Y);
}

void TDgrGraphicsPath::AddPolygon(const TDotArray& Points) {
  // Fewer than two points add nothing. Otherwise the polygon always begins its own subpath and is
  // never joined to an open figure.
  if (Points.size() < 2) return;
  FPath.moveTo(Points[0].X, Points[0].Y);
  for (size_t I = 1; I < Points.size(); ++I) FPath.lineTo(Points[I].X, Points[I].Y);
  FPath.closeSubpath();
  FFigureOpen = false;
}

void TDgrGraphicsPath::AddRectangle(const TSquare& Rect) {
  const QRectF R = Normalised(Rect);
  if (R.isEmpty()) return;
  FPath.addRect(R);
  FFigureOpen = false;
}

void TDgrGraphicsPath::AddRoundRect(double X1, double Y1, double X2, double Y2, double X3,
                                    double Y3) {
  // X3 and Y3 are the corner ellipse's width and height. For (0,0)-(100,50) with 20 by 10, the
  // first arc runs from (90,0) to (100,5). Each later arc is joined to the previous one by a
  // straight edge, clockwise from the top-right.
  AddArc(X2 - X3, Y1, X3, Y3, 270, 90);
  AddArc(X2 - X3, Y2 - Y3, X3, Y3, 0, 90);
  AddArc(X1, Y2 - Y3, X3, Y3, 90, 90);
  AddArc(X1, Y1, X3, Y3, 180, 90);
}

void TDgrGraphicsPath::CloseFigure() {
  // Closes only a figure that is actually open, so a second CloseFigure does nothing.
  if (FFigureOpen) FPath.closeSubpath();
  FFigureOpen = false;
}

int TDgrGraphicsPath::GetPointCount() const {
  // QPainterPath::isEmpty is also true for a lone moveTo, which therefore counts as 0. Curve
  // control points are counted as elements.
  return FPath.isEmpty() ? 0 : FPath.elementCount();
}

bool TDgrGraphicsPath::IsVisible(double X, double Y) const {
  // The test uses a copy forced to odd-even, whatever FFillMode holds.
  QPainterPath P = FPath;
  P.setFillRule(Qt::OddEvenFill);
  return P.contains(QPointF(X, Y));
}

void TDgrGraphicsPath::Reset() {
  // Clears the path and restores the default mode and rule together, so FFillMode and the path's
  // rule stay in step.
  FPath = QPainterPath();
  FFillMode = fmAlternate;
  FPath.setFillRule(Qt::OddEvenFill);
  FFigureOpen = false;
}

void TDgrGraphicsPath::SetFillMode(TDgrFillMode Mode) {
  FFillMode = Mode;
  FPath.setFillRule(Mode == fmWinding ? Qt::WindingFill : Qt::OddEvenFill);
}

void TDgrGraphicsPath::StartFigure() {
  FFigureOpen = false;
}

void TDgrGraphicsPath::Transform(const QTransform& Matrix) {
  // The rule is read before mapping and set again afterwards, so the fill mode survives the
  // transform.
  const Qt::FillRule Rule = FPath.fillRule();
  FPath = Matrix.map(FPath);
  FPath.setFillRule(Rule);
}

TDgrRegion::TDgrRegion(const TDgrGraphicsPath* Path) {
  // The path is copied once, so later edits to Path do not reach the region. A null path leaves an
  // empty region that intersects nothing.
  if (Path) FPath = Path->QtPath();
}
TDgrRegion::~TDgrRegion() = default;

bool TDgrRegion::IsVisible(const TSquare& Rect) const {
  const QRectF R = Normalised(Rect);
  // A zero-width or zero-height rectangle has no area to intersect. For (5,0)-(5,10), both
  // endpoints are tested, then the segment's bounds widened by 1e-9 on each side.
  if (R.width() == 0 || R.height() == 0) {
    // a degenerate rectangle: test along its segment
    if (FPath.contains(R.topLeft()) || FPath.contains(R.bottomRight())) return true;
    QPainterPath Seg(R.topLeft());
    Seg.lineTo(R.bottomRight());
    return FPath.intersects(Seg.controlPointRect().adjusted(-1e-9, -1e-9, 1e-9, 1e-9));
  }
  return FPath.intersects(R);
}

// ---------------------------------------------------------------- images

QImage DecodeDgrImage(const QByteArray& Bytes, QByteArray* Format) {
  // Empty input gives a null image without creating a reader.
  if (Bytes.isEmpty()) return QImage();
  QBuffer Buf;
  Buf.setData(Bytes);
  Buf.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buf);
  if (Format) *Format = Reader.format();
  // The size comes from the header, before any pixels are decoded.
  const QSize S = Reader.size();
  const int LimitMB = QImageReader::allocationLimit();
  // Four bytes per pixel are compared in 64 bits with the limit in megabytes. With a 256 MB limit,
  // 10000 by 8000 needs 320,000,000 bytes, which exceeds 268,435,456, so an exception is thrown. A
  // limit of 0 or less skips the check.
  if (S.isValid() && LimitMB > 0 &&
      static_cast<qint64>(S.width()) * S.height() * 4 > static_cast<qint64>(LimitMB) << 20)
    throw Exception(SCouldNotAllocateImage);
  QImage Img = Reader.read();
  if (Img.isNull()) return Img;
  // Every decoded image is returned as ARGB32, which BottomLeftTransparent and the texture code
  // read.
  return Img.convertToFormat(QImage::Format_ARGB32);
}

TDgrGraphic::TDgrGraphic() = default;
TDgrGraphic::~TDgrGraphic() = default;

const TClassInfo& TDgrGraphic::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDgrGraphic>("TDgrGraphic", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

void TDgrGraphic::Changed() {
  if (OnChange) OnChange(this);
}

void TDgrGraphic::Assign(const TPersistent* Source) {
  // A null source empties the graphic, and listeners are notified.
  if (!Source) {
    LoadFromBytes(QByteArray());
    return;
  }
  // A graphic copies its Transparent flag and bytes. A picture gives only its bytes, and the flag
  // is kept.
  if (auto* G = dynamic_cast<const TDgrGraphic*>(Source)) {
    FTransparent = G->FTransparent;
    LoadFromBytes(G->FDatastream);
    return;
  }
  if (auto* P = dynamic_cast<const TDgrPicture*>(Source)) {
    LoadFromBytes(P->Data());
    return;
  }
  TPersistent::Assign(Source);
}

void TDgrGraphic::AssignImage(const QImage& Image, bool Transparent) {
  QByteArray Bytes;
  // A null image stores no bytes, so the graphic becomes empty.
  if (!Image.isNull()) {
    QBuffer Buf(&Bytes);
    Buf.open(QIODevice::WriteOnly);
    Image.save(&Buf, "PNG");
  }
  // Set before LoadFromBytes, so listeners notified there already see the new flag.
  FTransparent = Transparent;
  LoadFromBytes(Bytes);
}

void TDgrGraphic::LoadFromBytes(const QByteArray& Bytes) {
  // Order matters: the bytes are stored, the old decoded image and format are dropped, the header
  // is read for size and format, and only then are listeners notified.
  FDatastream = Bytes;
  FImage.reset();
  FFormat.clear();
  GetImageSizes();
  Changed();
}

void TDgrGraphic::GetImageSizes() {
  const QSize S = FDatastream.isEmpty() ? QSize() : DecodeSize();
  // Unreadable data and a zero size both count as empty, with width and height 0.
  FIsEmpty = !S.isValid() || S.isEmpty();
  FWidth = FIsEmpty ? 0 : S.width();
  FHeight = FIsEmpty ? 0 : S.height();
}

QSize TDgrGraphic::DecodeSize() const {
  QBuffer Buf;
  Buf.setData(FDatastream);
  Buf.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buf);
  // Only the header is read here. FFormat is filled as a side effect for IsBitmap.
  if (!Reader.canRead()) return QSize();
  FFormat = Reader.format();
  return Reader.size();
}

void TDgrGraphic::LoadFromFile(const QString& FileName) {
  QFile F(FileName);
  // A file that cannot be opened empties the graphic instead of reporting an error.
  if (!F.open(QIODevice::ReadOnly)) {
    LoadFromBytes(QByteArray());
    return;
  }
  LoadFromBytes(F.readAll());
}

void TDgrGraphic::LoadFromStream(QIODevice* Stream) {
  // A null stream also empties the graphic.
  LoadFromBytes(Stream ? Stream->readAll() : QByteArray());
}

void TDgrGraphic::SaveToStream(QIODevice* Stream) const {
  // Writes the encoded bytes unchanged, without re-encoding.
  if (Stream) Stream->write(FDatastream);
}

const QImage& TDgrGraphic::Image() const {
  // Decoded once and cached until the next LoadFromBytes. An empty graphic caches a null image,
  // and decoding refreshes FFormat.
  if (!FImage) FImage = FIsEmpty ? QImage() : DecodeDgrImage(FDatastream, &FFormat);
  return *FImage;
}

bool TDgrGraphic::IsBitmap() const {
  // An empty graphic is never a bitmap, and formats whose name starts with "svg" are not bitmaps
  // either.
  return !FIsEmpty && !FFormat.startsWith("svg");
}

void TDgrGraphic::Draw(TCanvas* Canvas, const TRect& Rect) {
  // Draw checks the canvas and content. DrawOnCanvas below does nothing for this class.
  if (!Canvas || FIsEmpty || FDatastream.isEmpty()) return;
  DrawOnCanvas(Canvas, Rect);
}

void TDgrGraphic::DrawOnCanvas(TCanvas* Canvas, const TRect& Rect) {}

TDgrPicture::TDgrPicture() = default;
TDgrPicture::~TDgrPicture() = default;

const TClassInfo& TDgrPicture::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDgrPicture>("TDgrPicture", &TPersistent::StaticClassInfo())
          .Int("Transparency", &TDgrPicture::Transparency, &TDgrPicture::SetTransparency, 0)
          .Build();
  return Info;
}

void TDgrPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TDgrPicture::SetTransparency(int Value) {
  // An equal value neither notifies nor changes anything.
  if (FTransparency == Value) return;
  FTransparency = Value;
  Changed();
}

void TDgrPicture::LoadFromBytes(const QByteArray& Bytes) {
  // Unlike TDgrGraphic, no header is read here. The bytes are only decoded when Image is called.
  FDatastream = Bytes;
  FImage.reset();
  Changed();
}

void TDgrPicture::LoadFromStream(QIODevice* Stream) {
  LoadFromBytes(Stream ? Stream->readAll() : QByteArray());
}

void TDgrPicture::SaveToStream(QIODevice* Stream) const {
  if (Stream) Stream->write(FDatastream);
}

const QImage& TDgrPicture::Image() const {
  // Decoded once and cached until the next LoadFromBytes.
  if (!FImage) FImage = DecodeDgrImage(FDatastream);
  return *FImage;
}

void TDgrPicture::Assign(const TPersistent* Source) {
  // A null source resets transparency to 0 and empties the picture.
  if (!Source) {
    FTransparency = 0;
    LoadFromBytes(QByteArray());
    return;
  }
  if (auto* P = dynamic_cast<const TDgrPicture*>(Source)) {
    FTransparency = P->FTransparency;
    LoadFromBytes(P->FDatastream);
    return;
  }
  // A graphic gives only its bytes. The picture's transparency is kept.
  if (auto* G = dynamic_cast<const TDgrGraphic*>(Source)) {
    LoadFromBytes(G->Data());
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------- paint engine

TDgrPaintEngine::~TDgrPaintEngine() = default;

void TDgrPaintEngine::SetPageUnit(TDgrPageUnit Value) {
  // The base setters only store values. TQtPaintEngine overrides the smoothing and text setters to
  // update its painter's hints.
  FPageUnit = Value;
}
void TDgrPaintEngine::SetSmoothMode(TDgrSmoothMode Value) {
  FSmoothMode = Value;
}
void TDgrPaintEngine::SetTextRenderingMode(TDgrTextRenderingMode Value) {
  FTextRenderingMode = Value;
}

TQtPaintEngine::TQtPaintEngine(TCanvas* Canvas, const TRect& Rect) {
  // Without a canvas or handle, FPainter stays null and every drawing method below returns early.
  if (!Canvas || !Canvas->Handle()) return;
  FCanvas = Canvas;
  Canvas->ReleaseDevice();
  // Matched by RemoveSharer in the destructor.
  Canvas->AddSharer();
  FPainter = Canvas->Handle();
  // Matched by restore in the destructor, so the caller gets its painter back as it was.
  FPainter->save();
  // The classic canvas may have left an inverting mode or an opacity behind
  // (drag outlines): the engine starts from plain drawing.
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->setOpacity(1);
  FPainter->setBackgroundMode(Qt::TransparentMode);
  FPainter->setBrushOrigin(0, 0);
  // The engine works from the canvas's device transform.
  FPainter->setWorldTransform(Canvas->DeviceTransform());
  FPainter->setClipping(false);
  Bind(Rect);
}

TQtPaintEngine::TQtPaintEngine(QPaintDevice* Device, const TRect& Rect) {
  // A failed begin leaves FPainter null, so the engine draws nothing.
  if (!Device) return;
  FOwnPainter = std::make_unique<QPainter>();
  if (!FOwnPainter->begin(Device)) {
    FOwnPainter.reset();
    return;
  }
  FPainter = FOwnPainter.get();
  FPainter->save();
  Bind(Rect);
}

void TQtPaintEngine::Bind(const TRect& Rect) {
  // FBase is the transform in force at bind time. BaseTransform and Append measure everything
  // against it.
  FBase = FPainter->worldTransform();
  if (Rect.Width() > 0 && Rect.Height() > 0) {
    // Rect is mapped to device pixels and widened to whole pixels. Left 10, Top 10, 100 by 50
    // under a 2x scale gives (20,20,200,100).
    FDeviceClip = QRegion(
        FBase.mapRect(QRectF(Rect.Left, Rect.Top, Rect.Width(), Rect.Height())).toAlignedRect());
    FHasDeviceClip = true;
    // The world transform is cleared while the region is set, so it is not transformed a second
    // time, and then restored.
    FPainter->setWorldTransform(QTransform());
    FPainter->setClipRegion(FDeviceClip);
    FPainter->setWorldTransform(FBase);
  }
  ApplyHints();
}

bool TQtPaintEngine::DeviceClip(QRegion& Region) const {
  // The flag is false when Bind got an empty rectangle. Region is then an empty QRegion.
  Region = FDeviceClip;
  return FHasDeviceClip;
}

QPainter* TQtPaintEngine::Painter() const {
  // Every access repeats the canvas's ReleaseDevice call, as the constructor did before taking the
  // painter.
  if (FCanvas) FCanvas->ReleaseDevice();
  return FPainter;
}

TQtPaintEngine::~TQtPaintEngine() {
  // The sharer is removed before the painter is restored. FCanvas is set only when a painter was
  // taken.
  if (FCanvas) FCanvas->RemoveSharer();
  if (!FPainter) return;
  FPainter->restore();
  if (FOwnPainter) FOwnPainter->end();
}

bool TQtPaintEngine::Antialiased(TDgrSmoothMode Mode) const {
  // Only smAntiAlias and smHighQuality turn on shape antialiasing.
  return Mode == smAntiAlias || Mode == smHighQuality;
}
bool TQtPaintEngine::TextAntialiased(TDgrTextRenderingMode Mode) const {
  // Every text mode except tmNormal and tmNormalHint antialiases text.
  return Mode != tmNormal && Mode != tmNormalHint;
}

void TQtPaintEngine::ApplyHints() {
  if (!Painter()) return;
  FPainter->setRenderHint(QPainter::Antialiasing, Antialiased(FSmoothMode));
  FPainter->setRenderHint(QPainter::TextAntialiasing, TextAntialiased(FTextRenderingMode));
  // Smooth pixmap scaling is always on, whatever the modes.
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void TQtPaintEngine::SetSmoothMode(TDgrSmoothMode Value) {
  TDgrPaintEngine::SetSmoothMode(Value);
  ApplyHints();
}
void TQtPaintEngine::SetTextRenderingMode(TDgrTextRenderingMode Value) {
  TDgrPaintEngine::SetTextRenderingMode(Value);
  ApplyHints();
}

void TQtPaintEngine::FillRect(const TRect& Rect, TColor Color) {
  // An empty rectangle draws nothing.
  if (!Painter() || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  QColor C = ColorToQColor(Color);
  // The colour is forced opaque, so any alpha from the conversion is ignored.
  C.setAlpha(255);
  FPainter->fillRect(QRectF(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), C);
}

void TQtPaintEngine::Append(const QTransform& M) {
  if (!Painter()) return;
  const QTransform B = BaseTransform();
  // M acts in the space before the base transform. With a 2x base and M a translation by 10, later
  // drawing moves by 20 device pixels.
  FPainter->setWorldTransform(FPainter->worldTransform() * B.inverted() * M * B);
}

void TQtPaintEngine::ResetTransform() {
  // Goes back to the base transform, discarding every transform added since Bind.
  if (Painter()) FPainter->setWorldTransform(BaseTransform());
}
void TQtPaintEngine::RotateTransform(double Angle) {
  Append(QTransform().rotate(Angle));
}
void TQtPaintEngine::ScaleTransform(double SX, double SY) {
  Append(QTransform::fromScale(SX, SY));
}
void TQtPaintEngine::TranslateTransform(double DX, double DY) {
  Append(QTransform::fromTranslate(DX, DY));
}

// ---------------------------------------------------------------- canvas

TDgrCanvas::TDgrCanvas(QPainter* Handle) : FHandle(Handle) {
  // Each dcs value is a bit position in FState.
  if (Handle) FState |= 1u << dcsHandleValid;
}
TDgrCanvas::~TDgrCanvas() = default;

void TDgrCanvas::SetHandle(QPainter* Value) {
  FHandle = Value;
  if (Value)
    FState |= 1u << dcsHandleValid;
  else
    FState &= ~(1u << dcsHandleValid);
}

void TDgrCanvas::Ellipse(double X1, double Y1, double X2, double Y2) {
  // Each shape follows the same order: Changing, Need for pen and brush, optional mapping,
  // drawing, then Changed.
  Changing();
  Need(dcsPenValid);
  Need(dcsBrushValid);
  double X = X1, Y = Y1, W = X2 - X1, H = Y2 - Y1;
  // When translating, the corner is mapped and the size is scaled by the source-to-destination
  // factors from SetMapping.
  if (Translating()) X = MapX(X), Y = MapY(Y), W *= FScaleX, H *= FScaleY;
  DoEllipse(X, Y, W, H);
  Changed();
}

void TDgrCanvas::Rectangle(double X1, double Y1, double X2, double Y2) {
  Changing();
  Need(dcsPenValid);
  Need(dcsBrushValid);
  double X = X1, Y = Y1, W = X2 - X1, H = Y2 - Y1;
  if (Translating()) X = MapX(X), Y = MapY(Y), W *= FScaleX, H *= FScaleY;
  DoRectangle(X, Y, W, H);
  Changed();
}

void TDgrCanvas::Polygon(const TDotArray& Points) {
  Changing();
  Need(dcsPenValid);
  Need(dcsBrushValid);
  if (Translating()) {
    TDotArray P = Points;
    for (TDot& D : P) D = {MapX(D.X), MapY(D.Y)};
    DoPolygon(P);
  } else {
    DoPolygon(Points);
  }
  Changed();
}

void TDgrCanvas::RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  Changing();
  Need(dcsPenValid);
  Need(dcsBrushValid);
  if (Translating()) {
    X1 = MapX(X1), Y1 = MapY(Y1), X2 = MapX(X2), Y2 = MapY(Y2);
    // The corner ellipse size is scaled too, so rounded corners keep their shape proportions after
    // mapping.
    X3 *= FScaleX, Y3 *= FScaleY;
  }
  std::unique_ptr<TDgrGraphicsPath> P(CreatePath());
  AddRoundRectPath(P.get(), X1, Y1, X2, Y2, X3, Y3);
  // Fill first, then stroke, so the outline lies over the fill.
  DoFillPath(P.get());
  DoDrawPath(P.get());
  Changed();
}

void TDgrCanvas::AddRoundRectPath(TDgrGraphicsPath* Path, double X1, double Y1, double X2,
                                  double Y2, double X3, double Y3) {
  if (!Path) return;
  Path->StartFigure();
  Path->AddRoundRect(X1, Y1, X2, Y2, X3, Y3);
  Path->CloseFigure();
}

void TDgrCanvas::Path(TDgrGraphicsPath* Path) {
  Changing();
  Need(dcsPenValid);
  Need(dcsBrushValid);
  // Path coordinates are used as given, with no MapX or MapY, unlike the shape methods above.
  DoFillPath(Path);
  DoDrawPath(Path);
  Changed();
}

void TDgrCanvas::DrawPath(TDgrGraphicsPath* Path) {
  Changing();
  Need(dcsPenValid);
  DoDrawPath(Path);
  Changed();
}

void TDgrCanvas::DrawLine(double X1, double Y1, double X2, double Y2) {
  Changing();
  Need(dcsPenValid);
  if (Translating()) X1 = MapX(X1), Y1 = MapY(Y1), X2 = MapX(X2), Y2 = MapY(Y2);
  DoLine(X1, Y1, X2, Y2);
  Changed();
}

void TDgrCanvas::StretchDraw(const TSquare& Rect, TDgrGraphic* Graphic, bool BitmapTransparent,
                             int Transparency) {
  Changing();
  TSquare R = Rect;
  // Only the corners are mapped, and the graphic is stretched into the mapped rectangle.
  if (Translating()) R = {MapX(Rect.Left), MapY(Rect.Top), MapX(Rect.Right), MapY(Rect.Bottom)};
  DoStretchDraw(R, Graphic, BitmapTransparent, Transparency);
  Changed();
}

void TDgrCanvas::StretchDraw(const TSquare& Rect, TDgrImage* Image, bool BitmapTransparent,
                             int Transparency) {
  // A null image returns before Changing. A null graphic in the overload above still goes through
  // Changing and Changed.
  if (!Image) return;
  Changing();
  TSquare R = Rect;
  if (Translating()) R = {MapX(Rect.Left), MapY(Rect.Top), MapX(Rect.Right), MapY(Rect.Bottom)};
  DoStretchDrawImage(R, Image, BitmapTransparent, Transparency);
  Changed();
}

void TDgrCanvas::SetMapping(const TSquare& Source, const TSquare& Dest, TDot RotCenter,
                            double Angle) {
  FSourceRect = Source;
  FDestRect = Dest;
  FRotCenter = RotCenter;
  FAngle = Angle;
  // The mapping counts as valid only when both rectangles have positive width and height.
  FValidRects = Source.Left < Source.Right && Source.Top < Source.Bottom &&
                Dest.Left < Dest.Right && Dest.Top < Dest.Bottom;
  if (FValidRects) {
    // Source 0..100 by 0..50 and Dest 10..210 by 0..25 give FScaleX 2 and FScaleY 0.5. With
    // invalid rectangles, the previous scales and matrix are kept.
    FScaleX = Dest.Width() / Source.Width();
    FScaleY = Dest.Height() / Source.Height();
    RectsChanged(Source, Dest, FScaleX, FScaleY);
  }
  // Runs even for invalid rectangles, so the brush always follows Dest, RotCenter and Angle.
  if (TDgrBrush* B = GetBrush()) B->UpdateBrushPosition(Dest, RotCenter, Angle);
}

// ---------------------------------------------------------------- QPainter canvas

TQtCanvas::TQtCanvas(QPainter* Handle) : TDgrCanvas(Handle) {
  // The handle's transform at this point is what ResetTransform returns to when no engine is set.
  if (Handle) FHandleBase = Handle->worldTransform();
}
TQtCanvas::~TQtCanvas() = default;

void TQtCanvas::SetHandle(QPainter* Value) {
  TDgrCanvas::SetHandle(Value);
  FHandleBase = Value ? Value->worldTransform() : QTransform();
}

void TQtCanvas::SetPaintEngine(TDgrPaintEngine* Engine) {
  FEngine = Engine;
  // A state saved against another painter is forgotten, so RestoreDrawingState does nothing until
  // the next save.
  FHasSaved = false;
}

QPainter* TQtCanvas::Surface() const {
  // An engine's painter takes precedence. A bare handle is used only while it is active.
  if (FEngine) return FEngine->Painter();
  QPainter* P = GetHandle();
  return P && P->isActive() ? P : nullptr;
}

QTransform TQtCanvas::Base() const {
  return FEngine ? FEngine->BaseTransform() : FHandleBase;
}

void TQtCanvas::Prepend(const QTransform& M) {
  // M is applied before the current world transform, so it acts in the current user coordinates.
  if (QPainter* P = Surface()) P->setWorldTransform(M * P->worldTransform());
}

void TQtCanvas::FillQPath(const QPainterPath& Path) {
  QPainter* P = Surface();
  if (!P || Path.isEmpty()) return;
  const TDgrBrush* B = GetBrush();
  // A clear brush fills nothing, not even a hatch background.
  if (B->BrushMode() == bmClear) return;
  // Without an engine, antialiasing is forced on. An engine sets it from its smoothing mode
  // instead.
  if (!FEngine) P->setRenderHint(QPainter::Antialiasing, true);
  // A rectangle under a scaling transform takes the painter's rectangle fill.
  QRectF R;
  // PathIsRect is tried only while the world transform at most scales and translates.
  const bool Rect = P->worldTransform().type() <= QTransform::TxScale && PathIsRect(Path, R);
  // The hatch background is painted before the pattern, so both fills share the same shape.
  if (B->BrushMode() == bmHatch) {
    if (Rect)
      P->fillRect(R, B->HatchBackground());
    else
      P->fillPath(Path, B->HatchBackground());
  }
  if (Rect)
    P->fillRect(R, B->QtBrush());
  else
    P->fillPath(Path, B->QtBrush());
}

void TQtCanvas::StrokeQPath(const QPainterPath& Path) {
  QPainter* P = Surface();
  // An empty path or an invisible pen draws nothing.
  if (!P || Path.isEmpty() || !GetPen()->Visible()) return;
  if (!FEngine) P->setRenderHint(QPainter::Antialiasing, true);
  P->strokePath(Path, GetPen()->QtPen());
}

void TQtCanvas::DoEllipse(double X, double Y, double Width, double Height) {
  // Zero, negative or NaN sizes all fail this test and draw nothing.
  if (!(Width > 0 && Height > 0)) return;
  QPainterPath Path;
  Path.addEllipse(QRectF(X, Y, Width, Height));
  FillQPath(Path);
  StrokeQPath(Path);
}

void TQtCanvas::DoRectangle(double X, double Y, double Width, double Height) {
  if (!(Width > 0 && Height > 0)) return;
  QPainterPath Path;
  Path.addRect(QRectF(X, Y, Width, Height));
  FillQPath(Path);
  StrokeQPath(Path);
}

void TQtCanvas::DoLine(double X1, double Y1, double X2, double Y2) {
  QPainterPath Path(QPointF(X1, Y1));
  Path.lineTo(X2, Y2);
  // A line is stroked only, never filled.
  StrokeQPath(Path);
}

void TQtCanvas::DoDrawPath(TDgrGraphicsPath* Path) {
  if (Path) StrokeQPath(Path->QtPath());
}

void TQtCanvas::DoFillPath(TDgrGraphicsPath* Path) {
  if (Path) FillQPath(Path->QtPath());
}

void TQtCanvas::DoPolygon(const TDotArray& Points) {
  // Fewer than two points draw nothing. The polygon is closed and filled odd-even, whatever its
  // winding.
  if (Points.size() < 2) return;
  QPolygonF Poly;
  for (const TDot& D : Points) Poly << QPointF(D.X, D.Y);
  QPainterPath Path;
  Path.addPolygon(Poly);
  Path.closeSubpath();
  Path.setFillRule(Qt::OddEvenFill);
  FillQPath(Path);
  StrokeQPath(Path);
}

namespace {
// The image with every pixel of its bottom-left pixel's colour made transparent.
QImage BottomLeftTransparent(const QImage& Src) {
  // Converting to ARGB32 makes each scanline an array of QRgb values.
  QImage Img = Src.convertToFormat(QImage::Format_ARGB32);
  if (Img.isNull()) return Img;
  // Only the RGB part forms the key. A bottom-left pixel 0xFF00FF00 gives 0x00FF00, and every
  // pixel with that RGB is cleared to 0, whatever its alpha.
  const QRgb Key = Img.pixel(0, Img.height() - 1) & 0xFFFFFF;
  for (int Y = 0; Y < Img.height(); ++Y) {
    auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(Y));
    for (int X = 0; X < Img.width(); ++X)
      if ((Line[X] & 0xFFFFFF) == Key) Line[X] = 0;
  }
  return Img;
}

void DrawImageInto(QPainter* P, const TSquare& Rect, const QImage& Img, int Transparency) {
  if (!P || Img.isNull()) return;
  const QRectF R = Normalised(Rect);
  if (R.isEmpty()) return;
  P->save();
  // Multiplies the current opacity: Transparency 25 on an opacity of 1 gives 0.75.
  P->setOpacity(P->opacity() * (100 - std::clamp(Transparency, 0, 100)) / 100.0);
  P->setRenderHint(QPainter::SmoothPixmapTransform, true);
  P->drawImage(R, Img);
  // restore undoes the opacity and hint changes, so later drawing is unaffected.
  P->restore();
}
}  // namespace

void TQtCanvas::DoStretchDraw(const TSquare& Rect, TDgrGraphic* Graphic, bool BitmapTransparent,
                              int Transparency) {
  if (!Graphic || Graphic->Empty()) return;
  std::unique_ptr<TDgrGraphic> Copy;
  // A graphic outside this family is copied through CreateGraphic and Assign, which re-reads its
  // bytes.
  if (!IsFamilyGraphic(Graphic)) {
    Copy.reset(CreateGraphic());
    Copy->Assign(Graphic);
    Graphic = Copy.get();
  }
  // Img refers into Graphic, which may be Copy. Copy therefore has to live until DrawImageInto
  // returns.
  const QImage& Img = Graphic->Image();
  DrawImageInto(Surface(), Rect,
                BitmapTransparent && Graphic->IsBitmap() ? BottomLeftTransparent(Img) : Img,
                Transparency);
}

void TQtCanvas::DoStretchDrawImage(const TSquare& Rect, TDgrImage* Image, bool BitmapTransparent,
                                   int Transparency) {
  if (!Image) return;
  const QImage& Img = Image->Image();
  // Unlike DoStretchDraw, this path has no bitmap check: BitmapTransparent always keys out the
  // bottom-left colour.
  DrawImageInto(Surface(), Rect, BitmapTransparent ? BottomLeftTransparent(Img) : Img,
                Transparency);
}

void TQtCanvas::RectsChanged(const TSquare& Source, const TSquare& Dest, double ScaleX,
                             double ScaleY) {
  const TDot SC = SquareCenter(Source), DC = SquareCenter(Dest);
  // Source centre to origin, scale, then to destination centre. With Source (0,0,100,50), Dest
  // (10,0,210,25) and scale 2 by 0.5, (0,0) maps to (10,0).
  FRectsMatrix = QTransform::fromTranslate(-SC.X, -SC.Y) * QTransform::fromScale(ScaleX, ScaleY) *
                 QTransform::fromTranslate(DC.X, DC.Y);
}

void TQtCanvas::ResetClip() {
  QPainter* P = Surface();
  if (!P) return;
  QRegion Outer;
  // The engine's device rectangle is restored as the clip, under an identity transform, so it
  // stays the outer limit.
  if (FEngine && FEngine->DeviceClip(Outer)) {
    // the engine's rectangle stays the outer limit
    const QTransform T = P->worldTransform();
    P->setWorldTransform(QTransform());
    P->setClipRegion(Outer);
    P->setWorldTransform(T);
    return;
  }
  P->setClipping(false);
}

void TQtCanvas::SetClip(const TSquare& Rect) {
  QPainter* P = Surface();
  if (!P) return;
  // The previous clip is reset first, so the new rectangle is intersected only with the engine's
  // rectangle.
  ResetClip();
  // The rectangle is in the current user coordinates.
  P->setClipRect(Normalised(Rect), P->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

int TQtCanvas::SetClip(const QRegion& Region) {
  QPainter* P = Surface();
  // Returns -1 when there is nothing to draw on and 0 otherwise. The region is given in device
  // pixels.
  if (!P) return -1;
  ResetClip();
  const QTransform T = P->worldTransform();
  P->setWorldTransform(QTransform());
  P->setClipRegion(Region, P->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  P->setWorldTransform(T);
  return 0;
}

void TQtCanvas::ClipRegion(TDgrRegion* Region) {
  QPainter* P = Surface();
  if (!P || !Region) return;
  // Does not reset first, so repeated calls keep narrowing the clip.
  P->setClipPath(Region->QtPath(), P->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void TQtCanvas::SaveDrawingState() {
  QPainter* P = Surface();
  if (!P) return;
  // There is a single slot, so a second save overwrites the first.
  FHasSaved = true;
  FSavedTransform = P->worldTransform();
  FSavedClipping = P->hasClipping();
  FSavedClip = FSavedClipping ? P->clipRegion() : QRegion();
}

void TQtCanvas::RestoreDrawingState() {
  QPainter* P = Surface();
  if (!P || !FHasSaved) return;
  P->setWorldTransform(FSavedTransform);
  // The transform is always restored, but the clip only when SavesClip holds.
  if (SavesClip()) {
    if (FSavedClipping)
      P->setClipRegion(FSavedClip);
    else
      P->setClipping(false);
  }
}

void TQtCanvas::TranslateTransform(double DX, double DY) {
  // Every transform call prepends, so each acts in the coordinates left by the previous one.
  Prepend(QTransform::fromTranslate(DX, DY));
}
void TQtCanvas::ScaleTransform(double SX, double SY) {
  Prepend(QTransform::fromScale(SX, SY));
}
void TQtCanvas::ResetTransform() {
  // Returns to the engine's base or to the handle's transform captured in SetHandle.
  if (QPainter* P = Surface()) P->setWorldTransform(Base());
}
void TQtCanvas::RotateTransform(double Angle) {
  Prepend(QTransform().rotate(Angle));
}
void TQtCanvas::RotateTransform(TDot Center, double Angle) {
  // Rotates about Center in the current user coordinates.
  Prepend(RotationAbout(Center, Angle));
}

QFont TQtCanvas::MakeFont(const TFont* Font) const {
  const QFont From = Font->ToQFont();
  // Pixel sizes round half to even, with a minimum of 1: 11.5 becomes 12, 12.5 becomes 12, and 0.3
  // becomes 1.
  const int Pixels = std::max(1, RoundHalfEven(FontPixelSize(Font)));
  const bool Bold = HasFontStyle(Font->Style(), fsBold);
  const bool Italic = HasFontStyle(Font->Style(), fsItalic);
  // The last result is kept: labels of one style follow each other.
  TMadeFont& M = FMadeFont;
  // Only the last font made is kept. A hit skips building a new QFont.
  if (M.Valid && From == M.From && M.Pixels == Pixels && M.Bold == Bold && M.Italic == Italic)
    return M.Font;
  QFont F = From;
  F.setPixelSize(Pixels);
  F.setWeight(Bold ? QFont::Bold : QFont::Normal);
  F.setItalic(Italic);
  // The cached font has no underline or strike-out. Callers add those per call.
  F.setUnderline(false);
  F.setStrikeOut(false);
  M = TMadeFont{From, F, Pixels, Bold, Italic, true};
  return F;
}

int TQtCanvas::TextFlags(bool WordWrap, TVertAlign VAlign, TAlignment HAlign) const {
  int Flags = 0;
  // Any value other than right or centre aligns left, and any vertical value other than bottom or
  // centre aligns top.
  Flags |= HAlign == taRightJustify ? Qt::AlignRight
           : HAlign == taCenter     ? Qt::AlignHCenter
                                    : Qt::AlignLeft;
  Flags |= VAlign == vaBottom   ? Qt::AlignBottom
           : VAlign == vaCenter ? Qt::AlignVCenter
                                : Qt::AlignTop;
  if (WordWrap) Flags |= Qt::TextWordWrap;
  return Flags;
}

void TQtCanvas::StringBounds(const QString& Text, const TFont* Font, TSquare& Bounds,
                             bool RightToLeft, bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                             const TSquare& Layout) {
  // Without a usable font, the bounds collapse to the layout's top-left point.
  if (!Font || FontPixelSize(Font) <= 0) {
    Bounds = TSquare{Layout.Left, Layout.Top, Layout.Left, Layout.Top};
    return;
  }
  QFont F = MakeFont(Font);
  F.setUnderline(HasFontStyle(Font->Style(), fsUnderline));
  F.setStrikeOut(HasFontStyle(Font->Style(), fsStrikeOut));
  const QFontMetricsF FM(F);
  const QRectF R = FM.boundingRect(Normalised(Layout), TextFlags(WordWrap, VAlign, HAlign),
                                   WithLineSeparators(Text));
  Bounds = {R.left(), R.top(), R.right(), R.bottom()};
}

void TQtCanvas::DrawString(const QString& Text, const TFont* Font, int Transparency,
                           bool RightToLeft, bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                           const TSquare& Layout) {
  QPainter* P = Surface();
  // No surface, no font, empty text or a non-positive size draws nothing.
  if (!P || !Font || Text.isEmpty() || FontPixelSize(Font) <= 0) return;
  QFont F = MakeFont(Font);
  // Set only when they differ: setting detaches the shared font.
  const bool Underline = HasFontStyle(Font->Style(), fsUnderline);
  const bool StrikeOut = HasFontStyle(Font->Style(), fsStrikeOut);
  if (F.underline() != Underline) F.setUnderline(Underline);
  if (F.strikeOut() != StrikeOut) F.setStrikeOut(StrikeOut);
  // Only font, pen and direction change. An engine restores the painter when
  // its pass ends, and nothing it draws relies on them, so they stay; a bare
  // painter gets them back one by one.
  struct TKeep {
    QPainter* P;
    QFont Font;
    QPen Pen;
    Qt::LayoutDirection Direction;
    explicit TKeep(QPainter* AP)
        : P(AP), Font(AP->font()), Pen(AP->pen()), Direction(AP->layoutDirection()) {}
    TKeep(const TKeep&) = delete;
    TKeep& operator=(const TKeep&) = delete;
    ~TKeep() {
      P->setFont(Font);
      P->setPen(Pen);
      P->setLayoutDirection(Direction);
    }
  };
  std::optional<TKeep> Keep;
  // Only a bare painter gets its font, pen and direction back when TKeep is destroyed at the end
  // of the function.
  if (!FEngine) Keep.emplace(P);
  // Setting a font makes a new one even when it is equal.
  if (P->font() != F) P->setFont(F);
  P->setPen(TextPen(Font->Color(), Transparency));
  P->setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  const QRectF R = Normalised(Layout);
  const int Flags = TextFlags(WordWrap, VAlign, HAlign);
  // An empty layout rectangle is only shown by the plain text drawing.
  const QStaticText* Laid = nullptr;
  // Only a layout with positive width and height goes through the cache.
  if (R.width() > 0 && R.height() > 0) {
    if (!FTexts) FTexts = std::make_unique<TStaticTextCache>();
    // The key holds only horizontal alignment. Vertical placement is worked out below from the
    // laid-out height.
    Laid = FTexts->Get(Text, F, R.width(), WordWrap,
                       Qt::Alignment(Flags) & Qt::AlignHorizontal_Mask, RightToLeft);
  }
  if (!Laid) {
    // TextDontClip lets text show even when the layout rectangle is empty.
    P->drawText(R, Flags | Qt::TextDontClip, WithLineSeparators(Text));
  } else {
    const double H = Laid->size().height();
    double Y = R.top();
    // With R top 0, height 40 and text height 16, centring gives Y 12 and bottom alignment gives Y
    // 24.
    if (Flags & Qt::AlignVCenter) Y += (R.height() - H) / 2;
    if (Flags & Qt::AlignBottom) Y = R.bottom() - H;
    P->drawStaticText(QPointF(R.left(), Y), *Laid);
  }
}

void TQtBlockDrawer::TranslateRectsPath(TDgrGraphicsPath* Path) {
  // The path is mapped by the canvas's source-to-destination matrix, from RectsChanged.
  if (Path) Path->Transform(FCanvas->RectsMatrix());
}

TQtBlockDrawer::TQtBlockDrawer(std::unique_ptr<TQtCanvas> Canvas) : FCanvas(std::move(Canvas)) {}

// ---------------------------------------------------------------- block drawer

TDgrBlockDrawer::~TDgrBlockDrawer() = default;

void TDgrBlockDrawer::DoRotatePath(TDgrGraphicsPath* Path) {
  if (Path) Path->Transform(RotationAbout(RotationCenter(), Angle()));
}

void TDgrBlockDrawer::RotatePath(TDgrGraphicsPath* Path) {
  // Angle 0 leaves the path unchanged.
  if (Angle() != 0) DoRotatePath(Path);
}

void TDgrBlockDrawer::TransformPath(TDgrGraphicsPath* Path) {
  // Mapping comes first, so the rotation's centre and angle act on destination coordinates.
  TranslateRectsPath(Path);
  RotatePath(Path);
}

void TDgrBlockDrawer::SetAngle(double Value) {
  TDgrCanvas* C = GetCanvas();
  // Each setter goes through SetMapping, so scales, the mapping matrix and the brush position are
  // recomputed together.
  C->SetMapping(C->SourceRect(), C->DestRect(), C->RotCenter(), Value);
}
void TDgrBlockDrawer::SetDestRect(const TSquare& Value) {
  TDgrCanvas* C = GetCanvas();
  C->SetMapping(C->SourceRect(), Value, C->RotCenter(), C->Angle());
}
void TDgrBlockDrawer::SetSourceRect(const TSquare& Value) {
  TDgrCanvas* C = GetCanvas();
  C->SetMapping(Value, C->DestRect(), C->RotCenter(), C->Angle());
}
void TDgrBlockDrawer::SetRotationCenter(TDot Value) {
  TDgrCanvas* C = GetCanvas();
  C->SetMapping(C->SourceRect(), C->DestRect(), Value, C->Angle());
}

// ---------------------------------------------------------------- factories

bool Direct2DSupported() {
  // Returns true unconditionally.
  return true;
}

TDgrGraphicLib DefaultDgrGraphicLib() {
  return dglGDIPlus;
}

TDgrPaintEngine* CreatePaintEngine(TDgrGraphicLib Lib, TCanvas* Canvas, const TRect& Rect) {
  // An unknown library gives nullptr. Otherwise the caller owns the new engine.
  switch (Lib) {
    case dglGDIPlus:
      return new TGdipPaintEngine(Canvas, Rect);
    case dglDirect2D:
      return new TD2DPaintEngine(Canvas, Rect);
    default:
      return nullptr;
  }
}

TDgrPaintEngine* CreatePaintEngine(TDgrGraphicLib Lib, QPaintDevice* Device, const TRect& Rect) {
  switch (Lib) {
    case dglGDIPlus:
      return new TGdipPaintEngine(Device, Rect);
    case dglDirect2D:
      return new TD2DPaintEngine(Device, Rect);
    default:
      return nullptr;
  }
}

TDgrBlockDrawer* CreateDgrBlockDrawer(TDgrGraphicLib Lib) {
  // An unknown library gives nullptr. Otherwise the caller owns the new drawer.
  switch (Lib) {
    case dglGDIPlus:
      return new TGPBlockDrawer();
    case dglDirect2D:
      return new TD2DBlockDrawer();
    default:
      return nullptr;
  }
}
