/*
 * Adapts the loaded library to the coordinate-system provider interface. The provider owns one
 * TCoordinateSystemLibrary and initialises it on first use. It turns the library's handles into
 * reference and transformation objects, which destroy their handles through the library when
 * released. Each public operation clears FLastError first. Exceptions caught along the way are
 * kept there, and GetLastError prefers that text over the library's own last error.
 */
#include "Libraries/CoordinateSystems/DLLCoordinateSystemProviders.h"

#include <algorithm>
#include <limits>

#include "Libraries/CoordinateSystems/GeoFileInfo.h"

// ---- TDllProviderCoordinateReference ----

TDllProviderCoordinateReference::TDllProviderCoordinateReference(TCoordinateSystemLibrary* aLibrary,
                                                                 KgHandle aHandle)
    : TCoordinateReference(TCoordinateReferenceDef()), FLibrary(aLibrary), FHandle(aHandle) {}

// Exceptions are swallowed because destructors must not throw. The library call itself skips
// handle 0 and an unloaded module.
TDllProviderCoordinateReference::~TDllProviderCoordinateReference() {
  try {
    FLibrary->DestroyCoordinateSystem(FHandle);
  } catch (...) {
  }
}

// ---- TDllProviderCoordinateTransformation ----

TDllProviderCoordinateTransformation::TDllProviderCoordinateTransformation(TCoordinateReference* aSource,
                                                                           TCoordinateReference* aTarget,
                                                                           TCoordinateSystemLibrary* aLibrary,
                                                                           KgHandle aHandle)
    : TCoordinateTransformation(aSource, aTarget), FLibrary(aLibrary), FHandle(aHandle) {}

TDllProviderCoordinateTransformation::~TDllProviderCoordinateTransformation() {
  try {
    FLibrary->DestroyCoordinateTransformer(FHandle);
  } catch (...) {
  }
}

// The points are transformed in place. An empty array succeeds at once with an empty aSuccess.
bool TDllProviderCoordinateTransformation::TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess,
                                                              std::string& anErrorMessage) {
  aSuccess.clear();
  anErrorMessage.clear();
  if (aPoints.empty()) return true;
  // The library takes an int32_t count, so larger arrays are refused before any call.
  if (aPoints.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    anErrorMessage = "Too many points for one transformation";
    return false;
  }
  const int32_t count = static_cast<int32_t>(aPoints.size());
  // The library works in place; a failure must not leave old and new coordinates mixed.
  const TCSPointArray original = aPoints;
  // One byte per point, zeroed before the call; a zero left after the call marks a point that did
  // not transform.
  aSuccess.assign(aPoints.size(), 0);
  try {
    if (!FLibrary->TryTransformPoints(FHandle, aPoints.data(), aSuccess.data(), count)) {
      anErrorMessage = FLibrary->GetLastError().Message;
    } else if (const auto failed = std::count(aSuccess.begin(), aSuccess.end(), 0); failed > 0) {
      anErrorMessage = Format("Can't transform %d of %d points", {static_cast<int>(failed), count});
    } else {
      return true;
    }
  } catch (const Exception& e) {
    anErrorMessage = e.Message();
  }
  aPoints = original;
  return false;
}

// The point stays unchanged on failure, because the library method copies it. The message is
// generic, not the library's last error.
bool TDllProviderCoordinateTransformation::TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) {
  anErrorMessage.clear();
  try {
    if (FLibrary->TryTransformPoint(FHandle, aPoint)) return true;
    anErrorMessage = "Can't transform point";
  } catch (const Exception& e) {
    anErrorMessage = e.Message();
  }
  return false;
}

// A library exception, such as the not-initialised error, becomes a false return with its message.
bool TDllProviderCoordinateTransformation::TryBounds(TCSRect& aRect, std::string& anErrorMessage, bool anInverse) {
  anErrorMessage.clear();
  try {
    if (anInverse ? FLibrary->TryInverseTransformRect(FHandle, aRect) : FLibrary->TryTransformRect(FHandle, aRect))
      return true;
    anErrorMessage = FLibrary->GetLastError().Message;
  } catch (const Exception& e) {
    anErrorMessage = e.Message();
  }
  return false;
}

bool TDllProviderCoordinateTransformation::TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  return TryBounds(aRect, anErrorMessage, false);
}

bool TDllProviderCoordinateTransformation::TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  return TryBounds(aRect, anErrorMessage, true);
}

// ---- TDllCoordinateSystemProvider ----

TDllCoordinateSystemProvider::TDllCoordinateSystemProvider(std::string aName, std::string aFileName,
                                                           std::string aParameters)
    : TCoordinateSystemProvider(std::move(aName)), FLibrary(MakeRef<TCoordinateSystemLibrary>(aFileName)),
      FParameters(std::move(aParameters)), FFullPathLibrary(std::move(aFileName)) {}

// The library ignores this when already active, so calling it again is harmless.
void TDllCoordinateSystemProvider::Initialize() { FLibrary->Initialize(FParameters); }

// Loading and initialisation failures raise from here, before the caller's operation starts.
void TDllCoordinateSystemProvider::EnsureInitialized() {
  if (!FLibrary->Active()) Initialize();
}

// A message caught as an exception during the last operation wins. Otherwise the library is asked,
// which may load it first.
std::string TDllCoordinateSystemProvider::GetLastError() {
  if (!FLastError.empty()) return FLastError;
  EnsureInitialized();
  return FLibrary->GetLastError().Message;
}

void TDllCoordinateSystemProvider::LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) {
  FLastError.clear();
  EnsureInitialized();
  // A separate list is filled and then appended, because the library clears the list it is given
  // and the caller's existing items must survive.
  TCoordinateReferenceFormatList formats(false);
  if (!FLibrary->TryLoadCoordinateSystemFormats(formats)) RaiseLastError();
  aFormats.AddRange(formats);
}

void TDllCoordinateSystemProvider::LoadCoordinateReferences(TCoordinateReferenceList& aCoordinateReferences) {
  FLastError.clear();
  EnsureInitialized();
  TCoordinateReferenceList references(false);
  if (!FLibrary->TryLoadCoordinateSystems(references)) RaiseLastError();
  for (TCoordinateReference* reference : references)
    aCoordinateReferences.Add(reference);
}

// The library offers no predefined transformations, so nothing is added.
void TDllCoordinateSystemProvider::LoadCoordinateTransformations(TCoordinateTransformationList&) {}

// A plain library failure returns false and leaves FLastError empty, so GetLastError falls back to
// the library's own message. Exceptions are kept in FLastError.
bool TDllCoordinateSystemProvider::TryCreateReference(const TCoordinateReferenceDef& aDef,
                                                      TRef<TDllProviderCoordinateReference>& aReference) {
  aReference = nullptr;
  try {
    KgHandle handle = 0;
    if (!FLibrary->TryCreateCoordinateSystem(aDef.FFormat, aDef.FParameters, handle)) return false;
    // the reference owns the handle from here on, also when reading its def fails
    TRef<TDllProviderCoordinateReference> reference = MakeRef<TDllProviderCoordinateReference>(FLibrary.Get(), handle);
    // GetCoordinateSystemDef raises on failure. The reference is then dropped, and its destructor
    // destroys the handle.
    reference->SetDef(FLibrary->GetCoordinateSystemDef(handle));
    aReference = reference;
    return true;
  } catch (const Exception& e) {
    FLastError = e.Message();
    return false;
  }
}

bool TDllCoordinateSystemProvider::TryCreateCoordinateReference(const TCoordinateReferenceDef& aCoordinateSystemDef,
                                                                TRef<TCoordinateReference>& aCoordinateReference) {
  FLastError.clear();
  aCoordinateReference = nullptr;
  EnsureInitialized();
  TRef<TDllProviderCoordinateReference> reference;
  if (!TryCreateReference(aCoordinateSystemDef, reference)) return false;
  aCoordinateReference = reference;
  return true;
}

bool TDllCoordinateSystemProvider::TryCreateCoordinateTransformation(
    const TCoordinateReferenceDef& aSourceDef, const TCoordinateReferenceDef& aTargetDef,
    TRef<TCoordinateTransformation>& aCoordinateTransformation) {
  FLastError.clear();
  aCoordinateTransformation = nullptr;
  EnsureInitialized();
  TRef<TDllProviderCoordinateReference> source, target;
  // If the source fails, the target is never created. If the target fails, the source is released
  // when it goes out of scope.
  if (!TryCreateReference(aSourceDef, source) || !TryCreateReference(aTargetDef, target)) return false;
  try {
    KgHandle handle = 0;
    if (!FLibrary->TryCreateCoordinateTransformer(source->Handle(), target->Handle(), "", handle)) {
      // Kept now: releasing the two systems below is a call of the library, which clears its last error.
      FLastError = FLibrary->GetLastError().Message;
      return false;
    }
    aCoordinateTransformation =
        MakeRef<TDllProviderCoordinateTransformation>(source.Get(), target.Get(), FLibrary.Get(), handle);
    return true;
  } catch (const Exception& e) {
    FLastError = e.Message();
    return false;
  }
}

// An exception clears the record and puts its message both in the record and in FLastError.
bool TDllCoordinateSystemProvider::TryGetGeofileInfo(const std::string& aFileName, TGeoFileInfo& aGeoInfo) {
  FLastError.clear();
  EnsureInitialized();
  try {
    return FLibrary->TryGetGeofileInfo(aFileName, aGeoInfo);
  } catch (const Exception& e) {
    FLastError = e.Message();
    aGeoInfo.Clear();
    aGeoInfo.ErrorMessage = e.Message();
    return false;
  }
}

// The optional export is known only after binding, so this may load the library and raise on a
// load failure.
bool TDllCoordinateSystemProvider::CanGetGeofileInfo() {
  EnsureInitialized();
  return FLibrary->CanGetGeofileInfo();
}

bool TDllCoordinateSystemProvider::TryExportCoordinateReferenceTo(TCoordinateReference* aCoordinateReference,
                                                                  const std::string& aFormat,
                                                                  TCoordinateReferenceDef& aCoordinateReferenceDef) {
  FLastError.clear();
  aCoordinateReferenceDef.Clear();
  EnsureInitialized();
  // a handle means something only to the library that made it
  const auto* reference = dynamic_cast<TDllProviderCoordinateReference*>(aCoordinateReference);
  // A reference from another provider or another library returns false without setting FLastError.
  if (!reference || reference->Library() != FLibrary.Get()) return false;
  try {
    return FLibrary->TryExportCoordinateSystemTo(reference->Handle(), aFormat, aCoordinateReferenceDef);
  } catch (const Exception& e) {
    FLastError = e.Message();
    aCoordinateReferenceDef.Clear();
    return false;
  }
}
