/*
 * Print preview of a diagram, one page at a time in a scroll area, with a toolbar for paging,
 * zoom, printing and closing. RebuildPage recomputes the page's pixel size from the paper, the
 * screen DPI and the zoom, asks the diagram for a matching bitmap, places it and refreshes the
 * labels. SetPage, SetZoom and the print button all end in RebuildPage. TPagePreview draws that
 * bitmap inside a frame and a shadow, so every page size carries five extra pixels.
 */
#include "print/PreviewWindow.h"

#include "editor/dgDiagram.h"
#include "print/PageSettings.h"
#include "print/PrintMessages.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// ---------------------------------------------------------------- TPagePreview

TPagePreview::TPagePreview(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("PagePreview"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPagePreview::SetBitmap(QImage ABitmap) {
  FBitmap = std::move(ABitmap);
  update();
}

void TPagePreview::paintEvent(QPaintEvent*) {
  QPainter P(this);
  const int W = width(), H = height();
  // Frame from (0, 0) to (W - 3, H - 3), one pixel.
  P.setPen(Qt::blue);
  P.setBrush(Qt::NoBrush);
  P.drawRect(0, 0, W - 4, H - 4);
  // Shadow, three pixels wide, and the two corners it leaves free.
  P.fillRect(W - 3, 3, 3, H - 3, Qt::black);
  P.fillRect(3, H - 3, W - 3, 3, Qt::black);
  const QColor Own = palette().color(backgroundRole());
  P.fillRect(W - 3, 0, 3, 3, Own);
  P.fillRect(0, H - 3, 3, 3, Own);
  // One frame pixel sits on the left and top, and frame plus shadow (four pixels) on the right and
  // bottom: a 799-pixel-wide widget gets a 794-pixel interior, the bitmap width RebuildPage
  // requests. Widgets under six pixels get no picture, because the rectangle is then invalid.
  const QRect Inside(1, 1, W - 5, H - 5);
  if (!FBitmap.isNull() && Inside.isValid()) {
    P.setClipRect(Inside);
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    P.drawImage(Inside, FBitmap);
  }
}

// ---------------------------------------------------------------- TfmDiagramPreview

TfmDiagramPreview::TfmDiagramPreview(TdgDiagram* ADiagram, QWidget* AParent)
    : QDialog(AParent), FDiagram(ADiagram) {
  setObjectName(QStringLiteral("fmDiagramPreview"));
  setWindowTitle(QStringLiteral("Diagram Print Preview"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  auto* Bar = new QToolBar(this);
  Bar->setObjectName(QStringLiteral("ToolBar1"));
  Layout->addWidget(Bar);

  auto Button = [&](const char* Name, const QString& Hint, QStyle::StandardPixmap Icon) {
    auto* B = new QToolButton(Bar);
    B->setObjectName(QString::fromLatin1(Name));
    B->setToolTip(Hint);
    B->setIcon(style()->standardIcon(Icon));
    B->setFocusPolicy(Qt::NoFocus);
    return B;
  };
  pnPage = new QLabel(Bar);
  pnPage->setObjectName(QStringLiteral("pnPage"));
  pnPage->setMinimumWidth(90);
  pnPage->setAlignment(Qt::AlignCenter);
  btPreviousPage = Button("btPreviousPage", QStringLiteral("Previous page"), QStyle::SP_ArrowLeft);
  btNextPage = Button("btNextPage", QStringLiteral("Next page"), QStyle::SP_ArrowRight);
  btPrint = Button("btPrint", QStringLiteral("Print"), QStyle::SP_FileIcon);
  btZoom = new QToolButton(Bar);
  btZoom->setObjectName(QStringLiteral("btZoom"));
  btZoom->setPopupMode(QToolButton::InstantPopup);
  btZoom->setFocusPolicy(Qt::NoFocus);
  btZoom->setMinimumWidth(60);
  btClose = Button("btClose", QStringLiteral("Close"), QStyle::SP_DialogCloseButton);
  pmZoom = new QMenu(btZoom);
  for (int Percent : {500, 200, 150, 100, 75, 50, 25, 10}) {
    QAction* A = pmZoom->addAction(QStringLiteral("%1%").arg(Percent));
    connect(A, &QAction::triggered, this, [this, Percent] { SetZoom(Percent / 100.0); });
  }
  btZoom->setMenu(pmZoom);
  Bar->addWidget(pnPage);
  Bar->addWidget(btPreviousPage);
  Bar->addWidget(btNextPage);
  Bar->addSeparator();
  Bar->addWidget(btPrint);
  Bar->addWidget(btZoom);
  Bar->addSeparator();
  Bar->addWidget(btClose);

  sbxPreview = new QScrollArea(this);
  sbxPreview->setObjectName(QStringLiteral("sbxPreview"));
  // Not resizable, so FContent keeps the size PlacePage gives it and the scroll bars follow the
  // page.
  sbxPreview->setWidgetResizable(false);
  sbxPreview->setFocusPolicy(Qt::NoFocus);
  FContent = new QWidget;
  // With no layout, PlacePage positions the page by hand.
  PagePreview = new TPagePreview(FContent);
  sbxPreview->setWidget(FContent);
  Layout->addWidget(sbxPreview, 1);

  connect(btPreviousPage, &QToolButton::clicked, this, [this] { PreviousPage(); });
  connect(btNextPage, &QToolButton::clicked, this, [this] { NextPage(); });
  connect(btClose, &QToolButton::clicked, this, &QDialog::close);
  connect(btPrint, &QToolButton::clicked, this, [this] {
    try {
      FDiagram->Print(true);
    } catch (const Exception& E) {
      ShowPrintMessage(this, E.Message());
    }
    // Print errors are shown, not passed on, and the page is rebuilt either way.
    RebuildPage();
  });
  // The buttons and scroll area take no focus, so key presses reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  resize(800, 600);
  RebuildPage();
}

void TfmDiagramPreview::SetPage(int Value) {
  // A diagram with no pages still shows page 1.
  Value = std::clamp(Value, 1, std::max(1, FDiagram->PageCount()));
  if (Value == FPage) return;
  FPage = Value;
  RebuildPage();
}

void TfmDiagramPreview::SetZoom(double Value) {
  // The negated test also rejects NaN, as well as zero and negative values.
  if (!(Value > 0) || Value == FZoom) return;
  FZoom = Value;
  RebuildPage();
}

QSize TfmDiagramPreview::PageViewSize() const {
  const TDiagramPageSettings* S = FDiagram->PageSettings();
  const double Scale = FZoom * FDiagram->ScreenDPI() / 25.4;
  // Bounded so that a huge paper or zoom cannot ask for an impossible picture.
  auto Pixels = [Scale](double MM) {
    // 210 mm at 96 DPI and zoom 1 is 210 * 96 / 25.4 = 793.7, which rounds to 794; clamping
    // happens before the int cast, and adding five for frame and shadow gives 799.
    return static_cast<int>(std::clamp(std::round(MM * Scale), 0.0, 20000.0)) + 5;
  };
  int W = Pixels(S->PaperWidth()), H = Pixels(S->PaperHeight());
  if (S->Orientation() == dpoLandscape) std::swap(W, H);
  return {W, H};
}

void TfmDiagramPreview::RebuildPage() {
  // Re-clamped against the current page count, which is read fresh on every rebuild.
  FPage = std::clamp(FPage, 1, std::max(1, FDiagram->PageCount()));
  const QSize Size = PageViewSize();
  PagePreview->resize(Size);
  // The bitmap is five pixels smaller each way, exactly the interior TPagePreview draws into.
  PagePreview->SetBitmap(FDiagram->BuildPreviewBitmap(FPage, Size.width() - 5, Size.height() - 5));
  PlacePage();
  sbxPreview->horizontalScrollBar()->setValue(0);
  sbxPreview->verticalScrollBar()->setValue(0);
  UpdateLabels();
}

void TfmDiagramPreview::PlacePage() {
  const QSize Box = sbxPreview->viewport()->size();
  const QSize Page = PagePreview->size();
  // A page is centred only if it leaves more than six pixels on each side; otherwise it sits six
  // pixels in. The content is at least the viewport, or the page plus a 12-pixel border: a 799 x
  // 1128 page in an 800 x 600 viewport lands at (6, 6) on 811 x 1140 content.
  const int X = Page.width() < Box.width() - 12 ? (Box.width() - Page.width()) / 2 : 6;
  const int Y = Page.height() < Box.height() - 12 ? (Box.height() - Page.height()) / 2 : 6;
  FContent->resize(std::max(Box.width(), Page.width() + 12),
                   std::max(Box.height(), Page.height() + 12));
  PagePreview->move(X, Y);
}

void TfmDiagramPreview::UpdateLabels() {
  pnPage->setText(QStringLiteral("Page %1/%2").arg(FPage).arg(FDiagram->PageCount()));
  // The tiny addition stops a product just under a whole percent from being truncated one lower.
  btZoom->setText(QStringLiteral("%1%").arg(static_cast<int>(std::trunc(FZoom * 100 + 1e-9))));
  btPreviousPage->setEnabled(FPage > 1);
  btNextPage->setEnabled(FPage < FDiagram->PageCount());
}

void TfmDiagramPreview::keyPressEvent(QKeyEvent* Event) {
  // Shift chooses the horizontal bar, and the arrow keys move that same bar, so Left and Up step
  // back while Right and Down step forward. Page keys step by one viewport.
  const bool Horizontal = Event->modifiers() & Qt::ShiftModifier;
  QScrollBar* Bar =
      Horizontal ? sbxPreview->horizontalScrollBar() : sbxPreview->verticalScrollBar();
  const QSize Box = sbxPreview->viewport()->size();
  const int Page = Horizontal ? Box.width() : Box.height();
  switch (Event->key()) {
    case Qt::Key_PageUp: Bar->setValue(Bar->value() - Page); break;
    case Qt::Key_PageDown: Bar->setValue(Bar->value() + Page); break;
    case Qt::Key_Home: Bar->setValue(Bar->minimum()); break;
    case Qt::Key_End: Bar->setValue(Bar->maximum()); break;
    case Qt::Key_Left:
    case Qt::Key_Up: Bar->setValue(Bar->value() - Bar->singleStep()); break;
    case Qt::Key_Right:
    case Qt::Key_Down: Bar->setValue(Bar->value() + Bar->singleStep()); break;
    // Other keys go to QDialog, which for example closes the dialog on Escape.
    default: QDialog::keyPressEvent(Event); return;
  }
  Event->accept();
}

void TfmDiagramPreview::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  // The viewport changed size, so the page is placed again without rebuilding the bitmap.
  PlacePage();
}
