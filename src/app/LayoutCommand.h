// The command line's layout: "--layout layered|force|circular|radial IN -o OUT"
// loads the diagram file IN, lays out its blocks and saves the result to OUT.
#pragma once

#include <QStringList>

class QTextStream;

// Args: the arguments after the program's name, from "--layout" on. Needs a
// running QApplication (the editor is a widget; no window is shown).
// 0 when OUT was written; otherwise a message on stderr and 2 for wrong
// arguments, 1 for a file that cannot be read, laid out or written.
int RunLayoutCommand(const QStringList& Args);
// The same, with the messages going to AErr.
int RunLayoutCommand(const QStringList& Args, QTextStream& AErr);
