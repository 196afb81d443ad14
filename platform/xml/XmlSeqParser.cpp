#include "platform/xml/XmlSeqParser.h"

#include <libxml/parser.h>

#include <cstdint>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlSkim.h"

using xml_detail::TCaptureScope;
using xml_detail::TErrorCapture;
using xml_detail::IsBlank;

namespace {

constexpr size_t kInputBufferSize = 64 * 1024;
// A construct the parser holds back longer than this has the markup guard watch the input. The parser
// reads a start tag once its end is in, so one read unwatched spans at most this and an input block:
// some 14,000 attributes, whose pairwise comparison takes a fraction of a second before the refusal.
constexpr ptrdiff_t kUnwatchedPending = 8 * 1024;
// The longest text node, as libxml2's tree builder allows without XML_PARSE_HUGE.
constexpr size_t kMaxTextLength = 10000000;
const char* const kHugeTextRefused = "Текст длиннее 10000000 байт";

std::string_view Text(const xmlChar* aText) {
  return aText ? std::string_view(reinterpret_cast<const char*>(aText)) : std::string_view();
}

std::string_view Text(const xmlChar* aText, int aLength) {
  return aText && aLength > 0 ? std::string_view(reinterpret_cast<const char*>(aText), static_cast<size_t>(aLength))
                              : std::string_view();
}

// An attribute value as the parser hands it out when it held a reference: the parser has replaced
// every reference but keeps "&" itself as "&#38;". Character references and the predefined entities
// are replaced; anything else stays as written.
void DecodeAttributeValue(std::string_view aValue, std::string& anOut) {
  anOut.clear();
  for (size_t i = 0; i < aValue.size();) {
    const size_t semicolon = aValue[i] == '&' ? aValue.find(';', i + 1) : std::string_view::npos;
    if (semicolon == std::string_view::npos) {
      anOut += aValue[i++];
      continue;
    }
    const std::string_view name = aValue.substr(i + 1, semicolon - i - 1);
    uint32_t code = 0;
    bool known = true;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      known = !digits.empty() && digits.size() <= 8;
      for (char c : digits) {
        const int digit = c >= '0' && c <= '9'                ? c - '0'
                          : hex && c >= 'a' && c <= 'f'       ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                                              : -1;
        if (digit < 0) known = false;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(std::max(digit, 0));
      }
      known = known && code > 0 && code <= 0x10FFFF;
    } else if (name == "amp") {
      code = '&';
    } else if (name == "lt") {
      code = '<';
    } else if (name == "gt") {
      code = '>';
    } else if (name == "quot") {
      code = '"';
    } else if (name == "apos") {
      code = '\'';
    } else {
      known = false;
    }
    if (!known) {
      anOut += aValue[i++];
      continue;
    }
    AppendUtf8(anOut, static_cast<char32_t>(code));
    i = semicolon + 1;
  }
}

} // namespace

// The byte source of one reading: a stream (owned for files) read in large blocks, the first block
// kept for the declaration test, plus what went wrong while reading it.
class TXMLSeqParser::TInput {
public:
  TInput(std::unique_ptr<TStream> anOwned, TStream& aStream)
      : FOwned(std::move(anOwned)), FStream(aStream), FBuffer(kInputBufferSize) {}

  void Fill() {
    FStart = 0;
    FEnd = static_cast<size_t>(FStream.Read(FBuffer.data(), static_cast<int64_t>(FBuffer.size())));
  }
  std::string_view Buffered() const { return std::string_view(FBuffer.data() + FStart, FEnd - FStart); }
  void Skip(size_t aCount) { FStart += std::min(aCount, FEnd - FStart); }

  // The next block of bytes; empty at the end of the stream. A failed read is kept (IOError) and
  // answers empty as well.
  std::string_view NextBlock() {
    try {
      if (FStart == FEnd) {
        Fill();
      } else if (FPutBack) {
        // What was put back heads a block filled up from the stream.
        FPutBack = false;
        const size_t kept = FEnd - FStart;
        std::memmove(FBuffer.data(), FBuffer.data() + FStart, kept);
        FStart = 0;
        FEnd = kept + static_cast<size_t>(
                          FStream.Read(FBuffer.data() + kept, static_cast<int64_t>(FBuffer.size() - kept)));
      }
    } catch (...) {
      if (!FIOError) FIOError = std::current_exception();
      FStart = FEnd = 0;
    }
    std::string_view block = Buffered();
    FStart = FEnd;
    return block;
  }
  // The last aCount bytes of the block NextBlock gave come again at the head of the next one.
  void PutBack(size_t aCount) {
    FStart = FEnd - aCount;
    FPutBack = true;
  }

  // The stream's last bytes; the reading position is put back, also when the read fails.
  std::string ReadTail(size_t aBytes) {
    const int64_t position = FStream.Position();
    const int64_t size = FStream.Size();
    const int64_t start = std::max<int64_t>(0, size - static_cast<int64_t>(aBytes));
    std::string tail(static_cast<size_t>(size - start), '\0');
    try {
      FStream.SetPosition(start);
      FStream.ReadBuffer(tail.data(), static_cast<int64_t>(tail.size()));
    } catch (...) {
      FStream.SetPosition(position);
      throw;
    }
    FStream.SetPosition(position);
    return tail;
  }

  std::exception_ptr IOError() const { return FIOError; }

  // Hands the input's bytes from the start to aConsume, block by block, until it answers False; the
  // reading position is put back.
  void ReadAgain(const std::function<bool(std::string_view)>& aConsume) {
    const int64_t position = FStream.Position();
    try {
      FStream.SetPosition(0);
      std::vector<char> block(kInputBufferSize);
      for (;;) {
        const int64_t count = FStream.Read(block.data(), static_cast<int64_t>(block.size()));
        if (count <= 0 || !aConsume(std::string_view(block.data(), static_cast<size_t>(count)))) break;
      }
    } catch (...) {
      FStream.SetPosition(position);
      throw;
    }
    FStream.SetPosition(position);
  }

  TErrorCapture Capture;

private:
  std::unique_ptr<TStream> FOwned;
  TStream& FStream;
  std::vector<char> FBuffer;
  size_t FStart = 0;
  size_t FEnd = 0;
  bool FPutBack = false;
  std::exception_ptr FIOError;
};

// Qualified names as the document writes them ("p:name", "xmlns:p"), each made once. libxml2 hands out
// every prefix and local name from the dictionary of its parser context, one address per distinct text
// for the life of the context, so the pair of addresses identifies a qualified name without reading
// its characters. A table serves one document; the trees built from it keep it alive.
class TXMLSeqParser::TNameTable {
public:
  // aPrefix (nil for none), ':' and aLocalName.
  std::string_view Qualified(const xmlChar* aPrefix, const xmlChar* aLocalName) {
    TSlot& slot = Find(aPrefix, aLocalName);
    if (slot.Second) return slot.Name;
    return Add(slot, aPrefix, aLocalName, aPrefix ? Text(aPrefix) : std::string_view(), Text(aLocalName));
  }
  // "xmlns" for the default namespace (nil aPrefix), "xmlns:" and aPrefix for another.
  std::string_view Declaration(const xmlChar* aPrefix) {
    TSlot& slot = Find(aPrefix, &kDeclaration);
    if (slot.Second) return slot.Name;
    return Add(slot, aPrefix, &kDeclaration, "xmlns", aPrefix ? Text(aPrefix) : std::string_view());
  }
  // A copy of aText that lives as long as the table.
  std::string_view Keep(std::string_view aText) {
    char* chars = Allocate(aText.size());
    if (!aText.empty()) std::memcpy(chars, aText.data(), aText.size());
    return std::string_view(chars, aText.size());
  }

private:
  struct TSlot {
    const void* First = nullptr;
    const void* Second = nullptr;  // nil: a free slot
    std::string_view Name;
  };
  static constexpr char kDeclaration = 0;

  static std::string_view Text(const xmlChar* aText) { return std::string_view(reinterpret_cast<const char*>(aText)); }

  TSlot& Find(const void* aFirst, const void* aSecond) {
    const size_t mask = FSlots.size() - 1;
    const uint64_t hash = reinterpret_cast<uintptr_t>(aFirst) * 0x9E3779B97F4A7C15ULL ^
                          reinterpret_cast<uintptr_t>(aSecond) * 0xC2B2AE3D27D4EB4FULL;
    for (size_t i = static_cast<size_t>(hash ^ (hash >> 29)) & mask;; i = (i + 1) & mask) {
      TSlot& slot = FSlots[i];
      if (!slot.Second || (slot.First == aFirst && slot.Second == aSecond)) return slot;
    }
  }

  // Answers the name made; aSlot is no longer valid after it (the table may grow).
  std::string_view Add(TSlot& aSlot, const void* aFirst, const void* aSecond, std::string_view aLeft,
                       std::string_view aRight) {
    const size_t size = aLeft.size() + (aLeft.empty() || aRight.empty() ? 0 : 1) + aRight.size();
    char* chars = Allocate(size);
    // copy, not memcpy: an empty side may be a view of nothing.
    aLeft.copy(chars, aLeft.size());
    if (!aLeft.empty() && !aRight.empty()) chars[aLeft.size()] = ':';
    aRight.copy(chars + size - aRight.size(), aRight.size());
    const std::string_view name(chars, size);
    aSlot = TSlot{aFirst, aSecond, name};
    if (++FCount * 2 > FSlots.size()) Grow();
    return name;
  }

  void Grow() {
    std::vector<TSlot> old(FSlots.size() * 2);
    old.swap(FSlots);
    for (const TSlot& slot : old)
      if (slot.Second) Find(slot.First, slot.Second) = slot;
  }

  char* Allocate(size_t aSize) {
    if (FCapacity - FUsed < aSize) {
      FCapacity = std::max<size_t>(4096, aSize);
      FChunks.push_back(std::make_unique<char[]>(FCapacity));
      FUsed = 0;
    }
    char* chars = FChunks.back().get() + FUsed;
    FUsed += aSize;
    return chars;
  }

  std::vector<TSlot> FSlots = std::vector<TSlot>(256);
  size_t FCount = 0;
  std::vector<std::unique_ptr<char[]>> FChunks;
  size_t FUsed = 0;
  size_t FCapacity = 0;
};

// The parser's callbacks: each appends one event to the queue of the reader in the context's user
// data. Nothing here may throw through libxml2; the queue's growth is the only allocation.
struct TXMLSeqParser::TCallbacks {
  static TXMLSeqParser& Reader(void* aContext) { return *static_cast<TXMLSeqParser*>(aContext); }

  static void StartElement(void* aContext, const xmlChar* aLocalName, const xmlChar* aPrefix, const xmlChar*,
                           int aNamespaceCount, const xmlChar** aNamespaces, int anAttributeCount,
                           int aDefaultedCount, const xmlChar** anAttributes) noexcept {
    TXMLSeqParser& self = Reader(aContext);
    xmlParserCtxtPtr context = self.FContext.get();
    // Attributes the document type only defaults are not the element's own.
    if (aDefaultedCount > 0 && !(context && (context->loadsubset & XML_COMPLETE_ATTRS)))
      anAttributeCount -= aDefaultedCount;
    if (++self.FElementDepth > xml_detail::kMaxElementDepth) {
      self.RefuseMarkup(xml_detail::DepthRefusedText());
      return;
    }
    if (std::max(aNamespaceCount, 0) + std::max(anAttributeCount, 0) > xml_detail::kMaxAttributes) {
      self.RefuseMarkup(xml_detail::AttributesRefusedText());
      return;
    }
    if (self.FSkipDepth > 0) {
      ++self.FSkipDepth;
      self.FPassedText = 0;
      return;
    }
    try {
      TEvent event{TEventKind::Element};
      TNameTable& names = *self.FNames;
      event.Name = names.Qualified(aPrefix, aLocalName);
      // "<a/>": the parser stands at "/>" while it reports the start tag.
      const xmlParserInputPtr input = context ? context->input : nullptr;
      event.Empty = input && input->cur && input->cur[0] == '/' && input->cur[1] == '>';
      if (input) {
        event.Line = input->line;
        event.Column = input->col;
      }
      self.FLastStartEmpty = event.Empty;
      // The element's attributes are written in place after one growth of the list.
      const size_t first = self.FAttributes.size();
      const size_t count = static_cast<size_t>(std::max(aNamespaceCount, 0) + std::max(anAttributeCount, 0));
      if (count) self.FAttributes.resize(first + count);
      TEventAttribute* attribute = self.FAttributes.data() + first;
      for (int i = 0; i < aNamespaceCount; ++i, ++attribute) {
        attribute->Name = names.Declaration(aNamespaces[2 * i]);
        const std::string_view uri = Text(aNamespaces[2 * i + 1]);
        attribute->Value = self.AddChars(uri);
        attribute->ValueLength = static_cast<uint32_t>(uri.size());
      }
      for (int i = 0; i < anAttributeCount; ++i, ++attribute) {
        const xmlChar** item = anAttributes + 5 * i;
        attribute->Name = names.Qualified(item[1], item[0]);
        std::string_view value = Text(item[3], static_cast<int>(item[4] - item[3]));
        if (value.find('&') != std::string_view::npos) {
          DecodeAttributeValue(value, self.FScratch);
          value = self.FScratch;
        }
        attribute->Value = self.AddChars(value);
        attribute->ValueLength = static_cast<uint32_t>(value.size());
      }
      event.FirstAttribute = static_cast<uint32_t>(first);
      event.AttributeCount = static_cast<uint32_t>(count);
      self.FEvents.push_back(event);
    } catch (...) {
      self.AddRefusal(nullptr);
    }
  }

  static void EndElement(void* aContext, const xmlChar*, const xmlChar*, const xmlChar*) noexcept {
    TXMLSeqParser& self = Reader(aContext);
    --self.FElementDepth;
    // The end of an element passed over unread is its only event.
    self.FPassedText = 0;
    if (self.FSkipDepth > 0 && --self.FSkipDepth > 0) {
      // A child counted off; after the last one the parser queues again.
      if (self.FSkipDepth == 1 && self.FSkipSiblings > 0 && --self.FSkipSiblings == 0) self.FSkipDepth = 0;
      return;
    }
    if (self.FLastStartEmpty) {
      self.FLastStartEmpty = false;
      return;
    }
    try {
      self.FEvents.push_back(TEvent{TEventKind::EndElement});
    } catch (...) {
      self.AddRefusal(nullptr);
    }
  }

  // Whether a node other than an element is queued: not while passing over, unless it is one of the
  // child nodes being counted off.
  static bool Queued(TXMLSeqParser& aSelf) {
    if (aSelf.FSkipDepth == 0) return true;
    aSelf.FPassedText = 0;
    if (aSelf.FSkipDepth != 1 || aSelf.FSkipSiblings == 0) return false;
    aSelf.StopCountingOff();
    return true;
  }

  // A piece of a text run passed over: the run is held to the length of a node's text all the same.
  static void PassText(TXMLSeqParser& aSelf, TEventKind aKind, size_t aLength) {
    if (aSelf.FPassedTextKind != aKind) aSelf.FPassedText = 0;
    aSelf.FPassedTextKind = aKind;
    aSelf.FPassedText += aLength;
    if (aSelf.FPassedText > kMaxTextLength) aSelf.AddRefusal(kHugeTextRefused);
  }

  static void Characters(void* aContext, const xmlChar* aText, int aLength) noexcept {
    TXMLSeqParser& self = Reader(aContext);
    const std::string_view text = Text(aText, aLength);
    if (self.FSkipDepth > 0) {
      // White space between the nodes counted off is none of them.
      if (self.FSkipDepth > 1 || self.FSkipSiblings == 0 || IsBlank(text)) {
        PassText(self, TEventKind::Text, text.size());
        return;
      }
      self.StopCountingOff();
    }
    self.AddText(TEventKind::Text, text);
  }

  static void CData(void* aContext, const xmlChar* aText, int aLength) noexcept {
    TXMLSeqParser& self = Reader(aContext);
    if (self.FSkipDepth > 0 && (self.FSkipDepth > 1 || self.FSkipSiblings == 0)) {
      PassText(self, TEventKind::CData, static_cast<size_t>(std::max(aLength, 0)));
      return;
    }
    self.StopCountingOff();
    self.AddText(TEventKind::CData, Text(aText, aLength));
  }

  static void Comment(void* aContext, const xmlChar* aText) noexcept {
    TXMLSeqParser& self = Reader(aContext);
    if (!Queued(self)) return;
    try {
      TEvent event{TEventKind::Comment};
      const std::string_view text = Text(aText);
      event.Value = self.AddChars(text);
      event.ValueLength = static_cast<uint32_t>(text.size());
      self.FEvents.push_back(event);
    } catch (...) {
      self.AddRefusal(nullptr);
    }
  }

  static void Instruction(void* aContext, const xmlChar* aTarget, const xmlChar* aData) noexcept {
    TXMLSeqParser& self = Reader(aContext);
    if (!Queued(self)) return;
    try {
      TEvent event{TEventKind::Instruction};
      event.Name = self.FNames->Keep(Text(aTarget));
      const std::string_view data = Text(aData);
      event.Value = self.AddChars(data);
      event.ValueLength = static_cast<uint32_t>(data.size());
      self.FEvents.push_back(event);
    } catch (...) {
      self.AddRefusal(nullptr);
    }
  }

  static void EntityDeclaration(void* aContext, const xmlChar*, int, const xmlChar*, const xmlChar*,
                                xmlChar*) noexcept {
    Reader(aContext).AddRefusal(xml_detail::kEntityDeclarationsRefused);
  }

  static void Reference(void* aContext, const xmlChar*) noexcept {
    Reader(aContext).AddRefusal(xml_detail::kEntityReferencesRefused);
  }

  static void StructuredError(void* aContext, xmlErrorPtr anError) noexcept {
    TXMLSeqParser& self = Reader(aContext);
    try {
      self.FInput->Capture.Take(anError);
    } catch (...) {
    }
  }

  static xmlSAXHandler Handler() {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &StartElement;
    handler.endElementNs = &EndElement;
    handler.characters = &Characters;
    handler.ignorableWhitespace = &Characters;
    handler.cdataBlock = &CData;
    handler.comment = &Comment;
    handler.processingInstruction = &Instruction;
    handler.entityDecl = &EntityDeclaration;
    handler.reference = &Reference;
    handler.serror = &StructuredError;
    return handler;
  }
};

void TXMLSeqParser::GrowChars(size_t aMore) {
  if (FCharsSize + aMore > UINT32_MAX) throw EXmlError("Блок XML слишком велик");
  const size_t capacity =
      std::min<size_t>(std::max<size_t>({FCharsCapacity * 2, FCharsSize + aMore, 64 * 1024}), UINT32_MAX);
  std::unique_ptr<char[]> chars(new char[capacity]);
  if (FCharsSize) std::memcpy(chars.get(), FChars.get(), FCharsSize);
  FChars = std::move(chars);
  FCharsCapacity = capacity;
}

void TXMLSeqParser::AddText(TEventKind aKind, std::string_view aText) {
  try {
    // Pieces of one text run (split by references or input blocks) join into one event; the text is
    // then the last thing in FChars.
    if (!FEvents.empty() && FEvents.size() > FNextEvent && FEvents.back().Kind == aKind) {
      TEvent& last = FEvents.back();
      if (last.ValueLength + aText.size() > kMaxTextLength) {
        AddRefusal(kHugeTextRefused);
        return;
      }
      AddChars(aText);
      last.ValueLength += static_cast<uint32_t>(aText.size());
      return;
    }
    TEvent event{aKind};
    event.Value = AddChars(aText);
    event.ValueLength = static_cast<uint32_t>(aText.size());
    FEvents.push_back(event);
  } catch (...) {
    AddRefusal(nullptr);
  }
}

void TXMLSeqParser::AddRefusal(const char* aMessage) {
  xmlParserCtxtPtr context = FContext.get();
  const bool located = context && context->input;
  AddRefusal(aMessage, located ? context->input->line : 0, located ? context->input->col : 0);
}

void TXMLSeqParser::AddRefusal(const char* aMessage, int aLine, int aColumn) {
  // Reading stops here: the refusal is the last event of the document.
  xmlParserCtxtPtr context = FContext.get();
  TEvent event{TEventKind::Refusal};
  event.Message = aMessage ? aMessage : "Недостаточно памяти для чтения XML";
  event.Line = aLine;
  event.Column = aColumn;
  try {
    FEvents.push_back(event);
  } catch (...) {
    FRefusedWithoutEvent = event.Message;
  }
  if (context) xmlStopParser(context);
}

void TXMLSeqParser::TContextDeleter::operator()(_xmlParserCtxt* aContext) const {
  // The parser makes a document of its own to hold a document type's declarations; it is the caller's to
  // free.
  if (aContext->myDoc) xmlFreeDoc(aContext->myDoc);
  aContext->myDoc = nullptr;
  xmlFreeParserCtxt(aContext);
}

TXMLSeqParser::TXMLSeqParser() { xml_detail::EnsureLibrary(); }

TXMLSeqParser::~TXMLSeqParser() = default;

void TXMLSeqParser::InitFile(const std::string& aFileName) {
  auto stream = std::make_unique<TFileStream>(aFileName, fmOpenRead | fmShareDenyWrite);
  TStream& ref = *stream;
  Start(std::make_unique<TInput>(std::move(stream), ref), aFileName);
}

std::string TXMLSeqParser::ReadSourceTail(size_t aBytes) {
  return FInput ? FInput->ReadTail(aBytes) : std::string();
}

std::string TXMLSeqParser::SourceEncoding() const {
  const xmlParserCtxt* context = FContext.get();
  if (!context) return std::string();
  if (!FMarkedEncoding.empty()) return FMarkedEncoding;
  const xmlChar* encoding = context->encoding;
  if (!encoding && context->input) encoding = context->input->encoding;
  return std::string(Text(encoding));
}

void TXMLSeqParser::InitStream(TStream& aStream, const std::string& aSourceName) {
  aStream.SetPosition(0);
  Start(std::make_unique<TInput>(nullptr, aStream), aSourceName);
}

void TXMLSeqParser::Start(std::unique_ptr<TInput> anInput, const std::string& aName) {
  FContext.reset();
  FNames = std::make_shared<TNameTable>();
  FInput = std::move(anInput);
  FSourceName = aName;
  FDepth = 0;
  FPending = false;
  FEof = true;
  FError = TXMLParseError();
  FEvents.clear();
  FAttributes.clear();
  FCharsSize = 0;
  FNextEvent = 0;
  FCurrent = 0;
  FInputEnded = false;
  FParseFailed = false;
  FLastStartEmpty = false;
  FSkipDepth = 0;
  FSkipSiblings = 0;
  FPassedText = 0;
  FRefusedWithoutEvent = nullptr;

  FElementDepth = 0;
  FGuard.reset();
  FSkimmed = 0;

  FInput->Fill();
  FDeclarationPending = xml_detail::ParseDeclaration(xml_detail::LeadingText(FInput->Buffered()), FDeclaration);
  FEncoding = xml_detail::AnnouncedEncoding(FInput->Buffered());
  FMarkedEncoding = xml_detail::MarkedEncoding(FInput->Buffered());
  FGuardAtStart = std::make_unique<xml_detail::TMarkupGuard>(FInput->Buffered());

  static const xmlSAXHandler handler = TCallbacks::Handler();
  TCaptureScope scope(FInput->Capture);
  // The first bytes tell the parser the encoding; the rest goes in block by block.
  const std::string_view first = FInput->Buffered().substr(0, 4);
  FFed = static_cast<int64_t>(first.size());
  xmlParserCtxtPtr context =
      xmlCreatePushParserCtxt(const_cast<xmlSAXHandler*>(&handler), this, first.data(), static_cast<int>(first.size()),
                              aName.empty() ? nullptr : aName.c_str());
  if (!context) throw EXmlError("Не удалось создать анализатор XML");
  FContext.reset(context);
  xmlCtxtUseOptions(context, xml_detail::kSafeParseOptions | xml_detail::EncodingOptions(FInput->Buffered()));
  FInput->Skip(first.size());
  FEof = false;
}

bool TXMLSeqParser::Feed() {
  if (FInputEnded || FParseFailed) return false;
  xmlParserCtxtPtr context = FContext.get();
  TCaptureScope scope(FInput->Capture);
  const std::string_view block = FInput->NextBlock();
  if (FInput->IOError()) {
    FParseFailed = true;
    return true;
  }
  if (block.empty()) {
    FInputEnded = true;
    if (xmlParseChunk(context, nullptr, 0, 1) != 0 || context->wellFormed == 0 || FRefusedWithoutEvent)
      FParseFailed = true;
  } else if (Skimmable()) {
    FeedSkimming(block);
  } else {
    FeedPiece(block);
  }
  return true;
}

bool TXMLSeqParser::FeedPiece(std::string_view aPiece) {
  if (FParseFailed || aPiece.empty()) return !FParseFailed;
  xmlParserCtxtPtr context = FContext.get();
  // A tag the guard refuses never reaches the parser: what precedes it is parsed, then the refusal
  // ends the document.
  size_t safe = aPiece.size();
  const bool refused = FGuard && !FGuard->Scan(aPiece, safe);
  const int rc = safe > 0 ? xmlParseChunk(context, aPiece.data(), static_cast<int>(safe), 0) : 0;
  FFed += static_cast<int64_t>(aPiece.size());
  if (refused) {
    if (rc == 0 && context->wellFormed != 0) {
      TInput& input = *FInput;
      try {
        FGuard->Locate([&input](const auto& aConsume) { input.ReadAgain(aConsume); });
      } catch (const Exception&) {
        // The input cannot be read again: the refusal names no position.
      }
      AddRefusal(FGuard->Message.c_str(), FGuard->Line, FGuard->Column);
    }
    FParseFailed = true;
  } else if (!FGuard && rc == 0 && context->wellFormed != 0 && context->input && context->input->cur &&
             context->input->end - context->input->cur > kUnwatchedPending && !StartWatching()) {
    FParseFailed = true;
  }
  if (rc != 0 || context->wellFormed == 0 || FRefusedWithoutEvent) FParseFailed = true;
  return !FParseFailed;
}

bool TXMLSeqParser::Skimmable() const {
  if (!FSettings.SkimPassedOver || FSkipDepth < 1 || FGuard || FParseFailed || FRefusedWithoutEvent)
    return false;
  const xmlParserCtxtPtr context = FContext.get();
  const xmlParserInputPtr input = context->input;
  // The bytes skimmed are those of the input: the parser must read them as they are. It stands in
  // content, or holds back a tag it has not read whole.
  const xmlParserInputState state = context->instate;
  return context->wellFormed != 0 && context->inputNr == 1 && input && input->buf && !input->buf->encoder &&
         input->cur && input->end &&
         (state == XML_PARSER_CONTENT || state == XML_PARSER_START_TAG || state == XML_PARSER_END_TAG);
}

void TXMLSeqParser::FeedSkimming(std::string_view aBlock) {
  // Skimming ends at line feeds: a block without one is parsed.
  if (!std::memchr(aBlock.data(), '\n', aBlock.size())) {
    FeedPiece(aBlock);
    return;
  }
  const auto readsOn = [this] {
    return Skimmable() && FContext->instate == XML_PARSER_CONTENT &&
           FContext->input->cur == FContext->input->end;
  };
  bool progress = false;
  if (FContext->input->cur != FContext->input->end) {
    // The parser holds the start of a construct: it reads on to the construct's end first.
    const xmlParserInputPtr input = FContext->input;
    const std::string_view held(reinterpret_cast<const char*>(input->cur),
                                static_cast<size_t>(input->end - input->cur));
    const size_t end = xml_detail::MarkupEnd(held, aBlock);
    if (end == std::string_view::npos) {
      FeedPiece(aBlock);
      return;
    }
    const bool fed = FeedPiece(aBlock.substr(0, end));
    aBlock.remove_prefix(end);
    if (!fed || !readsOn()) {
      FeedPiece(aBlock);
      return;
    }
    progress = true;
  }
  for (;;) {
    const xml_detail::TSkim skim = xml_detail::Skim(aBlock, FSkipDepth, FSkipSiblings);
    if (skim.Length > 0) {
      // The parser takes up the input at the start of a line, as if it had read what was skimmed.
      const xmlParserInputPtr input = FContext->input;
      input->line += static_cast<int>(xml_detail::CountLineFeeds(aBlock.substr(0, skim.Length)));
      input->col = 1;
      FSkipSiblings -= skim.Siblings;
      FFed += static_cast<int64_t>(skim.Length);
      FSkimmed += static_cast<int64_t>(skim.Length);
      aBlock.remove_prefix(skim.Length);
      progress = true;
    }
    if (skim.Stop == xml_detail::TSkim::sEnd) {
      // The rest heads the next block, so that skimming goes on from where it stands.
      if (progress && !aBlock.empty()) {
        FInput->PutBack(aBlock.size());
        return;
      }
      break;
    }
    if (skim.Stop == xml_detail::TSkim::sNode) {
      // The last node to count off, or another node among them: the parser reads it, and what follows
      // it comes again in the next block, where the parser may pass over it again.
      if (skim.NodeEnd == 0) break;
      const size_t through = skim.NodeEnd - skim.Length;
      const bool fed = FeedPiece(aBlock.substr(0, through));
      aBlock.remove_prefix(through);
      if (fed && !aBlock.empty()) {
        FInput->PutBack(aBlock.size());
        return;
      }
      break;
    }
    // The parser reads the end tag of the innermost element passed over, and skimming goes on outside it.
    const size_t close = skim.CloseEnd - skim.Length;
    const bool fed = FeedPiece(aBlock.substr(0, close));
    aBlock.remove_prefix(close);
    if (!fed || !readsOn()) break;
    progress = true;
  }
  FeedPiece(aBlock);
}

bool TXMLSeqParser::StartWatching() {
  auto guard = std::make_unique<xml_detail::TMarkupGuard>(*FGuardAtStart);
  TInput& input = *FInput;
  bool refused = false;
  int64_t left = FFed;
  try {
    input.ReadAgain([&](std::string_view aPiece) {
      aPiece = aPiece.substr(0, static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(aPiece.size()))));
      left -= static_cast<int64_t>(aPiece.size());
      size_t safe;
      refused = !guard->Scan(aPiece, safe);
      return !refused && left > 0;
    });
    // The tag the parser holds back is refused before the rest of it comes in.
    if (refused) guard->Locate([&input](const auto& aConsume) { input.ReadAgain(aConsume); });
  } catch (const Exception&) {
    // The input cannot be read again: the parser's own counts stand guard.
    return true;
  }
  if (refused) {
    FGuard = std::move(guard);
    AddRefusal(FGuard->Message.c_str(), FGuard->Line, FGuard->Column);
    return false;
  }
  FGuard = std::move(guard);
  return true;
}

void TXMLSeqParser::RefuseMarkup(const std::string& aMessage) {
  // The guard meets the same tag first: the parser reports each start tag in the order of the input.
  xmlParserCtxtPtr context = FContext.get();
  int line = context && context->input ? context->input->line : 0;
  int column = context && context->input ? context->input->col : 0;
  try {
    xml_detail::TMarkupGuard guard(*FGuardAtStart);
    TInput& input = *FInput;
    bool refused = false;
    input.ReadAgain([&](std::string_view aPiece) {
      size_t safe;
      refused = !guard.Scan(aPiece, safe);
      return !refused;
    });
    if (refused) {
      guard.Locate([&input](const auto& aConsume) { input.ReadAgain(aConsume); });
      line = guard.Line;
      column = guard.Column;
    }
  } catch (...) {
    // The input cannot be read again: the parser's position is named.
  }
  AddRefusal(aMessage.c_str(), line, column);
}

bool TXMLSeqParser::NextEvent() {
  for (;;) {
    if (FNextEvent < FEvents.size()) {
      // A text run may go on in the next block: it is handed out once something follows it.
      const TEvent& event = FEvents[FNextEvent];
      const bool open = FNextEvent + 1 == FEvents.size() &&
                        (event.Kind == TEventKind::Text || event.Kind == TEventKind::CData);
      if (!open || FInputEnded || FParseFailed) {
        FCurrent = FNextEvent++;
        return true;
      }
    } else {
      // Everything queued has been read: the next block starts a new queue.
      FEvents.clear();
      FAttributes.clear();
      FCharsSize = 0;
      FNextEvent = 0;
    }
    if (!Feed()) {
      if (FNextEvent < FEvents.size()) {
        FCurrent = FNextEvent++;
        return true;
      }
      return false;
    }
  }
}

bool TXMLSeqParser::EndOfInput() {
  if (FRefusedWithoutEvent) return Refuse(FRefusedWithoutEvent, 0, 0);
  if (FParseFailed || FInput->IOError()) return Fail();
  FEof = true;
  return false;
}

bool TXMLSeqParser::Peek() {
  if (FPending) return true;
  if (FEof) return false;
  return Advance(false);
}

bool TXMLSeqParser::Advance(bool aSkipSubtree) {
  // Passing over an element: its events up to its end tag.
  for (int depth = aSkipSubtree ? 1 : 0; depth > 0;) {
    if (PassOverRest(depth)) depth = 1;
    if (!NextEvent()) return EndOfInput();
    const TEvent& event = Current();
    if (event.Kind == TEventKind::Element && !event.Empty)
      ++depth;
    else if (event.Kind == TEventKind::EndElement)
      --depth;
    else if (event.Kind == TEventKind::Refusal)
      return Refuse(event.Message, event.Line, event.Column);
  }
  for (;;) {
    if (!NextEvent()) return EndOfInput();
    const TEvent& event = Current();
    if (event.Kind == TEventKind::Refusal) return Refuse(event.Message, event.Line, event.Column);
    if (event.Kind == TEventKind::Text && IsBlank(Slice(event.Value, event.ValueLength))) continue;
    FPending = true;
    return true;
  }
}

bool TXMLSeqParser::PassOverRest(int aDepth) {
  if (FNextEvent != FEvents.size() || FInputEnded || FParseFailed) return false;
  // Nothing of it is queued any more: the parser passes over the rest of the aDepth open elements
  // without queueing it, and queues the outermost one's end tag alone.
  FSkipDepth = aDepth;
  FPassedText = 0;
  FLastStartEmpty = false;
  return true;
}

bool TXMLSeqParser::Refuse(const char* aMessage, int aLine, int aColumn) {
  FInput->Capture.Set(aMessage, aLine, aColumn);
  return Fail();
}

bool TXMLSeqParser::Fail() {
  FEof = true;
  FPending = false;
  FDepth = 0;
  if (std::exception_ptr error = FInput->IOError()) std::rethrow_exception(error);
  TErrorCapture& capture = FInput->Capture;
  if (!capture.Failed || capture.EncodingFailed) {
    TInput& input = *FInput;
    try {
      capture.LocateUndecodable(FEncoding, [&input](const auto& aConsume) { input.ReadAgain(aConsume); });
    } catch (const Exception&) {
      // The input cannot be read again: the error stays as libxml2 gave it.
    }
    capture.Conclude();
  }
  FError.Occurred = true;
  FError.Message = capture.Message;
  FError.Line = capture.Line;
  FError.Column = capture.Column;
  if (FSettings.RaiseParseErrors) throw EXmlParseError(capture.Describe(FSourceName), capture.Line, capture.Column);
  return false;
}

void TXMLSeqParser::Push(std::string_view aName) {
  if (static_cast<size_t>(FDepth) == FStack.size()) FStack.emplace_back();
  FStack[FDepth++].assign(aName);
}

void TXMLSeqParser::Pop() {
  if (FDepth > 0) --FDepth;
  ElementClosed();
}

void TXMLSeqParser::ElementClosed() {
  if (FDepth == 0 && FSettings.BreakReading == brAfterDocumentElement) {
    FEof = true;
    FPending = false;
  }
}

void TXMLSeqParser::SkipPendingElement() {
  bool empty = Current().Empty;
  Consume();
  if (FDepth == 0) {
    ElementClosed();
    if (FEof) return;
  }
  if (!empty) Advance(true);
}

bool TXMLSeqParser::LeaveElement() {
  if (FDepth == 0) return false;
  // Elements open inside the one being left. Once the queue is read through, the parser passes over
  // the rest of them and of the element itself unqueued, whichever child it stands in.
  int nested = 0;
  if (FPending) {
    const TEvent& event = Current();
    Consume();
    if (event.Kind == TEventKind::EndElement) {
      Pop();
      return true;
    }
    if (event.Kind == TEventKind::Element && !event.Empty) nested = 1;
  } else if (FEof) {
    return false;
  }
  for (;;) {
    if (PassOverRest(nested + 1)) nested = 0;
    if (!NextEvent()) return EndOfInput();
    const TEvent& event = Current();
    if (event.Kind == TEventKind::Element && !event.Empty) {
      ++nested;
    } else if (event.Kind == TEventKind::EndElement) {
      if (nested == 0) {
        Pop();
        return true;
      }
      --nested;
    } else if (event.Kind == TEventKind::Refusal) {
      return Refuse(event.Message, event.Line, event.Column);
    }
  }
}

std::shared_ptr<TXMLNodeTree> TXMLSeqParser::NewTree() {
  // Reuse the tree unless a caller still holds a node of it.
  if (FTree && FTree.use_count() == 1) {
    FTree->Clear();
  } else {
    FTree = std::make_shared<TXMLNodeTree>();
  }
  FTree->Retain(FNames);
  return FTree;
}

TXMLNode* TXMLSeqParser::BuildDeclaration(TXMLNodeTree& aTree) {
  TXMLNode* node = aTree.NewNode(ntXMLDeclaration, "xml", std::string_view(), nullptr);
  TXMLAttribute* attributes = aTree.NewAttributes(node, FDeclaration.size());
  for (const auto& [name, value] : FDeclaration) *attributes++ = TXMLAttribute{aTree.Store(name), aTree.Store(value)};
  return node;
}

void TXMLSeqParser::PackElement(TXMLNodeTree& aTree, TXMLNode* anElement, TXMLNode* aPrevious,
                                const TXMLNodeTree::TMark& aMark) {
  TXMLPacker& packer = *FSettings.Packer;
  FRecord.resize(packer.RecordSize());
  if (!packer.Pack(*anElement, FRecord.data())) return;
  // Everything made since the mark is the element's.
  TXMLNode* parent = TXMLNodeTree::Parent(anElement);
  aTree.Rewind(aMark);
  TXMLNodeTree::RemoveLastChild(parent, aPrevious);
  aTree.AppendRecord(parent, FRecord.data(), FRecord.size());
}

TXMLNode* TXMLSeqParser::BuildPending(TXMLNodeTree& aTree, TXMLNode* aParent, bool& anIsOpen) {
  const TEvent& event = Current();
  anIsOpen = false;
  const std::string_view value = Slice(event.Value, event.ValueLength);
  switch (event.Kind) {
  case TEventKind::Element: {
    TXMLNode* node = aTree.NewNode(ntElement, event.Name, {}, aParent);
    TXMLNodeTree::SetPlace(node, event.Line, event.Column);
    anIsOpen = !event.Empty;
    if (event.AttributeCount == 0) return node;
    TXMLAttribute* out = aTree.NewAttributes(node, event.AttributeCount);
    for (uint32_t i = 0; i < event.AttributeCount; ++i) {
      const TEventAttribute& attribute = FAttributes[event.FirstAttribute + i];
      *out++ = TXMLAttribute{attribute.Name, aTree.Store(Slice(attribute.Value, attribute.ValueLength))};
    }
    return node;
  }
  case TEventKind::Text:
    return aTree.NewNode(ntText, "#text", aTree.Store(value), aParent);
  case TEventKind::CData:
    return aTree.NewNode(ntCData, "#cdata-section", aTree.Store(value), aParent);
  case TEventKind::Comment:
    return aTree.NewNode(ntComment, "#comment", aTree.Store(value), aParent);
  case TEventKind::Instruction:
    return aTree.NewNode(ntProcessingInstr, event.Name, aTree.Store(value),
                         aParent);
  default:
    return nullptr;
  }
}

bool TXMLSeqParser::ReadHeader(TXMLNodeRef& aNode, bool& anIsOpen, bool anElementsOnly) {
  aNode.Reset();
  anIsOpen = false;
  if (FDeclarationPending) {
    FDeclarationPending = false;
    if (!anElementsOnly) {
      std::shared_ptr<TXMLNodeTree> tree = NewTree();
      TXMLNode* node = BuildDeclaration(*tree);
      aNode = TXMLNodeRef(std::move(tree), node);
      return true;
    }
  }
  for (;;) {
    if (!Peek()) return false;
    const TEventKind kind = Current().Kind;
    if (kind == TEventKind::EndElement) {
      Consume();
      Pop();
      return false;
    }
    if (kind == TEventKind::Element || !anElementsOnly) {
      std::shared_ptr<TXMLNodeTree> tree = NewTree();
      TXMLNode* node = BuildPending(*tree, nullptr, anIsOpen);
      Consume();
      if (node && node->NodeType() == ntElement) {
        if (anIsOpen)
          Push(node->NodeName());
        else if (FDepth == 0)
          ElementClosed();
      }
      if (node) {
        aNode = TXMLNodeRef(std::move(tree), node);
        return true;
      }
      continue;
    }
    Consume();
  }
}

bool TXMLSeqParser::ReadNextChildElementHeader(TXMLNodeRef& aNode, bool& anIsOpen) {
  return ReadHeader(aNode, anIsOpen, true);
}

bool TXMLSeqParser::ReadNextChildElementHeader(TXMLNodeRef& aNode) {
  bool isOpen;
  return ReadHeader(aNode, isOpen, true);
}

bool TXMLSeqParser::ReadNextChildHeader(TXMLNodeRef& aNode, bool& anIsOpen) {
  return ReadHeader(aNode, anIsOpen, false);
}

bool TXMLSeqParser::ReadNextChildHeader(TXMLNodeRef& aNode) {
  bool isOpen;
  return ReadHeader(aNode, isOpen, false);
}

bool TXMLSeqParser::ReadNextChildNode(TXMLNodeRef& aNode) {
  aNode.Reset();
  if (FDeclarationPending) {
    FDeclarationPending = false;
    std::shared_ptr<TXMLNodeTree> tree = NewTree();
    TXMLNode* node = BuildDeclaration(*tree);
    aNode = TXMLNodeRef(std::move(tree), node);
    return true;
  }
  for (;;) {
    if (!Peek()) return false;
    if (Current().Kind == TEventKind::EndElement) {
      Consume();
      Pop();
      return false;
    }
    std::shared_ptr<TXMLNodeTree> tree = NewTree();
    bool isOpen;
    TXMLNode* root = BuildPending(*tree, nullptr, isOpen);
    Consume();
    if (!root) continue;
    TXMLPacker* packer = isOpen ? FSettings.Packer.get() : nullptr;
    if (packer) packer->Prepare();
    // The element offered to the packer while it is built, with what PackElement needs.
    TXMLNode* offered = nullptr;
    TXMLNode* previous = nullptr;
    TXMLNodeTree::TMark mark{};
    // The sub-tree: its end tags are matched here and never touch the open-element stack.
    TXMLNode* parent = isOpen ? root : nullptr;
    while (parent) {
      if (!Peek()) return false;
      const TEvent& event = Current();
      if (event.Kind == TEventKind::EndElement) {
        Consume();
        TXMLNode* closed = parent;
        parent = parent == root ? nullptr : TXMLNodeTree::Parent(parent);
        if (closed == offered) {
          offered = nullptr;
          PackElement(*tree, closed, previous, mark);
        }
        continue;
      }
      const bool offer = packer && !offered && event.Kind == TEventKind::Element &&
                         packer->Offered(parent->NodeName(), event.Name);
      if (offer) {
        mark = tree->Mark();
        previous = TXMLNodeTree::LastChild(parent);
      }
      bool childOpen;
      TXMLNode* child = BuildPending(*tree, parent, childOpen);
      Consume();
      if (offer) {
        if (childOpen)
          offered = child;
        else
          PackElement(*tree, child, previous, mark);
      }
      if (child && childOpen) parent = child;
    }
    if (root->NodeType() == ntElement && FDepth == 0) ElementClosed();
    aNode = TXMLNodeRef(std::move(tree), root);
    return true;
  }
}

bool TXMLSeqParser::PassOverNextChildNode() {
  if (FDeclarationPending) {
    FDeclarationPending = false;
    return true;
  }
  for (;;) {
    if (!Peek()) return false;
    switch (Current().Kind) {
    case TEventKind::EndElement:
      Consume();
      Pop();
      return false;
    case TEventKind::Element:
      SkipPendingElement();
      return true;
    case TEventKind::Text:
    case TEventKind::CData:
    case TEventKind::Comment:
    case TEventKind::Instruction:
      Consume();
      return true;
    default:
      // What ReadNextChildNode builds no node of.
      Consume();
    }
  }
}

int TXMLSeqParser::PassOverChildNodes(int aCount) {
  int passed = 0;
  if (FDepth == 0 || FDeclarationPending) {
    // The document's level: the document element ends the reading.
    while (passed < aCount && PassOverNextChildNode()) ++passed;
    return passed;
  }
  int nested = 0;  // elements open inside the node being passed over
  for (;;) {
    if (nested == 0 && passed == aCount) return passed;
    if (!FPending) {
      if (FEof) return passed;
      // Once the queue is read through, the parser passes over the rest of the node and counts off
      // the nodes after it itself while they are elements.
      int counting = 0;
      if (PassOverRest(nested + 1)) FSkipSiblings = counting = aCount - passed;
      const bool read = NextEvent();
      if (counting > 0) {
        passed += counting - FSkipSiblings;
        FSkipSiblings = 0;
        nested = 0;
      }
      if (!read) {
        EndOfInput();
        return passed;
      }
      const TEvent& event = Current();
      if (event.Kind == TEventKind::Refusal) {
        Refuse(event.Message, event.Line, event.Column);
        return passed;
      }
      if (nested == 0) {
        if (event.Kind == TEventKind::Text && IsBlank(Slice(event.Value, event.ValueLength))) continue;
        if (passed == aCount) {
          FPending = true;
          return passed;
        }
      }
    }
    Consume();
    const TEvent& event = Current();
    if (event.Kind == TEventKind::Element) {
      if (!event.Empty)
        ++nested;
      else if (nested == 0)
        ++passed;
    } else if (event.Kind == TEventKind::EndElement) {
      if (nested == 0) {
        Pop();
        return passed;
      }
      if (--nested == 0) ++passed;
    } else if (nested == 0) {
      ++passed;
    }
  }
}

bool TXMLSeqParser::GoToPath(std::string_view aPath) {
  FDeclarationPending = false;
  bool absolute = !aPath.empty() && aPath.front() == '/';
  std::string_view rest = absolute ? aPath.substr(1) : aPath;
  auto nextStep = [&rest]() {
    size_t slash = rest.find('/');
    std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    return step;
  };

  FTarget.clear();
  int base = -1;
  if (!absolute) {
    while (!rest.empty() && rest.substr(0, 2) == ".." && (rest.size() == 2 || rest[2] == '/')) {
      nextStep();
      if (!LeaveElement()) return false;
    }
    if (rest.empty()) return true;
    base = FDepth;
    FTarget.assign(FStack.begin(), FStack.begin() + FDepth);
  }
  while (!rest.empty()) {
    std::string_view step = nextStep();
    if (step.empty() || step == "..") return false;
    FTarget.emplace_back(step);
  }

  const int count = static_cast<int>(FTarget.size());
  int matched = 0;
  while (matched < std::min(count, FDepth) && FStack[matched] == FTarget[matched]) ++matched;
  if (matched == count) return true;  // already inside

  for (;;) {
    if (!Peek()) return false;
    switch (Current().Kind) {
    case TEventKind::EndElement:
      if (FDepth == base) return false;  // the end of the element a relative path starts in
      Consume();
      Pop();
      matched = std::min(matched, FDepth);
      break;
    case TEventKind::Element: {
      const std::string_view name = Current().Name;
      if (matched == FDepth && FDepth < count && FTarget[FDepth] == name) {
        if (FDepth + 1 == count) return true;
        bool empty = Current().Empty;
        Consume();
        if (!empty) {
          Push(name);
          matched = FDepth;
        } else if (FDepth == 0) {
          ElementClosed();
        }
      } else if (FDepth == 0) {
        // A document has one document element: when it is off the path, nothing further can match.
        FEof = true;
        FPending = false;
        return false;
      } else {
        SkipPendingElement();
      }
      break;
    }
    default:
      Consume();
    }
  }
}
