/*
 * Checks the binary string marshaller and its reader against golden bytes, round trips and
 * malformed input. TStrMarshal writes into Data at Pos, growing Data as needed, with Options
 * choosing the string form; TStrUnmarshal reads the same layout back from a byte vector and
 * advances its own Pos. Written shows only the bytes up to Pos, and MessageOf turns an Exception
 * into its message so each failure can be compared with the exact expected text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Libraries/QelLib/foundation/StrMarshals.h"
#include "tests/QelLib/HexBytes.h"

namespace {

std::string Written(const TStrMarshal& aMarshal) {
  // Data can be longer than what was written, so only the first Pos bytes are shown.
  return BytesHex(aMarshal.Data, static_cast<size_t>(aMarshal.Pos));
}

std::string MessageOf(const std::function<void()>& anAction) {
  try {
    anAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  // The sentinel makes a missing exception fail as a message mismatch.
  return "<no exception>";
}

TEST(StrMarshals, StringsInBothForms) {
  TStrMarshal wide;
  wide.WriteString("abc");
  EXPECT_EQ(Written(wide), "03 00 00 00 61 00 62 00 63 00");
  TStrMarshal ansi;
  // With kStrMarshalAnsi three characters take three bytes after the count, where the wide "abc"
  // took six.
  ansi.Options = kStrMarshalAnsi;
  ansi.WriteString("Жук");
  EXPECT_EQ(Written(ansi), "03 00 00 00 C6 F3 EA");
  TStrMarshal empty;
  empty.WriteStrings({});
  EXPECT_EQ(Written(empty), "00 00 00 00");
  TStrMarshal list;
  list.Options = kStrMarshalAnsi;
  // One buffer holds a string list and two BSTR values in sequence; the reader below takes them
  // back in the same order.
  list.WriteStrings({"a", "б"});
  list.WriteBSTR("Я");
  list.WriteBSTR("");
  EXPECT_EQ(Written(list), "02 00 00 00 01 00 00 00 61 01 00 00 00 E1 02 00 00 00 2F 04 00 00 00 00");

  // The reader is given the writer's options.
  TStrUnmarshal reader(list.Data, kStrMarshalAnsi);
  EXPECT_EQ(reader.ReadStrings(), (std::vector<std::string>{"a", "б"}));
  EXPECT_EQ(reader.ReadBSTR(), "Я");
  EXPECT_EQ(reader.ReadBSTR(), "");
  // With all 24 bytes consumed, TryBytes returns null for even one more byte instead of throwing,
  // and Pos stays at the end.
  EXPECT_EQ(reader.TryBytes(1), nullptr);
  EXPECT_EQ(reader.Pos, 24);
  TStrUnmarshal wideReader(wide.Data);
  EXPECT_EQ(wideReader.ReadString(), "abc");
}

TEST(StrMarshals, ReserveGrowsToExactlyWhatIsNeeded) {
  TStrMarshal m;
  // Reserve sizes Data to exactly 3 bytes.
  m.Reserve(3);
  EXPECT_EQ(m.Data.size(), 3u);
  m.Pos = 1;
  // Four bytes at Pos 1 need 5 bytes, so Data grows to exactly 5, not to some larger block.
  m.WriteInt32(-1);
  EXPECT_EQ(m.Data.size(), 5u);
  EXPECT_EQ(m.Pos, 5);
  m.Pos = 0;
  // Two bytes at Pos 0 fit inside Data, so the size stays 5 and the last three bytes of the
  // earlier -1 remain.
  m.WriteInt16(7);
  EXPECT_EQ(m.Data.size(), 5u);
  EXPECT_EQ(BytesHex(m.Data, 5), "07 00 FF FF FF");
}

TEST(StrMarshals, VariantsWriteTheirGoldenBytesAndReadBack) {
  struct TCase {
    const char* Name;
    TVariant Value;
    uint8_t Options;
    const char* Bytes;
    TVarType ReadType;
  };
  // Each case gives the value, the writer options, the expected bytes and the type the reader must
  // produce; the ANSI string reads back as VT_USTRING rather than its written type.
  const TCase cases[] = {
      {"empty", TVariant(), 0, "00 00", VT_EMPTY},
      {"null", TVariant::Null(), 0, "01 00", VT_NULL},
      {"smallint", TVariant(int16_t(-2)), 0, "02 00 FE FF", VT_I2},
      {"integer", TVariant(int32_t(1)), 0, "03 00 01 00 00 00", VT_I4},
      {"single", TVariant(1.5f), 0, "04 00 00 00 C0 3F", VT_R4},
      {"double", TVariant(1.5), 0, "05 00 00 00 00 00 00 00 F8 3F", VT_R8},
      {"currency", TVariant::CurrencyScaled(125000), 0, "06 00 48 E8 01 00 00 00 00 00", VT_CY},
      {"date", TVariant::Date(1.5), 0, "07 00 00 00 00 00 00 00 F8 3F", VT_DATE},
      {"wide string", TVariant("Я", VT_BSTR), 1, "08 00 02 00 00 00 2F 04", VT_BSTR},
      {"error", TVariant::Error(5), 0, "0A 00 05 00 00 00", VT_ERROR},
      {"true", TVariant(true), 0, "0B 00 FF", VT_BOOL},
      {"false", TVariant(false), 0, "0B 00 00", VT_BOOL},
      {"shortint", TVariant(int8_t(-1)), 0, "10 00 FF", VT_I1},
      {"byte", TVariant(uint8_t(200)), 0, "11 00 C8", VT_UI1},
      {"word", TVariant(uint16_t(0x1234)), 0, "12 00 34 12", VT_UI2},
      {"longword", TVariant(uint32_t(0x80000000u)), 0, "13 00 00 00 00 80", VT_UI4},
      {"int64", TVariant(int64_t(5000000000LL)), 0, "14 00 00 F2 05 2A 01 00 00 00", VT_I8},
      {"UTF-16 string", TVariant("Жук"), 0, "00 01 03 00 00 00 16 04 43 04 3A 04", VT_USTRING},
      {"single-byte string as ANSI", TVariant("Жук", VT_ANSISTRING), 1, "00 01 03 00 00 00 C6 F3 EA",
       VT_USTRING},
      {"Variant array", TVariant::ArrayOf({TVariant(int32_t(1)), TVariant(true)}), 0,
       "00 20 0C 00 01 00 00 00 10 00 00 00 00 00 00 00 01 00 00 00 03 00 01 00 00 00 0B 00 FF",
       VT_ARRAY | VT_VARIANT},
      {"wide-string array",
       [] {
         TVariant v = TVariant::CreateArray({{0, 1}}, VT_BSTR);
         v.PutElement(0, TVariant("a"));
         return v;
       }(),
       0, "00 20 08 00 01 00 00 00 04 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 61 00 00 00 00 00",
       VT_ARRAY | VT_BSTR},
      {"Boolean array",
       [] {
         TVariant v = TVariant::CreateArray({{5, 6}}, VT_BOOL);
         v.PutElement(5, TVariant(true));
         return v;
       }(),
       0, "00 20 0B 00 01 00 00 00 02 00 00 00 05 00 00 00 06 00 00 00 FF FF 00 00", VT_ARRAY | VT_BOOL},
  };
  for (const TCase& c : cases) {
    TStrMarshal m;
    m.Options = c.Options;
    m.WriteVariant(c.Value);
    EXPECT_EQ(Written(m), c.Bytes) << c.Name;
    // VariantSize must predict exactly the number of bytes WriteVariant produced.
    EXPECT_EQ(m.VariantSize(c.Value), m.Pos) << c.Name;
    TStrUnmarshal reader(m.Data, c.Options);
    // The target starts as integer 99, so a reader that left it untouched would fail the type
    // check.
    TVariant read(int32_t(99));
    reader.ReadVariant(read);
    EXPECT_EQ(read.VarType(), c.ReadType) << c.Name;
    EXPECT_TRUE(VarSameValue(read, c.Value)) << c.Name;
    // The reader must consume exactly the written bytes.
    EXPECT_EQ(reader.Pos, m.Pos) << c.Name;
  }
}

TEST(StrMarshals, MultiDimensionalAndNestedArraysKeepBoundsAndValues) {
  // Dimensions 1..2 and 0..2 give six elements, set by linear index 0 to 5 to the values 0, 10,
  // ..., 50.
  TVariant grid = TVariant::CreateArray({{1, 2}, {0, 2}}, VT_I4);
  for (int64_t i = 0; i < 6; ++i)
    grid.PutElementAt(i, TVariant(int32_t(10 * i)));
  TStrMarshal m;
  m.WriteVariant(grid);
  // The 28-byte header checked below plus six four-byte integers gives 28 + 6 * 4 = 52.
  EXPECT_EQ(m.Pos, 52);
  EXPECT_EQ(BytesHex(m.Data, 28),
            "00 20 03 00 02 00 00 00 04 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 02 00 00 00");

  TVariant nested = TVariant::ArrayOf({grid, TVariant("текст"), TVariant::Null(),
                                       TVariant::ArrayOf({TVariant(2.5), TVariant("x", VT_BSTR)})});
  // The nested array follows the grid in the same buffer, so the reader below must stop exactly at
  // the grid's end.
  m.WriteVariant(nested);
  TStrUnmarshal reader(m.Data);
  TVariant read;
  reader.ReadVariant(read);
  // Bounds, not only values, must survive the round trip.
  EXPECT_EQ(read.ArrayBounds(), grid.ArrayBounds());
  EXPECT_TRUE(VarSameValue(read, grid));
  reader.ReadVariant(read);
  EXPECT_TRUE(VarSameValue(read, nested));
  EXPECT_EQ(read.GetElement(0).ArrayBounds(), grid.ArrayBounds());
  EXPECT_EQ(reader.Pos, m.Pos);
}

TEST(StrMarshals, ValuesThatCannotBeWrittenRaiseBeforeAnyByte) {
  struct TCase {
    const char* Name;
    TVariant Value;
    const char* Message;
  };
  const TCase cases[] = {
      {"unsigned 64-bit", TVariant(uint64_t(1)), "Variant marshal error: invalid variant type"},
      {"array of unsigned 64-bit", TVariant::CreateArray({{0, 0}}, VT_UI8),
       "Array marshaling error: invalid variant type."},
      {"inside a Variant array", TVariant::ArrayOf({TVariant(1), TVariant(uint64_t(1))}),
       "Variant marshal error: invalid variant type"},
  };
  for (const TCase& c : cases) {
    TStrMarshal m;
    // Four bytes are already written, so the checks below show that a rejected value leaves Pos
    // and Data as they were.
    m.WriteInt32(1);
    EXPECT_EQ(MessageOf([&] { m.WriteVariant(c.Value); }), c.Message) << c.Name;
    EXPECT_EQ(m.Pos, 4) << c.Name;
    // Data did not grow either, so the type is checked before any space is reserved.
    EXPECT_EQ(m.Data.size(), 4u) << c.Name;
  }
}

TEST(StrMarshals, CorruptInputRaises) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::function<void(TStrUnmarshal&)> Read;
    const char* Message;
  };
  // Running out of data anywhere gives this one message.
  const char* const kEnd = "Error unmarshaling: end of data reached";
  auto variant = [](TStrUnmarshal& r) {
    TVariant v;
    r.ReadVariant(v);
  };
  std::string deep;
  // The repeated header nests arrays one hundred levels deep, which the reader rejects with the
  // bounds message.
  for (int i = 0; i < 100; ++i)
    deep += "00 20 0C 00 01 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 ";
  deep += "00 00";
  const TCase cases[] = {
      {"unknown type code", "09 00", variant, "Variant unmarshaling error: Invalid variant type"},
      {"UTF-16 string code", "02 01 00 00 00 00", variant,
       "Variant unmarshaling error: Invalid variant type"},
      {"unknown element type", "00 20 15 00 01 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", variant,
       "Array unmarshal error: invalid element type."},
      {"element size of another type", "00 20 03 00 01 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", variant,
       "Array unmarshal error: invalid bounds or element size."},
      {"no dimensions", "00 20 03 00 00 00 00 00 04 00 00 00", variant,
       "Array unmarshal error: invalid bounds or element size."},
      {"high bound below low bound", "00 20 03 00 01 00 00 00 04 00 00 00 05 00 00 00 03 00 00 00", variant,
       "Array unmarshal error: invalid bounds or element size."},
      {"more elements than bytes", "00 20 03 00 01 00 00 00 04 00 00 00 00 00 00 00 FF FF FF 7F 00 00 00 00",
       variant, kEnd},
      {"element count overflowing",
       "00 20 0C 00 02 00 00 00 10 00 00 00 00 00 00 80 FF FF FF 7F 00 00 00 80 FF FF FF 7F", variant, kEnd},
      {"more dimensions than bytes", "00 20 03 00 FF FF FF 7F 04 00 00 00", variant, kEnd},
      {"arrays nested too deep", deep, variant, "Array unmarshal error: invalid bounds or element size."},
      {"string longer than the data", "00 01 FF FF FF 3F 41 00", variant, kEnd},
      {"negative string length", "00 01 FF FF FF FF", variant, kEnd},
      {"string count beyond the data", "FF FF FF 7F 00 00 00 00", [](TStrUnmarshal& r) { r.ReadStrings(); },
       kEnd},
      {"wide string beyond the data", "FF 00 00 00 41", [](TStrUnmarshal& r) { r.ReadBSTR(); }, kEnd},
  };
  for (const TCase& c : cases) {
    // Each case reads with a fresh reader over its own bytes.
    TStrUnmarshal reader(HexBytes(c.Bytes));
    EXPECT_EQ(MessageOf([&] { c.Read(reader); }), c.Message) << c.Name;
  }
}

TEST(StrMarshals, EveryCutOfAValueRaises) {
  TStrMarshal m;
  m.WriteVariant(TVariant::ArrayOf({TVariant("строка"), TVariant(int64_t(7)), TVariant("w", VT_BSTR),
                                    TVariant::CreateArray({{0, 1}, {1, 2}}, VT_R8)}));
  // Every prefix shorter than the full encoding, the empty one included, must fail with the
  // end-of-data message rather than another error or a silent success.
  for (int32_t length = 0; length < m.Pos; ++length) {
    TStrUnmarshal reader(TBytes(m.Data.begin(), m.Data.begin() + length));
    TVariant v;
    EXPECT_EQ(MessageOf([&] { reader.ReadVariant(v); }), "Error unmarshaling: end of data reached") << length;
  }
}

} // namespace
