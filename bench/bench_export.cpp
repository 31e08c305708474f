// Command-line export of a large diagram, as a whole process: a diagram of
// N blocks and N lines (each line joining a block to the next) is saved,
// then `corvane --export out.png IN` is timed, start to exit. When Debian's
// `dia` is installed, the same boxes and lines are written as a .dia file
// and `dia --export out.png` of it, at the same pixel size, is timed as the
// peer. Both figures (wall and processor time) and their ratio are printed;
// then the load, the paint and the PNG encoding are timed apart in this process.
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
#include <memory>
#include <sys/resource.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int Columns = 100;
constexpr double CellW = 40, CellH = 30, BlockW = 30, BlockH = 20;

TSquare CellRect(int I) {
  const double X = 10 + (I % Columns) * CellW, Y = 10 + (I / Columns) * CellH;
  return {X, Y, X + BlockW, Y + BlockH};
}

// Milliseconds of processor time used so far by this process (AWho
// RUSAGE_SELF) or by its finished children (RUSAGE_CHILDREN).
double CpuMs(int AWho) {
  rusage U{};
  getrusage(AWho, &U);
  return (U.ru_utime.tv_sec + U.ru_stime.tv_sec) * 1e3 +
         (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e3;
}

// Wall and processor milliseconds of the runs; the machine may be shared, so
// both the best and the median run are shown.
struct TTimes {
  std::vector<double> Wall, Cpu;
  void Add(double AWall, double ACpu) {
    Wall.push_back(AWall);
    Cpu.push_back(ACpu);
  }
  static double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V.empty() ? -1 : V[V.size() / 2];
  }
  static double Min(const std::vector<double>& V) {
    return V.empty() ? -1 : *std::min_element(V.begin(), V.end());
  }
  double BestWall() const { return Min(Wall); }
  QByteArray Text() const {
    return QString::asprintf("wall %7.1f ms (median %7.1f)  cpu %7.1f ms (median %7.1f)", Min(Wall),
                             Median(Wall), Min(Cpu), Median(Cpu))
        .toLatin1();
  }
};

// Start to exit of each run; empty when the program failed.
TTimes TimeProcess(const QString& AProgram, const QStringList& AArguments, int ARuns) {
  TTimes R;
  for (int I = 0; I < ARuns; ++I) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer T;
    const double Cpu0 = CpuMs(RUSAGE_CHILDREN);
    T.start();
    P.start(AProgram, AArguments);
    if (!P.waitForFinished(600000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
      std::printf("  ! %s failed: %s\n", qPrintable(AProgram), P.readAll().left(400).constData());
      return {};
    }
    R.Add(T.nsecsElapsed() / 1e6, CpuMs(RUSAGE_CHILDREN) - Cpu0);
  }
  return R;
}

// The export's steps in this process, each timed alone: loading the file,
// painting the bitmap, painting it and writing the PNG (the encoding is the
// difference of the two), and freeing the diagram.
void TimeSteps(const QString& AIn, const QString& AOut, int ARuns) {
  TTimes Load, Paint, PaintEncode, Free;
  QElapsedTimer T;
  for (int I = 0; I < ARuns; ++I) {
    auto Window = std::make_unique<QWidget>();
    auto Owner = std::make_unique<TComponent>(nullptr);
    auto* D = new TdgDiagram(Owner.get(), Window.get());
    D->resize(1024, 768);
    double Cpu0 = CpuMs(RUSAGE_SELF);
    T.start();
    D->LoadFromFile(AIn);
    Load.Add(T.nsecsElapsed() / 1e6, CpuMs(RUSAGE_SELF) - Cpu0);
    Cpu0 = CpuMs(RUSAGE_SELF);
    T.start();
    // The format ExportAsPNG paints in.
    const QImage Img = D->ExportImage(esNetto, QImage::Format_ARGB32_Premultiplied);
    Paint.Add(T.nsecsElapsed() / 1e6, CpuMs(RUSAGE_SELF) - Cpu0);
    if (Img.isNull()) return;
    Cpu0 = CpuMs(RUSAGE_SELF);
    T.start();
    D->ExportAsPNG(AOut, esNetto);
    PaintEncode.Add(T.nsecsElapsed() / 1e6, CpuMs(RUSAGE_SELF) - Cpu0);
    Cpu0 = CpuMs(RUSAGE_SELF);
    T.start();
    Owner.reset();
    Window.reset();
    Free.Add(T.nsecsElapsed() / 1e6, CpuMs(RUSAGE_SELF) - Cpu0);
  }
  std::printf("  in one process, best (median) of %d:\n", ARuns);
  std::printf("    load:           %s\n", Load.Text().constData());
  std::printf("    paint:          %s\n", Paint.Text().constData());
  std::printf("    paint + encode: %s\n", PaintEncode.Text().constData());
  std::printf("    free diagram:   %s\n", Free.Text().constData());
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
  // BENCH_EXPORT_KEEP=FILE keeps a copy of the diagram file, for profiling the program on it.
  if (const QString Keep = qEnvironmentVariable("BENCH_EXPORT_KEEP"); !Keep.isEmpty()) {
    QFile::remove(Keep);
    QFile::copy(In, Keep);
  }
  std::printf("Export of %d blocks and %d lines to PNG, whole process; peer: dia --export\n", N, N);
  const TTimes Ours = TimeProcess(Program, {"--export", Out, In}, Runs);
  if (Ours.Wall.empty()) return 1;
  const QSize Size = QImageReader(Out).size();
  std::printf("  corvane --export: %s  (%dx%d PNG, %lld bytes)\n", Ours.Text().constData(),
              Size.width(), Size.height(), QFile(Out).size());
  TimeSteps(In, Dir.filePath("steps.png"), Runs);

  const QString Dia = QStandardPaths::findExecutable("dia");
  if (Dia.isEmpty()) {
    std::printf("  dia is not installed: no peer figure (apt-get install dia)\n");
    return 0;
  }
  const QString DiaIn = Dir.filePath("big.dia"), DiaOut = Dir.filePath("dia.png");
  WriteDia(DiaIn, N);
  const QString SizeArg = QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height());
  const TTimes Peer =
      TimeProcess(Dia, {"--nosplash", "-e", DiaOut, "-t", "png", "-s", SizeArg, DiaIn}, Runs);
  if (Peer.Wall.empty()) return 1;
  const QSize PeerSize = QImageReader(DiaOut).size();
  std::printf("  dia -e:           %s  (%dx%d PNG, %lld bytes)\n", Peer.Text().constData(),
              PeerSize.width(), PeerSize.height(), QFile(DiaOut).size());
  std::printf("  ratio dia / corvane (best wall): %.2f\n", Peer.BestWall() / Ours.BestWall());
  return 0;
}
