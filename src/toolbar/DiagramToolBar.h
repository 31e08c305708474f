// A bar of buttons bound to one editor: Delete, CancelInsert and one button
// per registered control class (blocks, lines, or both; optionally one
// category). Each button runs an action of its own (DiagramActions.h) and
// shows its enabled and checked states. The buttons are built again whenever
// a setting that shapes them changes and when the editor refreshes its
// toolbars (TdgDiagram::RefreshToolbars).
#pragma once

#include "editor/dgDiagram.h"
#include "platform/Classes.h"
#include "toolbar/DiagramActions.h"

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QToolButton;

enum TToolbarMode { tmObjects, tmConnections };
enum TDiagramBarButton { dbBlocks, dbCancelInsert, dbDelete, dbLines };
using TDiagramBarButtons = uint8_t;  // bit i stands for TDiagramBarButton i
constexpr TDiagramBarButtons AllBarButtons = 0x0F;
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
const TEnumInfo& ToolbarModeInfo();
const TEnumInfo& DiagramBarButtonInfo();
const TEnumInfo& AlignInfo();

// A list of images of one size that tells its users when it changes.
class TImageList : public TComponent {
  T_CLASS(TImageList)
 public:
  explicit TImageList(TComponent* AOwner = nullptr, int AWidth = 24, int AHeight = 24);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return static_cast<int>(FImages.size()); }
  const QPixmap& Items(int Index) const { return FImages.at(static_cast<size_t>(Index)); }
  // Scaled to the list's size.
  int Add(const QPixmap& AImage);
  void Clear();
  // A change link: called after every change; remove it before going away.
  void RegisterChanges(void* AKey, std::function<void()> AOnChange);
  void UnRegisterChanges(void* AKey);

 private:
  void Changed();
  int FWidth;
  int FHeight;
  std::vector<QPixmap> FImages;
  std::vector<std::pair<void*, std::function<void()>>> FLinks;
};

using TDTGetImageIndexEvent = std::function<void(const QString& ABlockID, int& AIdx)>;

class TDiagramToolBar : public QWidget, public TComponent, public IDiagramSubscriber {
  T_CLASS(TDiagramToolBar)
 public:
  explicit TDiagramToolBar(TComponent* AOwner = nullptr, QWidget* AParent = nullptr);
  ~TDiagramToolBar() override;

  // Every assignment binds anew: subscribes, recreates the actions, rebuilds.
  TdgDiagram* Diagram() const { return FDiagram; }
  void SetDiagram(TdgDiagram* Value);
  TToolbarMode Mode() const { return FMode; }
  void SetMode(TToolbarMode Value);
  // tmObjects always shows dbBlocks, tmConnections never.
  TDiagramBarButtons Buttons() const { return FButtons; }
  void SetButtons(TDiagramBarButtons Value);
  const QString& Category() const { return FCategory; }
  void SetCategory(const QString& Value);
  TKeepInsertingMode KeepInsertingMode() const { return FKeepInsertingMode; }
  void SetKeepInsertingMode(TKeepInsertingMode Value);
  int ButtonSize() const { return FButtonSize; }
  void SetButtonSize(int Value);
  bool FlatButtons() const { return FFlatButtons; }
  void SetFlatButtons(bool Value);
  // alLeft and alRight stack the buttons from the top.
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value);
  // May pick an image of Images for an identifier ("Delete", "CancelInsert"
  // or a registry identifier); AIdx enters as -1.
  TDTGetImageIndexEvent OnGetImageIndex;

  void Rebuild();
  void DiagramNotify(uint8_t AKind) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Index 0 cancels inserting, 1 deletes, 2 + i belongs to registry entry i.
  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TDiagramAction* Actions(int Index) const { return FActions.at(static_cast<size_t>(Index)); }
  // In placement order.
  int ButtonCount() const { return static_cast<int>(FButtonList.size()); }
  QToolButton* ButtonAt(int Index) const { return FButtonList.at(static_cast<size_t>(Index)); }
  // The gap between buttons, in pixels.
  static constexpr int Spacing = 4;

  // What a button shows for an identifier and a class: from OnGetImageIndex
  // and Images, a registry glyph, or drawn here.
  QIcon ButtonImage(const QString& AID, const TClassInfo* AClass) const;
  // A small instance of AClass, painted into ASize × ASize logical pixels.
  static QPixmap ClassImage(const TClassInfo* AClass, int ASize, qreal ARatio);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void RecreateActions();
  void DestroyActions();
  void DestroyButtons();
  void AdjustButtons();
  void UpdateExtent();
  QToolButton* AddButton(TDiagramAction* AAction, const QString& AName, int AOffset,
                         const QString& AID, const TClassInfo* AClass);
  double Ratio() const;

  TdgDiagram* FDiagram = nullptr;
  TToolbarMode FMode = tmObjects;
  TDiagramBarButtons FButtons = AllBarButtons;
  QString FCategory;
  TKeepInsertingMode FKeepInsertingMode = kmNever;
  int FButtonSize = 29;
  bool FFlatButtons = true;
  TAlign FAlign = alTop;
  TImageList* FImages = nullptr;
  std::vector<TDiagramAction*> FActions;
  std::vector<QToolButton*> FButtonList;
  bool FShown = false;
};
