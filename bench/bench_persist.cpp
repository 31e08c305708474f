// Saving, loading and undo on a diagram of 10,000 blocks and 10,000 lines
// (every block with four link points, every line joining two blocks):
// SaveToFile and LoadFromFile (text form), one undo push, one undo and one
// redo. Peers in the same run carry the same data (names, bounds, angle,
// colour, link points, line ends) through QJsonDocument and QDataStream:
// written to and read from a file, and written to and read from memory.
// Goals: push < 16 ms, undo or redo < 150 ms, load < 500 ms.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "persistence/DiagramUndoStack.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int NBlocks = 10000;
constexpr int NLines = 10000;

// Wall-clock time of one call of F, as fractional milliseconds from the timer's nanoseconds.
double TimeMs(const std::function<void()>& F) {
  QElapsedTimer T;
  T.start();
  F();
  return T.nsecsElapsed() / 1e6;
}

// Median of a few runs: the machine is shared.
double MedianMs(int Runs, const std::function<void()>& F, const std::function<void()>& Before = {}) {
  // Before runs outside the timed part, so setup never counts. Runs must be at least one. With 5
  // runs the sorted index 2 is the middle one; with an even count, such as 4, index 2 is the upper
  // of the two middle values.
  std::vector<double> Ms;
  for (int I = 0; I < Runs; ++I) {
    if (Before) Before();
    Ms.push_back(TimeMs(F));
  }
  std::sort(Ms.begin(), Ms.end());
  return Ms[Ms.size() / 2];
}

// Blocks sit 100 to a row, 120 apart across and 80 down, so B250 gets X = 50 * 120 = 6000 and Y =
// 2 * 80 = 160. Names are set explicitly, so creation does not depend on a search for a free name.
// BeginUpdate and EndUpdate bracket the whole build.
void Fill(TdgDiagram* D, TComponent* Owner) {
  D->BeginUpdate();
  std::vector<TDiagramBlock*> Blocks;
  for (int I = 0; I < NBlocks; ++I) {
    auto* B = new TDiagramBlock(Owner);
    B->SetName(QStringLiteral("B%1").arg(I));
    const double X = (I % 100) * 120, Y = (I / 100) * 80;
    B->SetBoundsRect({X, Y, X + 80, Y + 50});
    B->LinkPoints()->Add(50, 0, aoUp);
    B->LinkPoints()->Add(100, 50, aoRight);
    B->LinkPoints()->Add(50, 100, aoDown);
    B->LinkPoints()->Add(0, 50, aoLeft);
    B->SetDiagram(D);
    Blocks.push_back(B);
  }
  for (int I = 0; I < NLines; ++I) {
    auto* L = new TDiagramLine(Owner);
    L->SetName(QStringLiteral("L%1").arg(I));
    L->SetDiagram(D);
    // The link points were added up, right, down, left, so Items(1) is a block's right point and
    // Items(3) its left one: each line runs from the right side of one block to the left side of
    // the next.
    L->SourceLinkPoint()->SetAnchorLink(Blocks[I]->LinkPoints()->Items(1));
    L->TargetLinkPoint()->SetAnchorLink(Blocks[(I + 1) % NBlocks]->LinkPoints()->Items(3));
  }
  D->EndUpdate();
}

// The peers' data: what a block and a line carry, without the settings.
struct TPeerBlock {
  QString Name;
  double Left, Top, Width, Height, Angle;
  int Color;
  // Four (x, y) pairs in the same order and with the same values as the link points Fill adds.
  double Points[4][2];
};
struct TPeerLine {
  QString Name, Source, Target;
  int SourceIndex, TargetIndex;
  // Two (x, y) points; PeerData gives every line (80, 25) and (120, 25).
  double Handles[2][2];
};
struct TPeerData {
  std::vector<TPeerBlock> Blocks;
  std::vector<TPeerLine> Lines;
};

// Mirrors Fill so the peers carry comparable data: the same names, the same 100-per-row grid, size
// 80 by 50, angle 0, colour 0xFFFFFF, and link-point indices 1 and 3 as in Fill's Items(1) and
// Items(3).
TPeerData PeerData() {
  TPeerData P;
  for (int I = 0; I < NBlocks; ++I)
    P.Blocks.push_back({QStringLiteral("B%1").arg(I), double(I % 100) * 120, double(I / 100) * 80,
                        80, 50, 0, 0xFFFFFF, {{50, 0}, {100, 50}, {50, 100}, {0, 50}}});
  for (int I = 0; I < NLines; ++I)
    P.Lines.push_back({QStringLiteral("L%1").arg(I), QStringLiteral("B%1").arg(I),
                       QStringLiteral("B%1").arg((I + 1) % NBlocks), 1, 3, {{80, 25}, {120, 25}}});
  return P;
}

// One root object holding a Blocks array and a Lines array; every point is a two-element array.
// toJson with no argument writes the indented form.
QByteArray ToJson(const TPeerData& P) {
  QJsonArray Blocks, Lines;
  for (const TPeerBlock& B : P.Blocks) {
    QJsonArray Pts;
    for (const auto& Pt : B.Points) Pts.append(QJsonArray{Pt[0], Pt[1]});
    Blocks.append(QJsonObject{{"Name", B.Name}, {"Left", B.Left}, {"Top", B.Top},
                              {"Width", B.Width}, {"Height", B.Height}, {"Angle", B.Angle},
                              {"Color", B.Color}, {"LinkPoints", Pts}});
  }
  for (const TPeerLine& L : P.Lines)
    Lines.append(QJsonObject{{"Name", L.Name}, {"Source", L.Source}, {"SourceIndex", L.SourceIndex},
                             {"Target", L.Target}, {"TargetIndex", L.TargetIndex},
                             {"Handles", QJsonArray{QJsonArray{L.Handles[0][0], L.Handles[0][1]},
                                                    QJsonArray{L.Handles[1][0], L.Handles[1][1]}}}});
  return QJsonDocument(QJsonObject{{"Blocks", Blocks}, {"Lines", Lines}}).toJson();
}

TPeerData FromJson(const QByteArray& Data) {
  TPeerData P;
  const QJsonObject Root = QJsonDocument::fromJson(Data).object();
  for (const QJsonValue& V : Root["Blocks"].toArray()) {
    const QJsonObject O = V.toObject();
    TPeerBlock B{O["Name"].toString(), O["Left"].toDouble(), O["Top"].toDouble(),
                 O["Width"].toDouble(), O["Height"].toDouble(), O["Angle"].toDouble(),
                 O["Color"].toInt(), {}};
    const QJsonArray Pts = O["LinkPoints"].toArray();
    // At most four points are taken; a block stored with fewer keeps zeros from the brace
    // initialisation.
    for (int I = 0; I < 4 && I < Pts.size(); ++I)
      B.Points[I][0] = Pts[I].toArray()[0].toDouble(), B.Points[I][1] = Pts[I].toArray()[1].toDouble();
    P.Blocks.push_back(B);
  }
  for (const QJsonValue& V : Root["Lines"].toArray()) {
    const QJsonObject O = V.toObject();
    P.Lines.push_back({O["Name"].toString(), O["Source"].toString(), O["Target"].toString(),
                       O["SourceIndex"].toInt(), O["TargetIndex"].toInt(), {}});
  }
  return P;
}

// Each list is preceded by its count as quint32, and int fields go out as qint32, so the layout
// does not depend on the platform's int size. FromDataStream must read the fields in exactly this
// order.
QByteArray ToDataStream(const TPeerData& P) {
  QByteArray Out;
  QDataStream S(&Out, QIODevice::WriteOnly);
  S << quint32(P.Blocks.size());
  for (const TPeerBlock& B : P.Blocks) {
    S << B.Name << B.Left << B.Top << B.Width << B.Height << B.Angle << qint32(B.Color);
    for (const auto& Pt : B.Points) S << Pt[0] << Pt[1];
  }
  S << quint32(P.Lines.size());
  for (const TPeerLine& L : P.Lines)
    S << L.Name << L.Source << qint32(L.SourceIndex) << L.Target << qint32(L.TargetIndex)
      << L.Handles[0][0] << L.Handles[0][1] << L.Handles[1][0] << L.Handles[1][1];
  return Out;
}

// Reads the count, sizes the vector, then fills each record field for field in ToDataStream's
// order; any change to one side must be made to the other.
TPeerData FromDataStream(const QByteArray& Data) {
  TPeerData P;
  QDataStream S(Data);
  quint32 N = 0;
  S >> N;
  P.Blocks.resize(N);
  for (TPeerBlock& B : P.Blocks) {
    // Read into a qint32 because the colour was written as one.
    qint32 C;
    S >> B.Name >> B.Left >> B.Top >> B.Width >> B.Height >> B.Angle >> C;
    B.Color = C;
    for (auto& Pt : B.Points) S >> Pt[0] >> Pt[1];
  }
  S >> N;
  P.Lines.resize(N);
  for (TPeerLine& L : P.Lines) {
    qint32 A, B;
    S >> L.Name >> L.Source >> A >> L.Target >> B >> L.Handles[0][0] >> L.Handles[0][1] >>
        L.Handles[1][0] >> L.Handles[1][1];
    L.SourceIndex = A, L.TargetIndex = B;
  }
  return P;
}

// If the file cannot be opened nothing is written and no error is reported.
void WriteFile(const QString& Path, const QByteArray& Data) {
  QFile F(Path);
  if (F.open(QIODevice::WriteOnly)) F.write(Data);
}
QByteArray ReadFile(const QString& Path) {
  QFile F(Path);
  // An unreadable file yields an empty array, which the readers turn into empty data.
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Prints ours against each peer with ours/peer as a factor: 300 ms against json 100 ms shows
// x3.00. A Goal of 0 prints no goal.
void Row(const char* What, double Ours, double Json, double Stream, double Goal) {
  std::printf("%-16s %9.1f ms   json %8.1f ms (x%5.2f)   datastream %7.1f ms (x%6.2f)", What, Ours,
              Json, Ours / Json, Stream, Ours / Stream);
  if (Goal > 0) std::printf("   goal < %.0f ms: %s", Goal, Ours < Goal ? "met" : "MISSED");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  // qEnvironmentVariableIntValue returns 0 when the variable is unset or not a number, so anything
  // not positive falls back to 5 runs.
  const int Runs = qEnvironmentVariableIntValue("BENCH_PERSIST_RUNS") > 0
                       ? qEnvironmentVariableIntValue("BENCH_PERSIST_RUNS")
                       : 5;
  QTemporaryDir Dir;
  const QString File = Dir.filePath("diagram.txt");
  QWidget Parent;
  TComponent Owner(nullptr);
  Owner.SetName("Form1");
  auto* D = new TdgDiagram(&Owner, &Parent);
  D->SetName("dgDiagram1");
  Fill(D, &Owner);
  std::printf("%d blocks, %d lines, median of %d runs\n", NBlocks, NLines, Runs);
  // BENCH_PERSIST_PROFILE=push|move|undo|load loops that one operation for 10 s, for perf.
  const QByteArray Profile = qgetenv("BENCH_PERSIST_PROFILE");
  // The file is saved first so the load loop has something to read, and one push is made so the
  // undo loop has a state to undo and redo.
  if (!Profile.isEmpty()) {
    QElapsedTimer Clock;
    Clock.start();
    D->SaveToFile(File);
    D->ClearUndoStack();
    D->PushUndoStack("move");
    int Count = 0;
    // The clock is checked before each iteration, so the last one may end past 10 s; Count is the
    // number of iterations finished.
    while (Clock.elapsed() < 10000) {
      if (Profile == "push") D->PushUndoStack("move");
      else if (Profile == "move") {
        // 37 shares no factor with 10000, so Count * 37 % NBlocks visits every block before
        // repeating: B0, B37, B74 and so on.
        if (auto* B = dynamic_cast<TDiagramBlock*>(D->FindDControl(QStringLiteral("B%1").arg(Count * 37 % NBlocks))))
          B->MoveBy(3, 2);
        D->PushUndoStack("move");
      }
      else if (Profile == "undo") { D->Undo(); D->Redo(); }
      else D->LoadFromFile(File);
      ++Count;
    }
    std::printf("%d %s in 10 s\n", Count, Profile.constData());
    return 0;
  }

  const TPeerData Peer = PeerData();
  const QString JsonFile = Dir.filePath("peer.json"), StreamFile = Dir.filePath("peer.bin");

  // Saving is timed first so File exists for the load below.
  const double Save = MedianMs(Runs, [&] { D->SaveToFile(File); });
  const double SaveJson = MedianMs(Runs, [&] { WriteFile(JsonFile, ToJson(Peer)); });
  const double SaveStream = MedianMs(Runs, [&] { WriteFile(StreamFile, ToDataStream(Peer)); });
  std::printf("file sizes: ours %lld, json %lld, datastream %lld bytes\n",
              (long long)QFile(File).size(), (long long)QFile(JsonFile).size(),
              (long long)QFile(StreamFile).size());
  Row("save file", Save, SaveJson, SaveStream, 0);

  // D still holds the full diagram here, so each timed load also clears its current controls.
  const double Load = MedianMs(Runs, [&] { D->LoadFromFile(File); });
  const double LoadJson = MedianMs(Runs, [&] { (void)FromJson(ReadFile(JsonFile)); });
  const double LoadStream = MedianMs(Runs, [&] { (void)FromDataStream(ReadFile(StreamFile)); });
  Row("load file", Load, LoadJson, LoadStream, 500);
  // The same file read into an editor cleared before the clock starts: what a
  // program that opens the file at its start waits for.
  const double LoadEmpty = MedianMs(Runs, [&] { D->LoadFromFile(File); }, [&] { D->Clear(true); });
  std::printf("  of which clearing the editor's %d controls: %.1f ms (load into an empty editor: %.1f ms)\n",
              NBlocks + NLines, Load - LoadEmpty, LoadEmpty);
  // Checks that the repeated loads left exactly the controls Fill made.
  if (D->DControlCount() != NBlocks + NLines) std::printf("LOAD LOST CONTROLS\n");

  // In memory: one push after a block moved, one undo of it, one redo. The
  // push writes the moved block and its lines and copies the other records;
  // the undo reads those three again and keeps the rest.
  D->ClearUndoStack();
  int Moved = 0;
  auto MoveOne = [&] {
    // Moved advances on every call, so each push follows the move of a different block.
    auto* B = dynamic_cast<TDiagramBlock*>(D->FindDControl(QStringLiteral("B%1").arg(Moved++ * 37 % NBlocks)));
    if (B) B->MoveBy(3, 2);
  };
  // A person's edits come at least a tenth of a second apart; the stack uses
  // that time to prepare the next state's memory. Back to back, a push waits
  // for it.
  const double Push = MedianMs(Runs, [&] { D->PushUndoStack("move"); }, [&] {
    MoveOne();
    QThread::msleep(100);
  });
  // The same push with the move as the only untimed step, so nothing separates one edit from the
  // next.
  const double PushBackToBack = MedianMs(Runs, [&] { D->PushUndoStack("move"); }, MoveOne);
  std::printf("records reused by the last push: %d of %d\n", D->UndoStack()->ReusedRecords(),
              D->DControlCount());
  // The peers' push is a full serialisation of the peer data into memory, with no file.
  const double PushJson = MedianMs(Runs, [&] { (void)ToJson(Peer); });
  // Made once here so the read peers below time only reading.
  const QByteArray PeerBytes = ToDataStream(Peer);
  const double PushStream = MedianMs(Runs, [&] { (void)ToDataStream(Peer); });
  Row("undo push", Push, PushJson, PushStream, 16);
  std::printf("(pushes back to back, no pause between edits: %.1f ms)\n", PushBackToBack);
  std::printf("state size: %lld bytes\n",
              (long long)D->UndoStack()->Items(D->UndoStack()->Current())->State.size());

  const QByteArray Json = ToJson(Peer);
  const double ReadJson = MedianMs(Runs, [&] { (void)FromJson(Json); });
  const double ReadStream = MedianMs(Runs, [&] { (void)FromDataStream(PeerBytes); });
  // The untimed redo returns to the pushed state before each timed undo; the redo timing below
  // pairs them the other way round.
  const double UndoMs = MedianMs(Runs, [&] { D->Undo(); }, [&] { D->Redo(); });
  Row("undo", UndoMs, ReadJson, ReadStream, 150);
  std::printf("controls read again by the last undo: %d\n", D->UndoStack()->RestoredRecords());
  const double RedoMs = MedianMs(Runs, [&] { D->Redo(); }, [&] { D->Undo(); });
  Row("redo", RedoMs, ReadJson, ReadStream, 150);
  // The whole snapshot read again, as after a change of the editor's settings.
  const double WholeMs = MedianMs(Runs, [&] { D->Undo(); }, [&] {
    D->Redo();
    D->SetStoreEmptyCells(!D->StoreEmptyCells());
    D->SetStoreEmptyCells(!D->StoreEmptyCells());
    D->SetShowLinkPoints(!D->ShowLinkPoints());
  });
  std::printf("undo reading the whole state: %.1f ms (read again: %d)\n", WholeMs,
              D->UndoStack()->RestoredRecords());
  // Checks that the undo and redo runs left every control in place.
  if (D->DControlCount() != NBlocks + NLines) std::printf("UNDO LOST CONTROLS\n");
  return 0;
}
