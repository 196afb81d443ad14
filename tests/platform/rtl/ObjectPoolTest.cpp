#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/rtl/ObjectPool.h"
#include "platform/rtl/RefObjects.h"

namespace {

// Where pools are disabled (under AddressSanitizer) nothing lies in a block and no block is taken.
const bool kPooled = TObjectPool::Enabled();

class TPiece : public TRefObject {
public:
  explicit TPiece(std::atomic<int>* aDestroyed, bool aFail = false) : FDestroyed(aDestroyed) {
    if (aFail) throw std::runtime_error("construction failed");
  }
  ~TPiece() override { ++*FDestroyed; }
  char FPayload[1000] = {};

private:
  std::atomic<int>* FDestroyed;
};

TEST(ObjectPool, WhatIsMadeUnderAPoolLivesInItsBlocksAndNothingElseDoes) {
  const int64_t blocks = TObjectPool::BlocksInUse();
  std::atomic<int> destroyed{0};
  TRef<TPiece> outside = MakeRef<TPiece>(&destroyed);
  TRef<TPiece> inside;
  std::vector<int, TPoolAllocator<int>> numbers;
  void* large = nullptr;
  {
    TObjectPool pool;
    inside = MakeRef<TPiece>(&destroyed);
    numbers.assign(100, 7);
    large = TObjectPool::Allocate(TObjectPool::kLargestPiece + 1);
    // A plain new-expression does not go to the pool.
    TPiece* plain = new TPiece(&destroyed);
    EXPECT_FALSE(TObjectPool::Owns(plain));
    TRef<TPiece> release(plain);
  }
  EXPECT_EQ(TObjectPool::Owns(inside.Get()), kPooled);
  EXPECT_EQ(TObjectPool::Owns(numbers.data()), kPooled);
  EXPECT_FALSE(TObjectPool::Owns(outside.Get()));
  EXPECT_FALSE(TObjectPool::Owns(large));
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks + (kPooled ? 1 : 0));

  // A copy made after the pool has gone is not the pool's; both stay whole.
  std::vector<int, TPoolAllocator<int>> copy = numbers;
  EXPECT_FALSE(TObjectPool::Owns(copy.data()));
  EXPECT_EQ(copy, numbers);
  TObjectPool::Deallocate(large, TObjectPool::kLargestPiece + 1);
  inside.Reset();
  std::vector<int, TPoolAllocator<int>>().swap(numbers);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks);
}

TEST(ObjectPool, ABlockGoesBackOnceThePoolAndEveryPieceInItHaveLetGo) {
  const int64_t blocks = TObjectPool::BlocksInUse();
  std::atomic<int> destroyed{0};
  std::vector<TRef<TPiece>> pieces;
  {
    TObjectPool pool;
    // Room for about 2,000 pieces of a kilobyte in a block: three blocks and a part of a fourth.
    for (int i = 0; i < 7000; ++i) pieces.push_back(MakeRef<TPiece>(&destroyed));
    const int64_t taken = TObjectPool::BlocksInUse() - blocks;
    EXPECT_EQ(taken, kPooled ? 4 : 0);
    // Pieces given back while the pool is still on their block do not give the block back.
    pieces.back().Reset();
    pieces.pop_back();
    EXPECT_EQ(TObjectPool::BlocksInUse() - blocks, taken);
  }
  EXPECT_EQ(TObjectPool::BlocksInUse() - blocks, kPooled ? 4 : 0);
  // The first block goes with the last of its pieces, not before.
  if (kPooled) {
    const auto block = [](const void* aPiece) { return reinterpret_cast<uintptr_t>(aPiece) / TObjectPool::kBlockSize; };
    std::vector<size_t> first;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (block(pieces[i].Get()) == block(pieces[0].Get())) first.push_back(i);
    ASSERT_GT(first.size(), 1000u);
    for (size_t k = 0; k + 1 < first.size(); ++k) pieces[first[k]].Reset();
    EXPECT_EQ(TObjectPool::BlocksInUse() - blocks, 4);
    pieces[first.back()].Reset();
    EXPECT_EQ(TObjectPool::BlocksInUse() - blocks, 3);
  }
  pieces.clear();
  EXPECT_EQ(destroyed, 7000);
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks);
}

TEST(ObjectPool, ABlockGivenBackServesTheNextPool) {
  if (!kPooled) GTEST_SKIP() << "pools are off";
  const auto block = [](const void* aPiece) { return reinterpret_cast<uintptr_t>(aPiece) / TObjectPool::kBlockSize; };
  const int64_t blocks = TObjectPool::BlocksInUse();
  std::atomic<int> destroyed{0};
  TRef<TPiece> piece;
  {
    TObjectPool pool;
    piece = MakeRef<TPiece>(&destroyed);
  }
  const void* first = piece.Get();
  // Given back on another thread, as a reader's batch is.
  std::thread([&piece] { piece.Reset(); }).join();
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks);
  EXPECT_FALSE(TObjectPool::Owns(first));
  TObjectPool pool;
  TRef<TPiece> next = MakeRef<TPiece>(&destroyed);
  EXPECT_TRUE(TObjectPool::Owns(next.Get()));
  EXPECT_EQ(block(next.Get()), block(first));
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks + 1);
}

TEST(ObjectPool, PiecesGoBackFromAnyThread) {
  const int64_t blocks = TObjectPool::BlocksInUse();
  std::atomic<int> destroyed{0};
  std::vector<TRef<TPiece>> pieces;
  {
    TObjectPool pool;
    for (int i = 0; i < 6000; ++i) pieces.push_back(MakeRef<TPiece>(&destroyed));
    // Half go on other threads while the pool still holds its current block.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&pieces, t] {
        for (size_t i = static_cast<size_t>(t); i < 3000; i += 4) pieces[i].Reset();
      });
    for (std::thread& thread : threads) thread.join();
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&pieces, t] {
      for (size_t i = 3000 + static_cast<size_t>(t); i < pieces.size(); i += 4) pieces[i].Reset();
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(destroyed, 6000);
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks);
}

TEST(ObjectPool, PoolsNestAndAFailedConstructionGivesItsPieceBack) {
  const int64_t blocks = TObjectPool::BlocksInUse();
  std::atomic<int> destroyed{0};
  TRef<TPiece> outer, inner, afterInner;
  {
    TObjectPool outerPool;
    outer = MakeRef<TPiece>(&destroyed);
    {
      TObjectPool innerPool;
      inner = MakeRef<TPiece>(&destroyed);
      EXPECT_THROW(MakeRef<TPiece>(&destroyed, true), std::runtime_error);
    }
    afterInner = MakeRef<TPiece>(&destroyed);
    EXPECT_EQ(TObjectPool::BlocksInUse() - blocks, kPooled ? 2 : 0);
  }
  // Each pool has a block of its own; the outer one goes on with its block after the inner one ends.
  if (kPooled) {
    const auto block = [](const void* aPiece) {
      return reinterpret_cast<uintptr_t>(aPiece) / TObjectPool::kBlockSize;
    };
    EXPECT_NE(block(outer.Get()), block(inner.Get()));
    EXPECT_EQ(block(outer.Get()), block(afterInner.Get()));
  }
  inner.Reset();
  EXPECT_EQ(TObjectPool::BlocksInUse() - blocks, kPooled ? 1 : 0);
  outer.Reset();
  afterInner.Reset();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks);
  // A pool that hands nothing out takes no block.
  { TObjectPool idle; }
  EXPECT_EQ(TObjectPool::BlocksInUse(), blocks);
}

TEST(ObjectPool, ASuspensionLeavesThePoolOutUntilItEnds) {
  std::atomic<int> destroyed{0};
  TRef<TPiece> before, suspended, innerPool, after;
  {
    TObjectPool pool;
    before = MakeRef<TPiece>(&destroyed);
    {
      TObjectPool::TSuspend outside;
      suspended = MakeRef<TPiece>(&destroyed);
      TObjectPool inner;
      innerPool = MakeRef<TPiece>(&destroyed);
    }
    after = MakeRef<TPiece>(&destroyed);
  }
  EXPECT_EQ(TObjectPool::Owns(before.Get()), kPooled);
  EXPECT_FALSE(TObjectPool::Owns(suspended.Get()));
  EXPECT_EQ(TObjectPool::Owns(innerPool.Get()), kPooled);
  EXPECT_EQ(TObjectPool::Owns(after.Get()), kPooled);
}

} // namespace
