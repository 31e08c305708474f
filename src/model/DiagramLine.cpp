/*
 * Implements the diagram line control, whose shape is its list of stretch handles and whose drawn
 * polyline, FPoints, is derived from them by the Calc routine for the current line style. A
 * TLineLayoutInfo (two end points, two anchors, a mode, a delta and a handle) is turned into
 * handles by LayoutHandles; UpdateEnds, RecalcHandles, the move, handle-move and insert updates
 * each build one from the two link points (source at index 0, target at 1) and the first and last
 * handles. Interactive previews are laid out into FTempHandles and drawn as an inverting outline,
 * then copied into Handles on the final action. The cursor state swaps the two lists under the
 * FSwapping counter, which keeps HandlesChanged and TextCellsChanged from reporting the swap. Text
 * cells are placed along FPoints by the mode chosen in SetTextCellsMode, and painting, hit testing
 * and the extent ask the host for coordinates and settings.
 */
#include "model/DiagramLine.h"

#include "geometry/DiagramUtils.h"
#include "model/CollectionUpdate.h"
#include "model/DiagramHost.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "platform/Canvas.h"
#include "platform/InvertingOutline.h"
#include "platform/ScopeGuard.h"
#include "platform/Streams.h"
#include "render/DgrClasses.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Shifts P by the move delta D; used to move handle points by a drag offset.
TDot Offset(TDot P, TDot D) {
  return {P.X + D.X, P.Y + D.Y};
}

// Widens [ALow, AHigh] to at least AMin, evenly on both sides.
void Widen(double& ALow, double& AHigh, double AMin) {
  // Example: ALow 10, AHigh 60, AMin 200 gives Missing 150, so the range becomes -65 to 135; a
  // range already 200 or wider is left as it is.
  const double Missing = AMin - (AHigh - ALow);
  if (Missing <= 0) return;
  ALow -= Missing / 2;
  AHigh += Missing / 2;
}

// Distance of P from the segment A-B.
double SegmentDistance(TDot P, TDot A, TDot B) {
  // T is where P projects onto A-B, clamped to 0..1 so points beyond an end measure to that end; a
  // zero-length segment keeps T at 0 and measures to A. Example: A(0,0), B(10,0), P(15,3) gives T
  // 1.5, clamped to 1, so the distance is hypot(5,3).
  const double DX = B.X - A.X, DY = B.Y - A.Y;
  const double L2 = DX * DX + DY * DY;
  double T = L2 > 0 ? ((P.X - A.X) * DX + (P.Y - A.Y) * DY) / L2 : 0;
  T = std::clamp(T, 0.0, 1.0);
  return std::hypot(P.X - (A.X + T * DX), P.Y - (A.Y + T * DY));
}

// The order of A and B does not matter, and V equal to either end is not between them, so lines
// that merely touch at an end do not count.
bool StrictlyBetween(double V, double A, double B) {
  return std::min(A, B) < V && V < std::max(A, B);
}

}  // namespace

// ---------------------------------------------------------------- enumerations

const TEnumInfo& TextCellsModeInfo() {
  // Streamed name table for TTextCellsMode, built once on first use as a function-local static.
  static const TEnumInfo Info("TTextCellsMode",
                              {"tmSegments", "tmSingle", "tmManual", "tmSpecific"});
  return Info;
}

const TEnumInfo& DiagramLineStyleInfo() {
  static const TEnumInfo Info(
      "TDiagramLineStyle", {"lsLine", "lsSideLine", "lsParabolicArc", "lsCircularArc", "lsBezier"});
  return Info;
}

void THelperLine::SortByDistance(TDot ADot) {
  // Squared distances give the same order as distances without a square root; stable_sort keeps
  // points at equal distance in the order they were added.
  auto Dist2 = [ADot](TPoint P) {
    const double DX = P.X - ADot.X, DY = P.Y - ADot.Y;
    return DX * DX + DY * DY;
  };
  std::stable_sort(Points.begin(), Points.end(),
                   [&Dist2](TPoint A, TPoint B) { return Dist2(A) < Dist2(B); });
}

// ---------------------------------------------------------------- class info

const TClassInfo& TCustomDiagramLine::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TCustomDiagramLine>("TCustomDiagramLine", &TDiagramControl::StaticClassInfo())
          .Build();
  return Info;
}

const TClassInfo& TBaseDiagramLine::StaticClassInfo() {
  using L = TBaseDiagramLine;
  // Each Stored predicate follows the property it governs: text cells only when StoresTextCells
  // says so, the font only when the line does not use the diagram font, and the two orientations
  // only for side lines.
  static const TClassInfo Info =
      TClassBuilder<L>("TBaseDiagramLine", &TCustomDiagramLine::StaticClassInfo())
          .Object<TPen>("Pen", &L::Pen)
          .Object<TPen>("SelPen", &L::SelPen)
          .Object<TLineArrow>("SourceArrow", &L::SourceArrow)
          .Object<TLineArrow>("TargetArrow", &L::TargetArrow)
          .Ident<TCursor>("Cursor", TPropKind::Cursor, CursorIdentMap(), &L::Cursor, &L::SetCursor,
                          crDefault)
          .Object<TTextCells>("TextCells", &L::TextCells)
          .Stored([](const L* C) { return C->StoresTextCells(); })
          .Object<TFont>("Font", &L::Font)
          .Stored([](const L* C) { return !C->DiagramFont(); })
          .String("StringData", &L::StringData, &L::SetStringData)
          .Bool("Visible", &L::Visible, &L::SetVisible, true)
          .Int<int>("Layer", &L::Layer, &L::SetLayer, 0)
          .String("LayerName", &L::LayerName, &L::SetLayerName)
          .Int<int>("Transparency", &L::Transparency, &L::SetTransparency, 0)
          .Enum<TDiagramLineStyle>("LineStyle", DiagramLineStyleInfo(), &L::LineStyle,
                                   &L::SetLineStyle)
          .Enum<TAnchorOrientation>("Orientation1", AnchorOrientationInfo(), &L::Orientation1,
                                    &L::SetOrientation1)
          .Stored([](const L* C) { return C->LineStyle() == lsSideLine; })
          .Enum<TAnchorOrientation>("Orientation2", AnchorOrientationInfo(), &L::Orientation2,
                                    &L::SetOrientation2)
          .Stored([](const L* C) { return C->LineStyle() == lsSideLine; })
          .Build();
  return Info;
}

const TClassInfo& TDiagramLine::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramLine>("TDiagramLine", &TBaseDiagramLine::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

// ---------------------------------------------------------------- lifetime

TCustomDiagramLine::TCustomDiagramLine(TComponent* AOwner) : TDiagramControl(AOwner) {
  // The source and target link points and the first layout below use the same defaults as
  // EnsureLinkPoints and EnsureHandles, a line from (0,0) to (100,50).
  FMinSideLineSegmentLength = 10;
  FLineStyle = lsLine;
  FPen = new TPen;
  FPen->SetColor(clBlack);
  FPen->SetStyle(psSolid);
  FSelPen = new TPen;
  // SelPen starts as a copy of Pen; the OnChange handlers are attached only after this Assign, so
  // the copy does not trigger SelPenChanged.
  FSelPen->Assign(FPen);
  FPen->OnChange = [this](TPersistent*) {
    PenChanged();
    Redraw();
  };
  FSelPen->OnChange = [this](TPersistent*) {
    SelPenChanged();
    Redraw();
  };
  // Both arrows are made by the one factory ArrowClass returns and are owned and deleted by this
  // line.
  const TLineArrowClass NewArrow = ArrowClass();
  FSourceArrow = NewArrow(this);
  FTargetArrow = NewArrow(this);
  FTempHandles = new TStretchHandles(nullptr);
  FTextCellsMode = tmSingle;
  FRecalcIntermediateArcHandles = true;
  FCenterTextCellOffset = 10;
  // Two link points: index 0 is the source end and index 1 the target end, as SourceLinkPoint and
  // TargetLinkPoint read them.
  LinkPoints()->Add();
  LinkPoints()->Add();
  TLineLayoutInfo Info;
  Info.P1 = {0, 0};
  Info.P2 = {100, 50};
  Info.Mode = lmRecalc;
  LayoutHandles(Handles(), Info);
}

TCustomDiagramLine::~TCustomDiagramLine() {
  // Destroying comes first so that HandlesChanged and UpdateEnds, which check IsDestroying, ignore
  // the changes made while the line is torn down.
  Destroying();
  DetachFromDiagram();
  // Released while this is still a line, so that the anchor controls report
  // the removed link with it.
  for (int I = 0; I < LinkPoints()->Count(); ++I) LinkPoints()->Items(I)->SetAnchor(nullptr);
  // Each owned object is deleted and its pointer cleared, so a late callback reaching these
  // members sees null.
  delete FTempHandles;
  FTempHandles = nullptr;
  delete FSourceArrow;
  FSourceArrow = nullptr;
  delete FTargetArrow;
  FTargetArrow = nullptr;
  delete FSelPen;
  FSelPen = nullptr;
  delete FPen;
  FPen = nullptr;
}

TLineArrowClass TCustomDiagramLine::ArrowClass() const {
  return [](TCustomDiagramLine* ALine) { return new TLineArrow(ALine); };
}

// ---------------------------------------------------------------- properties

TStretchHandle* TCustomDiagramLine::SourceHandle() const {
  // With a single handle, SourceHandle and TargetHandle return the same object.
  return Handles()->Count() > 0 ? Handles()->Items(0) : nullptr;
}

TStretchHandle* TCustomDiagramLine::TargetHandle() const {
  return Handles()->Count() > 0 ? Handles()->Items(Handles()->Count() - 1) : nullptr;
}

TLinkPoint* TCustomDiagramLine::SourceLinkPoint() const {
  return LinkPoints()->Count() > 0 ? LinkPoints()->Items(0) : nullptr;
}

TLinkPoint* TCustomDiagramLine::TargetLinkPoint() const {
  // Needs two link points; with one, the line has a source but no target.
  return LinkPoints()->Count() > 1 ? LinkPoints()->Items(1) : nullptr;
}

void TCustomDiagramLine::SetLineStyle(TDiagramLineStyle Value) {
  // The handle layout depends on the style, so a new style re-lays the handles with lmRecalc from
  // the current end points.
  if (FLineStyle == Value) return;
  FLineStyle = Value;
  RecalcHandles();
  Redraw();
}

void TCustomDiagramLine::SetOrientation1(TAnchorOrientation Value) {
  if (FOrientation1 == Value) return;
  FOrientation1 = Value;
  // The end handle's direction would replace the new value at the layout.
  if (SourceHandle() && !IsLoading()) SourceHandle()->SetData(0);
  // While loading, handles and styles may not be complete; Loaded calls UpdateEnds to lay the line
  // out once streaming is done.
  if (!IsLoading()) RecalcHandles();
  Redraw();
}

void TCustomDiagramLine::SetOrientation2(TAnchorOrientation Value) {
  if (FOrientation2 == Value) return;
  FOrientation2 = Value;
  if (TargetHandle() && !IsLoading()) TargetHandle()->SetData(0);
  if (!IsLoading()) RecalcHandles();
  Redraw();
}

bool TCustomDiagramLine::FixedSideLines() const {
  // False when the line has no host.
  return Host() && Host()->FixedSideLines();
}

void TCustomDiagramLine::SyncOrientations() {
  // An end handle that carries no direction (a handle just read from a
  // stream, where data numbers are not kept) leaves the orientation as it is.
  auto Low = [](TStretchHandle* H, TAnchorOrientation AOld) {
    // The low byte of the handle data carries the orientation and higher bits are ignored.
    // Example: data 0x0103 gives 3, taken as is unless it is above aoRight, in which case the end
    // becomes aoNone.
    const int V = H ? (H->Data() & 0xFF) : 0;
    if (V == 0) return AOld;
    return V <= aoRight ? static_cast<TAnchorOrientation>(V) : aoNone;
  };
  FOrientation1 = Low(SourceHandle(), FOrientation1);
  FOrientation2 = Low(TargetHandle(), FOrientation2);
}

void TCustomDiagramLine::SetPen(const TPen* Value) {
  // A null value leaves the pen unchanged; otherwise its settings are copied into the pen this
  // line owns.
  if (Value) FPen->Assign(Value);
}

void TCustomDiagramLine::SetSelPen(const TPen* Value) {
  if (Value) FSelPen->Assign(Value);
}

TPen* TCustomDiagramLine::CurrentPen() const {
  // Paint uses this for both the classic canvas and the graphics engine, so selection changes the
  // drawn pen.
  return Selected() ? FSelPen : FPen;
}

void TCustomDiagramLine::SetSourceArrow(const TLineArrow* Value) {
  if (Value) FSourceArrow->Assign(Value);
}

void TCustomDiagramLine::SetTargetArrow(const TLineArrow* Value) {
  if (Value) FTargetArrow->Assign(Value);
}

// The offset is the perpendicular distance PlaceCenterCell moves the centre cell away from the
// line.
void TCustomDiagramLine::SetCenterTextCellOffset(int Value) {
  if (FCenterTextCellOffset == Value) return;
  FCenterTextCellOffset = Value;
  UpdateLine();
  Redraw();
}

void TCustomDiagramLine::SetTextCellsMode(TTextCellsMode Value) {
  if (FTextCellsMode == Value) return;
  // The five specific cells are freed before the mode changes and created after it, so they exist
  // only in tmSpecific mode.
  if (FTextCellsMode == tmSpecific) FreeSpecificCells();
  FTextCellsMode = Value;
  if (Value == tmSpecific) EnsureSpecificCells();
  UpdateLine();
}

// ---------------------------------------------------------------- streaming

bool TCustomDiagramLine::StoresTextCells() const {
  // Without a host, or when the host keeps empty cells, cells are always streamed; otherwise only
  // if at least one cell has text.
  if (!Host() || Host()->StoreEmptyCells()) return true;
  for (int I = 0; I < TextCells()->Count(); ++I)
    if (!TextCells()->Items(I)->Text().isEmpty()) return true;
  return false;
}

void TCustomDiagramLine::DefineProperties(TFiler* Filer) {
  TDiagramControl::DefineProperties(Filer);
  // Handles and link points are streamed as custom properties; handles are read through
  // ReadHandles, link points directly into their collection.
  Filer->DefineProperty(
      QStringLiteral("Handles"), [this](TReader* R) { ReadHandles(R); },
      [this](TWriter* W) { W->WriteCollection(Handles()); }, true);
  Filer->DefineProperty(
      QStringLiteral("LinkPoints"), [this](TReader* R) { R->ReadCollection(LinkPoints()); },
      [this](TWriter* W) { W->WriteCollection(LinkPoints()); }, true);
}

void TCustomDiagramLine::ReadHandles(TReader* Reader) {
  // The whole collection is read inside one InUpdate on the handle list, as the other bulk
  // rewrites of handles in this file are.
  InUpdate(Handles(), [&] { Reader->ReadCollection(Handles()); });
}

void TCustomDiagramLine::Loaded() {
  TDiagramControl::Loaded();
  // Re-lays the handles against the anchors once all properties have been read.
  UpdateEnds();
}

// ---------------------------------------------------------------- layout

void TCustomDiagramLine::EnsureLinkPoints() {
  while (LinkPoints()->Count() < 2) LinkPoints()->Add();
}

void TCustomDiagramLine::EnsureHandles() {
  // Existing handles are kept; only missing ends are added at the constructor's default points, so
  // code that dereferences SourceHandle and TargetHandle can rely on both.
  if (Handles()->Count() == 0) Handles()->Add(0, 0, crSizeNWSE, 0, hsSize);
  if (Handles()->Count() == 1) Handles()->Add(100, 50, crSizeNWSE, 0, hsSize);
}

void TCustomDiagramLine::LayoutHandles(TStretchHandles* AHandles, const TLineLayoutInfo& AInfo) {
  // The default branch serves lsLine and any value not listed.
  switch (FLineStyle) {
    case lsSideLine:
      LayoutSideLineHandles(AHandles, AInfo);
      break;
    case lsParabolicArc:
    case lsCircularArc:
      LayoutArcHandles(AHandles, AInfo);
      break;
    case lsBezier:
      LayoutBezierHandles(AHandles, AInfo);
      break;
    default:
      LayoutLineHandles(AHandles, AInfo);
      break;
  }
}

void TCustomDiagramLine::CalcPoints(TStretchHandles* AHandles) const {
  // The per-style routines rebuild FPoints from the handle list they are given, so FPoints can be
  // written from this const method.
  switch (FLineStyle) {
    case lsSideLine:
      CalcSideLinePoints(AHandles);
      break;
    case lsParabolicArc:
    case lsCircularArc:
      CalcArcPoints(AHandles);
      break;
    case lsBezier:
      CalcBezierPoints(AHandles);
      break;
    default:
      CalcLinePoints(AHandles);
      break;
  }
}

void TCustomDiagramLine::LayoutLineHandles(TStretchHandles* AHandles,
                                           const TLineLayoutInfo& AInfo) {
  // A straight line uses only the two end points of the layout info; anchors, mode, delta and
  // handle are not read.
  if (!AHandles) return;
  InUpdate(AHandles, [&] {
    if (AHandles->Count() == 2) {
      // Keeps the two handle objects, so that a handle the editor holds stays valid.
      const TDot Ends[2] = {AInfo.P1, AInfo.P2};
      for (int I = 0; I < 2; ++I) {
        TStretchHandle* H = AHandles->Items(I);
        H->SetOrPoint(Ends[I]);
        H->SetCursor(crSizeNWSE);
        H->SetData(0);
        H->SetStyle(hsSize);
      }
      return;
    }
    // Any other count, such as the extra handles of another style, is replaced by exactly two new
    // end handles.
    AHandles->Clear();
    AHandles->Add(AInfo.P1.X, AInfo.P1.Y, crSizeNWSE, 0, hsSize);
    AHandles->Add(AInfo.P2.X, AInfo.P2.Y, crSizeNWSE, 0, hsSize);
  });
}

void TCustomDiagramLine::CalcLinePoints(TStretchHandles* AHandles) const {
  // FPoints is shared by every caller: after a call with FTempHandles it holds the preview shape
  // until the next call with Handles().
  FPoints.clear();
  if (!AHandles) return;
  for (int I = 0; I < AHandles->Count(); ++I) FPoints.push_back(AHandles->Items(I)->OrPoint());
}

void TCustomDiagramLine::UpdateLine() {
  // In tmManual mode neither FPoints nor the cells are recalculated here; drawing, hit testing and
  // the extent call CalcPoints themselves.
  if (FTextCellsMode == tmManual) return;
  CalcPoints(Handles());
  LayoutTextCells();
}

void TCustomDiagramLine::UpdateEnds() {
  // Skipped while loading or destroying, and while the host is doing internal updates or clearing
  // every control.
  if (IsLoading() || IsDestroying()) return;
  if (Host() && (Host()->IsInternalUpdating() || Host()->IsClearing())) return;
  EnsureLinkPoints();
  EnsureHandles();
  TLineLayoutInfo Info;
  Info.Anchor1 = SourceLinkPoint()->AnchorLink();
  Info.Anchor2 = TargetLinkPoint()->AnchorLink();
  // An anchored end follows its anchor's diagram point; a free end stays at its current handle.
  Info.P1 = Info.Anchor1 ? Info.Anchor1->DiagramPoint() : SourceHandle()->DiagramPoint();
  Info.P2 = Info.Anchor2 ? Info.Anchor2->DiagramPoint() : TargetHandle()->DiagramPoint();
  Info.Mode = lmFollowAnchors;
  LayoutHandles(Handles(), Info);
  NotifyAnchoreds(acPosition);
  // Side lines read their orientations back from the end handles' data after the layout.
  if (IsSideLine()) SyncOrientations();
}

// Unlike UpdateEnds, the ends stay at the current handle points even when anchored; the anchors
// are only passed to the style layout.
void TCustomDiagramLine::RecalcHandles() {
  EnsureLinkPoints();
  EnsureHandles();
  TLineLayoutInfo Info;
  Info.P1 = SourceHandle()->DiagramPoint();
  Info.P2 = TargetHandle()->DiagramPoint();
  Info.Anchor1 = SourceLinkPoint()->AnchorLink();
  Info.Anchor2 = TargetLinkPoint()->AnchorLink();
  Info.Mode = lmRecalc;
  LayoutHandles(Handles(), Info);
}

void TCustomDiagramLine::HandlesChanged() {
  // During destruction and while handles are being swapped for the cursor state, nothing is
  // recalculated or reported.
  if (IsDestroying() || FSwapping > 0) return;
  // Points and cells are updated first so that the geometry, anchor notifications and the repaint
  // all see the new shape.
  UpdateLine();
  MemberGeometryChanged();
  NotifyAnchoreds(acPosition);
  Redraw();
}

void TCustomDiagramLine::TextCellsChanged() {
  if (FSwapping > 0) {
    GeometryChanged();  // the cursor shape's cells: no repaint, but a new extent
    return;
  }
  TDiagramControl::TextCellsChanged();
}

void TCustomDiagramLine::AnchorLinkChanged(TLinkPoint* ALinkPoint) {
  // Only gaining an anchor moves the line; releasing one leaves the handles where they are.
  if (ALinkPoint && ALinkPoint->AnchorLink()) UpdateEnds();
}

void TCustomDiagramLine::LinkedAnchorChanged(TLinkPoint* ALinkPoint, TAnchorChange AChangeType) {
  // Every kind of change of a linked anchor re-lays the ends; the change type is not read.
  UpdateEnds();
}

TDot TCustomDiagramLine::LinkPointDiagramPoint(TLinkPoint* ALinkPoint) {
  // Only the source and target link points map to a point, through the first and last handles; any
  // other link point or a missing handle gives NullDot.
  if (!ALinkPoint) return NullDot;
  if (ALinkPoint == SourceLinkPoint())
    return SourceHandle() ? HandleDiagramPoint(SourceHandle()) : NullDot;
  if (ALinkPoint == TargetLinkPoint())
    return TargetHandle() ? HandleDiagramPoint(TargetHandle()) : NullDot;
  return NullDot;
}

TLinkPoint* TCustomDiagramLine::HandleLinkPoint(TStretchHandle* AHandle) {
  // Inverse of LinkPointDiagramPoint: the end handles map to link points 0 and 1, middle handles
  // to none. With a single handle it maps to the source.
  if (!AHandle) return nullptr;
  if (AHandle == SourceHandle()) return SourceLinkPoint();
  if (AHandle == TargetHandle()) return TargetLinkPoint();
  return nullptr;
}

// ---------------------------------------------------------------- text cells

TTextCell* TCustomDiagramLine::NewLineCell() {
  // A new cell is centred vertically, wraps words and rotates its font, with angle 0.
  TTextCell* C = TextCells()->Add();
  C->SetVertAlign(vaCenter);
  C->SetWordWrap(true);
  C->SetAngle(0);
  C->SetRotateFont(true);
  return C;
}

void TCustomDiagramLine::LayoutTextCells() {
  // tmManual leaves every cell where it is.
  switch (FTextCellsMode) {
    case tmManual:
      break;
    case tmSegments:
      LayoutSegmentCells();
      break;
    case tmSingle:
      LayoutSingleCell();
      break;
    case tmSpecific:
      LayoutSpecificCells();
      break;
  }
}

void TCustomDiagramLine::LayoutSegmentCells() {
  TTextCells* Cells = TextCells();
  InUpdate(Cells, [&] {
    // One cell per segment, none when there are fewer than two points; surplus cells are deleted
    // from the end.
    const int N = std::max(0, static_cast<int>(FPoints.size()) - 1);
    while (Cells->Count() < N) NewLineCell();
    while (Cells->Count() > N) delete Cells->Items(Cells->Count() - 1);
    for (int I = 0; I < N; ++I) {
      // Each cell covers the segment's bounding box widened to at least 200 by 30. Example:
      // segment (0,0)-(100,0) gives Left -50, Right 150, Top -15, Bottom 15.
      TSquare S = SquareFromCorners(FPoints[size_t(I)], FPoints[size_t(I) + 1]);
      Widen(S.Left, S.Right, 200);
      Widen(S.Top, S.Bottom, 30);
      Cells->Items(I)->SetBoundsRect(S);
    }
  });
}

void TCustomDiagramLine::LayoutSingleCell() {
  TTextCells* Cells = TextCells();
  while (Cells->Count() > 1) delete Cells->Items(Cells->Count() - 1);
  TTextCell* Cell = Cells->Count() > 0 ? Cells->Items(0) : NewLineCell();
  PlaceCenterCell(Cell);
  Cell->SetClip(false);
}

void TCustomDiagramLine::PlaceCenterCell(TTextCell* ACell) {
  // The midpoint is found by length along the polyline, not by handle index.
  if (!ACell || FPoints.empty()) return;
  double Total = 0;
  for (size_t I = 1; I < FPoints.size(); ++I) Total += DotDistance(FPoints[I - 1], FPoints[I]);
  const double Half = Total / 2;
  TDot A = FPoints[0], B = FPoints[0], M = FPoints[0];
  double Before = 0;
  // Walks the segments until the accumulated length reaches half the total and interpolates inside
  // that segment. Example: (0,0),(100,0),(100,100) has total 200 and half 100; the first segment
  // reaches it with T 1, so M is (100,0) and A-B is the first segment.
  for (size_t I = 1; I < FPoints.size(); ++I) {
    const double Len = DotDistance(FPoints[I - 1], FPoints[I]);
    A = FPoints[I - 1];
    B = FPoints[I];
    if (Before + Len >= Half) {
      // A zero-length segment uses T 0; when every point coincides, M is the first point and the
      // equal A and B below leave O at M.
      const double T = Len > 0 ? (Half - Before) / Len : 0;
      M = {A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T};
      break;
    }
    Before += Len;
    M = B;
  }
  M = {double(RoundToPixel(M.X)), double(RoundToPixel(M.Y))};
  TDot O = DotsEqual(A, B) ? M : PerpendicularOffset(A, B, M, FCenterTextCellOffset);
  O = {double(RoundToPixel(O.X)), double(RoundToPixel(O.Y))};
  // The cell starts as a 20 by 20 square around the offset point and is then widened to 300 by 100
  // on the side its alignment points to; an alignment outside these cases keeps the narrow side.
  TSquare S{O.X - 10, O.Y - 10, O.X + 10, O.Y + 10};
  if (S.Width() < 300) {
    const double D = 300 - S.Width();
    // Centred growth gives the truncated half to the left or top and the rest to the other side;
    // with the 20-unit square, D is 280 and each side gets 140.
    const double H = std::trunc(D / 2);
    switch (ACell->Alignment()) {
      case taLeftJustify:
        S.Right += D;
        break;
      case taRightJustify:
        S.Left -= D;
        break;
      case taCenter:
        S.Left -= H;
        S.Right += D - H;
        break;
    }
  }
  if (S.Height() < 100) {
    const double D = 100 - S.Height();
    const double H = std::trunc(D / 2);
    switch (ACell->VertAlign()) {
      case vaTop:
        S.Bottom += D;
        break;
      case vaBottom:
        S.Top -= D;
        break;
      case vaCenter:
        S.Top -= H;
        S.Bottom += D - H;
        break;
    }
  }
  ACell->SetBoundsRect(S);
}

void TCustomDiagramLine::PlaceEndCell(TTextCell* ACell, TDot AEnd, TDot ANeighbour,
                                      bool AFirstCorner) {
  if (!ACell) return;
  // The cell hangs off one of the two base corners ArrowBasePoints finds 20 units from the end
  // along the segment; AFirstCorner picks which.
  const auto [C1, C2] = ArrowBasePoints(ANeighbour, AEnd, 20, 20);
  const TDot C = AFirstCorner ? C1 : C2;
  TSquare S;
  // The 400 by 100 cell extends away from the end point, justified toward the corner so the text
  // starts next to the line. When the end and corner share an X, the cell goes to the right,
  // left-justified.
  if (AEnd.X > C.X) {
    ACell->SetAlignment(taRightJustify);
    S.Left = C.X - 400;
    S.Right = C.X;
  } else {
    ACell->SetAlignment(taLeftJustify);
    S.Left = C.X;
    S.Right = C.X + 400;
  }
  if (AEnd.Y > C.Y) {
    ACell->SetVertAlign(vaBottom);
    S.Top = C.Y - 100;
    S.Bottom = C.Y;
  } else {
    ACell->SetVertAlign(vaTop);
    S.Top = C.Y;
    S.Bottom = C.Y + 100;
  }
  ACell->SetBoundsRect(S);
}

void TCustomDiagramLine::EnsureSpecificCells() {
  TTextCells* Cells = TextCells();
  TTextCell** Refs[5] = {&FCenterTextCell, &FSourceTextCell, &FTargetTextCell, &FAltSourceTextCell,
                         &FAltTargetTextCell};
  std::vector<TTextCell*> Before;
  for (int I = 0; I < Cells->Count(); ++I) Before.push_back(Cells->Items(I));
  // Only missing references get a new cell. When exactly five cells existed before, each new cell
  // copies the settings of the old cell at the same index.
  for (size_t K = 0; K < 5; ++K) {
    if (*Refs[K]) continue;
    TTextCell* C = Cells->Add();
    if (Before.size() == 5) C->Assign(Before[K]);
    *Refs[K] = C;
  }
  // Old cells not held by any reference are deleted. Example: switching from tmSegments with three
  // cells creates five new cells and deletes the three old ones.
  for (TTextCell* C : Before) {
    bool Specific = false;
    for (TTextCell** R : Refs) Specific = Specific || *R == C;
    if (!Specific) delete C;
  }
}

void TCustomDiagramLine::FreeSpecificCells() {
  TTextCell* Cells[5] = {FCenterTextCell, FSourceTextCell, FTargetTextCell, FAltSourceTextCell,
                         FAltTargetTextCell};
  // Deleting a null pointer does nothing, so missing cells are skipped.
  for (TTextCell* C : Cells) delete C;  // each clears its reference on the way out
}

void TCustomDiagramLine::LayoutSpecificCells() {
  EnsureSpecificCells();
  // The four end cells need two distinct ends; the centre cell is placed in any case. Source and
  // target use opposite corners, as the direction from end to neighbour is reversed at the target.
  if (FPoints.size() >= 2) {
    const TDot First = FPoints.front(), Second = FPoints[1];
    const TDot Last = FPoints.back(), BeforeLast = FPoints[FPoints.size() - 2];
    PlaceEndCell(FSourceTextCell, First, Second, true);
    PlaceEndCell(FAltSourceTextCell, First, Second, false);
    PlaceEndCell(FTargetTextCell, Last, BeforeLast, false);
    PlaceEndCell(FAltTargetTextCell, Last, BeforeLast, true);
  }
  PlaceCenterCell(FCenterTextCell);
}

void TCustomDiagramLine::TextCellDestroying(TTextCell* ACell) {
  TDiagramControl::TextCellDestroying(ACell);
  // Clears any of the five references that points to the cell being destroyed.
  for (TTextCell** R : {&FCenterTextCell, &FSourceTextCell, &FTargetTextCell, &FAltSourceTextCell,
                        &FAltTargetTextCell})
    if (*R == ACell) *R = nullptr;
}

// ---------------------------------------------------------------- moving and inserting

void TCustomDiagramLine::MoveBy(double DX, double DY) {
  // Every handle, ends and middle alike, is shifted by the same delta, in one update of the handle
  // list.
  InUpdate(Handles(), [&] {
    for (int I = 0; I < Handles()->Count(); ++I) {
      TStretchHandle* H = Handles()->Items(I);
      H->SetOrPoint({H->OrX() + DX, H->OrY() + DY});
    }
  });
}

void TCustomDiagramLine::BeginMove() {
  // The preview starts from the current shape.
  FTempHandles->Assign(Handles());
}

void TCustomDiagramLine::BeginHandleMove() {
  FTempHandles->Assign(Handles());
}

void TCustomDiagramLine::UpdateMove(TControlMoveInfo& AInfo) {
  // On erase the preview is not recomputed, so the outline drawn last is drawn again, and drawing
  // an inverting outline a second time restores the pixels.
  if (AInfo.Action != caEraseCursor) {
    EnsureLinkPoints();
    TLineLayoutInfo Info;
    Info.Mode = lmMove;
    // Only anchors to controls that move along are kept.
    auto Kept = [](TLinkPoint* A) {
      // An anchor is kept only when its control is selected, as the selection moves together.
      return A && A->DControl() && A->DControl()->Selected() ? A : nullptr;
    };
    Info.Anchor1 = Kept(SourceLinkPoint()->AnchorLink());
    Info.Anchor2 = Kept(TargetLinkPoint()->AnchorLink());
    EnsureHandles();
    Info.Delta = AInfo.Delta;
    // Both ends are offset from the real handles, not the previous preview, so Delta is the total
    // drag offset since the move began.
    Info.P1 = Offset(SourceHandle()->DiagramPoint(), AInfo.Delta);
    Info.P2 = Offset(TargetHandle()->DiagramPoint(), AInfo.Delta);
    // An end the drag snapped onto an anchor point goes to that point instead.
    if (AInfo.AnchorPoint && AInfo.LinkPoint) {
      if (AInfo.LinkPoint == TargetLinkPoint()) {
        Info.Anchor2 = AInfo.AnchorPoint;
        Info.P2 = AInfo.AnchorPoint->DiagramPoint();
      } else if (AInfo.LinkPoint == SourceLinkPoint()) {
        Info.Anchor1 = AInfo.AnchorPoint;
        Info.P1 = AInfo.AnchorPoint->DiagramPoint();
      }
    }
    FTempHandles->Assign(Handles());
    LayoutHandles(FTempHandles, Info);
  }
  switch (AInfo.Action) {
    case caEraseCursor:
    case caDrawCursor:
      DrawLineCursor(AInfo.Canvas, FTempHandles);
      break;
    case caMoved:
      // The preview shape becomes the real one; the link points' anchors are not changed here.
      Handles()->Assign(FTempHandles);
      if (IsSideLine()) SyncOrientations();
      break;
    case caPositionCursor:
      break;
  }
}

void TCustomDiagramLine::UpdateHandleMove(THandleMoveInfo& AInfo) {
  if (AInfo.Action != haEraseCursor) {
    EnsureLinkPoints();
    EnsureHandles();
    TLineLayoutInfo Info;
    Info.Mode = lmHandleMove;
    Info.Anchor1 = SourceLinkPoint()->AnchorLink();
    Info.Anchor2 = TargetLinkPoint()->AnchorLink();
    Info.P1 = SourceHandle()->DiagramPoint();
    Info.P2 = TargetHandle()->DiagramPoint();
    // Only the dragged end moves; it snaps to AInfo.AnchorPoint when one is given, and a null
    // anchor point releases that end in the layout. Dragging a middle handle keeps both ends, and
    // Info.Handle tells the style layout which handle moved.
    if (AInfo.AHandle == SourceHandle()) {
      Info.Anchor1 = AInfo.AnchorPoint;
      Info.P1 =
          AInfo.AnchorPoint ? AInfo.AnchorPoint->DiagramPoint() : Offset(Info.P1, AInfo.Delta);
    } else if (AInfo.AHandle == TargetHandle()) {
      Info.Anchor2 = AInfo.AnchorPoint;
      Info.P2 =
          AInfo.AnchorPoint ? AInfo.AnchorPoint->DiagramPoint() : Offset(Info.P2, AInfo.Delta);
    }
    FTempHandles->Assign(Handles());
    Info.Handle = AInfo.AHandle;
    Info.Delta = AInfo.Delta;
    LayoutHandles(FTempHandles, Info);
  }
  switch (AInfo.Action) {
    case haEraseCursor:
    case haDrawCursor:
      DrawLineCursor(AInfo.Canvas, FTempHandles);
      break;
    case haMoved: {
      // Looked up before the Assign, while AInfo.AHandle is still compared with the handles it was
      // taken from.
      TLinkPoint* L = HandleLinkPoint(AInfo.AHandle);
      Handles()->Assign(FTempHandles);
      // The dragged end's link point takes the anchor, or is released when it is null, unless the
      // control it was dropped on creates link points itself.
      if (L && (!AInfo.DControl || !AInfo.DControl->AutoCreateLinkPoints()))
        L->SetAnchorLink(AInfo.AnchorPoint);
      if (IsSideLine()) SyncOrientations();
      break;
    }
    case haPositionCursor:
      break;
  }
}

void TCustomDiagramLine::UpdateInsert(TControlInsertInfo& AInfo) {
  TLineLayoutInfo Info;
  Info.Mode = lmInsert;
  Info.P1 = AInfo.P1;
  Info.P2 = AInfo.P2;
  Info.Anchor1 = AInfo.AnchorPoint1;
  Info.Anchor2 = AInfo.AnchorPoint2;
  switch (AInfo.Action) {
    case iaDrawCursor: {
      FTempHandles->Assign(Handles());
      LayoutHandles(FTempHandles, Info);
      // An armed line is not in the diagram yet: its outline goes to window
      // pixels here, once.
      IDiagramHost* D = DiagramHostOf(AInfo.Diagram);
      if (D && !Host())
        for (int I = 0; I < FTempHandles->Count(); ++I) {
          TStretchHandle* H = FTempHandles->Items(I);
          H->SetOrPoint(PointToDot(D->ClientToCanvas(DotToPoint(H->OrPoint()))));
        }
      DrawLineCursor(AInfo.Canvas, FTempHandles);
      break;
    }
    case iaEraseCursor:
      DrawLineCursor(AInfo.Canvas, FTempHandles);
      break;
    case iaInserted:
      // A click without dragging gives the new line the default 100 by 50 extent from the click
      // point.
      if (AInfo.Clicked) Info.P2 = Offset(Info.P1, {100, 50});
      LayoutHandles(Handles(), Info);
      EnsureLinkPoints();
      SourceLinkPoint()->SetAnchorLink(AInfo.AnchorPoint1);
      TargetLinkPoint()->SetAnchorLink(AInfo.AnchorPoint2);
      if (IsSideLine()) SyncOrientations();
      break;
  }
}

// ---------------------------------------------------------------- cursor state

void TCustomDiagramLine::SwapCursorHandles() {
  // FSwapping stays raised while Handles is overwritten, so HandlesChanged ignores the swap; the
  // guard lowers it even when an exception leaves.
  ++FSwapping;
  const auto Done = OnScopeExit([this] { --FSwapping; });
  TStretchHandles Tmp(nullptr);
  Tmp.Assign(Handles());
  Handles()->Assign(FTempHandles);
  FTempHandles->Assign(&Tmp);
}

void TCustomDiagramLine::BeginCursorState() {
  // Needs a preview of at least two handles; a second BeginCursorState without EndCursorState does
  // nothing.
  if (FCursorSwapped || FTempHandles->Count() < 2) return;
  SwapCursorHandles();
  FCursorSwapped = true;
  // Points and cells follow the swapped shape; with FSwapping raised, TextCellsChanged only
  // reports a new extent.
  ++FSwapping;
  const auto Done = OnScopeExit([this] { --FSwapping; });
  UpdateLine();
}

void TCustomDiagramLine::EndCursorState() {
  if (!FCursorSwapped) return;
  SwapCursorHandles();
  FCursorSwapped = false;
  // The cells go back to the real shape, quietly: nothing changed for the diagram.
  ++FSwapping;
  const auto Done = OnScopeExit([this] { --FSwapping; });
  UpdateLine();
}

// ---------------------------------------------------------------- drawing

void TCustomDiagramLine::DrawLineCursor(TCanvas* ACanvas, TStretchHandles* AHandles) {
  // Nothing is drawn without a canvas or handles; the outline never includes arrows.
  if (!ACanvas || !AHandles) return;
  const TInvertingOutline Outline(ACanvas);
  // The outline always goes to the classic canvas.
  const TDiagramDrawInfo Info{ACanvas, Drawer(), nullptr};
  DrawLine(Info, AHandles, false);
}

void TCustomDiagramLine::Paint(const TDiagramDrawInfo& AInfo) {
  PrepareDrawer(Drawer());
  TCanvas* C = AInfo.Canvas;
  // The canvas pen and brush are saved and put back by the guard on every exit, so painting leaves
  // the canvas as it found it.
  TPen SavePen;
  TBrush SaveBrush;
  if (C) {
    SavePen.Assign(C->Pen());
    SaveBrush.Assign(C->Brush());
  }
  const auto Restore = OnScopeExit([&] {
    if (C) {
      C->Pen()->Assign(&SavePen);
      C->Brush()->Assign(&SaveBrush);
    }
  });
  if (C) {
    // The brush is cleared on both the canvas and the engine, so the line never fills anything.
    C->Pen()->Assign(CurrentPen());
    C->Brush()->SetStyle(bsClear);
  }
  if (AInfo.DgrDrawer) {
    PrepareDgrDrawer(AInfo.DgrDrawer);
    TDgrCanvas* E = AInfo.DgrDrawer->Canvas();
    E->SetPen(CurrentPen());
    E->Brush()->SetBrushMode(bmClear);
  }
  DrawLine(AInfo, Handles(), true);
  DrawTextCells(AInfo);
}

TDotArray TCustomDiagramLine::CrossingDetours(TDot A, TDot B) const {
  IDiagramHost* D = Host();
  // Hops are drawn only for side lines, and only when the host shows cross indicators.
  if (!D || !IsSideLine() || !D->ShowCrossIndicators()) return {};
  const bool Vertical = A.X == B.X;
  const bool Horizontal = A.Y == B.Y;
  // Only strictly horizontal or vertical segments get hops; a diagonal or zero-length segment has
  // both flags equal.
  if (Vertical == Horizontal) return {};
  THelperLine Helper;
  for (int K = 0; K < D->DControlCount(); ++K) {
    const TDiagramControl* C = D->DControls(K);
    // Only lines before this one in the host's list are checked, so of two crossing side lines
    // only the later one draws the hop.
    if (C == this) break;
    auto* Other = dynamic_cast<const TCustomDiagramLine*>(C);
    if (!Other || !Other->IsSideLine()) continue;
    const TDotArray& P = Other->Points();
    for (size_t I = 1; I < P.size(); ++I) {
      const TPoint OA = DotToPoint(P[I - 1]), OB = DotToPoint(P[I]);
      // A vertical segment crossing a horizontal one strictly inside both gets a bump 4 units to
      // the right. Example: segment x 50 from y 0 to 100 crossing y 40 adds (50,36), (54,40),
      // (50,44).
      if (Vertical) {
        const int X = int(std::trunc(A.X));
        if (OA.Y == OB.Y && StrictlyBetween(X, OA.X, OB.X) &&
            StrictlyBetween(OA.Y, std::trunc(A.Y), std::trunc(B.Y))) {
          const int Y = OA.Y;
          Helper.Add({X, Y - 4});
          Helper.Add({X + 4, Y});
          Helper.Add({X, Y + 4});
        }
      } else {
        const int Y = int(std::trunc(A.Y));
        if (OA.X == OB.X && StrictlyBetween(Y, OA.Y, OB.Y) &&
            StrictlyBetween(OA.X, std::trunc(A.X), std::trunc(B.X))) {
          const int X = OA.X;
          Helper.Add({X - 4, Y});
          Helper.Add({X, Y - 4});
          Helper.Add({X + 4, Y});
        }
      }
    }
  }
  // Sorting by distance from A puts the hop points in drawing order along the segment, with the
  // three points of each hop staying together.
  Helper.SortByDistance(A);
  return PointsToDots(Helper.Points);
}

void TCustomDiagramLine::DrawLine(const TDiagramDrawInfo& AInfo, TStretchHandles* AHandles,
                                  bool ADrawArrows) {
  IDiagramHost* D = Host();
  double Zoom = 1;
  // Zoom is the vertical scale of the host mapping. Example: (0,0) mapping to y 20 and (100,100)
  // to y 220 gives 2; without a host it is 1 and points are drawn as they are.
  if (D) Zoom = (D->ClientToCanvas(TDot{100, 100}).Y - D->ClientToCanvas(TDot{0, 0}).Y) / 100;
  auto ToCanvas = [D](TDot P) { return D ? D->ClientToCanvas(P) : P; };
  CalcPoints(AHandles);
  const TDotArray Pts = FPoints;

  TDgrBlockDrawer* DD = AInfo.DgrDrawer;
  TDgrCanvas* Engine = DD ? DD->Canvas() : nullptr;
  // Without a diagram (a toolbar glyph, say) the line brings its own engine.
  std::unique_ptr<TDgrPaintEngine> OwnEngine;
  // Only without a host, and only when the drawer's canvas has no surface, a temporary engine is
  // made over the canvas clip rectangle, with right and bottom widened by one.
  if (!D && DD && AInfo.Canvas && !(Engine && Engine->HasSurface())) {
    const QRect Clip = AInfo.Canvas->ClipRect();
    OwnEngine.reset(DD->CreatePaintEngine(
        AInfo.Canvas, TRect{Clip.left(), Clip.top(), Clip.right() + 1, Clip.bottom() + 1}));
    DD->SetPaintEngine(OwnEngine.get());
  }
  // Declared after OwnEngine, so it runs first and the drawer is detached before the temporary
  // engine is destroyed.
  const auto Detach = OnScopeExit([&] {
    if (OwnEngine) DD->SetPaintEngine(nullptr);
  });
  const bool UseEngine = Engine && Engine->HasSurface();
  std::unique_ptr<TDgrGraphicsPath> Path(DD ? DD->CreatePath() : nullptr);

  if (Pts.size() >= 2) {
    if (UseEngine && Path) {
      for (size_t I = 1; I < Pts.size(); ++I) {
        TDot From = Pts[I - 1];
        for (TDot Stop : CrossingDetours(Pts[I - 1], Pts[I])) {
          Path->AddLine(From.X, From.Y, Stop.X, Stop.Y);
          From = Stop;
        }
        Path->AddLine(From.X, From.Y, Pts[I].X, Pts[I].Y);
      }
      Engine->DrawPath(Path.get());
    } else if (AInfo.Canvas) {
      TCanvas* C = AInfo.Canvas;
      const TPoint Start = DotToPoint(ToCanvas(Pts[0]));
      C->MoveTo(Start.X, Start.Y);
      for (size_t I = 1; I < Pts.size(); ++I) {
        for (TDot Stop : CrossingDetours(Pts[I - 1], Pts[I])) {
          const TPoint S = DotToPoint(ToCanvas(Stop));
          C->LineTo(S.X, S.Y);
        }
        const TPoint E = DotToPoint(ToCanvas(Pts[I]));
        C->LineTo(E.X, E.Y);
      }
    }
  }

  if (ADrawArrows && Pts.size() >= 2) {
    auto DrawArrow = [&](TLineArrow* Arrow, TDot From, TDot To) {
      Arrow->SetDrawFrom(From);
      Arrow->SetDrawTo(To);
      Arrow->Draw(AInfo, TArrowDrawInfo{ToCanvas(From), ToCanvas(To), Zoom});
    };
    // The source arrow sits on the first segment of nonzero length and points back to the first
    // distinct point; if all points coincide, no arrow is drawn.
    for (size_t I = 1; I < Pts.size(); ++I)
      if (!DotsEqual(Pts[I], Pts[I - 1])) {
        DrawArrow(FSourceArrow, Pts[I], Pts[I - 1]);
        break;
      }
    // The target arrow sits on the last segment of nonzero length; the loop ends at index 1, and
    // Pts holds at least two points here.
    for (size_t I = Pts.size() - 1; I >= 1; --I)
      if (!DotsEqual(Pts[I], Pts[I - 1])) {
        DrawArrow(FTargetArrow, Pts[I - 1], Pts[I]);
        break;
      }
  }
}

// ---------------------------------------------------------------- hit test and extent

bool TCustomDiagramLine::PointInControl(TPoint APoint) {
  // Points are recalculated from the real handles, as FPoints may still hold a preview.
  CalcPoints(Handles());
  const TDot P = PointToDot(APoint);
  // A curve is many short segments whose main axis alternates where it runs
  // near 45 degrees; measured along the main axis only, points right on the
  // curve would fall between them. Curves are hit by distance instead.
  const bool Curve =
      FLineStyle == lsParabolicArc || FLineStyle == lsCircularArc || FLineStyle == lsBezier;
  for (size_t I = 1; I < FPoints.size(); ++I) {
    const TDot A = FPoints[I - 1], B = FPoints[I];
    bool Hit;
    // Straight segments use a 5-unit tolerance around the segment; a zero-length segment falls to
    // the vertical check.
    if (Curve)
      Hit = SegmentDistance(P, A, B) <= 5;
    else if (A.X != B.X && A.Y != B.Y)
      Hit = NearSegment(APoint, 5, A.X, A.Y, B.X, B.Y);
    else if (A.X != B.X)
      Hit = NearHorizontalSegment(P, 5, A.Y, A.X, B.X);
    else
      Hit = NearVerticalSegment(P, 5, A.X, A.Y, B.Y);
    if (Hit) return true;
  }
  // Otherwise a hit on a text cell counts, when cells are selectable.
  return SelectableTextCells() && PointInTextCell(APoint);
}

TSquare TCustomDiagramLine::ControlRect() const {
  CalcPoints(Handles());
  // Starts inverted at the int limits so the first included point sets every side; with no points
  // and no cells, Left stays above Right.
  TSquare R{2147483647.0, 2147483647.0, -2147483647.0, -2147483647.0};
  auto Include = [&R](double X1, double Y1, double X2, double Y2) {
    R.Left = std::min(R.Left, X1);
    R.Top = std::min(R.Top, Y1);
    R.Right = std::max(R.Right, X2);
    R.Bottom = std::max(R.Bottom, Y2);
  };
  for (TDot P : FPoints) Include(P.X, P.Y, P.X, P.Y);
  if (SelectableTextCells())
    for (int I = 0; I < TextCells()->Count(); ++I) {
      const TSquare S = TextCells()->Items(I)->PaintedRect();
      // A painted rectangle may have its corners swapped, so it is normalised before being
      // included.
      Include(std::min(S.Left, S.Right), std::min(S.Top, S.Bottom), std::max(S.Left, S.Right),
              std::max(S.Top, S.Bottom));
    }
  return R;
}

// ---------------------------------------------------------------- diagram

void TCustomDiagramLine::DiagramChanged(IDiagramHost* AOld, IDiagramHost* ANew) {
  // On leaving a host, anchored controls are told of the removal before the line leaves the host's
  // line list.
  if (AOld) {
    NotifyAnchoreds(acRemoval);
    AOld->ExtractLink(this);
  }
  // The line lists change before TDiagramControl::DiagramChanged runs, which per the host contract
  // adds or removes the control.
  if (ANew) ANew->InsertLink(this);
  TDiagramControl::DiagramChanged(AOld, ANew);
}

void TCustomDiagramLine::SelectedChanged() {
  // Redraw only, as CurrentPen switches between Pen and SelPen with the selection.
  Redraw();
}
