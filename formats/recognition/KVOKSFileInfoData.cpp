/*
 * Reads a capital-construction extract's header: the Realty element's number and creation date,
 * the coordinate system's name, and the certification document's number and date. Each field is
 * filled from the path that holds it.
 */
#include "formats/recognition/KVOKSFileInfoData.h"

#include "formats/core/NameSpaces.h"
#include "platform/xml/XmlSeqParser.h"

void TKVOKSFile3InfoData::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  // The root namespaces are read first, because the coordinate-system and certification element
  // names carry the prefixes that NameSpace() then gives.
  ReadRootNamespaces(aXmlSeqParser);
  const TNameSpace& ns = *NameSpace();
  if (TXMLNodeRef realty = ReadPathHeader(aXmlSeqParser, "/KVOKS/Realty")) {
    FCadastralNumber = realty->GetAttribute("CadastralNumber");
    FDataCreated = realty->GetAttribute("DateCreated");
  }
  if (TXMLNodeRef coordSystem =
          ReadPathHeader(aXmlSeqParser, "/KVOKS/CoordSystems/" + ns.FEntitySpatialNS + ":CoordSystem"))
    FCoordSystem = coordSystem->GetAttribute("Name");
  ReadCertification(ReadPathNode(aXmlSeqParser, "/KVOKS/CertificationDoc"),
                    ns.FCertificationDocNS + ":Number", ns.FCertificationDocNS + ":Date");
}
