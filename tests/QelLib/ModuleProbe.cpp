// Built only into the shared probe module that the file-utility tests load: it reports the file name
// of the module that holds it.
#ifdef QEL_MODULE_PROBE
#include <cstdio>
#include <string>

#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

extern "C" __attribute__((visibility("default"))) size_t QelProbeModuleFileName(char* aBuffer, size_t aSize) {
  try {
    const std::string name = GetThisModuleFileName();
    std::snprintf(aBuffer, aSize, "%s", name.c_str());
    return name.size();
  } catch (...) {
    return 0;
  }
}
#endif
