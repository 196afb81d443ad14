#include "formats/recognition/KPTFileInfoData.h"

#include "formats/core/NameSpaces.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

const char* const kKpt07Block = "/Region_Cadastr/Package/Federal/Cadastral_Regions/Cadastral_Region/"
                                "Cadastral_Districts/Cadastral_District/Cadastral_Blocks/Cadastral_Block";
const char* const kOldCertification = "/Region_Cadastr/Package/Certification_Doc";
// Version 05 plans name no coordinate system.
const char* const kKpt05CoordSystem = "Без системы координат (05 версия)";

} // namespace

void TKPTFileInfoData::LoadKpt10(TXMLSeqParser& aXmlSeqParser) {
  ReadRootNamespaces(aXmlSeqParser);
  const TNameSpace& ns = *NameSpace();
  if (TXMLNodeRef block = ReadPathHeader(aXmlSeqParser, "/KPT/CadastralBlocks/CadastralBlock"))
    FCadastralNumber = block->GetAttribute("CadastralNumber");
  std::string coordPath =
      "/KPT/CadastralBlocks/CadastralBlock/CoordSystems/" + ns.FEntitySpatialNS + ":CoordSystem";
  if (TXMLNodeRef coordSystem = ReadPathHeader(aXmlSeqParser, coordPath))
    FCoordSystem = coordSystem->GetAttribute("Name");
  ReadCertification(ReadPathNode(aXmlSeqParser, "/KPT/CertificationDoc"), ns.FCertificationDocNS + ":Number",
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
