/*
 * Holds the enumeration name tables and the helpers for TID texts and reserved field names. The
 * key-field tests build on one another, so any change to how "ID" or "SIMID" is matched also
 * reaches IsKeyFieldName and IsUserFieldName.
 */
#include "KorvanLib/Model/GisTypes.h"

#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

const std::array<const char*, 3> HorAlignNames = {"Left", "Center", "Right"};
const std::array<const char*, 3> VerAlignNames = {"Bottom", "Center", "Top"};
const std::array<const char*, 9> PaintMethodNames = {"Symbol",           "Outline",          "Fill",
                                                     "SymbolToPrev",     "SymbolToNext",     "SymbolFirstToNext",
                                                     "SymbolLastToPrev", "FitToRect",        "Arrow"};

TID StrToTID(std::string_view aText) {
  TID result;
  // Cuts the text to kMaxLength characters, so a 15-character text keeps only its first 12.
  result.FText = std::string(Utf8Left(aText, TID::kMaxLength));
  return result;
}

TBinId TIDToBinId(const TID& anID) { return StrToBinId(anID.Text()); }

bool IsIDFieldName(std::string_view aName) { return SameText(aName, "ID"); }
bool IsSIMIDFieldName(std::string_view aName) { return SameText(aName, "SIMID"); }
bool IsKeyFieldName(std::string_view aName) { return IsIDFieldName(aName) || IsSIMIDFieldName(aName); }
// Every name other than the two keys counts as a user field, including the empty name.
bool IsUserFieldName(std::string_view aName) { return !IsKeyFieldName(aName); }
