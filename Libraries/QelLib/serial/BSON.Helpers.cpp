/*
 * Copies a JSON object or array into a BSON object or array one entry at a time, choosing the BSON
 * add call from each entry's JSON type. Nested objects and arrays recurse through the pair of
 * functions, filling a child document that the BSON add call creates.
 */
#include "Libraries/QelLib/serial/BSON.Helpers.h"

#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"

// Each pair is added under its own name, so two pairs with the same name fail at the second add if
// the target refuses duplicate names. A type that no case names adds nothing. Returns the target
// that was passed in.
TRef<IBSONObject> TBSON::JSONToBSONObject(const TRef<IJSONObject>& aJSONObject,
                                          const TRef<IBSONObject>& aBSONObject) {
  QEL_ASSERT(aJSONObject && aBSONObject, "TBSON.JSONToBSONObject: no source or target");
  const int32_t count = aJSONObject->Count();
  for (int32_t i = 0; i < count; ++i) {
    const TJSONPair* pair = aJSONObject->Pairs(i);
    const std::string& name = pair->Name();
    const TRef<IJSONValue>& value = pair->Value();
    switch (pair->JType()) {
    case jtNull:
      aBSONObject->AddNull(name);
      break;
    case jtInt:
      aBSONObject->AddInteger(name, value->GetAsInt());
      break;
    case jtInt64:
      aBSONObject->AddInt64(name, value->GetAsInt64());
      break;
    case jtDouble:
      aBSONObject->AddDouble(name, value->GetAsDouble());
      break;
    case jtBool:
      aBSONObject->AddBoolean(name, value->GetAsBool());
      break;
    case jtString:
      aBSONObject->AddString(name, value->GetAsString());
      break;
    case jtGUID:
      aBSONObject->AddGUID(name, value->GetAsGUID());
      break;
    case jtBinary:
      aBSONObject->AddBinary(name, value->GetAsBinary());
      break;
    case jtObject:
      // AddObject with nil creates, links and returns a new child document, and the recursion
      // fills that document in place.
      JSONToBSONObject(value->GetAsObject(), aBSONObject->AddObject(name, nullptr));
      break;
    case jtArray:
      JSONToBSONArray(value->GetAsArray(), aBSONObject->AddArray(name, nullptr));
      break;
    }
  }
  return aBSONObject;
}

// Works like JSONToBSONObject, but array items have no names and are read through TJSONValue
// conversions instead of the pair's getters.
TRef<IBSONArray> TBSON::JSONToBSONArray(const TRef<IJSONArray>& aJSONArray,
                                        const TRef<IBSONArray>& aBSONArray) {
  QEL_ASSERT(aJSONArray && aBSONArray, "TBSON.JSONToBSONArray: no source or target");
  const int32_t count = aJSONArray->Count();
  for (int32_t i = 0; i < count; ++i) {
    // Each item is taken by value and then cast to the C++ type that its JSON type names.
    const TJSONValue item = aJSONArray->Items(i);
    switch (item.GetType()) {
    case jtNull:
      aBSONArray->AddNull();
      break;
    case jtInt:
      aBSONArray->AddInteger(static_cast<int32_t>(item));
      break;
    case jtInt64:
      aBSONArray->AddInt64(static_cast<int64_t>(item));
      break;
    case jtDouble:
      aBSONArray->AddDouble(static_cast<double>(item));
      break;
    case jtBool:
      aBSONArray->AddBoolean(static_cast<bool>(item));
      break;
    case jtString:
      aBSONArray->AddString(static_cast<std::string>(item));
      break;
    case jtGUID:
      aBSONArray->AddGUID(static_cast<TGUID>(item));
      break;
    case jtBinary:
      aBSONArray->AddBinary(static_cast<TBytes>(item));
      break;
    case jtObject:
      JSONToBSONObject(static_cast<TRef<IJSONObject>>(item), aBSONArray->AddObject(nullptr));
      break;
    case jtArray:
      JSONToBSONArray(static_cast<TRef<IJSONArray>>(item), aBSONArray->AddArray(nullptr));
      break;
    }
  }
  return aBSONArray;
}
