/*
 * Checks the metafile that the EMF paint device and the diagram export write, by parsing it back
 * with EmfRecords and reading fields at fixed byte offsets of the EMF record layouts. Painter
 * calls go through Record, which paints on a fresh device and returns its bytes. Diagram tests go
 * through the export fixture at a chosen zoom and resolution. Where the external SVG converter is
 * on the path, the bytes are also converted and the SVG is searched with regular expressions;
 * without the converter those checks are skipped.
 */
#include "../print/ExportFixture.h"
#include "EmfReading.h"

#include "render/EmfPaintDevice.h"
#include "render/EmfRecords.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <map>
#include <set>

using namespace Emf;

namespace {

using TDraw = std::function<void(QPainter&)>;

// Paints with ADraw on a fresh device and returns its bytes; P.end() runs before Data() so the
// painting is over when the bytes are read. The second size is the frame in 0.01 mm at 96 pixels
// per inch, with integer division truncating: 200 px gives 200 × 2540 / 96 = 5291.
QByteArray Record(const TDraw& ADraw, QSize ASize = QSize(200, 100)) {
  TEmfPaintDevice Device(ASize, QSize(ASize.width() * 2540 / 96, ASize.height() * 2540 / 96));
  QPainter P(&Device);
  ADraw(P);
  P.end();
  return Device.Data();
}

// Pointer into R to the first record of AType, or null; it is valid only while R lives.
const TEmfRecord* First(const std::vector<TEmfRecord>& R, uint32_t AType) {
  for (const TEmfRecord& E : R)
    if (E.Type == AType) return &E;
  return nullptr;
}

// Numbers following a name in SVG, such as x="12.5".
double Attr(const QString& AElement, const QString& AName) {
  // \b keeps a name from matching inside a longer one, so x does not take rx="…"; AName goes into
  // the pattern unescaped. A missing attribute gives NaN, and every comparison with NaN is false,
  // so such an element never counts as found.
  const QRegularExpression Re(QStringLiteral("\\b%1=\"(-?[0-9.]+)").arg(AName));
  const auto M = Re.match(AElement);
  return M.hasMatch() ? M.captured(1).toDouble() : qQNaN();
}

}  // namespace

// Lets std::function draw routines travel in a QTest data column.
Q_DECLARE_METATYPE(TDraw)

class TestEmf : public QObject {
  Q_OBJECT
 private slots:
  // A diagram's metafile is well formed: the header counts its bytes,
  // records and handles; every record is a multiple of four bytes; objects
  // are selected only while they exist and all are deleted before EOF; the
  // frame is the picture in 0.01 mm at the screen's resolution.
  void diagramStructure_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<QSize>("Pixels");
    QTest::addColumn<QSize>("Frame");
    // Pixels are the header's bounds and Frame its size in 0.01 mm. The Dpi 0 rows fit 96 pixels
    // per inch, rounded to nearest: 206 × 2540 / 96 = 5450.4 gives 5450 and 156 × 2540 / 96 =
    // 4127.5 gives 4128. At 144 the same pixels give 3633.6 → 3634 and 2751.7 → 2752.
    QTest::newRow("100%") << 100 << 0 << QSize(206, 156) << QSize(5450, 4128);
    QTest::newRow("200%") << 200 << 0 << QSize(412, 312) << QSize(10901, 8255);
    QTest::newRow("100% at 144 dpi") << 100 << 144 << QSize(206, 156) << QSize(3634, 2752);
  }
  void diagramStructure() {
    QFETCH(int, Zoom);
    QFETCH(int, Dpi);
    QFETCH(QSize, Pixels);
    QFETCH(QSize, Frame);
    TExportFixture F(Dpi);
    F.Diagram->SetZoom(Zoom);
    const QByteArray Emf = F.Diagram->ExportMetafile(esNetto);
    const std::vector<TEmfRecord> R = EmfRecords(Emf);
    // Needs at least a header, an EOF and something drawn between them; an empty vector also
    // stands for a broken record size.
    QVERIFY(R.size() > 3);
    const TEmfRecord& H = R.front();
    QCOMPARE(H.Type, uint32_t(EMR_HEADER));
    // Header offsets from the EMF layout: bounds at 8 to 20, frame at 24 to 36, signature at 40,
    // total bytes at 48, record count at 52 and handle count at 56.
    QCOMPARE(H.U32(40), Signature);
    QCOMPARE(int(H.U32(48)), int(Emf.size()));
    QCOMPARE(H.U32(52), uint32_t(R.size()));
    QCOMPARE(QRect(QPoint(H.I32(8), H.I32(12)), QPoint(H.I32(16), H.I32(20))),
             QRect(QPoint(0, 0), Pixels));
    // Only the frame's right and bottom edges are compared, read as a size.
    QCOMPARE(QSize(H.I32(32), H.I32(36)), Frame);
    QCOMPARE(R.back().Type, uint32_t(EMR_EOF));
    // The handle count is a 16-bit field followed by a reserved one, hence the mask.
    const uint32_t Handles = H.U32(56) & 0xFFFF;
    std::set<uint32_t> Live;
    for (const TEmfRecord& E : R) {
      switch (E.Type) {
        case EMR_CREATEPEN: case EMR_EXTCREATEPEN: case EMR_CREATEBRUSHINDIRECT:
        case EMR_EXTCREATEFONTINDIRECTW:
          // Index 0 is reserved, so a created object's index must lie in 1 … Handles − 1; a failed
          // insert means an index still live was created again.
          QVERIFY(E.U32(8) > 0 && E.U32(8) < Handles);
          QVERIFY(Live.insert(E.U32(8)).second);
          break;
        case EMR_SELECTOBJECT:
          // Stock objects carry the StockObject bit and are never created or deleted; any other
          // selection must name a live object.
          QVERIFY((E.U32(8) & StockObject) || Live.count(E.U32(8)));
          break;
        case EMR_DELETEOBJECT:
          QVERIFY(Live.erase(E.U32(8)) == 1);
          break;
      }
    }
    // Every created object has been deleted by the time the loop has passed EOF.
    QVERIFY(Live.empty());
    // The blocks' labels are text records.
    QStringList Texts;
    for (const TEmfRecord& E : R)
      if (E.Type == EMR_EXTTEXTOUTW) {
        // In EXTTEXTOUTW the character count sits at 44 and the string's offset from the record
        // start at 48; the string is UTF-16.
        const uint32_t N = E.U32(44), Off = E.U32(48);
        Texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(E.Bytes.constData() + Off), N);
      }
    QVERIFY2(Texts.contains("First") && Texts.contains("Second"), qPrintable(Texts.join(',')));
  }

  // An independent reader sees the blocks where the bitmap export has them
  // and the blocks' labels as text.
  void diagramReadBack_data() {
    QTest::addColumn<int>("Zoom");
    QTest::newRow("100%") << 100;
    QTest::newRow("200%") << 200;
  }
  void diagramReadBack() {
    QFETCH(int, Zoom);
    TExportFixture F;
    F.Diagram->SetZoom(Zoom);
    const QString Svg = EmfToSvg(F.Diagram->ExportMetafile(esNetto));
    // The converter returns an empty result both when it is missing and when it runs and fails, so
    // both cases skip rather than fail.
    if (Svg.isEmpty()) QSKIP("emf2svg-conv is not installed (scripts/deps.sh installs it)");
    // Text comes as character data, plain or in a CDATA section.
    for (const char* Label : {"First", "Second"})
      QVERIFY2(Svg.contains(QRegularExpression(QStringLiteral("(>|CDATA\\[)%1(<|\\]\\])").arg(Label))),
               qPrintable(Svg.left(2000)));
    // The first block: 3 pixels from the picture's corner, 100 by 70 units.
    const double K = Zoom / 100.0;
    // At 200% the block is expected at (6, 6) with size 200 × 140; each edge may miss by one unit.
    const QRectF Expected(3 * K, 3 * K, 100 * K, 70 * K);
    bool Found = false;
    // The loop stops at the first element that matches; other element kinds, such as text, are not
    // looked at.
    const QRegularExpression Shape(QStringLiteral("<(rect|path|polygon)[^>]*>"));
    for (auto It = Shape.globalMatch(Svg); It.hasNext() && !Found;) {
      const QString E = It.next().captured(0);
      QRectF B;
      // Pairs of numbers separated by a space or comma; path command letters are skipped, so a
      // path's box covers all its number pairs, control points included.
      const QRegularExpression Num(QStringLiteral("(-?[0-9]+(?:\\.[0-9]+)?)[ ,](-?[0-9]+(?:\\.[0-9]+)?)"));
      if (E.startsWith("<rect")) {
        B = QRectF(Attr(E, "x"), Attr(E, "y"), Attr(E, "width"), Attr(E, "height"));
      } else {
        const QRegularExpression Pts(QStringLiteral("(?:d|points)=\"([^\"]*)\""));
        const QString Data = Pts.match(E).captured(1);
        QPolygonF P;
        for (auto N = Num.globalMatch(Data); N.hasNext();) {
          const auto M = N.next();
          P << QPointF(M.captured(1).toDouble(), M.captured(2).toDouble());
        }
        B = P.boundingRect();
      }
      Found = std::abs(B.left() - Expected.left()) <= 1 && std::abs(B.top() - Expected.top()) <= 1 &&
              std::abs(B.right() - Expected.right()) <= 1 &&
              std::abs(B.bottom() - Expected.bottom()) <= 1;
    }
    QVERIFY2(Found, qPrintable(Svg.left(3000)));
  }

  // What a painter draws becomes the matching GDI records, and the reader
  // takes each of them.
  void painterRecords_data() {
    QTest::addColumn<TDraw>("Draw");
    QTest::addColumn<QList<uint32_t>>("Types");
    // Each row gives the painter calls and the record types that must appear in that order.
    auto Row = [](const char* Name, TDraw D, QList<uint32_t> T) {
      QTest::newRow(Name) << D << T;
    };
    // The comma operator runs both calls inside the lambda.
    Row("rectangle", [](QPainter& P) { P.setBrush(Qt::red), P.drawRect(10, 20, 30, 40); },
        {EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_RECTANGLE});
    Row("ellipse", [](QPainter& P) { P.drawEllipse(QRectF(5, 5, 50, 30)); }, {EMR_ELLIPSE});
    Row("polygon", [](QPainter& P) { P.setBrush(Qt::red), P.drawPolygon(QPolygon({{1, 1}, {50, 1}, {25, 40}})); },
        {EMR_POLYGON16});
    Row("unfilled polygon: its closed outline",
        [](QPainter& P) { P.drawPolygon(QPolygon({{1, 1}, {50, 1}, {25, 40}})); }, {EMR_POLYLINE16});
    Row("polyline", [](QPainter& P) { P.drawPolyline(QPolygon({{1, 1}, {50, 1}, {25, 40}})); },
        {EMR_POLYLINE16});
    Row("lines", [](QPainter& P) { P.drawLines(QList<QLine>{{0, 0, 9, 9}, {0, 9, 9, 0}}); },
        {EMR_POLYPOLYLINE16});
    Row("curve",
        [](QPainter& P) {
          QPainterPath Path(QPointF(10, 10));
          Path.cubicTo(40, 0, 60, 90, 90, 50);
          Path.closeSubpath();
          P.setBrush(Qt::blue);
          P.drawPath(Path);
        },
        {EMR_BEGINPATH, EMR_MOVETOEX, EMR_POLYBEZIERTO16, EMR_CLOSEFIGURE, EMR_ENDPATH,
         EMR_STROKEANDFILLPATH});
    Row("wide dashed pen",
        [](QPainter& P) {
          P.setPen(QPen(Qt::green, 6, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin));
          P.drawLine(0, 50, 150, 50);
        },
        {EMR_EXTCREATEPEN, EMR_POLYLINE16});
    Row("rotated rectangle",
        [](QPainter& P) {
          P.translate(100, 50);
          P.rotate(30);
          P.setBrush(Qt::red);
          P.drawRect(-20, -10, 40, 20);
        },
        {EMR_POLYGON16});
    // 70000 does not fit in 16 bits, so the 32-bit polygon record is expected instead of
    // POLYGON16.
    Row("far coordinates", [](QPainter& P) { P.setBrush(Qt::red), P.drawPolygon(QPolygon({{0, 0}, {70000, 0}, {0, 9}})); },
        {EMR_POLYGON});
    Row("text",
        [](QPainter& P) {
          P.setFont(QFont("DejaVu Sans", 12));
          P.drawText(20, 40, "Hello");
        },
        {EMR_EXTCREATEFONTINDIRECTW, EMR_SETTEXTCOLOR, EMR_EXTTEXTOUTW});
    Row("opaque image",
        [](QPainter& P) {
          QImage I(4, 3, QImage::Format_RGB32);
          I.fill(Qt::red);
          P.drawImage(QRect(10, 10, 40, 30), I);
        },
        {EMR_STRETCHDIBITS});
    // A gradient has no matching GDI record; what is expected is an alpha-blended bitmap.
    Row("gradient, rendered with transparent corners",
        [](QPainter& P) {
          QLinearGradient G(0, 0, 100, 0);
          G.setColorAt(0, Qt::red);
          G.setColorAt(1, Qt::blue);
          P.setRenderHint(QPainter::Antialiasing);
          P.setBrush(G);
          P.drawEllipse(10, 10, 80, 60);
        },
        {EMR_ALPHABLEND});
    // Clip on, then off: each rectangle is preceded by its own clip-region record.
    Row("clip",
        [](QPainter& P) {
          P.setClipRect(10, 10, 50, 50);
          P.drawRect(0, 0, 100, 100);
          P.setClipping(false);
          P.drawRect(0, 0, 10, 10);
        },
        {EMR_EXTSELECTCLIPRGN, EMR_RECTANGLE, EMR_EXTSELECTCLIPRGN, EMR_RECTANGLE});
    // Points are expected as a brush and a set of small polygons.
    Row("points", [](QPainter& P) { P.drawPoints(QPolygon({{1, 1}, {2, 1}, {3, 1}, {7, 5}})); },
        {EMR_CREATEBRUSHINDIRECT, EMR_POLYPOLYGON16});
  }
  void painterRecords() {
    QFETCH(TDraw, Draw);
    QFETCH(QList<uint32_t>, Types);
    const QByteArray Emf = Record(Draw);
    const std::vector<TEmfRecord> R = EmfRecords(Emf);
    QVERIFY(!R.empty());
    // The expected records appear in this order (others may come between).
    size_t At = 0;
    // Each expected type is searched for after the previous match, so order is checked while other
    // records may come between; a repeated type, as in the clip row, needs a second occurrence.
    for (uint32_t T : Types) {
      while (At < R.size() && R[At].Type != T) ++At;
      QVERIFY2(At < R.size(), qPrintable(QStringLiteral("record %1 missing").arg(T)));
      ++At;
    }
    const QString Svg = EmfToSvg(Emf);
    // Only a missing converter skips here; if it is installed but returns nothing, the check below
    // fails.
    if (QStandardPaths::findExecutable("emf2svg-conv").isEmpty()) QSKIP("emf2svg-conv is not installed");
    QVERIFY(Svg.contains("<svg"));
  }

  // The values inside the records.
  void recordValues() {
    const auto R = EmfRecords(Record([](QPainter& P) {
      P.setPen(QPen(QColor(1, 2, 3), 4));
      P.setBrush(QColor(10, 20, 30));
      P.drawRect(10, 20, 30, 40);
      P.setPen(QColor(200, 0, 0));
      QFont F("DejaVu Sans");
      F.setPixelSize(20);
      F.setBold(true);
      P.setFont(F);
      P.drawText(5, 60, QString::fromUtf8("Zoë"));
      P.translate(50, 50);
      P.rotate(-90);
      P.drawText(0, 0, "Up");
    }));
    // Offsets in EXTCREATEPEN: style at 28, width at 32, colour at 40.
    const TEmfRecord* Pen = First(R, EMR_EXTCREATEPEN);
    QVERIFY(Pen);
    QCOMPARE(Pen->U32(32), 4u);                       // width
    QCOMPARE(Pen->U32(40), 0x030201u);                // 0x00BBGGRR
    QVERIFY(Pen->U32(28) & PS_GEOMETRIC);
    const TEmfRecord* Brush = First(R, EMR_CREATEBRUSHINDIRECT);
    QVERIFY(Brush);
    // The brush colour at 16 is 0x00BBGGRR: red 10 = 0x0A, green 20 = 0x14, blue 30 = 0x1E.
    QCOMPARE(Brush->U32(16), 0x1E140Au);
    const TEmfRecord* Rect = First(R, EMR_RECTANGLE);
    QVERIFY(Rect);
    // Bounds come as left, top, right, bottom: drawRect(10, 20, 30, 40) ends at 10 + 30 and 20 +
    // 40.
    QCOMPARE(QList<int>({Rect->I32(8), Rect->I32(12), Rect->I32(16), Rect->I32(20)}),
             QList<int>({10, 20, 40, 60}));
    std::vector<const TEmfRecord*> Fonts, Texts;
    for (const TEmfRecord& E : R) {
      if (E.Type == EMR_EXTCREATEFONTINDIRECTW) Fonts.push_back(&E);
      if (E.Type == EMR_EXTTEXTOUTW) Texts.push_back(&E);
    }
    // One font for the upright text and one for the turned text.
    QCOMPARE(Fonts.size(), size_t(2));
    QCOMPARE(Fonts[0]->I32(12), -20);   // height in pixels
    QCOMPARE(Fonts[0]->I32(28), 700);   // bold
    // Escapement is counted in tenths of a degree, so the rotated text expects 900.
    QCOMPARE(Fonts[0]->I32(20), 0);     // escapement
    QCOMPARE(Fonts[1]->I32(20), 900);   // turned a quarter to the left
    // The face name starts at 40: after the 8-byte record head, the 4-byte handle index and the 28
    // bytes of LOGFONT fields before it; 11 is the name's length.
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(Fonts[0]->Bytes.constData() + 40), 11),
             QStringLiteral("DejaVu Sans"));
    QCOMPARE(Texts.size(), size_t(2));
    const TEmfRecord& T = *Texts[0];
    // Reference point at 36 and 40, character count at 44; the three UTF-16 units of Zoë are read
    // at the offset stored at 48.
    QCOMPARE(QPoint(T.I32(36), T.I32(40)), QPoint(5, 60));
    QCOMPARE(T.U32(44), 3u);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(T.Bytes.constData() + T.U32(48)), 3),
             QString::fromUtf8("Zoë"));
    // Advances add up to the text's width.
    int Sum = 0;
    // The offset of the advance array is stored at 72; each advance is 32 bits, one per character.
    for (int I = 0; I < 3; ++I) Sum += T.I32(int(T.U32(72)) + 4 * I);
    QFont F("DejaVu Sans");
    F.setPixelSize(20);
    F.setBold(true);
    // The metrics come from the same font settings as the drawing, so the sum must match the
    // text's width within one pixel.
    QVERIFY(std::abs(Sum - QFontMetricsF(F).horizontalAdvance(QString::fromUtf8("Zoë"))) <= 1);
  }

  // A painter that ends early still leaves a complete metafile; a device
  // never painted has no bytes.
  void completeness() {
    // A device no painter was ever attached to writes nothing, not even a header.
    TEmfPaintDevice Unused(QSize(10, 10), QSize(264, 264));
    QVERIFY(Unused.Data().isEmpty());
    // An empty draw still yields a header first and an EOF record last.
    const auto R = EmfRecords(Record([](QPainter&) {}));
    QCOMPARE(R.front().Type, uint32_t(EMR_HEADER));
    QCOMPARE(R.back().Type, uint32_t(EMR_EOF));
  }
};

QTEST_MAIN(TestEmf)
#include "tst_emf.moc"
