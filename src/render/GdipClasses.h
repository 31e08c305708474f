// The GDI+ engine family: path gradients for the centre modes, clipping by
// device regions, text sized from -Height with underline and strike-out, page
// units, and a saved state holding transform and clip.
#pragma once

#include "render/DgrClasses.h"

class TGdipPen : public TDgrPen {};

class TGdipPicture : public TDgrPicture {
  T_CLASS(TGdipPicture)
};

class TGdipBrush : public TDgrBrush {
 protected:
  TDgrPicture* NewPicture() const override { return new TGdipPicture(); }
  QBrush CentreGradient() const override;
  QBrush DiagonalGradient() const override;
};

class TGdipRegion : public TDgrRegion {
 public:
  using TDgrRegion::TDgrRegion;
  // The region in device pixels under the canvas's current transform.
  QRegion GetHRGN(const TDgrCanvas* Canvas) const override;
};

class TGdipGraphicsPath : public TDgrGraphicsPath {
 public:
  TDgrRegion* CreateRegion() const override { return new TGdipRegion(this); }
};

class TGdipGraphic : public TDgrGraphic {
  T_CLASS(TGdipGraphic)
 protected:
  void DrawOnCanvas(TCanvas* Canvas, const TRect& Rect) override;
};

class TGdipImage : public TDgrImage {
 public:
  using TDgrImage::TDgrImage;
};

class TGdipPaintEngine : public TQtPaintEngine {
 public:
  TGdipPaintEngine(TCanvas* Canvas, const TRect& Rect);
  TGdipPaintEngine(QPaintDevice* Device, const TRect& Rect);
  // Scales by the unit's size in device pixels; world transforms stay inside it.
  void SetPageUnit(TDgrPageUnit Value) override;

 private:
  QTransform FDeviceBase;
};

class TGPCanvas : public TQtCanvas {
 public:
  explicit TGPCanvas(QPainter* Handle = nullptr);

  TDgrBrush* CreateBrush() const override { return new TGdipBrush(); }
  TDgrGraphic* CreateGraphic() const override { return new TGdipGraphic(); }
  TDgrPaintEngine* CreatePaintEngine(TCanvas* Canvas, const TRect& Rect) const override {
    return new TGdipPaintEngine(Canvas, Rect);
  }
  TDgrGraphicsPath* CreatePath() const override { return new TGdipGraphicsPath(); }
  TDgrPen* CreatePen() const override { return new TGdipPen(); }

 protected:
  double FontPixelSize(const TFont* Font) const override { return -Font->Height(); }
  bool IsFamilyGraphic(const TDgrGraphic* Graphic) const override {
    return dynamic_cast<const TGdipGraphic*>(Graphic) != nullptr;
  }
};

class TGPBlockDrawer : public TQtBlockDrawer {
 public:
  TGPBlockDrawer();
};
