/*
 * Holds a list of slots and reads and writes its compact byte form. Each slot is null, a Variant
 * wrapped in TVariantValue, or a nested TValueList. Per-slot cleanup, emptiness checks and deep
 * copies go through three stateless strategy singletons, which TValueType::FromValue picks from
 * the slot's dynamic type, so Assign and Cleanup never branch on the kind themselves. The byte
 * form is a declared count followed by entries, each opened by a compact code, and closed by an
 * end code. An entry is an empty slot, a Variant type code with its payload, a nested list or an
 * index jump. Typed getters turn missing slots into zero values, while a slot of the other kind
 * raises.
 */
#include "KorvanLib/Serial/ValueLists.h"

#include <algorithm>
#include <cstring>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Utf16.h"

namespace {

// Entry codes of the byte form besides the Variant type codes.
constexpr int32_t kEmptyCode = 0;
constexpr int32_t kStringCode = 8;
constexpr int32_t kEndCode = 32;
// The code is followed by a compact index at which the next entry is placed. SaveToStream never
// writes this code; only LoadFromStream accepts it.
constexpr int32_t kIndexCode = 33;
constexpr int32_t kListCode = 34;

// Shared, stateless singletons that FromValue returns by reference for every list.
TValueType gValueType;
TVariantValueType gVariantValueType;
TListValueType gListValueType;

// Values from 0 to 127 take one byte. Values from 128 to 0x7EFF take two bytes: 0x80 or'd with the
// high byte, then the low byte. For example, 300 = 0x12C is written as 0x81 0x2C. The ceiling
// 0x7EFF keeps that first byte at 0xFE or below, so it never looks like the 0xFF marker. Every
// other value, including every negative one, takes the marker plus four bytes.
void WriteCompact(TStream& aStream, int32_t aValue) {
  if (aValue >= 0 && aValue <= 127) {
    TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(aValue));
  } else if (aValue >= 128 && aValue <= 0x7EFF) {
    TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(0x80 | (aValue >> 8)));
    TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(aValue & 0xFF));
  } else {
    TStreamEx::WriteUInt8(aStream, 0xFF);
    TStreamEx::WriteInt32(aStream, aValue);
  }
}

// Any two-byte form decodes, whichever size the writer would have chosen. For example, 0x81 0x2C
// gives (0x01 << 8) | 0x2C = 300, and 0x80 0x05 gives 5. Only the five-byte form can yield a
// negative value.
int32_t ReadCompact(TStream& aStream) {
  const uint8_t b = TStreamEx::ReadUInt8(aStream);
  if (b <= 127) return b;
  if (b == 0xFF) return TStreamEx::ReadInt32(aStream);
  return ((b & 0x7F) << 8) | TStreamEx::ReadUInt8(aStream);
}

// Writes the value's bytes in memory order, with no conversion, unlike the TStreamEx writers used
// for codes.
template <class T> void WriteRaw(TStream& aStream, T aValue) { aStream.WriteBuffer(&aValue, sizeof aValue); }

template <class T> T ReadRaw(TStream& aStream) {
  T value;
  aStream.ReadBuffer(&value, sizeof value);
  return value;
}

// Checks a count of items of anItemSize bytes against what the stream still holds.
int32_t CheckedCount(TStream& aStream, int32_t aCount, int64_t anItemSize) {
  // The product is formed in 64 bits, so a count near INT32_MAX times a 2-byte item cannot
  // overflow. A negative count is passed on as -1 rather than being scaled. The check runs before
  // the caller sizes its buffer.
  TStreamEx::CheckRemaining(aStream, aCount < 0 ? -1 : static_cast<int64_t>(aCount) * anItemSize);
  return aCount;
}

// All checks come before the first write. A type that is not accepted raises before its code is
// written, so no partial entry reaches the stream.
void WriteVariant(TStream& aStream, const TVariant& aValue) {
  const TVarType type = aValue.VarType();
  if (TVariant::IsStringType(type)) {
    // The length written is the number of UTF-16 code units, not characters, so a character
    // outside the basic plane counts twice.
    const std::u16string units = Utf8ToUtf16(aValue.StringRef());
    // The cap keeps both the unit count and its byte length (count × 2) within int32.
    if (units.size() > static_cast<size_t>(INT32_MAX / 2)) throw EWriteError("Stream write error: text too long");
    WriteCompact(aStream, kStringCode);
    WriteCompact(aStream, static_cast<int32_t>(units.size()));
    for (char16_t unit : units)
      WriteRaw<uint16_t>(aStream, unit);
    return;
  }
  // A byte array with more than one dimension falls through to the switch below and raises there,
  // because VT_BYTEARRAY is not in that list.
  if (type == VT_BYTEARRAY && aValue.ArrayDimCount() == 1) {
    const int64_t count = aValue.ArrayElementCount();
    WriteCompact(aStream, VT_BYTEARRAY);
    WriteCompact(aStream, static_cast<int32_t>(count));
    aStream.WriteBuffer(aValue.ArrayData(), count);
    return;
  }
  switch (type) {
  case VT_NULL:
  case VT_I2:
  case VT_I4:
  case VT_R4:
  case VT_R8:
  case VT_CY:
  case VT_DATE:
  case VT_BOOL:
  case VT_I1:
  case VT_UI1:
  case VT_UI2:
  case VT_UI4:
  case VT_I8:
    break;
  default:
    throw Exception("Unsupported variant type for writing.");
  }
  // The Variant type number is itself the entry code. The reader tests the end, index, list and
  // empty codes before the Variant codes, so a type whose number equalled one of them would be
  // read as that code instead.
  WriteCompact(aStream, type);
  switch (type) {
  case VT_I2: WriteRaw<int16_t>(aStream, static_cast<int16_t>(aValue.AsInteger())); break;
  case VT_I4: WriteRaw<int32_t>(aStream, aValue.AsInteger()); break;
  case VT_R4: WriteRaw<float>(aStream, static_cast<float>(aValue.AsDouble())); break;
  case VT_R8: WriteRaw<double>(aStream, aValue.AsDouble()); break;
  // Currency goes out as the scaled 64-bit integer, not as a double, and the reader rebuilds it
  // with TVariant::CurrencyScaled, so it round-trips without rounding.
  case VT_CY: WriteRaw<int64_t>(aStream, aValue.AsCurrencyScaled()); break;
  case VT_DATE: WriteRaw<double>(aStream, aValue.AsDate()); break;
  // The reader takes any nonzero word as true, so 1 and 0xFFFF both load as true.
  case VT_BOOL: WriteRaw<uint16_t>(aStream, aValue.AsBoolean() ? 0xFFFF : 0); break;
  case VT_I1: WriteRaw<int8_t>(aStream, static_cast<int8_t>(aValue.AsInteger())); break;
  case VT_UI1: WriteRaw<uint8_t>(aStream, static_cast<uint8_t>(aValue.AsInteger())); break;
  case VT_UI2: WriteRaw<uint16_t>(aStream, static_cast<uint16_t>(aValue.AsInteger())); break;
  // Goes through AsInt64 because unsigned values above INT32_MAX do not fit the int32 of
  // AsInteger.
  case VT_UI4: WriteRaw<uint32_t>(aStream, static_cast<uint32_t>(aValue.AsInt64())); break;
  case VT_I8: WriteRaw<int64_t>(aStream, aValue.AsInt64()); break;
  default: break; // VT_NULL has no payload
  }
}

// The Variant of an entry code, or False for a code that is not a Variant type of the byte form.
bool TryReadVariant(TStream& aStream, int32_t aCode, TVariant& aValue) {
  switch (aCode) {
  case VT_NULL: aValue = TVariant::Null(); return true;
  case VT_I2: aValue = ReadRaw<int16_t>(aStream); return true;
  case VT_I4: aValue = ReadRaw<int32_t>(aStream); return true;
  case VT_R4: aValue = ReadRaw<float>(aStream); return true;
  case VT_R8: aValue = ReadRaw<double>(aStream); return true;
  case VT_CY: aValue = TVariant::CurrencyScaled(ReadRaw<int64_t>(aStream)); return true;
  case VT_DATE: aValue = TVariant::Date(ReadRaw<double>(aStream)); return true;
  case VT_BOOL: aValue = ReadRaw<uint16_t>(aStream) != 0; return true;
  case VT_I1: aValue = ReadRaw<int8_t>(aStream); return true;
  case VT_UI1: aValue = ReadRaw<uint8_t>(aStream); return true;
  case VT_UI2: aValue = ReadRaw<uint16_t>(aStream); return true;
  case VT_UI4: aValue = ReadRaw<uint32_t>(aStream); return true;
  case VT_I8: aValue = ReadRaw<int64_t>(aStream); return true;
  case kStringCode: {
    // The length is checked against what the stream still holds before the string buffer is sized.
    const int32_t length = CheckedCount(aStream, ReadCompact(aStream), 2);
    std::u16string units(static_cast<size_t>(length), u'\0');
    for (char16_t& unit : units)
      unit = ReadRaw<uint16_t>(aStream);
    // Every string is rebuilt as a UTF-8 VT_USTRING Variant, so a value saved from a different
    // string type comes back as VT_USTRING.
    aValue = TVariant(Utf16ToUtf8(units), VT_USTRING);
    return true;
  }
  case VT_BYTEARRAY: {
    const int32_t count = CheckedCount(aStream, ReadCompact(aStream), 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    aStream.ReadBuffer(bytes.data(), count);
    aValue = TVariant::ByteArray(bytes.data(), bytes.size());
    return true;
  }
  default: return false;
  }
}

} // namespace

// ---- strategies ----

void TValueType::Cleanup(TObject*) {}

// The base strategy serves null slots: there is nothing to clean, the slot always counts as empty,
// and it copies as null.
bool TValueType::IsEmpty(TObject*) { return true; }

TRef<TRefObject> TValueType::Copy(TObject*) { return nullptr; }

// Any non-null object that is not a TVariantValue is treated as a list and later static_cast to
// TValueList, so slots must hold only these two kinds.
TValueType& TValueType::FromValue(TObject* anItem) {
  if (!anItem) return gValueType;
  if (dynamic_cast<TVariantValue*>(anItem)) return gVariantValueType;
  return gListValueType;
}

// A slot whose Variant is empty counts as empty even though the wrapper object still exists.
bool TVariantValueType::IsEmpty(TObject* anItem) { return static_cast<TVariantValue*>(anItem)->Value.IsEmpty(); }

TRef<TRefObject> TVariantValueType::Copy(TObject* anItem) {
  return MakeRef<TVariantValue>(static_cast<TVariantValue*>(anItem)->Value);
}

// Nested lists are cleaned recursively first, so a list that holds only empty slots shrinks to
// count 0 and is then judged empty.
void TListValueType::Cleanup(TObject* anItem) { static_cast<TValueList*>(anItem)->Cleanup(); }

bool TListValueType::IsEmpty(TObject* anItem) { return static_cast<TValueList*>(anItem)->Count() == 0; }

// A deep copy: Assign copies each nested slot through its own strategy.
TRef<TRefObject> TListValueType::Copy(TObject* anItem) {
  TRef<TValueList> copy = MakeRef<TValueList>();
  copy->Assign(static_cast<TValueList*>(anItem));
  return copy;
}

// ---- TValueList ----

void TValueList::Clear() { FItems.Clear(); }

void TValueList::Assign(const TValueList* anOther) {
  if (anOther == this) return; // clearing first would lose the slots being copied
  Clear();
  // A null source just leaves the list emptied.
  if (!anOther) return;
  FItems.SetCapacity(anOther->Count());
  for (int32_t i = 0; i < anOther->Count(); ++i) {
    TObject* item = anOther->Item(i);
    TRef<TRefObject> copy = TValueType::FromValue(item).Copy(item);
    FItems.Add(copy.Get());
  }
}

// The loop runs backwards, so trailing empty slots are deleted one after another, while an empty
// slot followed by a value is set to null to keep later indices. For example, [list with only
// empty slots, 5, empty Variant]: index 2 is last and is deleted, index 1 stays, and index 0
// cleans to count 0 and is nulled, leaving [null, 5]. Trailing nulls are deleted too.
void TValueList::Cleanup() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TObject* item = Item(i);
    TValueType& type = TValueType::FromValue(item);
    type.Cleanup(item);
    if (!type.IsEmpty(item)) continue;
    if (i == Count() - 1)
      FItems.Delete(i);
    else
      FItems.SetItems(i, nullptr);
  }
}

// True only for an in-range, non-null slot whose content is not empty, so a nested list with no
// items counts as no value.
bool TValueList::HasValue(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) return false;
  TObject* item = Item(anIndex);
  return item && !TValueType::FromValue(item).IsEmpty(item);
}

// An index out of range or a null slot gives an empty Variant; a list slot raises.
TVariant TValueList::GetVariant(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) return TVariant();
  TObject* item = Item(anIndex);
  if (!item) return TVariant();
  if (auto* value = dynamic_cast<TVariantValue*>(item)) return value->Value;
  throw Exception(Format("Attempt to get variant at index [%d], while value is list (TValueList.GetVariant).", {anIndex}));
}

// The default replaces an empty result whatever its cause: out of range, a null slot or a stored
// empty Variant.
TVariant TValueList::GetVariant(int32_t anIndex, const TVariant& aDefault) const {
  TVariant value = GetVariant(anIndex);
  return value.IsEmpty() ? aDefault : value;
}

// A missing slot gives false. Any other Variant goes through AsBoolean, so its conversion error
// can propagate, as with the other typed getters.
bool TValueList::GetBoolean(int32_t anIndex) const {
  const TVariant value = GetVariant(anIndex);
  return value.IsEmpty() ? false : value.AsBoolean();
}

int32_t TValueList::GetInteger(int32_t anIndex) const {
  const TVariant value = GetVariant(anIndex);
  return value.IsEmpty() ? 0 : value.AsInteger();
}

int64_t TValueList::GetInt64(int32_t anIndex) const {
  const TVariant value = GetVariant(anIndex);
  return value.IsEmpty() ? 0 : value.AsInt64();
}

std::string TValueList::GetString(int32_t anIndex) const {
  const TVariant value = GetVariant(anIndex);
  return value.IsEmpty() ? std::string() : value.AsString();
}

// Only a byte-array Variant is accepted; a Variant of any other type raises.
std::vector<uint8_t> TValueList::GetBytes(int32_t anIndex) const {
  const TVariant value = GetVariant(anIndex);
  if (value.IsEmpty()) return {};
  if (value.VarType() != VT_BYTEARRAY)
    throw Exception(Format("Внутренняя ошибка: ожидается двоичный блок в позиции [%d] (TValueList.GetBytes).", {anIndex}));
  const uint8_t* data = value.ArrayData();
  return std::vector<uint8_t>(data, data + value.ArrayElementCount());
}

TValueList* TValueList::GetList(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) return nullptr;
  TObject* item = Item(anIndex);
  if (!item) return nullptr;
  if (auto* list = dynamic_cast<TValueList*>(item)) return list;
  throw Exception(Format("Attempt to get list at index [%d], while value is variant (TValueList.GetList).", {anIndex}));
}

// Unlike GetList, returns null for a Variant slot instead of raising.
TValueList* TValueList::TryGetList(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) return nullptr;
  return dynamic_cast<TValueList*>(Item(anIndex));
}

// Only grows the list and never shrinks it; an index already in range changes nothing.
void TValueList::Grow(int32_t anIndex) {
  if (anIndex >= Count()) FItems.SetCount(anIndex + 1);
}

// A Variant in that slot is dropped and replaced by a new, empty list.
TValueList* TValueList::EnsureList(int32_t anIndex) {
  Grow(anIndex);
  if (auto* list = dynamic_cast<TValueList*>(Item(anIndex))) return list;
  TRef<TValueList> list = MakeRef<TValueList>();
  FItems.SetItems(anIndex, list.Get());
  return list.Get();
}

// An empty Variant clears the slot instead of being stored, and does nothing at an index out of
// range. An existing wrapper is updated in place, while a list slot is replaced.
void TValueList::SetVariant(int32_t anIndex, const TVariant& aValue) {
  if (aValue.IsEmpty()) {
    SetEmpty(anIndex);
    return;
  }
  Grow(anIndex);
  if (auto* value = dynamic_cast<TVariantValue*>(Item(anIndex))) {
    value->Value = aValue;
    return;
  }
  TRef<TVariantValue> value = MakeRef<TVariantValue>(aValue);
  FItems.SetItems(anIndex, value.Get());
}

// A value equal to aDefault leaves the slot empty. Since GetBoolean reads an empty slot as false,
// with aDefault true the reader has to map empty back to true itself.
void TValueList::SetBoolean(int32_t anIndex, bool aValue, bool aDefault) {
  if (aValue == aDefault)
    SetEmpty(anIndex);
  else
    SetVariant(anIndex, TVariant(aValue));
}

void TValueList::SetBytes(int32_t anIndex, const std::vector<uint8_t>& aBytes) {
  SetVariant(anIndex, TVariant::ByteArray(aBytes.data(), aBytes.size()));
}

// An index out of range is ignored, and the list is never shortened.
void TValueList::SetEmpty(int32_t anIndex) {
  if (anIndex >= 0 && anIndex < Count()) FItems.SetItems(anIndex, nullptr);
}

// Count() is written as the declared count, so null slots, trailing ones included, each take an
// empty code. A nested list writes the list code followed by its own count, entries and end code.
// For example, [5 as I4, null] gives count 2, the VT_I4 code, four payload bytes, 0, then 32.
void TValueList::SaveToStream(TStream& aStream) const {
  WriteCompact(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    TObject* item = Item(i);
    if (!item) {
      WriteCompact(aStream, kEmptyCode);
    } else if (auto* value = dynamic_cast<TVariantValue*>(item)) {
      WriteVariant(aStream, value->Value);
    } else {
      WriteCompact(aStream, kListCode);
      static_cast<TValueList*>(item)->SaveToStream(aStream);
    }
  }
  WriteCompact(aStream, kEndCode);
}

void TValueList::LoadFromStream(TStream& aStream) { LoadFromStream(aStream, 0); }

// The depth cap bounds recursion through nested lists. The list is cleared first, and slots read
// before a failure stay in place. The declared count only reserves capacity; the real count comes
// from the entries read before the end code.
void TValueList::LoadFromStream(TStream& aStream, int aDepth) {
  Clear();
  if (aDepth > kMaxLoadDepth) throw EReadError("Value list nesting too deep");
  const int32_t declared = ReadCompact(aStream);
  // Every slot the writer makes takes at least one byte, so only as much room is reserved.
  const bool declaredFits = declared >= 0 && declared <= aStream.Remaining();
  if (declaredFits) FItems.SetCapacity(declared);
  // The slot that the next entry fills; it is advanced after each entry and reset by an index
  // jump.
  int32_t index = 0;
  for (;;) {
    const int32_t code = ReadCompact(aStream);
    if (code == kEndCode) return;
    if (code == kIndexCode) {
      index = ReadCompact(aStream);
      // The writer never jumps. A jump may pass the declared count; as every slot of the written form
      // takes a byte, one beyond both the declared slots and what the bytes left can fill is refused
      // rather than allocated.
      const int64_t limit = std::max<int64_t>(declaredFits ? declared : 0, Count() + aStream.Remaining());
      // For example, with 3 declared, Count() at 1 and 10 bytes left, the limit is max(3, 1 + 10)
      // = 11, so an index of 11 or a negative index raises.
      if (index < 0 || index >= limit) throw EReadError(Format("Invalid value list index [%d].", {index}));
      continue;
    }
    // Grow fills any gap, and an entry at a jumped-back index overwrites whatever was in that
    // slot.
    Grow(index);
    if (code == kListCode) {
      TRef<TValueList> list = MakeRef<TValueList>();
      FItems.SetItems(index, list.Get());
      // The nested list is put in its slot before it is read, so a failure inside it leaves a
      // partly read list there.
      list->LoadFromStream(aStream, aDepth + 1);
    } else if (code == kEmptyCode) {
      FItems.SetItems(index, nullptr);
    } else {
      TVariant value;
      if (!TryReadVariant(aStream, code, value))
        throw Exception(Format("Unsupported variant type [%d] readed.", {code}));
      TRef<TVariantValue> item = MakeRef<TVariantValue>(value);
      FItems.SetItems(index, item.Get());
    }
    ++index;
  }
}

// Catches any exception, the depth limit included, and empties the list, so a failed load leaves
// no partly read slots.
bool TValueList::TryLoadFromStream(TStream& aStream) {
  try {
    LoadFromStream(aStream);
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}

// An empty list gives no bytes at all rather than a count of 0 and an end code. LoadFromBytes
// reads no bytes as an empty list, so the pair round-trips.
std::vector<uint8_t> TValueList::SaveToBytes() const {
  if (Count() == 0) return {};
  TMemoryStream stream;
  SaveToStream(stream);
  return stream.Bytes();
}

// Cleared before the early return, so empty input also empties the list.
void TValueList::LoadFromBytes(const std::vector<uint8_t>& aBytes) {
  Clear();
  if (aBytes.empty()) return;
  TMemoryStream stream(aBytes);
  LoadFromStream(stream);
}
