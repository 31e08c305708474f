/*
 * Implements the shadow and gradient settings objects, whose changes ask their owner to redraw,
 * and two ways of painting a gradient. Setters compare before assigning, so an unchanged value
 * causes no redraw. Every change goes through Changed, which the gradient sends to its diagram's
 * host when one is found. The engine form fills the drawer's destination path with a gradient
 * brush. The classic form paints N solid bands whose colours step linearly from start to end,
 * placed according to the direction, then makes a closing pass in the final colour.
 */
#include "model/BlockSettings.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramControl.h"
#include "model/DiagramHost.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"
#include "render/DgrClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Runs an action when the scope ends, also by an exception.

// Saves pen and brush of a classic canvas and puts them back.
class TCanvasStateGuard {
 public:
  // Pen and brush are copied on construction and written back on destruction. Every exit from the
  // classic gradient therefore leaves the caller's canvas styles as they were.
  explicit TCanvasStateGuard(TCanvas* C) : FCanvas(C) {
    FPen.Assign(C->Pen());
    FBrush.Assign(C->Brush());
  }
  ~TCanvasStateGuard() {
    FCanvas->Pen()->Assign(&FPen);
    FCanvas->Brush()->Assign(&FBrush);
  }

 private:
  TCanvas* FCanvas;
  TPen FPen;
  TBrush FBrush;
};

}  // namespace

const TEnumInfo& GradientDirectionInfo() {
  // The names follow the order of TGradientDirection's values.
  static const TEnumInfo Info(
      "TGradientDirection",
      {"grTopBottom", "grBottomTop", "grLeftRight", "grRightLeft", "grLeftTop", "grRightTop",
       "grLeftBottom", "grRightBottom", "grInOut", "grOutIn", "grHorzInOut", "grHorzOutIn",
       "grVertInOut", "grVertOutIn"});
  return Info;
}

// ---------------------------------------------------------------- TDiagramPersistent

const TClassInfo& TDiagramPersistent::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramPersistent>("TDiagramPersistent", &TPersistent::StaticClassInfo())
          .Build();
  return Info;
}

TPersistent* TDiagramPersistent::GetOwner() const {
  // The owning control serves as the persistence owner, and it may be null.
  return FDControl;
}

void TDiagramPersistent::Changed() {
  // With no owner, a change only updates the fields.
  if (FDControl) FDControl->Redraw();
}

// ---------------------------------------------------------------- TBlockShadow

const TClassInfo& TBlockShadow::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TBlockShadow>("TBlockShadow", &TDiagramPersistent::StaticClassInfo())
          .Bool("Visible", &TBlockShadow::Visible, &TBlockShadow::SetVisible, false)
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &TBlockShadow::Color,
                 &TBlockShadow::SetColor, clGray)
          .Int("HOffset", &TBlockShadow::HOffset, &TBlockShadow::SetHOffset, 2)
          .Int("VOffset", &TBlockShadow::VOffset, &TBlockShadow::SetVOffset, 2)
          .Int("Transparency", &TBlockShadow::Transparency, &TBlockShadow::SetTransparency, 0)
          .Build();
  return Info;
}

TBlockShadow::TBlockShadow(TDiagramControl* AOwner) : TDiagramPersistent(AOwner) {}

void TBlockShadow::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TBlockShadow::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TBlockShadow::SetHOffset(int Value) {
  if (FHOffset == Value) return;
  FHOffset = Value;
  Changed();
}

void TBlockShadow::SetVOffset(int Value) {
  if (FVOffset == Value) return;
  FVOffset = Value;
  Changed();
}

void TBlockShadow::SetTransparency(int Value) {
  // The value is clamped before the comparison, so setting 150 on a shadow already at 100 counts
  // as no change and causes no redraw.
  Value = std::clamp(Value, 0, 100);
  if (FTransparency == Value) return;
  FTransparency = Value;
  Changed();
}

int TBlockShadow::BrushTransparency(int BlockTransparency) const {
  const int B = std::clamp(BlockTransparency, 0, 100);
  // Combines both transparencies. For s = 50 and b = 20 the result is 100 - 50 * 80 / 100 = 60. An
  // opaque shadow (s = 0) takes the block's transparency unchanged.
  return 100 - (100 - FTransparency) * (100 - B) / 100;
}

void TBlockShadow::Assign(const TPersistent* Source) {
  // Anything other than a shadow goes to the base class's Assign.
  auto* S = dynamic_cast<const TBlockShadow*>(Source);
  if (!S) {
    TDiagramPersistent::Assign(Source);
    return;
  }
  // Self-assignment changes nothing and causes no redraw.
  if (S == this) return;
  FVisible = S->FVisible;
  FColor = S->FColor;
  FHOffset = S->FHOffset;
  FVOffset = S->FVOffset;
  FTransparency = S->FTransparency;
  // The fields are copied directly, so the whole copy costs one redraw rather than one per
  // property.
  Changed();
}

// ---------------------------------------------------------------- TDiagramGradient

const TClassInfo& TDiagramGradient::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramGradient>("TDiagramGradient", &TDiagramPersistent::StaticClassInfo())
          .Enum("Direction", GradientDirectionInfo(), &TDiagramGradient::Direction,
                &TDiagramGradient::SetDirection, std::optional(grTopBottom))
          .Ident("StartColor", TPropKind::Color, ColorIdentMap(), &TDiagramGradient::StartColor,
                 &TDiagramGradient::SetStartColor, clWhite)
          .Ident("EndColor", TPropKind::Color, ColorIdentMap(), &TDiagramGradient::EndColor,
                 &TDiagramGradient::SetEndColor, clYellow)
          .Bool("Visible", &TDiagramGradient::Visible, &TDiagramGradient::SetVisible, false)
          .Build();
  return Info;
}

TDiagramGradient::TDiagramGradient(TDiagramControl* AOwner, TdgDiagram* ADiagram)
    : TDiagramPersistent(AOwner), FDiagram(ADiagram) {}

TDiagramGradient::~TDiagramGradient() = default;

void TDiagramGradient::SetDirection(TGradientDirection Value) {
  if (FDirection == Value) return;
  FDirection = Value;
  Changed();
}

void TDiagramGradient::SetStartColor(TColor Value) {
  if (FStartColor == Value) return;
  FStartColor = Value;
  Changed();
}

void TDiagramGradient::SetEndColor(TColor Value) {
  if (FEndColor == Value) return;
  FEndColor = Value;
  Changed();
}

void TDiagramGradient::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TDiagramGradient::Changed() {
  // A gradient built with a diagram redraws that diagram's host when one is found. Otherwise it
  // redraws its owning control, like the other settings objects.
  if (IDiagramHost* H = DiagramHostOf(FDiagram))
    H->Redraw();
  else
    TDiagramPersistent::Changed();
}

void TDiagramGradient::Assign(const TPersistent* Source) {
  auto* G = dynamic_cast<const TDiagramGradient*>(Source);
  // Goes through the setters, so each property that differs calls Changed on its own.
  if (!G || G == this) return;
  SetStartColor(G->FStartColor);
  SetEndColor(G->FEndColor);
  SetDirection(G->FDirection);
  SetVisible(G->FVisible);
}

void TDiagramGradient::DrawGradient(TDgrBlockDrawer* ADrawer) {
  if (!ADrawer) return;
  TDgrCanvas* C = ADrawer->Canvas();
  // The current pen and brush are copied into fresh objects before anything changes. The scope
  // guard below can then put them back, even if drawing throws.
  std::unique_ptr<TDgrPen> SavedPen(C->CreatePen());
  std::unique_ptr<TDgrBrush> SavedBrush(C->CreateBrush());
  SavedPen->Assign(C->Pen());
  SavedBrush->Assign(C->Brush());
  std::unique_ptr<TDgrGraphicsPath> Path(ADrawer->CreatePath());
  const auto Restore = OnScopeExit([&] {
    C->Pen()->Assign(SavedPen.get());
    C->Brush()->Assign(SavedBrush.get());
  });
  // A fully transparent pen keeps the rectangle's outline from being stroked, so only the brush
  // fills.
  C->Pen()->SetTransparency(100);
  TDgrBrush* B = C->Brush();
  B->SetBrushMode(bmGradient);
  // Relies on TGradientDirection and TDgrGradientMode having the same order, as the enum's
  // declaration states.
  B->SetGradientMode(static_cast<TDgrGradientMode>(FDirection));
  B->SetColor(FStartColor);
  B->SetColor2(FEndColor);
  Path->AddRectangle(ADrawer->DestRect());
  // The rectangle is built unrotated and then turned by the drawer, so the gradient follows the
  // block's angle.
  ADrawer->RotatePath(Path.get());
  C->Path(Path.get());
}

void TDiagramGradient::DrawGradient(TCanvas* ACanvas, const TSquare& R, double Angle) {
  if (!ACanvas) return;
  const int W = RoundToPixel(R.Width());
  const int H = RoundToPixel(R.Height());
  // There is one band per two pixels of the longer side, so a 40 by 100 rectangle gives N = 50. A
  // rectangle under 2 pixels in both directions gives N = 0, draws nothing and leaves the canvas
  // untouched.
  const int N = std::max(W / 2, H / 2);
  if (N <= 0) return;

  TCanvasStateGuard Guard(ACanvas);
  FDrawer.SetCanvas(ACanvas);
  // The drawer holds the canvas only for this call. The guard unbinds it on every exit.
  const auto Unbind = OnScopeExit([this] { FDrawer.SetCanvas(nullptr); });
  FDrawer.SetOriginalRect(R);
  FDrawer.SetCurRect(R);
  FDrawer.SetAngle(Angle);
  FDrawer.SetRotationType(rtCurRectCenter);
  ACanvas->Pen()->SetStyle(psClear);
  ACanvas->Brush()->SetStyle(bsSolid);

  TColor From = ColorToRGB(FStartColor);
  TColor To = ColorToRGB(FEndColor);
  switch (FDirection) {
    case grBottomTop:
    case grRightLeft:
    case grInOut:
    case grHorzInOut:
    case grVertInOut:
      // These directions paint their first band at the edge opposite the named start, so the
      // colours are swapped. For grBottomTop the top band gets the end colour, leaving the start
      // colour at the bottom. For the in-out kinds the outer ring gets the end colour and the
      // centre the start colour.
      std::swap(From, To);
      break;
    default:
      break;
  }

  double SX = 0;
  double SY = 0;
  // The step is the band thickness in pixels. It is a full side split into N bands, or half a side
  // for the kinds that meet in the middle. With W = 40 and H = 100, grTopBottom gets SY = 100 / 50
  // = 2.
  switch (FDirection) {
    case grTopBottom:
    case grBottomTop:
      SY = double(H) / N;
      break;
    case grLeftRight:
    case grRightLeft:
      SX = double(W) / N;
      break;
    case grLeftTop:
    case grRightTop:
    case grLeftBottom:
    case grRightBottom:
      SX = double(W) / N;
      SY = double(H) / N;
      break;
    case grInOut:
    case grOutIn:
      SX = double(W) / (2 * N);
      SY = double(H) / (2 * N);
      break;
    case grHorzInOut:
    case grHorzOutIn:
      SY = double(H) / (2 * N);
      break;
    case grVertInOut:
    case grVertOutIn:
      SX = double(W) / (2 * N);
      break;
  }

  // Pixels X1 ... X2, Y1 ... Y2 relative to R's top-left corner.
  auto Band = [&](int X1, int Y1, int X2, int Y2) {
    FDrawer.DrawRotRect(R.Left + X1, R.Top + Y1, R.Left + X2, R.Top + Y2);
  };

  for (int I = 0; I < N; ++I) {
    TColor Color = From;
    // A single band has no range to interpolate over, so it takes From. Otherwise band 0 is From,
    // band N - 1 is To, and each channel steps linearly in between.
    if (N >= 2) {
      const int Red = GetRValue(From) + MulDiv(I, GetRValue(To) - GetRValue(From), N - 1);
      const int Green = GetGValue(From) + MulDiv(I, GetGValue(To) - GetGValue(From), N - 1);
      const int Blue = GetBValue(From) + MulDiv(I, GetBValue(To) - GetBValue(From), N - 1);
      Color = RGB(Red, Green, Blue);
    }
    ACanvas->Brush()->SetColor(Color);

    // Band edges from the start, and mirrored from the far end.
    auto A = [I](double Step) { return static_cast<int>(std::trunc(I * Step)); };
    auto B = [I](double Step) { return static_cast<int>(std::trunc((I + 1) * Step)); };
    // A and B are band I's edges measured from the near side, and MA and MB mirror them from the
    // far side. With Size = 100 and Step = 2, band 0 covers 0 to 2 from the start, and MA = 98, MB
    // = 100 from the end.
    auto MA = [I](int Size, double Step) {
      return Size - static_cast<int>(std::trunc((I + 1) * Step - 1)) - 1;
    };
    auto MB = [I](int Size, double Step) { return Size - static_cast<int>(std::trunc(I * Step)); };

    switch (FDirection) {
      case grTopBottom:
      case grBottomTop:
        Band(0, A(SY), W, B(SY));
        break;
      case grLeftRight:
      case grRightLeft:
        Band(A(SX), 0, B(SX), H);
        break;
      case grLeftTop:
        // Each corner direction draws one horizontal and one vertical band of the same colour per
        // step, so the colour spreads from a corner. The mirrored edges choose which corner.
        Band(0, A(SY), W, B(SY));
        Band(A(SX), 0, B(SX), H);
        break;
      case grRightTop:
        Band(0, A(SY), W, B(SY));
        Band(MA(W, SX), 0, MB(W, SX), H);
        break;
      case grLeftBottom:
        Band(0, MA(H, SY), W, MB(H, SY));
        Band(A(SX), 0, B(SX), H);
        break;
      case grRightBottom:
        Band(0, MA(H, SY), W, MB(H, SY));
        Band(MA(W, SX), 0, MB(W, SX), H);
        break;
      case grInOut:
      case grOutIn:
        // Four bands frame ring I, and each step moves one band thickness inwards on all sides.
        Band(A(SX), A(SY), MA(W, SX), B(SY));          // top
        Band(A(SX), MA(H, SY), MA(W, SX), MB(H, SY));  // bottom
        Band(A(SX), A(SY), B(SX), MB(H, SY));          // left
        Band(MA(W, SX), A(SY), MB(W, SX), MB(H, SY));  // right
        break;
      case grHorzInOut:
      case grHorzOutIn:
        Band(0, A(SY), W, B(SY));
        Band(0, MA(H, SY), W, MB(H, SY));
        break;
      case grVertInOut:
      case grVertOutIn:
        Band(A(SX), 0, B(SX), H);
        Band(MA(W, SX), 0, MB(W, SX), H);
        break;
    }
  }

  // Closing pass in the final colour.
  ACanvas->Brush()->SetColor(To);
  // Paints the last row, the last column or the centre in To. This fills the final edge where
  // truncated band edges stop short of it.
  switch (FDirection) {
    case grTopBottom:
    case grBottomTop:
      Band(0, H - 1, W, H);
      break;
    case grLeftRight:
    case grRightLeft:
      Band(W - 1, 0, W, H);
      break;
    case grLeftTop:
      Band(W - 1, 0, W, H);
      Band(0, H - 1, W, H);
      break;
    case grRightTop:
      Band(0, 0, 1, H);
      Band(0, H - 1, W, H);
      break;
    case grLeftBottom:
      Band(W - 1, 0, W, H);
      Band(0, 0, W, 1);
      break;
    case grRightBottom:
      Band(0, 0, W, 1);
      Band(0, 0, 1, H);
      break;
    case grInOut:
    case grOutIn:
      Band(W / 2 - 1, H / 2 - 1, W / 2 + 1, H / 2 + 1);
      break;
    case grHorzInOut:
    case grHorzOutIn:
      Band(0, H / 2 - 1, W, H / 2 + 1);
      break;
    case grVertInOut:
    case grVertOutIn:
      Band(W / 2 - 1, 0, W / 2 + 1, H);
      break;
  }
}
