// What the host program's import without a window leaves in the layers other GIS programs read: every
// object a row of its layer's view, those without geometry too, and every geometry there readable.

#include "tests/apps/korvan-host/ImportCommandFixture.h"

#include <map>

namespace {

const std::string kZone38 = "\"WGS 84 / UTM zone 38N\",\"EPSG\",\"32638\",0",
                  kZone37Row = "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",1";

// The plan of zone 37 with a third parcel, "37:05:0102003:9", that has no coordinates, and the block's
// contour at Y 30,000,000, beyond the projection's domain, so that the block's centre, where the import
// puts a parcel without coordinates, does not transform either; with aFarFirst the first parcel,
// "37:05:0102003:7", lies there too.
std::string PlanWithABareParcel(bool aFarFirst) {
  std::string plan = ReadText(kData + "/apps/korvan-host/PlanZone37.xml");
  const size_t first = plan.find("<Parcel "), second = plan.find("<Parcel ", first + 1);
  if (aFarFirst) plan = MovedOrdinates(plan, 6160000, 30000000, 1, first, second);
  plan = MovedOrdinates(plan, 6160000, 30000000, 1, plan.find("<SpatialData>"), plan.find("</SpatialData>"));
  plan.insert(plan.find("</Parcels>"), "<Parcel CadastralNumber=\"37:05:0102003:9\" State=\"06\" "
                                       "DateCreated=\"2017-03-01\"><Area><Area>600</Area><Unit>055</Unit></Area>"
                                       "</Parcel>\n      ");
  return plan;
}

// The parcels' view as GDAL reads it: each parcel by its number with its area and its geometry's
// envelope (none when it has no geometry), the count, the extent, the numbers a spatial filter over
// everything finds and the rows of the view's spatial index.
struct TParcelsRead {
  std::map<std::string, std::pair<double, std::optional<OGREnvelope>>> Parcels;
  int64_t Count = -1;
  OGREnvelope Extent;
  std::set<std::string> Found;
  int64_t IndexRows = -1;
  std::string Errors;
};

TParcelsRead ReadParcels(const std::string& aDatabase) {
  TParcelsRead read;
  GDALDatasetH dataset = OpenOgr(aDatabase);
  if (!dataset) return read;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
    const std::string name = OGR_L_GetName(layer);
    if (name.rfind("Земельные участки - ", 0) != 0) continue;
    CPLErrorReset();
    read.Count = OGR_L_GetFeatureCount(layer, TRUE);
    OGR_L_GetExtent(layer, &read.Extent, FALSE);
    const auto number = [](OGRFeatureH aFeature) {
      return std::string(OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, "CadastralNumber")));
    };
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      auto& parcel = read.Parcels[number(feature)];
      parcel.first = OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "Area"));
      if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature)) {
        parcel.second.emplace();
        OGR_G_GetEnvelope(geometry, &*parcel.second);
      }
      OGR_F_Destroy(feature);
    }
    OGR_L_SetSpatialFilterRect(layer, -1e9, -1e9, 1e9, 1e9);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      read.Found.insert(number(feature));
      OGR_F_Destroy(feature);
    }
    if (CPLGetLastErrorType() != CE_None) read.Errors = CPLGetLastErrorMsg();
    read.IndexRows = CountRows(aDatabase, ("SELECT count(*) FROM \"rtree_" + name + "_geom\"").c_str());
  }
  GDALClose(dataset);
  return read;
}

// The envelope that covers the parcels' geometries.
OGREnvelope Covering(const TParcelsRead& aRead) {
  OGREnvelope covering;
  bool first = true;
  for (const auto& [number, parcel] : aRead.Parcels)
    if (parcel.second) {
      if (first) covering = *parcel.second;
      else covering.Merge(*parcel.second);
      first = false;
    }
  return covering;
}

std::string EnvelopeText(const OGREnvelope& anEnvelope) {
  std::ostringstream text;
  text.precision(10);
  text << anEnvelope.MinX << " " << anEnvelope.MinY << " " << anEnvelope.MaxX << " " << anEnvelope.MaxY;
  return text.str();
}

// A parcel that fails to transform and a parcel without coordinates, imported with "Игнорировать элементы
// без координат" off, are rows of the parcels' view with their values and no geometry: GDAL counts and
// lists them, its spatial filter and the view's extent and index leave them out. An update import of
// the plan with the first parcel where it transforms gives it its geometry, which the spatial filter,
// the extent and the index then take in; the parcel without coordinates stays a row without geometry.
TEST_F(ImportCommandTest, AnObjectWithoutGeometryIsARowOfItsLayersView) {
  {
    const THostDatabase made = OpenOrCreateHostDatabase(Database(), false);
    ASSERT_TRUE(made.Db);
    made.Db->WritePreference(1, 0, "ImportKPT.IgnoreObjectsWithoutGeometryCheck", "0");
  }
  const std::string plan = Folder() + "/plan.xml";
  std::ofstream(plan, std::ios::binary) << PlanWithABareParcel(true);
  THostRun run = RunHost(Command({"--import", plan, "--map", "one", "--coordinate-system", kZone38,
                                  "--source-system", kZone37Row, Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Out.find("Ошибка: Объект \"37:05:0102003:7\": Не удается трансформировать точку"), std::string::npos)
      << run.Out;
  TParcelsRead read = ReadParcels(Database());
  EXPECT_EQ(read.Count, 3);
  ASSERT_EQ(read.Parcels.size(), 3u);
  EXPECT_EQ(read.Parcels["37:05:0102003:7"].first, 7800);
  EXPECT_FALSE(read.Parcels["37:05:0102003:7"].second);
  EXPECT_EQ(read.Parcels["37:05:0102003:9"].first, 600);
  EXPECT_FALSE(read.Parcels["37:05:0102003:9"].second);
  ASSERT_TRUE(read.Parcels["37:05:0102003:8"].second);
  EXPECT_EQ(read.Found, std::set<std::string>{"37:05:0102003:8"});
  EXPECT_EQ(EnvelopeText(read.Extent), EnvelopeText(*read.Parcels["37:05:0102003:8"].second));
  EXPECT_EQ(read.IndexRows, 1);
  EXPECT_EQ(read.Errors, "");

  std::ofstream(plan, std::ios::binary) << PlanWithABareParcel(false);
  run = RunHost(Command({"--import", plan, "--map", "project", "--source-system", kZone37Row, Database()}));
  EXPECT_EQ(run.Out.find("Ошибка: Объект \"37:05:0102003:7\""), std::string::npos) << run.Out;
  read = ReadParcels(Database());
  EXPECT_EQ(read.Count, 3);
  ASSERT_EQ(read.Parcels.size(), 3u);
  EXPECT_TRUE(read.Parcels["37:05:0102003:7"].second);
  EXPECT_FALSE(read.Parcels["37:05:0102003:9"].second);
  EXPECT_EQ(read.Found, (std::set<std::string>{"37:05:0102003:7", "37:05:0102003:8"}));
  EXPECT_EQ(EnvelopeText(read.Extent), EnvelopeText(Covering(read)));
  EXPECT_NE(EnvelopeText(read.Extent), EnvelopeText(*read.Parcels["37:05:0102003:8"].second));
  EXPECT_EQ(read.IndexRows, 2);
  EXPECT_EQ(read.Errors, "");
}

// Another program zeroed the GeoPackage geometry of every parcel of a plan, so that GDAL cannot read them
// and its spatial filter misses them; an update import of the same plan, which changes no shape, writes
// them again from the parcels' own shapes: GDAL reads each, finds it through the view's index, and the
// extent covers them.
TEST_F(ImportCommandTest, AGeometryAnotherProgramSpoiledIsWrittenAgainByAnUpdateOfTheSamePlan) {
  const std::string plan = kData + "/apps/korvan-host/PlanZone37.xml";
  THostRun run = RunHost(Command({"--import", plan, "--map", "one", Database()}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const TParcelsRead first = ReadParcels(Database());
  ASSERT_EQ(first.Found.size(), 2u);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
    // As a program that fires no triggers writes it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT 'korvan_gpkg_' || feature_table FROM korvan_layers WHERE name = "
                                 "'Земельные участки'",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_exec(db, ("UPDATE \"" + table + "\" SET geom = zeroblob(length(geom))").c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const TParcelsRead spoiled = ReadParcels(Database());
  CPLPopErrorHandler();
  EXPECT_EQ(spoiled.Found.size(), 0u);
  EXPECT_NE(spoiled.Errors, "");

  run = RunHost(Command({"--import", plan, "--map", "project", Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  const TParcelsRead read = ReadParcels(Database());
  EXPECT_EQ(read.Errors, "");
  EXPECT_EQ(read.Count, 2);
  for (const auto& [number, parcel] : first.Parcels) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(read.Parcels.count(number));
    ASSERT_TRUE(read.Parcels.at(number).second);
    EXPECT_EQ(EnvelopeText(*read.Parcels.at(number).second), EnvelopeText(*parcel.second));
  }
  EXPECT_EQ(read.Found, first.Found);
  EXPECT_EQ(read.IndexRows, 2);
  EXPECT_EQ(EnvelopeText(read.Extent), EnvelopeText(Covering(read)));
}

// Rows another program added by hand to the parcels' table of object geometries, through GDAL's SQL (whose
// triggers put them into the view's index) for objects that do not exist, are deleted by the next import
// into the layer, with one warning saying how many and of which layer: GDAL then counts, finds and indexes
// the parcels alone.
TEST_F(ImportCommandTest, RowsAddedByHandForObjectsThatDoNotExistAreDeletedByTheNextImport) {
  const std::string plan = kData + "/apps/korvan-host/PlanZone37.xml";
  THostRun run = RunHost(Command({"--import", plan, "--map", "one", Database()}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const TParcelsRead first = ReadParcels(Database());
  ASSERT_EQ(first.Count, 2);
  const auto [table, view] = ParcelTables(Database());
  ASSERT_FALSE(table.empty());
  {
    const char* const drivers[] = {"GPKG", nullptr};
    GDALDatasetH dataset = GDALOpenEx(Database().c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    for (const std::string& statement :
         {"INSERT INTO \"" + table + "\" (fid, geom) SELECT fid + 1000000, geom FROM \"" + table + "\"",
          "INSERT INTO \"" + table + "\" (fid) VALUES (7)"}) {
      CPLErrorReset();
      OGRLayerH result = GDALDatasetExecuteSQL(dataset, statement.c_str(), nullptr, nullptr);
      EXPECT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg() << " " << statement;
      if (result) GDALDatasetReleaseResultSet(dataset, result);
    }
    GDALClose(dataset);
  }
  ASSERT_EQ(ReadParcels(Database()).Count, 5);

  run = RunHost(Command({"--import", plan, "--map", "project", Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  const std::string warning = "Предупреждение: Из таблицы \"" + table +
                              "\" удалено строк объектов, которых нет в слое \"Земельные участки\": 3; вид \"" + view +
                              "\" показывает только объекты слоя\n";
  const size_t at = run.Err.find(warning);
  EXPECT_NE(at, std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("удалено строк", at + warning.size()), std::string::npos) << run.Err;
  const TParcelsRead read = ReadParcels(Database());
  EXPECT_EQ(read.Errors, "");
  EXPECT_EQ(read.Count, 2);
  EXPECT_EQ(read.Found, first.Found);
  EXPECT_EQ(read.IndexRows, 2);
  EXPECT_EQ(EnvelopeText(read.Extent), EnvelopeText(Covering(read)));
}

} // namespace
