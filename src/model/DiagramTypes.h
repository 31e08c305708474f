// Enumerations that the editor and its controls both use; the editor's
// header includes this one.
#pragma once

struct TEnumInfo;

enum TDiagramControlFilter { cfAll, cfIgnoreMembers, cfIgnoreGroups, cfIgnoreAsMembers };
enum TDiagramSelectionMode { slmMultiple, slmGroup };
enum TDiagramDesignMode { ddmEditable, ddmNonEditable };
enum TDiagramHandlesStyle { hsClassic, hsVisio };
enum TPaintStyle { psScreen, psPreview, psPrint, psBitmap };

const TEnumInfo& DiagramSelectionModeInfo();
const TEnumInfo& DiagramHandlesStyleInfo();
