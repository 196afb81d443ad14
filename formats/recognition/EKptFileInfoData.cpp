/*
 * Reads unified-register extract headers along fixed element paths: the statement's registration
 * number and formation date, then a cadastral number.
 */
#include "formats/recognition/EKptFileInfoData.h"

#include "platform/xml/XmlSeqParser.h"

void TEKptFileInfoData::LoadExtract(TXMLSeqParser& aXmlSeqParser, std::string_view aRoot,
                                    std::string_view aRecord) {
  std::string root = "/" + std::string(aRoot);
  ReadCertification(ReadPathNode(aXmlSeqParser, root + "/details_statement/group_top_requisites"),
                    "registration_number", "date_formation");
  // The cadastral number stays unset when the record holds no object common data.
  if (TXMLNodeRef commonData =
          ReadPathNode(aXmlSeqParser, root + "/" + std::string(aRecord) + "/object/common_data"))
    FCadastralNumber = ReadChildText(commonData, "cad_number");
}

void TEKptFile01InfoData::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  const std::string requisites = "/extract_cadastral_plan_territory/details_statement/group_top_requisites";
  FCertificationDocDate = ReadPathText(aXmlSeqParser, requisites + "/date_formation");
  FCertificationDocNumber = ReadPathText(aXmlSeqParser, requisites + "/registration_number");
  // The plan takes its cadastral number from the cadastral block rather than from an object
  // record.
  FCadastralNumber = ReadPathText(
      aXmlSeqParser, "/extract_cadastral_plan_territory/cadastral_blocks/cadastral_block/cadastral_number");
}
