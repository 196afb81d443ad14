#include "KorvanLib/Model/KorvanIDConvertors.h"

#include <charconv>
#include <cstdint>

#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/text/CodePages.h"

namespace {

// The length of a GUID text in braces, the id space part of a global id text.
constexpr size_t kSpaceTextLength = 38;

// A GUID text in braces followed by a decimal number of 32 bits (signed or not).
bool TryParseGlobalId(std::string_view aText, TGUID& aSpace, uint32_t& aNumber) {
  if (aText.size() <= kSpaceTextLength || !TGUIDEx::IsGuidString(aText.substr(0, kSpaceTextLength)) ||
      !TGUIDEx::TryParseGUID(aText.substr(0, kSpaceTextLength), aSpace) || TGUIDEx::IsEmptyGUID(aSpace))
    return false;
  const std::string_view digits = aText.substr(kSpaceTextLength);
  int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  if (number < INT32_MIN || number > static_cast<int64_t>(UINT32_MAX)) return false;
  aNumber = static_cast<uint32_t>(number);
  return true;
}

// anID with the convertor's answer in place of its id. A local answer is the ID. A global answer is held
// in the global form when its number is not 0 (which would read as no id); any other answer raises
// "Invalid identifier: [...]".
TKorvanID WithAnswer(const TKorvanID& anID, const std::string& anAnswer) {
  TKorvanID result = anID;
  result.GlobalSpace = TGUID();
  TBinId local;
  if (TryStrToBinId(anAnswer, local)) {
    result.ID = local;
    return result;
  }
  if (TKorvanIDConvertor::TryHoldGlobalID(anAnswer, result)) return result;
  result.ID = StrToBinId(anAnswer);
  return result;
}

} // namespace

TRef<IKorvanIDConvertor> TKorvanIDConvertor::Ensure(IKorvanIDConvertor* aConvertor) {
  if (aConvertor) return TRef<IKorvanIDConvertor>(aConvertor);
  return Null();
}

TRef<IKorvanIDConvertor> TKorvanIDConvertor::Null() { return MakeRef<TNullIDConvertor>(); }

std::string TKorvanIDConvertor::IDText(const TKorvanID& anID) {
  if (!anID.HoldsGlobalID()) return anID.ID.ToString();
  return TGUIDEx::ToString(anID.GlobalSpace) + std::to_string(static_cast<int32_t>(anID.ID.Number));
}

bool TKorvanIDConvertor::TryHoldGlobalID(std::string_view aText, TKorvanID& anID) {
  TGUID space;
  uint32_t number = 0;
  if (!TryParseGlobalId(aText, space, number) || number == 0) return false;
  anID.GlobalSpace = space;
  anID.ID = TBinId{0, number};
  return true;
}

TKorvanID TKorvanIDConvertor::KorvanIDToGlobalID(const TKorvanID& anID, IKorvanIDConvertor* aConvertor) {
  return WithAnswer(anID, Ensure(aConvertor)->ToGlobalID(IDText(anID)));
}

TKorvanID TKorvanIDConvertor::KorvanIDToLocalID(const TKorvanID& anID, IKorvanIDConvertor* aConvertor) {
  return WithAnswer(anID, Ensure(aConvertor)->ToLocalID(IDText(anID)));
}

std::string TNullIDConvertor::ToLocalID(std::string_view aGlobalID) {
  return Utf8Length(aGlobalID) == 12 ? std::string(aGlobalID) : std::string();
}
