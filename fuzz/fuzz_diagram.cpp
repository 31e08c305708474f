// Loads arbitrary bytes as a binary diagram stream into an editor in a
// window: controls are created, references resolved and Loaded run, then the
// diagram is painted once. What loaded must save as text and load again.
#include "DiagramHarness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DiagramHarnessInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  DiagramHarnessLoad(QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)),
                     false);
  return 0;
}
