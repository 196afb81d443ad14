/*
 * Checks that the version has a parcel class, then reads the children of the new-parcels container
 * into FParcels through the sequential parser.
 */
#include "formats/documents/SchemaParcelsFile.h"

#include "formats/elements/CadastralBlock.h"

void TSchemaParcelsFile::LoadData() {
  const TTalmirFileKind* kind = FindTalmirFileKind(tmftSchemaParcels, FFileVersion);
  if (!kind || !kind->FCreateParcel) RaiseUnsupportedPlanVersion("Схема КПТ", FFileVersion);
  if (!FXmlSeqParser.GoToPath("/SchemaParcels/NewParcels")) return;
  TXMLNodeRef header;
  bool open = false;
  // A self-closed container has no content to read.
  if (!FXmlSeqParser.ReadNextChildElementHeader(header, open) || !open) return;
  FParcels.LoadFromXml(FXmlSeqParser, tmftSchemaParcels, FFileVersion);
}
