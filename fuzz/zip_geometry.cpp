// A ZIP archive beside an agency file, read as the geometry source reads it: the archive of one
// cadastral number, its MIF and MID members extracted into a private folder and read as a pair.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "formats/elements/EntitySpatial.h"
#include "import/MifMidToEntityImporter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  static const std::string folder = [] {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("parvek-fuzz-zip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  {
    std::ofstream archive(folder + "/02_55_010101_101.zip", std::ios::binary | std::ios::trunc);
    archive.write(reinterpret_cast<const char*>(aData), static_cast<std::streamsize>(aSize));
  }
  TMifMidToEntityImporter importer;
  TEntitySpatialList spatials;
  try {
    importer.TryImportFromZipFile("02:55:010101:101", spatials, folder);
  } catch (const Exception&) {
  }
  return 0;
}
