#pragma once
// Map objects of the stand-in host. A collection is a unit of work: it hands out each object once
// (an identity map), keeps the objects it changed as pending, and writes them all in one transaction
// on Commit: the object row, its shapes as rows of the layer's GeoPackage feature table, its semantic
// records as rows of the semantic tables keyed by the object id, and its topology links. Releasing the collection or
// Cancel drops what was not committed; objects still held then refuse further changes.

#include <deque>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/model/HostDb.h"
#include "platform/host/model/HostShapes.h"
#include "platform/rtl/TextIndex.h"

class THostMapObjects;
class THostMapObject;
class TSqliteDb;

// Longer texts of the semantic values of one collection's objects, each kept once: the values of many
// objects repeat (every part of a plot carries the plot's rights). A collection takes a fresh pool after
// each commit; objects keep the pool their values name.
class THostTextPool : public TRefObject {
public:
  // Room for anExpected texts is made at once.
  explicit THostTextPool(size_t anExpected = 0) { FIndex.Reserve(anExpected); }
  uint32_t Add(std::string_view aText);
  size_t Count() const { return FIndex.Size(); }
  std::string_view Text(size_t anIndex) const { return FIndex[anIndex].Text; }

private:
  std::pmr::monotonic_buffer_resource FChars; // the texts' characters, which never move
  TTextIndex<uint32_t> FIndex;
};

// The collection an object belongs to; cleared when the collection is released or cancels.
class TCollectionLink : public TRefObject {
public:
  THostMapObjects* Collection = nullptr;
  TRef<THostTextPool> Pool = MakeRef<THostTextPool>();
};

// The object that shapes, contours, parts and semantic data report their changes to; cleared when the
// object is destroyed.
class THostObjectState : public TRefObject {
public:
  THostMapObject* Object = nullptr;
  // Set for a contour of no object, whose changes report to nobody.
  bool Free = false;
  // Raises when the object is gone, deleted, or its collection was released.
  void ShapesChanged();
  THostMapObject& Owner();
};

class THostContourPart : public TRefObject, public IKorvanContourPart {
public:
  explicit THostContourPart(TRef<THostObjectState> aState) : FState(std::move(aState)) {}

  TKorvanBool Closed() override { return FData.Closed ? KorvanTrue : KorvanFalse; }
  void SetClosed(TKorvanBool aClosed) override;
  int32_t VertexCount() override { return static_cast<int32_t>(FData.Vertices.size()); }
  void Vertex(int32_t anIndex, double& anX, double& anY, double& aConvexity) override;
  void AddVertex(int32_t anIndex, double anX, double anY, double aConvexity) override;
  void Clear() override;

  THostPart& Data() { return FData; }

private:
  TRef<THostObjectState> FState;
  THostPart FData;
};

class THostContour : public TRefObject, public IKorvanContour {
public:
  explicit THostContour(TRef<THostObjectState> aState) : FState(std::move(aState)) {}

  int32_t PartCount() override { return static_cast<int32_t>(FParts.size()); }
  TRef<IKorvanContourPart> Part(int32_t anIndex) override;
  TRef<IKorvanContourPart> AddPart(int32_t anIndex) override;
  void Clear() override;
  void Bounds(double& anX1, double& anY1, double& anX2, double& anY2) override;

  // The parts' data in order (valid until the parts change).
  const THostPartRefs& PartRefs();
  void Load(THostParts&& aParts);
  // Gives back the room a part's vertices were given beyond their count where it is much: a part
  // grown vertex by vertex holds up to twice the room it needs.
  void Trim();

private:
  TRef<THostObjectState> FState;
  std::vector<TRef<THostContourPart>> FParts;
  THostPartRefs FRefs;
};

class THostShape : public TRefObject, public IKorvanShape {
public:
  THostShape(TRef<THostObjectState> aState, std::string aStyleId, int32_t anIndex)
      : FState(aState), FStyleId(std::move(aStyleId)), FIndex(anIndex),
        FContour(MakeRef<THostContour>(std::move(aState))) {}

  int32_t Index() override { return FIndex; }
  std::string StyleId() override { return FStyleId; }
  const std::string& StyleRef() const { return FStyleId; }
  TRef<IKorvanContour> Contour() override { return FContour; }
  void Delete() override;

  THostContour& HostContour() { return *FContour; }
  void SetIndex(int32_t anIndex) { FIndex = anIndex; }

private:
  TRef<THostObjectState> FState;
  std::string FStyleId;
  int32_t FIndex;
  TRef<THostContour> FContour;
};

struct TSemTableInfo;

// The semantic records of one object, owned by it and read from the database on first use of a table.
class THostSemData {
public:
  explicit THostSemData(THostMapObject& anObject);

  TVariant GetValue(const std::string& aTable, const std::string& aField, int32_t aRecord);
  void SetValue(const std::string& aTable, const std::string& aField, const TVariant& aValue, int32_t aRecord);
  void SetValues(const std::string& aTable, int32_t aRecord, std::span<const TKorvanFieldValue> aValues,
                 std::vector<TKorvanValueFailure>& aFailures);
  int32_t AddRecord(const std::string& aTable);
  int32_t AddRecordWithId(const std::string& aTable, const std::string& anId);
  int32_t RecordCount(const std::string& aTable);
  void DeleteRecord(const std::string& aTable, int32_t aRecord);

  // Writes the changed records within the collection's transaction.
  // anEntries and aMask are scratch reused between records.
  void WriteChanges(TSqliteDb& aSql, const std::string& anObjectId, std::vector<uint32_t>& anEntries,
                    std::string& aMask);
  void CommitDone();
  // Gives back the room kept for more records and values.
  void Trim();

private:
  // A record's values are entries in its table's Data, one per field that has a value: the field index,
  // whether it was set since the last commit, the variant type and the value (see HostMapObjects.cpp).
  // A record's entries lie together; a record written to while another follows it in Data moves to the end.
  struct TRecord {
    uint64_t SimKey = 0;  // the record id when it is a local id text
    uint32_t SimText = 0; // else 1 + its index in the table's SimTexts
    uint32_t Begin = 0;
    uint32_t End = 0;
    bool Stored = false;
    bool Dirty = false;
    uint64_t Present = 0; // fields 0..63 that have an entry
  };
  struct TTable {
    TRef<TSemTableInfo> Info;
    uint64_t Generation = 0;
    std::vector<TRecord> Records;
    std::vector<char> Data;
    std::vector<TVariant> Others; // values an entry does not hold itself (arrays, rare types)
    size_t Garbage = 0;           // bytes of Data no record uses
    std::vector<std::string> DeletedSimIds;
    std::vector<std::string> SimTexts; // record ids that are no local id texts
    int LastField = -1;           // the field found last, to try the next one first
    bool Dirty = false;
  };

  TTable& Table(const std::string& aName);
  // SetValue on a table found, of aValue, or when nil of the text aText as a text variant. aMade: the
  // record once a value of the same call changed the table and made or found it, else nil.
  void SetValue(TTable& aTable, const std::string& aField, const TVariant* aValue, std::string_view aText,
                int32_t aRecord, TRecord*& aMade);
  TTable& ResolveTable(const std::string& aName);
  // The field index of a name; looks the table up again when the structure changed meanwhile.
  int Field(TTable& aTable, const std::string& aName);
  TRecord& Record(TTable& aTable, int32_t aRecord, bool aCreate);
  TRef<TSemTableInfo> FindInfo(const std::string& aName);
  void Load(TTable& aTable);
  void Changed(TTable& aTable);
  int32_t AppendRecord(TTable& aTable, std::string_view aSimId);
  static std::string SimId(const TTable& aTable, const TRecord& aRecord);
  static void SetSimId(TTable& aTable, TRecord& aRecord, std::string_view aSimId);
  // Sets a field's entry of a record (replacing the one it had).
  void PutValue(TTable& aTable, TRecord& aRecord, int aField, const TVariant& aValue, bool aChanged);
  void PutText(TTable& aTable, TRecord& aRecord, int aField, TVarType aType, std::string_view aText);
  // Makes the record the last in its table's data and drops the field's entry.
  void FreeEntry(TTable& aTable, TRecord& aRecord, int aField);
  void EntryAdded(TTable& aTable, TRecord& aRecord, int aField);
  // Drops the entries no record uses once they are most of the table's data.
  void Compact(TTable& aTable);

  THostMapObject& FObject;
  TRef<THostTextPool> FPool;
  std::vector<TTable> FTables;
  // Names already resolved to tables, valid for the generation and info changes they were resolved
  // under.
  std::vector<std::pair<std::string, size_t>> FNames;
  uint64_t FNamesGeneration = 0;
  uint64_t FInfoChanges = 0;
  uint64_t FNamesInfos = 0;
};

// Scratch a commit reuses from one object to the next. It stays with the thread that writes: an object
// let go on another thread then frees nothing of it (freeing what another thread allocated waits for
// that thread's allocator).
struct THostWriteScratch {
  std::vector<const THostPartRefs*> Shapes;
  std::string Contour;
  std::vector<uint32_t> Entries; // a semantic record's entries by field
  std::string Mask;              // the fields a semantic record writes
};

// What a commit writes of the shapes of one layer, as the store's listener takes it.
struct THostLayerWrites {
  TRef<IHostShapeWrites> Shapes;

  // Shapes, made on first use.
  IHostShapeWrites& Of(THostDb& aDb, const THostLayerInfo& aLayer);
};

class THostMapObject : public TRefObject, public IKorvanMapObject {
public:
  THostMapObject(TRef<THostDb> aDb, TRef<TCollectionLink> aLink, THostKey aKey, THostKey aLayer, bool aNew);
  ~THostMapObject() override;

  std::string Id() override { return FId; }
  std::string LayerId() override { return LocalIdText(FLayer); }
  TRef<IKorvanShapes> Shapes() override;
  TRef<IKorvanSemData> SemData() override;
  TRef<IKorvanTopoLinks> TopoLinks() override;

  THostKey Key() const { return FKey; }
  THostKey Layer() const { return FLayer; }
  bool IsNew() const { return FNew; }
  THostDb& Db() { return *FDb; }
  // The object is being written by the store's thread (THostMapObjects::CommitInBackground): whatever
  // reads or changes it waits for that first.
  void SetWriting(bool aWriting) { FWriting = aWriting; }
  void WaitIfWriting() {
    if (FWriting) FDb->SettleBackground();
  }
  // Raises unless the object may still be changed.
  void CheckUsable();
  void MarkDirty();
  void MarkShapesDirty();
  void MarkDeleted() { FDeleted = true; }
  // Leaves the collection, which has forgotten it: the object refuses further changes.
  void Detach() {
    FLink = MakeRef<TCollectionLink>();
    FDirty = false;
  }

  std::vector<TRef<THostShape>>& ShapeList();
  // Drops the shapes without reading the stored ones first.
  void ClearShapes();
  TRef<THostObjectState> State() { return FState; }
  THostSemData& SemRecords();
  TRef<THostTextPool> TextPool() const { return FLink->Pool; }
  // The topology links (read on first use); changes through LinksChanged.
  std::vector<std::string>& LinkList();
  void LinksChanged();

  // Writes the object within the collection's transaction.
  void WriteChanges(TSqliteDb& aSql, THostWriteScratch& aScratch, THostLayerWrites& aWrites);
  void CommitDone();
  // Gives back the room kept for more semantic records and vertices while the object waits for its
  // commit.
  void Trim();

private:
  // Whether the shapes are exactly those stored (an update that wrote them again unchanged).
  bool ShapesAsStored(TSqliteDb& aSql, const THostLayerInfo& aLayer, std::string& aContour);
  void LoadShapes();
  void LoadLinks();

  TRef<THostDb> FDb;
  TRef<TCollectionLink> FLink;
  TRef<THostObjectState> FState;
  THostKey FKey;
  THostKey FLayer;
  std::string FId;
  bool FNew;
  bool FWriting = false;
  bool FDirty = false;
  bool FDeleted = false;
  bool FShapesLoaded;
  bool FShapesDirty = false;
  std::vector<TRef<THostShape>> FShapes;
  bool FLinksLoaded;
  bool FLinksDirty = false;
  std::vector<std::string> FLinks;
  std::unique_ptr<THostSemData> FSemData;
};

class THostMapObjects : public TRefObject, public IKorvanMapObjects {
public:
  explicit THostMapObjects(TRef<THostDb> aDb);
  ~THostMapObjects() override;

  TRef<IKorvanMapObject> AddObject(const std::string& aLayerId) override;
  bool ObjectExists(const std::string& anId) override;
  TRef<IKorvanMapObject> GetObject(const std::string& anId) override;
  void DeleteObject(const std::string& anId) override;
  void Commit() override;
  void CommitInBackground() override;
  void Cancel() override;
  void CancelObject(const std::string& anId) override;
  TRef<IKorvanObjectRights> ObjectRights(const std::string& anId) override;
  // The stand-in keeps no undo; the flag is only remembered.
  TKorvanBool UndoFlag() override { return FUndoFlag; }
  void SetUndoFlag(TKorvanBool aValue) override { FUndoFlag = aValue; }
  TRef<IKorvanMapObject> AddObjectWithId(const std::string& aLayerId, const std::string& anId) override;
  TRef<IKorvanMapObjectsQuery> QueryByLayer(const std::string& aLayerId) override;
  TRef<IKorvanMapObjectsQuery> QueryByStyle(const std::string& aStyleId, int32_t aOptions) override;

  void AddPending(THostMapObject* anObject);
  void Forget(THostMapObject* anObject);

private:
  // What one commit writes.
  struct TWrites {
    std::vector<TRef<THostMapObject>> Objects;
    std::unordered_map<THostKey, THostKey> Deleted;
  };
  // Writes them in one transaction, on whichever thread has the connection.
  void Write(const TWrites& aWrites, THostWriteScratch& aScratch);
  // The layer of a stored object, 0 when there is none.
  THostKey StoredLayer(THostKey aKey);
  void DeleteStored(THostKey aKey, THostKey aLayer, THostLayerWrites& aWrites);
  void Detach();
  TRef<IKorvanMapObject> NewObject(THostKey aLayer, THostKey aKey);

  TRef<THostDb> FDb;
  TRef<TCollectionLink> FLink;
  std::unordered_map<THostKey, THostMapObject*> FLive;
  std::vector<TRef<THostMapObject>> FPending;
  std::unordered_map<THostKey, THostKey> FDeleted; // stored objects to delete, with their layers
  THostWriteScratch FScratch;                      // reused by Commit
  TKorvanBool FUndoFlag = KorvanFalse;
};
