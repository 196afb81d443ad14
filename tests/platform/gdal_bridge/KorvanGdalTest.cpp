// The bridge library at its C boundary, loaded at run time as the host loads it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cpl_error.h>
#include <dlfcn.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdal_bridge/KorvanGdal.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The exports of one loaded library.
struct TBridge {
  void* FModule = nullptr;
  KgInitializeModuleFunc Initialize = nullptr;
  KgFinalizeModuleFunc Finalize = nullptr;
  KgGetLastErrorFunc LastError = nullptr;
  KgDestroyDataFunc DestroyData = nullptr;
  KgCreateCoordinateSystemFunc CreateSystem = nullptr;
  KgDestroyCoordinateSystemFunc DestroySystem = nullptr;
  KgGetCoordinateSystemInfoFunc SystemInfo = nullptr;
  KgIsCoordinateSystemSameFunc IsSame = nullptr;
  KgCreateCoordinateTransformerFunc CreateTransformer = nullptr;
  KgDestroyCoordinateTransformerFunc DestroyTransformer = nullptr;
  KgTransformPointFunc TransformPoint = nullptr;
  KgTransformPointsFunc TransformPoints = nullptr;
  KgTransformBoundsFunc TransformBounds = nullptr;
  KgTransformBoundsFunc InverseTransformBounds = nullptr;
  KgGetPredefinedCoordinateSystemsFunc Predefined = nullptr;
  KgGetSupportedCoordinateSystemFormatsFunc Formats = nullptr;
  KgGetGeofileInfoFunc GeofileInfo = nullptr;
  KgExportCoordinateSystemToFunc Export = nullptr;

  TBridge() {
    FModule = ::dlopen(QEL_GDAL_BRIDGE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!FModule) return;
    Bind(Initialize, "InitializeModule");
    Bind(Finalize, "FinalizeModule");
    Bind(LastError, "GetLastError");
    Bind(DestroyData, "DestroyData");
    Bind(CreateSystem, "CreateCoordinateSystem");
    Bind(DestroySystem, "DestroyCoordinateSystem");
    Bind(SystemInfo, "GetCoordinateSystemInfo");
    Bind(IsSame, "IsCoordinateSystemSame");
    Bind(CreateTransformer, "CreateCoordinateTransformer");
    Bind(DestroyTransformer, "DestroyCoordinateTransformer");
    Bind(TransformPoint, "TransformPoint");
    Bind(TransformPoints, "TransformPoints");
    Bind(TransformBounds, "TransformBounds");
    Bind(InverseTransformBounds, "InverseTransformBounds");
    Bind(Predefined, "GetPredefinedCoordinateSystems");
    Bind(Formats, "GetSupportedCoordinateSystemFormats");
    Bind(GeofileInfo, "GetGeofileInfo");
    Bind(Export, "ExportCoordinateSystemTo");
  }
  ~TBridge() {
    if (FModule) ::dlclose(FModule);
  }
  TBridge(const TBridge&) = delete;
  TBridge& operator=(const TBridge&) = delete;

  template <class TFunc> void Bind(TFunc& aFunc, const char* aName) {
    aFunc = reinterpret_cast<TFunc>(::dlsym(FModule, aName));
  }

  // The text of a call that hands one out; the text goes back to the library.
  std::string Take(char* aText) {
    std::string result = aText ? aText : "";
    if (aText) {
      EXPECT_EQ(DestroyData(aText), 1);
    }
    return result;
  }
};

struct TError {
  int Code = 0;
  std::string Message;
};

class GdalBridge : public ::testing::Test {
protected:
  TBridge B;

  void SetUp() override {
    ASSERT_NE(B.FModule, nullptr) << ::dlerror();
    ASSERT_EQ(B.Initialize(""), 1);
  }
  void TearDown() override {
    for (KgHandle handle : FTransformers)
      B.DestroyTransformer(handle);
    for (KgHandle handle : FSystems)
      B.DestroySystem(handle);
    EXPECT_EQ(B.Finalize(), 1);
  }

  TError LastError() {
    const std::string text = B.Take(B.LastError());
    TError error;
    std::smatch match;
    if (std::regex_search(text, match, std::regex(R"re(^\{"Code":(\d+),"Message":"(.*)"\}$)re"))) {
      error.Code = std::stoi(match[1]);
      error.Message = match[2];
    } else {
      EXPECT_EQ(text, "") << "last error is not {\"Code\", \"Message\"}";
    }
    return error;
  }

  KgHandle System(const char* aFormat, const char* aParameters) {
    KgHandle handle = 0;
    EXPECT_EQ(B.CreateSystem("", aFormat, aParameters, &handle), 1) << LastError().Message;
    if (handle) FSystems.push_back(handle);
    return handle;
  }

  KgHandle Transformer(KgHandle aSource, KgHandle aTarget) {
    KgHandle handle = 0;
    EXPECT_EQ(B.CreateTransformer(aSource, aTarget, "", &handle), 1) << LastError().Message;
    if (handle) FTransformers.push_back(handle);
    return handle;
  }

  std::string Info(KgHandle aSystem) {
    char* text = nullptr;
    EXPECT_EQ(B.SystemInfo(aSystem, &text), 1);
    return B.Take(text);
  }

  std::string Export(KgHandle aSystem, const char* aFormat) {
    char* text = nullptr;
    EXPECT_EQ(B.Export(aSystem, aFormat, &text), 1) << aFormat << ": " << LastError().Message;
    return B.Take(text);
  }

  std::vector<KgHandle> FSystems;
  std::vector<KgHandle> FTransformers;
};

constexpr double kEarthRadius = 6378137.0;

KgPoint WebMercator(double aLon, double aLat) {
  const double rad = M_PI / 180.0;
  return {kEarthRadius * aLon * rad, kEarthRadius * std::log(std::tan(M_PI / 4 + aLat * rad / 2)), 0};
}

std::string TempFile(const std::string& aName, const std::string& aContent) {
  const std::string name = std::string(QEL_TEST_BINARY_DIR) + "/" + aName;
  std::ofstream(name, std::ios::binary) << aContent;
  return name;
}

} // namespace

TEST(GdalBridgeExports, ExactlyTheExportTable) {
  // Without nm there is nothing to list; with it, an empty list is a library that exports nothing.
  if (std::system("nm --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not available";
  const std::string command = std::string("nm -D --defined-only '") + QEL_GDAL_BRIDGE_FILE + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe.get())) {
    std::string text(line);
    const size_t last = text.find_last_of(' ');
    names.insert(text.substr(last + 1, text.find_last_not_of("\r\n") - last));
  }
  const std::set<std::string> expected = {
      "InitializeModule", "FinalizeModule", "GetLastError", "DestroyData", "CreateCoordinateSystem",
      "DestroyCoordinateSystem", "GetCoordinateSystemInfo", "IsCoordinateSystemSame",
      "CreateCoordinateTransformer", "DestroyCoordinateTransformer", "TransformPoint", "TransformPoints",
      "TransformBounds", "InverseTransformBounds", "GetPredefinedCoordinateSystems",
      "GetSupportedCoordinateSystemFormats", "GetGeofileInfo", "ExportCoordinateSystemTo"};
  EXPECT_EQ(names, expected);
}

TEST(GdalBridgeExports, EveryCallFailsCleanlyBeforeInitialisation) {
  TBridge b;
  ASSERT_NE(b.FModule, nullptr);
  KgHandle handle = 77;
  EXPECT_EQ(b.CreateSystem("", "EPSG", "4326", &handle), 0);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(b.Take(b.LastError()), "{\"Code\":1,\"Message\":\"Библиотека не инициализирована\"}");
  EXPECT_EQ(b.Finalize(), 0);
  char* text = nullptr;
  EXPECT_EQ(b.Formats(&text), 0);
  EXPECT_EQ(text, nullptr);
  // settings the library does not know are refused, not ignored
  EXPECT_EQ(b.Initialize("Verbose=1"), 0);
  EXPECT_THAT(b.Take(b.LastError()), HasSubstr("\"Code\":2"));
  EXPECT_EQ(b.Initialize(" "), 1);
  EXPECT_EQ(b.Finalize(), 1);
}

TEST_F(GdalBridge, LastErrorBelongsToTheLastCall) {
  KgHandle handle = 0;
  EXPECT_EQ(B.CreateSystem("", "EPSG", "not a code", &handle), 0);
  const TError error = LastError();
  EXPECT_EQ(error.Code, kgeInvalidDefinition);
  EXPECT_EQ(error.Message, "Неверный код EPSG \\\"not a code\\\"");
  System("EPSG", "4326");
  EXPECT_EQ(B.LastError(), nullptr);
}

// The library's own sentences are Russian; what GDAL says follows as GDAL gives it, marked as GDAL's, or
// as PROJ's where GDAL passes PROJ's on.
TEST_F(GdalBridge, MessagesOfGdalAndProjFollowMarkedAsTheirs) {
  const struct {
    const char* Format;
    const char* Parameters;
    const char* Message;
  } cases[] = {
      {"EPSG", "999999",
       "Неверное описание системы координат в формате EPSG (сообщение PROJ: proj_create_from_database: "},
      {"PROJ4", "+proj=nowhere", "Неверное описание системы координат в формате PROJ4 (сообщение PROJ: proj_create: "},
      {"WKT", "GEOGCS[\"x\"", "Неверное описание системы координат в формате WKT (сообщение GDAL: "},
  };
  for (const auto& c : cases) {
    KgHandle handle = 0;
    EXPECT_EQ(B.CreateSystem("", c.Format, c.Parameters, &handle), 0);
    const TError error = LastError();
    EXPECT_EQ(error.Message.rfind(c.Message, 0), 0u) << error.Message;
    EXPECT_EQ(error.Message.back(), ')') << error.Message;
  }
}

TEST_F(GdalBridge, FormatsAreAnArrayOfNameCaptionDescription) {
  char* text = nullptr;
  ASSERT_EQ(B.Formats(&text), 1);
  const std::string formats = B.Take(text);
  for (const char* name : {"EPSG", "PROJ4", "WKT"})
    EXPECT_THAT(formats, HasSubstr(std::string("{\"Name\":\"") + name + "\",\"Caption\":")) << formats;
  EXPECT_THAT(formats, StartsWith("["));
}

// The registry's current projected and geographic 2D systems, each by its EPSG code.
TEST_F(GdalBridge, PredefinedSystemsAreTheCurrentEpsgRegistry) {
  char* text = nullptr;
  ASSERT_EQ(B.Predefined(&text), 1);
  const std::string list = B.Take(text);
  ASSERT_THAT(list, StartsWith("["));
  const std::regex entry(
      R"re(\{"Type":"(Projected|Geographic)","Caption":"[^"]+ \(EPSG:(\d+)\)","Format":"EPSG","Parameters":"(\d+)"\})re");
  std::set<std::string> codes;
  size_t entries = 0;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), entry); it != std::sregex_iterator(); ++it) {
    ++entries;
    EXPECT_EQ((*it)[2], (*it)[3]) << "the caption names another code than the parameters";
    codes.insert((*it)[3]);
  }
  // every element has that form, no code twice, and the registry holds thousands of such systems
  EXPECT_EQ(entries, static_cast<size_t>(std::count(list.begin(), list.end(), '{')));
  EXPECT_EQ(codes.size(), entries);
  EXPECT_GT(entries, 4000u);

  for (const char* item : {R"js({"Type":"Projected","Caption":"Pulkovo 1942 / Gauss-Kruger zone 8 (EPSG:28408)","Format":"EPSG","Parameters":"28408"})js",
                           R"js({"Type":"Projected","Caption":"WGS 84 / UTM zone 37N (EPSG:32637)","Format":"EPSG","Parameters":"32637"})js",
                           R"js({"Type":"Geographic","Caption":"WGS 84 (EPSG:4326)","Format":"EPSG","Parameters":"4326"})js"})
    EXPECT_THAT(list, HasSubstr(item));
  // deprecated (Pulkovo 1942 / Gauss-Kruger 8N), geocentric, geographic 3D and vertical systems stay out
  for (const char* code : {"28468", "4978", "4979", "5703"}) EXPECT_EQ(codes.count(code), 0u) << code;
  // listed codes make systems of the bridge (a sample across the registry)
  size_t index = 0;
  for (const std::string& code : codes)
    if (index++ % 97 == 0) EXPECT_NE(System("EPSG", code.c_str()), 0u) << code;
}

TEST_F(GdalBridge, DefinitionsAreReadByTheirDeclaredFormat) {
  // A file holding a valid definition: GDAL's user-input parser would open it, the bridge must not.
  const std::string wktFile = TempFile("wgs84.wkt", "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
                                                    "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
                                                    "UNIT[\"degree\",0.0174532925199433]]");
  struct TCase {
    const char* Format;
    std::string Parameters;
    int Code; // 0: accepted
  } cases[] = {
      {"EPSG", "4326", 0},
      {" epsg ", "EPSG:3857", 0},
      {"EPSG", " epsg:4326 ", 0},
      {"PROJ4", "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=500000 +y_0=0 +datum=WGS84 +units=m +no_defs", 0},
      {"wkt", "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
              "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
       0},
      {"EPSG", "", kgeInvalidDefinition},
      {"EPSG", "4326.5", kgeInvalidDefinition},
      {"EPSG", "-4326", kgeInvalidDefinition},
      {"EPSG", "999999", kgeInvalidDefinition},
      {"WKT", wktFile, kgeInvalidDefinition},
      {"PROJ4", wktFile, kgeInvalidDefinition},
      {"WKT", "EPSG:4326", kgeInvalidDefinition},
      {"USER", "EPSG:4326", kgeUnsupportedFormat},
      {"", "4326", kgeUnsupportedFormat},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " / " + c.Parameters);
    KgHandle handle = 0;
    const KgBool done = B.CreateSystem("", c.Format, c.Parameters.c_str(), &handle);
    if (handle) FSystems.push_back(handle);
    if (c.Code == 0) {
      EXPECT_EQ(done, 1) << LastError().Message;
      EXPECT_NE(handle, 0u);
    } else {
      EXPECT_EQ(done, 0);
      EXPECT_EQ(handle, 0u);
      EXPECT_EQ(LastError().Code, c.Code);
    }
  }
}

TEST_F(GdalBridge, SystemInfoIsTheCoordinateReferenceJson) {
  EXPECT_EQ(Info(System("EPSG", "4326")),
            "{\"Type\":\"Geographic\",\"Caption\":\"WGS 84\",\"Format\":\"EPSG\",\"Parameters\":\"4326\","
            "\"BBox\":\"-180 -90 180 90\"}");
  const std::string mercator = Info(System("EPSG", " 3857"));
  EXPECT_THAT(mercator, StartsWith("{\"Type\":\"Projected\",\"Caption\":\"WGS 84 / Pseudo-Mercator\","
                                   "\"Format\":\"EPSG\",\"Parameters\":\" 3857\",\"BBox\":\"-20037508.34"));
  // a PROJ.4 system has no name and no area of use
  EXPECT_EQ(Info(System("PROJ4", "+proj=tmerc +lon_0=39 +datum=WGS84")),
            "{\"Type\":\"Projected\",\"Caption\":\"\",\"Format\":\"PROJ4\","
            "\"Parameters\":\"+proj=tmerc +lon_0=39 +datum=WGS84\"}");
}

TEST_F(GdalBridge, SameSystemWhateverTheFormat) {
  const KgHandle epsg = System("EPSG", "4326");
  const KgHandle wkt = System("WKT", Export(epsg, "WKT").c_str());
  const KgHandle mercator = System("EPSG", "3857");
  KgBool same = 7;
  ASSERT_EQ(B.IsSame(epsg, wkt, &same), 1);
  EXPECT_EQ(same, 1);
  ASSERT_EQ(B.IsSame(epsg, mercator, &same), 1);
  EXPECT_EQ(same, 0);
}

TEST_F(GdalBridge, ExportToEveryFormat) {
  const KgHandle wgs84 = System("WKT", Export(System("EPSG", "4326"), "WKT").c_str());
  EXPECT_EQ(Export(wgs84, "EPSG"), "4326");
  EXPECT_THAT(Export(wgs84, "PROJ4"), HasSubstr("+proj=longlat"));
  EXPECT_THAT(Export(wgs84, "wkt"), StartsWith("GEOGCS[\"WGS 84\""));
  const KgHandle custom = System("PROJ4", "+proj=tmerc +lon_0=39 +k=1.1 +datum=WGS84");
  char* text = nullptr;
  EXPECT_EQ(B.Export(custom, "EPSG", &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(LastError().Code, kgeUnsupportedFormat);
  EXPECT_EQ(B.Export(custom, "GML", &text), 0);
  EXPECT_EQ(LastError().Code, kgeUnsupportedFormat);
}

TEST_F(GdalBridge, PointsInTraditionalGisOrder) {
  const KgHandle transformer = Transformer(System("EPSG", "4326"), System("EPSG", "3857"));
  double x = 37.6173, y = 55.7558, z = 0;
  ASSERT_EQ(B.TransformPoint(transformer, &x, &y, &z), 1);
  const KgPoint expected = WebMercator(37.6173, 55.7558);
  EXPECT_NEAR(x, expected.X, 1e-3);
  EXPECT_NEAR(y, expected.Y, 1e-3);

  std::vector<KgPoint> points = {{0, 0, 0}, {37.6173, 55.7558, 0}, {-120, -45, 0}};
  std::vector<KgBool> success(points.size(), 0);
  ASSERT_EQ(B.TransformPoints(transformer, 3, points.data(), success.data()), 1);
  for (size_t i = 0; i < points.size(); ++i) {
    const KgPoint want = WebMercator(i == 0 ? 0 : i == 1 ? 37.6173 : -120, i == 0 ? 0 : i == 1 ? 55.7558 : -45);
    EXPECT_NEAR(points[i].X, want.X, 1e-3);
    EXPECT_NEAR(points[i].Y, want.Y, 1e-3);
    EXPECT_EQ(success[i], 1);
  }
  EXPECT_EQ(B.TransformPoints(transformer, 0, nullptr, nullptr), 1);
  EXPECT_EQ(B.TransformPoints(transformer, -1, points.data(), success.data()), 0);
  EXPECT_EQ(LastError().Code, kgeInvalidArgument);
}

TEST_F(GdalBridge, OneFailingPointFailsTheWholeBulkAndChangesNothing) {
  const KgHandle transformer = Transformer(System("EPSG", "4326"), System("EPSG", "3857"));
  const std::vector<KgPoint> original = {{37, 55, 0}, {10, 95, 0}, {10, 10, 0}};
  std::vector<KgPoint> points = original;
  std::vector<KgBool> success(points.size(), 9);
  EXPECT_EQ(B.TransformPoints(transformer, 3, points.data(), success.data()), 0);
  const TError error = LastError();
  EXPECT_EQ(error.Code, kgeTransformFailed);
  // The reason GDAL gives follows the count, marked as GDAL's.
  const std::string count = "Не удается трансформировать точки: 1 из 3, первая — с индексом 1 (сообщение ";
  EXPECT_EQ(error.Message.rfind(count, 0), 0u) << error.Message;
  EXPECT_GT(error.Message.size(), count.size()) << error.Message;
  EXPECT_EQ(success, (std::vector<KgBool>{1, 0, 1}));
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].X, original[i].X);
    EXPECT_EQ(points[i].Y, original[i].Y);
  }
  double x = 10, y = 95, z = 0;
  EXPECT_EQ(B.TransformPoint(transformer, &x, &y, &z), 0);
  EXPECT_EQ(LastError().Code, kgeTransformFailed);
  EXPECT_EQ(y, 95);
}

// A transformer no point could go through is refused when it is made, saying why: from or into a height
// system, or where every operation between the systems needs a grid that is not installed, whether the
// grid is named in the definition or by the registry's operations between the two datums (PROJ's
// "ballpark" shift, which leaves the datum shift out, does not count); the grids are named and the refusal
// says where to install them. A grid that is installed, or is optional ('@'), makes a transformer as
// before, and so does a pair of datums between which PROJ knows no operation but the ballpark one. (The
// last error's text is JSON: its quotes come escaped.) PROJ's folder of the user's grids is one of the
// test's own, so that no grid a user installed makes a transformer here.
TEST_F(GdalBridge, ATransformerNoPointGoesThroughIsRefusedSayingWhy) {
  const std::string grids = std::string(QEL_TEST_BINARY_DIR) + "/user-data";
  const char* userData = std::getenv("XDG_DATA_HOME");
  const std::string savedUserData = userData ? userData : "";
  ::setenv("XDG_DATA_HOME", grids.c_str(), 1);
  const std::string install =
      "Установите их: положите файлы сеток в папку " + grids + "/proj или в папку, указанную в PROJ_DATA";
  const struct {
    const char* Format;
    const char* Source;
    const char* Target;
    std::vector<std::string> Reason; // texts the reason holds; none: made
  } cases[] = {
      {"EPSG", "5773", "32638",
       {"Система координат \\\"EGM96 height\\\" — система высот: плановых координат в ней нет"}},
      {"EPSG", "32638", "5773", {"Система координат \\\"EGM96 height\\\" — система высот"}},
      {"PROJ4", "+proj=utm +zone=37 +ellps=krass +nadgrids=nonexistent_grid.gsb +units=m +no_defs", "32638",
       {"Ни одно преобразование между системами координат не выполняется: не найдены файлы сеток: "
        "nonexistent_grid.gsb. " + install}},
      // NAD27 / UTM zone 15N into NAD83 / UTM zone 15N: every operation of the registry needs a grid that
      // PROJ's data does not carry (NADCON, NTv2 of Canada, NADCON5).
      {"EPSG", "26715", "26915",
       {"Ни одно преобразование между системами координат не выполняется: не найдены файлы сеток: "
        "ca_nrc_ntv2_0.tif, ca_nrc_ntv1_can.tif, "
        "us_noaa_conus.tif, nadcon5.nad27.nad83_1986.conus.lat.trn.20160901.b",
        ". " + install + "; скачать их можно отсюда: https://cdn.proj.org/ca_nrc_ntv2_0.tif, "
        "https://cdn.proj.org/ca_nrc_ntv1_can.tif, https://cdn.proj.org/us_noaa_conus.tif (или командой projsync "
        "--file ИМЯ)"}},
      // Krassowsky's ellipsoid without a datum shift into WGS 84: PROJ knows only the ballpark operation.
      {"PROJ4", "+proj=utm +zone=37 +ellps=krass +units=m +no_defs", "32638", {}},
      {"PROJ4",
       "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel +nadgrids=BETA2007.gsb +units=m +no_defs",
       "25832", {}},
      {"PROJ4", "+proj=utm +zone=37 +ellps=krass +nadgrids=@nonexistent_grid.gsb +units=m +no_defs", "32638", {}},
      {"EPSG", "4612", "32654", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    const KgHandle source = System(c.Format, c.Source), target = System("EPSG", c.Target);
    ASSERT_TRUE(source && target);
    KgHandle handle = 0;
    const KgBool made = B.CreateTransformer(source, target, "", &handle);
    if (handle) FTransformers.push_back(handle);
    if (c.Reason.empty()) {
      EXPECT_EQ(made, 1) << LastError().Message;
      continue;
    }
    EXPECT_EQ(made, 0);
    EXPECT_EQ(handle, 0);
    const TError error = LastError();
    EXPECT_EQ(error.Code, kgeTransformFailed);
    for (const std::string& text : c.Reason) EXPECT_THAT(error.Message, HasSubstr(text));
  }
  if (userData)
    ::setenv("XDG_DATA_HOME", savedUserData.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

// Where GDAL itself takes points, one by one as gdaltransform does, easting or longitude first; the
// systems as gdaltransform takes them ("EPSG:32637", a PROJ.4 row). A point GDAL does not take is NaN.
std::vector<KgPoint> ByGdal(const std::string& aSource, const std::string& aTarget, std::vector<KgPoint> aPoints) {
  OGRSpatialReferenceH source = OSRNewSpatialReference(nullptr), target = OSRNewSpatialReference(nullptr);
  OSRSetFromUserInput(source, aSource.c_str());
  OSRSetFromUserInput(target, aTarget.c_str());
  OSRSetAxisMappingStrategy(source, OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(target, OAMS_TRADITIONAL_GIS_ORDER);
  // A point GDAL does not take is no news here.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  OGRCoordinateTransformationH transformation = OCTNewCoordinateTransformation(source, target);
  for (KgPoint& point : aPoints) {
    int success = 0;
    if (!transformation || !OCTTransformEx(transformation, 1, &point.X, &point.Y, &point.Z, &success) || !success)
      point.X = point.Y = NAN;
  }
  CPLPopErrorHandler();
  OCTDestroyCoordinateTransformation(transformation);
  OSRDestroySpatialReference(source);
  OSRDestroySpatialReference(target);
  return aPoints;
}

KgPoint ByGdal(const std::string& aSource, const std::string& aTarget, double anX, double anY) {
  return ByGdal(aSource, aTarget, std::vector<KgPoint>{{anX, anY, 0}})[0];
}

KgPoint ByGdal(int aSource, int aTarget, double anX, double anY) {
  return ByGdal("EPSG:" + std::to_string(aSource), "EPSG:" + std::to_string(aTarget), anX, anY);
}

// A point far outside the projection's domain, which PROJ takes to coordinates somewhere else entirely
// (northing 1e15 or 1e300 in UTM zone 37N, into zone 38N), fails like a point that does not transform:
// outside the source's area of use (or from a source without one), what the transformer gives must
// transform back to the point within a millimetre (within PROJ's own error where that is more). One such
// point fails the bulk and leaves every point as it was. Points of the domain transform where GDAL puts
// them, inside the source's area of use or outside it, from a projected system or from a geographic one (a
// millimetre of longitude counted on its parallel), through a datum shift as well.
TEST_F(GdalBridge, APointThatDoesNotTransformBackToItselfFails) {
  const KgHandle withArea = Transformer(System("EPSG", "32637"), System("EPSG", "32638"));
  const KgHandle withoutArea =
      Transformer(System("PROJ4", "+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs"), System("EPSG", "32638"));
  for (const KgHandle utm : {withArea, withoutArea})
    for (const double northing : {1e15, 1e300}) {
      SCOPED_TRACE(std::string(utm == withArea ? "EPSG " : "PROJ4 ") + std::to_string(northing));
      double x = 400000, y = northing, z = 0;
      EXPECT_EQ(B.TransformPoint(utm, &x, &y, &z), 0) << x << " " << y;
      EXPECT_EQ(LastError().Code, kgeTransformFailed);
      EXPECT_EQ(x, 400000);
      EXPECT_EQ(y, northing);
      std::vector<KgPoint> points = {{400000, 6180000, 0}, {400000, northing, 0}};
      std::vector<KgBool> success(points.size(), 9);
      EXPECT_EQ(B.TransformPoints(utm, 2, points.data(), success.data()), 0);
      EXPECT_EQ(LastError().Message.rfind("Не удается трансформировать точки: 1 из 2, первая — с индексом 1: точка "
                                          "лежит вне области определения систем координат",
                                          0),
                0u)
          << LastError().Message;
      EXPECT_EQ(success, (std::vector<KgBool>{1, 0}));
      EXPECT_EQ(points[0].Y, 6180000);
      EXPECT_EQ(points[1].Y, northing);
    }
  // In the area of use and out of it: UTM zone 37N covers 36° to 42° east, (50000, 6180000) lies at 32.6°;
  // the area of Pulkovo 1942 runs east from 19.6° across the antimeridian (far out of it, where PROJ knows
  // no shift of the datum, it takes its ballpark operation there and a shift back, which fails the check).
  const struct {
    int Source, Target;
    double X, Y;
  } inDomain[] = {{32637, 32638, 400000, 6180000}, {32637, 32638, 50000, 6180000}, {32637, 32638, 166000, 100},
                  {4326, 32637, 39.25, 55.75},     {4326, 32637, 30, 84},          {4284, 32637, 37.5, 55.5},
                  {4284, 32637, 20, 40},           {31467, 25832, 3500000, 5500000}};
  for (const auto& c : inDomain) {
    SCOPED_TRACE(std::to_string(c.Source) + " " + std::to_string(c.X) + " " + std::to_string(c.Y));
    const KgHandle transformer = Transformer(System("EPSG", std::to_string(c.Source).c_str()),
                                             System("EPSG", std::to_string(c.Target).c_str()));
    const KgPoint expected = ByGdal(c.Source, c.Target, c.X, c.Y);
    double x = c.X, y = c.Y, z = 0;
    ASSERT_EQ(B.TransformPoint(transformer, &x, &y, &z), 1) << LastError().Message;
    EXPECT_NEAR(x, expected.X, 1e-6);
    EXPECT_NEAR(y, expected.Y, 1e-6);
    KgPoint point{c.X, c.Y, 0};
    KgBool success = 0;
    ASSERT_EQ(B.TransformPoints(transformer, 1, &point, &success), 1) << LastError().Message;
    EXPECT_NEAR(point.X, expected.X, 1e-6);
    EXPECT_NEAR(point.Y, expected.Y, 1e-6);
  }
}

// Points aDegrees outside the edges of the area of use of the system EPSG:aCode, aPerEdge along each edge
// from corner to corner, in the system's own coordinates (easting first).
std::vector<KgPoint> AroundTheAreaOfUse(int aCode, double aDegrees, int aPerEdge) {
  OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(system, aCode);
  OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReferenceH geographic = OSRCloneGeogCS(system);
  OSRSetAxisMappingStrategy(geographic, OAMS_TRADITIONAL_GIS_ORDER);
  double west = NAN, south = NAN, east = NAN, north = NAN;
  EXPECT_TRUE(OSRGetAreaOfUse(system, &west, &south, &east, &north, nullptr)) << aCode;
  OGRCoordinateTransformationH toSystem = OCTNewCoordinateTransformation(geographic, system);
  std::vector<KgPoint> points;
  for (int i = 0; i < aPerEdge; ++i) {
    const double along = static_cast<double>(i) / (aPerEdge - 1);
    const double longitude = west + along * (east - west), latitude = south + along * (north - south);
    for (KgPoint point : {KgPoint{west - aDegrees, latitude, 0}, KgPoint{east + aDegrees, latitude, 0},
                          KgPoint{longitude, south - aDegrees, 0}, KgPoint{longitude, north + aDegrees, 0}}) {
      EXPECT_TRUE(OCTTransform(toSystem, 1, &point.X, &point.Y, &point.Z)) << aCode;
      points.push_back(KgPoint{point.X, point.Y, 0});
    }
  }
  OCTDestroyCoordinateTransformation(toSystem);
  OSRDestroySpatialReference(geographic);
  OSRDestroySpatialReference(system);
  return points;
}

// A point that GDAL transforms lands where GDAL puts it (within a centimetre), also where the bridge checks
// it by transforming it back, out of the source's area of use, unless the round trip shows that it lies
// outside the projection's domain. 0.05° (some 4 km) out of each edge of the area: PROJ's inverse of
// Pulkovo 1942(58)'s shift into ETRF2000-PL, which rotates, comes back a millimetre off, as it does where
// the shift's operation applies; west of the area of Pulkovo 1942's Gauss-Kruger zone 4 (19.57° east; the
// first zone of a files' system of the 29 zones), PROJ takes one of Pulkovo 1942's operations there and
// another back, 1.5 m apart. They fail still: a vertex at northing 1e15 or 1e9, a point on the far side of
// a transverse Mercator zone (where PROJ knows no shift of Pulkovo 1942's datum: its ballpark operation,
// which leaves the shift out, vouches for no point), latitudes beyond 90°; and a source whose every
// operation needs a missing grid makes no transformer.
TEST_F(GdalBridge, APointGdalTransformsLandsWhereGdalPutsIt) {
  enum TOutcome { kLands, kRefused, kNoTransformer };
  const std::string pulkovoLongLat = "+proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,-0.35,-0.79,-0.22 "
                                     "+no_defs";
  const struct {
    const char* Format;
    std::string Source;
    int Target;
    std::vector<KgPoint> Points;
    TOutcome Outcome;
  } cases[] = {
      {"EPSG", "2174", 2180, AroundTheAreaOfUse(2174, 0.05, 11), kLands},
      {"EPSG", "2173", 2180, AroundTheAreaOfUse(2173, 0.05, 11), kLands},
      {"EPSG", "28404", 3857, AroundTheAreaOfUse(28404, 0.05, 11), kLands},
      {"EPSG", "32637", 32638, {{400000, 1e15, 0}, {400000, 1e9, 0}}, kRefused},
      {"EPSG", "28404", 3857, {{4400000, 1e15, 0}, {4400000, 1e9, 0}}, kRefused},
      {"EPSG", "4284", 32637, {{-150, 55, 0}, {-141, 45, 0}}, kRefused},
      {"PROJ4", pulkovoLongLat, 32637, {{39, 91, 0}, {39, -95, 0}}, kRefused},
      {"PROJ4", "+proj=utm +zone=37 +ellps=krass +nadgrids=nonexistent_grid.gsb +units=m +no_defs", 32638,
       {{400000, 6180000, 0}}, kNoTransformer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source + " into " + std::to_string(c.Target));
    const KgHandle source = System(c.Format, c.Source.c_str());
    const KgHandle target = System("EPSG", std::to_string(c.Target).c_str());
    KgHandle transformer = 0;
    const KgBool made = B.CreateTransformer(source, target, "", &transformer);
    if (transformer) FTransformers.push_back(transformer);
    if (c.Outcome == kNoTransformer) {
      EXPECT_EQ(made, 0);
      EXPECT_EQ(LastError().Code, kgeTransformFailed);
      continue;
    }
    ASSERT_EQ(made, 1) << LastError().Message;
    const std::string gdalSource = c.Format == std::string("EPSG") ? "EPSG:" + c.Source : c.Source;
    const std::vector<KgPoint> expected = ByGdal(gdalSource, "EPSG:" + std::to_string(c.Target), c.Points);
    for (size_t i = 0; i < c.Points.size(); ++i) {
      SCOPED_TRACE(std::to_string(c.Points[i].X) + " " + std::to_string(c.Points[i].Y));
      double x = c.Points[i].X, y = c.Points[i].Y, z = 0;
      const KgBool transformed = B.TransformPoint(transformer, &x, &y, &z);
      if (c.Outcome == kRefused) {
        EXPECT_EQ(transformed, 0) << x << " " << y;
        EXPECT_EQ(LastError().Code, kgeTransformFailed);
        EXPECT_EQ(x, c.Points[i].X);
        EXPECT_EQ(y, c.Points[i].Y);
        continue;
      }
      ASSERT_TRUE(std::isfinite(expected[i].X)) << "GDAL does not take the point";
      if (transformed != 1) {
        ADD_FAILURE() << "refused: " << LastError().Message;
        continue;
      }
      EXPECT_NEAR(x, expected[i].X, 1e-2);
      EXPECT_NEAR(y, expected[i].Y, 1e-2);
    }
    // All at once: where GDAL puts them, or none moved.
    const KgBool lands = c.Outcome == kLands ? 1 : 0;
    std::vector<KgPoint> bulk = c.Points;
    std::vector<KgBool> success(bulk.size(), 9);
    if (B.TransformPoints(transformer, static_cast<int32_t>(bulk.size()), bulk.data(), success.data()) != lands) {
      ADD_FAILURE() << "the points all at once: " << (lands ? LastError().Message : "transformed");
      continue;
    }
    EXPECT_EQ(success, std::vector<KgBool>(bulk.size(), lands));
    for (size_t i = 0; i < bulk.size(); ++i) {
      EXPECT_NEAR(bulk[i].X, lands ? expected[i].X : c.Points[i].X, 1e-2) << i;
      EXPECT_NEAR(bulk[i].Y, lands ? expected[i].Y : c.Points[i].Y, 1e-2) << i;
    }
  }
}

// PROJ's own inverse of a datum shift that rotates is not exact (some millimetres at rotations of 3",
// decimetres at 30"), and a PROJ.4 row has no area of use, so that every point is checked: such a point
// comes back within PROJ's own error and transforms where GDAL puts it, while a point far outside the
// projection's domain still fails. The error is measured at points over the globe, and a point far from
// the zone's meridian comes back farther, in the zone's metres, than any of them (the projection's scale
// there is 1.08 at 2500 km, 1.2 at 3800): with a rotation of 30" about the polar axis alone, whose error is
// greatest at 45° of latitude, the two westmost points come back farther than PROJ's error measured,
// within ten times it.
TEST_F(GdalBridge, APointOfARotatingDatumShiftComesBackWithinPROJsOwnError) {
  const std::string shift = "+proj=utm +zone=37 +ellps=krass +towgs84=23.57,-140.95,-79.8,%R,-0.22 +units=m +no_defs";
  std::vector<std::string> rows = {"+proj=utm +zone=37 +ellps=intl +towgs84=-189.681,18.3463,-42.7695,-0.33746,"
                                   "-3.09264,2.53861,0.4598 +units=m +no_defs"};
  for (const char* seconds : {"3,3,3", "10,10,10", "30,30,30", "0,0,30"}) {
    std::string row = shift;
    row.replace(row.find("%R"), 2, seconds);
    rows.push_back(row);
  }
  const KgPoint points[] = {{400000, 6180000, 0},   {400100, 6180080, 0}, {500000, 0, 0},
                            {166000, 100, 0},       {833000, 9300000, 0}, {-2000000, 6000000, 0},
                            {-3300000, 5500000, 0}};
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    const KgHandle transformer = Transformer(System("PROJ4", row.c_str()), System("EPSG", "32638"));
    // Each row to its end or its first failure.
    [&] {
      std::vector<KgPoint> bulk(std::begin(points), std::end(points));
      std::vector<KgBool> success(bulk.size(), 0);
      ASSERT_EQ(B.TransformPoints(transformer, static_cast<int32_t>(bulk.size()), bulk.data(), success.data()), 1)
          << LastError().Message;
      for (size_t i = 0; i < bulk.size(); ++i) {
        const KgPoint expected = ByGdal(row, "EPSG:32638", points[i].X, points[i].Y);
        double x = points[i].X, y = points[i].Y, z = 0;
        ASSERT_EQ(B.TransformPoint(transformer, &x, &y, &z), 1) << points[i].X << " " << points[i].Y;
        EXPECT_NEAR(x, expected.X, 1e-2);
        EXPECT_NEAR(y, expected.Y, 1e-2);
        EXPECT_NEAR(bulk[i].X, expected.X, 1e-2);
        EXPECT_NEAR(bulk[i].Y, expected.Y, 1e-2);
      }
    }();
    for (const double northing : {1e15, 1e300}) {
      double x = 400000, y = northing, z = 0;
      EXPECT_EQ(B.TransformPoint(transformer, &x, &y, &z), 0) << x << " " << y;
      EXPECT_EQ(y, northing);
    }
  }
}

// The check at the antimeridian. Pulkovo 1942's area runs east from 19.6° across 180° to 169° west: its
// east end on both sides of 180° lies in it (UTM zone 60N crosses 180° there), a point at 150° west out of
// it, whose transform into UTM zone 37N, 171° from the zone's meridian, does not come back and fails. A
// longitude past 180° of a source without an area comes back as its meridian's longitude west of 180°, the
// same point, and transforms.
TEST_F(GdalBridge, TheCheckAtTheAntimeridian) {
  const std::string longLat = "+proj=longlat +ellps=WGS84 +no_defs";
  const struct {
    const char* Format;
    std::string Source;
    int Target;
    double X, Y;
    bool Transforms;
  } cases[] = {{"EPSG", "4284", 32660, 179.5, 65, true}, {"EPSG", "4284", 32660, -179.5, 65, true},
               {"EPSG", "4284", 32637, -150, 55, false}, {"PROJ4", longLat, 32660, 181, 65, true},
               {"PROJ4", longLat, 32660, -179, 65, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source + " " + std::to_string(c.X) + " " + std::to_string(c.Y));
    const KgHandle transformer =
        Transformer(System(c.Format, c.Source.c_str()), System("EPSG", std::to_string(c.Target).c_str()));
    double x = c.X, y = c.Y, z = 0;
    ASSERT_EQ(B.TransformPoint(transformer, &x, &y, &z), c.Transforms ? 1 : 0) << x << " " << y;
    if (!c.Transforms) {
      EXPECT_EQ(LastError().Code, kgeTransformFailed);
      EXPECT_EQ(x, c.X);
      continue;
    }
    const std::string source = c.Format == std::string("EPSG") ? "EPSG:" + c.Source : c.Source;
    const KgPoint expected = ByGdal(source, "EPSG:" + std::to_string(c.Target), c.X, c.Y);
    EXPECT_NEAR(x, expected.X, 1e-6);
    EXPECT_NEAR(y, expected.Y, 1e-6);
  }
}

TEST_F(GdalBridge, BoundsBothWays) {
  const KgHandle transformer = Transformer(System("EPSG", "4326"), System("EPSG", "3857"));
  // corners given in any order
  KgRect rect = {{40, 60, 1}, {30, 50, 2}};
  ASSERT_EQ(B.TransformBounds(transformer, &rect), 1);
  EXPECT_NEAR(rect.P1.X, WebMercator(30, 50).X, 1e-3);
  EXPECT_NEAR(rect.P1.Y, WebMercator(30, 50).Y, 1e-3);
  EXPECT_NEAR(rect.P2.X, WebMercator(40, 60).X, 1e-3);
  EXPECT_NEAR(rect.P2.Y, WebMercator(40, 60).Y, 1e-3);
  EXPECT_EQ(rect.P1.Z, 1);
  EXPECT_EQ(rect.P2.Z, 2);
  ASSERT_EQ(B.InverseTransformBounds(transformer, &rect), 1);
  EXPECT_NEAR(rect.P1.X, 30, 1e-9);
  EXPECT_NEAR(rect.P1.Y, 50, 1e-9);
  EXPECT_NEAR(rect.P2.X, 40, 1e-9);
  EXPECT_NEAR(rect.P2.Y, 60, 1e-9);
  // a rectangle of one point is that point transformed
  const KgPoint moscow = WebMercator(37.6173, 55.7558);
  rect = {moscow, moscow};
  ASSERT_EQ(B.InverseTransformBounds(transformer, &rect), 1);
  EXPECT_NEAR(rect.P1.X, 37.6173, 1e-9);
  EXPECT_NEAR(rect.P2.Y, 55.7558, 1e-9);
}

TEST_F(GdalBridge, HandlesAreChecked) {
  const KgHandle system = System("EPSG", "4326");
  const KgHandle transformer = Transformer(system, System("EPSG", "3857"));
  double x = 0, y = 0, z = 0;
  KgRect rect{};
  char* text = nullptr;
  KgHandle made = 0;
  struct TCase {
    const char* Name;
    KgBool Done;
  } cases[] = {
      {"system info of a transformer", B.SystemInfo(transformer, &text)},
      {"point through a system", B.TransformPoint(system, &x, &y, &z)},
      {"bounds through handle 0", B.TransformBounds(0, &rect)},
      {"transformer of unknown systems", B.CreateTransformer(system, 123456, "", &made)},
      {"destroy a system as a transformer", B.DestroyTransformer(system)},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Done, 0) << c.Name;
  }
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(text, nullptr);
  KgHandle once = 0;
  ASSERT_EQ(B.CreateSystem("", "EPSG", "3857", &once), 1);
  EXPECT_EQ(B.DestroySystem(once), 1);
  EXPECT_EQ(B.DestroySystem(once), 0);
  EXPECT_EQ(LastError().Code, kgeInvalidHandle);
  EXPECT_EQ(B.CreateTransformer(system, system, "ballpark", &made), 0);
  EXPECT_EQ(LastError().Code, kgeInvalidArgument);
}

TEST_F(GdalBridge, OnlyItsOwnTextsAreDestroyed) {
  char foreign[] = "{}";
  EXPECT_EQ(B.DestroyData(foreign), 0);
  EXPECT_EQ(B.DestroyData(nullptr), 0);
  char* text = nullptr;
  ASSERT_EQ(B.Formats(&text), 1);
  EXPECT_EQ(B.DestroyData(text), 1);
  EXPECT_EQ(B.DestroyData(text), 0);
}

// A definition that makes PROJ open a file by its path (a pipe there would hold the caller forever) is
// refused before PROJ sees it; names of PROJ's own data files stay allowed.
TEST_F(GdalBridge, DefinitionsNamingAFileByItsPathAreRefused) {
  const std::string file = TempFile("named-by-a-definition", "not a grid");
  const std::string geographic = "GEOGCS[\"x\",DATUM[\"d\",SPHEROID[\"GRS 1980\",6378137,298.257222101]%s],"
                                 "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
  const auto withDatumPart = [&](const std::string& aPart) {
    std::string text = geographic;
    return text.replace(text.find("%s"), 2, aPart);
  };
  const std::string mercator =
      "PROJCS[\"x\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
      "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Mercator_1SP\"],"
      "PARAMETER[\"central_meridian\",0],PARAMETER[\"scale_factor\",1],PARAMETER[\"false_easting\",0],"
      "PARAMETER[\"false_northing\",0],UNIT[\"metre\",1],EXTENSION [ \"proj4\" , \"+proj=merc +init=" + file +
      ":1\" ]]";
  const std::string bound =
      "BOUNDCRS[SOURCECRS[GEOGCRS[\"x\",DATUM[\"d\",ELLIPSOID[\"GRS 1980\",6378137,298.257222101]],"
      "CS[ellipsoidal,2],AXIS[\"lat\",north],AXIS[\"lon\",east],ANGLEUNIT[\"degree\",0.0174532925199433]]],"
      "TARGETCRS[GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,"
      "298.257223563]],CS[ellipsoidal,2],AXIS[\"lat\",north],AXIS[\"lon\",east],ANGLEUNIT[\"degree\","
      "0.0174532925199433]]],ABRIDGEDTRANSFORMATION[\"t\",METHOD[\"NTv2\"],PARAMETERFILE[\"Latitude and "
      "longitude difference file\",\"" + file + "\"]]]";
  const std::pair<std::string, std::string> refused[] = {
      {"PROJ4", "+init=" + file + ":1"},
      {"PROJ4", "+proj=utm +zone=37 +ellps=GRS80 +nadgrids = @null , @" + file + " +type=crs"},
      {"PROJ4", "+proj=longlat +ellps=GRS80;+geoidgrids=\"" + file + "\""},
      {"PROJ4", "+proj=longlat +ellps=GRS80 +nadgrids=x/../../../../../../.." + file},
      {"PROJ4", "+proj=longlat +ellps=GRS80 +nadgrids=~/grid.gsb"},
      {"WKT", mercator},
      {"WKT", withDatumPart(",EXTENSION[\"PROJ4_GRIDS\",\"" + file + "\"]")},
      {"WKT", bound},
  };
  for (const auto& [format, definition] : refused) {
    KgHandle handle = 0;
    EXPECT_EQ(B.CreateSystem("", format.c_str(), definition.c_str(), &handle), 0) << definition;
    EXPECT_EQ(handle, 0u);
    const TError error = LastError();
    EXPECT_EQ(error.Code, kgeFileRefused) << definition << ": " << error.Message;
  }
  // Geographic and geocentric systems, and the null grid of PROJ's own data.
  for (const auto& [format, definition] : std::initializer_list<std::pair<std::string, std::string>>{
           {"PROJ4", "+proj=longlat +ellps=GRS80 +no_defs"},
           {"PROJ4", "+proj=geocent +ellps=GRS80 +units=m"},
           {"PROJ4", "+proj=merc +a=6378137 +b=6378137 +nadgrids=@null +wktext +no_defs"},
           {"WKT", withDatumPart("")}})
    EXPECT_NE(System(format.c_str(), definition.c_str()), 0u) << definition;
}

TEST_F(GdalBridge, GeofileInfoOpensLocalFilesOnly) {
  const std::string textFile = TempFile("not-a-raster.tif", "plain text");
  for (const std::string& name :
       {std::string("/vsicurl/http://example.com/a.tif"), std::string("/VSIZIP/") + textFile + "/a.tif",
        std::string("http://example.com/a.tif"), std::string("WMS:http://example.com"),
        std::string("not-a-raster.tif"), std::string()}) {
    char* text = nullptr;
    EXPECT_EQ(B.GeofileInfo(name.c_str(), &text), 0) << name;
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(LastError().Code, kgeFileRefused) << name;
  }
  char* text = nullptr;
  ASSERT_EQ(B.GeofileInfo((std::string(QEL_TEST_BINARY_DIR) + "/missing.tif").c_str(), &text), 1);
  EXPECT_THAT(B.Take(text), StartsWith("{\"KorvanGDALVersion\":\"1.0\",\"Status\":\"Файл не найден: "));
  ASSERT_EQ(B.GeofileInfo(textFile.c_str(), &text), 1);
  EXPECT_THAT(B.Take(text), StartsWith("{\"KorvanGDALVersion\":\"1.0\",\"Status\":\"GDAL не читает файл как растр"));
  ASSERT_EQ(B.GeofileInfo(QEL_TEST_BINARY_DIR, &text), 1);
  EXPECT_THAT(B.Take(text), HasSubstr("\"Status\":\"Это не файл: "));
}

TEST_F(GdalBridge, GeofileInfoOpensLocalRasterFormatsOnly) {
  const std::string grid = TempFile("geofile-grid.asc", "ncols 2\nnrows 2\nxllcorner 100\nyllcorner 199\n"
                                                        "cellsize 0.5\n1 2\n3 4\n");
  char* text = nullptr;
  ASSERT_EQ(B.GeofileInfo(grid.c_str(), &text), 1);
  const std::string info = B.Take(text);
  EXPECT_THAT(info, HasSubstr("\"Status\":\"ok\",\"DriverName\":\"AAIGrid\",\"Width\":2,\"Height\":2"));
  EXPECT_THAT(info, HasSubstr("\"GeoTransform\":[100,0.5,0,200,0,-0.5]"));

  // Files whose content would pick a driver that reads other sources or the network.
  const std::string vrt = TempFile(
      "geofile-wrapped.vrt",
      "<VRTDataset rasterXSize=\"2\" rasterYSize=\"2\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
      "<SimpleSource><SourceFilename relativeToVRT=\"0\">" + grid +
          "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>");
  const std::string wms = TempFile("geofile-service.xml",
                                   "<GDAL_WMS><Service name=\"TMS\"><ServerUrl>http://127.0.0.1:9/${z}/${x}/${y}.png"
                                   "</ServerUrl></Service><DataWindow><UpperLeftX>-180</UpperLeftX><UpperLeftY>90"
                                   "</UpperLeftY><LowerRightX>180</LowerRightX><LowerRightY>-90</LowerRightY>"
                                   "<TileLevel>1</TileLevel></DataWindow></GDAL_WMS>");
  for (const std::string& name : {vrt, wms}) {
    ASSERT_EQ(B.GeofileInfo(name.c_str(), &text), 1) << name;
    EXPECT_THAT(B.Take(text), HasSubstr("\"Status\":\"GDAL не читает файл как растр")) << name;
  }
}

TEST_F(GdalBridge, ProjNetworkStaysOffInEveryThread) {
  // a new thread gets a new PROJ context, which would take PROJ_NETWORK=ON from the environment
  ::setenv("PROJ_NETWORK", "ON", 1);
  int enabled = -1;
  std::thread([&] { enabled = OSRGetPROJEnableNetwork(); }).join();
  ::unsetenv("PROJ_NETWORK");
  EXPECT_EQ(enabled, 0);
}
