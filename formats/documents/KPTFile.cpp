/*
 * Loads the cadastral plan of a territory: it rejects versions without a block class, reads the
 * root's namespaces, then reads the blocks.
 */
#include "formats/documents/KPTFile.h"

#include "formats/core/NameSpaces.h"

void TKptFile::LoadData() {
  const TTalmirFileKind* kind = FindTalmirFileKind(tmftKpt, FFileVersion);
  if (!kind || !kind->FCadastralBlocks) RaiseUnsupportedPlanVersion("КПТ", FFileVersion);
  ReadRootNamespaces(FXmlSeqParser);
  FCadastralBlocks.LoadFromXml(FXmlSeqParser, FFileVersion);
}
