#pragma once
// Memory for the many small pieces one load of a document makes and keeps (counted objects, vertex
// arrays): bumped out of 2 MiB blocks that the system may back with large pages, so that a model of
// millions of pieces costs a few hundred page faults instead of one per 4 KiB page touched. A pool is
// in force on the thread that made it while it lives, and what it handed out outlives it: a block goes
// back to the system once the pool has let go of it and every piece of it has been given back, from
// any thread (the last few given back are kept for the next pools, so that a pool made per batch of a
// long document does not have its pages mapped and cleared again). Pieces are not reused inside a
// block, so a pool is for what is made to stay.
//
// Under AddressSanitizer every piece comes from operator new, so that the sanitizer keeps watching each
// object and its leaks.

#include <cstddef>
#include <cstdint>
#include <new>

class TObjectPool {
public:
  // The pool is in force on this thread from here to its destruction; pools nest.
  TObjectPool();
  ~TObjectPool();
  TObjectPool(const TObjectPool&) = delete;
  TObjectPool& operator=(const TObjectPool&) = delete;

  // aSize bytes aligned as operator new aligns them: from the pool in force on this thread when there
  // is one and the piece is small, else from operator new.
  static void* Allocate(size_t aSize);
  // Gives back what Allocate handed out, on any thread.
  static void Deallocate(void* aMemory, size_t aSize) noexcept;
  // True when aMemory lies in a block of a pool.
  static bool Owns(const void* aMemory) noexcept;
  // False where pools hand everything to operator new (under AddressSanitizer, or when the system
  // refuses the blocks).
  static bool Enabled() noexcept;
  // Blocks taken from the system and not yet given back.
  static int64_t BlocksInUse() noexcept;

  // No pool is in force on this thread while it lives: for what must not hold on to a pool's block,
  // such as objects that live as long as the program, or work done for others in the middle of a load.
  class TSuspend {
  public:
    TSuspend() noexcept;
    ~TSuspend();
    TSuspend(const TSuspend&) = delete;
    TSuspend& operator=(const TSuspend&) = delete;

  private:
    TObjectPool* FSuspended;
  };

  static constexpr size_t kBlockSize = size_t(2) << 20;
  // Larger pieces go to operator new.
  static constexpr size_t kLargestPiece = 64 * 1024;

private:
  void* Take(size_t aSize);
  void LetGo() noexcept;

  TObjectPool* FOuter;
  char* FBlock = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  int64_t FPieces = 0;  // handed out from the current block
  int FBlocks = 0;      // taken so far; the first one stays on small pages, for small documents
};

// A standard allocator over the pool in force; all of them are equal.
template <class T> struct TPoolAllocator {
  using value_type = T;
  TPoolAllocator() noexcept = default;
  template <class U> TPoolAllocator(const TPoolAllocator<U>&) noexcept {}

  T* allocate(size_t aCount) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "pool pieces have operator new's alignment");
    if (aCount > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(TObjectPool::Allocate(aCount * sizeof(T)));
  }
  void deallocate(T* aMemory, size_t aCount) noexcept { TObjectPool::Deallocate(aMemory, aCount * sizeof(T)); }

  template <class U> bool operator==(const TPoolAllocator<U>&) const noexcept { return true; }
};
