// Orthogonal routing of side lines: from two ends, their leaving directions
// and the line's previous handles to a list of corners joined by horizontal
// and vertical segments only, and from the corners to the handles a side
// line keeps (its two ends plus one handle at the middle of each inner
// segment; each end handle holds the axis of the segment touching it in its
// data number: 1 horizontal, 2 vertical).
#pragma once

#include "geometry/Types.h"
#include "model/DrawPoints.h"
#include "model/LinkPoints.h"

#include <vector>

class TStretchHandles;

// One end of a route while it is being built.
struct TRouteEnd {
  TDot Pos;
  TAnchorOrientation Dir = aoNone;
};

struct TSideLineRouteInput {
  TRouteEnd Start;
  TRouteEnd Target;
  // The handles before this layout; their middle handles keep the lengths of
  // the legs a user has dragged.
  std::vector<TDot> OldHandles;
  // Index in OldHandles of the handle being dragged, or -1; Delta is its drag.
  int Dragged = -1;
  TDot Delta;
  int MinSegment = 10;
  // The diagram's FixedSideLines: old middle handles are kept where they are.
  bool Fixed = false;
  // The bounds of the block an end is anchored to. The first leg of such an
  // end leaves the block before it turns.
  bool HasStartBlock = false;
  TSquare StartBlock;
  bool HasTargetBlock = false;
  TSquare TargetBlock;
};

class TSideLineRouter {
 public:
  explicit TSideLineRouter(const TSideLineRouteInput& AInput);

  // The corners from the start to the target end, equal neighbours merged.
  const TDrawPoints& Corners() const { return FCorners; }
  TDotArray CornerDots() const;
  // Some step was lengthened to the minimum leg.
  bool Lengthened() const { return FLengthened; }

  // Ends (data 1 or 2 by their segment) and one handle per inner segment.
  struct THandleSpec {
    TDot P;
    int Data = 0;
  };
  std::vector<THandleSpec> Handles() const;
  // Lays AHandles out as Handles(), keeping the end handle objects.
  void ApplyTo(TStretchHandles* AHandles) const;

  // The queries the route is built from, for two route ends A and B.
  static TAnchorOrientation ExitDirection(const TRouteEnd& A, const TRouteEnd& B);
  static bool FacingOffset(const TRouteEnd& A, const TRouteEnd& B);
  static bool HeadsToward(const TRouteEnd& A, const TRouteEnd& B);
  static TRouteEnd ElbowPoint(const TRouteEnd& A, const TRouteEnd& B);

 private:
  TRouteEnd StepOut(TRouteEnd A, const TRouteEnd& B, int K, const TSquare* ABlock);
  TDot StepOffset(int K, TAnchorOrientation E, const TRouteEnd& A, double ALimit);
  void Route();

  const TSideLineRouteInput FIn;
  TDrawPoints FCorners;
  bool FLengthened = false;
};

// The corners of a side line from its handles: each handle after the first
// turns the running direction, starting with H0's data number, or AStartDir
// when that is 0.
TDotArray SideLineCorners(const TStretchHandles* AHandles, TAnchorOrientation AStartDir);
