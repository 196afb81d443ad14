/*
 * Reads the land plot passport extract by sending each child of "KPZU" to the object of the same
 * name.
 */
#include "formats/documents/KpzuFile.h"

#include "formats/core/NameSpaces.h"

void TKpzuFile::LoadData() {
  ReadRootNamespaces(FXmlSeqParser);
  // Without a "KPZU" document element, the four objects are left as they were built, empty.
  if (!FXmlSeqParser.GoToPath("/KPZU")) return;
  TXMLNodeRef node;
  while (FXmlSeqParser.ReadNextChildNode(node)) {
    const std::string_view name = node->NodeName();
    if (name == "Parcel")
      FParcel->LoadFromXml(node.Get());
    else if (name == "Object")
      FObjectDesc->LoadFromXml(node.Get());
    else if (name == "eDocument")
      FEDocument->LoadFromXml(node.Get());
    else if (name == "ReestrExtract")
      FReestrExtract->LoadFromXml(node.Get());
  }
}
