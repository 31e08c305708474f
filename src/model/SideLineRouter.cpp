/*
 * Computes an orthogonal route between two ends, each a position with an anchor direction, and
 * turns it into corners and stretch handles. Route, run by the constructor, steps one end at a
 * time out along its exit direction until both ends head toward each other, then joins them with
 * one elbow. Step lengths come from the old handle positions, the dragged handle's delta, the
 * minimum segment and the blocks the ends sit in. Corners are kept in FCorners without consecutive
 * duplicates. Handles gives an end handle per end and one handle in the middle of each inner
 * segment, ApplyTo writes these into a handle collection, and SideLineCorners rebuilds corners
 * from such handles.
 */
#include "model/SideLineRouter.h"

#include "model/StretchHandles.h"
#include "platform/ScopeGuard.h"

#include <algorithm>
#include <cmath>

namespace {

// Sentinel for an uncapped step; StepOut and StepOffset compare against it exactly.
constexpr double NoLimit = 2147483647.0;
// Enough for every route the queries can produce; a route that has not met
// its target by then (only from NaN or absurd input) is closed with an elbow.
constexpr int MaxSteps = 64;

bool HorzType(TAnchorOrientation D) {
  return D == aoHorz || D == aoLeft || D == aoRight;
}

bool VertType(TAnchorOrientation D) {
  return D == aoVert || D == aoUp || D == aoDown;
}

// Only concrete left and right exits; aoHorz is not one.
bool IsHorzExit(TAnchorOrientation E) {
  return E == aoLeft || E == aoRight;
}

// How far P lies inside S towards the edge that E leaves through; 0 outside.
double DepthToEdge(const TSquare& S, TDot P, TAnchorOrientation E) {
  double D = 0;
  switch (E) {
    case aoRight: D = S.Right - P.X; break;
    case aoLeft: D = P.X - S.Left; break;
    case aoDown: D = S.Bottom - P.Y; break;
    case aoUp: D = P.Y - S.Top; break;
    default: break;
  }
  // E.g. S from 0 to 100, P.X 30 and exit aoRight give 70; points outside, negative depths and
  // non-finite depths give 0.
  const bool Inside = P.X >= S.Left && P.X <= S.Right && P.Y >= S.Top && P.Y <= S.Bottom;
  return Inside && std::isfinite(D) ? std::max(0.0, D) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- queries

TAnchorOrientation TSideLineRouter::ExitDirection(const TRouteEnd& A, const TRouteEnd& B) {
  const double DX = B.Pos.X - A.Pos.X, DY = B.Pos.Y - A.Pos.Y;
  auto Vertical = [DY] { return DY >= 0 ? aoDown : aoUp; };
  auto Horizontal = [DX] { return DX >= 0 ? aoRight : aoLeft; };
  // A concrete direction is kept, and an axis-only one takes its sign from where B lies. A free
  // end leaves across B's axis so the two meet at an elbow; when B is free too, it leaves along
  // the larger distance, and ties go vertical.
  switch (A.Dir) {
    case aoHorz: return Horizontal();
    case aoVert: return Vertical();
    case aoNone:
      if (HorzType(B.Dir)) return Vertical();
      if (VertType(B.Dir)) return Horizontal();
      return std::abs(DY) >= std::abs(DX) ? Vertical() : Horizontal();
    default: return A.Dir;
  }
}

bool TSideLineRouter::FacingOffset(const TRouteEnd& A, const TRouteEnd& B) {
  const double DX = B.Pos.X - A.Pos.X, DY = B.Pos.Y - A.Pos.Y;
  const TAnchorOrientation EA = ExitDirection(A, B), EB = ExitDirection(B, A);
  // E.g. A at (0,0) exiting right and B at (100,50) exiting left face each other but are offset,
  // so a middle jog is needed.
  if (A.Pos.Y != B.Pos.Y &&
      ((EA == aoRight && DX > 0 && EB == aoLeft) || (EA == aoLeft && DX < 0 && EB == aoRight)))
    return true;
  return A.Pos.X != B.Pos.X &&
         ((EA == aoDown && DY > 0 && EB == aoUp) || (EA == aoUp && DY < 0 && EB == aoDown));
}

bool TSideLineRouter::HeadsToward(const TRouteEnd& A, const TRouteEnd& B) {
  // Facing offset ends count as not heading toward each other, so Route steps them out to make the
  // jog.
  if (FacingOffset(A, B)) return false;
  const double DX = B.Pos.X - A.Pos.X, DY = B.Pos.Y - A.Pos.Y;
  switch (ExitDirection(A, B)) {
    case aoRight: return DX > 0;
    case aoLeft: return DX < 0;
    case aoDown: return DY > 0;
    case aoUp: return DY < 0;
    default: return false;
  }
}

TRouteEnd TSideLineRouter::ElbowPoint(const TRouteEnd& A, const TRouteEnd& B) {
  // From (0,0) exiting right toward (100,50) the corner is (100,0), and the new end leaves
  // vertically.
  if (IsHorzExit(ExitDirection(A, B))) return {{B.Pos.X, A.Pos.Y}, aoVert};
  return {{A.Pos.X, B.Pos.Y}, aoHorz};
}

// ---------------------------------------------------------------- steps

TDot TSideLineRouter::StepOffset(int K, TAnchorOrientation E, const TRouteEnd& A, double ALimit) {
  const double M = FIn.MinSegment;
  const int N = int(FIn.OldHandles.size());
  const int I = std::abs(K);
  const int T = K > 0 ? 1 : (K < 0 ? -1 : 0);
  const bool Negative = E == aoUp || E == aoLeft;
  TDot S;
  if (0 < I && I < N - 1) {
    int J = I - T;
    // E.g. K=3 with six old handles gives J=1, the handle two back along the route.
    if (I != T && J + 1 != N) J -= T;
    const TDot HI = FIn.OldHandles[size_t(I)], HJ = FIn.OldHandles[size_t(J)];
    if (I == FIn.Dragged)
      S = {HI.X - HJ.X + FIn.Delta.X, HI.Y - HJ.Y + FIn.Delta.Y};
    else if (FIn.Fixed)
      S = {HI.X - A.Pos.X, HI.Y - A.Pos.Y};
    else
      S = {HI.X - HJ.X, HI.Y - HJ.Y};
    double& Along = IsHorzExit(E) ? S.X : S.Y;
    // The length along the exit axis is raised to at least MinSegment in the exit direction, and
    // FLengthened records that.
    if (Negative && Along >= -M) {
      Along = -M;
      FLengthened = true;
    } else if (!Negative && Along <= M) {
      Along = M;
      FLengthened = true;
    }
  } else {
    // Without an inner old handle the step is half the allowed gap, or MinSegment when uncapped.
    const double H = ALimit != NoLimit ? ALimit / 2 : M;
    S = {H, H};
  }
  S = {std::abs(S.X), std::abs(S.Y)};
  // Written as !(S < L) so NaN is capped as well.
  if (!(S.X < ALimit)) S.X = ALimit - 1;
  if (!(S.Y < ALimit)) S.Y = ALimit - 1;
  if (Negative) S = {-S.X, -S.Y};
  return S;
}

TRouteEnd TSideLineRouter::StepOut(TRouteEnd A, const TRouteEnd& B, int K, const TSquare* ABlock) {
  const TAnchorOrientation E = ExitDirection(A, B);
  // Facing is judged with the end's own direction: a free end that is made
  // concrete first would turn the other free end away and lose the middle.
  const bool Facing = FacingOffset(A, B);
  A.Dir = E;
  double Limit = NoLimit;
  if (Facing) {
    const double Gap =
        IsHorzExit(E) ? std::abs(A.Pos.X - B.Pos.X) : std::abs(A.Pos.Y - B.Pos.Y);
    // E.g. a gap of 50 and MinSegment 10 give a limit of 40, leaving room for a minimum last leg.
    Limit = Gap - FIn.MinSegment;
    // Facing ends closer than the minimum leg: a limit below zero would send
    // the step backwards (into the end's own block); step out the minimum
    // instead and let the route go round.
    if (Limit <= 0) Limit = NoLimit;
  }
  TDot S = StepOffset(K, E, A, Limit);
  if (ABlock) {
    // The first leg of an anchored end clears its block by the minimum leg.
    const double Need = DepthToEdge(*ABlock, A.Pos, E) + FIn.MinSegment;
    double& Along = IsHorzExit(E) ? S.X : S.Y;
    if (std::abs(Along) < Need) Along = (E == aoUp || E == aoLeft) ? -Need : Need;
  }
  // The end advances only along its exit axis and takes the perpendicular direction for the next
  // leg.
  if (IsHorzExit(E)) {
    A.Pos.X += S.X;
    A.Dir = aoVert;
  } else {
    A.Pos.Y += S.Y;
    A.Dir = aoHorz;
  }
  return A;
}

// ---------------------------------------------------------------- route

TSideLineRouter::TSideLineRouter(const TSideLineRouteInput& AInput) : FIn(AInput) {
  Route();
}

void TSideLineRouter::Route() {
  TRouteEnd A = FIn.Start, B = FIn.Target;
  const int N = int(FIn.OldHandles.size());
  std::vector<TDot> FromStart, FromTarget;
  // Start steps use K from 1; target steps use K = Ac - N + 1, e.g. with five old handles the
  // first target step uses -3, the handle next to the target.
  int I = 0, Ac = 1;
  bool Done = false;
  for (int Step = 0; Step < MaxSteps && !Done; ++Step) {
    if (!HeadsToward(A, B)) {
      ++I;
      // Only the first step of each end clears its anchoring block.
      A = StepOut(A, B, I, I == 1 && FIn.HasStartBlock ? &FIn.StartBlock : nullptr);
      FromStart.push_back(A.Pos);
    } else if (HeadsToward(B, A)) {
      A = ElbowPoint(A, B);
      FromStart.push_back(A.Pos);
      Done = true;
    } else {
      B = StepOut(B, A, Ac - N + 1, Ac == 1 && FIn.HasTargetBlock ? &FIn.TargetBlock : nullptr);
      FromTarget.push_back(B.Pos);
      ++Ac;
    }
  }
  // After MaxSteps an elbow closes the route.
  if (!Done) FromStart.push_back(ElbowPoint(A, B).Pos);

  std::vector<TDot> All;
  All.reserve(FromStart.size() + FromTarget.size() + 2);
  All.push_back(FIn.Start.Pos);
  All.insert(All.end(), FromStart.begin(), FromStart.end());
  // Target corners were collected from the target outward, so they are added in reverse.
  All.insert(All.end(), FromTarget.rbegin(), FromTarget.rend());
  All.push_back(FIn.Target.Pos);

  FCorners.BeginUpdate();
  const auto End = OnScopeExit([this] { FCorners.EndUpdate(); });
  // Equal consecutive points, such as a zero step, are added once, and the collection reports a
  // single update.
  for (TDot P : All)
    if (FCorners.Count() == 0 || !(FCorners.Items(FCorners.Count() - 1)->P() == P))
      FCorners.Add(P);
}

TDotArray TSideLineRouter::CornerDots() const {
  TDotArray R;
  R.reserve(size_t(FCorners.Count()));
  for (int I = 0; I < FCorners.Count(); ++I) R.push_back(FCorners.Items(I)->P());
  return R;
}

std::vector<TSideLineRouter::THandleSpec> TSideLineRouter::Handles() const {
  const TDotArray C = CornerDots();
  std::vector<THandleSpec> R;
  R.push_back({FIn.Start.Pos, 0});
  // E.g. corners (0,0),(50,0),(50,80),(120,80) give (0,0) with aoHorz, (50,40) in the middle of
  // the only inner segment, and (120,80) with aoHorz; with fewer than two corners the end data
  // stay 0.
  if (C.size() >= 2) {
    R.front().Data = C[0].X != C[1].X ? aoHorz : aoVert;
    for (size_t K = 1; K + 2 < C.size(); ++K) {
      const TDot P1 = C[K], P2 = C[K + 1];
      R.push_back({P1.X != P2.X ? TDot{(P1.X + P2.X) / 2, P1.Y} : TDot{P1.X, (P1.Y + P2.Y) / 2}, 0});
    }
  }
  R.push_back({FIn.Target.Pos, 0});
  if (C.size() >= 2) R.back().Data = C[C.size() - 2].X != C.back().X ? aoHorz : aoVert;
  return R;
}

void TSideLineRouter::ApplyTo(TStretchHandles* AHandles) const {
  if (!AHandles) return;
  const std::vector<THandleSpec> H = Handles();
  AHandles->BeginUpdate();
  const auto End = OnScopeExit([AHandles] { AHandles->EndUpdate(); });
  // A collection with fewer than two handles is rebuilt from scratch.
  if (AHandles->Count() < 2) {
    AHandles->Clear();
    for (const THandleSpec& S : H) AHandles->Add(S.P.X, S.P.Y, crSizeNWSE, S.Data, hsSize);
    return;
  }
  // The end handle objects stay: the editor may hold one that is being dragged.
  const int Want = int(H.size());
  while (AHandles->Count() > Want) AHandles->Delete(AHandles->Count() - 2);
  while (AHandles->Count() < Want) AHandles->Insert(AHandles->Count() - 1);
  // Every handle, kept or new, gets its position, cursor, data and style.
  for (int K = 0; K < Want; ++K) {
    TStretchHandle* Item = AHandles->Items(K);
    Item->SetOrPoint(H[size_t(K)].P);
    Item->SetCursor(crSizeNWSE);
    Item->SetData(H[size_t(K)].Data);
    Item->SetStyle(hsSize);
  }
}

// ---------------------------------------------------------------- corners from handles

TDotArray SideLineCorners(const TStretchHandles* AHandles, TAnchorOrientation AStartDir) {
  TDotArray R;
  if (!AHandles || AHandles->Count() == 0) return R;
  const int N = AHandles->Count();
  R.reserve(size_t(N) * 2);
  TDot Prev = AHandles->Items(0)->OrPoint();
  R.push_back(Prev);
  // Only the low byte is read: zero keeps AStartDir, values up to aoRight set the first leg's
  // direction, and larger ones make it aoNone.
  const int D0 = AHandles->Items(0)->Data() & 0xFF;
  TAnchorOrientation Dir = AStartDir;
  if (D0 != 0) Dir = D0 <= aoRight ? static_cast<TAnchorOrientation>(D0) : aoNone;
  // Each later handle adds one corner on alternating axes: handles (0,0) aoHorz, (50,40), (120,80)
  // give (50,0) and then (50,80), and the last handle closes the list.
  for (int C = 1; C < N; ++C) {
    const TDot Cur = AHandles->Items(C)->OrPoint();
    if (HorzType(Dir)) {
      R.push_back({Cur.X, Prev.Y});
      Dir = aoVert;
    } else {
      R.push_back({Prev.X, Cur.Y});
      Dir = aoHorz;
    }
    Prev = Cur;
  }
  R.push_back(Prev);
  return R;
}
