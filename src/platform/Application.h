// The application object: catches exceptions that escape event handlers and
// hands them to the crash reporter.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
 public:
  // With InstallCrashReporter, a process started for the report of a fatal
  // signal shows that report and ends here; any other installs the reporter.
  TApplication(int& argc, char** argv, bool InstallCrashReporter = true);

  bool notify(QObject* Receiver, QEvent* Event) override;
};
