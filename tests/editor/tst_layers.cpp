/*
 * Checks named and numbered diagram layers: how layer names are made and looked up, and how a
 * control's layer decides whether it shows, can be selected and can be edited. Further checks
 * cover what happens to controls when their layer is deleted, belongs to another diagram, or is
 * replaced by saving, loading or reading text. The tests build a fresh fixture whose diagram and
 * blocks are all created with the fixture's Window as first argument. Numbered layers are checked
 * against the diagram's 64-bit active-layer mask.
 */
#include "editor/DiagramLayers.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "platform/ObjectText.h"

#include <QBuffer>

#include <QtTest>
#include <memory>

namespace {

// Shared setup: a diagram and a maker of blocks, all created with Window as first argument, and
// Window is the only object the fixture frees.
struct TFixture {
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get());

  // Creates a block and attaches it to D, or to the fixture's diagram when D is null, so a block
  // can also be placed on a second diagram.
  TDiagramBlock* Block(TdgDiagram* D = nullptr) {
    auto* B = new TDiagramBlock(Window.get());
    B->SetDiagram(D ? D : Diagram);
    return B;
  }
};

}  // namespace

class TestLayers : public QObject {
  Q_OBJECT
 private slots:
  void addNamesWithLowestFreeNumber() {
    TFixture F;
    TDiagramLayers* L = F.Diagram->Layers();
    L->Add("Layer1");
    L->Add("layer3");
    // With Layer1 and layer3 taken, an unnamed Add fills the lowest free number, Layer2, then
    // skips 3 to give Layer4; the taken check ignores case, as FindByName("LAYER3") finding the
    // second item also shows. An empty or unknown name finds nothing.
    QCOMPARE(L->Add()->LayerName(), QString("Layer2"));
    QCOMPARE(L->Add()->LayerName(), QString("Layer4"));
    QCOMPARE(L->FindByName("LAYER3"), L->Items(1));
    QCOMPARE(L->FindByName(""), nullptr);
    QCOMPARE(L->FindByName("other"), nullptr);
  }

  void controlOnLayerFollowsItsVisibility() {
    TFixture F;
    TDiagramLayer* Layer = F.Diagram->Layers()->Add("Back");
    TDiagramBlock* B = F.Block();
    // The name matches without case, and the block then reports the layer's own spelling, Back.
    B->SetLayerName("back");
    QCOMPARE(B->LayerObj(), Layer);
    QCOMPARE(B->LayerName(), QString("Back"));
    B->SetSelected(true);
    QVERIFY(B->IsVisible());
    // Hiding the layer hides the block and drops its selection, so the diagram's selected count
    // falls to zero.
    Layer->SetVisible(false);
    QVERIFY(!B->IsVisible());
    QVERIFY(!B->Selected());
    QCOMPARE(F.Diagram->SelectedCount(), 0);
    B->SetSelected(true);  // hidden controls cannot be selected
    QVERIFY(!B->Selected());
    Layer->SetVisible(true);
    QVERIFY(B->IsVisible());
  }

  void lockedLayerForbidsEditingButNotSelection() {
    TFixture F;
    TDiagramLayer* Layer = F.Diagram->Layers()->Add("Locked");
    TDiagramBlock* B = F.Block();
    B->SetLayerObj(Layer);
    // A locked layer turns off every editing permission checked here but still allows selecting
    // and copying; unlocking gives them back.
    Layer->SetEditable(false);
    QVERIFY(!B->CanMove());
    QVERIFY(!B->CanResize());
    QVERIFY(!B->CanRotate());
    QVERIFY(!B->CanMoveRotCenter());
    QVERIFY(!B->CanEdit());
    QVERIFY(!B->CanLink());
    QVERIFY(B->CanSelect());
    QVERIFY(B->CanCopy());
    Layer->SetEditable(true);
    QVERIFY(B->CanMove() && B->CanLink());
  }

  void unknownOrForeignLayersAreRefused() {
    TFixture F;
    TdgDiagram* Other = new TdgDiagram(F.Window.get());
    TDiagramLayer* Foreign = Other->Layers()->Add("X");
    F.Diagram->Layers()->Add("X");
    TDiagramBlock* B = F.Block();
    // A layer owned by another diagram is refused and leaves the block with no layer, while the
    // same name given as text resolves against the block's own diagram.
    B->SetLayerObj(Foreign);
    QCOMPARE(B->LayerObj(), nullptr);
    B->SetLayerName("X");
    QVERIFY(B->LayerObj() != nullptr);
    B->SetLayerName("nowhere");
    QCOMPARE(B->LayerObj(), nullptr);
    // Moving to another diagram drops the layer of the old one.
    B->SetLayerName("X");
    // Other also has a layer named X, yet the block is not matched to it by name after the move.
    B->SetDiagram(Other);
    QCOMPARE(B->LayerObj(), nullptr);
  }

  void destroyingLayerDetachesControls() {
    TFixture F;
    TDiagramLayer* Layer = F.Diagram->Layers()->Add("Gone");
    TDiagramBlock* A = F.Block();
    TDiagramBlock* B = F.Block();
    A->SetLayerObj(Layer);
    B->SetLayerObj(Layer);
    // Deleting the layer object clears it from every block on it, and a block without a layer can
    // move again.
    delete Layer;
    QCOMPARE(A->LayerObj(), nullptr);
    QCOMPARE(B->LayerObj(), nullptr);
    QVERIFY(A->CanMove());
    F.Diagram->Layers()->Add("Gone");  // a new layer of that name is not picked up
    QCOMPARE(A->LayerObj(), nullptr);
  }

  void deleteLayerControlsDestroysOnlyThatLayer() {
    TFixture F;
    TDiagramLayer* Layer = F.Diagram->Layers()->Add("Doomed");
    TDiagramBlock* Keep = F.Block();
    // Three blocks go on the layer and Keep on none, making four controls; deleting the layer's
    // controls leaves only Keep, and a null layer deletes nothing.
    for (int I = 0; I < 3; ++I) F.Block()->SetLayerObj(Layer);
    QCOMPARE(F.Diagram->DControlCount(), 4);
    F.Diagram->DeleteLayerControls(Layer);
    QCOMPARE(F.Diagram->DControlCount(), 1);
    QCOMPARE(F.Diagram->DControls(0), Keep);
    F.Diagram->DeleteLayerControls(nullptr);
    QCOMPARE(F.Diagram->DControlCount(), 1);
  }

  void integerLayersByBit_data() {
    QTest::addColumn<int>("Layer");
    QTest::addColumn<qint64>("Mask");
    QTest::addColumn<bool>("Shown");
    // Each row sets a block's numbered layer and the active mask; the row names tie layer 65 to
    // bit 1, as 65 modulo 64 is 1, and 63 to the top bit, the sign bit of a qint64, hence
    // INT64_MIN.
    QTest::newRow("layer 0, no bits") << 0 << qint64(0) << true;
    QTest::newRow("layer 65, bit 1") << 65 << qint64(2) << true;
    QTest::newRow("layer 65, bit 0") << 65 << qint64(1) << false;
    QTest::newRow("layer 63, top bit") << 63 << qint64(INT64_MIN) << true;
  }
  void integerLayersByBit() {
    QFETCH(int, Layer);
    QFETCH(qint64, Mask);
    QFETCH(bool, Shown);
    TFixture F;
    TDiagramBlock* B = F.Block();
    B->SetLayer(Layer);
    F.Diagram->SetActiveLayers(Mask);
    QCOMPARE(B->IsVisible(), Shown);
  }

  void activateAndDeactivate() {
    TFixture F;
    TDiagramBlock* B = F.Block();
    B->SetLayer(3);
    F.Diagram->ActivateLayer(3);
    // Activating layer 3 sets bit 3 alone, value 8; deactivating clears it back to 0 and drops the
    // selection of B, whose layer is no longer shown.
    QCOMPARE(F.Diagram->ActiveLayers(), qint64(8));
    B->SetSelected(true);
    QVERIFY(B->Selected());
    F.Diagram->DeactivateLayer(3);
    QCOMPARE(F.Diagram->ActiveLayers(), qint64(0));
    QVERIFY(!B->Selected());
  }

  void layersAndTheirControlsSurviveSaveAndLoad() {
    TFixture F;
    TDiagramLayer* Locked = F.Diagram->Layers()->Add("Locked");
    Locked->SetEditable(false);
    F.Diagram->Layers()->Add("Hidden")->SetVisible(false);
    TDiagramBlock* A = F.Block();
    TDiagramBlock* B = F.Block();
    A->SetLayerObj(Locked);
    B->SetLayerName("Hidden");
    QBuffer Buf;
    Buf.open(QIODevice::ReadWrite);
    // Save and load take the same true flag, and the buffer is rewound before a second fixture
    // reads it.
    F.Diagram->SaveToStream(&Buf, true);
    Buf.seek(0);
    TFixture G;
    G.Diagram->LoadFromStream(&Buf, true);
    TDiagramLayers* L = G.Diagram->Layers();
    QCOMPARE(L->Count(), 2);
    // Both flags survive, lookups after loading still ignore case, and controls are found again by
    // their names.
    QVERIFY(!L->FindByName("locked")->Editable());
    QVERIFY(!L->FindByName("hidden")->Visible());
    TDiagramControl* A2 = G.Diagram->FindDControl(A->Name());
    TDiagramControl* B2 = G.Diagram->FindDControl(B->Name());
    QCOMPARE(A2->LayerObj(), L->FindByName("Locked"));
    QVERIFY(!A2->CanMove() && !A2->CanEdit());
    QVERIFY(!B2->IsVisible());
  }

  void layersReadOverAttachedControlsKeepThemByName() {
    // Reading layers into a diagram replaces its layer objects; a control
    // attached meanwhile moves to the new layer of the same name.
    TFixture F;
    F.Diagram->Layers()->Add("Keep");
    F.Diagram->Layers()->Add("Drop");
    TDiagramBlock* A = F.Block();
    TDiagramBlock* B = F.Block();
    A->SetLayerName("Keep");
    B->SetLayerName("Drop");
    // The text describes a diagram with a single hidden layer named keep; reading it replaces both
    // layers, so A moves by name to the new keep layer and is hidden, while B, whose Drop layer is
    // gone, ends with none and shows.
    ComponentFromText("object TdgDiagram\r\n"
                      "  Layers = <\r\n"
                      "    item\r\n"
                      "      LayerName = 'keep'\r\n"
                      "      Visible = False\r\n"
                      "    end>\r\n"
                      "end\r\n",
                      F.Diagram);
    QCOMPARE(F.Diagram->Layers()->Count(), 1);
    QCOMPARE(A->LayerObj(), F.Diagram->Layers()->Items(0));
    QVERIFY(!A->IsVisible());
    QCOMPARE(B->LayerObj(), nullptr);
    QVERIFY(B->IsVisible());
    // Outside of loading a destroyed layer leaves no name behind.
    TDiagramLayer* Again = F.Diagram->Layers()->Add("Drop");
    QCOMPARE(B->LayerObj(), nullptr);
    B->SetLayerObj(Again);
    delete Again;
    F.Diagram->Layers()->Add("Drop");
    QCOMPARE(B->LayerObj(), nullptr);
  }
};

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
