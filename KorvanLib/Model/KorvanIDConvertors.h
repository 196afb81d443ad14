#pragma once
// Translation of id texts between the local form of one database and a global form, and generation of
// new ids: the interfaces, their abstract bases and the stand-ins used when no database is at hand.

#include <string>
#include <string_view>

#include "KorvanLib/Model/KorvanIDs.h"
#include "platform/rtl/RefObjects.h"
#include "platform/ole/Guid.h"

// {F670A8ED-B2A2-4755-B931-0A7B53EDA9CD}
inline constexpr TGUID IID_IKorvanIDConvertor = {0xF670A8ED, 0xB2A2, 0x4755, {0xB9, 0x31, 0x0A, 0x7B, 0x53, 0xED, 0xA9, 0xCD}};
// {C605DCF8-AC5F-4592-AA19-02183E87940A}
inline constexpr TGUID IID_IKorvanIDGenerator = {0xC605DCF8, 0xAC5F, 0x4592, {0xAA, 0x19, 0x02, 0x18, 0x3E, 0x87, 0x94, 0x0A}};

class IKorvanIDConvertor : public virtual IInterface {
public:
  virtual std::string ToGlobalID(std::string_view aLocalID) = 0;
  virtual std::string ToLocalID(std::string_view aGlobalID) = 0;
};

class IKorvanIDGenerator : public virtual IInterface {
public:
  // The text of a new object id.
  virtual std::string NewID() = 0;
};

// Base of the id convertors; database-backed ones implement the two translations.
class TKorvanIDConvertor : public TRefObject, public IKorvanIDConvertor {
public:
  // aConvertor itself, or a new null convertor when none is given.
  static TRef<IKorvanIDConvertor> Ensure(IKorvanIDConvertor* aConvertor);
  static TRef<IKorvanIDConvertor> Null();
  // A copy of anID whose id is replaced by the convertor's answer for IDText(anID); the other fields are
  // copied. A local answer (strictly parsed; the empty one is the null id) becomes ID. A global answer
  // (an id space GUID in braces and a decimal number other than 0) is held in the global form
  // (TryHoldGlobalID), so the way back asks the convertor for the global text again. Any other answer
  // raises "Invalid identifier: [...]".
  static TKorvanID KorvanIDToGlobalID(const TKorvanID& anID, IKorvanIDConvertor* aConvertor = nullptr);
  static TKorvanID KorvanIDToLocalID(const TKorvanID& anID, IKorvanIDConvertor* aConvertor = nullptr);
  // The text of anID's id that a convertor is handed: the global id text of a held global id (the
  // number in signed decimal, as databases write it), else the local id text.
  static std::string IDText(const TKorvanID& anID);
  // Holds the global id text aText in anID: its number in ID under id space 0 and its id space in
  // GlobalSpace. False, and anID unchanged, for any other text and for the number 0.
  static bool TryHoldGlobalID(std::string_view aText, TKorvanID& anID);
};

// Stands in when no database is at hand: global ids pass unchanged; only a 12-character text is
// taken as a local id.
class TNullIDConvertor : public TKorvanIDConvertor {
public:
  std::string ToGlobalID(std::string_view aLocalID) override { return std::string(aLocalID); }
  std::string ToLocalID(std::string_view aGlobalID) override;
};

// Hands out no ids (the empty text); database generators override NewID.
class TNoIDGenerator : public TRefObject, public IKorvanIDGenerator {
public:
  std::string NewID() override { return std::string(); }
};
