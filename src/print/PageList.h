// The page list of a print job: "1,3,5-12".
#pragma once

#include <QString>
#include <QStringList>

// Splits AText at commas and blanks; every item with "-" is replaced, at the
// end of the list, by the page numbers from its start (1 when "-" comes
// first) to its end (APageCount when "-" comes last). A range whose end is
// below its start adds nothing; other items stay as they are. A start or end
// that is no number raises EConvertError.
QStringList ExpandPageList(const QString& AText, int APageCount);
