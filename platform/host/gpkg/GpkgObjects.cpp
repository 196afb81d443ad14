#include "platform/host/gpkg/GpkgObjects.h"

#include <sqlite3.h>

#include <set>
#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgIndexWrites.h"
#include "platform/host/model/HostStoreTables.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/ole/LocalIds.h"

namespace {

const char* const SrsIdKey = "gpkg_srs_id";

// The envelope in the head of a stored object's geometry, read through an open blob: a query would
// load the geometry whole, tens of megabytes for an object of millions of vertices. False where the
// row cannot be opened so or holds no envelope.
bool StoredEnvelope(TSqliteDb& aSql, const std::string& aTable, int64_t anId, THostBounds& aBounds) {
  sqlite3_blob* blob = nullptr;
  const bool opened = sqlite3_blob_open(aSql.Handle(), "main", aTable.c_str(), "geom", anId, 0, &blob) == SQLITE_OK;
  unsigned char head[GpkgEnvelopeHeadBytes];
  const bool read = opened && sqlite3_blob_bytes(blob) >= static_cast<int>(sizeof head) &&
                    sqlite3_blob_read(blob, head, sizeof head, 0) == SQLITE_OK;
  sqlite3_blob_close(blob);
  return read && GpkgGeometryEnvelope(head, sizeof head, aBounds);
}

bool TableExists(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step();
}

// The triggers of a view's index, by the ends of their names, and what each does, as GeoPackage's
// spatial index has them: %1$s is the index, %2$s the object table.
const std::pair<const char*, const char*> IndexTriggers[] = {
    {"_insert",
     "AFTER INSERT ON %2$s WHEN (NEW.\"geom\" NOT NULL AND NOT ST_IsEmpty(NEW.\"geom\")) BEGIN INSERT OR REPLACE "
     "INTO %1$s VALUES (NEW.\"fid\", ST_MinX(NEW.\"geom\"), ST_MaxX(NEW.\"geom\"), ST_MinY(NEW.\"geom\"), "
     "ST_MaxY(NEW.\"geom\")); END"},
    {"_update1",
     "AFTER UPDATE OF \"geom\" ON %2$s WHEN OLD.\"fid\" = NEW.\"fid\" AND (NEW.\"geom\" NOTNULL AND NOT "
     "ST_IsEmpty(NEW.\"geom\")) BEGIN INSERT OR REPLACE INTO %1$s VALUES (NEW.\"fid\", ST_MinX(NEW.\"geom\"), "
     "ST_MaxX(NEW.\"geom\"), ST_MinY(NEW.\"geom\"), ST_MaxY(NEW.\"geom\")); END"},
    {"_update2",
     "AFTER UPDATE OF \"geom\" ON %2$s WHEN OLD.\"fid\" = NEW.\"fid\" AND (NEW.\"geom\" ISNULL OR "
     "ST_IsEmpty(NEW.\"geom\")) BEGIN DELETE FROM %1$s WHERE id = OLD.\"fid\"; END"},
    {"_update3",
     "AFTER UPDATE ON %2$s WHEN OLD.\"fid\" != NEW.\"fid\" AND (NEW.\"geom\" NOTNULL AND NOT "
     "ST_IsEmpty(NEW.\"geom\")) BEGIN DELETE FROM %1$s WHERE id = OLD.\"fid\"; INSERT OR REPLACE INTO %1$s VALUES "
     "(NEW.\"fid\", ST_MinX(NEW.\"geom\"), ST_MaxX(NEW.\"geom\"), ST_MinY(NEW.\"geom\"), ST_MaxY(NEW.\"geom\")); END"},
    {"_update4",
     "AFTER UPDATE ON %2$s WHEN OLD.\"fid\" != NEW.\"fid\" AND (NEW.\"geom\" ISNULL OR ST_IsEmpty(NEW.\"geom\")) "
     "BEGIN DELETE FROM %1$s WHERE id IN (OLD.\"fid\", NEW.\"fid\"); END"},
    {"_delete", "AFTER DELETE ON %2$s WHEN OLD.\"geom\" NOT NULL BEGIN DELETE FROM %1$s WHERE id = OLD.\"fid\"; END"},
};

// aText with %1$s and %2$s replaced.
std::string Filled(const char* aText, const std::string& aFirst, const std::string& aSecond) {
  std::string result(aText);
  for (const auto& [mark, value] : {std::pair{std::string("%1$s"), &aFirst}, {std::string("%2$s"), &aSecond}})
    for (size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + value->size()))
      result.replace(at, mark.size(), *value);
  return result;
}

} // namespace

int32_t DeclaredGpkgSrsId(TSqliteDb& aSql) {
  TSqliteStatement& st = aSql.Cached("SELECT CAST(value AS INTEGER) FROM korvan_info WHERE key = ?");
  TStatementReset reset(st);
  st.BindText(1, SrsIdKey);
  return st.Step() ? static_cast<int32_t>(st.ColumnInt64(0)) : -1;
}

void KeepDeclaredGpkgSrsId(TSqliteDb& aSql, int32_t aSrsId) {
  TSqliteStatement& st = aSql.Cached("INSERT OR REPLACE INTO korvan_info (key, value) VALUES (?, ?)");
  st.BindText(1, SrsIdKey);
  st.BindText(2, std::to_string(aSrsId));
  st.Execute();
}

std::string GpkgObjectTable(const std::string& aFeatureTable) { return "korvan_gpkg_" + aFeatureTable; }

bool GpkgObjectTableExists(TSqliteDb& aSql, const std::string& aFeatureTable) {
  return TableExists(aSql, GpkgObjectTable(aFeatureTable));
}

void MakeGpkgObjectTable(TSqliteDb& aSql, const std::string& aFeatureTable, int32_t aSrsId) {
  MakeStoreTable(aSql, GpkgObjectTable(aFeatureTable),
                 "(fid INTEGER PRIMARY KEY NOT NULL, geom GEOMETRY NOT NULL)");
  const std::string table = QuoteStoreName(GpkgObjectTable(aFeatureTable));
  TSqliteStatement& shapes = aSql.Cached("SELECT object_id, contour FROM " + QuoteStoreName(aFeatureTable) +
                                         " ORDER BY object_id, shape_index");
  TSqliteStatement& insert = aSql.Cached("INSERT OR REPLACE INTO " + table + " (fid, geom) VALUES (?, ?)");
  TStatementReset reset(shapes);
  std::string object, blob, scratch;
  std::vector<THostParts> parts;
  const auto flush = [&] {
    uint64_t key;
    std::vector<THostPartRefs> refs;
    for (const THostParts& shape : parts)
      refs.push_back(HostPartRefs(shape));
    std::vector<const THostPartRefs*> shapeRefs;
    for (const THostPartRefs& shape : refs)
      shapeRefs.push_back(&shape);
    THostBounds bounds;
    if (TryParseLocalId(object, key) && key != 0 &&
        EncodeGpkgObjectGeometry(shapeRefs, aSrsId, blob, scratch, bounds)) {
      insert.Reset();
      insert.BindInt64(1, static_cast<int64_t>(key));
      insert.BindBlob(2, blob.data(), blob.size());
      insert.Execute();
    }
    parts.clear();
  };
  while (shapes.Step()) {
    const std::string_view id = shapes.ColumnText(0);
    if (id != object) {
      if (!parts.empty()) flush();
      object = id;
    }
    const std::string_view contour = shapes.ColumnBlob(1);
    parts.push_back(DecodeParts(contour.data(), contour.size()));
  }
  if (!parts.empty()) flush();
}

uint32_t GpkgObjectKinds(TSqliteDb& aSql, const std::string& aFeatureTable) {
  TSqliteStatement& st = aSql.Cached("SELECT geom FROM " + QuoteStoreName(GpkgObjectTable(aFeatureTable)));
  TStatementReset reset(st);
  uint32_t kinds = 0;
  while (st.Step()) {
    const std::string_view blob = st.ColumnBlob(0);
    kinds |= GpkgGeometryKind(blob.data(), blob.size());
  }
  return kinds;
}

void PromoteGpkgObjects(TSqliteDb& aSql, const std::string& aFeatureTable) {
  // The WKB follows the 40 bytes of the header the store writes (little-endian, with an envelope); a
  // multi-geometry of one puts its byte order, type and count before it.
  for (const auto& [single, multi] : {std::pair{"X'03000000'", "X'010600000001000000'"},
                                      {"X'0A000000'", "X'010C00000001000000'"}})
    aSql.Exec("UPDATE " + QuoteStoreName(GpkgObjectTable(aFeatureTable)) +
              " SET geom = CAST(substr(geom, 1, 40) || " + multi +
              " || substr(geom, 41) AS BLOB) WHERE substr(geom, 1, 4) = X'47500003' AND substr(geom, 42, 4) = " +
              single);
}

std::string GpkgViewIndex(const std::string& aView) { return "rtree_" + aView + "_geom"; }

bool GpkgViewIndexExists(TSqliteDb& aSql, const std::string& aView) {
  return TableExists(aSql, GpkgViewIndex(aView));
}

void MakeGpkgViewIndex(TSqliteDb& aSql, const std::string& aView, const std::string& aFeatureTable,
                       const std::string& aFormer) {
  if (!aFormer.empty()) DropGpkgViewIndex(aSql, aFormer);
  DropGpkgViewIndex(aSql, aView);
  const std::string index = QuoteStoreName(GpkgViewIndex(aView));
  const std::string objects = QuoteStoreName(GpkgObjectTable(aFeatureTable));
  aSql.Exec("CREATE VIRTUAL TABLE " + index + " USING rtree(id, minx, maxx, miny, maxy)");
  {
    TGpkgIndexWrites entries(aSql, GpkgViewIndex(aView));
    TSqliteStatement& rows = aSql.Cached("SELECT fid, geom FROM " + objects);
    TStatementReset reset(rows);
    while (rows.Step()) {
      const std::string_view blob = rows.ColumnBlob(1);
      THostBounds bounds;
      if (GpkgGeometryEnvelope(blob.data(), blob.size(), bounds)) entries.Add(rows.ColumnInt64(0), bounds);
    }
    rows.Reset();
    entries.Write();
  }
  for (const auto& [end, body] : IndexTriggers)
    aSql.Exec("CREATE TRIGGER " + QuoteStoreName(GpkgViewIndex(aView) + end) + " " + Filled(body, index, objects));
  TSqliteStatement& registration = aSql.Cached(
      "INSERT OR REPLACE INTO gpkg_extensions (table_name, column_name, extension_name, definition, scope) VALUES "
      "(?, 'geom', 'gpkg_rtree_index', 'http://www.geopackage.org/spec120/#extension_rtree', 'write-only')");
  registration.BindText(1, aView);
  registration.Execute();
}

bool GpkgViewIndexHoldsObjects(TSqliteDb& aSql, const std::string& aView, const std::string& aFeatureTable) {
  const std::string index = GpkgViewIndex(aView);
  if (!GpkgIndexOfStoreKind(aSql, index)) return false;
  try {
    TSqliteStatement& check = aSql.Cached("SELECT rtreecheck(?)");
    TStatementReset reset(check);
    check.BindText(1, index);
    if (!check.Step() || check.ColumnText(0) != "ok") return false;
    return aSql.QueryInt64("SELECT count(*) FROM " + QuoteStoreName(index + "_rowid"), -1) ==
           aSql.QueryInt64("SELECT count(*) FROM " + QuoteStoreName(GpkgObjectTable(aFeatureTable)), -1);
  } catch (const EKorvanHostError&) {
    // A table of the index missing or made another way: what making it again meets names it.
    return false;
  }
}

void DropGpkgViewIndex(TSqliteDb& aSql, const std::string& aView) {
  const std::string index = GpkgViewIndex(aView);
  for (const auto& trigger : IndexTriggers)
    aSql.Exec("DROP TRIGGER IF EXISTS " + QuoteStoreName(index + trigger.first));
  aSql.Exec("DROP TABLE IF EXISTS " + QuoteStoreName(index));
  TSqliteStatement& registration =
      aSql.Cached("DELETE FROM gpkg_extensions WHERE table_name = ? AND extension_name = 'gpkg_rtree_index'");
  registration.BindText(1, aView);
  registration.Execute();
}

THostBounds GpkgObjectsExtent(TSqliteDb& aSql, const std::string& aView, const std::string& aFeatureTable) {
  const std::string index = QuoteStoreName(GpkgViewIndex(aView));
  THostBounds bounds;
  {
    TSqliteStatement& st = aSql.Cached("SELECT min(minx), max(maxx), min(miny), max(maxy) FROM " + index);
    TStatementReset reset(st);
    if (!st.Step() || st.ColumnIsNull(0)) return THostBounds();
    bounds.X1 = st.ColumnDouble(0);
    bounds.X2 = st.ColumnDouble(1);
    bounds.Y1 = st.ColumnDouble(2);
    bounds.Y2 = st.ColumnDouble(3);
  }
  // The index's bound of each object lies outside its exact one, by a rounding that differs between
  // objects: the object of the index's outermost bound need not be the outermost exactly. The objects on
  // the index's edges give exact bounds the extent reaches at least; an object that reaches beyond them
  // has its index bound beyond them too, so a second pass over those finds the extent.
  TSqliteStatement& geometry =
      aSql.Cached("SELECT geom FROM " + QuoteStoreName(GpkgObjectTable(aFeatureTable)) + " WHERE fid = ?");
  for (int pass = 0; pass < 2; ++pass) {
    std::set<int64_t> edges;
    const std::pair<const char*, double> sides[] = {
        {"minx <= ?", bounds.X1}, {"maxx >= ?", bounds.X2}, {"miny <= ?", bounds.Y1}, {"maxy >= ?", bounds.Y2}};
    for (const auto& [condition, value] : sides) {
      TSqliteStatement& st = aSql.Cached("SELECT id FROM " + index + " WHERE " + condition);
      TStatementReset reset(st);
      st.BindDouble(1, value);
      while (st.Step())
        edges.insert(st.ColumnInt64(0));
    }
    THostBounds exact;
    for (int64_t id : edges) {
      if (THostBounds object; StoredEnvelope(aSql, GpkgObjectTable(aFeatureTable), id, object)) {
        exact.Include(object);
        continue;
      }
      TStatementReset reset(geometry);
      geometry.BindInt64(1, id);
      THostBounds object;
      if (!geometry.Step()) continue;
      const std::string_view blob = geometry.ColumnBlob(0);
      if (GpkgGeometryEnvelope(blob.data(), blob.size(), object)) exact.Include(object);
    }
    if (exact.IsEmpty()) return exact;
    bounds = exact;
  }
  return bounds;
}
