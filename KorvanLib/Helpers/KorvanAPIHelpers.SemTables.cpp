/*
 * Keeps host semantic tables and the database tables behind them in step. TDbTablesHelper picks
 * free table names, drops tables and writes a record's fields and indexes onto a database table.
 * TSemTablesHelper finds semantic tables by id, GUID, name or owner and writes their metadata.
 * AddOrUpdateSemTable ties the two together: it picks the database-table name through
 * TableNameFor, creates or updates the semantic table, then has TDbTablesHelper bring the database
 * table to the record's structure. The anonymous helpers walk an owner's own semantic tables and
 * compare ids.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SemTables.h"

#include <algorithm>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjectHelpers.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Model/KorvanData.TypesConverter.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/ole/Guid.h"
#include "platform/rtl/TextCase.h"
#include "platform/rtl/Utf16.h"

namespace {

// The vector map of an existing map id; nil for a raster map.
TRef<IKorvanVectorMap> VectorMapOf(IKorvanDb& aDb, const std::string& anId) {
  return TRef<IKorvanVectorMap>(dynamic_cast<IKorvanVectorMap*>(aDb.GetMap(anId).Get()));
}

// The first aCount characters of a text.
std::string LeftChars(std::string_view aText, size_t aCount) {
  // Counts characters as UTF-16 code points so a cut never splits a surrogate pair. For a letter,
  // an emoji and a letter with aCount 2, the loop takes 1 unit, then 2 units, and stops at 3
  // units.
  std::u16string wide = Utf8ToUtf16(aText);
  size_t units = 0;
  for (size_t chars = 0; units < wide.size() && chars < aCount; ++chars)
    units += (wide[units] >= 0xD800 && wide[units] < 0xDC00 && units + 1 < wide.size()) ? 2 : 1;
  return Utf16ToUtf8(std::u16string_view(wide).substr(0, units));
}

template <class F> void ForOwnTables(IKorvanSysObjectInfo& anOwner, F aVisit) {
  // Only the owner's own semantic tables (kcmOwn) are visited; a nil collection visits nothing.
  // The visitor returns true to stop early.
  TRef<IKorvanSysObjects> tables = anOwner.Children(ksoSemTable, kcmOwn);
  for (int32_t i = 0, count = tables ? tables->Count() : 0; i < count; ++i)
    if (aVisit(*tables->Item(i))) return;
}

// The flags are bits, so a primary unique index gets 1 | 2 = 3.
constexpr int32_t PrimaryIndexFlag = 1;
constexpr int32_t UniqueIndexFlag = 2;

bool MatchesID(const TKorvanID& a, const TKorvanID& b) {
  // GUIDs decide whenever both sides have one, even if the IDs or names differ.
  if (!TGUIDEx::IsEmptyGUID(a.Guid) && !TGUIDEx::IsEmptyGUID(b.Guid)) return a.Guid == b.Guid;
  // When either ID is empty, names decide, and two empty names never match. When both IDs are set
  // and a GUID is missing, the IDs decide.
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

std::string TDbTablesHelper::TableNameFor(const std::string& aName, const std::string& anOwnId) {
  // The name is kept when no such database table exists, or when it exists but no other reference
  // book, semantic table or store entry holds it; otherwise the host picks a free name.
  if (!SemDbTableExists(aName) || !TableKeptByAnother(aName, anOwnId)) return aName;
  return MakeUniqueTableName(aName);
}

bool TDbTablesHelper::TableKeptByAnother(const std::string& aName, const std::string& anOwnId) {
  TRef<IKorvanRefBooks> books = Db().RefBooks();
  // The caller's own id is skipped, so an object that is updating its own table keeps that table's
  // name.
  for (int32_t i = 0, count = books->Count(); i < count; ++i) {
    TRef<IKorvanRefBook> book = books->Item(i);
    if (book && book->Id() != anOwnId && SameText(book->DbTableName(), aName)) return true;
  }
  TRef<IKorvanSysObjects> semTables = Db().SystemObjects(ksoSemTable, kcmDescend);
  for (int32_t i = 0, count = semTables ? semTables->Count() : 0; i < count; ++i) {
    const std::string id = semTables->Item(i)->Id();
    if (id != anOwnId && SameText(Db().GetSemTable(id)->DbTableName(), aName)) return true;
  }
  // A name the store keeps for something other than a database table (a view of a layer's objects).
  try {
    // Only EKorvanHostError counts as taken; any other exception reaches the caller.
    Db().DbTables()->Table(aName);
  } catch (const EKorvanHostError&) {
    return true;
  }
  return false;
}

void TDbTablesHelper::MakeUniqueTableNames(std::string_view aName1, std::string_view aName2,
                                           std::string& aTableName1, std::string& aTableName2) {
  aTableName1 = MakeUniqueTableName(aName1);
  aTableName2 = MakeUniqueTableName(aName2);
  // Nothing is created between the two calls, so the host can return the same free name twice, as
  // when both inputs are "Roads".
  if (aTableName1 != aTableName2) return;
  const std::string stem = LeftChars(aName2, 50);
  // Tries stem_1 to stem_100, stopping at the first result that differs from the first name. If
  // all 100 attempts collide, the loop ends and the method raises.
  for (int i = 1; i <= 100; ++i) {
    aTableName2 = MakeUniqueTableName(stem + "_" + std::to_string(i));
    if (aTableName2 != aTableName1) return;
  }
  throw Exception(Format("Не удалось создать уникальное имя для таблицы %s", {std::string(aName2)}));
}

void TDbTablesHelper::DeleteDbTableIfExists(std::string_view aTableName) {
  if (!SemDbTableExists(aTableName)) return;
  const std::string name(aTableName);
  Db().DbTables()->Table(name)->Drop();
  Log().LogInfo("Удалена таблица %s", {name});
}

void TDbTablesHelper::AddOrUpdateDbTable(std::string_view aTableName, TTableData& aTableData) {
  const std::string name = aTableName.empty() ? aTableData.TableName() : std::string(aTableName);
  TRef<IKorvanDbTables> manager = Db().DbTables();
  const bool exists = manager->TableExists(name);
  // Whether the table already existed is passed on, so fields are only deleted from a table that
  // had them.
  TRef<IKorvanSemDbTable> table = exists ? manager->Table(name) : manager->CreateTable(name);
  WriteStructure(*table, aTableData, exists);
  table->ApplyStructure();
}

void TDbTablesHelper::WriteStructure(IKorvanSemDbTable& aTable, TTableData& aTableData, bool anExists) {
  TRef<IKorvanDbFields> fields = aTable.Fields();
  // The host gives every semantic table both key columns; "SIMID" of a one-to-one table is its own, which
  // no record of such a table holds. Any other system column a record lacks is asked to go, and the host
  // refuses.
  const auto* semTable = dynamic_cast<const TSemTableData*>(&aTableData);
  // Only for a one-to-one semantic table is SIMID kept although the record lacks it; any other
  // column missing from the record is deleted.
  const bool hostKeepsSimId = semTable && semTable->LinkType() == stLinkOneToOne;
  if (anExists)
    for (int32_t i = 0; i < fields->Count();) {
      TRef<IKorvanDbField> field = fields->Item(i);
      const std::string name = field->Name();
      if (aTableData.Fields().FindByName(name) || (hostKeepsSimId && IsSIMIDFieldName(name))) ++i;
      else field->Delete();
    }
  for (int32_t i = 0; i < aTableData.Fields().Count(); ++i) {
    const TFieldData& data = *aTableData.Fields().GetItem(i);
    const int32_t typeCode = TDataTypeConverter::TypeNameToKorvanFieldDataType(data.DataType());
    // A new semantic table has its system columns already: they are updated like any existing field.
    if (TRef<IKorvanDbField> field = fields->FieldByName(data.Name())) {
      field->SetSize(data.DataSize());
      field->SetType(typeCode);
      field->SetPrecision(data.Precision());
    } else {
      fields->AddField(data.Name(), typeCode, data.DataSize(), 0, 0);
    }
  }
  TRef<IKorvanDbIndexes> indexes = aTable.Indexes();
  while (indexes->Count() >= 1) indexes->Item(0)->Delete();
  for (int32_t i = 0; i < aTableData.Indexes().Count(); ++i) {
    const TIndexData& index = *aTableData.Indexes().GetItem(i);
    const int32_t flags = (index.Primary() ? PrimaryIndexFlag : 0) | (index.Unique() ? UniqueIndexFlag : 0);
    // Index names follow the record's order, so the third index becomes I2.
    indexes->AddIndex("I" + std::to_string(i), index.FieldNames(), flags);
  }
}

// ---- TSemTablesHelper ----

bool TSemTablesHelper::IsExist(std::string_view anID) { return !anID.empty() && Db().SemTableExists(std::string(anID)); }

TRef<IKorvanSemTable> TSemTablesHelper::GetSemTable(const TKorvanID& aSemTableID) {
  // The ID is tried only when it is set and known to the host; otherwise the lookup falls back to
  // GUID or name through the system objects.
  if (!aSemTableID.ID.IsEmpty() && IsExist(aSemTableID.ID.ToString()))
    return Db().GetSemTable(aSemTableID.ID.ToString());
  TRef<IKorvanSysObjectInfo> object = FHelper->SysObjects().GetSysObjectByCID(aSemTableID, ksoSemTable);
  if (!object) return nullptr;
  TSysObjectsHelper::CheckKind(*object, ksoSemTable);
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
  // Walks from the owner up through its owners. The nearest owner holding a table of that name
  // wins, and names are compared exactly, case included.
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
    // A name equal under SameText to an earlier one ends the walk with false, as for tables Roads
    // and roads.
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
    // The reference table itself is left out. The visitor always returns false, so every sibling
    // is checked.
    if (id != referenceId && Db().GetSemTable(id)->LinkType() == linkType) result.push_back(GetSemTableCID(id));
    return false;
  });
  return result;
}

TRef<IKorvanSemTables> TSemTablesHelper::GetSemTablesByOwner(std::string_view anOwnerId) {
  const std::string id(anOwnerId);
  if (!id.empty()) {
    if (Db().AreaExists(id)) return Db().GetArea(id)->SemTablesByOwner();
    // A raster map gives no vector map and falls through to the layer test, then to the raise.
    if (Db().MapExists(id))
      if (TRef<IKorvanVectorMap> map = VectorMapOf(Db(), id)) return map->SemTables();
    if (Db().LayerExists(id)) return Db().GetLayer(id)->SemTables();
  }
  throw Exception(Format("Не найден владелец IKorvanSemTables для объекта %s", {id}));
}

std::string TSemTablesHelper::AddOrUpdateSemTable(TSemTableData& aSemTableData) {
  // The check names the unit of the database helpers, to which the semantic tables' helper belongs.
  if (aSemTableData.ID().IsEmpty())
    AssertFailed("Не задан ID для семантической таблицы", "KorvanAPIHelpers.DbHelpers", __LINE__);
  const std::string id = aSemTableData.ID().ToString();
  TRef<IKorvanSemTable> table = IsExist(id) ? Db().GetSemTable(id) : nullptr;
  // The primary index is ensured before either branch, so both branches write it to the database
  // table.
  aSemTableData.EnsurePrimaryIndex();
  if (table) {
    // An existing table keeps its database table: the record takes the host's name, whatever name
    // it carried.
    aSemTableData.SetTableName(table->DbTableName());
    WriteMetadata(*table, aSemTableData, false);
    FHelper->DbTables().AddOrUpdateDbTable(aSemTableData.TableName(), aSemTableData);
    return table->Id();
  }
  // The new table's own id is passed, so only objects other than this table can force a different
  // name.
  aSemTableData.SetTableName(FHelper->DbTables().TableNameFor(aSemTableData.TableName(), id));
  table = GetSemTablesByOwner(aSemTableData.OwnerID().ToString())->AddWithId(id);
  WriteMetadata(*table, aSemTableData, true);
  // A database table that cannot be made fails the call; the table made above stays.
  FHelper->DbTables().AddOrUpdateDbTable(aSemTableData.TableName(), aSemTableData);
  return table->Id();
}

void TSemTablesHelper::WriteMetadata(IKorvanSemTable& aTable, TSemTableData& aData, bool anIsNew) {
  aTable.SetName(aData.Name());
  if (anIsNew) {
    // Only a new table gets its database table name and link type set; an existing table keeps
    // both.
    aTable.SetDbTableName(aData.TableName());
    // The host gives the database table the system columns of the link type it knows when it is made.
    aTable.SetLinkType(aData.LinkType());
    aTable.Save();
  }
  WriteSysData(aTable, aData);
  aTable.Save();
}

TRef<TSemTableData> TSemTablesHelper::GetSemTableData(const TKorvanID& anID) {
  TRef<IKorvanSemTable> table = GetSemTable(anID);
  if (!table) return nullptr;
  TRef<TObjectData> data = ReadSysData(*table);
  return TRef<TSemTableData>(dynamic_cast<TSemTableData*>(data.Get()));
}

TRef<IKorvanSemTable> TSemTablesHelper::CreateCopySemTable(IKorvanLayer& aTargetLayer,
                                                           IKorvanSemTable& aSourceSemTable) {
  TRef<TObjectData> read = ReadSysData(aSourceSemTable);
  TRef<TSemTableData> data(dynamic_cast<TSemTableData*>(read.Get()));
  if (!data) throw EKorvanException(Format("Не прочитаны данные семантической таблицы %s", {aSourceSemTable.Id()}));
  MakeCopyRecord(*data, aTargetLayer.Id());
  // A free name is picked here, and AddOrUpdateSemTable then passes it through TableNameFor once
  // more with the copy's id.
  data->SetTableName(FHelper->DbTables().MakeUniqueTableName(data->TableName()));
  return Db().GetSemTable(AddOrUpdateSemTable(*data));
}

void TSemTablesHelper::DeleteSemTable(std::string_view aSemTableID) {
  if (!IsExist(aSemTableID)) return;
  TRef<IKorvanSemTable> table = Db().GetSemTable(std::string(aSemTableID));
  // The database table is dropped first, while the metadata still gives its name; the name is read
  // before Delete so the log can show it.
  FHelper->DbTables().DeleteDbTableIfExists(table->DbTable()->Name());
  const std::string name = table->Name();
  table->Delete();
  Log().LogInfo("Удалена семантическая таблица %s", {name});
}
