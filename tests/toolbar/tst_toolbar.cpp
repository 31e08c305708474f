// The diagram toolbar: which buttons a rebuild makes and where, the mode and
// category rules, rebuilds on refresh, its editor and image list going away,
// and the images its buttons show.
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "platform/Pictures.h"
#include "toolbar/ControlRegistry.h"
#include "toolbar/DiagramActions.h"
#include "toolbar/DiagramToolBar.h"

#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// A block class of its own, registered in initTestCase under "Decision" in the "Flowchart"
// category.
class TProbeBlock : public TDiagramBlock {
  T_CLASS(TProbeBlock)
 public:
  using TDiagramBlock::TDiagramBlock;
};
const TClassInfo& TProbeBlock::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TProbeBlock>("TProbeBlock", &TDiagramBlock::StaticClassInfo())
          .Creatable()
          .Build();
  return Info;
}

// A line class of its own; because it derives from TDiagramLine, its "Arrow" entry also counts as
// a line in connections mode.
class TProbeLine : public TDiagramLine {
  T_CLASS(TProbeLine)
 public:
  using TDiagramLine::TDiagramLine;
};
const TClassInfo& TProbeLine::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TProbeLine>("TProbeLine", &TDiagramLine::StaticClassInfo()).Creatable().Build();
  return Info;
}

// The identifier a button stands for: its name, or its action's identifier.
QString Label(QToolButton* B) {
  // Delete and CancelInsert buttons carry those names; insert buttons are known by their action's
  // identifier.
  if (!B->objectName().isEmpty()) return B->objectName();
  if (auto* I = dynamic_cast<TDiagramInsertBlock*>(B->defaultAction())) return I->DControlID();
  if (auto* C = dynamic_cast<TDiagramConnectionId*>(B->defaultAction()))
    return "connect " + C->ConnectionLineID();
  return "?";
}

// Each button becomes "label@offset" along the bar's axis, its y when vertical and its x
// otherwise; a button off 0 on the other axis adds a marker, so the comparison fails.
QStringList Layout(const TDiagramToolBar& T, bool AVertical) {
  QStringList L;
  for (int I = 0; I < T.ButtonCount(); ++I) {
    QToolButton* B = T.ButtonAt(I);
    L << QString("%1@%2").arg(Label(B)).arg(AVertical ? B->y() : B->x());
    if ((AVertical ? B->x() : B->y()) != 0) L << "off the line";
  }
  return L;
}

// "label@offset" for buttons one Step apart from 0.
QStringList Placed(const QStringList& Labels, int Step) {
  QStringList L;
  for (int I = 0; I < Labels.size(); ++I) L << QString("%1@%2").arg(Labels.at(I)).arg(I * Step);
  return L;
}

// One bit per button kind: {dbDelete, dbLines} sets bits dbDelete and dbLines.
TDiagramBarButtons Set(std::initializer_list<TDiagramBarButton> Items) {
  TDiagramBarButtons S = 0;
  for (TDiagramBarButton B : Items) S |= 1u << B;
  return S;
}

// An editor owned by a window component and a toolbar bound to it.
struct TFixture {
  std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
  std::unique_ptr<TComponent> Window = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram = new TdgDiagram(Window.get(), Host.get());
  // The toolbar has no owner component and is a child of the host, so it is deleted with the host
  // unless a test deletes it first.
  TDiagramToolBar* Bar = new TDiagramToolBar(nullptr, Host.get());
  TFixture() {
    Diagram->SetIgnoreScreenDPI(true);
    Diagram->setGeometry(0, 40, 400, 300);
    Bar->SetDiagram(Diagram);
  }
};

// Share of the image's pixels that are not transparent.
double Inked(const QImage& Img, QRect R) {
  int N = 0;
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X)
      if (qAlpha(Img.pixel(X, Y)) > 0 && qGray(Img.pixel(X, Y)) < 128) ++N;
  return double(N) / (R.width() * R.height());
}

QImage IconImage(const QIcon& I, QIcon::Mode M = QIcon::Normal) {
  // At a device ratio of 1 the pixmap is exactly 24 by 24; ARGB32 keeps alpha readable for qAlpha.
  return I.pixmap(QSize(24, 24), 1.0, M).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestToolBar : public QObject {
  Q_OBJECT
 private slots:
  // Runs before every toolbar is built, so "Decision" and "Arrow" follow the 18 built-ins at
  // indexes 18 and 19.
  void initTestCase() {
    RegisterControlClass(&TProbeBlock::StaticClassInfo(), "Decision", "Decision", "Flowchart");
    RegisterControlClass(&TProbeLine::StaticClassInfo(), "Arrow", "Arrow", "Lines");
  }

  void rebuild_data() {
    QTest::addColumn<int>("Mode");
    QTest::addColumn<int>("Buttons");
    QTest::addColumn<QString>("Category");
    QTest::addColumn<int>("Align");
    QTest::addColumn<int>("Size");
    QTest::addColumn<QStringList>("Expected");
    const int All = AllBarButtons;
    const QStringList Flow{"TFlowDecisionBlock", "TFlowActionBlock",   "TFlowTerminalBlock",
                           "TFlowDataBlock",     "TFlowDocumentBlock", "TFlowInputBlock",
                           "TFlowCommentBlock",  "TFlowListBlock",     "TDatabaseBlock"};
    // Delete and cancel come first, then one button per registry entry in registry order, each 33
    // pixels on for 29-pixel buttons: the size plus 4.
    QTest::newRow("every entry") << int(tmObjects) << All << "" << int(alTop) << 29
                                 << Placed(QStringList{"Delete", "CancelInsert", "TDiagramBlock",
                                                       "TDiagramLineJoin", "TTextBlock",
                                                       "TDiagramLine", "TDiagramSideLine",
                                                       "TDiagramPolyLine", "TPolygonBlock",
                                                       "TDiagramArc",
                                                       "TDiagramBezier"} +
                                               Flow + QStringList{"Decision", "Arrow"},
                                           33);
    QTest::newRow("one category") << int(tmObjects) << All << "Flowchart" << int(alTop) << 29
                                  << Placed(QStringList{"Delete", "CancelInsert"} + Flow +
                                                QStringList{"Decision"},
                                            33);
    // "lines" matches the "Lines" category whatever its case, so only the five built-in lines and
    // Arrow remain.
    QTest::newRow("category in other case")
        << int(tmObjects) << All << "lines" << int(alTop) << 29
        << QStringList{"Delete@0",         "CancelInsert@33",     "TDiagramLine@66",
                       "TDiagramSideLine@99", "TDiagramPolyLine@132", "TDiagramArc@165",
                       "TDiagramBezier@198", "Arrow@231"};
    // Connections mode keeps only line classes and shows them as connection actions.
    QTest::newRow("connections: lines only")
        << int(tmConnections) << All << "" << int(alTop) << 29
        << QStringList{"Delete@0",
                       "CancelInsert@33",
                       "connect TDiagramLine@66",
                       "connect TDiagramSideLine@99",
                       "connect TDiagramPolyLine@132",
                       "connect TDiagramArc@165",
                       "connect TDiagramBezier@198",
                       "connect Arrow@231"};
    // Without dbDelete, every other button moves one slot, 33 pixels, to the left.
    QTest::newRow("no delete: all one slot to the left")
        << int(tmObjects) << int(Set({dbBlocks, dbCancelInsert, dbLines})) << "" << int(alTop) << 29
        << Placed(QStringList{"CancelInsert", "TDiagramBlock", "TDiagramLineJoin", "TTextBlock",
                              "TDiagramLine", "TDiagramSideLine", "TDiagramPolyLine", "TPolygonBlock",
                              "TDiagramArc", "TDiagramBezier"} +
                      Flow + QStringList{"Decision", "Arrow"},
                  33);
    // Objects mode shows the blocks even though dbBlocks was not asked for; dropping dbLines hides
    // the lines.
    QTest::newRow("objects keep the blocks")
        << int(tmObjects) << int(Set({dbDelete, dbCancelInsert})) << "" << int(alTop) << 29
        << Placed(QStringList{"Delete", "CancelInsert", "TDiagramBlock", "TDiagramLineJoin",
                              "TTextBlock", "TPolygonBlock"} +
                      Flow +
                      QStringList{"Decision"},
                  33);
    // Connections mode turns the blocks off even when dbBlocks is asked for, and with no dbLines
    // only cancel is left.
    QTest::newRow("connections drop the blocks")
        << int(tmConnections) << int(Set({dbBlocks, dbCancelInsert})) << "" << int(alTop) << 29
        << QStringList{"CancelInsert@0"};
    // Left-aligned bars stack vertically with the same offsets, measured on y.
    QTest::newRow("stacked when on the left")
        << int(tmObjects) << All << "Flowchart" << int(alLeft) << 29
        << Placed(QStringList{"Delete", "CancelInsert"} + Flow + QStringList{"Decision"}, 33);
    // At size 20 the step is 24, again the size plus 4.
    QTest::newRow("smaller buttons")
        << int(tmObjects) << All << "lines" << int(alBottom) << 20
        << QStringList{"Delete@0",         "CancelInsert@24",    "TDiagramLine@48",
                       "TDiagramSideLine@72", "TDiagramPolyLine@96", "TDiagramArc@120",
                       "TDiagramBezier@144", "Arrow@168"};
  }
  void rebuild() {
    QFETCH(int, Mode);
    QFETCH(int, Buttons);
    QFETCH(QString, Category);
    QFETCH(int, Align);
    QFETCH(int, Size);
    QFETCH(QStringList, Expected);
    TFixture F;
    TDiagramToolBar& T = *F.Bar;
    T.SetMode(TToolbarMode(Mode));
    T.SetButtons(TDiagramBarButtons(Buttons));
    T.SetCategory(Category);
    T.SetAlign(TAlign(Align));
    T.SetButtonSize(Size);
    const bool Vertical = Align == alLeft || Align == alRight;
    QCOMPARE(Layout(T, Vertical), Expected);
    // Every button is square at the chosen size.
    for (int I = 0; I < T.ButtonCount(); ++I) QCOMPARE(T.ButtonAt(I)->size(), QSize(Size, Size));
    // The mode overrides the dbBlocks bit: it is set in objects mode and cleared in connections
    // mode.
    QCOMPARE(HasBlocks(T.Buttons()), Mode == tmObjects);
    // One action per registry entry after cancel and delete, whatever is shown.
    QCOMPARE(T.ActionCount(), DControlRegistry()->Count() + 2);
    // The actions are in a different order from the buttons: cancel is first and delete second.
    QVERIFY(dynamic_cast<TDiagramCancelInsert*>(T.Actions(0)));
    QVERIFY(dynamic_cast<TDiagramDelete*>(T.Actions(1)));
    // All other actions are connection actions in connections mode and insert actions otherwise.
    for (int I = 2; I < T.ActionCount(); ++I)
      QCOMPARE(dynamic_cast<TDiagramConnectionId*>(T.Actions(I)) != nullptr, Mode == tmConnections);
  }

  // Buttons take their entry's caption as tooltip and their action's states.
  void buttonsFollowActions() {
    TFixture F;
    TDiagramToolBar& T = *F.Bar;
    // In the default layout, 5 is TDiagramLine: after delete, cancel, the block, the line join and
    // the text block.
    QToolButton* Line = T.ButtonAt(5);
    QCOMPARE(Line->toolTip(), QString("Line"));
    QCOMPARE(T.ButtonAt(0)->toolTip(), QString("Delete"));
    QCOMPARE(T.ButtonAt(1)->toolTip(), QString("Cancel inserting"));
    QVERIFY(T.ButtonAt(1)->isChecked());
    // Delete starts disabled because nothing is selected.
    QVERIFY(!T.ButtonAt(0)->isEnabled());
    QTest::mouseClick(Line, Qt::LeftButton);
    QVERIFY(F.Diagram->InsertDControl());
    QCOMPARE(F.Diagram->InsertDControl()->DControlID(), QString("TDiagramLine"));
    // The default keep-inserting mode ends inserting after one control.
    QCOMPARE(F.Diagram->KeepInserting(), false);
    // The click updates the checked states at once, without waiting for the idle update.
    QVERIFY(Line->isChecked());
    QVERIFY(!T.ButtonAt(1)->isChecked());
    QVERIFY(!T.ButtonAt(2)->isChecked());
    QTest::mouseClick(T.ButtonAt(1), Qt::LeftButton);
    QCOMPARE(F.Diagram->InsertDControl(), nullptr);
    QVERIFY(T.ButtonAt(1)->isChecked());
    QVERIFY(!Line->isChecked());
  }

  void keepInsertingModeReachesActions() {
    TFixture F;
    F.Bar->SetKeepInsertingMode(kmAlways);
    for (int I = 2; I < F.Bar->ActionCount(); ++I)
      QCOMPARE(static_cast<TDiagramInsertBlock*>(F.Bar->Actions(I))->KeepInsertingMode(), kmAlways);
    // Button 2 inserts TDiagramBlock, which kmAlways keeps armed.
    QTest::mouseClick(F.Bar->ButtonAt(2), Qt::LeftButton);
    QVERIFY(F.Diagram->KeepInserting());
  }

  // Registering after the toolbar exists shows nothing until the editor
  // refreshes its toolbars; a change of graphics library rebuilds nothing.
  void refreshRebuilds() {
    TFixture F;
    TDiagramToolBar& T = *F.Bar;
    const int Before = T.ButtonCount();
    QToolButton* First = T.ButtonAt(0);
    // The QPointer turns null when the first button is deleted, which shows that a rebuild
    // happened.
    QPointer<QToolButton> Watch(First);
    RegisterControlClass(&TProbeBlock::StaticClassInfo(), "LateBlock", "Late");
    QCOMPARE(T.ButtonCount(), Before);
    // Switching to the other graphics library must leave the buttons in place.
    F.Diagram->SetGraphicLib(F.Diagram->GraphicLib() == dglGDI ? dglGDIPlus : dglGDI);
    QVERIFY(!Watch.isNull());
    // Refreshing replaces every button, including the new entry, which goes last.
    F.Diagram->RefreshToolbars();
    QVERIFY(Watch.isNull());
    QCOMPARE(T.ButtonCount(), Before + 1);
    QCOMPARE(Label(T.ButtonAt(T.ButtonCount() - 1)), QString("LateBlock"));
    QCOMPARE(T.ActionCount(), DControlRegistry()->Count() + 2);
  }

  void editorDestroyedFirst() {
    TFixture F;
    std::vector<QPointer<TDiagramAction>> Actions;
    for (int I = 0; I < F.Bar->ActionCount(); ++I) Actions.emplace_back(F.Bar->Actions(I));
    // The editor is deleted directly while the toolbar and its actions live on.
    delete F.Diagram;
    QCOMPARE(F.Bar->Diagram(), nullptr);
    UpdateDiagramActions();
    for (const auto& A : Actions) {
      QVERIFY(!A.isNull());
      QCOMPARE(A->Diagram(), nullptr);
      QVERIFY(!A->isEnabled());
      QVERIFY(!A->Execute());
    }
    F.Bar->Rebuild();
    // Rebuilding with no editor still gives one button per action.
    QCOMPARE(F.Bar->ButtonCount(), F.Bar->ActionCount());
  }

  void toolbarDestroyedFirst() {
    TFixture F;
    delete F.Bar;
    // The deleted toolbar no longer gets refreshes.
    F.Diagram->RefreshToolbars();  // no subscriber is left behind
    UpdateDiagramActions();
    F.Diagram->StartInsertingControl(QString("TDiagramBlock"));
    QVERIFY(F.Diagram->InsertDControl());
  }

  void heightFollowsButtonSize() {
    TFixture F;
    F.Bar->SetButtonSize(31);
    F.Host->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.Host.get()));
    // Once shown, the bar's height follows the button size.
    QCOMPARE(F.Bar->height(), 31);
  }

  // OnGetImageIndex and Images come first, then a registry glyph, then the
  // image drawn from the class.
  void buttonImages_data() {
    QTest::addColumn<int>("Index");  // what OnGetImageIndex answers
    QTest::addColumn<bool>("UseGlyph");
    QTest::addColumn<QRgb>("Centre");  // 0: the block drawn from its class
    // An index into the list wins over a glyph: the list's green image.
    QTest::newRow("image of the list") << 0 << true << QRgb(0xFF00FF00);
    // Index 5 is past the two images the list will hold, so the registry glyph is used instead.
    QTest::newRow("index outside the list: glyph") << 5 << true << QRgb(0xFF0000FF);
    QTest::newRow("no image, no glyph: the class") << -1 << false << QRgb(0);
  }
  void buttonImages() {
    QFETCH(int, Index);
    QFETCH(bool, UseGlyph);
    QFETCH(QRgb, Centre);
    TFixture F;
    TImageList Images(nullptr, 24, 24);
    QPixmap Green(24, 24);
    Green.fill(Qt::green);
    Images.Add(Green);
    TRegDControl* Entry = DControlRegistry()->FindByID("Decision");
    TPicture Glyph;
    QImage Blue(24, 24, QImage::Format_RGB32);
    Blue.fill(Qt::blue);
    Glyph.Bitmap()->SetImage(Blue);
    Entry->SetGlyph(&Glyph);
    Entry->SetUseGlyph(UseGlyph);
    QStringList Asked;
    // Each call starts with -1; every identifier asked is recorded, and only "Decision" gets an
    // answer.
    F.Bar->OnGetImageIndex = [&](const QString& AID, int& AIdx) {
      QCOMPARE(AIdx, -1);
      Asked << AID;
      if (AID == "Decision") AIdx = Index;
    };
    F.Bar->SetImages(&Images);
    // Setting the list alone asks for no images.
    QCOMPARE(Asked, QStringList());
    // A change to the list rebuilds the bar, which asks about every button, including the named
    // ones.
    Images.Add(Green);  // a change of the list rebuilds
    QVERIFY(Asked.contains("Delete") && Asked.contains("CancelInsert") &&
            Asked.contains("Decision"));
    // Every entry has a button, after delete and cancel.
    QToolButton* Button = F.Bar->ButtonAt(Entry->Index() + 2);
    const QImage Img = IconImage(Button->icon());
    QCOMPARE(Label(Button), QString("Decision"));
    if (Centre)
      QCOMPARE(Img.pixel(12, 12), Centre);
    else
      QVERIFY(Inked(Img, QRect(0, 0, 24, 24)) > 0.05);
    // The registry is shared by every test in this program, so the entry's glyph is cleared for
    // the tests that follow.
    Entry->SetUseGlyph(false);
    Entry->SetGlyph(nullptr);
    F.Bar->SetImages(nullptr);
  }

  void imageListDestroyed() {
    TFixture F;
    auto* Images = new TImageList(nullptr);
    F.Bar->SetImages(Images);
    delete Images;
    // The bar notices when its image list is deleted and drops it, so a later rebuild does not use
    // it.
    QCOMPARE(F.Bar->Images(), nullptr);
    F.Bar->Rebuild();
  }

  // Images drawn here: a block's frame, a line's diagonal, the arrow and the
  // cross with its grey disabled form.
  void drawnImages() {
    const QImage Block =
        TDiagramToolBar::ClassImage(&TDiagramBlock::StaticClassInfo(), 24, 1.0).toImage();
    QCOMPARE(Block.size(), QSize(24, 24));
    // The frame's top edge runs along row 5 from x 3 to 20; the corner outside it stays
    // transparent.
    QVERIFY(Inked(Block, QRect(3, 5, 18, 1)) > 0.8);  // top edge
    QCOMPARE(qAlpha(Block.pixel(0, 0)), 0);
    QVERIFY(Inked(Block, QRect(8, 10, 8, 4)) < 0.01);  // white inside
    const QImage Line =
        TDiagramToolBar::ClassImage(&TDiagramLine::StaticClassInfo(), 24, 1.0).toImage();
    // The line crosses the centre and leaves the top-left corner blank.
    QVERIFY(Inked(Line, QRect(11, 11, 2, 2)) > 0);
    QVERIFY(Inked(Line, QRect(2, 2, 6, 6)) == 0);
    const QImage Sharp =
        TDiagramToolBar::ClassImage(&TDiagramBlock::StaticClassInfo(), 24, 2.0).toImage();
    QCOMPARE(Sharp.size(), QSize(48, 48));
    TFixture F;
    const QIcon Cross = F.Bar->ButtonAt(0)->icon();
    const QImage On = IconImage(Cross), Off = IconImage(Cross, QIcon::Disabled);
    // The delete cross is red in the normal state; in the disabled state red equals green, so it
    // is grey.
    QCOMPARE(qRed(On.pixel(12, 12)) > 150 && qGreen(On.pixel(12, 12)) < 60, true);
    QCOMPARE(qRed(Off.pixel(12, 12)), qGreen(Off.pixel(12, 12)));
    QVERIFY(Inked(IconImage(F.Bar->ButtonAt(1)->icon()), QRect(0, 0, 24, 24)) > 0.03);
  }

  // Every registered class gets a button image a person can see.
  void everyClassImageShowsSomething() {
    TRegDControls* R = DControlRegistry();
    for (int I = 0; I < R->Count(); ++I) {
      const QImage Img =
          TDiagramToolBar::ClassImage(R->Items(I)->DControlClass(), 24, 1.0).toImage();
      // More than 0.02 of 576 pixels means at least 12 dark ones, checked for every entry, the
      // ones this program registered included.
      QVERIFY2(Inked(Img.convertToFormat(QImage::Format_ARGB32), QRect(0, 0, 24, 24)) > 0.02,
               qPrintable(R->Items(I)->DControlID()));
    }
  }

 private:
  // Tests only the dbBlocks bit of the set.
  static bool HasBlocks(TDiagramBarButtons S) { return (S >> dbBlocks) & 1u; }
};

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
