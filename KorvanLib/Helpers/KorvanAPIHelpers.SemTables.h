#pragma once
// Semantic tables of the host and the database tables behind them: free table names, and semantic
// tables found by id, name or owner, with the checks of their names and link types.

#include <string>
#include <string_view>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "KorvanLib/Model/KorvanIDs.h"

class TTableData;
class TSemTableData;

class TDbTablesHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  bool SemDbTableExists(std::string_view aTableName);
  // A name no database table has: aName itself, or aName with a number the host appends.
  std::string MakeUniqueTableName(std::string_view aName);
  // The database-table name of a new semantic table or reference book (of id anOwnId) whose record names
  // aName: aName itself, also when a table of that name is left behind by no object (it is taken up with
  // its rows); a free name beside it when another reference book or semantic table keeps that table, or
  // the store keeps the name for something other than a database table.
  std::string TableNameFor(const std::string& aName, const std::string& anOwnId);
  // Two different free names; when the host gives the same name twice the second is tried as the
  // first 50 characters of aName2 with "_1" ... "_100" appended. Raises "Не удалось создать уникальное
  // имя для таблицы %s" after that.
  void MakeUniqueTableNames(std::string_view aName1, std::string_view aName2, std::string& aTableName1,
                            std::string& aTableName2);
  // Drops the table with its rows when it exists.
  void DeleteDbTableIfExists(std::string_view aTableName);
  // Creates the table (aTableName, or the record's table name when empty) with the record's fields and
  // indexes, or brings an existing one to them: fields the record lacks go (a semantic table's system
  // columns "ID" and "SIMID" are the host's, which refuses to delete them), the others get the record's
  // type, size and precision, and the indexes are replaced by the record's, named I0, I1, ... A failing
  // host call raises; what was changed before it is not undone.
  void AddOrUpdateDbTable(std::string_view aTableName, TTableData& aTableData);

private:
  void WriteStructure(IKorvanSemDbTable& aTable, TTableData& aTableData, bool anExists);
  bool TableKeptByAnother(const std::string& aName, const std::string& anOwnId);
};

class TSemTablesHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  bool IsExist(std::string_view anID);
  // By ID when it exists, else by GUID or name (an object of another kind is never taken); nil.
  TRef<IKorvanSemTable> GetSemTable(const TKorvanID& aSemTableID);
  // The owner's own semantic table that matches aTableID: by GUIDs when both have one, else by IDs when
  // both have one, else by names ignoring case; nil for a nil owner or no match.
  TRef<IKorvanSemTable> GetSemTable(IKorvanSysObjectInfo* anOwner, const TKorvanID& aTableID);
  // The first own semantic table of that exact name, of the owner or else of its owners upward; nil.
  TRef<IKorvanSemTable> GetSemTableByName(IKorvanSysObjectInfo* anOwner, std::string_view aName);
  // Empty when no semantic table has the id.
  TKorvanID GetSemTableCID(std::string_view aSemTableID);
  // The record of the semantic table; nil when there is no such table.
  TRef<TSemTableData> GetSemTableData(const TKorvanID& anID);
  // A copy "Копия_<name>" of the table in the layer, under a new id and GUID, with a database table of
  // a free name.
  TRef<IKorvanSemTable> CreateCopySemTable(IKorvanLayer& aTargetLayer, IKorvanSemTable& aSourceSemTable);
  // The semantic tables of an area, a vector map or a layer; raises "Не найден владелец IKorvanSemTables
  // для объекта %s" for any other id.
  TRef<IKorvanSemTables> GetSemTablesByOwner(std::string_view anOwnerId);
  // Writes the metadata and the database table of a semantic table that must have an id, and returns its
  // id. An existing table keeps its database table, whose name the record then takes; a new one takes
  // the record's table name as TDbTablesHelper::TableNameFor gives it (the record takes that too). A new
  // table whose database table cannot be made stays as the host keeps it.
  std::string AddOrUpdateSemTable(TSemTableData& aSemTableData);
  // Drops the database table and then deletes the metadata; nothing for an unknown id.
  void DeleteSemTable(std::string_view aSemTableID);
  TKorvanIDDynArray GetSemTableCIDs(std::string_view anOwnerID);
  // False when two own semantic tables of the owner share a name (ignoring case).
  bool ValidateSemTableNames(IKorvanSysObjectInfo* anOwner);
  // The sibling tables of the reference table that have its link type; empty when it does not exist.
  TKorvanIDDynArray GetCompatibleSemTableCIDs(std::string_view anOwnerID, std::string_view CompatibleWithTableID);

private:
  void WriteMetadata(IKorvanSemTable& aTable, TSemTableData& aData, bool anIsNew);
};
