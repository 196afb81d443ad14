/*
 * Text helpers for reading MIF and MID files: TStringFile hands out the lines of a stream decoded
 * in a code page, and the split, trim, keyword and quote functions take those lines apart.
 * TQuotedValueReader indexes every double quote of a line once, noting which ones are followed by
 * the delimiter, so Extract can find where each quoted value of a row ends without rescanning.
 * Reindex updates that index after the text has changed from a given position on. Format errors in
 * a line are raised as EMifMidError.
 */
#include "import/IUtils.h"

#include <algorithm>

#include "Libraries/QelLib/foundation/Parsers.h"
#include "platform/rtl/TextCase.h"

namespace {

std::string TrimBlanks(std::string_view aText) {
  size_t b = 0;
  size_t e = aText.size();
  // Bytes up to 32 (control characters and the space) are blanks; every byte of a multibyte UTF-8
  // character is above 127, so none is ever trimmed.
  while (b < e && static_cast<unsigned char>(aText[b]) <= 32)
    ++b;
  while (e > b && static_cast<unsigned char>(aText[e - 1]) <= 32)
    --e;
  return std::string(aText.substr(b, e - b));
}

// Byte length of the UTF-8 character that starts with aLead.
size_t Utf8Length(unsigned char aLead) {
  if (aLead < 0x80) return 1;
  if ((aLead & 0xE0) == 0xC0) return 2;
  if ((aLead & 0xF0) == 0xE0) return 3;
  if ((aLead & 0xF8) == 0xF0) return 4;
  // A continuation byte or an invalid lead byte counts as one byte, so a scan always moves
  // forward.
  return 1;
}

// Splits aText into its UTF-8 characters' byte ranges: offset of every character start.
std::vector<size_t> CharStarts(std::string_view aText) {
  std::vector<size_t> starts;
  // A truncated last character still gets its start; the step past it may overshoot the size,
  // which simply ends the loop.
  for (size_t i = 0; i < aText.size(); i += Utf8Length(static_cast<unsigned char>(aText[i])))
    starts.push_back(i);
  return starts;
}

std::string Utf8Of(char32_t aChar) {
  std::string s;
  // Example: U+00AB takes the two-byte branch and gives C2 AB.
  if (aChar < 0x80) {
    s += static_cast<char>(aChar);
  } else if (aChar < 0x800) {
    s += static_cast<char>(0xC0 | (aChar >> 6));
    s += static_cast<char>(0x80 | (aChar & 0x3F));
  } else if (aChar < 0x10000) {
    s += static_cast<char>(0xE0 | (aChar >> 12));
    s += static_cast<char>(0x80 | ((aChar >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (aChar & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (aChar >> 18));
    s += static_cast<char>(0x80 | ((aChar >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((aChar >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (aChar & 0x3F));
  }
  return s;
}

} // namespace

// Opens the file for reading while denying others write access, and owns that stream.
TStringFile::TStringFile(const std::string& aFileName, int aCodePage, int aBuffSize)
    : FOwnedStream(std::make_unique<TFileStream>(aFileName, fmOpenRead | fmShareDenyWrite)),
      FStream(FOwnedStream.get()), FCodePage(aCodePage), FBuffSize(aBuffSize) {
  OpenParser();
}

// This stream is borrowed, not owned, so it must outlive the object.
TStringFile::TStringFile(TStream* aFileStream, int aCodePage, int aBuffSize)
    : FStream(aFileStream), FCodePage(aCodePage), FBuffSize(aBuffSize) {
  OpenParser();
}

TStringFile::~TStringFile() = default;

void TStringFile::OpenParser() {
  FParser = std::make_unique<TTextReader>(FStream, FBuffSize, false, FCodePage);
}

std::string TStringFile::ReadString() {
  std::string line;
  // FLineNo is incremented only after a line has been read within kMifMidMaxLineSize.
  if (!FParser->ReadLineWithin(line, kMifMidMaxLineSize))
    throw EMifMidError(Format("Строка %d файла %s длиннее %d байт",
                              {FLineNo, FFileKind, static_cast<long long>(kMifMidMaxLineSize)}));
  ++FLineNo;
  return line;
}

void TStringFile::SkipString() {
  // Goes through ReadString, so skipped lines are counted and held to the same length limit.
  ReadString();
}

bool TStringFile::Eof() const {
  return FParser->Eof();
}

bool TStringFile::ConvertOemToChar() const {
  // True only for code page 1; a reader opened on 866 or 65001 reports false.
  return FCodePage == 1;
}

void TStringFile::SetConvertOemToChar(bool aValue) {
  // Switching off sets code page 0, not the page the file was opened with.
  const int codePage = aValue ? 1 : 0;
  // When the page is unchanged, the reader and its read-ahead are kept.
  if (codePage == FCodePage) return;
  // The reader decodes a buffer ahead: continue from the byte of the next character.
  const int64_t pos = FParser->Pos();
  // The old reader is destroyed before the stream is moved back to the byte of its next character
  // and a new reader is opened there.
  FParser.reset();
  FStream->SetPosition(pos);
  FCodePage = codePage;
  OpenParser();
}

std::string TrimExceptDelimiter(std::string_view aText, std::string_view aDelimiter) {
  return TrimBlanksOrChar(aText, aDelimiter);
}

void SplitString(std::string_view aText, std::string_view aDelimiter, std::vector<std::string>& aList) {
  aList.clear();
  // An empty delimiter cannot be searched for, so the whole text becomes one field.
  if (aDelimiter.empty()) {
    aList.push_back(TrimExceptDelimiter(aText, aDelimiter));
    return;
  }
  size_t start = 0;
  for (;;) {
    // Each field is trimmed; with "," the text "a, b,,c" gives a, b, an empty field and c, and a
    // trailing delimiter gives a last empty field.
    const size_t at = aText.find(aDelimiter, start);
    if (at == std::string_view::npos) {
      aList.push_back(TrimExceptDelimiter(aText.substr(start), aDelimiter));
      return;
    }
    aList.push_back(TrimExceptDelimiter(aText.substr(start, at - start), aDelimiter));
    start = at + aDelimiter.size();
  }
}

void SplitPair(std::string_view aText, std::string_view aDelimiter, std::string& aFirst, std::string& aRest) {
  SplitAtFirst(aText, aDelimiter, aFirst, aRest);
}

bool StartsWithKeyword(std::string_view aText, std::string_view aKeyword, std::string& aRest) {
  const std::string s = TrimBlanks(aText);
  // The keyword is compared, ignoring case, with the start of the trimmed text: "  Pen (1,2,0)"
  // with "pen" leaves "(1,2,0)". The keyword need not end at a word break, so "Penx" matches too.
  if (s.size() < aKeyword.size() || !SameText(std::string_view(s).substr(0, aKeyword.size()), aKeyword)) {
    // On failure aRest is emptied, so it never keeps an earlier value.
    aRest.clear();
    return false;
  }
  aRest = TrimBlanks(std::string_view(s).substr(aKeyword.size()));
  return true;
}

std::string StripQuotes(std::string_view aText, char32_t anOpen, char32_t aClose) {
  const std::string s = TrimBlanks(aText);
  const std::vector<size_t> starts = CharStarts(s);
  // An empty text or a single character cannot hold both quotes, so it is reported as unquoted.
  if (starts.size() > 1) {
    const std::string open = Utf8Of(anOpen);
    const std::string close = Utf8Of(aClose);
    // The text must start with the open character, and its last character must be exactly the
    // close one: "«abc»" gives "abc".
    if (s.compare(0, open.size(), open) == 0 && s.size() - starts.back() == close.size() &&
        s.compare(starts.back(), close.size(), close) == 0)
      return s.substr(open.size(), starts.back() - open.size());
    // Two or more characters without that pair raise the missing-quote error.
    throw EMifMidError("Строка не имеет соответсвующей кавычки");
  }
  throw EMifMidError("Строка не заключена в кавычки");
}

std::string DeflateString(std::string_view aText) {
  const std::string s = TrimBlanks(aText);
  const std::vector<size_t> starts = CharStarts(s);
  if (starts.size() < 2) throw EMifMidError("Internal error in IUtils.DeflateString");
  // Drops the first and last characters of the trimmed text, whatever they are: "(1 2)" gives "1
  // 2", and "()" gives an empty text.
  return s.substr(starts[1], starts.back() - starts[1]);
}

void ExtractQuotedValue(std::string_view aText, std::string_view aDelimiter, std::string& aValue,
                        std::string& aRest) {
  const std::string s = TrimExceptDelimiter(aText, aDelimiter);
  const TQuotedValueReader reader(s, aDelimiter);
  // aRest is the text after the value, its delimiter and the blanks that follow; it is empty when
  // the value ends the text.
  aRest = s.substr(reader.Extract(0, aValue));
}

TQuotedValueReader::TQuotedValueReader(std::string_view aText, std::string_view aDelimiter)
    : FText(aText), FDelimiter(aDelimiter),
      FQuotesOnly(!aDelimiter.empty() && aDelimiter.find_first_not_of('"') == std::string_view::npos) {
  IndexFrom(0);
}

void TQuotedValueReader::IndexFrom(size_t aPos) {
  // Each quote is given its index in FQuotes. A quote followed by the delimiter is also listed in
  // FClosings under the parity of that index, so each list stays ascending.
  for (size_t at = FText.find('"', aPos); at != std::string_view::npos; at = FText.find('"', at + 1)) {
    if (!FDelimiter.empty() && FText.compare(at + 1, FDelimiter.size(), FDelimiter) == 0)
      FClosings[FQuotes.size() % 2].push_back(FQuotes.size());
    FQuotes.push_back(at);
  }
}

void TQuotedValueReader::Reindex(std::string_view aText, size_t aFrom) {
  FText = aText;
  // A quote whose delimiter would reach aFrom may be followed by the delimiter now or no longer.
  const size_t from = aFrom > FDelimiter.size() ? aFrom - FDelimiter.size() : 0;
  // Drops every quote at or after from, along with any closing entry pointing at a dropped index,
  // then rescans from there. The caller must have changed only the text from aFrom on.
  while (!FQuotes.empty() && FQuotes.back() >= from)
    FQuotes.pop_back();
  for (std::vector<size_t>& closings : FClosings)
    while (!closings.empty() && closings.back() >= FQuotes.size())
      closings.pop_back();
  IndexFrom(from);
}

size_t TQuotedValueReader::SkipBlanks(size_t aPos) const {
  // A one-byte delimiter that is itself a blank, such as a tab, is not skipped, so it can still be
  // matched.
  const int kept = FDelimiter.size() == 1 ? static_cast<unsigned char>(FDelimiter[0]) : -1;
  while (aPos < FText.size() && static_cast<unsigned char>(FText[aPos]) <= 32 &&
         static_cast<unsigned char>(FText[aPos]) != kept)
    ++aPos;
  return aPos;
}

size_t TQuotedValueReader::Closing(size_t aPos, TClosingKind& aKind, int& aList, size_t& aFrom) const {
  // The quotes before aPos: the count from aPos to a quote of index i, inclusive, is i + 1 - before.
  const size_t before = static_cast<size_t>(std::lower_bound(FQuotes.begin(), FQuotes.end(), aPos) - FQuotes.begin());
  const auto firstFrom = [before](const std::vector<size_t>& aList) {
    const auto it = std::lower_bound(aList.begin(), aList.end(), before);
    return it == aList.end() ? std::string::npos : *it;
  };
  // The parity of before picks the list whose quotes give an odd count from aPos. With before = 3,
  // indices 3, 5 and 7 give counts 1, 3 and 5, so list 1.
  aList = static_cast<int>(before % 2);
  aFrom = before;
  // The first quote before the delimiter with an odd count so far, else the first before the delimiter.
  size_t index = firstFrom(FClosings[aList]);
  aKind = ckOddCount;
  if (index == std::string::npos) {
    index = firstFrom(FClosings[1 - aList]);
    aKind = ckFirstBeforeDelimiter;
  }
  if (index != std::string::npos) return FQuotes[index];
  // The last value of a row, or one followed by something other than the delimiter (reported below).
  if (!FQuotes.empty() && FQuotes.back() >= aPos) {
    aKind = ckLastQuote;
    return FQuotes.back();
  }
  aKind = ckEnd;
  // No quote lies at or after aPos: the value runs to the last byte, or stays at aPos when that is
  // at or past the end.
  return aPos < FText.size() ? FText.size() - 1 : aPos;
}

size_t TQuotedValueReader::DoubledQuotes(size_t aPos) const {
  // Zero unless the delimiter is all quotes and aPos lies on a quote.
  if (!FQuotesOnly || aPos >= FText.size() || FText[aPos] != '"') return 0;
  // A quote is followed by the delimiter while d quotes of the run follow it.
  const size_t run = std::min(FText.find_first_not_of('"', aPos), FText.size()) - aPos;
  const size_t d = FDelimiter.size();
  // With a one-quote delimiter, a run of 4 gives 2 pairs, a run of 2 or 3 gives one pair, and a
  // single quote gives none.
  return run > d ? (run - d - 1) / 2 + 1 : 0;
}

size_t TQuotedValueReader::Closing(size_t aPos) const {
  TClosingKind kind;
  int list;
  size_t from;
  // Same search with the kind, list and start index discarded.
  return Closing(aPos, kind, list, from);
}

size_t TQuotedValueReader::Extract(size_t aStart, std::string& aValue) const {
  size_t pos = SkipBlanks(aStart);
  // Leading blanks are skipped; the value must then open with a quote.
  if (pos >= FText.size() || FText[pos] != '"')
    throw EMifMidError("Неправильный формат строки. Не найдены открывающие кавычки.");
  // The value keeps its outer quotes, and each doubled pair adds one quote to it.
  aValue.assign(1, '"');
  for (++pos;;) {
    if (const size_t pairs = DoubledQuotes(pos)) {
      aValue.append(pairs, '"');
      pos += 2 * pairs;
      continue;
    }
    const size_t closing = Closing(pos);
    aValue.append(FText, pos, closing - pos);
    pos = std::min(closing + 1, FText.size());
    // A quote right after the closing position continues the value, with one quote added for it.
    if (pos >= FText.size() || FText[pos] != '"') break;
    aValue += '"';
    ++pos;
  }
  aValue += '"';
  pos = SkipBlanks(pos);
  // After the value only blanks up to the end, or the delimiter, may follow; the result is the
  // position past the delimiter and the blanks after it.
  if (pos >= FText.size()) return FText.size();
  // With an empty delimiter, any text after the value raises.
  if (FDelimiter.empty() || FText.compare(pos, FDelimiter.size(), FDelimiter) != 0)
    throw EMifMidError("Не найден разделитель значений.");
  return SkipBlanks(pos + FDelimiter.size());
}

int CountOccurrences(std::string_view aPart, std::string_view aText) {
  // An empty part counts zero rather than matching at every position.
  if (aPart.empty()) return 0;
  int count = 0;
  // Matches do not overlap: "aa" in "aaaa" counts 2.
  for (size_t at = aText.find(aPart); at != std::string_view::npos; at = aText.find(aPart, at + aPart.size()))
    ++count;
  return count;
}
