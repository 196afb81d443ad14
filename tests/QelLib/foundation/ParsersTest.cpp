/*
 * Tests TTextReader and a few string helpers. The reader decodes a stream through a buffer of a
 * given size, in a given code page, into UTF-8 lines and characters. Most cases repeat at several
 * buffer sizes, down to a few bytes, so that characters and line breaks straddle refills; every
 * size must give what a whole-text decode gives. A byte-order mark overrides the requested code
 * page and is skipped. Pos, SetPos and ReaderPos work in stream bytes. A reader frees its stream
 * only when told it owns it.
 */
#include <climits>
#include <cstdio>
#include <random>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/Parsers.h"
#include "platform/text/CodePages.h"

namespace {

using TLines = std::vector<std::string>;

const std::string kUtf8Bom = "\xEF\xBB\xBF";
const std::string kUtf16LeBom = "\xFF\xFE";
const std::string kUtf16BeBom = "\xFE\xFF";

// Allocated on the heap because the readers built on it are told to own it and free it.
TMemoryStream* NewStream(const std::string& aBytes) {
  return new TMemoryStream(std::vector<uint8_t>(aBytes.begin(), aBytes.end()));
}

// A file written by the test, removed at the end of the test.
class TScratchFile {
public:
  // The process id in the name keeps concurrent runs apart, and fmCreate overwrites any leftover
  // file of the same name.
  TScratchFile(const std::string& aName, const std::string& aBytes)
      : FName(std::string(QEL_TEST_BINARY_DIR) + "/" + aName + "-" + std::to_string(::getpid()) + ".txt") {
    TFileStream file(FName, fmCreate);
    file.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
  }
  ~TScratchFile() { std::remove(FName.c_str()); }
  const std::string& Name() const { return FName; }

private:
  std::string FName;
};

// Every line through the function form of ReadLine.
TLines AllLines(TTextReader& aReader) {
  TLines lines;
  std::string line;
  // The bool form of ReadLine returns true for the last line even when it is empty. So a text
  // ending in a break yields one extra empty line.
  while (aReader.ReadLine(line))
    lines.push_back(line);
  return lines;
}

// The reader owns the stream made by NewStream and frees it when it goes out of scope.
TLines LinesOf(const std::string& aBytes, int aCodePage, int aBufSize) {
  TTextReader reader(NewStream(aBytes), aBufSize, true, aCodePage);
  return AllLines(reader);
}

// -------------------------------------------------------------------------------------------------
// Encodings and line breaks

struct TEncoding {
  const char* name;
  // Passed to the reader; a mark in the file can override it.
  int readCodePage;  // given to the reader
  // Used by FromUtf8 to produce the file's bytes; the two differ in the utf16be and utf16le-as-be
  // rows.
  int writeCodePage; // of the bytes in the file
  std::string bom;
  // Expected from CodePage() once the mark is read. For example, utf16be asks for CP_UTF16LE but
  // gets CP_UTF16BE from its mark.
  int usedCodePage; // the reader's code page after the mark
};

// For each encoding, break form and trailing-break choice, a scratch file is written and read back
// at buffer sizes 4, 7 and 4096. It is then read once more through the static ReadLines.
TEST(TextReader, ReadsFilesInEveryEncodingAndLineBreakForm) {
  const TEncoding encodings[] = {
      {"ansi", CP_ACP, 1251, "", 1251},
      {"oem", CP_OEMCP, 866, "", 866},
      {"utf8", CP_UTF8, CP_UTF8, "", CP_UTF8},
      {"utf8bom", CP_UTF8, CP_UTF8, kUtf8Bom, CP_UTF8},
      {"utf16le", CP_UTF16LE, CP_UTF16LE, kUtf16LeBom, CP_UTF16LE},
      {"utf16be", CP_UTF16LE, CP_UTF16BE, kUtf16BeBom, CP_UTF16BE},
      {"utf16le-as-be", CP_UTF16BE, CP_UTF16LE, kUtf16LeBom, CP_UTF16LE},
  };
  // "\n\r" counts as a single break, just like "\r\n", so all four forms give the same lines.
  const std::string breaks[] = {"\r", "\n", "\r\n", "\n\r"};
  const TLines lines = {"Кадастровый квартал 50:27:0020101", "", "Дом №5, ЁЖ ёж", "x"};
  for (const TEncoding& e : encodings) {
    for (const std::string& lineBreak : breaks) {
      for (bool trailingBreak : {false, true}) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
          text += (i > 0 ? lineBreak : "") + lines[i];
        if (trailingBreak) text += lineBreak;
        const TScratchFile file(std::string("reader-") + e.name, e.bom + FromUtf8(text, e.writeCodePage));
        const std::string what = std::string(e.name) + " break " + std::to_string(lineBreak.size()) +
                                 (lineBreak[0] == '\r' ? "CR" : "LF") + (trailingBreak ? " trailing" : "");

        TLines expected = lines;
        // Only the function form gives an empty last line after a trailing break. ReadLines at 180
        // does not, so it is compared with the plain lines.
        if (trailingBreak) expected.push_back("");
        for (int bufSize : {4, 7, 4096}) {
          TTextReader reader(new TFileStream(file.Name(), fmOpenRead), bufSize, true, e.readCodePage);
          EXPECT_EQ(reader.CodePage(), e.usedCodePage) << what;
          EXPECT_EQ(AllLines(reader), expected) << what << " buffer " << bufSize;
        }
        TFileStream stream(file.Name(), fmOpenRead);
        // The stale entry must be gone afterwards: ReadLines replaces the vector's contents.
        TLines readLines = {"stale"};
        TTextReader::ReadLines(stream, readLines, e.readCodePage);
        EXPECT_EQ(readLines, lines) << what;
      }
    }
  }
}

TEST(TextReader, LineBreaksAndTheLastLine) {
  struct TCase {
    std::string text;
    TLines lines;     // the function form of ReadLine
    TLines readLines; // ReadLines
  };
  // The two forms differ only at the end of the text. Empty text gives one empty line from
  // ReadLine and none from ReadLines. A final break adds an empty line only for ReadLine.
  const TCase cases[] = {
      {"", {""}, {}},
      {"a", {"a"}, {"a"}},
      {"\n", {"", ""}, {""}},
      {"a\r\rb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\r\n\r\n", {"a", "", ""}, {"a", ""}},
  };
  for (const TCase& c : cases) {
    // Sizes run from one byte to INT_MAX, and every size must give the same lines.
    for (int bufSize : {1, 4, 100, INT_MAX})
      EXPECT_EQ(LinesOf(c.text, CP_UTF8, bufSize), c.lines) << c.text;
    TMemoryStream stream(std::vector<uint8_t>(c.text.begin(), c.text.end()));
    TLines readLines;
    TTextReader::ReadLines(stream, readLines, CP_UTF8);
    EXPECT_EQ(readLines, c.readLines) << c.text;
  }
  // The procedure form at the end gives empty lines; the function form has given its last line.
  TTextReader reader(NewStream("a"), 16, true, CP_UTF8);
  EXPECT_EQ(reader.ReadLine(), "a");
  EXPECT_TRUE(reader.Eof());
  // Once the last line has been given, the function form returns an empty string.
  EXPECT_EQ(reader.ReadLine(), "");
  std::string line = "stale";
  // At the end the bool form returns false and also clears its argument.
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
}

// A line is held to its bound in bytes of UTF-8 whatever the buffer; the lines before it read as they do
// without one.
TEST(TextReader, ReadLineWithinStopsAtALineBeyondTheBound) {
  for (int bufSize : {4, 7, 100}) {
    SCOPED_TRACE(bufSize);
    // "abcdef" and "дом" are each 6 bytes of UTF-8, so both fit the bound of 6. "абвг" is 8 bytes
    // and fails.
    TTextReader reader(NewStream("abcdef\r\nдом\nабвг"), bufSize, true, CP_UTF8);
    std::string line;
    EXPECT_TRUE(reader.ReadLineWithin(line, 6));
    EXPECT_EQ(line, "abcdef");
    EXPECT_TRUE(reader.ReadLineWithin(line, 6));
    EXPECT_EQ(line, "дом");
    // Four letters of two bytes each, the last line of the text.
    EXPECT_FALSE(reader.ReadLineWithin(line, 6));
  }
}

// -------------------------------------------------------------------------------------------------
// Characters cut at the buffer's end and bytes that do not decode

TEST(TextReader, CharacterStraddlingTheBufferEdgeIsReadOnceWhole) {
  // Three ASCII bytes, then a four-byte, a two-byte and a three-byte character.
  const std::string text = "abc\U0001F600Ж€z";
  struct TCase {
    int codePage;
    std::string bom;
  };
  // The UTF-16 cases carry a mark so that the reader's code page is settled by it.
  const TCase cases[] = {{CP_UTF8, ""}, {CP_UTF16LE, kUtf16LeBom}, {CP_UTF16BE, kUtf16BeBom}};
  for (const TCase& c : cases) {
    // Shifting the text by 0 to 3 leading dots moves every multibyte character against the buffer
    // edge. Buffers of 4 to 11 bytes then cover each possible cut.
    for (size_t shift = 0; shift < 4; ++shift) {
      const std::string line = std::string(shift, '.') + text;
      // The same line twice around a break checks that the break and the second line also decode
      // whole after a cut.
      const std::string bytes = c.bom + FromUtf8(line + "\n" + line, c.codePage);
      for (int bufSize = 4; bufSize <= 11; ++bufSize)
        EXPECT_EQ(LinesOf(bytes, c.codePage, bufSize), TLines({line, line}))
            << c.codePage << " shift " << shift << " buffer " << bufSize;
    }
  }

  // A buffer of 4 bytes and a three-byte character at bytes 3 to 5.
  TTextReader reader(NewStream("ab€c"), 4, true, CP_UTF8);
  std::vector<int64_t> positions;
  std::u32string chars;
  char32_t c;
  // Pos is recorded before the first read and after each character.
  for (positions.push_back(reader.Pos()); reader.ReadChar(c); positions.push_back(reader.Pos()))
    chars += c;
  EXPECT_EQ(chars, U"ab€c");
  // Pos jumps from 2 to 5 over the three-byte €, even though the 4-byte buffer ends inside it.
  EXPECT_EQ(positions, std::vector<int64_t>({0, 1, 2, 5, 6}));
  // At the end the argument-free ReadChar returns 0.
  EXPECT_EQ(reader.ReadChar(), 0u);
}

TEST(TextReader, InvalidBytesAreReplacedAndReadingGoesOn) {
  // A byte that is never valid, a lead byte before a line break, a byte that is never valid at the end.
  const std::string bytes = "первая\nвто\xFFрая\xC3\nтретья\xFF";
  // Each bad byte becomes U+FFFD and reading goes on. The \xC3 lead byte before "\n" is replaced,
  // and the break still ends the line. The final \xFF is replaced too, because it can never start
  // a character.
  const TLines expected = {"первая", "вто\uFFFDрая\uFFFD", "третья\uFFFD"};
  for (int bufSize = 4; bufSize <= 13; ++bufSize)
    EXPECT_EQ(LinesOf(bytes, CP_UTF8, bufSize), expected) << bufSize;

  // An unpaired trail surrogate in UTF-16.
  const std::string utf16 = kUtf16LeBom + std::string("a\0\x00\xDC"
                                                      "b\0\n\0c\0",
                                                      10);
  // The lone trail surrogate between 'a' and 'b' becomes a single U+FFFD at every buffer size from
  // 4 to 7.
  for (int bufSize = 4; bufSize <= 7; ++bufSize)
    EXPECT_EQ(LinesOf(utf16, CP_UTF16LE, bufSize), TLines({"a\uFFFDb", "c"})) << bufSize;
}

// The bytes of a character that the text ends in the middle of are no character: they give nothing.
TEST(TextReader, ACharacterCutAtTheEndOfTheTextIsDropped) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int CodePage;
    TLines Lines;
  } cases[] = {
      {"UTF-8, one byte of two", "ab\nтекст\xD0", CP_UTF8, {"ab", "текст"}},
      {"UTF-8, two bytes of three", "ab\n\xE2\x82", CP_UTF8, {"ab", ""}},
      {"UTF-8, three bytes of four", "a\xF0\x9F\x98", CP_UTF8, {"a"}},
      {"UTF-16, an odd last byte", kUtf16LeBom + std::string("a\0b\0\x41", 5), CP_UTF16LE, {"ab"}},
      {"UTF-16 big endian, an odd last byte", kUtf16BeBom + std::string("\0a\0", 3), CP_UTF16LE, {"a"}},
  };
  // "ab\n\xE2\x82" still gives an empty second line: the cut bytes vanish, but the line after the
  // break exists. The big-endian case asks for CP_UTF16LE and is read by its mark.
  for (const TCase& c : cases)
    for (int bufSize = 4; bufSize <= 9; ++bufSize)
      EXPECT_EQ(LinesOf(c.Bytes, c.CodePage, bufSize), c.Lines) << c.Name << ", buffer " << bufSize;
}

// The seed is fixed, so the random bytes are the same on each run.
TEST(TextReader, DecodesLikeTheWholeTextAtEveryBufferSize) {
  // Random bytes without line breaks: whatever the cuts, one line equal to the text decoded at once.
  std::mt19937 random(107);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int codePage : {CP_UTF8, CP_UTF16LE, CP_UTF16BE}) {
    for (int round = 0; round < 20; ++round) {
      std::string bytes = "a";
      // No byte-order mark is written, so the reader uses the code page passed to it.
      if (codePage != CP_UTF8) bytes.push_back('\0'); // no byte-order mark
      const int length = 1 + round * 3;
      for (int i = 0; i < length; ++i) {
        const int b = byte(random);
        // CR and LF bytes are replaced by 0xC0, so the text stays a single line.
        bytes.push_back(static_cast<char>(b == '\n' || b == '\r' ? 0xC0 : b));
      }
      // A character cut at the end gives nothing.
      std::u32string chars;
      std::vector<uint32_t> offsets;
      // DecodeChars gives the length of the prefix that forms whole characters, and that prefix
      // converted in one go is the expected line. Any buffer size must give the same line.
      const TLines expected = {ToUtf8(bytes.substr(0, DecodeChars(bytes, codePage, false, chars, offsets)), codePage)};
      for (int bufSize = 4; bufSize <= 9; ++bufSize)
        EXPECT_EQ(LinesOf(bytes, codePage, bufSize), expected)
            << codePage << " round " << round << " buffer " << bufSize;
    }
  }
}

// -------------------------------------------------------------------------------------------------
// Positions

TEST(TextReader, PosCountsTheBytesOfTheCharactersRead) {
  for (const std::string& bom : {std::string(), kUtf8Bom}) {
    for (size_t start : {0u, 5u}) {
      const std::string bytes = std::string(start, '#') + bom + "Жab\nЁ";
      TStream* stream = NewStream(bytes);
      // The reader starts at the stream's current position, yet Pos counts from the start of the
      // stream.
      stream->SetPosition(static_cast<int64_t>(start));
      TTextReader reader(stream, 4, true, CP_UTF8);
      // The first character follows the mark, so Pos begins after it: 5 + 3 = 8 for the case with
      // both.
      const int64_t first = static_cast<int64_t>(start + bom.size());
      EXPECT_EQ(reader.Pos(), first);
      EXPECT_EQ(reader.ReadChar(), U'Ж');
      EXPECT_EQ(reader.ReadChar(), U'a');
      // Ж takes 2 bytes and a takes 1, so Pos advances by 3, whatever the buffer has read ahead.
      EXPECT_EQ(reader.Pos(), first + 3);
      const int64_t pos = reader.Pos();
      EXPECT_EQ(reader.ReadLine(), "b");
      // Going back to a saved Pos rereads the same line.
      reader.SetPos(pos);
      EXPECT_EQ(reader.ReadLine(), "b");
      // Back at the start position the mark is skipped again.
      reader.SetPos(static_cast<int64_t>(start));
      EXPECT_EQ(reader.Pos(), first);
      EXPECT_EQ(AllLines(reader), TLines({"Жab", "Ё"}));
      // After the last line Pos equals the total byte count.
      EXPECT_EQ(reader.Pos(), static_cast<int64_t>(bytes.size()));
    }
  }
}

TEST(TextReader, ReaderPosAndPosRestoreEveryLineStart) {
  const TLines lines = {"первая строка", "", "\U0001F600 вторая", "третья", "x"};
  struct TCase {
    int codePage;
    std::string bom;
  };
  // The UTF-16 case asks for little-endian but carries a big-endian mark, which wins. The CP_ACP
  // case has no mark and is resolved to a concrete page.
  const TCase cases[] = {{CP_UTF8, kUtf8Bom}, {CP_UTF16LE, kUtf16BeBom}, {CP_ACP, ""}};
  for (const TCase& c : cases) {
    std::string text;
    for (const std::string& l : lines)
      text += l + "\r\n";
    const int writeCodePage = c.bom == kUtf16BeBom ? CP_UTF16BE : ResolveCodePage(c.codePage);
    // The emoji has no form in the ANSI page and comes back as "?", so that line differs there.
    const std::string line2 = c.codePage == CP_ACP ? "? вторая" : lines[2];
    // Six lines: the five written plus the empty line after the final CRLF.
    const TLines expected = {lines[0], lines[1], line2, lines[3], lines[4], ""};
    const std::string bytes = c.bom + FromUtf8(text, writeCodePage);
    for (int bufSize : {5, 8, 1024}) {
      TTextReader reader(NewStream(bytes), bufSize, true, c.codePage);
      std::vector<TReaderPos> readerPositions;
      std::vector<int64_t> positions;
      std::string line;
      // A position is recorded before each ReadLine and once more after the call that returns
      // false, hence expected.size() + 1.
      do {
        readerPositions.push_back(reader.ReaderPos());
        positions.push_back(reader.Pos());
      } while (reader.ReadLine(line));
      ASSERT_EQ(positions.size(), expected.size() + 1);
      EXPECT_EQ(positions.back(), static_cast<int64_t>(bytes.size()));
      for (size_t i = 0; i < expected.size(); ++i) {
        const TLines rest(expected.begin() + static_cast<std::ptrdiff_t>(i), expected.end());
        // Restoring the position before line i, by ReaderPos or by Pos, must replay exactly the
        // lines from i to the end.
        reader.SetReaderPos(readerPositions[i]);
        EXPECT_EQ(reader.Pos(), positions[i]);
        EXPECT_EQ(AllLines(reader), rest) << c.codePage << " buffer " << bufSize << " line " << i;
        reader.SetPos(positions[i]);
        EXPECT_EQ(AllLines(reader), rest) << c.codePage << " buffer " << bufSize << " line " << i;
      }
      reader.SetReaderPos(readerPositions.back());
      EXPECT_TRUE(reader.Eof());
      // Restoring the position taken at the end must leave the reader at Eof, with a ReaderPos
      // whose Reserved field is 0.
      EXPECT_EQ(reader.ReaderPos().Reserved, 0);
      EXPECT_EQ(reader.CodePage(), c.bom == kUtf16BeBom ? CP_UTF16BE : ResolveCodePage(c.codePage));
    }
  }
}

// -------------------------------------------------------------------------------------------------
// Ownership and failures

class TWatchedStream : public TMemoryStream {
public:
  // Sets the caller's flag when destroyed, which shows whether the reader freed the stream.
  explicit TWatchedStream(bool& aDestroyed) : FDestroyed(aDestroyed) {}
  ~TWatchedStream() override { FDestroyed = true; }

private:
  bool& FDestroyed;
};

TEST(TextReader, FreesOnlyAnOwnedStreamAlsoWhenCreationFails) {
  bool destroyed = false;
  {
    // Owned with nothing to read: the reader is at Eof at once and frees the stream at the end of
    // the block.
    TTextReader reader(new TWatchedStream(destroyed), 16, true, CP_UTF8);
    EXPECT_TRUE(reader.Eof());
  }
  EXPECT_TRUE(destroyed);

  destroyed = false;
  // This stream lives on the stack and is later given to a reader with ownership off.
  TWatchedStream own(destroyed);
  own.WriteBuffer("x", 1);
  own.SetPosition(0);
  // An unknown code page makes the constructor throw EConvertError, and the owned stream is still
  // destroyed.
  EXPECT_THROW(TTextReader(new TWatchedStream(destroyed), 16, true, 99999), EConvertError);
  EXPECT_TRUE(destroyed);
  destroyed = false;
  // A null stream is an assertion failure, not a crash.
  EXPECT_THROW(TTextReader(nullptr, 16, true, CP_UTF8), EAssertionFailed);
  destroyed = false;
  { TTextReader reader(&own, 16, false, CP_UTF8); }
  EXPECT_FALSE(destroyed);
}

// -------------------------------------------------------------------------------------------------
// String helpers

TEST(StringHelpers, SplitAtFirstTrimsButKeepsAOneCharacterSeparator) {
  struct TCase {
    std::string text, separator, head, tail;
  };
  // The tab cases show that blanks are trimmed except for the separator character itself: the tail
  // keeps its tabs. A longer separator such as "=>" goes entirely. An empty separator or one that
  // is not found leaves the trimmed text in head and an empty tail.
  const TCase cases[] = {
      {"  Имя : значение : ещё \r\n", ":", "Имя", "значение : ещё"},
      {"name \t\tvalue\t", "\t", "name", "\tvalue\t"},
      {"\tname\t", "\t", "", "name\t"},
      {" no separator ", ",", "no separator", ""},
      {" a=>b ", "=>", "a", "b"},
      {" a ", "", "a", ""},
      {"", ",", "", ""},
  };
  for (const TCase& c : cases) {
    // Both outputs start stale, which shows SplitAtFirst always assigns both.
    std::string head = "stale", tail = "stale";
    SplitAtFirst(c.text, c.separator, head, tail);
    EXPECT_EQ(head, c.head) << c.text;
    EXPECT_EQ(tail, c.tail) << c.text;
  }
  // With no extra characters given, every byte up to \x1F is trimmed as a blank, while \x7F stays.
  EXPECT_EQ(TrimBlanksOrChar("\x01 \x1F"
                             "Ж \x7F",
                             ""),
            "Ж \x7F");
}

// The index counts characters from 1: 2 starts at "о", 5 at "5", 6 is past the five characters and
// gives "", and 0 gives the whole text.
TEST(StringHelpers, CopyFromIndexAndReplaceCountCharacters) {
  EXPECT_EQ(CopyFromIndex("Дом 5", 2), "ом 5");
  EXPECT_EQ(CopyFromIndex("Дом 5", 5), "5");
  EXPECT_EQ(CopyFromIndex("Дом 5", 6), "");
  EXPECT_EQ(CopyFromIndex("Дом 5", 0), "Дом 5");

  struct TCase {
    std::string text, chars, replacement;
    int maxLength;
    std::string result;
  };
  // Each character from the set is replaced by the replacement, which may be empty or longer. A
  // maxLength above 0 then cuts the result to that many characters: "Ёлка?" becomes "*лка*", then
  // "*лк".
  const TCase cases[] = {
      {"a/b\\c:d", "/\\:", "_", 0, "a_b_c_d"},
      {"a/b", "/", "", 0, "ab"},
      {"a/b", "/", "--", 0, "a--b"},
      {"Дом №5/1", "№/", "N", 0, "Дом N5N1"},
      {"Ёлка?", "ЁЖ?", "*", 3, "*лк"},
      {"abc", "", "_", 2, "ab"},
      {"abc", "b", "Ж", 0, "aЖc"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ReplaceChars(c.text, c.chars, c.replacement, c.maxLength), c.result) << c.text;
}

} // namespace
