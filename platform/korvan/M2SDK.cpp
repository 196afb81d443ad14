/*
 * Defines the interface identifiers declared in the SDK header and reads an add-on's class
 * identifier out of its packed attribute record, either as a GUID or as brace-enclosed text.
 */
#include "platform/korvan/M2SDK.h"

#include <cstring>

namespace {
// Builds an identifier that keeps every field of IID_IM2AddOn except D1, so the host-service
// identifiers below differ from it and from each other only in their first field.
constexpr TGUID M2Guid(uint32_t aD1) { return {aD1, 0x1878, 0x11D0, {0x9D, 0xF1, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}; }
} // namespace

const TGUID IID_IM2AddOn = {0xC8F844A1, 0x1878, 0x11D0, {0x9D, 0xF1, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const TGUID IID_IM2AddOnEx = {0xB496A82C, 0x321D, 0x4C85, {0xA5, 0x41, 0x9A, 0x6D, 0x7C, 0xDA, 0x6D, 0x5B}};
const TGUID IID_IM2AddOnManager = M2Guid(0xC8F84411);
const TGUID IID_IM2GISDatabase = M2Guid(0xC8F84412);
const TGUID IID_IM2MapProject = M2Guid(0xC8F84413);
const TGUID IID_IM2MapObjects = M2Guid(0xC8F84414);
const TGUID IID_IM2MapView = M2Guid(0xC8F84415);
const TGUID IID_IM2ErrorReporter = M2Guid(0xC8F84416);
const TGUID IID_IM2GeometryLib = M2Guid(0xC8F84417);
const TGUID IID_IM2Preferences = M2Guid(0xC8F84418);
const TGUID IID_IM2ServerModule = {0xE42A3928, 0xBFD5, 0x46A2, {0x95, 0x95, 0x8E, 0xAE, 0x84, 0x05, 0xC7, 0xAC}};
const TGUID IID_IM2ParamsList = M2Guid(0xC8F84443);
const TGUID IID_IM2MacroAttrsList = M2Guid(0xC8F84442);
const TGUID IID_IKorvanApplication = {0x5A3F7C21, 0x9B4E, 0x4D2A, {0x8C, 0x61, 0x0E, 0x7B, 0x2F, 0x4A, 0x9D, 0x13}};

TGUID TM2AddOnAttrs::ClassID() const {
  TGUID id;
  // Copies raw bytes from the field's offset, so the member is never read through a TGUID
  // reference that assumes its normal alignment.
  std::memcpy(&id, reinterpret_cast<const char*>(this) + offsetof(TM2AddOnAttrs, ClsID), sizeof id);
  return id;
}

std::string TM2AddOnAttrs::ClsIDToString() const { return GUIDToString(ClassID()); }
