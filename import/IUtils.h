#pragma once
// Buffered line reader over a file or stream and the text helpers that split and unquote MIF and MID text.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/ExceptionUtils.h"
#include "platform/rtl/Classes.h"

class TTextReader;

// Format error in MIF or MID text.
QEL_DECLARE_EXCEPTION(EMifMidError, ENonDideveException);

// The longest line of a MIF or MID file, in bytes of its text; a MID row that goes on over several
// lines is held to it as a whole.
constexpr size_t kMifMidMaxLineSize = 256 * 1024;

// Reads a text file or a caller's stream line by line, counting the lines.
class TStringFile : public TObject {
public:
  // Opens aFileName for reading, others denied writing; the reader owns the file.
  TStringFile(const std::string& aFileName, int aCodePage, int aBuffSize);
  // Reads aFileStream from its position; the stream stays the caller's.
  TStringFile(TStream* aFileStream, int aCodePage, int aBuffSize);
  ~TStringFile() override;

  // The next line without its break (CR, LF, CR LF or LF CR). A line longer than kMifMidMaxLineSize
  // raises EMifMidError naming its number and the file's kind.
  std::string ReadString();
  void SkipString();
  bool Eof() const;

  // 1 before the first line is read, then one more per line read.
  int LineNo() const { return FLineNo; }
  int CodePage() const { return FCodePage; }
  // What the messages call the file: "MIF", "MID".
  void SetFileKind(std::string aValue) { FFileKind = std::move(aValue); }
  // Whether the text is decoded with the OEM code page; False means the ANSI code page.
  bool ConvertOemToChar() const;
  void SetConvertOemToChar(bool aValue);

private:
  std::unique_ptr<TStream> FOwnedStream;
  TStream* FStream;
  std::unique_ptr<TTextReader> FParser;
  int FLineNo = 1;
  std::string FFileKind = "MIF/MID";
  int FCodePage;
  int FBuffSize;

  void OpenParser();
};

// aText without characters of codes 0..32 at both ends; a one-character aDelimiter is never removed.
std::string TrimExceptDelimiter(std::string_view aText, std::string_view aDelimiter);
// The parts between the occurrences of aDelimiter, each trimmed as by TrimExceptDelimiter; n delimiters
// give n + 1 parts.
void SplitString(std::string_view aText, std::string_view aDelimiter, std::vector<std::string>& aList);
// The trimmed parts before and after the first aDelimiter; without one, the trimmed text and an empty rest.
void SplitPair(std::string_view aText, std::string_view aDelimiter, std::string& aFirst, std::string& aRest);
// Whether the trimmed text begins with aKeyword, ignoring case; aRest is what follows it, trimmed.
bool StartsWithKeyword(std::string_view aText, std::string_view aKeyword, std::string& aRest);
// The trimmed text without its enclosing anOpen and aClose characters; raises EMifMidError otherwise.
std::string StripQuotes(std::string_view aText, char32_t anOpen, char32_t aClose);
// The trimmed text without its first and last characters; raises EMifMidError below two characters.
std::string DeflateString(std::string_view aText);
// Takes the double-quoted value at the start of aText (quotes kept, inner doubled quotes as written) and
// the text after the following aDelimiter.
void ExtractQuotedValue(std::string_view aText, std::string_view aDelimiter, std::string& aValue,
                        std::string& aRest);

// Takes double-quoted values one after another from one text trimmed as by TrimExceptDelimiter, as
// ExtractQuotedValue takes them, from an index of the text's quotes made once: the values of a row are
// taken without copying the rest of the row or searching it again for each value. A text that grows, or
// changes from some place on, is indexed again from that place only (Reindex).
class TQuotedValueReader {
public:
  // How the closing quote of a value part was found: ckOddCount, the first quote before the delimiter
  // with an odd count of quotes from the part's start (what follows it cannot change that);
  // ckFirstBeforeDelimiter, the first quote before the delimiter, the list searched first having none;
  // ckLastQuote and ckEnd, the last quote or the end of the text, no quote standing before the delimiter.
  enum TClosingKind { ckOddCount, ckFirstBeforeDelimiter, ckLastQuote, ckEnd };

  // aText and aDelimiter must outlive the reader.
  TQuotedValueReader(std::string_view aText, std::string_view aDelimiter);
  // The text is now aText, the same as before up to aFrom: the quotes from there on are indexed again.
  void Reindex(std::string_view aText, size_t aFrom);
  // The value that begins (after blanks) at aStart into aValue; returns where the text after its
  // delimiter begins (after blanks), the text's size when nothing follows the value.
  size_t Extract(size_t aStart, std::string& aValue) const;
  // The closing quote of a value part that begins at aPos, with how it was found; for ckOddCount and
  // ckFirstBeforeDelimiter, aList is the list of quotes before the delimiter that was searched first
  // (0 or 1) and aFrom the index of the first quote at or after aPos.
  size_t Closing(size_t aPos, TClosingKind& aKind, int& aList, size_t& aFrom) const;
  // With a delimiter of quotes only, a part that begins with a run of quotes: each quote of the run with
  // the delimiter after it closes the part and the quote after that doubles it, so the part goes on. How
  // many such doubled quotes the run holds from aPos on (0 for any other part): they are taken at once,
  // not one closing at a time.
  size_t DoubledQuotes(size_t aPos) const;
  size_t QuoteCount() const { return FQuotes.size(); }
  // Whether a list of quotes before the delimiter names a quote of index anIndex or above.
  bool ListReaches(int aList, size_t anIndex) const {
    return !FClosings[aList].empty() && FClosings[aList].back() >= anIndex;
  }
  size_t SkipBlanks(size_t aPos) const;

private:
  std::string_view FText;
  std::string_view FDelimiter;
  bool FQuotesOnly;
  std::vector<size_t> FQuotes; // positions of the double quotes
  // Indexes into FQuotes of the quotes followed by the delimiter, by the parity of the index.
  std::vector<size_t> FClosings[2];

  void IndexFrom(size_t aPos);
  size_t Closing(size_t aPos) const;
};
// Non-overlapping occurrences of aPart in aText; 0 for an empty aPart.
int CountOccurrences(std::string_view aPart, std::string_view aText);
