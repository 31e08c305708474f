// TdgDiagram: automatic layout through an executer made for the call.
#include "editor/dgDiagram.h"
#include "layout/LayoutExecuter.h"

void TdgDiagram::ApplyLayout(TDiagramLayout* Layout) {
  TDiagramLayoutExecuter Executer(this);
  Executer.ApplyLayout(Layout);
}
