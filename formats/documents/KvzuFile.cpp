#include "formats/documents/KvzuFile.h"

#include "formats/elements/CadastralBlock.h"
#include "formats/core/NameSpaces.h"

void TKvzuFile::LoadData() {
  if (FFileVersion != "07" && FFileVersion != "06") RaiseUnsupportedPlanVersion("КВЗУ", FFileVersion);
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
