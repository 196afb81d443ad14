/*
 * Serialises strings, string lists and Variants into a growable byte buffer and reads them back.
 * Scalars are stored in native byte order, and UTF-16 code units low byte first. WriteVariant
 * walks the value twice: VariantSizeOf computes the exact byte count, Reserve grows the buffer
 * once, and PutVariant fills it through an unchecked TCursor, so the two walks must agree byte for
 * byte, which the final assertion checks. On the reading side, TStrUnmarshal checks every length
 * and count against the bytes that remain before allocating, and it limits how deeply Variant
 * arrays may nest.
 */
#include "Libraries/QelLib/foundation/StrMarshals.h"

#include <cstring>
#include <limits>

#include "platform/rtl/Utf16.h"
#include "platform/text/CodePages.h"

namespace {

const char* const kEndOfData = "Error unmarshaling: end of data reached";
const char* const kMarshalInvalidType = "Variant marshaling error: invalid variant type";
const char* const kSizeInvalidType = "Variant marshal error: invalid variant type";
const char* const kMarshalArrayInvalidType = "Array Invalid variant type.";
const char* const kSizeArrayInvalidType = "Array marshaling error: invalid variant type.";
const char* const kUnmarshalInvalidType = "Variant unmarshaling error: Invalid variant type";
const char* const kUnmarshalArrayInvalidType = "Array unmarshal error: invalid element type.";
const char* const kUnmarshalArrayInvalidShape = "Array unmarshal error: invalid bounds or element size.";

// Arrays are tagged with the bare array flag followed by their element type. ANSI and Unicode
// strings share one string code, and the options decide their byte form.
constexpr uint16_t kArrayMarker = VT_ARRAY;
constexpr uint16_t kStringCode = VT_ANSISTRING;
// Element sizes of wide-string and Variant arrays in the stored header (the platform's pointer and
// VARIANT sizes); their elements are written one by one.
constexpr int32_t kBSTRElementSize = 4;
constexpr int32_t kVariantElementSize = 16;
// Arrays of Variants holding arrays deeper than this are refused when reading: every level costs
// native stack in reading, copying and freeing the value.
constexpr int kMaxArrayDepth = 64;

// Payload size of a scalar type, 0 for the types without a fixed payload.
int32_t FixedPayloadSize(TVarType aType) {
  // Booleans take 1 byte as scalars. In raw arrays they take 2 bytes, see RawElementSize.
  switch (aType) {
  case VT_BOOL:
  case VT_I1:
  case VT_UI1:
    return 1;
  case VT_I2:
  case VT_UI2:
    return 2;
  case VT_I4:
  case VT_R4:
  case VT_ERROR:
  case VT_UI4:
    return 4;
  case VT_R8:
  case VT_CY:
  case VT_DATE:
  case VT_I8:
    return 8;
  default:
    return 0;
  }
}

// Element types stored as raw element bytes.
bool IsRawElementType(TVarType aType) {
  // The ranges follow the numbering of the VT_ constants. These are the types whose array data is
  // copied as one block.
  return (aType >= VT_I2 && aType <= VT_DATE) || aType == VT_ERROR || aType == VT_BOOL ||
         (aType >= VT_I1 && aType <= VT_I8);
}

bool IsArrayElementType(TVarType aType) {
  return IsRawElementType(aType) || aType == VT_BSTR || aType == VT_VARIANT;
}

// Element size of raw array storage (Booleans are 16-bit there).
int32_t RawElementSize(TVarType aType) {
  return aType == VT_BOOL ? 2 : FixedPayloadSize(aType);
}

// Two bytes per UTF-16 code unit, e.g. "A" becomes 0x41 0x00, and a character outside the BMP
// takes 4 bytes.
std::string Utf16Bytes(std::string_view aText) {
  const std::u16string units = Utf8ToUtf16(aText);
  std::string bytes(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

// A byte count as the Int32 length field; longer texts cannot be stored.
int32_t LengthField(size_t aCount) {
  if (aCount > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EArgumentOutOfRangeException("Argument out of range");
  return static_cast<int32_t>(aCount);
}

// The stored bytes of a string under the options: ANSI bytes, or UTF-16 code units.
std::string StoredString(std::string_view aText, uint8_t anOptions) {
  // The size computation and the writer both use this, so they see the same byte count.
  return (anOptions & kStrMarshalAnsi) ? Utf8ToAnsi(aText) : Utf16Bytes(aText);
}

// Writes into memory reserved for exactly the computed size.
class TCursor {
public:
  // Does no bounds checking: writes stay in range only because the caller reserved exactly
  // VariantSizeOf bytes.
  explicit TCursor(uint8_t* aPos) : FPos(aPos) {}
  template <class T> void Put(T aValue) {
    std::memcpy(FPos, &aValue, sizeof aValue);
    FPos += sizeof aValue;
  }
  void PutBytes(const void* aBuffer, size_t aCount) {
    if (aCount) std::memcpy(FPos, aBuffer, aCount);
    FPos += aCount;
  }
  uint8_t* Pos() const { return FPos; }

private:
  uint8_t* FPos;
};

void PutString(TCursor& aCursor, std::string_view aText, uint8_t anOptions) {
  const std::string stored = StoredString(aText, anOptions);
  // The length field counts characters in their stored form: ANSI bytes, or UTF-16 units. So "AB"
  // as UTF-16 writes 2, then 4 bytes.
  const size_t length = (anOptions & kStrMarshalAnsi) ? stored.size() : stored.size() / 2;
  aCursor.Put(static_cast<int32_t>(length));
  aCursor.PutBytes(stored.data(), stored.size());
}

void PutBSTR(TCursor& aCursor, std::string_view aText) {
  const std::string bytes = Utf16Bytes(aText);
  // Unlike PutString, the length field here counts bytes, so "AB" writes 4, then 4 bytes.
  aCursor.Put(static_cast<int32_t>(bytes.size()));
  aCursor.PutBytes(bytes.data(), bytes.size());
}

void PutVariant(TCursor& aCursor, const TVariant& aValue, uint8_t anOptions);

void PutArray(TCursor& aCursor, const TVariant& aValue, uint8_t anOptions) {
  const TVarType elementType = aValue.ArrayElementType();
  if (!IsArrayElementType(elementType)) throw Exception(kMarshalArrayInvalidType);
  const std::vector<TVarArrayBound>& bounds = aValue.ArrayBounds();
  const int64_t count = aValue.ArrayElementCount();
  // Header order is element type (int16), dimension count, element size, then a low/high pair per
  // dimension. ReadArrayAt reads the fields in this same order.
  aCursor.Put(static_cast<int16_t>(elementType));
  aCursor.Put(static_cast<int32_t>(bounds.size()));
  aCursor.Put(elementType == VT_BSTR      ? kBSTRElementSize
              : elementType == VT_VARIANT ? kVariantElementSize
                                          : RawElementSize(elementType));
  for (const TVarArrayBound& bound : bounds) {
    aCursor.Put(bound.Low);
    aCursor.Put(bound.High);
  }
  if (elementType == VT_BSTR) {
    for (int64_t i = 0; i < count; ++i)
      PutBSTR(aCursor, aValue.GetElementAt(i).StringRef());
  } else if (elementType == VT_VARIANT) {
    for (int64_t i = 0; i < count; ++i)
      PutVariant(aCursor, aValue.GetElementAt(i), anOptions);
  } else {
    // Raw elements are copied straight from the array storage, count * element size bytes.
    aCursor.PutBytes(aValue.ArrayData(), static_cast<size_t>(count) * RawElementSize(elementType));
  }
}

void PutVariant(TCursor& aCursor, const TVariant& aValue, uint8_t anOptions) {
  if (aValue.IsArray()) {
    aCursor.Put(kArrayMarker);
    PutArray(aCursor, aValue, anOptions);
    return;
  }
  // The mask strips flag bits. Array values have already been handled above.
  const TVarType type = aValue.VarType() & VT_TYPEMASK;
  if (type == VT_ANSISTRING || type == VT_USTRING) {
    aCursor.Put(kStringCode);
    PutString(aCursor, aValue.StringRef(), anOptions);
    return;
  }
  aCursor.Put(static_cast<uint16_t>(type));
  switch (type) {
  case VT_EMPTY:
  case VT_NULL:
    break;
  case VT_I2:
    aCursor.Put(static_cast<int16_t>(aValue.AsInteger()));
    break;
  case VT_UI2:
    aCursor.Put(static_cast<uint16_t>(aValue.AsInteger()));
    break;
  case VT_I4:
    aCursor.Put(aValue.AsInteger());
    break;
  case VT_UI4:
    aCursor.Put(static_cast<uint32_t>(aValue.AsInt64()));
    break;
  case VT_ERROR:
    aCursor.Put(aValue.AsError());
    break;
  case VT_R4:
    aCursor.Put(static_cast<float>(aValue.AsDouble()));
    break;
  case VT_R8:
    aCursor.Put(aValue.AsDouble());
    break;
  case VT_CY:
    aCursor.Put(aValue.AsCurrencyScaled());
    break;
  case VT_DATE:
    aCursor.Put(aValue.AsDate());
    break;
  case VT_I8:
    aCursor.Put(aValue.AsInt64());
    break;
  case VT_BOOL:
    // Any true value is written as 0xFF; reading accepts any nonzero byte as true.
    aCursor.Put(static_cast<uint8_t>(aValue.AsBoolean() ? 0xFF : 0));
    break;
  case VT_I1:
    aCursor.Put(static_cast<int8_t>(aValue.AsInteger()));
    break;
  case VT_UI1:
    aCursor.Put(static_cast<uint8_t>(aValue.AsInteger()));
    break;
  case VT_BSTR:
    PutBSTR(aCursor, aValue.StringRef());
    break;
  default:
    throw Exception(kMarshalInvalidType);
  }
}

int64_t VariantSizeOf(const TVariant& aValue, uint8_t anOptions);

int64_t ArraySizeOf(const TVariant& aValue, uint8_t anOptions) {
  const TVarType elementType = aValue.ArrayElementType();
  if (!IsArrayElementType(elementType)) throw Exception(kSizeArrayInvalidType);
  const int64_t count = aValue.ArrayElementCount();
  // 2 for the marker, plus 10 for element type, dimension count and element size, plus 8 per
  // bound. For example, a 1-D array of three VT_I4 values takes 2 + 10 + 8 + 12 = 32.
  int64_t size = 2 + 10 + 8 * static_cast<int64_t>(aValue.ArrayDimCount());
  if (elementType == VT_BSTR) {
    for (int64_t i = 0; i < count; ++i)
      size += 4 + static_cast<int64_t>(Utf16Bytes(aValue.GetElementAt(i).StringRef()).size());
  } else if (elementType == VT_VARIANT) {
    for (int64_t i = 0; i < count; ++i)
      size += VariantSizeOf(aValue.GetElementAt(i), anOptions);
  } else {
    size += count * RawElementSize(elementType);
  }
  return size;
}

int64_t VariantSizeOf(const TVariant& aValue, uint8_t anOptions) {
  if (aValue.IsArray()) return ArraySizeOf(aValue, anOptions);
  const TVarType type = aValue.VarType() & VT_TYPEMASK;
  switch (type) {
  case VT_EMPTY:
  case VT_NULL:
    return 2;
  case VT_BSTR:
    // Type code, byte-count field, then the UTF-16 bytes.
    return 2 + 4 + static_cast<int64_t>(Utf16Bytes(aValue.StringRef()).size());
  case VT_ANSISTRING:
  case VT_USTRING:
    return 2 + 4 + static_cast<int64_t>(StoredString(aValue.StringRef(), anOptions).size());
  default: {
    const int32_t size = FixedPayloadSize(type);
    // A type with no fixed payload that reaches here cannot be marshalled, so sizing rejects it
    // before any byte is written.
    if (size == 0) throw Exception(kSizeInvalidType);
    return 2 + size;
  }
  }
}

} // namespace

// ---- TStrMarshal ----

uint8_t* TStrMarshal::Reserve(int32_t aCount) {
  // Guards against Pos + aCount passing the int32 range.
  if (aCount < 0 || Pos < 0 || aCount > std::numeric_limits<int32_t>::max() - Pos)
    throw EArgumentOutOfRangeException("Argument out of range");
  const size_t end = static_cast<size_t>(Pos) + static_cast<size_t>(aCount);
  // The buffer grows only as needed and never shrinks; writing with Pos before the end overwrites
  // the bytes already there.
  if (Data.size() < end) Data.resize(end);
  uint8_t* result = Data.data() + Pos;
  Pos += aCount;
  return result;
}

void TStrMarshal::WriteBytes(const void* aBuffer, int32_t aCount) {
  uint8_t* target = Reserve(aCount);
  if (aCount > 0) std::memcpy(target, aBuffer, static_cast<size_t>(aCount));
}

void TStrMarshal::WriteInt16(int16_t aValue) {
  WriteBytes(&aValue, sizeof aValue);
}

void TStrMarshal::WriteInt32(int32_t aValue) {
  WriteBytes(&aValue, sizeof aValue);
}

void TStrMarshal::WriteString(std::string_view aText) {
  const std::string stored = StoredString(aText, Options);
  const size_t length = (Options & kStrMarshalAnsi) ? stored.size() : stored.size() / 2;
  // Mirrors PutString, with both fields checked against the int32 range.
  WriteInt32(LengthField(length));
  WriteBytes(stored.data(), LengthField(stored.size()));
}

void TStrMarshal::WriteStrings(const std::vector<std::string>& anArray) {
  WriteInt32(LengthField(anArray.size()));
  for (const std::string& text : anArray)
    WriteString(text);
}

void TStrMarshal::WriteBSTR(std::string_view aText) {
  const std::string bytes = Utf16Bytes(aText);
  WriteInt32(LengthField(bytes.size()));
  WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

int64_t TStrMarshal::VariantSize(const TVariant& aValue) const {
  return VariantSizeOf(aValue, Options);
}

void TStrMarshal::WriteVariant(const TVariant& aValue) {
  const int64_t size = VariantSize(aValue);
  // Both the size and the cursor work through one int32 reservation, so larger values are refused
  // here.
  if (size > std::numeric_limits<int32_t>::max()) throw EArgumentOutOfRangeException("Argument out of range");
  // Reserving once before writing means Data is not resized during PutVariant, so the cursor's raw
  // pointer stays valid.
  TCursor cursor(Reserve(static_cast<int32_t>(size)));
  uint8_t* const end = cursor.Pos() + size;
  PutVariant(cursor, aValue, Options);
  QEL_ASSERT(cursor.Pos() == end, "Variant marshaling: size and bytes written differ");
}

// ---- TStrUnmarshal ----

size_t TStrUnmarshal::Remaining() const {
  // A Pos outside the buffer counts as no bytes left, so every read then fails.
  if (Pos < 0 || static_cast<size_t>(Pos) > Data.size()) return 0;
  return Data.size() - static_cast<size_t>(Pos);
}

const uint8_t* TStrUnmarshal::TryBytes(int32_t aCount) {
  // A negative or too-large count returns null and leaves Pos unchanged.
  if (aCount < 0 || static_cast<size_t>(aCount) > Remaining()) return nullptr;
  const uint8_t* result = Data.data() + Pos;
  Pos += aCount;
  return result;
}

const uint8_t* TStrUnmarshal::NeedBytes(int32_t aCount) {
  const uint8_t* result = TryBytes(aCount);
  if (!result) throw Exception(kEndOfData);
  return result;
}

void TStrUnmarshal::ReadBytes(void* aBuffer, int32_t aCount) {
  const uint8_t* source = NeedBytes(aCount);
  if (aCount > 0) std::memcpy(aBuffer, source, static_cast<size_t>(aCount));
}

int16_t TStrUnmarshal::ReadInt16() {
  int16_t value;
  ReadBytes(&value, sizeof value);
  return value;
}

int32_t TStrUnmarshal::ReadInt32() {
  int32_t value;
  ReadBytes(&value, sizeof value);
  return value;
}

std::string TStrUnmarshal::ReadString() {
  const int32_t length = ReadInt32();
  // A negative ANSI length fails inside NeedBytes.
  if (Options & kStrMarshalAnsi) {
    const uint8_t* bytes = NeedBytes(length);
    return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  }
  // The length counts UTF-16 units and is bounded before doubling, so 2 * length cannot overflow;
  // for example, length 3 reads 6 bytes.
  if (length < 0 || length > std::numeric_limits<int32_t>::max() / 2) throw Exception(kEndOfData);
  const uint8_t* bytes = NeedBytes(2 * length);
  std::u16string units(static_cast<size_t>(length), u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return Utf16ToUtf8(units);
}

std::vector<std::string> TStrUnmarshal::ReadStrings() {
  const int32_t count = ReadInt32();
  // Every string takes at least its length field: a larger count cannot be satisfied.
  if (count < 0 || static_cast<size_t>(count) > Remaining() / 4) throw Exception(kEndOfData);
  std::vector<std::string> texts;
  // The count has already been bounded, so a corrupt count cannot reserve a huge vector, e.g. 10
  // bytes left allows at most 2 strings.
  texts.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    texts.push_back(ReadString());
  return texts;
}

std::string TStrUnmarshal::ReadBSTR() {
  // The length counts bytes, unlike ReadString. Negative values fail in NeedBytes.
  const int32_t length = ReadInt32();
  if (length == 0) return std::string();
  const uint8_t* bytes = NeedBytes(length);
  std::u16string units(static_cast<size_t>(length) / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  // A dangling odd byte cannot be a character of the text.
  if (length % 2) units.push_back(u'\uFFFD');
  return Utf16ToUtf8(units);
}

void TStrUnmarshal::ReadVariant(TVariant& aValue) {
  // Top-level reads start at depth 0; only nested array markers add to it.
  aValue.Clear();
  ReadVariantAt(aValue, 0);
}

void TStrUnmarshal::ReadArray(TVariant& aValue) {
  aValue.Clear();
  ReadArrayAt(aValue, 0);
}

void TStrUnmarshal::ReadVariantAt(TVariant& aValue, int aDepth) {
  const auto type = static_cast<uint16_t>(ReadInt16());
  // The argument only fixes the field's type. Exactly sizeof that type is read into it.
  auto read = [this](auto aField) {
    ReadBytes(&aField, sizeof aField);
    return aField;
  };
  switch (type) {
  case VT_EMPTY:
    aValue = TVariant();
    break;
  case VT_NULL:
    aValue = TVariant::Null();
    break;
  case VT_I2:
    aValue = read(int16_t());
    break;
  case VT_I4:
    aValue = read(int32_t());
    break;
  case VT_R4:
    aValue = read(float());
    break;
  case VT_R8:
    aValue = read(double());
    break;
  case VT_CY:
    aValue = TVariant::CurrencyScaled(read(int64_t()));
    break;
  case VT_DATE:
    aValue = TVariant::Date(read(double()));
    break;
  case VT_BSTR:
    aValue = TVariant(ReadBSTR(), VT_BSTR);
    break;
  case VT_ERROR:
    aValue = TVariant::Error(read(int32_t()));
    break;
  case VT_BOOL:
    aValue = read(uint8_t()) != 0;
    break;
  case VT_I1:
    aValue = read(int8_t());
    break;
  case VT_UI1:
    aValue = read(uint8_t());
    break;
  case VT_UI2:
    aValue = read(uint16_t());
    break;
  case VT_UI4:
    aValue = read(uint32_t());
    break;
  case VT_I8:
    aValue = read(int64_t());
    break;
  case kStringCode:
    // Strings come back as VT_USTRING, whether they were written from an ANSI string or a Unicode
    // one.
    aValue = TVariant(ReadString(), VT_USTRING);
    break;
  case kArrayMarker:
    // Each array nested in a Variant adds one level, which ReadArrayAt checks against
    // kMaxArrayDepth.
    ReadArrayAt(aValue, aDepth + 1);
    break;
  default:
    throw Exception(kUnmarshalInvalidType);
  }
}

void TStrUnmarshal::ReadArrayAt(TVariant& aValue, int aDepth) {
  if (aDepth > kMaxArrayDepth) throw Exception(kUnmarshalArrayInvalidShape);
  const auto elementType = static_cast<TVarType>(static_cast<uint16_t>(ReadInt16()));
  const int32_t dimCount = ReadInt32();
  const int32_t elementSize = ReadInt32();
  if (!IsArrayElementType(elementType)) throw Exception(kUnmarshalArrayInvalidType);
  const bool raw = IsRawElementType(elementType);
  // The stored element size is checked only for raw types. For wide strings and Variants it is
  // read and ignored.
  if (dimCount < 1 || (raw && elementSize != RawElementSize(elementType)))
    throw Exception(kUnmarshalArrayInvalidShape);
  const size_t remaining = Remaining();
  // Each bound takes 8 bytes, so the dimension count is checked against what remains before the
  // bounds vector is allocated.
  if (static_cast<size_t>(dimCount) > remaining / 8) throw Exception(kEndOfData);

  std::vector<TVarArrayBound> bounds(static_cast<size_t>(dimCount));
  bool anyEmpty = false;
  for (TVarArrayBound& bound : bounds) {
    bound.Low = ReadInt32();
    bound.High = ReadInt32();
    // Negative bound counts are rejected. An empty dimension makes the whole array empty.
    if (bound.Count() < 0) throw Exception(kUnmarshalArrayInvalidShape);
    anyEmpty = anyEmpty || bound.Count() == 0;
  }
  // The elements must fit into what remains before the array is made: raw elements take their size,
  // wide strings at least their length field, Variants at least their type code.
  const int64_t minElementBytes = raw ? elementSize : elementType == VT_BSTR ? 4 : 2;
  const int64_t maxCount = static_cast<int64_t>(Remaining()) / minElementBytes;
  int64_t count = anyEmpty ? 0 : 1;
  for (size_t i = 0; count > 0 && i < bounds.size(); ++i) {
    count *= bounds[i].Count();
    // The product is checked after every factor, which keeps it small enough not to overflow. For
    // example, with 100 bytes left and 4-byte elements, maxCount is 25, so 5 x 6 bounds are
    // refused.
    if (count > maxCount) throw Exception(kEndOfData);
  }

  TVariant array = TVariant::CreateArray(bounds, elementType);
  if (raw) {
    const int32_t byteCount = static_cast<int32_t>(count * elementSize);
    if (byteCount > 0) std::memcpy(array.ArrayData(), NeedBytes(byteCount), static_cast<size_t>(byteCount));
  } else if (elementType == VT_BSTR) {
    for (int64_t i = 0; i < count; ++i)
      array.PutElementAt(i, TVariant(ReadBSTR(), VT_BSTR));
  } else {
    // One element variable is reused across iterations, and each ReadVariantAt call overwrites it.
    TVariant element;
    for (int64_t i = 0; i < count; ++i) {
      ReadVariantAt(element, aDepth);
      array.PutElementAt(i, element);
    }
  }
  // aValue is assigned only once the whole array has been read; a throw leaves it as it was.
  aValue = std::move(array);
}
