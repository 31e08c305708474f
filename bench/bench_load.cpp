// Growth of loading and clearing: a diagram file of N and 2N blocks (each
// with its four link points, every second one joined to the next by a line)
// is loaded, and one block with N and 2N link points is cleared. Both must
// grow linearly, so the time for 2N over the time for N should stay near 2.
// The peer in the same run is the part of the work that is linear by
// construction: converting the same file's text to binary (for loading) and
// creating the same number of link points (for clearing); the ratio to the
// peer must not grow with N either.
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

QByteArray DiagramText(int NBlocks) {
  QWidget Parent;
  TComponent Owner(nullptr);
  auto* D = new TdgDiagram(&Owner, &Parent);
  D->BeginUpdate();
  TCustomDiagramBlock* Prev = nullptr;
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
    if (Prev && I % 2 == 1) {
      auto* L = new TDiagramLine(&Owner);
      L->SetName(QStringLiteral("L%1").arg(I));
      L->SetDiagram(D);
      L->SourceLinkPoint()->SetAnchorLink(Prev->LinkPoints()->Items(1));
      L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(3));
    }
    Prev = B;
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

int main(int argc, char** argv) {
  QApplication App(argc, argv);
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
  return 0;
}
