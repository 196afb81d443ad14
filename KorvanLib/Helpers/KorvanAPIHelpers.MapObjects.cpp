/*
 * Reads host map objects into the data model and writes data-model objects back to the host. A
 * read takes an object's shapes, topology links and semantic records. When a current scheme is
 * set, ids pass through its id mapper, only shapes of mapped styles are kept, links may be left
 * out, and semantic values are regrouped from source tables into target tables by the scheme's
 * field pairs. Per-layer table plans are cached only while an enumerator holds the cache, so one
 * pass over a layer asks the host for its tables once. The writer adds or updates objects, their
 * shapes by style, their links and their semantic records, then commits the host collection.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.MapObjects.h"

#include <algorithm>

#include "KorvanLib/Helpers/KorvanAPIHelpers.Contours.h"
#include "KorvanLib/Model/SemDataTypes.Converters.h"
#include "platform/ole/LocalIds.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

// Changed objects between commits of a bulk deletion.
constexpr int32_t CommitEvery = 32;
// Objects per batch of the group enumerator: the list is flushed once it holds more than this.
constexpr int32_t BatchLimit = 128;

// A nil list stands for every object, so a call without a list covers the whole layer.
bool ListHolds(const TStringList* aList, const std::string& anID) { return !aList || aList->IndexOf(anID) >= 0; }

} // namespace

// What a whole read of a semantic table needs, taken from the host once per table.
struct TMapObjectsHelper::TFieldPlan {
  // fkObjectID and fkRecordID mark the ID and SIMID columns, which fill the record's object id and
  // record id instead of its values. Type and Caption are set only for fkValue.
  enum TKind : uint8_t { fkValue, fkObjectID, fkRecordID };
  std::string Name;
  std::string Caption;
  TQelDbDataType Type = 0;
  TKind Kind = fkValue;
};

struct TMapObjectsHelper::TTablePlan {
  TKorvanID ID;          // ID only: the key of the table in the data model
  std::string Name;
  std::string DbTableName; // the key of the table in the host's semantic-data calls
  int32_t LinkType = 0;
  std::vector<TFieldPlan> Fields;   // the columns of the database table
  std::vector<TFieldID> SemFields;  // the fields the semantic table describes
};

// ---- TMapObjectsHelper ----

TMapObjectsHelper::TMapObjectsHelper(TKorvanDbHelper* aHelper) : TObjectsHelper(aHelper) {}

TMapObjectsHelper::~TMapObjectsHelper() = default;

IKorvanMapObjects& TMapObjectsHelper::MapObjects() {
  // The host collection is fetched on first use and kept for the helper's life.
  if (!FMapObjects) FMapObjects = Db().MapObjects();
  return *FMapObjects;
}

void TMapObjectsHelper::HoldTableCache() { ++FTableCacheHolds; }

void TMapObjectsHelper::ReleaseTableCache() {
  // Holds nest, so the cache is cleared only when the last holder releases it. A release without a
  // hold does nothing, so the count never goes below zero.
  if (FTableCacheHolds > 0 && --FTableCacheHolds == 0) FLayerTables.clear();
}

bool TMapObjectsHelper::FindKeptTable(const std::string& aLayerID, const TKorvanID& aTableID,
                                      std::string& aDbTableName, int32_t& aLinkType) {
  // Without a hold the plans would be rebuilt from the host anyway, so false sends the writer to
  // look the table up in the host itself.
  if (FTableCacheHolds == 0) return false;
  for (const TTablePlan& plan : LayerTables(aLayerID))
    if (aTableID.ID.IsEmpty() ? SameText(plan.DbTableName, aTableID.Name) : plan.ID.ID == aTableID.ID) {
      aDbTableName = plan.DbTableName;
      aLinkType = plan.LinkType;
      return true;
    }
  return false;
}

TRef<IKorvanMapObject> TMapObjectsHelper::FindObject(std::string_view anID) {
  const std::string id(anID);
  // A missing id gives nil, and GetObject is never called for it.
  if (!MapObjects().ObjectExists(id)) return nullptr;
  return MapObjects().GetObject(id);
}

TRef<TMapObjectData> TMapObjectsHelper::GetMapObjectData(std::string_view anID) {
  TRef<IKorvanMapObject> object;
  return GetMapObjectData(anID, object);
}

TRef<TMapObjectData> TMapObjectsHelper::GetMapObjectData(std::string_view anID, TRef<IKorvanMapObject>& aHostObject) {
  // Only the first LocalIdLength characters are looked up. An empty id gives nil without asking
  // the host.
  const std::string_view id = Utf8Left(anID, LocalIdLength);
  aHostObject = id.empty() ? nullptr : FindObject(id);
  IKorvanMapObject* object = aHostObject.Get();
  if (!object) return nullptr;
  TRef<TMapObjectData> data = MakeRef<TMapObjectData>();
  data->FOwnerID.Assign(object->LayerId());
  // The layer id and each shape's style id pass through the scheme's id mapper, but the object's
  // own id does not, so a translated read keeps its source id.
  MapID(data->FOwnerID);
  data->FID.Assign(object->Id());
  // With no style given, the scheme alone decides which shapes are kept. Without a scheme, every
  // shape is read.
  ReadShapes(*object, data->FShapes, nullptr);
  ReadSemData(*object, data->FSemDataTablesList);
  ReadTopoLinks(*object, *data->FTopoLinks);
  return data;
}

std::string TMapObjectsHelper::GetMapObjectLayer(std::string_view aMapObjectID) {
  TRef<IKorvanMapObject> object = FindObject(aMapObjectID);
  return object ? object->LayerId() : std::string();
}

void TMapObjectsHelper::GetMapObjectShapes(std::string_view aMapObjectID, std::string_view aStyleID,
                                           TShapeDataList& aShapes) {
  TRef<IKorvanMapObject> object = FindObject(aMapObjectID);
  if (!object) return;
  const std::string style(aStyleID);
  ReadShapes(*object, aShapes, &style);
}

void TMapObjectsHelper::GetTopoLinks(std::string_view anID, TTopoLinksData& aLinks) {
  if (TRef<IKorvanMapObject> object = FindObject(anID)) ReadTopoLinks(*object, aLinks);
}

void TMapObjectsHelper::GetSemData(std::string_view aMapObjectID, TSemDataTableList& aSemData) {
  if (TRef<IKorvanMapObject> object = FindObject(aMapObjectID)) ReadSemData(*object, aSemData);
}

bool TMapObjectsHelper::HasTopoLinks(std::string_view anID) {
  TRef<IKorvanMapObject> object = FindObject(anID);
  return object && object->TopoLinks()->Count() > 0;
}

bool TMapObjectsHelper::HasShape(std::string_view aMapObjectID, std::string_view aStyleID) {
  TRef<IKorvanMapObject> object = FindObject(aMapObjectID);
  if (!object) return false;
  TRef<IKorvanShapes> shapes = object->Shapes();
  for (int32_t i = 0, n = shapes->Count(); i < n; ++i)
    if (shapes->Item(i)->StyleId() == aStyleID) return true;
  return false;
}

void TMapObjectsHelper::ReadShapes(IKorvanMapObject& anObject, TShapeDataList& aShapes, const std::string* aStyleID) {
  TRef<IKorvanShapes> shapes = anObject.Shapes();
  for (int32_t i = 0, n = shapes->Count(); i < n; ++i) {
    TRef<IKorvanShape> shape = shapes->Item(i);
    std::string style = shape->StyleId();
    // A whole object keeps the shapes of the styles the scheme maps; the shapes of one style asked for by
    // its id come whatever the scheme maps.
    if (aStyleID ? style != *aStyleID : FCurrentScheme && !FCurrentScheme->IDMapper().IsInScheme(style))
      continue;
    TRef<TShapeData> data = MakeRef<TShapeData>();
    data->FStyleID.Assign(style);
    MapID(data->FStyleID);
    ShapeToContour(*shape->Contour(), *data->FContour);
    aShapes.Add(data.Get());
  }
}

void TMapObjectsHelper::MapID(TKorvanID& anID) {
  // Without a scheme an id stays as read. With one, it goes through the mapper as text and back
  // into binary form.
  if (FCurrentScheme) anID.ID = StrToBinId(FCurrentScheme->IDMapper().Convert(anID.ID.ToString()));
}

void TMapObjectsHelper::ReadTopoLinks(IKorvanMapObject& anObject, TTopoLinksData& aLinks) {
  // A scheme that excludes links leaves aLinks untouched; without a scheme, links are always read.
  if (FCurrentScheme && !FCurrentScheme->IncludeTopoLinks()) return;
  TRef<IKorvanTopoLinks> links = anObject.TopoLinks();
  // Links are appended, and any entries already in aLinks stay.
  for (int32_t i = 0, n = links->Count(); i < n; ++i) aLinks.Add(links->Item(i));
}

// Builds a table plan from the host. The semantic table's own fields are read first and only
// caption the columns; then one plan entry is made per database column, in column order.
TMapObjectsHelper::TTablePlan TMapObjectsHelper::PlanOf(IKorvanSemTable& aTable) {
  TTablePlan plan;
  plan.ID.Assign(aTable.Id());
  plan.Name = aTable.Name();
  plan.DbTableName = aTable.DbTableName();
  plan.LinkType = aTable.LinkType();
  TRef<IKorvanSemFields> semFields = aTable.Fields();
  for (int32_t s = 0, ns = semFields->Count(); s < ns; ++s) {
    TRef<IKorvanSemFieldInfo> info = semFields->Item(s);
    plan.SemFields.push_back({info->Name(), info->Caption()});
  }
  TRef<IKorvanDbFields> dbFields = aTable.DbTable()->Fields();
  for (int32_t k = 0, nk = dbFields->Count(); k < nk; ++k) {
    TRef<IKorvanDbField> field = dbFields->Item(k);
    TFieldPlan fieldPlan;
    fieldPlan.Name = field->Name();
    // ID and SIMID are recognised ignoring case and get neither a type nor a caption.
    if (SameText(fieldPlan.Name, "ID")) {
      fieldPlan.Kind = TFieldPlan::fkObjectID;
    } else if (SameText(fieldPlan.Name, "SIMID")) {
      fieldPlan.Kind = TFieldPlan::fkRecordID;
    } else {
      fieldPlan.Type = TTypeConverter::KorvanFieldDataType_To_QelDbDataType(field->TypeCode());
      // The caption of the semantic field of the same name: the database table has key columns
      // that the semantic table does not describe, so positions do not match.
      for (const TFieldID& semField : plan.SemFields)
        if (SameText(semField.Name, fieldPlan.Name)) {
          fieldPlan.Caption = semField.Caption;
          break;
        }
    }
    plan.Fields.push_back(std::move(fieldPlan));
  }
  return plan;
}

const std::vector<TMapObjectsHelper::TTablePlan>& TMapObjectsHelper::LayerTables(const std::string& aLayerID) {
  // With no hold, every call rebuilds the plans from the host. The returned reference stays valid
  // only until the map drops its entry: at the next call without a hold, or at the last release.
  if (FTableCacheHolds == 0) FLayerTables.clear();
  auto found = FLayerTables.find(aLayerID);
  if (found != FLayerTables.end()) return found->second;
  std::vector<TTablePlan> plans;
  TRef<IKorvanSemTables> tables = Db().GetLayer(aLayerID)->SemTables();
  for (int32_t t = 0, nt = tables->Count(); t < nt; ++t) plans.push_back(PlanOf(*tables->Item(t)));
  // emplace returns the new entry, whose vector is handed back by reference.
  return FLayerTables.emplace(aLayerID, std::move(plans)).first->second;
}

void TMapObjectsHelper::ReadRecords(IKorvanSemData& aData, const TTablePlan& aTable,
                                    const std::function<void(TRef<TSemDataRecord>)>& aTake) {
  // A table of link type 0 holds one record per object, read at index 0 without asking the host
  // for a count. Any other link type is read for every record the host counts.
  const int32_t count = aTable.LinkType == 0 ? 1 : aData.RecordCount(aTable.DbTableName);
  for (int32_t r = 0; r < count; ++r) {
    TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
    for (const TFieldPlan& field : aTable.Fields) {
      TVariant value = aData.GetValue(aTable.DbTableName, field.Name, r);
      switch (field.Kind) {
      case TFieldPlan::fkObjectID:
        // A null or empty ID value gives an empty object id.
        record->FObjectID = value.IsNull() || value.IsEmpty() ? std::string() : value.AsString();
        break;
      case TFieldPlan::fkRecordID:
        record->FID.Assign(value.IsNull() || value.IsEmpty() ? std::string() : value.AsString());
        break;
      case TFieldPlan::fkValue:
        // Values keep the planned column type and caption, so records read here are typed by the
        // database column, not by the variant.
        record->FValues.AddVariant(field.Name, field.Caption, field.Type, value);
        break;
      }
    }
    // Each record goes to aTake as soon as it is filled, and the caller decides where it lands.
    aTake(record);
  }
}

void TMapObjectsHelper::ReadSemData(IKorvanMapObject& anObject, TSemDataTableList& aSemData) {
  const std::vector<TTablePlan>& tables = LayerTables(anObject.LayerId());
  // Without a scheme, every table of the layer is read, and each record is added under that
  // table's own id.
  if (!FCurrentScheme) {
    // A layer without tables never fetches the object's semantic data.
    if (tables.empty()) return;
    TRef<IKorvanSemData> data = anObject.SemData();
    for (const TTablePlan& table : tables)
      ReadRecords(*data, table, [&](TRef<TSemDataRecord> aRecord) { aSemData.Add(table.ID, aRecord.Get()); });
    return;
  }
  // The source tables of the scheme's pairs, each once, by the text the pairs give them; the pairs of
  // key fields ("@" and a name) join tables and carry no values.
  const TFieldMapper& mapper = FCurrentScheme->FieldMapper();
  std::vector<std::string> sources;
  for (int32_t i = 0; i < mapper.Count(); ++i) {
    std::string text = TFieldIDPair::TableText(mapper.GetItem(i).SourceID);
    if (!text.empty() && text[0] != '@' && std::find(sources.begin(), sources.end(), text) == sources.end())
      sources.push_back(std::move(text));
  }
  // When the pairs name no source table, nothing is read.
  if (sources.empty()) return;
  TRef<IKorvanSemData> data = anObject.SemData();
  for (const std::string& source : sources) {
    // TableFromText gives an id without an id part when the text only names a table, and that
    // choice decides both lookups below.
    const TKorvanID id = TFieldIDPair::TableFromText(source);
    const bool named = id.ID.IsEmpty();
    auto kept = std::find_if(tables.begin(), tables.end(), [&](const TTablePlan& aPlan) {
      return named ? SameText(aPlan.DbTableName, source) : aPlan.ID.ID == id.ID;
    });
    // The plan's name is compared only when no database table name matches, and it is compared
    // with case.
    if (named && kept == tables.end())
      kept = std::find_if(tables.begin(), tables.end(), [&](const TTablePlan& aPlan) { return aPlan.Name == source; });
    // The host gives semantic tables by id; one the layer does not hold is asked for all the same, and
    // the host answers for it.
    TTablePlan asked;
    if (kept == tables.end()) asked = PlanOf(*Db().GetSemTable(source));
    // asked lives until the end of this pass of the loop, which covers both reads that use table.
    const TTablePlan& table = kept != tables.end() ? *kept : asked;
    // For a table of link type other than 0, each source record becomes a target record of its
    // own. For link type 0, the source record merges into a single target record.
    const bool oneToMany = table.LinkType != 0;
    const auto take = [&](TRef<TSemDataRecord> aRecord) { Regroup(source, oneToMany, *aRecord, aSemData); };
    // A table named without an id (by its database table name, either case, or else its name): only
    // the fields the pairs name, keyed by that name.
    if (named)
      ReadNamedRecords(*data, source, table, take);
    else
      ReadRecords(*data, table, take);
  }
}

void TMapObjectsHelper::ReadNamedRecords(IKorvanSemData& aData, const std::string& aName, const TTablePlan& aTable,
                                         const std::function<void(TRef<TSemDataRecord>)>& aTake) {
  std::vector<std::string> names;
  // These are the field names the pairs give for this table text. Each name is matched against the
  // semantic fields, first by name and then by caption, ignoring case.
  FCurrentScheme->FieldMapper().GetFields(aName, names);
  std::vector<TFieldID> fields;
  for (const std::string& name : names) {
    auto byName = std::find_if(aTable.SemFields.begin(), aTable.SemFields.end(),
                               [&](const TFieldID& aField) { return SameText(aField.Name, name); });
    auto found = byName != aTable.SemFields.end()
                     ? byName
                     : std::find_if(aTable.SemFields.begin(), aTable.SemFields.end(),
                                    [&](const TFieldID& aField) { return SameText(aField.Caption, name); });
    // A name found neither way is read as it is given, with an empty caption.
    fields.push_back(found != aTable.SemFields.end() ? *found : TFieldID{name, std::string()});
  }
  // Unlike ReadRecords, this always asks the host for the count, even for a one-record table, and
  // it keys the calls by the text from the pairs rather than by the plan's database table name.
  for (int32_t r = 0, count = aData.RecordCount(aName); r < count; ++r) {
    TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
    for (const TFieldID& field : fields) {
      TVariant value = aData.GetValue(aName, field.Name, r);
      const bool missing = value.IsNull() || value.IsEmpty();
      // ID and SIMID among the named fields fill the record's ids instead of its values.
      if (SameText(field.Name, "ID")) {
        record->FObjectID = missing ? std::string() : value.AsString();
      } else if (SameText(field.Name, "SIMID")) {
        record->FID.Assign(missing ? std::string() : value.AsString());
      } else if (missing) {
        // A value the field does not hold has no data type of its own.
        record->FValues.Add(MakeRef<TFieldValue>(field.Name, field.Caption, fvNull, value).Get());
      } else {
        // Here the data type comes from the variant, not from the database column.
        record->FValues.AddVariant(field.Name, field.Caption, TTypeConverter::VarType_To_QelDbDataType(value.VarType()), value);
      }
    }
    aTake(record);
  }
}

// Copies one source record into target tables, one target record per target table in each call.
// Every pair whose source table is aSourceTable adds its target field's value to the record that
// made keeps for that target table.
void TMapObjectsHelper::Regroup(const std::string& aSourceTable, bool aOneToMany,
                                const TSemDataRecord& aRecord, TSemDataTableList& aSemData) {
  std::vector<std::pair<TSemDataTable*, TSemDataRecord*>> made;
  const TFieldMapper& mapper = FCurrentScheme->FieldMapper();
  for (int32_t i = 0; i < mapper.Count(); ++i) {
    const TFieldIDPair& pair = mapper.GetItem(i);
    if (TFieldIDPair::TableText(pair.SourceID) != aSourceTable) continue;
    TSemDataTable* table = nullptr;
    // Target tables are found by IsEqualID against the pair's target id, and a missing one is
    // appended to aSemData.
    for (TSemDataTable* present : aSemData.FList)
      if (present->FTableID.IsEqualID(pair.TargetID)) {
        table = present;
        break;
      }
    if (!table) {
      TRef<TSemDataTable> added = MakeRef<TSemDataTable>();
      added->FTableID = pair.TargetID;
      table = aSemData.Add(added.Get());
    }
    auto record = std::find_if(made.begin(), made.end(), [&](const auto& aMade) { return aMade.first == table; });
    if (record == made.end()) {
      TSemDataRecord* target =
          !aOneToMany && table->FSemDataRecords.Count() > 0 ? table->FSemDataRecords.GetItem(0) : nullptr;
      // A new record: it belongs to the object it is written to, not to the source's.
      if (!target) target = table->FSemDataRecords.Add(MakeRef<TSemDataRecord>().Get());
      made.emplace_back(table, target);
      record = made.end() - 1;
    }
    // A source field missing from the record adds nothing. The copy takes the target field name,
    // an empty caption, and the source value with its type.
    if (const TFieldValue* value = aRecord.FValues.FindByNameOrCaption(pair.SourceFieldName))
      record->second->FValues.Add(MakeRef<TFieldValue>(pair.TargetFieldName, "", value->FType, value->FValue).Get());
  }
}

// Walks every object of the layer, or only those listed in anObjectIDs, and deletes each of their
// shapes of the style. It commits between batches of changed objects and once more at the end.
void TMapObjectsHelper::DeleteShapes(std::string_view aLayerID, std::string_view aStyleID,
                                     const TStringList* anObjectIDs) {
  IKorvanMapObjects& objects = MapObjects();
  const std::string style(aStyleID);
  TRef<IKorvanMapObjectsQuery> query = objects.QueryByLayer(std::string(aLayerID));
  int32_t changed = 0;
  for (; !query->Eof(); query->Next()) {
    const std::string id = query->CurrentId();
    if (ListHolds(anObjectIDs, id)) {
      TRef<IKorvanMapObject> object = objects.GetObject(id);
      TRef<IKorvanShapes> shapes = object->Shapes();
      int32_t removed = 0;
      // Deleting from the end keeps the lower indices valid while the loop runs.
      for (int32_t i = shapes->Count() - 1; i >= 0; --i) {
        TRef<IKorvanShape> shape = shapes->Item(i);
        if (shape->StyleId() != style) continue;
        shape->Delete();
        ++removed;
      }
      if (removed > 0) {
        ++changed;
        // Only an object that lost its last shape here goes; one that had none stays.
        if (shapes->Count() == 0) objects.DeleteObject(id);
      }
    }
    if (changed % CommitEvery == 0) objects.Commit();
  }
  // The final commit covers whatever changed since the last batch commit.
  objects.Commit();
}

std::unique_ptr<TMapObjectsWriter> TMapObjectsHelper::CreateWriter() {
  // The writer shares this helper's host collection and its table cache.
  return std::make_unique<TMapObjectsWriter>(FHelper, this);
}

std::unique_ptr<TKorvanMapObjectsEnumerator> TMapObjectsHelper::CreateMapObjectsEnumerator(std::string_view aLayerID) {
  return std::make_unique<TKorvanMapObjectsEnumerator>(FHelper, aLayerID);
}

TRef<IKorvanMapObjectsGroupEnumerator> TMapObjectsHelper::CreateMapObjectsGroupEnumerator(std::string_view aLayerID) {
  return MakeRef<TKorvanMapObjectsGroupAPIEnumerator>(FHelper, aLayerID);
}

// ---- enumerators ----

TKorvanMapObjectsEnumerator::TKorvanMapObjectsEnumerator(TKorvanDbHelper* aHelper, std::string_view aLayerID)
    : FHelper(aHelper), FCursor(aHelper->MapObjects().MapObjects().QueryByLayer(std::string(aLayerID))) {
  // The cache hold lasts as long as the enumerator, so every read during a pass reuses the layer's
  // table plans; the destructor releases the hold.
  FHelper->MapObjects().HoldTableCache();
}

TKorvanMapObjectsEnumerator::~TKorvanMapObjectsEnumerator() { FHelper->MapObjects().ReleaseTableCache(); }

void TKorvanMapObjectsEnumerator::Next() {
  // Counts every step, including steps past objects that gave no data.
  ++FCountEnumerated;
  FCursor->Next();
}

TRef<TMapObjectData> TKorvanMapObjectsEnumerator::CreateItem() {
  // Gives nil when the cursor's id is empty or the object does not exist.
  return FHelper->MapObjects().GetMapObjectData(FCursor->CurrentId());
}

TRef<TMapObjectData> TKorvanMapObjectsEnumerator::CreateItem(TRef<IKorvanMapObject>& aHostObject) {
  return FHelper->MapObjects().GetMapObjectData(FCursor->CurrentId(), aHostObject);
}

TKorvanMapObjectsGroupAPIEnumerator::TKorvanMapObjectsGroupAPIEnumerator(TKorvanDbHelper* aHelper,
                                                                         std::string_view aLayerID)
    : FHelper(aHelper), FLayerID(aLayerID) {}

bool TKorvanMapObjectsGroupAPIEnumerator::Flush(TMapObjectDataList& aList, std::vector<TRef<IKorvanMapObject>>& aKept) {
  // An empty batch counts as success, so flushing an empty list never calls the method.
  if (aList.Count() == 0) return true;
  // Every batch is handed over with a default sector info.
  const TSectorInfo sector;
  bool result = FProcessMapObjectsMethod(sector, aList);
  // The list and the kept host objects are released together, after the method has returned.
  aList.Clear();
  aKept.clear();
  return result;
}

// A false result from a batch ends the pass without reading any further objects. The last, partial
// batch is flushed at the end, and its result is not used.
void TKorvanMapObjectsGroupAPIEnumerator::ProcessObjects(const TProcessMapObjectsMethod& aProcessMapObjectsMethod) {
  FProcessMapObjectsMethod = aProcessMapObjectsMethod;
  TMapObjectDataList list(true);
  // The batch's host objects stay loaded while the method runs: writing them back reads nothing again
  // (measured: an enumerate-and-write pass takes a fifth less time).
  std::vector<TRef<IKorvanMapObject>> kept;
  TKorvanMapObjectsEnumerator enumerator(FHelper, FLayerID);
  while (!enumerator.Eof()) {
    TRef<IKorvanMapObject> object;
    // Objects that give no data are skipped and are not kept.
    if (TRef<TMapObjectData> item = enumerator.CreateItem(object)) {
      list.Add(item.Get());
      kept.push_back(object);
    }
    // A batch is flushed once it holds BatchLimit + 1 objects, that is 129.
    if (list.Count() > BatchLimit && !Flush(list, kept)) return;
    enumerator.Next();
  }
  Flush(list, kept);
}

// ---- TMapObjectsWriter ----

TMapObjectsWriter::TMapObjectsWriter(TKorvanDbHelper* aHelper, TMapObjectsHelper* aMapObjectsHelper)
    : TObjectsHelper(aHelper), FMapObjectsHelper(aMapObjectsHelper) {}

IKorvanMapObjects& TMapObjectsWriter::MapObjects() { return FMapObjectsHelper->MapObjects(); }

void TMapObjectsWriter::CommitChanges() { MapObjects().Commit(); }

void TMapObjectsWriter::AppendShape(IKorvanShapes& aShapes, const TShapeData& aShape) {
  // The new shape goes at the end of the collection, under the record's style id.
  TRef<IKorvanShape> shape = aShapes.Add(aShapes.Count(), aShape.FStyleID.ID.ToString());
  ContourToShape(*aShape.FContour, *shape->Contour());
}

// Returns how many shapes of the style were removed. It deletes from the end so that indices stay
// valid.
int32_t TMapObjectsWriter::RemoveShapes(IKorvanShapes& aShapes, const std::string& aStyleID) {
  int32_t removed = 0;
  for (int32_t i = aShapes.Count() - 1; i >= 0; --i) {
    TRef<IKorvanShape> shape = aShapes.Item(i);
    if (shape->StyleId() != aStyleID) continue;
    shape->Delete();
    ++removed;
  }
  return removed;
}

TRef<IKorvanMapObject> TMapObjectsWriter::AddOrUpdateMapObject(TMapObjectData& anObject) {
  IKorvanMapObjects& objects = MapObjects();
  const std::string layer = anObject.FOwnerID.ID.ToString();
  const std::string id = anObject.FID.ID.ToString();
  TRef<IKorvanMapObject> object;
  // An empty FID, or an id the host does not know, goes straight to adding a new object.
  if (!anObject.FID.IsEmpty() && objects.ObjectExists(id)) {
    object = objects.GetObject(id);
    // An object read from another layer (a translated read keeps its source's id) is copied, never
    // written over its source.
    if (object->LayerId() != layer) object = nullptr;
  }
  if (object) {
    // An existing object of the same layer is updated in place: shapes only for styles that have
    // marked records, semantic data by each record's mark, and links by their mark.
    WriteShapesByMarks(*object, anObject.FShapes);
    UpdateSemData(*object, anObject.FSemDataTablesList);
    WriteLinks(*object, anObject.FTopoLinks.Get());
    return object;
  }
  // When the id is already taken, by an object of another layer, the host chooses a new id;
  // otherwise the given id is kept.
  object = anObject.FID.IsEmpty() || objects.ObjectExists(id) ? objects.AddObject(layer)
                                                               : objects.AddObjectWithId(layer, id);
  // A new object takes every shape record, whatever its mark.
  TRef<IKorvanShapes> shapes = object->Shapes();
  for (const TShapeData* shape : anObject.FShapes)
    AppendShape(*shapes, *shape);
  // The links of a new object are marked for update, so WriteLinks writes them whatever mark they
  // carried; a nil link record clears the links.
  if (anObject.FTopoLinks) anObject.FTopoLinks->FOperation = eoUpdate;
  WriteLinks(*object, anObject.FTopoLinks.Get());
  AddSemData(*object, anObject.FSemDataTablesList);
  // Nothing here commits; the caller commits through CommitChanges.
  return object;
}

void TMapObjectsWriter::WriteShapesByMarks(IKorvanMapObject& anObject, const TShapeDataList& aShapes) {
  std::vector<std::string> styles;
  for (const TShapeData* shape : aShapes) {
    // Only styles with at least one marked record are rewritten, so an object whose records are
    // all eoNone keeps every shape.
    if (shape->FOperation == eoNone) continue;
    std::string style = shape->FStyleID.ID.ToString();
    if (std::find(styles.begin(), styles.end(), style) == styles.end()) styles.push_back(std::move(style));
  }
  if (styles.empty()) return;
  TRef<IKorvanShapes> shapes = anObject.Shapes();
  for (int32_t i = shapes->Count() - 1; i >= 0; --i) {
    TRef<IKorvanShape> shape = shapes->Item(i);
    // Style ids are compared exactly here, with case.
    if (std::find(styles.begin(), styles.end(), shape->StyleId()) != styles.end()) shape->Delete();
  }
  // Every shape of an affected style goes back but those marked for deletion: unmarked ones too, as
  // the host's shapes of the style were all removed.
  for (const TShapeData* shape : aShapes)
    if (shape->FOperation != eoDelete &&
        std::find(styles.begin(), styles.end(), shape->FStyleID.ID.ToString()) != styles.end())
      AppendShape(*shapes, *shape);
}

void TMapObjectsWriter::UpdateShapes(std::string_view anID, std::string_view aStyleID, const TShapeDataList* aShapes) {
  IKorvanMapObjects& objects = MapObjects();
  const std::string id(anID);
  TRef<IKorvanMapObject> object = objects.GetObject(id);
  TRef<IKorvanShapes> shapes = object->Shapes();
  // Every shape of the style is replaced by aShapes; a nil list only removes them.
  RemoveShapes(*shapes, std::string(aStyleID));
  if (aShapes)
    for (const TShapeData* shape : *aShapes)
      AppendShape(*shapes, *shape);
  // The collection is committed only when the object still has shapes.
  if (shapes->Count() > 0) {
    objects.Commit();
  } else {
    // Deleting the object drops its own pending edits; the collection's others stay pending.
    objects.DeleteObject(id);
  }
}

void TMapObjectsWriter::DeleteShapes(std::string_view anID, std::string_view aStyleID) {
  IKorvanMapObjects& objects = MapObjects();
  const std::string id(anID);
  // An unknown id does nothing, not even a commit.
  if (!objects.ObjectExists(id)) return;
  TRef<IKorvanShapes> shapes = objects.GetObject(id)->Shapes();
  // The object is deleted only when this call removed shapes and none are left.
  if (RemoveShapes(*shapes, std::string(aStyleID)) > 0 && shapes->Count() == 0) objects.DeleteObject(id);
  objects.Commit();
}

void TMapObjectsWriter::WriteLinks(IKorvanMapObject& anObject, const TTopoLinksData* aLinks) {
  // eoNone leaves the host links as they are. A nil record or eoDelete clears them. Any other mark
  // replaces them with the record's list, in order.
  if (aLinks && aLinks->FOperation == eoNone) return;
  TRef<IKorvanTopoLinks> links = anObject.TopoLinks();
  links->Clear();
  if (!aLinks || aLinks->FOperation == eoDelete) return;
  for (const TKorvanID& link : aLinks->FList) links->Add(link.ID.ToString());
}

void TMapObjectsWriter::AddTopoLinks(std::string_view anID, TTopoLinksData& aTopoLinks) {
  // The caller's record is set to eoUpdate, so its links are always written and replace the
  // object's links whole.
  aTopoLinks.FOperation = eoUpdate;
  WriteLinks(*MapObjects().GetObject(std::string(anID)), &aTopoLinks);
  MapObjects().Commit();
}

void TMapObjectsWriter::UpdateTopoLinks(std::string_view anID, TTopoLinksData& aTopoLinks) {
  // Works the same as AddTopoLinks: the links are replaced whole.
  AddTopoLinks(anID, aTopoLinks);
}

void TMapObjectsWriter::DeleteTopoLinks(std::string_view anID) {
  WriteLinks(*MapObjects().GetObject(std::string(anID)), nullptr);
  MapObjects().Commit();
}

void TMapObjectsWriter::WriteValues(IKorvanSemData& aData, const std::string& aKey, const TFieldValueList& aValues,
                                    int32_t aRecord) {
  // Each value is written at the given record index, under the text its field id's NameOrCaption
  // gives.
  for (const TFieldValue* value : aValues.FList) aData.SetValue(aKey, value->FID.NameOrCaption(), value->FValue, aRecord);
}

TMapObjectsWriter::TTableInfo TMapObjectsWriter::Table(IKorvanMapObject& anObject, const TKorvanID& aTableID) {
  TTableInfo info;
  // Within an enumeration the layer's tables are known already.
  if (FMapObjectsHelper->FindKeptTable(anObject.LayerId(), aTableID, info.Key, info.LinkType)) return info;
  TRef<IKorvanSemTable> table;
  // With an id part, the host gives the table by that id.
  if (!aTableID.ID.IsEmpty()) {
    table = Db().GetSemTable(aTableID.ID.ToString());
  } else {
    // A table named without an id: its database table name among the object layer's tables, else the
    // host is asked for the name.
    TRef<IKorvanSemTables> tables = Db().GetLayer(anObject.LayerId())->SemTables();
    for (int32_t i = 0, n = tables->Count(); i < n && !table; ++i)
      if (SameText(tables->Item(i)->DbTableName(), aTableID.Name)) table = tables->Item(i);
    if (!table) table = Db().GetSemTable(aTableID.Name);
  }
  // The key for the semantic-data calls is the table's database table name, and its link type
  // decides between one record and several.
  info.Key = table->DbTableName();
  info.LinkType = table->LinkType();
  return info;
}

int32_t TMapObjectsWriter::AddRecord(IKorvanSemData& aData, const TTableInfo& aTable, const TSemDataRecord& aRecord) {
  // A table of link type 0 uses record 0 and adds nothing. Other tables add a record, with the
  // record's own id when it has one.
  if (aTable.LinkType == 0) return 0;
  const std::string recordID = aRecord.FID.ID.ToString();
  return recordID.empty() ? aData.AddRecord(aTable.Key) : aData.AddRecordWithId(aTable.Key, recordID);
}

void TMapObjectsWriter::AddSemData(IKorvanMapObject& anObject, const TSemDataTableList& aSemData) {
  TRef<IKorvanSemData> data = anObject.SemData();
  for (const TSemDataTable* table : aSemData.FList) {
    // Tables without records are skipped.
    if (table->FSemDataRecords.Count() == 0) continue;
    // A table named without an id is keyed by that name and written at record 0, without looking
    // up its link type.
    if (table->FTableID.ID.IsEmpty()) {
      WriteByName(*data, table->FTableID, table->FSemDataRecords);
      continue;
    }
    const TTableInfo info = Table(anObject, table->FTableID);
    for (const TSemDataRecord* record : table->FSemDataRecords.FList)
      WriteValues(*data, info.Key, record->FValues, AddRecord(*data, info, *record));
  }
}

void TMapObjectsWriter::UpdateSemData(IKorvanMapObject& anObject, const TSemDataTableList& aSemData) {
  for (const TSemDataTable* table : aSemData.FList) {
    if (table->FTableID.ID.IsEmpty()) {
      if (table->FSemDataRecords.Count() > 0)
        WriteByName(*anObject.SemData(), table->FTableID, table->FSemDataRecords);
      continue;
    }
    // Tables with an id go record by record through WriteRecord, which follows each record's mark.
    for (const TSemDataRecord* record : table->FSemDataRecords.FList) WriteRecord(anObject, table->FTableID, *record);
  }
}

void TMapObjectsWriter::WriteByName(IKorvanSemData& aData, const TKorvanID& aTableID,
                                    const TSemDataRecordList& aRecords) {
  // The key is the table's name as given, and every record is written at index 0.
  for (const TSemDataRecord* record : aRecords.FList)
    WriteValues(aData, aTableID.Name, record->FValues, 0);
}

int32_t TMapObjectsWriter::WriteRecord(IKorvanMapObject& anObject, const TKorvanID& aTableID,
                                       const TSemDataRecord& aRecord) {
  // Returns the index of a newly added record, else -1. A record marked eoNone writes nothing.
  if (aRecord.FOperation == eoNone) return -1;
  const TTableInfo table = Table(anObject, aTableID);
  TRef<IKorvanSemData> data = anObject.SemData();
  int32_t index = 0;
  // For a multi-record table, the record is found by comparing the host's SIMID values with the
  // record id; a record with no id, or with no match, leaves -1. Link type 0 always uses record 0.
  if (table.LinkType != 0) {
    index = -1;
    const std::string recordID = aRecord.FID.ID.ToString();
    if (!recordID.empty())
      for (int32_t r = 0, n = data->RecordCount(table.Key); r < n && index < 0; ++r)
        if (data->GetValue(table.Key, "SIMID", r).AsString() == recordID) index = r;
  }
  if (aRecord.FOperation == eoDelete) {
    // A delete on a table of link type 0 removes nothing, and a record that is not found is
    // ignored.
    if (index >= 0 && table.LinkType != 0) data->DeleteRecord(table.Key, index);
    return -1;
  }
  // A found record is overwritten in place, and -1 reports that nothing was added.
  if (index >= 0) {
    WriteValues(*data, table.Key, aRecord.FValues, index);
    return -1;
  }
  // A record that is not found is added, with its own id when it has one; for link type 0 this is
  // record 0, and 0 is returned.
  index = AddRecord(*data, table, aRecord);
  WriteValues(*data, table.Key, aRecord.FValues, index);
  return index;
}

void TMapObjectsWriter::UpdateSemDataRecord(std::string_view anID, const TKorvanID& aTableID, TSemDataRecord& aRecord) {
  TRef<IKorvanMapObject> object = MapObjects().GetObject(std::string(anID));
  // The record is always written as an update, whatever mark it had.
  aRecord.FOperation = eoUpdate;
  const int32_t added = WriteRecord(*object, aTableID, aRecord);
  MapObjects().Commit();
  // A record added without an id takes the SIMID the host gave it, read after the commit. Records
  // of link type 0 get no id.
  if (added >= 0 && aRecord.FID.ID.IsEmpty()) {
    const TTableInfo table = Table(*object, aTableID);
    if (table.LinkType != 0) aRecord.FID.Assign(object->SemData()->GetValue(table.Key, "SIMID", added).AsString());
  }
}

void TMapObjectsWriter::DeleteSemDataRecord(std::string_view aMapObjectID, const TKorvanID& aTableID,
                                            std::string_view aRecordID) {
  TRef<IKorvanMapObject> object = MapObjects().GetObject(std::string(aMapObjectID));
  // A temporary record carries only the id and the delete mark into WriteRecord.
  TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
  record->FID.Assign(aRecordID);
  record->FOperation = eoDelete;
  WriteRecord(*object, aTableID, *record);
  MapObjects().Commit();
}

void TMapObjectsWriter::DeleteMapObject(std::string_view anID) {
  const std::string id(anID);
  // Nothing is committed here, and an unknown id is ignored.
  if (MapObjects().ObjectExists(id)) MapObjects().DeleteObject(id);
}
