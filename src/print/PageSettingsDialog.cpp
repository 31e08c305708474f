/*
 * Shows and edits a diagram's page settings. The constructor builds one Paper tab, fills the paper
 * list from the diagram's printer and the fields from its TDiagramPageSettings, then connects the
 * paper list and the orientation buttons to UpdateSize. UpdateSize only refreshes the read-only
 * width and height fields. The settings change only when OK runs accept, which calls Apply. All
 * lengths are stored in millimetres and shown in the diagram's unit through MMToMeasUnit,
 * MeasUnitToMM and FormatUnit.
 */
#include "print/DialogButtons.h"
#include "print/PageSettingsDialog.h"

#include "editor/dgDiagram.h"
#include "print/PageSettings.h"
#include "print/PrintMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

TfmDgrPageSettings::TfmDgrPageSettings(TdgDiagram* ADiagram, QWidget* AParent)
    : QDialog(AParent), FDiagram(ADiagram) {
  setObjectName(QStringLiteral("fmDgrPageSettings"));
  setWindowTitle(QStringLiteral("Page Settings"));
  auto* Layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl1"));
  auto* Tab = new QWidget(PageControl);
  PageControl->addTab(Tab, QStringLiteral("Paper"));
  Layout->addWidget(PageControl);
  auto* TabLayout = new QVBoxLayout(Tab);

  auto MakeEdit = [](QWidget* Parent, const char* Name) {
    auto* E = new QLineEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setMaximumWidth(80);
    return E;
  };
  auto MakeUnit = [](QWidget* Parent, const char* Name) {
    auto* L = new QLabel(Parent);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
  };

  auto* PaperBox = new QGroupBox(QStringLiteral("Paper size"), Tab);
  auto* PaperGrid = new QGridLayout(PaperBox);
  cbPaperSize = new QComboBox(PaperBox);
  cbPaperSize->setObjectName(QStringLiteral("cbPaperSize"));
  edWidth = MakeEdit(PaperBox, "edWidth");
  edHeight = MakeEdit(PaperBox, "edHeight");
  // Width and height are display-only; UpdateSize fills them from the chosen paper.
  edWidth->setEnabled(false);
  edHeight->setEnabled(false);
  lbUnit1 = MakeUnit(PaperBox, "lbUnit1");
  lbUnit2 = MakeUnit(PaperBox, "lbUnit2");
  PaperGrid->addWidget(cbPaperSize, 0, 0, 1, 3);
  PaperGrid->addWidget(new QLabel(QStringLiteral("Width:"), PaperBox), 1, 0);
  PaperGrid->addWidget(edWidth, 1, 1);
  PaperGrid->addWidget(lbUnit1, 1, 2);
  PaperGrid->addWidget(new QLabel(QStringLiteral("Height:"), PaperBox), 2, 0);
  PaperGrid->addWidget(edHeight, 2, 1);
  PaperGrid->addWidget(lbUnit2, 2, 2);
  TabLayout->addWidget(PaperBox);

  auto* OrientationBox = new QGroupBox(QStringLiteral("Orientation"), Tab);
  auto* OrientationRow = new QHBoxLayout(OrientationBox);
  rbPortrait = new QRadioButton(QStringLiteral("Portrait"), OrientationBox);
  rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
  rbLandscape = new QRadioButton(QStringLiteral("Landscape"), OrientationBox);
  rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
  OrientationRow->addWidget(rbPortrait);
  OrientationRow->addWidget(rbLandscape);
  TabLayout->addWidget(OrientationBox);

  auto* MarginBox = new QGroupBox(QStringLiteral("Margins"), Tab);
  auto* MarginGrid = new QGridLayout(MarginBox);
  edMarginTop = MakeEdit(MarginBox, "edMarginTop");
  edMarginLeft = MakeEdit(MarginBox, "edMarginLeft");
  edMarginBottom = MakeEdit(MarginBox, "edMarginBottom");
  edMarginRight = MakeEdit(MarginBox, "edMarginRight");
  lbUnit3 = MakeUnit(MarginBox, "lbUnit3");
  lbUnit4 = MakeUnit(MarginBox, "lbUnit4");
  lbUnit5 = MakeUnit(MarginBox, "lbUnit5");
  lbUnit6 = MakeUnit(MarginBox, "lbUnit6");
  const struct {
    const char* Caption;
    QLineEdit* Edit;
    QLabel* Unit;
  } Margins[] = {{"Top:", edMarginTop, lbUnit3},
                 {"Left:", edMarginLeft, lbUnit4},
                 {"Bottom:", edMarginBottom, lbUnit5},
                 {"Right:", edMarginRight, lbUnit6}};
  // I / 2 gives the row and (I % 2) * 3 the first of three columns, so Top and Left share row 0 at
  // columns 0 and 3, and Bottom and Right share row 1.
  for (int I = 0; I < 4; ++I) {
    const int Row = I / 2, Col = (I % 2) * 3;
    MarginGrid->addWidget(new QLabel(QString::fromLatin1(Margins[I].Caption), MarginBox), Row, Col);
    MarginGrid->addWidget(Margins[I].Edit, Row, Col + 1);
    MarginGrid->addWidget(Margins[I].Unit, Row, Col + 2);
  }
  TabLayout->addWidget(MarginBox);
  TabLayout->addStretch(1);

  AddOkCancelRow(this, Layout, btOk, btCancel);
  connect(btOk, &QPushButton::clicked, this, &TfmDgrPageSettings::accept);

  // Fill from the settings.
  const TDiagramPageSettings* S = FDiagram->PageSettings();
  // Each item carries its paper code as data, which UpdateSize and Apply read back; with no
  // printer the list stays empty.
  if (const TDiagramPrinter* P = FDiagram->DPrinter())
    for (int I = 0; I < P->PaperCount(); ++I) {
      cbPaperSize->addItem(P->GetPaper(I)->PaperName, P->GetPaper(I)->PaperID);
      // Adding the first item makes it current by itself, so the index is set only on a match
      // elsewhere; with duplicate codes the last match stays selected.
      if (P->GetPaper(I)->PaperID == S->PaperId() && cbPaperSize->currentIndex() != I)
        cbPaperSize->setCurrentIndex(I);
    }
  // When no item has the stored code, the automatic selection of item 0 is undone, so nothing is
  // shown and Apply keeps the stored paper.
  if (cbPaperSize->findData(S->PaperId()) < 0) cbPaperSize->setCurrentIndex(-1);
  (S->Orientation() == dpoLandscape ? rbLandscape : rbPortrait)->setChecked(true);
  for (QLabel* U : {lbUnit1, lbUnit2, lbUnit3, lbUnit4, lbUnit5, lbUnit6})
    U->setText(FDiagram->UnitSymbol());
  edMarginTop->setText(FormatUnit(FDiagram->MMToMeasUnit(S->TopMargin())));
  edMarginLeft->setText(FormatUnit(FDiagram->MMToMeasUnit(S->LeftMargin())));
  edMarginBottom->setText(FormatUnit(FDiagram->MMToMeasUnit(S->BottomMargin())));
  edMarginRight->setText(FormatUnit(FDiagram->MMToMeasUnit(S->RightMargin())));
  // UpdateSize runs once here, and the signals are connected only afterwards, so the index changes
  // made while filling do not each trigger it.
  UpdateSize();
  connect(cbPaperSize, &QComboBox::currentIndexChanged, this, [this] { UpdateSize(); });
  // The radio buttons are exclusive, so rbPortrait toggles on every change and this one connection
  // covers both.
  connect(rbPortrait, &QRadioButton::toggled, this, [this] { UpdateSize(); });
}

// Two decimals, then trailing zeros and a bare point are dropped: 25.4 becomes "25.40" and then
// "25.4", and 1.0 becomes "1.00", "1." and then "1". The point stops the stripping, so "10.00"
// ends as "10"; -0.001 rounds to "-0.00" and ends as "0".
QString TfmDgrPageSettings::FormatUnit(double AValue) {
  QString T = QString::number(AValue, 'f', 2);
  while (T.endsWith(QLatin1Char('0'))) T.chop(1);
  if (T.endsWith(QLatin1Char('.'))) T.chop(1);
  return T == QStringLiteral("-0") ? QStringLiteral("0") : T;
}

// Uses the printer's paper for the selected code; with no printer, no selection or a code it does
// not find, it uses the stored size. Both are portrait sizes, so landscape shows 210 x 297 as 297
// x 210.
void TfmDgrPageSettings::UpdateSize() {
  const TDiagramPrinter* P = FDiagram->DPrinter();
  const TDiagramPrinterPaperInfo* Paper =
      P && cbPaperSize->currentIndex() >= 0 ? P->FindPaper(cbPaperSize->currentData().toInt())
                                            : nullptr;
  const TDiagramPageSettings* S = FDiagram->PageSettings();
  double W = Paper ? Paper->PaperWidth : S->PaperWidth();
  double H = Paper ? Paper->PaperHeight : S->PaperHeight();
  if (rbLandscape->isChecked()) std::swap(W, H);
  edWidth->setText(FormatUnit(FDiagram->MMToMeasUnit(W)));
  edHeight->setText(FormatUnit(FDiagram->MMToMeasUnit(H)));
}

// The edits are ordered left, top, right, bottom, so Margins[0..3] match the setters below.
bool TfmDgrPageSettings::Apply() {
  double Margins[4];
  QLineEdit* const Edits[4] = {edMarginLeft, edMarginTop, edMarginRight, edMarginBottom};
  // All four margins are converted before any setter runs, so one bad entry returns false with
  // nothing written.
  try {
    for (int I = 0; I < 4; ++I)
      Margins[I] = FDiagram->MeasUnitToMM(TDiagramPageSettings::StrToMargin(Edits[I]->text()));
  } catch (const Exception& E) {
    ShowPrintMessage(this, E.Message());
    return false;
  }
  TDiagramPageSettings* S = FDiagram->PageSettings();
  // With no paper selected, the stored code stays unchanged.
  if (cbPaperSize->currentIndex() >= 0) S->ChangePaperID(cbPaperSize->currentData().toInt());
  S->SetOrientation(rbLandscape->isChecked() ? dpoLandscape : dpoPortrait);
  S->SetLeftMargin(Margins[0]);
  S->SetTopMargin(Margins[1]);
  S->SetRightMargin(Margins[2]);
  S->SetBottomMargin(Margins[3]);
  return true;
}

void TfmDgrPageSettings::accept() {
  if (Apply()) QDialog::accept();
}
