// TdgDiagram: pictures of the diagram as bitmaps, PNG, metafiles, SVG and
// PDF, to files, streams and the clipboard.
#include "editor/DiagramScrollBar.h"
#include "editor/dgDiagram.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/ScopeGuard.h"
#include "platform/SysUtils.h"
#include "print/PngWriter.h"
#include "render/EmfPaintDevice.h"
#include "render/WmfConverter.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScreen>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

namespace {

// Beyond this many pixels a picture is refused rather than allocated.
constexpr qint64 MaxExportPixels = qint64(1) << 28;

[[noreturn]] void NoMemoryForPicture() {
  throw Exception(QStringLiteral("Could not allocate memory for image"));
}

// Refuses a picture of that size before anything is allocated for it.
void CheckPictureSize(QSize APixels) {
  if (APixels.isEmpty() || qint64(APixels.width()) * APixels.height() > MaxExportPixels)
    NoMemoryForPicture();
}

QString CannotCreate(const QString& AFileName, const QString& AReason) {
  return QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, AReason);
}

// Writes the bytes AWrite produces to the file, replacing it only once
// everything was written.
template <class F>
void WriteFile(const QString& AFileName, F&& AWrite) {
  QSaveFile File(AFileName);
  if (!File.open(QIODevice::WriteOnly)) throw EFCreateError(CannotCreate(AFileName, File.errorString()));
  AWrite(File);
  if (!File.commit()) throw EFCreateError(CannotCreate(AFileName, File.errorString()));
}

void WriteBytes(QIODevice* AStream, const QByteArray& ABytes) {
  if (!AStream) throw EStreamError(QStringLiteral("No stream to write to"));
  if (AStream->write(ABytes) != ABytes.size())
    throw EStreamError(QStringLiteral("Stream write error: %1").arg(AStream->errorString()));
}

void WriteImage(QIODevice* AStream, const QImage& AImage, const char* AFormat) {
  if (!AStream) throw EStreamError(QStringLiteral("No stream to write to"));
  QImageWriter Writer(AStream, AFormat);
  if (!Writer.write(AImage))
    throw EStreamError(QStringLiteral("Stream write error: %1").arg(Writer.errorString()));
}

// The screen that pictures are measured against: its size in pixels and
// millimetres. Without a real screen (offscreen, minimal) it is taken at 96
// dots per inch.
struct TScreenMeasure {
  QSize Pixels{1920, 1080};
  QSizeF Millimeters{1920 * 25.4 / 96, 1080 * 25.4 / 96};
};

TScreenMeasure MeasureScreen(double AForcedDpi) {
  TScreenMeasure M;
  const QString Platform = QGuiApplication::platformName();
  QScreen* S = QGuiApplication::primaryScreen();
  const bool Real = S && Platform != QLatin1String("offscreen") && Platform != QLatin1String("minimal");
  if (S) M.Pixels = (QSizeF(S->size()) * S->devicePixelRatio()).toSize().expandedTo(QSize(1, 1));
  double Dpi = 96;
  if (AForcedDpi > 0) {
    Dpi = AForcedDpi;
  } else if (Real && S->physicalSize().width() > 0 && S->physicalSize().height() > 0) {
    M.Millimeters = S->physicalSize();
    return M;
  }
  M.Millimeters = QSizeF(M.Pixels.width() * 254.0 / (Dpi * 10), M.Pixels.height() * 254.0 / (Dpi * 10));
  return M;
}

}  // namespace

TExportArea TdgDiagram::ExportAreaOf(TExportSize AExportSize) const {
  TExportAreaInput In;
  In.NettoOffset = FNettoExportOffset;
  In.Zoom = FZoomRatio;
  for (TDiagramControl* C : FDControls) {
    const TSquare R = C->SurroundRect();
    const double L = std::min(R.Left, R.Right), T = std::min(R.Top, R.Bottom);
    const double Rt = std::max(R.Left, R.Right), B = std::max(R.Top, R.Bottom);
    if (!In.HasControls) {
      In.Bounds = {L, T, Rt, B};
      In.HasControls = true;
    } else {
      In.Bounds = {std::min(In.Bounds.Left, L), std::min(In.Bounds.Top, T),
                   std::max(In.Bounds.Right, Rt), std::max(In.Bounds.Bottom, B)};
    }
  }
  // The scrollable area is in window pixels; in diagram units it does not
  // depend on the zoom or the screen's resolution.
  const double Scale = ScreenDPIRatio() * FZoomRatio;
  In.StandardWidth = std::max(FHorzScrollBar->Range(), ClientWidth()) / Scale;
  In.StandardHeight = std::max(FVertScrollBar->Range(), ClientHeight()) / Scale;
  // The pages the page lines show, columns times page width by rows times height.
  const TPageGrid Pages = PageGrid();
  In.PageWidth = Pages.Cols * Pages.PageWidth;
  In.PageHeight = Pages.Rows * Pages.PageHeight;
  return ExportArea(AExportSize, In);
}

TPixelFormat TdgDiagram::GetPixelFormat() const {
  QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
  return PixelFormatForDepth(S ? S->depth() : 24);
}

void TdgDiagram::PaintExport(QPaintDevice* ADevice, const TExportArea& AArea) {
  QPainter Painter;
  if (!ADevice || ADevice->width() <= 0 || ADevice->height() <= 0 || !Painter.begin(ADevice))
    throw Exception(QStringLiteral("Cannot draw the picture"));
  PaintExport(&Painter, AArea);
}

void TdgDiagram::PaintExport(QPainter* APainter, const TExportArea& AArea) {
  TCanvas Canvas;
  Canvas.SetHandle(APainter);
  // Bitmap exports draw at the editor's zoom.
  const double OldPreviewZoom = FPreviewZoom;
  FPreviewZoom = FZoomRatio;
  const auto Done = OnScopeExit([&] {
    Canvas.SetHandle(nullptr);
    FPreviewZoom = OldPreviewZoom;
  });
  PaintTo(&Canvas, psBitmap, AArea.Offset);
}

void TdgDiagram::PaintExportRows(TExportSize AExportSize, int AY, QImage& AStrip) {
  PaintExportRows(ExportAreaOf(AExportSize), AY, AStrip);
}

void TdgDiagram::PaintExportRows(const TExportArea& A, int AY, QImage& AStrip) {
  if (AStrip.isNull()) return;
  AStrip.fill(Qt::transparent);
  QPainter Painter;
  if (!Painter.begin(&AStrip)) throw Exception(QStringLiteral("Cannot draw the picture"));
  // The strip is the picture moved up by AY rows.
  Painter.translate(0, -AY);
  FExportStrip = {0, AY, A.PixelSize.width(), AY + AStrip.height()};
  const auto Done = OnScopeExit([this] { FExportStrip = {}; });
  PaintExport(&Painter, A);
}

QImage TdgDiagram::ExportImage(TExportSize AExportSize, QImage::Format AFormat) {
  const TExportArea A = ExportAreaOf(AExportSize);
  CheckPictureSize(A.PixelSize);
  // Drawn in full colour, then converted. Formats with alpha are drawn
  // premultiplied: Qt paints several times faster on those than on straight
  // ARGB32, which it converts at every blended pixel.
  const bool Alpha = QImage::toPixelFormat(AFormat).alphaUsage() == QPixelFormat::UsesAlpha;
  const QImage::Format Paint = Alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  QImage Img(A.PixelSize, Paint);
  if (Img.isNull()) NoMemoryForPicture();
  Img.fill(Qt::transparent);
  PaintExport(&Img, A);
  return AFormat == Paint ? Img : Img.convertToFormat(AFormat);
}

void TdgDiagram::PaintToBitmap(TBitmap* ABitmap, TExportSize AExportSize) {
  if (!ABitmap) return;
  ABitmap->SetImage(ExportImage(AExportSize, ImageFormatFor(GetPixelFormat())));
}

void TdgDiagram::CopyBitmapToClipboard(TExportSize AExportSize) {
  const QImage Img = ExportImage(AExportSize, ImageFormatFor(GetPixelFormat()));
  if (QClipboard* C = QGuiApplication::clipboard()) C->setImage(Img);
}

void TdgDiagram::CopyMetafileToClipboard(TExportSize AExportSize) {
  const QByteArray Emf = ExportMetafile(AExportSize);
  auto Data = std::make_unique<QMimeData>();
  Data->setImageData(ExportImage(AExportSize));
  Data->setData(QStringLiteral("image/emf"), Emf);
  Data->setData(QStringLiteral("image/x-emf"), Emf);
  if (QClipboard* C = QGuiApplication::clipboard()) C->setMimeData(Data.release());
}

namespace {

// BMP files keep 1, 4 and 8 bits as palette images; deeper formats are
// written with 24 bits.
QImage ForBmp(const QImage& AImage) {
  return AImage.depth() <= 8 ? AImage : AImage.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

void TdgDiagram::ExportAsBMP(const QString& AFileName, TExportSize AExportSize) {
  const QImage Img = ForBmp(ExportImage(AExportSize, ImageFormatFor(GetPixelFormat())));
  WriteFile(AFileName, [&](QIODevice& F) { WriteImage(&F, Img, "bmp"); });
}

void TdgDiagram::ExportAsBMPStream(QIODevice* AStream, TExportSize AExportSize) {
  WriteImage(AStream, ForBmp(ExportImage(AExportSize, ImageFormatFor(GetPixelFormat()))), "bmp");
}

QByteArray TdgDiagram::ExportMetafile(TExportSize AExportSize) {
  const TExportArea A = ExportAreaOf(AExportSize);
  const double Forced = FIgnoreScreenDPI ? 96.0 : FForcedScreenDPI;
  const TScreenMeasure M = MeasureScreen(Forced);
  TEmfPaintDevice::TReference Ref;
  Ref.Pixels = M.Pixels;
  Ref.Millimeters = M.Millimeters.toSize();
  TEmfPaintDevice Device(A.PixelSize, MetafileFrame(A.PixelSize, M.Millimeters, M.Pixels), Ref);
  PaintExport(&Device, A);
  return Device.Data();
}

void TdgDiagram::ExportAsWMF(const QString& AFileName, TExportSize AExportSize) {
  QByteArray Bytes = ExportMetafile(AExportSize);
  if (AFileName.endsWith(QLatin1String(".wmf"), Qt::CaseInsensitive)) Bytes = WmfFromEmf(Bytes);
  WriteFile(AFileName, [&](QIODevice& F) { WriteBytes(&F, Bytes); });
}

void TdgDiagram::ExportAsWMFStream(QIODevice* AStream, TExportSize AExportSize) {
  WriteBytes(AStream, ExportMetafile(AExportSize));
}

void TdgDiagram::ExportAsPNG(const QString& AFileName, TExportSize AExportSize) {
  const TExportArea A = ExportAreaOf(AExportSize);
  CheckPictureSize(A.PixelSize);
  // Drawn a strip at a time, each strip encoded while the next is drawn:
  // the whole picture is never in memory.
  WriteFile(AFileName, [&](QIODevice& F) {
    QString Error;
    if (!WriteRgbaPngStrips(&F, A.PixelSize,
                            [&](QImage& Strip, int Y) { PaintExportRows(A, Y, Strip); },
                            &Error))
      throw EStreamError(QStringLiteral("Stream write error: %1").arg(Error));
  });
}

void TdgDiagram::ExportAsSVG(const QString& AFileName, TExportSize AExportSize) {
  const TExportArea A = ExportAreaOf(AExportSize);
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  {
    QSvgGenerator Svg;
    Svg.setOutputDevice(&Buffer);
    Svg.setSize(A.PixelSize);
    Svg.setViewBox(QRect(QPoint(0, 0), A.PixelSize));
    Svg.setResolution(96);
    Svg.setTitle(objectName().isEmpty() ? QStringLiteral("Diagram") : objectName());
    PaintExport(&Svg, A);
  }
  WriteFile(AFileName, [&](QIODevice& F) { WriteBytes(&F, Buffer.data()); });
}

void TdgDiagram::ExportAsPDF(const QString& AFileName, TExportSize AExportSize) {
  const TExportArea A = ExportAreaOf(AExportSize);
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter Pdf(&Buffer);
    Pdf.setResolution(96);
    Pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The picture's pixels at 96 per inch (points would round to whole ones).
    Pdf.setPageSize(QPageSize(QSizeF(A.PixelSize) / 96.0, QPageSize::Inch, QString(),
                              QPageSize::ExactMatch));
    Pdf.setTitle(objectName().isEmpty() ? QStringLiteral("Diagram") : objectName());
    Pdf.setCreator(QStringLiteral("Corvane"));
    PaintExport(&Pdf, A);
  }
  WriteFile(AFileName, [&](QIODevice& F) { WriteBytes(&F, Buffer.data()); });
}

void TdgDiagram::ExportToFile(const QString& AFileName, TExportFormat AExportFormat,
                              TExportSize AExportSize) {
  if (AExportFormat == efAuto) AExportFormat = ExportFormatForFileName(AFileName);
  switch (AExportFormat) {
    case efAuto:
    case efBMP: ExportAsBMP(AFileName, AExportSize); break;
    case efWMF: ExportAsWMF(AFileName, AExportSize); break;
    case efPNG: ExportAsPNG(AFileName, AExportSize); break;
    case efSVG: ExportAsSVG(AFileName, AExportSize); break;
    case efPDF: ExportAsPDF(AFileName, AExportSize); break;
  }
}
