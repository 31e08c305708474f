// Diagram classes through the object stream: values the writer omits, names
// that must read back, and floats that a stream cannot carry.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/ObjectText.h"
#include "platform/Streams.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The Forms table below is indexed by the same flag, so false is the binary form ("binary") and
// true is the text form ("text").
TStreamForm StreamForm(bool Text) {
  return Text ? TStreamForm::sfText : TStreamForm::sfBinary;
}

// Saves the whole diagram, with every control placed on it, into a byte array in the chosen form.
QByteArray Save(TdgDiagram* D, bool Text) {
  return DiagramSnapshot(D, StreamForm(Text));
}

// Any exception from the reader propagates, so tests that expect a load to fail call LoadError
// instead.
void Load(TdgDiagram* D, const QByteArray& Data, bool Text) {
  ReadDiagramSnapshot(D, Data, StreamForm(Text));
}

// The message of the exception that loading raises; empty when it loads.
QString LoadError(TdgDiagram* D, const QByteArray& Data, bool Text) {
  // Only Exception is caught here; an error of any other type leaves the helper and fails the
  // test.
  try {
    Load(D, Data, Text);
  } catch (const Exception& E) {
    return E.Message();
  }
  // A successful load yields an empty string, which compares unequal to every expected error
  // message.
  return {};
}

// A window that owns a diagram and, as in the program, its controls.
struct TWindow {
  // Form is passed as owner to the diagram and to every control that Add creates, and the
  // unique_ptr ends the form's life with the window.
  std::unique_ptr<TComponent> Form = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;
  // Tests build a source window "Form1" and a fresh destination "Form2", so whatever the
  // destination holds after loading came from the stream.
  explicit TWindow(const char* Name) {
    Form->SetName(Name);
    Diagram = new TdgDiagram(Form.get());
    Diagram->SetName("dgDiagram1");
  }
  // Creates a control by its registered class name and returns null when the class is unknown, has
  // no factory or is not a diagram control. Callers check the result with QVERIFY or cast it
  // straight to the class they asked for.
  TDiagramControl* Add(const QString& ClassName, const QString& Name) {
    const TClassInfo* Info = FindClassInfo(ClassName);
    if (!Info || !Info->CreateComponent) return nullptr;
    auto* C = dynamic_cast<TDiagramControl*>(Info->CreateComponent(Form.get()));
    if (!C) return nullptr;
    C->SetName(Name);
    // Placing the control on the diagram makes DControlCount count it and makes Save write it.
    C->SetDiagram(Diagram);
    return C;
  }
  // Looks the name up among the components of Form and returns null when none has it or it is not
  // a diagram control.
  TDiagramControl* Control(const char* Name) const {
    return dynamic_cast<TDiagramControl*>(Form->FindComponent(Name));
  }
  int ControlCount() const { return Diagram->DControlCount(); }
};

// A published property found by its dotted path ("SourceArrow.Brush.Color").
struct TPropRef {
  // The object that holds the last property of the path, not the object the walk started from.
  TPersistent* Obj = nullptr;
  const TPropInfo* Info = nullptr;
};
// Every part but the last must be a class property whose getter yields the next object. For
// example, "SourceArrow.Brush.Color" goes from the line to its arrow, then to the brush, and
// returns the brush with its Color property. A missing property gives a reference whose Info is
// null.
TPropRef FindPath(TPersistent* Obj, const QString& Path) {
  const QStringList Parts = Path.split('.');
  for (qsizetype I = 0; Obj && I < Parts.size(); ++I) {
    const TPropInfo* P = Obj->ClassInfo()->FindProp(Parts[I]);
    if (!P) return {};
    if (I + 1 == Parts.size()) return {Obj, P};
    // A middle part that is not a class property sets Obj to null, which ends the loop and returns
    // the empty reference.
    Obj = P->Kind == TPropKind::Class ? P->GetObj(Obj) : nullptr;
  }
  return {};
}
// Floats come back as double and strings as QString. Every other kind comes back through its
// ordinal as qlonglong, which is why the rows give colours, enumerations, sets and Booleans as
// qlonglong, so that the QVariant comparisons match in type.
QVariant GetValue(const TPropRef& R) {
  switch (R.Info->Kind) {
    case TPropKind::Float:
      return R.Info->GetFloat(R.Obj);
    case TPropKind::String:
      return R.Info->GetStr(R.Obj);
    case TPropKind::Class:
    case TPropKind::Component:
      return {};
    default:
      return QVariant::fromValue<qlonglong>(R.Info->GetOrd(R.Obj));
  }
}
// Converts the QVariant to the type that the property's setter takes, mirroring GetValue.
void SetValue(const TPropRef& R, const QVariant& V) {
  switch (R.Info->Kind) {
    case TPropKind::Float:
      R.Info->SetFloat(R.Obj, V.toDouble());
      break;
    case TPropKind::String:
      R.Info->SetStr(R.Obj, V.toString());
      break;
    default:
      R.Info->SetOrd(R.Obj, V.toLongLong());
  }
}

// Published properties (and the items of every collection, one fresh item
// each, as the reader makes them) whose value on a new object is not the one
// at which the writer leaves them out: saving them at that value and loading
// gives the constructor's value back.
void FindOmittedAwayFromNew(TPersistent* Obj, const QString& Path, QStringList& Found, int& Seen,
                            int Depth = 0) {
  // The depth cap stops a cycle of sub-objects from recursing without end, and the message names
  // the path reached. QVERIFY2 leaves only this call, and the failure still fails the test.
  QVERIFY2(Depth < 8, qPrintable(Path));
  // Clears the collection and adds one item, so the item starts as the reader would build it, then
  // walks that item under a path such as "Handles[].".
  auto Collection = [&](TCollection* C, const QString& Name) {
    C->Clear();
    FindOmittedAwayFromNew(C->Add(), Name + "[].", Found, Seen, Depth + 1);
  };
  // Read-only properties are skipped, because the reader could never set them.
  for (const TPropInfo* P : Obj->ClassInfo()->AllProps()) {
    if (!P->IsWritable()) continue;
    const QString Name = Path + P->Name;
    // Class-valued properties are counted too, so the later check that more than 200 were seen
    // shows that the walk went down into the sub-objects.
    ++Seen;
    QString New, Omitted;
    switch (P->Kind) {
      // A sub-object is not compared itself. A collection is walked through one fresh item, and
      // any other sub-object is walked under a dotted path. A null sub-object adds nothing.
      case TPropKind::Class: {
        TPersistent* Sub = P->GetObj(Obj);
        if (auto* C = dynamic_cast<TCollection*>(Sub))
          Collection(C, Name);
        else if (Sub)
          FindOmittedAwayFromNew(Sub, Name + ".", Found, Seen, Depth + 1);
        continue;
      }
      case TPropKind::Component:
        // A reference is treated as omitted when it is nil, so a reference that a new object
        // already holds is reported.
        if (P->GetComp(Obj)) New = P->GetComp(Obj)->Name(), Omitted = "nil";
        break;
      case TPropKind::Float:
        // A float with a default counts as omitted at 0. A new value of 25 would therefore be
        // reported as "new 25, omitted at 0".
        if (P->HasDefault && P->GetFloat(Obj) != 0)
          New = QString::number(P->GetFloat(Obj)), Omitted = "0";
        break;
      case TPropKind::String:
        if (P->HasDefault && !P->GetStr(Obj).isEmpty()) New = P->GetStr(Obj), Omitted = "''";
        break;
      default:
        // An ordinal is omitted at its declared Default. A new value of 5 with Default 0 gives
        // "new 5, omitted at 0".
        if (P->HasDefault && P->GetOrd(Obj) != P->Default)
          New = QString::number(P->GetOrd(Obj)), Omitted = QString::number(P->Default);
    }
    // Every branch that finds a mismatch sets Omitted to non-empty text, so only mismatches are
    // listed.
    if (!Omitted.isEmpty()) Found << QString("%1: new %2, omitted at %3").arg(Name, New, Omitted);
  }
  // The custom collections of controls ("Handles", and "LinkPoints" of lines).
  if (auto* C = dynamic_cast<TDiagramControl*>(Obj)) {
    // These two collections are not among the published properties walked above, so every control
    // has them walked here by name.
    Collection(C->Handles(), Path + "Handles");
    Collection(C->LinkPoints(), Path + "LinkPoints");
  }
}

const char* const Forms[] = {"binary", "text"};

}  // namespace

class TestDiagramStream : public QObject {
  Q_OBJECT

 private slots:
  // ---------------------------------------------------------------- omitted values

  // Every published property of every streamable class: a value that the
  // writer leaves out must be the value that a new object starts with.
  void omittedValuesAreThoseOfNewObjects() {
    // Every component below is created with W.Form as its owner.
    TWindow W("Form1");  // registers the diagram classes
    QStringList Classes, Found;
    int Seen = 0;
    for (const TClassInfo* Info : RegisteredClasses()) {
      if (!Info->CreateComponent) continue;
      // Each registered class with a factory is checked on one fresh instance, which is destroyed
      // after its walk.
      std::unique_ptr<TComponent> C(Info->CreateComponent(W.Form.get()));
      Classes << Info->Name;
      FindOmittedAwayFromNew(C.get(), Info->Name + ".", Found, Seen);
    }
    // A registry that lists none of the diagram classes would otherwise pass with nothing walked.
    for (const char* Name : {"TdgDiagram", "TDiagramBlock", "TDiagramLine"})
      QVERIFY2(Classes.contains(Name), Name);
    QVERIFY2(Seen > 200, qPrintable(QString::number(Seen)));
    // The message lists every mismatch found, one per line.
    QVERIFY2(Found.isEmpty(), qPrintable(Found.join('\n')));
  }

  void valuesRoundTrip_data() {
    QTest::addColumn<QString>("ClassName");
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QVariant>("Value");
    QTest::addColumn<bool>("Text");
    struct TRow {
      const char* Tag;
      const char* Class;
      const char* Path;
      QVariant Value;
    };
    // The first five rows set exactly the value at which the writer omits a property, while a new
    // object holds another. If such a value were left out, the loaded object would keep the
    // constructor's value and the comparison would fail.
    const TRow Rows[] = {
        // New blocks are 50 by 50 with corners of 25; new arrows are black.
        {"corner radius 0", "TDiagramBlock", "CornerRadius", 0.0},
        {"height 0", "TDiagramBlock", "Height", 0.0},
        {"width 0", "TDiagramBlock", "Width", 0.0},
        {"source arrow white", "TDiagramLine", "SourceArrow.Brush.Color", qlonglong(clWhite)},
        {"target arrow white", "TDiagramLine", "TargetArrow.Brush.Color", qlonglong(clWhite)},
        // Values away from the omitted ones, of every kind.
        {"corner radius 25", "TDiagramBlock", "CornerRadius", 25.0},
        {"left -0.5", "TDiagramBlock", "Left", -0.5},
        {"arrow black", "TDiagramLine", "SourceArrow.Brush.Color", qlonglong(clBlack)},
        {"arrow brush clear", "TDiagramLine", "TargetArrow.Brush.Style", qlonglong(bsClear)},
        {"block colour", "TDiagramBlock", "Color", qlonglong(clYellow)},
        {"enumeration", "TDiagramBlock", "Shape", qlonglong(bsEllipse)},
        {"set", "TDiagramBlock", "Restrictions", qlonglong(3)},
        {"Boolean", "TDiagramBlock", "ClipText", qlonglong(1)},
        {"string", "TDiagramBlock", "Hint", QString("it's")},
        {"integer", "TDiagramBlock", "MinWidth", qlonglong(7)},
        {"diagram integer", "TdgDiagram", "PasteOffsetX", qlonglong(0)},
        {"diagram colour", "TdgDiagram", "BorderColor", qlonglong(clWhite)},
    };
    // Each row runs twice, with tags such as "height 0, binary" and "height 0, text".
    for (const TRow& R : Rows)
      for (const bool Text : {false, true})
        QTest::addRow("%s, %s", R.Tag, Forms[Text]) << R.Class << R.Path << R.Value << Text;
  }
  void valuesRoundTrip() {
    QFETCH(QString, ClassName);
    QFETCH(QString, Path);
    QFETCH(QVariant, Value);
    QFETCH(bool, Text);
    TWindow Src("Form1");
    // A diagram property is set and read back on the diagram itself, and any other property on a
    // control named C1.
    const bool OnDiagram = ClassName == "TdgDiagram";
    TPersistent* Obj =
        OnDiagram ? static_cast<TPersistent*>(Src.Diagram) : Src.Add(ClassName, "C1");
    QVERIFY(Obj);
    const TPropRef P = FindPath(Obj, Path);
    QVERIFY(P.Info);
    SetValue(P, Value);
    // This confirms that the setter keeps the value exactly, so a later mismatch comes from saving
    // or loading.
    QCOMPARE(GetValue(P), Value);

    TWindow Dest("Form2");
    Load(Dest.Diagram, Save(Src.Diagram, Text), Text);
    TPersistent* Read = OnDiagram ? static_cast<TPersistent*>(Dest.Diagram) : Dest.Control("C1");
    QVERIFY(Read);
    QCOMPARE(GetValue(FindPath(Read, Path)), Value);
  }

  // ---------------------------------------------------------------- names

  // A name that is not an identifier is refused when read, so that no such
  // name reaches a saved file.
  void nonIdentifierNamesAreRefused_data() {
    QTest::addColumn<QByteArray>("Name");
    QTest::addColumn<QString>("Shown");
    QTest::addColumn<bool>("TextReadable");  // the text reader takes it as a name
    // Shown is the name as the error message renders it: printable runs in quotes and other bytes
    // as # with their decimal value, such as the quote byte as #39 in 'A'#39'B'.
    QTest::newRow("broken UTF-8 and a bracket") << QByteArray("B\xC3(") << "'B'#195'('" << false;
    QTest::newRow("blank") << QByteArray("A B") << "'A B'" << false;
    QTest::newRow("leading digit") << QByteArray("1AB") << "'1AB'" << false;
    QTest::newRow("quote") << QByteArray("A'B") << "'A'#39'B'" << false;
    QTest::newRow("dot") << QByteArray("A.B") << "'A.B'" << true;
    QTest::newRow("currency sign") << QByteArray("A\xE2\x82\xAC") << "'A'#226#130#172" << true;
  }
  void nonIdentifierNamesAreRefused() {
    QFETCH(QByteArray, Name);
    QFETCH(QString, Shown);
    QFETCH(bool, TextReadable);
    TWindow Src("Form1");
    Src.Add("TDiagramBlock", "Block1");
    // The binary form writes a name as a length byte followed by its bytes, here 6 then "Block1".
    // Finding exactly one match makes sure the replace touches only the name.
    QByteArray Bin = Save(Src.Diagram, false);
    QCOMPARE(Bin.count("\x06"
                       "Block1"),
             1);
    // The length byte is rebuilt from the new name, so "A B" is written as 3 followed by its three
    // bytes, and the stream stays well formed.
    Bin.replace(
        "\x06"
        "Block1",
        QByteArray(1, char(Name.size())) + Name);

    TWindow Dest("Form2");
    const QString Error = "Invalid component name " + Shown;
    QCOMPARE(LoadError(Dest.Diagram, Bin, false), Error);
    // The refused load leaves no control on the diagram and nothing else under the form.
    QCOMPARE(Dest.ControlCount(), 0);
    QCOMPARE(Dest.Form->ComponentCount(), 1);  // the diagram alone
    // The text converter writes no name that the text reader would not take;
    // a name that it takes is refused when the text is loaded.
    if (!TextReadable) {
      // For a name that the text reader would not take, converting the binary to text already
      // fails with its own message.
      try {
        ObjectBinaryToText(Bin);
        QFAIL("converted");
      } catch (const EStreamFormatError& E) {
        QCOMPARE(E.Message(),
                 "Invalid stream format: object name " + Shown + " is not an identifier");
      }
      return;
    }
    const QByteArray Text = ObjectBinaryToText(Bin);
    // A name that the text reader takes converts to text and back to identical bytes, and loading
    // that text fails with the same error as the binary.
    QCOMPARE(ObjectTextToBinary(Text), Bin);
    QCOMPARE(LoadError(Dest.Diagram, Text, true), Error);
  }

  void setNameTakesIdentifiersOnly_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<bool>("Valid");
    QTest::newRow("letters and digits") << "Block12" << true;
    QTest::newRow("underscores") << "_b_1" << true;
    QTest::newRow("other scripts") << QString::fromUtf8("B\xC3\xA4r\xE6\x97\xA5") << true;
    // SetName accepts an empty name, but such a control is not saved and loaded again below.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("leading digit") << "1B" << false;
    QTest::newRow("blank") << "B 1" << false;
    QTest::newRow("dot") << "Form.B" << false;
    QTest::newRow("bracket") << "B(" << false;
    QTest::newRow("replacement character") << QString::fromUtf8("B\xEF\xBF\xBD") << false;
    QTest::newRow("digit of another script first") << QString::fromUtf8(
                                                          "\xD9\xA1"
                                                          "B")
                                                   << false;
  }
  void setNameTakesIdentifiersOnly() {
    QFETCH(QString, Name);
    QFETCH(bool, Valid);
    TWindow Src("Form1");
    TDiagramControl* C = Src.Add("TDiagramBlock", "Old");
    if (!Valid) {
      // A refused name leaves the previous name in place.
      QVERIFY_THROWS_EXCEPTION(EComponentError, C->SetName(Name));
      QCOMPARE(C->Name(), "Old");
      return;
    }
    C->SetName(Name);
    QCOMPARE(C->Name(), Name);
    if (Name.isEmpty()) return;
    // What SetName takes is saved as text that loads again under that name.
    TWindow Dest("Form2");
    // The text form is used, because names outside ASCII must survive its quoting to load again
    // under the same name.
    Load(Dest.Diagram, Save(Src.Diagram, true), true);
    QCOMPARE(Dest.ControlCount(), 1);
    QCOMPARE(Dest.Diagram->DControls(0)->Name(), Name);
  }

  // A file saved from names of other scripts, joined by a line, loads again.
  void savedFileLoadsAgain() {
    // The directory and the file are removed when Dir goes out of scope.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("d.txt");
    TWindow Src("Form1");
    const QString A = QString::fromUtf8(
                      "Bl\xC3\xB6"
                      "ck"),
                  B = QString::fromUtf8("\xE6\x97\xA5");
    auto* BA = static_cast<TDiagramBlock*>(Src.Add("TDiagramBlock", A));
    auto* BB = static_cast<TDiagramBlock*>(Src.Add("TDiagramBlock", B));
    BB->SetLeft(200);
    auto* L = static_cast<TDiagramLine*>(Src.Add("TDiagramLine", "L1"));
    // Anchors refer to other controls, so loading must find the blocks again under their non-ASCII
    // names for the comparisons below to hold.
    L->SourceLinkPoint()->SetAnchor(BA);
    L->TargetLinkPoint()->SetAnchor(BB);
    Src.Diagram->SaveToFile(Path);

    TWindow Dest("Form2");
    Dest.Diagram->LoadFromFile(Path);
    QCOMPARE(Dest.ControlCount(), 3);
    auto* Line = dynamic_cast<TDiagramLine*>(Dest.Control("L1"));
    QVERIFY(Line);
    QCOMPARE(Line->SourceLinkPoint()->Anchor(), Dest.Control(qPrintable(A)));
    QCOMPARE(Line->TargetLinkPoint()->Anchor(), Dest.Control(qPrintable(B)));
  }

  // ---------------------------------------------------------------- floats

  // A stream carries finite doubles only; the error names the property.
  void nonFiniteFloatsAreRefused_data() {
    QTest::addColumn<QByteArray>("Value");  // in the text form
    QTest::addColumn<QString>("Shown");
    QTest::addColumn<bool>("Text");
    // 1e4932 and -1e309 lie beyond the range of a double and are refused as the infinities are.
    // The suffixed INFf and NANs are shown without their suffix.
    const struct {
      const char* Tag;
      const char* Value;
      const char* Shown;
    } Rows[] = {
        {"inf", "INF", "INF"},
        {"-inf", "-INF", "-INF"},
        {"nan", "NAN", "NAN"},
        {"1e4932", "1e4932", "1.0E+4932"},
        {"-1e309", "-1e309", "-1.0E+309"},
        {"double inf", "INFf", "INF"},
        {"single nan", "NANs", "NAN"},
    };
    for (const auto& R : Rows)
      for (const bool Text : {false, true})
        QTest::addRow("%s, %s", R.Tag, Forms[Text]) << QByteArray(R.Value) << R.Shown << Text;
  }
  void nonFiniteFloatsAreRefused() {
    QFETCH(QByteArray, Value);
    QFETCH(QString, Shown);
    QFETCH(bool, Text);
    TWindow Src("Form1");
    // 1234.5 is distinctive enough that its line in the text form can be found exactly once.
    static_cast<TDiagramBlock*>(Src.Add("TDiagramBlock", "Block1"))->SetWidth(1234.5);
    QByteArray Data = Save(Src.Diagram, true);
    QCOMPARE(Data.count("Width = 1234.5"), 1);
    // The text writer prints the width with eighteen decimals, and that whole token is replaced.
    // Binary rows then convert the edited text, so both readers meet the same value.
    Data.replace("Width = 1234.500000000000000000", "Width = " + Value);
    if (!Text) Data = ObjectTextToBinary(Data);

    TWindow Dest("Form2");
    // The error names the control and the property, and nothing is left half-loaded on the
    // diagram.
    QCOMPARE(LoadError(Dest.Diagram, Data, Text),
             "Error reading Block1.Width: Floating point value out of range: " + Shown);
    QCOMPARE(Dest.ControlCount(), 0);
  }

  // A float inside a collection of a custom property: the error names both.
  void nonFiniteFloatInALineHandleIsRefused() {
    TWindow Src("Form1");
    Src.Add("TDiagramLine", "Line1");
    const QByteArray Saved = Save(Src.Diagram, true);
    QCOMPARE(Saved.count("OrX = 100.000000000000000000"), 1);  // the target handle
    for (const bool Text : {false, true}) {
      // Each pass edits a copy, so Saved keeps the original token for the next form.
      QByteArray Data = QByteArray(Saved).replace("OrX = 100.000000000000000000", "OrX = -INF");
      if (!Text) Data = ObjectTextToBinary(Data);
      TWindow Dest("Form2");
      QCOMPARE(LoadError(Dest.Diagram, Data, Text),
               "Error reading Line1.Handles.OrX: Floating point value out of range: -INF");
      QCOMPARE(Dest.ControlCount(), 0);
    }
  }

  // The largest finite values are carried, in both forms.
  void largeFiniteFloatsAreCarried_data() {
    QTest::addColumn<double>("Value");
    QTest::addColumn<bool>("Text");
    for (const bool Text : {false, true}) {
      // The range edges are the largest double, a large negative value and the smallest subnormal,
      // each carried in both forms.
      QTest::addRow("largest double, %s", Forms[Text])
          << std::numeric_limits<double>::max() << Text;
      QTest::addRow("-1e300, %s", Forms[Text]) << -1e300 << Text;
      QTest::addRow("least subnormal, %s", Forms[Text])
          << std::numeric_limits<double>::denorm_min() << Text;
    }
  }
  void largeFiniteFloatsAreCarried() {
    QFETCH(double, Value);
    QFETCH(bool, Text);
    TWindow Src("Form1");
    // Left takes these finite extremes, which the loaded block must report unchanged.
    static_cast<TDiagramBlock*>(Src.Add("TDiagramBlock", "Block1"))->SetLeft(Value);
    TWindow Dest("Form2");
    Load(Dest.Diagram, Save(Src.Diagram, Text), Text);
    auto* B = dynamic_cast<TDiagramBlock*>(Dest.Control("Block1"));
    QVERIFY(B);
    QCOMPARE(B->Left(), Value);
  }

  // What could not be read again is not written: saving names the property.
  void nonFiniteFloatsAreNotWritten_data() {
    QTest::addColumn<double>("Value");
    QTest::addColumn<QString>("Shown");
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "INF";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "NAN";
  }
  void nonFiniteFloatsAreNotWritten() {
    QFETCH(double, Value);
    QFETCH(QString, Shown);
    TWindow Src("Form1");
    // Block bounds refuse such values; the corner radius takes them.
    auto* B = static_cast<TDiagramBlock*>(Src.Add("TDiagramBlock", "Block1"));
    B->SetCornerRadius(Value);
    // This checks that the value really was stored before saving is attempted.
    QVERIFY(!std::isfinite(B->CornerRadius()));
    for (const bool Text : {false, true}) {
      try {
        // Saving fails with a write error in each form, so a value that could not be read again
        // never reaches a file.
        Save(Src.Diagram, Text);
        QFAIL("saved");
      } catch (const EWriteError& E) {
        QCOMPARE(E.Message(),
                 "Error writing Block1.CornerRadius: Floating point value out of range: " + Shown);
      }
    }
  }
};

// QTEST_MAIN runs each private slot as a test, feeding it the rows of its _data slot. The moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestDiagramStream)
#include "tst_diagramstream.moc"
