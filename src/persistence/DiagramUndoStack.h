// The undo stack of an editor: whole snapshots of the diagram in the binary
// stream form, each taken right after an editing action and named after it.
// Undo and redo do not reverse single changes: they clear the editor and load
// the snapshot next to the current one, so controls held before are gone
// afterwards and nothing is selected.
//
// What a caller may rely on:
// - Entry Current matches the diagram as it is; after a push it is the last.
// - At most MaxEntries entries (10, the base entry included) are kept; the
//   oldest go first.
// - A failed undo or redo leaves Current as it was and passes the error on;
//   the editor is then left cleared (never half-built).
#pragma once

#include <QByteArray>
#include <QString>
#include <deque>

class TdgDiagram;
class TPersistent;

struct TDiagramUndoItem {
  // Empty for the base entry.
  QString ActionName;
  // The diagram as the binary stream form.
  QByteArray State;
  // Free for the application; the editor never sets or reads it.
  TPersistent* Obj = nullptr;
};

class TDiagramUndoStack {
 public:
  static constexpr int DefaultMaxEntries = 10;

  explicit TDiagramUndoStack(TdgDiagram* ADiagram) : FDiagram(ADiagram) {}
  TDiagramUndoStack(const TDiagramUndoStack&) = delete;
  TDiagramUndoStack& operator=(const TDiagramUndoStack&) = delete;

  TdgDiagram* Diagram() const { return FDiagram; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Null outside 0 .. Count() - 1.
  const TDiagramUndoItem* Items(int Index) const;
  TDiagramUndoItem* Items(int Index);
  // -1 when empty.
  int Current() const { return FCurrent; }
  // At least 1; fewer entries than now drops the oldest at the next push.
  int MaxEntries() const { return FMaxEntries; }
  void SetMaxEntries(int Value) { FMaxEntries = Value < 1 ? 1 : Value; }

  // Drops what redo could reach, appends the editor's snapshot under
  // AActionName and makes it current.
  void Push(const QString& AActionName);
  // Forgets every entry and makes the diagram as it is the base entry.
  void Clear();
  void Undo();
  void Redo();
  bool CanUndo() const { return FCurrent > 0 && FCurrent < Count(); }
  bool CanRedo() const { return FCurrent >= -1 && FCurrent < Count() - 1; }
  // The name of the action that Undo would reverse; empty when none.
  QString NextUndoAction() const;
  // The name of the action that Redo would repeat; empty when none.
  QString NextRedoAction() const;

 private:
  void Restore(int AIndex);

  TdgDiagram* FDiagram;
  std::deque<TDiagramUndoItem> FItems;
  int FCurrent = -1;
  int FMaxEntries = DefaultMaxEntries;
};
