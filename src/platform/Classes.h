// Persistent objects, components with owners and names, owned collections.
#pragma once

#include "platform/NameNumbers.h"
#include "platform/SysUtils.h"
#include "platform/TypInfo.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TFiler;
class TReader;
class TWriter;

// Called with every persistent object that is being destroyed, when set. The
// stream reader uses it to drop pending reference fixups of objects that died
// during a read.
extern void (*GPersistentDestroyHook)(TPersistent* Instance);

// Base of every object that can be copied with Assign and streamed.
class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent();

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo* ClassInfo() const { return &StaticClassInfo(); }
  QString ClassName() const { return ClassInfo()->Name; }
  bool InheritsFrom(const TClassInfo& Info) const { return ClassInfo()->InheritsFrom(&Info); }

  // Copies Source into this object. The default asks Source to AssignTo this
  // object and raises EConvertError when neither side knows how.
  virtual void Assign(const TPersistent* Source);
  // Declares custom (non-published) stream properties.
  virtual void DefineProperties(TFiler* Filer) {}
  // The object this one belongs to (a collection's owner, an item's collection).
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

// Object as T when its class is T's or descends from it, else null: a walk up
// the declared class chain, much cheaper than a dynamic_cast on paint paths.
// T must declare its class (T_CLASS), and every class derived from T must
// declare T's class among its ancestors. TBrush does not qualify: a block
// brush streams as a sibling of it.
template <class T>
const T* AsClass(const TPersistent* Object) {
  static_assert(std::is_same_v<decltype(&T::ClassInfo), const TClassInfo* (T::*)() const>,
                "T declares no class of its own");
  const T* As = Object && Object->InheritsFrom(T::StaticClassInfo()) ? static_cast<const T*>(Object)
                                                                     : nullptr;
  // Debug builds hold the class chain to the language's answer.
  Q_ASSERT(As == dynamic_cast<const T*>(Object));
  return As;
}
template <class T>
T* AsClass(TPersistent* Object) {
  return const_cast<T*>(AsClass<T>(static_cast<const TPersistent*>(Object)));
}

enum TComponentStateFlag : uint32_t {
  csLoading = 0x01,
  csReading = 0x02,
  csWriting = 0x04,
  csDestroying = 0x08,
  csDesigning = 0x10,
  csUpdating = 0x20,
  csFreeNotification = 0x40,
};
using TComponentState = uint32_t;

enum class TOperation { opInsert, opRemove };

// Takes Item out of List once, looking at the last entry first: lists of
// owned objects mostly lose their newest or oldest entry, and a deque loses
// either in constant time. False when Item is not there.
template <class L, class T>
bool EraseOnce(L& List, const T& Item) {
  if (List.empty()) return false;
  if (List.back() == Item) {
    List.pop_back();
    return true;
  }
  auto It = std::find(List.begin(), List.end(), Item);
  if (It == List.end()) return false;
  List.erase(It);
  return true;
}

// Rises with every rename of a component that does not itself mark what
// refers to it (RenameMarksReferrers): bytes written with component names in
// them may be stale once it moved.
uint64_t ComponentNamesEpoch();

// While one lives, renames leave the epoch alone: for a rename that is undone
// before anything reads the names (a host naming its owner for a write).
class TNamesEpochHold {
 public:
  TNamesEpochHold();
  ~TNamesEpochHold();
  TNamesEpochHold(const TNamesEpochHold&) = delete;
  TNamesEpochHold& operator=(const TNamesEpochHold&) = delete;
};

// A component has an owner that destroys it, a name that is unique among the
// owner's components (compared without regard to case), a Tag, a state and
// free notifications that let other objects drop references to it.
class TComponent : public TPersistent {
  T_CLASS(TComponent)
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const {
    return FComponents ? static_cast<int>(FComponents->size()) : 0;
  }
  TComponent* Components(int Index) const { return OwnedList().at(static_cast<size_t>(Index)); }
  int ComponentIndex() const;
  // The owned component of that name (case-insensitive), or null.
  TComponent* FindComponent(const QString& AName) const;
  // The numbers after each base among the owned components' case-folded
  // names: FindComponent(Base + N) finds one exactly when this records N.
  const TNameNumbers& NameNumbers() const;

  const QString& Name() const { return FName; }
  // Raises EComponentError "A component named %s already exists" on a clash
  // within the owner.
  virtual void SetName(const QString& NewName);
  int64_t Tag() const { return FTag; }
  void SetTag(int64_t Value) {
    if (Value == FTag) return;
    FTag = Value;
    TagChanged();
  }

  TComponentState ComponentState() const { return FComponentState; }
  bool IsLoading() const { return FComponentState & csLoading; }
  bool IsDestroying() const { return FComponentState & csDestroying; }
  bool IsDesigning() const { return FComponentState & csDesigning; }
  void SetDesigning(bool Value, bool IncludeOwned = true);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  // Sets csDestroying on this component and everything it owns.
  void Destroying();

  // AComponent gets Notification(this, opRemove) when this component is destroyed
  // (and the other way round: the link is mutual).
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Called on the owner and on free-notification subscribers.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

  // Streaming hooks.
  virtual void Loaded();
  virtual void ReadState(TReader* Reader);
  virtual void WriteState(TWriter* Writer);
  // Passes the components that are written as children of this one.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {}
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* Value) {}
  // Lets the owner veto a rename; the default checks uniqueness among siblings.
  virtual void ValidateRename(TComponent* AComponent, const QString& CurName,
                              const QString& NewName);

  // Component state changes made by the stream reader.
  void SetLoadingState() { FComponentState |= csLoading | csReading; }
  void ClearReadingState() { FComponentState &= ~csReading; }

  TPersistent* GetOwner() const override { return FOwner; }

 protected:
  // The stream writer and reader set csWriting and clear csLoading.
  friend class TReader;
  friend class TWriter;
  void SetComponentStateFlag(uint32_t Flag, bool On) {
    if (On)
      FComponentState |= Flag;
    else
      FComponentState &= ~Flag;
  }
  // Low-level rename without validation (used by hosts that rename temporarily).
  void ChangeName(const QString& NewName);
  // Called after every change of the name.
  virtual void NameChanged(const QString& OldName) {}
  // Called after every change of Tag.
  virtual void TagChanged() {}
  // True when NameChanged marks whatever names this component as changed;
  // else a rename moves ComponentNamesEpoch.
  virtual bool RenameMarksReferrers() const { return false; }

 private:
  void SetReference(bool Enable) {}
  void NameIndexRemove(TComponent* C);
  void NameIndexAdd(TComponent* C);

  TComponent* FOwner = nullptr;
  QString FName;
  int64_t FTag = 0;
  TComponentState FComponentState = 0;
  // Components leave from the back when the owner goes, from the front when
  // a list of them is cleared in order; both ends in constant time. Made on
  // the first insertion: most components own none, and even an empty deque
  // takes two allocations.
  std::unique_ptr<std::deque<TComponent*>> FComponents;
  const std::deque<TComponent*>& OwnedList() const {
    static const std::deque<TComponent*> None;
    return FComponents ? *FComponents : None;
  }
  QHash<QString, TComponent*> FNameIndex;  // case-folded name -> owned component
  mutable std::unique_ptr<TNameNumbers> FNameNumbers;  // FNameIndex's keys, once asked for
  std::vector<TComponent*> FFreeNotifies;
};

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// An item of an owned collection: it knows its collection and reports changes.
class TCollectionItem : public TPersistent {
  T_CLASS(TCollectionItem)
 public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  virtual void SetCollection(TCollection* Value);
  int Index() const;
  virtual void SetIndex(int Value);
  int ID() const { return FID; }
  virtual QString DisplayName() const { return ClassName(); }
  TPersistent* GetOwner() const override;

 protected:
  // Reports a change of this item (or of all items) to the collection.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

// A list of items that it owns. Items are created through the item class's
// factory, so a stream reader can create them by the collection alone.
class TCollection : public TPersistent {
  T_CLASS(TCollection)
 public:
  explicit TCollection(const TClassInfo& ItemClass);
  ~TCollection() override;

  const TClassInfo& ItemClass() const { return *FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int Index) const;  // raises EListError out of range
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  void Exchange(int Index1, int Index2);
  TCollectionItem* FindItemID(int ID) const;
  int IndexOf(const TCollectionItem* Item) const;

  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Replaces the items by copies of Source's items (same item class).
  void Assign(const TPersistent* Source) override;

 protected:
  friend class TCollectionItem;
  // Called when an item (null: the whole collection) changed, outside updates.
  virtual void Update(TCollectionItem* Item) {}
  // Called when an item enters or is about to leave.
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action) {}
  void Changed();

 private:
  void InsertItem(TCollectionItem* Item, int Index);
  void RemoveItem(TCollectionItem* Item);

  const TClassInfo* FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

// A collection that reports its owner (for name paths and change notification).
class TOwnedCollection : public TCollection {
  T_CLASS(TOwnedCollection)
 public:
  TOwnedCollection(TPersistent* AOwner, const TClassInfo& ItemClass)
      : TCollection(ItemClass), FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};
