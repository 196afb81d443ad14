#include "platform/host/gpkg/GpkgPublication.h"

#include "platform/host/gpkg/GpkgContents.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgSpatialRefSys.h"
#include "platform/host/model/HostDb.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"

namespace {

// Takes the rows of an object's shapes out of the feature table's spatial index.
void RemoveFromSpatialIndex(TSqliteDb& aSql, const std::string& anIndex, const std::string& aTable,
                            const std::string& anObjectId) {
  TSqliteStatement& st = aSql.Cached("DELETE FROM " + anIndex + " WHERE id IN (SELECT fid FROM " + aTable +
                                     " WHERE object_id = ?)");
  st.BindText(1, anObjectId);
  st.Execute();
}

// What a commit wrote of the shapes of one layer: their bounds, and their kinds (GpkgGeometryKind or-ed);
// and the feature table's spatial index that another program made (GpkgSpatialIndexOf), looked up once.
class TGpkgShapeWrites : public TRefObject, public IHostShapeWrites {
public:
  TGpkgShapeWrites(THostDb& aDb, THostKey aLayer, const std::string& aTable)
      : FDb(aDb), FLayer(aLayer), FTable(aTable), FSrsId(TableSrsId(aDb.Sql(), aTable)) {}

  void Removing(const std::string& anObjectId) override {
    const std::string& index = SpatialIndex();
    if (!index.empty()) RemoveFromSpatialIndex(FDb.Sql(), index, QuoteStoreName(FTable), anObjectId);
  }

  bool Geometry(const THostPartRefs& aParts, std::string& aBlob) override {
    if (!EncodeGpkgGeometry(aParts, FSrsId, aBlob, &FLast)) return false;
    FBounds.Include(FLast);
    FKinds |= GpkgGeometryKind(aBlob);
    return true;
  }

  void Added() override {
    const std::string& index = SpatialIndex();
    if (index.empty()) return;
    // As the index's own triggers would: the row's envelope, the one its blob holds.
    TSqliteDb& sql = FDb.Sql();
    TSqliteStatement& entry = sql.Cached("INSERT OR REPLACE INTO " + index + " VALUES (?, ?, ?, ?, ?)");
    entry.BindInt64(1, sql.LastInsertRowId());
    entry.BindDouble(2, FLast.X1);
    entry.BindDouble(3, FLast.X2);
    entry.BindDouble(4, FLast.Y1);
    entry.BindDouble(5, FLast.Y2);
    entry.Execute();
  }

  void Done() override {
    if (FBounds.IsEmpty()) return;
    TSqliteStatement& st = FDb.Sql().Cached(
        "UPDATE gpkg_contents SET min_x = min(coalesce(min_x, ?1), ?1), min_y = min(coalesce(min_y, ?2), ?2), "
        "max_x = max(coalesce(max_x, ?3), ?3), max_y = max(coalesce(max_y, ?4), ?4), "
        "last_change = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE table_name = ?5");
    st.BindDouble(1, FBounds.X1);
    st.BindDouble(2, FBounds.Y1);
    st.BindDouble(3, FBounds.X2);
    st.BindDouble(4, FBounds.Y2);
    st.BindText(5, FTable);
    st.Execute();
    GpkgShapesWritten(FDb, FLayer, FKinds);
  }

private:
  // The coordinate system the feature table is declared in; -1 when it has no geometry column row.
  static int32_t TableSrsId(TSqliteDb& aSql, const std::string& aTable) {
    TSqliteStatement& st = aSql.Cached("SELECT srs_id FROM gpkg_geometry_columns WHERE table_name = ?");
    TStatementReset reset(st);
    st.BindText(1, aTable);
    return st.Step() && !st.ColumnIsNull(0) ? static_cast<int32_t>(st.ColumnInt64(0)) : -1;
  }

  // The quoted name of that index, empty when there is none.
  const std::string& SpatialIndex() {
    if (!FIndexKnown) {
      const std::string name = GpkgSpatialIndexOf(FDb.Sql(), FTable);
      FIndex = name.empty() ? name : QuoteStoreName(name);
      FIndexKnown = true;
    }
    return FIndex;
  }

  THostDb& FDb;
  THostKey FLayer;
  std::string FTable;
  int32_t FSrsId;
  THostBounds FBounds;
  // The envelope of the shape whose geometry was made last.
  THostBounds FLast;
  uint32_t FKinds = 0;
  bool FIndexKnown = false;
  std::string FIndex;
};

class TGpkgPublication : public TRefObject, public IHostModelListener {
public:
  void LayerAdded(THostDb& aDb, THostKey aLayer, const std::string& aTable, const std::string& aName) override {
    RegisterGpkgFeatureTable(aDb.Sql(), aTable, aName + " (" + LocalIdText(aLayer) + ")", aName,
                             DeclaredGpkgSrsId(aDb.Sql()));
  }

  void LayerRenamed(THostDb& aDb, THostKey aLayer, const std::string& aTable, const std::string& aName) override {
    TSqliteStatement& st = aDb.Sql().Cached(
        "UPDATE gpkg_contents SET identifier = ?, description = ?, "
        "last_change = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE table_name = ?");
    st.BindText(1, aName + " (" + LocalIdText(aLayer) + ")");
    st.BindText(2, aName);
    st.BindText(3, aTable);
    st.Execute();
  }

  void LayerChanged(THostDb& aDb, THostKey aLayer) override { UpdateGpkgLayerView(aDb, aLayer); }

  void MapChanged(THostDb& aDb, THostKey aMap) override { UpdateGpkgMapViews(aDb, aMap); }

  void LayerRemoving(THostDb& aDb, THostKey aLayer, const std::string& aTable) override {
    UnregisterGpkgLayer(aDb, aLayer, aTable);
    if (const std::string index = GpkgSpatialIndexOf(aDb.Sql(), aTable); !index.empty())
      aDb.Sql().Exec("DROP TABLE " + QuoteStoreName(index));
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
