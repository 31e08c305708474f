// Feeds arbitrary bytes to the binary reader and to the binary -> text
// converter. Malformed input must end in an exception, never a crash.
#include "StreamFixture.h"
#include "platform/ObjectText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TTestClassesRegistration Registration;
  const QByteArray Bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));

  TComponent Owner;
  auto* Root = new TTestComp(&Owner);
  bool Read = false;
  try {
    ComponentFromBinary(Bytes, Root);
    Read = true;
  } catch (const Exception&) {
  }
  if (Root->IsLoading()) __builtin_trap();
  if (!Read && Root->ComponentCount() != 0) __builtin_trap();  // a failed read leaves nothing
  if (Read) {
    try {
      // What was read can be written and read again.
      const QByteArray Again = ComponentToBinary(Root);
      TTestComp Copy;
      ComponentFromBinary(Again, &Copy);
    } catch (const EWriteError&) {
    }
  }
  try {
    ObjectBinaryToText(Bytes);
  } catch (const EStreamFormatError&) {
  }
  return 0;
}
