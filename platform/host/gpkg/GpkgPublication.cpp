#include "platform/host/gpkg/GpkgPublication.h"

#include "platform/host/gpkg/GpkgContents.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgIndexWrites.h"
#include "platform/host/gpkg/GpkgObjects.h"
#include "platform/host/gpkg/GpkgSpatialRefSys.h"
#include "platform/host/model/HostDb.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"

#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// A geometry larger than this is written into its row in pieces of kGeometryPieceBytes.
constexpr size_t kWholeGeometryBytes = size_t(1) << 20;
constexpr size_t kGeometryPieceBytes = size_t(256) << 10;

// When the spatial index of a layer's view was last found holding the layer's objects: the connection's
// data_version, which moves when another connection commits, and the store's generation, which moves
// when the store's transaction is rolled back (a commit of map objects undone alone goes back to the
// index it found). While neither moves only the store writes the index, which keeps it in step; another
// program may have emptied, damaged or replaced it, or added rows of no object to the object table. The
// check deletes those rows and reads every object's geometry: the objects whose geometry then gave no
// box, or that had no row, are kept, the only ones whose geometry may since fail to read back (the store
// writes none that does not); more may be kept than are so.
struct TIndexChecked {
  int64_t DataVersion = -1;
  uint64_t Generation = 0;
  std::unordered_set<int64_t> Placeless;
};
using TIndexChecks = std::unordered_map<THostKey, TIndexChecked>;

// What a commit writes of the objects of one layer: each object's geometry, the view's spatial index, and
// what the view's extent becomes: grown by the bounds written, or computed again where an object that
// goes lay on its edge.
class TGpkgShapeWrites : public TRefObject, public IHostShapeWrites {
public:
  TGpkgShapeWrites(THostDb& aDb, THostKey aLayer, const std::string& aTable, TIndexChecks& aChecks)
      : FDb(aDb), FLayer(aLayer), FTable(aTable), FSrsId(DeclaredGpkgSrsId(aDb.Sql())) {
    TSqliteDb& sql = aDb.Sql();
    // Another program may have dropped the table or put one of another form in its place.
    if (GpkgObjectTableForm(sql, aTable) != gofStore) {
      RemakeGpkgObjectTable(aDb, aLayer, aTable);
      UpdateGpkgLayerView(aDb, aLayer);
    }
    FObjects = QuoteStoreName(GpkgObjectTable(aTable));
    std::string view;
    if (!GpkgLayerView(sql, aLayer, view, FStoredKinds, FExtent)) return;
    // Another program may have dropped the view, or its index, or changed the index.
    if (!GpkgViewExists(sql, view)) {
      UpdateGpkgLayerView(aDb, aLayer);
      if (!GpkgLayerView(sql, aLayer, view, FStoredKinds, FExtent)) return;
    }
    TIndexChecked& checked = aChecks[aLayer];
    const bool indexed = GpkgViewIndexExists(sql, view);
    const int64_t version = indexed ? sql.QueryInt64("PRAGMA data_version", 0) : -1;
    if (!indexed || checked.DataVersion != version || checked.Generation != aDb.Generation()) {
      // Until the check is done, nothing of it holds.
      checked.DataVersion = -1;
      checked.Placeless.clear();
      // Rows of no object go first: an entry of the index that another program gave one is then one the
      // index holds beyond the objects, and the index is made again. The view's extent may have taken them
      // in where the view was made again since.
      std::unordered_set<int64_t> withoutRows;
      if (MatchGpkgObjectRows(aDb, aLayer, view, aTable, withoutRows) != 0) FRecompute = true;
      if (indexed && GpkgViewIndexHoldsObjects(aDb, view, aTable, &checked.Placeless)) {
        checked.DataVersion = version;
        checked.Generation = aDb.Generation();
      } else {
        // Made again from the objects; checked again at the next commit, as undoing this one would bring
        // the old index back.
        checked.Placeless.clear();
        MakeGpkgViewIndex(aDb, view, aTable, "", &checked.Placeless);
      }
      checked.Placeless.insert(withoutRows.begin(), withoutRows.end());
    }
    FPlaceless = &checked.Placeless;
    FIndex = QuoteStoreName(GpkgViewIndex(view));
    FIndexWrites.emplace(sql, GpkgViewIndex(view));
  }

  void Removing(THostKey anObject) override {
    TSqliteDb& sql = FDb.Sql();
    if (!FIndex.empty()) {
      const auto id = static_cast<int64_t>(anObject);
      // Bounds written in this commit are the object's own: they decide, not the index's older ones,
      // which go at the end of the commit.
      THostBounds box;
      if (FIndexWrites->Drop(id, box)) {
        if (OnEdge(box)) FRecompute = true;
        FIndexDeletes.insert(id);
      } else if (!FIndexRemoved.count(id)) {
        TSqliteStatement& st = sql.Cached("SELECT minx, maxx, miny, maxy FROM " + FIndex + " WHERE id = ?");
        TStatementReset reset(st);
        st.BindInt64(1, id);
        if (st.Step()) {
          box.X1 = st.ColumnDouble(0);
          box.X2 = st.ColumnDouble(1);
          box.Y1 = st.ColumnDouble(2);
          box.Y2 = st.ColumnDouble(3);
          FIndexRemoved.emplace(id, box);
        }
      }
    }
    TSqliteStatement& st = sql.Cached("DELETE FROM " + FObjects + " WHERE fid = ?");
    st.BindInt64(1, static_cast<int64_t>(anObject));
    st.Execute();
  }

  void Written(THostKey anObject, const std::vector<const THostPartRefs*>& aShapes) override {
    THostBounds bounds;
    TSqliteDb& sql = FDb.Sql();
    TSqliteStatement& st = sql.Cached("INSERT OR REPLACE INTO " + FObjects + " (fid, geom) VALUES (?, ?)");
    st.BindInt64(1, static_cast<int64_t>(anObject));
    if (!EncodeGpkgObjectGeometry(aShapes, FSrsId, FBlob, FScratch, bounds)) {
      // A feature without geometry, of no place: in neither the index nor the extent.
      st.BindNull(2);
      st.Execute();
      return;
    }
    FKinds |= GpkgGeometryKind(FBlob);
    if (GpkgTypeWantsMulti(FStoredKinds | FKinds)) PromoteGpkgGeometry(FBlob);
    if (FBlob.size() <= kWholeGeometryBytes) {
      st.BindBlobStatic(2, FBlob.data(), FBlob.size());
      st.Execute();
    } else {
      // SQLite would make the row's record from a copy of the geometry: a huge one goes in as zeros,
      // which SQLite writes without holding, and is then written into the row in pieces.
      st.BindZeroBlob(2, FBlob.size());
      st.Execute();
      TSqliteBlob geometry(sql, GpkgObjectTable(FTable), "geom", static_cast<int64_t>(anObject));
      for (size_t at = 0; at < FBlob.size(); at += kGeometryPieceBytes)
        geometry.Append(std::string_view(FBlob).substr(at, kGeometryPieceBytes));
    }
    FBounds.Include(bounds);
    if (!FIndexWrites) return;
    const auto id = static_cast<int64_t>(anObject);
    if (const auto removed = FIndexRemoved.find(id); removed != FIndexRemoved.end()) {
      // Rewritten where it was (an update that changed nothing of its place): its entry stays.
      const THostBounds box = GpkgIndexBox(bounds), old = removed->second;
      FIndexRemoved.erase(removed);
      if (box.X1 == old.X1 && box.X2 == old.X2 && box.Y1 == old.Y1 && box.Y2 == old.Y2) return;
      if (OnEdge(old)) FRecompute = true;
    }
    FIndexWrites->Add(id, bounds);
  }

  bool Kept(THostKey anObject) override {
    if (FPlaceless && !FPlaceless->count(static_cast<int64_t>(anObject))) return true;
    TGpkgBlobBox kind;
    THostBounds box;
    if (!GpkgObjectBox(FDb.Sql(), FTable, static_cast<int64_t>(anObject), kind, box)) return false;
    if (kind != gbEmpty) return kind == gbBox;
    // No geometry: right where the object has no shape.
    TSqliteStatement& st =
        FDb.Sql().Cached("SELECT 1 FROM " + QuoteStoreName(FTable) + " WHERE object_id = ? LIMIT 1");
    TStatementReset reset(st);
    st.BindText(1, LocalIdText(anObject));
    return !st.Step();
  }

  void Done() override {
    if (FIndexWrites) {
      // Entries of objects gone go through the module, before the new ones are written.
      for (const auto& [id, box] : FIndexRemoved) {
        if (OnEdge(box)) FRecompute = true;
        FIndexDeletes.insert(id);
      }
      FIndexRemoved.clear();
      TSqliteDb& sql = FDb.Sql();
      for (int64_t id : FIndexDeletes) {
        TSqliteStatement& entry = sql.Cached("DELETE FROM " + FIndex + " WHERE id = ?");
        entry.BindInt64(1, id);
        entry.Execute();
      }
      FIndexDeletes.clear();
      FIndexWrites->Write();
    }
    if (FRecompute || !FBounds.IsEmpty() || (FStoredKinds | FKinds) != FStoredKinds)
      GpkgObjectsWritten(FDb, FLayer, FTable, FKinds, FRecompute, FBounds);
  }

private:
  // The index's bounds are rounded outward: an object near an edge counts as on it.
  bool OnEdge(const THostBounds& aBox) const {
    return FExtent.IsEmpty() || aBox.X1 <= FExtent.X1 || aBox.X2 >= FExtent.X2 || aBox.Y1 <= FExtent.Y1 ||
           aBox.Y2 >= FExtent.Y2;
  }

  THostDb& FDb;
  THostKey FLayer;
  std::string FTable;
  int32_t FSrsId;
  // The object table and the view's spatial index, quoted; no index when the layer has no view.
  std::string FObjects, FIndex;
  // The objects whose geometry may not read back (TIndexChecked); nil when the layer has no view: any may.
  const std::unordered_set<int64_t>* FPlaceless = nullptr;
  // The index's entries of the objects written, put in at the end of the commit; the entries of objects
  // whose shapes went, by their boxes in the index, unless written again in place; entries to delete.
  std::optional<TGpkgIndexWrites> FIndexWrites;
  std::unordered_map<int64_t, THostBounds> FIndexRemoved;
  std::set<int64_t> FIndexDeletes;
  // What the view declares and its extent before the commit.
  uint32_t FStoredKinds = 0;
  THostBounds FExtent;
  // The kinds and the bounds written, and whether an object on the extent's edge went.
  uint32_t FKinds = 0;
  THostBounds FBounds;
  bool FRecompute = false;
  std::string FBlob, FScratch;
};

class TGpkgPublication : public TRefObject, public IHostModelListener {
public:
  void Opened(THostDb& aDb) override {
    UpgradeGpkgPublication(aDb);
    UpgradeGpkgSrsName(aDb);
  }

  std::vector<std::string> LayerTableNames(const std::string& aTable) override {
    return GpkgLayerTableNames(aTable);
  }

  void LayerAdded(THostDb& aDb, THostKey aLayer, const std::string& aTable, const std::string&) override {
    AddGpkgLayer(aDb.Sql(), aLayer, aTable);
  }

  void LayerChanged(THostDb& aDb, THostKey aLayer) override { UpdateGpkgLayerView(aDb, aLayer); }

  void MapChanged(THostDb& aDb, THostKey aMap) override { UpdateGpkgMapViews(aDb, aMap); }

  void LayerRemoving(THostDb& aDb, THostKey aLayer, const std::string& aTable) override {
    RemoveGpkgLayer(aDb, aLayer, aTable);
    FIndexChecks.erase(aLayer);
  }

  void TableChanging(THostDb& aDb, const std::string& aTable) override { DropGpkgViewsOf(aDb, aTable); }

  void TableChanged(THostDb& aDb, const std::string& aTable) override { UpdateGpkgViewsOf(aDb, aTable); }

  TRef<IHostShapeWrites> ShapeWrites(THostDb& aDb, THostKey aLayer, const std::string& aTable) override {
    return MakeRef<TGpkgShapeWrites>(aDb, aLayer, aTable, FIndexChecks);
  }

private:
  TIndexChecks FIndexChecks;
};

} // namespace

TRef<IHostModelListener> MakeGpkgPublication() { return MakeRef<TGpkgPublication>(); }

TRef<THostDb> THostDb::Create(const std::string& aFileName) {
  TRef<THostDb> db = Create(aFileName, MakeGpkgPublication());
  MakeGpkgViewTables(db->Sql());
  return db;
}

TRef<THostDb> THostDb::Open(const std::string& aFileName) { return Open(aFileName, MakeGpkgPublication()); }

TRef<THostDb> THostDb::OpenForViewing(const std::string& aFileName) {
  return OpenForViewing(aFileName, MakeGpkgPublication());
}
