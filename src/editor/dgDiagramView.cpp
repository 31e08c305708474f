// TdgDiagram: the mapping between diagram units and window pixels.
#include "editor/dgDiagram.h"

#include "geometry/DiagramUtils.h"

double TdgDiagram::ScreenDPIRatio() const {
  if (FIgnoreScreenDPI) return 1.0;
  const int Dpi = logicalDpiX();
  return Dpi > 0 ? Dpi / 96.0 : 1.0;
}

TDot TdgDiagram::ClientToCanvas(TDot P) const {
  switch (FPaintStyle) {
    case psScreen: {
      const double F = ScreenDPIRatio() * FZoomRatio;
      return {P.X * F, P.Y * F};
    }
    case psPreview:
    case psPrint: {
      TDot R{(P.X * FPrintConvX + FPreviewOffset.X) * FAdjustRatioX,
             (P.Y * FPrintConvY + FPreviewOffset.Y) * FAdjustRatioY};
      if (FPreviewZoom != 1) R = {R.X * FPreviewZoom, R.Y * FPreviewZoom};
      return R;
    }
    case psBitmap: {
      TDot R{P.X + FPreviewOffset.X, P.Y + FPreviewOffset.Y};
      if (FZoomRatio != 1) R = {R.X * FZoomRatio, R.Y * FZoomRatio};
      return R;
    }
  }
  return P;
}

TDot TdgDiagram::CanvasToClient(TDot P) const {
  switch (FPaintStyle) {
    case psScreen: {
      const TDot O = ClientToCanvas(TDot{0, 0});
      const double F = 1 / FZoomRatio / ScreenDPIRatio();
      return {(P.X - O.X) * F, (P.Y - O.Y) * F};
    }
    case psPreview:
    case psPrint: {
      TDot R = P;
      if (FPreviewZoom != 1) R = {R.X / FPreviewZoom, R.Y / FPreviewZoom};
      R = {R.X / FAdjustRatioX - FPreviewOffset.X, R.Y / FAdjustRatioY - FPreviewOffset.Y};
      return {R.X / FPrintConvX, R.Y / FPrintConvY};
    }
    case psBitmap: {
      TDot R = P;
      if (FZoomRatio != 1) R = {R.X / FZoomRatio, R.Y / FZoomRatio};
      return {R.X - FPreviewOffset.X, R.Y - FPreviewOffset.Y};
    }
  }
  return P;
}

TPoint TdgDiagram::ClientToCanvas(TPoint P) const {
  return DotToPoint(ClientToCanvas(PointToDot(P)));
}

TPoint TdgDiagram::CanvasToClient(TPoint P) const {
  return DotToPoint(CanvasToClient(PointToDot(P)));
}

TRect TdgDiagram::ClientToCanvas(const TRect& R) const {
  const TPoint A = ClientToCanvas(TPoint{R.Left, R.Top});
  const TPoint B = ClientToCanvas(TPoint{R.Right, R.Bottom});
  return {A.X, A.Y, B.X, B.Y};
}

TSquare TdgDiagram::ClientToCanvas(const TSquare& R) const {
  const TDot A = ClientToCanvas(R.TopLeft());
  const TDot B = ClientToCanvas(R.BottomRight());
  return {A.X, A.Y, B.X, B.Y};
}

TSquare TdgDiagram::CanvasToClient(const TSquare& R) const {
  const TDot A = CanvasToClient(R.TopLeft());
  const TDot B = CanvasToClient(R.BottomRight());
  return {A.X, A.Y, B.X, B.Y};
}
