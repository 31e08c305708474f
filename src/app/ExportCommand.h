// The command line's export: loads a diagram file and writes a picture of
// it, without a window.
//
//   corvane --export OUT.(png|bmp|emf|wmf|svg|pdf) [--size netto|centered|page|standard]
//           [--zoom N] IN
//
// Contract: returns the process's exit status: 0 when the picture was
// written; 1 when the diagram could not be read or the picture not
// written; 2 for bad arguments. Every failure prints one line on AErr.
#pragma once

#include <QStringList>
#include <QTextStream>

// Whether the process ends right after the command (and may leave what the
// command built to the system) or goes on.
enum class TCommandEnd { ceReturns, ceProcessExits };

// AArguments: the program's arguments, the program's name first.
int RunExportCommand(const QStringList& AArguments, QTextStream& AOut, QTextStream& AErr,
                     TCommandEnd AEnd = TCommandEnd::ceReturns);
// The usage lines of --export, for --help.
QString ExportCommandUsage();
