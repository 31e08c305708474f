/*
 * Implements the shared fuzz harness: one offscreen application, a main editor that each input is
 * loaded into, and a check editor that the main one's text save is loaded back into. After a load
 * that succeeds, the harness checks for orphaned components and link faults, paints once, runs an
 * undo push, undo and redo, then saves the diagram as text and reloads it. Any broken rule ends in
 * a trap rather than an exception, so the fuzzer records it. DiagramHarnessInit must run first;
 * DiagramDictionary calls it itself and uses the check window as the owner of throwaway
 * components.
 */
#include "DiagramHarness.h"
#include "DiagramInvariants.h"

#include "model/DiagramControl.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/ObjectText.h"
#include "toolbar/ControlRegistry.h"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <memory>

namespace {

// A form component that owns one editor named dgDiagram1, sized 320x240 because Paint draws into
// an image of the editor's size.
struct TWindow {
  TComponent* Form;
  TdgDiagram* Diagram;
  explicit TWindow(const char* Name) : Form(new TComponent(nullptr)) {
    Form->SetName(Name);
    Diagram = new TdgDiagram(Form);
    Diagram->SetName("dgDiagram1");
    Diagram->resize(320, 240);
  }
  // Every component of the window but the editor is one of its controls.
  bool NoOrphans() const { return Form->ComponentCount() == 1 + Diagram->DControlCount(); }
};

TWindow* GMain = nullptr;
TWindow* GCheck = nullptr;

TStreamForm StreamForm(bool Text) {
  return Text ? TStreamForm::sfText : TStreamForm::sfBinary;
}

// Save and Load use the form the input came in, so text inputs are read as text and binary inputs
// as binary.
QByteArray Save(TdgDiagram* D, bool Text) {
  return DiagramSnapshot(D, StreamForm(Text));
}

void Load(TdgDiagram* D, const QByteArray& Data, bool Text) {
  ReadDiagramSnapshot(D, Data, StreamForm(Text));
}

// The white RGB32 image is dropped when the function returns; the check is only that painting runs
// to the end.
void Paint(TdgDiagram* D) {
  QImage Img(D->width(), D->height(), QImage::Format_RGB32);
  Img.fill(Qt::white);
  TCanvas Canvas;
  Canvas.BeginPaint(&Img);
  D->PaintTo(&Canvas, psScreen, {0, 0});
  Canvas.EndPaint();
}

// The loaded diagram as the base state, a push of the same diagram, then undo
// and redo: each restore gives the bytes back and leaves sound anchors.
void CheckUndo(TdgDiagram* D) {
  QByteArray Loaded;
  try {
    // Entries left by earlier inputs are cleared first; the bytes compared below are the binary
    // form, whatever form the input came in.
    D->ClearUndoStack();
    Loaded = Save(D, false);
    D->PushUndoStack(QStringLiteral("fuzz"));
    D->Undo();
  } catch (const Exception&) {
    // An exception here means a diagram that did load cannot be saved or restored, so it traps
    // instead of counting as a failed load.
    __builtin_trap();
  }
  // DiagramLinkFault returning any text counts as an anchor fault.
  if (Save(D, false) != Loaded || !DiagramLinkFault(D).isEmpty()) __builtin_trap();
  D->Redo();
  if (Save(D, false) != Loaded || !DiagramLinkFault(D).isEmpty()) __builtin_trap();
}

}  // namespace

void DiagramHarnessInit() {
  // Later calls return at once, so DiagramDictionary can call this after LLVMFuzzerInitialize
  // without making a second application.
  if (GMain) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for its whole life, so they are static here.
  static int Argc = 1;
  static char Name[] = "fuzz";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
  // Every class the toolbar places can be read: text, polygon and flowchart blocks.
  DControlRegistry();
  GMain = new TWindow("Form1");
  GCheck = new TWindow("Form2");
  // Fonts and caches are set up once, here, not inside the first input.
  Paint(GMain->Diagram);
}

bool DiagramHarnessLoad(const QByteArray& Data, bool Text) {
  try {
    Load(GMain->Diagram, Data, Text);
  } catch (const Exception&) {
    // A failed load must still leave no component beyond the editor and its controls.
    if (!GMain->NoOrphans()) __builtin_trap();
    return false;
  }
  if (!GMain->NoOrphans()) __builtin_trap();
  if (!DiagramLinkFault(GMain->Diagram).isEmpty()) __builtin_trap();
  Paint(GMain->Diagram);
  // Undo is checked before the text round trip, on the diagram as loaded and painted.
  CheckUndo(GMain->Diagram);
  // A diagram that loaded saves as text that loads again.
  QByteArray Saved;
  try {
    Saved = Save(GMain->Diagram, true);
  } catch (const Exception&) {
    __builtin_trap();
  }
  try {
    Load(GCheck->Diagram, Saved, true);
  } catch (const Exception&) {
    __builtin_trap();
  }
  // Only the control counts of the two editors are compared, not their bytes.
  if (GCheck->Diagram->DControlCount() != GMain->Diagram->DControlCount()) __builtin_trap();
  return true;
}

namespace {

// Adds the names of Obj's properties, prefixed with Path: a class property Outer holding a plain
// object with a property Inner yields "Outer" and "Outer.Inner". Depth above 6 stops the walk, and
// a null object adds nothing.
void AddPropNames(const TPersistent* Obj, const QString& Path, QSet<QByteArray>& Out, int Depth) {
  if (!Obj || Depth > 6) return;
  for (const TPropInfo* P : Obj->ClassInfo()->AllProps()) {
    Out.insert((Path + P->Name).toUtf8());
    // Enum value names go in without a path, because they appear as values.
    if (P->Enum)
      for (const QString& N : P->Enum->Names) Out.insert(N.toUtf8());
    if (P->Kind != TPropKind::Class || !P->GetObj) continue;
    TPersistent* Sub = P->GetObj(Obj);
    if (auto* C = dynamic_cast<TCollection*>(Sub)) {
      // Item properties are named relative to the item.
      AddPropNames(C->Count() > 0 ? C->Items(0) : C->Add(), QString(), Out, Depth + 1);
    } else {
      AddPropNames(Sub, Path + P->Name + QLatin1Char('.'), Out, Depth + 1);
    }
  }
}

}  // namespace

QByteArray DiagramDictionary() {
  DiagramHarnessInit();
  QSet<QByteArray> Words;
  for (const char* W :
       {"object", "end", "item", "inherited", "inline", "True", "False", "nil", "INF", "NAN",
        "Owner", "__QZOwner___", "__QZOwner___.", " = ", "\r\n", "  ", "<", ">", "end>", "[", "]",
        "(", ")", "{", "}", "'", "''", "#", " +", "-", ".", ", ", "$",
        // Custom properties of the controls.
        "DControlID", "Collapsed", "CollapsedNodes", "Polygon", "Handles", "LinkPoints", "X", "Y"})
    Words.insert(W);
  // Each registered class with a factory adds its name, then one instance, owned by the check
  // form, is walked and deleted by the unique_ptr before the next class.
  for (const TClassInfo* Info : RegisteredClasses()) {
    if (!Info->CreateComponent) continue;
    Words.insert(Info->Name.toUtf8());
    std::unique_ptr<TComponent> C(Info->CreateComponent(GCheck->Form));
    AddPropNames(C.get(), QString(), Words, 0);
    if (auto* DC = dynamic_cast<TDiagramControl*>(C.get())) {
      // Handles and link points are walked through their first item, if any, with no path, as item
      // properties are named relative to the item.
      AddPropNames(DC->Handles()->Count() ? DC->Handles()->Items(0) : nullptr, {}, Words, 1);
      AddPropNames(DC->LinkPoints()->Count() ? DC->LinkPoints()->Items(0) : nullptr, {}, Words, 1);
    }
  }
  // Named colours and cursors.
  const TIdentMap* Maps[] = {&ColorIdentMap(), &CursorIdentMap()};
  // Every value in these ranges that the map has a name for adds that name.
  for (const TIdentMap* M : Maps) {
    QString S;
    for (int64_t V = -40; V <= 40; ++V)
      if (M->ToIdent(V, S)) Words.insert(S.toUtf8());
    for (int64_t V = 0; V < 64; ++V)
      if (M->ToIdent(int64_t(0xFF000000) | V, S)) Words.insert(S.toUtf8());
    for (int64_t V : {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                      0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                      0xFFFF00, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0})
      if (M->ToIdent(V, S)) Words.insert(S.toUtf8());
  }
  // QSet order is not fixed, so the words are sorted to make the file the same on every run.
  QList<QByteArray> Sorted(Words.cbegin(), Words.cend());
  std::sort(Sorted.begin(), Sorted.end());
  QByteArray Dict =
      "# Generated by fuzz_diagramtext (CORVANE_FUZZ_WRITE_DICT=file); see scripts/fuzz.sh.\n";
  for (const QByteArray& W : Sorted) {
    QByteArray Line = "\"";
    for (const char C : W) {
      const auto B = static_cast<unsigned char>(C);
      // Control bytes, bytes from 127 up, the quote and the backslash become two-digit lowercase
      // hex escapes: "\r\n" is written as "\x0d\x0a".
      if (B < 32 || B >= 127 || B == '"' || B == '\\')
        Line += "\\x" + QByteArray::number(B, 16).rightJustified(2, '0');
      else
        Line += C;
    }
    Dict += Line + "\"\n";
  }
  return Dict;
}
