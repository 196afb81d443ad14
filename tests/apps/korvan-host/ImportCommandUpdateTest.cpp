// The host program's import without a window over what a database already holds: an update whose shapes
// do not transform keeps the stored geometry, and its lines and summary say what each object kept; a
// files' system whose every real transformation needs a grid that is not installed is refused before
// anything is written; a vertex far outside the projection's domain is an error of its object, not a point
// on another continent, while a files' system whose datum shift PROJ does not undo exactly imports where
// gdaltransform puts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/apps/korvan-host/ImportCommandFixture.h"

namespace {

const std::string kZone38 = "\"WGS 84 / UTM zone 38N\",\"EPSG\",\"32638\",0";
const std::string kZone37Row = "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",1";
const std::string kParcel7 = "37:05:0102003:7", kParcel8 = "37:05:0102003:8";

std::vector<std::pair<double, double>> Sorted(std::vector<std::pair<double, double>> aVertices) {
  std::sort(aVertices.begin(), aVertices.end());
  return aVertices;
}

// The plan's vertices of one parcel, easting first, as gdaltransform takes them from zone 37 into zone 38;
// the plan's X and Y are moved by aShift.
std::vector<std::pair<double, double>> InZone38(const std::vector<std::pair<double, double>>& aEastNorth,
                                                double aShift = 0) {
  std::vector<std::pair<double, double>> points;
  for (const auto& [east, north] : aEastNorth) points.emplace_back(east + aShift, north + aShift);
  return GdalTransformed("EPSG:32637", "EPSG:32638", points);
}

const std::vector<std::pair<double, double>> kOuter7 = {{400000, 6180000}, {400000, 6180080}, {400100, 6180080},
                                                        {400100, 6180000}};
const std::vector<std::pair<double, double>> kOuter8 = {{400000, 6180100}, {400000, 6180150}, {400050, 6180150},
                                                        {400050, 6180100}};

// A plan imported right into a map of the database, then imported again into the project's map (update
// mode) with shapes that do not transform: from a files' system in which no vertex of the plan exists, every
// object keeps the geometry it had and its error line says so; with one parcel's vertex far outside its
// system's domain, that parcel keeps its shape while the other takes its new one.
TEST_F(ImportCommandTest, AnUpdateWhoseShapesDoNotTransformKeepsTheStoredGeometry) {
  const std::string zone37 = ReadText(kData + "/apps/korvan-host/PlanZone37.xml");
  const std::string plan = AgencyFolder({{kData + "/apps/korvan-host/PlanZone37.xml", "zone37.xml"}}) + "/zone37.xml";
  THostRun run = RunHost(Command({"--import", plan, "--map", "one", "--coordinate-system", kZone38,
                                  "--source-system", kZone37Row, Database()}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const std::vector<std::pair<double, double>> stored = Sorted(ParcelVertices(Database()));
  ASSERT_EQ(stored.size(), 15u);
  const auto [storedExtent, storedShown] = ParcelView(Database());
  ASSERT_EQ(storedShown, (std::set<std::string>{kParcel7, kParcel8}));

  // Latitude 6,180,000: not one vertex of the file exists in that system.
  run = RunHost(Command({"--import", plan, "--map", "project", "--source-system", "\"WGS 84\",\"EPSG\",\"4326\",1",
                         Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  for (const std::string& key : {std::string("37:05:0102003"), kParcel7, kParcel8}) {
    const size_t at = run.Out.find("Ошибка: Объект \"" + key + "\": ");
    ASSERT_NE(at, std::string::npos) << key << "\n" << run.Out;
    const std::string line = run.Out.substr(at, run.Out.find('\n', at) - at);
    EXPECT_NE(line.find("; объект сохранил прежнюю геометрию"), std::string::npos) << line;
  }
  // The summary does not say the objects were written without coordinates: they kept what they had.
  EXPECT_NE(run.Err.find(": ошибка: ни одна фигура файла не трансформирована: объекты, у которых была геометрия, "
                         "сохранили её (3), остальные записаны без координат (ошибок: 3)\n"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(Sorted(ParcelVertices(Database())), stored);
  const auto [extent, shown] = ParcelView(Database());
  EXPECT_EQ(shown, storedShown);
  EXPECT_DOUBLE_EQ(extent.MinX, storedExtent.MinX);
  EXPECT_DOUBLE_EQ(extent.MaxY, storedExtent.MaxY);

  // Parcel 8 moved by 10 m; parcel 7 with every vertex at easting 30,000,000.
  const size_t first = zone37.find("<Parcel "), second = zone37.find("<Parcel ", first + 1),
               last = zone37.find("</Parcels>");
  std::string moved = MovedOrdinates(zone37, 6180010, 400010, 1, second, last);
  moved = MovedOrdinates(moved, 6160000, 30000000, 1, first, moved.find("<Parcel ", first + 1));
  const std::string update = Folder() + "/update.xml";
  std::ofstream(update, std::ios::binary) << moved;
  run = RunHost(Command({"--import", update, "--map", "project", "--source-system", kZone37Row, Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Out.find("Ошибка: Объект \"" + kParcel7 +
                         "\": Не удается трансформировать точку (6160000, 30000000); объект сохранил прежнюю "
                         "геометрию\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Err.find("\n  " + update + ": импортирован, файл содержит ошибки (1)\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Out.find("  " + update + "  файл импортирован, файл содержит ошибки (1)\n"), std::string::npos)
      << run.Out;
  const std::vector<std::pair<double, double>> vertices = ParcelVertices(Database());
  EXPECT_EQ(vertices.size(), stored.size());
  for (const auto& point : InZone38(kOuter7)) EXPECT_TRUE(HasVertexNear(vertices, point)) << point.first;
  for (const auto& point : InZone38(kOuter8)) EXPECT_FALSE(HasVertexNear(vertices, point)) << point.first;
  for (const auto& point : InZone38(kOuter8, 10)) EXPECT_TRUE(HasVertexNear(vertices, point)) << point.first;
  EXPECT_EQ(ParcelView(Database()).second, storedShown);
}

// An update that meets parcel 7 twice: first moved by 10 m, then, after parcel 8, at easting 30,000,000,
// where it does not transform. Met again in the same block (one write batch), the parcel keeps the geometry
// stored before the file; met again in a block after it, whose batch follows the commit of the first, it
// keeps the geometry its first occurrence wrote. Its error line says which.
TEST_F(ImportCommandTest, AParcelMetTwiceWhoseRepeatDoesNotTransformIsToldWhatItKept) {
  const std::string zone37 = ReadText(kData + "/apps/korvan-host/PlanZone37.xml");
  const size_t first = zone37.find("<Parcel "), second = zone37.find("<Parcel ", first + 1);
  const std::string far7 = MovedOrdinates(zone37.substr(first, second - first), 6160000, 30000000, 1);
  const std::string moved = MovedOrdinates(zone37, 6180010, 400010, 1, first, second);
  std::string sameBlock = moved;
  sameBlock.insert(sameBlock.find("</Parcels>"), far7);
  const size_t spatial = zone37.find("<SpatialData>"), blockEnd = zone37.find("</CadastralBlock>");
  std::string laterBlock = moved;
  laterBlock.insert(laterBlock.find("</CadastralBlocks>"),
                    "<CadastralBlock CadastralNumber=\"37:05:0102004\"><Parcels>" + far7 + "</Parcels>" +
                        zone37.substr(spatial, blockEnd - spatial) + "</CadastralBlock>\n");
  struct TCase {
    const char* Name;
    const std::string& Update;
    int Shift; // of the geometry parcel 7 ends with
    const char* Kept;
  };
  const TCase cases[] = {
      {"same block", sameBlock, 0, "прежнюю геометрию"},
      {"later block", laterBlock, 10, "геометрию, записанную для него ранее из этого файла"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = Folder() + "/" + std::to_string(&c - cases);
    std::filesystem::create_directories(folder);
    const std::string plan = folder + "/zone37.xml", update = folder + "/update.xml",
                      database = folder + "/db.gpkg";
    std::ofstream(plan, std::ios::binary) << zone37;
    std::ofstream(update, std::ios::binary) << c.Update;
    THostRun run = RunHost(Command({"--import", plan, "--map", "one", "--coordinate-system", kZone38,
                                    "--source-system", kZone37Row, database}));
    ASSERT_EQ(run.Exit, 0) << run.Err;
    run = RunHost(Command({"--import", update, "--map", "project", "--source-system", kZone37Row, database}));
    EXPECT_EQ(run.Exit, 1) << run.Err;
    const std::string error = "Ошибка: Объект \"" + kParcel7 +
                              "\": Не удается трансформировать точку (6160000, 30000000); объект сохранил ";
    EXPECT_NE(run.Out.find(error + c.Kept + "\n"), std::string::npos)
        << run.Out;
    EXPECT_NE(run.Err.find("\n  " + update + ": импортирован, файл содержит ошибки (1)\n"), std::string::npos)
        << run.Err;
    const std::vector<std::pair<double, double>> vertices = ParcelVertices(database);
    EXPECT_EQ(vertices.size(), 15u);
    for (const int shift : {0, 10})
      for (const auto& point : InZone38(kOuter7, shift))
        EXPECT_EQ(HasVertexNear(vertices, point), shift == c.Shift) << shift << ": " << point.first;
  }
}

// An update none of whose shapes transform (from a files' system in which no vertex of the plan exists)
// tells apart, in its error lines and in the summary's counts, the objects that had a geometry and kept it
// from those that had none: a parcel the database lacks, or one a first import stored without coordinates
// (a vertex far outside its system's domain).
TEST_F(ImportCommandTest, AnUpdateNoShapeOfWhichTransformsCountsTheObjectsThatKeptAGeometry) {
  const std::string zone37 = ReadText(kData + "/apps/korvan-host/PlanZone37.xml");
  const std::string parcel8 = "<Parcel CadastralNumber=\"" + kParcel8 + "\"";
  const size_t at8 = zone37.find(parcel8), end8 = zone37.find("</Parcel>", at8) + 9;
  std::string parcel9 = zone37.substr(at8, end8 - at8);
  parcel9.replace(parcel9.find(kParcel8), kParcel8.size(), "37:05:0102003:9");
  std::string withParcel9 = zone37;
  withParcel9.insert(withParcel9.find("</Parcels>"), parcel9 + "\n");
  std::string far8 = zone37;
  const std::string vertex = "<sx:Ordinate X=\"6180100\" Y=\"400000\"/>";
  far8.replace(far8.find(vertex), vertex.size(), "<sx:Ordinate X=\"1e15\" Y=\"400000\"/>");
  struct TCase {
    const char* Name;
    std::string First, Update;
    std::vector<std::string> Kept, NotKept;
    int KeptCount, Errors;
  };
  const std::string block = "37:05:0102003", parcel9Number = "37:05:0102003:9";
  const TCase cases[] = {
      {"a parcel the database lacks", zone37, withParcel9, {block, kParcel7, kParcel8}, {parcel9Number}, 3, 4},
      {"a parcel stored without coordinates", far8, zone37, {block, kParcel7}, {kParcel8}, 2, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = Folder() + "/" + std::to_string(&c - cases);
    std::filesystem::create_directories(folder);
    const std::string first = folder + "/first.xml", update = folder + "/update.xml", database = folder + "/db.gpkg";
    std::ofstream(first, std::ios::binary) << c.First;
    std::ofstream(update, std::ios::binary) << c.Update;
    THostRun run = RunHost(Command({"--import", first, "--map", "one", "--coordinate-system", kZone38,
                                    "--source-system", kZone37Row, database}));
    ASSERT_NE(run.Exit, 2) << run.Err;
    run = RunHost(Command(
        {"--import", update, "--map", "project", "--source-system", "\"WGS 84\",\"EPSG\",\"4326\",1", database}));
    EXPECT_EQ(run.Exit, 1) << run.Err;
    for (const auto& [keys, kept] : {std::pair(c.Kept, true), std::pair(c.NotKept, false)})
      for (const std::string& key : keys) {
        const size_t at = run.Out.find("Ошибка: Объект \"" + key + "\": ");
        ASSERT_NE(at, std::string::npos) << key << "\n" << run.Out;
        const std::string line = run.Out.substr(at, run.Out.find('\n', at) - at);
        EXPECT_EQ(line.find("; объект сохранил прежнюю геометрию") != std::string::npos, kept) << line;
      }
    EXPECT_NE(run.Err.find("\n  " + update + ": ошибка: ни одна фигура файла не трансформирована: объекты, у которых "
                           "была геометрия, сохранили её (" + std::to_string(c.KeptCount) +
                           "), остальные записаны без координат (ошибок: " + std::to_string(c.Errors) + ")\n"),
              std::string::npos)
        << run.Err;
  }
}

// A files' system whose every operation of the registry into the database's system needs a grid that is
// not installed (NAD27 into NAD83 without the NADCON and NTv2 grids) is refused before anything is written,
// as a grid named in the row is: the refusal names the grids and says where to install them, instead of
// an import through PROJ's "ballpark" shift that leaves the datum shift (tens of metres) out. PROJ's
// folder of the user's grids is one of the test's own, so that no grid a user installed changes this.
TEST_F(ImportCommandTest, AFilesSystemWhoseEveryRealTransformationNeedsAMissingGridIsRefused) {
  const std::string plan = AgencyFolder({{kData + "/apps/korvan-host/PlanZone37.xml", "zone37.xml"}}) + "/zone37.xml";
  QProcessEnvironment environment = HostEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(Folder() + "/user-data"));
  environment.remove(QStringLiteral("PROJ_NETWORK"));
  const std::string nad83 = "\"NAD83 / UTM zone 15N\",\"EPSG\",\"26915\",0";
  ASSERT_EQ(RunHost(Command({"--import", plan, "--coordinate-system", nad83, Database()}), environment).Exit, 0);
  const std::string before = ReadText(Database());
  const std::string refusal = "korvan-host: Координаты не пересчитываются из системы координат \"NAD27 / UTM zone "
                              "15N\" в систему координат \"NAD83 / UTM zone 15N\": Ни одно преобразование между "
                              "системами координат не выполняется: не найдены файлы сеток: ";
  const std::string install = ". Установите их: положите файлы сеток в папку " + Folder() +
                              "/user-data/proj или в папку, указанную в PROJ_DATA";
  for (const std::string& row : {std::string("\"NAD27 / UTM zone 15N\",\"EPSG\",\"26715\",1"),
                                 std::string("\"Сетка\",\"PROJ4\",\"+proj=utm +zone=15 +datum=NAD27 +nadgrids="
                                             "us_noaa_conus.tif +units=m +no_defs\",1")}) {
    SCOPED_TRACE(row);
    const THostRun run = RunHost(Command({"--import", plan, "--source-system", row, Database()}), environment);
    EXPECT_EQ(run.Exit, 1);
    const std::string head = row.rfind("\"Сетка\"", 0) == 0
                                 ? std::string("korvan-host: Координаты не пересчитываются из системы координат "
                                               "\"Сетка\" в систему координат \"NAD83 / UTM zone 15N\": Ни одно "
                                               "преобразование между системами координат не выполняется: не найдены "
                                               "файлы сеток: ")
                                 : refusal;
    EXPECT_EQ(run.Err.rfind(head, 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("us_noaa_conus.tif"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(install), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("https://cdn.proj.org/us_noaa_conus.tif"), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(ReadText(Database()), before);
  }
}

// A vertex far outside the projection's domain (northing 1e15 or 1e300 in a UTM zone 37N file, into a
// database in zone 38N), which PROJ takes to a point on another continent, is a failure of its object like
// a vertex that does not transform: the error line names the parcel and the vertex, the parcel is stored
// with its values and drawn nowhere, and no vertex lies far from the plan; the other parcel lies where
// gdaltransform puts it.
TEST_F(ImportCommandTest, AVertexFarOutsideTheProjectionsDomainIsAnErrorOfItsObject) {
  const std::string zone37 = ReadText(kData + "/apps/korvan-host/PlanZone37.xml");
  const std::string vertex = "<sx:Ordinate X=\"6180100\" Y=\"400000\"/>"; // the first of parcel 8
  for (const std::string northing : {"1e15", "1e300"}) {
    SCOPED_TRACE(northing);
    std::string text = zone37;
    text.replace(text.find(vertex), vertex.size(), "<sx:Ordinate X=\"" + northing + "\" Y=\"400000\"/>");
    const std::string plan = Folder() + "/far" + northing + ".xml", database = Folder() + "/far" + northing + ".gpkg";
    std::ofstream(plan, std::ios::binary) << text;
    const THostRun run = RunHost(
        Command({"--import", plan, "--coordinate-system", kZone38, "--source-system", kZone37Row, database}));
    EXPECT_EQ(run.Exit, 1) << run.Err;
    const std::string error = "Ошибка: Объект \"" + kParcel8 + "\": Не удается трансформировать точку (";
    const size_t at = run.Out.find(error);
    EXPECT_NE(at, std::string::npos) << run.Out;
    if (at != std::string::npos)
      EXPECT_NE(run.Out.substr(at, run.Out.find('\n', at) - at).find(", 400000)"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("\n  " + plan + ": импортирован, файл содержит ошибки (1)\n"), std::string::npos) << run.Err;
    // Parcel 8 is a feature of the view without a geometry.
    EXPECT_EQ(ParcelView(database).second, (std::set<std::string>{kParcel7, kParcel8}));
    EXPECT_EQ(DrawnParcels(database), std::set<std::string>{kParcel7});
    EXPECT_EQ(StoredNumbers(database, kParcel8), 1);
    const std::vector<std::pair<double, double>> vertices = ParcelVertices(database);
    EXPECT_EQ(vertices.size(), 10u);
    for (const auto& [x, y] : vertices) {
      EXPECT_GT(x, 0) << x << " " << y;
      EXPECT_LT(x, 100000) << x << " " << y;
      EXPECT_GT(y, 6000000) << x << " " << y;
      EXPECT_LT(y, 6300000) << x << " " << y;
    }
    for (const auto& point : InZone38(kOuter7)) EXPECT_TRUE(HasVertexNear(vertices, point)) << point.first;
  }
}

// A files' system given as a PROJ.4 row whose datum shift rotates (a published seven-parameter row, and
// Krassowsky's ellipsoid shifted with rotations of 3", 10" and 30"), which PROJ's own inverse does not undo
// exactly and whose points are all checked for want of an area of use, imports where gdaltransform puts
// every vertex, within a centimetre.
TEST_F(ImportCommandTest, AFilesSystemWhoseDatumShiftRotatesImportsWhereGdalPutsIt) {
  const std::string plan = AgencyFolder({{kData + "/apps/korvan-host/PlanZone37.xml", "zone37.xml"}}) + "/zone37.xml";
  std::vector<std::string> rows = {"+proj=utm +zone=37 +ellps=intl +towgs84=-189.681,18.3463,-42.7695,-0.33746,"
                                   "-3.09264,2.53861,0.4598 +units=m +no_defs"};
  for (const std::string seconds : {"3", "10", "30"})
    rows.push_back("+proj=utm +zone=37 +ellps=krass +towgs84=23.57,-140.95,-79.8," + seconds + "," + seconds + "," +
                   seconds + ",-0.22 +units=m +no_defs");
  // The parcels' vertices, easting first: the outer rings, the hole of parcel 7.
  std::vector<std::pair<double, double>> plain = kOuter7;
  plain.insert(plain.end(), kOuter8.begin(), kOuter8.end());
  plain.insert(plain.end(), {{400040, 6180030}, {400040, 6180040}, {400060, 6180040}, {400060, 6180030}});
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    const std::string database = Folder() + "/rotating" + std::to_string(i) + ".gpkg";
    const THostRun run = RunHost(Command({"--import", plan, "--coordinate-system", kZone38, "--source-system",
                                          "\"Сдвиг с поворотом\",\"PROJ4\",\"" + rows[i] + "\",1", database}));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::pair<double, double>> vertices = ParcelVertices(database);
    EXPECT_EQ(vertices.size(), 15u);
    const std::vector<std::pair<double, double>> expected = GdalTransformed(rows[i], "EPSG:32638", plain);
    ASSERT_EQ(expected.size(), plain.size());
    for (const auto& [x, y] : expected)
      EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(), [&](const auto& aStored) {
        return std::hypot(aStored.first - x, aStored.second - y) < 1e-2;
      })) << std::fixed << x << " " << y;
  }
}

} // namespace
