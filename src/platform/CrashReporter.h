// The crash reporter: when an exception escapes the event loop or a fatal
// signal arrives, it writes a bug report to "bugreport.txt" (and, for an
// exception, a screenshot beside it), then asks the user whether to send it,
// continue, restart or close.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class TApplication;

// What the user chose in the crash dialog.
enum TCrashAction { caContinue, caRestart, caClose };

// The buttons of the crash dialog.
enum TCrashButton { cbSend, cbShow, cbContinue, cbRestart, cbClose };

struct TCrashReporterSettings {
  QString MailAddress;         // recipient of "send"; empty lets the user fill it in
  QString ReportDirectory;     // empty: QStandardPaths::AppDataLocation
  bool Screenshot = true;      // save "screenshot.png" beside the report
  int MaxReportSize = 100000;  // bytes "bugreport.txt" may hold; <= 0 means the default

  bool operator==(const TCrashReporterSettings&) const = default;
};

// The dialog shown for one report. Continue, restart and close end it with
// that action; send and show leave it open. A screenshot, when there is one,
// is offered for the mail (ScreenshotBox, checked at first).
class TCrashDialog : public QDialog {
 public:
  TCrashDialog(QString Report, QString Summary, bool CanContinue, QString Screenshot = {},
               QWidget* Parent = nullptr);

  QPushButton* Button(TCrashButton Which) const { return FButtons[Which]; }
  // Hidden when no screenshot is offered.
  QCheckBox* ScreenshotBox() const { return FScreenshotBox; }
  // The path of the screenshot offered; empty when none is.
  const QString& Screenshot() const { return FScreenshot; }
  QPlainTextEdit* ReportView() const { return FReportView; }
  // Shown when no mail program could be started.
  QLabel* SendFailedLabel() const { return FSendFailed; }
  const QString& Report() const { return FReport; }
  const QString& Summary() const { return FSummary; }
  bool CanContinue() const { return FCanContinue; }
  // The chosen action; before a choice, what closing the window would mean.
  TCrashAction Action() const { return FAction; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void Finish(TCrashAction Action);
  void ToggleReport();

  QString FReport;
  QString FSummary;
  bool FCanContinue;
  QString FScreenshot;
  TCrashAction FAction;
  QPlainTextEdit* FReportView = nullptr;
  QCheckBox* FScreenshotBox = nullptr;
  QLabel* FSendFailed = nullptr;
  QPushButton* FButtons[cbClose + 1] = {};
};

class TCrashReporter {
 public:
  // Asked instead of exec()'ing the dialog when set; it may click buttons.
  using TDialogHook = std::function<void(TCrashDialog& Dialog)>;

  static constexpr const char* PendingReportVariable = "CORVANE_CRASH_REPORT";
  static constexpr const char* ReportFileName = "bugreport.txt";
  static constexpr const char* ScreenshotFileName = "screenshot.png";
  static constexpr const char* ReportMarker = "=== Bug report ===";
  static constexpr int DefaultMaxReportSize = 100000;
  static constexpr int MaxMailUrlLength = 8000;

  static TCrashReporter& Instance();

  // Reads the settings from QSettings and installs the fatal-signal handlers
  // (not when this process was itself started to show a pending report).
  void Install(TApplication* Application);
  bool Installed() const { return FInstalled; }

  const TCrashReporterSettings& Settings() const { return FSettings; }
  void SetSettings(const TCrashReporterSettings& Value);
  // Values under "CrashReporter/..." override the matching fields of Defaults.
  static TCrashReporterSettings ReadSettings(QSettings& Source, TCrashReporterSettings Defaults);

  // Tests turn this off: the handler then only writes the report and lets
  // the signal end the process, instead of starting the program anew.
  void SetReexecOnSignal(bool Value);
  bool ReexecOnSignal() const { return FReexecOnSignal; }

  void SetDialogHook(TDialogHook Hook) { FDialogHook = std::move(Hook); }
  // The program and arguments "restart" starts; empty: this program again.
  void SetRestartCommand(QString Program, QStringList Arguments);

  // Writes the report, saves the screenshot (when the settings ask for one)
  // and asks the user. Does not act on the answer (see PerformAction).
  TCrashAction HandleException(const QString& ClassName, const QString& Message);
  // Continue: nothing; restart: starts the program anew and quits; close:
  // quits with exit code 1. Quitting leaves the event loop, or the process
  // when no loop runs.
  void PerformAction(TCrashAction Action);

  QString BuildReport(const QString& ClassName, const QString& Message,
                      const QStringList& StackTrace) const;
  // The current thread's stack, innermost frame first, demangled; frames the
  // dynamic symbols do not name are named from the module's own symbol table
  // and placed at a source line where it has line information.
  static QStringList CurrentStackTrace(int Skip = 0);
  // A C++ symbol or type name in source form; the input when it is not mangled.
  static QString Demangle(const char* Name);

  // Appends Report to the report file, dropping whole old reports from the
  // front to stay within MaxReportSize. Returns the file's path, or an empty
  // string when it could not be written.
  QString AppendReport(const QString& Report);
  // Existing + Added, trimmed to Max bytes by dropping whole reports of
  // Existing from the front; an Added larger than Max is cut to Max.
  static QByteArray TrimReports(const QByteArray& Existing, const QByteArray& Added, qsizetype Max);

  QString ReportDirectory() const;
  QString ReportFilePath() const;
  QString ScreenshotFilePath() const;
  // Grabs the visible top-level windows into screenshot.png; false when
  // there was nothing to grab (an older screenshot.png is removed then).
  bool SaveScreenshot();

  // Screenshot: the path of a screenshot to attach as well; empty for none.
  QUrl MailUrl(const QString& Report, const QString& Summary, const QString& Screenshot) const;
  bool SendReport(const QString& Report, const QString& Summary, const QString& Screenshot);
  bool Restart();

  // When this process was started for the report of a fatal signal, shows it
  // and returns the exit code the process should end with; otherwise -1.
  static int ShowPendingReportIfAny();

 private:
  TCrashReporter() = default;
  TCrashAction ShowDialog(const QString& Report, const QString& Summary, bool CanContinue,
                          const QString& Screenshot);
  void PrepareSignalState();

  TCrashReporterSettings FSettings;
  TDialogHook FDialogHook;
  QString FRestartProgram;
  QStringList FRestartArguments;
  bool FReexecOnSignal = true;
  bool FInstalled = false;
  bool FHandling = false;
};
