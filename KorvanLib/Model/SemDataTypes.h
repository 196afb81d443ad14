#pragma once
// The registry of semantic field types, the records that describe row-level work on host tables
// (changes, keyed selects, semantic-table queries) with their marshalled forms, and the marker that
// stands for a long value that exists but was not loaded.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Model/QelDbs.h"
#include "Libraries/QelLib/foundation/StrMarshals.h"
#include "platform/ole/Variant.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"

enum TSemFieldTypeCapability : uint8_t {
  SemFieldTypeCapability_CanBeDefined,
  SemFieldTypeCapability_CanBeDefinedWithSize,
  SemFieldTypeCapability_CanBeIndexed,
  SemFieldTypeCapability_CanBeEditedWithSingleLineEdit,
  SemFieldTypeCapability_CanBeConvertedToDisplayText,
  SemFieldTypeCapability_IsMemo,
  SemFieldTypeCapability_IsBlob,
};
// Set of TSemFieldTypeCapability: bit n for the capability of ordinal n.
using TSemFieldTypeCapabilities = uint8_t;

// Generic data-set field kinds.
enum TVclFieldType : uint8_t {
  VclFieldType_Unknown,
  VclFieldType_String,
  VclFieldType_Smallint,
  VclFieldType_Integer,
  VclFieldType_Word,
  VclFieldType_Boolean,
  VclFieldType_Float,
  VclFieldType_Currency,
  VclFieldType_BCD,
  VclFieldType_Date,
  VclFieldType_Time,
  VclFieldType_DateTime,
  VclFieldType_Bytes,
  VclFieldType_VarBytes,
  VclFieldType_AutoInc,
  VclFieldType_Blob,
  VclFieldType_Memo,
  VclFieldType_Graphic,
  VclFieldType_FmtMemo,
  VclFieldType_ParadoxOle,
  VclFieldType_DBaseOle,
  VclFieldType_TypedBinary,
  VclFieldType_Cursor,
  VclFieldType_FixedChar,
  VclFieldType_WideString,
  VclFieldType_Largeint,
  VclFieldType_ADT,
  VclFieldType_Array,
  VclFieldType_Reference,
  VclFieldType_DataSet,
  VclFieldType_OraBlob,
  VclFieldType_OraClob,
  VclFieldType_Variant,
  VclFieldType_Interface,
  VclFieldType_IDispatch,
  VclFieldType_Guid,
  VclFieldType_TimeStamp,
  VclFieldType_FMTBcd,
  VclFieldType_FixedWideChar,
  VclFieldType_WideMemo,
  VclFieldType_OraTimeStamp,
  VclFieldType_OraInterval,
};

// One semantic field type of the registry. The registry owns the twenty types for the whole run;
// lookups hand out the shared objects, and nil stands for no type.
class TSemFieldType : public TObject {
public:
  TSemFieldType(std::string aName, TSemFieldTypeCapabilities aCapabilities, std::string aCaption,
                TQelDbDataType aDbType, TVarType aVarType, std::vector<TVclFieldType> aVclFieldTypes);

  std::string FName;
  TSemFieldTypeCapabilities FCapabilities;
  std::string FCaption;
  TQelDbDataType FDbType;
  TVarType FVarType;
  std::vector<TVclFieldType> FVclFieldTypes;

  // Registry look-ups. The From... forms raise a plain Exception when nothing matches.
  static const TSemFieldType* FromDbType(TQelDbDataType aType);
  static const TSemFieldType* FromName(std::string_view aName);
  // Nil for Empty and Null.
  static const TSemFieldType* FromVarType(TVarType aVarType);
  static const TSemFieldType* FindByVclFieldType(TVclFieldType aType);
  static const TSemFieldType* FromVclFieldType(TVclFieldType aType);
  // Append the choices of a table or reference-book definition (caption, type as the item's object);
  // a table also offers a reference-book link and a computed field, which carry no type.
  static void GetTypesForSemTableDefinition(TStringList& aList);
  static void GetTypesForRefBookDefinition(TStringList& aList);
  static std::vector<std::string> ArrayTo(const std::vector<const TSemFieldType*>& aTypes);
  static std::vector<const TSemFieldType*> ArrayFrom(const std::vector<std::string>& aNames);
  static std::vector<const TSemFieldType*> ArrayFrom(const TQelDbDataTypeDynArray& aTypes);
  // One string: the name, empty for no type.
  static const TSemFieldType* LoadFrom(TStrUnmarshal& aReader);
  static void SaveTo(TStrMarshal& aWriter, const TSemFieldType* aType);

  bool Has(TSemFieldTypeCapability aCapability) const { return (FCapabilities >> aCapability) & 1; }
  TVclFieldType GetVclFieldType() const;
  bool CanBeDefined() const { return Has(SemFieldTypeCapability_CanBeDefined); }
  // Sized and neither BLOB nor memo: the string-like types.
  bool CanBeDefinedWithSize() const;
  bool CanBeIndexed() const { return Has(SemFieldTypeCapability_CanBeIndexed); }
  bool CanBeEditedWithSingleLineEdit() const { return Has(SemFieldTypeCapability_CanBeEditedWithSingleLineEdit); }
  bool CanBeConvertedToDisplayText() const { return Has(SemFieldTypeCapability_CanBeConvertedToDisplayText); }
  bool IsMemo() const { return Has(SemFieldTypeCapability_IsMemo); }
  bool IsBlob() const { return Has(SemFieldTypeCapability_IsBlob); }
  bool IsBlobOrMemo() const { return IsBlob() || IsMemo(); }

  // These answer False for no type.
  static bool IsString(const TSemFieldType* aType);
  static bool IsNumeric(const TSemFieldType* aType);
  static bool IsFloat(const TSemFieldType* aType);
  // Same object or names equal ignoring case; False when either is no type.
  static bool IsEquals(const TSemFieldType* aType, const TSemFieldType* anOther);
};

// The registry in its fixed order (the order decides look-ups that match more than one type).
const std::vector<const TSemFieldType*>& SemFieldTypes();

// Stands in for a long (BLOB or memo) value that is not null but was not loaded: a byte array [0, 22]
// of "Not", "Null", "But", "Not", "Loaded" joined by the byte 1.
const TVariant& NotLoadedSignature();

using TVariantDynArray = std::vector<TVariant>;
// Rows of cells; every row of one table has the same number of cells.
using TVariantTable = std::vector<TVariantDynArray>;

enum TDbTableChangeType : uint8_t { TableChange_Update, TableChange_Delete, TableChange_Insert };

enum TSelectNotNullLongValues : uint8_t {
  // Long values that are not null come back as NotLoadedSignature.
  SelectNotNullLongValues_NotLoadedSignature,
  SelectNotNullLongValues_Data,
};

// A batch of inserted, deleted or updated rows of one table. FieldNames holds the key fields first
// (KeyFieldCount of them), then the data fields; each row of Values has one cell per name.
struct TDbTableChange {
  TDbTableChangeType ChangeType = TableChange_Update;
  std::string TableId;
  std::string TableName;
  std::vector<std::string> FieldNames;
  int32_t KeyFieldCount = 0;
  TVariantTable Values;

  // Sets the type and empties the fields and rows; the table's id and name are kept.
  void Init(TDbTableChangeType aChangeType);
  // Each sizes Values to aRecordCount rows of unassigned cells.
  void InitInsert(std::string_view aTableId, std::string_view aTableName, const std::vector<std::string>& aFieldNames,
                  int32_t aRecordCount);
  void InitDelete(std::string_view aTableId, std::string_view aTableName,
                  const std::vector<std::string>& aKeyFieldNames, int32_t aRecordCount);
  void InitUpdate(std::string_view aTableId, std::string_view aTableName,
                  const std::vector<std::string>& aKeyFieldNames, const std::vector<std::string>& aDataFieldNames,
                  int32_t aRecordCount);
  // Appends a row of copies of the first FieldNames.size() values; fewer values raise EArgumentException.
  void AppendRecord(const TVariantDynArray& aValues);

  std::vector<std::string> GetKeyFieldNames() const;
  std::vector<std::string> GetDataFieldNames() const;
  // Row index outside Values raises the index assertion.
  TVariantDynArray GetKeyValues(int32_t aRowIndex) const;
  TVariantDynArray GetDataValues(int32_t aRowIndex) const;
  bool HasChanges() const;

  void SaveTo(TStrMarshal& aWriter) const;
  void LoadFrom(TStrUnmarshal& aReader);
};

// A keyed select of one table: no key fields and no key rows select every row.
struct TDbTableSelect {
  std::string TableName;
  std::vector<std::string> SelectFieldNames;
  TSelectNotNullLongValues SelectNotNullLongValues = SelectNotNullLongValues_NotLoadedSignature;
  std::vector<std::string> KeyFieldNames;
  TVariantTable KeyFieldValues;

  void SaveTo(TStrMarshal& aWriter) const;
  void LoadFrom(TStrUnmarshal& aReader);
};
using TDbTableSelectDynArray = std::vector<TDbTableSelect>;

// The rows of one semantic table wanted by a semantic-tables query.
struct TSemTableQuery {
  TID SemTableID;
  std::string TableName;
  std::vector<std::string> SelectFieldNames;
  std::string Condition;
  TVariantDynArray WhereParams;

  void Clear() { *this = TSemTableQuery(); }
};
using TSemTableQueryDynArray = std::vector<TSemTableQuery>;

// The semantic rows of a list of map objects, over several tables.
struct TSemTablesQuery {
  TID TablesOwnerID;
  TSemTableQueryDynArray Tables;
  TSelectNotNullLongValues SelectNotNullLongValues = SelectNotNullLongValues_NotLoadedSignature;
  std::vector<std::string> ObjectIDs;

  void Clear() { *this = TSemTablesQuery(); }
  void AddTable(const TSemTableQuery& aTable) { Tables.push_back(aTable); }
  // One select per table, keyed by "ID" with one row per object id.
  TDbTableSelectDynArray ToDbTableSelect() const;
};

// One long value (BLOB or memo) of one row, by its key.
struct TSemTableBlobQuery {
  std::string TableName;
  std::vector<std::string> SelectFieldNames;
  std::vector<std::string> KeyFieldNames;
  TVariantDynArray KeyFieldValues;

  void InitGetBlobOrMemo(std::string_view aTableName, const std::vector<std::string>& aSelectFieldNames,
                         const std::vector<std::string>& aKeyFieldNames, const TVariantDynArray& aKeyFieldValues);
  TDbTableSelect ToDbTableSelect() const;
};

// The object ids of every row of a semantic table: "ID" of a one-to-one table, else "SIMID".
struct TSemTableIDsQuery {
  std::string TableName;
  bool IsOneToOne = false;

  TDbTableSelect ToDbTableSelect() const;
};
