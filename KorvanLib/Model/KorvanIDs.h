#pragma once
// Identities of host objects (TKorvanID) and of semantic fields (TFieldID).

#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/BinIds.h"
#include "platform/rtl/RefObjects.h"
#include "platform/ole/Guid.h"

// Identity of a host object: its database id, GUID, name and a further identity text. Every id text is
// parsed strictly: empty or "NOID" is the null id, else exactly 12 hexadecimal digits; anything else
// raises "Invalid identifier: [...]".
struct TKorvanID {
  TBinId ID;
  TGUID Guid;
  std::string Name;
  std::string Identity;
  // The id space of a global id held in ID (its number, under id space 0); empty in every id but the
  // answers of TKorvanIDConvertor::KorvanIDToGlobalID, so no id text, GUID or name can pass for one.
  TGUID GlobalSpace;

  bool HoldsGlobalID() const;

  void Clear() { *this = TKorvanID(); }
  static TKorvanID Empty() { return TKorvanID(); }
  bool IsEmpty() const;

  // Each form clears the id first, so a malformed text leaves it empty.
  void Assign(std::string_view anIDText);
  void Assign(const TBinId& anID);
  void Assign(std::string_view anIDText, std::string_view aName);
  void Assign(std::string_view anIDText, std::string_view aName, const TGUID& aGuid, std::string_view anIdentity);
  // An unparsable GUID text gives the empty GUID.
  void Assign(std::string_view anIDText, std::string_view aName, std::string_view aGuidText,
              std::string_view anIdentity);

  // Decides by the other id's fields: its ID when set (with the id space of a held global id); else both
  // GUIDs when both are set; else its Name; else its Identity (texts case-sensitive); else both IDs null.
  // Not symmetric.
  bool IsEqualID(const TKorvanID& anOther) const;

  // Raises unless anIDText is a valid local id text.
  static void NeedLocalID(std::string_view anIDText);
  static TKorvanID CreateFrom(std::string_view anIDText, std::string_view aName);
  static TKorvanID CreateFromID(std::string_view anIDText);
  static TKorvanID CreateFromName(std::string_view aName);
};
using TKorvanIDDynArray = std::vector<TKorvanID>;

// Identity of a semantic field: its database name and display caption.
struct TFieldID {
  std::string Name;
  std::string Caption;

  void Assign(std::string_view aName, std::string_view aCaption);
  void Clear() { *this = TFieldID(); }
  static TFieldID CreateFromCaption(std::string_view aCaption);
  const std::string& NameOrCaption() const { return Name.empty() ? Caption : Name; }
  // Equal names when both have one, else equal captions when both have one (ignoring case); else False.
  bool IsEqualID(const TFieldID& anOther) const;
};
using TFieldIDDynArray = std::vector<TFieldID>;

// Turns a field name into the field's identity in some table.
class IFieldNameToIDConverter : public virtual IInterface {
public:
  virtual TFieldID GetFieldID(std::string_view aFieldName) = 0;
};
