// The classic canvas: integer-pixel drawing over a QPainter without
// antialiasing, with the pen, brush and font objects of Graphics.h; and the
// window back buffer that the editor paints into.
#pragma once

#include "platform/Graphics.h"
#include "platform/PainterFont.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTransform>
#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Drawing rules:
// - Rectangle, Ellipse, RoundRect, Chord, Pie and Arc take bounds whose right
//   and bottom edges are exclusive: Rectangle(10, 10, 20, 20) covers pixels
//   10..19 in both directions, outline and fill together.
// - LineTo, Polyline and PolyBezier leave out the last pixel of the line.
// - Pens up to one pixel wide are drawn pixel by pixel in device space; their
//   dash styles run on across the segments of one call (and across LineTo
//   calls until the next MoveTo). Dash gaps are left alone when the brush is
//   bsClear, else they take the brush colour. Wider pens are always solid and
//   scale with the world transform; psInsideFrame keeps them inside the bounds.
// - Pen.Mode applies to outlines and to the fills of the figures; FillRect,
//   FrameRect, text, pixels and images are always copied. The fill of a
//   rectangle never overlaps its outline; that of a curved figure or polygon
//   may, so draw those with a clear brush when exact inversion matters.
// - Hatch brushes draw their lines in the brush colour and leave the pixels
//   between the lines as they were.
// - Clip regions are in device pixels (the painter's space when it was bound);
//   ClipRect reports the clip's bounds in logical coordinates.
// - Logical coordinates go through the world transform, then the window origin
//   is subtracted.
class TCanvas {
 public:
  TCanvas();
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Opens an owned painter on Device (ends any previous binding). False when
  // the device cannot be painted (for example a null image).
  bool BeginPaint(QPaintDevice* Device);
  // Ends the binding made by BeginPaint or SetHandle.
  void EndPaint();
  // Binds to a painter owned by someone else; null unbinds. The painter's
  // transform and clip at this moment become the canvas's device space and
  // outer clip.
  void SetHandle(QPainter* Painter);
  QPainter* Handle() const { return FPainter; }
  bool HandleAllocated() const { return FPainter != nullptr; }
  // A paint engine draws on this canvas's painter. While one does, classic
  // drawing saves the painter's state before it changes it, and the engine
  // takes it back through ReleaseDevice before it draws.
  void AddSharer() { ++FSharers; }
  void RemoveSharer();
  // Restores the painter's state saved by classic drawing on a shared painter.
  void ReleaseDevice();
  QPaintDevice* Device() const;

  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value) { FPen->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }

  QPoint PenPos() const { return FPenPos; }
  void SetPenPos(const QPoint& Value) { MoveTo(Value.x(), Value.y()); }
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);

  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const QRect& R) {
    Rectangle(R.left(), R.top(), R.left() + R.width(), R.top() + R.height());
  }
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const QRect& R) {
    Ellipse(R.left(), R.top(), R.left() + R.width(), R.top() + R.height());
  }
  // X3, Y3: width and height of the corner ellipse.
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  // Fills R (right and bottom exclusive) with the brush.
  void FillRect(const QRect& R);
  // A one-pixel border just inside R, drawn with the brush colour.
  void FrameRect(const QRect& R);
  // Filled with the alternate rule; the fill leaves out the right and bottom
  // edges, the outline passes through every vertex.
  void Polygon(const QPolygon& Points);
  void Polyline(const QPolygon& Points);
  // Several polylines: Counts[k] points of Points each, drawn as Polyline
  // draws them one by one. Solid thin pens that overwrite take them at once.
  void PolyPolyline(std::span<const QPoint> Points, std::span<const int> Counts);
  // Points: start, then three points (two controls and an end) per curve.
  void PolyBezier(const QPolygon& Points);
  // Elliptic arc in the bounds (X1, Y1, X2, Y2), counter-clockwise from the
  // ray through (X3, Y3) to the ray through (X4, Y4); coinciding rays give
  // the whole ellipse. Chord closes it with a line, Pie with the centre.
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);

  // Text with its cell's top-left corner at (X, Y), turned by the font's
  // Orientation about that point; the cell is filled with the brush first
  // unless the brush is bsClear. PenPos moves to the end of the text.
  void TextOut(int X, int Y, const QString& Text);
  // Like TextOut, clipped to Rect; Rect is filled with the brush first unless
  // the brush is bsClear.
  void TextRect(const QRect& Rect, int X, int Y, const QString& Text);
  int TextWidth(const QString& Text) const;
  int TextHeight(const QString& Text) const;  // ascent + descent
  QSize TextExtent(const QString& Text) const;

  void Draw(int X, int Y, const QImage& Image);
  void StretchDraw(const QRect& Rect, const QImage& Image);
  // Copies SourceRect (device pixels of Source's image) to Dest (logical).
  // Only canvases painting on a QImage can be a source.
  void CopyRect(const QRect& Dest, const TCanvas* Source, const QRect& SourceRect);
  void CopyRect(const QRect& Dest, const QImage& Source, const QRect& SourceRect);

  // The colour of the device pixel under a logical point; clNone outside the
  // image or when the canvas is not painting on a QImage.
  TColor Pixels(int X, int Y) const;
  void SetPixels(int X, int Y, TColor Color);

  QRect ClipRect() const;
  bool HasClip() const { return FHasClip; }
  QRegion ClipRegion() const { return FClip; }  // device pixels; empty when none
  // Replaces the clip by Region (device pixels); a null region removes it.
  void SetClipRegion(const QRegion& Region);
  // Combines Region (device pixels) with the current clip.
  void SelectClip(const QRegion& Region, Qt::ClipOperation Operation = Qt::ReplaceClip);
  void ResetClip() { SetClipRegion(QRegion()); }
  void IntersectClipRect(const QRect& R);  // logical coordinates
  void ExcludeClipRect(const QRect& R);    // logical coordinates

  QTransform WorldTransform() const { return FWorld; }
  void SetWorldTransform(const QTransform& Value) { FWorld = Value; }
  void ResetWorldTransform() { FWorld.reset(); }
  QPoint WindowOrg() const { return FWindowOrg; }
  void SetWindowOrg(const QPoint& Value) { FWindowOrg = Value; }
  // Logical to device space (world transform, window origin, binding transform).
  QTransform DeviceTransform() const;

 private:
  bool ThinPen() const { return FPen->Width() <= 1; }
  double PenWidthF() const { return std::max(1, FPen->Width()) * FPenScale; }
  // Logical to the space figures are drawn in (device space inside BoundsFigure).
  QTransform FigureTransform() const { return FInDevice ? QTransform() : DeviceTransform(); }
  // Calls Draw with normalised bounds [L, R) x [T, B). When the transform keeps
  // the axes, the bounds are mapped to device pixels first (Map: logical to that
  // space), so that the exclusive edges hold at any scale.
  void BoundsFigure(
      int X1, int Y1, int X2, int Y2,
      const std::function<void(int L, int T, int R, int B, const QTransform& Map)>& Draw);
  bool PenVisible() const;
  bool BrushVisible() const;
  QBrush MakeBrush() const;
  QFont MakeFont() const;
  QPen ThickPen(Qt::PenJoinStyle Join) const;
  // Sets clip, transform, raster operation and hints for the next operation.
  // Shifted: geometry is in pixel-index space (pixel k at k, not k + 0.5).
  void Prepare(bool UseMode, bool Shifted);
  void PrepareDevice(bool UseMode);  // identity transform: device pixels
  void PrepareState(bool UseMode, const QTransform& World);
  // Pixel-by-pixel outline along device-space vertex runs.
  using TRun = std::span<const QPointF>;
  void DrawThinRuns(std::span<const TRun> Runs, bool Closed, bool ContinuePhase);
  // The closed thin outline through Vertices, mapped by M to the device.
  void DrawThinClosed(std::span<const QPointF> Vertices, const QTransform& M);
  void DrawThinRuns(const std::vector<QPolygonF>& Runs, bool Closed, bool ContinuePhase);
  std::vector<QPolygonF> DeviceRuns(const QPainterPath& Path) const;
  // Outline and fill of a figure. Outline is in pixel-index space; Fill in
  // pixel-index space when FillShifted, else in Qt's (pixel centres at k + 0.5).
  void DrawFigure(const QPainterPath& Outline, bool Closed, const QPainterPath* Fill,
                  bool FillShifted, Qt::PenJoinStyle Join);
  // Fills Fill with the painter's rectangle fill when it is a solid rectangle
  // on whole device pixels; false (nothing drawn) otherwise.
  bool FillWholePixels(const QPainterPath& Fill, bool Shifted);
  bool FillWholePixels(QRectF Fill, bool Shifted);
  // The pixel-index rectangle of the pen's centre line for bounds [L, R) x [T, B).
  QRectF CentreRect(int L, int T, int R, int B) const;
  enum class TArcKind { Arc, Chord, Pie };
  void ArcFigure(TArcKind Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  QImage* TargetImage() const;
  QRect DeviceBounds() const;
  QRegion EffectiveClip(bool& Clipped) const;

  std::unique_ptr<TFont> FFont;
  mutable QFont FMadeFrom, FMadeFont;  // MakeFont's last source and result
  TPainterFont FPainterFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  QPainter* FPainter = nullptr;
  int FSharers = 0;
  bool FDeviceSaved = false;
  std::unique_ptr<QPainter> FOwnPainter;
  QTransform FBase;  // the painter's transform at binding
  QRegion FOuterClip;
  bool FHasOuterClip = false;
  QRegion FClip;
  bool FHasClip = false;
  QTransform FWorld;
  QPoint FWindowOrg;
  QPoint FPenPos;
  long long FStylePhase = 0;  // position in the dash pattern of the pen
  bool FInDevice = false;
  double FPenScale = 1;
};

// The rectangle a path outlines when it is one closed, axis-parallel rectangle.
bool PathIsRect(const QPainterPath& Path, QRectF& Rect);

// The editor's window-sized back buffer: a RGB32 image with a canvas bound to
// it. A paint pass renders into it, outlines are inverted on it directly, and
// the widget's paint event only copies it to the screen. Other drawing on the
// buffer goes through Canvas()->Handle(): an image takes one painter at a time.
class TWindowBuffer {
 public:
  TWindowBuffer();
  ~TWindowBuffer();
  TWindowBuffer(const TWindowBuffer&) = delete;
  TWindowBuffer& operator=(const TWindowBuffer&) = delete;

  // Reallocates the image only when the size or the device pixel ratio
  // changes (the contents are then white); returns true when it did. A size
  // of zero leaves no image and an unbound canvas. On a scaled screen the
  // image holds ADevicePixelRatio device pixels per window pixel, so that
  // drawing stays sharp; sizes and drawing coordinates stay in window pixels.
  bool Resize(int Width, int Height, qreal ADevicePixelRatio = 1);
  // In window pixels.
  QSize Size() const { return FSize; }
  int Width() const { return FSize.width(); }
  int Height() const { return FSize.height(); }
  // Device pixels; its devicePixelRatio() is the one given to Resize.
  const QImage& Image() const { return FImage; }
  TCanvas* Canvas() const { return FCanvas.get(); }

  // Inverting outlines: a dotted pen in mode pmNot with a clear brush, one
  // pixel wide, without world transform. Drawing the same figure twice
  // restores every pixel. Pen and brush of the canvas are restored.
  void InvertRect(const QRect& R);  // R's right and bottom edges exclusive
  void InvertPolyline(const QPolygon& Points);
  void InvertPolygon(const QPolygon& Points);

  // Copies the Dirty part (window pixels) of the buffer to the painter (a
  // widget's paint event), device pixel for device pixel when the painter's
  // device has the buffer's pixel ratio.
  void PaintTo(QPainter& Painter, const QRect& Dirty) const;

 private:
  template <class F>
  void Invert(F&& Draw);

  QImage FImage;
  QSize FSize;
  std::unique_ptr<TCanvas> FCanvas;
};
