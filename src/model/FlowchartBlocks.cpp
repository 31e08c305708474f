/*
 * Builds the flowchart symbols for two kinds of painting. On a classic canvas, GetFlowPolygon
 * takes a figure written in frame coordinates (a 100 by 100 box, or 100 by 200 for the list), maps
 * it onto the drawer's current rectangle and turns it, and DrawShape fills that polygon unless the
 * host painted it. On a paint engine, a symbol either adds its figure to a path in frame units
 * (BuildShapePath) or builds it on the destination rectangle (GetShapePath). The class
 * descriptions are built once, on first use. The constructors set the frame, the default size, the
 * text area and the link points.
 */
#include "model/FlowchartBlocks.h"

#include "geometry/BlockDrawer.h"
#include "geometry/DiagramUtils.h"
#include "model/BlockPublished.h"
#include "model/DiagramHost.h"
#include "platform/Canvas.h"
#include "render/DgrClasses.h"

#include <algorithm>
#include <memory>

namespace {

// Every symbol writes its figure in this box. The constructors give it to the classic drawer as
// OriginalRect and to the engine drawer as SourceRect, so the same numbers serve both kinds of
// painting.
constexpr TSquare FlowFrame{0, 0, 100, 100};
// Twice as tall as the symbols' frame, so the caption bar from y 0 to 20 is the list's top tenth.
constexpr TSquare ListFrame{0, 0, 100, 200};

// Restores a classic canvas's pen and brush on every way out.
struct TCanvasStateGuard {
  TCanvas* Canvas;
  TPen Pen;
  TBrush Brush;
  // Copies are taken on construction and assigned back in the destructor, so a return or an
  // exception in between leaves the canvas's pen and brush as they were.
  explicit TCanvasStateGuard(TCanvas* C) : Canvas(C) {
    Pen.Assign(Canvas->Pen());
    Brush.Assign(Canvas->Brush());
  }
  ~TCanvasStateGuard() {
    Canvas->Pen()->Assign(&Pen);
    Canvas->Brush()->Assign(&Brush);
  }
};

// The same for an engine canvas.
struct TDgrStateGuard {
  TDgrCanvas* Canvas;
  std::unique_ptr<TDgrPen> Pen;
  std::unique_ptr<TDgrBrush> Brush;
  // The drawer creates the saved pen and brush, and the guard owns them. The destructor body hands
  // them to SetPen and SetBrush before the unique_ptr members free them.
  explicit TDgrStateGuard(TDgrBlockDrawer* D) : Canvas(D->Canvas()) {
    Pen.reset(D->CreatePen());
    Pen->Assign(Canvas->Pen());
    Brush.reset(D->CreateBrush());
    Brush->Assign(Canvas->Brush());
  }
  ~TDgrStateGuard() {
    Canvas->SetPen(Pen.get());
    Canvas->SetBrush(Brush.get());
  }
};

// Whether a host's handler painted the shape instead.
bool ShapePaintedByHost(TCustomDiagramBlock* ABlock, IDiagramHost* AHost,
                        const TDiagramDrawInfo& AInfo, const TDiagramDrawBlockInfo& ABlockInfo) {
  // Without a host there is no handler, so the block draws its own shape.
  if (!AHost) return false;
  // Starts false. The host's handler sets it through the reference when it has painted the shape.
  bool Painted = false;
  AHost->DoBlockPaintEvent(bpDrawShape, ABlock, AInfo, ABlockInfo, Painted);
  return Painted;
}

void CloseDots(TDotArray& P) {
  // Repeats the first point at the end only when it differs from the last. An empty array stays
  // empty, and a closed one is not extended. For example, (0,0),(10,0),(10,10) gains a fourth
  // point at (0,0).
  if (!P.empty() && !(P.front() == P.back())) P.push_back(P.front());
}

// Frame points onto ADrawer's CurRect, turned by its angle.
TDotArray MapAndTurn(const TBlockDrawer& ADrawer, const TDotArray& APoints) {
  return ADrawer.RotPoly(ADrawer.PPPoints(APoints));
}

// Arc of the ellipse in the frame box (X1, Y1)-(X2, Y2) onto ADrawer's
// CurRect (not turned), so that its steps follow the drawn size.
TDotArray CurrentArc(const TBlockDrawer& ADrawer, int A, int B, bool Forward, double X1, double Y1,
                     double X2, double Y2) {
  const TDot P1 = ADrawer.PP({X1, Y1}), P2 = ADrawer.PP({X2, Y2});
  return EllipseArcPoints(A, B, Forward, P1.X, P1.Y, P2.X, P2.Y);
}

void Append(TDotArray& ATo, const TDotArray& AFrom) {
  ATo.insert(ATo.end(), AFrom.begin(), AFrom.end());
}

// Lets a braced list of points stand where a TDotArray is taken, as in MapFrame(ADrawer,
// Frame({...})).
TDotArray Frame(std::initializer_list<TDot> P) {
  return TDotArray(P);
}

// The published list of the symbols; the concrete symbols inherit it.
template <class B>
TClassInfo FlowClassInfo(const char* AName, const TClassInfo* AParent, bool ACreatable) {
  // The default TBlockPublishedList adds the properties the symbols share. TFlowchartBlock passes
  // false and so is described but not made creatable.
  TClassBuilder<B> C(AName, AParent);
  AddBlockProperties(C, TBlockPublishedList{});
  if (ACreatable) C.Creatable();
  return C.Build();
}

}  // namespace

// ---------------------------------------------------------------- class descriptions

// The symbols' list differs from a plain block's: no Shape, no LinkPoints,
// centred text.
const TClassInfo& TFlowchartBlock::StaticClassInfo() {
  // A function-local static: built on the first call, then returned unchanged on every later call.
  static const TClassInfo Info = FlowClassInfo<TFlowchartBlock>(
      "TFlowchartBlock", &TCustomDiagramBlock::StaticClassInfo(), false);
  return Info;
}

// Each concrete symbol takes TFlowchartBlock's property list unchanged and only adds Creatable.
// The macro is undefined after its seven uses.
#define FLOW_CLASS_INFO(Class)                                             \
  const TClassInfo& Class::StaticClassInfo() {                             \
    static const TClassInfo Info = [] {                                    \
      TClassBuilder<Class> C(#Class, &TFlowchartBlock::StaticClassInfo()); \
      return C.Creatable().Build();                                        \
    }();                                                                   \
    return Info;                                                           \
  }

FLOW_CLASS_INFO(TFlowDecisionBlock)
FLOW_CLASS_INFO(TFlowActionBlock)
FLOW_CLASS_INFO(TFlowTerminalBlock)
FLOW_CLASS_INFO(TFlowDataBlock)
FLOW_CLASS_INFO(TFlowDocumentBlock)
FLOW_CLASS_INFO(TFlowInputBlock)
FLOW_CLASS_INFO(TDatabaseBlock)

#undef FLOW_CLASS_INFO

const TClassInfo& TFlowCommentBlock::StaticClassInfo() {
  using B = TFlowCommentBlock;
  static const TClassInfo Info = [] {
    // Starts from the plain block's description rather than TFlowchartBlock's. It gets colour
    // properties defaulting to yellow, with colours listed first and LinkPoints placed after
    // LayerName.
    TClassBuilder<B> C("TFlowCommentBlock", &TCustomDiagramBlock::StaticClassInfo());
    AddColorProperties(C, clYellow);
    TBlockPublishedList L;
    L.ColorsFirst = true;
    L.LinkPointsAfterLayerName = true;
    AddBlockProperties(C, L);
    return C.Creatable().Build();
  }();
  return Info;
}

const TClassInfo& TFlowListBlock::StaticClassInfo() {
  using B = TFlowListBlock;
  static const TClassInfo Info = [] {
    TClassBuilder<B> C("TFlowListBlock", &TCustomDiagramBlock::StaticClassInfo());
    AddColorProperties(C, clYellow);
    // The clNavy default here matches the FCaptionColor initializer in the header. Caption and
    // CaptionFont read through the caption cell.
    C.Ident<TColor>("CaptionColor", TPropKind::Color, ColorIdentMap(), &B::CaptionColor,
                    &B::SetCaptionColor, clNavy)
        .String("Caption", &B::Caption, &B::SetCaption)
        .Object<TFont>("CaptionFont", &B::CaptionFont);
    TBlockPublishedList L;
    L.ColorsFirst = true;
    AddBlockProperties(C, L);
    return C.Creatable().Build();
  }();
  return Info;
}

// ---------------------------------------------------------------- TFlowchartBlock

TFlowchartBlock::TFlowchartBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  // Both the classic drawer and, when present, the engine drawer get the 100 by 100 frame that the
  // figures below are written in.
  Drawer()->SetOriginalRect(FlowFrame);
  if (DgrDrawer()) DgrDrawer()->SetSourceRect(FlowFrame);
  // The default size is 100 by 50 at the current position, so the frame is drawn at half its
  // height.
  SetBoundsRect({Left(), Top(), Left() + 100, Top() + 50});
  // Comes after the frame is set, because CreateLinkPoints reads OriginalRect to find the side
  // midpoints.
  CreateLinkPoints();
  // No base shape: the flowchart outline takes its place.
  FShape = bsNoShape;
  SetAlignment(taCenter);
  SetVertAlign(vaCenter);
  FShapeCursor = true;
  UpdateBlockHandles();
}

void TFlowchartBlock::SetFlowLinkPoints(std::initializer_list<std::pair<TDot, int>> APoints) {
  // Clears first, so the given points replace whatever the list held before. The int in each pair
  // is cast to TAnchorOrientation.
  LinkPoints()->Clear();
  for (const auto& [P, O] : APoints)
    LinkPoints()->Add(P.X, P.Y, static_cast<TAnchorOrientation>(O));
}

void TFlowchartBlock::CreateLinkPoints() {
  const TSquare F = Drawer()->OriginalRect();
  // With the 0..100 frame, MX = MY = 50, so the points are (50,0) up, (50,100) down, (0,50) left
  // and (100,50) right.
  const double MX = F.Left + F.Width() / 2, MY = F.Top + F.Height() / 2;
  SetFlowLinkPoints({{{MX, F.Top}, aoUp},
                     {{MX, F.Bottom}, aoDown},
                     {{F.Left, MY}, aoLeft},
                     {{F.Right, MY}, aoRight}});
}

TDot TFlowchartBlock::FrameToCurrent(const TBlockDrawer& ADrawer, TDot P) const {
  return ADrawer.PP(P);
}

TDotArray TFlowchartBlock::MapFrame(const TBlockDrawer& ADrawer, TDotArray APoints) const {
  TDotArray P = MapAndTurn(ADrawer, APoints);
  CloseDots(P);
  return P;
}

TDotArray TFlowchartBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  // The default outline is the whole frame as a square.
  return MapFrame(ADrawer, Frame({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
}

TDotArray TFlowchartBlock::GetBlockPolygon() const {
  // Gives an empty polygon on a paint engine. Otherwise it builds its own drawer from the block's
  // frame, bounds and angle, since no draw call supplies one here.
  if (DrawsThroughEngine()) return {};
  TBlockDrawer D;
  D.SetOriginalRect(Drawer()->OriginalRect());
  D.SetCurRect(BoundsRect());
  D.SetAngle(Angle());
  // Turns about the centre of the bounds, as the header describes for GetFlowPolygon.
  D.SetRotationType(rtCurRectCenter);
  TDotArray P = GetFlowPolygon(D);
  // MapFrame already closes most outlines. This also closes the overrides that assemble their own
  // array, and leaves an already closed one unchanged.
  CloseDots(P);
  return P;
}

void TFlowchartBlock::DrawShape(const TDiagramDrawInfo& AInfo,
                                const TDiagramDrawBlockInfo& ABlockInfo) {
  // Engine painting, or a draw info without a classic drawer canvas, falls back to the base shape.
  // Only the classic canvas gets the polygon.
  if (AInfo.DgrDrawer || !AInfo.Drawer || !AInfo.Drawer->Canvas()) {
    TCustomDiagramBlock::DrawShape(AInfo, ABlockInfo);
    return;
  }
  if (ShapePaintedByHost(this, Host(), AInfo, ABlockInfo)) return;
  AInfo.Drawer->CanvasPolygon(DotsToPoints(GetFlowPolygon(*AInfo.Drawer)));
}

// ---------------------------------------------------------------- the symbols

TDotArray TFlowDecisionBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  // A diamond through the four side midpoints of the frame.
  return MapFrame(ADrawer, Frame({{50, 0}, {100, 50}, {50, 100}, {0, 50}}));
}

void TFlowDecisionBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer*) {
  // The same four frame points as the classic polygon, so both kinds of painting give the same
  // diamond.
  APath->AddPolygon({{50, 0}, {100, 50}, {50, 100}, {0, 50}});
}

TDotArray TFlowActionBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  return MapFrame(ADrawer, Frame({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
}

void TFlowActionBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  // SourceRect is the FlowFrame set in the constructor, so this adds the whole frame as a
  // rectangle.
  APath->AddRectangle(ADrawer->SourceRect());
}

TDotArray TFlowTerminalBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  const TDot A = FrameToCurrent(ADrawer, {0, 0}), B = FrameToCurrent(ADrawer, {100, 100});
  // The corner ellipse's width and height both equal the drawn height. For a 100 by 50 block the
  // corner ellipse is 50 by 50, so each end is a half-circle of radius 25.
  const double H = ADrawer.CurRect().Height();
  TDotArray P = ADrawer.RotPoly(RoundRectPoints(A.X, A.Y, B.X, B.Y, H, H));
  CloseDots(P);
  return P;
}

void TFlowTerminalBlock::GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  if (!APath || !ADrawer) return;
  // Built on the destination: the ends stay round whatever the frame's scale.
  const TSquare D = ADrawer->DestRect();
  // The smaller side: for a 200 by 60 destination, the corner ellipse is 60 by 60.
  const double M = std::min(D.Width(), D.Height());
  APath->StartFigure();
  APath->AddRoundRect(D.Left, D.Top, D.Right, D.Bottom, M, M);
  APath->CloseFigure();
  // The path is turned only after its figure is closed. AfterGetShapePath then gets the finished,
  // turned path.
  ADrawer->RotatePath(APath);
  AfterGetShapePath(APath);
}

TFlowDataBlock::TFlowDataBlock(TComponent* AOwner) : TFlowchartBlock(AOwner) {
  // The left and right points are the midpoints of the slanted sides: (8,50) lies halfway between
  // (0,100) and (16,0). The top and bottom points are the middles of the straight edges: 58 =
  // (16+100)/2 and 42 = (0+84)/2.
  SetFlowLinkPoints({{{58, 0}, aoUp}, {{8, 50}, aoLeft}, {{92, 50}, aoRight}, {{42, 100}, aoDown}});
  // The text runs from x 16, 68 wide, so it ends at 84 and stays between the slants.
  DefaultTextCell()->SetBounds(16, 0, 68, 100);
}

TDotArray TFlowDataBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  return MapFrame(ADrawer, Frame({{0, 100}, {16, 0}, {100, 0}, {84, 100}}));
}

void TFlowDataBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer*) {
  APath->AddPolygon({{0, 100}, {16, 0}, {100, 0}, {84, 100}});
}

TFlowDocumentBlock::TFlowDocumentBlock(TComponent* AOwner) : TFlowchartBlock(AOwner) {
  // The lower point sits at y 90, where the straight sides end and the wave begins.
  SetFlowLinkPoints({{{50, 0}, aoUp}, {{0, 45}, aoLeft}, {{100, 45}, aoRight}, {{50, 90}, aoDown}});
}

TDotArray TFlowDocumentBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  // Mapped without turning, so these points join the unturned arcs below. RotPoly then turns the
  // whole outline at once.
  TDotArray P = ADrawer.PPPoints({{0, 90}, {0, 0}, {100, 0}, {100, 90}});
  // The wave: the upper half of the right ellipse, then the lower half of
  // the left one, both from right to left.
  Append(P, CurrentArc(ADrawer, 180, 360, false, 50, 80, 100, 100));
  Append(P, CurrentArc(ADrawer, 0, 180, true, 0, 80, 50, 100));
  P = ADrawer.RotPoly(P);
  CloseDots(P);
  return P;
}

void TFlowDocumentBlock::GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  if (!APath || !ADrawer) return;
  const TSquare D = ADrawer->DestRect();
  const double M = std::min(D.Width(), D.Height());
  // The wave is one cubic Bézier from the lower left to the lower right at 90% height. Its two
  // controls sit at the middle x, 0.4 of the smaller side below and above. For a destination of
  // (0,0)-(100,50): Y = 45 and the controls are (50,65) and (50,25).
  const double Y = D.Top + 0.9 * D.Height();
  const double MX = (D.Left + D.Right) / 2;
  APath->StartFigure();
  APath->AddBezier(D.Left, Y, MX, Y + 0.4 * M, MX, Y - 0.4 * M, D.Right, Y);
  // Then the path runs along the top from right to left. CloseFigure joins the top left back to
  // the curve's start.
  APath->AddLine(D.Right, D.Top, D.Left, D.Top);
  APath->CloseFigure();
  ADrawer->RotatePath(APath);
  AfterGetShapePath(APath);
}

TFlowInputBlock::TFlowInputBlock(TComponent* AOwner) : TFlowchartBlock(AOwner) {
  // The top point lies halfway along the sloped edge from (0,30) to (100,0), so y = 15. The left
  // point at 65 is halfway up the left side, from 100 to 30.
  SetFlowLinkPoints(
      {{{50, 15}, aoUp}, {{0, 65}, aoLeft}, {{100, 50}, aoRight}, {{50, 100}, aoDown}});
}

TDotArray TFlowInputBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  return MapFrame(ADrawer, Frame({{0, 100}, {0, 30}, {100, 0}, {100, 100}}));
}

void TFlowInputBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer*) {
  APath->AddPolygon({{0, 100}, {0, 30}, {100, 0}, {100, 100}});
}

TDatabaseBlock::TDatabaseBlock(TComponent* AOwner) : TFlowchartBlock(AOwner) {
  FShape = bsNoShape;
  // Default size is 50 by 50. The text cell starts at y 20, below the top ellipse, which fills
  // frame y 0 to 20.
  SetBoundsRect({Left(), Top(), Left() + 50, Top() + 50});
  DefaultTextCell()->SetBoundsRect({0, 20, 100, 100});
  UpdateBlockHandles();
}

TDotArray TDatabaseBlock::GetFlowPolygon(const TBlockDrawer& ADrawer) const {
  // The outline runs through the top ellipse's 180–360 half, down the right side, through the
  // bottom ellipse's 0–180 half, and up the left side. The top ellipse's 0–180 half, its front
  // rim, is left to DrawBlock.
  TDotArray P = CurrentArc(ADrawer, 180, 360, true, 0, 0, 100, 20);
  Append(P, ADrawer.PPPoints({{100, 10}, {100, 90}}));
  Append(P, CurrentArc(ADrawer, 0, 180, true, 0, 80, 100, 100));
  Append(P, ADrawer.PPPoints({{0, 90}, {0, 10}}));
  P = ADrawer.RotPoly(P);
  CloseDots(P);
  return P;
}

void TDatabaseBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer*) {
  // Winding: the whole top ellipse stays filled where the body overlaps it,
  // and its outline shows the front rim.
  APath->SetFillMode(fmWinding);
  APath->StartFigure();
  APath->AddArc(0, 0, 100, 20, 180, 360);
  APath->AddArc(0, 0, 100, 20, 180, 180);
  APath->AddArc(0, 80, 100, 20, 0, 180);
  APath->CloseFigure();
}

void TDatabaseBlock::DrawBlock(const TDiagramDrawInfo& AInfo,
                               const TDiagramDrawBlockInfo& ABlockInfo) {
  // The base draws the whole block first, so the rim is painted over the filled body.
  TFlowchartBlock::DrawBlock(AInfo, ABlockInfo);
  TBlockDrawer* D = AInfo.Drawer;
  // Classic canvas only: on a paint engine the path already holds the whole top ellipse.
  if (AInfo.DgrDrawer || !AInfo.Canvas || !D || !D->Canvas()) return;
  TCanvasStateGuard Guard(AInfo.Canvas);
  // Only the pen is set, since a polyline is not filled. The guard restores the pen and brush on
  // return.
  AInfo.Canvas->Pen()->Assign(Pen());
  D->CanvasPolyLine(DotsToPoints(D->RotPoly(CurrentArc(*D, 0, 180, true, 0, 0, 100, 20))));
}

// ---------------------------------------------------------------- TFlowCommentBlock

TFlowCommentBlock::TFlowCommentBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  // Same frame and default size as the symbols, set up here because the note derives from the
  // plain block rather than TFlowchartBlock.
  Drawer()->SetOriginalRect(FlowFrame);
  if (DgrDrawer()) DgrDrawer()->SetSourceRect(FlowFrame);
  SetBoundsRect({Left(), Top(), Left() + 100, Top() + 50});
  FColor = clYellow;
  FSelColor = clYellow;
  Shadow()->SetVisible(true);
  FShape = bsNoShape;
  SetAlignment(taCenter);
  SetVertAlign(vaCenter);
  FShapeCursor = true;
  // The note has no link points: whatever the list held after the base constructor is removed.
  LinkPoints()->Clear();
  UpdateBlockHandles();
}

void TFlowCommentBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer*) {
  APath->SetFillMode(fmWinding);
  // The outline with its top right corner cut from (90,0) to (100,20), then the fold triangle
  // (90,0)-(100,20)-(90,20) traced over it. Winding fill keeps the overlap filled.
  APath->AddPolygon(
      {{90, 0}, {100, 20}, {100, 100}, {0, 100}, {0, 0}, {90, 0}, {100, 20}, {90, 20}});
}

void TFlowCommentBlock::DrawShape(const TDiagramDrawInfo& AInfo,
                                  const TDiagramDrawBlockInfo& ABlockInfo) {
  if (AInfo.DgrDrawer || !AInfo.Drawer || !AInfo.Drawer->Canvas()) {
    TCustomDiagramBlock::DrawShape(AInfo, ABlockInfo);
    return;
  }
  if (ShapePaintedByHost(this, Host(), AInfo, ABlockInfo)) return;
  TBlockDrawer& D = *AInfo.Drawer;
  // The note with its cut corner is drawn first, then the fold triangle on top so that its edges
  // show.
  D.CanvasPolygon(
      DotsToPoints(MapAndTurn(D, {{0, 0}, {90, 0}, {100, 20}, {100, 100}, {0, 100}, {0, 0}})));
  D.CanvasPolygon(DotsToPoints(MapAndTurn(D, {{90, 20}, {90, 0}, {100, 20}})));
}

// ---------------------------------------------------------------- TFlowListBlock

TFlowListBlock::TFlowListBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  // Frame and bounds are both 100 by 200, so frame units and pixels match at first.
  Drawer()->SetOriginalRect(ListFrame);
  if (DgrDrawer()) DgrDrawer()->SetSourceRect(ListFrame);
  SetBoundsRect({Left(), Top(), Left() + 100, Top() + 200});
  UpdateBlockHandles();
  FColor = clYellow;
  FSelColor = clYellow;
  Shadow()->SetVisible(true);
  FShape = bsRectangle;
  SetAlignment(taCenter);
  SetVertAlign(vaCenter);
  FShapeCursor = true;
  // The list text takes y 20 to 200 of the frame, below the caption bar.
  DefaultTextCell()->SetBounds(0, 20, 100, 180);
  // CaptionFont goes through CaptionCell, which creates the second cell here on first use. The
  // caption text is white on the navy bar.
  CaptionFont()->SetColor(clWhite);
  LinkPoints()->Clear();
}

TTextCell* TFlowListBlock::CaptionCell() const {
  // The const_cast lets a const getter create the cell lazily.
  auto* Self = const_cast<TFlowListBlock*>(this);
  // With fewer than two cells, one is added as a copy of the default cell and placed over the bar
  // from 0 to 20. Index 1 is then the caption.
  if (TextCells()->Count() < 2) {
    TTextCell* Default = Self->DefaultTextCell();
    TTextCell* Cell = TextCells()->Add();
    Cell->Assign(Default);
    Cell->SetBounds(0, 0, 100, 20);
  }
  return TextCells()->Items(1);
}

void TFlowListBlock::SetCaptionColor(TColor Value) {
  if (FCaptionColor == Value) return;
  FCaptionColor = Value;
  // Only a change redraws. The colour lives in this block, not in the cell, and only DrawBlock
  // uses it, for the bar.
  Redraw();
}

QString TFlowListBlock::Caption() const {
  return CaptionCell()->Text();
}

void TFlowListBlock::SetCaption(const QString& Value) {
  CaptionCell()->SetText(Value);
}

TFont* TFlowListBlock::CaptionFont() const {
  return CaptionCell()->Font();
}

void TFlowListBlock::SetCaptionFont(const TFont* Value) {
  CaptionCell()->SetFont(Value);
}

void TFlowListBlock::DrawBlock(const TDiagramDrawInfo& AInfo,
                               const TDiagramDrawBlockInfo& ABlockInfo) {
  // The base draws the body and the text first. The bar is then painted over frame y 0 to 20.
  TCustomDiagramBlock::DrawBlock(AInfo, ABlockInfo);
  const TSquare Bar{0, 0, 100, 20};
  if (TDgrBlockDrawer* Dr = AInfo.DgrDrawer) {
    TDgrCanvas* C = Dr->Canvas();
    if (!C) return;
    TDgrStateGuard Guard(Dr);
    std::unique_ptr<TDgrGraphicsPath> Path(Dr->CreatePath());
    Path->AddRectangle(Bar);
    // The rectangle is written in frame units and transformed by the drawer, so it follows the
    // block's size and angle.
    Dr->TransformPath(Path.get());
    C->Brush()->SetBrushMode(bmSolid);
    C->Brush()->SetColor(FCaptionColor);
    C->Brush()->SetTransparency(Transparency());
    C->SetPen(Pen());
    // A clear pen gets transparency 100, so no outline shows. Any other pen takes the block's
    // transparency.
    C->Pen()->SetTransparency(Pen()->Style() == psClear ? 100 : Transparency());
    C->Path(Path.get());
    return;
  }
  TCanvas* C = AInfo.Canvas;
  TBlockDrawer* D = AInfo.Drawer;
  // On the classic canvas a transparent block gets no bar. The engine branch above does not check
  // FTransparent.
  if (FTransparent || !C || !D || !D->Canvas()) return;
  TCanvasStateGuard Guard(C);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(FCaptionColor);
  C->Pen()->Assign(Pen());
  // Only the bar's two corners are mapped onto the current rectangle. DrawRotRect receives them
  // unturned.
  const TDot A = D->PP({Bar.Left, Bar.Top}), B = D->PP({Bar.Right, Bar.Bottom});
  D->DrawRotRect(A.X, A.Y, B.X, B.Y);
}
