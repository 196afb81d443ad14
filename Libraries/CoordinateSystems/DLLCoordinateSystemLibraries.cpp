/*
 * Loads a shared library at run time by its full path, binds its exported C functions, and wraps
 * each call so that failures turn into exceptions or false returns. The library's texts are
 * released through its DestroyData export. Initialize loads the file, binds the exports and
 * initialises the module. Finalize, ReleaseReferences and the destructor undo that. Every other
 * method requires an active library, because it calls through pointers that Unload nulls. Texts
 * coming back from the library are JSON, read into errors, reference defs, format lists and
 * geofile records.
 */
#include "Libraries/CoordinateSystems/DLLCoordinateSystemLibraries.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>

#include "Libraries/CoordinateSystems/GeoFileInfo.h"
#include "Libraries/QelLib/serial/QelLib.JSON.TextReadWriteUtils.h"

// The layouts must match field for field so that an array of TCSPoint can be handed to the library
// in place by AsKgPoints, with no copy.
static_assert(sizeof(TCSPoint) == sizeof(KgPoint) && offsetof(TCSPoint, X) == offsetof(KgPoint, X) &&
                  offsetof(TCSPoint, Y) == offsetof(KgPoint, Y) && offsetof(TCSPoint, Z) == offsetof(KgPoint, Z),
              "TCSPoint crosses the bridge as KgPoint");
static_assert(sizeof(TCSRect) == sizeof(KgRect) && offsetof(TCSRect, P2) == offsetof(KgRect, P2),
              "TCSRect crosses the bridge as KgRect");

namespace {

const char* const kNotInitialized = "Модуль не проинициализирован";

// A text the library handed out; it goes back to DestroyData however reading it ends.
class TLibraryText {
public:
  // Takes a text from the library, which may be null, and returns it to DestroyData when the
  // object goes out of scope, so a parse that throws still frees it.
  TLibraryText(KgDestroyDataFunc aDestroyData, char* aText) : FDestroyData(aDestroyData), FText(aText) {}
  ~TLibraryText() {
    if (FText) FDestroyData(FText);
  }
  // Copying is deleted, so each text is passed to DestroyData exactly once.
  TLibraryText(const TLibraryText&) = delete;
  TLibraryText& operator=(const TLibraryText&) = delete;

  explicit operator bool() const { return FText != nullptr; }
  // Dereferences the pointer, so callers test the object as a bool before reading it.
  std::string Text() const { return FText; }
  // Parses the text again on each call; callers call it once.
  TRef<IJSONValue> Json() const { return TTextJSONReader::Read(Text(), TJSON::JSONValue()); }

private:
  KgDestroyDataFunc FDestroyData;
  char* FText;
};

KgPoint* AsKgPoints(TCSPoint* aPoints) { return reinterpret_cast<KgPoint*>(aPoints); }

KgRect ToKgRect(const TCSRect& aRect) {
  return {{aRect.P1.X, aRect.P1.Y, aRect.P1.Z}, {aRect.P2.X, aRect.P2.Y, aRect.P2.Z}};
}

TCSRect FromKgRect(const KgRect& aRect) {
  return {{aRect.P1.X, aRect.P1.Y, aRect.P1.Z}, {aRect.P2.X, aRect.P2.Y, aRect.P2.Z}};
}

} // namespace

// Called by FHandle's reset, so dropping the handle closes the module.
void TCoordinateSystemLibrary::TModuleCloser::operator()(void* aModule) const { ::dlclose(aModule); }

TCoordinateSystemLibrary::TCoordinateSystemLibrary(std::string aFileName) : FFileName(std::move(aFileName)) {}

// Destructors must not throw, so a failure in FinalizeModule or Unload is dropped here.
TCoordinateSystemLibrary::~TCoordinateSystemLibrary() {
  try {
    Finalize();
  } catch (...) {
  }
}

// After this, the library is unloaded, and later calls raise the not-initialised error through
// CheckActive.
void TCoordinateSystemLibrary::ReleaseReferences() {
  TRefObject::ReleaseReferences();
  Finalize();
}

// dlsym gives null for a missing symbol. A required export then raises, while an optional one
// stays null for CanGetGeofileInfo and its callers to test.
template <class TFunc> void TCoordinateSystemLibrary::Bind(TFunc& aFunc, const char* aName, bool aRequired) {
  aFunc = reinterpret_cast<TFunc>(::dlsym(FHandle.get(), aName));
  if (!aFunc && aRequired) throw Exception(Format("Не найдена функция \"%s\"", {aName}));
}

void TCoordinateSystemLibrary::LoadAndBind() {
  // Loading twice would leak the first module handle, so an active library is left as it is.
  if (Active()) return;
  // A relative name would be found against the working folder, a bare one in the loader's search paths:
  // code is loaded only from a file named in full.
  if (FFileName.empty() || FFileName[0] != '/')
    throw ECoordinateSystemError(
        Format("Ошибка загрузки библиотеки. Имя файла \"%s\" не является полным путём", {FFileName}));
  // The error_code overload does not throw, so an unreadable path yields false and is reported as
  // a missing file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(FFileName, error))
    throw ECoordinateSystemError(Format("Ошибка загрузки библиотеки. Не найден файл \"%s\"", {FFileName}));
  // RTLD_NOW resolves every symbol now, so a missing dependency fails here rather than at the
  // first call. RTLD_LOCAL keeps the module's symbols out of the global namespace.
  void* module = ::dlopen(FFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* message = ::dlerror();
    throw EOSError(message ? message : "Cannot load " + FFileName, ENOEXEC);
  }
  // FHandle is set before binding, because Bind reads it and because Active() turns true from
  // here.
  FHandle.reset(module);
  try {
    Bind(FInitializeModule, "InitializeModule", true);
    Bind(FFinalizeModule, "FinalizeModule", true);
    Bind(FGetLastError, "GetLastError", true);
    Bind(FDestroyData, "DestroyData", true);
    Bind(FCreateCoordinateSystem, "CreateCoordinateSystem", true);
    Bind(FDestroyCoordinateSystem, "DestroyCoordinateSystem", true);
    Bind(FGetCoordinateSystemInfo, "GetCoordinateSystemInfo", true);
    Bind(FIsCoordinateSystemSame, "IsCoordinateSystemSame", true);
    Bind(FCreateCoordinateTransformer, "CreateCoordinateTransformer", true);
    Bind(FDestroyCoordinateTransformer, "DestroyCoordinateTransformer", true);
    Bind(FTransformPoint, "TransformPoint", true);
    Bind(FTransformPoints, "TransformPoints", true);
    Bind(FTransformRect, "TransformBounds", true);
    Bind(FInverseTransformRect, "InverseTransformBounds", true);
    Bind(FGetPredefinedCoordinateSystems, "GetPredefinedCoordinateSystems", true);
    Bind(FGetSupportedFormats, "GetSupportedCoordinateSystemFormats", true);
    Bind(FGetGeofileInfo, "GetGeofileInfo", false);
    Bind(FExportCoordinateSystemTo, "ExportCoordinateSystemTo", false);
  } catch (...) {
    // One missing required export undoes the whole load, so the object is never active with a null
    // pointer to call.
    Unload();
    throw;
  }
}

// Every pointer is nulled before the module is closed, so none points into unmapped code. Active()
// then reports false, since it only tests FHandle.
void TCoordinateSystemLibrary::Unload() {
  FInitializeModule = nullptr;
  FFinalizeModule = nullptr;
  FGetLastError = nullptr;
  FCreateCoordinateSystem = nullptr;
  FDestroyCoordinateSystem = nullptr;
  FGetCoordinateSystemInfo = nullptr;
  FExportCoordinateSystemTo = nullptr;
  FIsCoordinateSystemSame = nullptr;
  FCreateCoordinateTransformer = nullptr;
  FDestroyCoordinateTransformer = nullptr;
  FTransformPoints = nullptr;
  FTransformPoint = nullptr;
  FTransformRect = nullptr;
  FInverseTransformRect = nullptr;
  FGetPredefinedCoordinateSystems = nullptr;
  FGetSupportedFormats = nullptr;
  FGetGeofileInfo = nullptr;
  FDestroyData = nullptr;
  FHandle.reset();
}

void TCoordinateSystemLibrary::CheckActive() const {
  if (!Active()) throw Exception(kNotInitialized);
}

// LoadAndBind also returns early when active, but this check keeps InitializeModule from running a
// second time.
void TCoordinateSystemLibrary::Initialize(const std::string& aParameters) {
  if (Active()) return;
  LoadAndBind();
  try {
    // The error text is read while the module is still loaded, because Unload makes GetLastError
    // unusable. FinalizeModule is not called for a module that failed to initialise.
    if (!FInitializeModule(aParameters.c_str()))
      throw ECoordinateSystemError(
          Format("Ошибка инициализации модуля \"%s\". %s", {FFileName, GetLastError().Message}));
  } catch (...) {
    Unload();
    throw;
  }
}

void TCoordinateSystemLibrary::Finalize() {
  if (!Active()) return;
  FFinalizeModule();
  Unload();
}

// A null text gives Code 0 and an empty Message. Missing keys fall back to 0 and "".
TCoordinateSystemError TCoordinateSystemLibrary::GetLastError() {
  CheckActive();
  TCoordinateSystemError result;
  TLibraryText text(FDestroyData, FGetLastError());
  if (!text) return result;
  const TRef<IJSONObject> error = text.Json()->GetAsObject();
  result.Code = error->TryGetValue("Code").DefInt(0);
  result.Message = error->TryGetValue("Message").DefString("");
  return result;
}

void TCoordinateSystemLibrary::RaiseLastError() {
  const TCoordinateSystemError error = GetLastError();
  // For example, Code 5 with an empty Message raises with an empty text. Code 0 with an empty
  // Message reaches the general message below.
  if (error.Code != 0 || !error.Message.empty()) throw ECoordinateSystemError(error.Message);
  // A failure the library left without a code must not pass for success.
  throw ECoordinateSystemError(
      Format("The library \"%s\" failed without an error message (code %d)", {FFileName, error.Code}));
}

bool TCoordinateSystemLibrary::TryCreateCoordinateSystem(const std::string& aFormat, const std::string& aParameters,
                                                         KgHandle& aHandle) {
  CheckActive();
  // The handle is zeroed both before and after the call, so a failed call never leaves a value
  // that a caller could pass to DestroyCoordinateSystem.
  aHandle = 0;
  if (FCreateCoordinateSystem("", aFormat.c_str(), aParameters.c_str(), &aHandle)) return true;
  aHandle = 0;
  return false;
}

bool TCoordinateSystemLibrary::DestroyCoordinateSystem(KgHandle aHandle) {
  // Returns false without calling when the module is already unloaded, so destructors of
  // references that outlive Finalize do not call into closed code. Handle 0 stands for no object.
  if (!Active() || aHandle == 0) return false;
  return FDestroyCoordinateSystem(aHandle) != 0;
}

bool TCoordinateSystemLibrary::DestroyCoordinateTransformer(KgHandle aHandle) {
  if (!Active() || aHandle == 0) return false;
  return FDestroyCoordinateTransformer(aHandle) != 0;
}

bool TCoordinateSystemLibrary::TryGetCoordinateSystemDef(KgHandle aHandle, TCoordinateReferenceDef& aDef) {
  CheckActive();
  char* info = nullptr;
  // A successful call that hands back no text still counts as failure.
  if (!FGetCoordinateSystemInfo(aHandle, &info)) return false;
  TLibraryText text(FDestroyData, info);
  if (!text) return false;
  aDef.ReadFromJson(text.Json()->GetAsObject());
  return true;
}

TCoordinateReferenceDef TCoordinateSystemLibrary::GetCoordinateSystemDef(KgHandle aHandle) {
  TCoordinateReferenceDef def;
  if (!TryGetCoordinateSystemDef(aHandle, def)) RaiseLastError();
  return def;
}

bool TCoordinateSystemLibrary::IsCoordinateSystemSame(KgHandle aHandle1, KgHandle aHandle2) {
  CheckActive();
  KgBool same = 0;
  // A failed comparison raises, so false only ever means the two systems differ.
  if (!FIsCoordinateSystemSame(aHandle1, aHandle2, &same)) RaiseLastError();
  return same != 0;
}

bool TCoordinateSystemLibrary::TryCreateCoordinateTransformer(KgHandle aSource, KgHandle aDestination,
                                                              const std::string& aParameters, KgHandle& aHandle) {
  CheckActive();
  aHandle = 0;
  if (FCreateCoordinateTransformer(aSource, aDestination, aParameters.c_str(), &aHandle)) return true;
  aHandle = 0;
  return false;
}

bool TCoordinateSystemLibrary::TryTransformPoint(KgHandle aTransformHandle, TCSPoint& aPoint) {
  CheckActive();
  // The coordinates go through locals, so aPoint keeps its old value when the library fails.
  double x = aPoint.X, y = aPoint.Y, z = aPoint.Z;
  if (!FTransformPoint(aTransformHandle, &x, &y, &z)) return false;
  aPoint = {x, y, z};
  return true;
}

bool TCoordinateSystemLibrary::TryTransformPoints(KgHandle aTransformHandle, TCSPoint* aPoints, uint8_t* aSuccess,
                                                  int32_t aPointsCount) {
  CheckActive();
  // The library rewrites the caller's array in place. aSuccess must hold aPointsCount bytes.
  return FTransformPoints(aTransformHandle, aPointsCount, AsKgPoints(aPoints), aSuccess) != 0;
}

bool TCoordinateSystemLibrary::TryBounds(KgTransformBoundsFunc aFunc, KgHandle aTransformHandle, TCSRect& aRect) {
  CheckActive();
  // The library works on a converted copy, and aRect is written back only on success.
  KgRect rect = ToKgRect(aRect);
  if (!aFunc(aTransformHandle, &rect)) return false;
  aRect = FromKgRect(rect);
  return true;
}

bool TCoordinateSystemLibrary::TryTransformRect(KgHandle aTransformHandle, TCSRect& aRect) {
  return TryBounds(FTransformRect, aTransformHandle, aRect);
}

bool TCoordinateSystemLibrary::TryInverseTransformRect(KgHandle aTransformHandle, TCSRect& aRect) {
  return TryBounds(FInverseTransformRect, aTransformHandle, aRect);
}

bool TCoordinateSystemLibrary::TryLoadCoordinateSystems(TCoordinateReferenceList& aCoordinateSystems) {
  CheckActive();
  aCoordinateSystems.Clear();
  char* list = nullptr;
  // A successful call that gives no text or a JSON null leaves the list empty and still returns
  // true.
  if (!FGetPredefinedCoordinateSystems(&list)) return false;
  TLibraryText text(FDestroyData, list);
  if (!text) return true;
  const TRef<IJSONValue> value = text.Json();
  if (value->IsNull()) return true;
  QEL_ASSERT(value->IsArray(), "Список систем координат библиотеки не является массивом JSON");
  aCoordinateSystems.ReadFromJson(value->GetAsArray());
  return true;
}

bool TCoordinateSystemLibrary::TryLoadCoordinateSystemFormats(TCoordinateReferenceFormatList& aCoordinateSystemFormats) {
  CheckActive();
  aCoordinateSystemFormats.Clear();
  char* formats = nullptr;
  if (!FGetSupportedFormats(&formats)) return false;
  TLibraryText text(FDestroyData, formats);
  // A null text is replaced by TJSON::JSONValue(), which must then pass the array check below.
  const TRef<IJSONValue> value = text ? text.Json() : TJSON::JSONValue();
  QEL_ASSERT(value->IsArray(), "");
  const TRef<IJSONArray> items = value->GetAsArray();
  for (int32_t i = 0; i < items->Count(); ++i) {
    const TRef<IJSONObject> item = items->Items(i);
    // Name and Caption are read with GetValue, while Description falls back to an empty string
    // when it is absent.
    const std::string name = item->GetValue("Name");
    const std::string caption = item->GetValue("Caption");
    const std::string description = item->TryGetValue("Description").DefString("");
    aCoordinateSystemFormats.Add(MakeRef<TCoordinateReferenceFormat>(name, caption, description).Get());
  }
  return true;
}

bool TCoordinateSystemLibrary::TryGetGeofileInfo(const std::string& aFileName, TGeoFileInfo& aGeoInfo) {
  // Cleared before CheckActive, so the record is empty even when that raises.
  aGeoInfo.Clear();
  CheckActive();
  // The export is optional. Its absence is reported in the record and by false, not by an
  // exception.
  if (!FGetGeofileInfo) {
    aGeoInfo.ErrorMessage = Format("Method <GetGeoFileInfo> not found in %s.", {KORVANGDAL_FILE_NAME});
    return false;
  }
  char* info = nullptr;
  // A failed call leaves the record cleared; the library's last error says why.
  if (!FGetGeofileInfo(aFileName.c_str(), &info)) return false;
  TLibraryText text(FDestroyData, info);
  if (!text) {
    aGeoInfo.ErrorMessage = Format("%s gave no information about the file", {KORVANGDAL_FILE_NAME});
    return false;
  }
  const TRef<IJSONObject> answer = text.Json()->GetAsObject();
  // Any other version value, including a missing one, gives the unsupported-version message. The
  // call still returns true, since the library answered.
  if (answer->TryGetValue("KorvanGDALVersion").DefString("") != "1.0") {
    aGeoInfo.ErrorMessage = Format("Unsupported version of %s.", {KORVANGDAL_FILE_NAME});
    return true;
  }
  const std::string status = answer->TryGetValue("Status").DefString("");
  if (status != "ok") {
    // A non-ok status is passed to the caller as the message itself. An empty status gets a
    // general text.
    aGeoInfo.ErrorMessage = status.empty() ? Format("%s gave no status of the file", {KORVANGDAL_FILE_NAME}) : status;
    return true;
  }
  aGeoInfo.DriverName = answer->TryGetValue("DriverName").DefString("");
  aGeoInfo.RasterSize.cx = answer->TryGetValue("Width").DefInt(0);
  aGeoInfo.RasterSize.cy = answer->TryGetValue("Height").DefInt(0);
  aGeoInfo.WKTCrs = answer->TryGetValue("WKT").DefString("");
  aGeoInfo.PROJ4Crs = answer->TryGetValue("PROJ4").DefString("");
  aGeoInfo.AxisMapping = answer->TryGetValue("AxisMapping").DefString("");
  const TJSONValue geoTransform = answer->TryGetValue("GeoTransform");
  // Six numbers: a shorter array would leave part of the matrix at the identity and pass for valid.
  QEL_ASSERT(geoTransform.IsArray() && static_cast<TRef<IJSONArray>>(geoTransform)->Count() == 6, "");
  const TRef<IJSONArray> values = geoTransform;
  // Positions map as 0 to tx, 1 to a11, 2 to a12, 3 to ty, 4 to a21 and 5 to a22. For example,
  // [500000, 10, 0, 6000000, 0, -10] gives tx 500000, a11 10, ty 6000000 and a22 -10.
  const auto at = [&](int32_t anIndex) { return values->Items(anIndex).DefDouble(0); };
  aGeoInfo.Matrix.tx = at(0);
  aGeoInfo.Matrix.a11 = at(1);
  aGeoInfo.Matrix.a12 = at(2);
  aGeoInfo.Matrix.ty = at(3);
  aGeoInfo.Matrix.a21 = at(4);
  aGeoInfo.Matrix.a22 = at(5);
  return true;
}

bool TCoordinateSystemLibrary::TryExportCoordinateSystemTo(KgHandle aHandle, const std::string& aFormat,
                                                           TCoordinateReferenceDef& aDef) {
  // Cleared first, so a raise or a false return always leaves an empty def.
  aDef.Clear();
  CheckActive();
  // Unlike the geofile export, this one raises when absent instead of returning false.
  if (!FExportCoordinateSystemTo)
    throw Exception(Format("Method <ExportCoordinateSystemTo> not found in %s.", {KORVANGDAL_FILE_NAME}));
  char* description = nullptr;
  if (!FExportCoordinateSystemTo(aHandle, aFormat.c_str(), &description)) return false;
  TLibraryText text(FDestroyData, description);
  if (!text) return false;
  aDef.SetFormat(aFormat);
  // The text is stored as the def's parameters unparsed, under the requested format.
  aDef.FParameters = text.Text();
  return true;
}
