// The undo stack of an editor: whole snapshots of the diagram in the binary
// stream form, each taken right after an editing action and named after it.
// Undo and redo do not reverse single changes: they bring the editor to the
// snapshot next to the current one and nothing is selected afterwards. The
// result is that of clearing the editor and loading the snapshot, but controls
// whose records are unchanged stay as they are (with no events): only those
// that differ are destroyed and read again. Controls held before may be gone
// afterwards.
//
// What a caller may rely on:
// - Entry Current matches the diagram as it is; after a push it is the last.
// - At most MaxEntries entries (10, the base entry included) are kept; the
//   oldest go first.
// - A failed undo or redo leaves Current as it was and passes the error on;
//   the editor is then left cleared (never half-built).
#pragma once

#include "persistence/UndoRecordCache.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <future>
#include <memory>

class TdgDiagram;
class TPersistent;

struct TDiagramUndoItem {
  // Empty for the base entry.
  QString ActionName;
  // The diagram as the binary stream form.
  QByteArray State;
  // Free for the application; the editor never sets or reads it.
  TPersistent* Obj = nullptr;
  // Where the controls' records lie in State; null when not known.
  std::shared_ptr<const TSnapshotRecords> Records;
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

  // Checking: every push also writes the diagram without reused records and
  // raises EWriteError when the two differ (a change that moved no stamp).
  void SetVerifyReuse(bool Value) { FVerifyReuse = Value; }
  // Of the last push: how many control records were copied from the one before.
  int ReusedRecords() const { return FRecordCache.Reused(); }
  // Of the last undo or redo: how many controls were read again (all of them
  // when the editor was cleared and the whole snapshot read).
  int RestoredRecords() const { return FRestoredRecords; }

 private:
  void Restore(int AIndex);
  void RestoreWhole(const TDiagramUndoItem& AItem);
  // False, having changed nothing, when the snapshot's editor settings differ
  // from the editor's or too much changed for it to pay.
  bool RestoreChanged(const TDiagramUndoItem& AItem);

  TdgDiagram* FDiagram;
  std::deque<TDiagramUndoItem> FItems;
  int FCurrent = -1;
  int FMaxEntries = DefaultMaxEntries;
  TUndoRecordCache FRecordCache;
  bool FVerifyReuse = false;
  int FRestoredRecords = 0;
  // The next state's buffer, made and first written on another thread while
  // the user works: the first write into fresh memory costs a page fault per
  // page, tens of milliseconds for a large diagram.
  std::future<QByteArray> FSpare;
  QByteArray TakeBuffer(qsizetype ASize);
  void PrepareBuffer(qsizetype ASize);
};
