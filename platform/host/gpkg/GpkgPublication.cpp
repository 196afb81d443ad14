#include "platform/host/gpkg/GpkgPublication.h"

#include "platform/host/gpkg/GpkgContents.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgIndexWrites.h"
#include "platform/host/gpkg/GpkgObjects.h"
#include "platform/host/model/HostDb.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"

#include <optional>

namespace {

// What a commit writes of the objects of one layer: each object's geometry, the view's spatial index, and
// what the view's extent becomes: grown by the bounds written, or computed again where an object that
// goes lay on its edge.
class TGpkgShapeWrites : public TRefObject, public IHostShapeWrites {
public:
  TGpkgShapeWrites(THostDb& aDb, THostKey aLayer, const std::string& aTable)
      : FDb(aDb), FLayer(aLayer), FTable(aTable), FSrsId(DeclaredGpkgSrsId(aDb.Sql())) {
    TSqliteDb& sql = aDb.Sql();
    if (!GpkgObjectTableExists(sql, aTable)) MakeGpkgObjectTable(sql, aTable, FSrsId);
    FObjects = QuoteStoreName(GpkgObjectTable(aTable));
    std::string view;
    if (GpkgLayerView(sql, aLayer, view, FStoredKinds, FExtent)) {
      // Another program may have dropped the index.
      if (!GpkgViewIndexExists(sql, view)) MakeGpkgViewIndex(sql, view, aTable, "");
      FIndex = QuoteStoreName(GpkgViewIndex(view));
      FIndexWrites.emplace(sql, GpkgViewIndex(view));
    }
  }

  void Removing(THostKey anObject) override {
    TSqliteDb& sql = FDb.Sql();
    if (!FIndex.empty()) {
      // Bounds written in this commit are the object's own: they decide, not the index's older ones.
      THostBounds written;
      if (FIndexWrites->Drop(static_cast<int64_t>(anObject), written)) {
        if (OnEdge(written.X1, written.X2, written.Y1, written.Y2)) FRecompute = true;
      } else {
        TSqliteStatement& st = sql.Cached("SELECT minx, maxx, miny, maxy FROM " + FIndex + " WHERE id = ?");
        TStatementReset reset(st);
        st.BindInt64(1, static_cast<int64_t>(anObject));
        // The index's bounds are rounded outward: an object near an edge counts as on it.
        if (st.Step() && OnEdge(st.ColumnDouble(0), st.ColumnDouble(1), st.ColumnDouble(2), st.ColumnDouble(3)))
          FRecompute = true;
      }
      TSqliteStatement& entry = sql.Cached("DELETE FROM " + FIndex + " WHERE id = ?");
      entry.BindInt64(1, static_cast<int64_t>(anObject));
      entry.Execute();
    }
    TSqliteStatement& st = sql.Cached("DELETE FROM " + FObjects + " WHERE fid = ?");
    st.BindInt64(1, static_cast<int64_t>(anObject));
    st.Execute();
  }

  void Written(THostKey anObject, const std::vector<const THostPartRefs*>& aShapes) override {
    THostBounds bounds;
    if (!EncodeGpkgObjectGeometry(aShapes, FSrsId, FBlob, FScratch, bounds)) return;
    FKinds |= GpkgGeometryKind(FBlob);
    if (GpkgTypeWantsMulti(FStoredKinds | FKinds)) PromoteGpkgGeometry(FBlob);
    TSqliteDb& sql = FDb.Sql();
    TSqliteStatement& st = sql.Cached("INSERT OR REPLACE INTO " + FObjects + " (fid, geom) VALUES (?, ?)");
    st.BindInt64(1, static_cast<int64_t>(anObject));
    st.BindBlob(2, FBlob.data(), FBlob.size());
    st.Execute();
    FBounds.Include(bounds);
    if (FIndexWrites) FIndexWrites->Add(static_cast<int64_t>(anObject), bounds);
  }

  void Done() override {
    if (FIndexWrites) FIndexWrites->Write();
    if (FRecompute || !FBounds.IsEmpty() || (FStoredKinds | FKinds) != FStoredKinds)
      GpkgObjectsWritten(FDb, FLayer, FTable, FKinds, FRecompute, FBounds);
  }

private:
  bool OnEdge(double anX1, double anX2, double anY1, double anY2) const {
    return FExtent.IsEmpty() || anX1 <= FExtent.X1 || anX2 >= FExtent.X2 || anY1 <= FExtent.Y1 || anY2 >= FExtent.Y2;
  }

  THostDb& FDb;
  THostKey FLayer;
  std::string FTable;
  int32_t FSrsId;
  // The object table and the view's spatial index, quoted; no index when the layer has no view.
  std::string FObjects, FIndex;
  // The index's entries of the objects written, put in at the end of the commit.
  std::optional<TGpkgIndexWrites> FIndexWrites;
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
  void Opened(THostDb& aDb) override { UpgradeGpkgPublication(aDb); }

  void LayerAdded(THostDb& aDb, THostKey, const std::string& aTable, const std::string&) override {
    AddGpkgLayer(aDb.Sql(), aTable);
  }

  void LayerChanged(THostDb& aDb, THostKey aLayer) override { UpdateGpkgLayerView(aDb, aLayer); }

  void MapChanged(THostDb& aDb, THostKey aMap) override { UpdateGpkgMapViews(aDb, aMap); }

  void LayerRemoving(THostDb& aDb, THostKey aLayer, const std::string& aTable) override {
    RemoveGpkgLayer(aDb, aLayer, aTable);
  }

  void TableChanging(THostDb& aDb, const std::string& aTable) override { DropGpkgViewsOf(aDb, aTable); }

  void TableChanged(THostDb& aDb, const std::string& aTable) override { UpdateGpkgViewsOf(aDb, aTable); }

  TRef<IHostShapeWrites> ShapeWrites(THostDb& aDb, THostKey aLayer, const std::string& aTable) override {
    return MakeRef<TGpkgShapeWrites>(aDb, aLayer, aTable);
  }
};

} // namespace

TRef<IHostModelListener> MakeGpkgPublication() { return MakeRef<TGpkgPublication>(); }

TRef<THostDb> THostDb::Create(const std::string& aFileName) { return Create(aFileName, MakeGpkgPublication()); }

TRef<THostDb> THostDb::Open(const std::string& aFileName) { return Open(aFileName, MakeGpkgPublication()); }

TRef<THostDb> THostDb::OpenForViewing(const std::string& aFileName) {
  return OpenForViewing(aFileName, MakeGpkgPublication());
}
