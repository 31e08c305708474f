/*
 * TdgDiagram is a widget and a component that owns a diagram's controls and its view accessories:
 * grid, rulers, page lines, background, layers and scroll bars. FDControls holds every control in
 * stacking order, bottom first, and FBlocks and FLinks list blocks and lines separately. Alongside
 * these lists it keeps a name table that is rebuilt lazily once marked stale, a spatial index, and
 * each control's cached position in FOrder, which is valid only while FOrderValid is set. Controls
 * enter through AddDControl and leave through RemoveDControl. Redraw requests are counted and held
 * back between BeginUpdate and EndUpdate. Streaming goes through snapshot functions, and Loaded
 * repairs layers and names and clears the undo stack.
 */
#include "editor/dgDiagram.h"
#include "editor/dgDiagramHost.h"

#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "editor/ControlIndex.h"
#include "editor/ControlNames.h"
#include "editor/DiagramSelection.h"
#include "editor/mouse/MouseOperation.h"
#include "editor/DiagramLayers.h"
#include "editor/SnapGrid.h"
#include "editor/DiagramBackground.h"
#include "editor/DiagramRuler.h"
#include "editor/PageLines.h"
#include "editor/DiagramScrollBar.h"
#include "platform/Canvas.h"
#include "model/LinkPoints.h"
#include "geometry/DiagramUtils.h"
#include "platform/Canvas.h"
#include "platform/ScopeGuard.h"
#include "platform/Streams.h"
#include "persistence/DiagramSnapshot.h"
#include "persistence/DiagramUndoStack.h"
#include "print/PageSettings.h"
#include "print/PrintSettings.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Case-insensitive, locale-aware equality of control names.
bool AnsiSameText(const QString& A, const QString& B) {
  // The exact case-insensitive match is the quick path; otherwise both names are lowered and
  // compared with the locale's collation, so names that collate equal also match.
  if (A.compare(B, Qt::CaseInsensitive) == 0) return true;
  return QString::localeAwareCompare(A.toLower(), B.toLower()) == 0;
}

template <class L>
bool Contains(const L& List, const void* Item) {
  return std::find(List.begin(), List.end(), Item) != List.end();
}

const QString OwnerStreamName = QStringLiteral("__QZOwner___");

void RegisterDiagramClasses() {
  // The static local's initialiser runs only once per process, and thread-safely, however many
  // diagrams are constructed.
  static const bool Done = [] {
    RegisterClass(TdgDiagram::StaticClassInfo());
    RegisterClass(TDiagramBlock::StaticClassInfo());
    RegisterClass(TDiagramLine::StaticClassInfo());
    // Groups are read from streams although no toolbar creates them.
    RegisterClass(TGroupBlock::StaticClassInfo());
    return true;
  }();
  (void)Done;
}

}  // namespace

// ---------------------------------------------------------------- enumerations

const TEnumInfo& DiagramMeasUnitInfo() {
  static const TEnumInfo Info("TDiagramMeasUnit", {"duMili", "duCenti", "duInch"});
  return Info;
}

const TEnumInfo& MouseWheelModeInfo() {
  static const TEnumInfo Info("TMouseWheelMode", {"mwOff", "mwHorizontal", "mwVertical"});
  return Info;
}

const TEnumInfo& DiagramKeyActionInfo() {
  static const TEnumInfo Info("TDiagramKeyAction",
                              {"kaEscape", "kaMove", "kaPage", "kaResize", "kaSelect"});
  return Info;
}

const TEnumInfo& DiagramSelectionModeInfo() {
  static const TEnumInfo Info("TDiagramSelectionMode", {"slmMultiple", "slmGroup"});
  return Info;
}

const TEnumInfo& DiagramHandlesStyleInfo() {
  static const TEnumInfo Info("TDiagramHandlesStyle", {"hsClassic", "hsVisio"});
  return Info;
}

const TEnumInfo& DiagramDragStyleInfo() {
  static const TEnumInfo Info("TDiagramDragStyle", {"dsOutline", "dsShape"});
  return Info;
}

const TEnumInfo& MovementRestrictionInfo() {
  static const TEnumInfo Info("TMovementRestriction", {"mrBlocks", "mrLineHandles"});
  return Info;
}

const TEnumInfo& BorderStyleInfo() {
  static const TEnumInfo Info("TBorderStyle", {"bsNone", "bsSingle"});
  return Info;
}

// ---------------------------------------------------------------- published properties

const TClassInfo& TdgDiagram::StaticClassInfo() {
  using D = TdgDiagram;
  // Zoom reads through Zoom(), which truncates FZoomRatio * 100, so the listed default 100 matches
  // the ratio 1.0 that ResetDefaults restores.
  static const TClassInfo Info =
      TClassBuilder<D>("TdgDiagram", &TComponent::StaticClassInfo())
          .Int("Left", &D::Left, &D::SetLeft)
          .Int("Top", &D::Top, &D::SetTop)
          .Int("Width", &D::Width, &D::SetWidth)
          .Int("Height", &D::Height, &D::SetHeight)
          .Enum("BorderStyle", BorderStyleInfo(), &D::BorderStyle, &D::SetBorderStyle,
                std::optional(bsSingle))
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &D::Color, &D::SetColor, clWindow)
          .Object("Font", &D::Font)
          .Bool("ShowHint", &D::ShowHint, &D::SetShowHint, false)
          .Int64("ActiveLayers", &D::ActiveLayers, &D::SetActiveLayers, 0)
          .Bool("AutomaticNodes", &D::AutomaticNodes, &D::SetAutomaticNodes, false)
          .Bool("AutoPage", &D::AutoPage, &D::SetAutoPage, false)
          .Bool("AutoScroll", &D::AutoScroll, &D::SetAutoScroll, true)
          .Object("Background", &D::Background)
          .Ident("BorderColor", TPropKind::Color, ColorIdentMap(), &D::BorderColor,
                 &D::SetBorderColor, clGray)
          .Bool("CanMoveOutOfBounds", &D::CanMoveOutOfBounds, &D::SetCanMoveOutOfBounds, true)
          .Enum("DragStyle", DiagramDragStyleInfo(), &D::DragStyle, &D::SetDragStyle,
                std::optional(dsOutline))
          .Ident("ExportBackgroundColor", TPropKind::Color, ColorIdentMap(),
                 &D::ExportBackgroundColor, &D::SetExportBackgroundColor, clWhite)
          .Int("FixedPageCols", &D::FixedPageCols, &D::SetFixedPageCols, 0)
          .Int("FixedPageHeight", &D::FixedPageHeight, &D::SetFixedPageHeight, 0)
          .Int("FixedPageRows", &D::FixedPageRows, &D::SetFixedPageRows, 0)
          .Int("FixedPageWidth", &D::FixedPageWidth, &D::SetFixedPageWidth, 0)
          .Bool("FixedSideLines", &D::FixedSideLines, &D::SetFixedSideLines, false)
          .Enum("HandlesStyle", DiagramHandlesStyleInfo(), &D::HandlesStyle, &D::SetHandlesStyle,
                std::optional(hsClassic))
          .Object("HorzScrollBar", &D::HorzScrollBar)
          .Bool("IgnoreScreenDPI", &D::IgnoreScreenDPI, &D::SetIgnoreScreenDPI, false)
          .Set("KeyActions", DiagramKeyActionInfo(), &D::KeyActions, &D::SetKeyActions,
               AllKeyActions)
          .Object("Layers", &D::Layers)
          .Object("LeftRuler", &D::LeftRuler)
          .Ident("LinkCursor", TPropKind::Cursor, CursorIdentMap(), &D::LinkCursor,
                 &D::SetLinkCursor, crHandPoint)
          .Enum("MeasUnit", DiagramMeasUnitInfo(), &D::MeasUnit, &D::SetMeasUnit,
                std::optional(duCenti))
          .Enum("MouseWheelMode", MouseWheelModeInfo(), &D::MouseWheelMode, &D::SetMouseWheelMode,
                std::optional(mwOff))
          .Int("NettoExportOffset", &D::NettoExportOffset, &D::SetNettoExportOffset, 3)
          .Object("PageLines", &D::PageLines)
          .Object("PageSettings", &D::PageSettings)
          .Bool("PaintLinesFirst", &D::PaintLinesFirst, &D::SetPaintLinesFirst, false)
          .Ident("PanCursor", TPropKind::Cursor, CursorIdentMap(), &D::PanCursor, &D::SetPanCursor,
                 crHandPoint)
          .Int("PasteOffsetX", &D::PasteOffsetX, &D::SetPasteOffsetX, 20)
          .Int("PasteOffsetY", &D::PasteOffsetY, &D::SetPasteOffsetY, 20)
          .Set("RestrictMovementWithCtrl", MovementRestrictionInfo(), &D::RestrictMovementWithCtrl,
               &D::SetRestrictMovementWithCtrl, AllMovementRestrictions)
          .Bool("RulerAutoUnit", &D::RulerAutoUnit, &D::SetRulerAutoUnit, false)
          .Enum("SelectionMode", DiagramSelectionModeInfo(), &D::SelectionMode,
                &D::SetSelectionMode, std::optional(slmMultiple))
          .Bool("ShowCrossIndicators", &D::ShowCrossIndicators, &D::SetShowCrossIndicators, false)
          .Bool("ShowLinkPoints", &D::ShowLinkPoints, &D::SetShowLinkPoints, true)
          .Enum("SmoothMode", DgrSmoothModeInfo(), &D::SmoothMode, &D::SetSmoothMode,
                std::optional(smAntiAlias))
          .Object("SnapGrid", &D::SnapGrid)
          .Enum("TextRenderingMode", DgrTextRenderingModeInfo(), &D::TextRenderingMode,
                &D::SetTextRenderingMode, std::optional(tmAntiAlias))
          .Object("TopRuler", &D::TopRuler)
          .Object("VertScrollBar", &D::VertScrollBar)
          .Bool("WheelZoom", &D::WheelZoom, &D::SetWheelZoom, false)
          .Int("WheelZoomIncrement", &D::WheelZoomIncrement, &D::SetWheelZoomIncrement, 10)
          .Int("WheelZoomMax", &D::WheelZoomMax, &D::SetWheelZoomMax, 500)
          .Int("WheelZoomMin", &D::WheelZoomMin, &D::SetWheelZoomMin, 10)
          .Int("Zoom", &D::Zoom, &D::SetZoom, 100)
          .Ident("ZoomCursor", TPropKind::Cursor, CursorIdentMap(), &D::ZoomCursor,
                 &D::SetZoomCursor, crDefault)
          .Creatable()
          .Build();
  return Info;
}

// ---------------------------------------------------------------- life cycle

TdgDiagram::TdgDiagram(TComponent* AOwner, QWidget* AParent)
    : QWidget(AParent), TComponent(AOwner) {
  // Registered before anything can read a stream into this diagram.
  RegisterDiagramClasses();
  FHost = std::make_unique<THost>(this);
  FFont = new TFont;
  FFont->OnChange = [this](TPersistent*) { FontChanged(); };
  FBuffer = std::make_unique<TWindowBuffer>();
  FSelection = std::make_unique<TDiagramSelection>(this);
  // The box is the union of the surround and control rectangles, taken corner by corner with min
  // and max, so either rectangle may have its sides swapped.
  FIndex = std::make_unique<TControlIndex>([](const TDiagramControl* C) {
    const TSquare S = C->SurroundRect(), R = C->ControlRect();
    TSquare Box{
        std::min({S.Left, S.Right, R.Left, R.Right}), std::min({S.Top, S.Bottom, R.Top, R.Bottom}),
        std::max({S.Left, S.Right, R.Left, R.Right}), std::max({S.Top, S.Bottom, R.Top, R.Bottom})};
    // Link points may lie outside both rectangles; LinkPointAtPos finds them
    // through the index too. Every change of a link point repaints (and so
    // re-indexes) its control.
    if (TLinkPoints* L = C->LinkPoints())
      for (int I = 0; I < L->Count(); ++I) {
        const TDot P = L->Items(I)->DiagramPoint();
        Box = {std::min(Box.Left, P.X), std::min(Box.Top, P.Y), std::max(Box.Right, P.X),
               std::max(Box.Bottom, P.Y)};
      }
    return Box;
  });
  FNames = std::make_unique<TControlNames>();
  FLayers = new TDiagramLayers(this);
  FSnapGrid = new TSnapGrid(this);
  FTopRuler = new TDiagramRuler(this, rpTop);
  FLeftRuler = new TDiagramRuler(this, rpLeft);
  FPageLines = new TPageLines(this);
  FBackground = new TDiagramBackground(this);
  FHorzScrollBar = new TDiagramScrollBar(this, sbHorizontal);
  FVertScrollBar = new TDiagramScrollBar(this, sbVertical);
  // Every accessory exists before ResetDefaults below, which resets layers, grid, rulers, page
  // lines, background and page settings.
  FPageSettings = std::make_unique<TDiagramPageSettings>(this);
  FPrintSettings = std::make_unique<TDiagramPrintSettings>();
  // The Qt font follows the owned TFont at the widget's vertical logical DPI.
  setFont(FFont->ToQFont(logicalDpiY()));
  setFocusPolicy(Qt::StrongFocus);
  // The widget paints every pixel itself, so Qt skips erasing the background before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(200, 200);
  ResetDefaults();
  InitMouse();
  CreateSelectionFrame();
  // The undo stack is created after the defaults are set and is then cleared, so no undo step
  // holds a state from before them.
  FUndoStack = std::make_unique<TDiagramUndoStack>(this);
  ClearUndoStack();
}

TdgDiagram::~TdgDiagram() {
  // Marked as destroying first: RemoveDControl then skips its events, extent and redraw, and
  // Modified stays silent while the controls are deleted.
  Destroying();
  FreeInplaceMemo();
  // The controls go while the lists, index, names and selection they leave from still exist; the
  // accessories are deleted only afterwards.
  ClearDControls();
  FreeSelectionFrame();
  FBlocks.clear();
  FLinks.clear();
  FDControls.clear();
  FNames->Clear();
  FNamesStale = false;
  FSelection->Clear();
  SetOperation(nullptr);
  FRetired.clear();
  // These accessories are held as raw pointers; each is deleted and nulled.
  delete FLayers;
  FLayers = nullptr;
  delete FBackground;
  FBackground = nullptr;
  delete FSnapGrid;
  FSnapGrid = nullptr;
  delete FPageLines;
  FPageLines = nullptr;
  delete FTopRuler;
  FTopRuler = nullptr;
  delete FLeftRuler;
  FLeftRuler = nullptr;
  delete FHorzScrollBar;
  FHorzScrollBar = nullptr;
  delete FVertScrollBar;
  FVertScrollBar = nullptr;
  delete FFont;
  FFont = nullptr;
  FSubList.clear();
}

void TdgDiagram::SetName(const QString& NewName) {
  TComponent::SetName(NewName);
  // Keeps the Qt object name equal to the component name.
  setObjectName(NewName);
}

// ---------------------------------------------------------------- lists

TCustomDiagramBlock* TdgDiagram::Blocks(int Index) const {
  // An index out of range gives null rather than failing.
  return Index >= 0 && Index < BlockCount() ? FBlocks[static_cast<size_t>(Index)] : nullptr;
}

TCustomDiagramLine* TdgDiagram::Links(int Index) const {
  return Index >= 0 && Index < LinkCount() ? FLinks[static_cast<size_t>(Index)] : nullptr;
}

TDiagramControl* TdgDiagram::DControls(int Index) const {
  return Index >= 0 && Index < DControlCount() ? FDControls[static_cast<size_t>(Index)] : nullptr;
}

TDiagramControl* TdgDiagram::Selecteds(int Index) const {
  return FSelection->Items(Index);
}

int TdgDiagram::SelectedCount(TDiagramControlFilter AFilter) const {
  return FSelection->Count(AFilter);
}

void TdgDiagram::InsertBlock(TCustomDiagramBlock* ABlock) {
  FBlocks.push_back(ABlock);
  // No insertion event is sent while loading; Modified itself also stays silent then.
  if (!IsLoading() && OnInsertBlock) OnInsertBlock(this, ABlock);
  Modified();
}

void TdgDiagram::ExtractBlock(TCustomDiagramBlock* ABlock) {
  // Only the block list changes: no event, no Modified and no redraw.
  EraseOnce(FBlocks, ABlock);
}

void TdgDiagram::InsertLink(TCustomDiagramLine* ALink) {
  FLinks.push_back(ALink);
  if (!IsLoading() && OnInsertLink) OnInsertLink(this, ALink);
  Modified();
}

void TdgDiagram::ExtractLink(TCustomDiagramLine* ALink) {
  EraseOnce(FLinks, ALink);
}

// ---------------------------------------------------------------- lookup and naming

const TControlNames& TdgDiagram::Names() const {
  // The table is rebuilt from FDControls in stacking order, and each control is marked as listed
  // so that later renames and removals update the table.
  if (FNamesStale) {
    FNames->Clear();
    for (TDiagramControl* C : FDControls) {
      FNames->Add(C);
      C->FNameListed = true;
    }
    FNamesStale = false;
  }
  return *FNames;
}

TDiagramControl* TdgDiagram::FindDControl(const QString& AName) const {
  // The hash is used only while the table is fresh and can judge this name on its own; otherwise
  // every control is scanned with AnsiSameText.
  if (!FNamesStale && FNames->Hashed(AName)) {
    const std::vector<TDiagramControl*>* Named = FNames->Find(AName);
    if (!Named) return nullptr;
    if (Named->size() == 1) return Named->front();
    // Controls of several owners may share a name: the lowest one wins.
    EnsureOrder();
    // The lowest FOrder is the control that the linear scan below would meet first, so both paths
    // give the same answer.
    return *std::min_element(Named->begin(), Named->end(),
                             [](auto* A, auto* B) { return A->FOrder < B->FOrder; });
  }
  for (TDiagramControl* C : FDControls)
    if (AnsiSameText(C->Name(), AName)) return C;
  return nullptr;
}

TCustomDiagramBlock* TdgDiagram::FindBlock(const QString& AName) const {
  // With none or one block of that name the hash answers directly, giving null when the named
  // controls are all non-blocks.
  if (!FNamesStale && FNames->Hashed(AName)) {
    const std::vector<TDiagramControl*>* Named = FNames->Find(AName);
    if (!Named) return nullptr;
    TCustomDiagramBlock* Found = nullptr;
    int Blocks = 0;
    for (TDiagramControl* C : *Named)
      if (auto* B = dynamic_cast<TCustomDiagramBlock*>(C)) {
        Found = B;
        ++Blocks;
      }
    if (Blocks <= 1) return Found;
    // Several blocks of that name: the first in the block list wins.
  }
  for (TCustomDiagramBlock* B : FBlocks)
    if (AnsiSameText(B->Name(), AName)) return B;
  return nullptr;
}

QString TdgDiagram::FindCompName(TComponent* AComponent, const QString& ABaseName) const {
  QString Base = ABaseName;
  // Without a base name the class name serves, minus a leading T: TDiagramBlock gives
  // DiagramBlock1, DiagramBlock2 and so on.
  if (Base.isEmpty() && AComponent) {
    Base = AComponent->ClassName();
    if (Base.startsWith(QLatin1Char('T'))) Base.remove(0, 1);
  }
  TComponent* CompOwner = AComponent ? AComponent->Owner() : nullptr;
  QString Result;
  if (TNameNumbers::UsableBase(Base)) {
    // The lowest number free in all four places at once: each place skips
    // the numbers it holds from N on, until none of them moves N.
    const QString Key = Base.toCaseFolded();
    const TControlNames& Listed = Names();
    const TNameNumbers* Places[] = {CompOwner ? &CompOwner->NameNumbers() : nullptr,
                                    Owner() ? &Owner()->NameNumbers() : nullptr, &NameNumbers(),
                                    &Listed.Numbers()};
    // Example: the component owner frees 3 from 1, the diagram's own table keeps 3, and the listed
    // names hold 3 and free 4. N moved, so the pass repeats from 4; if no place moves it, 4 is
    // taken.
    for (int N = 1;;) {
      const int From = N;
      for (const TNameNumbers* P : Places)
        if (P) N = P->FirstFree(Key, N);
      if (N != From) continue;
      Result = Base + QString::number(N);
      // Names the hash cannot judge alone are compared as FindDControl does.
      if (Listed.Hashed(Result) || !FindDControl(Result)) break;
      // A name the hash cannot judge matched an existing control, so the search goes on with the
      // next number.
      ++N;
    }
  } else {
    // Each candidate is checked against the component owner, the diagram's owner, the diagram and
    // its controls, in turn.
    for (int N = 1;; ++N) {
      Result = Base + QString::number(N);
      if (CompOwner && CompOwner->FindComponent(Result)) continue;
      if (Owner() && Owner()->FindComponent(Result)) continue;
      if (FindComponent(Result)) continue;
      if (FindDControl(Result)) continue;
      break;
    }
  }
  if (OnFindDControlName)
    OnFindDControlName(const_cast<TdgDiagram*>(this), AComponent, Base, Result);
  return Result;
}

TCustomDiagramLine* TdgDiagram::LinkBetweenBlocks(TCustomDiagramBlock* ABlock1,
                                                  TCustomDiagramBlock* ABlock2) const {
  // Lines missing either end are skipped; either direction counts, and the first such line in
  // FLinks is returned.
  if (!ABlock1 || !ABlock2) return nullptr;
  for (TCustomDiagramLine* L : FLinks) {
    const TLinkPoint* S = L->SourceLinkPoint();
    const TLinkPoint* T = L->TargetLinkPoint();
    if (!S || !T) continue;
    if ((S->Anchor() == ABlock1 && T->Anchor() == ABlock2) ||
        (S->Anchor() == ABlock2 && T->Anchor() == ABlock1))
      return L;
  }
  return nullptr;
}

bool TdgDiagram::AreBlocksLinked(TCustomDiagramBlock* ABlock1, TCustomDiagramBlock* ABlock2) const {
  return LinkBetweenBlocks(ABlock1, ABlock2) != nullptr;
}

// ---------------------------------------------------------------- ordering

void TdgDiagram::BringToFront(TDiagramControl* ADControl) {
  // The cached positions are invalidated even when the control is not in the list; Redraw always
  // follows.
  FOrderValid = false;
  // The control moves only if EraseOnce found it, so a pointer not in the list is never added.
  if (ADControl && EraseOnce(FDControls, ADControl)) FDControls.push_back(ADControl);
  Redraw();
}

void TdgDiagram::SendToBack(TDiagramControl* ADControl) {
  FOrderValid = false;
  if (ADControl && EraseOnce(FDControls, ADControl))
    FDControls.insert(FDControls.begin(), ADControl);
  Redraw();
}

bool TdgDiagram::ArrangeDControls(const std::vector<TDiagramControl*>& AOrder) {
  // AOrder must be a permutation of the present list. Sorted pointers catch anything missing,
  // extra or doubled: {C, C, A} against {A, B, C} sorts to {A, C, C} and is refused.
  if (AOrder.size() != FDControls.size()) return false;
  std::vector<TDiagramControl*> Sorted(AOrder), Now(FDControls.begin(), FDControls.end());
  std::sort(Sorted.begin(), Sorted.end());
  std::sort(Now.begin(), Now.end());
  if (Sorted != Now) return false;
  FDControls.assign(AOrder.begin(), AOrder.end());
  FOrderValid = false;
  Redraw();
  return true;
}

void TdgDiagram::BringToFront() {
  // Top-level selected controls move in selection order, so the last one in that order ends on
  // top.
  for (TDiagramControl* C : FSelection->TopLevel()) BringToFront(C);
}

void TdgDiagram::SendToBack() {
  // Here the last top-level selected control in order ends at the very bottom.
  for (TDiagramControl* C : FSelection->TopLevel()) SendToBack(C);
}

void TdgDiagram::MoveControlIndex(TDiagramControl* ADControl, int NewIndex) {
  auto It = std::find(FDControls.begin(), FDControls.end(), ADControl);
  // NewIndex is checked against the count before the erase; with n controls it is at most n - 1,
  // which is still a valid insert position once the list holds n - 1.
  if (It != FDControls.end() && NewIndex >= 0 && NewIndex < DControlCount()) {
    FOrderValid = false;
    FDControls.erase(It);
    FDControls.insert(FDControls.begin() + NewIndex, ADControl);
  }
  Redraw();
}

// ---------------------------------------------------------------- entering and leaving

void TdgDiagram::AddDControl(TDiagramControl* ADControl) {
  if (!ADControl) return;
  // Unnamed controls read from a stream are named later, in Loaded.
  if (ADControl->Name().isEmpty() && !IsLoading())
    ADControl->SetName(FindCompName(ADControl, QString()));
  FDControls.push_back(ADControl);
  // Appended at the end, so its position is known without invalidating anyone else's.
  ADControl->FOrder = DControlCount() - 1;
  // While the table is stale the next rebuild in Names() picks the control up.
  if (!FNamesStale) FNames->Add(ADControl);
  ADControl->FNameListed = true;
  FIndex->Insert(ADControl);
  // ControlsNear can verify this count against the list when the check variable is set.
  if (ADControl->InCursorPaintMode()) ++FCursorModeCount;
  FSelection->Entered(ADControl);
  if (!IsLoading() && OnInsertDControl) OnInsertDControl(this, ADControl);
  // A forced grid places a new block's top-left corner on the grid.
  if (auto* B = AsClass<TCustomDiagramBlock>(ADControl);
      B && !IsLoading() && FSnapGrid->Active() && FSnapGrid->Force()) {
    // Snapping rounds each coordinate to the nearest grid multiple: with size 8, a corner at (13,
    // 20) becomes (16, 16), since 2.5 rounds to 2.
    const TDot P = SnapDeltaPoint(TDot{B->Left(), B->Top()});
    B->SetTop(P.Y);
    B->SetLeft(P.X);
  }
  RecalcExtent();
  Redraw();
  Modified();
}

void TdgDiagram::RemoveDControl(TDiagramControl* ADControl) {
  if (!ADControl) return;
  EditedControlLeaving(ADControl);
  MouseControlRemoved(ADControl);
  FIndex->Remove(ADControl);
  // The cached position is trusted only while the order is valid and it still points at this
  // control; otherwise the list is searched.
  const size_t At = static_cast<size_t>(ADControl->FOrder);
  if (FOrderValid && At < FDControls.size() && FDControls[At] == ADControl)
    FDControls.erase(FDControls.begin() + static_cast<std::ptrdiff_t>(At));
  else
    EraseOnce(FDControls, ADControl);
  // Erasing at At shifts every later control down by one; only when At equals the new size did
  // nothing follow it, so the other positions stay right.
  FOrderValid = FOrderValid && At == FDControls.size();  // only the last one left
  ADControl->FOrder = -1;
  if (FClearing)
    FNamesStale = true;  // one walk at the end, not one removal per control
  else if (ADControl->FNameListed && !FNamesStale)
    FNames->Remove(ADControl);
  ADControl->FNameListed = false;
  if (ADControl->InCursorPaintMode()) --FCursorModeCount;
  FSelection->Left(ADControl);
  // A control also leaves the group frame's member list.
  if (TSelectionBlock* Frame = SelectionFrame()) Frame->Members()->Remove(ADControl);
  if (!IsDestroying() && OnRemoveDControl) OnRemoveDControl(this, ADControl);
  // Inside a BeginUpdatePos batch, extent and redraw wait for the final EndUpdatePos.
  if (!IsDestroying() && FUpdatingPos == 0) {
    RecalcExtent();
    Redraw();
  }
  // Modified itself stays silent while destroying.
  Modified();
}

void TdgDiagram::Clear(bool RestoreDefaults) {
  {
    BeginUpdatePos();
    const auto EndPos = OnScopeExit([this] { EndUpdatePos(); });
    ClearDControls();
  }
  if (RestoreDefaults) ResetDefaults();
  CancelInsertingBlock();
}

void TdgDiagram::ClearDControls() {
  if (FDControls.empty()) return;
  // The controls leave one by one, with every event; what only matters while
  // others stay (routes of lines, the spatial index's cells) is skipped.
  const bool WasClearing = std::exchange(FClearing, true);
  FIndex->BeginRemovals();
  const auto Done = OnScopeExit([&] {
    FIndex->EndRemovals();
    FClearing = WasClearing;
    // The emptied table is discarded only when every control has gone; after an early exit it
    // stays stale for the next rebuild.
    if (FNamesStale && FDControls.empty()) {
      FNames->Clear();
      FNamesStale = false;
    }
  });
  while (!FDControls.empty()) {
    // Deleting the front control is expected to remove it from the list through RemoveDControl, so
    // the loop moves on to the next front.
    TDiagramControl* C = FDControls.front();
    delete C;
    // A control always leaves the list when destroyed; never loop on one that did not.
    if (!FDControls.empty() && FDControls.front() == C) {
      FDControls.erase(FDControls.begin());
      // A control dropped here never passed through RemoveDControl, so its name entry is removed
      // separately.
      if (!FNamesStale) FNames->Forget(C);
    }
  }
}

void TdgDiagram::ResetDefaults() {
  // Any running mouse operation ends before the accessories it may use are reset.
  SetOperation(nullptr);
  FLayers->Clear();
  // Every view accessory goes back to its defaults, so that reading a
  // stream (which omits default values) gives back the saved view.
  FSnapGrid->Reset();
  FTopRuler->Reset();
  FLeftRuler->Reset();
  FPageLines->Reset();
  FBackground->Reset();
  FShowLinkPoints = true;
  // Set directly rather than through SetZoom, so no extent recalculation or redraw happens here.
  FZoomRatio = 1.0;
  FPreviewZoom = 1.0;
  FPageSettings->SetDefaults();
}

// ---------------------------------------------------------------- snapping

TDot TdgDiagram::SnapDeltaPoint(TDot APoint) const {
  // Example: with size 10, x = 24 gives nearbyint(2.4) = 2, so 20.
  if (!FSnapGrid->Active()) return APoint;
  // nearbyint rounds halves to even under the default rounding mode.
  const double SX = FSnapGrid->SizeX(), SY = FSnapGrid->SizeY();
  return {std::nearbyint(APoint.X / SX) * SX, std::nearbyint(APoint.Y / SY) * SY};
}

TDot TdgDiagram::SnapCanvasPoint(TDot APoint) const {
  if (!FSnapGrid->Active()) return APoint;
  // The point is snapped in the coordinates SnapDeltaPoint uses and converted back, so the grid
  // stays tied to diagram units at any zoom.
  return ClientToCanvas(SnapDeltaPoint(CanvasToClient(APoint)));
}

bool TdgDiagram::UsesSelectionFrame() const {
  // The group frame is used only in group mode with more than one top-level control selected.
  return FSelBlock && FSelectionMode == slmGroup && FSelection->SeveralTopLevel();
}

void TdgDiagram::CancelInsertingBlock() {
  FreeInsertDControl();
  SetOperation(nullptr);
}

void TdgDiagram::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // Pointers to a component being removed are dropped so they do not dangle.
  if (AComponent == FInsertDControl) FInsertDControl = nullptr;
  FMouseRefs.Forget(AComponent);
}

// ---------------------------------------------------------------- batching

void TdgDiagram::BeginUpdate() {
  // Only the outermost BeginUpdate resets the count of held-back redraws.
  if (FUpdateCount == 0) FRedrawRequestCount = 0;
  ++FUpdateCount;
}

// The result is -1 while still nested or without AOptimize; otherwise it is the number of Redraw
// calls held back, and the diagram paints once only if that number is above zero. For example,
// three requests give 3 and one repaint.
int TdgDiagram::EndUpdate(bool AOptimize) {
  --FUpdateCount;
  if (FUpdateCount > 0) return -1;
  // An unmatched EndUpdate leaves the count at zero rather than negative.
  FUpdateCount = 0;
  RecalcExtent();
  if (!AOptimize) {
    Redraw();
    return -1;
  }
  const int Requests = FRedrawRequestCount;
  if (Requests > 0) Redraw();
  FRedrawRequestCount = 0;
  return Requests;
}

void TdgDiagram::EndUpdatePos() {
  // Calls beyond the matching begins are ignored.
  if (FUpdatingPos <= 0) return;
  --FUpdatingPos;
  if (FUpdatingPos == 0 && !IsDestroying()) {
    RecalcExtent();
    Redraw();
  }
}

void TdgDiagram::EndInternalUpdate() {
  if (FInternalUpdating > 0) --FInternalUpdating;
}

void TdgDiagram::BeginUpdateSel() {
  FSelection->BeginUpdate();
}

void TdgDiagram::EndUpdateSel() {
  FSelection->EndUpdate();
}

void TdgDiagram::ControlRenamed(TDiagramControl* ADControl, const QString& AOldName) {
  // An unlisted control or a stale table is covered by the next rebuild instead.
  if (ADControl && ADControl->FNameListed && !FNamesStale) FNames->Renamed(ADControl, AOldName);
}

void TdgDiagram::ControlGeometryChanged(TDiagramControl* ADControl) {
  FIndex->Invalidate(ADControl);
}

void TdgDiagram::EnsureOrder() const {
  if (FOrderValid) return;
  // Each control's FOrder becomes its list position, which FindDControl, ControlsNear and
  // SortByOrder compare.
  for (size_t I = 0; I < FDControls.size(); ++I) FDControls[I]->FOrder = static_cast<int>(I);
  FOrderValid = true;
}

void TdgDiagram::ControlsNear(const TSquare& ARect, std::vector<TDiagramControl*>& AOut) const {
  // The environment variable is read only once per process; when it is set, index, counter and
  // order are checked on every query and any mismatch stops the program.
  static const bool Check = qEnvironmentVariableIsSet("CORVANE_CHECK_INDEX");
  if (Check) {
    if (TDiagramControl* Stale = FIndex->FindStale())
      qFatal("spatial index: %s moved without being indexed again",
             qPrintable(Stale->Name()));
    const auto Cursors = std::count_if(FDControls.begin(), FDControls.end(),
                                       [](auto* C) { return C->InCursorPaintMode(); });
    if (Cursors != FCursorModeCount) qFatal("cursor paint modes miscounted");
  }
  // Results are appended: earlier entries of AOut are kept and are neither checked nor sorted.
  const size_t From = AOut.size();
  FIndex->Query(ARect, AOut);
  EnsureOrder();
  for (size_t I = From; I < AOut.size(); ++I) {
    // A found control whose cached position no longer points back at it means the list changed
    // without FOrderValid being cleared.
    const size_t At = static_cast<size_t>(AOut[I]->FOrder);
    if (At < FDControls.size() && FDControls[At] == AOut[I]) continue;
    // The list changed behind our back: number it again.
    if (Check) qFatal("stacking order changed without notice");
    FOrderValid = false;
    EnsureOrder();
    break;
  }
  // The new entries come out bottom first, in stacking order.
  SortByOrder(AOut.begin() + static_cast<std::ptrdiff_t>(From), AOut.end());
}

void TdgDiagram::SortByOrder(std::vector<TDiagramControl*>::iterator AFirst,
                             std::vector<TDiagramControl*>::iterator ALast) const {
  EnsureOrder();
  std::sort(AFirst, ALast,
            [](const TDiagramControl* A, const TDiagramControl* B) { return A->FOrder < B->FOrder; });
}

void TdgDiagram::ControlSelectionChanged(TDiagramControl* ADControl, bool ASelected) {
  FSelection->Changed(ADControl, ASelected);
}

void TdgDiagram::Modified() {
  // Internal updates, destruction and loading change the diagram without reporting it.
  if (FInternalUpdating > 0 || IsDestroying() || IsLoading()) return;
  if (OnModified) OnModified(this);
}

// ---------------------------------------------------------------- subscribers

void TdgDiagram::AddSubscriber(IDiagramSubscriber* ASubscriber) {
  // Null and duplicate subscribers are ignored.
  if (ASubscriber && !Contains(FSubList, ASubscriber)) FSubList.push_back(ASubscriber);
}

void TdgDiagram::RemoveSubscriber(IDiagramSubscriber* ASubscriber) {
  EraseOnce(FSubList, ASubscriber);
}

void TdgDiagram::NotifySubscribers(TDiagramNotifyKind AKind) {
  // A subscriber may remove itself (or another) while it is told.
  const std::vector<IDiagramSubscriber*> List = FSubList;
  for (IDiagramSubscriber* S : List)
    if (Contains(FSubList, S)) S->DiagramNotify(AKind);
}

// ---------------------------------------------------------------- painting

void TdgDiagram::Redraw() {
  // Inside BeginUpdate the request is only counted, so EndUpdate can tell whether a repaint is
  // needed.
  if (FUpdateCount > 0) {
    ++FRedrawRequestCount;
    return;
  }
  // A request made while painting is dropped, so painting never schedules another paint.
  if (FPainting) return;
  // The buffer is marked dirty even while hidden, so the next paint rebuilds it.
  FBufferDirty = true;
  if (isVisible()) Invalidate();
}

void TdgDiagram::Invalidate() {
  update();
}

// ---------------------------------------------------------------- streaming

void TdgDiagram::Loaded() {
  TComponent::Loaded();
  FIndex->InvalidateAll();  // read controls took their geometry before they were shown
  // Layers read after the controls were attached replace the ones they were
  // on: each control takes the new layer of its old layer's name.
  for (TDiagramControl* C : FDControls)
    if (!C->FLayerNameFix.isEmpty()) {
      // This pairs with LayerDestroying, which records the old layer's name while loading.
      C->FLayerObj = FLayers->FindByName(C->FLayerNameFix);
      C->FLayerNameFix.clear();
    }
  RecalcExtent();
  // A page with zero paper width or height falls back to the default settings.
  if (FPageSettings->PaperWidth() == 0 || FPageSettings->PaperHeight() == 0)
    FPageSettings->SetDefaults();
  // By position, not by a copy searched for each control: a naming handler
  // may remove controls, and the walk must stay linear.
  for (size_t I = 0; I < FDControls.size(); ++I) {
    TDiagramControl* C = FDControls[I];
    if (C->Name().isEmpty()) C->SetName(FindCompName(C, QString()));
  }
  // A restore or a file load is read under an internal update and decides itself.
  if (!IsInternalUpdating()) ClearUndoStack();
}

void TdgDiagram::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  TComponent* O = Owner();
  // The owner is renamed only at run time; at design time its own name is written.
  const bool Rename = O && !IsDesigning();
  const QString SavedName = O ? O->Name() : QString();
  // The owner's name is lent for the write and back before anyone reads it.
  if (Rename) {
    const TNamesEpochHold Hold;
    O->SetName(OwnerStreamName);
  }
  const auto RestoreName = OnScopeExit([&] {
    const TNamesEpochHold Hold;
    if (Rename) O->SetName(SavedName);
  });
  // Controls are listed as children only for internal or clipboard streaming or at design time.
  // Clipboard streaming on its own keeps only names containing the clipboard prefix.
  if (FInternalStreaming || FClipboardStreaming || IsDesigning()) {
    // A copy, since writing a control may change the list.
    const std::vector<TDiagramControl*> List = ControlsCopy();
    for (TDiagramControl* C : List) {
      if (FClipboardStreaming && !FInternalStreaming && !C->Name().contains(FClipboardNamePrefix))
        continue;
      Proc(C);
    }
  }
}

void TdgDiagram::SetStoreEmptyCells(bool Value) {
  if (Value == FStoreEmptyCells) return;
  FStoreEmptyCells = Value;
  // What lines write depends on it.
  for (TDiagramControl* C : FDControls) C->TouchStream();
}

void TdgDiagram::SaveToStream(QIODevice* AStream, bool TextFormat) {
  // A null device is ignored.
  if (!AStream) return;
  WriteDiagramSnapshot(this, *AStream, TextFormat ? TStreamForm::sfText : TStreamForm::sfBinary);
}

void TdgDiagram::LoadFromStream(QIODevice* AStream, bool TextFormat) {
  if (!AStream) return;
  ReadDiagramSnapshot(this, *AStream, TextFormat ? TStreamForm::sfText : TStreamForm::sfBinary);
}

void TdgDiagram::SaveToFile(const QString& AFileName) {
  SaveDiagramFile(this, AFileName);
}

void TdgDiagram::LoadFromFile(const QString& AFileName) {
  LoadDiagramFile(this, AFileName);
  // The loaded file is the new base; after a failure the states stay.
  ClearUndoStack();
}

void TdgDiagram::Assign(const TPersistent* Source) {
  auto* Src = dynamic_cast<const TdgDiagram*>(Source);
  if (!Src) {
    TComponent::Assign(Source);
    return;
  }
  // Assigning a diagram to itself does nothing.
  if (Src == this) return;
  // Writing leaves the source as it was; its settings only, no controls.
  const QByteArray Data = DiagramSnapshot(const_cast<TdgDiagram*>(Src), TStreamForm::sfBinary,
                                          TSnapshotContent::scSettings);
  ReadDiagramSnapshot(this, Data, TStreamForm::sfBinary, TSnapshotRead::srSettings);
}

// ---------------------------------------------------------------- settings

void TdgDiagram::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Redraw();
}

void TdgDiagram::SetFont(const TFont* Value) {
  // The value is copied into the owned font rather than kept; null is ignored.
  if (Value) FFont->Assign(Value);
}

void TdgDiagram::FontChanged() {
  setFont(FFont->ToQFont(logicalDpiY()));
  // A copy, so a control that changes the list while applying the font does not disturb the walk.
  const std::vector<TDiagramControl*> List = ControlsCopy();
  for (TDiagramControl* C : List)
    if (C->DiagramFont()) C->ApplyDiagramFont();
  Redraw();
}

void TdgDiagram::SetShowHint(bool Value) {
  if (FShowHint == Value) return;
  FShowHint = Value;
  // Each control updates its hint display from the diagram.
  for (TDiagramControl* C : FDControls) C->ApplyParentShowHint();
}

void TdgDiagram::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  Redraw();
}

void TdgDiagram::SetBorderColor(TColor Value) {
  if (FBorderColor == Value) return;
  FBorderColor = Value;
  Redraw();
}

void TdgDiagram::SetDesignMode(TDiagramDesignMode Value) {
  if (FDesignMode == Value) return;
  FDesignMode = Value;
  Redraw();
}

void TdgDiagram::SetMeasUnit(TDiagramMeasUnit Value) {
  if (FMeasUnit == Value) return;
  FMeasUnit = Value;
  // The snap grid may follow the rulers, whose ticks depend on the unit.
  SnapGridFollowRulers();
  Redraw();
}

void TdgDiagram::SetFixedSideLines(bool Value) {
  if (FFixedSideLines == Value) return;
  FFixedSideLines = Value;
  Redraw();
}

void TdgDiagram::SetSelectionMode(TDiagramSelectionMode Value) {
  if (FSelectionMode == Value) return;
  FSelectionMode = Value;
  Redraw();
}

void TdgDiagram::SetSmoothMode(TDgrSmoothMode Value) {
  if (FSmoothMode == Value) return;
  FSmoothMode = Value;
  Redraw();
}

void TdgDiagram::SetTextRenderingMode(TDgrTextRenderingMode Value) {
  if (FTextRenderingMode == Value) return;
  FTextRenderingMode = Value;
  Redraw();
}

void TdgDiagram::SetGraphicLib(TDgrGraphicLib Value) {
  if (FGraphicLib == Value) return;
  FGraphicLib = Value;
  const std::vector<TDiagramControl*> List = ControlsCopy();
  // Controls with their own graphic library keep it; the others rebuild their drawer.
  for (TDiagramControl* C : List)
    if (!C->CustomGraphicLib()) C->RecreateDgrDrawer();
  NotifySubscribers(dnGraphicLibChanged);
  Redraw();
}

void TdgDiagram::SetAutoScroll(bool Value) {
  if (FAutoScroll == Value) return;
  FAutoScroll = Value;
  if (Value) {
    RecalcExtent();
    Redraw();
  } else {
    // With auto scroll off, both scroll bar ranges go to zero.
    FHorzScrollBar->SetRange(0);
    FVertScrollBar->SetRange(0);
  }
}

void TdgDiagram::SetAutoPage(bool Value) {
  if (FAutoPage == Value) return;
  FAutoPage = Value;
  // Turning auto page off does not recalculate the extent.
  if (Value) {
    RecalcExtent();
    Redraw();
  }
}

void TdgDiagram::SetHandlesStyle(TDiagramHandlesStyle Value) {
  if (FHandlesStyle == Value) return;
  FHandlesStyle = Value;
  for (TCustomDiagramBlock* B : FBlocks) B->UpdateBlockHandles();
  // The group frame's handles follow the style too.
  if (FSelBlock) FSelBlock->UpdateBlockHandles();
  Redraw();
}

void TdgDiagram::SetShowLinkPoints(bool Value) {
  if (FShowLinkPoints == Value) return;
  FShowLinkPoints = Value;
  Redraw();
}

void TdgDiagram::SetShowCrossIndicators(bool Value) {
  if (FShowCrossIndicators == Value) return;
  FShowCrossIndicators = Value;
  Redraw();
}

void TdgDiagram::SetPaintLinesFirst(bool Value) {
  if (FPaintLinesFirst == Value) return;
  FPaintLinesFirst = Value;
  Redraw();
}

void TdgDiagram::SetAutomaticNodes(bool Value) {
  if (FAutomaticNodes == Value) return;
  FAutomaticNodes = Value;
  Redraw();
}

void TdgDiagram::SetRulerAutoUnit(bool Value) {
  if (FRulerAutoUnit == Value) return;
  FRulerAutoUnit = Value;
  SnapGridFollowRulers();
  Redraw();
}

void TdgDiagram::SetIgnoreScreenDPI(bool Value) {
  if (FIgnoreScreenDPI == Value) return;
  FIgnoreScreenDPI = Value;
  // Ruler scales and the extent depend on whether the screen DPI is used.
  FTopRuler->Recalculate();
  FLeftRuler->Recalculate();
  RecalcExtent();
  Redraw();
}

void TdgDiagram::SetActiveLayers(int64_t Value) {
  if (FActiveLayers == Value) return;
  FActiveLayers = Value;
  // Selected controls on layers that became inactive are unselected.
  UnselectHidden();
  Redraw();
}

void TdgDiagram::ActivateLayer(int ALayer) {
  // The layer's bit is set: layer 3 with mask 0b0001 gives 0b1001.
  SetActiveLayers(static_cast<int64_t>(static_cast<uint64_t>(FActiveLayers) |
                                       (uint64_t{1} << (static_cast<unsigned>(ALayer) & 63u))));
}

void TdgDiagram::DeactivateLayer(int ALayer) {
  SetActiveLayers(static_cast<int64_t>(static_cast<uint64_t>(FActiveLayers) &
                                       ~(uint64_t{1} << (static_cast<unsigned>(ALayer) & 63u))));
}

void TdgDiagram::UnselectHidden() {
  // The unselections are batched into a single selection update.
  BeginUpdateSel();
  const std::vector<TDiagramControl*> Selected = FSelection->List();
  for (TDiagramControl* C : Selected)
    if (!C->IsVisible()) C->SetSelected(false);
  EndUpdateSel();
}

void TdgDiagram::DeleteLayerControls(TDiagramLayer* ALayer) {
  if (!ALayer) return;
  // The walk runs from the top down; deleting one control may shrink the list by more than one, so
  // each index is checked again.
  for (int I = DControlCount() - 1; I >= 0; --I) {
    if (I >= DControlCount()) continue;
    TDiagramControl* C = FDControls[static_cast<size_t>(I)];
    if (C->LayerObj() == ALayer) delete C;
  }
}

void TdgDiagram::LayerDestroying(TDiagramLayer* ALayer) {
  for (TDiagramControl* C : FDControls)
    if (C->FLayerObj == ALayer) {
      C->FLayerObj = nullptr;
      // While loading, the layer's name is kept so that Loaded can bind the control to the layer
      // read in its place.
      if (IsLoading()) C->FLayerNameFix = ALayer->LayerName();
    }
}

bool TdgDiagram::LayerActive(int ALayer) const {
  // Layer 0 is always active, whatever the mask holds.
  if (ALayer == 0) return true;
  // The low six bits: n mod 64, also for negative layers.
  return (static_cast<uint64_t>(FActiveLayers) >> (static_cast<unsigned>(ALayer) & 63u)) & 1u;
}

int TdgDiagram::Zoom() const {
  // The ratio is truncated, not rounded, to a percentage.
  return static_cast<int>(std::trunc(FZoomRatio * 100));
}

void TdgDiagram::SetZoom(int Value) {
  if (Value == Zoom()) return;
  // The ratio is clamped to 0.01 through 10.0: SetZoom(2000) stores 10.0, so Zoom() reads 1000.
  FZoomRatio = std::clamp(Value / 100.0, 0.01, 10.0);
  SnapGridFollowRulers();
  RecalcExtent();
  Redraw();
}

bool TdgDiagram::AcceptAnchor(TLinkPoint* ALink, TLinkPoint* AAnchor) {
  // A missing point is accepted, and so is any link point not on a line, unless the handler
  // decides otherwise.
  if (!ALink || !AAnchor) return true;
  bool Accept = true;
  TDiagramControl* LinkControl = ALink->DControl();
  if (auto* Line = dynamic_cast<TCustomDiagramLine*>(LinkControl)) {
    // End 0 is the line's source end and end 1 its target end, matched against the anchor's
    // constraint.
    const int End = ALink->Index();
    switch (AAnchor->LinkConstraint()) {
      case lcAll:
        break;
      case lcSourceOnly:
        Accept = End == 0;
        break;
      case lcTargetOnly:
        Accept = End == 1;
        break;
      case lcNone:
        Accept = false;
        break;
    }
    TDiagramControl* AnchorControl = AAnchor->DControl();
    // The anchor must belong to a control, and both the line and that control must allow linking.
    Accept = Accept && AnchorControl && Line->CanLink() && AnchorControl->CanLink();
  }
  // The handler is called with the computed verdict before it is returned.
  if (OnAcceptAnchor) OnAcceptAnchor(this, ALink, AAnchor, Accept);
  return Accept;
}

// ---------------------------------------------------------------- block painting

void TdgDiagram::SetClipRegion(TCanvas* ACanvas, const QRegion& ARegion) {
  if (!ACanvas) return;
  // The old clip is cleared first, so the region replaces it instead of narrowing it.
  ACanvas->ResetClip();
  // Canvas coordinates to the canvas's device pixels (window origin included).
  const QRegion Device = ACanvas->DeviceTransform().map(ARegion);
  if (Device.isEmpty())
    ACanvas->SelectClip(QRegion(), Qt::IntersectClip);  // nothing passes
  else
    ACanvas->SetClipRegion(Device);
}

void TdgDiagram::ResetClipRegion(TCanvas* ACanvas) {
  if (ACanvas) ACanvas->ResetClip();
}

TDotArray TdgDiagram::GetSurroundPts(TCustomDiagramBlock* ABlock) const {
  // With no handler or no block there are no points; otherwise the handler's integer points are
  // converted to dots.
  if (!OnGetSurroundPts || !ABlock) return {};
  TPointArray Pts;
  OnGetSurroundPts(const_cast<TdgDiagram*>(this), ABlock, Pts);
  return PointsToDots(Pts);
}
