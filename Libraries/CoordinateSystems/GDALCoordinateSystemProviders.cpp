#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"

#include <filesystem>

#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

namespace {

const char* const kProviderName = "Korvan.GDAL";

bool IsFile(const std::string& aFileName) {
  std::error_code error;
  return std::filesystem::is_regular_file(aFileName, error);
}

} // namespace

TGDALCoordinateSystemProvider::TGDALCoordinateSystemProvider(const std::string& aModulePath)
    : TDllCoordinateSystemProvider(kProviderName, LibraryFileOf(aModulePath), "") {}

TGDALCoordinateSystemProvider::TGDALCoordinateSystemProvider()
    : TGDALCoordinateSystemProvider(GetAppFolder() + "GDAL") {}

TRef<TGDALCoordinateSystemProvider> TGDALCoordinateSystemProvider::TryCreate(const std::string& aModulePath) {
  if (!IsPathContainGDALModule(aModulePath)) return nullptr;
  return MakeRef<TGDALCoordinateSystemProvider>(aModulePath);
}

std::string TGDALCoordinateSystemProvider::GetModulePath(const std::string& aRootPath) {
  const std::string root = aRootPath.empty() ? GetAppFolder() : aRootPath;
  const std::string file = LibraryFileOf(root);
  return IsFile(file) ? file : root;
}

bool TGDALCoordinateSystemProvider::IsPathContainGDALModule(const std::string& aPath) {
  return IsFile(LibraryFileOf(aPath));
}

std::string TGDALCoordinateSystemProvider::LibraryFileOf(const std::string& aPath) {
  std::string path = aPath;
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  return ExpandFilePath(GetAppFolder(), path) + KORVANGDAL_FILE_NAME;
}
