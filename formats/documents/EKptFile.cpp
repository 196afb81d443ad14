#include "formats/documents/EKptFile.h"

void TEKptFile::LoadData() {
  FCadastralBlocks.LoadFromXml(FXmlSeqParser, FFileVersion);
}
