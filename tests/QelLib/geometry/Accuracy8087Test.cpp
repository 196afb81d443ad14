#include "Libraries/QelLib/geometry/Accuracy8087.h"

#include <gtest/gtest.h>

namespace {

// The x87 quotient 1/3 under the precision control of aPrecision.
long double ThirdWith(uint16_t aPrecision) {
  const uint16_t old = SetPrecisionControl(aPrecision);
  volatile long double one = 1, three = 3;
  const long double third = one / three;
  SetPrecisionControl(old);
  return third;
}

TEST(Accuracy8087, SetsOnlyThePrecisionBitsAndGivesTheOldWord) {
  const uint16_t original = SetPrecisionControl(PrecisionControlDouble);
  const uint16_t set = SetPrecisionControl(0x0300 | 0xFC00); // bits outside the mask are not taken
  EXPECT_EQ(set & PrecisionControlMask, PrecisionControlDouble);
  EXPECT_EQ(set & ~PrecisionControlMask, original & ~PrecisionControlMask);
  const uint16_t extended = SetPrecisionControl(original);
  EXPECT_EQ(extended, (original & ~PrecisionControlMask) | 0x0300);

  // The setting rounds x87 arithmetic: single precision gives the float quotient.
  EXPECT_EQ(ThirdWith(0x0000), static_cast<long double>(1.0f / 3.0f));
  EXPECT_EQ(ThirdWith(PrecisionControlDouble), static_cast<long double>(1.0 / 3.0));
  EXPECT_NE(ThirdWith(0x0300), static_cast<long double>(1.0 / 3.0));
}

} // namespace
