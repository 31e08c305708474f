// The editor's undo operations, forwarded to its undo stack.
#include "editor/dgDiagram.h"
#include "persistence/DiagramUndoStack.h"

// This pushes a step named AActionName. Every method here only forwards to FUndoStack, so that
// stack's rules on order and emptiness apply unchanged.
void TdgDiagram::PushUndoStack(const QString& AActionName) {
  FUndoStack->Push(AActionName);
}

void TdgDiagram::ClearUndoStack() {
  FUndoStack->Clear();
}

void TdgDiagram::Undo() {
  FUndoStack->Undo();
}

void TdgDiagram::Redo() {
  FUndoStack->Redo();
}

bool TdgDiagram::CanUndo() const {
  return FUndoStack->CanUndo();
}

bool TdgDiagram::CanRedo() const {
  return FUndoStack->CanRedo();
}

QString TdgDiagram::NextUndoAction() const {
  return FUndoStack->NextUndoAction();
}

QString TdgDiagram::NextRedoAction() const {
  return FUndoStack->NextRedoAction();
}
