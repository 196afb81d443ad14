#pragma once
// libxml2 plumbing shared by the reader and the document (not part of the layer's interface): one-time
// initialisation, parser options, capture of every message libxml2 raises, checks of refused constructs.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xml_detail {

// No network, no external entities, no DTD loading or validation.
constexpr int kSafeParseOptions = XML_PARSE_NONET;

// Initialises libxml2 once and routes its generic and structured messages, on this thread, to the
// capture in scope (TCaptureScope); messages raised outside any scope are dropped. Nothing libxml2
// raises reaches stderr.
void EnsureLibrary();

// The messages libxml2 raises for one parse: the first fatal error, and what tells a failed conversion
// of the input's bytes, which libxml2 reports without a position.
struct TErrorCapture {
  bool Failed = false;
  std::string Message;
  int Line = 0;
  int Column = 0;
  // Message is libxml2's text (English), with libxml2's error code when it gave one (else 0), and Said
  // the failure in Russian where the code is of a common one (else empty); False: the reader's own words.
  bool FromLibrary = false;
  int Code = 0;
  std::string Said;
  bool EncodingFailed = false;  // the input's bytes did not convert from their encoding
  std::string FirstMessage;     // the first message of any level or channel, for a failure without one
  int FirstCode = 0;            // libxml2's code of FirstMessage; 0 for the generic channel
  std::string FirstSaid;        // FirstMessage in Russian, as Said

  void Reset() { *this = TErrorCapture(); }
  // Records anError when it is the first fatal one; warnings and recoverable errors (an undeclared
  // namespace prefix) do not stop reading and are passed over.
  void Take(const xmlError* anError);
  // A message of libxml2's generic channel (no structure, possibly in pieces).
  void TakeGeneric(std::string_view aText);
  void Set(std::string aMessage, int aLine, int aColumn);
  // Makes sure a failure has a message: the first one seen, else a general one.
  void Conclude();
  // Replaces the message and position by those of the undecodable bytes when the input failed to
  // convert and aRead (which hands the input's bytes from the start, in pieces, to its argument until
  // that answers False) shows where. anEncoding names the input's encoding.
  void LocateUndecodable(const std::string& anEncoding,
                         const std::function<void(const std::function<bool(std::string_view)>&)>& aRead);
  // "Ошибка XML, строка L, столбец C: message", with the source file named when given and the position
  // left out when unknown. A common failure of libxml2 is told in Russian, with the names its text gives
  // ("закрывающий тег </b> не соответствует открывающему <a> из строки 3"); any other keeps libxml2's
  // text after a Russian sentence: "документ XML составлен неправильно (...)".
  std::string Describe(const std::string& aSource) const;
};

// Every libxml2 message raised on this thread while the scope lives goes to aCapture.
class TCaptureScope {
public:
  explicit TCaptureScope(TErrorCapture& aCapture);
  ~TCaptureScope();
  TCaptureScope(const TCaptureScope&) = delete;
  TCaptureScope& operator=(const TCaptureScope&) = delete;

private:
  TErrorCapture* FPrevious;
};

// printf-style handler of a parser context; the message goes to the capture in scope.
void CaptureGeneric(void* aContext, const char* aFormat, ...);

// The pseudo-attributes of an XML declaration at the start of aText; False when there is none.
bool ParseDeclaration(std::string_view aText, std::vector<std::pair<std::string, std::string>>& anItems);
// The document's first bytes as UTF-8 text, byte-order mark removed, for the declaration test.
std::string LeadingText(std::string_view aBytes);
// The encoding the document's first bytes announce: byte-order mark, else the declaration's encoding,
// else "UTF-8".
std::string AnnouncedEncoding(std::string_view aFirstBytes);
// The encoding of a byte-order mark at the start of aFirstBytes ("UTF-8", "UTF-16LE", "UTF-16BE"), as
// libxml2 tells one; empty without a mark.
std::string MarkedEncoding(std::string_view aFirstBytes);
// The parser options, beyond kSafeParseOptions, that a document whose first bytes are aFirstBytes needs
// to be read in the encoding its first bytes announce. After a byte-order mark libxml2 would switch to
// the encoding the declaration names and misread every byte after it: the declared encoding is then
// ignored, unless libxml2 does not know it, which libxml2 refuses as it does without a mark.
int EncodingOptions(std::string_view aFirstBytes);

// True when a document type node declares general or parameter entities.
bool DeclaresEntities(const xmlDtd* aDtd);

extern const char* const kEntityDeclarationsRefused;
extern const char* const kEntityReferencesRefused;

// Far beyond any document the module reads: agency schemas nest a few dozen levels and give an
// element a few dozen attributes at most.
constexpr int kMaxElementDepth = 256;
constexpr int kMaxAttributes = 256;
// The refusals of an element beyond those limits.
const std::string& DepthRefusedText();
const std::string& AttributesRefusedText();

// Watches a document's raw bytes before libxml2 parses them and refuses an element nested deeper than
// kMaxElementDepth or a start tag with more than kMaxAttributes attributes: libxml2's push parser has
// no depth limit, and it compares every attribute of a start tag with every other one, which takes
// minutes on a few hundred thousand. Comments, CDATA sections, instructions, the document type and
// attribute values are passed over; the position is that of the refused tag's "<", line and column
// counted in characters as libxml2 counts them (by Locate). Documents in an encoding that is not
// ASCII-compatible, UTF-16 or UCS-4 are not watched.
class TMarkupGuard {
public:
  // aFirstBytes: the document's first bytes, which tell the encoding unless anEncoding names it.
  explicit TMarkupGuard(std::string_view aFirstBytes, std::string_view anEncoding = {});

  // Watches the next piece of the document. False when it breaks a limit: then Message, Line and
  // Column tell which and where, and aSafe is the number of the piece's bytes before the refused tag
  // (0 when the tag began in an earlier piece); every later call answers False with aSafe 0.
  bool Scan(std::string_view aPiece, size_t& aSafe);
  // After a refusal, sets Line and Column. aRead hands the document's bytes from the start, in pieces,
  // to its argument until that answers False; the bytes before the refused tag are counted, no more.
  void Locate(const std::function<void(const std::function<bool(std::string_view)>&)>& aRead);

  std::string Message;
  int Line = 0;
  int Column = 0;

private:
  enum TState : uint8_t { sText, sTagOpen, sStartTag, sEndTag, sBang, sDoctype, sQuoted, sComment, sInstruction, sCData };
  // The state machine on one character (non-ASCII ones as '\0'); True when it opens a tag.
  bool Step(char aChar, int64_t anOffset);
  void TagOpened(char aChar);
  void Remember(char aChar) {
    FLast[2] = FLast[1];
    FLast[1] = FLast[0];
    FLast[0] = aChar;
  }
  void Advance(char aChar, bool aCountsColumn);
  void Count(const uint8_t* aFrom, const uint8_t* aTo);
  size_t Characters(const uint8_t* aFrom, const uint8_t* aTo) const;
  void Refuse(std::string aMessage);
  void ScanBytes(std::string_view aPiece);
  size_t ScanMarkup(const uint8_t* aBytes, size_t anIndex, size_t aSize, size_t aFirst);
  template <int Size, bool BigEndian> void ScanUnits(std::string_view aPiece);

  int FUnitSize = 1;          // 0: not watched
  bool FBigEndian = false;
  bool FUtf8 = true;          // columns count UTF-8 sequences, else bytes
  int64_t FSkip = 0;          // bytes of a byte-order mark
  int64_t FScanned = 0;       // bytes of the earlier pieces
  uint8_t FCarry[4] = {};     // a unit split between pieces
  int FCarried = 0;
  TState FState = sText;
  TState FResume = sText;     // where a quoted text, comment or instruction ends
  char FQuote = 0;
  char FLast[3] = {};         // the last three characters, newest first; 0 for non-ASCII
  std::string_view FOpener;   // what the characters after "<!" may still open: "--" or "[CDATA["
  size_t FBang = 0;           // characters of FOpener matched
  int FBrackets = 0;          // open brackets of a document type's internal subset
  int FDepth = 0;
  int FAttributes = 0;
  int FLine = 1;
  int FColumn = 1;
  bool FAfterCr = false;
  int FTagLine = 0;
  int FTagColumn = 0;
  int64_t FTagOffset = 0;
  bool FFailed = false;
  bool FLocated = false;
};

} // namespace xml_detail
