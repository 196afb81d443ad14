#include "formats/recognition/KPTFileInfoData.h"

#include "formats/core/NameSpaces.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

const char* const kKpt07Block = "/Region_Cadastr/Package/Federal/Cadastral_Regions/Cadastral_Region/"
                                "Cadastral_Districts/Cadastral_District/Cadastral_Blocks/Cadastral_Block";
const char* const kOldCertification = "/Region_Cadastr/Package/Certification_Doc";
// Version 05 plans name no coordinate system.
const char* const kKpt05CoordSystem = "Без системы координат (05 версия)";

// How much of the file's end is searched for the certification document that follows all blocks.
constexpr size_t kTailBytes = 64 * 1024;

void AppendEscaped(std::string& aText, std::string_view aValue) {
  for (char c : aValue) {
    switch (c) {
    case '&': aText += "&amp;"; break;
    case '<': aText += "&lt;"; break;
    case '"': aText += "&quot;"; break;
    default: aText += c;
    }
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The document element's last child named aName, taken from the end of the file and read with the
// declarations of the document element aRoot; nil when the end of the file does not hold it whole,
// right before the document's end tag. anAbsent tells that the file ends with the element aPrevious
// instead, which nothing follows, so that no pass would find the element either.
TXMLNodeRef ReadTailElement(TXMLSeqParser& aParser, const TXMLNode& aRoot, std::string_view aName,
                            std::string_view aPrevious, bool& anAbsent) {
  anAbsent = false;
  const std::string tail = aParser.ReadSourceTail(kTailBytes);
  const std::string rootName(aRoot.NodeName());
  const std::string rootEnd = "</" + rootName + ">";
  const std::string elementEnd = "</" + std::string(aName) + ">";
  size_t end = tail.size();
  while (end > 0 && IsBlank(tail[end - 1])) --end;
  if (end < rootEnd.size() || tail.compare(end - rootEnd.size(), rootEnd.size(), rootEnd) != 0) return {};
  end -= rootEnd.size();
  while (end > 0 && IsBlank(tail[end - 1])) --end;
  const std::string previousEnd = "</" + std::string(aPrevious) + ">";
  if (end >= previousEnd.size() &&
      tail.compare(end - previousEnd.size(), previousEnd.size(), previousEnd) == 0) {
    anAbsent = true;
    return {};
  }
  if (end < elementEnd.size() || tail.compare(end - elementEnd.size(), elementEnd.size(), elementEnd) != 0)
    return {};
  const std::string start = "<" + std::string(aName);
  size_t from = tail.rfind(start, end);
  while (from != std::string::npos) {
    const char next = from + start.size() < end ? tail[from + start.size()] : '\0';
    if (next == '>' || IsBlank(next)) break;
    from = from == 0 ? std::string::npos : tail.rfind(start, from - 1);
  }
  if (from == std::string::npos) return {};

  std::string document;
  const std::string encoding = aParser.SourceEncoding();
  if (!encoding.empty()) document = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
  document += "<" + rootName;
  for (const TXMLAttribute& attribute : aRoot.Attributes()) {
    document += ' ';
    document += attribute.Name;
    document += "=\"";
    AppendEscaped(document, attribute.Value);
    document += '"';
  }
  document += '>';
  document.append(tail, from, end - from);
  document += rootEnd;

  TMemoryStream stream;
  stream.WriteBuffer(document.data(), static_cast<int64_t>(document.size()));
  TXMLSeqParser parser;
  parser.ReaderSettings().RaiseParseErrors = false;
  parser.InitStream(stream);
  TXMLNodeRef root;
  TXMLNodeRef node;
  TXMLNodeRef rest;
  if (!parser.ReadNextChildElementHeader(root) || !parser.ReadNextChildNode(node)) return {};
  if (parser.ReadNextChildNode(rest) || parser.LastError().Occurred || node->NodeName() != aName) return {};
  return node;
}

} // namespace

void TKPTFileInfoData::LoadKpt10(TXMLSeqParser& aXmlSeqParser) {
  // The document element is kept: the certification document is looked for at the file's end with its
  // declarations, so that the header is read without a pass over every block; the pass is the fallback.
  TXMLNodeRef root;
  if (aXmlSeqParser.ReadNextChildElementHeader(root)) NameSpace()->LoadFromXml(root);
  const TNameSpace& ns = *NameSpace();
  if (TXMLNodeRef block = ReadPathHeader(aXmlSeqParser, "/KPT/CadastralBlocks/CadastralBlock"))
    FCadastralNumber = block->GetAttribute("CadastralNumber");
  std::string coordPath =
      "/KPT/CadastralBlocks/CadastralBlock/CoordSystems/" + ns.FEntitySpatialNS + ":CoordSystem";
  if (TXMLNodeRef coordSystem = ReadPathHeader(aXmlSeqParser, coordPath))
    FCoordSystem = coordSystem->GetAttribute("Name");
  TXMLNodeRef certification;
  bool absent = false;
  if (root && root->NodeName() == "KPT")
    certification = ReadTailElement(aXmlSeqParser, *root, "CertificationDoc", "CadastralBlocks", absent);
  if (!certification && !absent) certification = ReadPathNode(aXmlSeqParser, "/KPT/CertificationDoc");
  ReadCertification(certification.Get(), ns.FCertificationDocNS + ":Number",
                    ns.FCertificationDocNS + ":Date");
}

void TKPTFileInfoData::LoadKpt07(TXMLSeqParser& aXmlSeqParser, bool aHasCoordSystem) {
  ReadRootNamespaces(aXmlSeqParser);
  if (TXMLNodeRef block = ReadPathHeader(aXmlSeqParser, kKpt07Block))
    FCadastralNumber = block->GetAttribute("CadastralNumber");
  if (!aHasCoordSystem) {
    FCoordSystem = kKpt05CoordSystem;
  } else if (TXMLNodeRef coordSystem =
                 ReadPathHeader(aXmlSeqParser, std::string(kKpt07Block) + "/Coord_System")) {
    FCoordSystem = coordSystem->GetAttribute("Name");
  }
  ReadCertification(ReadPathNode(aXmlSeqParser, kOldCertification), "Number", "Date");
}

void TKPTFile8InfoData::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  ReadRootNamespaces(aXmlSeqParser);
  const char* const block = "/Region_Cadastr/Package/Cadastral_Blocks/Cadastral_Block";
  if (TXMLNodeRef header = ReadPathHeader(aXmlSeqParser, block))
    FCadastralNumber = header->GetAttribute("CadastralNumber");
  if (TXMLNodeRef coordSystem = ReadPathHeader(aXmlSeqParser, std::string(block) + "/Coord_System"))
    FCoordSystem = coordSystem->GetAttribute("Name");
  ReadCertification(ReadPathNode(aXmlSeqParser, kOldCertification), "Number", "Date");
}
