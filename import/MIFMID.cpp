#include "import/MIFMID.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "import/IUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

constexpr int kMifBufferSize = 102400;
// A MID row goes on over the next line while it has fewer values than columns. A text value holds at
// most 254 characters, so even one written a character a line spans fewer lines than this, and a row of
// 250 such values fewer bytes (the bound of one line); a row still short beyond either never completes.
constexpr int kMidRowMaxLines = 256;
constexpr size_t kMidRowMaxSize = kMifMidMaxLineSize;

// StartsWithKeyword, after ruling out by its first character a text that cannot begin with the
// (upper-case) keyword, so that a line is not copied for every keyword it is tested against.
bool MatchesKeyword(std::string_view aText, std::string_view aKeyword, std::string& aRest) {
  size_t at = 0;
  while (at < aText.size() && static_cast<unsigned char>(aText[at]) <= 32)
    ++at;
  if (at < aText.size()) {
    const auto first = static_cast<unsigned char>(aText[at]);
    const auto upper = first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 'a' + 'A') : first;
    if (first < 0x80 && upper != static_cast<unsigned char>(aKeyword[0])) {
      aRest.clear();
      return false;
    }
  }
  return StartsWithKeyword(aText, aKeyword, aRest);
}

constexpr TMIFObjectType kObjectTypes[] = {mitNone,   mitPoint, mitLine,       mitPolyLine,
                                           mitArc,    mitRect,  mitRoundRect,  mitEllipse,
                                           mitRegion, mitText,  mitCollection, mitMultipoint};

bool MatchObjectKeyword(const std::string& aLine, TMIFObjectType& aType, std::string& aRest) {
  for (TMIFObjectType type : kObjectTypes) {
    if (MatchesKeyword(aLine, MIFObjectTypeKeyword(type), aRest)) {
      aType = type;
      return true;
    }
  }
  return false;
}

// Every decimal number of a MIF file is a coordinate or another geometric number: one that is not finite
// does not read.
double FloatOf(std::string_view aText) {
  double value = 0;
  if (!TryStrToFloatInv(aText, value) || !std::isfinite(value))
    throw EConvertError(Format("'%s' is not a valid floating point value", {aText}));
  return value;
}

// Blank-separated numbers taken one by one from a text.
class TNumberScan {
public:
  explicit TNumberScan(std::string_view aText) : FText(aText) {}

  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  double Float() { return FloatOf(Token("Ошибка при считывании вещественного числа")); }
  int32_t Integer() { return StrToInt(Token("Ошибка при считывании числа")); }
  TDPoint Pair() {
    const double x = Float();
    return TDPoint{x, Float()};
  }

private:
  std::string_view FText;
  size_t FPos = 0;

  void SkipBlanks() {
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= 32)
      ++FPos;
  }
  std::string_view Token(const char* aMissing) {
    SkipBlanks();
    if (FPos >= FText.size()) throw EMifMidError(aMissing);
    const size_t start = FPos;
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) > 32)
      ++FPos;
    return FText.substr(start, FPos - start);
  }
};

// aText without characters of codes 0..32 at both ends, a one-character aDelimiter kept: the trimming
// of TrimExceptDelimiter on a view.
std::string_view TrimmedView(std::string_view aText, std::string_view aDelimiter) {
  const int kept = aDelimiter.size() == 1 ? static_cast<unsigned char>(aDelimiter[0]) : -1;
  const auto removable = [kept](char c) {
    return static_cast<unsigned char>(c) <= 32 && static_cast<unsigned char>(c) != kept;
  };
  while (!aText.empty() && removable(aText.front()))
    aText.remove_prefix(1);
  while (!aText.empty() && removable(aText.back()))
    aText.remove_suffix(1);
  return aText;
}

// The values of a MID row taken one by one from its start: a value in double quotes as
// ExtractQuotedValue takes it (outer quotes removed, doubled quotes made single), any other up to the
// next delimiter. The row is neither copied nor searched again for each value. A row is joined from
// trimmed lines, so only its start (a text given before its first line) may hold blanks to pass over.
// aQuotes indexes aText.
class TMidValues {
public:
  TMidValues(std::string_view aText, const std::string& aDelimiter, const TQuotedValueReader& aQuotes)
      : FDelimiter(aDelimiter), FText(aText), FQuotes(aQuotes), FPos(aQuotes.SkipBlanks(0)) {}

  void Take(std::string& aValue) {
    if (FPos < FText.size() && FText[FPos] == '"') {
      std::string value;
      FPos = FQuotes.Extract(FPos, value);
      aValue = UndoubleChar(DeflateString(value), U'"');
      return;
    }
    const std::string_view rest = FText.substr(std::min(FPos, FText.size()));
    const size_t at = FDelimiter.empty() ? std::string_view::npos : rest.find(FDelimiter);
    aValue = TrimmedView(rest.substr(0, at), FDelimiter);
    FPos = at == std::string_view::npos ? FText.size() : FQuotes.SkipBlanks(FPos + at + FDelimiter.size());
  }

private:
  const std::string& FDelimiter;
  std::string_view FText;
  const TQuotedValueReader& FQuotes;
  size_t FPos; // where the next value begins
};

// The values of a MID row counted as its lines are joined, up to the columns, as TMidValues takes them;
// a text ending with the delimiter holds one more. The count goes in steps (an unquoted value, the start
// of a quoted one, one closing quote of a quoted one), each kept with what the steps up to it read: the
// text before a place, or the end of the text, or the absence of quotes before the delimiter from some
// quote on. When the row grows by a line, or the quote repair changes it from some place on, the count
// goes on from the last step that the change leaves as it was, not from the row's start.
class TMidRowCount {
public:
  TMidRowCount(const std::string& aDelimiter, size_t aColumns)
      : FDelimiter(aDelimiter), FColumns(aColumns), FQuotes(std::string_view(), aDelimiter) {}

  // The row is now aText, the same as before up to aFrom.
  void Changed(std::string_view aText, size_t aFrom) {
    FText = aText;
    FQuotes.Reindex(aText, aFrom);
    while (!FSteps.empty() && !StillHolds(FSteps.back(), aFrom))
      FSteps.pop_back();
  }
  size_t QuoteCount() const { return FQuotes.QuoteCount(); }
  // The index of the row's quotes.
  const TQuotedValueReader& Quotes() const { return FQuotes; }
  // Raises what taking the values raises.
  size_t Count() {
    TStep step = FSteps.empty() ? TStep{} : FSteps.back();
    if (FSteps.empty()) step.Pos = FQuotes.SkipBlanks(0);
    while (step.InQuoted || (step.Pos < FText.size() && step.Count < FColumns)) {
      if (step.InQuoted)
        QuotedStep(step);
      else
        ValueStep(step);
      FSteps.push_back(step);
    }
    return step.Count + (!FDelimiter.empty() && FText.ends_with(FDelimiter) ? 1 : 0);
  }

private:
  static constexpr size_t kNone = std::string::npos;
  // The place reached and what the steps up to it read: the text before Horizon; the end of the text
  // (AtEnd); for each list of quotes before the delimiter, that it names no quote from index Absent on.
  struct TStep {
    size_t Count = 0;
    size_t Pos = 0; // where the next value begins, or within a quoted value where its next part begins
    bool InQuoted = false;
    size_t Horizon = 0;
    bool AtEnd = false;
    size_t Absent[2] = {kNone, kNone};
  };

  const std::string& FDelimiter;
  size_t FColumns;
  std::string_view FText;
  TQuotedValueReader FQuotes;
  std::vector<TStep> FSteps;

  bool StillHolds(const TStep& aStep, size_t aFrom) const {
    if (aStep.AtEnd || aStep.Horizon > aFrom) return false;
    for (int list : {0, 1})
      if (aStep.Absent[list] != kNone && FQuotes.ListReaches(list, aStep.Absent[list])) return false;
    return true;
  }
  // The text is read up to aPos (exclusive); a place at or beyond its end reads the end.
  void Reads(TStep& aStep, size_t aPos) const {
    if (aPos > FText.size()) aStep.AtEnd = true;
    aStep.Horizon = std::max(aStep.Horizon, std::min(aPos, FText.size()));
  }
  // Blanks from aPos on passed over; where the next character is.
  size_t PastBlanks(TStep& aStep, size_t aPos) const {
    const size_t pos = FQuotes.SkipBlanks(aPos);
    Reads(aStep, pos + 1);
    return pos;
  }
  void ValueStep(TStep& aStep) const {
    if (FText[aStep.Pos] == '"') {
      Reads(aStep, aStep.Pos + 1);
      ++aStep.Pos;
      aStep.InQuoted = true;
      return;
    }
    const size_t at = FDelimiter.empty() ? kNone : FText.find(FDelimiter, aStep.Pos);
    ++aStep.Count;
    if (at == kNone) {
      aStep.AtEnd = true;
      aStep.Pos = FText.size();
      return;
    }
    Reads(aStep, at + FDelimiter.size());
    aStep.Pos = PastBlanks(aStep, at + FDelimiter.size());
  }
  // One part of a quoted value up to its closing quote, or its doubled quotes, as
  // TQuotedValueReader::Extract takes them.
  void QuotedStep(TStep& aStep) const {
    size_t pos = aStep.Pos;
    if (const size_t pairs = FQuotes.DoubledQuotes(pos)) {
      // Read up to the end of the run.
      Reads(aStep, std::min(FText.find_first_not_of('"', pos), FText.size()) + 1);
      aStep.Pos = pos + 2 * pairs;
      return;
    }
    TQuotedValueReader::TClosingKind kind;
    int list;
    size_t from;
    const size_t closing = FQuotes.Closing(pos, kind, list, from);
    if (kind == TQuotedValueReader::ckLastQuote || kind == TQuotedValueReader::ckEnd) aStep.AtEnd = true;
    if (kind == TQuotedValueReader::ckFirstBeforeDelimiter)
      aStep.Absent[list] = std::min(aStep.Absent[list], from);
    Reads(aStep, closing + 1 + FDelimiter.size());
    pos = std::min(closing + 1, FText.size());
    Reads(aStep, pos + 1);
    if (pos < FText.size() && FText[pos] == '"') {
      aStep.Pos = pos + 1;
      return;
    }
    // The value ends: the delimiter follows it, or the text ends.
    aStep.InQuoted = false;
    ++aStep.Count;
    pos = PastBlanks(aStep, pos);
    if (pos >= FText.size()) {
      aStep.Pos = FText.size();
      return;
    }
    if (FDelimiter.empty() || FText.compare(pos, FDelimiter.size(), FDelimiter) != 0)
      throw EMifMidError("Не найден разделитель значений.");
    Reads(aStep, pos + FDelimiter.size());
    aStep.Pos = PastBlanks(aStep, pos + FDelimiter.size());
  }
};

// Where the first match of the quote repair (below) may begin in aText, when the text before aCleanTo held
// none: one that takes in a character from aCleanTo on. A run of quotes never goes on over the place two
// lines are joined at (a backslash and n): with a delimiter of quotes only, whose matches lie within one
// run, that is aCleanTo itself; with another, a match whose second delimiter reaches aCleanTo begins
// before the run of quotes that ends at that delimiter.
size_t RepairScanStart(const std::string& aText, const std::string& aDelimiter, size_t aCleanTo) {
  const size_t leading = aDelimiter.find_first_not_of('"');
  if (leading == std::string::npos || aCleanTo == 0) return aCleanTo;
  const size_t trailing = aDelimiter.find_last_not_of('"');
  const size_t core = trailing + 1 - leading, t = aDelimiter.size() - 1 - trailing;
  size_t at = aCleanTo > core + t ? aCleanTo - core - t : 0;
  while (at > 0 && aText[at - 1] == '"')
    --at;
  return at > core + leading ? at - core - leading : 0;
}

// For a text of aQuotes double quotes, an odd number, holding a run of three: every delimiter, k quotes
// and delimiter (k from aQuotes down in steps of 2) gets one quote more after its first delimiter; for
// each k the search goes on after the closing delimiter of the run it changed. No match begins before
// aFrom. aChangedFrom: where the text first differs, npos when the repair changed nothing (then the text
// held no match). False, and the text unchanged, when the text would grow beyond aLimit bytes.
//
// The repair is made in one pass, not one per k: a run changed for one k holds an even number of quotes
// and never matches another, and it does not change which runs the other k match.
bool RepairQuoteRuns(std::string& aText, const std::string& aDelimiter, size_t aLimit, size_t aQuotes,
                     size_t aFrom, size_t& aChangedFrom) {
  const size_t quotes = aQuotes;
  aChangedFrom = std::string::npos;
  const size_t leading = aDelimiter.find_first_not_of('"');
  if (leading == std::string::npos) {
    // A delimiter of quotes only (d of them): a match lies inside one run of quotes. In a run of L quotes
    // the search for k changes floor(L / (k + 2d)) matches, each one quote longer.
    const size_t d = aDelimiter.size();
    std::vector<std::pair<size_t, size_t>> runs; // start and repaired length of each run of quotes
    size_t size = aText.size();
    for (size_t at = aText.find('"', aFrom); at != std::string::npos;) {
      const size_t end = std::min(aText.find_first_not_of('"', at), aText.size());
      size_t length = end - at;
      if (length > 2 * d) {
        size_t k = std::min(quotes, length - 2 * d);
        if (k % 2 == 0) --k;
        for (; k > 0 && k <= quotes; k -= 2) {
          length += length / (k + 2 * d);
          if (size + length - (end - at) > aLimit) return false;
        }
      }
      if (length != end - at) aChangedFrom = std::min(aChangedFrom, end);
      size += length - (end - at);
      runs.emplace_back(at, length);
      at = aText.find('"', end);
    }
    if (size == aText.size()) return true;
    std::string result;
    result.reserve(size);
    size_t copied = 0;
    for (const auto& [at, length] : runs) {
      result.append(aText, copied, at - copied);
      result.append(length, '"');
      copied = std::min(aText.find_first_not_of('"', at), aText.size());
    }
    result.append(aText, copied);
    aText = std::move(result);
    return true;
  }
  // The delimiter is l quotes, a core that begins and ends with another character, and t quotes: a match
  // is a core, a run of t + k + l quotes and the next core, with l quotes before the first core and t
  // after the second. For each k the search goes on after the match it changed, so of two matches of
  // one k that share a core only the first changes.
  const size_t trailing = aDelimiter.find_last_not_of('"');
  const std::string_view core = std::string_view(aDelimiter).substr(leading, trailing + 1 - leading);
  const size_t l = leading, t = aDelimiter.size() - 1 - trailing;
  const auto quotesAt = [&](size_t aPos, size_t aCount) {
    return aPos + aCount <= aText.size() && aText.find_first_not_of('"', aPos) >= aPos + aCount;
  };
  std::vector<size_t> inserts;
  std::unordered_map<size_t, size_t> changedEnds; // per k, where the last match it changed ends
  for (size_t at = aText.find(core, aFrom); at != std::string::npos; at = aText.find(core, at + 1)) {
    const size_t gap = at + core.size();
    const size_t next = std::min(aText.find_first_not_of('"', gap), aText.size());
    if (next - gap <= t + l || aText.compare(next, core.size(), core) != 0) continue;
    const size_t k = next - gap - t - l;
    if (k % 2 == 0 || at < l || !quotesAt(at - l, l) || !quotesAt(next + core.size(), t)) continue;
    auto [changed, first] = changedEnds.try_emplace(k, 0);
    if (!first && at - l < changed->second) continue;
    changed->second = next + core.size() + t;
    inserts.push_back(gap + t);
  }
  if (inserts.empty()) return true;
  if (aText.size() + inserts.size() > aLimit) return false;
  aChangedFrom = inserts.front();
  std::string result;
  result.reserve(aText.size() + inserts.size());
  size_t copied = 0;
  for (size_t at : inserts) {
    result.append(aText, copied, at - copied);
    result += '"';
    copied = at;
  }
  result.append(aText, copied);
  aText = std::move(result);
  return true;
}

// Every backslash-n pair of a value becomes a carriage return.
std::string WithLineBreaks(const std::string& aValue) {
  std::string result;
  result.reserve(aValue.size());
  for (size_t i = 0; i < aValue.size(); ++i) {
    if (aValue[i] == '\\' && i + 1 < aValue.size() && aValue[i + 1] == 'n') {
      result += '\r';
      ++i;
    } else {
      result += aValue[i];
    }
  }
  return result;
}

std::string QuotedArgument(const std::string& anArg, const char* aTag) {
  if (anArg.size() < 3 || anArg.front() != '"' || anArg.back() != '"')
    throw EMifMidError(std::string("Неправильный тег ") + aTag);
  return anArg.substr(1, anArg.size() - 2);
}

std::string Unquoted(const std::string& aText) {
  return UndoubleChar(StripQuotes(aText, U'"', U'"'), U'"');
}

void ParenthesisedParts(const std::string& anArg, std::vector<std::string>& aParts) {
  SplitString(StripQuotes(anArg, U'(', U')'), ",", aParts);
}

bool IsInteger(const std::string& aText) {
  int32_t value = 0;
  return TryStrToInt(TrimExceptDelimiter(aText, ""), value);
}

// The code page of a MIF or MID text: the one its byte-order mark names, whatever the caller's code page
// and the header's Charset say; without a mark, aCodePage. The line reader decodes UTF-8 and UTF-16 and
// passes over their marks itself. It knows no UTF-32 mark, whose first bytes are the UTF-16LE one: a UTF-32
// text is refused rather than misread. The stream is left where it was.
int MarkedCodePage(TStream& aStream, int aCodePage, const char* aFileKind) {
  const int64_t start = aStream.Position();
  char bytes[4] = {};
  const int64_t read = aStream.Read(bytes, sizeof bytes);
  aStream.SetPosition(start);
  const std::string_view head(bytes, static_cast<size_t>(std::max<int64_t>(read, 0)));
  if (head == std::string_view("\xFF\xFE\0\0", 4) || head == std::string_view("\0\0\xFE\xFF", 4))
    throw EMifMidError(
        Format("Файл %s записан в кодировке UTF-32, которая не поддерживается: сохраните его в "
               "UTF-8 или в кодировке Windows-1251",
               {aFileKind}));
  if (head.starts_with("\xEF\xBB\xBF")) return CP_UTF8;
  if (head.starts_with("\xFF\xFE")) return CP_UTF16LE;
  if (head.starts_with("\xFE\xFF")) return CP_UTF16BE;
  return aCodePage;
}

// The line reader of a MIF or MID text from the stream's position, in the code page MarkedCodePage gives.
std::unique_ptr<TStringFile> LineReaderOf(TStream& aStream, int aCodePage, int aBufferSize,
                                          const char* aFileKind) {
  auto reader =
      std::make_unique<TStringFile>(&aStream, MarkedCodePage(aStream, aCodePage, aFileKind), aBufferSize);
  reader->SetFileKind(aFileKind);
  return reader;
}

} // namespace

TMIFMIDParser::TMIFMIDParser(const std::string& aMIFFileName, const std::string& aMIDFileName,
                             TMIFInfo* anInfo, TConvertFieldName aConvertFieldName, int aCodePage,
                             int aSemFieldMaxCount)
    : FAsFile(true), FConvertFieldName(std::move(aConvertFieldName)), FSemFieldMaxCount(aSemFieldMaxCount),
      FInfo(anInfo) {
  FMIFStream = std::make_unique<TFileStream>(aMIFFileName, fmOpenRead | fmShareDenyWrite);
  FMIFFile = LineReaderOf(*FMIFStream, aCodePage, kMifBufferSize, "MIF");
  FImportSem = !aMIDFileName.empty();
  std::error_code error;
  if (FImportSem && std::filesystem::is_regular_file(aMIDFileName, error)) {
    FMIDStream = std::make_unique<TFileStream>(aMIDFileName, fmOpenRead | fmShareDenyWrite);
    FMIDFile = LineReaderOf(*FMIDStream, aCodePage, kMifBufferSize, "MID");
  }
  ReadHeader();
}

TMIFMIDParser::TMIFMIDParser(TStream* aMIFFile, TStream* aMIDFile, TMIFInfo* anInfo,
                             TConvertFieldName aConvertFieldName, int aCodePage, int aSemFieldMaxCount)
    : FConvertFieldName(std::move(aConvertFieldName)), FSemFieldMaxCount(aSemFieldMaxCount), FInfo(anInfo) {
  const auto bufferOf = [](TStream* s) {
    return static_cast<int>(std::clamp<int64_t>(s->Size(), 4, std::numeric_limits<int>::max()));
  };
  FMIFFile = LineReaderOf(*aMIFFile, aCodePage, bufferOf(aMIFFile), "MIF");
  FImportSem = aMIDFile != nullptr;
  if (FImportSem) FMIDFile = LineReaderOf(*aMIDFile, aCodePage, bufferOf(aMIDFile), "MID");
  ReadHeader();
}

TMIFMIDParser::~TMIFMIDParser() = default;

bool TMIFMIDParser::ReadHeaderLine(std::string& aLine) {
  while (!FMIFFile->Eof()) {
    aLine = TrimExceptDelimiter(FMIFFile->ReadString(), "");
    if (!aLine.empty()) return true;
  }
  return false;
}

void TMIFMIDParser::ReadHeader() {
  std::string line;
  std::string arg;
  if (!ReadHeaderLine(line) || !MatchesKeyword(line, "VERSION", arg))
    throw EMifMidError("Не найден тег VERSION, либо неправильно выбрана кодировка файла.");
  FInfo->Version = arg;
  std::vector<std::string> parts;
  while (ReadHeaderLine(line)) {
    if (MatchesKeyword(line, "CHARSET", arg)) {
      FInfo->Charset = QuotedArgument(arg, "CHARSET");
    } else if (MatchesKeyword(line, "DELIMITER", arg)) {
      FInfo->Delimiter = QuotedArgument(arg, "DELIMITER");
    } else if (const bool unique = MatchesKeyword(line, "UNIQUE", arg);
               unique || MatchesKeyword(line, "INDEX", arg)) {
      std::vector<int32_t>& target = unique ? FInfo->Unique : FInfo->Index;
      SplitString(arg, ",", parts);
      for (const std::string& part : parts)
        target.push_back(StrToInt(part));
    } else if (MatchesKeyword(line, "COORDSYS", arg)) {
      FInfo->Coordsys = arg;
    } else if (MatchesKeyword(line, "TRANSFORM", arg)) {
      SplitString(arg, ",", parts);
      if (parts.size() != 4) throw EMifMidError("Неправильный тег TRANSFORM");
      FInfo->Transform =
          TMIFTransform{FloatOf(parts[0]), FloatOf(parts[1]), FloatOf(parts[2]), FloatOf(parts[3])};
    } else if (MatchesKeyword(line, "COLUMNS", arg)) {
      const int count = std::min(StrToInt(arg), FSemFieldMaxCount);
      for (int i = 0; i < count && ReadHeaderLine(line); ++i)
        ReadColumn(line);
    } else if (MatchesKeyword(line, "DATA", arg)) {
      return;
    }
  }
  throw EMifMidError("Не найдена секция DATA");
}

void TMIFMIDParser::ReadColumn(const std::string& aLine) {
  const size_t blank = aLine.find_first_of(" \t");
  const std::string name = aLine.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : aLine.substr(blank + 1);
  const size_t open = rest.find('(');
  const std::string typeText = UpperCase(TrimExceptDelimiter(rest.substr(0, open), ""));
  const std::string params = open == std::string::npos ? std::string() : rest.substr(open + 1);
  const std::string fieldError = "Ошибка при описании табличного поля \"" + name + "\". ";

  auto column = std::make_unique<TMIFColumnInfo>();
  if (!TryMIFColumnTypeFromKeyword(typeText, column->ColumnType))
    throw EMifMidError(fieldError + "Неизвестный тип \"" + typeText + "\"");
  column->OriginName = name;
  const std::string converted = FConvertFieldName ? FConvertFieldName(name) : name;
  std::string unique = converted;
  std::string key = UpperCase(unique);
  if (FTakenColumnNames.contains(key)) {
    // Names are only ever added: every suffix up to the last one given to this name is still taken.
    int& suffix = FLastColumnSuffix[key];
    do {
      unique = Format("%s_%d", {converted, ++suffix});
      key = UpperCase(unique);
    } while (FTakenColumnNames.contains(key));
  }
  FTakenColumnNames.insert(std::move(key));
  column->Name = unique;
  FMifColumns.push_back(unique);

  std::string left = params;
  if (open == std::string::npos && MIFColumnTypeParamCount(column->ColumnType) > 0)
    throw EMifMidError("Ошибка при считывании числа");
  if (MIFColumnTypeParamCount(column->ColumnType) == 0) {
    if (open != std::string::npos) throw EMifMidError(fieldError + "Лишние данные");
  } else {
    const auto integerBefore = [&](char aStop) {
      const size_t at = left.find(aStop);
      if (at == std::string::npos) throw EMifMidError("Ошибка при считывании числа");
      const int32_t value = StrToInt(TrimExceptDelimiter(left.substr(0, at), ""));
      left.erase(0, at + 1);
      return value;
    };
    if (MIFColumnTypeParamCount(column->ColumnType) == 2) {
      column->Width = integerBefore(',');
      column->Decimals = integerBefore(')');
    } else {
      column->Width = integerBefore(')');
    }
    if (!TrimExceptDelimiter(left, "").empty()) throw EMifMidError(fieldError + "Лишние данные");
  }
  if (!FInfo->ColumnInfoList.ExistBy(column->Name)) FInfo->ColumnInfoList.Add(std::move(column));
}

bool TMIFMIDParser::NextMifLine(std::string& aLine, int& aLineNo) {
  if (FHasLastStr) {
    FHasLastStr = false;
    aLine = std::move(FLastStr);
    aLineNo = FLastStrLineNo;
    return true;
  }
  while (!FMIFFile->Eof()) {
    aLineNo = FMIFFile->LineNo();
    aLine = FMIFFile->ReadString();
    if (!TrimmedView(aLine, "").empty()) return true;
  }
  return false;
}

void TMIFMIDParser::StartBody() {
  FHasBodyLine = false;
  FBodyEnded = false;
}

const std::string& TMIFMIDParser::PeekBodyLine() {
  static const std::string kEmpty;
  if (!FHasBodyLine && !FBodyEnded) {
    std::string line;
    int lineNo = 0;
    TMIFObjectType type;
    std::string rest;
    if (!NextMifLine(line, lineNo)) {
      FBodyEnded = true;
    } else if (MatchObjectKeyword(line, type, rest)) {
      FBodyEnded = true;
      FHasLastStr = true;
      FLastStr = std::move(line);
      FLastStrLineNo = lineNo;
    } else {
      // NextMifLine gives no blank line: the trimmed text is not empty and lies within the line.
      const std::string_view trimmed = TrimmedView(line, "");
      const size_t from = static_cast<size_t>(trimmed.data() - line.data());
      line.erase(from + trimmed.size());
      line.erase(0, from);
      FBodyLine = std::move(line);
      FBodyLineNo = lineNo;
      FHasBodyLine = true;
    }
  }
  return FHasBodyLine ? FBodyLine : kEmpty;
}

std::string TMIFMIDParser::TakeBodyLine() {
  PeekBodyLine();
  if (!FHasBodyLine) return {};
  FHasBodyLine = false;
  return std::move(FBodyLine);
}

void TMIFMIDParser::CountSections(int64_t aCount) {
  FObjectSections += std::max<int64_t>(aCount, 0);
  if (FObjectSections > kMifMaxObjectPoints) RaiseMifObjectTooLarge(true);
}

void TMIFMIDParser::CountPoints(int64_t aCount) {
  FObjectPoints += std::max<int64_t>(aCount, 0);
  if (FObjectPoints > kMifMaxObjectPoints) RaiseMifObjectTooLarge(false);
}

bool TMIFMIDParser::LoadMIFObject(TMIFObject& anObject) {
  FErrorLineNo = -1;
  std::string line;
  int lineNo = 0;
  if (!NextMifLine(line, lineNo)) return false;
  TMIFObjectType type;
  std::string rest;
  if (!MatchObjectKeyword(line, type, rest)) throw EMifMidError("Ожидается объект");
  StartBody();
  FObjectPoints = 0;
  FObjectSections = 0;
  anObject.SetObjectType(type);
  anObject.PropSet = TMIFPropSet();
  anObject.Semantics.clear();
  std::unique_ptr<TMifObjectData> data = ReadData(type, rest, anObject);
  data->CalculateBounds();
  FErrors.insert(FErrors.end(), data->Errors.begin(), data->Errors.end());
  anObject.SetData(std::move(data));
  return true;
}

// The counts come before their points: an object over the limit is refused before its points are read.
void TMIFMIDParser::ReadSections(TMifObjectSectionsData& aData, int32_t aCount) {
  CountSections(aCount);
  for (int32_t s = 0; s < aCount; ++s) {
    const std::string countLine = TakeBodyLine();
    const int32_t points = TNumberScan(countLine).Integer();
    ReadPoints(*aData.AddSection(), points);
  }
}

void TMIFMIDParser::ReadPoints(TDPointList& aSection, int32_t aCount) {
  CountPoints(aCount);
  for (int32_t i = 0; i < aCount; ++i) {
    const std::string pointLine = TakeBodyLine();
    aSection.AddPoint(TNumberScan(pointLine).Pair());
  }
}

void TMIFMIDParser::ReadSinglePointSection(TMifObjectSectionsData& aData, const std::string& aRest) {
  int32_t points = 0;
  if (aRest.empty() && IsInteger(PeekBodyLine())) {
    const std::string countLine = TakeBodyLine();
    points = TNumberScan(countLine).Integer();
  } else {
    points = TNumberScan(aRest).Integer();
  }
  CountSections(1);
  ReadPoints(*aData.AddSection(), points);
}

std::unique_ptr<TMifObjectData> TMIFMIDParser::ReadData(TMIFObjectType aType, const std::string& aRest,
                                                        TMIFObject& anObject) {
  std::unique_ptr<TMifObjectData> data = CreateMifObjectData(aType);
  TNumberScan rest(aRest);
  switch (aType) {
  case mitNone:
    break;
  case mitPoint:
    static_cast<TMifObjectPointData&>(*data).Point = rest.Pair();
    break;
  case mitLine:
  case mitRect:
  case mitEllipse:
  case mitArc:
  case mitRoundRect: {
    auto& two = static_cast<TMifObjectTwoPointData&>(*data);
    two.Point1 = rest.Pair();
    two.Point2 = rest.Pair();
    if (aType == mitArc || aType == mitRoundRect) {
      // What the first line leaves, or else the next body line.
      const bool fromNextLine = rest.AtEnd();
      const std::string nextLine = fromNextLine ? TakeBodyLine() : std::string();
      TNumberScan next(nextLine);
      TNumberScan& source = fromNextLine ? next : rest;
      if (aType == mitArc) {
        auto& arc = static_cast<TMifObjectArcData&>(*data);
        arc.Angle1 = source.Float();
        arc.Angle2 = source.Float();
      } else {
        static_cast<TMifObjectRoundRectData&>(*data).Degree = source.Float();
      }
    }
    break;
  }
  case mitPolyLine: {
    auto& polyline = static_cast<TMifObjectPolylineData&>(*data);
    std::string multiple;
    if (MatchesKeyword(aRest, "MULTIPLE", multiple))
      ReadSections(polyline, TNumberScan(multiple).Integer());
    else
      ReadSinglePointSection(polyline, aRest);
    polyline.Smooth = false;
    break;
  }
  case mitRegion: {
    auto& region = static_cast<TMifObjectRegionData&>(*data);
    ReadSections(region, rest.Integer());
    region.CenterAssigned = false;
    break;
  }
  case mitMultipoint:
    ReadSinglePointSection(static_cast<TMifObjectMultipointData&>(*data), aRest);
    break;
  case mitText: {
    auto& text = static_cast<TMifObjectTextData&>(*data);
    text.Text = Unquoted(aRest.empty() ? TakeBodyLine() : aRest);
    const std::string pointsLine = TakeBodyLine();
    TNumberScan points(pointsLine);
    text.Point1 = points.Pair();
    text.Point2 = points.Pair();
    text.AngleAssigned = false;
    text.LabelLineAssigned = false;
    break;
  }
  case mitCollection: {
    auto& collection = static_cast<TMifObjectCollectionData&>(*data);
    const int32_t parts = rest.Integer();
    ReadProperties(aType, anObject, data.get());
    for (int32_t p = 0; p < parts && FHasLastStr; ++p) {
      TMIFObjectType partType;
      std::string partRest;
      if (!MatchObjectKeyword(FLastStr, partType, partRest)) break;
      if (partType != mitPolyLine && partType != mitRegion && partType != mitMultipoint)
        throw EMifMidError("Неизвестный тип объекта");
      FHasLastStr = false;
      StartBody();
      // The parts' style lines style the collection.
      std::unique_ptr<TMifObjectData> partData = ReadData(partType, partRest, anObject);
      if (partType == mitPolyLine)
        collection.SetPolylineData(std::unique_ptr<TMifObjectPolylineData>(
            static_cast<TMifObjectPolylineData*>(partData.release())));
      else if (partType == mitRegion)
        collection.SetRegionData(
            std::unique_ptr<TMifObjectRegionData>(static_cast<TMifObjectRegionData*>(partData.release())));
      else
        collection.SetMultipointData(std::unique_ptr<TMifObjectMultipointData>(
            static_cast<TMifObjectMultipointData*>(partData.release())));
    }
    return data;
  }
  }
  ReadProperties(aType, anObject, data.get());
  return data;
}

void TMIFMIDParser::ReadProperties(TMIFObjectType aType, TMIFObject& anObject, TMifObjectData* aData) {
  const bool pointType = aType == mitPoint || aType == mitMultipoint;
  const bool penType = aType == mitLine || aType == mitPolyLine || aType == mitArc || aType == mitRect ||
                       aType == mitRoundRect || aType == mitEllipse || aType == mitRegion;
  const bool brushType = aType == mitPolyLine || aType == mitRect || aType == mitRoundRect ||
                         aType == mitEllipse || aType == mitRegion;
  TMIFPropSet& props = anObject.PropSet;
  const TMIFSymbol defaultSymbol;
  if (pointType && PeekBodyLine().empty()) props.SetSymbol(&defaultSymbol);
  std::vector<std::string> parts;
  std::string arg;
  for (std::string line = TakeBodyLine(); !line.empty(); line = TakeBodyLine()) {
    if (pointType && MatchesKeyword(line, "SYMBOL", arg)) {
      ParenthesisedParts(arg, parts);
      TMIFSymbol symbol;
      if (parts.size() == 3) {
        symbol.Style = mssMapInfo30;
        symbol.Shape = StrToInt(parts[0]);
      } else if (parts.size() == 4) {
        symbol.Style = mssCustomBitmapFile;
        symbol.FileName = Unquoted(parts[0]);
        symbol.CustomStyle = StrToInt(parts[3]);
      } else if (parts.size() == 6) {
        symbol.Style = mssTrueTypeFont;
        symbol.Shape = StrToInt(parts[0]);
        symbol.FontName = Unquoted(parts[3]);
        symbol.FontStyle = StrToInt(parts[4]);
        symbol.Rotation = FloatOf(parts[5]);
      } else {
        throw EMifMidError("Неправильный тег SYMBOL");
      }
      symbol.Color = StrToInt(parts[1]);
      symbol.Size = StrToInt(parts[2]);
      props.SetSymbol(&symbol);
      continue;
    }
    if (pointType) props.SetSymbol(&defaultSymbol);
    if (penType && MatchesKeyword(line, "PEN", arg)) {
      ParenthesisedParts(arg, parts);
      if (parts.size() != 3) throw EMifMidError("Неправильный тег PEN");
      TMIFPen pen;
      pen.Width = StrToInt(parts[0]);
      pen.Pattern = StrToInt(parts[1]);
      pen.Color = StrToInt(parts[2]);
      props.SetPen(&pen);
    } else if (brushType && MatchesKeyword(line, "BRUSH", arg)) {
      ParenthesisedParts(arg, parts);
      if (parts.size() != 2 && parts.size() != 3) throw EMifMidError("Неправильный тег BRUSH");
      TMIFBrush brush;
      brush.Pattern = StrToInt(parts[0]);
      brush.ForeColor = StrToInt(parts[1]);
      brush.BackColorAssigned = parts.size() == 3;
      if (brush.BackColorAssigned) brush.BackColor = StrToInt(parts[2]);
      props.SetBrush(&brush);
    } else if (aType == mitText && MatchesKeyword(line, "FONT", arg)) {
      ParenthesisedParts(arg, parts);
      if (parts.size() != 4 && parts.size() != 5) throw EMifMidError("Неправильный тег FONT");
      TMIFFont font;
      font.FontName = Unquoted(parts[0]);
      font.Style = StrToInt(parts[1]);
      font.Size = StrToInt(parts[2]);
      font.ForeColor = StrToInt(parts[3]);
      font.BackColorAssigned = parts.size() == 5;
      if (font.BackColorAssigned) font.BackColor = StrToInt(parts[4]);
      props.SetTextFont(&font);
    } else if (aType == mitText && MatchesKeyword(line, "SPACING", arg)) {
      if (SameText(arg, "1.0"))
        props.TextSpacing = mts1p0;
      else if (SameText(arg, "1.5"))
        props.TextSpacing = mts1p5;
      else if (SameText(arg, "2.0"))
        props.TextSpacing = mts2p0;
      else
        throw EMifMidError("Неправильное значение свойства SPACING: " + arg);
    } else if (aType == mitText && MatchesKeyword(line, "JUSTIFY", arg)) {
      if (SameText(arg, "LEFT"))
        props.TextJustify = mtjLeft;
      else if (SameText(arg, "CENTER"))
        props.TextJustify = mtjCenter;
      else if (SameText(arg, "RIGHT"))
        props.TextJustify = mtjRight;
      else
        throw EMifMidError("Неправильное значение свойства JUSTIFY: " + arg);
    } else if (aType == mitText && MatchesKeyword(line, "ANGLE", arg)) {
      auto* text = static_cast<TMifObjectTextData*>(aData);
      text->Angle = TNumberScan(arg).Float();
      text->AngleAssigned = true;
    } else if (aType == mitText && MatchesKeyword(line, "LABEL LINE", arg)) {
      auto* text = static_cast<TMifObjectTextData*>(aData);
      std::string point;
      if (MatchesKeyword(arg, "SIMPLE", point))
        props.TextLabelLine = mtllSimple;
      else if (MatchesKeyword(arg, "ARROW", point))
        props.TextLabelLine = mtllArrow;
      else
        throw EMifMidError("Неправильное значение свойства LABEL LINE: " + arg);
      text->LabelLinePoint = TNumberScan(point).Pair();
      text->LabelLineAssigned = true;
    } else if (aType == mitPolyLine && MatchesKeyword(line, "SMOOTH", arg)) {
      static_cast<TMifObjectPolylineData*>(aData)->Smooth = true;
    } else if (aType == mitRegion && MatchesKeyword(line, "CENTER", arg)) {
      auto* region = static_cast<TMifObjectRegionData*>(aData);
      region->Center = TNumberScan(arg).Pair();
      region->CenterAssigned = true;
    } else {
      FErrorLineNo = FBodyLineNo;
      throw EMifMidError("Неизвестное свойство объекта \"" + line + "\"");
    }
  }
}

bool TMIFMIDParser::LoadObject(TMIFObject& anObject) {
  if (!LoadMIFObject(anObject)) return false;
  if (FImportSem) LoadMIDObject(anObject);
  return true;
}

void TMIFMIDParser::LoadMIDObject(TMIFObject& anObject) {
  anObject.Semantics.clear();
  LoadMIDObject(anObject, std::string());
}

void TMIFMIDParser::LoadMIDObject(TMIFObject& anObject, const std::string& aPrevLine) {
  if (!FMIDFile) return;
  const std::string& delimiter = FInfo->Delimiter;
  const size_t columns = FMifColumns.size();
  // A text without quotes holds at most one value more than it has delimiters: with a one-character
  // delimiter, counted as the lines are joined, that spares counting the values of a row that cannot be
  // complete yet.
  const bool oneCharDelimiter = delimiter.size() == 1;
  const auto delimitersIn = [&](std::string_view aPiece) {
    return oneCharDelimiter ? static_cast<size_t>(std::count(aPiece.begin(), aPiece.end(), delimiter[0])) : 0;
  };
  std::string text = aPrevLine;
  size_t delimiters = delimitersIn(text);
  // What the quote repair asks of the text is kept as the lines are joined, not looked for in the whole
  // row again at each line: its quotes, counted by the count of the values, and a run of three (which,
  // once there, stays: the repair only lengthens runs).
  TMidRowCount count(delimiter, columns);
  count.Changed(text, 0);
  bool tripleQuote = text.find("\"\"\"") != std::string::npos;
  // The text before it held no match of the repair when the repair last changed nothing.
  size_t repairClean = 0;
  const int firstLineNo = FMIDFile->LineNo();
  const auto tooLong = [&] {
    return EMifMidError(Format("Строка %d файла MID не закончена и на %d байтах: значений в ней меньше, "
                               "чем колонок",
                               {firstLineNo, static_cast<long long>(kMidRowMaxSize)}));
  };
  for (int lines = 1;; ++lines) {
    std::string line = TrimExceptDelimiter(FMIDFile->ReadString(), delimiter);
    // A row cut short by an empty line or the end of the file keeps the values it has.
    if (line.empty()) {
      if (text.empty()) return;
      break;
    }
    const size_t joinedAt = text.size();
    if (!text.empty()) {
      if (lines > kMidRowMaxLines)
        throw EMifMidError(Format("Строка %d файла MID не закончена и через %d строк: значений в ней меньше, "
                                  "чем колонок",
                                  {firstLineNo, kMidRowMaxLines}));
      if (text.size() + 2 + line.size() > kMidRowMaxSize) throw tooLong();
      text += "\\n";
      delimiters += delimitersIn("\\n");
    }
    text += line;
    delimiters += delimitersIn(line);
    count.Changed(text, joinedAt);
    tripleQuote = tripleQuote || line.find("\"\"\"") != std::string::npos;
    if (tripleQuote && count.QuoteCount() % 2 == 1) {
      size_t changedFrom;
      if (!RepairQuoteRuns(text, delimiter, kMidRowMaxSize, count.QuoteCount(),
                           RepairScanStart(text, delimiter, repairClean), changedFrom))
        throw tooLong();
      if (changedFrom != std::string::npos) count.Changed(text, changedFrom);
      repairClean = changedFrom == std::string::npos ? text.size() : 0;
    }
    if (count.QuoteCount() == 0 && oneCharDelimiter && delimiters + 1 < columns) continue;
    if (count.Count() >= columns) break;
  }
  TMidValues values(text, delimiter, count.Quotes());
  std::string value;
  for (const std::string& column : FMifColumns) {
    values.Take(value);
    anObject.Semantics.push_back(column + "=" + WithLineBreaks(value));
  }
}

bool TMIFMIDParser::EofReached() const {
  return FMIFFile->Eof();
}

int TMIFMIDParser::MIFLineNo() const {
  return FErrorLineNo >= 0 ? FErrorLineNo : FMIFFile->LineNo();
}

int TMIFMIDParser::MIDLineNo() const {
  return FMIDFile ? FMIDFile->LineNo() : 0;
}
