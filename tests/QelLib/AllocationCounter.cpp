#include "tests/QelLib/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long gAllocations = 0;
}

long AllocationCount() {
  return gAllocations;
}

void* operator new(std::size_t aSize) {
  ++gAllocations;
  if (void* p = std::malloc(aSize ? aSize : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* aPointer) noexcept {
  std::free(aPointer);
}
void operator delete(void* aPointer, std::size_t) noexcept {
  std::free(aPointer);
}
