// Loads arbitrary text as a diagram file (run with fuzz/diagram.dict, the
// program's own class, property and value names). What loaded must save and
// load again. CORVANE_FUZZ_WRITE_DICT=file writes the dictionary and exits.
#include "DiagramHarness.h"

#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DiagramHarnessInit();
  const QString DictFile = qEnvironmentVariable("CORVANE_FUZZ_WRITE_DICT");
  if (!DictFile.isEmpty()) {
    QFile F(DictFile);
    const QByteArray Dict = DiagramDictionary();
    bool Ok = F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Dict) == Dict.size();
    Ok = F.flush() && Ok;
    F.close();
    std::_Exit(Ok ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  DiagramHarnessLoad(QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)),
                     true);
  return 0;
}
