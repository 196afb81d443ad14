#include "formats/documents/KPTFile.h"

#include "formats/core/NameSpaces.h"

void TKptFile::LoadData() {
  if (FFileVersion != "10" && FFileVersion != "09" && FFileVersion != "08")
    RaiseUnsupportedPlanVersion("КПТ", FFileVersion);
  ReadRootNamespaces(FXmlSeqParser);
  FCadastralBlocks.LoadFromXml(FXmlSeqParser, FFileVersion);
}
