/*
 * Draws figures, text and images through a QPainter that the canvas either begins on a device
 * itself or borrows, using its own pen, brush, font and pen mode. Before drawing, each call brings
 * the painter to the needed clip, transform and composition mode through PrepareState, which
 * touches only what differs. Qt does not stroke thin pens: their outlines are mapped to device
 * coordinates, clipped and rasterised pixel by pixel, with a dash phase that can run on across
 * calls. The pixels are then stored straight into a 32-bit image or drawn as points. Thick pens
 * and fills go through painter paths offset half a pixel onto pixel centres. Text measurements and
 * layouts come from a process-wide cache, and TWindowBuffer pairs a canvas with an image that it
 * inverts outlines on and paints into a widget.
 */
#include "platform/Canvas.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QSet>
#include <QStaticText>
#include <QVarLengthArray>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

namespace {

// Every mode but copy becomes the Qt raster operation with the same bitwise result on source S and
// destination D: pmMaskPenNot, for example, is S AND NOT D, and pmBlack and pmWhite ignore S
// altogether.
QPainter::CompositionMode ModeOf(TPenMode Mode) {
  switch (Mode) {
    case pmBlack:
      return QPainter::RasterOp_ClearDestination;
    case pmWhite:
      return QPainter::RasterOp_SetDestination;
    case pmNot:
      return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
      return QPainter::RasterOp_NotSource;
    case pmMergePenNot:
      return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot:
      return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen:
      return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen:
      return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge:
      return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask:
      return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask:
      return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor:
      return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
      return QPainter::RasterOp_NotSourceXorDestination;
    default:  // pmCopy; pmNop never draws
      return QPainter::CompositionMode_SourceOver;
  }
}

// Modes in which a pixel set twice looks as if set once.
bool Overwrites(TPenMode Mode) {
  // Each of these gives the same pixel applied twice as applied once, e.g. S OR (S OR D) = S OR D;
  // pmXor or pmNot applied twice give D back, so those need every pixel set only once.
  return Mode == pmCopy || Mode == pmBlack || Mode == pmWhite || Mode == pmNotCopy ||
         Mode == pmMerge || Mode == pmMask;
}

// On/off run lengths, in pixels, of the styles of thin pens.
std::vector<int> DashPattern(TPenStyle Style) {
  switch (Style) {
    case psDash:
      return {18, 6};
    case psDot:
      return {3, 3};
    case psDashDot:
      return {9, 6, 3, 6};
    case psDashDotDot:
      return {9, 3, 3, 3, 3, 3};
    case psAlternate:
      return {1, 1};
    default:
      return {};
  }
}

// Whether pixel number Phase of a line falls in an on run; phases wrap and may be negative. For
// psDashDot {9, 6, 3, 6}, total 24, phase 40 gives 16, past 9 and 6 into the 3-pixel dot, so on;
// phase -1 gives 23, in the last gap, so off. An empty pattern is always on.
bool PatternOn(const std::vector<int>& Pattern, long long Phase) {
  if (Pattern.empty()) return true;
  int Total = 0;
  for (int L : Pattern) Total += L;
  int Pos = static_cast<int>(((Phase % Total) + Total) % Total);
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pos < Pattern[I]) return I % 2 == 0;
    Pos -= Pattern[I];
  }
  return true;
}

// The pixels of the segment A -> B, B left out.
template <class F>
void LinePixels(QPoint A, QPoint B, F&& Emit) {
  // Integer Bresenham stepping. For A (0, 0) to B (3, 1): Dx 3, Dy -1, Err 2; it emits (0, 0), (1,
  // 0), (2, 1) and stops on B, so chained segments never set their shared joint twice, and A == B
  // emits nothing.
  const int Dx = std::abs(B.x() - A.x()), Sx = A.x() < B.x() ? 1 : -1;
  const int Dy = -std::abs(B.y() - A.y()), Sy = A.y() < B.y() ? 1 : -1;
  int Err = Dx + Dy;
  int X = A.x(), Y = A.y();
  while (X != B.x() || Y != B.y()) {
    Emit(QPoint(X, Y));
    const int E2 = 2 * Err;
    if (E2 >= Dy) {
      Err += Dy;
      X += Sx;
    }
    if (E2 <= Dx) {
      Err += Dx;
      Y += Sy;
    }
  }
}

// A figure whose centre line has no width or no height is drawn as that line
// (or point); an empty path otherwise.
QPainterPath DegenerateOutline(const QRectF& C) {
  QPainterPath Path;
  if (C.width() > 0 && C.height() > 0) return Path;
  Path.moveTo(C.topLeft());
  Path.lineTo(C.bottomRight());
  // Closed, so DrawThinRuns treats it as a closed run and still shows a pixel when it has shrunk
  // to one.
  Path.closeSubpath();
  return Path;
}

// Rounds to the nearest pixel, halves up; far-away values are clamped so that
// no integer arithmetic on them can overflow.
int RoundHalfUp(double V) {
  // Limit is 2^30. Halves go up, also below zero: 2.5 gives 3, -2.5 gives -2; NaN and values at or
  // below -2^30 give -2^30.
  constexpr double Limit = 1 << 30;
  if (!(V > -Limit)) return -(1 << 30);  // also NaN
  if (V > Limit) return 1 << 30;
  return static_cast<int>(std::floor(V + 0.5));
}

// Clips the segment P -> Q to Box (Liang-Barsky); false when nothing is left.
bool ClipSegment(const QRectF& Box, QPointF& P, QPointF& Q) {
  double T0 = 0, T1 = 1;
  const double Dx = Q.x() - P.x(), Dy = Q.y() - P.y();
  // Each row is (p, q) for one side of Box: the point at parameter t stays inside that side while
  // p * t <= q. A zero p means the segment runs parallel to that side and lies wholly outside it
  // when q < 0.
  const double Pq[4][2] = {{-Dx, P.x() - Box.left()},
                           {Dx, Box.right() - P.x()},
                           {-Dy, P.y() - Box.top()},
                           {Dy, Box.bottom() - P.y()}};
  for (const auto& E : Pq) {
    if (E[0] == 0) {
      if (E[1] < 0) return false;
    } else {
      const double R = E[1] / E[0];
      // A negative p enters the box and may raise T0; a positive one leaves it and may lower T1.
      // For Box from x 0 to 10 and P (-5, 0) -> Q (5, 0), the left side gives t = 0.5, so P moves
      // to (0, 0) and Q stays.
      if (E[0] < 0) {
        if (R > T1) return false;
        T0 = std::max(T0, R);
      } else {
        if (R < T0) return false;
        T1 = std::min(T1, R);
      }
    }
  }
  // P's old value is kept because P is overwritten before Q is derived from it.
  const QPointF A = P;
  P = A + T0 * QPointF(Dx, Dy);
  Q = A + T1 * QPointF(Dx, Dy);
  return true;
}

// Pixel steps of a segment: the length along its major axis.
long long Steps(const QPointF& P, const QPointF& Q) {
  // For (0, 0) -> (7.4, 3) this is 7. NaN and distances too large for llround give 0.
  const double D = std::max(std::abs(Q.x() - P.x()), std::abs(Q.y() - P.y()));
  return D < 4e18 ? std::llround(D) : 0;
}

quint64 PixelKey(const QPoint& P) {
  // Coordinates pass through unsigned 32-bit values, so negative ones get distinct keys: (-1, 0)
  // fills the high half with ones and leaves the low half zero.
  return (static_cast<quint64>(static_cast<quint32>(P.x())) << 32) | static_cast<quint32>(P.y());
}

}  // namespace

// The rectangle a path outlines when it is one closed, axis-parallel rectangle.
bool PathIsRect(const QPainterPath& Path, QRectF& Rect) {
  const int N = Path.elementCount();
  // Exactly five elements: a move, four lines and a return to the first point.
  if (N != 5 || !Path.elementAt(0).isMoveTo()) return false;
  QPointF Pts[5];
  for (int I = 0; I < 5; ++I) {
    const QPainterPath::Element E = Path.elementAt(I);
    if (I > 0 && !E.isLineTo()) return false;
    Pts[I] = E;
  }
  if (Pts[4] != Pts[0]) return false;
  for (int I = 0; I < 4; ++I) {
    const QPointF A = Pts[I], B = Pts[I + 1];
    if (A.x() != B.x() && A.y() != B.y()) return false;
  }
  // Sides must alternate between horizontal and vertical, starting with whichever the first side
  // is; a path that doubles back along one line fails here.
  const bool FirstHorizontal = Pts[0].y() == Pts[1].y();
  for (int I = 0; I < 4; ++I)
    if ((Pts[I].y() == Pts[I + 1].y()) != (FirstHorizontal == (I % 2 == 0))) return false;
  // Points 0 and 2 are opposite corners; a zero-sized result is refused.
  Rect = QRectF(Pts[0], Pts[2]).normalized();
  return Rect.width() > 0 && Rect.height() > 0;
}

// ---------------------------------------------------------------- binding

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()),
      FPen(std::make_unique<TPen>()),
      FBrush(std::make_unique<TBrush>()) {}

TCanvas::~TCanvas() {
  EndPaint();
}

bool TCanvas::BeginPaint(QPaintDevice* Device) {
  // Any painter from before is ended or dropped first. A missing or empty device, or a painter
  // that fails to begin, leaves the canvas without one and returns false.
  EndPaint();
  if (!Device || Device->width() <= 0 || Device->height() <= 0) return false;
  auto P = std::make_unique<QPainter>();
  if (!P->begin(Device)) return false;
  FOwnPainter = std::move(P);
  FPainter = FOwnPainter.get();
  // A painter made here starts untransformed and unclipped, so the base is identity and there is
  // no outer clip.
  FBase.reset();
  FHasOuterClip = false;
  FOuterClip = QRegion();
  return true;
}

void TCanvas::ReleaseDevice() {
  // Undoes the single save PrepareState made while the painter was shared, bringing the painter
  // back to the state it had before this canvas first prepared it.
  if (!FDeviceSaved) return;
  FDeviceSaved = false;
  if (FPainter) FPainter->restore();
}

void TCanvas::RemoveSharer() {
  // The painter is restored before the count drops; the count never goes below zero.
  ReleaseDevice();
  if (FSharers > 0) --FSharers;
}

void TCanvas::EndPaint() {
  ReleaseDevice();
  // Only a painter begun by BeginPaint is ended; one given to SetHandle is just forgotten and
  // stays active for its owner.
  if (FOwnPainter) {
    FOwnPainter->end();
    FOwnPainter.reset();
  }
  FPainter = nullptr;
  FHasOuterClip = false;
  FOuterClip = QRegion();
  FBase.reset();
}

void TCanvas::SetHandle(QPainter* Painter) {
  EndPaint();
  FPainter = Painter;
  if (!Painter) return;
  // The borrowed painter's world transform at this moment becomes the base that DeviceTransform
  // ends with. Its clip, mapped by that base into device pixels, becomes the outer clip that
  // EffectiveClip intersects with the canvas's own.
  FBase = Painter->worldTransform();
  FHasOuterClip = Painter->hasClipping();
  if (FHasOuterClip) FOuterClip = FBase.map(Painter->clipRegion());
}

QPaintDevice* TCanvas::Device() const {
  return FPainter ? FPainter->device() : nullptr;
}

QImage* TCanvas::TargetImage() const {
  // Non-null only when the painter draws into a QImage; thin-pen stores, Pixels and CopyRect reach
  // pixels through it.
  if (!FPainter) return nullptr;
  QPaintDevice* D = FPainter->device();
  return D && D->devType() == QInternal::Image ? static_cast<QImage*>(D) : nullptr;
}

QRect TCanvas::DeviceBounds() const {
  if (QPaintDevice* D = Device()) {
    // Images and pixmaps count device pixels; a painter on one with a pixel
    // ratio draws in its device-independent pixels.
    const qreal Ratio = D->devicePixelRatioF();
    const int Type = D->devType();
    // For a 301 x 200 image at ratio 1.5 this gives 201 x 134, each side rounded up.
    if (Ratio != 1 && Ratio > 0 && (Type == QInternal::Image || Type == QInternal::Pixmap))
      return QRect(0, 0, static_cast<int>(std::ceil(D->width() / Ratio)),
                   static_cast<int>(std::ceil(D->height() / Ratio)));
    return QRect(0, 0, D->width(), D->height());
  }
  // Without a device the bounds are a square 2^29 pixels wide, from -2^28 in each direction.
  return QRect(-(1 << 28), -(1 << 28), 1 << 29, 1 << 29);
}

QTransform TCanvas::DeviceTransform() const {
  // Qt applies the left factor first: the world transform, then the shift by the window origin,
  // then the base. With identity world and base and origin (10, 5), the point (10, 5) lands on
  // device pixel (0, 0).
  return FWorld * QTransform::fromTranslate(-FWindowOrg.x(), -FWindowOrg.y()) * FBase;
}

// ---------------------------------------------------------------- state

bool TCanvas::PenVisible() const {
  return FPen->Style() != psClear && FPen->Mode() != pmNop;
}

bool TCanvas::BrushVisible() const {
  // A bitmap brush shows even with style bsClear, but colour clNone hides any brush.
  return (FBrush->Style() != bsClear || !FBrush->Bitmap().isNull()) && FBrush->Color() != clNone;
}

QBrush TCanvas::MakeBrush() const {
  // A bitmap takes precedence over style and colour.
  if (!FBrush->Bitmap().isNull()) return QBrush(FBrush->Bitmap());
  const QColor C = ColorToQColor(FBrush->Color());
  switch (FBrush->Style()) {
    case bsSolid:
      return SharedBrush(C);
    case bsHorizontal:
      return SharedBrush(C, Qt::HorPattern);
    case bsVertical:
      return SharedBrush(C, Qt::VerPattern);
    case bsFDiagonal:
      return SharedBrush(C, Qt::FDiagPattern);
    case bsBDiagonal:
      return SharedBrush(C, Qt::BDiagPattern);
    case bsCross:
      return SharedBrush(C, Qt::CrossPattern);
    case bsDiagCross:
      return SharedBrush(C, Qt::DiagCrossPattern);
    default:
      return QBrush(Qt::NoBrush);
  }
}

QFont TCanvas::MakeFont() const {
  QPaintDevice* D = Device();
  // Uses the device's vertical logical DPI, or 96 when there is no device or it reports none.
  const QFont F = FFont->ToQFont(D && D->logicalDpiY() > 0 ? D->logicalDpiY() : 96);
  // The font keeps its Qt font while unchanged; so does the canvas its copy.
  if (!F.isCopyOf(FMadeFrom)) {
    // A new Qt font gets a new copy with antialiasing off; while the font is unchanged, the same
    // copy is returned each time.
    FMadeFrom = F;
    FMadeFont = F;
    FMadeFont.setStyleStrategy(QFont::NoAntialias);
  }
  return FMadeFont;
}

QPen TCanvas::ThickPen(Qt::PenJoinStyle Join) const {
  return SharedPen(ColorToQColor(FPen->Color()), PenWidthF(), Qt::SolidLine, Qt::RoundCap, Join);
}

QRegion TCanvas::EffectiveClip(bool& Clipped) const {
  // Both clips are in device pixels; when both are present, only their overlap is drawn on.
  Clipped = FHasClip || FHasOuterClip;
  if (FHasClip && FHasOuterClip) return FClip & FOuterClip;
  return FHasClip ? FClip : FOuterClip;
}

void TCanvas::PrepareDevice(bool UseMode) {
  // Identity world transform, for callers that pass device pixels: thin-pen points and whole-pixel
  // fills.
  PrepareState(UseMode, QTransform());
}

void TCanvas::Prepare(bool UseMode, bool Shifted) {
  QTransform T = FigureTransform();
  // The half-pixel shift puts integer coordinates on pixel centres: a centre line at x = 3 is
  // stroked at 3.5, the middle of device column 3.
  if (Shifted) T = T * QTransform::fromTranslate(0.5, 0.5);
  PrepareState(UseMode, T);
}

// Sets only what differs: each QPainter setter tells the paint engine, even
// when the value stays the same.
void TCanvas::PrepareState(bool UseMode, const QTransform& World) {
  QPainter& P = *FPainter;
  // While the painter is shared, its state is saved once, before the first change, for
  // ReleaseDevice to restore.
  if (FSharers > 0 && !FDeviceSaved) {
    P.save();
    FDeviceSaved = true;
  }
  bool Clipped;
  const QRegion Clip = EffectiveClip(Clipped);
  if (Clipped) {
    // The clip is in device pixels.
    if (!P.worldMatrixEnabled() || !P.worldTransform().isIdentity())
      P.setWorldTransform(QTransform());
    P.setClipRegion(Clip);
  } else if (P.hasClipping()) {
    P.setClipping(false);
  }
  if (!P.worldMatrixEnabled() || P.worldTransform() != World) P.setWorldTransform(World);
  if (P.testRenderHint(QPainter::Antialiasing)) P.setRenderHint(QPainter::Antialiasing, false);
  if (P.testRenderHint(QPainter::SmoothPixmapTransform))
    P.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (P.backgroundMode() != Qt::TransparentMode) P.setBackgroundMode(Qt::TransparentMode);
  if (P.brushOrigin() != QPoint(0, 0)) P.setBrushOrigin(0, 0);
  QPainter::CompositionMode M = QPainter::CompositionMode_SourceOver;
  if (UseMode) {
    M = ModeOf(FPen->Mode());
    // Every mode ModeOf returns besides source-over lies at or past the first raster operation in
    // Qt's enumeration, so this catches each of them. An engine without raster operations draws
    // with source-over instead.
    if (M >= QPainter::RasterOp_SourceOrDestination && P.paintEngine() &&
        !P.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
      M = QPainter::CompositionMode_SourceOver;
  }
  if (P.compositionMode() != M) P.setCompositionMode(M);
}

// ---------------------------------------------------------------- outlines

std::vector<QPolygonF> TCanvas::DeviceRuns(const QPainterPath& Path) const {
  std::vector<QPolygonF> Runs;
  const QTransform M = FigureTransform();
  const int N = Path.elementCount();
  // A projective transform bends straight lines and curves need flattening; Qt does both, while
  // plain straight paths have only their vertices mapped.
  bool Curved = M.type() >= QTransform::TxProject;
  for (int I = 0; I < N && !Curved; ++I) Curved = Path.elementAt(I).isCurveTo();
  if (Curved) {
    for (const QPolygonF& Poly : M.map(Path).toSubpathPolygons())
      if (!Poly.isEmpty()) Runs.push_back(Poly);
  } else {
    // Straight segments only: the vertices mapped one by one, a run per
    // subpath of at least two of them.
    QPolygonF Run;
    for (int I = 0; I < N; ++I) {
      const QPainterPath::Element E = Path.elementAt(I);
      if (E.isMoveTo()) {
        // Each move starts a new run; a run of a single vertex has no segment and is dropped.
        if (Run.size() > 1) Runs.push_back(std::move(Run));
        Run = QPolygonF();
        Run.reserve(N - I);
      }
      Run.append(M.map(QPointF(E)));
    }
    if (Run.size() > 1) Runs.push_back(std::move(Run));
  }
  // A figure that shrank to a point.
  if (Runs.empty() && N > 0) Runs.push_back(QPolygonF({M.map(QPointF(Path.elementAt(0)))}));
  return Runs;
}

namespace {

// Where thin-pen pixels can be stored directly: a 32-bit RGB image without
// scaling, painted with an opaque colour copied over (no raster operation, no
// opacity) and clipped to at most one rectangle.
struct TDirectPixels {
  // Start of the pixel rows; a row starts at Bits + y * Stride.
  uchar* Bits = nullptr;
  qsizetype Stride = 0;
  QRgb Value = 0;
  QRect Visible;
  void Set(const QPoint& P) const {
    // Set checks against Visible. SetInside skips the check and is only for pixels already known
    // to be visible.
    if (Visible.contains(P)) SetInside(P);
  }
  void SetInside(const QPoint& P) const {
    reinterpret_cast<QRgb*>(Bits + P.y() * Stride)[P.x()] = Value;
  }
  // Whether P lies within the visible pixels, and so rounds onto one.
  bool RoundsInside(const QPointF& P) const {
    // Inclusive bounds, with halves rounding up: any coordinate from left to right rounds onto a
    // visible column, e.g. right - 0.5 rounds to right.
    return P.x() >= Visible.left() && P.x() <= Visible.right() && P.y() >= Visible.top() &&
           P.y() <= Visible.bottom();
  }
  // The pixels of A -> B, B left out, as LinePixels gives them; false when
  // the segment is not axis-parallel (or empty).
  bool SetStraight(const QPoint& A, const QPoint& B) const {
    // A horizontal run fills one span: for A (5, 2) and B (2, 2) it sets x 3 to 5, the pixels
    // LinePixels emits going left. A row outside Visible counts as handled, with nothing set.
    if (A.y() == B.y() && A.x() != B.x()) {
      if (A.y() < Visible.top() || A.y() > Visible.bottom()) return true;
      // B is left out: the span runs from A towards B, one short.
      const int X1 = A.x() < B.x() ? A.x() : B.x() + 1, X2 = A.x() < B.x() ? B.x() - 1 : A.x();
      const int L = std::max(X1, Visible.left()), R = std::min(X2, Visible.right());
      if (L <= R) std::fill_n(reinterpret_cast<QRgb*>(Bits + A.y() * Stride) + L, R - L + 1, Value);
      return true;
    }
    if (A.x() == B.x() && A.y() != B.y()) {
      if (A.x() < Visible.left() || A.x() > Visible.right()) return true;
      // The same for a vertical run, stepping Stride bytes down the column per pixel.
      const int Y1 = A.y() < B.y() ? A.y() : B.y() + 1, Y2 = A.y() < B.y() ? B.y() - 1 : A.y();
      const int T = std::max(Y1, Visible.top()), Bm = std::min(Y2, Visible.bottom());
      uchar* Row = Bits + T * Stride + A.x() * qsizetype(sizeof(QRgb));
      for (int Y = T; Y <= Bm; ++Y, Row += Stride) *reinterpret_cast<QRgb*>(Row) = Value;
      return true;
    }
    // Diagonal segments and A == B are left to LinePixels.
    return false;
  }
};

bool DirectTarget(QImage* Img, const QPainter& Painter, const QColor& Color, const QRect& Visible,
                  bool Clipped, const QRegion& Clip, TDirectPixels& Out) {
  // Stores here bypass the painter. They are only taken with an opaque colour, full opacity, no
  // pixel ratio and a clip of at most one rectangle, which Visible, its bounding box, then matches
  // exactly.
  if (!Img || Color.alpha() != 255 || Painter.opacity() != 1.0 || Img->devicePixelRatio() != 1.0 ||
      (Clipped && Clip.rectCount() > 1))
    return false;
  switch (Img->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      break;
    default:
      return false;
  }
  // The painter draws into the data it was begun on; no detach here.
  Out.Bits = const_cast<uchar*>(std::as_const(*Img).constBits());
  Out.Stride = Img->bytesPerLine();
  // Stored as 0xffRRGGBB, the form that each of the three formats takes for an opaque colour.
  Out.Value = Color.rgba() | 0xFF000000u;
  // Cut to the image, so Set never writes outside the buffer.
  Out.Visible = Visible & Img->rect();
  return Out.Bits != nullptr;
}

}  // namespace

void TCanvas::DrawThinRuns(const std::vector<QPolygonF>& Runs, bool Closed, bool ContinuePhase) {
  std::vector<TRun> Spans;
  Spans.reserve(Runs.size());
  // Runs that view each polygon's points; the polygons outlive the call.
  for (const QPolygonF& Run : Runs) Spans.emplace_back(Run.constData(), Run.size());
  DrawThinRuns(std::span<const TRun>(Spans), Closed, ContinuePhase);
}

void TCanvas::DrawThinRuns(std::span<const TRun> Runs, bool Closed, bool ContinuePhase) {
  const std::vector<int> Pattern = DashPattern(FPen->Style());
  // The dash phase runs on from the previous call only with ContinuePhase, as chained LineTo calls
  // ask; other calls start at phase 0 and carry it across their runs.
  if (!ContinuePhase) FStylePhase = 0;
  // Only the visible part is rasterised; the margin keeps clipped ends out of sight.
  bool Clipped;
  const QRegion Clip = EffectiveClip(Clipped);
  const QRect Visible = Clipped ? Clip.boundingRect() & DeviceBounds() : DeviceBounds();
  const QRectF Box = QRectF(Visible).adjusted(-2, -2, 2, 2);
  QPolygon On, Gaps;
  // A pixel reached twice is set once: a second pass would undo an inverting
  // mode, and a dash pixel must keep the colour it got first. A solid pen that
  // overwrites may set it twice.
  const TPenMode Mode = FPen->Mode();
  const bool Dedupe = !Pattern.empty() || !Overwrites(Mode);
  const QColor PenColor = ColorToQColor(FPen->Color());
  TDirectPixels Direct;
  // Direct stores only for a solid pen in copy mode, where neither dedupe nor dashes apply.
  const bool ToImage =
      Mode == pmCopy && Pattern.empty() &&
      DirectTarget(TargetImage(), *FPainter, PenColor, Visible, Clipped, Clip, Direct);
  QSet<quint64> Seen;
  bool Any = false;
  // Collects each rasterised pixel with its phase: straight into the image when direct; otherwise
  // once only when deduping, sorted into dash pixels and gap pixels.
  auto Emit = [&](const QPoint& P, long long Phase) {
    Any = true;
    if (ToImage) {
      Direct.Set(P);
      return;
    }
    if (Dedupe) {
      if (Seen.contains(PixelKey(P))) return;
      Seen.insert(PixelKey(P));
    }
    (PatternOn(Pattern, Phase) ? On : Gaps).append(P);
  };
  auto Segment = [&](QPointF P, QPointF Q) {
    // The phase advances by the whole segment's length before clipping, so the pattern goes on the
    // same way whether or not parts of the segment are out of sight.
    const long long Start = FStylePhase;
    FStylePhase = Start + Steps(P, Q);
    // With both ends rounding onto visible image pixels, no clipping is needed.
    if (ToImage && Direct.RoundsInside(P) && Direct.RoundsInside(Q)) {
      // Both ends are on the image, and so is every pixel between them.
      const QPoint A(RoundHalfUp(P.x()), RoundHalfUp(P.y())),
          B(RoundHalfUp(Q.x()), RoundHalfUp(Q.y()));
      // A segment shorter than a pixel sets nothing and leaves Any false.
      if (A == B) return;
      Any = true;
      if (!Direct.SetStraight(A, B))
        LinePixels(A, B, [&](const QPoint& Px) { Direct.SetInside(Px); });
      return;
    }
    const QPointF P0 = P;
    if (Visible.isEmpty() || !ClipSegment(Box, P, Q)) return;
    // The first drawn pixel takes the phase of the distance clipped away: a segment from x = -100
    // clipped at x = -2 starts at Start + 98.
    long long Phase = Start + Steps(P0, P);
    const QPoint A(RoundHalfUp(P.x()), RoundHalfUp(P.y())),
        B(RoundHalfUp(Q.x()), RoundHalfUp(Q.y()));
    // Straight segments partly off the image still become spans, trimmed to Visible inside
    // SetStraight.
    if (ToImage && Direct.SetStraight(A, B)) {
      Any = true;
      return;
    }
    // Every other segment goes pixel by pixel, each pixel taking the next phase.
    LinePixels(A, B, [&](const QPoint& Px) { Emit(Px, Phase++); });
  };
  for (const TRun& Run : Runs) {
    const size_t N = Run.size();
    // Any is reset per run, so the one-pixel case below is judged for each figure on its own.
    Any = false;
    for (size_t I = 0; I + 1 < N; ++I) Segment(Run[I], Run[I + 1]);
    // A closed run gets its closing segment unless its last vertex already repeats the first.
    if (Closed && N > 1 && Run.back() != Run.front()) Segment(Run.back(), Run.front());
    // A closed figure that shrank to one pixel still shows that pixel.
    if (Closed && !Any && N >= 1) {
      const QPoint P(RoundHalfUp(Run.front().x()), RoundHalfUp(Run.front().y()));
      // Only within the margin box, as clipped segments are.
      if (Box.contains(P)) Emit(P, FStylePhase);
    }
  }
  // Nothing gathered leaves the painter untouched; direct stores are already in the image by now.
  if (On.isEmpty() && Gaps.isEmpty()) return;
  PrepareDevice(true);
  // Gap pixels come only from dashed pens and take the brush colour unless the brush is clear.
  const bool GapsShown = !Gaps.isEmpty() && FBrush->Style() != bsClear;
  const QPaintDevice* D = FPainter->device();
  if (D && D->devicePixelRatioF() != 1) {
    // On a scaled device a pixel is a whole device-independent pixel: each
    // is filled as its cell, which also keeps neighbours from overlapping
    // (an inverting mode then still undoes itself).
    auto Fill = [this](const QPolygon& Points, const QColor& AColor) {
      QList<QRect> Cells;
      Cells.reserve(Points.size());
      for (const QPoint& Pt : Points) Cells.append(QRect(Pt, QSize(1, 1)));
      FPainter->setPen(Qt::NoPen);
      FPainter->setBrush(AColor);
      FPainter->drawRects(Cells.constData(), static_cast<int>(Cells.size()));
    };
    if (!On.isEmpty()) Fill(On, PenColor);
    if (GapsShown) Fill(Gaps, ColorToQColor(FBrush->Color()));
    FPainter->setBrush(Qt::NoBrush);
    return;
  }
  // A cosmetic one-pixel square pen, under the identity transform PrepareDevice set, makes each
  // point exactly one device pixel.
  QPen P(PenColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  P.setCosmetic(true);
  FPainter->setPen(P);
  FPainter->setBrush(Qt::NoBrush);
  if (!On.isEmpty()) FPainter->drawPoints(On);
  if (GapsShown) {
    P.setColor(ColorToQColor(FBrush->Color()));
    FPainter->setPen(P);
    FPainter->drawPoints(Gaps);
  }
}

void TCanvas::DrawThinClosed(std::span<const QPointF> Vertices, const QTransform& M) {
  // Maps the vertices with M and draws them as one closed run with the phase restarted; up to
  // eight points need no heap allocation.
  QVarLengthArray<QPointF, 8> Mapped;
  Mapped.reserve(qsizetype(Vertices.size()));
  for (const QPointF& V : Vertices) Mapped.append(M.map(V));
  const TRun Run(Mapped.constData(), size_t(Mapped.size()));
  DrawThinRuns(std::span<const TRun>(&Run, 1), true, false);
}

bool TCanvas::FillWholePixels(const QPainterPath& Fill, bool Shifted) {
  QRectF R;
  // Only a rectangular path can be filled on whole pixels; any other leaves the fill to the
  // caller's path.
  return PathIsRect(Fill, R) && FillWholePixels(R, Shifted);
}

bool TCanvas::FillWholePixels(QRectF R, bool Shifted) {
  QTransform M = FigureTransform();
  if (Shifted) M = M * QTransform::fromTranslate(0.5, 0.5);
  // True when the fill was done here: a solid brush without bitmap, at most a scale, and mapped
  // edges that are all whole numbers, which fillRect then covers exactly. False leaves the painter
  // unchanged.
  if (FBrush->Style() != bsSolid || !FBrush->Bitmap().isNull() || M.type() > QTransform::TxScale)
    return false;
  R = M.mapRect(R);
  for (const double V : {R.left(), R.top(), R.right(), R.bottom()})
    if (!std::isfinite(V) || V != std::floor(V)) return false;
  // Clipped to the device first: far-away edges do not fit in integers.
  R &= QRectF(DeviceBounds());
  PrepareDevice(true);
  // A rectangle off the device fills nothing but still counts as done.
  if (!R.isEmpty()) FPainter->fillRect(R.toRect(), ColorToQColor(FBrush->Color()));
  return true;
}

void TCanvas::DrawFigure(const QPainterPath& Outline, bool Closed, const QPainterPath* Fill,
                         bool FillShifted, Qt::PenJoinStyle Join) {
  // Fill first and outline second, so the outline lies over the fill's edge; pmNop or a missing
  // painter draws neither.
  if (!FPainter || FPen->Mode() == pmNop) return;
  // The fill is made on whole pixels where possible; otherwise the path is filled through Prepare,
  // in the pen mode, shifted as the caller asks.
  if (Fill && BrushVisible() && !FillWholePixels(*Fill, FillShifted)) {
    Prepare(true, FillShifted);
    FPainter->setPen(Qt::NoPen);
    FPainter->setBrush(MakeBrush());
    FPainter->drawPath(*Fill);
  }
  if (!PenVisible()) return;
  // A thin outline is rasterised from its device runs; a thick one is stroked by Qt on pixel
  // centres.
  if (ThinPen()) {
    DrawThinRuns(DeviceRuns(Outline), Closed, false);
  } else {
    Prepare(true, true);
    FPainter->setPen(ThickPen(Join));
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawPath(Outline);
  }
}

void TCanvas::BoundsFigure(
    int X1, int Y1, int X2, int Y2,
    const std::function<void(int L, int T, int R, int B, const QTransform& Map)>& Draw) {
  // Normalises the corners and gives Draw left, top, right and bottom, with right and bottom
  // exclusive. Under a plain scale or translation the corners are first mapped to device pixels
  // and rounded, and Draw gets the map to scale its other arguments. Under identity or a rotation
  // the coordinates stay as given and Map is identity.
  if (!FPainter || FPen->Mode() == pmNop) return;
  const QTransform M = DeviceTransform();
  QTransform Map;
  const bool ToDevice = M.type() <= QTransform::TxScale && !M.isIdentity();
  if (ToDevice) {
    const QPointF A = M.map(QPointF(X1, Y1)), B = M.map(QPointF(X2, Y2));
    X1 = RoundHalfUp(A.x());
    Y1 = RoundHalfUp(A.y());
    X2 = RoundHalfUp(B.x());
    Y2 = RoundHalfUp(B.y());
    Map = M;
  }
  const int L = std::min(X1, X2), R = std::max(X1, X2), T = std::min(Y1, Y2), B = std::max(Y1, Y2);
  // A box of no width or height draws nothing.
  if (R == L || B == T) return;
  // FInDevice and FPenScale hold only while Draw runs; the scope resets them even when Draw
  // throws.
  struct TScope {
    TCanvas* C;
    ~TScope() {
      C->FInDevice = false;
      C->FPenScale = 1;
    }
  } Scope{this};
  if (ToDevice) {
    FInDevice = true;
    // Square root of the area scale: for scale factors 2 and 3 it is sqrt(6), about 2.45.
    FPenScale = std::sqrt(std::abs(M.determinant()));
  }
  Draw(L, T, R, B, Map);
}

QRectF TCanvas::CentreRect(int L, int T, int R, int B) const {
  // The rectangle the pen's centre line runs along, over pixels L to R - 1 and T to B - 1.
  const double W = PenWidthF();
  if (PenVisible() && !ThinPen() && FPen->Style() == psInsideFrame) {
    // An inside-frame thick pen is pulled in by (W - 1) / 2: L 0, R 10, W 5 give x 2 to 7. A
    // stroke 5 wide there, after the half-pixel shift, covers device columns 0 to 9.
    const double H = (W - 1) / 2.0;
    double X1 = L + H, X2 = R - 1.0 - H, Y1 = T + H, Y2 = B - 1.0 - H;
    // Too narrow for the pen: both edges meet in the middle, e.g. W 11 on L 0, R 10 gives x 4.5.
    if (X2 < X1) X1 = X2 = (double(L) + R - 1) / 2.0;
    if (Y2 < Y1) Y1 = Y2 = (double(T) + B - 1) / 2.0;
    return QRectF(QPointF(X1, Y1), QPointF(X2, Y2));
  }
  return QRectF(QPointF(L, T), QPointF(R - 1.0, B - 1.0));
}

// ---------------------------------------------------------------- lines

void TCanvas::MoveTo(int X, int Y) {
  FPenPos = QPoint(X, Y);
  // A new line restarts its dash pattern.
  FStylePhase = 0;
}

void TCanvas::LineTo(int X, int Y) {
  const QPoint From = FPenPos;
  // The pen moves even when nothing is drawn.
  FPenPos = QPoint(X, Y);
  if (!FPainter || !PenVisible()) return;
  const QTransform M = FigureTransform();
  // A thin pen under a non-projective transform maps just the two ends and continues the dash
  // phase of the previous LineTo; a zero-length line sets no pixel.
  if (ThinPen() && M.type() < QTransform::TxProject) {
    if (From == FPenPos) return;
    const QPointF Ends[2] = {M.map(QPointF(From)), M.map(QPointF(FPenPos))};
    const TRun Run(Ends);
    DrawThinRuns(std::span<const TRun>(&Run, 1), false, true);
    return;
  }
  // Otherwise a one-line path: flattened for a thin pen under a projective transform, stroked by
  // Qt for a thick one.
  QPainterPath Path(From);
  Path.lineTo(X, Y);
  if (ThinPen()) {
    DrawThinRuns(DeviceRuns(Path), false, true);
  } else {
    Prepare(true, true);
    FPainter->setPen(ThickPen(Qt::RoundJoin));
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawPath(Path);
  }
}

void TCanvas::Polyline(const QPolygon& Points) {
  if (Points.size() < 2) return;
  QPainterPath Path;
  Path.addPolygon(QPolygonF(Points));
  DrawFigure(Path, false, nullptr, false, Qt::RoundJoin);
}

void TCanvas::PolyPolyline(std::span<const QPoint> Points, std::span<const int> Counts) {
  // Each count takes that many of the next points. A count below 2 is consumed but draws nothing;
  // a negative count, or one past the points left, stops there. With 7 points and counts {3, 1, 2,
  // 5}, points 0-2 and 4-5 are drawn.
  if (!FPainter || !PenVisible() || FPen->Mode() == pmNop) return;
  const QTransform M = FigureTransform();
  // Shared pixels must look as if set once, and dashes restart per line.
  const bool AtOnce = ThinPen() && M.type() < QTransform::TxProject &&
                      DashPattern(FPen->Style()).empty() && Overwrites(FPen->Mode());
  // Reserved in full: the runs point into it.
  std::vector<QPointF> Mapped;
  std::vector<TRun> Runs;
  if (AtOnce) Mapped.reserve(Points.size());
  size_t At = 0;
  for (const int N : Counts) {
    if (N < 0 || size_t(N) > Points.size() - At) break;
    const std::span<const QPoint> Line = Points.subspan(At, size_t(N));
    At += size_t(N);
    if (N < 2) continue;
    // Otherwise each line goes through Polyline on its own, restarting its dashes.
    if (!AtOnce) {
      Polyline(QPolygon(QList<QPoint>(Line.begin(), Line.end())));
      continue;
    }
    const size_t First = Mapped.size();
    for (const QPoint& P : Line) Mapped.push_back(M.map(QPointF(P)));
    Runs.emplace_back(Mapped.data() + First, Line.size());
  }
  if (!Runs.empty()) DrawThinRuns(std::span<const TRun>(Runs), false, false);
}

void TCanvas::PolyBezier(const QPolygon& Points) {
  // Each next three points are two controls and an end. Points after the last full group are
  // ignored, so 6 points make one curve.
  if (Points.size() < 4) return;
  QPainterPath Path(Points[0]);
  for (int I = 1; I + 2 < Points.size(); I += 3)
    Path.cubicTo(Points[I], Points[I + 1], Points[I + 2]);
  DrawFigure(Path, false, nullptr, false, Qt::RoundJoin);
}

void TCanvas::Polygon(const QPolygon& Points) {
  if (Points.size() < 2) return;
  // Under a thin or no pen, a polygon that cannot be a rectangle on whole
  // pixels needs no path: the fill takes the points, the outline their
  // device positions. Its path would have one element per point that moves,
  // and one more to close; a rectangle has five.
  qsizetype Elements = 1 + (Points.back() != Points.front());
  for (qsizetype I = 1; I < Points.size(); ++I) Elements += Points[I] != Points[I - 1];
  const QTransform M = FigureTransform();
  if (FPainter && FPen->Mode() != pmNop && Elements != 5 && (!PenVisible() || ThinPen()) &&
      M.type() < QTransform::TxProject) {
    const QPolygonF Poly(Points);
    if (BrushVisible()) {
      // Filled unshifted with the even-odd rule, in the pen mode.
      Prepare(true, false);
      FPainter->setPen(Qt::NoPen);
      FPainter->setBrush(MakeBrush());
      FPainter->drawPolygon(Poly, Qt::OddEvenFill);
    }
    // The outline goes to DrawThinClosed as the unmapped points with the figure transform.
    if (PenVisible())
      DrawThinClosed(std::span<const QPointF>(Poly.constData(), size_t(Poly.size())), M);
    return;
  }
  QPainterPath Path;
  // One closed even-odd path serves as both fill and outline.
  Path.addPolygon(QPolygonF(Points));
  Path.closeSubpath();
  Path.setFillRule(Qt::OddEvenFill);
  DrawFigure(Path, true, &Path, false, Qt::MiterJoin);
}

// ---------------------------------------------------------------- figures

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  BoundsFigure(X1, Y1, X2, Y2, [this](int L, int T, int R, int B, const QTransform&) {
    const QRectF C = CentreRect(L, T, R, B);
    // The fill meets the inner edge of the outline without overlapping it.
    const double H = PenVisible() ? PenWidthF() / 2.0 : -0.5;
    const QRectF F = C.adjusted(H, H, -H, -H);
    const bool HasFill = F.width() > 0 && F.height() > 0;
    // A fill on whole pixels under a thin or no outline needs no paths.
    if (!FPainter || FPen->Mode() == pmNop) return;
    const QTransform M = FigureTransform();
    // FillWholePixels fills as it succeeds. A failed attempt changes nothing and leaves the fill
    // to the path route below.
    if ((!PenVisible() || ThinPen()) && M.type() < QTransform::TxProject &&
        (!HasFill || !BrushVisible() || FillWholePixels(F, true))) {
      if (!PenVisible()) return;
      // Through the corner pixels, closed back to the first unless there already.
      const QPointF Corners[4] = {QPointF(L, T), QPointF(R - 1, T), QPointF(R - 1, B - 1),
                                  QPointF(L, B - 1)};
      DrawThinClosed(Corners, M);
      return;
    }
    QPainterPath Fill;
    if (HasFill) Fill.addRect(F);
    QPainterPath Outline;
    // A thin outline runs through the corner pixels; a thick one follows the centre rectangle.
    if (PenVisible() && ThinPen()) {
      // Through the corner pixels, so that each pixel is drawn once.
      Outline.addPolygon(
          QPolygonF({QPointF(L, T), QPointF(R - 1, T), QPointF(R - 1, B - 1), QPointF(L, B - 1)}));
      Outline.closeSubpath();
    } else {
      Outline.addRect(C);
    }
    DrawFigure(Outline, true, &Fill, true, Qt::MiterJoin);
  });
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  BoundsFigure(X1, Y1, X2, Y2, [this](int L, int T, int R, int B, const QTransform&) {
    const QRectF C = CentreRect(L, T, R, B);
    QPainterPath Outline = DegenerateOutline(C);
    if (Outline.isEmpty()) Outline.addEllipse(C);
    QPainterPath Fill;
    // Without an outline the fill grows half a pixel each way, so after the shift its bounds are
    // the box edges themselves, as in Rectangle.
    Fill.addEllipse(PenVisible() ? C : C.adjusted(-0.5, -0.5, 0.5, 0.5));
    DrawFigure(Outline, true, &Fill, true, Qt::RoundJoin);
  });
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  BoundsFigure(X1, Y1, X2, Y2, [&](int L, int T, int R, int B, const QTransform& Map) {
    const QRectF C = CentreRect(L, T, R, B);
    // X3 and Y3 are halved to radii and scaled by Map's scale factors, which are 1 when the box
    // was not mapped: 20 under a scale of 1.5 gives Rx 15.
    const double Rx = std::abs(X3 * Map.m11()) / 2.0, Ry = std::abs(Y3 * Map.m22()) / 2.0;
    QPainterPath Outline = DegenerateOutline(C);
    if (Outline.isEmpty()) Outline.addRoundedRect(C, Rx, Ry);
    QPainterPath Fill;
    Fill.addRoundedRect(PenVisible() ? C : C.adjusted(-0.5, -0.5, 0.5, 0.5), Rx, Ry);
    DrawFigure(Outline, true, &Fill, true, Qt::RoundJoin);
  });
}

void TCanvas::ArcFigure(TArcKind Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4,
                        int Y4) {
  BoundsFigure(X1, Y1, X2, Y2, [&](int L, int T, int R, int B, const QTransform& Map) {
    const QRectF C = CentreRect(L, T, R, B);
    const QPointF Ctr = C.center();
    // At least 1e-9, so a flat box does not divide by zero.
    const double A = std::max(C.width() / 2, 1e-9), Bh = std::max(C.height() / 2, 1e-9);
    // The rays through the given points, as parametric angles of the ellipse (y up).
    auto ParamAngle = [&](int X, int Y) {
      const QPointF P = Map.map(QPointF(X, Y));
      const double Dx = P.x() - Ctr.x(), Dy = Ctr.y() - P.y();
      // Dividing by the half axes gives the parametric angle: with half axes 50 and 25, a point 50
      // right of and 25 above the centre is at 45 degrees.
      return std::atan2(Dy / Bh, Dx / A) * 180.0 / std::numbers::pi;
    };
    const double Start = ParamAngle(X3, Y3);
    // The sweep is brought into (0, 360]: start 90 and end 0 give 270, and equal points give a
    // whole 360.
    double Sweep = ParamAngle(X4, Y4) - Start;
    while (Sweep <= 1e-9) Sweep += 360.0;
    while (Sweep > 360.0) Sweep -= 360.0;
    QPainterPath Path;
    // A pie runs from the centre along the arc and back. A chord and an arc start on the arc, and
    // the chord closes across it.
    if (Kind == TArcKind::Pie) {
      Path.moveTo(Ctr);
      Path.arcTo(C, Start, Sweep);
      Path.closeSubpath();
    } else {
      Path.arcMoveTo(C, Start);
      Path.arcTo(C, Start, Sweep);
      if (Kind == TArcKind::Chord) Path.closeSubpath();
    }
    // Only the open arc goes unfilled.
    if (Kind == TArcKind::Arc)
      DrawFigure(Path, false, nullptr, true, Qt::RoundJoin);
    else
      DrawFigure(Path, true, &Path, true, Qt::RoundJoin);
  });
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  ArcFigure(TArcKind::Arc, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  ArcFigure(TArcKind::Chord, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  ArcFigure(TArcKind::Pie, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::FillRect(const QRect& R) {
  // Fills with the brush's style and colour, ignoring the pen mode.
  if (!FPainter || R.width() <= 0 || R.height() <= 0 || !BrushVisible()) return;
  Prepare(false, false);
  FPainter->fillRect(R, MakeBrush());
}

void TCanvas::FrameRect(const QRect& R) {
  if (!FPainter || R.width() <= 0 || R.height() <= 0 || !BrushVisible()) return;
  Prepare(false, false);
  const QBrush Br(ColorToQColor(FBrush->Color()));
  // A one-pixel border in brush colour whose strips never overlap: top and bottom span the width,
  // and the sides only the rows between them. A 5 x 3 rectangle gets 5, 5 and one pixel per side;
  // a 1-wide one gets no right side.
  const int L = R.left(), T = R.top(), W = R.width(), H = R.height();
  FPainter->fillRect(QRect(L, T, W, 1), Br);
  if (H > 1) FPainter->fillRect(QRect(L, T + H - 1, W, 1), Br);
  if (H > 2) {
    FPainter->fillRect(QRect(L, T + 1, 1, H - 2), Br);
    if (W > 1) FPainter->fillRect(QRect(L + W - 1, T + 1, 1, H - 2), Br);
  }
}

// ---------------------------------------------------------------- text

int TCanvas::TextWidth(const QString& Text) const {
  return TextExtent(Text).width();
}

int TCanvas::TextHeight(const QString& Text) const {
  return TextExtent(Text).height();
}

namespace {

// Measured and laid-out texts: text layout measures the same words on every
// repaint, and every repaint draws the same labels. Emptied when full rather
// than kept in use order: the common case is a working set below the limit.
class TTextCache {
 public:
  struct TText {
    int Width, Height, Ascent;
    std::optional<QStaticText> Laid;  // made when first drawn
    double LaidAscent = 0;
  };
  // The entry of Text in F on device D, measured once. The reference holds
  // until the next call.
  TText& Get(const QFont& F, QPaintDevice* D, const QString& Text) {
    // Entries are kept per font, DPI and text; Dpi 0 marks measuring without a device.
    const int Dpi = D ? D->logicalDpiY() : 0;
    TFontTexts* T = &Of(F, Dpi);
    auto It = T->Map.find(Text);
    if (It != T->Map.end()) return It->second;
    // A full cache is emptied whole, which destroys T's table too, so the font's table is found or
    // made again.
    if (FCount >= Limit) {
      Clear();
      T = &Of(F, Dpi);
    }
    const QFontMetrics M = D ? QFontMetrics(F, D) : QFontMetrics(F);
    ++FCount;
    return T->Map.emplace(Text, TText{M.horizontalAdvance(Text), M.height(), M.ascent(), {}, 0})
        .first->second;
  }
  void Clear() {
    FFonts.clear();
    FLast = nullptr;
    FCount = 0;
  }

 private:
  // Texts over all fonts; FontLimit bounds the number of font tables.
  static constexpr size_t Limit = 32768;
  static constexpr size_t FontLimit = 256;
  struct THash {
    size_t operator()(const QString& S) const { return qHash(S); }
  };
  // The texts of one font: most lookups in a row are in the font of the last
  // one, which is then found by a comparison instead of hashing the font.
  struct TFontTexts {
    QFont Font;
    int Dpi;
    std::unordered_map<QString, TText, THash> Map;
  };
  TFontTexts& Of(const QFont& F, int Dpi) {
    // The last font first, then a linear search over at most FontLimit tables; adding one past the
    // limit empties everything, texts included.
    if (FLast && FLast->Dpi == Dpi && FLast->Font == F) return *FLast;
    for (const auto& T : FFonts)
      if (T->Dpi == Dpi && T->Font == F) return *(FLast = T.get());
    if (FFonts.size() >= FontLimit) Clear();
    FFonts.push_back(std::make_unique<TFontTexts>(TFontTexts{F, Dpi, {}}));
    return *(FLast = FFonts.back().get());
  }
  std::vector<std::unique_ptr<TFontTexts>> FFonts;
  TFontTexts* FLast = nullptr;
  size_t FCount = 0;
};

TTextCache& Texts() {
  // Emptied while the application goes down: fonts must not outlive it.
  static TTextCache* Cache = [] {
    qAddPostRoutine([] { Texts().Clear(); });
    return new TTextCache;
  }();
  return *Cache;
}

// Text whose laid-out form draws exactly as the painter's own one-line text:
// left-to-right scripts, no control characters.
bool PlainLine(const QString& Text) {
  for (const QChar C : Text) {
    const char16_t U = C.unicode();
    // Refuses C0 and C1 controls, DEL and every code unit from U+0590 upward, which covers
    // right-to-left blocks and surrogates; such text goes to drawText.
    if (U < 0x20 || (U >= 0x7F && U < 0xA0) || U >= 0x590) return false;
  }
  return true;
}

}  // namespace

QSize TCanvas::TextExtent(const QString& Text) const {
  // Width is the horizontal advance and height the font's line height, for the canvas font on its
  // device.
  const auto& E = Texts().Get(MakeFont(), Device(), Text);
  return QSize(E.Width, E.Height);
}

void TCanvas::TextOut(int X, int Y, const QString& Text) {
  if (!FPainter) return;
  const QFont F = MakeFont();
  auto& E = Texts().Get(F, Device(), Text);
  Prepare(false, false);
  // Orientation is in tenths of a degree: 900 turns the text by 90 degrees about (X, Y). The turn
  // comes before the device transform.
  if (FFont->Orientation() != 0) {
    QTransform Turn;
    Turn.translate(X, Y);
    Turn.rotate(-FFont->Orientation() / 10.0);
    Turn.translate(-X, -Y);
    FPainter->setWorldTransform(Turn * DeviceTransform());
  }
  // The background fills the measured box, top-left at (X, Y).
  if (FBrush->Style() != bsClear && FBrush->Color() != clNone)
    FPainter->fillRect(QRect(X, Y, E.Width, E.Height), ColorToQColor(FBrush->Color()));
  FPainterFont.Use(*FPainter, F);
  FPainter->setPen(ColorToQColor(FFont->Color()));
  // The pen moves to the text's end on the same top line.
  FPenPos = QPoint(X + E.Width, Y);
  // Unrotated plain text is laid out once; the painter only moves it.
  if (FPainter->worldTransform().type() <= QTransform::TxTranslate) {
    if (!E.Laid && PlainLine(Text)) {
      QStaticText S(Text);
      S.setTextFormat(Qt::PlainText);
      S.prepare(QTransform(), F);
      E.Laid = std::move(S);
      // QStaticText draws from the top of its layout; subtracting its fractional ascent from the
      // integer one puts the baseline at Y + Ascent, where drawText puts it.
      E.LaidAscent = QFontMetricsF(F, Device()).ascent();
    }
    if (E.Laid) {
      FPainter->drawStaticText(QPointF(X, Y + E.Ascent - E.LaidAscent), *E.Laid);
      return;
    }
  }
  // Rotated, scaled or non-plain text is laid out by the painter each time.
  FPainter->drawText(QPoint(X, Y + E.Ascent), Text);
}

void TCanvas::TextRect(const QRect& Rect, int X, int Y, const QString& Text) {
  if (!FPainter) return;
  const QFont F = MakeFont();
  const QFontMetrics M(F, Device());
  Prepare(false, false);
  // The clip is set on the painter itself, narrowing any clip there. The next PrepareState sets
  // the canvas clip again or turns clipping off, so this clip lasts for this text only.
  FPainter->setClipRect(Rect, FPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  if (FBrush->Style() != bsClear && FBrush->Color() != clNone)
    FPainter->fillRect(Rect, ColorToQColor(FBrush->Color()));
  FPainter->setFont(F);
  FPainter->setPen(ColorToQColor(FFont->Color()));
  FPainter->drawText(QPoint(X, Y + M.ascent()), Text);
}

// ---------------------------------------------------------------- images and pixels

void TCanvas::Draw(int X, int Y, const QImage& Image) {
  if (!FPainter || Image.isNull()) return;
  Prepare(false, false);
  FPainter->drawImage(QPoint(X, Y), Image);
}

void TCanvas::StretchDraw(const QRect& Rect, const QImage& Image) {
  if (!FPainter || Image.isNull() || Rect.isEmpty()) return;
  Prepare(false, false);
  FPainter->drawImage(QRectF(Rect), Image);
}

void TCanvas::CopyRect(const QRect& Dest, const TCanvas* Source, const QRect& SourceRect) {
  // Only a canvas drawing into a QImage can be copied from; any other source copies nothing.
  const QImage* Img = Source ? Source->TargetImage() : nullptr;
  if (Img) CopyRect(Dest, *Img, SourceRect);
}

void TCanvas::CopyRect(const QRect& Dest, const QImage& Source, const QRect& SourceRect) {
  if (!FPainter || Source.isNull() || Dest.isEmpty() || SourceRect.isEmpty()) return;
  Prepare(false, false);
  // Source composition replaces the destination pixels, alpha included, instead of blending.
  FPainter->setCompositionMode(QPainter::CompositionMode_Source);
  // When the source is the image being painted, the part is copied out first, so the drawing reads
  // from a separate buffer.
  if (&Source == TargetImage())
    FPainter->drawImage(QRectF(Dest), Source.copy(SourceRect));
  else
    FPainter->drawImage(QRectF(Dest), Source, QRectF(SourceRect));
}

TColor TCanvas::Pixels(int X, int Y) const {
  const QImage* Img = TargetImage();
  if (!Img) return clNone;
  // The point goes through the full device transform and is rounded; with no image or a point off
  // it, the result is clNone.
  const QPointF D = DeviceTransform().map(QPointF(X, Y));
  const QPoint P(RoundHalfUp(D.x()), RoundHalfUp(D.y()));
  if (!Img->rect().contains(P)) return clNone;
  const QRgb C = Img->pixel(P);
  return RGB(qRed(C), qGreen(C), qBlue(C));
}

void TCanvas::SetPixels(int X, int Y, TColor Color) {
  if (!FPainter) return;
  const QPointF D = DeviceTransform().map(QPointF(X, Y));
  // One device pixel, replaced rather than blended, with no pen mode.
  PrepareDevice(false);
  FPainter->setCompositionMode(QPainter::CompositionMode_Source);
  FPainter->fillRect(QRect(RoundHalfUp(D.x()), RoundHalfUp(D.y()), 1, 1), ColorToQColor(Color));
}

// ---------------------------------------------------------------- clipping

QRect TCanvas::ClipRect() const {
  bool Clipped;
  const QRegion Clip = EffectiveClip(Clipped);
  // The clip's box in device pixels, or the device bounds, is mapped back through the inverse
  // device transform and widened to whole units. An empty box or a transform that cannot be
  // inverted gives an empty rectangle.
  const QRect Box = Clipped ? Clip.boundingRect() : DeviceBounds();
  if (Box.isEmpty()) return QRect();
  bool Invertible = false;
  const QTransform Inv = DeviceTransform().inverted(&Invertible);
  if (!Invertible) return QRect();
  return Inv.mapRect(QRectF(Box)).toAlignedRect();
}

void TCanvas::SetClipRegion(const QRegion& Region) {
  FClip = Region;
  // An empty region lifts the clip rather than hiding everything.
  FHasClip = !Region.isEmpty();
}

void TCanvas::SelectClip(const QRegion& Region, Qt::ClipOperation Operation) {
  switch (Operation) {
    case Qt::NoClip:
      SetClipRegion(QRegion());
      break;
    case Qt::ReplaceClip:
      SetClipRegion(Region);
      break;
    case Qt::IntersectClip:
      // With no clip yet, intersecting starts from the device bounds. The result stays a clip even
      // when empty, and then hides everything.
      FClip = (FHasClip ? FClip : QRegion(DeviceBounds())) & Region;
      FHasClip = true;
      break;
  }
}

void TCanvas::IntersectClipRect(const QRect& R) {
  // R is in canvas coordinates and is mapped to device pixels first.
  SelectClip(DeviceTransform().map(QRegion(R)), Qt::IntersectClip);
}

void TCanvas::ExcludeClipRect(const QRect& R) {
  // Excluding from no clip starts from the whole device.
  FClip = (FHasClip ? FClip : QRegion(DeviceBounds())) - DeviceTransform().map(QRegion(R));
  FHasClip = true;
}

// ---------------------------------------------------------------- TWindowBuffer

TWindowBuffer::TWindowBuffer() : FCanvas(std::make_unique<TCanvas>()) {}

TWindowBuffer::~TWindowBuffer() {
  // Ends the painter on the image while the image still exists.
  FCanvas->EndPaint();
}

bool TWindowBuffer::Resize(int Width, int Height, qreal ADevicePixelRatio) {
  // Negative sizes count as 0, and either side 0 empties both.
  Width = std::max(0, Width);
  Height = std::max(0, Height);
  if (Width == 0 || Height == 0) Width = Height = 0;
  // Screens scale between a quarter and eight times.
  const qreal Ratio = std::isfinite(ADevicePixelRatio) && ADevicePixelRatio >= 0.25
                          ? std::min<qreal>(ADevicePixelRatio, 8)
                          : 1;
  // With the same size and ratio, and an image present exactly when one is wanted, nothing
  // changes; false says so.
  if (QSize(Width, Height) == FSize && (Width == 0) == FImage.isNull() &&
      (Width == 0 || FImage.devicePixelRatio() == Ratio))
    return false;
  // The painter must end before the image it draws on is replaced.
  FCanvas->EndPaint();
  FSize = QSize(Width, Height);
  FImage = QImage();
  if (Width > 0) {
    // Device pixels round up: width 101 at ratio 1.5 makes 152.
    FImage = QImage(static_cast<int>(std::ceil(Width * Ratio)),
                    static_cast<int>(std::ceil(Height * Ratio)), QImage::Format_RGB32);
    // A failed allocation leaves no image, an empty size and no painter, yet reports a change.
    if (FImage.isNull()) {
      FSize = QSize();
      return true;
    }
    FImage.setDevicePixelRatio(Ratio);
    // A new image starts white; old content is not carried over.
    FImage.fill(Qt::white);
    FCanvas->BeginPaint(&FImage);
  }
  return true;
}

template <class F>
void TWindowBuffer::Invert(F&& Draw) {
  TCanvas& C = *FCanvas;
  if (!C.HandleAllocated()) return;
  TPen SavedPen;
  SavedPen.Assign(C.Pen());
  TBrush SavedBrush;
  SavedBrush.Assign(C.Brush());
  const QTransform SavedWorld = C.WorldTransform();
  struct TRestore {
    TCanvas& C;
    TPen& Pen;
    TBrush& Brush;
    QTransform World;
    ~TRestore() {
      C.Pen()->Assign(&Pen);
      C.Brush()->Assign(&Brush);
      C.SetWorldTransform(World);
    }
  } Restore{C, SavedPen, SavedBrush, SavedWorld};
  C.ResetWorldTransform();
  C.Pen()->SetMode(pmNot);
  C.Pen()->SetStyle(psDot);
  C.Pen()->SetWidth(1);
  C.Brush()->SetStyle(bsClear);
  Draw(C);
}

void TWindowBuffer::InvertRect(const QRect& R) {
  Invert([&](TCanvas& C) { C.Rectangle(R); });
}

void TWindowBuffer::InvertPolyline(const QPolygon& Points) {
  Invert([&](TCanvas& C) { C.Polyline(Points); });
}

void TWindowBuffer::InvertPolygon(const QPolygon& Points) {
  Invert([&](TCanvas& C) { C.Polygon(Points); });
}

void TWindowBuffer::PaintTo(QPainter& Painter, const QRect& Dirty) const {
  // Copies the buffer's dirty part, limited to its size, replacing rather than blending; the
  // caller's painter state is saved and restored around it.
  const QRect R = Dirty & QRect(QPoint(0, 0), FSize);
  if (R.isEmpty() || FImage.isNull()) return;
  Painter.save();
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (FImage.devicePixelRatio() == 1) {
    Painter.drawImage(R.topLeft(), FImage, R);
  } else {
    // The whole image at the origin, clipped: its pixels then meet the
    // device's one to one, wherever the dirty part starts.
    Painter.setClipRect(R, Painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    Painter.drawImage(QPointF(0, 0), FImage);
  }
  Painter.restore();
}
