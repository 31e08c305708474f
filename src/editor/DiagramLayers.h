// Named layers of a diagram: controls on a layer show and can be edited only
// as the layer allows.
#pragma once

#include "platform/Classes.h"

class TdgDiagram;

class TDiagramLayer : public TCollectionItem {
  T_CLASS(TDiagramLayer)
 public:
  explicit TDiagramLayer(TCollection* ACollection);
  // Detaches every control from the layer first.
  ~TDiagramLayer() override;

  TdgDiagram* Diagram() const;
  const QString& LayerName() const { return FLayerName; }
  void SetLayerName(const QString& Value);
  bool Visible() const { return FVisible; }
  // Hiding unselects the controls that are no longer shown.
  void SetVisible(bool Value);
  bool Editable() const { return FEditable; }
  void SetEditable(bool Value);

  void Assign(const TPersistent* Source) override;

 private:
  QString FLayerName;
  bool FVisible = true;
  bool FEditable = true;
};

class TDiagramLayers : public TOwnedCollection {
  T_CLASS(TDiagramLayers)
 public:
  explicit TDiagramLayers(TdgDiagram* ADiagram);
  ~TDiagramLayers() override;

  TdgDiagram* Diagram() const { return FDiagram; }
  TDiagramLayer* Items(int Index) const;
  // A layer named AName, or "Layer<n>" with the lowest free n when AName is empty.
  TDiagramLayer* Add(const QString& AName = QString());
  // Case-insensitive; none for an empty name.
  TDiagramLayer* FindByName(const QString& AName) const;

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TdgDiagram* FDiagram;
};
