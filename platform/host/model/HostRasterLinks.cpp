/*
 * Keeps the raster file name and four reference marks of one cell (map, column, row) of a raster
 * map as one row of korvan_raster_links. FindHostRasterLink turns the map id into its key, reads
 * the cell's row and returns a link loaded from it, or nil. AddHostRasterLink returns a link that
 * is not yet stored; its values reach the table only when Save runs, and Delete removes the row by
 * the same three keys. THostDb::Link and THostDb::AddLink only forward to these two functions.
 */
#include "platform/host/model/HostRasterLinks.h"

namespace {

class THostRasterLink : public TRefObject, public IKorvanRasterLink {
public:
  // The link holds a reference to the database, so a link handed out keeps the database alive for
  // Save and Delete.
  THostRasterLink(TRef<THostDb> aDb, THostKey aMap, int32_t aColumn, int32_t aRow)
      : FDb(std::move(aDb)), FMap(aMap), FColumn(aColumn), FRow(aRow) {}

  std::string MapId() override { return LocalIdText(FMap); }
  int32_t Column() override { return FColumn; }
  int32_t Row() override { return FRow; }
  std::string FileName() override { return FFileName; }
  void SetFileName(const std::string& aFileName) override { FFileName = aFileName; }
  // FRepers runs left, top, right, bottom, the same order as parameters 5 to 8 in Save and result
  // columns 1 to 4 in Load.
  int32_t ReperLeft() override { return FRepers[0]; }
  void SetReperLeft(int32_t aValue) override { FRepers[0] = aValue; }
  int32_t ReperTop() override { return FRepers[1]; }
  void SetReperTop(int32_t aValue) override { FRepers[1] = aValue; }
  int32_t ReperRight() override { return FRepers[2]; }
  void SetReperRight(int32_t aValue) override { FRepers[2] = aValue; }
  int32_t ReperBottom() override { return FRepers[3]; }
  void SetReperBottom(int32_t aValue) override { FRepers[3] = aValue; }

  void Save() override {
    // The map is checked on every Save, so a link whose map has since been removed or is not a
    // raster map raises before anything is written.
    CheckRasterMap(*FDb, FMap);
    TSqliteStatement& st = FDb->Sql().Cached(
        "INSERT OR REPLACE INTO korvan_raster_links (map_id, col, row, file_name, reper_left, reper_top, "
        "reper_right, reper_bottom) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.BindInt64(1, static_cast<int64_t>(FMap));
    st.BindInt64(2, FColumn);
    st.BindInt64(3, FRow);
    st.BindText(4, FFileName);
    for (int i = 0; i < 4; ++i)
      st.BindInt64(5 + i, FRepers[i]);
    st.Execute();
  }
  // A link that was never saved matches no row, so deleting it changes nothing.
  void Delete() override {
    TSqliteStatement& st =
        FDb->Sql().Cached("DELETE FROM korvan_raster_links WHERE map_id = ? AND col = ? AND row = ?");
    st.BindInt64(1, static_cast<int64_t>(FMap));
    st.BindInt64(2, FColumn);
    st.BindInt64(3, FRow);
    st.Execute();
  }

  // Expects the column order of the SELECT in FindHostRasterLink: the file name at 0, the marks at
  // 1 to 4, each narrowed to int32_t.
  void Load(TSqliteStatement& aRow) {
    FFileName = aRow.ColumnText(0);
    for (int i = 0; i < 4; ++i)
      FRepers[i] = static_cast<int32_t>(aRow.ColumnInt64(1 + i));
  }

  // Raises unless the key is that of a stored raster map.
  static void CheckRasterMap(THostDb& aDb, THostKey aMap) {
    TSqliteStatement& st = aDb.Sql().Cached("SELECT kind FROM korvan_maps WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aMap));
    // A missing map and a map of another kind raise different messages.
    if (!st.Step()) throw EKorvanHostError(Format("Карта \"%s\" не существует", {LocalIdText(aMap)}));
    if (st.ColumnInt64(0) != kmkRaster)
      throw EKorvanHostError(Format("Карта \"%s\" не является растровой", {LocalIdText(aMap)}));
  }

private:
  TRef<THostDb> FDb;
  THostKey FMap;
  int32_t FColumn;
  int32_t FRow;
  std::string FFileName;
  int32_t FRepers[4] = {0, 0, 0, 0};
};

// FindRow gives a zero key when no map has this id, and that case raises.
THostKey MapKey(THostDb& aDb, const std::string& aMapId) {
  THostKey key = aDb.FindRow("korvan_maps", aMapId);
  if (!key) throw EKorvanHostError(Format("Карта \"%s\" не существует", {aMapId}));
  return key;
}

} // namespace

TRef<IKorvanRasterLink> FindHostRasterLink(TRef<THostDb> aDb, const std::string& aMapId, int32_t aColumn,
                                           int32_t aRow) {
  THostKey map = MapKey(*aDb, aMapId);
  TSqliteStatement& st =
      aDb->Sql().Cached("SELECT file_name, reper_left, reper_top, reper_right, reper_bottom FROM "
                        "korvan_raster_links WHERE map_id = ? AND col = ? AND row = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(map));
  st.BindInt64(2, aColumn);
  st.BindInt64(3, aRow);
  // A cell with no stored row gives nil rather than raising, but an unknown map id has already
  // raised in MapKey.
  if (!st.Step()) return nullptr;
  auto link = MakeRef<THostRasterLink>(aDb, map, aColumn, aRow);
  link->Load(st);
  return link;
}

TRef<IKorvanRasterLink> AddHostRasterLink(TRef<THostDb> aDb, const std::string& aMapId, int32_t aColumn,
                                          int32_t aRow) {
  THostKey map = MapKey(*aDb, aMapId);
  // The checks run in this order: the map exists, it is a raster map, and the cell has no stored
  // link. Because the returned link is not stored until Save, two AddLink calls on the same cell
  // before either is saved both succeed.
  THostRasterLink::CheckRasterMap(*aDb, map);
  if (FindHostRasterLink(aDb, aMapId, aColumn, aRow))
    throw EKorvanHostError(
        Format("У ячейки %d:%d карты \"%s\" уже есть ссылка на растр", {aColumn, aRow, aMapId}));
  return MakeRef<THostRasterLink>(aDb, map, aColumn, aRow);
}

// ---- the database's raster links (THostDb) ----

TRef<IKorvanRasterLink> THostDb::Link(const std::string& aMapId, int32_t aColumn, int32_t aRow) {
  // The database is wrapped in a reference so that the link it returns can hold on to it.
  return FindHostRasterLink(TRef<THostDb>(this), aMapId, aColumn, aRow);
}

TRef<IKorvanRasterLink> THostDb::AddLink(const std::string& aMapId, int32_t aColumn, int32_t aRow) {
  return AddHostRasterLink(TRef<THostDb>(this), aMapId, aColumn, aRow);
}
