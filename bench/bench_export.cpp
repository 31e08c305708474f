// Command-line export of a large diagram, as a whole process: a diagram of
// N blocks and N lines (each line joining a block to the next) is saved,
// then `corvane --export out.png IN` is timed, start to exit. When Debian's
// `dia` is installed, the same boxes and lines are written as a .dia file
// and `dia --export out.png` of it, at the same pixel size, is timed as the
// peer. Both figures and their ratio are printed (best of the runs).
//
// BENCH_EXPORT_N sets N (default 10,000); BENCH_EXPORT_RUNS the runs (3).
// The program's path is built in; a first argument replaces it.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Columns = 100;
constexpr double CellW = 40, CellH = 30, BlockW = 30, BlockH = 20;

TSquare CellRect(int I) {
  const double X = 10 + (I % Columns) * CellW, Y = 10 + (I / Columns) * CellH;
  return {X, Y, X + BlockW, Y + BlockH};
}

// Milliseconds from start to exit; -1 when the program failed.
double TimeProcess(const QString& AProgram, const QStringList& AArguments) {
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer T;
  T.start();
  P.start(AProgram, AArguments);
  if (!P.waitForFinished(600000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
    std::printf("  ! %s failed: %s\n", qPrintable(AProgram), P.readAll().left(400).constData());
    return -1;
  }
  return T.nsecsElapsed() / 1e6;
}

double Best(const QString& AProgram, const QStringList& AArguments, int ARuns) {
  double B = 1e300;
  for (int I = 0; I < ARuns; ++I) {
    const double Ms = TimeProcess(AProgram, AArguments);
    if (Ms < 0) return -1;
    B = std::min(B, Ms);
  }
  return B;
}

// The same boxes and lines in dia's file format; dia's unit is the
// centimetre, taken here as 20 of our units.
void WriteDia(const QString& AFileName, int N) {
  QFile F(AFileName);
  if (!F.open(QIODevice::WriteOnly)) return;
  QTextStream S(&F);
  auto Cm = [](double V) { return QString::number(V / 20.0, 'f', 3); };
  S << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<dia:diagram xmlns:dia=\"http://www.lysator.liu.se/~alla/dia/\">\n"
       "<dia:layer name=\"Background\" visible=\"true\" active=\"true\">\n";
  for (int I = 0; I < N; ++I) {
    const TSquare R = CellRect(I);
    S << "<dia:object type=\"Standard - Box\" version=\"0\" id=\"B" << I << "\">"
      << "<dia:attribute name=\"elem_corner\"><dia:point val=\"" << Cm(R.Left) << "," << Cm(R.Top)
      << "\"/></dia:attribute><dia:attribute name=\"elem_width\"><dia:real val=\"" << Cm(BlockW)
      << "\"/></dia:attribute><dia:attribute name=\"elem_height\"><dia:real val=\"" << Cm(BlockH)
      << "\"/></dia:attribute></dia:object>\n";
  }
  for (int I = 0; I < N; ++I) {
    const TSquare A = CellRect(I), B = CellRect((I + 1) % N);
    S << "<dia:object type=\"Standard - Line\" version=\"0\" id=\"L" << I << "\">"
      << "<dia:attribute name=\"conn_endpoints\"><dia:point val=\"" << Cm(A.Right) << ","
      << Cm((A.Top + A.Bottom) / 2) << "\"/><dia:point val=\"" << Cm(B.Left) << ","
      << Cm((B.Top + B.Bottom) / 2) << "\"/></dia:attribute></dia:object>\n";
  }
  S << "</dia:layer>\n</dia:diagram>\n";
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const int EnvN = qEnvironmentVariableIntValue("BENCH_EXPORT_N");
  const int N = EnvN > 0 ? EnvN : 10000;
  const int EnvRuns = qEnvironmentVariableIntValue("BENCH_EXPORT_RUNS");
  const int Runs = EnvRuns > 0 ? EnvRuns : 3;
  const QString Program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CORVANE_PROGRAM);

  QTemporaryDir Dir;
  const QString In = Dir.filePath("big.dgr"), Out = Dir.filePath("out.png");
  {
    QWidget Parent;
    TComponent Owner(nullptr);
    auto* D = new TdgDiagram(&Owner, &Parent);
    D->BeginUpdate();
    std::vector<TDiagramBlock*> Blocks;
    for (int I = 0; I < N; ++I) {
      auto* B = new TDiagramBlock(&Owner);
      B->SetName(QStringLiteral("B%1").arg(I));
      B->SetBoundsRect(CellRect(I));
      B->LinkPoints()->Add(100, 50, aoRight);
      B->LinkPoints()->Add(0, 50, aoLeft);
      B->SetDiagram(D);
      Blocks.push_back(B);
    }
    for (int I = 0; I < N; ++I) {
      auto* L = new TDiagramLine(&Owner);
      L->SetName(QStringLiteral("L%1").arg(I));
      L->SetDiagram(D);
      L->SourceLinkPoint()->SetAnchorLink(Blocks[I]->LinkPoints()->Items(0));
      L->TargetLinkPoint()->SetAnchorLink(Blocks[(I + 1) % N]->LinkPoints()->Items(1));
    }
    D->EndUpdate();
    D->SaveToFile(In);
  }
  std::printf("Export of %d blocks and %d lines to PNG, whole process; peer: dia --export\n", N, N);
  const double Ours = Best(Program, {"--export", Out, In}, Runs);
  if (Ours < 0) return 1;
  const QSize Size = QImageReader(Out).size();
  std::printf("  corvane --export: %8.1f ms  (%dx%d PNG, %lld bytes)\n", Ours, Size.width(),
              Size.height(), QFile(Out).size());

  const QString Dia = QStandardPaths::findExecutable("dia");
  if (Dia.isEmpty()) {
    std::printf("  dia is not installed: no peer figure (apt-get install dia)\n");
    return 0;
  }
  const QString DiaIn = Dir.filePath("big.dia"), DiaOut = Dir.filePath("dia.png");
  WriteDia(DiaIn, N);
  const QString SizeArg = QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height());
  const double Peer = Best(Dia, {"--nosplash", "-e", DiaOut, "-t", "png", "-s", SizeArg, DiaIn}, Runs);
  if (Peer < 0) return 1;
  const QSize PeerSize = QImageReader(DiaOut).size();
  std::printf("  dia -e:           %8.1f ms  (%dx%d PNG, %lld bytes)\n", Peer, PeerSize.width(),
              PeerSize.height(), QFile(DiaOut).size());
  std::printf("  ratio dia / corvane: %.2f\n", Peer / Ours);
  return 0;
}
