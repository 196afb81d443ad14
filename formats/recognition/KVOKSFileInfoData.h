#pragma once
// Header reader of the extract about a capital construction, schema version 03.

#include "formats/recognition/TalmirFileInfoData.h"

// Family of the capital-construction extract headers.
class TKVOKSFileInfoData : public TTalmirFileInfoData {};

// The object's number and creation date, its coordinate system and the certification document.
class TKVOKSFile3InfoData : public TKVOKSFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override;
};
