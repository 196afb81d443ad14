#pragma once
// Geometry blobs as other programs write them into a GeoPackage: any envelope, either byte order, any
// number of dimensions.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

// Bytes of a geometry blob as other programs write them, in either byte order.
class TForeignBlob {
public:
  explicit TForeignBlob(bool aLittle = true) : FLittle(aLittle) {}
  // The header: envelope kind 0 (none) to 4 (XYZM), its numbers, and further flags.
  TForeignBlob& Header(unsigned aKind, std::initializer_list<double> anEnvelope, unsigned aFlags = 0) {
    FBytes += "GP";
    FBytes += '\0';
    FBytes += static_cast<char>((FLittle ? 1 : 0) | aKind << 1 | aFlags);
    Word(4326);
    for (double v : anEnvelope)
      Number(v);
    return *this;
  }
  // A geometry's byte order and type.
  TForeignBlob& Type(uint32_t aType) {
    FBytes += FLittle ? '\x01' : '\x00';
    return Word(aType);
  }
  TForeignBlob& Word(uint32_t aValue) {
    for (int i = 0; i < 4; ++i)
      FBytes += static_cast<char>(aValue >> (FLittle ? 8 * i : 24 - 8 * i));
    return *this;
  }
  TForeignBlob& Number(double aValue) {
    uint64_t bits;
    std::memcpy(&bits, &aValue, sizeof bits);
    for (int i = 0; i < 8; ++i)
      FBytes += static_cast<char>(bits >> (FLittle ? 8 * i : 56 - 8 * i));
    return *this;
  }
  // A count and points of aDims coordinates each; the third and fourth are 7 and 9.
  TForeignBlob& Points(std::initializer_list<std::pair<double, double>> aPoints, int aDims = 2) {
    Word(static_cast<uint32_t>(aPoints.size()));
    for (auto [x, y] : aPoints) {
      Number(x).Number(y);
      for (int d = 2; d < aDims; ++d)
        Number(d == 2 ? 7 : 9);
    }
    return *this;
  }
  TForeignBlob& Raw(const std::string& aBytes) {
    FBytes += aBytes;
    return *this;
  }
  const std::string& Bytes() const { return FBytes; }

private:
  bool FLittle;
  std::string FBytes;
};

// The bytes as the hexadecimal text of an SQL blob literal, without X'...'.
inline std::string HexText(const std::string& aBytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : aBytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}
