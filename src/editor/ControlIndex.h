// A spatial index of a diagram's controls: a hashed grid of square cells over
// diagram coordinates. Hit tests and painting ask it for the few controls near
// a point or inside the paint area instead of walking every control.
//
// Each control is indexed by a box that must contain every rectangle the
// callers test against (its surround and control rectangles). A control whose
// geometry may have changed is marked with Invalidate; it is indexed again at
// the next query. Boxes that are not finite or that span very many cells are
// kept in a side list that every query tests.
#pragma once

#include "geometry/Types.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class TDiagramControl;

class TControlIndex {
 public:
  using TBoxFunc = std::function<TSquare(const TDiagramControl*)>;

  explicit TControlIndex(TBoxFunc ABox, double ACellSize = 256);
  TControlIndex(const TControlIndex&) = delete;
  TControlIndex& operator=(const TControlIndex&) = delete;

  // Starts indexing AControl (its box is taken at the next query).
  void Insert(TDiagramControl* AControl);
  // Forgets AControl at once; safe for a control that is not indexed.
  void Remove(TDiagramControl* AControl);
  // AControl's geometry may have changed.
  void Invalidate(TDiagramControl* AControl);
  void InvalidateAll();
  void Clear();
  // Between these, removed controls leave their cells only at the end (all
  // at once when none is left); queries skip them meanwhile. They nest.
  void BeginRemovals();
  void EndRemovals();

  bool Contains(const TDiagramControl* AControl) const;
  int Count() const {
    return static_cast<int>(FEntries.size() - FFree.size() - FRemoved.size());
  }

  // Appends to AOut, once each and in no particular order, every control whose
  // box meets ARect (edges included). Non-finite rectangles return all.
  void Query(const TSquare& ARect, std::vector<TDiagramControl*>& AOut);

  // Checks that every indexed box still contains the control's current box;
  // returns the first control that breaks it, or null.
  TDiagramControl* FindStale();

 private:
  struct TEntry {
    TDiagramControl* Control = nullptr;
    TSquare Box;
    int32_t X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;  // cells covered; empty when not in the grid
    bool Dirty = false;
    bool Wide = false;  // kept in FWide instead of the grid
    uint32_t Stamp = 0;
  };

  static uint64_t Key(int32_t X, int32_t Y) {
    return (uint64_t(uint32_t(X)) << 32) | uint32_t(Y);
  }
  int32_t CellOf(double V) const;
  void Flush();
  void Unlink(int ASlot);
  void Link(int ASlot);
  void Collect(int ASlot, const TSquare& ARect, std::vector<TDiagramControl*>& AOut);

  TBoxFunc FBox;
  double FCellSize;
  std::vector<TEntry> FEntries;
  std::vector<int> FFree;
  std::vector<int> FDirty;
  std::vector<int> FWide;
  std::vector<int> FRemoved;  // slots of controls removed since BeginRemovals
  int FRemovals = 0;
  std::unordered_map<uint64_t, std::vector<int>> FCells;
  uint32_t FStamp = 0;
};
