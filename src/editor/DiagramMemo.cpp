// The in-place text editor, and the diagram's operations that open and
// close it.
#include "editor/DiagramMemo.h"

#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/GroupBlock.h"
#include "model/TextCells.h"
#include "platform/Graphics.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

namespace {

// Pixels per inch the diagram's canvas draws text at, so that the box's
// text has the size of the text it stands in for.
int CanvasDpi(const TdgDiagram* ADiagram) {
  const int Dpi = ADiagram->BufferImage().logicalDpiY();
  return Dpi > 0 ? Dpi : 96;
}

Qt::Alignment QtAlignment(TAlignment A) {
  switch (A) {
    case taLeftJustify:
      return Qt::AlignLeft;
    case taRightJustify:
      return Qt::AlignRight;
    default:
      return Qt::AlignHCenter;
  }
}

// A cell's rectangle in diagram units where its text shows: with a turned
// control the text's centre turns about the control's centre (a block's
// bounds, else the cell's own centre).
TSquare ShownCellRect(TTextCell* ACell) {
  TSquare R = ACell->DiagramRect();
  if (R.Left > R.Right) std::swap(R.Left, R.Right);
  if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
  const double A = ACell->Angle();
  if (A == 0) return R;
  const auto* Block = AsClass<TCustomDiagramBlock>(ACell->DControl());
  const TDot C = SquareCenter(Block ? Block->BoundsRect() : R);
  const TDot Old = SquareCenter(R);
  return OffsetSquare(R, SubtractDots(RotateDot(Old, C, A), Old));
}

// The first member, depth first in member order, that may be edited and
// has a text cell.
TDiagramControl* FirstEditableMember(TBaseGroupBlock* AGroup, int ADepth) {
  if (ADepth > 256) return nullptr;
  for (int I = 0; I < AGroup->MemberCount(); ++I) {
    TDiagramControl* M = AGroup->Member(I);
    if (!M) continue;
    if (auto* G = AsClass<TBaseGroupBlock>(M)) {
      if (TDiagramControl* Found = FirstEditableMember(G, ADepth + 1)) return Found;
      continue;
    }
    if (M->CanEdit() && M->HasDefaultTextCell()) return M;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TTransMemo

TTransMemo::TTransMemo(QWidget* AParent) : QPlainTextEdit(AParent) {
  setFrameStyle(QFrame::NoFrame);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  QPalette P = palette();
  P.setColor(QPalette::Base, Qt::transparent);
  P.setColor(QPalette::Window, Qt::transparent);
  setPalette(P);
  setBackgroundVisible(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(false);
  document()->setDocumentMargin(0);
  setViewportMargins(MarginX, MarginY, MarginX, MarginY);
}

// ---------------------------------------------------------------- TDiagramMemo

TDiagramMemo::TDiagramMemo(TdgDiagram* ADiagram) : TTransMemo(ADiagram), FDiagram(ADiagram) {
  setObjectName(QStringLiteral("InplaceMemo"));
  hide();
  connect(this, &QPlainTextEdit::textChanged, this, [this] { UpdatePosition(); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdatePosition(); });
}

void TDiagramMemo::LoadFromCell(TTextCell* ACell) {
  if (!ACell) return;
  setLineWrapMode(ACell->WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  QTextOption Option = document()->defaultTextOption();
  Option.setAlignment(QtAlignment(ACell->Alignment()));
  document()->setDefaultTextOption(Option);
  setPlainText(ACell->Text());
  TFont Font;
  Font.Assign(ACell->Font());
  Font.SetSize(RoundHalfEven(Font.Size() * FDiagram->ZoomRatio()));
  setFont(Font.ToQFont(CanvasDpi(FDiagram)));
  QPalette P = palette();
  P.setColor(QPalette::Text, ColorToQColor(Font.Color()));
  setPalette(P);
}

int TDiagramMemo::TextPixelHeight(int ATextWidth) const {
  // Laid out as the edit box lays out its blocks, without waiting for it to
  // be shown and resized.
  const QTextOption Base = document()->defaultTextOption();
  const bool Wrap = lineWrapMode() != QPlainTextEdit::NoWrap;
  double Height = 0;
  for (QTextBlock B = document()->begin(); B.isValid(); B = B.next()) {
    QTextLayout Layout(B.text(), font());
    QTextOption Option = Base;
    Option.setWrapMode(Wrap ? wordWrapMode() : QTextOption::NoWrap);
    Layout.setTextOption(Option);
    Layout.beginLayout();
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
      Line.setLeadingIncluded(true);
      Line.setLineWidth(Wrap ? qMax(1, ATextWidth - cursorWidth()) : 1e7);
      Height += Line.height();
    }
    Layout.endLayout();
  }
  if (Height <= 0) Height = QFontMetricsF(font()).lineSpacing();
  return static_cast<int>(std::ceil(Height));
}

QRect TDiagramMemo::PlacedRect() const {
  TDiagramControl* Control = FCell ? FCell->DControl() : nullptr;
  if (!Control || Control->Diagram() != FDiagram) return {};
  const TSquare R = FDiagram->ClientToCanvas(ShownCellRect(FCell));
  const int Left = RoundToPixel(R.Left);
  const int Right = RoundToPixel(R.Right);
  const int TextWidth = qMax(1, Right - Left + 1);
  const int W = TextWidth + 2 * MarginX;
  const int H = TextPixelHeight(TextWidth);
  int Top;
  switch (FCell->VertAlign()) {
    case vaBottom:
      Top = RoundToPixel(R.Bottom) - H - 2 * MarginY;
      break;
    case vaCenter:
      Top = RoundToPixel((R.Top + R.Bottom) / 2 - H / 2.0) - MarginY;
      break;
    default:
      Top = RoundToPixel(R.Top);
      break;
  }
  const QPoint O = FDiagram->ClientOrigin();
  return QRect(O.x() + Left - MarginX, O.y() + Top, W, H + 2 * MarginY);
}

void TDiagramMemo::UpdatePosition() {
  if (FKeepPosition) return;
  const QRect R = PlacedRect();
  if (R.isEmpty()) return;
  if (geometry() != R) setGeometry(R);
  // Everything fits: the text never stays scrolled away.
  verticalScrollBar()->setValue(0);
}

void TDiagramMemo::keyPressEvent(QKeyEvent* Event) {
  const Qt::KeyboardModifiers Mods = Event->modifiers();
  const int Key = Event->key();
  TdgDiagram* D = FDiagram;
  if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) {
    Event->accept();
    TTextCell* Cell = FCell;
    TDiagramControl* Control = Cell ? Cell->DControl() : nullptr;
    if (!Control) return;
    const bool Forward = Key == Qt::Key_Tab && !(Mods & Qt::ShiftModifier);
    TTextCell* Next = Control->SelectNextCell(Cell, Forward);
    if (Next && Next != Cell) {
      D->CloseEditor(true);
      // A closing handler may have taken the control or the cell away.
      if (D->HoldsTextCell(Control, Next)) D->EditTextCell(Next);
    }
    return;
  }
  if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && (Mods & Qt::ControlModifier)) {
    Event->accept();
    D->CloseEditor(true);
    return;
  }
  if (Key == Qt::Key_Escape) {
    Event->accept();
    D->CloseEditor(false);
    return;
  }
  QPlainTextEdit::keyPressEvent(Event);
  // Keys the box does not use stop here: the diagram's own keys (arrows,
  // Delete, page keys) must not act while text is typed.
  Event->accept();
}

// ---------------------------------------------------------------- TdgDiagram

bool TdgDiagram::EditingText() const {
  return FInplaceMemo && FInplaceMemo->isVisibleTo(const_cast<TdgDiagram*>(this));
}

TTextCell* TdgDiagram::EditingCell() const {
  return EditingText() ? FInplaceMemo->Cell() : nullptr;
}

void TdgDiagram::EditBlockText(TCustomDiagramBlock* ABlock) {
  EditControlText(ABlock);
}

void TdgDiagram::EditControlText(TDiagramControl* ADControl) {
  if (!ADControl || !ADControl->CanEdit()) return;
  if (auto* G = AsClass<TBaseGroupBlock>(ADControl)) {
    ADControl = FirstEditableMember(G, 0);
    if (!ADControl) return;
  }
  if (!ADControl->HasDefaultTextCell()) return;
  TTextCell* Cell = ADControl->DefaultTextCell();
  if (!Cell->Visible() || Cell->ReadOnly()) Cell = ADControl->SelectNextCell(Cell, true);
  if (Cell && Cell->Visible() && !Cell->ReadOnly()) EditTextCell(Cell);
}

void TdgDiagram::EditTextCell(TTextCell* ACell) {
  TDiagramControl* C = ACell ? ACell->DControl() : nullptr;
  if (!C || C->Diagram() != this || !C->CanEdit() || C->IsGroup() || !ACell->Visible() ||
      ACell->ReadOnly() || IsDestroying())
    return;
  if (EditingText()) {
    if (EditingCell() == ACell) return;
    // The text typed into the other cell is kept.
    CloseEditor(true);
    // A closing handler may have taken the cell or its control away.
    if (!HoldsTextCell(C, ACell)) return;
  }
  if (!FInplaceMemo)
    FInplaceMemo = FCustomDiagramMemoClass ? FCustomDiagramMemoClass(this) : new TDiagramMemo(this);
  if (!FInplaceMemo) return;
  TDiagramMemo* Memo = FInplaceMemo;
  Memo->SetKeepPosition(true);
  Memo->SetCell(ACell);
  Memo->LoadFromCell(ACell);
  if (OnOpenEditor) OnOpenEditor(this, ACell);
  if (Memo->Cell() != ACell) return;
  Memo->SetKeepPosition(false);
  Memo->UpdatePosition();
  Memo->show();
  Memo->raise();
  Memo->setFocus(Qt::OtherFocusReason);
  QTextCursor Cursor = Memo->textCursor();
  Cursor.setPosition(0);
  Memo->setTextCursor(Cursor);
  Redraw();
  if (OnEditCell) OnEditCell(this, ACell);
}

void TdgDiagram::CloseEditor(bool AUpdate) {
  TDiagramMemo* Memo = FInplaceMemo;
  if (!Memo || !Memo->Cell()) return;
  TTextCell* Cell = Memo->Cell();
  // The cell is forgotten first: what follows (the text written back, the
  // closing handler) sees no cell being edited.
  Memo->SetCell(nullptr);
  if (AUpdate) {
    Cell->SetText(Memo->Text());
    Modified();
    PushUndoStack(QStringLiteral("text edit"));
  }
  if (!IsDestroying()) {
    const bool HadFocus = Memo->hasFocus();
    Memo->hide();
    Redraw();
    if (HadFocus && isVisible()) setFocus(Qt::OtherFocusReason);
  }
  // A window that is being torn down hears nothing more of its diagram.
  const bool TearingDown = IsDestroying() || (Owner() && Owner()->IsDestroying());
  if (OnCloseEditor && !TearingDown) OnCloseEditor(this, Cell, AUpdate);
}

bool TdgDiagram::HoldsTextCell(TDiagramControl* ADControl, TTextCell* ACell) const {
  return HasDControl(ADControl) && ADControl->TextCells()->IndexOf(ACell) >= 0;
}

void TdgDiagram::UpdateEditorPosition() {
  if (EditingText()) FInplaceMemo->UpdatePosition();
}

void TdgDiagram::EditedControlLeaving(TDiagramControl* ADControl) {
  TTextCell* Cell = EditingCell();
  if (Cell && Cell->DControl() == ADControl) CloseEditor(false);
}

void TdgDiagram::FreeInplaceMemo() {
  delete FInplaceMemo;
  FInplaceMemo = nullptr;
}

void TdgDiagram::EditingCellChanged() {
  TTextCell* Cell = EditingCell();
  if (!Cell) return;
  // The typed text stays; alignment, wrapping and font are the cell's again.
  const QString Typed = FInplaceMemo->Text();
  const QTextCursor Cursor = FInplaceMemo->textCursor();
  FInplaceMemo->SetKeepPosition(true);
  FInplaceMemo->LoadFromCell(Cell);
  FInplaceMemo->setPlainText(Typed);
  FInplaceMemo->setTextCursor(Cursor);
  FInplaceMemo->SetKeepPosition(false);
  FInplaceMemo->UpdatePosition();
}
