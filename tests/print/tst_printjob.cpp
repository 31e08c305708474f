// Prints for real: a diagram of 3 by 2 pages, two copies of a page list, to
// the CUPS PDF queue that scripts/cups.sh sets up, then reads the PDF back.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "print/PageSettings.h"
#include "print/Printers.h"
#include "print/PrintSettings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString Queue = QStringLiteral("CorvanePDF");
constexpr int Dpi = 30;      // of the page images read back
constexpr double Step = 40;  // diagram units between the marks of pages 1, 2, ...
constexpr double Mark = 30;  // size of a mark

// The program's output; false when it did not run to a good end.
bool Run(const QString& AProgram, const QStringList& AArgs, QString* AOutput = nullptr) {
  QProcess P;
  P.start(AProgram, AArgs);
  if (!P.waitForFinished(30000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
    return false;
  if (AOutput) *AOutput = QString::fromLocal8Bit(P.readAllStandardOutput());
  return true;
}

// Where cups-pdf puts the jobs of this user.
QString OutputDir() {
  const passwd* Pw = getpwuid(getuid());
  return QStringLiteral("/var/spool/cups-pdf/") + QString::fromLocal8Bit(Pw ? Pw->pw_name : "");
}

QString WaitForPdf(const QString& ATitle, int AMs) {
  QElapsedTimer T;
  T.start();
  const QDir Dir(OutputDir());
  while (T.elapsed() < AMs) {
    const QStringList Found = Dir.entryList({ATitle + QStringLiteral("*.pdf")}, QDir::Files);
    if (!Found.isEmpty()) {
      const QString Path = Dir.filePath(Found.first());
      // cups-pdf writes the file in one go once Ghostscript is done; wait
      // until its size stays.
      qint64 Size = -1;
      while (T.elapsed() < AMs) {
        const qint64 Now = QFileInfo(Path).size();
        if (Now > 0 && Now == Size) return Path;
        Size = Now;
        QTest::qWait(300);
      }
    }
    QTest::qWait(200);
  }
  return QString();
}

bool IsRed(const QImage& I, int X, int Y) {
  const QColor C = I.pixelColor(X, Y);
  return C.red() > 180 && C.green() < 90 && C.blue() < 90;
}

}  // namespace

class TestPrintJob : public QObject {
  Q_OBJECT

 private slots:
  void printsPagesAndCopiesToPdf() {
    if (!QPrinterInfo::availablePrinterNames().contains(Queue))
      QSKIP("no CUPS queue CorvanePDF: scripts/cups.sh sets it up when run as root");
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
        QStandardPaths::findExecutable("pdftoppm").isEmpty())
      QSKIP("pdfinfo and pdftoppm (poppler-utils) are needed to read the job back");
    if (!QDir(OutputDir()).exists() && !QDir().mkpath(OutputDir()))
      QSKIP("the PDF printer's output folder cannot be made");

    DiagramPrinters().Load(TDiagramPrinters::SystemSpooler());
    DiagramPrinters().SetPrinterIndex(DiagramPrinters().Names().indexOf(Queue));
    TComponent Owner(nullptr);
    auto* D = new TdgDiagram(&Owner);
    TDiagramPageSettings* S = D->PageSettings();
    S->ChangePaperID(9);
    S->SetOrientation(dpoPortrait);
    QCOMPARE(S->PaperWidth(), 210.0);
    const TSquare R = S->PrintableRect();
    const double Conv = D->DPrinter()->DPIX() / 96.0;
    QCOMPARE(D->DPrinter()->DPIY(), D->DPrinter()->DPIX());
    const double PW = (R.Right - R.Left) / Conv;
    const double PH = (R.Bottom - R.Top) / Conv;
    // Page n gets a red mark n steps from its printable corner.
    for (int N = 1; N <= 6; ++N) {
      const double X = ((N - 1) % 3) * PW + N * Step, Y = ((N - 1) / 3) * PH + Step;
      auto* B = new TDiagramBlock(&Owner);
      B->SetBoundsRect({X, Y, X + Mark, Y + Mark});
      B->SetColor(clRed);
      B->Pen()->SetColor(clRed);
      B->SetDiagram(D);
    }
    QCOMPARE(D->PageColCount(), 3);
    QCOMPARE(D->PageRowCount(), 2);

    const QString Title = QStringLiteral("corvane_printjob_%1_%2")
                              .arg(getpid())
                              .arg(QDateTime::currentMSecsSinceEpoch());
    D->PrintSettings()->SetTitle(Title);
    D->PrintSettings()->SetCopies(2);
    D->PrintSettings()->SetPageNumbers("2,5-");
    QVERIFY(D->Print(false));

    const QString Pdf = WaitForPdf(Title, 40000);
    QVERIFY2(!Pdf.isEmpty(), qPrintable("no PDF in " + OutputDir()));
    const auto Remove = qScopeGuard([&] { QFile::remove(Pdf); });
    QString Info;
    QVERIFY(Run("pdfinfo", {Pdf}, &Info));
    QVERIFY2(Info.contains(QRegularExpression("Pages:\\s+6\\n")), qPrintable(Info));
    const QRegularExpressionMatch Size =
        QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(Info);
    QVERIFY(Size.hasMatch());
    QVERIFY(std::abs(Size.captured(1).toDouble() - 595.28) < 1);
    QVERIFY(std::abs(Size.captured(2).toDouble() - 841.89) < 1);

    // The pages in print order: all of one copy, then the next.
    const int Expected[] = {2, 5, 6, 2, 5, 6};
    const QString Prefix = QDir::temp().filePath(Title);
    QVERIFY(Run("pdftoppm", {"-r", QString::number(Dpi), "-png", Pdf, Prefix}));
    for (int K = 0; K < 6; ++K) {
      const QString Png = QStringLiteral("%1-%2.png").arg(Prefix).arg(K + 1);
      const QImage Page(Png);
      QFile::remove(Png);
      QVERIFY2(!Page.isNull(), qPrintable(Png));
      // The mark's centre on the page: margin plus its place, in image pixels.
      auto Centre = [&](int N) {
        const double Units = 96.0 / Dpi;
        return QPoint(qRound(R.Left / Conv / Units + (N * Step + Mark / 2) / Units),
                      qRound(R.Top / Conv / Units + (Step + Mark / 2) / Units));
      };
      for (int N = 1; N <= 6; ++N) {
        const QPoint C = Centre(N);
        QVERIFY2(IsRed(Page, C.x(), C.y()) == (N == Expected[K]),
                 qPrintable(QString("pdf page %1, mark of page %2").arg(K + 1).arg(N)));
      }
    }
  }
};

QTEST_MAIN(TestPrintJob)
#include "tst_printjob.moc"
