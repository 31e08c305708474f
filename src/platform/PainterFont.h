#pragma once

#include <QFont>
#include <QPainter>

// Gives a painter a font without comparing or rebuilding it each time:
// QPainter::setFont makes a new font even for an equal one, and comparing two
// fonts reads both field by field. A font shared with the last one given,
// while the painter still holds what it made of that one, needs nothing.
class TPainterFont {
 public:
  void Use(QPainter& P, const QFont& F) {
    if (F.isCopyOf(FGiven) && P.font().isCopyOf(FHeld)) return;
    if (P.font() != F) P.setFont(F);
    FGiven = F;
    FHeld = P.font();
  }

 private:
  QFont FGiven;
  QFont FHeld;
};
