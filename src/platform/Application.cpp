#include "platform/Application.h"

#include "platform/CrashReporter.h"
#include "platform/SysUtils.h"

#include <cstdio>
#include <unistd.h>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

TApplication::TApplication(int& argc, char** argv, bool InstallCrashReporter)
    : QApplication(argc, argv) {
  if (!InstallCrashReporter) return;
  // Started only to show the report of a fatal signal: no main window follows.
  // The process ends here, before main() goes on; this object is never torn
  // down, so skip the exit handlers that would clean up behind it.
  const int ExitCode = TCrashReporter::ShowPendingReportIfAny();
  if (ExitCode >= 0) {
    std::fflush(nullptr);
    _exit(ExitCode);
  }
  TCrashReporter::Instance().Install(this);
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  QString ClassName;
  QString Message;
  try {
    return QApplication::notify(Receiver, Event);
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must go on
  } catch (const Exception& E) {
    ClassName = TCrashReporter::Demangle(typeid(E).name());
    Message = E.Message();
  } catch (const std::exception& E) {
    ClassName = TCrashReporter::Demangle(typeid(E).name());
    Message = QString::fromLocal8Bit(E.what());
  } catch (...) {
    const std::type_info* Type = abi::__cxa_current_exception_type();
    ClassName = Type ? TCrashReporter::Demangle(Type->name()) : QStringLiteral("unknown exception");
  }
  TCrashReporter& Reporter = TCrashReporter::Instance();
  Reporter.PerformAction(Reporter.HandleException(ClassName, Message));
  return false;
}
