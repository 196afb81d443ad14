/*
 * Holds the wanted topology relations of one layer and pushes them to the host. TLayerRelations
 * indexes each kept relation by the id space and number of the other layer, so TryAdd keeps at
 * most one relation per other layer. TTopoRelationsHelper::Update then rewrites the reactions of
 * the host's relations that stay, deletes the ones no longer wanted, and adds the rest.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.TopoRelations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The map key is the pair of id space and number.
std::pair<uint16_t, uint32_t> Key(const TBinId& anID) { return {anID.IdSpace, anID.Number}; }

} // namespace

// ---- TLayerRelations ----

TLayerRelations::TLayerRelations(const TBinId& aLayerID) : FLayerID(aLayerID), FList(true) {}

TBinId TLayerRelations::OtherLayer(const TBinId& aLayer1, const TBinId& aLayer2) const {
  // A relation of the layer with itself yields the layer's own id, which is not empty, so such a
  // relation is treated as touching the layer.
  if (aLayer1 == FLayerID) return aLayer2;
  if (aLayer2 == FLayerID) return aLayer1;
  return TBinId();
}

TTopoRelationData* TLayerRelations::FindRelation(const TBinId& aLayer1, const TBinId& aLayer2) const {
  const TBinId other = OtherLayer(aLayer1, aLayer2);
  if (other.IsEmpty()) return nullptr;
  auto found = FLayers.find(Key(other));
  return found == FLayers.end() ? nullptr : found->second;
}

void TLayerRelations::TryAdd(TTopoRelationData* aData) {
  const TBinId other = OtherLayer(aData->ObjectID1(), aData->ObjectID2());
  // A second relation to an other layer that is already kept is dropped, so the first one added
  // wins.
  if (other.IsEmpty() || FindRelation(aData->ObjectID1(), aData->ObjectID2())) return;
  FList.Add(aData);
  FLayers[Key(other)] = aData;
}

// ---- TTopoRelationsHelper ----

void TTopoRelationsHelper::Update(const TLayerRelations& aRelations) {
  TRef<IKorvanTopoRelationManager> manager = Db().TopoRelations();
  const std::string layer = aRelations.LayerID().ToString();
  std::vector<std::string> handled;
  TRef<IKorvanTopoRelationList> present = manager->ForLayer(TVariant(layer, VT_BSTR));
  // Walks backwards so that deleting an item does not shift the indexes still to be visited.
  for (int32_t i = present->Count() - 1; i >= 0; --i) {
    TRef<IKorvanTopoRelation> relation = present->Item(i);
    const TBinId layer1 = StrToBinId(relation->Layer1Id());
    const TBinId layer2 = StrToBinId(relation->Layer2Id());
    const TTopoRelationData* wanted = aRelations.FindRelation(layer1, layer2);
    if (!wanted) {
      relation->Delete();
      continue;
    }
    relation->SetReaction(wanted->ObjectID2().ToString(), wanted->Reaction2());
    relation->SetReaction(wanted->ObjectID1().ToString(), wanted->Reaction1());
    // Records the other layer as text so that the second loop does not create a relation for it
    // again.
    handled.push_back(aRelations.OtherLayer(layer1, layer2).ToString());
  }
  for (const TTopoRelationData* wanted : aRelations.List()) {
    const std::string other = aRelations.OtherLayer(wanted->ObjectID1(), wanted->ObjectID2()).ToString();
    if (std::find(handled.begin(), handled.end(), other) != handled.end()) continue;
    TRef<IKorvanTopoRelation> relation =
        manager->Add(wanted->ObjectID1().ToString(), wanted->ObjectID2().ToString());
    relation->SetReaction(wanted->ObjectID1().ToString(), wanted->Reaction1());
    relation->SetReaction(wanted->ObjectID2().ToString(), wanted->Reaction2());
  }
}
