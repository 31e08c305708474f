#include "persistence/DiagramSnapshot.h"

#include "editor/dgDiagram.h"
#include "model/DiagramControl.h"
#include "platform/ObjectText.h"
#include "platform/ObjectTextPipe.h"
#include "platform/ScopeGuard.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <QBuffer>
#include <QFile>
#include <QLayout>
#include <QSaveFile>
#include <QSplitter>
#include <optional>
#include <system_error>
#include <unordered_set>

namespace {

const QString OwnerStreamName = QStringLiteral("__QZOwner___");
// Texts from this size on are converted while they are read.
constexpr qint64 PipedTextSize = 1 << 20;

// The editor's name never reaches a stream and a stream never renames the
// editor: the name is lifted for the time of a read or write.
class TNameLift {
 public:
  // The editor's own name is in no control's record: lending it moves no
  // names epoch.
  explicit TNameLift(TComponent* AComponent) : FComponent(AComponent), FName(AComponent->Name()) {
    const TNamesEpochHold Hold;
    FComponent->SetName(QString());
  }
  TNameLift(const TNameLift&) = delete;
  TNameLift& operator=(const TNameLift&) = delete;
  ~TNameLift() noexcept(false) {
    const TNamesEpochHold Hold;
    if (FActive) FComponent->SetName(FName);
  }
  const QString& Name() const { return FName; }
  // Puts the name back now; raises when a component of the owner took it.
  void Restore() {
    const TNamesEpochHold Hold;
    FComponent->SetName(FName);
    FActive = false;
  }

 private:
  TComponent* FComponent;
  QString FName;
  bool FActive = true;
};

// References to "__QZOwner___.X" and "X.Owner" name the editor's current owner
// while a stream is read.
class TOwnerResolver {
 public:
  explicit TOwnerResolver(TdgDiagram* ADiagram)
      : FHandle(RegisterFindGlobalComponent([ADiagram](const QString& AName) -> TComponent* {
          if (SameText(AName, OwnerStreamName) ||
              AName.endsWith(QStringLiteral(".Owner"), Qt::CaseInsensitive))
            return ADiagram->Owner();
          return nullptr;
        })) {}
  TOwnerResolver(const TOwnerResolver&) = delete;
  TOwnerResolver& operator=(const TOwnerResolver&) = delete;
  ~TOwnerResolver() { UnregisterFindGlobalComponent(FHandle); }

 private:
  int FHandle;
};

// The binary form of a stream in either form: the device itself, or its text
// converted into ABuffer.
QIODevice& BinarySource(QIODevice& AIn, TStreamForm AForm, QBuffer& ABuffer) {
  if (AForm == TStreamForm::sfBinary) return AIn;
  ABuffer.open(QIODevice::ReadWrite);
  ObjectTextToBinary(AIn, ABuffer);
  ABuffer.seek(0);
  return ABuffer;
}

// An editor placed by its parent's layout (a splitter, a layout) keeps its
// place: the window properties of a stream would only fight the layout, and a
// state restored by undo would shrink the editor to its size of that time.
class TLaidOutGeometry {
 public:
  explicit TLaidOutGeometry(QWidget* AWidget) : FWidget(AWidget), FGeometry(AWidget->geometry()) {
    QWidget* Parent = AWidget->parentWidget();
    FKeep = Parent && (qobject_cast<QSplitter*>(Parent) ||
                       (Parent->layout() && Parent->layout()->indexOf(AWidget) >= 0));
  }
  TLaidOutGeometry(const TLaidOutGeometry&) = delete;
  TLaidOutGeometry& operator=(const TLaidOutGeometry&) = delete;
  ~TLaidOutGeometry() {
    if (FKeep && FWidget->geometry() != FGeometry) FWidget->setGeometry(FGeometry);
  }

 private:
  QWidget* FWidget;
  QRect FGeometry;
  bool FKeep = false;
};

void ReadRoot(TdgDiagram* ADiagram, QIODevice& ABinary, bool ASkipSettings = false) {
  const TLaidOutGeometry Geometry(ADiagram);
  TReader Reader(&ABinary);
  Reader.SetOwner(ADiagram->Owner() ? ADiagram->Owner() : ADiagram);
  Reader.SetParent(ADiagram);
  Reader.SetSkipRootProperties(ASkipSettings);
  Reader.ReadRootComponent(ADiagram);
}

// What a read may add to the editor's owner is controls that joined the
// editor. Anything else (a control nested in another's record, a second
// editor) would outlive the diagram unseen, so the read fails instead.
void RefuseStrays(TdgDiagram* ADiagram, TComponent* AOwner,
                  const std::unordered_set<TComponent*>& ABefore) {
  for (int I = 0; I < AOwner->ComponentCount(); ++I) {
    TComponent* C = AOwner->Components(I);
    if (C == ADiagram || ABefore.count(C)) continue;
    auto* Control = dynamic_cast<TDiagramControl*>(C);
    if (!Control || Control->Diagram() != ADiagram)
      throw EReadError(QStringLiteral("%1 %2 is not a control of the diagram")
                           .arg(C->ClassName(), C->Name().isEmpty() ? QStringLiteral("''") : C->Name()));
  }
}

// Destroys what a failed read left in the owner, newest first.
void DiscardRead(TComponent* AOwner, const std::unordered_set<TComponent*>& ABefore,
                 TdgDiagram* ADiagram) {
  for (int I = AOwner->ComponentCount() - 1; I >= 0; --I) {
    if (I >= AOwner->ComponentCount()) continue;
    TComponent* C = AOwner->Components(I);
    if (C != ADiagram && !ABefore.count(C)) delete C;
  }
}

// A large text is converted on another thread, beside the clearing and the
// reading: the pipe, when there is one, starts before anything else happens.
TObjectTextPipe* StartPipe(std::optional<TObjectTextPipe>& Pipe, QIODevice& AIn,
                           TStreamForm AForm) {
  if (AForm != TStreamForm::sfText || AIn.isSequential() || AIn.size() - AIn.pos() < PipedTextSize)
    return nullptr;
  try {
    return &Pipe.emplace(AIn);
  } catch (const std::system_error&) {
    Pipe.reset();  // no thread to be had: the text is converted before the read
    return nullptr;
  }
}

// Reads a diagram stream into the editor: replacing clears it first and
// takes the stream's settings; merging adds the stream's controls only. Either
// way nothing of a failed read stays, and a failed replacing read leaves the
// editor cleared (which also frees its name again). APipe, when given, yields
// AIn's text converted.
void ReadControls(TdgDiagram* ADiagram, QIODevice& AIn, TStreamForm AForm, bool AMerge,
                  TObjectTextPipe* APipe = nullptr) {
  {
    ADiagram->BeginInternalUpdate();
    const auto EndInternal = OnScopeExit([ADiagram] { ADiagram->EndInternalUpdate(); });
    const TOwnerResolver Resolver(ADiagram);
    if (!AMerge) ADiagram->Clear(true);
    TComponent* Owner = ADiagram->Owner() ? ADiagram->Owner() : ADiagram;
    std::unordered_set<TComponent*> Before;
    for (int I = 0; I < Owner->ComponentCount(); ++I) Before.insert(Owner->Components(I));
    TNameLift Name(ADiagram);
    try {
      QBuffer Converted;
      ReadRoot(ADiagram, APipe ? *APipe : BinarySource(AIn, AForm, Converted), AMerge);
      if (APipe) APipe->Wait();
      RefuseStrays(ADiagram, Owner, Before);
      // A control of the stream may have taken the editor's name.
      Name.Restore();
    } catch (...) {
      DiscardRead(Owner, Before, ADiagram);
      if (!AMerge) ADiagram->Clear(true);
      // A fault of the text comes first, as if it had been converted before the read.
      if (APipe) APipe->Wait();
      throw;
    }
  }
  if (!AMerge) ADiagram->RecalcExtent();
}

}  // namespace

void WriteDiagramSnapshot(TdgDiagram* ADiagram, QIODevice& AOut, TStreamForm AForm,
                          TSnapshotContent AContent, TStreamRecordCache* ACache) {
  if (AForm == TStreamForm::sfText) {
    QBuffer Binary;
    Binary.open(QIODevice::ReadWrite);
    WriteDiagramSnapshot(ADiagram, Binary, TStreamForm::sfBinary, AContent);
    Binary.seek(0);
    ObjectBinaryToText(Binary, AOut);
    return;
  }
  const bool WasInternal = ADiagram->InternalStreaming();
  const bool WasClipboard = ADiagram->ClipboardStreaming();
  const auto RestoreFlags = OnScopeExit([=] {
    ADiagram->SetInternalStreaming(WasInternal);
    ADiagram->SetClipboardStreaming(WasClipboard);
  });
  ADiagram->SetInternalStreaming(AContent == TSnapshotContent::scWhole);
  ADiagram->SetClipboardStreaming(AContent == TSnapshotContent::scMarked);
  const TNameLift Name(ADiagram);
  TWriter Writer(&AOut);
  Writer.SetRecordCache(ACache);
  Writer.WriteRootComponent(ADiagram);
}

QByteArray DiagramSnapshot(TdgDiagram* ADiagram, TStreamForm AForm, TSnapshotContent AContent) {
  QByteArray Data;
  QBuffer Out(&Data);
  Out.open(QIODevice::WriteOnly);
  WriteDiagramSnapshot(ADiagram, Out, AForm, AContent);
  return Data;
}

void ReadDiagramSnapshot(TdgDiagram* ADiagram, QIODevice& AIn, TStreamForm AForm,
                         TSnapshotRead AMode) {
  if (AMode == TSnapshotRead::srReplace) {
    std::optional<TObjectTextPipe> Pipe;
    ReadControls(ADiagram, AIn, AForm, false, StartPipe(Pipe, AIn, AForm));
    return;
  }
  if (AMode == TSnapshotRead::srMerge) {
    ReadControls(ADiagram, AIn, AForm, true);
    return;
  }
  const TNameLift Name(ADiagram);
  QBuffer Converted;
  ReadRoot(ADiagram, BinarySource(AIn, AForm, Converted));
}

void ReadDiagramSnapshot(TdgDiagram* ADiagram, const QByteArray& AData, TStreamForm AForm,
                         TSnapshotRead AMode) {
  QBuffer In;
  In.setData(AData);
  In.open(QIODevice::ReadOnly);
  ReadDiagramSnapshot(ADiagram, In, AForm, AMode);
}

void SaveDiagramFile(TdgDiagram* ADiagram, const QString& AFileName) {
  QSaveFile File(AFileName);
  if (!File.open(QIODevice::WriteOnly))
    throw EFCreateError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, File.errorString()));
  WriteDiagramSnapshot(ADiagram, File, TStreamForm::sfText);
  if (!File.commit())
    throw EFCreateError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, File.errorString()));
}

void LoadDiagramFile(TdgDiagram* ADiagram, const QString& AFileName) {
  QFile File(AFileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, File.errorString()));
  std::optional<TObjectTextPipe> Pipe;
  TObjectTextPipe* Piped = StartPipe(Pipe, File, TStreamForm::sfText);
  ADiagram->Clear(true);
  ReadControls(ADiagram, File, TStreamForm::sfText, false, Piped);
}
