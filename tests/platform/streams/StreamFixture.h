// Test classes that publish one property of every kind, for the stream tests.
#pragma once

#include "platform/Classes.h"
#include "platform/StringList.h"
#include "platform/Streams.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

enum TTestShape { shRect, shEllipse, shDiamond };
enum TTestOption { toBold, toItalic, toWide, toTall };

const TEnumInfo& TestShapeInfo();
const TEnumInfo& TestOptionInfo();
// Colour-like values: 1 = "tcRed", 2 = "tcGreen"; others stream as integers.
const TIdentMap& TestColorIdents();

// A sub-object of a sub-object.
class TTestShadow : public TPersistent {
  T_CLASS(TTestShadow)
 public:
  double Offset() const { return FOffset; }
  void SetOffset(double V) { FOffset = V; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool V) { FVisible = V; }

 private:
  double FOffset = 0;
  bool FVisible = false;
};

class TTestFont : public TPersistent {
  T_CLASS(TTestFont)
 public:
  QString Name() const { return FName; }
  void SetName(const QString& V) { FName = V; }
  int Size() const { return FSize; }
  void SetSize(int V) { FSize = V; }
  TTestShadow* Shadow() const { return FShadow.get(); }

 private:
  QString FName;
  int FSize = 8;
  std::unique_ptr<TTestShadow> FShadow = std::make_unique<TTestShadow>();
};

class TTestComp;

class TTestItem : public TCollectionItem {
  T_CLASS(TTestItem)
 public:
  explicit TTestItem(TCollection* C);
  ~TTestItem() override;
  double X() const { return FX; }
  void SetX(double V) { FX = V; }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& V) { FCaption = V; }
  TTestComp* Target() const { return FTarget; }
  void SetTarget(TTestComp* V);
  void TargetDestroyed() { FTarget = nullptr; }

 private:
  double FX = 0;
  QString FCaption;
  TTestComp* FTarget = nullptr;
};

class TTestItems : public TOwnedCollection {
  T_CLASS(TTestItems)
 public:
  explicit TTestItems(TPersistent* AOwner);
  TTestItem* Item(int I) const { return static_cast<TTestItem*>(Items(I)); }
  int UpdateCalls = 0;  // Update(nullptr) calls, i.e. ends of update batches

 protected:
  void Update(TCollectionItem* Item) override {
    if (!Item) ++UpdateCalls;
  }
};

// A component publishing every kind. Children are kept in Kids() and written
// by GetChildren; a component read attaches itself to the reader's parent.
class TTestComp : public TComponent {
  T_CLASS(TTestComp)
 public:
  explicit TTestComp(TComponent* AOwner = nullptr);
  ~TTestComp() override;

  int Count() const { return FCount; }
  void SetCount(int V) { FCount = V; }
  int64_t Big() const { return FBig; }
  void SetBig(int64_t V) { FBig = V; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  TTestShape Shape() const { return FShape; }
  void SetShape(TTestShape V) { FShape = V; }
  int Options() const { return FOptions; }
  void SetOptions(int V) { FOptions = V; }
  double Angle() const { return FAngle; }
  void SetAngle(double V) { FAngle = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& V) { FCaption = V; }
  QString Hint() const { return FHint; }
  void SetHint(const QString& V) { FHint = V; }
  int Color() const { return FColor; }
  void SetColor(int V) { FColor = V; }
  int Letter() const { return FLetter; }
  void SetLetter(int V) { FLetter = V; }
  int Secret() const { return FSecret; }
  void SetSecret(int V) { FSecret = V; }
  int Computed() const { return FCount * 2; }  // published read-only
  TTestFont* Font() const { return FFont.get(); }
  TTestItems* Items() const { return FItems.get(); }
  TStringList* Lines() const { return FLines.get(); }
  TTestComp* Buddy() const { return FBuddy; }
  void SetBuddy(TTestComp* V);

  // Custom properties: "Extra" (integer list, when not empty), "Partner"
  // (a reference through ReadComponentRef), "Blob" (binary, when not empty),
  // and "Kill" (never written: reading it destroys the owner's component of
  // that name at once).
  std::vector<int> Extra;
  TTestComp* Partner() const { return FPartner; }
  void SetPartner(TTestComp* V);
  QByteArray Blob;

  const std::vector<TTestComp*>& Kids() const { return FKids; }
  void AddKid(TTestComp* Kid);

  void DefineProperties(TFiler* Filer) override;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void ReadState(TReader* Reader) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Called from Loaded, when set (after the base Loaded).
  std::function<void(TTestComp*)> OnLoaded;
  int LoadedCalls = 0;
  bool WritingSeen = false;  // csWriting was set when GetChildren ran
  // Names of the TTestComp components in the order Loaded ran.
  static QStringList* LoadedLog;

  void AttachItem(TTestItem* Item);
  void DetachItem(TTestItem* Item);

 private:
  int FCount = 0;
  int64_t FBig = 0;
  bool FEnabled = true;
  TTestShape FShape = shRect;
  int FOptions = 0;
  double FAngle = 0;
  double FRatio = 0;
  QString FCaption;
  QString FHint;
  int FColor = 0;
  int FLetter = 'A';
  int FSecret = 0;
  std::unique_ptr<TTestFont> FFont = std::make_unique<TTestFont>();
  std::unique_ptr<TTestItems> FItems;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  TTestComp* FBuddy = nullptr;
  TTestComp* FPartner = nullptr;
  std::vector<TTestComp*> FKids;
  std::vector<TTestItem*> FItemRefs;  // items whose Target is this component
};

// A tree with every kind of value set away from its default: K1 and K2
// children of the root, K3 a child of K1, all owned by the nameless root;
// references forward, backward, to the root, in items and custom properties.
struct TSourceTree {
  TTestComp Root;
  TTestComp* K1;
  TTestComp* K2;
  TTestComp* K3;
  TSourceTree();
};

// Registers the test classes for the lifetime of the object.
struct TTestClassesRegistration {
  TTestClassesRegistration();
  ~TTestClassesRegistration();
};

// A complete record in binary form, for building streams by hand.
struct TStreamBuilder {
  QByteArray Data = QByteArray("TPF0", 4);
  TStreamBuilder& Name(const char* N) {
    StreamAppendShortStr(Data, QByteArrayView(N));
    return *this;
  }
  TStreamBuilder& Begin(const char* ClassName, const char* ObjName = "") {
    return Name(ClassName).Name(ObjName);
  }
  TStreamBuilder& Prop(const char* PropName) { return Name(PropName); }
  TStreamBuilder& Int(int64_t V) {
    StreamAppendInteger(Data, V);
    return *this;
  }
  TStreamBuilder& Str(const QString& V) {
    StreamAppendString(Data, V);
    return *this;
  }
  TStreamBuilder& Float(double V) {
    StreamAppendExtended(Data, DoubleToExtended(V));
    return *this;
  }
  TStreamBuilder& Kind(TValueType K) {
    Data.append(static_cast<char>(K));
    return *this;
  }
  TStreamBuilder& Ident(const char* N) { return Kind(TValueType::vaIdent).Name(N); }
  TStreamBuilder& Raw(const QByteArray& B) {
    Data.append(B);
    return *this;
  }
  TStreamBuilder& End() {
    Data.append('\0');
    return *this;
  }
};
