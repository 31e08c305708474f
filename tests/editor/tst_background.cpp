/*
 * Checks a diagram's background image, tiling, gradient and scroll settings by rendering a
 * TViewFixture and reading chosen pixels. Most tests use ShowTiles to give the background a
 * 50-pixel square, red on its left half and blue on its right. Each test then changes one setting
 * and compares pixels of Screen or Paint with known colours. Each _data slot builds the rows that
 * the slot of the same base name fetches.
 */
#include "ViewFixture.h"
#include "editor/DiagramBackground.h"
#include "editor/DiagramRuler.h"
#include "editor/DiagramScrollBar.h"
#include "model/BlockSettings.h"
#include "platform/Pictures.h"

#include <QBuffer>
#include <QtTest>

namespace {

// A square whose left half is red and right half blue, W pixels wide.
QImage HalfAndHalf(int W) {
  QImage Img(W, W, QImage::Format_RGB32);
  Img.fill(Qt::blue);
  // For W = 50, columns 0 to 24 turn red and columns 25 to 49 stay blue.
  for (int Y = 0; Y < W; ++Y)
    for (int X = 0; X < W / 2; ++X) Img.setPixelColor(X, Y, Qt::red);
  return Img;
}

// The background of F shows HalfAndHalf(50) as its bitmap.
TDiagramBackground* ShowTiles(TViewFixture& F) {
  TDiagramBackground* B = F.Diagram->Background();
  B->Bitmap()->SetImage(HalfAndHalf(50));
  B->SetVisible(true);
  return B;
}

}  // namespace

class TestBackground : public QObject {
  Q_OBJECT
 private slots:
  void tilesScaleWithZoom_data() {
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<int>("Tile");  // pixels
    // Tile is the expected on-screen tile width. It is 50 pixels at 96 dpi and 100%, doubled to
    // 100 by 200% zoom, and 50 * 144 / 96 = 75 at 144 dpi.
    QTest::newRow("96 dpi, 200%") << 96 << 200 << 100;
    QTest::newRow("96 dpi, 100%") << 96 << 100 << 50;
    QTest::newRow("144 dpi, 100%") << 144 << 100 << 75;
  }
  void tilesScaleWithZoom() {
    QFETCH(int, Dpi);
    QFETCH(int, Zoom);
    QFETCH(int, Tile);
    TViewFixture F(Dpi);
    ShowTiles(F);
    F.Diagram->SetZoom(Zoom);
    const QImage Img = F.Screen();
    // Each tile is red on its left half and blue on its right, row after row.
    for (int Row = 0; Row * Tile < 300; ++Row)
      for (int Col = 0; Col * Tile < 400; ++Col) {
        // Y is the middle of each tile row. X + 2 lies in the red half and X + Tile - 3 in the
        // blue half, each a few pixels in from the tile's edge.
        const int X = Col * Tile, Y = Row * Tile + Tile / 2;
        QCOMPARE(PixelAt(Img, X + 2, std::min(Y, 299)), clRed);
        // The blue probe is skipped where it would leave the 400-pixel window: at Tile 75 the
        // sixth column starts at 375, so its probe at 447 is outside.
        if (X + Tile - 3 < 400) QCOMPARE(PixelAt(Img, X + Tile - 3, std::min(Y, 299)), clBlue);
      }
  }

  void fixedImageIsDrawnOnce() {
    TViewFixture F;
    ShowTiles(F)->SetStyle(biFixed);
    F.Diagram->SetZoom(200);
    const QImage Img = F.Screen();
    // At 200% the 50-pixel image covers pixels 0 to 99, so 97 is still blue. Pixel 102, to the
    // right or below, shows the fixture's white diagram colour, so biFixed drew no second copy.
    QCOMPARE(PixelAt(Img, 2, 2), clRed);
    QCOMPARE(PixelAt(Img, 97, 97), clBlue);
    QCOMPARE(PixelAt(Img, 102, 2), clWhite);
    QCOMPARE(PixelAt(Img, 2, 102), clWhite);
  }

  void pictureWinsOverBitmap() {
    TViewFixture F;
    TDiagramBackground* B = ShowTiles(F);
    QImage Green(20, 20, QImage::Format_RGB32);
    Green.fill(Qt::green);
    TBitmap G;
    G.SetImage(Green);
    B->Picture()->SetGraphic(&G);
    QCOMPARE(B->Image(), B->Picture()->Graphic());
    // Qt::green is full-intensity green, the colour TColor calls clLime.
    QCOMPARE(PixelAt(F.Screen(), 30, 30), clLime);
    B->Picture()->SetGraphic(nullptr);
    QCOMPARE(B->Image(), B->Bitmap());
    // Bytes that do not decode are no image at all.
    B->Bitmap()->LoadFromBytes("not an image");
    QCOMPARE(PixelAt(F.Screen(), 30, 30), clWhite);
  }

  void scrollOffKeepsTheImageStill() {
    TViewFixture F;
    TdgDiagram* D = F.Diagram;
    TDiagramBackground* B = ShowTiles(F);
    D->SetAutoScroll(false);
    D->HorzScrollBar()->SetRange(2000);
    // Scroll on: scrolled by 30 pixels, pixel 2 shows the tile's pixel 32.
    D->HorzScrollBar()->SetPosition(30);
    // Scrolled by 30, window pixel 2 shows tile pixel 32, which is blue since it is past 25.
    // Window pixel 22 shows pixel 52, which is pixel 2 of the next tile and so red.
    QCOMPARE(PixelAt(F.Screen(), 2, 10), clBlue);
    QCOMPARE(PixelAt(F.Screen(), 22, 10), clRed);
    // Scroll off: the picture stays as it was before scrolling.
    B->SetScroll(false);
    const QImage Scrolled = F.Screen();
    D->HorzScrollBar()->SetPosition(0);
    QCOMPARE(F.Screen(), Scrolled);
    // This is the unscrolled layout, pixel 2 red and 27 blue, although the scroll position was
    // still 30 when Scrolled was taken.
    QCOMPARE(PixelAt(Scrolled, 2, 10), clRed);
    QCOMPARE(PixelAt(Scrolled, 27, 10), clBlue);
  }

  void rulersCoverTheBackground() {
    TViewFixture F;
    ShowTiles(F);
    TdgDiagram* D = F.Diagram;
    D->LeftRuler()->SetVisible(true);
    D->LeftRuler()->SetSize(20);
    D->LeftRuler()->SetColor(clYellow);
    const QImage Img = F.Screen();
    QCOMPARE(PixelAt(Img, 10, 200), clYellow);
    // The diagram origin, and so the first tile, is right of the ruler.
    QCOMPARE(PixelAt(Img, 21, 10), clRed);
    // The first tile starts at x = 20, so its blue half runs from 45 to 69 and 20 + 47 = 67 falls
    // inside it.
    QCOMPARE(PixelAt(Img, 20 + 47, 10), clBlue);
  }

  void exportsShowTheImage() {
    TViewFixture F;
    ShowTiles(F);
    F.Diagram->SetExportBackgroundColor(clYellow);
    const QImage Img = F.Paint(psBitmap, QSize(120, 60));
    QCOMPARE(PixelAt(Img, 2, 2), clRed);
    QCOMPARE(PixelAt(Img, 48, 2), clBlue);
    QCOMPARE(PixelAt(Img, 52, 2), clRed);
    F.Diagram->Background()->SetVisible(false);
    // With the background hidden, the export background colour fills the image instead of the gray
    // fill or the white diagram colour.
    QCOMPARE(PixelAt(F.Paint(psBitmap, QSize(120, 60)), 2, 2), clYellow);
  }

  void gradientOnScreenAndInPrintOnlyWhenAsked_data() {
    QTest::addColumn<int>("Style");
    QTest::addColumn<bool>("PrintGradient");
    QTest::addColumn<bool>("Shown");
    // Shown tells whether the gradient appears: always on screen and in bitmaps, but in print and
    // preview only when PrintGradient is set.
    QTest::newRow("screen") << int(psScreen) << false << true;
    QTest::newRow("bitmap") << int(psBitmap) << false << true;
    QTest::newRow("print") << int(psPrint) << false << false;
    QTest::newRow("preview") << int(psPreview) << false << false;
    QTest::newRow("print, asked") << int(psPrint) << true << true;
    QTest::newRow("preview, asked") << int(psPreview) << true << true;
  }
  void gradientOnScreenAndInPrintOnlyWhenAsked() {
    QFETCH(int, Style);
    QFETCH(bool, PrintGradient);
    QFETCH(bool, Shown);
    TViewFixture F;
    TDiagramBackground* B = F.Diagram->Background();
    B->SetVisible(true);
    B->SetPrintGradient(PrintGradient);
    B->Gradient()->SetStartColor(clBlue);
    B->Gradient()->SetEndColor(clRed);
    B->Gradient()->SetVisible(true);
    // Non-screen styles paint onto a 400x300 gray image, so a gradient that is left out leaves the
    // probe pixels gray.
    const QImage Img = Style == psScreen ? F.Screen()
                                         : F.Paint(TPaintStyle(Style), QSize(400, 300), clGray);
    const QColor Top = Img.pixelColor(200, 2), Bottom = Img.pixelColor(200, 297);
    if (Shown) {
      QVERIFY(Top.blue() > 200 && Top.red() < 50);
      QVERIFY(Bottom.red() > 200 && Bottom.blue() < 50);
    } else {
      QCOMPARE(PixelAt(Img, 200, 2), clGray);
      QCOMPARE(PixelAt(Img, 200, 297), clGray);
    }
  }

  void tinyTilesFillTheAreaQuickly() {
    TViewFixture F;
    ShowTiles(F);
    F.Diagram->SetZoom(5);  // tiles of 2.5 pixels: far more than can be drawn one by one
    const QImage Img = F.Screen();
    QCOMPARE(CountColor(Img, Img.rect(), clWhite), 0);
    QVERIFY(CountColor(Img, Img.rect(), clRed) > 1000);
  }

  void settingsSurviveSaveAndLoadAndClear() {
    TViewFixture F;
    TDiagramBackground* B = ShowTiles(F);
    B->SetStyle(biFixed);
    B->SetScroll(false);
    B->SetPrintGradient(true);
    B->Gradient()->SetVisible(true);
    B->Gradient()->SetEndColor(clRed);
    QBuffer Buf;
    Buf.open(QIODevice::ReadWrite);
    F.Diagram->SaveToStream(&Buf, true);
    QVERIFY2(Buf.data().contains("Background.Style = biFixed\r\n"), Buf.data().constData());
    QVERIFY(Buf.data().contains("Background.Bitmap.Data = {"));
    Buf.seek(0);
    TViewFixture H;
    H.Diagram->LoadFromStream(&Buf, true);
    TDiagramBackground* S = H.Diagram->Background();
    QVERIFY(S->Visible());
    QCOMPARE(S->Style(), biFixed);
    QVERIFY(!S->Scroll());
    QVERIFY(S->PrintGradient());
    QVERIFY(S->Gradient()->Visible());
    QCOMPARE(S->Gradient()->EndColor(), clRed);
    QCOMPARE(S->Bitmap()->Image().size(), QSize(50, 50));
    // The loaded image may come back in another pixel format, so it is converted before its pixel
    // is read as a colour.
    QCOMPARE(PixelAt(S->Bitmap()->Image().convertToFormat(QImage::Format_RGB32), 1, 1), clRed);
    // Clear with defaults hides it and drops the image.
    H.Diagram->Clear(true);
    QVERIFY(!S->Visible());
    QVERIFY(S->Bitmap()->Empty());
    QVERIFY(!S->Gradient()->Visible());
    QCOMPARE(S->Style(), biTile);
  }
};

QTEST_MAIN(TestBackground)
#include "tst_background.moc"
