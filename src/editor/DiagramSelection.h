// The selected controls of a diagram: the list in the order they were
// selected, the update bracket that batches the selection events, selection
// by click and by rectangle, and the queries that walk the selection.
#pragma once

#include "editor/dgDiagram.h"

#include <vector>

// Whether a control passes a group filter (cfAll passes every control).
bool PassesControlFilter(const TDiagramControl* C, TDiagramControlFilter AFilter);

class TDiagramSelection {
 public:
  explicit TDiagramSelection(TdgDiagram* ADiagram) : FDiagram(ADiagram) {}
  TDiagramSelection(const TDiagramSelection&) = delete;
  TDiagramSelection& operator=(const TDiagramSelection&) = delete;

  // ---- the list
  int Count(TDiagramControlFilter AFilter) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Null outside 0 .. Count() - 1.
  TDiagramControl* Items(int Index) const;
  bool Contains(const TDiagramControl* ADControl) const;
  // In selection order. A walk that may change the selection takes a copy.
  const std::vector<TDiagramControl*>& List() const { return FItems; }
  // The selected controls that do not act as group members, in selection
  // order: what moves, copies or groups as a whole.
  std::vector<TDiagramControl*> TopLevel() const;
  TDiagramControl* FirstTopLevel() const;
  // Whether more than one selected control does not act as a member; stops
  // at the second, since handles ask on every paint and hit test.
  bool SeveralTopLevel() const;

  // ---- the update bracket
  // The outermost Begin fires OnSelectionChanging, the outermost End
  // OnSelectionChanged (and the design events beside them).
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdating > 0; }

  // ---- selecting
  // A control's Selected flag changed: the list follows and the events fire.
  void Changed(TDiagramControl* ADControl, bool ASelected);
  // A control enters the diagram already selected.
  void Entered(TDiagramControl* ADControl);
  // A control leaves the diagram: it leaves the list without events.
  void Left(TDiagramControl* ADControl);
  void Clear() { FItems.clear(); }
  // Unselects every visible selected control (one update, one repaint batch).
  void UnselectAll();
  // Selection by a click, then Redraw.
  void SelectByClick(TDiagramControl* ADControl, TdgDiagram::TSelectClickMode AMode);
  // Adds what a rubber band over ARect (diagram units) covers: visible blocks
  // whose outline meets it and visible lines with a point inside it; a group
  // member stands for its outermost group. Nothing is unselected.
  void SelectInRect(const TSquare& ARect);
  // Whether a rubber band over ARect would take the control itself.
  bool Covers(TDiagramControl* ADControl, const TSquare& ARect) const;
  // Selects every visible control that is neither selected nor a group member.
  void SelectAll();

  // ---- geometry
  // The smallest rectangle around the outline points of the selected controls
  // that do not act as members (block corners turned with the block, line
  // points unless ABlocksOnly), after turning the points by -AAngle about
  // their centroid, which ACentroid receives. Empty (all 0) for none.
  TSquare Bounds(bool ABlocksOnly, double AAngle, TDot* ACentroid = nullptr) const;

 private:
  // The selection frame follows the selection at the end of an update.
  void UpdateFrame();
  // Runs ABody inside the update bracket, which is closed on every way out.
  template <class F>
  void InUpdate(F&& ABody) {
    BeginUpdate();
    try {
      ABody();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

  TdgDiagram* FDiagram;
  std::vector<TDiagramControl*> FItems;
  int FUpdating = 0;
  // The controls SelectInRect is about to select, while it runs.
  std::vector<TDiagramControl*>* FPending = nullptr;
};
