// Text edited in place: how editing starts and which cell it takes, the
// ways it ends and what each does to the text, the undo state and the
// events; the editor's font and place over the cell; keys that must not
// reach the diagram while text is typed.
#include "editor/DiagramMemo.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/GroupBlock.h"
#include "model/TextCells.h"

#include <QtTest>
#include <memory>

namespace {

// A diagram that records the action name of each undo state in Pushed in place of pushing it, so
// undo states can be counted and compared.
class TRecordingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  QStringList Pushed;
  void PushUndoStack(const QString& AActionName) override { Pushed << AActionName; }
};

struct TFixture {
  std::unique_ptr<QWidget> Host;
  std::unique_ptr<TComponent> Window;
  TRecordingDiagram* Diagram;
  int Modified = 0;
  QStringList Events;

  // The diagram fills a 600 by 500 host at its origin and ignores the screen's dots per inch, and
  // the window is activated so that focus can land on the diagram and the editor. OnModified
  // counts calls, and OnCloseEditor logs the cell's text, or a dash for none, and the update flag,
  // which prints as 1 or 0.
  TFixture() : Host(std::make_unique<QWidget>()), Window(std::make_unique<TComponent>(nullptr)) {
    Window->SetName("Form1");
    Host->resize(600, 500);
    Diagram = new TRecordingDiagram(Window.get(), Host.get());
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 0, 600, 500);
    Host->show();
    Host->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
    Diagram->OnModified = [this](TPersistent*) { ++Modified; };
    Diagram->OnCloseEditor = [this](TPersistent*, TTextCell* C, bool AUpdate) {
      Events << QStringLiteral("close %1 %2").arg(C ? C->Text() : "-").arg(AUpdate);
    };
  }
  // Adds a named block whose default text cell holds Text, which is "old" unless given.
  TDiagramBlock* AddBlock(const QString& Name, TSquare R, const QString& Text = "old") {
    auto* B = new TDiagramBlock(Window.get());
    B->SetName(Name);
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    B->DefaultTextCell()->SetText(Text);
    return B;
  }
  // The diagram's in-place editor widget, to which keys and clicks are sent.
  TDiagramMemo* Memo() const { return Diagram->InplaceMemo(); }
};

// The box's rectangle in diagram units (for comparing with cells).
QRectF MemoInDiagram(TdgDiagram* D, QRect R) {
  // Subtracts the client origin from the box's pixel corners and converts them from canvas to
  // client coordinates, so the result compares directly with cell bounds in diagram units.
  const QPoint O = D->ClientOrigin();
  const TDot A = D->CanvasToClient(TDot{double(R.left() - O.x()), double(R.top() - O.y())});
  const TDot B = D->CanvasToClient(
      TDot{double(R.left() + R.width() - O.x()), double(R.top() + R.height() - O.y())});
  return QRectF(QPointF(A.X, A.Y), QPointF(B.X, B.Y));
}

}  // namespace

class TestMemo : public QObject {
  Q_OBJECT
 private slots:
  // Typed text in front of "old", then one way of ending.
  void endingKeepsOrDropsTheText_data() {
    QTest::addColumn<QString>("How");
    QTest::addColumn<QString>("Text");         // the first cell's text afterwards
    QTest::addColumn<QStringList>("Pushed");   // undo states
    QTest::addColumn<int>("Modified");         // OnModified calls
    QTest::addColumn<QStringList>("Events");   // OnCloseEditor calls
    QTest::addColumn<int>("EditingAfter");     // cell edited afterwards, -1 none
    QTest::addColumn<QString>("MemoText");     // in the editor while it is open
    // Ending with the text kept writes "new" in front of "old", pushes one text edit undo state,
    // fires OnModified once and closes with the update flag 1; Escape keeps "old", pushes nothing
    // and closes with 0.
    const QStringList Edit{"text edit"}, None;
    QTest::newRow("click in the diagram")
        << "click" << "newold" << Edit << 1 << QStringList{"close newold 1"} << -1 << "";
    QTest::newRow("Ctrl+Enter") << "ctrl+enter" << "newold" << Edit << 1
                                << QStringList{"close newold 1"} << -1 << "";
    QTest::newRow("Escape drops the text")
        << "escape" << "old" << None << 0 << QStringList{"close old 0"} << -1 << "";
    // Tab and Shift+Tab both end on the second cell: with only two cells, going back from the
    // first wraps round to the last.
    QTest::newRow("Tab goes on to the next cell")
        << "tab" << "newold" << Edit << 1 << QStringList{"close newold 1"} << 1 << "second";
    QTest::newRow("Shift+Tab goes back, wrapping")
        << "backtab" << "newold" << Edit << 1 << QStringList{"close newold 1"} << 1 << "second";
    QTest::newRow("lines typed, then Ctrl+Enter")
        << "enter, ctrl+enter" << "new\nold" << Edit << 1 << QStringList{"close new\nold 1"}
        << -1 << "";
    // Enter only breaks the line and a click inside the editor only places the caret: both leave
    // the first cell edited, with nothing written and no event.
    QTest::newRow("Enter is a new line")
        << "enter" << "old" << None << 0 << None << 0 << "new\nold";
    QTest::newRow("a click on the editor itself")
        << "click memo" << "old" << None << 0 << None << 0 << "newold";
  }
  void endingKeepsOrDropsTheText() {
    QFETCH(QString, How);
    QFETCH(QString, Text);
    QFETCH(QStringList, Pushed);
    QFETCH(int, Modified);
    QFETCH(QStringList, Events);
    QFETCH(int, EditingAfter);
    QFETCH(QString, MemoText);
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {100, 100, 300, 200});
    TTextCell* Second = B->TextCells()->Add();
    // A second cell gives Tab and Shift+Tab somewhere to go, and its text must stay untouched by
    // every ending.
    Second->SetBounds(0, 50, 100, 50);
    Second->SetText("second");
    // Counts only the calls made by editing, not those made while setting up.
    F.Modified = 0;
    B->EditText();
    QVERIFY(F.Diagram->EditingText());
    QCOMPARE(F.Diagram->EditingCell(), B->TextCells()->Items(0));
    // Lands in front of "old", since the editor opens with the caret at the start, as "newold"
    // shows.
    QTest::keyClicks(F.Memo(), "new");
    if (How == "click")
      QTest::mouseClick(F.Diagram, Qt::LeftButton, {}, QPoint(500, 400));
    else if (How == "click memo")
      QTest::mouseClick(F.Memo()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    else if (How == "ctrl+enter")
      QTest::keyClick(F.Memo(), Qt::Key_Return, Qt::ControlModifier);
    else if (How == "escape")
      QTest::keyClick(F.Memo(), Qt::Key_Escape);
    else if (How == "tab")
      QTest::keyClick(F.Memo(), Qt::Key_Tab);
    else if (How == "backtab")
      QTest::keyClick(F.Memo(), Qt::Key_Backtab, Qt::ShiftModifier);
    else if (How == "enter")
      QTest::keyClick(F.Memo(), Qt::Key_Return);
    else if (How == "enter, ctrl+enter") {
      QTest::keyClick(F.Memo(), Qt::Key_Return);
      QTest::keyClick(F.Memo(), Qt::Key_Return, Qt::ControlModifier);
    }

    QCOMPARE(B->TextCells()->Items(0)->Text(), Text);
    QCOMPARE(Second->Text(), QString("second"));
    QCOMPARE(F.Diagram->Pushed, Pushed);
    QCOMPARE(F.Modified, Modified);
    QCOMPARE(F.Events, Events);
    // EditingAfter is a cell index, or -1 when the editor should be closed.
    TTextCell* Expected = EditingAfter < 0 ? nullptr : B->TextCells()->Items(EditingAfter);
    QCOMPARE(F.Diagram->EditingCell(), Expected);
    QCOMPARE(F.Diagram->EditingText(), EditingAfter >= 0);
    // The editor's text is checked only while it is still open.
    if (Expected) QCOMPARE(F.Memo()->Text(), MemoText);
  }

  // The editor takes the cell's font at the diagram's zoom: 10 points at
  // 96 dots per inch are 13 pixels.
  void fontFollowsTheZoom_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<int>("Pixels");
    // Pixels are the zoomed points times 96 / 72, rounded: at 200 % the 10 points become 20,
    // giving 26.67 and so 27; at 50 % they become 5, giving 6.67 and so 7.
    QTest::newRow("100 %") << 100 << 13;
    QTest::newRow("200 %: 20 points") << 200 << 27;
    QTest::newRow("150 %: 15 points") << 150 << 20;
    QTest::newRow("50 %: 5 points") << 50 << 7;
  }
  void fontFollowsTheZoom() {
    QFETCH(int, Zoom);
    QFETCH(int, Pixels);
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {40, 40, 140, 100});
    TFont Font;
    Font.SetSize(10);
    Font.SetColor(clRed);
    B->SetFont(&Font);
    // Zoom is set before editing so the editor opens at that scale.
    F.Diagram->SetZoom(Zoom);
    B->EditText();
    QVERIFY(F.Diagram->EditingText());
    QCOMPARE(F.Memo()->font().pixelSize(), Pixels);
    QCOMPARE(F.Memo()->palette().color(QPalette::Text), QColor(Qt::red));
    // The box spans the cell's width (plus its margins) at this zoom.
    const QRectF R = MemoInDiagram(F.Diagram, F.Memo()->geometry());
    // Unit is one pixel in diagram units, so at 200 % a pixel is half a unit. After the editor's
    // MarginX pixels are added on the left or taken off on the right, the edges allow one pixel's
    // slack on the left and two on the right.
    const double Unit = 100.0 / Zoom;
    QVERIFY2(qAbs(R.left() + TTransMemo::MarginX * Unit - 40) <= Unit,
             qPrintable(QString::number(R.left())));
    QVERIFY2(qAbs(R.right() - TTransMemo::MarginX * Unit - 140) <= 2 * Unit,
             qPrintable(QString::number(R.right())));
    // The top has no margin and lies on the cell's top at 40.
    QCOMPARE(R.top(), 40.0);
  }

  // The box stands where the cell's text stands: at its top, bottom or
  // middle, growing away from that edge as lines are typed.
  void placedByVerticalAlignment_data() {
    QTest::addColumn<int>("Align");
    QTest::newRow("top") << int(vaTop);
    QTest::newRow("bottom") << int(vaBottom);
    QTest::newRow("centre") << int(vaCenter);
  }
  void placedByVerticalAlignment() {
    QFETCH(int, Align);
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {100, 100, 300, 300}, "one");
    B->TextCells()->Items(0)->SetVertAlign(TVertAlign(Align));
    B->EditText();
    // The one-line height before typing is the yardstick; the caret goes to the end, then two more
    // lines are added.
    const QRect Before = F.Memo()->geometry();
    QTest::keyClick(F.Memo(), Qt::Key_End);
    for (const char* Line : {"two", "three"}) {
      QTest::keyClick(F.Memo(), Qt::Key_Return);
      QTest::keyClicks(F.Memo(), Line);
    }
    const QRect After = F.Memo()->geometry();
    // Three lines must be at least three times one line, less 4 pixels of slack.
    QVERIFY2(After.height() >= 3 * Before.height() - 4,
             qPrintable(QString("%1 -> %2").arg(Before.height()).arg(After.height())));
    const QPoint O = F.Diagram->ClientOrigin();
    // The block spans 100 to 300 in height, so the fixed edge is its top at 100, its bottom at
    // 300, or its middle at 200 within 2 pixels, shifted by the client origin.
    switch (Align) {
      case vaTop:
        QCOMPARE(Before.top(), O.y() + 100);
        QCOMPARE(After.top(), Before.top());
        break;
      case vaBottom:
        QCOMPARE(Before.top() + Before.height(), O.y() + 300);
        QCOMPARE(After.top() + After.height(), Before.top() + Before.height());
        break;
      default:
        QVERIFY(qAbs(Before.center().y() - (O.y() + 200)) <= 2);
        QVERIFY(qAbs(After.center().y() - (O.y() + 200)) <= 2);
        break;
    }
  }

  // A turned block's cell text stands about the block's centre: the box
  // moves with the cell's centre.
  void placedWhereATurnedCellShows() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {100, 100, 300, 200});
    TTextCell* Cell = B->TextCells()->Items(0);
    Cell->SetBounds(0, 0, 50, 50);  // the top-left quarter of the frame
    // The frame runs from (100, 100) to (300, 200) with its centre at (200, 150); turned 180
    // degrees, the cell's box must lie right of 200 and below 150, with one unit of slack on the
    // top.
    B->SetAngle(180);
    B->EditText();
    const QRectF R = MemoInDiagram(F.Diagram, F.Memo()->geometry());
    // Turned half round, the quarter lies at the bottom right.
    QVERIFY2(R.center().x() > 200, qPrintable(QString::number(R.center().x())));
    QVERIFY2(R.top() >= 150 - 1, qPrintable(QString::number(R.top())));
  }

  // While the text is edited, the diagram's own keys do nothing, whether
  // the key is typed into the editor or reaches the diagram itself.
  void diagramKeysDoNotAct_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<bool>("ToDiagram");
    // The End key first moves the caret to the end, so Right, Down and Delete find nothing more to
    // do in the text; rows marked true send the key to the diagram widget in place of the editor.
    QTest::newRow("Right at the end of the text") << int(Qt::Key_Right) << 0 << false;
    QTest::newRow("Down at the end") << int(Qt::Key_Down) << 0 << false;
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << false;
    QTest::newRow("Delete at the end") << int(Qt::Key_Delete) << 0 << false;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << false;
    QTest::newRow("F5") << int(Qt::Key_F5) << 0 << false;
    QTest::newRow("Right sent to the diagram") << int(Qt::Key_Right) << 0 << true;
    QTest::newRow("Ctrl+Right sent to the diagram")
        << int(Qt::Key_Right) << int(Qt::ControlModifier) << true;
    QTest::newRow("Escape sent to the diagram") << int(Qt::Key_Escape) << 0 << true;
  }
  void diagramKeysDoNotAct() {
    QFETCH(int, Key);
    QFETCH(int, Modifiers);
    QFETCH(bool, ToDiagram);
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", {100, 100, 200, 160});
    F.AddBlock("B", {300, 100, 400, 160});
    A->SetSelected(true);
    int Scrolled = 0;
    F.Diagram->OnVertScrolled = [&Scrolled](TPersistent*) { ++Scrolled; };
    A->EditText();
    QTest::keyClick(F.Memo(), Qt::Key_End);
    QWidget* Target = ToDiagram ? static_cast<QWidget*>(F.Diagram) : F.Memo();
    QTest::keyClick(Target, Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
    // Nothing the diagram's keys could do has happened: A is still the only selection and has not
    // moved, no control was deleted, no scroll event fired, and the editor is still open, even
    // after Escape was sent to the diagram.
    QCOMPARE(F.Diagram->SelectedCount(), 1);
    QCOMPARE(F.Diagram->Selecteds(0), static_cast<TDiagramControl*>(A));
    QCOMPARE(A->Left(), 100.0);
    QCOMPARE(F.Diagram->DControlCount(), 2);
    QCOMPARE(Scrolled, 0);
    QVERIFY(F.Diagram->EditingText());
  }

  // The events come in order: filled but hidden, shown, closed.
  void eventsSeeTheEditorInEachState() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {100, 100, 300, 200});
    TTextCell* Cell = B->TextCells()->Items(0);
    // The open handler runs once the editor holds the cell's text but before it is shown, and it
    // checks that the sender is the diagram.
    F.Diagram->OnOpenEditor = [&F, Cell](TPersistent* S, TTextCell* C) {
      F.Events << QStringLiteral("open %1 %2 %3")
                      .arg(C == Cell)
                      .arg(F.Memo()->Text())
                      .arg(F.Memo()->isVisible() ? "shown" : "hidden");
      QCOMPARE(S, static_cast<TPersistent*>(F.Diagram));
    };
    // The edit handler runs after the editor is shown and focused.
    F.Diagram->OnEditCell = [&F, Cell](TPersistent*, TTextCell* C) {
      F.Events << QStringLiteral("edit %1 %2 %3")
                      .arg(C == Cell)
                      .arg(F.Memo()->isVisible() ? "shown" : "hidden")
                      .arg(F.Memo()->hasFocus() ? "focused" : "unfocused");
    };
    F.Diagram->EditBlockText(B);
    F.Diagram->CloseEditor(true);
    F.Diagram->CloseEditor(true);  // nothing open: no event, no undo state
    QCOMPARE(F.Events, (QStringList{"open 1 old hidden", "edit 1 shown focused", "close old 1"}));
    QCOMPARE(F.Diagram->Pushed, QStringList{"text edit"});
    QVERIFY(!F.Memo()->isVisible());
    // Closing hides the editor and gives focus back to the diagram.
    QVERIFY(F.Diagram->hasFocus());
  }

  // Which cell EditControlText takes, and when it takes none.
  void editControlTextPicksTheCell_data() {
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<QString>("Edited");  // text of the edited cell, empty: none
    QTest::newRow("the first cell") << "" << "first";
    // A read-only or hidden first cell is passed over for the block's next one; with every cell
    // read-only, with crNoEdit, or in a non-editable diagram, nothing opens.
    QTest::newRow("crNoEdit") << "noedit" << "";
    QTest::newRow("read-only first cell: the next") << "readonly" << "second";
    QTest::newRow("hidden first cell: the next") << "hidden" << "second";
    QTest::newRow("every cell read-only") << "allreadonly" << "";
    QTest::newRow("not editable diagram") << "noneditable" << "";
    QTest::newRow("a group: its first editable member") << "group" << "member";
    QTest::newRow("a nested group: depth first") << "nested" << "inner";
  }
  void editControlTextPicksTheCell() {
    QFETCH(QString, Setup);
    QFETCH(QString, Edited);
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {100, 100, 300, 200}, "first");
    TTextCell* Second = B->TextCells()->Add();
    Second->SetText("second");
    TDiagramControl* Target = B;
    if (Setup == "noedit") B->SetRestrictions(ControlRestrictions({crNoEdit}));
    if (Setup == "readonly" || Setup == "allreadonly") B->TextCells()->Items(0)->SetReadOnly(true);
    if (Setup == "allreadonly") Second->SetReadOnly(true);
    if (Setup == "hidden") B->TextCells()->Items(0)->SetVisible(false);
    if (Setup == "noneditable") F.Diagram->SetDesignMode(ddmNonEditable);
    if (Setup == "group" || Setup == "nested") {
      TDiagramBlock* Locked = F.AddBlock("Locked", {0, 0, 50, 50}, "locked");
      Locked->SetRestrictions(ControlRestrictions({crNoEdit}));
      TDiagramBlock* M = F.AddBlock("M", {0, 300, 50, 350}, "member");
      TDiagramBlock* I = F.AddBlock("I", {60, 300, 90, 350}, "inner");
      // In a group the Locked member, added first, is passed over for its crNoEdit; in the nested
      // case the inner group is added before M, so a depth first search reaches I's "inner" before
      // M's "member".
      auto* G = F.Diagram->AddGroup();
      G->Members()->Add(Locked);
      if (Setup == "nested") {
        auto* Inner = F.Diagram->AddGroup();
        Inner->Members()->Add(I);
        G->Members()->Add(Inner);
      }
      G->Members()->Add(M);
      Target = G;
    }
    F.Diagram->EditControlText(Target);
    if (Edited.isEmpty()) {
      QVERIFY(!F.Diagram->EditingText());
      QVERIFY(!F.Diagram->EditingCell());
    } else {
      QVERIFY(F.Diagram->EditingText());
      QCOMPARE(F.Diagram->EditingCell()->Text(), Edited);
      QCOMPARE(F.Memo()->Text(), Edited);
    }
  }

  // The editor never outlives what it edits: it closes without writing
  // when the edited control or cell goes, and stays open when another does.
  void closesWhenItsCellGoes_data() {
    QTest::addColumn<QString>("Gone");
    QTest::addColumn<bool>("StillEditing");
    QTest::newRow("the edited control") << "control" << false;
    QTest::newRow("the edited cell") << "cell" << false;
    QTest::newRow("the control leaves the diagram") << "leaves" << false;
    QTest::newRow("another cell") << "other cell" << true;
    QTest::newRow("another control") << "other control" << true;
  }
  void closesWhenItsCellGoes() {
    QFETCH(QString, Gone);
    QFETCH(bool, StillEditing);
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {100, 100, 300, 200});
    TDiagramBlock* Other = F.AddBlock("Other", {400, 100, 500, 200});
    // Spare is a second cell on the edited block, so deleting it removes a neighbour of the edited
    // cell and not the cell itself.
    TTextCell* Spare = B->TextCells()->Add();
    B->EditText();
    QTest::keyClicks(F.Memo(), "typed");
    if (Gone == "control") delete B;
    if (Gone == "cell") delete B->TextCells()->Items(0);
    if (Gone == "leaves") B->SetDiagram(nullptr);
    if (Gone == "other cell") delete Spare;
    if (Gone == "other control") delete Other;
    QCOMPARE(F.Diagram->EditingText(), StillEditing);
    // No case pushes an undo state.
    QVERIFY(F.Diagram->Pushed.isEmpty());
    // The closing handler still sees the cell, as it was.
    if (!StillEditing) QCOMPARE(F.Events, QStringList{"close old 0"});
    // A block that left the diagram keeps "old" with the typed text dropped, and the block is then
    // deleted here.
    if (Gone == "leaves") {
      QCOMPARE(B->TextCells()->Items(0)->Text(), QString("old"));
      delete B;
    }
    // Painting and closing after the cell went touch nothing freed.
    F.Diagram->repaint();
    F.Diagram->CloseEditor(true);
  }

  // The cell's alignment and font, changed while its text is edited, reach
  // the editor; the typed text stays.
  void editorFollowsItsCell() {
    TFixture F;
    TDiagramBlock* B = F.AddBlock("B", {100, 100, 300, 200});
    TTextCell* Cell = B->TextCells()->Items(0);
    B->EditText();
    QTest::keyClicks(F.Memo(), "x");
    Cell->SetAlignment(taRightJustify);
    // Right justification becomes Qt::AlignRight in the editor's document, and 20 points at 100 %
    // give 26.67, so 27 pixels, while the typed "x" stays in front of "old".
    QCOMPARE(F.Memo()->document()->defaultTextOption().alignment(), Qt::AlignRight);
    TFont Font;
    Font.SetSize(20);
    Cell->SetFont(&Font);
    QCOMPARE(F.Memo()->font().pixelSize(), 27);
    QCOMPARE(F.Memo()->Text(), QString("xold"));
  }

  // Opening another cell while one is open keeps the first one's text.
  void openingAnotherCellKeepsTheFirst() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock("A", {100, 100, 200, 200});
    TDiagramBlock* B = F.AddBlock("B", {300, 100, 400, 200}, "b");
    A->EditText();
    QTest::keyClicks(F.Memo(), "a");
    // Opening B ends A's edit as if accepted: A's text becomes "aold" and one undo state is
    // pushed, then the editor holds B's text.
    B->EditText();
    QCOMPARE(A->TextCells()->Items(0)->Text(), QString("aold"));
    QCOMPARE(F.Diagram->EditingCell(), B->TextCells()->Items(0));
    QCOMPARE(F.Memo()->Text(), QString("b"));
    QCOMPARE(F.Diagram->Pushed, QStringList{"text edit"});
  }
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
