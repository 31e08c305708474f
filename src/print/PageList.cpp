/*
 * Turns page-list text into single page strings: plain items are kept as written and in order, and
 * the pages of every range are appended after them, range by range.
 */
#include "print/PageList.h"

#include "platform/SysUtils.h"

#include <QRegularExpression>

namespace {

int ToPage(const QString& AText) {
  bool Ok = false;
  const int V = AText.toInt(&Ok);
  // Raised for a range bound such as the "a" in "a-3".
  if (!Ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AText));
  return V;
}

}  // namespace

QStringList ExpandPageList(const QString& AText, int APageCount) {
  static const QRegularExpression Separators(QStringLiteral("[,\\s]+"));
  // Example: "1, 3 5-7" gives the items "1", "3" and "5-7".
  const QStringList Items = AText.split(Separators, Qt::SkipEmptyParts);
  QStringList Result, Ranges;
  for (const QString& Item : Items) {
    // Only the first dash splits an item, so "-5" has an empty start and "3--5" has the end "-5",
    // which adds nothing.
    const qsizetype Dash = Item.indexOf(QLatin1Char('-'));
    if (Dash < 0) {
      // Plain items are not checked; "x" passes through unchanged.
      Result << Item;
      continue;
    }
    const QString From = Item.left(Dash), To = Item.mid(Dash + 1);
    const int First = From.isEmpty() ? 1 : ToPage(From);
    // A start of 0 or below begins at page 1; e.g. "0-3" gives 1, 2, 3.
    const int Last = To.isEmpty() ? APageCount : ToPage(To);
    // Pages beyond the grid print nothing; they are not listed one by one.
    for (int N = std::max(First, 1); N <= Last && N <= APageCount; ++N)
      Ranges << QString::number(N);
  }
  // Example: "2,4-6,-2" with 10 pages gives 2, 4, 5, 6, 1, 2; duplicates are kept.
  return Result + Ranges;
}
