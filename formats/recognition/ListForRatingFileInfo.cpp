/*
 * Reads a list for rating's formation date and GUID into the certification date and number.
 */
#include "formats/recognition/ListForRatingFileInfo.h"

#include "platform/xml/XmlSeqParser.h"

void TListForRatingFile05InfoData::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  TXMLNodeRef info = ReadPathHeader(aXmlSeqParser, "/ListForRating/ListInfo");
  if (!info) return;
  // These fields are cleared, not left over from an earlier read, and only when ListInfo is found.
  FCadastralNumber.clear();
  FDataCreated.clear();
  FCertificationDocDate = info->GetAttribute("DateForm");
  FCertificationDocNumber = info->GetAttribute("GUID");
  FCoordSystem.clear();
}
