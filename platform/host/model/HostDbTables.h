#pragma once
// Database tables of the stand-in host: the structure of a table (fields with type codes and sizes,
// indexes) with its pending changes, ApplyStructure turning them into DDL, the statements of the host's
// fragment syntax, the database-table manager, and the conversion of values to the field types.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/model/HostDb.h"
#include "platform/korvan/Korvan_TLB.h"

class TSqliteDb;
class TSqliteStatement;
class TDbTableState;

// Type codes the store accepts for fields.
bool IsSupportedFieldType(int32_t aTypeCode);
// The declared SQL type of a field type code: "TEXT", "INTEGER", "REAL" or "BLOB".
const char* SqlTypeOf(int32_t aTypeCode);
// aValue converted to the stored form of a field type: texts as VT_BSTR, integers as VT_I4 or VT_I8,
// reals as VT_R8, currency as VT_CY, dates as VT_DATE, Booleans as VT_BOOL, blobs as byte arrays;
// Empty and Null as Null. A text for a real field may have ',' as its decimal separator, one for a date
// field the zone of an agency file's date at its end; a text that reads as infinity or NaN is refused.
// A value that does not convert raises EKorvanHostError naming the field.
TVariant CoerceFieldValue(const TVariant& aValue, int32_t aTypeCode, const std::string& aFieldName);
// The column of a row read back in the stored form of the field type.
TVariant ReadFieldValue(const TSqliteStatement& aStatement, int aColumn, int32_t aTypeCode);

// One field of a table structure; the applied values are those the physical table has.
class THostDbField : public TRefObject, public IKorvanDbField {
public:
  THostDbField(std::string aName, int32_t aTypeCode, int32_t aSize, int32_t anAttributes, int32_t aPrecision,
               bool aKey);

  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override;
  int32_t TypeCode() override { return FTypeCode; }
  void SetType(int32_t aTypeCode) override;
  int32_t Size() override { return FSize; }
  void SetSize(int32_t aSize) override { FSize = aSize; }
  int32_t Precision() override { return FPrecision; }
  void SetPrecision(int32_t aPrecision) override { FPrecision = aPrecision; }
  int32_t Attributes() override { return FAttributes; }
  void Delete() override;

  // The structure that holds the field; nil once it was deleted or its table dropped.
  void SetOwner(TDbTableState* anOwner) { FOwner = anOwner; }
  bool IsKey() const { return FKey; }
  bool IsApplied() const { return !FAppliedName.empty(); }
  const std::string& AppliedName() const { return FAppliedName; }
  int32_t AppliedTypeCode() const { return FAppliedTypeCode; }
  void MarkApplied() {
    FAppliedName = FName;
    FAppliedTypeCode = FTypeCode;
  }

private:
  void CheckNotKey();

  std::string FName;
  int32_t FTypeCode;
  int32_t FSize;
  int32_t FAttributes;
  int32_t FPrecision;
  bool FKey;
  TDbTableState* FOwner = nullptr;
  std::string FAppliedName;
  int32_t FAppliedTypeCode = 0;
};

class THostDbIndex : public TRefObject, public IKorvanDbIndex {
public:
  THostDbIndex(std::string aName, std::string aFieldNames, int32_t anOptions);

  std::string Name() override { return FName; }
  std::string FieldNames() override { return FFieldNames; }
  void SetFieldNames(const std::string& aFieldNames) override { FFieldNames = aFieldNames; }
  int32_t Options() override { return FOptions; }
  void Delete() override;

  void SetOwner(TDbTableState* anOwner) { FOwner = anOwner; }
  // The field names of the list, separated by ';' or ','.
  std::vector<std::string> FieldList() const;
  bool IsApplied() const { return FApplied; }
  const std::string& AppliedFieldNames() const { return FAppliedFieldNames; }
  void MarkApplied() {
    FApplied = true;
    FAppliedFieldNames = FFieldNames;
  }

private:
  std::string FName;
  std::string FFieldNames;
  int32_t FOptions;
  TDbTableState* FOwner = nullptr;
  bool FApplied = false;
  std::string FAppliedFieldNames;
};

// The structure of one database table, shared by every interface object of that table name.
class TDbTableState : public TRefObject {
public:
  // Loads the structure the store keeps for aName, or starts a table that does not exist yet. Names read
  // back from the file get the checks names from callers get; a table holding any other is refused.
  TDbTableState(THostDb& aDb, std::string aName, int32_t aLinkType);
  ~TDbTableState() override;

  const std::string& Name() const { return FName; }
  // -1 for a plain table, else the link type of the semantic table it was created for.
  int32_t LinkType() const { return FLinkType; }
  bool Exists() const { return FExists; }
  std::vector<TRef<THostDbField>>& Fields() { return FFields; }
  std::vector<TRef<THostDbIndex>>& Indexes() { return FIndexes; }
  THostDbField* FindField(const std::string& aName);
  THostDbField* FindAppliedField(const std::string& aName);

  TRef<THostDbField> AddField(const std::string& aName, int32_t aTypeCode, int32_t aSize, int32_t anAttributes,
                              int32_t aPrecision);
  TRef<THostDbIndex> AddIndex(const std::string& aName, const std::string& aFieldNames, int32_t anOptions);
  // Removes a field or an index from the pending structure.
  void RemoveField(THostDbField* aField);
  void RemoveIndex(THostDbIndex* anIndex);
  void ApplyStructure();
  // The pending changes are dropped and the applied structure read again.
  void CancelStructure();
  // Drops the physical table and what the store keeps of it; the structure is then that of a table that
  // does not exist.
  void Drop();
  // Raises "Table %s does not exist" until the structure was applied once.
  void CheckExists();

private:
  void Load();
  void Detach();
  void Create();
  void Alter();
  void Rebuild();
  bool HoldsNothingOfItsOwn();
  void CreateIndexes(bool anAll);
  void SaveMetadata();
  std::string ColumnDefinitions() const;
  std::string PhysicalIndexName(THostDbIndex& anIndex) const;
  // The index on "ID" of a table whose records belong to objects (link type 1).
  std::string KeyIndexName() const { return "korvan_key_" + FName; }

  THostDb& FDb;
  std::string FName;
  int32_t FLinkType;
  bool FExists = false;
  std::vector<TRef<THostDbField>> FFields;
  std::vector<TRef<THostDbIndex>> FIndexes;
  // An applied field was deleted: the table is rebuilt without it.
  bool FFieldsDropped = false;
  // Physical names of applied indexes that were deleted.
  std::vector<std::string> FDroppedIndexes;
};

// What map objects need of one semantic table of a layer: its names, link type and applied fields.
struct TSemTableInfo : public TRefObject {
  struct TField {
    std::string Name;
    int32_t TypeCode;
  };
  THostKey Key = 0;
  std::string Name;
  std::string DbTableName;
  // UpperCase of DbTableName, made on first use: names are compared ignoring case for every value an
  // object reads or writes.
  const std::string& UpperDbTableName() const;
  int32_t LinkType = 0;
  bool Exists = false;
  std::vector<TField> Fields; // user fields, without ID and SIMID
  std::unordered_map<std::string, int> FieldIndex;
  // The statements that write a record, by the set of fields they write ('1' for a field written): the
  // text, and the connection's cached statement while its cache keeps it.
  struct TWriteStatement {
    std::string Sql;
    TSqliteStatement* Statement = nullptr;
    uint64_t CacheGeneration = 0;
  };
  std::unordered_map<std::string, TWriteStatement> InsertSql;
  std::unordered_map<std::string, TWriteStatement> UpdateSql;
  // The statement used last, with its set of fields and whether it updates.
  TWriteStatement* LastWrite = nullptr;
  std::string LastWriteMask;
  bool LastWriteStored = false;

  // The field index of a name (exact, then ignoring case); -1 when none.
  int FindField(const std::string& aName) const;
  // As FindField; a name found exactly is kept by where its text lies, as callers mostly ask with the
  // same texts again.
  int FindFieldKept(const std::string& aName) const;

private:
  struct TNameSlot {
    const char* Text = nullptr;
    int Index = -1;
  };
  mutable std::array<TNameSlot, 64> FNameSlots;
  mutable std::string FUpperDbTableName;
  mutable bool FUpperMade = false;
};

// IKorvanSemDbTable over a shared structure.
class THostSemDbTable : public TRefObject, public IKorvanSemDbTable {
public:
  THostSemDbTable(TRef<THostDb> aDb, TRef<TDbTableState> aState);
  ~THostSemDbTable() override;

  std::string Name() override { return FState->Name(); }
  TRef<IKorvanDbFields> Fields() override;
  TRef<IKorvanDbIndexes> Indexes() override;
  void ApplyStructure() override;
  TRef<IKorvanSemDbDataSet> Select(const std::string& aFields, const std::string& aWhere,
                                   const TVariant& aValues) override;
  void Insert(const std::string& aFields, const std::string& aPlaceholders, const TVariant& aValues) override;
  void UpdateWhere(const std::string& anAssignments, const std::string& aWhere, const TVariant& aValues) override;
  void DeleteWhere(const std::string& aWhere, const TVariant& aValues) override;
  void CancelStructure() override { FState->CancelStructure(); }
  void Drop() override;

private:
  // What the last select's texts were made into, kept while the structure and the connection's cache of
  // statements stay as they were: a caller that looks keys up again and again (the import in update
  // mode) parses, checks and prepares once.
  struct TSelect {
    std::string Fields;
    std::string Where;
    uint64_t Generation = 0;
    uint64_t CacheGeneration = 0;
    int ParamCount = 0;
    TSqliteStatement* Statement = nullptr;
    std::vector<std::string> Names;
    std::vector<int32_t> Types;
    TRef<IKorvanSemDbDataSet> NoRows;
  };

  TRef<THostDb> FDb;
  TRef<TDbTableState> FState;
  std::unique_ptr<TSelect> FSelect;
};

class THostDbTables : public TRefObject, public IKorvanDbTables {
public:
  explicit THostDbTables(TRef<THostDb> aDb) : FDb(std::move(aDb)) {}

  std::string UniqueTableName(const std::string& aName) override;
  bool TableExists(const std::string& aName) override;
  TRef<IKorvanSemDbTable> Table(const std::string& aName) override;
  TRef<IKorvanSemDbTable> CreateTable(const std::string& aName) override;

private:
  TRef<THostDb> FDb;
};

// The physical name of an index the store keeps on a table: aPrefix, the byte length of the table name,
// the table name and aName, joined by '_'. The length makes the split unambiguous, so that no two
// (table, name) pairs share a physical name ("a" + "b_c" and "a_b" + "c" differ).
std::string StoreIndexName(std::string_view aPrefix, const std::string& aTable, const std::string& aName);
// True when an index of that name exists and belongs to aTable.
bool TableHasIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex);
// Drops the index of that name when it belongs to aTable; an index of another table is left alone.
void DropTableIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex);

// The values of a statement's parameters: Empty or Null give none, an array its elements in order, any
// other value itself.
std::vector<TVariant> StatementValues(const TVariant& aValues);
