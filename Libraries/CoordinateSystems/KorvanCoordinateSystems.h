#pragma once
// Zoned local coordinate systems ("MSK"): a system made of zones, each an ordinary coordinate reference
// with the area (in the zoned system's own coordinates) where it applies, and the built-in provider that
// offers the format.

#include <string>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"

class TCoordinateSystemCatalog;

// A coordinate reference whose zones or parts live in its parameters; reading JSON rebuilds them, writing
// JSON first rewrites the parameters from them.
class TKorvanCoordinateReference : public TCoordinateReference {
public:
  using TCoordinateReference::TCoordinateReference;

  // Raises on the first part the catalog does not support.
  virtual void Test(TCoordinateSystemCatalog* aCatalog) = 0;
  virtual void BuildFromParameters() = 0;
  virtual void UpdateParameters() = 0;
  virtual TRef<TCoordinateTransformation> CreateTransformationTo(TCoordinateSystemCatalog* aCatalog,
                                                                 const TCoordinateReferenceDef& aTarget) = 0;
  virtual TRef<TCoordinateTransformation> CreateTransformationFrom(TCoordinateSystemCatalog* aCatalog,
                                                                   const TCoordinateReferenceDef& aSource) = 0;

  void ReadFromJson(const TRef<IJSONObject>& aValue) override;
  void WriteToJson(const TRef<IJSONObject>& aValue) const override;

  // The format is "MSK" (trimmed, ignoring case).
  static bool IsKorvanCoordinateSystem(const TCoordinateReferenceDef& aDef);
  // The zoned reference of aDef with its zones read; any other format raises
  // ECriticalCoordinateSystemError.
  static TRef<TKorvanCoordinateReference> CreateFrom(const TCoordinateReferenceDef& aDef);
};

// A zoned local system: the zones in the order they are tried.
class TMSKCoordinateReference : public TKorvanCoordinateReference {
public:
  static constexpr const char* kFormatName = "MSK";

  explicit TMSKCoordinateReference(const TCoordinateReferenceDef& aDef);
  TMSKCoordinateReference();

  TCoordinateReferenceList& CoordinateReferences() { return FCoordinateReferences; }
  const TCoordinateReferenceList& CoordinateReferences() const { return FCoordinateReferences; }

  // {"Zones": [...]} into the zones; empty parameters give no zones. Any failure raises
  // ECoordinateSystemError "Ошибка считывания параметров МСК. Ошибка: ..."; the zones read before it stay.
  void BuildFromParameters() override;
  void UpdateParameters() override;
  void Test(TCoordinateSystemCatalog* aCatalog) override;
  TRef<TCoordinateTransformation> CreateTransformationTo(TCoordinateSystemCatalog* aCatalog,
                                                         const TCoordinateReferenceDef& aTarget) override;
  // Transformations into a zoned system are not supported: always raises.
  TRef<TCoordinateTransformation> CreateTransformationFrom(TCoordinateSystemCatalog* aCatalog,
                                                           const TCoordinateReferenceDef& aSource) override;

  // The parameter text of the zones.
  static std::string ZonesToParameters(const TCoordinateReferenceList& aZones);

private:
  TCoordinateReferenceList FCoordinateReferences{false};
};

// From a zoned system into any system the catalog can reach from every zone. A point goes through the
// zone whose area holds it, the zone used last being tried first.
class TMSKCoordinateTransformation : public TCoordinateTransformation {
public:
  using TCoordinateTransformation::TryInverseTransformRect;
  using TCoordinateTransformation::TryTransformPoint;
  using TCoordinateTransformation::TryTransformPoints;
  using TCoordinateTransformation::TryTransformRect;

  TMSKCoordinateTransformation(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget);

  // Builds one catalog transformation per zone; a zone without a box or without a transformation raises
  // ECoordinateSystemTransformerError.
  static TRef<TMSKCoordinateTransformation> Build(TCoordinateSystemCatalog* aCatalog, TMSKCoordinateReference* aSource,
                                                  const TCoordinateReferenceDef& aTarget);
  // Always raises: transformations into a zoned system are refused.
  [[noreturn]] static void Build(TCoordinateSystemCatalog* aCatalog, const TCoordinateReferenceDef& aSource,
                                 TMSKCoordinateReference* aTarget);

  const TCoordinateTransformationList& Transformations() const { return FTransformations; }

  // Point by point up to the first one without a zone, which makes the result False. Each point its zone
  // transforms is replaced and flagged; one its zone fails keeps its coordinates and flag 0 and leaves
  // the result True.
  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override;
  bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) override;
  // Corner by corner (each may use another zone); P1 keeps its new value when P2 fails. Not normalised.
  bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
  // Each corner through the first zone whose carried area holds it; normalised.
  bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;

private:
  void BuildZones(TCoordinateSystemCatalog* aCatalog, TMSKCoordinateReference* aSource);
  // The zone transformation for a point, remembering the zone; nil when no zone holds it.
  TCoordinateTransformation* ZoneOf(const TCSPoint& aPoint);
  std::string NoZoneMessage() const;

  TCoordinateTransformationList FTransformations{false};
  std::vector<TCSScopeBounds> FZoneBounds;
  std::vector<TCSScopeBounds> FInverseZoneBounds;
  std::vector<bool> FInverseZoneBoundsValid;
  bool FLastZoneAssigned = false;
  TCSScopeBounds FLastZoneBound;
  TCoordinateTransformation* FLastTransformation = nullptr;
};

// The built-in provider "Korvan.Korvan" of the format "MSK". Only transformations out of a zoned system
// are made; the zones are served through the catalog that made the provider.
class TKorvanCoordinateSystemProvider : public TCoordinateSystemProvider {
public:
  explicit TKorvanCoordinateSystemProvider(TCoordinateSystemCatalog* aCatalog);

  TCoordinateSystemCatalog* Catalog() const { return FCatalog; }

  void Initialize() override;
  void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) override;
  void LoadCoordinateReferences(TCoordinateReferenceList& /*aReferences*/) override {}
  void LoadCoordinateTransformations(TCoordinateTransformationList& /*aTransformations*/) override {}
  bool TryCreateCoordinateReference(const TCoordinateReferenceDef& aCoordinateReferenceDef,
                                    TRef<TCoordinateReference>& aCoordinateReference) override;
  bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef& aSource,
                                         const TCoordinateReferenceDef& aTarget,
                                         TRef<TCoordinateTransformation>& aCoordinateTransformation) override;
  std::string GetLastError() override { return FLastError; }

private:
  TCoordinateSystemCatalog* FCatalog;
  TCoordinateReferenceFormatList FFormats{true};
  std::string FLastError;
};
