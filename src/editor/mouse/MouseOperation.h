// The base of what a press on the diagram starts: a drag (moving, a handle,
// inserting, drawing, a rubber band, panning, a zoom rectangle) or an armed
// mode that waits for its press. Each operation holds its own state and the
// controls it touches; the diagram holds at most one, answers MouseState with
// its State(), and tells it when a control leaves the diagram.
//
// A new operation is a subclass in a file of its own here, made current with
// SetOperation by whatever starts it (a press in BrowsingMouseDown, or a
// public Start... operation of TdgDiagram).
#pragma once

#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"

class TDiagramSelection;

// One mouse event in the diagram's window.
struct TMouseInput {
  TMouseButton Button = mbLeft;  // mbLeft for moves
  TShiftState Shift = 0;
  int X = 0;  // window pixels
  int Y = 0;
  TDot Pos;  // the pixel in diagram units
  TDot Pixel() const { return {double(X), double(Y)}; }
};

class TMouseOperation {
 public:
  explicit TMouseOperation(TdgDiagram* ADiagram) : FDiagram(ADiagram) {}
  virtual ~TMouseOperation() = default;
  TMouseOperation(const TMouseOperation&) = delete;
  TMouseOperation& operator=(const TMouseOperation&) = delete;

  // What TdgDiagram::MouseState answers while this operation is current.
  virtual TMouseState State() const = 0;
  // The press that made this operation current (not called for armed modes,
  // which are made current without one).
  virtual void Start(const TMouseInput& AInput) {}
  // A later press while this operation is current.
  virtual void Press(const TMouseInput& AInput) {}
  // A pointer move; returns the cursor to show, given the one the control
  // under the pointer asks for.
  virtual TCursor Step(const TMouseInput& AInput, TCursor ACursor) { return ACursor; }
  // The release of a button.
  virtual void Finish(const TMouseInput& AInput) {}
  // Escape: takes back what the drag showed and ends it. Armed modes stay.
  virtual void Cancel() {}
  // ADControl leaves the diagram: the operation forgets everything in it, or
  // ends when it cannot go on without it.
  virtual void ControlRemoved(TDiagramControl* ADControl) {}
  // The rectangle dragged out (rubber band, zoom), in window pixels.
  virtual TRect DragRect() const { return {}; }

  TDot DragStart() const { return FDragStart; }
  // An ended operation answers nothing more; the diagram drops it.
  bool Ended() const { return FEnded; }

 protected:
  // Ends the operation: the diagram is back in browsing state.
  void End() { FEnded = true; }
  TdgDiagram* Diagram() const { return FDiagram; }

  // ---- the diagram's internals that operations use
  TDiagramSelection& Selection() const { return *FDiagram->FSelection; }
  TCanvas* DragCanvas() const { return FDiagram->DragCanvas(); }
  // A dotted one-pixel frame drawn with an inverting pen on the window's
  // buffer: drawing the same frame again takes it away. Nothing for an empty one.
  void DrawXorFrame(const TRect& ARect) const;
  // Takes AShown away (unless a repaint already did) and shows ANew instead.
  void MoveXorFrame(TRect& AShown, const TRect& ANew) const;
  // A repaint is pending: the buffer no longer holds what was drawn on it.
  bool BufferDirty() const { return FDiagram->FBufferDirty; }
  TDot PixelToDiagram(TDot APixel) const { return FDiagram->PixelToDiagram(APixel.X, APixel.Y); }
  TDot PixelDeltaToDiagram(TDot APixelDelta) const {
    return FDiagram->PixelDeltaToDiagram(APixelDelta);
  }
  bool HasDControl(const TDiagramControl* C) const { return FDiagram->HasDControl(C); }
  bool HasLinkPoint(const TLinkPoint* P) const { return FDiagram->HasLinkPoint(P); }
  // Shows the cursor the diagram had when the press came.
  void RestorePressCursor() const { FDiagram->SetScreenCursor(FDiagram->FOldScreenCursor); }
  void SetScreenCursor(TCursor ACursor) const { FDiagram->SetScreenCursor(ACursor); }
  // What a release does in browsing state (click and mouse-up events).
  void BrowsingRelease(const TMouseInput& AInput) const {
    FDiagram->BrowsingMouseUp(AInput.Button, AInput.Shift, AInput.X, AInput.Y, AInput.Pos);
  }
  // The control pressed with a single click, for the click event.
  TDiagramControl* ClickedControl() const { return FDiagram->FMouseRefs.Clicked; }
  bool DoDControlClick(TDiagramControl* C) const { return FDiagram->DoDControlClick(C); }
  bool DoDControlMouseUp(TDiagramControl* C, const TMouseInput& AInput) const {
    return FDiagram->DoDControlMouseUp(C, AInput.Button, AInput.Shift, AInput.X, AInput.Y);
  }
  // The armed control leaves the editor: freed, or handed to the diagram.
  void FreeInsertDControl() const { FDiagram->FreeInsertDControl(); }
  void ReleaseInsertDControl() const {
    if (TDiagramControl* C = FDiagram->FInsertDControl) {
      FDiagram->FInsertDControl = nullptr;
      C->RemoveFreeNotification(FDiagram);
    }
  }

  // Pixel where the drag began.
  TDot FDragStart;
  // Last pixel drawn during the drag; the null dot when nothing is drawn.
  TDot FOldDragPos = NullDot;

 private:
  TdgDiagram* FDiagram;
  bool FEnded = false;
};

// Ctrl in a shift state.
inline bool HasCtrl(TShiftState S) {
  return (S >> ssCtrl) & 1u;
}
