// The one way between an editor and object-stream bytes. Files, streams,
// Assign, and later undo and the clipboard all go through these functions:
// the editor is the root record (its settings), its controls are the
// children, and references between controls name the editor's owner as
// "__QZOwner___" so that they survive a window of another name.
//
// What a caller may rely on:
// - Writing never changes the editor: its name and streaming flags are back
//   as they were on every path out.
// - Reading with srReplace clears the editor first. When it fails, the
//   editor is left cleared (no control of the failed read survives), its
//   name, update counters, flags and the owner resolver are back as they
//   were, and the reader's error passes on.
// - Reading with srSettings applies the stream's settings and keeps the
//   controls (what Assign does).
// - Reading with srMerge adds the stream's controls to the editor's and
//   leaves its settings alone (the root record's are passed over). When it
//   fails, no control of the read stays and the editor is as it was.
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class TdgDiagram;

enum class TStreamForm { sfBinary, sfText };

// Which controls a snapshot carries besides the editor's settings.
enum class TSnapshotContent {
  scSettings,  // none
  scWhole,     // every control, in stacking order
  scMarked     // the controls whose names carry the clipboard prefix
};

enum class TSnapshotRead {
  srReplace,  // the stream's diagram replaces the editor's
  srSettings,  // only the settings are applied; controls stay
  srMerge      // only the controls are read, added to the editor's
};

class TStreamRecordCache;

// ACache, when given, supplies the controls' records written before (binary
// form into a QBuffer only).
void WriteDiagramSnapshot(TdgDiagram* ADiagram, QIODevice& AOut, TStreamForm AForm,
                          TSnapshotContent AContent = TSnapshotContent::scWhole,
                          TStreamRecordCache* ACache = nullptr);
QByteArray DiagramSnapshot(TdgDiagram* ADiagram, TStreamForm AForm,
                           TSnapshotContent AContent = TSnapshotContent::scWhole);

void ReadDiagramSnapshot(TdgDiagram* ADiagram, QIODevice& AIn, TStreamForm AForm,
                         TSnapshotRead AMode = TSnapshotRead::srReplace);
void ReadDiagramSnapshot(TdgDiagram* ADiagram, const QByteArray& AData, TStreamForm AForm,
                         TSnapshotRead AMode = TSnapshotRead::srReplace);

// Files hold the text form. A file is replaced only once its new contents
// are complete; a failed save leaves the old file as it was.
void SaveDiagramFile(TdgDiagram* ADiagram, const QString& AFileName);
void LoadDiagramFile(TdgDiagram* ADiagram, const QString& AFileName);
