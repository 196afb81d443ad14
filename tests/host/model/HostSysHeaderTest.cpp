/*
 * Tests ReadHostSysHeader, which takes the Base64 text of a BSON document and fills a
 * THostSysHeader from its top-level Name, Guid, Identity and OwnerID keys. The small helpers build
 * the BSON bytes by hand (little-endian length, element type byte, NUL-ended names and strings,
 * length-prefixed documents) so that a test can just as easily build malformed documents. The
 * first test checks what is taken and what is read over. The second checks that each kind of
 * damage is refused with a message naming it, and that nesting depth is bounded.
 */
#include "platform/host/model/HostSysHeader.h"

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "tests/host/HostFixture.h"

namespace {

// Bytes of BSON elements and documents, written by hand so that malformed ones can be made too.
std::string Int32(int32_t aValue) {
  std::string bytes(4, '\0');
  // Little-endian, through uint32_t so a negative value gives its two's-complement bytes; 7
  // becomes 07 00 00 00.
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(aValue) >> (8 * i)) & 0xFF);
  return bytes;
}
// The type byte and the name of an element.
std::string El(char aType, const std::string& aKey) { return aType + aKey + '\0'; }
std::string Str(const std::string& aKey, const std::string& aValue) {
  // The BSON string length counts the closing NUL: "ab" is written with length 3.
  return El('\x02', aKey) + Int32(static_cast<int32_t>(aValue.size() + 1)) + aValue + '\0';
}
// The document length counts its own four bytes and the closing NUL, so an empty body gives a
// document of length 5.
std::string Doc(const std::string& aBody) { return Int32(static_cast<int32_t>(aBody.size() + 5)) + aBody + '\0'; }
std::string Text(const std::string& aBytes) { return Base64Encode(aBytes.data(), aBytes.size()); }

TEST(HostSysHeader, TakesItsTopLevelKeys) {
  const std::string guid = "{0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9}";
  // The nested document holds a Name and a Guid that is not a GUID; neither is read or refused,
  // because only top-level keys are taken.
  const std::string inner = Doc(Str("Name", "Вложенный") + Str("Guid", "не GUID"));
  // The embedded document (type 3) and the int32 "N" (type 0x10) are stepped over. The lower-case
  // GUID comes back upper-cased.
  THostSysHeader header = ReadHostSysHeader(
      Text(Doc(Str("ID", "000100000001") + Str("Name", "Граница") + El('\x03', "Sub") + inner + Str("Guid", guid) +
               El('\x10', "N") + Int32(7) + Str("Identity", "STYLE-1"))));
  EXPECT_EQ(header.Name, "Граница");
  EXPECT_EQ(header.Guid, "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(header.Identity, "STYLE-1");
  // With no OwnerID key, OwnerId stays unset.
  EXPECT_FALSE(header.OwnerId);

  // The owner as written, or a packed id (the id space in bits 32 to 47) as its local id text.
  EXPECT_EQ(ReadHostSysHeader(Text(Doc(Str("OwnerID", "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}12")))).OwnerId,
            "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}12");
  // An int64 (type 0x12) written as low word 5 and high word 0x70000002: bits 32 to 47 hold
  // 0x0002, so the text is space "0002" followed by local id "00000005".
  EXPECT_EQ(ReadHostSysHeader(Text(Doc(El('\x12', "OwnerID") + Int32(5) + Int32(0x70000002)))).OwnerId,
            "000200000005");

  // Keys left out stay unknown; the all-zero GUID is no GUID; line breaks, blanks and missing padding
  // are read over.
  header = ReadHostSysHeader(Text(Doc(Str("Guid", "{00000000-0000-0000-0000-000000000000}"))));
  EXPECT_FALSE(header.Name);
  EXPECT_EQ(header.Guid, "");
  EXPECT_FALSE(header.Identity);
  std::string text = Text(Doc(Str("Name", "Участки")));
  while (!text.empty() && text.back() == '=') text.pop_back();
  text.insert(8, "\r\n ");
  EXPECT_EQ(ReadHostSysHeader(text).Name, "Участки");
  // Empty or blank-only text is no error and yields a header with nothing set.
  for (const char* none : {"", " \r\n"}) {
    header = ReadHostSysHeader(none);
    EXPECT_FALSE(header.Name || header.Guid || header.Identity) << none;
  }
}

TEST(HostSysHeader, MalformedTextsAreRefusedNamingTheFault) {
  const std::string doc = Doc(Str("Name", "Граница"));
  struct TCase {
    std::string Text;
    const char* Part;
  };
  // Each case pairs damaged input with part of the expected message. For example, Int32(6) + 0x0A
  // + NUL has a length that matches its six bytes, but after the null-type byte only the
  // terminator remains, so the element name has no end.
  const TCase cases[] = {
      {"not base64!", "не являются текстом Base64"},
      {"QUJD=", "не являются текстом Base64"},
      {"QU=JD", "не являются текстом Base64"},
      {"QUJDR", "не являются текстом Base64"},
      {"AAAA", "длина выходит за конец данных"},
      {Text(doc + "x"), "за документом следуют байты"},
      {Text(doc.substr(0, doc.size() - 1)), "длина документа не сходится"},
      {Text(Int32(6) + '\x0A' + '\0'), "у имени нет конца"},
      {Text(Doc(El('\x02', "Name") + Int32(100) + "x")), "строка выходит за конец данных"},
      {Text(Doc(El('\x02', "Name") + Int32(2) + "xy")), "у строки нет конца"},
      {Text(Doc(El('\x08', "B") + '\x02')), "не равно ни 0, ни 1"},
      {Text(Doc(El('\x05', "B") + Int32(50) + '\0')), "двоичное значение выходит за конец данных"},
      {Text(Doc(El('\x20', "X"))), "неизвестный тип значения 32"},
      {Text(Doc(El('\x10', "Name") + Int32(1))), "Ключ \"Name\" данных системного объекта не является строкой"},
      {Text(Doc(Str("Guid", "{0A1B2C3D}"))), "Ключ \"Guid\" данных системного объекта не является GUID"},
      {Text(Doc(El('\x01', "OwnerID") + Int32(0) + Int32(0))), "Ключ \"OwnerID\" данных системного объекта не является строкой"},
      {Text(Doc(El('\x12', "OwnerID") + Int32(5))), "значение выходит за конец данных"},
  };
  for (const TCase& c : cases) EXPECT_HOST_ERROR(ReadHostSysHeader(c.Text), c.Part);
  // Nesting is bounded, so a crafted document cannot exhaust the stack.
  std::string nested = Doc("");
  // 150 levels of embedded documents exceed the reader's depth bound, so the read fails instead of
  // recursing without limit.
  for (int i = 0; i < 150; ++i) nested = Doc(El('\x03', "d") + nested);
  EXPECT_HOST_ERROR(ReadHostSysHeader(Text(nested)), "вложены слишком глубоко");
}

} // namespace
