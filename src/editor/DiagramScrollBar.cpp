/*
 * Wraps a QScrollBar on the diagram widget and keeps the bar's settings as stored properties.
 * Update turns the content Range into a scrollable range by taking off the visible page,
 * configures the widget and re-clamps Position. Setters that alter the look set a flag and ask the
 * diagram to update the bars. User moves reach FPosition through valueChanged and are reported
 * with ScrollBarMoved, while FSetting keeps the code's own widget changes from counting as user
 * moves. With Smooth, line and page actions become a blocking run of small steps, each repainted
 * at once.
 */
#include "editor/DiagramScrollBar.h"

#include "editor/dgDiagram.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <algorithm>

const TEnumInfo& ScrollBarStyleInfo() {
  static const TEnumInfo Info("TScrollBarStyle", {"ssRegular", "ssFlat", "ssHotTrack"});
  return Info;
}

const TClassInfo& TDiagramScrollBar::StaticClassInfo() {
  using S = TDiagramScrollBar;
  // Color is stored only when not inherited, Increment only when Smooth does not compute it in
  // Update, and Range only when the diagram does not work it out through AutoScroll or AutoPage.
  static const TClassInfo Info =
      TClassBuilder<S>("TDiagramScrollBar", &TPersistent::StaticClassInfo())
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &S::Color, &S::SetColor,
                 clBtnHighlight)
          .Stored([](const S* B) { return !B->ParentColor(); })
          .Int("Delay", &S::Delay, &S::SetDelay, 10)
          .Int("Increment", &S::Increment, &S::SetIncrement, 8)
          .Stored([](const S* B) { return !B->Smooth(); })
          .Int("LineDiv", &S::LineDiv, &S::SetLineDiv, 4)
          .Int("Margin", &S::Margin, &S::SetMargin, 0)
          .Int("PageDiv", &S::PageDiv, &S::SetPageDiv, 12)
          .Bool("ParentColor", &S::ParentColor, &S::SetParentColor, true)
          .Int("Position", &S::Position, &S::SetPosition, 0)
          .Int("Range", &S::Range, &S::SetRange, 0)
          .Stored([](const S* B) {
            return !B->FDiagram || (!B->FDiagram->AutoScroll() && !B->FDiagram->AutoPage());
          })
          .Int("Size", &S::Size, &S::SetSize, 0)
          .Bool("Smooth", &S::Smooth, &S::SetSmooth, false)
          .Enum("Style", ScrollBarStyleInfo(), &S::Style, &S::SetStyle, std::optional(ssRegular))
          .Int("ThumbSize", &S::ThumbSize, &S::SetThumbSize, 0)
          .Bool("Tracking", &S::Tracking, &S::SetTracking, false)
          .Bool("Visible", &S::Visible, &S::SetVisible, true)
          .Build();
  return Info;
}

TDiagramScrollBar::TDiagramScrollBar(TdgDiagram* ADiagram, TScrollBarKind AKind)
    : FDiagram(ADiagram), FKind(AKind) {
  // The widget is a child of the diagram and stays hidden until Update finds something to scroll.
  FBar = new QScrollBar(AKind == sbHorizontal ? Qt::Horizontal : Qt::Vertical, ADiagram);
  FBar->hide();
  FBar->setTracking(FTracking);
  // Positions count from the diagram's left edge whatever the layout.
  if (AKind == sbHorizontal) FBar->setLayoutDirection(Qt::LeftToRight);
  // Both connections use the bar as context, so they end with it.
  QObject::connect(FBar, &QScrollBar::actionTriggered, FBar,
                   [this](int Action) { ActionTriggered(Action); });
  QObject::connect(FBar, &QScrollBar::valueChanged, FBar, [this](int V) { UserScrolled(V); });
}

TDiagramScrollBar::~TDiagramScrollBar() {
  delete FBar.data();
}

bool TDiagramScrollBar::IsShown() const {
  return FBar && !FBar->isHidden();
}

int TDiagramScrollBar::Thickness() const {
  // An explicit Size wins; otherwise the style's scroll bar width is used, or 16 without a widget.
  if (FSize > 0) return FSize;
  return FBar ? FBar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FBar) : 16;
}

// Visible length along this bar. C takes the client extent as it is. Otherwise A says whether the
// other bar is assumed shown, and its thickness (one pixel less with a single border) is taken off
// or put back when the actual state differs. With client width 500, a hidden 16-pixel vertical
// bar, A true and a single border, the result is 500 − 15 = 485.
int TDiagramScrollBar::Page(bool C, bool A) const {
  const TDiagramScrollBar* Other =
      FKind == sbHorizontal ? FDiagram->VertScrollBar() : FDiagram->HorzScrollBar();
  int P = FKind == sbHorizontal ? FDiagram->ClientWidth() : FDiagram->ClientHeight();
  if (C) return P;
  const int T = Other->Thickness() - (FDiagram->BorderStyle() == bsSingle ? 1 : 0);
  if (A && !Other->IsShown())
    P -= T;
  else if (!A && Other->IsShown())
    P += T;
  return P;
}

void TDiagramScrollBar::Update(bool C, bool A) {
  const int P = Page(C, A);
  // The scrollable range is content minus page, e.g. Range 1000 and page 400 give 600; a bar that
  // is not Visible has none.
  FCalcRange = FVisible ? std::max(0, FRange - P) : 0;
  if (FUpdateNeeded) ApplyLook();
  if (FBar) {
    // FSetting makes UserScrolled ignore the value changes that setRange may cause.
    FSetting = true;
    FBar->setRange(0, FCalcRange < 1 ? 0 : FCalcRange);
    // The page step is one more than the page; ActionTriggered uses Page itself for page moves.
    FBar->setPageStep(P + 1);
    FBar->setSingleStep(std::max(1, FIncrement));
    // Shown only with at least one pixel to scroll.
    FBar->setVisible(FVisible && FCalcRange >= 1);
    FSetting = false;
  }
  // Position is clamped again to the new range.
  SetPosition(FPosition);
  // A page increment is 90% of the client extent; with Smooth the line increment follows as a
  // tenth of it, so 400 gives 360 and 36.
  FPageIncrement = Page(true, false) * 9 / 10;
  if (FSmooth) FIncrement = FPageIncrement / 10;
}

void TDiagramScrollBar::ApplyLook() {
  FUpdateNeeded = false;
  if (!FBar) return;
  if (FKind == sbHorizontal)
    FBar->setFixedHeight(Thickness());
  else
    FBar->setFixedWidth(Thickness());
  QPalette Pal = FBar->palette();
  // The own colour goes on the window role; with ParentColor the default palette is used.
  if (!FParentColor) Pal.setColor(QPalette::Window, ColorToQColor(FColor));
  FBar->setPalette(FParentColor ? QPalette() : Pal);
}

void TDiagramScrollBar::SetIncrement(int Value) {
  FIncrement = Value;
  if (FBar) FBar->setSingleStep(std::max(1, Value));
}

void TDiagramScrollBar::SetPosition(int Value) {
  // While the diagram loads the range is not worked out yet, so the value is kept as stored and
  // the widget is left alone.
  if (!FDiagram->IsLoading()) Value = std::clamp(Value, 0, std::max(0, FCalcRange));
  FPosition = Value;
  if (FBar && FBar->value() != Value && !FDiagram->IsLoading()) {
    FSetting = true;
    FBar->setValue(Value);
    FSetting = false;
  }
}

void TDiagramScrollBar::UserScrolled(int Value) {
  // Ignores changes made while the code itself sets the widget, and values already held.
  if (FSetting || Value == FPosition) return;
  FPosition = Value;
  FDiagram->ScrollBarMoved(this);
}

// Runs before the widget applies the action: resetting the slider position
// here cancels the widget's own move.
void TDiagramScrollBar::ActionTriggered(int Action) {
  if (!FBar) return;
  // While a smooth scroll runs, further actions are cancelled.
  if (FScrolling) {
    FBar->setSliderPosition(FBar->value());
    return;
  }
  const bool Page =
      Action == QAbstractSlider::SliderPageStepAdd || Action == QAbstractSlider::SliderPageStepSub;
  const int Sign = Action == QAbstractSlider::SliderSingleStepSub ||
                           Action == QAbstractSlider::SliderPageStepSub
                       ? -1
                       : 1;
  if (!FSmooth) {
    // A page move goes by the visible page (the bar's own step is one more).
    if (Page) FBar->setSliderPosition(FBar->value() + Sign * this->Page(true, false));
    return;
  }
  int Delta, Step;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
      Delta = Sign * FIncrement;
      // Delta is the whole move and Step one frame. Increment 36 with LineDiv 4 gives steps of 9;
      // a page of 400 with page increment 360 and PageDiv 12 gives steps of 30. The last move
      // lands on the exact target.
      Step = Delta / std::max(1, FLineDiv);
      break;
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
      Delta = Sign * this->Page(true, false);
      Step = Sign * (FPageIncrement / std::max(1, FPageDiv));
      break;
    default:
      return;
  }
  // Holding the slider where it is cancels the widget's own move; SmoothScroll moves it instead.
  FBar->setSliderPosition(FBar->value());
  SmoothScroll(Delta, Step, Page ? FPageDiv : FLineDiv);
}

void TDiagramScrollBar::SmoothScroll(int ADelta, int AStep, int ADiv) {
  const int Start = FPosition;
  const int Div = std::max(1, ADiv);
  // The guard clears the flag on any way out of the function.
  FScrolling = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } Guard{FScrolling};
  QElapsedTimer SinceStep;
  // One step: wait out the delay since the previous one, move, show it.
  // False at an end of the range.
  auto Move = [&](int ANewPosition) {
    // A target that clamps to the current position ends the run, so scrolling stops at either end
    // of the range.
    if (std::clamp(ANewPosition, 0, std::max(0, FCalcRange)) == FPosition) return false;
    if (SinceStep.isValid()) {
      const qint64 Left = FDelay - SinceStep.elapsed();
      // Sleeps on the calling thread for what is left of Delay, so steps are at least Delay
      // milliseconds apart and the event loop does not run meanwhile.
      if (Left > 0) QThread::msleep(static_cast<unsigned long>(Left));
    }
    SetPosition(ANewPosition);
    FDiagram->Redraw();
    // repaint draws at once instead of queuing a paint event, which the blocked loop would not
    // deliver.
    FDiagram->repaint();
    SinceStep.start();
    return true;
  };
  bool Open = true;
  // Div steps of AStep, then one move to the exact target, skipped once an end was reached.
  for (int I = 0; I < Div && AStep != 0 && Open; ++I) Open = Move(FPosition + AStep);
  if (Open) Move(Start + ADelta);
  FScrolling = false;
  // The diagram hears of the move once, at the end; when nothing moved it only takes focus back
  // and redraws.
  if (FPosition != Start) {
    FDiagram->ScrollBarMoved(this);
  } else {
    FDiagram->setFocus();
    FDiagram->Redraw();
  }
}

void TDiagramScrollBar::ChangeBiDiPosition() {
  if (FKind != sbHorizontal || FDiagram->layoutDirection() != Qt::RightToLeft) return;
  // For a right-to-left horizontal bar the start is the far end; SetPosition clamps FRange down to
  // the scrollable range.
  SetPosition(FRange);
}

void TDiagramScrollBar::Changed() {
  // The flag makes the next Update reapply size and colour.
  FUpdateNeeded = true;
  FDiagram->UpdateScrollBars();
}

void TDiagramScrollBar::SetRange(int Value) {
  // Negative ranges count as 0.
  Value = std::max(0, Value);
  if (FRange == Value) return;
  FRange = Value;
  FDiagram->UpdateScrollBars();
}

void TDiagramScrollBar::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TDiagramScrollBar::SetTracking(bool Value) {
  FTracking = Value;
  if (FBar) FBar->setTracking(Value);
}

void TDiagramScrollBar::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  // Setting a colour stops inheriting it.
  FParentColor = false;
  Changed();
}

void TDiagramScrollBar::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  // Inheriting again resets the stored colour to clBtnHighlight.
  if (Value) FColor = clBtnHighlight;
  Changed();
}

void TDiagramScrollBar::SetSize(int Value) {
  if (FSize == Value) return;
  FSize = Value;
  Changed();
}

void TDiagramScrollBar::SetStyle(TScrollBarStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TDiagramScrollBar::SetThumbSize(int Value) {
  if (FThumbSize == Value) return;
  FThumbSize = Value;
  Changed();
}

void TDiagramScrollBar::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TDiagramScrollBar*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  // Fields are copied directly, with one Changed at the end instead of one per property. Tracking
  // goes through SetTracking so the widget follows. The position goes last, through SetPosition,
  // so it is clamped to the range as it stands.
  FIncrement = S->FIncrement;
  FMargin = S->FMargin;
  FVisible = S->FVisible;
  SetTracking(S->FTracking);
  FSmooth = S->FSmooth;
  FDelay = S->FDelay;
  FColor = S->FColor;
  FParentColor = S->FParentColor;
  FSize = S->FSize;
  FStyle = S->FStyle;
  FThumbSize = S->FThumbSize;
  FPageDiv = S->FPageDiv;
  FLineDiv = S->FLineDiv;
  FRange = S->FRange;
  Changed();
  SetPosition(S->FPosition);
}
