// The main window belongs to the program, not to the library: its source is
// compiled into this test.
#include "app/fMain.cpp"

#include "model/DiagramLine.h"

#include <QSplitterHandle>
#include <QtTest>
#include <memory>

namespace {

// Maps the widget's top-left corner into the form's coordinates through every parent between them
// and pairs it with the widget's own size, so a child of Panel1 is given where it sits in the
// window: Memo1 at (1, 1) in the panel becomes (1, 30), because the panel starts 29 pixels down.
QRect InForm(const QWidget* Form, const QWidget* W) {
  return QRect(W->mapTo(Form, QPoint(0, 0)), W->size());
}

// A shown window at its design size.
struct TShownForm {
  // The form lives on the heap and is deleted when the struct goes out of scope.
  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();
  TShownForm() {
    Form->show();
    // On failure QVERIFY returns from this constructor, not from the test slot, so the failure is
    // recorded while the slot's own code still runs.
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
  }
};

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before every other slot; a skip here skips the whole class, since each pixel size
  // below assumes 96 dots per inch.
  void initTestCase() {
    TForm1 Probe;
    if (Probe.logicalDpiY() != 96) QSKIP("the design sizes hold at 96 dots per inch");
  }

  void windowProperties() {
    TShownForm F;
    TForm1& W = *F.Form;
    QCOMPARE(W.windowTitle(), QString("Corvane"));
    QCOMPARE(W.size(), QSize(695, 446));
    QCOMPARE(W.palette().color(QPalette::Window), ColorToQColor(clBtnFace));
    QVERIFY(W.autoFillBackground());
    QCOMPARE(W.font().family(), QString("MS Sans Serif"));
    QCOMPARE(W.font().pixelSize(), 11);
    QCOMPARE(W.Panel1->palette().color(QPalette::Window), ColorToQColor(clHighlight));
    QVERIFY(W.Panel1->autoFillBackground());
    // Centred on the screen.
    const QPoint ScreenCentre = W.screen()->geometry().center();
    QVERIFY(qAbs(W.frameGeometry().center().x() - ScreenCentre.x()) <= 1);
    QVERIFY(qAbs(W.frameGeometry().center().y() - ScreenCentre.y()) <= 1);
  }

  // Each row names a child by objectName and gives its rectangle in form coordinates; 29 is the
  // toolbar's height, so the panel's buttons are written as 29 plus their place inside the panel.
  void childrenAtDesignSize_data() {
    QTest::addColumn<QString>("Child");
    QTest::addColumn<QRect>("Expected");
    QTest::newRow("toolbar") << "DiagramToolBar1" << QRect(0, 0, 695, 29);
    QTest::newRow("panel") << "Panel1" << QRect(0, 29, 257, 417);
    QTest::newRow("splitter") << "Splitter1" << QRect(0, 29, 695, 417);
    // 260 is the panel's 257 plus the 3-pixel splitter gap, and 435 is 695 minus 260.
    QTest::newRow("diagram") << "dgDiagram1" << QRect(260, 29, 435, 417);
    QTest::newRow("memo") << "Memo1" << QRect(1, 30, 255, 312);
    QTest::newRow("button1") << "Button1" << QRect(24, 29 + 319, 200, 25);
    QTest::newRow("button3") << "Button3" << QRect(24, 29 + 350, 200, 25);
    QTest::newRow("button2") << "Button2" << QRect(24, 29 + 381, 200, 25);
  }
  void childrenAtDesignSize() {
    QFETCH(QString, Child);
    QFETCH(QRect, Expected);
    TShownForm F;
    // The splitter handle is reached by index rather than by objectName, so the name "handle"
    // selects it instead of findChild.
    QWidget* W =
        Child == "handle" ? F.Form->Splitter1->handle(1) : F.Form->findChild<QWidget*>(Child);
    QVERIFY(W);
    QCOMPARE(InForm(F.Form.get(), W), Expected);
    // The diagram's component size is its window size.
    QCOMPARE(F.Form->dgDiagram1->Width(), 435);
    QCOMPARE(F.Form->dgDiagram1->Height(), 417);
  }

  void memoAndButtons() {
    TForm1 W;
    QCOMPARE(W.Memo1->toPlainText().split('\n'),
             QStringList({"Insert blocks and connect them.",
                          "Double click a block to check its links", "---"}));
    QCOMPARE(W.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(W.Button1->text(), QString("Create Blocks && Links"));
    QCOMPARE(W.Button2->text(), QString("Hide unused linkpoints"));
    QCOMPARE(W.Button3->text(), QString("Free Unused linkpoints"));
    // The doubled ampersand shows one and gives no accelerator.
    QVERIFY(W.Button1->shortcut().isEmpty());
  }

  void diagramSettings() {
    TForm1 W;
    TdgDiagram* D = W.dgDiagram1;
    // The form owns the diagram and can also find it by name.
    QCOMPARE(D->Owner(), static_cast<TComponent*>(&W));
    QCOMPARE(W.FindComponent("dgDiagram1"), static_cast<TComponent*>(D));
    QCOMPARE(D->NettoExportOffset(), 3);
    QVERIFY(D->AutoScroll());
    QVERIFY(!D->AutoPage());
    QVERIFY(D->ShowLinkPoints());
    QCOMPARE(D->Zoom(), 100);
    QCOMPARE(D->BorderColor(), clGray);
    QCOMPARE(D->BorderStyle(), bsSingle);
    QCOMPARE(D->MouseWheelMode(), mwOff);
    QCOMPARE(D->LinkCursor(), crHandPoint);
    QCOMPARE(D->PanCursor(), crHandPoint);
    QCOMPARE(D->ZoomCursor(), crDefault);
    QCOMPARE(D->KeyActions(), AllKeyActions);
    QCOMPARE(D->HandlesStyle(), hsClassic);
    QCOMPARE(D->SelectionMode(), slmMultiple);
    QCOMPARE(D->MeasUnit(), duCenti);
    QVERIFY(!D->ShowHint());
    QCOMPARE(D->WheelZoomMax(), 500);
    // The form installs both handlers; an empty handler would test false.
    QVERIFY(D->OnInsertDControl);
    QVERIFY(D->OnDControlDblClick);
    // Nothing exists before Button1 builds the sample, so neither sample reference is set yet.
    QCOMPARE(D->DControlCount(), 0);
    QVERIFY(!W.AnchorBlock());
    QVERIFY(!W.CleanBlock());
  }

  void tabOrder() {
    TShownForm F;
    TForm1& W = *F.Form;
    // Keyboard focus only reaches a widget in the active window, so activation must finish before
    // focus is set.
    W.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&W));
    W.dgDiagram1->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(W.dgDiagram1));
    // Button3 comes before Button2, matching their order down the panel; the fifth Tab wraps back
    // to the diagram.
    const QList<QWidget*> Chain = {W.Memo1, W.Button1, W.Button2, W.Button3, W.dgDiagram1};
    for (QWidget* Next : Chain) {
      // Each key goes to whichever widget holds focus now, so every step starts where the previous
      // one left off.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), Next->objectName());
    }
  }

  void resizingKeepsAnchors_data() {
    QTest::addColumn<QSize>("Size");
    QTest::newRow("larger") << QSize(900, 600);
    QTest::newRow("smaller") << QSize(600, 400);
  }
  void resizingKeepsAnchors() {
    QFETCH(QSize, Size);
    TShownForm F;
    TForm1& W = *F.Form;
    W.resize(Size);
    // The layout is applied through events, so the height is polled until it settles.
    QTRY_COMPARE(W.Panel1->height(), Size.height() - 29);
    const int PanelH = W.Panel1->height();
    // The panel keeps its width; the whole width change goes to the diagram.
    QCOMPARE(W.Panel1->width(), 257);
    QCOMPARE(InForm(&W, W.dgDiagram1), QRect(260, 29, Size.width() - 260, Size.height() - 29));
    QCOMPARE(W.DiagramToolBar1->geometry(), QRect(0, 0, Size.width(), 29));
    // The memo keeps its margins on all sides, the buttons their distance
    // from the panel's bottom edge.
    QCOMPARE(W.Memo1->geometry(), QRect(1, 1, 255, PanelH - 1 - 104));
    QCOMPARE(W.Button1->geometry(), QRect(24, PanelH - 98, 200, 25));
    QCOMPARE(W.Button3->geometry(), QRect(24, PanelH - 67, 200, 25));
    QCOMPARE(W.Button2->geometry(), QRect(24, PanelH - 36, 200, 25));
  }

  void draggingTheSplitter_data() {
    QTest::addColumn<int>("Delta");
    QTest::newRow("wider panel") << 60;
    QTest::newRow("narrower panel") << -100;
  }
  void draggingTheSplitter() {
    QFETCH(int, Delta);
    TShownForm F;
    TForm1& W = *F.Form;
    QSplitterHandle* Handle = W.Splitter1->handle(1);
    const QPoint Start(Handle->width() / 2, 200);
    const QPoint GlobalStart = Handle->mapToGlobal(Start);
    // Positions are local to the handle, which moves with the drag.
    auto At = [&](int D) { return Handle->mapFromGlobal(GlobalStart + QPoint(D, 0)); };
    QTest::mousePress(Handle, Qt::LeftButton, {}, Start);
    QTest::mouseMove(Handle, At(Delta / 2));
    QTest::mouseMove(Handle, At(Delta));
    QTest::mouseRelease(Handle, Qt::LeftButton, {}, At(Delta));
    // Qt's grip area reaches a pixel past the 3-pixel gap, which may cost the
    // drag one pixel; the diagram takes exactly the rest.
    QTRY_VERIFY(qAbs(W.Panel1->width() - (257 + Delta)) <= 1);
    const int PanelW = W.Panel1->width();
    // For Delta 60 and no lost pixel, the panel is 317 wide and the diagram starts at 320 with
    // width 375.
    QCOMPARE(InForm(&W, W.dgDiagram1), QRect(PanelW + 3, 29, 695 - PanelW - 3, 417));
    // The window height is unchanged, so only the memo's width follows the panel, less the
    // one-pixel margin on each side.
    QCOMPARE(W.Memo1->geometry(), QRect(1, 1, PanelW - 2, 312));
    QCOMPARE(W.Button1->geometry(), QRect(24, 319, 200, 25));
    QCOMPARE(W.Button2->geometry(), QRect(24, 381, 200, 25));
  }

  // The block is added directly rather than through Button1, so neither sample reference is set,
  // and both clean-up buttons must leave the memo and the diagram as they were.
  void cleanUpButtonsWithoutSampleDoNothing() {
    TShownForm F;
    TForm1& W = *F.Form;
    auto* Block = new TDiagramBlock(&W);
    Block->SetDiagram(W.dgDiagram1);
    const QString Memo = W.Memo1->toPlainText();
    QTest::mouseClick(W.Button2, Qt::LeftButton);
    QTest::mouseClick(W.Button3, Qt::LeftButton);
    QCOMPARE(W.Memo1->toPlainText(), Memo);
    QCOMPARE(W.dgDiagram1->DControlCount(), 1);
    QCOMPARE(W.dgDiagram1->DControls(0), static_cast<TDiagramControl*>(Block));
    QVERIFY(!W.CleanBlock());
  }

  void sampleReferencesNeverDangle_data() {
    QTest::addColumn<bool>("OwnedByWindow");
    QTest::newRow("owned by the window") << true;
    QTest::newRow("owned elsewhere") << false;
  }
  // The references must clear when their block is destroyed, whether the window or another
  // component owns it.
  void sampleReferencesNeverDangle() {
    QFETCH(bool, OwnedByWindow);
    TForm1 W;
    TComponent Elsewhere(nullptr);
    TComponent* Owner = OwnedByWindow ? static_cast<TComponent*>(&W) : &Elsewhere;
    auto* A = new TDiagramBlock(Owner);
    auto* C = new TDiagramBlock(Owner);
    A->SetDiagram(W.dgDiagram1);
    C->SetDiagram(W.dgDiagram1);
    W.SetAnchorBlock(A);
    W.SetCleanBlock(C);
    // Deleted directly, not through the diagram; CleanBlock must drop it while AnchorBlock keeps
    // A.
    delete C;
    QCOMPARE(W.CleanBlock(), nullptr);
    QCOMPARE(W.AnchorBlock(), A);
    // Buttons after the clean block went away touch nothing.
    W.Button2->click();
    W.Button3->click();
    // A block that was replaced no longer affects the references.
    auto* Replacement = new TDiagramBlock(Owner);
    W.SetAnchorBlock(Replacement);
    // A was already replaced, so its destruction must leave the anchor on Replacement.
    delete A;
    QCOMPARE(W.AnchorBlock(), Replacement);
    // One block in both roles, destroyed by clearing the diagram.
    Replacement->SetDiagram(W.dgDiagram1);
    W.SetCleanBlock(Replacement);
    // One destroyed block held both roles, so both references must drop to null.
    W.dgDiagram1->Clear(false);
    QCOMPARE(W.AnchorBlock(), nullptr);
    QCOMPARE(W.CleanBlock(), nullptr);
  }

  // The form owns three blocks, a line and the sample, and still holds the clean-block reference
  // when reset destroys it; the slot passes if that destruction completes.
  void closingDestroysEverything() {
    auto W = std::make_unique<TForm1>();
    for (int I = 0; I < 3; ++I) (new TDiagramBlock(W.get()))->SetDiagram(W->dgDiagram1);
    (new TDiagramLine(W.get()))->SetDiagram(W->dgDiagram1);
    auto* Sample = new TDiagramBlock(W.get());
    Sample->SetDiagram(W->dgDiagram1);
    W->SetCleanBlock(Sample);
    W->show();
    QVERIFY(QTest::qWaitForWindowExposed(W.get()));
    W.reset();
  }
};

// QTEST_MAIN supplies main, which creates the application and runs each private slot; the moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
