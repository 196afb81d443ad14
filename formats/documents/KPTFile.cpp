#include "formats/documents/KPTFile.h"

#include "formats/core/NameSpaces.h"

void TKptFile::LoadData() {
  ReadRootNamespaces(FXmlSeqParser);
  FCadastralBlocks.LoadFromXml(FXmlSeqParser, FFileVersion);
}
