/*
 * Collects several helpers. TFunctionResult merges results, keeping the higher status and joining
 * messages of equal status. TFileVersionInfo serves version data, but can build it only for this
 * module, from compile-time macros. TStrScan walks a UTF-8 string with a 1-based byte position
 * Pos: fetch methods put the matched text into Token and move Pos past it, and blanks skipped
 * beforehand stay skipped even when a fetch fails. TWordsFilter checks text against upper-cased
 * filter words.
 */
#include "Libraries/QelLib/foundation/AClasses.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "QelModuleVersion.h"
#include "platform/rtl/TextCase.h"

// ---- TFunctionResult ----

void TFunctionResult::Reset() {
  FStatus = rsOK;
  FMessage.clear();
}

void TFunctionResult::Append(const TFunctionResult& aResult, std::string_view aSeparator) {
  // A result with a higher status replaces this one whole, message included. An equal status
  // appends its message, and a lower one is ignored. With equal statuses, messages "A" and "B" and
  // separator "; ", the message becomes "A; B".
  if (aResult.FStatus > FStatus) {
    *this = aResult;
  } else if (aResult.FStatus == FStatus && !aResult.FMessage.empty()) {
    // The separator goes only between two messages, so a first message never gets a leading
    // separator.
    if (!FMessage.empty()) FMessage += aSeparator;
    FMessage += aResult.FMessage;
  }
}

void TFunctionResult::AppendWarning(std::string_view aMessage, std::string_view aSeparator) {
  Append(WarningResult(aMessage), aSeparator);
}

void TFunctionResult::Replace(const TFunctionResult& aResult) {
  // Unlike Append, an equal status overwrites the message instead of joining it; a lower status
  // changes nothing.
  if (aResult.FStatus > FStatus) *this = aResult;
  else if (aResult.FStatus == FStatus) FMessage = aResult.FMessage;
}

// ---- TFileVersionInfo ----

namespace {

// Lang/charset key used when no translation is listed; the translation pair added below formats to
// this same text in AutoLangCharset.
const char* const kDefaultLangCharset = "041904e3";

TVersionResource ModuleVersionResource() {
  TVersionResource info;
  // The resource describes only this module's build, since every field comes from macros fixed at
  // compile time.
  info.FixedInfo = TFixedFileInfo{QEL_MODULE_FILE_VERSION_MS, QEL_MODULE_FILE_VERSION_LS,
                                  QEL_MODULE_PRODUCT_VERSION_MS, QEL_MODULE_PRODUCT_VERSION_LS};
  info.Translations.emplace_back(0x0419, 0x04E3);
  const std::string prefix = std::string("\\StringFileInfo\\") + kDefaultLangCharset + "\\";
  const std::pair<const char*, const char*> values[] = {
      {"CompanyName", QEL_MODULE_COMPANY_NAME},
      {"FileDescription", QEL_MODULE_FILE_DESCRIPTION},
      {"FileVersion", QEL_MODULE_VERSION_TEXT},
      {"InternalName", QEL_MODULE_INTERNAL_NAME},
      {"LegalCopyright", QEL_MODULE_LEGAL_COPYRIGHT},
      {"OriginalFilename", QEL_MODULE_ORIGINAL_FILENAME},
      {"ProductName", QEL_MODULE_PRODUCT_NAME},
      {"ProductVersion", QEL_MODULE_VERSION_TEXT},
  };
  // Keys take the form \StringFileInfo\041904e3\ProductName, exactly the path StringInfo composes
  // with the default lang/charset.
  for (const auto& [key, value] : values) info.Values[prefix + key] = value;
  return info;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Compares by filesystem identity rather than text, so different spellings of one path match; an
  // empty name or any filesystem error counts as different.
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

} // namespace

std::string FormatVersion(uint32_t aMS, uint32_t aLS) {
  return Format("%d.%d.%d.%d", {aMS >> 16, aMS & 0xFFFF, aLS >> 16, aLS & 0xFFFF});
}

std::optional<TVersionResource> TFileVersionInfo::LoadVersionInfo(const std::string& aFileName) {
  // Any file other than this module yields no resource, which makes the constructor raise.
  if (SameFile(aFileName, GetThisModuleFileName())) return ModuleVersionResource();
  return std::nullopt;
}

TFileVersionInfo::TFileVersionInfo(const std::string& aFileName) : FFileName(aFileName) {
  std::optional<TVersionResource> info = LoadVersionInfo(aFileName);
  // A file without version data raises here; TryCreate turns that into nullptr.
  if (!info) throw Exception("Ошибка при получении версии файла " + aFileName);
  FVerInfo = std::move(*info);
}

TFileVersionInfo::TFileVersionInfo(std::string aFileName, TVersionResource aVerInfo)
    : FFileName(std::move(aFileName)), FVerInfo(std::move(aVerInfo)) {}

std::unique_ptr<TFileVersionInfo> TFileVersionInfo::TryCreate(const std::string& aFileName) {
  try {
    // Any std::exception thrown during construction yields nullptr instead.
    return std::make_unique<TFileVersionInfo>(aFileName);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<TFileVersionInfo> TFileVersionInfo::TryCreate() {
  try {
    // The outer try also covers GetThisModuleFileName, which runs before the inner TryCreate's
    // guard.
    return TryCreate(GetThisModuleFileName());
  } catch (const std::exception&) {
    return nullptr;
  }
}

const std::string& TFileVersionInfo::AutoLangCharset() {
  // Computed once and cached. The first listed translation decides, formatted as eight lowercase
  // hex digits, language then charset.
  if (FAutoLangCharset.empty()) {
    if (FVerInfo.Translations.empty()) {
      FAutoLangCharset = kDefaultLangCharset;
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04x%04x", unsigned(FVerInfo.Translations[0].first),
                    unsigned(FVerInfo.Translations[0].second));
      FAutoLangCharset = buf;
    }
  }
  return FAutoLangCharset;
}

const TFixedFileInfo* TFileVersionInfo::TryFixedInfo() const {
  return FVerInfo.FixedInfo ? &*FVerInfo.FixedInfo : nullptr;
}

const TFixedFileInfo& TFileVersionInfo::FixedInfo() const {
  const TFixedFileInfo* info = TryFixedInfo();
  if (!info) throw Exception("Ошибка при получении информации (FixedInfo) о версии файла " + FFileName);
  return *info;
}

std::string TFileVersionInfo::StringInfo(std::string_view aKey) {
  // An explicit FLangCharset wins; otherwise the cached automatic one is used.
  const std::string& langCharset = FLangCharset.empty() ? AutoLangCharset() : FLangCharset;
  const std::string path = "\\StringFileInfo\\" + langCharset + "\\" + std::string(aKey);
  auto it = FVerInfo.Values.find(path);
  // A missing key raises with the full path in the message instead of returning empty text.
  if (it == FVerInfo.Values.end())
    throw Exception(Format("Ошибка при получении информации (%s) о версии файла \"%s\"", {path, FFileName}));
  return it->second;
}

std::string TFileVersionInfo::FileVersion() {
  // The fixed numeric info, when present, takes precedence over the string table entry.
  if (const TFixedFileInfo* info = TryFixedInfo()) return FormatVersion(info->FileVersionMS, info->FileVersionLS);
  return StringInfo("FileVersion");
}

std::string TFileVersionInfo::ProductVersion() {
  if (const TFixedFileInfo* info = TryFixedInfo())
    return FormatVersion(info->ProductVersionMS, info->ProductVersionLS);
  return StringInfo("ProductVersion");
}

std::string TFileVersionInfo::ModuleNameVersionInfo() {
  std::unique_ptr<TFileVersionInfo> info = TryCreate();
  // Gives "name: version", or empty text when no info can be loaded.
  if (!info) return std::string();
  return info->ProductName() + ": " + info->ProductVersion();
}

std::string TFileVersionInfo::TryGetModuleFileVersionInfo(std::string_view aDefVersion) {
  try {
    // Any std::exception, including a missing FileVersion string, falls back to aDefVersion.
    if (std::unique_ptr<TFileVersionInfo> info = TryCreate()) return info->FileVersion();
  } catch (const std::exception&) {
  }
  return std::string(aDefVersion);
}

// ---- TStrScan ----

namespace {

// Length in bytes of the UTF-8 sequence that starts with aLead (1 for a stray byte).
size_t SequenceLength(unsigned char aLead) {
  // Bytes below 0xC0 (ASCII or stray continuation bytes) count as single; every lead from 0xF0 up
  // is taken as four bytes.
  if (aLead < 0xC0) return 1;
  if (aLead < 0xE0) return 2;
  if (aLead < 0xF0) return 3;
  return 4;
}

// The code point at byte index anIndex (0-based) and its length; a malformed sequence is one byte U+FFFD.
char32_t DecodeAt(const std::string& aText, size_t anIndex, size_t& aLength) {
  auto lead = static_cast<unsigned char>(aText[anIndex]);
  size_t n = SequenceLength(lead);
  // A single byte, or a sequence cut off by the end of the text, is consumed as one byte. A
  // non-ASCII byte there decodes as U+FFFD, so scanning always moves forward.
  if (n == 1 || anIndex + n > aText.size()) {
    aLength = 1;
    return lead < 0x80 ? lead : 0xFFFD;
  }
  // The mask keeps the lead's payload bits. For n=2 it is 0xFF>>3 = 0x1F, so lead 0xD0 gives 0x10,
  // and continuation 0xB0 then yields 0x10<<6|0x30 = 0x430.
  char32_t c = lead & (0xFF >> (n + 1));
  for (size_t i = 1; i < n; ++i) {
    auto b = static_cast<unsigned char>(aText[anIndex + i]);
    // A bad continuation byte consumes only the lead, so the next call restarts at the following
    // byte.
    if ((b & 0xC0) != 0x80) {
      aLength = 1;
      return 0xFFFD;
    }
    c = c << 6 | (b & 0x3F);
  }
  aLength = n;
  return c;
}

bool IsDigitChar(char32_t c) { return c >= '0' && c <= '9'; }
bool IsLetterChar(char32_t c) { return IsLetter(c); }

} // namespace

void TStrScan::Init(std::string_view aStr) {
  S.assign(aStr);
  Reset();
}

void TStrScan::Reset() {
  // Pos is a 1-based byte index into S; every method converts it with Pos - 1.
  Pos = 1;
  Token.clear();
}

void TStrScan::Skip(int32_t aLen) {
  // aLen counts code points, not bytes, and stepping stops at the end of S.
  size_t index = static_cast<size_t>(Pos - 1), length;
  for (int32_t i = 0; i < aLen && index < S.size(); ++i) {
    DecodeAt(S, index, length);
    index += length;
  }
  Pos = static_cast<int32_t>(index) + 1;
}

// Any byte below 33 is a blank. Stepping byte by byte is sound because bytes of multi-byte UTF-8
// sequences are all 0x80 or above.
void TStrScan::SkipBlanks() {
  while (!Eoln() && static_cast<unsigned char>(S[static_cast<size_t>(Pos - 1)]) < 33) ++Pos;
}

void TStrScan::FetchRest() {
  // Takes everything from Pos to the end and leaves Pos one past the last byte.
  Token = Eoln() ? std::string() : S.substr(static_cast<size_t>(Pos - 1));
  Pos = static_cast<int32_t>(S.size()) + 1;
}

bool TStrScan::FetchWhile(TCondProc aCond) {
  const size_t start = static_cast<size_t>(Pos - 1);
  size_t index = start, length;
  while (index < S.size() && aCond(DecodeAt(S, index, length))) index += length;
  // Nothing matched: Pos and Token stay as they were.
  if (index == start) return false;
  Token = S.substr(start, index - start);
  Pos = static_cast<int32_t>(index) + 1;
  return true;
}

bool TStrScan::FetchLen(int32_t aLen) {
  const size_t start = static_cast<size_t>(Pos - 1);
  size_t index = start, length;
  for (int32_t i = 0; i < aLen; ++i) {
    // With fewer than aLen code points left, the fetch fails without moving Pos or changing Token.
    if (index >= S.size()) return false;
    DecodeAt(S, index, length);
    index += length;
  }
  Token = S.substr(start, index - start);
  Pos = static_cast<int32_t>(index) + 1;
  return true;
}

bool TStrScan::FetchLetters() {
  SkipBlanks();
  return FetchWhile(IsLetterChar);
}

bool TStrScan::FetchNumbers() {
  SkipBlanks();
  return FetchWhile(IsDigitChar);
}

bool TStrScan::FetchFloat() {
  SkipBlanks();
  const size_t start = static_cast<size_t>(Pos - 1);
  size_t i = start;
  // at() returns NUL past the end, so the digit and sign tests below stop without separate bounds
  // checks.
  auto at = [this](size_t anIndex) { return anIndex < S.size() ? S[anIndex] : '\0'; };
  auto digits = [&] {
    while (at(i) >= '0' && at(i) <= '9') ++i;
  };
  // The scan is greedy: sign, digits, '.' or ',', digits, optional exponent, so "-1.5e3x" takes
  // "-1.5e3". The candidate must still pass IsFloatInv, or only the skipped blanks remain
  // consumed.
  if (at(i) == '+' || at(i) == '-') ++i;
  digits();
  if (at(i) == '.' || at(i) == ',') ++i;
  digits();
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    if (at(i) == '+' || at(i) == '-') ++i;
    digits();
  }
  std::string_view candidate(S.data() + start, i - start);
  if (candidate.empty() || !IsFloatInv(candidate)) return false;
  Token.assign(candidate);
  Pos = static_cast<int32_t>(i) + 1;
  return true;
}

bool TStrScan::FetchQuoted(char32_t c1, char32_t c2) {
  SkipBlanks();
  if (Eoln()) return false;
  size_t length;
  size_t index = static_cast<size_t>(Pos - 1);
  // The opening character must sit right at Pos once blanks are skipped.
  if (DecodeAt(S, index, length) != c1) return false;
  const size_t inner = index + length;
  for (index = inner; index < S.size(); index += length) {
    if (DecodeAt(S, index, length) == c2) {
      // Token excludes both delimiters, and Pos moves past the closing one. For "(ab) c" with '('
      // and ')', Token is "ab" and Pos lands on the space (byte 5). Without a closing character
      // the fetch fails.
      Token = S.substr(inner, index - inner);
      Pos = static_cast<int32_t>(index + length) + 1;
      return true;
    }
  }
  return false;
}

bool TStrScan::FetchTo(char32_t aChar) {
  SkipBlanks();
  const size_t start = static_cast<size_t>(Pos - 1);
  size_t length;
  for (size_t index = start; index < S.size(); index += length) {
    if (DecodeAt(S, index, length) == aChar) {
      Token = S.substr(start, index - start);
      // Pos stops on aChar itself, so the delimiter is still there for the caller; Token is empty
      // when aChar is the first non-blank.
      Pos = static_cast<int32_t>(index) + 1;
      return true;
    }
  }
  return false;
}

bool TStrScan::TryFetchInt(int32_t& aValue) {
  SkipBlanks();
  const int32_t start = Pos;
  if (!FetchNumbers()) return false;
  // FetchNumbers takes digits only, so the value is never negative, and from_chars reports
  // overflow for text such as "3000000000".
  auto [end, ec] = std::from_chars(Token.data(), Token.data() + Token.size(), aValue);
  if (ec == std::errc() && end == Token.data() + Token.size()) return true;
  Pos = start; // too large for 32 bits: the fetch failed
  return false;
}

// When FetchFloat succeeds but conversion fails, Pos and Token stay advanced.
bool TStrScan::TryFetchDouble(double& aValue) { return FetchFloat() && TryStrToFloatInv(Token, aValue); }

// ---- TWordsFilter ----

TWordsFilter::TWordsFilter(std::string_view aFilter) {
  // An empty filter leaves the word list empty, so Check accepts every text.
  if (!aFilter.empty()) SetFilter(aFilter);
}

void TWordsFilter::SetFilter(std::string_view aValue) {
  if (aValue == FFilter) return;
  FFilter.assign(TrimText(aValue));
  // Words are split from the untrimmed value; SplitWords skips blanks anyway.
  FFilterWords = SplitWords(aValue);
}

const std::string& TWordsFilter::FilterWords(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= WordCount())
    throw EListError(Format("List index out of bounds (%d)", {anIndex}));
  return FFilterWords[static_cast<size_t>(anIndex)];
}

bool TWordsFilter::Check(std::string_view aText) const {
  // Each filter word must pass ContainsWordStart against the upper-cased text. SplitWords already
  // upper-cases the words, so both sides share one case.
  if (FFilterWords.empty()) return true;
  const std::string text = UpperCase(aText);
  for (const std::string& word : FFilterWords)
    if (!ContainsWordStart(word, text)) return false;
  return true;
}

bool TWordsFilter::IsEquals(std::string_view aFilter) const {
  std::vector<std::string> words = SplitWords(aFilter);
  // The comparison ignores order: counts must match, and each given word must match some own word
  // by SameText.
  if (words.size() != FFilterWords.size()) return false;
  for (const std::string& word : words) {
    bool found = false;
    for (const std::string& own : FFilterWords) found = found || SameText(word, own);
    if (!found) return false;
  }
  return true;
}

std::vector<std::string> TWordsFilter::SplitWords(std::string_view aText) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < aText.size()) {
    while (i < aText.size() && static_cast<unsigned char>(aText[i]) <= 32) ++i;
    size_t start = i;
    while (i < aText.size() && static_cast<unsigned char>(aText[i]) > 32) ++i;
    if (i > start) words.push_back(UpperCase(aText.substr(start, i - start)));
  }
  return words;
}
