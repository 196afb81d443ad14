/*
 * Encodes and decodes Base64, converts byte ranges to text, moves bytes to and from streams, and
 * carries byte arrays in Variants. TBytesStream reads and writes through FBytes, which points at
 * either its own array or a caller's. OwnBytes switches it to a private copy when a write would
 * grow a shared array or touch a read-only one, and whenever SetSize is called. NeedByteArray
 * guards the Variant helpers, which raise for any value other than a one-dimensional byte array.
 */
#include "Libraries/QelLib/foundation/BytesUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/text/CodePages.h"

namespace {

// Indexed by 6-bit values 0..63; Base64Value is its inverse.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The character's index in the alphabet; any other character counts as 0.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

} // namespace

std::string Base64Encode(const void* aBuffer, size_t aCount, int aLineLength) {
  const auto* p = static_cast<const uint8_t*>(aBuffer);
  std::string text;
  text.reserve((aCount + 2) / 3 * 4);
  for (size_t i = 0; i < aCount; i += 3) {
    // Three bytes make a 24-bit group, split into four 6-bit indexes; a missing byte is 0 and its
    // character becomes '='. Example: the bytes 0x4D 0x61 give 0x4D6100 and the text TWE=.
    uint32_t group = uint32_t(p[i]) << 16;
    if (i + 1 < aCount) group |= uint32_t(p[i + 1]) << 8;
    if (i + 2 < aCount) group |= p[i + 2];
    text.push_back(kAlphabet[group >> 18 & 63]);
    text.push_back(kAlphabet[group >> 12 & 63]);
    text.push_back(i + 1 < aCount ? kAlphabet[group >> 6 & 63] : '=');
    text.push_back(i + 2 < aCount ? kAlphabet[group & 63] : '=');
  }
  if (aLineLength <= 0 || text.size() <= static_cast<size_t>(aLineLength)) return text;
  std::string lines;
  // Example: 10 characters with aLineLength 4 give abcd, efgh and ij joined by CR LF; each break
  // adds 2 characters.
  lines.reserve(text.size() + text.size() / static_cast<size_t>(aLineLength) * 2);
  for (size_t i = 0; i < text.size(); i += static_cast<size_t>(aLineLength)) {
    if (i) lines += "\r\n";
    lines.append(text, i, static_cast<size_t>(aLineLength));
  }
  return lines;
}

std::string BytesToBase64(const TBytes& aBytes, int aLineLength) {
  return aBytes.empty() ? std::string() : Base64Encode(aBytes.data(), aBytes.size(), aLineLength);
}

TBytes Base64Decode(std::string_view aText) {
  std::string chars;
  chars.reserve(aText.size());
  for (char c : aText)
    if (static_cast<unsigned char>(c) > 32) chars.push_back(c);
  const size_t length = chars.size();
  if (length < 4) return TBytes();
  // Example: 8 characters ending in == give 6 - 2 = 4 bytes; 6 unpadded characters give 6 - 2 = 4
  // bytes.
  size_t count = (length + 3) / 4 * 3;
  if (chars[length - 2] == '=')
    count -= 2;
  else if (chars[length - 1] == '=')
    count -= 1;
  else if (length % 4 > 1)
    // unpadded text: only the bytes its characters carry, not zeros for the missing padding
    count -= 4 - length % 4;
  TBytes bytes(count, 0);
  size_t written = 0;
  for (size_t i = 0; i < length && written < count; i += 4) {
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k)
      group = group << 6 | static_cast<uint32_t>(i + k < length ? Base64Value(chars[i + k]) : 0);
    // Bytes are taken from the high end of the 24-bit group; the written < count test keeps a
    // short last group from adding zeros.
    const size_t groupBytes = i + 2 < length && chars[i + 2] == '=' ? 1 : i + 3 < length && chars[i + 3] == '=' ? 2 : 3;
    for (size_t k = 0; k < groupBytes && written < count; ++k)
      bytes[written++] = static_cast<uint8_t>(group >> (16 - 8 * k));
  }
  return bytes;
}

bool TryBase64Decode(std::string_view aText, TBytes& aBytes) {
  try {
    aBytes = Base64Decode(aText);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::string BytesToStrRange(const TBytes& aBytes, int64_t aStart, int64_t aCount) {
  const int64_t size = static_cast<int64_t>(aBytes.size());
  if (aStart < 0 || aStart >= size || aCount <= 0) return std::string();
  // Example: 10 bytes with aStart 8 and aCount 5 read only the 2 bytes at 8 and 9.
  int64_t count = std::min(aCount, size - aStart);
  return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(aBytes.data()) + aStart, static_cast<size_t>(count)));
}

std::string BytesToStr(const TBytes& aBytes) {
  return BytesToStrRange(aBytes, 0, static_cast<int64_t>(aBytes.size()));
}

bool BytesEqual(const TBytes& aBytes1, const TBytes& aBytes2) { return aBytes1 == aBytes2; }

TBytes ReadBytesFromStream(TStream& aStream, int64_t aCount) {
  if (aCount <= 0) return TBytes();
  // Never allocate more than the stream can deliver: a corrupt count must not exhaust memory.
  if (aCount > aStream.Remaining()) throw EReadError("Stream read error");
  TBytes bytes(static_cast<size_t>(aCount));
  aStream.ReadBuffer(bytes.data(), aCount);
  return bytes;
}

void WriteBytesToStream(TStream& aStream, const TBytes& aBytes) {
  if (!aBytes.empty()) aStream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}

// ---- TBytesStream ----

TBytes& TBytesStream::OwnBytes() {
  // Copying once makes every later write private, and the copy is always writable.
  if (FBytes != &FOwnBytes) {
    FOwnBytes = *FBytes;
    FBytes = &FOwnBytes;
    FReadOnly = false;
  }
  return FOwnBytes;
}

TBytes TBytesStream::TakeBytes() {
  // An own array is moved out; a shared one is copied, so the caller's array stays as it was.
  TBytes bytes = FBytes == &FOwnBytes ? std::move(FOwnBytes) : *FBytes;
  Clear();
  return bytes;
}

void TBytesStream::Clear() {
  // Releases the memory and drops any sharing, so later writes go to a fresh own array.
  FOwnBytes.clear();
  FOwnBytes.shrink_to_fit();
  FBytes = &FOwnBytes;
  FReadOnly = false;
  FPosition = 0;
}

int64_t TBytesStream::Read(void* aBuffer, int64_t aCount) {
  const int64_t size = Size();
  // At or past the end nothing is read and 0 is returned.
  if (aCount <= 0 || FPosition >= size) return 0;
  int64_t n = std::min(aCount, size - FPosition);
  std::memcpy(aBuffer, FBytes->data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TBytesStream::Write(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return aCount;
  const int64_t end = FPosition + aCount;
  // A shared writable array is changed in place only when the write ends within its length.
  TBytes& bytes = end > Size() || FReadOnly ? OwnBytes() : *FBytes;
  // Growing extends the array to end; any bytes between the old end and FPosition become 0.
  if (end > static_cast<int64_t>(bytes.size())) bytes.resize(static_cast<size_t>(end));
  std::memcpy(bytes.data() + FPosition, aBuffer, static_cast<size_t>(aCount));
  FPosition = end;
  return aCount;
}

int64_t TBytesStream::Seek(int64_t anOffset, TSeekOrigin anOrigin) {
  int64_t position;
  // From the end a positive offset counts back.
  switch (anOrigin) {
  case soBeginning: position = anOffset; break;
  case soCurrent: position = FPosition + anOffset; break;
  case soEnd: position = Size() - anOffset; break;
  default: position = FPosition; break;
  }
  // Example: at position 3, soCurrent with -5 gives 0; any result past the size stops at the size.
  FPosition = std::clamp<int64_t>(position, 0, Size());
  return FPosition;
}

// Always makes an own copy, even when shrinking; a negative size gives an empty array.
void TBytesStream::SetSize(int64_t aSize) { OwnBytes().resize(static_cast<size_t>(std::max<int64_t>(aSize, 0))); }

// ---- Variants ----

namespace {

// The one-dimensional byte array a Variant holds; raises for anything else.
const TVariant& NeedByteArray(const TVariant& aValue) {
  if (!aValue.IsByteArray())
    throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)",
                                       {TVariant::TypeName(aValue.VarType()), TVariant::TypeName(VT_BYTEARRAY)}));
  return aValue;
}

} // namespace

std::string VarBytesToBase64(const TVariant& aValue) {
  // Checked before NeedByteArray, since Null and Empty are not byte arrays.
  if (aValue.IsEmptyOrNull()) return "{{null}}";
  const TVariant& array = NeedByteArray(aValue);
  return Base64Encode(array.ArrayData(), static_cast<size_t>(array.ArrayElementCount()), 0);
}

TVariant BytesToVarArray(const TBytes& aBytes) { return TVariant::ByteArray(aBytes.data(), aBytes.size()); }

TBytes VarArrayToBytes(const TVariant& aValue) {
  // Only Null is let through here; Empty reaches NeedByteArray and raises.
  if (aValue.IsNull()) return TBytes();
  const TVariant& array = NeedByteArray(aValue);
  const uint8_t* data = array.ArrayData();
  return TBytes(data, data + array.ArrayElementCount());
}

bool VarEqualsEx(const TVariant& aValue1, const TVariant& aValue2) {
  if (aValue1.IsNull()) return aValue2.IsNull();
  if (aValue1.IsEmpty()) return aValue2.IsEmpty();
  if (aValue1.IsByteArray() && aValue2.IsByteArray()) {
    int64_t count = aValue1.ArrayElementCount();
    // The memcmp is skipped for empty arrays.
    return aValue1.ArrayHighBound(1) == aValue2.ArrayHighBound(1) && count == aValue2.ArrayElementCount() &&
           (count == 0 || std::memcmp(aValue1.ArrayData(), aValue2.ArrayData(), static_cast<size_t>(count)) == 0);
  }
  // From here on the first value is neither Null nor Empty, so a Null or Empty second value is
  // unequal.
  if (aValue2.IsEmptyOrNull()) return false;
  if (aValue1.IsString() && aValue2.IsString()) return aValue1.StringRef() == aValue2.StringRef();
  if (aValue1.IsArray() != aValue2.IsArray()) return false;
  return VarSameValue(aValue1, aValue2);
}
