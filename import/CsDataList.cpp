#include "import/CsDataList.h"

#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

std::string TCsData::ToCsv() const {
  std::string row = "\"";
  for (char c : FCadNumber) {
    row += c;
    if (c == '"') row += '"';
  }
  return row + "\"," + FCsDescription.ToCSV();
}

void TCsDataList::Insert(int32_t anIndex, TCsData* aCsData) {
  if (anIndex > Count()) anIndex = Count();
  Generics::TRefObjectList<TCsData>::Insert(anIndex, aCsData);
}

TCsData* TCsDataList::Find(std::string_view aCadNum, int32_t aDegree) const {
  if (aDegree < 0) return nullptr;
  const std::string_view prefix = Utf8Left(aCadNum, static_cast<size_t>(aDegree));
  for (TCsData* row : *this)
    if (SameTextAscii(row->CadNumber(), prefix)) return row;
  return nullptr;
}

TCsData* TCsDataList::Find(std::string_view aCadNum) const {
  if (aCadNum.empty()) return nullptr;
  if (TCsData* row = Find(aCadNum, static_cast<int32_t>(Utf8Length(aCadNum)))) return row;
  for (size_t pos = aCadNum.rfind(':'); pos != std::string_view::npos; pos = aCadNum.rfind(':', pos - 1)) {
    if (TCsData* row = Find(aCadNum, static_cast<int32_t>(Utf8Length(aCadNum.substr(0, pos))))) return row;
    if (pos == 0) break;
  }
  return nullptr;
}
