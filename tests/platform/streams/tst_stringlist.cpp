// String lists: editing, change events, text, assignment and streaming.
#include "StreamFixture.h"
#include "platform/ObjectText.h"
#include "platform/StringList.h"

#include <QtTest>

class TestStringList : public QObject {
  Q_OBJECT
  TTestClassesRegistration FRegistration;

 private slots:
  // Each Back value shows that Text() ends every line with LF, the last one included, and gives
  // empty text for an empty list; for example "a\r\nb" splits into a and b and comes back as
  // "a\nb\n".
  void setTextSplitsAtEveryLineBreak_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QStringList>("Lines");
    QTest::addColumn<QString>("Back");  // Text() afterwards
    QTest::newRow("empty") << QString() << QStringList() << QString();
    QTest::newRow("one line without break") << "a" << QStringList{"a"} << "a\n";
    QTest::newRow("LF") << "a\nb\n" << QStringList{"a", "b"} << "a\nb\n";
    QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"} << "a\nb\n";
    QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"} << "a\nb\n";
    // Only CR directly after LF is not merged, so LF then CR is two breaks with an empty line
    // between them.
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"} << "a\n\nb\n";
    // A final break only ends the last line, so "x\n\n" yields x plus one empty line, not two.
    QTest::newRow("empty lines kept") << "\n\nx\n\n" << QStringList{"", "", "x", ""} << "\n\nx\n\n";
  }
  void setTextSplitsAtEveryLineBreak() {
    QFETCH(QString, Text);
    QFETCH(QStringList, Lines);
    QFETCH(QString, Back);
    TStringList L;
    // The list is filled first so each row checks that SetText replaces the content rather than
    // appending to it.
    L.Add("old");
    L.SetText(Text);
    QCOMPARE(L.List(), Lines);
    QCOMPARE(L.Text(), Back);
  }

  void editing() {
    TStringList L;
    QCOMPARE(L.Add("b"), 0);
    L.Insert(0, "a");
    QCOMPARE(L.Add("c"), 2);
    L.SetStrings(1, "B");
    QCOMPARE(L.ToStringList(), QStringList({"a", "B", "c"}));
    // "B" is found when searching for "b", so IndexOf matches without regard to case.
    QCOMPARE(L.IndexOf("b"), 1);
    QCOMPARE(L.IndexOf("x"), -1);
    L.Delete(0);
    QCOMPARE(L.Strings(0), QString("B"));
    QCOMPARE(L.Count(), 2);
    QVERIFY_THROWS_EXCEPTION(EListError, L.Strings(2));
    QVERIFY_THROWS_EXCEPTION(EListError, L.Delete(-1));
    // With two items, index 3 is past Count and is rejected.
    QVERIFY_THROWS_EXCEPTION(EListError, L.Insert(3, "x"));
    L.Clear();
    QCOMPARE(L.Count(), 0);
  }

  void changeEventsAreBatched() {
    TStringList L;
    QStringList Log;
    L.OnChanging = [&](TPersistent* S) { Log << (S == &L ? "changing" : "?"); };
    L.OnChange = [&](TPersistent* S) { Log << (S == &L ? "change" : "?"); };
    L.Add("a");
    QCOMPARE(Log, QStringList({"changing", "change"}));
    Log.clear();
    // Assigning the value a string already has fires neither event.
    L.SetStrings(0, "a");  // unchanged
    QVERIFY(Log.isEmpty());
    L.BeginUpdate();
    L.BeginUpdate();
    L.Add("b");
    L.Delete(0);
    L.EndUpdate();
    // Nested updates report OnChanging once for the whole batch and hold OnChange back until the
    // outermost EndUpdate.
    QCOMPARE(Log, QStringList({"changing"}));
    L.EndUpdate();
    QCOMPARE(Log, QStringList({"changing", "change"}));
    Log.clear();
    // SetText clears and adds several lines but still raises one event pair.
    L.SetText("x\ny");  // one batch
    QCOMPARE(Log, QStringList({"changing", "change"}));
  }

  void assign() {
    TStringList A({"1", "2"});
    TStringList B({"x"});
    int Changes = 0;
    B.OnChange = [&](TPersistent*) { ++Changes; };
    B.Assign(&A);
    QCOMPARE(B.List(), A.List());
    QCOMPARE(Changes, 1);
    TTestShadow NotAList;
    // Only list sources can be assigned; any other persistent type raises EConvertError.
    QVERIFY_THROWS_EXCEPTION(EConvertError, B.Assign(&NotAList));
  }

  // Streamed as the list property "Strings" of the owner's sub-object.
  void streamsAsAListOfStrings() {
    TTestComp Src;
    Src.Lines()->SetText(QString::fromUtf8("first\n\nd\xC3\xA9j\xC3\xA0 'vu'\n"));
    const QByteArray Text = ComponentToText(&Src);
    // Lines end with CR LF, and characters outside plain ASCII, as well as the quote, are written
    // as # escapes between the quoted runs.
    QVERIFY2(Text.contains("  Lines.Strings = (\r\n"
                           "    'first'\r\n"
                           "    ''\r\n"
                           "    'd'#233'j'#224' '#39'vu'#39)\r\n"),
             Text.constData());
    TTestComp Dest;
    Dest.Lines()->Add("stale");
    int Changes = 0;
    Dest.Lines()->OnChange = [&](TPersistent*) { ++Changes; };
    ComponentFromText(Text, &Dest);
    QCOMPARE(Dest.Lines()->List(), Src.Lines()->List());
    // The stale line is replaced, and the whole read raises a single change.
    QCOMPARE(Changes, 1);

    // An empty list writes nothing and leaves the reader's lines alone.
    TTestComp Empty;
    QVERIFY(!ComponentToText(&Empty).contains("Lines"));
    ComponentFromText(ComponentToText(&Empty), &Dest);
    // The three lines from the earlier read are still there.
    QCOMPARE(Dest.Lines()->Count(), 3);
  }

  void wrongValueInStringsFails() {
    TTestComp Root;
    Root.SetName("Root");
    const QByteArray Text =
        "object TTestComp\r\n  Lines.Strings = (\r\n    'a'\r\n    5)\r\nend\r\n";
    try {
      ComponentFromText(Text, &Root);
      QFAIL("no exception");
    } catch (const EReadError& E) {
      // The message names the root, the sub-object and the property whose item was not a string.
      QCOMPARE(E.Message(), QString("Error reading Root.Lines.Strings: Invalid property value"));
    }
    // UpdateCount back at zero shows that the read's update batch is closed even when reading
    // fails.
    QCOMPARE(Root.Lines()->UpdateCount(), 0);
  }
};

QTEST_GUILESS_MAIN(TestStringList)
#include "tst_stringlist.moc"
