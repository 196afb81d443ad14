#pragma once
// Import of the list of objects for rating: its first list that is not empty, each object with the
// geometry found in MIF/MID files (or a ZIP archive of them) beside the list and named after its number.

#include <string>

#include "platform/korvan/Korvan_TLB.h"

class TTalmirImporter;
class TListForRatingFile;
class TEntitySpatialList;
struct TImportLayer;
namespace Lfr {
class TLfrObject;
}

void ImportListForRating(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                         const TListForRatingFile& aFile);
// One building, construction, object under construction or flat with the contours given.
void ImportLfrRealtyObject(TTalmirImporter& anImporter, const TImportLayer& aLayer,
                           const Lfr::TLfrObject& anObject, const TEntitySpatialList& aContours);
void WriteLfrRealtyObjectValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                                const Lfr::TLfrObject& anItem);
// The number a rated object's geometry files are named after: a flat takes its building's.
std::string LfrGeometryKey(const Lfr::TLfrObject& anObject);
