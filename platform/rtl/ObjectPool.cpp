#include "platform/rtl/ObjectPool.h"

#include <sys/mman.h>

#include <atomic>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QEL_POOL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_POOL_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr int kBlockShift = 21;
static_assert(TObjectPool::kBlockSize == size_t(1) << kBlockShift);
// Blocks are looked up in one bit per 2 MiB of a 47-bit address space: 8 MiB of address space reserved
// once, of which only the pages over the blocks in use are ever written.
constexpr uint64_t kBlockIndexes = uint64_t(1) << (47 - kBlockShift);
// The pool's own hold on its current block, far above any count of pieces: pieces given back before
// the pool lets go of the block cannot bring its count to 0.
constexpr int64_t kPoolHold = int64_t(1) << 62;
// The block's count of pieces not given back sits at its start, on a line of its own.
constexpr size_t kHeaderSize = 64;

struct TBlockHeader {
  std::atomic<int64_t> FHolds;
};

std::atomic<int64_t> gBlocksInUse{0};
thread_local TObjectPool* tCurrent = nullptr;

// Blocks given back, kept for the next pools instead of going back to the system at once: a reader that
// makes a pool per batch of a long document would otherwise have the system map, clear and fault in
// every page of its blocks again, and unmap them on another thread. A few are kept; the rest go back.
constexpr int kKeptBlocks = 8;
std::atomic_flag gKeptLock = ATOMIC_FLAG_INIT;
char* gKept[kKeptBlocks];
int gKeptCount = 0;

class TKeptLock {
public:
  TKeptLock() noexcept {
    while (gKeptLock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~TKeptLock() { gKeptLock.clear(std::memory_order_release); }
  TKeptLock(const TKeptLock&) = delete;
  TKeptLock& operator=(const TKeptLock&) = delete;
};

char* TakeKept() noexcept {
  TKeptLock lock;
  return gKeptCount > 0 ? gKept[--gKeptCount] : nullptr;
}

bool Keep(char* aBlock) noexcept {
  TKeptLock lock;
  if (gKeptCount == kKeptBlocks) return false;
  gKept[gKeptCount++] = aBlock;
  return true;
}

std::atomic<uint64_t>* BlockBits() {
  static std::atomic<uint64_t>* const bits = [] () -> std::atomic<uint64_t>* {
#ifdef QEL_POOL_UNDER_ASAN
    return nullptr;
#else
    void* memory = mmap(nullptr, kBlockIndexes / 8, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(memory);
#endif
  }();
  return bits;
}

uint64_t BlockIndex(const void* anAddress) {
  return reinterpret_cast<uintptr_t>(anAddress) >> kBlockShift;
}

char* BlockOf(const void* anAddress) {
  return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(anAddress) & ~(TObjectPool::kBlockSize - 1));
}

// A block aligned on its size, in the part of the address space the index covers; nil when the system
// has none to give.
char* MapBlock() {
  const size_t size = TObjectPool::kBlockSize;
  void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* first = static_cast<char*>(mapped);
  char* block = BlockOf(first + size - 1);
  if (block > first) munmap(first, static_cast<size_t>(block - first));
  if (block + size < first + 2 * size) munmap(block + size, static_cast<size_t>(first + 2 * size - (block + size)));
  const uint64_t index = BlockIndex(block);
  if (index >= kBlockIndexes) {
    munmap(block, size);
    return nullptr;
  }
  return block;
}

// A block for a pool, a kept one or a new one, marked as a pool's; nil when the system has none to give.
char* NewBlock(bool aLargePages) {
  std::atomic<uint64_t>* bits = BlockBits();
  if (!bits) return nullptr;
  const size_t size = TObjectPool::kBlockSize;
  char* block = TakeKept();
  if (!block) block = MapBlock();
  if (!block) return nullptr;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  // Advice only: a system without large pages ignores it.
  madvise(block, size, aLargePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)aLargePages;
#endif
  const uint64_t index = BlockIndex(block);
  new (block) TBlockHeader{kPoolHold};
  bits[index / 64].fetch_or(uint64_t(1) << (index % 64), std::memory_order_release);
  gBlocksInUse.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void FreeBlock(char* aBlock) noexcept {
  const uint64_t index = BlockIndex(aBlock);
  BlockBits()[index / 64].fetch_and(~(uint64_t(1) << (index % 64)), std::memory_order_acq_rel);
  if (!Keep(aBlock)) munmap(aBlock, TObjectPool::kBlockSize);
  gBlocksInUse.fetch_sub(1, std::memory_order_relaxed);
}

// Takes aCount holds off aBlock's count and gives the block back when none are left.
void Drop(char* aBlock, int64_t aCount) noexcept {
  auto* header = reinterpret_cast<TBlockHeader*>(aBlock);
  if (header->FHolds.fetch_sub(aCount, std::memory_order_acq_rel) == aCount) FreeBlock(aBlock);
}

} // namespace

TObjectPool::TObjectPool() : FOuter(tCurrent) {
  tCurrent = this;
}

TObjectPool::~TObjectPool() {
  LetGo();
  tCurrent = FOuter;
}

TObjectPool::TSuspend::TSuspend() noexcept : FSuspended(tCurrent) {
  tCurrent = nullptr;
}

TObjectPool::TSuspend::~TSuspend() {
  tCurrent = FSuspended;
}

void TObjectPool::LetGo() noexcept {
  if (!FBlock) return;
  Drop(FBlock, kPoolHold - FPieces);
  FBlock = FNext = FEnd = nullptr;
  FPieces = 0;
}

void* TObjectPool::Take(size_t aSize) {
  const size_t size = aSize == 0 ? 16 : (aSize + 15) & ~size_t(15);
  if (static_cast<size_t>(FEnd - FNext) < size) {
    LetGo();
    char* block = NewBlock(FBlocks > 0);
    if (!block) return nullptr;
    ++FBlocks;
    FBlock = block;
    FNext = block + kHeaderSize;
    FEnd = block + kBlockSize;
  }
  void* piece = FNext;
  FNext += size;
  ++FPieces;
  return piece;
}

void* TObjectPool::Allocate(size_t aSize) {
  if (tCurrent && aSize <= kLargestPiece)
    if (void* piece = tCurrent->Take(aSize)) return piece;
  return ::operator new(aSize);
}

void TObjectPool::Deallocate(void* aMemory, size_t aSize) noexcept {
  if (!aMemory) return;
  if (Owns(aMemory)) {
    Drop(BlockOf(aMemory), 1);
    return;
  }
#ifdef __cpp_sized_deallocation
  ::operator delete(aMemory, aSize);
#else
  // Compilers that leave sized deallocation off have only the plain form.
  (void)aSize;
  ::operator delete(aMemory);
#endif
}

bool TObjectPool::Owns(const void* aMemory) noexcept {
  std::atomic<uint64_t>* bits = BlockBits();
  const uint64_t index = BlockIndex(aMemory);
  if (!bits || index >= kBlockIndexes) return false;
  return (bits[index / 64].load(std::memory_order_acquire) >> (index % 64)) & 1;
}

bool TObjectPool::Enabled() noexcept {
  return BlockBits() != nullptr;
}

int64_t TObjectPool::BlocksInUse() noexcept {
  return gBlocksInUse.load(std::memory_order_relaxed);
}
