#include "platform/host/model/HostDbTables.h"

#include <cmath>

#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/ole/Guid.h"
#include "platform/rtl/TextCase.h"

namespace {

bool SameField(const std::string& a, const std::string& b) { return a == b || SameText(a, b); }

// A name read back from the file reaches SQL only after the check a caller's name gets; a table whose
// stored structure fails it is refused as a whole.
void CheckStoredName(const std::string& aTable, const std::string& aName, bool aTableName) {
  try {
    if (aTableName) CheckTableName(aName);
    else CheckSqlName(aName);
  } catch (const EKorvanHostError& e) {
    throw EKorvanHostError(
        Format("Таблица \"%s\" отклонена: её сохранённая структура содержит недопустимое имя. %s", {aTable, e.Message()}));
  }
}

void BindAll(TSqliteStatement& aStatement, const std::vector<TVariant>& aValues) {
  for (size_t i = 0; i < aValues.size(); ++i) aStatement.BindVariant(static_cast<int>(i) + 1, aValues[i]);
}

void CheckParamCount(size_t aGiven, size_t aWanted) {
  if (aGiven != aWanted)
    throw EKorvanHostError(Format("Число параметров запроса (%d) не равно числу переданных значений (%d)",
                                  {static_cast<int>(aWanted), static_cast<int>(aGiven)}));
}

// How many values StatementValues would list.
size_t ValueCount(const TVariant& aValues) {
  if (aValues.IsEmptyOrNull()) return 0;
  return aValues.IsArray() ? static_cast<size_t>(aValues.ArrayElementCount()) : 1;
}

// Binds the values StatementValues would list, as they come; raises unless there are aCount.
void BindValues(TSqliteStatement& aStatement, const TVariant& aValues, int aCount) {
  const size_t count = ValueCount(aValues);
  CheckParamCount(count, static_cast<size_t>(aCount));
  const bool array = aValues.IsArray();
  for (size_t i = 0; i < count; ++i)
    aStatement.BindVariant(static_cast<int>(i) + 1, array ? aValues.GetElementAt(static_cast<int64_t>(i)) : aValues);
}

std::string WhereClause(const TSqlCondition& aCondition) {
  return aCondition.Sql.empty() ? std::string() : " WHERE " + aCondition.Sql;
}

// The rows of a select, read at once so that no statement stays open between calls.
class THostDataSet : public TRefObject, public IKorvanSemDbDataSet {
public:
  THostDataSet(std::vector<std::string> aNames, std::vector<std::vector<TVariant>> aRows)
      : FNames(std::move(aNames)), FRows(std::move(aRows)) {}

  bool Eof() override { return FRow >= FRows.size(); }
  void Next() override {
    if (!Eof()) ++FRow;
  }
  int32_t FieldCount() override { return static_cast<int32_t>(FNames.size()); }
  std::string FieldName(int32_t anIndex) override {
    CheckIndex(anIndex, FieldCount());
    return FNames[static_cast<size_t>(anIndex)];
  }
  TVariant Fields(const std::string& aName) override {
    for (size_t i = 0; i < FNames.size(); ++i)
      if (SameField(FNames[i], aName)) return Fields(static_cast<int32_t>(i));
    throw EKorvanHostError(Format("В наборе данных нет поля \"%s\"", {aName}));
  }
  TVariant Fields(int32_t anIndex) override {
    CheckIndex(anIndex, FieldCount());
    if (Eof()) throw EKorvanHostError("В наборе данных нет текущей строки");
    return FRows[FRow][static_cast<size_t>(anIndex)];
  }

private:
  std::vector<std::string> FNames;
  std::vector<std::vector<TVariant>> FRows;
  size_t FRow = 0;
};

class THostDbFields : public TRefObject, public IKorvanDbFields {
public:
  explicit THostDbFields(TRef<TDbTableState> aState) : FState(std::move(aState)) {}

  int32_t Count() override { return static_cast<int32_t>(FState->Fields().size()); }
  TRef<IKorvanDbField> Item(int32_t anIndex) override {
    CheckIndex(anIndex, Count());
    return FState->Fields()[static_cast<size_t>(anIndex)];
  }
  TRef<IKorvanDbField> FieldByName(const std::string& aName) override { return FState->FindField(aName); }
  TRef<IKorvanDbField> AddField(const std::string& aName, int32_t aTypeCode, int32_t aSize, int32_t anAttributes,
                                int32_t aPrecision) override {
    return FState->AddField(aName, aTypeCode, aSize, anAttributes, aPrecision);
  }

private:
  TRef<TDbTableState> FState;
};

class THostDbIndexes : public TRefObject, public IKorvanDbIndexes {
public:
  explicit THostDbIndexes(TRef<TDbTableState> aState) : FState(std::move(aState)) {}

  int32_t Count() override { return static_cast<int32_t>(FState->Indexes().size()); }
  TRef<IKorvanDbIndex> Item(int32_t anIndex) override {
    CheckIndex(anIndex, Count());
    return FState->Indexes()[static_cast<size_t>(anIndex)];
  }
  TRef<IKorvanDbIndex> AddIndex(const std::string& aName, const std::string& aFieldNames,
                                int32_t anOptions) override {
    return FState->AddIndex(aName, aFieldNames, anOptions);
  }

private:
  TRef<TDbTableState> FState;
};

} // namespace

// ---- field types ----

bool IsSupportedFieldType(int32_t aTypeCode) {
  switch (aTypeCode) {
  case kftString:
  case kftFixedString:
  case kftMemo:
  case kftFormattedMemo:
  case kftSmallint:
  case kftWord:
  case kftInteger:
  case kftInt64:
  case kftFloat:
  case kftCurrency:
  case kftBCD:
  case kftDate:
  case kftTime:
  case kftDateTime:
  case kftBoolean:
  case kftGuid:
  case kftBlob:
  case kftGraphic: return true;
  default: return false;
  }
}

const char* SqlTypeOf(int32_t aTypeCode) {
  switch (aTypeCode) {
  case kftSmallint:
  case kftWord:
  case kftInteger:
  case kftInt64:
  case kftBoolean: return "INTEGER";
  case kftFloat:
  case kftCurrency:
  case kftBCD:
  case kftDate:
  case kftTime:
  case kftDateTime: return "REAL";
  case kftBlob:
  case kftGraphic: return "BLOB";
  default: return "TEXT";
  }
}

namespace {

// A text for a real field, read as the host reads it for the module's users: '.' or ',' as the decimal
// separator.
TVariant RealText(const TVariant& aText) {
  std::string text(TrimText(aText.StringRef()));
  const size_t comma = text.find(',');
  if (comma != std::string::npos && text.find_first_of(".,", comma + 1) == std::string::npos &&
      text.find('.') == std::string::npos)
    text[comma] = '.';
  return TVariant(std::move(text));
}

// A text for a date, time or date-and-time field. A date of the agency's files may end with the zone it
// was written in ("2015-01-15T00:00:00+03:00"), which is left out: the date and time are taken as written,
// and a date field takes the date alone.
TVariant DateText(const TVariant& aText, int32_t aTypeCode) {
  std::string_view text = TrimText(aText.StringRef());
  const size_t n = text.size();
  if (n > 10 && text[4] == '-' && text[7] == '-') {
    if (aTypeCode == kftDate && (text[10] == 'T' || text[10] == ' ' || text[10] == 'Z' || text[10] == '+' ||
                                 text[10] == '-'))
      text = text.substr(0, 10);
    else if (text.back() == 'Z')
      text.remove_suffix(1);
    else if (n >= 16 && (text[n - 6] == '+' || text[n - 6] == '-') && text[n - 3] == ':')
      text.remove_suffix(6);
  }
  return TVariant(text);
}

// A real or date read from a text: infinity and NaN are no values of a field, refused like any text that
// is no number.
double FiniteFromText(const TVariant& aText, double aValue, TVarType aTarget) {
  if (!std::isfinite(aValue))
    throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)",
                                       {TVariant::TypeName(aText.VarType()), TVariant::TypeName(aTarget)}));
  return aValue;
}

// What a field of the type holds, as the object of "не удалось преобразовать в ...".
const char* FieldValueKind(int32_t aTypeCode) {
  switch (aTypeCode) {
  case kftSmallint:
  case kftWord:
  case kftInteger:
  case kftInt64: return "целое число";
  case kftFloat:
  case kftBCD: return "число";
  case kftCurrency: return "денежную сумму";
  case kftDate: return "дату";
  case kftTime: return "время";
  case kftDateTime: return "дату и время";
  case kftBoolean: return "логическое значение";
  default: return "текст";
  }
}

} // namespace

TVariant CoerceFieldValue(const TVariant& aValue, int32_t aTypeCode, const std::string& aFieldName) {
  if (aValue.IsEmptyOrNull()) return TVariant::Null();
  try {
    switch (aTypeCode) {
    case kftGuid: {
      std::string text = aValue.AsString();
      TGUID guid;
      if (!TryStringToGUID(text, guid))
        throw EKorvanHostError(Format("Значение \"%s\" поля \"%s\" не является GUID", {text, aFieldName}));
      return TVariant(std::move(text), VT_BSTR);
    }
    case kftSmallint: return TVariant(static_cast<int32_t>(aValue.AsType(VT_I2).AsInteger()));
    case kftWord: return TVariant(static_cast<int32_t>(aValue.AsType(VT_UI2).AsInteger()));
    case kftInteger: return TVariant(aValue.AsInteger());
    case kftInt64: return TVariant(aValue.AsInt64());
    case kftFloat:
    case kftBCD: {
      if (!aValue.IsString()) return TVariant(aValue.AsDouble());
      const TVariant text = RealText(aValue);
      return TVariant(FiniteFromText(text, text.AsDouble(), VT_R8));
    }
    case kftCurrency: return TVariant::CurrencyScaled(aValue.AsCurrencyScaled());
    case kftDate:
    case kftTime:
    case kftDateTime: {
      if (!aValue.IsString()) return TVariant::Date(aValue.AsDate());
      const TVariant text = DateText(aValue, aTypeCode);
      return TVariant::Date(FiniteFromText(text, text.AsDate(), VT_DATE));
    }
    case kftBoolean: return TVariant(aValue.AsBoolean());
    case kftBlob:
    case kftGraphic:
      if (aValue.IsByteArray()) return aValue;
      if (aValue.IsString()) return TVariant::ByteArray(aValue.StringRef().data(), aValue.StringRef().size());
      throw EKorvanHostError(Format("Значение поля \"%s\" не является массивом байтов", {aFieldName}));
    default:
      if (aValue.IsArray()) throw EKorvanHostError(Format("Значение поля \"%s\" не является текстом", {aFieldName}));
      return TVariant(aValue.AsString(), VT_BSTR);
    }
  } catch (const EVariantError& e) {
    // The conversion's own text stays after the reader's, for a report of the fault.
    throw EKorvanHostError(Format("Значение поля \"%s\" не удалось преобразовать в %s (%s)",
                                  {aFieldName, FieldValueKind(aTypeCode), e.Message()}));
  }
}

TVariant ReadFieldValue(const TSqliteStatement& aStatement, int aColumn, int32_t aTypeCode) {
  if (aStatement.ColumnIsNull(aColumn)) return TVariant::Null();
  switch (aTypeCode) {
  case kftSmallint:
  case kftWord:
  case kftInteger: return TVariant(static_cast<int32_t>(aStatement.ColumnInt64(aColumn)));
  case kftInt64: return TVariant(aStatement.ColumnInt64(aColumn));
  case kftFloat:
  case kftBCD: return TVariant(aStatement.ColumnDouble(aColumn));
  case kftCurrency: return TVariant::Currency(aStatement.ColumnDouble(aColumn));
  case kftDate:
  case kftTime:
  case kftDateTime: return TVariant::Date(aStatement.ColumnDouble(aColumn));
  case kftBoolean: return TVariant(aStatement.ColumnInt64(aColumn) != 0);
  case kftBlob:
  case kftGraphic: {
    std::string_view blob = aStatement.ColumnBlob(aColumn);
    return TVariant::ByteArray(blob.data(), blob.size());
  }
  case kftString:
  case kftFixedString:
  case kftMemo:
  case kftFormattedMemo:
  case kftGuid: return TVariant(aStatement.ColumnText(aColumn), VT_BSTR);
  default: return aStatement.ColumnVariant(aColumn);
  }
}

std::vector<TVariant> StatementValues(const TVariant& aValues) {
  std::vector<TVariant> values;
  if (aValues.IsEmptyOrNull()) return values;
  if (!aValues.IsArray()) {
    values.push_back(aValues);
    return values;
  }
  int64_t count = aValues.ArrayElementCount();
  values.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) values.push_back(aValues.GetElementAt(i));
  return values;
}

// ---- fields and indexes ----

THostDbField::THostDbField(std::string aName, int32_t aTypeCode, int32_t aSize, int32_t anAttributes,
                           int32_t aPrecision, bool aKey)
    : FName(std::move(aName)), FTypeCode(aTypeCode), FSize(aSize), FAttributes(anAttributes),
      FPrecision(aPrecision), FKey(aKey) {}

void THostDbField::CheckNotKey() {
  if (FKey) throw EKorvanHostError(Format("Ключевое поле \"%s\" нельзя изменить", {FName}));
}

void THostDbField::SetName(const std::string& aName) {
  if (aName == FName) return;
  CheckNotKey();
  CheckSqlName(aName);
  FName = aName;
}

void THostDbField::SetType(int32_t aTypeCode) {
  if (aTypeCode == FTypeCode) return;
  CheckNotKey();
  if (!IsSupportedFieldType(aTypeCode)) throw EKorvanHostError(Format("Неподдерживаемый тип поля %d", {aTypeCode}));
  FTypeCode = aTypeCode;
}

void THostDbField::Delete() {
  if (FKey) throw EKorvanHostError(Format("Системный столбец \"%s\" нельзя удалить", {FName}));
  if (!FOwner) throw EKorvanHostError(Format("Поле \"%s\" не принадлежит ни одной таблице", {FName}));
  FOwner->RemoveField(this);
}

THostDbIndex::THostDbIndex(std::string aName, std::string aFieldNames, int32_t anOptions)
    : FName(std::move(aName)), FFieldNames(std::move(aFieldNames)), FOptions(anOptions) {}

std::vector<std::string> THostDbIndex::FieldList() const {
  std::vector<std::string> names;
  std::string current;
  auto flush = [&]() {
    size_t b = current.find_first_not_of(' ');
    size_t e = current.find_last_not_of(' ');
    if (b != std::string::npos) names.push_back(current.substr(b, e - b + 1));
    current.clear();
  };
  for (char c : FFieldNames) {
    if (c == ';' || c == ',') flush();
    else current += c;
  }
  flush();
  return names;
}

void THostDbIndex::Delete() {
  if (!FOwner) throw EKorvanHostError(Format("Индекс \"%s\" не принадлежит ни одной таблице", {FName}));
  FOwner->RemoveIndex(this);
}

// ---- table structure ----

TDbTableState::TDbTableState(THostDb& aDb, std::string aName, int32_t aLinkType)
    : FDb(aDb), FName(std::move(aName)), FLinkType(aLinkType) {
  Load();
}

TDbTableState::~TDbTableState() { Detach(); }

void TDbTableState::Detach() {
  for (auto& field : FFields) field->SetOwner(nullptr);
  for (auto& index : FIndexes) index->SetOwner(nullptr);
  FFields.clear();
  FIndexes.clear();
  FFieldsDropped = false;
  FDroppedIndexes.clear();
}

void TDbTableState::Load() {
  Detach();
  FExists = false;
  TSqliteDb& sql = FDb.Sql();
  {
    TSqliteStatement& st = sql.Cached("SELECT name, link_type FROM korvan_db_tables");
    TStatementReset reset(st);
    while (st.Step()) {
      std::string name(st.ColumnText(0));
      if (SameField(name, FName)) {
        CheckStoredName(name, name, true);
        FName = name;
        FLinkType = st.ColumnIsNull(1) ? -1 : static_cast<int32_t>(st.ColumnInt64(1));
        FExists = true;
        break;
      }
    }
  }
  if (!FExists) {
    if (FLinkType >= 0) {
      FFields.push_back(MakeRef<THostDbField>("ID", kftString, 12, 0, 0, true));
      FFields.push_back(MakeRef<THostDbField>("SIMID", kftString, 12, 0, 0, true));
    }
    for (auto& field : FFields) field->SetOwner(this);
    return;
  }
  {
    TSqliteStatement& st = sql.Cached("SELECT name, type_code, size, attributes, precision, is_key FROM "
                                      "korvan_db_fields WHERE table_name = ? ORDER BY position");
    TStatementReset reset(st);
    st.BindText(1, FName);
    while (st.Step()) {
      CheckStoredName(FName, std::string(st.ColumnText(0)), false);
      auto field = MakeRef<THostDbField>(std::string(st.ColumnText(0)), static_cast<int32_t>(st.ColumnInt64(1)),
                                         static_cast<int32_t>(st.ColumnInt64(2)),
                                         static_cast<int32_t>(st.ColumnInt64(3)),
                                         static_cast<int32_t>(st.ColumnInt64(4)), st.ColumnInt64(5) != 0);
      field->MarkApplied();
      field->SetOwner(this);
      FFields.push_back(field);
    }
  }
  TSqliteStatement& st = sql.Cached(
      "SELECT name, field_names, options FROM korvan_db_indexes WHERE table_name = ? ORDER BY position");
  TStatementReset reset(st);
  st.BindText(1, FName);
  while (st.Step()) {
    auto index = MakeRef<THostDbIndex>(std::string(st.ColumnText(0)), std::string(st.ColumnText(1)),
                                       static_cast<int32_t>(st.ColumnInt64(2)));
    CheckStoredName(FName, index->Name(), false);
    for (const auto& field : index->FieldList()) CheckStoredName(FName, field, false);
    index->MarkApplied();
    index->SetOwner(this);
    FIndexes.push_back(index);
  }
}

THostDbField* TDbTableState::FindField(const std::string& aName) {
  for (auto& field : FFields)
    if (SameField(field->Name(), aName)) return field.Get();
  return nullptr;
}

THostDbField* TDbTableState::FindAppliedField(const std::string& aName) {
  for (auto& field : FFields)
    if (field->IsApplied() && SameField(field->AppliedName(), aName)) return field.Get();
  return nullptr;
}

TRef<THostDbField> TDbTableState::AddField(const std::string& aName, int32_t aTypeCode, int32_t aSize,
                                           int32_t anAttributes, int32_t aPrecision) {
  CheckSqlName(aName);
  if (!IsSupportedFieldType(aTypeCode)) throw EKorvanHostError(Format("Неподдерживаемый тип поля %d", {aTypeCode}));
  if (FindField(aName))
    throw EKorvanHostError(Format("В таблице \"%s\" уже есть поле \"%s\"", {FName, aName}));
  auto field = MakeRef<THostDbField>(aName, aTypeCode, aSize, anAttributes, aPrecision, false);
  field->SetOwner(this);
  FFields.push_back(field);
  return field;
}

TRef<THostDbIndex> TDbTableState::AddIndex(const std::string& aName, const std::string& aFieldNames,
                                           int32_t anOptions) {
  auto taken = [&](const std::string& aCandidate) {
    for (auto& index : FIndexes)
      if (SameField(index->Name(), aCandidate)) return true;
    return false;
  };
  std::string name = aName;
  if (name.empty()) {
    int n = static_cast<int>(FIndexes.size()) + 1;
    do name = "IX" + std::to_string(n++);
    while (taken(name));
  }
  CheckSqlName(name);
  if (taken(name)) throw EKorvanHostError(Format("В таблице \"%s\" уже есть индекс \"%s\"", {FName, name}));
  auto index = MakeRef<THostDbIndex>(name, aFieldNames, anOptions);
  index->SetOwner(this);
  FIndexes.push_back(index);
  return index;
}

void TDbTableState::RemoveField(THostDbField* aField) {
  for (auto it = FFields.begin(); it != FFields.end(); ++it)
    if (it->Get() == aField) {
      if (aField->IsApplied()) FFieldsDropped = true;
      aField->SetOwner(nullptr);
      FFields.erase(it);
      return;
    }
}

void TDbTableState::RemoveIndex(THostDbIndex* anIndex) {
  for (auto it = FIndexes.begin(); it != FIndexes.end(); ++it)
    if (it->Get() == anIndex) {
      if (anIndex->IsApplied()) FDroppedIndexes.push_back(PhysicalIndexName(*anIndex));
      anIndex->SetOwner(nullptr);
      FIndexes.erase(it);
      return;
    }
}

void TDbTableState::CancelStructure() { Load(); }

void TDbTableState::Drop() {
  CheckExists();
  TSqliteDb& sql = FDb.Sql();
  TSqliteTransaction transaction(sql);
  FDb.Listener().TableChanging(FDb, FName);
  sql.Exec("DROP TABLE " + QuoteStoreName(FName));
  for (const char* statement : {"DELETE FROM korvan_db_tables WHERE name = ?",
                                "DELETE FROM korvan_db_fields WHERE table_name = ?",
                                "DELETE FROM korvan_db_indexes WHERE table_name = ?"}) {
    TSqliteStatement& st = sql.Cached(statement);
    st.BindText(1, FName);
    st.Execute();
  }
  FDb.Listener().TableChanged(FDb, FName);
  transaction.Commit();
  Load();
  FDb.ForgetLookupIndexes(FName);
  FDb.MetadataChanged();
}

void TDbTableState::CheckExists() {
  if (!FExists) throw EKorvanHostError(Format("Таблица \"%s\" не существует", {FName}));
}

std::string TDbTableState::PhysicalIndexName(THostDbIndex& anIndex) const {
  return StoreIndexName("korvan_idx_", FName, anIndex.Name());
}

std::string TDbTableState::ColumnDefinitions() const {
  std::string sql;
  for (const auto& field : FFields) {
    if (!sql.empty()) sql += ", ";
    sql += QuoteStoreName(field->Name());
    sql += ' ';
    sql += SqlTypeOf(field->TypeCode());
    if (field->IsKey()) {
      bool primary = (FLinkType == 0) == (field->Name() == "ID");
      sql += primary ? " NOT NULL PRIMARY KEY" : (field->Name() == "ID" ? " NOT NULL" : "");
    }
  }
  return sql;
}

void TDbTableState::CreateIndexes(bool anAll) {
  TSqliteDb& sql = FDb.Sql();
  if (anAll && FLinkType == 1)
    sql.Exec("CREATE INDEX " + QuoteStoreName(KeyIndexName()) + " ON " + QuoteStoreName(FName) + " (\"ID\")");
  for (auto& index : FIndexes) {
    if (!anAll && index->IsApplied() && index->AppliedFieldNames() == index->FieldNames()) continue;
    std::string columns;
    for (const auto& name : index->FieldList()) columns += (columns.empty() ? "" : ", ") + QuoteSqlName(name);
    const std::string name = PhysicalIndexName(*index);
    DropTableIndex(sql, FName, name);
    // the name the index had in files made before names carried the table name's length
    DropTableIndex(sql, FName, "korvan_ix_" + FName + "_" + index->Name());
    sql.Exec("CREATE INDEX " + QuoteStoreName(name) + " ON " + QuoteStoreName(FName) + " (" + columns + ")");
  }
}

void TDbTableState::Create() {
  FDb.Sql().Exec("CREATE TABLE " + QuoteStoreName(FName) + " (" + ColumnDefinitions() + ")");
  CreateIndexes(true);
}

void TDbTableState::Rebuild() {
  TSqliteDb& sql = FDb.Sql();
  const std::string temp = QuoteStoreName("korvan_rebuild");
  sql.Exec("DROP TABLE IF EXISTS " + temp);
  sql.Exec("CREATE TABLE " + temp + " (" + ColumnDefinitions() + ")");
  std::string target, source;
  for (const auto& field : FFields) {
    if (!field->IsApplied()) continue;
    target += (target.empty() ? "" : ", ") + QuoteStoreName(field->Name());
    source += (source.empty() ? "" : ", ") + QuoteStoreName(field->AppliedName());
  }
  if (!target.empty())
    sql.Exec("INSERT INTO " + temp + " (" + target + ") SELECT " + source + " FROM " + QuoteStoreName(FName));
  FDb.Listener().TableChanging(FDb, FName);
  sql.Exec("DROP TABLE " + QuoteStoreName(FName));
  sql.Exec("ALTER TABLE " + temp + " RENAME TO " + QuoteStoreName(FName));
  CreateIndexes(true);
}

void TDbTableState::Alter() {
  bool rebuild = FFieldsDropped;
  for (const auto& field : FFields)
    if (field->IsApplied() && std::string(SqlTypeOf(field->AppliedTypeCode())) != SqlTypeOf(field->TypeCode()))
      rebuild = true;
  if (rebuild) {
    Rebuild();
    return;
  }
  TSqliteDb& sql = FDb.Sql();
  for (const auto& name : FDroppedIndexes) DropTableIndex(sql, FName, name);
  size_t added = 0;
  bool renamed = false;
  for (const auto& field : FFields) {
    added += !field->IsApplied();
    renamed = renamed || (field->IsApplied() && field->AppliedName() != field->Name());
  }
  // Each added column makes SQLite read the whole schema again. A table that holds no rows and no index
  // but those the structure makes is made again at once instead, as a new table just made gets its fields:
  // its text comes out as the added columns would leave it.
  if (added > 1 && !renamed && HoldsNothingOfItsOwn()) {
    FDb.Listener().TableChanging(FDb, FName);
    sql.Exec("DROP TABLE " + QuoteStoreName(FName));
    Create();
    return;
  }
  for (const auto& field : FFields)
    if (field->IsApplied() && field->AppliedName() != field->Name())
      sql.Exec("ALTER TABLE " + QuoteStoreName(FName) + " RENAME COLUMN " + QuoteStoreName(field->AppliedName()) + " TO " +
               QuoteStoreName(field->Name()));
  for (const auto& field : FFields)
    if (!field->IsApplied())
      sql.Exec("ALTER TABLE " + QuoteStoreName(FName) + " ADD COLUMN " + QuoteStoreName(field->Name()) + " " +
               SqlTypeOf(field->TypeCode()));
  CreateIndexes(false);
}

// True when the physical table has no rows and no index but the key index and those of the structure,
// each of them applied as it stands.
bool TDbTableState::HoldsNothingOfItsOwn() {
  TSqliteDb& sql = FDb.Sql();
  if (sql.QueryInt64("SELECT EXISTS (SELECT 1 FROM " + QuoteStoreName(FName) + ")", 1) != 0) return false;
  TSqliteStatement& st = sql.Cached("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
                                    "tbl_name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, FName);
  while (st.Step()) {
    const std::string_view name = st.ColumnText(0);
    bool own = FLinkType == 1 && SameTextAscii(name, KeyIndexName());
    for (const auto& index : FIndexes)
      own = own || (index->IsApplied() && index->AppliedFieldNames() == index->FieldNames() &&
                    SameTextAscii(name, PhysicalIndexName(*index)));
    if (!own) return false;
  }
  return true;
}

void TDbTableState::SaveMetadata() {
  TSqliteDb& sql = FDb.Sql();
  TSqliteStatement& table = sql.Cached("INSERT OR REPLACE INTO korvan_db_tables (name, link_type) VALUES (?, ?)");
  table.BindText(1, FName);
  if (FLinkType >= 0) table.BindInt64(2, FLinkType);
  table.Execute();
  TSqliteStatement& clearFields = sql.Cached("DELETE FROM korvan_db_fields WHERE table_name = ?");
  clearFields.BindText(1, FName);
  clearFields.Execute();
  int position = 0;
  for (const auto& field : FFields) {
    TSqliteStatement& st = sql.Cached("INSERT INTO korvan_db_fields (table_name, position, name, type_code, size, "
                                      "attributes, precision, is_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.BindText(1, FName);
    st.BindInt64(2, position++);
    st.BindText(3, field->Name());
    st.BindInt64(4, field->TypeCode());
    st.BindInt64(5, field->Size());
    st.BindInt64(6, field->Attributes());
    st.BindInt64(7, field->Precision());
    st.BindInt64(8, field->IsKey() ? 1 : 0);
    st.Execute();
  }
  TSqliteStatement& clearIndexes = sql.Cached("DELETE FROM korvan_db_indexes WHERE table_name = ?");
  clearIndexes.BindText(1, FName);
  clearIndexes.Execute();
  position = 0;
  for (const auto& index : FIndexes) {
    TSqliteStatement& st = sql.Cached(
        "INSERT INTO korvan_db_indexes (table_name, position, name, field_names, options) VALUES (?, ?, ?, ?, ?)");
    st.BindText(1, FName);
    st.BindInt64(2, position++);
    st.BindText(3, index->Name());
    st.BindText(4, index->FieldNames());
    st.BindInt64(5, index->Options());
    st.Execute();
  }
}

void TDbTableState::ApplyStructure() {
  CheckTableName(FName);
  // a table needs a column: one without fields is made once it has some
  if (!FExists && FFields.empty()) return;
  for (size_t i = 0; i < FFields.size(); ++i)
    for (size_t j = i + 1; j < FFields.size(); ++j)
      if (SameField(FFields[i]->Name(), FFields[j]->Name()))
        throw EKorvanHostError(Format("В таблице \"%s\" два поля \"%s\"", {FName, FFields[j]->Name()}));
  for (const auto& index : FIndexes) {
    std::vector<std::string> names = index->FieldList();
    if (names.empty()) throw EKorvanHostError(Format("В индексе \"%s\" не указано ни одного поля", {index->Name()}));
    for (const auto& name : names)
      if (!FindField(name))
        throw EKorvanHostError(Format("В индексе \"%s\" указано неизвестное поле \"%s\"", {index->Name(), name}));
  }
  if (!FExists && FDb.TableNameTaken(FName))
    throw EKorvanHostError(Format("Таблица \"%s\" уже существует", {FName}));

  TSqliteTransaction transaction(FDb.Sql());
  if (FExists) Alter();
  else Create();
  SaveMetadata();
  FDb.Listener().TableChanged(FDb, FName);
  transaction.Commit();

  for (auto& field : FFields) field->MarkApplied();
  for (auto& index : FIndexes) index->MarkApplied();
  FFieldsDropped = false;
  FDroppedIndexes.clear();
  FExists = true;
  FDb.ForgetLookupIndexes(FName);
  FDb.StructureApplied(*this);
  FDb.MetadataChanged();
}

// ---- semantic table info ----

const std::string& TSemTableInfo::UpperDbTableName() const {
  if (!FUpperMade) {
    FUpperDbTableName = UpperCase(DbTableName);
    FUpperMade = true;
  }
  return FUpperDbTableName;
}

int TSemTableInfo::FindField(const std::string& aName) const {
  auto it = FieldIndex.find(aName);
  if (it != FieldIndex.end()) return it->second;
  for (size_t i = 0; i < Fields.size(); ++i)
    if (SameText(Fields[i].Name, aName)) return static_cast<int>(i);
  return -1;
}

int TSemTableInfo::FindFieldKept(const std::string& aName) const {
  TNameSlot& slot = FNameSlots[(reinterpret_cast<uintptr_t>(aName.data()) >> 3) % FNameSlots.size()];
  if (slot.Text == aName.data() && Fields[static_cast<size_t>(slot.Index)].Name == aName) return slot.Index;
  const int index = FindField(aName);
  if (index >= 0 && Fields[static_cast<size_t>(index)].Name == aName) slot = TNameSlot{aName.data(), index};
  return index;
}

// ---- IKorvanSemDbTable ----

THostSemDbTable::THostSemDbTable(TRef<THostDb> aDb, TRef<TDbTableState> aState)
    : FDb(std::move(aDb)), FState(std::move(aState)) {}

TRef<IKorvanDbFields> THostSemDbTable::Fields() { return MakeRef<THostDbFields>(FState); }

TRef<IKorvanDbIndexes> THostSemDbTable::Indexes() { return MakeRef<THostDbIndexes>(FState); }

void THostSemDbTable::ApplyStructure() { FState->ApplyStructure(); }

THostSemDbTable::~THostSemDbTable() = default;

TRef<IKorvanSemDbDataSet> THostSemDbTable::Select(const std::string& aFields, const std::string& aWhere,
                                                  const TVariant& aValues) {
  TSqliteDb& sql = FDb->Sql();
  TSelect* select = FSelect.get();
  // The same texts again, while the structure and the statement cache stay: the statement and the columns
  // made of them still serve, and the values are bound as they come.
  const bool prepare = !select || select->Fields != aFields || select->Where != aWhere ||
                       select->Generation != FDb->Generation() || select->CacheGeneration != sql.CacheGeneration();
  if (prepare) {
    FSelect.reset();
    auto made = std::make_unique<TSelect>();
    std::vector<std::string> names = ParseFieldList(aFields, true);
    TSqlCondition condition = TranslateCondition(aWhere);
    CheckParamCount(ValueCount(aValues), static_cast<size_t>(condition.ParamCount));
    FState->CheckExists();
    if (!condition.EqualityColumns.empty() && FState->FindAppliedField(condition.EqualityColumns.front()))
      FDb->EnsureLookupIndex(FState->Name(), condition.EqualityColumns.front());
    std::string columns;
    for (const auto& name : names)
      columns += (columns.empty() ? "" : ", ") + QuoteSqlName(name);
    made->Statement = &sql.Cached("SELECT " + (columns.empty() ? std::string("*") : columns) + " FROM " +
                                  QuoteStoreName(FState->Name()) + WhereClause(condition));
    made->ParamCount = condition.ParamCount;
    made->Fields = aFields;
    made->Where = aWhere;
    made->Generation = FDb->Generation();
    made->CacheGeneration = sql.CacheGeneration();
    FSelect = std::move(made);
    select = FSelect.get();
  }
  TSqliteStatement& st = *select->Statement;
  TStatementReset reset(st);
  BindValues(st, aValues, select->ParamCount);
  bool more = st.Step();
  if (select->Types.empty()) {
    // Read after the first step: a statement cached before the table's structure changed is made again
    // by it, and only then has the columns the table has now.
    for (int i = 0; i < st.ColumnCount(); ++i) {
      select->Names.push_back(st.ColumnName(i));
      THostDbField* field = FState->FindAppliedField(select->Names.back());
      select->Types.push_back(field ? field->AppliedTypeCode() : 0);
    }
  }
  // A select without rows answers the same every time: one data set serves them all.
  if (!more) {
    if (!select->NoRows) select->NoRows = MakeRef<THostDataSet>(select->Names, std::vector<std::vector<TVariant>>());
    return select->NoRows;
  }
  std::vector<std::vector<TVariant>> rows;
  for (; more; more = st.Step()) {
    std::vector<TVariant> row;
    row.reserve(select->Types.size());
    for (size_t i = 0; i < select->Types.size(); ++i)
      row.push_back(ReadFieldValue(st, static_cast<int>(i), select->Types[i]));
    rows.push_back(std::move(row));
  }
  return MakeRef<THostDataSet>(select->Names, std::move(rows));
}

void THostSemDbTable::Insert(const std::string& aFields, const std::string& aPlaceholders, const TVariant& aValues) {
  std::vector<std::string> names = ParseFieldList(aFields, false);
  int placeholders = ParsePlaceholders(aPlaceholders);
  CheckParamCount(static_cast<size_t>(placeholders), names.size());
  std::vector<TVariant> values = StatementValues(aValues);
  CheckParamCount(values.size(), names.size());
  FState->CheckExists();
  std::string columns, marks;
  for (size_t i = 0; i < names.size(); ++i) {
    columns += (i ? ", " : "") + QuoteSqlName(names[i]);
    marks += i ? ", ?" : "?";
    if (THostDbField* field = FState->FindAppliedField(names[i]))
      values[i] = CoerceFieldValue(values[i], field->AppliedTypeCode(), field->AppliedName());
  }
  TSqliteStatement& st =
      FDb->Sql().Cached("INSERT INTO " + QuoteStoreName(FState->Name()) + " (" + columns + ") VALUES (" + marks + ")");
  TStatementReset reset(st);
  BindAll(st, values);
  st.Execute();
}

void THostSemDbTable::UpdateWhere(const std::string& anAssignments, const std::string& aWhere,
                                  const TVariant& aValues) {
  std::vector<std::string> names = ParseAssignments(anAssignments);
  TSqlCondition condition = TranslateCondition(aWhere);
  std::vector<TVariant> values = StatementValues(aValues);
  CheckParamCount(values.size(), names.size() + static_cast<size_t>(condition.ParamCount));
  FState->CheckExists();
  if (!condition.EqualityColumns.empty() && FState->FindAppliedField(condition.EqualityColumns.front()))
    FDb->EnsureLookupIndex(FState->Name(), condition.EqualityColumns.front());
  std::string assignments;
  for (size_t i = 0; i < names.size(); ++i) {
    assignments += (i ? ", " : "") + QuoteSqlName(names[i]) + " = ?";
    if (THostDbField* field = FState->FindAppliedField(names[i]))
      values[i] = CoerceFieldValue(values[i], field->AppliedTypeCode(), field->AppliedName());
  }
  TSqliteStatement& st =
      FDb->Sql().Cached("UPDATE " + QuoteStoreName(FState->Name()) + " SET " + assignments + WhereClause(condition));
  TStatementReset reset(st);
  BindAll(st, values);
  st.Execute();
}

void THostSemDbTable::DeleteWhere(const std::string& aWhere, const TVariant& aValues) {
  TSqlCondition condition = TranslateCondition(aWhere);
  std::vector<TVariant> values = StatementValues(aValues);
  CheckParamCount(values.size(), static_cast<size_t>(condition.ParamCount));
  FState->CheckExists();
  TSqliteStatement& st = FDb->Sql().Cached("DELETE FROM " + QuoteStoreName(FState->Name()) + WhereClause(condition));
  TStatementReset reset(st);
  BindAll(st, values);
  st.Execute();
}

void THostSemDbTable::Drop() {
  if (FDb->InTransaction())
    throw EKorvanHostError(Format("Таблицу \"%s\" нельзя удалить внутри транзакции", {FState->Name()}));
  FState->Drop();
}

// ---- physical indexes ----

std::string StoreIndexName(std::string_view aPrefix, const std::string& aTable, const std::string& aName) {
  std::string name(aPrefix);
  name += std::to_string(aTable.size());
  name += '_';
  name += aTable;
  name += '_';
  name += aName;
  return name;
}

bool TableHasIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex) {
  // SQLite compares index and table names ignoring ASCII case only.
  TSqliteStatement& st =
      aSql.Cached("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, anIndex);
  return st.Step() && SameTextAscii(st.ColumnText(0), aTable);
}

void DropTableIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex) {
  if (TableHasIndex(aSql, aTable, anIndex)) aSql.Exec("DROP INDEX " + QuoteStoreName(anIndex));
}

// ---- database-table manager ----

std::string THostDbTables::UniqueTableName(const std::string& aName) {
  CheckTableName(aName);
  if (!FDb->TableNameTaken(aName)) return aName;
  for (int n = 1;; ++n) {
    std::string candidate = aName + std::to_string(n);
    CheckTableName(candidate);
    if (!FDb->TableNameTaken(candidate)) return candidate;
  }
}

bool THostDbTables::TableExists(const std::string& aName) {
  CheckTableName(aName);
  return FDb->TableNameTaken(aName);
}

TRef<IKorvanSemDbTable> THostDbTables::Table(const std::string& aName) {
  TRef<TDbTableState> state = FDb->DbTableState(aName, -1);
  state->CheckExists();
  return MakeRef<THostSemDbTable>(FDb, state);
}

TRef<IKorvanSemDbTable> THostDbTables::CreateTable(const std::string& aName) {
  CheckTableName(aName);
  if (FDb->TableNameTaken(aName)) throw EKorvanHostError(Format("Таблица \"%s\" уже существует", {aName}));
  return MakeRef<THostSemDbTable>(FDb, FDb->DbTableState(aName, FDb->SemTableLinkTypeOf(aName)));
}
