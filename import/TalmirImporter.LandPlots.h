#pragma once
// Import of land-plot extracts, passports and schemes: every contour, part and member plot of a plot is
// an object of its own in the land-plot layer; offspring plots and plots being formed with their styles.

#include <string>
#include <vector>

#include "platform/korvan/Korvan_TLB.h"

class TTalmirImporter;
class TEntitySpatialList;
class TEntitySpatial;
class TParcel;
class TParcelList;
class TOffspringParcelList;
class TEncumbrance;
class TAreaOut;
struct TImportLayer;

// The plots of an extract or passport, with their parts when aWithParts.
void ImportExtractParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TParcelList& aParcels,
                          bool aWithParts);
// One plot with the contours given (its own, or those found in MIF/MID files), on a layer prepared for
// extract plots.
void ImportExtractParcel(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TParcel& aParcel,
                         const TEntitySpatialList& aContours, bool aWithParts);
void ImportOffspringParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                            const TOffspringParcelList& aParcels);
void ImportFormingParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TParcelList& aParcels);

void WriteExtractParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TParcel& aParcel,
                              const std::string& aKey);
void WriteSubParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const std::string& aKey,
                          const std::string& aState, const TEncumbrance* anEncumbrance,
                          const TAreaOut* anArea);
void WriteFormingParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TParcel& aParcel,
                              const std::string& aKey);

// The keys of a plot's parts: "number/contour number", and for a part without a contour number
// "number/position" (from 1), made unique among the plot's parts, so that no part takes the plot's own
// key.
std::vector<std::string> SubParcelKeys(const TParcel& aParcel);
