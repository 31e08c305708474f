// The diagram's scroll bars: a position and a range in window pixels, shown
// through a QScrollBar child of the diagram.
#pragma once

#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <QPointer>
#include <QScrollBar>

class QScrollBar;
class TdgDiagram;

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };
const TEnumInfo& ScrollBarStyleInfo();

class TDiagramScrollBar : public TPersistent {
  T_CLASS(TDiagramScrollBar)
 public:
  TDiagramScrollBar(TdgDiagram* ADiagram, TScrollBarKind AKind);
  ~TDiagramScrollBar() override;

  TScrollBarKind Kind() const { return FKind; }
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value);
  int PageIncrement() const { return FPageIncrement; }
  // Window pixels scrolled away; clamped to [0, CalcRange] unless the diagram
  // is reading a stream.
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  // The scrollable extent; negative values become 0.
  int Range() const { return FRange; }
  void SetRange(int Value);
  // The largest position.
  int CalcRange() const { return FCalcRange; }
  int Margin() const { return FMargin; }
  void SetMargin(int Value) { FMargin = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Tracking() const { return FTracking; }
  void SetTracking(bool Value);
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool Value) { FSmooth = Value; }
  int Delay() const { return FDelay; }
  void SetDelay(int Value) { FDelay = Value; }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // Thickness in pixels; 0 is the style's.
  int Size() const { return FSize; }
  void SetSize(int Value);
  TScrollBarStyle Style() const { return FStyle; }
  void SetStyle(TScrollBarStyle Value);
  int ThumbSize() const { return FThumbSize; }
  void SetThumbSize(int Value);
  int PageDiv() const { return FPageDiv; }
  void SetPageDiv(int Value) { FPageDiv = Value; }
  int LineDiv() const { return FLineDiv; }
  void SetLineDiv(int Value) { FLineDiv = Value; }

  // Whether the bar is on screen now.
  bool IsShown() const;
  // The thickness the bar takes when shown.
  int Thickness() const;
  // The visible length along this bar's axis, measured for itself (C) and
  // assuming the other bar is shown (A).
  int Page(bool C, bool A) const;
  // The range does not fit into the page.
  bool NeedsBar() const { return Page(false, false) < FRange; }
  // Recomputes CalcRange and the widget for the switches.
  void Update(bool C, bool A);
  // A right-to-left diagram starts its horizontal view at the far end.
  void ChangeBiDiPosition();
  // A smooth line or page move is under way.
  bool Scrolling() const { return FScrolling; }

  QScrollBar* Widget() const { return FBar; }
  void Assign(const TPersistent* Source) override;

 private:
  void Changed();
  void ApplyLook();
  void UserScrolled(int Value);
  // Takes over line and page moves of the widget when Smooth is set.
  void ActionTriggered(int Action);
  // Moves by ADelta in ADiv steps of AStep, then the rest, repainting after each.
  void SmoothScroll(int ADelta, int AStep, int ADiv);

  TdgDiagram* FDiagram;
  QPointer<QScrollBar> FBar;
  TScrollBarKind FKind;
  int FIncrement = 8;
  int FPageIncrement = 80;
  int FPosition = 0;
  int FRange = 0;
  int FCalcRange = 0;
  int FMargin = 0;
  bool FVisible = true;
  bool FTracking = false;
  bool FSmooth = false;
  int FDelay = 10;
  TColor FColor = clBtnHighlight;
  bool FParentColor = true;
  int FSize = 0;
  TScrollBarStyle FStyle = ssRegular;
  int FThumbSize = 0;
  int FPageDiv = 12;
  int FLineDiv = 4;
  bool FUpdateNeeded = true;
  bool FSetting = false;
  bool FScrolling = false;
};
