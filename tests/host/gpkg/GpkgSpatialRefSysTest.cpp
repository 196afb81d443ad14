// The database's coordinate system as the GeoPackage declares it: the row PROJ's reading gives, and its
// id on every feature table, view and shape.

#include "platform/host/gpkg/GpkgSpatialRefSys.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/host/gpkg/GpkgObjects.h"
#include "tests/host/HostFixture.h"
#include "tests/host/OgrLayers.h"
#include "tests/support/TestFifo.h"

namespace {

const char* const Gauss =
    "+proj=tmerc +lat_0=0 +lon_0=38.1 +k=1 +x_0=1250000 +y_0=-5712900 +ellps=krass +units=m +no_defs";

TEST(GpkgSpatialRefSys, PROJsReadingOfASystem) {
  struct TCase {
    const char* What;
    TGpkgCoordinateSystem System;
    bool Defined;
    const char* Organization;
    int32_t Code;
  } cases[] = {
      {"EPSG code", {"Зона 37", "EPSG", " 32637 ", false}, true, "EPSG", 32637},
      {"PROJ string PROJ identifies",
       {"", "PROJ4", "+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs", false},
       true,
       "EPSG",
       32637},
      {"WKT with its authority",
       {"", "wkt",
        R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4326"]])",
        false},
       true,
       "EPSG",
       4326},
      {"a system of no authority", {"МСК-37", "PROJ4", Gauss, false}, true, "", 0},
      {"X and Y exchanged", {"", "EPSG", "32637", true}, false, "", 0},
      {"the local system", {"<Локальная система координат>", "", "", false}, false, "", 0},
      {"a zoned system", {"МСК", "MSK", "{\"Zones\": []}", false}, false, "", 0},
      {"no such code", {"", "EPSG", "999999", false}, false, "", 0},
      {"a code that is no number", {"", "EPSG", "EPSG:32637", false}, false, "", 0},
      {"a description PROJ refuses", {"", "WKT", "PROJCS[", false}, false, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TGpkgSrsDefinition definition = GpkgSrsDefinition(c.System);
    EXPECT_EQ(definition.Defined, c.Defined);
    EXPECT_EQ(definition.Organization, c.Organization);
    EXPECT_EQ(definition.Code, c.Code);
    if (c.Defined) EXPECT_EQ(definition.Definition.rfind(c.Code == 4326 ? "GEOGCS[" : "PROJCS[", 0), 0u);
  }
}

using GpkgSpatialRefSysDb = HostFixture;

// The ids that declare a table's system (its contents, its geometry column, the blobs it holds).
std::set<int64_t> DeclaredIds(THostDb& aDb, const std::string& aTable, bool aShapes) {
  std::set<int64_t> ids;
  for (const char* query : {"SELECT srs_id FROM gpkg_contents WHERE table_name = ? AND srs_id IS NOT NULL",
                            "SELECT srs_id FROM gpkg_geometry_columns WHERE table_name = ?"}) {
    TSqliteStatement& st = aDb.Sql().Cached(query);
    TStatementReset reset(st);
    st.BindText(1, aTable);
    while (st.Step())
      ids.insert(st.ColumnInt64(0));
  }
  if (aShapes) {
    TSqliteStatement& st = aDb.Sql().Cached("SELECT geom FROM \"" + aTable + "\"");
    TStatementReset reset(st);
    while (st.Step()) {
      int32_t id;
      std::memcpy(&id, st.ColumnBlob(0).data() + 4, sizeof id);
      ids.insert(id);
    }
  }
  return ids;
}

TEST_F(GpkgSpatialRefSysDb, EveryLayerIsDeclaredInTheDatabasesSystem) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Участок");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  const auto addShape = [&] {
    TRef<IKorvanContourPart> part =
        objects->AddObject(layer->Id())->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
    for (auto [x, y] : {std::pair{400000.0, 6180000.0}, {400010.0, 6180000.0}, {400010.0, 6180010.0}})
      part->AddVertex(-1, x, y, 0);
    part->SetClosed(KorvanTrue);
    objects->Commit();
  };
  addShape();
  const std::string table = "korvan_gpkg_layer_" + layer->Id(), view = "Участки - Карта";
  EXPECT_EQ(DeclaredIds(*Db, table, true), std::set<int64_t>{-1});

  DeclareGpkgCoordinateSystem(*Db, {"", "EPSG", "32637", false});
  EXPECT_EQ(
      Db->Sql().QueryInt64("SELECT organization_coordsys_id FROM gpkg_spatial_ref_sys WHERE srs_id = 32637 "
                           "AND organization = 'EPSG'",
                           0),
      32637);
  EXPECT_EQ(DeclaredIds(*Db, table, true), std::set<int64_t>{32637});
  EXPECT_EQ(DeclaredIds(*Db, view, false), std::set<int64_t>{32637});
  const auto layers = OgrLayers(FileName());
  ASSERT_TRUE(layers.count(view));
  EXPECT_EQ(layers.at(view).Srs, "EPSG:32637");
  // What is made later is declared so too.
  addShape();
  TRef<IKorvanLayer> later = AddLayer("Здания");
  EXPECT_EQ(DeclaredIds(*Db, table, true), std::set<int64_t>{32637});
  EXPECT_EQ(DeclaredIds(*Db, "Здания - Карта", false), std::set<int64_t>{32637});

  // A system of no authority gets a row of its own, the same one each time it is declared again.
  for (int i = 0; i < 2; ++i) {
    DeclareGpkgCoordinateSystem(*Db, {"МСК-37", "PROJ4", Gauss, false});
    EXPECT_EQ(DeclaredIds(*Db, table, true), std::set<int64_t>{100000});
    EXPECT_EQ(DeclaredIds(*Db, "Здания - Карта", false), std::set<int64_t>{100000});
  }
  EXPECT_EQ(Db->Sql().QueryInt64(
                "SELECT COUNT(*) FROM gpkg_spatial_ref_sys WHERE organization = 'NONE' AND "
                "organization_coordsys_id = srs_id AND srs_id >= 100000 AND definition LIKE 'PROJCS[%'",
                0),
            1);
  DeclareGpkgCoordinateSystem(*Db, {"<Локальная система координат>", "", "", false});
  EXPECT_EQ(DeclaredIds(*Db, table, true), std::set<int64_t>{-1});
  EXPECT_EQ(DeclaredIds(*Db, view, false), std::set<int64_t>{-1});
}

// A row another program wrote under the authority's code is reused only when its definition is the
// system's, in whatever form; one that claims the code for another system is left as it is, and the
// database's system gets a row of its own (the foreign row was declared as it stood).
TEST_F(GpkgSpatialRefSysDb, AForeignRowOfTheCodeIsReusedOnlyWhenItDefinesTheSystem) {
  AddLayer("Участки");
  const std::string utm37 =
      R"(PROJCS["UTM 37 N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],)"
      R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
      R"(PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",39],PARAMETER["scale_factor",0.9996],)"
      R"(PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1]])";
  const std::string gauss = GpkgSrsDefinition({"", "PROJ4", Gauss, false}).Definition;
  ASSERT_FALSE(gauss.empty());
  struct TCase {
    const char* Name;
    std::string Definition;
    int32_t Declared;
  } cases[] = {
      {"the system in another form", utm37, 32637},
      {"another system", gauss, 100000},
      {"no definition", "undefined", 100000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Db->Sql().Exec("DELETE FROM gpkg_spatial_ref_sys WHERE srs_id = 32637 OR srs_id >= 100000");
    TSqliteStatement& insert = Db->Sql().Cached(
        "INSERT INTO gpkg_spatial_ref_sys (srs_name, srs_id, organization, organization_coordsys_id, definition) "
        "VALUES ('чужая', 32637, 'EPSG', 32637, ?)");
    insert.BindText(1, c.Definition);
    insert.Execute();
    DeclareGpkgCoordinateSystem(*Db, {"", "EPSG", "32637", false});
    EXPECT_EQ(DeclaredGpkgSrsId(Db->Sql()), c.Declared);
    EXPECT_EQ(Query("SELECT definition FROM gpkg_spatial_ref_sys WHERE srs_id = 32637"), c.Definition);
    const auto layers = OgrLayers(FileName());
    ASSERT_TRUE(layers.count("Участки - Карта"));
    EXPECT_EQ(layers.at("Участки - Карта").Srs, "EPSG:32637");
  }
}

// The system of the database as GDAL gives it for a layer's view: what QGIS shows and transforms with.
struct TGdalSystem {
  bool Read = false, Valid = false, Projected = false;
  std::string Name, Projection;
  std::vector<double> Parameters; // central meridian, scale, false easting, false northing
  std::vector<double> Shift;      // the seven parameters to WGS 84; none without them
};

TGdalSystem GdalSystem(const std::string& aFileName, const std::string& aView) {
  TGdalSystem system;
  GDALDatasetH dataset = OpenOgr(aFileName);
  OGRLayerH layer = dataset ? GDALDatasetGetLayerByName(dataset, aView.c_str()) : nullptr;
  if (OGRSpatialReferenceH srs = layer ? OGR_L_GetSpatialRef(layer) : nullptr) {
    system.Read = true;
    system.Valid = OSRValidate(srs) == OGRERR_NONE;
    system.Projected = OSRIsProjected(srs);
    if (const char* name = OSRGetName(srs)) system.Name = name;
    if (const char* projection = OSRGetAttrValue(srs, "PROJECTION", 0)) system.Projection = projection;
    for (const char* parameter :
         {SRS_PP_CENTRAL_MERIDIAN, SRS_PP_SCALE_FACTOR, SRS_PP_FALSE_EASTING, SRS_PP_FALSE_NORTHING})
      system.Parameters.push_back(OSRGetProjParm(srs, parameter, -1, nullptr));
    double shift[7];
    if (OSRGetTOWGS84(srs, shift, 7) == OGRERR_NONE) system.Shift.assign(shift, shift + 7);
  }
  if (dataset) GDALClose(dataset);
  return system;
}

// A system of a PROJ string has no name of its own: GDAL, and QGIS through it, name it by the caption its
// definition carries, with its projection and its datum shift whole.
TEST_F(GpkgSpatialRefSysDb, ASystemOfAProjStringIsNamedByItsCaption) {
  AddLayer("Участки");
  const std::string msk50 = "+proj=tmerc +lat_0=0 +lon_0=35.48333333333 +k=1 +x_0=1250000 +y_0=-5914746.207 "
                            "+ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs";
  struct TCase {
    const char* What;
    TGpkgCoordinateSystem System;
    std::string Name;
    std::vector<double> Parameters, Shift;
  } cases[] = {
      {"a seven-parameter shift",
       {" МСК-50 зона 1 ", "PROJ4", msk50, false},
       "МСК-50 зона 1",
       {35.48333333333, 1, 1250000, -5914746.207},
       {23.57, -140.95, -79.8, 0, 0.35, 0.79, -0.22}},
      {"no shift", {"МСК-37", "PROJ4", Gauss, false}, "МСК-37", {38.1, 1, 1250000, -5712900}, {}},
      // GDAL's check refuses a name that holds a double quote.
      {"double quotes in the caption",
       {"Зона \"Талмир\" 1", "PROJ4", msk50, false},
       "Зона 'Талмир' 1",
       {35.48333333333, 1, 1250000, -5914746.207},
       {23.57, -140.95, -79.8, 0, 0.35, 0.79, -0.22}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    DeclareGpkgCoordinateSystem(*Db, c.System);
    EXPECT_EQ(Query("SELECT srs_name FROM gpkg_spatial_ref_sys WHERE srs_id = " +
                    std::to_string(DeclaredGpkgSrsId(Db->Sql()))),
              c.Name);
    const TGdalSystem system = GdalSystem(FileName(), "Участки - Карта");
    ASSERT_TRUE(system.Read);
    EXPECT_TRUE(system.Valid);
    EXPECT_TRUE(system.Projected);
    EXPECT_EQ(system.Name, c.Name);
    EXPECT_EQ(system.Projection, SRS_PT_TRANSVERSE_MERCATOR);
    // GDAL gives the shift back from PROJ's transformation, in its units: within their rounding.
    for (const auto& [got, expected] :
         {std::pair{&system.Parameters, &c.Parameters}, {&system.Shift, &c.Shift}}) {
      ASSERT_EQ(got->size(), expected->size());
      for (size_t i = 0; i < got->size(); ++i)
        EXPECT_NEAR((*got)[i], (*expected)[i], 1e-9) << i;
    }
  }
}

// A store made before it named such a system declared it by a row of the caption's name and a definition
// GDAL names "unknown": the definition takes the row's name when the store is first opened for writing,
// a projected system's and a geographic one's alike.
TEST_F(GpkgSpatialRefSysDb, AStoreMadeBeforeNamesItsSystemWhenOpenedForWriting) {
  AddLayer("Участки");
  struct TCase {
    const char* What;
    TGpkgCoordinateSystem System;
    bool Projected;
    double Rotation; // the shift's rotation about Z
  } cases[] = {
      {"projected",
       {"МСК-37", "PROJ4", Gauss + std::string(" +towgs84=25,-141,-78.5,0,0.35,0.736,0"), false},
       true,
       0.736},
      {"geographic",
       {"Талмир 42", "PROJ4",
        "+proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +no_defs", false},
       false,
       0.79},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    DeclareGpkgCoordinateSystem(*Db, c.System);
    const std::string row = "srs_id = " + std::to_string(DeclaredGpkgSrsId(Db->Sql()));
    TGpkgCoordinateSystem unnamed = c.System;
    unnamed.Caption.clear();
    TSqliteStatement& older =
        Db->Sql().Cached("UPDATE gpkg_spatial_ref_sys SET definition = ?, srs_name = ? WHERE " + row);
    older.BindText(1, GpkgSrsDefinition(unnamed).Definition);
    older.BindText(2, " " + c.System.Caption + " ");
    older.Execute();
    ASSERT_EQ(GdalSystem(FileName(), "Участки - Карта").Name, "unknown");
    const std::string before = Query("SELECT definition FROM gpkg_spatial_ref_sys WHERE " + row);

    Db = THostDb::OpenForViewing(FileName());
    EXPECT_EQ(Query("SELECT definition FROM gpkg_spatial_ref_sys WHERE " + row), before);
    Reopen();
    const TGdalSystem system = GdalSystem(FileName(), "Участки - Карта");
    EXPECT_TRUE(system.Valid);
    EXPECT_EQ(system.Projected, c.Projected);
    EXPECT_EQ(system.Name, c.System.Caption);
    EXPECT_EQ(Query("SELECT definition FROM gpkg_spatial_ref_sys WHERE " + row),
              GpkgSrsDefinition(c.System).Definition);
    ASSERT_EQ(system.Shift.size(), 7u);
    EXPECT_NEAR(system.Shift[5], c.Rotation, 1e-9);
  }
}

// A description that names a file by its path never reaches PROJ, which would open it as it stands (a
// pipe there would hold the host forever): it is refused as the bridge refuses it, and the system
// declared before stays.
TEST_F(GpkgSpatialRefSysDb, ADescriptionNamingAFileIsRefusedBeforePROJOpensIt) {
  TTestFifo fifo(FileName() + ".pipe");
  ASSERT_TRUE(fifo.Made());
  DeclareGpkgCoordinateSystem(*Db, {"", "EPSG", "32637", false});
  const std::string named = "+proj=merc +init=" + fifo.FileName() + ":x";
  const TGpkgCoordinateSystem systems[] = {
      {"", "PROJ4", named, false},
      {"", " proj4 ", named + " +type=crs", false},
      {"", "WKT",
       R"(PROJCS["m",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],)"
       R"(UNIT["degree",0.0174532925199433]],PROJECTION["Mercator_1SP"],UNIT["metre",1],EXTENSION["PROJ4",")" +
           named + "\"]]",
       false},
  };
  for (const TGpkgCoordinateSystem& system : systems) {
    SCOPED_TRACE(system.Parameters);
    std::string message;
    EXPECT_TRUE(fifo.ReturnsAlone([&] {
      try {
        DeclareGpkgCoordinateSystem(*Db, system);
      } catch (const EKorvanHostError& e) {
        message = e.Message();
      }
    }));
    EXPECT_EQ(message, "Описание системы координат не передаётся PROJ: Описание называет файл по пути, а такой "
                       "файл не открывается: \"init=" + fifo.FileName() +
                           ":x\"; называть можно только файлы из папок данных PROJ");
    EXPECT_EQ(DeclaredGpkgSrsId(Db->Sql()), 32637);
  }
}

} // namespace
