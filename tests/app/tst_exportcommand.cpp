/*
 * Runs the built program as a child process with export options and checks what it leaves behind.
 * initTestCase saves a two-block fixture diagram once, together with its netto picture exported in
 * this process, and every test passes that file to the program. Run strips the display variables
 * from the environment, so each export must work without a window system. Successful runs are
 * checked by file signature and bitmap size. Failures must print a line starting with "corvane: "
 * and write no file, with status 2 for rejected arguments and 1 for the missing or damaged file
 * and for "--size page".
 */
#include "../print/ExportFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Status keeps -1 when the program does not finish normally within the time limit, so such a run
// fails every status comparison.
struct TRun {
  int Status = -1;
  QString Out, Err;
};

// The program with the arguments, with no display in its environment (and
// a runtime folder of its own, so that Qt has nothing to say about it).
TRun Run(const QStringList& AArguments) {
  // Static, so it is created once and shared by every run of the test case.
  static QTemporaryDir Runtime;
  QProcess P;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  // Without these the program cannot reach a display or be sent to a chosen platform plugin.
  for (const char* V : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) Env.remove(V);
  Env.insert("XDG_RUNTIME_DIR", Runtime.path());
  P.setProcessEnvironment(Env);
  P.start(QStringLiteral(CORVANE_PROGRAM), AArguments);
  TRun R;
  // A crash or a run longer than sixty seconds returns the default TRun, with empty output.
  if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit) return R;
  R.Status = P.exitCode();
  R.Out = QString::fromUtf8(P.readAllStandardOutput());
  R.Err = QString::fromUtf8(P.readAllStandardError());
  return R;
}

QByteArray ReadAll(const QString& AFileName) {
  QFile F(AFileName);
  // An unopenable file gives an empty array, so a later signature comparison fails instead of
  // reading nothing.
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

}  // namespace

class TestExportCommand : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;
  QString FDiagram;
  // The reference for png(): each exported picture must match it pixel for pixel.
  QImage FNetto;  // the diagram exported in this process

 private slots:
  void initTestCase() {
    QVERIFY(FDir.isValid());
    TExportFixture F;
    FDiagram = FDir.filePath("two blocks.dgr");
    F.Diagram->SaveToFile(FDiagram);
    FNetto = F.Diagram->ExportImage(esNetto);
  }

  // The picture the program writes is the one the editor exports.
  void png() {
    const QString Out = FDir.filePath("out.png");
    const TRun R = Run({"--export", Out, FDiagram});
    QCOMPARE(R.Status, 0);
    QVERIFY2(R.Err.isEmpty(), qPrintable(R.Err));
    // The written file is converted to RGB32 before it is compared with the in-process export.
    QCOMPARE(QImage(Out).convertToFormat(QImage::Format_RGB32), FNetto);
  }

  // Magic is expected at byte offset At. Size is checked only for bitmaps: the default 206 by 156
  // becomes 412 by 312 at zoom 200 and 103 by 78 at zoom 50. An upper-case extension, as in
  // "b.BMP", is still accepted.
  void options_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Magic");
    QTest::addColumn<int>("At");
    QTest::addColumn<QSize>("Size");  // for bitmaps
    const QByteArray Png("\x89PNG");
    QTest::newRow("centered") << QStringList{"--size", "centered"} << "c.png" << Png << 0 << QSize(400, 250);
    QTest::newRow("zoom 200") << QStringList{"--zoom", "200"} << "z.png" << Png << 0 << QSize(412, 312);
    QTest::newRow("--zoom=50") << QStringList{"--zoom=50"} << "h.png" << Png << 0 << QSize(103, 78);
    QTest::newRow("bmp") << QStringList{} << "b.BMP" << QByteArray("BM") << 0 << QSize(206, 156);
    QTest::newRow("emf") << QStringList{} << "e.emf" << QByteArray(" EMF") << 40 << QSize();
    QTest::newRow("wmf") << QStringList{} << "w.wmf" << QByteArray("\xD7\xCD\xC6\x9A", 4) << 0 << QSize();
    QTest::newRow("svg") << QStringList{} << "s.svg" << QByteArray("<?xml") << 0 << QSize();
    QTest::newRow("pdf") << QStringList{} << "p.pdf" << QByteArray("%PDF") << 0 << QSize();
  }
  void options() {
    QFETCH(QStringList, Options);
    QFETCH(QString, Name);
    QFETCH(QByteArray, Magic);
    QFETCH(int, At);
    QFETCH(QSize, Size);
    const QString Out = FDir.filePath(Name);
    const TRun R = Run(QStringList{"--export", Out} + Options + QStringList{FDiagram});
    QCOMPARE(R.Status, 0);
    // For example, the EMF row reads four bytes from offset 40 and expects " EMF".
    QCOMPARE(ReadAll(Out).mid(At, Magic.size()), Magic);
    if (Size.isValid()) QCOMPARE(QImage(Out).size(), Size);
  }

  // A clear line on stderr, a non-zero status, no picture.
  void failures_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("Status");
    QTest::addColumn<QString>("Message");
    QTest::newRow("missing file") << QStringList{"--export", "%out", "%dir/none.dgr"} << 1 << "none.dgr";
    QTest::newRow("damaged file") << QStringList{"--export", "%out", "%dir/damaged.dgr"} << 1 << "";
    QTest::newRow("no diagram") << QStringList{"--export", "%out"} << 2 << "no diagram file";
    QTest::newRow("no output") << QStringList{"%in", "--export"} << 2 << "output file";
    QTest::newRow("unknown format") << QStringList{"--export", "%dir/x.gif", "%in"} << 2 << "x.gif";
    QTest::newRow("bad zoom") << QStringList{"--export", "%out", "--zoom", "big", "%in"} << 2 << "big";
    QTest::newRow("zoom 0") << QStringList{"--export", "%out", "--zoom", "0", "%in"} << 2 << "--zoom";
    QTest::newRow("bad size") << QStringList{"--export", "%out", "--size", "huge", "%in"} << 2 << "huge";
    QTest::newRow("page size") << QStringList{"--export", "%out", "--size", "page", "%in"} << 1 << "page grid";
    QTest::newRow("unknown option") << QStringList{"--export", "%out", "--fast", "%in"} << 2 << "--fast";
    QTest::newRow("two diagrams") << QStringList{"--export", "%out", "%in", "%in"} << 2 << "more than one";
  }
  void failures() {
    QFETCH(QStringList, Arguments);
    QFETCH(int, Status);
    QFETCH(QString, Message);
    {
      QFile D(FDir.filePath("damaged.dgr"));
      QVERIFY(D.open(QIODevice::WriteOnly));
      // The first 120 bytes of a valid diagram followed by a line that cannot be parsed, rewritten
      // for each row.
      D.write(ReadAll(FDiagram).left(120) + "\n  object ??? garbage\n");
    }
    const QString Out = FDir.filePath("failed.png");
    // The output is removed first, so the final check proves this run wrote nothing.
    QFile::remove(Out);
    for (QString& A : Arguments)
      A.replace("%out", Out).replace("%dir", FDir.path()).replace("%in", FDiagram);
    const TRun R = Run(Arguments);
    QCOMPARE(R.Status, Status);
    // The damaged-file row has an empty Message, so for it only the prefix is checked.
    QVERIFY2(R.Err.startsWith("corvane: ") && R.Err.contains(Message), qPrintable(R.Err));
    QVERIFY(!QFile::exists(Out));
  }

  void helpAndVersion() {
    const TRun H = Run({"--help"});
    QCOMPARE(H.Status, 0);
    // The help text must name the export option and the netto and default sizes.
    QVERIFY(H.Out.contains("--export OUT") && H.Out.contains("netto") && H.Out.contains("default"));
    const TRun V = Run({"--version"});
    QCOMPARE(V.Status, 0);
    QVERIFY2(V.Out.startsWith("corvane 0."), qPrintable(V.Out));
  }
};

QTEST_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"
