/*
 * Keeps the process-wide list of insertable control classes and the lookups the editor uses on it.
 * DControlRegistry builds the list on first call and fills it through RegisterBuiltInControls,
 * whose calls go back through RegisterControlClass and so through DControlRegistry again.
 * RegisterControlClass finds an entry by identifier, ignoring case, or appends one, and also
 * registers the class by name when it is not yet known. The remaining free functions are
 * null-checked wrappers around class info.
 */
#include "toolbar/ControlRegistry.h"

#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LineKinds.h"
#include "model/PolygonBlock.h"
#include "model/TextBlock.h"
#include "platform/Pictures.h"
#include "toolbar/FlowchartControls.h"

namespace {

// Classes registered without an identifier or caption are listed under their class name.
void RegisterBuiltInControls() {
  // Toolbars show the entries in this order.
  RegisterControlClass(&TDiagramBlock::StaticClassInfo());
  RegisterControlClass(&TDiagramLineJoin::StaticClassInfo());
  RegisterControlClass(&TTextBlock::StaticClassInfo(), QString(), QStringLiteral("Text"));
  RegisterControlClass(&TDiagramLine::StaticClassInfo(), QString(), QStringLiteral("Line"),
                       QStringLiteral("Lines"));
  RegisterControlClass(&TDiagramSideLine::StaticClassInfo(), QString(),
                       QStringLiteral("Side line"), QStringLiteral("Lines"));
  RegisterControlClass(&TDiagramPolyLine::StaticClassInfo(), QString(),
                       QStringLiteral("Poly line"), QStringLiteral("Lines"));
  RegisterControlClass(&TPolygonBlock::StaticClassInfo(), QString(), QStringLiteral("Polygon"));
  RegisterControlClass(&TDiagramArc::StaticClassInfo(), QString(), QStringLiteral("Arc"),
                       QStringLiteral("Lines"));
  RegisterControlClass(&TDiagramBezier::StaticClassInfo(), QString(), QStringLiteral("Bezier"),
                       QStringLiteral("Lines"));
  RegisterFlowchartControls();
}

}  // namespace

// ---------------------------------------------------------------- TRegDControl

const TClassInfo& TRegDControl::StaticClassInfo() {
  // Items of this class can be created by the collection, which Add relies on.
  static const TClassInfo Info =
      TClassBuilder<TRegDControl>("TRegDControl", &TCollectionItem::StaticClassInfo())
          .CreatableItem()
          .Build();
  return Info;
}

TRegDControl::TRegDControl(TCollection* ACollection)
    : TCollectionItem(ACollection), FGlyph(std::make_unique<TPicture>()) {}

TRegDControl::~TRegDControl() = default;

void TRegDControl::SetGlyph(const TPicture* Value) {
  // The picture is copied into the entry's own glyph; the caller keeps Value.
  FGlyph->Assign(Value);
}

// ---------------------------------------------------------------- TRegDControls

const TClassInfo& TRegDControls::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TRegDControls>("TRegDControls", &TOwnedCollection::StaticClassInfo()).Build();
  return Info;
}

// Items of the collection are TRegDControl, which lets Add and Items cast.
TRegDControls::TRegDControls() : TOwnedCollection(nullptr, TRegDControl::StaticClassInfo()) {}

TRegDControl* TRegDControls::Add() {
  return static_cast<TRegDControl*>(TCollection::Add());
}

TRegDControl* TRegDControls::Items(int Index) const {
  return static_cast<TRegDControl*>(TCollection::Items(Index));
}

TRegDControl* TRegDControls::FindByID(const QString& ADControlID) const {
  // A linear scan, so with duplicate identifiers the earliest entry wins.
  for (int I = 0; I < Count(); ++I) {
    TRegDControl* R = Items(I);
    if (R->DControlID().compare(ADControlID, Qt::CaseInsensitive) == 0) return R;
  }
  return nullptr;
}

// ---------------------------------------------------------------- free functions

TRegDControls* DControlRegistry() {
  // Built before anything is registered, so that RegisterBuiltInControls
  // finds it; destroyed at exit with its entries and their glyphs.
  static std::unique_ptr<TRegDControls> Registry;
  if (!Registry) {
    // The pointer is set before the built-ins are registered, so their calls find it and do not
    // start a second registry.
    Registry = std::make_unique<TRegDControls>();
    RegisterBuiltInControls();
  }
  return Registry.get();
}

void RegisterControlClass(const TClassInfo* AClass, const QString& ADControlID,
                          const QString& ACaption, const QString& ACategory) {
  if (!AClass) return;
  // An empty identifier falls back to the class name, and an empty caption to the identifier.
  const QString ID = ADControlID.isEmpty() ? AClass->Name : ADControlID;
  const QString Caption = ACaption.isEmpty() ? ID : ACaption;
  TRegDControls* Registry = DControlRegistry();
  TRegDControl* Entry = Registry->FindByID(ID);
  // An existing entry keeps its position and glyph; only identifier, class, caption and category
  // are rewritten.
  if (!Entry) Entry = Registry->Add();
  Entry->SetDControlID(ID);
  Entry->SetDControlClass(AClass);
  Entry->SetCaption(Caption);
  Entry->SetCategory(ACategory);
  // Registering by name only once leaves an earlier registration of the same name in place.
  if (!FindClassInfo(AClass->Name)) RegisterClass(*AClass);
}

bool ClassInheritsFrom(const TClassInfo* AClass, const TClassInfo& AAncestor) {
  return AClass && AClass->InheritsFrom(&AAncestor);
}

TComponent* CreateComponent(const TClassInfo* AClass, TComponent* AOwner) {
  // Classes without a factory give null instead of a component.
  return AClass && AClass->CreateComponent ? AClass->CreateComponent(AOwner) : nullptr;
}

const QString& DiagramClipboardFormat() {
  // X11 and Wayland clipboards carry MIME types; nothing to register beyond
  // fixing the name once.
  static const QString Format = QStringLiteral("application/x-morvelt");
  return Format;
}
