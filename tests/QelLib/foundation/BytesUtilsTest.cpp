/*
 * Tests Base64 encoding and its tolerant decoding, the byte-to-text helpers, TBytesStream and byte
 * arrays held in variants. TBytesStream is checked for clamped seeking, reading and writing past
 * its end, and sharing a caller's array until it must grow or be resized. VarEqualsEx is run over
 * a table that mixes Null, Empty, strings, numbers and byte arrays.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/BytesUtils.h"

using namespace std::string_view_literals;

namespace {

// Builds bytes from a string view; called with an sv literal it keeps embedded zero bytes that a
// plain C string would cut off.
TBytes B(std::string_view aText) { return TBytes(aText.begin(), aText.end()); }

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    // With 0 as the last argument, the encoded text is expected to have no line breaks.
    EXPECT_EQ(BytesToBase64(B(plain), 0), encoded) << plain;
    EXPECT_EQ(Base64Decode(encoded), B(plain)) << encoded;
  }
  const TBytes all = [] {
    TBytes b(256);
    for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
  }();
  // Encoding all 256 byte values and decoding them again must give the same bytes.
  EXPECT_EQ(Base64Decode(BytesToBase64(all)), all);
  // The expected text uses '+' and '/', the two characters of this alphabet that are neither
  // letters nor digits.
  EXPECT_EQ(BytesToBase64(B("\xFB\xFF")), "+/8=");
}

TEST(Base64, LineBreaks) {
  // The last argument is the line length in output characters: CRLF goes between lines of 4
  // characters but not after the last one.
  EXPECT_EQ(Base64Encode("abcdef", 6, 4), "YWJj\r\nZGVm");
  EXPECT_EQ(Base64Encode("abcdefg", 7, 4), "YWJj\r\nZGVm\r\nZw==");
  EXPECT_EQ(Base64Encode("abc", 3, 4), "YWJj");
  EXPECT_EQ(Base64Decode("YWJj\r\nZGVm"), B("abcdef"));
}

// Decoding never fails on the text: characters outside the alphabet count as 0, the '=' signs at the end
// fix the byte count, and bytes no group reaches stay 0.
TEST(Base64, DecodingTable) {
  struct TCase {
    const char* Text;
    std::string_view Bytes;
  };
  const TCase cases[] = {
      {"YW Jj", "abc"},   // blanks are dropped
      {" \tYWJj\n", "abc"},
      {"YW", ""},         // fewer than 4 characters
      {"YW==", "a"},
      {"Zm9vYg", "foob"}, // missing padding: no zeros for it
      {"Zm9vYmE", "fooba"},
      {"Zm9v!A==", "foo\0"sv},
      {"Zm=v", "f"},
      {"Zm9vY", "foo`\0\0"sv}, // a dangling character decodes with zeros for the missing ones
      {"Zm9vYg=", "foob\0"sv},
      {"====", "\0"sv},
      {"Zm9v-_==", "foo\0"sv}, // the URL alphabet is not this one
      {"QQ==QUJD", "AABC\0\0"sv}, // padding inside: the count is 6, the first group gives 1 byte
      {"QQ==QUI=", "AAB\0\0"sv},
  };
  // Both decoders must agree, and TryBase64Decode must report success and replace the prefilled
  // output entirely.
  for (const auto& c : cases) {
    const TBytes expected = B(c.Bytes);
    EXPECT_EQ(Base64Decode(c.Text), expected) << c.Text;
    TBytes out = B("unchanged");
    EXPECT_TRUE(TryBase64Decode(c.Text, out)) << c.Text;
    EXPECT_EQ(out, expected) << c.Text;
  }
}

TEST(BytesUtils, TextAndStreamHelpers) {
  TBytes cp1251 = B("\xCF\xF0\xE8\xE2\xE5\xF2"); // "Привет"
  EXPECT_EQ(BytesToStr(cp1251), "Привет");
  // A range past the end is clipped, since only 2 bytes remain from byte 4. A start at or past the
  // size, or a negative start, gives an empty string.
  EXPECT_EQ(BytesToStrRange(cp1251, 4, 10), "ет");
  EXPECT_EQ(BytesToStrRange(cp1251, 6, 1), "");
  EXPECT_EQ(BytesToStrRange(cp1251, -1, 2), "");
  EXPECT_TRUE(BytesEqual(TBytes(), TBytes()));
  EXPECT_FALSE(BytesEqual(B("ab"), B("abc")));

  TBytesStream stream;
  WriteBytesToStream(stream, B("hello"));
  // An empty array writes nothing, so the stream stays 5 bytes long.
  WriteBytesToStream(stream, TBytes());
  stream.SetPosition(1);
  EXPECT_EQ(ReadBytesFromStream(stream, 3), B("ell"));
  EXPECT_EQ(ReadBytesFromStream(stream, 0), TBytes());
  // After reading "ell" the position is 4 with one byte left, so asking for 2 raises rather than
  // returning a short array; a count far beyond the size raises too.
  EXPECT_THROW(ReadBytesFromStream(stream, 2), EReadError);
  EXPECT_THROW(ReadBytesFromStream(stream, int64_t(1) << 40), EReadError);
}

TEST(BytesStream, SizePositionAndSeek) {
  TBytesStream s;
  s.SetSize(5);
  // SetSize grows with zero bytes, and writing at the end extends the stream, here from 5 to 8
  // bytes.
  EXPECT_EQ(s.Seek(5, soBeginning), 5);
  EXPECT_EQ(s.Write("xyz", 3), 3);
  EXPECT_EQ(s.Bytes(), B(std::string_view("\0\0\0\0\0xyz", 8)));

  TBytesStream empty;
  // Seeking beyond the end is clamped to the size, which is 0 for an empty stream.
  EXPECT_EQ(empty.Seek(7, soBeginning), 0);

  TBytesStream ten(TBytes(10, 1));
  // From the end a positive offset counts back: size - offset.
  EXPECT_EQ(ten.Seek(2, soEnd), 8);
  // 10 + 2 clamps to the size 10, and 10 - 12 clamps to 0; a negative offset from the beginning
  // clamps to 0 as well.
  EXPECT_EQ(ten.Seek(-2, soEnd), 10);
  EXPECT_EQ(ten.Seek(0, soEnd), 10);
  EXPECT_EQ(ten.Seek(12, soEnd), 0);
  EXPECT_EQ(ten.Seek(-3, soBeginning), 0);
  // The previous seek left the position at 0, so 4 from the current position is 4.
  EXPECT_EQ(ten.Seek(4, soCurrent), 4);
  EXPECT_EQ(ten.Size(), 10); // the base's Size goes through Seek from the end

  uint8_t buf[4];
  ten.SetPosition(8);
  // From position 8 only 2 of the 4 requested bytes exist; the read returns the count it got and
  // moves to the end.
  EXPECT_EQ(ten.Read(buf, 4), 2);
  EXPECT_EQ(ten.Position(), 10);
  EXPECT_EQ(ten.Read(buf, 4), 0);
  EXPECT_EQ(ten.Write(buf, 0), 0);
  EXPECT_EQ(ten.Size(), 10);

  // Shrinking leaves the position beyond the end: reading gives nothing, asking for it clamps it.
  ten.SetSize(3);
  EXPECT_EQ(ten.Read(buf, 1), 0);
  // The clamped position is 3, so the next write appends after the three kept bytes.
  EXPECT_EQ(ten.Position(), 3);
  ten.Write("z", 1);
  EXPECT_EQ(ten.Bytes(), (TBytes{1, 1, 1, 'z'}));

  TBytesStream adopted(B("abc"));
  EXPECT_EQ(adopted.Position(), 0);
  // TakeBytes moves the content out and leaves the stream empty.
  EXPECT_EQ(adopted.TakeBytes(), B("abc"));
  EXPECT_EQ(adopted.Size(), 0);
}

// A stream made over the caller's array shares it until it needs a longer one.
TEST(BytesStream, SharesTheCallersArray) {
  TBytes caller = B("abcdef");
  TBytesStream s(caller);
  EXPECT_EQ(s.Write("XY", 2), 2);
  EXPECT_EQ(caller, B("XYcdef")) << "a write within the length reaches the caller";
  s.SetPosition(5);
  s.Write("12", 2);
  // Writing 2 bytes at position 5 needs a length of 7, so the stream switches to its own copy and
  // the caller keeps "XYcdef"; from then on, writes at any position stay in the copy.
  EXPECT_EQ(s.Bytes(), B("XYcde12"));
  EXPECT_EQ(caller, B("XYcdef")) << "a longer array is the stream's own";
  s.SetPosition(0);
  s.Write("Z", 1);
  EXPECT_EQ(caller, B("XYcdef"));
  EXPECT_EQ(s.Bytes(), B("ZYcde12"));

  TBytes resized = B("abc");
  TBytesStream t(resized);
  t.SetSize(3);
  t.Write("Q", 1);
  EXPECT_EQ(resized, B("abc")) << "SetSize makes the stream's own copy";
  EXPECT_EQ(t.TakeBytes(), B("Qbc"));

  const TBytes fixed = B("abc");
  TBytesStream r(fixed);
  uint8_t buf[3];
  EXPECT_EQ(r.Read(buf, 3), 3);
  r.SetPosition(0);
  r.Write("Z", 1);
  EXPECT_EQ(fixed, B("abc")) << "an array the caller may not change is copied before a write";
  EXPECT_EQ(r.Bytes(), B("Zbc"));
}

TEST(VarBytes, ByteArraysInVariants) {
  TVariant v = BytesToVarArray(B("foob"));
  EXPECT_EQ(v.VarType(), VT_ARRAY | VT_UI1);
  // Bounds run from 0 to size - 1, so 4 bytes give a high bound of 3 and an empty array gives -1.
  EXPECT_EQ(v.ArrayLowBound(1), 0);
  EXPECT_EQ(v.ArrayHighBound(1), 3);
  EXPECT_EQ(VarArrayToBytes(v), B("foob"));
  EXPECT_EQ(VarBytesToBase64(v), "Zm9vYg==");
  // Null and Empty both give the marker text, whereas VarArrayToBytes accepts only Null.
  EXPECT_EQ(VarBytesToBase64(TVariant::Null()), "{{null}}");
  EXPECT_EQ(VarBytesToBase64(TVariant()), "{{null}}");

  TVariant none = BytesToVarArray(TBytes());
  EXPECT_EQ(none.ArrayHighBound(1), -1);
  EXPECT_EQ(VarArrayToBytes(none), TBytes());
  EXPECT_EQ(VarArrayToBytes(TVariant::Null()), TBytes());
  EXPECT_THROW(VarArrayToBytes(TVariant()), EVariantTypeCastError) << "Empty is not Null";

  // Every element is taken whatever the low bound.
  TVariant shifted = TVariant::CreateArray({{1, 3}}, VT_UI1);
  for (int i = 1; i <= 3; ++i) shifted.PutElement(i, 'a' + i);
  // The bounds 1 to 3 hold 'a' + 1 through 'a' + 3, and all of them are copied, starting at index
  // 0 of the result.
  EXPECT_EQ(VarArrayToBytes(shifted), B("bcd"));

  EXPECT_THROW(VarArrayToBytes(TVariant(5)), EVariantTypeCastError);
  // Only arrays of VT_UI1 are accepted; a variant array of integers or a plain string raises.
  EXPECT_THROW(VarArrayToBytes(TVariant::ArrayOf({1})), EVariantTypeCastError);
  EXPECT_THROW(VarBytesToBase64(TVariant("Zg==")), EVariantTypeCastError);
}

TEST(VarBytes, VarEqualsExTable) {
  TVariant shifted = TVariant::CreateArray({{1, 2}}, VT_UI1);
  shifted.PutElement(1, uint8_t('a'));
  shifted.PutElement(2, uint8_t('b'));
  TVariant sameHighLonger = TVariant::CreateArray({{0, 2}}, VT_UI1);
  sameHighLonger.PutElement(0, uint8_t('a'));
  sameHighLonger.PutElement(1, uint8_t('b'));
  struct TCase {
    TVariant A, B;
    bool Equal;
  };
  // Null, Empty, an empty string and 0 all differ from each other. Byte arrays are equal only with
  // the same high bound, length and bytes. Strings compare by text across VT_ANSISTRING,
  // VT_USTRING and VT_BSTR, case included, and other values use the ordinary variant comparison.
  const TCase cases[] = {
      {TVariant::Null(), TVariant::Null(), true},
      {TVariant(), TVariant(), true},
      {TVariant(), 0, false},
      {0, TVariant(), false},
      {TVariant::Null(), TVariant(), false},
      {"", TVariant::Null(), false},
      {BytesToVarArray(B("ab")), BytesToVarArray(B("ab")), true},
      {BytesToVarArray(B("ab")), BytesToVarArray(B("ac")), false},
      {BytesToVarArray(B("ab")), BytesToVarArray(B("abc")), false},
      {BytesToVarArray(TBytes()), BytesToVarArray(TBytes()), true},
      {shifted, BytesToVarArray(B("ab")), false}, // high bounds differ
      {shifted, sameHighLonger, false},           // same high bound, different length
      {TVariant("Дом", VT_ANSISTRING), TVariant("Дом", VT_USTRING), true},
      {TVariant("Дом", VT_BSTR), TVariant("Дом", VT_ANSISTRING), true},
      {TVariant("дом", VT_ANSISTRING), TVariant("Дом", VT_BSTR), false},
      {BytesToVarArray(B("1")), 1, false},
      {1, TVariant::ArrayOf({1}), false},
      {TVariant::ArrayOf({1, "a"}), TVariant::ArrayOf({1, "a"}), true},
      {1, 1.0, true},
      {"12", 12, true},
      {"x", 12, false}, // the ordinary comparison raises: not equal
      {true, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(VarEqualsEx(cases[i].A, cases[i].B), cases[i].Equal) << "case " << i;
}

} // namespace
