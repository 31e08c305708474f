// Random editing sequences, the clipboard included, against a model of the
// undo stack. After every step: no line end or group refers to a control
// outside the diagram, every anchor is listed on its link point, the diagram
// saves, loads and saves to the same bytes, and each undo or redo brings back
// the bytes of the state it goes to (down to the oldest state kept).
//
// ctest runs a few short seeds; CORVANE_RANDOMOPS=first-last[:steps] runs
// others, e.g. CORVANE_RANDOMOPS=1-500:1000 build/tests/tst_randomops.
#include "DiagramInvariants.h"

#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "persistence/DiagramSnapshot.h"
#include "persistence/DiagramUndoStack.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <random>
#include <vector>

namespace {

// Notes every state pushed, so that the model can record it.
class TRecordingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  int Pushes = 0;
  void PushUndoStack(const QString& AActionName) override {
    ++Pushes;
    TdgDiagram::PushUndoStack(AActionName);
  }
};

struct TWindow {
  std::unique_ptr<TComponent> Form = std::make_unique<TComponent>(nullptr);
  TRecordingDiagram* Diagram;
  explicit TWindow(const char* Name) {
    Form->SetName(Name);
    Diagram = new TRecordingDiagram(Form.get());
    Diagram->SetName("dgDiagram1");
    Diagram->resize(800, 600);
  }
};

QByteArray Bytes(TdgDiagram* D, TStreamForm F = TStreamForm::sfBinary) {
  return DiagramSnapshot(D, F);
}

// The states the undo stack should hold and which one is current.
struct TStackModel {
  std::vector<QByteArray> States;
  int Current = 0;
  void Reset(const QByteArray& Base) {
    States = {Base};
    Current = 0;
  }
  void Push(const QByteArray& State) {
    States.resize(static_cast<size_t>(Current) + 1);
    States.push_back(State);
    if (States.size() > TDiagramUndoStack::DefaultMaxEntries) States.erase(States.begin());
    Current = static_cast<int>(States.size()) - 1;
  }
};

class TRun {
 public:
  TRun(unsigned ASeed, QTemporaryDir& ADir) : FRandom(ASeed), FDir(ADir) {
    // Reused records and controls kept by undo are checked against fresh writes.
    D()->UndoStack()->SetVerifyReuse(true);
    D()->ClearUndoStack();
    FModel.Reset(Bytes(D()));
  }

  // One random operation and the checks after it; false after a failure.
  bool Step(int AStep) {
    FStep = AStep;
    const int PushesBefore = D()->Pushes;
    const int Op = Pick(110);
    QString Name;
    if (Op < 18) Name = InsertBlock();
    else if (Op < 30) Name = InsertLine();
    else if (Op < 38) Name = Connect();
    else if (Op < 46) Name = Move();
    else if (Op < 52) Name = Resize();
    else if (Op < 57) Name = Rotate();
    else if (Op < 62) Name = Group();
    else if (Op < 66) Name = Ungroup();
    else if (Op < 72) Name = Delete();
    else if (Op < 82) Name = Undo();
    else if (Op < 90) Name = Redo();
    else if (Op < 96) Name = SaveAndLoad();
    else if (Op < 99) Name = LoadFile();
    else if (Op < 102) Name = Copy();
    else if (Op < 105) Name = Cut();
    else Name = Paste();
    if (QTest::currentTestFailed()) return false;
    const QByteArray Now = Bytes(D());
    const int Pushed = D()->Pushes - PushesBefore;
    if (Pushed > 1) return Fail(Name, "more than one state for one action");
    if (Pushed == 1) {
      FModel.Push(Now);
      // The state pushed is the diagram once the action was complete.
      if (Stack()->Items(Stack()->Current())->State != Now) return Fail(Name, "pushed state differs");
    }
    if (Stack()->Count() != static_cast<int>(FModel.States.size()) ||
        Stack()->Current() != FModel.Current)
      return Fail(Name, QString("stack %1/%2, model %3/%4")
                            .arg(Stack()->Current()).arg(Stack()->Count())
                            .arg(FModel.Current).arg(FModel.States.size()));
    return Check(Name, Now);
  }

  // Undoes as far as the stack goes, each state compared with the model's.
  bool UndoToTheOldest() {
    while (D()->CanUndo()) {
      D()->Undo();
      --FModel.Current;
      if (!Check("final undo", Bytes(D()))) return false;
    }
    if (FModel.Current != 0) return Fail("final undo", "stopped before the oldest state");
    return true;
  }

 private:
  TRecordingDiagram* D() const { return FMain.Diagram; }
  TDiagramUndoStack* Stack() const { return D()->UndoStack(); }
  int Pick(int N) { return N <= 0 ? 0 : std::uniform_int_distribution<int>(0, N - 1)(FRandom); }
  double Coord(double Max) { return Pick(int(Max * 4)) / 4.0; }

  bool Fail(const QString& AOp, const QString& AWhat) {
    QTest::qFail(qPrintable(QString("step %1 (%2): %3").arg(FStep).arg(AOp, AWhat)), __FILE__,
                 __LINE__);
    return false;
  }

  bool Check(const QString& AOp, const QByteArray& ANow) {
    const QString Fault = DiagramLinkFault(D());
    if (!Fault.isEmpty()) return Fail(AOp, Fault);
    if (Stack()->Items(Stack()->Current())->State != ANow)
      return Fail(AOp, "the current state is not the diagram");
    if (FModel.States[static_cast<size_t>(FModel.Current)] != ANow)
      return Fail(AOp, "the diagram is not the model's current state");
    // Another editor reads what this one wrote and writes the same bytes.
    ReadDiagramSnapshot(FCheck.Diagram, ANow, TStreamForm::sfBinary);
    const QString CheckFault = DiagramLinkFault(FCheck.Diagram);
    if (!CheckFault.isEmpty()) return Fail(AOp, "read back: " + CheckFault);
    if (Bytes(FCheck.Diagram) != ANow) return Fail(AOp, "save, load, save changed the bytes");
    if (FStep % 5 == 0) {
      const QByteArray Text = Bytes(D(), TStreamForm::sfText);
      ReadDiagramSnapshot(FCheck.Diagram, Text, TStreamForm::sfText);
      if (Bytes(FCheck.Diagram, TStreamForm::sfText) != Text)
        return Fail(AOp, "the text form changed on its way back");
    }
    return true;
  }

  std::vector<TDiagramControl*> Controls(bool ATopLevelOnly) const {
    std::vector<TDiagramControl*> Out;
    for (int I = 0; I < D()->DControlCount(); ++I)
      if (!ATopLevelOnly || !D()->DControls(I)->IsMember()) Out.push_back(D()->DControls(I));
    return Out;
  }
  std::vector<TCustomDiagramBlock*> Blocks() const {
    std::vector<TCustomDiagramBlock*> Out;
    for (int I = 0; I < D()->BlockCount(); ++I) Out.push_back(D()->Blocks(I));
    return Out;
  }
  // Selects a random handful of controls (top-level ones only when asked).
  void SelectSome(bool ATopLevelOnly, int AMax) {
    D()->UnselectAll();
    std::vector<TDiagramControl*> C = Controls(ATopLevelOnly);
    const int N = std::min<int>(static_cast<int>(C.size()), 1 + Pick(AMax));
    for (int I = 0; I < N; ++I) C[static_cast<size_t>(Pick(int(C.size())))]->SetSelected(true);
  }
  void AnchorEnd(TLinkPoint* AEnd) {
    std::vector<TCustomDiagramBlock*> B = Blocks();
    if (B.empty() || Pick(5) == 0) {
      AEnd->SetAnchor(nullptr);
      return;
    }
    TCustomDiagramBlock* Target = B[static_cast<size_t>(Pick(int(B.size())))];
    if (Target->LinkPoints()->Count() == 0) return;
    AEnd->SetAnchor(Target);
    AEnd->SetAnchorIndex(Pick(Target->LinkPoints()->Count()));
  }

  QString InsertBlock() {
    auto* B = new TDiagramBlock(FMain.Form.get());
    const double L = Coord(700), T = Coord(500);
    B->SetBoundsRect({L, T, L + 20 + Coord(100), T + 20 + Coord(80)});
    B->SetDiagram(D());
    D()->PushUndoStack("insert");
    return "insert block";
  }
  QString InsertLine() {
    auto* L = new TDiagramLine(FMain.Form.get());
    L->SetDiagram(D());
    AnchorEnd(L->SourceLinkPoint());
    AnchorEnd(L->TargetLinkPoint());
    D()->PushUndoStack("insert");
    return "insert line";
  }
  QString Connect() {
    if (D()->LinkCount() == 0) return "connect (none)";
    TCustomDiagramLine* L = D()->Links(Pick(D()->LinkCount()));
    AnchorEnd(Pick(2) ? L->SourceLinkPoint() : L->TargetLinkPoint());
    D()->PushUndoStack("resize");
    return "connect";
  }
  QString Move() {
    if (D()->DControlCount() == 0) return "move (none)";
    SelectSome(false, 4);
    D()->MoveBlocks(true, true, Coord(80) - 40, Coord(80) - 40);
    D()->PushUndoStack("move");
    return "move";
  }
  QString Resize() {
    std::vector<TCustomDiagramBlock*> B = Blocks();
    if (B.empty()) return "resize (none)";
    TCustomDiagramBlock* Block = B[static_cast<size_t>(Pick(int(B.size())))];
    const double L = Coord(700), T = Coord(500);
    Block->SetBoundsRect({L, T, L + 10 + Coord(150), T + 10 + Coord(120)});
    D()->PushUndoStack("resize");
    return "resize";
  }
  QString Rotate() {
    std::vector<TCustomDiagramBlock*> B = Blocks();
    if (B.empty()) return "rotate (none)";
    B[static_cast<size_t>(Pick(int(B.size())))]->SetAngle(Pick(360));
    D()->PushUndoStack("resize");
    return "rotate";
  }
  QString Group() {
    SelectSome(true, 4);
    D()->GroupSelectedBlocks();
    return "group";
  }
  QString Ungroup() {
    SelectSome(true, 3);
    D()->UngroupSelectedBlocks();
    return "ungroup";
  }
  QString Delete() {
    if (D()->DControlCount() == 0) return "delete (none)";
    SelectSome(false, 3);
    D()->DeleteSelecteds();
    return "delete";
  }
  QString Undo() {
    const bool Can = D()->CanUndo();
    D()->Undo();
    if (Can) --FModel.Current;
    if (Can && D()->SelectedCount() != 0) Fail("undo", "something is selected");
    return "undo";
  }
  QString Redo() {
    const bool Can = D()->CanRedo();
    D()->Redo();
    if (Can) ++FModel.Current;
    if (Can && D()->SelectedCount() != 0) Fail("redo", "something is selected");
    return "redo";
  }
  // Copying changes nothing and pushes nothing; the clipboard is shared with
  // later steps, so a paste may bring controls deleted since.
  QString Copy() {
    SelectSome(false, 4);
    const QByteArray Before = Bytes(D());
    if (D()->CanCopy()) D()->CopyToClipboard();
    if (Bytes(D()) != Before) Fail("copy", "the diagram changed");
    return "copy";
  }
  QString Cut() {
    if (D()->DControlCount() == 0) return "cut (none)";
    SelectSome(false, 3);
    if (D()->CanCopy()) D()->CutToClipboard();
    return "cut";
  }
  QString Paste() {
    if (!D()->CanPaste()) return "paste (nothing)";
    const int Before = D()->DControlCount();
    D()->PasteFromClipboard();
    if (D()->DControlCount() < Before) Fail("paste", "controls went missing");
    return "paste";
  }
  // Through the editor's own stream operations; the stack is left alone.
  QString SaveAndLoad() {
    const bool Text = Pick(2);
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    const QByteArray Before = Bytes(D());
    D()->SaveToStream(&Buffer, Text);
    Buffer.seek(0);
    D()->LoadFromStream(&Buffer, Text);
    if (Bytes(D()) != Before) Fail("save and load", "the diagram changed");
    return Text ? "save and load text" : "save and load binary";
  }
  // A loaded file is the new base.
  QString LoadFile() {
    const QString Path = FDir.filePath("random.txt");
    D()->SaveToFile(Path);
    D()->LoadFromFile(Path);
    FModel.Reset(Bytes(D()));
    return "save and load file";
  }

  std::mt19937 FRandom;
  QTemporaryDir& FDir;
  TWindow FMain{"Form1"};
  TWindow FCheck{"Form2"};
  TStackModel FModel;
  int FStep = 0;
};

// "first-last[:steps]" from the environment, else the short default.
void SeedRange(unsigned& AFirst, unsigned& ALast, int& ASteps) {
  AFirst = 1;
  ALast = 2;
  ASteps = 120;
  const QString Env = qEnvironmentVariable("CORVANE_RANDOMOPS");
  if (Env.isEmpty()) return;
  const QStringList Parts = Env.split(':');
  const QStringList Range = Parts[0].split('-');
  AFirst = Range[0].toUInt();
  ALast = Range.size() > 1 ? Range[1].toUInt() : AFirst;
  if (Parts.size() > 1) ASteps = Parts[1].toInt();
}

}  // namespace

class TestRandomOps : public QObject {
  Q_OBJECT
 private slots:
  void randomSequences_data() {
    QTest::addColumn<unsigned>("Seed");
    QTest::addColumn<int>("Steps");
    unsigned First, Last;
    int Steps;
    SeedRange(First, Last, Steps);
    for (unsigned S = First; S <= Last; ++S) QTest::addRow("seed %u", S) << S << Steps;
  }
  void randomSequences() {
    QFETCH(unsigned, Seed);
    QFETCH(int, Steps);
    QTemporaryDir Dir;
    TRun Run(Seed, Dir);
    for (int I = 1; I <= Steps; ++I)
      if (!Run.Step(I)) return;
    Run.UndoToTheOldest();
  }
};

QTEST_MAIN(TestRandomOps)
#include "tst_randomops.moc"
