#pragma once
// A provider backed by a bridge library, with the references and transformations made inside it.

#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/DLLCoordinateSystemLibraries.h"

// A coordinate system made inside a bridge library; its def is the library's. Destroying it destroys
// the handle in the library, then lets the library go.
class TDllProviderCoordinateReference : public TCoordinateReference {
public:
  TDllProviderCoordinateReference(TCoordinateSystemLibrary* aLibrary, KgHandle aHandle);

  KgHandle Handle() const { return FHandle; }
  TCoordinateSystemLibrary* Library() const { return FLibrary.Get(); }

protected:
  ~TDllProviderCoordinateReference() override;

private:
  TRef<TCoordinateSystemLibrary> FLibrary;
  KgHandle FHandle;
};

// A transformer made inside a bridge library. Failed operations leave the coordinates as they were;
// a bulk transformation succeeds only when every point does.
class TDllProviderCoordinateTransformation : public TCoordinateTransformation {
public:
  using TCoordinateTransformation::TryInverseTransformRect;
  using TCoordinateTransformation::TryTransformPoint;
  using TCoordinateTransformation::TryTransformPoints;
  using TCoordinateTransformation::TryTransformRect;

  TDllProviderCoordinateTransformation(TCoordinateReference* aSource, TCoordinateReference* aTarget,
                                       TCoordinateSystemLibrary* aLibrary, KgHandle aHandle);

  KgHandle Handle() const { return FHandle; }

  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override;
  bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) override;
  bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
  bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;

protected:
  ~TDllProviderCoordinateTransformation() override;

private:
  bool TryBounds(TCSRect& aRect, std::string& anErrorMessage, bool anInverse);

  TRef<TCoordinateSystemLibrary> FLibrary;
  KgHandle FHandle;
};

// A provider over one bridge library. Every operation first initialises the library when it is not
// active, and a loading or initialisation failure raises to the caller; past that, the Try operations
// keep what they catch as the last error and answer False.
class TDllCoordinateSystemProvider : public TCoordinateSystemProvider {
public:
  TDllCoordinateSystemProvider(std::string aName, std::string aFileName, std::string aParameters);

  const std::string& FullPathLibrary() const { return FFullPathLibrary; }
  TCoordinateSystemLibrary* Library() const { return FLibrary.Get(); }

  void Initialize() override;
  void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) override;
  void LoadCoordinateReferences(TCoordinateReferenceList& aCoordinateReferences) override;
  void LoadCoordinateTransformations(TCoordinateTransformationList& aTransformations) override;
  bool TryCreateCoordinateReference(const TCoordinateReferenceDef& aCoordinateSystemDef,
                                    TRef<TCoordinateReference>& aCoordinateReference) override;
  bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef& aSourceDef,
                                         const TCoordinateReferenceDef& aTargetDef,
                                         TRef<TCoordinateTransformation>& aCoordinateTransformation) override;
  std::string GetLastError() override;
  bool TryGetGeofileInfo(const std::string& aFileName, TGeoFileInfo& aGeoInfo) override;
  // Only references made by this provider's library can be exported.
  bool TryExportCoordinateReferenceTo(TCoordinateReference* aCoordinateReference, const std::string& aFormat,
                                      TCoordinateReferenceDef& aCoordinateReferenceDef) override;
  bool CanGetGeofileInfo();

private:
  void EnsureInitialized();
  bool TryCreateReference(const TCoordinateReferenceDef& aDef, TRef<TDllProviderCoordinateReference>& aReference);

  TRef<TCoordinateSystemLibrary> FLibrary;
  std::string FParameters;
  std::string FFullPathLibrary;
  // What the last Try operation caught; the library's own last error otherwise.
  std::string FLastError;
};
