// Line breaks of a cell's text (CR LF, CR or LF) as the line separator that
// Qt's text layouts break at: plain static text would keep them on one line,
// and the painter's text drawing ignores a lone CR.
#pragma once

#include <QString>

inline QString WithLineSeparators(const QString& AText) {
  if (!AText.contains(QLatin1Char('\r')) && !AText.contains(QLatin1Char('\n'))) return AText;
  QString Out = AText;
  Out.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  Out.replace(QLatin1Char('\r'), QChar::LineSeparator);
  Out.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return Out;
}
