#include "Libraries/CoordinateSystems/ContourTransformers.h"

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"

#include "Libraries/CoordinateSystems/ContourCoordinateSystemPoints.h"
#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"
#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/ContoursAndComplex.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"

namespace {

std::string CannotCreateText(const TCoordinateReferenceDef& aSourceCs, const TCoordinateReferenceDef& aTargetCs) {
  return Format("Не удается создать трансформацию между \"%s\" и \"%s\"", {aSourceCs.ToString(), aTargetCs.ToString()});
}

TDRect AreaRect(const TCSRect& aBox) {
  TDRect r;
  DRectSet(r, aBox.P1.X, aBox.P1.Y, aBox.P2.X, aBox.P2.Y);
  return r;
}

} // namespace

TContourTransformer::TContourTransformer() : FContourPoints(std::make_unique<TContourCoordinateSystemPoints>()) {}

TContourTransformer::~TContourTransformer() = default;

void TContourTransformer::Reset() {
  FTransformation = nullptr;
  FNeedTransform = false;
}

void TContourTransformer::Initialize(const TCoordinateReferenceDef& aSourceCs, const TCoordinateReferenceDef& aTargetCs,
                                     const TCoordinateTransformationFactory& aCreate) {
  Reset();
  FSourceCs = aSourceCs;
  FTargetCs = aTargetCs;
  if (aSourceCs.IsSameDatum(aTargetCs)) return;
  TRef<TCoordinateTransformation> transformation;
  const TFunctionResult result = aCreate(transformation);
  if (result.Fail()) throw ECoordinateSystemTransformerError(result.FMessage);
  if (!transformation) throw ECoordinateSystemTransformerError(CannotCreateText(aSourceCs, aTargetCs));
  FTransformation = transformation;
  FNeedTransform = true;
}

void TContourTransformer::Initialize(TCoordinateSystemProvider& aProvider, const TCoordinateReferenceDef& aSourceCs,
                                     const TCoordinateReferenceDef& aTargetCs) {
  Initialize(aSourceCs, aTargetCs, [&](TRef<TCoordinateTransformation>& aTransformation) {
    if (aProvider.TryCreateCoordinateTransformation(aSourceCs, aTargetCs, aTransformation) && aTransformation)
      return TFunctionResult::OkResult();
    return TFunctionResult::ErrorResult(CannotCreateText(aSourceCs, aTargetCs));
  });
}

void TContourTransformer::Initialize(TCoordinateSystemCatalog& aCatalog, const TCoordinateReferenceDef& aSourceCs,
                                     const TCoordinateReferenceDef& aTargetCs) {
  Initialize(aSourceCs, aTargetCs, [&](TRef<TCoordinateTransformation>& aTransformation) {
    return aCatalog.TryCreateTransformation(aSourceCs, aTargetCs, aTransformation);
  });
}

bool TContourTransformer::BoundsIsCorrectInSourceCs(const TDRect& aBounds) const {
  if (!FTransformation || DRectIsEmpty(aBounds)) return true;
  const TCoordinateReference* source = FTransformation->Source();
  if (!source || !source->BoundingBoxValid()) return true;
  return DRectIntersects(aBounds, AreaRect(source->BoundingBox()));
}

TFunctionResult TContourTransformer::TryTransform(TDPoint& aPoint) {
  if (!Active()) return TFunctionResult::OkResult();
  TCSPoint p = CSPoint(aPoint.X, aPoint.Y, 0);
  std::string message;
  if (!FTransformation->TryTransformPoint(p, message)) return TFunctionResult::ErrorResult(message);
  aPoint = {p.X, p.Y};
  return TFunctionResult::OkResult();
}

TFunctionResult TContourTransformer::TryTransform(TDRect& aBounds) {
  if (!Active()) return TFunctionResult::OkResult();
  TCSRect r{CSPoint(aBounds.X1, aBounds.Y1, 0), CSPoint(aBounds.X2, aBounds.Y2, 0)};
  std::string message;
  if (!FTransformation->TryTransformRect(r, message)) return TFunctionResult::ErrorResult(message);
  DRectSet(aBounds, r.P1.X, r.P1.Y, r.P2.X, r.P2.Y);
  return TFunctionResult::OkResult();
}

TFunctionResult TContourTransformer::CheckDomain(const TCoordinateReferenceDef& aDef, bool aSwapXY, const char* aText,
                                                 TContourTransformerDomainMode aMode) const {
  if (aMode == dmIgnore || !aDef.FBoundingBoxValid) return TFunctionResult::OkResult();
  const TDRect area = AreaRect(aSwapXY ? aDef.FBoundingBox.InverseXY() : aDef.FBoundingBox);
  const int32_t n = FContourPoints->PointsCount();
  for (int32_t i = 0; i < n; ++i) {
    const TCSPoint& p = FContourPoints->Points[static_cast<size_t>(i)];
    if (DRectContainsPoint(area, {p.X, p.Y})) continue;
    return aMode == dmExcept ? TFunctionResult::ErrorResult(aText) : TFunctionResult::WarningResult(aText);
  }
  return TFunctionResult::OkResult();
}

TFunctionResult TContourTransformer::TryTransform(TContour& aContour) {
  if (!Active()) return TFunctionResult::OkResult();
  TContourCoordinateSystemPoints& points = *FContourPoints;
  points.LoadFromContour(aContour, false);
  points.TrimPoints();
  TFunctionResult result = CheckDomain(FSourceCs, FSourceCs.FSwitchXY,
                                       "Исходный контур выходит за границы области определения", FSourceDomainMode);
  if (result.Fail()) return result;

  TCSBooleanArray success;
  std::string message;
  if (!FTransformation->TryTransformPoints(points.Points, success, message))
    return TFunctionResult::ErrorResult(message);
  // An empty success array reports the whole array at once; otherwise every point needs its flag.
  if (!success.empty()) {
    const size_t n = points.Points.size();
    for (size_t i = 0; i < n; ++i) {
      if (i < success.size() && success[i] != 0) continue;
      const TCSPoint& p = points.Points[i];
      std::string text = Format("Не удается трансформировать точку контура (%s, %s)",
                                {FloatToStrInv(p.X), FloatToStrInv(p.Y)});
      if (!message.empty()) text += ": " + message;
      return TFunctionResult::ErrorResult(text);
    }
  }

  result.Replace(CheckDomain(FTargetCs, FTargetCs.FSwitchXY,
                             "Трансформированный контур выходит за границы области определения", FTargetDomainMode));
  if (!result.Fail()) points.ToContour(aContour, false);
  return result;
}

TFunctionResult TContourTransformer::TryTransform(TComplexContour& aContour) {
  if (!Active()) return TFunctionResult::OkResult();
  TRef<TContour> contour = MakeRef<TContour>();
  ComplexToContour(&aContour, contour.Get());
  const TFunctionResult result = TryTransform(*contour);
  if (!result.Fail()) ContourToComplex(contour.Get(), &aContour);
  return result;
}

TFunctionResult TContourTransformer::TryInverseTransform(TDPoint& aPoint) {
  if (!Active()) return TFunctionResult::OkResult();
  TCSPoint p = CSPoint(aPoint.X, aPoint.Y, 0);
  if (!FTransformation->TryInverseTransformPoint(p)) return TFunctionResult::ErrorResult("Ошибка обратной трансформации");
  aPoint = {p.X, p.Y};
  return TFunctionResult::OkResult();
}

namespace {

TCSPoint Centre(const TCSRect& aBox) {
  return CSPoint((aBox.P1.X + aBox.P2.X) / 2, (aBox.P1.Y + aBox.P2.Y) / 2, 0);
}

// The area a system tells: its own def's, else the one the provider gave its reference.
const TCSRect* AreaOf(const TCoordinateReferenceDef& aDef, const TCoordinateReference* aReference) {
  if (aDef.FBoundingBoxValid) return &aDef.FBoundingBox;
  if (aReference && aReference->BoundingBoxValid()) return &aReference->BoundingBox();
  return nullptr;
}

std::string SystemName(const TCoordinateReferenceDef& aDef) {
  return TrimText(aDef.FCaption).empty() ? aDef.ToString() : aDef.FCaption;
}

} // namespace

void CheckSourceTransforms(TCoordinateSystemCatalog& aCatalog, const TCoordinateReferenceDef& aSource,
                           const TCoordinateReferenceDef& aTarget, const TDPoint* aFirstVertex) {
  // Exchanged axes decide no point's fate: the systems are tried as they are defined, the library's
  // transformation alone, whose failures carry its reason.
  TCoordinateReferenceDef source = aSource, target = aTarget;
  source.FSwitchXY = false;
  target.FSwitchXY = false;
  TContourTransformer transformer;
  transformer.Initialize(aCatalog, source, target);
  TCoordinateTransformation* transformation = transformer.Transformation();
  if (!transformer.NeedTransform() || !transformation) return;
  const auto refuse = [&](const std::string& aReason, const TDPoint* aPoint) {
    std::string text = Format("Координаты не пересчитываются из системы координат \"%s\" в систему координат \"%s\"",
                              {SystemName(aSource), SystemName(aTarget)});
    if (aPoint) text += Format(" (проверена точка X %s, Y %s)", {FloatToStrInv(aPoint->X), FloatToStrInv(aPoint->Y)});
    if (!aReason.empty()) text += ": " + aReason;
    throw ECoordinateSystemTransformerError(text);
  };
  // The point in the system as it is defined; its failure names it as given.
  const auto tryPoint = [&](const TDPoint& aPoint, bool aSwapped) {
    TCSPointArray points{aSwapped ? CSPoint(aPoint.Y, aPoint.X, 0) : CSPoint(aPoint.X, aPoint.Y, 0)};
    TCSBooleanArray success;
    std::string reason;
    if (transformation->TryTransformPoints(points, success, reason) && (success.empty() || success[0] != 0)) return;
    refuse(reason, &aPoint);
  };
  if (aFirstVertex) tryPoint(*aFirstVertex, aSource.FSwitchXY);
  std::string reason;
  if (const TCSRect* area = AreaOf(source, transformation->Source())) {
    const TCSPoint centre = Centre(*area);
    tryPoint({centre.X, centre.Y}, false);
  } else if (const TCSRect* targetArea = AreaOf(target, transformation->Target())) {
    TCSRect back{Centre(*targetArea), Centre(*targetArea)};
    if (!transformation->TryInverseTransformRect(back, reason)) refuse(reason, nullptr);
    const TCSPoint point = Centre(back);
    tryPoint({point.X, point.Y}, false);
  }
}
