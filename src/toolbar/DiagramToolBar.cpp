/*
 * Implements the diagram toolbar and the image list it can take pictures from. Each setter stores
 * its value and calls Rebuild. Rebuild remakes the actions when their count no longer fits the
 * registry, deletes every button, and lays out new ones for Delete, CancelInsert and each registry
 * entry that passes the category and kind filters. It then updates all actions. Icons come from
 * ButtonImage: first OnGetImageIndex with Images, then a registry glyph, then glyphs drawn here,
 * and last ClassImage, which paints a temporary instance of the class. The image list calls
 * Rebuild through a change link.
 */
#include "toolbar/DiagramToolBar.h"

#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/PolygonBlock.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "toolbar/ControlRegistry.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>
#include <memory>

namespace {

// Logical size in pixels of the drawn glyphs and of every button's icon.
constexpr int GlyphSize = 24;

// Tests bit B. For S = 0x05, dbDelete (bit 2) gives (0x05 >> 2) & 1 = 1.
bool HasButton(TDiagramBarButtons S, TDiagramBarButton B) {
  return (S >> B) & 1u;
}

// Returns a new set and leaves S unchanged. Clearing dbBlocks (bit 0) from 0x0F gives 0x0E.
TDiagramBarButtons WithButton(TDiagramBarButtons S, TDiagramBarButton B, bool On) {
  return On ? static_cast<TDiagramBarButtons>(S | (1u << B))
            : static_cast<TDiagramBarButtons>(S & ~(1u << B));
}

// A pixmap of ASize × ASize logical pixels at ARatio, cleared.
QPixmap EmptyGlyph(int ASize, qreal ARatio) {
  // Physical side length: a 24-pixel glyph at ratio 1.5 becomes a 36 × 36 pixmap, which the ratio
  // then paints as 24 logical pixels.
  const int Px = qRound(ASize * ARatio);
  QPixmap P(Px, Px);
  // A new QPixmap's contents are uninitialized, so it is cleared before any drawing.
  P.fill(Qt::transparent);
  P.setDevicePixelRatio(ARatio);
  return P;
}

// The arrow of a pointer: nothing is being inserted.
QPixmap ArrowGlyph(qreal ARatio) {
  // Path coordinates are logical pixels in the 24 × 24 square. The pixmap's ratio scales them when
  // painted.
  QPixmap P = EmptyGlyph(GlyphSize, ARatio);
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  QPainterPath Arrow;
  Arrow.moveTo(7, 3);
  Arrow.lineTo(7, 19);
  Arrow.lineTo(11, 15.5);
  Arrow.lineTo(14, 21.5);
  Arrow.lineTo(16.5, 20.3);
  Arrow.lineTo(13.6, 14.3);
  Arrow.lineTo(18.5, 14.3);
  Arrow.closeSubpath();
  G.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  G.setBrush(Qt::white);
  G.drawPath(Arrow);
  return P;
}

// A cross, red when enabled and grey when not.
QPixmap CrossGlyph(qreal ARatio, bool AEnabled) {
  QPixmap P = EmptyGlyph(GlyphSize, ARatio);
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  const QColor Color = AEnabled ? QColor(0xD0, 0x10, 0x10) : QColor(0xA0, 0xA0, 0xA0);
  G.setPen(QPen(Color, 3.2, Qt::SolidLine, Qt::RoundCap));
  G.drawLine(QPointF(6, 6), QPointF(18, 18));
  G.drawLine(QPointF(18, 6), QPointF(6, 18));
  return P;
}

// Whether nothing was drawn on an image cleared to transparent.
bool Blank(const QImage& AImg) {
  // Reads each row as QRgb, so it needs a 32-bit format, which ClassImage's ARGB32_Premultiplied
  // image has. The first pixel with any alpha returns false.
  for (int Y = 0; Y < AImg.height(); ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(AImg.constScanLine(Y));
    for (int X = 0; X < AImg.width(); ++X)
      if (qAlpha(Row[X]) != 0) return false;
  }
  return true;
}

// A glyph twice as wide as high holds the normal and the disabled image.
QIcon IconFromGlyph(const QPixmap& AGlyph) {
  QIcon Icon;
  // A null glyph gives an empty QIcon.
  if (AGlyph.isNull()) return Icon;
  // For a 48 × 24 glyph H is 24: the left 24 × 24 becomes Normal and the right 24 × 24 becomes
  // Disabled. A square or tall glyph is used whole, and Qt derives its disabled look.
  if (AGlyph.width() > AGlyph.height()) {
    const int H = AGlyph.height();
    Icon.addPixmap(AGlyph.copy(0, 0, H, H), QIcon::Normal);
    Icon.addPixmap(AGlyph.copy(H, 0, AGlyph.width() - H, H), QIcon::Disabled);
  } else {
    Icon.addPixmap(AGlyph, QIcon::Normal);
  }
  return Icon;
}

}  // namespace

// Names follow enumerator order, so name i belongs to value i. Each table is built on first call
// and shared afterwards.
const TEnumInfo& ToolbarModeInfo() {
  static const TEnumInfo Info("TToolbarMode", {"tmObjects", "tmConnections"});
  return Info;
}

// Order follows TDiagramBarButton, so name i matches bit i of a TDiagramBarButtons set.
const TEnumInfo& DiagramBarButtonInfo() {
  static const TEnumInfo Info("TDiagramBarButton",
                              {"dbBlocks", "dbCancelInsert", "dbDelete", "dbLines"});
  return Info;
}

const TEnumInfo& AlignInfo() {
  static const TEnumInfo Info("TAlign",
                              {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
  return Info;
}

// ---------------------------------------------------------------- TImageList

const TClassInfo& TImageList::StaticClassInfo() {
  // Registers the list under TComponent with no published properties.
  static const TClassInfo Info =
      TClassBuilder<TImageList>("TImageList", &TComponent::StaticClassInfo()).Build();
  return Info;
}

TImageList::TImageList(TComponent* AOwner, int AWidth, int AHeight)
    : TComponent(AOwner), FWidth(AWidth), FHeight(AHeight) {}

int TImageList::Add(const QPixmap& AImage) {
  // Other sizes are stretched without keeping the aspect ratio: a 32 × 16 image in a 24 × 24 list
  // becomes 24 × 24.
  FImages.push_back(
      AImage.size() == QSize(FWidth, FHeight)
          ? AImage
          : AImage.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  // Links run after the image is stored, so a rebuilding listener already sees it. The return
  // value is the new image's index.
  Changed();
  return Count() - 1;
}

void TImageList::Clear() {
  FImages.clear();
  // Listeners are told even when the list was already empty.
  Changed();
}

void TImageList::RegisterChanges(void* AKey, std::function<void()> AOnChange) {
  // Removing first keeps at most one link per key, so registering again replaces the callback.
  UnRegisterChanges(AKey);
  FLinks.emplace_back(AKey, std::move(AOnChange));
}

void TImageList::UnRegisterChanges(void* AKey) {
  std::erase_if(FLinks, [AKey](const auto& L) { return L.first == AKey; });
}

void TImageList::Changed() {
  const auto Links = FLinks;  // a user may unregister while told
  // Because the loop runs over a copy, a link added during notification is first called on the
  // next change.
  for (const auto& L : Links) L.second();
}

// ---------------------------------------------------------------- TDiagramToolBar

const TClassInfo& TDiagramToolBar::StaticClassInfo() {
  using T = TDiagramToolBar;
  // The defaults here (alTop, 29, all four buttons, flat, kmNever, tmObjects) match the member
  // initializers in the header.
  static const TClassInfo Info =
      TClassBuilder<T>("TDiagramToolBar", &TComponent::StaticClassInfo())
          .Enum("Align", AlignInfo(), &T::Align, &T::SetAlign, std::optional(alTop))
          .Int("ButtonSize", &T::ButtonSize, &T::SetButtonSize, 29)
          .Set("Buttons", DiagramBarButtonInfo(), &T::Buttons, &T::SetButtons, AllBarButtons)
          .String("Category", &T::Category, &T::SetCategory)
          .Reference("Diagram", &T::Diagram, &T::SetDiagram)
          .Bool("FlatButtons", &T::FlatButtons, &T::SetFlatButtons, true)
          .Reference("Images", &T::Images, &T::SetImages)
          .Enum("KeepInsertingMode", KeepInsertingModeInfo(), &T::KeepInsertingMode,
                &T::SetKeepInsertingMode, std::optional(kmNever))
          .Enum("Mode", ToolbarModeInfo(), &T::Mode, &T::SetMode, std::optional(tmObjects))
          .Build();
  return Info;
}

TDiagramToolBar::TDiagramToolBar(TComponent* AOwner, QWidget* AParent)
    : QWidget(AParent), TComponent(AOwner) {
  // The bar never takes the keyboard focus, and AddButton sets the same for each button, so a
  // click leaves focus where it was.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
}

TDiagramToolBar::~TDiagramToolBar() {
  // Drops the change link first, so later list changes cannot call Rebuild on this bar.
  SetImages(nullptr);
  if (FDiagram) {
    FDiagram->RemoveSubscriber(this);
    FDiagram->RemoveFreeNotification(this);
    FDiagram = nullptr;
  }
  DestroyButtons();
  DestroyActions();
}

double TDiagramToolBar::Ratio() const {
  // Without an editor the ratio is 1.0.
  return FDiagram ? FDiagram->ScreenDPIRatio() : 1.0;
}

void TDiagramToolBar::SetDiagram(TdgDiagram* Value) {
  // The old editor is released only when it differs from Value. Every call then rebinds and
  // rebuilds, and a null Value leaves actions with no editor.
  if (FDiagram && FDiagram != Value) {
    FDiagram->RemoveSubscriber(this);
    FDiagram->RemoveFreeNotification(this);
  }
  FDiagram = Value;
  if (FDiagram) {
    FDiagram->FreeNotification(this);
    FDiagram->AddSubscriber(this);
  }
  // Empties FActions, so the count check in Rebuild creates new actions bound to the new editor.
  DestroyActions();
  Rebuild();
  // Called here because the extent depends on the editor's ratio.
  UpdateExtent();
}

void TDiagramToolBar::AdjustButtons() {
  // tmObjects forces bit dbBlocks on and tmConnections forces it off. In connection mode,
  // SetButtons(0x0F) stores 0x0E.
  FButtons = WithButton(FButtons, dbBlocks, FMode == tmObjects);
}

void TDiagramToolBar::SetMode(TToolbarMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  AdjustButtons();
  // The kind of action depends on the mode, so the existing actions are dropped.
  DestroyActions();
  Rebuild();
}

void TDiagramToolBar::SetButtons(TDiagramBarButtons Value) {
  if (Value == FButtons) return;
  FButtons = Value;
  AdjustButtons();
  Rebuild();
}

void TDiagramToolBar::SetCategory(const QString& Value) {
  if (Value == FCategory) return;
  FCategory = Value;
  Rebuild();
}

void TDiagramToolBar::SetKeepInsertingMode(TKeepInsertingMode Value) {
  if (Value == FKeepInsertingMode) return;
  FKeepInsertingMode = Value;
  // Each insert action holds its own copy of the mode, so all actions are made anew.
  RecreateActions();
  Rebuild();
}

void TDiagramToolBar::SetButtonSize(int Value) {
  if (Value == FButtonSize) return;
  FButtonSize = Value;
  Rebuild();
  // Before the first show, showEvent sets the extent instead.
  if (FShown) UpdateExtent();
}

void TDiagramToolBar::SetFlatButtons(bool Value) {
  if (Value == FFlatButtons) return;
  FFlatButtons = Value;
  Rebuild();
}

void TDiagramToolBar::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  Rebuild();
  if (FShown) UpdateExtent();
}

// There is no rebuild here. The link registered below rebuilds on every later change of the list.
void TDiagramToolBar::SetImages(TImageList* Value) {
  if (FImages) {
    FImages->UnRegisterChanges(this);
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (FImages) {
    // The lambda holds this. The destructor removes the link before the bar goes away.
    FImages->RegisterChanges(this, [this] { Rebuild(); });
    FImages->FreeNotification(this);
  }
}

void TDiagramToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only removals matter: without them a freed editor or list would stay referenced.
  if (Operation != TOperation::opRemove) return;
  // The editor clears its own subscriber list as it goes.
  if (FDiagram && AComponent == static_cast<TComponent*>(FDiagram)) FDiagram = nullptr;
  // The list is being destroyed, so its links are not removed here.
  if (FImages && AComponent == static_cast<TComponent*>(FImages)) FImages = nullptr;
}

void TDiagramToolBar::DiagramNotify(uint8_t AKind) {
  // Only dnRefresh rebuilds; other notices are ignored.
  if (AKind == dnRefresh) Rebuild();
}

void TDiagramToolBar::showEvent(QShowEvent* Event) {
  // Only the first show rebuilds and sizes the bar, since earlier ButtonSize and Align changes
  // skipped UpdateExtent.
  if (!FShown) {
    FShown = true;
    Rebuild();
    UpdateExtent();
  }
  QWidget::showEvent(Event);
}

void TDiagramToolBar::UpdateExtent() {
  // 29 at ratio 1.5 gives qRound(43.5) = 44.
  const int Extent = qRound(FButtonSize * Ratio());
  // The limits on the other axis are reset first, so switching from top to left does not keep a
  // fixed height.
  if (FAlign == alLeft || FAlign == alRight) {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setFixedWidth(Extent);
  } else {
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setFixedHeight(Extent);
  }
}

// ---------------------------------------------------------------- actions

void TDiagramToolBar::DestroyActions() {
  // Buttons hold their actions: they go first.
  DestroyButtons();
  // FActions is empty while the old actions are deleted. clear() makes sure the moved-from vector
  // is empty.
  const auto List = std::move(FActions);
  FActions.clear();
  for (TDiagramAction* A : List) delete A;
}

void TDiagramToolBar::RecreateActions() {
  DestroyActions();
  // The order of these pushes is what Rebuild relies on when it takes FActions[0], FActions[1] and
  // FActions[I + 2].
  auto* Cancel = new TDiagramCancelInsert(this);
  Cancel->SetDiagram(FDiagram);
  FActions.push_back(Cancel);
  auto* Delete = new TDiagramDelete(this);
  Delete->SetDiagram(FDiagram);
  FActions.push_back(Delete);
  TRegDControls* R = DControlRegistry();
  for (int I = 0; I < R->Count(); ++I) {
    const TRegDControl* Entry = R->Items(I);
    TDiagramAction* A;
    // In connection mode every entry, block or line, gets a connection action. Rebuild's kind
    // filter decides which ones get buttons.
    if (FMode == tmConnections) {
      auto* C = new TDiagramConnectionId(this);
      C->SetConnectionLineID(Entry->DControlID());
      A = C;
    } else {
      auto* Insert = new TDiagramInsertBlock(this);
      Insert->SetDControlID(Entry->DControlID());
      Insert->SetKeepInsertingMode(FKeepInsertingMode);
      A = Insert;
    }
    // Stored as a dynamic Qt property, readable through property("category").
    A->setProperty("category", Entry->Category());
    A->SetHint(Entry->Caption());
    A->SetDiagram(FDiagram);
    FActions.push_back(A);
  }
}

// ---------------------------------------------------------------- buttons

void TDiagramToolBar::DestroyButtons() {
  // Clears the list before deleting, as DestroyActions does.
  const auto List = std::move(FButtonList);
  FButtonList.clear();
  for (QToolButton* B : List) delete B;
}

QToolButton* TDiagramToolBar::AddButton(TDiagramAction* AAction, const QString& AName, int AOffset,
                                        const QString& AID, const TClassInfo* AClass) {
  // A child of the bar, so move() positions it in the bar's coordinates.
  auto* B = new QToolButton(this);
  B->setObjectName(AName);
  B->setAutoRaise(FFlatButtons);
  B->setFocusPolicy(Qt::NoFocus);
  // The icon is set on the action, so every widget bound to that action shows it.
  AAction->setIcon(ButtonImage(AID, AClass));
  B->setDefaultAction(AAction);
  // The icon stays 24 logical pixels whatever ButtonSize is.
  B->setIconSize(QSize(GlyphSize, GlyphSize));
  B->setToolButtonStyle(Qt::ToolButtonIconOnly);
  B->setFixedSize(FButtonSize, FButtonSize);
  // Offsets run down the bar for side alignments and across it otherwise.
  if (FAlign == alLeft || FAlign == alRight)
    B->move(0, AOffset);
  else
    B->move(AOffset, 0);
  // Children added to an already visible widget stay hidden until shown.
  B->show();
  FButtonList.push_back(B);
  return B;
}

void TDiagramToolBar::Rebuild() {
  TRegDControls* R = DControlRegistry();
  // Two fixed actions plus one per registry entry. Any count mismatch, including the empty list
  // left by DestroyActions, remakes them.
  if (ActionCount() != R->Count() + 2) RecreateActions();
  DestroyButtons();
  int N = 0;
  // Delete, when present, sits at offset 0, and CancelInsert follows it.
  if (HasButton(FButtons, dbDelete)) {
    AddButton(FActions[1], QStringLiteral("Delete"), 0, QStringLiteral("Delete"),
              &TdgDiagram::StaticClassInfo());
    N = 1;
  }
  if (HasButton(FButtons, dbCancelInsert)) {
    // With size 29, the second button starts at 29 + 4 = 33.
    AddButton(FActions[0], QStringLiteral("CancelInsert"), N > 0 ? FButtonSize + Spacing : 0,
              QStringLiteral("CancelInsert"), &TdgDiagram::StaticClassInfo());
    ++N;
  }
  if (HasButton(FButtons, dbBlocks) || HasButton(FButtons, dbLines)) {
    for (int I = 0; I < R->Count(); ++I) {
      const TRegDControl* Entry = R->Items(I);
      const TClassInfo* Class = Entry->DControlClass();
      // An empty category accepts every entry. Otherwise case is ignored, so "flowchart" matches
      // "Flowchart".
      const bool CategoryOk =
          FCategory.isEmpty() || FCategory.compare(Entry->Category(), Qt::CaseInsensitive) == 0;
      // A class that is neither a block nor a line never gets a button.
      const bool KindOk = (HasButton(FButtons, dbBlocks) &&
                           ClassInheritsFrom(Class, TCustomDiagramBlock::StaticClassInfo())) ||
                          (HasButton(FButtons, dbLines) &&
                           ClassInheritsFrom(Class, TCustomDiagramLine::StaticClassInfo()));
      if (!CategoryOk || !KindOk) continue;
      // The action index follows registry index I, but the offset follows N, the number of buttons
      // placed. At size 29 with both fixed buttons, the next starts at 2 × 29 + 2 × 4 = 66.
      AddButton(FActions[static_cast<size_t>(I) + 2], QString(),
                qRound(N * double(FButtonSize) + N * double(Spacing)), Entry->DControlID(), Class);
      ++N;
    }
  }
  // Fresh buttons show their states at once, not at the next idle moment.
  for (TDiagramAction* A : FActions) A->Update();
}

QIcon TDiagramToolBar::ButtonImage(const QString& AID, const TClassInfo* AClass) const {
  // Drawn glyphs use the widget's device ratio, whereas list images use the editor's Ratio.
  const qreal Dpr = devicePixelRatioF();
  int Index = -1;
  // Index stays -1 without a handler or when it picks nothing, and then the list is skipped.
  if (OnGetImageIndex) OnGetImageIndex(AID, Index);
  if (FImages && Index >= 0 && Index < FImages->Count()) {
    const double Ratio = this->Ratio();
    // A 24 × 24 list at ratio 2 is redrawn into 48 × 48.
    QPixmap P(qRound(FImages->Width() * Ratio), qRound(FImages->Height() * Ratio));
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.drawPixmap(P.rect(), FImages->Items(Index));
    G.end();
    return IconFromGlyph(P);
  }
  const TRegDControl* Entry = DControlRegistry()->FindByID(AID);
  // A registry glyph is used only when the entry asks for it and has a non-empty graphic.
  if (Entry && Entry->UseGlyph() && !Entry->Glyph()->Empty() && Entry->Glyph()->Graphic())
    return IconFromGlyph(QPixmap::fromImage(Entry->Glyph()->Graphic()->Image()));
  // The fixed identifiers fall back to drawn glyphs. Delete gets an explicit grey cross for its
  // disabled state.
  if (AID == QLatin1String("Delete")) {
    QIcon Icon;
    Icon.addPixmap(CrossGlyph(Dpr, true), QIcon::Normal);
    Icon.addPixmap(CrossGlyph(Dpr, false), QIcon::Disabled);
    return Icon;
  }
  if (AID == QLatin1String("CancelInsert")) return QIcon(ArrowGlyph(Dpr));
  // Any other identifier, unknown ones included, is drawn from its class.
  return QIcon(ClassImage(AClass, GlyphSize, Dpr));
}

QPixmap TDiagramToolBar::ClassImage(const TClassInfo* AClass, int ASize, qreal ARatio) {
  QPixmap Result = EmptyGlyph(ASize, ARatio);
  // Classes that cannot be created are shown as a plain block.
  std::unique_ptr<TComponent> Made(CreateComponent(AClass, nullptr));
  // A result that is not a TDiagramControl, null included, is replaced. reset() deletes the first
  // instance, and Made deletes the last on every return.
  if (!dynamic_cast<TDiagramControl*>(Made.get()))
    Made.reset(CreateComponent(&TDiagramBlock::StaticClassInfo(), nullptr));
  auto* C = dynamic_cast<TDiagramControl*>(Made.get());
  // If even the fallback fails, the cleared glyph is returned.
  if (!C) return Result;
  // S is the side in device pixels. At ASize 24 and ratio 2, S is 48 and At(3) is 6.
  const double S = ASize * ARatio;
  // Margins in logical pixels, scaled with the image.
  auto At = [S, ASize](double V) { return V * S / ASize; };
  if (auto* Line = dynamic_cast<TCustomDiagramLine*>(C)) {
    TStretchHandles* H = Line->Handles();
    // Two end handles, at ratio 1 (3, 20) and (20, 4): the line runs from lower left to upper
    // right.
    H->BeginUpdate();
    H->Clear();
    H->Add(At(3), At(ASize - 4), crSizeNWSE, 0, hsSize);
    H->Add(At(ASize - 4), At(4), crSizeNWSE, 0, hsSize);
    H->EndUpdate();
    // Arcs, curves and side lines shape their middle handles between the ends.
    Line->RecalcHandles();
  }
  // Only an empty polygon gets the sample figure; vertices already set by the class are kept.
  if (auto* Polygon = dynamic_cast<TCustomPolygonBlock*>(C);
      Polygon && Polygon->Polygon()->Count() == 0)
    // A new polygon has no vertices yet: a sample figure.
    Polygon->Polygon()->SetPoints({{10, 0}, {100, 30}, {80, 100}, {0, 70}});
  // Painted in device pixels. The ratio is set only on the final pixmap.
  QImage Img(qRound(S), qRound(S), QImage::Format_ARGB32_Premultiplied);
  Img.fill(Qt::transparent);
  TCanvas Canvas;
  // If painting cannot begin, the image stays transparent and the letter below is drawn.
  if (Canvas.BeginPaint(&Img)) {
    // A block outside any diagram draws through the classic canvas only.
    if (auto* Block = dynamic_cast<TCustomDiagramBlock*>(C))
      Block->DrawBlockInCanvas(&Canvas, TRect{qRound(At(3)), qRound(At(5)), qRound(At(ASize - 3)),
                                              qRound(At(ASize - 5))});
    else
      C->PaintControl(&Canvas, nullptr);
    Canvas.EndPaint();
  }
  if (Blank(Img)) {
    // A class that draws nothing of its own (a text block): a letter.
    QPainter G(&Img);
    G.setRenderHint(QPainter::TextAntialiasing);
    QFont Font(QStringLiteral("Serif"));
    // 18 logical pixels, so 36 at ratio 2.
    Font.setPixelSize(qRound(At(18)));
    Font.setBold(true);
    G.setFont(Font);
    G.setPen(Qt::black);
    G.drawText(QRectF(0, 0, S, S), Qt::AlignCenter, QStringLiteral("T"));
  }
  Result = QPixmap::fromImage(Img);
  // Makes the S-pixel image count as ASize logical pixels.
  Result.setDevicePixelRatio(ARatio);
  return Result;
}
