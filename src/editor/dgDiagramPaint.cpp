// TdgDiagram: the painting pipeline shared by the window, preview, print and
// export, and the window's back buffer.
#include "editor/DiagramBackground.h"
#include "editor/DiagramRuler.h"
#include "editor/DiagramScrollBar.h"
#include "editor/DiagramSelection.h"
#include "editor/PageLines.h"
#include "editor/SnapGrid.h"
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"
#include "print/DiagramPrinter.h"
#include "render/DgrClasses.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <unordered_set>

namespace {

// Edges are inclusive, so rectangles that only share an edge or a corner count as touching: an A
// with Right 10 and a B with Left 10 give true.
bool Touches(const TRect& A, const TRect& B) {
  return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

// A group's handles, then its members', at every depth, selected or not.
void DrawHandlesTree(TDiagramControl* C, TCanvas* ACanvas) {
  C->DrawHandles({ACanvas, C->Drawer(), nullptr});
  // Members are walked only for a TBaseGroupBlock that also reports IsGroup. A null or hidden
  // member is skipped along with everything below it.
  if (auto* G = AsClass<TBaseGroupBlock>(C); G && C->IsGroup())
    for (int I = 0; I < G->MemberCount(); ++I)
      if (TDiagramControl* M = G->Member(I); M && M->IsVisible()) DrawHandlesTree(M, ACanvas);
}

}  // namespace

// FPaintStyle and FPreviewOffset are what ClientToCanvas and PaintArea read, so they are set
// before DrawDiagram runs.
void TdgDiagram::PaintTo(TCanvas* ACanvas, TPaintStyle AStyle, TDot AOffset) {
  FPaintStyle = AStyle;
  FPreviewOffset = AOffset;
  if (AStyle == psPreview || AStyle == psPrint) {
    // Printer dots per diagram unit (96 per inch); one without a printer.
    const TDiagramPrinter* P = DPrinter();
    // At 600 printer dots per inch the factor is 600 / 96 = 6.25. For the screen and bitmap styles
    // the factors keep whatever the last print or preview set.
    FPrintConvX = P ? static_cast<float>(P->DPIX() / 96.0) : 1.0f;
    FPrintConvY = P ? static_cast<float>(P->DPIY() / 96.0) : 1.0f;
  }
  // The style goes back to psScreen on every way out, so the window's mapping holds again after a
  // print or export. FPreviewOffset is left as it was set.
  const auto Restore = OnScopeExit([this] { FPaintStyle = psScreen; });
  DrawDiagram(ACanvas);
}

// Controls are drawn only if they touch this rectangle, in canvas pixels. The cases are tried in
// order: a non-empty print clip, a bitmap export strip, the whole bitmap, then the canvas clip.
TRect TdgDiagram::PaintArea(TCanvas* ACanvas) const {
  const QRect Clip = ACanvas ? ACanvas->ClipRect() : QRect();
  // A printed or previewed page: the part of the device the page may use.
  if ((FPaintStyle == psPreview || FPaintStyle == psPrint) && FPrintClipRect.Width() > 0 &&
      FPrintClipRect.Height() > 0)
    return FPrintClipRect;
  if (FPaintStyle == psBitmap && FExportStrip.Height() > 0) return FExportStrip;
  if (FPaintStyle == psBitmap) {
    // On each axis the whole bitmap is the largest of the scroll range, the client size and the
    // clip.
    const int W = std::max({FHorzScrollBar->Range(), ClientWidth(), Clip.width()});
    const int H = std::max({FVertScrollBar->Range(), ClientHeight(), Clip.height()});
    return {0, 0, W, H};
  }
  // An empty clip, or no canvas at all, means the whole client area.
  if (Clip.isEmpty()) return {0, 0, ClientWidth(), ClientHeight()};
  // Width and height become right and bottom: a clip at (10, 20) of 30 by 40 gives {10, 20, 40,
  // 60}.
  return {Clip.left(), Clip.top(), Clip.left() + Clip.width(), Clip.top() + Clip.height()};
}

void TdgDiagram::DrawControl(TDiagramControl* C, TCanvas* ACanvas, TDgrPaintEngine* AEngine,
                             const TRect& AArea) {
  // A hidden group also hides its members, since they are reached only through it.
  if (!C->IsVisible()) return;
  // A group is drawn as its members, in member order, at every depth.
  if (auto* G = AsClass<TGroupBlock>(C)) {
    for (int I = 0; I < G->MemberCount(); ++I)
      if (TDiagramControl* M = G->Member(I); M && M->PaintMode() != pmCursorOnly)
        DrawControl(M, ACanvas, AEngine, AArea);
    return;
  }
  // Sizes are recalculated before the rectangle is read, so the test uses the current extent.
  C->CalcSize(ACanvas);
  // A turned control's own rectangle does not cover its drawing, so the surrounding one is used.
  const TSquare R = C->Angle() != 0 ? C->SurroundRect() : C->ControlRect();
  const TRect P = SquareToRect(NormalizedSquare(ClientToCanvas(R)));
  // One pixel on each side absorbs rounding: a control from 10 to 20 is tested as 9 to 21.
  const TRect Pixels{P.Left - 1, P.Top - 1, P.Right + 1, P.Bottom + 1};
  if (Touches(Pixels, AArea)) C->PaintControl(ACanvas, AEngine);
}

void TdgDiagram::DrawDiagram(TCanvas* ACanvas) {
  if (!ACanvas) return;
  // FPainting stays true for the whole pass, and the guard below clears it.
  FPainting = true;
  std::unique_ptr<TDgrPaintEngine> Engine;
  std::vector<TDiagramControl*> Cursors;
  // Runs on every way out: controls leave their cursor geometry, the engine
  // goes, painting ends.
  bool Started = false;
  const auto Finally = OnScopeExit([&] {
    for (TDiagramControl* C : Cursors) C->EndCursorState();
    if (Engine && Started) Engine->EndDraw();
    Engine.reset();
    FPainting = false;
  });

  const QRect Clip = ACanvas->ClipRect();
  const TRect Area = PaintArea(ACanvas);
  // With dglGDI no engine is made and E stays null, so every control paints through the canvas
  // alone.
  if (FGraphicLib != dglGDI) {
    TRect EngineRect{0, 0, ClientWidth(), ClientHeight()};
    // The engine covers the client area on screen, the clip for a bitmap and the print clip for a
    // page.
    if (FPaintStyle == psBitmap)
      EngineRect = {Clip.left(), Clip.top(), Clip.left() + Clip.width(),
                    Clip.top() + Clip.height()};
    else if ((FPaintStyle == psPreview || FPaintStyle == psPrint) && FPrintClipRect.Width() > 0)
      EngineRect = FPrintClipRect;
    Engine.reset(CreatePaintEngine(FGraphicLib, ACanvas, EngineRect));
    if (Engine) {
      Engine->SetSmoothMode(FSmoothMode);
      Engine->SetTextRenderingMode(FTextRenderingMode);
    }
  }

  // With the cache on, the cached image stands in for the fill, background, rulers, grid, page
  // lines and ordinary controls. Only cursor controls and handles are drawn over it.
  if (!FUseCache) {
    if (FPaintStyle == psBitmap) {
      ACanvas->Brush()->SetStyle(bsSolid);
      ACanvas->Brush()->SetColor(FExportBackgroundColor);
      // Preview and print get no fill.
      ACanvas->FillRect(Clip);
    } else if (FPaintStyle == psScreen) {
      ACanvas->Brush()->SetStyle(bsSolid);
      ACanvas->Brush()->SetColor(FColor);
      ACanvas->FillRect(QRect(Area.Left, Area.Top, Area.Right - Area.Left, Area.Bottom - Area.Top));
    }
    if (OnBeforePaint) OnBeforePaint(this, ACanvas);
    // The background shows everywhere; rulers, grid and page lines only on
    // the screen.
    if (FBackground->Visible()) FBackground->Draw(ACanvas);
    if (FPaintStyle == psScreen) {
      const bool GridShown = FSnapGrid->Visible();
      DrawRulers(ACanvas, GridShown && FSnapGrid->Style() == gsRuler);
      if (GridShown && FSnapGrid->Style() != gsRuler) FSnapGrid->Draw(ACanvas, DrawingArea(ACanvas));
      if (FPageLines->Visible()) FPageLines->Draw(ACanvas, DrawingArea(ACanvas));
    }
  } else if (!FCacheImage.isNull() && ACanvas->Handle()) {
    // The image carries its device pixel ratio, so Qt draws it at the client's logical size.
    ACanvas->Handle()->drawImage(0, 0, FCacheImage);
  }

  if (Engine) {
    Engine->BeginDraw();
    Started = true;
    Engine->ResetTransform();
    // The engine starts from an identity transform. Each style adds the factors ClientToCanvas
    // uses for it: the DPI ratio, zoom, scroll position and rulers on screen; the printer factors,
    // page offset, fit ratios and zoom for a page; and the offset and zoom for a bitmap.
    switch (FPaintStyle) {
      case psScreen: {
        const double F = ScreenDPIRatio() * FZoomRatio;
        Engine->ScaleTransform(F, F);
        Engine->TranslateTransform(-FHorzScrollBar->Position(), -FVertScrollBar->Position());
        Engine->TranslateTransform(LeftRulerSize(), TopRulerSize());
        break;
      }
      case psPreview:
      case psPrint:
        Engine->SetPageUnit(dpuPixel);
        Engine->ScaleTransform(FPrintConvX, FPrintConvY);
        Engine->TranslateTransform(FPreviewOffset.X, FPreviewOffset.Y);
        Engine->ScaleTransform(FAdjustRatioX, FAdjustRatioY);
        Engine->ScaleTransform(FZoomRatio, FZoomRatio);
        break;
      case psBitmap:
        Engine->TranslateTransform(FPreviewOffset.X, FPreviewOffset.Y);
        Engine->ScaleTransform(FZoomRatio, FZoomRatio);
        break;
    }
  }

  TDgrPaintEngine* E = Engine.get();
  if (!FUseCache) {
    // Only the controls the spatial index finds near the paint area can touch
    // it; a few pixels of margin cover the rounding of DrawControl's test.
    constexpr double Margin = 3;
    // The margin is in canvas pixels and is converted, with the rest of the area, into diagram
    // units for the index query.
    const TSquare Near = CanvasToClient(TSquare{Area.Left - Margin, Area.Top - Margin,
                                                Area.Right + Margin, Area.Bottom + Margin});
    std::vector<TDiagramControl*> Shown;
    ControlsNear(Near, Shown);
    // Background controls first, then lines before blocks or the stacking order.
    for (TDiagramControl* C : Shown)
      if (!C->IsMember() && C->IsBackgroundControl() && C->PaintMode() != pmCursorOnly)
        DrawControl(C, ACanvas, E, Area);
    // Within a pass the controls keep the order ControlsNear gave them.
    auto Pass = [&](int Kind) {  // 0: all, 1: lines only, 2: all but lines
      for (TDiagramControl* C : Shown) {
        if (C->IsMember() || C->IsBackgroundControl() || C->PaintMode() == pmCursorOnly) continue;
        const bool Line = dynamic_cast<TCustomDiagramLine*>(C) != nullptr;
        if ((Kind == 1 && !Line) || (Kind == 2 && Line)) continue;
        DrawControl(C, ACanvas, E, Area);
      }
    };
    // With FPaintLinesFirst every line lands under every block.
    if (FPaintLinesFirst) {
      Pass(1);
      Pass(2);
    } else {
      Pass(0);
    }
  }

  // Cursor controls come from all controls, not from the spatial query. They are drawn after
  // everything else, with the cache on or off.
  if (FCursorModeCount > 0) {
    // A group at its cursor shows its members at theirs, at every depth.
    std::function<void(TDiagramControl*)> Enter = [&](TDiagramControl* C) {
      C->BeginCursorState();
      Cursors.push_back(C);
      // A member already in cursor paint mode is left out because the loop over FDControls enters
      // it itself, and it would otherwise be pushed twice.
      if (auto* G = AsClass<TGroupBlock>(C))
        for (int I = 0; I < G->MemberCount(); ++I)
          if (TDiagramControl* M = G->Member(I); M && !M->InCursorPaintMode()) Enter(M);
    };
    for (TDiagramControl* C : FDControls)
      if (C->InCursorPaintMode()) Enter(C);
  }
  // Entered members are drawn by their groups, so only top-level ones are drawn here.
  for (TDiagramControl* C : Cursors)
    if (!C->IsMember()) DrawControl(C, ACanvas, E, Area);
  // The engine stops before the handles, which are drawn with no engine, so they land over its
  // output. Started is cleared so the guard does not end it twice.
  if (Engine && Started) {
    Engine->EndDraw();
    Started = false;
  }

  if (FPaintStyle == psScreen) {
    // The selected controls in stacking order; a selected member brings its
    // outermost group, which draws its members' handles after its own.
    std::vector<TDiagramControl*> WithHandles;
    std::unordered_set<TDiagramControl*> Seen;
    // Seen keeps one entry per outermost group, however many of its members are selected.
    for (TDiagramControl* C : FSelection->List()) {
      TDiagramControl* Top = C->IsMember() ? C->MasterGroup() : C;
      if (Top && Seen.insert(Top).second) WithHandles.push_back(Top);
    }
    SortByOrder(WithHandles.begin(), WithHandles.end());
    for (TDiagramControl* C : WithHandles)
      if ((C->Selected() || C->IsGroup()) && !C->IsMember() && C->IsVisible())
        DrawHandlesTree(C, ACanvas);
    // This is skipped while the cache is built, so the frame never goes into the cached image and
    // is drawn fresh over it.
    if (UsesSelectionFrame() && !FDoingCache) {
      const bool Cursor = FSelBlock->InCursorPaintMode();
      // The frame enters cursor state only for its own drawing, and the guard leaves that state
      // even if drawing throws.
      if (Cursor) FSelBlock->BeginCursorState();
      const auto Back = OnScopeExit([&] {
        if (Cursor) FSelBlock->EndCursorState();
      });
      FSelBlock->DrawHandles({ACanvas, FSelBlock->Drawer(), nullptr});
    }
  }

  // Cursor state ends before OnAfterPaint, so handlers see normal geometry. The list is cleared so
  // the guard does not end the states again.
  for (TDiagramControl* C : Cursors) C->EndCursorState();
  Cursors.clear();

  if (!FUseCache) {
    // The rulers again, over whatever was drawn across them.
    if (FPaintStyle == psScreen) DrawRulers(ACanvas, false);
    if (OnAfterPaint) OnAfterPaint(this, ACanvas);
    if (AfterPaintHook) AfterPaintHook(this, ACanvas);
  }
}

void TdgDiagram::SetUseCache(bool Value) {
  // Setting the same value repaints nothing.
  if (FUseCache == Value) return;
  FUseCache = Value;
  Redraw();
}

void TdgDiagram::BuildCache() {
  // Device pixels, as the window buffer it is drawn into.
  const qreal Ratio = std::clamp<qreal>(devicePixelRatioF(), 0.25, 8);
  const QSize Size(static_cast<int>(std::ceil(std::max(1, ClientWidth()) * Ratio)),
                   static_cast<int>(std::ceil(std::max(1, ClientHeight()) * Ratio)));
  // The image is reallocated only when its size or ratio changes; otherwise it is painted over.
  if (FCacheImage.size() != Size || FCacheImage.devicePixelRatio() != Ratio) {
    FCacheImage = QImage(Size, QImage::Format_RGB32);
    FCacheImage.setDevicePixelRatio(Ratio);
  }
  FDoingCache = true;
  // The cache is off while it is built, so DrawDiagram paints everything instead of drawing the
  // old image into the new one. FDoingCache keeps the selection frame out.
  FUseCache = false;
  {
    TCanvas Canvas;
    Canvas.BeginPaint(&FCacheImage);
    // TDone ends the painter and clears FDoingCache even if PaintTo throws.
    struct TDone {
      TdgDiagram* D;
      TCanvas& C;
      ~TDone() {
        C.EndPaint();
        D->FDoingCache = false;
      }
    } Done{this, Canvas};
    PaintTo(&Canvas, psScreen, {0, 0});
  }
  FUseCache = true;
}

const QImage& TdgDiagram::BufferImage() const {
  // This is the buffer as RenderBuffer last painted it; nothing is rendered here.
  return FBuffer->Image();
}

void TdgDiagram::RenderBuffer() {
  // The buffer follows the client size at the device pixel ratio. A resize alone forces a repaint
  // even when nothing is marked dirty.
  const bool Resized = FBuffer->Resize(ClientWidth(), ClientHeight(), devicePixelRatioF());
  if (!FBufferDirty && !Resized) return;
  // The flag is cleared even when the buffer is empty and nothing gets painted.
  FBufferDirty = false;
  if (FBuffer->Width() == 0 || FBuffer->Height() == 0) return;
  PaintTo(FBuffer->Canvas(), psScreen, {0, 0});
}

TCanvas* TdgDiagram::DragCanvas() {
  // The buffer is rendered first so the caller draws onto the current picture, and update()
  // schedules a repaint that shows the result. The method returns null when the client area is
  // empty.
  RenderBuffer();
  if (FBuffer->Width() == 0 || FBuffer->Height() == 0) return nullptr;
  update();
  return FBuffer->Canvas();
}

void TdgDiagram::paintEvent(QPaintEvent* Event) {
  // The event rectangle is shifted by the border origin: with a single border, widget pixel (1, 1)
  // reads buffer pixel (0, 0).
  RenderBuffer();
  QPainter P(this);
  const QPoint O = ClientOrigin();
  P.translate(O);
  FBuffer->PaintTo(P, Event->rect().translated(-O));
  P.resetTransform();
  // The corner between two shown scroll bars.
  if (FHorzScrollBar->IsShown() && FVertScrollBar->IsShown())
    P.fillRect(O.x() + ClientWidth(), O.y() + ClientHeight(), FVertScrollBar->Thickness(),
               FHorzScrollBar->Thickness(), palette().window());
  // The border is drawn last, at the widget edges, over anything copied there.
  if (FBorderStyle == bsSingle) {
    P.setPen(ColorToQColor(FBorderColor));
    P.setBrush(Qt::NoBrush);
    P.drawRect(0, 0, width() - 1, height() - 1);
  }
  // The open text editor follows zooming, scrolling and moving.
  UpdateEditorPosition();
}
