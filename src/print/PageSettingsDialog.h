// The page settings dialog: paper, orientation and margins of a diagram,
// shown in the diagram's measurement unit.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TdgDiagram;

class TfmDgrPageSettings : public QDialog {
  Q_OBJECT
 public:
  // Filled from the diagram's page settings and current printer.
  explicit TfmDgrPageSettings(TdgDiagram* ADiagram, QWidget* AParent = nullptr);

  // Writes the fields into the page settings; false (and a message) when a
  // margin is no number, the settings then unchanged.
  bool Apply();
  // OK applies; a failed apply keeps the dialog open.
  void accept() override;

  // "0.##" with "." as separator.
  static QString FormatUnit(double AValue);

  QTabWidget* PageControl;
  QComboBox* cbPaperSize;
  QLineEdit* edWidth;
  QLineEdit* edHeight;
  QRadioButton* rbPortrait;
  QRadioButton* rbLandscape;
  QLineEdit* edMarginTop;
  QLineEdit* edMarginLeft;
  QLineEdit* edMarginBottom;
  QLineEdit* edMarginRight;
  QLabel* lbUnit1;
  QLabel* lbUnit2;
  QLabel* lbUnit3;
  QLabel* lbUnit4;
  QLabel* lbUnit5;
  QLabel* lbUnit6;
  QPushButton* btOk;
  QPushButton* btCancel;

 private:
  void UpdateSize();
  TdgDiagram* FDiagram;
};
