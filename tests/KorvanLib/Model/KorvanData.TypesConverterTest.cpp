/*
 * Checks three TDataTypeConverter lookups: the field value kind of a variant, the numeric data
 * type code for a type name, and QelDbTypeToFieldType on a few type words.
 */
#include <gtest/gtest.h>

#include "KorvanLib/Model/KorvanData.TypesConverter.h"

namespace {

TEST(TypesConverter, KindOfValue) {
  struct TCase {
    TVariant Value;
    bool Known;
    TFieldValueType Kind;
  };
  // Empty and null variants are both fvNull. A signed 64-bit value is fvInt64 while an unsigned
  // one is fvInteger, float and double are both fvDouble, and an array is fvBinary. Only the error
  // variant is reported as unknown.
  const TCase cases[] = {
      {TVariant::Null(), true, fvNull},
      {TVariant(), true, fvNull},
      {TVariant::CurrencyScaled(5), true, fvCurrency},
      {TVariant::Date(1), true, fvDateTime},
      {TVariant(false), true, fvBoolean},
      {TVariant(int64_t(1)), true, fvInt64},
      {TVariant(uint64_t(1)), true, fvInteger},
      {TVariant(uint8_t(1)), true, fvInteger},
      {TVariant(int16_t(1)), true, fvInteger},
      {TVariant(1.5f), true, fvDouble},
      {TVariant(1.5), true, fvDouble},
      {TVariant("a", VT_ANSISTRING), true, fvString},
      {TVariant("a", VT_BSTR), true, fvString},
      {TVariant("a"), true, fvString},
      {TVariant::ArrayOf({TVariant(1)}), true, fvBinary},
      {TVariant::Error(5), false, fvNull},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(TVariant::TypeName(c.Value.VarType()));
    // kind starts at fvBinary, which no failing case expects, so the error case shows that kind is
    // set to fvNull even when the call returns false.
    TFieldValueType kind = fvBinary;
    EXPECT_EQ(TDataTypeConverter::TryGetTypeFromValue(c.Value, kind), c.Known);
    EXPECT_EQ(kind, c.Kind);
  }
}

TEST(TypesConverter, TypeNames) {
  struct TCase {
    const char* Name;
    int32_t Code;
  };
  // Name lookup ignores case, as "integer", "INT64" and "guid" show. Several names share one code,
  // and an unknown or empty name gives 0.
  for (const TCase& c : {TCase{"Boolean", 50}, TCase{"integer", 22}, TCase{"INT64", 23}, TCase{"Float", 30},
                         TCase{"Currency", 31}, TCase{"DateTime", 42}, TCase{"Date", 40}, TCase{"Time", 41},
                         TCase{"String", 10}, TCase{"guid", 52}, TCase{"Memo", 12}, TCase{"RtfMemo", 12},
                         TCase{"FileName", 10}, TCase{"FolderName", 10}, TCase{"Url", 10}, TCase{"Picture", 60},
                         TCase{"OleDocument", 60}, TCase{"FileContent", 60}, TCase{"Binary", 60},
                         TCase{"MapObjectGlobalId", 0}, TCase{"", 0}}) {
    EXPECT_EQ(TDataTypeConverter::TypeNameToKorvanFieldDataType(c.Name), c.Code) << c.Name;
  }
}

TEST(TypesConverter, MemoIsBinaryAndUnknownWordsAreNull) {
  EXPECT_EQ(TDataTypeConverter::QelDbTypeToFieldType(0x0700), fvBinary);
  EXPECT_EQ(TDataTypeConverter::QelDbTypeToFieldType(0x0A00), fvString);
  EXPECT_EQ(TDataTypeConverter::QelDbTypeToFieldType(0x0901), fvInt64);
  // Words not in the mapping, including 0, give fvNull rather than failing.
  EXPECT_EQ(TDataTypeConverter::QelDbTypeToFieldType(0x0503), fvNull);
  EXPECT_EQ(TDataTypeConverter::QelDbTypeToFieldType(0), fvNull);
}

} // namespace
