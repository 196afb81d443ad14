// Agency files read from a stream: recognition, header and the document of every kind.
#include "fuzz/TalmirLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  fuzz::RecogniseAndLoad(aData, aSize, false);
  return 0;
}
