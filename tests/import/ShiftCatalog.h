#pragma once
// A coordinate-system catalog over a provider of plain shifts, for the tests of the transformations and the
// per-district table: a system's parameters are its X offset; the parameters "broken" make a system nothing
// transforms from.

#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"

// Shifts X by a fixed amount; points with a negative X fail.
class TShiftTransformation : public TCoordinateTransformation {
public:
  TShiftTransformation(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget, double aDx)
      : TCoordinateTransformation(aSource, aTarget), FDx(aDx) {}

  bool TryTransformPoints(TCSPointArray&, TCSBooleanArray&, std::string& aMessage) override {
    aMessage = "not used";
    return false;
  }
  bool TryTransformPoint(TCSPoint& aPoint, std::string& aMessage) override {
    aMessage.clear();
    if (aPoint.X < 0) {
      aMessage = "Точка вне области";
      return false;
    }
    aPoint.X += FDx;
    return true;
  }
  bool TryTransformRect(TCSRect& aRect, std::string& aMessage) override {
    return TryTransformPoint(aRect.P1, aMessage) && TryTransformPoint(aRect.P2, aMessage);
  }
  bool TryInverseTransformRect(TCSRect&, std::string& aMessage) override {
    aMessage = "not used";
    return false;
  }

private:
  double FDx;
};

// The format "SHIFT": a system's parameters are its X offset against a common origin; the parameters
// "broken" make a system nothing transforms from.
class TShiftProvider : public TCoordinateSystemProvider {
public:
  TShiftProvider() : TCoordinateSystemProvider("Test.Shift") {}

  int FRequests = 0;

  void Initialize() override {}
  void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) override {
    aFormats.Add(MakeRef<TCoordinateReferenceFormat>("SHIFT", "Shift", "").Get());
  }
  void LoadCoordinateReferences(TCoordinateReferenceList&) override {}
  void LoadCoordinateTransformations(TCoordinateTransformationList&) override {}
  bool TryCreateCoordinateReference(const TCoordinateReferenceDef& aDef, TRef<TCoordinateReference>& aReference) override {
    aReference = MakeRef<TCoordinateReference>(aDef);
    return true;
  }
  bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                                         TRef<TCoordinateTransformation>& aTransformation) override {
    ++FRequests;
    if (aSource.FParameters == "broken") return false;
    aTransformation = MakeRef<TShiftTransformation>(
        aSource, aTarget, StrToFloatInvariant(aSource.FParameters) - StrToFloatInvariant(aTarget.FParameters));
    return true;
  }
  std::string GetLastError() override { return "no transformation"; }
};

inline TCoordinateReferenceDef Shift(const std::string& aCaption, const std::string& anOffset) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("SHIFT", anOffset);
  def.FCaption = aCaption;
  return def;
}

// A catalog over the shift provider that builds every transformation anew, so that the provider
// counts the preparations.
struct TShiftCatalog {
  TRef<TShiftProvider> FProvider = MakeRef<TShiftProvider>();
  TCoordinateSystemCatalog FCatalog{FProvider.Get()};
  TCoordinateReferenceDef FTarget = Shift("Цель", "0");

  TShiftCatalog() {
    FCatalog.SetTransformationCache(MakeRef<TCoordinateSystemTransformationCache>().Get());
    FCatalog.Initialize();
  }
};

