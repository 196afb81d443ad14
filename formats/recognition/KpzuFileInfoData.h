#pragma once
// Header reader of the passport extract about a land plot, schema version 06.

#include "formats/recognition/TalmirFileInfoData.h"

// Family of the passport extract headers.
class TKpzuFileInfoData : public TTalmirFileInfoData {};

// The land-plot extract's reader with the passport's root and its single plot.
class TKpzuFile6InfoData : public TKpzuFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override {
    LoadParcelExtract(aXmlSeqParser, "/KPZU", "/KPZU/Parcel");
  }
};
