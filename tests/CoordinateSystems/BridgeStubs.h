#pragma once
// The stand-in bridge libraries the test suite builds, and a probe that reads what they recorded.

#include <dlfcn.h>

#include <string>

#include "platform/gdal_bridge/KorvanGdal.h"

inline std::string StubFolder(const std::string& aVariant) { return std::string(QEL_GDAL_STUBS_DIR) + "/" + aVariant; }

inline std::string StubFile(const std::string& aVariant) { return StubFolder(aVariant) + "/" KORVANGDAL_FILE_NAME; }

// Keeps a stub loaded (so what it recorded outlives the library object's unloading) and reads its call
// log and the number of texts it handed out that did not come back.
class TStubProbe {
public:
  explicit TStubProbe(const std::string& aVariant)
      : FModule(::dlopen(StubFile(aVariant).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~TStubProbe() {
    if (FModule) ::dlclose(FModule);
  }
  TStubProbe(const TStubProbe&) = delete;
  TStubProbe& operator=(const TStubProbe&) = delete;

  bool Loaded() const { return FModule != nullptr; }
  std::string CallLog() const { return reinterpret_cast<const char* (*)()>(::dlsym(FModule, "StubCallLog"))(); }
  int LiveTexts() const { return reinterpret_cast<int (*)()>(::dlsym(FModule, "StubLiveTexts"))(); }

private:
  void* FModule;
};
