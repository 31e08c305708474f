// Pastes arbitrary clipboard contents into a diagram that already holds
// blocks, a line between them and a group (run with fuzz/diagram.dict).
// The input is the object text a payload carries; a first byte 0x01 makes
// the rest a raw payload (UTF-16LE) to decode first.
//
// Traps when a paste that fails changes the diagram's bytes or leaves a
// component behind; when one that succeeds leaves a marked name, changes
// what was there (the diagram's bytes once the pasted controls are deleted
// again) or pastes controls that do not save and load again.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "persistence/DiagramClipboard.h"
#include "persistence/DiagramSnapshot.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace {

struct TWindow {
  TComponent* Form;
  TdgDiagram* Diagram;
  explicit TWindow(const char* Name) : Form(new TComponent(nullptr)) {
    Form->SetName(Name);
    Diagram = new TdgDiagram(Form);
    Diagram->SetName("dgDiagram1");
    Diagram->resize(320, 240);
  }
};

TWindow* GMain = nullptr;
TWindow* GCheck = nullptr;
QByteArray GBefore;

TDiagramBlock* AddBlock(const QString& Name, double X) {
  auto* B = new TDiagramBlock(GMain->Form);
  B->SetName(Name);
  B->SetBoundsRect({X, 20, X + 60, 60});
  B->LinkPoints()->Add(50, 0, aoNone);
  B->LinkPoints()->Add(50, 100, aoNone);
  B->SetDiagram(GMain->Diagram);
  return B;
}

QByteArray Bytes(TdgDiagram* D) {
  return DiagramSnapshot(D, TStreamForm::sfText);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "fuzz";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
  GMain = new TWindow("Form1");
  GCheck = new TWindow("Form2");
  TDiagramBlock* A = AddBlock("DiagramBlock1", 20);
  TDiagramBlock* B = AddBlock("DiagramBlock2", 200);
  auto* L = new TDiagramLine(GMain->Form);
  L->SetName("DiagramLine1");
  L->SetDiagram(GMain->Diagram);
  L->SourceLinkPoint()->SetAnchor(A);
  L->SourceLinkPoint()->SetAnchorIndex(1);
  L->TargetLinkPoint()->SetAnchor(B);
  L->TargetLinkPoint()->SetAnchorIndex(0);
  TGroupBlock* G = GMain->Diagram->AddGroup();
  G->Members()->Add(A);
  G->Members()->Add(B);
  GBefore = Bytes(GMain->Diagram);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  QByteArray Input(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  if (!Input.isEmpty() && Input[0] == '\x01') Input = DecodeClipboardPayload(Input.mid(1));
  TdgDiagram* D = GMain->Diagram;
  const int Components = GMain->Form->ComponentCount();
  std::unordered_set<TDiagramControl*> Before;
  for (int I = 0; I < D->DControlCount(); ++I) Before.insert(D->DControls(I));
  try {
    PasteDiagramText(D, Input);
  } catch (const Exception&) {
    if (GMain->Form->ComponentCount() != Components || Bytes(D) != GBefore) __builtin_trap();
    return 0;
  }
  std::vector<TDiagramControl*> Pasted;
  for (int I = 0; I < D->DControlCount(); ++I)
    if (!Before.count(D->DControls(I))) Pasted.push_back(D->DControls(I));
  for (TDiagramControl* C : Pasted)
    if (C->Name().contains(D->ClipboardNamePrefix())) __builtin_trap();
  // What was pasted saves and loads again.
  try {
    ReadDiagramSnapshot(GCheck->Diagram, Bytes(D), TStreamForm::sfText);
  } catch (const Exception&) {
    __builtin_trap();
  }
  if (GCheck->Diagram->DControlCount() != D->DControlCount()) __builtin_trap();
  // Gone again, the pasted controls leave the diagram as it was.
  for (auto It = Pasted.rbegin(); It != Pasted.rend(); ++It)
    for (int I = 0; I < D->DControlCount(); ++I)
      if (D->DControls(I) == *It) {
        delete *It;
        break;
      }
  if (GMain->Form->ComponentCount() != Components || Bytes(D) != GBefore) __builtin_trap();
  return 0;
}
