#include "Libraries/QelLib/foundation/RunContexts.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/QelLib/foundation/PumpSpy.h"

namespace {

class TCounter : public TRefObject {
public:
  int Value = 0;
};

class TOtherCounter : public TCounter {};

// Two runs side by side: each pump runs its own hook on its own timer, each has its own stop; the
// free functions reach the installed run's.
TEST(RunContext, TwoRunsShareNoPumpAndNoStop) {
  TPumpSpy clock([] {}, false);
  TRef<TRunContext> first = MakeRef<TRunContext>();
  TRef<TRunContext> second = MakeRef<TRunContext>();
  int firstPumps = 0;
  int secondPumps = 0;
  first->Pump().SetHook([&] { ++firstPumps; });
  second->Pump().SetHook([&] { ++secondPumps; });
  first->Pump().ResetThrottle();
  second->Pump().ResetThrottle();
  {
    TRunContextScope scope(*first);
    EXPECT_TRUE(ThrottledProcessMessages(false));
    EXPECT_FALSE(ThrottledProcessMessages(false));
  }
  {
    TRunContextScope scope(*second);
    // The first run's pump just fired; the second's timer has not.
    EXPECT_TRUE(ThrottledProcessMessages(false));
    SetMessagePumpHook(nullptr);
    EXPECT_FALSE(ThrottledProcessMessages(true));
  }
  EXPECT_EQ(firstPumps, 1);
  EXPECT_EQ(secondPumps, 1);
  EXPECT_TRUE(first->Pump().HasHook());

  first->Activity()->Terminate();
  EXPECT_TRUE(first->Activity()->Terminated());
  EXPECT_FALSE(second->Activity()->Terminated());
}

// The run's progress sink is the activity it is given; without one it still has a stop flag.
TEST(RunContext, ActivityIsTheRunsStop) {
  TRef<TTaskActivity> activity = MakeRef<TTaskActivity>();
  TRef<TRunContext> given = MakeRef<TRunContext>(activity.Get());
  EXPECT_EQ(given->Activity(), activity.Get());
  TRef<TRunContext> plain = MakeRef<TRunContext>();
  ASSERT_NE(plain->Activity(), nullptr);
  plain->Activity()->Terminate();
  EXPECT_TRUE(plain->Activity()->Terminated());
}

TEST(RunContext, ScopesNestAndRestoreTheOneBefore) {
  TRunContext* outside = &CurrentRunContext();
  EXPECT_EQ(&CurrentRunContext(), outside);
  TRef<TRunContext> run = MakeRef<TRunContext>();
  TRef<TRunContext> inner = MakeRef<TRunContext>();
  {
    TRunContextScope scope(*run);
    EXPECT_EQ(&CurrentRunContext(), run.Get());
    {
      TRunContextScope nested(*inner);
      EXPECT_EQ(&CurrentRunContext(), inner.Get());
    }
    EXPECT_EQ(&CurrentRunContext(), run.Get());
  }
  EXPECT_EQ(&CurrentRunContext(), outside);
}

// The scope holds its context: a run whose last other holder goes keeps it until the scope ends.
TEST(RunContext, ScopeHoldsItsContext) {
  TRef<TRunContext> run = MakeRef<TRunContext>();
  TRunContext* raw = run.Get();
  TRunContextScope scope(*raw);
  run = nullptr;
  EXPECT_EQ(raw->RefCount(), 1);
  EXPECT_EQ(&CurrentRunContext(), raw);
}

// Another thread has its own default context and does not see this thread's installed one.
TEST(RunContext, ThreadsDoNotShareContexts) {
  TRunContext* here = &CurrentRunContext();
  TRef<TRunContext> run = MakeRef<TRunContext>();
  TRunContextScope scope(*run);
  TRunContext* there = nullptr;
  int thereCount = -1;
  std::thread worker([&] {
    there = &CurrentRunContext();
    thereCount = ++there->Attached<TCounter>().Value;
  });
  worker.join();
  EXPECT_NE(there, here);
  EXPECT_NE(there, run.Get());
  EXPECT_EQ(thereCount, 1);
  EXPECT_EQ(run->Attached<TCounter>().Value, 0);
}

// One object per context and type, made on first use; other types and other contexts get their own.
TEST(RunContext, AttachedStateIsOnePerContextAndType) {
  TRef<TRunContext> first = MakeRef<TRunContext>();
  TRef<TRunContext> second = MakeRef<TRunContext>();
  TCounter& counter = first->Attached<TCounter>();
  counter.Value = 5;
  EXPECT_EQ(&first->Attached<TCounter>(), &counter);
  EXPECT_EQ(first->Attached<TOtherCounter>().Value, 0);
  EXPECT_EQ(second->Attached<TCounter>().Value, 0);
  EXPECT_NE(&second->Attached<TCounter>(), &counter);
  EXPECT_EQ(counter.RefCount(), 1);
}

} // namespace
