// The database's coordinate system as the store reads it with PROJ for the GeoPackage: the description a
// configuration block carries, in its declared format. Whatever PROJ makes of it, a system declared has
// a definition and a name, and an authority exactly when it has a code; one that names a file is refused.
// Input: a format byte (mod 4: "EPSG", "PROJ4", "WKT", "MSK"), a byte whose bit 0 exchanges X and Y, then
// the description.
#include "fuzz/FuzzSupport.h"
#include "platform/host/gpkg/GpkgSpatialRefSys.h"
#include "platform/korvan/Korvan_TLB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 2) return 0;
  const char* const formats[] = {"EPSG", "PROJ4", "WKT", "MSK"};
  const TGpkgCoordinateSystem system{"", formats[aData[0] % 4], std::string(fuzz::Text(aData + 2, aSize - 2)),
                                     (aData[1] & 1) != 0};
  TGpkgSrsDefinition definition;
  try {
    definition = GpkgSrsDefinition(system);
  } catch (const EKorvanHostError&) {
    // A description that names a file by its path is refused before PROJ opens it.
    return 0;
  }
  if (definition.Defined && (definition.Definition.empty() || definition.Name.empty())) __builtin_trap();
  if (definition.Organization.empty() != (definition.Code == 0)) __builtin_trap();
  if (!definition.Defined && !definition.Organization.empty()) __builtin_trap();
  return 0;
}
