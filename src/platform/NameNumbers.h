// The numbers in use after each base among a set of names: "DiagramBlock12"
// records 12 under "DiagramBlock". A caller that names things "base + lowest
// free number" asks FirstFree instead of trying the names one by one.
//
// Names are given case-folded. Only canonical numbers count (decimal, no
// leading zero, 1 to 999,999,999): no other suffix can equal a generated one.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <unordered_map>

class TNameNumbers {
 public:
  void Add(QStringView Folded);
  void Remove(QStringView Folded);
  void Clear() { FBases.clear(); }

  // The lowest N >= From for which FoldedBase + N is not recorded.
  int FirstFree(const QString& FoldedBase, int From) const;

  // Splits Name into a base and its canonical number; false when it ends in
  // none (or is nothing but digits).
  static bool Split(QStringView Name, QStringView& Base, int& Number);
  // Whether generated names Base + N can be told apart by Split: the base is
  // not empty and does not end in an ASCII digit.
  static bool UsableBase(QStringView Base);

 private:
  struct TBase {
    std::unordered_map<int, int> Count;  // number -> names holding it
    // Every number below Low is known to be in use.
    mutable int Low = 1;
  };
  QHash<QString, TBase> FBases;
};
