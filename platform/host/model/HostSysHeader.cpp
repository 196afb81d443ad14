#include "platform/host/model/HostSysHeader.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/ole/Guid.h"
#include "platform/ole/LocalIds.h"

namespace {

// Nested documents deeper than this are refused rather than walked.
constexpr int MaxDepth = 100;

[[noreturn]] void NotBase64() { throw EKorvanHostError("Данные системного объекта не являются текстом Base64"); }

[[noreturn]] void Malformed(const std::string& aWhat) {
  throw EKorvanHostError("Данные системного объекта не являются документом BSON: " + aWhat);
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64; blanks and line breaks are skipped, the final padding may be left out.
std::vector<uint8_t> DecodeBase64(std::string_view aText) {
  std::vector<uint8_t> bytes;
  bytes.reserve(aText.size() / 4 * 3);
  uint32_t group = 0;
  int count = 0;   // characters of the current group
  int padding = 0; // '=' seen; only more padding and blanks may follow
  for (char c : aText) {
    if (c == ' ' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding completes a group of two or three characters.
      if (count + padding < 2 || count + padding >= 4) NotBase64();
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding > 0) NotBase64();
    group = group << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<uint8_t>(group >> 16));
      bytes.push_back(static_cast<uint8_t>(group >> 8));
      bytes.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  if (count == 1) NotBase64();
  if (padding > 0 && count + padding != 4) NotBase64();
  if (count == 2) bytes.push_back(static_cast<uint8_t>(group >> 4));
  if (count == 3) {
    bytes.push_back(static_cast<uint8_t>(group >> 10));
    bytes.push_back(static_cast<uint8_t>(group >> 2));
  }
  return bytes;
}

// A walk over the bytes of one document that checks every length against the bytes it lies in.
class TBsonWalk {
public:
  TBsonWalk(const std::vector<uint8_t>& aBytes, THostSysHeader& aHeader) : FBytes(aBytes), FHeader(aHeader) {}

  void Run() {
    size_t end = Document(0, FBytes.size(), 0, true);
    if (end != FBytes.size()) Malformed("за документом следуют байты");
  }

private:
  int32_t Int32At(size_t aPos, size_t anEnd) const {
    if (anEnd - aPos < 4) Malformed("длина выходит за конец данных");
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | FBytes[aPos + static_cast<size_t>(i)];
    return static_cast<int32_t>(value);
  }

  // The position behind a zero-terminated text that starts at aPos.
  size_t CString(size_t aPos, size_t anEnd) const {
    const void* zero = std::memchr(FBytes.data() + aPos, 0, anEnd - aPos);
    if (!zero) Malformed("у имени нет конца");
    return static_cast<size_t>(static_cast<const uint8_t*>(zero) - FBytes.data()) + 1;
  }

  // A string value at aPos (its length, then the text and a zero byte); its text in aText.
  size_t String(size_t aPos, size_t anEnd, std::string* aText) const {
    const int32_t length = Int32At(aPos, anEnd);
    if (length < 1 || static_cast<size_t>(length) > anEnd - aPos - 4) Malformed("строка выходит за конец данных");
    const size_t text = aPos + 4;
    const size_t end = text + static_cast<size_t>(length);
    if (FBytes[end - 1] != 0) Malformed("у строки нет конца");
    if (aText) aText->assign(reinterpret_cast<const char*>(FBytes.data() + text), static_cast<size_t>(length) - 1);
    return end;
  }

  // A document at aPos within [aPos, anEnd); the position behind it. The top document gives the header.
  size_t Document(size_t aPos, size_t anEnd, int aDepth, bool aTop) {
    if (aDepth > MaxDepth) Malformed("документы вложены слишком глубоко");
    const int32_t length = Int32At(aPos, anEnd);
    if (length < 5 || static_cast<size_t>(length) > anEnd - aPos) Malformed("длина документа не сходится");
    const size_t end = aPos + static_cast<size_t>(length);
    if (FBytes[end - 1] != 0) Malformed("у документа нет конца");
    size_t pos = aPos + 4;
    while (pos < end - 1) {
      const uint8_t type = FBytes[pos];
      const size_t nameStart = pos + 1;
      pos = CString(nameStart, end - 1);
      const std::string_view name(reinterpret_cast<const char*>(FBytes.data() + nameStart), pos - nameStart - 1);
      if (aTop && name == "OwnerID" && type == 0x12) {
        // a packed id: the id space in bits 32 to 47, the number in bits 0 to 31
        const size_t next = Fixed(pos, end - 1, 8);
        uint64_t value = 0;
        for (size_t i = next; i-- > pos;) value = value << 8 | FBytes[i];
        FHeader.OwnerId = LocalIdText((value & 0xFFFF00000000ULL) | (value & 0xFFFFFFFFULL));
        pos = next;
        continue;
      }
      std::string* text = aTop ? HeaderKey(name, type) : nullptr;
      pos = Value(type, pos, end - 1, aDepth, text);
    }
    if (pos != end - 1) Malformed("элемент выходит за пределы своего документа");
    return end;
  }

  // Where the value of a header key goes; raises when the key holds something else than a string.
  std::string* HeaderKey(std::string_view aName, uint8_t aType) {
    std::optional<std::string>* key = aName == "Name"       ? &FHeader.Name
                                      : aName == "Guid"     ? &FHeader.Guid
                                      : aName == "Identity" ? &FHeader.Identity
                                      : aName == "OwnerID"  ? &FHeader.OwnerId
                                                            : nullptr;
    if (!key) return nullptr;
    if (aType != 0x02)
      throw EKorvanHostError(Format("Ключ \"%s\" данных системного объекта не является строкой", {std::string(aName)}));
    key->emplace();
    return &**key;
  }

  size_t Fixed(size_t aPos, size_t anEnd, size_t aSize) const {
    if (anEnd - aPos < aSize) Malformed("значение выходит за конец данных");
    return aPos + aSize;
  }

  size_t Value(uint8_t aType, size_t aPos, size_t anEnd, int aDepth, std::string* aText) {
    switch (aType) {
    case 0x01: // double
    case 0x09: // date and time
    case 0x11: // time stamp
    case 0x12: // int64
      return Fixed(aPos, anEnd, 8);
    case 0x02: // string
    case 0x0D: // code
    case 0x0E: // symbol
      return String(aPos, anEnd, aText);
    case 0x03: // document
    case 0x04: // array
      return Document(aPos, anEnd, aDepth + 1, false);
    case 0x05: { // binary: length, subtype, bytes
      const int32_t length = Int32At(aPos, anEnd);
      if (length < 0 || anEnd - aPos - 4 < 1 + static_cast<size_t>(length)) Malformed("двоичное значение выходит за конец данных");
      return aPos + 5 + static_cast<size_t>(length);
    }
    case 0x06: // undefined
    case 0x0A: // null
    case 0x7F: // max key
    case 0xFF: // min key
      return aPos;
    case 0x07: return Fixed(aPos, anEnd, 12); // object id
    case 0x08:                                // Boolean
      if (aPos >= anEnd || FBytes[aPos] > 1) Malformed("логическое значение не равно ни 0, ни 1");
      return aPos + 1;
    case 0x0B: return CString(CString(aPos, anEnd), anEnd); // pattern and options
    case 0x0C: return Fixed(String(aPos, anEnd, nullptr), anEnd, 12); // pointer: name and object id
    case 0x0F: { // code with scope: total length, code, scope document
      const int32_t length = Int32At(aPos, anEnd);
      if (length < 14 || static_cast<size_t>(length) > anEnd - aPos) Malformed("код с областью видимости выходит за конец данных");
      const size_t end = aPos + static_cast<size_t>(length);
      if (Document(String(aPos + 4, end, nullptr), end, aDepth + 1, false) != end)
        Malformed("у кода с областью видимости неверная длина");
      return end;
    }
    case 0x10: return Fixed(aPos, anEnd, 4);  // int32
    case 0x13: return Fixed(aPos, anEnd, 16); // decimal128
    default: Malformed(Format("неизвестный тип значения %d", {static_cast<int>(aType)}));
    }
  }

  const std::vector<uint8_t>& FBytes;
  THostSysHeader& FHeader;
};

} // namespace

THostSysHeader ReadHostSysHeader(std::string_view aText) {
  THostSysHeader header;
  const std::vector<uint8_t> bytes = DecodeBase64(aText);
  if (bytes.empty()) return header;
  TBsonWalk(bytes, header).Run();
  if (header.Guid && !header.Guid->empty()) {
    TGUID guid;
    if (!TryStringToGUID(*header.Guid, guid))
      throw EKorvanHostError(Format("Ключ \"Guid\" данных системного объекта не является GUID: \"%s\"", {*header.Guid}));
    header.Guid = guid == TGUID{} ? std::string() : GUIDToString(guid);
  }
  return header;
}
