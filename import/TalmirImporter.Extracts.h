#pragma once
// Import of the six unified-register extracts: about a land plot, a building or a construction, and of
// the main characteristics of each; one object per extract with one shape per contour (for the main
// characteristics of a building or construction in add mode, one object per contour).

#include "platform/korvan/Korvan_TLB.h"

class TTalmirImporter;
namespace EVBaseFile {
class TExtractAboutPropertyLandFile;
class TExtractAboutPropertyBuildFile;
class TExtractAboutPropertyConstructionFile;
class TExtractBaseParamsLandFile;
class TExtractBaseParamsBuildFile;
class TExtractBaseParamsConstructionFile;
} // namespace EVBaseFile

// The geometry of an extract is built from its texts before the object is touched: a coordinate that
// is no number ends the file with the object as it was. With objects without geometry ignored, an empty
// contour of a land plot is skipped (the number listed); one of a building or construction ends its
// walk, and an object whose first contour has no geometry is left untouched.
void ImportAboutPropertyLand(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                             const EVBaseFile::TExtractAboutPropertyLandFile& aFile);
void ImportBaseParamsLand(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                          const EVBaseFile::TExtractBaseParamsLandFile& aFile);
void ImportAboutPropertyBuild(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                              const EVBaseFile::TExtractAboutPropertyBuildFile& aFile);
void ImportAboutPropertyConstruction(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                                     const EVBaseFile::TExtractAboutPropertyConstructionFile& aFile);
// The main characteristics of a building or construction: an object per contour in add mode, one object
// with a shape per contour in update mode; nothing is written for an extract without contours.
void ImportBaseParamsBuild(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                           const EVBaseFile::TExtractBaseParamsBuildFile& aFile);
void ImportBaseParamsConstruction(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                                  const EVBaseFile::TExtractBaseParamsConstructionFile& aFile);
