/*
 * Reads and writes the per-district coordinate-system table: each CSV record becomes a TCsData
 * holding a prefix and a TCoordinateReferenceDef, and Find picks the row of the longest listed
 * prefix of a cadastral number. LoadFromCsvFile turns each record from ReadCsvFile into a row
 * through FromCsvFields; SaveToCsvFile writes each row's ToCsv line through WriteCsvFile.
 */
#include "import/CsDataList.h"

#include "Libraries/QelLib/foundation/CsvTexts.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

// A number (non-zero is true) or the words True/False in any case.
bool StrToBool(std::string_view aText) {
  const std::string_view text = TrimText(aText);
  double number = 0;
  // Text that parses as a number decides by zero, so "0.0" is false and "-1" is true; the words
  // are tried only after that.
  if (TryStrToFloatInv(text, number)) return number != 0;
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  // The message quotes the untrimmed text.
  throw EConvertError(Format("'%s' is not a valid boolean value", {aText}));
}

} // namespace

std::string TCsData::ToCsv() const {
  return "\"" + FCadNumber + "\"," + FCsDescription.ToCSV();
}

TRef<TCsData> TCsData::FromCsvFields(const std::vector<std::string>& aFields) {
  // Fields 0 to 4 are all read below, so fewer than five are rejected before any is touched; the
  // sixth, the box, is optional.
  if (aFields.size() < 5) throw EConvertError("Ошибка. Неверный формат описания системы координат.");
  TCoordinateReferenceDef def;
  // Starts from a cleared definition, so fields not set here keep their cleared values.
  def.Clear();
  def.FCaption = aFields[1];
  def.SetFormat(aFields[2]);
  def.FParameters = CSVDecodeParameters(aFields[3]);
  def.FSwitchXY = StrToBool(aFields[4]);
  if (aFields.size() >= 6) def.TryParseBbox(aFields[5]);
  return MakeRef<TCsData>(aFields[0], def);
}

void TCsDataList::Insert(int32_t anIndex, TCsData* aCsData) {
  // Only an index above the count is clamped; any other index is passed on unchanged.
  if (anIndex > Count()) anIndex = Count();
  Generics::TRefObjectList<TCsData>::Insert(anIndex, aCsData);
}

TCsData* TCsDataList::Find(std::string_view aCadNum, int32_t aDegree) const {
  if (aDegree < 0) return nullptr;
  // The degree counts characters, so a degree of 5 on "02:55:010101:101" takes "02:55".
  const std::string_view prefix = Utf8Left(aCadNum, static_cast<size_t>(aDegree));
  for (TCsData* row : *this)
    if (SameTextAscii(row->CadNumber(), prefix)) return row;
  return nullptr;
}

TCsData* TCsDataList::Find(std::string_view aCadNum) const {
  if (aCadNum.empty()) return nullptr;
  if (TCsData* row = Find(aCadNum, static_cast<int32_t>(Utf8Length(aCadNum)))) return row;
  // Each colon, from the last backward, cuts the number before it: "02:55:010101:101" tries
  // itself, then "02:55:010101", "02:55" and "02".
  for (size_t pos = aCadNum.rfind(':'); pos != std::string_view::npos; pos = aCadNum.rfind(':', pos - 1)) {
    if (TCsData* row = Find(aCadNum, static_cast<int32_t>(Utf8Length(aCadNum.substr(0, pos))))) return row;
    // Stopping at position 0 keeps pos - 1 from wrapping to npos, which would restart the search
    // from the end.
    if (pos == 0) break;
  }
  return nullptr;
}

void TCsDataList::LoadFromCsvFile(const std::string& aFileName) {
  // Each row is added as soon as it is made, so an exception from FromCsvFields leaves the earlier
  // rows in the list.
  for (const TCsvRecord& record : ReadCsvFile(aFileName))
    Add(TCsData::FromCsvFields(record.Fields).Get());
}

void TCsDataList::SaveToCsvFile(const std::string& aFileName) const {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(Count()));
  for (const TCsData* row : *this) lines.push_back(row->ToCsv());
  WriteCsvFile(aFileName, lines);
}
