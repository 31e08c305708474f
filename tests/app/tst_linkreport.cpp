// The main window belongs to the program, not to the library: its source is
// compiled into this test.
#include "app/fMain.cpp"

#include "model/StretchHandles.h"

#include <QtTest>
#include <functional>
#include <memory>

namespace {

// One entry per memo line, split on '\n'.
QStringList MemoLines(const TForm1& W) {
  return W.Memo1->toPlainText().split('\n');
}

// The memo lines that reporting ABlock appends.
QStringList Report(TForm1& W, TDiagramControl* ABlock) {
  // Counts the lines first, then runs the double-click handler as the diagram would, and returns
  // only the lines it added.
  const int Before = MemoLines(W).size();
  W.dgDiagram1->OnDControlDblClick(W.dgDiagram1, ABlock);
  return MemoLines(W).mid(Before);
}

TDiagramControl* Control(TForm1& W, const QString& AName) {
  return W.dgDiagram1->FindDControl(AName);
}

// Each report has a header, one line per attached line with "-->" for lines leaving the block and
// "<--" for lines arriving, and a closing "---".
const QStringList FirstBlockReport = {
    "DiagramBlock1 links:", "--> (DiagramLine1) --> DiagramBlock2",
    "--> (DiagramLine2) --> DiagramBlock2", "--> (DiagramLine3) --> DiagramBlock2", "---"};
const QStringList SecondBlockReport = {
    "DiagramBlock2 links:", "<-- (DiagramLine1) <-- DiagramBlock1",
    "<-- (DiagramLine2) <-- DiagramBlock1", "<-- (DiagramLine3) <-- DiagramBlock1", "---"};

}  // namespace

class TestLinkReport : public QObject {
  Q_OBJECT
 private slots:
  void sampleReport_data() {
    QTest::addColumn<QStringList>("Buttons");
    QTest::addColumn<QString>("Block");
    QTest::addColumn<QStringList>("Expected");
    QTest::newRow("first block") << QStringList{"create"} << "DiagramBlock1" << FirstBlockReport;
    QTest::newRow("second block") << QStringList{"create"} << "DiagramBlock2" << SecondBlockReport;
    QTest::newRow("after hiding") << QStringList{"create", "hide"} << "DiagramBlock2"
                                  << SecondBlockReport;
    QTest::newRow("after freeing")
        << QStringList{"create", "free"} << "DiagramBlock2" << SecondBlockReport;
    QTest::newRow("after freeing, first block")
        << QStringList{"create", "free"} << "DiagramBlock1" << FirstBlockReport;
    QTest::newRow("second sample")
        << QStringList{"create", "create"} << "DiagramBlock3"
        << QStringList{"DiagramBlock3 links:", "--> (DiagramLine4) --> DiagramBlock4",
                       "--> (DiagramLine5) --> DiagramBlock4",
                       "--> (DiagramLine6) --> DiagramBlock4", "---"};
    QTest::newRow("second sample, freed")
        << QStringList{"create", "create", "free"} << "DiagramBlock4"
        << QStringList{"DiagramBlock4 links:", "<-- (DiagramLine4) <-- DiagramBlock3",
                       "<-- (DiagramLine5) <-- DiagramBlock3",
                       "<-- (DiagramLine6) <-- DiagramBlock3", "---"};
    QTest::newRow("first sample after the second")
        << QStringList{"create", "create", "free"} << "DiagramBlock2" << SecondBlockReport;
  }
  void sampleReport() {
    QFETCH(QStringList, Buttons);
    QFETCH(QString, Block);
    QFETCH(QStringList, Expected);
    TForm1 W;
    for (const QString& B : Buttons) {
      if (B == "create") W.Button1->click();
      if (B == "hide") W.Button2->click();
      if (B == "free") W.Button3->click();
    }
    TDiagramControl* C = Control(W, Block);
    QVERIFY(C);
    QCOMPARE(Report(W, C), Expected);
  }

  void sampleIsLabelled() {
    TForm1 W;
    W.Button1->click();
    const int Wd = W.dgDiagram1->Width(), Ht = W.dgDiagram1->Height();
    TDiagramBlock* A = W.AnchorBlock();
    TDiagramBlock* B = W.CleanBlock();
    QVERIFY(A && B);
    QCOMPARE(A->Name(), QString("DiagramBlock1"));
    QCOMPARE(A->DefaultTextCell()->Text(), QString("DiagramBlock1"));
    QCOMPARE(B->DefaultTextCell()->Text(), QString("DiagramBlock2"));
    // Bounds are fractions of the diagram size. For a 500 by 400 diagram, A would span 50,40 to
    // 450,80 and B 150,120 to 350,280.
    QCOMPARE(A->BoundsRect(), MakeSquare(Wd * 0.1, Ht * 0.1, Wd * 0.9, Ht * 0.2));
    QCOMPARE(B->BoundsRect(), MakeSquare(Wd * 0.3, Ht * 0.3, Wd * 0.7, Ht * 0.7));
    QCOMPARE(W.dgDiagram1->LinkCount(), 3);
    for (int I = 0; I < 3; ++I) {
      TCustomDiagramLine* L = W.dgDiagram1->Links(I);
      QCOMPARE(L->Name(), QString("DiagramLine%1").arg(I + 1));
      QCOMPARE(L->TextCells()->Items(0)->Text(), L->Name());
      QCOMPARE(L->TargetArrow()->Shape(), asSolidArrow);
      QCOMPARE(L->SourceLinkPoint()->AnchorLink(), A->LinkPoints()->Items(I));
      QCOMPARE(L->TargetLinkPoint()->AnchorLink(), B->LinkPoints()->Items(2 * I));
      // The ends sit on their points.
      QCOMPARE(L->SourceHandle()->OrPoint(), A->LinkPoints()->Items(I)->DiagramPoint());
      QCOMPARE(L->TargetHandle()->OrPoint(), B->LinkPoints()->Items(2 * I)->DiagramPoint());
    }
    // A second sample replaces both references.
    W.Button1->click();
    QCOMPARE(W.AnchorBlock()->Name(), QString("DiagramBlock3"));
    QCOMPARE(W.CleanBlock()->Name(), QString("DiagramBlock4"));
    QCOMPARE(W.dgDiagram1->LinkCount(), 6);
  }

  void hidingKeepsPointsButHidesTheUnused() {
    TForm1 W;
    W.Button1->click();
    W.Button2->click();
    TLinkPoints* P = W.CleanBlock()->LinkPoints();
    QCOMPARE(P->Count(), 6);
    // All six points stay, and only the even ones, which the lines use, remain visible.
    for (int I = 0; I < 6; ++I) QCOMPARE(P->Items(I)->Visible(), I % 2 == 0);
  }

  void freeingKeepsEveryEndOnItsPoint() {
    TForm1 W;
    W.Button1->click();
    W.Button3->click();
    TLinkPoints* P = W.CleanBlock()->LinkPoints();
    QCOMPARE(P->Count(), 3);
    for (int I = 0; I < 3; ++I) {
      // Three points remain, at (15,15), (45,45) and (75,75), each still holding line I's target
      // as its first anchored item.
      QCOMPARE(P->Items(I)->OrPoint(), MakeDot(15 + 30 * I, 15 + 30 * I));
      TCustomDiagramLine* L = W.dgDiagram1->Links(I);
      QCOMPARE(L->TargetLinkPoint()->AnchorLink(), P->Items(I));
      QCOMPARE(P->Items(I)->GetAnchoredItem(0), L->TargetLinkPoint());
    }
    // The ends still follow the block.
    W.CleanBlock()->MoveBy(10, 0);
    for (int I = 0; I < 3; ++I)
      QCOMPARE(W.dgDiagram1->Links(I)->TargetHandle()->OrPoint(), P->Items(I)->DiagramPoint());
  }

  void linesFollowTheSample() {
    TForm1 W;
    W.Button1->click();
    TDiagramBlock* A = W.AnchorBlock();
    A->MoveBy(5, 7);
    A->SetHeight(A->Height() * 2);
    A->SetAngle(30);
    for (int I = 0; I < 3; ++I) {
      const TDot End = W.dgDiagram1->Links(I)->SourceHandle()->OrPoint();
      const TDot Point = A->LinkPoints()->Items(I)->DiagramPoint();
      // After a move, a resize and a rotation the source ends still match their points within
      // 1e-9.
      QVERIFY(std::abs(End.X - Point.X) < 1e-9 && std::abs(End.Y - Point.Y) < 1e-9);
    }
  }

  void cleanUpBeforeTheSampleDoesNothing() {
    TForm1 W;
    const QStringList Before = MemoLines(W);
    // Before any sample, Button2 and Button3 change neither the memo nor the controls.
    W.Button2->click();
    W.Button3->click();
    QCOMPARE(MemoLines(W), Before);
    QCOMPARE(W.dgDiagram1->DControlCount(), 0);
  }

  // The window never touches a deleted sample block.
  void cleanUpAfterTheSampleBlocksWereDeleted() {
    TForm1 W;
    W.Button1->click();
    delete W.AnchorBlock();
    delete W.CleanBlock();
    // Deleting the blocks clears the window's references to them.
    QCOMPARE(W.AnchorBlock(), static_cast<TDiagramBlock*>(nullptr));
    QCOMPARE(W.CleanBlock(), static_cast<TDiagramBlock*>(nullptr));
    W.Button2->click();
    W.Button3->click();
    QCOMPARE(W.dgDiagram1->BlockCount(), 0);
    for (int I = 0; I < W.dgDiagram1->LinkCount(); ++I) {
      TCustomDiagramLine* L = W.dgDiagram1->Links(I);
      QCOMPARE(L->SourceLinkPoint()->Anchor(), static_cast<TDiagramControl*>(nullptr));
      QCOMPARE(L->TargetLinkPoint()->Anchor(), static_cast<TDiagramControl*>(nullptr));
      // The lines left behind have no anchors, with index -1.
      QCOMPARE(L->TargetLinkPoint()->AnchorIndex(), -1);
    }
    // A new sample works again.
    W.Button1->click();
    // The new sample's clean block is named DiagramBlock2 again, since the deleted blocks released
    // their names.
    QCOMPARE(W.CleanBlock()->Name(), QString("DiagramBlock2"));
    W.Button3->click();
    QCOMPARE(W.CleanBlock()->LinkPoints()->Count(), 3);
  }

  void reportEdgeCases_data() {
    QTest::addColumn<QString>("Setup");
    QTest::addColumn<QStringList>("Expected");
    // A bare block gives only the header and "---". A line with only its target on the block shows
    // "none" as its source. A line with both ends on the block is listed twice with "-->".
    // Reporting a line adds nothing.
    QTest::newRow("no link points") << "bare" << QStringList{"DiagramBlock1 links:", "---"};
    QTest::newRow("free source") << "free source"
                                 << QStringList{"DiagramBlock1 links:",
                                                "<-- (DiagramLine1) <-- none", "---"};
    QTest::newRow("both ends on the block")
        << "loop"
        << QStringList{"DiagramBlock1 links:", "--> (DiagramLine1) --> DiagramBlock1",
                       "--> (DiagramLine1) --> DiagramBlock1", "---"};
    QTest::newRow("a line") << "line" << QStringList{};
  }
  void reportEdgeCases() {
    QFETCH(QString, Setup);
    QFETCH(QStringList, Expected);
    TForm1 W;
    // The block and the line are owned by the window, which deletes them with it.
    auto* B = new TDiagramBlock(&W);
    B->SetDiagram(W.dgDiagram1);
    TDiagramControl* Reported = B;
    if (Setup != "bare") {
      B->LinkPoints()->Add(0, 0);
      B->LinkPoints()->Add(100, 100);
      auto* L = new TDiagramLine(&W);
      L->SetDiagram(W.dgDiagram1);
      // The target always goes to the second point; only the "loop" setup also puts the source on
      // the first point.
      L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(1));
      if (Setup == "loop") L->SourceLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
      if (Setup == "line") Reported = L;
    }
    QCOMPARE(Report(W, Reported), Expected);
  }

  void insertedLineIsLabelled() {
    TForm1 W;
    auto* L = new TDiagramLine(&W);
    // The line's first text cell is deleted and the mode set to manual before insertion; the
    // checks then expect no text cells, a solid target arrow and no source arrow.
    delete L->TextCells()->Items(0);
    L->SetTextCellsMode(tmManual);
    L->SetDiagram(W.dgDiagram1);
    QCOMPARE(L->TextCells()->Count(), 0);
    QCOMPARE(L->TargetArrow()->Shape(), asSolidArrow);
    QCOMPARE(L->SourceArrow()->Shape(), asNone);
  }
};

QTEST_MAIN(TestLinkReport)
#include "tst_linkreport.moc"
