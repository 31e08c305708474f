// The diagram actions: when each is enabled and checked, what executing does,
// every keep-inserting mode, and an editor that goes away.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "toolbar/ControlRegistry.h"
#include "toolbar/DiagramActions.h"

#include <QLineEdit>
#include <QtTest>
#include <memory>

namespace {

// A shown editor owned by a window component, beside a line edit that can
// take the focus from it.
struct TFixture {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get(), Host.get());
  QLineEdit* Other = new QLineEdit(Host.get());
  // Buttons that Move reports as held; Drag sets it to the left button only for the move, so the
  // editor sees a drag rather than a hover, and clears it before the release.
  Qt::MouseButtons Buttons;

  // The editor fills the host below the 30-pixel line edit, from y 40 to 440. The window must be
  // exposed and active before any test calls setFocus, or hasFocus would not turn true.
  TFixture() {
    Window->SetName("Form1");
    Host->resize(500, 440);
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 40, 500, 400);
    Other->setGeometry(0, 0, 200, 30);
    Host->show();
    QVERIFY(QTest::qWaitForWindowExposed(Host.get()));
    QApplication::setActiveWindow(Host.get());
  }
  // Each block gets its bounds before it joins the editor, and is owned by the window component
  // rather than by the editor.
  TDiagramBlock* AddBlock(TSquare R) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetBoundsRect(R);
    B->SetDiagram(Diagram);
    return B;
  }
  // Turns a point in the editor's client coordinates into a widget pixel: through ClientToCanvas,
  // rounded, then shifted by ClientOrigin.
  QPoint At(TDot P) const {
    const TDot C = Diagram->ClientToCanvas(P);
    return QPoint(qRound(C.X), qRound(C.Y)) + Diagram->ClientOrigin();
  }
  // The move event is built by hand so that it carries Buttons as the held buttons; sendEvent
  // delivers it at once, before the next step of the test.
  void Move(TDot P) {
    const QPoint Pixel = At(P);
    QMouseEvent E(QEvent::MouseMove, QPointF(Pixel), QPointF(Diagram->mapToGlobal(Pixel)),
                  Qt::NoButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Diagram, &E);
  }
  void Drag(TDot From, TDot To) {
    Buttons = Qt::LeftButton;
    QTest::mousePress(Diagram, Qt::LeftButton, {}, At(From));
    Move(To);
    Buttons = {};
    QTest::mouseRelease(Diagram, Qt::LeftButton, {}, At(To));
  }
};

// The caller owns the returned action, so it can outlive the editor it was bound to.
template <class A>
std::unique_ptr<A> Bound(TdgDiagram* D) {
  auto Action = std::make_unique<A>();
  Action->SetDiagram(D);
  return Action;
}

}  // namespace

class TestActions : public QObject {
  Q_OBJECT
 private slots:
  void hints() {
    QCOMPARE(TDiagramDelete().Hint(), QString("Delete"));
    QCOMPARE(TDiagramCancelInsert().Hint(), QString("Cancel inserting"));
    QCOMPARE(TDiagramInsertBlock().Hint(), QString());
    QCOMPARE(TDiagramInsertBlock().KeepInsertingMode(), kmNever);
    QCOMPARE(TDiagramDelete().OnlyFocused(), false);
  }

  // Delete: a selection, browsing, the focus when OnlyFocused asks for it.
  void deleteEnabled_data() {
    QTest::addColumn<bool>("Select");
    QTest::addColumn<bool>("OnlyFocused");
    QTest::addColumn<bool>("FocusElsewhere");
    // With Moving, the press over the block is never released, so the editor stays in msMoving
    // while the action is updated.
    QTest::addColumn<bool>("Moving");  // a drag of the selection is under way
    QTest::addColumn<bool>("Enabled");
    QTest::newRow("nothing selected") << false << false << false << false << false;
    QTest::newRow("selected") << true << false << false << false << true;
    QTest::newRow("selected, focus elsewhere") << true << false << true << false << true;
    QTest::newRow("only focused, focus elsewhere") << true << true << true << false << false;
    QTest::newRow("only focused, focused") << true << true << false << false << true;
    // Even with a selection, a drag under way disables deleting.
    QTest::newRow("while moving") << true << false << false << true << false;
  }
  void deleteEnabled() {
    QFETCH(bool, Select);
    QFETCH(bool, OnlyFocused);
    QFETCH(bool, FocusElsewhere);
    QFETCH(bool, Moving);
    QFETCH(bool, Enabled);
    TFixture F;
    TDiagramBlock* B = F.AddBlock({50, 50, 150, 150});
    if (Select) B->SetSelected(true);
    if (FocusElsewhere)
      F.Other->setFocus();
    else
      F.Diagram->setFocus();
    // The focus change can arrive later than setFocus returns, so this polls until it has.
    QTRY_COMPARE(F.Diagram->hasFocus(), !FocusElsewhere);
    if (Moving) {
      F.Buttons = Qt::LeftButton;
      QTest::mousePress(F.Diagram, Qt::LeftButton, {}, F.At({100, 100}));
      F.Move({120, 120});
      QCOMPARE(F.Diagram->MouseState(), msMoving);
    }
    auto Delete = Bound<TDiagramDelete>(F.Diagram);
    Delete->SetOnlyFocused(OnlyFocused);
    // Refreshes the enabled and checked states now instead of waiting for the idle update.
    Delete->Update();
    QCOMPARE(Delete->isEnabled(), Enabled);
    QVERIFY(!Delete->isChecked());
    // The left button is still held down here, so Execute is not tried.
    if (Moving) return;
    // Executing deletes only where the focus rule allows.
    const bool MayAct = !OnlyFocused || !FocusElsewhere;
    // Execute returns true whenever the focus rule allows, even with nothing selected: in "nothing
    // selected" MayAct is true, yet one control stays because none was selected.
    QCOMPARE(Delete->Execute(), MayAct);
    // In "only focused, focus elsewhere" MayAct is false, so the selected block survives and the
    // count stays 1.
    QCOMPARE(F.Diagram->DControlCount(), MayAct && Select ? 0 : 1);
  }

  // Deleting a block releases the line ends anchored to it; unselected and
  // undeletable controls stay.
  void deleteRemovesSelection() {
    TFixture F;
    TDiagramBlock* A = F.AddBlock({50, 50, 150, 150});
    TDiagramBlock* B = F.AddBlock({250, 50, 350, 150});
    TDiagramBlock* Kept = F.AddBlock({50, 250, 150, 350});
    // A's link point lies at its right middle and B's at its left middle, so the drag below runs
    // between them and, with a connection line chosen, draws one line from A to B.
    A->LinkPoints()->Add(100, 50);
    B->LinkPoints()->Add(0, 50);
    F.Diagram->SetConnectionLineId("TDiagramLine");
    F.Drag({150, 100}, {250, 100});
    QCOMPARE(F.Diagram->LinkCount(), 1);
    TCustomDiagramLine* L = F.Diagram->Links(0);
    // The new line is left selected, so it is deselected here to make A and Kept the only selected
    // controls.
    L->SetSelected(false);
    A->SetSelected(true);
    Kept->SetSelected(true);
    // Kept stays selected but carries crNoDelete, so Execute must pass over it.
    Kept->SetRestrictions(ControlRestrictions({crNoDelete}));
    auto Delete = Bound<TDiagramDelete>(F.Diagram);
    QVERIFY(Delete->Execute());
    // A is gone; B was never selected and Kept may not be deleted.
    QCOMPARE(F.Diagram->BlockCount(), 2);
    QCOMPARE(F.Diagram->FindBlock(Kept->Name()), Kept);
    QCOMPARE(F.Diagram->LinkCount(), 1);
    // The line survives its source block with that end loose, while its other end stays on B.
    QCOMPARE(L->SourceLinkPoint()->Anchor(), nullptr);
    QCOMPARE(L->TargetLinkPoint()->Anchor(), B);
  }

  // Insert and cancel: checked by what the editor is inserting.
  void insertAndCancelChecked_data() {
    QTest::addColumn<QString>("Armed");  // empty: nothing
    QTest::addColumn<QString>("ActionID");
    QTest::addColumn<bool>("InsertChecked");
    QTest::addColumn<bool>("CancelChecked");
    QTest::newRow("nothing armed") << ""
                                   << "TDiagramLine" << false << true;
    QTest::newRow("the line armed") << "TDiagramLine"
                                    << "TDiagramLine" << true << false;
    QTest::newRow("another armed") << "TDiagramBlock"
                                   << "TDiagramLine" << false << false;
    // The armed identifier matches the action's only with the same case, so nothing is checked
    // here: another control is armed, so cancel is not checked either.
    QTest::newRow("same id in other case") << "TDiagramLine"
                                           << "tdiagramline" << false << false;
  }
  void insertAndCancelChecked() {
    QFETCH(QString, Armed);
    QFETCH(QString, ActionID);
    QFETCH(bool, InsertChecked);
    QFETCH(bool, CancelChecked);
    TFixture F;
    auto Insert = Bound<TDiagramInsertBlock>(F.Diagram);
    Insert->SetDControlID(ActionID);
    auto Cancel = Bound<TDiagramCancelInsert>(F.Diagram);
    if (!Armed.isEmpty()) F.Diagram->StartInsertingControl(Armed);
    // Updates every diagram action at once rather than one at a time.
    UpdateDiagramActions();
    QVERIFY(Insert->isEnabled() && Cancel->isEnabled());
    QCOMPARE(Insert->isChecked(), InsertChecked);
    QCOMPARE(Cancel->isChecked(), CancelChecked);
    // Cancelling succeeds even when nothing was armed.
    QVERIFY(Cancel->Execute());
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    UpdateDiagramActions();
    QVERIFY(Cancel->isChecked());
    QVERIFY(!Insert->isChecked());
    QVERIFY(Insert->Execute());
    // The armed control keeps the action's identifier as written, "tdiagramline" included.
    QCOMPARE(F.Diagram->InsertDControl()->DControlID(), ActionID);
  }

  // What each mode decides, and what follows after one control is placed.
  void keepInsertingModes_data() {
    QTest::addColumn<int>("Mode");
    QTest::addColumn<QString>("ID");
    QTest::addColumn<bool>("Shift");
    QTest::addColumn<bool>("Keep");
    QTest::newRow("never") << int(kmNever) << "TDiagramLine" << true << false;
    QTest::newRow("always") << int(kmAlways) << "TDiagramBlock" << false << true;
    QTest::newRow("shift held") << int(kmOnShiftPressed) << "TDiagramBlock" << true << true;
    QTest::newRow("shift not held") << int(kmOnShiftPressed) << "TDiagramBlock" << false << false;
    QTest::newRow("lines only, line") << int(kmLinesOnly) << "TDiagramLine" << false << true;
    // Unlike the checked state, the lines-only rule matches the identifier whatever its case.
    QTest::newRow("lines only, line in other case")
        << int(kmLinesOnly) << "tdiagramline" << false << true;
    QTest::newRow("lines only, block") << int(kmLinesOnly) << "TDiagramBlock" << false << false;
    QTest::newRow("lines only, unknown") << int(kmLinesOnly) << "Gadget" << false << false;
  }
  void keepInsertingModes() {
    QFETCH(int, Mode);
    QFETCH(QString, ID);
    QFETCH(bool, Shift);
    QFETCH(bool, Keep);
    TFixture F;
    auto Insert = Bound<TDiagramInsertBlock>(F.Diagram);
    Insert->SetDControlID(ID);
    Insert->SetKeepInsertingMode(TKeepInsertingMode(Mode));
    // The mode reads the live keyboard state, so the shift press must reach the application before
    // KeepInserting is asked.
    if (Shift) QTest::keyPress(F.Diagram, Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(bool(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier), Shift);
    // The action decides before it is triggered.
    QCOMPARE(Insert->KeepInserting(), Keep);
    Insert->trigger();
    // Shift is let go before the drag, so only the decision made at trigger time can keep the
    // editor inserting.
    if (Shift) QTest::keyRelease(F.Diagram, Qt::Key_Shift, Qt::NoModifier);
    QCOMPARE(F.Diagram->KeepInserting(), Keep);
    F.Drag({50, 50}, {150, 120});
    QCOMPARE(F.Diagram->DControlCount(), 1);
    // Keeping the mode returns the editor to msToInsert for the next control; otherwise it goes
    // back to browsing.
    QCOMPARE(F.Diagram->MouseState(), Keep ? msToInsert : msBrowsing);
    UpdateDiagramActions();
    QCOMPARE(Insert->isChecked(), Keep);
  }

  void connectionIdToggles() {
    TFixture F;
    auto Line = Bound<TDiagramConnectionId>(F.Diagram);
    Line->SetConnectionLineID("TDiagramLine");
    auto Other = Bound<TDiagramConnectionId>(F.Diagram);
    Other->SetConnectionLineID("Wire");
    UpdateDiagramActions();
    QVERIFY(!Line->isChecked());
    // Executing an unchosen connection action makes its identifier the editor's choice and
    // resolves the class it names.
    QVERIFY(Line->Execute());
    QCOMPARE(F.Diagram->ConnectionLineId(), QString("TDiagramLine"));
    QCOMPARE(F.Diagram->ConnectionLineClass(), &TDiagramLine::StaticClassInfo());
    UpdateDiagramActions();
    QVERIFY(Line->isChecked());
    QVERIFY(!Other->isChecked());
    // "Wire" names no registered class, yet it can still be chosen.
    QVERIFY(Other->Execute());
    QCOMPARE(F.Diagram->ConnectionLineId(), QString("Wire"));
    // Executing the chosen action again clears the choice to empty, which toggles it off.
    QVERIFY(Other->Execute());
    QCOMPARE(F.Diagram->ConnectionLineId(), QString());
    // An empty choice is the chosen one of an action with an empty identifier.
    UpdateDiagramActions();
    QVERIFY(!Line->isChecked());
  }

  void editorDestroyed() {
    // The fixture lives on the heap so that it can be destroyed partway through while the actions
    // live on.
    auto F = std::make_unique<TFixture>();
    auto Delete = Bound<TDiagramDelete>(F->Diagram);
    auto Insert = Bound<TDiagramInsertBlock>(F->Diagram);
    auto Cancel = Bound<TDiagramCancelInsert>(F->Diagram);
    auto Connect = Bound<TDiagramConnectionId>(F->Diagram);
    UpdateDiagramActions();
    QVERIFY(Insert->isEnabled());
    // Destroying the editor unbinds every action from it.
    F.reset();
    for (TDiagramAction* A : std::initializer_list<TDiagramAction*>{Delete.get(), Insert.get(),
                                                                    Cancel.get(), Connect.get()}) {
      QCOMPARE(A->Diagram(), nullptr);
      A->Update();
      QVERIFY(!A->isEnabled());
      QVERIFY(!A->isChecked());
      QVERIFY(!A->Execute());
    }
  }

  // The update runs by itself once the event loop waits for more events.
  void updatesWhenIdle() {
    TFixture F;
    auto Cancel = Bound<TDiagramCancelInsert>(F.Diagram);
    Cancel->Update();
    QVERIFY(Cancel->isChecked());
    F.Diagram->StartInsertingControl(QString("TDiagramBlock"));
    // Starting to insert does not update the action by itself, so it still shows the old state.
    QVERIFY(Cancel->isChecked());
    // A loop that waits (QTest's waits only poll).
    QEventLoop Loop;
    // The quit is queued 50 ms ahead, leaving the loop time to go idle and run the update before
    // it ends.
    QTimer::singleShot(50, &Loop, &QEventLoop::quit);
    Loop.exec();
    QVERIFY(!Cancel->isChecked());
  }
};

// Builds the test program; QtTest runs the private slots in the order they are declared.
QTEST_MAIN(TestActions)
#include "tst_actions.moc"
