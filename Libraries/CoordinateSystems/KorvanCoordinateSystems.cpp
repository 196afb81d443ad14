/*
 * Zoned "MSK" coordinate systems, whose zones are stored as a JSON {"Zones": [...]} text in the
 * def's parameters and rebuilt from it. A transformation out of such a system builds one catalog
 * transformation per zone and sends each point through the zone whose bounds hold it, caching the
 * last zone found. Zone bounds carried into target coordinates serve the inverse rectangle
 * transform. The provider recognises the format, creates and tests references against its catalog,
 * and builds only transformations whose source is zoned, reporting failures through its last-error
 * text.
 */
#include "Libraries/CoordinateSystems/KorvanCoordinateSystems.h"

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/QelLib/serial/QelLib.JSON.h"
#include "Libraries/QelLib/serial/QelLib.JSON.TextReadWriteUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// Format templates whose %s slots are filled through ::Format.
constexpr const char* kReadErrorPrefix = "Ошибка считывания параметров МСК. Ошибка: %s";
constexpr const char* kCannotBuildFromMessage = "Не возможно построить преобразования из \"%s\" в \"%s\"";

} // namespace

// ---- TKorvanCoordinateReference ----

void TKorvanCoordinateReference::ReadFromJson(const TRef<IJSONObject>& aValue) {
  // The base reads the def first, so the zones are rebuilt from the parameters just read.
  TCoordinateReference::ReadFromJson(aValue);
  BuildFromParameters();
}

void TKorvanCoordinateReference::WriteToJson(const TRef<IJSONObject>& aValue) const {
  // The parameters follow the zones; writing is logically const.
  const_cast<TKorvanCoordinateReference*>(this)->UpdateParameters();
  TCoordinateReference::WriteToJson(aValue);
}

bool TKorvanCoordinateReference::IsKorvanCoordinateSystem(const TCoordinateReferenceDef& aDef) {
  // This looser match accepts the format with surrounding blanks or another letter case, while
  // CreateFrom does not.
  return aDef.IsSameFormat(TMSKCoordinateReference::kFormatName);
}

TRef<TKorvanCoordinateReference> TKorvanCoordinateReference::CreateFrom(const TCoordinateReferenceDef& aDef) {
  // The format as it stands: blanks around "MSK" make it another format here.
  if (!SameText(aDef.FFormat, TMSKCoordinateReference::kFormatName))
    throw ECriticalCoordinateSystemError("Не известная ошибка");
  // The zones are parsed right away, so a bad parameter text raises here and not on first use.
  TRef<TMSKCoordinateReference> reference = MakeRef<TMSKCoordinateReference>(aDef);
  reference->BuildFromParameters();
  return reference;
}

// ---- TMSKCoordinateReference ----

TMSKCoordinateReference::TMSKCoordinateReference(const TCoordinateReferenceDef& aDef) : TKorvanCoordinateReference(aDef) {}

TMSKCoordinateReference::TMSKCoordinateReference() : TKorvanCoordinateReference(TCoordinateReferenceDef{}) {}

void TMSKCoordinateReference::BuildFromParameters() {
  FCoordinateReferences.Clear();
  // Blank or whitespace-only parameters give a system with no zones and no error.
  if (TrimText(FDef.FParameters).empty()) return;
  try {
    const TRef<IJSONValue> value = TJSON::FromJSONString(FDef.FParameters);
    // Text that is not a JSON object is handled like an object lacking "Zones".
    TRef<IJSONObject> object = value && value->IsObject() ? value->GetAsObject() : nullptr;
    TJSONValue zones;
    if (!object || !object->TryGetValue("Zones", zones) || !zones.IsArray())
      throw ECoordinateSystemError("Ошибка считывания параметров МСК. Не заданы параметры зон");
    FCoordinateReferences.ReadFromJson(static_cast<TRef<IJSONArray>>(zones));
  } catch (const Exception& e) {
    // The zones read before the fault stay.
    throw ECoordinateSystemError(::Format(kReadErrorPrefix, {e.Message()}));
  }
}

// The inverse of BuildFromParameters: it produces the {"Zones": [...]} object that
// BuildFromParameters reads back.
std::string TMSKCoordinateReference::ZonesToParameters(const TCoordinateReferenceList& aZones) {
  TRef<IJSONArray> zones = TJSON::JSONArray();
  aZones.WriteToJson(zones);
  TRef<IJSONObject> object = TJSON::JSONObject();
  object->AddArray("Zones", zones);
  // The text writer escapes control characters, so that the text always parses back.
  std::string parameters;
  TTextJSONWriter::Write(object->AsJSONValue(), parameters);
  return parameters;
}

void TMSKCoordinateReference::UpdateParameters() {
  FDef.FParameters = ZonesToParameters(FCoordinateReferences);
}

void TMSKCoordinateReference::Test(TCoordinateSystemCatalog* aCatalog) {
  QEL_ASSERT(aCatalog, "Zoned systems are tested through a catalog");
  // Each zone's def is checked in list order; the first unsupported zone raises and stops the
  // loop.
  for (TCoordinateReference* zone : FCoordinateReferences) aCatalog->TestCoordinateSystem(zone->Def());
}

TRef<TCoordinateTransformation> TMSKCoordinateReference::CreateTransformationTo(TCoordinateSystemCatalog* aCatalog,
                                                                                const TCoordinateReferenceDef& aTarget) {
  return TMSKCoordinateTransformation::Build(aCatalog, this, aTarget);
}

TRef<TCoordinateTransformation> TMSKCoordinateReference::CreateTransformationFrom(TCoordinateSystemCatalog*,
                                                                                  const TCoordinateReferenceDef& aSource) {
  throw ECoordinateSystemError(::Format(kCannotBuildFromMessage, {aSource.FCaption, FDef.FCaption}));
}

// ---- TMSKCoordinateTransformation ----

TMSKCoordinateTransformation::TMSKCoordinateTransformation(const TCoordinateReferenceDef& aSource,
                                                           const TCoordinateReferenceDef& aTarget)
    : TCoordinateTransformation(aSource, aTarget) {}

TRef<TMSKCoordinateTransformation> TMSKCoordinateTransformation::Build(TCoordinateSystemCatalog* aCatalog,
                                                                       TMSKCoordinateReference* aSource,
                                                                       const TCoordinateReferenceDef& aTarget) {
  // The transformation's source def is the zoned system's own def, and the target is the given
  // def.
  TRef<TMSKCoordinateTransformation> transformation = MakeRef<TMSKCoordinateTransformation>(aSource->Def(), aTarget);
  transformation->BuildZones(aCatalog, aSource);
  return transformation;
}

void TMSKCoordinateTransformation::Build(TCoordinateSystemCatalog*, const TCoordinateReferenceDef& aSource,
                                         TMSKCoordinateReference* aTarget) {
  throw ECoordinateSystemError(::Format(kCannotBuildFromMessage, {aSource.FCaption, aTarget->Def().FCaption}));
}

void TMSKCoordinateTransformation::BuildZones(TCoordinateSystemCatalog* aCatalog, TMSKCoordinateReference* aSource) {
  const TCoordinateReferenceList& zones = aSource->CoordinateReferences();
  // Named by the unit's path and line: the text logs and users know this check by.
  if (zones.Count() == 0) AssertFailed("", "Libraries\\CoordinateSystems\\KorvanCoordinateSystems", 470);
  QEL_ASSERT(aCatalog, "Zoned transformations are built through a catalog");
  // The last-zone cache is dropped before the lists are rebuilt, since it points into the old
  // transformations.
  FLastZoneAssigned = false;
  FLastTransformation = nullptr;
  FTransformations.Clear();
  const size_t count = static_cast<size_t>(zones.Count());
  // The three vectors are sized to the zone count, so index i names the same zone in each vector
  // and in FTransformations.
  FZoneBounds.assign(count, {});
  FInverseZoneBounds.assign(count, {});
  FInverseZoneBoundsValid.assign(count, false);
  for (size_t i = 0; i < count; ++i) {
    const TCoordinateReferenceDef& zone = zones.Items(static_cast<int32_t>(i))->Def();
    if (!zone.FBoundingBoxValid)
      throw ECoordinateSystemTransformerError(::Format("Не заданы границы зоны \"%s\" для координатной системы \"%s\"",
                                                     {zone.FCaption, aSource->Def().FCaption}));
    TRef<TCoordinateTransformation> transformation;
    // Each zone goes to the target through the catalog; FTarget comes from the def passed to the
    // constructor.
    const TFunctionResult result = aCatalog->TryCreateTransformation(zone, FTarget->Def(), transformation);
    // A failed result, or a success with no transformation, raises with the catalog's message,
    // which may be empty in the second case.
    if (result.Fail() || !transformation) throw ECoordinateSystemTransformerError(result.FMessage);
    // Each zone's box is in the zoned system's coordinates and selects the zone for forward
    // transforms.
    FZoneBounds[i].BuildFromRect(zone.FBoundingBox);
    FInverseZoneBounds[i] = FZoneBounds[i];
    // A copy of the bounds is carried into target coordinates for the inverse rectangle transform;
    // if carrying fails, the zone is skipped there.
    FInverseZoneBoundsValid[i] = transformation->TryTransformScopeBounds(FInverseZoneBounds[i]);
    FTransformations.Add(transformation.Get());
  }
}

// The cached zone is tried before the list. With overlapping zones, a point in the overlap
// therefore goes through the cached zone if it holds the point, and otherwise through the first
// zone in list order. For example, a run of points inside zone 2 scans zones 0 to 2 once and then
// hits the cache.
TCoordinateTransformation* TMSKCoordinateTransformation::ZoneOf(const TCSPoint& aPoint) {
  if (FLastZoneAssigned && FLastZoneBound.IsContains(aPoint)) return FLastTransformation;
  // The cache is cleared before the scan, so a point with no zone leaves nothing cached.
  FLastZoneAssigned = false;
  FLastTransformation = nullptr;
  for (size_t i = 0; i < FZoneBounds.size(); ++i) {
    if (!FZoneBounds[i].IsContains(aPoint)) continue;
    FLastZoneAssigned = true;
    FLastZoneBound = FZoneBounds[i];
    FLastTransformation = FTransformations.Items(static_cast<int32_t>(i));
    return FLastTransformation;
  }
  return nullptr;
}

std::string TMSKCoordinateTransformation::NoZoneMessage() const {
  return ::Format("Для точки координатной системы \"%s\" не найдено соответствующее преобразование",
                {FSource->Def().FCaption});
}

bool TMSKCoordinateTransformation::TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) {
  // The message is cleared first, so a success leaves it empty unless the zone transformation sets
  // it.
  anErrorMessage.clear();
  TCoordinateTransformation* zone = ZoneOf(aPoint);
  if (!zone) {
    anErrorMessage = NoZoneMessage();
    return false;
  }
  return zone->TryTransformPoint(aPoint, anErrorMessage);
}

bool TMSKCoordinateTransformation::TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess,
                                                      std::string& anErrorMessage) {
  aSuccess.clear();
  anErrorMessage.clear();
  if (aPoints.empty()) return true;
  aSuccess.assign(aPoints.size(), 0);
  // Each point is replaced as it succeeds, so the flags always tell which points hold target coordinates.
  // A point its zone cannot transform keeps its flag 0 and leaves the result alone; the message is that
  // of the last point tried.
  for (size_t i = 0; i < aPoints.size(); ++i) {
    TCoordinateTransformation* zone = ZoneOf(aPoints[i]);
    if (!zone) {
      // A point without a zone ends the walk: the points after it are not visited.
      anErrorMessage = NoZoneMessage();
      return false;
    }
    // The point is transformed on a copy, so a failing zone never leaves partly changed
    // coordinates in the array.
    TCSPoint point = aPoints[i];
    if (zone->TryTransformPoint(point, anErrorMessage)) {
      aPoints[i] = point;
      aSuccess[i] = 1;
    }
  }
  return true;
}

bool TMSKCoordinateTransformation::TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  // Corner by corner, each through its own zone; P1 keeps its new value when P2 fails.
  return TryTransformPoint(aRect.P1, anErrorMessage) && TryTransformPoint(aRect.P2, anErrorMessage);
}

// Uses the carried bounds, which are in target coordinates, so each corner is matched against zone
// areas as they appear after the forward transform.
bool TMSKCoordinateTransformation::TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  anErrorMessage.clear();
  // The corners are copies, so aRect is unchanged whenever the method returns False.
  TCSPoint corners[2] = {aRect.P1, aRect.P2};
  for (TCSPoint& corner : corners) {
    bool found = false;
    for (size_t i = 0; i < FInverseZoneBounds.size() && !found; ++i) {
      if (!FInverseZoneBoundsValid[i] || !FInverseZoneBounds[i].IsContains(corner)) continue;
      // A zone that holds the corner but cannot invert it ends the call; no later zone is tried
      // for that corner.
      if (!FTransformations.Items(static_cast<int32_t>(i))->TryInverseTransformPoint(corner)) return false;
      found = true;
    }
    if (!found) return false;
  }
  // CSRect puts the corners in order, since the two corners may swap after inversion.
  aRect = CSRect(corners[0], corners[1]);
  return true;
}

// ---- TKorvanCoordinateSystemProvider ----

TKorvanCoordinateSystemProvider::TKorvanCoordinateSystemProvider(TCoordinateSystemCatalog* aCatalog)
    : TCoordinateSystemProvider("Korvan.Korvan"), FCatalog(aCatalog) {
  // The single format this provider offers, under the name IsKorvanCoordinateSystem checks.
  FFormats.Add(MakeRef<TCoordinateReferenceFormat>(
                   TMSKCoordinateReference::kFormatName, "Формат МСК",
                   "Формат описывающий параметры систем координат МСК, в котором можно задать параметры проекций для "
                   "каждой из зон МСК")
                   .Get());
}

void TKorvanCoordinateSystemProvider::Initialize() {
  FLastError.clear();
}

void TKorvanCoordinateSystemProvider::LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) {
  // Each format is handed out as a new object, so the caller's list does not share the provider's
  // own entries.
  for (TCoordinateReferenceFormat* format : FFormats)
    aFormats.Add(MakeRef<TCoordinateReferenceFormat>(format->Name(), format->Caption(), format->Description()).Get());
}

bool TKorvanCoordinateSystemProvider::TryCreateCoordinateReference(const TCoordinateReferenceDef& aCoordinateReferenceDef,
                                                                   TRef<TCoordinateReference>& aCoordinateReference) {
  // Outputs are cleared first, so a False result always comes with a nil reference and a fresh
  // error text.
  FLastError.clear();
  aCoordinateReference = nullptr;
  if (!TKorvanCoordinateReference::IsKorvanCoordinateSystem(aCoordinateReferenceDef)) {
    FLastError = ::Format("Не поддерживаемый формат \"%s\" описания координатной системы",
                        {aCoordinateReferenceDef.FFormat});
    return false;
  }
  try {
    TRef<TKorvanCoordinateReference> reference = TKorvanCoordinateReference::CreateFrom(aCoordinateReferenceDef);
    // Testing the zones through the catalog makes a reference with an unusable zone fail here
    // rather than when a transformation is built.
    reference->Test(FCatalog);
    aCoordinateReference = reference.Get();
    return true;
  } catch (const Exception& e) {
    FLastError = e.Message();
    return false;
  }
}

bool TKorvanCoordinateSystemProvider::TryCreateCoordinateTransformation(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
    TRef<TCoordinateTransformation>& aCoordinateTransformation) {
  FLastError.clear();
  aCoordinateTransformation = nullptr;
  try {
    // The source is checked first, so when both defs are zoned the transformation goes out of the
    // source.
    if (TKorvanCoordinateReference::IsKorvanCoordinateSystem(aSource)) {
      aCoordinateTransformation = TKorvanCoordinateReference::CreateFrom(aSource)->CreateTransformationTo(FCatalog, aTarget);
      return true;
    }
    // A zoned target always ends in the raise from CreateTransformationFrom, which the catch turns
    // into False with that message.
    if (TKorvanCoordinateReference::IsKorvanCoordinateSystem(aTarget)) {
      aCoordinateTransformation = TKorvanCoordinateReference::CreateFrom(aTarget)->CreateTransformationFrom(FCatalog, aSource);
      return true;
    }
    // Neither def is zoned; the result is False with this text.
    FLastError = "Не поддерживаемое преобразования СК";
  } catch (const Exception& e) {
    FLastError = e.Message();
  }
  return false;
}
