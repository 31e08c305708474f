/*
 * Implements a QPaintDevice whose paint engine turns Qt drawing calls into EMF records through
 * Emf::TWriter and gives the finished bytes to the device when painting ends. begin writes the
 * header from the device's pixel size, frame and reference metrics, then sets the initial modes
 * and saves the DC. end restores the DC, deletes the last pen, brush and font, and stores the
 * output in FDevice->FData. updateState only caches the pen, brush, font and transform. Each draw
 * call maps its geometry through the cached transform to rounded device pixels and selects GDI
 * objects on demand. Pens and brushes are compared by TPenKey and TBrushKey, so unchanged state
 * writes no new objects.
 */
#include "render/EmfPaintDevice.h"

#include "render/EmfRecords.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

int Round(double V) {
  return int(std::clamp(std::floor(V + 0.5), -1e9, 1e9));
}

QPoint Rounded(const QPointF& P) {
  return {Round(P.x()), Round(P.y())};
}

// GDI boxes: left, top, right and bottom edges as given.
QRect Box(const QRectF& R) {
  const QRectF N = R.normalized();
  return QRect(QPoint(Round(N.left()), Round(N.top())), QPoint(Round(N.right()), Round(N.bottom())));
}

// An invalid or fully transparent colour counts as invisible, and the stroke or fill is skipped.
bool Visible(const QColor& C) {
  return C.isValid() && C.alpha() > 0;
}

// What a GDI pen or brush is made of; objects are created again only when
// it changes.
struct TPenKey {
  // Null stands for the stock null pen; a default-built key is that null pen.
  bool Null = true;
  uint32_t Style = 0;
  int Width = 1;
  QRgb Color = 0;
  std::vector<uint32_t> Dashes;
  // Defaulted equality compares every field, including the dash list; SelectPen uses it to decide
  // whether a new pen is needed.
  bool operator==(const TPenKey&) const = default;
};
struct TBrushKey {
  bool Null = true;
  QRgb Color = 0;
  bool operator==(const TBrushKey&) const = default;
};

}  // namespace

class TEmfPaintEngine : public QPaintEngine {
 public:
  explicit TEmfPaintEngine(TEmfPaintDevice* ADevice)
      : QPaintEngine(Features()), FDevice(ADevice) {}

  // Gradients, patterns, transparency and composition are left to Qt, which
  // renders them into images for drawImage.
  static PaintEngineFeatures Features() {
    return PaintEngineFeatures(AllFeatures) & ~PaintEngineFeatures(
        PatternBrush | LinearGradientFill | RadialGradientFill | ConicalGradientFill |
        ObjectBoundingModeGradients | AlphaBlend | ConstantOpacity | PerspectiveTransform |
        PorterDuff | BlendModes | MaskedBrush | BrushStroke | PatternTransform |
        PixmapTransform | RasterOpModes);
  }

  Type type() const override { return User; }

  bool begin(QPaintDevice*) override {
    Emf::TWriter::THeader H;
    const QSize P = FDevice->FPixels, F = FDevice->FFrame;
    // Bounds is at least 1x1. Frame is in the same units as FFrame, which metric treats as
    // hundredths of a millimetre.
    H.Bounds = QRect(0, 0, std::max(1, P.width()), std::max(1, P.height()));
    H.Frame = QRect(QPoint(0, 0), QPoint(F.width(), F.height()));
    H.DevicePixels = FDevice->FReference.Pixels;
    H.DeviceMillimeters = FDevice->FReference.Millimeters;
    // Two strings, each ended by a null, with an extra null closing the list.
    H.Description = QStringLiteral("Corvane") + QChar(0) + QStringLiteral("Diagram") + QChar(0) +
                    QChar(0);
    FWriter.emplace(H);
    FWriter->SetMapMode(Emf::MM_TEXT);
    FWriter->SetBkMode(Emf::TRANSPARENT);
    FWriter->SetTextAlign(Emf::TA_BASELINE);
    FWriter->SetPolyFillMode(Emf::WINDING);
    // Mirrors the mode just written, so SetFillRule writes a record only on a real change.
    FFillRule = Qt::WindingFill;
    // Pairs with RestoreDC(-1) in end. Restoring returns the DC to its state before any object was
    // selected, so the objects can then be deleted.
    FWriter->SaveDC();
    setActive(true);
    return true;
  }

  bool end() override {
    // end without a matching begin does nothing and returns false.
    if (!FWriter) return false;
    FWriter->RestoreDC(-1);
    for (uint32_t* H : {&FPenHandle, &FBrushHandle, &FFontHandle})
      if (*H) {
        FWriter->DeleteObject(*H);
        *H = 0;
      }
    FDevice->FData = FWriter->Finish();
    FWriter.reset();
    setActive(false);
    return true;
  }

  void updateState(const QPaintEngineState& S) override {
    const DirtyFlags F = S.state();
    if (F & DirtyTransform) FXf = S.transform();
    if (F & DirtyPen) FPen = S.pen();
    if (F & DirtyBrush) FBrush = S.brush();
    if (F & DirtyFont) FFont = S.font();
    // Turning clipping off clears the clip. A new region or path is mapped by the state's
    // transform into device space.
    if (F & DirtyClipEnabled && !S.isClipEnabled()) SetClip(std::nullopt);
    if (F & DirtyClipRegion) {
      QPainterPath P;
      P.addRegion(S.clipRegion());
      ApplyClip(P, S.clipOperation(), S.transform());
    }
    if (F & DirtyClipPath) ApplyClip(S.clipPath(), S.clipOperation(), S.transform());
  }

  void drawPath(const QPainterPath& APath) override {
    if (APath.isEmpty()) return;
    const bool Stroke = PenVisible(), Fill = BrushVisible();
    if (!Stroke && !Fill) return;
    // From here on, all coordinates are device pixels.
    const QPainterPath D = FXf.map(APath);
    // One figure of straight edges is a polygon or a polyline.
    bool Straight = true;
    int Moves = 0;
    for (int I = 0; I < D.elementCount(); ++I) {
      const auto& E = D.elementAt(I);
      if (E.isCurveTo()) Straight = false;
      if (E.isMoveTo()) ++Moves;
    }
    // A single straight figure avoids path records. For example, a rectangle path (moveTo plus
    // four lineTo back to the start) rounds to 5 points; it is closed, so the last point is
    // dropped and 4 go to Polygon.
    if (Straight && Moves == 1) {
      QPolygon Poly;
      for (int I = 0; I < D.elementCount(); ++I) Poly << Rounded(D.elementAt(I));
      // Closed means more than two points with the first and last equal after rounding.
      const bool Closed = Poly.size() > 2 && Poly.first() == Poly.last();
      if (Closed) {
        Poly.removeLast();
        Polygon(Poly, D.fillRule(), Stroke, Fill);
        return;
      }
      // An open filled figure falls through to the path records below.
      if (!Fill) {
        UseObjects(true, false);
        FWriter->Polyline(Poly);
        return;
      }
    }
    SetFillRule(D.fillRule());
    UseObjects(Stroke, Fill);
    FWriter->BeginPath();
    EmitFigures(D);
    FWriter->EndPath();
    // The path's bounds go into the stroke and fill records.
    const QRect B = D.boundingRect().toAlignedRect();
    if (Stroke && Fill)
      FWriter->StrokeAndFillPath(B);
    else if (Fill)
      FWriter->FillPath(B);
    else
      FWriter->StrokePath(B);
  }

  void drawPolygon(const QPointF* APoints, int ACount, PolygonDrawMode AMode) override {
    if (ACount <= 0) return;
    QPolygon Poly;
    Poly.reserve(ACount);
    for (int I = 0; I < ACount; ++I) Poly << Rounded(FXf.map(APoints[I]));
    if (AMode == PolylineMode) {
      if (!PenVisible()) return;
      UseObjects(true, false);
      FWriter->Polyline(Poly);
      return;
    }
    Polygon(Poly, AMode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill, PenVisible(),
            BrushVisible());
  }

  void drawRects(const QRectF* ARects, int ACount) override {
    const bool Stroke = PenVisible(), Fill = BrushVisible();
    if (!Stroke && !Fill) return;
    for (int I = 0; I < ACount; ++I) {
      // Only translate and scale keep a rectangle axis-aligned and allow a Rectangle record;
      // rotated or sheared rectangles become polygons.
      if (FXf.type() <= QTransform::TxScale) {
        UseObjects(Stroke, Fill);
        FWriter->Rectangle(Box(FXf.mapRect(ARects[I])));
      } else {
        Polygon(FXf.map(QPolygonF(ARects[I])).toPolygon(), Qt::WindingFill, Stroke, Fill);
      }
    }
  }

  void drawEllipse(const QRectF& ARect) override {
    const bool Stroke = PenVisible(), Fill = BrushVisible();
    if (!Stroke && !Fill) return;
    // Same rule as drawRects. Otherwise the untransformed ellipse goes through drawPath, which
    // maps it.
    if (FXf.type() <= QTransform::TxScale) {
      UseObjects(Stroke, Fill);
      FWriter->Ellipse(Box(FXf.mapRect(ARect)));
      return;
    }
    QPainterPath P;
    P.addEllipse(ARect);
    drawPath(P);
  }

  void drawLines(const QLineF* ALines, int ACount) override {
    if (!PenVisible() || ACount <= 0) return;
    QList<QPolygon> Polys;
    for (int I = 0; I < ACount; ++I)
      Polys << QPolygon({Rounded(FXf.map(ALines[I].p1())), Rounded(FXf.map(ALines[I].p2()))});
    UseObjects(true, false);
    // One line becomes a Polyline; several become one PolyPolyline record.
    if (Polys.size() == 1)
      FWriter->Polyline(Polys.first());
    else
      FWriter->PolyPolyline(Polys);
  }

  // Points are device pixels in the pen's colour: runs along a row become
  // one filled rectangle each, all in one record.
  void drawPoints(const QPointF* APoints, int ACount) override {
    if (!Visible(FPen.color()) || FPen.style() == Qt::NoPen || ACount <= 0) return;
    std::vector<QPoint> Pts;
    Pts.reserve(size_t(ACount));
    for (int I = 0; I < ACount; ++I) {
      const QPointF D = FXf.map(APoints[I]);
      // Floors to the pixel that contains the point.
      Pts.emplace_back(int(std::floor(D.x())), int(std::floor(D.y())));
    }
    // Sorting row-major and then removing duplicates leaves horizontal runs adjacent. For example,
    // (3,5), (4,5), (5,5) and (9,5) become rectangles 3..6 and 9..10 on row 5..6.
    std::sort(Pts.begin(), Pts.end(), [](const QPoint& A, const QPoint& B) {
      return A.y() != B.y() ? A.y() < B.y() : A.x() < B.x();
    });
    Pts.erase(std::unique(Pts.begin(), Pts.end()), Pts.end());
    QList<QPolygon> Runs;
    for (size_t I = 0; I < Pts.size();) {
      size_t J = I + 1;
      while (J < Pts.size() && Pts[J].y() == Pts[I].y() && Pts[J].x() == Pts[J - 1].x() + 1) ++J;
      const int L = Pts[I].x(), R = Pts[J - 1].x() + 1, T = Pts[I].y(), B = T + 1;
      Runs << QPolygon({QPoint(L, T), QPoint(R, T), QPoint(R, B), QPoint(L, B)});
      I = J;
    }
    // The null pen keeps the rectangles unoutlined, and the solid brush in the pen's colour fills
    // them.
    SelectPen(TPenKey());
    SelectBrush({false, FPen.color().rgb()});
    FWriter->PolyPolygon(Runs);
  }

  void drawTextItem(const QPointF& AOrigin, const QTextItem& AItem) override {
    const QString Text = AItem.text();
    if (Text.isEmpty() || !Visible(FPen.color())) return;
    const QFont F = AItem.font();
    // Scale is the square root of |det|, so a uniform scale of 2 gives 2. Angle is the direction
    // of the transformed x axis.
    const double Scale = std::sqrt(std::abs(FXf.determinant()));
    const double Angle = std::atan2(FXf.m12(), FXf.m11()) * 180 / M_PI;
    double Pixels = F.pixelSize();
    // Point sizes convert through the device's DPI: 12 pt at 96 dpi gives 16 px.
    if (Pixels <= 0) Pixels = F.pointSizeF() * FDevice->logicalDpiY() / 72.0;
    Emf::TLogFont L;
    // Height is negative with a magnitude of at least 1. Escapement is in tenths of a degree with
    // the sign reversed: an Angle of 30 gives -300.
    L.Height = -std::max(1, Round(Pixels * Scale));
    L.Escapement = Round(-Angle * 10);
    L.Weight = int(F.weight());
    L.Italic = F.italic();
    L.Underline = F.underline();
    L.StrikeOut = F.strikeOut();
    L.FaceName = F.family();
    SelectFont(L);
    const QRgb Color = FPen.color().rgb();
    // The text colour is written only when it differs from the last one written.
    if (!FTextColor || *FTextColor != Color) {
      FWriter->SetTextColor(Color);
      FTextColor = Color;
    }
    // Advances of every UTF-16 unit, scaled so that they add up to the
    // item's width; each rounded from the running total, so no drift.
    const QFontMetricsF M(F);
    std::vector<double> Adv;
    double Sum = 0;
    for (qsizetype I = 0; I < Text.size(); ++I) {
      double A = 0;
      // A surrogate pair's advance goes to its high unit, and the low unit gets 0, so each UTF-16
      // unit has one entry.
      if (Text.at(I).isHighSurrogate() && I + 1 < Text.size())
        A = M.horizontalAdvance(Text.mid(I, 2));
      else if (!Text.at(I).isLowSurrogate())
        A = M.horizontalAdvance(Text.at(I));
      Adv.push_back(A);
      Sum += A;
    }
    // K scales the advances so they add up to the item's width; it is 1 when either total is 0.
    const double K = Sum > 0 && AItem.width() > 0 ? AItem.width() / Sum : 1.0;
    std::vector<int32_t> Dx;
    double Run = 0;
    for (double A : Adv) {
      // Example: three advances of 3.4 at scale 1 give running totals 3, 7 and 10, so Dx is 3, 4,
      // 3. The sum matches the rounded total.
      const int Before = Round(Run * Scale);
      Run += A * K;
      Dx.push_back(Round(Run * Scale) - Before);
    }
    // The box runs from the ascent above the baseline origin down to the descent below it, and is
    // at least 1 wide.
    const QRectF Logical(AOrigin.x(), AOrigin.y() - AItem.ascent(), std::max(1.0, AItem.width()),
                         AItem.ascent() + AItem.descent());
    FWriter->ExtTextOutW(Rounded(FXf.map(AOrigin)), Text,
                         FXf.mapRect(Logical).toAlignedRect(), Dx);
  }

  void drawPixmap(const QRectF& ARect, const QPixmap& APixmap, const QRectF& ASource) override {
    drawImage(ARect, APixmap.toImage(), ASource, Qt::AutoColor);
  }

  void drawImage(const QRectF& ARect, const QImage& AImage, const QRectF& ASource,
                 Qt::ImageConversionFlags) override {
    if (AImage.isNull() || ARect.isEmpty()) return;
    // The source rectangle is cut to the image; if nothing is left, nothing is drawn.
    const QRect Src = ASource.toAlignedRect() & AImage.rect();
    if (Src.isEmpty()) return;
    QImage Part = Src == AImage.rect() ? AImage : AImage.copy(Src);
    // ARGB32 lets each scan line be read as QRgb values below.
    Part = Part.convertToFormat(QImage::Format_ARGB32);
    const QRect Dest = Box(FXf.mapRect(ARect));
    if (Dest.width() <= 0 || Dest.height() <= 0) return;
    bool Transparent = false;
    // The scan stops at the first pixel that isn't fully opaque.
    for (int Y = 0; Y < Part.height() && !Transparent; ++Y) {
      const auto* Row = reinterpret_cast<const QRgb*>(Part.constScanLine(Y));
      for (int X = 0; X < Part.width(); ++X)
        if (qAlpha(Row[X]) < 255) {
          Transparent = true;
          break;
        }
    }
    // Nothing to see: an image fully transparent everywhere.
    if (Transparent) {
      bool Any = false;
      for (int Y = 0; Y < Part.height() && !Any; ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Part.constScanLine(Y));
        for (int X = 0; X < Part.width(); ++X)
          if (qAlpha(Row[X]) > 0) {
            Any = true;
            break;
          }
      }
      if (!Any) return;
    }
    // Partly transparent images use AlphaBlend; opaque ones use StretchDIBits.
    if (Transparent)
      FWriter->AlphaBlend(Dest, Part);
    else
      FWriter->StretchDIBits(Dest, Part);
  }

 private:
  bool PenVisible() const { return FPen.style() != Qt::NoPen && Visible(FPen.color()); }
  bool BrushVisible() const { return FBrush.style() != Qt::NoBrush && Visible(FBrush.color()); }

  // A stroke-only polygon becomes a polyline that returns to its first point, so no brush is
  // selected.
  void Polygon(const QPolygon& APoly, Qt::FillRule ARule, bool AStroke, bool AFill) {
    if (APoly.isEmpty() || (!AStroke && !AFill)) return;
    if (!AFill) {
      QPolygon Closed = APoly;
      Closed << APoly.first();
      UseObjects(true, false);
      FWriter->Polyline(Closed);
      return;
    }
    SetFillRule(ARule);
    UseObjects(AStroke, true);
    FWriter->Polygon(APoly);
  }

  // Within a figure, consecutive lines are batched into one PolylineTo and consecutive curves into
  // one PolyBezierTo. Switching kind flushes the pending batch. A figure is closed only when it
  // ends where it started.
  void EmitFigures(const QPainterPath& D) {
    QPolygon Lines, Curves;
    QPoint Start, Last;
    bool Open = false;
    auto Flush = [&] {
      if (!Lines.isEmpty()) FWriter->PolylineTo(Lines);
      if (!Curves.isEmpty()) FWriter->PolyBezierTo(Curves);
      Lines.clear();
      Curves.clear();
    };
    auto EndFigure = [&] {
      Flush();
      if (Open && Last == Start) FWriter->CloseFigure();
      Open = false;
    };
    for (int I = 0; I < D.elementCount(); ++I) {
      const QPainterPath::Element& E = D.elementAt(I);
      const QPoint P = Rounded(E);
      if (E.isMoveTo()) {
        EndFigure();
        FWriter->MoveTo(P);
        Start = Last = P;
        Open = true;
      } else if (E.isLineTo()) {
        if (!Curves.isEmpty()) Flush();
        Lines << P;
        Last = P;
      } else if (E.isCurveTo() && I + 2 < D.elementCount()) {
        if (!Lines.isEmpty()) Flush();
        Curves << P << Rounded(D.elementAt(I + 1)) << Rounded(D.elementAt(I + 2));
        Last = Curves.last();
        I += 2;
      }
    }
    EndFigure();
  }

  void SetFillRule(Qt::FillRule ARule) {
    if (ARule == FFillRule) return;
    FFillRule = ARule;
    FWriter->SetPolyFillMode(ARule == Qt::OddEvenFill ? Emf::ALTERNATE : Emf::WINDING);
  }

  TPenKey PenKey() const {
    TPenKey K;
    if (!PenVisible()) return K;
    K.Null = false;
    K.Color = FPen.color().rgb();
    const double Scale = std::sqrt(std::abs(FXf.determinant()));
    // A cosmetic pen keeps its width under the transform, with a minimum of 1. Other pens scale by
    // Scale: width 1.5 under a scale of 2 gives 3.
    const double W = FPen.isCosmetic() ? std::max(1.0, FPen.widthF())
                                       : std::max(FPen.widthF(), 0.0) * Scale;
    K.Width = std::max(1, Round(W));
    uint32_t Style = Emf::PS_SOLID;
    switch (FPen.style()) {
      case Qt::DashLine: Style = Emf::PS_DASH; break;
      case Qt::DotLine: Style = Emf::PS_DOT; break;
      case Qt::DashDotLine: Style = Emf::PS_DASHDOT; break;
      case Qt::DashDotDotLine: Style = Emf::PS_DASHDOTDOT; break;
      default: break;
    }
    // Only pens wider than 1 become geometric with caps and joins. Custom dash lengths are in pen
    // widths, so they are multiplied by W.
    if (K.Width > 1) {
      Style |= Emf::PS_GEOMETRIC;
      Style |= FPen.capStyle() == Qt::FlatCap     ? Emf::PS_ENDCAP_FLAT
               : FPen.capStyle() == Qt::SquareCap ? Emf::PS_ENDCAP_SQUARE
                                                  : Emf::PS_ENDCAP_ROUND;
      Style |= FPen.joinStyle() == Qt::BevelJoin   ? Emf::PS_JOIN_BEVEL
               : FPen.joinStyle() == Qt::RoundJoin ? Emf::PS_JOIN_ROUND
                                                   : Emf::PS_JOIN_MITER;
      if (FPen.style() == Qt::CustomDashLine)
        for (qreal D : FPen.dashPattern()) K.Dashes.push_back(uint32_t(std::max(1, Round(D * W))));
    }
    K.Style = Style;
    return K;
  }

  void SelectPen(const TPenKey& K) {
    // Skips the write when the same key already has a live handle, or when the null pen is already
    // selected.
    if (FPenHandle && K == FPenKeyNow) return;
    if (!FPenHandle && K.Null && FNullPenSelected) return;
    const uint32_t Old = FPenHandle;
    if (K.Null) {
      FWriter->SelectObject(Emf::NULL_PEN);
      FPenHandle = 0;
      FNullPenSelected = true;
    } else {
      FPenHandle = (K.Style & Emf::PS_GEOMETRIC)
                       ? FWriter->ExtCreatePen(K.Style, K.Width, K.Color, K.Dashes)
                       : FWriter->CreatePen(K.Style, K.Width, K.Color);
      FWriter->SelectObject(FPenHandle);
      FNullPenSelected = false;
    }
    // The old pen is deleted only after its replacement is selected, so the selected object is
    // never deleted.
    if (Old) FWriter->DeleteObject(Old);
    FPenKeyNow = K;
  }

  void SelectBrush(const TBrushKey& K) {
    if (FBrushHandle && K == FBrushKeyNow) return;
    if (!FBrushHandle && K.Null && FNullBrushSelected) return;
    const uint32_t Old = FBrushHandle;
    if (K.Null) {
      FWriter->SelectObject(Emf::NULL_BRUSH);
      FBrushHandle = 0;
      FNullBrushSelected = true;
    } else {
      // Brushes are always solid.
      FBrushHandle = FWriter->CreateBrush(Emf::BS_SOLID, K.Color);
      FWriter->SelectObject(FBrushHandle);
      FNullBrushSelected = false;
    }
    if (Old) FWriter->DeleteObject(Old);
    FBrushKeyNow = K;
  }

  void SelectFont(const Emf::TLogFont& L) {
    // A new font is created only when the LOGFONT fields change; the old one is deleted after the
    // switch.
    if (FFontHandle && L == FFontNow) return;
    const uint32_t Old = FFontHandle;
    FFontHandle = FWriter->CreateFont(L);
    FWriter->SelectObject(FFontHandle);
    if (Old) FWriter->DeleteObject(Old);
    FFontNow = L;
  }

  void UseObjects(bool AStroke, bool AFill) {
    SelectPen(AStroke ? PenKey() : TPenKey());
    // A fill brush is used only when a fill is requested and the brush is visible; otherwise the
    // null brush is used.
    SelectBrush(AFill && BrushVisible() ? TBrushKey{false, FBrush.color().rgb()} : TBrushKey());
  }

  void ApplyClip(const QPainterPath& APath, Qt::ClipOperation AOp, const QTransform& AXf) {
    if (AOp == Qt::NoClip) {
      SetClip(std::nullopt);
      return;
    }
    const QPainterPath D = AXf.map(APath);
    // An intersect with an existing clip narrows it; every other operation replaces the clip.
    if (AOp == Qt::IntersectClip && FClip)
      SetClip(FClip->intersected(D));
    else
      SetClip(D);
  }

  void SetClip(std::optional<QPainterPath> AClip) {
    // Clearing when there is no clip writes nothing.
    if (!AClip && !FClip) return;
    FClip = std::move(AClip);
    if (!FClip) {
      // An empty QRegion is passed to the writer to remove the clip.
      FWriter->ExtSelectClipRgn(QRegion());
      return;
    }
    QRegion R;
    // The path's fill polygons are united into one region using the path's own fill rule.
    for (const QPolygonF& P : FClip->toFillPolygons())
      R = R.united(QRegion(P.toPolygon(), FClip->fillRule()));
    // An empty clip hides everything: a clip of nothing.
    if (R.isEmpty()) R = QRegion(-2, -2, 1, 1);
    FWriter->ExtSelectClipRgn(R);
  }

  // Not owned: the device owns this engine.
  TEmfPaintDevice* FDevice;
  std::optional<Emf::TWriter> FWriter;
  QTransform FXf;
  QPen FPen;
  QBrush FBrush;
  QFont FFont;
  // The clip in device pixels, or nullopt when there is none.
  std::optional<QPainterPath> FClip;
  Qt::FillRule FFillRule = Qt::WindingFill;
  uint32_t FPenHandle = 0, FBrushHandle = 0, FFontHandle = 0;
  bool FNullPenSelected = false, FNullBrushSelected = false;
  TPenKey FPenKeyNow;
  TBrushKey FBrushKeyNow;
  Emf::TLogFont FFontNow;
  // Empty until the first text, so the first drawTextItem always writes the colour.
  std::optional<QRgb> FTextColor;
};

TEmfPaintDevice::TEmfPaintDevice(QSize APixels, QSize AFrame, const TReference& AReference)
    : FPixels(APixels.expandedTo(QSize(1, 1))), FFrame(AFrame), FReference(AReference) {}

TEmfPaintDevice::~TEmfPaintDevice() = default;

QPaintEngine* TEmfPaintDevice::paintEngine() const {
  // Created on first request and owned by the device; const_cast is needed because paintEngine is
  // const.
  if (!FEngine)
    const_cast<TEmfPaintDevice*>(this)->FEngine =
        std::make_unique<TEmfPaintEngine>(const_cast<TEmfPaintDevice*>(this));
  return FEngine.get();
}

int TEmfPaintDevice::metric(PaintDeviceMetric AMetric) const {
  switch (AMetric) {
    case PdmWidth: return FPixels.width();
    case PdmHeight: return FPixels.height();
    // The frame is read as hundredths of a millimetre: a 21000-wide frame reports 210 mm. The
    // minimum is 1.
    case PdmWidthMM: return std::max(1, FFrame.width() / 100);
    case PdmHeightMM: return std::max(1, FFrame.height() / 100);
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    // Every resolution is reported as a fixed 96 dpi.
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 0;
  }
}
