#pragma once
// Byte arrays: Base64 text, comparison, stream transfer, a stream over a byte array, and byte arrays
// carried in Variants.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/Variant.h"
#include "platform/rtl/Classes.h"

using TBytes = std::vector<uint8_t>;

// Standard RFC 4648 Base64 with '=' padding; with aLineLength of 1 or more a CR LF follows every full
// aLineLength characters except at the very end.
std::string Base64Encode(const void* aBuffer, size_t aCount, int aLineLength = 0);
// Empty text for an empty array, else Base64Encode of the whole array.
std::string BytesToBase64(const TBytes& aBytes, int aLineLength = 0);
// Decodes Base64 text leniently and never raises on its content: characters with codes up to 32 are
// ignored, fewer than 4 remaining characters give an empty array. The byte count comes from the length
// and the final '=' signs (unpadded text gives exactly the bytes its characters carry); groups of 4
// characters decode in turn, a group with '=' third giving 1 byte and with '=' fourth 2; a character
// outside the alphabet, and a missing one of a last group, counts as 0.
TBytes Base64Decode(std::string_view aText);
// Base64Decode; False (and aBytes unchanged) only when memory runs out.
bool TryBase64Decode(std::string_view aText, TBytes& aBytes);

// aCount bytes from aStart (cut to the end of the array) read as ANSI (code page 1251) text.
std::string BytesToStrRange(const TBytes& aBytes, int64_t aStart, int64_t aCount);
std::string BytesToStr(const TBytes& aBytes);
bool BytesEqual(const TBytes& aBytes1, const TBytes& aBytes2);

// Exactly aCount bytes from the stream (the stream's read error when it is short); 0 gives none.
TBytes ReadBytesFromStream(TStream& aStream, int64_t aCount);
void WriteBytesToStream(TStream& aStream, const TBytes& aBytes);

// Stream over a byte array that holds exactly the bytes written (no spare capacity). Positions are
// clamped to [0, size] by Seek.
class TBytesStream : public TStream {
public:
  TBytesStream() = default;
  // Shares the caller's array without copying it: a write that stays within its length changes the
  // caller's array as well; a write that needs a longer array, SetSize and Clear first make the
  // stream's own copy. The array must outlive the sharing.
  explicit TBytesStream(TBytes& aBytes) : FBytes(&aBytes) {}
  // Shares an array the caller may not change: read in place, copied before the first write.
  explicit TBytesStream(const TBytes& aBytes) : FBytes(const_cast<TBytes*>(&aBytes)), FReadOnly(true) {}
  // Takes over an array nobody else holds.
  explicit TBytesStream(TBytes&& aBytes) : FOwnBytes(std::move(aBytes)) {}
  TBytesStream(const TBytesStream&) = delete;
  TBytesStream& operator=(const TBytesStream&) = delete;

  const TBytes& Bytes() const { return *FBytes; }
  // Hands the content over (a copy of a shared array) and leaves the stream empty.
  TBytes TakeBytes();
  void Clear();

  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // From the end the offset is added to the size (a negative offset counts back from the end).
  int64_t Seek(int64_t anOffset, TSeekOrigin anOrigin) override;
  int64_t Size() override { return static_cast<int64_t>(FBytes->size()); }
  // New bytes are 0; the position is not changed.
  void SetSize(int64_t aSize) override;

private:
  // Stops sharing: the content becomes the stream's own copy.
  TBytes& OwnBytes();

  TBytes FOwnBytes;
  TBytes* FBytes = &FOwnBytes; // the content: the stream's own array or the caller's
  bool FReadOnly = false;      // the caller's array may not be written
  int64_t FPosition = 0;
};

// "{{null}}" for Null or Empty, else the bytes of a one-dimensional byte array as Base64 (one line).
std::string VarBytesToBase64(const TVariant& aValue);
// A VT_ARRAY | VT_UI1 Variant with bounds [0, length - 1] holding a copy of the bytes.
TVariant BytesToVarArray(const TBytes& aBytes);
// The elements of a one-dimensional byte array, whatever its low bound; empty for Null or an array
// without elements. Any other value (Empty too) raises EVariantTypeCastError.
TBytes VarArrayToBytes(const TVariant& aValue);
// Variant equality for value lists and drop-downs: Null and Empty equal only themselves; byte arrays by
// high bound, length and content; an ANSI and a wide string by text; an array against a non-array is
// unequal; otherwise VarSameValue.
bool VarEqualsEx(const TVariant& aValue1, const TVariant& aValue2);
