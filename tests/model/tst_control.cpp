/*
 * Tests the diagram control base class through TTestControl, which records what the base passes to
 * it: paints, angle changes, handle changes, drawer recreations and its own detach. The groups
 * cover choosing the graphics library and the engine drawer that goes with it, painting through
 * the canvas and engine, layer-driven visibility and selection, settings that repaint, and
 * destruction. TFixture supplies a shown TCountingDiagram whose Invalidate count stands for
 * repaints. DrawerKind turns the pair of engine drawer and scratch path into one string, so every
 * library check also checks that the two match. FreezeDrawer lets a test leave a drawer made for
 * an older library in place before calling EnsureDgrDrawer.
 */
#include "editor/dgDiagram.h"
#include "model/DiagramControl.h"
#include "geometry/DiagramUtils.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "render/Direct2dClasses.h"
#include "render/GdipClasses.h"
#include "StubControl.h"

#include <QImage>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The smallest concrete control: it records what the base hands to it.
class TTestControl : public TStubControl {
 public:
  using TStubControl::TStubControl;
  // OnDetached runs after Destroying and DetachFromDiagram, so the hook sees the control already
  // out of its diagram, with TTestControl's members still alive.
  ~TTestControl() override {
    Destroying();
    DetachFromDiagram();
    if (OnDetached) OnDetached(this);
  }

  // Runs in the destructor once the control has left its diagram.
  std::function<void(TTestControl*)> OnDetached;

  // Runs inside Paint, with the info Paint received.
  std::function<void(const TDiagramDrawInfo&)> OnPaint;
  // Paint calls so far; LastInfo keeps a copy of the info passed to the latest one.
  int PaintCount = 0;
  TDiagramDrawInfo LastInfo;
  // One old and new pair per AngleChanged call, recorded before the base class handles the change.
  QList<QPair<double, double>> AngleChanges;
  // While set, diagram and library changes leave the engine drawer as it is.
  bool FreezeDrawer = false;
  // Counts every RecreateDgrDrawer call, including the ones FreezeDrawer turns into no-ops.
  int RecreateCount = 0;

  // Counts first and then passes on to the base unless frozen; the freeze lets a test keep a
  // drawer that no longer fits the library.
  void RecreateDgrDrawer() override {
    ++RecreateCount;
    if (!FreezeDrawer) TDiagramControl::RecreateDgrDrawer();
  }
  void AngleChanged(double AOldAngle, double ANewAngle) override {
    AngleChanges << qMakePair(AOldAngle, ANewAngle);
    TDiagramControl::AngleChanged(AOldAngle, ANewAngle);
  }

  // Counts HandlesChanged calls; the override does nothing else.
  int HandlesChangedCount = 0;
  // Handles that DrawHandles passes on, in order; the base's own handle drawing is not called.
  QList<TStretchHandle*> DrawnHandles;
  void HandlesChanged() override { ++HandlesChangedCount; }
  void DrawHandle(const TDiagramDrawInfo&, TStretchHandle* AHandle) override {
    DrawnHandles << AHandle;
  }
  // Records the call and then runs OnPaint; any exception thrown by OnPaint leaves Paint after the
  // record is made.
  void Paint(const TDiagramDrawInfo& AInfo) override {
    ++PaintCount;
    LastInfo = AInfo;
    if (OnPaint) OnPaint(AInfo);
  }
};

// Counts the window invalidations that Redraw asks for.
class TCountingDiagram : public TdgDiagram {
 public:
  using TdgDiagram::TdgDiagram;
  // Invalidate calls since the last reset, read as the number of repaints.
  int Invalidations = 0;

 protected:
  // Counts the request instead of invalidating the window.
  void Invalidate() override { ++Invalidations; }
};

struct TFixture {
  std::unique_ptr<TComponent> Window;
  TCountingDiagram* Diagram;

  // Window is made in the initialiser list, so it exists before the body passes it as owner.
  TFixture() : Window(std::make_unique<TComponent>(nullptr)) {
    Diagram = new TCountingDiagram(Window.get());
    Diagram->show();  // a hidden diagram asks for no repaints
  }
  // Every control takes Window as owner; passing null gives a control that belongs to no diagram.
  TTestControl* Add(TdgDiagram* D) {
    auto* C = new TTestControl(Window.get());
    C->SetDiagram(D);
    return C;
  }
  TTestControl* Add() { return Add(Diagram); }
  TTestControl* AddFree() { return Add(nullptr); }
};

// "none", "GDI+" or "Direct2D": the kind of the engine drawer, checked
// against the kind of the scratch path that comes with it.
QString DrawerKind(const TDiagramControl* C) {
  // Reads both the engine drawer and the scratch path; a drawer without a path of the same
  // library, or a path without a drawer, gets its own string, so a comparison with "GDI+" or
  // "Direct2D" also catches a mismatch.
  TDgrBlockDrawer* D = C->DgrDrawer();
  TDgrGraphicsPath* P = C->TempPath();
  if (!D) return P ? "path without drawer" : "none";
  if (dynamic_cast<TGPBlockDrawer*>(D))
    return dynamic_cast<TGdipGraphicsPath*>(P) ? "GDI+" : "GDI+ without its path";
  if (dynamic_cast<TD2DBlockDrawer*>(D))
    return dynamic_cast<TD2DGraphicsPath*>(P) ? "Direct2D" : "Direct2D without its path";
  return "unknown";
}

// Takes the drawer's canvas as a TQtCanvas and returns the paint engine it is bound to at the
// moment.
TDgrPaintEngine* AttachedEngine(const TDgrBlockDrawer* D) {
  return static_cast<TQtCanvas*>(D->Canvas())->PaintEngine();
}

// Records each notification kind the diagram sends, in the order they arrive.
struct TSub : IDiagramSubscriber {
  QList<int> Kinds;
  void DiagramNotify(uint8_t AKind) override { Kinds << AKind; }
};

// Marks a data column as unset; it differs from every TDgrGraphicLib value these tests use.
constexpr int NoLib = -1;

}  // namespace

class TestControl : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- construction

  void newControlDefaults() {
    TFixture F;
    TTestControl* C = F.AddFree();
    QCOMPARE(C->LinkPointPen()->Color(), clBlue);
    QCOMPARE(C->LinkPointPen()->Style(), psSolid);
    QCOMPARE(C->LinkPointBrush()->Color(), clBlack);
    QCOMPARE(C->LinkPointBrush()->Style(), bsSolid);
    QCOMPARE(C->LinkPointStyle(), ptCross);
    QCOMPARE(C->InsertStyle(), isInsert);
    QCOMPARE(C->PaintMode(), pmNormal);
    QCOMPARE(C->Angle(), 0.0);
    // Drawer and TempDrawer are separate objects that start with the same 100 by 100 frame, which
    // the engine drawer's source rectangle also has.
    QCOMPARE(C->Drawer()->OriginalRect(), TSquare({0, 0, 100, 100}));
    QCOMPARE(C->TempDrawer()->OriginalRect(), TSquare({0, 0, 100, 100}));
    QVERIFY(C->Drawer() != C->TempDrawer());
    QCOMPARE(C->GraphicLib(), dglGDIPlus);
    // A control made outside any diagram uses GDI+ without having chosen it itself.
    QVERIFY(!C->CustomGraphicLib());
    QCOMPARE(DrawerKind(C), QString("GDI+"));
    QCOMPARE(C->DgrDrawer()->SourceRect(), TSquare({0, 0, 100, 100}));
  }

  // ---------------------------------------------------------------- graphics library

  void drawerFollowsTheEffectiveLibrary_data() {
    QTest::addColumn<bool>("inDiagram");
    QTest::addColumn<int>("diagramLib");
    QTest::addColumn<int>("ownLib");  // NoLib: no choice of its own
    QTest::addColumn<int>("effective");
    QTest::addColumn<QString>("kind");
    // The control's own choice wins over the diagram's; without one it uses the diagram's library,
    // or GDI+ with no diagram. GDI gives no engine drawer, reported as "none".
    QTest::newRow("free, default") << false << NoLib << NoLib << int(dglGDIPlus) << "GDI+";
    QTest::newRow("free, own Direct2D")
        << false << NoLib << int(dglDirect2D) << int(dglDirect2D) << "Direct2D";
    QTest::newRow("free, own GDI") << false << NoLib << int(dglGDI) << int(dglGDI) << "none";
    QTest::newRow("diagram default") << true << NoLib << NoLib << int(dglGDIPlus) << "GDI+";
    QTest::newRow("diagram GDI") << true << int(dglGDI) << NoLib << int(dglGDI) << "none";
    QTest::newRow("diagram Direct2D")
        << true << int(dglDirect2D) << NoLib << int(dglDirect2D) << "Direct2D";
    QTest::newRow("own GDI+ over diagram Direct2D")
        << true << int(dglDirect2D) << int(dglGDIPlus) << int(dglGDIPlus) << "GDI+";
    QTest::newRow("own Direct2D over diagram GDI")
        << true << int(dglGDI) << int(dglDirect2D) << int(dglDirect2D) << "Direct2D";
    QTest::newRow("own GDI over diagram GDI+")
        << true << int(dglGDIPlus) << int(dglGDI) << int(dglGDI) << "none";
  }
  void drawerFollowsTheEffectiveLibrary() {
    QFETCH(bool, inDiagram);
    QFETCH(int, diagramLib);
    QFETCH(int, ownLib);
    QFETCH(int, effective);
    QFETCH(QString, kind);
    TFixture F;
    // The diagram's library is set before the control joins, so joining picks it up.
    if (diagramLib != NoLib) F.Diagram->SetGraphicLib(TDgrGraphicLib(diagramLib));
    TTestControl* C = inDiagram ? F.Add() : F.AddFree();
    if (ownLib != NoLib) {
      C->SetGraphicLib(TDgrGraphicLib(ownLib));
      // Every row sets a library that differs from the effective one, so each setting is marked
      // custom.
      QVERIFY(C->CustomGraphicLib());
    }
    QCOMPARE(int(C->EffectiveGraphicLib()), effective);
    QCOMPARE(DrawerKind(C), kind);
  }

  void sourceRectSurvivesRecreation() {
    TFixture F;
    TTestControl* C = F.Add();
    // The source rectangle set on the GDI+ drawer is carried over to the Direct2D drawer that the
    // library change makes.
    C->DgrDrawer()->SetSourceRect({10, 20, 30, 40});
    C->SetGraphicLib(dglDirect2D);
    QCOMPARE(DrawerKind(C), QString("Direct2D"));
    QCOMPARE(C->DgrDrawer()->SourceRect(), TSquare({10, 20, 30, 40}));
    // Without an engine drawer the classic drawer's frame is taken.
    C->Drawer()->SetOriginalRect({0, 0, 200, 50});
    C->SetGraphicLib(dglGDI);
    QCOMPARE(DrawerKind(C), QString("none"));
    C->SetGraphicLib(dglGDIPlus);
    // The new GDI+ drawer had no engine drawer to copy from, so it takes the classic drawer's
    // frame, 0, 0, 200, 50.
    QCOMPARE(C->DgrDrawer()->SourceRect(), TSquare({0, 0, 200, 50}));
    // Leaving the diagram recreates the drawer too, keeping the rectangle.
    C->DgrDrawer()->SetSourceRect({1, 2, 3, 4});
    C->SetDiagram(nullptr);
    QCOMPARE(C->DgrDrawer()->SourceRect(), TSquare({1, 2, 3, 4}));
  }

  void settingTheEffectiveLibraryIsIgnored() {
    TFixture F;
    F.Diagram->SetGraphicLib(dglDirect2D);
    TTestControl* C = F.Add();
    TDgrBlockDrawer* Drawer = C->DgrDrawer();
    // Taken before the set that should change nothing.
    const int Recreated = C->RecreateCount;
    F.Diagram->Invalidations = 0;
    // The value equals the diagram's library, so nothing changes: not custom, the same drawer, no
    // recreation and no repaint.
    C->SetGraphicLib(dglDirect2D);
    QVERIFY(!C->CustomGraphicLib());
    QCOMPARE(C->DgrDrawer(), Drawer);
    QCOMPARE(C->RecreateCount, Recreated);
    QCOMPARE(F.Diagram->Invalidations, 0);
    // Not being custom, it still follows the diagram.
    F.Diagram->SetGraphicLib(dglGDI);
    QCOMPARE(DrawerKind(C), QString("none"));
    // A real change repaints.
    C->SetGraphicLib(dglGDIPlus);
    QVERIFY(F.Diagram->Invalidations > 0);
  }

  void diagramLibraryReachesNonCustomControlsOnly() {
    TFixture F;
    TSub Sub;
    // The subscriber should get one notification of kind 1 per diagram library change, whichever
    // controls follow it.
    F.Diagram->AddSubscriber(&Sub);
    TTestControl* Plain = F.Add();
    TTestControl* Own = F.Add();
    Own->SetGraphicLib(dglDirect2D);
    TDgrBlockDrawer* OwnDrawer = Own->DgrDrawer();
    const int OwnRecreated = Own->RecreateCount;

    F.Diagram->SetGraphicLib(dglGDI);
    QCOMPARE(DrawerKind(Plain), QString("none"));
    // The custom Direct2D control keeps its very drawer object and its recreation count.
    QCOMPARE(Own->DgrDrawer(), OwnDrawer);
    QCOMPARE(Own->RecreateCount, OwnRecreated);
    QCOMPARE(Sub.Kinds, QList<int>({1}));

    F.Diagram->SetGraphicLib(dglDirect2D);
    QCOMPARE(DrawerKind(Plain), QString("Direct2D"));
    QCOMPARE(Own->DgrDrawer(), OwnDrawer);
    QCOMPARE(Sub.Kinds, QList<int>({1, 1}));
    F.Diagram->RemoveSubscriber(&Sub);
  }

  void ensureRecreatesOnlyAStaleDrawer_data() {
    QTest::addColumn<int>("staleLib");  // the library the drawer was made for
    QTest::addColumn<int>("nowLib");    // the diagram's library afterwards
    QTest::addColumn<bool>("recreates");
    QTest::addColumn<QString>("kind");
    QTest::newRow("fits") << int(dglGDIPlus) << int(dglGDIPlus) << false << "GDI+";
    QTest::newRow("GDI+ drawer, Direct2D wanted")
        << int(dglGDIPlus) << int(dglDirect2D) << true << "Direct2D";
    QTest::newRow("Direct2D drawer, GDI+ wanted")
        << int(dglDirect2D) << int(dglGDIPlus) << true << "GDI+";
    QTest::newRow("drawer, none wanted") << int(dglGDIPlus) << int(dglGDI) << true << "none";
    QTest::newRow("no drawer, none wanted") << int(dglGDI) << int(dglGDI) << false << "none";
    QTest::newRow("no drawer, one wanted") << int(dglGDI) << int(dglDirect2D) << true << "Direct2D";
  }
  void ensureRecreatesOnlyAStaleDrawer() {
    QFETCH(int, staleLib);
    QFETCH(int, nowLib);
    QFETCH(bool, recreates);
    QFETCH(QString, kind);
    TFixture F;
    // Joining makes a drawer for staleLib; with the freeze set during the change to nowLib, that
    // drawer stays in place although the library moved.
    F.Diagram->SetGraphicLib(TDgrGraphicLib(staleLib));
    TTestControl* C = F.Add();
    C->FreezeDrawer = true;
    F.Diagram->SetGraphicLib(TDgrGraphicLib(nowLib));
    C->FreezeDrawer = false;
    TDgrBlockDrawer* Before = C->DgrDrawer();
    const int Recreated = C->RecreateCount;
    // Recreates only when the drawer no longer fits nowLib; GDI needs no drawer, so "no drawer,
    // none wanted" keeps the null drawer.
    C->EnsureDgrDrawer();
    QCOMPARE(C->RecreateCount - Recreated, recreates ? 1 : 0);
    QCOMPARE(DrawerKind(C), kind);
    if (!recreates) QCOMPARE(C->DgrDrawer(), Before);
  }

  // ---------------------------------------------------------------- painting

  void paintControlHandsOverCanvasAndEngine_data() {
    QTest::addColumn<int>("lib");
    QTest::addColumn<bool>("throws");
    for (int Lib : {dglGDI, dglGDIPlus, dglDirect2D}) {
      // Row names come from the library info: one plain row and one row where Paint throws, for
      // each library.
      const QByteArray Name = DgrGraphicLibInfo().NameOf(Lib).toUtf8();
      QTest::newRow(Name) << Lib << false;
      QTest::newRow(Name + ", Paint throws") << Lib << true;
    }
  }
  void paintControlHandsOverCanvasAndEngine() {
    QFETCH(int, lib);
    QFETCH(bool, throws);
    TFixture F;
    F.Diagram->SetGraphicLib(TDgrGraphicLib(lib));
    TTestControl* C = F.Add();
    QImage Image(40, 40, QImage::Format_RGB32);
    Image.fill(Qt::white);
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Image));
    std::unique_ptr<TDgrPaintEngine> Engine(
        CreatePaintEngine(TDgrGraphicLib(lib), &Canvas, TRect{0, 0, 40, 40}));
    QCOMPARE(Engine == nullptr, lib == dglGDI);

    TDgrPaintEngine* SeenEngine = nullptr;
    C->OnPaint = [&](const TDiagramDrawInfo& Info) {
      // With an engine drawer, the square is drawn through its canvas, which must be bound to the
      // engine passed in; with GDI there is none and the classic drawer draws. Both paths paint
      // the same red square, so the final pixel check covers either.
      if (Info.DgrDrawer) {
        SeenEngine = AttachedEngine(Info.DgrDrawer);
        // Drawing goes through the engine onto the image.
        Info.DgrDrawer->Canvas()->Brush()->SetColor(clRed);
        Info.DgrDrawer->Canvas()->Rectangle(0, 0, 20, 20);
      } else {
        Info.Drawer->Canvas()->Brush()->SetColor(clRed);
        Info.Drawer->DrawRotRect(0, 0, 20, 20);
      }
      if (throws) throw std::runtime_error("paint failed");
    };
    if (throws)
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, C->PaintControl(&Canvas, Engine.get()));
    else
      C->PaintControl(&Canvas, Engine.get());

    // These checks also hold after a throw: Paint ran once, the classic drawer stays bound to the
    // canvas, and the engine drawer has been unbound from the engine.
    QCOMPARE(C->PaintCount, 1);
    QCOMPARE(C->LastInfo.Canvas, &Canvas);
    QCOMPARE(C->LastInfo.Drawer, C->Drawer());
    QCOMPARE(C->Drawer()->Canvas(), &Canvas);
    QCOMPARE(C->LastInfo.DgrDrawer, C->DgrDrawer());
    QCOMPARE(SeenEngine, Engine.get());
    if (C->DgrDrawer()) QCOMPARE(AttachedEngine(C->DgrDrawer()), nullptr);
    // The engine is released before the canvas paint ends; then (10, 10), inside the 20 by 20
    // square, must read red.
    Engine.reset();
    Canvas.EndPaint();
    QCOMPARE(QColor(Image.pixel(10, 10)), QColor(Qt::red));
  }

  void paintThatRecreatesTheDrawer() {
    // The drawer in use is replaced during Paint: the end of the pass must
    // leave the new one alone and not touch the freed one.
    TFixture F;
    TTestControl* C = F.Add();
    QImage Image(10, 10, QImage::Format_RGB32);
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Image));
    std::unique_ptr<TDgrPaintEngine> Engine(
        CreatePaintEngine(dglGDIPlus, &Canvas, TRect{0, 0, 10, 10}));
    // Changing the library inside Paint replaces the drawer while PaintControl is still running.
    C->OnPaint = [&](const TDiagramDrawInfo&) { C->SetGraphicLib(dglDirect2D); };
    C->PaintControl(&Canvas, Engine.get());
    QCOMPARE(DrawerKind(C), QString("Direct2D"));
    // The new Direct2D drawer was never bound to the engine and stays unbound.
    QCOMPARE(AttachedEngine(C->DgrDrawer()), nullptr);
    Engine.reset();
    Canvas.EndPaint();
  }

  // ---------------------------------------------------------------- layers and visibility

  void visibilityFollowsActiveLayers_data() {
    QTest::addColumn<int>("layer");
    QTest::addColumn<qint64>("activeLayers");
    QTest::addColumn<bool>("visible");
    // Bit 63 is the sign bit, so the mask with only that bit set is the smallest qint64.
    const qint64 Bit63 = std::numeric_limits<qint64>::min();
    // Layer 0 is visible with any mask, even an empty one; other layers need their bit. Layers 64
    // and 65 use bits 0 and 1, and -1 uses bit 63.
    QTest::newRow("layer 0, empty mask") << 0 << qint64(0) << true;
    QTest::newRow("layer 0, other bits") << 0 << qint64(0x20) << true;
    QTest::newRow("layer 1, empty mask") << 1 << qint64(0) << false;
    QTest::newRow("layer 1, bit 1") << 1 << qint64(2) << true;
    QTest::newRow("layer 1, bit 0 only") << 1 << qint64(1) << false;
    QTest::newRow("layer 5, bit 5") << 5 << qint64(0x20) << true;
    QTest::newRow("layer 63, bit 63") << 63 << Bit63 << true;
    QTest::newRow("layer 62, bit 63") << 62 << Bit63 << false;
    QTest::newRow("layer 64 wraps to bit 0") << 64 << qint64(1) << true;
    QTest::newRow("layer 65, bit 1") << 65 << qint64(2) << true;
    QTest::newRow("layer 65, bit 0") << 65 << qint64(1) << false;
    QTest::newRow("layer -1 is bit 63") << -1 << Bit63 << true;
    QTest::newRow("layer -1, bit 0") << -1 << qint64(1) << false;
  }
  void visibilityFollowsActiveLayers() {
    QFETCH(int, layer);
    QFETCH(qint64, activeLayers);
    QFETCH(bool, visible);
    TFixture F;
    F.Diagram->SetActiveLayers(activeLayers);
    TTestControl* C = F.Add();
    C->SetLayer(layer);
    // The diagram's LayerActive and the control's IsVisible must agree in every row.
    QCOMPARE(F.Diagram->LayerActive(layer), visible);
    QCOMPARE(C->IsVisible(), visible);
    // The other conditions still apply on an active layer.
    C->SetVisible(false);
    QVERIFY(!C->IsVisible());
    C->SetVisible(true);
    // The control is visible and on an active layer, yet with no diagram it is not visible.
    C->SetDiagram(nullptr);
    QVERIFY(!C->IsVisible());
  }

  void layerChangeUnselectsAndRepaints_data() {
    QTest::addColumn<qint64>("activeLayers");
    QTest::addColumn<int>("newLayer");
    QTest::addColumn<bool>("staysSelected");
    QTest::addColumn<int>("repaints");
    QTest::newRow("to an inactive layer") << qint64(0) << 3 << false << 1;
    // 0x8 is bit 3, so layer 3 is active in this row and the selection survives.
    QTest::newRow("to an active layer") << qint64(0x8) << 3 << true << 1;
    // Layer 0 is the default, so setting it again is no change and causes no repaint.
    QTest::newRow("unchanged") << qint64(0) << 0 << true << 0;
  }
  void layerChangeUnselectsAndRepaints() {
    QFETCH(qint64, activeLayers);
    QFETCH(int, newLayer);
    QFETCH(bool, staysSelected);
    QFETCH(int, repaints);
    TFixture F;
    F.Diagram->SetActiveLayers(activeLayers);
    TTestControl* C = F.Add();
    C->SetSelected(true);
    QCOMPARE(F.Diagram->SelectedCount(), 1);
    // The layer change is made between BeginUpdate and EndUpdate; the value EndUpdate(true)
    // returns is checked only for being above zero exactly when a repaint is expected.
    F.Diagram->BeginUpdate();
    C->SetLayer(newLayer);
    QCOMPARE(F.Diagram->EndUpdate(true) > 0, repaints > 0);
    QCOMPARE(C->Layer(), newLayer);
    QCOMPARE(C->Selected(), staysSelected);
    QCOMPARE(F.Diagram->SelectedCount(), staysSelected ? 1 : 0);
    // A control on an inactive layer cannot be selected again.
    C->SetSelected(true);
    QCOMPARE(C->Selected(), staysSelected);
  }

  // ---------------------------------------------------------------- settings that repaint

  void ownsItsHandles() {
    TComponent Window(nullptr);
    auto* D = new TdgDiagram(&Window);
    // Diagram and control share Window as owner; the control is not in the diagram yet.
    auto* C = new TTestControl(&Window);
    QVERIFY(C->Handles());
    QVERIFY(C->HandlesAppearance());
    QCOMPARE(C->Handles()->Count(), 0);
    const int Before = C->HandlesChangedCount;
    TStretchHandle* A = C->Handles()->Add(10, 20, crDefault, 1, hsSize);
    TStretchHandle* B = C->Handles()->Add(30, 40, crDefault, 2, hsSize);
    QVERIFY(C->HandlesChangedCount > Before);
    // An added handle's diagram point is the pair of coordinates passed to Add.
    QCOMPARE(A->DiagramPoint(), MakeDot(10, 20));
    // Hidden handle B must be left out when the handles are drawn.
    B->SetVisible(false);

    // Only visible handles are drawn, in collection order; handles of an
    // unselected control are hidden.
    C->SetDiagram(D);
    // Zero-initialised info is enough, because TTestControl's DrawHandle only records the handle.
    TDiagramDrawInfo Info{};
    C->DrawHandles(Info);
    QVERIFY(C->DrawnHandles.isEmpty());
    C->SetSelected(true);
    C->DrawHandles(Info);
    QCOMPARE(C->DrawnHandles, QList<TStretchHandle*>({A}));
    delete C;  // frees its handles without calling back into the half-destroyed control
    // Deleting the control also took it out of its diagram.
    QCOMPARE(D->DControlCount(), 0);
  }

  void linkPointPenAndBrushRepaint_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("pen colour") << "pen colour";
    QTest::newRow("pen width") << "pen width";
    QTest::newRow("pen assigned") << "pen assigned";
    QTest::newRow("brush colour") << "brush colour";
    QTest::newRow("brush style") << "brush style";
    QTest::newRow("brush assigned") << "brush assigned";
  }
  void linkPointPenAndBrushRepaint() {
    QFETCH(QString, change);
    TFixture F;
    TTestControl* C = F.Add();
    F.Diagram->Invalidations = 0;
    // The local pen and brush differ from the control's defaults, blue pen and black brush, so
    // assigning them is a real change.
    TPen Pen;
    Pen.SetColor(clRed);
    TBrush Brush;
    Brush.SetColor(clYellow);
    if (change == "pen colour") C->LinkPointPen()->SetColor(clRed);
    if (change == "pen width") C->LinkPointPen()->SetWidth(3);
    if (change == "pen assigned") C->SetLinkPointPen(&Pen);
    if (change == "brush colour") C->LinkPointBrush()->SetColor(clYellow);
    if (change == "brush style") C->LinkPointBrush()->SetStyle(bsClear);
    if (change == "brush assigned") C->SetLinkPointBrush(&Brush);
    // Each row makes one change and must cause one invalidation.
    QCOMPARE(F.Diagram->Invalidations, 1);
    // Assignment copies: the source stays independent of the control.
    QVERIFY(C->LinkPointPen() != &Pen);
    QVERIFY(C->LinkPointBrush() != &Brush);
    // Later changes to the local objects must reach neither the control's copies nor the diagram.
    Pen.SetColor(clGreen);
    Brush.SetColor(clGreen);
    QVERIFY(C->LinkPointPen()->Color() != clGreen);
    QVERIFY(C->LinkPointBrush()->Color() != clGreen);
    QCOMPARE(F.Diagram->Invalidations, 1);
  }

  void angleIsNormalised_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("changed");  // AngleChanged ran
    // Values wrap into [0, 360): -30 gives 330, 725 − 720 gives 5, and 360 and -720 give 0. -1e-20
    // + 360 rounds to 360 in double arithmetic, yet the stored value is 0. Infinity and NaN are
    // ignored, with no AngleChanged call and no repaint.
    QTest::newRow("-30") << 0.0 << -30.0 << 330.0 << true;
    QTest::newRow("725") << 0.0 << 725.0 << 5.0 << true;
    QTest::newRow("360") << 10.0 << 360.0 << 0.0 << true;
    QTest::newRow("-720") << 10.0 << -720.0 << 0.0 << true;
    QTest::newRow("within range") << 0.0 << 45.5 << 45.5 << true;
    QTest::newRow("equal value") << 45.0 << 45.0 << 45.0 << false;
    QTest::newRow("tiny negative") << 0.0 << -1e-20 << 0.0 << true;
    QTest::newRow("far away") << 0.0 << 360.0 * 1e9 + 90 << 90.0 << true;
    QTest::newRow("infinite") << 10.0 << qInf() << 10.0 << false;
    QTest::newRow("not a number") << 10.0 << qQNaN() << 10.0 << false;
  }
  void angleIsNormalised() {
    QFETCH(double, start);
    QFETCH(double, value);
    QFETCH(double, stored);
    QFETCH(bool, changed);
    TFixture F;
    TTestControl* C = F.Add();
    // Sets the starting angle, then clears the records and the counter so that only the tested set
    // is counted.
    C->SetAngle(start);
    C->AngleChanges.clear();
    F.Diagram->Invalidations = 0;
    C->SetAngle(value);
    QCOMPARE(C->Angle(), stored);
    // The range holds in every row, whatever value was passed in.
    QVERIFY(C->Angle() >= 0 && C->Angle() < 360);
    if (changed)
      QCOMPARE(C->AngleChanges, (QList<QPair<double, double>>{qMakePair(start, stored)}));
    else
      QVERIFY(C->AngleChanges.isEmpty());
    QCOMPARE(F.Diagram->Invalidations, changed ? 1 : 0);
  }

  void paintModeIsStored() {
    TFixture F;
    TTestControl* C = F.Add();
    C->SetPaintMode(pmCursorOnly);
    QCOMPARE(C->PaintMode(), pmCursorOnly);
    C->SetPaintMode(pmNormalCursor);
    QCOMPARE(C->PaintMode(), pmNormalCursor);
  }

  // ---------------------------------------------------------------- lifetime

  void destroyingInEveryLibrary_data() {
    QTest::addColumn<int>("lib");
    for (int Lib : {dglGDI, dglGDIPlus, dglDirect2D})
      QTest::newRow(DgrGraphicLibInfo().NameOf(Lib).toUtf8()) << Lib;
  }
  void destroyingInEveryLibrary() {
    // Leaving the diagram on the way out makes no new engine drawer.
    QFETCH(int, lib);
    TFixture F;
    // The library is set before joining, so the control has an engine drawer for GDI+ and Direct2D
    // and none for GDI.
    F.Diagram->SetGraphicLib(TDgrGraphicLib(lib));
    TTestControl* C = F.Add();
    // The control is selected, so destroying it must also clear the diagram's selection.
    C->SetSelected(true);
    int RecreatedOnTheWayOut = -1;
    bool DrawerAfterLeaving = true;
    const int Before = C->RecreateCount;
    // Runs in the destructor after the control has left the diagram, and captures the recreation
    // count and whether a drawer or scratch path is left.
    C->OnDetached = [&](TTestControl* Self) {
      RecreatedOnTheWayOut = Self->RecreateCount - Before;
      DrawerAfterLeaving = Self->DgrDrawer() || Self->TempPath();
    };
    delete C;
    // Once to free an engine drawer; not at all when there was none.
    QCOMPARE(RecreatedOnTheWayOut, lib == dglGDI ? 0 : 1);
    QVERIFY(!DrawerAfterLeaving);
    QCOMPARE(F.Diagram->DControlCount(), 0);
    // The selected control is gone from the diagram's selection as well.
    QCOMPARE(F.Diagram->SelectedCount(), 0);
  }
};

QTEST_MAIN(TestControl)
#include "tst_control.moc"
