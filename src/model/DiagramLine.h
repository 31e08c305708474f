// Lines: controls that join link points of other controls. A line is defined
// by its handles (first = source end, last = target end); its polyline is
// computed from them. Link point 0 is the source end, link point 1 the target.
#pragma once

#include "geometry/Types.h"
#include "model/DiagramControl.h"
#include "model/LineArrows.h"
#include "model/LinkPoints.h"

#include <cstdint>

class TStretchHandle;
class TStretchHandles;
class TTextCell;

// Written into files by name: keep the value names.
enum TTextCellsMode { tmSegments, tmSingle, tmManual, tmSpecific };
enum TDiagramLineStyle { lsLine, lsSideLine, lsParabolicArc, lsCircularArc, lsBezier };
const TEnumInfo& TextCellsModeInfo();
const TEnumInfo& DiagramLineStyleInfo();

// Kinds of change a handle layout answers.
enum : uint8_t { lmRecalc = 0, lmInsert = 1, lmMove = 2, lmHandleMove = 3, lmFollowAnchors = 4 };

// What LayoutHandles needs: the wanted end positions, their anchors, the
// dragged handle and the displacement.
struct TLineLayoutInfo {
  TDot P1;
  TDot P2;
  TLinkPoint* Anchor1 = nullptr;
  TLinkPoint* Anchor2 = nullptr;
  TStretchHandle* Handle = nullptr;
  TDot Delta;
  uint8_t Mode = lmRecalc;
};

// Scratch points of one segment's crossing detours.
class THelperLine {
 public:
  TPointArray Points;
  void Add(TPoint P) { Points.push_back(P); }
  // Nearest to ADot first; equal distances keep their order.
  void SortByDistance(TDot ADot);
};

// ---------------------------------------------------------------- TCustomDiagramLine

class TCustomDiagramLine : public TDiagramControl {
  T_CLASS(TCustomDiagramLine)
 public:
  explicit TCustomDiagramLine(TComponent* AOwner);
  ~TCustomDiagramLine() override;

  // ---- geometry
  const TDotArray& Points() const { return FPoints; }
  TDiagramLineStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(TDiagramLineStyle Value);
  TStretchHandle* SourceHandle() const;
  TStretchHandle* TargetHandle() const;
  TLinkPoint* SourceLinkPoint() const;
  TLinkPoint* TargetLinkPoint() const;
  TAnchorOrientation Orientation1() const { return FOrientation1; }
  void SetOrientation1(TAnchorOrientation Value);
  TAnchorOrientation Orientation2() const { return FOrientation2; }
  void SetOrientation2(TAnchorOrientation Value);
  bool RecalcIntermediateArcHandles() const { return FRecalcIntermediateArcHandles; }
  void SetRecalcIntermediateArcHandles(bool Value) {
    FRecalcIntermediateArcHandles = Value;
    TouchStream();
  }
  int MinSideLineSegmentLength() const { return FMinSideLineSegmentLength; }
  void SetMinSideLineSegmentLength(int Value) {
    FMinSideLineSegmentLength = Value;
    TouchStream();
  }
  // The line keeps its anchors when it is moved without its anchor controls.
  bool RequiresConnections() const { return FRequiresConnections; }
  void SetRequiresConnections(bool Value) {
    FRequiresConnections = Value;
    TouchStream();
  }
  // The diagram's FixedSideLines, false without a diagram.
  bool FixedSideLines() const;
  // Orientation1/2 := low byte of the end handles' data numbers.
  void SyncOrientations();

  // ---- drawing settings (assigned by copying)
  TPen* Pen() const { return FPen; }
  void SetPen(const TPen* Value);
  TPen* SelPen() const { return FSelPen; }
  void SetSelPen(const TPen* Value);
  // SelPen when the line reads as selected, else Pen.
  TPen* CurrentPen() const;
  TLineArrow* SourceArrow() const { return FSourceArrow; }
  void SetSourceArrow(const TLineArrow* Value);
  TLineArrow* TargetArrow() const { return FTargetArrow; }
  void SetTargetArrow(const TLineArrow* Value);

  // ---- text cells
  TTextCellsMode TextCellsMode() const { return FTextCellsMode; }
  void SetTextCellsMode(TTextCellsMode Value);
  int CenterTextCellOffset() const { return FCenterTextCellOffset; }
  void SetCenterTextCellOffset(int Value);
  // The cells of tmSpecific; null in the other modes.
  TTextCell* CenterTextCell() const { return FCenterTextCell; }
  TTextCell* SourceTextCell() const { return FSourceTextCell; }
  TTextCell* TargetTextCell() const { return FTargetTextCell; }
  TTextCell* AltSourceTextCell() const { return FAltSourceTextCell; }
  TTextCell* AltTargetTextCell() const { return FAltTargetTextCell; }

  // Draws the outline of AHandles with an inverting dotted pen; a second
  // call erases it.
  void DrawLineCursor(TCanvas* ACanvas, TStretchHandles* AHandles);
  // The scratch handles of a move or a handle drag.
  TStretchHandles* TempHandles() const { return FTempHandles; }

  // ---- streaming
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  // Whether TextCells is written: always, unless the editor leaves out the
  // cells of lines whose cells are all empty (StoreEmptyCells false).
  bool StoresTextCells() const;

  // ---- virtual operations of lines, in slot order
  virtual void PenChanged() {}                                                     // 1
  virtual void SelPenChanged() {}                                                  // 2
  virtual void DrawLine(const TDiagramDrawInfo& AInfo, TStretchHandles* AHandles,  // 3
                        bool ADrawArrows);
  virtual void UpdateLine();                                                            // 4
  virtual void LayoutHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo);  // 5
  virtual void CalcPoints(TStretchHandles* AHandles) const;                             // 6
  virtual void UpdateEnds();                                                            // 7
  virtual TLineArrowClass ArrowClass() const;                                           // 8
  virtual void RecalcHandles();                                                         // 9

  // ---- overrides of TDiagramControl
  void TextCellDestroying(TTextCell* ACell) override;
  TLinkPoint* HandleLinkPoint(TStretchHandle* AHandle) override;
  void BeginCursorState() override;
  void EndCursorState() override;
  void TextCellsChanged() override;
  void HandlesChanged() override;
  void AnchorLinkChanged(TLinkPoint* ALinkPoint) override;
  void LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange AChangeType) override;
  void Paint(const TDiagramDrawInfo& AInfo) override;
  bool PointInControl(TPoint APoint) override;
  void MoveBy(double DX, double DY) override;
  // Inverted (Left, Top = 2147483647) when the line has no points.
  TSquare ControlRect() const override;
  TSquare SurroundRect() const override { return ControlRect(); }
  void BeginMove() override;
  void UpdateMove(TControlMoveInfo& AInfo) override;
  void UpdateInsert(TControlInsertInfo& AInfo) override;
  void UpdateDraw(TControlDrawInfo& AInfo) override {}
  void BeginHandleMove() override;
  void UpdateHandleMove(THandleMoveInfo& AInfo) override;
  TDot LinkPointDiagramPoint(TLinkPoint* ALinkPoint) override;
  void DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) override;
  void SelectedChanged() override;

 protected:
  // At least two link points / two handles ((0, 0) and (100, 50)).
  void EnsureLinkPoints();
  void EnsureHandles();
  // The plain layout: two handles at P1 and P2.
  void LayoutLineHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo);
  // One point per handle.
  void CalcLinePoints(TStretchHandles* AHandles) const;
  // The layouts and point computations of the other styles (LineKinds.cpp).
  void LayoutSideLineHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo);
  void LayoutArcHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo);
  void LayoutBezierHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo);
  void CalcSideLinePoints(TStretchHandles* AHandles) const;
  void CalcArcPoints(TStretchHandles* AHandles) const;
  void CalcBezierPoints(TStretchHandles* AHandles) const;
  bool IsSideLine() const { return FLineStyle == lsSideLine; }

  mutable TDotArray FPoints;

 private:
  void LayoutTextCells();
  void LayoutSegmentCells();
  void LayoutSingleCell();
  void LayoutSpecificCells();
  void EnsureSpecificCells();
  void FreeSpecificCells();
  void PlaceCenterCell(TTextCell* ACell);
  void PlaceEndCell(TTextCell* ACell, TDot AEnd, TDot ANeighbour, bool AFirstCorner);
  TTextCell* NewLineCell();
  // The detour points of side lines painted before this one that the
  // segment A-B crosses, nearest to A first.
  TDotArray CrossingDetours(TDot A, TDot B) const;
  // Exchanges the handles and the scratch handles without notifications.
  void SwapCursorHandles();
  void ReadHandles(TReader* Reader);

  TPen* FPen = nullptr;
  TPen* FSelPen = nullptr;
  TLineArrow* FSourceArrow = nullptr;
  TLineArrow* FTargetArrow = nullptr;
  TTextCellsMode FTextCellsMode = tmSingle;
  bool FRequiresConnections = false;
  TTextCell* FCenterTextCell = nullptr;
  TTextCell* FSourceTextCell = nullptr;
  TTextCell* FTargetTextCell = nullptr;
  TTextCell* FAltSourceTextCell = nullptr;
  TTextCell* FAltTargetTextCell = nullptr;
  TAnchorOrientation FOrientation1 = aoNone;
  TAnchorOrientation FOrientation2 = aoNone;
  TDiagramLineStyle FLineStyle = lsLine;
  bool FRecalcIntermediateArcHandles = true;
  int FMinSideLineSegmentLength = 10;
  int FCenterTextCellOffset = 10;
  TStretchHandles* FTempHandles = nullptr;
  // Above 0 while handles and cells are swapped for the cursor state: their
  // change notifications are not the line's changes.
  int FSwapping = 0;
  bool FCursorSwapped = false;
};

// ---------------------------------------------------------------- published lines

class TBaseDiagramLine : public TCustomDiagramLine {
  T_CLASS(TBaseDiagramLine)
 public:
  explicit TBaseDiagramLine(TComponent* AOwner) : TCustomDiagramLine(AOwner) {}
};

class TDiagramLine : public TBaseDiagramLine {
  T_CLASS(TDiagramLine)
 public:
  explicit TDiagramLine(TComponent* AOwner) : TBaseDiagramLine(AOwner) {}
};
