/*
 * Sends each print message either to the installed handler or, when none is set, to an information
 * box titled with the application's display name.
 */
#include "print/PrintMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace {
TPrintMessageHandler& Handler() {
  static TPrintMessageHandler H;
  return H;
}
}  // namespace

void SetPrintMessageHandler(TPrintMessageHandler AHandler) {
  Handler() = std::move(AHandler);
}

void ShowPrintMessage(QWidget* AParent, const QString& AMessage) {
  if (Handler()) {
    Handler()(AParent, AMessage);
    return;
  }
  QMessageBox::information(AParent, QApplication::applicationDisplayName(), AMessage);
}
