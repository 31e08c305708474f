/*
 * Base Execute always raises EAbstractError; DoApplyNodes fires OnApplyNodes only when one is set.
 */
#include "layout/DiagramLayout.h"

void TDiagramLayout::Execute(TLayoutArea* Area) {
  throw EAbstractError(QStringLiteral("Abstract Error"));
}

void TDiagramLayout::DoApplyNodes(TLayoutArea* Area) {
  if (OnApplyNodes) OnApplyNodes(this, Area);
}
