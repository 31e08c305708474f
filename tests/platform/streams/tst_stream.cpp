// The binary object stream: writer, reader, references, errors and cleanup.
#include "StreamFixture.h"
#include "platform/ObjectText.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using TSetup = std::function<void(TTestComp*)>;

// One wrapper for every write in the tests. Its bytes are used both as input for reads and as the
// standard a read tree must match byte for byte once it is written again.
QByteArray ToBinary(TComponent* Root) {
  return ComponentToBinary(Root);
}

// Reads Data into Root; returns the message of the exception raised, or an
// empty string on success.
QString ReadError(const QByteArray& Data, TComponent* Root) {
  // Only Exception and its subclasses are caught. Any other thrown type escapes and fails the test
  // instead of coming back as a message.
  try {
    ComponentFromBinary(Data, Root);
  } catch (const Exception& E) {
    return E.Message();
  }
  return {};
}

// Looks the name up among Owner's components and casts the result to TTestComp. It yields null
// both when no component has that name and when the one found is of another class, so callers
// check the pointer before using it.
TTestComp* Child(TComponent* Owner, const char* Name) {
  return dynamic_cast<TTestComp*>(Owner->FindComponent(QString::fromLatin1(Name)));
}

// The property lines of an object's text form, trimmed, without object/end.
QStringList PropLines(TComponent* Root) {
  QStringList Result;
  const QString Text = QString::fromUtf8(ComponentToText(Root));
  // The text form ends its lines with CRLF, so it is split on that and blank lines are dropped.
  // Trimming removes the nesting indentation, so a child's property lines look the same as the
  // root's and are kept alongside them.
  for (const QString& L : Text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    const QString T = L.trimmed();
    // Object headers and bare end lines are skipped. An "end>" that closes a collection is not
    // equal to "end", so it would stay in the list.
    if (T.startsWith(QLatin1String("object ")) || T == QLatin1String("end")) continue;
    Result << T;
  }
  return Result;
}

// Compares every value the fixture sets, down to nested sub-object fields, each collection item
// and the custom-stored Extra and Blob. A is the expected side, so a failure reports B's value as
// the actual one.
void ExpectSameValues(const TTestComp* A, const TTestComp* B) {
  QCOMPARE(B->Tag(), A->Tag());
  QCOMPARE(B->Count(), A->Count());
  QCOMPARE(B->Big(), A->Big());
  QCOMPARE(B->Enabled(), A->Enabled());
  QCOMPARE(B->Shape(), A->Shape());
  QCOMPARE(B->Options(), A->Options());
  QCOMPARE(B->Angle(), A->Angle());
  QCOMPARE(B->Ratio(), A->Ratio());
  QCOMPARE(B->Caption(), A->Caption());
  QCOMPARE(B->Hint(), A->Hint());
  QCOMPARE(B->Color(), A->Color());
  QCOMPARE(B->Letter(), A->Letter());
  QCOMPARE(B->Secret(), A->Secret());
  QCOMPARE(B->Font()->Name(), A->Font()->Name());
  QCOMPARE(B->Font()->Size(), A->Font()->Size());
  QCOMPARE(B->Font()->Shadow()->Offset(), A->Font()->Shadow()->Offset());
  QCOMPARE(B->Font()->Shadow()->Visible(), A->Font()->Shadow()->Visible());
  QCOMPARE(B->Items()->Count(), A->Items()->Count());
  for (int I = 0; I < A->Items()->Count(); ++I) {
    QCOMPARE(B->Items()->Item(I)->X(), A->Items()->Item(I)->X());
    QCOMPARE(B->Items()->Item(I)->Caption(), A->Items()->Item(I)->Caption());
  }
  QCOMPARE(B->Lines()->List(), A->Lines()->List());
  QCOMPARE(B->Extra, A->Extra);
  QCOMPARE(B->Blob, A->Blob);
}

// Gives a printable name for a pointer that may be null, so a failing comparison shows "<nil>"
// instead of dereferencing null.
QString NameOf(const TComponent* C) {
  return C ? C->Name() : QStringLiteral("<nil>");
}

// Counts calls to SentinelHook. Tests install the hook, run a read and then check that
// GPersistentDestroyHook still points here, which catches a read that swapped in its own hook and
// failed to put the old one back.
int GSentinelCount = 0;
void SentinelHook(TPersistent*) {
  ++GSentinelCount;
}

}  // namespace

class TestStream : public QObject {
  Q_OBJECT
  TTestClassesRegistration FRegistration;
  // TTestComp appends to this list through LoadedLog as components finish loading; the root read
  // here has no name and shows up as "".
  QStringList FLog;

 private slots:
  // Runs before each test function, so each test sees only the Loaded calls it caused. cleanup
  // then detaches the static pointer so nothing writes into this list between tests.
  void init() {
    FLog.clear();
    TTestComp::LoadedLog = &FLog;
  }
  void cleanup() { TTestComp::LoadedLog = nullptr; }

  void roundTripKeepsEveryValue() {
    TSourceTree Src;
    const QByteArray Bin = ToBinary(&Src.Root);
    // WritingSeen proves the writing flag was set during the write, and the next check proves the
    // writer cleared it afterwards.
    QVERIFY(Src.Root.WritingSeen);
    QVERIFY(!(Src.Root.ComponentState() & csWriting));

    TTestComp Dest;
    ComponentFromBinary(Bin, &Dest);

    // The root owns all three components: K3 is found through Dest even though, in the tree, it
    // sits under K1.
    QCOMPARE(Dest.ComponentCount(), 3);
    TTestComp* K1 = Child(&Dest, "K1");
    TTestComp* K2 = Child(&Dest, "K2");
    TTestComp* K3 = Child(&Dest, "K3");
    QVERIFY(K1 && K2 && K3);
    ExpectSameValues(&Src.Root, &Dest);
    ExpectSameValues(Src.K1, K1);
    ExpectSameValues(Src.K2, K2);
    ExpectSameValues(Src.K3, K3);

    // The tree: children attach to the component whose record holds them.
    QCOMPARE(Dest.Kids(), (std::vector<TTestComp*>{K1, K2}));
    QCOMPARE(K1->Kids(), std::vector<TTestComp*>{K3});
    // References, forward and backward, published and custom, in items too.
    QCOMPARE(NameOf(Dest.Buddy()), QString("K2"));
    QCOMPARE(Dest.Buddy(), K2);
    QCOMPARE(K1->Buddy(), &Dest);
    QCOMPARE(K2->Buddy(), K3);
    QCOMPARE(K3->Buddy(), K1);
    QCOMPARE(Dest.Partner(), K3);
    QCOMPARE(Dest.Items()->Item(0)->Target(), K2);
    QCOMPARE(Dest.Items()->Item(1)->Target(), K1);

    // Loaded once each, root first, then in read order; loading state cleared.
    QCOMPARE(FLog, QStringList({"", "K1", "K3", "K2"}));
    // The log order (root, K1, K3, K2) follows the record order of the stream, with K3 read as
    // K1's child before K2. Each component then reports exactly one Loaded call and has no loading
    // or reading flag left.
    for (TTestComp* C : {&Dest, K1, K2, K3}) {
      QCOMPARE(C->LoadedCalls, 1);
      QVERIFY(!(C->ComponentState() & (csLoading | csReading)));
    }
    // Writing what was read gives the same bytes.
    QCOMPARE(ToBinary(&Dest), Bin);
  }

  // Text written from the source and read back must give a tree whose binary form equals the
  // direct binary form, so the text path keeps everything the binary path keeps.
  void roundTripThroughText() {
    TSourceTree Src;
    const QByteArray Bin = ToBinary(&Src.Root);
    TTestComp Dest;
    ComponentFromText(ComponentToText(&Src.Root), &Dest);
    QCOMPARE(ToBinary(&Dest), Bin);
  }

  void readerGivesBackUnreadBytes_data() {
    QTest::addColumn<bool>("UseFile");
    QTest::newRow("buffer") << false;
    QTest::newRow("file") << true;
  }
  // A stream followed by other data: the device ends up right after the
  // stream, whether the reader reads a buffer in place or a file in chunks.
  void readerGivesBackUnreadBytes() {
    // The buffer row reads from memory. The file row goes through a QTemporaryFile, so the reader
    // has to deal with a device it cannot see as one block.
    QFETCH(bool, UseFile);
    TSourceTree Src;
    QByteArray Data = ToBinary(&Src.Root);
    const qint64 StreamSize = Data.size();
    // The long tail after the stream means any read-ahead past the stream's end would show up in
    // the position. Checking pos() against StreamSize and then reading "TAIL" proves the device
    // stops exactly where the stream ends.
    Data += "TAIL";
    Data += QByteArray(200000, 'z');
    QBuffer Buf;
    QTemporaryFile File;
    QIODevice* Dev = &Buf;
    if (UseFile) {
      // The temporary file is opened for reading and writing, so after the data is written it is
      // rewound before the reader uses it.
      QVERIFY(File.open());
      File.write(Data);
      File.seek(0);
      Dev = &File;
    } else {
      Buf.setData(Data);
      QVERIFY(Buf.open(QIODevice::ReadOnly));
    }
    TTestComp Dest;
    ReadComponentFromStream(*Dev, &Dest);
    QCOMPARE(Dev->pos(), StreamSize);
    QCOMPARE(Dev->read(4), QByteArray("TAIL"));
    QCOMPARE(ToBinary(&Dest), Data.left(StreamSize));
  }

  // Each row pairs a change made to a fresh component with the property lines the text form gains.
  // An empty list means the value stayed at its default, or its stored condition was false, so
  // nothing new is written.
  void propertiesWrittenOnlyWhenNotDefault_data() {
    QTest::addColumn<TSetup>("Setup");
    QTest::addColumn<QStringList>("Added");  // lines beyond a fresh object's
    auto Row = [](const char* Name, TSetup S, QStringList Added) {
      QTest::newRow(Name) << S << Added;
    };
    Row("nothing changed", [](TTestComp*) {}, {});
    Row("integer at default", [](TTestComp* C) { C->SetCount(0); }, {});
    Row("integer", [](TTestComp* C) { C->SetCount(-3); }, {"Count = -3"});
    Row("boolean at default", [](TTestComp* C) { C->SetEnabled(true); }, {});
    Row("boolean", [](TTestComp* C) { C->SetEnabled(false); }, {"Enabled = False"});
    Row("enumeration", [](TTestComp* C) { C->SetShape(shEllipse); }, {"Shape = shEllipse"});
    Row("set", [](TTestComp* C) { C->SetOptions(1 << toBold | 1 << toTall); },
        {"Options = [toBold, toTall]"});
    Row("float zero with default", [](TTestComp* C) { C->SetAngle(0); }, {});
    Row("float", [](TTestComp* C) { C->SetAngle(0.5); }, {"Angle = 0.500000000000000000"});
    Row("empty string with default", [](TTestComp* C) { C->SetCaption(""); }, {});
    Row("string", [](TTestComp* C) { C->SetCaption("x"); }, {"Caption = 'x'"});
    Row("named colour", [](TTestComp* C) { C->SetColor(1); }, {"Color = tcRed"});
    Row("unnamed colour", [](TTestComp* C) { C->SetColor(7); }, {"Color = 7"});
    Row("character", [](TTestComp* C) { C->SetLetter('Q'); }, {"Letter = 'Q'"});
    // Secret set alone adds no line, but with Count = 1 both lines appear, so whether Secret is
    // stored depends on Count.
    Row("stored condition false", [](TTestComp* C) { C->SetSecret(4); }, {});
    Row("stored condition true",
        [](TTestComp* C) {
          C->SetCount(1);
          C->SetSecret(4);
        },
        {"Count = 1", "Secret = 4"});
    // Only Count appears. No line for a read-only property such as Computed is added, here or in a
    // fresh object's lines.
    Row("read-only never", [](TTestComp* C) { C->SetCount(1); }, {"Count = 1"});
    Row("sub-object", [](TTestComp* C) { C->Font()->SetName("Arial"); }, {"Font.Name = 'Arial'"});
    Row("sub-object at default", [](TTestComp* C) { C->Font()->SetSize(8); }, {});
    Row("nested sub-object", [](TTestComp* C) { C->Font()->Shadow()->SetVisible(true); },
        {"Font.Shadow.Visible = True"});
    Row("64-bit integer", [](TTestComp* C) { C->SetTag(int64_t(1) << 33); }, {"Tag = 8589934592"});
    // A custom list is written with its opening and its last item on separate lines, so the
    // one-element list {4} yields two trimmed entries.
    Row("custom list", [](TTestComp* C) { C->Extra = {4}; }, {"Extra = (", "4)"});
    Row("custom binary", [](TTestComp* C) { C->Blob = "\x01\xAB"; }, {"Blob = {01AB}"});
  }
  void propertiesWrittenOnlyWhenNotDefault() {
    QFETCH(TSetup, Setup);
    QFETCH(QStringList, Added);
    TTestComp Fresh;
    // A fresh component already writes some lines (the published properties without a default, and
    // the collection). These are taken as the base that every row's output is compared against.
    const QStringList Base = PropLines(&Fresh);
    // Published without default: always written; collections always written.
    QCOMPARE(Base,
             QStringList({"Big = 0", "Ratio = 0.000000000000000000", "Hint = ''", "Items = <>"}));
    TTestComp C;
    Setup(&C);
    QStringList Lines = PropLines(&C);
    // removeOne strips one copy of each base line. What remains are exactly the lines the setup
    // added, in text order; a row that changed a base property would leave its new line here.
    for (const QString& L : Base) Lines.removeOne(L);
    QCOMPARE(Lines, Added);
  }

  // Expected names: a component owned by the root is named alone, and the root itself is "Owner".
  // One owned outside the root, or below components the root owns, gets its owner path as a
  // prefix. One whose owner has no name, or that has no owner, gets the suffix .Owner; an unnamed
  // component and nil give an empty name.
  void referencesAreNamedRelativeToTheRoot_data() {
    QTest::addColumn<int>("Case");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("owned by the root") << 0 << "K";
    QTest::newRow("the root itself") << 1 << "Owner";
    QTest::newRow("owner outside the root") << 2 << "Form.K";
    QTest::newRow("owner owned by the root") << 3 << "A.K";
    QTest::newRow("two levels below the root") << 4 << "A.B.K";
    QTest::newRow("owner without name") << 5 << "K.Owner";
    QTest::newRow("no owner") << 6 << "K.Owner";
    QTest::newRow("no name") << 7 << "";
    QTest::newRow("nil") << 8 << "";
  }
  // Form owns Root and Nameless, Root owns A, and A owns B. Each case creates or picks the target
  // under the owner its row describes.
  void referencesAreNamedRelativeToTheRoot() {
    QFETCH(int, Case);
    QFETCH(QString, Expected);
    TComponent Form;
    Form.SetName("Form");
    auto* Root = new TComponent(&Form);
    Root->SetName("Root");
    auto* A = new TComponent(Root);
    A->SetName("A");
    auto* B = new TComponent(A);
    B->SetName("B");
    auto* Nameless = new TComponent(&Form);
    TComponent Orphan;
    Orphan.SetName("K");
    TComponent* Target = nullptr;
    switch (Case) {
      case 0:
        Target = new TComponent(Root);
        break;
      case 1:
        Target = Root;
        break;
      case 2:
        Target = new TComponent(&Form);
        break;
      case 3:
        Target = new TComponent(A);
        break;
      case 4:
        Target = new TComponent(B);
        break;
      case 5:
        Target = new TComponent(Nameless);
        break;
      case 6:
        Target = &Orphan;
        break;
      case 7:
        Target = new TComponent(Root);
        break;
      case 8:
        break;
    }
    // Case 1 already has the name Root and case 6 already has K, while case 7 must stay unnamed.
    // So only the remaining cases are named K here.
    if (Target && Case != 1 && Case != 6 && Case != 7) Target->SetName("K");
    QBuffer Buf;
    Buf.open(QIODevice::WriteOnly);
    // Writing Root first sets the root that ReferenceName works relative to; the buffer only
    // collects the bytes.
    TWriter W(&Buf);
    W.WriteRootComponent(Root);
    QCOMPARE(W.ReferenceName(Target), Expected);
  }

  // A diagram writes references through its owner renamed "__QZOwner___" and
  // reads them back under another owner through a global resolver.
  void globalResolverAnswersOwnerNames() {
    // Editor is the root being written, but both blocks are owned by Form, not by Editor.
    // References between them are therefore written with Form's name as the owner prefix, as the
    // text check confirms.
    TComponent Form;
    Form.SetName("__QZOwner___");
    auto* Editor = new TTestComp(&Form);
    auto* B1 = new TTestComp(&Form);
    B1->SetName("Block1");
    auto* B2 = new TTestComp(&Form);
    B2->SetName("Block2");
    Editor->AddKid(B1);
    Editor->AddKid(B2);
    B1->SetBuddy(B2);
    B2->SetPartner(B1);
    const QByteArray Bin = ToBinary(Editor);
    QVERIFY(ComponentToText(Editor).contains("Buddy = __QZOwner___.Block2"));

    TComponent Other;
    Other.SetName("Window2");
    auto* Editor2 = new TTestComp(&Other);
    int Asked = 0;
    // The resolver answers Other both for the owner name and for any name ending in .Owner, and
    // null for everything else. Asked counts its calls, so the test can prove the reader consulted
    // it.
    const int H = RegisterFindGlobalComponent([&](const QString& N) -> TComponent* {
      ++Asked;
      return N == "__QZOwner___" || N.endsWith(".Owner") ? &Other : nullptr;
    });
    {
      QBuffer Buf;
      Buf.setData(Bin);
      Buf.open(QIODevice::ReadOnly);
      TReader R(&Buf);
      // SetOwner makes Other the owner of the components the read creates, which is why Block1 and
      // Block2 are then found through Other.
      R.SetOwner(&Other);
      R.ReadRootComponent(Editor2);
    }
    // Unregistering right after the read keeps this resolver out of the second read below, which
    // must run without it.
    UnregisterFindGlobalComponent(H);
    QVERIFY(Asked > 0);
    auto* N1 = Child(&Other, "Block1");
    auto* N2 = Child(&Other, "Block2");
    QVERIFY(N1 && N2);
    QCOMPARE(N1->Buddy(), N2);
    QCOMPARE(N2->Partner(), N1);

    // Without the resolver the references stay unset.
    TComponent Third;
    // Third has no name and no resolver is registered, so the prefixed references cannot be
    // resolved. They stay null and the read still succeeds.
    auto* Editor3 = new TTestComp(&Third);
    QBuffer Buf;
    Buf.setData(Bin);
    Buf.open(QIODevice::ReadOnly);
    TReader R(&Buf);
    R.SetOwner(&Third);
    R.ReadRootComponent(Editor3);
    QCOMPARE(Child(&Third, "Block1")->Buddy(), nullptr);
    QCOMPARE(Child(&Third, "Block2")->Partner(), nullptr);
  }

  // Root and Target share Window as owner. The resolver is asked for the whole name "Far.Owner"
  // and answers Window, and the test expects Buddy to end up as Far, the component Window owns
  // under that name.
  void nameDotOwnerResolvesThroughTheResolver() {
    TComponent Window;
    auto* Root = new TTestComp(&Window);
    auto* Target = new TTestComp(&Window);
    Target->SetName("Far");
    TStreamBuilder S;
    S.Begin("TTestComp").Prop("Buddy").Ident("Far.Owner").End().End();
    const int H = RegisterFindGlobalComponent(
        [&](const QString& N) -> TComponent* { return N == "Far.Owner" ? &Window : nullptr; });
    const QString Err = ReadError(S.Data, Root);
    UnregisterFindGlobalComponent(H);
    QCOMPARE(Err, QString());
    QCOMPARE(Root->Buddy(), Target);
  }

  void readErrors_data() {
    QTest::addColumn<QByteArray>("Data");
    QTest::addColumn<QString>("Message");
    const QString Invalid = "Invalid stream format";
    // Opens a root record whose stored name "Ignored" plays no part. Errors name the target by its
    // existing name, Root.
    auto Root = [] {
      TStreamBuilder S;
      S.Begin("TTestComp", "Ignored");
      return S;
    };
    // Adds one property to a fresh root and lets Fill write its value. The two End calls then
    // close the property list and the child list, giving a complete stream.
    auto Prop = [&](const char* Name, auto Fill) {
      TStreamBuilder S = Root();
      S.Prop(Name);
      Fill(S);
      return S.End().End().Data;
    };
    QTest::newRow("empty") << QByteArray() << Invalid;
    // The explicit length keeps the trailing zero bytes, which a C string would cut off.
    QTest::newRow("bad signature") << QByteArray("TPF1\x09TTestComp\0\0\0", 17) << Invalid;
    QTest::newRow("unknown class")
        << Root().End().Begin("TNope", "X").End().End().End().Data << "Class TNope not found";
    QTest::newRow("unknown property") << Prop("Nope", [](auto& S) { S.Int(1); })
                                      << "Error reading Root.Nope: Property Nope does not exist";
    QTest::newRow("unknown sub-property")
        << Prop("Font.Nope", [](auto& S) { S.Int(1); })
        << "Error reading Root.Font.Nope: Property Nope does not exist";
    QTest::newRow("unknown path head")
        << Prop("Nope.Size", [](auto& S) { S.Int(1); })
        << "Error reading Root.Nope.Size: Property Nope does not exist";
    // A path through Count, which is not an object, is reported as if Count did not exist, naming
    // the head of the path.
    QTest::newRow("path through a non-object")
        << Prop("Count.X", [](auto& S) { S.Int(1); })
        << "Error reading Root.Count.X: Property Count does not exist";
    QTest::newRow("string for integer") << Prop("Count", [](auto& S) { S.Str("1"); })
                                        << "Error reading Root.Count: Invalid property value";
    QTest::newRow("float for integer") << Prop("Count", [](auto& S) { S.Float(1); })
                                       << "Error reading Root.Count: Invalid property value";
    // A value as large as 2^40 is refused by Count as an invalid value, not cut down to fit.
    QTest::newRow("64-bit value for integer")
        << Prop("Count", [](auto& S) { S.Int(int64_t(1) << 40); })
        << "Error reading Root.Count: Invalid property value";
    QTest::newRow("integer for boolean") << Prop("Enabled", [](auto& S) { S.Int(1); })
                                         << "Error reading Root.Enabled: Invalid property value";
    QTest::newRow("unknown enumeration value")
        << Prop("Shape", [](auto& S) { S.Ident("shNope"); })
        << "Error reading Root.Shape: Invalid property value";
    // Ordinal 3 is outside Shape's values and is rejected just like an unknown name.
    QTest::newRow("enumeration ordinal out of range")
        << Prop("Shape", [](auto& S) { S.Int(3); })
        << "Error reading Root.Shape: Invalid property value";
    // A set is a run of names ended by an empty name. One unknown member fails the whole set.
    QTest::newRow("unknown set member") << Prop("Options", [](auto& S) {
      S.Kind(TValueType::vaSet).Name("toBold").Name("toNope").Name("");
    }) << "Error reading Root.Options: Invalid property value";
    QTest::newRow("unknown colour name") << Prop("Color", [](auto& S) { S.Ident("tcBlue"); })
                                         << "Error reading Root.Color: Invalid property value";
    QTest::newRow("string for float") << Prop("Angle", [](auto& S) { S.Str("1"); })
                                      << "Error reading Root.Angle: Invalid property value";
    QTest::newRow("integer for string") << Prop("Caption", [](auto& S) { S.Int(1); })
                                        << "Error reading Root.Caption: Invalid property value";
    QTest::newRow("list for collection")
        << Prop("Items", [](auto& S) { S.Kind(TValueType::vaList).End(); })
        << "Error reading Root.Items: Invalid property value";
    QTest::newRow("collection for sub-object")
        << Prop("Font", [](auto& S) { S.Kind(TValueType::vaCollection).End(); })
        << "Error reading Root.Font: Invalid property value";
    QTest::newRow("integer for reference") << Prop("Buddy", [](auto& S) { S.Int(1); })
                                           << "Error reading Root.Buddy: Invalid property value";
    QTest::newRow("custom property of the wrong kind")
        << Prop("Extra", [](auto& S) { S.Int(5); })
        << "Error reading Root.Extra: Invalid property value";
    QTest::newRow("read-only property")
        << Prop("Computed", [](auto& S) { S.Int(5); })
        << "Error reading Root.Computed: Property Computed is read-only";
    // For an unknown item property the message names only Root.Items. A bad value in a known item
    // property, as in the item float row below, names Root.Items.X.
    QTest::newRow("unknown item property") << Prop("Items", [](auto& S) {
      S.Kind(TValueType::vaCollection).Kind(TValueType::vaList);
      S.Prop("Nope").Int(1).End().End();
    }) << "Error reading Root.Items: Property Nope does not exist";
    // An error in a child is prefixed with the child's own name, not with a path from the root.
    QTest::newRow("error in a child names the child")
        << Root().End().Begin("TTestComp", "K1").Prop("Nope").Int(1).End().End().End().End().Data
        << "Error reading K1.Nope: Property Nope does not exist";
    // K1 and k1 clash, so names are compared without regard to letter case.
    QTest::newRow("name clash") << Root()
                                       .End()
                                       .Begin("TTestComp", "K1")
                                       .End()
                                       .End()
                                       .Begin("TTestComp", "k1")
                                       .End()
                                       .End()
                                       .End()
                                       .End()
                                       .Data
                                << "A component named k1 already exists";
    // A kind byte the reader does not accept fails with the bare format message and no property
    // path, like the length rows that follow.
    QTest::newRow("unknown value kind")
        << Prop("Count", [](auto& S) { S.Raw(QByteArray(1, char(22))); }) << Invalid;
    // Each of these rows declares a length or count that is negative or runs past the bytes
    // actually present. Each must end in the plain format error.
    QTest::newRow("long string longer than the data") << Prop("Caption", [](auto& S) {
      S.Kind(TValueType::vaLString).Raw(QByteArray("\xE8\x03\0\0", 4)).Raw("abc");
    }) << Invalid;
    QTest::newRow("negative length") << Prop("Caption", [](auto& S) {
      S.Kind(TValueType::vaUTF8String).Raw(QByteArray("\xFF\xFF\xFF\xFF"));
    }) << Invalid;
    QTest::newRow("binary length beyond the data") << Prop("Blob", [](auto& S) {
      S.Kind(TValueType::vaBinary).Raw(QByteArray("\xFF\xFF\xFF\x7F"));
    }) << Invalid;
    QTest::newRow("wide string count beyond the data") << Prop("Caption", [](auto& S) {
      S.Kind(TValueType::vaWString).Raw(QByteArray("\0\0\0\x40", 4)).Raw("ab");
    }) << Invalid;
    QTest::newRow("set name beyond the data")
        << Prop("Options", [](auto& S) { S.Kind(TValueType::vaSet).Raw("\xF0toBold"); }) << Invalid;
    // Here an integer is not followed by a list marker and is rejected with the property path. In
    // the collection test further down, an integer that does precede a list marker is accepted.
    QTest::newRow("item without list marker")
        << Prop("Items", [](auto& S) { S.Kind(TValueType::vaCollection).Int(3).End().End(); })
        << "Error reading Root.Items: Invalid property value";

    // Floats that are not finite doubles, in every float kind.
    auto Ext80 = [](uint64_t Mantissa, uint16_t SignExp) {
      // Builds an extended-kind value from a mantissa and sign-exponent pair through
      // ExtendedToBytes. This lets the rows state non-finite and out-of-range 80-bit values
      // directly.
      QByteArray B(1, char(TValueType::vaExtended));
      unsigned char Bytes[10];
      ExtendedToBytes({Mantissa, SignExp}, Bytes);
      return B + QByteArray(reinterpret_cast<const char*>(Bytes), 10);
    };
    // Writes a double's bit pattern, little-endian, after any 8-byte kind byte, so NaN and
    // infinities can be sent as date or double values.
    auto Raw64 = [](TValueType K, double V) {
      QByteArray B(9, char(K));
      uint64_t Bits;
      std::memcpy(&Bits, &V, 8);
      qToLittleEndian(Bits, B.data() + 1);
      return B;
    };
    // Out-of-range messages follow the property path and show the value as INF, -INF, NAN or in
    // exponent form.
    const QString Range = "Floating point value out of range: ";
    const double Inf = std::numeric_limits<double>::infinity();
    QTest::newRow("extended infinity")
        << Prop("Angle", [&](auto& S) { S.Raw(Ext80(0x8000000000000000, 0x7FFF)); })
        << "Error reading Root.Angle: " + Range + "INF";
    QTest::newRow("extended 1e4932")
        << Prop("Angle", [&](auto& S) { S.Raw(Ext80(0xD72CB2A95C7EF6CD, 0x7FFE)); })
        << "Error reading Root.Angle: " + Range + "1.0E+4932";
    // Any pattern that is not a number the reader accepts is named NAN in the message.
    QTest::newRow("extended pseudo-NaN")
        << Prop("Ratio", [&](auto& S) { S.Raw(Ext80(0x4000000000000000, 0x7FFF)); })
        << "Error reading Root.Ratio: " + Range + "NAN";
    QTest::newRow("double NaN") << Prop("Angle", [&](auto& S) {
      S.Raw(Raw64(TValueType::vaDouble, std::numeric_limits<double>::quiet_NaN()));
    }) << "Error reading Root.Angle: " + Range + "NAN";
    QTest::newRow("date -infinity")
        << Prop("Angle", [&](auto& S) { S.Raw(Raw64(TValueType::vaDate, -Inf)); })
        << "Error reading Root.Angle: " + Range + "-INF";
    QTest::newRow("single infinity") << Prop("Angle", [](auto& S) {
      S.Kind(TValueType::vaSingle).Raw(QByteArray("\0\0\x80\x7F", 4));
    }) << "Error reading Root.Angle: " + Range + "INF";
    // Errors in nested sub-objects carry the full dotted path down to the float.
    QTest::newRow("sub-object float")
        << Prop("Font.Shadow.Offset", [&](auto& S) { S.Raw(Ext80(0x8000000000000000, 0xFFFF)); })
        << "Error reading Root.Font.Shadow.Offset: " + Range + "-INF";
    QTest::newRow("item float") << Prop("Items", [&](auto& S) {
      S.Kind(TValueType::vaCollection).Kind(TValueType::vaList);
      S.Prop("X").Raw(Ext80(0xC000000000000000, 0x7FFF)).End().End();
    }) << "Error reading Root.Items.X: " + Range + "NAN";

    // Names that are no identifiers, shown as they were read.
    auto Named = [&](const char* Name) {
      // Builds a root with a single empty child whose stored name is Name, so only the name can be
      // at fault.
      return Root().End().Begin("TTestComp", Name).End().End().End().End().Data;
    };
    // Non-ASCII bytes appear as #-prefixed decimal codes between quoted runs, so the message shows
    // the raw bytes as they were read rather than a decoded string.
    QTest::newRow("name with a broken UTF-8 sequence")
        << Named("B\xC3(") << "Invalid component name 'B'#195'('";
    QTest::newRow("name in Latin-1") << Named("B\xE4r") << "Invalid component name 'B'#228'r'";
    QTest::newRow("name with a blank") << Named("K 1") << "Invalid component name 'K 1'";
    QTest::newRow("name with a leading digit") << Named("1K") << "Invalid component name '1K'";
    QTest::newRow("name with a dot") << Named("Root.K") << "Invalid component name 'Root.K'";

    // Children nested deeper than the bound, in an otherwise well-formed stream.
    TStreamBuilder Deep = Root();
    // The root's properties are closed first. Each of the Depth children then opens inside the
    // previous one and closes only its property list.
    Deep.End();
    const int Depth = MaxStreamNesting + 5;
    for (int I = 0; I < Depth; ++I)
      Deep.Begin("TTestComp", qPrintable(QString("D%1").arg(I))).End();
    // Depth + 1 closings end every child list and the root's own list, so the stream is well
    // formed and only its depth exceeds MaxStreamNesting.
    for (int I = 0; I <= Depth; ++I) Deep.End();
    QTest::newRow("children nested too deeply") << Deep.Data << Invalid;
  }
  void readErrors() {
    QFETCH(QByteArray, Data);
    QFETCH(QString, Message);
    GSentinelCount = 0;
    GPersistentDestroyHook = &SentinelHook;
    TComponent Owner;
    auto* Root = new TTestComp(&Owner);
    Root->SetName("Root");
    // Keep is owned by Root and is its tree child before the read. Afterwards it must be the only
    // one of either, proving that anything a failed read created was removed again.
    auto* Keep = new TTestComp(Root);
    Keep->SetName("Keep");
    Root->AddKid(Keep);
    const QString Err = ReadError(Data, Root);
    // The hook is compared before the test resets it, so a reader that left its own hook installed
    // is caught.
    const bool HookRestored = GPersistentDestroyHook == &SentinelHook;
    GPersistentDestroyHook = nullptr;
    QCOMPARE(Err, Message);
    QVERIFY(HookRestored);
    // Nothing half-built is left; the root is out of its loading state.
    QCOMPARE(Root->ComponentCount(), 1);
    QCOMPARE(Root->Kids(), std::vector<TTestComp*>{Keep});
    QCOMPARE(Owner.ComponentCount(), 1);
    QVERIFY(!(Root->ComponentState() & (csLoading | csReading)));
    // An empty log means no component got a Loaded call from a read that failed.
    QVERIFY(FLog.isEmpty());
  }

  // Cutting a valid stream anywhere raises "Invalid stream format" and leaves
  // nothing behind; the converter rejects the same prefixes.
  void truncatedStreamsFail() {
    TSourceTree Src;
    const QByteArray Bin = ToBinary(&Src.Root);
    // Every prefix length, from zero to one byte short of the whole stream, is tried, so a cut
    // falls inside every header, length, value and end marker.
    for (qsizetype N = 0; N < Bin.size(); ++N) {
      const QByteArray Cut = Bin.left(N);
      TTestComp Root;
      const QString Err = ReadError(Cut, &Root);
      if (Err != "Invalid stream format") QFAIL(qPrintable(QString("at %1: %2").arg(N).arg(Err)));
      QCOMPARE(Root.ComponentCount(), 0);
      QVERIFY(Root.Kids().empty());
      QVERIFY(!Root.IsLoading());
      // The binary-to-text converter gets the same prefixes and must throw the stream format error
      // type for each.
      QVERIFY_THROWS_EXCEPTION(EStreamFormatError, ObjectBinaryToText(Cut));
    }
    // No read may leave a destroy hook installed once it ends, failed or not.
    QVERIFY(GPersistentDestroyHook == nullptr);
    QVERIFY(FLog.isEmpty());
  }

  void truncatedFileFails() {
    TSourceTree Src;
    const QByteArray Bin = ToBinary(&Src.Root);
    // The three cuts give a file that ends in its header, one that ends in the middle, and one
    // that is one byte short of the end.
    for (qsizetype N : {qsizetype(3), Bin.size() / 2, Bin.size() - 1}) {
      QTemporaryFile File;
      QVERIFY(File.open());
      File.write(Bin.left(N));
      File.seek(0);
      TTestComp Root;
      QVERIFY_THROWS_EXCEPTION(EStreamFormatError, ReadComponentFromStream(File, &Root));
      QCOMPARE(Root.ComponentCount(), 0);
    }
  }

  // A failed read destroys what it created, in the reader's owner: references
  // to those components are cleared through their free notifications.
  void failedReadDestroysWhatItCreated() {
    TComponent Owner;
    auto* Root = new TTestComp(&Owner);
    TStreamBuilder S;
    S.Begin("TTestComp").End();
    // K1's Buddy names K2, a forward reference still pending when the unknown class TNope ends the
    // read.
    S.Begin("TTestComp", "K1").Prop("Buddy").Ident("K2").End().End();
    S.Begin("TTestComp", "K2").End().End();
    S.Begin("TNope", "K3").End().End();
    S.End();
    int SeenInOwner = 0;
    {
      QBuffer Buf;
      Buf.setData(S.Data);
      Buf.open(QIODevice::ReadOnly);
      TReader R(&Buf);
      R.SetOwner(&Owner);
      // K1 and K2 attach themselves to the root while they are read.
      Root->OnLoaded = [&](TTestComp*) { QFAIL("Loaded after a failed read"); };
      try {
        R.ReadRootComponent(Root);
        QFAIL("no exception");
      } catch (const EClassNotFound& E) {
        QCOMPARE(E.Message(), QString("Class TNope not found"));
      }
      // The count is taken while the reader still exists and already shows only the root in Owner.
      // K1 and K2 were destroyed by the failed read itself, not by the reader's destructor.
      SeenInOwner = Owner.ComponentCount();
    }
    QCOMPARE(SeenInOwner, 1);
    QVERIFY(Root->Kids().empty());
    QCOMPARE(Owner.FindComponent("K1"), nullptr);
    QVERIFY(!Root->IsLoading());
    QCOMPARE(Root->LoadedCalls, 0);
  }

  // The same stream without the unknown class: both children attach to the
  // root, and the forward reference from K1 to K2 resolves.
  void childrenAttachToTheReadersParent() {
    TTestComp Root;
    TStreamBuilder S;
    S.Begin("TTestComp").End();
    S.Begin("TTestComp", "K1").Prop("Buddy").Ident("K2").End().End();
    S.Begin("TTestComp", "K2").End().End();
    S.End();
    QCOMPARE(ReadError(S.Data, &Root), QString());
    // Without SetOwner, the components read are owned by Root itself, as the count of two shows.
    QCOMPARE(Root.ComponentCount(), 2);
    auto* K1 = Child(&Root, "K1");
    auto* K2 = Child(&Root, "K2");
    QCOMPARE(Root.Kids(), (std::vector<TTestComp*>{K1, K2}));
    QCOMPARE(K1->Buddy(), K2);
  }

  // A component destroyed while the stream is read loses its pending
  // references and its Loaded call, without touching freed memory.
  void componentDestroyedDuringRead() {
    TStreamBuilder S;
    S.Begin("TTestComp").End();
    // K1 holds three pending references to K2, one of them inside a collection item.
    S.Begin("TTestComp", "K1").Prop("Buddy").Ident("K2");
    S.Prop("Partner").Ident("K2");
    S.Prop("Items").Kind(TValueType::vaCollection).Kind(TValueType::vaList);
    S.Prop("Target").Ident("K2").End().End();
    S.End().End();
    // K2's Kill property destroys K1 by name before any of K1's references are resolved. This
    // leaves pending entries that point at a component that no longer exists.
    S.Begin("TTestComp", "K2").Prop("Kill").Str("K1").End().End();
    S.End();
    TTestComp Root;
    QCOMPARE(ReadError(S.Data, &Root), QString());
    QCOMPARE(Root.ComponentCount(), 1);
    QVERIFY(Child(&Root, "K2"));
    // K1 is missing from the log, so the destroyed component got no Loaded call.
    QCOMPARE(FLog, QStringList({"", "K2"}));
  }

  // A custom reader that destroys the component whose record is being read
  // (or a record around it) ends the read; nothing freed is touched.
  void destroyingTheComponentBeingReadFails_data() {
    QTest::addColumn<QByteArray>("Data");
    TStreamBuilder Self;
    Self.Begin("TTestComp").End();
    // K1 destroys itself while its own record still has Count left to read.
    Self.Begin("TTestComp", "K1").Prop("Kill").Str("K1").Prop("Count").Int(1).End().End();
    Self.End();
    QTest::newRow("itself") << Self.Data;
    TStreamBuilder Parent;
    Parent.Begin("TTestComp").End();
    Parent.Begin("TTestComp", "K1").End();
    // K2 and K3 are K1's children. K2 destroys K1 while K3 is still to be read under it.
    Parent.Begin("TTestComp", "K2").Prop("Kill").Str("K1").End().End();
    Parent.Begin("TTestComp", "K3").End().End();
    Parent.End().End();
    QTest::newRow("its parent") << Parent.Data;
    TStreamBuilder Root;
    // The root destroys itself among its own properties, before its child K1 is read.
    Root.Begin("TTestComp").Prop("Kill").Str("Root").Prop("Count").Int(1).End();
    Root.Begin("TTestComp", "K1").End().End().End();
    QTest::newRow("the root") << Root.Data;
    TStreamBuilder Item;
    Item.Begin("TTestComp").End();
    // K1 reads a collection with one item and then destroys itself through Kill, once the
    // collection is complete.
    Item.Begin("TTestComp", "K1").Prop("Items").Kind(TValueType::vaCollection);
    Item.Kind(TValueType::vaList).Prop("Caption").Str("a").End();
    Item.End().Prop("Kill").Str("K1").End().End().End();
    QTest::newRow("after its collection") << Item.Data;
  }
  void destroyingTheComponentBeingReadFails() {
    QFETCH(QByteArray, Data);
    TComponent Owner;
    auto* Root = new TTestComp(&Owner);
    Root->SetName("Root");
    GPersistentDestroyHook = &SentinelHook;
    const QString Err = ReadError(Data, Root);
    const bool HookRestored = GPersistentDestroyHook == &SentinelHook;
    GPersistentDestroyHook = nullptr;
    QVERIFY(HookRestored);
    QCOMPARE(Err, QString("Object destroyed while being read"));
    // Owner's count shows whether the root survived. Root is used only in that case, since
    // otherwise it has already been destroyed.
    if (Owner.ComponentCount() == 1) {  // the root survived
      QCOMPARE(Root->ComponentCount(), 0);
      QVERIFY(!Root->IsLoading());
    }
    QVERIFY(FLog.isEmpty());
  }

  // A Loaded handler that reads another stream: the inner read hands destroy
  // notifications on to the outer one, and both leave the hook as they found it.
  void nestedReadInsideLoaded() {
    TSourceTree Src;
    const QByteArray Outer = ToBinary(&Src.Root);
    TStreamBuilder Inner;
    Inner.Begin("TTestComp").End().Begin("TTestComp", "X").End().End().End();

    GPersistentDestroyHook = &SentinelHook;
    GSentinelCount = 0;
    TTestComp Dest;
    TTestComp Other;
    bool InnerDone = false;
    // Runs inside the inner read, itself called from Dest's Loaded. It deletes K3, which the outer
    // read has not yet loaded.
    Other.OnLoaded = [&](TTestComp*) {
      // Still inside the outer Loaded phase: K3 has not been loaded yet.
      delete Dest.FindComponent("K3");
    };
    // Starts a second, complete read while the outer read is in its Loaded phase. Both reads must
    // leave the destroy hook as they found it.
    Dest.OnLoaded = [&](TTestComp*) {
      ComponentFromBinary(Inner.Data, &Other);
      InnerDone = true;
    };
    ComponentFromBinary(Outer, &Dest);
    const bool HookRestored = GPersistentDestroyHook == &SentinelHook;
    GPersistentDestroyHook = nullptr;
    QVERIFY(HookRestored);
    QVERIFY(GSentinelCount > 0);  // the earlier hook still saw the destruction
    QVERIFY(InnerDone);
    QVERIFY(Other.FindComponent("X"));
    QCOMPARE(Dest.FindComponent("K3"), nullptr);
    // The outer root logs first, then the inner read logs Other and X, and then the outer read
    // logs K1 and K2. K3 is missing because it was deleted before its Loaded call.
    QCOMPARE(FLog, QStringList({"", "", "X", "K1", "K2"}));
  }

  void collectionsReplaceItemsUnlessEmpty() {
    TTestComp Root;
    // Two items exist before any read; the second carries the caption "old" so its survival can be
    // checked.
    Root.Items()->Add();
    static_cast<TTestItem*>(Root.Items()->Add())->SetCaption("old");
    TStreamBuilder Empty;
    Empty.Begin("TTestComp").Prop("Items").Kind(TValueType::vaCollection).End().End().End();
    // Reset so that the count reflects only the read that follows.
    Root.Items()->UpdateCalls = 0;
    QCOMPARE(ReadError(Empty.Data, &Root), QString());
    QCOMPARE(Root.Items()->Count(), 2);
    QCOMPARE(Root.Items()->Item(1)->Caption(), QString("old"));

    TStreamBuilder One;
    One.Begin("TTestComp").Prop("Items").Kind(TValueType::vaCollection);
    // An integer before the list marker is accepted ahead of an item. Two items are read, the
    // first with a caption and the second with none, and they replace the old items, so the second
    // is back at its default caption and X.
    One.Int(7).Kind(TValueType::vaList).Prop("Caption").Str("new").End();
    One.Kind(TValueType::vaList).End();
    One.End().End().End();
    Root.Items()->UpdateCalls = 0;
    QCOMPARE(ReadError(One.Data, &Root), QString());
    QCOMPARE(Root.Items()->Count(), 2);
    QCOMPARE(Root.Items()->Item(0)->Caption(), QString("new"));
    QCOMPARE(Root.Items()->Item(1)->Caption(), QString());
    QCOMPARE(Root.Items()->Item(1)->X(), 0.0);
    QCOMPARE(Root.Items()->UpdateCalls, 1);  // one update batch for the whole read
  }

  // Each row gives the raw bytes of one value kind and the double that Angle must end up holding.
  void floatPropertiesAcceptEveryNumericKind_data() {
    QTest::addColumn<QByteArray>("Value");
    QTest::addColumn<double>("Expected");
    // Writes any integer little-endian into a byte array of its own size. Float and double bit
    // patterns are first copied into integers so they can be sent under raw kinds.
    auto LE = [](auto V) {
      QByteArray B(sizeof(V), Qt::Uninitialized);
      qToLittleEndian(V, B.data());
      return B;
    };
    float F = 0.1f;
    uint32_t FB;
    std::memcpy(&FB, &F, 4);
    double D = -2.75;
    uint64_t DB;
    std::memcpy(&DB, &D, 8);
    QTest::newRow("single") << char(TValueType::vaSingle) + LE(FB) << double(0.1f);
    // Currency is read as an integer scaled by 10000: -123456 comes back as -12.3456.
    QTest::newRow("currency") << char(TValueType::vaCurrency) + LE(int64_t(-123456)) << -12.3456;
    QTest::newRow("date") << char(TValueType::vaDate) + LE(DB) << -2.75;
    QTest::newRow("double") << char(TValueType::vaDouble) + LE(DB) << -2.75;
    // Kind and value are given as literal bytes here; the reader must widen the small integer to
    // -5.0.
    QTest::newRow("int8") << QByteArray("\x02\xFB", 2) << -5.0;
    // 2^53 is still exactly representable as a double, so this int64 value converts without
    // rounding.
    QTest::newRow("int64") << char(TValueType::vaInt64) + LE(int64_t(1) << 53)
                           << 9007199254740992.0;
  }
  void floatPropertiesAcceptEveryNumericKind() {
    QFETCH(QByteArray, Value);
    QFETCH(double, Expected);
    TStreamBuilder S;
    S.Begin("TTestComp").Prop("Angle").Raw(Value).End().End();
    TTestComp Root;
    QCOMPARE(ReadError(S.Data, &Root), QString());
    QCOMPARE(Root.Angle(), Expected);
  }

  void integersUseTheSmallestKind_data() {
    QTest::addColumn<qint64>("Value");
    QTest::addColumn<int>("Kind");
    QTest::addColumn<int>("Size");
    // Each row sits on a kind boundary. The kind byte plus 1, 2, 4 or 8 value bytes gives sizes 2,
    // 3, 5 and 9: for example 127 fits int8, but 128 needs int16.
    QTest::newRow("-128") << qint64(-128) << int(TValueType::vaInt8) << 2;
    QTest::newRow("127") << qint64(127) << int(TValueType::vaInt8) << 2;
    QTest::newRow("128") << qint64(128) << int(TValueType::vaInt16) << 3;
    QTest::newRow("-129") << qint64(-129) << int(TValueType::vaInt16) << 3;
    QTest::newRow("32768") << qint64(32768) << int(TValueType::vaInt32) << 5;
    QTest::newRow("-2^31") << qint64(INT32_MIN) << int(TValueType::vaInt32) << 5;
    QTest::newRow("2^31") << qint64(2147483648LL) << int(TValueType::vaInt64) << 9;
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << int(TValueType::vaInt64)
                               << 9;
  }
  void integersUseTheSmallestKind() {
    QFETCH(qint64, Value);
    QFETCH(int, Kind);
    QFETCH(int, Size);
    QByteArray Out;
    StreamAppendInteger(Out, Value);
    QCOMPARE(Out.size(), Size);
    // The first byte is the kind the writer chose.
    QCOMPARE(int(uint8_t(Out[0])), Kind);
    TTestComp Root;
    TStreamBuilder S;
    // The same bytes are read back into Tag, which held 2^33 in the defaults test, so every
    // boundary value must come back exact.
    S.Begin("TTestComp").Prop("Tag").Raw(Out).End().End();
    QCOMPARE(ReadError(S.Data, &Root), QString());
    QCOMPARE(Root.Tag(), Value);
  }

  void stringsUseTheEncodingRule_data() {
    QTest::addColumn<QString>("Value");
    QTest::addColumn<int>("Kind");
    // Pure ASCII uses the short kind up to 255 characters and the long kind from 256. Text with
    // non-ASCII characters goes to UTF-8 or wide form as the rows show: CJK alone goes wide, and
    // CJK after mostly ASCII goes UTF-8.
    QTest::newRow("ASCII") << QString("abc") << int(TValueType::vaString);
    QTest::newRow("255 ASCII") << QString(255, 'a') << int(TValueType::vaString);
    QTest::newRow("256 ASCII") << QString(256, 'a') << int(TValueType::vaLString);
    QTest::newRow("Latin accents")
        << QString::fromUtf8("caf\xC3\xA9") << int(TValueType::vaUTF8String);
    QTest::newRow("CJK") << QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC")
                         << int(TValueType::vaWString);
    QTest::newRow("CJK mostly ASCII")
        << QString::fromUtf8("abcd\xE6\x97\xA5") << int(TValueType::vaUTF8String);
    QTest::newRow("surrogate pair")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << int(TValueType::vaWString);
    // The empty string is expected in the wide kind and must read back as empty.
    QTest::newRow("empty") << QString() << int(TValueType::vaWString);
  }
  void stringsUseTheEncodingRule() {
    QFETCH(QString, Value);
    QFETCH(int, Kind);
    QByteArray Out;
    StreamAppendString(Out, Value);
    QCOMPARE(int(uint8_t(Out[0])), Kind);
    TTestComp Root;
    TStreamBuilder S;
    S.Begin("TTestComp").Prop("Hint").Raw(Out).End().End();
    QCOMPARE(ReadError(S.Data, &Root), QString());
    QCOMPARE(Root.Hint(), Value);
  }

  // The record prefix is skipped on reading, a child position included.
  void recordPrefixIsSkipped() {
    TStreamBuilder S;
    // A record prefix before the root must be skipped before the root's class name is read.
    S.Raw("\xF1").Begin("TTestComp").End();
    // The prefix before the child is followed by an integer, which the reader must skip along with
    // it before reading K1's record.
    S.Raw("\xF2").Int(3).Begin("TTestComp", "K1").Prop("Count").Int(4).End().End();
    S.End();
    TTestComp Root;
    QCOMPARE(ReadError(S.Data, &Root), QString());
    QCOMPARE(Child(&Root, "K1")->Count(), 4);
  }

  // A stream carries finite doubles only: the writer refuses the others and
  // names the property that holds them.
  void writerRefusesNonFiniteFloats_data() {
    QTest::addColumn<TSetup>("Setup");
    QTest::addColumn<QString>("Message");
    const double Inf = std::numeric_limits<double>::infinity();
    const QString Range = "Floating point value out of range: ";
    // Each row puts a non-finite value somewhere in the tree, and the message must name its full
    // path, down to an item of a child.
    QTest::newRow("infinity") << TSetup([=](TTestComp* R) { R->SetAngle(Inf); })
                              << "Error writing Root.Angle: " + Range + "INF";
    QTest::newRow("NaN in a sub-object") << TSetup([](TTestComp* R) {
      R->Font()->Shadow()->SetOffset(std::numeric_limits<double>::quiet_NaN());
    }) << "Error writing Root.Font.Shadow.Offset: " + Range + "NAN";
    QTest::newRow("item of a child") << TSetup([=](TTestComp* R) {
      auto* K = new TTestComp(R);
      K->SetName("K1");
      R->AddKid(K);
      static_cast<TTestItem*>(K->Items()->Add())->SetX(-Inf);
    }) << "Error writing K1.Items.X: " + Range + "-INF";
  }
  void writerRefusesNonFiniteFloats() {
    QFETCH(TSetup, Setup);
    QFETCH(QString, Message);
    TTestComp Root;
    Root.SetName("Root");
    Setup(&Root);
    try {
      ToBinary(&Root);
      QFAIL("written");
    } catch (const EWriteError& E) {
      QCOMPARE(E.Message(), Message);
    }
    // The writing flag must be cleared after the exception, just as after a successful write.
    QVERIFY(!(Root.ComponentState() & csWriting));
  }

  void writerRejectsNamesThatDoNotFit() {
    // A class name of 240 bytes or more would read back as a record prefix.
    struct TLongNamed : TComponent {
      // Reports a 240-character class name derived from TComponent, so the class differs from a
      // plain component only in its name length; the static is built once.
      const TClassInfo* ClassInfo() const override {
        static const TClassInfo Info = [] {
          TClassInfo I;
          I.Name = QString(240, 'L');
          I.Parent = &TComponent::StaticClassInfo();
          return I;
        }();
        return &Info;
      }
    } Long;
    QVERIFY_THROWS_EXCEPTION(EWriteError, ToBinary(&Long));

    TTestComp Root;
    auto* K = new TTestComp(&Root);
    // A 256-character child name is refused in the same way, and the writing flag is then cleared
    // on both the root and the child.
    K->SetName(QString(256, 'n'));
    Root.AddKid(K);
    QVERIFY_THROWS_EXCEPTION(EWriteError, ToBinary(&Root));
    QVERIFY(!(Root.ComponentState() & csWriting));
    QVERIFY(!(K->ComponentState() & csWriting));
  }
};

QTEST_GUILESS_MAIN(TestStream)
#include "tst_stream.moc"
