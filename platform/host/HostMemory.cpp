#include "platform/host/HostMemory.h"

#include <malloc.h>

namespace {

constexpr int kMappedBlockBytes = 4 << 20;

} // namespace

void KeepLargeBlocksMapped() {
  // A bound set by hand is never raised.
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
}
