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
struct _xmlTextReader;

enum TXMLBreakReading : uint8_t {
  brNone,                  // read on after the document element (trailing comments and instructions)
  brAfterDocumentElement,  // the document ends with the document element's end tag
};

struct TXMLReaderSettings {
  TXMLBreakReading BreakReading = brAfterDocumentElement;
  // True: malformed XML raises EXmlParseError with line and column at the read that meets it.
  // False: that read answers False as at the end of the document; LastError keeps the error.
  bool RaiseParseErrors = true;
};

// The first parse error of the current document.
struct TXMLParseError {
  bool Occurred = false;
  std::string Message;
  int Line = 0;
  int Column = 0;
};

// Sequential reader over libxml2's text reader. The reader stands inside the elements whose start tags
// it has read (the open elements) and never moves backward. Every read at a closing tag answers False
// and leaves that element. Text that is only white space forms no node.
class TXMLSeqParser {
public:
  TXMLSeqParser();
  ~TXMLSeqParser();
  TXMLSeqParser(const TXMLSeqParser&) = delete;
  TXMLSeqParser& operator=(const TXMLSeqParser&) = delete;

  // Starts reading the file from its beginning; a file that cannot be opened raises EFOpenError
  // naming it.
  void InitFile(const std::string& aFileName);
  // Starts reading the stream from position 0. The stream must outlive the reading.
  void InitStream(TStream& aStream);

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

  // Up to aBytes bytes from the end of the source, read without moving the reading on; empty when no
  // source is being read.
  std::string ReadSourceTail(size_t aBytes);
  // The encoding the reader reads the source in (known once reading has begun); empty when unknown.
  std::string SourceEncoding() const;

  // Number of open elements (0 at the document level).
  int Depth() const { return FDepth; }
  const TXMLParseError& LastError() const { return FError; }

private:
  class TInput;
  struct TReaderDeleter {
    void operator()(_xmlTextReader* aReader) const;
  };

  void Start(std::unique_ptr<TInput> anInput, const std::string& aName);
  bool Peek();
  bool Advance(bool aSkipSubtree);
  bool Fail();
  bool Refuse(const char* aMessage);
  void Consume() { FPending = false; }
  void Push(std::string_view aName);
  void Pop();
  void ElementClosed();
  void SkipPendingElement();
  bool LeaveElement();
  std::shared_ptr<TXMLNodeTree> NewTree();
  TXMLNode* BuildPending(TXMLNodeTree& aTree, TXMLNode* aParent, bool& anIsOpen);
  TXMLNode* BuildDeclaration(TXMLNodeTree& aTree);
  bool ReadHeader(TXMLNodeRef& aNode, bool& anIsOpen, bool anElementsOnly);

  TXMLReaderSettings FSettings;
  std::unique_ptr<TInput> FInput;
  std::unique_ptr<_xmlTextReader, TReaderDeleter> FReader;
  std::string FSourceName;
  std::string FEncoding;  // the one the document's first bytes announce
  std::shared_ptr<TXMLNodeTree> FTree;
  std::vector<std::string> FStack;  // names of the open elements; strings reused
  int FDepth = 0;
  bool FPending = false;  // the text reader's current node is not consumed yet
  bool FEof = true;
  bool FDeclarationPending = false;
  std::vector<std::pair<std::string, std::string>> FDeclaration;
  std::vector<std::string> FTarget;  // scratch for GoToPath
  std::string FScratch;
  TXMLParseError FError;
};
