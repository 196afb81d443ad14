#pragma once
// Header reader of the list for rating, schema versions 05, 05.1 and 05.2.

#include "formats/recognition/TalmirFileInfoData.h"

// Family of the list-for-rating headers.
class TListForRatingFileData : public TTalmirFileInfoData {};

// The list's formation date and identifier; a list is about no single object.
class TListForRatingFile05InfoData : public TListForRatingFileData {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) override;
};
