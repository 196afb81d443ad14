#include "KorvanLib/Helpers/KorvanAPIHelpers.SemTables.h"

#include <algorithm>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/ole/Guid.h"
#include "platform/rtl/TextCase.h"
#include "platform/rtl/Utf16.h"

namespace {

// The first aCount characters of a text.
std::string LeftChars(std::string_view aText, size_t aCount) {
  std::u16string wide = Utf8ToUtf16(aText);
  size_t units = 0;
  for (size_t chars = 0; units < wide.size() && chars < aCount; ++chars)
    units += (wide[units] >= 0xD800 && wide[units] < 0xDC00 && units + 1 < wide.size()) ? 2 : 1;
  return Utf16ToUtf8(std::u16string_view(wide).substr(0, units));
}

template <class F> void ForOwnTables(IKorvanSysObjectInfo& anOwner, F aVisit) {
  TRef<IKorvanSysObjects> tables = anOwner.Children(ksoSemTable, kcmOwn);
  for (int32_t i = 0, count = tables ? tables->Count() : 0; i < count; ++i)
    if (aVisit(*tables->Item(i))) return;
}

bool MatchesID(const TKorvanID& a, const TKorvanID& b) {
  if (!TGUIDEx::IsEmptyGUID(a.Guid) && !TGUIDEx::IsEmptyGUID(b.Guid)) return a.Guid == b.Guid;
  if (a.ID.IsEmpty() || b.ID.IsEmpty()) return !a.Name.empty() && !b.Name.empty() && SameText(a.Name, b.Name);
  return a.ID == b.ID;
}

} // namespace

// ---- TDbTablesHelper ----

bool TDbTablesHelper::SemDbTableExists(std::string_view aTableName) {
  return Db().DbTables()->TableExists(std::string(aTableName));
}

std::string TDbTablesHelper::MakeUniqueTableName(std::string_view aName) {
  return Db().DbTables()->UniqueTableName(std::string(aName));
}

void TDbTablesHelper::MakeUniqueTableNames(std::string_view aName1, std::string_view aName2,
                                           std::string& aTableName1, std::string& aTableName2) {
  aTableName1 = MakeUniqueTableName(aName1);
  aTableName2 = MakeUniqueTableName(aName2);
  if (aTableName1 != aTableName2) return;
  const std::string stem = LeftChars(aName2, 50);
  for (int i = 1; i <= 100; ++i) {
    aTableName2 = MakeUniqueTableName(stem + "_" + std::to_string(i));
    if (aTableName2 != aTableName1) return;
  }
  throw Exception(Format("Не удалось создать уникальное имя для таблицы %s", {std::string(aName2)}));
}

// ---- TSemTablesHelper ----

bool TSemTablesHelper::IsExist(std::string_view anID) { return !anID.empty() && Db().SemTableExists(std::string(anID)); }

TRef<IKorvanSemTable> TSemTablesHelper::GetSemTable(const TKorvanID& aSemTableID) {
  if (!aSemTableID.ID.IsEmpty() && IsExist(aSemTableID.ID.ToString()))
    return Db().GetSemTable(aSemTableID.ID.ToString());
  TRef<IKorvanSysObjectInfo> object = FHelper->SysObjects().GetSysObjectByCID(aSemTableID, ksoSemTable);
  if (!object) return nullptr;
  return Db().GetSemTable(object->Id());
}

TRef<IKorvanSemTable> TSemTablesHelper::GetSemTable(IKorvanSysObjectInfo* anOwner, const TKorvanID& aTableID) {
  if (!anOwner) return nullptr;
  std::string found;
  ForOwnTables(*anOwner, [&](IKorvanSysObjectInfo& aTable) {
    if (MatchesID(FHelper->SysObjects().GetSysObjectCID(&aTable), aTableID)) found = aTable.Id();
    return !found.empty();
  });
  return found.empty() ? nullptr : Db().GetSemTable(found);
}

TRef<IKorvanSemTable> TSemTablesHelper::GetSemTableByName(IKorvanSysObjectInfo* anOwner, std::string_view aName) {
  for (TRef<IKorvanSysObjectInfo> owner(anOwner); owner; owner = owner->Owner()) {
    std::string found;
    ForOwnTables(*owner, [&](IKorvanSysObjectInfo& aTable) {
      if (aTable.Name() == aName) found = aTable.Id();
      return !found.empty();
    });
    if (!found.empty()) return Db().GetSemTable(found);
  }
  return nullptr;
}

TKorvanID TSemTablesHelper::GetSemTableCID(std::string_view aSemTableID) {
  if (!IsExist(aSemTableID)) return TKorvanID();
  return FHelper->SysObjects().GetSysObjectCID(aSemTableID);
}

TKorvanIDDynArray TSemTablesHelper::GetSemTableCIDs(std::string_view anOwnerID) {
  return FHelper->SysObjects().GetSysObjectCIDs(anOwnerID, ksoSemTable);
}

bool TSemTablesHelper::ValidateSemTableNames(IKorvanSysObjectInfo* anOwner) {
  if (!anOwner) return true;
  std::vector<std::string> names;
  bool unique = true;
  ForOwnTables(*anOwner, [&](IKorvanSysObjectInfo& aTable) {
    const std::string name = aTable.Name();
    unique = std::none_of(names.begin(), names.end(), [&](const std::string& other) { return SameText(name, other); });
    names.push_back(name);
    return !unique;
  });
  return unique;
}

TKorvanIDDynArray TSemTablesHelper::GetCompatibleSemTableCIDs(std::string_view, std::string_view CompatibleWithTableID) {
  TKorvanIDDynArray result;
  if (!IsExist(CompatibleWithTableID)) return result;
  const std::string referenceId(CompatibleWithTableID);
  const int32_t linkType = Db().GetSemTable(referenceId)->LinkType();
  TRef<IKorvanSysObjectInfo> reference = FHelper->SysObjects().GetSysObjectByID(referenceId);
  TRef<IKorvanSysObjectInfo> owner = reference ? reference->Owner() : nullptr;
  if (!owner) return result;
  ForOwnTables(*owner, [&](IKorvanSysObjectInfo& aTable) {
    const std::string id = aTable.Id();
    if (id != referenceId && Db().GetSemTable(id)->LinkType() == linkType) result.push_back(GetSemTableCID(id));
    return false;
  });
  return result;
}
