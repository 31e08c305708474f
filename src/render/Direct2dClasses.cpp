/*
 * Implements the Direct2D family of drawing classes on top of the Qt ones. It registers class info
 * for the picture and graphic types and builds radial and diagonal gradient brushes from the brush
 * rectangle and gradient mode. It also overrides canvas clipping and text measuring and drawing.
 * Engines and block drawers check Direct2DSupported before their base constructors run and throw
 * EDirect2DError otherwise. The canvas records in FLayerPushed whether a region clip is active:
 * ClipRegion sets it, and ResetClip or SetPaintEngine clear it.
 */
#include "render/Direct2dClasses.h"

#include "geometry/DiagramUtils.h"
#include "render/TextBreaks.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

// Built once on the first call and chained to TDgrPicture's class info as its parent.
const TClassInfo& TD2DPicture::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TD2DPicture>("TD2DPicture", &TDgrPicture::StaticClassInfo()).Build();
  return Info;
}

const TClassInfo& TD2DGraphic::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TD2DGraphic>("TD2DGraphic", &TDgrGraphic::StaticClassInfo()).Build();
  return Info;
}

namespace {
// Normalized so the gradients below still work when the square has Left > Right or Top > Bottom.
QRectF BrushBox(const TSquare& S) {
  return QRectF(QPointF(S.Left, S.Top), QPointF(S.Right, S.Bottom)).normalized();
}
// Called through the comma operator in constructor initializers, so it throws before any base
// class is built.
void RequireDirect2D() {
  if (!Direct2DSupported()) throw EDirect2DError(SDirect2DNotSupported);
}
}  // namespace

// Radial gradients about the centre; the border colour continues outside.
QBrush TD2DBrush::CentreGradient() const {
  // The gradient is a unit circle at the origin; the brush transform scales it by RX and RY, then
  // moves it to the box centre. For a 100x40 box in the default mode, RX=50 and RY=20 give the
  // inscribed ellipse, and Qt2 is reached at its rim.
  const QRectF R = BrushBox(BrushRect());
  double RX = R.width() / 2, RY = R.height() / 2;
  // Swap puts the second colour at the centre for the out-in modes.
  bool Swap = false;
  switch (GradientMode()) {
    case gmOutIn:
      Swap = true;
      break;
    // Doubling one radius stretches the ellipse past the box on that axis. With a 100-wide box,
    // gmHorzInOut reaches the outer colour 100 px left and right of the centre.
    case gmHorzInOut:
      RX = R.width();
      break;
    case gmHorzOutIn:
      RX = R.width(), Swap = true;
      break;
    case gmVertInOut:
      RY = R.height();
      break;
    case gmVertOutIn:
      RY = R.height(), Swap = true;
      break;
    default:
      break;
  }
  QRadialGradient G(QPointF(0, 0), 1);
  G.setSpread(QGradient::PadSpread);
  G.setColorAt(0, Swap ? Qt2() : Qt1());
  G.setColorAt(1, Swap ? Qt1() : Qt2());
  QBrush B(G);
  B.setTransform(QTransform::fromScale(RX, RY) *
                 QTransform::fromTranslate(R.center().x(), R.center().y()));
  return B;
}

// Diagonal modes: a linear axis from the named corner to the opposite one.
QBrush TD2DBrush::DiagonalGradient() const {
  const QRectF R = BrushBox(BrushRect());
  QPointF A, E;
  switch (GradientMode()) {
    case gmLeftTop:
      A = R.topLeft(), E = R.bottomRight();
      break;
    case gmRightTop:
      A = R.topRight(), E = R.bottomLeft();
      break;
    case gmLeftBottom:
      A = R.bottomLeft(), E = R.topRight();
      break;
    // Any mode not listed above runs from bottom-right to top-left.
    default:
      A = R.bottomRight(), E = R.topLeft();
      break;
  }
  QLinearGradient G(A, E);
  G.setColorAt(0, Qt1());
  G.setColorAt(1, Qt2());
  return QBrush(G);
}

void TD2DGraphic::DrawOnCanvas(TCanvas* Canvas, const TRect& Rect) {
  QPainter* P = Canvas->Handle();
  if (!P) return;
  // save/restore bracket the world transform set here, so the caller's painter state is unchanged
  // afterwards.
  P->save();
  P->setWorldTransform(Canvas->DeviceTransform());
  {
    // The inner scope ends the temporary canvas before the painter state is restored.
    TD2DCanvas C(P);
    C.StretchDraw(RectToSquare(Rect), this, Transparent());
  }
  P->restore();
}

TD2DPaintEngine::TD2DPaintEngine(TCanvas* Canvas, const TRect& Rect)
    : TQtPaintEngine((RequireDirect2D(), Canvas), Rect) {}

TD2DPaintEngine::TD2DPaintEngine(QPaintDevice* Device, const TRect& Rect)
    : TQtPaintEngine((RequireDirect2D(), Device), Rect) {}

TD2DCanvas::TD2DCanvas(QPainter* Handle) : TQtCanvas(Handle) {
  // Replaces the base canvas's pen and brush with the Direct2D ones.
  FPen = std::make_unique<TD2DPen>();
  FBrush = std::make_unique<TD2DBrush>();
}

void TD2DCanvas::SetPaintEngine(TDgrPaintEngine* Engine) {
  TQtCanvas::SetPaintEngine(Engine);
  // A new engine starts without a pushed layer, so the next ClipRegion applies again.
  FLayerPushed = false;
}

void TD2DCanvas::ClipRegion(TDgrRegion* Region) {
  // Ignored for a null region, without a painter, or while a layer is already pushed.
  if (!Region || FLayerPushed || !Surface()) return;
  TQtCanvas::ClipRegion(Region);
  FLayerPushed = true;
}

void TD2DCanvas::ResetClip() {
  TQtCanvas::ResetClip();
  FLayerPushed = false;
}

// The measured width (without trailing white space) and height, placed in the
// layout rectangle by the alignments, one pixel larger to the right and bottom.
void TD2DCanvas::StringBounds(const QString& Text, const TFont* Font, TSquare& Bounds,
                              bool RightToLeft, bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                              const TSquare& Layout) {
  const QRectF L =
      QRectF(QPointF(Layout.Left, Layout.Top), QPointF(Layout.Right, Layout.Bottom)).normalized();
  double W = 0, H = 0;
  // With no font or a zero height, W and H stay 0, and Bounds becomes a 1x1 box at the alignment
  // point.
  if (Font && FontPixelSize(Font) > 0) {
    QString T = WithLineSeparators(Text);
    while (!T.isEmpty() && T.back().isSpace()) T.chop(1);
    const QFontMetricsF FM(MakeFont(Font));
    // Without wrapping, the 1e6-wide box means only explicit line separators break lines.
    const QRectF Box(0, 0, WordWrap ? L.width() : 1e6, 1e6);
    const QRectF M = FM.boundingRect(Box, TextFlags(WordWrap, vaTop, taLeftJustify), T);
    W = T.isEmpty() ? 0 : M.width();
    H = M.height();
  }
  // Example: layout 0..100 with W=40 gives X=30 when centred and X=60 when right-justified. Bounds
  // then spans 30..71 across.
  const double X = HAlign == taRightJustify ? L.right() - W
                   : HAlign == taCenter     ? L.left() + (L.width() - W) / 2
                                            : L.left();
  const double Y = VAlign == vaBottom   ? L.bottom() - H
                   : VAlign == vaCenter ? L.top() + (L.height() - H) / 2
                                        : L.top();
  Bounds = {X, Y, X + W + 1, Y + H + 1};
}

// Plain text is drawn unclipped; underlined text is clipped to the rectangle;
// strike-out is not drawn.
void TD2DCanvas::DrawString(const QString& Text, const TFont* Font, int Transparency,
                            bool RightToLeft, bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                            const TSquare& Layout) {
  QPainter* P = Surface();
  // Draws nothing without a painter, font or text, or with a non-positive font size.
  if (!P || !Font || Text.isEmpty() || FontPixelSize(Font) <= 0) return;
  const QRectF L =
      QRectF(QPointF(Layout.Left, Layout.Top), QPointF(Layout.Right, Layout.Bottom)).normalized();
  const bool Underline = HasFontStyle(Font->Style(), fsUnderline);
  QFont F = MakeFont(Font);
  F.setUnderline(Underline);
  P->save();
  P->setFont(F);
  P->setPen(TextPen(Font->Color(), Transparency));
  P->setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  int Flags = TextFlags(WordWrap, VAlign, HAlign);
  // The clip is intersected with any existing clip; restore() removes it afterwards.
  if (Underline)
    P->setClipRect(L, P->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  else
    Flags |= Qt::TextDontClip;
  // Uses the same line-separator conversion as StringBounds, so the drawn text matches the
  // measured text.
  P->drawText(L, Flags, WithLineSeparators(Text));
  P->restore();
}

TD2DBlockDrawer::TD2DBlockDrawer()
    : TQtBlockDrawer((RequireDirect2D(), std::make_unique<TD2DCanvas>())) {}
