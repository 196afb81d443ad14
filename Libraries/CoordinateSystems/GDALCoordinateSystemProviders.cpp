/*
 * Finds the bridge library file and builds the library-backed provider over it. LibraryFileOf
 * turns a folder into the library's full file name, GetModulePath searches a root folder and its
 * sub-folders for that name, and TryCreate checks that the file exists before constructing.
 */
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"

#include <filesystem>
#include <vector>

#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

namespace {

const char* const kProviderName = "Korvan.GDAL";

bool IsFile(const std::string& aFileName) {
  // The error_code overload turns a missing path or a failed lookup into false instead of an
  // exception.
  std::error_code error;
  return std::filesystem::is_regular_file(aFileName, error);
}

// The folder of a file name, with its trailing delimiter.
std::string FolderOf(const std::string& aFileName) {
  // With no delimiter, npos + 1 wraps to 0 and the result is empty; "a/b/lib.so" gives "a/b/".
  return aFileName.substr(0, aFileName.find_last_of("/\\") + 1);
}

} // namespace

TGDALCoordinateSystemProvider::TGDALCoordinateSystemProvider(const std::string& aModulePath)
    : TDllCoordinateSystemProvider(kProviderName, LibraryFileOf(aModulePath), "") {}

// FolderOf drops the file name from the path that GetModulePath found, so the main constructor
// gets back a folder.
TGDALCoordinateSystemProvider::TGDALCoordinateSystemProvider()
    : TGDALCoordinateSystemProvider(FolderOf(GetModulePath(""))) {}

TRef<TGDALCoordinateSystemProvider> TGDALCoordinateSystemProvider::TryCreate(const std::string& aModulePath) {
  if (!IsFile(LibraryFileOf(aModulePath))) return nullptr;
  return MakeRef<TGDALCoordinateSystemProvider>(aModulePath);
}

std::string TGDALCoordinateSystemProvider::GetModulePath(const std::string& aRootPath) {
  const std::string root = aRootPath.empty() ? GetAppFolder() : aRootPath;
  // The folder itself is listed before its sub-folders, so a library beside the root is found first.
  std::vector<std::string> files;
  // Going through LibraryFileOf expands the root the same way the constructor will.
  ListFiles(files, FolderOf(LibraryFileOf(root)), KORVANGDAL_FILE_NAME, true);
  return files.empty() ? root : files.front();
}

bool TGDALCoordinateSystemProvider::IsPathContainGDALModule(const std::string& aPath) {
  return IsFile(GetModulePath(aPath));
}

std::string TGDALCoordinateSystemProvider::LibraryFileOf(const std::string& aPath) {
  std::string path = aPath;
  // An empty path becomes "/" here.
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  return ExpandFilePath(GetAppFolder(), path) + KORVANGDAL_FILE_NAME;
}
