#pragma once
// Import of cadastral plans of a territory (cadastral and unified-register forms): per block its own
// object, bounds, zones, land plots (with geometry from MIF/MID files beside the plan), buildings and
// constructions, and survey-network points.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/korvan/Korvan_TLB.h"

class TTalmirImporter;
class TCadastralBlock;
class TCadastralBlockList;
class TEntitySpatialList;
class TParcel;
class TPlanStream;
class TRealtyObjectItem;
struct TImportLayer;

// The blocks of a plan as its import walks them: a loaded plan's list, or a plan read while it is
// imported (TPlanStream), whose items come batch by batch.
class TPlanBlocks {
public:
  virtual ~TPlanBlocks() = default;
  // The block anIndex, asked for in order; nil past the last.
  virtual const TCadastralBlock* Block(int32_t anIndex) = 0;
  // Hands each parcel, then each realty object, of the block Block gave last to aVisit with its index
  // in the block's list.
  virtual void ForEachParcel(const std::function<void(const TParcel&, int32_t)>& aVisit) = 0;
  virtual void ForEachRealtyObject(const std::function<void(const TRealtyObjectItem&, int32_t)>& aVisit) = 0;
};

// Every block in file order, each kind its switch selects; aFileName's folder is searched for MIF/MID
// geometry of land plots.
void ImportCadastralPlan(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aFileName,
                         TPlanBlocks& aBlocks);
void ImportCadastralPlan(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aFileName,
                         const TCadastralBlockList& aBlocks);
void ImportCadastralPlan(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aFileName,
                         TPlanStream& aStream);

void ImportBlockObject(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock);
void ImportBlockBounds(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock);
void ImportBlockZones(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock);
void ImportBlockParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock,
                        TPlanBlocks& aBlocks, const std::string& aFolder);
void ImportBlockRealtyObjects(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                              const TCadastralBlock& aBlock, TPlanBlocks& aBlocks);
void ImportBlockOMSPoints(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock);

// One land plot with the contours given (the plot's own, then those found in MIF/MID files).
void ImportKptParcel(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TCadastralBlock& aBlock,
                     const TParcel& aParcel, const TEntitySpatialList& aContours);
void WriteKptParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                          const TCadastralBlock& aBlock, const TParcel& aParcel, const std::string& aKey);
void ImportRealtyObject(TTalmirImporter& anImporter, const TImportLayer& aLayer,
                        const TCadastralBlock& aBlock, const TRealtyObjectItem& anObject);
void WriteRealtyObjectValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                             const TCadastralBlock& aBlock, const TRealtyObjectItem& anItem);

// Runs one step of a realty object; its failure ends the file as critical ("Критическая ошибка: " and the
// failure's message). A stop stays the run's stop, with the same words; a silent abort stays silent.
void AsCritical(const std::function<void()>& aStep);

// A copy of a contour list that shares its contours, so that contours found elsewhere can be added
// without changing the loaded file.
void CopyContours(const TEntitySpatialList& aSource, TEntitySpatialList& aTarget);
// Whether any contour of the list has a part.
bool AnyContourHasParts(const TEntitySpatialList& aContours);
