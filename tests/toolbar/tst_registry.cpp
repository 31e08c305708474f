// The control class registry: its built-in entries, the registration rules
// and lookups, and the classes it makes creatable from streams.
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LineKinds.h"
#include "model/TextBlock.h"
#include "platform/Pictures.h"
#include "toolbar/ControlRegistry.h"

#include <QtTest>
#include <memory>

namespace {

// A block class of its own that can be registered under any identifier and created by name.
class TProbeBlock : public TDiagramBlock {
  T_CLASS(TProbeBlock)
 public:
  using TDiagramBlock::TDiagramBlock;
};
// Built once, with TDiagramBlock as parent and creatable, so streams can make it.
const TClassInfo& TProbeBlock::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TProbeBlock>("TProbeBlock", &TDiagramBlock::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

// Another description under the name of a class that streams already know.
const TClassInfo& ImpostorBlockInfo() {
  static const TClassInfo Info = [] {
    TClassInfo I = TDiagramBlock::StaticClassInfo();
    I.Parent = &TDiagramBlock::StaticClassInfo();
    return I;
  }();
  return Info;
}

// Identifiers in registry order, reread on each call.
QStringList Ids() {
  QStringList L;
  for (int I = 0; I < DControlRegistry()->Count(); ++I)
    L << DControlRegistry()->Items(I)->DControlID();
  return L;
}

}  // namespace

class TestRegistry : public QObject {
  Q_OBJECT
 private slots:
  // Runs first: nothing else has registered yet.
  void builtInEntries() {
    TRegDControls* R = DControlRegistry();
    // The 18 built-in entries in their order; later tests in this program append to or rewrite
    // this same list.
    QCOMPARE(Ids(), (QStringList{"TDiagramBlock", "TDiagramLineJoin", "TTextBlock", "TDiagramLine",
                                 "TDiagramSideLine", "TDiagramPolyLine", "TPolygonBlock", "TDiagramArc",
                                 "TDiagramBezier", "TFlowDecisionBlock", "TFlowActionBlock", "TFlowTerminalBlock",
                                 "TFlowDataBlock", "TFlowDocumentBlock", "TFlowInputBlock",
                                 "TFlowCommentBlock", "TFlowListBlock", "TDatabaseBlock"}));
    // An entry registered without caption or category has its identifier as caption and an empty
    // category.
    QCOMPARE(R->Items(0)->Caption(), QString("TDiagramBlock"));
    QCOMPARE(R->Items(0)->Category(), QString());
    QCOMPARE(R->Items(0)->DControlClass(), &TDiagramBlock::StaticClassInfo());
    const struct {
      const char* ID;
      const char* Caption;
      const char* Category;
      const TClassInfo* Class;
    } Entries[] = {
        {"TDiagramLineJoin", "TDiagramLineJoin", "", &TDiagramLineJoin::StaticClassInfo()},
        {"TTextBlock", "Text", "", &TTextBlock::StaticClassInfo()},
        {"TDiagramLine", "Line", "Lines", &TDiagramLine::StaticClassInfo()},
        {"TDiagramSideLine", "Side line", "Lines", &TDiagramSideLine::StaticClassInfo()},
        {"TDiagramPolyLine", "Poly line", "Lines", &TDiagramPolyLine::StaticClassInfo()},
        {"TDiagramArc", "Arc", "Lines", &TDiagramArc::StaticClassInfo()},
        {"TDiagramBezier", "Bezier", "Lines", &TDiagramBezier::StaticClassInfo()},
    };
    for (const auto& Want : Entries) {
      TRegDControl* E = R->FindByID(Want.ID);
      QVERIFY2(E, Want.ID);
      QCOMPARE(E->Caption(), QString(Want.Caption));
      QCOMPARE(E->Category(), QString(Want.Category));
      QCOMPARE(E->DControlClass(), Want.Class);
      // Registering these also makes their classes findable by name for streams.
      QCOMPARE(FindClassInfo(E->DControlID()), Want.Class);
    }
    const QStringList FlowCaptions{"Decision", "Action",  "Terminal", "Data",    "Document",
                                   "Input",    "Comment", "List",     "Database"};
    for (int I = 0; I < FlowCaptions.size(); ++I) {
      // The flowchart symbols are contiguous, so each is found by offset from TFlowDecisionBlock's
      // index.
      TRegDControl* E = R->Items(R->FindByID("TFlowDecisionBlock")->Index() + I);
      QCOMPARE(E->Caption(), FlowCaptions.at(I));
      QCOMPARE(E->Category(), QString("Flowchart"));
      QCOMPARE(E->DControlClass()->Name, E->DControlID());
      // Streams create them by name.
      QCOMPARE(FindClassInfo(E->DControlID()), E->DControlClass());
    }
    // Entries start with an empty glyph that they do not use.
    QVERIFY(R->Items(0)->Glyph()->Empty());
    QVERIFY(!R->Items(0)->UseGlyph());
    // The registry is one shared object, returned on every call.
    QCOMPARE(DControlRegistry(), R);
  }

  void findById_data() {
    QTest::addColumn<QString>("ID");
    QTest::addColumn<int>("Index");
    QTest::newRow("exact") << "TDiagramLine" << 3;
    QTest::newRow("lower case") << "tdiagramline" << 3;
    // Lookup ignores case; TDatabaseBlock is the last of the 18 built-ins, at 17.
    QTest::newRow("a flowchart symbol") << "tdatabaseblock" << 17;
    QTest::newRow("upper case") << "TDIAGRAMBLOCK" << 0;
    QTest::newRow("empty") << "" << -1;
    // A near miss with one extra letter finds nothing, so a prefix does not match.
    QTest::newRow("unknown") << "TDiagramLines" << -1;
  }
  void findById() {
    QFETCH(QString, ID);
    QFETCH(int, Index);
    TRegDControl* Found = DControlRegistry()->FindByID(ID);
    QCOMPARE(Found ? Found->Index() : -1, Index);
  }

  // Each row registers into the one registry; rows keep their own identifiers
  // and put back what they rewrite.
  void registration_data() {
    QTest::addColumn<QString>("ID");
    QTest::addColumn<QString>("Caption");
    QTest::addColumn<QString>("Category");
    QTest::addColumn<QString>("ExpectedID");
    QTest::addColumn<QString>("ExpectedCaption");
    QTest::addColumn<int>("ExpectedIndex");  // -1: appended
    // With no identifier, the class name is the identifier; with no caption, the identifier is the
    // caption.
    QTest::newRow("empty identifier and caption: the class name") << ""
                                                                  << ""
                                                                  << ""
                                                                  << "TProbeBlock"
                                                                  << "TProbeBlock" << -1;
    QTest::newRow("empty caption: the identifier") << "Probe"
                                                   << ""
                                                   << "Shapes"
                                                   << "Probe"
                                                   << "Probe" << -1;
    // "tdiagramline" finds the TDiagramLine entry, so the entry at index 3 takes the new
    // identifier, caption, category and class instead of a new entry being added.
    QTest::newRow("known identifier in other case: rewritten in place") << "tdiagramline"
                                                                        << "Straight"
                                                                        << ""
                                                                        << "tdiagramline"
                                                                        << "Straight" << 3;
  }
  void registration() {
    QFETCH(QString, ID);
    QFETCH(QString, Caption);
    QFETCH(QString, Category);
    QFETCH(QString, ExpectedID);
    QFETCH(QString, ExpectedCaption);
    QFETCH(int, ExpectedIndex);
    TRegDControls* R = DControlRegistry();
    const QStringList Before = Ids();
    // Only the rewrite row finds an entry before registering; the other two identifiers are new.
    TRegDControl* Old = R->FindByID(ExpectedID);
    // A rewrite keeps the glyph an entry had.
    if (Old) {
      TPicture Pic;
      QImage Img(4, 4, QImage::Format_RGB32);
      Img.fill(Qt::red);
      Pic.Bitmap()->SetImage(Img);
      Old->SetGlyph(&Pic);
      Old->SetUseGlyph(true);
    }
    RegisterControlClass(&TProbeBlock::StaticClassInfo(), ID, Caption, Category);
    // An appended entry lands at the old count: with 18 entries before, it goes to index 18.
    const int Index = ExpectedIndex >= 0 ? ExpectedIndex : Before.size();
    QCOMPARE(R->Count(), ExpectedIndex >= 0 ? Before.size() : Before.size() + 1);
    TRegDControl* E = R->Items(Index);
    QCOMPARE(E->DControlID(), ExpectedID);
    QCOMPARE(E->Caption(), ExpectedCaption);
    QCOMPARE(E->Category(), Category);  // overwritten, also with an empty one
    QCOMPARE(E->DControlClass(), &TProbeBlock::StaticClassInfo());
    QCOMPARE(Ids().mid(0, Before.size()).size(), Before.size());
    // Every entry except the rewritten one keeps its identifier and position.
    for (int I = 0; I < Before.size(); ++I)
      if (I != Index) QCOMPARE(Ids().at(I), Before.at(I));
    if (Old) {
      // A rewrite changes the same entry object, glyph and UseGlyph included.
      QCOMPARE(E, Old);
      QCOMPARE(E->Glyph()->Width(), 4);
      QVERIFY(E->UseGlyph());
      // Put the line back as the program registers it.
      RegisterControlClass(&TDiagramLine::StaticClassInfo(), QString(), "Line", "Lines");
      E->SetUseGlyph(false);
      E->SetGlyph(nullptr);
      QCOMPARE(E->DControlID(), QString("TDiagramLine"));
    }
  }

  void nullClassChangesNothing() {
    const QStringList Before = Ids();
    // A null class adds nothing, not even its identifier.
    RegisterControlClass(nullptr, "Nothing", "Nothing", "Nothing");
    QCOMPARE(Ids(), Before);
    QCOMPARE(DControlRegistry()->FindByID("Nothing"), nullptr);
  }

  // Registered classes can be created by name from a stream; a name streams
  // already know keeps the class they know.
  void streamableClasses() {
    // Registration makes the class findable by its class name, not by the identifier it is
    // registered under.
    RegisterControlClass(&TProbeBlock::StaticClassInfo(), "ProbeStreams");
    const TClassInfo* Known = FindClassInfo("TProbeBlock");
    QCOMPARE(Known, &TProbeBlock::StaticClassInfo());
    // Created with no owner, so the unique_ptr alone deletes it.
    std::unique_ptr<TComponent> C(CreateComponent(Known, nullptr));
    QVERIFY(dynamic_cast<TProbeBlock*>(C.get()));
    RegisterControlClass(&ImpostorBlockInfo(), "Impostor");
    // Streams still find the real TDiagramBlock class under that name, while the registry entry
    // keeps the description it was given.
    QCOMPARE(FindClassInfo("TDiagramBlock"), &TDiagramBlock::StaticClassInfo());
    QCOMPARE(DControlRegistry()->FindByID("Impostor")->DControlClass(), &ImpostorBlockInfo());
  }

  void glyphIsCopied() {
    TRegDControl* E = DControlRegistry()->Items(0);
    TPicture Pic;
    QImage Img(8, 6, QImage::Format_RGB32);
    Img.fill(Qt::blue);
    Pic.Bitmap()->SetImage(Img);
    E->SetGlyph(&Pic);
    // Emptying the source after SetGlyph leaves the entry's 8 by 6 image, so SetGlyph keeps its
    // own copy.
    Pic.SetGraphic(nullptr);
    QCOMPARE(E->Glyph()->Width(), 8);
    QCOMPARE(E->Glyph()->Height(), 6);
    // A null glyph empties the entry's glyph.
    E->SetGlyph(nullptr);
    QVERIFY(E->Glyph()->Empty());
  }

  void inheritance_data() {
    QTest::addColumn<QString>("Class");  // empty: null
    QTest::addColumn<bool>("Control");
    QTest::addColumn<bool>("Block");
    QTest::addColumn<bool>("Line");
    QTest::newRow("null") << "" << false << false << false;
    QTest::newRow("block") << "TDiagramBlock" << true << true << false;
    QTest::newRow("derived block") << "TProbeBlock" << true << true << false;
    QTest::newRow("line") << "TDiagramLine" << true << false << true;
    // TComponent is below every diagram class, so it inherits from none of them.
    QTest::newRow("component") << "TComponent" << false << false << false;
  }
  void inheritance() {
    QFETCH(QString, Class);
    QFETCH(bool, Control);
    QFETCH(bool, Block);
    QFETCH(bool, Line);
    const QHash<QString, const TClassInfo*> Classes{
        {"TDiagramBlock", &TDiagramBlock::StaticClassInfo()},
        {"TProbeBlock", &TProbeBlock::StaticClassInfo()},
        {"TDiagramLine", &TDiagramLine::StaticClassInfo()},
        {"TComponent", &TComponent::StaticClassInfo()}};
    // The "null" row's empty name is not in the table, so C is null and every check is false.
    const TClassInfo* C = Classes.value(Class, nullptr);
    QCOMPARE(ClassInheritsFrom(C, TDiagramControl::StaticClassInfo()), Control);
    QCOMPARE(ClassInheritsFrom(C, TCustomDiagramBlock::StaticClassInfo()), Block);
    QCOMPARE(ClassInheritsFrom(C, TCustomDiagramLine::StaticClassInfo()), Line);
  }
};

QTEST_MAIN(TestRegistry)
#include "tst_registry.moc"
