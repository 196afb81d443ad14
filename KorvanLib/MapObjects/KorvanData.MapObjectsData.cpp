/*
 * Holds the ordinary map-object model: typed field values and their lists, semantic records
 * grouped into tables, shapes with plain contours, topological links, and map objects with their
 * lists. Field values coerce their variant to a database type when assigned and compare according
 * to their type. Field value lists find values by ID, by name or by caption. Records build keys
 * and parameterised SQL fragments from field item arrays, keeping placeholders and parameters in
 * the same order. Shapes and shape lists compute bounds, perimeter and square sums from their
 * contours, and every list compares item by item.
 */
#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Model/SemDataTypes.Converters.h"
#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/TextCase.h"

namespace {

// The one text form of a value used by display texts and keys.
std::string ValueText(const TVariant& aValue) { return VarToStr(aValue); }

// Appends aPart, with aSeparator first unless the text is still empty.
void AppendPart(std::string& aText, std::string_view aSeparator, std::string_view aPart) {
  // E.g. parts "1", "", "3" give "1..3", while "", "2", "3" give "2.3", because an empty first
  // part leaves the text empty and no separator is added.
  if (!aText.empty()) aText += aSeparator;
  aText += aPart;
}

// The doubles are compared bit by bit, so 0.0 and -0.0 differ and a NaN equals a NaN with the same
// bits.
bool SameDoubleBytes(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

const TFieldValue& CellAt(const TFieldValueList& aValues, int32_t anIndex) {
  // The index is checked before GetItem, and an out-of-range index goes to ListError.
  if (anIndex < 0 || anIndex >= aValues.Count()) ListError("List index out of bounds (%d)", anIndex);
  return *aValues.GetItem(anIndex);
}

} // namespace

// TFieldValue

TFieldValue::TFieldValue() : FValue(TVariant::Null()) {}

TFieldValue::TFieldValue(std::string_view aName, std::string_view aCaption, TFieldValueType aType,
                         const TVariant& aValue)
    : TFieldValue() {
  // The constructor delegates to the default one, so FValue starts as Null before Assign sets it.
  Assign(aName, aCaption, aType, aValue);
}

TFieldValue::TFieldValue(const TFieldID& anID, TFieldValueType aType, const TVariant& aValue)
    : TFieldValue(anID.Name, anID.Caption, aType, aValue) {}

TFieldValue::TFieldValue(std::string_view aName, std::string_view aCaption, const TVariant& aValue)
    : FValue(aValue) {
  FID.Assign(aName, aCaption);
  // The type is inferred from the value. When inference fails the type falls back to fvString and
  // the value is kept without coercion.
  if (!TDataTypeConverter::TryGetTypeFromValue(aValue, FType)) FType = fvString;
}

void TFieldValue::Assign(std::string_view aName, std::string_view aCaption, TFieldValueType aType,
                         const TVariant& aValue) {
  FID.Assign(aName, aCaption);
  FType = aType;
  // Null and empty values are stored as given. Any other value is coerced to the database type
  // that matches aType.
  if (aValue.IsEmptyOrNull())
    FValue = aValue;
  else
    FValue = CoerceVariantToDbType(aValue, TTypeConverter::FieldValueType_To_QelDbDataType(aType));
}

std::string TFieldValue::AsString() const {
  // FText, when it is set, takes precedence over FValue.
  if (!FText.empty()) return FText;
  if (FValue.IsNull()) return std::string();
  return ValueText(FValue);
}

std::string TFieldValue::ToString() const {
  if (FValue.IsNull()) return FID.Name + ":null";
  return FID.Name + ":" + ValueText(FValue);
}

bool TFieldValue::IsEqual(const TFieldValue* anOther) const {
  if (!anOther || !FID.IsEqualID(anOther->FID) || FType != anOther->FType) return false;
  const TVariant& a = FValue;
  const TVariant& b = anOther->FValue;
  // A null matches only a null, and an empty only an empty, before the type-specific comparison.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  switch (FType) {
  case fvNull:
    return true;
  case fvString:
  case fvInt64:
    return VarSameValue(a, b);
  case fvInteger:
    return a.AsInteger() == b.AsInteger();
  case fvBoolean:
    return a.AsBoolean() == b.AsBoolean();
  case fvDouble:
  case fvDateTime:
    // Doubles and date-times use the bitwise comparison from SameDoubleBytes.
    return SameDoubleBytes(a.AsDouble(), b.AsDouble());
  case fvCurrency:
    return a.AsCurrencyScaled() == b.AsCurrencyScaled();
  case fvBinary:
    return VarArrayToBytes(a) == VarArrayToBytes(b);
  }
  // A type outside the switch compares unequal.
  return false;
}

// TFieldValueList

TFieldValue* TFieldValueList::Add(TFieldValue* aValue) {
  FList.Add(aValue);
  return aValue;
}

int32_t TFieldValueList::AddVariant(const TFieldID& anID, TQelDbDataType aType, const TVariant& aValue) {
  return AddVariant(anID.Name, anID.Caption, aType, aValue);
}

int32_t TFieldValueList::AddVariant(std::string_view aName, std::string_view aCaption, TQelDbDataType aType,
                                    const TVariant& aValue) {
  // The database type is mapped to a field-value type, and the constructor then coerces the value
  // to that type.
  const TFieldValueType type = TTypeConverter::QelDbDataType_To_FieldValueType(aType);
  TRef<TFieldValue> value = MakeRef<TFieldValue>(aName, aCaption, type, aValue);
  return FList.Add(value.Get());
}

int32_t TFieldValueList::AddVariant(std::string_view aName, TQelDbDataType aType, const TVariant& aValue) {
  // The caption is left empty.
  return AddVariant(aName, std::string_view(), aType, aValue);
}

int32_t TFieldValueList::AddString(std::string_view aName, std::string_view aCaption, std::string_view aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_String, TVariant(aValue));
}

int32_t TFieldValueList::AddInteger(std::string_view aName, std::string_view aCaption, int32_t aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_Integer, TVariant(aValue));
}

int32_t TFieldValueList::AddInt64(std::string_view aName, std::string_view aCaption, int64_t aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_Int64, TVariant(aValue));
}

int32_t TFieldValueList::AddFloat(std::string_view aName, std::string_view aCaption, double aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_Float, TVariant(aValue));
}

int32_t TFieldValueList::AddCurrency(std::string_view aName, std::string_view aCaption, double aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_Currency, TVariant::Currency(aValue));
}

int32_t TFieldValueList::AddDateTime(std::string_view aName, std::string_view aCaption, double aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_DateTime, TVariant::Date(aValue));
}

int32_t TFieldValueList::AddBoolean(std::string_view aName, std::string_view aCaption, bool aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_Boolean, TVariant(aValue));
}

int32_t TFieldValueList::AddBinary(std::string_view aName, std::string_view aCaption,
                                   const std::vector<uint8_t>& aValue) {
  return AddVariant(aName, aCaption, QelDbDataType_Blob, BytesToVarArray(aValue));
}

int32_t TFieldValueList::IndexByID(const TFieldID& anID) const {
  // Returns the first match, or -1 when there is none.
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->FID.IsEqualID(anID)) return i;
  return -1;
}

int32_t TFieldValueList::IndexByName(std::string_view aName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(GetItem(i)->FID.Name, aName)) return i;
  return -1;
}

int32_t TFieldValueList::IndexByNameOrCaption(std::string_view aText) const {
  // Names are searched through the whole list before any caption, so a name match at index 2 wins
  // over a caption match at index 0.
  const int32_t index = IndexByName(aText);
  if (index >= 0) return index;
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(GetItem(i)->FID.Caption, aText)) return i;
  return -1;
}

TFieldValue* TFieldValueList::FindByID(const TFieldID& anID) const {
  const int32_t index = IndexByID(anID);
  return index >= 0 ? GetItem(index) : nullptr;
}

TFieldValue* TFieldValueList::FindByNameOrCaption(std::string_view aText) const {
  const int32_t index = IndexByNameOrCaption(aText);
  return index >= 0 ? GetItem(index) : nullptr;
}

TVariant TFieldValueList::GetValue(std::string_view aName) const {
  const TFieldValue* value = FindByNameOrCaption(aName);
  // A field that is not found yields Null.
  return value ? value->FValue : TVariant::Null();
}

std::string TFieldValueList::AsString(std::string_view aName) const {
  const TVariant value = GetValue(aName);
  // A missing field and a null value both give an empty string.
  return value.IsNull() ? std::string() : ValueText(value);
}

bool TFieldValueList::IsNull() const {
  for (const TFieldValue* value : FList)
    if (IsUserFieldName(value->FID.Name) && !value->FValue.IsNull()) return false;
  return true;
}

void TFieldValueList::Assign(const TFieldValueList& anOther) {
  // Clearing first would dispose of the values this list is about to take again.
  if (&anOther == this) return;
  Clear();
  for (TFieldValue* value : anOther.FList) FList.Add(value);
}

bool TFieldValueList::IsEqual(const TFieldValueList& anOther) const {
  if (Count() != anOther.Count()) return false;
  // Values are matched by ID, not by position, so order does not matter. When anOther holds
  // repeated IDs, FindByID returns the first of them.
  for (const TFieldValue* value : FList)
    if (!value->IsEqual(anOther.FindByID(value->FID))) return false;
  return true;
}

std::string TFieldValueList::ToString() const {
  std::string text;
  // Every value is prefixed with ";", the first one included; e.g. ";a:1;b:null".
  for (const TFieldValue* value : FList) text += ";" + value->ToString();
  return text;
}

// TSemDataRecord

std::string TSemDataRecord::GetKey(const std::vector<std::string>& aFieldNames) const {
  std::string key;
  // Each name's AsString is appended, so a missing or null field adds an empty part under
  // AppendPart's rule.
  for (const std::string& name : aFieldNames) AppendPart(key, ".", FValues.AsString(name));
  return key;
}

std::string TSemDataRecord::GetKey(const TFieldItemDynArray& aKeyFields) const {
  std::string key;
  for (const TFieldItem& item : aKeyFields) {
    const TVariant& value = CellAt(FValues, item.FieldIndex).FValue;
    // Null values are left out entirely, as in TFieldItems::GetKeyValue, so keys from records and
    // from a data set line up.
    if (!value.IsNull()) AppendPart(key, ".", ValueText(value));
  }
  return key;
}

std::string TSemDataRecord::GetValues(const TFieldItemDynArray& aScheme, TVariant& aParams) const {
  std::string text;
  std::vector<TVariant> params;
  params.reserve(aScheme.size());
  for (const TFieldItem& item : aScheme) {
    // One placeholder is added per scheme item; e.g. three items give "?,?,?" and three parameters
    // in the same order.
    AppendPart(text, ",", "?");
    params.push_back(CellAt(FValues, item.FieldIndex).FValue);
  }
  aParams = TVariant::ArrayOf(params);
  return text;
}

void TSemDataRecord::GetUpdateValues(const TFieldItemDynArray& aKeyFields, const TFieldItemDynArray& aScheme,
                                     std::string& aSetText, std::string& aWhereText, TVariant& aParams) const {
  // The outputs are cleared first, because AppendPart adds a separator to any text already there.
  aSetText.clear();
  aWhereText.clear();
  std::vector<TVariant> params;
  params.reserve(aScheme.size() + aKeyFields.size());
  // Scheme parameters come first and key parameters after them, matching SET placeholders followed
  // by WHERE ones. E.g. scheme a, b and key k give "[a]=?,[b]=?", "[k]=?" and the parameters a, b,
  // k.
  for (const TFieldItem& item : aScheme) {
    AppendPart(aSetText, ",", "[" + item.FieldName + "]=?");
    params.push_back(CellAt(FValues, item.FieldIndex).FValue);
  }
  for (const TFieldItem& item : aKeyFields) {
    AppendPart(aWhereText, " and ", "[" + item.FieldName + "]=?");
    params.push_back(CellAt(FValues, item.FieldIndex).FValue);
  }
  aParams = TVariant::ArrayOf(params);
}

bool TSemDataRecord::IsEqual(const TSemDataRecord* anOther) const {
  return anOther && FObjectID == anOther->FObjectID && FID.IsEqualID(anOther->FID) &&
         FValues.IsEqual(anOther->FValues);
}

// TSemDataRecordList

TSemDataRecord* TSemDataRecordList::Add(TSemDataRecord* aRecord) {
  FList.Add(aRecord);
  return aRecord;
}

void TSemDataRecordList::SetOperation(TMapObjectElementOperation anOperation) {
  for (TSemDataRecord* record : FList) record->FOperation = anOperation;
}

void TSemDataRecordList::RemoveNullRecords() {
  // The loop walks backwards so that a deletion does not shift records not yet visited.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GetItem(i)->FValues.IsNull()) Delete(i);
}

void TSemDataRecordList::SortByRecotrID() {
  if (Count() < 2) return;
  std::vector<std::pair<std::string, TSemDataRecord*>> keyed;
  keyed.reserve(static_cast<size_t>(Count()));
  for (TSemDataRecord* record : FList) keyed.emplace_back(record->FID.ID.ToString(), record);
  // Records sort by the text of their ID. std::sort is not stable, so records whose ID text is
  // equal may change order.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int32_t i = 0; i < Count(); ++i) {
    // Position i receives the i-th record in sorted order, and the positions before it are already
    // settled.
    const int32_t from = FList.IndexOf(keyed[static_cast<size_t>(i)].second);
    if (from != i) FList.Move(from, i);
  }
}

int32_t TSemDataRecordList::IndexByKey(const TFieldItemDynArray& aKeyFields, std::string_view aKey) const {
  // The key is rebuilt for each record; the first match is returned, or -1 when none matches.
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->GetKey(aKeyFields) == aKey) return i;
  return -1;
}

bool TSemDataRecordList::IsEqual(const TSemDataRecordList& anOther) const {
  if (Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!GetItem(i)->IsEqual(anOther.GetItem(i))) return false;
  return true;
}

// TSemDataTableList

TSemDataTable* TSemDataTableList::Add(TSemDataTable* aTable) {
  FList.Add(aTable);
  return aTable;
}

TSemDataRecord* TSemDataTableList::Add(const TKorvanID& aTableID, TSemDataRecord* aRecord) {
  // The table is created when no table with that ID exists yet.
  return EnsureSemTable(aTableID)->FSemDataRecords.Add(aRecord);
}

TSemDataTable* TSemDataTableList::Find(std::string_view anIDText) const {
  for (TSemDataTable* table : FList)
    if (table->FTableID.ID.ToString() == anIDText) return table;
  return nullptr;
}

TSemDataTable* TSemDataTableList::EnsureSemTable(const TKorvanID& aTableID) {
  // A new table is added only after Find misses, so this path never adds a second table with the
  // same ID text.
  if (TSemDataTable* table = Find(aTableID.ID.ToString())) return table;
  TRef<TSemDataTable> table = MakeRef<TSemDataTable>();
  table->FTableID = aTableID;
  return Add(table.Get());
}

TFieldValue* TSemDataTableList::TryGetValue(const TBinId& aTableID, std::string_view aFieldName,
                                            int32_t aRecordNo) const {
  const TSemDataTable* table = Find(aTableID.ToString());
  // Returns nullptr for a missing table, for a record number outside 0 to Count-1, or for a field
  // with no such name or caption.
  if (!table || aRecordNo < 0 || aRecordNo >= table->FSemDataRecords.Count()) return nullptr;
  return table->FSemDataRecords.GetItem(aRecordNo)->FValues.FindByNameOrCaption(aFieldName);
}

// TFieldItems

std::string TFieldItems::GetFields(const TFieldItemDynArray& aFields, bool aQuote) {
  std::string text;
  // E.g. fields a and b give "[a],[b]" when quoted, else "a,b".
  for (const TFieldItem& item : aFields) AppendPart(text, ",", aQuote ? "[" + item.FieldName + "]" : item.FieldName);
  return text;
}

std::string TFieldItems::GetKeyValue(const TFieldItemDynArray& aKeyFields, IKorvanSemDbDataSet& aDataSet) {
  std::string key;
  for (const TFieldItem& item : aKeyFields) {
    const TVariant value = aDataSet.Fields(item.FieldName);
    // The same separator and the same null skipping as TSemDataRecord::GetKey, so a data set row's
    // key matches the key of a record holding the same values.
    if (!value.IsNull()) AppendPart(key, ".", ValueText(value));
  }
  return key;
}

// TShapeData

TShapeData::TShapeData() : FContour(MakeRef<TContour>()) {}

TDRect TShapeData::GetBounds() const {
  TDRect bounds;
  // A contour without bounds gives a cleared rect.
  if (!FContour->GetBounds(bounds)) DRectClear(bounds);
  return bounds;
}

bool TShapeData::IsEqual(const TShapeData* anOther) const {
  // Contours are compared by IsSame with a tolerance of 1e-8.
  return anOther && FID.IsEqualID(anOther->FID) && FStyleID.IsEqualID(anOther->FStyleID) &&
         FContour->IsSame(anOther->FContour.Get(), 1e-8);
}

// TShapeDataList

TShapeData* TShapeDataList::Add(TShapeData* aShape) {
  Generics::TRefObjectList<TShapeData>::Add(aShape);
  return aShape;
}

bool TShapeDataList::IsEqual(const TShapeDataList& anOther) const {
  if (Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->IsEqual(anOther.Items(i))) return false;
  return true;
}

TDRect TShapeDataList::GetBounds() const {
  TDRect bounds;
  DRectClear(bounds);
  for (const TShapeData* shape : *this) {
    const TDRect shapeBounds = shape->GetBounds();
    // Empty shape bounds are skipped so they do not widen the union.
    if (!DRectIsEmpty(shapeBounds)) DRectUnion(bounds, shapeBounds);
  }
  return bounds;
}

int32_t TShapeDataList::CountStyleShapes(const TBinId& aStyleID) const {
  return static_cast<int32_t>(
      std::count_if(begin(), end(), [&](const TShapeData* aShape) { return aShape->FStyleID.ID == aStyleID; }));
}

bool TShapeDataList::IsEqualByStyleCount(const TShapeDataList& anOther) const {
  for (const TShapeData* shape : *this) {
    const TBinId& style = shape->FStyleID.ID;
    // Only the styles present in this list are checked, so anOther may hold shapes of further
    // styles; e.g. {A, A} against {A, A, B} is equal.
    if (CountStyleShapes(style) != anOther.CountStyleShapes(style)) return false;
  }
  return true;
}

double TShapeDataList::GetPerimeter() const {
  double sum = 0;
  // Each contour's value is made absolute before summing, so negative values do not offset
  // positive ones.
  for (const TShapeData* shape : *this) sum += std::fabs(shape->FContour->GetPerimeter());
  return sum;
}

double TShapeDataList::GetSquare() const {
  double sum = 0;
  // Each value is made absolute before summing, in the same way as the perimeter.
  for (const TShapeData* shape : *this) sum += std::fabs(shape->FContour->GetSimpleSquare());
  return sum;
}

// TTopoLinksData

void TTopoLinksData::Add(const TKorvanID& anID) {
  // An ID whose text is already listed is skipped, so each ID text appears at most once.
  if (GetIndex(anID.ID.ToString()) < 0) FList.push_back(anID);
}

void TTopoLinksData::Add(std::string_view anIDText) {
  TKorvanID id;
  id.Assign(anIDText);
  Add(id);
}

int32_t TTopoLinksData::GetIndex(std::string_view anIDText) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].ID.ToString() == anIDText) return static_cast<int32_t>(i);
  return -1;
}

void TTopoLinksData::Delete(int32_t anIndex) {
  // An out-of-range index goes to ListError before the erase.
  if (anIndex < 0 || anIndex >= Count()) ListError("List index out of bounds (%d)", anIndex);
  FList.erase(FList.begin() + anIndex);
}

void TTopoLinksData::GetIDs(std::vector<std::string>& aList) const {
  for (const TKorvanID& id : FList) aList.push_back(id.ID.ToString());
}

void TTopoLinksData::Assign(const TTopoLinksData& anOther) {
  if (&anOther != this) FList = anOther.FList;
}

// TMapObjectData

TMapObjectData::TMapObjectData() : FSemDataTablesList(true), FTopoLinks(MakeRef<TTopoLinksData>()) {}

bool TMapObjectData::TryCalcBounds(TDRect& aBounds) const {
  bool found = false;
  for (const TShapeData* shape : FShapes) {
    TDRect shapeBounds;
    if (!shape->FContour->GetBounds(shapeBounds)) continue;
    // The first bounds found are copied and later ones are unioned into them, so aBounds needs no
    // initial value; it stays untouched when no shape has bounds.
    if (found)
      DRectUnion(aBounds, shapeBounds);
    else
      aBounds = shapeBounds;
    found = true;
  }
  return found;
}

TDRect TMapObjectData::CalcBounds() const {
  TDRect bounds;
  // An object without contour bounds gets the zero rect.
  if (!TryCalcBounds(bounds)) bounds = TDRect{0, 0, 0, 0};
  return bounds;
}

bool TMapObjectData::IsEqual(const TMapObjectData* anOther) const {
  // Bounds are compared with DRectSame, then the shapes pairwise.
  return anOther && FID.IsEqualID(anOther->FID) && DRectSame(FBounds, anOther->FBounds) &&
         FShapes.IsEqual(anOther->FShapes);
}

void TMapObjectData::AssignInfo(const TMapObjectData* anOther) {
  // Only the owner, area, ID and bounds are copied; the shapes, semantic tables and topo links
  // stay as they were.
  FOwnerID = anOther->FOwnerID;
  FAreaID = anOther->FAreaID;
  FID = anOther->FID;
  FBounds = anOther->FBounds;
}

// TMapObjectDataList

TMapObjectData* TMapObjectDataList::Add(TMapObjectData* anObject) {
  Generics::TRefObjectList<TMapObjectData>::Add(anObject);
  return anObject;
}

bool TMapObjectDataList::FindIndex(const TBinId& anID, int32_t& anIndex) const {
  // The loop counter is anIndex itself, so it holds the match, or is reset to -1 when nothing
  // matches.
  for (anIndex = 0; anIndex < Count(); ++anIndex)
    if (Items(anIndex)->FID.ID == anID) return true;
  anIndex = -1;
  return false;
}

TMapObjectData* TMapObjectDataList::Find(const TBinId& anID) const {
  int32_t index;
  return FindIndex(anID, index) ? Items(index) : nullptr;
}

void TMapObjectDataList::GetIDs(std::vector<std::string>& aList) const {
  for (const TMapObjectData* object : *this) aList.push_back(object->FID.ID.ToString());
}

bool TMapObjectDataList::IsEqual(const TMapObjectDataList& anOther) const {
  if (Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->IsEqual(anOther.Items(i))) return false;
  return true;
}
