#pragma once
// The per-district table of a custom transformation: one coordinate system per cadastral-number
// prefix.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "platform/rtl/RefObjects.h"

class TContourTransformer;

// One row: the prefix (or a whole cadastral number) and the system its files are written in.
class TCsData : public TRefObject {
public:
  TCsData() = default;
  TCsData(std::string aCadNumber, const TCoordinateReferenceDef& aCsDescription)
      : FCadNumber(std::move(aCadNumber)), FCsDescription(aCsDescription) {}

  const std::string& CadNumber() const { return FCadNumber; }
  void SetCadNumber(std::string aValue) { FCadNumber = std::move(aValue); }
  const TCoordinateReferenceDef& CsDescription() const { return FCsDescription; }
  void SetCsDescription(const TCoordinateReferenceDef& aValue) { FCsDescription = aValue; }
  // The transformer last prepared for this row, or nil; not owned.
  TContourTransformer* Transformer() const { return FTransformer; }
  void SetTransformer(TContourTransformer* aValue) { FTransformer = aValue; }

  // The prefix between double quotes as it is (a quote inside is not doubled, so such a prefix does not
  // read back whole), a comma, then the system's CSV fields.
  std::string ToCsv() const;
  // A row from the fields of one table-file record: prefix, caption, format (trimmed), parameters
  // (CSVDecodeParameters), the X/Y swap as a Boolean text and, when present and readable, the box.
  // Fewer than 5 fields raise "Ошибка. Неверный формат описания системы координат.", a swap that is no
  // Boolean text the conversion error (EConvertError both).
  static TRef<TCsData> FromCsvFields(const std::vector<std::string>& aFields);

private:
  std::string FCadNumber;
  TCoordinateReferenceDef FCsDescription;
  TContourTransformer* FTransformer = nullptr;
};

class TCsDataList : public Generics::TRefObjectList<TCsData> {
public:
  TCsDataList() : Generics::TRefObjectList<TCsData>(true) {}

  // An index beyond the count appends.
  void Insert(int32_t anIndex, TCsData* aCsData);
  TCsData* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, TCsData* aCsData) { Generics::TRefObjectList<TCsData>::SetItems(anIndex, aCsData); }

  // The first row whose prefix equals the first aDegree characters of aCadNum (ASCII letters compared
  // ignoring case); nil when none.
  TCsData* Find(std::string_view aCadNum, int32_t aDegree) const;
  // The row of the longest listed prefix of aCadNum: the whole number, then the text before each ":"
  // from the last to the first. Nil for an empty number or when no prefix is listed.
  TCsData* Find(std::string_view aCadNum) const;

  // Appends the rows of a table file (one ToCsv line per row), line by line. A bad line, an empty one
  // included, raises its message and keeps the rows before it. A file that cannot be read, or whose lines
  // are in two encodings, raises and adds no row.
  void LoadFromCsvFile(const std::string& aFileName);
  // Writes one ToCsv line per row, in order, replacing the file atomically (WriteCsvFile: code page
  // 1251 unless a text needs UTF-8; an empty table writes an empty file).
  void SaveToCsvFile(const std::string& aFileName) const;
};
