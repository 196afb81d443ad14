#include "KorvanLib/Model/KorvanIDConvertors.h"

#include "platform/text/CodePages.h"

namespace {

TKorvanID WithConvertedID(const TKorvanID& anID, const std::string& aConvertedText) {
  TKorvanID result = anID;
  result.ID = StrToBinId(aConvertedText);
  return result;
}

} // namespace

TRef<IKorvanIDConvertor> TKorvanIDConvertor::Ensure(IKorvanIDConvertor* aConvertor) {
  if (aConvertor) return TRef<IKorvanIDConvertor>(aConvertor);
  return Null();
}

TRef<IKorvanIDConvertor> TKorvanIDConvertor::Null() { return MakeRef<TNullIDConvertor>(); }

TKorvanID TKorvanIDConvertor::KorvanIDToGlobalID(const TKorvanID& anID, IKorvanIDConvertor* aConvertor) {
  return WithConvertedID(anID, Ensure(aConvertor)->ToGlobalID(anID.ID.ToString()));
}

TKorvanID TKorvanIDConvertor::KorvanIDToLocalID(const TKorvanID& anID, IKorvanIDConvertor* aConvertor) {
  return WithConvertedID(anID, Ensure(aConvertor)->ToLocalID(anID.ID.ToString()));
}

std::string TNullIDConvertor::ToLocalID(std::string_view aGlobalID) {
  return Utf8Length(aGlobalID) == 12 ? std::string(aGlobalID) : std::string();
}
