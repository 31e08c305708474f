// The main window's toolbar driven with the mouse: placing a block, drawing
// a line between link points of two blocks, the report of that line and the
// delete button. Its source is compiled into this test.
#include "app/fMain.cpp"

#include "model/StretchHandles.h"
#include "toolbar/ControlRegistry.h"
#include "toolbar/DiagramActions.h"

#include <QEventLoop>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Lets the event loop wait once, as it does between a person's actions; the
// actions update their states then.
void Idle() {
  QEventLoop Loop;
  QTimer::singleShot(20, &Loop, &QEventLoop::quit);
  Loop.exec();
}

struct TDriver {
  TForm1& W;
  TdgDiagram* D = W.dgDiagram1;

  QPoint At(TDot P) const {
    const TDot C = D->ClientToCanvas(P);
    return QPoint(qRound(C.X), qRound(C.Y)) + D->ClientOrigin();
  }
  void Move(TDot P, Qt::MouseButtons AButtons) {
    const QPoint Pixel = At(P);
    QMouseEvent E(QEvent::MouseMove, QPointF(Pixel), QPointF(D->mapToGlobal(Pixel)), Qt::NoButton,
                  AButtons, Qt::NoModifier);
    QApplication::sendEvent(D, &E);
  }
  void Drag(TDot From, TDot To) {
    Move(From, Qt::NoButton);
    QTest::mousePress(D, Qt::LeftButton, {}, At(From));
    for (int I = 1; I <= 4; ++I)
      Move({From.X + (To.X - From.X) * I / 4, From.Y + (To.Y - From.Y) * I / 4}, Qt::LeftButton);
    QTest::mouseRelease(D, Qt::LeftButton, {}, At(To));
    Idle();
  }
  // The toolbar button for an identifier ("Delete", "CancelInsert" or a
  // registered class).
  QToolButton* Button(const QString& AID) const {
    TDiagramToolBar* T = W.DiagramToolBar1;
    for (int I = 0; I < T->ButtonCount(); ++I) {
      QToolButton* B = T->ButtonAt(I);
      if (B->objectName() == AID) return B;
      auto* A = dynamic_cast<TDiagramInsertBlock*>(B->defaultAction());
      if (A && A->DControlID() == AID) return B;
    }
    return nullptr;
  }
  void Click(const QString& AID) {
    QToolButton* B = Button(AID);
    QVERIFY(B);
    QVERIFY(B->isEnabled());
    QTest::mouseClick(B, Qt::LeftButton);
    Idle();
  }
};

}  // namespace

class TestMainInsert : public QObject {
  Q_OBJECT
 private slots:
  void toolbarAsSet() {
    TForm1 W;
    TDiagramToolBar* T = W.DiagramToolBar1;
    QCOMPARE(T->Diagram(), W.dgDiagram1);
    QCOMPARE(T->Mode(), tmObjects);
    QCOMPARE(T->KeepInsertingMode(), kmNever);
    QCOMPARE(T->ButtonSize(), 29);
    QCOMPARE(T->Align(), alTop);
    // Delete, CancelInsert, then a button per registered class.
    QCOMPARE(T->ButtonCount(), DControlRegistry()->Count() + 2);
  }

  void placeConnectReportDelete() {
    TForm1 W;
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    TDriver R{W};
    TdgDiagram* D = W.dgDiagram1;
    Idle();
    QVERIFY(R.Button("CancelInsert")->isChecked());
    QVERIFY(!R.Button("Delete")->isEnabled());

    // A block by hand, in the corner the sample leaves free.
    R.Click("TDiagramBlock");
    QVERIFY(R.Button("TDiagramBlock")->isChecked());
    QVERIFY(!R.Button("CancelInsert")->isChecked());
    QCOMPARE(D->MouseState(), msToInsert);
    R.Drag({20, 320}, {120, 390});
    QCOMPARE(D->DControlCount(), 1);
    auto* Placed = dynamic_cast<TDiagramBlock*>(D->DControls(0));
    QVERIFY(Placed);
    QCOMPARE(Placed->Name(), QString("DiagramBlock1"));
    QCOMPARE(Placed->DefaultTextCell()->Text(), QString("DiagramBlock1"));
    QCOMPARE(Placed->BoundsRect(), (TSquare{20, 320, 120, 390}));
    QVERIFY(Placed->Selected());
    // One control per click: back to browsing.
    QCOMPARE(D->MouseState(), msBrowsing);
    QVERIFY(R.Button("CancelInsert")->isChecked());
    QVERIFY(R.Button("Delete")->isEnabled());

    // A line from a link point of one sample block to one of the other.
    QTest::mouseClick(W.Button1, Qt::LeftButton);
    TDiagramBlock* First = W.AnchorBlock();
    TDiagramBlock* Second = W.CleanBlock();
    TLinkPoint* From = First->LinkPoints()->Items(1);
    TLinkPoint* To = Second->LinkPoints()->Items(5);
    R.Click("TDiagramLine");
    R.Drag(From->DiagramPoint(), To->DiagramPoint());
    QCOMPARE(D->LinkCount(), 4);
    TCustomDiagramLine* Line = D->Links(3);
    QCOMPARE(Line->Name(), QString("DiagramLine4"));
    QCOMPARE(Line->TextCells()->Items(0)->Text(), QString("DiagramLine4"));
    QCOMPARE(Line->SourceLinkPoint()->AnchorLink(), From);
    QCOMPARE(Line->TargetLinkPoint()->AnchorLink(), To);

    // Moving the second block takes the end along.
    const TSquare Before = Second->BoundsRect();
    R.Drag({280, 160}, {310, 180});
    QCOMPARE(Second->BoundsRect(),
             (TSquare{Before.Left + 30, Before.Top + 20, Before.Right + 30, Before.Bottom + 20}));
    QCOMPARE(Line->TargetHandle()->DiagramPoint(), To->DiagramPoint());
    QCOMPARE(Line->SourceHandle()->DiagramPoint(), From->DiagramPoint());

    // The report of the first block names the new line.
    const TSquare F = First->BoundsRect();
    const TDot Inside{F.Left + (F.Right - F.Left) * 0.7, (F.Top + F.Bottom) / 2};
    QCOMPARE(D->DControlAtPos(Inside), static_cast<TDiagramControl*>(First));
    const QStringList Memo = W.Memo1->toPlainText().split('\n');
    QTest::mouseClick(D, Qt::LeftButton, {}, R.At(Inside));
    QTest::mouseDClick(D, Qt::LeftButton, {}, R.At(Inside));
    QTest::mouseRelease(D, Qt::LeftButton, {}, R.At(Inside));
    Idle();
    QCOMPARE(
        W.Memo1->toPlainText().split('\n').mid(Memo.size()),
        (QStringList{"DiagramBlock2 links:", "--> (DiagramLine1) --> DiagramBlock3",
                     "--> (DiagramLine2) --> DiagramBlock3", "--> (DiagramLine4) --> DiagramBlock3",
                     "--> (DiagramLine3) --> DiagramBlock3", "---"}));

    // The delete button removes the selected block; its lines stay, released.
    QVERIFY(First->Selected());
    QCOMPARE(D->SelectedCount(), 1);
    QPointer<QObject> Watch(D);
    R.Click("Delete");
    QCOMPARE(W.AnchorBlock(), nullptr);
    QCOMPARE(D->BlockCount(), 2);
    QCOMPARE(D->LinkCount(), 4);
    QCOMPARE(Line->SourceLinkPoint()->Anchor(), nullptr);
    QCOMPARE(Line->TargetLinkPoint()->AnchorLink(), To);
    QVERIFY(!R.Button("Delete")->isEnabled());
  }
};

QTEST_MAIN(TestMainInsert)
#include "tst_maininsert.moc"
