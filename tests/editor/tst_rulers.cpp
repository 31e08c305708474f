/*
 * Checks the top and left rulers of a diagram view. It covers how ticks are spaced and labelled
 * for each unit, zoom and screen dpi, and how ruler size and visibility shift the drawing area and
 * mouse hits. It also covers what gets painted, and how the snap grid and saved settings follow
 * the rulers. Two helpers save a diagram to text and load it back through an in-memory buffer.
 * Most checks build a TViewFixture at 96 or 144 dpi, change ruler settings, then read back
 * computed values or count coloured pixels in a painted screen image.
 */
#include "ViewFixture.h"
#include "editor/DiagramRuler.h"
#include "editor/SnapGrid.h"

#include <QBuffer>
#include <QtTest>

namespace {

// The buffer lives only inside this call, so its bytes are returned by value.
QByteArray SaveText(TdgDiagram* D) {
  QBuffer B;
  B.open(QIODevice::ReadWrite);
  D->SaveToStream(&B, true);
  return B.data();
}

// The reverse of SaveText: it loads the diagram from the given text through a read-only buffer.
void LoadText(TdgDiagram* D, const QByteArray& Text) {
  QBuffer B;
  B.setData(Text);
  B.open(QIODevice::ReadOnly);
  D->LoadFromStream(&B, true);
}

}  // namespace

class TestRulers : public QObject {
  Q_OBJECT
 private slots:
  void tickSpacingAndLabels_data() {
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<int>("Units");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<bool>("AutoFactor");
    QTest::addColumn<double>("Spacing");
    QTest::addColumn<QStringList>("Labels");  // at ticks 0, 1 and 2 labelled steps
    // A centimetre at 96 dpi is 96 / 2.54, about 37.8 pixels; split into 5 divisions that is a
    // tick every 7.56 pixels.
    const double Cm = 96 / 5.0 / 2.54;
    QTest::newRow("cm at 100%") << 96 << int(unCenti) << 100 << true << Cm
                                << QStringList{"0", "1", "2"};
    QTest::newRow("mm at 100%") << 96 << int(unMili) << 100 << true << Cm
                                << QStringList{"0", "10", "20"};
    QTest::newRow("cm at 200%: half steps, same spacing")
        << 96 << int(unCenti) << 200 << true << Cm << QStringList{"0", "0.5", "1"};
    // Without the factor the tick spacing simply grows with zoom, 2 * 7.56, about 15.1 pixels.
    QTest::newRow("cm at 200% without factor")
        << 96 << int(unCenti) << 200 << false << 2 * Cm << QStringList{"0", "1", "2"};
    QTest::newRow("cm at 10%") << 96 << int(unCenti) << 10 << true << Cm
                               << QStringList{"0", "10", "20"};
    // At 1% each label step becomes 100 cm, which keeps the ticks 7.56 pixels apart.
    QTest::newRow("cm at 1%") << 96 << int(unCenti) << 1 << true << Cm
                              << QStringList{"0", "100", "200"};
    QTest::newRow("mm at 1000%") << 96 << int(unMili) << 1000 << true << Cm
                                 << QStringList{"0", "1", "2"};
    // At 350% a millimetre is about 13.2 pixels; labels step by 2.5 mm, so each of the 5 ticks
    // spans 0.5 mm, 3.5 * 0.25 * Cm, about 6.6 pixels.
    QTest::newRow("mm at 350%") << 96 << int(unMili) << 350 << true << 3.5 * 0.25 * Cm
                                << QStringList{"0", "2.5", "5"};
    // An inch of 96 pixels in 8 divisions gives 12 pixels per tick.
    QTest::newRow("inch at 100%") << 96 << int(unInch) << 100 << true << 12.0
                                  << QStringList{"0", "1", "2"};
    // Pixel units use 10 divisions of 5 pixels, so the labels read 0, 50 and 100.
    QTest::newRow("pixels at 100%") << 96 << int(unPixel) << 100 << true << 5.0
                                    << QStringList{"0", "50", "100"};
    QTest::newRow("cm at 144 dpi") << 144 << int(unCenti) << 100 << true << 1.5 * Cm
                                   << QStringList{"0", "1", "2"};
    // At 144 dpi and 50% an inch is 72 pixels; labels step by 2 inches, so each of 8 ticks spans
    // 144 / 8 * 0.5 * 2 = 18 pixels.
    QTest::newRow("inch at 144 dpi, 50%")
        << 144 << int(unInch) << 50 << true << 144 / 8.0 * 0.5 * 2 << QStringList{"0", "2", "4"};
  }
  void tickSpacingAndLabels() {
    QFETCH(int, Dpi);
    QFETCH(int, Units);
    QFETCH(int, Zoom);
    QFETCH(bool, AutoFactor);
    QFETCH(double, Spacing);
    QFETCH(QStringList, Labels);
    TViewFixture F(Dpi);
    TDiagramRuler* R = F.Diagram->TopRuler();
    R->SetUnits(TRulerUnits(Units));
    R->SetAutoFactor(AutoFactor);
    F.Diagram->SetZoom(Zoom);
    QCOMPARE(R->Zoom(), Zoom);
    QVERIFY2(qAbs(R->TickSpacing() - Spacing) < 1e-9, qPrintable(QString::number(R->TickSpacing())));
    const int D = R->Divisions();
    // Labelled ticks fall at multiples of Divisions, so ticks 0, D and 2D carry the first three
    // labels.
    QCOMPARE((QStringList{R->TickLabel(0), R->TickLabel(D), R->TickLabel(2 * D)}), Labels);
  }

  void ignoringScreenDpiMeasuresAt96() {
    TViewFixture F(144);
    TDiagramRuler* R = F.Diagram->LeftRuler();
    F.Diagram->SetIgnoreScreenDPI(true);
    // With screen dpi ignored, the 144-dpi view spaces centimetre ticks as at 96 dpi, about 7.56
    // pixels.
    QVERIFY(qAbs(R->TickSpacing() - 96 / 5.0 / 2.54) < 1e-9);
  }

  void unitsResetDivisions() {
    TViewFixture F;
    TDiagramRuler* R = F.Diagram->TopRuler();
    // Each unit brings its own default division count: 5 for cm and mm, 8 for inch and 10 for
    // pixels.
    QCOMPARE(R->Divisions(), 5);
    R->SetDivisions(4);
    R->SetUnits(unCenti);  // unchanged: divisions stay
    QCOMPARE(R->Divisions(), 4);
    R->SetUnits(unInch);
    QCOMPARE(R->Divisions(), 8);
    R->SetUnits(unPixel);
    QCOMPARE(R->Divisions(), 10);
    R->SetDivisions(0);  // refused down to one tick per label
    QCOMPARE(R->Divisions(), 1);
    // Changing units again replaces the manual count with the new unit's default.
    R->SetUnits(unMili);
    QCOMPARE(R->Divisions(), 5);
  }

  void autoUnitFollowsMeasUnit() {
    TViewFixture F;
    TDiagramRuler* R = F.Diagram->TopRuler();
    R->SetUnits(unPixel);  // 10 divisions
    // MeasUnit alone leaves the ruler in pixels with 5-pixel ticks.
    F.Diagram->SetMeasUnit(duInch);
    QCOMPARE(R->TickSpacing(), 5.0);
    F.Diagram->SetRulerAutoUnit(true);
    // With auto unit on, the ruler measures in MeasUnit's inches but keeps its 10 divisions: 96 /
    // 10 pixels per tick.
    QCOMPARE(R->TickSpacing(), 96 / 10.0);
    F.Diagram->SetMeasUnit(duMili);
    // After the switch to millimetres, tick 10 reads 10.
    QCOMPARE(R->TickLabel(10), QString("10"));
    QCOMPARE(R->Units(), unPixel);  // its own setting is kept
  }

  void sizeHasAFloorFromFontAndTicks() {
    TViewFixture F;
    TDiagramRuler* R = F.Diagram->TopRuler();
    const int Min = R->MinimumSize();
    QVERIFY(Min > 4);
    // Sizes below the floor are raised to it.
    R->SetSize(1);
    QCOMPARE(R->Size(), Min);
    R->SetSize(40);
    QCOMPARE(R->Size(), 40);
    // Longer ticks raise the floor above a smaller size.
    R->SetSize(Min);
    R->SetMinorTickLength(20);
    // Minor ticks are 4 pixels long at 96 dpi, so a length of 20 raises the floor by 20 - 4 = 16.
    QCOMPARE(R->Size(), Min + 16);
    // At 144 dpi the ticks take half as much room again.
    TViewFixture G(144);
    // A 4-pixel tick scaled by 1.5 is 6 pixels, which adds 2 to the floor.
    QCOMPARE(G.Diagram->TopRuler()->MinimumSize(), Min + 2);
  }

  void visibleRulersShiftTheDrawingArea_data() {
    QTest::addColumn<int>("Dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("144 dpi") << 144;
  }
  void visibleRulersShiftTheDrawingArea() {
    QFETCH(int, Dpi);
    TViewFixture F(Dpi);
    TdgDiagram* D = F.Diagram;
    QCOMPARE(D->TopRulerSize(), 0);
    D->TopRuler()->SetVisible(true);
    D->LeftRuler()->SetVisible(true);
    D->LeftRuler()->SetSize(30);
    const int T = D->TopRuler()->Size();
    QCOMPARE(D->TopRulerSize(), T);
    QCOMPARE(D->LeftRulerSize(), 30);
    const double Ratio = Dpi / 96.0;
    // ClientToCanvas scales by Dpi / 96 and then adds the ruler sizes; at 144 dpi (10, 20) maps to
    // (30 + 15, T + 30).
    QCOMPARE(D->ClientToCanvas(TDot{10, 20}), (TDot{30 + 10 * Ratio, T + 20 * Ratio}));
    // CanvasToClient undoes the mapping exactly.
    QCOMPARE(D->CanvasToClient(TDot{30 + 10 * Ratio, T + 20 * Ratio}), (TDot{10, 20}));
    D->TopRuler()->SetVisible(false);
    QCOMPARE(D->TopRulerSize(), 0);
    QCOMPARE(D->TopRuler()->Size(), T);  // hiding keeps the size
  }

  void pressOnRulerLeavesTheDiagramAlone() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    D->TopRuler()->SetVisible(true);
    const int T = D->TopRulerSize();
    TDiagramBlock* B = F.Block({0, 0, 100, 100});
    // The canvas row at T still belongs to the ruler; hit testing reaches the block one pixel
    // below.
    QCOMPARE(D->DControlAtPos(D->CanvasToClient(TDot{50, double(T)})), nullptr);
    QCOMPARE(D->DControlAtPos(D->CanvasToClient(TDot{50, T + 1.0})), B);
    const QPoint OnRuler(50, T - 2), Below(50, T + 5);
    // A click at T - 2 lands on the ruler strip and selects nothing, though the block starts at
    // the top of the diagram.
    QTest::mousePress(D, Qt::LeftButton, {}, OnRuler);
    QTest::mouseRelease(D, Qt::LeftButton, {}, OnRuler);
    QVERIFY(!B->Selected());
    QTest::mousePress(D, Qt::LeftButton, {}, Below);
    QTest::mouseRelease(D, Qt::LeftButton, {}, Below);
    QVERIFY(B->Selected());
  }

  void ticksAndCornerArePainted() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    D->TopRuler()->SetVisible(true);
    D->LeftRuler()->SetVisible(true);
    D->TopRuler()->SetColor(clYellow);
    D->TopRuler()->SetTickColor(clRed);
    D->LeftRuler()->SetColor(clAqua);
    D->LeftRuler()->SetTickColor(clBlue);
    const int L = D->LeftRulerSize(), T = D->TopRulerSize();
    const QImage Img = F.Screen();
    // Corner: top ruler's colour, its right edge in the top ruler's tick
    // colour and its bottom edge in the left ruler's.
    QCOMPARE(PixelAt(Img, 2, 2), clYellow);
    QCOMPARE(PixelAt(Img, L - 1, 2), clRed);
    QCOMPARE(PixelAt(Img, 2, T - 1), clBlue);
    // Top ruler at 7.559 pixels per tick: tick 2 at L + 15 is a minor tick,
    // 4 pixels long from the inner edge.
    for (int Y = T - 4; Y < T; ++Y) QCOMPARE(PixelAt(Img, L + 15, Y), clRed);
    // One pixel above the minor tick and one pixel left of it show the ruler background.
    QCOMPARE(PixelAt(Img, L + 15, T - 5), clYellow);
    QCOMPARE(PixelAt(Img, L + 14, T - 1), clYellow);
    // Tick 5 at L + 38 is labelled: it runs the whole height.
    QCOMPARE(CountColor(Img, QRect(L + 38, 0, 1, T), clRed), T);
    // The left ruler the same way down its strip.
    for (int X = L - 4; X < L; ++X) QCOMPARE(PixelAt(Img, X, T + 15), clBlue);
    QCOMPARE(PixelAt(Img, L - 5, T + 15), clAqua);
    QCOMPARE(CountColor(Img, QRect(0, T + 38, L, 1), clBlue), L);
    // The label "1" of the top ruler lies right of its tick.
    QVERIFY(CountColor(Img, QRect(L + 40, 0, 8, T - 6), clRed) > 0);
    QCOMPARE(CountColor(Img, QRect(L + 30, 0, 7, T - 6), clRed), 0);
    // The diagram area itself is untouched.
    QCOMPARE(CountColor(Img, QRect(L, T, 100, 100), clWhite), 100 * 100);
  }

  void scrolledAndOffsetRulersMoveTheirTicks() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    D->TopRuler()->SetVisible(true);
    D->TopRuler()->SetTickColor(clRed);
    const int T = D->TopRulerSize();
    // Labelled ticks every 37.8 pixels; an offset of 10 units moves them left.
    D->TopRuler()->SetOffset(10);
    QImage Img = F.Screen();
    // An offset of 10 moves the labelled tick from 38 to 28, and no minor tick remains at 38.
    QCOMPARE(CountColor(Img, QRect(28, 0, 1, T), clRed), T);
    QCOMPARE(CountColor(Img, QRect(38, T - 5, 1, 5), clRed), 0);
    // Inverse: the origin is the far end of the ruler's range (400 pixels).
    D->TopRuler()->SetOffset(0);
    D->TopRuler()->SetInverse(true);
    Img = F.Screen();
    // Counted from the right end at 400, the labelled ticks land 38 and 76 pixels in.
    QCOMPARE(CountColor(Img, QRect(400 - 38, 0, 1, T), clRed), T);
    QCOMPARE(CountColor(Img, QRect(400 - 76, 0, 1, T), clRed), T);
  }

  void rulerGridOnlyWithRulerStyle_data() {
    QTest::addColumn<int>("Style");
    QTest::addColumn<bool>("RulersShown");
    QTest::addColumn<bool>("GridLines");
    QTest::newRow("ruler style, rulers shown") << int(gsRuler) << true << true;
    QTest::newRow("ruler style, rulers hidden") << int(gsRuler) << false << false;
    QTest::newRow("dot style, rulers shown") << int(gsDots) << true << false;
  }
  void rulerGridOnlyWithRulerStyle() {
    QFETCH(int, Style);
    QFETCH(bool, RulersShown);
    QFETCH(bool, GridLines);
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    D->SnapGrid()->SetVisible(true);
    D->SnapGrid()->SetStyle(TGridStyle(Style));
    D->SnapGrid()->Pen()->SetColor(clRed);
    D->TopRuler()->SetVisible(RulersShown);
    D->LeftRuler()->SetVisible(RulersShown);
    const int L = D->LeftRulerSize(), T = D->TopRulerSize();
    const QImage Img = F.Screen();
    // Down the column of the labelled tick 5 (x = L + 38), below the ruler.
    const int OnColumn = CountColor(Img, QRect(L + 38, T + 1, 1, 200), clRed);
    // Anywhere in the diagram area, in any shade of the grid colour.
    int Reddish = 0;
    // Red exceeding green by more than 40 catches blended or antialiased shades of the grid
    // colour, not only exact red.
    for (int Y = T + 1; Y < 250; ++Y)
      for (int X = L + 1; X < 350; ++X) {
        const QColor C = Img.pixelColor(X, Y);
        if (C.red() > C.green() + 40) ++Reddish;
      }
    // Three cases: ruler-style lines with rulers shown, ruler style with rulers hidden (nothing
    // drawn), and dot style (dots only).
    if (GridLines) {
      QVERIFY2(OnColumn > 50, qPrintable(QString::number(OnColumn)));
      QVERIFY(OnColumn < 200);  // dotted
      // The ruler took the grid colour from the snap grid's pen.
      QCOMPARE(D->TopRuler()->GridColor(), clRed);
    } else if (Style == gsRuler) {
      // A ruler-style grid with the rulers hidden draws nothing reddish anywhere.
      QCOMPARE(Reddish, 0);
    } else {
      QCOMPARE(OnColumn, 0);  // dots at multiples of 8 only
      // The dot grid still paints dots away from that column.
      QVERIFY(Reddish > 0);
    }
  }

  void rulersAreLeftOutOfExports() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    D->TopRuler()->SetVisible(true);
    D->LeftRuler()->SetVisible(true);
    D->TopRuler()->SetColor(clYellow);
    D->LeftRuler()->SetColor(clYellow);
    const QImage Img = F.Paint(psBitmap, QSize(200, 200));
    // A 200 by 200 bitmap export contains none of the rulers' yellow.
    QCOMPARE(CountColor(Img, Img.rect(), clYellow), 0);
    QCOMPARE(PixelAt(Img, 5, 5), clWhite);  // the export background
  }

  void snapGridFollowsRulers_data() {
    QTest::addColumn<int>("Dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("144 dpi") << 144;
  }
  void snapGridFollowsRulers() {
    QFETCH(int, Dpi);
    TViewFixture F(Dpi);
    TdgDiagram* D = F.Diagram;
    TSnapGrid* G = D->SnapGrid();
    const double Cm = 96 / 5.0 / 2.54;
    D->LeftRuler()->SetUnits(unInch);
    QCOMPARE(G->SizeX(), 8.0);  // nothing follows yet
    G->SetSnapToRuler(true);
    // Snapping takes the X step from the top ruler's tick spacing (7.56 for cm) and the Y step
    // from the left ruler's (12 for inch).
    QVERIFY(qAbs(G->SizeX() - Cm) < 1e-9);
    QVERIFY(qAbs(G->SizeY() - 12.0) < 1e-9);
    D->TopRuler()->SetUnits(unPixel);
    // Grid sizes are in diagram units: the 5-pixel spacing divided by Dpi / 96, about 3.33 at 144
    // dpi.
    QVERIFY(qAbs(G->SizeX() - 5.0 / (Dpi / 96.0)) < 1e-9);
    // The zoom changes the tick spacing through the factor.
    D->SetZoom(150);
    // At 150% the auto factor halves the step, so ticks are 5 * 1.5 * 0.5 = 3.75 pixels apart
    // before the dpi division.
    QVERIFY(qAbs(G->SizeX() - 5.0 * 1.5 * 0.5 / (Dpi / 96.0)) < 1e-9);
    G->SetSnapToRuler(false);
    D->TopRuler()->SetUnits(unCenti);
    // Once snapping is off, later ruler changes leave the grid at its last size.
    QVERIFY(qAbs(G->SizeX() - 5.0 * 1.5 * 0.5 / (Dpi / 96.0)) < 1e-9);
  }

  void settingsSurviveSaveAndLoad() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    TDiagramRuler* R = D->LeftRuler();
    R->SetVisible(true);
    R->SetUnits(unInch);
    R->SetDivisions(4);
    R->Font()->SetHeight(-12);
    R->SetColor(clYellow);
    R->SetTickColor(clNavy);
    R->SetSize(33);
    R->SetOffset(12.5);
    R->SetInverse(true);
    R->SetAutoFactor(false);
    R->SetMajorTickLength(9);
    D->TopRuler()->SetUnits(unMili);
    D->SetRulerAutoUnit(true);
    const QByteArray Text = SaveText(D);
    QVERIFY2(Text.contains("LeftRuler.Units = unInch\r\n"), Text.constData());
    QVERIFY(Text.contains("LeftRuler.Divisions = 4\r\n"));
    QVERIFY(Text.contains("TopRuler.Units = unMili\r\n"));
    QVERIFY(!Text.contains("TopRuler.Divisions"));  // the unit's default
    TViewFixture G;
    LoadText(G.Diagram, Text);
    TDiagramRuler* S = G.Diagram->LeftRuler();
    QVERIFY(S->Visible());
    QCOMPARE(S->Units(), unInch);
    QCOMPARE(S->Divisions(), 4);
    QCOMPARE(S->Font()->Height(), -12);
    QCOMPARE(S->Color(), clYellow);
    QCOMPARE(S->TickColor(), clNavy);
    QCOMPARE(S->Size(), 33);
    QCOMPARE(S->Offset(), 12.5);
    QVERIFY(S->Inverse());
    QVERIFY(!S->AutoFactor());
    QCOMPARE(S->MajorTickLength(), 9);
    QCOMPARE(G.Diagram->TopRuler()->Units(), unMili);
    // Without a saved Divisions line, the millimetre default of 5 applies.
    QCOMPARE(G.Diagram->TopRuler()->Divisions(), 5);
    QVERIFY(G.Diagram->RulerAutoUnit());
    // The loaded ruler is visible, so its size of 33 now offsets the drawing area.
    QCOMPARE(G.Diagram->LeftRulerSize(), 33);
    // Loading a diagram saved with default rulers brings the defaults back.
    LoadText(D, SaveText(TViewFixture().Diagram));
    // R, changed above, is back to hidden, centimetres and 5 divisions.
    QVERIFY(!R->Visible());
    QCOMPARE(R->Units(), unCenti);
    QCOMPARE(R->Divisions(), 5);
  }

  void changesRepaint() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    D->TopRuler()->SetVisible(true);
    D->TopRuler()->SetColor(clYellow);
    QCOMPARE(PixelAt(F.Screen(), 200, 1), clYellow);
    // A change seen without an explicit repaint request.
    D->TopRuler()->SetColor(clLime);
    // Rendering the buffer directly, without the Screen helper, shows that the colour change alone
    // reached the painted image.
    D->RenderBuffer();
    QCOMPARE(PixelAt(D->BufferImage(), 200, 1), clLime);
  }
};

QTEST_MAIN(TestRulers)
#include "tst_rulers.moc"
