#include "model/DiagramLine.h"

#include "editor/dgDiagram.h"

const TClassInfo& TCustomDiagramLine::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TCustomDiagramLine>("TCustomDiagramLine", &TDiagramControl::StaticClassInfo())
          .Build();
  return Info;
}

const TClassInfo& TDiagramLine::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramLine>("TDiagramLine", &TCustomDiagramLine::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

TCustomDiagramLine::TCustomDiagramLine(TComponent* AOwner) : TDiagramControl(AOwner) {}

TCustomDiagramLine::~TCustomDiagramLine() {
  Destroying();
  DetachFromDiagram();
}

void TCustomDiagramLine::DiagramChanged(TdgDiagram* AOld, TdgDiagram* ANew) {
  if (AOld) AOld->ExtractLink(this);
  if (ANew) ANew->InsertLink(this);
  TDiagramControl::DiagramChanged(AOld, ANew);
}
