// The names of a diagram's controls, hashed without regard to case, and the
// numbers after their bases (TNameNumbers) for naming new controls.
//
// Names are compared locale-aware by the diagram; for ASCII names that is
// the same as comparing them case-folded. Hashed says when the hash may
// answer alone: the name asked for is ASCII and no listed name is not.
#pragma once

#include "platform/NameNumbers.h"

#include <QHash>
#include <QString>
#include <vector>

class TDiagramControl;

class TControlNames {
 public:
  void Add(TDiagramControl* AControl);
  void Remove(TDiagramControl* AControl);
  // AControl, listed, was called AOldName until now.
  void Renamed(TDiagramControl* AControl, const QString& AOldName);
  void Clear();
  // Drops AControl under whatever name it is listed, without asking it (it
  // may be gone); a walk over every name.
  void Forget(const TDiagramControl* AControl);

  bool Hashed(const QString& AName) const;
  // The listed controls of that name (case-folded), or null.
  const std::vector<TDiagramControl*>* Find(const QString& AName) const;
  const TNameNumbers& Numbers() const { return FNumbers; }

 private:
  void Enter(TDiagramControl* AControl, const QString& AName);
  void Leave(TDiagramControl* AControl, const QString& AName);

  QHash<QString, std::vector<TDiagramControl*>> FByName;  // case-folded name -> controls
  TNameNumbers FNumbers;                                  // over FByName's keys
  int FNonAscii = 0;                                      // listed names that are not ASCII
};
