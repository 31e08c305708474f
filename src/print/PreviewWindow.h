// The print preview window: one page of the diagram at a time, as it will
// be printed, at a zoom of its own.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class TdgDiagram;

// A page on the screen: the picture of the page in a blue frame with a
// black shadow on its right and bottom edges.
class TPagePreview : public QWidget {
  Q_OBJECT
 public:
  explicit TPagePreview(QWidget* AParent = nullptr);
  const QImage& Bitmap() const { return FBitmap; }
  void SetBitmap(QImage ABitmap);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage FBitmap;
};

class TfmDiagramPreview : public QDialog {
  Q_OBJECT
 public:
  explicit TfmDiagramPreview(TdgDiagram* ADiagram, QWidget* AParent = nullptr);

  int Page() const { return FPage; }
  // Clamped to the diagram's pages.
  void SetPage(int Value);
  void PreviousPage() { SetPage(FPage - 1); }
  void NextPage() { SetPage(FPage + 1); }
  // 1.0 is the paper's real size on the screen.
  double Zoom() const { return FZoom; }
  void SetZoom(double Value);
  // The page view's size for the current page, zoom and screen.
  QSize PageViewSize() const;

  QLabel* pnPage;
  QToolButton* btPreviousPage;
  QToolButton* btNextPage;
  QToolButton* btPrint;
  QToolButton* btZoom;
  QToolButton* btClose;
  QMenu* pmZoom;
  QScrollArea* sbxPreview;
  TPagePreview* PagePreview;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // Makes the page's picture again and places it.
  void RebuildPage();
  // Centres the page in the scroll box where it is smaller than the box.
  void PlacePage();
  void UpdateLabels();
  TdgDiagram* FDiagram;
  QWidget* FContent;
  int FPage = 1;
  double FZoom = 1.0;
};
