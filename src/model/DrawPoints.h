// Generic lists of diagram points: the corner list of a routed line and the
// base of a polygon's vertex list. Both stream their points as X and Y.
#pragma once

#include "geometry/Types.h"
#include "platform/Classes.h"

class TDrawPoint : public TCollectionItem {
  T_CLASS(TDrawPoint)
 public:
  explicit TDrawPoint(TCollection* ACollection) : TCollectionItem(ACollection) {}

  double X() const { return FX; }
  void SetX(double Value);
  double Y() const { return FY; }
  void SetY(double Value);
  TDot P() const { return {FX, FY}; }
  void SetP(TDot Value);

  // From another point: X and Y.
  void Assign(const TPersistent* Source) override;

 protected:
  double FX = 0;
  double FY = 0;
};

class TDrawPoints : public TOwnedCollection {
  T_CLASS(TDrawPoints)
 public:
  // AItemClass: TDrawPoint or a class derived from it.
  explicit TDrawPoints(TPersistent* AOwner = nullptr,
                       const TClassInfo& AItemClass = TDrawPoint::StaticClassInfo())
      : TOwnedCollection(AOwner, AItemClass) {}

  TDrawPoint* Items(int Index) const { return static_cast<TDrawPoint*>(TCollection::Items(Index)); }
  TDrawPoint* Add() { return static_cast<TDrawPoint*>(TCollection::Add()); }
  TDrawPoint* Add(double AX, double AY);
  TDrawPoint* Add(TDot AP) { return Add(AP.X, AP.Y); }
  // Adds a copy of every point of ASource.
  void Append(const TDrawPoints* ASource);
};
