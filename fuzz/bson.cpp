// BSON documents and arrays from bytes, written back and copied to JSON text.
#include "Libraries/QelLib/serial/BSON.h"
#include "Libraries/QelLib/serial/BSON.Helpers.h"
#include "Libraries/QelLib/serial/QelLib.JSON.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  // One copy of the input serves both the object parse and the array parse.
  const TBytes bytes(aData, aData + aSize);
  try {
    TRef<IBSONObject> object = TBSON::BSONObjectFromBytes(bytes);
    if (object) {
      object->ToString();
      TBSON::BSONObjectToBytes(object);
      object->Clone();
    }
  } catch (const Exception&) {
  }
  // The same bytes are also parsed as an array, whatever the object parse did.
  try {
    TRef<IBSONArray> array = TBSON::BSONArrayFromBytes(bytes);
    if (array) {
      array->ToString();
      TBSON::BSONArrayToBytes(array);
    }
  } catch (const Exception&) {
  }
  // Always 0, because failed parses are caught above.
  return 0;
}
