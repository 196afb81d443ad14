#include "KorvanLib/Helpers/KorvanAPIHelpers.TopoRelations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::pair<uint16_t, uint32_t> Key(const TBinId& anID) { return {anID.IdSpace, anID.Number}; }

} // namespace

// ---- TLayerRelations ----

TLayerRelations::TLayerRelations(const TBinId& aLayerID) : FLayerID(aLayerID), FList(true) {}

TBinId TLayerRelations::OtherLayer(const TBinId& aLayer1, const TBinId& aLayer2) const {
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
  if (other.IsEmpty() || FindRelation(aData->ObjectID1(), aData->ObjectID2())) return;
  FList.Add(aData);
  FLayers[Key(other)] = aData;
}

// ---- TTopoRelationsHelper ----

void TTopoRelationsHelper::Update(const TLayerRelations& aRelations) {
  struct TChange {
    TRef<IKorvanTopoRelation> Relation; // nil: a new relation
    const TTopoRelationData* Wanted;    // nil: delete the relation
  };
  IKorvanDb& db = Db();
  TRef<IKorvanTopoRelationManager> manager = db.TopoRelations();
  const std::string layer = aRelations.LayerID().ToString();

  // The plan: every host relation either kept with the wanted reactions or deleted, then the missing ones.
  std::vector<TChange> changes;
  std::vector<std::string> handled;
  TRef<IKorvanTopoRelationList> present = manager->ForLayer(TVariant(layer, VT_BSTR));
  for (int32_t i = present->Count() - 1; i >= 0; --i) {
    TRef<IKorvanTopoRelation> relation = present->Item(i);
    const TBinId layer1 = StrToBinId(relation->Layer1Id());
    const TBinId layer2 = StrToBinId(relation->Layer2Id());
    const TTopoRelationData* wanted = aRelations.FindRelation(layer1, layer2);
    if (wanted) handled.push_back(aRelations.OtherLayer(layer1, layer2).ToString());
    changes.push_back({relation, wanted});
  }
  for (const TTopoRelationData* wanted : aRelations.List()) {
    const std::string other = aRelations.OtherLayer(wanted->ObjectID1(), wanted->ObjectID2()).ToString();
    if (std::find(handled.begin(), handled.end(), other) == handled.end()) changes.push_back({nullptr, wanted});
  }

  db.StartTransaction();
  try {
    for (TChange& change : changes) {
      const TTopoRelationData* wanted = change.Wanted;
      if (!wanted) {
        change.Relation->Delete();
      } else if (change.Relation) {
        change.Relation->SetReaction(wanted->ObjectID2().ToString(), wanted->Reaction2());
        change.Relation->SetReaction(wanted->ObjectID1().ToString(), wanted->Reaction1());
      } else {
        TRef<IKorvanTopoRelation> relation =
            manager->Add(wanted->ObjectID1().ToString(), wanted->ObjectID2().ToString());
        relation->SetReaction(wanted->ObjectID1().ToString(), wanted->Reaction1());
        relation->SetReaction(wanted->ObjectID2().ToString(), wanted->Reaction2());
      }
    }
  } catch (...) {
    db.RollbackTransaction();
    throw;
  }
  db.CommitTransaction();
}
