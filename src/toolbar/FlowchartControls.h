// Registration of the flowchart and database symbols.
#pragma once

// Enters the nine symbols in the category "Flowchart", in toolbar order.
// The control registry calls it once, after its built-in entries.
void RegisterFlowchartControls();
