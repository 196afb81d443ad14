/*
 * Loads the unified-register plan: a version with no known kind or no block class is rejected, and
 * otherwise its blocks are read.
 */
#include "formats/documents/EKptFile.h"

void TEKptFile::LoadData() {
  const TTalmirFileKind* kind = FindTalmirFileKind(tmftEKpt, FFileVersion);
  if (!kind || !kind->FCadastralBlocks) RaiseUnsupportedPlanVersion("ЭКПТ", FFileVersion);
  FCadastralBlocks.LoadFromXml(FXmlSeqParser, FFileVersion);
}
