/*
 * Reads the land plot extract's parcels after checking that the version has a parcel class.
 */
#include "formats/documents/KvzuFile.h"

#include "formats/elements/CadastralBlock.h"
#include "formats/core/NameSpaces.h"

void TKvzuFile::LoadData() {
  const TTalmirFileKind* kind = FindTalmirFileKind(tmftKvzu, FFileVersion);
  // This is checked before anything is parsed, so an unsupported version raises and loads nothing.
  if (!kind || !kind->FCreateParcel) RaiseUnsupportedPlanVersion("КВЗУ", FFileVersion);
  ReadRootNamespaces(FXmlSeqParser);
  if (!FXmlSeqParser.GoToPath("/KVZU/Parcels")) return;
  TXMLNodeRef node;
  bool open = false;
  // A self-closed "<Parcels/>" has no children, so reading stops here.
  if (!FXmlSeqParser.ReadNextChildElementHeader(node, open) || !open) return;
  while (FXmlSeqParser.ReadNextChildNode(node)) {
    // Every child node is given to both lists.
    FParcels.LoadFromXml(node.Get(), tmftKvzu, FFileVersion);
    FOffspringParcels.LoadFromXml(node.Get(), tmftKvzu, FFileVersion);
  }
}
