// Feeds arbitrary text to the text -> binary converter; what converts is read
// and converted back, and must convert again to the same bytes.
#include "StreamFixture.h"
#include "platform/ObjectText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TTestClassesRegistration Registration;
  const QByteArray Text(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  QByteArray Binary;
  try {
    Binary = ObjectTextToBinary(Text);
  } catch (const EParserError&) {
    return 0;
  } catch (const EWriteError&) {
    return 0;  // a name that does not fit a short string
  }
  TTestComp Root;
  try {
    ComponentFromBinary(Binary, &Root);
  } catch (const Exception&) {
  }
  // Text made from the binary form converts back to the same bytes.
  const QByteArray Again = ObjectBinaryToText(Binary);
  if (ObjectTextToBinary(Again) != Binary) __builtin_trap();
  return 0;
}
