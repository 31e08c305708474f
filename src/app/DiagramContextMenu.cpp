/*
 * Gives a diagram editor a right-click menu. The constructor switches the editor to custom context
 * menus and sends each request to Popup, which closes any menu still open and builds a fresh one
 * with CreateMenu. The enabled and checked states come from the editor at the moment the menu is
 * built. Layout, export and print commands catch Exception and pass the message to ShowError,
 * which defaults to a warning box. ChooseExportFile, when set, replaces the save dialog.
 */
#include "app/DiagramContextMenu.h"

#include "editor/DiagramSelection.h"
#include "editor/dgDiagram.h"
#include "editor/DiagramRuler.h"
#include "editor/PageLines.h"
#include "editor/SnapGrid.h"
#include "layout/GraphvizLayout.h"
#include "model/DiagramControl.h"
#include "platform/SysUtils.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <memory>

TDiagramContextMenu::TDiagramContextMenu(TdgDiagram* ADiagram, QObject* AParent)
    : QObject(AParent), FDiagram(ADiagram) {
  FDiagram->setContextMenuPolicy(Qt::CustomContextMenu);
  // The request gives a position relative to the editor; Popup takes a screen position.
  connect(FDiagram, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APos) { Popup(FDiagram->mapToGlobal(APos)); });
  // Every error path checks ShowError before calling it, so it may be cleared or replaced.
  ShowError = [this](const QString& AMessage) {
    QMessageBox::warning(FDiagram->window(), FDiagram->window()->windowTitle(), AMessage);
  };
}

QMenu* TDiagramContextMenu::CreateMenu(QWidget* AParent) {
  TdgDiagram* D = FDiagram;
  auto* Menu = new QMenu(AParent);
  // Handlers are connected with the menu as context object, so Qt drops each connection when the
  // menu is destroyed.
  auto Add = [Menu](QMenu* ATo, const QString& AText, bool AEnabled, auto AHandler) {
    QAction* A = ATo->addAction(AText);
    A->setEnabled(AEnabled);
    QObject::connect(A, &QAction::triggered, Menu, AHandler);
    return A;
  };
  // Delete, Select all, Group, Ungroup and Layout need the browsing mouse state; Bring to front
  // and Send to back need only a selection.
  const bool Browsing = D->MouseState() == msBrowsing;
  const bool AnySelected = D->SelectedCount() > 0;
  bool GroupSelected = false;
  // True when any selected top-level control is a group.
  for (TDiagramControl* C : D->Selection()->TopLevel()) GroupSelected |= C->IsGroup();

  Add(Menu, tr("Undo"), D->CanUndo(), [D] { D->Undo(); });
  Add(Menu, tr("Redo"), D->CanRedo(), [D] { D->Redo(); });
  Menu->addSeparator();
  Add(Menu, tr("Cut"), D->CanCopy(), [D] { D->CutToClipboard(); });
  Add(Menu, tr("Copy"), D->CanCopy(), [D] { D->CopyToClipboard(); });
  Add(Menu, tr("Paste"), D->CanPaste(), [D] { D->PasteFromClipboard(); });
  Add(Menu, tr("Delete"), Browsing && AnySelected, [D] { D->DeleteSelecteds(); });
  Add(Menu, tr("Select all"), Browsing && D->DControlCount() > 0, [D] { D->SelectAll(); });
  Menu->addSeparator();
  Add(Menu, tr("Group"), Browsing && D->Selection()->SeveralTopLevel(),
      [D] { D->GroupSelectedBlocks(); });
  Add(Menu, tr("Ungroup"), Browsing && GroupSelected, [D] { D->UngroupSelectedBlocks(); });
  Add(Menu, tr("Bring to front"), AnySelected, [D] { D->BringToFront(); });
  Add(Menu, tr("Send to back"), AnySelected, [D] { D->SendToBack(); });
  Menu->addSeparator();

  QMenu* Layouts = Menu->addMenu(tr("Layout"));
  // The submenu as a whole is disabled unless browsing with at least one block.
  Layouts->setEnabled(Browsing && D->BlockCount() > 0);
  // Each trigger makes a new layout from the factory, applies it, and the unique_ptr deletes it
  // when the handler returns.
  auto AddLayout = [&](const QString& AText, auto AMake) {
    Add(Layouts, AText, true, [this, AMake] {
      std::unique_ptr<TDiagramLayout> L = AMake();
      ApplyLayout(L.get());
    });
  };
  AddLayout(tr("Layered"), [] { return std::make_unique<TLayeredLayout>(); });
  AddLayout(tr("Layered left to right"), [] {
    auto L = std::make_unique<TLayeredLayout>();
    L->SetDirection(TLayeredLayout::ldLeftToRight);
    return L;
  });
  AddLayout(tr("Force-directed"), [] { return std::make_unique<TForceLayout>(); });
  AddLayout(tr("Circular"), [] { return std::make_unique<TCircularLayout>(); });
  AddLayout(tr("Radial"), [] { return std::make_unique<TRadialLayout>(); });
  AddViewMenu(Menu);
  Menu->addSeparator();
  Add(Menu, tr("Export picture..."), D->DControlCount() > 0, [this] { ExportPicture(); });
  return Menu;
}

void TDiagramContextMenu::AddViewMenu(QMenu* AMenu) {
  TdgDiagram* D = FDiagram;
  QMenu* View = AMenu->addMenu(tr("View"));
  // Each entry shows the editor's state when the menu is made and sets it
  // from the check the user gave it.
  auto Check = [View](const QString& AText, bool AChecked, std::function<void(bool)> ASet) {
    QAction* A = View->addAction(AText);
    A->setCheckable(true);
    A->setChecked(AChecked);
    // setChecked runs before the connection exists, so the initial state does not call the setter.
    QObject::connect(A, &QAction::toggled, View, std::move(ASet));
  };
  // Checked only when both rulers are visible; toggling sets both to the same state.
  Check(tr("Rulers"), D->TopRuler()->Visible() && D->LeftRuler()->Visible(), [D](bool AOn) {
    D->TopRuler()->SetVisible(AOn);
    D->LeftRuler()->SetVisible(AOn);
  });
  Check(tr("Grid"), D->SnapGrid()->Visible(), [D](bool AOn) { D->SnapGrid()->SetVisible(AOn); });
  Check(tr("Snap to grid"), D->SnapGrid()->Active(),
        [D](bool AOn) { D->SnapGrid()->SetActive(AOn); });
  Check(tr("Page lines"), D->PageLines()->Visible(),
        [D](bool AOn) { D->PageLines()->SetVisible(AOn); });
  View->addSeparator();
  auto Command = [this, View](const QString& AText, std::function<void()> ARun) {
    QAction* A = View->addAction(AText);
    // Print commands go through RunPrintCommand so an exception becomes a message instead of
    // escaping the slot.
    QObject::connect(A, &QAction::triggered, View, [this, ARun] { RunPrintCommand(ARun); });
  };
  Command(tr("Page settings..."), [D] { D->PageSetupDlg(); });
  Command(tr("Print preview..."), [D] { D->Preview(); });
  Command(tr("Print..."), [D] { D->Print(true); });
}

void TDiagramContextMenu::RunPrintCommand(const std::function<void()>& ARun) {
  try {
    ARun();
  } catch (const Exception& E) {
    if (ShowError) ShowError(E.Message());
  }
}

void TDiagramContextMenu::Popup(QPoint AGlobalPos) {
  // With WA_DeleteOnClose, closing the old menu deletes it later, after FOpenMenu already holds
  // the new menu; the destroyed handler clears FOpenMenu only while it still points at the menu
  // being destroyed.
  if (FOpenMenu) FOpenMenu->close();
  QMenu* Menu = CreateMenu(FDiagram);
  Menu->setAttribute(Qt::WA_DeleteOnClose);
  FOpenMenu = Menu;
  connect(Menu, &QObject::destroyed, this, [this, Menu] {
    if (FOpenMenu == Menu) FOpenMenu = nullptr;
  });
  Menu->popup(AGlobalPos);
}

// Null when no menu is open.
QMenu* TDiagramContextMenu::OpenMenu() const {
  return FOpenMenu;
}

bool TDiagramContextMenu::ApplyLayout(TDiagramLayout* ALayout) {
  try {
    FDiagram->ApplyLayout(ALayout);
  } catch (const Exception& E) {
    if (ShowError) ShowError(E.Message());
    return false;
  }
  // The undo entry is pushed only after the layout succeeded; a failure returns false and pushes
  // nothing.
  FDiagram->PushUndoStack(QStringLiteral("layout"));
  return true;
}

bool TDiagramContextMenu::ExportPicture() {
  const QString Name =
      ChooseExportFile ? ChooseExportFile()
                       : QFileDialog::getSaveFileName(
                             FDiagram->window(), tr("Export picture"), QString(),
                             tr("Pictures (*.png *.svg *.pdf *.emf *.wmf *.bmp);;All files (*)"));
  // An empty name, as from a cancelled dialog, exports nothing and returns false.
  if (Name.isEmpty()) return false;
  try {
    // The controls with a small border, in the format the name's extension gives.
    FDiagram->ExportToFile(Name, efAuto, esNetto);
  } catch (const Exception& E) {
    if (ShowError) ShowError(E.Message());
    return false;
  }
  return true;
}
