/*
 * Supports the XML documents: it routes libxml2's error reports into a per-thread TErrorCapture
 * and words them for the reader, tells a document's encoding from its first bytes, and provides
 * TMarkupGuard, a quick scan that refuses elements nested too deep or carrying too many attributes
 * before libxml2 reads them. EnsureLibrary runs before any parse; TCaptureScope makes a capture
 * current for the thread, so handler callbacks that carry no context still find it. The guard is
 * fed in pieces through Scan, and after a refusal Locate reads the input again to give the refused
 * tag's line and column.
 */
#include "platform/xml/XmlLibrary.h"

#include <iconv.h>
#include <libxml/encoding.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/SysUtils.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlSkim.h"

namespace xml_detail {

const char* const kEntityDeclarationsRefused = "Объявления сущностей не допускаются";
const char* const kEntityReferencesRefused = "Ссылки на сущности не поддерживаются";

const std::string& DepthRefusedText() {
  // Built once on first use, with the limit written into the text.
  static const std::string text = Format("Элемент вложен глубже %d уровней", {kMaxElementDepth});
  return text;
}

const std::string& AttributesRefusedText() {
  static const std::string text = Format("У элемента больше %d атрибутов", {kMaxAttributes});
  return text;
}

namespace {

// Longest message kept from the generic channel.
constexpr size_t kGenericLimit = 400;

// The capture of the parse or write running on this thread, or null; the relays drop reports while
// it is null.
thread_local TErrorCapture* tCapture = nullptr;

void FormatGeneric(const char* aFormat, va_list anArguments) {
  if (!tCapture || !aFormat) return;
  char buffer[512];
  // vsnprintf returns the full length even when it truncates, so the view is cut to the 511
  // characters written: a 600-character message gives 511.
  const int length = std::vsnprintf(buffer, sizeof buffer, aFormat, anArguments);
  if (length > 0) tCapture->TakeGeneric(std::string_view(buffer, std::min<size_t>(length, sizeof buffer - 1)));
}

void GenericRelay(void*, const char* aFormat, ...) {
  va_list arguments;
  va_start(arguments, aFormat);
  FormatGeneric(aFormat, arguments);
  va_end(arguments);
}

void StructuredRelay(void*, xmlErrorPtr anError) {
  if (tCapture) tCapture->Take(anError);
}

// One line: inner line breaks become blanks, trailing blanks go.
std::string OneLine(std::string_view aText) {
  // "bad\nname \n" becomes "bad name  " and then, without the trailing blanks, "bad name".
  std::string result(aText);
  for (char& c : result)
    if (c == '\n' || c == '\r') c = ' ';
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

bool IsEncodingFailure(const xmlError& anError) {
  // Conversion errors of the encoding layer and invalid-encoding or invalid-character errors count
  // as encoding failures.
  return anError.domain == XML_FROM_I18N || (anError.domain == XML_FROM_IO && anError.code == XML_IO_ENCODER) ||
         anError.code == XML_ERR_INVALID_ENCODING || anError.code == XML_ERR_INVALID_CHAR;
}

struct TIconvCloser {
  // Lets unique_ptr close an iconv converter on every exit.
  void operator()(void* aConverter) const { iconv_close(static_cast<iconv_t>(aConverter)); }
};

} // namespace

void EnsureLibrary() {
  static std::once_flag once;
  // Library initialisation and the default handlers happen once per process, whichever thread gets
  // here first.
  std::call_once(once, [] {
    xmlInitParser();
    // Defaults of threads started from now on.
    xmlThrDefSetGenericErrorFunc(nullptr, &GenericRelay);
    xmlThrDefSetStructuredErrorFunc(nullptr, &StructuredRelay);
  });
  // The handlers are per thread; this thread's may predate the defaults.
  thread_local bool installed = false;
  // thread_local, so each thread installs its own handlers once.
  if (!installed) {
    xmlSetGenericErrorFunc(nullptr, &GenericRelay);
    xmlSetStructuredErrorFunc(nullptr, &StructuredRelay);
    installed = true;
  }
}

// The previous capture is saved, so scopes nest and the destructor restores the outer one.
TCaptureScope::TCaptureScope(TErrorCapture& aCapture) : FPrevious(tCapture) {
  EnsureLibrary();
  tCapture = &aCapture;
}

TCaptureScope::~TCaptureScope() { tCapture = FPrevious; }

// The same relay, exported for the parser context's warning and error slots.
void CaptureGeneric(void*, const char* aFormat, ...) {
  va_list arguments;
  va_start(arguments, aFormat);
  FormatGeneric(aFormat, arguments);
  va_end(arguments);
}

namespace {

// What libxml2 found, by its error code, in the words of the reader's messages; nil for a code of no
// common failure.
const char* FoundText(int aCode) {
  switch (aCode) {
  case XML_ERR_NO_MEMORY: return "недостаточно памяти";
  case XML_ERR_DOCUMENT_START:
  case XML_ERR_DOCUMENT_EMPTY: return "документ не начинается с элемента";
  case XML_ERR_DOCUMENT_END: return "документ оборван или после корневого элемента есть лишнее";
  case XML_ERR_EXTRA_CONTENT: return "после корневого элемента есть лишнее";
  case XML_ERR_INVALID_HEX_CHARREF:
  case XML_ERR_INVALID_DEC_CHARREF:
  case XML_ERR_INVALID_CHARREF: return "ссылка на недопустимый символ";
  case XML_ERR_INVALID_CHAR: return "недопустимый символ";
  case XML_ERR_ENTITYREF_SEMICOL_MISSING: return "ссылка на сущность не закрыта символом \";\"";
  case XML_ERR_UNDECLARED_ENTITY: return "ссылка на необъявленную сущность";
  case XML_ERR_UNSUPPORTED_ENCODING: return "кодировка документа не поддерживается";
  case XML_ERR_LT_IN_ATTRIBUTE: return "в значении атрибута стоит символ \"<\"";
  case XML_ERR_ATTRIBUTE_NOT_STARTED: return "значение атрибута не заключено в кавычки";
  case XML_ERR_ATTRIBUTE_NOT_FINISHED: return "значение атрибута не закрыто кавычкой";
  case XML_ERR_ATTRIBUTE_WITHOUT_VALUE: return "у атрибута нет значения";
  case XML_ERR_ATTRIBUTE_REDEFINED:
  case XML_NS_ERR_ATTRIBUTE_REDEFINED: return "атрибут указан дважды";
  case XML_ERR_COMMENT_NOT_FINISHED: return "комментарий не закрыт";
  case XML_ERR_PI_NOT_FINISHED: return "инструкция обработки не закрыта";
  case XML_ERR_CDATA_NOT_FINISHED: return "раздел CDATA не закрыт";
  case XML_ERR_MISPLACED_CDATA_END: return "в тексте стоит \"]]>\"";
  case XML_ERR_RESERVED_XML_NAME: return "объявление XML стоит не в начале документа";
  case XML_ERR_XMLDECL_NOT_STARTED:
  case XML_ERR_XMLDECL_NOT_FINISHED:
  case XML_ERR_VERSION_MISSING: return "объявление XML составлено неправильно";
  case XML_ERR_SPACE_REQUIRED: return "не хватает пробела";
  case XML_ERR_NAME_REQUIRED: return "имя элемента или атрибута неправильно";
  case XML_ERR_GT_REQUIRED: return "тег не закрыт символом \">\"";
  case XML_ERR_LTSLASH_REQUIRED: return "нет закрывающего тега";
  case XML_ERR_EQUAL_REQUIRED: return "после имени атрибута нет знака \"=\"";
  case XML_ERR_TAG_NAME_MISMATCH: return "закрывающий тег не соответствует открывающему";
  case XML_ERR_TAG_NOT_FINISHED: return "документ кончается внутри элемента";
  case XML_ERR_HYPHEN_IN_COMMENT: return "в комментарии два дефиса подряд";
  case XML_ERR_INVALID_ENCODING: return "байты не соответствуют кодировке документа";
  case XML_NS_ERR_QNAME: return "имя с префиксом пространства имён составлено неправильно";
  case XML_NS_ERR_UNDEFINED_NAMESPACE: return "префикс пространства имён не объявлен";
  default: return nullptr;
  }
}

// libxml2's failure in Russian, with the names and the line its message gives; empty for a code of no
// common failure, which keeps libxml2's own text.
std::string SaidInRussian(const xmlError& anError) {
  // For these codes the names come from str1 and str2 and the opening tag's line from int1;
  // without str1 the general wording from FoundText is used.
  const char* found = FoundText(anError.code);
  if (!found) return {};
  const std::string first = anError.str1 ? anError.str1 : "";
  const std::string second = anError.str2 ? anError.str2 : "";
  if (first.empty()) return found;
  switch (anError.code) {
  case XML_ERR_TAG_NAME_MISMATCH:
    // Without the closing tag's name the general wording is used.
    if (second.empty()) break;
    return Format("закрывающий тег </%s> не соответствует открывающему <%s> из строки %d",
                  {second, first, anError.int1});
  case XML_ERR_TAG_NOT_FINISHED:
    return Format("документ кончается внутри элемента <%s> из строки %d", {first, anError.int1});
  case XML_ERR_GT_REQUIRED: return Format("тег <%s> не закрыт символом \">\"", {first});
  case XML_ERR_ATTRIBUTE_REDEFINED:
    // first and second are joined by ':' when second is given: "x" and "id" give x:id.
    return Format("атрибут %s указан дважды", {second.empty() ? first : first + ":" + second});
  case XML_NS_ERR_ATTRIBUTE_REDEFINED: return Format("атрибут %s указан дважды", {first});
  case XML_ERR_ATTRIBUTE_WITHOUT_VALUE: return Format("у атрибута %s нет значения", {first});
  case XML_ERR_UNDECLARED_ENTITY: return Format("ссылка на необъявленную сущность %s", {first});
  case XML_ERR_UNSUPPORTED_ENCODING: return Format("кодировка документа %s не поддерживается", {first});
  case XML_ERR_PI_NOT_FINISHED: return Format("инструкция обработки %s не закрыта", {first});
  case XML_NS_ERR_UNDEFINED_NAMESPACE: return Format("префикс пространства имён %s не объявлен", {first});
  default: break;
  }
  return found;
}

} // namespace

void TErrorCapture::Take(const xmlError* anError) {
  if (!anError) return;
  // Any encoding failure at error level or above marks EncodingFailed, even after the first
  // failure has been set.
  if (anError->level >= XML_ERR_ERROR && IsEncodingFailure(*anError)) EncodingFailed = true;
  std::string message = OneLine(anError->message ? anError->message : "неизвестная ошибка");
  // The first report at error level or above is kept as the fallback that Conclude uses when no
  // fatal error comes.
  if (FirstMessage.empty() && anError->level >= XML_ERR_ERROR) {
    FirstMessage = message;
    FirstCode = anError->code;
    FirstSaid = SaidInRussian(*anError);
  }
  // Warnings and non-fatal errors stop here; only a fatal error sets the failure.
  if (anError->level < XML_ERR_FATAL) return;
  if (!Failed) {
    // libxml2 gives the column in int2.
    Set(std::move(message), anError->line, anError->int2);
    FromLibrary = true;
    Code = anError->code;
    Said = SaidInRussian(*anError);
  } else if (Line <= 0 && anError->line > 0) {
    // A failure raised without a position (a failed conversion) takes the place where parsing stopped.
    Line = anError->line;
    Column = anError->int2;
  }
}

void TErrorCapture::TakeGeneric(std::string_view aText) {
  // A generic text fills FirstMessage only when no structured report has; a 500-byte text keeps
  // its first 400 bytes.
  if (!FirstMessage.empty() || aText.empty()) return;
  FirstMessage = OneLine(aText.substr(0, kGenericLimit));
}

void TErrorCapture::Set(std::string aMessage, int aLine, int aColumn) {
  // The first failure wins; later calls change nothing.
  if (Failed) return;
  Failed = true;
  Message = std::move(aMessage);
  Line = aLine;
  Column = aColumn;
}

void TErrorCapture::Conclude() {
  if (Failed) return;
  if (FirstMessage.empty()) {
    // No report at all reached the capture, so the general text stands.
    Set("документ не удалось прочитать", 0, 0);
    return;
  }
  Set(FirstMessage, 0, 0);
  FromLibrary = true;
  Code = FirstCode;
  Said = FirstSaid;
}

void TErrorCapture::LocateUndecodable(
    const std::string& anEncoding, const std::function<void(const std::function<bool(std::string_view)>&)>& aRead) {
  if (!EncodingFailed) return;
  // iconv, as libxml2 converts through it: the bytes it refuses are the ones libxml2 met.
  std::unique_ptr<void, TIconvCloser> converter(iconv_open("UTF-8", anEncoding.c_str()));
  if (converter.get() == reinterpret_cast<void*>(-1)) {
    converter.release();
    return;
  }
  iconv_t cd = converter.get();
  int line = 1;
  int column = 1;
  bool found = false;
  std::string bytes;
  std::string pending;  // an incomplete character at the end of a block waits for the next one
  char target[4096];
  auto count = [&](const char* anEnd) {
    for (const char* c = target; c < anEnd; ++c) {
      if (*c == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) {
        ++column;
      }
    }
  };
  aRead([&](std::string_view aBlock) {
    // An incomplete character left from the previous block is joined to this one before
    // converting.
    pending.append(aBlock);
    char* source = pending.data();
    size_t left = pending.size();
    while (left > 0) {
      char* out = target;
      size_t room = sizeof target;
      const size_t result = iconv(cd, &source, &left, &out, &room);
      count(out);
      // Either the whole block converted, or it ends inside a character (EINVAL), which stays in
      // pending for the next block.
      if (result != static_cast<size_t>(-1) || errno == EINVAL) break;
      // Output buffer full: its text is counted and converting goes on from where it stopped.
      if (errno == E2BIG) continue;
      // The shortest run of bytes from here that cannot start a character.
      size_t length = 1;
      // Tries one byte, then two, three, at most four or as many as are left, resetting the
      // converter each time, and stops at the first length iconv calls invalid; a lead byte
      // followed by a byte that cannot continue it gives 2.
      for (; length < std::min<size_t>(4, left); ++length) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* probe = source;
        size_t probeLeft = length;
        char* probeOut = target;
        size_t probeRoom = sizeof target;
        if (iconv(cd, &probe, &probeLeft, &probeOut, &probeRoom) == static_cast<size_t>(-1) && errno == EILSEQ) break;
      }
      for (size_t i = 0; i < length; ++i) {
        char hex[8];
        // Bytes are listed as "0xC3 0x28", one space between them.
        std::snprintf(hex, sizeof hex, "%s0x%02X", i ? " " : "", static_cast<unsigned char>(source[i]));
        bytes += hex;
      }
      found = true;
      // Returning false ends the reading: only the first bad sequence is reported.
      return false;
    }
    // Converted bytes are dropped from pending; an incomplete character at the end stays for the
    // next block.
    pending.erase(0, static_cast<size_t>(source - pending.data()));
    return true;
  });
  // Another error stopped the parse on another line (a character reference to no character, say).
  if (!found || (Failed && Line > 0 && Line != line)) return;
  // Unlike Set, this replaces an earlier failure on the same line, and the message is shown as it
  // stands.
  Failed = true;
  FromLibrary = false;
  Message = Format("недопустимая последовательность байтов %s для кодировки \"%s\"", {bytes, anEncoding});
  Line = line;
  Column = column;
}


std::string TErrorCapture::Describe(const std::string& aSource) const {
  // Own messages are shown as they are; a library message shows its Russian wording when there is
  // one, otherwise libxml2's own text in parentheses.
  const std::string what = !FromLibrary    ? Message
                           : !Said.empty() ? Said
                                           : Format("документ XML составлен неправильно (%s)", {Message});
  // A line of 0 or less means no position is known, and none is shown.
  if (Line <= 0) {
    if (aSource.empty()) return Format("Ошибка XML: %s", {what});
    return Format("Ошибка XML в файле \"%s\": %s", {aSource, what});
  }
  if (aSource.empty()) return Format("Ошибка XML, строка %d, столбец %d: %s", {Line, Column, what});
  return Format("Ошибка XML в файле \"%s\", строка %d, столбец %d: %s", {aSource, Line, Column, what});
}

namespace {

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

// Reads name="value" pairs of an XML declaration at the very start; false only when there is no
// declaration, and it stops at the first malformed pair, keeping those before it. <?xml
// version="1.0" encoding='windows-1251'?> gives version 1.0 and encoding windows-1251.
bool ParseDeclaration(std::string_view aText, std::vector<std::pair<std::string, std::string>>& anItems) {
  anItems.clear();
  if (aText.size() < 6 || aText.substr(0, 5) != "<?xml" || !IsXmlBlank(aText[5])) return false;
  size_t end = aText.find("?>");
  if (end == std::string_view::npos) return false;
  std::string_view body = aText.substr(5, end - 5);
  size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && IsXmlBlank(body[i])) ++i;
    size_t nameStart = i;
    while (i < body.size() && body[i] != '=' && !IsXmlBlank(body[i])) ++i;
    std::string_view name = body.substr(nameStart, i - nameStart);
    while (i < body.size() && IsXmlBlank(body[i])) ++i;
    if (name.empty() || i >= body.size() || body[i] != '=') break;
    ++i;
    while (i < body.size() && IsXmlBlank(body[i])) ++i;
    if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) break;
    char quote = body[i++];
    size_t valueEnd = body.find(quote, i);
    if (valueEnd == std::string_view::npos) break;
    anItems.emplace_back(std::string(name), std::string(body.substr(i, valueEnd - i)));
    i = valueEnd + 1;
  }
  return true;
}

std::string LeadingText(std::string_view aBytes) {
  auto starts = [&](std::string_view aMark) { return aBytes.substr(0, aMark.size()) == aMark; };
  constexpr size_t kLimit = 512;
  // The text after a byte-order mark, converted to UTF-8 where needed, so ParseDeclaration can
  // read it whatever the encoding.
  if (starts("\xEF\xBB\xBF")) return std::string(aBytes.substr(3, kLimit));
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    // At most kLimit bytes after the mark; an odd trailing byte is dropped so only whole units are
    // converted: seven bytes after the mark become six.
    std::string_view units = aBytes.substr(2, kLimit & ~size_t(1));
    units = units.substr(0, units.size() & ~size_t(1));
    return ToUtf8(units, starts("\xFF\xFE") ? CP_UTF16LE : CP_UTF16BE);
  }
  return std::string(aBytes.substr(0, kLimit));
}

std::string MarkedEncoding(std::string_view aFirstBytes) {
  if (aFirstBytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
  if (aFirstBytes.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (aFirstBytes.starts_with("\xFE\xFF")) return "UTF-16BE";
  return {};
}

std::string AnnouncedEncoding(std::string_view aFirstBytes) {
  if (std::string marked = MarkedEncoding(aFirstBytes); !marked.empty()) return marked;
  std::vector<std::pair<std::string, std::string>> items;
  if (ParseDeclaration(LeadingText(aFirstBytes), items))
    for (const auto& [name, value] : items)
      if (name == "encoding" && !value.empty()) return value;
  // No mark and no declared encoding: UTF-8, as XML takes by default.
  return "UTF-8";
}

int EncodingOptions(std::string_view aFirstBytes) {
  std::vector<std::pair<std::string, std::string>> items;
  // Only with both a byte-order mark and a declaration. When every encoding named there is known
  // to libxml2, IGNORE_ENC lets the mark decide; an unknown one gives 0, leaving libxml2 to report
  // it.
  if (MarkedEncoding(aFirstBytes).empty() || !ParseDeclaration(LeadingText(aFirstBytes), items)) return 0;
  for (const auto& [name, value] : items) {
    if (name != "encoding") continue;
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(value.c_str());
    if (!handler) return 0;
    xmlCharEncCloseFunc(handler);
  }
  return XML_PARSE_IGNORE_ENC;
}

bool DeclaresEntities(const xmlDtd* aDtd) {
  // True for any general or parameter entity in the internal subset.
  return aDtd && (aDtd->entities != nullptr || aDtd->pentities != nullptr);
}

} // namespace xml_detail

namespace xml_detail {

namespace {

std::string AsciiUpper(std::string_view aText) {
  std::string result(aText);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

bool IsUtf8Name(const std::string& anUpper) { return anUpper == "UTF-8" || anUpper == "UTF8"; }

} // namespace

// Decides how the guard reads the input: units of 1, 2 or 4 bytes, their byte order, how many
// leading mark bytes to skip, and for one-byte text whether columns count UTF-8 characters rather
// than bytes.
TMarkupGuard::TMarkupGuard(std::string_view aFirstBytes, std::string_view anEncoding) {
  auto starts = [aFirstBytes](std::string_view aMark) { return aFirstBytes.substr(0, aMark.size()) == aMark; };
  using namespace std::string_view_literals;
  const std::string forced = AsciiUpper(anEncoding);
  if (!forced.empty()) {
    // For a forced UTF-16 or UTF-32 name the order is big-endian when the name ends in "BE", or
    // when it names neither order and the input starts with the big-endian mark; a mark of the
    // chosen order is skipped.
    const bool big = forced.ends_with("BE");
    if (forced.starts_with("UTF-16") || forced.starts_with("UTF16") || forced.starts_with("UCS-2") ||
        forced.starts_with("UCS2")) {
      FUnitSize = 2;
      FBigEndian = big || (!forced.ends_with("LE") && starts("\xFE\xFF"sv));
      if (starts(FBigEndian ? "\xFE\xFF"sv : "\xFF\xFE"sv)) FSkip = 2;
    } else if (forced.starts_with("UTF-32") || forced.starts_with("UTF32") || forced.starts_with("UCS-4") ||
               forced.starts_with("UCS4")) {
      FUnitSize = 4;
      FBigEndian = big || (!forced.ends_with("LE") && starts("\x00\x00\xFE\xFF"sv));
      if (starts(FBigEndian ? "\x00\x00\xFE\xFF"sv : "\xFF\xFE\x00\x00"sv)) FSkip = 4;
    } else {
      // Every other forced encoding is read a byte at a time; only UTF-8 skips its mark and counts
      // characters.
      FUtf8 = IsUtf8Name(forced);
      if (FUtf8 && starts("\xEF\xBB\xBF"sv)) FSkip = 3;
    }
    return;
  }
  // As libxml2 tells the encoding from the first bytes: a byte-order mark, else how "<" is written.
  struct TForm {
    std::string_view Mark;
    int UnitSize;  // 0: EBCDIC, not watched
    bool BigEndian;
    bool ByteOrderMark;
  };
  // Tried in order, so each four-byte form is tested before the two-byte one it begins with.
  static constexpr TForm kForms[] = {
      {"\x00\x00\xFE\xFF"sv, 4, true, true},  {"\x00\x00\x00\x3C"sv, 4, true, false},
      {"\xFF\xFE\x00\x00"sv, 4, false, true}, {"\x3C\x00\x00\x00"sv, 4, false, false},
      {"\xFE\xFF"sv, 2, true, true},          {"\x00\x3C\x00\x3F"sv, 2, true, false},
      {"\xFF\xFE"sv, 2, false, true},         {"\x3C\x00\x3F\x00"sv, 2, false, false},
      {"\x4C\x6F\xA7\x94"sv, 0, false, false}, {"\xEF\xBB\xBF"sv, 1, false, true},
  };
  for (const TForm& form : kForms) {
    if (!starts(form.Mark)) continue;
    FUnitSize = form.UnitSize;
    FBigEndian = form.BigEndian;
    FSkip = form.ByteOrderMark ? static_cast<int64_t>(form.Mark.size()) : 0;
    return;
  }
  // Without a known start, a byte at a time, counting UTF-8 characters only when the announced
  // encoding is named UTF-8.
  FUtf8 = IsUtf8Name(AsciiUpper(AnnouncedEncoding(aFirstBytes)));
}

// The position is the refused tag's as recorded while scanning; for one-byte input Locate later
// counts the real one.
void TMarkupGuard::Refuse(std::string aMessage) {
  FFailed = true;
  Message = std::move(aMessage);
  Line = FTagLine;
  Column = FTagColumn;
}

void TMarkupGuard::Advance(char aChar, bool aCountsColumn) {
  // Line ends as XML reads them: CR LF and a lone CR are one line end each.
  if (aChar == '\n') {
    // In CR LF, the CR has already counted the line, so the LF only resets the column.
    if (!FAfterCr) ++FLine;
    FColumn = 1;
    FAfterCr = false;
  } else if (aChar == '\r') {
    ++FLine;
    FColumn = 1;
    FAfterCr = true;
  } else {
    FAfterCr = false;
    if (aCountsColumn) ++FColumn;
  }
}

// Columns count characters: outside UTF-8 each byte is one, in UTF-8 continuation bytes are left
// out.
size_t TMarkupGuard::Characters(const uint8_t* aFrom, const uint8_t* aTo) const {
  const size_t bytes = static_cast<size_t>(aTo - aFrom);
  if (!FUtf8) return bytes;
  // UTF-8 continuation bytes (10xxxxxx) are no characters of their own; eight bytes at a time.
  size_t continuation = 0;
  for (; aTo - aFrom >= 8; aFrom += 8) {
    uint64_t word;
    std::memcpy(&word, aFrom, 8);
    // One bit per continuation byte, summed bytewise by the multiplication.
    const uint64_t marks = (word & ~(word << 1) & 0x8080808080808080ULL) >> 7;
    continuation += static_cast<size_t>((marks * 0x0101010101010101ULL) >> 56);
  }
  for (; aFrom < aTo; ++aFrom) continuation += (*aFrom & 0xC0) == 0x80;
  return bytes - continuation;
}

// The same line rules as Advance, applied to a whole run of bytes at once.
void TMarkupGuard::Count(const uint8_t* aFrom, const uint8_t* aTo) {
  if (aFrom >= aTo) return;
  // Line ends as XML reads them: every CR, and every LF that does not follow a CR. Eight bytes at a time;
  // only what follows the last line end counts for the column.
  int lines = 0;
  const uint8_t* last = nullptr;  // the last line-end byte
  bool afterCr = FAfterCr;
  const uint8_t* p = aFrom;
  for (; aTo - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t cr = xml_detail::BytesEqual(word, '\r');
    const uint64_t lf = xml_detail::BytesEqual(word, '\n');
    if ((cr | lf) == 0) {
      afterCr = false;
      continue;
    }
    // A CR's mark moved up one byte marks the byte after it, and a CR ending the previous word
    // marks the first byte; an LF so marked belongs to a CR LF already counted.
    const uint64_t followsCr = (cr << 8) | (afterCr ? 0x80 : 0);
    lines += xml_detail::CountMarked(cr) + xml_detail::CountMarked(lf & ~followsCr);
    // The highest marked bit, 63 minus its leading zeros, divided by 8, is the last line-end byte
    // in the word.
    last = p + (63 - std::countl_zero(cr | lf)) / 8;
    afterCr = (cr >> 63) != 0;
  }
  for (; p < aTo; ++p) {
    if (*p == '\r') {
      ++lines;
      last = p;
      afterCr = true;
    } else {
      if (*p == '\n') {
        lines += !afterCr;
        last = p;
      }
      afterCr = false;
    }
  }
  if (last) {
    FLine += lines;
    // The column is one past the characters after the last line end: "ab\ncd" gives column 3.
    FColumn = 1 + static_cast<int>(Characters(last + 1, aTo));
  } else {
    FColumn += static_cast<int>(Characters(aFrom, aTo));
  }
  // A CR ending this run makes an LF starting the next one part of the same line end.
  FAfterCr = *(aTo - 1) == '\r';
}

// The character after '<': an end tag, an instruction, a declaration or comment, or an element's name.
void TMarkupGuard::TagOpened(char c) {
  if (c == '/') {
    FState = sEndTag;
  } else if (c == '?') {
    FResume = sText;
    FState = sInstruction;
  } else if (c == '!') {
    FState = sBang;
    FBang = 0;
  } else {
    // The element name's first character.
    FState = sStartTag;
    FAttributes = 0;
    // Depth counts every start tag and is undone by "/>" and by end tags.
    if (++FDepth > kMaxElementDepth) Refuse(DepthRefusedText());
  }
}

// Byte-at-a-time state machine for the rarer constructs and for two- and four-byte units; it
// returns true only for a '<' opening a tag, so ScanUnits can record where that tag starts.
bool TMarkupGuard::Step(char c, int64_t anOffset) {
  // The three characters before c, read before Remember adds c.
  const char last = FLast[0];
  const char beforeLast = FLast[1];
  const char third = FLast[2];
  Remember(c);
  // Cleared on entering a comment or CDATA so that its own opener cannot also close it: in "<!-->"
  // the '>' sees no "--" before it.
  auto forget = [this] { FLast[0] = FLast[1] = FLast[2] = '\0'; };

  switch (FState) {
  case sText:
    if (c == '<') {
      FState = sTagOpen;
      FTagOffset = anOffset;
      return true;
    }
    break;
  case sTagOpen:
    TagOpened(c);
    break;
  case sStartTag:
    if (c == '"' || c == '\'') {
      FQuote = c;
      FResume = sStartTag;
      FState = sQuoted;
    } else if (c == '=') {
      // Each '=' outside quotes in a start tag counts one attribute.
      if (++FAttributes > kMaxAttributes) Refuse(AttributesRefusedText());
    } else if (c == '>') {
      // "/>" closes an empty element, undoing the depth counted at its '<'.
      if (last == '/') --FDepth;
      FState = sText;
    }
    break;
  case sEndTag:
    if (c == '>') {
      // A stray end tag never takes the depth below zero.
      if (FDepth > 0) --FDepth;
      FState = sText;
    }
    break;
  case sBang:
    // The first character after "<!" chooses the expected opener: "--" for a comment, "[CDATA["
    // for CDATA, otherwise none.
    if (FBang == 0) FOpener = c == '-' ? "--" : c == '[' ? "[CDATA[" : "";
    if (FBang < FOpener.size() && c == FOpener[FBang]) {
      if (++FBang == FOpener.size()) {
        FResume = sText;
        FState = FOpener.size() == 2 ? sComment : sCData;
        forget();
      }
      break;
    }
    // Anything else after "<!" is read as a document type declaration, the current character
    // included.
    FState = sDoctype;
    FBrackets = 0;
    [[fallthrough]];
  case sDoctype:
    FResume = sDoctype;
    if (c == '"' || c == '\'') {
      FQuote = c;
      FState = sQuoted;
    } else if (c == '[') {
      // Brackets enclose the internal subset, within which a '>' does not end the declaration.
      ++FBrackets;
    } else if (c == ']') {
      if (FBrackets > 0) --FBrackets;
    } else if (c == '>') {
      if (FBrackets == 0) FState = sText;
    } else if (c == '-' && last == '-' && beforeLast == '!' && third == '<') {
      FState = sComment;
      forget();
    } else if (c == '?' && last == '<') {
      FState = sInstruction;
    }
    break;
  // Quoted texts, comments and instructions, in a tag, the document type or the content.
  case sQuoted:
    if (c == FQuote) FState = FResume;
    break;
  case sComment:
    if (c == '>' && last == '-' && beforeLast == '-') FState = FResume;
    break;
  case sInstruction:
    if (c == '>' && last == '?') FState = FResume;
    break;
  case sCData:
    if (c == '>' && last == ']' && beforeLast == ']') FState = sText;
    break;
  }
  return false;
}

namespace {

// Bytes above 0x7F become '\0', to which no state reacts.
inline char Ascii(uint8_t aByte) { return aByte < 0x80 ? static_cast<char>(aByte) : '\0'; }

constexpr std::array<bool, 256> kMarkupBytes = [] {
  std::array<bool, 256> set{};
  for (char c : std::string_view("<>\"'=")) set[static_cast<uint8_t>(c)] = true;
  return set;
}();

// Bit k set when aBytes[k] is one of < > " ' =, for the aCount (at most 64) bytes at aBytes.
inline uint64_t MarkupBytes(const uint8_t* aBytes, size_t aCount) {
#if defined(__SSE2__)
  // Full 64-byte blocks are compared 16 bytes per load; movemask gives one bit per byte, placed at
  // 16 times the load's index.
  if (aCount == 64) {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aBytes + 16 * k));
      const __m128i hits = _mm_cmpeq_epi8(b, _mm_set1_epi8('<')) | _mm_cmpeq_epi8(b, _mm_set1_epi8('>')) |
                           _mm_cmpeq_epi8(b, _mm_set1_epi8('=')) | _mm_cmpeq_epi8(b, _mm_set1_epi8('"')) |
                           _mm_cmpeq_epi8(b, _mm_set1_epi8('\''));
      mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hits))) << (16 * k);
    }
    return mask;
  }
#endif
  uint64_t mask = 0;
  for (size_t k = 0; k < aCount; ++k)
    if (kMarkupBytes[aBytes[k]]) mask |= uint64_t(1) << k;
  return mask;
}

// The first byte at or after anIndex (below aSize) that is aChar; aSize when none. Most runs are short:
// a few bytes are looked at in place before memchr's call is worth it.
inline size_t Find(const uint8_t* aBytes, size_t anIndex, size_t aSize, char aChar) {
  // Up to 16 bytes are compared in place, then memchr searches the rest.
  for (const size_t end = std::min(aSize, anIndex + 16); anIndex < end; ++anIndex)
    if (aBytes[anIndex] == static_cast<uint8_t>(aChar)) return anIndex;
  const void* found = std::memchr(aBytes + anIndex, aChar, aSize - anIndex);
  return found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - aBytes) : aSize;
}

} // namespace

// Returns the index where ScanBytes must carry on: aSize, the byte after a refused tag's marker,
// or the first character of a construct Step handles, with FState set for it.
size_t TMarkupGuard::ScanMarkup(const uint8_t* aBytes, size_t anIndex, size_t aSize, size_t aFirst) {
  // Text, start and end tags and the quoted values of start tags, the bulk of a document: 64 bytes at a
  // time, only the bytes that can change the state looked at. Answers where a rarer construct begins
  // (its state set), or aSize.
  size_t from = anIndex;  // bytes before it are taken
  for (size_t base = anIndex; base < aSize; base += 64) {
    const size_t count = std::min<size_t>(64, aSize - base);
    uint64_t mask = MarkupBytes(aBytes + base, count);
    // Bits of bytes already taken are cleared: with from 70 in the block at 64, bits 0 to 5 go.
    if (from > base) mask &= ~uint64_t(0) << (from - base);
    while (mask) {
      const size_t at = base + static_cast<size_t>(std::countr_zero(mask));
      mask &= mask - 1;
      const uint8_t c = aBytes[at];
      switch (FState) {
      case sText: {
        if (c != '<') break;
        FTagOffset = FScanned + static_cast<int64_t>(at);
        // A '<' at the end of the piece leaves sTagOpen for the next piece to settle.
        if (at + 1 == aSize) {
          FState = sTagOpen;
          return aSize;
        }
        const uint8_t next = aBytes[at + 1];
        // "<?" and "<!" go to Step, starting with the character after '<'.
        if (next == '?' || next == '!') {
          FState = sTagOpen;
          return at + 1;
        }
        if (next == '/') {
          FState = sEndTag;
        } else {
          // The element name's first character, whatever it is.
          FState = sStartTag;
          FAttributes = 0;
          if (++FDepth > kMaxElementDepth) {
            Refuse(DepthRefusedText());
            return at + 2;
          }
        }
        // The character after "<" is taken with it.
        from = at + 2;
        // That character's bit is cleared when it lies in this block; one in the next block is
        // excluded through from.
        if (at + 1 < base + 64) mask &= ~(uint64_t(1) << (at + 1 - base));
        break;
      }
      case sStartTag:
        if (c == '=') {
          if (++FAttributes > kMaxAttributes) {
            Refuse(AttributesRefusedText());
            return at + 1;
          }
        } else if (c == '>') {
          // The byte before '>' comes from the piece when it lies past the skipped mark, else from
          // FLast carried over from the previous piece.
          const char last = at > aFirst ? Ascii(aBytes[at - 1]) : FLast[0];
          if (last == '/') --FDepth;
          FState = sText;
        } else if (c == '"' || c == '\'') {
          FQuote = static_cast<char>(c);
          FResume = sStartTag;
          FState = sQuoted;
        }
        break;
      case sEndTag:
        if (c == '>') {
          if (FDepth > 0) --FDepth;
          FState = sText;
        }
        break;
      case sQuoted:
        if (c == static_cast<uint8_t>(FQuote)) FState = FResume;
        break;
      default:
        return at;
      }
    }
  }
  return aSize;
}

void TMarkupGuard::ScanBytes(std::string_view aPiece) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(aPiece.data());
  const size_t size = aPiece.size();
  // The mark bytes of this piece are skipped: with FSkip 3 and a first piece of 2 bytes, first is
  // 2 there and 1 in the next piece.
  const size_t first = FScanned < FSkip ? std::min<size_t>(size, static_cast<size_t>(FSkip - FScanned)) : 0;
  // Text and tags go through ScanMarkup; the rarer constructs go through Step, byte by byte. FLast, which
  // only Step's states read, is brought up to date before each Step and at the end. Lines and columns are
  // not counted here: Locate counts them up to a refused tag.
  size_t i = first;
  size_t remembered = first;  // FLast holds the characters before this one
  auto remember = [&](size_t anEnd) {
    // Feeds FLast at most the last three characters before anEnd that are not yet remembered and
    // not part of the mark.
    for (size_t k = std::max(remembered, anEnd - std::min<size_t>(3, anEnd - first)); k < anEnd; ++k)
      Remember(Ascii(bytes[k]));
    remembered = anEnd;
  };
  while (i < size && !FFailed) {
    switch (FState) {
    case sText:
    case sStartTag:
    case sEndTag:
      i = ScanMarkup(bytes, i, size, first);
      break;
    case sQuoted:
      // Quotes inside a start tag go back to ScanMarkup so that '=' and '>' after the closing
      // quote are still counted.
      if (FResume == sStartTag) {
        i = ScanMarkup(bytes, i, size, first);
        break;
      }
      // A quoted text in the document type ends only at its own quote character.
      i = Find(bytes, i, size, FQuote);
      if (i < size) {
        FState = FResume;
        ++i;
      }
      break;
    case sTagOpen:
      TagOpened(Ascii(bytes[i]));
      ++i;
      break;
    case sComment:
    case sInstruction:
    case sCData:
      // Only a '>' can end them.
      i = Find(bytes, i, size, '>');
      if (i == size) break;
      [[fallthrough]];
    default:
      remember(i);
      Step(Ascii(bytes[i]), FScanned + static_cast<int64_t>(i));
      remembered = ++i;
      break;
    }
  }
  // Leaves FLast right for the next piece.
  remember(std::min(i, size));
}

void TMarkupGuard::Locate(const std::function<void(const std::function<bool(std::string_view)>&)>& aRead) {
  // Runs once, only after a refusal and only for one-byte input; two- and four-byte scans record
  // the position as they go.
  if (!FFailed || FUnitSize != 1 || FLocated) return;
  FLocated = true;
  // The refused tag's line and column, counted over the bytes before it as libxml2 counts them.
  FLine = 1;
  FColumn = 1;
  FAfterCr = false;
  int64_t offset = 0;
  aRead([&](std::string_view aPiece) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(aPiece.data());
    const int64_t end = offset + static_cast<int64_t>(aPiece.size());
    // Mark bytes are not counted, and neither is anything from the refused tag on.
    const int64_t from = std::max(offset, FSkip);
    const int64_t to = std::min(end, FTagOffset);
    if (from < to) Count(bytes + (from - offset), bytes + (to - offset));
    offset = end;
    // Reading stops once the refused tag's offset is passed.
    return offset < FTagOffset;
  });
  Line = FLine;
  Column = FColumn;
}

template <int Size, bool BigEndian> void TMarkupGuard::ScanUnits(std::string_view aPiece) {
  for (size_t i = 0; i < aPiece.size() && !FFailed; ++i) {
    // Units may straddle pieces: FCarry holds the bytes of an incomplete unit between calls.
    FCarry[FCarried++] = static_cast<uint8_t>(aPiece[i]);
    if (FCarried < Size) continue;
    FCarried = 0;
    // The offset in the whole input of the unit's first byte.
    const int64_t offset = FScanned + static_cast<int64_t>(i) - (Size - 1);
    if (offset < FSkip) continue;
    uint32_t unit = 0;
    for (int k = 0; k < Size; ++k) unit = unit << 8 | FCarry[BigEndian ? k : Size - 1 - k];
    // Units above 0x7F become '\0', to which no state reacts.
    const char c = unit < 0x80 ? static_cast<char>(unit) : '\0';
    // The position before Advance is that of this character, which is the tag's start when Step
    // reports a '<'.
    const int line = FLine;
    const int column = FColumn;
    // The second half of a surrogate pair is no character of its own.
    Advance(c, Size == 4 || unit < 0xDC00 || unit > 0xDFFF);
    if (Step(c, offset)) {
      FTagLine = line;
      FTagColumn = column;
    }
  }
}

bool TMarkupGuard::Scan(std::string_view aPiece, size_t& aSafe) {
  if (!FFailed) {
    if (FUnitSize == 1)
      ScanBytes(aPiece);
    else if (FUnitSize == 2)
      FBigEndian ? ScanUnits<2, true>(aPiece) : ScanUnits<2, false>(aPiece);
    else if (FUnitSize == 4)
      FBigEndian ? ScanUnits<4, true>(aPiece) : ScanUnits<4, false>(aPiece);
  }
  // After a refusal, the bytes of this piece before the refused tag's '<', clamped to the piece:
  // with FScanned 1000, FTagOffset 1040 and a 100-byte piece it gives 40; a tag in an earlier
  // piece gives 0.
  aSafe = FFailed ? static_cast<size_t>(std::clamp<int64_t>(FTagOffset - FScanned, 0, static_cast<int64_t>(aPiece.size())))
                  : aPiece.size();
  // Every byte fed counts, mark included, so offsets are positions in the whole input.
  FScanned += static_cast<int64_t>(aPiece.size());
  return !FFailed;
}

} // namespace xml_detail
