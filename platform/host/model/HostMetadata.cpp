/*
 * Implements the stored metadata objects of a host database: areas, vector and raster maps,
 * layers, styles, semantic tables with their fields, reference books and projects, each one an
 * in-memory snapshot of its korvan_* row. Collections use TOwnedRows to count and index one
 * owner's rows by ascending id, and they load each item fresh through the Load* functions. Add
 * returns an unsaved snapshot with a new or a given key. Save checks the owner, then writes the
 * row through THostMetaObject::Store, as an INSERT the first time and an UPDATE afterwards. Delete
 * refuses while dependent rows exist, then removes the row and what is kept beside it in one
 * transaction.
 */
#include "platform/host/model/HostMetadata.h"

#include "platform/host/model/HostAccess.h"
#include "platform/host/model/HostDbTables.h"
#include "platform/host/model/HostPainters.h"
#include "platform/host/model/HostStoreTables.h"
#include "platform/host/model/HostSysObjects.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/rtl/TextCase.h"

#include <algorithm>
#include <type_traits>

namespace {

// The rows of a metadata table that belong to one owner, in the order they were made.
class TOwnedRows {
public:
  // aFilter, when given, is a further condition without parameters.
  TOwnedRows(THostDb& aDb, std::string aTable, std::string anOwnerColumn, THostKey anOwner, std::string aFilter = {})
      : FDb(aDb), FTable(std::move(aTable)), FOwnerColumn(std::move(anOwnerColumn)), FOwner(anOwner),
        FFilter(std::move(aFilter)) {}

  // Binds the owner only when there is an owner column, because Where() emits the single ? only in
  // that case.
  int32_t Count() {
    TSqliteStatement& st = FDb.Sql().Cached("SELECT COUNT(*) FROM " + FTable + Where());
    TStatementReset reset(st);
    if (!FOwnerColumn.empty()) st.BindInt64(1, static_cast<int64_t>(FOwner));
    st.Step();
    return static_cast<int32_t>(st.ColumnInt64(0));
  }
  // Gives the id at position anIndex in ascending id order. For example, ids 5, 9 and 12 with
  // index 1 give 9. Each call runs the query again, so positions shift when rows are added or
  // removed between calls.
  THostKey At(int32_t anIndex) {
    TSqliteStatement& st = FDb.Sql().Cached("SELECT id FROM " + FTable + Where() + " ORDER BY id LIMIT 1 OFFSET ?");
    TStatementReset reset(st);
    int param = 1;
    // param ends up on the OFFSET placeholder: 2 with an owner column, 1 without.
    if (!FOwnerColumn.empty()) st.BindInt64(param++, static_cast<int64_t>(FOwner));
    st.BindInt64(param, anIndex);
    // A negative index skips the step. CheckIndex is given the current count first. If it returns,
    // the index was in range and the row disappeared between the caller's Count and this read, so
    // the metadata-changed error is raised instead.
    if (anIndex < 0 || !st.Step()) {
      CheckIndex(anIndex, Count());
      throw EKorvanHostError("Метаданные изменились во время чтения");
    }
    return static_cast<THostKey>(st.ColumnInt64(0));
  }

private:
  // For example, owner column area_id with filter "owner_map_id = 0" gives " WHERE area_id = ? AND
  // owner_map_id = 0". With neither, the result is an empty string.
  std::string Where() const {
    std::string where = FOwnerColumn.empty() ? std::string() : FOwnerColumn + " = ?";
    if (!FFilter.empty()) where += (where.empty() ? "" : " AND ") + FFilter;
    return where.empty() ? where : " WHERE " + where;
  }

  // Held by reference. Every collection here declares its TRef<THostDb> before its TOwnedRows, so
  // that member is set first, and the reference stays valid for the collection's life.
  THostDb& FDb;
  std::string FTable;
  std::string FOwnerColumn;
  THostKey FOwner;
  std::string FFilter;
};

// The key of a new object: a new one of the database's own id space for an empty id, else the given
// local id, which must be of a registered id space and not taken.
THostKey KeyForNewObject(THostDb& aDb, const std::string& anId) {
  if (anId.empty()) return aDb.NewKey();
  THostKey key;
  // Key 0 is refused because 0 means "none" throughout this file, for example in parent, owner map
  // and layer columns.
  if (!TryParseLocalId(anId, key) || key == 0) throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {anId}));
  // The upper 32 bits of the key name its id space. For example, key 0x0000000300000010 lies in id
  // space 3.
  if (!aDb.IdSpaceExists(static_cast<uint32_t>(key >> 32)))
    throw EKorvanHostError(Format("Пространство идентификаторов \"%s\" не зарегистрировано", {anId}));
  aDb.CheckIdFree(key);
  return key;
}

// Common part of the metadata snapshots.
class THostMetaObject : public TRefObject {
public:
  // aSaved says whether the row already exists. It picks INSERT or UPDATE in Store and lets
  // DeleteStored run.
  THostMetaObject(TRef<THostDb> aDb, THostKey aKey, bool aSaved) : FDb(std::move(aDb)), FKey(aKey), FSaved(aSaved) {}

protected:
  // Raises "%s \"%s\" не существует" unless the owner row is stored.
  void CheckOwner(const char* aTable, const char* aWhat, THostKey anOwner) {
    if (!FDb->FindRow(aTable, LocalIdText(anOwner)))
      throw EKorvanHostError(Format("%s \"%s\" не существует", {aWhat, LocalIdText(anOwner)}));
  }
  // The insert of a new object or the update of a stored one, with aSet binding the values from 2 on.
  template <class F> void Store(const std::string& anInsert, const std::string& anUpdate, F aBind) {
    // Both statement texts take the key as parameter 1. The updates use numbered parameters such
    // as ?2 and ?3, so one bind lambda serves both texts, and an update can leave out columns it
    // never changes.
    TSqliteStatement& st = FDb->Sql().Cached(FSaved ? anUpdate : anInsert);
    st.BindInt64(1, static_cast<int64_t>(FKey));
    aBind(st);
    st.Execute();
  }
  // Raises "%s \"%s\" ещё содержит %s" when the query (the object's key as its one parameter) finds a row.
  void RefuseWhileHolding(const std::string& aQuery, const char* aWhat, const std::string& aName, const char* aHeld) {
    TSqliteStatement& st = FDb->Sql().Cached(aQuery);
    TStatementReset reset(st);
    // Binds the key to every parameter. A query that repeats ?1 across UNION ALL branches has a
    // count of 1, and one with several plain ? gets the key in each.
    for (int i = 1; i <= st.ParameterCount(); ++i) st.BindInt64(i, static_cast<int64_t>(FKey));
    if (st.Step()) throw EKorvanHostError(Format("%s \"%s\" ещё содержит %s", {aWhat, aName, aHeld}));
  }
  // Deletes the stored row of aTable, what the store keeps beside it (identity, access lists, data text)
  // and the rows of the statements in anOthers (the key as their one parameter), in one transaction.
  void DeleteStored(const char* aTable, std::initializer_list<const char*> anOthers = {}) {
    // Only a stored object can be deleted; an unsaved one raises an error.
    if (!FSaved) throw EKorvanHostError(Format("Объект \"%s\" не сохранён", {LocalIdText(FKey)}));
    // The row, its sys-object entry, its ACL rows, the extra rows and its sys data are removed
    // together or not at all.
    TSqliteTransaction transaction(FDb->Sql());
    std::vector<std::string> statements = {std::string("DELETE FROM ") + aTable + " WHERE id = ?",
                                           "DELETE FROM korvan_sys_objects WHERE id = ?",
                                           "DELETE FROM korvan_acl WHERE object_id = ?"};
    statements.insert(statements.end(), anOthers.begin(), anOthers.end());
    for (const std::string& sql : statements) {
      TSqliteStatement& st = FDb->Sql().Cached(sql);
      st.BindInt64(1, static_cast<int64_t>(FKey));
      st.Execute();
    }
    DropHostSysData(*FDb, FKey);
    transaction.Commit();
    // After a delete the snapshot counts as unsaved, so a later Save would insert it again under
    // the same key.
    FSaved = false;
    FDb->MetadataChanged();
  }

  TRef<THostDb> FDb;
  THostKey FKey;
  bool FSaved;
};

// ---- areas ----

class THostArea : public THostMetaObject, public IKorvanArea, public THostSysObjectFace {
public:
  // aParent 0 makes a top-level area. A parent is linked only when the area is first saved.
  THostArea(TRef<THostDb> aDb, THostKey aKey, bool aSaved, std::string aName, THostKey aParent = 0)
      : THostMetaObject(std::move(aDb), aKey, aSaved), THostSysObjectFace(FDb, aKey, aSaved, ksoArea),
        FName(std::move(aName)), FParent(aParent) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  TRef<IKorvanMaps> Maps() override;
  TRef<IKorvanProjects> Projects() override;
  TRef<IKorvanSemTables> SemTablesByOwner() override;
  TRef<IKorvanAC> AccessControl() override { return MakeHostAC(FDb, FKey); }
  void Save() override {
    // The parent must exist before anything is written.
    if (FParent) CheckOwner("korvan_areas", "Область", FParent);
    TSqliteTransaction transaction(FDb->Sql());
    // The link is written only on the first save, so a later save never moves the area to another
    // parent.
    if (FParent && !FSaved) {
      TSqliteStatement& link = FDb->Sql().Cached("INSERT INTO korvan_area_parents (id, parent_id) VALUES (?, ?)");
      link.BindInt64(1, static_cast<int64_t>(FKey));
      link.BindInt64(2, static_cast<int64_t>(FParent));
      link.Execute();
    }
    // The insert binds id and name; the update changes only the name.
    Store("INSERT INTO korvan_areas (id, name) VALUES (?, ?)", "UPDATE korvan_areas SET name = ?2 WHERE id = ?1",
          [&](TSqliteStatement& st) { st.BindText(2, FName); });
    transaction.Commit();
    FSaved = true;
  }
  TRef<IKorvanAreas> SubAreas() override;
  // The parent is read from the link table, not from FParent. Areas made by LoadHostArea have
  // FParent 0, yet they still find their parent here. No link row means a top-level area, and null
  // is returned.
  TRef<IKorvanArea> ParentArea() override {
    TSqliteStatement& st = FDb->Sql().Cached("SELECT parent_id FROM korvan_area_parents WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(FKey));
    if (!st.Step()) return nullptr;
    const auto parent = static_cast<THostKey>(st.ColumnInt64(0));
    return LoadHostArea(FDb, parent);
  }
  void Delete() override {
    // Refused while any map, project or semantic table refers to the area, or while the area is
    // the parent of another area.
    RefuseWhileHolding("SELECT 1 FROM korvan_maps WHERE area_id = ?1 UNION ALL SELECT 1 FROM korvan_projects WHERE "
                       "area_id = ?1 UNION ALL SELECT 1 FROM korvan_sem_tables WHERE owner_id = ?1 UNION ALL "
                       "SELECT 1 FROM korvan_area_parents WHERE parent_id = ?1",
                       "Область", FName, "карты, проекты, семантические таблицы или области");
    // Only then does its own parent link go along with it.
    DeleteStored("korvan_areas", {"DELETE FROM korvan_area_parents WHERE id = ?"});
  }

private:
  std::string FName;
  THostKey FParent;
};

// Every area of the database (the database's list), or the areas directly below one.
class THostAreas : public TRefObject, public IKorvanAreas {
public:
  // This form lists every area of the database, top-level or not. FParent stays 0, so areas added
  // through it have no parent.
  explicit THostAreas(TRef<THostDb> aDb) : FDb(std::move(aDb)), FRows(*FDb, "korvan_areas", "", 0) {}
  // Lists link rows by their id. Save writes the child area's key as that id, so At yields child
  // area keys directly.
  THostAreas(TRef<THostDb> aDb, THostKey aParent)
      : FDb(std::move(aDb)), FParent(aParent), FRows(*FDb, "korvan_area_parents", "parent_id", aParent) {}

  int32_t Count() override { return FRows.Count(); }
  TRef<IKorvanArea> Item(int32_t anIndex) override { return LoadHostArea(FDb, FRows.At(anIndex)); }
  // A fresh key from the database's own id space, unsaved until Save.
  TRef<IKorvanArea> Add() override { return MakeRef<THostArea>(FDb, FDb->NewKey(), false, "", FParent); }
  TRef<IKorvanArea> Add(const std::string& anId) override {
    return MakeRef<THostArea>(FDb, KeyForNewObject(*FDb, anId), false, "", FParent);
  }

private:
  TRef<THostDb> FDb;
  THostKey FParent = 0;
  TOwnedRows FRows;
};

TRef<IKorvanAreas> THostArea::SubAreas() { return MakeRef<THostAreas>(FDb, FKey); }

// ---- maps ----

// A map lies in an area; a map held by a vector map (anOwnerMap) lies in that map's area.
template <class I> class THostMapBase : public THostMetaObject, public I, public THostSysObjectFace {
public:
  // The sys-object kind follows the interface: vector for IKorvanVectorMap, raster otherwise.
  // anOwnerMap 0 means no map holds this one.
  THostMapBase(TRef<THostDb> aDb, THostKey aKey, bool aSaved, THostKey anArea, std::string aName,
               THostKey anOwnerMap = 0)
      : THostMetaObject(std::move(aDb), aKey, aSaved),
        THostSysObjectFace(FDb, aKey, aSaved, std::is_same_v<I, IKorvanVectorMap> ? ksoVectorMap : ksoRasterMap),
        FArea(anArea), FOwnerMap(anOwnerMap), FName(std::move(aName)) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  // Passes the map row's rights column, or -1 when the map has no stored row yet.
  TRef<IKorvanAC> AccessControl() override {
    TSqliteStatement& st = FDb->Sql().Cached("SELECT rights FROM korvan_maps WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(FKey));
    return MakeHostAC(FDb, FKey, st.Step() ? static_cast<int32_t>(st.ColumnInt64(0)) : -1);
  }
  void Save() override {
    // The area must exist. An owner map, when set, is loaded fresh; that load raises if the map is
    // missing, and a non-vector owner raises here.
    CheckOwner("korvan_areas", "Область", FArea);
    if (FOwnerMap && LoadHostMap(FDb, FOwnerMap)->MapKind() != kmkVector)
      throw EKorvanHostError(Format("Карта \"%s\" не является векторной", {LocalIdText(FOwnerMap)}));
    TSqliteTransaction transaction(FDb->Sql());
    // The update leaves area_id and kind alone, so a saved map keeps its area and kind but may
    // change its owner map.
    Store("INSERT INTO korvan_maps (id, area_id, kind, name, owner_map_id) VALUES (?, ?, ?, ?, ?)",
          "UPDATE korvan_maps SET name = ?4, owner_map_id = ?5 WHERE id = ?1", [&](TSqliteStatement& st) {
            st.BindInt64(2, static_cast<int64_t>(FArea));
            st.BindInt64(3, this->MapKind());
            st.BindText(4, FName);
            st.BindInt64(5, static_cast<int64_t>(FOwnerMap));
          });
    // Only an existing map notifies the listener. This happens inside the transaction, so anything
    // the listener writes commits with the update.
    if (FSaved) FDb->Listener().MapChanged(*FDb, FKey);
    transaction.Commit();
    FSaved = true;
  }
  void Delete() override {
    // Refused while the map has layers, semantic tables or held maps, or while a project includes
    // it.
    RefuseWhileHolding("SELECT 1 FROM korvan_layers WHERE map_id = ?1 UNION ALL SELECT 1 FROM korvan_sem_tables WHERE "
                       "owner_id = ?1 UNION ALL SELECT 1 FROM korvan_maps WHERE owner_map_id = ?1 UNION ALL "
                       "SELECT 1 FROM korvan_project_maps WHERE map_id = ?1",
                       "Карта", FName, "слои, карты или семантические таблицы, либо её включает проект");
    // The styles the map holds itself go with it.
    std::vector<THostKey> styles;
    {
      TSqliteStatement& st = FDb->Sql().Cached("SELECT id FROM korvan_styles WHERE map_id = ?");
      TStatementReset reset(st);
      st.BindInt64(1, static_cast<int64_t>(FKey));
      while (st.Step()) styles.push_back(static_cast<THostKey>(st.ColumnInt64(0)));
    }
    // The style ids are collected first and the select statement is reset before any delete
    // starts, so no deletion runs while that cursor is still stepping.
    TSqliteTransaction transaction(FDb->Sql());
    // Each style goes through its own Delete. A map's own style has layer 0 and so skips the
    // shape-use check there.
    for (THostKey style : styles) LoadHostStyle(FDb, style)->Delete();
    DeleteStored("korvan_maps");
    transaction.Commit();
  }

protected:
  THostKey FArea;
  THostKey FOwnerMap;
  std::string FName;
};

class THostLayers;

class THostVectorMap : public THostMapBase<IKorvanVectorMap> {
public:
  using THostMapBase::THostMapBase;
  // Also the value written to korvan_maps.kind, which LoadHostMap and THostLayer::Save read back.
  int32_t MapKind() override { return kmkVector; }
  TRef<IKorvanLayers> Layers() override;
  TRef<IKorvanStyles> Styles() override;
  TRef<IKorvanSemTables> SemTables() override;
  TRef<IKorvanMaps> MapsByOwner() override;
};

class THostRasterMap : public THostMapBase<IKorvanRasterMap> {
public:
  using THostMapBase::THostMapBase;
  int32_t MapKind() override { return kmkRaster; }
};

// The maps of an area (those held by no map), or the maps a vector map holds.
class THostMaps : public TRefObject, public IKorvanMaps {
public:
  // With an owner map, lists the maps it holds. Otherwise lists the area's maps whose owner_map_id
  // is 0, that is, those no map holds. New maps take both FArea and FOwnerMap.
  THostMaps(TRef<THostDb> aDb, THostKey anArea, THostKey anOwnerMap = 0)
      : FDb(std::move(aDb)), FArea(anArea), FOwnerMap(anOwnerMap),
        FRows(anOwnerMap ? TOwnedRows(*FDb, "korvan_maps", "owner_map_id", anOwnerMap)
                         : TOwnedRows(*FDb, "korvan_maps", "area_id", anArea, "owner_map_id = 0")) {}

  int32_t Count() override { return FRows.Count(); }
  TRef<IKorvanMap> Item(int32_t anIndex) override { return LoadHostMap(FDb, FRows.At(anIndex)); }
  // Add without a kind makes a vector map with a fresh key.
  TRef<IKorvanMap> Add() override { return New<THostVectorMap>(FDb->NewKey()); }
  TRef<IKorvanMap> AddRaster() override { return New<THostRasterMap>(FDb->NewKey()); }
  TRef<IKorvanMap> AddVector(const std::string& anId) override {
    return New<THostVectorMap>(KeyForNewObject(*FDb, anId));
  }
  TRef<IKorvanMap> AddRaster(const std::string& anId) override {
    return New<THostRasterMap>(KeyForNewObject(*FDb, anId));
  }
  // The same as AddRaster().
  TRef<IKorvanMap> CreateRaster() override { return AddRaster(); }

private:
  template <class T> TRef<IKorvanMap> New(THostKey aKey) {
    return MakeRef<T>(FDb, aKey, false, FArea, "", FOwnerMap);
  }

  TRef<THostDb> FDb;
  THostKey FArea;
  THostKey FOwnerMap;
  TOwnedRows FRows;
};

TRef<IKorvanMaps> THostArea::Maps() { return MakeRef<THostMaps>(FDb, FKey); }

// Maps held by a vector map lie in that map's area.
TRef<IKorvanMaps> THostVectorMap::MapsByOwner() { return MakeRef<THostMaps>(FDb, FArea, FKey); }

// ---- layers ----

class THostStyles;
class THostSemTables;

// The index of a feature table by the objects' ids.
std::string FeatureIndexName(const std::string& aTable) { return "korvan_fx_" + aTable; }

// The name of a new layer's feature table: "layer_" and its id, or, when a table, view, index or trigger
// of the database has that name or one of the names made beside it (its index, the listener's
// LayerTableNames), in any case of letters (another program's, a user's), the first of "layer_<id>_1",
// "layer_<id>_2", ... whose names none has. The layer keeps the name it got in its row; the names beside
// it follow from it.
std::string FreeFeatureTableName(THostDb& aDb, THostKey aLayer) {
  // A name counts as taken when the database already tracks it, or when sqlite_master has an
  // object of that name. The comparison ignores case, matching how SQLite resolves names.
  const auto taken = [&aDb](const std::string& aName) {
    if (aDb.TableNameTaken(aName)) return true;
    TSqliteStatement& st = aDb.Sql().Cached("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE");
    TStatementReset reset(st);
    st.BindText(1, aName);
    return st.Step();
  };
  // A candidate is free only if the candidate itself, its index name and every name the listener
  // makes beside it are all untaken.
  const auto free = [&](const std::string& aTable) {
    if (taken(aTable) || taken(FeatureIndexName(aTable))) return false;
    const std::vector<std::string> beside = aDb.Listener().LayerTableNames(aTable);
    return std::none_of(beside.begin(), beside.end(), taken);
  };
  const std::string name = "layer_" + LocalIdText(aLayer);
  if (free(name)) return name;
  // The loop has no upper bound. For example, if layer_<id> is taken and layer_<id>_1 is free, the
  // result is layer_<id>_1.
  for (int n = 1;; ++n)
    if (std::string candidate = name + "_" + std::to_string(n); free(candidate)) return candidate;
}

class THostLayer : public THostMetaObject, public IKorvanLayer, public THostSysObjectFace {
public:
  THostLayer(TRef<THostDb> aDb, THostKey aKey, bool aSaved, THostKey aMap, std::string aName)
      : THostMetaObject(std::move(aDb), aKey, aSaved), THostSysObjectFace(FDb, aKey, aSaved, ksoLayer), FMap(aMap),
        FName(std::move(aName)) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  std::string MapId() override { return LocalIdText(FMap); }
  TRef<IKorvanStyles> Styles() override;
  TRef<IKorvanSemTables> SemTables() override;
  TRef<IKorvanAC> AccessControl() override { return MakeHostAC(FDb, FKey); }
  void Save() override;
  void Delete() override;

private:
  void CreateFeatureTable(const std::string& aTable);

  THostKey FMap;
  std::string FName;
};

// Makes the feature table, whose fid key and object_id index serve the shape reads, then tells the
// listener the table and the layer's name. It runs inside Save's transaction.
void THostLayer::CreateFeatureTable(const std::string& aTable) {
  TSqliteDb& sql = FDb->Sql();
  MakeStoreTable(sql, aTable,
                 "(fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, object_id TEXT NOT NULL, "
                 "shape_index INTEGER NOT NULL, style_id TEXT NOT NULL, contour BLOB NOT NULL)");
  sql.Exec("CREATE INDEX " + QuoteStoreName(FeatureIndexName(aTable)) + " ON " + QuoteStoreName(aTable) +
           " (object_id)");
  FDb->Listener().LayerAdded(*FDb, FKey, aTable, FName);
}

void THostLayer::Save() {
  // The map's kind decides. A missing map row reads as 0 and raises "does not exist"; any kind
  // other than vector raises "not vector".
  TSqliteStatement& kind = FDb->Sql().Cached("SELECT kind FROM korvan_maps WHERE id = ?");
  int64_t mapKind;
  {
    TStatementReset reset(kind);
    kind.BindInt64(1, static_cast<int64_t>(FMap));
    mapKind = kind.Step() ? kind.ColumnInt64(0) : 0;
  }
  if (mapKind == 0) throw EKorvanHostError(Format("Карта \"%s\" не существует", {LocalIdText(FMap)}));
  if (mapKind != kmkVector)
    throw EKorvanHostError(Format("Карта \"%s\" не является векторной", {LocalIdText(FMap)}));
  TSqliteTransaction transaction(FDb->Sql());
  // Named under the write lock: no other connection makes a table of the name before this one does.
  const std::string table = FSaved ? std::string() : FreeFeatureTableName(*FDb, FKey);
  // Only the first save makes a feature table. Later saves leave the name already kept in the row.
  if (!FSaved) CreateFeatureTable(table);
  Store("INSERT INTO korvan_layers (id, map_id, name, feature_table) VALUES (?, ?, ?, ?)",
        "UPDATE korvan_layers SET map_id = ?2, name = ?3 WHERE id = ?1", [&](TSqliteStatement& st) {
          st.BindInt64(2, static_cast<int64_t>(FMap));
          st.BindText(3, FName);
          if (!FSaved) st.BindText(4, table);
        });
  // The listener hears of every layer save, first or not, before the commit.
  FDb->Listener().LayerChanged(*FDb, FKey);
  transaction.Commit();
  FSaved = true;
  // Announced on every save, unlike styles, which announce only their first.
  FDb->MetadataChanged();
}

void THostLayer::Delete() {
  // Refused while styles, semantic tables or map objects refer to the layer.
  RefuseWhileHolding("SELECT 1 FROM korvan_styles WHERE layer_id = ?1 UNION ALL SELECT 1 FROM korvan_sem_tables WHERE "
                     "owner_id = ?1 UNION ALL SELECT 1 FROM korvan_objects WHERE layer_id = ?1",
                     "Слой", FName, "стили, семантические таблицы или объекты карты");
  // the feature table goes with the layer; its name is the one the layer's row keeps
  const THostLayerInfo* info = FSaved ? FDb->FindLayer(FKey) : nullptr;
  // An unsaved layer, or one the database does not list, has no table to drop.
  const std::string table = info ? info->FeatureTable : std::string();
  TSqliteTransaction transaction(FDb->Sql());
  if (!table.empty()) {
    // The listener hears of the removal before the drop, while the table still exists.
    FDb->Listener().LayerRemoving(*FDb, FKey, table);
    DropStoreTable(FDb->Sql(), table, true);
  }
  // Raises for an unsaved layer, after the checks above have passed.
  DeleteStored("korvan_layers");
  transaction.Commit();
}

class THostLayers : public TRefObject, public IKorvanLayers {
public:
  THostLayers(TRef<THostDb> aDb, THostKey aMap)
      : FDb(std::move(aDb)), FMap(aMap), FRows(*FDb, "korvan_layers", "map_id", aMap) {}

  int32_t Count() override { return FRows.Count(); }
  TRef<IKorvanLayer> Item(int32_t anIndex) override { return LoadHostLayer(FDb, FRows.At(anIndex)); }
  TRef<IKorvanLayer> Add() override { return MakeRef<THostLayer>(FDb, FDb->NewKey(), false, FMap, ""); }
  TRef<IKorvanLayer> AddWithId(const std::string& anId) override {
    return MakeRef<THostLayer>(FDb, KeyForNewObject(*FDb, anId), false, FMap, "");
  }

private:
  TRef<THostDb> FDb;
  THostKey FMap;
  TOwnedRows FRows;
};

TRef<IKorvanLayers> THostVectorMap::Layers() { return MakeRef<THostLayers>(FDb, FKey); }

// ---- styles ----

// A style of a layer, or of a vector map itself (FLayer 0): such a style serves no shape, since a shape
// takes a style of its object's layer.
class THostStyle : public THostMetaObject, public IKorvanStyle, public THostSysObjectFace {
public:
  // aLayer 0 marks a map-level style. Styles made from a layer's collection get aMap 0, and loaded
  // styles get both values from their row.
  THostStyle(TRef<THostDb> aDb, THostKey aKey, bool aSaved, THostKey aLayer, THostKey aMap)
      : THostMetaObject(std::move(aDb), aKey, aSaved), THostSysObjectFace(FDb, aKey, aSaved, ksoStyle),
        FLayer(aLayer), FMap(aMap) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  std::string LayerId() override { return FLayer ? LocalIdText(FLayer) : std::string(); }
  int32_t Flags() override { return FFlags; }
  void SetFlags(int32_t aFlags) override { FFlags = aFlags; }
  // OptionA to OptionC map to FOptions[0] to FOptions[2] and to columns option_a to option_c.
  int32_t OptionA() override { return FOptions[0]; }
  void SetOptionA(int32_t aValue) override { FOptions[0] = aValue; }
  int32_t OptionB() override { return FOptions[1]; }
  void SetOptionB(int32_t aValue) override { FOptions[1] = aValue; }
  int32_t OptionC() override { return FOptions[2]; }
  void SetOptionC(int32_t aValue) override { FOptions[2] = aValue; }
  // FPainters reaches the store only through Save, which serializes it with WritePainters. Load
  // reads it back with ReadPainters.
  TRef<IKorvanPainters> Painters() override { return MakeRef<THostPainters>(FPainters, TRef<IInterface>(this)); }
  TRef<IKorvanAC> AccessControl() override { return MakeHostAC(FDb, FKey); }
  void Save() override {
    // A layer style needs its layer row; a map style needs its map row.
    if (FLayer)
      CheckOwner("korvan_layers", "Слой", FLayer);
    else
      CheckOwner("korvan_maps", "Карта", FMap);
    // Serialized before the transaction opens.
    std::string painters = WritePainters(FPainters);
    TSqliteTransaction transaction(FDb->Sql());
    Store("INSERT INTO korvan_styles (id, layer_id, name, flags, option_a, option_b, option_c, painters, map_id) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          "UPDATE korvan_styles SET layer_id = ?2, name = ?3, flags = ?4, option_a = ?5, option_b = ?6, "
          "option_c = ?7, painters = ?8, map_id = ?9 WHERE id = ?1",
          [&](TSqliteStatement& st) {
            st.BindInt64(2, static_cast<int64_t>(FLayer));
            st.BindText(3, FName);
            st.BindInt64(4, FFlags);
            // option_a, option_b and option_c go to parameters 5, 6 and 7.
            for (int i = 0; i < 3; ++i) st.BindInt64(5 + i, FOptions[i]);
            st.BindBlob(8, painters.data(), painters.size());
            st.BindInt64(9, static_cast<int64_t>(FMap));
          });
    // Only layer styles notify the listener. A map-level style changes no layer.
    if (FLayer) FDb->Listener().LayerChanged(*FDb, FLayer);
    transaction.Commit();
    // MetadataChanged is raised only when the style is first stored; later edits do not raise it.
    if (!FSaved) FDb->MetadataChanged();
    FSaved = true;
  }
  void Delete() override {
    // a shape keeps its style's id: the style goes only when no stored shape uses it
    if (const THostLayerInfo* layer = FSaved && FLayer ? FDb->FindLayer(FLayer) : nullptr) {
      TSqliteStatement& st = FDb->Sql().Cached("SELECT 1 FROM " + QuoteStoreName(layer->FeatureTable) +
                                               " WHERE style_id = ? LIMIT 1");
      TStatementReset reset(st);
      // Shapes record a style by its id text, so the check binds Id().
      st.BindText(1, Id());
      if (st.Step()) throw EKorvanHostError(Format("Стиль \"%s\" используется объектами карты", {FName}));
    }
    TSqliteTransaction transaction(FDb->Sql());
    // Raises for an unsaved style.
    DeleteStored("korvan_styles");
    if (FLayer) FDb->Listener().LayerChanged(*FDb, FLayer);
    transaction.Commit();
  }

  // Its data text may not give it another owner: the style stays with what holds it.
  void CheckDataHeader(const THostSysHeader& aHeader) override {
    // The owner checked is the layer for a layer style, and the map otherwise.
    CheckHostStyleOwner(*FDb, FKey, FLayer ? FLayer : FMap, aHeader);
  }

  // Column positions follow LoadHostStyle's select: 1 name, 2 flags, 3 to 5 the options, 6 the
  // painters blob. Columns 0 and 7 are read by the caller for the constructor.
  void Load(TSqliteStatement& aRow) {
    FName = aRow.ColumnText(1);
    FFlags = static_cast<int32_t>(aRow.ColumnInt64(2));
    for (int i = 0; i < 3; ++i) FOptions[i] = static_cast<int32_t>(aRow.ColumnInt64(3 + i));
    FPainters = ReadPainters(aRow.ColumnBlob(6));
  }

private:
  THostKey FLayer;
  THostKey FMap;
  std::string FName;
  int32_t FFlags = 0;
  int32_t FOptions[3] = {0, 0, 0};
  std::vector<TRef<IKorvanPainter>> FPainters;
};

// The styles of a layer, or those a vector map holds itself (not those of its layers).
class THostStyles : public TRefObject, public IKorvanStyles {
public:
  THostStyles(TRef<THostDb> aDb, THostKey aLayer, THostKey aMap)
      : FDb(std::move(aDb)), FLayer(aLayer), FMap(aMap),
        FRows(aLayer ? TOwnedRows(*FDb, "korvan_styles", "layer_id", aLayer)
                     : TOwnedRows(*FDb, "korvan_styles", "map_id", aMap)) {}

  int32_t Count() override { return FRows.Count(); }
  TRef<IKorvanStyle> Item(int32_t anIndex) override { return LoadHostStyle(FDb, FRows.At(anIndex)); }
  TRef<IKorvanStyle> Add() override { return MakeRef<THostStyle>(FDb, FDb->NewKey(), false, FLayer, FMap); }
  TRef<IKorvanStyle> AddWithId(const std::string& anId) override {
    return MakeRef<THostStyle>(FDb, KeyForNewObject(*FDb, anId), false, FLayer, FMap);
  }

private:
  TRef<THostDb> FDb;
  THostKey FLayer;
  THostKey FMap;
  TOwnedRows FRows;
};

TRef<IKorvanStyles> THostLayer::Styles() { return MakeRef<THostStyles>(FDb, FKey, 0); }

TRef<IKorvanStyles> THostVectorMap::Styles() { return MakeRef<THostStyles>(FDb, 0, FKey); }

// ---- semantic tables ----

void CheckRefBookId(const std::string& anId) {
  // An empty id means no reference book and passes. Any other text must parse as a local id, but
  // it need not exist.
  THostKey key;
  if (!anId.empty() && !TryParseLocalId(anId, key))
    throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {anId}));
}

class THostSemFieldInfo : public TRefObject, public IKorvanSemFieldInfo {
public:
  // Starts unchanged; THostSemFields::Add marks new fields as changed.
  THostSemFieldInfo(std::string aName, std::string aCaption, std::string aRefBookId, std::string aKeyField,
                    std::string aNameField)
      : FName(std::move(aName)), FCaption(std::move(aCaption)), FRefBookId(std::move(aRefBookId)),
        FRefKeyField(std::move(aKeyField)), FRefNameField(std::move(aNameField)) {}

  std::string Name() override { return FName; }
  std::string Caption() override { return FCaption; }
  // Setters go through Assign, so only a real change of value sets the flag.
  void SetCaption(const std::string& aCaption) override { Assign(FCaption, aCaption); }
  std::string RefBookId() override { return FRefBookId; }
  void SetRefBookId(const std::string& anId) override {
    CheckRefBookId(anId);
    Assign(FRefBookId, anId);
  }
  std::string RefKeyField() override { return FRefKeyField; }
  void SetRefKeyField(const std::string& aName) override { Assign(FRefKeyField, aName); }
  std::string RefNameField() override { return FRefNameField; }
  void SetRefNameField(const std::string& aName) override { Assign(FRefNameField, aName); }
  // Fields named ID or SIMID, in any letter case, report the skip flag.
  bool SkipFlag() override { return SameText(FName, "ID") || SameText(FName, "SIMID"); }

  // Whether the field differs from what the store holds of it.
  bool Changed() const { return FChanged; }
  void SetChanged(bool aChanged) { FChanged = aChanged; }

private:
  // For example, setting caption "A" over "A" leaves FChanged false.
  void Assign(std::string& aTarget, const std::string& aValue) {
    if (aTarget == aValue) return;
    aTarget = aValue;
    FChanged = true;
  }

  std::string FName, FCaption, FRefBookId, FRefKeyField, FRefNameField;
  bool FChanged = false;
};

using TFieldInfos = std::vector<TRef<THostSemFieldInfo>>;

class THostSemFields : public TRefObject, public IKorvanSemFields {
public:
  // Works on the table's field vector by reference. FOwner keeps a reference to the table that
  // holds that vector.
  THostSemFields(TFieldInfos& aFields, TRef<IInterface> anOwner) : FFields(aFields), FOwner(std::move(anOwner)) {}

  int32_t Count() override { return static_cast<int32_t>(FFields.size()); }
  TRef<IKorvanSemFieldInfo> Item(int32_t anIndex) override {
    CheckIndex(anIndex, Count());
    return FFields[static_cast<size_t>(anIndex)];
  }
  TRef<IKorvanSemFieldInfo> Add(const std::string& aName, const std::string& aCaption, const std::string& aRefBookId,
                                const std::string& aRefKeyField, const std::string& aRefNameField) override {
    // The name must be a valid SQL name, and the reference book id must be empty or parseable. A
    // name may not repeat an existing field in any case; for example, adding "Code" when "CODE"
    // exists raises an error.
    CheckSqlName(aName);
    CheckRefBookId(aRefBookId);
    for (auto& field : FFields)
      if (SameText(field->Name(), aName))
        throw EKorvanHostError(Format("В семантической таблице уже есть поле \"%s\"", {aName}));
    FFields.push_back(MakeRef<THostSemFieldInfo>(aName, aCaption, aRefBookId, aRefKeyField, aRefNameField));
    // A new field counts as a change, so the next Save notifies the listener and raises
    // MetadataChanged.
    FFields.back()->SetChanged(true);
    return FFields.back();
  }

private:
  TFieldInfos& FFields;
  TRef<IInterface> FOwner;
};

class THostSemTable : public THostMetaObject, public IKorvanSemTable, public THostSysObjectFace {
public:
  // FGeneration records the database generation when the snapshot is made. Changed() compares it
  // to spot metadata changes made elsewhere.
  THostSemTable(TRef<THostDb> aDb, THostKey aKey, bool aSaved, THostKey anOwner)
      : THostMetaObject(std::move(aDb), aKey, aSaved), THostSysObjectFace(FDb, aKey, aSaved, ksoSemTable),
        FOwner(anOwner), FGeneration(FDb->Generation()) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { Assign(FName, aName); }
  std::string DbTableName() override { return FDbTableName; }
  void SetDbTableName(const std::string& aName) override {
    CheckTableName(aName);
    Assign(FDbTableName, aName);
  }
  int32_t LinkType() override { return FLinkType; }
  void SetLinkType(int32_t aLinkType) override {
    // Only 0 and 1 are accepted, and only a different value marks the table changed.
    if (aLinkType != 0 && aLinkType != 1) throw EKorvanHostError(Format("Недопустимый тип связи %d", {aLinkType}));
    FChanged = FChanged || aLinkType != FLinkType;
    FLinkType = aLinkType;
  }
  std::string OwnerId() override { return LocalIdText(FOwner); }
  // Looks up whatever the owner is, which may be an area, a vector map or a layer.
  TRef<IKorvanSysObjectInfo> OwnerLayer() override { return FindHostSysObject(FDb, FOwner); }
  void Delete() override {
    TSqliteTransaction transaction(FDb->Sql());
    // Raises for an unsaved table, so the listener below is reached only after a real delete.
    DeleteStored("korvan_sem_tables", {"DELETE FROM korvan_sem_fields WHERE table_id = ?"});
    FDb->Listener().LayerChanged(*FDb, FOwner);
    transaction.Commit();
  }
  TRef<IKorvanSemFields> Fields() override { return MakeRef<THostSemFields>(FFields, TRef<IInterface>(this)); }
  TRef<IKorvanAC> AccessControl() override { return MakeHostAC(FDb, FKey); }
  TRef<IKorvanSemDbTable> DbTable() override {
    if (FDbTableName.empty())
      throw EKorvanHostError(Format("У семантической таблицы \"%s\" нет таблицы базы данных", {FName}));
    // The link type goes along with the database table name.
    return MakeRef<THostSemDbTable>(FDb, FDb->DbTableState(FDbTableName, FLinkType));
  }

protected:
  // A table given its data without a database table name gets a free one.
  void DataSet() override {
    // UniqueTableName starts from "sem_" followed by Id(). Assign marks the table changed, so the
    // name is stored at the next Save.
    if (FDbTableName.empty()) Assign(FDbTableName, FDb->DbTables()->UniqueTableName("sem_" + Id()));
  }

public:
  void Save() override {
    // Fails before any write when the owner is neither an area, a layer nor a vector map.
    CheckSemTableOwner();
    if (FDbTableName.empty())
      throw EKorvanHostError(Format("У семантической таблицы \"%s\" нет таблицы базы данных", {FName}));
    TSqliteTransaction transaction(FDb->Sql());
    // The update leaves owner_id alone, so a saved table keeps its owner.
    Store("INSERT INTO korvan_sem_tables (id, owner_id, name, db_table, link_type) VALUES (?, ?, ?, ?, ?)",
          "UPDATE korvan_sem_tables SET name = ?3, db_table = ?4, link_type = ?5 WHERE id = ?1",
          [&](TSqliteStatement& st) {
            st.BindInt64(2, static_cast<int64_t>(FOwner));
            st.BindText(3, FName);
            st.BindText(4, FDbTableName);
            st.BindInt64(5, FLinkType);
          });
    // Fields are rewritten in full. All old rows go, and each field is inserted at position 0, 1,
    // 2 and so on, which LoadFields reads back with ORDER BY position.
    TSqliteStatement& clear = FDb->Sql().Cached("DELETE FROM korvan_sem_fields WHERE table_id = ?");
    clear.BindInt64(1, static_cast<int64_t>(FKey));
    clear.Execute();
    int position = 0;
    for (auto& field : FFields) {
      TSqliteStatement& st = FDb->Sql().Cached(
          "INSERT INTO korvan_sem_fields (table_id, position, name, caption, ref_book_id, ref_key_field, "
          "ref_name_field) VALUES (?, ?, ?, ?, ?, ?, ?)");
      st.BindInt64(1, static_cast<int64_t>(FKey));
      st.BindInt64(2, position++);
      st.BindText(3, field->Name());
      st.BindText(4, field->Caption());
      st.BindText(5, field->RefBookId());
      st.BindText(6, field->RefKeyField());
      st.BindText(7, field->RefNameField());
      st.Execute();
    }
    // A table saved as the store holds it changes no view of its layer and no cache. Its rows are written
    // again all the same: the store numbers rows as they are written, and keeps the numbers a save gives.
    const bool changed = Changed();
    // The owner's listener is told inside the transaction, only when something differs.
    if (changed) FDb->Listener().LayerChanged(*FDb, FOwner);
    transaction.Commit();
    FSaved = true;
    FChanged = false;
    for (auto& field : FFields) field->SetChanged(false);
    if (changed) FDb->MetadataChanged();
    // Taken after MetadataChanged, so whatever that call does to the generation counts as already
    // seen by this snapshot.
    FGeneration = FDb->Generation();
  }

  // Column positions follow LoadSemTable's select: 1 name, 2 db_table, 3 link_type. Column 0, the
  // owner, goes to the constructor.
  void Load(TSqliteStatement& aRow) {
    FName = aRow.ColumnText(1);
    FDbTableName = aRow.ColumnText(2);
    FLinkType = static_cast<int32_t>(aRow.ColumnInt64(3));
  }
  // Appends to FFields. It is run once, right after a stored table is constructed.
  void LoadFields() {
    TSqliteStatement& st = FDb->Sql().Cached("SELECT name, caption, ref_book_id, ref_key_field, ref_name_field FROM "
                                             "korvan_sem_fields WHERE table_id = ? ORDER BY position");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(FKey));
    while (st.Step())
      FFields.push_back(MakeRef<THostSemFieldInfo>(std::string(st.ColumnText(0)), std::string(st.ColumnText(1)),
                                                   std::string(st.ColumnText(2)), std::string(st.ColumnText(3)),
                                                   std::string(st.ColumnText(4))));
  }

private:
  bool Changed() const {
    // An unsaved table, a local edit or a moved generation all count as changed. For example, a
    // loaded, unedited table saved while the generation is unchanged reports false and skips the
    // listener.
    if (!FSaved || FChanged || FGeneration != FDb->Generation()) return true;
    for (const auto& field : FFields)
      if (field->Changed()) return true;
    return false;
  }
  void Assign(std::string& aTarget, const std::string& aValue) {
    if (aTarget == aValue) return;
    aTarget = aValue;
    FChanged = true;
  }

  // A semantic table belongs to an area, a vector map or a layer.
  void CheckSemTableOwner() {
    const std::string owner = LocalIdText(FOwner);
    if (FDb->FindRow("korvan_areas", owner) || FDb->FindRow("korvan_layers", owner)) return;
    // A map counts only when it is a vector map. GetMap loads it again to read its kind.
    if (FDb->FindRow("korvan_maps", owner) && FDb->GetMap(owner)->MapKind() == kmkVector) return;
    throw EKorvanHostError(Format("Владелец \"%s\" семантической таблицы не является областью, векторной картой или слоем", {owner}));
  }

  THostKey FOwner;
  std::string FName;
  std::string FDbTableName;
  int32_t FLinkType = 0;
  TFieldInfos FFields;
  // A name, link type or field differs from what the store held when the table was read or saved (fields
  // track their own), or the store's metadata changed since: another object may have saved the table.
  bool FChanged = false;
  uint64_t FGeneration;
};

TRef<IKorvanSemTable> LoadSemTable(TRef<THostDb> aDb, THostKey aKey) {
  TSqliteStatement& st = aDb->Sql().Cached("SELECT owner_id, name, db_table, link_type FROM korvan_sem_tables WHERE id = ?");
  TRef<THostSemTable> table;
  {
    // The row statement is reset before LoadFields runs its own cached query.
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aKey));
    if (!st.Step()) throw EKorvanHostError(Format("Семантическая таблица \"%s\" не существует", {LocalIdText(aKey)}));
    table = MakeRef<THostSemTable>(aDb, aKey, true, static_cast<THostKey>(st.ColumnInt64(0)));
    table->Load(st);
  }
  table->LoadFields();
  return table;
}

class THostSemTables : public TRefObject, public IKorvanSemTables {
public:
  // One owner column serves all three owner kinds: layer, vector map or area.
  THostSemTables(TRef<THostDb> aDb, THostKey anOwner)
      : FDb(std::move(aDb)), FOwner(anOwner), FRows(*FDb, "korvan_sem_tables", "owner_id", anOwner) {}

  int32_t Count() override { return FRows.Count(); }
  TRef<IKorvanSemTable> Item(int32_t anIndex) override { return LoadSemTable(FDb, FRows.At(anIndex)); }
  TRef<IKorvanSemTable> Add() override { return MakeRef<THostSemTable>(FDb, FDb->NewKey(), false, FOwner); }
  TRef<IKorvanSemTable> AddWithId(const std::string& anId) override {
    return MakeRef<THostSemTable>(FDb, KeyForNewObject(*FDb, anId), false, FOwner);
  }

private:
  TRef<THostDb> FDb;
  THostKey FOwner;
  TOwnedRows FRows;
};

TRef<IKorvanSemTables> THostLayer::SemTables() { return MakeRef<THostSemTables>(FDb, FKey); }
TRef<IKorvanSemTables> THostVectorMap::SemTables() { return MakeRef<THostSemTables>(FDb, FKey); }
TRef<IKorvanSemTables> THostArea::SemTablesByOwner() { return MakeRef<THostSemTables>(FDb, FKey); }

// ---- reference books ----

class THostRefBook : public THostMetaObject, public IKorvanRefBook, public THostSysObjectFace {
public:
  THostRefBook(TRef<THostDb> aDb, THostKey aKey, bool aSaved, std::string aName, std::string aDbTableName)
      : THostMetaObject(std::move(aDb), aKey, aSaved), THostSysObjectFace(FDb, aKey, aSaved, ksoRefBook),
        FName(std::move(aName)), FDbTableName(std::move(aDbTableName)) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  std::string DbTableName() override { return FDbTableName; }
  void SetDbTableName(const std::string& aName) override {
    CheckTableName(aName);
    FDbTableName = aName;
  }
  TRef<IKorvanAC> AccessControl() override { return MakeHostAC(FDb, FKey); }
  TRef<IKorvanSemDbTable> Content() override {
    if (FDbTableName.empty())
      throw EKorvanHostError(Format("У справочника \"%s\" нет таблицы базы данных", {FName}));
    // The link type argument here is -1, where semantic tables pass their own link type.
    return MakeRef<THostSemDbTable>(FDb, FDb->DbTableState(FDbTableName, -1));
  }
  // One call, with no dependency check and no listener.
  void Delete() override { DeleteStored("korvan_ref_books"); }

protected:
  // A reference book given its data without a database table name gets a free one.
  void DataSet() override {
    // Assigned directly: reference books keep no change tracking.
    if (FDbTableName.empty()) FDbTableName = FDb->DbTables()->UniqueTableName("ref_" + Id());
  }

public:
  // No owner check: reference books belong to the database as a whole. One statement, with no
  // transaction of its own.
  void Save() override {
    if (FDbTableName.empty())
      throw EKorvanHostError(Format("У справочника \"%s\" нет таблицы базы данных", {FName}));
    Store("INSERT INTO korvan_ref_books (id, name, db_table) VALUES (?, ?, ?)",
          "UPDATE korvan_ref_books SET name = ?2, db_table = ?3 WHERE id = ?1", [&](TSqliteStatement& st) {
            st.BindText(2, FName);
            st.BindText(3, FDbTableName);
          });
    FSaved = true;
  }

private:
  std::string FName;
  std::string FDbTableName;
};

class THostRefBooks : public TRefObject, public IKorvanRefBooks {
public:
  explicit THostRefBooks(TRef<THostDb> aDb) : FDb(std::move(aDb)), FRows(*FDb, "korvan_ref_books", "", 0) {}

  int32_t Count() override { return FRows.Count(); }
  TRef<IKorvanRefBook> Item(int32_t anIndex) override { return LoadHostRefBook(FDb, FRows.At(anIndex)); }
  TRef<IKorvanRefBook> Add() override { return MakeRef<THostRefBook>(FDb, FDb->NewKey(), false, "", ""); }
  TRef<IKorvanRefBook> AddWithId(const std::string& anId) override {
    // An empty id is refused here, whereas KeyForNewObject would give it a fresh key.
    if (anId.empty()) throw EKorvanHostError("\"\" не является идентификатором объекта");
    return MakeRef<THostRefBook>(FDb, KeyForNewObject(*FDb, anId), false, "", "");
  }

private:
  TRef<THostDb> FDb;
  TOwnedRows FRows;
};

// ---- projects ----

class THostProject;

class THostMapList : public TRefObject, public IKorvanMapList {
public:
  // Edits the project's map key list in memory. Nothing is stored until the project's Save.
  THostMapList(TRef<THostDb> aDb, std::vector<THostKey>& aMaps, TRef<IInterface> anOwner)
      : FDb(std::move(aDb)), FMaps(aMaps), FOwner(std::move(anOwner)) {}

  int32_t Count() override { return static_cast<int32_t>(FMaps.size()); }
  std::string Item(int32_t anIndex) override {
    CheckIndex(anIndex, Count());
    return LocalIdText(FMaps[static_cast<size_t>(anIndex)]);
  }
  bool FindMap(const std::string& aMapId) override {
    THostKey key;
    // An unparseable id gives false rather than an error.
    if (!TryParseLocalId(aMapId, key)) return false;
    for (THostKey map : FMaps)
      if (map == key) return true;
    return false;
  }
  void AddMap(const std::string& aMapId) override {
    // FindRow gives 0 for a map that is not stored, which raises here. A map already in the list
    // raises too.
    THostKey key = FDb->FindRow("korvan_maps", aMapId);
    if (!key) throw EKorvanHostError(Format("Карта \"%s\" не существует", {aMapId}));
    for (THostKey map : FMaps)
      if (map == key) throw EKorvanHostError(Format("Карта \"%s\" уже есть в проекте", {aMapId}));
    FMaps.push_back(key);
  }

private:
  TRef<THostDb> FDb;
  std::vector<THostKey>& FMaps;
  TRef<IInterface> FOwner;
};

class THostProject : public THostMetaObject, public IKorvanProject {
public:
  THostProject(TRef<THostDb> aDb, THostKey aKey, bool aSaved, THostKey anArea, std::string aName)
      : THostMetaObject(std::move(aDb), aKey, aSaved), FArea(anArea), FName(std::move(aName)) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  // Loads the area from the store on each call; this raises if it has been deleted.
  TRef<IKorvanArea> Area() override { return LoadHostArea(FDb, FArea); }
  TRef<IKorvanMapList> MapList() override { return MakeRef<THostMapList>(FDb, FMaps, TRef<IInterface>(this)); }
  TRef<IKorvanAC> AccessControl() override { return MakeHostAC(FDb, FKey); }
  void Save() override {
    CheckOwner("korvan_areas", "Область", FArea);
    TSqliteTransaction transaction(FDb->Sql());
    Store("INSERT INTO korvan_projects (id, area_id, name) VALUES (?, ?, ?)",
          "UPDATE korvan_projects SET name = ?3 WHERE id = ?1", [&](TSqliteStatement& st) {
            st.BindInt64(2, static_cast<int64_t>(FArea));
            st.BindText(3, FName);
          });
    // The map list is rewritten in full at positions 0, 1, 2 and so on, which LoadMaps reads back
    // by ORDER BY position.
    TSqliteStatement& clear = FDb->Sql().Cached("DELETE FROM korvan_project_maps WHERE project_id = ?");
    clear.BindInt64(1, static_cast<int64_t>(FKey));
    clear.Execute();
    int position = 0;
    for (THostKey map : FMaps) {
      TSqliteStatement& st =
          FDb->Sql().Cached("INSERT INTO korvan_project_maps (project_id, position, map_id) VALUES (?, ?, ?)");
      st.BindInt64(1, static_cast<int64_t>(FKey));
      st.BindInt64(2, position++);
      st.BindInt64(3, static_cast<int64_t>(map));
      st.Execute();
    }
    transaction.Commit();
    FSaved = true;
  }
  // Removes the project's map list rows along with its row.
  void Delete() override { DeleteStored("korvan_projects", {"DELETE FROM korvan_project_maps WHERE project_id = ?"}); }

  void LoadMaps() {
    TSqliteStatement& st =
        FDb->Sql().Cached("SELECT map_id FROM korvan_project_maps WHERE project_id = ? ORDER BY position");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(FKey));
    while (st.Step()) FMaps.push_back(static_cast<THostKey>(st.ColumnInt64(0)));
  }

private:
  THostKey FArea;
  std::string FName;
  std::vector<THostKey> FMaps;
};

class THostProjects : public TRefObject, public IKorvanProjects {
public:
  THostProjects(TRef<THostDb> aDb, THostKey anArea)
      : FDb(std::move(aDb)), FArea(anArea), FRows(*FDb, "korvan_projects", "area_id", anArea) {}

  int32_t Count() override { return FRows.Count(); }
  TRef<IKorvanProject> Item(int32_t anIndex) override { return LoadHostProject(FDb, FRows.At(anIndex)); }
  // Unlike KeyForNewObject, a given id is checked only for parsing, non-zero and being free, not
  // for a registered id space.
  TRef<IKorvanProject> Add(const std::string& anId) override {
    THostKey key;
    if (anId.empty()) {
      key = FDb->NewKey();
    } else {
      if (!TryParseLocalId(anId, key) || key == 0)
        throw EKorvanHostError(Format("\"%s\" не является идентификатором проекта", {anId}));
      FDb->CheckIdFree(key);
    }
    return MakeRef<THostProject>(FDb, key, false, FArea, "");
  }

private:
  TRef<THostDb> FDb;
  THostKey FArea;
  TOwnedRows FRows;
};

TRef<IKorvanProjects> THostArea::Projects() { return MakeRef<THostProjects>(FDb, FKey); }

// One row of a metadata table by id, or a host error naming what is missing.
TSqliteStatement& RowOf(THostDb& aDb, const std::string& aSql, THostKey aKey, const char* aWhat) {
  // Returns the statement stepped onto its row and still open, for the caller to read and reset.
  // When there is no row it resets before throwing, because the caller has no reset guard yet.
  TSqliteStatement& st = aDb.Sql().Cached(aSql);
  st.BindInt64(1, static_cast<int64_t>(aKey));
  if (!st.Step()) {
    st.Reset();
    throw EKorvanHostError(Format("%s \"%s\" не существует", {aWhat, LocalIdText(aKey)}));
  }
  return st;
}

} // namespace

TRef<IKorvanAreas> MakeHostAreas(TRef<THostDb> aDb) { return MakeRef<THostAreas>(std::move(aDb)); }

TRef<IKorvanRefBooks> MakeHostRefBooks(TRef<THostDb> aDb) { return MakeRef<THostRefBooks>(std::move(aDb)); }

TRef<IKorvanArea> LoadHostArea(TRef<THostDb> aDb, THostKey aKey) {
  TSqliteStatement& st = RowOf(*aDb, "SELECT name FROM korvan_areas WHERE id = ?", aKey, "Область");
  TStatementReset reset(st);
  // Loaded areas get parent 0; ParentArea reads the link from the store instead.
  return MakeRef<THostArea>(aDb, aKey, true, std::string(st.ColumnText(0)));
}

TRef<IKorvanMap> LoadHostMap(TRef<THostDb> aDb, THostKey aKey) {
  TSqliteStatement& st =
      RowOf(*aDb, "SELECT area_id, kind, name, owner_map_id FROM korvan_maps WHERE id = ?", aKey, "Карта");
  TStatementReset reset(st);
  auto area = static_cast<THostKey>(st.ColumnInt64(0));
  std::string name(st.ColumnText(2));
  auto owner = static_cast<THostKey>(st.ColumnInt64(3));
  // Any stored kind other than raster loads as a vector map.
  if (st.ColumnInt64(1) == kmkRaster) return MakeRef<THostRasterMap>(aDb, aKey, true, area, name, owner);
  return MakeRef<THostVectorMap>(aDb, aKey, true, area, name, owner);
}

TRef<IKorvanLayer> LoadHostLayer(TRef<THostDb> aDb, THostKey aKey) {
  TSqliteStatement& st = RowOf(*aDb, "SELECT map_id, name FROM korvan_layers WHERE id = ?", aKey, "Слой");
  TStatementReset reset(st);
  return MakeRef<THostLayer>(aDb, aKey, true, static_cast<THostKey>(st.ColumnInt64(0)), std::string(st.ColumnText(1)));
}

TRef<IKorvanStyle> LoadHostStyle(TRef<THostDb> aDb, THostKey aKey) {
  TSqliteStatement& st = RowOf(*aDb,
                               "SELECT layer_id, name, flags, option_a, option_b, option_c, painters, map_id FROM "
                               "korvan_styles WHERE id = ?",
                               aKey, "Стиль");
  TStatementReset reset(st);
  // Column 0 (layer_id) and column 7 (map_id) go to the constructor; Load reads the rest.
  auto style = MakeRef<THostStyle>(aDb, aKey, true, static_cast<THostKey>(st.ColumnInt64(0)),
                                   static_cast<THostKey>(st.ColumnInt64(7)));
  style->Load(st);
  return style;
}

TRef<IKorvanSemTable> LoadHostSemTable(TRef<THostDb> aDb, THostKey aKey) { return LoadSemTable(std::move(aDb), aKey); }

TRef<IKorvanRefBook> LoadHostRefBook(TRef<THostDb> aDb, THostKey aKey) {
  TSqliteStatement& st = RowOf(*aDb, "SELECT name, db_table FROM korvan_ref_books WHERE id = ?", aKey, "Справочник");
  TStatementReset reset(st);
  return MakeRef<THostRefBook>(aDb, aKey, true, std::string(st.ColumnText(0)), std::string(st.ColumnText(1)));
}

TRef<IKorvanProject> LoadHostProject(TRef<THostDb> aDb, THostKey aKey) {
  TRef<THostProject> project;
  {
    TSqliteStatement& st = RowOf(*aDb, "SELECT area_id, name FROM korvan_projects WHERE id = ?", aKey, "Проект");
    TStatementReset reset(st);
    project = MakeRef<THostProject>(aDb, aKey, true, static_cast<THostKey>(st.ColumnInt64(0)),
                                    std::string(st.ColumnText(1)));
  }
  // Runs after the row statement is reset, because it uses its own cached query.
  project->LoadMaps();
  return project;
}

TRef<IKorvanProject> AddHostProject(TRef<THostDb> aDb, const std::string& anAreaId) {
  // FindRow gives 0 for an id that names no stored area.
  THostKey area = aDb->FindRow("korvan_areas", anAreaId);
  if (!area) throw EKorvanHostError(Format("Область \"%s\" не существует", {anAreaId}));
  THostKey key = aDb->NewKey();
  return MakeRef<THostProject>(aDb, key, false, area, "");
}

void RenameHostSysObject(TRef<THostDb> aDb, int32_t aKind, THostKey aKey, const std::string& aName) {
  // Each object is loaded from its row, and that load raises when the row is missing. The rename
  // then goes through the object's own Save, with its checks and notifications.
  const auto rename = [&](auto anObject) {
    anObject->SetName(aName);
    anObject->Save();
  };
  switch (aKind) {
  case ksoArea: rename(LoadHostArea(aDb, aKey)); break;
  case ksoRefBook: rename(LoadHostRefBook(aDb, aKey)); break;
  case ksoRasterMap:
  // Both map kinds share LoadHostMap, which picks the class from the stored kind.
  case ksoVectorMap: rename(LoadHostMap(aDb, aKey)); break;
  case ksoLayer: rename(LoadHostLayer(aDb, aKey)); break;
  case ksoStyle: rename(LoadHostStyle(aDb, aKey)); break;
  case ksoSemTable: rename(LoadHostSemTable(aDb, aKey)); break;
  // Projects have no sys-object kind here, so they and any unknown kind raise an error.
  default: throw EKorvanHostError(Format("%d не является видом системного объекта", {aKind}));
  }
}

// ---- the database's metadata objects (THostDb) ----

TRef<IKorvanAreas> THostDb::Areas() { return MakeHostAreas(TRef<THostDb>(this)); }

TRef<IKorvanMap> THostDb::GetMap(const std::string& anId) {
  // FindRow gives 0 for text that names no stored map, which raises here. The same holds for the
  // getters below.
  THostKey key = FindRow("korvan_maps", anId);
  if (!key) throw EKorvanHostError(Format("Карта \"%s\" не существует", {anId}));
  return LoadHostMap(TRef<THostDb>(this), key);
}

TRef<IKorvanLayer> THostDb::GetLayer(const std::string& anId) {
  THostKey key = FindRow("korvan_layers", anId);
  if (!key) throw EKorvanHostError(Format("Слой \"%s\" не существует", {anId}));
  return LoadHostLayer(TRef<THostDb>(this), key);
}

TRef<IKorvanStyle> THostDb::GetStyle(const std::string& anId) {
  THostKey key = FindRow("korvan_styles", anId);
  if (!key) throw EKorvanHostError(Format("Стиль \"%s\" не существует", {anId}));
  return LoadHostStyle(TRef<THostDb>(this), key);
}

TRef<IKorvanRefBooks> THostDb::RefBooks() { return MakeHostRefBooks(TRef<THostDb>(this)); }

TRef<IKorvanRefBook> THostDb::GetRefBook(const std::string& anId) {
  THostKey key = FindRow("korvan_ref_books", anId);
  if (!key) throw EKorvanHostError(Format("Справочник \"%s\" не существует", {anId}));
  return LoadHostRefBook(TRef<THostDb>(this), key);
}

TRef<IKorvanArea> THostDb::GetArea(const std::string& anId) {
  THostKey key = FindRow("korvan_areas", anId);
  if (!key) throw EKorvanHostError(Format("Область \"%s\" не существует", {anId}));
  return LoadHostArea(TRef<THostDb>(this), key);
}

TRef<IKorvanSemTable> THostDb::GetSemTable(const std::string& anId) {
  THostKey key = FindRow("korvan_sem_tables", anId);
  if (!key) throw EKorvanHostError(Format("Семантическая таблица \"%s\" не существует", {anId}));
  return LoadHostSemTable(TRef<THostDb>(this), key);
}

TRef<IKorvanProject> THostDb::GetProject(const std::string& anId) {
  THostKey key = FindRow("korvan_projects", anId);
  if (!key) throw EKorvanHostError(Format("Проект \"%s\" не существует", {anId}));
  return LoadHostProject(TRef<THostDb>(this), key);
}
