/*
 * Describes a point item and its collection for streaming, with X and Y published as floats. Each
 * setter stores a value only when it differs and then calls Changed(false). The collection's Add
 * overloads create an item and fill it through SetP.
 */
#include "model/DrawPoints.h"

#include "platform/TypInfo.h"

const TClassInfo& TDrawPoint::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDrawPoint>("TDrawPoint", &TCollectionItem::StaticClassInfo())
          .Float("X", &TDrawPoint::X, &TDrawPoint::SetX)
          .Float("Y", &TDrawPoint::Y, &TDrawPoint::SetY)
          .CreatableItem()
          .Build();
  return Info;
}

void TDrawPoint::SetX(double Value) {
  if (FX == Value) return;
  FX = Value;
  Changed(false);
}

void TDrawPoint::SetY(double Value) {
  if (FY == Value) return;
  FY = Value;
  Changed(false);
}

// Compares both coordinates before writing, so setting a whole point raises at most one Changed,
// where SetX followed by SetY could raise two.
void TDrawPoint::SetP(TDot Value) {
  if (FX == Value.X && FY == Value.Y) return;
  FX = Value.X;
  FY = Value.Y;
  Changed(false);
}

void TDrawPoint::Assign(const TPersistent* Source) {
  // A point source is copied through SetP, so an equal point raises no change. Any other source
  // goes to the base Assign.
  if (const TDrawPoint* S = AsClass<TDrawPoint>(Source)) {
    SetP(S->P());
    return;
  }
  TCollectionItem::Assign(Source);
}

const TClassInfo& TDrawPoints::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDrawPoints>("TDrawPoints", &TOwnedCollection::StaticClassInfo()).Build();
  return Info;
}

TDrawPoint* TDrawPoints::Add(double AX, double AY) {
  TDrawPoint* P = Add();
  P->SetP({AX, AY});
  return P;
}

void TDrawPoints::Append(const TDrawPoints* ASource) {
  if (!ASource) return;
  // Counted first, so that appending a list to itself doubles it once.
  const int N = ASource->Count();
  for (int I = 0; I < N; ++I) Add(ASource->Items(I)->P());
}
