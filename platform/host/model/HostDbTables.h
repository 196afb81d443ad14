#pragma once
// Database tables of the stand-in host as the add-on reaches them: the table interface over a table's
// shared structure (TDbTableState, HostDb.h), the statements of the host's fragment syntax, the
// database-table manager, and the conversion of values to the field types.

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

// aValue converted to the stored form of a field type: texts as VT_BSTR, integers as VT_I4 or VT_I8,
// reals as VT_R8, currency as VT_CY, dates as VT_DATE, Booleans as VT_BOOL, blobs as byte arrays;
// Empty and Null as Null. A text for a real field may have ',' as its decimal separator, one for a date
// field the zone of an agency file's date at its end; a text that reads as infinity or NaN is refused.
// A value that does not convert raises EKorvanHostError naming the field.
TVariant CoerceFieldValue(const TVariant& aValue, int32_t aTypeCode, const std::string& aFieldName);
// The column of a row read back in the stored form of the field type.
TVariant ReadFieldValue(const TSqliteStatement& aStatement, int aColumn, int32_t aTypeCode);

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


// The values of a statement's parameters: Empty or Null give none, an array its elements in order, any
// other value itself.
std::vector<TVariant> StatementValues(const TVariant& aValues);
