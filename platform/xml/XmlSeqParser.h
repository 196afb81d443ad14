#pragma once
// Forward-only reader of large XML files: positions by path, hands out element headers and single
// sub-trees as small node trees, and passes over whatever it is not asked for without building it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlNodes.h"

class TStream;
struct _xmlParserCtxt;
namespace xml_detail {
class TMarkupGuard;
}

enum TXMLBreakReading : uint8_t {
  brNone,                  // read on after the document element (trailing comments and instructions)
  brAfterDocumentElement,  // the document ends with the document element's end tag
};

// Takes complete elements of one kind out of the sub-trees ReadNextChildNode builds and keeps a record
// of RecordSize bytes for each instead, so that a sub-tree of millions of small elements (the vertices
// of one huge ring) costs what their records need, not nodes. Consecutive records under one parent
// form one node of type ntRecords in the element's place; an element the packer refuses stays as it is.
// A reader uses its own packer: Prepare may keep what it learns of the document.
class TXMLPacker {
public:
  explicit TXMLPacker(size_t aRecordSize) : FRecordSize(aRecordSize) {}
  virtual ~TXMLPacker() = default;
  size_t RecordSize() const { return FRecordSize; }
  // Called as a sub-tree is begun: the names packed may depend on what the document has declared.
  virtual void Prepare() = 0;
  // Whether an element named aName inside one named aParent is offered once it is complete (not
  // while another offered element is still open).
  virtual bool Offered(std::string_view aParent, std::string_view aName) const = 0;
  // Writes the element's record to aRecord; False keeps the element in the tree.
  virtual bool Pack(const TXMLNode& anElement, void* aRecord) noexcept = 0;

private:
  size_t FRecordSize;
};

struct TXMLReaderSettings {
  TXMLBreakReading BreakReading = brAfterDocumentElement;
  // True: malformed XML raises EXmlParseError with line and column at the read that meets it.
  // False: that read answers False as at the end of the document; LastError keeps the error.
  bool RaiseParseErrors = true;
  // Packs elements of the sub-trees read; nil: none.
  std::shared_ptr<TXMLPacker> Packer;
  // True: what is passed over is, wherever it can be, not parsed but skimmed: its markup is followed to
  // where it ends and nothing of it is checked. Only for a reader whose passed-over parts another reader
  // parses and reports the faults of. Stretches skimmed end at the start of a line, so that positions
  // after them stay as the parser counts them; input in another encoding than UTF-8 is parsed whole.
  bool SkimPassedOver = false;
};

// The first parse error of the current document.
struct TXMLParseError {
  bool Occurred = false;
  std::string Message;
  int Line = 0;
  int Column = 0;
};

// Sequential reader over libxml2's push parser: the parser's events for one block of input are queued
// and handed out one by one. The reader stands inside the elements whose start tags it has read (the
// open elements) and never moves backward. Every read at a closing tag answers False
// and leaves that element. Text that is only white space forms no node. An element nested deeper
// than 256 levels or with more than 256 attributes fails the document like malformed XML, at the
// position of its start tag. The parser's own start-tag events count both limits; a construct the
// parser holds back unread beyond 8 KB (a start tag it would read whole once complete, comparing
// each attribute with every other) has the markup guard watch the bytes from then on, before the parser
// gets them.
class TXMLSeqParser {
public:
  TXMLSeqParser();
  ~TXMLSeqParser();
  TXMLSeqParser(const TXMLSeqParser&) = delete;
  TXMLSeqParser& operator=(const TXMLSeqParser&) = delete;

  // Starts reading the file from its beginning; a file that cannot be opened raises EFOpenError
  // naming it. A byte-order mark decides the encoding whatever the XML declaration names, though an
  // encoding the reader does not know fails the document with a mark as without one.
  void InitFile(const std::string& aFileName);
  // Starts reading the stream from position 0. The stream must outlive the reading. Parse errors name
  // aSourceName as those of InitFile name the file.
  void InitStream(TStream& aStream, const std::string& aSourceName = std::string());

  // Settings are kept across initialisations.
  TXMLReaderSettings& ReaderSettings() { return FSettings; }

  // Reads forward to the start tag of the element at aPath and answers True; the next read returns
  // that element. aPath is absolute ("/KPT/CadastralBlocks") or relative to the current element
  // ("Total", "a/b"); names are compared exactly as written, prefixes included. Leading ".." steps
  // leave the current element each (up to its end tag). True at once, without moving, when the reader
  // already stands inside the element at aPath. A relative path that is not found answers False at the
  // current element's end tag, which stays unread; an absolute one answers False at the end of the
  // document. Elements off the path are passed over without building them.
  bool GoToPath(std::string_view aPath);

  // The next element start tag at the current level with its attributes; text, comments and
  // instructions are passed over. anIsOpen is True when the element has content (also "<a></a>"):
  // the reader then stands inside it. False at a closing tag or the end of the document.
  bool ReadNextChildElementHeader(TXMLNodeRef& aNode, bool& anIsOpen);
  bool ReadNextChildElementHeader(TXMLNodeRef& aNode);
  // The same for the next node of any kind: XML declaration, instruction (data verbatim), comment,
  // text, CDATA, element.
  bool ReadNextChildHeader(TXMLNodeRef& aNode, bool& anIsOpen);
  bool ReadNextChildHeader(TXMLNodeRef& aNode);
  // The next node at the current level with its whole sub-tree. False at a closing tag or the end of
  // the document.
  bool ReadNextChildNode(TXMLNodeRef& aNode);
  // Passes over what ReadNextChildNode would read next, inside an element, without building it: True
  // when it was a node, False at the closing tag (left) or the end of the document. The content of an
  // element passed over is not queued.
  bool PassOverNextChildNode();
  // Passes over up to aCount nodes as that many calls of PassOverNextChildNode would; answers how many
  // it passed over, fewer than aCount at the closing tag (left) or the end of the document. Elements
  // in a row are counted off by the parser itself, unqueued.
  int PassOverChildNodes(int aCount);

  // Up to aBytes bytes from the end of the source, read without moving the reading on; empty when no
  // source is being read.
  std::string ReadSourceTail(size_t aBytes);
  // The encoding the reader reads the source in (known once reading has begun); empty when unknown.
  std::string SourceEncoding() const;

  // Number of open elements (0 at the document level).
  int Depth() const { return FDepth; }
  // Bytes of the current document skimmed instead of parsed (SkimPassedOver).
  int64_t SkimmedBytes() const { return FSkimmed; }
  const TXMLParseError& LastError() const { return FError; }

private:
  class TInput;
  struct TContextDeleter {
    void operator()(_xmlParserCtxt* aContext) const;
  };
  enum class TEventKind : uint8_t { Element, EndElement, Text, CData, Comment, Instruction, Refusal };
  // One parser event; names view the name table, texts are slices of FChars, attributes a run of
  // FAttributes.
  struct TEvent {
    TEventKind Kind;
    bool Empty = false;  // an element written as "<a/>"
    std::string_view Name{};
    uint32_t Value = 0, ValueLength = 0;
    uint32_t FirstAttribute = 0, AttributeCount = 0;
    int Line = 0, Column = 0;       // where an element's start tag was read, or a refusal met
    const char* Message = nullptr;  // a refusal's message
  };
  struct TEventAttribute {
    std::string_view Name;
    uint32_t Value, ValueLength;
  };
  class TNameTable;
  struct TCallbacks;
  friend struct TCallbacks;

  void Start(std::unique_ptr<TInput> anInput, const std::string& aName);
  bool Peek();
  bool Advance(bool aSkipSubtree);
  // When the queue is read through, lets the parser pass over the rest of the aDepth innermost open
  // elements unqueued; true when it does.
  bool PassOverRest(int aDepth);
  // Called back at FSkipDepth 1 while child nodes are counted off: the node met is queued instead.
  void StopCountingOff() { FSkipDepth = 0; }
  bool NextEvent();
  bool Feed();
  // Hands aPiece of the input to the parser, through the markup guard once it watches; False when the
  // parse stopped.
  bool FeedPiece(std::string_view aPiece);
  // Whether the parser passes over content in UTF-8 read as it is, so that the input from its position
  // on may be skimmed instead (SkimPassedOver).
  bool Skimmable() const;
  // Feeds aBlock, skimming what the parser would pass over.
  void FeedSkimming(std::string_view aBlock);
  // Has the markup guard watch the input from here on, after going over what the parser was given; False
  // when that refuses a tag (the refusal queued).
  bool StartWatching();
  // A start tag beyond a limit, met by the parser: the refusal is queued at the tag's position, which
  // the markup guard finds over the input from its start, and the parser stops.
  void RefuseMarkup(const std::string& aMessage);
  bool EndOfInput();
  bool Fail();
  bool Refuse(const char* aMessage, int aLine, int aColumn);
  void Consume() { FPending = false; }
  void Push(std::string_view aName);
  void Pop();
  void ElementClosed();
  void SkipPendingElement();
  bool LeaveElement();
  std::shared_ptr<TXMLNodeTree> NewTree();
  TXMLNode* BuildPending(TXMLNodeTree& aTree, TXMLNode* aParent, bool& anIsOpen);
  TXMLNode* BuildDeclaration(TXMLNodeTree& aTree);
  // Replaces a complete element by its record when the packer takes it; aMark and aPrevious are the
  // tree's end and the parent's last child from before the element was built.
  void PackElement(TXMLNodeTree& aTree, TXMLNode* anElement, TXMLNode* aPrevious,
                   const TXMLNodeTree::TMark& aMark);
  bool ReadHeader(TXMLNodeRef& aNode, bool& anIsOpen, bool anElementsOnly);

  const TEvent& Current() const { return FEvents[FCurrent]; }
  std::string_view Slice(uint32_t anOffset, uint32_t aLength) const {
    return std::string_view(FChars.get() + anOffset, aLength);
  }
  // Appends aText to FChars and answers its offset.
  uint32_t AddChars(std::string_view aText) {
    if (FCharsCapacity - FCharsSize < aText.size()) GrowChars(aText.size());
    const size_t offset = FCharsSize;
    xml_detail::CopyText(FChars.get() + offset, aText.data(), aText.size());
    FCharsSize += aText.size();
    return static_cast<uint32_t>(offset);
  }
  void GrowChars(size_t aMore);
  void AddText(TEventKind aKind, std::string_view aText);
  void AddRefusal(const char* aMessage);
  void AddRefusal(const char* aMessage, int aLine, int aColumn);

  TXMLReaderSettings FSettings;
  std::unique_ptr<TInput> FInput;
  std::unique_ptr<_xmlParserCtxt, TContextDeleter> FContext;
  std::unique_ptr<xml_detail::TMarkupGuard> FGuardAtStart;  // a guard that has seen nothing yet
  std::unique_ptr<xml_detail::TMarkupGuard> FGuard;  // once set, watches each block before the parser gets it
  int64_t FFed = 0;           // bytes of the input handed to the parser or skimmed
  int64_t FSkimmed = 0;       // of them skimmed
  int FElementDepth = 0;      // elements open in the parser, those passed over included
  std::string FSourceName;
  std::string FEncoding;  // the one the document's first bytes announce
  std::string FMarkedEncoding;  // the one of its byte-order mark, which it is read in; empty without one
  std::shared_ptr<TXMLNodeTree> FTree;
  // The qualified names of the current document, made once each; trees keep it alive.
  std::shared_ptr<TNameTable> FNames;
  std::vector<std::string> FStack;  // names of the open elements; strings reused
  int FDepth = 0;
  bool FPending = false;  // the current event is not consumed yet
  bool FEof = true;
  bool FDeclarationPending = false;
  std::vector<std::pair<std::string, std::string>> FDeclaration;
  std::vector<std::string> FTarget;  // scratch for GoToPath
  std::string FScratch;
  std::string FRecord; // the record the packer writes
  TXMLParseError FError;

  // The event queue of the block being read.
  std::vector<TEvent> FEvents;
  std::vector<TEventAttribute> FAttributes;
  std::unique_ptr<char[]> FChars;  // the texts of the queue's events, FCharsSize of FCharsCapacity bytes
  size_t FCharsSize = 0;
  size_t FCharsCapacity = 0;
  size_t FNextEvent = 0;         // the first event not yet looked at
  size_t FCurrent = 0;           // the event being looked at
  const char* FRefusedWithoutEvent = nullptr;  // a refusal that found no room in the queue
  bool FInputEnded = false;      // the parser has seen the whole input
  bool FParseFailed = false;     // the parser stopped at an error; queued events come first
  bool FLastStartEmpty = false;  // the next end-element event belongs to an empty element
  int FSkipDepth = 0;            // above 0: open elements of one passed over, whose content is not queued
  // Above 0: child nodes still to count off unqueued at FSkipDepth 1 (PassOverChildNodes); a node
  // other than an element or white space there ends the counting and is queued.
  int FSkipSiblings = 0;
  // The length of the text run passed over so far, of that kind.
  size_t FPassedText = 0;
  TEventKind FPassedTextKind = TEventKind::Text;
};
