/*
 * Builds the fixed registry of twenty semantic field types and answers look-ups over it by name,
 * data-type word, Variant type and field kind; lookups that match more than one type return the
 * first in registry order. The change, select and query records keep their key columns before
 * their data columns and share the marshalled form of a table of Variant cells. That form is a row
 * count, a column count and then every cell in row order. Saving checks the whole table before
 * writing anything, and loading checks both counts against the bytes left before allocating rows.
 */
#include "KorvanLib/Model/SemDataTypes.h"

#include <algorithm>
#include <array>
#include <memory>

#include "KorvanLib/Model/SemDataTypes.Converters.h"
#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// Folds capability ordinals into a bit set, bit n for ordinal n; for example CanBeIndexed, ordinal
// 2, gives 1 << 2 = 4.
constexpr TSemFieldTypeCapabilities Caps(std::initializer_list<TSemFieldTypeCapability> aCapabilities) {
  TSemFieldTypeCapabilities result = 0;
  for (TSemFieldTypeCapability capability : aCapabilities) result |= TSemFieldTypeCapabilities(1u << capability);
  return result;
}

// One-bit sets used to spell each registry entry's capabilities; D | I | E | T gives 1 + 4 + 8 +
// 16 = 29.
constexpr TSemFieldTypeCapabilities D = Caps({SemFieldTypeCapability_CanBeDefined});
constexpr TSemFieldTypeCapabilities S = Caps({SemFieldTypeCapability_CanBeDefinedWithSize});
constexpr TSemFieldTypeCapabilities I = Caps({SemFieldTypeCapability_CanBeIndexed});
constexpr TSemFieldTypeCapabilities E = Caps({SemFieldTypeCapability_CanBeEditedWithSingleLineEdit});
constexpr TSemFieldTypeCapabilities T = Caps({SemFieldTypeCapability_CanBeConvertedToDisplayText});
constexpr TSemFieldTypeCapabilities M = Caps({SemFieldTypeCapability_IsMemo});
constexpr TSemFieldTypeCapabilities B = Caps({SemFieldTypeCapability_IsBlob});

// The twenty types, owned for the whole run; built on first use.
class TSemFieldTypeRegistry {
public:
  // The order of these calls is the look-up order. String precedes Guid, FileName, FolderName, Url
  // and MapObjectGlobalId, and OleDocument precedes FileContent and Binary, so searches by
  // data-type word or field kind never reach the later ones.
  TSemFieldTypeRegistry() {
    Add("Boolean", D | I | E | T, "Логическое", QelDbDataType_Boolean, VT_BOOL, {VclFieldType_Boolean});
    Add("Integer", D | I | E | T, "Целое число", QelDbDataType_Integer, VT_I4,
        {VclFieldType_Integer, VclFieldType_Smallint, VclFieldType_Word, VclFieldType_AutoInc});
    Add("Int64", D | I | E | T, "Целое число (64 бита)", QelDbDataType_Int64, VT_I8, {VclFieldType_Largeint});
    Add("Float", D | I | E | T, "Вещественное число", QelDbDataType_Float, VT_R8,
        {VclFieldType_Float, VclFieldType_BCD, VclFieldType_FMTBcd});
    Add("Currency", D | I | E | T, "Денежная единица", QelDbDataType_Currency, VT_CY, {VclFieldType_Currency});
    Add("DateTime", D | I | E | T, "Дата/время", QelDbDataType_DateTime, VT_DATE, {VclFieldType_DateTime});
    Add("Date", D | I | E | T, "Дата", QelDbDataType_Date, VT_DATE, {VclFieldType_Date});
    Add("Time", D | I | E | T, "Время", QelDbDataType_Time, VT_DATE,
        {VclFieldType_Time, VclFieldType_TimeStamp, VclFieldType_OraTimeStamp});
    Add("String", D | S | I | E | T, "Строка", QelDbDataType_String, VT_ANSISTRING,
        {VclFieldType_String, VclFieldType_FixedChar, VclFieldType_WideString, VclFieldType_Guid,
         VclFieldType_FixedWideChar});
    Add("Guid", D | I | E | T, "Guid", QelDbDataType_Guid, VT_ANSISTRING, {VclFieldType_Guid});
    Add("Memo", D | S | T | M, "Текст", QelDbDataType_Memo, VT_ANSISTRING,
        {VclFieldType_Memo, VclFieldType_OraClob, VclFieldType_WideMemo});
    Add("RtfMemo", D | S | T | M, "Форматированный текст (RTF)", QelDbDataType_Memo, VT_ANSISTRING,
        {VclFieldType_FmtMemo});
    Add("FileName", D | S | I | E | T, "Имя файла", QelDbDataType_String, VT_ANSISTRING, {VclFieldType_String});
    Add("FolderName", D | S | I | E | T, "Имя папки", QelDbDataType_String, VT_ANSISTRING, {VclFieldType_String});
    Add("Url", D | S | I | E | T, "Внешний рессурс (URL)", QelDbDataType_String, VT_ANSISTRING,
        {VclFieldType_String});
    Add("Picture", D | S | B, "Рисунок (BLOB)", QelDbDataType_Blob1, VT_ANSISTRING, {VclFieldType_Graphic});
    Add("OleDocument", D | S | B, "Документ OLE (BLOB)", QelDbDataType_Blob2, VT_BYTEARRAY,
        {VclFieldType_ParadoxOle, VclFieldType_DBaseOle, VclFieldType_OraBlob, VclFieldType_TypedBinary,
         VclFieldType_Bytes, VclFieldType_VarBytes, VclFieldType_Blob});
    Add("FileContent", S | B, "Содержимое файла (BLOB)", QelDbDataType_Blob, VT_BYTEARRAY, {VclFieldType_Blob});
    Add("MapObjectGlobalId", S | I | T, "Ссылка на пространственный объект", QelDbDataType_String, VT_ANSISTRING,
        {VclFieldType_String});
    Add("Binary", S | B, "Блок данных (BLOB)", QelDbDataType_Blob, VT_BYTEARRAY, {VclFieldType_Blob});
  }

  // Non-owning pointers in insertion order; they stay valid as long as the registry, which
  // SemFieldTypes keeps for the whole run.
  const std::vector<const TSemFieldType*>& Types() const { return FView; }

private:
  // Each type gets its own heap object so the pointers handed out through FView never move when
  // FTypes grows.
  void Add(const char* aName, TSemFieldTypeCapabilities aCapabilities, const char* aCaption, TQelDbDataType aDbType,
           TVarType aVarType, std::vector<TVclFieldType> aVclFieldTypes) {
    FTypes.push_back(std::make_unique<TSemFieldType>(aName, aCapabilities, aCaption, aDbType, aVarType,
                                                     std::move(aVclFieldTypes)));
    FView.push_back(FTypes.back().get());
  }

  std::vector<std::unique_ptr<TSemFieldType>> FTypes;
  std::vector<const TSemFieldType*> FView;
};

const TSemFieldType* Named(std::string_view aName) { return TSemFieldType::FromName(aName); }

// Named raises for a name missing from the registry; the cast only lets a const registry object be
// stored as the list item's object.
void AppendTypes(TStringList& aList, std::initializer_list<const char*> aNames) {
  for (const char* name : aNames) {
    const TSemFieldType* type = Named(name);
    aList.AddObject(type->FCaption, const_cast<TSemFieldType*>(type));
  }
}

// Every cell of every row costs at least its 16-bit type code.
constexpr size_t kMinVariantSize = 2;
// A table of rows without cells takes no bytes per row, so its row count has no natural bound.
constexpr int32_t kMaxEmptyRows = 1 << 20;

// Raises before anything is written when the table cannot be stored: rows of differing lengths, or a
// cell of a type the marshalling does not know.
void CheckVariantTable(const TStrMarshal& aWriter, const TVariantTable& aTable) {
  // Row width is taken from the first row; an empty table has zero columns and nothing to check.
  const size_t columns = aTable.empty() ? 0 : aTable.front().size();
  for (const TVariantDynArray& row : aTable) {
    if (row.size() != columns) throw EArgumentException("Rows of a variant table differ in length");
    // VariantSize's result is unused here: the call is kept only so an unsupported cell raises
    // before the caller writes its first byte.
    for (const TVariant& cell : row) aWriter.VariantSize(cell);
  }
}

// Only the first row's width is written, which is sound because CheckVariantTable has already
// required every row to match it.
void WriteVariantTable(TStrMarshal& aWriter, const TVariantTable& aTable) {
  aWriter.WriteInt32(static_cast<int32_t>(aTable.size()));
  aWriter.WriteInt32(aTable.empty() ? 0 : static_cast<int32_t>(aTable.front().size()));
  for (const TVariantDynArray& row : aTable)
    for (const TVariant& cell : row) aWriter.WriteVariant(cell);
}

// Makes aTable R rows of C cells and fills them in order: a failure leaves the cells read before it.
void ReadVariantTable(TStrUnmarshal& aReader, TVariantTable& aTable) {
  const int32_t rows = aReader.ReadInt32();
  const int32_t columns = aReader.ReadInt32();
  // Bytes left after the two counts; a position at or past the end, or negative, counts as none
  // left.
  const size_t remaining = aReader.Pos >= 0 && static_cast<size_t>(aReader.Pos) < aReader.Data.size()
                               ? aReader.Data.size() - static_cast<size_t>(aReader.Pos)
                               : 0;
  // Each cell needs at least two bytes, so the cells must fit in the remaining bytes. For example,
  // 3 rows of 4 columns with 30 bytes left fits (12 <= 15), but with 20 bytes left it fails (12 >
  // 10). Rows without columns are capped at 1,048,576 instead.
  const bool fits = rows >= 0 && columns >= 0 &&
                    (columns == 0 ? rows <= kMaxEmptyRows
                                  : static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) <=
                                        remaining / kMinVariantSize);
  if (!fits) throw Exception("Error unmarshaling: end of data reached");
  // Replaces any previous contents; every cell starts unassigned until ReadVariant fills it.
  aTable.assign(static_cast<size_t>(rows), TVariantDynArray(static_cast<size_t>(columns)));
  for (TVariantDynArray& row : aTable)
    for (TVariant& cell : row) aReader.ReadVariant(cell);
}

// The first aCount entries (aCount clamped to the vector), or the entries after them.
template <class TItem> std::vector<TItem> Head(const std::vector<TItem>& anItems, int32_t aCount) {
  // Negative counts clamp to 0 and counts past the end clamp to the size. For example, 2 over [A,
  // B, C] gives Head [A, B] and Tail [C]; 5 gives Head [A, B, C] and an empty Tail.
  const size_t count = std::min(anItems.size(), static_cast<size_t>(std::max(aCount, 0)));
  return std::vector<TItem>(anItems.begin(), anItems.begin() + static_cast<std::ptrdiff_t>(count));
}
template <class TItem> std::vector<TItem> Tail(const std::vector<TItem>& anItems, int32_t aCount) {
  const size_t count = std::min(anItems.size(), static_cast<size_t>(std::max(aCount, 0)));
  return std::vector<TItem>(anItems.begin() + static_cast<std::ptrdiff_t>(count), anItems.end());
}

} // namespace

// The function-local static is built once, on the first call, and C++ makes that first
// construction happen only once even with concurrent callers.
const std::vector<const TSemFieldType*>& SemFieldTypes() {
  static const TSemFieldTypeRegistry registry;
  return registry.Types();
}

const TVariant& NotLoadedSignature() {
  static const TVariant marker = [] {
    // The literal is split before "But" because a hex escape swallows every following hex digit,
    // and B is one. The length drops the terminating null, so the marker holds only the visible
    // bytes.
    static constexpr char kText[] = "Not\x01Null\x01" "But\x01Not\x01Loaded";
    return TVariant::ByteArray(kText, sizeof(kText) - 1);
  }();
  return marker;
}

TSemFieldType::TSemFieldType(std::string aName, TSemFieldTypeCapabilities aCapabilities, std::string aCaption,
                             TQelDbDataType aDbType, TVarType aVarType, std::vector<TVclFieldType> aVclFieldTypes)
    : FName(std::move(aName)), FCapabilities(aCapabilities), FCaption(std::move(aCaption)), FDbType(aDbType),
      FVarType(aVarType), FVclFieldTypes(std::move(aVclFieldTypes)) {}

const TSemFieldType* TSemFieldType::FromDbType(TQelDbDataType aType) {
  // A plain BLOB word stands for the OLE document type.
  const TQelDbDataType wanted = aType == QelDbDataType_Blob ? QelDbDataType_Blob2 : aType;
  // First match in registry order, so the String word gives String (never FileName or Url) and the
  // Memo word gives Memo (never RtfMemo).
  for (const TSemFieldType* type : SemFieldTypes())
    if (type->FDbType == wanted) return type;
  throw Exception(Format("Невозможно определить тип поля по QelDbDataType=%u.", {static_cast<unsigned>(aType)}));
}

const TSemFieldType* TSemFieldType::FromName(std::string_view aName) {
  // Matching ignores case through SameText; for example "integer" finds Integer.
  for (const TSemFieldType* type : SemFieldTypes())
    if (SameText(type->FName, aName)) return type;
  throw Exception(Format("Невозможно определить тип поля по имени=%s.", {aName}));
}

const TSemFieldType* TSemFieldType::FromVarType(TVarType aVarType) {
  if (aVarType == VT_EMPTY || aVarType == VT_NULL) return nullptr;
  const TQelDbDataType word = TTypeConverter::VarType_To_QelDbDataType(aVarType);
  // A Variant type the converter cannot map gives word 0 and raises here rather than returning
  // nil.
  if (word == 0)
    throw Exception(
        Format("Невоможно определить тип поля по типу значения [%u].", {static_cast<unsigned>(aVarType)}));
  // Byte arrays are plain binary data, not the OLE documents a BLOB column word stands for.
  return word == QelDbDataType_Blob ? Named("Binary") : FromDbType(word);
}

const TSemFieldType* TSemFieldType::FindByVclFieldType(TVclFieldType aType) {
  // First type whose list holds the kind. VclFieldType_Guid gives String, which lists it before
  // Guid does, and VclFieldType_Blob gives OleDocument.
  for (const TSemFieldType* type : SemFieldTypes())
    if (std::find(type->FVclFieldTypes.begin(), type->FVclFieldTypes.end(), aType) != type->FVclFieldTypes.end())
      return type;
  return nullptr;
}

const TSemFieldType* TSemFieldType::FromVclFieldType(TVclFieldType aType) {
  if (const TSemFieldType* type = FindByVclFieldType(aType)) return type;
  throw Exception(Format("Невозможно определить тип поля по VclFieldType=%u.", {static_cast<unsigned>(aType)}));
}

void TSemFieldType::GetTypesForSemTableDefinition(TStringList& aList) {
  // The first and last items are added with no object, so a caller reading each item's object gets
  // nil for them.
  aList.Add("Справочник");
  AppendTypes(aList, {"Boolean", "Integer", "Int64", "Float", "Currency", "DateTime", "Date", "Time", "String", "Guid",
                      "Memo", "Picture", "OleDocument"});
  aList.Add("Вычисление");
}

void TSemFieldType::GetTypesForRefBookDefinition(TStringList& aList) {
  AppendTypes(aList, {"Boolean", "Integer", "Int64", "Float", "Currency", "DateTime", "Date", "Time", "String", "Memo",
                      "Picture", "OleDocument"});
}

std::vector<std::string> TSemFieldType::ArrayTo(const std::vector<const TSemFieldType*>& aTypes) {
  std::vector<std::string> names;
  names.reserve(aTypes.size());
  for (const TSemFieldType* type : aTypes) names.push_back(type->FName);
  return names;
}

// Raises at the first unknown name, so no partial result is returned; ArrayTo followed by
// ArrayFrom gives back the same types.
std::vector<const TSemFieldType*> TSemFieldType::ArrayFrom(const std::vector<std::string>& aNames) {
  std::vector<const TSemFieldType*> types;
  types.reserve(aNames.size());
  for (const std::string& name : aNames) types.push_back(FromName(name));
  return types;
}

std::vector<const TSemFieldType*> TSemFieldType::ArrayFrom(const TQelDbDataTypeDynArray& aTypes) {
  std::vector<const TSemFieldType*> types;
  types.reserve(aTypes.size());
  for (TQelDbDataType word : aTypes) types.push_back(FromDbType(word));
  return types;
}

// Mirrors SaveTo: an empty string reads back as nil and any other name must be in the registry or
// FromName raises.
const TSemFieldType* TSemFieldType::LoadFrom(TStrUnmarshal& aReader) {
  const std::string name = aReader.ReadString();
  return name.empty() ? nullptr : FromName(name);
}

void TSemFieldType::SaveTo(TStrMarshal& aWriter, const TSemFieldType* aType) {
  aWriter.WriteString(aType ? aType->FName : std::string());
}

TVclFieldType TSemFieldType::GetVclFieldType() const {
  // The first listed kind is the preferred one; for example Integer gives VclFieldType_Integer,
  // not Smallint. Each registry entry lists at least one kind, so Unknown only arises for other
  // objects.
  return FVclFieldTypes.empty() ? VclFieldType_Unknown : FVclFieldTypes.front();
}

bool TSemFieldType::CanBeDefinedWithSize() const {
  // Memo, RtfMemo and the BLOB types carry the size capability but are excluded here, leaving
  // String, FileName, FolderName, Url and MapObjectGlobalId.
  return Has(SemFieldTypeCapability_CanBeDefinedWithSize) && !IsBlobOrMemo();
}

bool TSemFieldType::IsString(const TSemFieldType* aType) {
  // The memo test matters only if a memo type ever carries the String word; in the registry,
  // String, FileName, FolderName, Url and MapObjectGlobalId qualify.
  return aType && !aType->IsMemo() && aType->FDbType == QelDbDataType_String;
}

bool TSemFieldType::IsNumeric(const TSemFieldType* aType) {
  return aType && !aType->IsMemo() &&
         IsDbDataTypeIn(aType->FDbType, {QelDbDataType_Integer, QelDbDataType_Integer2, QelDbDataType_Float,
                                         QelDbDataType_Currency, QelDbDataType_Int64, QelDbDataType_Int64_2});
}

bool TSemFieldType::IsFloat(const TSemFieldType* aType) {
  return aType && !aType->IsMemo() && IsDbDataTypeIn(aType->FDbType, {QelDbDataType_Float, QelDbDataType_Currency});
}

bool TSemFieldType::IsEquals(const TSemFieldType* aType, const TSemFieldType* anOther) {
  if (!aType || !anOther) return false;
  // Names are compared as well as pointers, so a separately constructed type with the same name
  // counts as equal.
  return aType == anOther || SameText(aType->FName, anOther->FName);
}

void TDbTableChange::Init(TDbTableChangeType aChangeType) {
  ChangeType = aChangeType;
  KeyFieldCount = 0;
  FieldNames.clear();
  Values.clear();
}

namespace {

// A negative record count gives no rows; each row gets one unassigned cell per field name.
void InitChange(TDbTableChange& aChange, TDbTableChangeType aType, std::string_view aTableId,
                std::string_view aTableName, std::vector<std::string> aFieldNames, int32_t aKeyFieldCount,
                int32_t aRecordCount) {
  aChange.Init(aType);
  aChange.TableId = aTableId;
  aChange.TableName = aTableName;
  aChange.FieldNames = std::move(aFieldNames);
  aChange.KeyFieldCount = aKeyFieldCount;
  aChange.Values.assign(static_cast<size_t>(std::max(aRecordCount, 0)), TVariantDynArray(aChange.FieldNames.size()));
}

} // namespace

void TDbTableChange::InitInsert(std::string_view aTableId, std::string_view aTableName,
                                const std::vector<std::string>& aFieldNames, int32_t aRecordCount) {
  InitChange(*this, TableChange_Insert, aTableId, aTableName, aFieldNames, 0, aRecordCount);
}

void TDbTableChange::InitDelete(std::string_view aTableId, std::string_view aTableName,
                                const std::vector<std::string>& aKeyFieldNames, int32_t aRecordCount) {
  InitChange(*this, TableChange_Delete, aTableId, aTableName, aKeyFieldNames,
             static_cast<int32_t>(aKeyFieldNames.size()), aRecordCount);
}

void TDbTableChange::InitUpdate(std::string_view aTableId, std::string_view aTableName,
                                const std::vector<std::string>& aKeyFieldNames,
                                const std::vector<std::string>& aDataFieldNames, int32_t aRecordCount) {
  // Key names first, then data names, with KeyFieldCount set to the key count; this is the split
  // that Head and Tail rely on.
  std::vector<std::string> names = aKeyFieldNames;
  names.insert(names.end(), aDataFieldNames.begin(), aDataFieldNames.end());
  InitChange(*this, TableChange_Update, aTableId, aTableName, std::move(names),
             static_cast<int32_t>(aKeyFieldNames.size()), aRecordCount);
}

void TDbTableChange::AppendRecord(const TVariantDynArray& aValues) {
  if (aValues.size() < FieldNames.size())
    throw EArgumentException(Format("A record needs %d values, %d given",
                                    {static_cast<int>(FieldNames.size()), static_cast<int>(aValues.size())}));
  // Extra values past the field count are dropped; for example, 3 field names and 5 values keep
  // the first 3.
  Values.emplace_back(aValues.begin(), aValues.begin() + static_cast<std::ptrdiff_t>(FieldNames.size()));
}

std::vector<std::string> TDbTableChange::GetKeyFieldNames() const { return Head(FieldNames, KeyFieldCount); }

std::vector<std::string> TDbTableChange::GetDataFieldNames() const { return Tail(FieldNames, KeyFieldCount); }

TVariantDynArray TDbTableChange::GetKeyValues(int32_t aRowIndex) const {
  // CheckArrayIndex validates the row before indexing; the split uses KeyFieldCount clamped as in
  // Head and Tail.
  return Head(Values[CheckArrayIndex(aRowIndex, static_cast<int32_t>(Values.size()))], KeyFieldCount);
}

TVariantDynArray TDbTableChange::GetDataValues(int32_t aRowIndex) const {
  return Tail(Values[CheckArrayIndex(aRowIndex, static_cast<int32_t>(Values.size()))], KeyFieldCount);
}

bool TDbTableChange::HasChanges() const {
  // An update needs data fields and rows, and an insert needs fields and rows. A delete, like any
  // other type value, always answers True, even with no rows.
  switch (ChangeType) {
  case TableChange_Update:
    return !GetDataFieldNames().empty() && !Values.empty();
  case TableChange_Insert:
    return !FieldNames.empty() && !Values.empty();
  default:
    return true;
  }
}

void TDbTableChange::SaveTo(TStrMarshal& aWriter) const {
  // Checked first so that an unsupported cell or ragged row raises before any field of this change
  // is written.
  CheckVariantTable(aWriter, Values);
  // The write order here is the read order in LoadFrom; changing one without the other breaks the
  // stored form.
  aWriter.WriteInt32(ChangeType);
  aWriter.WriteString(TableId);
  aWriter.WriteString(TableName);
  aWriter.WriteStrings(FieldNames);
  aWriter.WriteInt32(KeyFieldCount);
  WriteVariantTable(aWriter, Values);
}

// Each field as it is read: a failure leaves the fields read before it.
void TDbTableChange::LoadFrom(TStrUnmarshal& aReader) {
  // Into the byte of the type as it falls: nothing is validated.
  ChangeType = static_cast<TDbTableChangeType>(static_cast<uint8_t>(aReader.ReadInt32()));
  TableId = aReader.ReadString();
  TableName = aReader.ReadString();
  FieldNames = aReader.ReadStrings();
  // KeyFieldCount is not compared with FieldNames here; the key and data getters clamp it when
  // splitting.
  KeyFieldCount = aReader.ReadInt32();
  ReadVariantTable(aReader, Values);
}

void TDbTableSelect::SaveTo(TStrMarshal& aWriter) const {
  // Same check-then-write pattern as TDbTableChange::SaveTo, with the field order matched by
  // LoadFrom below.
  CheckVariantTable(aWriter, KeyFieldValues);
  aWriter.WriteString(TableName);
  aWriter.WriteStrings(SelectFieldNames);
  aWriter.WriteInt32(SelectNotNullLongValues);
  aWriter.WriteStrings(KeyFieldNames);
  WriteVariantTable(aWriter, KeyFieldValues);
}

// Each field as it is read: a failure leaves the fields read before it.
void TDbTableSelect::LoadFrom(TStrUnmarshal& aReader) {
  TableName = aReader.ReadString();
  SelectFieldNames = aReader.ReadStrings();
  // The mode is stored as an Int32 and kept only in its low byte when read back.
  SelectNotNullLongValues = static_cast<TSelectNotNullLongValues>(static_cast<uint8_t>(aReader.ReadInt32()));
  KeyFieldNames = aReader.ReadStrings();
  ReadVariantTable(aReader, KeyFieldValues);
}

TDbTableSelectDynArray TSemTablesQuery::ToDbTableSelect() const {
  TVariantTable keys;
  // One single-cell key row per object id; every table's select gets its own copy of the same key
  // table.
  keys.reserve(ObjectIDs.size());
  for (const std::string& id : ObjectIDs) keys.push_back({TVariant(id)});
  TDbTableSelectDynArray selects;
  selects.reserve(Tables.size());
  for (const TSemTableQuery& table : Tables)
    selects.push_back({table.TableName, table.SelectFieldNames, SelectNotNullLongValues, {"ID"}, keys});
  return selects;
}

void TSemTableBlobQuery::InitGetBlobOrMemo(std::string_view aTableName, const std::vector<std::string>& aSelectFieldNames,
                                           const std::vector<std::string>& aKeyFieldNames,
                                           const TVariantDynArray& aKeyFieldValues) {
  TableName = aTableName;
  SelectFieldNames = aSelectFieldNames;
  KeyFieldNames = aKeyFieldNames;
  KeyFieldValues = aKeyFieldValues;
}

TDbTableSelect TSemTableBlobQuery::ToDbTableSelect() const {
  // The key values become a single key row, and long values are always asked for as data, never as
  // the marker.
  return {TableName, SelectFieldNames, SelectNotNullLongValues_Data, KeyFieldNames, {KeyFieldValues}};
}

TDbTableSelect TSemTableIDsQuery::ToDbTableSelect() const {
  // With no key fields and no key rows, this selects every row, returning just the id column.
  return {TableName, {IsOneToOne ? "ID" : "SIMID"}, SelectNotNullLongValues_NotLoadedSignature, {}, {}};
}
