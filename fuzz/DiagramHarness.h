// What the diagram fuzzers share: one application, and an editor in a window
// to load into, another to check that what was loaded saves and loads again.
#pragma once

#include "editor/dgDiagram.h"

#include <QByteArray>

// Creates the application and the editors; once, from LLVMFuzzerInitialize.
void DiagramHarnessInit();

// Loads Data (binary or text) into the editor, then paints it once. Returns
// whether it loaded. Traps when a loaded diagram does not save, or saves a
// form that does not load again, or when a failed load leaves a control behind.
bool DiagramHarnessLoad(const QByteArray& Data, bool Text);

// The libFuzzer dictionary of the diagram's text form: class, property and
// value names of the program's own classes, and the words of the syntax.
QByteArray DiagramDictionary();
