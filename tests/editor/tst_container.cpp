/*
 * Checks the diagram as a container of controls. It covers how a joining control is named and the
 * order of insertion, removal, link and selection events. It also covers how update batches turn
 * redraw requests into repaints, stacking order and Clear, restrictions behind the Can queries,
 * and text and binary streaming. TFixture gives a window named Form1 that owns a TCountingDiagram
 * and every control the tests add, so the diagram's lists can be checked against the window's
 * component count. TCountingDiagram counts Invalidate calls, PlainCompName recomputes expected
 * names by brute force, and SaveText and LoadText stream through memory buffers.
 */
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "platform/ObjectText.h"
#include "platform/Streams.h"

#include "model/LinkPoints.h"

#include <QBuffer>
#include <QtTest>
#include <memory>
#include <random>

namespace {

// Counts the window invalidations that Redraw asks for.
class TCountingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  // Tests reset it to 0 right before the step they measure, so only that step's repaint requests
  // count.
  int Invalidations = 0;

 protected:
  // Counts the request and still passes it on to the base, so painting itself is unchanged.
  void Invalidate() override {
    ++Invalidations;
    TdgDiagram::Invalidate();
  }
};

// A window that owns the diagram and, as in the program, the controls.
struct TFixture {
  std::unique_ptr<TComponent> Window;
  TCountingDiagram* Diagram;

  TFixture() : Window(std::make_unique<TComponent>(nullptr)) {
    // Form1 and dgDiagram1 are the names the stream tests expect to find unchanged after saving
    // and loading, and absent from the saved text.
    Window->SetName("Form1");
    Diagram = new TCountingDiagram(Window.get());
    Diagram->SetName("dgDiagram1");
  }

  TDiagramBlock* AddBlock(const QString& Name = QString()) {
    auto* B = new TDiagramBlock(Window.get());
    if (!Name.isEmpty()) B->SetName(Name);
    B->SetDiagram(Diagram);
    return B;
  }
  TDiagramLine* AddLine() {
    auto* L = new TDiagramLine(Window.get());
    L->SetDiagram(Diagram);
    return L;
  }
  QStringList Order() const {
    QStringList R;
    // Lists names from index 0 up. BringToFront moves a control to the end, so the last name
    // belongs to the front-most control.
    for (int I = 0; I < Diagram->DControlCount(); ++I) R << Diagram->DControls(I)->Name();
    return R;
  }
};

// Maps a query name from a data row to its Can method; an unknown name stops the whole run through
// qFatal.
bool Query(const TDiagramControl* C, const QString& Name) {
  if (Name == "CanMove") return C->CanMove();
  if (Name == "CanResize") return C->CanResize();
  if (Name == "CanRotate") return C->CanRotate();
  if (Name == "CanMoveRotCenter") return C->CanMoveRotCenter();
  if (Name == "CanEdit") return C->CanEdit();
  if (Name == "CanLink") return C->CanLink();
  if (Name == "CanSelect") return C->CanSelect();
  if (Name == "CanCopy") return C->CanCopy();
  qFatal("unknown query");
}

// A block that refers to another control, to follow references through streams.
class TRefBlock : public TDiagramBlock {
  T_CLASS(TRefBlock)
 public:
  using TDiagramBlock::TDiagramBlock;
  // FBuddy is a plain pointer to another control, not owned, read and written only through the
  // Buddy property.
  TDiagramControl* Buddy() const { return FBuddy; }
  void SetBuddy(TDiagramControl* Value) { FBuddy = Value; }

 private:
  TDiagramControl* FBuddy = nullptr;
};

// The info is built once, on the first call. Buddy is declared as a reference, which the stream
// test sees written as owner and control name and resolved again on load.
const TClassInfo& TRefBlock::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TRefBlock>("TRefBlock", &TDiagramBlock::StaticClassInfo())
          .Reference("Buddy", &TRefBlock::Buddy, &TRefBlock::SetBuddy)
          .Creatable()
          .Build();
  return Info;
}

// Passing true selects the text form, and the bytes stay in the memory buffer, so nothing touches
// the disk.
QByteArray SaveText(TdgDiagram* D) {
  QBuffer B;
  B.open(QIODevice::ReadWrite);
  D->SaveToStream(&B, true);
  return B.data();
}

void LoadText(TdgDiagram* D, const QByteArray& Text) {
  QBuffer B;
  B.setData(Text);
  B.open(QIODevice::ReadOnly);
  D->LoadFromStream(&B, true);
}

// The name FindCompName must give, found the plain way: every number from 1
// on, tried against each place's whole list.
QString PlainCompName(TdgDiagram* D, TComponent* C, const QString& Base) {
  // Matches without regard to case among an owner's direct components; a null owner holds nothing.
  auto Holds = [](const TComponent* Owner, const QString& Name) {
    if (!Owner) return false;
    for (int I = 0; I < Owner->ComponentCount(); ++I)
      if (Owner->Components(I)->Name().compare(Name, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  // Tries 1, 2, 3 in turn against the new control's owner, the diagram's owner, the diagram itself
  // and every control listed in the diagram. For example, DiagramBlock1 in the window and
  // diagramblock2 among the diagram's controls give DiagramBlock3.
  for (int N = 1;; ++N) {
    const QString Name = Base + QString::number(N);
    bool Taken = Holds(C->Owner(), Name) || Holds(D->Owner(), Name) || Holds(D, Name);
    for (int I = 0; !Taken && I < D->DControlCount(); ++I)
      Taken = D->DControls(I)->Name().compare(Name, Qt::CaseInsensitive) == 0;
    if (!Taken) return Name;
  }
}

// Every query name Query answers, so each permissions row checks all eight.
const QStringList AllQueries = {"CanMove", "CanResize", "CanRotate", "CanMoveRotCenter",
                                "CanEdit", "CanLink",   "CanSelect", "CanCopy"};

}  // namespace

class TestContainer : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- naming

  void namesTakeTheLowestFreeNumber() {
    TFixture F;
    TDiagramBlock* B1 = F.AddBlock();
    TDiagramBlock* B2 = F.AddBlock();
    QCOMPARE(B1->Name(), QString("DiagramBlock1"));
    QCOMPARE(B2->Name(), QString("DiagramBlock2"));
    delete B1;
    // Deleting B1 frees number 1, which the next block takes; the block after that skips the
    // still-taken 2 and gets 3.
    QCOMPARE(F.AddBlock()->Name(), QString("DiagramBlock1"));
    QCOMPARE(F.AddBlock()->Name(), QString("DiagramBlock3"));
    // Lines count on their own.
    QCOMPARE(F.AddLine()->Name(), QString("DiagramLine1"));
  }

  // Four places times three spellings of the same name make twelve rows, and each must push the
  // next line's name on to DiagramLine2.
  void nameClashesAnywhereAreSkipped_data() {
    QTest::addColumn<QString>("Place");
    QTest::addColumn<QString>("Taken");
    for (const char* Place : {"window", "diagram", "controlOwner", "diagramControls"})
      for (const char* Taken : {"DiagramLine1", "diagramline1", "DIAGRAMLINE1"})
        QTest::addRow("%s/%s", Place, Taken) << QString(Place) << QString(Taken);
  }
  void nameClashesAnywhereAreSkipped() {
    QFETCH(QString, Place);
    QFETCH(QString, Taken);
    TFixture F;
    TComponent OtherOwner(nullptr);
    TComponent LineOwner(nullptr);
    // In the controlOwner row, the clashing line shares its owner with the new lines. In the
    // diagramControls row it is owned by OtherOwner, which nothing else searches.
    TComponent* Holder = Place == "window"         ? F.Window.get()
                         : Place == "diagram"      ? static_cast<TComponent*>(F.Diagram)
                         : Place == "controlOwner" ? &LineOwner
                                                   : &OtherOwner;
    auto* Existing = new TDiagramLine(Holder);
    Existing->SetName(Taken);
    // Only the last place needs the holder in the diagram: there the name is
    // known through the diagram's controls alone.
    if (Place == "diagramControls") Existing->SetDiagram(F.Diagram);
    // An empty base makes the name come from the control's class, so the clash on number 1 moves
    // it to 2.
    QCOMPARE(F.Diagram->FindCompName(new TDiagramLine(&LineOwner), QString()),
             QString("DiagramLine2"));
    auto* Next = new TDiagramLine(&LineOwner);
    Next->SetDiagram(F.Diagram);
    QCOMPARE(Next->Name(), QString("DiagramLine2"));
    delete Next;
    delete Existing;
  }

  void findCompNameUsesBaseAndEvent() {
    TFixture F;
    // Without a component, the given base is used as it stands and gets number 1.
    QCOMPARE(F.Diagram->FindCompName(nullptr, "___dgrGroup___"), QString("___dgrGroup___1"));
    QString SeenBase;
    TComponent* SeenComp = nullptr;
    F.Diagram->OnFindDControlName = [&](TPersistent* Sender, TComponent* C, const QString& Base,
                                        QString& Name) {
      QCOMPARE(Sender, static_cast<TPersistent*>(F.Diagram));
      SeenComp = C;
      SeenBase = Base;
      // The handler receives the computed name and may rewrite it; whatever it leaves in Name is
      // what the control gets.
      Name = "My" + Name;
    };
    auto* B = new TDiagramBlock(F.Window.get());
    B->SetDiagram(F.Diagram);
    QCOMPARE(SeenComp, static_cast<TComponent*>(B));
    QCOMPARE(SeenBase, QString("DiagramBlock"));
    QCOMPARE(B->Name(), QString("MyDiagramBlock1"));
  }

  void findIgnoresCase() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock("Alpha");
    TDiagramLine* L = F.AddLine();
    QCOMPARE(F.Diagram->FindDControl("ALPHA"), static_cast<TDiagramControl*>(B));
    QCOMPARE(F.Diagram->FindDControl("diagramline1"), static_cast<TDiagramControl*>(L));
    QCOMPARE(F.Diagram->FindBlock("alpha"), static_cast<TCustomDiagramBlock*>(B));
    // FindBlock looks at blocks only, so even the line's exact name gives null.
    QCOMPARE(F.Diagram->FindBlock("DiagramLine1"), nullptr);
    QCOMPARE(F.Diagram->FindDControl("nothing"), nullptr);
  }


  // Steps, then the name the next new block gets. "add" adds a block named
  // by the diagram, "add:N" one named N; "del:N" destroys N; "ren:N:M"
  // renames N; "window:N", "own:N" and "foreign:N" make a component N of the
  // window, of the diagram, or a block N of another owner in the diagram.
  void namesAfterChanges_data() {
    QTest::addColumn<QStringList>("Steps");
    QTest::addColumn<QString>("Next");
    auto Row = [](const char* Tag, const char* Steps, const char* Next) {
      QTest::newRow(Tag) << QString(Steps).split(',', Qt::SkipEmptyParts) << QString(Next);
    };
    Row("empty", "", "DiagramBlock1");
    Row("sequence", "add,add,add", "DiagramBlock4");
    // Deleting the middle block of three leaves 2 as the lowest free number.
    Row("gap from a deletion", "add,add,add,del:DiagramBlock2", "DiagramBlock2");
    Row("lowest of two gaps", "add,add,add,del:DiagramBlock3,del:DiagramBlock1", "DiagramBlock1");
    Row("gap refilled", "add,add,add,del:DiagramBlock2,add", "DiagramBlock4");
    Row("renamed away", "add,add,add,ren:DiagramBlock1:Start", "DiagramBlock1");
    // X renamed to DiagramBlock1 takes number 1, so the next block gets 2.
    Row("renamed into the sequence", "add:X,ren:X:DiagramBlock1", "DiagramBlock2");
    // A rename that changes only the case still holds number 2.
    Row("renamed in case only", "add,add,ren:DiagramBlock2:DIAGRAMBLOCK2", "DiagramBlock3");
    Row("other case blocks", "add:diagramblock1,add:DIAGRAMBLOCK2", "DiagramBlock3");
    Row("given names ahead", "add:DiagramBlock2,add:DiagramBlock3,add", "DiagramBlock4");
    // Only the exact spelling of a number counts, so DiagramBlock01 and DiagramBlock0 leave 1
    // free.
    Row("leading zero blocks nothing", "add:DiagramBlock01,add:DiagramBlock0", "DiagramBlock1");
    Row("suffix after the number", "add:DiagramBlock1x", "DiagramBlock1");
    // A number too large for an int neither takes a slot nor breaks the search.
    Row("number beyond int", "add:DiagramBlock99999999999", "DiagramBlock1");
    Row("another base", "add:DiagramLine1,add:Diagram1", "DiagramBlock1");
    // A window component that is not a control still takes the name.
    Row("window component", "window:DiagramBlock1", "DiagramBlock2");
    Row("window component renamed", "window:DiagramBlock1,ren:DiagramBlock1:Other",
        "DiagramBlock1");
    Row("window component destroyed", "window:DiagramBlock1,del:DiagramBlock1", "DiagramBlock1");
    Row("diagram's own component", "own:DiagramBlock1", "DiagramBlock2");
    Row("control of another owner", "foreign:DiagramBlock1,foreign:DiagramBlock2",
        "DiagramBlock3");
    Row("control of another owner renamed", "foreign:DiagramBlock1,ren:DiagramBlock1:Z",
        "DiagramBlock1");
    Row("control of another owner destroyed", "foreign:DiagramBlock1,del:DiagramBlock1",
        "DiagramBlock1");
    Row("places interleaved", "window:DiagramBlock1,foreign:DiagramBlock2,own:DiagramBlock3",
        "DiagramBlock4");
  }
  void namesAfterChanges() {
    QFETCH(QStringList, Steps);
    QFETCH(QString, Next);
    TFixture F;
    TComponent Foreign(nullptr);
    // Searches every place a step can put a component, so del and ren reach window, diagram and
    // foreign components alike.
    auto Find = [&](const QString& Name) -> TComponent* {
      for (TComponent* Owner : {F.Window.get(), static_cast<TComponent*>(F.Diagram), &Foreign})
        if (TComponent* C = Owner->FindComponent(Name)) return C;
      return nullptr;
    };
    for (const QString& Step : Steps) {
      // A step splits on ':' into its operation and one or two names.
      const QStringList P = Step.split(':');
      if (P[0] == "add") {
        F.AddBlock(P.value(1));
      } else if (P[0] == "del") {
        // If the named component does not exist, QVERIFY2 reports the failing step and returns
        // before the delete.
        QVERIFY2(Find(P[1]), qPrintable(Step));
        delete Find(P[1]);
      } else if (P[0] == "ren") {
        QVERIFY2(Find(P[1]), qPrintable(Step));
        Find(P[1])->SetName(P[2]);
      } else if (P[0] == "window" || P[0] == "own") {
        (new TComponent(P[0] == "window" ? F.Window.get() : F.Diagram))->SetName(P[1]);
      } else if (P[0] == "foreign") {
        auto* B = new TDiagramBlock(&Foreign);
        B->SetName(P[1]);
        B->SetDiagram(F.Diagram);
      }
    }
    QCOMPARE(F.AddBlock()->Name(), Next);
  }

  // Random adds, deletions and renames over a few names in mixed case, in all
  // four places: every name given is the one the plain search finds.
  void namesMatchThePlainSearch() {
    TFixture F;
    TComponent Foreign(nullptr);
    // The fixed seed makes every run take the same 3000 steps.
    std::mt19937 Rng(7);
    auto Pick = [&](int N) { return static_cast<int>(Rng() % static_cast<unsigned>(N)); };
    auto RandomName = [&] {
      // Two case forms of the base and numbers 1 to 12 keep names colliding often, including
      // across case.
      QString Base = Pick(2) ? "DiagramBlock" : "diagramBLOCK";
      return Base + QString::number(1 + Pick(12));
    };
    std::vector<TComponent*> Made;
    for (int Step = 0; Step < 3000; ++Step) {
      // When Made is empty, every draw of 4 or more goes to the last branch. Otherwise 0 to 3 adds
      // a block, owned by the window three times in four, 4 to 6 deletes one and 7 to 9 renames
      // one.
      const int What = Pick(10);
      if (What < 4) {
        TComponent* Owner = Pick(4) ? F.Window.get() : &Foreign;
        auto* B = new TDiagramBlock(Owner);
        // The expected name is taken before SetDiagram, because joining the diagram is what names
        // the block.
        const QString Expected = PlainCompName(F.Diagram, B, "DiagramBlock");
        B->SetDiagram(F.Diagram);
        QCOMPARE(B->Name(), Expected);
        Made.push_back(B);
      } else if (What < 7 && !Made.empty()) {
        const int I = Pick(static_cast<int>(Made.size()));
        delete Made[I];
        // Made stays in step with the living components, so later picks never reach a deleted one.
        Made.erase(Made.begin() + I);
      } else if (!Made.empty()) {
        TComponent* C = Made[Pick(static_cast<int>(Made.size()))];
        const QString Name = RandomName();
        // A clash within the owner is refused and changes nothing.
        try {
          C->SetName(Name);
        } catch (const EComponentError&) {
          // A refused rename must be due to a name the owner already holds.
          QVERIFY(C->Owner()->FindComponent(Name) != nullptr);
        }
      } else {
        // Components that are not controls, of the window or of the diagram.
        TComponent* Owner = Pick(2) ? F.Window.get() : static_cast<TComponent*>(F.Diagram);
        const QString Name = RandomName();
        // Names the owner already holds are skipped, so SetName here cannot throw.
        if (!Owner->FindComponent(Name)) {
          auto* C = new TComponent(Owner);
          C->SetName(Name);
          Made.push_back(C);
        }
      }
    }
  }

  // Controls of different owners may share a name: lookups answer the
  // lowest in the stacking order, and blocks before lines for FindBlock.
  void findSharedNames() {
    TFixture F;
    TComponent Other(nullptr);
    TDiagramLine* L = F.AddLine();
    // L, owned by the window, and B, owned by Other, get the same name in different case.
    L->SetName("Shared");
    auto* B = new TDiagramBlock(&Other);
    B->SetName("SHARED");
    B->SetDiagram(F.Diagram);
    // L sits lower in the stacking order, so FindDControl answers it; FindBlock skips lines and
    // answers B.
    QCOMPARE(F.Diagram->FindDControl("shared"), static_cast<TDiagramControl*>(L));
    QCOMPARE(F.Diagram->FindBlock("shared"), static_cast<TCustomDiagramBlock*>(B));
    // Moving L to the front leaves B lowest.
    F.Diagram->BringToFront(L);
    QCOMPARE(F.Diagram->FindDControl("shared"), static_cast<TDiagramControl*>(B));
    B->SetName("Own");
    // After the rename only L answers "shared", and FindBlock finds B only by its new name.
    QCOMPARE(F.Diagram->FindDControl("shared"), static_cast<TDiagramControl*>(L));
    QCOMPARE(F.Diagram->FindBlock("shared"), nullptr);
    QCOMPARE(F.Diagram->FindBlock("own"), static_cast<TCustomDiagramBlock*>(B));
    B->SetDiagram(nullptr);
    // A control that left the diagram is no longer found by it.
    QCOMPARE(F.Diagram->FindDControl("own"), nullptr);
    delete B;
    // Names beyond ASCII are found without regard to case as well.
    L->SetName(QString::fromUtf8("Änderung1"));
    QCOMPARE(F.Diagram->FindDControl(QString::fromUtf8("änderung1")),
             static_cast<TDiagramControl*>(L));
    QCOMPARE(F.Diagram->FindDControl("Shared"), nullptr);
    // L was renamed away from DiagramLine1 and B was deleted, so number 1 is free again.
    QCOMPARE(F.AddLine()->Name(), QString("DiagramLine1"));
  }

  // ---------------------------------------------------------------- events

  void insertionEventsInOrder() {
    TFixture F;
    QStringList Log;
    F.Diagram->OnInsertBlock = [&](TPersistent*, TCustomDiagramBlock* B) {
      // Records the control count as each event fires: the block event sees 0, and an empty name,
      // before the control is listed.
      Log << "block:" + B->Name() + ":" + QString::number(F.Diagram->DControlCount());
    };
    F.Diagram->OnInsertLink = [&](TPersistent*, TCustomDiagramLine* L) {
      // The link event also fires before naming, hence "link:" with an empty name.
      Log << "link:" + L->Name();
    };
    F.Diagram->OnInsertDControl = [&](TPersistent*, TDiagramControl* C) {
      Log << "control:" + C->Name() + ":" + QString::number(F.Diagram->DControlCount());
    };
    F.Diagram->OnModified = [&](TPersistent*) { Log << "modified"; };
    F.AddBlock();
    F.AddLine();
    // The block list is joined before the control is named and listed.
    QCOMPARE(Log, QStringList({"block::0", "modified", "control:DiagramBlock1:1", "modified",
                               "link:", "modified", "control:DiagramLine1:2", "modified"}));
  }

  void noInsertionEventsWhileLoading() {
    TFixture F;
    int Events = 0;
    F.Diagram->OnInsertBlock = [&](TPersistent*, TCustomDiagramBlock*) { ++Events; };
    F.Diagram->OnInsertLink = [&](TPersistent*, TCustomDiagramLine*) { ++Events; };
    F.Diagram->OnInsertDControl = [&](TPersistent*, TDiagramControl*) { ++Events; };
    F.Diagram->OnModified = [&](TPersistent*) { ++Events; };
    // In loading state, controls join the lists, as the counts below show, but get no name and
    // raise no event.
    F.Diagram->SetLoadingState();
    TDiagramBlock* B = F.AddBlock();
    TDiagramLine* L = F.AddLine();
    TDiagramBlock* Named = F.AddBlock("Kept");
    QCOMPARE(Events, 0);
    QCOMPARE(F.Diagram->BlockCount(), 2);
    QCOMPARE(F.Diagram->LinkCount(), 1);
    QVERIFY(B->Name().isEmpty());
    QVERIFY(L->Name().isEmpty());
    // Loaded names the controls that still lack a name, keeps given names, and fires no events
    // either.
    F.Diagram->Loaded();
    QCOMPARE(B->Name(), QString("DiagramBlock1"));
    QCOMPARE(L->Name(), QString("DiagramLine1"));
    QCOMPARE(Named->Name(), QString("Kept"));
    QCOMPARE(Events, 0);
    // After loading, adding a control is reported as usual.
    F.AddBlock();
    QVERIFY(Events > 0);
  }

  void removalEventsAndLists() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    TDiagramLine* L = F.AddLine();
    TDiagramBlock* Other = F.AddBlock();
    B->SetSelected(true);
    L->SetSelected(true);
    QCOMPARE(F.Diagram->SelectedCount(), 2);
    QStringList Removed;
    // The handler reads the name, so the control is still whole when its removal is reported.
    F.Diagram->OnRemoveDControl = [&](TPersistent*, TDiagramControl* C) { Removed << C->Name(); };
    delete B;
    delete L;
    QCOMPARE(Removed, QStringList({"DiagramBlock1", "DiagramLine1"}));
    QCOMPARE(F.Diagram->BlockCount(), 1);
    QCOMPARE(F.Diagram->Blocks(0), static_cast<TCustomDiagramBlock*>(Other));
    QCOMPARE(F.Diagram->LinkCount(), 0);
    QCOMPARE(F.Diagram->DControlCount(), 1);
    QCOMPARE(F.Diagram->SelectedCount(), 0);
    // An index past the end gives null rather than failing.
    QCOMPARE(F.Diagram->Selecteds(0), nullptr);
  }

  void movingToAnotherDiagram() {
    TFixture F;
    TCountingDiagram Second(F.Window.get());
    TDiagramBlock* B = F.AddBlock();
    B->SetSelected(true);
    QStringList Log;
    F.Diagram->OnRemoveDControl = [&](TPersistent*, TDiagramControl* C) { Log << "removed"; };
    Second.OnInsertDControl = [&](TPersistent*, TDiagramControl* C) { Log << "inserted"; };
    // The block leaves the first diagram before it joins the second. It stays selected there and
    // keeps its name, which clashes with nothing in the second diagram.
    B->SetDiagram(&Second);
    QCOMPARE(Log, QStringList({"removed", "inserted"}));
    QCOMPARE(F.Diagram->DControlCount(), 0);
    QCOMPARE(F.Diagram->BlockCount(), 0);
    QCOMPARE(F.Diagram->SelectedCount(), 0);
    QCOMPARE(Second.BlockCount(), 1);
    QCOMPARE(Second.SelectedCount(), 1);
    QCOMPARE(B->Name(), QString("DiagramBlock1"));
    delete B;
  }

  void destroyingTheDiagramFreesItsControls() {
    auto Window = std::make_unique<TComponent>(nullptr);
    auto* D = new TdgDiagram(Window.get());
    auto* B = new TDiagramBlock(Window.get());
    auto* L = new TDiagramLine(Window.get());
    auto* Outside = new TDiagramBlock(Window.get());
    B->SetDiagram(D);
    L->SetDiagram(D);
    B->SetSelected(true);
    int Events = 0;
    D->OnRemoveDControl = [&](TPersistent*, TDiagramControl*) { ++Events; };
    D->OnModified = [&](TPersistent*) { ++Events; };
    D->OnSelectionChanged = [&](TPersistent*) { ++Events; };
    // The diagram frees the controls that joined it, even though the window owns them, and reports
    // nothing while it does so.
    delete D;
    QCOMPARE(Events, 0);
    // Only the control that was not in the diagram is left to the window.
    QCOMPARE(Window->ComponentCount(), 1);
    QCOMPARE(Window->Components(0), static_cast<TComponent*>(Outside));
    // Outside never joined, so it stays and still has no diagram.
    QCOMPARE(Outside->Diagram(), nullptr);
    Window.reset();
  }

  void destroyingTheWindowFirst() {
    // The window owns the diagram (created first) and its controls.
    auto Window = std::make_unique<TComponent>(nullptr);
    auto* D = new TdgDiagram(Window.get());
    int Removed = 0;
    D->OnRemoveDControl = [&](TPersistent*, TDiagramControl*) { ++Removed; };
    for (int I = 0; I < 3; ++I) (new TDiagramBlock(Window.get()))->SetDiagram(D);
    (new TDiagramLine(Window.get()))->SetDiagram(D);
    // The window frees the diagram and the controls, and no removal is reported during that
    // teardown.
    Window.reset();
    QCOMPARE(Removed, 0);
  }

  void linkEventsFireControlThenDiagram() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    TDiagramLine* L = F.AddLine();
    QStringList Log;
    auto Record = [&](const QString& What) {
      // Each handler keeps its own label by value and writes into the shared Log by reference.
      return [&, What](TPersistent* Sender, TDiagramControl* C, TCustomDiagramLine* Link,
                       TLinkPoint*) {
        // The sender's name tells whether the control's handler or the diagram's fired.
        Log << What + ":" + dynamic_cast<TComponent*>(Sender)->Name() + ":" + C->Name() + ":" +
                   Link->Name();
      };
    };
    B->OnLinkAdded = Record("control added");
    B->OnLinkRemoved = Record("control removed");
    F.Diagram->OnLinkAdded = Record("diagram added");
    F.Diagram->OnLinkRemoved = Record("diagram removed");
    // Called with a null link point, which the handlers never read.
    B->LinkAdded(L, nullptr);
    B->LinkRemoved(L, nullptr);
    // Each change reaches the control's handler first and the diagram's second.
    QCOMPARE(Log, QStringList({"control added:DiagramBlock1:DiagramBlock1:DiagramLine1",
                               "diagram added:dgDiagram1:DiagramBlock1:DiagramLine1",
                               "control removed:DiagramBlock1:DiagramBlock1:DiagramLine1",
                               "diagram removed:dgDiagram1:DiagramBlock1:DiagramLine1"}));
  }

  void modifiedIsSuppressed() {
    TFixture F;
    int Count = 0;
    F.Diagram->OnModified = [&](TPersistent*) { ++Count; };
    F.Diagram->Modified();
    QCOMPARE(Count, 1);
    // Internal updates nest. Modified calls made inside them, including those raised by adding a
    // block, are dropped rather than replayed.
    F.Diagram->BeginInternalUpdate();
    F.Diagram->BeginInternalUpdate();
    F.AddBlock();
    F.Diagram->Modified();
    F.Diagram->EndInternalUpdate();
    F.Diagram->Modified();
    // Closing only the inner update does not end the suppression.
    QCOMPARE(Count, 1);
    F.Diagram->EndInternalUpdate();
    F.Diagram->Modified();
    // Only the explicit call after the outer end counts, so the dropped calls were never
    // delivered.
    QCOMPARE(Count, 2);
  }

  // ---------------------------------------------------------------- batching

  void endUpdateReturnsAndRepaints_data() {
    QTest::addColumn<int>("Depth");
    QTest::addColumn<int>("Requests");
    QTest::addColumn<bool>("Optimize");
    QTest::addColumn<int>("Result");
    QTest::addColumn<int>("Invalidations");
    // Result is what the outermost EndUpdate returns. Optimized, it returns the number of Redraw
    // requests, and one repaint happens only if there was a request. Plain, it returns -1 and
    // repaints once either way. For example, three requests optimized give 3 and one Invalidate.
    QTest::newRow("optimized, no request") << 1 << 0 << true << 0 << 0;
    QTest::newRow("optimized, three requests") << 1 << 3 << true << 3 << 1;
    QTest::newRow("plain, no request") << 1 << 0 << false << -1 << 1;
    QTest::newRow("plain, two requests") << 1 << 2 << false << -1 << 1;
    QTest::newRow("nested optimized") << 3 << 4 << true << 4 << 1;
    QTest::newRow("nested plain") << 3 << 4 << false << -1 << 1;
  }
  void endUpdateReturnsAndRepaints() {
    QFETCH(int, Depth);
    QFETCH(int, Requests);
    QFETCH(bool, Optimize);
    QFETCH(int, Result);
    QFETCH(int, Invalidations);
    TFixture F;
    // A hidden diagram does not invalidate, so it is shown before counting.
    F.Diagram->show();
    F.Diagram->Invalidations = 0;
    for (int I = 0; I < Depth; ++I) F.Diagram->BeginUpdate();
    QVERIFY(F.Diagram->IsUpdating());
    for (int I = 0; I < Requests; ++I) F.Diagram->Redraw();
    for (int I = 1; I < Depth; ++I) {
      // Inner EndUpdate calls return -1 and keep the batch open.
      QCOMPARE(F.Diagram->EndUpdate(Optimize), -1);
      QVERIFY(F.Diagram->IsUpdating());
    }
    // No repaint happens while any level of the batch is open.
    QCOMPARE(F.Diagram->Invalidations, 0);
    QCOMPARE(F.Diagram->EndUpdate(Optimize), Result);
    QVERIFY(!F.Diagram->IsUpdating());
    QCOMPARE(F.Diagram->Invalidations, Invalidations);
    // The count starts afresh with the next batch.
    F.Diagram->BeginUpdate();
    // An optimized batch with no requests returns 0, even right after a batch that had some.
    QCOMPARE(F.Diagram->EndUpdate(true), 0);
  }

  void controlChangesInsideUpdateRepaintOnce() {
    TFixture F;
    F.Diagram->show();
    F.Diagram->BeginUpdate();
    TDiagramBlock* B = F.AddBlock();
    B->SetLeft(10);
    B->SetTop(20);
    B->SetVisible(false);
    F.AddLine();
    F.Diagram->Invalidations = 0;
    // Adding, moving, hiding and the line made at least four redraw requests, yet they give one
    // repaint.
    QVERIFY(F.Diagram->EndUpdate(true) >= 4);
    QCOMPARE(F.Diagram->Invalidations, 1);
    B->SetLeft(11);
    // Outside a batch, each change repaints on its own.
    QCOMPARE(F.Diagram->Invalidations, 2);
    B->SetLeft(11);  // unchanged value: no repaint
    QCOMPARE(F.Diagram->Invalidations, 2);
  }

  void hiddenDiagramDoesNotInvalidate() {
    TFixture F;
    // The diagram was never shown, so neither the request nor the new block calls Invalidate.
    F.Diagram->Redraw();
    F.AddBlock();
    QCOMPARE(F.Diagram->Invalidations, 0);
  }

  void updatePosDefersRemovalRepaint() {
    TFixture F;
    F.Diagram->show();
    TDiagramBlock* A = F.AddBlock();
    TDiagramBlock* B = F.AddBlock();
    F.Diagram->Invalidations = 0;
    // Position updates nest as well. Removals inside them are held until the outermost end, which
    // repaints once.
    F.Diagram->BeginUpdatePos();
    F.Diagram->BeginUpdatePos();
    delete A;
    delete B;
    F.Diagram->EndUpdatePos();
    QCOMPARE(F.Diagram->Invalidations, 0);
    F.Diagram->EndUpdatePos();
    QCOMPARE(F.Diagram->Invalidations, 1);
    F.Diagram->EndUpdatePos();  // unbalanced: nothing
    QCOMPARE(F.Diagram->Invalidations, 1);
  }

  void selectionBatching() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock();
    TDiagramBlock* B = F.AddBlock();
    QStringList Log;
    F.Diagram->OnSelectionChanging = [&](TPersistent*) { Log << "changing"; };
    F.Diagram->OnSelectionChanged = [&](TPersistent*) { Log << "changed"; };
    F.Diagram->OnSelectDControl = [&](TPersistent*, TDiagramControl* C) { Log << "+" + C->Name(); };
    F.Diagram->OnUnselectDControl = [&](TPersistent*, TDiagramControl* C) {
      Log << "-" + C->Name();
    };
    QList<int> Design;
    F.Diagram->OnDesignEvent = [&](TPersistent*, TDiagramEventType E, intptr_t Info) {
      // Selection design events carry no extra information.
      QCOMPARE(Info, intptr_t(0));
      Design << E;
    };
    // Inside the batch, changing and changed come once around it, while each real selection change
    // is still reported on its own.
    F.Diagram->BeginUpdateSel();
    A->SetSelected(true);
    B->SetSelected(true);
    A->SetSelected(true);  // no change
    // Unselecting is reported as a change of its own within the batch.
    A->SetSelected(false);
    F.Diagram->EndUpdateSel();
    QCOMPARE(Log, QStringList({"changing", "+DiagramBlock1", "+DiagramBlock2", "-DiagramBlock1",
                               "changed"}));
    QCOMPARE(Design, QList<int>({etSelectionChanging, etControlSelected, etControlSelected,
                                 etControlUnselected, etSelectionChanged}));
    Log.clear();
    // Outside a batch, every change gets its own changing and changed pair.
    A->SetSelected(true);
    QCOMPARE(Log, QStringList({"changing", "+DiagramBlock1", "changed"}));
    // Selection order is kept.
    QCOMPARE(F.Diagram->Selecteds(0), static_cast<TDiagramControl*>(B));
    QCOMPARE(F.Diagram->Selecteds(1), static_cast<TDiagramControl*>(A));
    // No groups exist here, so each of these filters counts both selected blocks.
    QCOMPARE(F.Diagram->SelectedCount(cfIgnoreMembers), 2);
    QCOMPARE(F.Diagram->SelectedCount(cfIgnoreGroups), 2);
    QCOMPARE(F.Diagram->SelectedCount(cfIgnoreAsMembers), 2);
  }

  // ---------------------------------------------------------------- ordering

  void ordering_data() {
    QTest::addColumn<QString>("Op");
    QTest::addColumn<QString>("Target");
    QTest::addColumn<int>("Index");
    QTest::addColumn<QStringList>("Expected");
    // C is a line, so the ordering rows mix blocks and lines in one list.
    const QStringList Start{"A", "B", "C"};
    QTest::newRow("front first") << "front"
                                 << "A" << 0 << QStringList{"B", "C", "A"};
    QTest::newRow("front last") << "front"
                                << "C" << 0 << Start;
    QTest::newRow("back last") << "back"
                               << "C" << 0 << QStringList{"C", "A", "B"};
    QTest::newRow("back first") << "back"
                                << "A" << 0 << Start;
    // MoveControlIndex puts the control at that index of the list, so moving A to 2 gives B, C, A.
    QTest::newRow("move to end") << "move"
                                 << "A" << 2 << QStringList{"B", "C", "A"};
    QTest::newRow("move to middle") << "move"
                                    << "C" << 1 << QStringList{"A", "C", "B"};
    // With three controls, 3 is past the end and -1 before the start, and neither moves anything.
    QTest::newRow("move out of range") << "move"
                                       << "A" << 3 << Start;
    QTest::newRow("move negative") << "move"
                                   << "B" << -1 << Start;
    // X never joined the diagram, so it cannot be ordered and the list stays A, B, C.
    QTest::newRow("front outsider") << "front"
                                    << "X" << 0 << Start;
    QTest::newRow("back outsider") << "back"
                                   << "X" << 0 << Start;
    QTest::newRow("move outsider") << "move"
                                   << "X" << 0 << Start;
    QTest::newRow("front null") << "front"
                                << "" << 0 << Start;
  }
  void ordering() {
    QFETCH(QString, Op);
    QFETCH(QString, Target);
    QFETCH(int, Index);
    QFETCH(QStringList, Expected);
    TFixture F;
    F.Diagram->show();
    F.AddBlock("A");
    F.AddBlock("B");
    F.AddLine()->SetName("C");
    auto* Outsider = new TDiagramBlock(F.Window.get());
    Outsider->SetName("X");
    TDiagramControl* C = Target == "X"      ? Outsider
                         : Target.isEmpty() ? nullptr
                                            : F.Diagram->FindDControl(Target);
    F.Diagram->Invalidations = 0;
    if (Op == "front")
      F.Diagram->BringToFront(C);
    else if (Op == "back")
      F.Diagram->SendToBack(C);
    else
      F.Diagram->MoveControlIndex(C, Index);
    QCOMPARE(F.Order(), Expected);
    // Every row expects exactly one repaint, including the rows that change nothing.
    QCOMPARE(F.Diagram->Invalidations, 1);
    // Reordering changes the control list only; the block list still holds A and B.
    QCOMPARE(F.Diagram->BlockCount(), 2);
  }

  void orderingTheSelection() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A");
    TDiagramBlock* B = F.AddBlock("B");
    TDiagramBlock* C = F.AddBlock("C");
    C->SetSelected(true);
    A->SetSelected(true);
    // In selection order: C goes back, then A goes behind it.
    F.Diagram->SendToBack();
    QCOMPARE(F.Order(), QStringList({"A", "C", "B"}));
    // Without an argument the selection moves in selection order. From A, C, B, moving C to the
    // front gives A, B, C, and then A gives B, C, A.
    F.Diagram->BringToFront();
    QCOMPARE(F.Order(), QStringList({"B", "C", "A"}));
    // The control's own BringToFront acts on it alone, whatever is selected.
    B->BringToFront();
    QCOMPARE(F.Order(), QStringList({"C", "A", "B"}));
    B->SendToBack();
    QCOMPARE(F.Order(), QStringList({"B", "C", "A"}));
    // Without a diagram the control's forms do nothing.
    auto* Free = new TDiagramBlock(F.Window.get());
    Free->BringToFront();
    Free->SendToBack();
    QCOMPARE(F.Order(), QStringList({"B", "C", "A"}));
  }

  // ---------------------------------------------------------------- clearing

  void clearKeepsOrRestoresSettings_data() {
    QTest::addColumn<bool>("Restore");
    QTest::newRow("keep") << false;
    QTest::newRow("restore") << true;
  }
  void clearKeepsOrRestoresSettings() {
    QFETCH(bool, Restore);
    TFixture F;
    F.AddBlock();
    F.AddLine();
    F.AddBlock()->SetSelected(true);
    F.Diagram->SetZoom(250);
    F.Diagram->SetShowLinkPoints(false);
    F.Diagram->SetBorderColor(clRed);
    int Removed = 0;
    F.Diagram->OnRemoveDControl = [&](TPersistent*, TDiagramControl*) { ++Removed; };
    // Clear removes and reports all three controls in either mode; Restore true also resets view
    // settings to their defaults.
    F.Diagram->Clear(Restore);
    QCOMPARE(Removed, 3);
    QCOMPARE(F.Diagram->DControlCount(), 0);
    QCOMPARE(F.Diagram->BlockCount(), 0);
    QCOMPARE(F.Diagram->LinkCount(), 0);
    QCOMPARE(F.Diagram->SelectedCount(), 0);
    // The removed controls are freed, leaving the window owning only the diagram.
    QCOMPARE(F.Window->ComponentCount(), 1);  // the diagram alone
    // Restore brings zoom back to 100 and shows link points again; without it, both keep the
    // values set above.
    QCOMPARE(F.Diagram->Zoom(), Restore ? 100 : 250);
    QCOMPARE(F.Diagram->ShowLinkPoints(), Restore);
    QCOMPARE(F.Diagram->BorderColor(), clRed);  // not a view default
    // In either mode the mouse state returns to browsing.
    QCOMPARE(F.Diagram->MouseState(), msBrowsing);
    // Numbers are free again.
    QCOMPARE(F.AddBlock()->Name(), QString("DiagramBlock1"));
  }


  // Clearing a diagram whose blocks are joined: every release and removal
  // is reported, in list order, and a handler meanwhile finds the controls
  // that are still there and none of those that left.
  void clearReportsEveryRelease() {
    TFixture F;
    auto AddAt = [&](double X) {
      TDiagramBlock* B = F.AddBlock();
      // B1 spans x 0 to 50 and B2 x 200 to 250, both from y 0 to 40.
      B->SetBoundsRect({X, 0, X + 50, 40});
      // Point 0 is added with aoRight and point 1 with aoLeft. The line joins B1's point 0 to B2's
      // point 1, which the unlink log shows as indexes 0 and 1.
      B->LinkPoints()->Add(100, 50, aoRight);
      B->LinkPoints()->Add(0, 50, aoLeft);
      return B;
    };
    TDiagramBlock* B1 = AddAt(0);
    TDiagramBlock* B2 = AddAt(200);
    TDiagramLine* L = F.AddLine();
    L->SourceLinkPoint()->SetAnchorLink(B1->LinkPoints()->Items(0));
    L->TargetLinkPoint()->SetAnchorLink(B2->LinkPoints()->Items(1));
    B2->SetSelected(true);
    QStringList Log;
    // A leaving block has no diagram any more when it releases the ends: its
    // own event reports them.
    for (TDiagramBlock* B : {B1, B2})
      B->OnLinkRemoved = [&](TPersistent*, TDiagramControl* C, TCustomDiagramLine* Link,
                             TLinkPoint* P) {
        Log << "unlinked " + C->Name() + " " + Link->Name() + " " + QString::number(P->Index());
      };
    // Names are looked up too; a control in its removal event is still owned
    // by the window, so its name is not free yet.
    F.Diagram->OnRemoveDControl = [&](TPersistent*, TDiagramControl* C) {
      // Position 225, 20 lies inside B2's rectangle, so this hit test tells whether B2 is still in
      // the diagram.
      TDiagramControl* AtB2 = F.Diagram->DControlAtPos({225, 20});
      Log << "removed " + C->Name() + ", at B2: " + (AtB2 ? AtB2->Name() : QString("none")) +
                 ", B2 by name: " + (F.Diagram->FindBlock("diagramblock2") ? "yes" : "no") +
                 ", next " + F.Diagram->FindCompName(nullptr, "DiagramBlock");
    };
    int Modified = 0;
    F.Diagram->OnModified = [&](TPersistent*) { ++Modified; };
    F.Diagram->Clear(false);
    // Controls leave in list order. While B1 is reported, B2 is still hit and found and numbers 1
    // and 2 are both taken, so 3 is next. By B2's report neither block is found and 1 is free
    // again.
    QCOMPARE(Log, QStringList({
                      "unlinked DiagramBlock1 DiagramLine1 0",
                      "removed DiagramBlock1, at B2: DiagramBlock2, B2 by name: yes, next "
                      "DiagramBlock3",
                      "unlinked DiagramBlock2 DiagramLine1 1",
                      "removed DiagramBlock2, at B2: none, B2 by name: no, next DiagramBlock1",
                      "removed DiagramLine1, at B2: none, B2 by name: no, next DiagramBlock1",
                  }));
    // At least one modification per removed control.
    QVERIFY(Modified >= 3);
    QCOMPARE(F.Window->ComponentCount(), 1);
    // The emptied diagram takes controls and finds them again.
    TDiagramBlock* Again = AddAt(200);
    QCOMPARE(Again->Name(), QString("DiagramBlock1"));
    // The emptied diagram hits and finds a new block at the same place and with the same name.
    QCOMPARE(F.Diagram->DControlAtPos({225, 20}), static_cast<TDiagramControl*>(Again));
    QCOMPARE(F.Diagram->FindDControl("DiagramBlock1"), static_cast<TDiagramControl*>(Again));
  }

  // A handler that takes a line out of the diagram while it is cleared keeps
  // that line alive and whole, its ends released; the diagram is left empty.
  void controlTakenOutWhileClearing() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    B->SetBoundsRect({0, 0, 50, 40});
    B->LinkPoints()->Add(100, 50, aoRight);
    TDiagramLine* L = F.AddLine();
    L->SourceLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
    // The end's diagram position before clearing, to compare once its anchor is gone.
    const TDot End = L->SourceLinkPoint()->DiagramPoint();
    TComponent Keeper(nullptr);
    F.Diagram->OnRemoveDControl = [&](TPersistent*, TDiagramControl* C) {
      // The handler acts only during B's removal, which comes before Clear reaches the line.
      if (C != B) return;
      F.Window->RemoveComponent(L);
      Keeper.InsertComponent(L);
      L->SetDiagram(nullptr);
    };
    F.Diagram->Clear(false);
    QCOMPARE(F.Diagram->DControlCount(), 0);
    QCOMPARE(L->Owner(), &Keeper);
    // Releasing B's link point left the line end unanchored, with index -1, at the same diagram
    // position.
    QCOMPARE(L->SourceLinkPoint()->Anchor(), nullptr);
    QCOMPARE(L->SourceLinkPoint()->AnchorIndex(), -1);
    QCOMPARE(L->SourceLinkPoint()->DiagramPoint(), End);
    // The kept line can rejoin the emptied diagram and is found there by its name.
    L->SetDiagram(F.Diagram);
    QCOMPARE(F.Diagram->DControlCount(), 1);
    QCOMPARE(F.Diagram->FindDControl(L->Name()), static_cast<TDiagramControl*>(L));
  }

  // ---------------------------------------------------------------- permissions and selection

  void permissions_data() {
    QTest::addColumn<int>("Restriction");
    QTest::addColumn<QString>("Denied");
    QTest::newRow("crNoMove") << int(crNoMove) << "CanMove";
    QTest::newRow("crNoResize") << int(crNoResize) << "CanResize";
    QTest::newRow("crNoRotation") << int(crNoRotation) << "CanRotate";
    QTest::newRow("crNoEdit") << int(crNoEdit) << "CanEdit";
    // crNoDelete and crKeepRatio deny none of the eight queries.
    QTest::newRow("crNoDelete") << int(crNoDelete) << "";
    QTest::newRow("crKeepRatio") << int(crKeepRatio) << "";
    QTest::newRow("crNoClipboard") << int(crNoClipboard) << "CanCopy";
    QTest::newRow("crNoSelect") << int(crNoSelect) << "CanSelect";
    QTest::newRow("crNoRotCenterMove") << int(crNoRotCenterMove) << "CanMoveRotCenter";
    QTest::newRow("crNoLink") << int(crNoLink) << "CanLink";
  }
  void permissions() {
    QFETCH(int, Restriction);
    QFETCH(QString, Denied);
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    B->SetRestrictions(ControlRestrictions({TControlRestriction(Restriction)}));
    // Each restriction is stored as the bit 1 << its value.
    QCOMPARE(int(B->Restrictions()), 1 << Restriction);
    for (const QString& Q : AllQueries) QCOMPARE(Query(B, Q), Q != Denied);
    // A non-editable diagram denies every query, CanSelect included, whatever the restrictions.
    F.Diagram->SetDesignMode(ddmNonEditable);
    for (const QString& Q : AllQueries) QVERIFY2(!Query(B, Q), qPrintable(Q));
    F.Diagram->SetDesignMode(ddmEditable);
    B->SetRestrictions(0);
    for (const QString& Q : AllQueries) QVERIFY2(Query(B, Q), qPrintable(Q));
  }

  void restrictionBitsAndNames() {
    // 0x201 has bits 0 and 9 set, one bit for each of the two restrictions, stored the way
    // permissions checks.
    QCOMPARE(ControlRestrictions({crNoMove, crNoLink}), TControlRestrictions(0x201));
    // Ten restrictions, the same ten the permissions rows cover.
    QCOMPARE(ControlRestrictionInfo().Count(), 10);
    QCOMPARE(ControlRestrictionInfo().NameOf(crNoRotCenterMove), QString("crNoRotCenterMove"));
  }

  void noSelectNeverReadsSelected() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    TDiagramBlock* Other = F.AddBlock();
    Other->SetRestrictions(ControlRestrictions({crNoSelect}));
    Other->SetSelected(true);
    // Selecting a control that has crNoSelect has no visible effect.
    QVERIFY(!Other->Selected());
    B->SetSelected(true);
    B->SetRestrictions(ControlRestrictions({crNoSelect}));
    // Adding crNoSelect afterwards makes Selected read false without clearing the stored flag.
    QVERIFY(!B->Selected());
    B->SetRestrictions(0);
    QVERIFY(B->Selected());  // the stored flag was kept meanwhile
    // Selecting a control that may not be selected clears the stored flag.
    B->SetRestrictions(ControlRestrictions({crNoSelect}));
    // This call clears the stored flag, so lifting the restriction afterwards leaves B unselected.
    B->SetSelected(true);
    B->SetRestrictions(0);
    QVERIFY(!B->Selected());
    QCOMPARE(F.Diagram->SelectedCount(), 0);
  }

  void invisibleControlsAreNotSelectable_data() {
    QTest::addColumn<QString>("Why");
    QTest::newRow("hidden") << "hidden";
    QTest::newRow("collapsed") << "collapsed";
    QTest::newRow("no diagram") << "nodiagram";
  }
  void invisibleControlsAreNotSelectable() {
    QFETCH(QString, Why);
    TFixture F;
    auto* B = new TDiagramBlock(F.Window.get());
    if (Why != "nodiagram") B->SetDiagram(F.Diagram);
    if (Why == "hidden") B->SetVisible(false);
    if (Why == "collapsed") B->SetCollapsed(true);
    // Hidden, collapsed and outside any diagram all count as not visible.
    QVERIFY(!B->IsVisible());
    int Events = 0;
    F.Diagram->OnSelectDControl = [&](TPersistent*, TDiagramControl*) { ++Events; };
    B->SetSelected(true);
    QVERIFY(!B->Selected());
    QCOMPARE(F.Diagram->SelectedCount(), 0);
    QCOMPARE(Events, 0);
  }

  void hidingUnselects() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    TDiagramBlock* Other = F.AddBlock();
    B->SetSelected(true);
    Other->SetSelected(true);
    QStringList Log;
    F.Diagram->OnUnselectDControl = [&](TPersistent*, TDiagramControl* C) { Log << C->Name(); };
    // Hiding a selected control unselects it and reports that, while the other control stays
    // selected.
    B->SetVisible(false);
    QVERIFY(!B->Selected());
    QCOMPARE(Log, QStringList({"DiagramBlock1"}));
    QCOMPARE(F.Diagram->SelectedCount(), 1);
    QCOMPARE(F.Diagram->Selecteds(0), static_cast<TDiagramControl*>(Other));
    B->SetVisible(true);
    // Showing it again does not bring the selection back.
    QVERIFY(!B->Selected());
  }

  // ---------------------------------------------------------------- font and hints

  void controlsFollowTheDiagramFont() {
    TFixture F;
    F.Diagram->Font()->SetName("Arial");
    TDiagramBlock* Follower = F.AddBlock();
    TDiagramBlock* Own = F.AddBlock();
    // A new control takes the diagram font and goes on following it.
    QCOMPARE(Follower->Font()->Name(), QString("Arial"));
    QVERIFY(Follower->DiagramFont());
    // Changing its own font stops it following the diagram.
    Own->Font()->SetHeight(-20);
    QVERIFY(!Own->DiagramFont());
    F.Diagram->Font()->SetName("Courier New");
    QCOMPARE(Follower->Font()->Name(), QString("Courier New"));
    QVERIFY(Follower->DiagramFont());
    QCOMPARE(Own->Font()->Name(), QString("Arial"));
    QCOMPARE(Own->Font()->Height(), -20);
    // Following again copies the diagram font at once, both name and height.
    Own->SetDiagramFont(true);
    QVERIFY(Own->DiagramFont());
    QCOMPARE(Own->Font()->Name(), QString("Courier New"));
    QCOMPARE(Own->Font()->Height(), F.Diagram->Font()->Height());
  }

  void blocksFollowTheDiagramHint() {
    TFixture F;
    F.Diagram->SetShowHint(true);
    TDiagramBlock* B = F.AddBlock();
    TDiagramLine* L = F.AddLine();
    QVERIFY(B->ShowHint());
    // Blocks take the diagram's hint setting, lines do not.
    QVERIFY(!L->ShowHint());
    B->SetShowHint(false);
    // Setting its own hint ends taking the diagram's setting; ParentShowHint brings it back.
    QVERIFY(!B->ParentShowHint());
    B->SetParentShowHint(true);
    QVERIFY(B->ShowHint());
  }

  // ---------------------------------------------------------------- identity and parent

  void controlIdentityAndParent() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    // The id is the class name until it is set.
    QCOMPARE(B->DControlID(), QString("TDiagramBlock"));
    B->SetDControlID("Special");
    QCOMPARE(B->DControlID(), QString("Special"));
    QVERIFY(B->HasParent());
    QCOMPARE(B->GetParentComponent(), static_cast<TComponent*>(F.Diagram));
    auto* Free = new TDiagramLine(F.Window.get());
    QCOMPARE(Free->GetParentComponent(), nullptr);
    // A diagram given as parent component is joined.
    Free->SetParentComponent(F.Diagram);
    QCOMPARE(Free->Diagram(), F.Diagram);
    Free->SetParentComponent(F.Window.get());  // not a diagram: ignored
    QCOMPARE(Free->Diagram(), F.Diagram);
  }

  // ---------------------------------------------------------------- subscribers

  void subscribersAreNotified() {
    struct TSub : IDiagramSubscriber {
      QList<int> Kinds;
      std::function<void()> Then;
      void DiagramNotify(uint8_t AKind) override {
        Kinds << AKind;
        if (Then) Then();
      }
    };
    TFixture F;
    TSub A, B;
    F.Diagram->AddSubscriber(&A);
    // The second add of A is ignored, so A hears each notice once.
    F.Diagram->AddSubscriber(&A);
    F.Diagram->AddSubscriber(&B);
    F.Diagram->RefreshToolbars();
    F.Diagram->SetGraphicLib(dglGDI);
    F.Diagram->SetGraphicLib(dglGDI);  // unchanged
    // RefreshToolbars sends kind 0 and a real graphic library change sends kind 1; setting the
    // same library again sends nothing.
    QCOMPARE(A.Kinds, QList<int>({0, 1}));
    QCOMPARE(B.Kinds, QList<int>({0, 1}));
    // A subscriber that removes the next one while told: that one is skipped.
    A.Then = [&] { F.Diagram->RemoveSubscriber(&B); };
    F.Diagram->RefreshToolbars();
    // B was removed during A's notice, so that refresh skipped it.
    QCOMPARE(B.Kinds, QList<int>({0, 1}));
    F.Diagram->RemoveSubscriber(&A);
    F.Diagram->RefreshToolbars();
    // A's last 0 comes from that refresh; once removed, A hears nothing more.
    QCOMPARE(A.Kinds, QList<int>({0, 1, 0}));
  }

  void graphicLibFollowsTheDiagram() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    // dglGDIPlus is the diagram's starting library.
    QCOMPARE(F.Diagram->GraphicLib(), dglGDIPlus);
    F.Diagram->SetGraphicLib(dglGDI);
    // A control without a library of its own uses the diagram's.
    QCOMPARE(B->EffectiveGraphicLib(), dglGDI);
    B->SetGraphicLib(dglGDIPlus);
    QVERIFY(B->CustomGraphicLib());
    F.Diagram->SetGraphicLib(dglDirect2D);
    // Once given its own library, the control keeps it when the diagram's library changes.
    QCOMPARE(B->EffectiveGraphicLib(), dglGDIPlus);
  }

  // ---------------------------------------------------------------- streaming hooks

  void childrenRenameTheOwnerWhileListed() {
    TFixture F;
    F.AddBlock("___clip___DiagramBlock1");
    F.AddBlock("DiagramBlock2");
    QStringList Seen;
    auto Collect = [&](TComponent* C) { Seen << F.Window->Name() + "/" + C->Name(); };
    F.Diagram->GetChildren(Collect, F.Diagram);
    QVERIFY(Seen.isEmpty());  // plain streaming has no children
    QCOMPARE(F.Window->Name(), QString("Form1"));
    F.Diagram->SetClipboardStreaming(true);
    F.Diagram->GetChildren(Collect, F.Diagram);
    // Under clipboard streaming, only the block whose name starts with ___clip___ is listed, and
    // the window carries another name while it is.
    QCOMPARE(Seen, QStringList({"__QZOwner___/___clip___DiagramBlock1"}));
    QCOMPARE(F.Window->Name(), QString("Form1"));
    // Restored also when the enumeration fails.
    QVERIFY_THROWS_EXCEPTION(
        EWriteError,
        F.Diagram->GetChildren([](TComponent*) { throw EWriteError("boom"); }, F.Diagram));
    QCOMPARE(F.Window->Name(), QString("Form1"));
  }

  void assignCopiesSettingsNotControls() {
    TFixture F;
    F.AddBlock();
    F.Diagram->SetZoom(150);
    F.Diagram->SetBorderColor(clYellow);
    F.Diagram->SetKeyActions(0x05);
    F.Diagram->SetMeasUnit(duInch);
    F.Diagram->SetLinkCursor(crCross);
    F.Diagram->SetActiveLayers(int64_t(1) << 40);
    F.Diagram->Font()->SetName("Arial");
    F.Diagram->SetWidth(333);
    TComponent OtherWindow(nullptr);
    OtherWindow.SetName("Form2");
    auto* Copy = new TdgDiagram(&OtherWindow);
    Copy->SetName("dgCopy");
    // Assign copies the settings checked below, font and width included, but neither controls nor
    // names, and leaves the source untouched.
    Copy->Assign(F.Diagram);
    QCOMPARE(Copy->Zoom(), 150);
    QCOMPARE(Copy->BorderColor(), clYellow);
    QCOMPARE(Copy->KeyActions(), TDiagramKeyActions(0x05));
    QCOMPARE(Copy->MeasUnit(), duInch);
    QCOMPARE(Copy->LinkCursor(), crCross);
    QCOMPARE(Copy->ActiveLayers(), int64_t(1) << 40);
    QCOMPARE(Copy->Font()->Name(), QString("Arial"));
    QCOMPARE(Copy->Width(), 333);
    QCOMPARE(Copy->DControlCount(), 0);
    QCOMPARE(Copy->Name(), QString("dgCopy"));
    QCOMPARE(F.Diagram->Name(), QString("dgDiagram1"));
    QCOMPARE(F.Diagram->DControlCount(), 1);
    QCOMPARE(F.Window->Name(), QString("Form1"));
    // Anything but a diagram is refused by the platform.
    TFont Font;
    QVERIFY_THROWS_EXCEPTION(EConvertError, Copy->Assign(&Font));
    // The refused Assign leaves the target's name as it was.
    QCOMPARE(Copy->Name(), QString("dgCopy"));
  }

  void readControlsJoinTheirParentDiagram() {
    TFixture F;
    int Events = 0;
    F.Diagram->OnInsertDControl = [&](TPersistent*, TDiagramControl*) { ++Events; };
    F.Diagram->OnInsertBlock = [&](TPersistent*, TCustomDiagramBlock*) { ++Events; };
    F.Diagram->OnModified = [&](TPersistent*) { ++Events; };
    // Two of the objects have no name, so the reader names them the way the diagram names new
    // controls.
    const QByteArray Text =
        "object TdgDiagram\r\n"
        "  Zoom = 50\r\n"
        "  object Alpha: TDiagramBlock\r\n"
        "    Left = 5.000000000000000000\r\n"
        "    DControlID = 'Flow'\r\n"
        "    Collapsed = True\r\n"
        "  end\r\n"
        "  object TDiagramBlock\r\n"
        "    Collapsed = False\r\n"
        "  end\r\n"
        "  object TDiagramLine\r\n"
        "    Collapsed = False\r\n"
        "  end\r\n"
        "end\r\n";
    // Reading into the existing diagram raises none of the insertion or modified events.
    ComponentFromText(Text, F.Diagram);
    QCOMPARE(Events, 0);
    QCOMPARE(F.Diagram->Zoom(), 50);
    // Controls are listed in file order.
    QCOMPARE(F.Order(), QStringList({"Alpha", "DiagramBlock1", "DiagramLine1"}));
    QCOMPARE(F.Diagram->BlockCount(), 2);
    QCOMPARE(F.Diagram->LinkCount(), 1);
    auto* Alpha = dynamic_cast<TDiagramBlock*>(F.Diagram->FindDControl("Alpha"));
    QVERIFY(Alpha);
    QCOMPARE(Alpha->Diagram(), F.Diagram);
    QCOMPARE(Alpha->Left(), 5.0);
    QCOMPARE(Alpha->DControlID(), QString("Flow"));
    QVERIFY(Alpha->Collapsed());
    // Neither the control nor the diagram is left in loading state after the read.
    QVERIFY(!Alpha->IsLoading());
    QVERIFY(!F.Diagram->IsLoading());
  }

  void fontCharsetStreamsAsIdentifier_data() {
    QTest::addColumn<int>("Charset");
    QTest::addColumn<QString>("Line");
    // A charset with a known name is written as its identifier; 204 has none, so it is written as
    // a number.
    QTest::newRow("named") << int(DEFAULT_CHARSET) << "Font.Charset = DEFAULT_CHARSET";
    QTest::newRow("unnamed") << 204 << "Font.Charset = 204";
  }
  void fontCharsetStreamsAsIdentifier() {
    QFETCH(int, Charset);
    QFETCH(QString, Line);
    TFixture F;
    F.Diagram->Font()->SetCharset(Charset);
    const QByteArray Text = SaveText(F.Diagram);
    QVERIFY2(Text.contains(Line.toLatin1() + "\r\n"), Text.constData());
    // The charset is changed before loading so the check proves that the load set it back.
    F.Diagram->Font()->SetCharset(ANSI_CHARSET);
    LoadText(F.Diagram, Text);
    QCOMPARE(F.Diagram->Font()->Charset(), Charset);
  }

  void saveAndLoadThroughAnotherWindow() {
    // Registered so the reader can create TRefBlock from its class name, and unregistered at the
    // end.
    RegisterClass(TRefBlock::StaticClassInfo());
    TFixture F;
    auto* Referrer = new TRefBlock(F.Window.get());
    Referrer->SetDiagram(F.Diagram);
    TDiagramBlock* Target = F.AddBlock();
    Target->SetLeft(40);
    Target->SetDControlID("Special");
    // Referrer is written first and refers to a control written after it.
    Referrer->SetBuddy(Target);
    F.Diagram->SetZoom(150);
    const QByteArray Text = SaveText(F.Diagram);
    QVERIFY2(Text.startsWith("object TdgDiagram\r\n"), Text.constData());
    QVERIFY(Text.endsWith("\r\nend\r\n"));
    QVERIFY(Text.contains("\r\n  Zoom = 150\r\n"));
    QVERIFY(Text.contains("\r\n  object RefBlock1: TRefBlock\r\n"));
    // The reference names the window by the owner name used while streaming, not by Form1.
    QVERIFY(Text.contains("\r\n    Buddy = __QZOwner___.DiagramBlock1\r\n"));
    QVERIFY(Text.contains("\r\n    DControlID = 'Special'\r\n"));
    // DControlID is written only for the control that set it, while Collapsed = False is written
    // for both controls.
    QCOMPARE(Text.count("DControlID"), 1);
    QCOMPARE(Text.count("Collapsed = False"), 2);
    // The diagram's own name is not written, and both names are unchanged after saving.
    QVERIFY(!Text.contains("dgDiagram1"));
    QCOMPARE(F.Diagram->Name(), QString("dgDiagram1"));
    QCOMPARE(F.Window->Name(), QString("Form1"));
    QVERIFY(!F.Diagram->InternalStreaming());
    // Plain writes (Assign, clipboard without marks) carry no controls.
    QVERIFY(!ComponentToText(F.Diagram).contains("object RefBlock1"));

    TComponent Other(nullptr);
    Other.SetName("Form9");
    TCountingDiagram Loaded(&Other);
    Loaded.SetName("dgOther");
    (new TDiagramBlock(&Other))->SetDiagram(&Loaded);  // replaced by the load
    int Events = 0;
    Loaded.OnInsertDControl = [&](TPersistent*, TDiagramControl*) { ++Events; };
    Loaded.OnModified = [&](TPersistent*) { ++Events; };
    LoadText(&Loaded, Text);
    // The load replaces the earlier block without raising events.
    QCOMPARE(Events, 0);
    QCOMPARE(Loaded.Name(), QString("dgOther"));
    QCOMPARE(Loaded.Zoom(), 150);
    QCOMPARE(Loaded.DControlCount(), 2);
    auto* R = dynamic_cast<TRefBlock*>(Loaded.FindDControl("RefBlock1"));
    auto* T = dynamic_cast<TDiagramBlock*>(Loaded.FindDControl("DiagramBlock1"));
    QVERIFY(R && T);
    // The controls read in belong to the loading diagram's window.
    QCOMPARE(R->Owner(), &Other);
    QCOMPARE(T->Owner(), &Other);
    QCOMPARE(R->Buddy(), static_cast<TDiagramControl*>(T));  // written before its target
    QCOMPARE(T->Left(), 40.0);
    QCOMPARE(T->DControlID(), QString("Special"));
    QVERIFY(!Loaded.IsInternalUpdating());
    // The owner name used while streaming is not left registered.
    QCOMPARE(FindGlobalComponent("__QZOwner___"), nullptr);
    // Binary form round trip gives the same text.
    QBuffer Bin;
    Bin.open(QIODevice::ReadWrite);
    Loaded.SaveToStream(&Bin, false);
    // The binary form starts with the TPF0 signature and converts back to exactly the saved text.
    QVERIFY(Bin.data().startsWith("TPF0"));
    QCOMPARE(ObjectBinaryToText(Bin.data()), Text);
    delete R;
    UnRegisterClass(TRefBlock::StaticClassInfo());
  }

  void emptyDiagramFile() {
    TFixture F;
    // A file in the system temp folder, removed before the test ends.
    const QString Path = QDir(QDir::tempPath()).filePath("corvane_empty_diagram.txt");
    F.Diagram->SaveToFile(Path);
    QFile File(Path);
    QVERIFY(File.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = File.readAll().split('\n');
    File.close();
    // Splitting on '\n' leaves each line's '\r' in place.
    QCOMPARE(Lines.first(), QByteArray("object TdgDiagram\r"));
    // The text ends with a line break, so the last element is empty and the one before it is
    // "end".
    QCOMPARE(Lines.at(Lines.size() - 2), QByteArray("end\r"));
    for (int I = 1; I < Lines.size() - 2; ++I)
      QVERIFY(Lines[I].startsWith("  ") && !Lines[I].contains("object"));
    F.AddBlock();
    F.Diagram->SetZoom(300);
    // Loading the empty file drops the block and brings zoom back to 100.
    F.Diagram->LoadFromFile(Path);
    QCOMPARE(F.Diagram->DControlCount(), 0);
    QCOMPARE(F.Diagram->Zoom(), 100);
    QFile::remove(Path);
    // The file is gone, so loading it throws EFOpenError.
    QVERIFY_THROWS_EXCEPTION(EFOpenError, F.Diagram->LoadFromFile(Path));
  }

  void failedLoadLeavesTheDiagramCleared_data() {
    // Error is the expected message; an empty one leaves the message unchecked.
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QString>("Error");
    QTest::newRow("unknown class")
        << QByteArray("object TdgDiagram\r\n  object X: TNoSuchBlock\r\n  end\r\nend\r\n")
        << "Class TNoSuchBlock not found";
    // Read whole, then the diagram could not take its own name back.
    QTest::newRow("control named like the diagram")
        << QByteArray("object TdgDiagram\r\n  object dgDiagram1: TDiagramBlock\r\n  end\r\nend\r\n")
        << "A component named dgDiagram1 already exists";
    // The inner block would belong to the window but not to the diagram.
    QTest::newRow("block inside a block")
        << QByteArray("object TdgDiagram\r\n  object B1: TDiagramBlock\r\n"
                      "    object B2: TDiagramBlock\r\n    end\r\n  end\r\nend\r\n")
        << "TDiagramBlock B2 is not a control of the diagram";
    // A diagram nested in the diagram is refused the same way as a nested block.
    QTest::newRow("editor inside the diagram")
        << QByteArray("object TdgDiagram\r\n  object D2: TdgDiagram\r\n  end\r\nend\r\n")
        << "TdgDiagram D2 is not a control of the diagram";
    // Two good controls come before the failing property, so the cleanup must remove controls
    // already read.
    QTest::newRow("unknown property after good controls")
        << QByteArray("object TdgDiagram\r\n  object B1: TDiagramBlock\r\n  end\r\n"
                      "  object B2: TDiagramBlock\r\n    Nope = 1\r\n  end\r\nend\r\n")
        << QString();
  }
  void failedLoadLeavesTheDiagramCleared() {
    QFETCH(QByteArray, Text);
    QFETCH(QString, Error);
    TFixture F;
    F.AddBlock("Old");
    int Modifications = 0;
    F.Diagram->OnModified = [&](TPersistent*) { ++Modifications; };
    try {
      LoadText(F.Diagram, Text);
      // Loading must throw; reaching this line fails the row.
      QFAIL("no exception");
    } catch (const Exception& E) {
      if (!Error.isEmpty()) QCOMPARE(E.Message(), Error);
    }
    // After any failure the diagram is empty: the old block and every control read so far are
    // gone, and nothing is left to the window.
    QCOMPARE(F.Diagram->DControlCount(), 0);
    QCOMPARE(F.Window->ComponentCount(), 1);  // the diagram alone: no orphan
    QCOMPARE(F.Diagram->Name(), QString("dgDiagram1"));
    // The internal update, loading and streaming states have all ended, and the owner name used
    // while streaming is released.
    QVERIFY(!F.Diagram->IsInternalUpdating());
    QVERIFY(!F.Diagram->IsLoading());
    QVERIFY(!F.Diagram->InternalStreaming());
    QCOMPARE(FindGlobalComponent("__QZOwner___"), nullptr);
    // The diagram works as before: it reports changes, and the names the
    // failed file used are free for the next one.
    Modifications = 0;
    // Names the failed file used are free again, and changes are reported once more.
    QCOMPARE(F.AddBlock()->Name(), QString("DiagramBlock1"));
    QVERIFY(Modifications > 0);
    LoadText(F.Diagram,
             "object TdgDiagram\r\n  object B1: TDiagramBlock\r\n  end\r\n"
             "  object B2: TDiagramBlock\r\n  end\r\nend\r\n");
    // A later load into the same diagram works and keeps the file's names and order.
    QCOMPARE(F.Order(), QStringList({"B1", "B2"}));
  }

  void controlStreamProperties() {
    // A control written with its diagram as parent is read back into the diagram.
    TFixture F;
    TDiagramBlock* B = F.AddBlock();
    B->SetLeft(12.5);
    B->SetDControlID("Special");
    B->SetCollapsed(true);
    // One block on its own, in binary form.
    QByteArray Data = ComponentToBinary(B);
    QVERIFY(Data.contains("DControlID"));
    QVERIFY(Data.contains("Special"));
    QVERIFY(Data.contains("Collapsed"));
    TDiagramBlock* Plain = F.AddBlock();
    const QByteArray PlainData = ComponentToBinary(Plain);
    // DControlID is written only when set; Collapsed is written always.
    QVERIFY(!PlainData.contains("DControlID"));
    QVERIFY(PlainData.contains("Collapsed"));
    auto* Read = new TDiagramBlock(F.Window.get());
    // The data is read into a new block that never joined the diagram.
    ComponentFromBinary(Data, Read);
    QCOMPARE(Read->Left(), 12.5);
    QCOMPARE(Read->DControlID(), QString("Special"));
    QVERIFY(Read->Collapsed());
  }
};

QTEST_MAIN(TestContainer)
#include "tst_container.moc"
