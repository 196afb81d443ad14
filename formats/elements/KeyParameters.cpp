/*
 * Loads the key parameters of a construction; a null node adds nothing.
 */
#include "formats/elements/KeyParameters.h"

void TKeyParameterList::LoadFromXml(const TXMLNode* aNode) {
  if (!aNode) return;
  LoadItems(aNode, ParametersOksNS(":KeyParameter").Name());
}
