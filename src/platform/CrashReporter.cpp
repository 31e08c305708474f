#include "platform/CrashReporter.h"

#include "platform/Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <QVBoxLayout>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int LabelWidth = 18;
constexpr int MaxFrames = 128;
constexpr const char* TraceHeading = "stack trace:";
constexpr const char* TruncationNote = "\n[... report truncated]\n";

QString Tr(const char* Text) {
  return QCoreApplication::translate("TCrashReporter", Text);
}

// "name              : "
QString Label(const char* Name) {
  return QString::fromLatin1(Name).leftJustified(LabelWidth) + QStringLiteral(": ");
}

// Continuation lines are indented so that no line of a value can pass for the
// start of a report.
QString Indented(QString Value) {
  Value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Value.replace(QLatin1Char('\n'), QStringLiteral("\n") + QString(LabelWidth + 2, u' '));
}

QString ProgramPath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString OperatingSystem() {
  return QStringLiteral("%1 (%2 %3, %4)")
      .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
           QSysInfo::currentCpuArchitecture());
}

const char* SignalName(int Signal) {
  switch (Signal) {
    case SIGSEGV:
      return "SIGSEGV (segmentation fault)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (arithmetic exception)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (abort)";
    default:
      return "unknown signal";
  }
}

// Where an address of a module lies in the source: function, offset into it
// and, when the module carries line information, file and line.
struct TSourcePlace {
  QString Function;
  quint64 Offset = 0;
  QString File;
  int Line = 0;
};

// Names addresses from the symbol tables and debug information of module
// files. The stack walker only knows the dynamic symbol table, which holds
// none of the program's own functions. Works on the files alone, so a trace
// recorded by a crashed process can be read by the next one; never used
// inside a signal handler (it allocates and opens files).
class TSymbolizer {
 public:
  TSymbolizer() = default;
  TSymbolizer(const TSymbolizer&) = delete;
  TSymbolizer& operator=(const TSymbolizer&) = delete;
  ~TSymbolizer() {
    for (const TModule& Module : std::as_const(FModules))
      if (Module.Session) dwfl_end(Module.Session);
  }

  // Address: as the stack walker gives it, relative to the module's own
  // (unrelocated) addresses; a return address unless it is Exact (the
  // instruction that faulted).
  std::optional<TSourcePlace> Find(const QByteArray& Module, quint64 Address, bool Exact) {
    Dwfl_Module* Found = ModuleNamed(Module);
    if (!Found || Address == 0) return std::nullopt;
    // A return address may already lie in the next function or line: look
    // up the call instruction before it.
    const quint64 Call = Exact ? Address : Address - 1;
    GElf_Off Offset = 0;
    GElf_Sym Symbol;
    const char* Name =
        dwfl_module_addrinfo(Found, Call, &Offset, &Symbol, nullptr, nullptr, nullptr);
    if (!Name || !*Name) return std::nullopt;
    TSourcePlace Place;
    Place.Function = TCrashReporter::Demangle(Name);
    Place.Offset = Offset + (Address - Call);
    Dwarf_Addr LineStart = 0;
    int Line = 0;
    const char* File = nullptr;
    if (Dwfl_Line* Source = dwfl_module_getsrc(Found, Call))
      File = dwfl_lineinfo(Source, &LineStart, &Line, nullptr, nullptr, nullptr);
    // A line that starts before the function belongs to some other code
    // (start-up code without line information finds its neighbour's).
    if (File && LineStart >= Call - Offset) {
      Place.File = QFile::decodeName(File);
      Place.Line = Line;
    }
    return Place;
  }

 private:
  struct TModule {
    Dwfl* Session = nullptr;
    Dwfl_Module* Module = nullptr;
  };

  Dwfl_Module* ModuleNamed(const QByteArray& Name) {
    auto It = FModules.find(Name);
    if (It == FModules.end()) It = FModules.insert(Name, Open(Name));
    return It->Module;
  }

  // One session per module, each placed at 0, where the stack walker's
  // offsets count from.
  static TModule Open(const QByteArray& Name) {
    static const Dwfl_Callbacks Callbacks = {dwfl_build_id_find_elf, dwfl_standard_find_debuginfo,
                                             dwfl_offline_section_address, nullptr};
    TModule Result;
    Result.Session = dwfl_begin(&Callbacks);
    if (!Result.Session) return Result;
    dwfl_report_begin(Result.Session);
    Result.Module =
        dwfl_report_elf(Result.Session, Name.constData(), FilePath(Name).constData(), -1, 0, true);
    dwfl_report_end(Result.Session, nullptr, nullptr);
    return Result;
  }

  // The stack walker names the program by the first word of its command
  // line, which may be relative to a directory the program has left since.
  static QByteArray FilePath(const QByteArray& Name) {
    QFile CommandLine(QStringLiteral("/proc/self/cmdline"));
    if (CommandLine.open(QIODevice::ReadOnly)) {
      const QByteArray Program = CommandLine.read(4096).split('\0').value(0);
      if (!Program.isEmpty() && Program == Name) return "/proc/self/exe";
    }
    return Name;
  }

  QHash<QByteArray, TModule> FModules;
};

// One line of backtrace_symbols ("module(symbol+0x1f) [0x7f...]") in readable
// form. Frames the stack walker could not name ("module(+0x4711)") are looked
// up in the module's own symbols and line information. Faulted: the address
// of the instruction that faulted, which is no return address.
QString FormatFrame(int Index, const QByteArray& Raw, TSymbolizer& Symbolizer,
                    quint64 Faulted = 0) {
  const QString Number = QStringLiteral("  #%1 ").arg(Index);
  const qsizetype Open = Raw.indexOf('(');
  const qsizetype Close = Raw.lastIndexOf(')');
  if (Open < 0 || Close < Open) return Number + QString::fromLocal8Bit(Raw.trimmed());
  const QByteArray ModuleName = Raw.left(Open);
  const QString Module = QString::fromLocal8Bit(ModuleName);
  const QByteArray Inside = Raw.mid(Open + 1, Close - Open - 1);
  const QString Address = QString::fromLatin1(Raw.mid(Close + 1).trimmed());
  const qsizetype Plus = Inside.lastIndexOf('+');
  const QByteArray Symbol = Plus >= 0 ? Inside.left(Plus) : Inside;
  const QString Offset = Plus >= 0 ? QString::fromLatin1(Inside.mid(Plus)) : QString();
  if (Symbol.isEmpty()) {
    bool Ok = false;
    const quint64 ModuleAddress = Inside.mid(Plus + 1).toULongLong(&Ok, 16);
    const bool Exact = Faulted != 0 && Address == QStringLiteral("[0x%1]").arg(Faulted, 0, 16);
    const std::optional<TSourcePlace> Place =
        Ok ? Symbolizer.Find(ModuleName, ModuleAddress, Exact) : std::nullopt;
    if (!Place) return Number + Module + Offset + QLatin1Char(' ') + Address;
    QString Frame = Number + Place->Function + QStringLiteral("+0x") +
                    QString::number(Place->Offset, 16) + QStringLiteral(" in ") + Module +
                    QLatin1Char(' ') + Address;
    if (!Place->File.isEmpty())
      Frame +=
          QStringLiteral(" at ") + Place->File + QLatin1Char(':') + QString::number(Place->Line);
    return Frame;
  }
  return Number + TCrashReporter::Demangle(Symbol.constData()) + Offset + QStringLiteral(" in ") +
         Module + QLatin1Char(' ') + Address;
}

// Rewrites the raw frames a signal handler wrote into the readable form.
QByteArray FormatRawTrace(const QByteArray& Report) {
  QList<QByteArray> Lines = Report.split('\n');
  TSymbolizer Symbolizer;
  const QByteArray CounterLabel = Label("program counter").toLatin1() + "0x";
  quint64 Faulted = 0;
  bool InTrace = false;
  int Frame = 0;
  for (QByteArray& Line : Lines) {
    if (!InTrace) {
      if (Line.startsWith(CounterLabel))
        Faulted = Line.mid(CounterLabel.size()).toULongLong(nullptr, 16);
      InTrace = Line == TraceHeading;
      continue;
    }
    if (Line.isEmpty()) break;
    if (Line.startsWith("  #")) {
      ++Frame;
      continue;
    }
    Line = FormatFrame(Frame++, Line, Symbolizer, Faulted).toUtf8();
  }
  return Lines.join('\n');
}

bool IsReportStart(const QByteArray& Content, qsizetype Pos) {
  return Pos == 0 || Content.at(Pos - 1) == '\n';
}

qsizetype LastReportStart(const QByteArray& Content) {
  qsizetype Pos = Content.lastIndexOf(TCrashReporter::ReportMarker);
  while (Pos > 0 && !IsReportStart(Content, Pos))
    Pos = Content.lastIndexOf(TCrashReporter::ReportMarker, Pos - 1);
  return Pos;
}

// Cuts Text to at most Max bytes without splitting a UTF-8 sequence.
QByteArray CutUtf8(const QByteArray& Text, qsizetype Max) {
  if (Text.size() <= Max) return Text;
  qsizetype Size = Max;
  while (Size > 0 && (static_cast<unsigned char>(Text.at(Size)) & 0xC0) == 0x80) --Size;
  return Text.left(Size);
}

qsizetype EffectiveMax(int Max) {
  return Max > 0 ? Max : TCrashReporter::DefaultMaxReportSize;
}

void Quit(int ExitCode) {
  if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0)
    QCoreApplication::exit(ExitCode);
  else
    std::exit(ExitCode);
}

// ---- Fatal signals -------------------------------------------------------
// Everything the handler needs is prepared here beforehand: it may only call
// async-signal-safe functions.

struct TSignalState {
  std::string ReportPath;
  std::vector<std::string> Directories;  // the report's directory and its parents, outermost first
  std::string ScreenshotPath;
  int SpareFd = -1;          // given up so that the report can be opened when no descriptor is left
  std::string Head;          // marker line and the time label
  std::string ProgramLines;  // program line and the process id label
  std::string SignalLabel;
  std::string AddressLabel;
  std::string CounterLabel;
  std::string Tail;  // Qt version, OS and the trace heading
  bool Reexec = true;
  std::vector<std::string> ArgStore;
  std::vector<std::string> EnvStore;
  std::vector<char*> Argv;
  std::vector<char*> Envp;
};

TSignalState* GSignalState = nullptr;
// The handlers run on this stack until the process is gone, exit handlers
// included: it has static storage and nothing to destroy, so it is never freed.
alignas(16) char GAltStack[256 * 1024];
volatile sig_atomic_t GInSignalHandler = 0;

void WriteAll(int Fd, const char* Text, size_t Size) {
  while (Size > 0) {
    const ssize_t Written = write(Fd, Text, Size);
    if (Written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Text += Written;
    Size -= static_cast<size_t>(Written);
  }
}

void WriteString(int Fd, const std::string& Text) {
  WriteAll(Fd, Text.data(), Text.size());
}
void WriteText(int Fd, const char* Text) {
  WriteAll(Fd, Text, strlen(Text));
}

void WriteNumber(int Fd, unsigned long long Value, unsigned Base, int MinDigits) {
  char Buffer[32];
  char* End = Buffer + sizeof Buffer;
  char* P = End;
  do {
    *--P = "0123456789abcdef"[Value % Base];
    Value /= Base;
    --MinDigits;
  } while ((Value != 0 || MinDigits > 0) && P > Buffer);
  WriteAll(Fd, P, static_cast<size_t>(End - P));
}

// "yyyy-MM-dd HH:mm:ss UTC", computed without the (unsafe) time library.
void WriteUtcTime(int Fd) {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  const long long Seconds = Now.tv_sec > 0 ? Now.tv_sec : 0;
  const long long Days = Seconds / 86400 + 719468;
  const long long OfDay = Seconds % 86400;
  const long long Era = Days / 146097;
  const long long DayOfEra = Days - Era * 146097;
  const long long YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const long long DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const long long MonthIndex = (5 * DayOfYear + 2) / 153;
  const long long Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
  const long long Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
  const long long Year = YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0);
  WriteNumber(Fd, Year, 10, 4);
  WriteText(Fd, "-");
  WriteNumber(Fd, Month, 10, 2);
  WriteText(Fd, "-");
  WriteNumber(Fd, Day, 10, 2);
  WriteText(Fd, " ");
  WriteNumber(Fd, OfDay / 3600, 10, 2);
  WriteText(Fd, ":");
  WriteNumber(Fd, OfDay / 60 % 60, 10, 2);
  WriteText(Fd, ":");
  WriteNumber(Fd, OfDay % 60, 10, 2);
  WriteText(Fd, " UTC");
}

// The instruction the signal interrupted; 0 where unknown.
uintptr_t ProgramCounter(const void* Context) {
  if (!Context) return 0;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(Context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(static_cast<const ucontext_t*>(Context)->uc_mcontext.pc);
#else
  return 0;
#endif
}

void FatalSignalHandler(int Signal, siginfo_t* Info, void* Context) {
  if (GInSignalHandler) {
    // Another thread is writing the report; it ends the process.
    for (;;) pause();
  }
  GInSignalHandler = 1;
  const TSignalState* State = GSignalState;
  if (State) {
    // Nothing is created before there is a report to write.
    if (State->SpareFd >= 0) close(State->SpareFd);
    for (const std::string& Directory : State->Directories) mkdir(Directory.c_str(), 0777);
    const int Fd = open(State->ReportPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (Fd >= 0) {
      WriteString(Fd, State->Head);
      WriteUtcTime(Fd);
      WriteText(Fd, "\n");
      WriteString(Fd, State->ProgramLines);
      WriteNumber(Fd, static_cast<unsigned long long>(getpid()), 10, 1);
      WriteText(Fd, "\n");
      WriteString(Fd, State->SignalLabel);
      WriteText(Fd, SignalName(Signal));
      WriteText(Fd, "\n");
      if (Info && Signal != SIGABRT && Info->si_code > 0) {
        // si_code > 0: raised by the kernel for a fault, so si_addr is meaningful.
        WriteString(Fd, State->AddressLabel);
        WriteText(Fd, "0x");
        WriteNumber(Fd, reinterpret_cast<uintptr_t>(Info->si_addr), 16, 1);
        WriteText(Fd, "\n");
        // The frame at this address is the faulting instruction itself.
        if (const uintptr_t Counter = ProgramCounter(Context)) {
          WriteString(Fd, State->CounterLabel);
          WriteText(Fd, "0x");
          WriteNumber(Fd, Counter, 16, 1);
          WriteText(Fd, "\n");
        }
      }
      WriteString(Fd, State->Tail);
      // backtrace() and backtrace_symbols_fd() are not async-signal-safe:
      // they take the dynamic loader's lock, so a fault inside the loader
      // would hang here. They allocate nothing once the unwinder is loaded
      // (PrepareSignalState loads it); that much risk is accepted. Naming
      // the frames is not: they stay raw here ("module(+0x4711)"), and the
      // process started for the report names them from the module files.
      void* Frames[MaxFrames];
      const int Count = backtrace(Frames, MaxFrames);
      if (Count > 1) backtrace_symbols_fd(Frames + 1, Count - 1, Fd);  // without this handler
      WriteText(Fd, "\n");
      close(Fd);
    }
    // No screenshot can be taken here; one left from an earlier report must
    // not pass for this one's.
    unlink(State->ScreenshotPath.c_str());
    // The fatal signals stay blocked across exec; the new process unblocks them.
    if (State->Reexec) execve("/proc/self/exe", State->Argv.data(), State->Envp.data());
  }
  // Let the default action end the process once this handler returns.
  signal(Signal, SIG_DFL);
  raise(Signal);
}

void UnblockFatalSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  for (int Signal : FatalSignals) sigaddset(&Set, Signal);
  sigprocmask(SIG_UNBLOCK, &Set, nullptr);
}

// The report the handler of a crashed process appended to Path: its trace is
// made readable and the file trimmed, both of which the handler could not do.
QString FinishPendingReport(const QString& Path, qsizetype Max) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadWrite))
    return Tr("The bug report could not be read from %1.").arg(Path);
  QByteArray Content = File.readAll();
  const qsizetype Start = LastReportStart(Content);
  if (Start < 0) return Tr("No bug report was found in %1.").arg(Path);
  const QByteArray Report = FormatRawTrace(Content.mid(Start));
  Content.truncate(Start);
  const QByteArray NewContent = TCrashReporter::TrimReports(Content, Report, Max);
  File.seek(0);
  File.write(NewContent);
  File.resize(NewContent.size());
  return QString::fromUtf8(NewContent.mid(LastReportStart(NewContent)));
}

QString SignalSummary(const QString& Report) {
  const QString Prefix = Label("signal");
  for (const QString& Line : Report.split(QLatin1Char('\n')))
    if (Line.startsWith(Prefix)) return Line.mid(Prefix.size());
  return {};
}

}  // namespace

// ---- Dialog ----------------------------------------------------------------

TCrashDialog::TCrashDialog(QString Report, QString Summary, bool CanContinue, QString Screenshot,
                           QWidget* Parent)
    : QDialog(Parent),
      FReport(std::move(Report)),
      FSummary(std::move(Summary)),
      FCanContinue(CanContinue),
      FScreenshot(std::move(Screenshot)),
      FAction(CanContinue ? caContinue : caClose) {
  setWindowTitle(QCoreApplication::applicationName());

  auto* Icon = new QLabel;
  const int IconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  Icon->setPixmap(style()
                      ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                      .pixmap(IconSize, IconSize));
  Icon->setAlignment(Qt::AlignTop);

  auto* Text = new QLabel(Tr("An error occurred in the application."));
  QFont Bold = Text->font();
  Bold.setBold(true);
  Text->setFont(Bold);
  auto* SummaryLabel = new QLabel(FSummary.left(500));
  SummaryLabel->setWordWrap(true);
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SummaryLabel->setVisible(!FSummary.isEmpty());

  auto* TextColumn = new QVBoxLayout;
  TextColumn->addWidget(Text);
  TextColumn->addWidget(SummaryLabel);
  TextColumn->addStretch();
  auto* Top = new QHBoxLayout;
  Top->addWidget(Icon);
  Top->addSpacing(8);
  Top->addLayout(TextColumn, 1);

  FReportView = new QPlainTextEdit(FReport);
  FReportView->setReadOnly(true);
  FReportView->setLineWrapMode(QPlainTextEdit::NoWrap);
  FReportView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FReportView->setVisible(false);

  FScreenshotBox = new QCheckBox(Tr("&Attach screenshot"));
  FScreenshotBox->setToolTip(QDir::toNativeSeparators(FScreenshot));
  FScreenshotBox->setChecked(!FScreenshot.isEmpty());
  FScreenshotBox->setVisible(!FScreenshot.isEmpty());

  // Every accelerator letter is used once, "&Hide bug report" included.
  static const char* const Captions[] = {
      QT_TRANSLATE_NOOP("TCrashReporter", "S&end bug report"),
      QT_TRANSLATE_NOOP("TCrashReporter", "&Show bug report"),
      QT_TRANSLATE_NOOP("TCrashReporter", "&Continue application"),
      QT_TRANSLATE_NOOP("TCrashReporter", "&Restart application"),
      QT_TRANSLATE_NOOP("TCrashReporter", "C&lose application")};
  auto* Buttons = new QHBoxLayout;
  for (int I = cbSend; I <= cbClose; ++I) {
    FButtons[I] = new QPushButton(Tr(Captions[I]));
    if (I == cbContinue) Buttons->addStretch();
    Buttons->addWidget(FButtons[I]);
  }
  FButtons[cbContinue]->setEnabled(FCanContinue);
  FButtons[FCanContinue ? cbContinue : cbRestart]->setDefault(true);

  FSendFailed = new QLabel;
  FSendFailed->setWordWrap(true);
  FSendFailed->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FSendFailed->setVisible(false);

  connect(FButtons[cbSend], &QPushButton::clicked, this, [this] {
    TCrashReporter& Reporter = TCrashReporter::Instance();
    const bool Sent = Reporter.SendReport(FReport, FSummary,
                                          FScreenshotBox->isChecked() ? FScreenshot : QString());
    FSendFailed->setText(Tr("No mail program could be started. The bug report is saved in %1.")
                             .arg(QDir::toNativeSeparators(Reporter.ReportFilePath())));
    FSendFailed->setVisible(!Sent);
  });
  connect(FButtons[cbShow], &QPushButton::clicked, this, [this] { ToggleReport(); });
  connect(FButtons[cbContinue], &QPushButton::clicked, this, [this] { Finish(caContinue); });
  connect(FButtons[cbRestart], &QPushButton::clicked, this, [this] { Finish(caRestart); });
  connect(FButtons[cbClose], &QPushButton::clicked, this, [this] { Finish(caClose); });

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Top);
  Layout->addWidget(FReportView, 1);
  Layout->addWidget(FScreenshotBox);
  Layout->addWidget(FSendFailed);
  Layout->addLayout(Buttons);
  Text->setMinimumWidth(360);
}

void TCrashDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FButtons[FCanContinue ? cbContinue : cbRestart]->setFocus();
}

void TCrashDialog::reject() {
  Finish(FCanContinue ? caContinue : caClose);
}

void TCrashDialog::Finish(TCrashAction Action) {
  FAction = Action;
  done(QDialog::Accepted);
}

void TCrashDialog::ToggleReport() {
  const bool Show = FReportView->isHidden();
  FReportView->setVisible(Show);
  FButtons[cbShow]->setText(Show ? Tr("&Hide bug report") : Tr("&Show bug report"));
  // Grow or shrink about the same centre, staying on the screen.
  const QPoint Centre = geometry().center();
  if (Show)
    resize(qMax(width(), 760), qMax(height(), 520));
  else
    resize(width(), minimumSizeHint().height());
  if (!isVisible() || !screen()) return;
  const QRect Available = screen()->availableGeometry();
  QRect Frame = frameGeometry();
  Frame.moveCenter(Centre);
  Frame.moveRight(qMin(Frame.right(), Available.right()));
  Frame.moveBottom(qMin(Frame.bottom(), Available.bottom()));
  Frame.moveLeft(qMax(Frame.left(), Available.left()));
  Frame.moveTop(qMax(Frame.top(), Available.top()));
  move(Frame.topLeft());
}

// ---- Reporter --------------------------------------------------------------

TCrashReporter& TCrashReporter::Instance() {
  static TCrashReporter Reporter;
  return Reporter;
}

TCrashReporterSettings TCrashReporter::ReadSettings(QSettings& Source,
                                                    TCrashReporterSettings Defaults) {
  Source.beginGroup(QStringLiteral("CrashReporter"));
  if (Source.contains(QStringLiteral("MailAddress")))
    Defaults.MailAddress = Source.value(QStringLiteral("MailAddress")).toString();
  if (Source.contains(QStringLiteral("ReportDirectory")))
    Defaults.ReportDirectory = Source.value(QStringLiteral("ReportDirectory")).toString();
  if (Source.contains(QStringLiteral("Screenshot")))
    Defaults.Screenshot = Source.value(QStringLiteral("Screenshot")).toBool();
  if (Source.contains(QStringLiteral("MaxReportSize"))) {
    bool Ok = false;
    const int Value = Source.value(QStringLiteral("MaxReportSize")).toInt(&Ok);
    if (Ok) Defaults.MaxReportSize = Value;
  }
  Source.endGroup();
  return Defaults;
}

void TCrashReporter::Install(TApplication* Application) {
  QSettings Stored;
  FSettings = ReadSettings(Stored, FSettings);
  if (FInstalled) {
    PrepareSignalState();
    return;
  }
  FInstalled = true;
  // A process started to show a crash report must not start itself again.
  if (qEnvironmentVariableIsSet(PendingReportVariable)) return;

  PrepareSignalState();
  // The default report directory follows the application's names.
  if (Application) {
    QObject::connect(Application, &QCoreApplication::applicationNameChanged, Application,
                     [this] { PrepareSignalState(); });
    QObject::connect(Application, &QCoreApplication::organizationNameChanged, Application,
                     [this] { PrepareSignalState(); });
  }

  stack_t Stack{};
  Stack.ss_sp = GAltStack;
  Stack.ss_size = sizeof GAltStack;
  sigaltstack(&Stack, nullptr);

  struct sigaction Action {};
  Action.sa_sigaction = FatalSignalHandler;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&Action.sa_mask);
  for (int Signal : FatalSignals) sigaddset(&Action.sa_mask, Signal);
  for (int Signal : FatalSignals) sigaction(Signal, &Action, nullptr);
}

void TCrashReporter::PrepareSignalState() {
  if (!FInstalled || qEnvironmentVariableIsSet(PendingReportVariable)) return;
  auto* State = new TSignalState;
  State->ReportPath = QFile::encodeName(ReportFilePath()).toStdString();
  State->ScreenshotPath = QFile::encodeName(ScreenshotFilePath()).toStdString();
  for (QString Directory = QDir(ReportDirectory()).absolutePath();
       !Directory.isEmpty() && !QDir(Directory).isRoot(); Directory = QFileInfo(Directory).path())
    State->Directories.insert(State->Directories.begin(),
                              QFile::encodeName(Directory).toStdString());
  State->SpareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  State->Head = (QString::fromLatin1(ReportMarker) + QLatin1Char('\n') + Label("date/time"))
                    .toUtf8()
                    .toStdString();
  State->ProgramLines = (Label("program") + ProgramPath() + QLatin1Char('\n') + Label("process id"))
                            .toUtf8()
                            .toStdString();
  State->SignalLabel = Label("signal").toStdString();
  State->AddressLabel = Label("fault address").toStdString();
  State->CounterLabel = Label("program counter").toStdString();
  State->Tail = (Label("Qt version") + QString::fromLatin1(qVersion()) + QLatin1Char('\n') +
                 Label("operating system") + OperatingSystem() + QStringLiteral("\n\n") +
                 QString::fromLatin1(TraceHeading) + QLatin1Char('\n'))
                    .toUtf8()
                    .toStdString();
  State->Reexec = FReexecOnSignal;

  QStringList Arguments =
      QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
  if (Arguments.isEmpty()) Arguments << ProgramPath();
  for (const QString& Argument : Arguments)
    State->ArgStore.push_back(QFile::encodeName(Argument).toStdString());
  const std::string Prefix = std::string(PendingReportVariable) + '=';
  for (char** Entry = environ; Entry && *Entry; ++Entry)
    if (strncmp(*Entry, Prefix.c_str(), Prefix.size()) != 0) State->EnvStore.emplace_back(*Entry);
  State->EnvStore.push_back(Prefix + State->ReportPath);
  for (std::string& Argument : State->ArgStore) State->Argv.push_back(Argument.data());
  State->Argv.push_back(nullptr);
  for (std::string& Entry : State->EnvStore) State->Envp.push_back(Entry.data());
  State->Envp.push_back(nullptr);

  // The first backtrace() loads the unwinder; do it now rather than in the handler.
  void* Frames[4];
  backtrace(Frames, 4);

  TSignalState* Old = GSignalState;
  GSignalState = State;
  if (Old) {
    if (Old->SpareFd >= 0) close(Old->SpareFd);
    delete Old;
  }
}

void TCrashReporter::SetSettings(const TCrashReporterSettings& Value) {
  if (FSettings == Value) return;
  FSettings = Value;
  PrepareSignalState();
}

void TCrashReporter::SetReexecOnSignal(bool Value) {
  FReexecOnSignal = Value;
  if (GSignalState) GSignalState->Reexec = Value;
}

void TCrashReporter::SetRestartCommand(QString Program, QStringList Arguments) {
  FRestartProgram = std::move(Program);
  FRestartArguments = std::move(Arguments);
}

QString TCrashReporter::Demangle(const char* Name) {
  int Status = 0;
  char* Plain = abi::__cxa_demangle(Name, nullptr, nullptr, &Status);
  QString Result = Status == 0 && Plain ? QString::fromUtf8(Plain) : QString::fromUtf8(Name);
  std::free(Plain);
  return Result;
}

// Not inlined, so that Skip counts the callers' frames.
__attribute__((noinline)) QStringList TCrashReporter::CurrentStackTrace(int Skip) {
  void* Frames[MaxFrames];
  const int Count = backtrace(Frames, MaxFrames);
  QStringList Trace;
  char** Symbols = backtrace_symbols(Frames, Count);
  if (!Symbols) return Trace;
  TSymbolizer Symbolizer;
  for (int I = Skip + 1; I < Count; ++I)  // + 1: this function
    Trace << FormatFrame(I - Skip - 1, QByteArray(Symbols[I]), Symbolizer);
  std::free(Symbols);
  return Trace;
}

QString TCrashReporter::BuildReport(const QString& ClassName, const QString& Message,
                                    const QStringList& StackTrace) const {
  QString Report = QString::fromLatin1(ReportMarker) + QLatin1Char('\n');
  auto Add = [&Report](const char* Name, const QString& Value) {
    Report += Label(Name) + Indented(Value) + QLatin1Char('\n');
  };
  Add("date/time",
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")));
  Add("program", ProgramPath());
  Add("process id", QString::number(QCoreApplication::applicationPid()));
  Add("exception class", ClassName);
  Add("exception message", Message);
  Add("Qt version", QString::fromLatin1(qVersion()));
  Add("operating system", OperatingSystem());
  Report += QLatin1Char('\n') + QString::fromLatin1(TraceHeading) + QLatin1Char('\n');
  for (const QString& Frame : StackTrace) Report += Frame + QLatin1Char('\n');
  Report += QLatin1Char('\n');
  return Report;
}

QString TCrashReporter::ReportDirectory() const {
  if (!FSettings.ReportDirectory.isEmpty()) return FSettings.ReportDirectory;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString TCrashReporter::ReportFilePath() const {
  return QDir(ReportDirectory()).filePath(QString::fromLatin1(ReportFileName));
}

QString TCrashReporter::ScreenshotFilePath() const {
  return QDir(ReportDirectory()).filePath(QString::fromLatin1(ScreenshotFileName));
}

QByteArray TCrashReporter::TrimReports(const QByteArray& Existing, const QByteArray& Added,
                                       qsizetype Max) {
  if (Max <= 0) Max = DefaultMaxReportSize;
  if (Added.size() > Max) {
    const qsizetype NoteSize = qsizetype(strlen(TruncationNote));
    if (NoteSize >= Max) return CutUtf8(Added, Max);
    return CutUtf8(Added, Max - NoteSize) + TruncationNote;
  }
  if (Existing.size() + Added.size() <= Max) return Existing + Added;
  // Drop the fewest whole reports from the front that make room.
  const qsizetype Surplus = Existing.size() + Added.size() - Max;
  qsizetype Keep = Existing.size();
  for (qsizetype Pos = Existing.indexOf(ReportMarker, Surplus); Pos >= 0;
       Pos = Existing.indexOf(ReportMarker, Pos + 1)) {
    if (IsReportStart(Existing, Pos)) {
      Keep = Pos;
      break;
    }
  }
  return Existing.mid(Keep) + Added;
}

QString TCrashReporter::AppendReport(const QString& Report) {
  if (!QDir().mkpath(ReportDirectory())) return {};
  const QString Path = ReportFilePath();
  const QByteArray Added = Report.toUtf8();
  const qsizetype Max = EffectiveMax(FSettings.MaxReportSize);
  QFile File(Path);
  if (QFileInfo(Path).size() + Added.size() <= Max) {
    if (!File.open(QIODevice::WriteOnly | QIODevice::Append)) return {};
    return File.write(Added) == Added.size() ? Path : QString();
  }
  if (!File.open(QIODevice::ReadWrite)) return {};
  const QByteArray Content = TrimReports(File.readAll(), Added, Max);
  if (!File.seek(0) || File.write(Content) != Content.size() || !File.resize(Content.size()))
    return {};
  return Path;
}

bool TCrashReporter::SaveScreenshot() {
  const QString Path = ScreenshotFilePath();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QList<QWidget*> Windows;
  QRect Bounds;
  for (QWidget* Window : QApplication::topLevelWidgets()) {
    const Qt::WindowType Type = Window->windowType();
    if (!Window->isVisible() || Type == Qt::ToolTip || Type == Qt::Desktop) continue;
    Windows << Window;
    Bounds |= Window->geometry();
  }
  // A screenshot left from an earlier report must not pass for this one's.
  QFile::remove(Path);
  if (Windows.isEmpty() || Bounds.isEmpty()) return false;
  const qreal Ratio = Windows.first()->devicePixelRatioF();
  QImage Image((QSizeF(Bounds.size()) * Ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  Image.setDevicePixelRatio(Ratio);
  Image.fill(Qt::transparent);
  bool Grabbed = false;
  {
    QPainter Painter(&Image);
    for (QWidget* Window : Windows) {
      const QPixmap Shot = Window->grab();
      if (Shot.isNull()) continue;
      Painter.drawPixmap(QRect(Window->geometry().topLeft() - Bounds.topLeft(), Window->size()),
                         Shot);
      Grabbed = true;
    }
  }
  return Grabbed && QDir().mkpath(ReportDirectory()) && Image.save(Path, "PNG");
}

QUrl TCrashReporter::MailUrl(const QString& Report, const QString& Summary,
                             const QString& Screenshot) const {
  QString Intro = Tr("Please describe what you were doing when the error occurred:") +
                  QStringLiteral("\n\n\n") +
                  Tr("The bug report is saved in %1").arg(ReportFilePath()) + QLatin1Char('\n');
  if (!Screenshot.isEmpty())
    Intro += Tr("A screenshot is saved in %1").arg(Screenshot) + QLatin1Char('\n');
  Intro += Tr("Please attach these files to this mail.") + QStringLiteral("\n\n");
  QString Subject = QCoreApplication::applicationName() + Tr(" bug report");
  if (!Summary.isEmpty()) Subject += QStringLiteral(": ") + Summary.section(u'\n', 0, 0).left(120);

  const QByteArray Head = "mailto:" + QUrl::toPercentEncoding(FSettings.MailAddress, "@") +
                          "?subject=" + QUrl::toPercentEncoding(Subject) + "&body=";
  auto Encode = [&Head](const QString& Body) { return Head + QUrl::toPercentEncoding(Body); };
  QByteArray Url = Encode(Intro + Report);
  if (Url.size() > MaxMailUrlLength) {
    // Keep the longest beginning of the report that fits.
    const QString Note = QStringLiteral("\n") + Tr("[... the rest is in the bug report file]");
    qsizetype Low = 0;
    qsizetype High = Report.size();
    while (Low < High) {
      const qsizetype Middle = (Low + High + 1) / 2;
      if (Encode(Intro + Report.left(Middle) + Note).size() <= MaxMailUrlLength)
        Low = Middle;
      else
        High = Middle - 1;
    }
    if (Low > 0 && Report.at(Low - 1).isHighSurrogate()) --Low;
    Url = Encode(Intro + Report.left(Low) + Note);
  }
  return QUrl::fromEncoded(Url, QUrl::StrictMode);
}

bool TCrashReporter::SendReport(const QString& Report, const QString& Summary,
                                const QString& Screenshot) {
  return QDesktopServices::openUrl(MailUrl(Report, Summary, Screenshot));
}

bool TCrashReporter::Restart() {
  if (!FRestartProgram.isEmpty())
    return QProcess::startDetached(FRestartProgram, FRestartArguments);
  const QStringList Arguments =
      QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
  return QProcess::startDetached(ProgramPath(), Arguments);
}

TCrashAction TCrashReporter::ShowDialog(const QString& Report, const QString& Summary,
                                        bool CanContinue, const QString& Screenshot) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return caClose;
  // Nobody could answer a dialog on these platforms (test runs): end instead
  // of waiting forever.
  const QString Platform = QGuiApplication::platformName();
  if (!FDialogHook && (Platform == u"offscreen" || Platform == u"minimal")) {
    qWarning("%s; bug report saved in %s", qPrintable(Summary), qPrintable(ReportFilePath()));
    return caClose;
  }
  TCrashDialog Dialog(Report, Summary, CanContinue, Screenshot);
  if (FDialogHook)
    FDialogHook(Dialog);
  else
    Dialog.exec();
  return Dialog.Action();
}

TCrashAction TCrashReporter::HandleException(const QString& ClassName, const QString& Message) {
  // Errors raised while the dialog is up (a window that fails to paint
  // behind it, say) would only pile up more dialogs and reports.
  if (FHandling) return caContinue;
  FHandling = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FHandling};

  const QString Report = BuildReport(ClassName, Message, CurrentStackTrace(1));
  AppendReport(Report);
  QString Screenshot;
  if (FSettings.Screenshot && SaveScreenshot())
    Screenshot = ScreenshotFilePath();
  else
    QFile::remove(ScreenshotFilePath());  // not this report's
  const QString Summary =
      Message.isEmpty() ? ClassName : ClassName + QStringLiteral(": ") + Message;
  return ShowDialog(Report, Summary, true, Screenshot);
}

void TCrashReporter::PerformAction(TCrashAction Action) {
  switch (Action) {
    case caContinue:
      break;
    case caRestart:
      Restart();
      Quit(0);
      break;
    case caClose:
      Quit(1);
      break;
  }
}

int TCrashReporter::ShowPendingReportIfAny() {
  const QByteArray Variable = qgetenv(PendingReportVariable);
  if (Variable.isEmpty()) return -1;
  // Gone before anything can start this program again.
  qunsetenv(PendingReportVariable);
  UnblockFatalSignals();

  TCrashReporter& Reporter = Instance();
  if (QCoreApplication::instance()) {
    QSettings Stored;
    Reporter.FSettings = ReadSettings(Stored, Reporter.FSettings);
  }
  const QString Path = QFile::decodeName(Variable);
  Reporter.FSettings.ReportDirectory = QFileInfo(Path).absolutePath();
  const QString Report = FinishPendingReport(Path, EffectiveMax(Reporter.FSettings.MaxReportSize));
  // The windows went with the crashed process, and nothing could be grabbed
  // safely inside its signal handler: no screenshot to offer.
  const TCrashAction Action = Reporter.ShowDialog(Report, SignalSummary(Report), false, {});
  if (Action == caRestart) {
    Reporter.Restart();
    return 0;
  }
  return 1;
}
