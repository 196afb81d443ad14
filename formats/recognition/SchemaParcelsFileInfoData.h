#pragma once
// Header reader of the schema of parcels on the cadastral plan, version 01.

#include "formats/recognition/TalmirFileInfoData.h"

// Family of the schema-of-parcels headers.
class TSchemaParcelsFileInfoData : public TTalmirFileInfoData {};

// The schema's document, the block of its first new parcel and its coordinate system.
class TSchemaParcelsFile01InfoData : public TSchemaParcelsFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override;
};
