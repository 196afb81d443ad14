/*
 * Tests the static mappings of TTypeConverter between type words, value kinds, integer field-type
 * codes, display alignment and variant types. The mappings are not one-to-one: several words or
 * codes collapse onto one target, and some values map one way only or raise. Tables pin every
 * pair, so changing a single mapping shows up as a failing row. The last test also requires that
 * each non-null value kind survives the round trip through a type word.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KorvanLib/Model/SemDataTypes.Converters.h"
#include "tests/KorvanLib/Model/MessageOf.h"

namespace {

TEST(TypeConverter, ConversionsByDataTypeWord) {
  struct TCase {
    TQelDbDataType Word;
    TFieldValueType Kind;
    int32_t FieldType;
    TAlignment Alignment;
  };
  // Numeric kinds are right-justified, booleans centred, and everything else left-justified. Words
  // in one class can get different codes (0x0500, 0x0501 and 0x0502 give 42, 40 and 41). 0x0802
  // falls back to the same code as 0x0800, and the GUID word 0x0A00 is treated as a string kind
  // with code 52.
  const TCase cases[] = {
      {0x0100, fvBoolean, 50, taCenter},        {0x0200, fvInteger, 22, taRightJustify},
      {0x0201, fvInteger, 22, taRightJustify},  {0x0300, fvDouble, 30, taRightJustify},
      {0x0400, fvCurrency, 31, taRightJustify}, {0x0500, fvDateTime, 42, taLeftJustify},
      {0x0501, fvDateTime, 40, taLeftJustify},  {0x0502, fvDateTime, 41, taLeftJustify},
      {0x0600, fvString, 10, taLeftJustify},    {0x0700, fvString, 12, taLeftJustify},
      {0x0800, fvBinary, 60, taLeftJustify},    {0x0801, fvBinary, 61, taLeftJustify},
      {0x0802, fvBinary, 60, taLeftJustify},    {0x0900, fvInt64, 23, taRightJustify},
      {0x0901, fvInt64, 23, taRightJustify},    {0x0A00, fvString, 52, taLeftJustify},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Word);
    EXPECT_EQ(TTypeConverter::QelDbDataType_To_FieldValueType(c.Word), c.Kind);
    EXPECT_EQ(TTypeConverter::QelDbDataType_To_KorvanFieldDataType(c.Word), c.FieldType);
    EXPECT_EQ(TTypeConverter::DataTypeToAlignment(c.Word), c.Alignment);
  }
  // 0x0B00 has field code 0. An unknown word raises for the value kind, and the message gives it
  // in decimal (0xFFFF as 65535).
  EXPECT_EQ(TTypeConverter::QelDbDataType_To_KorvanFieldDataType(0x0B00), 0);
  EXPECT_EQ(MessageOf([] { TTypeConverter::QelDbDataType_To_FieldValueType(0xFFFF); }),
            "TFieldValueTypeConverter.FromQelDbFieldType. Field type [65535] not supported");
}

TEST(TypeConverter, HostFieldTypeCodes) {
  struct TCase {
    int32_t Code;
    TQelDbDataType Word;
  };
  // The reverse mapping is many-to-one and returns only class words: codes 40, 41 and 42 all give
  // 0x0500, although they came from three different words.
  for (const TCase& c : {TCase{10, 0x0600}, TCase{11, 0x0600}, TCase{12, 0x0700}, TCase{13, 0x0700},
                         TCase{20, 0x0200}, TCase{21, 0x0200}, TCase{22, 0x0200}, TCase{23, 0x0900},
                         TCase{30, 0x0300}, TCase{31, 0x0300}, TCase{32, 0x0300}, TCase{40, 0x0500},
                         TCase{41, 0x0500}, TCase{42, 0x0500}, TCase{50, 0x0100}, TCase{60, 0x0800},
                         TCase{61, 0x0800}}) {
    EXPECT_EQ(TTypeConverter::KorvanFieldDataType_To_QelDbDataType(c.Code), c.Word) << c.Code;
  }
  // The GUID code has a type name but no column type.
  EXPECT_EQ(MessageOf([] { TTypeConverter::KorvanFieldDataType_To_QelDbDataType(52); }), "Неподдерживаемый тип поля 52");
  EXPECT_EQ(MessageOf([] { TTypeConverter::KorvanFieldDataType_To_QelDbDataType(0); }), "Неподдерживаемый тип поля 0");
}

TEST(TypeConverter, VariantTypesAndValueKinds) {
  struct TCase {
    TVarType VarType;
    TQelDbDataType Word;
  };
  // Signed and unsigned 32-bit and narrower integers all give 0x0200, and every string variant
  // type, including 0x004A, gives 0x0600. VT_UI8, VT_NULL and array types give 0 rather than
  // raising.
  for (const TCase& c : {TCase{VT_I2, 0x0200}, TCase{VT_I4, 0x0200}, TCase{VT_I1, 0x0200}, TCase{VT_UI4, 0x0200},
                         TCase{VT_R4, 0x0300}, TCase{VT_R8, 0x0300}, TCase{VT_CY, 0x0400}, TCase{VT_DATE, 0x0500},
                         TCase{VT_BSTR, 0x0600}, TCase{0x004A, 0x0600}, TCase{VT_ANSISTRING, 0x0600},
                         TCase{VT_USTRING, 0x0600}, TCase{VT_BOOL, 0x0100}, TCase{VT_I8, 0x0900},
                         TCase{VT_BYTEARRAY, 0x0800}, TCase{VT_UI8, 0}, TCase{VT_NULL, 0},
                         TCase{VT_ARRAY | VT_I2, 0}}) {
    EXPECT_EQ(TTypeConverter::VarType_To_QelDbDataType(c.VarType), c.Word) << c.VarType;
  }
  // Every value kind but null maps to a word that maps back to it.
  for (TFieldValueType kind : {fvString, fvInteger, fvBoolean, fvDouble, fvCurrency, fvDateTime, fvInt64, fvBinary})
    EXPECT_EQ(TTypeConverter::QelDbDataType_To_FieldValueType(TTypeConverter::FieldValueType_To_QelDbDataType(kind)),
              kind);
  // Null has no word (0), and binary maps to the class word 0x0800, not 0x0801.
  EXPECT_EQ(TTypeConverter::FieldValueType_To_QelDbDataType(fvNull), 0);
  EXPECT_EQ(TTypeConverter::FieldValueType_To_QelDbDataType(fvBinary), 0x0800);
}

} // namespace
