// The box of a geometry blob another program wrote into the store's object table, read whole and read in
// pieces: the answers must be alike, the reader must ask for bytes within the blob only, and a box must be
// finite and in order. Input: the blob.
#include <cmath>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/host/gpkg/GpkgGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  THostBounds whole;
  const TGpkgBlobBox kind = GpkgBlobBox(aData, aSize, whole);
  if (kind == gbBox && (!std::isfinite(whole.X1) || !std::isfinite(whole.Y1) || !std::isfinite(whole.X2) ||
                        !std::isfinite(whole.Y2) || whole.X1 > whole.X2 || whole.Y1 > whole.Y2))
    __builtin_trap();
  const TGpkgBlobRead read = [&](size_t anOffset, void* aBuffer, size_t aCount) {
    if (anOffset > aSize || aCount > aSize - anOffset) __builtin_trap();
    std::memcpy(aBuffer, aData + anOffset, aCount);
    return true;
  };
  THostBounds pieces;
  if (GpkgBlobBox(aSize, read, pieces) != kind) __builtin_trap();
  if (kind == gbBox && std::memcmp(&pieces, &whole, sizeof whole) != 0) __builtin_trap();
  return 0;
}
