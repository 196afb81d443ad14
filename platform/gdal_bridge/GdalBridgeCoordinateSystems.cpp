#include "platform/gdal_bridge/GdalBridgeCoordinateSystems.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>
#include <proj.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/gdal_bridge/GdalBridgeDefinitionFiles.h"
#include "platform/gdal_bridge/GdalBridgeJson.h"

namespace KorvanGdal {

namespace {

constexpr const char* kEpsg = "EPSG";
constexpr const char* kProj4 = "PROJ4";
constexpr const char* kWkt = "WKT";
constexpr int kDensifyPoints = 21;

std::string Trimmed(const char* aText) {
  std::string text = aText ? aText : "";
  const auto notBlank = [](char ch) { return static_cast<unsigned char>(ch) > ' '; };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
  text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
  return text;
}

bool SameName(const std::string& aName, const char* aFormat) { return EQUAL(aName.c_str(), aFormat); }

int ParseEpsgCode(const std::string& aParameters) {
  std::string code = aParameters;
  if (code.size() > 5 && STARTS_WITH_CI(code.c_str(), "EPSG:")) code = Trimmed(code.c_str() + 5);
  int value = 0;
  const auto result = std::from_chars(code.data(), code.data() + code.size(), value);
  if (code.empty() || code.size() > 9 || result.ec != std::errc() || result.ptr != code.data() + code.size() ||
      value <= 0 || !std::all_of(code.begin(), code.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    Fail(kgeInvalidDefinition, "Неверный код EPSG \"" + aParameters + "\"");
  return value;
}

std::string FixedNumber(double aValue) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), aValue, std::chars_format::fixed);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

// The rectangle of degrees (west, south, east, north) in the system's own coordinates (in the traditional
// GIS order of a system whose axis mapping is so set); false when it is not one rectangle there.
bool AreaInSystem(const OGRSpatialReference& aSrs, double aWest, double aSouth, double anEast, double aNorth,
                  TAreaOfUse& anArea) {
  OGRSpatialReference wgs84;
  if (wgs84.importFromEPSG(4326) != OGRERR_NONE) return false;
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  TTransformationPtr toSystem(OGRCreateCoordinateTransformation(&wgs84, &aSrs));
  if (!toSystem) return false;
  double x1, y1, x2, y2;
  if (!toSystem->TransformBounds(aWest, aSouth, anEast, aNorth, &x1, &y1, &x2, &y2, kDensifyPoints)) return false;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || x1 >= x2 || y1 >= y2)
    return false;
  anArea = TAreaOfUse{x1, y1, x2, y2};
  return true;
}

// The area of use in the system's own coordinates; false when unknown or not expressible as one rectangle.
bool AreaOfUse(const OGRSpatialReference& aSrs, TAreaOfUse& anArea) {
  double west, south, east, north;
  return aSrs.GetAreaOfUse(&west, &south, &east, &north, nullptr) &&
         AreaInSystem(aSrs, west, south, east, north, anArea);
}

// The area of use of a transformer's source: for a geographic source the area's degrees in the source's
// unit, across the antimeridian where the area crosses it (as the areas of the systems of Russia do).
bool SourceAreaOfUse(const OGRSpatialReference& aSrs, TAreaOfUse& anArea) {
  double west, south, east, north;
  if (!aSrs.GetAreaOfUse(&west, &south, &east, &north, nullptr)) return false;
  if (!aSrs.IsGeographic()) return AreaInSystem(aSrs, west, south, east, north, anArea);
  const double radians = aSrs.GetAngularUnits();
  if (!(radians > 0)) return false;
  const double degree = std::numbers::pi / 180 / radians;
  anArea = TAreaOfUse{west * degree, south * degree, east * degree, north * degree, 360 * degree};
  return true;
}

std::string AreaOfUseText(const OGRSpatialReference& aSrs) {
  TAreaOfUse area;
  if (!AreaOfUse(aSrs, area)) return std::string();
  return FixedNumber(area.X1) + " " + FixedNumber(area.Y1) + " " + FixedNumber(area.X2) + " " + FixedNumber(area.Y2);
}

const char* TypeText(const OGRSpatialReference& aSrs) {
  if (aSrs.IsProjected()) return "Projected";
  if (aSrs.IsGeographic()) return "Geographic";
  if (aSrs.IsLocal()) return "Local";
  return nullptr;
}

std::string EpsgCodeOf(const OGRSpatialReference& aSrs) {
  const char* authority = aSrs.GetAuthorityName(nullptr);
  const char* code = aSrs.GetAuthorityCode(nullptr);
  if (authority && code && EQUAL(authority, kEpsg)) return code;
  std::unique_ptr<OGRSpatialReference> clone(aSrs.Clone());
  if (clone->AutoIdentifyEPSG() == OGRERR_NONE) {
    authority = clone->GetAuthorityName(nullptr);
    code = clone->GetAuthorityCode(nullptr);
    if (authority && code && EQUAL(authority, kEpsg)) return code;
  }
  std::unique_ptr<OGRSpatialReference> match(aSrs.FindBestMatch(90, kEpsg, nullptr));
  if (match) {
    authority = match->GetAuthorityName(nullptr);
    code = match->GetAuthorityCode(nullptr);
    if (authority && code && EQUAL(authority, kEpsg)) return code;
  }
  Fail(kgeUnsupportedFormat, "У системы координат нет кода EPSG");
}

// A height system gives no plane coordinates: nothing transforms from or into it.
bool IsHeightOnly(const OGRSpatialReference& aSrs) {
  return aSrs.IsVertical() && !aSrs.IsCompound() && !aSrs.IsGeographic() && !aSrs.IsProjected();
}

struct TProjContextDeleter {
  void operator()(PJ_CONTEXT* aContext) const { proj_context_destroy(aContext); }
};
struct TProjDeleter {
  void operator()(PJ* anObject) const { proj_destroy(anObject); }
};
struct TProjListDeleter {
  void operator()(PJ_OBJ_LIST* aList) const { proj_list_destroy(aList); }
};
using TProjPtr = std::unique_ptr<PJ, TProjDeleter>;

TProjPtr ProjObject(PJ_CONTEXT* aContext, const OGRSpatialReference& aSrs) {
  char* json = nullptr;
  if (aSrs.exportToPROJJSON(&json, nullptr) != OGRERR_NONE || !json) {
    CPLFree(json);
    return nullptr;
  }
  TProjPtr object(proj_create(aContext, json));
  CPLFree(json);
  return object;
}

// What the user does to install missing grids: where PROJ looks for them, and where those of PROJ's own
// list are downloaded from.
std::string InstallGridsText(PJ_CONTEXT* aContext, const std::vector<std::string>& anUrls) {
  const char* userFolder = proj_context_get_user_writable_directory(aContext, false);
  std::string text = "Установите их: положите файлы сеток в ";
  text += userFolder && *userFolder ? "папку " + std::string(userFolder) + " или в папку, указанную в PROJ_DATA"
                                    : std::string("папку, указанную в PROJ_DATA");
  if (anUrls.empty()) return text;
  text += "; скачать их можно отсюда: ";
  for (size_t i = 0; i < anUrls.size(); ++i) text += (i ? ", " : "") + anUrls[i];
  return text + " (или командой projsync --file ИМЯ)";
}

// A PROJ context of the bridge's own: quiet, and offline, as GDAL's are.
std::unique_ptr<PJ_CONTEXT, TProjContextDeleter> OfflineProjContext() {
  std::unique_ptr<PJ_CONTEXT, TProjContextDeleter> context(proj_context_create());
  if (!context) return context;
  proj_log_level(context.get(), PJ_LOG_NONE);
  proj_context_set_enable_network(context.get(), 0);
  return context;
}

// What PROJ offers from one system into another.
struct TOperationsOffered {
  // Why no operation can run, whatever the point: every operation PROJ knows between them needs a grid that
  // is not installed. PROJ's "ballpark" operation, which it offers beside the others and which leaves the
  // datum shift out (tens of metres and more), is no such operation: it counts only where PROJ knows no
  // other, and then a transformer is made with it. Empty when one can run, and when PROJ offers none (GDAL
  // then decides).
  std::string MissingGridsReason;
  // The areas of use, in degrees, of the operations that can run, the ballpark one left out.
  std::vector<TAreaOfUse> Areas;
};

TOperationsOffered OperationsOffered(const OGRSpatialReference& aSource, const OGRSpatialReference& aTarget) {
  TOperationsOffered offered;
  const auto context = OfflineProjContext();
  if (!context) return offered;
  const TProjPtr source = ProjObject(context.get(), aSource), target = ProjObject(context.get(), aTarget);
  if (!source || !target) return offered;
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(context.get(), nullptr);
  if (!factory) return offered;
  proj_operation_factory_context_set_spatial_criterion(context.get(), factory,
                                                       PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
  std::unique_ptr<PJ_OBJ_LIST, TProjListDeleter> operations(
      proj_create_operations(context.get(), source.get(), target.get(), factory));
  proj_operation_factory_context_destroy(factory);
  const int count = operations ? proj_list_get_count(operations.get()) : 0;
  std::vector<std::string> missing, urls;
  bool real = false, runs = false;
  for (int i = 0; i < count; ++i) {
    const TProjPtr operation(proj_list_get(context.get(), operations.get(), i));
    if (!operation || proj_coordoperation_has_ballpark_transformation(context.get(), operation.get())) continue;
    real = true;
    const bool instantiable = proj_coordoperation_is_instantiable(context.get(), operation.get());
    // A grid named with '@' is optional: PROJ runs the operation without it.
    bool required = false;
    const int grids = proj_coordoperation_get_grid_used_count(context.get(), operation.get());
    if (!instantiable)
      for (int g = 0; g < grids; ++g) {
        const char* name = nullptr;
        const char* url = nullptr;
        int available = 1;
        if (!proj_coordoperation_get_grid_used(context.get(), operation.get(), g, &name, nullptr, nullptr, &url,
                                               nullptr, nullptr, &available) ||
            available || !name || name[0] == '@')
          continue;
        required = true;
        if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
        missing.emplace_back(name);
        if (url && *url) urls.emplace_back(url);
      }
    if (!instantiable && (grids == 0 || required)) continue;
    runs = true;
    TAreaOfUse area{0, 0, 0, 0, 360};
    if (proj_get_area_of_use(context.get(), operation.get(), &area.X1, &area.Y1, &area.X2, &area.Y2, nullptr) &&
        area.X1 >= -180 && area.X2 <= 180 && area.Y1 >= -90 && area.Y1 <= area.Y2 && area.Y2 <= 90)
      offered.Areas.push_back(area);
  }
  if (!real || runs) return offered;
  if (missing.empty()) {
    offered.MissingGridsReason = "Ни одно преобразование между системами координат не выполняется";
    return offered;
  }
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  offered.MissingGridsReason = "Ни одно преобразование между системами координат не выполняется: не найдены файлы "
                               "сеток: " + names + ". " + InstallGridsText(context.get(), urls);
  return offered;
}

} // namespace

std::string SupportedFormatsJson() {
  TJsonText json;
  json.BeginArray();
  json.BeginObject()
      .Key("Name").String(kEpsg)
      .Key("Caption").String("EPSG")
      .Key("Description").String("Код системы координат в реестре EPSG, например 4326")
      .EndObject();
  json.BeginObject()
      .Key("Name").String(kProj4)
      .Key("Caption").String("PROJ.4")
      .Key("Description").String("Описание системы координат строкой PROJ.4")
      .EndObject();
  json.BeginObject()
      .Key("Name").String(kWkt)
      .Key("Caption").String("WKT")
      .Key("Description").String("Описание системы координат в формате WKT")
      .EndObject();
  json.EndArray();
  return json.Text();
}

std::string PredefinedCoordinateSystemsJson() {
  // GDAL's own PROJ context, so the list holds what importFromEPSG reads from the same database.
  int count = 0;
  std::unique_ptr<OSRCRSInfo*, void (*)(OSRCRSInfo**)> list(OSRGetCRSInfoListFromDatabase(kEpsg, nullptr, &count),
                                                            &OSRDestroyCRSInfoList);
  if (!list) Fail(kgeInternal, WithGdalMessage("Не удается прочитать реестр EPSG"));
  TJsonText json;
  json.BeginArray();
  // the registry repeats a system for each of its areas of use
  std::unordered_set<std::string_view> codes;
  for (int i = 0; i < count; ++i) {
    const OSRCRSInfo& info = *list.get()[i];
    if (info.bDeprecated || !info.pszCode || !info.pszName) continue;
    const char* type = info.eType == OSR_CRS_TYPE_PROJECTED       ? "Projected"
                       : info.eType == OSR_CRS_TYPE_GEOGRAPHIC_2D ? "Geographic"
                                                                  : nullptr;
    if (!type || !codes.insert(info.pszCode).second) continue;
    json.BeginObject()
        .Key("Type").String(type)
        .Key("Caption").String(std::string(info.pszName) + " (EPSG:" + info.pszCode + ")")
        .Key("Format").String(kEpsg)
        .Key("Parameters").String(info.pszCode)
        .EndObject();
  }
  json.EndArray();
  return json.Text();
}

std::unique_ptr<TCoordinateSystemObject> MakeCoordinateSystem(const char* aFormat, const char* aParameters) {
  if (!aFormat || !aParameters) Fail(kgeInvalidArgument, "Не заданы формат и описание системы координат");
  auto system = std::make_unique<TCoordinateSystemObject>();
  system->Format = Trimmed(aFormat);
  system->Parameters = aParameters;
  const std::string text = Trimmed(aParameters);
  if (text.empty()) Fail(kgeInvalidDefinition, "Описание системы координат пусто");
  if (const std::string refusal = DefinitionFileRefusal(system->Format, text); !refusal.empty())
    Fail(kgeFileRefused, refusal);
  OGRSpatialReference& srs = *system->Srs;
  OGRErr error;
  if (SameName(system->Format, kEpsg)) {
    error = srs.importFromEPSG(ParseEpsgCode(text));
  } else if (SameName(system->Format, kProj4)) {
    error = srs.importFromProj4(text.c_str());
  } else if (SameName(system->Format, kWkt)) {
    error = srs.importFromWkt(text.c_str());
  } else {
    Fail(kgeUnsupportedFormat, "Неподдерживаемый формат системы координат \"" + system->Format + "\"");
  }
  if (error != OGRERR_NONE)
    Fail(kgeInvalidDefinition, WithGdalMessage("Неверное описание системы координат в формате " + system->Format));
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return system;
}

std::string CoordinateSystemInfoJson(const TCoordinateSystemObject& aSystem) {
  const OGRSpatialReference& srs = *aSystem.Srs;
  TJsonText json;
  json.BeginObject();
  if (const char* type = TypeText(srs)) json.Key("Type").String(type);
  const char* name = srs.GetName();
  // PROJ calls systems without a name "unknown"; the client then shows the definition instead.
  json.Key("Caption").String(name && !EQUAL(name, "unknown") ? name : "");
  json.Key("Format").String(aSystem.Format);
  json.Key("Parameters").String(aSystem.Parameters);
  const std::string box = AreaOfUseText(srs);
  if (!box.empty()) json.Key("BBox").String(box);
  json.EndObject();
  return json.Text();
}

std::string ExportCoordinateSystem(const TCoordinateSystemObject& aSystem, const char* aFormat) {
  if (!aFormat) Fail(kgeInvalidArgument, "Не задан формат");
  const std::string format = Trimmed(aFormat);
  const OGRSpatialReference& srs = *aSystem.Srs;
  char* text = nullptr;
  if (SameName(format, kEpsg)) return EpsgCodeOf(srs);
  OGRErr error;
  if (SameName(format, kProj4))
    error = srs.exportToProj4(&text);
  else if (SameName(format, kWkt))
    error = srs.exportToWkt(&text);
  else
    Fail(kgeUnsupportedFormat, "Неподдерживаемый формат системы координат \"" + format + "\"");
  std::string result = TakeGdalText(text);
  if (error != OGRERR_NONE || result.empty())
    Fail(kgeUnsupportedFormat, WithGdalMessage("Систему координат не удается описать в формате " + format));
  return result;
}

bool IsSameCoordinateSystem(const TCoordinateSystemObject& aLeft, const TCoordinateSystemObject& aRight) {
  return aLeft.Srs->IsSame(aRight.Srs.get()) != 0;
}

std::unique_ptr<TTransformerObject> MakeTransformer(const TCoordinateSystemObject& aSource,
                                                    const TCoordinateSystemObject& aTarget) {
  // Refused whatever the points, so that no caller takes every point's failure for a fault of its own.
  for (const TCoordinateSystemObject* system : {&aSource, &aTarget})
    if (IsHeightOnly(*system->Srs)) {
      const char* name = system->Srs->GetName();
      Fail(kgeTransformFailed, std::string("Система координат \"") + (name ? name : "") +
                                   "\" — система высот: плановых координат в ней нет");
    }
  TOperationsOffered offered = OperationsOffered(*aSource.Srs, *aTarget.Srs);
  if (!offered.MissingGridsReason.empty()) Fail(kgeTransformFailed, offered.MissingGridsReason);
  auto transformer = std::make_unique<TTransformerObject>();
  transformer->OperationAreas = std::move(offered.Areas);
  transformer->Forward.reset(OGRCreateCoordinateTransformation(aSource.Srs.get(), aTarget.Srs.get()));
  if (!transformer->Forward) Fail(kgeTransformFailed, WithGdalMessage("Не удается создать преобразование"));
  transformer->Inverse.reset(transformer->Forward->GetInverse());
  transformer->SourceIsGeographic = aSource.Srs->IsGeographic();
  transformer->TargetIsGeographic = aTarget.Srs->IsGeographic();
  transformer->SourceUnit =
      transformer->SourceIsGeographic ? aSource.Srs->GetAngularUnits() : aSource.Srs->GetLinearUnits();
  transformer->SourceAreaKnown = SourceAreaOfUse(*aSource.Srs, transformer->SourceArea);
  if (transformer->Inverse) {
    transformer->SourceGeographic.reset(aSource.Srs->CloneGeogCS());
    transformer->TargetGeographic.reset(aTarget.Srs->CloneGeogCS());
  }
  return transformer;
}

// PROJ's objects live in a context of their own, which they are destroyed before.
struct TProjTransformation {
  std::unique_ptr<PJ_CONTEXT, TProjContextDeleter> Context;
  TProjPtr Forward;
  // The operation that Forward took for the point checked last, and whether it is PROJ's ballpark one.
  TProjPtr Operation;
  bool Ballpark = false;
};

void TProjTransformationDeleter::operator()(TProjTransformation* aTransformation) const { delete aTransformation; }

namespace {

// How far a transformed point may come back from the point it was made of, at least; and how many times
// PROJ's own error of the datum part it may come back, where that is more. PROJ's inverse of a Helmert
// shift that rotates is not exact: it comes back some millimetres off at rotations of 3", some decimetres
// at 30". The multiple takes in the scale of a projection away from its centre (1.1 in a UTM zone's
// neighbours, 6 at 80 degrees of latitude in Mercator) and the points between those measured. A point far
// outside a projection's domain comes back kilometres off, or 1e15 metres.
constexpr double kRoundTripMetres = 1e-3;
constexpr double kRoundTripErrors = 10;
constexpr double kEarthRadiusMetres = 6378137;
constexpr const char* kOutsideDomain =
    "точка лежит вне области определения систем координат: обратный пересчёт не возвращает её на место";

// The distance in metres between two points of a system of the unit (radians when geographic, metres
// otherwise); longitudes are compared round the parallel, a turn apart being none.
double Distance(bool aGeographic, double anUnit, double anX1, double anY1, double anX2, double anY2) {
  if (!aGeographic) return anUnit * std::hypot(anX2 - anX1, anY2 - anY1);
  const double longitude = std::remainder((anX2 - anX1) * anUnit, 2 * std::numbers::pi);
  return kEarthRadiusMetres * std::hypot(longitude * std::cos(anY1 * anUnit), (anY2 - anY1) * anUnit);
}

double SourceDistance(const TTransformerObject& aTransformer, double anX1, double anY1, double anX2, double anY2) {
  return Distance(aTransformer.SourceIsGeographic, aTransformer.SourceUnit, anX1, anY1, anX2, anY2);
}

// The farthest, in metres, that points come back from the source's geographic system through the
// target's: PROJ's own error of the datum part, which every point of the source meets whatever its
// projection. It is measured over the globe and inside each of anAreas, those of PROJ's operations between
// the systems: Pulkovo 1942(58)'s shift into ETRF2000-PL, which PROJ takes a few kilometres out of Poland as
// well, comes back a millimetre off, and no point of the globe's lies in Poland. Points that do not
// transform are left out (a grid covers its area only).
double DatumRoundTripError(const OGRSpatialReference& aSource, const OGRSpatialReference& aTarget,
                           const std::vector<TAreaOfUse>& anAreas) {
  OGRSpatialReference source(aSource), target(aTarget);
  source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const double unit = source.GetAngularUnits();
  if (!(unit > 0)) return 0;
  TTransformationPtr forward(OGRCreateCoordinateTransformation(&source, &target));
  if (!forward) return 0;
  TTransformationPtr inverse(forward->GetInverse());
  if (!inverse) return 0;
  // Every 30 degrees of longitude and about 19 of latitude, off round numbers, where the areas of
  // operations end.
  constexpr int kColumns = 12, kRows = 9;
  const double degree = std::numbers::pi / 180 / unit;
  std::vector<double> x0, y0;
  for (int column = 0; column < kColumns; ++column)
    for (int row = 0; row < kRows; ++row) {
      x0.push_back((-172.13 + 30 * column) * degree);
      y0.push_back((-77.27 + 19.3 * row) * degree);
    }
  // Three by three points inside each operation's area, away from its edges; east across the antimeridian
  // where the area crosses it.
  for (const TAreaOfUse& area : anAreas) {
    const double width = area.X2 >= area.X1 ? area.X2 - area.X1 : area.X2 - area.X1 + area.Turn;
    for (const double across : {1.0 / 6, 0.5, 5.0 / 6})
      for (const double up : {1.0 / 6, 0.5, 5.0 / 6}) {
        x0.push_back(std::remainder(area.X1 + across * width, area.Turn) * degree);
        y0.push_back((area.Y1 + up * (area.Y2 - area.Y1)) * degree);
      }
  }
  const size_t count = x0.size();
  std::vector<double> x = x0, y = y0, z(count, 0);
  std::vector<int> there(count, 0), back(count, 0);
  forward->Transform(count, x.data(), y.data(), z.data(), nullptr, there.data());
  inverse->Transform(count, x.data(), y.data(), z.data(), nullptr, back.data());
  double error = 0;
  for (size_t i = 0; i < count; ++i)
    if (there[i] && back[i] && std::isfinite(x[i]) && std::isfinite(y[i]))
      error = std::max(error, Distance(true, unit, x0[i], y0[i], x[i], y[i]));
  return error;
}

double RoundTripTolerance(TTransformerObject& aTransformer) {
  if (aTransformer.RoundTripTolerance < 0) {
    double error = 0;
    if (aTransformer.SourceGeographic && aTransformer.TargetGeographic) {
      // GDAL's message of the point that failed stays for the reason of the failure.
      CPLErrorStateBackuper gdalMessage;
      error = DatumRoundTripError(*aTransformer.SourceGeographic, *aTransformer.TargetGeographic,
                                  aTransformer.OperationAreas);
    }
    aTransformer.RoundTripTolerance = std::max(kRoundTripMetres, kRoundTripErrors * error);
  }
  return aTransformer.RoundTripTolerance;
}

// Whether a source point lies in the area of use of the source system, where the system is meant to be
// used and its transformations hold: such a point needs no check.
bool InSourceArea(const TTransformerObject& aTransformer, double anX, double anY) {
  const TAreaOfUse& area = aTransformer.SourceArea;
  if (!aTransformer.SourceAreaKnown || !(anY >= area.Y1 && anY <= area.Y2)) return false;
  if (area.Turn == 0) return anX >= area.X1 && anX <= area.X2;
  // Longitudes: east of the west edge by no more than the area's width, a turn apart being none.
  const double width = area.X2 >= area.X1 ? area.X2 - area.X1 : area.X2 - area.X1 + area.Turn;
  double east = std::fmod(anX - area.X1, area.Turn);
  if (east < 0) east += area.Turn;
  return east <= width;
}

// The same number, but for the last digits of a double: two operations between the same systems differ
// by millimetres at least, far more than that.
bool SameNumber(double aLeft, double aRight) {
  return std::abs(aLeft - aRight) <= 1e-12 * std::max(1.0, std::abs(aRight));
}

// PROJ's own object of the forward transformation: the operations GDAL's forward chooses from, made by PROJ
// from the same systems as GDAL makes them, and the one it chooses for a point.
TProjTransformation* ProjTransformation(TTransformerObject& aTransformer) {
  if (aTransformer.ProjTried) return aTransformer.Proj.get();
  aTransformer.ProjTried = true;
  std::unique_ptr<TProjTransformation, TProjTransformationDeleter> proj(new TProjTransformation);
  proj->Context = OfflineProjContext();
  PJ_CONTEXT* context = proj->Context.get();
  if (!context) return nullptr;
  const OGRSpatialReference* sourceSrs = aTransformer.Forward->GetSourceCS();
  const OGRSpatialReference* targetSrs = aTransformer.Forward->GetTargetCS();
  if (!sourceSrs || !targetSrs) return nullptr;
  const TProjPtr source = ProjObject(context, *sourceSrs), target = ProjObject(context, *targetSrs);
  if (!source || !target) return nullptr;
  const TProjPtr forward(proj_create_crs_to_crs_from_pj(context, source.get(), target.get(), nullptr, nullptr));
  if (!forward) return nullptr;
  // Longitude or easting first, as GDAL takes the points.
  proj->Forward.reset(proj_normalize_for_visualization(context, forward.get()));
  if (proj->Forward) aTransformer.Proj = std::move(proj);
  return aTransformer.Proj.get();
}

// Whether the operation that took the source point to (anX, anY, aZ) is one of PROJ's transformations
// between the datums and takes the point back within the tolerance. The operation is PROJ's choice for the
// source point that gives GDAL's numbers; the one of the point checked before is tried first, as
// neighbouring points mostly take the same one (asking PROJ for it costs some 70 us a point, trying it 1).
// PROJ's ballpark operation, which it takes where it knows no transformation of the datum and which leaves
// the datum shift out, vouches for nothing.
bool ItsOperationTakesItBack(TTransformerObject& aTransformer, double aSourceX, double aSourceY, double aSourceZ,
                             double anX, double anY, double aZ, double aTolerance) {
  TProjTransformation* proj = ProjTransformation(aTransformer);
  if (!proj) return false;
  const PJ_COORD source = proj_coord(aSourceX, aSourceY, aSourceZ, HUGE_VAL);
  const auto makesIt = [&](PJ* anOperation) {
    const PJ_COORD there = proj_trans(anOperation, PJ_FWD, source);
    return SameNumber(there.xyz.x, anX) && SameNumber(there.xyz.y, anY);
  };
  if (!proj->Operation || !makesIt(proj->Operation.get())) {
    proj_trans(proj->Forward.get(), PJ_FWD, source);
    proj->Operation.reset(proj_trans_get_last_used_operation(proj->Forward.get()));
    if (!proj->Operation) return false;
    proj->Ballpark = proj_coordoperation_has_ballpark_transformation(proj->Context.get(), proj->Operation.get());
    if (!makesIt(proj->Operation.get())) return false;
  }
  if (proj->Ballpark) return false;
  const PJ_COORD back = proj_trans(proj->Operation.get(), PJ_INV, proj_coord(anX, anY, aZ, HUGE_VAL));
  return std::isfinite(back.xyz.x) && std::isfinite(back.xyz.y) &&
         SourceDistance(aTransformer, aSourceX, aSourceY, back.xyz.x, back.xyz.y) <= aTolerance;
}

// Whether the transformed point (anX, anY, aZ) transforms back to its source point within the tolerance:
// far outside a projection's domain, PROJ answers numbers that lie somewhere else entirely. A point of the
// source's area of use is not checked: its check costs as much as the transformation itself (the
// transformed import benchmark: 4 to 8 % of an import whose points lie out of the area, nothing measurable
// of one whose points lie in it). Nor is any point of a transformation without an inverse.
// The round trip asks about the projections' domain only, not PROJ's choice of operation: back through
// GDAL's inverse, or else through the inverse of the operation the forward took, since near the edge of an
// operation's area GDAL's inverse may take a neighbouring one, a metre or two apart (Pulkovo 1942's west
// of 19.6° east).
bool ComesBack(TTransformerObject& aTransformer, double aSourceX, double aSourceY, double aSourceZ, double anX,
               double anY, double aZ) {
  if (!aTransformer.Inverse || InSourceArea(aTransformer, aSourceX, aSourceY)) return true;
  double x = anX, y = anY, z = aZ;
  int back = 0;
  const double tolerance = RoundTripTolerance(aTransformer);
  return (aTransformer.Inverse->Transform(1, &x, &y, &z, nullptr, &back) && back && std::isfinite(x) &&
          std::isfinite(y) && SourceDistance(aTransformer, aSourceX, aSourceY, x, y) <= tolerance) ||
         ItsOperationTakesItBack(aTransformer, aSourceX, aSourceY, aSourceZ, anX, anY, aZ, tolerance);
}

// ComesBack for the points of aSuccess that transformed, GDAL's inverse of them at once: clears the flag of
// each that does not come back.
void ClearPointsNotComingBack(TTransformerObject& aTransformer, int32_t aCount, const double* aSourceX,
                              const double* aSourceY, const double* aSourceZ, const double* aX, const double* aY,
                              const double* aZ, int* aSuccess) {
  if (!aTransformer.Inverse) return;
  std::vector<int32_t> checked;
  for (int32_t i = 0; i < aCount; ++i)
    if (aSuccess[i] && !InSourceArea(aTransformer, aSourceX[i], aSourceY[i])) checked.push_back(i);
  if (checked.empty()) return;
  const size_t count = checked.size();
  std::vector<double> x(count), y(count), z(count);
  std::vector<int> back(count, 0);
  for (size_t k = 0; k < count; ++k) {
    x[k] = aX[checked[k]];
    y[k] = aY[checked[k]];
    z[k] = aZ[checked[k]];
  }
  aTransformer.Inverse->Transform(count, x.data(), y.data(), z.data(), nullptr, back.data());
  const double tolerance = RoundTripTolerance(aTransformer);
  for (size_t k = 0; k < count; ++k) {
    const int32_t i = checked[k];
    aSuccess[i] = (back[k] && std::isfinite(x[k]) && std::isfinite(y[k]) &&
                   SourceDistance(aTransformer, aSourceX[i], aSourceY[i], x[k], y[k]) <= tolerance) ||
                  ItsOperationTakesItBack(aTransformer, aSourceX[i], aSourceY[i], aSourceZ[i], aX[i], aY[i], aZ[i],
                                          tolerance);
  }
}

} // namespace

void TransformOnePoint(TTransformerObject& aTransformer, double& aX, double& aY, double& aZ) {
  double x = aX, y = aY, z = aZ;
  int success = 0;
  if (!aTransformer.Forward->Transform(1, &x, &y, &z, nullptr, &success) || !success || !std::isfinite(x) ||
      !std::isfinite(y) || !std::isfinite(z))
    Fail(kgeTransformFailed, WithGdalMessage("Не удается трансформировать точку"));
  if (!ComesBack(aTransformer, aX, aY, aZ, x, y, z))
    Fail(kgeTransformFailed, std::string("Не удается трансформировать точку: ") + kOutsideDomain);
  aX = x;
  aY = y;
  aZ = z;
}

void TransformPointArray(TTransformerObject& aTransformer, int32_t aCount, KgPoint* aPoints, KgBool* aSuccess) {
  if (aCount < 0) Fail(kgeInvalidArgument, "Отрицательное число точек");
  if (aCount == 0) return;
  if (!aPoints || !aSuccess) Fail(kgeInvalidArgument, "Не переданы точки или их признаки успеха");
  // Transformed in copies, so that a failure leaves the caller's points as they were.
  std::vector<double> sourceX(aCount), sourceY(aCount), z(aCount);
  std::vector<int> success(aCount, 0);
  for (int32_t i = 0; i < aCount; ++i) {
    sourceX[i] = aPoints[i].X;
    sourceY[i] = aPoints[i].Y;
    z[i] = aPoints[i].Z;
  }
  std::vector<double> x = sourceX, y = sourceY, sourceZ = z;
  aTransformer.Forward->Transform(aCount, x.data(), y.data(), z.data(), nullptr, success.data());
  for (int32_t i = 0; i < aCount; ++i)
    success[i] = success[i] && std::isfinite(x[i]) && std::isfinite(y[i]) && std::isfinite(z[i]);
  const std::vector<int> transformed = success;
  ClearPointsNotComingBack(aTransformer, aCount, sourceX.data(), sourceY.data(), sourceZ.data(), x.data(), y.data(),
                           z.data(), success.data());
  int32_t failed = 0, first = -1;
  for (int32_t i = 0; i < aCount; ++i) {
    aSuccess[i] = success[i] ? 1 : 0;
    if (!success[i] && failed++ == 0) first = i;
  }
  // The reason of the first failed point follows: PROJ's, where it gave one.
  if (failed > 0) {
    const std::string text = "Не удается трансформировать точки: " + std::to_string(failed) + " из " +
                             std::to_string(aCount) + ", первая — с индексом " + std::to_string(first);
    Fail(kgeTransformFailed, transformed[first] ? text + ": " + kOutsideDomain : WithGdalMessage(text));
  }
  for (int32_t i = 0; i < aCount; ++i)
    aPoints[i] = KgPoint{x[i], y[i], z[i]};
}

void TransformRect(TTransformerObject& aTransformer, KgRect& aRect, bool anInverse) {
  OGRCoordinateTransformation* transformation = aTransformer.Forward.get();
  bool targetIsGeographic = aTransformer.TargetIsGeographic;
  if (anInverse) {
    if (!aTransformer.Inverse) {
      aTransformer.Inverse.reset(aTransformer.Forward->GetInverse());
      if (!aTransformer.Inverse)
        Fail(kgeTransformFailed, WithGdalMessage("Не удается создать обратное преобразование"));
    }
    transformation = aTransformer.Inverse.get();
    targetIsGeographic = aTransformer.SourceIsGeographic;
  }
  double x1, y1, x2, y2;
  if (!transformation->TransformBounds(std::min(aRect.P1.X, aRect.P2.X), std::min(aRect.P1.Y, aRect.P2.Y),
                                       std::max(aRect.P1.X, aRect.P2.X), std::max(aRect.P1.Y, aRect.P2.Y), &x1,
                                       &y1, &x2, &y2, kDensifyPoints) ||
      !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    Fail(kgeTransformFailed, WithGdalMessage("Не удается трансформировать границы"));
  // Bounds across the antimeridian come with the east edge west of the west edge; one normalised
  // rectangle holds them with the east edge continued past 180 degrees.
  if (targetIsGeographic && x2 < x1) x2 += 360.0;
  aRect.P1.X = x1;
  aRect.P1.Y = y1;
  aRect.P2.X = x2;
  aRect.P2.Y = y2;
}

} // namespace KorvanGdal
