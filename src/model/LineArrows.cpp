/*
 * Registers the arrow shape names and the stored properties of the arrow brush and line arrow, and
 * implements the arrow itself. Every setter, and any change to the owned brush or pen, redraws the
 * owning line when there is one. Drawing first turns the shape into a TArrowFigure with
 * MakeFigure. The figure then goes to the drawing engine's canvas when it has a surface, using the
 * arrow's own DrawFrom/DrawTo and its unscaled size. Otherwise it goes to the classic canvas,
 * using the pixel segment from TArrowDrawInfo and a size converted through the host.
 */
#include "model/LineArrows.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramHost.h"
#include "model/DiagramLine.h"
#include "platform/Canvas.h"
#include "render/DgrClasses.h"

#include <QPolygon>
#include <memory>

const TEnumInfo& ArrowShapeInfo() {
  static const TEnumInfo Info("TArrowShape",
                              {"asNone", "asSolidArrow", "asLineArrow", "asDiamond", "asRectangle",
                               "asEllipse", "asHalfLine", "asAngledDiamond"});
  return Info;
}

const TClassInfo& TArrowBrush::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TArrowBrush>("TArrowBrush", &TGraphicsObject::StaticClassInfo())
          .Ident<TColor>("Color", TPropKind::Color, ColorIdentMap(), &TArrowBrush::Color,
                         &TArrowBrush::SetColor)
          .Enum<TBrushStyle>("Style", TBrush::BrushStyleInfo(), &TArrowBrush::Style,
                             &TArrowBrush::SetStyle, bsSolid)
          .Build();
  return Info;
}

const TClassInfo& TLineArrow::StaticClassInfo() {
  using A = TLineArrow;
  static const TClassInfo Info = TClassBuilder<A>("TLineArrow", &TPersistent::StaticClassInfo())
                                     .Enum("Shape", ArrowShapeInfo(), &A::Shape, &A::SetShape)
                                     .Int("Width", &A::Width, &A::SetWidth)
                                     .Int("Height", &A::Height, &A::SetHeight)
                                     .Object("Brush", &A::Brush)
                                     .Bool("ShowGuide", &A::ShowGuide, &A::SetShowGuide, false)
                                     .Build();
  return Info;
}

// RestoreDefaults runs last because it needs the brush and pen to exist. Its shape and size
// setters change nothing here, since the fields already start at asNone and 10.
TLineArrow::TLineArrow(TCustomDiagramLine* ADiagramLine) : FDiagramLine(ADiagramLine) {
  FBrush = new TArrowBrush;
  FBrush->OnChange = [this](TPersistent*) { Changed(); };
  FPen = new TPen;
  FPen->OnChange = [this](TPersistent*) { Changed(); };
  RestoreDefaults();
}

TLineArrow::~TLineArrow() {
  delete FPen;
  delete FBrush;
}

void TLineArrow::Changed() {
  if (FDiagramLine) FDiagramLine->Redraw();
}

// The brush style and colour setters can fire OnChange and redraw the line. A line without a host
// gets the black defaults.
void TLineArrow::RestoreDefaults() {
  SetShape(asNone);
  SetWidth(10);
  SetHeight(10);
  FBrush->SetStyle(bsSolid);
  if (FDiagramLine && FDiagramLine->Host()) {
    FBrush->SetColor(FDiagramLine->Pen()->Color());
    FPen->Assign(FDiagramLine->Pen());
  } else {
    FBrush->SetColor(clBlack);
    FPen->SetStyle(psSolid);
    FPen->SetColor(clBlack);
  }
}

void TLineArrow::SetShape(TArrowShape Value) {
  if (FShape == Value) return;
  FShape = Value;
  Changed();
}

void TLineArrow::SetWidth(int Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

void TLineArrow::SetHeight(int Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  Changed();
}

void TLineArrow::SetShowGuide(bool Value) {
  if (FShowGuide == Value) return;
  FShowGuide = Value;
  Changed();
}

// A null value leaves the brush as it is. The arrow keeps its own brush object and only takes over
// the values.
void TLineArrow::SetBrush(const TBrush* Value) {
  if (Value) FBrush->Assign(Value);
}

void TLineArrow::SetPen(const TPen* Value) {
  if (Value) FPen->Assign(Value);
}

// ShowGuide is left unchanged. A source that is not a TLineArrow is passed to the base Assign.
void TLineArrow::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TLineArrow*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  SetShape(S->FShape);
  SetWidth(S->FWidth);
  SetHeight(S->FHeight);
  FBrush->Assign(S->FBrush);
  FPen->Assign(S->FPen);
}

namespace {

// The corners of one mark, computed once for both canvases.
struct TArrowFigure {
  enum TKind { fkNone, fkPolygon, fkPolyline, fkRectangle, fkEllipse } Kind = fkNone;
  // Points use the same units as the F, T, W and H given to MakeFigure.
  TDotArray Points;  // polygon or polyline; two corners for rectangle and ellipse
};

// Positions are built around the tip T. C1 and C2 come from ArrowBasePoints for the segment F to
// T. For asDiamond with T = (100,50) and W = H = 10, the corners are (95,50), (100,45), (105,50)
// and (100,55).
TArrowFigure MakeFigure(TArrowShape Shape, TDot F, TDot T, double W, double H) {
  TArrowFigure R;
  const auto [C1, C2] = ArrowBasePoints(F, T, W, H);
  switch (Shape) {
    case asNone:
      break;
    case asSolidArrow:
      R.Kind = TArrowFigure::fkPolygon;
      R.Points = {T, C1, C2};
      break;
    case asLineArrow:
      R.Kind = TArrowFigure::fkPolyline;
      // Going back to T after C2 makes the stroke end at the tip.
      R.Points = {C1, T, C2, T};
      break;
    case asDiamond:
      R.Kind = TArrowFigure::fkPolygon;
      R.Points = {{T.X - W / 2, T.Y}, {T.X, T.Y - H / 2}, {T.X + W / 2, T.Y}, {T.X, T.Y + H / 2}};
      break;
    case asRectangle:
    case asEllipse:
      R.Kind = Shape == asRectangle ? TArrowFigure::fkRectangle : TArrowFigure::fkEllipse;
      // The second corner lies one unit past half the size. With T = (100,50) and a size of 10,
      // the corners are (95,45) and (106,56).
      R.Points = {{T.X - W / 2, T.Y - H / 2}, {T.X + W / 2 + 1, T.Y + H / 2 + 1}};
      break;
    case asHalfLine:
      R.Kind = TArrowFigure::fkPolyline;
      R.Points = {C2, T};
      break;
    // D1 and D2 are base points at half the height. A1 and A2 are base points of the segment D1 to
    // D2. Of those two, the one farther from T becomes the fourth corner, so it falls on the side
    // away from the tip.
    case asAngledDiamond: {
      const auto [D1, D2] = ArrowBasePoints(F, T, W, H / 2);
      const auto [A1, A2] = ArrowBasePoints(D1, D2, H, W / 2);
      const TDot Far = DotDistance(A1, T) > DotDistance(A2, T) ? A1 : A2;
      R.Kind = TArrowFigure::fkPolygon;
      R.Points = {D1, T, D2, Far};
      break;
    }
  }
  return R;
}

QPolygon ToPolygon(const TDotArray& Dots) {
  QPolygon P;
  // Each coordinate is rounded on its own with RoundToPixel.
  for (TDot D : Dots) P << QPoint(RoundToPixel(D.X), RoundToPixel(D.Y));
  return P;
}

void DrawClassic(TCanvas* C, const TArrowFigure& Fig) {
  switch (Fig.Kind) {
    case TArrowFigure::fkNone:
      break;
    case TArrowFigure::fkPolygon: {
      TDotArray Closed = Fig.Points;
      // Only the three-point solid arrow is closed here. The four-point diamonds are passed to
      // Polygon as they are.
      if (Fig.Points.size() == 3) Closed.push_back(Fig.Points[0]);  // T, C1, C2, T
      C->Polygon(ToPolygon(Closed));
      break;
    }
    case TArrowFigure::fkPolyline:
      C->Polyline(ToPolygon(Fig.Points));
      break;
    case TArrowFigure::fkRectangle:
    case TArrowFigure::fkEllipse: {
      const QPolygon P = ToPolygon(Fig.Points);
      if (Fig.Kind == TArrowFigure::fkRectangle)
        C->Rectangle(P[0].x(), P[0].y(), P[1].x(), P[1].y());
      else
        C->Ellipse(P[0].x(), P[0].y(), P[1].x(), P[1].y());
      break;
    }
  }
}

void DrawEngine(TDgrCanvas* C, const TArrowFigure& Fig) {
  switch (Fig.Kind) {
    case TArrowFigure::fkNone:
      break;
    case TArrowFigure::fkPolygon:
      C->Polygon(Fig.Points);
      break;
    case TArrowFigure::fkPolyline:
      // The engine has no polyline call here, so each pair of neighbouring points becomes its own
      // line.
      for (size_t I = 1; I < Fig.Points.size(); ++I)
        C->DrawLine(Fig.Points[I - 1].X, Fig.Points[I - 1].Y, Fig.Points[I].X, Fig.Points[I].Y);
      break;
    case TArrowFigure::fkRectangle:
      C->Rectangle(Fig.Points[0].X, Fig.Points[0].Y, Fig.Points[1].X, Fig.Points[1].Y);
      break;
    case TArrowFigure::fkEllipse:
      C->Ellipse(Fig.Points[0].X, Fig.Points[0].Y, Fig.Points[1].X, Fig.Points[1].Y);
      break;
  }
}

}  // namespace

// Nothing is drawn unless the arrow has a line and that line has a host.
void TLineArrow::Draw(const TDiagramDrawInfo& AInfo, const TArrowDrawInfo& AArrow) {
  IDiagramHost* D = FDiagramLine ? FDiagramLine->Host() : nullptr;
  if (!D) return;
  TDgrCanvas* Engine = AInfo.DgrDrawer ? AInfo.DgrDrawer->Canvas() : nullptr;
  if (Engine && Engine->HasSurface()) {
    // Figures leave the engine's transform and clip alone: nothing to save.
    const TArrowFigure Fig = MakeFigure(FShape, FDrawFrom, FDrawTo, FWidth, FHeight);
    Engine->SetPen(FPen);
    Engine->SetBrush(FBrush);
    DrawEngine(Engine, Fig);
    if (FShowGuide) {
      const auto [G1, G2] = ArrowBasePoints(FDrawFrom, FDrawTo, FWidth + 2, 0);
      std::unique_ptr<TDgrGraphicsPath> Path(AInfo.DgrDrawer->CreatePath());
      Path->AddLine(G1.X, G1.Y, G2.X, G2.Y);
      Engine->Path(Path.get());
    }
    return;
  }
  TCanvas* C = AInfo.Canvas;
  if (!C) return;
  const TDot Origin = D->ClientToCanvas(TDot{0, 0});
  // The size is converted as an offset from the origin. If (0,0) maps to (20,30) and (10,10) maps
  // to (40,50), then W = H = 20.
  const TDot Size = D->ClientToCanvas(TDot{double(FWidth), double(FHeight)});
  const double W = Size.X - Origin.X;
  const double H = Size.Y - Origin.Y;
  const TArrowFigure Fig = MakeFigure(FShape, AArrow.From, AArrow.To, W, H);
  TPen SavePen;
  SavePen.Assign(C->Pen());
  TBrush SaveBrush;
  SaveBrush.Assign(C->Brush());
  // The destructor puts back the saved pen and brush whenever Draw leaves this scope.
  struct TRestore {
    TCanvas* C;
    TPen* P;
    TBrush* B;
    ~TRestore() {
      C->Pen()->Assign(P);
      C->Brush()->Assign(B);
    }
  } Restore{C, &SavePen, &SaveBrush};
  C->Pen()->Assign(FPen);
  C->Brush()->Assign(FBrush);
  DrawClassic(C, Fig);
  if (FShowGuide) {
    // Only the horizontal scale is applied to the guide width, because its height is 0.
    const double GW = D->ClientToCanvas(TDot{double(FWidth + 2), 0}).X - Origin.X;
    const auto [G1, G2] = ArrowBasePoints(AArrow.From, AArrow.To, GW, 0);
    // Going from G1 to G2 and back to G1 draws the guide as a single open stroke.
    C->Polyline(ToPolygon({G1, G2, G1}));
  }
}
