/*
 * Tests for TCrashReporter, the singleton that writes crash reports to a size-limited file, shows
 * a TCrashDialog and acts on the button the user picks. Tests inside this process replace the
 * dialog with a hook that reads the dialog and clicks a button, and they cover report trimming,
 * reading settings, mail URLs, screenshots and accelerators. Fatal signals are tested by starting
 * this same binary again with "--crash-child", so that the child dies while the parent reads its
 * report file and output. With re-exec the child is started anew with the pending-report variable
 * set, shows the report through a hook that prints it, and acts on it. init and cleanup give every
 * test its own temporary directory and reset the shared reporter.
 */
#include "platform/Application.h"
#include "platform/CrashReporter.h"
#include "platform/SysUtils.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <malloc.h>
#include <sys/mman.h>
#ifdef CORVANE_TEST_XCB
#include <xcb/xcb.h>
#endif

namespace {

// The line each report starts with; tests count it to count reports and use it to find where each
// report begins.
const QByteArray Marker = TCrashReporter::ReportMarker;

// A report-shaped block of exactly Size bytes, recognisable by its tag.
QByteArray FakeReport(const QByteArray& Tag, int Size) {
  // The header is the marker followed by "\nid: Tag\n"; padding of Size - header - 1 x's plus the
  // closing newline makes the block exactly Size bytes. Size must be larger than the header.
  QByteArray Report = Marker + "\nid: " + Tag + "\n";
  Report += QByteArray(Size - Report.size() - 1, 'x');
  Report += '\n';
  return Report;
}

QByteArray ReadFile(const QString& Path) {
  QFile File(Path);
  // An unreadable or missing file reads as empty.
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void WriteFile(const QString& Path, const QByteArray& Content) {
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(File.write(Content), Content.size());
}

// The lines between "stack trace:" and the blank line after it.
QStringList TraceLines(const QString& Report) {
  const QStringList Lines = Report.split(u'\n');
  // Without a "stack trace:" line the result is empty; otherwise frames are collected until the
  // first empty line or the end of the text.
  const qsizetype Start = Lines.indexOf(QStringLiteral("stack trace:"));
  QStringList Trace;
  if (Start < 0) return Trace;
  for (qsizetype I = Start + 1; I < Lines.size() && !Lines[I].isEmpty(); ++I) Trace << Lines[I];
  return Trace;
}

QString FieldValue(const QString& Report, const QString& Name) {
  // Matches "Name", optional spaces, ": value" on a line of its own; the name is escaped, so
  // "date/time" matches literally. The first matching line wins, and a missing field gives an
  // empty string.
  const QRegularExpression Line(
      QStringLiteral("^%1 *: (.*)$").arg(QRegularExpression::escape(Name)),
      QRegularExpression::MultilineOption);
  return Line.match(Report).captured(1);
}

// The store a report of the "fault" child must point at. Not inlined, so that
// it is a frame of its own.
constexpr int FaultLine = __LINE__ + 2;
// FaultLine is the line of the store below; moving either line breaks the check of the faulting
// frame. The pointer is volatile, so the store cannot be optimised away.
__attribute__((noinline)) void CrashChildFaults(volatile int* Page) {
  *Page = 1;
}

// The frame of Function in Trace; it must be named and placed in this file.
QString FrameOf(const QStringList& Trace, const QString& Function) {
  // Exactly one frame may mention Function; zero frames or several give an empty string.
  const QStringList Frames = Trace.filter(Function);
  if (Frames.size() != 1) return {};
  // "  #N", something ending in "+0x<hex>", " in <name> [0x<hex>]", then " at
  // <path>tst_crashreporter.cpp:<line>".
  static const QRegularExpression Place(QStringLiteral(
      R"(^  #\d+ .*\+0x[0-9a-f]+ in \S+ \[0x[0-9a-f]+\] at \S*tst_crashreporter\.cpp:\d+$)"));
  return Place.match(Frames[0]).hasMatch() ? Frames[0] : QString();
}

#ifdef CORVANE_TEST_XCB
// A reply of xcb, freed with free().
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a reply that xcb allocated; a null reply, as after an error, gives an empty
// pointer.
template <class T>
TReply<T> Reply(T* Value) {
  return TReply<T>(Value, &std::free);
}

// With only_if_exists 0 the atom is created when missing; without a reply the result is
// XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
  const auto Answer = Reply(xcb_intern_atom_reply(
      Connection, xcb_intern_atom(Connection, 0, uint16_t(strlen(Name)), Name), nullptr));
  return Answer ? Answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The mapped top-level window of process Pid; 0 while there is none.
xcb_window_t WindowOfProcess(xcb_connection_t* Connection, uint32_t Pid) {
  // Only the first screen's root is searched, and only its direct children.
  const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
  const xcb_atom_t PidAtom = Atom(Connection, "_NET_WM_PID");
  const auto Tree =
      Reply(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Root), nullptr));
  if (!Tree) return 0;
  const xcb_window_t* Children = xcb_query_tree_children(Tree.get());
  for (int I = 0; I < xcb_query_tree_children_length(Tree.get()); ++I) {
    const auto Attributes = Reply(xcb_get_window_attributes_reply(
        Connection, xcb_get_window_attributes(Connection, Children[I]), nullptr));
    // Windows that are not currently viewable are skipped.
    if (!Attributes || Attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    const auto Property = Reply(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Children[I], PidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    // The property must hold exactly one 32-bit value, and it must equal Pid.
    if (Property && xcb_get_property_value_length(Property.get()) == 4 &&
        *static_cast<const uint32_t*>(xcb_get_property_value(Property.get())) == Pid)
      return Children[I];
  }
  return 0;
}

// What a window manager sends when the user closes Window.
bool AskToClose(xcb_connection_t* Connection, xcb_window_t Window) {
  // Zero-initialised, so the unused data words are 0; format 32 means the data is read as 32-bit
  // words.
  xcb_client_message_event_t Message{};
  Message.response_type = XCB_CLIENT_MESSAGE;
  Message.format = 32;
  Message.window = Window;
  Message.type = Atom(Connection, "WM_PROTOCOLS");
  Message.data.data32[0] = Atom(Connection, "WM_DELETE_WINDOW");
  Message.data.data32[1] = XCB_CURRENT_TIME;
  // A checked send, so an invalid window comes back as an error; true means no error was returned.
  const auto Error = Reply(xcb_request_check(
      Connection, xcb_send_event_checked(Connection, 0, Window, XCB_EVENT_MASK_NO_EVENT,
                                         reinterpret_cast<const char*>(&Message))));
  return !Error;
}
#endif

// Selects what TThrower throws; the rows of exceptionInEventHandlerReachesTheDialog pass these
// values as int.
enum TThrowKind { tkException, tkStdException, tkInt };
const QEvent::Type ThrowEvent = QEvent::Type(QEvent::User + 1);
const QEvent::Type PlainEvent = QEvent::Type(QEvent::User + 2);

class TThrower : public QObject {
 public:
  TThrowKind Kind = tkException;
  int PlainEvents = 0;
  // ThrowEvent throws out of event() on purpose; each PlainEvent is counted, to show that delivery
  // went on after the dialog chose Continue.
  bool event(QEvent* Event) override {
    if (Event->type() == ThrowEvent) {
      switch (Kind) {
        case tkException:
          throw EReadError("Stream read error");
        case tkStdException:
          throw std::runtime_error("boom");
        case tkInt:
          throw 42;
      }
    }
    if (Event->type() == PlainEvent) {
      ++PlainEvents;
      return true;
    }
    return QObject::event(Event);
  }
};

}  // namespace

// Receives the URLs QDesktopServices would hand to the mail program.
class TMailCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Urls;
 public slots:
  // Must stay a slot named Open, because QDesktopServices::setUrlHandler calls it by that name.
  void Open(const QUrl& Url) { Urls << Url; }
};

class TestCrashReporter : public QObject {
  Q_OBJECT

  QScopedPointer<QTemporaryDir> FDir;
  // The process-wide reporter; its hook, restart command and settings outlive each test, so
  // cleanup resets them.
  TCrashReporter& Reporter = TCrashReporter::Instance();

  // Each call replaces all the settings and points the report directory at "reports" in this
  // test's temporary directory.
  void UseSettings(int MaxReportSize = TCrashReporter::DefaultMaxReportSize,
                   bool Screenshot = false, QString MailAddress = {}) {
    TCrashReporterSettings Settings;
    Settings.ReportDirectory = FDir->filePath("reports");
    Settings.MaxReportSize = MaxReportSize;
    Settings.Screenshot = Screenshot;
    Settings.MailAddress = MailAddress;
    Reporter.SetSettings(Settings);
  }

  // Runs this program as a child that dies of a fatal signal.
  void RunCrashChild(QProcess& Child, const QString& Mode, bool Reexec, const QString& Action,
                     int Timeout = 120000) {
    // Configuration goes to the temporary directory, and the offscreen platform needs no display.
    // Removing the pending-report variable makes the child take its first, crashing path instead
    // of the dialog path.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("XDG_CONFIG_HOME", FDir->filePath("config"));
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    Env.remove(TCrashReporter::PendingReportVariable);
    Child.setProcessEnvironment(Env);
    // The order must match what CrashChild reads: argv[2] directory, argv[3] mode, argv[4] re-exec
    // flag, argv[5] action.
    Child.start(QCoreApplication::applicationFilePath(),
                {"--crash-child", FDir->filePath("reports"), Mode, Reexec ? "1" : "0", Action});
    // On a timeout the child is killed and reaped, and the failure shows the last 3000 bytes of
    // its stderr.
    if (!Child.waitForFinished(Timeout)) {
      Child.kill();
      Child.waitForFinished();
      QFAIL(qPrintable("still running after " + QString::number(Timeout) +
                       " ms: " + QString::fromUtf8(Child.readAllStandardError().right(3000))));
    }
  }

 private slots:
  void init() {
    // QtTest calls init before each test function, so every test starts with an empty directory
    // and default settings.
    FDir.reset(new QTemporaryDir);
    QVERIFY(FDir->isValid());
    UseSettings();
  }

  void cleanup() {
    // Run after each test: clears the hook and the restart command, then the settings, then
    // deletes the directory.
    Reporter.SetDialogHook({});
    Reporter.SetRestartCommand({}, {});
    Reporter.SetSettings({});
    FDir.reset();
  }

  void settingsComeFromStoredKeys() {
    QSettings Stored(FDir->filePath("stored.ini"), QSettings::IniFormat);
    Stored.setValue("CrashReporter/MailAddress", "bugs@example.com");
    Stored.setValue("CrashReporter/Screenshot", false);
    Stored.setValue("CrashReporter/MaxReportSize", 5000);
    TCrashReporterSettings Defaults;
    Defaults.ReportDirectory = "/kept";
    // Only keys that are stored override Defaults; no directory key is stored, so "/kept" is kept.
    TCrashReporterSettings Read = TCrashReporter::ReadSettings(Stored, Defaults);
    QCOMPARE(Read.MailAddress, QString("bugs@example.com"));
    QCOMPARE(Read.Screenshot, false);
    QCOMPARE(Read.MaxReportSize, 5000);
    QCOMPARE(Read.ReportDirectory, QString("/kept"));
    // A value that is not a number leaves the size alone.
    Stored.setValue("CrashReporter/MaxReportSize", "lots");
    // A value that is not a number keeps the default of 100000.
    QCOMPARE(TCrashReporter::ReadSettings(Stored, Defaults).MaxReportSize, 100000);
  }

  // Worked rows: "drops the oldest" is 1800 + 500 = 2300 > 2000; dropping one report leaves 1700,
  // so FirstKept is 1. "drops all old" still has 2100 after two drops, so all three go. With
  // "foreign text", 301 + 600 + 1100 = 2001; dropping only the junk fits. "default limit" is 99000
  // + 2000 = 101000; one drop gives exactly 100000.
  void appendTrimsWholeReportsFromTheFront_data() {
    QTest::addColumn<QByteArray>("Junk");  // text before the first report
    QTest::addColumn<QList<int>>("Sizes");
    QTest::addColumn<int>("MarkerInside");  // offset of a marker text inside the first report
    QTest::addColumn<int>("NewSize");
    QTest::addColumn<int>("Max");
    QTest::addColumn<int>("FirstKept");

    QTest::newRow("fits") << QByteArray() << QList<int>{400, 400} << -1 << 300 << 2000 << 0;
    QTest::newRow("exactly full") << QByteArray() << QList<int>{1000} << -1 << 1000 << 2000 << 0;
    QTest::newRow("drops the oldest")
        << QByteArray() << QList<int>{600, 600, 600} << -1 << 500 << 2000 << 1;
    QTest::newRow("drops all old")
        << QByteArray() << QList<int>{600, 600, 600} << -1 << 1500 << 2000 << 3;
    QTest::newRow("drops foreign text first") << QByteArray(300, 'j') + "\n"
                                              << QList<int>{600} << -1 << 1100 << 2000 << 0;
    QTest::newRow("marker text mid-line is no boundary")
        << QByteArray() << QList<int>{600, 600} << 550 << 900 << 1600 << 1;
    QList<int> Hundred(99, 1000);
    QTest::newRow("default limit") << QByteArray() << Hundred << -1 << 2000 << 100000 << 1;
  }

  void appendTrimsWholeReportsFromTheFront() {
    QFETCH(QByteArray, Junk);
    QFETCH(QList<int>, Sizes);
    QFETCH(int, MarkerInside);
    QFETCH(int, NewSize);
    QFETCH(int, Max);
    QFETCH(int, FirstKept);
    UseSettings(Max);
    QDir().mkpath(Reporter.ReportDirectory());

    QList<QByteArray> Old;
    for (int I = 0; I < Sizes.size(); ++I)
      Old << FakeReport("old" + QByteArray::number(I), Sizes[I]);
    // Replaces Marker.size() + 2 bytes with a string of the same length, so the report keeps its
    // size.
    if (MarkerInside >= 0) Old[0].replace(MarkerInside, Marker.size() + 2, "x " + Marker);
    WriteFile(Reporter.ReportFilePath(), Junk + Old.join());

    const QByteArray New = FakeReport("new", NewSize);
    // AppendReport returns the path it wrote to.
    QCOMPARE(Reporter.AppendReport(QString::fromUtf8(New)), Reporter.ReportFilePath());
    // Nothing is dropped while everything fits; foreign text goes with the first drop.
    const QByteArray All = Junk + Old.join() + New;
    // Everything is kept when it fits; otherwise the reports from FirstKept onward are kept,
    // followed by the new one, and any junk is gone.
    const QByteArray Expected = All.size() <= Max ? All : Old.mid(FirstKept).join() + New;
    const QByteArray Content = ReadFile(Reporter.ReportFilePath());
    QVERIFY(Content.size() <= Max);
    QCOMPARE(Content, Expected);
  }

  void oversizedReportIsCutToTheLimit_data() {
    QTest::addColumn<QString>("Filler");
    QTest::newRow("ascii") << "x";
    QTest::newRow("two-byte characters") << QString::fromUtf8("ä");
    QTest::newRow("four-byte characters") << QString::fromUtf8("😀");
  }

  void oversizedReportIsCutToTheLimit() {
    QFETCH(QString, Filler);
    const int Max = 1001;  // odd, so a multi-byte character straddles the limit
    UseSettings(Max);
    QDir().mkpath(Reporter.ReportDirectory());
    WriteFile(Reporter.ReportFilePath(), FakeReport("old", 500));
    // The new report alone is about 1500 characters, more than Max, so the old report goes and the
    // new one is cut.
    const QString Report = QString::fromUtf8(Marker) + "\nid: big\n" + Filler.repeated(1500);
    Reporter.AppendReport(Report);
    const QByteArray Content = ReadFile(Reporter.ReportFilePath());
    QVERIFY2(Content.size() <= Max, QByteArray::number(Content.size()));
    // The cut has to use the space: at most 40 bytes below Max are left for the note and for a
    // partial character that was dropped.
    QVERIFY2(Content.size() >= Max - 40, QByteArray::number(Content.size()));
    QVERIFY(Content.startsWith(Marker + "\nid: big\n"));
    QVERIFY(!Content.contains("id: old"));
    const QString Text = QString::fromUtf8(Content);
    // No replacement character means the cut fell between whole UTF-8 sequences, including the
    // four-byte ones.
    QVERIFY(!Text.contains(QChar::ReplacementCharacter));
    QVERIFY(Text.trimmed().endsWith("[... report truncated]"));
  }

  void exceptionInEventHandlerReachesTheDialog_data() {
    QTest::addColumn<int>("Kind");
    QTest::addColumn<QString>("ClassName");
    QTest::addColumn<QString>("Message");
    // The expected summary is "Class: Message", or just the class, such as "int", when there is no
    // message.
    QTest::newRow("library exception") << int(tkException) << "EReadError"
                                       << "Stream read error";
    QTest::newRow("std::exception") << int(tkStdException) << "std::runtime_error"
                                    << "boom";
    QTest::newRow("anything else") << int(tkInt) << "int"
                                   << "";
  }

  void exceptionInEventHandlerReachesTheDialog() {
    QFETCH(int, Kind);
    QFETCH(QString, ClassName);
    QFETCH(QString, Message);
    int Calls = 0;
    QString Summary;
    QString Report;
    bool ContinueEnabled = false;
    // The hook stands in for the user: it records what the dialog shows, then clicks Continue so
    // the event loop goes on.
    Reporter.SetDialogHook([&](TCrashDialog& Dialog) {
      ++Calls;
      Summary = Dialog.Summary();
      Report = Dialog.Report();
      ContinueEnabled = Dialog.Button(cbContinue)->isEnabled();
      Dialog.Button(cbContinue)->click();
    });
    TThrower Thrower;
    Thrower.Kind = TThrowKind(Kind);
    // Both events are queued and then delivered in order by sendPostedEvents; the second is
    // delivered only if handling the exception let dispatch continue.
    QCoreApplication::postEvent(&Thrower, new QEvent(ThrowEvent));
    QCoreApplication::postEvent(&Thrower, new QEvent(PlainEvent));
    QCoreApplication::sendPostedEvents(&Thrower);

    QCOMPARE(Calls, 1);
    QVERIFY(ContinueEnabled);
    QCOMPARE(Summary, Message.isEmpty() ? ClassName : ClassName + ": " + Message);
    QCOMPARE(Thrower.PlainEvents, 1);  // continued: the next event was delivered
    QCOMPARE(FieldValue(Report, "exception class"), ClassName);
    QCOMPARE(FieldValue(Report, "exception message"), Message);
    QCOMPARE(FieldValue(Report, "process id"), QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(FieldValue(Report, "Qt version"), QString(qVersion()));
    // The trace runs through the event dispatch, demangled.
    const QStringList Trace = TraceLines(Report);
    // At least five frames, demangled, with exactly one through QCoreApplication::notifyInternal2.
    QVERIFY2(Trace.size() >= 5, qPrintable(Report));
    QVERIFY(Trace[0].startsWith("  #0 "));
    QVERIFY2(Trace.filter("QCoreApplication::notifyInternal2(QObject*, QEvent*)").size() == 1,
             qPrintable(Report));
    // Our own functions are named too, with their source lines.
    QVERIFY2(
        !FrameOf(Trace, "TestCrashReporter::exceptionInEventHandlerReachesTheDialog()").isEmpty(),
        qPrintable(Report));
    // The same report went to the file.
    QCOMPARE(QString::fromUtf8(ReadFile(Reporter.ReportFilePath())), Report);
  }

  void multiLineMessageStaysInsideItsReport() {
    Reporter.SetDialogHook([](TCrashDialog&) {});
    // The message itself contains the marker on a line of its own, which must not look like the
    // start of a report.
    Reporter.HandleException("EParserError",
                             "line one\n" + QString::fromUtf8(Marker) + "\nline three");
    Reporter.HandleException("EParserError", "second");
    const QByteArray Content = ReadFile(Reporter.ReportFilePath());
    // Exactly one "\n" + marker appears, the second report's; the marker inside the first message
    // does not count as a boundary.
    QCOMPARE(Content.count("\n" + Marker), 1);  // the second report's start only
    QVERIFY(Content.startsWith(Marker));
    const QString First = QString::fromUtf8(Content.left(Content.indexOf("\n" + Marker)));
    QVERIFY(First.contains("line one"));
    QVERIFY(First.contains("line three"));
  }

  void actionsOnTheEventLoop_data() {
    QTest::addColumn<int>("Button");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<bool>("Restarted");
    // Continue keeps the loop running until exit(7); Close ends it with 1; Restart ends it with 0
    // and runs the restart command.
    QTest::newRow("continue") << int(cbContinue) << 7 << false;
    QTest::newRow("close") << int(cbClose) << 1 << false;
    QTest::newRow("restart") << int(cbRestart) << 0 << true;
  }

  void actionsOnTheEventLoop() {
    QFETCH(int, Button);
    QFETCH(int, ExitCode);
    QFETCH(bool, Restarted);
    const QString RestartedFile = FDir->filePath("restarted");
    // sh gets RestartedFile as $0 and "again now" as $@, so a restart writes "again now\n" into
    // that file.
    Reporter.SetRestartCommand("/bin/sh",
                               {"-c", "echo \"$@\" > \"$0\"", RestartedFile, "again", "now"});
    Reporter.SetDialogHook(
        [Button](TCrashDialog& Dialog) { Dialog.Button(TCrashButton(Button))->click(); });
    QObject Context;
    TThrower Thrower;
    int LaterTicks = 0;
    // The throw is at 0 ms, the tick at 30 ms and exit(7) at 60 ms; the tick fires only when
    // Continue left the loop running.
    QTimer::singleShot(
        0, &Context, [&Thrower] { QCoreApplication::postEvent(&Thrower, new QEvent(ThrowEvent)); });
    QTimer::singleShot(30, &Context, [&LaterTicks] { ++LaterTicks; });
    QTimer::singleShot(60, &Context, [] { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), ExitCode);
    QCOMPARE(LaterTicks, ExitCode == 7 ? 1 : 0);
    if (Restarted) {
      QTRY_VERIFY(QFileInfo(RestartedFile).size() > 0);
      QCOMPARE(ReadFile(RestartedFile), QByteArray("again now\n"));
    } else {
      // Gives a restart that should not happen time to write its file before the test checks that
      // it is absent.
      QTest::qWait(100);
      QVERIFY(!QFile::exists(RestartedFile));
    }
  }

  void dialogShowsAndSendsTheReport() {
    // The first send has to fail, which needs a platform with no way to open a mailto URL.
    if (QGuiApplication::platformName() != "offscreen")
      QSKIP("needs a platform without a mail program");
    UseSettings(TCrashReporter::DefaultMaxReportSize, false, "bugs@example.com");
    TMailCatcher Catcher;
    bool HiddenAtFirst = false;
    bool ShownAfterClick = false;
    QString ShownText;
    QStringList Labels;
    QString SendFailedText;
    bool SendFailedHiddenLater = false;
    // The hook shows the report, sends once without a handler (fails), then sends with the catcher
    // installed (succeeds), and closes.
    Reporter.SetDialogHook([&](TCrashDialog& Dialog) {
      for (QLabel* Label : Dialog.findChildren<QLabel*>()) Labels << Label->text();
      HiddenAtFirst = Dialog.ReportView()->isHidden();
      Dialog.Button(cbShow)->click();
      ShownAfterClick = !Dialog.ReportView()->isHidden();
      ShownText = Dialog.ReportView()->toPlainText();
      // No mail program here: the dialog says where the report is.
      Dialog.Button(cbSend)->click();
      if (!Dialog.SendFailedLabel()->isHidden()) SendFailedText = Dialog.SendFailedLabel()->text();
      // With a handler for mailto the second send succeeds and the failure text is hidden again.
      QDesktopServices::setUrlHandler("mailto", &Catcher, "Open");
      Dialog.Button(cbSend)->click();
      QDesktopServices::unsetUrlHandler("mailto");
      SendFailedHiddenLater = Dialog.SendFailedLabel()->isHidden();
      // Neither Send nor Show ends the dialog, so its result is still 0.
      QCOMPARE(Dialog.result(), 0);  // send and show keep the dialog open
      Dialog.Button(cbClose)->click();
    });
    // The first send prints this warning on the offscreen platform.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not support .*openUrl"));
    const TCrashAction Action = Reporter.HandleException("EReadError", "Stream read error");

    QCOMPARE(Action, caClose);
    QVERIFY(Labels.contains("An error occurred in the application."));
    QVERIFY(HiddenAtFirst);
    QVERIFY(ShownAfterClick);
    const QString Report = QString::fromUtf8(ReadFile(Reporter.ReportFilePath()));
    QCOMPARE(ShownText, Report);
    QVERIFY2(SendFailedText.contains(Reporter.ReportFilePath()), qPrintable(SendFailedText));
    QVERIFY(SendFailedHiddenLater);
    QCOMPARE(Catcher.Urls.size(), 1);
    const QUrl Url = Catcher.Urls[0];
    QCOMPARE(Url.scheme(), QString("mailto"));
    QCOMPARE(Url.path(), QString("bugs@example.com"));
    const QUrlQuery Query(Url);
    // The subject carries the summary; the body names the report file and includes the start of
    // the report.
    QVERIFY(Query.queryItemValue("subject", QUrl::FullyDecoded)
                .contains("EReadError: Stream read error"));
    const QString Body = Query.queryItemValue("body", QUrl::FullyDecoded);
    QVERIFY(Body.contains(Reporter.ReportFilePath()));
    QVERIFY(Body.contains(Report.left(300)));
  }

  void headlessWithoutAHookDoesNotWait() {
    // With no hook the reporter does not wait for a dialog: it logs the summary and the file path
    // as a warning and returns caClose.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^EReadError: x; .*bugreport.txt$"));
    QCOMPARE(Reporter.HandleException("EReadError", "x"), caClose);
    QVERIFY(QFile::exists(Reporter.ReportFilePath()));
  }

  void closingTheWindow_data() {
    QTest::addColumn<bool>("CanContinue");
    QTest::addColumn<int>("Action");
    QTest::newRow("after an exception") << true << int(caContinue);
    QTest::newRow("after a fatal signal") << false << int(caClose);
  }

  void closingTheWindow() {
    QFETCH(bool, CanContinue);
    QFETCH(int, Action);
    // The third argument sets whether Continue is allowed; rejecting the dialog, as closing the
    // window does, gives Continue when it is allowed and Close otherwise.
    TCrashDialog Dialog("report", "summary", CanContinue);
    QCOMPARE(Dialog.Button(cbContinue)->isEnabled(), CanContinue);
    Dialog.reject();
    QCOMPARE(int(Dialog.Action()), Action);
  }

  void mailUrlStaysShortAndExact_data() {
    QTest::addColumn<QString>("Report");
    QTest::addColumn<bool>("Whole");
    // Characters that are special in URLs and characters outside ASCII must survive exactly; the
    // long rows cannot fit and must be cut.
    QTest::newRow("reserved characters")
        << QString::fromUtf8("a&b=c+d #50% ?x ä € 😀\nnext line") << true;
    QTest::newRow("long ascii") << QString(50000, u'x') << false;
    QTest::newRow("long non-ascii") << QString::fromUtf8("ä😀").repeated(20000) << false;
  }

  void mailUrlStaysShortAndExact() {
    QFETCH(QString, Report);
    QFETCH(bool, Whole);
    const QUrl Url = Reporter.MailUrl(Report, "EReadError: bad & worse", {});
    const QByteArray Encoded = Url.toEncoded();
    // The whole encoded URL, escapes included, must stay within MaxMailUrlLength.
    QVERIFY2(Encoded.size() <= TCrashReporter::MaxMailUrlLength,
             QByteArray::number(Encoded.size()));
    const QUrlQuery Query(Url);
    QVERIFY(
        Query.queryItemValue("subject", QUrl::FullyDecoded).endsWith("EReadError: bad & worse"));
    const QString Body = Query.queryItemValue("body", QUrl::FullyDecoded);
    QVERIFY(Body.contains(Reporter.ReportFilePath()));
    QVERIFY(!Body.contains(QChar::ReplacementCharacter));
    if (Whole) {
      QVERIFY(Body.endsWith(Report));
    } else {
      // Cut, but not needlessly: most of the allowed length is used.
      QVERIFY2(Encoded.size() > TCrashReporter::MaxMailUrlLength - 100,
               QByteArray::number(Encoded.size()));
      // The body has the file path, then the start of the report, then a "\n[..." note; the text
      // between must be an unbroken prefix of Report.
      const qsizetype NoteAt = Body.lastIndexOf("\n[...");
      QVERIFY(NoteAt > 0);
      const qsizetype ReportAt = Body.indexOf(Report.left(10));
      QVERIFY(ReportAt > 0);
      QVERIFY(Report.startsWith(Body.mid(ReportAt, NoteAt - ReportAt)));
    }
  }

  void screenshotAfterAnException_data() {
    QTest::addColumn<bool>("Setting");
    QTest::addColumn<bool>("WindowShown");
    QTest::addColumn<bool>("Offered");
    QTest::newRow("open window") << true << true << true;
    QTest::newRow("no window") << true << false << false;
    QTest::newRow("turned off") << false << true << false;
  }

  // A screenshot is offered only when this report took one; an older file is
  // never passed off as this report's.
  void screenshotAfterAnException() {
    QFETCH(bool, Setting);
    QFETCH(bool, WindowShown);
    QFETCH(bool, Offered);
    UseSettings(TCrashReporter::DefaultMaxReportSize, Setting);
    QDir().mkpath(Reporter.ReportDirectory());
    // A stale screenshot is present, so a report that takes no screenshot must not offer this
    // file, and the file must be gone afterwards.
    WriteFile(Reporter.ScreenshotFilePath(), "older screenshot");
    QWidget Window;
    Window.setAutoFillBackground(true);
    QPalette Palette = Window.palette();
    Palette.setColor(QPalette::Window, Qt::red);
    Window.setPalette(Palette);
    // A 160×90 red window; the screenshot is scaled by devicePixelRatio and its centre pixel must
    // be red.
    Window.resize(160, 90);
    if (WindowShown) {
      Window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&Window));
    }
    bool BoxShown = false;
    bool BoxChecked = false;
    QString Screenshot;
    TMailCatcher Catcher;
    // Sends twice: first with the box as the dialog shows it, then with it unticked.
    Reporter.SetDialogHook([&](TCrashDialog& Dialog) {
      BoxShown = !Dialog.ScreenshotBox()->isHidden();
      BoxChecked = Dialog.ScreenshotBox()->isChecked();
      Screenshot = Dialog.Screenshot();
      QDesktopServices::setUrlHandler("mailto", &Catcher, "Open");
      Dialog.Button(cbSend)->click();
      Dialog.ScreenshotBox()->setChecked(false);
      Dialog.Button(cbSend)->click();
      QDesktopServices::unsetUrlHandler("mailto");
    });
    Reporter.HandleException("EReadError", "x");

    QCOMPARE(BoxShown, Offered);
    QCOMPARE(BoxChecked, Offered);
    QCOMPARE(Screenshot, Offered ? Reporter.ScreenshotFilePath() : QString());
    QCOMPARE(QFile::exists(Reporter.ScreenshotFilePath()), Offered);
    // Both sends reach the catcher, with or without a screenshot.
    QCOMPARE(Catcher.Urls.size(), 2);
    auto Body = [](const QUrl& Url) {
      return QUrlQuery(Url).queryItemValue("body", QUrl::FullyDecoded);
    };
    QCOMPARE(Body(Catcher.Urls[0]).contains(Reporter.ScreenshotFilePath()), Offered);
    // Not asked for once unticked.
    QVERIFY(!Body(Catcher.Urls[1]).contains(Reporter.ScreenshotFilePath()));
    if (Offered) {
      const QImage Shot(Reporter.ScreenshotFilePath());
      QCOMPARE(Shot.size(), QSize(160, 90) * Window.devicePixelRatio());
      QCOMPARE(Shot.pixelColor(Shot.width() / 2, Shot.height() / 2), QColor(Qt::red));
    }
  }

  // Each button (and the screenshot box) has a letter of its own, in either
  // state of the show/hide button.
  void acceleratorsAreUnique() {
    // Passing a screenshot path shows the box, so there are six buttons: send, show, the box,
    // continue, restart and close.
    TCrashDialog Dialog("report", "summary", true, "/tmp/screenshot.png");
    for (bool Shown : {false, true}) {
      if (Shown) Dialog.Button(cbShow)->click();
      QCOMPARE(Dialog.ReportView()->isHidden(), !Shown);
      QMap<QKeySequence, QString> Owners;
      const QList<QAbstractButton*> Buttons = Dialog.findChildren<QAbstractButton*>();
      QCOMPARE(Buttons.size(), 6);
      for (QAbstractButton* Button : Buttons) {
        // The mnemonic comes from the '&' in the text; an empty key means the button has no
        // accelerator.
        const QKeySequence Key = QKeySequence::mnemonic(Button->text());
        QVERIFY2(!Key.isEmpty(), qPrintable(Button->text()));
        QVERIFY2(!Owners.contains(Key), qPrintable(Owners.value(Key) + " and " + Button->text() +
                                                   " share " + Key.toString()));
        Owners.insert(Key, Button->text());
      }
    }
  }

  void acceleratorClicksItsButton_data() {
    QTest::addColumn<QChar>("Letter");
    QTest::addColumn<QString>("Effect");
    // The letters must match the '&' positions in the dialog's texts; each row expects exactly one
    // effect.
    QTest::newRow("send") << QChar('E') << "sent";
    QTest::newRow("show") << QChar('S') << "shown";
    QTest::newRow("screenshot") << QChar('A') << "unticked";
    QTest::newRow("continue") << QChar('C') << "continue";
    QTest::newRow("restart") << QChar('R') << "restart";
    QTest::newRow("close") << QChar('L') << "close";
  }

  void acceleratorClicksItsButton() {
    QFETCH(QChar, Letter);
    QFETCH(QString, Effect);
    TMailCatcher Catcher;
    QDesktopServices::setUrlHandler("mailto", &Catcher, "Open");
    TCrashDialog Dialog("report", "summary", true, Reporter.ScreenshotFilePath());
    Dialog.show();
    // Alt+letter reaches the dialog only when it is the active window.
    QApplication::setActiveWindow(&Dialog);
    QVERIFY(QTest::qWaitForWindowActive(&Dialog));
    QTest::keyClick(&Dialog, Qt::Key(Letter.unicode()), Qt::AltModifier);

    auto Effects = [&] {
      QStringList Seen;
      if (Catcher.Urls.size() == 1) Seen << "sent";
      if (!Dialog.ReportView()->isHidden()) Seen << "shown";
      if (!Dialog.ScreenshotBox()->isChecked()) Seen << "unticked";
      if (Dialog.result() == QDialog::Accepted)
        Seen << QStringList{"continue", "restart", "close"}.at(Dialog.Action());
      return Seen;
    };
    // The button animates its click first.
    QTRY_VERIFY(!Effects().isEmpty());
    // Waits a little more, so that a second, unwanted effect would also show up.
    QTest::qWait(50);
    QDesktopServices::unsetUrlHandler("mailto");
    QCOMPARE(Effects(), QStringList{Effect});
  }

  void fatalSignalWritesAReport_data() {
    QTest::addColumn<QString>("Mode");
    QTest::addColumn<QString>("Signal");
    QTest::addColumn<bool>("HasAddress");
    // Every mode except "fault" raises the signal itself; only a real memory fault has a fault
    // address.
    QTest::newRow("SIGSEGV raised") << "SIGSEGV"
                                    << "SIGSEGV (segmentation fault)" << false;
    QTest::newRow("real segmentation fault") << "fault"
                                             << "SIGSEGV (segmentation fault)" << true;
    QTest::newRow("abort") << "abort"
                           << "SIGABRT (abort)" << false;
    QTest::newRow("SIGFPE") << "SIGFPE"
                            << "SIGFPE (arithmetic exception)" << false;
    QTest::newRow("SIGBUS") << "SIGBUS"
                            << "SIGBUS (bus error)" << false;
    QTest::newRow("SIGILL") << "SIGILL"
                            << "SIGILL (illegal instruction)" << false;
  }

  void fatalSignalWritesAReport() {
    QFETCH(QString, Mode);
    QFETCH(QString, Signal);
    QFETCH(bool, HasAddress);
    QProcess Child;
    // Without re-exec the child just dies of the signal, so the action is never used.
    RunCrashChild(Child, Mode, false, "close");
    QCOMPARE(Child.exitStatus(), QProcess::CrashExit);

    const QString Report = QString::fromUtf8(ReadFile(FDir->filePath("reports/bugreport.txt")));
    QVERIFY2(Report.startsWith(QString::fromUtf8(Marker) + "\n"), qPrintable(Report));
    QCOMPARE(Report.count(QString::fromUtf8(Marker)), 1);
    QCOMPARE(FieldValue(Report, "signal"), Signal);
    QCOMPARE(FieldValue(Report, "program"), QCoreApplication::applicationFilePath());
    QCOMPARE(FieldValue(Report, "Qt version"), QString(qVersion()));
    QCOMPARE(FieldValue(Report, "fault address").isEmpty(), !HasAddress);
    // The time is written by hand in the handler; it must be now, in UTC.
    const QDateTime Written =
        QDateTime::fromString(FieldValue(Report, "date/time"), "yyyy-MM-dd HH:mm:ss 'UTC'");
    QVERIFY2(Written.isValid(), qPrintable(Report));
    QVERIFY(qAbs(Written.toSecsSinceEpoch() - QDateTime::currentDateTimeUtc().toSecsSinceEpoch()) <
            300);
    // Raw frames of the crashing stack, through this program and Qt's dispatch.
    const QStringList Trace = TraceLines(Report);
    QVERIFY2(Trace.size() >= 5, qPrintable(Report));
    // Raw frames: the program's path and mangled names, such as the one for notifyInternal2,
    // because the handler itself does not demangle them.
    QVERIFY2(Trace.filter(QCoreApplication::applicationFilePath()).size() >= 1, qPrintable(Report));
    QVERIFY2(Trace.filter("_ZN16QCoreApplication15notifyInternal2EP7QObjectP6QEvent").size() == 1,
             qPrintable(Report));
  }

  void endOfTheProcess_data() {
    QTest::addColumn<QString>("Mode");
    QTest::addColumn<QString>("Signal");  // empty: a normal end
    QTest::newRow("normal end") << "exit"
                                << "";
    QTest::newRow("abort in an exit handler") << "exit-abort"
                                              << "SIGABRT (abort)";
    QTest::newRow("segmentation fault in an exit handler") << "exit-fault"
                                                           << "SIGSEGV (segmentation fault)";
  }

  // The handlers stay installed while the exit handlers run: a fault there is
  // reported like any other, and a normal end is quiet.
  void endOfTheProcess() {
    QFETCH(QString, Mode);
    QFETCH(QString, Signal);
    QProcess Child;
    // A shorter timeout, because these children only start and exit.
    RunCrashChild(Child, Mode, false, "close", 30000);
    const QString Path = FDir->filePath("reports/bugreport.txt");
    const QString Errors = QString::fromUtf8(Child.readAllStandardError());
    // A fault in the exit handlers must be reported by the crash reporter, not by
    // AddressSanitizer, for example as use of memory already freed.
    QVERIFY2(!Errors.contains("AddressSanitizer"), qPrintable(Errors));
    if (Signal.isEmpty()) {
      QCOMPARE(Child.exitStatus(), QProcess::NormalExit);
      QCOMPARE(Child.exitCode(), 0);
      // A normal end writes no report file.
      QVERIFY(!QFile::exists(Path));
      return;
    }
    QCOMPARE(Child.exitStatus(), QProcess::CrashExit);
    const QString Report = QString::fromUtf8(ReadFile(Path));
    QCOMPARE(Report.count(QString::fromUtf8(Marker)), 1);
    QCOMPARE(FieldValue(Report, "signal"), Signal);
    QVERIFY2(TraceLines(Report).size() >= 3, qPrintable(Report));
  }

  // The program itself under a virtual X server: closing its window the way
  // a window manager does ends it at once, with status 0 and no report.
  void closingTheProgramsWindowEndsIt() {
#if !defined(CORVANE_PROGRAM) || !defined(CORVANE_TEST_XCB)
    QSKIP("built without the program or without xcb");
#else
    // The program's path comes in as a build definition; without the program or Xvfb the test is
    // skipped.
    const QString Program = QStringLiteral(CORVANE_PROGRAM);
    if (!QFileInfo(Program).isExecutable()) QSKIP("the program is not built");
    const QString Xvfb = QStandardPaths::findExecutable("Xvfb");
    if (Xvfb.isEmpty()) QSKIP("Xvfb is not installed");

    QProcess Server;
    // -displayfd 1: Xvfb picks a free display and writes its number to stdout.
    Server.start(Xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    QVERIFY(Server.waitForStarted());
    // Stops Xvfb on every way out of this scope, including a failed QVERIFY; it is killed if it
    // has not ended within 5 seconds.
    struct TStop {
      QProcess& Process;
      ~TStop() {
        Process.terminate();
        if (!Process.waitForFinished(5000)) Process.kill();
        Process.waitForFinished();
      }
    } StopServer{Server};
    QDeadlineTimer Deadline(30000);
    // Waits up to 30 seconds for Xvfb to print its display number, unless it exits first.
    while (!Server.canReadLine() && !Deadline.hasExpired() && Server.state() == QProcess::Running)
      Server.waitForReadyRead(100);
    // A line such as "99\n" becomes ":99"; an empty line leaves just ":" and fails the check
    // below.
    const QByteArray Display = ":" + Server.readLine().trimmed();
    QVERIFY2(Display.size() > 1, Server.readAllStandardError().constData());

    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("DISPLAY", Display);
    Env.insert("QT_QPA_PLATFORM", "xcb");
    Env.insert("XDG_CONFIG_HOME", FDir->filePath("config"));
    Env.insert("XDG_DATA_HOME", FDir->filePath("data"));
    // All XDG directories point into the temporary directory, so a report file would be found
    // under "data" below.
    Env.insert("XDG_RUNTIME_DIR", FDir->path());
    Env.remove(TCrashReporter::PendingReportVariable);
    QProcess App;
    App.setProcessEnvironment(Env);
    App.start(Program, {});
    QVERIFY(App.waitForStarted());

    // Closer disconnects on every way out of the scope.
    xcb_connection_t* Connection = xcb_connect(Display.constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> Closer(Connection,
                                                                              &xcb_disconnect);
    QVERIFY(!xcb_connection_has_error(Connection));
    xcb_window_t Window = 0;
    Deadline = QDeadlineTimer(60000);
    // Polls every 50 ms, for up to 60 seconds, for a viewable top-level window whose _NET_WM_PID
    // is the program's.
    while (!(Window = WindowOfProcess(Connection, uint32_t(App.processId()))) &&
           !Deadline.hasExpired() && App.state() == QProcess::Running)
      QTest::qWait(50);
    QVERIFY2(Window, App.readAllStandardError().constData());
    QTest::qWait(200);  // let it settle into its event loop

    QVERIFY(AskToClose(Connection, Window));
    QElapsedTimer Closing;
    Closing.start();
    // Timed from the close request, so the log shows how quickly the program ended.
    const bool Ended = App.waitForFinished(10000);
    const qint64 Elapsed = Closing.elapsed();
    if (!Ended) App.kill();
    const QByteArray Errors = App.readAllStandardError();
    QVERIFY2(Ended, Errors.right(3000).constData());
    qInfo("ended %lld ms after its window was closed", Elapsed);
    QCOMPARE(App.exitStatus(), QProcess::NormalExit);
    QVERIFY2(App.exitCode() == 0, Errors.right(3000).constData());
    QVERIFY2(!Errors.contains("Sanitizer"), Errors.right(3000).constData());
    // Searches every file under the data directory; none may carry the report file's name.
    QDirIterator Files(FDir->filePath("data"), QDir::Files, QDirIterator::Subdirectories);
    while (Files.hasNext()) {
      const QString File = Files.next();
      QVERIFY2(!File.endsWith(TCrashReporter::ReportFileName), qPrintable(File));
    }
#endif
  }

  void fatalSignalRestartsIntoTheDialog_data() {
    QTest::addColumn<QString>("Action");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<bool>("Prefill");
    // "full report file" fills the file to 99900 bytes first, so the new report forces the oldest
    // ones out.
    QTest::newRow("close") << "close" << 1 << false;
    QTest::newRow("restart") << "restart" << 0 << false;
    QTest::newRow("full report file") << "close" << 1 << true;
  }

  void fatalSignalRestartsIntoTheDialog() {
    QFETCH(QString, Action);
    QFETCH(int, ExitCode);
    QFETCH(bool, Prefill);
    const QString Path = FDir->filePath("reports/bugreport.txt");
    const QString Screenshot = FDir->filePath("reports/screenshot.png");
    QDir().mkpath(FDir->filePath("reports"));
    // The stale screenshot must be deleted and not offered after a signal.
    WriteFile(Screenshot, "older screenshot");
    QList<QByteArray> Old;
    if (Prefill) {
      for (int I = 0; I < 99; ++I) Old << FakeReport("old" + QByteArray::number(I), 1000);
      Old << FakeReport("last", 900);  // 99900 bytes: the crash report overflows
      WriteFile(Path, Old.join());
    }
    QProcess Child;
    RunCrashChild(Child, "fault", true, Action);
    // The crash is handled by re-executing, so the run that ends is the one that showed the
    // dialog; its exit code follows the action: 1 for Close, 0 for Restart.
    QCOMPARE(Child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Child.exitCode(), ExitCode);

    const QString Out = QString::fromUtf8(Child.readAllStandardOutput());
    // No screenshot after a signal, nor an older one passed off as its own.
    QVERIFY2(Out.startsWith("continue-enabled=0\nscreenshot-offered=0\n"
                            "summary=SIGSEGV (segmentation fault)\n"),
             qPrintable(Out + Child.readAllStandardError()));
    QVERIFY(!QFile::exists(Screenshot));
    // Everything after the third newline is the report text shown in the dialog.
    const QString Shown = Out.section('\n', 3);
    // The dialog's report is the file's last one, its trace now readable.
    const QByteArray Content = ReadFile(Path);
    QVERIFY(Content.endsWith(Shown.toUtf8()));
    QVERIFY(Shown.startsWith(QString::fromUtf8(Marker)));
    const QStringList Trace = TraceLines(Shown);
    QVERIFY2(Trace.size() >= 5, qPrintable(Shown));
    // Frames are numbered from #0 with no gaps.
    for (int I = 0; I < Trace.size(); ++I)
      QVERIFY2(Trace[I].startsWith(QStringLiteral("  #%1 ").arg(I)), qPrintable(Trace[I]));
    QVERIFY2(Trace.filter("QCoreApplication::notifyInternal2(QObject*, QEvent*)").size() == 1,
             qPrintable(Shown));
    // Named from the program's own symbols; the faulting frame is placed at
    // the faulting line, not the one before it.
    const QString Faulted = FrameOf(Trace, "CrashChildFaults(int volatile*)");
    QVERIFY2(Faulted.endsWith(QStringLiteral(".cpp:%1").arg(FaultLine)), qPrintable(Shown));

    if (Prefill) {
      // The oldest report went, the last old one stayed, and the new report follows it directly.
      QVERIFY(Content.size() <= TCrashReporter::DefaultMaxReportSize);
      QVERIFY(Content.startsWith(Marker));
      QVERIFY(!Content.contains("id: old0\n"));
      QVERIFY(Content.contains(Old.last() + Shown.toUtf8()));
    }
    if (Action == "restart") {
      // The program starts anew without the crash variable: no dialog loop.
      const QString Restarted = FDir->filePath("reports/restarted");
      // The restart command prints "unset" when CORVANE_CRASH_REPORT is missing in the restarted
      // process.
      QTRY_VERIFY(QFileInfo(Restarted).size() > 0);
      QCOMPARE(ReadFile(Restarted), QByteArray("unset\n"));
    }
  }
};

namespace {

// Dies of the fault Mode names. Not inlined, and named so that a report can
// be searched for it.
__attribute__((noinline)) void CrashChildRaisesFault(const char* Mode) {
  // Writing to a fresh PROT_NONE page gives a real SIGSEGV with a fault address.
  if (strcmp(Mode, "fault") == 0) {
    void* Page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    CrashChildFaults(static_cast<volatile int*>(Page));
  } else if (strcmp(Mode, "abort") == 0) {
    abort();
  } else {
    // Any other name raises a signal directly; names not listed fall through to SIGILL.
    const int Signal = strcmp(Mode, "SIGSEGV") == 0  ? SIGSEGV
                       : strcmp(Mode, "SIGFPE") == 0 ? SIGFPE
                       : strcmp(Mode, "SIGBUS") == 0 ? SIGBUS
                                                     : SIGILL;
    raise(Signal);
  }
}

// Set by CrashChild to the part of the mode after "exit-"; read by FaultAtExit.
const char* GExitFault = nullptr;

void FaultAtExit() {
  CrashChildRaisesFault(GExitFault);
}

// The child of the fatal-signal tests. Mode is a fault raised inside the event
// loop, "exit" (a normal end) or "exit-" and a fault raised by an exit handler
// after a normal end. With re-exec it comes back here, started anew to show
// the report.
int CrashChild(int argc, char** argv) {
  // argv[2] is the report directory, argv[3] the mode, argv[4] "1" for re-exec and argv[5] the
  // action, as RunCrashChild passes them.
  const QByteArray Mode = argv[3];
  if (Mode.startsWith("exit-")) {
    // "exit-abort" leaves "abort", and "exit-fault" leaves "fault".
    GExitFault = argv[3] + 5;
    // Registered before anything of the reporter exists, so it runs after
    // everything the reporter leaves to the exit handlers.
    std::atexit(FaultAtExit);
    // Freed large blocks go back to the system at once: memory freed at exit
    // is then gone, not merely reusable.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  }
  QCoreApplication::setOrganizationName("CorvaneTests");
  QCoreApplication::setApplicationName("tst_crashreporter");
  const QString Dir = QString::fromLocal8Bit(argv[2]);
  const bool Reexec = strcmp(argv[4], "1") == 0;
  const QByteArray Action = argv[5];
  TCrashReporter& Reporter = TCrashReporter::Instance();
  // With the variable set this run is the restarted one: it shows the pending report through a
  // hook that prints it. Its restart command writes the variable's value, or "unset", to
  // Dir/restarted.
  if (qEnvironmentVariableIsSet(TCrashReporter::PendingReportVariable)) {
    Reporter.SetRestartCommand(
        "/bin/sh", {"-c", "echo \"${CORVANE_CRASH_REPORT:-unset}\" > \"$0\"", Dir + "/restarted"});
    Reporter.SetDialogHook([Action](TCrashDialog& Dialog) {
      const QByteArray Out =
          "continue-enabled=" + QByteArray(Dialog.Button(cbContinue)->isEnabled() ? "1" : "0") +
          "\nscreenshot-offered=" +
          QByteArray(Dialog.ScreenshotBox()->isHidden() && Dialog.Screenshot().isEmpty() ? "0"
                                                                                         : "1") +
          "\nsummary=" + Dialog.Summary().toUtf8() + "\n" + Dialog.Report().toUtf8();
      // Flushed before the click, so the parent gets the text even if the chosen action ends the
      // process at once.
      fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
      fflush(stdout);
      Dialog.Button(Action == "restart" ? cbRestart : cbClose)->click();
    });
  } else {
    // First run: reports go to Dir, and re-exec after a signal depends on the flag.
    TCrashReporterSettings Settings;
    Settings.ReportDirectory = Dir;
    Reporter.SetSettings(Settings);
    Reporter.SetReexecOnSignal(Reexec);
  }
  TApplication App(argc, argv);
  QWidget Window;  // a screenshot could show it
  Window.resize(100, 60);
  Window.show();
  // The exit modes leave the loop at once with code 0; a fault from the atexit handler, if any,
  // comes after that.
  if (Mode.startsWith("exit")) {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    return App.exec();
  }
  // The fault is raised from a timer inside the event loop, so the trace passes through Qt's event
  // dispatch.
  QTimer::singleShot(0, [Mode] { CrashChildRaisesFault(Mode.constData()); });
  return App.exec() + 100;  // not reached
}

}  // namespace

int main(int argc, char** argv) {
  // Needs all five child arguments; otherwise the process runs the test suite.
  if (argc >= 6 && strcmp(argv[1], "--crash-child") == 0) return CrashChild(argc, argv);
  QCoreApplication::setOrganizationName("CorvaneTests");
  QCoreApplication::setApplicationName("tst_crashreporter");
  TApplication App(argc, argv, false);
  TestCrashReporter Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "tst_crashreporter.moc"
