// Dragging the selected controls (msMoving): outlines or shapes at the would-be
// position while the pointer moves, grid-snapped deltas, a free line end that
// snaps onto a link point nearby (the whole selection jumps so that the end
// lies on it) and is anchored there on release.
#pragma once

#include "editor/mouse/MouseOperation.h"

#include <cstdint>
#include <vector>

class TMoveOperation : public TMouseOperation {
 public:
  using TMouseOperation::TMouseOperation;
  TMouseState State() const override { return msMoving; }
  // Prepares the selection (and the selection frame when it takes part),
  // freezes the picture into the cache, fires OnBeforeMove.
  void Start(const TMouseInput& AInput) override;
  // Returns the link cursor while a line end has a link point to snap to.
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  // Moves the selection, then the release goes on as in browsing state.
  void Finish(const TMouseInput& AInput) override;
  void Cancel() override;
  void ControlRemoved(TDiagramControl* ADControl) override;

 private:
  // A moved line end and the link point it snaps to.
  struct TSnap {
    TLinkPoint* LinkPoint = nullptr;
    TLinkPoint* Partner = nullptr;
  };
  // What one control was given at the last drawing step, to take it back.
  struct TShown {
    TDiagramControl* Control;
    TControlMoveInfo Info;
  };

  // The delta of one control for the pointer at APixel, in diagram units:
  // zero for a control that may not move.
  TDot ControlMoveDelta(TDiagramControl* C, bool AFrame, TShiftState AShift, TDot APixel) const;
  // The first selected line end that finds a link point to lay on.
  TSnap FindSnap(TDot APixel) const;
  // Gives every moved control (and the frame) its record for the action,
  // with ASnap or the snap found now; the records are kept in AShown when
  // given. Whether a line end snaps.
  bool ApplyStep(TControlMoveAction AAction, TShiftState AShift, TDot APixel,
                 std::vector<TShown>* AShown, const TSnap* ASnap = nullptr);
  void EraseShown();
  void EndMove(TShiftState AShift, TDot APixel, bool ACancel);


  std::vector<TShown> FShown;
  TShiftState FLastShift = 0;
  bool FUsedCache = false;
};

// Pushes the selection back so that no control lies left of or above the
// origin, when the diagram may not be left (CanMoveOutOfBounds false) and no
// update is running. Used at the end of every drag.
void KeepSelectionInBounds(TdgDiagram* ADiagram);
