/*
 * Implements the value types and lists of the coordinate-system catalog. These cover points and
 * rectangles with tolerant comparison, and scope bounds that may be open on an axis. They also
 * cover reference definitions identified by format, parameters and axis swap, with their CSV, JSON
 * and XML forms. CSV list files are read whole and decoded to UTF-8 by ReadCSListLines, and
 * SplitCSVRow then turns each record into fields. Writing goes back through EscapeCSVValue,
 * CSVEncodeParameters and WriteCSListLines. TCoordinateTransformation supplies throwing and
 * message-free wrappers around its message-taking Try methods, and the lists search their items by
 * datum or by name.
 */
#include "Libraries/CoordinateSystems/CoordinateSystems.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/foundation/CsvTexts.h"
#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "platform/rtl/TextCase.h"
#include "platform/xml/XmlDocument.h"

namespace {

const char* const kCSDataError = "Ошибка при получении данных о системе координат";
const char* const kUnsupportedListEncoding = "Неподдерживаемая кодировка файла со списком систем координат";
const char* const kCRLF = "\r\n";

// An axis is open when its extent is not above the default zero tolerance of extended values.
constexpr double kScopeAxisEpsilon = 1e-16;
// This is the default tolerance of TCSPoint::IsEqual; coordinates must differ by strictly less
// than this on each axis.
constexpr double kPointEpsilon = 1e-15;

// Whitespace-only text counts as blank, so captions, formats and parameters made of spaces are
// treated as missing.
bool IsBlank(std::string_view aText) {
  return TrimText(aText).empty();
}

// A number (non-zero is True) or the words True/False in any case.
bool TryStrToBool(std::string_view aText, bool& aValue) {
  // Examples: " 1.5 " gives true, "0" gives false and "TRUE" gives true. "yes" fails and leaves
  // aValue unchanged.
  const std::string_view text = TrimText(aText);
  double number = 0;
  if (TryStrToFloatInv(text, number)) {
    aValue = number != 0;
    return true;
  }
  if (SameText(text, "True")) {
    aValue = true;
    return true;
  }
  if (SameText(text, "False")) {
    aValue = false;
    return true;
  }
  return false;
}

bool StrToBool(std::string_view aText) {
  bool value = false;
  // Used for XML, where a value that is neither a number nor True/False raises EConvertError
  // rather than taking a default.
  if (!TryStrToBool(aText, value)) throw EConvertError(Format("'%s' is not a valid boolean value", {aText}));
  return value;
}

// -1 for True, 0 for False.
const char* BoolToStr(bool aValue) {
  // Written into CSV rows. TryStrToBool reads "-1" back as true, since any non-zero number is
  // true.
  return aValue ? "-1" : "0";
}

// Returns -1 for any non-hex character, so CSVDecodeParameters leaves such sequences as written.
// Both letter cases are accepted.
int HexDigit(char aChar) {
  if (aChar >= '0' && aChar <= '9') return aChar - '0';
  if (aChar >= 'A' && aChar <= 'F') return aChar - 'A' + 10;
  if (aChar >= 'a' && aChar <= 'f') return aChar - 'a' + 10;
  return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Types, points, rectangles, scope bounds

std::string CoordinateReferenceTypeToString(TCoordinateReferenceType aType) {
  // csUnknown has no name and yields an empty string, which CoordinateReferenceTypeFromString maps
  // back to csUnknown.
  switch (aType) {
  case csGeographical:
    return "Geographic";
  case csProjection:
    return "Projected";
  case csLocal:
    return "Local";
  case csUnknown:
    break;
  }
  return {};
}

TCoordinateReferenceType CoordinateReferenceTypeFromString(std::string_view aText) {
  // The text is matched against the three names, ignoring case. Anything else, including "Unknown"
  // and empty text, gives csUnknown.
  for (TCoordinateReferenceType type : {csGeographical, csProjection, csLocal})
    if (SameText(aText, CoordinateReferenceTypeToString(type))) return type;
  return csUnknown;
}

bool TCSPoint::IsEqual(const TCSPoint& aPoint) const {
  return IsEqual(aPoint, kPointEpsilon);
}

bool TCSPoint::IsEqual(const TCSPoint& aPoint, double anEpsilon) const {
  // Z is compared here too, while IsEqualXY ignores it. Each difference must be strictly below
  // anEpsilon, so an epsilon of 0 never matches.
  return IsEqualXY(aPoint, anEpsilon) && std::fabs(Z - aPoint.Z) < anEpsilon;
}

bool TCSPoint::IsEqualXY(const TCSPoint& aPoint, double anEpsilon) const {
  return std::fabs(X - aPoint.X) < anEpsilon && std::fabs(Y - aPoint.Y) < anEpsilon;
}

// Swaps X and Y and keeps Z.
TCSPoint TCSPoint::InverseXY() const {
  return {Y, X, Z};
}

TCSPoint CSPoint(double aX, double aY, double aZ) {
  return {aX, aY, aZ};
}

TCSRect CSRect(const TCSPoint& aP1, const TCSPoint& aP2) {
  // Normalizing makes P1 the lower corner on X and Y, while the Z values are left as given.
  TCSRect rect{aP1, aP2};
  rect.Normalize();
  return rect;
}

void TCSRect::Normalize() {
  // Each axis is swapped on its own: P1(5,0) and P2(0,3) become P1(0,0) and P2(5,3).
  if (P2.X < P1.X) std::swap(P1.X, P2.X);
  if (P2.Y < P1.Y) std::swap(P1.Y, P2.Y);
}

void TCSRect::Expand(const TCSPoint& aPoint) {
  // The rectangle is normalized first so the min/max below grow the correct corners. Z is widened
  // too, with P1.Z as the lower bound and P2.Z as the upper.
  Normalize();
  P1.X = std::min(P1.X, aPoint.X);
  P1.Y = std::min(P1.Y, aPoint.Y);
  P1.Z = std::min(P1.Z, aPoint.Z);
  P2.X = std::max(P2.X, aPoint.X);
  P2.Y = std::max(P2.Y, aPoint.Y);
  P2.Z = std::max(P2.Z, aPoint.Z);
}

TCSPoint TCSRect::P12() const {
  // The mixed corners take the higher of the two Z values.
  return {P1.X, P2.Y, std::max(P1.Z, P2.Z)};
}

TCSPoint TCSRect::P21() const {
  return {P2.X, P1.Y, std::max(P1.Z, P2.Z)};
}

void TCSRect::Clear() {
  P1 = {};
  P2 = {};
}

bool TCSRect::TryParse(std::string_view aValue) {
  TCSScopeBounds bounds;
  // A failed parse leaves the rectangle unchanged. On success both Z values are 0.
  if (!bounds.TryParse(aValue)) return false;
  *this = CSRect({bounds.FX1, bounds.FY1, 0}, {bounds.FX2, bounds.FY2, 0});
  return true;
}

std::string TCSRect::ToString() const {
  // Written as four numbers "x1 y1 x2 y2" through the scope bounds, which TryParse reads back.
  return TCSScopeBounds::CreateFrom(*this).ToString();
}

bool TCSRect::IsEqual(const TCSRect& anOther) const {
  // Corners are compared one by one with the 1e-15 point tolerance, so the Z values must match as
  // well.
  return P1.IsEqual(anOther.P1) && P2.IsEqual(anOther.P2);
}

TCSRect TCSRect::InverseXY() const {
  // Each corner is swapped and the result renormalized: (1,2)-(3,4) becomes (2,1)-(4,3).
  return CSRect(P1.InverseXY(), P2.InverseXY());
}

void TCSScopeBounds::BuildFromPoints(const TCSPoint& aP1, const TCSPoint& aP2) {
  FX1 = std::min(aP1.X, aP2.X);
  FY1 = std::min(aP1.Y, aP2.Y);
  FX2 = std::max(aP1.X, aP2.X);
  FY2 = std::max(aP1.Y, aP2.Y);
  // Example: (0,5) and (10,5) give FXValid true, FYValid false and FXYValid false, so IsContains
  // then checks X only.
  FXValid = FX2 - FX1 > kScopeAxisEpsilon;
  FYValid = FY2 - FY1 > kScopeAxisEpsilon;
  FXYValid = FXValid && FYValid;
}

TCSScopeBounds TCSScopeBounds::CreateFrom(const TCSRect& aRect) {
  TCSScopeBounds bounds;
  bounds.BuildFromRect(aRect);
  return bounds;
}

bool TCSScopeBounds::IsContains(const TCSPoint& aPoint) const {
  const bool inX = FX1 <= aPoint.X && aPoint.X <= FX2;
  const bool inY = FY1 <= aPoint.Y && aPoint.Y <= FY2;
  // With both axes valid, the point must lie in the box, edges included. With one valid axis only
  // that axis counts, and with none, nothing is contained.
  if (FXYValid) return inX && inY;
  if (FXValid) return inX;
  if (FYValid) return inY;
  return false;
}

void TCSScopeBounds::ToRect(TCSRect& aRect) const {
  aRect = CSRect({FX1, FY1, 0}, {FX2, FY2, 0});
}

void TCSScopeBounds::Clear() {
  *this = TCSScopeBounds();
}

bool TCSScopeBounds::TryParse(std::string_view aValue) {
  double numbers[4] = {};
  int count = 0;
  // Pieces are split on spaces, and empty pieces from repeated spaces are skipped. Any piece that
  // is not a number fails the parse, and numbers past the fourth are counted but ignored.
  for (const std::string& piece : SplitStr(aValue, " ")) {
    const std::string_view text = TrimText(piece);
    if (text.empty()) continue;
    double number = 0;
    if (!TryStrToFloatInv(text, number)) return false;
    if (count < 4) numbers[count] = number;
    ++count;
  }
  // Fewer than four numbers fail and leave the bounds unchanged. Otherwise the corners are
  // ordered, so "10 20 0 5" gives FX1 0, FY1 5, FX2 10 and FY2 20.
  if (count < 4) return false;
  FX1 = std::min(numbers[0], numbers[2]);
  FY1 = std::min(numbers[1], numbers[3]);
  FX2 = std::max(numbers[0], numbers[2]);
  FY2 = std::max(numbers[1], numbers[3]);
  return true;
}

std::string TCSScopeBounds::ToString() const {
  return FloatToStrInv(FX1) + " " + FloatToStrInv(FY1) + " " + FloatToStrInv(FX2) + " " + FloatToStrInv(FY2);
}

// ---------------------------------------------------------------------------------------------------------
// CSV helpers

std::vector<std::string> SplitCSVRow(std::string_view aRow) {
  // A field that starts with a quote is read up to its closing quote, with "" standing for one
  // quote, and any text after that quote up to the comma is appended unquoted. A trailing comma
  // yields a final empty field, and an empty row yields no fields. Example: "a""b",c, gives a"b, c
  // and an empty field.
  std::vector<std::string> fields;
  size_t pos = 0;
  const size_t length = aRow.size();
  while (pos < length) {
    std::string field;
    if (aRow[pos] == '"') {
      ++pos;
      while (pos < length) {
        if (aRow[pos] == '"') {
          if (pos + 1 < length && aRow[pos + 1] == '"') {
            field += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        field += aRow[pos++];
      }
    }
    // find returns npos when no comma follows, and min turns that into length so the rest of the
    // row is taken.
    const size_t comma = std::min(aRow.find(',', pos), length);
    field.append(aRow.substr(pos, comma - pos));
    fields.push_back(std::move(field));
    pos = comma;
    if (pos < length) {
      ++pos;
      // Without this, a row ending in a comma would lose its last, empty field, because the loop
      // ends before reading it.
      if (pos == length) fields.emplace_back();
    }
  }
  return fields;
}

std::string EscapeCSVValue(std::string_view aValue) {
  std::string result;
  // Whitespace-only values are written as nothing, so a caption made of spaces becomes an empty
  // field.
  if (IsBlank(aValue)) return result;
  result.reserve(aValue.size());
  for (char c : aValue) {
    result += c;
    if (c == '"') result += '"';
  }
  return result;
}

// Line breaks are escaped so that a row stays on one line: CRLF becomes \n, a lone CR becomes \x0D
// and a lone LF becomes \x0A. A backslash before n or x becomes \x5C so that CSVDecodeParameters
// cannot mistake it for an escape. Example: "a\r\nb" is written as a\nb.
std::string CSVEncodeParameters(std::string_view aParameters) {
  std::string result;
  result.reserve(aParameters.size());
  for (size_t i = 0; i < aParameters.size(); ++i) {
    const char c = aParameters[i];
    const char next = i + 1 < aParameters.size() ? aParameters[i + 1] : '\0';
    if (c == '\r' && next == '\n') {
      result += "\\n";
      ++i;
    } else if (c == '\r') {
      result += "\\x0D";
    } else if (c == '\n') {
      result += "\\x0A";
    } else if (c == '\\' && (next == 'n' || next == 'x')) {
      result += "\\x5C";
    } else {
      result += c;
    }
  }
  return result;
}

std::string CSVDecodeParameters(std::string_view aText) {
  std::string result;
  result.reserve(aText.size());
  for (size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    // Only \n and the codes 0D, 0A and 5C are decoded; any other \x sequence, or a trailing
    // backslash, is copied as written. Example: \x5Cx41 decodes to \x41, which is the text that
    // was encoded.
    if (c == '\\' && i + 1 < aText.size()) {
      if (aText[i + 1] == 'n') {
        result += "\r\n";
        ++i;
        continue;
      }
      if (aText[i + 1] == 'x' && i + 3 < aText.size()) {
        const int high = HexDigit(aText[i + 2]);
        const int low = HexDigit(aText[i + 3]);
        const int code = high < 0 || low < 0 ? -1 : high * 16 + low;
        if (code == 0x0D || code == 0x0A || code == 0x5C) {
          result += static_cast<char>(code);
          i += 3;
          continue;
        }
      }
    }
    result += c;
  }
  return result;
}

TFunctionResult ReadCSListLines(TStream& aStream, std::vector<TCsvRecord>& aRows) {
  aRows.clear();
  // The whole stream is read from the start, whatever its position was.
  aStream.SetPosition(0);
  std::string bytes(static_cast<size_t>(aStream.Size()), '\0');
  aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::string text;
  // An stfUnicodeMark fault returns only the encoding message, while other faults append
  // StoredTextFaultMessage to it. aRows stays empty on any fault.
  switch (const TStoredTextFault fault = TryStoredTextToUtf8(bytes, text)) {
  case stfNone:
    break;
  case stfUnicodeMark:
    return TFunctionResult::ErrorResult(kUnsupportedListEncoding);
  default:
    return TFunctionResult::ErrorResultFmt("%s: %s",
                                           {kUnsupportedListEncoding, StoredTextFaultMessage(fault, bytes)});
  }
  // A row runs on over the line breaks inside its quoted fields, as the per-district table reads.
  aRows = ParseCsvText(text);
  return TFunctionResult::OkResult();
}

void WriteCSListLines(const std::string& aFileName, const std::vector<std::string>& aLines) {
  std::string text;
  // Every line, the last one included, ends with CRLF.
  for (const std::string& line : aLines) {
    text += line;
    text += kCRLF;
  }
  // The UTF-8 text is converted by Utf8ToAnsiOrMarkedUtf8 before it is written.
  const std::string bytes = Utf8ToAnsiOrMarkedUtf8(text);
  TFileStream file(aFileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------------------------------------
// TCoordinateReferenceDef

TCoordinateReferenceDef CoordinateReferenceDefFromDatum(std::string_view aFormat, std::string_view aParameters) {
  // SetFormat trims the format, while the parameters are kept as given. The caption stays empty,
  // so such a def can only match by datum.
  TCoordinateReferenceDef def;
  def.SetFormat(aFormat);
  def.FParameters = aParameters;
  return def;
}

TCoordinateReferenceDef CoordinateReferenceDefFromCaption(std::string_view aCaption) {
  TCoordinateReferenceDef def;
  // Format and parameters stay empty, so IsNull holds and only caption matching applies to this
  // def.
  def.FCaption = aCaption;
  return def;
}

void TCoordinateReferenceDef::Clear() {
  *this = TCoordinateReferenceDef();
}

void TCoordinateReferenceDef::SetFormat(std::string_view aValue) {
  FFormat = TrimText(aValue);
}

bool TCoordinateReferenceDef::IsHasDatum() const {
  // Both format and parameters must be non-blank. The datum comparisons and RemoveDuplicates treat
  // a def without them as having no datum.
  return !IsBlank(FFormat) && !IsBlank(FParameters);
}

bool TCoordinateReferenceDef::IsNull() const {
  // A def is null when the format is blank, or when both parameters and caption are blank. A def
  // with a format and a caption but no parameters is not null.
  return IsBlank(FFormat) || (IsBlank(FParameters) && IsBlank(FCaption));
}

bool TCoordinateReferenceDef::IsSameName(std::string_view aCaption) const {
  // Blank captions never match, not even each other.
  if (IsBlank(FCaption) || IsBlank(aCaption)) return false;
  return SameText(FCaption, aCaption);
}

bool TCoordinateReferenceDef::IsSameFormat(std::string_view aFormat) const {
  if (aFormat.empty()) return false;
  // The format as stored: a CSV row keeps it as written.
  return SameText(TrimText(aFormat), FFormat);
}

bool TCoordinateReferenceDef::IsSameDatum(const TCoordinateReferenceDef& aDef) const {
  // Format and parameters are compared after trimming but with case, and the axis-swap flags must
  // agree. The caption and bounding box are ignored.
  return IsHasDatum() && aDef.IsHasDatum() && TrimText(FFormat) == TrimText(aDef.FFormat) &&
         TrimText(FParameters) == TrimText(aDef.FParameters) && FSwitchXY == aDef.FSwitchXY;
}

bool TCoordinateReferenceDef::IsSameDatumButNotEqualXY(const TCoordinateReferenceDef& aDef) const {
  return IsHasDatum() && aDef.IsHasDatum() && TrimText(FFormat) == TrimText(aDef.FFormat) &&
         TrimText(FParameters) == TrimText(aDef.FParameters) && FSwitchXY != aDef.FSwitchXY;
}

bool TCoordinateReferenceDef::IsEqual(const TCoordinateReferenceDef& aDef) const {
  // This is stricter than IsSameDatum: the caption must also match ignoring case, and both
  // bounding boxes must be absent or equal within the point tolerance.
  if (!IsSameDatum(aDef) || !IsSameName(aDef.FCaption)) return false;
  if (FBoundingBoxValid != aDef.FBoundingBoxValid) return false;
  return !FBoundingBoxValid || FBoundingBox.IsEqual(aDef.FBoundingBox);
}

TCoordinateReferenceDef TCoordinateReferenceDef::InverseXYCoordinateReferenceDef() const {
  return *this;
}

std::string TCoordinateReferenceDef::ToString() const {
  // With a datum the text is "format:parameters", the form TryParse reads; otherwise it is the
  // caption.
  return IsHasDatum() ? FFormat + ":" + FParameters : FCaption;
}

std::string TCoordinateReferenceDef::ToDebugString() const {
  // Null defs give empty text.
  if (IsNull()) return {};
  return FCaption + " (" + FFormat + ":" + FParameters + ")";
}

std::string TCoordinateReferenceDef::ToText(std::string_view aNullText) const {
  if (IsNull()) return std::string(aNullText);
  return "Название: " + FCaption + kCRLF + "Параметры: " + ToString() + kCRLF +
         "Область определения: " + (FBoundingBoxValid ? FBoundingBox.ToString() : "не определена") + kCRLF +
         "Координаты X и Y поменяны местами: " + (FSwitchXY ? "Да" : "Нет");
}

std::string TCoordinateReferenceDef::ToCSV() const {
  // The row holds the caption, the format, the parameters with their line breaks encoded, the swap
  // flag as an unquoted -1 or 0, and the box only when it is valid. Example:
  // "WGS","EPSG","4326",0.
  std::string row = "\"" + EscapeCSVValue(FCaption) + "\",\"" + EscapeCSVValue(FFormat) + "\",\"" +
                    EscapeCSVValue(CSVEncodeParameters(FParameters)) + "\"," + BoolToStr(FSwitchXY);
  if (FBoundingBoxValid) row += ",\"" + EscapeCSVValue(FBoundingBox.ToString()) + "\"";
  return row;
}

TFunctionResult TCoordinateReferenceDef::TryFromCSV(std::string_view aCSVString) {
  if (IsBlank(aCSVString)) return TFunctionResult::ErrorResultFmt("%s: Данные пустые", {kCSDataError});
  const std::vector<std::string> fields = SplitCSVRow(aCSVString);
  // These checks run before Clear, so a row that fails leaves the def as it was.
  if (fields.size() < 3)
    return TFunctionResult::ErrorResultFmt("%s: Неверный формат описания системы координат", {kCSDataError});
  Clear();
  FCaption = fields[0];
  // The format is taken as written; every comparison trims it.
  FFormat = fields[1];
  FParameters = CSVDecodeParameters(fields[2]);
  // The fourth field is the swap flag when it reads as a boolean; otherwise it is taken as the
  // bounding box. A box that does not parse is dropped without error, leaving FBoundingBoxValid
  // false.
  if (fields.size() > 3) {
    bool switchXY = false;
    if (TryStrToBool(fields[3], switchXY)) {
      FSwitchXY = switchXY;
      if (fields.size() > 4) TryParseBbox(fields[4]);
    } else {
      TryParseBbox(fields[3]);
    }
  }
  return TFunctionResult::OkResult();
}

void TCoordinateReferenceDef::FromCSV(std::string_view aCSVString) {
  const TFunctionResult result = TryFromCSV(aCSVString);
  // Raises the general Exception with the result's message.
  if (result.Fail()) throw Exception(result.FMessage);
}

bool TCoordinateReferenceDef::TryParse(std::string_view aValue) {
  // The text is split at the first colon, so the parameters may contain colons: "EPSG:4326:x"
  // gives format EPSG and parameters 4326:x. Without a colon the def is unchanged.
  const size_t colon = aValue.find(':');
  if (colon == std::string_view::npos) return false;
  SetFormat(aValue.substr(0, colon));
  FParameters = aValue.substr(colon + 1);
  return true;
}

bool TCoordinateReferenceDef::TryParseBbox(std::string_view aValue) {
  // A failed parse clears the valid flag, so a previous box is never kept beside a bad one.
  FBoundingBoxValid = FBoundingBox.TryParse(TrimText(aValue));
  return FBoundingBoxValid;
}

void TCoordinateReferenceDef::ReadFromJson(const TRef<IJSONObject>& aValue) {
  // The def is cleared first, so members absent from the object reset to their defaults. "Type"
  // falls back to Unknown, and "SwitchXY" to false.
  if (!aValue) throw EQelSysJSONException("JSON object expected");
  Clear();
  FCSType = CoordinateReferenceTypeFromString(TrimText(aValue->TryGetValue("Type").DefString("Unknown")));
  FCaption = aValue->TryGetValue("Caption").DefString("");
  SetFormat(std::string(aValue->GetValue("Format")));
  FParameters = std::string(aValue->GetValue("Parameters"));
  FSwitchXY = aValue->TryGetValue("SwitchXY").DefBool(false);
  if (aValue->HasProperty("BBox")) TryParseBbox(aValue->TryGetValue("BBox").DefString(""));
}

void TCoordinateReferenceDef::WriteToJson(const TRef<IJSONObject>& aValue) const {
  if (!aValue) throw EQelSysJSONException("JSON object expected");
  // The object is cleared, and SwitchXY, Type and BBox are written only when not default;
  // ReadFromJson's defaults restore the omitted values.
  aValue->Clear();
  aValue->Add("Caption", FCaption);
  aValue->Add("Format", FFormat);
  aValue->Add("Parameters", FParameters);
  if (FSwitchXY) aValue->Add("SwitchXY", true);
  if (FCSType != csUnknown) aValue->Add("Type", CoordinateReferenceTypeToString(FCSType));
  if (FBoundingBoxValid) aValue->Add("BBox", FBoundingBox.ToString());
}

void TCoordinateReferenceDef::SaveToXml(TXmlElement aNode) const {
  if (!aNode) return;
  // Attributes are removed too, so only child elements carry the def.
  aNode.RemoveAllAttrs();
  aNode.SetChildText("Caption", FCaption);
  aNode.SetChildText("Format", FFormat);
  aNode.SetChildText("Parameters", FParameters);
  // Optional children that do not apply are removed, so that a node that held another def before does
  // not keep its values.
  if (FSwitchXY)
    aNode.SetChildText("SwitchXY", "-1");
  else
    aNode.RemoveChildren("SwitchXY");
  if (FCSType != csUnknown)
    aNode.SetChildText("Type", CoordinateReferenceTypeToString(FCSType));
  else
    aNode.RemoveChildren("Type");
  if (FBoundingBoxValid)
    aNode.SetChildText("BBox", FBoundingBox.ToString());
  else
    aNode.RemoveChildren("BBox");
}

void TCoordinateReferenceDef::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  Clear();
  FCSType = CoordinateReferenceTypeFromString(TrimText(aNode.GetChildText("Type", "Unknown")));
  FCaption = aNode.GetChildText("Caption");
  SetFormat(aNode.GetChildText("Format"));
  FParameters = aNode.GetChildText("Parameters");
  // Unlike the JSON form, SwitchXY text that cannot be read raises EConvertError from StrToBool,
  // while a missing element reads as "0".
  FSwitchXY = StrToBool(aNode.GetChildText("SwitchXY", "0"));
  // BBox is parsed only when its element exists; otherwise Clear has already left the box invalid.
  if (TXmlElement box = aNode.SelectNode("BBox")) TryParseBbox(box.Text());
}

// ---------------------------------------------------------------------------------------------------------
// TCoordinateReferenceFormat, TCoordinateReference

TCoordinateReferenceFormat::TCoordinateReferenceFormat(std::string aName, std::string aCaption,
                                                       std::string aDescription)
    : FName(std::move(aName)), FCaption(std::move(aCaption)), FDescription(std::move(aDescription)) {}

// The member form trims the given name, while the static form below compares both names as they
// are.
bool TCoordinateReferenceFormat::IsSame(std::string_view aFormatName) const {
  return SameText(FName, TrimText(aFormatName));
}

bool TCoordinateReferenceFormat::IsSame(std::string_view aFormatName1, std::string_view aFormatName2) {
  return SameText(aFormatName1, aFormatName2);
}

TCoordinateReference::TCoordinateReference(std::string_view aFormat, std::string aParameters,
                                           TCoordinateReferenceType aCSType) {
  // Caption and bounding box stay at their defaults, and SetFormat trims the format.
  FDef.SetFormat(aFormat);
  FDef.FParameters = std::move(aParameters);
  FDef.FCSType = aCSType;
}

TCoordinateReference::TCoordinateReference(const TCoordinateReferenceDef& aDef) : FDef(aDef) {}

std::string TCoordinateReference::GetCaption() const {
  return FDef.FCaption;
}

// FData and the description are copied along with the def, as Clone does.
void TCoordinateReference::Assign(const TCoordinateReference& aCoordinateReference) {
  SetDef(aCoordinateReference.Def());
  FData = aCoordinateReference.FData;
  FDescription = aCoordinateReference.FDescription;
}

void TCoordinateReference::ReadFromJson(const TRef<IJSONObject>& aValue) {
  FDef.ReadFromJson(aValue);
}

void TCoordinateReference::WriteToJson(const TRef<IJSONObject>& aValue) const {
  FDef.WriteToJson(aValue);
}

TRef<TCoordinateReference> TCoordinateReference::Clone() const {
  TRef<TCoordinateReference> clone = MakeRef<TCoordinateReference>(FDef);
  clone->FDescription = FDescription;
  clone->FData = FData;
  return clone;
}

void TCoordinateReference::SetDef(const TCoordinateReferenceDef& aDef) {
  FDef = aDef;
}

void TCoordinateReference::Clear() {
  FDef.Clear();
  FDescription.clear();
}

bool TCoordinateReference::IsSame(const TCoordinateReference* aCoordinateSystem) const {
  // When IsNull() holds the result is false, even for the same object. Otherwise the same object,
  // and then an equal datum, counts as the same.
  if (IsNull() || !aCoordinateSystem) return false;
  if (aCoordinateSystem == this) return true;
  return FDef.IsSameDatum(aCoordinateSystem->Def());
}

bool TCoordinateReference::IsSame(const TCoordinateReferenceDef& aDef) const {
  // Only the datum is compared, so the captions may differ.
  return !IsNull() && FDef.IsSameDatum(aDef);
}

// ---------------------------------------------------------------------------------------------------------
// TCoordinateTransformation

TCoordinateTransformation::TCoordinateTransformation(TCoordinateReference* aSource, TCoordinateReference* aTarget)
    : FSource(aSource), FTarget(aTarget) {}

// Each side gets its own new reference, built from the given def.
TCoordinateTransformation::TCoordinateTransformation(const TCoordinateReferenceDef& aSource,
                                                     const TCoordinateReferenceDef& aTarget)
    : FSource(MakeRef<TCoordinateReference>(aSource)), FTarget(MakeRef<TCoordinateReference>(aTarget)) {}

// The message-free forms discard the message and the per-point success flags, and return only the
// overall result.
bool TCoordinateTransformation::TryTransformPoints(TCSPointArray& aPoints) {
  TCSBooleanArray success;
  std::string message;
  return TryTransformPoints(aPoints, success, message);
}

bool TCoordinateTransformation::TryTransformPoint(TCSPoint& aPoint) {
  std::string message;
  return TryTransformPoint(aPoint, message);
}

bool TCoordinateTransformation::TryTransformRect(TCSRect& aRect) {
  std::string message;
  return TryTransformRect(aRect, message);
}

bool TCoordinateTransformation::TryInverseTransformRect(TCSRect& aRect) {
  std::string message;
  return TryInverseTransformRect(aRect, message);
}

TCSPoint TCoordinateTransformation::TransformPoint(const TCSPoint& aPoint) {
  TCSPoint result = aPoint;
  std::string message;
  // The throwing forms work on a copy and raise ECoordinateSystemTransformerError with the Try
  // method's message, so the argument is never modified.
  if (!TryTransformPoint(result, message)) throw ECoordinateSystemTransformerError(message);
  return result;
}

TCSRect TCoordinateTransformation::TransformRect(const TCSRect& aRect) {
  TCSRect result = aRect;
  std::string message;
  if (!TryTransformRect(result, message)) throw ECoordinateSystemTransformerError(message);
  return result;
}

TCSRect TCoordinateTransformation::InverseTransformRect(const TCSRect& aRect) {
  TCSRect result = aRect;
  std::string message;
  if (!TryInverseTransformRect(result, message)) throw ECoordinateSystemTransformerError(message);
  return result;
}

TCSPointDynArray TCoordinateTransformation::TransformPoints(const TCSPointDynArray& aPoints) {
  // An empty array raises Exception before any transform is tried.
  if (aPoints.Points.empty()) throw Exception("CSPointArray array is empty");
  TCSPointDynArray result = aPoints;
  TCSBooleanArray success;
  std::string message;
  if (!TryTransformPoints(result.Points, success, message)) throw ECoordinateSystemTransformerError(message);
  return result;
}

bool TCoordinateTransformation::IsSource(const TCoordinateReferenceDef& aDef) const {
  // aDef is matched by datum against either end, source or target.
  return (FSource && FSource->IsSame(aDef)) || (FTarget && FTarget->IsSame(aDef));
}

bool TCoordinateTransformation::IsTarget(const TCoordinateReferenceDef& aDef) const { return IsSource(aDef); }

bool TCoordinateTransformation::TryTransformScopeBounds(TCSScopeBounds& aBounds) {
  // Only the two corners are transformed, and Z starts at 0.
  TCSPoint p1{aBounds.FX1, aBounds.FY1, 0};
  TCSPoint p2{aBounds.FX2, aBounds.FY2, 0};
  const bool ok1 = TryTransformPoint(p1);
  const bool ok2 = TryTransformPoint(p2);
  // For bounds open on one axis, the other coordinate of both transformed corners is set to 0, so
  // the rebuilt bounds keep that axis open. Bounds open on both axes are left unchanged.
  if (!aBounds.FXYValid) {
    if (aBounds.FXValid) {
      p1.Y = 0;
      p2.Y = 0;
    } else if (aBounds.FYValid) {
      p1.X = 0;
      p2.X = 0;
    } else {
      return ok1 && ok2;
    }
  }
  // The bounds are rebuilt even when a corner failed, in which case the result is false.
  aBounds.BuildFromPoints(p1, p2);
  return ok1 && ok2;
}

bool TCoordinateTransformation::TryInverseTransformPoint(TCSPoint& aPoint) {
  // The point is treated as a zero-size rectangle, and its P1 corner is taken after the inverse
  // transform. On failure the point is unchanged.
  TCSRect rect = CSRect(aPoint, aPoint);
  if (!TryInverseTransformRect(rect)) return false;
  aPoint = rect.P1;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Lists

TCoordinateReferenceFormat* TCoordinateReferenceFormatList::Add(TCoordinateReferenceFormat* aFormat) {
  TRefObjectList::Add(aFormat);
  return aFormat;
}

void TCoordinateReferenceFormatList::AddRange(const TCoordinateReferenceFormatList& aFormats) {
  // The same objects are added, not copies.
  for (TCoordinateReferenceFormat* format : aFormats)
    Add(format);
}

TCoordinateReferenceFormat* TCoordinateReferenceFormatList::FindByName(std::string_view aName) const {
  // Names are compared without trimming and ignoring case, and the first match wins.
  for (TCoordinateReferenceFormat* format : *this)
    if (TCoordinateReferenceFormat::IsSame(format->Name(), aName)) return format;
  return nullptr;
}

TCoordinateReference* TCoordinateReferenceList::Add(TCoordinateReference* aReference) {
  TRefObjectList::Add(aReference);
  return aReference;
}

int32_t TCoordinateReferenceList::IndexOfByDef(const TCoordinateReferenceDef& aDef) const {
  // A linear scan by datum returns the first match, or -1 when none matches.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->IsSame(aDef)) return i;
  return -1;
}

TCoordinateReference* TCoordinateReferenceList::FindByDef(const TCoordinateReferenceDef& aDef) const {
  const int32_t index = IndexOfByDef(aDef);
  return index < 0 ? nullptr : Items(index);
}

TCoordinateReference* TCoordinateReferenceList::FindByDef(std::string_view aFormat,
                                                          std::string_view aParameters) const {
  // Builds a caption-less def, so the search is by datum only.
  return FindByDef(CoordinateReferenceDefFromDatum(aFormat, aParameters));
}

void TCoordinateReferenceList::RemoveDuplicates() {
  // One pass with a set of datums seen: the kept items move up in order, the rest gather at the end
  // and are removed from there, so thousands of systems cost no more than a look-up each.
  std::unordered_set<std::string> seen;
  seen.reserve(static_cast<size_t>(Count()));
  int32_t kept = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TCoordinateReferenceDef& def = Items(i)->Def();
    // Defs without a datum are not kept: they are skipped here and removed with the duplicates at
    // the end.
    if (!def.IsHasDatum()) continue;
    // the fields IsSameDatum compares, the format led by its length so that no two datums share a key
    const std::string_view format = TrimText(def.FFormat);
    // Example: format "A" with the swap off and parameters "0X" gives "1:A00X", while format "A0"
    // with parameters "X" gives "2:A00X". Without the length both keys would be "A00X".
    std::string key = std::to_string(format.size());
    key += ':';
    key += format;
    key += def.FSwitchXY ? '1' : '0';
    key += TrimText(def.FParameters);
    if (!seen.insert(std::move(key)).second) continue;
    // Exchange swaps two items, so the positions before kept hold the first occurrence of each
    // datum in their original order.
    if (kept != i) Exchange(kept, i);
    ++kept;
  }
  while (Count() > kept) Delete(Count() - 1);
}

void TCoordinateReferenceList::ReadFromJson(const TRef<IJSONArray>& anArray) {
  // The list is cleared even when anArray is nil.
  Clear();
  if (!anArray) return;
  for (int32_t i = 0; i < anArray->Count(); ++i) {
    const TRef<IJSONObject> item = anArray->Items(i);
    TRef<TCoordinateReference> reference =
        MakeRef<TCoordinateReference>(CoordinateReferenceDefFromCaption("<Локальная система координат>"));
    // ReadFromJson clears the def, so every member comes from the item. A nil item raises
    // EQelSysJSONException and stops the loop, with the earlier items already added.
    reference->ReadFromJson(item);
    Add(reference.Get());
  }
}

void TCoordinateReferenceList::WriteToJson(const TRef<IJSONArray>& anArray) const {
  // The array is cleared, then one object is written per reference in list order.
  anArray->Clear();
  for (TCoordinateReference* reference : *this) {
    TRef<IJSONObject> item = TJSON::JSONObject();
    reference->WriteToJson(item);
    anArray->AddObject(item);
  }
}

TFunctionResult TCoordinateReferenceList::TryLoadFromStream(TStream& aStream) {
  std::vector<TCsvRecord> rows;
  const TFunctionResult read = ReadCSListLines(aStream, rows);
  if (read.Fail()) return read;
  // Rows are appended to the existing items, since the list is not cleared. A blank row fails
  // TryFromCSV and so also ends the loading.
  for (const TCsvRecord& row : rows) {
    TCoordinateReferenceDef def;
    // The first row that does not read ends the loading with its error; the rows before it stay.
    const TFunctionResult result = def.TryFromCSV(row.Text);
    if (result.Fail()) return result;
    Add(MakeRef<TCoordinateReference>(def).Get());
  }
  return TFunctionResult::OkResult();
}

void TCoordinateReferenceList::LoadFromStream(TStream& aStream, bool aThrowExceptions) {
  const TFunctionResult result = TryLoadFromStream(aStream);
  if (aThrowExceptions && result.Fail()) throw ECoordinateSystemError(result.FMessage);
}

void TCoordinateReferenceList::LoadFromCSFile(const std::string& aFullFileName, bool aThrowExceptions) {
  std::error_code error;
  // A missing file is ignored, even with aThrowExceptions, and the list keeps its items.
  if (!std::filesystem::is_regular_file(aFullFileName, error)) return;
  TFileStream file(aFullFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file, aThrowExceptions);
}

void TCoordinateReferenceList::SaveToCSFile(const std::string& aFullFileName, bool aThrowExceptions) const {
  SaveCSListFile(
      aFullFileName, *this, [](const TCoordinateReference* aReference) { return aReference->Def().ToCSV(); },
      aThrowExceptions);
}

TCoordinateTransformation* TCoordinateTransformationList::Add(TCoordinateTransformation* aTransformation) {
  TRefObjectList::Add(aTransformation);
  return aTransformation;
}

TCoordinateTransformation* TCoordinateTransformationList::FindBySourceAndTarget(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) const {
  for (TCoordinateTransformation* transformation : *this) {
    const TCoordinateReference* source = transformation->Source();
    const TCoordinateReference* target = transformation->Target();
    // Transformations with a missing end are skipped. Both ends are matched by datum, not caption,
    // and the first match wins.
    if (source && target && source->IsSame(aSource) && target->IsSame(aTarget)) return transformation;
  }
  return nullptr;
}
