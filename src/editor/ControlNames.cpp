/*
 * Maps each case-folded name to the controls listed under it. FNumbers is given a key when the
 * first control enters under it and loses the key when the last one leaves. FNonAscii counts
 * entered names with any non-ASCII character, and Hashed uses that count to decide whether a
 * case-folded lookup can answer alone.
 */
#include "editor/ControlNames.h"

#include "model/DiagramControl.h"

#include <algorithm>

namespace {

bool IsAscii(const QString& S) {
  return std::all_of(S.begin(), S.end(), [](QChar C) { return C.unicode() < 0x80; });
}

}  // namespace

void TControlNames::Enter(TDiagramControl* AControl, const QString& AName) {
  // This is counted before the empty check; an empty name counts as ASCII, so it changes nothing.
  if (!IsAscii(AName)) ++FNonAscii;
  if (AName.isEmpty()) return;
  const QString Key = AName.toCaseFolded();
  std::vector<TDiagramControl*>& Bucket = FByName[Key];
  if (Bucket.empty()) FNumbers.Add(Key);
  Bucket.push_back(AControl);
}

void TControlNames::Leave(TDiagramControl* AControl, const QString& AName) {
  if (!IsAscii(AName)) --FNonAscii;
  if (AName.isEmpty()) return;
  const QString Key = AName.toCaseFolded();
  auto It = FByName.find(Key);
  if (It == FByName.end()) return;
  std::vector<TDiagramControl*>& Bucket = It.value();
  auto At = std::find(Bucket.begin(), Bucket.end(), AControl);
  if (At == Bucket.end()) return;
  Bucket.erase(At);
  if (Bucket.empty()) {
    FByName.erase(It);
    FNumbers.Remove(Key);
  }
}

void TControlNames::Add(TDiagramControl* AControl) {
  Enter(AControl, AControl->Name());
}

void TControlNames::Remove(TDiagramControl* AControl) {
  Leave(AControl, AControl->Name());
}

// The old name must be passed in because the control already reports its new one.
void TControlNames::Renamed(TDiagramControl* AControl, const QString& AOldName) {
  Leave(AControl, AOldName);
  Enter(AControl, AControl->Name());
}

void TControlNames::Forget(const TDiagramControl* AControl) {
  for (auto It = FByName.begin(); It != FByName.end();) {
    std::vector<TDiagramControl*>& Bucket = It.value();
    Bucket.erase(std::remove(Bucket.begin(), Bucket.end(), AControl), Bucket.end());
    if (Bucket.empty()) {
      FNumbers.Remove(It.key());
      It = FByName.erase(It);
    } else {
      ++It;
    }
  }
}

void TControlNames::Clear() {
  FByName.clear();
  FNumbers.Clear();
  FNonAscii = 0;
}

// A single non-ASCII listed name makes this false for every name asked.
bool TControlNames::Hashed(const QString& AName) const {
  return FNonAscii == 0 && !AName.isEmpty() && IsAscii(AName);
}

const std::vector<TDiagramControl*>* TControlNames::Find(const QString& AName) const {
  auto It = FByName.constFind(AName.toCaseFolded());
  return It == FByName.cend() ? nullptr : &It.value();
}
