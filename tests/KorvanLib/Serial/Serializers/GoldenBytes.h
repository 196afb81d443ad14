#pragma once
// Little-endian bytes assembled by hand for the serializer tests, independent of the stream helpers
// under test.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class TGoldenBytes {
public:
  TGoldenBytes& U8(uint8_t v) {
    FBytes.push_back(v);
    return *this;
  }
  TGoldenBytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  TGoldenBytes& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  TGoldenBytes& I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return U8(u & 0xFF).U8((u >> 8) & 0xFF).U8((u >> 16) & 0xFF).U8(u >> 24);
  }
  TGoldenBytes& F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  TGoldenBytes& Zeros(int aCount) {
    for (int i = 0; i < aCount; ++i) U8(0);
    return *this;
  }
  // Bytes as they stand (code page bytes, XML text).
  TGoldenBytes& Raw(std::string_view aBytes) {
    for (char c : aBytes) U8(static_cast<uint8_t>(c));
    return *this;
  }
  // A short string of fewer than 254 bytes: its length byte, then the bytes.
  TGoldenBytes& Str(std::string_view aBytes) { return U8(static_cast<uint8_t>(aBytes.size())).Raw(aBytes); }
  // A short string field of aCapacity characters: length byte, the bytes, zeros to the end.
  TGoldenBytes& Field(std::string_view aBytes, int aCapacity) {
    return Str(aBytes).Zeros(aCapacity - static_cast<int>(aBytes.size()));
  }
  TGoldenBytes& Append(const TGoldenBytes& anOther) {
    FBytes.insert(FBytes.end(), anOther.FBytes.begin(), anOther.FBytes.end());
    return *this;
  }
  size_t Size() const { return FBytes.size(); }
  const std::vector<uint8_t>& Get() const { return FBytes; }

private:
  std::vector<uint8_t> FBytes;
};
