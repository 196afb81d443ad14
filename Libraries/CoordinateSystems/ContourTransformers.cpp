/*
 * Wraps one coordinate transformation between a source and a target system and applies it to
 * points, rectangles and contours. The input is left untouched when no transformation is needed or
 * when it fails. Initialize decides whether a transformation is needed and creates it through a
 * factory, a provider or the catalog. TryTransform on a contour flattens it through the shared
 * points object, checks the source area, transforms the points, checks the target area and
 * rebuilds the contour. CheckSourceTransforms builds a transformer only to report, in one message,
 * why two systems cannot be linked.
 */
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
  // Reset comes first, so an exception below leaves the transformer inactive while it still holds
  // the new defs.
  Reset();
  FSourceCs = aSourceCs;
  FTargetCs = aTargetCs;
  // For the same datum, FNeedTransform stays false and every TryTransform returns OK without
  // touching its argument.
  if (aSourceCs.IsSameDatum(aTargetCs)) return;
  TRef<TCoordinateTransformation> transformation;
  const TFunctionResult result = aCreate(transformation);
  if (result.Fail()) throw ECoordinateSystemTransformerError(result.FMessage);
  // A factory may succeed and still return no object; that is also treated as a failure here.
  if (!transformation) throw ECoordinateSystemTransformerError(CannotCreateText(aSourceCs, aTargetCs));
  FTransformation = transformation;
  FNeedTransform = true;
}

void TContourTransformer::Initialize(TCoordinateSystemProvider& aProvider, const TCoordinateReferenceDef& aSourceCs,
                                     const TCoordinateReferenceDef& aTargetCs) {
  Initialize(aSourceCs, aTargetCs, [&](TRef<TCoordinateTransformation>& aTransformation) {
    // A false return and a null object are both turned into the same error text.
    if (aProvider.TryCreateCoordinateTransformation(aSourceCs, aTargetCs, aTransformation) && aTransformation)
      return TFunctionResult::OkResult();
    return TFunctionResult::ErrorResult(CannotCreateText(aSourceCs, aTargetCs));
  });
}

void TContourTransformer::Initialize(TCoordinateSystemCatalog& aCatalog, const TCoordinateReferenceDef& aSourceCs,
                                     const TCoordinateReferenceDef& aTargetCs) {
  Initialize(aSourceCs, aTargetCs, [&](TRef<TCoordinateTransformation>& aTransformation) {
    // The catalog's result is passed through unchanged; a success with no object is caught by the
    // check in the general Initialize.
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
  // Z is passed in as 0 and dropped again; only X and Y come back.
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
  // With aSwapXY, the box's X and Y are exchanged before the test, because the points are loaded
  // without swapping.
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
  // Trimming makes the array hold exactly the loaded points, so the transformation and its success
  // flags cover no spare slots.
  points.TrimPoints();
  TFunctionResult result = CheckDomain(FSourceCs, FSourceCs.FSwitchXY,
                                       "Исходный контур выходит за границы области определения", FSourceDomainMode);
  // Only an error stops here; a dmWarn warning goes on to the transformation.
  if (result.Fail()) return result;

  TCSBooleanArray success;
  std::string message;
  if (!FTransformation->TryTransformPoints(points.Points, success, message))
    return TFunctionResult::ErrorResult(message);
  // An empty success array reports the whole array at once; otherwise every point needs its flag.
  if (!success.empty()) {
    const size_t n = points.Points.size();
    for (size_t i = 0; i < n; ++i) {
      // A flag missing because the success array is shorter counts as a failure.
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
  // The contour is rewritten only when nothing failed. A target error under dmExcept leaves it as
  // it was, while a warning still lets the new shape through.
  if (!result.Fail()) points.ToContour(aContour, false);
  return result;
}

TFunctionResult TContourTransformer::TryTransform(TComplexContour& aContour) {
  if (!Active()) return TFunctionResult::OkResult();
  TRef<TContour> contour = MakeRef<TContour>();
  // The work is done on a temporary plain contour, and the complex one is overwritten only after a
  // successful transform.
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

std::string SystemName(const TCoordinateReferenceDef& aDef) {
  // A blank or whitespace-only caption falls back to the def's string form.
  return TrimText(aDef.FCaption).empty() ? aDef.ToString() : aDef.FCaption;
}

// The catalog's message on one line, for when the provider kept no reason of its own.
std::string OneLine(std::string aText) {
  // Line breaks become spaces, then runs of spaces collapse and leading spaces are dropped: "a",
  // CR LF, two spaces, "b" becomes "a b".
  for (char& ch : aText)
    if (ch == '\r' || ch == '\n') ch = ' ';
  std::string line;
  for (char ch : aText)
    if (ch != ' ' || (!line.empty() && line.back() != ' ')) line += ch;
  return std::string(TrimText(line));
}

} // namespace

void CheckSourceTransforms(TCoordinateSystemCatalog& aCatalog, const TCoordinateReferenceDef& aSource,
                           const TCoordinateReferenceDef& aTarget) {
  // Exchanged axes change no system: the two are tried as they are defined.
  TCoordinateReferenceDef source = aSource, target = aTarget;
  // Clearing the swap flags on the copies keeps axis order out of the test; the message still
  // names the systems as they were given.
  source.FSwitchXY = false;
  target.FSwitchXY = false;
  TContourTransformer transformer;
  try {
    transformer.Initialize(aCatalog, source, target);
  } catch (const ECoordinateSystemTransformerError& e) {
    std::string reason;
    // The source provider's own last error is preferred; the catalog's text is the fallback, and a
    // fixed phrase comes after that.
    if (TCoordinateSystemProvider* provider = aCatalog.ProviderOf(source)) reason = TrimText(provider->GetLastError());
    if (reason.empty()) reason = OneLine(e.Message());
    std::string text = Format("Координаты не пересчитываются из системы координат \"%s\" в систему координат \"%s\"",
                              {SystemName(aSource), SystemName(aTarget)});
    text += ": " + (reason.empty() ? std::string("преобразование между ними не создаётся") : reason);
    throw ECoordinateSystemTransformerError(text);
  }
}
