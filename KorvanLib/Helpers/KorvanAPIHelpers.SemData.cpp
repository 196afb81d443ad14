/*
 * Rewrites the semantic values of one layer's map objects in bulk, and builds field mappings
 * between the semantic tables of two layers. CopySemTable and Fill each walk a host query of
 * objects and read each object's semantic data. They write values record by record and commit the
 * objects collection after every CommitEvery visited objects, plus once at the end, logging
 * progress at each intermediate commit. The four FillSemTable overloads differ only in whether a
 * style narrows the query and whether an id list filters the objects, and all of them end in Fill.
 * AutoScheme_LayerToLayer writes nothing to the host; it only appends pairs to the scheme's field
 * mapper.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SemData.h"

#include <vector>

#include "KorvanLib/Helpers/KorvanAPIHelpers.MapObjects.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.Schemes.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/TextCase.h"

namespace {

// Objects visited between commits. With 70 objects, commits come after the 32nd and the 64th, and
// the final Commit after the loop writes the last 6.
constexpr int32_t CommitEvery = 32;

void Report(const TProgressLog& aLog, const std::string& aMessage) {
  if (aLog) aLog(aMessage, 0, 0);
}

// The first field whose name, or else whose caption, is the text (field by field, name first).
TRef<IKorvanSemFieldInfo> FindField(IKorvanSemFields& aFields, const std::string& aText) {
  // An empty text returns nil at once, so a source field with no caption cannot match a target
  // field that also has none.
  if (aText.empty()) return nullptr;
  for (int32_t i = 0, n = aFields.Count(); i < n; ++i) {
    TRef<IKorvanSemFieldInfo> field = aFields.Item(i);
    // Name and caption are both compared with SameText, and the first field in the collection's
    // order that matches either one is taken.
    if (SameText(field->Name(), aText) || SameText(field->Caption(), aText)) return field;
  }
  return nullptr;
}

} // namespace

void TSemDataHelper::CheckLayer(const std::string& aLayerID) {
  if (!Db().LayerExists(aLayerID)) throw Exception(Format("Слой %s не найден", {aLayerID}));
}

void TSemDataHelper::CopySemTable(std::string_view aLayerID, std::string_view aSourceTableID,
                                  std::string_view aTargetTableID, const TFieldMapper& aScheme,
                                  const TProgressLog& aLog) {
  const std::string layer(aLayerID), sourceID(aSourceTableID), targetID(aTargetTableID);
  CheckLayer(layer);
  if (!Db().SemTableExists(sourceID)) throw Exception(Format("Исходная таблица %s не найдена", {sourceID}));
  if (!Db().SemTableExists(targetID)) throw Exception(Format("Таблица назначения %s не найдена", {targetID}));
  TRef<IKorvanSemTable> source = Db().GetSemTable(sourceID);
  TRef<IKorvanSemTable> target = Db().GetSemTable(targetID);
  // The link types must be equal because the record-count logic below treats both tables alike:
  // link type 0 is read as one record per object on both sides.
  if (source->LinkType() != target->LinkType())
    throw Exception("Исходная таблица и таблица назначения должны совпадать по типу");
  struct TPair {
    std::string Source, Target;
  };
  // Only the field names are kept; the table ids each pair carries are ignored, so every pair is
  // read from aSourceTableID and written to aTargetTableID.
  std::vector<TPair> pairs;
  for (int32_t i = 0; i < aScheme.Count(); ++i) {
    const TFieldIDPair& pair = aScheme.GetItem(i);
    pairs.push_back({pair.SourceFieldName, pair.TargetFieldName});
  }
  const std::string sourceKey = source->Name(), targetKey = target->Name();
  // For link type 0 the counts are fixed at 1 and RecordCount is never asked; semantic data is
  // addressed by the tables' Name, not their id.
  const bool single = source->LinkType() == 0;
  IKorvanMapObjects& objects = FHelper->MapObjects().MapObjects();
  TRef<IKorvanMapObjectsQuery> query = objects.QueryByLayer(layer);
  for (int32_t i = 0; !query->Eof(); query->Next()) {
    TRef<IKorvanSemData> data = objects.GetObject(query->CurrentId())->SemData();
    ++i;
    const int32_t sourceCount = single ? 1 : data->RecordCount(sourceKey);
    const int32_t targetCount = single ? 1 : data->RecordCount(targetKey);
    for (int32_t r = 0; r < sourceCount; ++r) {
      // Source record r goes into target record r when it exists, otherwise into a new record
      // whose index AddRecord returns. With 3 source records and 1 target record, record 0 is
      // overwritten and 2 records are appended. Target records beyond the source count are left as
      // they were.
      const int32_t to = r < targetCount ? r : data->AddRecord(targetKey);
      for (const TPair& pair : pairs) data->SetValue(targetKey, pair.Target, data->GetValue(sourceKey, pair.Source, r), to);
    }
    if (i % CommitEvery == 0) {
      objects.Commit();
      Report(aLog, Format("Копирование данных объектов (%d) %s => %s", {i, source->Name(), target->Name()}));
    }
  }
  // Writes the objects left since the last multiple of 32; with fewer than 32 objects this is the
  // only commit.
  objects.Commit();
}

void TSemDataHelper::FillSemTable(std::string_view aLayerID, std::string_view aTableID,
                                  const TFieldSetter& aFieldSetter, const TProgressLog& aLog) {
  Fill(std::string(aLayerID), nullptr, std::string(aTableID), aFieldSetter, nullptr, aLog);
}

void TSemDataHelper::FillSemTable(std::string_view aLayerID, std::string_view aTableID,
                                  const TFieldSetter& aFieldSetter, const TStringList* anObjectIDs,
                                  const TProgressLog& aLog) {
  Fill(std::string(aLayerID), nullptr, std::string(aTableID), aFieldSetter, anObjectIDs, aLog);
}

void TSemDataHelper::FillSemTable(std::string_view aLayerID, std::string_view aStyleID, std::string_view aTableID,
                                  const TFieldSetter& aFieldSetter, const TProgressLog& aLog) {
  const std::string style(aStyleID);
  // The style string lives until Fill returns, so its address stays valid for the whole call.
  Fill(std::string(aLayerID), &style, std::string(aTableID), aFieldSetter, nullptr, aLog);
}

void TSemDataHelper::FillSemTable(std::string_view aLayerID, std::string_view aStyleID, std::string_view aTableID,
                                  const TFieldSetter& aFieldSetter, const TStringList* anObjectIDs,
                                  const TProgressLog& aLog) {
  const std::string style(aStyleID);
  Fill(std::string(aLayerID), &style, std::string(aTableID), aFieldSetter, anObjectIDs, aLog);
}

void TSemDataHelper::Fill(const std::string& aLayerID, const std::string* aStyleID, const std::string& aTableID,
                          const TFieldSetter& aFieldSetter, const TStringList* anObjectIDs, const TProgressLog& aLog) {
  CheckLayer(aLayerID);
  if (aStyleID && !Db().StyleExists(*aStyleID)) throw Exception(Format("Стиль %s не найден", {*aStyleID}));
  if (!Db().SemTableExists(aTableID)) throw Exception(Format("Таблица %s не найдена", {aTableID}));
  TRef<IKorvanSemTable> table = Db().GetSemTable(aTableID);
  const std::string key = table->Name();
  const bool single = table->LinkType() == 0;
  IKorvanMapObjects& objects = FHelper->MapObjects().MapObjects();
  TRef<IKorvanMapObjectsQuery> query = aStyleID ? objects.QueryByStyle(*aStyleID, 0) : objects.QueryByLayer(aLayerID);
  for (int32_t i = 0; !query->Eof(); query->Next()) {
    const std::string id = query->CurrentId();
    TRef<IKorvanMapObject> object = objects.GetObject(id);
    // An object is changed only when it belongs to aLayerID, which also applies to results of the
    // style query, and, when a list is given, its id has IndexOf >= 0 in it.
    if (object->LayerId() == aLayerID && (!anObjectIDs || anObjectIDs->IndexOf(id) >= 0)) {
      TRef<IKorvanSemData> data = object->SemData();
      // An object with no records in a multi-record table gets nothing written, and no record is
      // added.
      const int32_t count = single ? 1 : data->RecordCount(key);
      for (int32_t r = 0; r < count; ++r)
        for (int32_t v = 0; v < aFieldSetter.Count(); ++v) {
          const TFieldValue* value = aFieldSetter.GetItem(v);
          data->SetValue(key, value->FID.NameOrCaption(), value->FValue, r);
        }
    }
    // Counts every visited object, skipped ones included, so commits and progress follow the query
    // rather than the number of objects changed.
    ++i;
    if (i % CommitEvery == 0) {
      objects.Commit();
      Report(aLog, Format("Заполнение данных объектов (%d) %s", {i, table->Name()}));
    }
  }
  objects.Commit();
}

void TKorvanDbHelper::AutoScheme_LayerToLayer(IKorvanDb& aDb, std::string_view aSourceLayerId,
                                              std::string_view aTargetLayerId, TKorvanObjectsScheme& aScheme) {
  TRef<IKorvanLayer> targetLayer = aDb.GetLayer(std::string(aTargetLayerId));
  TRef<IKorvanLayer> sourceLayer = aDb.GetLayer(std::string(aSourceLayerId));
  TRef<IKorvanSemTables> sources = sourceLayer->SemTables();
  TRef<IKorvanSemTables> targets = targetLayer->SemTables();
  for (int32_t s = 0, ns = sources->Count(); s < ns; ++s) {
    TRef<IKorvanSemTable> source = sources->Item(s);
    TRef<IKorvanSemTable> target;
    // A target table is matched first by database table name and, only if none matches, by table
    // name; in both passes the first match ends the search.
    for (int32_t t = 0, nt = targets->Count(); t < nt && !target; ++t)
      if (SameText(targets->Item(t)->DbTableName(), source->DbTableName())) target = targets->Item(t);
    for (int32_t t = 0, nt = targets->Count(); t < nt && !target; ++t)
      if (SameText(targets->Item(t)->Name(), source->Name())) target = targets->Item(t);
    if (!target) continue;
    TRef<IKorvanSemFields> sourceFields = source->Fields();
    TRef<IKorvanSemFields> targetFields = target->Fields();
    for (int32_t f = 0, nf = sourceFields->Count(); f < nf; ++f) {
      TRef<IKorvanSemFieldInfo> field = sourceFields->Item(f);
      if (field->SkipFlag()) continue;
      TRef<IKorvanSemFieldInfo> found = FindField(*targetFields, field->Caption());
      if (!found) found = FindField(*targetFields, field->Name());
      // The pair stores the source table id and field name with the target table id and the found
      // field's Name, even when it matched by caption. Nothing here checks for pairs already in
      // the mapper.
      if (found) aScheme.FieldMapper().Add(source->Id(), field->Name(), target->Id(), found->Name());
    }
  }
}
