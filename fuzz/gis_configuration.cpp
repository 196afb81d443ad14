// The configuration block of a host database: read, written back and read again.
#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  try {
    TGisDatabaseConfiguration configuration;
    if (configuration.TryLoad(std::span<const uint8_t>(aData, aSize), true).Fail()) return 0;
    TGisDatabaseConfiguration again;
    again.TryLoad(configuration.ToBytes(), true);
  } catch (const Exception&) {
  }
  return 0;
}
