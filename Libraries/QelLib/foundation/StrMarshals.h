#pragma once
// Strings, string arrays, wide strings and Variants (arrays included) packed into one little-endian byte
// array (TStrMarshal) and read back (TStrUnmarshal); stored semantic values use this form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "platform/ole/Variant.h"

// Bit of Options: strings are stored as ANSI text (code page 1251); clear means UTF-16.
constexpr uint8_t kStrMarshalAnsi = 1;

// Writer: Data grows as values are written; Pos counts the bytes written.
struct TStrMarshal {
  TBytes Data;
  int32_t Pos = 0;
  uint8_t Options = 0;

  // Room for aCount more bytes (Data grows to exactly Pos + aCount when shorter); advances Pos and
  // returns the address of the reserved bytes, valid until the next reservation.
  uint8_t* Reserve(int32_t aCount);
  void WriteBytes(const void* aBuffer, int32_t aCount);
  void WriteInt16(int16_t aValue);
  void WriteInt32(int32_t aValue);
  // Int32 byte length and ANSI bytes, or Int32 length in UTF-16 code units and the units.
  void WriteString(std::string_view aText);
  void WriteStrings(const std::vector<std::string>& anArray);
  // Int32 byte length, then the UTF-16 bytes.
  void WriteBSTR(std::string_view aText);
  // Sizes the value first, so a value that cannot be written raises before any byte is reserved.
  void WriteVariant(const TVariant& aValue);
  // The exact byte count WriteVariant produces for aValue.
  int64_t VariantSize(const TVariant& aValue) const;
};

// Reader over Data from Pos; a read past the end raises "Error unmarshaling: end of data reached".
struct TStrUnmarshal {
  TBytes Data;
  int32_t Pos = 0;
  uint8_t Options = 0;

  TStrUnmarshal() = default;
  explicit TStrUnmarshal(TBytes aData, uint8_t anOptions = 0) : Data(std::move(aData)), Options(anOptions) {}

  // The address of the next aCount bytes with Pos advanced, or nil (nothing advanced) when fewer remain.
  const uint8_t* TryBytes(int32_t aCount);
  const uint8_t* NeedBytes(int32_t aCount);
  void ReadBytes(void* aBuffer, int32_t aCount);
  int16_t ReadInt16();
  int32_t ReadInt32();
  std::string ReadString();
  std::vector<std::string> ReadStrings();
  // Empty text for the byte length 0 (a nil wide string).
  std::string ReadBSTR();
  // Strings come back as VT_USTRING whatever kind of string was written.
  void ReadVariant(TVariant& aValue);
  // The array block that follows the array marker.
  void ReadArray(TVariant& aValue);

private:
  // Bytes after Pos (none when Pos lies outside Data).
  size_t Remaining() const;
  void ReadVariantAt(TVariant& aValue, int aDepth);
  void ReadArrayAt(TVariant& aValue, int aDepth);
};
