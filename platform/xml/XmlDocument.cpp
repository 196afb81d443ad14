/*
 * Implements element handles and documents over libxml2 trees. Each tree is owned by a
 * TXmlDocumentCore held through shared_ptr; the document and every handle taken from it share that
 * core, so the libxml2 document is freed only when the last of them goes. Loading goes through
 * Parse, which first runs TMarkupGuard over the bytes, then parses with errors routed into a
 * TErrorCapture, and swaps the new core in only on success. Saving goes through SaveToBytes, which
 * checks that names survive the target encoding before libxml2 writes the text.
 */
#include "platform/xml/XmlDocument.h"
#include "platform/rtl/SysUtils.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <cmath>

#include "platform/rtl/Classes.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlLibrary.h"

using xml_detail::TErrorCapture;

// Owner of one libxml2 document; shared by the document object and every element handle.
struct TXmlDocumentCore {
  // Takes ownership of aDoc: the destructor frees it, and copying is deleted so that no two cores
  // free the same document.
  explicit TXmlDocumentCore(xmlDocPtr aDoc) : Doc(aDoc) {}
  ~TXmlDocumentCore() { xmlFreeDoc(Doc); }
  TXmlDocumentCore(const TXmlDocumentCore&) = delete;
  TXmlDocumentCore& operator=(const TXmlDocumentCore&) = delete;

  xmlDocPtr Doc;
};

namespace {

// X and View convert between std::string and libxml2's xmlChar text; View turns a null pointer
// into an empty view, so a missing libxml2 string reads as "".
const xmlChar* X(const std::string& aText) { return reinterpret_cast<const xmlChar*>(aText.c_str()); }
std::string_view View(const xmlChar* aText) {
  return aText ? std::string_view(reinterpret_cast<const char*>(aText)) : std::string_view();
}

// Takes over a string libxml2 allocated.
std::string Adopt(xmlChar* aText) {
  std::string result(View(aText));
  xmlFree(aText);
  return result;
}

std::shared_ptr<TXmlDocumentCore> NewCore() {
  xml_detail::EnsureLibrary();
  // Each core starts as an empty version 1.0 document; a null result is treated as lack of memory.
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!doc) throw std::bad_alloc();
  return std::make_shared<TXmlDocumentCore>(doc);
}

std::string QualifiedName(const xmlChar* aName, const xmlNs* aNs) {
  // With a prefixed namespace, prefix "x" and name "a" give "x:a"; a namespace without a prefix
  // gives the bare local name.
  if (aNs && aNs->prefix) return std::string(View(aNs->prefix)) + ":" + std::string(View(aName));
  return std::string(View(aName));
}

bool SameQualifiedName(const xmlChar* aName, const xmlNs* aNs, std::string_view aQualified) {
  std::string_view local = View(aName);
  if (!aNs || !aNs->prefix) return local == aQualified;
  std::string_view prefix = View(aNs->prefix);
  // Compares without building a string: "x:a" matches prefix "x" and local name "a" only when its
  // length is 1 + 1 + 1 = 3, it starts with the prefix, a ':' follows and the rest is the local
  // name. Without a prefixed namespace the whole of aQualified is compared with the local name.
  return aQualified.size() == prefix.size() + 1 + local.size() && aQualified.substr(0, prefix.size()) == prefix &&
         aQualified[prefix.size()] == ':' && aQualified.substr(prefix.size() + 1) == local;
}

bool IsElementNamed(const xmlNode* aNode, std::string_view aName) {
  return aNode->type == XML_ELEMENT_NODE && SameQualifiedName(aNode->name, aNode->ns, aName);
}

// The first attribute in document order whose qualified name matches; null when there is none.
xmlAttrPtr FindAttr(xmlNodePtr aNode, std::string_view aName) {
  for (xmlAttrPtr attr = aNode->properties; attr; attr = attr->next)
    if (SameQualifiedName(attr->name, attr->ns, aName)) return attr;
  return nullptr;
}

[[noreturn]] void RaiseInvalidValue(std::string_view aName, std::string_view aValue) {
  throw EXmlError(Format("Недопустимое значение атрибута \"%s\": \"%s\"", {aName, aValue}));
}

// Blanks around the value and one leading '+' are allowed, since from_chars takes neither; the
// rest must convert completely, so " 12 " gives 12, while "12px", "", "+" or a value beyond int
// raises with the untrimmed value.
int ToInt(std::string_view aName, std::string_view aValue) {
  std::string_view text = TrimText(aValue);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) RaiseInvalidValue(aName, aValue);
  return value;
}

double ToFloat(std::string_view aName, std::string_view aValue) {
  std::string_view text = TrimText(aValue);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  // from_chars ignores the locale, so '.' is the only decimal separator: "1e3" gives 1000 and
  // "1,5" raises.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) RaiseInvalidValue(aName, aValue);
  return value;
}

bool ToBool(std::string_view aName, std::string_view aValue) {
  std::string_view text = TrimText(aValue);
  // Letter case is ignored only for the words, through SameText; "-1" also reads as true.
  if (text == "1" || text == "-1" || SameText(text, "true")) return true;
  if (text == "0" || SameText(text, "false")) return false;
  RaiseInvalidValue(aName, aValue);
}

// The first name in aNames that matches in any letter case wins, so of two equal names only the
// lower index is ever returned.
int ToEnum(std::string_view aName, std::string_view aValue, std::span<const std::string_view> aNames) {
  std::string_view text = TrimText(aValue);
  for (size_t i = 0; i < aNames.size(); ++i)
    if (SameText(text, aNames[i])) return static_cast<int>(i);
  RaiseInvalidValue(aName, aValue);
}

void SelectInto(xmlNodePtr aNode, std::string_view aPath, std::vector<xmlNodePtr>& aNodes, bool aFirstOnly) {
  // The path is split at its first '/': the step names children of aNode, and the rest is sought
  // below each match recursively. An empty step (from "", "a//b" or a trailing '/') selects
  // nothing from that point. For "a/b" on <r><a/><a><b/></a></r>, the first a yields nothing and
  // the second a yields its b.
  size_t slash = aPath.find('/');
  std::string_view step = TrimText(aPath.substr(0, slash));
  if (step.empty()) return;
  for (xmlNodePtr child = aNode->children; child; child = child->next) {
    if (!IsElementNamed(child, step)) continue;
    if (slash == std::string_view::npos)
      aNodes.push_back(child);
    else
      SelectInto(child, aPath.substr(slash + 1), aNodes, aFirstOnly);
    // Checked after every child, including one whose search below found nothing, so a later
    // sibling is still tried until something is collected.
    if (aFirstOnly && !aNodes.empty()) return;
  }
}

// Parse stores its TErrorCapture in the context's _private before parsing, so this parse's
// structured errors reach it.
void ParserErrorCallback(void* aContext, xmlErrorPtr anError) {
  auto* context = static_cast<xmlParserCtxtPtr>(aContext);
  static_cast<TErrorCapture*>(context->_private)->Take(anError);
}

// libxml2 writes a character the encoding lacks as a character reference, which is no name: refuse
// names that would be written so instead of producing a malformed document.
void CheckNamesEncodable(xmlNodePtr aNode, int aCodePage) {
  // A name passes when converting it to the code page and back gives it unchanged; a character the
  // code page lacks comes back different and raises EXmlError.
  auto check = [aCodePage](const std::string& aName) {
    if (ToUtf8(FromUtf8(aName, aCodePage), aCodePage) != aName)
      throw EXmlError(Format("Имя XML \"%s\" нельзя записать в этой кодировке", {aName}));
  };
  // Walks the siblings and recurses into each element's children, so starting from the root covers
  // every element and attribute name; text and other non-element nodes are skipped.
  for (xmlNodePtr node = aNode; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    check(QualifiedName(node->name, node->ns));
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) check(QualifiedName(attr->name, attr->ns));
    CheckNamesEncodable(node->children, aCodePage);
  }
}

xmlCharEncodingHandlerPtr EncodingHandler(const std::string& anEncoding) {
  // Raises EXmlError for a name libxml2 has no handler for; callers close the handler at once and
  // use the call only to check the name.
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(anEncoding.c_str());
  if (!handler) throw EXmlError(Format("Неизвестная кодировка \"%s\"", {anEncoding}));
  return handler;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TXmlElement

TXmlElement TXmlElement::CreateElement(std::string_view aName) {
  std::shared_ptr<TXmlDocumentCore> core = NewCore();
  xmlNodePtr node = xmlNewDocNode(core->Doc, nullptr, X(std::string(aName)), nullptr);
  if (!node) throw std::bad_alloc();
  // Kept as the hidden document's element until it is appended somewhere.
  xmlDocSetRootElement(core->Doc, node);
  // The handle holds the only reference to the new core, so an element that is never appended is
  // freed together with its hidden document.
  return TXmlElement(std::move(core), node);
}

_xmlNode* TXmlElement::Node() const {
  // Every member that reaches the tree goes through here, so a nil handle fails the check rather
  // than dereferencing null.
  QEL_ASSERT(FNode != nullptr, "XML element is nil");
  return FNode;
}

std::string TXmlElement::NodeName() const {
  xmlNodePtr node = Node();
  return QualifiedName(node->name, node->ns);
}

// xmlNodeGetContent joins the text of all descendants: <a>x<b>y</b></a> gives "xy".
std::string TXmlElement::Text() const { return Adopt(xmlNodeGetContent(Node())); }

void TXmlElement::SetText(std::string_view aText) {
  xmlNodePtr node = Node();
  // next is read before the child is freed; only direct text and CDATA children are removed, so
  // elements and comments keep their places.
  for (xmlNodePtr child = node->children; child;) {
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
    child = next;
  }
  // An empty aText leaves no text node at all.
  if (aText.empty()) return;
  xmlNodePtr text = xmlNewDocTextLen(node->doc, reinterpret_cast<const xmlChar*>(aText.data()), static_cast<int>(aText.size()));
  if (!text) throw std::bad_alloc();
  // The new text goes before the first remaining child, so <a>old<b/></a> with SetText("new")
  // becomes <a>new<b/></a>.
  if (node->children)
    xmlAddPrevSibling(node->children, text);
  else
    xmlAddChild(node, text);
}

TXmlElement TXmlElement::ParentElement() const {
  xmlNodePtr parent = Node()->parent;
  // The root's parent is the document node, which is no element, so the root (and an element made
  // by CreateElement) answers nil.
  if (!parent || parent->type != XML_ELEMENT_NODE) return TXmlElement();
  return TXmlElement(FCore, parent);
}

std::vector<TXmlElement> TXmlElement::ChildElements() const {
  std::vector<TXmlElement> result;
  for (xmlNodePtr child = Node()->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) result.push_back(TXmlElement(FCore, child));
  return result;
}

TXmlElement TXmlElement::SelectNode(std::string_view aPath) const {
  std::vector<xmlNodePtr> nodes;
  // Steps match qualified names as written, prefix included, never namespace URIs.
  SelectInto(Node(), aPath, nodes, true);
  return nodes.empty() ? TXmlElement() : TXmlElement(FCore, nodes.front());
}

std::vector<TXmlElement> TXmlElement::SelectNodes(std::string_view aPath) const {
  std::vector<xmlNodePtr> nodes;
  SelectInto(Node(), aPath, nodes, false);
  std::vector<TXmlElement> result;
  result.reserve(nodes.size());
  for (xmlNodePtr node : nodes) result.push_back(TXmlElement(FCore, node));
  return result;
}

std::string TXmlElement::GetChildText(std::string_view aName, std::string_view aDefault) const {
  // Only direct children are searched; a matching child with no text gives "", not aDefault.
  for (xmlNodePtr child = Node()->children; child; child = child->next)
    if (IsElementNamed(child, aName)) return Adopt(xmlNodeGetContent(child));
  return std::string(aDefault);
}

void TXmlElement::SetChildText(std::string_view aName, std::string_view aText) {
  for (xmlNodePtr child = Node()->children; child; child = child->next) {
    if (IsElementNamed(child, aName)) {
      // Only the first matching child is changed; later children of the same name keep their text.
      TXmlElement(FCore, child).SetText(aText);
      return;
    }
  }
  AppendElement(aName).SetText(aText);
}

TXmlElement TXmlElement::AppendElement(std::string_view aName) {
  xmlNodePtr node = Node();
  // Created with no namespace, so a name such as "x:a" is stored whole as the local name and
  // matched whole by the lookups.
  xmlNodePtr child = xmlNewDocNode(node->doc, nullptr, X(std::string(aName)), nullptr);
  if (!child) throw std::bad_alloc();
  xmlAddChild(node, child);
  return TXmlElement(FCore, child);
}

void TXmlElement::AppendChild(TXmlElement& anElement) {
  xmlNodePtr node = Node();
  xmlNodePtr child = anElement.Node();
  // Walking up from this node: appending the element itself or one of its ancestors below this
  // node would form a cycle, so it fails the check.
  for (xmlNodePtr up = node; up; up = up->parent)
    QEL_ASSERT(up != child, "An XML element cannot be appended below itself");
  // Unlinking first takes the element from its old parent, or from the root of its hidden
  // document.
  xmlUnlinkNode(child);
  // Sets the new document throughout the moved sub-tree.
  xmlAddChild(node, child);
  // The handle now shares this core; the old core keeps no link to the moved subtree, so freeing
  // it does not free the element.
  anElement.FCore = FCore;
}

void TXmlElement::RemoveChildren(std::string_view aName) {
  for (xmlNodePtr child = Node()->children; child;) {
    // next is taken before the child is freed, so the walk continues along the list.
    xmlNodePtr next = child->next;
    if (IsElementNamed(child, aName)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
    child = next;
  }
}

bool TXmlElement::FindText(std::string_view aName, std::string& aValue) const {
  xmlNodePtr node = Node();
  xmlAttrPtr attr = FindAttr(node, aName);
  if (!attr) return false;
  // An attribute whose value is empty has no children and libxml2 then returns null, which Adopt
  // turns into ""; inLine 1 joins the children into one value.
  aValue = Adopt(xmlNodeListGetString(node->doc, attr->children, 1));
  return true;
}

bool TXmlElement::HasAttr(std::string_view aName) const { return FindAttr(Node(), aName) != nullptr; }

std::string TXmlElement::GetAttr(std::string_view aName, std::string_view aDefault) const {
  std::string value;
  // A present but empty attribute gives "", not aDefault.
  return FindText(aName, value) ? value : std::string(aDefault);
}

std::string TXmlElement::RequiredText(std::string_view aName, const char* aMissingFormat) const {
  std::string value;
  // aMissingFormat takes the attribute name as its only argument, so NeedAttr and NeedEnumAttr can
  // word the absence differently.
  if (!FindText(aName, value)) throw EXmlError(Format(aMissingFormat, {aName}));
  return value;
}

std::string TXmlElement::NeedAttr(std::string_view aName) const {
  return RequiredText(aName, "Не задан атрибут \"%s\"");
}

int TXmlElement::GetIntAttr(std::string_view aName, int aDefault) const {
  std::string value;
  // Only absence gives aDefault; a value that is present but does not convert raises, so x=""
  // raises rather than giving aDefault.
  return FindText(aName, value) ? ToInt(aName, value) : aDefault;
}

int TXmlElement::NeedIntAttr(std::string_view aName) const { return ToInt(aName, NeedAttr(aName)); }

double TXmlElement::GetFloatAttr(std::string_view aName, double aDefault) const {
  std::string value;
  return FindText(aName, value) ? ToFloat(aName, value) : aDefault;
}

double TXmlElement::NeedFloatAttr(std::string_view aName) const { return ToFloat(aName, NeedAttr(aName)); }

bool TXmlElement::GetBoolAttr(std::string_view aName, bool aDefault) const {
  std::string value;
  return FindText(aName, value) ? ToBool(aName, value) : aDefault;
}

bool TXmlElement::NeedBoolAttr(std::string_view aName) const { return ToBool(aName, NeedAttr(aName)); }

int TXmlElement::GetEnumAttr(std::string_view aName, std::span<const std::string_view> aNames, int aDefault) const {
  std::string value;
  return FindText(aName, value) ? ToEnum(aName, value, aNames) : aDefault;
}

int TXmlElement::NeedEnumAttr(std::string_view aName, std::span<const std::string_view> aNames) const {
  return ToEnum(aName, RequiredText(aName, "Не найден атрибут \"%s\""), aNames);
}

void TXmlElement::SetAttr(std::string_view aName, std::string_view aValue) {
  xmlNodePtr node = Node();
  std::string value(aValue);
  if (xmlAttrPtr attr = FindAttr(node, aName)) {
    // Replace the value in place so the attribute keeps its position.
    xmlNodePtr text = xmlNewDocText(node->doc, X(value));
    if (!text) throw std::bad_alloc();
    xmlFreeNodeList(attr->children);
    // Parent, children and last are set by hand to make the new text the attribute's only child.
    text->parent = reinterpret_cast<xmlNodePtr>(attr);
    attr->children = attr->last = text;
    return;
  }
  // A new attribute, without a namespace, goes after the existing ones.
  if (!xmlNewProp(node, X(std::string(aName)), X(value))) throw std::bad_alloc();
}

void TXmlElement::SetIntAttr(std::string_view aName, int aValue) { SetAttr(aName, std::to_string(aValue)); }

void TXmlElement::SetFloatAttr(std::string_view aName, double aValue) {
  SetAttr(aName, FloatToStrShortest(aValue));
}

// "1" and "0" are among the texts ToBool reads back.
void TXmlElement::SetBoolAttr(std::string_view aName, bool aValue) { SetAttr(aName, aValue ? "1" : "0"); }

void TXmlElement::RemoveAttr(std::string_view aName) {
  // Only the first attribute of that name is removed; an absent one is no error.
  if (xmlAttrPtr attr = FindAttr(Node(), aName)) xmlRemoveProp(attr);
}

void TXmlElement::RemoveAllAttrs() {
  // Each call unlinks the head of the list, so the loop runs until no attribute is left.
  xmlNodePtr node = Node();
  while (node->properties) xmlRemoveProp(node->properties);
}

std::vector<std::pair<std::string, std::string>> TXmlElement::Attributes() const {
  xmlNodePtr node = Node();
  std::vector<std::pair<std::string, std::string>> result;
  for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
    result.emplace_back(QualifiedName(attr->name, attr->ns), Adopt(xmlNodeListGetString(node->doc, attr->children, 1)));
  return result;
}

// ---------------------------------------------------------------------------------------------------
// TXmlDocument

TXmlDocument::TXmlDocument() : FCore(NewCore()) {}

// A new core replaces the old; handles taken before keep the old tree alive and no longer belong
// to this document.
void TXmlDocument::Clear() { FCore = NewCore(); }

TXmlElement TXmlDocument::DocumentElement() const {
  xmlNodePtr root = xmlDocGetRootElement(FCore->Doc);
  return root ? TXmlElement(FCore, root) : TXmlElement();
}

TXmlElement TXmlDocument::CreateDocumentElement(std::string_view aName) {
  xmlNodePtr node = xmlNewDocNode(FCore->Doc, nullptr, X(std::string(aName)), nullptr);
  if (!node) throw std::bad_alloc();
  // The previous root, if any, comes back from xmlDocSetRootElement unlinked and is freed here
  // with its subtree.
  if (xmlNodePtr old = xmlDocSetRootElement(FCore->Doc, node)) xmlFreeNode(old);
  return TXmlElement(FCore, node);
}

void TXmlDocument::Parse(std::span<const uint8_t> aBytes, const char* anEncoding, const std::string& aSource) {
  xml_detail::EnsureLibrary();
  // xmlCtxtReadMemory takes the length as int, so larger input is refused before anything else.
  if (aBytes.size() > static_cast<size_t>(INT_MAX)) throw EXmlError("Документ XML слишком велик");
  // The context is freed on every exit, the throws below included.
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!context) throw std::bad_alloc();
  TErrorCapture capture;
  // libxml2 would take minutes over a start tag of a few hundred thousand attributes: such a document
  // is refused before it is parsed.
  const std::string_view text(reinterpret_cast<const char*>(aBytes.data()), aBytes.size());
  // The guard decides the encoding from anEncoding or from the first bytes, as libxml2 will.
  xml_detail::TMarkupGuard guard(text, anEncoding ? std::string_view(anEncoding) : std::string_view());
  // The whole input is scanned as one piece; the count of bytes before a refused tag is not needed
  // here.
  if (size_t safe; !guard.Scan(text, safe)) {
    // The guard does not count lines while scanning bytes, so Locate counts them up to the refused
    // tag over the same text; for two- and four-byte units the scan has already recorded them.
    guard.Locate([text](const auto& aConsume) { aConsume(text); });
    capture.Set(guard.Message, guard.Line, guard.Column);
    throw EXmlParseError(capture.Describe(aSource), capture.Line, capture.Column);
  }
  // Until Parse returns, reports that libxml2 sends to this thread's global handlers also land in
  // capture; the scope restores the previous capture on exit.
  xml_detail::TCaptureScope scope(capture);
  context->_private = &capture;
  context->sax->serror = ParserErrorCallback;
  context->sax->warning = &xml_detail::CaptureGeneric;
  context->sax->error = &xml_detail::CaptureGeneric;
  // NOBLANKS drops whitespace-only text between elements; without a forced encoding,
  // EncodingOptions may add IGNORE_ENC so that a byte-order mark outranks the declaration.
  xmlDocPtr doc = xmlCtxtReadMemory(context.get(), reinterpret_cast<const char*>(aBytes.data()),
                                    static_cast<int>(aBytes.size()), aSource.empty() ? nullptr : aSource.c_str(),
                                    anEncoding,
                                    xml_detail::kSafeParseOptions | XML_PARSE_NODICT | XML_PARSE_NOBLANKS |
                                        (anEncoding ? 0 : xml_detail::EncodingOptions(text)));
  auto core = doc ? std::make_shared<TXmlDocumentCore>(doc) : nullptr;
  // A document that declares any entity, general or parameter, is discarded even though it parsed.
  if (core && xml_detail::DeclaresEntities(doc->intSubset)) {
    core.reset();
    capture.Set(xml_detail::kEntityDeclarationsRefused, 0, 0);
  }
  // Bytes that did not convert end the input early: never take what was read before them as the document.
  if (capture.EncodingFailed) core.reset();
  if (!core) {
    // When libxml2 gave no fatal error, or the failure concerned the encoding, the first
    // undecodable bytes are sought, and Conclude then makes a failure out of the first message if
    // none is set yet.
    if (!capture.Failed || capture.EncodingFailed) {
      std::string_view bytes(reinterpret_cast<const char*>(aBytes.data()), aBytes.size());
      capture.LocateUndecodable(anEncoding ? std::string(anEncoding) : xml_detail::AnnouncedEncoding(bytes),
                                [bytes](const auto& aConsume) { aConsume(bytes); });
      capture.Conclude();
    }
    throw EXmlParseError(capture.Describe(aSource), capture.Line, capture.Column);
  }
  // The document's core changes only here, so every failure above leaves the document as it was.
  FCore = std::move(core);
}

void TXmlDocument::LoadXML(std::string_view aText) {
  // The encoding is forced to UTF-8, so a declaration naming another one does not change how the
  // text is read.
  Parse(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(aText.data()), aText.size()), "UTF-8",
        std::string());
}

void TXmlDocument::LoadFromBytes(std::span<const uint8_t> aBytes, std::string_view anEncoding) {
  std::string encoding(anEncoding);
  // Checking the name before parsing makes an unknown encoding raise EXmlError about the encoding
  // rather than a parse error.
  if (!encoding.empty()) xmlCharEncCloseFunc(EncodingHandler(encoding));
  Parse(aBytes, encoding.empty() ? nullptr : encoding.c_str(), std::string());
}

void TXmlDocument::LoadFromStream(TStream& aStream, std::string_view anEncoding) {
  TMemoryStream memory;
  // The stream is read whole into memory before parsing.
  memory.LoadFromStream(aStream);
  LoadFromBytes(memory.Bytes(), anEncoding);
}

void TXmlDocument::LoadFromFile(const std::string& aFileName, std::string_view anEncoding) {
  TMemoryStream memory;
  // The file name goes to Parse as the source named in error messages and as the document's URL.
  memory.LoadFromFile(aFileName);
  std::string encoding(anEncoding);
  if (!encoding.empty()) xmlCharEncCloseFunc(EncodingHandler(encoding));
  Parse(memory.Bytes(), encoding.empty() ? nullptr : encoding.c_str(), aFileName);
}

std::vector<uint8_t> TXmlDocument::SaveToBytes(std::string_view anEncoding) const {
  std::string encoding(anEncoding);
  // An unknown encoding name raises before anything is checked or written.
  xmlCharEncCloseFunc(EncodingHandler(encoding));
  // Only for code pages other than UTF-8 and UTF-16 are names checked; a code page of 0 skips the
  // check too.
  int codePage = CodePageFromName(encoding);
  if (codePage != 0 && codePage != CP_UTF8 && codePage != CP_UTF16LE && codePage != CP_UTF16BE)
    CheckNamesEncodable(xmlDocGetRootElement(FCore->Doc), codePage);
  xmlChar* memory = nullptr;
  int size = 0;
  TErrorCapture capture;
  xml_detail::TCaptureScope scope(capture);
  // Format 1 indents the output; reports libxml2 makes while writing go into capture rather than
  // to the default handlers, and only a null buffer raises.
  xmlDocDumpFormatMemoryEnc(FCore->Doc, &memory, &size, encoding.c_str(), 1);
  if (!memory) throw EXmlError(Format("Документ XML не удалось записать в кодировке \"%s\"", {encoding}));
  std::vector<uint8_t> bytes(memory, memory + size);
  xmlFree(memory);
  return bytes;
}

std::string TXmlDocument::XML() const {
  std::vector<uint8_t> bytes = SaveToBytes("UTF-8");
  // UTF-8 bytes taken as a std::string without conversion.
  return std::string(bytes.begin(), bytes.end());
}

void TXmlDocument::SaveToStream(TStream& aStream, std::string_view anEncoding) const {
  std::vector<uint8_t> bytes = SaveToBytes(anEncoding);
  aStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TXmlDocument::SaveToFile(const std::string& aFileName, std::string_view anEncoding) const {
  std::vector<uint8_t> bytes = SaveToBytes(anEncoding);
  // The file is created only once the bytes are ready, so a failed conversion leaves an existing
  // file untouched.
  TFileStream file(aFileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
