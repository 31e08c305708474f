// Where each control's record lies in an undo snapshot, and the records of
// the last snapshot reused by the next one for every control whose change
// stamp stayed: a push after a small edit copies bytes instead of writing
// 20,000 controls again.
//
// What a caller may rely on:
// - A snapshot written with the cache has the same bytes as one written
//   without it, as long as every change of a control's recorded state moves
//   its stamp (TDiagramControl::TouchStream).
// - Nothing is reused when the editor's own properties differ from the last
//   snapshot's (they decide what controls write) or a component was renamed
//   since (records name the controls they refer to).
// - Only a snapshot completed by Commit is reused.
#pragma once

#include "platform/Streams.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The layout of one snapshot: the editor's record up to its children, then
// one record per control in stacking order.
struct TSnapshotRecords {
  struct TRecord {
    uint64_t Stamp;  // the control's stamp when written; 0: no control's
    qsizetype Offset;
    qsizetype Length;
    // A group or a member of one: a group read into a diagram takes only
    // members read with it, so such a record is never kept by a restore.
    bool Grouped;
  };
  QByteArray RootProperties;
  qsizetype ChildrenAt = 0;
  // The bytes described: a state replaced or resized since is not.
  const char* Data = nullptr;
  qsizetype Size = 0;
  bool Describes(const QByteArray& AState) const {
    return AState.constData() == Data && AState.size() == Size;
  }
  std::vector<TRecord> Records;
};

class TUndoRecordCache final : public TStreamRecordCache {
 public:
  void BeginChildren(QByteArrayView RootProperties, qsizetype ChildrenAt) override;
  QByteArrayView Find(const TComponent* Child) override;
  void Written(const TComponent* Child, qsizetype Offset, qsizetype Length) override;

  // AState is the complete stream just written; gives its layout.
  std::shared_ptr<const TSnapshotRecords> Commit(const QByteArray& AState);
  void Clear();

  // Of the last write: how many records were copied.
  int Reused() const { return FReused; }

 private:
  struct TKept {
    uint64_t Stamp;
    qsizetype Offset;
    qsizetype Length;
  };

  QByteArray FState;  // the snapshot the kept records lie in
  QByteArray FRootProperties;
  uint64_t FNamesEpoch = 0;
  bool FValid = false;
  // The records in writing order: the next write mostly meets the children
  // in that order again, and then needs no lookup; else FKept finds them.
  std::vector<std::pair<const TComponent*, TKept>> FInOrder;
  std::unordered_map<const TComponent*, size_t> FKept;
  size_t FCursor = 0;
  bool FKeptStale = false;  // FKept is built from FInOrder when first needed

  // The write in progress.
  std::shared_ptr<TSnapshotRecords> FPending;
  std::vector<const TComponent*> FPendingChildren;
  uint64_t FPendingEpoch = 0;
  bool FUsable = false;
  uint64_t FLastStamp = 0;
  bool FLastGrouped = false;
  int FReused = 0;
};

// Reads the root's properties only (the children are left out).
class TRootPropertiesProbe final : public TStreamRecordCache {
 public:
  void BeginChildren(QByteArrayView RootProperties, qsizetype) override {
    Properties = RootProperties.toByteArray();
  }
  bool SkipChildren() const override { return true; }
  QByteArrayView Find(const TComponent*) override { return {}; }
  void Written(const TComponent*, qsizetype, qsizetype) override {}
  QByteArray Properties;
};
