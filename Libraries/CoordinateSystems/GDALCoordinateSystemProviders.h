#pragma once
// The provider over the GDAL bridge library in the host's "GDAL" folder.

#include <string>

#include "Libraries/CoordinateSystems/DLLCoordinateSystemProviders.h"

// The provider "Korvan.GDAL" over libKorvanGdal.so. The library is taken only from the folder given,
// never from its sub-folders or the system's library paths.
class TGDALCoordinateSystemProvider : public TDllCoordinateSystemProvider {
public:
  // For the library file of aModulePath.
  explicit TGDALCoordinateSystemProvider(const std::string& aModulePath);
  // For the "GDAL" folder beside this module.
  TGDALCoordinateSystemProvider();

  // The provider when the library file of aModulePath exists, else nil.
  static TRef<TGDALCoordinateSystemProvider> TryCreate(const std::string& aModulePath);
  // The library file of aRootPath when it exists there, else aRootPath itself; an empty aRootPath is
  // this module's folder.
  static std::string GetModulePath(const std::string& aRootPath);
  // The library file of aPath exists.
  static bool IsPathContainGDALModule(const std::string& aPath);
  // aPath with a trailing delimiter, expanded against this module's folder (environment strings, and a
  // relative path taken below that folder), followed by the library's file name.
  static std::string LibraryFileOf(const std::string& aPath);
};
