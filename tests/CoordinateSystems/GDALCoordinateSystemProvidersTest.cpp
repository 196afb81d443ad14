// The GDAL provider: where it takes the library from, and the real bridge library end to end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BridgeStubs.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/GeoFileInfo.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

namespace {

std::string Scratch(const std::string& aName) {
  // The process id in the name keeps concurrent runs of the test binary from sharing a file.
  return std::string(QEL_TEST_BINARY_DIR) + "/" + std::to_string(::getpid()) + "-" + aName;
}

// A little-endian TIFF of aWidth x aHeight 8-bit pixels in Web Mercator (EPSG 3857) with the pixel
// size and the world position of the upper-left corner given.
void WriteGeoTiff(const std::string& aFileName, uint16_t aWidth, uint16_t aHeight, double aPixelSize, double anX,
                  double anY) {
  std::vector<uint8_t> bytes;
  const auto u16 = [&](uint16_t v) {
    bytes.push_back(v & 0xFF);
    bytes.push_back(v >> 8);
  };
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back((v >> (8 * i)) & 0xFF);
  };
  const auto f64 = [&](double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
      bytes.push_back((bits >> (8 * i)) & 0xFF);
  };
  constexpr uint16_t kShort = 3, kLong = 4, kDouble = 12;
  constexpr uint16_t kEntries = 12;
  // The offsets follow the directory: 8 header bytes, a 2-byte count, 12 entries of 12 bytes and a
  // 4-byte next offset give 158. Three doubles then give 182, six doubles give 230, and sixteen
  // shorts give 262 for the pixels.
  constexpr uint32_t kScaleAt = 8 + 2 + kEntries * 12 + 4, kTieAt = kScaleAt + 24, kKeysAt = kTieAt + 48,
                     kPixelsAt = kKeysAt + 32;
  // Each 12-byte directory entry holds a tag, a type, a count and either the value or the offset
  // where the values lie.
  const auto entry = [&](uint16_t aTag, uint16_t aType, uint32_t aCount, uint32_t aValue) {
    u16(aTag);
    u16(aType);
    u32(aCount);
    u32(aValue);
  };
  // "II" marks little-endian byte order, 42 follows, and the first directory starts at offset 8,
  // right after the header.
  bytes.insert(bytes.end(), {'I', 'I'});
  u16(42);
  u32(8);
  u16(kEntries);
  entry(256, kShort, 1, aWidth);
  entry(257, kShort, 1, aHeight);
  entry(258, kShort, 1, 8);
  entry(259, kShort, 1, 1);
  entry(262, kShort, 1, 1);
  // The pixel data is one strip at kPixelsAt, one byte per pixel, so its byte count is width times
  // height.
  entry(273, kLong, 1, kPixelsAt);
  entry(277, kShort, 1, 1);
  entry(278, kShort, 1, aHeight);
  entry(279, kLong, 1, uint32_t(aWidth) * aHeight);
  entry(33550, kDouble, 3, kScaleAt);
  entry(33922, kDouble, 6, kTieAt);
  entry(34735, kShort, 16, kKeysAt);
  // A zero next-directory offset makes this directory the only one.
  u32(0);
  for (double v : {aPixelSize, aPixelSize, 0.0})
    f64(v);
  // The tie point maps raster position (0, 0, 0) to the world point (anX, anY, 0).
  for (double v : {0.0, 0.0, 0.0, anX, anY, 0.0})
    f64(v);
  // GeoKey directory: projected model, pixel is area, projected system 3857
  for (uint16_t v : {1, 1, 0, 3, 1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, 3857})
    u16(v);
  // Every pixel is 0x80; only the size and georeferencing matter to the tests.
  bytes.resize(bytes.size() + size_t(aWidth) * aHeight, 0x80);
  std::ofstream(aFileName, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TCSPoint WebMercator(double aLon, double aLat) {
  constexpr double kRadius = 6378137.0, kRad = M_PI / 180;
  // Spherical Mercator on the WGS 84 equatorial radius: x = R·lon and y = R·ln tan(45° + lat/2),
  // with angles in radians.
  return {kRadius * aLon * kRad, kRadius * std::log(std::tan(M_PI / 4 + aLat * kRad / 2)), 0};
}

// The real bridge library in the stand-in host's "GDAL" folder.
class GdalProvider : public ::testing::Test {
protected:
  // P is empty when no library is found in the folder; each test asserts it before use.
  TRef<TGDALCoordinateSystemProvider> P = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);

  TRef<TCoordinateTransformation> Transformation(const TCoordinateReferenceDef& aSource,
                                                 const TCoordinateReferenceDef& aTarget) {
    TRef<TCoordinateTransformation> transformation;
    // EXPECT keeps the test running and reports the provider's last error; on failure the returned
    // reference is empty, and callers assert on it.
    EXPECT_TRUE(P->TryCreateCoordinateTransformation(aSource, aTarget, transformation)) << P->GetLastError();
    return transformation;
  }
};

} // namespace

TEST(GdalProviderLocation, LibraryIsLookedForInTheFolderAndBelowIt) {
  // Where the library lies below the root, what the look-up answers; TryCreate takes the folder's own file.
  // The root lies outside the module's folder, which another test searches at the same time.
  const std::string root = (fs::temp_directory_path() / (std::to_string(::getpid()) + "-gdal-host")).string();
  struct TCase {
    std::vector<std::string> Folders; // that hold a library, below the root ("" the root itself)
    std::string Found;                // the folder GetModulePath names, "-" for none
  } cases[] = {
      {{}, "-"},
      {{"nested"}, "nested"},
      {{"a/b"}, "a/b"},
      {{"nested", ""}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Folders));
    // Each case starts from a fresh root, in which "nested" always exists, even when it holds no
    // library.
    fs::remove_all(root);
    fs::create_directories(root + "/nested");
    for (const std::string& folder : c.Folders) {
      fs::create_directories(root + "/" + folder);
      fs::copy_file(StubFile("full"), root + "/" + folder + "/" KORVANGDAL_FILE_NAME);
    }
    const bool found = c.Found != "-";
    EXPECT_EQ(TGDALCoordinateSystemProvider::IsPathContainGDALModule(root), found);
    // GetModulePath names the library it finds, or returns the root itself when there is none.
    // When both the root and "nested" hold a library, the root's own file wins.
    EXPECT_EQ(TGDALCoordinateSystemProvider::GetModulePath(root),
              found ? JoinPath({root, c.Found, KORVANGDAL_FILE_NAME}) : root);
    // TryCreate succeeds only when the root itself holds the library.
    EXPECT_EQ(bool(TGDALCoordinateSystemProvider::TryCreate(root)), c.Found == "");
  }
  fs::remove_all(root);

  const TRef<TGDALCoordinateSystemProvider> provider = TGDALCoordinateSystemProvider::TryCreate(StubFolder("full"));
  ASSERT_TRUE(provider);
  EXPECT_EQ(provider->Name(), "Korvan.GDAL");
  EXPECT_EQ(provider->FullPathLibrary(), StubFile("full"));
}

TEST(GdalProviderLocation, RelativeFolderIsBelowTheModulesFolder) {
  // A relative folder is resolved against the application folder.
  const fs::path relative = fs::relative(StubFolder("full"), GetAppFolder());
  ASSERT_FALSE(relative.empty());
  const TRef<TGDALCoordinateSystemProvider> provider = TGDALCoordinateSystemProvider::TryCreate(relative.string());
  ASSERT_TRUE(provider);
  // fs::equivalent is used because the resolved path may differ in text from StubFile's path.
  EXPECT_TRUE(fs::equivalent(provider->FullPathLibrary(), StubFile("full")));
  // Without a folder, the library is looked for below the module's folder, which holds the stand-ins.
  const fs::path found = MakeRef<TGDALCoordinateSystemProvider>()->FullPathLibrary();
  EXPECT_TRUE(fs::is_regular_file(found)) << found;
  EXPECT_EQ(found.filename(), KORVANGDAL_FILE_NAME);
  EXPECT_EQ(found.string().rfind(GetAppFolder(), 0), 0u) << found;
}

TEST_F(GdalProvider, OffersItsFormatsAndTheEpsgRegistry) {
  ASSERT_TRUE(P);
  TCoordinateReferenceFormatList formats;
  P->LoadCoordinateReferenceFormats(formats);
  for (const char* name : {"EPSG", "PROJ4", "WKT"})
    EXPECT_NE(formats.FindByName(name), nullptr) << name;
  TCoordinateReferenceList references;
  P->LoadCoordinateReferences(references);
  EXPECT_GT(references.Count(), 4000);
  struct TCase {
    const char* Code;
    const char* Caption; // nullptr: not offered
    TCoordinateReferenceType Type;
  } cases[] = {
      {"28408", "Pulkovo 1942 / Gauss-Kruger zone 8 (EPSG:28408)", csProjection},
      {"32637", "WGS 84 / UTM zone 37N (EPSG:32637)", csProjection},
      {"4284", "Pulkovo 1942 (EPSG:4284)", csGeographical},
      {"28468", nullptr, csUnknown}, // deprecated
      {"4979", nullptr, csUnknown},  // geographic 3D
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    // References are found by format and code; deprecated and 3D geographic codes are absent from
    // the list.
    const TCoordinateReference* reference = references.FindByDef("EPSG", c.Code);
    if (!c.Caption) {
      EXPECT_EQ(reference, nullptr);
      continue;
    }
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->Caption(), c.Caption);
    EXPECT_EQ(reference->CSType(), c.Type);
    EXPECT_FALSE(reference->SwitchXY());
  }
  // what the list offers, the provider can build
  TRef<TCoordinateTransformation> transformation =
      Transformation(references.FindByDef("EPSG", "4284")->Def(), references.FindByDef("EPSG", "28408")->Def());
  ASSERT_TRUE(transformation);
  // 45°E is the central meridian of zone 8 (6·8 − 3), so the easting is the zone number times a
  // million plus the 500000 false easting.
  EXPECT_NEAR(transformation->TransformPoint({45, 55, 0}).X, 8500000, 1e-3); // zone 8's central meridian
}

TEST_F(GdalProvider, GeographicToWebMercatorAndBack) {
  ASSERT_TRUE(P);
  TRef<TCoordinateTransformation> transformation = Transformation(
      CoordinateReferenceDefFromDatum("EPSG", "4326"), CoordinateReferenceDefFromDatum("EPSG", "3857"));
  ASSERT_TRUE(transformation);
  EXPECT_EQ(transformation->Source()->Caption(), "WGS 84");
  EXPECT_EQ(transformation->Target()->Caption(), "WGS 84 / Pseudo-Mercator");
  EXPECT_EQ(transformation->Target()->CSType(), csProjection);

  const TCSPoint expected = WebMercator(37.6173, 55.7558);
  // Points are given as longitude then latitude, in X then Y.
  const TCSPoint point = transformation->TransformPoint({37.6173, 55.7558, 0});
  EXPECT_NEAR(point.X, expected.X, 1e-3);
  EXPECT_NEAR(point.Y, expected.Y, 1e-3);

  TCSPoint back = expected;
  // The inverse works in place on the point.
  ASSERT_TRUE(transformation->TryInverseTransformPoint(back));
  EXPECT_NEAR(back.X, 37.6173, 1e-9);
  EXPECT_NEAR(back.Y, 55.7558, 1e-9);

  TCSPointArray points = {{30, 50, 0}, {40, 60, 0}};
  ASSERT_TRUE(transformation->TryTransformPoints(points));
  EXPECT_NEAR(points[1].X, WebMercator(40, 60).X, 1e-3);
  // The rectangle's corners are transformed, P1 from the first point and P2 from the second.
  const TCSRect rect = transformation->TransformRect({{30, 50, 0}, {40, 60, 0}});
  EXPECT_NEAR(rect.P1.Y, WebMercator(30, 50).Y, 1e-3);
  EXPECT_NEAR(rect.P2.X, WebMercator(40, 60).X, 1e-3);

  // a latitude beyond the pole fails the whole bulk and keeps every point
  points = {{30, 50, 0}, {30, 95, 0}};
  TCSBooleanArray success;
  std::string message;
  EXPECT_FALSE(transformation->TryTransformPoints(points, success, message));
  const std::string count = "Не удается трансформировать точки: 1 из 2, первая — с индексом 1 (сообщение GDAL: ";
  // The message starts with the failure count and the first failing index, 1 of 2 at index 1, and
  // GDAL's own text follows.
  EXPECT_EQ(message.rfind(count, 0), 0u) << message;
  EXPECT_GT(message.size(), count.size()) << message;
  // The first point keeps its original longitude of 30 although it alone could be transformed.
  EXPECT_EQ(points[0].X, 30);
}

TEST_F(GdalProvider, Proj4TransverseMercator) {
  ASSERT_TRUE(P);
  TRef<TCoordinateTransformation> transformation = Transformation(
      CoordinateReferenceDefFromDatum("EPSG", "4326"),
      CoordinateReferenceDefFromDatum("PROJ4", "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=500000 +y_0=0 "
                                               "+datum=WGS84 +units=m +no_defs"));
  ASSERT_TRUE(transformation);
  // on the central meridian: the false easting, and the meridian arc of WGS 84 to 45 degrees
  const TCSPoint point = transformation->TransformPoint({39, 45, 0});
  EXPECT_NEAR(point.X, 500000, 1e-6);
  EXPECT_NEAR(point.Y, 4984944.378, 1e-3);
  // A PROJ4 target has no caption but keeps its format.
  EXPECT_EQ(transformation->Target()->Caption(), "");
  EXPECT_EQ(transformation->Target()->Format(), "PROJ4");

  TCoordinateReferenceDef wkt;
  ASSERT_TRUE(P->TryExportCoordinateReferenceTo(transformation->Target(), "WKT", wkt));
  EXPECT_THAT(wkt.FParameters, StartsWith("PROJCS["));
  // The same output record is reused; exporting the source to EPSG gives "EPSG:4326".
  ASSERT_TRUE(P->TryExportCoordinateReferenceTo(transformation->Source(), "EPSG", wkt));
  EXPECT_EQ(wkt.ToString(), "EPSG:4326");
}

TEST_F(GdalProvider, GeoTiffInformation) {
  ASSERT_TRUE(P);
  EXPECT_TRUE(P->CanGetGeofileInfo());
  const std::string file = Scratch("mercator.tif");
  WriteGeoTiff(file, 4, 3, 0.5, 100, 200);
  TGeoFileInfo info;
  ASSERT_TRUE(P->TryGetGeofileInfo(file, info)) << P->GetLastError();
  ASSERT_FALSE(info.IsError()) << info.ErrorMessage;
  EXPECT_EQ(info.DriverName, "GTiff");
  EXPECT_EQ(info.RasterSize.cx, 4);
  EXPECT_EQ(info.RasterSize.cy, 3);
  EXPECT_EQ(info.Matrix.tx, 100);
  EXPECT_EQ(info.Matrix.ty, 200);
  EXPECT_EQ(info.Matrix.a11, 0.5);
  // a22 is negative because the raster rows run downward while y grows upward; with no rotation
  // terms the matrix is shift and scale only.
  EXPECT_EQ(info.Matrix.a22, -0.5);
  EXPECT_TRUE(info.IsShiftScaleOnly());
  EXPECT_THAT(info.PROJ4Crs, HasSubstr("+proj=merc"));
  EXPECT_THAT(info.WKTCrs, HasSubstr("Pseudo-Mercator"));
  EXPECT_EQ(info.AxisMapping, "1,2");
  std::vector<std::string> lines;
  info.ToStrings(lines);
  // ToStrings puts the origin and pixel size at indexes 4 and 5.
  EXPECT_EQ(lines[4], "Origin: 100 x 200");
  EXPECT_EQ(lines[5], "PixelSize: 0.5 x -0.5");
  fs::remove(file);

  // A missing file still returns true; the failure is reported in the record's ErrorMessage.
  EXPECT_TRUE(P->TryGetGeofileInfo(file, info));
  EXPECT_THAT(info.ErrorMessage, StartsWith("Файл не найден"));
  // A refused call leaves the record cleared; the library's last error says why.
  EXPECT_FALSE(P->TryGetGeofileInfo("/vsicurl/http://example.com/a.tif", info));
  EXPECT_EQ(info.ErrorMessage, "");
  EXPECT_THAT(P->GetLastError(), StartsWith("Принимаются только полные имена локальных файлов"));
}
