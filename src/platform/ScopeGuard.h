// Runs an action when the scope ends, on every path out: the closing half of
// a bracket (EndUpdate, a restored name, a lowered counter) written once, next
// to its opening half.
//
//   BeginUpdate();
//   const auto Done = OnScopeExit([this] { EndUpdate(); });
//
// The action runs at most once; Release() drops it. An action that throws
// while an exception is already passing ends the program, so actions should
// only undo bookkeeping.
#pragma once

#include <utility>

template <class TAction>
class [[nodiscard]] TScopeExit {
 public:
  explicit TScopeExit(TAction AAction) : FAction(std::move(AAction)) {}
  TScopeExit(TScopeExit&& Other) noexcept
      : FAction(std::move(Other.FAction)), FActive(std::exchange(Other.FActive, false)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  TScopeExit& operator=(TScopeExit&&) = delete;
  ~TScopeExit() noexcept(false) {
    if (FActive) FAction();
  }
  void Release() { FActive = false; }

 private:
  TAction FAction;
  bool FActive = true;
};

template <class TAction>
[[nodiscard]] TScopeExit<TAction> OnScopeExit(TAction AAction) {
  return TScopeExit<TAction>(std::move(AAction));
}
