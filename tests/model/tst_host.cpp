// Blocks and lines placed in a host that is neither an editor nor a widget.
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramHost.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "platform/Graphics.h"

#include <QtTest>
#include <memory>

namespace {

// Records what the controls ask of it, one line per call that changes something.
class TRecordingHost : public IDiagramHost {
 public:
  // Every host call that changes something appends one entry here, in call order; tests either
  // filter it by prefix or count exact entries, so the wording of each entry is what they match
  // against.
  QStringList Calls;
  // Reported by IsUpdatingPos; movingReachesTheHost turns it on to check that the extent
  // recalculation waits for the end of a position update.
  bool UpdatingPos = false;
  // Handed out by Font(); controlsTakeTheHostsFont sets its size to 17 and expects a block joining
  // this host to report that size.
  TFont HostFont;

  // Counts entries equal to the whole string, so "geometry A" is not also counted for a control
  // whose name merely starts with A.
  int Count(const QString& ACall) const { return int(Calls.count(ACall)); }

  // No diagram and no parent component: a control placed here has a host, yet its Diagram() stays
  // null, as joiningTellsTheHost checks.
  TdgDiagram* Diagram() override { return nullptr; }
  TComponent* ParentComponent() override { return nullptr; }

  void AddDControl(TDiagramControl* C) override { Log("add", C); }
  void RemoveDControl(TDiagramControl* C) override { Log("remove", C); }
  void InsertBlock(TCustomDiagramBlock* B) override { Log("insert block", B); }
  void ExtractBlock(TCustomDiagramBlock* B) override { Log("extract block", B); }
  void InsertLink(TCustomDiagramLine* L) override { Log("insert link", L); }
  void ExtractLink(TCustomDiagramLine* L) override { Log("extract link", L); }
  int DControlCount() const override { return 0; }
  TDiagramControl* DControls(int) const override { return nullptr; }
  int SelectedCount(TDiagramControlFilter) const override { return 0; }
  TDiagramControl* Selecteds(int) const override { return nullptr; }
  void BeginUpdateSel() override { Calls << "begin update sel"; }
  void EndUpdateSel() override { Calls << "end update sel"; }

  void Redraw() override { Calls << "redraw"; }
  void Modified() override { Calls << "modified"; }
  void RecalcExtent() override { Calls << "recalc extent"; }
  void ControlGeometryChanged(TDiagramControl* C) override { Log("geometry", C); }
  void ControlSelectionChanged(TDiagramControl* C, bool) override { Log("selection", C); }
  void ControlCursorModeChanged(TDiagramControl* C, bool) override { Log("cursor mode", C); }
  void BringToFront(TDiagramControl*) override {}
  void SendToBack(TDiagramControl*) override {}
  void MakeControlVisible(TDiagramControl*) override {}
  bool IsUpdatingPos() const override { return UpdatingPos; }
  void BeginUpdatePos() override { Calls << "begin update pos"; }
  void EndUpdatePos() override { Calls << "end update pos"; }
  bool IsInternalUpdating() const override { return false; }

  // Identity conversions and unit ratios make client, canvas and diagram coordinates coincide, so
  // expected positions such as (110, 70) need no scaling.
  TDot ClientToCanvas(TDot P) const override { return P; }
  TDot CanvasToClient(TDot P) const override { return P; }
  double ScreenDPIRatio() const override { return 1; }
  double ZoomRatio() const override { return 1; }
  float PrintConvY() const override { return 1; }
  double AdjustRatioY() const override { return 1; }
  TPaintStyle PaintStyle() const override { return psScreen; }

  TDiagramDesignMode DesignMode() const override { return ddmEditable; }
  TDiagramHandlesStyle HandlesStyle() const override { return hsClassic; }
  TDiagramSelectionMode SelectionMode() const override { return slmMultiple; }
  bool UsesSelectionFrame() const override { return false; }
  TDgrGraphicLib GraphicLib() const override { return dglGDI; }
  bool ShowLinkPoints() const override { return true; }
  bool ShowCrossIndicators() const override { return false; }
  bool FixedSideLines() const override { return false; }
  bool AutomaticNodes() const override { return false; }
  bool ShowHint() const override { return false; }
  TFont* Font() const override { return const_cast<TFont*>(&HostFont); }
  TTextCell* EditingCell() const override { return nullptr; }

  bool LayerActive(int ALayer) const override { return ALayer == 0; }
  TDiagramLayer* FindLayer(const QString&) const override { return nullptr; }
  bool OwnsLayer(const TDiagramLayer*) const override { return false; }
  bool LayerVisible(const TDiagramLayer*) const override { return true; }
  bool LayerEditable(const TDiagramLayer*) const override { return true; }
  QString LayerName(const TDiagramLayer*) const override { return {}; }

  bool HasLinkPointHook() const override { return false; }
  bool DoDrawLinkPoint(TCanvas*, TLinkPoint*, TPoint) override { return false; }
  void DoBlockPaintEvent(TBlockPaintEvent, TCustomDiagramBlock*, const TDiagramDrawInfo&,
                         const TDiagramDrawBlockInfo&, bool&) override {}
  TDotArray GetSurroundPts(TCustomDiagramBlock*) const override { return {}; }
  void SetClipRegion(TCanvas*, const QRegion&) override {}
  void ResetClipRegion(TCanvas*) override {}

  // Entries read "link added <control> <line>.<index>"; in the fixture the source end has index 0
  // and the target end index 1.
  void DoLinkAdded(TDiagramControl* C, TCustomDiagramLine* L, TLinkPoint* P) override {
    Calls << QString("link added %1 %2.%3").arg(C->Name(), L->Name()).arg(P->Index());
  }
  void DoLinkRemoved(TDiagramControl* C, TCustomDiagramLine* L, TLinkPoint* P) override {
    Calls << QString("link removed %1 %2.%3").arg(C->Name(), L->Name()).arg(P->Index());
  }

 private:
  void Log(const char* AWhat, const TComponent* C) {
    Calls << QString("%1 %2").arg(AWhat, C->Name());
  }
};

// Two blocks joined by one line in the recording host: the source end on A's
// point 0 at (100, 50), the target end on B's point 0 at (300, 50).
struct TLinked {
  // Declared before Window, so it is destroyed after Window; members are destroyed in reverse
  // order of declaration.
  TRecordingHost Host;
  TComponent Window{nullptr};
  TDiagramBlock* A = new TDiagramBlock(&Window);
  TDiagramBlock* B = new TDiagramBlock(&Window);
  TDiagramLine* L = new TDiagramLine(&Window);
  TLinked() {
    A->SetName("A");
    B->SetName("B");
    L->SetName("L");
    A->SetBoundsRect({0, 0, 100, 100});
    A->LinkPoints()->Add(100, 50);
    B->SetBoundsRect({300, 0, 400, 100});
    B->LinkPoints()->Add(0, 50);
    // Each control joins in turn, logging an insert entry and then an add entry, in the order
    // joiningTellsTheHost expects.
    A->SetHost(&Host);
    B->SetHost(&Host);
    L->SetHost(&Host);
    // Both ends are anchored only after all three controls have joined, so the link added entries
    // come after add L.
    L->SourceLinkPoint()->SetAnchorLink(A->LinkPoints()->Items(0));
    L->TargetLinkPoint()->SetAnchorLink(B->LinkPoints()->Items(0));
  }
  // Before Window: the controls leave the host while it still exists.
  ~TLinked() {
    delete L;
    delete B;
    delete A;
  }
};

}  // namespace

class TestHost : public QObject {
  Q_OBJECT
 private slots:
  // Checks the order of the insert, add and link entries produced while building the fixture;
  // geometry, modified and redraw entries are filtered out and not checked here.
  void joiningTellsTheHost() {
    TLinked F;
    QCOMPARE(F.A->Host(), &F.Host);
    // The host is no editor.
    QCOMPARE(F.A->Diagram(), nullptr);
    QVERIFY(F.A->IsVisible());
    const QStringList Expected{"insert block A", "add A", "insert block B",   "add B",
                               "insert link L",  "add L", "link added A L.0", "link added B L.1"};
    QStringList Seen;
    for (const QString& C : F.Host.Calls)
      if (C.startsWith("insert") || C.startsWith("add") || C.startsWith("link")) Seen << C;
    QCOMPARE(Seen, Expected);
  }

  void controlsTakeTheHostsFont() {
    TRecordingHost Host;
    Host.HostFont.SetSize(17);
    TComponent Window(nullptr);
    auto* A = new TDiagramBlock(&Window);
    A->SetHost(&Host);
    QCOMPARE(A->Font()->Size(), 17);
    delete A;
  }

  // A moved block re-indexes itself and the line that follows it; the extent
  // waits for the end of a position update.
  void movingReachesTheHost_data() {
    QTest::addColumn<bool>("UpdatingPos");
    QTest::newRow("alone") << false;
    QTest::newRow("in a position update") << true;
  }
  // Moving A by (10, 20) takes its point from (100, 50) to (110, 70); the line's source handle and
  // first point must land there, while B, which did not move, gets no geometry entry.
  void movingReachesTheHost() {
    QFETCH(bool, UpdatingPos);
    TLinked F;
    // Drops the construction entries so the counts below see only what the move caused.
    F.Host.Calls.clear();
    F.Host.UpdatingPos = UpdatingPos;
    F.A->MoveBy(10, 20);
    QCOMPARE(F.L->SourceHandle()->OrPoint(), MakeDot(110, 70));
    QCOMPARE(F.L->Points().front(), MakeDot(110, 70));
    QVERIFY(F.Host.Count("geometry A") > 0);
    QVERIFY(F.Host.Count("geometry L") > 0);
    QCOMPARE(F.Host.Count("geometry B"), 0);
    QVERIFY(F.Host.Count("modified") > 0);
    // One extent recalculation when moving alone, none while the host reports a position update in
    // progress.
    QCOMPARE(F.Host.Count("recalc extent"), UpdatingPos ? 0 : 1);
    QVERIFY(F.Host.Count("redraw") > 0);
  }

  void leavingReleasesTheEnds_data() {
    QTest::addColumn<bool>("Destroy");
    QTest::newRow("leaves the host") << false;
    QTest::newRow("destroyed") << true;
  }
  // A either leaves the host or is deleted; in both cases the host sees it extracted and removed,
  // and only the line end anchored to A is let go.
  void leavingReleasesTheEnds() {
    QFETCH(bool, Destroy);
    TLinked F;
    F.Host.Calls.clear();
    if (Destroy) {
      delete F.A;
      // The fixture's destructor deletes A, so a fresh block takes its place and the freed one is
      // not deleted a second time.
      F.A = new TDiagramBlock(&F.Window);
    } else {
      F.A->SetHost(nullptr);
      QCOMPARE(F.A->Host(), nullptr);
    }
    QStringList Seen;
    for (const QString& C : F.Host.Calls)
      if (!C.startsWith("geometry") && C != "redraw" && C != "modified") Seen << C;
    // The block has left the host when its anchored ends are released.
    QCOMPARE(Seen, (QStringList{"extract block A", "remove A"}));
    // No link removed entry reaches the host in either case; the source end is left with no anchor
    // while the target end keeps B's point 0.
    QCOMPARE(F.L->SourceLinkPoint()->AnchorLink(), nullptr);
    QCOMPARE(F.L->TargetLinkPoint()->AnchorLink(), F.B->LinkPoints()->Items(0));
  }
};

QTEST_MAIN(TestHost)
#include "tst_host.moc"
