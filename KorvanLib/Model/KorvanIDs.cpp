/*
 * Builds, compares and tests object identities. Every Assign form starts from Clear, and the
 * longer forms call the shorter ones, so the id text is parsed before the name, GUID and identity
 * are set.
 */
#include "KorvanLib/Model/KorvanIDs.h"

#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/rtl/TextCase.h"

bool TKorvanID::HoldsGlobalID() const { return !TGUIDEx::IsEmptyGUID(GlobalSpace); }

bool TKorvanID::IsEmpty() const {
  // GlobalSpace is not checked, so only ID, Guid, Name and Identity decide emptiness.
  return ID.IsEmpty() && TGUIDEx::IsEmptyGUID(Guid) && Name.empty() && Identity.empty();
}

void TKorvanID::Assign(std::string_view anIDText) {
  Clear();
  // If StrToBinId raises, Clear has already run, so the id is left fully empty rather than partly
  // assigned.
  ID = StrToBinId(anIDText);
}

void TKorvanID::Assign(const TBinId& anID) {
  Clear();
  ID = anID;
}

void TKorvanID::Assign(std::string_view anIDText, std::string_view aName) {
  Assign(anIDText);
  Name = aName;
}

void TKorvanID::Assign(std::string_view anIDText, std::string_view aName, const TGUID& aGuid,
                       std::string_view anIdentity) {
  Assign(anIDText, aName);
  Guid = aGuid;
  Identity = anIdentity;
}

void TKorvanID::Assign(std::string_view anIDText, std::string_view aName, std::string_view aGuidText,
                       std::string_view anIdentity) {
  Assign(anIDText, aName, TGUIDEx::FromString(aGuidText), anIdentity);
}

bool TKorvanID::IsEqualID(const TKorvanID& anOther) const {
  // For example, this id with ID X and Name "A" equals another with no ID and Name "A", because
  // the names decide. With the two swapped, the IDs decide and they differ.
  if (!anOther.ID.IsEmpty()) return ID == anOther.ID && GlobalSpace == anOther.GlobalSpace;
  if (!TGUIDEx::IsEmptyGUID(anOther.Guid) && !TGUIDEx::IsEmptyGUID(Guid)) return Guid == anOther.Guid;
  if (!anOther.Name.empty()) return Name == anOther.Name;
  if (!anOther.Identity.empty()) return Identity == anOther.Identity;
  return ID.IsEmpty();
}

// Parses only so that a malformed text raises; the result is dropped.
void TKorvanID::NeedLocalID(std::string_view anIDText) { StrToBinId(anIDText); }

TKorvanID TKorvanID::CreateFrom(std::string_view anIDText, std::string_view aName) {
  TKorvanID result;
  result.Assign(anIDText, aName);
  return result;
}

TKorvanID TKorvanID::CreateFromID(std::string_view anIDText) {
  TKorvanID result;
  result.Assign(anIDText);
  return result;
}

TKorvanID TKorvanID::CreateFromName(std::string_view aName) {
  TKorvanID result;
  // Sets only the name, so no id text is parsed and nothing can raise.
  result.Name = aName;
  return result;
}

void TFieldID::Assign(std::string_view aName, std::string_view aCaption) {
  Name = aName;
  Caption = aCaption;
}

TFieldID TFieldID::CreateFromCaption(std::string_view aCaption) {
  TFieldID result;
  result.Caption = aCaption;
  return result;
}

bool TFieldID::IsEqualID(const TFieldID& anOther) const {
  if (!Name.empty() && !anOther.Name.empty()) return SameText(Name, anOther.Name);
  if (!Caption.empty() && !anOther.Caption.empty()) return SameText(Caption, anOther.Caption);
  return false;
}
