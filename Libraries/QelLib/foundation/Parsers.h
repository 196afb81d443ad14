#pragma once
// Buffered text reader over a byte stream in any code page, and the split and trim helpers for texts of
// the form name, separator, value.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

// Place of a text reader: the stream offset at which its buffer starts and the index of the current
// character among the characters decoded from that buffer.
struct TReaderPos {
  int64_t BufferPos = 0;
  int CharIndex = 0;
  int Reserved = 0; // always 0
};

// Reads characters and lines from a stream through one fixed-size byte buffer, so that a large text file
// is never loaded whole. Characters are code points; lines are UTF-8.
class TTextReader : public TObject {
public:
  // Reads from aStream's current position through a buffer of aBufSize bytes (taken within 4 B..1 MiB).
  // aCodePage: 0 the ANSI code page (1251), 1 the OEM code page (866), 65001 UTF-8, 1200 / 1201 UTF-16 little
  // / big endian, or any other code page number. At the start position a UTF-8 byte-order mark is skipped for
  // 65001, and FF FE or FE FF for 1200 and 1201, choosing the byte order. A byte sequence that does not
  // decode is read as U+FFFD; a character cut at the end of the text is dropped. With anOwnedStream the
  // reader frees aStream, also when the constructor raises. Raises EConvertError for an unknown code page.
  TTextReader(TStream* aStream, int aBufSize, bool anOwnedStream, int aCodePage);
  ~TTextReader() override;

  // False at the end; else the current character, and the reader moves on.
  bool ReadChar(char32_t& aChar);
  // The current character (0 at the end), and the reader moves on.
  char32_t ReadChar();
  // The characters up to the next line break, which is consumed: CR, LF, CR LF or LF CR (CR CR and
  // LF LF are two breaks). Empty at the end.
  std::string ReadLine();
  // True with the next line while there is one: a text with n line breaks gives n + 1 lines, the last
  // one empty when the text ends with a break; an empty text gives one empty line.
  bool ReadLine(std::string& aLine);
  // ReadLine() held to aMaxSize bytes: False once the line passes them (aLine then holds its start, and
  // the reader stands within the line).
  bool ReadLineWithin(std::string& aLine, size_t aMaxSize);
  // All lines of aStream from its position (a text ending with a break gives no last empty line).
  static void ReadLines(TStream& aStream, std::vector<std::string>& aLines, int aCodePage);

  // No current character is left.
  bool Eof() const { return FEof; }
  // Byte offset in the stream of the current character (at the end: the offset after the last byte).
  int64_t Pos() const;
  // Moves to the character that starts at stream offset aValue; at the start position the byte-order
  // mark is skipped again.
  void SetPos(int64_t aValue);
  TReaderPos ReaderPos() const;
  void SetReaderPos(const TReaderPos& aValue);
  // The code page in use, after a byte-order mark has chosen the UTF-16 byte order.
  int CodePage() const { return FCodePage; }

private:
  TStream* FStream;
  std::unique_ptr<TStream> FOwnedStream;
  int64_t FStartPos;
  int FCodePage;
  int64_t FBufferPos = 0;   // stream offset of FReadedBytes[0]
  std::string FReadedBytes; // the buffer
  size_t FReadedSize = 0;   // filled bytes
  size_t FDecodedSize = 0;  // filled bytes decoded; the rest is a character cut at the end
  std::u32string FDecodedChars;
  std::vector<uint32_t> FDecodedOffsets; // buffer offset of every decoded character
  size_t FDecodedNext = 0;
  bool FEof = false;
  bool FLastLineReaded = false;

  void SkipPreamble();
  void Advance();
  void Fill();
  void RefillBuffer();
  bool ReadLineTo(std::string& aLine, size_t aMaxSize);
};

// The characters of aText from the 1-based anIndex to the end; empty when anIndex is past the end, the
// whole text when it is below 1.
std::string CopyFromIndex(std::string_view aText, int anIndex);
// aText without characters of codes 0..32 at both ends; a one-character aSeparator is never removed
// (trimming stops at it).
std::string TrimBlanksOrChar(std::string_view aText, std::string_view aSeparator);
// When aSeparator occurs in aText, the texts before and after its first occurrence; otherwise the whole
// text and an empty tail. Both are trimmed by TrimBlanksOrChar.
void SplitAtFirst(std::string_view aText, std::string_view aSeparator, std::string& aHead,
                  std::string& aTail);
// aText with every character that occurs in aChars replaced by aReplacement (which may be empty or
// longer); cut to aMaxLength characters when aMaxLength is above 0.
std::string ReplaceChars(std::string_view aText, std::string_view aChars, std::string_view aReplacement,
                         int aMaxLength);
