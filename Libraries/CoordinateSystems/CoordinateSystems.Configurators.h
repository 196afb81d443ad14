#pragma once
// Where the catalog's predefined coordinate-system lists come from.

#include <initializer_list>
#include <string>

#include "platform/rtl/RefObjects.h"

class TCoordinateReferenceList;
class TCoordinateTransformationDefList;

// Reads the predefined reference and transformation-definition lists from the first existing candidate
// file of each list in the "GDAL" folder beside this module.
class TCoordinateSystemConfigurator : public TRefObject {
public:
  // Looks in GetGDALPath().
  TCoordinateSystemConfigurator();
  // Looks in aGDALPath instead (a trailing delimiter is added).
  explicit TCoordinateSystemConfigurator(std::string aGDALPath);

  // Appends the references of the first existing reference list; nothing when none exists.
  virtual void LoadCoordinateReferences(TCoordinateReferenceList& aCoordinateReferences);
  // Replaces the definitions by those of the first existing definition list; nothing when none exists.
  virtual void LoadCoordinateTransformationDefs(TCoordinateTransformationDefList& aTransformationDefs);

  const std::string& GDALPath() const { return FGDALPath; }
  // The full name of the first existing candidate of aCandidates below the folder, or empty.
  std::string FindFirstExisting(std::initializer_list<const char*> aCandidates) const;

  // The "GDAL" folder beside this module, with a trailing delimiter.
  static std::string GetGDALPath();
  static std::string GetGDALFilePath(const std::string& aFileName);

private:
  std::string FGDALPath;
};
