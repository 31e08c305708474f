// The editor on a screen that the window system scales by 200 %: it draws at
// the screen's device pixels, not at window pixels blown up afterwards.
#include "ViewFixture.h"

#include "editor/SnapGrid.h"
#include "platform/StringList.h"

#include <QApplication>
#include <QPixmap>
#include <QtTest>

namespace {

// Aligned 2 by 2 squares of the image whose four pixels are not all alike:
// none in a picture that was drawn at half the resolution and doubled.
int FinerThanHalf(const QImage& Img) {
  int N = 0;
  for (int Y = 0; Y + 1 < Img.height(); Y += 2)
    for (int X = 0; X + 1 < Img.width(); X += 2) {
      const QRgb P = Img.pixel(X, Y);
      if (Img.pixel(X + 1, Y) != P || Img.pixel(X, Y + 1) != P || Img.pixel(X + 1, Y + 1) != P) ++N;
    }
  return N;
}

}  // namespace

class TestScreenScale : public QObject {
  Q_OBJECT
 private slots:
  void bufferHoldsTheScreensPixels();
  void windowShowsTheFinePicture();
};

void TestScreenScale::bufferHoldsTheScreensPixels() {
  TViewFixture F(96, 200, 150);
  QCOMPARE(F.Diagram->devicePixelRatioF(), 2.0);
  // Units stay window pixels: the scaling is the window system's.
  QCOMPARE(F.Diagram->ScreenDPIRatio(), 1.0);
  F.Diagram->SnapGrid()->SetVisible(true);
  const QImage Screen = F.Screen();
  QCOMPARE(Screen.size(), QSize(F.Diagram->ClientWidth(), F.Diagram->ClientHeight()) * 2);
  // A grid dot is one window pixel: two by two device pixels, every 16.
  for (const QPoint P : {QPoint(16, 16), QPoint(17, 17), QPoint(32, 48), QPoint(33, 49)})
    QCOMPARE(PixelAt(Screen, P.x(), P.y()), clBlack);
  for (const QPoint P : {QPoint(18, 16), QPoint(16, 18), QPoint(15, 16), QPoint(24, 24)})
    QCOMPARE(PixelAt(Screen, P.x(), P.y()), clWhite);
}

void TestScreenScale::windowShowsTheFinePicture() {
  TViewFixture F(96, 200, 150);
  TDiagramBlock* B = F.Block({20, 20, 180, 120});
  B->Strings()->SetText("Sharp text");
  F.Diagram->show();
  QVERIFY(QTest::qWaitForWindowExposed(F.Diagram));
  const QImage Shown = F.Diagram->grab().toImage();
  QCOMPARE(Shown.size(), QSize(200, 150) * 2);
  // The text's edges fall between window pixels.
  QVERIFY2(FinerThanHalf(Shown) > 0, "the picture is window pixels doubled");
}

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication App(argc, argv);
  TestScreenScale T;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&T, argc, argv);
}

#include "tst_screenscale.moc"
