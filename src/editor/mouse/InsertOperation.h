// Placing the armed control by dragging a rectangle (msToInsert while armed,
// msInserting while dragging), and a connection line started from a link
// point in browsing state.
#pragma once

#include "editor/mouse/PlacementOperation.h"

class TInsertOperation : public TPlacementOperation {
 public:
  using TPlacementOperation::TPlacementOperation;
  TMouseState State() const override { return FDragging ? msInserting : msToInsert; }
  // A connection: the armed line starts from the link point under the press.
  void Start(const TMouseInput& AInput) override;
  // Armed: a left press starts the drag.
  void Press(const TMouseInput& AInput) override;
  TCursor Step(const TMouseInput& AInput, TCursor ACursor) override;
  void Finish(const TMouseInput& AInput) override;
  void Cancel() override;

 protected:
  void ForgetInRecords(TDiagramControl* ADControl) override;

 private:
  TControlInsertInfo BuildInfo(TControlInsertAction AAction, int X, int Y);
  // Whether the dragged line end is over a link point or a control that
  // takes it.
  bool DragStep(int X, int Y);
  void EndInsert(int X, int Y, bool ACancel);

  bool FDragging = false;
  // The last step's record: an erase step draws its outline again.
  TControlInsertInfo FInfo;
};
