/*
 * Tests a mixed set of system helpers. TStreamEx writes fixed little-endian layouts, checked
 * against golden bytes and read back to the exact end; short or corrupt input raises EReadError.
 * Number parsing takes a point or a comma, matches std::from_chars bit for bit and, by the
 * allocation counter, never allocates; formatting uses 15 significant digits. Other tests cover
 * byte-order marks, QuickSortList, freeing list objects, rectangles, text helpers, the string
 * builder and switch lookup. ShellExecuteFile runs against fake launcher scripts put first on
 * PATH.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "tests/QelLib/AllocationCounter.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Runs a writer on a fresh memory stream and returns the bytes it produced.
TBytes Written(const std::function<void(TStream&)>& aWrite) {
  TMemoryStream s;
  aWrite(s);
  return s.Bytes();
}

TBytes Repeat(uint8_t aByte, size_t aCount) {
  return TBytes(aCount, aByte);
}

TBytes Concat(std::initializer_list<TBytes> aParts) {
  TBytes all;
  for (const TBytes& p : aParts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// -------------------------------------------------------------------------------------------------
// Typed stream fields

TEST(StreamEx, FieldLayoutsAreLittleEndianGoldenBytes) {
  struct TCase {
    const char* Name;
    std::function<void(TStream&)> Write;
    TBytes Bytes;
    std::function<bool(TStream&)> ReadsBack;
  };
  // Each row names a writer, the exact bytes it must produce and a reader that must give back the
  // same value. Lengths and counts come first: a short string has a 1-byte length, AnsiString4 and
  // bytes a 4-byte length, and a string list a 2-byte count followed by short strings.
  const TCase cases[] = {
      {"UInt8",
       [](TStream& s) { TStreamEx::WriteUInt8(s, 0xAB); },
       {0xAB},
       [](TStream& s) { return TStreamEx::ReadUInt8(s) == 0xAB; }},
      {"Int16",
       [](TStream& s) { TStreamEx::WriteInt16(s, -2); },
       {0xFE, 0xFF},
       [](TStream& s) { return TStreamEx::ReadInt16(s) == -2; }},
      {"SmallInt",
       [](TStream& s) { TStreamEx::WriteSmallInt(s, 0x1234); },
       {0x34, 0x12},
       [](TStream& s) { return TStreamEx::ReadSmallInt(s) == 0x1234; }},
      {"Int32",
       [](TStream& s) { TStreamEx::WriteInt32(s, 0x01020304); },
       {0x04, 0x03, 0x02, 0x01},
       [](TStream& s) { return TStreamEx::ReadInt32(s) == 0x01020304; }},
      {"Longint",
       [](TStream& s) { TStreamEx::WriteLongint(s, -1); },
       {0xFF, 0xFF, 0xFF, 0xFF},
       [](TStream& s) { return TStreamEx::ReadLongint(s) == -1; }},
      {"UInt32",
       [](TStream& s) { TStreamEx::WriteUInt32(s, 0xFFFFFFFEu); },
       {0xFE, 0xFF, 0xFF, 0xFF},
       [](TStream& s) { return TStreamEx::ReadUInt32(s) == 0xFFFFFFFEu; }},
      {"LongWord",
       [](TStream& s) { TStreamEx::WriteLongWord(s, 0x80000000u); },
       {0x00, 0x00, 0x00, 0x80},
       [](TStream& s) { return TStreamEx::ReadLongWord(s) == 0x80000000u; }},
      {"Int64",
       [](TStream& s) { TStreamEx::WriteInt64(s, -0x0102030405060708LL); },
       {0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE},
       [](TStream& s) { return TStreamEx::ReadInt64(s) == -0x0102030405060708LL; }},
      {"Boolean",
       [](TStream& s) { TStreamEx::WriteBoolean(s, true); },
       {0x01},
       [](TStream& s) { return TStreamEx::ReadBoolean(s); }},
      {"Byte",
       [](TStream& s) { TStreamEx::WriteByte(s, 7); },
       {0x07},
       [](TStream& s) { return TStreamEx::ReadByte(s) == 7; }},
      {"Single",
       [](TStream& s) { TStreamEx::WriteSingle(s, 1.5f); },
       {0x00, 0x00, 0xC0, 0x3F},
       [](TStream& s) { return TStreamEx::ReadSingle(s) == 1.5f; }},
      {"Double",
       [](TStream& s) { TStreamEx::WriteDouble(s, -2.5); },
       {0, 0, 0, 0, 0, 0, 0x04, 0xC0},
       [](TStream& s) { return TStreamEx::ReadDouble(s) == -2.5; }},
      {"Currency",
       [](TStream& s) { TStreamEx::WriteCurrency(s, 1.5); },
       {0x98, 0x3A, 0, 0, 0, 0, 0, 0},
       [](TStream& s) { return TStreamEx::ReadCurrency(s) == 1.5; }},
      {"Currency negative",
       [](TStream& s) { TStreamEx::WriteCurrency(s, -0.0001); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       [](TStream& s) { return TStreamEx::ReadCurrency(s) == -0.0001; }},
      // А = C0, б = E1 in code page 1251
      {"short AnsiString",
       [](TStream& s) { TStreamEx::WriteAnsiString(s, "Аб"); },
       {0x02, 0xC0, 0xE1},
       [](TStream& s) { return TStreamEx::ReadAnsiString(s) == "Аб"; }},
      {"empty short AnsiString",
       [](TStream& s) { TStreamEx::WriteAnsiString(s, ""); },
       {0x00},
       [](TStream& s) { return TStreamEx::ReadAnsiString(s).empty(); }},
      {"AnsiString4",
       [](TStream& s) { TStreamEx::WriteAnsiString4(s, "Да"); },
       {0x02, 0, 0, 0, 0xC4, 0xE0},
       [](TStream& s) { return TStreamEx::ReadAnsiString4(s) == "Да"; }},
      {"string list",
       [](TStream& s) {
         TStreamEx::WriteAnsiStrings(s, std::vector<std::string>{"a", "Я", ""});
       },
       {0x03, 0x00, 0x01, 0x61, 0x01, 0xDF, 0x00},
       [](TStream& s) {
         // The list starts with "old" to show that reading replaces its contents.
         std::vector<std::string> list{"old"};
         TStreamEx::ReadAnsiStrings(s, list);
         return list == std::vector<std::string>{"a", "Я", ""};
       }},
      {"empty string list",
       [](TStream& s) { TStreamEx::WriteAnsiStrings(s, std::vector<std::string>{}); },
       {0x00, 0x00},
       [](TStream& s) {
         std::vector<std::string> list{"old"};
         TStreamEx::ReadAnsiStrings(s, list);
         return list.empty();
       }},
      {"bytes",
       [](TStream& s) {
         TStreamEx::WriteBytes(s, {1, 2, 0xFF});
       },
       {0x03, 0, 0, 0, 0x01, 0x02, 0xFF},
       [](TStream& s) {
         return TStreamEx::ReadBytes(s) == TBytes{1, 2, 0xFF};
       }},
  };
  for (const TCase& c : cases) {
    TMemoryStream s;
    c.Write(s);
    EXPECT_EQ(s.Bytes(), c.Bytes) << c.Name;
    s.SetPosition(0);
    EXPECT_TRUE(c.ReadsBack(s)) << c.Name;
    // Nothing may be left over, so each reader consumes exactly the bytes its writer produced.
    EXPECT_EQ(s.Remaining(), 0) << c.Name;
  }
}

// Lengths up to 253 take one byte. 254 is an escape followed by a 4-byte length, so a 254-byte
// string carries 5 bytes of prefix.
TEST(StreamEx, ShortStringEscapesAt254) {
  const std::string s253(253, 'x');
  const std::string s254(254, 'y');
  EXPECT_EQ(Written([&](TStream& s) { TStreamEx::WriteAnsiString(s, s253); }),
            Concat({{253}, Repeat('x', 253)}));
  EXPECT_EQ(Written([&](TStream& s) { TStreamEx::WriteAnsiString(s, s254); }),
            Concat({{254, 254, 0, 0, 0}, Repeat('y', 254)}));
  // the length counts the code page bytes: 300 Cyrillic letters are 300 bytes, not 600
  const TBytes cyr = Written([](TStream& s) {
    std::string text;
    for (int i = 0; i < 300; ++i)
      text += "ж";
    TStreamEx::WriteAnsiString(s, text);
  });
  // The prefix is the escape 254 and then 300 as a little-endian 4-byte length.
  EXPECT_EQ(cyr, Concat({{254, 0x2C, 0x01, 0, 0}, Repeat(0xE6, 300)}));
  for (const std::string& text : {s253, s254}) {
    TMemoryStream m;
    TStreamEx::WriteAnsiString(m, text);
    m.SetPosition(0);
    EXPECT_EQ(TStreamEx::ReadAnsiString(m), text);
  }
  // the free-standing helpers share the layouts
  EXPECT_EQ(Written([&](TStream& s) {
              WriteShortAnsiStringToStream(s, "Аб");
              WriteIntegerToStream(s, 0x01020304);
              WriteByteToStream(s, 9);
              WriteBooleanToStream(s, false);
              WriteDoubleToStream(s, -2.5);
            }),
            Concat({{0x02, 0xC0, 0xE1, 0x04, 0x03, 0x02, 0x01, 0x09, 0x00}, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}}));
  // The boolean byte here is 5 rather than 1, to show that any non-zero byte reads as true.
  TMemoryStream m(TBytes{0x02, 0xC0, 0xE1, 0x04, 0x03, 0x02, 0x01, 0x09, 0x05, 0, 0, 0, 0, 0, 0, 0x04, 0xC0});
  EXPECT_EQ(ReadShortAnsiStringFromStream(m), "Аб");
  EXPECT_EQ(ReadIntegerFromStream(m), 0x01020304);
  EXPECT_EQ(ReadByteFromStream(m), 9);
  EXPECT_TRUE(ReadBooleanFromStream(m)); // any non-zero byte
  EXPECT_EQ(ReadDoubleFromStream(m), -2.5);
}

TEST(StreamEx, ShortOrCorruptStreamsRaiseReadError) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::function<void(TStream&)> Read;
  };
  // The readers drop their results; only the exception matters.
  auto str = [](TStream& s) { TStreamEx::ReadAnsiString(s); };
  auto str4 = [](TStream& s) { TStreamEx::ReadAnsiString4(s); };
  auto bytes = [](TStream& s) { TStreamEx::ReadBytes(s); };
  auto list = [](TStream& s) {
    std::vector<std::string> l;
    TStreamEx::ReadAnsiStrings(s, l);
  };
  // Every length or count that reaches past the data must raise EReadError, including lengths near
  // 2 GiB and those with the sign bit set. A short string inside a list also fails.
  const TCase cases[] = {
      {"Int32 of 3 bytes", {1, 2, 3}, [](TStream& s) { TStreamEx::ReadInt32(s); }},
      {"Double of 7 bytes", {1, 2, 3, 4, 5, 6, 7}, [](TStream& s) { TStreamEx::ReadDouble(s); }},
      {"empty stream", {}, [](TStream& s) { TStreamEx::ReadBoolean(s); }},
      {"short string past the end", {5, 'a'}, str},
      {"short string escape without length", {254, 1}, str},
      {"short string of 2 GiB", {254, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, str},
      {"short string of negative length", {254, 0, 0, 0, 0x80}, str},
      {"AnsiString4 of negative length", {0xFF, 0xFF, 0xFF, 0xFF}, str4},
      {"AnsiString4 past the end", {16, 0, 0, 0, 'a'}, str4},
      {"bytes of 2 GiB", {0xFF, 0xFF, 0xFF, 0x7F}, bytes},
      {"bytes of negative length", {0, 0, 0, 0x80, 1}, bytes},
      {"list of 32767 without strings", {0xFF, 0x7F}, list},
      {"list missing its last string", {2, 0, 1, 'a'}, list},
      {"list with a short string", {1, 0, 3, 'a'}, list},
  };
  for (const TCase& c : cases) {
    TMemoryStream s(c.Bytes);
    EXPECT_THROW(c.Read(s), EReadError) << c.Name;
  }
}

// Reading a list clears it first; a read that fails keeps the strings read before the failure.
TEST(StreamEx, ListReadClearsTheListFirst) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::vector<std::string> After;
    bool Fails;
  };
  // A negative count reads nothing and raises nothing. In every row "old" is gone, because the
  // list is cleared before the first read.
  const TCase cases[] = {
      {"missing its last string", {2, 0, 1, 'a'}, {"a"}, true},
      {"five announced, two there", {5, 0, 1, 'a', 1, 'b'}, {"a", "b"}, true},
      {"count past the end", {0xFF, 0x7F}, {}, true},
      {"no count", {}, {}, true},
      {"count below zero", {0xFF, 0xFF, 1, 'a'}, {}, false},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> vector{"old"};
    TMemoryStream s(c.Bytes);
    if (c.Fails)
      EXPECT_THROW(TStreamEx::ReadAnsiStrings(s, vector), EReadError) << c.Name;
    else
      TStreamEx::ReadAnsiStrings(s, vector);
    EXPECT_EQ(vector, c.After) << c.Name;

    // The TStringList form works in an update bracket: even after a failure UpdateCount is back to
    // 0, and OnChange fires once for the whole read.
    TStringList list;
    list.Add("old");
    int changes = 0;
    list.SetOnChange([&](TObject*) { ++changes; });
    TMemoryStream t(c.Bytes);
    if (c.Fails)
      EXPECT_THROW(TStreamEx::ReadAnsiStrings(t, list), EReadError) << c.Name;
    else
      TStreamEx::ReadAnsiStrings(t, list);
    std::vector<std::string> strings;
    for (int32_t i = 0; i < list.Count(); ++i)
      strings.push_back(list.Strings(i));
    EXPECT_EQ(strings, c.After) << c.Name;
    EXPECT_EQ(list.UpdateCount(), 0) << c.Name;
    EXPECT_EQ(changes, 1) << c.Name << ": one change for the whole bracket";
  }
}

TEST(StreamEx, StringListObjectReadsInOneUpdateBracket) {
  TStringList list;
  list.Add("old");
  int changes = 0;
  list.SetOnChange([&](TObject*) { ++changes; });
  TMemoryStream s(TBytes{0x02, 0x00, 0x01, 0x61, 0x01, 0xDF});
  TStreamEx::ReadAnsiStrings(s, list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(0), "a");
  EXPECT_EQ(list.Strings(1), "Я");
  EXPECT_EQ(changes, 1);
  // Writing the list back gives the very bytes it was read from.
  EXPECT_EQ(Written([&](TStream& t) { TStreamEx::WriteAnsiStrings(t, list); }), s.Bytes());
}

// 32767 strings of "s" take a 2-byte count plus 2 bytes each.
TEST(StreamEx, StringListCountIsLimitedTo32767) {
  std::vector<std::string> list(32767, "s");
  TMemoryStream s;
  TStreamEx::WriteAnsiStrings(s, list);
  EXPECT_EQ(s.Size(), 2 + 32767 * 2);
  EXPECT_EQ(s.Bytes()[0], 0xFF);
  EXPECT_EQ(s.Bytes()[1], 0x7F);
  s.SetPosition(0);
  std::vector<std::string> back;
  TStreamEx::ReadAnsiStrings(s, back);
  EXPECT_EQ(back, list);

  // One string over the limit raises EWriteError before any byte is written.
  list.emplace_back("one too many");
  TMemoryStream t;
  EXPECT_THROW(TStreamEx::WriteAnsiStrings(t, list), EWriteError);
  EXPECT_EQ(t.Size(), 0) << "nothing is written";
}

// The currency value is stored as an Int64 of ten-thousandths, as 1e14 reading back as 1e18 shows.
// 1e15 would need 1e19, above the Int64 maximum of about 9.22e18, and NaN has no integer, so both
// raise with nothing written.
TEST(StreamEx, CurrencyOutOfRangeRaises) {
  TMemoryStream s;
  EXPECT_THROW(TStreamEx::WriteCurrency(s, 1e15), EConvertError);
  EXPECT_THROW(TStreamEx::WriteCurrency(s, std::nan("")), EConvertError);
  EXPECT_EQ(s.Size(), 0);
  TStreamEx::WriteCurrency(s, 1e14);
  s.SetPosition(0);
  EXPECT_EQ(TStreamEx::ReadInt64(s), 1000000000000000000LL);
}

// A 4-byte length plus one byte per character in the code page: "Привет" gives 4 + 6 = 10, not its
// 12 UTF-8 bytes.
TEST(StreamEx, SaveStringSizeCountsCodePageBytes) {
  EXPECT_EQ(TStreamEx::GetSaveStringSize(""), 4);
  EXPECT_EQ(TStreamEx::GetSaveStringSize("Привет"), 10);
  EXPECT_EQ(
      TStreamEx::GetSaveStringSize("Привет"),
      static_cast<int64_t>(Written([](TStream& s) { TStreamEx::WriteAnsiString4(s, "Привет"); }).size()));
}

TEST(StreamEx, WholeStreamsAndFiles) {
  TMemoryStream m(TBytes{'a', 'b', 'c'});
  EXPECT_EQ(TStreamEx::AsAnsiString(m), "abc");
  m.SetPosition(1);
  // AsAnsiString reads Size bytes from the current position. From position 1 only two are left, so
  // it raises.
  EXPECT_THROW(TStreamEx::AsAnsiString(m), EReadError) << "the stream's size is read from the position";
  // AsBytes still gives all three bytes, so it reads from the start, not from the current
  // position.
  EXPECT_EQ(TStreamEx::AsBytes(m), (TBytes{'a', 'b', 'c'}));

  const std::string dir = QEL_TEST_BINARY_DIR;
  const std::string text = dir + "/streamex-text.bin";
  // The text may hold zero bytes; the second write truncates the file to its own two bytes.
  TStreamEx::WriteAnsiTextToFile(text, std::string("x\0\xC0y", 4));
  TStreamEx::WriteAnsiTextToFile(text, std::string("\xC0\xE1", 2)); // truncates
  EXPECT_EQ(TStreamEx::ReadAnsiTextFromFile(text), std::string("\xC0\xE1", 2));

  const std::string bytes = dir + "/streamex-bytes.bin";
  TStreamEx::WriteAllBytesToFile(bytes, {0, 1, 2, 0xFF});
  EXPECT_EQ(TStreamEx::ReadAllBytesFromFile(bytes), (TBytes{0, 1, 2, 0xFF}));

  // more than one chunk of 1 MiB, copied from position 0 whatever the source's position
  TBytes big(2 * 1048576 + 123);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>(i * 7 + i / 256);
  TMemoryStream source(big);
  source.SetPosition(500);
  const std::string copy = dir + "/streamex-copy.bin";
  TStreamEx::WriteAllStreamToFile(copy, source);
  EXPECT_EQ(TStreamEx::ReadAllBytesFromFile(copy), big);

  // Opening a missing file raises EFOpenError; creating one in a missing folder raises
  // EFCreateError.
  EXPECT_THROW(TStreamEx::ReadAllBytesFromFile(dir + "/no-such-file.bin"), EFOpenError);
  EXPECT_THROW(TStreamEx::WriteAllBytesToFile(dir + "/no-such-folder/x.bin", {}), EFCreateError);
}

// The message is the fixed prefix, the text, and the procedure name in parentheses. EInternal
// derives from Exception.
TEST(InternalError, MessageNamesTheProcedure) {
  EInternal e("TList.Get", "индекс вне диапазона");
  EXPECT_EQ(e.Message(), "Внутренняя ошибка: индекс вне диапазона (TList.Get)");
  EXPECT_THROW(throw EInternal("p", "t"), Exception);
}

// -------------------------------------------------------------------------------------------------
// Number text

TEST(NumberText, ParsesInvariantText) {
  struct TCase {
    const char* Text;
    double Value;
  };
  // A comma works as the decimal point, spaces around the number and leading zeros are allowed, an
  // underflow such as 1e-400 gives 0, and "-0" keeps its sign.
  const TCase cases[] = {
      {"1.5", 1.5},
      {"1,5", 1.5},
      {" -2.5e3 ", -2500},
      {"+.5", 0.5},
      {"1.", 1},
      {"1E-5", 1e-5},
      {"1,5e2", 150},
      {"0,000001", 1e-6},
      {"00012", 12},
      {"-0", -0.0},
      {"1e-400", 0},
      {"123456.789", 123456.789},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const TCase& c : cases) {
    double v = -1;
    ASSERT_TRUE(TryStrToFloatInv(c.Text, v)) << c.Text;
    EXPECT_EQ(v, c.Value) << c.Text;
    EXPECT_EQ(StrToFloatInv(c.Text), c.Value) << c.Text;
    EXPECT_TRUE(IsFloatInv(c.Text)) << c.Text;
  }
  EXPECT_TRUE(std::signbit(StrToFloatInv("-0")));
  // a comma in a text too long for the stack copy
  EXPECT_EQ(StrToFloatInv("0," + std::string(200, '0') + "5"), 5e-201);
  // INF and NAN are accepted in any case, but "infinity" and "nan(1)" are rejected (see the next
  // test).
  EXPECT_EQ(StrToFloatInv("INF"), HUGE_VAL);
  EXPECT_EQ(StrToFloatInv("-inf"), -HUGE_VAL);
  EXPECT_TRUE(std::isnan(StrToFloatInv("NAN")));
}

// Short decimals take a path of their own: every one must come out as the nearest double, bit for bit
// what std::from_chars gives, on both sides of the 15-digit limit of that path.
TEST(NumberText, DecimalsReadAsTheNearestDouble) {
  // 200000 random decimals with up to 17 whole and 16 fraction digits, a quarter of them negative.
  // The seed is fixed.
  std::mt19937_64 random(47);
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const int whole = 1 + static_cast<int>(random() % 17);
    const int fraction = static_cast<int>(random() % 17);
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
    // With no fraction digits, a bare trailing point is still added half of the time, giving forms
    // like "12.".
    if (fraction > 0 || random() % 2) text += '.';
    for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + random() % 10);
    double expected = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    double value = 0;
    ASSERT_TRUE(TryStrToFloatInv(text, value)) << text;
    // Bit patterns are compared, so a wrong sign of zero or a one-ulp difference fails.
    ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
  }
  EXPECT_TRUE(std::signbit(StrToFloatInv("-0.00")));
  EXPECT_EQ(StrToFloatInv("999999999999999"), 999999999999999.0);
  EXPECT_EQ(StrToFloatInv("0.000000000000001"), 1e-15);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; ties-to-even gives 2^53.
  EXPECT_EQ(StrToFloatInv("9007199254740993"), 9007199254740992.0);
}

TEST(NumberText, RejectsWhatIsNotANumber) {
  // Rejected: a point and a comma together, a thousands separator, an empty exponent, doubled or
  // lone signs, hex, overflow (unlike underflow), and a trailing tab even though spaces are
  // allowed.
  const char* bad[] = {"",       " ",        "abc",  "1.5.3", "1,5,3", "1,000.5", "1e",   "1e+",    "--1",
                       "+-1",    "1 5",      "1.5x", ".",     ",",     "e5",      "0x10", "nan(1)", "1e400",
                       "-1e400", "infinity", "1\t",  "-",     "+",     "-.",      " - 1"};
  for (const char* text : bad) {
    double v = 42;
    EXPECT_FALSE(TryStrToFloatInv(text, v)) << text;
    // A failed parse leaves the output variable as it was.
    EXPECT_EQ(v, 42) << "untouched on failure: " << text;
    EXPECT_FALSE(IsFloatInv(text)) << text;
    EXPECT_THROW(StrToFloatInv(text), EConvertError) << text;
    EXPECT_EQ(StrToFloatInvariantDef(text, -7), -7) << text;
  }
  try {
    StrToFloatInv("1.5.3");
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the text as given.
    EXPECT_EQ(e.Message(), "'1.5.3' is not a valid floating point value");
  }
}

// StrToFloatInvariant accepts only the point: "1,5" raises, and its Def form returns the default.
TEST(NumberText, InvariantFormAcceptsOnlyPoint) {
  EXPECT_EQ(StrToFloatInvariant("1.5"), 1.5);
  EXPECT_THROW(StrToFloatInvariant("1,5"), EConvertError);
  EXPECT_EQ(StrToFloatInvariantDef("1,5", 0), 0);
  EXPECT_EQ(StrToFloatInvariantDef(" 2.25E1 ", 0), 22.5);
  EXPECT_EQ(CommaToPoint("1,5;2,5"), "1.5;2.5");
}

TEST(NumberText, ParsingDoesNotAllocate) {
  const char* texts[] = {"1.5", "1,5", "-123456.789e-3", "  42  ", "INF", "0,000000000000000000000000000001"};
  double sum = 0;
  // Allocations are counted around the parses. All six texts, the comma ones included, must parse
  // without any heap allocation.
  const long before = AllocationCount();
  for (const char* text : texts) {
    double v;
    ASSERT_TRUE(TryStrToFloatInv(text, v));
    sum += StrToFloatInv(text) + StrToFloatInvariantDef(text, 0);
  }
  EXPECT_EQ(AllocationCount() - before, 0);
  EXPECT_NE(sum, 0);
  // the counter does see allocations
  const std::string copy(100, 'x');
  EXPECT_GT(AllocationCount(), before) << copy;
}

TEST(NumberText, FloatToStrInvGeneralForm) {
  struct TCase {
    double Value;
    const char* Text;
  };
  // Up to 15 significant digits, rounded. The exponent form is used from 1E15 up and below 1E-4,
  // so 0.0001 stays plain while 0.00001 becomes 1E-5.
  const TCase cases[] = {
      {1.5, "1.5"},
      {-0.5, "-0.5"},
      {100, "100"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FloatToStrInv(c.Value), c.Text);
    EXPECT_EQ(StrToFloatInv(FloatToStrInv(c.Value)), StrToFloatInv(c.Text));
  }
  // values of at most 15 significant digits survive the text form exactly
  for (double v : {0.1, 55.7558, -37.6173, 1e-300, 4.25e100, 12345678.9})
    EXPECT_EQ(StrToFloatInv(FloatToStrInv(v)), v);
}

TEST(NumberText, RoundToDecimalsRoundsTheFractionHalfToEven) {
  struct TCase {
    int Digits;
    double Value;
    double Expected;
  };
  // Ties go to the even last digit: 0.25 gives 0.2, 0.75 gives 0.8, and 2.5 gives 2. 2.675 is
  // stored just below the tie, so it gives 2.67. A negative digit count acts as 0.
  const TCase cases[] = {
      {1, 0.25, 0.2},
      {1, 0.75, 0.8},
      {0, 2.5, 2},
      {0, 3.5, 4},
      {0, -3.5, -4},
      {2, -1.125, -1.12},
      {2, 2.675, 2.67} /* 2.67499999... */,
      {3, 1.0, 1.0},
      {-1, 7.6, 8} /* taken as 0 */,
      {2, 123456789012.345678, 123456789012.35},
  };
  for (const TCase& c : cases)
    EXPECT_DOUBLE_EQ(RoundToDecimals(c.Digits, c.Value), c.Expected) << c.Value;
  EXPECT_TRUE(std::isnan(RoundToDecimals(2, std::nan(""))));
}

// -------------------------------------------------------------------------------------------------
// Byte-order marks, sorting, text helpers

TEST(DetectBOM, CodesAndPositions) {
  struct TCase {
    TBytes Bytes;
    int Code;
    int64_t Position;
  };
  // Each row gives the expected code and the position just after the mark. FF FE followed by two
  // zero bytes is taken as a 4-byte mark, not a 2-byte one. An incomplete or unknown mark gives 0
  // and leaves the position at 0.
  const TCase cases[] = {
      {{0xEF, 0xBB, 0xBF, 0x41}, 1, 3},
      {{0xFF, 0xFE, 0x00, 0x00}, 4, 4},
      {{0xFF, 0xFE, 0x41, 0x00}, 2, 2},
      {{0xFF, 0xFE}, 2, 2},
      {{0xFE, 0xFF, 0x00, 0x41}, 3, 2},
      {{0x00, 0x00, 0xFE, 0xFF}, 5, 4},
      {{0xEF, 0xBB}, 0, 0},
      {{0x00, 0x00, 0xFE}, 0, 0},
      {{}, 0, 0},
      {{0x41, 0x42, 0x43, 0x44}, 0, 0},
  };
  for (const TCase& c : cases) {
    TMemoryStream s(c.Bytes);
    // The stream starts at its end, yet the mark is still looked for at position 0.
    s.Seek(0, soEnd); // the mark is looked for at position 0 wherever the stream stands
    EXPECT_EQ(DetectBOM(s), c.Code);
    EXPECT_EQ(s.Position(), c.Position);
  }
}

// A three-way comparison; any non-null context reverses the order.
int CompareInts(int* a, int* b, void* aContext) {
  const int sign = aContext ? -1 : 1;
  return sign * ((*a > *b) - (*a < *b));
}

TEST(QuickSortList, SortsLikeTheStandardSort) {
  std::mt19937 random(12345);
  // Sizes 0 to 3 cover the small cases, and a spread of 3 fills the list with duplicates.
  for (int size : {0, 1, 2, 3, 10, 1000, 5000}) {
    for (int spread : {3, 1000000}) {
      std::vector<int> values(static_cast<size_t>(size));
      for (int& v : values)
        v = static_cast<int>(random() % static_cast<unsigned>(spread));
      std::vector<int*> list;
      for (int& v : values)
        list.push_back(&v);
      QuickSortList(&list, CompareInts, nullptr);
      std::vector<int> sorted;
      for (int* p : list)
        sorted.push_back(*p);
      std::vector<int> expected = values;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sorted, expected) << size;
      int descending = 1;
      QuickSortList(&list, CompareInts, &descending);
      EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](int* a, int* b) { return *a > *b; }));
    }
  }
  // already sorted, reversed and all-equal inputs
  std::vector<int> values(20000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int>(i);
  std::vector<int*> list;
  // The pointers are added in reverse, so the list starts out sorted descending.
  for (auto it = values.rbegin(); it != values.rend(); ++it)
    list.push_back(&*it);
  QuickSortList(&list, CompareInts, nullptr);
  EXPECT_EQ(*list.front(), 0);
  EXPECT_EQ(*list.back(), 19999);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](int* a, int* b) { return *a < *b; }));
  std::vector<int> same(1000, 5);
  std::vector<int*> sameList;
  for (int& v : same)
    sameList.push_back(&v);
  QuickSortList(&sameList, CompareInts, nullptr);
  EXPECT_EQ(sameList.size(), 1000u);
}

int CompareIntItems(void* a, void* b, void* aContext) {
  return CompareInts(static_cast<int*>(a), static_cast<int*>(b), aContext);
}

// A pointer list that counts what it reports.
class TCountingList : public TList {
public:
  // Counts every Notify call, which includes each Add.
  int Notifications = 0;

protected:
  void Notify(void* anItem, TListNotification anAction) override {
    ++Notifications;
    TList::Notify(anItem, anAction);
  }
};

TEST(QuickSortList, SortsAPointerListByExchange) {
  std::mt19937 random(777);
  std::vector<int> values(3000);
  for (int& v : values)
    v = static_cast<int>(random() % 500);
  TCountingList list;
  for (int& v : values)
    list.Add(&v);
  const int added = list.Notifications;
  QuickSortList(&list, CompareIntItems, nullptr);
  std::vector<int> sorted;
  for (void* p : list)
    sorted.push_back(*static_cast<int*>(p));
  std::vector<int> expected = values;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  // The count after sorting equals the count after adding, so sorting exchanges items without
  // calling Notify.
  EXPECT_EQ(list.Notifications, added) << "sorting moves items without notifications";
}

TEST(QuickSortList, NilListIsAnAssertionFailure) {
  std::vector<int*>* none = nullptr;
  // Both overloads, for std::vector and for TList, assert on a null list.
  EXPECT_THROW(QuickSortList(none, CompareInts, nullptr), EAssertionFailed);
  EXPECT_THROW(QuickSortList(static_cast<TList*>(nullptr), CompareIntItems, nullptr), EAssertionFailed);
}

// Records the order in which objects are destroyed.
class TTracked : public TObject {
public:
  // Appends its id to the shared log when destroyed, which records the freeing order.
  TTracked(std::vector<int>& aLog, int anId) : FLog(aLog), FId(anId) {}
  ~TTracked() override { FLog.push_back(FId); }

private:
  std::vector<int>& FLog;
  int FId;
};

TEST(FreeListObjects, FreesFromTheLastToTheFirst) {
  std::vector<int> log;
  TList list;
  for (int id = 1; id <= 3; ++id)
    list.Add(new TTracked(log, id));
  // Objects are freed from last to first, and the list is empty afterwards.
  FreeListObjects(&list);
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(list.Count(), 0);
  // A null list is accepted and does nothing.
  FreeListObjects(nullptr);
  auto* owned = new TList;
  owned->Add(new TTracked(log, 4));
  // FreeListWithObjects frees the items and then the list itself.
  FreeListWithObjects(owned); // the sanitizer build sees a leak if the list or its item stays
  EXPECT_EQ(log.back(), 4);
}

TEST(ExtendRectByPoint, GrowsOnlyTheSidesThePointLiesBeyond) {
  struct TCase {
    TPoint Point;
    TRect Expected;
  };
  // A point on the edge, such as the corner 10,0, changes nothing; only sides the point lies
  // beyond move to it.
  const TCase cases[] = {
      {{5, 5}, {0, 0, 10, 10}},    // inside
      {{10, 0}, {0, 0, 10, 10}},   // on a corner
      {{-3, 4}, {-3, 0, 10, 10}},  // left
      {{12, -7}, {0, -7, 12, 10}}, // right and above
      {{4, 20}, {0, 0, 10, 20}},   // below
  };
  for (const TCase& c : cases) {
    TRect rect{0, 0, 10, 10};
    ExtendRectByPoint(rect, c.Point);
    EXPECT_EQ(rect.Left, c.Expected.Left) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(rect.Top, c.Expected.Top) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(rect.Right, c.Expected.Right) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(rect.Bottom, c.Expected.Bottom) << c.Point.X << "," << c.Point.Y;
  }
}

TEST(TextHelpers, ChooseAndDefaults) {
  // One form serves integers, doubles and strings.
  EXPECT_EQ(ChooseInt(true, int64_t{1} << 40, int64_t{2}), int64_t{1} << 40);
  EXPECT_EQ(ChooseInt(false, 1.5, 2.5), 2.5);
  EXPECT_EQ(ChooseInt(false, "да", "нет"), "нет");
  EXPECT_EQ(StrIfEmpty("", "по умолчанию"), "по умолчанию");
  EXPECT_EQ(StrIfEmpty("x", "y"), "x");
}

TEST(TextHelpers, ContainsWordStart) {
  struct TCase {
    const char* Word;
    const char* Text;
    bool Expected;
  };
  // The word must start the text or follow a character that is neither a letter nor a digit, so
  // "-AB" and "№ОМ" match while "xAB", "1AB" and "ДОМ" do not. Nothing is required after the word,
  // so "УЛИЦА" matches "УЛ".
  const TCase cases[] = {
      {"УЛ", "УЛ. ЛЕНИНА", true}, {"УЛ", "НОВАЯ УЛ. 5", true},
      {"УЛ", "ПРОУЛОК", false},   {"УЛ", "ПРОУЛОК УЛИЦА", true},
      {"AB", "xAB", false},       {"AB", "1AB", false},
      {"AB", "-AB", true},        {"ОМ", "ДОМ", false},
      {"ОМ", "№ОМ", true},        {"AB", "", false},
      {"ABC", "AB", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ContainsWordStart(c.Word, c.Text), c.Expected) << c.Word << " in " << c.Text;
}

TEST(TextHelpers, ReplaceAndUndouble) {
  EXPECT_EQ(ReplaceChar("50:01:0203", ':', '_'), "50_01_0203");
  EXPECT_EQ(ReplaceChar("ёлка, ёж", U'ё', U'е'), "елка, еж");
  EXPECT_EQ(ReplaceChar("abc", 'x', 'y'), "abc");
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  // Each doubled pair becomes one character, and a leftover single is kept, so three quotes give
  // two.
  const TCase cases[] = {
      {"a\"\"b", "a\"b"}, {"\"\"\"\"", "\"\""}, {"\"\"\"", "\"\""}, {"\"a\"", "\"a\""}, {"", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(UndoubleChar(c.Text, '"'), c.Expected) << c.Text;
  EXPECT_EQ(UndoubleChar("жжж", U'ж'), "жж");
}

TEST(TextHelpers, CopyFirstAndLast) {
  struct TCase {
    const char* Text;
    int Count;
    const char* First;
    const char* Last;
  };
  // A negative count means all but that many characters: "abcdef" with -2 gives 4. Counts are in
  // characters, so Cyrillic letters count one each.
  const TCase cases[] = {
      {"abcdef", -2, "abcd", "cdef"},
      {"abc", 5, "abc", "abc"},
      {"abc", 0, "", ""},
      {"abc", -3, "", ""},
      {"abc", -7, "", ""},
      {"abc", 2, "ab", "bc"},
      {"абвгде", 2, "аб", "де"},
      {"абв", -1, "аб", "бв"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CopyFirst(c.Text, c.Count), c.First) << c.Text << " " << c.Count;
    EXPECT_EQ(CopyLast(c.Text, c.Count), c.Last) << c.Text << " " << c.Count;
  }
}

TEST(TStrBuilder, GrowsInStepsAndInsertsClamped) {
  TStrBuilder b;
  b.Append("abc");
  // Capacity grows to the length needed plus a step; the step is 4 at first and larger later, as
  // the following checks show.
  EXPECT_EQ(b.Capacity(), 7); // need 3: 3 + 4
  b.Append("defgh");
  EXPECT_EQ(b.Capacity(), 12); // need 8: 8 + 4
  b.Insert(1, "X");
  EXPECT_EQ(b.Capacity(), 12);
  // Insert positions are clamped: 100 appends at the end, -5 inserts at the start, and an empty
  // text changes nothing.
  b.Insert(100, "!");
  b.Insert(-5, "<");
  b.Insert(3, "");
  EXPECT_EQ(b.ToString(), "<Xabcdefgh!");
  b.Append(std::string(3, '.'));
  EXPECT_EQ(b.Capacity(), 30); // need 14: 14 + 16
  b.Append(std::string(56, '-'));
  EXPECT_EQ(b.Capacity(), 87); // need 70: 70 + 17
  EXPECT_EQ(b.Length(), 70);
  // Insert counts from 1, so position 6 comes after "<Xabc". The first 9 bytes then hold those
  // five, the two-byte Ж and "de".
  b.Insert(6, "Ж");
  EXPECT_EQ(b.ToString().substr(0, 9), "<XabcЖde");
  b.Clear();
  EXPECT_EQ(b.ToString(), "");
  EXPECT_EQ(b.Length(), 0);
}

TEST(FindSwitchValue, MatchesSwitchNameAndColon) {
  const std::vector<std::string> params = {"/log:program", "-Log",      "/log:C:\\x",
                                           "-id:",         "/ACTIVE:1", "-a:b:c"};
  struct TCase {
    const char* Name;
    bool Found;
    const char* Value;
  };
  // The switch may start with "/" or "-", its name ignores case and must be followed by a colon,
  // and the value is everything after that first colon. Both "/log:" entries match "Log", and the
  // later one's value is returned. "lo" matches nothing.
  const TCase cases[] = {
      {"Log", true, "C:\\x"}, {"id", true, ""},       {"active", true, "1"},
      {"a", true, "b:c"},     {"missing", false, ""}, {"lo", false, ""},
  };
  for (const TCase& c : cases) {
    std::string value = "stale";
    EXPECT_EQ(FindSwitchValue(params, c.Name, value), c.Found) << c.Name;
    EXPECT_EQ(value, c.Value) << c.Name;
  }
  std::string value;
  // A switch written without a colon does not count, and the value is set to "" when nothing
  // matches.
  EXPECT_FALSE(FindSwitchValue({"prog", "-Log"}, "Log", value)) << "no colon, no match";
  EXPECT_FALSE(FindSwitchValue("qel-no-such-switch", value));
}

TEST(GetOSVersion, OnlyKindZeroOffWindows) {
  TWinVersionInfo info;
  info.Kind = 9;
  info.Major = 6;
  // Off Windows the kind and version are zeroed whatever the record held before.
  GetOSVersion(info);
  EXPECT_EQ(info.Kind, 0);
  EXPECT_EQ(info.Major, 0u);
}

// -------------------------------------------------------------------------------------------------
// Shell execution, with a stand-in launcher first on PATH that records its arguments

class ShellExecute : public ::testing::Test {
protected:
  // Writes fake xdg-open and lp scripts that record their name, their argument count and each
  // argument on its own line in the file named by QEL_FAKE_OUT. Each exits with QEL_FAKE_STATUS or
  // 0. Their folder goes first on PATH, and the old PATH is restored in TearDown.
  void SetUp() override {
    FDir = std::string(QEL_TEST_BINARY_DIR) + "/shell-" + std::to_string(::getpid());
    ::mkdir(FDir.c_str(), 0755);
    FOut = FDir + "/args.txt";
    // The old record is removed, so an empty Recorded() means no launcher ran.
    std::remove(FOut.c_str());
    for (const char* name : {"xdg-open", "lp"}) {
      const std::string script = FDir + "/" + name;
      std::ofstream(script) << "#!/bin/sh\n{ echo \"" << name
                            << " $#\"; printf '%s\\n' \"$@\"; } > \"$QEL_FAKE_OUT\"\n"
                            << "exit ${QEL_FAKE_STATUS:-0}\n";
      ::chmod(script.c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    FOldPath = path ? path : "";
    ::setenv("PATH", (FDir + ":" + FOldPath).c_str(), 1);
    ::setenv("QEL_FAKE_OUT", FOut.c_str(), 1);
    ::unsetenv("QEL_FAKE_STATUS");
  }
  void TearDown() override {
    ::setenv("PATH", FOldPath.c_str(), 1);
    ::unsetenv("QEL_FAKE_OUT");
    ::unsetenv("QEL_FAKE_STATUS");
  }
  std::string Recorded() {
    std::ifstream in(FOut);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string FDir, FOut, FOldPath;
};

TEST_F(ShellExecute, PassesTheTargetAsOneArgumentWithoutAShell) {
  // The target is full of shell syntax, yet it must reach xdg-open as one argument. None of the
  // touch commands may run, in FDir or in the working directory.
  const std::string target = FDir + "/log file; touch INJECTED $(touch INJECTED2) `touch INJECTED3`.txt";
  ShellExecuteFile(target);
  EXPECT_EQ(Recorded(), "xdg-open 1\n" + target + "\n");
  for (const char* name : {"INJECTED", "INJECTED2", "INJECTED3"}) {
    struct stat st;
    EXPECT_NE(::stat((FDir + "/" + name).c_str(), &st), 0) << name;
    EXPECT_NE(::stat(name, &st), 0) << name;
  }
  // Links and the "open" verb go to xdg-open, a scheme in capitals is accepted, and "print" goes
  // to lp.
  ShellExecuteFile("https://example.org/Parvek?a=1&b=$(x)", "open");
  EXPECT_EQ(Recorded(), "xdg-open 1\nhttps://example.org/Parvek?a=1&b=$(x)\n");
  ShellExecuteFile("MAILTO:office@talmir.example");
  EXPECT_EQ(Recorded(), "xdg-open 1\nMAILTO:office@talmir.example\n");
  ShellExecuteFile(FDir + "/report.txt", "print");
  EXPECT_EQ(Recorded(), "lp 1\n" + FDir + "/report.txt\n");
}

// The parameters are split like a command line: quotes group words, and a doubled quote inside a
// quoted part gives one quote. "Edit", "explore" and an empty verb all use xdg-open.
TEST_F(ShellExecute, HandsTheTargetAndTheParametersToTheLauncherOfTheVerb) {
  struct TCase {
    const char* Operation;
    const char* Parameters;
    std::string Expected;
  } cases[] = {
      {"print", "-n 2 -d \"Отдел Талмир\"", "lp 5\n" + FDir + "/r.txt\n-n\n2\n-d\nОтдел Талмир\n"},
      {"Edit", "", "xdg-open 1\n" + FDir + "/r.txt\n"},
      {"explore", "", "xdg-open 1\n" + FDir + "/r.txt\n"},
      {"open", " --flag\t\"a \"\"b\"\"\" ", "xdg-open 3\n" + FDir + "/r.txt\n--flag\na \"b\"\n"},
      {"", "$(touch INJECTED);x", "xdg-open 3\n" + FDir + "/r.txt\n$(touch\nINJECTED);x\n"},
  };
  for (const TCase& c : cases) {
    ShellExecuteFile(FDir + "/r.txt", c.Operation, c.Parameters);
    EXPECT_EQ(Recorded(), c.Expected) << c.Operation << " " << c.Parameters;
  }
  struct stat st;
  EXPECT_NE(::stat((FDir + "/INJECTED").c_str(), &st), 0);
}

// Every case must raise EOSError with EINVAL and run nothing. The rejected targets are relative or
// option-like names, unknown or bare schemes, links holding a space or a newline, printing a link
// or a relative name, and a name with an embedded zero byte.
TEST_F(ShellExecute, OnlyAbsoluteFilesAndLinksOfKnownSchemesAreOpened) {
  struct TCase {
    std::string Target;
    const char* Operation;
  } cases[] = {
      {"report.txt", ""}, {"-rf", ""}, {"x:y", ""}, {"./report.txt", ""},
      {"file:///tmp/Parvek%20log.txt", "open"}, {"smb://server/share/x.txt", ""}, {"javascript:alert(1)", ""},
      {"ftp://example.org/x", ""}, {"http://", ""}, {"mailto:", ""}, {"https://example.org/a b", ""},
      {"https://example.org/\nx", ""}, {"https://example.org/x", "print"}, {"report.txt", "print"},
      {std::string("/tmp/x\0y", 8), ""},
  };
  for (const TCase& c : cases) {
    try {
      ShellExecuteFile(c.Target, c.Operation);
      ADD_FAILURE() << "opened " << c.Target;
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), EINVAL) << c.Target;
      EXPECT_NE(e.Message().find("only absolute file names and http, https or mailto links"), std::string::npos)
          << e.Message();
    }
  }
  EXPECT_EQ(Recorded(), "") << "no launcher ran";
}

TEST_F(ShellExecute, FailuresRaise) {
  // An empty target is an assertion failure.
  EXPECT_THROW(ShellExecuteFile(""), EAssertionFailed);
  ::setenv("QEL_FAKE_STATUS", "2", 1);
  try {
    // A launcher exit status of 2 surfaces as ENOENT.
    ShellExecuteFile(FDir + "/missing.txt");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
  }
  ::setenv("QEL_FAKE_STATUS", "4", 1);
  // Another non-zero status, here 4, still raises EOSError.
  EXPECT_THROW(ShellExecuteFile(FDir + "/x.txt"), EOSError);
  ::unsetenv("QEL_FAKE_STATUS");
  try {
    // A verb with no program behind it raises EINVAL.
    ShellExecuteFile(FDir + "/x.txt", "runas");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), EINVAL) << "no program for the verb";
  }
  ::setenv("PATH", (FDir + "/empty").c_str(), 1);
  try {
    // With no launcher on PATH the error is ENOENT.
    ShellExecuteFile(FDir + "/x.txt");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT) << "no launcher";
  }
}

} // namespace
