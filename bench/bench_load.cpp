// Growth of loading and clearing: a diagram file of N and 2N blocks (each
// with its four link points, every second one joined to the next by a line)
// is loaded, and one block with N and 2N link points is cleared. Both must
// grow linearly, so the time for 2N over the time for N should stay near 2.
// The peer in the same run is the part of the work that is linear by
// construction: converting the same file's text to binary (for loading) and
// creating the same number of link points (for clearing); the ratio to the
// peer must not grow with N either.
//
// Then a file of 10,000 blocks and 10,000 lines (each block joined to the
// next) is loaded, and the load split into its steps: text to binary, and
// reading the binary form into the diagram. BENCH_LOAD_PROFILE=convert|read
// runs only that step of it once, for callgrind (--instr-atstart=no counts
// nothing else).
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "platform/ObjectText.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_START() CALLGRIND_START_INSTRUMENTATION
#define BENCH_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define BENCH_START() ((void)0)
#define BENCH_STOP() ((void)0)
#endif

namespace {

double TimeMs(const std::function<void()>& F) {
  QElapsedTimer T;
  T.start();
  F();
  return T.nsecsElapsed() / 1e6;
}

// Best of a few runs: the machine is shared.
double BestMs(int Runs, const std::function<void()>& Setup, const std::function<void()>& F) {
  double Best = 1e300;
  for (int I = 0; I < Runs; ++I) {
    Setup();
    Best = std::min(Best, TimeMs(F));
  }
  return Best;
}

// NBlocks blocks; every second one joined to the one before it, or with
// LineEach every one joined to the next (the last to the first).
QByteArray DiagramText(int NBlocks, bool LineEach = false) {
  QWidget Parent;
  TComponent Owner(nullptr);
  auto* D = new TdgDiagram(&Owner, &Parent);
  D->BeginUpdate();
  TCustomDiagramBlock* Prev = nullptr;
  std::vector<TCustomDiagramBlock*> All;
  for (int I = 0; I < NBlocks; ++I) {
    // Named here: the lowest-free-number search is not what is measured.
    auto* B = new TDiagramBlock(&Owner);
    B->SetName(QStringLiteral("B%1").arg(I));
    B->SetBoundsRect({double(I % 200) * 120, double(I / 200) * 80, double(I % 200) * 120 + 80,
                      double(I / 200) * 80 + 50});
    B->LinkPoints()->Add(50, 0, aoUp);
    B->LinkPoints()->Add(100, 50, aoRight);
    B->LinkPoints()->Add(50, 100, aoDown);
    B->LinkPoints()->Add(0, 50, aoLeft);
    B->SetDiagram(D);
    All.push_back(B);
    if (!LineEach && Prev && I % 2 == 1) {
      auto* L = new TDiagramLine(&Owner);
      L->SetName(QStringLiteral("L%1").arg(I));
      L->SetDiagram(D);
      L->SourceLinkPoint()->SetAnchorLink(Prev->LinkPoints()->Items(1));
      L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(3));
    }
    Prev = B;
  }
  for (int I = 0; LineEach && I < NBlocks; ++I) {
    auto* L = new TDiagramLine(&Owner);
    L->SetName(QStringLiteral("L%1").arg(I));
    L->SetDiagram(D);
    L->SourceLinkPoint()->SetAnchorLink(All[I]->LinkPoints()->Items(1));
    L->TargetLinkPoint()->SetAnchorLink(All[(I + 1) % NBlocks]->LinkPoints()->Items(3));
  }
  D->EndUpdate();
  QBuffer Text;
  Text.open(QIODevice::WriteOnly);
  D->SaveToStream(&Text, true);
  return Text.data();
}

struct TLoadFigures {
  double Load = 0, Convert = 0;
};

TLoadFigures MeasureLoad(int NBlocks) {
  const QByteArray Text = DiagramText(NBlocks);
  QWidget Parent;
  TComponent Owner(nullptr);
  auto* D = new TdgDiagram(&Owner, &Parent);
  TLoadFigures R;
  R.Load = BestMs(
      3, [&] { D->Clear(); },
      [&] {
        QBuffer In;
        In.setData(Text);
        In.open(QIODevice::ReadOnly);
        D->LoadFromStream(&In, true);
      });
  if (D->BlockCount() != NBlocks) std::printf("  ! loaded %d blocks of %d\n", D->BlockCount(), NBlocks);
  R.Convert = BestMs(
      3, [] {},
      [&] {
        QBuffer In, Out;
        In.setData(Text);
        In.open(QIODevice::ReadOnly);
        Out.open(QIODevice::WriteOnly);
        ObjectTextToBinary(In, Out);
      });
  return R;
}

struct TClearFigures {
  double Clear = 0, Create = 0;
};

TClearFigures MeasureClear(int NPoints) {
  QWidget Parent;
  TComponent Owner(nullptr);
  auto* D = new TdgDiagram(&Owner, &Parent);
  TClearFigures R;
  TDiagramBlock* B = nullptr;
  R.Create = 1e300;
  R.Clear = BestMs(
      3,
      [&] {
        B = new TDiagramBlock(&Owner);
        B->SetDiagram(D);
        R.Create = std::min(R.Create, TimeMs([&] {
                              B->LinkPoints()->BeginUpdate();
                              for (int I = 0; I < NPoints; ++I) B->LinkPoints()->Add();
                              B->LinkPoints()->EndUpdate();
                            }));
      },
      [&] { D->Clear(); });
  return R;
}

// Prints one row per size: ours, the peer, their ratio, and ours over ours at
// half the size.
void PrintGrowth(const char* AOurs, const char* APeer, std::initializer_list<int> ASizes,
                 const std::function<std::pair<double, double>(int)>& AMeasure) {
  double Prev = 0;
  for (int N : ASizes) {
    const auto [Ours, Peer] = AMeasure(N);
    std::printf("  N = %6d: %s %8.1f ms, %s %7.1f ms, %s/%s %5.2f", N, AOurs, Ours, APeer, Peer,
                AOurs, APeer, Ours / Peer);
    if (Prev > 0) std::printf(", %s(N)/%s(N/2) %4.2f", AOurs, AOurs, Ours / Prev);
    std::printf("\n");
    Prev = Ours;
  }
}

}  // namespace

// The 20,000-object file: its load, and the two steps of it.
void MeasureTwentyThousand(const QByteArray& Profile) {
  const QByteArray Text = DiagramText(10000, true);
  QWidget Parent;
  TComponent Owner(nullptr);
  auto* D = new TdgDiagram(&Owner, &Parent);
  QByteArray Binary;
  const double Convert = BestMs(Profile.isEmpty() ? 3 : 1, [] {}, [&] {
    if (Profile == "convert") BENCH_START();
    QBuffer In, Out;
    In.setData(Text);
    In.open(QIODevice::ReadOnly);
    Out.open(QIODevice::WriteOnly);
    ObjectTextToBinary(In, Out);
    Binary = Out.data();
    if (Profile == "convert") BENCH_STOP();
  });
  if (Profile == "convert") return;
  const double Read = BestMs(
      Profile.isEmpty() ? 3 : 1, [&] { D->Clear(); },
      [&] {
        if (Profile == "read") BENCH_START();
        QBuffer In;
        In.setData(Binary);
        In.open(QIODevice::ReadOnly);
        D->LoadFromStream(&In, false);
        if (Profile == "read") BENCH_STOP();
      });
  if (D->BlockCount() != 10000 || D->LinkCount() != 10000 ||
      D->Links(9999)->TargetLinkPoint()->AnchorLink() == nullptr)
    std::printf("  ! loaded %d blocks and %d lines\n", D->BlockCount(), D->LinkCount());
  if (Profile == "read") return;
  const double Load = BestMs(
      3, [&] { D->Clear(); },
      [&] {
        QBuffer In;
        In.setData(Text);
        In.open(QIODevice::ReadOnly);
        D->LoadFromStream(&In, true);
      });
  std::printf("  %.1f MB of text: load %.1f ms (goal < 500 ms: %s) = text to binary %.1f ms + "
              "reading %.1f ms (%.0f%%)\n",
              Text.size() / 1e6, Load, Load < 500 ? "met" : "missed", Convert, Read,
              100 * Read / (Convert + Read));
}

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const QByteArray Profile = qgetenv("BENCH_LOAD_PROFILE");
  if (!Profile.isEmpty()) {
    MeasureTwentyThousand(Profile);
    return 0;
  }
  std::printf("Loading a text file of N blocks (N/2 lines); peer: its text-to-binary conversion\n");
  PrintGrowth("load", "convert", {16000, 32000, 64000}, [](int N) {
    const TLoadFigures F = MeasureLoad(N);
    return std::pair(F.Load, F.Convert);
  });
  std::printf("Clearing one block of N link points; peer: creating them\n");
  PrintGrowth("clear", "create", {40000, 80000, 160000}, [](int N) {
    const TClearFigures F = MeasureClear(N);
    return std::pair(F.Clear, F.Create);
  });
  std::printf("A file of 10,000 blocks and 10,000 lines\n");
  MeasureTwentyThousand({});
  return 0;
}
