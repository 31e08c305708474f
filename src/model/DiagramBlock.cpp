#include "model/DiagramBlock.h"

#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/LinkPoints.h"

const TClassInfo& TCustomDiagramBlock::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TCustomDiagramBlock>("TCustomDiagramBlock", &TDiagramControl::StaticClassInfo())
          .Float("Left", &TCustomDiagramBlock::Left, &TCustomDiagramBlock::SetLeft)
          .Float("Top", &TCustomDiagramBlock::Top, &TCustomDiagramBlock::SetTop)
          .Float("Width", &TCustomDiagramBlock::Width, &TCustomDiagramBlock::SetWidth)
          .Float("Height", &TCustomDiagramBlock::Height, &TCustomDiagramBlock::SetHeight)
          .Build();
  return Info;
}

const TClassInfo& TDiagramBlock::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramBlock>("TDiagramBlock", &TCustomDiagramBlock::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

TCustomDiagramBlock::TCustomDiagramBlock(TComponent* AOwner) : TDiagramControl(AOwner) {}

TCustomDiagramBlock::~TCustomDiagramBlock() {
  Destroying();
  DetachFromDiagram();
}

void TCustomDiagramBlock::DiagramChanged(TdgDiagram* AOld, TdgDiagram* ANew) {
  if (AOld) {
    NotifyAnchoreds(acRemoval);
    AOld->ExtractBlock(this);
  }
  if (ANew) ANew->InsertBlock(this);
  TDiagramControl::DiagramChanged(AOld, ANew);
  if (ANew) ApplyParentShowHint();
}

void TCustomDiagramBlock::SetLeft(double Value) {
  if (FLeft == Value) return;
  FLeft = Value;
  NotifyAnchoreds(acPosition);
  Redraw();
}

void TCustomDiagramBlock::SetTop(double Value) {
  if (FTop == Value) return;
  FTop = Value;
  NotifyAnchoreds(acPosition);
  Redraw();
}

void TCustomDiagramBlock::SetWidth(double Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  NotifyAnchoreds(acPosition);
  Redraw();
}

void TCustomDiagramBlock::SetHeight(double Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  NotifyAnchoreds(acPosition);
  Redraw();
}

bool TCustomDiagramBlock::PointInControl(TPoint APoint) {
  TSquare R = BoundsRect();
  return APoint.X >= R.Left && APoint.X < R.Right && APoint.Y >= R.Top && APoint.Y < R.Bottom;
}

void TCustomDiagramBlock::MoveBy(double DX, double DY) {
  FLeft += DX;
  FTop += DY;
  NotifyAnchoreds(acPosition);
  Redraw();
}

TDot TCustomDiagramBlock::LinkPointDiagramPoint(TLinkPoint* ALinkPoint) {
  if (!ALinkPoint) return NullDot;
  const TSquare F = Drawer()->OriginalRect();
  const TDot P = ALinkPoint->OrPoint();
  const TDot D{FLeft + (P.X - F.Left) / (F.Right - F.Left) * FWidth,
               FTop + (P.Y - F.Top) / (F.Bottom - F.Top) * FHeight};
  return RotateDot(D, SquareCenter(BoundsRect()), Angle());
}

void TCustomDiagramBlock::AngleChanged(double AOldAngle, double ANewAngle) {
  TDiagramControl::AngleChanged(AOldAngle, ANewAngle);
  NotifyAnchoreds(acPosition);
}
