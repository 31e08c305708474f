// Copy, cut and paste through the system clipboard: what a copy carries,
// connections among pasted controls, the paste offset, restrictions, the
// undo points, text of the in-place editor, and payloads that are damaged
// or hostile, which must leave the diagram exactly as it was.
#include "editor/DiagramMemo.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"
#include "model/TextCells.h"
#include "persistence/DiagramClipboard.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/Classes.h"
#include "toolbar/ControlRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>
#include <memory>

namespace {

class TRecordingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  QStringList Pushed;
  void PushUndoStack(const QString& AActionName) override { Pushed << AActionName; }
};

// A window that owns a diagram and, as in the program, its controls.
struct TWindow {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Form = std::make_unique<TComponent>(nullptr);
  TRecordingDiagram* Diagram;
  QStringList Inserted;
  int Modified = 0;

  explicit TWindow(const char* Name) {
    Form->SetName(Name);
    Diagram = new TRecordingDiagram(Form.get(), Host.get());
    Diagram->SetName("dgDiagram1");
    Diagram->setGeometry(0, 0, 500, 400);
    Diagram->OnInsertDControl = [this](TPersistent*, TDiagramControl* C) { Inserted << C->Name(); };
    Diagram->OnModified = [this](TPersistent*) { ++Modified; };
  }
  TDiagramBlock* Block(const QString& Name, TSquare R) {
    auto* B = new TDiagramBlock(Form.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    for (int I = 0; I < 4; ++I) B->LinkPoints()->Add(25.0 * I, 50, aoNone);
    B->SetDiagram(Diagram);
    return B;
  }
  TDiagramLine* Line(const QString& Name, TDiagramControl* From, int FromPoint,
                     TDiagramControl* To, int ToPoint) {
    auto* L = new TDiagramLine(Form.get());
    L->SetName(Name);
    L->SetDiagram(Diagram);
    L->SourceLinkPoint()->SetAnchor(From);
    L->SourceLinkPoint()->SetAnchorIndex(FromPoint);
    L->TargetLinkPoint()->SetAnchor(To);
    L->TargetLinkPoint()->SetAnchorIndex(ToPoint);
    return L;
  }
  TDiagramControl* Control(const QString& Name) const { return Diagram->FindDControl(Name); }
  void Select(std::initializer_list<TDiagramControl*> Controls) {
    Diagram->UnselectAll();
    for (TDiagramControl* C : Controls) C->SetSelected(true);
  }
  QStringList Names() const {
    QStringList N;
    for (int I = 0; I < Diagram->DControlCount(); ++I) N << Diagram->DControls(I)->Name();
    return N;
  }
  QStringList SelectedNames() const {
    QStringList N;
    for (int I = 0; I < Diagram->SelectedCount(); ++I) N << Diagram->Selecteds(I)->Name();
    return N;
  }
  QByteArray Bytes() const { return DiagramSnapshot(Diagram, TStreamForm::sfText); }
};

QString Anchor(TLinkPoint* P) {
  return P->Anchor() ? QStringLiteral("%1.%2").arg(P->Anchor()->Name()).arg(P->AnchorIndex())
                     : QStringLiteral("-");
}

// The error a paste of AText raises; empty when it pastes.
QString PasteError(TdgDiagram* D, const QByteArray& AText) {
  try {
    PasteDiagramText(D, AText);
  } catch (const Exception& E) {
    return E.Message();
  }
  return {};
}

QByteArray Record(const QByteArray& Body) {
  return "object TdgDiagram\r\n" + Body + "end\r\n";
}

}  // namespace

class TestClipboard : public QObject {
  Q_OBJECT
 private slots:
  void init() { QGuiApplication::clipboard()->clear(); }

  // One block copied and pasted into its own diagram: a new name, one
  // offset step away, the only selected control, "paste" pushed.
  void copyAndPasteOneBlock() {
    TWindow W("Form1");
    TDiagramBlock* B = W.Block("DiagramBlock1", {100, 100, 200, 150});
    W.Select({B});
    QVERIFY(W.Diagram->CanCopy());
    QVERIFY(!W.Diagram->CanPaste());
    W.Diagram->CopyToClipboard();
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(Data->formats(), QStringList{DiagramClipboardFormat()});
    // UTF-16LE text form with one terminating zero character.
    const QByteArray Payload = Data->data(DiagramClipboardFormat());
    QVERIFY(Payload.endsWith(QByteArray("\0\0", 2)));
    QVERIFY(Payload.startsWith(QByteArray("o\0b\0j\0", 6)));
    const QByteArray Text = DecodeClipboardPayload(Payload);
    QVERIFY2(Text.contains("object ___clip___DiagramBlock1: TDiagramBlock"), Text.constData());
    QCOMPARE(B->Name(), QString("DiagramBlock1"));
    QVERIFY(W.Diagram->CanPaste());

    W.Inserted.clear();
    W.Modified = 0;
    W.Diagram->PasteFromClipboard();
    QCOMPARE(W.Names(), (QStringList{"DiagramBlock1", "DiagramBlock2"}));
    auto* Copy = static_cast<TDiagramBlock*>(W.Control("DiagramBlock2"));
    QCOMPARE(Copy->BoundsRect(), (TSquare{120, 120, 220, 170}));
    QCOMPARE(W.SelectedNames(), QStringList{"DiagramBlock2"});
    QCOMPARE(W.Diagram->Pushed, QStringList{"paste"});
    QCOMPARE(W.Inserted, QStringList{"DiagramBlock2"});
    QVERIFY(W.Modified > 0);
    QCOMPARE(B->BoundsRect(), (TSquare{100, 100, 200, 150}));
  }

  // Each paste of the same content steps once more for every block already
  // where it would land; with no offset the copies keep their place.
  void pasteOffset_data() {
    QTest::addColumn<int>("Offset");
    QTest::addColumn<QList<QPointF>>("Corners");
    QTest::newRow("20 x 20") << 20
                             << QList<QPointF>{{120, 120}, {140, 140}, {160, 160}};
    QTest::newRow("none") << 0 << QList<QPointF>{{100, 100}, {100, 100}, {100, 100}};
  }
  void pasteOffset() {
    QFETCH(int, Offset);
    QFETCH(QList<QPointF>, Corners);
    TWindow W("Form1");
    W.Diagram->SetPasteOffsetX(Offset);
    W.Diagram->SetPasteOffsetY(Offset);
    W.Select({W.Block("DiagramBlock1", {100, 100, 200, 150})});
    W.Diagram->CopyToClipboard();
    for (int I = 0; I < 3; ++I) W.Diagram->PasteFromClipboard();
    for (int I = 0; I < 3; ++I) {
      auto* B = static_cast<TCustomDiagramBlock*>(W.Diagram->DControls(I + 1));
      QCOMPARE(QPointF(B->Left(), B->Top()), Corners[I]);
    }
  }

  // A block so far out that the offset does not move it ends the stepping.
  void pasteOffsetEndsForAFarBlock() {
    TWindow W("Form1");
    W.Select({W.Block("Far", {1e300, 1e300, 1e300 + 1e290, 1e300 + 1e290})});
    W.Diagram->CopyToClipboard();
    W.Diagram->PasteFromClipboard();
    QCOMPARE(W.Diagram->DControlCount(), 2);
  }

  // Lines copied with their blocks join the pasted blocks at the same link
  // points, in the same diagram and in another window; a line copied alone
  // stays on the blocks of its names when they are there.
  void connectionsSurvive_data() {
    QTest::addColumn<QString>("Copied");
    QTest::addColumn<bool>("OtherWindow");
    QTest::addColumn<QStringList>("Names");   // pasted, in list order
    QTest::addColumn<QString>("LineEnds");    // source and target of the pasted line
    QTest::newRow("blocks and line, same diagram")
        << "A,B,L" << false << QStringList{"DiagramBlock1", "DiagramBlock2", "DiagramLine1"}
        << "DiagramBlock1.0 DiagramBlock2.3";
    QTest::newRow("blocks and line, another window")
        << "A,B,L" << true << QStringList{"A", "B", "L"} << "A.0 B.3";
    QTest::newRow("line alone, same diagram")
        << "L" << false << QStringList{"DiagramLine1"} << "A.0 B.3";
    QTest::newRow("line alone, another window") << "L" << true << QStringList{"L"} << "- -";
    QTest::newRow("line and one block, same diagram")
        << "A,L" << false << QStringList{"DiagramBlock1", "DiagramLine1"}
        << "DiagramBlock1.0 B.3";
  }
  void connectionsSurvive() {
    QFETCH(QString, Copied);
    QFETCH(bool, OtherWindow);
    QFETCH(QStringList, Names);
    QFETCH(QString, LineEnds);
    TWindow W("Form1"), Other("Form2");
    TDiagramBlock* A = W.Block("A", {0, 0, 100, 50});
    TDiagramBlock* B = W.Block("B", {200, 200, 300, 250});
    TDiagramLine* L = W.Line("L", A, 0, B, 3);
    W.Diagram->UnselectAll();
    for (const QString& N : Copied.split(',')) W.Control(N)->SetSelected(true);
    W.Diagram->CopyToClipboard();
    TWindow& Into = OtherWindow ? Other : W;
    const QStringList Before = Into.Names();
    Into.Diagram->PasteFromClipboard();
    const QStringList Pasted = Into.Names().mid(Before.size());
    QCOMPARE(Pasted, Names);
    auto* Line = static_cast<TDiagramLine*>(Into.Control(Names.last()));
    QCOMPARE(Anchor(Line->SourceLinkPoint()) + " " + Anchor(Line->TargetLinkPoint()), LineEnds);
    // The copied line is where it was.
    QCOMPARE(Anchor(L->SourceLinkPoint()) + " " + Anchor(L->TargetLinkPoint()),
             QString("A.0 B.3"));
  }

  // What may not go to the clipboard is neither copied nor cut; cut
  // deletes the rest and pushes "delete".
  void restrictions_data() {
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<QString>("Copied");     // marked names on the clipboard
    QTest::addColumn<QStringList>("Left");   // controls after the cut
    QTest::addColumn<QStringList>("Pushed");
    QTest::newRow("crNoClipboard") << "noclip" << "B" << QStringList{"A"} << QStringList{"delete"};
    QTest::newRow("crNoDelete is copied, not deleted")
        << "nodelete" << "A,B" << QStringList{"A"} << QStringList{"delete"};
    QTest::newRow("not editable: nothing copied or deleted")
        << "noneditable" << "" << QStringList{"A", "B"} << QStringList{};
  }
  void restrictions() {
    QFETCH(QString, Setup);
    QFETCH(QString, Copied);
    QFETCH(QStringList, Left);
    QFETCH(QStringList, Pushed);
    TWindow W("Form1");
    TDiagramBlock* A = W.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = W.Block("B", {100, 0, 150, 50});
    W.Select({A, B});
    if (Setup == "noclip") A->SetRestrictions(ControlRestrictions({crNoClipboard}));
    if (Setup == "nodelete") A->SetRestrictions(ControlRestrictions({crNoDelete}));
    if (Setup == "noneditable") W.Diagram->SetDesignMode(ddmNonEditable);
    W.Diagram->CutToClipboard();
    const QByteArray Text =
        DecodeClipboardPayload(QGuiApplication::clipboard()->mimeData()->data(DiagramClipboardFormat()));
    QStringList Marked;
    for (const char* N : {"A", "B"})
      if (Text.contains(QByteArray("object ___clip___") + N + ":")) Marked << N;
    QCOMPARE(Marked.join(','), Copied);
    QCOMPARE(W.Names(), Left);
    QCOMPARE(W.Diagram->Pushed, Pushed);
    QVERIFY(!Text.contains("object A:") && !Text.contains("object B:"));
  }

  // A member of a selected group is copied once, with its whole group.
  void groupIsCopiedWhole() {
    TWindow W("Form1");
    TDiagramBlock* A = W.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = W.Block("B", {100, 0, 150, 50});
    TGroupBlock* G = W.Diagram->AddGroup();
    G->Members()->Add(A);
    G->Members()->Add(B);
    W.Diagram->UnselectAll();
    G->SetSelected(true);
    QVERIFY(A->Selected());
    W.Diagram->CopyToClipboard();
    const QByteArray Text = CopySelectionText(W.Diagram);
    QCOMPARE(Text.count("object ___clip___A:"), 1);
    QCOMPARE(Text.count("object ___clip___B:"), 1);
    QCOMPARE(Text.count("object ___clip___" + G->Name().toUtf8() + ":"), 1);

    TWindow Other("Form2");
    Other.Diagram->PasteFromClipboard();
    auto* Pasted = AsClass<TGroupBlock>(Other.Control(G->Name()));
    QVERIFY(Pasted);
    QCOMPARE(Pasted->MemberCount(), 2);
    QCOMPARE(Pasted->Member(0)->Name(), QString("A"));
    QCOMPARE(Other.SelectedNames().size(), 3);  // the group selects its members
  }

  // Pasting takes none of the copying editor's settings.
  void pasteKeepsTheSettings() {
    TWindow From("Form1"), Into("Form2");
    From.Diagram->SetZoom(300);
    From.Diagram->SetPasteOffsetX(7);
    From.Diagram->SetShowLinkPoints(false);
    From.Select({From.Block("A", {0, 0, 50, 50})});
    From.Diagram->CopyToClipboard();
    const QByteArray Settings = DiagramSnapshot(Into.Diagram, TStreamForm::sfText,
                                                TSnapshotContent::scSettings);
    Into.Diagram->PasteFromClipboard();
    QCOMPARE(Into.Names(), QStringList{"A"});
    QCOMPARE(DiagramSnapshot(Into.Diagram, TStreamForm::sfText, TSnapshotContent::scSettings),
             Settings);
    QCOMPARE(Into.Diagram->Zoom(), 100);
  }

  // Payloads that do not read leave the diagram's bytes as they were, and
  // nothing of them behind; others paste what they can, never harming
  // what was there.
  void hostilePayloads_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QString>("Error");      // start of the message; empty: pastes
    QTest::addColumn<QStringList>("Pasted"); // names of the controls added
    const QByteArray Block = "  object ___clip___X: TDiagramBlock\r\n    Left = 10\r\n  end\r\n";
    QTest::newRow("truncated") << Record(Block).left(40) << "*" << QStringList{};
    QTest::newRow("not a stream") << QByteArray("hello") << "*" << QStringList{};
    QTest::newRow("wrong kind of value")
        << Record("  object ___clip___X: TDiagramBlock\r\n    Left = 'ten'\r\n  end\r\n")
        << "Error reading" << QStringList{};
    QTest::newRow("unknown class")
        << Record("  object ___clip___X: TNoSuchBlock\r\n  end\r\n") << "Class TNoSuchBlock not found"
        << QStringList{};
    QTest::newRow("a float out of range")
        << Record("  object ___clip___X: TDiagramBlock\r\n    Left = 1e999\r\n  end\r\n") << "*"
        << QStringList{};
    QTest::newRow("odd hexadecimal digits")
        << Record("  object ___clip___X: TDiagramBlock\r\n    Tag = {FFF}\r\n  end\r\n") << "*"
        << QStringList{};
    QByteArray Deep = "object TdgDiagram\r\n";
    for (int I = 0; I < 300; ++I) Deep += "object ___clip___N" + QByteArray::number(I) + ": TDiagramBlock\r\n";
    for (int I = 0; I < 301; ++I) Deep += "end\r\n";
    QTest::newRow("deep nesting") << Deep << "*" << QStringList{};
    QTest::newRow("an unmarked name that is taken")
        << Record("  object ___clip___Y: TDiagramBlock\r\n  end\r\n  object A: TDiagramBlock\r\n  end\r\n")
        << "A component named A already exists" << QStringList{};
    QTest::newRow("the editor's own name")
        << Record("  object dgDiagram1: TDiagramBlock\r\n  end\r\n") << "*" << QStringList{};
    QTest::newRow("a second good record before a bad one")
        << Record(Block + "  object ___clip___Z: TDiagramBlock\r\n    Top = 'x'\r\n  end\r\n")
        << "Error reading" << QStringList{};
    QTest::newRow("a child of a control") << Record(
        "  object ___clip___P: TDiagramBlock\r\n    object ___clip___Q: TDiagramBlock\r\n"
        "    end\r\n  end\r\n") << "*" << QStringList{};
    // Pasted, with the damage kept away from what was there.
    QTest::newRow("a marked name that is taken gets a fresh one")
        << Record("  object ___clip___A: TDiagramBlock\r\n  end\r\n") << ""
        << QStringList{"DiagramBlock1"};
    QTest::newRow("a name that is nothing without its mark")
        << Record("  object ___clip___1: TDiagramBlock\r\n  end\r\n") << ""
        << QStringList{"DiagramBlock1"};
    QTest::newRow("the mark inside a name")
        << Record("  object Q___clip___R: TDiagramBlock\r\n  end\r\n") << "" << QStringList{"QR"};
    QTest::newRow("a reference to nothing")
        << Record("  object ___clip___L: TDiagramLine\r\n    LinkPoints = <\r\n      item\r\n"
                  "        Anchor = __QZOwner___.Nowhere\r\n        AnchorIndex = 0\r\n      end>\r\n"
                  "  end\r\n")
        << "" << QStringList{"L"};
    QTest::newRow("a reference to a window component")
        << Record("  object ___clip___L: TDiagramLine\r\n    LinkPoints = <\r\n      item\r\n"
                  "        Anchor = __QZOwner___.dgDiagram1\r\n      end>\r\n  end\r\n")
        << "" << QStringList{"L"};
    QTest::newRow("a group that claims a control that was there")
        << Record("  object ___clip___G: TGroupBlock\r\n    Members = <\r\n      item\r\n"
                  "        DControl = __QZOwner___.A\r\n      end\r\n      item\r\n"
                  "        DControl = __QZOwner___.___clip___M\r\n      end>\r\n  end\r\n"
                  "  object ___clip___M: TDiagramBlock\r\n  end\r\n")
        << "" << QStringList{"G", "M"};
    QTest::newRow("settings in the root record")
        << Record("  Zoom = 400\r\n  Color = clRed\r\n  Left = 99\r\n  NoSuchSetting = 1\r\n" + Block)
        << "" << QStringList{"X"};
    QTest::newRow("an empty payload") << QByteArray() << "" << QStringList{};
  }
  void hostilePayloads() {
    QFETCH(QByteArray, Text);
    QFETCH(QString, Error);
    QFETCH(QStringList, Pasted);
    TWindow W("Form1");
    TDiagramBlock* A = W.Block("A", {0, 0, 50, 50});
    TDiagramBlock* B = W.Block("B", {100, 0, 150, 50});
    W.Line("L1", A, 0, B, 1);
    TGroupBlock* G = W.Diagram->AddGroup();
    G->Members()->Add(A);
    G->Members()->Add(B);
    const QByteArray Before = W.Bytes();
    const int Components = W.Form->ComponentCount();
    const bool Fails = !Error.isEmpty();
    W.Modified = 0;

    const QString Raised = PasteError(W.Diagram, Text);
    if (Fails) {
      QVERIFY2(!Raised.isEmpty(), "the paste did not fail");
      if (Error != "*") QVERIFY2(Raised.startsWith(Error), qPrintable(Raised));
      QCOMPARE(W.Bytes(), Before);
      QCOMPARE(W.Form->ComponentCount(), Components);
      QVERIFY(W.Diagram->Pushed.isEmpty());
      QCOMPARE(W.Modified, 0);
      return;
    }
    QVERIFY2(Raised.isEmpty(), qPrintable(Raised));
    QCOMPARE(W.Names().mid(4), Pasted);
    QCOMPARE(W.Form->ComponentCount(), Components + Pasted.size());
    // What was there is untouched: its own records read as before.
    for (int I = 0; I < Pasted.size(); ++I) delete W.Control(Pasted[I]);
    QCOMPARE(W.Bytes(), Before);
    QCOMPARE(G->MemberCount(), 2);
    QCOMPARE(A->GroupBlock(), G);
    QCOMPARE(W.Diagram->Zoom(), 100);
  }

  // A copy leaves the names of the copied controls as they were, also when
  // the write fails.
  void copyRestoresNames() {
    TWindow W("Form1");
    TDiagramBlock* A = W.Block("A", {0, 0, 50, 50});
    TDiagramBlock* Long = W.Block(QString(250, QLatin1Char('n')), {60, 0, 90, 50});
    W.Select({A, Long});
    bool Raised = false;
    try {
      W.Diagram->CopyToClipboard();  // the marked long name no longer fits a short string
    } catch (const Exception&) {
      Raised = true;
    }
    QVERIFY(Raised);
    QCOMPARE(A->Name(), QString("A"));
    QCOMPARE(Long->Name(), QString(250, QLatin1Char('n')));
  }

  // With the text editor open, the clipboard carries its text: plain text
  // only, and paste inserts text and marks the diagram modified.
  void textOfTheOpenEditor() {
    TWindow W("Form1");
    W.Host->show();
    QVERIFY(QTest::qWaitForWindowExposed(W.Host.get()));
    TDiagramBlock* A = W.Block("A", {50, 50, 250, 150});
    A->DefaultTextCell()->SetText("hello");
    W.Select({A});
    QGuiApplication::clipboard()->setText("pasted ");
    QVERIFY(!W.Diagram->CanPaste());  // no diagram data
    A->EditText();
    QVERIFY(W.Diagram->EditingText());
    QVERIFY(W.Diagram->CanPaste());
    W.Modified = 0;
    W.Diagram->PasteFromClipboard();
    QCOMPARE(W.Diagram->InplaceMemo()->Text(), QString("pasted hello"));
    QCOMPARE(W.Modified, 1);
    QCOMPARE(W.Names(), QStringList{"A"});

    W.Diagram->InplaceMemo()->selectAll();
    W.Diagram->CopyToClipboard();
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!Data->hasFormat(DiagramClipboardFormat()));
    QCOMPARE(Data->text(), QString("pasted hello"));
    W.Diagram->CutToClipboard();
    QCOMPARE(W.Diagram->InplaceMemo()->Text(), QString());
    QCOMPARE(W.Names(), QStringList{"A"});
    QVERIFY(W.Diagram->Pushed.isEmpty());

    W.Diagram->CloseEditor(false);
    // Diagram data on the clipboard is of no use to the open editor.
    W.Diagram->CopyToClipboard();
    QVERIFY(W.Diagram->CanPaste());
    A->EditText();
    QVERIFY(!W.Diagram->CanPaste());
  }

  void payloadRoundTrip_data() {
    QTest::addColumn<QByteArray>("Payload");
    QTest::addColumn<QByteArray>("Text");
    QTest::newRow("ends at the zero") << QByteArray("a\0b\0\0\0c\0", 8) << QByteArray("ab");
    QTest::newRow("no zero: all of it") << QByteArray("a\0b\0", 4) << QByteArray("ab");
    QTest::newRow("an odd last byte") << QByteArray("a\0b", 3) << QByteArray("a");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("non-ASCII, with the byte order mark")
        << EncodeClipboardPayload("\xEF\xBB\xBF" "caf\xC3\xA9")
        << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9");
  }
  void payloadRoundTrip() {
    QFETCH(QByteArray, Payload);
    QFETCH(QByteArray, Text);
    QCOMPARE(DecodeClipboardPayload(Payload), Text);
  }
};

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
