// A per-district coordinate-system table file as the wizard loads it (appending its rows line by line),
// then every row written back as its line and its prefix looked up.
#include "import/CsDataList.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  TCsDataList table;
  try {
    table.LoadFromCsvFile(fuzz::ScratchFile("districts.csv", fuzz::Text(aData, aSize)));
  } catch (const Exception&) {
  }
  try {
    for (const TCsData* row : table) {
      row->ToCsv();
      table.Find(row->CadNumber() + ":1");
    }
  } catch (const Exception&) {
  }
  return 0;
}
