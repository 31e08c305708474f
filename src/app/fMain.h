// The main window: the diagram toolbar, the diagram editor and a side panel
// with a report memo and three commands.
#pragma once

#include "platform/Classes.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QFrame;
class TdgDiagram;
class TDiagramBlock;
class TDiagramControl;
class TCustomDiagramBlock;
class TDiagramToolBar;
class TDiagramContextMenu;

class TForm1 : public QWidget, public TComponent {
  T_CLASS(TForm1)
 public:
  explicit TForm1(TComponent* AOwner = nullptr, QWidget* AParent = nullptr);
  ~TForm1() override;

  // Children. DiagramToolBar1 and dgDiagram1 are components owned by the
  // window; the others are Qt children of the window.
  TDiagramToolBar* DiagramToolBar1 = nullptr;
  TdgDiagram* dgDiagram1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QFrame* Panel1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  // The editor's right-click menu (a Qt child of the window).
  TDiagramContextMenu* ContextMenu = nullptr;

  // The sample blocks; cleared when the block is destroyed.
  TDiagramBlock* AnchorBlock() const { return FAnchorBlock; }
  void SetAnchorBlock(TDiagramBlock* Value);
  TDiagramBlock* CleanBlock() const { return FCleanBlock; }
  void SetCleanBlock(TDiagramBlock* Value);

  // Event handlers.
  void dgDiagram1InsertDControl(TPersistent* Sender, TDiagramControl* ADControl);
  void dgDiagram1DControlDblClick(TPersistent* Sender, TDiagramControl* ADControl);
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void Button3Click(QObject* Sender);

  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- files and undo (Ctrl+S, Ctrl+O, Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z)
  // The file last opened or saved; empty for a new diagram and after a
  // failed open (so that a save never overwrites a file with what is left).
  const QString& FileName() const { return FFileName; }
  // Saves to FileName, asking for a name when there is none; false when
  // nothing was saved.
  bool SaveDiagram();
  bool SaveDiagramAs(const QString& AFileName);
  // Asks for a file and opens it; false when cancelled or it failed.
  bool OpenDiagram();
  bool OpenDiagram(const QString& AFileName);
  // Opens the file named by the first argument after the program's, if any.
  void OpenCommandLine(const QStringList& AArguments);
  // Asks for a file name, for saving or for opening; empty when cancelled.
  // By default the file dialogs.
  std::function<QString(bool ASave)> ChooseFileName;
  // Tells the user that a file could not be saved or opened; by default a
  // message box.
  std::function<void(const QString& AMessage)> ShowFileError;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // Appends the block's connections to Memo1: a heading, one line per line
  // end anchored to one of its link points, and "---".
  void ListBlockLinks(TCustomDiagramBlock* ABlock);
  void SetSampleBlock(TDiagramBlock*& Field, TDiagramBlock* Value);

  TDiagramBlock* FAnchorBlock = nullptr;
  TDiagramBlock* FCleanBlock = nullptr;
  bool FPlaced = false;
  QString FFileName;
  void CreateFileShortcuts();
  // Ctrl+P prints, Ctrl+Shift+P previews, Ctrl+Alt+P edits the page settings.
  void CreatePrintShortcuts();
};
