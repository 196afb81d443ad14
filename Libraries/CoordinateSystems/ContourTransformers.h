#pragma once
// Applies a coordinate-system transformation to points, rectangles and contours with arcs, and checks
// geometry against the areas of definition of both systems.

#include <cstdint>
#include <functional>
#include <memory>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/geometry/Geometry.h"

class TContour;
class TComplexContour;
class TContourCoordinateSystemPoints;
class TCoordinateSystemProvider;
class TCoordinateSystemCatalog;

// What an area-of-definition check reports: nothing, a warning, an error.
enum TContourTransformerDomainMode : uint8_t { dmIgnore, dmWarn, dmExcept };

// Makes the transformation between two systems (as the catalog or a provider would).
using TCoordinateTransformationFactory = std::function<TFunctionResult(TRef<TCoordinateTransformation>& aTransformation)>;

// Set up once per pair of coordinate systems; knows whether a transformation is needed at all.
class TContourTransformer {
public:
  TContourTransformer();
  ~TContourTransformer();
  TContourTransformer(const TContourTransformer&) = delete;
  TContourTransformer& operator=(const TContourTransformer&) = delete;

  // Drops the transformation: nothing is transformed until the next Initialize.
  void Reset();
  // Reset, then the two defs are kept; when they are not the same datum aCreate makes the
  // transformation. Its failure raises ECoordinateSystemTransformerError with its message, a success
  // without a transformation "Не удается создать трансформацию между \"%s\" и \"%s\"".
  void Initialize(const TCoordinateReferenceDef& aSourceCs, const TCoordinateReferenceDef& aTargetCs,
                  const TCoordinateTransformationFactory& aCreate);
  // The same with one provider's transformation; its failure raises "Не удается создать трансформацию
  // между \"%s\" и \"%s\"".
  void Initialize(TCoordinateSystemProvider& aProvider, const TCoordinateReferenceDef& aSourceCs,
                  const TCoordinateReferenceDef& aTargetCs);
  // The same with the catalog's transformation; a failed result raises with its message.
  void Initialize(TCoordinateSystemCatalog& aCatalog, const TCoordinateReferenceDef& aSourceCs,
                  const TCoordinateReferenceDef& aTargetCs);

  // True without a transformation, for an empty rectangle or when the transformation's source has no
  // area of definition; otherwise whether aBounds meets that area (touching counts).
  bool BoundsIsCorrectInSourceCs(const TDRect& aBounds) const;

  // Each leaves its argument unchanged when no transformation is needed or when it fails.
  TFunctionResult TryTransform(TDPoint& aPoint);
  TFunctionResult TryTransform(TDRect& aBounds);
  // Arcs are rebuilt from their transformed middle points. The source and target areas are checked by
  // the domain modes; any point the transformation reports as failed fails the whole contour.
  TFunctionResult TryTransform(TContour& aContour);
  TFunctionResult TryTransform(TComplexContour& aContour);
  TFunctionResult TryInverseTransform(TDPoint& aPoint);

  TContourTransformerDomainMode SourceDomainMode() const { return FSourceDomainMode; }
  void SetSourceDomainMode(TContourTransformerDomainMode aValue) { FSourceDomainMode = aValue; }
  TContourTransformerDomainMode TargetDomainMode() const { return FTargetDomainMode; }
  void SetTargetDomainMode(TContourTransformerDomainMode aValue) { FTargetDomainMode = aValue; }
  const TCoordinateReferenceDef& SourceCs() const { return FSourceCs; }
  const TCoordinateReferenceDef& TargetCs() const { return FTargetCs; }
  bool NeedTransform() const { return FNeedTransform; }
  TCoordinateTransformation* Transformation() const { return FTransformation.Get(); }

private:
  // The first point outside the def's area stops the check with aText as a warning or an error.
  TFunctionResult CheckDomain(const TCoordinateReferenceDef& aDef, bool aSwapXY, const char* aText,
                              TContourTransformerDomainMode aMode) const;
  bool Active() const { return FNeedTransform && FTransformation; }

  TRef<TCoordinateTransformation> FTransformation;
  std::unique_ptr<TContourCoordinateSystemPoints> FContourPoints;
  TContourTransformerDomainMode FSourceDomainMode = dmIgnore;
  TContourTransformerDomainMode FTargetDomainMode = dmIgnore;
  TCoordinateReferenceDef FSourceCs;
  TCoordinateReferenceDef FTargetCs;
  bool FNeedTransform = false;
};

// Raises ECoordinateSystemTransformerError when no transformation from aSource into aTarget can be made,
// whatever the points: a Russian sentence naming both systems, followed by the provider's reason (a height
// system, a grid that is not installed). Points that one transformation made cannot take are errors of
// their objects, not of the run. Passes for the same system.
void CheckSourceTransforms(TCoordinateSystemCatalog& aCatalog, const TCoordinateReferenceDef& aSource,
                           const TCoordinateReferenceDef& aTarget);
