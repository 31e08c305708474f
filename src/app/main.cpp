#include "app/ExportCommand.h"
#include "app/LayoutCommand.h"
#include "app/fMain.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// Qt's D-Bus thread leaves a read buffer of libdbus behind when the program
// ends, which we have no way to free. Without this, every normal end of a
// sanitizer build would fail its leak check.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
#endif

namespace {

// Commands that run without a window. Each takes the arguments and the
// output and error streams and returns the exit status.
using TCommandRun = int (*)(const QStringList&, QTextStream&, QTextStream&);
struct TCommand {
  const char* Verb;
  TCommandRun Run;
  QString (*Usage)();
};

int RunHelp(const QStringList&, QTextStream& AOut, QTextStream&);
int RunVersion(const QStringList&, QTextStream& AOut, QTextStream&) {
  AOut << "corvane " << CORVANE_VERSION << "\n";
  return 0;
}
QString NoUsage() {
  return {};
}

int RunLayout(const QStringList& AArguments, QTextStream&, QTextStream& AErr) {
  return RunLayoutCommand(AArguments.mid(1), AErr);
}
QString LayoutUsage() {
  return QStringLiteral(
      "  --layout layered|force|circular|radial IN -o OUT\n"
      "      Lays out the blocks of the diagram file IN and saves the result as OUT.\n");
}

int RunExport(const QStringList& AArguments, QTextStream& AOut, QTextStream& AErr) {
  return RunExportCommand(AArguments, AOut, AErr, TCommandEnd::ceProcessExits);
}

const TCommand Commands[] = {
    {"--export", RunExport, ExportCommandUsage},
    {"--layout", RunLayout, LayoutUsage},
    {"--help", RunHelp, NoUsage},
    {"--version", RunVersion, NoUsage},
};

int RunHelp(const QStringList&, QTextStream& AOut, QTextStream&) {
  AOut << "Usage: corvane [FILE]\n"
          "       corvane COMMAND ...\n"
          "Without a command the window opens, with FILE if one is named.\n"
          "Commands (they need no display):\n";
  for (const TCommand& C : Commands) AOut << C.Usage();
  AOut << "  --help      Shows this text.\n"
          "  --version   Shows the program's version.\n";
  return 0;
}

// The first command verb among the arguments; null when there is none.
const TCommand* FindCommand(int argc, char** argv) {
  for (int I = 1; I < argc; ++I)
    for (const TCommand& C : Commands)
      if (std::strcmp(argv[I], C.Verb) == 0 ||
          (std::strncmp(argv[I], C.Verb, std::strlen(C.Verb)) == 0 && argv[I][std::strlen(C.Verb)] == '='))
        return &C;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const TCommand* Command = FindCommand(argc, argv)) {
    // No window: no display needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication Application(argc, argv, false);
    QTextStream Out(stdout), Err(stderr);
    const int Status = Command->Run(QCoreApplication::arguments(), Out, Err);
    Out.flush();
    Err.flush();
#if !defined(__SANITIZE_ADDRESS__)
    // What a command leaves to the end of the process (see TCommandEnd) goes
    // with it; sanitizer builds free everything and check for leaks.
    std::fflush(nullptr);
    std::_Exit(Status);
#endif
    return Status;
  }
  TApplication Application(argc, argv);
  TForm1 Form1;
  Form1.show();
  // A file named on the command line is opened at start.
  Form1.OpenCommandLine(QCoreApplication::arguments());
  return Application.exec();
}
