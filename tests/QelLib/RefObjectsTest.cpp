/*
 * Checks reference counting on TRefObject: RefHold and RefRelease adjust the count and destroy at
 * zero, TRef shares ownership, and Release or Free used outside that scheme is refused. TProbe
 * counts destructions and ReleaseReferences calls through caller-owned integers.
 */
#include <gtest/gtest.h>

#include "Libraries/QelLib/RefObjects.h"

namespace {

class TProbe : public TRefObject {
public:
  explicit TProbe(int* aDestroyed, int* aReleased = nullptr) : FDestroyed(aDestroyed), FReleased(aReleased) {}
  ~TProbe() override { ++*FDestroyed; }
  void ReleaseReferences() override {
    if (FReleased) ++*FReleased;
  }

private:
  int* FDestroyed;
  int* FReleased;
};

TEST(RefObjects, HoldReleaseDestroys) {
  int destroyed = 0;
  auto* p = new TProbe(&destroyed);
  // A new object starts with a count of zero until something holds it.
  EXPECT_EQ(p->RefCount(), 0);
  TProbe* ref = nullptr;
  RefHold(ref, p);
  EXPECT_EQ(p->RefCount(), 1);
  RefRelease(ref);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObjects, ReleaseWithoutHoldIsAnAssertion) {
  int destroyed = 0;
  auto* p = new TProbe(&destroyed);
  // Releasing an unheld object raises an assertion naming the class and leaves it alive, so
  // FreeNonReferenced must delete it.
  try {
    p->Release();
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Объект не инициализирован, имя класса \"TProbe\""), std::string::npos);
  }
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(p->RefCount(), 0);
  TRefObject::FreeNonReferenced(p);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObjects, RefFreeRunsReleaseReferencesFirst) {
  int destroyed = 0, released = 0;
  TProbe* ref = nullptr;
  RefHold(ref, new TProbe(&destroyed, &released));
  RefFree(ref);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ref, nullptr);
}

TEST(RefObjects, SmartHolderSharesAndAssigns) {
  int destroyed = 0;
  TRef<TProbe> a = MakeRef<TProbe>(&destroyed);
  TRef<TProbe> b = a;
  EXPECT_EQ(a->RefCount(), 2);
  b = a; // same object: no change
  EXPECT_EQ(a->RefCount(), 2);
  a.Reset();
  EXPECT_EQ(destroyed, 0);
  b = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObjects, DirectFreeIsRefused) {
  int destroyed = 0;
  TRef<TProbe> a = MakeRef<TProbe>(&destroyed);
  // Free on a held object throws and does not destroy it.
  EXPECT_THROW(a->Free(), Exception);
  EXPECT_EQ(destroyed, 0);
}

} // namespace
