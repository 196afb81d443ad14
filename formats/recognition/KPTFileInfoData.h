#pragma once
// Header readers of the cadastral plan of a territory, schema versions 05 to 10.

#include "formats/recognition/TalmirFileInfoData.h"

// Family of the plan headers: the first cadastral block's number and coordinate system, and the
// certification document.
class TKPTFileInfoData : public TTalmirFileInfoData {
protected:
  // Versions 10 and 09: namespaced coordinate-system and certification elements.
  void LoadKpt10(TXMLSeqParser& aXmlSeqParser);
  // Versions 07, 06 and 05: the block below region and district; 05 has no coordinate system.
  void LoadKpt07(TXMLSeqParser& aXmlSeqParser, bool aHasCoordSystem);
};

class TKPTFile10InfoData : public TKPTFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override { LoadKpt10(aXmlSeqParser); }
};

class TKPTFile9InfoData : public TKPTFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override { LoadKpt10(aXmlSeqParser); }
};

class TKPTFile8InfoData : public TKPTFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override;
};

class TKPTFile7InfoData : public TKPTFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override { LoadKpt07(aXmlSeqParser, true); }
};

class TKPTFile6InfoData : public TKPTFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override { LoadKpt07(aXmlSeqParser, true); }
};

class TKPTFile5InfoData : public TKPTFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override { LoadKpt07(aXmlSeqParser, false); }
};
