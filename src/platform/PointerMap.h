// A map from object addresses to small values, for bookkeeping that is looked
// up on every object destruction (the stream reader's): open addressing with
// linear probing, so no allocation per entry and mostly one cache line per
// lookup. Erasing leaves a tombstone; the table doubles (and drops tombstones)
// when live entries and tombstones fill half of it. References returned stay
// valid until the next insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class V>
class TPointerMap {
 public:
  V* Find(const void* Key) {
    TSlot* S = FindSlot(Key);
    return S ? &S->Value : nullptr;
  }
  bool Contains(const void* Key) { return Find(Key) != nullptr; }

  // The value of Key, inserted as V{} when absent. Key must not be null.
  V& operator[](const void* Key) {
    if (V* Found = Find(Key)) return *Found;
    if (2 * (FUsed + 1) > FSlots.size()) Grow();
    size_t I = Home(Key);
    while (FSlots[I].Key && FSlots[I].Key != Tombstone()) I = (I + 1) & FMask;
    if (!FSlots[I].Key) ++FUsed;  // a tombstone reused was counted already
    ++FSize;
    FSlots[I] = {Key, V{}};
    return FSlots[I].Value;
  }

  bool Erase(const void* Key) {
    TSlot* S = FindSlot(Key);
    if (!S) return false;
    S->Key = Tombstone();
    S->Value = V{};
    --FSize;
    return true;
  }

  void Clear() {
    FSlots = {};
    FMask = 0;
    FUsed = 0;
    FSize = 0;
  }

 private:
  struct TSlot {
    const void* Key = nullptr;
    V Value{};
  };
  TSlot* FindSlot(const void* Key) {
    if (FSlots.empty() || !Key || Key == Tombstone()) return nullptr;
    for (size_t I = Home(Key);; I = (I + 1) & FMask) {
      TSlot& S = FSlots[I];
      if (S.Key == Key) return &S;
      if (!S.Key) return nullptr;
    }
  }
  static const void* Tombstone() { return reinterpret_cast<const void*>(uintptr_t(1)); }
  size_t Home(const void* Key) const {
    // Objects are aligned: the low bits carry nothing.
    const uint64_t H = (reinterpret_cast<uintptr_t>(Key) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(H >> 32) & FMask;
  }
  void Grow() {
    std::vector<TSlot> Old;
    Old.swap(FSlots);
    size_t Cap = 64;
    while (Cap < 4 * (FSize + 1)) Cap *= 2;
    FSlots.assign(Cap, TSlot{});
    FMask = Cap - 1;
    FUsed = FSize;
    for (TSlot& S : Old)
      if (S.Key && S.Key != Tombstone()) {
        size_t I = Home(S.Key);
        while (FSlots[I].Key) I = (I + 1) & FMask;
        FSlots[I] = S;
      }
  }

  std::vector<TSlot> FSlots;
  size_t FMask = 0;
  size_t FUsed = 0;  // live entries and tombstones
  size_t FSize = 0;  // live entries
};
