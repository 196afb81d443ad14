#pragma once
// What the tests of the host program's import without a window share: the module fixture the command
// runs on, the test data, and readings of what the command printed and of the database it wrote.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostDatabase.h"
#include "bench/PlanGenerator.h"
#include "formats/recognition/TalmirFile.h"
#include "formats/documents/PlanStream.h"
#include "platform/host/model/HostDb.h"
#include "platform/text/CodePages.h"
#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/host/OgrLayers.h"
#include "tests/shell/module/ModuleFixture.h"
#include "tests/support/SharedTempFolder.h"

inline const std::string kData = QEL_TEST_DATA_DIR;
// The system's reasons as the user reads them.
inline const std::string kMissing = "нет такого файла или папки",
                         kLoop = "символические ссылки образуют петлю", kNoRights = "нет прав доступа";
// Two small plans, each with one block, one parcel with coordinates and one without.
inline const std::string kWest = kData + "/shell/wizard/PlanWest.xml";
inline const std::string kEast = kData + "/shell/wizard/PlanEast.xml";

// What the summary adds to the line of a file that left out aCount objects for want of coordinates (each
// of the two small plans leaves out one parcel).
inline std::string LeftOutRemark(int aCount) {
  return "; не импортировано объектов без координат: " + std::to_string(aCount) +
         " (чтобы импортировать их, укажите --without-coordinates keep)";
}

inline std::string ReadText(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int64_t CountRows(const std::string& aDatabase, const char* aSql) {
  sqlite3* db = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(aDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, aSql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return count;
}

// The parcel layer's table of features and its view's name; both empty when the database has none.
struct TParcelTables {
  std::string Table, View;
};
inline TParcelTables ParcelTables(const std::string& aDatabase) {
  TParcelTables tables;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(aDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT 'korvan_gpkg_' || l.feature_table, v.view_name FROM korvan_layers l JOIN "
                           "korvan_gpkg_views v ON v.layer_id = l.id WHERE l.name = 'Земельные участки'",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      tables.Table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      tables.View = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return tables;
}

// The sum of the objects the end lines of the files give ("...: импортирован (объектов: N, ...)").
inline int64_t ReportedObjects(const std::string& aProgress) {
  int64_t sum = 0;
  const std::regex ended(R"(: импортирован \(объектов: (\d+), )");
  for (std::sregex_iterator it(aProgress.begin(), aProgress.end(), ended), end; it != end; ++it)
    sum += std::stoll((*it)[1]);
  return sum;
}

// The lines of what a program printed, split at line feeds and carriage returns, each without the
// erasure that may begin it.
inline std::vector<std::string> PrintedLines(const std::string& aPrinted) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = aPrinted.find_first_of("\r\n", begin)) != std::string::npos; begin = end + 1) {
    std::string line = aPrinted.substr(begin, end - begin);
    if (line.rfind("\x1b[K", 0) == 0) line.erase(0, 3);
    lines.push_back(line);
  }
  lines.push_back(aPrinted.substr(begin));
  return lines;
}

inline void AppendVertices(OGRGeometryH aGeometry, std::vector<std::pair<double, double>>& aVertices) {
  if (!aGeometry) return;
  for (int i = 0; i < OGR_G_GetGeometryCount(aGeometry); ++i)
    AppendVertices(OGR_G_GetGeometryRef(aGeometry, i), aVertices);
  for (int i = 0; i < OGR_G_GetPointCount(aGeometry); ++i)
    aVertices.emplace_back(OGR_G_GetX(aGeometry, i), OGR_G_GetY(aGeometry, i));
}

// Every vertex of the parcels, as GDAL reads them from the views of the parcels' layer.
inline std::vector<std::pair<double, double>> ParcelVertices(const std::string& aDatabase) {
  std::vector<std::pair<double, double>> vertices;
  for (const auto& layer : OgrLayers(aDatabase))
    if (layer.first.rfind("Земельные участки - ", 0) == 0)
      ForEachOgrFeature(aDatabase, layer.first, [&](OGRFeatureH aFeature) {
        AppendVertices(OGR_F_GetGeometryRef(aFeature), vertices);
      });
  return vertices;
}

inline bool HasVertex(const std::vector<std::pair<double, double>>& aVertices,
                      std::pair<double, double> aVertex) {
  return std::any_of(aVertices.begin(), aVertices.end(), [&](const auto& aStored) {
    return std::abs(aStored.first - aVertex.first) < 1e-6 && std::abs(aStored.second - aVertex.second) < 1e-6;
  });
}

// The add-on module with its schema file and reference books in the test's folder, its log files in the
// test's configuration folder, and the command run on it.
class ImportCommandTest : public ModuleFixture {
protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    Host = TTestHost();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Folder() + "/config"));
    WriteConfig();
    std::filesystem::copy(kData + "/../../data/RefBooks", Folder() + "/module/RefBooks",
                          std::filesystem::copy_options::recursive);
  }

  std::vector<std::string> Command(const std::vector<std::string>& anArguments) const {
    std::vector<std::string> arguments{"--register", ModuleFile()};
    arguments.insert(arguments.end(), anArguments.begin(), anArguments.end());
    return arguments;
  }
  // A folder of the test with copies of the given files under the given names.
  std::string AgencyFolder(const std::vector<std::pair<std::string, std::string>>& aFiles) const {
    const std::string folder = Folder() + "/agency";
    std::filesystem::create_directories(folder);
    for (const auto& [source, name] : aFiles)
      std::filesystem::copy_file(source, folder + "/" + name);
    return folder;
  }
  std::string Database() const { return Folder() + "/import.gpkg"; }
};

// The plan of zone 37 with every ordinate (X, Y) of the text between aFrom and aTo (the whole text when
// both are npos) moved to anX + (X - 6180000) * aScale, aY + (Y - 400000) * aScale.
inline std::string MovedOrdinates(std::string aText, double anX, double aY, double aScale,
                                  size_t aFrom = std::string::npos, size_t aTo = std::string::npos) {
  if (aFrom == std::string::npos) aFrom = 0;
  if (aTo == std::string::npos) aTo = aText.size();
  const std::regex ordinate(R"re(X="(\d+)" Y="(\d+)")re");
  std::string part = aText.substr(aFrom, aTo - aFrom), moved;
  auto last = part.cbegin();
  for (std::sregex_iterator it(part.cbegin(), part.cend(), ordinate), end; it != end; ++it) {
    moved.append(last, (*it)[0].first);
    std::ostringstream text;
    text.precision(15);
    text << "X=\"" << anX + (std::stod((*it)[1]) - 6180000) * aScale << "\" Y=\""
         << aY + (std::stod((*it)[2]) - 400000) * aScale << "\"";
    moved += text.str();
    last = (*it)[0].second;
  }
  moved.append(last, part.cend());
  return aText.replace(aFrom, aTo - aFrom, moved);
}

// What gdaltransform makes of the points (easting or longitude first).
inline std::vector<std::pair<double, double>>
GdalTransformed(const std::string& aSource, const std::string& aTarget,
                const std::vector<std::pair<double, double>>& aPoints) {
  QProcess gdal;
  gdal.start(QStringLiteral("gdaltransform"), {"-s_srs", QString::fromStdString(aSource), "-t_srs",
                                               QString::fromStdString(aTarget), "-output_xy"});
  EXPECT_TRUE(gdal.waitForStarted()) << "gdaltransform (gdal-bin) is missing";
  std::ostringstream input;
  input.precision(15);
  for (const auto& [x, y] : aPoints)
    input << x << " " << y << "\n";
  gdal.write(QByteArray::fromStdString(input.str()));
  gdal.closeWriteChannel();
  EXPECT_TRUE(gdal.waitForFinished());
  std::istringstream output(gdal.readAllStandardOutput().toStdString());
  std::vector<std::pair<double, double>> points;
  for (double x, y; output >> x >> y;)
    points.emplace_back(x, y);
  return points;
}

inline bool HasVertexNear(const std::vector<std::pair<double, double>>& aVertices,
                          std::pair<double, double> aVertex) {
  return std::any_of(aVertices.begin(), aVertices.end(), [&](const auto& aStored) {
    return std::abs(aStored.first - aVertex.first) < 1e-3 && std::abs(aStored.second - aVertex.second) < 1e-3;
  });
}

// The extent of the parcels' view as GDAL reads it from the file (what "zoom to layer" shows), and the
// cadastral numbers of the parcels it shows.
inline std::pair<OGREnvelope, std::set<std::string>> ParcelView(const std::string& aDatabase) {
  std::pair<OGREnvelope, std::set<std::string>> result{};
  GDALDatasetH dataset = OpenOgr(aDatabase);
  if (!dataset) return result;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
    if (std::string(OGR_L_GetName(layer)).rfind("Земельные участки - ", 0) != 0) continue;
    OGR_L_GetExtent(layer, &result.first, FALSE);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      result.second.insert(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "CadastralNumber")));
      OGR_F_Destroy(feature);
    }
  }
  GDALClose(dataset);
  return result;
}

// The cadastral numbers of the parcels the views draw: the features with a geometry.
inline std::set<std::string> DrawnParcels(const std::string& aDatabase) {
  std::set<std::string> numbers;
  for (const auto& layer : OgrLayers(aDatabase))
    if (layer.first.rfind("Земельные участки - ", 0) == 0)
      ForEachOgrFeature(aDatabase, layer.first, [&](OGRFeatureH aFeature) {
        const OGRGeometryH geometry = OGR_F_GetGeometryRef(aFeature);
        if (geometry && !OGR_G_IsEmpty(geometry))
          numbers.insert(OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, "CadastralNumber")));
      });
  return numbers;
}

// How many rows of the store's tables with a column "CadastralNumber" hold aNumber there.
inline int64_t StoredNumbers(const std::string& aDatabase, const std::string& aNumber) {
  sqlite3* db = nullptr;
  int64_t count = 0;
  if (sqlite3_open_v2(aDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT m.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' AND "
      "p.name = 'CadastralNumber'",
      -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const std::string& table : tables) {
    const std::string sql = "SELECT count(*) FROM \"" + table + "\" WHERE CadastralNumber = ?";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, aNumber.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) count += sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return count;
}
