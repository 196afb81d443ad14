#include "formats/documents/KvzuFile.h"

#include "formats/core/NameSpaces.h"

// A version whose document element is another (05) finds no "/KVZU/Parcels" and loads nothing.
void TKvzuFile::LoadData() {
  ReadRootNamespaces(FXmlSeqParser);
  if (!FXmlSeqParser.GoToPath("/KVZU/Parcels")) return;
  TXMLNodeRef node;
  bool open = false;
  if (!FXmlSeqParser.ReadNextChildElementHeader(node, open) || !open) return;
  while (FXmlSeqParser.ReadNextChildNode(node)) {
    FParcels.LoadFromXml(node.Get(), tmftKvzu, FFileVersion);
    FOffspringParcels.LoadFromXml(node.Get(), tmftKvzu, FFileVersion);
  }
}
