#pragma once
// The topology relations of one layer: the wanted ones (TLayerRelations) and the helper that makes the
// host's relations of the layer equal to them.

#include <map>
#include <utility>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"

// The wanted topology relations of one layer, at most one per other layer.
class TLayerRelations : public TRefObject {
public:
  explicit TLayerRelations(const TBinId& aLayerID);

  const TBinId& LayerID() const { return FLayerID; }
  const Generics::TRefObjectList<TTopoRelationData>& List() const { return FList; }

  // Keeps the relation unless it does not touch the own layer or one with the same other layer is kept.
  void TryAdd(TTopoRelationData* aData);
  // The kept relation to the other layer of the pair; nil when none or when the pair does not touch
  // the own layer.
  TTopoRelationData* FindRelation(const TBinId& aLayer1, const TBinId& aLayer2) const;
  // The other layer of a pair for the own layer; the null id when the pair does not touch it.
  TBinId OtherLayer(const TBinId& aLayer1, const TBinId& aLayer2) const;

private:
  TBinId FLayerID;
  Generics::TRefObjectList<TTopoRelationData> FList;
  std::map<std::pair<uint16_t, uint32_t>, TTopoRelationData*> FLayers; // not owning
};

// Synchronises the host's topology relations of a layer with a TLayerRelations.
class TTopoRelationsHelper : public TObjectsHelper {
public:
  explicit TTopoRelationsHelper(TKorvanDbHelper* aHelper) : TObjectsHelper(aHelper) {}

  // Updates the reactions of relations that stay, deletes the unwanted ones and creates the missing
  // ones. The host applies each call as it comes: nothing is committed or rolled back here.
  void Update(const TLayerRelations& aRelations);
};
