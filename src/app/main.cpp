#include "app/fMain.h"
#include "platform/Application.h"

#include <QCoreApplication>

#if defined(__SANITIZE_ADDRESS__)
// Qt's D-Bus thread leaves a read buffer of libdbus behind when the program
// ends, which we have no way to free. Without this, every normal end of a
// sanitizer build would fail its leak check.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
  TApplication Application(argc, argv);
  TForm1 Form1;
  Form1.show();
  // A file named on the command line is opened at start.
  Form1.OpenCommandLine(QCoreApplication::arguments());
  return Application.exec();
}
