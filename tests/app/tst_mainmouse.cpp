// The main window driven with the mouse. Its source is compiled into this test.
#include "app/fMain.cpp"

#include "model/StretchHandles.h"

#include <QtTest>

namespace {

QStringList MemoLines(const TForm1& W) {
  return W.Memo1->toPlainText().split('\n');
}

QPoint WidgetPixel(TdgDiagram* D, TDot P) {
  const TDot C = D->ClientToCanvas(P);
  return QPoint(qRound(C.X), qRound(C.Y)) + D->ClientOrigin();
}

// Press, release, double click and release, as the window system sends them.
void DoubleClick(QWidget* W, QPoint P) {
  QTest::mouseClick(W, Qt::LeftButton, {}, P);
  QTest::mouseDClick(W, Qt::LeftButton, {}, P);
  QTest::mouseRelease(W, Qt::LeftButton, {}, P);
}

}  // namespace

class TestMainMouse : public QObject {
  Q_OBJECT
 private slots:
  void doubleClickOnBlockReports() {
    TForm1 W;
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    QTest::mouseClick(W.Button1, Qt::LeftButton);
    TdgDiagram* D = W.dgDiagram1;
    TDiagramBlock* First = W.AnchorBlock();
    QVERIFY(First);
    const TSquare R = First->BoundsRect();
    // Inside the first block, clear of the lines that leave it.
    const TDot P{R.Left + (R.Right - R.Left) * 0.7, (R.Top + R.Bottom) / 2};
    QCOMPARE(D->DControlAtPos(P), First);
    const QStringList Before = MemoLines(W);
    DoubleClick(D, WidgetPixel(D, P));
    QCOMPARE(MemoLines(W).mid(Before.size()),
             (QStringList{"DiagramBlock1 links:", "--> (DiagramLine1) --> DiagramBlock2",
                          "--> (DiagramLine2) --> DiagramBlock2",
                          "--> (DiagramLine3) --> DiagramBlock2", "---"}));
    QCOMPARE(MemoLines(W).mid(0, Before.size()), Before);
    // The first click selected the block; nothing moved.
    QVERIFY(First->Selected());
    QCOMPARE(First->BoundsRect(), R);
    QCOMPARE(D->MouseState(), msBrowsing);
  }

  void doubleClickOnLineWritesNothing() {
    TForm1 W;
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    QTest::mouseClick(W.Button1, Qt::LeftButton);
    TdgDiagram* D = W.dgDiagram1;
    TCustomDiagramLine* Line = D->Links(1);
    const TDot A = Line->SourceHandle()->DiagramPoint();
    const TDot B = Line->TargetHandle()->DiagramPoint();
    const TDot Mid{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
    QCOMPARE(D->DControlAtPos(Mid), static_cast<TDiagramControl*>(Line));
    int LineDblClicks = 0;
    // The window's handler stays in place behind a counting one.
    const TDControlEvent Window = D->OnDControlDblClick;
    D->OnDControlDblClick = [&](TPersistent* S, TDiagramControl* C) {
      if (C == Line) ++LineDblClicks;
      Window(S, C);
    };
    const QString Before = W.Memo1->toPlainText();
    DoubleClick(D, WidgetPixel(D, Mid));
    QCOMPARE(LineDblClicks, 1);
    QCOMPARE(W.Memo1->toPlainText(), Before);
  }
};

QTEST_MAIN(TestMainMouse)
#include "tst_mainmouse.moc"
