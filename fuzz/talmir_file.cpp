// Agency files read by name: recognition, header and the document of every kind.
#include "fuzz/TalmirLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  fuzz::RecogniseAndLoad(aData, aSize, true);
  return 0;
}
