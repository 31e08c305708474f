/*
 * Each indexed control owns a slot in FEntries whose number it keeps in FIndexSlot, so lookups
 * need no search. Insert and Invalidate only queue slots in FDirty; Query and FindStale first call
 * Flush, which reads each queued control's box from FBox and files the slot under every grid cell
 * the box covers, or in FWide. Freed slots are reused through FFree, but only after EndRemovals
 * when removals are bracketed. Query stamps each entry it visits, so a control lying in several
 * cells is reported once.
 */
#include "editor/ControlIndex.h"

#include "geometry/DiagramUtils.h"
#include "model/DiagramControl.h"

#include <algorithm>
#include <cmath>

namespace {

// A box covering more cells than this goes to the side list.
constexpr int64_t MaxCellsPerBox = 64;
// Cell numbers are clamped to ±2^30 so they fit in int32_t and the cell-count products below
// cannot overflow.
constexpr double CellLimit = 1 << 30;

bool Finite(const TSquare& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) &&
         std::isfinite(R.Bottom);
}

bool Meets(const TSquare& A, const TSquare& B) {
  return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

}  // namespace

// A zero, negative or NaN cell size falls back to 256.
TControlIndex::TControlIndex(TBoxFunc ABox, double ACellSize)
    : FBox(std::move(ABox)), FCellSize(ACellSize > 0 ? ACellSize : 256) {}

int32_t TControlIndex::CellOf(double V) const {
  return static_cast<int32_t>(std::clamp(std::floor(V / FCellSize), -CellLimit, CellLimit));
}

// The slot number a control carries is trusted only when the entry at that slot points back to the
// same control.
bool TControlIndex::Contains(const TDiagramControl* AControl) const {
  return AControl && AControl->FIndexSlot >= 0 &&
         static_cast<size_t>(AControl->FIndexSlot) < FEntries.size() &&
         FEntries[static_cast<size_t>(AControl->FIndexSlot)].Control == AControl;
}

void TControlIndex::Insert(TDiagramControl* AControl) {
  if (!AControl || Contains(AControl)) return;
  int Slot;
  if (!FFree.empty()) {
    Slot = FFree.back();
    FFree.pop_back();
  } else {
    Slot = static_cast<int>(FEntries.size());
    FEntries.emplace_back();
  }
  TEntry& E = FEntries[static_cast<size_t>(Slot)];
  // The reset entry has an empty cell range, so the Unlink that Flush runs before the first Link
  // touches no cells.
  E = TEntry();
  E.Control = AControl;
  E.Dirty = true;
  AControl->FIndexSlot = Slot;
  FDirty.push_back(Slot);
}

void TControlIndex::Remove(TDiagramControl* AControl) {
  if (!Contains(AControl)) return;
  const int Slot = AControl->FIndexSlot;
  TEntry& E = FEntries[static_cast<size_t>(Slot)];
  // Clearing Control at once makes Flush and Collect skip this slot even while its cells are still
  // kept.
  E.Control = nullptr;
  E.Dirty = false;
  AControl->FIndexSlot = -1;
  // Within removals the slot stays linked and out of FFree, so no Insert can reuse it before
  // EndRemovals.
  if (FRemovals > 0) {
    FRemoved.push_back(Slot);
    return;
  }
  Unlink(Slot);
  FFree.push_back(Slot);
}

void TControlIndex::BeginRemovals() {
  ++FRemovals;
}

void TControlIndex::EndRemovals() {
  // Only the outermost EndRemovals does the work, and an unmatched call is ignored. With no
  // control left, Clear drops every table at once instead of unlinking slot by slot.
  if (FRemovals == 0 || --FRemovals > 0) return;
  if (Count() == 0) {
    Clear();
    return;
  }
  for (int Slot : FRemoved) {
    Unlink(Slot);
    FFree.push_back(Slot);
  }
  FRemoved.clear();
}

void TControlIndex::Invalidate(TDiagramControl* AControl) {
  if (!Contains(AControl)) return;
  TEntry& E = FEntries[static_cast<size_t>(AControl->FIndexSlot)];
  if (E.Dirty) return;
  E.Dirty = true;
  FDirty.push_back(AControl->FIndexSlot);
}

void TControlIndex::InvalidateAll() {
  for (size_t I = 0; I < FEntries.size(); ++I)
    if (FEntries[I].Control && !FEntries[I].Dirty) {
      FEntries[I].Dirty = true;
      FDirty.push_back(static_cast<int>(I));
    }
}

void TControlIndex::Clear() {
  for (TEntry& E : FEntries)
    if (E.Control) E.Control->FIndexSlot = -1;
  FEntries.clear();
  FFree.clear();
  FDirty.clear();
  FWide.clear();
  FCells.clear();
  FRemoved.clear();
}

// Slots are removed by swapping in the last element, so order is not kept. Emptied cells are
// erased, which keeps FCells.size() equal to the number of occupied cells that Query compares
// against.
void TControlIndex::Unlink(int ASlot) {
  TEntry& E = FEntries[static_cast<size_t>(ASlot)];
  if (E.Wide) {
    auto It = std::find(FWide.begin(), FWide.end(), ASlot);
    if (It != FWide.end()) {
      *It = FWide.back();
      FWide.pop_back();
    }
    E.Wide = false;
    return;
  }
  for (int32_t X = E.X0; X <= E.X1; ++X)
    for (int32_t Y = E.Y0; Y <= E.Y1; ++Y) {
      auto Cell = FCells.find(Key(X, Y));
      if (Cell == FCells.end()) continue;
      std::vector<int>& V = Cell->second;
      auto It = std::find(V.begin(), V.end(), ASlot);
      if (It != V.end()) {
        *It = V.back();
        V.pop_back();
      }
      if (V.empty()) FCells.erase(Cell);
    }
  // An empty range makes a second Unlink do nothing.
  E.X1 = E.X0 - 1;
}

void TControlIndex::Link(int ASlot) {
  TEntry& E = FEntries[static_cast<size_t>(ASlot)];
  const TSquare Box = FBox(E.Control);
  E.Box = Finite(Box) ? NormalizedSquare(Box) : Box;
  if (!Finite(E.Box)) {
    E.Wide = true;
    FWide.push_back(ASlot);
    return;
  }
  E.X0 = CellOf(E.Box.Left);
  E.Y0 = CellOf(E.Box.Top);
  E.X1 = CellOf(E.Box.Right);
  E.Y1 = CellOf(E.Box.Bottom);
  // With 256-unit cells, a box of 0..1000 by 0..300 covers 4 by 2 = 8 cells and goes in the grid.
  // A box of 0..3000 by 0..3000 covers 12 by 12 = 144 cells, which is over 64, so it goes wide.
  if ((int64_t(E.X1) - E.X0 + 1) * (int64_t(E.Y1) - E.Y0 + 1) > MaxCellsPerBox) {
    E.X1 = E.X0 - 1;
    E.Wide = true;
    FWide.push_back(ASlot);
    return;
  }
  for (int32_t X = E.X0; X <= E.X1; ++X)
    for (int32_t Y = E.Y0; Y <= E.Y1; ++Y) FCells[Key(X, Y)].push_back(ASlot);
}

void TControlIndex::Flush() {
  // Linking never adds to FDirty, so the list can be walked by index.
  for (size_t I = 0; I < FDirty.size(); ++I) {
    const int Slot = FDirty[I];
    TEntry& E = FEntries[static_cast<size_t>(Slot)];
    // A slot queued twice, for example removed and then inserted again, is skipped after its first
    // pass because of the Dirty and Control checks.
    if (!E.Dirty || !E.Control) continue;
    E.Dirty = false;
    Unlink(Slot);
    Link(Slot);
  }
  FDirty.clear();
}

void TControlIndex::Collect(int ASlot, const TSquare& ARect, std::vector<TDiagramControl*>& AOut) {
  TEntry& E = FEntries[static_cast<size_t>(ASlot)];
  if (E.Stamp == FStamp || !E.Control) return;
  E.Stamp = FStamp;
  if (!Finite(E.Box) || Meets(E.Box, ARect)) AOut.push_back(E.Control);
}

void TControlIndex::Query(const TSquare& ARect, std::vector<TDiagramControl*>& AOut) {
  Flush();
  if (++FStamp == 0) {  // wrapped: no entry may keep a stamp that looks current
    for (TEntry& E : FEntries) E.Stamp = 0;
    FStamp = 1;
  }
  if (!Finite(ARect)) {
    for (const TEntry& E : FEntries)
      if (E.Control) AOut.push_back(E.Control);
    return;
  }
  const TSquare R = NormalizedSquare(ARect);
  const int32_t X0 = CellOf(R.Left), Y0 = CellOf(R.Top), X1 = CellOf(R.Right),
                Y1 = CellOf(R.Bottom);
  const int64_t Cells = (int64_t(X1) - X0 + 1) * (int64_t(Y1) - Y0 + 1);
  // With 256-unit cells, a rectangle 256000 units on each side spans 1,000,000 cells; if only 50
  // cells are occupied, those 50 are walked instead.
  if (Cells > static_cast<int64_t>(FCells.size())) {
    // Fewer occupied cells than cells asked for: walk the occupied ones.
    for (const auto& [K, V] : FCells) {
      // The key's high half is X and its low half is Y; casting each back to int32_t restores
      // negative cell numbers.
      const auto X = static_cast<int32_t>(K >> 32), Y = static_cast<int32_t>(uint32_t(K));
      if (X < X0 || X > X1 || Y < Y0 || Y > Y1) continue;
      for (int Slot : V) Collect(Slot, R, AOut);
    }
  } else {
    for (int32_t X = X0; X <= X1; ++X)
      for (int32_t Y = Y0; Y <= Y1; ++Y) {
        auto Cell = FCells.find(Key(X, Y));
        if (Cell == FCells.end()) continue;
        for (int Slot : Cell->second) Collect(Slot, R, AOut);
      }
  }
  for (int Slot : FWide) Collect(Slot, R, AOut);
}

TDiagramControl* TControlIndex::FindStale() {
  Flush();
  for (const TEntry& E : FEntries) {
    // Only finite indexed boxes are checked. A box that shrank still passes; a box that grew past
    // the stored one, or became non-finite, is stale.
    if (!E.Control || !Finite(E.Box)) continue;
    const TSquare Box = FBox(E.Control);
    if (!Finite(Box)) return E.Control;
    const TSquare Now = NormalizedSquare(Box);
    if (Now.Left < E.Box.Left || Now.Top < E.Box.Top || Now.Right > E.Box.Right ||
        Now.Bottom > E.Box.Bottom)
      return E.Control;
  }
  return nullptr;
}
