#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/text/CodePages.h"

namespace {

TEST(CodePages, RoundTripsCyrillic) {
  const std::string text = "Кадастровый квартал №1 ёЁ";
  std::string ansi = Utf8ToAnsi(text);
  EXPECT_EQ(static_cast<unsigned char>(ansi[0]), 0xCA); // К in 1251
  EXPECT_EQ(AnsiToUtf8(ansi), text);
  std::string oem = Utf8ToOem("Кадастр");
  EXPECT_EQ(static_cast<unsigned char>(oem[0]), 0x8A); // К in 866
  EXPECT_EQ(OemToUtf8(oem), "Кадастр");
  std::string utf16 = FromUtf8("Я", CP_UTF16BE);
  EXPECT_EQ(utf16, std::string("\x04\x2F", 2));
  EXPECT_EQ(ToUtf8(std::string("\x2F\x04", 2), CP_UTF16LE), "Я");
}

TEST(CodePages, ReplacementsAreDefined) {
  // A character outside code page 1251 becomes '?', not dropped.
  EXPECT_EQ(Utf8ToAnsi("a€b中c"), "a\x88" "b?c");
  // The one unassigned byte of 1251 maps to U+0098 as the system does, so it round-trips.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8("a\x98z")), "a\x98z");
  // Broken UTF-8 decodes to U+FFFD.
  EXPECT_EQ(ToUtf8("a\xC3z", CP_UTF8), "a\xEF\xBF\xBDz");
  EXPECT_THROW(ToUtf8("x\x80", 99999), EConvertError);
}

// Whole texts of code pages 1251 and 866 go through a table of the code page: every byte reads as ICU reads
// it.
TEST(CodePages, EveryByteOfTheSingleByteCodePagesReadsAsIcuReadsIt) {
  std::string bytes;
  for (int byte = 255; byte >= 0; --byte) bytes += static_cast<char>(byte);
  for (int codePage : {int(CP_ACP_1251), int(CP_OEM_866)}) {
    std::u32string chars;
    std::vector<uint32_t> offsets;
    DecodeChars(bytes, codePage, true, chars, offsets);
    std::string expected;
    AppendUtf8(expected, chars);
    EXPECT_EQ(ToUtf8(bytes, codePage), expected) << codePage;
  }
}

TEST(CodePages, NamesAndLengths) {
  EXPECT_EQ(CodePageFromName("windows-1251"), 1251);
  EXPECT_EQ(CodePageFromName("UTF-8"), CP_UTF8);
  EXPECT_EQ(CodePageFromName("IBM866"), 866);
  EXPECT_EQ(CodePageFromName("x-unknown"), 0);
  EXPECT_EQ(Utf8Length("Дом 5"), 5u);
  EXPECT_EQ(Utf8Left("Дом 5", 2), "До");
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
  EXPECT_TRUE(IsValidUtf8("ok Ж"));
}

// Decodes aBytes in buffers cut at aCut, carrying the undecoded rest into the next buffer as a reader
// does; gives the text and the absolute offset of every character.
std::string DecodeInTwo(const std::string& aBytes, size_t aCut, int aCodePage,
                        std::vector<uint32_t>& anOffsets) {
  std::u32string chars;
  anOffsets.clear();
  const std::string_view bytes(aBytes);
  const size_t first = DecodeChars(bytes.substr(0, aCut), aCodePage, false, chars, anOffsets);
  EXPECT_LE(first, aCut);
  const size_t before = anOffsets.size();
  const size_t rest = DecodeChars(bytes.substr(first), aCodePage, true, chars, anOffsets);
  EXPECT_EQ(rest, aBytes.size() - first);
  for (size_t i = before; i < anOffsets.size(); ++i) anOffsets[i] += static_cast<uint32_t>(first);
  std::string text;
  for (char32_t c : chars) AppendUtf8(text, c);
  return text;
}

TEST(CodePages, DecodeCharsCarriesACutCharacterAndReplacesBadBytes) {
  struct TCase {
    int codePage;
    std::string bytes;
    std::vector<uint32_t> offsets;  // first byte of every character
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
  const TCase cases[] = {
      {CP_UTF8, "a\xD0\x96" + emoji + "\xE2\x82\xAC" "z", {0, 1, 3, 7, 10}},
      // A stray continuation byte, a lead byte before ASCII, a cut sequence at the end.
      {CP_UTF8, "a\x80" "b\xC3" "c\xE2\x82", {0, 1, 2, 3, 4, 5}},
      {CP_UTF16LE, FromUtf8("Жx\U0001F600y", CP_UTF16LE), {0, 2, 4, 8}},
      {CP_UTF16BE, FromUtf8("Жx\U0001F600y", CP_UTF16BE), {0, 2, 4, 8}},
      // An unpaired trail surrogate and an odd last byte.
      {CP_UTF16LE, std::string("a\0\x00\xDC" "b\0\x41", 7), {0, 2, 4, 6}},
      {CP_ACP_1251, Utf8ToAnsi("Дом №5"), {0, 1, 2, 3, 4, 5}},
      {CP_OEM_866, Utf8ToOem("Дом 5"), {0, 1, 2, 3, 4}},
  };
  for (const TCase& c : cases) {
    const std::string whole = ToUtf8(c.bytes, c.codePage);
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      std::vector<uint32_t> offsets;
      EXPECT_EQ(DecodeInTwo(c.bytes, cut, c.codePage, offsets), whole) << c.codePage << " cut " << cut;
      EXPECT_EQ(offsets, c.offsets) << c.codePage << " cut " << cut;
    }
  }
  EXPECT_EQ(ToUtf8("a\x80" "b\xC3" "c\xE2\x82", CP_UTF8), "a\uFFFD" "b\uFFFD" "c\uFFFD");
}

TEST(CodePages, DecodeCharsLeavesOnlyAnIncompleteTail) {
  std::u32string chars;
  std::vector<uint32_t> offsets;
  EXPECT_EQ(DecodeChars("ab\xE2\x82", CP_UTF8, false, chars, offsets), 2u);
  EXPECT_EQ(chars, U"ab");
  chars.clear();
  offsets.clear();
  EXPECT_EQ(DecodeChars(std::string("\x3D\xD8\x00", 3), CP_UTF16LE, false, chars, offsets), 0u);
  EXPECT_TRUE(chars.empty());
  EXPECT_EQ(DecodeChars("", CP_UTF8, true, chars, offsets), 0u);
  EXPECT_THROW(DecodeChars("x", 99999, false, chars, offsets), EConvertError);
  EXPECT_THROW(DecodeChars("", 99999, true, chars, offsets), EConvertError);
  std::string text = "a";
  AppendUtf8(text, U"Ж\U0001F600€");
  AppendUtf8(text, static_cast<char32_t>(0xD800));
  AppendUtf8(text, static_cast<char32_t>(0x110000));
  EXPECT_EQ(text, "aЖ\U0001F600€\uFFFD\uFFFD");
  EXPECT_EQ(ResolveCodePage(CP_ACP), 1251);
  EXPECT_EQ(ResolveCodePage(CP_OEMCP), 866);
  EXPECT_EQ(ResolveCodePage(CP_UTF8), CP_UTF8);
}

// Stored lists and tables: a mark decides, else well-formed UTF-8 is UTF-8 and anything else code page
// 1251; other marks and a UTF-8 mark before broken bytes are refused. 1251 text can take the shape of a
// UTF-8 sequence that is not well-formed: an overlong form, a surrogate, a code point beyond U+10FFFF.
TEST(CodePages, StoredTextsReadInTheirEncoding) {
  struct TCase {
    std::string Bytes;
    TStoredTextFault Fault;
    std::string Text;
  } cases[] = {
      {"\xEF\xBB\xBF\xD0\x97\xD0\xBE\xD0\xBD\xD0\xB0", stfNone, "Зона"},
      {"\xD0\x97\xD0\xB0\xD1\x80\xD0\xB5\xD1\x87\xD1\x8C\xD0\xB5", stfNone, "Заречье"},
      {"\xC7\xE0\xF0\xE5\xF7\xFC\xE5", stfNone, "Заречье"},
      {"\xC0\xB9\x20\x31", stfNone, "А№ 1"},
      {"\xC1\xBF", stfNone, "Бї"},
      {"\xE0\x9F\xBF", stfNone, "аџї"},
      {"\xF0\x8F\xBF\xBF", stfNone, "рЏїї"},
      {"\xED\xA0\x80", stfNone, "н\u00A0Ђ"},
      {"\xF4\x90\x80\x80", stfNone, "фђЂЂ"},
      {"plain", stfNone, "plain"},
      {"", stfNone, ""},
      {"\xEF\xBB\xBF\xCC\xEE", stfBrokenUtf8, ""},
      {"\xFF\xFE\x1C\x04", stfUnicodeMark, ""},
      {"\xFE\xFF\x04\x1C", stfUnicodeMark, ""},
      {std::string("\xFF\xFE\0\0", 4), stfUnicodeMark, ""},
      {std::string("\0\0\xFE\xFF", 4), stfUnicodeMark, ""},
      // Lines of ASCII read in either encoding; lines of UTF-8 letters among 1251 ones do not.
      {"plain\r\n\xC7\xEE\xED\xE0\n", stfNone, "plain\r\nЗона\n"},
      {"\xD0\x97\xD0\xBE\xD0\xBD\xD0\xB0\r\n\xC7\xEE\xED\xE0", stfMixedEncodings, ""},
      {"\xC7\xEE\xED\xE0\n\rplain\r\xD0\x97", stfMixedEncodings, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    std::string text = "untouched";
    EXPECT_EQ(TryStoredTextToUtf8(c.Bytes, text), c.Fault);
    EXPECT_EQ(text, c.Fault == stfNone ? c.Text : "untouched");
    if (c.Fault == stfNone)
      EXPECT_EQ(StoredTextToUtf8(c.Bytes), c.Text);
    else
      EXPECT_THROW(StoredTextToUtf8(c.Bytes), EConvertError);
  }
  EXPECT_EQ(StoredTextFaultMessage(stfUnicodeMark),
            "Файл записан в кодировке UTF-16 или UTF-32; читаются файлы в кодировке Windows-1251 или UTF-8");
  EXPECT_EQ(StoredTextFaultMessage(stfMixedEncodings, "\xC7\xEE\xED\xE0\n\rplain\r\xD0\x97"),
            "Файл содержит строки в двух кодировках (строка 4 в UTF-8, строка 1 в Windows-1251): прочитанные в одной "
            "из них, строки другой исказились бы; сохраните файл целиком в одной кодировке");
}

// What the writer stores reads back as it was: code page 1251 where that does, else marked UTF-8 (1251
// bytes that are well-formed UTF-8, a start that reads as a UTF-16 mark, a character 1251 lacks).
TEST(CodePages, StoredTextsReadBackAsWritten) {
  struct TCase {
    const char* Text;
    bool Marked;
  } cases[] = {{"Зона 1", false}, {"plain", false}, {"А№ 1", false}, {"В°", true},
               {"Зона 1\r\nВ°", true}, {"яюза", true}, {"Zone ✓", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string bytes = Utf8ToAnsiOrMarkedUtf8(c.Text);
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0) == 0, c.Marked);
    EXPECT_EQ(StoredTextToUtf8(bytes), c.Text);
  }
}

// Lines written in pieces give the bytes the whole text gives, each line ended by CR LF, whichever line
// rules code page 1251 out; a list of many lines comes in several pieces.
TEST(CodePages, LinesGiveTheBytesOfTheirWholeText) {
  const std::vector<std::vector<std::string>> lists = {
      {"plain", "Зона 1", "А№ 1"},
      {"Зона 1", "В°"},          // 1251 bytes that read as UTF-8
      {"яюза", "plain"},         // a start that reads as a UTF-16 mark
      {std::string("\0\0юя", 6), "plain"}, // and as a UTF-32 mark
      {"п»їтекст"},              // and as the UTF-8 mark
      {"plain", "Zone ✓"},       // a character 1251 lacks
      {"plain", "\xFF\xC0" "bad"}, // bytes that are not UTF-8
      {"ascii", "only"},
  };
  for (const auto& lines : lists) {
    SCOPED_TRACE(lines.back());
    std::string whole;
    for (const std::string& line : lines) whole.append(line).append("\r\n");
    std::string written;
    int pieces = 0;
    LinesToAnsiOrMarkedUtf8(
        lines.size(), [&](size_t anIndex) { return std::string_view(lines[anIndex]); },
        [&](std::string_view aBytes) {
          written.append(aBytes);
          ++pieces;
        });
    EXPECT_EQ(written, Utf8ToAnsiOrMarkedUtf8(whole));
    EXPECT_EQ(pieces, 1);
  }
  const std::vector<std::string> many(200000, "50:01:0000001:123");
  size_t bytes = 0;
  int pieces = 0;
  LinesToAnsiOrMarkedUtf8(
      many.size(), [&](size_t anIndex) { return std::string_view(many[anIndex]); },
      [&](std::string_view aBytes) {
        bytes += aBytes.size();
        ++pieces;
      });
  EXPECT_EQ(bytes, many.size() * (many[0].size() + 2));
  EXPECT_EQ(pieces, 4);
}

} // namespace
