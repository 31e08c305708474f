/*
 * Implements the runtime class metadata used for streaming, and the object model built on it.
 * Class infos live in a process-wide registry keyed by case-folded name. Property and ancestry
 * lookups walk the Parent chain. A component owns its children in a deque and indexes them by
 * case-folded name for FindComponent and rename checks. It also keeps mutual free-notification
 * links, which are dropped before its owned components are destroyed. Collections own their items:
 * an item enters or leaves through SetCollection, which calls InsertItem or RemoveItem, and change
 * reports reach Update only while the update count is zero.
 */
#include "platform/Classes.h"

#include "platform/ScopeGuard.h"

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------- metadata

TEnumInfo::TEnumInfo(QString ATypeName, std::initializer_list<const char*> ANames)
    : TypeName(std::move(ATypeName)) {
  for (const char* N : ANames) Names.append(QString::fromLatin1(N));
}

// Case-insensitive linear search. The ordinal is the position in the constructor's name list, so
// with names {"a","b"} the name "B" gives 1; an unknown name gives -1.
int TEnumInfo::ValueOf(const QString& Name) const {
  for (int I = 0; I < Names.size(); ++I)
    if (SameText(Names[I], Name)) return I;
  return -1;
}

QString TEnumInfo::NameOf(int Ordinal) const {
  // Out-of-range ordinals, negative ones included, give an empty string.
  return Ordinal >= 0 && Ordinal < Names.size() ? Names[Ordinal] : QString();
}

bool TPropInfo::IsWritable() const {
  // Class-kind properties need only the object getter; every kind not named here is judged by the
  // ordinal setter.
  switch (Kind) {
    case TPropKind::Class:
      return static_cast<bool>(GetObj);
    case TPropKind::Float:
      return static_cast<bool>(SetFloat);
    case TPropKind::String:
      return static_cast<bool>(SetStr);
    case TPropKind::Component:
      return static_cast<bool>(SetComp);
    default:
      return static_cast<bool>(SetOrd);
  }
}

bool TClassInfo::InheritsFrom(const TClassInfo* Other) const {
  // The walk starts at this class, so a class counts as inheriting from itself.
  for (const TClassInfo* C = this; C; C = C->Parent)
    if (C == Other) return true;
  return false;
}

const TPropInfo* TClassInfo::FindProp(const QString& PropName) const {
  // The own class is searched before its ancestors, so a descendant's property hides an ancestor's
  // property of the same name.
  for (const TClassInfo* C = this; C; C = C->Parent)
    for (const TPropInfo& P : C->Props)
      if (SameText(P.Name, PropName)) return &P;
  return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProps() const {
  std::vector<const TClassInfo*> Chain;
  for (const TClassInfo* C = this; C; C = C->Parent) Chain.push_back(C);
  std::vector<const TPropInfo*> Result;
  // Walks the collected chain from the root down, so ancestor properties come first, each class in
  // declaration order; same-named properties from different levels are all kept.
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
    for (const TPropInfo& P : (*It)->Props) Result.push_back(&P);
  return Result;
}

namespace {
QHash<QString, const TClassInfo*>& ClassRegistry() {
  // A function-local static is built on first use, so registrations made during static
  // initialization of other files find it ready.
  static QHash<QString, const TClassInfo*> Registry;
  return Registry;
}
}  // namespace

void RegisterClass(const TClassInfo& Info) {
  // A second class whose name folds to the same key replaces the first.
  ClassRegistry().insert(Info.Name.toCaseFolded(), &Info);
}

void UnRegisterClass(const TClassInfo& Info) {
  auto& R = ClassRegistry();
  auto It = R.find(Info.Name.toCaseFolded());
  // Erases only when the entry still points at this Info, so unregistering a replaced class leaves
  // the newer registration in place.
  if (It != R.end() && It.value() == &Info) R.erase(It);
}

const TClassInfo* FindClassInfo(const QString& Name) {
  return ClassRegistry().value(Name.toCaseFolded(), nullptr);
}

std::vector<const TClassInfo*> RegisteredClasses() {
  std::vector<const TClassInfo*> Result(ClassRegistry().cbegin(), ClassRegistry().cend());
  // Hash order is unspecified; sorting by QString's case-sensitive ordering gives a stable result.
  std::sort(Result.begin(), Result.end(),
            [](const TClassInfo* A, const TClassInfo* B) { return A->Name < B->Name; });
  return Result;
}

bool IsValidIdent(QStringView Name) {
  if (Name.isEmpty()) return false;
  for (qsizetype I = 0; I < Name.size(); ++I) {
    const QChar C = Name[I];
    const char16_t U = C.unicode();
    bool Ok;
    // ASCII letters and underscore are allowed anywhere, digits only after the first character;
    // non-ASCII letters are allowed anywhere, non-ASCII numbers only after the first. "Tag1"
    // passes, "1Tag" and "" fail.
    if (U < 0x80)
      Ok = (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || U == '_' ||
           (I > 0 && U >= '0' && U <= '9');
    else
      Ok = I > 0 ? C.isLetterOrNumber() : C.isLetter();
    if (!Ok) return false;
  }
  return true;
}

// ---------------------------------------------------------------- TPersistent

void (*GPersistentDestroyHook)(TPersistent*) = nullptr;

TPersistent::~TPersistent() {
  // Runs in the base destructor, after every derived destructor has finished, so the hook can use
  // the pointer only as an identity.
  if (GPersistentDestroyHook) GPersistentDestroyHook(this);
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo Info = TClassBuilder<TPersistent>("TPersistent", nullptr).Build();
  return Info;
}

void TPersistent::Assign(const TPersistent* Source) {
  // Double dispatch: the source decides whether it can copy itself into this object. A derived
  // Assign handles its own source types and falls back here.
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError(QStringLiteral("Cannot assign a nil to a %1").arg(ClassName()));
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  // Dest is dereferenced; Assign always passes a non-null this.
  throw EConvertError(
      QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), Dest->ClassName()));
}

// ---------------------------------------------------------------- TComponent

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TComponent>("TComponent", &TPersistent::StaticClassInfo())
          .Int64("Tag", &TComponent::Tag, &TComponent::SetTag, 0)
          .Build();
  return Info;
}

// A new component has no name yet, so joining the owner cannot clash.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Marks the whole owned tree as destroying before any notification goes out, so subscribers can
  // tell a dying tree apart.
  Destroying();
  // Tell every subscriber that this component goes away; each removes its link.
  while (!FFreeNotifies.empty()) {
    // Each link is popped here and its back-link removed before the subscriber is notified, so the
    // subscriber's handler finds no link to remove.
    TComponent* C = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& Other = C->FFreeNotifies;
    Other.erase(std::remove(Other.begin(), Other.end(), this), Other.end());
    C->Notification(this, TOperation::opRemove);
  }
  // Owned components go before this one leaves its owner, while the owner can still see them as
  // this component's children.
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& L = FOwner->OwnedList();
  auto It = std::find(L.begin(), L.end(), this);
  // Linear search of the owner's list; -1 when unowned.
  return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

TComponent* TComponent::FindComponent(const QString& AName) const {
  if (AName.isEmpty()) return nullptr;
  return FNameIndex.value(AName.toCaseFolded(), nullptr);
}

const TNameNumbers& TComponent::NameNumbers() const {
  // Built lazily from the existing keys. After that, NameIndexAdd and NameIndexRemove keep it in
  // step; it is mutable so this const getter can build it.
  if (!FNameNumbers) {
    FNameNumbers = std::make_unique<TNameNumbers>();
    for (auto It = FNameIndex.cbegin(); It != FNameIndex.cend(); ++It) FNameNumbers->Add(It.key());
  }
  return *FNameNumbers;
}

void TComponent::NameIndexAdd(TComponent* C) {
  if (C->FName.isEmpty()) return;
  const QString Key = C->FName.toCaseFolded();
  auto It = FNameIndex.find(Key);
  if (It != FNameIndex.end()) {
    // A key can already exist when ChangeName skips validation. The newer component takes the key,
    // and because the numbers record keys, not components, they stay as they are.
    It.value() = C;  // the key stays: so do its numbers
    return;
  }
  FNameIndex.insert(Key, C);
  if (FNameNumbers) FNameNumbers->Add(Key);
}

void TComponent::NameIndexRemove(TComponent* C) {
  if (C->FName.isEmpty()) return;
  const QString Key = C->FName.toCaseFolded();
  auto It = FNameIndex.find(Key);
  // Leaves the entry alone when another component holds this key, so removing a duplicate never
  // unindexes the holder.
  if (It == FNameIndex.end() || It.value() != C) return;
  FNameIndex.erase(It);
  if (FNameNumbers) FNameNumbers->Remove(Key);
}

void TComponent::ValidateRename(TComponent* AComponent, const QString& CurName,
                                const QString& NewName) {
  // A rename that changes only case passes. A null component means there is no owner to clash
  // within, so the default checks nothing.
  if (AComponent && !SameText(CurName, NewName) && FindComponent(NewName))
    throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

void TComponent::SetName(const QString& NewName) {
  if (FName == NewName) return;
  // Names are written into the text form and into reference paths: only
  // identifiers read back unchanged.
  if (!NewName.isEmpty() && !IsValidIdent(NewName))
    throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(NewName));
  // An unowned component validates against itself; the default does nothing there, but an override
  // may.
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  ChangeName(NewName);
}

namespace {
uint64_t GNamesEpoch = 0;
int GNamesEpochHolds = 0;
}  // namespace

uint64_t ComponentNamesEpoch() {
  return GNamesEpoch;
}

TNamesEpochHold::TNamesEpochHold() {
  ++GNamesEpochHolds;
}

TNamesEpochHold::~TNamesEpochHold() {
  --GNamesEpochHolds;
}

void TComponent::ChangeName(const QString& NewName) {
  if (FName == NewName) return;
  // The epoch moves only when no TNamesEpochHold is alive and the component does not mark its
  // referrers itself.
  if (GNamesEpochHolds == 0 && !RenameMarksReferrers()) ++GNamesEpoch;
  // The index entry is removed under the old key before the name changes and added under the new
  // key after; the reverse order would leave a stale key.
  if (FOwner) FOwner->NameIndexRemove(this);
  const QString OldName = std::exchange(FName, NewName);
  if (FOwner) FOwner->NameIndexAdd(this);
  NameChanged(OldName);
}

void TComponent::SetDesigning(bool Value, bool IncludeOwned) {
  SetComponentStateFlag(csDesigning, Value);
  if (IncludeOwned)
    for (TComponent* C : OwnedList()) C->SetDesigning(Value, true);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  // Validated before leaving the old owner, so on a clash the component stays where it was.
  if (!AComponent->FName.isEmpty()) ValidateRename(AComponent, QString(), AComponent->FName);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  if (!FComponents) FComponents = std::make_unique<std::deque<TComponent*>>();
  FComponents->push_back(AComponent);
  AComponent->FOwner = this;
  NameIndexAdd(AComponent);
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // The owner is notified while the component is still listed and indexed.
  Notification(AComponent, TOperation::opRemove);
  NameIndexRemove(AComponent);
  if (FComponents) EraseOnce(*FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Each component is detached before deletion, so its destructor sees no owner and does not call
  // back into RemoveComponent.
  while (FComponents && !FComponents->empty()) {
    TComponent* C = FComponents->back();
    RemoveComponent(C);
    delete C;
  }
}

void TComponent::Destroying() {
  // The flag stops repeated walks of an already marked subtree.
  if (FComponentState & csDestroying) return;
  FComponentState |= csDestroying;
  for (TComponent* C : OwnedList()) C->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  // Null and self are ignored. The link is stored once on each side, and the flag is set even when
  // the link already existed.
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
  FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  // Removes both directions of the link but leaves csFreeNotification set.
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                      FFreeNotifies.end());
  auto& Other = AComponent->FFreeNotifies;
  Other.erase(std::remove(Other.begin(), Other.end(), this), Other.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {}

void TComponent::Loaded() {
  // Clears only the loading and reading flags; the others stay.
  FComponentState &= ~(csLoading | csReading);
}

// ---------------------------------------------------------------- collections

const TClassInfo& TCollectionItem::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TCollectionItem>("TCollectionItem", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

TCollectionItem::TCollectionItem(TCollection* ACollection) {
  SetCollection(ACollection);
}

TCollectionItem::~TCollectionItem() {
  // Leaves the collection so it drops its pointer to this item.
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  // Always appends; RemoveItem has already cleared FCollection.
  if (Value) Value->InsertItem(this, Value->Count());
}

int TCollectionItem::Index() const {
  return FCollection ? FCollection->IndexOf(this) : -1;
}

void TCollectionItem::SetIndex(int Value) {
  int Cur = Index();
  // Negative targets and items outside a collection are ignored.
  if (Cur < 0 || Value < 0 || Cur == Value) return;
  auto& L = FCollection->FItems;
  // Targets past the end clamp to the last slot: with 3 items, SetIndex(7) moves the item to 2.
  if (Value >= static_cast<int>(L.size())) Value = static_cast<int>(L.size()) - 1;
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + Value, this);
  Changed(true);
}

TPersistent* TCollectionItem::GetOwner() const {
  return FCollection;
}

void TCollectionItem::Changed(bool AllItems) {
  // Suppressed while the collection is inside BeginUpdate/EndUpdate. With AllItems, the update
  // reports the whole collection (null).
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

const TClassInfo& TCollection::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TCollection>("TCollection", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

const TClassInfo& TOwnedCollection::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TOwnedCollection>("TOwnedCollection", &TCollection::StaticClassInfo()).Build();
  return Info;
}

TCollection::TCollection(const TClassInfo& ItemClass) : FItemClass(&ItemClass) {}

TCollection::~TCollection() {
  FUpdateCount = 1;  // no Update calls into a half-destroyed owner
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::Add() {
  // Only item classes with a factory can be created through a collection.
  if (!FItemClass->CreateItem)
    throw EListError(QStringLiteral("Cannot create items of class %1").arg(FItemClass->Name));
  // An item joins its collection in its base constructor, before the rest of
  // it exists: the change is announced once the item is whole.
  TCollectionItem* Item;
  {
    ++FUpdateCount;
    // The guard restores the count even when the item constructor throws, so a failed Add does not
    // leave updates suppressed.
    const auto Whole = OnScopeExit([this] { --FUpdateCount; });
    Item = FItemClass->CreateItem(this);
  }
  // One whole-collection Update, sent once the item is fully built.
  Changed();
  return Item;
}

TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* Item = Add();
  // The item is appended first, then moved. A negative Index leaves it at the end; a large one
  // clamps to the last slot.
  Item->SetIndex(Index);
  return Item;
}

void TCollection::Delete(int Index) {
  // Items throws on a bad index; the item's destructor unlinks it.
  delete Items(Index);
}

void TCollection::Clear() {
  // An empty collection sends no Update.
  if (FItems.empty()) return;
  BeginUpdate();
  {
    // EndUpdate runs even if an item destructor throws, and sends the single change report.
    const auto Done = OnScopeExit([&] { EndUpdate(); });
    while (!FItems.empty()) delete FItems.back();
  }
}

void TCollection::Exchange(int Index1, int Index2) {
  // Called only for their bounds checks, which throw EListError before any swap.
  Items(Index1);
  Items(Index2);
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
  Changed();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* I : FItems)
    if (I->FID == ID) return I;
  return nullptr;
}

int TCollection::IndexOf(const TCollectionItem* Item) const {
  // From the back: items leave from there (destruction, Clear), so the item
  // that asks for its index while it goes is found at once.
  auto It = std::find(FItems.rbegin(), FItems.rend(), Item);
  // Converts the reverse position to a forward index: with 3 items and the last one matched, It is
  // rbegin, rend - It is 3, and the index is 2.
  return It == FItems.rend() ? -1 : static_cast<int>(FItems.rend() - It) - 1;
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

void TCollection::EndUpdate() {
  // Never drops below zero. Changed still runs, so an unbalanced EndUpdate also triggers an
  // Update.
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Assign(const TPersistent* Source) {
  // Non-collection sources go to the default, which asks the source or throws.
  auto* Src = dynamic_cast<const TCollection*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning to itself returns at once; Clear would otherwise destroy the source's items before
  // they are copied.
  if (Src == this) return;
  BeginUpdate();
  {
    const auto Done = OnScopeExit([&] { EndUpdate(); });
    Clear();
    // New items come from this collection's item class, and each one copies its source item
    // through Assign.
    for (TCollectionItem* I : Src->FItems) Add()->Assign(I);
  }
}

void TCollection::InsertItem(TCollectionItem* Item, int Index) {
  // The index is not checked here; SetCollection passes Count(), which appends.
  FItems.insert(FItems.begin() + Index, Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  Notify(Item, TCollectionNotification::cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Notified before removal, while the item is still in the list.
  Notify(Item, TCollectionNotification::cnExtracting);
  auto It = std::find(FItems.rbegin(), FItems.rend(), Item);
  // std::next(It).base() turns the reverse iterator into a forward iterator to the same element.
  if (It != FItems.rend()) FItems.erase(std::next(It).base());
  Item->FCollection = nullptr;
  Changed();
}
