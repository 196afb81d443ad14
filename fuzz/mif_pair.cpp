// A MIF/MID pair beside an agency file, read as the geometry source reads it: from files named after a
// cadastral number, every object converted into contours. The MIF text, then the separator line
// "--MID--", then the MID text (no separator: an empty MID file).
#include <filesystem>

#include "formats/elements/EntitySpatial.h"
#include "import/MifMidToEntityImporter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  auto [mif, mid] = fuzz::SplitAt(fuzz::Text(aData, aSize), "\n--MID--\n");
  const std::string mifFile = fuzz::ScratchFile("02_55_010101_101.mif", mif);
  fuzz::ScratchFile("02_55_010101_101.mid", mid);
  TMifMidToEntityImporter importer;
  TEntitySpatialList spatials;
  try {
    importer.TryImportFromMifFile("02:55:010101:101", spatials,
                                  std::filesystem::path(mifFile).parent_path().string());
  } catch (const Exception&) {
  }
  return 0;
}
