/*
 * Tests the type-word helpers and CoerceVariantToDbType. A type word's high byte is the class that
 * DbDataTypeClass keeps, and the coercion cases show that the value produced follows that class.
 * Each coercion is checked by both the resulting VarType and its value, so a right value of the
 * wrong variant type fails. The last test pins the exceptions and messages for values that cannot
 * be coerced.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KorvanLib/Model/QelDbs.h"
#include "tests/KorvanLib/Model/MessageOf.h"

namespace {

TEST(QelDbs, DataTypeWords) {
  // The low byte is cleared: 0x0802 becomes 0x0800.
  EXPECT_EQ(DbDataTypeClass(0x0802), 0x0800);
  // Membership compares whole words, so 0x0201 is not found in a list holding only 0x0200. An
  // empty list matches nothing.
  EXPECT_TRUE(IsDbDataTypeIn(0x0201, {0x0200, 0x0201}));
  EXPECT_FALSE(IsDbDataTypeIn(0x0201, {0x0200}));
  EXPECT_FALSE(IsDbDataTypeIn(0x0200, {}));
  const TQelDbDataTypeDynArray words = {0x0900, 0x0901};
  EXPECT_TRUE(IsDbDataTypeIn(0x0901, words));
}

TEST(QelDbs, CoerceByTypeClass) {
  struct TCase {
    TVariant Value;
    TQelDbDataType Type;
    TVariant Expected;
  };
  // Both empty and null become null. "1" becomes true, 2.5 becomes int32 2, and an int32 becomes
  // currency, a date or text as the class asks. Text above the 32-bit range becomes int64. Words
  // 0x0B00 and 0x0000 pass the value through unchanged.
  const TCase cases[] = {
      {TVariant(), 0x0600, TVariant::Null()},
      {TVariant::Null(), 0x0100, TVariant::Null()},
      {TVariant("1"), 0x0100, TVariant(true)},
      {TVariant(2.5), 0x0201, TVariant(int32_t(2))},
      {TVariant("2.5"), 0x0300, TVariant(2.5)},
      {TVariant(int32_t(3)), 0x0400, TVariant::Currency(3)},
      {TVariant("01.02.2020"), 0x0501, TVariant::Date(43862)},
      {TVariant(int32_t(12)), 0x0700, TVariant("12")},
      {TVariant("5000000000"), 0x0901, TVariant(int64_t(5000000000))},
      {TVariant("{00000000-0000-0000-0000-000000000000}"), 0x0A00,
       TVariant("{00000000-0000-0000-0000-000000000000}")},
      {TVariant(int32_t(7)), 0x0B00, TVariant(int32_t(7))},
      {TVariant(int32_t(7)), 0x0000, TVariant(int32_t(7))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << VarToStr(c.Value) << " to " << c.Type);
    const TVariant result = CoerceVariantToDbType(c.Value, c.Type);
    EXPECT_EQ(result.VarType(), c.Expected.VarType());
    EXPECT_TRUE(VarSameValue(result, c.Expected));
  }
  // A byte array coerced to 0x0801 stays a byte array with the same length and elements.
  const uint8_t bytes[] = {1, 2, 3};
  const TVariant blob = CoerceVariantToDbType(TVariant::ByteArray(bytes, 3), 0x0801);
  ASSERT_TRUE(blob.IsByteArray());
  EXPECT_EQ(blob.ArrayElementCount(), 3);
  EXPECT_EQ(blob.GetElement(2).AsInteger(), 3);
}

TEST(QelDbs, CoerceFailures) {
  const uint8_t bytes[] = {1};
  EXPECT_EQ(MessageOf([] { CoerceVariantToDbType(TVariant("abc"), 0x0800); }),
            "Значение не может быть преобразовано к типу BLOB.");
  // GUID coercion accepts only the braced text form. Unbraced text and a byte array both get the
  // same message.
  EXPECT_EQ(MessageOf([] { CoerceVariantToDbType(TVariant("abc"), 0x0A00); }), "Некорректный GUID.");
  // A GUID without braces is not the braced text form.
  EXPECT_EQ(MessageOf([] { CoerceVariantToDbType(TVariant("00000000-0000-0000-0000-000000000000"), 0x0A00); }),
            "Некорректный GUID.");
  EXPECT_EQ(MessageOf([&] { CoerceVariantToDbType(TVariant::ByteArray(bytes, 1), 0x0A00); }), "Некорректный GUID.");
  // Text that is not a number fails for an integer word with a variant cast error, not with a
  // message of this module.
  EXPECT_THROW(CoerceVariantToDbType(TVariant("abc"), 0x0200), EVariantTypeCastError);
}

} // namespace
