#include "formats/documents/ListForRatingFile.h"

#include "formats/core/NameSpaces.h"

// A collection is entered only when its header is open: a self-closed one ("<Buildings/>") has no end
// tag of its own, and reading it as if it had would take the following collections for its items.
// Other elements are passed over whole, so the collections after them are still found.
void TListForRatingFile::LoadData() {
  ReadRootNamespaces(FXmlSeqParser);
  if (!FXmlSeqParser.GoToPath("/ListForRating/Objects")) return;
  TXMLNodeRef header;
  bool open = false;
  if (!FXmlSeqParser.ReadNextChildElementHeader(header, open) || !open) return;
  while (FXmlSeqParser.ReadNextChildElementHeader(header, open)) {
    if (!open) continue;
    const std::string_view name = header->NodeName();
    if (name == "Buildings")
      FBuildings.LoadFromXml(FXmlSeqParser);
    else if (name == "Constructions")
      FConstructions.LoadFromXml(FXmlSeqParser);
    else if (name == "Uncompleteds")
      FUncompleteds.LoadFromXml(FXmlSeqParser);
    else if (name == "Flats")
      FFlats.LoadFromXml(FXmlSeqParser);
    else if (name == "Parcels")
      FParcels.LoadFromXml(FXmlSeqParser, tmftLfr, FFileVersion);
    else
      FXmlSeqParser.GoToPath("..");
  }
}
