/*
 * Reads values out of agency XML headers in two ways: from a node already built, by taking the
 * text or attribute of a selected child and, where asked, trying the name again with its first
 * letter upper-cased, and from the sequential parser, which is first moved to a path and then
 * reads the next header or node. LoadParcelExtract chains these into one pass. Each step moves the
 * parser on, so the steps run in document order: namespaces, the plot header, CertificationDoc,
 * then CoordSystems.
 */
#include "formats/recognition/TalmirFileInfoData.h"

#include "formats/core/NameSpaces.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlSeqParser.h"

std::string ReadChildText(const TXMLNode* aNode, std::string_view aPath, std::string_view aDefault) {
  // A nil aNode selects nothing, so aDefault comes back.
  const TXMLNode* child = aNode ? aNode->SelectNode(aPath) : nullptr;
  return child ? child->Text() : std::string(aDefault);
}

std::string ReadChildTextAnyCase(const TXMLNode* aNode, std::string_view aPath, bool aRetry,
                                 std::string_view aDefault) {
  std::string text = ReadChildText(aNode, aPath, aDefault);
  // The retry happens only on an empty result. With a non-empty aDefault a missed path already
  // returns aDefault, so the capitalised path is never tried.
  if (aRetry && text.empty()) text = ReadChildText(aNode, CapitalizeFirst(aPath), aDefault);
  return text;
}

namespace {

std::string AttributeOrChildText(const TXMLNode* aNode, std::string_view aName) {
  // An attribute that is present wins even when its value is empty. ReadValue then moves on to the
  // capitalised name.
  if (const TXMLAttribute* attribute = aNode->FindAttribute(aName)) return std::string(attribute->Value);
  return ReadChildText(aNode, aName);
}

} // namespace

std::string ReadValue(const TXMLNode* aNode, std::string_view aName) {
  // Checked here because AttributeOrChildText dereferences aNode without a check.
  if (!aNode) return std::string();
  std::string value = AttributeOrChildText(aNode, aName);
  // For "area" the order is: attribute area, child area, attribute Area, child Area.
  if (value.empty()) value = AttributeOrChildText(aNode, CapitalizeFirst(aName));
  return value;
}

std::string ReadChildAttribute(const TXMLNode* aNode, std::string_view aPath, std::string_view anAttributeName) {
  const TXMLNode* child = aNode ? aNode->SelectNode(aPath) : nullptr;
  return child ? child->GetAttribute(anAttributeName) : std::string();
}

std::string ReadHeaderAttribute(TXMLSeqParser& aParser, std::string_view anAttributeName) {
  TXMLNodeRef header;
  // The header is consumed whether or not it carries the attribute.
  return aParser.ReadNextChildElementHeader(header) ? header->GetAttribute(anAttributeName) : std::string();
}

std::string ReadPathText(TXMLSeqParser& aParser, std::string_view aPath, std::string_view aDefault) {
  // When GoToPath fails, no node is read and aDefault is returned.
  return aParser.GoToPath(aPath) ? ReadNextNodeText(aParser, aDefault) : std::string(aDefault);
}

std::string ReadNextNodeText(TXMLSeqParser& aParser, std::string_view aDefault) {
  TXMLNodeRef node;
  return aParser.ReadNextChildNode(node) ? node->Text() : std::string(aDefault);
}

std::string CapitalizeFirst(std::string_view aText) {
  // The first character may span several bytes, so the tail is cut at first.size() bytes. For
  // "élan" that is 2 bytes, giving "Élan".
  std::string_view first = Utf8Left(aText, 1);
  return UpperCase(first) + std::string(aText.substr(first.size()));
}

TXMLNodeRef TTalmirFileInfoData::ReadPathHeader(TXMLSeqParser& aParser, std::string_view aPath) {
  TXMLNodeRef header;
  // Nil when the path is missing or no header follows it.
  if (aParser.GoToPath(aPath)) aParser.ReadNextChildElementHeader(header);
  return header;
}

TXMLNodeRef TTalmirFileInfoData::ReadPathNode(TXMLSeqParser& aParser, std::string_view aPath) {
  TXMLNodeRef node;
  if (aParser.GoToPath(aPath)) aParser.ReadNextChildNode(node);
  return node;
}

void TTalmirFileInfoData::ReadCertification(const TXMLNode* aNode, std::string_view aNumberPath,
                                            std::string_view aDatePath) {
  // With a nil node the fields keep their earlier values.
  if (!aNode) return;
  FCertificationDocNumber = ReadChildText(aNode, aNumberPath);
  FCertificationDocDate = ReadChildText(aNode, aDatePath);
}

void TTalmirFileInfoData::LoadParcelExtract(TXMLSeqParser& aParser, std::string_view aRoot,
                                            std::string_view aParcelPath) {
  // The namespace prefixes that ns supplies for the paths below are read first.
  ReadRootNamespaces(aParser);
  const TNameSpace& ns = *NameSpace();
  // With no plot header, the cadastral number and creation date keep their earlier values.
  if (TXMLNodeRef parcel = ReadPathHeader(aParser, aParcelPath)) {
    FCadastralNumber = parcel->GetAttribute("CadastralNumber");
    FDataCreated = parcel->GetAttribute("DateCreatedDoc");
  }
  std::string root(aRoot);
  // The children are prefixed with the certification namespace, so a prefix "cer" gives
  // "cer:Number" and "cer:Date".
  ReadCertification(ReadPathNode(aParser, root + "/CertificationDoc"), ns.FCertificationDocNS + ":Number",
                    ns.FCertificationDocNS + ":Date");
  // The system's name comes from the Name attribute of the namespaced CoordSystem child.
  if (TXMLNodeRef coordSystems = ReadPathNode(aParser, root + "/CoordSystems"))
    FCoordSystem = ReadChildAttribute(coordSystems, ns.FEntitySpatialNS + ":CoordSystem", "Name");
}
