#pragma once
// Header readers of the cadastral extract about a land plot, schema versions 05, 06 and 07.

#include "formats/recognition/TalmirFileInfoData.h"

// Family of the land-plot extract headers: the plot's number and creation date, the certification
// document and the coordinate system.
class TKvzuFileInfoData : public TTalmirFileInfoData {
protected:
  // Versions 06 and 07.
  void LoadKvzu07(TXMLSeqParser& aXmlSeqParser) {
    LoadParcelExtract(aXmlSeqParser, "/KVZU", "/KVZU/Parcels/Parcel");
  }
};

class TKvzuFile7InfoData : public TKvzuFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override { LoadKvzu07(aXmlSeqParser); }
};

class TKvzuFile6InfoData : public TKvzuFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override { LoadKvzu07(aXmlSeqParser); }
};

class TKvzuFile5InfoData : public TKvzuFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override;
};
