// ".korvancs" lists: coordinate references (odd first byte) and transformation definitions (even), each
// item written back as its line.
#include "Libraries/CoordinateSystems/CoordinateSystems.TransformationDefs.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 1) return 0;
  TMemoryStream stream = fuzz::StreamOf(fuzz::Text(aData + 1, aSize - 1));
  try {
    if (aData[0] & 1) {
      TCoordinateReferenceList list;
      list.TryLoadFromStream(stream);
      for (int32_t i = 0; i < list.Count(); ++i) list.GetItem(i)->Def().ToCSV();
    } else {
      TCoordinateTransformationDefList list;
      list.TryLoadFromStream(stream);
      for (int32_t i = 0; i < list.Count(); ++i) list.GetItem(i)->ToCSV();
    }
  } catch (const Exception&) {
  }
  return 0;
}
