// The print dialog: printer, pages and copies of one job.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfmDgrPrintDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfmDgrPrintDialog(QWidget* AParent = nullptr);

  // At least 1.
  int Copies() const;
  void SetCopies(int Value);
  // A non-empty list selects "Pages:", an empty one "All".
  QString PageNumbers() const;
  void SetPageNumbers(const QString& Value);
  bool AllPages() const;
  // Shows the dialog modally; true when it closed with OK.
  bool Execute() { return exec() == QDialog::Accepted; }
  // Closing with anything but OK makes the printer current again that was
  // current when the dialog was made.
  void done(int Result) override;

  QComboBox* cbPrinters;
  QLabel* lbType;
  QLabel* lbWhere;
  QPushButton* btProperties;
  QRadioButton* rbAllPages;
  QRadioButton* rbPageNumbers;
  QLineEdit* edPageNumbers;
  QLabel* lbDescription;
  QLabel* lbCopies;
  QLineEdit* edCopies;
  QSpinBox* UpDown1;
  QPushButton* btOk;
  QPushButton* btCancel;

 private:
  void PrinterChosen(int AIndex);
  void ShowPrinter();
  int FOldPrinterIndex;
};
