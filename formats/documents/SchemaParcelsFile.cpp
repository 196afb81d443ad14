#include "formats/documents/SchemaParcelsFile.h"

// A version without a parcel class reads the children all the same and keeps none of them.
void TSchemaParcelsFile::LoadData() {
  if (!FXmlSeqParser.GoToPath("/SchemaParcels/NewParcels")) return;
  TXMLNodeRef header;
  bool open = false;
  if (!FXmlSeqParser.ReadNextChildElementHeader(header, open) || !open) return;
  FParcels.LoadFromXml(FXmlSeqParser, tmftSchemaParcels, FFileVersion);
}
