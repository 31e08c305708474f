// Every control class a user can place, in one diagram: saved, loaded and
// saved again, the bytes are the same, in both stream forms.
#include "editor/dgDiagram.h"
#include "model/BlockSettings.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/PolygonBlock.h"
#include "model/StretchHandles.h"
#include "persistence/DiagramSnapshot.h"
#include "toolbar/ControlRegistry.h"

#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(TStreamForm)

namespace {

struct TWindow {
  std::unique_ptr<TComponent> Form = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;
  TWindow() {
    Form->SetName("Form1");
    Diagram = new TdgDiagram(Form.get());
    Diagram->SetName("dgDiagram1");
  }
};

// One control of every registered class, spread over a grid, with settings
// off their defaults so that they are written; lines run between blocks.
QStringList Populate(TWindow& W) {
  QStringList Classes;
  TRegDControls* R = DControlRegistry();
  std::vector<TCustomDiagramBlock*> Blocks;
  for (int I = 0; I < R->Count(); ++I) {
    const TClassInfo* C = R->Items(I)->DControlClass();
    auto* Control = dynamic_cast<TDiagramControl*>(C->CreateComponent(W.Form.get()));
    if (!Control) continue;
    Classes << C->Name;
    const double X = 20 + (I % 5) * 150, Y = 20 + (I / 5) * 120;
    if (auto* P = dynamic_cast<TCustomPolygonBlock*>(Control))
      P->Polygon()->SetPoints({{X, Y}, {X + 90.5, Y + 10}, {X + 60, Y + 80.25}, {X + 5, Y + 50}});
    if (auto* B = dynamic_cast<TCustomDiagramBlock*>(Control)) {
      if (!dynamic_cast<TCustomPolygonBlock*>(Control)) B->SetBoundsRect({X, Y, X + 100, Y + 60});
      B->SetAngle(I % 3 == 0 ? 15 : 0);
      B->Shadow()->SetVisible(true);
      B->Shadow()->SetTransparency(30);
      B->Gradient()->SetVisible(I % 2 == 0);
      B->SetTransparency(I % 4 * 10);
      Blocks.push_back(B);
    }
    if (auto* L = dynamic_cast<TCustomDiagramLine*>(Control)) {
      L->Handles()->BeginUpdate();
      L->Handles()->Clear();
      L->Handles()->Add(X, Y, crSizeNWSE, 0, hsSize);
      L->Handles()->Add(X + 100, Y + 70, crSizeNWSE, 0, hsSize);
      L->Handles()->EndUpdate();
    }
    Control->SetDiagram(W.Diagram);
  }
  // Two connections between blocks of different classes.
  auto* Link = [&]() -> TDiagramLine* {
    auto* L = new TDiagramLine(W.Form.get());
    L->SetDiagram(W.Diagram);
    return L;
  }();
  // Flowchart symbols keep their own link points and do not store added ones:
  // the ends go to a plain block and to the polygon.
  TCustomDiagramBlock* Polygon = nullptr;
  for (TCustomDiagramBlock* B : Blocks)
    if (dynamic_cast<TCustomPolygonBlock*>(B)) Polygon = B;
  if (!Blocks.empty() && Polygon) {
    TLinkPoint* A = Blocks.front()->LinkPoints()->Add(100, 50);
    TLinkPoint* B = Polygon->LinkPoints()->Add(0, 50);
    Link->SourceLinkPoint()->SetAnchorLink(A);
    Link->TargetLinkPoint()->SetAnchorLink(B);
  }
  return Classes;
}

}  // namespace

class TestBlockStreams : public QObject {
  Q_OBJECT

 private slots:
  void everyClassRoundTrips_data() {
    QTest::addColumn<TStreamForm>("Form");
    QTest::newRow("text") << TStreamForm::sfText;
    QTest::newRow("binary") << TStreamForm::sfBinary;
  }
  void everyClassRoundTrips() {
    QFETCH(TStreamForm, Form);
    TWindow Source;
    const QStringList Classes = Populate(Source);
    QVERIFY(Classes.contains("TPolygonBlock"));
    QVERIFY(Classes.contains("TTextBlock"));
    QVERIFY(Classes.contains("TDatabaseBlock"));
    const QByteArray First = DiagramSnapshot(Source.Diagram, Form);

    TWindow Copy;
    ReadDiagramSnapshot(Copy.Diagram, First, Form);
    QCOMPARE(Copy.Diagram->DControlCount(), Source.Diagram->DControlCount());
    for (int I = 0; I < Copy.Diagram->DControlCount(); ++I)
      QCOMPARE(Copy.Diagram->DControls(I)->ClassName(), Source.Diagram->DControls(I)->ClassName());
    const QByteArray Second = DiagramSnapshot(Copy.Diagram, Form);
    if (Second != First && Form == TStreamForm::sfText) {
      // Show the first line that differs.
      const QList<QByteArray> A = First.split('\n'), B = Second.split('\n');
      for (int I = 0; I < std::min(A.size(), B.size()); ++I)
        QVERIFY2(
            A[I] == B[I],
            qPrintable(QString("line %1: %2 / %3").arg(I + 1).arg(QString(A[I]), QString(B[I]))));
    }
    QCOMPARE(Second, First);
    // The connections came along.
    auto* L = dynamic_cast<TCustomDiagramLine*>(
        Copy.Diagram->DControls(Copy.Diagram->DControlCount() - 1));
    QVERIFY(L);
    QVERIFY(L->SourceLinkPoint()->AnchorLink());
    QVERIFY(L->TargetLinkPoint()->AnchorLink());
  }
};

QTEST_MAIN(TestBlockStreams)
#include "tst_blockstreams.moc"
