/*
 * Supplies the GDI+ family's brushes, regions, graphics and paint engine on top of the Qt-based
 * classes. The two class-info functions register the picture and graphic under their parent
 * classes' info. TGdipBrush turns its gradient modes into Qt brushes, and TGdipRegion flattens a
 * path into a device-pixel QRegion under the painter's transform. TGdipGraphic draws itself
 * through a temporary TGPCanvas on the caller's painter. TGdipPaintEngine keeps the base transform
 * it started with and rebuilds the active one from it whenever the page unit changes.
 */
#include "render/GdipClasses.h"

#include "geometry/DiagramUtils.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

// Built once on first call; the parent info links the class to TDgrPicture.
const TClassInfo& TGdipPicture::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TGdipPicture>("TGdipPicture", &TDgrPicture::StaticClassInfo()).Build();
  return Info;
}

const TClassInfo& TGdipGraphic::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TGdipGraphic>("TGdipGraphic", &TDgrGraphic::StaticClassInfo()).Build();
  return Info;
}

namespace {
// Normalized, so a square given with right before left or bottom above top still has a positive
// width and height.
QRectF BrushBox(const TSquare& S) {
  return QRectF(QPointF(S.Left, S.Top), QPointF(S.Right, S.Bottom)).normalized();
}

// Straight linear interpolation of each channel, alpha included: T = 0 gives A, T = 1 gives B and
// T = 0.5 the midpoint.
QColor Mix(const QColor& A, const QColor& B, double T) {
  return QColor::fromRgbF(
      A.redF() + (B.redF() - A.redF()) * T, A.greenF() + (B.greenF() - A.greenF()) * T,
      A.blueF() + (B.blueF() - A.blueF()) * T, A.alphaF() + (B.alphaF() - A.alphaF()) * T);
}
}  // namespace

// Path gradient over the rectangle's outline: the contours are scaled copies
// of the rectangle, so the colour follows max(|dx| / half width, |dy| / half height).
QBrush TGdipBrush::CentreGradient() const {
  const QRectF R = BrushBox(BrushRect());
  const QColor C1 = Qt1(), C2 = Qt2();
  switch (GradientMode()) {
    case gmHorzInOut:
    case gmHorzOutIn:
    case gmVertInOut:
    case gmVertOutIn: {
      // The horizontal modes vary from top to bottom, giving horizontal bands; the vertical modes
      // vary from left to right.
      const bool Horz = GradientMode() == gmHorzInOut || GradientMode() == gmHorzOutIn;
      const bool InOut = GradientMode() == gmHorzInOut || GradientMode() == gmVertInOut;
      QLinearGradient G = Horz ? QLinearGradient(0, R.top(), 0, R.bottom())
                               : QLinearGradient(R.left(), 0, R.right(), 0);
      // In-out modes put the first colour in the middle and the second at both edges; out-in modes
      // swap them.
      const QColor Edge = InOut ? C2 : C1, Middle = InOut ? C1 : C2;
      G.setColorAt(0, Edge);
      G.setColorAt(0.5, Middle);
      G.setColorAt(1, Edge);
      return QBrush(G);
    }
    default:
      break;
  }
  // Every remaining mode other than gmInOut puts the second colour at the centre.
  const bool InOut = GradientMode() == gmInOut;
  const QColor Centre = InOut ? C1 : C2, Border = InOut ? C2 : C1;
  // The gradient is rendered into an image of at least 1 by 1 and at most 512 by 512 pixels;
  // larger rectangles stretch it.
  const int W = std::clamp(static_cast<int>(std::ceil(R.width())), 1, 512);
  const int H = std::clamp(static_cast<int>(std::ceil(R.height())), 1, 512);
  QImage Img(W, H, QImage::Format_ARGB32);
  for (int Y = 0; Y < H; ++Y) {
    auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(Y));
    // U and V run from near 0 at the centre to near 1 at the edges, sampled at pixel centres: with
    // W = 4, X = 0 gives 0.75 and X = 1 gives 0.25.
    const double V = std::abs((Y + 0.5) / H * 2 - 1);
    for (int X = 0; X < W; ++X) {
      const double U = std::abs((X + 0.5) / W * 2 - 1);
      Line[X] = Mix(Centre, Border, std::max(U, V)).rgba();
    }
  }
  QBrush B(Img);
  // Scale first, then translate, so the image's W by H pixels cover the rectangle exactly.
  B.setTransform(QTransform::fromScale(R.width() / W, R.height() / H) *
                 QTransform::fromTranslate(R.left(), R.top()));
  return B;
}

// Forward and backward diagonal modes: built on the unit square and stretched
// onto the rectangle, so the isolines stay parallel to the other diagonal.
QBrush TGdipBrush::DiagonalGradient() const {
  const QRectF R = BrushBox(BrushRect());
  // A is the corner of the unit square that gets the first colour and E the one that gets the
  // second; any mode not listed runs from bottom right to top left.
  QPointF A, E;
  switch (GradientMode()) {
    case gmLeftTop:
      A = {0, 0}, E = {1, 1};
      break;
    case gmRightTop:
      A = {1, 0}, E = {0, 1};
      break;
    case gmLeftBottom:
      A = {0, 1}, E = {1, 0};
      break;
    default:
      A = {1, 1}, E = {0, 0};
      break;
  }
  QLinearGradient G(A, E);
  G.setColorAt(0, Qt1());
  G.setColorAt(1, Qt2());
  QBrush B(G);
  // The stretch maps the unit square onto the rectangle: for a 200 by 100 box at (10, 20), the
  // corner (1, 1) lands on (210, 120).
  B.setTransform(QTransform::fromScale(R.width(), R.height()) *
                 QTransform::fromTranslate(R.left(), R.top()));
  return B;
}

QRegion TGdipRegion::GetHRGN(const TDgrCanvas* Canvas) const {
  // Without a Qt canvas or a painter, the path is taken in its own coordinates.
  auto* C = dynamic_cast<const TQtCanvas*>(Canvas);
  QPainter* P = C ? C->Surface() : nullptr;
  const QTransform T = P ? P->worldTransform() : QTransform();
  QRegion R;
  const bool Winding = FPath.fillRule() == Qt::WindingFill;
  // Each fill polygon is rounded to integers. Winding fill unites them, and odd-even fill xors
  // them so that overlapping subpaths cancel as they do when filled.
  for (const QPolygonF& Poly : T.map(FPath).toFillPolygons()) {
    const QRegion Part(Poly.toPolygon(), FPath.fillRule());
    R = Winding ? R.united(Part) : R.xored(Part);
  }
  return R;
}

void TGdipGraphic::DrawOnCanvas(TCanvas* Canvas, const TRect& Rect) {
  QPainter* P = Canvas->Handle();
  if (!P) return;
  // The world transform is replaced for the drawing and put back by restore; the canvas lives in
  // its own block, so it is gone before the restore.
  P->save();
  P->setWorldTransform(Canvas->DeviceTransform());
  {
    TGPCanvas C(P);
    C.StretchDraw(RectToSquare(Rect), this, Transparent());
  }
  P->restore();
}

// FDeviceBase copies FBase as the base engine left it, because base classes are constructed before
// members; page-unit scales are applied on top of this copy.
TGdipPaintEngine::TGdipPaintEngine(TCanvas* Canvas, const TRect& Rect)
    : TQtPaintEngine(Canvas, Rect), FDeviceBase(FBase) {}

TGdipPaintEngine::TGdipPaintEngine(QPaintDevice* Device, const TRect& Rect)
    : TQtPaintEngine(Device, Rect), FDeviceBase(FBase) {}

void TGdipPaintEngine::SetPageUnit(TDgrPageUnit Value) {
  TDgrPaintEngine::SetPageUnit(Value);
  if (!Painter()) return;
  double DPI = 96;
  // Without a device, the scale assumes 96 dots per inch.
  if (QPaintDevice* D = FPainter->device()) DPI = D->logicalDpiX();
  double S = 1;
  // Device pixels per unit: at 96 DPI a millimetre is 96 / 25.4 ≈ 3.78, a point 1.33 and a
  // document unit 0.32; other units keep 1.
  switch (Value) {
    case dpuPoint:
      S = DPI / 72;
      break;
    case dpuInch:
      S = DPI;
      break;
    case dpuDocument:
      S = DPI / 300;
      break;
    case dpuMillimeter:
      S = DPI / 25.4;
      break;
    default:
      break;
  }
  const QTransform Old = FBase;
  FBase = QTransform::fromScale(S, S) * FDeviceBase;
  // Replaces the old base inside the current world transform, so a transform the caller added on
  // top of the base survives the unit change.
  FPainter->setWorldTransform(FPainter->worldTransform() * Old.inverted() * FBase);
}

// The canvas starts with GDI+ family pen and brush objects.
TGPCanvas::TGPCanvas(QPainter* Handle) : TQtCanvas(Handle) {
  FPen = std::make_unique<TGdipPen>();
  FBrush = std::make_unique<TGdipBrush>();
}

TGPBlockDrawer::TGPBlockDrawer() : TQtBlockDrawer(std::make_unique<TGPCanvas>()) {}
