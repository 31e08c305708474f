// Published-property metadata and the registry of streamable classes.
//
// Every streamable class declares, in one place and in declaration order, the
// properties it publishes, with their declared default and stored condition:
//
//   class TFoo : public TBar {
//     T_CLASS(TFoo)
//    public: ...
//   };
//
//   const TClassInfo& TFoo::StaticClassInfo() {
//     static const TClassInfo Info = TClassBuilder<TFoo>("TFoo", &TBar::StaticClassInfo())
//         .Float("Left", &TFoo::Left, &TFoo::SetLeft)
//         .Bool("Visible", &TFoo::Visible, &TFoo::SetVisible, true)
//         .Object("Font", &TFoo::Font)
//         .Component<TFoo>()   // streamable component: can be created by name
//         .Build();
//     return Info;
//   }
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

class TPersistent;
class TComponent;
class TCollection;
class TCollectionItem;

enum class TPropKind {
  Integer,      // 32-bit signed
  Int64,        // 64-bit signed
  Char,         // one character, stored as an ordinal
  Enumeration,  // ordinal with a name table
  Boolean,
  Set,    // bit mask over an enumeration's name table
  Float,  // stored as double in memory, streamed as extended
  String,
  Color,     // TColor: named colours stream as identifiers
  Cursor,    // TCursor: named cursors stream as identifiers
  Class,     // owned sub-object (TPersistent, TCollection)
  Component  // reference to another component
};

// Names of the values of an enumeration, in ordinal order.
struct TEnumInfo {
  QString TypeName;
  QStringList Names;
  TEnumInfo(QString ATypeName, std::initializer_list<const char*> ANames);
  int Count() const { return Names.size(); }
  // Ordinal of a value name (case-insensitive), or -1.
  int ValueOf(const QString& Name) const;
  // Name of an ordinal, or an empty string when out of range.
  QString NameOf(int Ordinal) const;
};

// Maps between ordinal values and identifiers for colour and cursor values.
struct TIdentMap {
  std::function<bool(int64_t, QString&)> ToIdent;           // value -> identifier, false if none
  std::function<bool(const QString&, int64_t&)> FromIdent;  // identifier -> value
};

struct TPropInfo {
  QString Name;
  TPropKind Kind = TPropKind::Integer;
  const TEnumInfo* Enum = nullptr;    // Enumeration and Set
  const TIdentMap* Idents = nullptr;  // Color and Cursor
  // Accessors: only those of the property's kind are set.
  std::function<int64_t(const TPersistent*)>
      GetOrd;  // Integer, Int64, Char, Enum, Bool, Set, Color, Cursor
  std::function<void(TPersistent*, int64_t)> SetOrd;
  std::function<double(const TPersistent*)> GetFloat;
  std::function<void(TPersistent*, double)> SetFloat;
  std::function<QString(const TPersistent*)> GetStr;
  std::function<void(TPersistent*, const QString&)> SetStr;
  std::function<TPersistent*(const TPersistent*)> GetObj;  // Class
  std::function<TComponent*(const TPersistent*)> GetComp;  // Component
  std::function<void(TPersistent*, TComponent*)> SetComp;
  bool HasDefault = false;                         // a declared default exists
  int64_t Default = 0;                             // ordinal default (floats: 0 when HasDefault)
  std::function<bool(const TPersistent*)> Stored;  // empty: always stored

  bool IsWritable() const;  // has a setter (Class properties count as writable)
  bool IsStored(const TPersistent* Instance) const { return !Stored || Stored(Instance); }
};

struct TClassInfo {
  QString Name;
  const TClassInfo* Parent = nullptr;
  std::vector<TPropInfo> Props;  // declared by this class only, in declaration order
  // Creation by name, for components and collection items read from a stream.
  std::function<TComponent*(TComponent* AOwner)> CreateComponent;
  std::function<TCollectionItem*(TCollection* ACollection)> CreateItem;

  bool InheritsFrom(const TClassInfo* Other) const;
  // Looks a property up by name (case-insensitive), this class first, then its ancestors.
  const TPropInfo* FindProp(const QString& PropName) const;
  // All published properties, base classes first, in declaration order.
  std::vector<const TPropInfo*> AllProps() const;
};

// The process-wide registry of streamable classes.
void RegisterClass(const TClassInfo& Info);
void UnRegisterClass(const TClassInfo& Info);
const TClassInfo* FindClassInfo(const QString& Name);  // case-insensitive; null when unknown
std::vector<const TClassInfo*> RegisteredClasses();    // sorted by name

// Whether Name may name a component: a letter or "_", then letters, digits
// and "_" (letters and digits of any script). Such a name survives the text
// form and reference paths ("Owner.Name") unchanged.
bool IsValidIdent(QStringView Name);

// Builds a TClassInfo from member-function accessors of class T.
template <class T>
class TClassBuilder {
 public:
  TClassBuilder(const char* Name, const TClassInfo* Parent) {
    FInfo.Name = QString::fromLatin1(Name);
    FInfo.Parent = Parent;
  }

  template <class V>
  TClassBuilder& Int(const char* Name, V (T::*Get)() const, void (T::*Set)(V),
                     std::optional<int64_t> Default = std::nullopt) {
    return Ordinal(Name, TPropKind::Integer, Get, Set, Default);
  }
  template <class V>
  TClassBuilder& Int64(const char* Name, V (T::*Get)() const, void (T::*Set)(V),
                       std::optional<int64_t> Default = std::nullopt) {
    return Ordinal(Name, TPropKind::Int64, Get, Set, Default);
  }
  TClassBuilder& Bool(const char* Name, bool (T::*Get)() const, void (T::*Set)(bool),
                      std::optional<bool> Default = std::nullopt) {
    std::optional<int64_t> D;
    if (Default) D = *Default ? 1 : 0;
    return Ordinal(Name, TPropKind::Boolean, Get, Set, D);
  }
  template <class E>
  TClassBuilder& Enum(const char* Name, const TEnumInfo& Info, E (T::*Get)() const,
                      void (T::*Set)(E), std::optional<E> Default = std::nullopt) {
    std::optional<int64_t> D;
    if (Default) D = static_cast<int64_t>(*Default);
    Ordinal(Name, TPropKind::Enumeration, Get, Set, D);
    FInfo.Props.back().Enum = &Info;
    return *this;
  }
  // A set is an integer bit mask whose bit i stands for value i of Info.
  template <class S>
  TClassBuilder& Set(const char* Name, const TEnumInfo& Info, S (T::*Get)() const,
                     void (T::*Setter)(S), std::optional<int64_t> Default = std::nullopt) {
    Ordinal(Name, TPropKind::Set, Get, Setter, Default);
    FInfo.Props.back().Enum = &Info;
    return *this;
  }
  template <class V>
  TClassBuilder& Ident(const char* Name, TPropKind Kind, const TIdentMap& Map, V (T::*Get)() const,
                       void (T::*Set)(V), std::optional<int64_t> Default = std::nullopt) {
    Ordinal(Name, Kind, Get, Set, Default);
    FInfo.Props.back().Idents = &Map;
    return *this;
  }
  // Every floating-point property declares the default 0 unless NoDefault is given.
  TClassBuilder& Float(const char* Name, double (T::*Get)() const, void (T::*Set)(double),
                       bool HasDefault = true) {
    TPropInfo P;
    P.Name = QString::fromLatin1(Name);
    P.Kind = TPropKind::Float;
    P.GetFloat = [Get](const TPersistent* I) { return (static_cast<const T*>(I)->*Get)(); };
    if (Set) P.SetFloat = [Set](TPersistent* I, double V) { (static_cast<T*>(I)->*Set)(V); };
    P.HasDefault = HasDefault;
    FInfo.Props.push_back(std::move(P));
    return *this;
  }
  template <class G, class S>
  TClassBuilder& String(const char* Name, G Get, S Set, bool HasDefault = true) {
    TPropInfo P;
    P.Name = QString::fromLatin1(Name);
    P.Kind = TPropKind::String;
    P.GetStr = [Get](const TPersistent* I) -> QString {
      return (static_cast<const T*>(I)->*Get)();
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      P.SetStr = [Set](TPersistent* I, const QString& V) { (static_cast<T*>(I)->*Set)(V); };
    P.HasDefault = HasDefault;
    FInfo.Props.push_back(std::move(P));
    return *this;
  }
  // An owned sub-object, written under dotted names (or as a collection value).
  template <class O>
  TClassBuilder& Object(const char* Name, O* (T::*Get)() const) {
    TPropInfo P;
    P.Name = QString::fromLatin1(Name);
    P.Kind = TPropKind::Class;
    P.GetObj = [Get](const TPersistent* I) -> TPersistent* {
      return (static_cast<const T*>(I)->*Get)();
    };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }
  // A reference to another component.
  template <class C>
  TClassBuilder& Reference(const char* Name, C* (T::*Get)() const, void (T::*Set)(C*)) {
    TPropInfo P;
    P.Name = QString::fromLatin1(Name);
    P.Kind = TPropKind::Component;
    P.GetComp = [Get](const TPersistent* I) -> TComponent* {
      return (static_cast<const T*>(I)->*Get)();
    };
    P.SetComp = [Set](TPersistent* I, TComponent* V) {
      (static_cast<T*>(I)->*Set)(dynamic_cast<C*>(V));
    };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }
  // Stored condition of the property declared last.
  TClassBuilder& Stored(std::function<bool(const T*)> Cond) {
    FInfo.Props.back().Stored = [Cond](const TPersistent* I) {
      return Cond(static_cast<const T*>(I));
    };
    return *this;
  }
  // Marks a component class as creatable by name.
  TClassBuilder& Creatable() {
    FInfo.CreateComponent = [](TComponent* AOwner) -> TComponent* { return new T(AOwner); };
    return *this;
  }
  // Marks a collection item class as creatable inside a collection.
  TClassBuilder& CreatableItem() {
    FInfo.CreateItem = [](TCollection* C) -> TCollectionItem* { return new T(C); };
    return *this;
  }
  TClassInfo Build() { return std::move(FInfo); }

 private:
  template <class V>
  TClassBuilder& Ordinal(const char* Name, TPropKind Kind, V (T::*Get)() const, void (T::*Set)(V),
                         std::optional<int64_t> Default) {
    TPropInfo P;
    P.Name = QString::fromLatin1(Name);
    P.Kind = Kind;
    P.GetOrd = [Get](const TPersistent* I) {
      return static_cast<int64_t>((static_cast<const T*>(I)->*Get)());
    };
    if (Set) {
      P.SetOrd = [Set](TPersistent* I, int64_t V2) {
        (static_cast<T*>(I)->*Set)(static_cast<V>(V2));
      };
    }
    P.HasDefault = Default.has_value();
    P.Default = Default.value_or(0);
    FInfo.Props.push_back(std::move(P));
    return *this;
  }

  TClassInfo FInfo;
};

// Declares the class metadata members; the definition of StaticClassInfo()
// lives in the class's .cpp file.
#define T_CLASS(Cls)                             \
 public:                                         \
  static const TClassInfo& StaticClassInfo();    \
  const TClassInfo* ClassInfo() const override { \
    return &StaticClassInfo();                   \
  }                                              \
                                                 \
 private:
