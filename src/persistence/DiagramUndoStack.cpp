#include "persistence/DiagramUndoStack.h"

#include "editor/dgDiagram.h"
#include "editor/mouse/MouseOperation.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/ScopeGuard.h"

#include <QBuffer>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

QByteArray TDiagramUndoStack::TakeBuffer(qsizetype ASize) {
  if (FSpare.valid()) {
    QByteArray Spare = FSpare.get();
    if (Spare.capacity() >= ASize) return Spare;
  }
  QByteArray Data;
  Data.reserve(ASize);
  return Data;
}

void TDiagramUndoStack::PrepareBuffer(qsizetype ASize) {
  // Small states are written fast enough in fresh memory.
  if (ASize < (qsizetype(1) << 20)) return;
  FSpare = std::async(std::launch::async, [ASize] {
    QByteArray Data(ASize, '\0');
    Data.resize(0);  // keeps the room, now backed by written pages
    return Data;
  });
}

const TDiagramUndoItem* TDiagramUndoStack::Items(int Index) const {
  return Index >= 0 && Index < Count() ? &FItems[static_cast<size_t>(Index)] : nullptr;
}

TDiagramUndoItem* TDiagramUndoStack::Items(int Index) {
  return Index >= 0 && Index < Count() ? &FItems[static_cast<size_t>(Index)] : nullptr;
}

void TDiagramUndoStack::Push(const QString& AActionName) {
  while (FCurrent < Count() - 1) FItems.pop_back();
  FItems.push_back(TDiagramUndoItem{AActionName, QByteArray(), nullptr, nullptr});
  ++FCurrent;
  // A failed write leaves the entry with what it received, as the error passes on.
  QByteArray& State = FItems.back().State;
  // Room for about the last state's size, so that the writer grows it rarely.
  if (const TDiagramUndoItem* Last = Items(FCurrent - 1))
    State = TakeBuffer(Last->State.size() + Last->State.size() / 16 + 4096);
  QBuffer Out(&State);
  Out.open(QIODevice::WriteOnly);
  WriteDiagramSnapshot(FDiagram, Out, TStreamForm::sfBinary, TSnapshotContent::scWhole,
                       &FRecordCache);
  Out.close();
  if (State.capacity() - State.size() > State.size() / 8 + 65536) State.squeeze();
  FItems.back().Records = FRecordCache.Commit(State);
  PrepareBuffer(State.size() + State.size() / 16 + 4096);
  if (FVerifyReuse && FRecordCache.Reused() > 0) {
    const QByteArray Fresh = DiagramSnapshot(FDiagram, TStreamForm::sfBinary);
    if (Fresh != State) {
      qsizetype At = 0;
      while (At < Fresh.size() && At < State.size() && Fresh[At] == State[At]) ++At;
      FRecordCache.Clear();
      throw EWriteError(
          QStringLiteral("A reused record differs from the control's state at byte %1").arg(At));
    }
  }
  while (Count() > FMaxEntries) {
    FItems.pop_front();
    --FCurrent;
  }
}

void TDiagramUndoStack::Clear() {
  FItems.clear();
  FCurrent = -1;
  Push(QString());
}

void TDiagramUndoStack::Restore(int AIndex) {
  const TDiagramUndoItem& Item = FItems[static_cast<size_t>(AIndex)];
  bool Done = false;
  try {
    Done = Item.Records && RestoreChanged(Item);
  } catch (const std::exception&) {
    // Our own records failed to read in part, or most of the diagram changed:
    // the whole snapshot decides.
    Done = false;
  }
  if (!Done) RestoreWhole(Item);
  FDiagram->RecalcExtent();
  if (Done && FVerifyReuse && DiagramSnapshot(FDiagram, TStreamForm::sfBinary) != Item.State)
    throw EReadError(QStringLiteral("Controls kept by an undo differ from the state restored"));
}

void TDiagramUndoStack::RestoreWhole(const TDiagramUndoItem& AItem) {
  FRestoredRecords = AItem.Records ? static_cast<int>(AItem.Records->Records.size()) : -1;
  // The bytes are shared, not copied, while the editor reads them.
  QBuffer In;
  In.setData(AItem.State);
  In.open(QIODevice::ReadOnly);
  // A restore is no change of the user's: no OnModified, for the clearing either.
  FDiagram->BeginInternalUpdate();
  const auto EndInternal = OnScopeExit([this] { FDiagram->EndInternalUpdate(); });
  FDiagram->Clear(true);
  FDiagram->LoadFromStream(&In, false);
  // The controls read are in their records' states (see RestoreChanged).
  if (AItem.Records && AItem.Records->Describes(AItem.State) &&
      static_cast<size_t>(FDiagram->DControlCount()) == AItem.Records->Records.size())
    for (int I = 0; I < FDiagram->DControlCount(); ++I)
      if (const uint64_t Stamp = AItem.Records->Records[static_cast<size_t>(I)].Stamp)
        FDiagram->DControls(I)->AdoptStreamStamp(Stamp);
}

namespace {

// Notes which objects are destroyed while it lives.
class TDestroyWatch {
 public:
  TDestroyWatch() : FSaved(GPersistentDestroyHook), FOuter(GWatch) {
    GWatch = this;
    GPersistentDestroyHook = &Hook;
  }
  ~TDestroyWatch() {
    GPersistentDestroyHook = FSaved;
    GWatch = FOuter;
  }
  TDestroyWatch(const TDestroyWatch&) = delete;
  TDestroyWatch& operator=(const TDestroyWatch&) = delete;
  bool Destroyed(const TPersistent* P) const { return FDestroyed.count(P) != 0; }

 private:
  static void Hook(TPersistent* P) {
    TDestroyWatch* W = GWatch;
    W->FDestroyed.insert(P);
    if (W->FSaved) W->FSaved(P);
  }
  static inline TDestroyWatch* GWatch = nullptr;
  void (*FSaved)(TPersistent*);
  TDestroyWatch* FOuter;
  std::unordered_set<const TPersistent*> FDestroyed;
};

}  // namespace

bool TDiagramUndoStack::RestoreChanged(const TDiagramUndoItem& AItem) {
  const TSnapshotRecords& Layout = *AItem.Records;
  if (!Layout.Describes(AItem.State)) return false;
  // The editor's settings decide how its controls read: they must be the same.
  {
    TRootPropertiesProbe Probe;
    QByteArray Scratch;
    QBuffer Out(&Scratch);
    Out.open(QIODevice::WriteOnly);
    WriteDiagramSnapshot(FDiagram, Out, TStreamForm::sfBinary, TSnapshotContent::scWhole, &Probe);
    if (Probe.Properties != Layout.RootProperties) return false;
  }
  const size_t Count = Layout.Records.size();
  std::unordered_map<uint64_t, size_t> ByStamp;
  ByStamp.reserve(Count);
  for (size_t I = 0; I < Count; ++I)
    if (Layout.Records[I].Stamp && !Layout.Records[I].Grouped)
      ByStamp.emplace(Layout.Records[I].Stamp, I);

  // Controls whose record is in the snapshot unchanged stay.
  std::vector<TDiagramControl*> Kept(Count, nullptr);
  std::vector<TDiagramControl*> Gone;
  for (TDiagramControl* C : FDiagram->FDControls) {
    const auto It = ByStamp.find(C->StreamStamp());
    if (It != ByStamp.end() && !Kept[It->second])
      Kept[It->second] = C;
    else
      Gone.push_back(C);
  }
  // Reading most of the diagram again is what the whole restore does better.
  if (Gone.size() > Count / 4 + 16) return false;

  FDiagram->BeginInternalUpdate();
  const auto EndInternal = OnScopeExit([this] { FDiagram->EndInternalUpdate(); });
  FDiagram->SetOperation(nullptr);
  FDiagram->CancelInsertingBlock();
  FDiagram->UnselectAll();
  std::vector<uint64_t> KeptStamps(Count, 0);
  for (size_t I = 0; I < Count; ++I)
    if (Kept[I]) KeptStamps[I] = Kept[I]->StreamStamp();

  // Destroying a control may change others (a line loses its anchor, a group
  // a member): those are read again too, until nothing that stays changed.
  size_t GoneInAll = 0;
  while (!Gone.empty()) {
    GoneInAll += Gone.size();
    if (GoneInAll > Count / 4 + 16) throw std::length_error("most of the diagram changed");
    {
      const TDestroyWatch Watch;
      for (auto It = Gone.rbegin(); It != Gone.rend(); ++It)
        if (!Watch.Destroyed(*It)) delete *It;
      Gone.clear();
      for (size_t I = 0; I < Count; ++I)
        if (Kept[I] && Watch.Destroyed(Kept[I])) Kept[I] = nullptr;
    }
    for (size_t I = 0; I < Count; ++I)
      if (Kept[I] && Kept[I]->StreamStamp() != KeptStamps[I]) {
        Gone.push_back(Kept[I]);
        Kept[I] = nullptr;
      }
  }

  // The records of the controls that went, read in stacking order.
  QByteArray Missing = AItem.State.left(Layout.ChildrenAt);
  int Read = 0;
  for (size_t I = 0; I < Count; ++I)
    if (!Kept[I]) {
      Missing.append(AItem.State.constData() + Layout.Records[I].Offset, Layout.Records[I].Length);
      ++Read;
    }
  Missing.append('\0');  // the end of the children
  std::unordered_set<const TDiagramControl*> Stayed(Kept.begin(), Kept.end());
  if (Read > 0) ReadDiagramSnapshot(FDiagram, Missing, TStreamForm::sfBinary, TSnapshotRead::srMerge);

  // The stacking order of the snapshot: read controls fill the places of the
  // records they came from.
  std::vector<TDiagramControl*> Order;
  Order.reserve(Count);
  auto Next = FDiagram->FDControls.begin();
  for (size_t I = 0; I < Count; ++I) {
    if (Kept[I]) {
      Order.push_back(Kept[I]);
      continue;
    }
    while (Next != FDiagram->FDControls.end() && Stayed.count(*Next)) ++Next;
    if (Next == FDiagram->FDControls.end()) throw EReadError(QStringLiteral("Undo state lost a control"));
    Order.push_back(*Next++);
  }
  if (!FDiagram->ArrangeDControls(Order))
    throw EReadError(QStringLiteral("Undo state does not match the diagram"));
  // Read again, a control is in its record's state: the next restore or push
  // knows it by the record's stamp.
  for (size_t I = 0; I < Count; ++I)
    if (!Kept[I] && Layout.Records[I].Stamp) Order[I]->AdoptStreamStamp(Layout.Records[I].Stamp);
  FRestoredRecords = Read;
  return true;
}

void TDiagramUndoStack::Undo() {
  if (FCurrent <= 0 || FCurrent > Count()) return;
  Restore(FCurrent - 1);
  --FCurrent;
  FDiagram->Redraw();
}

void TDiagramUndoStack::Redo() {
  if (FCurrent < -1 || FCurrent >= Count() - 1) return;
  Restore(FCurrent + 1);
  ++FCurrent;
  FDiagram->Redraw();
}

QString TDiagramUndoStack::NextUndoAction() const {
  return FCurrent >= 0 && FCurrent < Count() ? FItems[static_cast<size_t>(FCurrent)].ActionName
                                             : QString();
}

QString TDiagramUndoStack::NextRedoAction() const {
  return FCurrent >= -1 && FCurrent < Count() - 1
             ? FItems[static_cast<size_t>(FCurrent + 1)].ActionName
             : QString();
}
