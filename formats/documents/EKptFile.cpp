#include "formats/documents/EKptFile.h"

void TEKptFile::LoadData() {
  if (FFileVersion != "01") RaiseUnsupportedPlanVersion("ЭКПТ", FFileVersion);
  FCadastralBlocks.LoadFromXml(FXmlSeqParser, FFileVersion);
}
