/*
 * Records, for each base, how many names hold each canonical number, and keeps Low as a lower
 * bound below which every number is known to be in use. Add and Remove split a folded name with
 * Split and adjust its count, dropping a base once no number is left. FirstFree walks upward from
 * From or Low, whichever is higher, and raises Low when the walk started there.
 */
#include "platform/NameNumbers.h"

namespace {

bool IsAsciiDigit(QChar C) {
  return C.unicode() >= '0' && C.unicode() <= '9';
}

constexpr int MaxDigits = 9;

}  // namespace

bool TNameNumbers::UsableBase(QStringView Base) {
  return !Base.isEmpty() && !IsAsciiDigit(Base.back());
}

// Digits are counted back from the end, so "Block12" gives base "Block" and 12. "Block012"
// (leading zero), "123" (no base) and names with more than nine digits return false, which keeps N
// within int.
bool TNameNumbers::Split(QStringView Name, QStringView& Base, int& Number) {
  qsizetype At = Name.size();
  while (At > 0 && IsAsciiDigit(Name[At - 1])) --At;
  const qsizetype Digits = Name.size() - At;
  if (Digits == 0 || Digits > MaxDigits || At == 0 || Name[At].unicode() == '0') return false;
  int N = 0;
  for (qsizetype I = At; I < Name.size(); ++I) N = N * 10 + (Name[I].unicode() - '0');
  Base = Name.first(At);
  Number = N;
  return true;
}

void TNameNumbers::Add(QStringView Folded) {
  QStringView Base;
  int N;
  if (!Split(Folded, Base, N)) return;
  ++FBases[Base.toString()].Count[N];
}

void TNameNumbers::Remove(QStringView Folded) {
  QStringView Base;
  int N;
  if (!Split(Folded, Base, N)) return;
  auto It = FBases.find(Base.toString());
  if (It == FBases.end()) return;
  TBase& B = It.value();
  auto C = B.Count.find(N);
  if (C == B.Count.end()) return;
  // Other names still hold this number, so it stays in use.
  if (--C->second > 0) return;
  B.Count.erase(C);
  // A freed number below Low breaks the rule that all below Low are used, so Low drops to it.
  if (B.Count.empty())
    FBases.erase(It);
  else if (N < B.Low)
    B.Low = N;
}

// Example: numbers {1,2,3,5}, Low 1, From 1: the walk passes 1, 2, 3 and returns 4, and Low
// becomes 4.
int TNameNumbers::FirstFree(const QString& FoldedBase, int From) const {
  auto It = FBases.constFind(FoldedBase);
  if (It == FBases.cend()) return From;
  const TBase& B = It.value();
  // Starting at or below Low, the walk may begin at Low, and what it passes
  // is all in use from 1: Low moves up to where it stops.
  const bool FromLow = From <= B.Low;
  int N = FromLow ? B.Low : From;
  while (B.Count.count(N)) ++N;
  if (FromLow) B.Low = N;
  return N;
}
