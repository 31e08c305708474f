/*
 * Implements a diagram block whose outline is a list of vertices. Changes to the block's own
 * vertex list (FPolygon) reach PolygonEdited through TPolygonPoints::Update. PolygonEdited calls
 * Resync, which sets the bounds to the vertex box, rebuilds the block handles and one vertex
 * handle per vertex, and redraws. The FEditing counter marks edits the block makes itself, so
 * those notifications and the vertex stretching in BoundsChanged are skipped, and one Resync
 * follows at the end. Moves, resizes and vertex drags preview through FCursorPolygon, framed by
 * FCursorRect. The cursor state swaps that preview into FPolygon and keeps the real polygon in
 * FSavePolygon until it ends. Drawing with the mouse adds one vertex per step and resyncs once the
 * block is inserted.
 */
#include "model/PolygonBlock.h"

#include "geometry/BlockDrawer.h"
#include "geometry/DiagramUtils.h"
#include "model/BlockPublished.h"
#include "model/DiagramHost.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"
#include "platform/Streams.h"
#include "render/DgrClasses.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks a handle in the block's handle collection as a vertex handle; the n-th handle carrying
// this value belongs to vertex n, whatever other handles lie between.
constexpr int32_t VertexData = -1;

// Linear map of V from OLo..OHi onto RLo..RHi; e.g. V=5 over 0..10 onto 100..200 gives 150. A
// zero-width source range cannot be scaled, so every value lands on RLo.
double ScaleCoord(double V, double OLo, double OHi, double RLo, double RHi) {
  if (OLo == OHi) return RLo;
  return RLo + (V - OLo) / (OHi - OLo) * (RHi - RLo);
}

// P mapped linearly from the rectangle O onto R; a plain shift when both
// have the same size, so that moving never drifts.
TDot MapBetween(TDot P, const TSquare& O, const TSquare& R) {
  if (O.Width() == R.Width() && O.Height() == R.Height())
    return {P.X + (R.Left - O.Left), P.Y + (R.Top - O.Top)};
  // E.g. source 0..10 onto 0..20 sends X 5 to 10; any size difference, however small, goes through
  // the ratio.
  return {ScaleCoord(P.X, O.Left, O.Right, R.Left, R.Right),
          ScaleCoord(P.Y, O.Top, O.Bottom, R.Top, R.Bottom)};
}

// An empty list yields the zero square; Resync checks for emptiness first so the block is never
// collapsed to it.
TSquare BoxOf(const TDotArray& P) {
  return P.empty() ? TSquare{0, 0, 0, 0} : DotsBounds(P.data(), P.size());
}

// Appends a copy of the first vertex so polygon drawing calls get a closed outline; an empty list
// stays empty.
void Close(TDotArray& P) {
  if (!P.empty()) P.push_back(P.front());
}

// Keeps a canvas's pen and brush.
struct TCanvasKeeper {
  TCanvas* Canvas;
  TPen Pen;
  TBrush Brush;
  // Copies are taken at construction and written back at scope end, even on early return, so the
  // cursor pen or point colour never stays on the canvas.
  explicit TCanvasKeeper(TCanvas* C) : Canvas(C) {
    Pen.Assign(Canvas->Pen());
    Brush.Assign(Canvas->Brush());
  }
  ~TCanvasKeeper() {
    Canvas->Pen()->Assign(&Pen);
    Canvas->Brush()->Assign(&Brush);
  }
};

// pmNot inverts what lies under the line, so drawing the same figure a second time restores the
// pixels; cursors and rubber bands are erased that way. The clear brush leaves interiors
// untouched.
void SetCursorPen(TCanvas* C) {
  C->Brush()->SetStyle(bsClear);
  C->Pen()->SetMode(pmNot);
  C->Pen()->SetStyle(psDot);
  C->Pen()->SetWidth(1);
}

QPolygon ToQPolygon(const TDotArray& P) {
  QPolygon Q;
  for (const TPoint& T : DotsToPoints(P)) Q << QPoint(T.X, T.Y);
  return Q;
}

}  // namespace

// ---------------------------------------------------------------- metadata

const TClassInfo& TPolygonPoint::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TPolygonPoint>("TPolygonPoint", &TDrawPoint::StaticClassInfo())
          .CreatableItem()
          .Build();
  return Info;
}

const TClassInfo& TPolygonPoints::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TPolygonPoints>("TPolygonPoints", &TDrawPoints::StaticClassInfo()).Build();
  return Info;
}

const TClassInfo& TCustomPolygonBlock::StaticClassInfo() {
  static const TClassInfo Info = TClassBuilder<TCustomPolygonBlock>(
                                     "TCustomPolygonBlock", &TCustomDiagramBlock::StaticClassInfo())
                                     .Build();
  return Info;
}

const TClassInfo& TPolygonBlock::StaticClassInfo() {
  using B = TPolygonBlock;
  static const TClassInfo Info = [] {
    // The shared block properties are published with these list flags, plus Transparency (default
    // 0), PointColor (default clLime) and LayerName.
    TClassBuilder<B> C("TPolygonBlock", &TCustomPolygonBlock::StaticClassInfo());
    TBlockPublishedList L;
    L.LinkPointsAfterShape = true;
    L.HasVisibleAndLayer = false;
    L.CallerEnds = true;
    AddBlockProperties(C, L);
    C.Int<int>("Transparency", &B::Transparency, &B::SetTransparency, 0)
        .Ident<TColor>("PointColor", TPropKind::Color, ColorIdentMap(), &B::PointColor,
                       &B::SetPointColor, clLime)
        .String("LayerName", &B::LayerName, &B::SetLayerName);
    return C.Creatable().Build();
  }();
  return Info;
}

// ---------------------------------------------------------------- TPolygonPoint

TStretchHandle* TPolygonPoint::Handle() const {
  // Only the block's own list, made with ADestroyObjects true, has vertex handles; scratch lists
  // such as the cursor or saved polygon give null.
  auto* Points = dynamic_cast<TPolygonPoints*>(Collection());
  if (!Points || !Points->Block() || !Points->DestroyObjects()) return nullptr;
  return Points->Block()->VertexHandle(Index());
}

// ---------------------------------------------------------------- TPolygonPoints

TPolygonPoints::TPolygonPoints(TCustomPolygonBlock* ABlock, bool ADestroyObjects)
    : TDrawPoints(ABlock, TPolygonPoint::StaticClassInfo()),
      FBlock(ABlock),
      FDestroyObjects(ADestroyObjects) {}

void TPolygonPoints::SetItem(int Index, const TPolygonPoint* Value) {
  // A null Value or an index out of range is ignored; nothing is added.
  if (Value && Index >= 0 && Index < Count()) Items(Index)->Assign(Value);
}

TPolygonPoint* TPolygonPoints::FindByHandle(const TStretchHandle* AHandle) const {
  if (!AHandle || !FBlock || !FDestroyObjects) return nullptr;
  const int I = FBlock->VertexIndex(AHandle);
  // VertexIndex already rejects handles past the vertex count; the index is checked again against
  // this list.
  return I >= 0 && I < Count() ? Items(I) : nullptr;
}

TDotArray TPolygonPoints::Points() const {
  TDotArray P;
  P.reserve(Count());
  for (int I = 0; I < Count(); ++I) P.push_back(Items(I)->P());
  return P;
}

TDotArray TPolygonPoints::ClosedPoints() const {
  TDotArray P = Points();
  Close(P);
  return P;
}

void TPolygonPoints::SetPoints(const TDotArray& APoints) {
  // The guard ends the update even when an operation throws, so observers get one Update after all
  // points are set. Points are removed from and added at the end, then every position is
  // overwritten by index.
  BeginUpdate();
  const auto Done = OnScopeExit([this] { EndUpdate(); });
  while (Count() > static_cast<int>(APoints.size())) Delete(Count() - 1);
  while (Count() < static_cast<int>(APoints.size())) Add();
  for (int I = 0; I < Count(); ++I) Items(I)->SetP(APoints[I]);
}

void TPolygonPoints::Update(TCollectionItem*) {
  // Only the block's owning list reports; scratch lists stay silent.
  if (FBlock && FDestroyObjects) FBlock->PolygonEdited();
}

// ---------------------------------------------------------------- life cycle

TCustomPolygonBlock::TCustomPolygonBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  // Only FPolygon reports to the block; the temporary, cursor and saved lists are built without
  // one.
  FPolygon = new TPolygonPoints(this, true);
  FTempPolygon = new TPolygonPoints();
  FCursorPolygon = new TPolygonPoints();
  FSavePolygon = new TPolygonPoints();
  FShape = bsNoShape;
  SetAlignment(taCenter);
  SetVertAlign(vaCenter);
  SetInsertStyle(isDraw);
  FShapeCursor = true;
}

TCustomPolygonBlock::~TCustomPolygonBlock() {
  // Marking the block as destroying first makes Resync, BoundsChanged and PolygonEdited return
  // early during the detach.
  Destroying();
  DetachFromDiagram();
  // Raised and never lowered, so any Update sent while the lists are freed is ignored by
  // PolygonEdited.
  ++FEditing;
  // The vertex handles belong to the handle collection, which the base frees.
  delete FPolygon;
  FPolygon = nullptr;
  delete FTempPolygon;
  FTempPolygon = nullptr;
  delete FCursorPolygon;
  FCursorPolygon = nullptr;
  delete FSavePolygon;
  FSavePolygon = nullptr;
}

void TCustomPolygonBlock::SetPolygon(const TPolygonPoints* Value) {
  // Assign goes through the collection's update and so reaches PolygonEdited and Resync; a null
  // Value changes nothing.
  if (Value) FPolygon->Assign(Value);
}

// The argument is not used; this only forces a Resync.
void TCustomPolygonBlock::ChangePolygon(const TPolygonPoints*) {
  Resync();
}

void TCustomPolygonBlock::SetPointColor(TColor Value) {
  if (FPointColor == Value) return;
  FPointColor = Value;
  Redraw();
}

// ---------------------------------------------------------------- resynchronisation

void TCustomPolygonBlock::PolygonEdited() {
  // Skips the block's own edits, streaming, teardown and the cursor state, in which FPolygon holds
  // the preview polygon.
  if (FEditing > 0 || !FPolygon || IsLoading() || IsDestroying() || FInCursorState) return;
  Resync();
}

void TCustomPolygonBlock::Resync() {
  if (!FPolygon || IsDestroying()) return;
  // Raised so that SetBoundsRect's BoundsChanged does not stretch the vertices onto the box they
  // themselves define.
  ++FEditing;
  const auto Done = OnScopeExit([this] { --FEditing; });
  // An empty polygon keeps the current bounds instead of collapsing them to the zero square.
  if (FPolygon->Count() > 0) {
    const TSquare B = BoxOf(FPolygon->Points());
    // Non-finite vertices leave the bounds as they are (the setter refuses them).
    if (!(B == BoundsRect())) SetBoundsRect(B);
  }
  // Order: block handles for the new bounds, then one vertex handle per vertex, then a redraw
  // showing both.
  UpdateBlockHandles();
  SyncVertexHandles();
  Redraw();
}

void TCustomPolygonBlock::SyncVertexHandles() {
  // Vertex handles are gathered in collection order, which is what gives each one its vertex
  // index.
  TStretchHandles* Hs = Handles();
  std::vector<TStretchHandle*> Vertex;
  for (int I = 0; I < Hs->Count(); ++I)
    if (Hs->Items(I)->Data() == VertexData) Vertex.push_back(Hs->Items(I));
  const int N = FPolygon ? FPolygon->Count() : 0;
  // Surplus vertex handles go from the last backwards, so the rest keep their order; Index() is
  // read anew as positions shift.
  while (static_cast<int>(Vertex.size()) > N) {
    Hs->Delete(Vertex.back()->Index());
    Vertex.pop_back();
  }
  while (static_cast<int>(Vertex.size()) < N) {
    TStretchHandle* H = Hs->Add();
    H->SetData(VertexData);
    H->SetStyle(hsSize);
    Vertex.push_back(H);
  }
  // Handles get the unrotated vertex positions.
  for (int I = 0; I < N; ++I) Vertex[I]->SetOrPoint(FPolygon->Items(I)->P());
}

void TCustomPolygonBlock::BoundsChanged(const TSquare& AOldRect, const TSquare& ANewRect) {
  TCustomDiagramBlock::BoundsChanged(AOldRect, ANewRect);
  // The base runs in every case; only outside changes go on to stretch the vertices.
  if (FEditing > 0 || !FPolygon || IsLoading() || IsDestroying() || FInCursorState) return;
  // The vertices stretch with the block.
  {
    ++FEditing;
    const auto Done = OnScopeExit([this] { --FEditing; });
    TDotArray P = FPolygon->Points();
    // E.g. old 0,0..10,10 and new 0,0..20,10 send (5,5) to (10,5); a plain move only shifts.
    for (TDot& D : P) D = MapBetween(D, AOldRect, ANewRect);
    FPolygon->SetPoints(P);
  }
  Resync();
}

void TCustomPolygonBlock::Loaded() {
  // PolygonEdited is silent while loading, so streamed vertices become bounds and handles only
  // here.
  TCustomDiagramBlock::Loaded();
  Resync();
}

void TCustomPolygonBlock::DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) {
  TCustomDiagramBlock::DiagramChanged(AOld, ANew);
  if (!IsDestroying()) SyncVertexHandles();
}

// ---------------------------------------------------------------- vertices

TStretchHandle* TCustomPolygonBlock::VertexHandle(int AIndex) const {
  if (AIndex < 0) return nullptr;
  TStretchHandles* Hs = Handles();
  // K counts only marked handles; the post-increment is reached only for them. E.g. with handles
  // [size, vertex, size, vertex], AIndex 1 returns the fourth.
  for (int I = 0, K = 0; I < Hs->Count(); ++I)
    if (Hs->Items(I)->Data() == VertexData && K++ == AIndex) return Hs->Items(I);
  return nullptr;
}

int TCustomPolygonBlock::VertexIndex(const TStretchHandle* AHandle) const {
  // Handles of another collection, or without the vertex marker, are not vertex handles of this
  // block.
  if (!AHandle || AHandle->Data() != VertexData || AHandle->Handles() != Handles()) return -1;
  TStretchHandles* Hs = Handles();
  for (int I = 0, K = 0; I < Hs->Count(); ++I) {
    // A marked handle beyond the vertex count, before SyncVertexHandles trims it, gets -1.
    if (Hs->Items(I) == AHandle) return K < FPolygon->Count() ? K : -1;
    if (Hs->Items(I)->Data() == VertexData) ++K;
  }
  return -1;
}

TDot TCustomPolygonBlock::VertexDiagramPoint(int AIndex) const {
  if (AIndex < 0 || AIndex >= FPolygon->Count()) return NullDot;
  return RotateAboutCenter(FPolygon->Items(AIndex)->P());
}

TDot TCustomPolygonBlock::HandleDiagramPoint(TStretchHandle* AHandle) {
  const int I = VertexIndex(AHandle);
  if (I >= 0) return VertexDiagramPoint(I);
  return TCustomDiagramBlock::HandleDiagramPoint(AHandle);
}

TDotArray TCustomPolygonBlock::MovedVertex(int AIndex, TDot ADelta, TSquare& ABox) const {
  const double A = Angle();
  const TDot C = SquareCenter(BoundsRect());
  TDotArray Q = FPolygon->Points();
  // Vertices are first taken to where they are drawn, turned by Angle about the bounds centre,
  // because ADelta is a movement on the screen.
  for (TDot& P : Q) P = RotateDot(P, C, A);
  // An index out of range moves no vertex.
  if (AIndex >= 0 && AIndex < static_cast<int>(Q.size())) Q[AIndex] = AddDots(Q[AIndex], ADelta);
  if (A != 0) {
    // Turned back about the one centre that is again the middle of the
    // result, so that the other vertices are drawn where they were.
    TDotArray U = Q;
    for (TDot& P : U) P = RotateDot(P, {0, 0}, -A);
    // Unrotating about the origin and taking the box centre gives the unrotated middle; turned
    // back, Mid is where that middle is drawn. Unrotating every point about Mid yields stored
    // points whose box centre is Mid, so RotateAboutCenter draws each exactly at its place in Q.
    const TDot Mid = RotateDot(SquareCenter(BoxOf(U)), {0, 0}, A);
    for (TDot& P : Q) P = RotateDot(P, Mid, -A);
  }
  ABox = BoxOf(Q);
  return Q;
}

TDotArray TCustomPolygonBlock::MappedOnto(const TSquare& ARect) const {
  TDotArray P = FPolygon->Points();
  const TSquare B = BoundsRect();
  for (TDot& D : P) D = MapBetween(D, B, ARect);
  return P;
}

// ---------------------------------------------------------------- outline

TDotArray TCustomPolygonBlock::GetBlockPolygon() const {
  if (DrawsThroughEngine() || FPolygon->Count() == 0) return {};
  TDotArray P = FPolygon->Points();
  for (TDot& D : P) D = RotateAboutCenter(D);
  Close(P);
  return P;
}

void TCustomPolygonBlock::BuildShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  if (!APath || !ADrawer || FPolygon->Count() == 0) return;
  // Vertices are mapped into the drawer's source rectangle; TransformPath in GetShapePath then
  // places and turns them.
  APath->AddPolygon(MappedOnto(ADrawer->SourceRect()));
}

void TCustomPolygonBlock::GetShapePath(TDgrGraphicsPath* APath, TDgrBlockDrawer* ADrawer) {
  if (!APath || !ADrawer) return;
  // The two hooks see the path before and after the drawer's transform.
  BuildShapePath(APath, ADrawer);
  AfterBuildShapePath(APath);
  ADrawer->TransformPath(APath);
  AfterGetShapePath(APath);
}

TDotArray TCustomPolygonBlock::OnDrawer(const TBlockDrawer& ADrawer, const TDotArray& APoints,
                                        const TSquare& AFrame) const {
  TDotArray P = APoints;
  // From AFrame into the drawer's current rectangle, then through the drawer's rotation, then
  // closed.
  for (TDot& D : P) D = MapBetween(D, AFrame, ADrawer.CurRect());
  P = ADrawer.RotPoly(P);
  Close(P);
  return P;
}

void TCustomPolygonBlock::DrawShape(const TDiagramDrawInfo& AInfo,
                                    const TDiagramDrawBlockInfo& ABlockInfo) {
  // Engine drawing, or a classic drawer without a canvas, goes through the base class.
  if (AInfo.DgrDrawer || !AInfo.Drawer || !AInfo.Drawer->Canvas()) {
    TCustomDiagramBlock::DrawShape(AInfo, ABlockInfo);
    return;
  }
  if (IDiagramHost* D = Host()) {
    bool Painted = false;
    // A paint event handler that sets Painted replaces the polygon drawing.
    D->DoBlockPaintEvent(bpDrawShape, this, AInfo, ABlockInfo, Painted);
    if (Painted) return;
  }
  if (FPolygon->Count() == 0) return;
  AInfo.Drawer->CanvasPolygon(
      DotsToPoints(OnDrawer(*AInfo.Drawer, FPolygon->Points(), BoundsRect())));
}

void TCustomPolygonBlock::DrawBlock(const TDiagramDrawInfo& AInfo,
                                    const TDiagramDrawBlockInfo& ABlockInfo) {
  // Without vertices there is no outline to fill, clip or shade.
  if (FPolygon->Count() == 0) return;
  TCustomDiagramBlock::DrawBlock(AInfo, ABlockInfo);
}

bool TCustomPolygonBlock::PointInControl(TPoint APoint) {
  // A block with no vertices is never hit.
  if (FPolygon->Count() == 0) return false;
  return TCustomDiagramBlock::PointInControl(APoint);
}

// ---------------------------------------------------------------- handles

void TCustomPolygonBlock::DrawHandle(const TDiagramDrawInfo& AInfo, TStretchHandle* AHandle) {
  if (VertexIndex(AHandle) < 0) {
    TCustomDiagramBlock::DrawHandle(AInfo, AHandle);
    return;
  }
  if (!AInfo.Canvas) return;
  UpdateHandlesAppearance();
  bool Enabled = false;
  // Choose reports whether the handle is enabled; without an appearance nothing is drawn.
  const THandleAppearance* Look = HandlesAppearance()->Choose(AHandle, Enabled);
  if (!Look) return;
  // The size handles' look in the point colour.
  THandleAppearance Vertex;
  Vertex.Assign(Look);
  // Recolouring a copy leaves the shared appearance untouched; disabled vertex handles keep the
  // chosen brush.
  if (Enabled) Vertex.Brush()->SetColor(FPointColor);
  const TDot P = AHandle->DiagramPoint();
  // The host converts diagram units to canvas coordinates; without a host the diagram point is
  // used as is.
  const TPoint At = DotToPoint(Host() ? Host()->ClientToCanvas(P) : P);
  TCanvasKeeper Keep(AInfo.Canvas);
  Vertex.Draw(AInfo.Canvas, At, Enabled);
}

// ---------------------------------------------------------------- cursor

void TCustomPolygonBlock::RefreshCursorPolygon() {
  // During a vertex drag FCursorPolygon already holds the moved polygon in its own frame; mapping
  // FPolygon over it would lose the drag.
  if (FVertexCursor) return;
  FCursorPolygon->SetPoints(MappedOnto(FCursorRect));
}

void TCustomPolygonBlock::SetCursorGeometry(const TSquare& ARect, double AAngle) {
  TCustomDiagramBlock::SetCursorGeometry(ARect, AAngle);
  // A new cursor geometry means a move or resize, so any vertex-drag polygon is dropped.
  FVertexCursor = false;
  RefreshCursorPolygon();
}

void TCustomPolygonBlock::BeginMove() {
  TCustomDiagramBlock::BeginMove();
  FVertexCursor = false;
  RefreshCursorPolygon();
}

void TCustomPolygonBlock::UpdateMove(TControlMoveInfo& AInfo) {
  // Cleared before the base call so any refresh during the move maps FPolygon instead of reusing a
  // vertex-drag polygon.
  FVertexCursor = false;
  TCustomDiagramBlock::UpdateMove(AInfo);
  if (AInfo.Action == caPositionCursor) RefreshCursorPolygon();
}

void TCustomPolygonBlock::UpdateHandleMove(THandleMoveInfo& AInfo) {
  const int I = VertexIndex(AInfo.AHandle);
  if (I < 0) {
    FVertexCursor = false;
    TCustomDiagramBlock::UpdateHandleMove(AInfo);
    if (AInfo.Action == haPositionCursor) RefreshCursorPolygon();
    return;
  }
  TSquare Box;
  // P is in the stored, unrotated frame and Box is its bounds, for both the commit and the
  // preview.
  const TDotArray P = MovedVertex(I, AInfo.Delta, Box);
  if (AInfo.Action == haMoved) {
    FVertexCursor = false;
    {
      // Points and bounds are set under FEditing so neither PolygonEdited nor the BoundsChanged
      // stretch runs on a half-updated block; Resync then rebuilds the handles once.
      ++FEditing;
      const auto Done = OnScopeExit([this] { --FEditing; });
      FPolygon->SetPoints(P);
      SetBoundsRect(Box);
    }
    Resync();
    return;
  }
  // Preview: the cursor keeps the block's angle and rotation centre, and FCursorRect is the frame
  // that DrawCursor maps from.
  FCursorPolygon->SetPoints(P);
  FCursorRect = Box;
  FCursorAngle = Angle();
  FCursorRotCenter = FRotCenter;
  FVertexCursor = true;
  // haPositionCursor only stores the state; other actions draw the cursor now.
  if (AInfo.Action != haPositionCursor) DrawCursorOn(AInfo.Canvas);
}

void TCustomPolygonBlock::DrawCursor(const TDiagramDrawInfo& AInfo,
                                     const TDiagramDrawBlockInfo& ABlockInfo) {
  TCanvas* C = AInfo.Canvas;
  if (!C) return;
  RefreshCursorPolygon();
  if (FCursorPolygon->Count() == 0) return;
  TCanvasKeeper Keep(C);
  SetCursorPen(C);
  // The cursor polygon lives in FCursorRect; ABlockInfo places that rectangle.
  const TDot Mid = SquareCenter(ABlockInfo.Rect);
  TDotArray P = FCursorPolygon->Points();
  for (TDot& D : P)
    D = RotateDot(MapBetween(D, FCursorRect, ABlockInfo.Rect), Mid, ABlockInfo.Angle);
  Close(P);
  C->Polygon(ToQPolygon(P));
}

void TCustomPolygonBlock::BeginCursorState() {
  RefreshCursorPolygon();
  // Saved so EndCursorState can restore the real polygon.
  FSavePolygon->Assign(FPolygon);
  {
    ++FEditing;
    const auto Done = OnScopeExit([this] { --FEditing; });
    // Swapped in under FEditing, with no resync.
    FPolygon->Assign(FCursorPolygon);
  }
  // Set before the base call, so any bounds change made there does not stretch the swapped-in
  // vertices.
  FInCursorState = true;
  TCustomDiagramBlock::BeginCursorState();
  SyncVertexHandles();
}

void TCustomPolygonBlock::EndCursorState() {
  {
    ++FEditing;
    const auto Done = OnScopeExit([this] { --FEditing; });
    FPolygon->Assign(FSavePolygon);
  }
  TCustomDiagramBlock::EndCursorState();
  // Cleared only after the base call, so bounds restored there do not stretch the restored
  // vertices.
  FInCursorState = false;
  SyncVertexHandles();
}

// ---------------------------------------------------------------- drawing by mouse

void TCustomPolygonBlock::DrawRubberBand(TCanvas* ACanvas, TDot AFrom, TDot ATo) const {
  if (!ACanvas) return;
  TCanvasKeeper Keep(ACanvas);
  SetCursorPen(ACanvas);
  // Drawn with the inverting pen, so the same call with the same ends erases the line.
  const TPoint A = DotToPoint(AFrom), B = DotToPoint(ATo);
  ACanvas->MoveTo(A.X, A.Y);
  ACanvas->LineTo(B.X, B.Y);
}

void TCustomPolygonBlock::UpdateDraw(TControlDrawInfo& AInfo) {
  // An armed block is not in the diagram yet: the info's diagram converts.
  IDiagramHost* D = Host() ? Host() : DiagramHostOf(AInfo.Diagram);
  auto ToCanvasDot = [D](TDot P) { return D ? D->ClientToCanvas(P) : P; };
  const int N = FPolygon->Count();
  // Taken before the switch, so for daStep this is the previous vertex; with no vertices it falls
  // back to P1.
  const TDot Last = N > 0 ? FPolygon->Items(N - 1)->P() : AInfo.P1;
  switch (AInfo.Action) {
    case daStart: {
      ++FEditing;
      const auto Done = OnScopeExit([this] { --FEditing; });
      // FEditing keeps these adds, and those of each step, from resyncing on every click.
      FPolygon->Clear();
      FPolygon->Add(AInfo.P1);
      FTempPolygonPoint = AInfo.P1;
      break;
    }
    case daStep: {
      {
        ++FEditing;
        const auto Done = OnScopeExit([this] { --FEditing; });
        FPolygon->Add(AInfo.P2);
      }
      if (TCanvas* C = AInfo.Canvas) {
        TCanvasKeeper Keep(C);
        // The committed segment uses the block's own pen, from the previous vertex to the new one.
        C->Pen()->Assign(Pen());
        const TPoint A = DotToPoint(ToCanvasDot(Last)), B = DotToPoint(ToCanvasDot(AInfo.P2));
        C->MoveTo(A.X, A.Y);
        C->LineTo(B.X, B.Y);
      }
      break;
    }
    case daDrawCursor:
      // The end is stored so the erase redraws exactly the same inverted line.
      FTempPolygonPoint = AInfo.P2;
      DrawRubberBand(AInfo.Canvas, ToCanvasDot(Last), ToCanvasDot(FTempPolygonPoint));
      break;
    case daEraseCursor:
      DrawRubberBand(AInfo.Canvas, ToCanvasDot(Last), ToCanvasDot(FTempPolygonPoint));
      break;
    case daInserted:
      // The only resync of a mouse-drawn polygon: the bounds become the vertex box and the handles
      // are made.
      Resync();
      break;
  }
}

// ---------------------------------------------------------------- streaming

void TCustomPolygonBlock::DefineProperties(TFiler* Filer) {
  TCustomDiagramBlock::DefineProperties(Filer);
  Filer->DefineProperty(
      QStringLiteral("Polygon"), [this](TReader* R) { ReadPolygon(R); },
      [this](TWriter* W) { W->WriteCollection(FPolygon); }, true);
}

void TCustomPolygonBlock::ReadPolygon(TReader* Reader) {
  {
    ++FEditing;
    const auto Done = OnScopeExit([this] { --FEditing; });
    // Read under FEditing so each streamed item does not resync.
    Reader->ReadCollection(FPolygon);
  }
  // Outside a component load (a lone property read) the block catches up now.
  if (!IsLoading()) Resync();
}
