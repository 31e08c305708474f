// The diagram stream as files and snapshots carry it: the editor's settings,
// line anchors and group members kept across save and load, the text cells
// an editor leaves out, the reader's messages, and what a failure leaves.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "model/TextCells.h"
#include "persistence/DiagramSnapshot.h"
#include "DiagramWindow.h"
#include "platform/ObjectText.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <memory>

namespace {

void Anchor(TLinkPoint* AEnd, TDiagramControl* AControl, int AIndex) {
  AEnd->SetAnchor(AControl);
  AEnd->SetAnchorIndex(AIndex);
}

// The end is anchored to link point AIndex of AControl, and that link point
// lists the end among its anchored points.
bool AnchoredAt(TLinkPoint* AEnd, TDiagramControl* AControl, int AIndex) {
  if (!AEnd || !AControl || AEnd->Anchor() != AControl || AEnd->AnchorIndex() != AIndex)
    return false;
  TLinkPoint* P = AControl->LinkPoints()->Items(AIndex);
  for (int I = 0; P && I < P->AnchoredCount(); ++I)
    if (P->GetAnchoredItem(I) == AEnd) return true;
  return false;
}

// Every scalar setting of an object, by dotted path; owned collections and
// references are left out.
void CollectSettings(TPersistent* Obj, const QString& Path, QStringList& Out, int Depth = 0) {
  if (!Obj || Depth > 4) return;
  for (const TPropInfo* P : Obj->ClassInfo()->AllProps()) {
    if (P->Kind == TPropKind::Component || !P->IsWritable()) continue;
    if (P->Kind == TPropKind::Class) {
      TPersistent* Sub = P->GetObj(Obj);
      if (!dynamic_cast<TCollection*>(Sub)) CollectSettings(Sub, Path + P->Name + '.', Out, Depth + 1);
      continue;
    }
    Out << Path + P->Name;
  }
}

struct TSetting {
  TPersistent* Obj = nullptr;
  const TPropInfo* Info = nullptr;
};
TSetting FindSetting(TPersistent* Obj, const QString& Path) {
  const QStringList Parts = Path.split('.');
  for (qsizetype I = 0; Obj && I < Parts.size(); ++I) {
    const TPropInfo* P = Obj->ClassInfo()->FindProp(Parts[I]);
    if (!P) return {};
    if (I + 1 == Parts.size()) return {Obj, P};
    Obj = P->Kind == TPropKind::Class ? P->GetObj(Obj) : nullptr;
  }
  return {};
}
QString ValueText(const TSetting& S) {
  switch (S.Info->Kind) {
    case TPropKind::Float:
      return QString::number(S.Info->GetFloat(S.Obj), 'g', 17);
    case TPropKind::String:
      return S.Info->GetStr(S.Obj);
    default:
      return QString::number(S.Info->GetOrd(S.Obj));
  }
}
// Moves a setting away from its value: to the next enumeration value, the
// other Boolean, a bit above 31 for 64-bit masks, an unnamed colour, ...
void ChangeSetting(const TSetting& S) {
  const TPropInfo& P = *S.Info;
  switch (P.Kind) {
    case TPropKind::Float:
      P.SetFloat(S.Obj, P.GetFloat(S.Obj) + 1.25);
      break;
    case TPropKind::String: {
      // Numbers kept as text (margins) stay numbers.
      const QString V = P.GetStr(S.Obj);
      bool Numeric = false;
      const double D = V.toDouble(&Numeric);
      P.SetStr(S.Obj, Numeric ? QString::number(D + 1.25) : V + QStringLiteral("Sans"));
      break;
    }
    case TPropKind::Boolean:
      P.SetOrd(S.Obj, !P.GetOrd(S.Obj));
      break;
    case TPropKind::Enumeration:
      P.SetOrd(S.Obj, (P.GetOrd(S.Obj) + 1) % P.Enum->Count());
      break;
    case TPropKind::Set:
      P.SetOrd(S.Obj, P.GetOrd(S.Obj) ^ 1);
      break;
    case TPropKind::Int64:
      P.SetOrd(S.Obj, P.GetOrd(S.Obj) ^ (int64_t(1) << 40));
      break;
    case TPropKind::Color:
      P.SetOrd(S.Obj, P.GetOrd(S.Obj) == 0x123456 ? 0x654321 : 0x123456);
      break;
    case TPropKind::Cursor:
      P.SetOrd(S.Obj, P.GetOrd(S.Obj) == crHandPoint ? crCross : crHandPoint);
      break;
    default:
      P.SetOrd(S.Obj, P.GetOrd(S.Obj) + 3);
  }
}

}  // namespace

class TestDiagramFormat : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- settings

  // Each setting of the editor, moved away from a new editor's value, comes
  // back from a file written by a window of another name.
  void everySettingRoundTrips_data() {
    QTest::addColumn<QString>("Path");
    TWindow W("Form1");
    QStringList Paths;
    CollectSettings(W.Diagram, QString(), Paths);
    QVERIFY(Paths.size() > 40);
    for (const QString& P : Paths) QTest::newRow(qPrintable(P)) << P;
  }
  void everySettingRoundTrips() {
    QFETCH(QString, Path);
    TWindow Src("Form1");
    const TSetting S = FindSetting(Src.Diagram, Path);
    QVERIFY(S.Info);
    // The scroll ranges are written only when the editor does not compute them.
    if (!S.Info->IsStored(S.Obj)) Src.Diagram->SetAutoScroll(false);
    const QString Before = ValueText(S);
    ChangeSetting(S);
    const QString Changed = ValueText(S);
    if (Changed == Before) QSKIP("the editor keeps this setting at its value");
    QVERIFY(S.Info->IsStored(S.Obj));
    const QByteArray Text = Src.Save();
    QVERIFY2(Text.contains(Path.toUtf8() + " = "), Text.constData());

    TWindow Dest("Form2");
    Dest.Load(Text);
    QCOMPARE(ValueText(FindSetting(Dest.Diagram, Path)), Changed);
    QCOMPARE(Dest.Save(), Text);
    // The binary form carries it the same way.
    TWindow Bin("Form3");
    Bin.Load(Src.Save(false), false);
    QCOMPARE(ValueText(FindSetting(Bin.Diagram, Path)), Changed);
  }

  void storeEmptyCellsDecidesForEmptyLines_data() {
    QTest::addColumn<bool>("StoreEmpty");
    QTest::addColumn<QString>("CellText");
    QTest::addColumn<bool>("Written");
    QTest::newRow("stored, empty") << true << "" << true;
    QTest::newRow("left out, empty") << false << "" << false;
    QTest::newRow("left out, one with text") << false << "it's" << true;
  }
  void storeEmptyCellsDecidesForEmptyLines() {
    QFETCH(bool, StoreEmpty);
    QFETCH(QString, CellText);
    QFETCH(bool, Written);
    TWindow W("Form1");
    TDiagramLine* L = W.Line("DiagramLine1");
    const int Cells = L->TextCells()->Count();
    QVERIFY(Cells >= 1);
    L->TextCells()->Items(Cells - 1)->SetText(CellText);
    W.Diagram->SetStoreEmptyCells(StoreEmpty);
    const QByteArray Text = W.Save();
    QCOMPARE(Text.contains("TextCells = <"), Written);
    if (!CellText.isEmpty()) QVERIFY(Text.contains("'it'#39's'"));

    TWindow R("Form2");
    R.Load(Text);
    auto* Read = dynamic_cast<TDiagramLine*>(R.Find("DiagramLine1"));
    QVERIFY(Read);
    QCOMPARE(Read->TextCells()->Count(), Cells);
    QCOMPARE(Read->TextCells()->Items(Cells - 1)->Text(), CellText);
  }

  // ---------------------------------------------------------------- anchors

  // Lines stay on the same link points of the same blocks, read into a window
  // of another name, also when a line's record comes before its blocks'.
  void anchorsSurviveSaveAndLoad_data() {
    QTest::addColumn<bool>("LineFirst");
    QTest::addColumn<bool>("Text");
    QTest::newRow("blocks first, text") << false << true;
    QTest::newRow("line first, text") << true << true;
    QTest::newRow("line first, binary") << true << false;
  }
  void anchorsSurviveSaveAndLoad() {
    QFETCH(bool, LineFirst);
    QFETCH(bool, Text);
    TWindow W("Form1");
    TDiagramLine* First = LineFirst ? W.Line("L1") : nullptr;
    TDiagramBlock* A = W.Block("A", 0, 0);
    TDiagramBlock* B = W.Block("B", 300, 100);
    TDiagramLine* L1 = First ? First : W.Line("L1");
    TDiagramLine* L2 = W.Line("L2");
    Anchor(L1->SourceLinkPoint(), A, 1);
    Anchor(L1->TargetLinkPoint(), B, 3);
    Anchor(L2->SourceLinkPoint(), B, 3);  // two ends on one point
    Anchor(L2->TargetLinkPoint(), A, 0);
    QVERIFY(AnchoredAt(L1->SourceLinkPoint(), A, 1));
    const QByteArray Data = W.Save(Text);
    if (Text) {
      QVERIFY(Data.contains("Anchor = __QZOwner___.A\r\n"));
      QVERIFY(!Data.contains("Form1"));
    }

    TWindow R("Window7");
    R.Load(Data, Text);
    QCOMPARE(R.Diagram->DControls(0)->Name(), QString(LineFirst ? "L1" : "A"));
    auto* RL1 = dynamic_cast<TDiagramLine*>(R.Find("L1"));
    auto* RL2 = dynamic_cast<TDiagramLine*>(R.Find("L2"));
    QVERIFY(RL1 && RL2);
    QVERIFY(AnchoredAt(RL1->SourceLinkPoint(), R.Find("A"), 1));
    QVERIFY(AnchoredAt(RL1->TargetLinkPoint(), R.Find("B"), 3));
    QVERIFY(AnchoredAt(RL2->SourceLinkPoint(), R.Find("B"), 3));
    QVERIFY(AnchoredAt(RL2->TargetLinkPoint(), R.Find("A"), 0));
    QCOMPARE(R.Find("B")->LinkPoints()->Items(3)->AnchoredCount(), 2);
    // The ends sit on their points.
    QCOMPARE(RL1->SourceLinkPoint()->DiagramPoint(), R.Find("A")->LinkPoints()->Items(1)->DiagramPoint());
    QCOMPARE(R.Save(Text), Data);
  }

  // References a stream cannot keep are dropped, never followed.
  void unresolvableAnchorsAreDropped_data() {
    QTest::addColumn<QByteArray>("From");
    QTest::addColumn<QByteArray>("To");
    QTest::addColumn<bool>("KeepsAnchor");
    QTest::newRow("index beyond the points") << QByteArray("AnchorIndex = 1\r\n")
                                             << QByteArray("AnchorIndex = 99\r\n") << true;
    QTest::newRow("unknown control") << QByteArray("Anchor = __QZOwner___.A\r\n")
                                     << QByteArray("Anchor = __QZOwner___.Nobody\r\n") << false;
  }
  void unresolvableAnchorsAreDropped() {
    QFETCH(QByteArray, From);
    QFETCH(QByteArray, To);
    QFETCH(bool, KeepsAnchor);
    TWindow W("Form1");
    TDiagramBlock* A = W.Block("A", 0, 0);
    TDiagramLine* L = W.Line("L");
    Anchor(L->SourceLinkPoint(), A, 1);
    QByteArray Text = W.Save();
    QVERIFY(Text.contains(From));
    Text.replace(From, To);
    TWindow R("Form2");
    R.Load(Text);
    auto* RL = dynamic_cast<TDiagramLine*>(R.Find("L"));
    QVERIFY(RL);
    TLinkPoint* End = RL->SourceLinkPoint();
    QCOMPARE(End->AnchorIndex(), -1);
    QCOMPARE(End->Anchor(), KeepsAnchor ? R.Find("A") : nullptr);
    for (int I = 0; I < R.Find("A")->LinkPoints()->Count(); ++I)
      QCOMPARE(R.Find("A")->LinkPoints()->Items(I)->AnchoredCount(), 0);
  }

  void groupMembersSurviveSaveAndLoad() {
    TWindow W("Form1");
    TDiagramBlock* A = W.Block("A", 0, 0);
    TDiagramBlock* B = W.Block("B", 200, 0);
    TGroupBlock* G = W.Diagram->AddGroup();
    G->Members()->Add(A);
    G->Members()->Add(B);
    TWindow R("Other");
    R.Load(W.Save());
    auto* RG = dynamic_cast<TGroupBlock*>(R.Find(qPrintable(G->Name())));
    QVERIFY(RG);
    QCOMPARE(RG->Members()->Count(), 2);
    QCOMPARE(RG->Members()->Items(0)->DControl(), R.Find("A"));
    QCOMPARE(RG->Members()->Items(1)->DControl(), R.Find("B"));
  }

  // ---------------------------------------------------------------- custom properties

  void customPropertiesAsWritten() {
    TWindow W("Form1");
    TDiagramBlock* Plain = W.Block("Plain", 0, 0);
    Plain->SetBoundsRect({0, 0, 50, 50});
    TDiagramBlock* Marked = W.Block("Marked", 100, 0);
    Marked->SetDControlID("Special");
    // A point collapses when something is anchored to it.
    TDiagramLine* L = W.Line("L");
    Anchor(L->SourceLinkPoint(), Marked, 2);
    Marked->LinkPoints()->Items(2)->SetCollapsable(true);
    Marked->LinkPoints()->Items(2)->SetCollapsed(true);
    QVERIFY(Marked->LinkPoints()->Items(2)->Collapsed());
    const QByteArray Text = W.Save();
    const auto Record = [&Text](const char* Name) {
      const qsizetype At = Text.indexOf(QByteArray("object ") + Name + ": ");
      return Text.mid(At, Text.indexOf("\r\n  end\r\n", At) - At);
    };
    const QByteArray PlainRec = Record("Plain"), MarkedRec = Record("Marked"), LineRec = Record("L");
    QVERIFY(!PlainRec.contains("DControlID"));
    QVERIFY(!PlainRec.contains("CollapsedNodes"));
    QVERIFY(!PlainRec.contains("Left = "));  // zero floats are left out
    QVERIFY(!PlainRec.contains("Top = "));
    QVERIFY(PlainRec.contains("Collapsed = False"));
    QVERIFY(MarkedRec.contains("DControlID = 'Special'"));
    QVERIFY(MarkedRec.contains("CollapsedNodes = 4"));
    QVERIFY(LineRec.contains("Handles = <"));
    QVERIFY(LineRec.contains("LinkPoints = <"));
    QVERIFY(LineRec.contains("Style = hsSize"));

    // "Handles = <>" leaves the handles a new line makes.
    QByteArray Edited = Text;
    const qsizetype From = Edited.indexOf("Handles = <", Edited.indexOf("object L: "));
    const qsizetype To = Edited.indexOf("end>", From) + 4;
    Edited.replace(From, To - From, "Handles = <>");
    TWindow R("Form2");
    R.Load(Edited);
    TDiagramLine Fresh(nullptr);
    QCOMPARE(R.Find("L")->Handles()->Count(), Fresh.Handles()->Count());
    QVERIFY(R.Find("Marked")->LinkPoints()->Items(2)->Collapsed());
    QCOMPARE(R.Find("Marked")->DControlID(), QString("Special"));
  }

  // ---------------------------------------------------------------- errors

  // The reader's messages; whatever failed, the editor is left cleared (the
  // diagram it had before is gone too), keeps its name, nothing of the read
  // stays in the window and no resolver is left installed.
  void badStreamsFailWithTheirMessage_data() {
    QTest::addColumn<QByteArray>("Data");
    QTest::addColumn<bool>("Text");
    QTest::addColumn<QString>("Message");  // a regular expression for the whole message
    const QByteArray Head = "object TdgDiagram\r\n";
    const QByteArray Block = "  object B1: TDiagramBlock\r\n    Width = 50.0\r\n  end\r\n";
    QTest::newRow("signature") << QByteArray("TPF1\x09TdgDiagram\0\0\0", 18) << false
                               << "Invalid stream format.*";
    QTest::newRow("cut short") << QByteArray("TPF0\x0ATdgDiagram\0", 16) << false
                               << "Invalid stream format.*";
    QTest::newRow("unknown class") << Head + Block + "  object X: TNoSuchControl\r\n  end\r\nend\r\n"
                                   << true << "Class TNoSuchControl not found";
    QTest::newRow("unknown property")
        << Head + "  object B2: TDiagramBlock\r\n    Nonsense = 1\r\n  end\r\nend\r\n" << true
        << "Error reading B2\\.Nonsense: Property Nonsense does not exist";
    QTest::newRow("value of the wrong kind")
        << Head + Block + "  object B2: TDiagramBlock\r\n    Visible = 'yes'\r\n  end\r\nend\r\n"
        << true << "Error reading B2\\.Visible: Invalid property value";
    QTest::newRow("name twice") << Head + Block + Block + "end\r\n" << true
                                << "A component named B1 already exists";
    QTest::newRow("parser") << Head + Block + "  Zoom = \r\nend\r\n" << true
                            << ".+ on line 5";
    QTest::newRow("missing end") << Head + Block << true << ".+ on line \\d+";
  }
  void badStreamsFailWithTheirMessage() {
    QFETCH(QByteArray, Data);
    QFETCH(bool, Text);
    QFETCH(QString, Message);
    TWindow W("Form1");
    W.Block("Before", 0, 0);
    QString Got;
    try {
      W.Load(Data, Text);
    } catch (const Exception& E) {
      Got = E.Message();
    }
    const QRegularExpression Expected(QRegularExpression::anchoredPattern(Message));
    QVERIFY2(Expected.match(Got).hasMatch(), qPrintable(Got));
    QCOMPARE(W.Diagram->DControlCount(), 0);
    QCOMPARE(W.Form->ComponentCount(), 1);
    QCOMPARE(W.Diagram->Name(), QString("dgDiagram1"));
    QCOMPARE(W.Form->Name(), QString("Form1"));
    QCOMPARE(FindGlobalComponent("__QZOwner___"), nullptr);
    QVERIFY(!W.Diagram->IsInternalUpdating());
    QVERIFY(!W.Diagram->IsLoading());
    // It reads the next stream as a new editor would.
    TWindow Good("Form2");
    Good.Block("B1", 10, 10);
    W.Load(Good.Save());
    QVERIFY(W.Find("B1"));
  }

  // Large texts are converted while they are read: they load as small ones
  // do, and fail with the message the whole text gives (a fault of the text
  // before one of the records), leaving the editor cleared.
  void largeTextsLoadAndFailAsSmallOnes_data() {
    QTest::addColumn<QByteArray>("Tail");     // after the padding blocks
    QTest::addColumn<QByteArray>("Between");  // after the first padding block
    QTest::addColumn<QString>("Message");     // empty: it loads; "text": the converter's
    const QByteArray End = "end\r\n";
    const QByteArray Unknown = "  object X: TNoSuchControl\r\n  end\r\n";
    const QByteArray Bad = "  object Y: TDiagramBlock\r\n    Left = \r\n  end\r\n";
    QTest::newRow("whole") << End << QByteArray() << QString();
    QTest::newRow("fault of the text at the end") << Bad + End << QByteArray() << "text";
    QTest::newRow("fault of the text after a fault of a record") << Bad + End << Unknown << "text";
    QTest::newRow("fault of a record") << End << Unknown << "Class TNoSuchControl not found";
    QTest::newRow("cut short") << QByteArray() << QByteArray() << "text";
  }
  void largeTextsLoadAndFailAsSmallOnes() {
    QFETCH(QByteArray, Tail);
    QFETCH(QByteArray, Between);
    QFETCH(QString, Message);
    const QByteArray Hint(1500, 'h');
    QByteArray Text = "object TdgDiagram\r\n";
    for (int I = 0; I < 1000; ++I) {
      Text += "  object P" + QByteArray::number(I) + ": TDiagramBlock\r\n    Left = " +
              QByteArray::number(I) + ".0\r\n    Hint = '" + Hint + "'\r\n  end\r\n";
      if (I == 0) Text += Between;
    }
    Text += Tail;
    if (Message == "text") {
      try {
        ObjectTextToBinary(Text);
      } catch (const EParserError& E) {
        Message = E.Message();
      }
      QVERIFY(Message.contains(QRegularExpression(" on line 400\\d$")));
    }
    QVERIFY(Text.size() > 1200 * 1000);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("large.txt");
    QFile F(Path);
    QVERIFY(F.open(QIODevice::WriteOnly));
    F.write(Text);
    F.close();

    TWindow W("Form1");
    W.Block("Before", 0, 0);
    QString Got;
    try {
      W.Diagram->LoadFromFile(Path);
    } catch (const Exception& E) {
      Got = E.Message();
    }
    QCOMPARE(Got, Message);
    if (!Message.isEmpty()) {
      QCOMPARE(W.Diagram->DControlCount(), 0);
      QCOMPARE(W.Form->ComponentCount(), 1);
      return;
    }
    QCOMPARE(W.Diagram->DControlCount(), 1000);
    // As read from the converted bytes.
    TWindow Binary("Form2");
    Binary.Load(ObjectTextToBinary(Text), false);
    QCOMPARE(W.Save(false), Binary.Save(false));
  }

  // ---------------------------------------------------------------- files

  void fileErrorsNameTheFile_data() {
    QTest::addColumn<bool>("Save");
    QTest::addColumn<QString>("Message");
    QTest::newRow("open") << false << "Cannot open file \"%1\"\\. .+";
    QTest::newRow("create") << true << "Cannot create file \"%1\"\\. .+";
  }
  void fileErrorsNameTheFile() {
    QFETCH(bool, Save);
    QFETCH(QString, Message);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("no/such/dir/d.txt");
    TWindow W("Form1");
    W.Block("Kept", 0, 0);
    QString Got;
    try {
      if (Save)
        W.Diagram->SaveToFile(Path);
      else
        W.Diagram->LoadFromFile(Path);
    } catch (const Exception& E) {
      Got = E.Message();
    }
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                                    Message.arg(QRegularExpression::escape(Path))))
                 .match(Got)
                 .hasMatch(),
             qPrintable(Got));
    // A file that cannot be opened leaves the diagram as it was.
    QVERIFY(W.Find("Kept"));
  }

  // A save that fails half-way leaves the old file whole and no scratch file.
  void aFailedSaveKeepsTheOldFile() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("d.txt");
    TWindow W("Form1");
    W.Block("First", 0, 0);
    W.Diagram->SaveToFile(Path);
    QFile F(Path);
    QVERIFY(F.open(QIODevice::ReadOnly));
    const QByteArray Old = F.readAll();
    F.close();
    QVERIFY(Old.startsWith("object TdgDiagram\r\n"));
    // The writer refuses a value it could not read back, after the first records.
    W.Block("Second", 100, 0)->SetCornerRadius(std::numeric_limits<double>::infinity());
    QVERIFY_THROWS_EXCEPTION(EWriteError, W.Diagram->SaveToFile(Path));
    QVERIFY(F.open(QIODevice::ReadOnly));
    QCOMPARE(F.readAll(), Old);
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"d.txt"}));
  }

  void emptyEditorFile() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("empty");
    TWindow W("Form1");
    W.Diagram->SaveToFile(Path);
    QFile F(Path);
    QVERIFY(F.open(QIODevice::ReadOnly));
    const QByteArray Text = F.readAll();
    QVERIFY(Text.startsWith("object TdgDiagram\r\n"));
    QVERIFY(Text.endsWith("\r\nend\r\n"));
    QVERIFY(!Text.contains("\r\n  object "));
    TWindow R("Form2");
    R.Block("Gone", 0, 0);
    R.Diagram->LoadFromFile(Path);
    QCOMPARE(R.Diagram->DControlCount(), 0);
  }
};

QTEST_MAIN(TestDiagramFormat)
#include "tst_diagramformat.moc"
