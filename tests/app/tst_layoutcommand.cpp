/*
 * Tests RunLayoutCommand in this process, with its error stream written into a string instead of
 * stderr. Each run starts from a saved chain of four overlapping blocks joined by three lines. A
 * successful run is checked by reloading its output and testing block sizes, overlap and line
 * ends. Refused runs are checked by status, by message and by the absence of the output file.
 */
#include "app/LayoutCommand.h"

#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <memory>

namespace {

// A diagram in its own window component, as files are loaded into.
struct TDoc {
  // Window owns the diagram and is declared first, so it exists when Diagram is built and deletes
  // it when TDoc goes.
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get());
};

// A chain of four blocks, all on one spot, joined by lines.
void WriteChain(const QString& AFile) {
  TDoc D;
  TDiagramBlock* Prev = nullptr;
  for (int I = 0; I < 4; ++I) {
    auto* B = new TDiagramBlock(D.Window.get());
    B->SetBoundsRect({10, 10, 70, 50});
    B->LinkPoints()->Add(50, 0, aoUp);
    B->LinkPoints()->Add(50, 100, aoDown);
    B->SetDiagram(D.Diagram);
    if (Prev) {
      auto* L = new TDiagramLine(D.Window.get());
      L->SetDiagram(D.Diagram);
      L->SourceLinkPoint()->SetAnchorLink(Prev->LinkPoints()->Items(1));
      L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
    }
    Prev = B;
  }
  D.Diagram->SaveToFile(AFile);
}

int Run(const QStringList& Args, QString& AErr) {
  // The stream writes into AErr and is flushed there when it is destroyed on return.
  QTextStream Err(&AErr);
  return RunLayoutCommand(Args, Err);
}

}  // namespace

class TestLayoutCommand : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }
  void laysOutAndSaves_data();
  void laysOutAndSaves();
  void refusesBadInput_data();
  void refusesBadInput();

 private:
  QTemporaryDir Dir;
};

void TestLayoutCommand::laysOutAndSaves_data() {
  QTest::addColumn<QString>("Kind");
  for (const char* K : {"layered", "force", "circular", "radial"}) QTest::newRow(K) << K;
}

void TestLayoutCommand::laysOutAndSaves() {
  QFETCH(QString, Kind);
  const QString In = Dir.filePath("chain.dgr"), Out = Dir.filePath(Kind + ".dgr");
  WriteChain(In);
  QString Err;
  // Output goes to a separate file per kind, so one row's result never overwrites another's input.
  QCOMPARE(Run({"--layout", Kind, In, "-o", Out}, Err), 0);
  QCOMPARE(Err, QString());

  TDoc D;
  D.Diagram->LoadFromFile(Out);
  QCOMPARE(D.Diagram->BlockCount(), 4);
  QCOMPARE(D.Diagram->LinkCount(), 3);
  for (int I = 0; I < 4; ++I) {
    const TCustomDiagramBlock* A = D.Diagram->Blocks(I);
    // The layout only moves blocks: each keeps the width of 60 written by WriteChain.
    QCOMPARE(A->Width(), 60.0);
    QVERIFY(A->Left() >= 0 && A->Top() >= 0);
    for (int J = I + 1; J < 4; ++J) {
      const TCustomDiagramBlock* B = D.Diagram->Blocks(J);
      // The overlap test is strict, so blocks that only touch at an edge count as apart.
      const bool Meet = A->Left() < B->Right() && B->Left() < A->Right() &&
                        A->Top() < B->Bottom() && B->Top() < A->Bottom();
      QVERIFY2(!Meet, qPrintable(QString("%1 and %2").arg(I).arg(J)));
    }
  }
  // The lines were saved where their blocks went.
  for (int I = 0; I < 3; ++I) {
    const TCustomDiagramLine* L = D.Diagram->Links(I);
    // Each saved end must equal its anchor point, so the lines were moved with their blocks before
    // saving.
    QCOMPARE(L->SourceLinkPoint()->DiagramPoint(),
             L->SourceLinkPoint()->AnchorLink()->DiagramPoint());
    QCOMPARE(L->TargetLinkPoint()->DiagramPoint(),
             L->TargetLinkPoint()->AnchorLink()->DiagramPoint());
  }
  // Layered puts the chain top to bottom in creation order, each block starting below the previous
  // one's bottom.
  if (Kind == "layered")
    for (int I = 1; I < 4; ++I)
      QVERIFY(D.Diagram->Blocks(I)->Top() > D.Diagram->Blocks(I - 1)->Bottom());
}

// Argument errors exit with status 2 and a usage or layout message; file problems exit with 1.
void TestLayoutCommand::refusesBadInput_data() {
  QTest::addColumn<QStringList>("Args");
  QTest::addColumn<int>("Status");
  QTest::addColumn<QString>("Message");
  QTest::newRow("nothing") << QStringList{"--layout"} << 2 << "usage:";
  QTest::newRow("no output") << QStringList{"--layout", "layered", "@in"} << 2 << "usage:";
  QTest::newRow("-o without a name") << QStringList{"--layout", "layered", "@in", "-o"} << 2
                                     << "usage:";
  QTest::newRow("two outputs") << QStringList{"--layout", "layered", "@in", "-o", "@out", "-o",
                                              "@out"}
                               << 2 << "usage:";
  QTest::newRow("extra argument") << QStringList{"--layout", "layered", "@in", "x", "-o", "@out"}
                                  << 2 << "usage:";
  QTest::newRow("unknown layout") << QStringList{"--layout", "spiral", "@in", "-o", "@out"} << 2
                                  << "unknown layout \"spiral\"";
  QTest::newRow("missing file") << QStringList{"--layout", "force", "@missing", "-o", "@out"} << 1
                                << "cannot read";
  QTest::newRow("damaged file") << QStringList{"--layout", "force", "@damaged", "-o", "@out"}
                                << 1 << "cannot read";
  QTest::newRow("unwritable output")
      << QStringList{"--layout", "circular", "@in", "-o", "@nodir/out.dgr"} << 1
      << "cannot write";
}

void TestLayoutCommand::refusesBadInput() {
  QFETCH(QStringList, Args);
  QFETCH(int, Status);
  QFETCH(QString, Message);
  WriteChain(Dir.filePath("in.dgr"));
  QFile Damaged(Dir.filePath("damaged.dgr"));
  QVERIFY(Damaged.open(QIODevice::WriteOnly));
  // A header followed by control bytes and an unterminated string, which cannot be read back.
  Damaged.write("object dgDiagram1: TdgDiagram\n  Left = \x01\x02 'unterminated\n");
  Damaged.close();
  const QString Out = Dir.filePath("out.dgr");
  QFile::remove(Out);
  for (QString& A : Args) {
    if (A == "@in") A = Dir.filePath("in.dgr");
    if (A == "@out") A = Out;
    if (A == "@missing") A = Dir.filePath("missing.dgr");
    if (A == "@damaged") A = Dir.filePath("damaged.dgr");
    // The folder "nodir" is never created, so writing there fails.
    if (A.startsWith("@nodir")) A = Dir.filePath("nodir/out.dgr");
  }
  QString Err;
  QCOMPARE(Run(Args, Err), Status);
  QVERIFY2(Err.contains(Message), qPrintable(Err));
  // In every refused case no output is written, not even a partial one.
  QVERIFY(!QFile::exists(Out));
}

QTEST_MAIN(TestLayoutCommand)
#include "tst_layoutcommand.moc"
