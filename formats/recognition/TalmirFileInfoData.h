#pragma once
// Reading helpers every agency element class uses: texts and attributes of selected children, and the
// forward reads of the sequential parser that yield one text; the base of the file header readers.

#include <string>
#include <string_view>

#include "platform/rtl/RefObjects.h"
#include "platform/xml/XmlNodes.h"

class TXMLSeqParser;

// The Text of the node selected by aPath under aNode; aDefault when nothing is selected (or aNode is
// nil).
std::string ReadChildText(const TXMLNode* aNode, std::string_view aPath, std::string_view aDefault = {});
// ReadChildText; when aRetry is set and the result is empty, again with aPath's first character
// upper-cased.
std::string ReadChildTextAnyCase(const TXMLNode* aNode, std::string_view aPath, bool aRetry,
                                 std::string_view aDefault = {});
// The node's attribute aName when the node has it, else the text of its child aName; when that is
// empty, the same with aName's first character upper-cased.
std::string ReadValue(const TXMLNode* aNode, std::string_view aName);
// The attribute of the node selected by aPath; empty when nothing is selected or it is absent.
std::string ReadChildAttribute(const TXMLNode* aNode, std::string_view aPath, std::string_view anAttributeName);
// Reads the next element header and returns its attribute; empty when no header is read.
std::string ReadHeaderAttribute(TXMLSeqParser& aParser, std::string_view anAttributeName);
// ReadNextNodeText after GoToPath (aPath) succeeds; aDefault when it does not.
std::string ReadPathText(TXMLSeqParser& aParser, std::string_view aPath, std::string_view aDefault = {});
// The Text of the next child node; aDefault when none is read.
std::string ReadNextNodeText(TXMLSeqParser& aParser, std::string_view aDefault = {});
// A copy with the first character upper-cased (Unicode-aware); empty stays empty.
std::string CapitalizeFirst(std::string_view aText);

// Header of an agency file: what the file is about and the document that certifies it. One reader class
// per kind and schema version fills it in one forward pass over the file.
class TTalmirFileInfoData : public TRefObject {
public:
  std::string FCadastralNumber;
  std::string FCertificationDocNumber;
  std::string FCertificationDocDate;
  std::string FCoordSystem;
  std::string FDataCreated;

  // Reads the header; the parser stands at the start of the document. Missing data leaves fields empty.
  virtual void LoadFromXml(TXMLSeqParser& aXmlSeqParser) = 0;

protected:
  // The header of the element at aPath (the reader then stands inside it when it has content); nil
  // when the path is not found.
  static TXMLNodeRef ReadPathHeader(TXMLSeqParser& aParser, std::string_view aPath);
  // The element at aPath with its sub-tree; nil when the path is not found.
  static TXMLNodeRef ReadPathNode(TXMLSeqParser& aParser, std::string_view aPath);
  // Number and date of the certifying document from the children of aNode; nothing for nil.
  void ReadCertification(const TXMLNode* aNode, std::string_view aNumberPath, std::string_view aDatePath);
  // The steps the newer land-plot and passport extracts share: root namespaces, the plot's header at
  // aParcelPath, then the namespaced certification document and coordinate system below aRoot.
  void LoadParcelExtract(TXMLSeqParser& aParser, std::string_view aRoot, std::string_view aParcelPath);
};
