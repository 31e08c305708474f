/*
 * Defines a diagram's layers as collection items that find their diagram through the owning
 * TDiagramLayers. Setters on a layer report through Changed(false), and TDiagramLayers::Update
 * redraws the diagram while it has one. A layer being destroyed first calls its diagram's
 * LayerDestroying.
 */
#include "editor/DiagramLayers.h"

#include "editor/dgDiagram.h"
#include "platform/SysUtils.h"

// ---------------------------------------------------------------- TDiagramLayer

const TClassInfo& TDiagramLayer::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramLayer>("TDiagramLayer", &TCollectionItem::StaticClassInfo())
          .String("LayerName", &TDiagramLayer::LayerName, &TDiagramLayer::SetLayerName)
          .Bool("Visible", &TDiagramLayer::Visible, &TDiagramLayer::SetVisible, true)
          .Bool("Editable", &TDiagramLayer::Editable, &TDiagramLayer::SetEditable, true)
          .CreatableItem()
          .Build();
  return Info;
}

TDiagramLayer::TDiagramLayer(TCollection* ACollection) : TCollectionItem(ACollection) {}

TDiagramLayer::~TDiagramLayer() {
  if (TdgDiagram* D = Diagram()) D->LayerDestroying(this);
}

TdgDiagram* TDiagramLayer::Diagram() const {
  // A layer whose collection is not a TDiagramLayers has no diagram.
  auto* L = dynamic_cast<TDiagramLayers*>(Collection());
  return L ? L->Diagram() : nullptr;
}

void TDiagramLayer::SetLayerName(const QString& Value) {
  if (FLayerName == Value) return;
  FLayerName = Value;
  Changed(false);
}

void TDiagramLayer::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (TdgDiagram* D = Diagram()) D->UnselectHidden();
  Changed(false);
}

void TDiagramLayer::SetEditable(bool Value) {
  if (FEditable == Value) return;
  FEditable = Value;
  Changed(false);
}

void TDiagramLayer::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TDiagramLayer*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  SetLayerName(S->FLayerName);
  SetVisible(S->FVisible);
  SetEditable(S->FEditable);
}

// ---------------------------------------------------------------- TDiagramLayers

const TClassInfo& TDiagramLayers::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramLayers>("TDiagramLayers", &TOwnedCollection::StaticClassInfo()).Build();
  return Info;
}

TDiagramLayers::TDiagramLayers(TdgDiagram* ADiagram)
    : TOwnedCollection(ADiagram, TDiagramLayer::StaticClassInfo()), FDiagram(ADiagram) {}

TDiagramLayers::~TDiagramLayers() {
  BeginUpdate();  // never ended: the diagram is going away
  // With FDiagram null, the layers that Clear destroys find no diagram to notify, and Update does
  // not redraw.
  FDiagram = nullptr;
  Clear();
}

TDiagramLayer* TDiagramLayers::Items(int Index) const {
  return static_cast<TDiagramLayer*>(TCollection::Items(Index));
}

TDiagramLayer* TDiagramLayers::Add(const QString& AName) {
  QString Name = AName;
  // Example: with Layer1 and layer2 present, n runs 1, 2, 3 and the new layer is Layer3, because
  // FindByName ignores case. The empty check makes the loop run at least once.
  if (Name.isEmpty())
    for (int N = 1; Name.isEmpty() || FindByName(Name); ++N)
      Name = QStringLiteral("Layer%1").arg(N);
  auto* L = static_cast<TDiagramLayer*>(TCollection::Add());
  L->SetLayerName(Name);
  return L;
}

TDiagramLayer* TDiagramLayers::FindByName(const QString& AName) const {
  if (AName.isEmpty()) return nullptr;
  // This is a linear search that returns the first of several equally named layers.
  for (int I = 0; I < Count(); ++I)
    if (SameText(Items(I)->LayerName(), AName)) return Items(I);
  return nullptr;
}

// A change to any item redraws the whole diagram; Item is not used.
void TDiagramLayers::Update(TCollectionItem* Item) {
  if (FDiagram) FDiagram->Redraw();
}
