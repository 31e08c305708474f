#include "ExportFixture.h"

#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "model/StretchHandles.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cstring>

namespace {

QByteArray ReadAll(const QString& AFileName) {
  QFile F(AFileName);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

uint32_t U32At(const QByteArray& B, int At) {
  return B.size() >= At + 4 ? qFromLittleEndian<uint32_t>(B.constData() + At) : 0;
}

}  // namespace

class TestExport : public QObject {
  Q_OBJECT
 private slots:
  // The picture's size and where the controls land in it, per export size,
  // zoom and screen resolution; the screen's resolution never changes it.
  void areas_data() {
    QTest::addColumn<int>("Size");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<QSize>("Pixels");
    QTest::addColumn<QRect>("Blocks");  // the blocks' rectangle in the picture
    for (int Dpi : {0, 144}) {
      const QByteArray D = Dpi ? " at 144 dpi" : "";
      QTest::newRow("netto" + D) << int(esNetto) << 100 << Dpi << QSize(206, 156)
                                 << QRect(QPoint(3, 3), QPoint(203, 153));
      QTest::newRow("netto 200%" + D) << int(esNetto) << 200 << Dpi << QSize(412, 312)
                                      << QRect(QPoint(6, 6), QPoint(406, 306));
      QTest::newRow("netto 50%" + D) << int(esNetto) << 50 << Dpi << QSize(103, 78)
                                     << QRect(QPoint(2, 2), QPoint(102, 77));
      QTest::newRow("centred" + D) << int(esCentered) << 100 << Dpi << QSize(400, 250)
                                   << QRect(QPoint(100, 50), QPoint(300, 200));
      QTest::newRow("centred 200%" + D) << int(esCentered) << 200 << Dpi << QSize(800, 500)
                                        << QRect(QPoint(200, 100), QPoint(600, 400));
    }
  }
  void areas() {
    QFETCH(int, Size);
    QFETCH(int, Zoom);
    QFETCH(int, Dpi);
    QFETCH(QSize, Pixels);
    QFETCH(QRect, Blocks);
    TExportFixture F(Dpi);
    F.Diagram->SetZoom(Zoom);
    const QImage Img = F.Diagram->ExportImage(TExportSize(Size));
    QCOMPARE(Img.size(), Pixels);
    QCOMPARE(F.Diagram->ExportAreaOf(TExportSize(Size)).PixelSize, Pixels);
    // The blocks' outlines lie on their edges, within a pixel of smoothing.
    const QRect P = PaintedBounds(Img, qRgb(255, 255, 255));
    QVERIFY2(std::abs(P.left() - Blocks.left()) <= 1 && std::abs(P.top() - Blocks.top()) <= 1 &&
                 std::abs(P.x() + P.width() - Blocks.right()) <= 1 &&
                 std::abs(P.y() + P.height() - Blocks.bottom()) <= 1,
             qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                            .arg(P.x()).arg(P.y()).arg(P.width()).arg(P.height())));
    // Exporting leaves the editor as it was.
    QCOMPARE(F.Diagram->PaintStyle(), psScreen);
    QCOMPARE(F.Diagram->PreviewZoom(), 1.0);
  }

  // The scrollable area in diagram units at the zoom: a window of 500 by 400
  // pixels at 144 dots per inch holds 333 by 267 units.
  void standardArea_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<int>("Dpi");
    QTest::addColumn<QSize>("Pixels");
    QTest::newRow("100%") << 100 << 0 << QSize(500, 400);
    QTest::newRow("200%") << 200 << 0 << QSize(601, 401);  // blocks reach 600 by 400
    QTest::newRow("100% at 144 dpi") << 100 << 144 << QSize(333, 267);
  }
  void standardArea() {
    QFETCH(int, Zoom);
    QFETCH(int, Dpi);
    QFETCH(QSize, Pixels);
    TExportFixture F(Dpi);
    F.Diagram->SetZoom(Zoom);
    QCOMPARE(F.Diagram->ExportImage(esStandard).size(), Pixels);
  }

  // Without controls there is no edge to measure from: netto and centred
  // pictures are the empty border.
  void emptyDiagram() {
    TExportFixture F(0, false);
    F.Diagram->SetExportBackgroundColor(clYellow);
    for (TExportSize S : {esNetto, esCentered}) {
      const QImage Img = F.Diagram->ExportImage(S);
      QCOMPARE(Img.size(), QSize(6, 6));
      QVERIFY(PaintedBounds(Img, qRgb(255, 255, 0)).isNull());
    }
  }

  // The background colour fills every pixel that no block covers; the
  // blocks keep their own fill.
  void backgroundColour() {
    TExportFixture F;
    F.Diagram->SetExportBackgroundColor(clYellow);
    const QImage Img = F.Diagram->ExportImage(esCentered);
    // Blocks at (100,50)-(200,120) and (180,100)-(300,200), with a pixel of outline.
    const QRegion Covered = QRegion(QRect(QPoint(99, 49), QPoint(201, 121))) +
                            QRegion(QRect(QPoint(179, 99), QPoint(301, 201)));
    int Wrong = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X)
        if (!Covered.contains(QPoint(X, Y)) && (Img.pixel(X, Y) & 0xFFFFFF) != 0xFFFF00) ++Wrong;
    QCOMPARE(Wrong, 0);
    QCOMPARE(Img.pixel(150, 60) & 0xFFFFFF, 0xFF0000u);  // the first block's red
    QCOMPARE(Img.pixel(250, 180) & 0xFFFFFF, 0x00FFFFu);  // the second block's aqua
  }

  // Selection handles and link points belong to the screen only: nothing
  // is drawn in the border around the blocks. (Selected blocks keep their
  // selection colour, so only the border is compared.)
  void noHandlesOrLinkPoints() {
    TExportFixture F;
    const QRect Plain = PaintedBounds(F.Diagram->ExportImage(esNetto), qRgb(255, 255, 255));
    F.First->LinkPoints()->Add(50, 0, aoNone);
    F.Second->LinkPoints()->Add(0, 50, aoNone);
    F.Diagram->SelectAll();
    QCOMPARE(F.Diagram->SelectedCount(), 2);
    const QImage Img = F.Diagram->ExportImage(esNetto);
    QCOMPARE(PaintedBounds(Img, qRgb(255, 255, 255)), Plain);
    const QImage Screen = [&] {
      QImage S(500, 400, QImage::Format_RGB32);
      S.fill(Qt::white);
      TCanvas C;
      C.BeginPaint(&S);
      F.Diagram->PaintTo(&C, psScreen, {0, 0});
      C.EndPaint();
      return S;
    }();
    // The same diagram on the screen does show them, beyond the blocks.
    QVERIFY(!QRect(QPoint(100, 50), QPoint(300, 200)).contains(PaintedBounds(Screen, qRgb(255, 255, 255))));
  }

  // efAuto follows the extension without regard to case; an explicit format
  // wins over it.
  void fileFormats_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<int>("Format");
    QTest::addColumn<QByteArray>("Magic");
    QTest::addColumn<int>("At");
    const QByteArray Emf("\x20\x45\x4D\x46", 4), Wmf("\xD7\xCD\xC6\x9A", 4);
    QTest::newRow("x.EMF") << "x.EMF" << int(efAuto) << Emf << 40;
    QTest::newRow("x.emf") << "x.emf" << int(efAuto) << Emf << 40;
    QTest::newRow("x.wmf") << "x.wmf" << int(efAuto) << Wmf << 0;
    QTest::newRow("x.WMF") << "x.WMF" << int(efAuto) << Wmf << 0;
    QTest::newRow("x.jpg") << "x.jpg" << int(efAuto) << QByteArray("BM") << 0;
    QTest::newRow("no extension") << "x" << int(efAuto) << QByteArray("BM") << 0;
    QTest::newRow("x.png") << "x.Png" << int(efAuto) << QByteArray("\x89PNG") << 0;
    QTest::newRow("x.svg") << "x.svg" << int(efAuto) << QByteArray("<?xml") << 0;
    QTest::newRow("x.pdf") << "x.pdf" << int(efAuto) << QByteArray("%PDF") << 0;
    QTest::newRow("png named, bitmap asked") << "x.png" << int(efBMP) << QByteArray("BM") << 0;
    QTest::newRow("bmp named, metafile asked") << "x.bmp" << int(efWMF) << Emf << 40;
  }
  void fileFormats() {
    QFETCH(QString, Name);
    QFETCH(int, Format);
    QFETCH(QByteArray, Magic);
    QFETCH(int, At);
    QTemporaryDir Dir;
    TExportFixture F;
    const QString Path = Dir.filePath(Name);
    F.Diagram->ExportToFile(Path, TExportFormat(Format), esNetto);
    const QByteArray Bytes = ReadAll(Path);
    QCOMPARE(Bytes.mid(At, Magic.size()), Magic);
  }

  // SVG and PDF: one picture the size of the export area, the labels as text.
  void vectorFormats() {
    QTemporaryDir Dir;
    TExportFixture F;
    const QString Svg = Dir.filePath("a.svg"), Pdf = Dir.filePath("a.pdf");
    F.Diagram->ExportToFile(Svg, efAuto, esNetto);
    F.Diagram->ExportToFile(Pdf, efAuto, esNetto);
    const QByteArray S = ReadAll(Svg);
    QVERIFY(S.contains("viewBox=\"0 0 206 156\""));
    QVERIFY(S.contains(">First<") && S.contains(">Second<"));
    const QByteArray P = ReadAll(Pdf);
    QCOMPARE(P.count("/Type /Page\n") + P.count("/Type /Page "), 1);
    // 206 by 156 pixels at 96 per inch are 154.5 by 117 points (whole points in the file).
    const QList<QByteArray> Box = P.mid(P.indexOf("MediaBox [") + 10, 40).replace(']', ' ').split(' ');
    QVERIFY(Box.size() >= 4);
    QVERIFY2(std::abs(Box[2].toDouble() - 154.5) <= 0.5 && std::abs(Box[3].toDouble() - 117) <= 0.5,
             P.mid(P.indexOf("MediaBox"), 40).constData());
  }

  // PNG: 8-bit RGBA; BMP: what a reader gets back is the exported picture.
  void pngAndBmpContents() {
    QTemporaryDir Dir;
    TExportFixture F;
    F.Diagram->SetExportBackgroundColor(clYellow);
    const QImage Expected = F.Diagram->ExportImage(esNetto);
    const QString Png = Dir.filePath("a.png");
    F.Diagram->ExportAsPNG(Png, esNetto);
    const QByteArray P = ReadAll(Png);
    QCOMPARE(P.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(qFromBigEndian<uint32_t>(P.constData() + 16), 206u);
    QCOMPARE(qFromBigEndian<uint32_t>(P.constData() + 20), 156u);
    QCOMPARE(int(uchar(P[24])), 8);  // bits per channel
    QCOMPARE(int(uchar(P[25])), 6);  // colour type: RGB and alpha
    QCOMPARE(QImage(Png).convertToFormat(QImage::Format_RGB32), Expected);

    QBuffer Stream;
    Stream.open(QIODevice::WriteOnly);
    F.Diagram->ExportAsBMPStream(&Stream, esNetto);
    QVERIFY(Stream.data().startsWith("BM"));
    QCOMPARE(QImage::fromData(Stream.data(), "BMP").convertToFormat(QImage::Format_RGB32), Expected);
  }

  // Strips drawn row by row are the picture drawn whole, but for the
  // rounding of smoothed edges moved by whole pixels: text, a slanted block
  // and a line across the strips' borders, at 150 %.
  void stripsAreThePicture_data() {
    QTest::addColumn<int>("Rows");
    QTest::addColumn<int>("Dpi");
    for (const int Rows : {1, 13, 100})
      for (const int Dpi : {0, 144}) QTest::addRow("%d rows, %d dpi", Rows, Dpi) << Rows << Dpi;
  }
  void stripsAreThePicture() {
    QFETCH(int, Rows);
    QFETCH(int, Dpi);
    TExportFixture F(Dpi);
    F.Diagram->SetZoom(150);
    F.Diagram->SetExportBackgroundColor(clNone);
    F.Second->SetAngle(17);
    auto* L = new TDiagramLine(F.Owner.get());
    L->Handles()->BeginUpdate();
    L->Handles()->Clear();
    L->Handles()->Add(110, 190, crSizeNWSE, 0, hsSize);
    L->Handles()->Add(290, 60, crSizeNWSE, 0, hsSize);
    L->Handles()->EndUpdate();
    L->SetDiagram(F.Diagram);
    const QImage Whole = F.Diagram->ExportImage(esCentered, QImage::Format_ARGB32_Premultiplied);
    QImage Assembled(Whole.size(), QImage::Format_ARGB32_Premultiplied);
    for (int Y = 0; Y < Whole.height(); Y += Rows) {
      QImage Strip(Whole.width(), std::min(Rows, Whole.height() - Y),
                   QImage::Format_ARGB32_Premultiplied);
      Strip.fill(Qt::red);  // whatever was there is painted over
      F.Diagram->PaintExportRows(esCentered, Y, Strip);
      for (int R = 0; R < Strip.height(); ++R)
        std::memcpy(Assembled.scanLine(Y + R), Strip.constScanLine(R), size_t(Strip.bytesPerLine()));
    }
    QCOMPARE(F.Diagram->PaintStyle(), psScreen);
    // The PNG is drawn a strip at a time too.
    QTemporaryDir Dir;
    const QString Png = Dir.filePath("s.png");
    F.Diagram->ExportAsPNG(Png, esCentered);
    const QImage Back = QImage(Png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const QImage& Got : {Assembled, Back}) {
      QCOMPARE(Got.size(), Whole.size());
      int Differ = 0, Most = 0;
      for (int Y = 0; Y < Whole.height(); ++Y)
        for (int X = 0; X < Whole.width(); ++X) {
          const QRgb A = Got.pixel(X, Y), B = Whole.pixel(X, Y);
          if (A == B) continue;
          ++Differ;
          Most = std::max({Most, std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)),
                           std::abs(qBlue(A) - qBlue(B)), std::abs(qAlpha(A) - qAlpha(B))});
        }
      QVERIFY2(Most <= 4 && Differ * 100 < Whole.width() * Whole.height(),
               qPrintable(QString("%1 pixels differ, by up to %2").arg(Differ).arg(Most)));
    }
  }

  // A transparent background stays transparent in the PNG, and the file
  // reads back as the straight-alpha picture ExportImage gives, partly
  // transparent edges included.
  void pngKeepsTransparency() {
    QTemporaryDir Dir;
    TExportFixture F;
    F.Diagram->SetExportBackgroundColor(clNone);
    F.Second->SetAngle(30);  // smoothed slanted edges: partly transparent pixels
    const QImage Expected = F.Diagram->ExportImage(esNetto, QImage::Format_ARGB32);
    int Partial = 0;
    for (int Y = 0; Y < Expected.height(); ++Y)
      for (int X = 0; X < Expected.width(); ++X)
        Partial += qAlpha(Expected.pixel(X, Y)) % 255 != 0;
    QVERIFY(Partial > 0);
    const QString Png = Dir.filePath("t.png");
    F.Diagram->ExportAsPNG(Png, esNetto);
    const QImage Back = QImage(Png).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(Back, Expected);
    QCOMPARE(qAlpha(Back.pixel(0, 0)), 0);
    QCOMPARE(Back.pixel(13, 13), qRgb(255, 0, 0));  // inside the red block
  }

  // Errors come back with the platform's message; nothing is left behind.
  void writeErrors() {
    QTemporaryDir Dir;
    TExportFixture F;
    for (const char* Name : {"a.bmp", "a.png", "a.emf", "a.wmf", "a.svg", "a.pdf"}) {
      const QString Path = Dir.filePath(QStringLiteral("missing/") + Name);
      try {
        F.Diagram->ExportToFile(Path, efAuto, esNetto);
        QFAIL(Name);
      } catch (const EFCreateError& E) {
        QVERIFY2(E.Message().contains(Path), qPrintable(E.Message()));
      }
      QVERIFY(!QFile::exists(Path));
    }
    QBuffer ReadOnly;
    ReadOnly.open(QIODevice::ReadOnly);
    QVERIFY_THROWS_EXCEPTION(EStreamError, F.Diagram->ExportAsBMPStream(&ReadOnly, esNetto));
    QVERIFY_THROWS_EXCEPTION(EStreamError, F.Diagram->ExportAsWMFStream(&ReadOnly, esNetto));
    QVERIFY_THROWS_EXCEPTION(EStreamError, F.Diagram->ExportAsWMFStream(nullptr, esNetto));
    // Page-sized: the page grid the page lines show, whole pages.
    F.Diagram->SetFixedPageWidth(150);
    F.Diagram->SetFixedPageHeight(120);
    const TdgDiagram::TPageGrid G = F.Diagram->PageGrid();
    QVERIFY(G.Cols * 150 >= F.Diagram->DiagramWidth() && G.Rows * 120 >= F.Diagram->DiagramHeight());
    QCOMPARE(F.Diagram->ExportAreaOf(esPage).PixelSize, QSize(G.Cols * 150, G.Rows * 120));
    QCOMPARE(F.Diagram->ExportImage(esPage).size(), QSize(G.Cols * 150, G.Rows * 120));
    // An existing file is kept when the new one cannot be made.
    const QString Kept = Dir.filePath("kept.bmp");
    {
      QFile K(Kept);
      QVERIFY(K.open(QIODevice::WriteOnly));
      K.write("old");
    }
    F.Diagram->SetZoom(1000);
    F.Second->SetBoundsRect({180, 100, 30000, 20000});
    QVERIFY_THROWS_EXCEPTION(Exception, F.Diagram->ExportAsBMP(Kept, esNetto));
    QCOMPARE(ReadAll(Kept), QByteArray("old"));
  }

  void pixelFormats_data() {
    QTest::addColumn<int>("Depth");
    QTest::addColumn<int>("Format");
    QTest::newRow("1") << 1 << int(pf1bit);
    QTest::newRow("4") << 4 << int(pf4bit);
    QTest::newRow("8") << 8 << int(pf8bit);
    QTest::newRow("15") << 15 << int(pf15bit);
    QTest::newRow("16") << 16 << int(pf16bit);
    QTest::newRow("24") << 24 << int(pf24bit);
    QTest::newRow("30") << 30 << int(pf24bit);
    QTest::newRow("32") << 32 << int(pf32bit);
    QTest::newRow("0") << 0 << int(pf24bit);
  }
  void pixelFormats() {
    QFETCH(int, Depth);
    QFETCH(int, Format);
    QCOMPARE(int(PixelFormatForDepth(Depth)), Format);
  }

  // A bitmap takes the picture; the clipboard gets it as an image, and the
  // metafile copy carries the EMF bytes beside the image.
  void bitmapAndClipboard() {
    TExportFixture F;
    TBitmap B;
    F.Diagram->PaintToBitmap(&B, esNetto);
    QCOMPARE(QSize(B.Width(), B.Height()), QSize(206, 156));
    QCOMPARE(B.Image().convertToFormat(QImage::Format_RGB32), F.Diagram->ExportImage(esNetto));

    QClipboard* C = QGuiApplication::clipboard();
    F.Diagram->CopyBitmapToClipboard(esCentered);
    QCOMPARE(C->image().size(), QSize(400, 250));
    F.Diagram->CopyMetafileToClipboard(esNetto);
    const QMimeData* M = C->mimeData();
    QVERIFY(M);
    for (const char* Type : {"image/emf", "image/x-emf"}) {
      const QByteArray E = M->data(QString::fromLatin1(Type));
      QCOMPARE(U32At(E, 0), 1u);
      QCOMPARE(U32At(E, 40), 0x464D4520u);
      QCOMPARE(int(U32At(E, 48)), int(E.size()));
    }
    QCOMPARE(qvariant_cast<QImage>(M->imageData()).size(), QSize(206, 156));
  }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
