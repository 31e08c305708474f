/*
 * Builds the print dialog's widgets in code and keeps them in step with one another and with the
 * process-wide printer list. Choosing a row in the printer box makes that printer current in the
 * list at once, and the type and where labels are read back from the list. The page field and its
 * two radio buttons follow each other, and the copies field and the spin box beside it mirror each
 * other's value. Because a choice changes the shared list right away, done puts back the printer
 * that was current before the dialog was built, unless the dialog closed with OK.
 */
#include "print/DialogButtons.h"
#include "print/PrintDialog.h"

#include "print/Printers.h"
#include "print/PrintMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

TfmDgrPrintDialog::TfmDgrPrintDialog(QWidget* AParent)
    : QDialog(AParent), FOldPrinterIndex(DiagramPrinters().PrinterIndex()) {
  setObjectName(QStringLiteral("fmDgrPrintDialog"));
  setWindowTitle(QStringLiteral("Print"));
  auto* Layout = new QVBoxLayout(this);

  auto* PrinterBox = new QGroupBox(QStringLiteral("Printer"), this);
  auto* PrinterGrid = new QGridLayout(PrinterBox);
  cbPrinters = new QComboBox(PrinterBox);
  cbPrinters->setObjectName(QStringLiteral("cbPrinters"));
  // The rows are in the list's own order, so a row number is a printer index as it stands;
  // PrinterChosen and the initial selection below rely on this.
  cbPrinters->addItems(DiagramPrinters().Names());
  btProperties = new QPushButton(QStringLiteral("Properties..."), PrinterBox);
  btProperties->setObjectName(QStringLiteral("btProperties"));
  lbType = new QLabel(PrinterBox);
  lbType->setObjectName(QStringLiteral("lbType"));
  lbWhere = new QLabel(PrinterBox);
  lbWhere->setObjectName(QStringLiteral("lbWhere"));
  PrinterGrid->addWidget(new QLabel(QStringLiteral("Name:"), PrinterBox), 0, 0);
  PrinterGrid->addWidget(cbPrinters, 0, 1);
  PrinterGrid->addWidget(btProperties, 0, 2);
  PrinterGrid->addWidget(new QLabel(QStringLiteral("Type:"), PrinterBox), 1, 0);
  PrinterGrid->addWidget(lbType, 1, 1, 1, 2);
  PrinterGrid->addWidget(new QLabel(QStringLiteral("Where:"), PrinterBox), 2, 0);
  PrinterGrid->addWidget(lbWhere, 2, 1, 1, 2);
  PrinterGrid->setColumnStretch(1, 1);
  Layout->addWidget(PrinterBox);

  auto* Row = new QHBoxLayout;
  auto* PagesBox = new QGroupBox(QStringLiteral("Pages"), this);
  auto* PagesGrid = new QGridLayout(PagesBox);
  rbAllPages = new QRadioButton(QStringLiteral("All"), PagesBox);
  rbAllPages->setObjectName(QStringLiteral("rbAllPages"));
  rbAllPages->setChecked(true);
  rbPageNumbers = new QRadioButton(QStringLiteral("Pages:"), PagesBox);
  rbPageNumbers->setObjectName(QStringLiteral("rbPageNumbers"));
  edPageNumbers = new QLineEdit(PagesBox);
  edPageNumbers->setObjectName(QStringLiteral("edPageNumbers"));
  lbDescription = new QLabel(
      QStringLiteral("Type page numbers and/or page ranges, separated by commas. For example, "
                     "1,3,5-12"),
      PagesBox);
  lbDescription->setObjectName(QStringLiteral("lbDescription"));
  lbDescription->setWordWrap(true);
  PagesGrid->addWidget(rbAllPages, 0, 0, 1, 2);
  PagesGrid->addWidget(rbPageNumbers, 1, 0);
  PagesGrid->addWidget(edPageNumbers, 1, 1);
  PagesGrid->addWidget(lbDescription, 2, 0, 1, 2);
  Row->addWidget(PagesBox, 1);

  auto* CopiesBox = new QGroupBox(QStringLiteral("Copies"), this);
  auto* CopiesRow = new QHBoxLayout(CopiesBox);
  lbCopies = new QLabel(QStringLiteral("Number of copies"), CopiesBox);
  lbCopies->setObjectName(QStringLiteral("lbCopies"));
  edCopies = new QLineEdit(QStringLiteral("1"), CopiesBox);
  edCopies->setObjectName(QStringLiteral("edCopies"));
  // Up to four digits, and none at all: an empty field reads as 0 through toInt, which Copies and
  // the spin box both raise to 1.
  edCopies->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), edCopies));
  edCopies->setMaximumWidth(60);
  // The arrows beside the field; the field shows the number.
  UpDown1 = new QSpinBox(CopiesBox);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  // The range matches the four digits the field accepts.
  UpDown1->setRange(1, 9999);
  UpDown1->setValue(1);
  // The spin box is made as narrow as it is tall, and its text is made transparent, so only its
  // arrows show and the number is not drawn twice.
  UpDown1->setFixedWidth(UpDown1->sizeHint().height());
  UpDown1->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
  CopiesRow->addWidget(lbCopies);
  CopiesRow->addWidget(edCopies);
  CopiesRow->addWidget(UpDown1);
  Row->addWidget(CopiesBox);
  Layout->addLayout(Row);

  AddOkCancelRow(this, Layout, btOk, btCancel);

  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(cbPrinters, &QComboBox::currentIndexChanged, this,
          [this](int I) { PrinterChosen(I); });
  // GetPrinter initializes the current printer before its dialog opens. A failure is shown as a
  // message instead of leaving the handler, and ShowPrinter runs either way, so the labels follow
  // any change.
  connect(btProperties, &QPushButton::clicked, this, [this] {
    if (TDiagramPrinter* P = DiagramPrinters().GetPrinter()) {
      try {
        P->PropertiesDlg();
      } catch (const Exception& E) {
        ShowPrintMessage(this, E.Message());
      }
    }
    ShowPrinter();
  });
  // textEdited comes only from the user's typing, not from setText, so SetPageNumbers switches the
  // radio buttons itself. Clearing the field selects "All"; any text selects "Pages:".
  connect(edPageNumbers, &QLineEdit::textEdited, this, [this](const QString& T) {
    (T.isEmpty() ? rbAllPages : rbPageNumbers)->setChecked(true);
  });
  connect(rbPageNumbers, &QRadioButton::clicked, this, [this] { edPageNumbers->setFocus(); });
  // Without the blocker, the spin box's valueChanged would write back into the field while the
  // user types. For example, deleting the last digit gives "": the spin box goes to 1, but the
  // field stays empty instead of becoming "1" mid-edit.
  connect(edCopies, &QLineEdit::textChanged, this, [this](const QString& T) {
    const QSignalBlocker Block(UpDown1);
    UpDown1->setValue(std::max(1, T.toInt()));
  });
  // setText fires textChanged, whose handler sets the same value with the spin box's signals
  // blocked, so the two never loop.
  connect(UpDown1, &QSpinBox::valueChanged, this,
          [this](int V) { edCopies->setText(QString::number(V)); });

  {
    // Blocked so that PrinterChosen does not write the same index back into the list; ShowPrinter
    // is called directly below instead.
    const QSignalBlocker Block(cbPrinters);
    cbPrinters->setCurrentIndex(FOldPrinterIndex);
  }
  ShowPrinter();
}

void TfmDgrPrintDialog::PrinterChosen(int AIndex) {
  // A negative index comes when the box has no current row; it is ignored, so the list's current
  // printer stays.
  if (AIndex < 0) return;
  DiagramPrinters().SetPrinterIndex(AIndex);
  ShowPrinter();
}

void TfmDgrPrintDialog::ShowPrinter() {
  // Printers, unlike GetPrinter, does not initialize the device, so showing the labels opens
  // nothing. An index outside the list gives empty labels.
  const TDiagramPrinter* P = DiagramPrinters().Printers(DiagramPrinters().PrinterIndex());
  lbType->setText(P ? P->Device() : QString());
  lbWhere->setText(P ? P->Port() : QString());
}

int TfmDgrPrintDialog::Copies() const {
  // For example, "" or "0" gives 1.
  return std::max(1, edCopies->text().toInt());
}

void TfmDgrPrintDialog::SetCopies(int Value) {
  edCopies->setText(QString::number(std::max(1, Value)));
}

QString TfmDgrPrintDialog::PageNumbers() const {
  return edPageNumbers->text();
}

void TfmDgrPrintDialog::SetPageNumbers(const QString& Value) {
  edPageNumbers->setText(Value);
  (Value.isEmpty() ? rbAllPages : rbPageNumbers)->setChecked(true);
}

// This reads the radio button, not the field: with "All" checked, PageNumbers still returns
// whatever text is left in the field.
bool TfmDgrPrintDialog::AllPages() const {
  return rbAllPages->isChecked();
}

void TfmDgrPrintDialog::done(int Result) {
  // Cancel, Escape and closing the window all give a result other than Accepted.
  if (Result != QDialog::Accepted) DiagramPrinters().SetPrinterIndex(FOldPrinterIndex);
  QDialog::done(Result);
}
