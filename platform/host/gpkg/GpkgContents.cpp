#include "platform/host/gpkg/GpkgContents.h"

#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgObjects.h"
#include "platform/host/model/HostPainters.h"
#include "platform/host/model/HostStoreTables.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

// The store's own tables for the views, made with the store: each layer's feature view with the
// kinds of geometry written to the layer since, each view of a table of records, and a table of no rows
// whose typed columns give the date columns and the geometry column of a view their declared types,
// by which other programs read them as dates, and the geometry as of the type its registration names
// (GDAL's check of a GeoPackage wants the two the same). A column takes the type through a subquery of
// two branches whose second selects nothing from the typed column: the view stays one plain join, which
// SQLite merges into a reader's join with the spatial index (a view of branches it would read whole).
const std::pair<const char*, const char*> ViewTables[] = {
    {"korvan_gpkg_views",
     "(layer_id INTEGER PRIMARY KEY, view_name TEXT NOT NULL UNIQUE, kinds INTEGER NOT NULL)"},
    {"korvan_gpkg_record_views",
     "(table_id INTEGER PRIMARY KEY, layer_id INTEGER NOT NULL, view_name TEXT NOT NULL UNIQUE)"},
    {"korvan_gpkg_types", "(date_value DATE, datetime_value DATETIME)"},
    // GDAL's table of feature counts, empty: where it is, QGIS takes a layer's count from GDAL, which counts
    // a view's rows; where it is not, QGIS counts at most 100,000 rows and beyond that takes the span of
    // the rowids, which a view has none of (a view of 100,000 objects counted 1).
    {"gpkg_ogr_contents", "(table_name TEXT NOT NULL PRIMARY KEY, feature_count INTEGER DEFAULT NULL)"},
};
// The list of layers, registered as attributes with the store: each layer with its map and the name of
// its view. Once a table is registered as attributes, GDAL lists only what is registered, so the
// store's own tables stay out of what it lists.
const char* const LayerList = "Слои";
const char* const LayerListBody =
    "SELECT l.id AS \"fid\", l.name AS \"Слой\", m.name AS \"Карта\", v.view_name AS \"Таблица\" FROM "
    "korvan_layers AS l JOIN korvan_maps AS m ON m.id = l.map_id LEFT JOIN korvan_gpkg_views AS v ON "
    "v.layer_id = l.id";
// The typed columns of geometry and of the object's id text, added where a file's table has only those
// of dates.
const char* const GeometryTypes[] = {"POINT",        "LINESTRING",   "POLYGON",     "MULTIPOLYGON",
                                     "CURVEPOLYGON", "MULTISURFACE", "TEXT"};

// Julian day of the day numbers' day 0, 1899-12-30.
const char* const DayZero = "2415018.5";

// The object's id text from the view's fid, the object's key.
const char* const ObjectIdOfFid = "printf('%012X', o.\"fid\")";

bool TableExists(TSqliteDb& aSql, const char* aName) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step();
}

// The feature view a layer has: its name and the kinds of geometry written to the layer; False when none.
bool StoredView(TSqliteDb& aSql, THostKey aLayer, std::string& aName, uint32_t& aKinds) {
  if (!TableExists(aSql, "korvan_gpkg_views")) return false;
  TSqliteStatement& st = aSql.Cached("SELECT view_name, kinds FROM korvan_gpkg_views WHERE layer_id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aLayer));
  if (!st.Step()) return false;
  aName = st.ColumnText(0);
  aKinds = static_cast<uint32_t>(st.ColumnInt64(1));
  return true;
}

// What the first of a layer's styles that draws something draws, as kinds of geometry (GpkgGeometryKind):
// a pen and a brush areas, lines where the brush fills nothing; a symbol of figures other than text points.
// Captions draw nothing of their own. A layer of buildings draws their contours first, and points for
// those without one.
uint32_t StyleKinds(TSqliteDb& aSql, THostKey aLayer) {
  constexpr int32_t ClearBrush = 1;
  uint32_t kinds = 0;
  TSqliteStatement& st = aSql.Cached("SELECT painters FROM korvan_styles WHERE layer_id = ? ORDER BY id");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aLayer));
  while (kinds == 0 && st.Step()) {
    std::vector<TRef<IKorvanPainter>> painters;
    try {
      painters = ReadPainters(st.ColumnBlob(0));
    } catch (const EKorvanHostError&) {
      continue; // a damaged style tells nothing
    }
    for (const TRef<IKorvanPainter>& painter : painters)
      if (const TRef<IKorvanStdPainter> standard = KorvanQuery<IKorvanStdPainter>(painter)) {
        kinds |= standard->Brush()->Style() == ClearBrush ? gkLine : gkPolygon;
      } else if (const TRef<IKorvanSymbolPainter> symbol = KorvanQuery<IKorvanSymbolPainter>(painter)) {
        const TRef<IKorvanFigures> figures = symbol->Picture()->Figures();
        for (int32_t i = 0; i < figures->Count(); ++i)
          if (figures->Item(i)->FigureKind() != kfkText) kinds |= gkPoint;
      }
  }
  return kinds;
}

// The views of a layer's tables of records, by the semantic table's key.
std::map<THostKey, std::string> StoredRecordViews(TSqliteDb& aSql, THostKey aLayer) {
  std::map<THostKey, std::string> views;
  if (!TableExists(aSql, "korvan_gpkg_record_views")) return views;
  TSqliteStatement& st =
      aSql.Cached("SELECT table_id, view_name FROM korvan_gpkg_record_views WHERE layer_id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aLayer));
  while (st.Step())
    views[static_cast<THostKey>(st.ColumnInt64(0))] = st.ColumnText(1);
  return views;
}

void DropView(TSqliteDb& aSql, const std::string& aName) {
  if (IsCheckedTableName(aName)) aSql.Exec("DROP VIEW IF EXISTS " + QuoteSqlName(aName));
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

void RemoveRecordView(TSqliteDb& aSql, THostKey aTable, const std::string& aName) {
  DropView(aSql, aName);
  UnregisterTable(aSql, aName);
  TSqliteStatement& st = aSql.Cached("DELETE FROM korvan_gpkg_record_views WHERE table_id = ?");
  st.BindInt64(1, static_cast<int64_t>(aTable));
  st.Execute();
}

void RemoveViews(TSqliteDb& aSql, THostKey aLayer) {
  for (const auto& [table, name] : StoredRecordViews(aSql, aLayer))
    RemoveRecordView(aSql, table, name);
  std::string name;
  uint32_t kinds;
  if (!StoredView(aSql, aLayer, name, kinds)) return;
  DropView(aSql, name);
  DropGpkgViewIndex(aSql, name);
  UnregisterTable(aSql, name);
  TSqliteStatement& st = aSql.Cached("DELETE FROM korvan_gpkg_views WHERE layer_id = ?");
  st.BindInt64(1, static_cast<int64_t>(aLayer));
  st.Execute();
}

// A field a view gives, with the reference book that names its values: the book's table and the book's
// fields of the code and of its name (empty when it has none).
struct TViewField {
  std::string Name;
  int32_t TypeCode;
  std::string Book, BookKey, BookName;
};

// A semantic table of several records per object.
struct TRecordTable {
  THostKey Key = 0;
  std::string Caption;
  std::string Table;
  // The name of the table's row number: one of SQLite's three no column takes.
  std::string RowId;
  std::vector<TViewField> Fields;
};

// What a layer's views are made of, read from the file, every name checked.
struct TViewSource {
  std::string LayerName, MapName, FeatureTable;
  std::string MainTable; // empty when the layer has none
  std::vector<TViewField> Fields;
  std::vector<TRecordTable> Records;
};

// The physical table of that name (SQLite's own comparison of names) as the file writes its name; empty
// when there is none or the name fails the check.
std::string PhysicalTable(TSqliteDb& aSql, const std::string& aName) {
  if (!IsCheckedTableName(aName)) return {};
  TSqliteStatement& st =
      aSql.Cached("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step() ? std::string(st.ColumnText(0)) : std::string();
}

bool HasColumn(TSqliteDb& aSql, const std::string& aTable, const std::string& aColumn) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, aTable);
  st.BindText(2, aColumn);
  return st.Step();
}

bool IsSqlName(const std::string& aName) {
  try {
    CheckSqlName(aName);
    return true;
  } catch (const EKorvanHostError&) {
    return false;
  }
}

// The fields of a database table of a semantic table, but its keys: False when the table's stored
// structure names no key "ID" or a name that fails the check.
bool ReadFields(TSqliteDb& aSql, const std::string& aTable, std::vector<TViewField>& aFields) {
  TSqliteStatement& st = aSql.Cached(
      "SELECT name, type_code FROM korvan_db_fields WHERE table_name = ? COLLATE NOCASE ORDER BY position");
  TStatementReset reset(st);
  st.BindText(1, aTable);
  bool key = false;
  aFields.clear();
  while (st.Step()) {
    std::string name(st.ColumnText(0));
    if (!IsSqlName(name)) return false;
    if (SameText(name, "ID"))
      key = true;
    else if (!SameText(name, "SIMID"))
      aFields.push_back({std::move(name), static_cast<int32_t>(st.ColumnInt64(1)), {}, {}, {}});
  }
  return key;
}

// The reference books of the semantic table's fields, where the book's table and its two fields are there.
void ReadBooks(TSqliteDb& aSql, THostKey aSemTable, std::vector<TViewField>& aFields) {
  struct TRef {
    std::string Field, Book, Key, Name;
  };
  std::vector<TRef> refs;
  {
    TSqliteStatement& st = aSql.Cached("SELECT name, ref_book_id, ref_key_field, ref_name_field FROM "
                                       "korvan_sem_fields WHERE table_id = ? AND ref_book_id <> ''");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aSemTable));
    while (st.Step())
      refs.push_back({std::string(st.ColumnText(0)), std::string(st.ColumnText(1)), std::string(st.ColumnText(2)),
                      std::string(st.ColumnText(3))});
  }
  for (const TRef& ref : refs) {
    THostKey book;
    if (!TryParseLocalId(ref.Book, book) || !IsSqlName(ref.Key) || !IsSqlName(ref.Name)) continue;
    std::string table;
    {
      TSqliteStatement& st = aSql.Cached("SELECT db_table FROM korvan_ref_books WHERE id = ?");
      TStatementReset reset(st);
      st.BindInt64(1, static_cast<int64_t>(book));
      if (!st.Step()) continue;
      table = PhysicalTable(aSql, std::string(st.ColumnText(0)));
    }
    if (table.empty() || !HasColumn(aSql, table, ref.Key) || !HasColumn(aSql, table, ref.Name)) continue;
    for (TViewField& field : aFields)
      if (SameText(field.Name, ref.Field)) {
        field.Book = table;
        field.BookKey = ref.Key;
        field.BookName = ref.Name;
      }
  }
}

bool ReadSource(TSqliteDb& aSql, THostKey aLayer, TViewSource& aSource) {
  {
    TSqliteStatement& st = aSql.Cached("SELECT l.name, m.name, l.feature_table FROM korvan_layers l "
                                       "JOIN korvan_maps m ON m.id = l.map_id WHERE l.id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aLayer));
    if (!st.Step()) return false;
    aSource.LayerName = st.ColumnText(0);
    aSource.MapName = st.ColumnText(1);
    aSource.FeatureTable = st.ColumnText(2);
  }
  if (!IsCheckedTableName(aSource.FeatureTable)) return false;
  struct TSemTable {
    THostKey Key;
    std::string Caption, Table;
    int64_t Link;
  };
  std::vector<TSemTable> tables;
  {
    TSqliteStatement& st =
        aSql.Cached("SELECT id, name, db_table, link_type FROM korvan_sem_tables WHERE owner_id = ? ORDER BY id");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aLayer));
    while (st.Step())
      tables.push_back({static_cast<THostKey>(st.ColumnInt64(0)), std::string(st.ColumnText(1)),
                        std::string(st.ColumnText(2)), st.ColumnInt64(3)});
  }
  for (const TSemTable& table : tables) {
    const std::string physical = PhysicalTable(aSql, table.Table);
    std::vector<TViewField> fields;
    if (physical.empty() || !ReadFields(aSql, physical, fields)) continue;
    ReadBooks(aSql, table.Key, fields);
    if (table.Link == 0 && aSource.MainTable.empty()) {
      aSource.MainTable = physical;
      aSource.Fields = std::move(fields);
    } else if (table.Link == 1) {
      TRecordTable records{table.Key, table.Caption, physical, {}, std::move(fields)};
      for (const char* rowId : {"rowid", "oid", "_rowid_"})
        if (records.RowId.empty() && !HasColumn(aSql, physical, rowId)) records.RowId = rowId;
      if (!records.RowId.empty()) aSource.Records.push_back(std::move(records));
    }
  }
  return true;
}

// The column of korvan_gpkg_types declared as the geometry type ("POLYGON": "polygon_value").
std::string GeometryTypeColumn(const std::string& aType) {
  std::string column;
  for (char c : aType)
    column += static_cast<char>(c - 'A' + 'a');
  return column + "_value";
}

// aValue with the declared type of the typed column.
std::string Typed(const std::string& aValue, const std::string& aTypedColumn) {
  return "(SELECT " + aValue + " UNION ALL SELECT t." + QuoteStoreName(aTypedColumn) +
         " FROM korvan_gpkg_types AS t WHERE 0)";
}

// aText on one line: tabs and line breaks become spaces, each run of spaces one space, none at either end
// (the agency's lists keep the layout of their files in their words). A space becomes \x01\x02, the
// \x02\x01 between two of them go, and what stays of a run becomes one space; the two marks are blanks
// of the text first.
std::string OneLine(const std::string& aText) {
  std::string text = aText;
  for (int blank : {9, 10, 11, 12, 13, 1, 2})
    text = "replace(" + text + ", char(" + std::to_string(blank) + "), ' ')";
  return "trim(replace(replace(replace(" + text +
         ", ' ', char(1, 2)), char(2, 1), ''), char(1, 2), ' '))";
}

// The columns of the fields of a table aliased anAlias in a view's statement, after aNames (each name
// once, ignoring case: a field whose name is taken gets '_' after it): dates from day numbers to ISO text,
// and after each field a reference book names values of, the book's name for its value as the field's
// name with "_name".
std::string FieldColumns(const std::vector<TViewField>& aFields, const std::string& anAlias,
                         std::vector<std::string>& aNames) {
  const auto alias = [&](std::string aName) {
    const auto taken = [&](const std::string& aTaken) {
      for (const std::string& name : aNames)
        if (SameText(name, aTaken)) return true;
      return false;
    };
    while (taken(aName))
      aName += '_';
    aNames.push_back(aName);
    return QuoteStoreName(aName);
  };
  std::string columns;
  for (const TViewField& field : aFields) {
    const std::string column = anAlias + "." + QuoteSqlName(field.Name);
    std::string value = column;
    if (field.TypeCode == kftDate)
      value = Typed("date(CAST(" + column + " AS INTEGER) + " + DayZero + ")", "date_value");
    else if (field.TypeCode == kftDateTime)
      // Before day 0 the fraction of a day number counts forward from its whole day.
      value = Typed("strftime('%Y-%m-%dT%H:%M:%f', CAST(" + column + " AS INTEGER) + abs(" + column + " - CAST(" +
                        column + " AS INTEGER)) + " + DayZero + ")",
                    "datetime_value");
    columns += ", " + value + " AS " + alias(field.Name);
    if (!field.Book.empty())
      // Typed: an expression's column has no declared type, which GeoPackage's readers refuse.
      columns += ", " +
                 Typed(OneLine("(SELECT b." + QuoteSqlName(field.BookName) + " FROM " + QuoteSqlName(field.Book) +
                               " AS b WHERE b." + QuoteSqlName(field.BookKey) + " = " + column + ")"),
                       GeometryTypeColumn("TEXT")) +
                 " AS " + alias(field.Name + "_name");
  }
  return columns;
}

// The feature view's statement after "AS": every object of the layer once, with its record.
std::string ViewBody(const TViewSource& aSource, uint32_t aKinds) {
  std::vector<std::string> names = {"fid", "geom", "object_id"};
  const std::string type = GpkgGeometryTypeName(aKinds);
  const std::string geometry = type == "GEOMETRY" ? "o.\"geom\"" : Typed("o.\"geom\"", GeometryTypeColumn(type));
  std::string body = "SELECT o.\"fid\" AS \"fid\", " + geometry + " AS \"geom\", " +
                     Typed(ObjectIdOfFid, GeometryTypeColumn("TEXT")) + " AS \"object_id\"" +
                     FieldColumns(aSource.Fields, "a", names) + " FROM " +
                     QuoteStoreName(GpkgObjectTable(aSource.FeatureTable)) + " AS o";
  if (!aSource.MainTable.empty())
    body += " LEFT JOIN " + QuoteSqlName(aSource.MainTable) + " AS a ON a.\"ID\" = " + ObjectIdOfFid;
  return body;
}

// A table of records' view: every record with its object's id.
std::string RecordViewBody(const TRecordTable& aTable) {
  std::vector<std::string> names = {"fid", "object_id"};
  return "SELECT s." + aTable.RowId + " AS \"fid\", s.\"ID\" AS \"object_id\"" + FieldColumns(aTable.Fields, "s", names) +
         " FROM " + QuoteSqlName(aTable.Table) + " AS s";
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

// Prepositions and conjunctions: a shortened name that ends on one reads as if it went on.
bool IsLinkWord(std::string_view aWord) {
  static constexpr std::string_view kWords[] = {
      "а",    "без", "в",   "во",    "для",   "до",    "за",    "и",   "из",    "или", "к",    "ко",
      "либо", "на",  "над", "но",    "о",     "об",    "обо",   "от",  "по",    "под", "при",  "про",
      "с",    "со",  "у",   "через", "между", "перед", "после", "что", "чтобы", "как", "также"};
  for (std::string_view word : kWords)
    if (SameText(aWord, word)) return true;
  return false;
}

// A part of a view's name: what names may not hold becomes a blank, blanks run together; a text longer
// than aLength characters keeps the words that fit with the brackets they open closed after them (a first
// word too long for that is cut), no separator at its end, and no preposition or conjunction there.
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
  while (!part.empty() && part.back() == ' ')
    part.pop_back();
  if (Utf8Length(part) <= aLength) return part;
  // Brackets left open, counted in what a text keeps.
  const auto open = [](std::string_view aKept) {
    size_t depth = 0;
    for (char c : aKept)
      if (c == '(')
        ++depth;
      else if (c == ')' && depth > 0)
        --depth;
    return depth;
  };
  const auto fits = [&](std::string_view aKept) { return Utf8Length(aKept) + open(aKept) <= aLength; };
  std::string_view kept;
  for (size_t end = part.find(' '); end != std::string::npos && fits(std::string_view(part).substr(0, end));
       end = part.find(' ', end + 1))
    kept = std::string_view(part).substr(0, end);
  for (size_t count = aLength; kept.empty() && count > 0; --count)
    if (fits(Utf8Left(part, count))) kept = Utf8Left(part, count);
  const auto trimmed = [](std::string_view aKept) {
    while (!aKept.empty() && std::strchr(" -:.(", aKept.back()) != nullptr)
      aKept.remove_suffix(1);
    return aKept;
  };
  kept = trimmed(kept);
  for (size_t before;
       (before = kept.find_last_of(" (")) != std::string_view::npos && IsLinkWord(kept.substr(before + 1));) {
    const std::string_view shorter = trimmed(kept.substr(0, before));
    if (shorter.empty()) break;
    kept = shorter;
  }
  return std::string(kept) + std::string(open(kept), ')');
}

// A name that begins as the database's own tables do ("gpkg" even without '_'), or with an ASCII sign
// other than '_', gets a '_' before it: GDAL makes no GeoPackage layer of such a name, so copying the
// database with ogr2ogr would stop there.
std::string Listable(const std::string& aName) {
  if (std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~", aName.front()) != nullptr) return "_" + aName;
  for (const char* prefix : {"sqlite_", "gpkg", "rtree_", "korvan_"})
    if (aName.size() >= std::strlen(prefix) && SameText(aName.substr(0, std::strlen(prefix)), prefix))
      return "_" + aName;
  return aName;
}

// The layer's name, then its map's, so that a reader sees the layer first and tells the layers of many
// maps apart; short enough to stay a valid name when numbered. The map's name, which tells apart maps of one
// territory by its end, is kept whole up to 56 characters and shortened last.
std::string LayerPart(const TViewSource& aSource, THostKey aLayer, size_t aLength) {
  const std::string layer = NamePart(aSource.LayerName, aLength);
  return layer.empty() ? "Слой " + LocalIdText(aLayer) : layer;
}

std::string MapPart(const TViewSource& aSource, size_t aLength) {
  const std::string map = NamePart(aSource.MapName, aLength);
  return map.empty() ? map : " - " + map;
}

std::string BaseName(const TViewSource& aSource, THostKey aLayer) {
  const std::string layer = LayerPart(aSource, aLayer, 56);
  return Listable(layer + MapPart(aSource, 112 - Utf8Length(layer)));
}

// "<layer>. <table> - <map>": the table's caption takes what the layer's name and the map's leave.
std::string RecordBaseName(const TViewSource& aSource, THostKey aLayer, const TRecordTable& aTable) {
  const std::string layer = LayerPart(aSource, aLayer, 38), map = MapPart(aSource, 56);
  const size_t length = 117 - Utf8Length(layer) - Utf8Length(map);
  std::string table = NamePart(aTable.Caption, length);
  if (table.empty()) table = NamePart(aTable.Table, length);
  return Listable(layer + ". " + table + map);
}

bool NameTaken(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE UNION ALL "
                                     "SELECT 1 FROM gpkg_contents WHERE table_name = ?1 COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step();
}

// The first of the names a view would take that a table, view, index or trigger has already, in any case
// of letters: its own, and for a feature view (anIndexed) those of its spatial index; empty when none is.
std::string TakenViewName(TSqliteDb& aSql, const std::string& aName, bool anIndexed) {
  if (NameTaken(aSql, aName)) return aName;
  if (anIndexed)
    for (const std::string& name : GpkgViewIndexNames(aName))
      if (NameTaken(aSql, name)) return name;
  return {};
}

// A view keeps its name while that is the base name or the base name numbered; otherwise the base name,
// numbered from 2 on while it or a name of the view's index is taken, else aFallback, which is refused
// when it is taken as well.
std::string ViewName(TSqliteDb& aSql, const std::string& aBase, const std::string& aCurrent,
                     const std::string& aFallback, bool anIndexed) {
  if (aCurrent == aBase && IsCheckedTableName(aCurrent)) return aCurrent;
  if (IsCheckedTableName(aCurrent) && aCurrent.size() > aBase.size() + 3 &&
      aCurrent.compare(0, aBase.size() + 2, aBase + " (") == 0 && aCurrent.back() == ')' &&
      aCurrent.find_first_not_of("0123456789", aBase.size() + 2) == aCurrent.size() - 1)
    return aCurrent;
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? aBase : aBase + " (" + std::to_string(n) + ")";
    if (IsCheckedTableName(name) && TakenViewName(aSql, name, anIndexed).empty()) return name;
  }
  if (aFallback != aCurrent)
    if (const std::string taken = TakenViewName(aSql, aFallback, anIndexed); !taken.empty())
      throw EKorvanHostError(Format("Представление \"%s\" не создано: имя \"%s\" уже занято в базе данных "
                                    "таблицей, представлением, индексом или триггером",
                                    {aFallback, taken}));
  return aFallback;
}

std::string ViewStatement(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step() ? std::string(st.ColumnText(0)) : std::string();
}

// The type a feature view's registration names; empty when it has none.
std::string RegisteredType(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT geometry_type_name FROM gpkg_geometry_columns WHERE table_name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step() ? std::string(st.ColumnText(0)) : std::string();
}

// The view's registration is the one it should have.
bool Registered(TSqliteDb& aSql, const std::string& aName, const std::string& aDescription, int64_t aSrsId,
                const char* aType) {
  TSqliteStatement& st = aSql.Cached(
      "SELECT 1 FROM gpkg_contents c JOIN gpkg_geometry_columns g ON g.table_name = c.table_name WHERE "
      "c.table_name = ?1 AND c.data_type = 'features' AND c.srs_id = ?2 AND c.description = ?3 AND g.srs_id = ?2 "
      "AND g.geometry_type_name = ?4 AND g.column_name = 'geom'");
  TStatementReset reset(st);
  st.BindText(1, aName);
  st.BindInt64(2, aSrsId);
  st.BindText(3, aDescription);
  st.BindText(4, aType);
  return st.Step();
}

bool RecordViewRegistered(TSqliteDb& aSql, const std::string& aName, const std::string& aDescription) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM gpkg_contents WHERE table_name = ? AND data_type = "
                                     "'attributes' AND description = ? AND srs_id IS NULL");
  TStatementReset reset(st);
  st.BindText(1, aName);
  st.BindText(2, aDescription);
  return st.Step();
}

// The name as the view's identifier unless another table has it as its own.
bool IdentifierFree(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM gpkg_contents WHERE identifier = ? AND table_name <> ?1");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return !st.Step();
}

void RegisterContents(TSqliteDb& aSql, const std::string& aName, const char* aDataType,
                      const std::string& aDescription, const THostBounds& anExtent, int64_t aSrsId) {
  const bool identifierFree = IdentifierFree(aSql, aName);
  for (const char* registry : {"gpkg_geometry_columns", "gpkg_contents"}) {
    TSqliteStatement& st = aSql.Cached(std::string("DELETE FROM ") + registry + " WHERE table_name = ?");
    st.BindText(1, aName);
    st.Execute();
  }
  TSqliteStatement& contents =
      aSql.Cached("INSERT INTO gpkg_contents (table_name, data_type, identifier, description, min_x, min_y, "
                  "max_x, max_y, srs_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  contents.BindText(1, aName);
  contents.BindText(2, aDataType);
  if (identifierFree) contents.BindText(3, aName);
  contents.BindText(4, aDescription);
  if (!anExtent.IsEmpty()) {
    contents.BindDouble(5, anExtent.X1);
    contents.BindDouble(6, anExtent.Y1);
    contents.BindDouble(7, anExtent.X2);
    contents.BindDouble(8, anExtent.Y2);
  }
  if (aSrsId != std::numeric_limits<int64_t>::min()) contents.BindInt64(9, aSrsId);
  contents.Execute();
}

void MakeViewTables(TSqliteDb& aSql) {
  for (const auto& [table, definition] : ViewTables)
    EnsureStoreTable(aSql, table, definition);
  AddGeometryTypes(aSql);
  if (NameTaken(aSql, LayerList)) return;
  aSql.Exec(std::string("CREATE VIEW ") + QuoteStoreName(LayerList) + " AS " + LayerListBody);
  RegisterContents(aSql, LayerList, "attributes", "Слои карт и их таблицы", THostBounds(),
                   std::numeric_limits<int64_t>::min());
}

// Registers the feature view as of aType, and keeps the kinds written to the layer.
void Register(THostDb& aDb, THostKey aLayer, const std::string& aName, const TViewSource& aSource,
              int64_t aSrsId, const char* aType, uint32_t aKinds) {
  TSqliteDb& sql = aDb.Sql();
  RegisterContents(sql, aName, "features", aSource.LayerName,
                   GpkgObjectsExtent(aDb, aName, aSource.FeatureTable), aSrsId);
  TSqliteStatement& columns = sql.Cached(
      "INSERT INTO gpkg_geometry_columns (table_name, column_name, geometry_type_name, srs_id, z, m) "
      "VALUES (?, 'geom', ?, ?, 0, 0)");
  columns.BindText(1, aName);
  columns.BindText(2, aType);
  columns.BindInt64(3, aSrsId);
  columns.Execute();
  RegisterCurveExtensions(sql, aName);
  TSqliteStatement& kept =
      sql.Cached("INSERT OR REPLACE INTO korvan_gpkg_views (layer_id, view_name, kinds) VALUES (?, ?, ?)");
  kept.BindInt64(1, static_cast<int64_t>(aLayer));
  kept.BindText(2, aName);
  kept.BindInt64(3, aKinds);
  kept.Execute();
}

// The feature view of a layer, made again where it changed; the layer's objects become multi-geometries
// of one where the type it declares now wants that and did not before.
void UpdateFeatureView(THostDb& aDb, THostKey aLayer, const TViewSource& aSource) {
  TSqliteDb& sql = aDb.Sql();
  std::string current;
  uint32_t kinds = 0;
  const bool known = StoredView(sql, aLayer, current, kinds);
  // Objects the layer had before its view are of kinds not known yet.
  if (!known) kinds = GpkgObjectKinds(sql, aSource.FeatureTable);
  // A layer nothing was written to is declared as its styles draw, so that other programs show it as a
  // layer of that kind rather than a table.
  const uint32_t declared = kinds ? kinds : StyleKinds(sql, aLayer);
  const int64_t srsId = DeclaredGpkgSrsId(sql);
  const std::string name =
      ViewName(sql, BaseName(aSource, aLayer), current, "Слой " + LocalIdText(aLayer), true);
  const std::string statement = "CREATE VIEW " + QuoteSqlName(name) + " AS " + ViewBody(aSource, declared);
  const char* type = GpkgGeometryTypeName(declared);
  const bool indexed = GpkgViewIndexExists(sql, name);
  if (known && name == current && indexed && ViewStatement(sql, name) == statement &&
      Registered(sql, name, aSource.LayerName, srsId, type))
    return;
  const std::string registeredType = known ? RegisteredType(sql, current) : std::string();
  if (known) {
    DropView(sql, current);
    if (name != current) {
      DropGpkgViewIndex(sql, current);
      UnregisterTable(sql, current);
    }
  }
  MakeViewTables(sql);
  if (GpkgTypeWantsMulti(declared) && registeredType != type) PromoteGpkgObjects(sql, aSource.FeatureTable);
  sql.Exec(statement);
  if (name != current || !indexed) MakeGpkgViewIndex(aDb, name, aSource.FeatureTable, "");
  Register(aDb, aLayer, name, aSource, srsId, type, kinds);
}

void UpdateRecordViews(TSqliteDb& aSql, THostKey aLayer, const TViewSource& aSource) {
  std::map<THostKey, std::string> stored = StoredRecordViews(aSql, aLayer);
  for (const TRecordTable& table : aSource.Records) {
    const auto found = stored.find(table.Key);
    const std::string current = found == stored.end() ? std::string() : found->second;
    if (found != stored.end()) stored.erase(found);
    const std::string name =
        ViewName(aSql, RecordBaseName(aSource, aLayer, table), current, "Записи " + LocalIdText(table.Key), false);
    const std::string statement = "CREATE VIEW " + QuoteSqlName(name) + " AS " + RecordViewBody(table);
    if (name == current && ViewStatement(aSql, name) == statement && RecordViewRegistered(aSql, name, table.Caption))
      continue;
    if (!current.empty()) {
      DropView(aSql, current);
      UnregisterTable(aSql, current);
    }
    MakeViewTables(aSql);
    aSql.Exec(statement);
    RegisterContents(aSql, name, "attributes", table.Caption, THostBounds(), std::numeric_limits<int64_t>::min());
    TSqliteStatement& kept = aSql.Cached(
        "INSERT OR REPLACE INTO korvan_gpkg_record_views (table_id, layer_id, view_name) VALUES (?, ?, ?)");
    kept.BindInt64(1, static_cast<int64_t>(table.Key));
    kept.BindInt64(2, static_cast<int64_t>(aLayer));
    kept.BindText(3, name);
    kept.Execute();
  }
  // Tables the layer no longer has, or whose structure fails the check now.
  for (const auto& [table, name] : stored)
    RemoveRecordView(aSql, table, name);
}

// The layers whose views read the table: as a semantic table of theirs, or as the reference book of one
// of their fields.
std::vector<THostKey> LayersReading(TSqliteDb& aSql, const std::string& aTable) {
  std::set<THostKey> books;
  {
    TSqliteStatement& st = aSql.Cached("SELECT id, db_table FROM korvan_ref_books");
    TStatementReset reset(st);
    while (st.Step())
      if (SameText(st.ColumnText(1), aTable)) books.insert(static_cast<THostKey>(st.ColumnInt64(0)));
  }
  std::set<THostKey> layers;
  TSqliteStatement& st = aSql.Cached(
      "SELECT s.owner_id, s.db_table, f.ref_book_id FROM korvan_sem_tables s JOIN korvan_layers l ON l.id = "
      "s.owner_id LEFT JOIN korvan_sem_fields f ON f.table_id = s.id AND f.ref_book_id <> ''");
  TStatementReset reset(st);
  while (st.Step()) {
    THostKey book;
    if (SameText(st.ColumnText(1), aTable) ||
        (!st.ColumnIsNull(2) && TryParseLocalId(st.ColumnText(2), book) && books.count(book)))
      layers.insert(static_cast<THostKey>(st.ColumnInt64(0)));
  }
  return {layers.begin(), layers.end()};
}

std::vector<THostKey> Layers(TSqliteDb& aSql, const char* aQuery) {
  std::vector<THostKey> layers;
  TSqliteStatement& st = aSql.Cached(aQuery);
  TStatementReset reset(st);
  while (st.Step())
    layers.push_back(static_cast<THostKey>(st.ColumnInt64(0)));
  return layers;
}

// The spatial index another program (GDAL's CreateSpatialIndex) made for a feature table that stores
// made before the tables of object geometries registered, with the triggers it made.
std::string ForeignIndex(const std::string& aTable) { return "rtree_" + aTable + "_geom"; }
const char* const ForeignIndexTriggers[] = {"_insert",  "_update1", "_update2", "_update3", "_update4",
                                            "_update5", "_update6", "_update7", "_delete"};

void DropForeignIndex(TSqliteDb& aSql, const std::string& aTable) {
  const std::string index = ForeignIndex(aTable);
  for (const char* trigger : ForeignIndexTriggers)
    aSql.Exec("DROP TRIGGER IF EXISTS " + QuoteStoreName(index + trigger));
  aSql.Exec("DROP TABLE IF EXISTS " + QuoteStoreName(index));
}

} // namespace

std::vector<std::string> GpkgLayerTableNames(const std::string& aTable) {
  std::vector<std::string> names = {GpkgObjectTable(aTable), ForeignIndex(aTable)};
  for (const char* trigger : ForeignIndexTriggers)
    names.push_back(ForeignIndex(aTable) + trigger);
  return names;
}

void AddGpkgLayer(TSqliteDb& aSql, THostKey aLayer, const std::string& aTable) {
  MakeGpkgObjectTable(aSql, aLayer, aTable, DeclaredGpkgSrsId(aSql));
}

void RemoveGpkgLayer(THostDb& aDb, THostKey aLayer, const std::string& aTable) {
  TSqliteDb& sql = aDb.Sql();
  RemoveViews(sql, aLayer);
  DropStoreTable(sql, GpkgObjectTable(aTable), true);
  DropForeignIndex(sql, aTable);
}

void RemakeGpkgObjectTable(THostDb& aDb, THostKey aLayer, const std::string& aTable) {
  TSqliteDb& sql = aDb.Sql();
  const std::string table = GpkgObjectTable(aTable);
  const TGpkgObjectTableForm form = GpkgObjectTableForm(sql, aTable);
  RemoveViews(sql, aLayer);
  if (form != gofMissing) {
    // Whatever holds the name, in any case of letters: the table, or a view, index or trigger in its place.
    std::vector<std::pair<std::string, std::string>> held;
    {
      TSqliteStatement& st =
          sql.Cached("SELECT type, name FROM sqlite_master WHERE name = ? COLLATE NOCASE AND "
                     "type IN ('table', 'view', 'index', 'trigger')");
      TStatementReset reset(st);
      st.BindText(1, table);
      while (st.Step())
        held.emplace_back(UpperCase(std::string(st.ColumnText(0))), st.ColumnText(1));
    }
    for (const auto& [type, name] : held)
      sql.Exec("DROP " + type + " IF EXISTS " + QuoteStoreName(name));
    UnregisterTable(sql, table);
  }
  MakeGpkgObjectTable(sql, aLayer, aTable, DeclaredGpkgSrsId(sql));
  if (form != gofOther) return;
  std::string layer;
  {
    TSqliteStatement& st = sql.Cached("SELECT name FROM korvan_layers WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aLayer));
    if (st.Step()) layer = st.ColumnText(0);
  }
  aDb.AddWarning(
      Format("Таблица \"%s\" слоя \"%s\" изменена другой программой: создана заново из объектов слоя",
             {table, layer}));
}

void UpdateGpkgLayerView(THostDb& aDb, THostKey aLayer) {
  TSqliteDb& sql = aDb.Sql();
  TViewSource source;
  if (!ReadSource(sql, aLayer, source) || PhysicalTable(sql, source.FeatureTable).empty()) {
    RemoveViews(sql, aLayer);
    return;
  }
  if (GpkgObjectTableForm(sql, source.FeatureTable) != gofStore)
    RemakeGpkgObjectTable(aDb, aLayer, source.FeatureTable);
  UpdateFeatureView(aDb, aLayer, source);
  UpdateRecordViews(sql, aLayer, source);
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
  for (THostKey layer : Layers(aDb.Sql(), "SELECT id FROM korvan_layers ORDER BY id"))
    UpdateGpkgLayerView(aDb, layer);
}

void DropGpkgViewsOf(THostDb& aDb, const std::string& aTable) {
  TSqliteDb& sql = aDb.Sql();
  for (THostKey layer : LayersReading(sql, aTable)) {
    std::string name;
    uint32_t kinds;
    if (StoredView(sql, layer, name, kinds)) DropView(sql, name);
    for (const auto& [table, view] : StoredRecordViews(sql, layer))
      DropView(sql, view);
  }
}

void UpdateGpkgViewsOf(THostDb& aDb, const std::string& aTable) {
  for (THostKey layer : LayersReading(aDb.Sql(), aTable))
    UpdateGpkgLayerView(aDb, layer);
}

bool GpkgLayerView(TSqliteDb& aSql, THostKey aLayer, std::string& aName, uint32_t& aKinds, THostBounds& anExtent) {
  if (!StoredView(aSql, aLayer, aName, aKinds)) return false;
  TSqliteStatement& st = aSql.Cached("SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE table_name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  anExtent = THostBounds();
  if (st.Step() && !st.ColumnIsNull(0) && !st.ColumnIsNull(1) && !st.ColumnIsNull(2) && !st.ColumnIsNull(3)) {
    anExtent.X1 = st.ColumnDouble(0);
    anExtent.Y1 = st.ColumnDouble(1);
    anExtent.X2 = st.ColumnDouble(2);
    anExtent.Y2 = st.ColumnDouble(3);
  }
  return true;
}

bool GpkgViewExists(TSqliteDb& aSql, const std::string& aName) {
  TSqliteStatement& st = aSql.Cached("SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?");
  TStatementReset reset(st);
  st.BindText(1, aName);
  return st.Step();
}

void GpkgObjectsWritten(THostDb& aDb, THostKey aLayer, const std::string& aFeatureTable, uint32_t aKinds,
                        bool aRecompute, const THostBounds& aGrown) {
  TSqliteDb& sql = aDb.Sql();
  std::string name;
  uint32_t kinds;
  THostBounds extent;
  if (!GpkgLayerView(sql, aLayer, name, kinds, extent)) return;
  if ((kinds | aKinds) != kinds) {
    TSqliteStatement& kept = sql.Cached("UPDATE korvan_gpkg_views SET kinds = ? WHERE layer_id = ?");
    kept.BindInt64(1, kinds | aKinds);
    kept.BindInt64(2, static_cast<int64_t>(aLayer));
    kept.Execute();
    // The view's geometry column and its registration take the type that covers the kinds now.
    if (RegisteredType(sql, name) != GpkgGeometryTypeName(kinds | aKinds)) {
      UpdateGpkgLayerView(aDb, aLayer);
      if (!GpkgLayerView(sql, aLayer, name, kinds, extent)) return;
    }
  }
  THostBounds bounds = extent;
  if (aRecompute)
    bounds = GpkgObjectsExtent(aDb, name, aFeatureTable);
  else
    bounds.Include(aGrown);
  TSqliteStatement& st = sql.Cached("UPDATE gpkg_contents SET min_x = ?, min_y = ?, max_x = ?, max_y = ?, "
                                    "last_change = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE table_name = ?");
  if (!bounds.IsEmpty()) {
    st.BindDouble(1, bounds.X1);
    st.BindDouble(2, bounds.Y1);
    st.BindDouble(3, bounds.X2);
    st.BindDouble(4, bounds.Y2);
  }
  st.BindText(5, name);
  st.Execute();
  // Another program took the view's registration out: it is made again.
  if (sql.Changes() == 0) UpdateGpkgLayerView(aDb, aLayer);
}

void MakeGpkgViewTables(TSqliteDb& aSql) {
  TSqliteTransaction transaction(aSql);
  MakeViewTables(aSql);
  transaction.Commit();
}

void UpgradeGpkgPublication(THostDb& aDb) {
  TSqliteDb& sql = aDb.Sql();
  // A store made before the view tables came with it, or before one of them.
  for (const auto& [table, definition] : ViewTables)
    if (!TableExists(sql, table)) {
      MakeGpkgViewTables(sql);
      break;
    }
  std::vector<std::pair<THostKey, std::string>> missing;
  {
    TSqliteStatement& st = sql.Cached("SELECT id, feature_table FROM korvan_layers ORDER BY id");
    TStatementReset reset(st);
    while (st.Step())
      missing.emplace_back(static_cast<THostKey>(st.ColumnInt64(0)), std::string(st.ColumnText(1)));
  }
  std::erase_if(missing, [](const std::pair<THostKey, std::string>& aLayer) {
    return !IsCheckedTableName(aLayer.second);
  });
  // A store made before it registered its tables: the view tables and the tables of object geometries.
  std::vector<std::string> own;
  for (const auto& [table, definition] : ViewTables)
    own.emplace_back(table);
  for (const auto& [layer, table] : missing)
    own.push_back(GpkgObjectTable(table));
  RegisterStoreTables(sql, own);
  // A table of the form that refuses objects without geometry is made again, with their rows, as is one
  // another program changed.
  const auto current = [&sql](const std::pair<THostKey, std::string>& aLayer) {
    return GpkgObjectTableForm(sql, aLayer.second) == gofStore;
  };
  std::erase_if(missing, current);
  if (missing.empty()) return;
  TSqliteTransaction transaction(sql);
  // Asked again under the write lock: another connection may have made them since.
  std::erase_if(missing, current);
  if (missing.empty()) return;
  for (const auto& [layer, table] : missing) {
    RemakeGpkgObjectTable(aDb, layer, table);
    // The feature table is the host's own now (opening registered it so); its views are made anew, of the
    // kinds its objects have.
    DropForeignIndex(sql, table);
    if (HasColumn(sql, table, "geom")) sql.Exec("UPDATE " + QuoteStoreName(table) + " SET geom = NULL");
  }
  UpdateAllGpkgLayerViews(aDb);
  transaction.Commit();
}
