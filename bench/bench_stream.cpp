// Object stream throughput: 10,000 components with 31 properties each,
// written and read in binary form, converted to text and back, against
// QDataStream writing and reading the same values through the same getters
// and setters (and creating the same components when reading).
#include "platform/Classes.h"
#include "platform/ObjectText.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

enum TBenchKind { bkNone, bkSmall, bkMedium, bkLarge };
// Values 0 to 3; Fill puts only bkSmall in E0 and one of bkSmall, bkMedium or bkLarge in E1, so
// bkNone (the registered default) never appears in the filled data.
const TEnumInfo& BenchKindInfo() {
  // Built once on first call and shared by both enum properties; the names are listed in
  // enumerator order.
  static const TEnumInfo Info("TBenchKind", {"bkNone", "bkSmall", "bkMedium", "bkLarge"});
  return Info;
}

// Persistent sub-object that each TBenchObj owns and exposes through its "Sub" object property, so
// its four values travel inside the parent's stream.
class TBenchSub : public TPersistent {
  T_CLASS(TBenchSub)
 public:
  QString Name() const { return FName; }
  void SetName(const QString& V) { FName = V; }
  int Size() const { return FSize; }
  void SetSize(int V) { FSize = V; }
  bool Bold() const { return FBold; }
  void SetBold(bool V) { FBold = V; }
  double Weight() const { return FWeight; }
  void SetWeight(double V) { FWeight = V; }

 private:
  QString FName;
  int FSize = 0;
  bool FBold = false;
  double FWeight = 0;
};

// Size and Bold are registered with defaults 0 and false; Name and Weight get none.
const TClassInfo& TBenchSub::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TBenchSub>("TBenchSub", &TPersistent::StaticClassInfo())
          .String("Name", &TBenchSub::Name, &TBenchSub::SetName)
          .Int("Size", &TBenchSub::Size, &TBenchSub::SetSize, 0)
          .Bool("Bold", &TBenchSub::Bold, &TBenchSub::SetBold, false)
          .Float("Weight", &TBenchSub::Weight, &TBenchSub::SetWeight)
          .Build();
  return Info;
}

// Component type that is both written by the object stream and, in the comparison, written and
// read field by field through QDataStream.
class TBenchObj : public TComponent {
  T_CLASS(TBenchObj)
 public:
  using TComponent::TComponent;
  // Indexed accessors used by Fill and SameValues; K is not checked and must stay below the array
  // size (8, 6, 6, 4 or 2).
  int I(int K) const { return FI[K]; }
  void SetI(int K, int V) { FI[K] = V; }
  double F(int K) const { return FF[K]; }
  void SetF(int K, double V) { FF[K] = V; }
  QString S(int K) const { return FS[K]; }
  void SetS(int K, const QString& V) { FS[K] = V; }
  bool B(int K) const { return FB[K]; }
  void SetB(int K, bool V) { FB[K] = V; }
  TBenchKind E(int K) const { return FE[K]; }
  void SetE(int K, TBenchKind V) { FE[K] = V; }
  TBenchSub* Sub() const { return FSub.get(); }

  // GetChildren reports exactly these pointers, so only components listed here are written, in
  // this order; reading refills the list through ReadState.
  std::vector<TBenchObj*> Kids;  // children written by the root
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (TBenchObj* K : Kids) Proc(K);
  }
  // The base class reads the properties first; then the object appends itself to the reader's
  // parent, rebuilding the Kids list that SameTree compares. The P != this test keeps an object
  // whose reader parent is itself from listing itself as its own child.
  void ReadState(TReader* Reader) override {
    TComponent::ReadState(Reader);
    if (auto* P = dynamic_cast<TBenchObj*>(Reader->Parent()); P && P != this)
      P->Kids.push_back(this);
  }

// Named accessors are needed because the class builder takes plain getter and setter member
// pointers, which cannot carry an index; each expansion wraps one array slot.
#define BENCH_ACCESSORS(N) \
  int I##N() const {       \
    return FI[N];          \
  }                        \
  void SetI##N(int V) {    \
    FI[N] = V;             \
  }
  BENCH_ACCESSORS(0)
  BENCH_ACCESSORS(1)
  BENCH_ACCESSORS(2)
  BENCH_ACCESSORS(3)
  BENCH_ACCESSORS(4)
  BENCH_ACCESSORS(5)
  BENCH_ACCESSORS(6)
  BENCH_ACCESSORS(7)
#undef BENCH_ACCESSORS
#define BENCH_ACCESSORS(N)         \
  double F##N() const {            \
    return FF[N];                  \
  }                                \
  void SetF##N(double V) {         \
    FF[N] = V;                     \
  }                                \
  QString S##N() const {           \
    return FS[N];                  \
  }                                \
  void SetS##N(const QString& V) { \
    FS[N] = V;                     \
  }
  BENCH_ACCESSORS(0)
  BENCH_ACCESSORS(1)
  BENCH_ACCESSORS(2)
  BENCH_ACCESSORS(3)
  BENCH_ACCESSORS(4)
  BENCH_ACCESSORS(5)
#undef BENCH_ACCESSORS
#define BENCH_ACCESSORS(N) \
  bool B##N() const {      \
    return FB[N];          \
  }                        \
  void SetB##N(bool V) {   \
    FB[N] = V;             \
  }
  BENCH_ACCESSORS(0)
  BENCH_ACCESSORS(1)
  BENCH_ACCESSORS(2)
  BENCH_ACCESSORS(3)
#undef BENCH_ACCESSORS
  TBenchKind E0() const {
    return FE[0];
  }
  void SetE0(TBenchKind V) {
    FE[0] = V;
  }
  TBenchKind E1() const {
    return FE[1];
  }
  void SetE1(TBenchKind V) {
    FE[1] = V;
  }

 private:
  // Zero-initialised so that an unset field equals the default registered for it (0, false,
  // bkNone).
  int FI[8] = {};
  double FF[6] = {};
  QString FS[6];
  bool FB[4] = {};
  TBenchKind FE[2] = {bkNone, bkNone};
  // Created with the object and never reset, so Sub() always returns a target for the getter-only
  // "Sub" property and for Fill.
  std::unique_ptr<TBenchSub> FSub = std::make_unique<TBenchSub>();
};

// Each registered property maps to one named accessor; Creatable, together with RegisterClass in
// main, lets the binary reader construct TBenchObj children.
const TClassInfo& TBenchObj::StaticClassInfo() {
  using T = TBenchObj;
  static const TClassInfo Info =
      TClassBuilder<T>("TBenchObj", &TComponent::StaticClassInfo())
          .Int("I0", &T::I0, &T::SetI0, 0)
          .Int("I1", &T::I1, &T::SetI1, 0)
          .Int("I2", &T::I2, &T::SetI2, 0)
          .Int("I3", &T::I3, &T::SetI3, 0)
          .Int("I4", &T::I4, &T::SetI4, 0)
          .Int("I5", &T::I5, &T::SetI5, 0)
          .Int("I6", &T::I6, &T::SetI6, 0)
          .Int("I7", &T::I7, &T::SetI7, 0)
          .Float("F0", &T::F0, &T::SetF0)
          .Float("F1", &T::F1, &T::SetF1)
          .Float("F2", &T::F2, &T::SetF2)
          .Float("F3", &T::F3, &T::SetF3)
          .Float("F4", &T::F4, &T::SetF4)
          .Float("F5", &T::F5, &T::SetF5)
          .String("S0", &T::S0, &T::SetS0)
          .String("S1", &T::S1, &T::SetS1)
          .String("S2", &T::S2, &T::SetS2)
          .String("S3", &T::S3, &T::SetS3)
          .String("S4", &T::S4, &T::SetS4)
          .String("S5", &T::S5, &T::SetS5)
          .Bool("B0", &T::B0, &T::SetB0, false)
          .Bool("B1", &T::B1, &T::SetB1, false)
          .Bool("B2", &T::B2, &T::SetB2, false)
          .Bool("B3", &T::B3, &T::SetB3, false)
          .Enum("E0", BenchKindInfo(), &T::E0, &T::SetE0, std::optional<TBenchKind>(bkNone))
          .Enum("E1", BenchKindInfo(), &T::E1, &T::SetE1, std::optional<TBenchKind>(bkNone))
          .Object("Sub", &T::Sub)
          .Creatable()
          .Build();
  return Info;
}

constexpr int ObjectCount = 10000;

// For N = 3: Tag 4, I(0) = 22, I(1) = -1022, F(0) = 1.75, S(2) = "text 3-2", E1 = bkSmall, Sub
// name "Sans 3", Sub size 11. Most values therefore differ from the registered defaults.
void Fill(TBenchObj* O, int N) {
  O->SetTag(N + 1);
  // Odd K negates the value, so negative ints are streamed too.
  for (int K = 0; K < 8; ++K) O->SetI(K, (N * 7 + K * 1000 + 1) * (K % 2 ? -1 : 1));
  for (int K = 0; K < 6; ++K) O->SetF(K, N * 0.5 + K + 0.25);
  for (int K = 0; K < 6; ++K) O->SetS(K, QStringLiteral("text %1-%2").arg(N).arg(K));
  for (int K = 0; K < 4; ++K) O->SetB(K, true);
  O->SetE(0, bkSmall);
  // 1 + N % 3 stays within 1..3, always a valid enumerator.
  O->SetE(1, TBenchKind(1 + N % 3));
  O->Sub()->SetName(QStringLiteral("Sans %1").arg(N % 10));
  O->Sub()->SetSize(8 + N % 5);
  O->Sub()->SetBold(true);
  O->Sub()->SetWeight(1.5);
}

// QDataStream over the same values, through the same accessors.
void DataStreamWrite(QDataStream& D, const TBenchObj* Root) {
  // The count comes first so that DataStreamRead knows how many objects to create.
  D << static_cast<qint32>(Root->Kids.size());
  for (const TBenchObj* O : Root->Kids) {
    // Tag is widened to qint64 and read back into qint64 L.
    D << O->Name() << static_cast<qint64>(O->Tag());
    D << O->I0() << O->I1() << O->I2() << O->I3() << O->I4() << O->I5() << O->I6() << O->I7();
    D << O->F0() << O->F1() << O->F2() << O->F3() << O->F4() << O->F5();
    D << O->S0() << O->S1() << O->S2() << O->S3() << O->S4() << O->S5();
    D << O->B0() << O->B1() << O->B2() << O->B3();
    D << static_cast<qint32>(O->E0()) << static_cast<qint32>(O->E1());
    // Sub's Size goes out as int and is read back into the qint32 I.
    D << O->Sub()->Name() << O->Sub()->Size() << O->Sub()->Bold() << O->Sub()->Weight();
  }
}

// Must read in exactly the order DataStreamWrite wrote; any shift would misassign every later
// field. The locals are reused across objects.
void DataStreamRead(QDataStream& D, TBenchObj* Root) {
  qint32 N = 0;
  D >> N;
  QString S;
  qint64 L;
  qint32 I;
  double F;
  bool B;
  for (qint32 K = 0; K < N; ++K) {
    // Given Root as owner, as main does when building, and appended to Kids at the end, as
    // ReadState does for the binary read.
    auto* O = new TBenchObj(Root);
    D >> S;
    O->SetName(S);
    D >> L;
    O->SetTag(L);
    D >> I;
    O->SetI0(I);
    D >> I;
    O->SetI1(I);
    D >> I;
    O->SetI2(I);
    D >> I;
    O->SetI3(I);
    D >> I;
    O->SetI4(I);
    D >> I;
    O->SetI5(I);
    D >> I;
    O->SetI6(I);
    D >> I;
    O->SetI7(I);
    D >> F;
    O->SetF0(F);
    D >> F;
    O->SetF1(F);
    D >> F;
    O->SetF2(F);
    D >> F;
    O->SetF3(F);
    D >> F;
    O->SetF4(F);
    D >> F;
    O->SetF5(F);
    D >> S;
    O->SetS0(S);
    D >> S;
    O->SetS1(S);
    D >> S;
    O->SetS2(S);
    D >> S;
    O->SetS3(S);
    D >> S;
    O->SetS4(S);
    D >> S;
    O->SetS5(S);
    D >> B;
    O->SetB0(B);
    D >> B;
    O->SetB1(B);
    D >> B;
    O->SetB2(B);
    D >> B;
    O->SetB3(B);
    D >> I;
    // The int is cast back to the enum without a range check.
    O->SetE0(TBenchKind(I));
    D >> I;
    O->SetE1(TBenchKind(I));
    D >> S;
    O->Sub()->SetName(S);
    D >> I;
    O->Sub()->SetSize(I);
    D >> B;
    O->Sub()->SetBold(B);
    D >> F;
    O->Sub()->SetWeight(F);
    Root->Kids.push_back(O);
  }
}

// Best of Runs: the fastest run in seconds.
double Best(int Runs, const std::function<void()>& Setup, const std::function<void()>& Work,
            const std::function<void()>& Teardown = {}) {
  // Starts above any real time so the first run replaces it; with Runs of 0 this value is
  // returned.
  double Best = 1e30;
  for (int R = 0; R < Runs; ++R) {
    // Setup and Teardown run outside the timed span, so creating and checking the fresh root is
    // not counted.
    if (Setup) Setup();
    QElapsedTimer T;
    T.start();
    Work();
    // Nanoseconds to seconds.
    Best = std::min(Best, T.nsecsElapsed() / 1e9);
    if (Teardown) Teardown();
  }
  return Best;
}

// Doubles are compared exactly: a read must reproduce each written value.
bool SameValues(const TBenchObj* A, const TBenchObj* B) {
  if (A->Name() != B->Name() || A->Tag() != B->Tag()) return false;
  for (int K = 0; K < 8; ++K)
    if (A->I(K) != B->I(K)) return false;
  for (int K = 0; K < 6; ++K)
    if (A->F(K) != B->F(K) || A->S(K) != B->S(K)) return false;
  for (int K = 0; K < 4; ++K)
    if (A->B(K) != B->B(K)) return false;
  return A->E(0) == B->E(0) && A->E(1) == B->E(1) && A->Sub()->Name() == B->Sub()->Name() &&
         A->Sub()->Size() == B->Sub()->Size() && A->Sub()->Bold() == B->Sub()->Bold() &&
         A->Sub()->Weight() == B->Sub()->Weight();
}

// Compares only the children, by position; the roots' own values are not checked.
bool SameTree(const TBenchObj* A, const TBenchObj* B) {
  if (A->Kids.size() != B->Kids.size()) return false;
  for (size_t K = 0; K < A->Kids.size(); ++K)
    if (!SameValues(A->Kids[K], B->Kids[K])) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  // Without registration the reader could not find TBenchObj when creating children.
  RegisterClass(TBenchObj::StaticClassInfo());
  const int Runs = 7;

  TBenchObj Root;
  for (int N = 0; N < ObjectCount; ++N) {
    auto* O = new TBenchObj(&Root);
    O->SetName(QStringLiteral("Obj%1").arg(N + 1));
    Fill(O, N);
    Root.Kids.push_back(O);
  }

  QByteArray Bin, Text, Bin2, Dsb;
  std::unique_ptr<TBenchObj> Fresh;
  // Each read run gets a new empty root, so Kids from an earlier run do not pile up; DropFresh
  // frees it after the check.
  auto NewFresh = [&] { Fresh = std::make_unique<TBenchObj>(); };
  auto DropFresh = [&] { Fresh.reset(); };

  // An argument names one phase to run alone (for profiling): write, read,
  // totext, tobinary, dswrite, dsread.
  const QString Only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  // With no argument every phase is wanted.
  auto Wanted = [&](const char* Phase) { return Only.isEmpty() || Only == Phase; };
  // Produced before any phase so that read, totext and tobinary have input even when only one of
  // them is run.
  Bin = ComponentToBinary(&Root);
  Text = ObjectBinaryToText(Bin);
  double TWrite = 0, TRead = 0, TToText = 0, TToBin = 0, TDsWrite = 0, TDsRead = 0;
  if (Wanted("write")) TWrite = Best(Runs, nullptr, [&] { Bin = ComponentToBinary(&Root); });
  if (Wanted("read"))
    TRead = Best(
        Runs, NewFresh, [&] { ComponentFromBinary(Bin, Fresh.get()); },
        [&] {
          // Checked in Teardown so the comparison is not timed; exit is used because returning
          // from the lambda cannot end main.
          if (!SameTree(&Root, Fresh.get())) {
            std::fprintf(stderr, "binary read gave other values\n");
            std::exit(1);
          }
          DropFresh();
        });
  if (Wanted("totext")) TToText = Best(Runs, nullptr, [&] { Text = ObjectBinaryToText(Bin); });
  if (Wanted("tobinary")) {
    TToBin = Best(Runs, nullptr, [&] { Bin2 = ObjectTextToBinary(Text); });
    // The text must convert back to the byte-identical binary stream.
    if (Bin2 != Bin) {
      std::fprintf(stderr, "text did not convert back to the same bytes\n");
      return 1;
    }
  }
  // Clearing first makes each run write into an empty buffer rather than append.
  auto DsWrite = [&] {
    Dsb.clear();
    QBuffer Buf(&Dsb);
    Buf.open(QIODevice::WriteOnly);
    QDataStream D(&Buf);
    DataStreamWrite(D, &Root);
  };
  // Run once untimed so that dsread has input even when it is the only phase selected.
  DsWrite();
  if (Wanted("dswrite")) TDsWrite = Best(Runs, nullptr, DsWrite);
  if (Wanted("dsread"))
    TDsRead = Best(
        Runs, NewFresh,
        [&] {
          // A new buffer each run starts reading at offset 0.
          QBuffer Buf(&Dsb);
          Buf.open(QIODevice::ReadOnly);
          QDataStream D(&Buf);
          DataStreamRead(D, Fresh.get());
        },
        [&] {
          if (!SameTree(&Root, Fresh.get())) {
            std::fprintf(stderr, "QDataStream read gave other values\n");
            std::exit(1);
          }
          DropFresh();
        });
  // Unselected phases keep a time of 0, so the sum is the chosen phase's time alone.
  if (!Only.isEmpty()) {
    std::printf("%s: %.2f ms\n", qPrintable(Only),
                1e3 * (TWrite + TRead + TToText + TToBin + TDsWrite + TDsRead));
    return 0;
  }

  // Input bytes per second in millions: 5,000,000 bytes in 0.01 s gives 500 MB/s.
  auto MBs = [](qsizetype Bytes, double Secs) { return Bytes / Secs / 1e6; };
  std::printf("%d objects, 31 properties each; best of %d runs\n", ObjectCount, Runs);
  std::printf("binary stream %lld bytes, text %lld bytes, QDataStream %lld bytes\n",
              static_cast<long long>(Bin.size()), static_cast<long long>(Text.size()),
              static_cast<long long>(Dsb.size()));
  std::printf("%-22s %9s %10s\n", "", "ms", "MB/s");
  std::printf("%-22s %9.2f %10.1f\n", "binary write", TWrite * 1e3, MBs(Bin.size(), TWrite));
  std::printf("%-22s %9.2f %10.1f\n", "binary read", TRead * 1e3, MBs(Bin.size(), TRead));
  // Rated by the binary input size; text -> binary below is rated by the text size.
  std::printf("%-22s %9.2f %10.1f\n", "binary -> text", TToText * 1e3, MBs(Bin.size(), TToText));
  std::printf("%-22s %9.2f %10.1f\n", "text -> binary", TToBin * 1e3, MBs(Text.size(), TToBin));
  std::printf("%-22s %9.2f %10.1f\n", "QDataStream write", TDsWrite * 1e3,
              MBs(Dsb.size(), TDsWrite));
  std::printf("%-22s %9.2f %10.1f\n", "QDataStream read", TDsRead * 1e3, MBs(Dsb.size(), TDsRead));
  // A ratio of 1.5 means the object stream took one and a half times as long as QDataStream for
  // the same values.
  std::printf("time ratio ours/QDataStream: write %.2f, read %.2f (goal: at most 2)\n",
              TWrite / TDsWrite, TRead / TDsRead);
  return 0;
}
