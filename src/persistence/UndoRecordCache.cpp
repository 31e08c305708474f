/*
 * Lets the next undo snapshot copy a control's bytes from the last committed snapshot instead of
 * writing that control again. A write calls BeginChildren once, then Find before each child is
 * written and Written after it, and ends with Commit on the finished stream. Written stores the
 * stamp and grouping that the preceding Find worked out, so each child's Find must come first.
 * Reuse needs a committed snapshot, an unchanged names epoch and identical root properties.
 */
#include "persistence/UndoRecordCache.h"

#include "model/DiagramControl.h"
#include "model/GroupBlock.h"

void TUndoRecordCache::BeginChildren(QByteArrayView RootProperties, qsizetype ChildrenAt) {
  FPending = std::make_shared<TSnapshotRecords>();
  FPending->RootProperties = RootProperties.toByteArray();
  FPending->ChildrenAt = ChildrenAt;
  FPendingChildren.clear();
  FReused = 0;
  FPendingEpoch = ComponentNamesEpoch();
  FUsable = FValid && FPendingEpoch == FNamesEpoch && FPending->RootProperties == FRootProperties;
  FCursor = 0;
}

QByteArrayView TUndoRecordCache::Find(const TComponent* Child) {
  // Once per child of every push: the class table, not RTTI.
  const auto* Control = AsClass<TDiagramControl>(Child);
  FLastStamp = Control ? Control->StreamStamp() : 0;
  FLastGrouped = Control && (Control->GroupBlock() || AsClass<TBaseGroupBlock>(Control));
  // Stamp 0 is never reused; the stamp and grouping are still kept for Written.
  if (!FUsable || !FLastStamp) return {};
  const TKept* Kept = nullptr;
  // Children met in the same order as last time only advance the cursor. The map is rebuilt from
  // FInOrder on the first miss after a Commit, and a hit moves the cursor past it so the in-order
  // run resumes there.
  if (FCursor < FInOrder.size() && FInOrder[FCursor].first == Child) {
    Kept = &FInOrder[FCursor++].second;
  } else {
    if (FKeptStale) {
      FKept.clear();
      FKept.reserve(FInOrder.size());
      for (size_t I = 0; I < FInOrder.size(); ++I) FKept.insert_or_assign(FInOrder[I].first, I);
      FKeptStale = false;
    }
    const auto It = FKept.find(Child);
    if (It == FKept.end()) return {};
    Kept = &FInOrder[It->second].second;
    FCursor = It->second + 1;
  }
  if (Kept->Stamp != FLastStamp) return {};
  ++FReused;
  return QByteArrayView(FState.constData() + Kept->Offset, Kept->Length);
}

void TUndoRecordCache::Written(const TComponent* Child, qsizetype Offset, qsizetype Length) {
  if (!FPending) return;
  // The stamp as it was before the record was written: a write that moved it
  // leaves a record that is not reused.
  FPending->Records.push_back({FLastStamp, Offset, Length, FLastGrouped});
  FPendingChildren.push_back(Child);
}

std::shared_ptr<const TSnapshotRecords> TUndoRecordCache::Commit(const QByteArray& AState) {
  std::shared_ptr<TSnapshotRecords> Layout = std::move(FPending);
  FPending.reset();
  if (!Layout) return nullptr;
  for (const TSnapshotRecords::TRecord& R : Layout->Records)
    if (R.Offset < Layout->ChildrenAt || R.Length < 0 || R.Offset + R.Length > AState.size()) {
      Clear();
      return nullptr;
    }
  FState = AState;
  Layout->Data = FState.constData();
  Layout->Size = FState.size();
  FRootProperties = Layout->RootProperties;
  FNamesEpoch = FPendingEpoch;
  FInOrder.resize(Layout->Records.size());
  for (size_t I = 0; I < Layout->Records.size(); ++I) {
    const TSnapshotRecords::TRecord& R = Layout->Records[I];
    FInOrder[I] = {FPendingChildren[I], TKept{R.Stamp, R.Offset, R.Length}};
  }
  FKeptStale = true;
  FPendingChildren.clear();
  FValid = true;
  return Layout;
}

void TUndoRecordCache::Clear() {
  FState.clear();
  FRootProperties.clear();
  FKept.clear();
  FInOrder.clear();
  FPending.reset();
  FPendingChildren.clear();
  FValid = false;
  FUsable = false;
}
