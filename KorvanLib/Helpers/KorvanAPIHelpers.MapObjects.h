#pragma once
// Map objects of the host read into the host data model and written back: the reading helper with its
// enumerators over a layer, and the writer.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.Schemes.h"
#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"

class TMapObjectsWriter;
class TKorvanMapObjectsEnumerator;
class TStringList;

// Receives one batch of objects; False asks the enumerator to stop.
using TProcessMapObjectsMethod = std::function<bool(const TSectorInfo& aSector, TMapObjectDataList& aList)>;

// Hands the objects of a layer to a method in batches.
class IKorvanMapObjectsGroupEnumerator : public virtual IInterface {
public:
  virtual void ProcessObjects(const TProcessMapObjectsMethod& aProcessMapObjectsMethod) = 0;
};

// Reads map objects (shapes, semantic records, topology links), deletes the shapes of a style in bulk,
// and makes the writer and the enumerators. Semantic tables are named to the host by their database
// table name. With a current scheme every read is a translation for another layer: ids go through its
// id mapper (an id it lacks stays), a whole object keeps only shapes of mapped styles, semantic values are
// regrouped into its target tables and fields (one target record per source record), and topology
// links are read only when it includes them.
class TMapObjectsHelper : public TObjectsHelper {
public:
  explicit TMapObjectsHelper(TKorvanDbHelper* aHelper);
  ~TMapObjectsHelper() override;

  TKorvanObjectsScheme* CurrentScheme() const { return FCurrentScheme.Get(); }
  void SetCurrentScheme(TKorvanObjectsScheme* aScheme) { FCurrentScheme = aScheme; }

  // The whole object, or nil when it does not exist. The first 12 characters of anID are the object's
  // local id.
  TRef<TMapObjectData> GetMapObjectData(std::string_view anID);
  // The same, handing out the host object read (nil when none): held by a caller that writes the object
  // back soon, it keeps the parts the host has loaded.
  TRef<TMapObjectData> GetMapObjectData(std::string_view anID, TRef<IKorvanMapObject>& aHostObject);
  // The object's layer id; empty when it does not exist.
  std::string GetMapObjectLayer(std::string_view aMapObjectID);
  // Appends the shapes whose style id is aStyleID.
  void GetMapObjectShapes(std::string_view aMapObjectID, std::string_view aStyleID, TShapeDataList& aShapes);
  void GetTopoLinks(std::string_view anID, TTopoLinksData& aLinks);
  void GetSemData(std::string_view aMapObjectID, TSemDataTableList& aSemData);
  bool HasTopoLinks(std::string_view anID);
  bool HasShape(std::string_view aMapObjectID, std::string_view aStyleID);
  // Removes the shapes of a style from the layer's objects (only the listed ones when anObjectIDs is
  // given); an object whose last shape goes is deleted. Commits every 32 changed objects.
  void DeleteShapes(std::string_view aLayerID, std::string_view aStyleID, const TStringList* anObjectIDs = nullptr);

  std::unique_ptr<TMapObjectsWriter> CreateWriter();
  std::unique_ptr<TKorvanMapObjectsEnumerator> CreateMapObjectsEnumerator(std::string_view aLayerID);
  TRef<IKorvanMapObjectsGroupEnumerator> CreateMapObjectsGroupEnumerator(std::string_view aLayerID);

  // The map-object collection of the database helper, taken on first use; reads and the writers made
  // here share it, so reads see the pending edits.
  IKorvanMapObjects& MapObjects();

  // While held, descriptions of semantic tables are kept between reads (enumerations read many objects
  // of one layer); otherwise every read takes them from the host afresh.
  void HoldTableCache();
  void ReleaseTableCache();
  // The database table name and link type of a semantic table of a layer (by id, or by database table
  // name when the id is null) from the kept descriptions; False when none are held or the layer has no
  // such table.
  bool FindKeptTable(const std::string& aLayerID, const TKorvanID& aTableID, std::string& aDbTableName,
                     int32_t& aLinkType);

private:
  struct TFieldPlan;
  struct TTablePlan;

  // The object of the id text as it is given, or nil when the host has no such object.
  TRef<IKorvanMapObject> FindObject(std::string_view anID);
  void ReadShapes(IKorvanMapObject& anObject, TShapeDataList& aShapes, const std::string* aStyleID);
  void ReadSemData(IKorvanMapObject& anObject, TSemDataTableList& aSemData);
  void ReadTopoLinks(IKorvanMapObject& anObject, TTopoLinksData& aLinks);
  const std::vector<TTablePlan>& LayerTables(const std::string& aLayerID);
  static TTablePlan PlanOf(IKorvanSemTable& aTable);
  // The id through the current scheme's id mapper (no scheme: unchanged).
  void MapID(TKorvanID& anID);
  // Every record of the table with every column of its database table.
  void ReadRecords(IKorvanSemData& aData, const TTablePlan& aTable,
                   const std::function<void(TRef<TSemDataRecord>)>& aTake);
  // Every record of a table named without an id, with the fields the current scheme's pairs name for it
  // (each by its name, or else its caption; an unknown one by the text itself), the table keyed by
  // aName in the semantic-data calls and each value typed by its Variant.
  void ReadNamedRecords(IKorvanSemData& aData, const std::string& aName, const TTablePlan& aTable,
                        const std::function<void(TRef<TSemDataRecord>)>& aTake);
  // Adds the values of one source record to the target tables of the pairs that lead from the source
  // table (given by its scheme text): a record of a one-to-one source into the target table's first
  // record (made when the table has none), a record of a one-to-many source into a new record of each
  // target table.
  void Regroup(const std::string& aSourceTable, bool aOneToMany, const TSemDataRecord& aRecord,
               TSemDataTableList& aSemData);

  TRef<TKorvanObjectsScheme> FCurrentScheme;

  TRef<IKorvanMapObjects> FMapObjects;
  int FTableCacheHolds = 0;
  std::map<std::string, std::vector<TTablePlan>> FLayerTables;
};

// A cursor over the objects of a layer.
class TKorvanMapObjectsEnumerator {
public:
  TKorvanMapObjectsEnumerator(TKorvanDbHelper* aHelper, std::string_view aLayerID);
  ~TKorvanMapObjectsEnumerator();
  TKorvanMapObjectsEnumerator(const TKorvanMapObjectsEnumerator&) = delete;
  TKorvanMapObjectsEnumerator& operator=(const TKorvanMapObjectsEnumerator&) = delete;

  // The property EOF (a macro name in C).
  bool Eof() { return FCursor->Eof(); }
  void Next();
  std::string ObjectID() { return FCursor->CurrentId(); }
  TRef<TMapObjectData> CreateItem();
  TRef<TMapObjectData> CreateItem(TRef<IKorvanMapObject>& aHostObject);
  int32_t CountEnumerated() const { return FCountEnumerated; }

private:
  TKorvanDbHelper* FHelper;
  TRef<IKorvanMapObjectsQuery> FCursor;
  int32_t FCountEnumerated = 0;
};

// Hands the objects of a layer to a method 129 at a time.
class TKorvanMapObjectsGroupAPIEnumerator : public TRefObject, public IKorvanMapObjectsGroupEnumerator {
public:
  TKorvanMapObjectsGroupAPIEnumerator(TKorvanDbHelper* aHelper, std::string_view aLayerID);

  void ProcessObjects(const TProcessMapObjectsMethod& aProcessMapObjectsMethod) override;

private:
  // Hands the list to the method and empties it and aKept.
  bool Flush(TMapObjectDataList& aList, std::vector<TRef<IKorvanMapObject>>& aKept);

  TKorvanDbHelper* FHelper;
  std::string FLayerID;
  TProcessMapObjectsMethod FProcessMapObjectsMethod;
};

// Writes map objects of the data model into the host: whole objects, the shapes of one style, topology
// links and single semantic records. Edits of existing objects follow the elements' operation marks.
// Must not outlive the database helper.
class TMapObjectsWriter : public TObjectsHelper {
public:
  TMapObjectsWriter(TKorvanDbHelper* aHelper, TMapObjectsHelper* aMapObjectsHelper);

  // Creates the object, or brings the existing one of the same id and layer up to date; an id held by
  // an object of another layer gives a new object with an id of the host's. Nothing is committed.
  TRef<IKorvanMapObject> AddOrUpdateMapObject(TMapObjectData& anObject);
  // Replaces the shapes of one style by aShapes (nil: none) and commits; an object left without shapes
  // is deleted instead (pending until CommitChanges).
  void UpdateShapes(std::string_view anID, std::string_view aStyleID, const TShapeDataList* aShapes);
  // Removes the shapes of one style and commits; an object whose last shape goes is deleted.
  void DeleteShapes(std::string_view anID, std::string_view aStyleID);
  void AddTopoLinks(std::string_view anID, TTopoLinksData& aTopoLinks);
  void UpdateTopoLinks(std::string_view anID, TTopoLinksData& aTopoLinks);
  void DeleteTopoLinks(std::string_view anID);
  void AddSemData(IKorvanMapObject& anObject, const TSemDataTableList& aSemData);
  void UpdateSemData(IKorvanMapObject& anObject, const TSemDataTableList& aSemData);
  // Writes one record and commits; a record the host added hands its new id back in FID.
  void UpdateSemDataRecord(std::string_view anID, const TKorvanID& aTableID, TSemDataRecord& aRecord);
  void DeleteSemDataRecord(std::string_view aMapObjectID, const TKorvanID& aTableID, std::string_view aRecordID);
  // Deletes an existing object; nothing is committed.
  void DeleteMapObject(std::string_view anID);
  void CommitChanges();

  IKorvanMapObjects& MapObjects();

private:
  struct TTableInfo {
    std::string Key; // the database table name
    int32_t LinkType = 0;
  };

  void AppendShape(IKorvanShapes& aShapes, const TShapeData& aShape);
  // Removes the shapes of a style from the last to the first; the number removed.
  int32_t RemoveShapes(IKorvanShapes& aShapes, const std::string& aStyleID);
  void WriteShapesByMarks(IKorvanMapObject& anObject, const TShapeDataList& aShapes);
  void WriteLinks(IKorvanMapObject& anObject, const TTopoLinksData* aLinks);
  void WriteValues(IKorvanSemData& aData, const std::string& aKey, const TFieldValueList& aValues, int32_t aRecord);
  // The values of every record, whatever its mark, into record 0 of a table named without an id (its
  // name is the key).
  void WriteByName(IKorvanSemData& aData, const TKorvanID& aTableID, const TSemDataRecordList& aRecords);
  TTableInfo Table(IKorvanMapObject& anObject, const TKorvanID& aTableID);
  int32_t AddRecord(IKorvanSemData& aData, const TTableInfo& aTable, const TSemDataRecord& aRecord);
  // The record's write by its mark; the index of a record it added, else -1.
  int32_t WriteRecord(IKorvanMapObject& anObject, const TKorvanID& aTableID, const TSemDataRecord& aRecord);

  TMapObjectsHelper* FMapObjectsHelper; // not owned
};
