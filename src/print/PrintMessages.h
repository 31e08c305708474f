// How printing tells the user something: a message box over AParent unless a
// host (or a test) installs its own handler.
#pragma once

#include <QString>
#include <functional>

class QWidget;

using TPrintMessageHandler = std::function<void(QWidget* AParent, const QString& AMessage)>;
// Replaces the handler; an empty one restores the message box.
void SetPrintMessageHandler(TPrintMessageHandler AHandler);
void ShowPrintMessage(QWidget* AParent, const QString& AMessage);
