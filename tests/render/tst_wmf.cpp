#include "../print/ExportFixture.h"
#include "EmfReading.h"

#include "render/EmfPaintDevice.h"
#include "render/WmfConverter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtTest>
#include <map>
#include <set>

namespace {

struct TWmfRecord {
  uint16_t Function = 0;
  QByteArray Bytes;  // the whole record
  int16_t I16(int At) const {
    return Bytes.size() >= At + 2 ? qFromLittleEndian<int16_t>(Bytes.constData() + At) : 0;
  }
  uint16_t U16(int At) const { return uint16_t(I16(At)); }
};

// The records after both headers; empty when a size is broken.
std::vector<TWmfRecord> WmfRecords(const QByteArray& AWmf) {
  std::vector<TWmfRecord> R;
  qsizetype At = 22 + 18;
  while (At + 6 <= AWmf.size()) {
    const uint32_t Words = qFromLittleEndian<uint32_t>(AWmf.constData() + At);
    if (Words < 3 || At + qsizetype(Words) * 2 > AWmf.size()) return {};
    R.push_back({qFromLittleEndian<uint16_t>(AWmf.constData() + At + 4), AWmf.mid(At, Words * 2)});
    At += Words * 2;
  }
  return At == AWmf.size() ? R : std::vector<TWmfRecord>();
}

uint16_t U16(const QByteArray& B, int At) {
  return qFromLittleEndian<uint16_t>(B.constData() + At);
}
uint32_t U32(const QByteArray& B, int At) {
  return qFromLittleEndian<uint32_t>(B.constData() + At);
}

QByteArray EmfOf(const std::function<void(QPainter&)>& ADraw, QSize ASize = QSize(100, 80)) {
  TEmfPaintDevice D(ASize, ASize * 26);
  QPainter P(&D);
  ADraw(P);
  P.end();
  return D.Data();
}

int Count(const std::vector<TWmfRecord>& R, uint16_t F) {
  int N = 0;
  for (const TWmfRecord& E : R) N += E.Function == F;
  return N;
}

}  // namespace

class TestWmf : public QObject {
  Q_OBJECT
 private slots:
  // Headers agree with the records: the placeable header's checksum and
  // bounds, the size in words, the largest record, the object count; the
  // records end with META_EOF at the file's end and select only objects
  // that exist.
  void diagramStructure_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<QSize>("Pixels");
    QTest::newRow("100%") << 100 << QSize(206, 156);
    QTest::newRow("200%") << 200 << QSize(412, 312);
  }
  void diagramStructure() {
    QFETCH(int, Zoom);
    QFETCH(QSize, Pixels);
    TExportFixture F;
    F.Diagram->SetZoom(Zoom);
    const QByteArray W = WmfFromEmf(F.Diagram->ExportMetafile(esNetto));
    QVERIFY(W.size() > 40);
    QCOMPARE(U32(W, 0), 0x9AC6CDD7u);
    uint16_t Sum = 0;
    for (int I = 0; I < 10; ++I) Sum ^= U16(W, 2 * I);
    QCOMPARE(U16(W, 20), Sum);
    QCOMPARE(QSize(int16_t(U16(W, 6)), int16_t(U16(W, 8))), QSize(0, 0));
    QCOMPARE(QSize(int16_t(U16(W, 10)), int16_t(U16(W, 12))), Pixels);
    QCOMPARE(U16(W, 14), uint16_t(96));
    QCOMPARE(U16(W, 22), uint16_t(1));
    QCOMPARE(U16(W, 24), uint16_t(9));
    QCOMPARE(U16(W, 26), uint16_t(0x0300));
    QCOMPARE(qsizetype(U32(W, 28)) * 2, W.size() - 22);
    const std::vector<TWmfRecord> R = WmfRecords(W);
    QVERIFY(!R.empty());
    QCOMPARE(R.back().Function, uint16_t(0));
    uint32_t Largest = 0;
    for (const TWmfRecord& E : R) Largest = std::max<uint32_t>(Largest, uint32_t(E.Bytes.size() / 2));
    QCOMPARE(U32(W, 34), Largest);
    // Objects take the lowest free slot; selections name live slots.
    const uint16_t Objects = U16(W, 32);
    std::set<uint16_t> Live;
    for (const TWmfRecord& E : R) {
      if (E.Function == 0x02FA || E.Function == 0x02FB || E.Function == 0x02FC) {
        uint16_t Slot = 0;
        while (Live.count(Slot)) ++Slot;
        QVERIFY(Slot < Objects);
        Live.insert(Slot);
      } else if (E.Function == 0x012D) {
        QVERIFY(Live.count(E.U16(6)));
      } else if (E.Function == 0x01F0) {
        QVERIFY(Live.erase(E.U16(6)) == 1);
      }
    }
    QVERIFY(Count(R, 0x0A32) >= 2);  // the labels
  }

  // An independent reader draws the labels and the first block where the
  // bitmap has them.
  void diagramReadBack() {
    TExportFixture F;
    const QString Svg = WmfToSvg(WmfFromEmf(F.Diagram->ExportMetafile(esNetto)));
    if (Svg.isEmpty()) QSKIP("wmf2svg is not installed (scripts/deps.sh installs it)");
    // With character advances the reader places every character on its own.
    QString Text;
    const QRegularExpression TextElement(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (auto It = TextElement.globalMatch(Svg); It.hasNext();) Text += It.next().captured(1).trimmed();
    QVERIFY2(Text.contains("First") && Text.contains("Second"), qPrintable(Text));
    const QRegularExpression Num(QStringLiteral("(-?[0-9]+(?:\\.[0-9]+)?)[ ,]+(-?[0-9]+(?:\\.[0-9]+)?)"));
    const QRegularExpression Shape(QStringLiteral("<(?:polygon|polyline|path|rect)\\b[^>]*>"));
    // wmf2svg may scale the picture; compare in the picture's own proportions.
    const QRegularExpression Size(QStringLiteral("<svg[^>]*width=\"([0-9.]+)\"[^>]*height=\"([0-9.]+)\""));
    const auto SM = Size.match(Svg);
    QVERIFY2(SM.hasMatch(), qPrintable(Svg.left(500)));
    const double KX = SM.captured(1).toDouble() / 206, KY = SM.captured(2).toDouble() / 156;
    const QRectF Expected(3 * KX, 3 * KY, 100 * KX, 70 * KY);
    bool Found = false;
    QStringList Seen;
    for (auto It = Shape.globalMatch(Svg); It.hasNext() && !Found;) {
      const QString E = It.next().captured(0);
      QPolygonF P;
      if (E.startsWith("<rect")) {
        auto A = [&](const char* N) {
          return QRegularExpression(QStringLiteral("\\b%1=\"([-0-9.]+)").arg(N)).match(E).captured(1).toDouble();
        };
        P << QPointF(A("x"), A("y")) << QPointF(A("x") + A("width"), A("y") + A("height"));
      }
      const QRegularExpression Data(QStringLiteral("(?:points|d)=\"([^\"]*)\""));
      for (auto N = Num.globalMatch(Data.match(E).captured(1)); N.hasNext();) {
        const auto M = N.next();
        P << QPointF(M.captured(1).toDouble(), M.captured(2).toDouble());
      }
      const QRectF B = P.boundingRect();
      Seen << QStringLiteral("%1,%2,%3,%4").arg(B.left()).arg(B.top()).arg(B.right()).arg(B.bottom());
      Found = std::abs(B.left() - Expected.left()) <= 1.5 && std::abs(B.top() - Expected.top()) <= 1.5 &&
              std::abs(B.right() - Expected.right()) <= 1.5 &&
              std::abs(B.bottom() - Expected.bottom()) <= 1.5;
    }
    QVERIFY2(Found, qPrintable(Seen.join(" ")));
  }

  // What WMF lacks is rebuilt from what it has.
  void conversions() {
    // A curve becomes a polygon through its points.
    {
      const auto R = WmfRecords(WmfFromEmf(EmfOf([](QPainter& P) {
        QPainterPath Path(QPointF(10, 10));
        Path.cubicTo(40, 0, 60, 70, 90, 40);
        Path.closeSubpath();
        P.setBrush(Qt::blue);
        P.drawPath(Path);
      })));
      const TWmfRecord* Poly = nullptr;
      for (const TWmfRecord& E : R)
        if (E.Function == 0x0538) Poly = &E;
      QVERIFY(Poly);
      QCOMPARE(Poly->U16(6), uint16_t(1));
      const int N = Poly->U16(8);
      QVERIFY(N > 10);
      const int Pts = 10;  // after the count words
      QCOMPARE(QPoint(Poly->I16(Pts), Poly->I16(Pts + 2)), QPoint(10, 10));
      QCOMPARE(QPoint(Poly->I16(Pts + 4 * 16), Poly->I16(Pts + 4 * 16 + 2)), QPoint(90, 40));
    }
    // A clip is set inside a saved state and gone after it.
    {
      const auto R = WmfRecords(WmfFromEmf(EmfOf([](QPainter& P) {
        P.setClipRect(10, 10, 30, 20);
        P.drawRect(0, 0, 50, 50);
        P.setClipping(false);
        P.drawRect(0, 0, 60, 60);
      })));
      int Save = -1, Clip = -1, Restore = -1;
      std::vector<int> Rects;
      for (int I = 0; I < int(R.size()); ++I) {
        if (R[I].Function == 0x001E) Save = I;
        if (R[I].Function == 0x0416) Clip = I;
        if (R[I].Function == 0x0127) Restore = I;
        if (R[I].Function == 0x041B) Rects.push_back(I);
      }
      QCOMPARE(Rects.size(), size_t(2));
      QVERIFY(Save >= 0 && Save < Clip && Clip < Rects[0] && Rects[0] < Restore && Restore < Rects[1]);
      const TWmfRecord& C = R[Clip];
      QCOMPARE(QList<int>({C.I16(12), C.I16(10), C.I16(8), C.I16(6)}), QList<int>({10, 10, 40, 30}));
    }
    // Blended images are composed over white.
    {
      const auto R = WmfRecords(WmfFromEmf(EmfOf([](QPainter& P) {
        QImage I(2, 2, QImage::Format_ARGB32);
        I.fill(QColor(255, 0, 0, 128));
        P.drawImage(QRect(0, 0, 20, 20), I);
      })));
      const TWmfRecord* Dib = nullptr;
      for (const TWmfRecord& E : R)
        if (E.Function == 0x0F43) Dib = &E;
      QVERIFY(Dib);
      const int Info = 6 + 22;
      QCOMPARE(Dib->U16(Info + 14), uint16_t(24));
      const uchar* Px = reinterpret_cast<const uchar*>(Dib->Bytes.constData()) + Info + 40;
      QCOMPARE(int(Px[2]), 255);                // red
      QVERIFY(std::abs(int(Px[1]) - 127) <= 1);  // green: half of white
    }
  }

  // Anything that is not an enhanced metafile gives nothing; a damaged
  // record ends the conversion with a complete file.
  void badInput() {
    QVERIFY(WmfFromEmf(QByteArray()).isEmpty());
    QVERIFY(WmfFromEmf(QByteArray(200, 'x')).isEmpty());
    const QByteArray Good = EmfOf([](QPainter& P) { P.drawRect(1, 1, 5, 5); });
    QVERIFY(WmfFromEmf(Good.left(60)).isEmpty());
    QByteArray Broken = Good;
    const uint32_t HeaderSize = U32(Broken, 4);
    qToLittleEndian<uint32_t>(0x7FFFFFF0u, Broken.data() + HeaderSize + 4);
    const QByteArray W = WmfFromEmf(Broken);
    QVERIFY(!W.isEmpty());
    const auto R = WmfRecords(W);
    QVERIFY(!R.empty());
    QCOMPARE(R.back().Function, uint16_t(0));
    // Counts, offsets and sizes inside records are not trusted either: any
    // word after the header set to all ones, or to a large positive value.
    const QByteArray Image = EmfOf([](QPainter& P) {
      QImage I(3, 2, QImage::Format_ARGB32);
      I.fill(QColor(0, 0, 255, 100));
      P.drawImage(QRect(1, 1, 30, 20), I);
      P.drawText(5, 40, "x");
      P.drawPolyline(QPolygon({{1, 1}, {5, 9}, {9, 1}}));
    });
    for (const QByteArray& Source : {Good, Image}) {
      const int Header = int(U32(Source, 4));
      for (int At = Header; At + 4 <= Source.size(); At += 4)
        for (uint32_t Value : {0xFFFFFFFFu, 0x7FFF0000u}) {
          QByteArray T = Source;
          qToLittleEndian<uint32_t>(Value, T.data() + At);
          const QByteArray W = WmfFromEmf(T);
          const auto R = WmfRecords(W);
          QVERIFY(!R.empty());
          QCOMPARE(R.back().Function, uint16_t(0));
        }
    }
  }
};

QTEST_MAIN(TestWmf)
#include "tst_wmf.moc"
