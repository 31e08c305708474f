/*
 * Holds the diagram's background settings, which are published through StaticClassInfo, and paints
 * them. Each setter that changes a value calls Changed, which redraws the owning diagram. Edits
 * inside the picture or bitmap reach Changed through their OnChange callbacks. Draw fills the
 * drawing area with the gradient, then places Image once at the origin or tiles it across the
 * area.
 */
#include "editor/DiagramBackground.h"

#include "editor/DiagramScrollBar.h"
#include "editor/dgDiagram.h"
#include "model/BlockSettings.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"

#include <QPainter>
#include <cmath>

const TEnumInfo& BackImageStyleInfo() {
  // The names are listed in the order of TBackImageStyle's values.
  static const TEnumInfo Info("TBackImageStyle", {"biTile", "biFixed"});
  return Info;
}

const TClassInfo& TDiagramBackground::StaticClassInfo() {
  using B = TDiagramBackground;
  static const TClassInfo Info =
      TClassBuilder<B>("TDiagramBackground", &TPersistent::StaticClassInfo())
          .Bool("Visible", &B::Visible, &B::SetVisible, false)
          .Object("Picture", &B::Picture)
          .Object("Bitmap", &B::Bitmap)
          .Enum("Style", BackImageStyleInfo(), &B::Style, &B::SetStyle, std::optional(biTile))
          .Bool("Scroll", &B::Scroll, &B::SetScroll, true)
          .Object("Gradient", &B::Gradient)
          .Bool("PrintGradient", &B::PrintGradient, &B::SetPrintGradient, false)
          .Build();
  return Info;
}

TDiagramBackground::TDiagramBackground(TdgDiagram* ADiagram)
    : FDiagram(ADiagram),
      FPicture(std::make_unique<TPicture>()),
      FBitmap(std::make_unique<TBitmap>()),
      FGradient(std::make_unique<TDiagramGradient>(nullptr, ADiagram)) {
  FPicture->OnChange = [this](TPersistent*) { Changed(); };
  FBitmap->OnChange = [this](TPersistent*) { Changed(); };
}

TDiagramBackground::~TDiagramBackground() {
  // The OnChange callbacks capture this, so they are cleared before the members are destroyed.
  FPicture->OnChange = nullptr;
  FBitmap->OnChange = nullptr;
}

void TDiagramBackground::Reset() {
  FVisible = false;
  FStyle = biTile;
  FScroll = true;
  FPrintGradient = false;
  // The callbacks are set aside while the images are emptied, so clearing the images does not
  // redraw.
  auto SavedPicture = std::move(FPicture->OnChange);
  auto SavedBitmap = std::move(FBitmap->OnChange);
  FPicture->Assign(nullptr);
  FBitmap->Assign(nullptr);
  FPicture->OnChange = std::move(SavedPicture);
  FBitmap->OnChange = std::move(SavedBitmap);
  const TDiagramGradient Default(nullptr);
  FGradient->Assign(&Default);
}

void TDiagramBackground::Changed() {
  if (FDiagram) FDiagram->Redraw();
}

void TDiagramBackground::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TDiagramBackground::SetPicture(const TPicture* Value) {
  FPicture->Assign(Value);
}

void TDiagramBackground::SetBitmap(const TBitmap* Value) {
  FBitmap->Assign(Value);
}

void TDiagramBackground::SetStyle(TBackImageStyle Value) {
  // Values outside the enum are ignored.
  if (Value < biTile || Value > biFixed || FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TDiagramBackground::SetScroll(bool Value) {
  if (FScroll == Value) return;
  FScroll = Value;
  Changed();
}

void TDiagramBackground::SetGradient(const TDiagramGradient* Value) {
  if (Value) FGradient->Assign(Value);
}

void TDiagramBackground::SetPrintGradient(bool Value) {
  if (FPrintGradient == Value) return;
  FPrintGradient = Value;
  Changed();
}

const TGraphic* TDiagramBackground::Image() const {
  // A picture holding a graphic of zero by zero size counts as empty and gives way to the bitmap.
  if (FPicture->Graphic() && (FPicture->Width() != 0 || FPicture->Height() != 0))
    return FPicture->Graphic();
  if (!FBitmap->Empty()) return FBitmap.get();
  return nullptr;
}

namespace {

int Px(double V) {
  // The value is clamped to ±1e9 before rounding so the int conversion cannot overflow. Halves
  // round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
  return static_cast<int>(std::lround(std::clamp(V, -1e9, 1e9)));
}

}  // namespace

void TDiagramBackground::Draw(TCanvas* ACanvas) {
  if (!ACanvas || !FDiagram) return;
  const TPaintStyle Style = FDiagram->PaintStyle();
  const QRect Area = FDiagram->DrawingArea(ACanvas);
  if (Area.isEmpty()) return;
  const double Right = Area.left() + Area.width(), Bottom = Area.top() + Area.height();
  // In print and preview the gradient is drawn only when PrintGradient is set.
  if (FGradient->Visible() && (Style == psScreen || Style == psBitmap || FPrintGradient))
    FGradient->DrawGradient(ACanvas, TSquare{double(Area.left()), double(Area.top()), Right, Bottom},
                            0);

  const TGraphic* G = Image();
  if (!G || G->Width() <= 0 || G->Height() <= 0) return;
  TSquare R = FDiagram->ClientToCanvas(TSquare{0, 0, double(G->Width()), double(G->Height())});
  // Adding the scroll positions back keeps the image still on screen while the diagram scrolls;
  // other paint styles never get this shift.
  if (!FScroll && Style == psScreen) {
    const double DX = FDiagram->HorzScrollBar()->Position();
    const double DY = FDiagram->VertScrollBar()->Position();
    R = {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
  }
  const double W = R.Right - R.Left, H = R.Bottom - R.Top;
  // The negated comparisons also reject NaN sizes.
  if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return;
  if (FStyle == biFixed) {
    // A QRect built from two corners includes both of them, hence the 1 taken off the right and
    // bottom.
    G->Draw(ACanvas, QRect(QPoint(Px(R.Left), Px(R.Top)), QPoint(Px(R.Right) - 1, Px(R.Bottom) - 1)));
    return;
  }
  // Tiles from the origin rightwards and downwards; those wholly left of or
  // above the area are skipped.
  const double I0 = std::max(0.0, std::floor((Area.left() - R.Left) / W));
  const double J0 = std::max(0.0, std::floor((Area.top() - R.Top) / H));
  const double Cols = std::ceil((Right - (R.Left + I0 * W)) / W);
  const double Rows = std::ceil((Bottom - (R.Top + J0 * H)) / H);
  if (!(Cols > 0) || !(Rows > 0)) return;
  if (Cols * Rows <= 20000) {
    for (double J = J0; R.Top + J * H < Bottom; ++J) {
      // Each edge is rounded from its own multiple of H, so neighbouring tiles share edges with no
      // gaps or overlaps, and a tile that rounds to no height is skipped.
      const int Y1 = Px(R.Top + J * H), Y2 = Px(R.Top + (J + 1) * H);
      if (Y2 <= Y1) continue;
      for (double I = I0; R.Left + I * W < Right; ++I) {
        const int X1 = Px(R.Left + I * W), X2 = Px(R.Left + (I + 1) * W);
        if (X2 > X1) G->Draw(ACanvas, QRect(X1, Y1, X2 - X1, Y2 - Y1));
      }
    }
    return;
  }
  // Tiles of a few pixels: one scaled copy as a pattern.
  QPainter* P = ACanvas->Handle();
  if (!P || G->Image().isNull()) return;
  const QImage Tile = G->Image().scaled(std::max(1, Px(W)), std::max(1, Px(H)),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  P->save();
  // The painter is saved, set to the canvas's device transform and clip, and restored afterwards,
  // so the fill neither inherits nor leaks painter settings.
  P->resetTransform();
  if (ACanvas->HasClip())
    P->setClipRegion(ACanvas->ClipRegion());
  else
    P->setClipping(false);
  P->setTransform(ACanvas->DeviceTransform());
  P->setCompositionMode(QPainter::CompositionMode_SourceOver);
  QBrush Brush(Tile);
  // Translating the brush to the image's corner lines the pattern up with where separately drawn
  // tiles would fall.
  Brush.setTransform(QTransform::fromTranslate(R.Left, R.Top));
  const double X0 = std::max<double>(R.Left, Area.left()), Y0 = std::max<double>(R.Top, Area.top());
  P->fillRect(QRectF(X0, Y0, Right - X0, Bottom - Y0), Brush);
  P->restore();
}

void TDiagramBackground::Assign(const TPersistent* Source) {
  // Values are copied through the setters, so each changed value redraws. Assigning an object to
  // itself does nothing, and other sources go to TPersistent.
  if (auto* S = dynamic_cast<const TDiagramBackground*>(Source)) {
    if (S == this) return;
    SetPicture(S->FPicture.get());
    SetBitmap(S->FBitmap.get());
    SetStyle(S->FStyle);
    SetScroll(S->FScroll);
    SetGradient(S->FGradient.get());
    SetPrintGradient(S->FPrintGradient);
    SetVisible(S->FVisible);
    return;
  }
  TPersistent::Assign(Source);
}
