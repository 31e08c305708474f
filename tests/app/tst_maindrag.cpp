// The main window's sample dragged, resized and moved with the keyboard as a
// person would: the mouse and the keys go to the editor widget.
#include "app/fMain.cpp"

#include "editor/SnapGrid.h"
#include "toolbar/DiagramToolBar.h"
#include "model/StretchHandles.h"

#include <QToolButton>
#include <QtTest>

namespace {

QPoint WidgetPixel(TdgDiagram* D, TDot P) {
  const TDot C = D->ClientToCanvas(P);
  return QPoint(qRound(C.X), qRound(C.Y)) + D->ClientOrigin();
}

void DragBy(TdgDiagram* D, QPoint From, QPoint By) {
  QTest::mousePress(D, Qt::LeftButton, {}, From);
  for (const QPoint& P : {From + By / 2, From + By}) {
    QMouseEvent E(QEvent::MouseMove, QPointF(P), QPointF(D->mapToGlobal(P)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(D, &E);
  }
  QTest::mouseRelease(D, Qt::LeftButton, {}, From + By);
}

bool Near(TDot A, TDot B) {
  return std::fabs(A.X - B.X) < 1e-6 && std::fabs(A.Y - B.Y) < 1e-6;
}

}  // namespace

class TestMainDrag : public QObject {
  Q_OBJECT
 private slots:
  void sampleDraggedResizedAndMovedByKeys() {
    TForm1 W;
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    QTest::mouseClick(W.Button1, Qt::LeftButton);
    TdgDiagram* D = W.dgDiagram1;
    TDiagramBlock* First = W.AnchorBlock();
    TDiagramBlock* Second = W.CleanBlock();
    QVERIFY(First && Second);
    const double F = D->ScreenDPIRatio() * D->ZoomRatio();

    // The second block dragged by its lower left, clear of the lines: it
    // moves, and the three lines follow it with their ends on its points.
    const TSquare R = Second->BoundsRect();
    const TDot Grip{R.Left + R.Width() * 0.1, R.Top + R.Height() * 0.9};
    QCOMPARE(D->DControlAtPos(Grip), Second);
    DragBy(D, WidgetPixel(D, Grip), QPoint(qRound(30 * F), qRound(20 * F)));
    const TDot Moved = D->SnapDeltaPoint({qRound(30 * F) / F, qRound(20 * F) / F});
    QVERIFY(Moved.X != 0);
    QCOMPARE(Second->BoundsRect(), OffsetSquare(R, Moved));
    int Following = 0;
    for (int I = 0; I < D->LinkCount(); ++I) {
      TCustomDiagramLine* L = D->Links(I);
      TLinkPoint* End = L->TargetLinkPoint()->AnchorLink();
      QVERIFY(End && End->DControl() == Second);
      QVERIFY(Near(L->TargetHandle()->DiagramPoint(), End->DiagramPoint()));
      ++Following;
    }
    QCOMPARE(Following, 3);
    QVERIFY(Second->Selected());

    // Its lower right corner handle resizes it.
    const TSquare Before = Second->BoundsRect();
    TStretchHandle* Corner = Second->Handles()->FindByData(5);
    QVERIFY(Corner);
    DragBy(D, WidgetPixel(D, Corner->DiagramPoint()), QPoint(qRound(20 * F), qRound(10 * F)));
    QCOMPARE(Second->Left(), Before.Left);
    QCOMPARE(Second->Top(), Before.Top);
    QVERIFY(Second->Width() > Before.Width());
    QVERIFY(Second->Height() > Before.Height());

    // Shift-click adds the first block; Ctrl+Right moves both.
    const TSquare A = First->BoundsRect();
    const TDot OnFirst{A.Left + A.Width() * 0.7, (A.Top + A.Bottom) / 2};
    QCOMPARE(D->DControlAtPos(OnFirst), First);
    QTest::mouseClick(D, Qt::LeftButton, Qt::ShiftModifier, WidgetPixel(D, OnFirst));
    QCOMPARE(D->SelectedCount(), 2);
    const TSquare FirstBefore = First->BoundsRect(), SecondBefore = Second->BoundsRect();
    const double Step = D->SnapGrid()->Active() ? D->SnapGrid()->SizeX() : 1;
    QTest::keyClick(D, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(First->BoundsRect(), OffsetSquare(FirstBefore, TDot{Step, 0}));
    QCOMPARE(Second->BoundsRect(), OffsetSquare(SecondBefore, TDot{Step, 0}));

    // A Ctrl-click takes the second block alone (a plain one would keep the
    // selection for a drag); Up selects the first, which lies above it.
    const TSquare S = Second->BoundsRect();
    const TDot OnSecond{S.Left + S.Width() * 0.1, S.Top + S.Height() * 0.9};
    QTest::mouseClick(D, Qt::LeftButton, Qt::ControlModifier, WidgetPixel(D, OnSecond));
    QCOMPARE(D->SelectedCount(), 1);
    QVERIFY(Second->Selected());
    QTest::keyClick(D, Qt::Key_Up);
    QCOMPARE(D->SelectedCount(), 1);
    QVERIFY(First->Selected());

    // Shift-click adds the second again; the toolbar's delete button removes
    // both. The lines attached to them stay, their ends released.
    QTest::mouseClick(D, Qt::LeftButton, Qt::ShiftModifier, WidgetPixel(D, OnSecond));
    QCOMPARE(D->SelectedCount(), 2);
    const int Lines = D->LinkCount();
    QToolButton* Delete = nullptr;
    for (int I = 0; I < W.DiagramToolBar1->ButtonCount(); ++I)
      if (W.DiagramToolBar1->ButtonAt(I)->objectName() == "Delete")
        Delete = W.DiagramToolBar1->ButtonAt(I);
    QVERIFY(Delete);
    // The actions update when the event loop waits for events.
    QEventLoop Loop;
    QTimer::singleShot(20, &Loop, &QEventLoop::quit);
    Loop.exec();
    QVERIFY(Delete->isEnabled());
    QTest::mouseClick(Delete, Qt::LeftButton);
    QCOMPARE(D->BlockCount(), 0);
    QCOMPARE(W.AnchorBlock(), nullptr);
    QCOMPARE(W.CleanBlock(), nullptr);
    QCOMPARE(D->LinkCount(), Lines);
    for (int I = 0; I < D->LinkCount(); ++I) {
      QCOMPARE(D->Links(I)->SourceLinkPoint()->Anchor(), nullptr);
      QCOMPARE(D->Links(I)->TargetLinkPoint()->Anchor(), nullptr);
    }
  }
};

QTEST_MAIN(TestMainDrag)
#include "tst_maindrag.moc"
