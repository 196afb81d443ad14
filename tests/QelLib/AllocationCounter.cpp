/*
 * Replaces the global operator new and delete forms so that each allocation made through them adds
 * one to a per-thread counter, which AllocationCount reads; the deletes only free.
 */
#include "tests/QelLib/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Every non-aligned form of new and delete is replaced, so that each pair meets in malloc and free.

namespace {
// Per thread, so allocations on other threads never disturb a test's count.
thread_local long gAllocations = 0;

void* Allocate(std::size_t aSize) noexcept {
  ++gAllocations;
  // A zero-byte request asks malloc for one byte, since a null result from malloc(0) would make
  // new throw bad_alloc.
  return std::malloc(aSize ? aSize : 1);
}
} // namespace

long AllocationCount() { return gAllocations; }

void* operator new(std::size_t aSize) {
  if (void* p = Allocate(aSize)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t aSize) {
  if (void* p = Allocate(aSize)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t aSize, const std::nothrow_t&) noexcept { return Allocate(aSize); }
void* operator new[](std::size_t aSize, const std::nothrow_t&) noexcept { return Allocate(aSize); }
void operator delete(void* aPointer) noexcept { std::free(aPointer); }
void operator delete[](void* aPointer) noexcept { std::free(aPointer); }
void operator delete(void* aPointer, std::size_t) noexcept { std::free(aPointer); }
void operator delete[](void* aPointer, std::size_t) noexcept { std::free(aPointer); }
void operator delete(void* aPointer, const std::nothrow_t&) noexcept { std::free(aPointer); }
void operator delete[](void* aPointer, const std::nothrow_t&) noexcept { std::free(aPointer); }
