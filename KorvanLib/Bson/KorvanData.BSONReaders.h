#pragma once
// Reading of BSON documents shared by the serializers of the host data. The Need readers raise
// EKorvanBsonError naming the key when it is missing or holds a value of another kind; the At readers
// take a key that a document may leave out: an absent key reads as the null value of its kind (0, 0.0,
// "", False, the empty GUID), a value of another kind raises the document model's conversion error as it
// is. No reader wraps what a nested read or a conversion raises.

#include <cstdint>
#include <string>

#include "KorvanLib/Bson/KorvanData.HelperBSONSerializers.h"

namespace BsonRead {

// BSON element kinds.
constexpr uint8_t kDouble = 1;
constexpr uint8_t kString = 2;
constexpr uint8_t kDocument = 3;
constexpr uint8_t kArray = 4;
constexpr uint8_t kBinary = 5;
constexpr uint8_t kInt32 = 16;
constexpr uint8_t kInt64 = 18;

[[noreturn]] void Fail(const std::string& aKey, const std::string& aWhat);
TRef<IBSONValue> Need(const TRef<IBSONObject>& aDoc, const std::string& aKey, uint8_t aType, const char* aTypeName);
int32_t NeedInt(const TRef<IBSONObject>& aDoc, const std::string& aKey);
int32_t NeedIntIn(const TRef<IBSONObject>& aDoc, const std::string& aKey, int32_t aMin, int32_t aMax);
std::string NeedString(const TRef<IBSONObject>& aDoc, const std::string& aKey);
TRef<IBSONObject> NeedObject(const TRef<IBSONObject>& aDoc, const std::string& aKey);
TRef<IBSONArray> NeedArray(const TRef<IBSONObject>& aDoc, const std::string& aKey);

int32_t IntAt(const TRef<IBSONObject>& aDoc, const std::string& aKey);
// A value outside aMin..aMax raises (it would not fit the field it is read into).
int32_t IntInAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, int32_t aMin, int32_t aMax);
// An int32 is accepted where a double is read.
double DoubleAt(const TRef<IBSONObject>& aDoc, const std::string& aKey);
std::string StringAt(const TRef<IBSONObject>& aDoc, const std::string& aKey);
bool BoolAt(const TRef<IBSONObject>& aDoc, const std::string& aKey);
// A binary value of at least 16 bytes.
TGUID GuidAt(const TRef<IBSONObject>& aDoc, const std::string& aKey);

// An enumeration text read under aKey (absent: the empty text).
template <typename F>
auto EnumAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, F aFromString) {
  return aFromString(StringAt(aDoc, aKey));
}

} // namespace BsonRead
