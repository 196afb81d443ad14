#include "platform/host/gpkg/GpkgContents.h"

#include <cstring>
#include <vector>

#include "platform/host/gpkg/GpkgWkb.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

// The store's own tables for the views, made with the first view: each layer's view with the kinds of
// geometry written to the layer since, and a table of no rows whose typed columns give the date columns
// and the geometry column of a view their declared types (through a branch of the view that selects
// nothing), by which other programs read them as dates, and the geometry as of the type its registration
// names (GDAL's check of a GeoPackage wants the two the same).
const char* const ViewTables[] = {
    "CREATE TABLE IF NOT EXISTS korvan_gpkg_views (layer_id INTEGER PRIMARY KEY, view_name TEXT NOT NULL "
    "UNIQUE, "
    "kinds INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS korvan_gpkg_types (date_value DATE, datetime_value DATETIME)",
};
// The typed columns of geometry, added where a file's table has only those of dates.
const char* const GeometryTypes[] = {"POINT",        "LINESTRING",   "POLYGON",
                                     "MULTIPOLYGON", "CURVEPOLYGON", "MULTISURFACE"};

// Julian day of the day numbers' day 0, 1899-12-30.
const char* const DayZero = "2415018.5";

enum TGeometryKind : uint32_t {
  gkPoint = 1,
  gkLine = 2,
  gkCurve = 4,
  gkCollection = 8,
  gkPolygon = 16,
  gkMultiPolygon = 32,
  gkCurvePolygon = 64,
  gkMultiSurface = 128,
  gkUnknown = 256, // shapes written before the layer had a view
};
constexpr uint32_t Surfaces = gkPolygon | gkMultiPolygon | gkCurvePolygon | gkMultiSurface;

// The narrowest GeoPackage geometry type that covers the kinds.
const char* GeometryTypeName(uint32_t aKinds) {
  if (aKinds != 0 && (aKinds & ~Surfaces) == 0) {
    const bool multi = aKinds & (gkMultiPolygon | gkMultiSurface);
    const bool curved = aKinds & (gkCurvePolygon | gkMultiSurface);
    return curved ? (multi ? "MULTISURFACE" : "CURVEPOLYGON") : (multi ? "MULTIPOLYGON" : "POLYGON");
  }
  if (aKinds == gkPoint) return "POINT";
  if (aKinds == gkLine) return "LINESTRING";
  return "GEOMETRY";
}

bool ViewsKept(TSqliteDb& aSql) {
  return aSql.QueryInt64(
             "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'korvan_gpkg_views'", 0) > 0;
}

// The view a layer has: its name and the kinds of geometry written to the layer; False when none.
bool StoredView(TSqliteDb& aSql, THostKey aLayer, std::string& aName, uint32_t& aKinds) {
  if (!ViewsKept(aSql)) return false;
  TSqliteStatement& st = aSql.Cached("SELECT view_name, kinds FROM korvan_gpkg_views WHERE layer_id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aLayer));
  if (!st.Step()) return false;
  aName = st.ColumnText(0);
  aKinds = static_cast<uint32_t>(st.ColumnInt64(1));
  return true;
}

void Unregister(TSqliteDb& aSql, const std::string& aTable) {
  for (const char* registry : {"gpkg_extensions", "gpkg_geometry_columns", "gpkg_contents"}) {
    TSqliteStatement& st = aSql.Cached(std::string("DELETE FROM ") + registry + " WHERE table_name = ?");
    st.BindText(1, aTable);
    st.Execute();
  }
}

void RegisterCurveExtensions(TSqliteDb& aSql, const std::string& aTable) {
  for (const char* extension : {"gpkg_geom_CIRCULARSTRING", "gpkg_geom_COMPOUNDCURVE",
                                "gpkg_geom_CURVEPOLYGON", "gpkg_geom_MULTISURFACE"}) {
    TSqliteStatement& st = aSql.Cached(
        "INSERT OR IGNORE INTO gpkg_extensions (table_name, column_name, extension_name, definition, scope) "
        "VALUES "
        "(?, 'geom', ?, 'http://www.geopackage.org/spec120/#extension_geometry_types', 'read-write')");
    st.BindText(1, aTable);
    st.BindText(2, extension);
    st.Execute();
  }
}

void RemoveView(TSqliteDb& aSql, THostKey aLayer) {
  std::string name;
  uint32_t kinds;
  if (!StoredView(aSql, aLayer, name, kinds)) return;
  if (IsCheckedTableName(name)) aSql.Exec("DROP VIEW IF EXISTS " + QuoteSqlName(name));
  Unregister(aSql, name);
  TSqliteStatement& st = aSql.Cached("DELETE FROM korvan_gpkg_views WHERE layer_id = ?");
  st.BindInt64(1, static_cast<int64_t>(aLayer));
  st.Execute();
}

// What a layer's view is made of, read from the file, every name checked.
struct TViewSource {
  std::string LayerName, MapName, FeatureTable;
  int64_t SrsId = -1;
  std::string MainTable; // empty when the layer has none
  struct TField {
    std::string Name;
    int32_t TypeCode;
  };
  std::vector<TField> Fields;
};

// The physical table of that name (SQLite's own comparison of names) as the file writes its name; empty
// when there is none.
std::string PhysicalTable(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st =
      aSql.Cached("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step() ? std::string(st.ColumnText(0)) : std::string();
}

// The fields of a database table of one record per object, but its key: False when the table's stored
// structure names no key "ID" or a name that fails the check.
bool ReadFields(TSqliteDb& aSql, const std::string& aTable, std::vector<TViewSource::TField>& aFields) {
  TSqliteStatement& st = aSql.Cached(
      "SELECT name, type_code FROM korvan_db_fields WHERE table_name = ? COLLATE NOCASE ORDER BY position");
  TStatementReset reset(st);
  st.BindText(1, aTable);
  bool key = false;
  aFields.clear();
  while (st.Step()) {
    std::string name(st.ColumnText(0));
    try {
      CheckSqlName(name);
    } catch (const EKorvanHostError&) {
      return false;
    }
    if (SameText(name, "ID"))
      key = true;
    else if (!SameText(name, "SIMID"))
      aFields.push_back({std::move(name), static_cast<int32_t>(st.ColumnInt64(1))});
  }
  return key;
}

bool ReadSource(TSqliteDb& aSql, THostKey aLayer, TViewSource& aSource) {
  {
    TSqliteStatement& st =
        aSql.Cached("SELECT l.name, m.name, l.feature_table, g.srs_id FROM korvan_layers l "
                    "JOIN korvan_maps m ON m.id = l.map_id "
                    "JOIN gpkg_geometry_columns g ON g.table_name = l.feature_table WHERE l.id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aLayer));
    if (!st.Step()) return false;
    aSource.LayerName = st.ColumnText(0);
    aSource.MapName = st.ColumnText(1);
    aSource.FeatureTable = st.ColumnText(2);
    aSource.SrsId = st.ColumnInt64(3);
  }
  if (!IsCheckedTableName(aSource.FeatureTable)) return false;
  std::vector<std::string> tables;
  {
    TSqliteStatement& st = aSql.Cached(
        "SELECT db_table FROM korvan_sem_tables WHERE owner_id = ? AND link_type = 0 ORDER BY id");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aLayer));
    while (st.Step())
      tables.emplace_back(st.ColumnText(0));
  }
  for (const std::string& table : tables) {
    if (!IsCheckedTableName(table)) continue;
    const std::string physical = PhysicalTable(aSql, table);
    if (physical.empty() || !ReadFields(aSql, physical, aSource.Fields)) continue;
    aSource.MainTable = physical;
    return true;
  }
  aSource.Fields.clear();
  return true;
}

// The column of korvan_gpkg_types declared as the geometry type ("POLYGON": "polygon_value").
std::string GeometryTypeColumn(const std::string& aType) {
  std::string column;
  for (char c : aType)
    column += static_cast<char>(c - 'A' + 'a');
  return column + "_value";
}

// That column for the type that covers the kinds; empty for GEOMETRY, the feature table's own type.
std::string TypedGeometryColumn(uint32_t aKinds) {
  const std::string type = GeometryTypeName(aKinds);
  return type == "GEOMETRY" ? std::string() : GeometryTypeColumn(type);
}

// The view's statement after "AS": every shape with its object's record; dates from day numbers to ISO
// text. Where dates are, or the geometry type that covers the kinds is not GEOMETRY, a first branch that
// selects nothing gives each column its declared type.
std::string ViewBody(const TViewSource& aSource, uint32_t aKinds) {
  std::vector<std::string> names = {"fid", "geom", "object_id", "shape_index"};
  const std::string geometry = TypedGeometryColumn(aKinds);
  std::string rows = "SELECT f.\"fid\" AS \"fid\", f.\"geom\" AS \"geom\", f.\"object_id\" AS \"object_id\", "
                     "f.\"shape_index\" AS \"shape_index\"";
  std::string typed = geometry.empty() ? rows
                                       : "SELECT f.\"fid\" AS \"fid\", t." + QuoteStoreName(geometry) +
                                             " AS \"geom\", f.\"object_id\" AS \"object_id\", "
                                             "f.\"shape_index\" AS \"shape_index\"";
  bool dated = false;
  for (const TViewSource::TField& field : aSource.Fields) {
    std::string alias = field.Name;
    const auto taken = [&](const std::string& aName) {
      for (const std::string& name : names)
        if (SameText(name, aName)) return true;
      return false;
    };
    while (taken(alias))
      alias += '_';
    names.push_back(alias);
    const std::string column = "a." + QuoteSqlName(field.Name);
    const std::string as = " AS " + QuoteStoreName(alias);
    if (field.TypeCode == kftDate) {
      dated = true;
      typed += ", t.\"date_value\"" + as;
      rows += ", date(CAST(" + column + " AS INTEGER) + " + DayZero + ")" + as;
    } else if (field.TypeCode == kftDateTime) {
      dated = true;
      typed += ", t.\"datetime_value\"" + as;
      // Before day 0 the fraction of a day number counts forward from its whole day.
      rows += ", strftime('%Y-%m-%dT%H:%M:%f', CAST(" + column + " AS INTEGER) + abs(" + column + " - CAST(" +
              column + " AS INTEGER)) + " + DayZero + ")" + as;
    } else {
      typed += ", " + column + as;
      rows += ", " + column + as;
    }
  }
  const std::string features = " FROM " + QuoteSqlName(aSource.FeatureTable) + " AS f";
  rows += features;
  if (!aSource.MainTable.empty())
    rows += " LEFT JOIN " + QuoteSqlName(aSource.MainTable) + " AS a ON a.\"ID\" = f.\"object_id\"";
  if (!dated && geometry.empty()) return rows;
  const std::string main = aSource.MainTable.empty() ? "" : ", " + QuoteSqlName(aSource.MainTable) + " AS a";
  return typed + features + main + ", korvan_gpkg_types AS t WHERE 0 UNION ALL " + rows;
}

// Adds the typed columns of geometry to a korvan_gpkg_types that has only those of dates.
void AddGeometryTypes(TSqliteDb& aSql) {
  std::vector<std::string> present;
  {
    TSqliteStatement& st = aSql.Cached("SELECT name FROM pragma_table_info('korvan_gpkg_types')");
    TStatementReset reset(st);
    while (st.Step())
      present.emplace_back(st.ColumnText(0));
  }
  for (const char* type : GeometryTypes) {
    const std::string column = GeometryTypeColumn(type);
    bool found = false;
    for (const std::string& name : present)
      found = found || SameText(name, column);
    if (!found) aSql.Exec("ALTER TABLE korvan_gpkg_types ADD COLUMN " + column + " " + type);
  }
}

// A part of a view's name: what names may not hold becomes a blank, blanks run together, at most
// aLength characters.
std::string NamePart(const std::string& aText, size_t aLength) {
  if (!IsValidUtf8(aText)) return {};
  std::string part;
  for (char c : aText) {
    const auto u = static_cast<unsigned char>(c);
    const bool blank = u < 0x20 || u == 0x7F || c == ' ' || std::strchr("[]\"'`;,", c) != nullptr;
    if (!blank)
      part += c;
    else if (!part.empty() && part.back() != ' ')
      part += ' ';
  }
  part = std::string(Utf8Left(part, aLength));
  while (!part.empty() && part.back() == ' ')
    part.pop_back();
  return part;
}

// The map's name and the layer's, so that the layers of many maps can be told apart; short enough to
// stay a valid name when numbered. A name that begins as the database's own tables do ("gpkg" even
// without '_'), or with an ASCII sign other than '_' (a map without a number reads "(№ от )"), gets a '_'
// before it: GDAL makes no GeoPackage layer of such a name, so copying the database with ogr2ogr would
// stop there.
std::string BaseName(const TViewSource& aSource, THostKey aLayer) {
  const std::string map = NamePart(aSource.MapName, 56), layer = NamePart(aSource.LayerName, 56);
  std::string name = map.empty() ? layer : layer.empty() ? map : map + " - " + layer;
  if (name.empty()) name = "Слой " + LocalIdText(aLayer);
  if (std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~", name.front()) != nullptr) return "_" + name;
  for (const char* prefix : {"sqlite_", "gpkg", "rtree_", "korvan_"})
    if (name.size() >= std::strlen(prefix) && SameText(name.substr(0, std::strlen(prefix)), prefix))
      return "_" + name;
  return name;
}

bool NameTaken(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE UNION ALL "
                                     "SELECT 1 FROM gpkg_contents WHERE table_name = ?1 COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step();
}

// The layer's view keeps its name while that is the base name or the base name numbered; otherwise the
// base name, numbered from 2 on when it is taken.
std::string ViewName(TSqliteDb& aSql, const std::string& aBase, const std::string& aCurrent,
                     THostKey aLayer) {
  if (aCurrent == aBase && IsCheckedTableName(aCurrent)) return aCurrent;
  if (IsCheckedTableName(aCurrent) && aCurrent.size() > aBase.size() + 3 &&
      aCurrent.compare(0, aBase.size() + 2, aBase + " (") == 0 && aCurrent.back() == ')' &&
      aCurrent.find_first_not_of("0123456789", aBase.size() + 2) == aCurrent.size() - 1)
    return aCurrent;
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? aBase : aBase + " (" + std::to_string(n) + ")";
    if (IsCheckedTableName(name) && !NameTaken(aSql, name)) return name;
  }
  return "Слой " + LocalIdText(aLayer);
}

// The view's registration is the one it should have.
bool Registered(TSqliteDb& aSql, const std::string& aName, const TViewSource& aSource, uint32_t aKinds) {
  TSqliteStatement& st = aSql.Cached(
      "SELECT 1 FROM gpkg_contents c JOIN gpkg_geometry_columns g ON g.table_name = c.table_name WHERE "
      "c.table_name = ? AND c.data_type = 'features' AND c.srs_id = ?2 AND c.description = ? AND g.srs_id = "
      "?2 AND "
      "g.geometry_type_name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  st.BindInt64(2, aSource.SrsId);
  st.BindText(3, aSource.LayerName);
  st.BindText(4, GeometryTypeName(aKinds));
  return st.Step();
}

std::string ViewStatement(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step() ? std::string(st.ColumnText(0)) : std::string();
}

void Register(TSqliteDb& aSql, THostKey aLayer, const std::string& aName, const TViewSource& aSource,
              uint32_t aKinds) {
  bool identifierFree;
  {
    TSqliteStatement& st =
        aSql.Cached("SELECT 1 FROM gpkg_contents WHERE identifier = ? AND table_name <> ?1");
    TStatementReset reset(st);
    st.BindText(1, aName);
    identifierFree = !st.Step();
  }
  // The extent is the feature table's.
  TSqliteStatement& contents = aSql.Cached(
      "INSERT OR REPLACE INTO gpkg_contents (table_name, data_type, identifier, description, min_x, min_y, "
      "max_x, "
      "max_y, srs_id) SELECT ?1, 'features', ?2, ?3, min_x, min_y, max_x, max_y, ?4 FROM gpkg_contents WHERE "
      "table_name = ?5");
  contents.BindText(1, aName);
  if (identifierFree) contents.BindText(2, aName);
  contents.BindText(3, aSource.LayerName);
  contents.BindInt64(4, aSource.SrsId);
  contents.BindText(5, aSource.FeatureTable);
  contents.Execute();
  TSqliteStatement& columns =
      aSql.Cached("INSERT OR REPLACE INTO gpkg_geometry_columns (table_name, column_name, "
                  "geometry_type_name, srs_id, z, m) VALUES (?, 'geom', ?, ?, 0, 0)");
  columns.BindText(1, aName);
  columns.BindText(2, GeometryTypeName(aKinds));
  columns.BindInt64(3, aSource.SrsId);
  columns.Execute();
  RegisterCurveExtensions(aSql, aName);
  // Feature tables made before the area form lack the extensions of curve polygons.
  RegisterCurveExtensions(aSql, aSource.FeatureTable);
  TSqliteStatement& kept =
      aSql.Cached("INSERT OR REPLACE INTO korvan_gpkg_views (layer_id, view_name, kinds) VALUES (?, ?, ?)");
  kept.BindInt64(1, static_cast<int64_t>(aLayer));
  kept.BindText(2, aName);
  kept.BindInt64(3, aKinds);
  kept.Execute();
}

// The layers that have the table as a semantic table of one record per object.
std::vector<THostKey> LayersReading(TSqliteDb& aSql, const std::string& aTable) {
  std::vector<THostKey> layers;
  TSqliteStatement& st =
      aSql.Cached("SELECT s.owner_id, s.db_table FROM korvan_sem_tables s JOIN korvan_layers l ON "
                  "l.id = s.owner_id WHERE s.link_type = 0 ORDER BY s.owner_id");
  TStatementReset reset(st);
  while (st.Step()) {
    const auto layer = static_cast<THostKey>(st.ColumnInt64(0));
    if (SameText(st.ColumnText(1), aTable) && (layers.empty() || layers.back() != layer))
      layers.push_back(layer);
  }
  return layers;
}

} // namespace

bool IsCheckedTableName(const std::string& aName) {
  try {
    CheckTableName(aName);
    return true;
  } catch (const EKorvanHostError&) {
    return false;
  }
}

void RegisterGpkgFeatureTable(TSqliteDb& aSql, const std::string& aTable, const std::string& anIdentifier,
                              const std::string& aDescription, int32_t aSrsId) {
  TSqliteStatement& contents = aSql.Cached("INSERT INTO gpkg_contents (table_name, data_type, identifier, "
                                           "description, srs_id) VALUES (?, 'features', ?, ?, ?)");
  contents.BindText(1, aTable);
  contents.BindText(2, anIdentifier);
  contents.BindText(3, aDescription);
  contents.BindInt64(4, aSrsId);
  contents.Execute();
  TSqliteStatement& columns =
      aSql.Cached("INSERT INTO gpkg_geometry_columns (table_name, column_name, "
                  "geometry_type_name, srs_id, z, m) VALUES (?, 'geom', 'GEOMETRY', ?, 0, 0)");
  columns.BindText(1, aTable);
  columns.BindInt64(2, aSrsId);
  columns.Execute();
  RegisterCurveExtensions(aSql, aTable);
}

void UnregisterGpkgLayer(THostDb& aDb, THostKey aLayer, const std::string& aTable) {
  RemoveView(aDb.Sql(), aLayer);
  Unregister(aDb.Sql(), aTable);
}

void UpdateGpkgLayerView(THostDb& aDb, THostKey aLayer) {
  TSqliteDb& sql = aDb.Sql();
  TViewSource source;
  if (!ReadSource(sql, aLayer, source)) {
    RemoveView(sql, aLayer);
    return;
  }
  std::string current;
  uint32_t kinds = 0;
  const bool known = StoredView(sql, aLayer, current, kinds);
  if (!known) {
    // Shapes the layer had before its view are of kinds not known.
    const bool shapes =
        sql.QueryInt64("SELECT EXISTS (SELECT 1 FROM " + QuoteSqlName(source.FeatureTable) + ")", 0);
    kinds = shapes ? gkUnknown : 0u;
  }
  const std::string name = ViewName(sql, BaseName(source, aLayer), current, aLayer);
  const std::string statement = "CREATE VIEW " + QuoteSqlName(name) + " AS " + ViewBody(source, kinds);
  if (known && name == current && ViewStatement(sql, name) == statement &&
      Registered(sql, name, source, kinds))
    return;
  if (known) {
    if (IsCheckedTableName(current)) sql.Exec("DROP VIEW IF EXISTS " + QuoteSqlName(current));
    if (name != current) Unregister(sql, current);
  }
  for (const char* table : ViewTables)
    sql.Exec(table);
  AddGeometryTypes(sql);
  sql.Exec(statement);
  Register(sql, aLayer, name, source, kinds);
}

void UpdateGpkgMapViews(THostDb& aDb, THostKey aMap) {
  std::vector<THostKey> layers;
  {
    TSqliteStatement& st = aDb.Sql().Cached("SELECT id FROM korvan_layers WHERE map_id = ? ORDER BY id");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aMap));
    while (st.Step())
      layers.push_back(static_cast<THostKey>(st.ColumnInt64(0)));
  }
  for (THostKey layer : layers)
    UpdateGpkgLayerView(aDb, layer);
}

void UpdateAllGpkgLayerViews(THostDb& aDb) {
  std::vector<THostKey> layers;
  {
    TSqliteStatement& st = aDb.Sql().Cached("SELECT id FROM korvan_layers ORDER BY id");
    TStatementReset reset(st);
    while (st.Step())
      layers.push_back(static_cast<THostKey>(st.ColumnInt64(0)));
  }
  for (THostKey layer : layers)
    UpdateGpkgLayerView(aDb, layer);
}

void DropGpkgViewsOf(THostDb& aDb, const std::string& aTable) {
  TSqliteDb& sql = aDb.Sql();
  if (!ViewsKept(sql)) return;
  for (THostKey layer : LayersReading(sql, aTable)) {
    std::string name;
    uint32_t kinds;
    if (StoredView(sql, layer, name, kinds) && IsCheckedTableName(name))
      sql.Exec("DROP VIEW IF EXISTS " + QuoteSqlName(name));
  }
}

void UpdateGpkgViewsOf(THostDb& aDb, const std::string& aTable) {
  for (THostKey layer : LayersReading(aDb.Sql(), aTable))
    UpdateGpkgLayerView(aDb, layer);
}

std::string GpkgSpatialIndexOf(TSqliteDb& aSql, const std::string& aTable) {
  const std::string name = "rtree_" + aTable + "_geom";
  TSqliteStatement& st = aSql.Cached("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
  TStatementReset reset(st);
  st.BindText(1, name);
  return st.Step() ? name : std::string();
}

uint32_t GpkgGeometryKind(const std::string& aBlob) {
  // The header with its envelope takes 40 bytes, then the byte order.
  if (aBlob.size() < 45) return 0;
  uint32_t type;
  std::memcpy(&type, aBlob.data() + 41, sizeof type);
  switch (type) {
  case wtPoint:
    return gkPoint;
  case wtLineString:
    return gkLine;
  case wtCircularString:
  case wtCompoundCurve:
    return gkCurve;
  case wtPolygon:
    return gkPolygon;
  case wtMultiPolygon:
    return gkMultiPolygon;
  case wtCurvePolygon:
    return gkCurvePolygon;
  case wtMultiSurface:
    return gkMultiSurface;
  case wtGeometryCollection:
    return gkCollection;
  default:
    return gkUnknown;
  }
}

void GpkgShapesWritten(THostDb& aDb, THostKey aLayer, uint32_t aKinds) {
  TSqliteDb& sql = aDb.Sql();
  std::string name;
  uint32_t kinds;
  if (!StoredView(sql, aLayer, name, kinds)) return;
  if ((kinds | aKinds) != kinds) {
    kinds |= aKinds;
    TSqliteStatement& kept = sql.Cached("UPDATE korvan_gpkg_views SET kinds = ? WHERE layer_id = ?");
    kept.BindInt64(1, kinds);
    kept.BindInt64(2, static_cast<int64_t>(aLayer));
    kept.Execute();
    // The view's geometry column and its registration take the type that covers the kinds now.
    UpdateGpkgLayerView(aDb, aLayer);
  }
  TSqliteStatement& extent = sql.Cached("UPDATE gpkg_contents SET (min_x, min_y, max_x, max_y, last_change) "
                                        "= (SELECT c.min_x, c.min_y, c.max_x, "
                                        "c.max_y, c.last_change FROM gpkg_contents c JOIN korvan_layers l ON "
                                        "c.table_name = l.feature_table WHERE "
                                        "l.id = ?) WHERE table_name = ?");
  extent.BindInt64(1, static_cast<int64_t>(aLayer));
  extent.BindText(2, name);
  extent.Execute();
}
