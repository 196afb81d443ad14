/*
 * TTextReader keeps one byte buffer over its stream. It decodes the whole characters in that
 * buffer into code points and records each character's offset within the buffer. The bytes of a
 * character cut off at the end of the buffer are moved to the front before the next read.
 * FBufferPos, FDecodedOffsets and FDecodedNext together give the stream offset of the current
 * character, which Pos, SetPos and ReaderPos use. Line reading scans the decoded characters for CR
 * and LF and appends each run as UTF-8. The free functions trim and split texts of the form name,
 * separator, value, and replace whole UTF-8 characters.
 */
#include "Libraries/QelLib/foundation/Parsers.h"

#include <algorithm>
#include <cstring>

#include "platform/text/CodePages.h"

namespace {

// The longest character of the code pages in use takes 4 bytes; a smaller buffer could hold nothing but
// a cut character and never move on.
constexpr int kMinBufSize = 4;
// Decoding keeps about twenty bytes per buffer byte; a buffer as large as a whole file, as callers may
// ask for, is held at this size.
constexpr int kMaxBufSize = 1 << 20;
// ReadLines reads whole streams in one pass, so it uses a 100 KB buffer whatever the caller's
// reader would use.
constexpr int kReadLinesBufSize = 102400;
constexpr char32_t kCR = 13;
constexpr char32_t kLF = 10;

bool IsBreak(char32_t aChar) {
  return aChar == kCR || aChar == kLF;
}

// Byte length of the UTF-8 character that starts at aText[anIndex].
size_t CharLength(std::string_view aText, size_t anIndex) {
  // Counts the byte at anIndex plus the continuation bytes (10xxxxxx) after it, so the length is
  // at least 1 and loops over the text always move on.
  size_t end = anIndex + 1;
  while (end < aText.size() && (static_cast<unsigned char>(aText[end]) & 0xC0) == 0x80)
    ++end;
  return end - anIndex;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TTextReader

TTextReader::TTextReader(TStream* aStream, int aBufSize, bool anOwnedStream, int aCodePage)
    : FStream(aStream), FOwnedStream(anOwnedStream ? aStream : nullptr), FStartPos(0),
      FCodePage(ResolveCodePage(aCodePage)) {
  QEL_ASSERT(aStream != nullptr, "TTextReader: stream is nil");
  FStartPos = FStream->Position();
  FBufferPos = FStartPos;
  FReadedBytes.resize(static_cast<size_t>(std::clamp(aBufSize, kMinBufSize, kMaxBufSize)));
  // An unknown code page fails here, also on an empty stream.
  DecodeChars(std::string_view(), FCodePage, true, FDecodedChars, FDecodedOffsets);
  SkipPreamble();
  // After Fill there is either a current character or FEof is set, which is the state every
  // reading method assumes.
  Fill();
}

TTextReader::~TTextReader() = default;

void TTextReader::SkipPreamble() {
  uint8_t mark[3] = {};
  if (FCodePage == CP_UTF8) {
    // When the stream is shorter or the bytes are no mark, control falls through to the rewind at
    // the end, so no byte is lost.
    if (FStream->Read(mark, 3) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
      FBufferPos = FStartPos + 3;
      return;
    }
  } else if (FCodePage == CP_UTF16LE || FCodePage == CP_UTF16BE) {
    if (FStream->Read(mark, 2) == 2) {
      if (mark[0] == 0xFF && mark[1] == 0xFE) {
        FCodePage = CP_UTF16LE;
        FBufferPos = FStartPos + 2;
        return;
      }
      if (mark[0] == 0xFE && mark[1] == 0xFF) {
        FCodePage = CP_UTF16BE;
        FBufferPos = FStartPos + 2;
        return;
      }
    }
  } else {
    // Other code pages have no mark and nothing was read, so there is nothing to rewind.
    return;
  }
  FStream->SetPosition(FStartPos);
  FBufferPos = FStartPos;
}

void TTextReader::RefillBuffer() {
  // Carried bytes are the start of a character cut off at the end of the last decode. Example: an
  // 8-byte buffer, full, with 6 bytes decoded carries 2 bytes to the front, reads 6 new bytes
  // after them, and FBufferPos moves on by 6.
  const size_t carried = FReadedSize - FDecodedSize;
  if (carried > 0 && FDecodedSize > 0)
    std::memmove(FReadedBytes.data(), FReadedBytes.data() + FDecodedSize, carried);
  // Moving on by the decoded bytes only keeps FBufferPos at the stream offset of FReadedBytes[0]
  // after the move.
  FBufferPos += static_cast<int64_t>(FDecodedSize);
  FDecodedChars.clear();
  FDecodedOffsets.clear();
  FDecodedNext = 0;
  FDecodedSize = 0;
  const int64_t read =
      FStream->Read(FReadedBytes.data() + carried, static_cast<int64_t>(FReadedBytes.size() - carried));
  FReadedSize = carried + static_cast<size_t>(std::max<int64_t>(read, 0));
  // Once the stream gives nothing more, the reader is at the end: a character cut at the end of the text
  // is no character and is dropped.
  if (read <= 0) {
    FEof = true;
    return;
  }
  // Decoding is not final here, so DecodeChars can stop before an incomplete sequence at the end;
  // the size it returns marks where the carried bytes start.
  FDecodedSize = DecodeChars(std::string_view(FReadedBytes.data(), FReadedSize), FCodePage, false,
                             FDecodedChars, FDecodedOffsets);
}

void TTextReader::Fill() {
  // A refill can bring bytes but no whole character yet, only the start of one; reading again adds
  // the rest.
  do {
    RefillBuffer();
  } while (!FEof && FDecodedChars.empty());
}

void TTextReader::Advance() {
  if (FEof) return;
  // Stepping past the last decoded character loads the next buffer.
  if (++FDecodedNext < FDecodedChars.size()) return;
  Fill();
}

bool TTextReader::ReadChar(char32_t& aChar) {
  if (FEof) return false;
  aChar = FDecodedChars[FDecodedNext];
  Advance();
  return true;
}

char32_t TTextReader::ReadChar() {
  char32_t c = 0;
  ReadChar(c);
  return c;
}

// The line is taken a decoded buffer at a time: it passes aMaxSize by less than one buffer's text.
bool TTextReader::ReadLineTo(std::string& aLine, size_t aMaxSize) {
  aLine.clear();
  while (!FEof) {
    const size_t count = FDecodedChars.size();
    size_t i = FDecodedNext;
    while (i < count && !IsBreak(FDecodedChars[i]))
      ++i;
    AppendUtf8(aLine, std::u32string_view(FDecodedChars).substr(FDecodedNext, i - FDecodedNext));
    const bool broken = i < count;
    if (broken) {
      FDecodedNext = i;
    } else {
      // Setting the index to the last character and calling Advance loads the next buffer through
      // the usual path, or sets FEof.
      FDecodedNext = count - 1;
      Advance();
    }
    // Checked once per buffer's chunk, so the line can pass aMaxSize by up to one buffer's text;
    // aLine keeps what was read.
    if (aLine.size() > aMaxSize) return false;
    if (broken) break;
  }
  // A last line that ends at the end of the text, without a break, is marked as given, so
  // ReadLine(std::string&) adds no extra empty line.
  if (FEof) {
    FLastLineReaded = true;
    return true;
  }
  const char32_t lineBreak = FDecodedChars[FDecodedNext];
  Advance();
  // LF after CR, or CR after LF, belongs to the same break; the same character again starts a new
  // break. Example: "a CR LF CR LF b" gives "a", "" and "b".
  if (!FEof && IsBreak(FDecodedChars[FDecodedNext]) && FDecodedChars[FDecodedNext] != lineBreak) Advance();
  return true;
}

std::string TTextReader::ReadLine() {
  std::string line;
  ReadLineTo(line, std::string::npos);
  return line;
}

bool TTextReader::ReadLineWithin(std::string& aLine, size_t aMaxSize) { return ReadLineTo(aLine, aMaxSize); }

bool TTextReader::ReadLine(std::string& aLine) {
  if (!FEof) {
    ReadLineTo(aLine, std::string::npos);
    return true;
  }
  aLine.clear();
  // At the end one more empty line is given, unless the last line already reached the end without
  // a break. Example: "a\n" gives "a" and then ""; "a" gives only "a".
  if (FLastLineReaded) return false;
  FLastLineReaded = true;
  return true;
}

void TTextReader::ReadLines(TStream& aStream, std::vector<std::string>& aLines, int aCodePage) {
  TTextReader reader(&aStream, kReadLinesBufSize, false, aCodePage);
  aLines.clear();
  // The loop stops on Eof, so a text ending with a break gives no last empty line, unlike
  // ReadLine(std::string&).
  while (!reader.Eof())
    aLines.push_back(reader.ReadLine());
}

int64_t TTextReader::Pos() const {
  // At the end FReadedSize still counts a dropped cut character, so the position is past every
  // byte read.
  if (FEof) return FBufferPos + static_cast<int64_t>(FReadedSize);
  return FBufferPos + FDecodedOffsets[FDecodedNext];
}

void TTextReader::SetPos(int64_t aValue) {
  FStream->SetPosition(aValue);
  FBufferPos = aValue;
  FReadedSize = 0;
  FDecodedSize = 0;
  FDecodedChars.clear();
  FDecodedOffsets.clear();
  FDecodedNext = 0;
  FEof = false;
  FLastLineReaded = false;
  // Only the start position can hold a byte-order mark, and the stream already stands there for
  // SkipPreamble to read.
  if (aValue == FStartPos) SkipPreamble();
  Fill();
}

TReaderPos TTextReader::ReaderPos() const {
  TReaderPos result;
  result.BufferPos = FBufferPos;
  result.CharIndex = static_cast<int>(FDecodedNext);
  return result;
}

void TTextReader::SetReaderPos(const TReaderPos& aValue) {
  QEL_ASSERT(aValue.CharIndex >= 0, "TTextReader: negative character index");
  SetPos(aValue.BufferPos);
  const auto index = static_cast<size_t>(aValue.CharIndex);
  // With the same buffer size the same bytes decode the same way, so the saved index points
  // straight into the new buffer.
  if (index < FDecodedChars.size()) {
    FDecodedNext = index;
    return;
  }
  // Only a place taken with another buffer size lies beyond this buffer.
  for (size_t i = 0; i < index && !FEof; ++i)
    Advance();
}

// ---------------------------------------------------------------------------------------------------------
// String helpers

std::string CopyFromIndex(std::string_view aText, int anIndex) {
  // Indices of 1 and below all give the whole text.
  if (anIndex <= 1) return std::string(aText);
  // Skips the bytes of the first anIndex - 1 characters. Example: "aßc" with index 3 skips "aß", 3
  // bytes, and gives "c".
  return std::string(aText.substr(Utf8Left(aText, static_cast<size_t>(anIndex - 1)).size()));
}

std::string TrimBlanksOrChar(std::string_view aText, std::string_view aSeparator) {
  // Only a one-byte separator is protected. Example: with separator "\t", the text "\tx\t" comes
  // back unchanged.
  const int kept = aSeparator.size() == 1 ? static_cast<unsigned char>(aSeparator[0]) : -1;
  auto removable = [kept](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code <= 32 && code != kept;
  };
  size_t first = 0;
  size_t last = aText.size();
  while (first < last && removable(aText[first]))
    ++first;
  while (last > first && removable(aText[last - 1]))
    --last;
  return std::string(aText.substr(first, last - first));
}

void SplitAtFirst(std::string_view aText, std::string_view aSeparator, std::string& aHead,
                  std::string& aTail) {
  // An empty separator counts as not found, so the whole trimmed text becomes the head.
  const size_t at = aSeparator.empty() ? std::string_view::npos : aText.find(aSeparator);
  if (at == std::string_view::npos) {
    aHead = TrimBlanksOrChar(aText, aSeparator);
    aTail.clear();
    return;
  }
  aHead = TrimBlanksOrChar(aText.substr(0, at), aSeparator);
  aTail = TrimBlanksOrChar(aText.substr(at + aSeparator.size()), aSeparator);
}

std::string ReplaceChars(std::string_view aText, std::string_view aChars, std::string_view aReplacement,
                         int aMaxLength) {
  std::string result;
  result.reserve(aText.size());
  for (size_t i = 0; i < aText.size();) {
    // Steps over whole UTF-8 sequences, so a multi-byte character is looked up in aChars as one
    // unit.
    const size_t length = CharLength(aText, i);
    const std::string_view c = aText.substr(i, length);
    if (aChars.find(c) != std::string_view::npos)
      result.append(aReplacement);
    else
      result.append(c);
    i += length;
  }
  // Cuts after replacing, counting characters of the result, so replacement text counts toward
  // aMaxLength.
  if (aMaxLength > 0) result.resize(Utf8Left(result, static_cast<size_t>(aMaxLength)).size());
  return result;
}
