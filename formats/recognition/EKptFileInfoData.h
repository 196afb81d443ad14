#pragma once
// Header readers of the unified-register extracts: the cadastral plan of a territory, and the extracts
// about property and of base parameters of a land plot, a building or a construction (version 01).

#include <string_view>

#include "formats/recognition/TalmirFileInfoData.h"

// Family of the unified-register extract headers.
class TEKptFileInfoData : public TTalmirFileInfoData {
protected:
  // The statement's date and registration number, and the cadastral number of the object below
  // aRecord, in an extract whose document element is aRoot.
  void LoadExtract(TXMLSeqParser& aXmlSeqParser, std::string_view aRoot, std::string_view aRecord);
};

class TEKptFile01InfoData : public TEKptFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override;
};

class TEvonsFile01InfoData : public TEKptFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override {
    LoadExtract(aXmlSeqParser, "extract_about_property_construction", "construction_record");
  }
};

class TEvonzFile01InfoData : public TEKptFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override {
    LoadExtract(aXmlSeqParser, "extract_about_property_build", "build_record");
  }
};

class TEvonzuFile01InfoData : public TEKptFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override {
    LoadExtract(aXmlSeqParser, "extract_about_property_land", "land_record");
  }
};

class TEvohsFile01InfoData : public TEKptFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override {
    LoadExtract(aXmlSeqParser, "extract_base_params_construction", "construction_record");
  }
};

class TEvohzFile01InfoData : public TEKptFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override {
    LoadExtract(aXmlSeqParser, "extract_base_params_build", "build_record");
  }
};

class TEvohzuFile01InfoData : public TEKptFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override {
    LoadExtract(aXmlSeqParser, "extract_base_params_land", "land_record");
  }
};
