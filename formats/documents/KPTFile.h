#pragma once
// The cadastral plan of a territory in the cadastral schemas: a list of blocks loaded block by block.

#include <string>

#include "formats/elements/CadastralBlock.h"
#include "formats/recognition/TalmirFile.h"

class TKptFile : public TTalmirFile {
public:
  TCadastralBlockList FCadastralBlocks;

  TKptFile() = default;
  explicit TKptFile(std::string aFilename) : TTalmirFile(std::move(aFilename)) {}

protected:
  // Versions without a block class (05 to 07) raise ENotSupportedException naming the version: loading
  // nothing would let the import report an empty plan as done.
  void LoadData() override;
};
