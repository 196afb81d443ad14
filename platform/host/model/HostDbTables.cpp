/*
 * Gives the add-on its database tables on top of SQLite. THostDbTables finds or creates tables
 * through THostDb, and each THostSemDbTable turns the host's field lists, conditions and
 * assignments into SQL statements on the table's shared TDbTableState, using the fragment parsers.
 * The caller's values are converted to each applied field's type before binding, and read back by
 * column type into rows. Select keeps its prepared statement and column types in FSelect until its
 * texts, THostDb's generation or the connection's cache generation change. It copies every row
 * into a THostDataSet, so no statement stays open. Fields and Indexes hand out thin wrappers that
 * forward to the same state.
 */
#include "platform/host/model/HostDbTables.h"

#include <cmath>

#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/ole/Guid.h"
#include "platform/rtl/TextCase.h"

namespace {

// An exact match is tried first; otherwise SameText decides, so the data set's lookup by name
// accepts whatever SameText treats as the same name.
bool SameField(const std::string& a, const std::string& b) { return a == b || SameText(a, b); }

// SQLite numbers its parameters from 1, so element i goes to parameter i + 1; the caller must have
// checked the count already.
void BindAll(TSqliteStatement& aStatement, const std::vector<TVariant>& aValues) {
  for (size_t i = 0; i < aValues.size(); ++i) aStatement.BindVariant(static_cast<int>(i) + 1, aValues[i]);
}

// Raises when the number of values given differs from the number of parameters wanted; the message
// names the wanted count first, then the given one.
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
  // Counting before binding means a wrong number of values raises before any parameter is set, and
  // no vector is built on the repeated Select path.
  const size_t count = ValueCount(aValues);
  CheckParamCount(count, static_cast<size_t>(aCount));
  const bool array = aValues.IsArray();
  for (size_t i = 0; i < count; ++i)
    aStatement.BindVariant(static_cast<int>(i) + 1, array ? aValues.GetElementAt(static_cast<int64_t>(i)) : aValues);
}

// An empty condition gives no WHERE, so an UPDATE or DELETE built with it reaches every row of the
// table.
std::string WhereClause(const TSqlCondition& aCondition) {
  return aCondition.Sql.empty() ? std::string() : " WHERE " + aCondition.Sql;
}

// The rows of a select, read at once so that no statement stays open between calls.
class THostDataSet : public TRefObject, public IKorvanSemDbDataSet {
public:
  THostDataSet(std::vector<std::string> aNames, std::vector<std::vector<TVariant>> aRows)
      : FNames(std::move(aNames)), FRows(std::move(aRows)) {}

  // Eof holds from the start when there are no rows, and Next past the end leaves the position
  // where it is.
  bool Eof() override { return FRow >= FRows.size(); }
  void Next() override {
    if (!Eof()) ++FRow;
  }
  int32_t FieldCount() override { return static_cast<int32_t>(FNames.size()); }
  std::string FieldName(int32_t anIndex) override {
    CheckIndex(anIndex, FieldCount());
    return FNames[static_cast<size_t>(anIndex)];
  }
  // Names are searched in column order, so when two columns match, the first wins; a name that is
  // not found raises instead of giving Null.
  TVariant Fields(const std::string& aName) override {
    for (size_t i = 0; i < FNames.size(); ++i)
      if (SameField(FNames[i], aName)) return Fields(static_cast<int32_t>(i));
    throw EKorvanHostError(Format("В наборе данных нет поля \"%s\"", {aName}));
  }
  TVariant Fields(int32_t anIndex) override {
    CheckIndex(anIndex, FieldCount());
    // The index is checked before the row, so a bad index on an exhausted set reports the index.
    if (Eof()) throw EKorvanHostError("В наборе данных нет текущей строки");
    return FRows[FRow][static_cast<size_t>(anIndex)];
  }

private:
  std::vector<std::string> FNames;
  std::vector<std::vector<TVariant>> FRows;
  // Index of the current row; it starts at the first row and only moves forward.
  size_t FRow = 0;
};

// Each call reads the state's current field list, so a field added through AddField shows in Count
// and Item at once.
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

// Like THostDbFields, it reads the state's index list on each call, so added indexes count at
// once.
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

namespace {

// A text for a real field, read as the host reads it for the module's users: '.' or ',' as the decimal
// separator.
TVariant RealText(const TVariant& aText) {
  std::string text(TrimText(aText.StringRef()));
  const size_t comma = text.find(',');
  // The comma becomes the separator only when it is the one comma and no '.' appears: "1,5"
  // becomes "1.5", while "1,234.5" and "1,234,567" stay as given and are left to the conversion to
  // judge.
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
  // Only texts longer than ten characters with '-' at positions 4 and 7 are touched; any other
  // text passes unchanged.
  if (n > 10 && text[4] == '-' && text[7] == '-') {
    // A date field keeps the first ten characters when a time or zone follows them. Other types
    // drop a trailing 'Z' or a six-character "+hh:mm" or "-hh:mm" suffix: in a text of 25
    // characters the sign sits at 19 and the ':' at 22, so the last six characters go.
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
  // A text such as "inf" or "nan" can read as a non-finite double; it raises
  // EVariantTypeCastError, naming the text's variant type and the target type.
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
  // Every type not listed, the text types among them, is described as text.
  default: return "текст";
  }
}

} // namespace

TVariant CoerceFieldValue(const TVariant& aValue, int32_t aTypeCode, const std::string& aFieldName) {
  // Empty and Null become Null for every field type, before any conversion is tried.
  if (aValue.IsEmptyOrNull()) return TVariant::Null();
  try {
    switch (aTypeCode) {
    case kftGuid: {
      std::string text = aValue.AsString();
      TGUID guid;
      // The GUID is only checked; the stored text is the caller's own text, not a reformatted one.
      if (!TryStringToGUID(text, guid))
        throw EKorvanHostError(Format("Значение \"%s\" поля \"%s\" не является GUID", {text, aFieldName}));
      return TVariant(std::move(text), VT_BSTR);
    }
    // Smallint and word values go through the 16-bit variant types, then are stored widened to 32
    // bits.
    case kftSmallint: return TVariant(static_cast<int32_t>(aValue.AsType(VT_I2).AsInteger()));
    case kftWord: return TVariant(static_cast<int32_t>(aValue.AsType(VT_UI2).AsInteger()));
    case kftInteger: return TVariant(aValue.AsInteger());
    case kftInt64: return TVariant(aValue.AsInt64());
    case kftFloat:
    case kftBCD: {
      // Values that are not texts convert directly; only texts get the comma handling and the
      // finiteness check.
      if (!aValue.IsString()) return TVariant(aValue.AsDouble());
      const TVariant text = RealText(aValue);
      return TVariant(FiniteFromText(text, text.AsDouble(), VT_R8));
    }
    case kftCurrency: return TVariant::CurrencyScaled(aValue.AsCurrencyScaled());
    case kftDate:
    case kftTime:
    case kftDateTime: {
      // As for reals, only a text is trimmed of its zone and checked for a finite result.
      if (!aValue.IsString()) return TVariant::Date(aValue.AsDate());
      const TVariant text = DateText(aValue, aTypeCode);
      return TVariant::Date(FiniteFromText(text, text.AsDate(), VT_DATE));
    }
    case kftBoolean: return TVariant(aValue.AsBoolean());
    case kftBlob:
    case kftGraphic:
      // Byte arrays pass unchanged, and a text is taken byte for byte as the blob; any other value
      // raises.
      if (aValue.IsByteArray()) return aValue;
      if (aValue.IsString()) return TVariant::ByteArray(aValue.StringRef().data(), aValue.StringRef().size());
      throw EKorvanHostError(Format("Значение поля \"%s\" не является массивом байтов", {aFieldName}));
    default:
      // Arrays are refused for text fields; any other value is stored as its AsString text.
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
  // SQL NULL reads as Null whatever the field type.
  if (aStatement.ColumnIsNull(aColumn)) return TVariant::Null();
  switch (aTypeCode) {
  case kftSmallint:
  case kftWord:
  // The integer types are read as 64-bit and narrowed to int32_t.
  case kftInteger: return TVariant(static_cast<int32_t>(aStatement.ColumnInt64(aColumn)));
  case kftInt64: return TVariant(aStatement.ColumnInt64(aColumn));
  case kftFloat:
  case kftBCD: return TVariant(aStatement.ColumnDouble(aColumn));
  // Currency is stored as a real and rebuilt with TVariant::Currency; dates come back as the real
  // held in a VT_DATE.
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
  // Type 0, which Select gives a column with no applied field, and any other unlisted code take
  // the type SQLite reports.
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

// ---- IKorvanSemDbTable ----

THostSemDbTable::THostSemDbTable(TRef<THostDb> aDb, TRef<TDbTableState> aState)
    : FDb(std::move(aDb)), FState(std::move(aState)) {}

// Each call makes a new wrapper over the same state, so wrappers from different calls see each
// other's additions.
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
  // A change to either text, to THostDb's generation or to the connection's cache generation
  // rebuilds the cache. Calling again with the same field list and condition skips parsing and
  // preparing and only binds.
  if (prepare) {
    // The old cache is dropped first, so if parsing, checking or preparing raises, the next call
    // starts afresh and does not reuse an outdated entry.
    FSelect.reset();
    auto made = std::make_unique<TSelect>();
    std::vector<std::string> names = ParseFieldList(aFields, true);
    TSqlCondition condition = TranslateCondition(aWhere);
    // The value count is checked against the condition before the table is touched.
    CheckParamCount(ValueCount(aValues), static_cast<size_t>(condition.ParamCount));
    FState->CheckExists();
    // A lookup index is ensured for the first column compared for equality, but only when it is an
    // applied field of the table.
    if (!condition.EqualityColumns.empty() && FState->FindAppliedField(condition.EqualityColumns.front()))
      FDb->EnsureLookupIndex(FState->Name(), condition.EqualityColumns.front());
    std::string columns;
    for (const auto& name : names)
      columns += (columns.empty() ? "" : ", ") + QuoteSqlName(name);
    // An empty field list selects every column with '*'. The statement comes from the connection's
    // cache; FSelect keeps only its address.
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
  // Values are bound on every call, so the count check here also covers calls that reuse the
  // cache.
  BindValues(st, aValues, select->ParamCount);
  bool more = st.Step();
  if (select->Types.empty()) {
    // Read after the first step: a statement cached before the table's structure changed is made again
    // by it, and only then has the columns the table has now.
    for (int i = 0; i < st.ColumnCount(); ++i) {
      select->Names.push_back(st.ColumnName(i));
      // A column that is not an applied field gets type 0 and is read as SQLite reports it.
      THostDbField* field = FState->FindAppliedField(select->Names.back());
      select->Types.push_back(field ? field->AppliedTypeCode() : 0);
    }
  }
  // A select without rows answers the same every time: one data set serves them all.
  if (!more) {
    // The empty set is made once per cached select and handed out again; with no rows, its
    // position never moves.
    if (!select->NoRows) select->NoRows = MakeRef<THostDataSet>(select->Names, std::vector<std::vector<TVariant>>());
    return select->NoRows;
  }
  std::vector<std::vector<TVariant>> rows;
  // Every row is stepped through and copied before returning, its values in the order of Names and
  // Types.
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
  // The placeholder text must hold exactly one mark per field, and the values one per field: three
  // names with "?, ?" raise before anything runs.
  CheckParamCount(static_cast<size_t>(placeholders), names.size());
  std::vector<TVariant> values = StatementValues(aValues);
  CheckParamCount(values.size(), names.size());
  FState->CheckExists();
  std::string columns, marks;
  for (size_t i = 0; i < names.size(); ++i) {
    columns += (i ? ", " : "") + QuoteSqlName(names[i]);
    marks += i ? ", ?" : "?";
    // Only fields of the applied structure are converted; other names keep the caller's value as
    // given.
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
  // The values list the assignments first, then the condition's parameters: "A = ?, B = ?" with a
  // one-parameter condition needs three values, and only the first two are converted.
  CheckParamCount(values.size(), names.size() + static_cast<size_t>(condition.ParamCount));
  FState->CheckExists();
  // As in Select, a lookup index is ensured for the first equality column when it is an applied
  // field.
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
  // Unlike Select and UpdateWhere, no lookup index is ensured here.
  CheckParamCount(values.size(), static_cast<size_t>(condition.ParamCount));
  FState->CheckExists();
  TSqliteStatement& st = FDb->Sql().Cached("DELETE FROM " + QuoteStoreName(FState->Name()) + WhereClause(condition));
  TStatementReset reset(st);
  BindAll(st, values);
  st.Execute();
}

void THostSemDbTable::Drop() {
  // A drop is refused while THostDb reports an open transaction, before the state is touched.
  if (FDb->InTransaction())
    throw EKorvanHostError(Format("Таблицу \"%s\" нельзя удалить внутри транзакции", {FState->Name()}));
  FState->Drop();
}

// ---- database-table manager ----

std::string THostDbTables::UniqueTableName(const std::string& aName) {
  // The given name is checked first, and a free name comes back unchanged.
  CheckTableName(aName);
  if (!FDb->TableNameTaken(aName)) return aName;
  // Suffixes count up from 1 until a name is free: with "Orders" and "Orders1" taken, the answer
  // is "Orders2". Each candidate is checked too, so a suffix that makes the name invalid raises.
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
  // The state is looked up with -1, where CreateTable passes the name's link type; a table that
  // does not exist raises in CheckExists.
  TRef<TDbTableState> state = FDb->DbTableState(aName, -1);
  state->CheckExists();
  return MakeRef<THostSemDbTable>(FDb, state);
}

TRef<IKorvanSemDbTable> THostDbTables::CreateTable(const std::string& aName) {
  CheckTableName(aName);
  // A taken name raises, and unlike UniqueTableName no suffix is tried; the new state gets the
  // link type THostDb gives for the name.
  if (FDb->TableNameTaken(aName)) throw EKorvanHostError(Format("Таблица \"%s\" уже существует", {aName}));
  return MakeRef<THostSemDbTable>(FDb, FDb->DbTableState(aName, FDb->SemTableLinkTypeOf(aName)));
}

// ---- the database's tables (THostDb) ----

TRef<IKorvanDbTables> THostDb::DbTables() { return MakeRef<THostDbTables>(TRef<THostDb>(this)); }
