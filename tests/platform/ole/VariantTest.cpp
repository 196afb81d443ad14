/*
 * Exercises the variant type as a table of cases: which type code each constructor picks, how
 * AsType converts between codes, and whether it fails with a cast error or an overflow error.
 * Further cases cover the texts of error messages, dates round-tripping through text, ordering
 * under VarCompareValue and VarSameValue, arrays with bounds, element layout and deep copies,
 * byte-exact strings, and SetText. Describe labels each case in failure messages, so a broken case
 * names its type and value.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "platform/ole/Variant.h"

namespace {

// Expected result of a table row; errInvalidOp only matters in the comparison table.
enum TOutcome { okValue, errCast, errOverflow, errInvalidOp };

// Builds labels such as "Double(2.5)"; a value that VarToStr cannot render shows "?" instead of
// throwing out of the test.
std::string Describe(const TVariant& v) {
  std::string text;
  try {
    text = VarToStr(v);
  } catch (const Exception&) {
    text = "?";
  }
  return TVariant::TypeName(v.VarType()) + "(" + text + ")";
}

TEST(Variant, ConstructorsChooseTheOleCode) {
  struct TCase {
    TVariant Value;
    TVarType Type;
  };
  // A bare C string becomes VT_USTRING unless a code is given, and 1ll picks VT_I8 just as int64_t
  // does.
  const TCase cases[] = {
      {TVariant(), VT_EMPTY},
      {TVariant::Null(), VT_NULL},
      {TVariant(int8_t(-1)), VT_I1},
      {TVariant(uint8_t(1)), VT_UI1},
      {TVariant(int16_t(1)), VT_I2},
      {TVariant(uint16_t(1)), VT_UI2},
      {TVariant(1), VT_I4},
      {TVariant(1u), VT_UI4},
      {TVariant(int64_t(1)), VT_I8},
      {TVariant(1ll), VT_I8},
      {TVariant(uint64_t(1)), VT_UI8},
      {TVariant(1.5f), VT_R4},
      {TVariant(1.5), VT_R8},
      {TVariant(true), VT_BOOL},
      {TVariant("a"), VT_USTRING},
      {TVariant(std::string("a"), VT_ANSISTRING), VT_ANSISTRING},
      {TVariant("a", VT_BSTR), VT_BSTR},
      {TVariant::Date(1), VT_DATE},
      {TVariant::CurrencyScaled(1), VT_CY},
      {TVariant::Error(5), VT_ERROR},
      {TVariant::ByteArray("ab", 2), VT_ARRAY | VT_UI1},
      {TVariant::ArrayOf({1, "x"}), VT_ARRAY | VT_VARIANT},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Value.VarType(), c.Type) << TVariant::TypeName(c.Type);
  // A text cannot be built with a non-string code.
  EXPECT_THROW(TVariant("a", VT_I4), EVariantBadVarTypeError);
}

// Every scalar conversion runs through AsType; the expected value carries the expected type code.
TEST(Variant, ConversionTable) {
  // Expected is only read for okValue rows, and it carries both the value and the type code the
  // result must have.
  struct TCase {
    TVariant Value;
    TVarType Target;
    TVariant Expected;
    TOutcome Outcome;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Rules the rows fix: Empty gives 0, false or empty text, while Null refuses every target. True
  // is -1. Halves round to even (2.5 gives 2, 3.5 gives 4), and currency is scaled by 10000, so
  // 25000 is 2.5 and gives 2, and -15001 is -1.5001 and gives -2. Text is trimmed, a comma decimal
  // is refused, and out-of-range or NaN input raises an overflow error rather than a cast error.
  const TCase cases[] = {
      // to 32-bit integer
      {TVariant(), VT_I4, 0, okValue},
      {TVariant::Null(), VT_I4, {}, errCast},
      {true, VT_I4, -1, okValue},
      {false, VT_I4, 0, okValue},
      {2.5, VT_I4, 2, okValue},
      {3.5, VT_I4, 4, okValue},
      {-2.5, VT_I4, -2, okValue},
      {TVariant::CurrencyScaled(25000), VT_I4, 2, okValue},
      {TVariant::CurrencyScaled(35000), VT_I4, 4, okValue},
      {TVariant::CurrencyScaled(-15001), VT_I4, -2, okValue},
      {" 42 ", VT_I4, 42, okValue},
      {"+7", VT_I4, 7, okValue},
      {"-12.5", VT_I4, -12, okValue},
      {"1e3", VT_I4, 1000, okValue},
      {"12,5", VT_I4, {}, errCast},
      {"abc", VT_I4, {}, errCast},
      {"", VT_I4, {}, errCast},
      {"2147483648", VT_I4, {}, errOverflow},
      {"99999999999999999999", VT_I4, {}, errOverflow},
      {int64_t(-2147483648LL), VT_I4, int32_t(-2147483647 - 1), okValue},
      {uint32_t(4000000000u), VT_I4, {}, errOverflow},
      {nan, VT_I4, {}, errOverflow},
      {3e9, VT_I4, {}, errOverflow},
      {TVariant::Date(2.75), VT_I4, 3, okValue},
      {TVariant::Error(7), VT_I4, 7, okValue},
      {TVariant::ByteArray("a", 1), VT_I4, {}, errCast},
      // narrower and unsigned integers
      {300, VT_UI1, uint8_t(44), errOverflow},
      {255, VT_UI1, uint8_t(255), okValue},
      {-1, VT_UI4, {}, errOverflow},
      {-129, VT_I1, {}, errOverflow},
      {"18446744073709551615", VT_UI8, std::numeric_limits<uint64_t>::max(), okValue},
      {"18446744073709551616", VT_UI8, {}, errOverflow},
      {uint64_t(1) << 63, VT_I8, {}, errOverflow},
      {"-9223372036854775808", VT_I8, std::numeric_limits<int64_t>::min(), okValue},
      // to double
      {TVariant(), VT_R8, 0.0, okValue},
      {true, VT_R8, -1.0, okValue},
      {7, VT_R8, 7.0, okValue},
      {TVariant::CurrencyScaled(125000), VT_R8, 12.5, okValue},
      {TVariant::Date(45000.25), VT_R8, 45000.25, okValue},
      {" 1.25e2 ", VT_R8, 125.0, okValue},
      {"1,5", VT_R8, {}, errCast},
      {TVariant::Null(), VT_R8, {}, errCast},
      {TVariant::Error(1), VT_R8, {}, errCast},
      {1e300, VT_R4, {}, errOverflow},
      // to Boolean
      {0, VT_BOOL, false, okValue},
      {-3, VT_BOOL, true, okValue},
      {0.5, VT_BOOL, true, okValue},
      {"TRUE", VT_BOOL, true, okValue},
      {" false", VT_BOOL, false, okValue},
      {"0", VT_BOOL, false, okValue},
      {"2", VT_BOOL, true, okValue},
      {"yes", VT_BOOL, {}, errCast},
      {TVariant(), VT_BOOL, false, okValue},
      // to text
      {TVariant(), VT_USTRING, "", okValue},
      {TVariant::Null(), VT_USTRING, {}, errCast},
      {true, VT_BSTR, TVariant("True", VT_BSTR), okValue},
      {-42, VT_USTRING, "-42", okValue},
      {std::numeric_limits<uint64_t>::max(), VT_USTRING, "18446744073709551615", okValue},
      {12.5, VT_USTRING, "12.5", okValue},
      {0.1 + 0.2, VT_USTRING, "0.3", okValue},
      {1e20, VT_USTRING, "1E20", okValue},
      {0.1f, VT_USTRING, "0.1", okValue},
      {TVariant::CurrencyScaled(-5000), VT_USTRING, "-0.5", okValue},
      {TVariant::CurrencyScaled(1234567), VT_USTRING, "123.4567", okValue},
      {TVariant::CurrencyScaled(10000), VT_USTRING, "1", okValue},
      {TVariant::Date(45000), VT_USTRING, "15.03.2023", okValue},
      {TVariant::Date(45000.5), VT_USTRING, "15.03.2023 12:00:00", okValue},
      {TVariant::Date(0.75), VT_USTRING, "18:00:00", okValue},
      {TVariant::Date(0), VT_USTRING, "30.12.1899", okValue},
      {TVariant::Date(-1.25), VT_USTRING, "29.12.1899 06:00:00", okValue},
      {TVariant("Привет", VT_BSTR), VT_ANSISTRING, TVariant("Привет", VT_ANSISTRING), okValue},
      {TVariant::Error(1), VT_USTRING, {}, errCast},
      // to date
      {"15.03.2023", VT_DATE, TVariant::Date(45000), okValue},
      {"15.03.2023 12:00", VT_DATE, TVariant::Date(45000.5), okValue},
      {"2023-03-15T18:00:00", VT_DATE, TVariant::Date(45000.75), okValue},
      {"06:00", VT_DATE, TVariant::Date(0.25), okValue},
      {"29.12.1899 06:00:00", VT_DATE, TVariant::Date(-1.25), okValue},
      {"31.02.2023", VT_DATE, {}, errCast},
      {"15.03.23", VT_DATE, {}, errCast},
      {"45000.5", VT_DATE, TVariant::Date(45000.5), okValue},
      {45000, VT_DATE, TVariant::Date(45000), okValue},
      // to currency
      {12.34565, VT_CY, TVariant::CurrencyScaled(123456), okValue},
      {" -1.5", VT_CY, TVariant::CurrencyScaled(-15000), okValue},
      {int64_t(1) << 62, VT_CY, {}, errOverflow},
      {3, VT_CY, TVariant::CurrencyScaled(30000), okValue},
      // Empty and Null as targets
      {5, VT_EMPTY, TVariant(), okValue},
      {TVariant(), VT_NULL, {}, errCast},
  };
  for (const auto& c : cases) {
    std::string what = Describe(c.Value) + " -> " + TVariant::TypeName(c.Target);
    switch (c.Outcome) {
    case okValue: {
      TVariant r = c.Value.AsType(c.Target);
      EXPECT_EQ(r.VarType(), c.Expected.VarType()) << what;
      // Values are compared with VarCompareValue, so an integer result also matches on value
      // alone; the type code is checked separately above.
      EXPECT_EQ(VarCompareValue(r, c.Expected), vrEqual) << what << " gave " << Describe(r);
      break;
    }
    case errCast:
      EXPECT_THROW(c.Value.AsType(c.Target), EVariantTypeCastError) << what;
      break;
    case errOverflow:
      EXPECT_THROW(c.Value.AsType(c.Target), EVariantOverflowError) << what;
      break;
    // No conversion rows use this outcome.
    case errInvalidOp:
      break;
    }
  }
}

TEST(Variant, ConversionErrorsNameBothTypes) {
  try {
    // Null cannot become an integer, and the message names both type names in parentheses.
    TVariant::Null().AsInteger();
    FAIL();
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Integer)");
  }
  try {
    TVariant(1e10).AsInteger();
    FAIL();
  } catch (const EVariantOverflowError& e) {
    EXPECT_EQ(e.Message(), "Overflow while converting variant of type (Double) into type (Integer)");
  }
  // VarToStr, unlike AsInteger, renders Null as empty text.
  EXPECT_EQ(VarToStr(TVariant::Null()), "");
}

TEST(Variant, DateTextRoundTrips) {
  // Includes a fraction just short of midnight and negative days, which must survive printing and
  // parsing to within 1e-9.
  const double dates[] = {1, 36526, 45000.5, 2958465.5, -657434, 0.999988425925926, -700.75};
  for (double d : dates) {
    TVariant text = TVariant::Date(d).AsType(VT_USTRING);
    EXPECT_NEAR(text.AsDate(), d, 1e-9) << text.AsString();
  }
}

TEST(Variant, ComparisonTable) {
  struct TCase {
    TVariant A, B;
    TVariantRelationship Expected;
    TOutcome Outcome;
  };
  // Null equals only Null. Empty sorts below 0 but below "". Mixed-sign 64-bit integers compare
  // exactly, NaN never equals itself, and strings compare case-sensitively. Text against a number
  // is converted, and text that cannot convert throws a cast error. True equals -1, an Error value
  // compares only with another Error, arrays compare element by element with conversion, and an
  // array against a scalar is an invalid operation.
  const TCase cases[] = {
      {TVariant(), TVariant(), vrEqual, okValue},
      {TVariant::Null(), TVariant::Null(), vrEqual, okValue},
      {TVariant::Null(), TVariant(), vrNotEqual, okValue},
      {TVariant::Null(), 0, vrNotEqual, okValue},
      {TVariant(), 0, vrLessThan, okValue},
      {"", TVariant(), vrGreaterThan, okValue},
      {1, 1.0, vrEqual, okValue},
      {1, 2.5, vrLessThan, okValue},
      {int8_t(-1), uint64_t(1) << 63, vrLessThan, okValue},
      {uint64_t(-1), int64_t(-1), vrGreaterThan, okValue},
      {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 1, vrGreaterThan, okValue},
      {TVariant::CurrencyScaled(125000), 12.5, vrEqual, okValue},
      {TVariant::CurrencyScaled(1), TVariant::CurrencyScaled(2), vrLessThan, okValue},
      {std::nan(""), std::nan(""), vrNotEqual, okValue},
      {"abc", "abc", vrEqual, okValue},
      {"abc", "ABC", vrGreaterThan, okValue},
      {TVariant("abc", VT_ANSISTRING), TVariant("abc", VT_BSTR), vrEqual, okValue},
      {"Ёж", "Яд", vrLessThan, okValue},
      {"10", 9, vrGreaterThan, okValue},
      {"1.0", 1, vrEqual, okValue},
      {"x", 1, vrEqual, errCast},
      {true, false, vrGreaterThan, okValue},
      {true, -1, vrEqual, okValue},
      {true, "True", vrEqual, okValue},
      {false, 5, vrLessThan, okValue},
      {TVariant::Date(45000), "15.03.2023", vrEqual, okValue},
      {TVariant::Date(45000.5), 45000, vrGreaterThan, okValue},
      {TVariant::Error(1), TVariant::Error(1), vrEqual, okValue},
      {TVariant::Error(1), 1, vrEqual, errCast},
      {TVariant::ByteArray("ab", 2), TVariant::ByteArray("ab", 2), vrEqual, okValue},
      {TVariant::ByteArray("ab", 2), TVariant::ByteArray("ac", 2), vrNotEqual, okValue},
      {TVariant::ArrayOf({1, 2}), TVariant::ArrayOf({1.0, "2"}), vrEqual, okValue},
      {TVariant::ArrayOf({1}), TVariant::ArrayOf({1, 2}), vrNotEqual, okValue},
      {TVariant::ArrayOf({1}), 1, vrEqual, errInvalidOp},
  };
  for (const auto& c : cases) {
    std::string what = Describe(c.A) + " vs " + Describe(c.B);
    switch (c.Outcome) {
    case okValue:
      EXPECT_EQ(VarCompareValue(c.A, c.B), c.Expected) << what;
      // VarSameValue gives true exactly when the comparison gives vrEqual.
      EXPECT_EQ(VarSameValue(c.A, c.B), c.Expected == vrEqual) << what;
      break;
    case errCast:
      EXPECT_THROW(VarCompareValue(c.A, c.B), EVariantTypeCastError) << what;
      // Where comparing throws, VarSameValue gives false instead of throwing.
      EXPECT_FALSE(VarSameValue(c.A, c.B)) << what;
      break;
    case errInvalidOp:
      EXPECT_THROW(VarCompareValue(c.A, c.B), EVariantInvalidOpError) << what;
      EXPECT_FALSE(VarSameValue(c.A, c.B)) << what;
      break;
    default:
      break;
    }
  }
}

TEST(Variant, ArraysKeepBoundsAndCopyDeeply) {
  // Bounds 1..2 by 0..2 give 2 times 3 = 6 elements of 4 bytes each.
  TVariant a = TVariant::CreateArray({{1, 2}, {0, 2}}, VT_I4);
  EXPECT_EQ(a.ArrayDimCount(), 2);
  EXPECT_EQ(a.ArrayLowBound(1), 1);
  EXPECT_EQ(a.ArrayHighBound(2), 2);
  EXPECT_EQ(a.ArrayElementCount(), 6);
  EXPECT_EQ(a.ArrayElementSize(), 4u);
  for (int i = 1; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j) a.PutElement({i, j}, TVariant(std::to_string(i * 10 + j)));
  // The first index varies fastest in storage.
  int32_t stored[6];
  std::memcpy(stored, a.ArrayData(), sizeof stored);
  // Indices (1,0), (2,0), (1,1) come first, giving 10, 20, 11.
  EXPECT_EQ(std::vector<int32_t>(stored, stored + 6), (std::vector<int32_t>{10, 20, 11, 21, 12, 22}));

  TVariant copy = a;
  // Writing to the copy must not reach the original, which proves the copy owns its own storage.
  copy.PutElement({2, 2}, -1);
  EXPECT_EQ(a.GetElement({2, 2}).AsInteger(), 22);
  EXPECT_EQ(copy.GetElement({2, 2}).AsInteger(), -1);
  EXPECT_EQ(copy.GetElement({2, 2}).VarType(), VT_I4);

  // An index out of bounds and a wrong number of indices both raise a bad-index error.
  EXPECT_THROW(a.GetElement({3, 0}), EVariantBadIndexError);
  EXPECT_THROW(a.GetElement({1}), EVariantBadIndexError);
  // Text that cannot become VT_I4 raises a cast error, a scalar has no dimensions, and VT_USTRING
  // is refused as an element type.
  EXPECT_THROW(a.PutElement({1, 0}, "x"), EVariantTypeCastError);
  EXPECT_THROW(TVariant(1).ArrayDimCount(), EVariantInvalidArgError);
  EXPECT_THROW(TVariant::CreateArray({{0, 1}}, VT_USTRING), EVariantBadVarTypeError);
}

TEST(Variant, ElementTypesStoreTheirOleLayout) {
  TVariant b = TVariant::CreateArray({{0, 1}}, VT_BOOL);
  b.PutElement(0, true);
  int16_t raw[2];
  std::memcpy(raw, b.ArrayData(), sizeof raw);
  // Boolean elements are stored as 16-bit values, -1 for true and 0 for false, and an unset
  // element reads back as false.
  EXPECT_EQ(raw[0], -1);
  EXPECT_EQ(raw[1], 0);
  EXPECT_EQ(b.GetElement(0).VarType(), VT_BOOL);

  TVariant s = TVariant::CreateArray({{5, 6}}, VT_BSTR);
  s.PutElement(6, 12.5);
  // A VT_BSTR array exposes no raw data, yet each stored value is converted to text and an unset
  // element reads back as empty text.
  EXPECT_EQ(s.ArrayData(), nullptr);
  EXPECT_EQ(s.GetElement(6).VarType(), VT_BSTR);
  EXPECT_EQ(s.GetElement(6).AsString(), "12.5");
  EXPECT_EQ(s.GetElement(5).AsString(), "");

  // Array elements can themselves be arrays or Null, and they come back intact.
  TVariant nested = TVariant::ArrayOf({TVariant::ArrayOf({7, "{GUID}"}), TVariant::Null()});
  TVariant inner = nested.GetElement(0);
  EXPECT_EQ(inner.GetElement(1).AsString(), "{GUID}");
  EXPECT_TRUE(nested.GetElement(1).IsNull());

  TVariant empty = TVariant::ByteArray(nullptr, 0);
  EXPECT_TRUE(empty.IsByteArray());
  EXPECT_EQ(empty.ArrayLowBound(1), 0);
  // An empty byte array has bounds 0..-1, so its high bound is one below its low bound.
  EXPECT_EQ(empty.ArrayHighBound(1), -1);
  EXPECT_EQ(empty.ArrayElementCount(), 0);
}

TEST(Variant, StringsKeepTheirBytes) {
  // Embedded bytes of any value must survive copying and moving unchanged.
  const std::string bytes("\x00\xFF\x80z", 4);
  TVariant v(bytes, VT_ANSISTRING);
  TVariant copy = v;
  EXPECT_EQ(copy.StringRef(), bytes);
  TVariant moved = std::move(copy);
  EXPECT_EQ(moved.StringRef(), bytes);
  EXPECT_TRUE(copy.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from value is Empty
}

// SetText turns any value into a text of a string code, whatever it held, and refuses other codes.
TEST(Variant, SetTextReplacesAnyValue) {
  // Integer, double, text, byte array and Null all must give way to the new text.
  const TVariant before[] = {TVariant(int32_t(7)), TVariant(2.5), TVariant(std::string("a longer text")),
                             TVariant::ByteArray("ab", 2), TVariant::Null()};
  for (const TVariant& value : before) {
    TVariant v = value;
    // Without a code, SetText stores VT_USTRING.
    v.SetText("текст");
    EXPECT_EQ(Describe(v), "UnicodeString(текст)") << Describe(value);
    v.SetText("x", VT_BSTR);
    EXPECT_EQ(Describe(v), "OleStr(x)");
    // A non-string code is refused on any value.
    EXPECT_THROW(v.SetText("1", VT_I4), EVariantBadVarTypeError);
  }
}

} // namespace
