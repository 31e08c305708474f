// TdgDiagram: window notifications: hints over controls, a change of the
// screen or of its resolution, a change of the layout direction.
#include "editor/DiagramScrollBar.h"
#include "editor/dgDiagram.h"
#include "editor/DiagramRuler.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramControl.h"
#include "model/TextCells.h"
#include "platform/ScopeGuard.h"

#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <vector>

namespace {

// Heights are pixels at the font's PixelsPerInch, so both move together and
// the point size stays. One assignment, so one change notification.
void ScaleFont(TFont* AFont, int ANew, int AOld) {
  // The font is changed on a copy and assigned back once. Pixels per inch and height are both
  // scaled by ANew/AOld. Example: going from 96 to 144, a PixelsPerInch of 96 becomes 144 and a
  // Height of -16 becomes -24.
  TFont F;
  F.Assign(AFont);
  F.SetPixelsPerInch(MulDiv(F.PixelsPerInch(), ANew, AOld));
  F.SetHeight(MulDiv(F.Height(), ANew, AOld));
  AFont->Assign(&F);
}

}  // namespace

// ---------------------------------------------------------------- hints

bool TdgDiagram::HintAt(QPoint AWidgetPos, QString& AHint, QRect& ARect) const {
  // With hints off, event() hides any tooltip and shows none.
  if (!FShowHint) return false;
  const QPoint O = ClientOrigin();
  const QPoint P = AWidgetPos - O;
  // The position is made relative to the client origin; points outside the client rectangle give
  // no hint.
  if (P.x() < 0 || P.y() < 0 || P.x() >= ClientWidth() || P.y() >= ClientHeight()) return false;
  TDiagramControl* C = DControlAtPos(CanvasToClient(TDot{double(P.x()), double(P.y())}));
  if (!C || !C->ShowHint() || C->Hint().isEmpty()) return false;
  // The control's surround rectangle is converted, normalized so Left <= Right and Top <= Bottom,
  // and shifted back by the client origin into widget pixels. Qt keeps the tooltip up while the
  // pointer stays inside it.
  const TRect R = SquareToRect(NormalizedSquare(ClientToCanvas(C->SurroundRect())));
  AHint = C->Hint();
  ARect = QRect(R.Left + O.x(), R.Top + O.y(), R.Right - R.Left, R.Bottom - R.Top);
  return true;
}

// ---------------------------------------------------------------- resolution

void TdgDiagram::DpiChanged(int AOldDpi, int ANewDpi) {
  // A resolution of 0 or less counts as unknown. The screen's current value stands in for it, and
  // 96 stands in when the screen has none. Example: (0, 144) with the screen at 96 scales from 96
  // to 144.
  const int Current = logicalDpiY() > 0 ? logicalDpiY() : 96;
  const int Old = AOldDpi > 0 ? AOldDpi : Current;
  const int New = ANewDpi > 0 ? ANewDpi : Current;
  // The new value is recorded before the early return, so CheckScreenDpi compares later changes
  // against it even when nothing was scaled.
  FKnownDpi = New;
  if (Old == New) return;
  BeginUpdate();
  {
    // The guard pairs BeginUpdate with EndUpdate, so the update count is restored however the
    // block is left.
    const auto Done = OnScopeExit([&] { EndUpdate(); });
    ScaleFont(FTopRuler->Font(), New, Old);
    ScaleFont(FLeftRuler->Font(), New, Old);
    const std::vector<TDiagramControl*> List = ControlsCopy();
    for (TDiagramControl* C : List) {
      // Controls that use the diagram's font are skipped, and so are cells that use their
      // control's font. Only fonts of their own are scaled.
      if (!C->DiagramFont()) ScaleFont(C->Font(), New, Old);
      TTextCells* Cells = C->TextCells();
      for (int I = 0; Cells && I < Cells->Count(); ++I) {
        TTextCell* Cell = Cells->Items(I);
        if (!Cell->DControlFont()) ScaleFont(Cell->Font(), New, Old);
      }
    }
  }
}

void TdgDiagram::WatchScreen() {
  // The connection to the previous screen is dropped first, so only one screen's changes are
  // followed. With no screen, nothing is connected.
  QObject::disconnect(FDpiConnection);
  if (QScreen* S = screen())
    FDpiConnection = QObject::connect(S, &QScreen::logicalDotsPerInchChanged, this,
                                      [this] { CheckScreenDpi(); });
  // The first call only records a starting value and scales nothing.
  if (FKnownDpi == 0) FKnownDpi = logicalDpiY();
}

void TdgDiagram::CheckScreenDpi() {
  const int Dpi = logicalDpiY();
  if (Dpi <= 0 || Dpi == FKnownDpi) return;
  // With no starting value (0), fonts are left as they are and only the new value is recorded.
  if (FKnownDpi > 0) DpiChanged(FKnownDpi, Dpi);
  FKnownDpi = Dpi;
  // Then the window's own font follows the new screen.
  setFont(FFont->ToQFont(Dpi));
}

// ---------------------------------------------------------------- events

bool TdgDiagram::event(QEvent* Event) {
  switch (Event->type()) {
    // A tooltip event returns true whether or not a hint shows, so QWidget::event never sees it. A
    // miss hides the tooltip left from an earlier control.
    case QEvent::ToolTip: {
      auto* Help = static_cast<QHelpEvent*>(Event);
      QString Text;
      QRect Rect;
      if (HintAt(Help->pos(), Text, Rect)) {
        QToolTip::showText(Help->globalPos(), Text, this, Rect);
        Event->accept();
      } else {
        QToolTip::hideText();
        Event->ignore();
      }
      return true;
    }
    case QEvent::Show:
      WatchScreen();
      break;
    // After a move to another screen, the new screen is watched and its resolution compared with
    // the last one known.
    case QEvent::ScreenChangeInternal:
      WatchScreen();
      CheckScreenDpi();
      break;
    case QEvent::LayoutDirectionChange:
      // Without a horizontal scroll bar, a change of direction redraws nothing.
      if (FHorzScrollBar) {
        FHorzScrollBar->ChangeBiDiPosition();
        Redraw();
      }
      break;
    default:
      break;
  }
  // Every event except tooltips still reaches QWidget::event.
  return QWidget::event(Event);
}
