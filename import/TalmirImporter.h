#pragma once
// The import engine's run over loaded agency files: target map choice, dispatch by file kind, and the
// services every kind's import shares (log lines, stop check, batched commits, bounds of what was written).

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Libraries/QelLib/foundation/TextLines.h"
#include "Libraries/QelLib/foundation/RunContexts.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "import/FileObjectSets.h"
#include "import/TalmirImporter.Structure.h"
#include "platform/rtl/RefObjects.h"
#include "platform/korvan/Korvan_TLB.h"

class TTalmirFile;
class TPlanStream;
class TKptFile;
class TEKptFile;
class TKvzuFile;
class TKpzuFile;
class TSchemaParcelsFile;
namespace EVBaseFile {
class TExtractAboutPropertyLandFile;
class TExtractAboutPropertyBuildFile;
class TExtractAboutPropertyConstructionFile;
class TExtractBaseParamsLandFile;
class TExtractBaseParamsBuildFile;
class TExtractBaseParamsConstructionFile;
} // namespace EVBaseFile
class TListForRatingFile;
class TImportSettings;
class TTableStructure;
class TField;
class TFolderNames;
class TRefBook;

// Target-map texts that name no map but ask for a new one.
inline constexpr std::string_view kNewMapForEachFile = "<Новая карта для каждого файла>";
inline constexpr std::string_view kNewMapForAllFiles = "<Новая карта для всех файлов>";

// Objects written into one list are committed every kCommitBatchSize of them; every kRecreateBatchSize
// the database is flushed and fresh map-object collections are taken.
inline constexpr int32_t kCommitBatchSize = 500;
inline constexpr int32_t kRecreateBatchSize = 5000;
// Commits the host may be writing while the import maps the next batch: with two, its thread finds the
// next commit handed on when it ends one, rather than waiting for the import to take the result first.
inline constexpr size_t kCommitsInFlight = 2;
// CheckStopped lets window messages through at most this often: often enough that a stop request takes
// effect at once, rarely enough that the event loop costs nothing beside the objects (it was a twelfth of
// an import when every check pumped).
inline constexpr int32_t kStopCheckMilliseconds = 40;

// One entry of the list of target maps: the map's global id text and its name.
class TMap {
public:
  TMap(std::string aGUID, std::string aName) : FGUID(std::move(aGUID)), FName(std::move(aName)) {}

  std::string FGUID;
  std::string FName;
};

// Imports loaded agency files into the host database, one importer per run.
class TTalmirImporter {
public:
  // Needs an open database in the host. aTableStructure is not owned and must outlive the importer.
  // The importer works in the run's context (nil: the current one): it initialises that context's id
  // manager from the active database, takes back a stop request left from before, and installs the
  // context while it imports a file.
  TTalmirImporter(TRef<IKorvanApplication> aKorvan, TTableStructure* aTableStructure,
                  TRunContext* aRunContext = nullptr);
  virtual ~TTalmirImporter();
  TTalmirImporter(const TTalmirImporter&) = delete;
  TTalmirImporter& operator=(const TTalmirImporter&) = delete;

  // Empties the three lists, the bounds and the counts of shapes; the shared map, the collections and the stop request stay.
  void Clear();
  // Imports one file whose content is loaded into the map aMapGuid names: a global map id or one of the
  // new-map texts. Whatever ends the file leaves as an exception; the lines added so far and the objects
  // written so far stay.
  void ImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid);
  // The same for a file not read yet, as the wizard imports: it is recognised (unless it was) and read
  // before anything is written, a plan of a territory while it is imported (TPlanStream), any other file
  // whole. A plan whose first reader fails before the import takes its first block is read whole, so
  // that its failure is raised before anything is written.
  void ReadAndImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid);
  // The same for a plan whose readers StartReading started.
  void ReadAndImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid, std::unique_ptr<TPlanStream> aStarted);
  // The readers of a plan of known kind that is read while it is imported, started before the importer
  // takes it (a run checks the reference books first); nil for any other file.
  static std::unique_ptr<TPlanStream> StartReading(const TTalmirFile& aTalmirFile, const TImportSettings& aSettings);

  // What the run reads after each file.
  const std::vector<std::string>& Errors() const { return FErrors; }
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  // A plan may list hundreds of thousands: they are kept a few bytes over their text each.
  const TTextLines& ObjectsWithoutGeometry() const { return FObjectsWithoutGeometry; }
  const TDRect& ImportedObjectsBounds() const { return FImportedObjectsBounds; }
  // The shapes of the file that went through the transformation, and those it failed on (each an error
  // line of its object). A file whose every such shape failed wrote no coordinate at all.
  int64_t TransformedShapes() const { return FTransformedShapes; }
  int64_t UntransformedShapes() const { return FUntransformedShapes; }
  bool NoShapeTransformed() const { return FUntransformedShapes > 0 && FTransformedShapes == 0; }
  // Filled by the caller before the first file.
  TImportSettings& ImportSettings() const { return *FImportSettings; }
  TTableStructure* TableStructure() const { return FTableStructure; }

  // The run's stop request (its context's activity), honoured (and cleared) by the next CheckStopped.
  bool Terminated() const { return FRunContext->Activity()->Terminated(); }
  void SetTerminated(bool aTerminated);
  TRunContext& RunContext() const { return *FRunContext; }

  // Hashes texts for maps that find std::string keys by std::string_view.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view aKey) const { return std::hash<std::string_view>{}(aKey); }
  };

  // ---- services of the kind imports ----
  void AddError(const std::string& aText);
  void AddWarning(const std::string& aText);
  void AddObjectWithoutGeometry(const std::string& aKey) { FObjectsWithoutGeometry.push_back(aKey); }
  void CountTransformedShape(bool aTransformed) { ++(aTransformed ? FTransformedShapes : FUntransformedShapes); }
  // Lets waiting window messages through the run's pump when kStopCheckMilliseconds have passed since
  // the check last did (the first check does), then raises "Процесс принудительно остановлен"
  // (EExecutionTerminated: the request is the run's, so the run ends with the file) when a stop was
  // requested, unless an object is being written (TWholeObject): the request then waits for the first
  // check after the object.
  void CheckStopped();
  // Held while one object is written, from before it is prepared (PrepareMapObject) to its last value, so
  // that the database never holds it half written (its geometry or a table of its records cut short): a
  // stop met inside it is honoured once it is whole, no commit falls inside it (CommitChanges asserts
  // so), and a failure that leaves it takes it out of what the file keeps: the objects prepared in it
  // stay as they were before (CancelBrokenObject). Scopes may nest; the outermost is the object.
  class TWholeObject {
  public:
    explicit TWholeObject(TTalmirImporter& anImporter);
    ~TWholeObject();
    TWholeObject(const TWholeObject&) = delete;
    TWholeObject& operator=(const TWholeObject&) = delete;

  private:
    TTalmirImporter& FImporter;
    int FUncaught; // the exceptions under way when it began: more at its end is a failure leaving it
  };
  // Whether an object is being written (a TWholeObject lives).
  bool WritingObject() const { return FObjectsWritten > 0; }
  // Called after the object with 0-based index anIndex of a list: commits every 500th, and at every
  // 5000th also flushes the database and takes fresh collections.
  void CommitBatch(int32_t anIndex);
  // Commits the delete collection, then the add collection, and ends the write batch; a failure takes
  // fresh collections and raises "Критическая ошибка: " with the failure's message. The host writes the
  // commit while the import goes on: its failure is raised by the next CommitChanges, the next structure
  // transaction or the end of the file, whichever comes first, and what the run showed after the commit
  // (lines, bounds, objects counted) is dropped then, as if the import had stopped at the commit.
  void CommitChanges();
  // Notes an object prepared inside the object being written (TWholeObject), by its id: it counts as one
  // step of the run's progress once the commit that writes it succeeded (what a failed commit or a failure
  // of the file leaves out is never counted), and a failure inside the object cancels its changes.
  void CountWrittenObject(const std::string& anId);
  // Takes the database's write lock for the batch of objects being written, unless the importer holds
  // it already; CommitChanges lets it go with the batch's commit. From the first key the batch looks up
  // to the commit that writes its objects no other connection writes, so that no other import adds an
  // object under a key this one found absent. The host waits for the lock as long as it waits for any;
  // when it cannot get it, "Критическая ошибка: ..." is raised before the batch writes anything.
  void BeginWriteBatch();
  // Starts a transaction of the active database, which holds the database's write lock until it ends;
  // raises "Критическая ошибка: База данных недоступна для записи: ..." when the host cannot get the
  // lock. A commit still being written is waited for first. Returns the database to end it on.
  TRef<IKorvanDb> StartWriteTransaction();
  // Commits a transaction of StartWriteTransaction; when that fails, rolls it back and raises the
  // failure.
  static void CommitWriteTransaction(IKorvanDb& aDb);
  // Whether the importer holds the write lock of a batch.
  bool InWriteBatch() const { return FWriteDb.Get() != nullptr; }
  // Counts the batches: what was read of the database's structure in one batch holds until it ends.
  uint64_t WriteBatch() const { return FWriteBatch; }
  // Drops both collections (with what is pending in them) and takes two fresh ones.
  void RecreateMapObjects();
  // Widens the bounds of what was written by the bounds of a host contour; a side without a value
  // (NaN) on either hand takes the other's.
  void ExtendImportedObjectsBounds(IKorvanContour& aContour);

  // A field values are written to: its schema field (TTableStructure::FindField; nil when the schema has
  // none) and the table caption and field name as texts to hand to the host.
  struct TSemField {
    const TField* Field = nullptr;
    std::string Table;
    std::string Name;
    // Found once with the field: its reference book (nil without one, and when the schema lacks the
    // book or the book has fewer than two fields), and the most characters a text of it may have: the
    // field's size, or for a field with a reference book the size of the book's field "NAME"; -1 (no
    // limit) when that is missing.
    const TRefBook* RefBook = nullptr;
    int32_t MaxLength = -1;
  };
  // The field of a table caption and field name, kept while a file is imported: the import never changes
  // the schema, and every value written asks for its field. Without a schema the field is nil.
  const TSemField& SemField(std::string_view aTableCaption, std::string_view aFieldName);
  // The schema field of SemField; raises when the importer has no schema.
  const TField* SchemaField(std::string_view aTableCaption, std::string_view aFieldName);
  // The semantic data of an object; that of the object asked for last is kept, as the values of one
  // object are written one after another.
  IKorvanSemData& SemDataOf(IKorvanMapObject& anObject);
  // A text value to hand to the host, valid until the next call: one variant whose room is reused.
  const TVariant& TextValue(std::string_view aText) {
    FTextValue.SetText(aText);
    return FTextValue;
  }

  // The folders the current file's geometry files are looked for in, listed once for the file.
  TFolderNames& GeometryFolderNames();

  // An object the write batch found or added: its local id number, and whether it was stored before the
  // file (until the batch's commit the store holds it as it was then).
  struct TBatchObject {
    uint64_t Number = 0;
    bool Stored = false;
  };
  // How the objects of a layer are found by their keys in update mode, for the current file: the
  // database tables keys are looked up in (those of the layer's tables of the caption) with the condition
  // on the key field, found once in each write batch; the objects the batch found or added, by key, which
  // no search finds before the batch's commit writes their keys; and, in a map made for the file, the keys
  // met before, the only ones whose objects a search there can find. Nothing is kept per object past its
  // batch but a few bytes: a file may meet millions. Emptied by Clear.
  struct TKeyLookup {
    std::string LayerId;
    std::string Caption;
    std::string KeyField;
    std::string Condition;
    bool InFileMap = false; // the layer is one of the map made for the file
    std::vector<TRef<IKorvanSemDbTable>> DbTables;
    uint64_t Batch = 0;       // the write batch BatchObjects and DbTables belong to
    bool TablesFound = false; // DbTables were found in that batch
    TVariant Key;             // the one-item array a key is looked up with
    std::unordered_map<std::string, TBatchObject, TNameHash, std::equal_to<>> BatchObjects; // by key
    TKeyFilter FileKeys; // in a map made for the file: the keys met in it
  };
  std::deque<TKeyLookup>& KeyLookups() { return FKeyLookups; }
  // The objects the file found or added in update mode, by local id number: none of them is deleted as
  // another key's duplicate, and one found again keeps what the file wrote for it. Emptied by Clear.
  TObjectNumberSet& FileObjects() { return FFileObjects; }

  // What an object of update mode ends with when one of its new shapes does not transform.
  enum TShapesKept : uint8_t {
    skNone,    // nothing: the new shapes stay
    skStored,  // the shapes the object had before the file
    skWritten, // the shapes the file wrote for the object before, committed in place of its former ones
  };
  // The object of update mode whose new shapes are being written (PrepareMapObject), until the next
  // object is prepared or the next commit (FinishMapObject, TalmirImporter.MapObjects.h): one stored
  // before the file, whose shapes were cleared for the new ones, or one the file wrote before, whose shapes
  // from FirstNew on are new. When one of the new shapes does not transform, the object ends with the
  // shapes it had before the file, where the store still holds them and they have a geometry, else with
  // those the file wrote for it before, where they have one. Object nil: none.
  struct TObjectShapes {
    TRef<IKorvanMapObject> Object;
    std::string Key;
    bool Stored = false;      // stored before the file, and the store still holds it as it was then
    int32_t FirstNew = 0;     // the shapes the file wrote for it before (none when first met now)
    bool Failed = false;      // a new shape did not transform
    TShapesKept Keeps = skNone; // decided at the first failure
    bool DropNew = false;     // the object kept its stored shapes earlier in the file: no new shape joins them
  };
  TObjectShapes& ObjectShapes() { return FObjectShapes; }
  // The objects of the file that kept their stored shapes for want of new ones that all transform, by
  // local id number. Emptied by Clear.
  TObjectNumberSet& KeptObjects() { return FKeptObjects; }
  // How many objects of the file keep the geometry they had before the file because a new shape did not
  // transform (each has an error line that says so), each counted once: with NoShapeTransformed, an update
  // that changed no stored geometry.
  int64_t ObjectsWithShapesKept() const { return FObjectsWithShapesKept; }
  void CountObjectWithShapesKept() { ++FObjectsWithShapesKept; }

  // What a kind was prepared with for a map in the current file (PrepareImportLayer): found or made once
  // under the write lock, it serves the file's later blocks, whose search would wait for every commit
  // being written. Emptied with each file: another program may change the map between files.
  struct TPreparedLayer {
    std::string MapId;
    TImportLayerKind Kind;
    TImportLayer Layer;
  };
  std::vector<TPreparedLayer>& PreparedLayers() { return FPreparedLayers; }

  IKorvanApplication& Korvan() const { return *FKorvan; }
  // The collection objects are added, fetched, changed and committed through.
  IKorvanMapObjects& KorvanMapObjects() const { return *FKorvanMapObjects; }
  // The collection surplus objects are deleted through in update mode.
  IKorvanMapObjects& KorvanMapObjectsForDelete() const { return *FKorvanMapObjectsForDelete; }
  // The new map shared by all files of the run; nil until the first file asks for it.
  const TRef<IKorvanVectorMap>& KorvanMap() const { return FKorvanMap; }
  // The id of the map made for the file being imported; empty when the file goes into a map made before.
  const std::string& FileMapId() const { return FFileMapId; }

  // The map name a new map for the file gets: from its header, or "Формат не поддерживается".
  static std::string GetFileMapName(const TTalmirFile& aTalmirFile);

protected:
  // The imports of each kind; each writes the file's objects into aMap and ends with CommitChanges.
  virtual void ImportKptFile(TKptFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportEKptFile(TEKptFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportKvzuFile(TKvzuFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportKpzuFile(TKpzuFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportSchemaParcelsFile(TSchemaParcelsFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportAboutPropertyLandFile(EVBaseFile::TExtractAboutPropertyLandFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportAboutPropertyBuildFile(EVBaseFile::TExtractAboutPropertyBuildFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportAboutPropertyConstructionFile(EVBaseFile::TExtractAboutPropertyConstructionFile& aFile,
                                                   IKorvanVectorMap& aMap);
  virtual void ImportBaseParamsLandFile(EVBaseFile::TExtractBaseParamsLandFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportBaseParamsBuildFile(EVBaseFile::TExtractBaseParamsBuildFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportBaseParamsConstructionFile(EVBaseFile::TExtractBaseParamsConstructionFile& aFile, IKorvanVectorMap& aMap);
  virtual void ImportListForRatingFile(TListForRatingFile& aFile, IKorvanVectorMap& aMap);

private:
  void ImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid, bool aRead,
                  std::unique_ptr<TPlanStream> aStarted = nullptr);
  // Recognises and reads a file for ReadAndImportFile; a plan read while it is imported is left in
  // FPlanStream.
  void ReadFile(TTalmirFile& aTalmirFile, std::unique_ptr<TPlanStream> aStarted);
  TRef<IKorvanDb> ActiveDb() const;
  // Ends the write batch: commits what the transaction holds, or rolls it back when that fails.
  void EndWriteBatch();
  // EndWriteBatch for a failure already on its way: whatever goes wrong here stays unreported.
  void AbandonWriteBatch() noexcept;
  // Starts a transaction of the active database (anAfterCommit: after the commit the host writes, without
  // waiting for it), raising as StartWriteTransaction says.
  TRef<IKorvanDb> BeginTransaction(bool anAfterCommit);
  // Waits for the commits the host writes (CommitChanges), oldest first, until aLeft are left; when one
  // failed, takes back what the run showed after it was handed on, ends the write batch begun since,
  // takes fresh collections and raises the failure as CommitChanges would have.
  void FinishCommit(size_t aLeft = 0);
  // A file that failed or was stopped keeps what it wrote: its pending changes are committed and its
  // write batch ended at once, rather than with the next file's first commit, so that the write lock
  // is not held between files (or past the last one).
  void CommitAfterFailure() noexcept;
  TRef<IKorvanVectorMap> GetTargetMap(const TTalmirFile& aTalmirFile, const std::string& aMapGuid);
  TRef<IKorvanVectorMap> CreateNewMap(const std::string& aName);
  TRef<IKorvanVectorMap> GetCommonNewMap();

  TRef<IKorvanApplication> FKorvan;
  TRef<IKorvanMapObjects> FKorvanMapObjects;
  TRef<IKorvanMapObjects> FKorvanMapObjectsForDelete;
  std::vector<std::string> FErrors;
  std::vector<std::string> FWarnings;
  TTextLines FObjectsWithoutGeometry;
  TRef<TImportSettings> FImportSettings;
  TTableStructure* FTableStructure;
  TRef<TRunContext> FRunContext;
  TIntervalTimer FStopCheckTimer;
  int32_t FObjectsWritten = 0; // the TWholeObject scopes alive
  TDRect FImportedObjectsBounds;
  int64_t FTransformedShapes = 0;
  int64_t FUntransformedShapes = 0;
  int64_t FObjectsWithShapesKept = 0;
  TObjectShapes FObjectShapes;
  TObjectNumberSet FKeptObjects;
  TRef<IKorvanVectorMap> FKorvanMap;
  std::string FFileMapId;
  std::deque<TKeyLookup> FKeyLookups;
  TObjectNumberSet FFileObjects;
  std::vector<TPreparedLayer> FPreparedLayers;
  // The database whose transaction the write batch holds; nil outside a batch.
  TRef<IKorvanDb> FWriteDb;
  uint64_t FWriteBatch = 0;
  // What the run showed when a commit was handed on.
  struct TShown {
    size_t Errors = 0;
    size_t Warnings = 0;
    size_t WithoutGeometry = 0;
    TDRect Bounds;
    int64_t Transformed = 0;
    int64_t Untransformed = 0;
    int64_t ShapesKept = 0;
  };
  // A commit the host writes while the import goes on: the database writing it, the work of that
  // database waited for with it (all, or what was handed on up to the next commit) and that of the commit
  // itself, what the run showed when it was handed on, and the objects it writes.
  struct TCommitInFlight {
    TRef<IKorvanDb> Db;
    uint64_t Through = std::numeric_limits<uint64_t>::max();
    uint64_t Own = 0;
    TShown Shown;
    int32_t Held = 0;
  };
  std::deque<TCommitInFlight> FCommits; // oldest first
  TShown Shown() const;
  // Takes back what the run showed after aShown: lines, bounds and shapes counted since.
  void TakeBack(const TShown& aShown);
  // The objects prepared in the object being written, and what the run showed when it was begun; whether
  // a failure left it, which CancelBrokenObject sets right.
  std::vector<std::string> FObjectIds;
  TShown FObjectBegun;
  bool FObjectBroken = false;
  // After a failure that left an object being written: the changes of the objects prepared in it are
  // cancelled, so that each is as it was before, and what the run showed of them is taken back.
  void CancelBrokenObject();
  // Objects written since the last commit handed on, counted once a commit writes them.
  int32_t FUncommitted = 0;
  template <class T> using TNameMap = std::unordered_map<std::string, T, TNameHash, std::equal_to<>>;
  TNameMap<TNameMap<TSemField>> FSchemaFields; // by table caption, then field name
  // The fields found last by where their caption and name texts lie; a slot is used only when the
  // texts are the same.
  struct TSemFieldSlot {
    const char* Table = nullptr;
    const char* Name = nullptr;
    const TSemField* Field = nullptr;
  };
  std::vector<TSemFieldSlot> FSemFieldSlots;
  void ForgetSemFields();
  TRef<IKorvanMapObject> FSemDataObject;
  TRef<IKorvanSemData> FSemData;
  TVariant FTextValue;
  std::unique_ptr<TFolderNames> FGeometryFolderNames;
  std::unique_ptr<TPlanStream> FPlanStream; // the plan being read while it is imported
};

// The time stamp of log lines: the local time as "dd/mm/yyyy hh:mm:ss", "/" and ":" standing for the
// date and time separators of the user's locale.
std::string ImportLogTimeStamp();
