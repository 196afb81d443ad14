#pragma once
// The stand-in host database: one SQLite file that is a valid GeoPackage. It keeps the metadata (id
// spaces, areas, projects, maps, layers, styles with painters, semantic tables, reference books, add-on
// data blocks, preferences), the database tables behind semantic tables and reference books, and the
// map objects with one GeoPackage feature table per layer. Each database table has one structure (fields
// with type codes and sizes, indexes) with its pending changes, ApplyStructure turning them into DDL,
// shared by every interface object of the table and kept by the database, which reads it again when a
// transaction that changed it is rolled back.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/host/model/HostBackground.h"
#include "platform/host/model/HostModelListener.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/ole/LocalIds.h"

// Raises "Index %d is out of bounds (0..%d)" unless 0 <= anIndex < aCount.
void CheckIndex(int32_t anIndex, int32_t aCount);
// The statements that make the tables of users, groups and access lists with the system records.
const std::vector<const char*>& HostAccessSchema();
// The GUID text in its one stored form (braced, upper case); raises on anything else.
std::string NormalizedGuid(const std::string& aText);

class TDbTableState;
struct TSemTableInfo;

// What the map objects of a layer need to know of it.
struct THostLayerInfo {
  THostKey Key = 0;
  THostKey MapKey = 0;
  std::string FeatureTable;
  // Why the stored feature table name cannot be used; empty when it can.
  std::string Refusal;
  // The statement adding a shape, made on first use.
  mutable std::string InsertShapeSql;
};

// A store that this process may not write: it can be opened for viewing only.
QEL_DECLARE_EXCEPTION(EHostDbReadOnly, EKorvanHostError);

class THostDb : public TRefObject, public IKorvanDb, public IKorvanAddonDataStore, public IKorvanDbRasterLinks {
public:
  // A new database file with the GeoPackage tables, the host's own tables and one id space of its own;
  // raises when the name exists already (the file is made exclusively) or a -journal, -wal or -shm
  // beside it is not a regular file, and removes the file again when the creation fails. Names are
  // plain file names, never URIs (SqliteFileName).
  static TRef<THostDb> Create(const std::string& aFileName);
  // An existing database file made by Create. Any other file, an empty one included, raises "\"%s\" is
  // not a database of this host" and is left as it was. A store that this process may not write (the
  // file or its folder), which a first write would find, raises EHostDbReadOnly "База данных \"%s\"
  // недоступна для записи: ..." and is left as it was too. So do, before anything is opened, a store
  // whose -journal, -wal or -shm is not a regular file (the message names it) and a store file with
  // more than one name (hard link), which programs opening it by two names would damage.
  static TRef<THostDb> Open(const std::string& aFileName);
  // An existing database file made by Create, checked as Open checks it, only to be read: nothing is
  // written to it and no file is made beside it; every write raises. It reads the file as it lies (its
  // log included, a hot journal rolled back in its own memory), and each commit another connection,
  // in this process or another, makes while it is open once it is made.
  static TRef<THostDb> OpenForViewing(const std::string& aFileName);
  // These three make the store with the GeoPackage publication listening to its model (they are defined
  // with the publication, in gpkg/GpkgPublication.cpp); these with aListener listening instead (nil: none).
  static TRef<THostDb> Create(const std::string& aFileName, TRef<IHostModelListener> aListener);
  static TRef<THostDb> Open(const std::string& aFileName, TRef<IHostModelListener> aListener);
  static TRef<THostDb> OpenForViewing(const std::string& aFileName, TRef<IHostModelListener> aListener);

  // How the constructor takes its file.
  enum TOpening : uint8_t { hdoCreate, hdoOpen, hdoView };
  // aFileName is new and empty and gets the schema (hdoCreate), or it is checked as Open or
  // OpenForViewing says. aListener hears the model's commits (nil: nobody does).
  THostDb(const std::string& aFileName, TOpening anOpening, TRef<IHostModelListener> aListener = nullptr);
  ~THostDb() override;

  // IKorvanDb
  TVariant IdSpaces() override;
  int32_t RegisterIdSpace(const std::string& aGuid) override;
  void LocalToGlobalId(const std::string& aLocalId, TVariant& aSpaceGuid, TVariant& aNumber) override;
  std::string GlobalToLocalId(const TVariant& aSpaceGuid, const TVariant& aNumber) override;
  TRef<IKorvanAreas> Areas() override;
  bool MapExists(const std::string& anId) override;
  TRef<IKorvanMap> GetMap(const std::string& anId) override;
  bool LayerExists(const std::string& anId) override;
  TRef<IKorvanLayer> GetLayer(const std::string& anId) override;
  bool StyleExists(const std::string& anId) override;
  TRef<IKorvanStyle> GetStyle(const std::string& anId) override;
  TRef<IKorvanRefBooks> RefBooks() override;
  bool RefBookExists(const std::string& anId) override;
  TRef<IKorvanRefBook> GetRefBook(const std::string& anId) override;
  TRef<IKorvanDbTables> DbTables() override;
  TRef<IKorvanMapObjects> MapObjects() override;
  void Flush() override;
  bool AreaExists(const std::string& anId) override;
  TRef<IKorvanArea> GetArea(const std::string& anId) override;
  bool SemTableExists(const std::string& anId) override;
  TRef<IKorvanSemTable> GetSemTable(const std::string& anId) override;
  std::string NewId() override;
  TRef<IKorvanSysObjects> SystemObjects(int32_t aKind, int32_t aMode) override;
  TRef<IKorvanSysObjectInfo> GetSysObject(const std::string& anId) override;
  bool ProjectExists(const std::string& anId) override;
  TRef<IKorvanProject> GetProject(const std::string& anId) override;
  TRef<IKorvanUsers> Users() override;
  TRef<IKorvanRoles> Groups() override;
  void StartTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  void StartTransactionInBackground() override;
  void CommitTransactionInBackground() override;
  void WaitForBackground() override;
  uint64_t BackgroundMark() override { return FBackground.Mark(); }
  void WaitForBackgroundBefore(uint64_t aMark) override;
  // The logged-on user: the system user until another is set (an unknown user raises).
  std::string LogonUserId() override;
  TRef<IKorvanAC> AccessControl() override;
  void SetLogonUserId(const std::string& anId);
  TRef<IKorvanTopoRelationManager> TopoRelations() override; // in HostTopology.cpp
  bool InTransaction() const { return !FTransactions.empty(); }
  // Opened by OpenForViewing: nothing is written to the file.
  bool ViewOnly() const { return FViewOnly; }

  // The GUID (any GUID text, stored braced in upper case; empty for none) and the identity of a system
  // object; raises when no system object has the id.
  void SetSysObjectIdentity(const std::string& anId, const std::string& aGuid, const std::string& anIdentity);

  // IKorvanDbRasterLinks
  TRef<IKorvanRasterLink> Link(const std::string& aMapId, int32_t aColumn, int32_t aRow) override;
  TRef<IKorvanRasterLink> AddLink(const std::string& aMapId, int32_t aColumn, int32_t aRow) override;

  // IKorvanAddonDataStore
  bool ReadAddonData(const std::string& aKey, std::vector<uint8_t>& aData) override;
  void WriteAddonData(const std::string& aKey, const std::vector<uint8_t>& aData) override;

  // Preferences kept in the database.
  bool ReadPreference(int32_t aSection, int32_t aScope, const std::string& aKey, std::string& aValue);
  void WritePreference(int32_t aSection, int32_t aScope, const std::string& aKey, const std::string& aValue);

  // ---- services of the store's own classes ----
  // The connection, once the work handed on to the store's thread is done (the thread itself uses it
  // at once).
  TSqliteDb& Sql() {
    if (!FBackground.InStep() && FBackground.Outstanding()) SettleBackground();
    return FConnection;
  }
  // Hands on a step of work on the connection to the store's thread (see IKorvanDb's work in the
  // background); aDone runs on this thread once it is settled. Everything the step reads of the store
  // must be read before: the thread finds, never loads, what the store keeps in memory.
  void AddBackgroundStep(THostBackground::TStepKind aKind, std::function<void()> aRun, THostBackground::TDone aDone) {
    FBackground.Add(aKind, std::move(aRun), std::move(aDone));
  }
  // Waits for the work handed on; a failure is kept for WaitForBackground.
  void SettleBackground() { FBackground.Settle(); }
  // Work was handed on and is not settled yet.
  bool BackgroundOutstanding() const { return !FBackground.InStep() && FBackground.Outstanding(); }
  // Told of every commit of the model that changes layers, maps, semantic tables, table fields or shapes.
  IHostModelListener& Listener() { return *FListener; }
  const std::string& FileName() const { return FConnection.FileName(); }
  // A new id in the database's own id space.
  THostKey NewKey();
  // The id space number of a GUID text, 0 when it is not registered.
  uint32_t FindIdSpace(const std::string& aGuid);
  bool IdSpaceExists(uint32_t aSpace);
  // Raises "Object %s already exists" unless no metadata object or map object uses the id.
  void CheckIdFree(THostKey aKey);
  // The key a local id text or a global id text (an id space's GUID followed by the decimal number)
  // names; 0 for any other text and for a global id of an id space the database does not know.
  THostKey KeyOfIdText(const std::string& aText);
  // A key of a metadata row of aTable ("korvan_maps", ...) that exists; 0 when the text is not an id or
  // no such row exists.
  THostKey FindRow(const char* aTable, const std::string& anId);

  // Caches of what the map objects need; dropped whenever metadata or a table structure changes.
  void MetadataChanged();
  uint64_t Generation() const { return FGeneration; }
  // The topology tables were found or made (EnsureTopologyTables); forgotten with the caches.
  bool TopologyTablesKnown() const { return FTopologyTablesKnown; }
  void SetTopologyTablesKnown() { FTopologyTablesKnown = true; }
  // nullptr when the layer does not exist; raises when its stored feature table name is not a valid name.
  const THostLayerInfo* FindLayer(THostKey aLayer);
  // The layer of a style, or the map of a style that a map holds itself (no layer has a map's key, so
  // such a style is never a layer's); 0 when the style does not exist.
  THostKey StyleLayer(THostKey aStyle);
  const std::vector<TRef<TSemTableInfo>>& LayerSemTables(THostKey aLayer);
  // UpperCase of a table name asked for, kept: SameText(a, b) is UpperCase(a) == UpperCase(b), and the
  // map objects compare the same few names for every value.
  const std::string& UpperName(const std::string& aName);

  // The one structure object of a database table name (shared by every IKorvanSemDbTable of that
  // name). aLinkType is the semantic link type (0 or 1) or -1 for a plain table; it only matters while
  // the table does not exist yet.
  TRef<TDbTableState> DbTableState(const std::string& aName, int32_t aLinkType);
  // A physical table of that name exists, or a table of that name is known to the store.
  bool TableNameTaken(const std::string& aName);
  // The link type of the semantic table whose database table has that name (ignoring case); -1 when none.
  int32_t SemTableLinkTypeOf(const std::string& aDbTableName);
  // A table structure was applied: inside a transaction it is read again from the file when the
  // transaction is rolled back, so that what the cache says of it is undone too.
  void StructureApplied(TDbTableState& aState);
  // Keeps an index on a column that lookups compare for equality.
  void EnsureLookupIndex(const std::string& aTable, const std::string& aColumn);
  void ForgetLookupIndexes(const std::string& aTable);

  // What the store met and went past that the user is to hear of, each text once while the store is open;
  // any thread may add. TakeWarnings hands over those not taken yet.
  void AddWarning(const std::string& aText);
  std::vector<std::string> TakeWarnings();
  // The text of a warning about aCount objects of one group, aFirst the least of their keys in order, up
  // to kWarnedObjectsNamed of them.
  using TObjectsWarningText = std::function<std::string(size_t aCount, const std::vector<THostKey>& aFirst)>;
  static constexpr size_t kWarnedObjectsNamed = 5;
  // An object the store went past (its geometry another program wrote cannot be read), of a group
  // (aGroup: the table it is in): TakeWarnings gives one warning per group of the objects added since the
  // last take, made by the aText the group was first given; each object counts once while the store is
  // open.
  void AddObjectWarning(const std::string& aGroup, THostKey anObject, const TObjectsWarningText& aText);

  // The spatial reference of feature tables of a database that declares no coordinate system: undefined
  // cartesian.
  static constexpr int32_t FeatureSrsId = -1;

private:
  void CreateSchema();
  void CheckSchema();
  void LoadState();
  // What a rollback of the outermost transaction leaves: aStructures applied inside are read again.
  void RolledBack(const std::vector<TRef<TDbTableState>>& aStructures);

  // Keys reserved in the id counter, from Start to Limit; Stored is what the counter held before, Taken
  // whether blocks were taken from the front.
  struct TKeyBlock {
    THostKey Start = 0;
    THostKey Limit = 0; // 0: none
    int64_t Stored = 0;
    bool Taken = false;
  };
  // The counter of the own id space, 0 when it has no row.
  int64_t StoredKeyCounter(TSqliteDb& aSql);
  void StoreKeyCounter(TSqliteDb& aSql, int64_t aNext);
  // Reserves aBlocks blocks after aFrom (or after what the counter, aStored, says others took) inside the
  // transaction open on aSql.
  TKeyBlock ReserveKeys(TSqliteDb& aSql, int64_t aStored, THostKey aFrom, int64_t aBlocks);
  // A transaction the store's thread begins reserves the blocks that follow the present one, so that
  // NewKey takes them one by one without waiting for the thread; the transaction's commit gives back what
  // was not taken, so the counter ends as if each block had been reserved when its first key went out.
  void ReserveKeysAhead();
  bool TakeKeysAhead();
  void ReturnKeysAhead();

  TSqliteDb FConnection;
  bool FViewOnly;
  TRef<IHostModelListener> FListener;
  uint32_t FOwnSpace = 0;
  THostKey FNextKey = 0;
  THostKey FKeyLimit = 0;
  uint64_t FGeneration = 1;
  // PRAGMA data_version when the last outermost transaction began: it moves when another connection
  // commits.
  int64_t FDataVersion = -1;
  std::unordered_map<THostKey, THostLayerInfo> FLayers;
  bool FLayersLoaded = false;
  std::unordered_map<THostKey, THostKey> FStyleLayers;
  bool FStylesLoaded = false;
  bool FTopologyTablesKnown = false;
  THostKey FLogonUser = 3;
  std::unordered_map<THostKey, std::vector<TRef<TSemTableInfo>>> FSemTables;
  std::unordered_map<std::string, std::string> FUpperNames;
  std::map<std::string, TRef<TDbTableState>> FDbTables; // by lower-case name
  std::set<std::string> FLookupIndexes;                 // "table\ncolumn", lower-case
  std::vector<std::unique_ptr<TSqliteTransaction>> FTransactions;
  std::vector<TRef<TDbTableState>> FStructuresInTransaction;
  // The blocks reserved ahead (ReserveKeysAhead), and FKeyLimit while the store's thread may reserve them.
  std::mutex FKeysLock;
  TKeyBlock FKeysAhead;
  // The work handed on up to the last transaction the store's thread is to begin (BackgroundMark).
  uint64_t FKeysMark = 0;
  struct TObjectWarnings {
    TObjectsWarningText Text;
    std::unordered_set<THostKey> Warned;
    std::vector<THostKey> Pending;
  };
  std::mutex FWarningsLock;
  std::set<std::string> FWarned;
  std::map<std::string, TObjectWarnings> FObjectWarnings;
  // The warnings not taken yet in order: a text, or the group whose pending objects make one.
  std::vector<std::pair<std::string, bool>> FWarnings;
  // After the connection: the thread ends before the connection closes.
  THostBackground FBackground;
};

// Type codes the store accepts for fields.
bool IsSupportedFieldType(int32_t aTypeCode);
// The declared SQL type of a field type code: "TEXT", "INTEGER", "REAL" or "BLOB".
const char* SqlTypeOf(int32_t aTypeCode);

// One field of a table structure; the applied values are those the physical table has.
class THostDbField : public TRefObject, public IKorvanDbField {
public:
  THostDbField(std::string aName, int32_t aTypeCode, int32_t aSize, int32_t anAttributes, int32_t aPrecision,
               bool aKey);

  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override;
  int32_t TypeCode() override { return FTypeCode; }
  void SetType(int32_t aTypeCode) override;
  int32_t Size() override { return FSize; }
  void SetSize(int32_t aSize) override { FSize = aSize; }
  int32_t Precision() override { return FPrecision; }
  void SetPrecision(int32_t aPrecision) override { FPrecision = aPrecision; }
  int32_t Attributes() override { return FAttributes; }
  void Delete() override;

  // The structure that holds the field; nil once it was deleted or its table dropped.
  void SetOwner(TDbTableState* anOwner) { FOwner = anOwner; }
  bool IsKey() const { return FKey; }
  bool IsApplied() const { return !FAppliedName.empty(); }
  const std::string& AppliedName() const { return FAppliedName; }
  int32_t AppliedTypeCode() const { return FAppliedTypeCode; }
  // Applied, and stored as it stands now.
  bool IsAppliedAsIs() const {
    return IsApplied() && FAppliedName == FName && FAppliedTypeCode == FTypeCode && FAppliedSize == FSize &&
           FAppliedPrecision == FPrecision;
  }
  void MarkApplied() {
    FAppliedName = FName;
    FAppliedTypeCode = FTypeCode;
    FAppliedSize = FSize;
    FAppliedPrecision = FPrecision;
  }

private:
  void CheckNotKey();

  std::string FName;
  int32_t FTypeCode;
  int32_t FSize;
  int32_t FAttributes;
  int32_t FPrecision;
  bool FKey;
  TDbTableState* FOwner = nullptr;
  std::string FAppliedName;
  int32_t FAppliedTypeCode = 0;
  int32_t FAppliedSize = 0;
  int32_t FAppliedPrecision = 0;
};

class THostDbIndex : public TRefObject, public IKorvanDbIndex {
public:
  THostDbIndex(std::string aName, std::string aFieldNames, int32_t anOptions);

  std::string Name() override { return FName; }
  std::string FieldNames() override { return FFieldNames; }
  void SetFieldNames(const std::string& aFieldNames) override { FFieldNames = aFieldNames; }
  int32_t Options() override { return FOptions; }
  void Delete() override;

  void SetOwner(TDbTableState* anOwner) { FOwner = anOwner; }
  // The field names of the list, separated by ';' or ','.
  std::vector<std::string> FieldList() const;
  bool IsApplied() const { return FApplied; }
  const std::string& AppliedFieldNames() const { return FAppliedFieldNames; }
  bool IsAppliedAsIs() const { return FApplied && FAppliedFieldNames == FFieldNames; }
  void MarkApplied() {
    FApplied = true;
    FAppliedFieldNames = FFieldNames;
  }

private:
  std::string FName;
  std::string FFieldNames;
  int32_t FOptions;
  TDbTableState* FOwner = nullptr;
  bool FApplied = false;
  std::string FAppliedFieldNames;
};

// The structure of one database table, shared by every interface object of that table name.
class TDbTableState : public TRefObject {
public:
  // Loads the structure the store keeps for aName, or starts a table that does not exist yet. Names read
  // back from the file get the checks names from callers get; a table holding any other is refused.
  TDbTableState(THostDb& aDb, std::string aName, int32_t aLinkType);
  ~TDbTableState() override;

  const std::string& Name() const { return FName; }
  // -1 for a plain table, else the link type of the semantic table it was created for.
  int32_t LinkType() const { return FLinkType; }
  bool Exists() const { return FExists; }
  std::vector<TRef<THostDbField>>& Fields() { return FFields; }
  std::vector<TRef<THostDbIndex>>& Indexes() { return FIndexes; }
  THostDbField* FindField(const std::string& aName);
  THostDbField* FindAppliedField(const std::string& aName);

  TRef<THostDbField> AddField(const std::string& aName, int32_t aTypeCode, int32_t aSize, int32_t anAttributes,
                              int32_t aPrecision);
  TRef<THostDbIndex> AddIndex(const std::string& aName, const std::string& aFieldNames, int32_t anOptions);
  // Removes a field or an index from the pending structure.
  void RemoveField(THostDbField* aField);
  void RemoveIndex(THostDbIndex* anIndex);
  void ApplyStructure();
  // The pending changes are dropped and the applied structure read again.
  void CancelStructure();
  // Drops the physical table and what the store keeps of it; the structure is then that of a table that
  // does not exist.
  void Drop();
  // Raises "Table %s does not exist" until the structure was applied once.
  void CheckExists();

private:
  void Load();
  void Detach();
  void Create();
  void Alter();
  void Rebuild();
  bool HoldsNothingOfItsOwn();
  // True when the structure differs from the one the store holds: a table to make, a field or an index
  // added, changed or deleted.
  bool HasPendingChanges() const;
  void CreateIndexes(bool anAll);
  void SaveMetadata();
  std::string ColumnDefinitions() const;
  std::string PhysicalIndexName(THostDbIndex& anIndex) const;
  // The index on "ID" of a table whose records belong to objects (link type 1).
  std::string KeyIndexName() const { return "korvan_key_" + FName; }

  THostDb& FDb;
  std::string FName;
  int32_t FLinkType;
  bool FExists = false;
  std::vector<TRef<THostDbField>> FFields;
  std::vector<TRef<THostDbIndex>> FIndexes;
  // An applied field was deleted: the table is rebuilt without it.
  bool FFieldsDropped = false;
  // Physical names of applied indexes that were deleted.
  std::vector<std::string> FDroppedIndexes;
};

// What map objects need of one semantic table of a layer: its names, link type and applied fields.
struct TSemTableInfo : public TRefObject {
  struct TField {
    std::string Name;
    int32_t TypeCode;
  };
  THostKey Key = 0;
  std::string Name;
  std::string DbTableName;
  // UpperCase of DbTableName, made on first use: names are compared ignoring case for every value an
  // object reads or writes.
  const std::string& UpperDbTableName() const;
  int32_t LinkType = 0;
  bool Exists = false;
  // A column of the table has a default value; true as well while the table is not there.
  bool ColumnDefaults = true;
  std::vector<TField> Fields; // user fields, without ID and SIMID
  std::unordered_map<std::string, int> FieldIndex;
  // The statements that write a record, by the set of fields they write ('1' for a field written): the
  // text, and the connection's cached statement while its cache keeps it.
  struct TWriteStatement {
    std::string Sql;
    TSqliteStatement* Statement = nullptr;
    uint64_t CacheGeneration = 0;
  };
  std::unordered_map<std::string, TWriteStatement> InsertSql;
  std::unordered_map<std::string, TWriteStatement> UpdateSql;
  // The statement used last, with its set of fields and whether it updates.
  TWriteStatement* LastWrite = nullptr;
  std::string LastWriteMask;
  bool LastWriteStored = false;

  // How a record read with "SELECT *" maps: the field of each column (-1 for none) and the column of
  // SIMID (-1 when none); made on the first read, for as many columns as that read had.
  mutable std::vector<int> ReadColumns;
  mutable int ReadSimId = -1;

  // The field index of a name (exact, then ignoring case); -1 when none.
  int FindField(const std::string& aName) const;
  // As FindField; a name found exactly is kept by where its text lies, as callers mostly ask with the
  // same texts again.
  int FindFieldKept(const std::string& aName) const;

private:
  struct TNameSlot {
    const char* Text = nullptr;
    int Index = -1;
  };
  mutable std::array<TNameSlot, 64> FNameSlots;
  mutable std::string FUpperDbTableName;
  mutable bool FUpperMade = false;
};

// The physical name of an index the store keeps on a table: aPrefix, the byte length of the table name,
// the table name and aName, joined by '_'. The length makes the split unambiguous, so that no two
// (table, name) pairs share a physical name ("a" + "b_c" and "a_b" + "c" differ).
std::string StoreIndexName(std::string_view aPrefix, const std::string& aTable, const std::string& aName);
// True when an index of that name exists and belongs to aTable.
bool TableHasIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex);
// Drops the index of that name when it belongs to aTable; an index of another table is left alone.
void DropTableIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex);
