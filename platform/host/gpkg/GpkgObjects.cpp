#include "platform/host/gpkg/GpkgObjects.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgIndexWrites.h"
#include "platform/host/model/HostDb.h"
#include "platform/host/model/HostStoreTables.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/ole/LocalIds.h"

namespace {

const char* const SrsIdKey = "gpkg_srs_id";

// Geometries up to this size are read with their rows; larger ones in pieces.
constexpr int64_t kWholeGeometryBytes = int64_t(1) << 20;

// Reads stored geometries through an open blob, in pieces: a query would load a geometry of millions of
// vertices whole. A row SQLite cannot open so (a value that is no blob or text) is read through a query.
class TStoredGeometries {
public:
  TStoredGeometries(TSqliteDb& aSql, std::string aTable) : FSql(aSql), FTable(std::move(aTable)) {}
  ~TStoredGeometries() { Close(); }
  TStoredGeometries(const TStoredGeometries&) = delete;
  TStoredGeometries& operator=(const TStoredGeometries&) = delete;

  // What the geometry of the object gives (no place where it has none); False when the table has no row
  // of the fid.
  bool Box(int64_t aFid, TGpkgBlobBox& aKind, THostBounds& aBox) {
    const bool opened = FBlob ? sqlite3_blob_reopen(FBlob, aFid) == SQLITE_OK
                              : sqlite3_blob_open(FSql.Handle(), "main", FTable.c_str(), "geom", aFid, 0,
                                                  &FBlob) == SQLITE_OK;
    if (opened) {
      const TGpkgBlobRead read = [this](size_t anOffset, void* aBuffer, size_t aSize) {
        return sqlite3_blob_read(FBlob, aBuffer, static_cast<int>(aSize), static_cast<int>(anOffset)) ==
               SQLITE_OK;
      };
      aKind = GpkgBlobBox(static_cast<size_t>(sqlite3_blob_bytes(FBlob)), read, aBox);
      return true;
    }
    // A handle that failed to move is of no further use.
    Close();
    TSqliteStatement& st = FSql.Cached("SELECT geom FROM " + QuoteStoreName(FTable) + " WHERE fid = ?");
    TStatementReset reset(st);
    st.BindInt64(1, aFid);
    if (!st.Step()) return false;
    aBox = THostBounds();
    if (st.ColumnIsNull(0)) {
      aKind = gbEmpty;
      return true;
    }
    const std::string_view blob = st.ColumnBlob(0);
    aKind = GpkgBlobBox(blob.data(), blob.size(), aBox);
    return true;
  }

private:
  void Close() {
    sqlite3_blob_close(FBlob);
    FBlob = nullptr;
  }

  TSqliteDb& FSql;
  std::string FTable;
  sqlite3_blob* FBlob = nullptr;
};

// Each object of the table in the order of fids, with what its geometry gives (no place where it has
// none), until aVisit answers False.
void ForEachObjectBox(
    TSqliteDb& aSql, const std::string& aTable,
    const std::function<bool(int64_t aFid, TGpkgBlobBox aKind, const THostBounds& aBox)>& aVisit) {
  TSqliteStatement& rows =
      aSql.Cached("SELECT fid, length(geom), CASE WHEN length(geom) <= ?1 THEN geom END FROM " +
                  QuoteStoreName(aTable) + " ORDER BY fid");
  TStatementReset reset(rows);
  rows.BindInt64(1, kWholeGeometryBytes);
  TStoredGeometries large(aSql, aTable);
  while (rows.Step()) {
    const int64_t fid = rows.ColumnInt64(0);
    TGpkgBlobBox kind;
    THostBounds box;
    if (rows.ColumnIsNull(1)) {
      kind = gbEmpty;
    } else if (rows.ColumnIsNull(2)) {
      if (!large.Box(fid, kind, box)) continue;
    } else {
      const std::string_view blob = rows.ColumnBlob(2);
      kind = GpkgBlobBox(blob.data(), blob.size(), box);
    }
    if (!aVisit(fid, kind, box)) return;
  }
}

// A digest of an index entry: its id and the bits of its box, mixed (the finalizer of SplitMix64) so that
// sums of digests of different entries differ but by chance.
uint64_t EntryDigest(int64_t anId, const std::array<float, 4>& aBox) {
  const auto mix = [](uint64_t aValue) {
    aValue = (aValue ^ (aValue >> 30)) * 0xBF58476D1CE4E5B9ull;
    aValue = (aValue ^ (aValue >> 27)) * 0x94D049BB133111EBull;
    return aValue ^ (aValue >> 31);
  };
  uint64_t digest = mix(static_cast<uint64_t>(anId) + 0x9E3779B97F4A7C15ull);
  for (const float side : aBox) {
    uint32_t bits;
    std::memcpy(&bits, &side, sizeof bits);
    digest = mix(digest + bits + 0x9E3779B97F4A7C15ull);
  }
  return digest;
}

// The warning of aCount objects of the table whose geometries cannot be read, aFirst the least of their ids.
std::string UnreadableText(const std::string& aTable, const std::string& aView, size_t aCount,
                           const std::vector<THostKey>& aFirst) {
  if (aCount == 1)
    return Format("Геометрия объекта %s в таблице \"%s\" не читается как геометрия GeoPackage: объект не учтён в "
                  "охвате и пространственном индексе \"%s\"",
                  {LocalIdText(aFirst.front()), aTable, aView});
  std::string ids;
  for (const THostKey key : aFirst)
    ids += (ids.empty() ? "" : ", ") + LocalIdText(key);
  const std::string tail = " не читаются как геометрия GeoPackage%s: объекты не учтены в охвате и "
                           "пространственном индексе \"%s\"";
  if (aCount == aFirst.size())
    return Format("Геометрии объектов %s в таблице \"%s\"" + tail, {ids, aTable, "", aView});
  // The genitive after a number: "объекта" after 21, 101, ..., "объектов" after the others.
  const char* const objects = aCount % 10 == 1 && aCount % 100 != 11 ? "объекта" : "объектов";
  return Format("Геометрии %d %s в таблице \"%s\"" + tail,
                {static_cast<int64_t>(aCount), objects, aTable, " (первые: " + ids + ")", aView});
}

// The object whose geometry another program made unreadable is left out of the view's extent and index;
// the store's warnings name each table once, however many of its objects it meets.
void WarnUnreadable(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable, int64_t aFid) {
  const std::string table = GpkgObjectTable(aFeatureTable);
  aDb.AddObjectWarning(table + '\n' + aView, static_cast<THostKey>(aFid),
                       [table, aView](size_t aCount, const std::vector<THostKey>& aFirst) {
                         return UnreadableText(table, aView, aCount, aFirst);
                       });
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

// The tables SQLite's R*Tree module keeps an index's tree in, by the ends of their names.
const char* const IndexShadowTables[] = {"_node", "_rowid", "_parent"};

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

TGpkgObjectTableForm GpkgObjectTableForm(TSqliteDb& aSql, const std::string& aFeatureTable) {
  // A key of a table of row ids other than its row id (INT PRIMARY KEY, a table WITHOUT ROWID) has an
  // index of its own.
  TSqliteStatement& st = aSql.Cached(
      "SELECT m.type = 'table', (SELECT count(*) FROM pragma_table_info(m.name)), (SELECT count(*) FROM "
      "pragma_table_info(m.name) WHERE name = 'fid' COLLATE NOCASE AND upper(type) = 'INTEGER' AND pk = 1), "
      "(SELECT max(\"notnull\") FROM pragma_table_info(m.name) WHERE name = 'geom' COLLATE NOCASE AND "
      "upper(type) = 'GEOMETRY' AND pk = 0), (SELECT count(*) FROM pragma_index_list(m.name) WHERE origin = "
      "'pk') FROM sqlite_master AS m WHERE m.name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, GpkgObjectTable(aFeatureTable));
  if (!st.Step()) return gofMissing;
  if (st.ColumnInt64(0) == 0 || st.ColumnInt64(1) != 2 || st.ColumnInt64(2) != 1 || st.ColumnIsNull(3) ||
      st.ColumnInt64(4) != 0)
    return gofOther;
  return st.ColumnInt64(3) == 0 ? gofStore : gofOlder;
}

void MakeGpkgObjectTable(TSqliteDb& aSql, THostKey aLayer, const std::string& aFeatureTable, int32_t aSrsId) {
  MakeStoreTable(aSql, GpkgObjectTable(aFeatureTable), "(fid INTEGER PRIMARY KEY NOT NULL, geom GEOMETRY)");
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
    if (TryParseLocalId(object, key) && key != 0) {
      insert.Reset();
      insert.BindInt64(1, static_cast<int64_t>(key));
      if (EncodeGpkgObjectGeometry(shapeRefs, aSrsId, blob, scratch, bounds))
        insert.BindBlob(2, blob.data(), blob.size());
      else
        insert.BindNull(2);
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
  // The layer's objects without shapes.
  TSqliteStatement& bare = aSql.Cached("INSERT INTO " + table + " (fid) SELECT id FROM korvan_objects AS k WHERE "
                                       "layer_id = ? AND NOT EXISTS (SELECT 1 FROM " + table + " WHERE fid = k.id)");
  bare.BindInt64(1, static_cast<int64_t>(aLayer));
  bare.Execute();
}

bool GpkgObjectBox(TSqliteDb& aSql, const std::string& aFeatureTable, int64_t aFid, TGpkgBlobBox& aKind,
                   THostBounds& aBox) {
  const std::string table = GpkgObjectTable(aFeatureTable);
  aBox = THostBounds();
  {
    TSqliteStatement& row = aSql.Cached("SELECT length(geom), CASE WHEN length(geom) <= ?2 THEN geom END FROM " +
                                        QuoteStoreName(table) + " WHERE fid = ?1");
    TStatementReset reset(row);
    row.BindInt64(1, aFid);
    row.BindInt64(2, kWholeGeometryBytes);
    if (!row.Step()) return false;
    if (row.ColumnIsNull(0)) {
      aKind = gbEmpty;
      return true;
    }
    if (!row.ColumnIsNull(1)) {
      const std::string_view blob = row.ColumnBlob(1);
      aKind = GpkgBlobBox(blob.data(), blob.size(), aBox);
      return true;
    }
  }
  TStoredGeometries large(aSql, table);
  return large.Box(aFid, aKind, aBox);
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

std::vector<std::string> GpkgViewIndexNames(const std::string& aView) {
  const std::string index = GpkgViewIndex(aView);
  std::vector<std::string> names = {index};
  for (const char* shadow : IndexShadowTables)
    names.push_back(index + shadow);
  for (const auto& trigger : IndexTriggers)
    names.push_back(index + trigger.first);
  return names;
}

void MakeGpkgViewIndex(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable,
                       const std::string& aFormer, std::unordered_set<int64_t>* aPlaceless) {
  TSqliteDb& sql = aDb.Sql();
  if (!aFormer.empty()) DropGpkgViewIndex(sql, aFormer);
  DropGpkgViewIndex(sql, aView);
  const std::string index = QuoteStoreName(GpkgViewIndex(aView));
  const std::string objects = QuoteStoreName(GpkgObjectTable(aFeatureTable));
  sql.Exec("CREATE VIRTUAL TABLE " + index + " USING rtree(id, minx, maxx, miny, maxy)");
  {
    TGpkgIndexWrites entries(sql, GpkgViewIndex(aView));
    ForEachObjectBox(sql, GpkgObjectTable(aFeatureTable),
                     [&](int64_t aFid, TGpkgBlobBox aKind, const THostBounds& aBox) {
                       if (aKind == gbBox) entries.Add(aFid, aBox);
                       if (aKind == gbUnreadable) WarnUnreadable(aDb, aView, aFeatureTable, aFid);
                       if (aKind != gbBox && aPlaceless) aPlaceless->insert(aFid);
                       return true;
                     });
    entries.Write();
  }
  for (const auto& [end, body] : IndexTriggers)
    sql.Exec("CREATE TRIGGER " + QuoteStoreName(GpkgViewIndex(aView) + end) + " " +
             Filled(body, index, objects));
  TSqliteStatement& registration = sql.Cached(
      "INSERT OR REPLACE INTO gpkg_extensions (table_name, column_name, extension_name, definition, "
      "scope) VALUES (?, 'geom', 'gpkg_rtree_index', "
      "'http://www.geopackage.org/spec120/#extension_rtree', 'write-only')");
  registration.BindText(1, aView);
  registration.Execute();
}

namespace {

// SQLite's check of the index's tree (rtreecheck) passes; not when it raises (a root it cannot read).
bool IndexTreeSound(TSqliteDb& aSql, const std::string& anIndex) {
  try {
    TSqliteStatement& check = aSql.Cached("SELECT rtreecheck(?)");
    TStatementReset reset(check);
    check.BindText(1, anIndex);
    return check.Step() && check.ColumnText(0) == "ok";
  } catch (const EKorvanHostError&) {
    return false;
  }
}

THostBounds ExtentThroughIndex(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable) {
  TSqliteDb& sql = aDb.Sql();
  const std::string index = QuoteStoreName(GpkgViewIndex(aView));
  THostBounds bounds;
  {
    TSqliteStatement& st = sql.Cached("SELECT min(minx), max(maxx), min(miny), max(maxy) FROM " + index);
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
  TStoredGeometries geometries(sql, GpkgObjectTable(aFeatureTable));
  for (int pass = 0; pass < 2; ++pass) {
    std::set<int64_t> edges;
    const std::pair<const char*, double> sides[] = {
        {"minx <= ?", bounds.X1}, {"maxx >= ?", bounds.X2}, {"miny <= ?", bounds.Y1}, {"maxy >= ?", bounds.Y2}};
    for (const auto& [condition, value] : sides) {
      TSqliteStatement& st = sql.Cached("SELECT id FROM " + index + " WHERE " + condition);
      TStatementReset reset(st);
      st.BindDouble(1, value);
      while (st.Step())
        edges.insert(st.ColumnInt64(0));
    }
    THostBounds exact;
    for (int64_t id : edges) {
      TGpkgBlobBox kind;
      THostBounds object;
      if (!geometries.Box(id, kind, object)) continue;
      if (kind == gbBox) exact.Include(object);
      if (kind == gbUnreadable) WarnUnreadable(aDb, aView, aFeatureTable, id);
    }
    if (exact.IsEmpty()) return exact;
    bounds = exact;
  }
  return bounds;
}

} // namespace

bool GpkgViewIndexHoldsObjects(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable,
                               std::unordered_set<int64_t>* aPlaceless) {
  TSqliteDb& sql = aDb.Sql();
  const std::string index = GpkgViewIndex(aView);
  if (!GpkgIndexOfStoreKind(sql, index)) return false;
  try {
    if (!IndexTreeSound(sql, index)) return false;
    // The entries against the objects, each as a digest of its id and its box as the index keeps it: the
    // sums of the digests and the counts agree when the index holds each object's entry and no other.
    uint64_t entries = 0, entrySum = 0, objects = 0, objectSum = 0;
    ForEachGpkgIndexEntry(sql, index, [&](int64_t anId, const std::array<float, 4>& aBox) {
      ++entries;
      entrySum += EntryDigest(anId, aBox);
    });
    ForEachObjectBox(
        sql, GpkgObjectTable(aFeatureTable), [&](int64_t aFid, TGpkgBlobBox aKind, const THostBounds& aBox) {
          if (aKind == gbUnreadable) WarnUnreadable(aDb, aView, aFeatureTable, aFid);
          // An object of no place has no entry.
          if (aKind != gbBox) {
            if (aPlaceless) aPlaceless->insert(aFid);
            return true;
          }
          const THostBounds kept = GpkgIndexBox(aBox);
          ++objects;
          objectSum += EntryDigest(aFid, {float(kept.X1), float(kept.X2), float(kept.Y1), float(kept.Y2)});
          return true;
        });
    return entries == objects && entrySum == objectSum;
  } catch (const EKorvanHostError&) {
    // A table of the index missing or made another way: what making it again meets names it.
    return false;
  }
}

size_t MatchGpkgObjectRows(THostDb& aDb, THostKey aLayer, const std::string& aView, const std::string& aFeatureTable,
                           std::unordered_set<int64_t>& aFids) {
  TSqliteDb& sql = aDb.Sql();
  const std::string table = GpkgObjectTable(aFeatureTable);
  // Both in the order of ids, which is how SQLite keeps each table: one pass over each, which costs less
  // than counting both did (28 against 67 million instructions at 20,000 objects).
  std::vector<int64_t> strays;
  {
    TSqliteStatement& objects = sql.Cached("SELECT id FROM korvan_objects WHERE layer_id = ? ORDER BY id");
    TSqliteStatement& rows = sql.Cached("SELECT fid FROM " + QuoteStoreName(table) + " ORDER BY fid");
    TStatementReset objectsReset(objects), rowsReset(rows);
    objects.BindInt64(1, static_cast<int64_t>(aLayer));
    bool object = objects.Step(), row = rows.Step();
    while (object || row) {
      const int64_t id = object ? objects.ColumnInt64(0) : 0, fid = row ? rows.ColumnInt64(0) : 0;
      if (row && (!object || fid < id)) {
        strays.push_back(fid);
        row = rows.Step();
      } else if (!row || id < fid) {
        aFids.insert(id);
        object = objects.Step();
      } else {
        object = objects.Step();
        row = rows.Step();
      }
    }
  }
  if (strays.empty()) return 0;
  for (const int64_t fid : strays) {
    TSqliteStatement& drop = sql.Cached("DELETE FROM " + QuoteStoreName(table) + " WHERE fid = ?");
    drop.BindInt64(1, fid);
    drop.Execute();
  }
  std::string layer;
  {
    TSqliteStatement& name = sql.Cached("SELECT name FROM korvan_layers WHERE id = ?");
    TStatementReset reset(name);
    name.BindInt64(1, static_cast<int64_t>(aLayer));
    if (name.Step()) layer = name.ColumnText(0);
  }
  aDb.AddWarning(Format("Из таблицы \"%s\" удалено строк объектов, которых нет в слое \"%s\": %d; вид \"%s\" "
                        "показывает только объекты слоя",
                        {table, layer, static_cast<int64_t>(strays.size()), aView}));
  return strays.size();
}

void DropGpkgViewIndex(TSqliteDb& aSql, const std::string& aView) {
  const std::string index = GpkgViewIndex(aView);
  for (const auto& trigger : IndexTriggers)
    aSql.Exec("DROP TRIGGER IF EXISTS " + QuoteStoreName(index + trigger.first));
  try {
    aSql.Exec("DROP TABLE IF EXISTS " + QuoteStoreName(index));
  } catch (const EKorvanHostError&) {
    // SQLite drops the index through its module, which refuses to open a tree whose root another program
    // cut short. The index is made again from the objects: its tables are dropped as tables when they are.
    std::vector<std::string> shadows;
    for (const char* shadow : IndexShadowTables)
      shadows.push_back(index + shadow);
    if (!std::all_of(shadows.begin(), shadows.end(), [&](const std::string& aTable) { return TableExists(aSql, aTable); }) ||
        !DropUnopenedVirtualTable(aSql, index, shadows))
      throw;
  }
  TSqliteStatement& registration =
      aSql.Cached("DELETE FROM gpkg_extensions WHERE table_name = ? AND extension_name = 'gpkg_rtree_index'");
  registration.BindText(1, aView);
  registration.Execute();
}

THostBounds GpkgObjectsExtent(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable) {
  try {
    return ExtentThroughIndex(aDb, aView, aFeatureTable);
  } catch (const EKorvanHostError&) {
    // SQLite's module refuses to read an index whose tree another program damaged (its root cut short, a
    // depth beyond the module's bound), which the first commit to the layer would find and make again: it
    // is made again here, where the view is made again before that commit.
    if (IndexTreeSound(aDb.Sql(), GpkgViewIndex(aView))) throw;
  }
  MakeGpkgViewIndex(aDb, aView, aFeatureTable, "");
  return ExtentThroughIndex(aDb, aView, aFeatureTable);
}
