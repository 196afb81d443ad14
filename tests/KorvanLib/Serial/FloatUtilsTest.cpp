/*
 * Table-driven checks of the scale helpers. ClampScale maps NaN to 1, near-zero values to 0, and
 * large or infinite magnitudes to 1e9. FiniteOrZero keeps only finite values. ScaleRatio falls
 * back to 1 for a non-positive or non-finite first argument.
 */
#include <limits>

#include <gtest/gtest.h>

#include "KorvanLib/Serial/FloatUtils.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(FloatHelpers, ClampsAndRatios) {
  const struct {
    double Value;
    double Clamped;
    double Finite;
  } cases[] = {
      {kNaN, 1, 0}, {5e-16, 0, 5e-16}, {-5e-16, 0, -5e-16}, {-5e9, 1e9, -5e9},
      {kInf, 1e9, 0}, {-kInf, 1e9, 0}, {-3, -3, -3},        {2.5, 2.5, 2.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampScale(c.Value), c.Clamped) << c.Value;
    EXPECT_EQ(FiniteOrZero(c.Value), c.Finite) << c.Value;
  }
  EXPECT_EQ(ScaleRatio(0, 3), 1);
  EXPECT_EQ(ScaleRatio(-2, 3), 1);
  EXPECT_EQ(ScaleRatio(kNaN, 3), 1);
  EXPECT_EQ(ScaleRatio(kInf, 3), 1);
  EXPECT_EQ(ScaleRatio(2, 3), 1.5);
  // 1e3 / 1e-10 is 1e13, so the ratio is held at the 1e9 cap.
  EXPECT_EQ(ScaleRatio(1e-10, 1e3), 1e9);
}

} // namespace
