/*
 * Reads the schema of parcels' header: its document's number and date, its first new parcel's
 * block and its first coordinate system's name.
 */
#include "formats/recognition/SchemaParcelsFileInfoData.h"

#include "platform/xml/XmlSeqParser.h"

void TSchemaParcelsFile01InfoData::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  ReadCertification(ReadPathNode(aXmlSeqParser, "/SchemaParcels/Document"), "Number", "Date");
  if (TXMLNodeRef parcel = ReadPathNode(aXmlSeqParser, "/SchemaParcels/NewParcels/NewParcel"))
    FCadastralNumber = ReadChildText(parcel, "CadastralBlock");
  if (TXMLNodeRef coordSystems = ReadPathNode(aXmlSeqParser, "/SchemaParcels/Coord_Systems"))
    FCoordSystem = ReadChildAttribute(coordSystems, "Coord_System", "Name");
}
