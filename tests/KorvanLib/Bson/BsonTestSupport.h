#pragma once
// Helpers of the BSON serializer tests.

#include <string>
#include <string_view>

#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "Libraries/QelLib/serial/BSON.h"

// Round trip through bytes, so that the documents are real BSON.
inline TRef<IBSONObject> Reload(const TRef<IBSONObject>& aDoc) {
  return TBSON::BSONObjectFromBytes(TBSON::BSONObjectToBytes(aDoc));
}

// Global ids are "G" followed by the local text; another text has no local id.
class TPrefixConvertor : public TRefObject, public IKorvanIDConvertor {
public:
  std::string ToGlobalID(std::string_view aLocalID) override { return "G" + std::string(aLocalID); }
  std::string ToLocalID(std::string_view aGlobalID) override {
    return aGlobalID.starts_with("G") ? std::string(aGlobalID.substr(1)) : std::string();
  }
};
