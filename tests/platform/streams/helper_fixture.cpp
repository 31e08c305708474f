/*
 * Builds the run-time class descriptions for the stream test classes and the populated source tree
 * that the tests write and read back. Each StaticClassInfo lists properties through TClassBuilder,
 * and their defaults decide what a writer leaves out; TTestComp adds custom properties in
 * DefineProperties. Items and components keep two-way links: setting an item's Target records the
 * item in that component's FItemRefs, and the component clears the item's pointer when it is
 * destroyed. Buddy, Partner and Kids are cleared through FreeNotification followed by
 * Notification(opRemove). A TTestClassesRegistration must exist before a stream that names
 * TTestComp is read.
 */
#include "StreamFixture.h"

#include <QBuffer>
#include <limits>
#include <algorithm>

const TEnumInfo& TestShapeInfo() {
  static const TEnumInfo Info("TTestShape", {"shRect", "shEllipse", "shDiamond"});
  return Info;
}

const TEnumInfo& TestOptionInfo() {
  // The golden text shows the bit 1 << toItalic written as [toItalic], so a bit's position matches
  // the name's place in this list.
  static const TEnumInfo Info("TTestOption", {"toBold", "toItalic", "toWide", "toTall"});
  return Info;
}

const TIdentMap& TestColorIdents() {
  // The first lambda turns a value into a name and the second a name into a value; each returns
  // whether it matched and leaves its output alone otherwise. For example, Root's Color 2 becomes
  // tcGreen, while K1's 12345 matches nothing.
  static const TIdentMap Map{[](int64_t V, QString& S) {
                               if (V == 1) S = QStringLiteral("tcRed");
                               if (V == 2) S = QStringLiteral("tcGreen");
                               return V == 1 || V == 2;
                             },
                             [](const QString& S, int64_t& V) {
                               if (SameText(S, "tcRed")) V = 1;
                               if (SameText(S, "tcGreen")) V = 2;
                               return SameText(S, "tcRed") || SameText(S, "tcGreen");
                             }};
  return Map;
}

const TClassInfo& TTestShadow::StaticClassInfo() {
  // Offset is given no default argument, while Visible's default is false; Root's shadow sets
  // Visible to true, so the nested Font.Shadow object has a value that differs from the default.
  static const TClassInfo Info =
      TClassBuilder<TTestShadow>("TTestShadow", &TPersistent::StaticClassInfo())
          .Float("Offset", &TTestShadow::Offset, &TTestShadow::SetOffset)
          .Bool("Visible", &TTestShadow::Visible, &TTestShadow::SetVisible, false)
          .Build();
  return Info;
}

const TClassInfo& TTestFont::StaticClassInfo() {
  // The Size default of 8 equals FSize's initial value, so an untouched font differs from its
  // defaults in nothing; in the golden text, a root whose font was never changed writes no Font at
  // all.
  static const TClassInfo Info =
      TClassBuilder<TTestFont>("TTestFont", &TPersistent::StaticClassInfo())
          .String("Name", &TTestFont::Name, &TTestFont::SetName)
          .Int("Size", &TTestFont::Size, &TTestFont::SetSize, 8)
          .Object("Shadow", &TTestFont::Shadow)
          .Build();
  return Info;
}

// ---------------------------------------------------------------- items

const TClassInfo& TTestItem::StaticClassInfo() {
  // Target is registered as a reference with SetTarget as its setter, so reading an item goes
  // through the attach and detach bookkeeping below.
  static const TClassInfo Info =
      TClassBuilder<TTestItem>("TTestItem", &TCollectionItem::StaticClassInfo())
          .Float("X", &TTestItem::X, &TTestItem::SetX)
          .String("Caption", &TTestItem::Caption, &TTestItem::SetCaption)
          .Reference("Target", &TTestItem::Target, &TTestItem::SetTarget)
          .CreatableItem()
          .Build();
  return Info;
}

TTestItem::TTestItem(TCollection* C) : TCollectionItem(C) {}

TTestItem::~TTestItem() {
  // Without this, the target's FItemRefs would keep a pointer to the destroyed item, and
  // ~TTestComp would later call TargetDestroyed through it.
  if (FTarget) FTarget->DetachItem(this);
}

void TTestItem::SetTarget(TTestComp* V) {
  // The early return keeps FItemRefs from gaining a second entry for the same item. The old target
  // is detached before the new one attaches, so moving an item from K2 to K1 leaves it listed only
  // in K1.
  if (FTarget == V) return;
  if (FTarget) FTarget->DetachItem(this);
  FTarget = V;
  if (FTarget) FTarget->AttachItem(this);
}

const TClassInfo& TTestItems::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TTestItems>("TTestItems", &TOwnedCollection::StaticClassInfo()).Build();
  return Info;
}

TTestItems::TTestItems(TPersistent* AOwner)
    : TOwnedCollection(AOwner, TTestItem::StaticClassInfo()) {}

// ---------------------------------------------------------------- component

QStringList* TTestComp::LoadedLog = nullptr;

const TClassInfo& TTestComp::StaticClassInfo() {
  // The order of the builder calls is the order in which properties are written, as the golden
  // text shows: Count, Big, Angle, Ratio, Caption, Hint, Items and Lines, then the custom
  // properties. That text also writes Big, Ratio (trailing false) and Hint (trailing false) even
  // when they are zero or empty, but leaves out Angle at zero. Secret is weighed only while Count
  // > 0. Computed, which has no setter, never appears, even with Count 3.
  static const TClassInfo Info =
      TClassBuilder<TTestComp>("TTestComp", &TComponent::StaticClassInfo())
          .Int("Count", &TTestComp::Count, &TTestComp::SetCount, 0)
          .Int64("Big", &TTestComp::Big, &TTestComp::SetBig)
          .Bool("Enabled", &TTestComp::Enabled, &TTestComp::SetEnabled, true)
          .Enum("Shape", TestShapeInfo(), &TTestComp::Shape, &TTestComp::SetShape,
                std::optional<TTestShape>(shRect))
          .Set("Options", TestOptionInfo(), &TTestComp::Options, &TTestComp::SetOptions, 0)
          .Float("Angle", &TTestComp::Angle, &TTestComp::SetAngle)
          .Float("Ratio", &TTestComp::Ratio, &TTestComp::SetRatio, false)
          .String("Caption", &TTestComp::Caption, &TTestComp::SetCaption)
          .String("Hint", &TTestComp::Hint, &TTestComp::SetHint, false)
          .Ident("Color", TPropKind::Color, TestColorIdents(), &TTestComp::Color,
                 &TTestComp::SetColor, 0)
          .Ident("Letter", TPropKind::Char, TestColorIdents(), &TTestComp::Letter,
                 &TTestComp::SetLetter, 'A')
          .Int("Secret", &TTestComp::Secret, &TTestComp::SetSecret, 0)
          .Stored([](const TTestComp* C) { return C->Count() > 0; })
          .Int<int>("Computed", &TTestComp::Computed, nullptr)
          .Object("Font", &TTestComp::Font)
          .Object("Items", &TTestComp::Items)
          .Object("Lines", &TTestComp::Lines)
          .Reference("Buddy", &TTestComp::Buddy, &TTestComp::SetBuddy)
          .Creatable()
          .Build();
  return Info;
}

TTestComp::TTestComp(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TTestItems>(this)) {}

TTestComp::~TTestComp() {
  // Clearing each item's FTarget here means that when FItems is destroyed after this body, those
  // item destructors see no target and make no call back into this component.
  for (TTestItem* I : FItemRefs) I->TargetDestroyed();
  FItemRefs.clear();
}

void TTestComp::AttachItem(TTestItem* Item) {
  FItemRefs.push_back(Item);
}

void TTestComp::DetachItem(TTestItem* Item) {
  // Erase-remove drops every entry equal to Item, not just the first one.
  FItemRefs.erase(std::remove(FItemRefs.begin(), FItemRefs.end(), Item), FItemRefs.end());
}

void TTestComp::SetBuddy(TTestComp* V) {
  // Registering with FreeNotification is what lets Notification clear FBuddy with opRemove when V
  // goes away.
  if (FBuddy == V) return;
  FBuddy = V;
  if (V) V->FreeNotification(this);
}

void TTestComp::SetPartner(TTestComp* V) {
  // The Partner reader calls this with the result of dynamic_cast, so a null value simply clears
  // FPartner.
  FPartner = V;
  if (V) V->FreeNotification(this);
}

void TTestComp::AddKid(TTestComp* Kid) {
  FKids.push_back(Kid);
  // Listing a kid does not change its owner. In TSourceTree, K3 is owned by Root but listed under
  // K1, and GetChildren writes it inside K1.
  Kid->FreeNotification(this);
}

void TTestComp::Notification(TComponent* AComponent, TOperation Operation) {
  // The base handling runs first, and only removals are acted on. One component can be buddy,
  // partner and kid at the same time (Root's Buddy K2 is also its kid), so each link is checked on
  // its own.
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FBuddy) FBuddy = nullptr;
  if (AComponent == FPartner) FPartner = nullptr;
  FKids.erase(std::remove(FKids.begin(), FKids.end(), AComponent), FKids.end());
}

void TTestComp::DefineProperties(TFiler* Filer) {
  // Each call passes a reader, a writer and a flag saying whether to write. Kill passes no writer
  // and false, so only streams built by hand, for example with TStreamBuilder, can carry it.
  Filer->DefineProperty(
      QStringLiteral("Extra"),
      [this](TReader* R) {
        // Clearing first makes a read replace Extra instead of adding to it; Root's {1, 300,
        // -70000} reads back as three integers in the same order.
        Extra.clear();
        R->ReadListBegin();
        while (!R->EndOfList()) Extra.push_back(R->ReadInteger());
        R->ReadListEnd();
      },
      [this](TWriter* W) {
        W->WriteListBegin();
        for (int V : Extra) W->WriteInteger(V);
        W->WriteListEnd();
      },
      !Extra.empty());
  Filer->DefineProperty(
      QStringLiteral("Partner"),
      [this](TReader* R) {
        // Going through SetPartner registers the free notification. dynamic_cast yields null for a
        // component that is not a TTestComp, which leaves Partner empty.
        R->ReadComponentRef([this](TComponent* C) { SetPartner(dynamic_cast<TTestComp*>(C)); });
      },
      [this](TWriter* W) { W->WriteComponentRef(FPartner); }, FPartner != nullptr);
  Filer->DefineBinaryProperty(
      QStringLiteral("Blob"), [this](QIODevice* D) { Blob = D->readAll(); },
      [this](QIODevice* D) { D->write(Blob); }, !Blob.isEmpty());
  Filer->DefineProperty(
      QStringLiteral("Kill"),
      [this](TReader* R) {
        const QString N = R->ReadString();
        // If FindComponent gives null, deleting a null pointer does nothing.
        if (Owner()) delete Owner()->FindComponent(N);
      },
      nullptr, false);
}

void TTestComp::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  // Recorded so that tests can check that csWriting was already set when the writer asked for
  // children.
  WritingSeen = ComponentState() & csWriting;
  // Proc walks a copy, so a callback that destroys a kid (whose Notification then erases it from
  // FKids) cannot invalidate this loop.
  const std::vector<TTestComp*> Copy = FKids;
  for (TTestComp* K : Copy) Proc(K);
}

void TTestComp::ReadState(TReader* Reader) {
  TComponent::ReadState(Reader);
  // After the base reading, a component read under a TTestComp parent joins that parent's Kids, so
  // reading a tree back rebuilds the same GetChildren order. The P != this test keeps a component
  // that is its own reader parent out of its own list.
  if (auto* P = dynamic_cast<TTestComp*>(Reader->Parent()); P && P != this) P->AddKid(this);
}

void TTestComp::Loaded() {
  // Base Loaded runs before the counter, the log and OnLoaded, so the hook sees a loaded component
  // and LoadedLog records names in the order Loaded was called.
  TComponent::Loaded();
  ++LoadedCalls;
  if (LoadedLog) LoadedLog->append(Name());
  if (OnLoaded) OnLoaded(this);
}

// ---------------------------------------------------------------- registration

TTestClassesRegistration::TTestClassesRegistration() {
  // Only TTestComp is registered, and the destructor unregisters that same class info.
  RegisterClass(TTestComp::StaticClassInfo());
}

TTestClassesRegistration::~TTestClassesRegistration() {
  UnRegisterClass(TTestComp::StaticClassInfo());
}

// ---------------------------------------------------------------- source tree

TSourceTree::TSourceTree() {
  // All three kids are owned by Root, but K3 is listed under K1 through AddKid, so ownership and
  // the written parent differ.
  K1 = new TTestComp(&Root);
  K1->SetName("K1");
  K2 = new TTestComp(&Root);
  K2->SetName("K2");
  K3 = new TTestComp(&Root);
  K3->SetName("K3");
  Root.AddKid(K1);
  Root.AddKid(K2);
  K1->AddKid(K3);

  // Each value differs from its default. Options 1 << toBold | 1 << toTall is 1 | 8 = 9, and Big 1
  // << 40 is 1099511627776, which needs more than 32 bits.
  Root.SetTag(-9);
  Root.SetCount(7);
  Root.SetBig(int64_t(1) << 40);
  Root.SetEnabled(false);
  Root.SetShape(shDiamond);
  Root.SetOptions(1 << toBold | 1 << toTall);
  Root.SetAngle(12.5);
  // The quote and the tab mean the caption cannot be written as a single plain quoted run.
  Root.SetCaption("Cap'tion\tend");
  Root.SetColor(2);
  Root.SetLetter('Z');
  Root.SetSecret(3);
  Root.Font()->SetName("Arial");
  Root.Font()->SetSize(12);
  Root.Font()->Shadow()->SetOffset(1.25);
  Root.Font()->Shadow()->SetVisible(true);
  // The two items point both ways in stream order: the first targets K2 and the second targets K1.
  auto* I1 = static_cast<TTestItem*>(Root.Items()->Add());
  I1->SetX(0.1);
  I1->SetCaption("first");
  I1->SetTarget(K2);
  auto* I2 = static_cast<TTestItem*>(Root.Items()->Add());
  I2->SetCaption(QString::fromUtf8("zweit\xC3\xA9"));
  I2->SetTarget(K1);
  Root.Lines()->SetText("a\nb'c\n\n");
  Root.SetBuddy(K2);  // a forward reference: K2 comes after K1
  // -70000 falls outside 16 bits, so Extra's integers are written in more than one width, since
  // integers take the smallest kind that fits.
  Root.Extra = {1, 300, -70000};
  Root.SetPartner(K3);
  // Blob holds each byte value from 0 to 255 once, 256 bytes in total.
  for (int I = 0; I < 256; ++I) Root.Blob.append(static_cast<char>(I));

  K1->SetCount(-5);
  K1->SetColor(12345);
  // At 300 characters the caption is longer than 255. Color 12345 has no name, so it is written as
  // a number.
  K1->SetCaption(QString(300, QLatin1Char('x')));
  K1->SetHint(QString::fromUtf8("h\xC3\xA9llo"));
  K1->SetBuddy(&Root);
  // denorm_min is the smallest positive double, checking that tiny values survive the conversion
  // to extended.
  K1->SetRatio(std::numeric_limits<double>::denorm_min());

  K2->SetShape(shEllipse);
  K2->SetAngle(-1e-300);
  K2->SetBuddy(K3);
  // The int64 minimum and -1e-300 cover the negative extremes of the integer and float values.
  K2->SetBig(std::numeric_limits<int64_t>::min());

  K3->SetCaption(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));  // wide
  K3->SetBuddy(K1);  // a backward reference
  K3->SetAngle(std::numeric_limits<double>::max());  // the largest a stream carries
}
