#include "formats/elements/SubParcels.h"

namespace {

// The encumbrance forming the part: its "Encumbrance" element, or else the "Encumbrances" element
// itself. Reading both would assign the texts twice and append the beneficiaries twice.
void ReadEncumbrance(TSubObject<TEncumbrance>& anEncumbrance, const TXMLNode* aNode) {
  const TXMLNode* source = aNode->SelectNode("Encumbrance");
  if (!source) source = aNode->SelectNode("Encumbrances");
  anEncumbrance->LoadFromXml(source);
}

void ReadSpatial(TSubObject<TEntitySpatial>& aSpatial, const TXMLNode* aNode) {
  aSpatial->LoadFromXml(aNode->SelectNode("EntitySpatial"));
  aSpatial->FContourNumber = aNode->GetAttribute("NumberRecord");
}

} // namespace

QEL_TALMIR_FIELDS(TKvzuSubParcel, CreateAs<TKvzuEntitySpatial06>(QEL_F(FEntitySpatial)),
                  Attribute(QEL_F(FState), "State"), Read(QEL_F(FArea), "Area"),
                  Custom(QEL_F(FEncumbrance), kThisNode, &ReadEncumbrance),
                  Custom(QEL_F(FEntitySpatial), kThisNode, &ReadSpatial))

void TSubParcelList::LoadFromXml(const TXMLNode* aNode) {
  if (!aNode || aNode->NodeName() != "SubParcels" || !aNode->SelectNode("SubParcel")) return;
  Clear();
  LoadItems<TKvzuSubParcel>(aNode, "SubParcel");
}
