// The Direct2D engine family: radial gradients for the centre modes, clipping
// by one path layer (device regions are refused), text sized from |Height|
// with its own measuring, no page units, and a saved state of the transform.
#pragma once

#include "render/DgrClasses.h"

class TD2DPen : public TDgrPen {};

class TD2DPicture : public TDgrPicture {
  T_CLASS(TD2DPicture)
};

class TD2DBrush : public TDgrBrush {
 protected:
  TDgrPicture* NewPicture() const override { return new TD2DPicture(); }
  QBrush CentreGradient() const override;
  QBrush DiagonalGradient() const override;
};

class TD2DRegion : public TDgrRegion {
 public:
  using TDgrRegion::TDgrRegion;
};

class TD2DGraphicsPath : public TDgrGraphicsPath {
 public:
  TDgrRegion* CreateRegion() const override { return new TD2DRegion(this); }
};

class TD2DGraphic : public TDgrGraphic {
  T_CLASS(TD2DGraphic)
 protected:
  void DrawOnCanvas(TCanvas* Canvas, const TRect& Rect) override;
};

// Raises "Direct2D not supported." where there is no Direct2D.
class TD2DPaintEngine : public TQtPaintEngine {
 public:
  TD2DPaintEngine(TCanvas* Canvas, const TRect& Rect);
  TD2DPaintEngine(QPaintDevice* Device, const TRect& Rect);
};

class TD2DCanvas : public TQtCanvas {
 public:
  explicit TD2DCanvas(QPainter* Handle = nullptr);

  TDgrBrush* CreateBrush() const override { return new TD2DBrush(); }
  TDgrGraphic* CreateGraphic() const override { return new TD2DGraphic(); }
  TDgrPaintEngine* CreatePaintEngine(TCanvas* Canvas, const TRect& Rect) const override {
    return new TD2DPaintEngine(Canvas, Rect);
  }
  TDgrGraphicsPath* CreatePath() const override { return new TD2DGraphicsPath(); }
  TDgrPen* CreatePen() const override { return new TD2DPen(); }

  // Device regions cannot be used: always -1, the clip is left as it was.
  int SetClip(const QRegion& Region) override { return -1; }
  using TQtCanvas::SetClip;
  // One layer at a time; later ones are ignored until ResetClip.
  void ClipRegion(TDgrRegion* Region) override;
  void ResetClip() override;
  void SetPaintEngine(TDgrPaintEngine* Engine) override;
  void StringBounds(const QString& Text, const TFont* Font, TSquare& Bounds, bool RightToLeft,
                    bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                    const TSquare& Layout) override;
  void DrawString(const QString& Text, const TFont* Font, int Transparency, bool RightToLeft,
                  bool WordWrap, TVertAlign VAlign, TAlignment HAlign,
                  const TSquare& Layout) override;

 protected:
  double FontPixelSize(const TFont* Font) const override { return std::abs(Font->Height()); }
  bool IsFamilyGraphic(const TDgrGraphic* Graphic) const override {
    return dynamic_cast<const TD2DGraphic*>(Graphic) != nullptr;
  }
  bool SavesClip() const override { return false; }

 private:
  bool FLayerPushed = false;
};

// Raises "Direct2D not supported." where there is no Direct2D.
class TD2DBlockDrawer : public TQtBlockDrawer {
 public:
  TD2DBlockDrawer();
};
