// The schema file "Parvek.cfg": reference books and tables read by name, then written back.
#include "import/TableStructure.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const std::string path = fuzz::ScratchFile("Parvek.cfg", fuzz::Text(aData, aSize));
  TRef<TTableStructure> structure = MakeRef<TTableStructure>(nullptr);
  try {
    structure->Load(path);
  } catch (const Exception&) {
  }
  try {
    structure->Save(fuzz::ScratchFile("Saved.cfg", {}));
  } catch (const Exception&) {
  }
  return 0;
}
