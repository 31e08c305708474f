/*
 * Tests the canvas rasteriser with Qt Test. Each slot paints onto a small RGB32 image, usually
 * through a TSurface, and then checks exact pixels, bounding boxes or colour counts. The helpers
 * in the anonymous namespace build the surfaces, seeded random start images and byte comparisons
 * that the slots share. Each data-driven slot pairs a _data method, which adds columns and rows,
 * with a test method that QFETCHes the same columns. The checks pin down the canvas rules:
 * exclusive right and bottom edges, LineTo leaving out its end pixel, pen modes as raster
 * operations, clips in device pixels, cached text matching QPainter's, and TWindowBuffer's resize
 * and copy behaviour.
 */
#include "platform/Canvas.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <functional>

namespace {
// Colours are 24-bit values with no alpha byte, so they only compare equal to pixels read through
// At, which masks the alpha off.
constexpr QRgb White = 0xFFFFFF;
constexpr QRgb Red = 0xFF0000;   // clRed
constexpr QRgb Blue = 0x0000FF;  // clBlue

// A small white image with a canvas painting on it.
struct TSurface {
  // Image is declared before Canvas, so it is built first and destroyed last, and the canvas bound
  // to it never outlives its target.
  QImage Image;
  TCanvas Canvas;
  explicit TSurface(int W = 40, int H = 40, QRgb Background = White)
      : Image(W, H, QImage::Format_RGB32) {
    Image.fill(QColor::fromRgb(Background));
    Canvas.BeginPaint(&Image);
    Canvas.Pen()->SetColor(clRed);
    Canvas.Brush()->SetColor(clBlue);
  }
  // Masks off the alpha byte so that pixels of an RGB32 image compare with the 24-bit constants
  // above.
  QRgb At(int X, int Y) const { return Image.pixel(X, Y) & 0xFFFFFF; }
  // Bounding box of the pixels that differ from Background.
  QRect Changed(QRgb Background = White) const {
    // A default QRect is null, and uniting a null rect with a pixel yields that pixel, so the box
    // grows one pixel at a time. If nothing differs, the result stays null. For example, changes
    // at (3,4) and (5,4) give QRect(3,4,3,1).
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) != Background) Box |= QRect(X, Y, 1, 1);
    return Box;
  }
  // Bounding box of the pixels of one colour.
  QRect BoxOf(QRgb Color) const {
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) == Color) Box |= QRect(X, Y, 1, 1);
    return Box;
  }
  // Counts exact 24-bit matches over the whole image. Tests use it to pin the number of outline or
  // fill pixels, not just their extent.
  int Count(QRgb Color) const {
    int N = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (At(X, Y) == Color) ++N;
    return N;
  }
};

// Gives the same picture for the same seed, so two surfaces can start alike. The alpha byte is
// forced to opaque so that each pixel is a valid RGB32 value. Random contents make every pen mode
// and inversion show on almost every pixel.
QImage RandomImage(int W, int H, quint32 Seed) {
  QImage Img(W, H, QImage::Format_RGB32);
  QRandomGenerator Rng(Seed);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Img.setPixel(X, Y, 0xFF000000u | (Rng.generate() & 0xFFFFFF));
  return Img;
}

// Byte-exact comparison: size and format first, then memcmp over the whole buffer including the
// alpha byte. Unlike At-based checks, it also catches changes that only touch alpha.
bool SameBits(const QImage& A, const QImage& B) {
  return A.size() == B.size() && A.format() == B.format() &&
         std::memcmp(A.constBits(), B.constBits(), static_cast<size_t>(A.sizeInBytes())) == 0;
}

// Lowercase hex of the 24-bit colour with no leading zeros, for example 0x0000FF gives "ff".
// Comparing strings makes failing QCOMPAREs print readable colours.
QString Hex(QRgb C) {
  return QString::number(C & 0xFFFFFF, 16);
}
}  // namespace

// Every private slot runs as a test case. A slot named X_data fills the row table that slot X
// reads with QFETCH, in the order the columns were added.
class TestCanvas : public QObject {
  Q_OBJECT
 private slots:
  void rectangleCoversItsBounds_data() {
    QTest::addColumn<int>("PenWidth");
    QTest::addColumn<int>("PenStyle");
    QTest::addColumn<int>("BrushStyle");
    QTest::addColumn<bool>("Reversed");
    QTest::addColumn<int>("OuterL");  // pixels OuterL .. OuterR - 1 in both directions
    QTest::addColumn<int>("OuterR");
    QTest::addColumn<int>("Edge");  // pen thickness seen from the outer edge
    QTest::addColumn<bool>("Filled");
    QTest::newRow("thin pen, solid brush")
        << 1 << int(psSolid) << int(bsSolid) << false << 10 << 20 << 1 << true;
    QTest::newRow("thin pen, clear brush")
        << 1 << int(psSolid) << int(bsClear) << false << 10 << 20 << 1 << false;
    QTest::newRow("corners reversed")
        << 1 << int(psSolid) << int(bsSolid) << true << 10 << 20 << 1 << true;
    // A zero pen width is expected to draw the same one-pixel outline as width 1.
    QTest::newRow("width 0") << 0 << int(psSolid) << int(bsSolid) << false << 10 << 20 << 1 << true;
    // With a clear pen, Edge is 0, so the whole square from 10 to 19 is fill.
    QTest::newRow("clear pen") << 1 << int(psClear) << int(bsSolid) << false << 10 << 20 << 0
                               << true;
    QTest::newRow("inside frame 3")
        << 3 << int(psInsideFrame) << int(bsSolid) << false << 10 << 20 << 3 << true;
    QTest::newRow("inside frame 4")
        << 4 << int(psInsideFrame) << int(bsClear) << false << 10 << 20 << 4 << false;
    // A 3-wide centred pen spills one pixel outside the 10..19 outline on each side, so the outer
    // box widens to 9..20. Inside-frame rows keep 10..19 and grow inwards instead.
    QTest::newRow("centred width 3")
        << 3 << int(psSolid) << int(bsSolid) << false << 9 << 21 << 3 << true;
  }
  void rectangleCoversItsBounds() {
    QFETCH(int, PenWidth);
    QFETCH(int, PenStyle);
    QFETCH(int, BrushStyle);
    QFETCH(bool, Reversed);
    QFETCH(int, OuterL);
    QFETCH(int, OuterR);
    QFETCH(int, Edge);
    QFETCH(bool, Filled);
    TSurface S;
    S.Canvas.Pen()->SetWidth(PenWidth);
    S.Canvas.Pen()->SetStyle(TPenStyle(PenStyle));
    S.Canvas.Brush()->SetStyle(TBrushStyle(BrushStyle));
    // Reversed corners must give the same pixels, so the canvas normalises the rectangle before
    // drawing.
    if (Reversed)
      S.Canvas.Rectangle(20, 20, 10, 10);
    else
      S.Canvas.Rectangle(10, 10, 20, 20);
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 40; ++X) {
        QRgb Expected = White;
        if (X >= OuterL && X < OuterR && Y >= OuterL && Y < OuterR) {
          // D is the pixel's distance from the nearest outer edge. A pixel is red when D < Edge.
          // With OuterL 9, OuterR 21 and Edge 3, pixel (11,15) has D = min(2,9,6,5) = 2, so it is
          // red. Pixel (12,15) has D = 3, so it is fill.
          const int D = std::min({X - OuterL, OuterR - 1 - X, Y - OuterL, OuterR - 1 - Y});
          Expected = D < Edge ? Red : Filled ? Blue : White;
        }
        QVERIFY2(S.At(X, Y) == Expected,
                 qPrintable(QString("pixel %1,%2 is %3").arg(X).arg(Y).arg(Hex(S.At(X, Y)))));
      }
  }

  // Thin outlines of any size, down to one pixel: the outline takes the
  // border pixels and the brush only what is left inside.
  void thinRectangleOfAnySize_data() {
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<bool>("Pen");
    QTest::newRow("1 x 1") << 1 << 1 << true;
    QTest::newRow("1 x 6") << 1 << 6 << true;
    QTest::newRow("6 x 1") << 6 << 1 << true;
    QTest::newRow("2 x 2") << 2 << 2 << true;
    QTest::newRow("3 x 7") << 3 << 7 << true;
    QTest::newRow("9 x 4") << 9 << 4 << true;
    QTest::newRow("clear pen, 1 x 1") << 1 << 1 << false;
    QTest::newRow("clear pen, 6 x 1") << 6 << 1 << false;
    QTest::newRow("clear pen, 9 x 4") << 9 << 4 << false;
  }
  void thinRectangleOfAnySize() {
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(bool, Pen);
    // Each size is checked with both a solid and a clear brush, so the brush may only ever show
    // where the outline left room.
    for (const bool Brush : {true, false}) {
      TSurface S;
      if (!Pen) S.Canvas.Pen()->SetStyle(psClear);
      if (!Brush) S.Canvas.Brush()->SetStyle(bsClear);
      S.Canvas.Rectangle(10, 12, 10 + W, 12 + H);
      for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 40; ++X) {
          QRgb Expected = White;
          if (X >= 10 && X < 10 + W && Y >= 12 && Y < 12 + H) {
            // The right border is column 9+W because the right edge at 10+W is exclusive. For W =
            // 1, X == 10 and X == 9+W are the same column, so a 1 x 1 rectangle is all border: red
            // with a pen, blue with a clear pen and a solid brush.
            const bool Border = X == 10 || X == 9 + W || Y == 12 || Y == 11 + H;
            // Reads as Pen && Border ? Red : (Brush ? Blue : White). Border pixels under a clear
            // pen fall through to the brush.
            Expected = Pen && Border ? Red : Brush ? Blue : White;
          }
          QVERIFY2(S.At(X, Y) == Expected, qPrintable(QString("brush %1: pixel %2,%3 is %4")
                                                          .arg(Brush)
                                                          .arg(X)
                                                          .arg(Y)
                                                          .arg(Hex(S.At(X, Y)))));
        }
    }
  }

  void fillAndFrameRect() {
    TSurface S;
    S.Canvas.Pen()->SetMode(pmNot);  // FillRect and FrameRect copy regardless
    S.Canvas.FillRect(QRect(5, 5, 10, 10));
    // FillRect covers exactly the rectangle, 100 pixels, and ignores the pen's not mode.
    QCOMPARE(S.Changed(), QRect(5, 5, 10, 10));
    QCOMPARE(S.Count(Blue), 100);
    S.Canvas.Brush()->SetColor(clRed);
    S.Canvas.FrameRect(QRect(20, 20, 10, 8));
    // FrameRect draws a one-pixel frame in the brush colour. A 10 x 8 frame has two rows of 10
    // plus two columns of 6 between them, which makes 32 pixels.
    QCOMPARE(S.Count(Red), 2 * 10 + 2 * 6);
    QCOMPARE(S.At(20, 20), Red);
    QCOMPARE(S.At(29, 27), Red);
    // The pixels one past the right edge and one past the bottom edge stay white, so the frame
    // honours the exclusive edges.
    QCOMPARE(S.At(30, 27), White);
    QCOMPARE(S.At(29, 28), White);
    QCOMPARE(S.At(21, 21), White);
    S.Canvas.Brush()->SetStyle(bsClear);
    // With a clear brush, FillRect paints nothing: the counts stay at 32 red and 100 blue.
    S.Canvas.FillRect(QRect(0, 0, 40, 40));
    QCOMPARE(S.Count(Red), 32);
    QCOMPARE(S.Count(Blue), 100);
  }

  void lineToLeavesOutTheLastPixel_data() {
    QTest::addColumn<QPoint>("From");
    QTest::addColumn<QPoint>("To");
    QTest::newRow("right") << QPoint(5, 5) << QPoint(15, 5);
    QTest::newRow("left") << QPoint(15, 5) << QPoint(5, 5);
    QTest::newRow("down") << QPoint(5, 5) << QPoint(5, 25);
    QTest::newRow("up") << QPoint(5, 25) << QPoint(5, 5);
    QTest::newRow("diagonal") << QPoint(3, 3) << QPoint(13, 13);
    QTest::newRow("shallow") << QPoint(2, 30) << QPoint(37, 20);
    QTest::newRow("steep") << QPoint(30, 2) << QPoint(25, 37);
    QTest::newRow("one pixel") << QPoint(7, 7) << QPoint(8, 7);
    QTest::newRow("zero length") << QPoint(7, 7) << QPoint(7, 7);
  }
  void lineToLeavesOutTheLastPixel() {
    QFETCH(QPoint, From);
    QFETCH(QPoint, To);
    TSurface S;
    S.Canvas.MoveTo(From.x(), From.y());
    S.Canvas.LineTo(To.x(), To.y());
    // PenPos moves to the target even for a zero-length line.
    QCOMPARE(S.Canvas.PenPos(), To);
    // One pixel is drawn per step along the major axis, and the end pixel is left out, so the line
    // has exactly Length pixels. For the shallow row, (2,30) to (37,20) gives max(35,10) = 35
    // pixels. The zero-length row draws nothing.
    const int Length = std::max(std::abs(To.x() - From.x()), std::abs(To.y() - From.y()));
    QCOMPARE(S.Count(Red), Length);
    QCOMPARE(S.At(To.x(), To.y()), White);
    if (Length > 0) {
      QCOMPARE(S.At(From.x(), From.y()), Red);
      const QRect Span(QPoint(std::min(From.x(), To.x()), std::min(From.y(), To.y())),
                       QPoint(std::max(From.x(), To.x()), std::max(From.y(), To.y())));
      // The span includes To, which stays white, but every changed pixel must lie within it.
      // Length > 0 ensures Changed is not null here.
      QVERIFY(Span.contains(S.Changed()));
    }
  }

  void polylineDrawsEachPixelOnce() {
    TSurface S;
    S.Canvas.Pen()->SetMode(pmNot);  // a pixel drawn twice would turn white again
    S.Canvas.Polyline(QPolygon({QPoint(5, 5), QPoint(30, 5), QPoint(30, 30), QPoint(5, 30)}));
    // Three segments of 25 pixels each, every one leaving out its end pixel, give 75 pixels. The
    // not mode turns each drawn white pixel black. The shared vertex (30,5) is drawn only by the
    // second segment, so it is black and not restored.
    QCOMPARE(S.Count(0x000000), 75);
    QCOMPARE(S.Changed(), QRect(5, 5, 26, 26));
    QCOMPARE(S.At(30, 5), QRgb(0));
    // The polyline's final point is left out like any LineTo end pixel.
    QCOMPARE(S.At(5, 30), White);
  }

  void dashPatternRunsOnAcrossLineTo() {
    // Dots are three pixels on, three off, counted along the path.
    TSurface S;
    S.Canvas.Pen()->SetStyle(psDot);
    S.Canvas.Brush()->SetStyle(bsClear);
    S.Canvas.MoveTo(0, 0);
    S.Canvas.LineTo(4, 0);
    S.Canvas.LineTo(4, 10);
    // The dot phase is counted along the whole path. The first segment covers positions 0..3 at x
    // 0..3. The second starts at (4,0), which is position 4 and off. (4,2) to (4,4) are positions
    // 6..8 and on, (4,5) to (4,7) are 9..11 and off, and (4,8) to (4,9) are 12..13 and on.
    const QList<QPoint> On = {{0, 0}, {1, 0}, {2, 0}, {4, 2}, {4, 3}, {4, 4}, {4, 8}, {4, 9}};
    const QList<QPoint> Off = {{3, 0}, {4, 0}, {4, 1}, {4, 5}, {4, 6}, {4, 7}};
    for (const QPoint& P : On)
      QVERIFY2(S.At(P.x(), P.y()) == Red, qPrintable(QString::number(P.y())));
    for (const QPoint& P : Off)
      QVERIFY2(S.At(P.x(), P.y()) == White, qPrintable(QString::number(P.y())));
    // MoveTo starts the pattern again; with a solid brush the gaps take its colour.
    S.Canvas.Brush()->SetStyle(bsSolid);
    S.Canvas.MoveTo(10, 20);
    S.Canvas.LineTo(22, 20);
    // Position X-10 in the six-pixel cycle decides the pixel: 0..2 are on and red, 3..5 are gaps
    // filled with the solid brush's blue. For example, X = 13 is position 3 and blue.
    for (int X = 10; X < 22; ++X) QCOMPARE(S.At(X, 20), (X - 10) % 6 < 3 ? Red : Blue);
    // The end pixel of the dotted line is left out too.
    QCOMPARE(S.At(22, 20), White);
  }

  void farAwayCoordinates() {
    // Only the visible part is rasterised, and the dash pattern keeps its phase.
    TSurface S;
    S.Canvas.Pen()->SetStyle(psDot);
    S.Canvas.Brush()->SetStyle(bsClear);
    QElapsedTimer Timer;
    Timer.start();
    S.Canvas.MoveTo(-2000000000, 20);
    S.Canvas.LineTo(2000000000, 20);
    // The phase is measured from x = -2000000000. Pixel X lies X + 2000000000 steps along,
    // computed in 64 bits. For X = 0 that is 2 mod 6, which is on. For X = 1 it is 3 mod 6, which
    // is off.
    for (int X = 0; X < 40; ++X) QCOMPARE(S.At(X, 20), (X + 2000000000LL) % 6 < 3 ? Red : White);
    QVERIFY(QRect(0, 20, 40, 1).contains(S.Changed()));
    // The inverted box of a control without points.
    TSurface Box;
    // The corners span almost the whole int range and are reversed. After normalising, the
    // one-pixel outline lies far off the image, so all 1600 pixels are fill.
    Box.Canvas.Rectangle(2147483647, 2147483647, -2147483647, -2147483647);
    QCOMPARE(Box.Count(Blue), 40 * 40);
    TSurface Round;
    Round.Canvas.Brush()->SetStyle(bsClear);
    // Only 40 pixels of a two-billion-pixel-wide ellipse are visible. Near its middle the outline
    // is nearly flat, so it crosses the top row and the last row before the exclusive bottom edge.
    Round.Canvas.Ellipse(-1000000000, 0, 1000000000, 40);
    QCOMPARE(Round.At(20, 0), Red);
    QCOMPARE(Round.At(20, 39), Red);
    QCOMPARE(Round.At(20, 20), White);
    Round.Canvas.SetWorldTransform(QTransform::fromScale(4, 4));
    // Under a 4x scale, the device corners lie beyond the int range. This must still finish, and
    // the timer bounds all the drawing in this slot to five seconds.
    Round.Canvas.Rectangle(-2147483647, -2147483647, 2147483647, 2147483647);
    QVERIFY(Timer.elapsed() < 5000);
  }

  void thinLinesOnAnyTargetGiveTheSamePixels_data() {
    // Solid lines on an RGB32 image are stored straight into it; other images,
    // clips of several rectangles and inverting modes go through the painter.
    // Both must set the same pixels.
    using TDraw = std::function<void(TCanvas&)>;
    // Each row carries a drawing routine, so the same calls can run once on an RGB32 target and
    // once on an RGB888 target.
    QTest::addColumn<TDraw>("Draw");
    QTest::newRow("lines") << TDraw([](TCanvas& C) {
      C.MoveTo(-5, 3);
      C.LineTo(37, 19);
      C.LineTo(2, 38);
      C.LineTo(2, 2);
    });
    QTest::newRow("straight lines across the edges") << TDraw([](TCanvas& C) {
      C.MoveTo(-10, 5);
      C.LineTo(50, 5);
      C.LineTo(50, 9);
      C.LineTo(-3, 9);
      C.MoveTo(30, -10);
      C.LineTo(30, 50);
      C.MoveTo(33, 39);
      C.LineTo(33, -1);
      C.MoveTo(0, 39);
      C.LineTo(39, 39);
    });
    QTest::newRow("figures") << TDraw([](TCanvas& C) {
      C.Rectangle(3, 3, 20, 15);
      C.Ellipse(10, 12, 38, 39);
      C.Polygon(QPolygon({QPoint(1, 30), QPoint(20, 22), QPoint(33, 36)}));
    });
    QTest::newRow("scaled and moved") << TDraw([](TCanvas& C) {
      C.SetWorldTransform(QTransform::fromScale(1.7, 2.3));
      C.SetWindowOrg(QPoint(-3, 2));
      C.Rectangle(1, 1, 12, 9);
      C.MoveTo(0, 15);
      C.LineTo(19, 4);
    });
    QTest::newRow("rotated") << TDraw([](TCanvas& C) {
      C.SetWorldTransform(QTransform().translate(20, 20).rotate(33));
      C.Rectangle(-12, -8, 12, 8);
      C.MoveTo(-15, 0);
      C.LineTo(15, 1);
    });
    QTest::newRow("clipped to a rectangle") << TDraw([](TCanvas& C) {
      // A single-rectangle clip, which the direct path can still handle.
      C.SetClipRegion(QRegion(4, 6, 25, 17));
      C.Rectangle(6, 8, 40, 40);
      C.MoveTo(0, 39);
      C.LineTo(39, 0);
    });
    QTest::newRow("clipped to two rectangles") << TDraw([](TCanvas& C) {
      // The union of two rectangles makes a clip of several rectangles, the case that goes through
      // the painter.
      C.SetClipRegion(QRegion(0, 0, 12, 40) + QRegion(25, 10, 15, 20));
      C.Ellipse(0, 0, 40, 40);
      C.MoveTo(0, 20);
      C.LineTo(40, 21);
    });
  }
  void thinLinesOnAnyTargetGiveTheSamePixels() {
    using TDraw = std::function<void(TCanvas&)>;
    QFETCH(TDraw, Draw);
    TSurface Direct;
    Draw(Direct.Canvas);
    // RGB888 is a different format from the surface's RGB32, so this canvas cannot store pixels
    // straight into the image.
    QImage Other(40, 40, QImage::Format_RGB888);
    Other.fill(Qt::white);
    {
      // Scoped so that C is gone before Other is compared.
      TCanvas C;
      C.BeginPaint(&Other);
      C.Pen()->SetColor(clRed);
      C.Brush()->SetColor(clBlue);
      Draw(C);
    }
    // Guards against a drawing that sets almost nothing, which would make the two images trivially
    // equal.
    QVERIFY(Direct.Count(Red) > 20);
    // Painting is ended before the image is converted and read.
    Direct.Canvas.EndPaint();
    QCOMPARE(Direct.Image.convertToFormat(QImage::Format_RGB888), Other);
  }

  void thinLinesKeepThePaintersOpacity() {
    // A painter that is not ours may draw half transparent.
    QImage Img(20, 20, QImage::Format_RGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    P.setOpacity(0.5);
    TCanvas C;
    // Binds the canvas to a painter it did not open, so the painter's opacity of 0.5 applies to
    // what the canvas draws.
    C.SetHandle(&P);
    C.Pen()->SetColor(clRed);
    C.MoveTo(2, 5);
    C.LineTo(18, 5);
    C.SetHandle(nullptr);
    P.end();
    const QColor Mid = Img.pixelColor(10, 5);
    QCOMPARE(Mid.red(), 255);
    // Red at half opacity over white keeps red at 255 and brings green to about 127, which the
    // 100..160 window allows.
    QVERIFY2(Mid.green() > 100 && Mid.green() < 160, qPrintable(Mid.name()));
  }

  void ellipseStaysWithinItsBounds_data() {
    QTest::addColumn<QRect>("Bounds");  // from (x1, y1) to (x2, y2) exclusive
    QTest::addColumn<int>("PenWidth");
    QTest::addColumn<int>("PenStyle");
    QTest::newRow("link point 5x5") << QRect(10, 10, 5, 5) << 1 << int(psSolid);
    QTest::newRow("1x1") << QRect(10, 10, 1, 1) << 1 << int(psSolid);
    QTest::newRow("2x2") << QRect(10, 10, 2, 2) << 1 << int(psSolid);
    QTest::newRow("11x7") << QRect(3, 20, 11, 7) << 1 << int(psSolid);
    QTest::newRow("30x3") << QRect(5, 5, 30, 3) << 1 << int(psSolid);
    QTest::newRow("large") << QRect(1, 2, 37, 35) << 1 << int(psSolid);
    QTest::newRow("no pen") << QRect(4, 6, 20, 13) << 1 << int(psClear);
    QTest::newRow("inside frame 3") << QRect(4, 6, 20, 13) << 3 << int(psInsideFrame);
    QTest::newRow("inside frame 6") << QRect(4, 6, 30, 30) << 6 << int(psInsideFrame);
  }
  void ellipseStaysWithinItsBounds() {
    QFETCH(QRect, Bounds);
    QFETCH(int, PenWidth);
    QFETCH(int, PenStyle);
    TSurface S;
    S.Canvas.Pen()->SetWidth(PenWidth);
    S.Canvas.Pen()->SetStyle(TPenStyle(PenStyle));
    S.Canvas.Ellipse(Bounds.left(), Bounds.top(), Bounds.left() + Bounds.width(),
                     Bounds.top() + Bounds.height());
    // Touches all four edges and nothing outside.
    QCOMPARE(S.Changed(), Bounds);
    // Only shapes larger than 4 in both directions are sure to have fill at the centre and free
    // corners. The 1x1 and 2x2 rows only check the box.
    if (Bounds.width() > 4 && Bounds.height() > 4) {
      QCOMPARE(S.At(Bounds.center().x(), Bounds.center().y()), Blue);
      QCOMPARE(S.At(Bounds.left(), Bounds.top()), White);  // the corners stay free
      QCOMPARE(S.At(Bounds.right(), Bounds.bottom()), White);
    }
  }

  void roundRectStaysWithinItsBounds() {
    TSurface S;
    S.Canvas.RoundRect(5, 5, 25, 20, 8, 6);
    // The exclusive corner (25,20) gives a 20 x 15 box.
    QCOMPARE(S.Changed(), QRect(5, 5, 20, 15));
    // The corner is rounded off, while the middles of the top and left sides carry the outline and
    // the inside is fill.
    QCOMPARE(S.At(5, 5), White);
    QCOMPARE(S.At(15, 5), Red);
    QCOMPARE(S.At(5, 12), Red);
    QCOMPARE(S.At(15, 12), Blue);
  }

  void polygonFillAndOutline() {
    const QPolygon Square({QPoint(10, 10), QPoint(20, 10), QPoint(20, 20), QPoint(10, 20)});
    TSurface S;
    S.Canvas.Pen()->SetStyle(psClear);
    S.Canvas.Polygon(Square);
    QCOMPARE(S.Changed(), QRect(10, 10, 10, 10));  // the fill leaves out right and bottom
    QCOMPARE(S.Count(Blue), 100);
    TSurface T;
    T.Canvas.Polygon(Square);
    // The outline is a closed polyline through the vertices, so it reaches (20,20), one pixel past
    // the fill.
    QCOMPARE(T.Changed(), QRect(10, 10, 11, 11));  // the outline passes through the vertices
    // Four sides of 10 pixels each, every one leaving out its end pixel, give 40 outline pixels.
    QCOMPARE(T.Count(Red), 40);
    QCOMPARE(T.At(15, 15), Blue);
    // Alternate filling leaves the centre of a pentagram empty.
    TSurface Star;
    Star.Canvas.Pen()->SetStyle(psClear);
    Star.Canvas.Polygon(
        QPolygon({QPoint(20, 2), QPoint(31, 36), QPoint(2, 14), QPoint(38, 14), QPoint(9, 36)}));
    // The inner pentagon of the star is crossed twice by the boundary, so the odd-even rule leaves
    // it empty. (20,8) lies in a point of the star and is filled.
    QCOMPARE(Star.At(20, 20), White);
    QCOMPARE(Star.At(20, 8), Blue);
  }

  void polygonIsAnOddEvenFillUnderAClosedOutline_data() {
    QTest::addColumn<QPolygon>("Points");
    QTest::addColumn<QTransform>("World");
    QTest::newRow("triangle") << QPolygon({QPoint(1, 30), QPoint(20, 22), QPoint(33, 36)})
                              << QTransform();
    QTest::newRow("concave") << QPolygon({QPoint(2, 2), QPoint(37, 4), QPoint(12, 15),
                                          QPoint(35, 37), QPoint(3, 30)})
                             << QTransform();
    QTest::newRow("pentagram") << QPolygon({QPoint(20, 2), QPoint(31, 36), QPoint(2, 14),
                                            QPoint(38, 14), QPoint(9, 36)})
                               << QTransform();
    QTest::newRow("repeated points") << QPolygon({QPoint(5, 5), QPoint(5, 5), QPoint(30, 8),
                                                  QPoint(30, 8), QPoint(12, 33), QPoint(5, 5)})
                                     << QTransform();
    QTest::newRow("closed rectangle")
        << QPolygon({QPoint(4, 6), QPoint(30, 6), QPoint(30, 25), QPoint(4, 25), QPoint(4, 6)})
        << QTransform();
    QTest::newRow("scaled and moved")
        << QPolygon({QPoint(1, 1), QPoint(15, 3), QPoint(7, 14)})
        << QTransform::fromScale(2.3, 1.7) * QTransform::fromTranslate(1.5, -0.5);
    QTest::newRow("past the edges")
        << QPolygon({QPoint(-20, 10), QPoint(60, 5), QPoint(25, 70)}) << QTransform();
    QTest::newRow("one point") << QPolygon({QPoint(9, 9), QPoint(9, 9), QPoint(9, 9)})
                               << QTransform();
  }
  void polygonIsAnOddEvenFillUnderAClosedOutline() {
    QFETCH(QPolygon, Points);
    QFETCH(QTransform, World);
    TSurface S;
    S.Canvas.SetWorldTransform(World);
    S.Canvas.Polygon(Points);
    // The fill as Qt's aliased odd-even fill of the polygon, then the outline
    // as a closed polyline of the canvas.
    TSurface Expected;
    // The canvas is unbound so that a QPainter can be opened on the same image, since a paint
    // device takes one active painter at a time.
    Expected.Canvas.EndPaint();
    {
      QPainter P(&Expected.Image);
      P.setTransform(World);
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(Qt::blue));
      // The expected fill is Qt's aliased odd-even fill under the same world transform, with no
      // pen.
      P.drawPolygon(QPolygonF(Points), Qt::OddEvenFill);
    }
    // Rebound after the QPainter block has ended, so the outline is drawn by the canvas's own
    // Polyline rules.
    Expected.Canvas.BeginPaint(&Expected.Image);
    Expected.Canvas.SetWorldTransform(World);
    QPolygon Closed = Points;
    // Repeating the first point makes the polyline close the figure.
    Closed << Points.front();
    Expected.Canvas.Polyline(Closed);
    // A closed figure that shrank to a point still shows its pixel.
    if (Points.count(Points.front()) == Points.size()) {
      const QPointF At = World.map(QPointF(Points.front()));
      // floor(x + 0.5) rounds the mapped point half up to a device pixel.
      Expected.Image.setPixel(int(std::floor(At.x() + 0.5)), int(std::floor(At.y() + 0.5)),
                              QColor(Qt::red).rgb());
    }
    QCOMPARE(S.Image, Expected.Image);
    QVERIFY(S.Count(Red) > 0);
  }

  void arcsPiesAndChords() {
    // A quarter from the ray to the right, counter-clockwise to the ray upwards.
    TSurface Quarter;
    // The bounds are 10..30 with centre (20,20). The start ray points at (40,20), to the right,
    // and the end ray at (20,0), upwards. Sweeping counter-clockwise gives the upper right
    // quarter, so every changed pixel has x >= 20 and y <= 20.
    Quarter.Canvas.Pie(10, 10, 31, 31, 40, 20, 20, 0);
    const QRect Q = Quarter.Changed();
    QVERIFY(Q.left() >= 20 && Q.bottom() <= 20);
    QCOMPARE(Quarter.At(25, 15), Blue);
    // The other way round it sweeps three quarters.
    TSurface Rest;
    // With the rays swapped, the sweep covers the other three quarters. (25,15) lies in the
    // missing quarter, and the box reaches all of 10..30.
    Rest.Canvas.Pie(10, 10, 31, 31, 20, 0, 40, 20);
    QCOMPARE(Rest.At(25, 15), White);
    QCOMPARE(Rest.At(14, 20), Blue);
    QCOMPARE(Rest.At(20, 26), Blue);
    QCOMPARE(Rest.Changed(), QRect(10, 10, 21, 21));
    // Coinciding rays draw the whole ellipse.
    TSurface Full;
    // Equal start and end rays give a full ellipse outline, bounded by the exclusive edge 30.
    Full.Canvas.Arc(10, 10, 30, 30, 30, 20, 30, 20);
    QCOMPARE(Full.Changed(), QRect(10, 10, 20, 20));
    QCOMPARE(Full.At(20, 20), White);  // an arc has no fill
    // A chord is closed by its straight side: a half disc.
    TSurface Half;
    // Going counter-clockwise from the right ray to the left ray passes over the top, so the chord
    // is the upper half disc closed along y = 20.
    Half.Canvas.Chord(10, 10, 31, 31, 40, 20, 0, 20);
    QCOMPARE(Half.At(20, 14), Blue);
    QCOMPARE(Half.At(20, 26), White);
    QVERIFY(Half.Changed().bottom() <= 20);
  }

  void polyBezier() {
    TSurface S;
    S.Canvas.PolyBezier(QPolygon({QPoint(2, 30), QPoint(10, 0), QPoint(30, 0), QPoint(37, 30)}));
    // The start point is drawn, and the final point is left out as with LineTo.
    QCOMPARE(S.At(2, 30), Red);
    QCOMPARE(S.At(37, 30), White);
    const QRect Box = S.Changed();
    // The control points at y = 0 pull the curve upwards, but the curve never reaches them, so its
    // top lies between 2 and 15.
    QVERIFY(Box.top() > 2 && Box.top() < 15);
    QCOMPARE(Box.left(), 2);
  }

  // Crossing lines share pixels; however they go out, the picture is that of
  // one Polyline per line.
  void polyPolylineDrawsAsPolylines_data() {
    QTest::addColumn<int>("Mode");
    QTest::addColumn<int>("Style");
    QTest::addColumn<int>("Width");
    QTest::newRow("copy") << int(pmCopy) << int(psSolid) << 1;
    QTest::newRow("merge") << int(pmMerge) << int(psSolid) << 1;
    QTest::newRow("inverting") << int(pmNot) << int(psSolid) << 1;
    QTest::newRow("xor") << int(pmXor) << int(psSolid) << 1;
    QTest::newRow("dashed") << int(pmCopy) << int(psDash) << 1;
    QTest::newRow("thick") << int(pmCopy) << int(psSolid) << 3;
  }
  void polyPolylineDrawsAsPolylines() {
    QFETCH(int, Mode);
    QFETCH(int, Style);
    QFETCH(int, Width);
    // Two crosses, a three-point line through both, a point and an empty entry.
    const std::vector<QPoint> Points = {{8, 8},   {13, 13}, {12, 8}, {7, 13},  {20, 20}, {25, 25},
                                        {24, 20}, {19, 25}, {2, 10}, {30, 22}, {30, 35}, {5, 5}};
    // The counts split Points in order and add up to its 12 entries. The 1 and the 0 make a
    // one-point entry and an empty entry.
    const std::vector<int> Counts = {2, 2, 2, 2, 3, 1, 0};
    // Both surfaces start from the same seeded random image, so combining modes such as merge and
    // xor meet a varied destination.
    const QImage Start = RandomImage(40, 40, 7);
    auto Prepare = [&](TSurface& S) {
      // The surface was bound to its own white image, so it is unbound before the image is
      // replaced and then bound to the copy.
      S.Canvas.EndPaint();
      S.Image = Start.copy();
      S.Canvas.BeginPaint(&S.Image);
      S.Canvas.Pen()->SetMode(TPenMode(Mode));
      S.Canvas.Pen()->SetStyle(TPenStyle(Style));
      S.Canvas.Pen()->SetWidth(Width);
    };
    TSurface Batch, OneByOne;
    Prepare(Batch);
    Prepare(OneByOne);
    Batch.Canvas.PolyPolyline(Points, Counts);
    // At is the index where the current entry's points begin in Points.
    size_t At = 0;
    for (const int N : Counts) {
      OneByOne.Canvas.Polyline(
          QPolygon(QList<QPoint>(Points.begin() + At, Points.begin() + At + N)));
      At += N;
    }
    Batch.Canvas.EndPaint();
    OneByOne.Canvas.EndPaint();
    // The batch must have changed something; otherwise the equality below would prove nothing.
    QVERIFY(!SameBits(Batch.Image, Start));
    QVERIFY(SameBits(Batch.Image, OneByOne.Image));
  }

  void penModes_data() {
    QTest::addColumn<int>("Mode");
    QTest::addColumn<quint32>("Expected");  // as a function of pen P and destination D
    // M keeps results to 24 bits, because ~ also sets the upper byte. P is the pen colour and D
    // the background the surface is filled with.
    constexpr quint32 P = 0x0FC3F0 & 0xFFFFFF, D = 0x3C5A96, M = 0xFFFFFF;
    QTest::newRow("pmBlack") << int(pmBlack) << 0u;
    QTest::newRow("pmWhite") << int(pmWhite) << M;
    QTest::newRow("pmNop") << int(pmNop) << D;
    QTest::newRow("pmNot") << int(pmNot) << (~D & M);
    QTest::newRow("pmCopy") << int(pmCopy) << P;
    QTest::newRow("pmNotCopy") << int(pmNotCopy) << (~P & M);
    QTest::newRow("pmMergePenNot") << int(pmMergePenNot) << ((P | ~D) & M);
    QTest::newRow("pmMaskPenNot") << int(pmMaskPenNot) << (P & ~D & M);
    QTest::newRow("pmMergeNotPen") << int(pmMergeNotPen) << ((~P | D) & M);
    QTest::newRow("pmMaskNotPen") << int(pmMaskNotPen) << (~P & D & M);
    QTest::newRow("pmMerge") << int(pmMerge) << (P | D);
    QTest::newRow("pmNotMerge") << int(pmNotMerge) << (~(P | D) & M);
    QTest::newRow("pmMask") << int(pmMask) << (P & D);
    QTest::newRow("pmNotMask") << int(pmNotMask) << (~(P & D) & M);
    QTest::newRow("pmXor") << int(pmXor) << (P ^ D);
    QTest::newRow("pmNotXor") << int(pmNotXor) << (~(P ^ D) & M);
  }
  void penModes() {
    QFETCH(int, Mode);
    QFETCH(quint32, Expected);
    TSurface S(40, 40, 0x3C5A96);
    const TColor Pen = RGB(0x0F, 0xC3, 0xF0);  // 0x0FC3F0 as RGB
    S.Canvas.Pen()->SetColor(Pen);
    S.Canvas.Pen()->SetMode(TPenMode(Mode));
    S.Canvas.MoveTo(2, 2);
    S.Canvas.LineTo(12, 2);
    // (5,2) lies on the line, so it shows the mode's result.
    QCOMPARE(Hex(S.At(5, 2)), Hex(Expected));
    // (12,2) is the excluded end pixel and keeps the background.
    QCOMPARE(Hex(S.At(12, 2)), Hex(0x3C5A96));
    // Figures fill with the same raster operation.
    S.Canvas.Pen()->SetStyle(psClear);
    S.Canvas.Brush()->SetColor(Pen);
    S.Canvas.Rectangle(20, 20, 30, 30);
    // With a clear pen, the rectangle from 20 to 29 is all fill, combined with the same mode as
    // the line.
    QCOMPARE(Hex(S.At(25, 25)), Hex(Expected));
  }

  void invertedOutlineDrawnTwiceRestoresTheImage_data() {
    QTest::addColumn<int>("Figure");
    QTest::newRow("rectangle") << 0;
    QTest::newRow("rectangle, corners reversed") << 1;
    QTest::newRow("flat rectangle") << 2;
    QTest::newRow("polyline retracing itself") << 3;
    QTest::newRow("self-crossing polygon") << 4;
    QTest::newRow("ellipse") << 5;
    QTest::newRow("rectangle partly outside") << 6;
  }
  void invertedOutlineDrawnTwiceRestoresTheImage() {
    QFETCH(int, Figure);
    TWindowBuffer Buffer;
    QVERIFY(Buffer.Resize(64, 48));
    // A random start makes every inverted pixel differ from its old value, so inversion can be
    // checked pixel by pixel.
    Buffer.Canvas()->Draw(0, 0, RandomImage(64, 48, 1234 + Figure));
    const QImage Before = Buffer.Image().copy();
    QRect Bounds;
    // Besides drawing the figure, DrawOnce sets Bounds, the area that inverted pixels may lie in.
    auto DrawOnce = [&] {
      switch (Figure) {
        case 0:
          Buffer.InvertRect(QRect(5, 6, 40, 30));
          Bounds = QRect(5, 6, 40, 30);
          break;
        case 1:
          Buffer.InvertRect(QRect(QPoint(50, 40), QPoint(10, 8)));
          // The corners are given reversed, so the expected area is the normalised rectangle.
          Bounds = QRect(QPoint(50, 40), QPoint(10, 8)).normalized();
          break;
        case 2:
          Buffer.InvertRect(QRect(3, 20, 50, 1));
          Bounds = QRect(3, 20, 50, 1);
          break;
        case 3:
          // The figure runs from (60,40) to (30,40) and back over the same pixels. Pixels that
          // come back unchanged are allowed; only changed pixels are checked.
          Buffer.InvertPolyline(QPolygon(
              {QPoint(2, 2), QPoint(60, 40), QPoint(30, 40), QPoint(60, 40), QPoint(2, 45)}));
          Bounds = QRect(2, 2, 59, 44);
          break;
        case 4:
          Buffer.InvertPolygon(QPolygon(
              {QPoint(32, 1), QPoint(50, 46), QPoint(2, 17), QPoint(62, 17), QPoint(14, 46)}));
          Bounds = QRect(2, 1, 61, 46);
          break;
        case 5: {
          TCanvas& C = *Buffer.Canvas();
          // The ellipse is inverted through the canvas itself: not mode, dotted, no fill.
          C.Pen()->SetMode(pmNot);
          C.Pen()->SetStyle(psDot);
          C.Brush()->SetStyle(bsClear);
          C.Ellipse(4, 4, 59, 41);
          Bounds = QRect(4, 4, 55, 37);
          break;
        }
        case 6:
          Buffer.InvertRect(QRect(-10, -5, 40, 80));
          // Only the part inside the 64 x 48 image can change.
          Bounds = QRect(0, 0, 30, 48);
          break;
      }
    };
    DrawOnce();
    const QImage Once = Buffer.Image().copy();
    int Changed = 0;
    for (int Y = 0; Y < 48; ++Y)
      for (int X = 0; X < 64; ++X) {
        const QRgb A = Before.pixel(X, Y) & 0xFFFFFF, B = Once.pixel(X, Y) & 0xFFFFFF;
        if (A == B) continue;
        ++Changed;
        // Every changed pixel must be the exact bitwise inverse of its old value.
        QVERIFY2(B == (~A & 0xFFFFFF), qPrintable(QString("%1,%2 not inverted").arg(X).arg(Y)));
        QVERIFY2(Bounds.contains(X, Y), qPrintable(QString("%1,%2 outside").arg(X).arg(Y)));
      }
    // Requires a visible figure, so that a call that draws nothing cannot pass.
    QVERIFY(Changed > 20);
    DrawOnce();
    // Inverting twice gives back ~~A == A, so the second drawing must restore every byte.
    QVERIFY(SameBits(Buffer.Image(), Before));
  }

  void invertingLeavesCanvasStateAlone() {
    TWindowBuffer Buffer;
    Buffer.Resize(20, 20);
    TCanvas& C = *Buffer.Canvas();
    C.Pen()->SetColor(clGreen);
    C.Pen()->SetWidth(3);
    C.Brush()->SetStyle(bsCross);
    C.SetWorldTransform(QTransform::fromScale(2, 2));
    // InvertRect draws its outline in its own mode and style, then puts back the canvas's pen,
    // brush and transform, as the checks below require.
    Buffer.InvertRect(QRect(1, 1, 10, 10));
    QCOMPARE(C.Pen()->Mode(), pmCopy);
    QCOMPARE(C.Pen()->Style(), psSolid);
    QCOMPARE(C.Pen()->Width(), 3);
    QCOMPARE(C.Pen()->Color(), clGreen);
    QCOMPARE(C.Brush()->Style(), bsCross);
    QCOMPARE(C.WorldTransform(), QTransform::fromScale(2, 2));
    // The outline itself ignored the scale.
    QCOMPARE(Buffer.Image().pixel(10, 10) & 0xFFFFFF, QRgb(0));
    QCOMPARE(Buffer.Image().pixel(11, 11) & 0xFFFFFF, White);
  }

  void hatchBrushLeavesTheGaps() {
    const QRgb Back = 0x336699;
    TSurface S(40, 40, Back);
    S.Canvas.Brush()->SetColor(clRed);
    S.Canvas.Brush()->SetStyle(bsHorizontal);
    S.Canvas.FillRect(QRect(4, 4, 20, 20));
    int Lines = 0;
    for (int Y = 4; Y < 24; ++Y) {
      const QRgb First = S.At(4, Y);
      // Each row must be entirely hatch colour or entirely background, and the gaps keep the
      // background.
      QVERIFY(First == Red || First == Back);
      for (int X = 4; X < 24; ++X) QCOMPARE(S.At(X, Y), First);  // whole rows only
      if (First == Red) ++Lines;
    }
    // The hatch must draw some lines but leave gaps: between 2 and 10 of the 20 rows.
    QVERIFY(Lines >= 2 && Lines <= 10);
    // Changes are measured against the non-white background.
    QVERIFY(QRect(4, 4, 20, 20).contains(S.Changed(Back)));
  }

  void textStaysInsideItsExtent() {
    TSurface S(60, 40);
    S.Canvas.Font()->SetColor(clRed);
    S.Canvas.Font()->SetHeight(-16);
    S.Canvas.Brush()->SetStyle(bsClear);
    const QSize Extent = S.Canvas.TextExtent("Hg");
    QVERIFY(Extent.width() > 8 && Extent.height() >= 16);
    // TextWidth and TextHeight must agree with the two sides of TextExtent.
    QCOMPARE(S.Canvas.TextWidth("Hg"), Extent.width());
    QCOMPARE(S.Canvas.TextHeight("Hg"), Extent.height());
    S.Canvas.TextOut(5, 5, "Hg");
    // TextOut advances the pen position by the text's width.
    QCOMPARE(S.Canvas.PenPos(), QPoint(5 + Extent.width(), 5));
    QVERIFY(S.Count(Red) > 10);
    QCOMPARE(S.Count(Red) + S.Count(White), 60 * 40);  // text is not smoothed
    // The glyphs stay within the cell from (5,5) with the measured extent.
    QVERIFY(QRect(QPoint(5, 5), Extent).contains(S.Changed()));
    // An opaque brush fills the text cell.
    TSurface O(60, 40);
    O.Canvas.Font()->SetColor(clRed);
    // The brush keeps its default solid style, so the text cell is filled behind the glyphs.
    O.Canvas.Brush()->SetColor(clYellow);
    O.Canvas.TextOut(5, 5, "Hg");
    const QSize E = O.Canvas.TextExtent("Hg");
    QCOMPARE(O.Changed(), QRect(QPoint(5, 5), E));
    // Every pixel of the cell is either glyph red or brush yellow.
    QCOMPARE(O.Count(Red) + O.Count(0xFFFF00), E.width() * E.height());
    QVERIFY(O.Count(Red) > 10);
  }

  void textDrawsAsThePaintersText_data() {
    // Texts are laid out once and kept; drawn again they must still be the
    // painter's own one-line text, at the same place.
    QTest::addColumn<QString>("Text");
    QTest::addColumn<int>("Height");
    QTest::addColumn<bool>("Bold");
    QTest::addColumn<QPoint>("Origin");
    QTest::newRow("label") << QString("DiagramBlock12") << -11 << false << QPoint();
    QTest::newRow("kerned pairs, bold") << QString("AVAWAY To fi") << -17 << true << QPoint();
    QTest::newRow("small, moved origin") << QString("x = 1,5") << -6 << false << QPoint(3, -2);
    QTest::newRow("accents") << QString::fromUtf8("Ünïcødé ßtrings") << -13 << false << QPoint();
    QTest::newRow("right to left") << QString::fromUtf8("שלום עולם") << -14 << false << QPoint();
    QTest::newRow("tab") << QString("a\tb") << -12 << false << QPoint(1, 1);
  }
  void textDrawsAsThePaintersText() {
    QFETCH(QString, Text);
    QFETCH(int, Height);
    QFETCH(bool, Bold);
    QFETCH(QPoint, Origin);
    TSurface S(160, 40);
    S.Canvas.Font()->SetHeight(Height);
    if (Bold) S.Canvas.Font()->SetStyle(FontStyles({fsBold}));
    S.Canvas.Font()->SetColor(clRed);
    S.Canvas.Brush()->SetStyle(bsClear);
    S.Canvas.SetWindowOrg(Origin);
    // Expected starts as a copy of the white surface and is drawn by a QPainter with the canvas's
    // own font.
    QImage Expected = S.Image;
    {
      QFont F = S.Canvas.Font()->ToQFont(S.Image.logicalDpiY());
      // Antialiasing is turned off so the reference glyphs are aliased, matching the canvas.
      F.setStyleStrategy(QFont::NoAntialias);
      QPainter P(&Expected);
      P.setFont(F);
      P.setPen(QColor(Qt::red));
      // TextOut's y is the top of the cell, so the baseline is 9 plus the ascent. The window
      // origin is subtracted in device space.
      P.drawText(QPoint(7, 9 + QFontMetrics(F, &Expected).ascent()) - Origin, Text);
    }
    // The second pass draws text whose layout is already kept and must give the same image.
    for (int Pass = 0; Pass < 2; ++Pass) {
      // Clears the surface so each pass is compared on its own.
      S.Image.fill(Qt::white);
      S.Canvas.TextOut(7, 9, Text);
      QVERIFY(S.Count(Red) > 5);
      QVERIFY2(S.Image == Expected, Pass == 0 ? "first drawing" : "drawn again");
    }
  }

  void extentFollowsTheFont() {
    // Measurements are remembered: a change of height, style or face must
    // still give the new font's extent, and going back the old one.
    TSurface S(60, 40);
    S.Canvas.Font()->SetHeight(-12);
    const QSize Small = S.Canvas.TextExtent("Width");
    S.Canvas.Font()->SetHeight(-24);
    const QSize Large = S.Canvas.TextExtent("Width");
    // Doubling the height must change the extent, so measurements are not served from a stale
    // entry.
    QVERIFY(Large.width() > Small.width() && Large.height() > Small.height());
    S.Canvas.Font()->SetStyle(FontStyles({fsBold}));
    const QSize Bold = S.Canvas.TextExtent("Width");
    QVERIFY(Bold.width() > Large.width());
    // A zero style clears bold, and the height goes back to -12. The extent must equal the first
    // measurement exactly.
    S.Canvas.Font()->SetStyle(0);
    S.Canvas.Font()->SetHeight(-12);
    QCOMPARE(S.Canvas.TextExtent("Width"), Small);
    // A different string must get its own measurement.
    QVERIFY(S.Canvas.TextExtent("Width, longer").width() > Small.width());
  }

  void orientedTextRunsUpwards() {
    TSurface S(40, 60);
    S.Canvas.Font()->SetColor(clRed);
    S.Canvas.Font()->SetHeight(-14);
    S.Canvas.Font()->SetOrientation(900);
    S.Canvas.Brush()->SetStyle(bsClear);
    const QSize E = S.Canvas.TextExtent("Hello");
    S.Canvas.TextOut(10, 55, "Hello");
    const QRect Box = S.Changed();
    QVERIFY(S.Count(Red) > 10);
    // Text that runs upwards is taller than it is wide.
    QVERIFY(Box.height() > Box.width());
    // Turned a quarter counter-clockwise about (10, 55): the cell lies in x 10..10+h, y 55-w..55.
    QVERIFY(QRect(10, 55 - E.width(), E.height(), E.width()).contains(Box));
  }

  void textRectClips() {
    TSurface S(60, 40);
    S.Canvas.Font()->SetColor(clRed);
    S.Canvas.Font()->SetHeight(-16);
    S.Canvas.Brush()->SetStyle(bsClear);
    // "WWWW" at this height is wider than the 9-pixel rectangle, so the glyphs are cut at its
    // right edge.
    S.Canvas.TextRect(QRect(5, 5, 9, 30), 5, 5, "WWWW");
    QVERIFY(S.Count(Red) > 5);
    QVERIFY(QRect(5, 5, 9, 30).contains(S.Changed()));
    // The clip of the text does not stay behind.
    S.Canvas.Brush()->SetStyle(bsSolid);
    S.Canvas.FillRect(QRect(40, 30, 5, 5));
    // All 25 pixels of a fill outside the old text rectangle are painted, so the text clip was
    // removed.
    QCOMPARE(S.Count(Blue), 25);
  }

  void clipping() {
    TSurface S;
    S.Canvas.SetClipRegion(QRegion(0, 0, 15, 40));
    QVERIFY(S.Canvas.HasClip());
    // ClipRect is the bounding box of the clip region.
    QCOMPARE(S.Canvas.ClipRect(), QRect(0, 0, 15, 40));
    S.Canvas.FillRect(QRect(0, 0, 40, 40));
    QCOMPARE(S.Changed(), QRect(0, 0, 15, 40));
    // The clip is in device pixels; ClipRect answers in logical ones.
    S.Canvas.SetWorldTransform(QTransform::fromTranslate(10, 0));
    QCOMPARE(S.Canvas.ClipRect(), QRect(-10, 0, 15, 40));
    S.Canvas.ResetWorldTransform();
    S.Canvas.ExcludeClipRect(QRect(0, 0, 5, 40));
    S.Canvas.IntersectClipRect(QRect(0, 10, 40, 10));
    // Excluding 0..4 from 0..14 leaves x 5..14, and intersecting with rows 10..19 leaves
    // QRegion(5,10,10,10).
    QCOMPARE(S.Canvas.ClipRegion(), QRegion(5, 10, 10, 10));
    S.Canvas.Brush()->SetColor(clRed);
    S.Canvas.FillRect(QRect(0, 0, 40, 40));
    // The fill shows only inside that region, 100 pixels.
    QCOMPARE(S.BoxOf(Red), QRect(5, 10, 10, 10));
    QCOMPARE(S.Count(Red), 100);
    S.Canvas.ResetClip();
    QVERIFY(!S.Canvas.HasClip());
    // Without a clip, ClipRect is the whole surface.
    QCOMPARE(S.Canvas.ClipRect(), QRect(0, 0, 40, 40));
    // An empty intersection clips everything.
    S.Canvas.IntersectClipRect(QRect(50, 50, 5, 5));
    S.Canvas.Brush()->SetColor(clBlack);
    S.Canvas.FillRect(QRect(0, 0, 40, 40));
    // An empty intersection leaves a clip that admits nothing: no pixel turns black, and ClipRect
    // is null.
    QCOMPARE(S.Count(0), 0);
    QCOMPARE(S.Canvas.ClipRect(), QRect());
  }

  void painterFontFollowsWhatThePainterHolds() {
    QImage Img(10, 10, QImage::Format_RGB32);
    QPainter P(&Img);
    TPainterFont Memo;
    QFont Small(QStringLiteral("Sans"), 9), Big(QStringLiteral("Sans"), 21);
    // Use puts the given font on the painter.
    Memo.Use(P, Small);
    QCOMPARE(P.font(), Small);
    // Someone else sets a font: the same one is given again.
    P.setFont(Big);
    // Use must compare against what the painter holds, not only against the font it set last time,
    // or the Big font would stay.
    Memo.Use(P, Small);
    QCOMPARE(P.font(), Small);
    // A restore brings back an older font.
    P.save();
    Memo.Use(P, Big);
    QCOMPARE(P.font(), Big);
    P.restore();
    // After restore the painter holds Small again, so asking for Big must set it anew.
    Memo.Use(P, Big);
    QCOMPARE(P.font(), Big);
    // A changed copy is a new font.
    QFont Bold = Big;
    Bold.setBold(true);
    // A copy that was changed to bold must be treated as a different font.
    Memo.Use(P, Bold);
    QCOMPARE(P.font(), Bold);
    QVERIFY(P.font() != Big);
  }

  void boundPainterKeepsItsClipAndOffset() {
    QImage Img(40, 40, QImage::Format_RGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    P.translate(5, 0);
    P.setClipRect(QRect(15, 0, 20, 40));  // device x 20..39
    {
      TCanvas C;
      C.SetHandle(&P);
      // Handle gives back the painter the canvas is bound to.
      QCOMPARE(C.Handle(), &P);
      C.Brush()->SetColor(clBlue);
      // The canvas clip covers device x 0..29. Intersected with the painter's own clip of 20..39,
      // that leaves 20..29 as the only area painted.
      C.SetClipRegion(QRegion(0, 0, 30, 40));  // device pixels
      C.FillRect(QRect(0, 0, 40, 40));
      C.SetHandle(nullptr);
      // SetHandle(nullptr) unbinds without ending the painter.
      QVERIFY(!C.HandleAllocated());
    }
    QVERIFY(P.isActive());  // not ours to end
    P.end();
    QRect Box;
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 40; ++X)
        if ((Img.pixel(X, Y) & 0xFFFFFF) != White) Box |= QRect(X, Y, 1, 1);
    // The fill reaches device x 20..29 only: the painter's clip and offset plus the canvas's
    // device-pixel clip.
    QCOMPARE(Box, QRect(20, 0, 10, 40));
  }

  void worldTransformAndWindowOrigin() {
    TSurface S;
    S.Canvas.SetWorldTransform(QTransform::fromTranslate(5, 5));
    S.Canvas.Rectangle(0, 0, 10, 10);
    // The translation by (5,5) moves the rectangle to 5..14.
    QCOMPARE(S.Changed(), QRect(5, 5, 10, 10));
    // Under a scale the exclusive edges hold in device pixels.
    TSurface Scaled;
    Scaled.Canvas.SetWorldTransform(QTransform::fromScale(2, 2));
    Scaled.Canvas.Rectangle(5, 5, 10, 10);
    // Logical 5..9 scaled by 2 covers device 10..19, and the exclusive edge lands on device pixel
    // 20.
    QCOMPARE(Scaled.Changed(), QRect(10, 10, 10, 10));
    // A 10 x 10 one-pixel outline has 4 x 10 - 4 = 36 pixels, so the pen stays one device pixel
    // thick under the scale.
    QCOMPARE(Scaled.Count(Red), 36);
    TSurface ScaledEllipse;
    ScaledEllipse.Canvas.SetWorldTransform(QTransform::fromScale(3, 2));
    ScaledEllipse.Canvas.Ellipse(1, 1, 11, 16);
    // x 1..11 times 3 gives device 3..32, and y 1..16 times 2 gives 2..31, so the box is
    // QRect(3,2,30,30).
    QCOMPARE(ScaledEllipse.Changed(), QRect(3, 2, 30, 30));
    // The window origin is subtracted after the world transform.
    TSurface Org;
    Org.Canvas.SetWindowOrg(QPoint(3, 4));
    Org.Canvas.MoveTo(3, 4);
    Org.Canvas.LineTo(13, 4);
    // (3,4) minus the origin (3,4) is (0,0). The line covers 0..9 and leaves out its end at 10.
    QCOMPARE(Org.Changed(), QRect(0, 0, 10, 1));
    Org.Canvas.SetPixels(13, 14, clBlue);
    // Pixels are addressed in logical coordinates too: (13,14) minus the origin is device (10,10).
    QCOMPARE(Org.At(10, 10), Blue);
    QCOMPARE(Org.Canvas.Pixels(13, 14), clBlue);
    QCOMPARE(Org.Canvas.DeviceTransform().map(QPoint(3, 4)), QPoint(0, 0));
  }

  void pixels() {
    TSurface S;
    S.Canvas.Pen()->SetMode(pmNot);  // pixels are set, not combined
    S.Canvas.SetPixels(3, 4, clRed);
    QCOMPARE(S.At(3, 4), Red);
    QCOMPARE(S.Count(Red), 1);
    QCOMPARE(S.Canvas.Pixels(3, 4), clRed);
    QCOMPARE(S.Canvas.Pixels(0, 0), clWhite);
    // Coordinates outside the image read as clNone.
    QCOMPARE(S.Canvas.Pixels(-1, 0), clNone);
    QCOMPARE(S.Canvas.Pixels(40, 0), clNone);
    TCanvas Unbound;
    // A canvas with no target also reads clNone.
    QCOMPARE(Unbound.Pixels(0, 0), clNone);
  }

  void imagesAndCopies() {
    QImage Src(2, 2, QImage::Format_RGB32);
    Src.setPixel(0, 0, 0xFFFF0000);
    Src.setPixel(1, 0, 0xFF00FF00);
    Src.setPixel(0, 1, 0xFF0000FF);
    Src.setPixel(1, 1, 0xFF000000);
    TSurface S;
    S.Canvas.Draw(3, 4, Src);
    QCOMPARE(S.Changed(), QRect(3, 4, 2, 2));
    // (4,4) is source pixel (1,0), green.
    QCOMPARE(S.At(4, 4), QRgb(0x00FF00));
    // Each source pixel becomes a 4 x 4 block. (13,13) comes from (0,0), red; (14,13) from (1,0),
    // green; (17,17) from (1,1), black; (18,17) lies past the exclusive edge.
    S.Canvas.StretchDraw(QRect(10, 10, 8, 8), Src);
    // The union of the two drawings is x 3..17 and y 4..17.
    QCOMPARE(S.Changed(), QRect(3, 4, 15, 14));
    QCOMPARE(S.At(13, 13), Red);
    QCOMPARE(S.At(14, 13), QRgb(0x00FF00));
    QCOMPARE(S.At(17, 17), QRgb(0));
    QCOMPARE(S.At(18, 17), White);
    // Copy from another canvas, and onto an overlapping part of itself.
    TSurface T;
    // Same-size copy: the destination (0,0) takes source (10,10), so (0,4) is the blue of source
    // pixel (0,1) and (4,4) is the black of (1,1).
    T.Canvas.CopyRect(QRect(0, 0, 8, 8), &S.Canvas, QRect(10, 10, 8, 8));
    QCOMPARE(T.Changed(), QRect(0, 0, 8, 8));
    QCOMPARE(T.At(0, 4), QRgb(0x0000FF));
    QCOMPARE(T.At(4, 4), QRgb(0));
    // Copying a canvas onto an overlapping part of itself, shifted by (2,2). The checks expect
    // each destination pixel to hold the source pixel two steps up and left as it was before the
    // copy: (2,6) from (0,4), (9,9) from (7,7).
    T.Canvas.CopyRect(QRect(2, 2, 8, 8), &T.Canvas, QRect(0, 0, 8, 8));
    QCOMPARE(T.At(2, 2), Red);
    QCOMPARE(T.At(9, 9), QRgb(0));
    QCOMPARE(T.At(2, 6), QRgb(0x0000FF));
    QCOMPARE(T.At(5, 5), Red);
  }

  void unboundCanvasIsHarmless() {
    TCanvas C;
    QVERIFY(!C.HandleAllocated());
    // BeginPaint refuses both a null pointer and a null image and leaves the canvas unbound.
    QVERIFY(!C.BeginPaint(nullptr));
    QImage Null;
    QVERIFY(!C.BeginPaint(&Null));
    C.Rectangle(0, 0, 10, 10);
    C.Ellipse(0, 0, 10, 10);
    C.MoveTo(1, 1);
    C.LineTo(5, 5);
    // Drawing calls without a target still track the pen position.
    QCOMPARE(C.PenPos(), QPoint(5, 5));
    C.TextOut(0, 0, "x");
    C.FillRect(QRect(0, 0, 5, 5));
    C.SetPixels(1, 1, clRed);
    // Text can be measured without a target.
    QVERIFY(C.TextExtent("Hello").width() > 0);
    QVERIFY(C.TextHeight("Hello") > 0);
  }

  void windowBuffer() {
    TWindowBuffer B;
    QVERIFY(!B.Canvas()->HandleAllocated());
    // Resize returns true when it allocates a new image, which starts white and is bound to the
    // canvas.
    QVERIFY(B.Resize(30, 20));
    QCOMPARE(B.Size(), QSize(30, 20));
    QCOMPARE(B.Image().format(), QImage::Format_RGB32);
    QCOMPARE(B.Image().pixel(29, 19) & 0xFFFFFF, White);
    QVERIFY(B.Canvas()->HandleAllocated());
    B.Canvas()->Brush()->SetColor(clRed);
    B.Canvas()->FillRect(QRect(0, 0, 30, 20));
    // Asking for the same size returns false and keeps what was drawn.
    QVERIFY(!B.Resize(30, 20));  // same size: the contents stay
    QCOMPARE(B.Image().pixel(5, 5) & 0xFFFFFF, Red);

    // PaintTo copies the dirty part only.
    QImage Screen(30, 20, QImage::Format_RGB32);
    Screen.fill(Qt::black);
    {
      QPainter P(&Screen);
      B.PaintTo(P, QRect(2, 3, 4, 5));
      // Only 28..29 by 18..19 of this rectangle lies inside the buffer.
      B.PaintTo(P, QRect(28, 18, 10, 10));  // clipped to the buffer
    }
    int Copied = 0;
    for (int Y = 0; Y < 20; ++Y)
      for (int X = 0; X < 30; ++X)
        if ((Screen.pixel(X, Y) & 0xFFFFFF) == Red) {
          ++Copied;
          QVERIFY(QRect(2, 3, 4, 5).contains(X, Y) || QRect(28, 18, 2, 2).contains(X, Y));
        }
    // 4 x 5 pixels from the first rectangle plus 2 x 2 from the clipped one.
    QCOMPARE(Copied, 20 + 4);

    QVERIFY(B.Resize(40, 10));
    // A new size gives a new white image.
    QCOMPARE(B.Image().pixel(5, 5) & 0xFFFFFF, White);  // reallocated
    B.Canvas()->FillRect(QRect(0, 0, 40, 10));          // still bound, to the new image
    QCOMPARE(B.Image().pixel(39, 9) & 0xFFFFFF, Red);
    // A zero width frees the image and unbinds the canvas. It still counts as a change.
    QVERIFY(B.Resize(0, 10));
    QVERIFY(B.Image().isNull());
    QVERIFY(!B.Canvas()->HandleAllocated());
    // Inverting with no image must do nothing.
    B.InvertRect(QRect(0, 0, 5, 5));  // nothing to draw on
    // 0 x 0 after a freed image is no change, so Resize returns false.
    QVERIFY(!B.Resize(0, 0));
  }

  void windowBufferOnScaledScreen_data() {
    QTest::addColumn<int>("Ratio");
    QTest::newRow("100%") << 1;
    QTest::newRow("200%") << 2;
    QTest::newRow("300%") << 3;
  }
  // On a scaled screen the buffer holds the screen's device pixels: drawing
  // in window pixels covers their device pixels, and the buffer reaches a
  // screen of the same scale one to one.
  void windowBufferOnScaledScreen() {
    QFETCH(int, Ratio);
    TWindowBuffer B;
    // The third argument is the screen's pixel ratio. Size stays in window pixels while the image
    // holds Ratio times as many device pixels per side.
    QVERIFY(B.Resize(30, 20, Ratio));
    QCOMPARE(B.Size(), QSize(30, 20));
    QCOMPARE(B.Image().size(), QSize(30, 20) * Ratio);
    QCOMPARE(B.Image().devicePixelRatio(), qreal(Ratio));
    // ClipRect answers in window pixels.
    QCOMPARE(B.Canvas()->ClipRect(), QRect(0, 0, 30, 20));
    B.Canvas()->Brush()->SetColor(clRed);
    B.Canvas()->FillRect(QRect(10, 5, 10, 10));
    B.Canvas()->SetPixels(2, 3, clRed);
    // A thin line, solid and dotted: whole window pixels, not device pixels.
    B.Canvas()->Pen()->SetColor(clBlue);
    B.Canvas()->MoveTo(0, 17);
    B.Canvas()->LineTo(30, 17);
    B.Canvas()->Pen()->SetStyle(psDot);
    B.Canvas()->MoveTo(0, 19);
    B.Canvas()->LineTo(30, 19);
    const QImage& Img = B.Image();
    // The expected areas are in device pixels, so each window-pixel figure is scaled by Ratio.
    const QRect Fill(10 * Ratio, 5 * Ratio, 10 * Ratio, 10 * Ratio);
    const QRect Dot(2 * Ratio, 3 * Ratio, Ratio, Ratio);
    const QRect Line(0, 17 * Ratio, 30 * Ratio, Ratio);
    const QRect Dotted(0, 19 * Ratio, 30 * Ratio, Ratio);
    int DottedOn = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X) {
        const QRgb C = Img.pixel(X, Y) & 0xFFFFFF;
        const QString At = QString("%1,%2").arg(X).arg(Y);
        if (Dotted.contains(X, Y)) {
          // Every device pixel of a window pixel alike.
          QVERIFY2(C == (Img.pixel(X / Ratio * Ratio, Y / Ratio * Ratio) & 0xFFFFFF),
                   qPrintable(At));
          DottedOn += C == Blue;
          continue;
        }
        const QRgb Want = Fill.contains(X, Y) || Dot.contains(X, Y) ? Red
                          : Line.contains(X, Y)                     ? Blue
                                                                    : White;
        QVERIFY2(C == Want, qPrintable(At));
      }
    // About every other pixel of the dotted line is set.
    QVERIFY2(DottedOn >= 10 * Ratio * Ratio && DottedOn <= 20 * Ratio * Ratio,
             qPrintable(QString::number(DottedOn)));

    // Copied to a screen of the same scale: the dirty part, pixel for pixel.
    QImage Screen(Img.size(), QImage::Format_RGB32);
    // The screen has the same ratio, so PaintTo can copy device pixels one to one.
    Screen.setDevicePixelRatio(Ratio);
    Screen.fill(Qt::black);
    {
      QPainter P(&Screen);
      B.PaintTo(P, QRect(5, 4, 10, 6));
    }
    const QRect Dirty(5 * Ratio, 4 * Ratio, 10 * Ratio, 6 * Ratio);
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X)
        QVERIFY2(Screen.pixel(X, Y) == (Dirty.contains(X, Y) ? Img.pixel(X, Y) : 0xFF000000u),
                 qPrintable(QString("%1,%2").arg(X).arg(Y)));

    // The same size on a screen of another scale is a new image.
    QVERIFY(!B.Resize(30, 20, Ratio));
    // The same window size at another ratio needs a new image with more device pixels.
    QVERIFY(B.Resize(30, 20, Ratio + 1));
    QCOMPARE(B.Image().size(), QSize(30, 20) * (Ratio + 1));
    QCOMPARE(B.Size(), QSize(30, 20));
    // Ratios no screen has fall back to 1.
    QVERIFY(B.Resize(30, 20, 0));
    QCOMPARE(B.Image().size(), QSize(30, 20));
    // NaN also falls back to 1, which is already in use, so nothing changes.
    QVERIFY(!B.Resize(30, 20, std::nan("")));
  }
};

// QTEST_MAIN supplies main and runs every private slot. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
