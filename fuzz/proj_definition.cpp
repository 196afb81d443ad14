// Coordinate-system definitions as the bridge library looks at them before PROJ reads them: an odd
// first byte, a PROJ string; an even one, WKT.
#include "fuzz/FuzzSupport.h"
#include "platform/gdal_bridge/GdalBridgeDefinitionFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 1) return 0;
  const std::string_view text = fuzz::Text(aData + 1, aSize - 1);
  if (aData[0] & 1) KorvanGdal::PathNamedInProjString(text);
  else KorvanGdal::PathNamedInWkt(text);
  return 0;
}
