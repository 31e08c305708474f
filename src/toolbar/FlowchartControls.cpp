/*
 * Registers nine flowchart symbol classes with the control registry under the category
 * "Flowchart", each with a caption, so registry users such as toolbars can list them.
 */
#include "toolbar/FlowchartControls.h"

#include "model/FlowchartBlocks.h"
#include "toolbar/ControlRegistry.h"

void RegisterFlowchartControls() {
  const QString Category = QStringLiteral("Flowchart");
  const std::pair<const TClassInfo*, const char*> Symbols[] = {
      {&TFlowDecisionBlock::StaticClassInfo(), "Decision"},
      {&TFlowActionBlock::StaticClassInfo(), "Action"},
      {&TFlowTerminalBlock::StaticClassInfo(), "Terminal"},
      {&TFlowDataBlock::StaticClassInfo(), "Data"},
      {&TFlowDocumentBlock::StaticClassInfo(), "Document"},
      {&TFlowInputBlock::StaticClassInfo(), "Input"},
      {&TFlowCommentBlock::StaticClassInfo(), "Comment"},
      {&TFlowListBlock::StaticClassInfo(), "List"},
      {&TDatabaseBlock::StaticClassInfo(), "Database"},
  };
  // Registered in array order, with an empty QString as the second argument for each symbol.
  for (const auto& [Class, Caption] : Symbols)
    RegisterControlClass(Class, QString(), QString::fromLatin1(Caption), Category);
}
