#pragma once
// The provider over the GDAL bridge library in the host's "GDAL" folder.

#include <string>

#include "Libraries/CoordinateSystems/DLLCoordinateSystemProviders.h"

// The provider "Korvan.GDAL" over libKorvanGdal.so, loaded by its full name (never from the system's
// library paths).
class TGDALCoordinateSystemProvider : public TDllCoordinateSystemProvider {
public:
  // For the library file of aModulePath.
  explicit TGDALCoordinateSystemProvider(const std::string& aModulePath);
  // For the folder in which GetModulePath("") finds the library (this module's folder when it finds none).
  TGDALCoordinateSystemProvider();

  // The provider when the library file of aModulePath exists, else nil.
  static TRef<TGDALCoordinateSystemProvider> TryCreate(const std::string& aModulePath);
  // The first file named like the library in aRootPath or any of its sub-folders (in the order of
  // ListFiles), else aRootPath itself; an empty aRootPath is this module's folder.
  static std::string GetModulePath(const std::string& aRootPath);
  // A file named like the library lies in aPath or below it.
  static bool IsPathContainGDALModule(const std::string& aPath);
  // aPath with a trailing delimiter, expanded against this module's folder (environment strings, and a
  // relative path taken below that folder), followed by the library's file name.
  static std::string LibraryFileOf(const std::string& aPath);
};
