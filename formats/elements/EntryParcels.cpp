/*
 * Maps the KVZU 06 member-parcel fields to XML and loads members only from a composition node.
 */
#include "formats/elements/EntryParcels.h"

// CreateAs makes FEntitySpatial a KVZU 06 reader before the "EntitySpatial" child is read into it.
QEL_TALMIR_FIELDS(TKvzuEntryParcel06, CreateAs<TKvzuEntitySpatial06>(QEL_F(FEntitySpatial)),
                  Attribute(QEL_F(FCadastralNumber), "CadastralNumber"), Attribute(QEL_F(FState), "State"),
                  Read(QEL_F(FEntitySpatial), "EntitySpatial"), Read(QEL_F(FArea), "Area"))

void TEntryParcelList::LoadFromXml(const TXMLNode* aNode) {
  if (!aNode || aNode->NodeName() != "CompositionEZ") return;
  LoadItems<TKvzuEntryParcel06>(aNode, "EntryParcel");
}
