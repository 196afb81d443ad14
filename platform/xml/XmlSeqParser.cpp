#include "platform/xml/XmlSeqParser.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlLibrary.h"

using xml_detail::TCaptureScope;
using xml_detail::TErrorCapture;

namespace {

constexpr size_t kInputBufferSize = 64 * 1024;

} // namespace

// The byte source of one reading: a stream (owned for files) read in large blocks, the first block
// kept for the declaration test, plus what went wrong inside libxml2's callbacks.
class TXMLSeqParser::TInput {
public:
  TInput(std::unique_ptr<TStream> anOwned, TStream& aStream)
      : FOwned(std::move(anOwned)), FStream(aStream), FBuffer(kInputBufferSize) {}

  void Fill() {
    FStart = 0;
    FEnd = static_cast<size_t>(FStream.Read(FBuffer.data(), static_cast<int64_t>(FBuffer.size())));
  }
  std::string_view Buffered() const { return std::string_view(FBuffer.data() + FStart, FEnd - FStart); }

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

  static int ReadCallback(void* aContext, char* aBuffer, int aLength) {
    auto* self = static_cast<TInput*>(aContext);
    try {
      if (self->FStart == self->FEnd) self->Fill();
      size_t count = std::min(self->FEnd - self->FStart, static_cast<size_t>(aLength));
      std::memcpy(aBuffer, self->FBuffer.data() + self->FStart, count);
      self->FStart += count;
      return static_cast<int>(count);
    } catch (...) {
      // Nothing may unwind through libxml2: keep the exception and rethrow it after the call.
      if (!self->FIOError) self->FIOError = std::current_exception();
      return -1;
    }
  }

  std::exception_ptr IOError() const { return FIOError; }

  // Hands the input's bytes from the start to aConsume, block by block, until it answers False.
  void ReadAgain(const std::function<bool(std::string_view)>& aConsume) {
    FStream.SetPosition(0);
    std::vector<char> block(kInputBufferSize);
    for (;;) {
      const int64_t count = FStream.Read(block.data(), static_cast<int64_t>(block.size()));
      if (count <= 0 || !aConsume(std::string_view(block.data(), static_cast<size_t>(count)))) return;
    }
  }

  TErrorCapture Capture;

private:
  std::unique_ptr<TStream> FOwned;
  TStream& FStream;
  std::vector<char> FBuffer;
  size_t FStart = 0;
  size_t FEnd = 0;
  std::exception_ptr FIOError;
};

void TXMLSeqParser::TReaderDeleter::operator()(_xmlTextReader* aReader) const { xmlFreeTextReader(aReader); }

TXMLSeqParser::TXMLSeqParser() { xml_detail::EnsureLibrary(); }

TXMLSeqParser::~TXMLSeqParser() {
  // The reader reads from the input: free it first.
  FReader.reset();
}

void TXMLSeqParser::InitFile(const std::string& aFileName) {
  auto stream = std::make_unique<TFileStream>(aFileName, fmOpenRead | fmShareDenyWrite);
  TStream& ref = *stream;
  Start(std::make_unique<TInput>(std::move(stream), ref), aFileName);
}

std::string TXMLSeqParser::ReadSourceTail(size_t aBytes) {
  return FInput ? FInput->ReadTail(aBytes) : std::string();
}

std::string TXMLSeqParser::SourceEncoding() const {
  const xmlChar* encoding = FReader ? xmlTextReaderConstEncoding(FReader.get()) : nullptr;
  return encoding ? std::string(reinterpret_cast<const char*>(encoding)) : std::string();
}

void TXMLSeqParser::InitStream(TStream& aStream) {
  aStream.SetPosition(0);
  Start(std::make_unique<TInput>(nullptr, aStream), std::string());
}

void TXMLSeqParser::Start(std::unique_ptr<TInput> anInput, const std::string& aName) {
  FReader.reset();
  FInput = std::move(anInput);
  FSourceName = aName;
  FDepth = 0;
  FPending = false;
  FEof = true;
  FError = TXMLParseError();

  FInput->Fill();
  FDeclarationPending = xml_detail::ParseDeclaration(xml_detail::LeadingText(FInput->Buffered()), FDeclaration);
  FEncoding = xml_detail::AnnouncedEncoding(FInput->Buffered());

  TCaptureScope scope(FInput->Capture);
  xmlTextReaderPtr reader =
      xmlReaderForIO(&TInput::ReadCallback, nullptr, FInput.get(), aName.empty() ? nullptr : aName.c_str(),
                     nullptr, xml_detail::kSafeParseOptions);
  if (!reader) throw EXmlError("Cannot create the XML reader");
  FReader.reset(reader);
  xmlTextReaderSetStructuredErrorHandler(reader, &xml_detail::CaptureStructured, &FInput->Capture);
  FEof = false;
}

bool TXMLSeqParser::Peek() {
  if (FPending) return true;
  if (FEof) return false;
  return Advance(false);
}

bool TXMLSeqParser::Advance(bool aSkipSubtree) {
  xmlTextReaderPtr reader = FReader.get();
  TCaptureScope scope(FInput->Capture);
  int rc = aSkipSubtree ? xmlTextReaderNext(reader) : xmlTextReaderRead(reader);
  for (;;) {
    if (FInput->IOError() || rc < 0) return Fail();
    if (rc == 0) {
      FEof = true;
      return false;
    }
    switch (xmlTextReaderNodeType(reader)) {
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
    case XML_READER_TYPE_END_ENTITY:
    case XML_READER_TYPE_ENTITY:
    case XML_READER_TYPE_NOTATION:
    case XML_READER_TYPE_DOCUMENT_FRAGMENT:
    case XML_READER_TYPE_NONE:
      break;
    case XML_READER_TYPE_DOCUMENT_TYPE: {
      // Current node, not current document: asking for the document would stop the reader from
      // freeing what it has passed.
      xmlNodePtr node = xmlTextReaderCurrentNode(reader);
      if (node && node->type == XML_DTD_NODE && xml_detail::DeclaresEntities(reinterpret_cast<xmlDtdPtr>(node)))
        return Refuse(xml_detail::kEntityDeclarationsRefused);
      break;
    }
    case XML_READER_TYPE_ENTITY_REFERENCE:
      return Refuse(xml_detail::kEntityReferencesRefused);
    default:
      FPending = true;
      return true;
    }
    rc = xmlTextReaderRead(reader);
  }
}

bool TXMLSeqParser::Refuse(const char* aMessage) {
  xmlTextReaderPtr reader = FReader.get();
  FInput->Capture.Set(aMessage, xmlTextReaderGetParserLineNumber(reader), xmlTextReaderGetParserColumnNumber(reader));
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
  xmlTextReaderPtr reader = FReader.get();
  bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
  Consume();
  if (FDepth == 0) {
    ElementClosed();
    if (FEof) return;
  }
  if (!empty) Advance(true);
}

bool TXMLSeqParser::LeaveElement() {
  if (FDepth == 0) return false;
  int target = FDepth - 1;
  xmlTextReaderPtr reader = FReader.get();
  for (;;) {
    if (!Peek()) return false;
    switch (xmlTextReaderNodeType(reader)) {
    case XML_READER_TYPE_END_ELEMENT:
      Consume();
      Pop();
      if (FDepth <= target) return true;
      break;
    case XML_READER_TYPE_ELEMENT:
      SkipPendingElement();
      break;
    default:
      Consume();
    }
  }
}

std::shared_ptr<TXMLNodeTree> TXMLSeqParser::NewTree() {
  // Reuse the tree unless a caller still holds a node of it.
  if (FTree && FTree.use_count() == 1) {
    FTree->Clear();
    return FTree;
  }
  FTree = std::make_shared<TXMLNodeTree>();
  return FTree;
}

TXMLNode* TXMLSeqParser::BuildDeclaration(TXMLNodeTree& aTree) {
  TXMLNode* node = aTree.NewNode(ntXMLDeclaration, "xml", std::string_view(), nullptr);
  TXMLAttribute* attributes = aTree.NewAttributes(node, FDeclaration.size());
  for (const auto& [name, value] : FDeclaration) *attributes++ = TXMLAttribute{aTree.Store(name), aTree.Store(value)};
  return node;
}

TXMLNode* TXMLSeqParser::BuildPending(TXMLNodeTree& aTree, TXMLNode* aParent, bool& anIsOpen) {
  xmlTextReaderPtr reader = FReader.get();
  anIsOpen = false;
  auto text = [](const xmlChar* aText) {
    return aText ? std::string_view(reinterpret_cast<const char*>(aText)) : std::string_view();
  };
  switch (xmlTextReaderNodeType(reader)) {
  case XML_READER_TYPE_ELEMENT: {
    TXMLNode* node = aTree.NewNode(ntElement, aTree.Store(text(xmlTextReaderConstName(reader))), {}, aParent);
    anIsOpen = xmlTextReaderIsEmptyElement(reader) != 1;
    xmlNodePtr element = xmlTextReaderCurrentNode(reader);
    size_t count = 0;
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) ++count;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) ++count;
    if (count == 0) return node;
    TXMLAttribute* out = aTree.NewAttributes(node, count);
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
      std::string_view name = "xmlns";
      if (ns->prefix) {
        std::string_view prefix = text(ns->prefix);
        FScratch.assign("xmlns:").append(prefix);
        name = aTree.Store(FScratch);
      }
      *out++ = TXMLAttribute{name, aTree.Store(text(ns->href))};
    }
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
      std::string_view name;
      if (attr->ns && attr->ns->prefix) {
        FScratch.assign(text(attr->ns->prefix)).append(":").append(text(attr->name));
        name = aTree.Store(FScratch);
      } else {
        name = aTree.Store(text(attr->name));
      }
      std::string_view value;
      xmlNodePtr child = attr->children;
      if (!child) {
      } else if (!child->next && child->type == XML_TEXT_NODE) {
        value = aTree.Store(text(child->content));
      } else {
        xmlChar* joined = xmlNodeListGetString(element->doc, child, 1);
        value = aTree.Store(text(joined));
        xmlFree(joined);
      }
      *out++ = TXMLAttribute{name, value};
    }
    return node;
  }
  case XML_READER_TYPE_TEXT:
    return aTree.NewNode(ntText, "#text", aTree.Store(text(xmlTextReaderConstValue(reader))), aParent);
  case XML_READER_TYPE_CDATA:
    return aTree.NewNode(ntCData, "#cdata-section", aTree.Store(text(xmlTextReaderConstValue(reader))), aParent);
  case XML_READER_TYPE_COMMENT:
    return aTree.NewNode(ntComment, "#comment", aTree.Store(text(xmlTextReaderConstValue(reader))), aParent);
  case XML_READER_TYPE_PROCESSING_INSTRUCTION:
    return aTree.NewNode(ntProcessingInstr, aTree.Store(text(xmlTextReaderConstName(reader))),
                         aTree.Store(text(xmlTextReaderConstValue(reader))), aParent);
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
  xmlTextReaderPtr reader = FReader.get();
  for (;;) {
    if (!Peek()) return false;
    int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_END_ELEMENT) {
      Consume();
      Pop();
      return false;
    }
    if (type == XML_READER_TYPE_ELEMENT || !anElementsOnly) {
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
  xmlTextReaderPtr reader = FReader.get();
  for (;;) {
    if (!Peek()) return false;
    if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_END_ELEMENT) {
      Consume();
      Pop();
      return false;
    }
    std::shared_ptr<TXMLNodeTree> tree = NewTree();
    bool isOpen;
    TXMLNode* root = BuildPending(*tree, nullptr, isOpen);
    Consume();
    if (!root) continue;
    // The sub-tree: its end tags are matched here and never touch the open-element stack.
    TXMLNode* parent = isOpen ? root : nullptr;
    while (parent) {
      if (!Peek()) return false;
      if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_END_ELEMENT) {
        Consume();
        parent = parent == root ? nullptr : TXMLNodeTree::Parent(parent);
        continue;
      }
      bool childOpen;
      TXMLNode* child = BuildPending(*tree, parent, childOpen);
      Consume();
      if (child && childOpen) parent = child;
    }
    if (root->NodeType() == ntElement && FDepth == 0) ElementClosed();
    aNode = TXMLNodeRef(std::move(tree), root);
    return true;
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

  xmlTextReaderPtr reader = FReader.get();
  for (;;) {
    if (!Peek()) return false;
    switch (xmlTextReaderNodeType(reader)) {
    case XML_READER_TYPE_END_ELEMENT:
      if (FDepth == base) return false;  // the end of the element a relative path starts in
      Consume();
      Pop();
      matched = std::min(matched, FDepth);
      break;
    case XML_READER_TYPE_ELEMENT: {
      const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
      if (matched == FDepth && FDepth < count && FTarget[FDepth] == name) {
        if (FDepth + 1 == count) return true;
        bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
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
