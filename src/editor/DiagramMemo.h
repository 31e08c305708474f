// The in-place text editor: a borderless, transparent multi-line edit box
// that the diagram lays over the text cell being edited, in the cell's font
// scaled by the zoom. The diagram opens and closes it (EditTextCell,
// CloseEditor); the box itself only places itself and ends editing on its
// keys (Escape, Ctrl+Enter, Tab and Shift+Tab).
#pragma once

#include "geometry/Types.h"

#include <QPlainTextEdit>
#include <QRect>

class TdgDiagram;
class TTextCell;

// A multi-line edit box through which its parent shows: no frame, no
// background of its own, and it takes the Tab key.
class TTransMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TTransMemo(QWidget* AParent);

  // Pixels between the box's left edge and the text (and the same on the right).
  static constexpr int MarginX = 2;
  // Pixels above and below the text.
  static constexpr int MarginY = 1;
};

class TDiagramMemo : public TTransMemo {
  Q_OBJECT
 public:
  explicit TDiagramMemo(TdgDiagram* ADiagram);

  TdgDiagram* Diagram() const { return FDiagram; }
  // The cell being edited, or null.
  TTextCell* Cell() const { return FCell; }
  void SetCell(TTextCell* Value) { FCell = Value; }
  // While set, UpdatePosition does nothing (the diagram sets it while it
  // fills the box and the opening handler runs).
  bool KeepPosition() const { return FKeepPosition; }
  void SetKeepPosition(bool Value) { FKeepPosition = Value; }

  // Takes word wrap, alignment, text and font (scaled by the zoom) of the cell.
  void LoadFromCell(TTextCell* ACell);
  // The text as the cell will hold it: lines joined by line breaks.
  QString Text() const { return toPlainText(); }

  // Lays the box over the cell: as wide as the cell plus the margins, as
  // high as its text, placed by the cell's alignment and moved with the
  // cell's rotation. Nothing while KeepPosition, or without a cell whose
  // control is in a diagram.
  virtual void UpdatePosition();
  // Where UpdatePosition puts the box, in the diagram widget's pixels; an
  // empty rectangle when it would not place it.
  QRect PlacedRect() const;
  // Height in pixels of the text as it is laid out in a box placed over the
  // cell (at least one line).
  int TextPixelHeight(int ATextWidth) const;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  TdgDiagram* FDiagram;
  TTextCell* FCell = nullptr;
  bool FKeepPosition = false;
};
