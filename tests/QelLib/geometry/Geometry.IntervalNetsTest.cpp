#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.IntervalNets.h"
#include "Libraries/QelLib/geometry/Geometry.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Tol = 1e-9;

using TRange = std::pair<double, double>;

// Every interval starts where the one before it ends, and together they span the period.
void ExpectPartition(const TIntervalTopoNet& aNet) {
  ASSERT_GT(aNet.IntervalCount(), 0);
  EXPECT_EQ(aNet.GetIntervals(0)->FMin, aNet.Min());
  EXPECT_EQ(aNet.GetIntervals(aNet.IntervalCount() - 1)->FMax, aNet.Max());
  for (int32_t i = 0; i < aNet.IntervalCount(); ++i) {
    const TInterval* interval = aNet.GetIntervals(i);
    EXPECT_GT(interval->FMax - interval->FMin, aNet.Epsilon()) << i;
    if (i > 0) {
      EXPECT_NEAR(interval->FMin, aNet.GetIntervals(i - 1)->FMax, aNet.Epsilon()) << i;
    }
  }
}

TEST(IntervalNets, RunsAndTouchPoints) {
  struct Case {
    const char* name;
    std::vector<TRange> ranges;
    std::vector<TRange> runs;
    std::vector<double> points;
  } cases[] = {
      {"overlap", {{0, Pi / 2}, {Pi / 4, Pi}}, {{Pi / 4, Pi / 2}}, {}},
      {"end to end", {{0, Pi / 2}, {Pi / 2, Pi}}, {}, {Pi / 2}},
      {"overlap passing the seam", {{3 * Pi / 2, Pi / 2}, {7 * Pi / 4, Pi / 4}}, {{7 * Pi / 4, Pi / 4}}, {}},
      {"end to end at both ends, one at the seam", {{0, Pi}, {Pi, Pi2}}, {}, {0, Pi}},
      {"apart", {{0, 1}, {2, 3}}, {}, {}},
      {"the same range", {{1, 2}, {1, 2}}, {{1, 2}}, {}},
      {"one inside the other", {{0.5, 3}, {1, 2}}, {{1, 2}}, {}},
      {"negative and far bounds come into the period", {{-Pi / 2, Pi / 2}, {Pi / 4 + 4 * Pi2, Pi + 2 * Pi2}},
       {{Pi / 4, Pi / 2}}, {}},
      {"two runs", {{0, 3}, {1, 2}, {2.5, 4}}, {{1, 2}, {2.5, 3}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TIntervalTopoNet net(0, Pi2, Tol);
    for (const auto& [low, high] : k.ranges)
      net.Add(low, high);
    ExpectPartition(net);
    TIntervalBuilder builder(&net);
    builder.Build(2);
    ASSERT_EQ(builder.Intervals().Count(), static_cast<int32_t>(k.runs.size()));
    for (size_t i = 0; i < k.runs.size(); ++i) {
      const TInterval* run = builder.Intervals().GetItem(static_cast<int32_t>(i));
      EXPECT_NEAR(run->FMin, k.runs[i].first, 1e-12);
      EXPECT_NEAR(run->FMax, k.runs[i].second, 1e-12);
      EXPECT_EQ(run->FCount, 2);
    }
    ASSERT_EQ(builder.Points().GetCount(), static_cast<int32_t>(k.points.size()));
    for (size_t i = 0; i < k.points.size(); ++i)
      EXPECT_NEAR(builder.Points().GetItem(static_cast<int32_t>(i)), k.points[i], 1e-12);
  }
}

TEST(IntervalNets, CoverCountsAndTolerance) {
  TIntervalTopoNet net(Pi2, 0, Tol); // bounds in any order
  EXPECT_EQ(net.Min(), 0);
  EXPECT_EQ(net.Max(), Pi2);
  net.Add(1, 1 + Tol / 2); // not longer than the tolerance
  ASSERT_EQ(net.IntervalCount(), 1);
  EXPECT_EQ(net.GetIntervals(0)->FCount, 0);
  EXPECT_FALSE(net.MinPointIsSeparator());

  net.Add(1, 2);
  net.Add(1.5, 2 + Tol / 2); // ends within the tolerance of 2: no sliver is made
  ExpectPartition(net);
  ASSERT_EQ(net.IntervalCount(), 4);
  const int expected[] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(net.GetIntervals(i)->FCount, expected[i]) << i;
  EXPECT_EQ(net.FindInterval(1.7), net.GetIntervals(2));
  EXPECT_EQ(net.FindInterval(2 + Tol / 2), net.GetIntervals(3)); // within the tolerance of a start
  EXPECT_EQ(net.FindInterval(-1), nullptr);

  net.Clear();
  ASSERT_EQ(net.IntervalCount(), 1);
  EXPECT_EQ(net.GetIntervals(0)->FCount, 0);
}

// An interval split into pieces that are all too short stays, so a later range starting in it finds it.
TEST(IntervalNets, ShortPiecesLeaveNoHole) {
  TIntervalTopoNet net(0, 10, 0.1);
  net.Add(0, 5);
  net.Add(5.15, 9);   // leaves [5, 5.15] with count 0
  net.Add(5.07, 9.5); // its pieces in [5, 5.15] would all be shorter than 0.1
  ExpectPartition(net);
  net.Add(5.02, 5.5);
  ExpectPartition(net);
  ASSERT_NE(net.FindInterval(5.02), nullptr);
}

// A tolerance below zero would find no interval at the period's start; a NaN one would cover nothing.
TEST(IntervalNets, ANegativeOrNaNToleranceCountsAsZero) {
  for (double tolerance : {-Tol, -1.0, double(NAN)}) {
    SCOPED_TRACE(tolerance);
    TIntervalTopoNet net(0, Pi2, tolerance);
    net.Add(0, Pi / 2);
    net.Add(Pi / 4, Pi);
    ExpectPartition(net);
    TIntervalBuilder builder(&net);
    builder.Build(2);
    ASSERT_EQ(builder.Intervals().Count(), 1);
    EXPECT_EQ(builder.Intervals().GetItem(0)->FMin, Pi / 4);
    EXPECT_EQ(builder.Intervals().GetItem(0)->FMax, Pi / 2);
  }
}

TEST(IntervalNets, BoundsThatAreNotFiniteRaiseAndHugeOnesTakeFewSteps) {
  TIntervalTopoNet net(0, Pi2, Tol);
  for (double bad : {INFINITY, -INFINITY, NAN}) {
    EXPECT_THROW(net.Add(bad, 1), EGeometryException);
    EXPECT_THROW(net.Add(1, bad), EGeometryException);
  }
  EXPECT_THROW(TIntervalTopoNet(0, INFINITY, Tol), EGeometryException);
  EXPECT_THROW(TIntervalTopoNet(-1e308, 1e308, Tol), EGeometryException);

  // Far bounds land where their exact remainder lies, in a few steps.
  const double far1 = 1e17;
  const double far2 = 1e17 + 16;
  net.Add(far1, far2);
  TIntervalTopoNet expected(0, Pi2, Tol);
  expected.Add(std::fmod(far1, Pi2), std::fmod(far2, Pi2));
  ASSERT_EQ(net.IntervalCount(), expected.IntervalCount());
  ASSERT_EQ(net.IntervalCount(), 3);
  for (int32_t i = 0; i < net.IntervalCount(); ++i) {
    EXPECT_EQ(net.GetIntervals(i)->FMin, expected.GetIntervals(i)->FMin);
    EXPECT_EQ(net.GetIntervals(i)->FCount, expected.GetIntervals(i)->FCount);
  }
}

} // namespace
