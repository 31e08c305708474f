/*
 * Tests the handle collection that diagram controls own, the handles in it, and the appearance
 * objects that draw them. THandleControl is a minimal control that owns a TStretchHandles; its
 * handles call back into it when one is destroyed, when the collection changes, and when a diagram
 * position is needed. TLog records those calls so each test can count change reports and see which
 * handles went, and in what order. TFixture supplies a window, a diagram and controls for the
 * cases that depend on selection, design mode or the diagram's handle style. Most tests are data
 * driven: each *_data slot adds rows that the test of the same name fetches with QFETCH.
 */
#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramControl.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "StubControl.h"

#include <QImage>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

// What a control hears from its handles; kept outside the control so that
// the control's own destruction can be observed.
struct TLog {
  // Handles in the order their destruction was reported; the pointers are only compared, never
  // followed.
  std::vector<const TStretchHandle*> Destroyed;
  // Number of HandlesChanged calls; tests reset it to 0 after setup so that only the step under
  // test is counted.
  int Changes = 0;
};

// The smallest control that owns a handle collection. Handle positions are
// shifted by Offset, to show that DiagramPoint goes through the control.
class THandleControl : public TStubControl {
 public:
  // With a null log the overrides below do nothing. The handle collection is built with this
  // control as its owner, so its handles report to this control.
  explicit THandleControl(TComponent* AOwner, TLog* ALog = nullptr)
      : TStubControl(AOwner), Log(ALog), Handles(std::make_unique<TStretchHandles>(this)) {}
  // The handles are freed here, while this object is still a THandleControl; in a base destructor,
  // virtual calls would no longer reach the overrides below, and the log would miss the
  // destructions.
  ~THandleControl() override {
    Handles.reset();
    DetachFromDiagram();
  }

  TLog* Log;
  std::unique_ptr<TStretchHandles> Handles;
  // Kept large so a shifted point cannot be mistaken for a raw one: a handle at (3, 4) reports
  // (1003, 2004).
  TDot Offset{1000, 2000};

  // Records each handle just before it goes; destroyingTheControlFreesHandlesSilently relies on
  // the order.
  void HandleDestroying(TStretchHandle* AHandle) override {
    if (Log) Log->Destroyed.push_back(AHandle);
  }
  void HandlesChanged() override {
    if (Log) ++Log->Changes;
  }
  // Adds Offset to the handle's own point, so DiagramPoint shows whether it went through the
  // control.
  TDot HandleDiagramPoint(TStretchHandle* AHandle) override {
    return AddDots(AHandle->OrPoint(), Offset);
  }
  // Left empty because no test here moves a handle.
  void UpdateHandleMove(THandleMoveInfo&) override {}
};

// A window owning a diagram and the controls, as in the program.
struct TFixture {
  // Members are destroyed in reverse order of declaration, so putting Log first is what keeps it
  // alive while Window tears the controls down.
  TLog Log;  // outlives the controls
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  // Created with Window as its owner and never deleted here.
  TdgDiagram* Diagram = new TdgDiagram(Window.get());

  // InDiagram false gives a control with no diagram, which updateFollowsTheDiagram needs for its
  // fallback case.
  THandleControl* AddControl(bool InDiagram = true) {
    auto* C = new THandleControl(Window.get(), &Log);
    if (InDiagram) C->SetDiagram(Diagram);
    return C;
  }
};

// Fills H with handles at (10 * i, 10 * i + 1) carrying the given data numbers.
void Fill(TStretchHandles* H, const QList<int>& Data, const QList<int>& Styles = QList<int>()) {
  // For Data {5, 7} this adds (0, 1) with data 5 and (10, 11) with data 7. Positions past the end
  // of Styles get hsSize, and every handle gets crSizeNWSE.
  for (int I = 0; I < Data.size(); ++I)
    H->Add(10.0 * I, 10.0 * I + 1, crSizeNWSE, Data[I],
           static_cast<THandleStyle>(I < Styles.size() ? Styles[I] : hsSize));
}

// The handles' own points in index order, so two collections can be compared by geometry alone.
QList<TDot> Points(const TStretchHandles* H) {
  QList<TDot> R;
  for (int I = 0; I < H->Count(); ++I) R << H->Items(I)->OrPoint();
  return R;
}

// Turns an image pixel into a TColor so samples can be checked against the program's colour
// constants.
TColor PixelAt(const QImage& Img, int X, int Y) {
  return QColorToColor(QColor::fromRgb(Img.pixel(X, Y)));
}

// Samples of one drawn handle: offsets from the centre and their colour.
struct TSample {
  // Offsets in pixels from the point the handle was drawn at.
  int DX, DY;
  TColor Color;
};

}  // namespace

// Declaring these lets the test tables hold TDot and sample lists as columns.
Q_DECLARE_METATYPE(TDot)
Q_DECLARE_METATYPE(std::vector<TSample>)

char* toString(const TDot& D) {
  return QTest::toString(QStringLiteral("(%1, %2)").arg(D.X).arg(D.Y));
}

// Each private slot is a test; a slot named X_data supplies the rows for slot X.
class TestHandles : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- lookup

  void findByData_data() {
    QTest::addColumn<QList<int>>("data");
    QTest::addColumn<int>("wanted");
    // With duplicates the first match counts, so {5, 7, 7, 5} searched for 7 gives index 1.
    QTest::addColumn<int>("expected");  // index, -1 for none
    QTest::newRow("empty") << QList<int>{} << 0 << -1;
    QTest::newRow("absent") << QList<int>{1, 2, 3} << 4 << -1;
    QTest::newRow("unique") << QList<int>{1, 2, 3} << 3 << 2;
    QTest::newRow("duplicate gives the first") << QList<int>{5, 7, 7, 5} << 7 << 1;
    QTest::newRow("negative") << QList<int>{0, -3} << -3 << 1;
  }
  void findByData() {
    QFETCH(QList<int>, data);
    QFETCH(int, wanted);
    QFETCH(int, expected);
    // A collection with no owner, so nothing is reported and nothing else takes part in the
    // lookup.
    TStretchHandles H(nullptr);
    Fill(&H, data);
    TStretchHandle* Found = H.FindByData(wanted);
    // Compared by pointer, so an equal but different handle would fail the check.
    QCOMPARE(Found, expected < 0 ? nullptr : H.Items(expected));
  }

  void styleLookup_data() {
    QTest::addColumn<QList<int>>("styles");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<int>("rotCenter");
    QTest::newRow("none") << QList<int>{hsSize, hsCustom} << -1 << -1;
    QTest::newRow("block") << QList<int>{hsSize, hsSize, hsRotate, hsRotCenter} << 2 << 3;
    // With {RotCenter, Rotate, RotCenter, Rotate} the first of each style wins: rotate at 1,
    // centre at 0.
    QTest::newRow("first of several")
        << QList<int>{hsRotCenter, hsRotate, hsRotCenter, hsRotate} << 1 << 0;
  }
  void styleLookup() {
    QFETCH(QList<int>, styles);
    QFETCH(int, rotate);
    QFETCH(int, rotCenter);
    TStretchHandles H(nullptr);
    // Every data value is 0, so only the styles can tell the handles apart.
    Fill(&H, QList<int>(styles.size(), 0), styles);
    QCOMPARE(H.RotateHandle(), rotate < 0 ? nullptr : H.Items(rotate));
    QCOMPARE(H.RotCenterHandle(), rotCenter < 0 ? nullptr : H.Items(rotCenter));
  }

  // ---------------------------------------------------------------- items and change reports

  void addSetsValuesAndReportsOnce() {
    TLog Log;
    THandleControl C(nullptr, &Log);
    // With no arguments Add gives (0, 0), crSizeNWSE, data 0, hsSize, visible and not always
    // movable, and reports exactly one change.
    TStretchHandle* D = C.Handles->Add();
    QCOMPARE(Log.Changes, 1);
    QCOMPARE(D->OrPoint(), (TDot{0, 0}));
    QCOMPARE(D->Cursor(), crSizeNWSE);
    QCOMPARE(D->Data(), 0);
    QCOMPARE(D->Style(), hsSize);
    QVERIFY(D->VisibleFlag());
    QVERIFY(!D->AlwaysMovable());

    TStretchHandle* H = C.Handles->Add(1.5, -2.5, crHandPoint, 9, hsRotate);
    QCOMPARE(Log.Changes, 2);
    // The second handle added gets index 1, so Index follows the order of adding.
    QCOMPARE(H->Index(), 1);
    QCOMPARE(H->OrPoint(), (TDot{1.5, -2.5}));
    QCOMPARE(H->Cursor(), crHandPoint);
    QCOMPARE(H->Data(), 9);
    QCOMPARE(H->Style(), hsRotate);
    // DControl is the control that owns the collection.
    QCOMPARE(H->DControl(), &C);
  }

  void settersReportOnlyRealChanges_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("differs");
    // Each setter gets two rows: one that sets the value the handle already has and one that
    // changes it.
    for (const char* W : {"OrX", "OrY", "OrPoint.X", "OrPoint.Y", "Style", "Visible"}) {
      QTest::newRow(qPrintable(QString("%1 same").arg(W))) << QString(W) << false;
      QTest::newRow(qPrintable(QString("%1 new").arg(W))) << QString(W) << true;
    }
  }
  void settersReportOnlyRealChanges() {
    QFETCH(QString, what);
    QFETCH(bool, differs);
    TLog Log;
    THandleControl C(nullptr, &Log);
    TStretchHandle* H = C.Handles->Add(3, 4, crSizeNWSE, 0, hsSize);
    // Drops the report from Add so only the setter is counted.
    Log.Changes = 0;
    // 0 keeps the value the handle was made with, and 1 moves it away.
    const double D = differs ? 1 : 0;
    if (what == "OrX") H->SetOrX(3 + D);
    if (what == "OrY") H->SetOrY(4 + D);
    if (what == "OrPoint.X") H->SetOrPoint({3 + D, 4});
    if (what == "OrPoint.Y") H->SetOrPoint({3, 4 + D});
    if (what == "Style") H->SetStyle(differs ? hsCustom : hsSize);
    // A new handle is visible, so a differing row sets it invisible and a same row sets it visible
    // again.
    if (what == "Visible") H->SetVisible(!differs);
    // Setting a value equal to the current one must not report a change.
    QCOMPARE(Log.Changes, differs ? 1 : 0);
  }

  void diagramPointAsksTheControl() {
    THandleControl C(nullptr);
    TStretchHandle* H = C.Handles->Add(3, 4, crSizeNWSE, 0, hsSize);
    QCOMPARE(H->DiagramPoint(), (TDot{1003, 2004}));
    // Without a control DiagramPoint is the handle's own point, and DControl is null.
    TStretchHandles Scratch(nullptr);
    TStretchHandle* S = Scratch.Add(3, 4, crSizeNWSE, 0, hsSize);
    QCOMPARE(S->DiagramPoint(), (TDot{3, 4}));
    QCOMPARE(S->DControl(), nullptr);
  }

  // Assign copies only the point, cursor and data; style, visible flag and always-movable stay as
  // they were in the target.
  void handleAssignCopiesPositionCursorAndDataOnly() {
    TStretchHandles H(nullptr);
    TStretchHandle* Src = H.Add(7, 8, crHandPoint, 42, hsRotate);
    // Visibility and always-movable are set on the source so that copying either would show up in
    // the target.
    Src->SetVisible(false);
    Src->SetAlwaysMovable(true);
    TStretchHandle* Dst = H.Add(0, 0, crSizeNWSE, 1, hsCustom);
    Dst->Assign(Src);
    QCOMPARE(Dst->OrPoint(), (TDot{7, 8}));
    QCOMPARE(Dst->Cursor(), crHandPoint);
    QCOMPARE(Dst->Data(), 42);
    QCOMPARE(Dst->Style(), hsCustom);
    QVERIFY(Dst->VisibleFlag());
    QVERIFY(!Dst->AlwaysMovable());
    TFont Font;
    // Assigning from an object that is not a handle throws EConvertError.
    QVERIFY_THROWS_EXCEPTION(EConvertError, Dst->Assign(&Font));
  }

  // ---------------------------------------------------------------- collection assignment

  void assignKeepsEndHandles_data() {
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("source");
    // Every row here has at least two handles on each side, so there are end handles to keep.
    QTest::newRow("2 <- 3 inserts a middle") << 2 << 3;
    QTest::newRow("2 <- 5 inserts three middles") << 2 << 5;
    QTest::newRow("3 <- 5 keeps the middle, inserts two") << 3 << 5;
    QTest::newRow("4 <- 2 deletes the middles") << 4 << 2;
    QTest::newRow("5 <- 3 deletes two") << 5 << 3;
    QTest::newRow("3 <- 3") << 3 << 3;
  }
  void assignKeepsEndHandles() {
    QFETCH(int, own);
    QFETCH(int, source);
    TLog Log;
    THandleControl C(nullptr, &Log);
    for (int I = 0; I < own; ++I) C.Handles->Add(-I, -I, crSizeNWSE, 100 + I, hsSize);
    TStretchHandles Src(nullptr);
    for (int I = 0; I < source; ++I) Src.Add(10 * I, 10 * I + 1, crHandPoint, I, hsCustom);

    std::vector<TStretchHandle*> Before;
    for (int I = 0; I < own; ++I) Before.push_back(C.Handles->Items(I));
    Log.Changes = 0;

    // Worked case 5 <- 3: Before[0] stays at 0, Before[1] is reused at 1, Before[4] becomes the
    // last at 2, and Before[3] then Before[2] are deleted.
    C.Handles->Assign(&Src);

    QCOMPARE(Log.Changes, 1);  // one update bracket
    QCOMPARE(Points(C.Handles.get()), Points(&Src));
    // The first and last handle objects survive the assignment; only their values change.
    QCOMPARE(C.Handles->Items(0), Before.front());
    QCOMPARE(C.Handles->Items(source - 1), Before.back());
    for (int I = 0; I < source; ++I) {
      TStretchHandle* H = C.Handles->Items(I);
      QCOMPARE(H->Data(), I);
      QCOMPARE(H->Cursor(), crHandPoint);
      QCOMPARE(H->Style(), hsSize);  // the style is not carried over
    }
    // Existing middle handles are reused from the front; the surplus is
    // deleted from just before the last.
    for (int I = 1; I < std::min(own, source) - 1; ++I) QCOMPARE(C.Handles->Items(I), Before[I]);
    std::vector<const TStretchHandle*> Deleted;
    // Expected deletions run from index own - 2 down to source - 1; with 2 <- 5 the range is
    // empty.
    for (int I = own - 2; I >= source - 1; --I) Deleted.push_back(Before[I]);
    QCOMPARE(Log.Destroyed, Deleted);
  }

  void assignReplacesWithFewHandles_data() {
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("source");
    // Here one side has fewer than two handles, so there are no two end handles to keep.
    QTest::newRow("1 <- 3") << 1 << 3;
    QTest::newRow("3 <- 1") << 3 << 1;
    QTest::newRow("0 <- 2") << 0 << 2;
    QTest::newRow("2 <- 0") << 2 << 0;
  }
  void assignReplacesWithFewHandles() {
    QFETCH(int, own);
    QFETCH(int, source);
    TLog Log;
    THandleControl C(nullptr, &Log);
    for (int I = 0; I < own; ++I) C.Handles->Add(-I, -I, crSizeNWSE, 100 + I, hsSize);
    std::vector<const TStretchHandle*> Before;
    for (int I = 0; I < own; ++I) Before.push_back(C.Handles->Items(I));
    TStretchHandles Src(nullptr);
    for (int I = 0; I < source; ++I) Src.Add(10 * I, 10 * I + 1, crHandPoint, I, hsRotate);

    C.Handles->Assign(&Src);

    // Whatever the sizes, the result has the source's points in its order.
    QCOMPARE(Points(C.Handles.get()), Points(&Src));
    // Both lists are sorted because only which handles went is checked, not the order they went
    // in.
    std::sort(Before.begin(), Before.end());
    std::sort(Log.Destroyed.begin(), Log.Destroyed.end());
    // With 0 <- 2 both lists are empty, so nothing may be reported destroyed.
    QCOMPARE(Log.Destroyed, Before);  // every old handle went
  }

  // ---------------------------------------------------------------- visibility and movability

  void visibility_data() {
    QTest::addColumn<bool>("flag");
    // "none" uses a collection with no owner, "control" a handle control, and "selection block"
    // the diagram's selection block.
    QTest::addColumn<QString>("owner");  // "none", "control", "selection block"
    QTest::addColumn<bool>("selected");
    QTest::addColumn<TControlRestrictions>("restrictions");
    QTest::addColumn<int>("mode");
    // Number of other controls in the diagram that are selected before the one under test is
    // added.
    QTest::addColumn<int>("othersSelected");
    QTest::addColumn<bool>("expected");
    const TControlRestrictions None = 0;
    const TControlRestrictions NoSelect = ControlRestrictions({crNoSelect});
    // Without an owner Visible simply follows the flag.
    QTest::newRow("scratch") << true << "none" << false << None << 0 << 0 << true;
    QTest::newRow("scratch, flag off") << false << "none" << false << None << 0 << 0 << false;
    QTest::newRow("unselected") << true << "control" << false << None << 0 << 0 << false;
    QTest::newRow("selected") << true << "control" << true << None << 0 << 0 << true;
    QTest::newRow("selected, flag off") << false << "control" << true << None << 0 << 0 << false;
    // crNoSelect given after selecting still hides the handles.
    QTest::newRow("selected, then crNoSelect")
        << true << "control" << true << NoSelect << 0 << 0 << false;
    QTest::newRow("multiple selection") << true << "control" << true << None << 0 << 2 << true;
    QTest::newRow("group mode, alone")
        << true << "control" << true << None << int(slmGroup) << 0 << true;
    // In group mode the control's handles show only while it is the only selection; one other
    // selected control hides them.
    QTest::newRow("group mode, frame shown")
        << true << "control" << true << None << int(slmGroup) << 1 << false;
    QTest::newRow("group mode, unselected, others")
        << true << "control" << false << None << int(slmGroup) << 2 << false;
    QTest::newRow("selection block")
        << true << "selection block" << false << None << 0 << 0 << true;
    QTest::newRow("selection block, flag off")
        << false << "selection block" << false << None << 0 << 0 << false;
    // The selection block's handles follow only their flag, even in group mode with others
    // selected.
    QTest::newRow("selection block, frame shown")
        << true << "selection block" << false << None << int(slmGroup) << 2 << true;
  }
  void visibility() {
    QFETCH(bool, flag);
    QFETCH(QString, owner);
    QFETCH(bool, selected);
    QFETCH(TControlRestrictions, restrictions);
    QFETCH(int, mode);
    QFETCH(int, othersSelected);
    QFETCH(bool, expected);
    TFixture F;
    F.Diagram->SetSelectionMode(static_cast<TDiagramSelectionMode>(mode));
    // Each of these controls joins the diagram and is selected.
    for (int I = 0; I < othersSelected; ++I) F.AddControl()->SetSelected(true);
    TStretchHandles Scratch(nullptr);
    TStretchHandles* Handles = &Scratch;
    if (owner == "control") {
      THandleControl* C = F.AddControl();
      C->SetSelected(selected);
      // Confirms that the selection took effect, so a false result cannot come from a failed
      // SetSelected.
      QCOMPARE(C->Selected(), selected);
      C->SetRestrictions(restrictions);
      Handles = C->Handles.get();
    } else if (owner == "selection block") {
      // The selection block and its handles belong to the diagram, not to any control made here.
      Handles = F.Diagram->SelBlock()->Handles();
    }
    TStretchHandle* H = Handles->Add();
    H->SetVisible(flag);
    // Visible combines the flag with the owner's state, while VisibleFlag keeps the raw setting.
    QCOMPARE(H->Visible(), expected);
    QCOMPARE(H->VisibleFlag(), flag);
  }

  void movability_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<TControlRestrictions>("restrictions");
    QTest::addColumn<bool>("nonEditable");
    QTest::addColumn<bool>("expected");
    const TControlRestrictions None = 0;
    const TControlRestrictions NoResize = ControlRestrictions({crNoResize});
    const TControlRestrictions NoRotation = ControlRestrictions({crNoRotation});
    const TControlRestrictions NoCenter = ControlRestrictions({crNoRotCenterMove});
    // crNoResize stops size and custom handles, crNoRotation stops rotate and centre handles, and
    // crNoRotCenterMove stops only the centre; a non-editable diagram stops all of them.
    QTest::newRow("size, free") << int(hsSize) << None << false << true;
    QTest::newRow("size, crNoResize") << int(hsSize) << NoResize << false << false;
    QTest::newRow("size, crNoRotation") << int(hsSize) << NoRotation << false << true;
    QTest::newRow("size, non-editable") << int(hsSize) << None << true << false;
    QTest::newRow("custom, crNoResize") << int(hsCustom) << NoResize << false << false;
    QTest::newRow("custom, crNoRotation") << int(hsCustom) << NoRotation << false << true;
    QTest::newRow("rotate, free") << int(hsRotate) << None << false << true;
    QTest::newRow("rotate, crNoRotation") << int(hsRotate) << NoRotation << false << false;
    QTest::newRow("rotate, crNoResize") << int(hsRotate) << NoResize << false << true;
    QTest::newRow("rotate, crNoRotCenterMove") << int(hsRotate) << NoCenter << false << true;
    QTest::newRow("centre, free") << int(hsRotCenter) << None << false << true;
    QTest::newRow("centre, crNoRotCenterMove") << int(hsRotCenter) << NoCenter << false << false;
    QTest::newRow("centre, crNoRotation") << int(hsRotCenter) << NoRotation << false << false;
    QTest::newRow("centre, crNoResize") << int(hsRotCenter) << NoResize << false << true;
    QTest::newRow("centre, non-editable") << int(hsRotCenter) << None << true << false;
  }
  void movability() {
    QFETCH(int, style);
    QFETCH(TControlRestrictions, restrictions);
    QFETCH(bool, nonEditable);
    QFETCH(bool, expected);
    TFixture F;
    // Set before the control is added, so the control is placed into a non-editable diagram.
    if (nonEditable) F.Diagram->SetDesignMode(ddmNonEditable);
    THandleControl* C = F.AddControl();
    C->SetRestrictions(restrictions);
    TStretchHandle* H = C->Handles->Add(0, 0, crSizeNWSE, 0, static_cast<THandleStyle>(style));
    QCOMPARE(H->IsMovable(), expected);
    // AlwaysMovable overrides both the restrictions and the design mode.
    H->SetAlwaysMovable(true);
    QVERIFY(H->IsMovable());

    // Without a control every handle may move.
    TStretchHandles Scratch(nullptr);
    // Without a control, a handle of any style is movable.
    QVERIFY(Scratch.Add(0, 0, crSizeNWSE, 0, static_cast<THandleStyle>(style))->IsMovable());
  }

  // ---------------------------------------------------------------- destruction

  void handleDestroyedMidIterationReports() {
    TLog Log;
    THandleControl C(nullptr, &Log);
    // Data 1 to 6, so the loop below deletes the handles holding 2, 4 and 6.
    Fill(C.Handles.get(), {1, 2, 3, 4, 5, 6});
    std::vector<const TStretchHandle*> Expected;
    Log.Changes = 0;
    for (int I = 0; I < C.Handles->Count();) {
      TStretchHandle* H = C.Handles->Items(I);
      if (H->Data() % 2 == 0) {
        Expected.push_back(H);
        // Deleting a handle directly removes it from its collection and reports both its
        // destruction and one change.
        delete H;
      } else {
        ++I;
      }
    }
    QCOMPARE(Log.Destroyed, Expected);
    QCOMPARE(Log.Changes, 3);
    QCOMPARE(C.Handles->Count(), 3);
    // The survivors keep their order: data 1, 3, 5, that is 2 * I + 1.
    for (int I = 0; I < 3; ++I) QCOMPARE(C.Handles->Items(I)->Data(), 2 * I + 1);

    Log.Destroyed.clear();
    Log.Changes = 0;
    // Delete(1) removes the handle with data 3 and reports one change.
    C.Handles->Delete(1);
    QCOMPARE(Log.Destroyed.size(), size_t(1));
    QCOMPARE(Log.Changes, 1);
    C.Handles->Clear();
    // Log.Destroyed was not cleared after Delete, so 1 plus the 2 handles that Clear removes makes
    // 3.
    QCOMPARE(Log.Destroyed.size(), size_t(3));
    QCOMPARE(Log.Changes, 2);  // one for the whole clear
  }

  void destroyingTheControlFreesHandlesSilently() {
    TLog Log;
    auto* C = new THandleControl(nullptr, &Log);
    Fill(C->Handles.get(), {1, 2, 3});
    // Listed from last to first: that is the order the control's destructor is expected to report.
    std::vector<const TStretchHandle*> All{C->Handles->Items(2), C->Handles->Items(1),
                                           C->Handles->Items(0)};
    Log.Changes = 0;
    delete C;
    QCOMPARE(Log.Destroyed, All);
    // Freeing the handles together with the control reports no change.
    QCOMPARE(Log.Changes, 0);
  }

  // ---------------------------------------------------------------- appearance

  void appearanceReset_data() {
    QTest::addColumn<bool>("classic");
    QTest::addColumn<double>("ratio");
    // Member passes true to ResetVisio, which gives grey outlines and the X styles.
    QTest::addColumn<bool>("member");
    QTest::newRow("visio") << false << 1.0 << false;
    QTest::newRow("visio, 1.5") << false << 1.5 << false;
    QTest::newRow("visio, member") << false << 1.0 << true;
    QTest::newRow("classic") << true << 1.0 << false;
    QTest::newRow("classic, 2") << true << 2.0 << false;
  }
  void appearanceReset() {
    QFETCH(bool, classic);
    QFETCH(double, ratio);
    QFETCH(bool, member);
    THandlesAppearance A;
    // Program settings the reset must overwrite, and ones it must leave.
    for (THandleAppearance* X : {A.Size(), A.Rotate(), A.RotCenter(), A.Custom()}) {
      for (TPen* P : {X->Pen(), X->DisabledPen()}) {
        P->SetColor(clFuchsia);
        P->SetStyle(psDot);
        P->SetWidth(5);
      }
      for (TBrush* B : {X->Brush(), X->DisabledBrush()}) {
        B->SetColor(clFuchsia);
        B->SetStyle(bsCross);
      }
      X->SetSize(99);
      X->SetStyle(hhDiamond);
    }
    // Set after the loop so that the hhDiamond expected below can only come from the reset.
    A.Custom()->SetStyle(hhEllipse);
    if (classic)
      A.ResetClassic(ratio);
    else
      A.ResetVisio(ratio, member);

    // A reset pen must have the given colour, be solid, and have width 1.
    auto Pen = [](const TPen* P, TColor Color) {
      return P->Color() == Color && P->Style() == psSolid && P->Width() == 1;
    };
    auto Brush = [](const TBrush* B, TColor Color, TBrushStyle Style = bsSolid) {
      return B->Color() == Color && B->Style() == Style;
    };
    // True when a pen and brush still carry the fuchsia values set above.
    auto Untouched = [&](const TPen* P, const TBrush* B) {
      return P->Color() == clFuchsia && P->Width() == 5 && B->Color() == clFuchsia &&
             B->Style() == bsCross;
    };
    // Visio outlines are grey for a member and black otherwise.
    const TColor Outline = member ? clGray : clBlack;

    const THandleAppearance* S = A.Size();
    const THandleAppearance* R = A.Rotate();
    const THandleAppearance* C = A.RotCenter();
    const THandleAppearance* U = A.Custom();
    // Classic: black size handles of size 2 * ratio, hollow black ellipses for rotation, and a
    // centre handle that is hidden and otherwise left as it was.
    if (classic) {
      QVERIFY(Brush(S->Brush(), clBlack));
      QVERIFY(Pen(S->Pen(), clBlack));
      QVERIFY(Brush(S->DisabledBrush(), clGray));
      QVERIFY(Pen(S->DisabledPen(), clGray));
      QCOMPARE(S->Size(), 2 * ratio);
      QCOMPARE(S->Style(), hhRectangle);
      QVERIFY(Brush(R->Brush(), clBlack, bsClear));
      QVERIFY(Pen(R->Pen(), clBlack));
      QCOMPARE(R->Size(), 2 * ratio);
      QCOMPARE(R->Style(), hhEllipse);
      QVERIFY(!C->Visible());
      QVERIFY(Untouched(C->Pen(), C->Brush()));
      QCOMPARE(C->Size(), 99.0);
    } else {
      QVERIFY(Brush(S->Brush(), clLime));
      QVERIFY(Pen(S->Pen(), Outline));
      QVERIFY(Brush(S->DisabledBrush(), clSilver));
      QVERIFY(Pen(S->DisabledPen(), clBlack));
      QCOMPARE(S->Size(), 3 * ratio);
      QCOMPARE(S->Style(), member ? hhRectangleX : hhRectangle);
      QVERIFY(Brush(R->Brush(), clLime));
      QVERIFY(Pen(R->Pen(), Outline));
      QCOMPARE(R->Size(), 4 * ratio);
      QCOMPARE(R->Style(), member ? hhEllipseX : hhEllipse);
      QVERIFY(Brush(C->Brush(), clLime));
      QVERIFY(Pen(C->Pen(), Outline));
      QVERIFY(Brush(C->DisabledBrush(), clSilver));
      QVERIFY(Pen(C->DisabledPen(), clBlack));
      QCOMPARE(C->Size(), 3 * ratio);
      QCOMPARE(C->Style(), hhCrossedEllipse);
      QVERIFY(C->Visible());
    }
    // Neither reset touches the rotate handle's disabled pen and brush, nor the custom handle's.
    QVERIFY(Untouched(R->DisabledPen(), R->DisabledBrush()));
    QVERIFY(Brush(U->Brush(), clYellow));
    QVERIFY(Pen(U->Pen(), clBlack));
    QVERIFY(Untouched(U->DisabledPen(), U->DisabledBrush()));
    QCOMPARE(U->Size(), 3 * ratio);
    // Both resets give the custom handle yellow on black, a diamond, and 3 * ratio.
    QCOMPARE(U->Style(), hhDiamond);
  }

  void rotCenterShowsAgainAfterClassic() {
    THandlesAppearance A;
    A.ResetClassic(1);
    QVERIFY(!A.RotCenter()->Visible());
    // ResetVisio makes the centre handle visible again after ResetClassic hid it.
    A.ResetVisio(1, false);
    QVERIFY(A.RotCenter()->Visible());
  }

  void updateFollowsTheDiagram() {
    TFixture F;
    THandleControl* Free = F.AddControl(false);
    THandleControl* In = F.AddControl();
    THandlesAppearance A;
    // A control outside any diagram gets the Visio look.
    A.Update(Free, 1);  // no diagram: Visio
    QCOMPARE(A.Size()->Brush()->Color(), clLime);
    F.Diagram->SetHandlesStyle(hsClassic);
    A.Update(In, 1);
    QCOMPARE(A.Size()->Brush()->Color(), clBlack);
    QVERIFY(!A.RotCenter()->Visible());
    F.Diagram->SetHandlesStyle(hsVisio);
    // The ratio scales the size: Visio size 3 times ratio 2 gives 6.
    A.Update(In, 2);
    QCOMPARE(A.Size()->Brush()->Color(), clLime);
    QCOMPARE(A.Size()->Size(), 6.0);
    // A null control also gets Visio, now at 3 with ratio 1.
    A.Update(nullptr, 1);
    QCOMPARE(A.Size()->Size(), 3.0);
  }

  void appearanceAssignCopiesEverything() {
    THandlesAppearance Src;
    Src.ResetVisio(2, true);
    // Values that no reset sets, so only a full copy can carry them over.
    Src.Rotate()->DisabledPen()->SetColor(clTeal);
    Src.Rotate()->DisabledBrush()->SetColor(clNavy);
    Src.RotCenter()->SetVisible(false);
    THandlesAppearance Dst;
    // The target starts classic, so every field that Assign copies differs beforehand.
    Dst.ResetClassic(1);
    Dst.Assign(&Src);
    for (THandleStyle St : {hsSize, hsRotate, hsRotCenter, hsCustom}) {
      const THandleAppearance* S = Src.ForStyle(St);
      const THandleAppearance* D = Dst.ForStyle(St);
      // Each style keeps its own appearance object; only the values are copied.
      QVERIFY(S != D);
      QCOMPARE(D->Pen()->Color(), S->Pen()->Color());
      QCOMPARE(D->Brush()->Color(), S->Brush()->Color());
      QCOMPARE(D->Brush()->Style(), S->Brush()->Style());
      QCOMPARE(D->DisabledPen()->Color(), S->DisabledPen()->Color());
      QCOMPARE(D->DisabledBrush()->Color(), S->DisabledBrush()->Color());
      QCOMPARE(D->Size(), S->Size());
      QCOMPARE(D->Style(), S->Style());
      QCOMPARE(D->Visible(), S->Visible());
    }
    QCOMPARE(Dst.Rotate()->DisabledPen()->Color(), clTeal);
  }

  // The appearance and enabled state chosen for a handle of each style under
  // the control's permissions and the diagram's handle style.
  void choose_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<TControlRestrictions>("restrictions");
    QTest::addColumn<bool>("classic");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("enabled");
    const TControlRestrictions None = 0;
    const TControlRestrictions NoResize = ControlRestrictions({crNoResize});
    const TControlRestrictions NoRotation = ControlRestrictions({crNoRotation});
    const TControlRestrictions NoCenter = ControlRestrictions({crNoRotCenterMove});
    QTest::newRow("size") << int(hsSize) << None << false << true << true;
    QTest::newRow("size, crNoResize") << int(hsSize) << NoResize << false << true << false;
    QTest::newRow("rotate") << int(hsRotate) << None << false << true << true;
    // Rotation forbidden removes the rotate handle and the centre handle, while crNoRotCenterMove
    // and crNoResize only draw them disabled.
    QTest::newRow("rotate, crNoRotation") << int(hsRotate) << NoRotation << false << false << false;
    QTest::newRow("centre") << int(hsRotCenter) << None << false << true << true;
    QTest::newRow("centre, crNoRotCenterMove")
        << int(hsRotCenter) << NoCenter << false << true << false;
    QTest::newRow("centre, crNoRotation")
        << int(hsRotCenter) << NoRotation << false << false << false;
    // The classic look hides the centre handle, so it is not drawn.
    QTest::newRow("centre, classic") << int(hsRotCenter) << None << true << false << true;
    QTest::newRow("custom, all forbidden")
        << int(hsCustom) << ControlRestrictions({crNoResize, crNoRotation, crNoRotCenterMove})
        << false << true << true;
  }
  void choose() {
    QFETCH(int, style);
    QFETCH(TControlRestrictions, restrictions);
    QFETCH(bool, classic);
    QFETCH(bool, drawn);
    QFETCH(bool, enabled);
    TFixture F;
    F.Diagram->SetHandlesStyle(classic ? hsClassic : hsVisio);
    THandleControl* C = F.AddControl();
    C->SetRestrictions(restrictions);
    TStretchHandle* H = C->Handles->Add(0, 0, crSizeNWSE, 0, static_cast<THandleStyle>(style));
    THandlesAppearance A;
    // The appearance has to be updated from the control before Choose, since Update picks the
    // classic or Visio values.
    A.Update(C, 1);
    // Starts as the opposite of the expected value, so the check fails if Choose leaves it unset.
    bool Enabled = !enabled;
    // Returns the appearance for the handle's style, or null when the handle is not drawn, and
    // writes the enabled state through its second argument.
    THandleAppearance* Chosen = A.Choose(H, Enabled);
    QCOMPARE(Chosen, drawn ? A.ForStyle(static_cast<THandleStyle>(style)) : nullptr);
    if (drawn) QCOMPARE(Enabled, enabled);

    QImage Img(30, 30, QImage::Format_RGB32);
    Img.fill(Qt::white);
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Img));
    // DrawHandle reports whether anything was drawn; a handle that is not drawn must leave every
    // pixel white.
    QCOMPARE(A.DrawHandle(&Canvas, H, TPoint{15, 15}), drawn);
    Canvas.EndPaint();
    if (!drawn) {
      QImage Blank(30, 30, QImage::Format_RGB32);
      Blank.fill(Qt::white);
      QCOMPARE(Img, Blank);
    } else if (style == hsSize) {
      // The centre pixel of a Visio size handle is the lime brush when enabled and the silver
      // disabled brush otherwise.
      QCOMPARE(PixelAt(Img, 15, 15), enabled ? clLime : clSilver);
    }
  }

  // Every appearance style drawn at (20, 20) with half-size 4: samples inside
  // take the fill (or the marks drawn over it), and nothing outside the box
  // (20 +- 4) changes.
  void drawStyles_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<std::vector<TSample>>("samples");
    // P and B are the pen and brush set in drawStyles, and W the white background; G is never set
    // by the test, so the green marks in the X styles keep their own colour.
    const TColor P = clBlue, B = clRed, W = clWhite, G = clGreen;
    const TColor DP = clNavy, DB = clYellow;
    // A rectangle fills up to offset 3 and has its outline on the ring at offset 4.
    QTest::newRow("rectangle") << int(hhRectangle) << true
                               << std::vector<TSample>{{0, 0, B},   {-3, -3, B}, {3, 3, B},
                                                       {-4, -4, P}, {4, 4, P},   {4, -4, P},
                                                       {0, -4, P},  {-4, 0, P}};
    QTest::newRow("rectangle, disabled")
        << int(hhRectangle) << false
        << std::vector<TSample>{{0, 0, DB}, {3, -3, DB}, {-4, -4, DP}, {4, 4, DP}};
    // An ellipse touches the box at the mid-sides, while the corners at (4, 4) stay white.
    QTest::newRow("ellipse") << int(hhEllipse) << true
                             << std::vector<TSample>{{0, 0, B}, {2, 2, B},  {0, -4, P},  {4, 0, P},
                                                     {0, 4, P}, {-4, 0, P}, {-4, -4, W}, {4, 4, W}};
    QTest::newRow("diamond") << int(hhDiamond) << true
                             << std::vector<TSample>{{0, 0, B},  {1, 1, B},   {0, -4, P},
                                                     {4, 0, P},  {0, 4, P},   {-4, 0, P},
                                                     {2, -2, P}, {-4, -4, W}, {3, 3, W}};
    // The crossed ellipse draws pen-coloured cross arms from the centre out to offset 2, with fill
    // beyond them.
    QTest::newRow("crossed ellipse")
        << int(hhCrossedEllipse) << true
        << std::vector<TSample>{{0, 0, P},  {0, -2, P}, {0, 2, P},  {-2, 0, P},
                                {2, 0, P},  {0, -3, B}, {0, 3, B},  {3, 0, B},
                                {-3, 0, B}, {1, 1, B},  {0, -4, P}, {-4, -4, W}};
    QTest::newRow("rectangle x") << int(hhRectangleX) << true
                                 << std::vector<TSample>{{0, 0, G},  {-3, -3, G}, {3, 3, G},
                                                         {3, -3, G}, {-3, 3, G},  {-4, -4, G},
                                                         {4, -4, G}, {1, 0, B},   {0, 2, B},
                                                         {0, -4, P}, {4, 4, P},   {-4, 4, P}};
    // The green mark stays the same when disabled, while the fill and outline switch to the
    // disabled colours.
    QTest::newRow("rectangle x, disabled")
        << int(hhRectangleX) << false
        << std::vector<TSample>{{0, 0, G}, {1, 0, DB}, {0, -4, DP}, {4, 4, DP}};
    QTest::newRow("ellipse x") << int(hhEllipseX) << true
                               << std::vector<TSample>{{0, 0, G},   {-3, -3, G}, {2, 2, G},
                                                       {2, -2, G},  {-2, 2, G},  {3, -3, G},
                                                       {1, 0, B},   {0, -2, B},  {0, -4, P},
                                                       {-4, -4, W}, {3, 3, P},   {-3, 3, P}};
  }
  void drawStyles() {
    QFETCH(int, style);
    QFETCH(bool, enabled);
    QFETCH(std::vector<TSample>, samples);
    THandleAppearance A;
    A.Pen()->SetColor(clBlue);
    A.Brush()->SetColor(clRed);
    A.DisabledPen()->SetColor(clNavy);
    A.DisabledBrush()->SetColor(clYellow);
    A.SetSize(3.5);  // rounds (halves to even) to 4
    A.SetStyle(static_cast<THandleAppearanceStyle>(style));

    QImage Img(40, 40, QImage::Format_RGB32);
    Img.fill(Qt::white);
    TCanvas Canvas;
    QVERIFY(Canvas.BeginPaint(&Img));
    A.Draw(&Canvas, TPoint{20, 20}, enabled);
    Canvas.EndPaint();

    // Each sample must have its expected colour; a failure message names the offset and both
    // colours.
    for (const TSample& S : samples)
      QVERIFY2(PixelAt(Img, 20 + S.DX, 20 + S.DY) == S.Color,
               qPrintable(QStringLiteral("(%1, %2): %3 instead of %4")
                              .arg(S.DX)
                              .arg(S.DY)
                              .arg(ColorToString(PixelAt(Img, 20 + S.DX, 20 + S.DY)))
                              .arg(ColorToString(S.Color))));
    // Every pixel outside the 9 by 9 box centred at (20, 20) must still be white.
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X)
        if (std::abs(X - 20) > 4 || std::abs(Y - 20) > 4)
          QVERIFY2(PixelAt(Img, X, Y) == clWhite,
                   qPrintable(QStringLiteral("(%1, %2) drawn").arg(X - 20).arg(Y - 20)));
  }

  // ---------------------------------------------------------------- streamed names

  void streamedNames() {
    // The enumeration names in the order of their values.
    QCOMPARE(HandleStyleInfo().Names,
             QStringList({"hsSize", "hsRotate", "hsRotCenter", "hsCustom"}));
    QCOMPARE(HandleAppearanceStyleInfo().Names,
             QStringList({"hhRectangle", "hhEllipse", "hhDiamond", "hhCrossedEllipse",
                          "hhRectangleX", "hhEllipseX"}));
    // Collects the names of all published properties in the order the class info lists them.
    auto Names = [](const TClassInfo& Info) {
      QStringList R;
      for (const TPropInfo* P : Info.AllProps()) R << P->Name;
      return R;
    };
    // Cursor, data and visibility are not among a handle's published properties; only OrX, OrY and
    // Style are.
    QCOMPARE(Names(TStretchHandle::StaticClassInfo()), QStringList({"OrX", "OrY", "Style"}));
    QCOMPARE(
        Names(THandleAppearance::StaticClassInfo()),
        QStringList({"Pen", "Brush", "DisabledPen", "DisabledBrush", "Size", "Style", "Visible"}));
    QCOMPARE(Names(THandlesAppearance::StaticClassInfo()),
             QStringList({"Custom", "Rotate", "RotCenter", "Size"}));
  }
};

// Builds the test application and runs every private slot; the moc include is needed because
// TestHandles is declared in this file.
QTEST_MAIN(TestHandles)
#include "tst_handles.moc"
