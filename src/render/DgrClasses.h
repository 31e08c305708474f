// The paint engine abstraction (engine, canvas, block drawer, pens, brushes,
// paths, regions, graphics) and the QPainter realisation shared by the two
// engine families (GdipClasses.h, Direct2dClasses.h).
//
// Coordinates are floating-point diagram units; the painter's world transform
// maps them to device pixels. Transparency is a percentage (0 opaque, 100
// invisible); a colour's alpha is round((100 - transparency) * 2.55).
#pragma once

#include "geometry/Types.h"
#include "platform/Canvas.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <QByteArray>
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// ---------------------------------------------------------------- enumerations

enum TDgrGraphicLib { dglGDI, dglGDIPlus, dglDirect2D };
enum TDgrSmoothMode { smAntiAlias, smInactive, smHighSpeed, smHighQuality };
enum TDgrTextRenderingMode {
  tmAntiAlias,
  tmAntiAliasHint,
  tmDefault,
  tmNormal,
  tmNormalHint,
  tmClearType
};
enum TDgrPageUnit { dpuWorld, dpuDisplay, dpuPixel, dpuPoint, dpuInch, dpuDocument, dpuMillimeter };
enum TDgrBrushMode { bmSolid, bmClear, bmHatch, bmGradient, bmTexture };
enum TDgrGradientMode {
  gmTopBottom,
  gmBottomTop,
  gmLeftRight,
  gmRightLeft,
  gmLeftTop,
  gmRightTop,
  gmLeftBottom,
  gmRightBottom,
  gmInOut,
  gmOutIn,
  gmHorzInOut,
  gmHorzOutIn,
  gmVertInOut,
  gmVertOutIn
};
enum TDgrDashStyle { dsSolid, dsDash, dsDot, dsDashDot, dsDashDotDot };
enum TDgrHatchStyle {
  hsHorizontal,
  hsVertical,
  hsForwardDiagonal,
  hsBackwardDiagonal,
  hsCross,
  hsDiagonalCross
};
enum TDgrFillMode { fmAlternate, fmWinding };

// Horizontal alignment of text.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Canvas state flags (a set: bit i stands for value i).
enum TDgrCanvasStateFlag { dcsHandleValid, dcsFontValid, dcsPenValid, dcsBrushValid };
using TDgrCanvasState = uint8_t;

// round((100 - T) * 2.55), halves to even; T is clamped to 0..100.
int TransparencyToAlpha(int Transparency);
// The colour with the alpha of Transparency.
QColor DgrColor(TColor Color, int Transparency);
// The pen texts are drawn with, shared with equal ones.
QPen TextPen(TColor Color, int Transparency);

inline const QString SDirect2DNotSupported = QStringLiteral("Direct2D not supported.");
inline const QString SCouldNotCreateWIC = QStringLiteral("Could not create WICImagingFactory");
inline const QString SCouldNotAllocateImage = QStringLiteral("Could not allocate memory for image");

class EDirect2DError : public Exception {
 public:
  using Exception::Exception;
};

class TDgrCanvas;
class TDgrPaintEngine;
class TDgrRegion;

// ---------------------------------------------------------------- pens and brushes

// Base of pen and brush: a change fires OnChange and drops the realised object.
class TDgrGraphicsObject : public TPersistent {
 public:
  std::function<void(TDgrGraphicsObject* Sender)> OnChange;

 protected:
  virtual void Changed();
};

class TDgrPen : public TDgrGraphicsObject {
  T_CLASS(TDgrPen)

 public:
  double Width() const { return FWidth; }
  void SetWidth(double Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);
  TDgrDashStyle DashStyle() const { return FDashStyle; }
  void SetDashStyle(TDgrDashStyle Value);

  // Takes a platform TPen or another engine pen.
  void Assign(const TPersistent* Source) override;

  // The realised pen; rebuilt after a change.
  const QPen& QtPen() const;
  bool Visible() const { return FTransparency < 100; }

 protected:
  void Changed() override;

 private:
  double FWidth = 0.24;
  TColor FColor = clBlack;
  int FTransparency = 0;
  TDgrDashStyle FDashStyle = dsSolid;
  mutable std::optional<QPen> FNative;
};

class TDgrPicture;

class TDgrBrush : public TDgrGraphicsObject {
  T_CLASS(TDgrBrush)

 public:
  TDgrBrush();
  ~TDgrBrush() override;

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TColor Color2() const { return FColor2; }
  void SetColor2(TColor Value);
  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);
  TDgrBrushMode BrushMode() const { return FBrushMode; }
  void SetBrushMode(TDgrBrushMode Value);
  TDgrGradientMode GradientMode() const { return FGradientMode; }
  void SetGradientMode(TDgrGradientMode Value);
  TDgrHatchStyle HatchStyle() const { return FHatchStyle; }
  void SetHatchStyle(TDgrHatchStyle Value);
  // Owned, of the brush's family; its changes are the brush's.
  TDgrPicture* Texture() const;
  void SetTexture(const TDgrPicture* Value);

  // Effective transparencies of Color and Color2.
  int Transparency1() const { return FTransp1 >= 0 ? FTransp1 : FTransparency; }
  int Transparency2() const { return FTransp2 >= 0 ? FTransp2 : FTransparency; }

  // The rectangle, rotation centre and angle (degrees, clockwise) that
  // gradients and textures are laid over.
  void UpdateBrushPosition(const TSquare& Rect, TDot RotCenter, double Angle);
  const TSquare& BrushRect() const { return FRect; }
  TDot BrushCenter() const { return FRotCenter; }
  double BrushAngle() const { return FAngle; }

  // Takes a platform TBrush or another engine brush.
  void Assign(const TPersistent* Source) override;

  // The realised brush for filling; rebuilt after a change.
  const QBrush& QtBrush() const;
  // Hatches are drawn over a fill with Color2.
  QBrush HatchBackground() const;

 protected:
  void Changed() override;
  virtual TDgrPicture* NewPicture() const = 0;
  // The six centre gradient modes, in coordinates of the brush rectangle
  // before rotation; the caller adds the rotation.
  virtual QBrush CentreGradient() const = 0;
  // Diagonal modes: the GDI+ kind keeps isolines parallel to the other
  // diagonal, the Direct2D kind runs its axis from corner to corner.
  virtual QBrush DiagonalGradient() const = 0;
  // Brush rotation about the rotation centre.
  QTransform Rotation() const;
  QColor Qt1() const { return DgrColor(FColor, Transparency1()); }
  QColor Qt2() const { return DgrColor(FColor2, Transparency2()); }

 private:
  QBrush Realise() const;

  TColor FColor = clWhite;
  TColor FColor2 = clWhite;
  int FTransparency = 0;
  TDgrBrushMode FBrushMode = bmSolid;
  TDgrGradientMode FGradientMode = gmTopBottom;
  TDgrHatchStyle FHatchStyle = hsHorizontal;
  int FTransp1 = -1;
  int FTransp2 = -1;
  TSquare FRect;
  TDot FRotCenter;
  double FAngle = 0;
  mutable std::unique_ptr<TDgrPicture> FTexture;
  mutable std::optional<QBrush> FNative;
};

// ---------------------------------------------------------------- paths and regions

class TDgrGraphicsPath {
 public:
  TDgrGraphicsPath();
  virtual ~TDgrGraphicsPath();
  TDgrGraphicsPath(const TDgrGraphicsPath&) = delete;
  TDgrGraphicsPath& operator=(const TDgrGraphicsPath&) = delete;

  // Angles in degrees, clockwise on the screen from the positive x axis.
  virtual void AddArc(double X, double Y, double Width, double Height, double StartAngle,
                      double SweepAngle);
  virtual void AddBezier(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                         double X4, double Y4);
  virtual void AddEllipse(double X, double Y, double Width, double Height);
  virtual void AddLine(double X1, double Y1, double X2, double Y2);
  virtual void AddLines(const TDotArray& Points);
  virtual void AddPolygon(const TDotArray& Points);
  virtual void AddRectangle(const TSquare& Rect);
  // X3, Y3: width and height of the corner ellipse.
  virtual void AddRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  virtual void CloseFigure();
  virtual TDgrRegion* CreateRegion() const = 0;
  virtual int GetPointCount() const;
  // Inside the filled path, alternate rule.
  virtual bool IsVisible(double X, double Y) const;
  virtual void Reset();
  virtual void SetFillMode(TDgrFillMode Mode);
  virtual void StartFigure();

  TDgrFillMode FillMode() const { return FFillMode; }
  void Transform(const QTransform& Matrix);
  const QPainterPath& QtPath() const { return FPath; }

 protected:
  // Joins (X, Y) to the open figure, or starts one there.
  void JoinTo(double X, double Y);

  QPainterPath FPath;
  TDgrFillMode FFillMode = fmAlternate;
  bool FFigureOpen = false;
};

// The filled area of a path.
class TDgrRegion {
 public:
  explicit TDgrRegion(const TDgrGraphicsPath* Path);
  virtual ~TDgrRegion();
  // A device region for the canvas's current transform; empty where the
  // back-end has none.
  virtual QRegion GetHRGN(const TDgrCanvas* Canvas) const { return QRegion(); }
  // Whether the rectangle touches the region.
  virtual bool IsVisible(const TSquare& Rect) const;
  const QPainterPath& QtPath() const { return FPath; }

 protected:
  QPainterPath FPath;
};

// ---------------------------------------------------------------- images

// Decodes encoded image bytes (any format QImageReader reads) into ARGB32.
// Format receives the reader's format name. Raises "Could not allocate memory
// for image" when the image is larger than can be allocated; undecodable bytes
// give a null image.
QImage DecodeDgrImage(const QByteArray& Bytes, QByteArray* Format = nullptr);

// An image kept as its encoded bytes and decoded on first use.
class TDgrGraphic : public TPersistent {
  T_CLASS(TDgrGraphic)
 public:
  TDgrGraphic();
  ~TDgrGraphic() override;

  std::function<void(TDgrGraphic* Sender)> OnChange;

  // Null empties; an engine graphic gives its bytes; a TDgrPicture its bytes.
  void Assign(const TPersistent* Source) override;
  // A platform image, saved as PNG.
  void AssignImage(const QImage& Image, bool Transparent = false);
  // Draws onto a classic canvas; nothing when empty.
  void Draw(TCanvas* Canvas, const TRect& Rect);
  // Failures leave the graphic empty, silently.
  void LoadFromFile(const QString& FileName);
  void LoadFromStream(QIODevice* Stream);  // the rest of the stream
  void SaveToStream(QIODevice* Stream) const;
  void LoadFromBytes(const QByteArray& Bytes);
  void GetImageSizes();
  // The clipboard is not used by engine graphics.
  void SaveToClipboardFormat() const {}
  void LoadFromClipboardFormat() {}

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FIsEmpty; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }
  const QByteArray& Data() const { return FDatastream; }
  // The decoded image (null when the bytes do not decode); cached.
  const QImage& Image() const;
  // A raster image (everything but vector formats).
  bool IsBitmap() const;

 protected:
  virtual void DrawOnCanvas(TCanvas* Canvas, const TRect& Rect);
  virtual QSize DecodeSize() const;
  void Changed();

  QByteArray FDatastream;
  bool FIsEmpty = true;
  int FWidth = 0;
  int FHeight = 0;
  bool FTransparent = false;
  mutable std::optional<QImage> FImage;
  mutable QByteArray FFormat;
};

// A picture object (brush textures): encoded bytes and a transparency.
class TDgrPicture : public TPersistent {
  T_CLASS(TDgrPicture)
 public:
  TDgrPicture();
  ~TDgrPicture() override;

  std::function<void(TDgrPicture* Sender)> OnChange;

  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);
  void LoadFromBytes(const QByteArray& Bytes);
  void LoadFromStream(QIODevice* Stream);
  void SaveToStream(QIODevice* Stream) const;
  const QByteArray& Data() const { return FDatastream; }
  bool Empty() const { return FDatastream.isEmpty(); }
  const QImage& Image() const;
  void Assign(const TPersistent* Source) override;

 protected:
  void Changed();

  QByteArray FDatastream;
  int FTransparency = 0;
  mutable std::optional<QImage> FImage;
};

// A decoded image.
class TDgrImage {
 public:
  explicit TDgrImage(QImage Image) : FImage(std::move(Image)) {}
  virtual ~TDgrImage() = default;
  const QImage& Image() const { return FImage; }

 private:
  QImage FImage;
};

// ---------------------------------------------------------------- paint engine

// One per paint pass, bound to a painter.
class TDgrPaintEngine {
 public:
  virtual ~TDgrPaintEngine();
  TDgrPaintEngine(const TDgrPaintEngine&) = delete;
  TDgrPaintEngine& operator=(const TDgrPaintEngine&) = delete;

  TDgrSmoothMode SmoothMode() const { return FSmoothMode; }
  TDgrTextRenderingMode TextRenderingMode() const { return FTextRenderingMode; }
  TDgrPageUnit PageUnit() const { return FPageUnit; }

  virtual void SetPageUnit(TDgrPageUnit Value);
  virtual void SetSmoothMode(TDgrSmoothMode Value);
  virtual void SetTextRenderingMode(TDgrTextRenderingMode Value);
  virtual void BeginDraw() {}
  virtual void EndDraw() {}
  // Opaque fill in the coordinates of the current transform.
  virtual void FillRect(const TRect& Rect, TColor Color) = 0;
  // Engine transforms are applied after the current one.
  virtual void ResetTransform() = 0;
  virtual void RotateTransform(double Angle) = 0;
  virtual void ScaleTransform(double SX, double SY) = 0;
  virtual void TranslateTransform(double DX, double DY) = 0;

  // The device surface that attached canvases draw on.
  virtual QPainter* Painter() const = 0;
  // The transform ResetTransform returns to.
  virtual QTransform BaseTransform() const = 0;
  // The outer clip of the pass in device pixels; false when there is none.
  virtual bool DeviceClip(QRegion& Region) const { return false; }

 protected:
  TDgrPaintEngine() = default;

  TDgrSmoothMode FSmoothMode = smAntiAlias;
  TDgrTextRenderingMode FTextRenderingMode = tmAntiAlias;
  TDgrPageUnit FPageUnit = dpuWorld;
};

// ---------------------------------------------------------------- canvas

class TDgrCanvas : public TPersistent {
 public:
  // Binds to a device context (a painter; may be null).
  explicit TDgrCanvas(QPainter* Handle);
  ~TDgrCanvas() override;

  virtual void Changed() {}
  virtual void Changing() {}
  virtual void DoEllipse(double X, double Y, double Width, double Height) {}
  virtual void DoLine(double X1, double Y1, double X2, double Y2) {}
  virtual void DoDrawPath(TDgrGraphicsPath* Path) {}
  virtual void DoRectangle(double X, double Y, double Width, double Height) {}
  virtual void DoFillPath(TDgrGraphicsPath* Path) {}
  virtual void DoPolygon(const TDotArray& Points) {}
  virtual void DoStretchDraw(const TSquare& Rect, TDgrGraphic* Graphic, bool BitmapTransparent,
                             int Transparency) {}
  virtual void DoStretchDrawImage(const TSquare& Rect, TDgrImage* Image, bool BitmapTransparent,
                                  int Transparency) {}
  virtual void RectsChanged(const TSquare& Source, const TSquare& Dest, double ScaleX,
                            double ScaleY) {}
  virtual TDgrBrush* GetBrush() const = 0;
  virtual QPainter* GetHandle() const { return FHandle; }
  virtual TDgrPen* GetPen() const = 0;
  virtual void SetHandle(QPainter* Value);
  virtual TDgrBrush* CreateBrush() const = 0;
  virtual TDgrGraphic* CreateGraphic() const = 0;
  virtual TDgrPaintEngine* CreatePaintEngine(TCanvas* Canvas, const TRect& Rect) const = 0;
  virtual TDgrGraphicsPath* CreatePath() const = 0;
  virtual TDgrPen* CreatePen() const = 0;
  virtual void ClipRegion(TDgrRegion* Region) {}
  virtual void RestoreDrawingState() {}
  virtual void SaveDrawingState() {}
  virtual void StringBounds(const QString& Text, const TFont* Font, TSquare& Bounds,
                            bool RightToLeft, bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                            const TSquare& Layout) {}
  virtual void DrawString(const QString& Text, const TFont* Font, int Transparency,
                          bool RightToLeft, bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                          const TSquare& Layout) {}
  // Canvas transforms act in the local coordinates of the current transform.
  virtual void TranslateTransform(double DX, double DY) {}
  virtual void ScaleTransform(double SX, double SY) {}
  virtual void ResetClip() {}
  virtual void ResetTransform() {}
  virtual void RotateTransform(double Angle) {}
  virtual void RotateTransform(TDot Center, double Angle) {}
  virtual void SetClip(const TSquare& Rect) {}
  // Replaces the clip by a device region; non-zero when the back-end cannot.
  virtual int SetClip(const QRegion& Region) { return 0; }

  // Drawing wrappers.
  void Ellipse(double X1, double Y1, double X2, double Y2);
  void Rectangle(double X1, double Y1, double X2, double Y2);
  void Polygon(const TDotArray& Points);
  void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void AddRoundRectPath(TDgrGraphicsPath* Path, double X1, double Y1, double X2, double Y2,
                        double X3, double Y3);
  void Path(TDgrGraphicsPath* Path);
  void DrawPath(TDgrGraphicsPath* Path);
  void DrawLine(double X1, double Y1, double X2, double Y2);
  void StretchDraw(const TSquare& Rect, TDgrGraphic* Graphic, bool BitmapTransparent = false,
                   int Transparency = 0);
  void StretchDraw(const TSquare& Rect, TDgrImage* Image, bool BitmapTransparent = false,
                   int Transparency = 0);

  TDgrPen* Pen() const { return GetPen(); }
  void SetPen(const TPersistent* Value) { GetPen()->Assign(Value); }
  TDgrBrush* Brush() const { return GetBrush(); }
  void SetBrush(const TPersistent* Value) { GetBrush()->Assign(Value); }
  QPainter* Handle() const { return GetHandle(); }
  // Drawing reaches a device: a paint engine is attached or a handle is set.
  virtual bool HasSurface() const { return GetHandle() != nullptr; }
  TDgrCanvasState State() const { return FState; }

  // The source-to-destination mapping (set through the block drawer).
  void SetMapping(const TSquare& Source, const TSquare& Dest, TDot RotCenter, double Angle);
  const TSquare& SourceRect() const { return FSourceRect; }
  const TSquare& DestRect() const { return FDestRect; }
  TDot RotCenter() const { return FRotCenter; }
  double Angle() const { return FAngle; }
  double ScaleX() const { return FScaleX; }
  double ScaleY() const { return FScaleY; }
  bool ValidRects() const { return FValidRects; }
  bool TranslateRects() const { return FTranslateRects; }
  void SetTranslateRects(bool Value) { FTranslateRects = Value; }

 protected:
  bool Translating() const { return FTranslateRects && FValidRects; }
  double MapX(double X) const { return (X - FSourceRect.Left) * FScaleX + FDestRect.Left; }
  double MapY(double Y) const { return (Y - FSourceRect.Top) * FScaleY + FDestRect.Top; }
  void Need(TDgrCanvasStateFlag Flag) { FState |= static_cast<TDgrCanvasState>(1u << Flag); }

  TDgrCanvasState FState = 0;
  TSquare FDestRect;
  TSquare FSourceRect;
  bool FTranslateRects = false;
  bool FValidRects = false;
  double FAngle = 0;
  TDot FRotCenter;
  double FScaleX = 1;
  double FScaleY = 1;
  QPainter* FHandle = nullptr;
};

// ---------------------------------------------------------------- block drawer

// The per-control façade over a canvas of one family.
class TDgrBlockDrawer {
 public:
  virtual ~TDgrBlockDrawer();
  TDgrBlockDrawer(const TDgrBlockDrawer&) = delete;
  TDgrBlockDrawer& operator=(const TDgrBlockDrawer&) = delete;

  // Rotates a path by Angle about RotationCenter.
  virtual void DoRotatePath(TDgrGraphicsPath* Path);
  virtual TDgrCanvas* GetCanvas() const = 0;
  // Attaches the canvas to an engine's surface; null detaches.
  virtual void SetPaintEngine(TDgrPaintEngine* Engine) = 0;
  // Maps a path by the canvas's source-to-destination matrix.
  virtual void TranslateRectsPath(TDgrGraphicsPath* Path) {}

  TDgrBrush* CreateBrush() const { return GetCanvas()->CreateBrush(); }
  TDgrGraphic* CreateGraphic() const { return GetCanvas()->CreateGraphic(); }
  TDgrPaintEngine* CreatePaintEngine(TCanvas* Canvas, const TRect& Rect) const {
    return GetCanvas()->CreatePaintEngine(Canvas, Rect);
  }
  TDgrGraphicsPath* CreatePath() const { return GetCanvas()->CreatePath(); }
  TDgrPen* CreatePen() const { return GetCanvas()->CreatePen(); }
  void SetDeviceContext(QPainter* Handle) { GetCanvas()->SetHandle(Handle); }
  // Nothing when Angle is 0.
  void RotatePath(TDgrGraphicsPath* Path);
  // TranslateRectsPath, then RotatePath.
  void TransformPath(TDgrGraphicsPath* Path);

  TDgrCanvas* Canvas() const { return GetCanvas(); }
  double Angle() const { return GetCanvas()->Angle(); }
  void SetAngle(double Value);
  TSquare DestRect() const { return GetCanvas()->DestRect(); }
  void SetDestRect(const TSquare& Value);
  TSquare SourceRect() const { return GetCanvas()->SourceRect(); }
  void SetSourceRect(const TSquare& Value);
  TDot RotationCenter() const { return GetCanvas()->RotCenter(); }
  void SetRotationCenter(TDot Value);

 protected:
  TDgrBlockDrawer() = default;
};

// ---------------------------------------------------------------- the QPainter realisation

// An engine over a painter: borrowed from a classic canvas or owned on a
// device. The painter's state is saved on creation and restored at the end.
class TQtPaintEngine : public TDgrPaintEngine {
 public:
  TQtPaintEngine(TCanvas* Canvas, const TRect& Rect);
  TQtPaintEngine(QPaintDevice* Device, const TRect& Rect);
  ~TQtPaintEngine() override;

  void SetSmoothMode(TDgrSmoothMode Value) override;
  void SetTextRenderingMode(TDgrTextRenderingMode Value) override;
  void FillRect(const TRect& Rect, TColor Color) override;
  void ResetTransform() override;
  void RotateTransform(double Angle) override;
  void ScaleTransform(double SX, double SY) override;
  void TranslateTransform(double DX, double DY) override;
  // The painter, with any state the classic canvas left on it given back.
  QPainter* Painter() const override;
  QTransform BaseTransform() const override { return FBase; }
  bool DeviceClip(QRegion& Region) const override;

 protected:
  // Render hints for the smooth and text modes.
  virtual bool Antialiased(TDgrSmoothMode Mode) const;
  virtual bool TextAntialiased(TDgrTextRenderingMode Mode) const;
  void ApplyHints();
  // Multiplies the transform (applied after it).
  void Append(const QTransform& M);

  QPainter* FPainter = nullptr;
  std::unique_ptr<QPainter> FOwnPainter;
  // The classic canvas sharing the painter (must outlive the engine).
  TCanvas* FCanvas = nullptr;
  QTransform FBase;
  QRegion FDeviceClip;
  bool FHasDeviceClip = false;

 private:
  void Bind(const TRect& Rect);
};

// The canvas over a painter: its own handle, or the surface of an attached engine.
class TQtCanvas : public TDgrCanvas {
 public:
  explicit TQtCanvas(QPainter* Handle);
  ~TQtCanvas() override;

  void DoEllipse(double X, double Y, double Width, double Height) override;
  void DoLine(double X1, double Y1, double X2, double Y2) override;
  void DoDrawPath(TDgrGraphicsPath* Path) override;
  void DoRectangle(double X, double Y, double Width, double Height) override;
  void DoFillPath(TDgrGraphicsPath* Path) override;
  void DoPolygon(const TDotArray& Points) override;
  void DoStretchDraw(const TSquare& Rect, TDgrGraphic* Graphic, bool BitmapTransparent,
                     int Transparency) override;
  void DoStretchDrawImage(const TSquare& Rect, TDgrImage* Image, bool BitmapTransparent,
                          int Transparency) override;
  void RectsChanged(const TSquare& Source, const TSquare& Dest, double ScaleX,
                    double ScaleY) override;
  TDgrBrush* GetBrush() const override { return FBrush.get(); }
  TDgrPen* GetPen() const override { return FPen.get(); }
  void SetHandle(QPainter* Value) override;
  void ClipRegion(TDgrRegion* Region) override;
  void RestoreDrawingState() override;
  void SaveDrawingState() override;
  void StringBounds(const QString& Text, const TFont* Font, TSquare& Bounds, bool RightToLeft,
                    bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                    const TSquare& Layout) override;
  void DrawString(const QString& Text, const TFont* Font, int Transparency, bool RightToLeft,
                  bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                  const TSquare& Layout) override;
  void TranslateTransform(double DX, double DY) override;
  void ScaleTransform(double SX, double SY) override;
  void ResetClip() override;
  void ResetTransform() override;
  void RotateTransform(double Angle) override;
  void RotateTransform(TDot Center, double Angle) override;
  void SetClip(const TSquare& Rect) override;
  int SetClip(const QRegion& Region) override;

  virtual void SetPaintEngine(TDgrPaintEngine* Engine);
  TDgrPaintEngine* PaintEngine() const { return FEngine; }
  // The painter drawing goes to: the engine's while attached, else the handle.
  QPainter* Surface() const;
  bool HasSurface() const override { return Surface() != nullptr; }
  // Source-to-destination matrix (identity until the rectangles are valid).
  const QTransform& RectsMatrix() const { return FRectsMatrix; }

 protected:
  // Pixel size of the font for text (the families differ).
  virtual double FontPixelSize(const TFont* Font) const = 0;
  QFont MakeFont(const TFont* Font) const;
  int TextFlags(bool WordWrap, TVertAlign VAlign, TAlignment HAlign) const;
  // The transform canvas and engine transforms start from.
  QTransform Base() const;
  void Prepend(const QTransform& M);
  void FillQPath(const QPainterPath& Path);
  void StrokeQPath(const QPainterPath& Path);
  // Whether a graphic belongs to this canvas's family.
  virtual bool IsFamilyGraphic(const TDgrGraphic* Graphic) const = 0;
  // The saved drawing state includes the clip.
  virtual bool SavesClip() const { return true; }

  std::unique_ptr<TDgrPen> FPen;
  std::unique_ptr<TDgrBrush> FBrush;
  TDgrPaintEngine* FEngine = nullptr;
  QTransform FHandleBase;
  QTransform FRectsMatrix;
  bool FHasSaved = false;
  QTransform FSavedTransform;
  bool FSavedClipping = false;
  QRegion FSavedClip;
  // The last few texts this canvas drew, laid out (see DrawString).
  std::unique_ptr<class TStaticTextCache> FTexts;
  struct TMadeFont {
    QFont From, Font;
    int Pixels = 0;
    bool Bold = false, Italic = false, Valid = false;
  };
  mutable TMadeFont FMadeFont;  // MakeFont's last source and result
};

class TQtBlockDrawer : public TDgrBlockDrawer {
 public:
  TDgrCanvas* GetCanvas() const override { return FCanvas.get(); }
  void SetPaintEngine(TDgrPaintEngine* Engine) override { FCanvas->SetPaintEngine(Engine); }
  void TranslateRectsPath(TDgrGraphicsPath* Path) override;

 protected:
  explicit TQtBlockDrawer(std::unique_ptr<TQtCanvas> Canvas);
  std::unique_ptr<TQtCanvas> FCanvas;
};

// ---------------------------------------------------------------- factories

// Direct2D is realised on the same painter as GDI+ here and is always there.
bool Direct2DSupported();
// The default library of new diagrams and controls.
TDgrGraphicLib DefaultDgrGraphicLib();
// Null for dglGDI.
TDgrPaintEngine* CreatePaintEngine(TDgrGraphicLib Lib, TCanvas* Canvas, const TRect& Rect);
TDgrPaintEngine* CreatePaintEngine(TDgrGraphicLib Lib, QPaintDevice* Device, const TRect& Rect);
TDgrBlockDrawer* CreateDgrBlockDrawer(TDgrGraphicLib Lib);
