// The editor's context menu in the program's window: editing commands, the
// stacking order, the automatic layouts, what the view shows (rulers, grid,
// page lines), page settings, preview and printing, and picture export. A right click on the editor
// (which first selects the control under the pointer) opens it.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QMenu;
class QWidget;
class TdgDiagram;
class TDiagramLayout;

class TDiagramContextMenu : public QObject {
 public:
  // Takes over ADiagram's context menu requests.
  explicit TDiagramContextMenu(TdgDiagram* ADiagram, QObject* AParent = nullptr);

  // A new menu for the editor's state now, owned by the caller.
  QMenu* CreateMenu(QWidget* AParent = nullptr);
  // Shows a new menu at a screen position; it goes when it closes.
  void Popup(QPoint AGlobalPos);
  // The menu shown last, while it is open.
  QMenu* OpenMenu() const;

  // Lays out the diagram and records the undo state "layout"; a failure is
  // told through ShowError and changes nothing. False on failure.
  bool ApplyLayout(TDiagramLayout* ALayout);
  // Exports the diagram to the file ChooseExportFile names, in the format of
  // its extension; false when none was chosen or the export failed (told
  // through ShowError).
  bool ExportPicture();
  // By default a file dialog; an empty name cancels.
  std::function<QString()> ChooseExportFile;
  // By default a message box.
  std::function<void(const QString& AMessage)> ShowError;

 private:
  // The "View" submenu: check entries for the rulers, the grid, snapping and
  // the page lines; page settings, preview and print.
  void AddViewMenu(QMenu* AMenu);
  // A failing page setup, preview or print job is told through ShowError.
  void RunPrintCommand(const std::function<void()>& ARun);

  TdgDiagram* FDiagram;
  QMenu* FOpenMenu = nullptr;
};
