#pragma once
// The unified-register plan of a territory: a list of blocks loaded block by block.

#include <string>

#include "formats/elements/CadastralBlock.h"
#include "formats/recognition/TalmirFile.h"

class TEKptFile : public TTalmirFile {
public:
  TCadastralBlockList FCadastralBlocks;

  TEKptFile() = default;
  explicit TEKptFile(std::string aFilename) : TTalmirFile(std::move(aFilename)) {}

protected:
  // A version other than 01 raises ENotSupportedException naming it.
  void LoadData() override;
};
