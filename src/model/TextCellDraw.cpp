// Drawing of text cells on the classic canvas and through the paint engine.
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramControl.h"
#include "model/DiagramHost.h"
#include "model/TextCells.h"
#include "model/TextLayout.h"
#include "platform/Canvas.h"

#include <QPolygon>
#include <QRegion>
#include <memory>

namespace {

TSquare Normalised(const TSquare& R) {
  return SquareFromCorners(R.Left, R.Top, R.Right, R.Bottom);
}

TSquare Inflated(const TSquare& R, double D) {
  return {R.Left - D, R.Top - D, R.Right + D, R.Bottom + D};
}

bool EmptySquare(const TSquare& R) {
  // A rectangle with zero or negative width or height counts as empty. So does the single-point
  // rectangle stored for an auto frame without text.
  return !(R.Right > R.Left && R.Bottom > R.Top);
}

// The corners of R turned by AAngle about ACenter, rounded to pixels.
QPolygon RotatedCorners(const TSquare& R, TDot ACenter, double AAngle) {
  QPolygon P;
  for (TDot D : {R.TopLeft(), TDot{R.Right, R.Top}, R.BottomRight(), TDot{R.Left, R.Bottom}}) {
    // Corners run TL, TR, BR, BL, so they form a closed outline. An angle of 0 only rounds them.
    const TDot T = AAngle != 0 ? RotateDot(D, ACenter, AAngle) : D;
    P << QPoint(RoundToPixel(T.X), RoundToPixel(T.Y));
  }
  return P;
}

// Puts the canvas font back on every way out.
class TCanvasFontKeeper {
 public:
  // The font is copied when the keeper is made and put back when it is destroyed. Copying the
  // keeper is forbidden, so the restore happens exactly once.
  explicit TCanvasFontKeeper(TCanvas* C) : FCanvas(C) { FSaved.Assign(C->Font()); }
  ~TCanvasFontKeeper() { FCanvas->SetFont(&FSaved); }
  TCanvasFontKeeper(const TCanvasFontKeeper&) = delete;
  TCanvasFontKeeper& operator=(const TCanvasFontKeeper&) = delete;

 private:
  TCanvas* FCanvas;
  TFont FSaved;
};

class TCanvasPenBrushKeeper {
 public:
  // Takes value copies of the canvas pen and brush, so later SetPen and SetBrush calls cannot
  // alter what is restored.
  explicit TCanvasPenBrushKeeper(TCanvas* C) : FCanvas(C) {
    FPen.Assign(C->Pen());
    FBrush.Assign(C->Brush());
  }
  ~TCanvasPenBrushKeeper() {
    FCanvas->SetPen(&FPen);
    FCanvas->SetBrush(&FBrush);
  }
  TCanvasPenBrushKeeper(const TCanvasPenBrushKeeper&) = delete;
  TCanvasPenBrushKeeper& operator=(const TCanvasPenBrushKeeper&) = delete;

 private:
  TCanvas* FCanvas;
  TPen FPen;
  TBrush FBrush;
};

class TCanvasClipKeeper {
 public:
  // Records whether a clip existed and which region it had, so the destructor can tell "no clip"
  // apart from "clipped to nothing".
  explicit TCanvasClipKeeper(TCanvas* C)
      : FCanvas(C), FHadClip(C->HasClip()), FClip(C->ClipRegion()) {}
  ~TCanvasClipKeeper() {
    // An empty saved region is restored by intersecting with an empty region rather than by
    // setting it. This keeps the canvas clipped to nothing instead of unclipped.
    if (!FHadClip)
      FCanvas->ResetClip();
    else if (FClip.isEmpty())
      FCanvas->SelectClip(QRegion(), Qt::IntersectClip);  // a clip that admits nothing
    else
      FCanvas->SetClipRegion(FClip);
  }
  TCanvasClipKeeper(const TCanvasClipKeeper&) = delete;
  TCanvasClipKeeper& operator=(const TCanvasClipKeeper&) = delete;

 private:
  TCanvas* FCanvas;
  bool FHadClip;
  QRegion FClip;
};

class TDgrPenBrushKeeper {
 public:
  explicit TDgrPenBrushKeeper(TDgrCanvas* C)
      : FCanvas(C), FPen(C->CreatePen()), FBrush(C->CreateBrush()) {
    FPen->Assign(C->Pen());
    FBrush->Assign(C->Brush());
  }
  ~TDgrPenBrushKeeper() {
    FCanvas->SetPen(FPen.get());
    FCanvas->SetBrush(FBrush.get());
  }
  TDgrPenBrushKeeper(const TDgrPenBrushKeeper&) = delete;
  TDgrPenBrushKeeper& operator=(const TDgrPenBrushKeeper&) = delete;

 private:
  TDgrCanvas* FCanvas;
  std::unique_ptr<TDgrPen> FPen;
  std::unique_ptr<TDgrBrush> FBrush;
};

// Transform, clip and rectangle mapping of an engine canvas, restored on
// every way out. Drawing happens in diagram units, unmapped. A painter's state
// is saved only once the cell rotates or clips.
class TDgrStateKeeper {
 public:
  explicit TDgrStateKeeper(TDgrCanvas* C) : FCanvas(C), FTranslate(C->TranslateRects()) {
    // On a Qt canvas the painter is saved lazily, only when Rotate or ClipTo first needs it. Any
    // other canvas saves its drawing state at once.
    if (auto* Q = dynamic_cast<TQtCanvas*>(C)) FPainter = Q->Surface();
    if (!FPainter) C->SaveDrawingState();
    // Rectangle mapping is switched off, so the cell is drawn in diagram units as given.
    C->SetTranslateRects(false);
  }
  ~TDgrStateKeeper() {
    // The mapping flag is put back before the painter or canvas state is restored.
    FCanvas->SetTranslateRects(FTranslate);
    if (!FPainter)
      FCanvas->RestoreDrawingState();
    else if (FSaved)
      FPainter->restore();
  }
  TDgrStateKeeper(const TDgrStateKeeper&) = delete;
  TDgrStateKeeper& operator=(const TDgrStateKeeper&) = delete;

  void Rotate(TDot Center, double Angle) {
    Save();
    FCanvas->RotateTransform(Center, Angle);
  }

  // Narrows the clip to R in the current (possibly rotated) coordinates.
  void ClipTo(const TSquare& R) {
    Save();
    // The new rectangle intersects any painter clip already set, or replaces an empty one. A
    // canvas without a painter uses its own SetClip.
    if (FPainter)
      FPainter->setClipRect(QRectF(R.Left, R.Top, R.Width(), R.Height()),
                            FPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    else
      FCanvas->SetClip(R);
  }

 private:
  void Save() {
    // Saving at most once lets the single restore in the destructor balance it.
    if (!FPainter || FSaved) return;
    FPainter->save();
    FSaved = true;
  }

  TDgrCanvas* FCanvas;
  bool FTranslate;
  QPainter* FPainter = nullptr;
  bool FSaved = false;
};

// The classic layout of DrawCellText; draws only with ADraw.
TSquare ClassicCellText(const IDiagramHost* ADiagram, TCanvas* ACanvas, const TFont* AFont,
                        const TSquare& ARect, const QString& AText, TAlignment AAlignment,
                        TVertAlign AVertAlign, bool AWordWrap, double AAngle, TDot ARotCenter,
                        bool AIgnoreZoom, bool ADraw) {
  const TSquare R = Normalised(ARect);
  // With no canvas nothing can be measured, so the normalised rectangle is returned as the covered
  // area.
  if (!ACanvas) return R;
  TCanvasFontKeeper KeepFont(ACanvas);
  TFont* Font = ACanvas->Font();
  if (AFont) Font->Assign(AFont);
  // The orientation is cleared so that layout measures text widths upright.
  Font->SetOrientation(0);
  if (ADiagram && !AIgnoreZoom) {
    const bool Printing = ADiagram->PaintStyle() == psPreview || ADiagram->PaintStyle() == psPrint;
    // Preview and print scale by the print conversion times the adjust ratio; the screen uses the
    // zoom. For example, size 10 at zoom 1.25 gives 12.5, which rounds half to even to 12.
    const double Factor = Printing ? double(ADiagram->PrintConvY()) * ADiagram->AdjustRatioY()
                                   : ADiagram->ZoomRatio();
    if (Factor != 1) Font->SetSize(RoundHalfEven(Font->Size() * Factor));
  }
  // The line height is measured with the already scaled font.
  const double LineHeight = ACanvas->TextHeight(QString());
  const TTextLayout L =
      LayoutText(AText, R, AAlignment, AVertAlign, AWordWrap, LineHeight,
                 [ACanvas](const QString& S) { return double(ACanvas->TextWidth(S)); });
  // A measure-only call returns before any orientation is set.
  if (!ADraw) return L.Covered;

  if (AAngle != 0) {
    // The angle is negated and wrapped into 0 to 360, then given in tenths. For example, 30 gives
    // 3300 and -90 gives 900.
    double B = -AAngle;
    while (B < 0) B += 360;
    while (B > 360) B -= 360;
    Font->SetOrientation(RoundHalfEven(B * 10));
  }
  for (const TTextLayoutLine& Line : L.Lines) {
    // Each line's start is turned about ARotCenter, so the lines follow the rotated block.
    const TDot P = AAngle != 0 ? RotateDot(Line.Start, ARotCenter, AAngle) : Line.Start;
    ACanvas->TextOut(RoundToPixel(P.X), RoundToPixel(P.Y), Line.Text);
  }
  return L.Covered;
}

}  // namespace

TSquare TDiagramControl::DrawCellText(TCanvas* ACanvas, TFont* AFont, const TSquare& ARect,
                                      const QString& AText, TAlignment AAlignment,
                                      TVertAlign AVertAlign, bool AWordWrap, double AAngle,
                                      TDot ARotCenter, bool AIgnoreZoom) {
  // Always draws. AIgnoreZoom decides whether the font is scaled by zoom or print.
  return ClassicCellText(FHost, ACanvas, AFont, ARect, AText, AAlignment, AVertAlign, AWordWrap,
                         AAngle, ARotCenter, AIgnoreZoom, true);
}

void TDiagramControl::DrawTextCell(const TDiagramDrawInfo& AInfo, TTextCell* ACell) {
  // Nothing is drawn without a host, a cell, or at least one of the two canvases.
  if (!FHost || !ACell || (!AInfo.Canvas && !AInfo.DgrDrawer)) return;
  TTextCellFrame* Frame = ACell->CellFrame();

  // Cell rectangle, rotation centre and angle, in diagram units.
  TSquare R = Normalised(ACell->DiagramRect());
  const auto* Block = AsClass<TCustomDiagramBlock>(this);
  // Blocks turn their cells about the block's centre; other controls turn them about the cell's
  // own centre.
  const TDot C = SquareCenter(Block ? Block->BoundsRect() : R);
  double A = ACell->Angle();
  // A cell without a rotating font is moved so its centre lands where the rotation would put it,
  // then drawn upright. With A=90, a cell centred right of C moves to below or above C.
  if (!ACell->RotateFont()) {
    if (A != 0) {
      const TDot Old = SquareCenter(R);
      R = OffsetSquare(R, SubtractDots(RotateDot(Old, C, A), Old));
    }
    A = 0;
  }
  const bool HasText = !ACell->Text().isEmpty();

  // An empty auto frame is kept as a point at the cell's centre, so that hit
  // tests do not find it at the origin.
  auto KeepPaintedRect = [&](const TSquare& FDiagramUnits) {
    const TDot M = SquareCenter(R);
    ACell->SetPaintedRect(
        DiagramToFrameRect(HasText ? FDiagramUnits : TSquare{M.X, M.Y, M.X, M.Y}));
  };

  if (AInfo.DgrDrawer) {
    TDgrCanvas* G = AInfo.DgrDrawer->Canvas();
    TSquare F = R;
    // An auto frame starts empty. With text it becomes the measured text bounds plus the margin;
    // without text it stays empty, so no frame is drawn.
    if (Frame->AutoFrame()) {
      F = TSquare{};
      if (HasText) {
        G->StringBounds(ACell->Text(), ACell->Font(), F, false, ACell->WordWrap(),
                        ACell->VertAlign(), ACell->Alignment(), R);
        F = Inflated(Normalised(F), Frame->AutoFrameMargin());
      }
      KeepPaintedRect(F);
    }
    // The keeper lives until the return, so the rotation covers both the frame and the text.
    TDgrStateKeeper KeepState(G);
    if (A != 0) KeepState.Rotate(C, A);
    if (Frame->Visible() && !EmptySquare(F)) {
      TDgrPenBrushKeeper KeepPenBrush(G);
      G->SetPen(Frame->Pen());
      G->SetBrush(Frame->Brush());
      // For an opaque frame, a clear brush becomes solid in the frame colour. Any other brush
      // keeps its own colour and takes the frame colour as its second colour.
      if (!Frame->Transparent()) {
        if (G->Brush()->BrushMode() == bmClear) {
          G->Brush()->SetBrushMode(bmSolid);
          G->Brush()->SetColor(Frame->Color());
        } else {
          G->Brush()->SetColor2(Frame->Color());
        }
      }
      G->Rectangle(F.Left, F.Top, F.Right, F.Bottom);
    }
    // The clip is set after the frame is drawn, so only the text is clipped, and it is set in the
    // rotated coordinates.
    if (ACell->Clip()) KeepState.ClipTo(R);
    G->DrawString(ACell->Text(), ACell->Font(), ACell->EffectiveTransparency(), false,
                  ACell->WordWrap(), ACell->VertAlign(), ACell->Alignment(), R);
    return;
  }

  // Classic canvas: window pixels.
  TCanvas* Canvas = AInfo.Canvas;
  // The classic path works in canvas pixels, so both the rectangle and the rotation centre are
  // converted.
  const TSquare RC = Normalised(FHost->ClientToCanvas(R));
  const TDot CC = FHost->ClientToCanvas(C);
  TSquare F = RC;
  if (Frame->AutoFrame()) {
    F = TSquare{};
    if (HasText) {
      // Measure only: the layout's covered area comes back unrotated, and RotatedCorners turns it
      // below.
      F = ClassicCellText(FHost, Canvas, ACell->Font(), RC, ACell->Text(), ACell->Alignment(),
                          ACell->VertAlign(), ACell->WordWrap(), A, CC, false, false);
      F = Inflated(F, Frame->AutoFrameMargin());
    }
    // The painted rectangle is stored back in client units, converted from canvas pixels.
    KeepPaintedRect(Normalised(FHost->CanvasToClient(F)));
  }
  if (Frame->Visible() && !EmptySquare(F)) {
    TCanvasPenBrushKeeper KeepPenBrush(Canvas);
    const QPolygon Outline = RotatedCorners(F, CC, A);
    Canvas->SetPen(Frame->Pen());
    // An opaque frame is first filled solid in the frame colour, then drawn again with the frame
    // brush, so a patterned brush shows over that colour.
    if (!Frame->Transparent()) {
      Canvas->Brush()->SetStyle(bsSolid);
      Canvas->Brush()->SetColor(Frame->Color());
      Canvas->Polygon(Outline);
    }
    Canvas->SetBrush(Frame->Brush());
    Canvas->Polygon(Outline);
  }
  // The keeper also restores the clip when the cell does not clip.
  TCanvasClipKeeper KeepClip(Canvas);
  if (ACell->Clip()) {
    // The corners are mapped by the device transform before becoming a region. An upright area
    // uses the bounding rectangle shrunk by one pixel, because QPolygon's bounding rectangle
    // counts its far points inclusively: corners at 10 and 20 give width 11, trimmed to 10.
    const QPolygon Area = Canvas->DeviceTransform().map(RotatedCorners(RC, CC, A));
    Canvas->SelectClip(A != 0 ? QRegion(Area) : QRegion(Area.boundingRect().adjusted(0, 0, -1, -1)),
                       Qt::IntersectClip);
  }
  // The text is drawn with zoom applied, in the same pixel rectangle and about the same centre
  // that the frame and clip used.
  DrawCellText(Canvas, ACell->Font(), RC, ACell->Text(), ACell->Alignment(), ACell->VertAlign(),
               ACell->WordWrap(), A, CC, false);
}
