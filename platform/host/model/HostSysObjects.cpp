/*
 * Presents the store's metadata rows as system objects. Each kind has one select in SysKindRows
 * whose rows become TSysRow values, which the list and object views hold. Lookup by key tries the
 * kinds in table order, filtered by id; children come from filtering each kind the owner may hold
 * by its owner column. Data texts are kept in korvan_sys_object_data and GUID and identity in
 * korvan_sys_objects, both by the object's key; a text's header is parsed before anything is
 * written. THostSysObjectFace gives a metadata object the same data handling and hands tree
 * questions to the stored view.
 */
#include "platform/host/model/HostSysObjects.h"

#include <vector>

#include "platform/host/model/HostStoreTables.h"
#include "platform/host/model/HostSysHeader.h"

namespace {

// The owner of a map: the map that holds it, else its area.
#define QEL_MAP_OWNER "(CASE owner_map_id WHEN 0 THEN area_id ELSE owner_map_id END)"
// The owner of a style: its layer, else the map that holds it.
#define QEL_STYLE_OWNER "(CASE layer_id WHEN 0 THEN map_id ELSE layer_id END)"

// Where the rows of a kind lie; maps share one table and are told apart by their kind column.
struct TSysKindRow {
  // The ksoXxx kind reported for every row this select yields.
  int32_t Kind;
  const char* Select; // id, name, owner id (0 at the top); one parameter where a filter follows
};

// The select of every object of a kind, with no filter; filters are appended by the callers.
const TSysKindRow SysKindRows[] = {
    {ksoArea, "SELECT id, name, 0 FROM korvan_areas"},
    {ksoRefBook, "SELECT id, name, 0 FROM korvan_ref_books"},
    {ksoRasterMap, "SELECT id, name, " QEL_MAP_OWNER " FROM korvan_maps WHERE kind = 1"},
    {ksoVectorMap, "SELECT id, name, " QEL_MAP_OWNER " FROM korvan_maps WHERE kind = 2"},
    {ksoLayer, "SELECT id, name, map_id FROM korvan_layers"},
    {ksoStyle, "SELECT id, name, " QEL_STYLE_OWNER " FROM korvan_styles"},
    {ksoSemTable, "SELECT id, name, owner_id FROM korvan_sem_tables"},
};

// The column a filter by owner or by id compares.
std::string Filter(const TSysKindRow& aRow, const char* aColumn) {
  std::string sql(aRow.Select);
  // The filter joins any condition already there: "... FROM korvan_maps WHERE kind = 1" gets " AND
  // <owner> = ?", while "SELECT id, name, 0 FROM korvan_areas" gets " WHERE id = ?".
  sql += sql.find(" WHERE ") == std::string::npos ? " WHERE " : " AND ";
  return sql + aColumn + " = ?";
}

const char* OwnerColumn(int32_t aKind) {
  // These are the same expressions the selects give as column 2, so a filter by owner compares
  // exactly what is reported as the owner. Null marks the kinds with no owner (areas, reference
  // books), which callers treat as top level.
  switch (aKind) {
  case ksoRasterMap:
  case ksoVectorMap: return QEL_MAP_OWNER;
  case ksoLayer: return "map_id";
  case ksoStyle: return QEL_STYLE_OWNER;
  case ksoSemTable: return "owner_id";
  default: return nullptr; // top level
  }
}
#undef QEL_MAP_OWNER
#undef QEL_STYLE_OWNER

// Whether objects of aKind may lie below an object of anOwnerKind.
bool CanHold(int32_t anOwnerKind, int32_t aKind) {
  switch (anOwnerKind) {
  case ksoArea:
  // Relies on the kinds from ksoRasterMap to ksoSemTable having consecutive codes; reference
  // books, raster maps, styles and semantic tables hold nothing.
  case ksoVectorMap: return aKind >= ksoRasterMap && aKind <= ksoSemTable;
  case ksoLayer: return aKind == ksoStyle || aKind == ksoSemTable;
  default: return false;
  }
}

// One object as read; Owner 0 means it lies at the top.
struct TSysRow {
  THostKey Key = 0;
  int32_t Kind = 0;
  std::string Name;
  THostKey Owner = 0;
};

void ReadRows(THostDb& aDb, const TSysKindRow& aKindRow, const std::string& aSql, const THostKey* aParam,
              std::vector<TSysRow>& aRows) {
  // Rows of one kind come out in id order. aParam is null only for unfiltered selects, which have
  // no parameter to bind.
  TSqliteStatement& st = aDb.Sql().Cached(aSql + " ORDER BY id");
  TStatementReset reset(st);
  if (aParam) st.BindInt64(1, static_cast<int64_t>(*aParam));
  while (st.Step())
    aRows.push_back({static_cast<THostKey>(st.ColumnInt64(0)), aKindRow.Kind, std::string(st.ColumnText(1)),
                     static_cast<THostKey>(st.ColumnInt64(2))});
}

// ---- data texts ----

// The data texts live in a table of their own, made on first use.
void EnsureDataTable(THostDb& aDb) {
  // EnsureStoreTable also registers the table as the store's own in gpkg_contents, so GDAL does
  // not list it; every read, write and drop of data texts calls this first.
  EnsureStoreTable(aDb.Sql(), "korvan_sys_object_data", "(id INTEGER PRIMARY KEY, data TEXT NOT NULL)");
}

void CheckDataFormat(int32_t aFormat, int32_t aFlags) {
  // Only format 1 with no flags is supported; any other pair raises before the store is touched.
  if (aFormat != 1 || aFlags != 0)
    throw EKorvanHostError(Format("Формат данных %d с флагами %d не поддерживается", {aFormat, aFlags}));
}

std::string ReadSysData(THostDb& aDb, THostKey aKey) {
  EnsureDataTable(aDb);
  TSqliteStatement& st = aDb.Sql().Cached("SELECT data FROM korvan_sys_object_data WHERE id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aKey));
  // A key with no row reads as the empty text, the same as a text never set.
  return st.Step() ? std::string(st.ColumnText(0)) : std::string();
}

void WriteSysData(THostDb& aDb, THostKey aKey, const std::string& aData) {
  EnsureDataTable(aDb);
  // INSERT OR REPLACE on the primary key keeps one text per key, the latest.
  TSqliteStatement& st = aDb.Sql().Cached("INSERT OR REPLACE INTO korvan_sys_object_data (id, data) VALUES (?, ?)");
  st.BindInt64(1, static_cast<int64_t>(aKey));
  st.BindText(2, aData);
  st.Execute();
}

void DropSysData(THostDb& aDb, THostKey aKey) {
  EnsureDataTable(aDb);
  // The object's data text and its GUID and identity row both go, by key.
  for (const char* sql : {"DELETE FROM korvan_sys_object_data WHERE id = ?", "DELETE FROM korvan_sys_objects WHERE id = ?"}) {
    TSqliteStatement& st = aDb.Sql().Cached(sql);
    st.BindInt64(1, static_cast<int64_t>(aKey));
    st.Execute();
  }
}

// The GUID (column 0) or the identity (column 1) kept for the key; empty when none is.
std::string ReadSysIdentity(THostDb& aDb, THostKey aKey, int aColumn) {
  TSqliteStatement& st = aDb.Sql().Cached("SELECT guid, identity FROM korvan_sys_objects WHERE id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aKey));
  return st.Step() ? std::string(st.ColumnText(aColumn)) : std::string();
}

// Keeps the data text, whose header aHeader is, with the GUID and identity it names (those it leaves out
// stay as they were).
void WriteSysText(THostDb& aDb, THostKey aKey, const std::string& aData, const THostSysHeader& header) {
  TSqliteTransaction transaction(aDb.Sql());
  WriteSysData(aDb, aKey, aData);
  // The identity row is written only when the header names a GUID or an identity. The one it
  // leaves out is read back first, so REPLACE does not blank it: a header with only a Guid keeps
  // the stored identity, or the empty text when there was no row.
  if (header.Guid || header.Identity) {
    TSqliteStatement& st = aDb.Sql().Cached("INSERT OR REPLACE INTO korvan_sys_objects (id, guid, identity) VALUES (?, ?, ?)");
    st.BindInt64(1, static_cast<int64_t>(aKey));
    st.BindText(2, header.Guid ? *header.Guid : ReadSysIdentity(aDb, aKey, 0));
    st.BindText(3, header.Identity ? *header.Identity : ReadSysIdentity(aDb, aKey, 1));
    st.Execute();
  }
  transaction.Commit();
}

// ksoAnyKind matches every kind.
bool KindWanted(int32_t aKind, int32_t aWanted) { return aWanted == ksoAnyKind || aKind == aWanted; }

class THostSysObject;

// A list read once when it is made.
class THostSysObjectList : public TRefObject, public IKorvanSysObjects {
public:
  // The rows are fixed when the list is made; later changes to the store do not show in Count or
  // Item.
  THostSysObjectList(TRef<THostDb> aDb, std::vector<TSysRow> aRows) : FDb(std::move(aDb)), FRows(std::move(aRows)) {}
  int32_t Count() override { return static_cast<int32_t>(FRows.size()); }
  TRef<IKorvanSysObjectInfo> Item(int32_t anIndex) override;

private:
  TRef<THostDb> FDb;
  std::vector<TSysRow> FRows;
};

class THostSysObject : public TRefObject, public IKorvanSysObjectInfo {
public:
  THostSysObject(TRef<THostDb> aDb, TSysRow aRow) : FDb(std::move(aDb)), FRow(std::move(aRow)) {}

  std::string Id() override { return LocalIdText(FRow.Key); }
  // The empty text for a top-level object, whose Owner is 0.
  std::string OwnerId() override { return FRow.Owner ? LocalIdText(FRow.Owner) : std::string(); }
  int32_t TypeCode() override { return FRow.Kind; }
  std::string Name() override { return FRow.Name; }
  // The owner is looked up again on each call, not kept.
  TRef<IKorvanSysObjectInfo> Owner() override { return FRow.Owner ? FindHostSysObject(FDb, FRow.Owner) : nullptr; }
  TRef<IKorvanSysObjects> Children(int32_t aKind, int32_t aMode) override {
    std::vector<TSysRow> rows;
    for (const TSysKindRow& kindRow : SysKindRows) {
      const char* ownerColumn = OwnerColumn(kindRow.Kind);
      if (!ownerColumn || !CanHold(FRow.Kind, kindRow.Kind)) continue;
      // A kind is read when it is the kind asked for or, with kcmDescend, when it may hold that
      // kind. Only rows owned directly by this object are read: for an area asked for styles with
      // kcmDescend, its vector maps and layers come back, and the styles held by them do not.
      bool wanted = KindWanted(kindRow.Kind, aKind) || (aMode == kcmDescend && CanHold(kindRow.Kind, aKind));
      if (!wanted) continue;
      ReadRows(*FDb, kindRow, Filter(kindRow, ownerColumn), &FRow.Key, rows);
    }
    return MakeRef<THostSysObjectList>(FDb, std::move(rows));
  }
  std::string Guid() override { return ReadSysIdentity(*FDb, FRow.Key, 0); }
  std::string Identity() override { return ReadSysIdentity(*FDb, FRow.Key, 1); }
  std::string GetData(int32_t aFormat, int32_t aFlags) override {
    CheckDataFormat(aFormat, aFlags);
    return ReadSysData(*FDb, FRow.Key);
  }
  // The stored object takes the name the text gives at once, as its own Save stores it.
  void SetData(const std::string& aData, int32_t aFormat, int32_t aFlags) override {
    CheckDataFormat(aFormat, aFlags);
    // The header is parsed, and a style's owner checked, before the transaction starts, so a
    // refused text changes nothing.
    const THostSysHeader header = ReadHostSysHeader(aData);
    if (FRow.Kind == ksoStyle) CheckHostStyleOwner(*FDb, FRow.Key, FRow.Owner, header);
    TSqliteTransaction transaction(FDb->Sql());
    WriteSysText(*FDb, FRow.Key, aData, header);
    if (header.Name) RenameHostSysObject(FDb, FRow.Kind, FRow.Key, *header.Name);
    transaction.Commit();
    // The cached name follows only after the commit, so it never shows a name the store does not
    // hold.
    if (header.Name) FRow.Name = *header.Name;
  }

private:
  TRef<THostDb> FDb;
  TSysRow FRow;
};

TRef<IKorvanSysObjectInfo> THostSysObjectList::Item(int32_t anIndex) {
  // The index is checked against Count before FRows is read.
  CheckIndex(anIndex, Count());
  return MakeRef<THostSysObject>(FDb, FRows[static_cast<size_t>(anIndex)]);
}

} // namespace

TRef<IKorvanSysObjectInfo> FindHostSysObject(TRef<THostDb> aDb, THostKey aKey) {
  // Key 0 is no object.
  if (!aKey) return nullptr;
  std::vector<TSysRow> rows;
  for (const TSysKindRow& kindRow : SysKindRows) {
    ReadRows(*aDb, kindRow, Filter(kindRow, "id"), &aKey, rows);
    // The first kind in SysKindRows whose table holds the key wins; the two map kinds share
    // korvan_maps and are told apart by their kind filter.
    if (!rows.empty()) return MakeRef<THostSysObject>(aDb, rows.front());
  }
  return nullptr;
}

TRef<IKorvanSysObjects> HostSystemObjects(TRef<THostDb> aDb, int32_t aKind, int32_t aMode) {
  std::vector<TSysRow> rows;
  for (const TSysKindRow& kindRow : SysKindRows) {
    if (!KindWanted(kindRow.Kind, aKind)) continue;
    // kcmOwn skips every kind with an owner column, leaving areas and reference books; kcmDescend
    // reads every row of the wanted kinds.
    if (aMode != kcmDescend && OwnerColumn(kindRow.Kind)) continue;
    ReadRows(*aDb, kindRow, kindRow.Select, nullptr, rows);
  }
  return MakeRef<THostSysObjectList>(aDb, std::move(rows));
}

// Checks the character set only; the decoding and the BSON structure are checked by
// ReadHostSysHeader.
void CheckHostBase64Text(const std::string& aData, const char* aWhat) {
  for (char c : aData) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/' || c == '=' || c == '\r' || c == '\n' || c == ' ';
    if (!ok) throw EKorvanHostError(Format("Данные %s не являются текстом Base64", {aWhat}));
  }
}

// ---- THostSysObjectFace

THostSysObjectFace::THostSysObjectFace(TRef<THostDb> aDb, THostKey aKey, bool aSaved, int32_t aKind)
    : FSysDb(std::move(aDb)), FSysKey(aKey), FSysKind(aKind) {
  // Runs at construction, so a reused id never shows an earlier object's text.
  if (!aSaved) DropSysData(*FSysDb, FSysKey);
}

std::string THostSysObjectFace::GetData(int32_t aFormat, int32_t aFlags) {
  CheckDataFormat(aFormat, aFlags);
  return ReadSysData(*FSysDb, FSysKey);
}

// The subclass's CheckDataHeader may refuse the text before it is written; the name goes through
// the object's own setter and is stored by its Save, outside this write; DataSet runs last so it
// can fill what the text left out.
void THostSysObjectFace::SetData(const std::string& aData, int32_t aFormat, int32_t aFlags) {
  CheckDataFormat(aFormat, aFlags);
  const THostSysHeader header = ReadHostSysHeader(aData);
  CheckDataHeader(header);
  WriteSysText(*FSysDb, FSysKey, aData, header);
  if (header.Name) SetName(*header.Name);
  DataSet();
}

void DropHostSysData(THostDb& aDb, THostKey aKey) { DropSysData(aDb, aKey); }

void CheckHostStyleOwner(THostDb& aDb, THostKey aStyle, THostKey anOwner, const THostSysHeader& aHeader) {
  // Passes when the text names no owner, names the empty one, or names an id whose key is the
  // style's owner.
  if (!aHeader.OwnerId || aHeader.OwnerId->empty() || aDb.KeyOfIdText(*aHeader.OwnerId) == anOwner) return;
  throw EKorvanHostError(Format("Стиль %s принадлежит объекту %s; данные, где его владелец %s, не записаны: "
                                "владелец стиля не меняется",
                                {LocalIdText(aStyle), LocalIdText(anOwner), *aHeader.OwnerId}));
}

TRef<IKorvanSysObjectInfo> THostSysObjectFace::Stored() {
  // Found only once the object's row is saved.
  TRef<IKorvanSysObjectInfo> stored = FindHostSysObject(FSysDb, FSysKey);
  if (!stored) throw EKorvanHostError(Format("Объект \"%s\" ещё не сохранён", {LocalIdText(FSysKey)}));
  return stored;
}

// ---- the database's system objects (THostDb) ----

TRef<IKorvanSysObjects> THostDb::SystemObjects(int32_t aKind, int32_t aMode) {
  // Kinds are checked as one consecutive range of codes from ksoArea to ksoSemTable.
  if (aKind != ksoAnyKind && (aKind < ksoArea || aKind > ksoSemTable))
    throw EKorvanHostError(Format("%d не является видом системного объекта", {aKind}));
  return HostSystemObjects(TRef<THostDb>(this), aKind, aMode);
}

TRef<IKorvanSysObjectInfo> THostDb::GetSysObject(const std::string& anId) {
  THostKey key;
  // An id that does not parse gives nil rather than an error.
  if (!TryParseLocalId(anId, key)) return nullptr;
  return FindHostSysObject(TRef<THostDb>(this), key);
}

void THostDb::SetSysObjectIdentity(const std::string& anId, const std::string& aGuid, const std::string& anIdentity) {
  THostKey key;
  // Unlike GetSysObject, an id that does not parse or names no object raises.
  if (!TryParseLocalId(anId, key) || !FindHostSysObject(TRef<THostDb>(this), key))
    throw EKorvanHostError(Format("Системный объект \"%s\" не существует", {anId}));
  TSqliteStatement& st = Sql().Cached("INSERT OR REPLACE INTO korvan_sys_objects (id, guid, identity) VALUES (?, ?, ?)");
  st.BindInt64(1, static_cast<int64_t>(key));
  // Both columns are replaced together; a non-empty GUID is stored in normalized form and an empty
  // one stays empty.
  st.BindText(2, aGuid.empty() ? std::string() : NormalizedGuid(aGuid));
  st.BindText(3, anIdentity);
  st.Execute();
}
