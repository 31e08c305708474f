// Copy, cut and paste of a diagram's controls through the system clipboard.
//
// The payload, under the diagram format (DiagramClipboardFormat), is the
// text form of a diagram stream whose children are the copied controls, as
// UTF-16LE characters followed by one zero character. While they are
// written, the copied controls carry the diagram's ClipboardNamePrefix in
// front of their names, so that on pasting the references among them find
// the pasted controls and not the ones they were copied from; references to
// controls that were not copied keep their plain names.
//
// The clipboard is outside input: a payload that does not read leaves the
// diagram as it was (no control of it stays, settings untouched) and the
// reader's error passes on. The TdgDiagram operations (CanCopy, CanPaste,
// CopyToClipboard, CutToClipboard, PasteFromClipboard) are defined in the
// .cpp beside these helpers.
#pragma once

#include <QByteArray>
#include <vector>

class TdgDiagram;
class TDiagramControl;

// The clipboard bytes of an object text, and back: the characters up to the
// first zero (an odd last byte is ignored; no zero: all of them).
QByteArray EncodeClipboardPayload(const QByteArray& AObjectText);
QByteArray DecodeClipboardPayload(const QByteArray& APayload);

// The text form of the selection as a copy carries it: the controls that may
// be copied, a selected group with all its members, each under its marked
// name. The controls have their own names back on every path out.
QByteArray CopySelectionText(TdgDiagram* ADiagram);

// Adds the controls of an object text to the diagram without touching its
// settings; returns them in list order. On failure nothing of the text
// stays and the error passes on.
std::vector<TDiagramControl*> MergeDiagramText(TdgDiagram* ADiagram, const QByteArray& AText);

// A paste of an object text (empty: nothing to add): merges it, names the
// marked controls after their copies where the name is free, selects what
// was pasted, steps pasted blocks off blocks they would lie on exactly,
// fires the insertion events, then Modified and the undo state "paste".
void PasteDiagramText(TdgDiagram* ADiagram, const QByteArray& AText);
