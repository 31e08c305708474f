// Drawing settings that a control owns: the shadow and the two-colour
// gradient of a block (the diagram background owns a gradient too).
#pragma once

#include "geometry/BlockDrawer.h"
#include "geometry/Types.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

class TCanvas;
class TDgrBlockDrawer;
class TDiagramControl;
class TdgDiagram;

// Same order as TDgrGradientMode, value for value.
enum TGradientDirection {
  grTopBottom,
  grBottomTop,
  grLeftRight,
  grRightLeft,
  grLeftTop,
  grRightTop,
  grLeftBottom,
  grRightBottom,
  grInOut,
  grOutIn,
  grHorzInOut,
  grHorzOutIn,
  grVertInOut,
  grVertOutIn
};

const TEnumInfo& GradientDirectionInfo();  // "TGradientDirection"

// A settings object tied to the control that owns it (may be null); a
// change asks that control to redraw.
class TDiagramPersistent : public TPersistent {
  T_CLASS(TDiagramPersistent)
 public:
  explicit TDiagramPersistent(TDiagramControl* AOwner) : FDControl(AOwner) {}

  TDiagramControl* DControl() const { return FDControl; }
  TPersistent* GetOwner() const override;

 protected:
  virtual void Changed();

  TDiagramControl* FDControl;
};

// A flat copy of the block's outline, offset and drawn under it.
class TBlockShadow : public TDiagramPersistent {
  T_CLASS(TBlockShadow)
 public:
  explicit TBlockShadow(TDiagramControl* AOwner);

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // Offsets in diagram units; positive to the right and downwards.
  int HOffset() const { return FHOffset; }
  void SetHOffset(int Value);
  int VOffset() const { return FVOffset; }
  void SetVOffset(int Value);
  // 0 (opaque) ... 100; values outside are clamped. Paint engines only.
  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);

  // The engine brush transparency of a shadow under a block of
  // BlockTransparency: 100 - (100 - s) * (100 - b) / 100.
  int BrushTransparency(int BlockTransparency) const;

  // From another shadow: Visible, Color, the offsets and Transparency, with
  // one change.
  void Assign(const TPersistent* Source) override;

 private:
  bool FVisible = false;
  TColor FColor = clGray;
  int FHOffset = 2;
  int FVOffset = 2;
  int FTransparency = 0;
};

// A two-colour gradient drawn inside a block's outline, or over the diagram
// background when it belongs to a diagram.
class TDiagramGradient : public TDiagramPersistent {
  T_CLASS(TDiagramGradient)
 public:
  explicit TDiagramGradient(TDiagramControl* AOwner, TdgDiagram* ADiagram = nullptr);
  ~TDiagramGradient() override;

  TGradientDirection Direction() const { return FDirection; }
  void SetDirection(TGradientDirection Value);
  TColor StartColor() const { return FStartColor; }
  void SetStartColor(TColor Value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  TdgDiagram* Diagram() const { return FDiagram; }
  // The drawer used by the classic form; bound to a canvas only while drawing.
  const TBlockDrawer& Drawer() const { return FDrawer; }

  // From another gradient: the four properties through their setters;
  // anything else is ignored.
  void Assign(const TPersistent* Source) override;

  // Paint-engine form: fills the drawer's destination rectangle, rotated by
  // its angle about its rotation centre, with a gradient brush. The caller
  // has set the brush transparency and the clip. Pen and brush are restored.
  void DrawGradient(TDgrBlockDrawer* ADrawer);
  // Classic form: paints R (canvas coordinates) with bands of solid colour,
  // turned by Angle degrees about R's centre. Pen and brush are restored.
  void DrawGradient(TCanvas* ACanvas, const TSquare& R, double Angle);

 protected:
  // Refreshes the diagram for a background gradient, else redraws the owner.
  void Changed() override;

 private:
  TGradientDirection FDirection = grTopBottom;
  TColor FStartColor = clWhite;
  TColor FEndColor = clYellow;
  bool FVisible = false;
  TBlockDrawer FDrawer;
  TdgDiagram* FDiagram = nullptr;
};
