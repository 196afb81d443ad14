/*
 * Finds the catalog's predefined reference and transformation-definition list files in one folder
 * and loads them into the caller's lists. The folder is fixed at construction. It is either the
 * "GDAL" folder expanded from GetAppFolder() or a path the caller gives. Unless the folder is
 * empty, it always ends with a delimiter, so candidate names can be appended to it directly. Each
 * loader tries its candidate names in order, loads only the first regular file found, and passes
 * false so that load errors do not raise.
 */
#include "Libraries/CoordinateSystems/CoordinateSystems.Configurators.h"

#include <filesystem>

#include "Libraries/CoordinateSystems/CoordinateSystems.TransformationDefs.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

namespace {

// Adds '/' unless the path is empty or already ends with either delimiter. For example, "C:/Maps"
// becomes "C:/Maps/", while "C:\Maps\" and "" come back unchanged.
std::string WithTrailingDelimiter(std::string aPath) {
  if (!aPath.empty() && aPath.back() != '/' && aPath.back() != '\\') aPath += '/';
  return aPath;
}

} // namespace

TCoordinateSystemConfigurator::TCoordinateSystemConfigurator() : FGDALPath(GetGDALPath()) {}

TCoordinateSystemConfigurator::TCoordinateSystemConfigurator(std::string aGDALPath)
    : FGDALPath(WithTrailingDelimiter(std::move(aGDALPath))) {}

std::string TCoordinateSystemConfigurator::FindFirstExisting(std::initializer_list<const char*> aCandidates) const {
  for (const char* candidate : aCandidates) {
    const std::string fileName = FGDALPath + candidate;
    // The error_code overload turns an unreadable path into "not a file" instead of an exception,
    // so the next candidate is tried.
    std::error_code error;
    if (std::filesystem::is_regular_file(fileName, error)) return fileName;
  }
  return {};
}

void TCoordinateSystemConfigurator::LoadCoordinateReferences(TCoordinateReferenceList& aCoordinateReferences) {
  const std::string fileName = FindFirstExisting({"PredefinedCS/PredefinedCS.korvancs",
                                                  "PredefinedCS/CoordinateReferences.korvancs",
                                                  "CoordinateReferences.korvancs"});
  if (!fileName.empty()) aCoordinateReferences.LoadFromCSFile(fileName, false);
}

void TCoordinateSystemConfigurator::LoadCoordinateTransformationDefs(TCoordinateTransformationDefList& aTransformationDefs) {
  const std::string fileName = FindFirstExisting({"PredefinedCS/PredefinedTransformations.korvancs",
                                                  "PredefinedCS/CoordinateTransformations.korvancs",
                                                  "CoordinateTransformations.korvancs"});
  if (!fileName.empty()) aTransformationDefs.LoadFromCSFile(fileName, false);
}

std::string TCoordinateSystemConfigurator::GetGDALPath() {
  return WithTrailingDelimiter(ExpandFilePath(GetAppFolder(), "GDAL"));
}

std::string TCoordinateSystemConfigurator::GetGDALFilePath(const std::string& aFileName) {
  return GetGDALPath() + aFileName;
}
