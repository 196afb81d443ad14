/*
 * Serializes and transforms mapping schemes: object id pairs, field pairs tied to tables,
 * field-name pairs and field values, each list kept in order under a "List" array. Reading always
 * goes through BSON, with JSON input first converted by BsonOf; JSON output is either written
 * directly (the name pairs) or the BSON output parsed again by JsonOf. List readers append item by
 * item, so a failure partway keeps the items read before it. Id conversion computes every new id
 * before it assigns any, and inversion appends swapped copies to a mapper the caller passes in.
 * TKorvanObjectsScheme holds one id mapper and one field mapper and forwards each operation to the
 * id mapper first, then the field mapper.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Schemes.h"

#include "KorvanLib/Bson/KorvanData.BSONReaders.h"
#include "KorvanLib/Bson/KorvanData.BSONSerializers.MapObjects.h"
#include "Libraries/QelLib/serial/BSON.Helpers.h"

using namespace BsonRead;

namespace {

using IDS = TKorvanIDSerializer;

// The JSON form of a document has the same keys and values.
TRef<IJSONObject> JsonOf(const TRef<IBSONObject>& aDoc) {
  // The BSON document is written out as text and that text parsed as JSON.
  return TJSON::FromJSONString(aDoc->ToString())->GetAsObject();
}

TRef<IBSONObject> BsonOf(const TRef<IJSONObject>& aJson) {
  // A null object raises before any conversion, so FromJson with nil changes nothing.
  if (!aJson) throw EKorvanBsonError("No JSON object to read");
  return TBSON::JSONToBSONObject(aJson, TBSON::CreateBSONObject());
}

// {"List": [document of each item]}.
template <typename TItems, typename F> TRef<IBSONObject> ListToBson(const TItems& anItems, F aWrite) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // An empty list still writes the key, giving {"List": []}.
  TRef<IBSONArray> list = doc->AddArray("List", nullptr);
  for (const auto& item : anItems)
    list->AddObject(aWrite(*item));
  return doc;
}

// Calls aRead for every document of "List" (an item that is none names the key and its position).
template <typename F> void ReadList(const TRef<IBSONObject>& aDoc, F aRead) {
  TRef<IBSONArray> list = NeedArray(aDoc, "List");
  for (int32_t i = 0; i < list->Count(); ++i) {
    TRef<IBSONValue> item = list->Items(i);
    // A value of any other type gives a null document, which the check below rejects.
    TRef<IBSONObject> itemDoc = item->VType() == kDocument ? item->AsBSONObject() : TRef<IBSONObject>();
    if (!itemDoc) Fail("List", "[" + std::to_string(i) + "] is not a document");
    aRead(itemDoc);
  }
}

// Appends each item of "List" as soon as it was read: those read before a failing one stay.
template <typename T, typename F>
void AppendFromBson(std::vector<std::unique_ptr<T>>& aList, const TRef<IBSONObject>& aDoc, F aRead) {
  ReadList(aDoc, [&](const TRef<IBSONObject>& anItem) {
    // The item is pushed only after aRead returns, so the failing item is never appended.
    auto item = std::make_unique<T>();
    aRead(*item, anItem);
    aList.push_back(std::move(item));
  });
}

TKorvanID Converted(const TKorvanID& anID, IKorvanIDConvertor* aConverter, bool aToGlobal) {
  // An id with no local ID is returned unchanged without calling the converter; a table given by
  // name, such as "@Roads", keeps its name.
  if (anID.ID.IsEmpty()) return anID;
  return aToGlobal ? TKorvanIDConvertor::KorvanIDToGlobalID(anID, aConverter)
                   : TKorvanIDConvertor::KorvanIDToLocalID(anID, aConverter);
}

// Converts both ids of every pair; the pairs change only when every id converted.
template <typename T>
void ConvertPairs(std::vector<std::unique_ptr<T>>& aList, IKorvanIDConvertor* aConverter, bool aToGlobal) {
  // New ids go into this separate vector first; a throwing conversion leaves before the assignment
  // loop, so no pair is changed.
  std::vector<std::pair<TKorvanID, TKorvanID>> ids;
  for (const auto& pair : aList)
    ids.emplace_back(Converted(pair->SourceID, aConverter, aToGlobal),
                     Converted(pair->TargetID, aConverter, aToGlobal));
  for (size_t i = 0; i < aList.size(); ++i) {
    aList[i]->SourceID = ids[i].first;
    aList[i]->TargetID = ids[i].second;
  }
}

template <typename T> T& ItemAt(const std::vector<std::unique_ptr<T>>& aList, int32_t anIndex) {
  // Raises EListError for a negative index or one at or past the end; e.g. index 3 in a list of 3.
  if (anIndex < 0 || static_cast<size_t>(anIndex) >= aList.size())
    throw EListError(Format("List index out of bounds (%d)", {anIndex}));
  return *aList[static_cast<size_t>(anIndex)];
}

} // namespace

// TIDPair

TIDPair::TIDPair(std::string_view aSourceID, std::string_view aTargetID) {
  Assign(aSourceID, aTargetID);
}

void TIDPair::Assign(std::string_view aSourceID, std::string_view aTargetID) {
  // Both texts are parsed before either field is set, so a bad target text leaves SourceID as it
  // was.
  const TKorvanID source = TKorvanID::CreateFromID(aSourceID);
  const TKorvanID target = TKorvanID::CreateFromID(aTargetID);
  SourceID = source;
  TargetID = target;
}

TRef<IBSONObject> TIDPair::ToBson() const {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  IDS::KorvanIDToBSON(SourceID, "SourceID", nullptr, doc);
  IDS::KorvanIDToBSON(TargetID, "TargetID", nullptr, doc);
  return doc;
}

void TIDPair::FromBson(const TRef<IBSONObject>& aBson) {
  // Both ids are read first, so a missing or bad TargetID leaves the pair unchanged.
  const TKorvanID source = IDS::HeldKorvanIDFromBSON("SourceID", aBson);
  const TKorvanID target = IDS::HeldKorvanIDFromBSON("TargetID", aBson);
  SourceID = source;
  TargetID = target;
}

// TFieldIDPair

TFieldIDPair::TFieldIDPair(std::string_view aSourceTable, std::string_view aSourceFieldName,
                           std::string_view aTargetTable, std::string_view aTargetFieldName) {
  Assign(aSourceTable, aSourceFieldName, aTargetTable, aTargetFieldName);
}

void TFieldIDPair::Assign(std::string_view aSourceTable, std::string_view aSourceFieldName,
                          std::string_view aTargetTable, std::string_view aTargetFieldName) {
  SourceID = TableFromText(aSourceTable);
  TargetID = TableFromText(aTargetTable);
  SourceFieldName = aSourceFieldName;
  TargetFieldName = aTargetFieldName;
}

std::string TFieldIDPair::TableText(const TKorvanID& aTable) {
  // The reverse of TableFromText: an id gives its id text, a name comes back as given, "@"
  // included.
  return aTable.ID.IsEmpty() ? aTable.Name : aTable.ID.ToString();
}

TKorvanID TFieldIDPair::TableFromText(std::string_view aText) {
  TBinId id;
  // An empty text or one TryStrToBinId rejects becomes a name id; a parsed id is returned with no
  // name.
  if (!aText.empty() && TryStrToBinId(aText, id)) {
    TKorvanID result;
    result.ID = id;
    return result;
  }
  return TKorvanID::CreateFromName(aText);
}

TRef<IBSONObject> TFieldIDPair::ToBson() const {
  TRef<IBSONObject> doc = TIDPair::ToBson();
  doc->AddString("SourceFieldName", SourceFieldName);
  doc->AddString("TargetFieldName", TargetFieldName);
  return doc;
}

void TFieldIDPair::FromBson(const TRef<IBSONObject>& aBson) {
  // Both names are read into locals before the ids, so a failing name or id read leaves the field
  // names unchanged.
  std::string sourceField = StringAt(aBson, "SourceFieldName");
  std::string targetField = StringAt(aBson, "TargetFieldName");
  TIDPair::FromBson(aBson);
  SourceFieldName = std::move(sourceField);
  TargetFieldName = std::move(targetField);
}

// TFieldNamePair, TFieldNamesMapper

TRef<IJSONObject> TFieldNamePair::ToJson() const {
  TRef<IJSONObject> json = TJSON::JSONObject();
  json->Add("SourceFieldName", SourceFieldName);
  json->Add("TargetFieldName", TargetFieldName);
  return json;
}

void TFieldNamePair::FromJson(const TRef<IJSONObject>& aJson) {
  // Reads through BSON so the same readers serve; the target is only assigned after both reads
  // succeed.
  TRef<IBSONObject> doc = BsonOf(aJson);
  std::string source = StringAt(doc, "SourceFieldName");
  TargetFieldName = StringAt(doc, "TargetFieldName");
  SourceFieldName = std::move(source);
}

void TFieldNamesMapper::Add(std::string_view aSourceFieldName, std::string_view aTargetFieldName) {
  FList.push_back(
      std::make_unique<TFieldNamePair>(std::string(aSourceFieldName), std::string(aTargetFieldName)));
}

TFieldNamePair& TFieldNamesMapper::GetItem(int32_t anIndex) const {
  return ItemAt(FList, anIndex);
}

TRef<IJSONObject> TFieldNamesMapper::ToJson() const {
  TRef<IJSONObject> json = TJSON::JSONObject();
  TRef<IJSONArray> list = json->AddArray("List", TJSON::JSONArray());
  for (const auto& pair : FList)
    list->AddObject(pair->ToJson());
  return json;
}

void TFieldNamesMapper::FromJson(const TRef<IJSONObject>& aJson) {
  // Each pair is appended right after its two names are read.
  ReadList(BsonOf(aJson), [&](const TRef<IBSONObject>& anItem) {
    std::string source = StringAt(anItem, "SourceFieldName");
    FList.push_back(std::make_unique<TFieldNamePair>(std::move(source), StringAt(anItem, "TargetFieldName")));
  });
}

// TFieldMapper

TFieldIDPair& TFieldMapper::Add(std::string_view aSourceTable, std::string_view aSourceField,
                                std::string_view aTargetTable, std::string_view aTargetField) {
  FList.push_back(std::make_unique<TFieldIDPair>(aSourceTable, aSourceField, aTargetTable, aTargetField));
  return *FList.back();
}

TFieldIDPair& TFieldMapper::AddKeys(std::string_view aSourceTable, std::string_view aSourceField,
                                    std::string_view aTargetTable, std::string_view aTargetField) {
  // E.g. tables "T1" and "T2" are stored as "@T1" and "@T2", so GetFields finds these pairs only
  // when given "@T1".
  return Add("@" + std::string(aSourceTable), aSourceField, "@" + std::string(aTargetTable), aTargetField);
}

void TFieldMapper::Assign(const TFieldNamesMapper& aMapper, std::string_view aSourceTable,
                          std::string_view aTargetTable) {
  // The pairs are cleared first, so the result holds only pairs from aMapper.
  Clear();
  for (int32_t i = 0; i < aMapper.Count(); ++i)
    Add(aSourceTable, aMapper.GetItem(i).SourceFieldName, aTargetTable, aMapper.GetItem(i).TargetFieldName);
}

void TFieldMapper::GetFields(std::string_view aSourceTable, std::vector<std::string>& aList) const {
  // Table texts compare exactly and with case, so a table added by id text matches only that id
  // text.
  for (const auto& pair : FList)
    if (TFieldIDPair::TableText(pair->SourceID) == aSourceTable) aList.push_back(pair->SourceFieldName);
}

TFieldIDPair& TFieldMapper::GetItem(int32_t anIndex) const {
  return ItemAt(FList, anIndex);
}

TRef<IBSONObject> TFieldMapper::ToBson() const {
  return ListToBson(FList, [](const TFieldIDPair& aPair) { return aPair.ToBson(); });
}

void TFieldMapper::FromBson(const TRef<IBSONObject>& aBson) {
  AppendFromBson(FList, aBson,
                 [](TFieldIDPair& aPair, const TRef<IBSONObject>& aDoc) { aPair.FromBson(aDoc); });
}

TRef<IJSONObject> TFieldMapper::ToJson() const {
  // Built from the BSON document, so the JSON keys and values match it.
  return JsonOf(ToBson());
}

void TFieldMapper::FromJson(const TRef<IJSONObject>& aJson) {
  FromBson(BsonOf(aJson));
}

void TFieldMapper::ToGlobalID(IKorvanIDConvertor* aConverter) {
  ConvertPairs(FList, aConverter, true);
}

void TFieldMapper::ToLocalID(IKorvanIDConvertor* aConverter) {
  ConvertPairs(FList, aConverter, false);
}

// aMapper is not cleared; its earlier pairs stay before the inverted ones.
void TFieldMapper::GetInverseMapper(TFieldMapper& aMapper) const {
  for (const auto& pair : FList) {
    auto inverse = std::make_unique<TFieldIDPair>();
    inverse->SourceID = pair->TargetID;
    inverse->TargetID = pair->SourceID;
    inverse->SourceFieldName = pair->TargetFieldName;
    inverse->TargetFieldName = pair->SourceFieldName;
    aMapper.FList.push_back(std::move(inverse));
  }
}

// TKorvanIDMapper

TIDPair& TKorvanIDMapper::Add(std::string_view aSourceID, std::string_view aTargetID) {
  FList.push_back(std::make_unique<TIDPair>(aSourceID, aTargetID));
  return *FList.back();
}

bool TKorvanIDMapper::IsInScheme(std::string_view anID) const {
  // Only SourceID.ID is compared; Name and Guid play no part.
  for (const auto& pair : FList)
    if (pair->SourceID.ID.ToString() == anID) return true;
  return false;
}

std::string TKorvanIDMapper::Convert(std::string_view anID) const {
  for (const auto& pair : FList)
    if (pair->SourceID.ID.ToString() == anID) return pair->TargetID.ID.ToString();
  // An id no pair has is passed through, so callers can convert every id without checking
  // IsInScheme first.
  return std::string(anID);
}

TIDPair& TKorvanIDMapper::GetItem(int32_t anIndex) const {
  return ItemAt(FList, anIndex);
}

TRef<IBSONObject> TKorvanIDMapper::ToBson() const {
  return ListToBson(FList, [](const TIDPair& aPair) { return aPair.ToBson(); });
}

void TKorvanIDMapper::FromBson(const TRef<IBSONObject>& aBson) {
  AppendFromBson(FList, aBson, [](TIDPair& aPair, const TRef<IBSONObject>& aDoc) { aPair.FromBson(aDoc); });
}

void TKorvanIDMapper::ToGlobalID(IKorvanIDConvertor* aConverter) {
  ConvertPairs(FList, aConverter, true);
}

void TKorvanIDMapper::ToLocalID(IKorvanIDConvertor* aConverter) {
  ConvertPairs(FList, aConverter, false);
}

void TKorvanIDMapper::GetInverseMapper(TKorvanIDMapper& aMapper) const {
  for (const auto& pair : FList) {
    auto inverse = std::make_unique<TIDPair>();
    inverse->SourceID = pair->TargetID;
    inverse->TargetID = pair->SourceID;
    aMapper.FList.push_back(std::move(inverse));
  }
}

// TFieldSetter

TFieldValue* TFieldSetter::Add(std::string_view aName, TFieldValueType aType, const TVariant& aValue) {
  // The second name argument is left empty; the returned pointer is the value just added.
  TRef<TFieldValue> value = MakeRef<TFieldValue>(aName, std::string_view(), aType, aValue);
  FList.Add(value.Get());
  return value.Get();
}

TRef<IBSONObject> TFieldSetter::ToBson() const {
  return ListToBson(FList, [](const TFieldValue& aValue) {
    // A null convertor is passed, so each value is written with its ids as held.
    return TKorvanMapObjectsDataBSONSerializer::ToBSON(aValue, TBSON::CreateBSONObject(), nullptr);
  });
}

void TFieldSetter::FromBson(const TRef<IBSONObject>& aBson) {
  ReadList(aBson, [&](const TRef<IBSONObject>& anItem) {
    TRef<TFieldValue> value = MakeRef<TFieldValue>();
    // The value is appended only after FromBSON returns, so a failing document is not added.
    TKorvanMapObjectsDataBSONSerializer::FromBSON(*value, anItem, nullptr);
    FList.Add(value.Get());
  });
}

TRef<IJSONObject> TFieldSetter::ToJson() const {
  return JsonOf(ToBson());
}

void TFieldSetter::FromJson(const TRef<IJSONObject>& aJson) {
  FromBson(BsonOf(aJson));
}

// TKorvanObjectsScheme

TKorvanObjectsScheme::TKorvanObjectsScheme()
    : FIDMapper(MakeRef<TKorvanIDMapper>()), FFieldMapper(MakeRef<TFieldMapper>()) {}

void TKorvanObjectsScheme::ToGlobalID(IKorvanIDConvertor* aConverter) {
  FIDMapper->ToGlobalID(aConverter);
  FFieldMapper->ToGlobalID(aConverter);
}

void TKorvanObjectsScheme::ToLocalID(IKorvanIDConvertor* aConverter) {
  FIDMapper->ToLocalID(aConverter);
  FFieldMapper->ToLocalID(aConverter);
}

TRef<IBSONObject> TKorvanObjectsScheme::ToBson(IKorvanIDConvertor* /*aConvertor*/) const {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddBoolean("IncludeTopoLinks", FIncludeTopoLinks);
  doc->AddObject("IDMapper", FIDMapper->ToBson());
  doc->AddObject("FieldMapper", FFieldMapper->ToBson());
  return doc;
}

void TKorvanObjectsScheme::FromBson(const TRef<IBSONObject>& aBson, IKorvanIDConvertor* /*aConvertor*/) {
  // The flag is set before the mappers are read, so a failure in them still leaves the new flag.
  FIncludeTopoLinks = BoolAt(aBson, "IncludeTopoLinks");
  TRef<IBSONObject> idDoc = NeedObject(aBson, "IDMapper");
  // The id mapper is read in full before "FieldMapper" is looked up, so a bad field mapper keeps
  // the ids appended.
  FIDMapper->FromBson(idDoc);
  TRef<IBSONObject> fieldDoc = NeedObject(aBson, "FieldMapper");
  FFieldMapper->FromBson(fieldDoc);
}

TRef<TKorvanObjectsScheme> TKorvanObjectsScheme::CreateInverseScheme() const {
  TRef<TKorvanObjectsScheme> scheme = MakeRef<TKorvanObjectsScheme>();
  scheme->FIncludeTopoLinks = FIncludeTopoLinks;
  // The new scheme's mappers start empty, so they hold only the inverted pairs.
  FIDMapper->GetInverseMapper(*scheme->FIDMapper);
  FFieldMapper->GetInverseMapper(*scheme->FFieldMapper);
  return scheme;
}
