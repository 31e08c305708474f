// Commands bound to one editor, on Qt's action framework: insert a control
// of a registered identifier, cancel an insertion, delete the selection,
// choose the line class of new connections. Buttons and menu items bound to
// an action mirror its enabled and checked states.
//
// Every action's Update runs whenever the application's event loop is about
// to wait for more events (the event dispatcher's aboutToBlock), that is
// once the events of a burst are handled; UpdateDiagramActions runs it on
// demand.
#pragma once

#include "platform/Classes.h"

#include <QAction>
#include <QString>

class TdgDiagram;

enum TKeepInsertingMode { kmNever, kmAlways, kmOnShiftPressed, kmLinesOnly };
const TEnumInfo& KeepInsertingModeInfo();

class TDiagramAction : public QAction, public TComponent {
  T_CLASS(TDiagramAction)
 public:
  explicit TDiagramAction(QObject* AParent = nullptr);
  ~TDiagramAction() override;

  // Cleared when the editor is destroyed.
  TdgDiagram* Diagram() const { return FDiagram; }
  void SetDiagram(TdgDiagram* Value);
  // The text shown as tooltip and status tip.
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& Value);

  // Sets the enabled and checked states from the editor.
  virtual void Update();
  // Performs the command; false when it did nothing. Triggering the action
  // calls it, then updates every action.
  virtual bool Execute() { return false; }

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TdgDiagram* FDiagram = nullptr;
};

// Runs Update on every diagram action there is.
void UpdateDiagramActions();

class TDiagramDelete : public TDiagramAction {
  T_CLASS(TDiagramDelete)
 public:
  explicit TDiagramDelete(QObject* AParent = nullptr);
  // Only while the editor has the input focus.
  bool OnlyFocused() const { return FOnlyFocused; }
  void SetOnlyFocused(bool Value) { FOnlyFocused = Value; }
  void Update() override;
  bool Execute() override;

 private:
  bool MayAct() const;
  bool FOnlyFocused = false;
};

class TDiagramInsertBlock : public TDiagramAction {
  T_CLASS(TDiagramInsertBlock)
 public:
  explicit TDiagramInsertBlock(QObject* AParent = nullptr);
  const QString& DControlID() const { return FDControlID; }
  void SetDControlID(const QString& Value) { FDControlID = Value; }
  TKeepInsertingMode KeepInsertingMode() const { return FKeepInsertingMode; }
  void SetKeepInsertingMode(TKeepInsertingMode Value) { FKeepInsertingMode = Value; }
  // Whether the editor goes on inserting after one control is placed, as
  // KeepInsertingMode decides now.
  bool KeepInserting() const;
  void Update() override;
  bool Execute() override;

 private:
  QString FDControlID;
  TKeepInsertingMode FKeepInsertingMode = kmNever;
};

class TDiagramCancelInsert : public TDiagramAction {
  T_CLASS(TDiagramCancelInsert)
 public:
  explicit TDiagramCancelInsert(QObject* AParent = nullptr);
  void Update() override;
  bool Execute() override;
};

class TDiagramConnectionId : public TDiagramAction {
  T_CLASS(TDiagramConnectionId)
 public:
  explicit TDiagramConnectionId(QObject* AParent = nullptr);
  const QString& ConnectionLineID() const { return FConnectionLineID; }
  void SetConnectionLineID(const QString& Value) { FConnectionLineID = Value; }
  void Update() override;
  // Chooses this line class for connections, or clears the choice when it
  // is the chosen one.
  bool Execute() override;

 private:
  QString FConnectionLineID;
};
