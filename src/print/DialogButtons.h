// The OK and Cancel row at the foot of the print dialogs.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

// Adds "OK" (default, named btOk) and "Cancel" (btCancel, rejects) right-aligned
// to ALayout; connecting OK is left to the dialog.
inline void AddOkCancelRow(QDialog* ADialog, QBoxLayout* ALayout, QPushButton*& AOk,
                           QPushButton*& ACancel) {
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  AOk = new QPushButton(QStringLiteral("OK"), ADialog);
  AOk->setObjectName(QStringLiteral("btOk"));
  AOk->setDefault(true);
  ACancel = new QPushButton(QStringLiteral("Cancel"), ADialog);
  ACancel->setObjectName(QStringLiteral("btCancel"));
  Buttons->addWidget(AOk);
  Buttons->addWidget(ACancel);
  ALayout->addLayout(Buttons);
  QObject::connect(ACancel, &QPushButton::clicked, ADialog, &QDialog::reject);
}
