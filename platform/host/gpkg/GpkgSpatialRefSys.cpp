#include "platform/host/gpkg/GpkgSpatialRefSys.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdal_bridge/GdalBridgeDefinitionFiles.h"
#include "platform/host/gpkg/GpkgContents.h"
#include "platform/host/gpkg/GpkgObjects.h"
#include "platform/host/gpkg/GpkgProj.h"
#include "platform/host/model/HostDb.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/rtl/TextCase.h"

namespace {

// Identifications below this confidence are of systems PROJ does not hold equivalent.
constexpr int Equivalent = 70;

std::string Trimmed(const std::string& aText) {
  const size_t first = aText.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return aText.substr(first, aText.find_last_not_of(" \t\r\n") + 1 - first);
}

// PROJ's functions, once a context was made: the library is loaded.
const TGpkgProj& Proj() { return *GpkgProj(); }

// A context of its own, silent: nothing of the process's default context changes. Nil without PROJ.
class TProjContext {
public:
  TProjContext() : FContext(GpkgProj() ? Proj().proj_context_create() : nullptr) {
    if (FContext) Proj().proj_log_func(FContext, nullptr, [](void*, int, const char*) {});
  }
  ~TProjContext() {
    if (FContext) Proj().proj_context_destroy(FContext);
  }
  TProjContext(const TProjContext&) = delete;
  TProjContext& operator=(const TProjContext&) = delete;
  PJ_CONTEXT* Get() const { return FContext; }

private:
  PJ_CONTEXT* FContext;
};

struct TPjFree {
  void operator()(PJ* aPj) const { Proj().proj_destroy(aPj); }
};
using TPj = std::unique_ptr<PJ, TPjFree>;

bool ParseCode(const char* aText, int32_t& aCode) {
  if (!aText) return false;
  const std::string_view text(aText);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), aCode);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && aCode > 0;
}

// The system of the description in its declared format, never by PROJ's guessing of the text. One that
// names a file by its path raises, as the bridge refuses it: PROJ would open the file as it stands.
TPj ReadSystem(PJ_CONTEXT* aContext, const TGpkgCoordinateSystem& aSystem) {
  const std::string format = Trimmed(aSystem.Format);
  const std::string text = Trimmed(aSystem.Parameters);
  if (text.empty()) return nullptr;
  if (const std::string refusal = KorvanGdal::DefinitionFileRefusal(format, text); !refusal.empty())
    throw EKorvanHostError(Format("Описание системы координат не передаётся PROJ: %s", {refusal}));
  if (SameText(format, "EPSG")) {
    int32_t code;
    if (!ParseCode(text.c_str(), code)) return nullptr;
    return TPj(Proj().proj_create_from_database(aContext, "EPSG", text.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
  }
  if (SameText(format, "PROJ4")) {
    const bool crs = text.find("+type=crs") != std::string::npos;
    return TPj(Proj().proj_create(aContext, crs ? text.c_str() : (text + " +type=crs").c_str()));
  }
  if (SameText(format, "WKT"))
    return TPj(Proj().proj_create_from_wkt(aContext, text.c_str(), nullptr, nullptr, nullptr));
  return nullptr;
}

// The one system of an authority PROJ holds equivalent to aSystem; nil when none or several are. A
// system bound to a datum shift keeps its own description, which the authority's would lose.
TPj IdentifiedSystem(PJ_CONTEXT* aContext, PJ* aSystem) {
  if (Proj().proj_get_type(aSystem) == PJ_TYPE_BOUND_CRS) return nullptr;
  int* confidences = nullptr;
  PJ_OBJ_LIST* matches = Proj().proj_identify(aContext, aSystem, nullptr, nullptr, &confidences);
  TPj best;
  if (matches) {
    const int count = Proj().proj_list_get_count(matches);
    if (count > 0 && confidences[0] >= Equivalent && (count == 1 || confidences[1] < confidences[0]))
      best.reset(Proj().proj_list_get(aContext, matches, 0));
    Proj().proj_list_destroy(matches);
  }
  Proj().proj_int_list_destroy(confidences);
  return best;
}

// The system under another name. A system bound to a datum shift is its source system (the one its
// definition names) bound to the same hub by the same shift, the source under that name. GDAL's check of
// a definition refuses a name that holds a double quote (which the text doubles): it becomes a single one.
TPj Renamed(PJ_CONTEXT* aContext, PJ* aSystem, std::string aName) {
  std::replace(aName.begin(), aName.end(), '"', '\'');
  if (Proj().proj_get_type(aSystem) != PJ_TYPE_BOUND_CRS)
    return TPj(Proj().proj_alter_name(aContext, aSystem, aName.c_str()));
  const TPj source(Proj().proj_get_source_crs(aContext, aSystem)), hub(Proj().proj_get_target_crs(aContext, aSystem)),
      shift(Proj().proj_crs_get_coordoperation(aContext, aSystem));
  if (!source || !hub || !shift) return nullptr;
  const TPj named(Proj().proj_alter_name(aContext, source.get(), aName.c_str()));
  return named ? TPj(Proj().proj_crs_create_bound_crs(aContext, named.get(), hub.get(), shift.get())) : nullptr;
}

bool Unnamed(PJ* aSystem) {
  const char* name = Proj().proj_get_name(aSystem);
  return !name || !*name || std::string_view(name) == "unknown";
}

// A row's definition is aDefinition's system: the same text, or one PROJ holds equivalent. A text PROJ
// cannot read (another program's "undefined"), or one naming a file, is another system.
bool DefinesSystem(const std::string& aRowDefinition, const std::string& aDefinition) {
  if (aRowDefinition == aDefinition) return true;
  if (!KorvanGdal::DefinitionFileRefusal("WKT", aRowDefinition).empty()) return false;
  TProjContext context;
  if (!context.Get()) return false;
  TPj row(Proj().proj_create_from_wkt(context.Get(), aRowDefinition.c_str(), nullptr, nullptr, nullptr));
  TPj own(Proj().proj_create_from_wkt(context.Get(), aDefinition.c_str(), nullptr, nullptr, nullptr));
  return row && own &&
         Proj().proj_is_equivalent_to_with_ctx(context.Get(), row.get(), own.get(),
                                        PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS);
}

// The id of a row of gpkg_spatial_ref_sys for the definition: the authority's code when its row is
// free or already the authority's and of this system, else a row of its own.
int32_t SrsRow(TSqliteDb& aSql, const TGpkgSrsDefinition& aDefinition, const std::string& aCaption) {
  const std::string description = aCaption.empty() ? aDefinition.Name : aCaption;
  if (!aDefinition.Organization.empty()) {
    TSqliteStatement& st = aSql.Cached(
        "SELECT organization, organization_coordsys_id, definition FROM gpkg_spatial_ref_sys WHERE srs_id = ?");
    bool free = true, same = false;
    {
      TStatementReset reset(st);
      st.BindInt64(1, aDefinition.Code);
      if (st.Step()) {
        free = false;
        // Another program's row may claim the code for another system.
        same = SameText(st.ColumnText(0), aDefinition.Organization) && st.ColumnInt64(1) == aDefinition.Code &&
               DefinesSystem(std::string(st.ColumnText(2)), aDefinition.Definition);
      }
    }
    if (same) return aDefinition.Code;
    if (free) {
      TSqliteStatement& insert = aSql.Cached("INSERT INTO gpkg_spatial_ref_sys (srs_name, srs_id, "
                                             "organization, organization_coordsys_id, definition, "
                                             "description) VALUES (?1, ?2, ?3, ?2, ?4, ?5)");
      insert.BindText(1, aDefinition.Name);
      insert.BindInt64(2, aDefinition.Code);
      insert.BindText(3, aDefinition.Organization);
      insert.BindText(4, aDefinition.Definition);
      insert.BindText(5, description);
      insert.Execute();
      return aDefinition.Code;
    }
  }
  {
    TSqliteStatement& st =
        aSql.Cached("SELECT srs_id FROM gpkg_spatial_ref_sys WHERE organization = 'NONE' AND "
                    "srs_id >= 100000 AND definition = ? ORDER BY srs_id LIMIT 1");
    TStatementReset reset(st);
    st.BindText(1, aDefinition.Definition);
    if (st.Step()) return static_cast<int32_t>(st.ColumnInt64(0));
  }
  const int64_t id =
      std::max<int64_t>(100000, aSql.QueryInt64("SELECT MAX(srs_id) + 1 FROM gpkg_spatial_ref_sys", 0));
  if (id > INT32_MAX) throw EKorvanHostError("В базе данных не осталось свободных номеров систем координат");
  TSqliteStatement& insert = aSql.Cached("INSERT INTO gpkg_spatial_ref_sys (srs_name, srs_id, organization, "
                                         "organization_coordsys_id, definition, "
                                         "description) VALUES (?1, ?2, 'NONE', ?2, ?3, ?4)");
  insert.BindText(1, aDefinition.Name);
  insert.BindInt64(2, id);
  insert.BindText(3, aDefinition.Definition);
  insert.BindText(4, description);
  insert.Execute();
  return static_cast<int32_t>(id);
}

} // namespace

TGpkgSrsDefinition GpkgSrsDefinition(const TGpkgCoordinateSystem& aSystem) {
  TGpkgSrsDefinition result;
  if (aSystem.SwitchXY) return result;
  TProjContext context;
  if (!context.Get()) return result;
  TPj system = ReadSystem(context.Get(), aSystem);
  if (!system || !Proj().proj_is_crs(system.get())) return result;
  int32_t code = 0;
  if (!ParseCode(Proj().proj_get_id_code(system.get(), 0), code))
    if (TPj identified = IdentifiedSystem(context.Get(), system.get());
        identified && ParseCode(Proj().proj_get_id_code(identified.get(), 0), code))
      system = std::move(identified);
  // A system its description leaves unnamed (a PROJ string) is named by its caption in the definition,
  // which is all other programs read of it: GDAL, and QGIS through it, show that name.
  if (const std::string caption = Trimmed(aSystem.Caption); Unnamed(system.get()) && !caption.empty())
    if (TPj named = Renamed(context.Get(), system.get(), caption)) system = std::move(named);
  const char* wkt = Proj().proj_as_wkt(context.Get(), system.get(), PJ_WKT1_GDAL, nullptr);
  if (!wkt || !*wkt) return result;
  result.Defined = true;
  result.Definition = wkt;
  if (code > 0) {
    result.Organization = Proj().proj_get_id_auth_name(system.get(), 0);
    result.Code = code;
  }
  result.Name = Unnamed(system.get()) ? Trimmed(aSystem.Caption) : Proj().proj_get_name(system.get());
  if (result.Name.empty()) result.Name = "NONE";
  return result;
}

void UpgradeGpkgSrsName(THostDb& aDb) {
  TSqliteDb& sql = aDb.Sql();
  const int32_t srsId = DeclaredGpkgSrsId(sql);
  if (srsId < 100000) return;
  const auto unnamed = [&](std::string& aName, std::string& aDefinition) {
    TSqliteStatement& st =
        sql.Cached("SELECT srs_name, definition FROM gpkg_spatial_ref_sys WHERE srs_id = ? AND "
                   "organization = 'NONE' AND (definition LIKE 'PROJCS[\"unknown\",%' OR "
                   "definition LIKE 'GEOGCS[\"unknown\",%')");
    TStatementReset reset(st);
    st.BindInt64(1, srsId);
    if (!st.Step()) return false;
    aName = Trimmed(std::string(st.ColumnText(0)));
    aDefinition = st.ColumnText(1);
    return !aName.empty() && aName != "NONE";
  };
  std::string name, definition;
  if (!unnamed(name, definition) || !KorvanGdal::DefinitionFileRefusal("WKT", definition).empty()) return;
  TProjContext context;
  if (!context.Get()) return;
  const TPj system(Proj().proj_create_from_wkt(context.Get(), definition.c_str(), nullptr, nullptr, nullptr));
  TPj named;
  if (system && Proj().proj_is_crs(system.get())) named = Renamed(context.Get(), system.get(), name);
  const char* wkt = named ? Proj().proj_as_wkt(context.Get(), named.get(), PJ_WKT1_GDAL, nullptr) : nullptr;
  if (!wkt || !*wkt) return;
  TSqliteTransaction transaction(sql);
  // Asked again under the write lock: another connection may have named it since.
  if (!unnamed(name, definition)) return;
  TSqliteStatement& update = sql.Cached("UPDATE gpkg_spatial_ref_sys SET definition = ? WHERE srs_id = ?");
  update.BindText(1, wkt);
  update.BindInt64(2, srsId);
  update.Execute();
  transaction.Commit();
}

void DeclareGpkgCoordinateSystem(THostDb& aDb, const TGpkgCoordinateSystem& aSystem) {
  const TGpkgSrsDefinition definition = GpkgSrsDefinition(aSystem);
  TSqliteDb& sql = aDb.Sql();
  TSqliteTransaction transaction(sql);
  const int32_t srsId = definition.Defined ? SrsRow(sql, definition, Trimmed(aSystem.Caption)) : -1;
  KeepDeclaredGpkgSrsId(sql, srsId);
  std::vector<std::string> tables;
  {
    TSqliteStatement& st = sql.Cached("SELECT feature_table FROM korvan_layers ORDER BY id");
    TStatementReset reset(st);
    while (st.Step())
      tables.emplace_back(st.ColumnText(0));
  }
  // The id in each blob's header (bytes 5 to 8, little-endian, as the store writes it).
  char id[4];
  std::memcpy(id, &srsId, sizeof id);
  for (const std::string& table : tables) {
    // A layer whose stored table name fails the check is refused, and left alone here; a table not of the
    // store's form is made anew from the layer's shapes when its views are.
    if (!IsCheckedTableName(table) || GpkgObjectTableForm(sql, table) != gofStore) continue;
    TSqliteStatement& blobs =
        sql.Cached("UPDATE " + QuoteStoreName(GpkgObjectTable(table)) +
                   " SET geom = CAST(substr(geom, 1, 4) || ? || substr(geom, 9) AS BLOB) "
                   "WHERE substr(geom, 1, 4) = X'47500003'");
    blobs.BindBlob(1, id, sizeof id);
    blobs.Execute();
  }
  UpdateAllGpkgLayerViews(aDb);
  transaction.Commit();
  aDb.MetadataChanged();
}
