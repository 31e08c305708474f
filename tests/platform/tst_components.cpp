/*
 * Tests for TComponent: ownership and destruction order, keeping owned components in order with
 * correct indexes, case-insensitive unique names, free notifications, and the class registry.
 * TProbe writes its name to a shared QStringList when it is destroyed, so each test can compare
 * the order in which components went away. Owners are either heap objects that the test deletes,
 * or stack objects that clean up their remaining components at scope exit.
 */
#include "platform/Classes.h"

#include <QtTest>

namespace {
// A test component that logs its Name into Log when destroyed and clears Watched when it is
// notified that the watched component is being removed.
class TProbe : public TComponent {
  T_CLASS(TProbe)
 public:
  using TComponent::TComponent;
  ~TProbe() override {
    // The derived destructor runs before TComponent's, so this entry is logged before any
    // component this one owns is destroyed.
    if (Log) Log->append(Name());
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // Only a removal of the watched component matters; other notifications leave Watched
    // unchanged.
    if (Operation == TOperation::opRemove && AComponent == Watched) Watched = nullptr;
  }
  TComponent* Watched = nullptr;
  QStringList* Log = nullptr;
};

// Built once as a function-local static with TComponent's class info as parent, which is why
// TProbe's info also finds inherited properties such as "tag".
const TClassInfo& TProbe::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TProbe>("TProbe", &TComponent::StaticClassInfo()).Creatable().Build();
  return Info;
}
}  // namespace

class TestComponents : public QObject {
  Q_OBJECT
 private slots:
  // Owner owns A and A owns B; the log "A" then "B" shows that a component logs itself before its
  // owner's teardown reaches the components it owns.
  void ownerDestroysOwnedComponents() {
    QStringList Log;
    auto* Owner = new TProbe(nullptr);
    auto* A = new TProbe(Owner);
    A->SetName("A");
    A->Log = &Log;
    auto* B = new TProbe(A);
    B->SetName("B");
    B->Log = &Log;
    QCOMPARE(Owner->ComponentCount(), 1);
    QCOMPARE(A->ComponentCount(), 1);
    delete Owner;
    QCOMPARE(Log, QStringList({"A", "B"}));
  }

  void componentsLeaveFromAnyPlaceKeepingTheOrder() {
    // Front, back and middle leave; the rest keep their places and indexes,
    // and the owner destroys what is left from the back.
    QStringList Log;
    auto* Owner = new TProbe(nullptr);
    std::vector<TProbe*> C;
    for (const char* N : {"A", "B", "C", "D", "E", "F"}) {
      C.push_back(new TProbe(Owner));
      C.back()->SetName(N);
      C.back()->Log = &Log;
    }
    auto Names = [&] {
      QStringList L;
      for (int I = 0; I < Owner->ComponentCount(); ++I) {
        L << Owner->Components(I)->Name();
        if (Owner->Components(I)->ComponentIndex() != I) L << "wrong index";
      }
      return L;
    };
    // Removing the first, last and a middle component leaves B, D and E; Names also checks that
    // each ComponentIndex equals its position.
    delete C[0];
    delete C[5];
    delete C[2];
    QCOMPARE(Names(), QStringList({"B", "D", "E"}));
    QCOMPARE(Owner->FindComponent("A"), nullptr);
    auto* G = new TProbe(Owner);
    G->SetName("G");
    G->Log = &Log;
    QCOMPARE(Names(), QStringList({"B", "D", "E", "G"}));
    Log.clear();
    delete Owner;
    // What is left is destroyed from the back: G first, B last.
    QCOMPARE(Log, QStringList({"G", "E", "D", "B"}));
  }

  void namesAreUniqueWithoutRegardToCase() {
    TComponent Owner(nullptr);
    auto* A = new TProbe(&Owner);
    A->SetName("Block1");
    auto* B = new TProbe(&Owner);
    // Names differing only in case count as duplicates.
    QVERIFY_THROWS_EXCEPTION(EComponentError, B->SetName("BLOCK1"));
    try {
      B->SetName("block1");
    } catch (const EComponentError& E) {
      // The message quotes the spelling that was requested, not the one already in use.
      QCOMPARE(E.Message(), QString("A component named block1 already exists"));
    }
    QCOMPARE(Owner.FindComponent("bLoCk1"), A);
    // Renaming A frees "Block1", so B may then take "block1".
    A->SetName("Other");
    B->SetName("block1");
    QCOMPARE(Owner.FindComponent("BLOCK1"), B);
    QCOMPARE(Owner.FindComponent("other"), A);
    delete A;
    QCOMPARE(Owner.FindComponent("Other"), nullptr);
    QCOMPARE(Owner.ComponentCount(), 1);
  }

  void freeNotificationClearsReference() {
    TComponent Owner(nullptr);
    auto* Watcher = new TProbe(&Owner);
    auto* Target = new TProbe(&Owner);
    Watcher->Watched = Target;
    // Makes Target call Watcher's Notification with opRemove when Target is destroyed, which
    // clears Watched.
    Target->FreeNotification(Watcher);
    delete Target;
    QCOMPARE(Watcher->Watched, nullptr);
    // The watcher going first leaves nothing behind in the target either.
    auto* Target2 = new TProbe(&Owner);
    Target2->FreeNotification(Watcher);
    delete Watcher;
    delete Target2;
  }

  void classRegistryFindsByNameIgnoringCase() {
    // Lookup by name ignores case: "tprobe" finds TProbe; after UnRegisterClass the name is no
    // longer found.
    RegisterClass(TProbe::StaticClassInfo());
    QCOMPARE(FindClassInfo("tprobe"), &TProbe::StaticClassInfo());
    QVERIFY(TProbe::StaticClassInfo().InheritsFrom(&TComponent::StaticClassInfo()));
    QVERIFY(TProbe::StaticClassInfo().FindProp("tag"));
    UnRegisterClass(TProbe::StaticClassInfo());
    QCOMPARE(FindClassInfo("TProbe"), nullptr);
  }
};

QTEST_GUILESS_MAIN(TestComponents)
#include "tst_components.moc"
