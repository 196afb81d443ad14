/*
 * Reads a version-05 land-plot extract's header: the first parcel's number and date, the
 * certification document's number and date, and the name of the first coordinate system.
 */
#include "formats/recognition/KvzuFileInfoData.h"

#include "platform/xml/XmlSeqParser.h"

void TKvzuFile5InfoData::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  const std::string rootPath = "/Region_Cadastr_Vidimus_KV";
  if (TXMLNodeRef parcel = ReadPathHeader(aXmlSeqParser, rootPath + "/Package/Parcels/Parcel")) {
    FCadastralNumber = parcel->GetAttribute("CadastralNumber");
    FDataCreated = parcel->GetAttribute("DateCreatedDoc");
    // DateCreatedDoc wins, and DateCreated is read only when it is empty, so a file with both
    // keeps DateCreatedDoc.
    if (FDataCreated.empty()) FDataCreated = parcel->GetAttribute("DateCreated");
  }
  ReadCertification(ReadPathNode(aXmlSeqParser, rootPath + "/Package/Certification_Doc"), "Number", "Date");
  if (TXMLNodeRef coordSystems = ReadPathNode(aXmlSeqParser, rootPath + "/Coord_Systems"))
    FCoordSystem = ReadChildAttribute(coordSystems, "Coord_System", "Name");
}
