/*
 * Supplies the base behaviour shared by providers: the optional features (geofile info, export)
 * clear their out record and report failure, and the raising transformation factory turns a failed
 * try into an ECoordinateSystemError built from GetLastError. Both AddRange forms of the provider
 * list append in order and skip nil entries.
 */
#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"

#include "Libraries/CoordinateSystems/GeoFileInfo.h"

bool TCoordinateSystemProvider::TryGetGeofileInfo(const std::string&, TGeoFileInfo& aGeoInfo) {
  aGeoInfo.Clear();
  aGeoInfo.ErrorMessage = "Not supported";
  return false;
}

bool TCoordinateSystemProvider::TryExportCoordinateReferenceTo(TCoordinateReference*, const std::string&,
                                                               TCoordinateReferenceDef& aCoordinateReferenceDef) {
  aCoordinateReferenceDef.Clear();
  return false;
}

TRef<TCoordinateTransformation> TCoordinateSystemProvider::CreateCoordinateTransformation(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) {
  TRef<TCoordinateTransformation> transformation;
  // RaiseLastError does not return, so a failed try never comes back as an empty reference.
  if (!TryCreateCoordinateTransformation(aSource, aTarget, transformation)) RaiseLastError();
  return transformation;
}

void TCoordinateSystemProvider::RaiseLastError() {
  std::string message = GetLastError();
  // Without this, an empty text would raise an error with no message, so a general message naming
  // the provider is used.
  if (message.empty())
    message = Format("Поставщик систем координат \"%s\" не выполнил операцию и не сообщил причину", {FName});
  throw ECoordinateSystemError(message);
}

TCoordinateSystemProvider* TCoordinateSystemProviderList::Add(TCoordinateSystemProvider* aProvider) {
  TRefObjectList::Add(aProvider);
  return aProvider;
}

void TCoordinateSystemProviderList::AddRange(std::initializer_list<TCoordinateSystemProvider*> aProviders) {
  for (TCoordinateSystemProvider* provider : aProviders)
    if (provider) Add(provider);
}

void TCoordinateSystemProviderList::AddRange(const TCoordinateSystemProviderList& aProviders) {
  for (int32_t i = 0; i < aProviders.Count(); ++i)
    if (TCoordinateSystemProvider* provider = aProviders.Items(i)) Add(provider);
}
