#include <gtest/gtest.h>

#include "platform/text/EscapedTexts.h"

namespace {

// Everything that could end a line, start one or steer a terminal is escaped; tabs and other characters,
// Cyrillic among them, stay as they are.
TEST(EscapedTexts, ControlCharactersAndBytesThatAreNoUtf8AreEscaped) {
  const struct {
    const char* Text;
    const char* Escaped;
  } cases[] = {
      {"план\tучасток.xml", "план\tучасток.xml"},
      {"a\nb\rc", "a\\nb\\rc"},
      {"\x1b[31mRED\x7f", "\\x1B[31mRED\\x7F"},
      {"\xc2\x85 \xc2\x9b", "\\u0085 \\u009B"},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},
      {"west\xff.xml", "west\\xFF.xml"},
      {"\xd0(\xed\xa0\x80", "\\xD0(\\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControlCharacters(c.Text), c.Escaped) << c.Escaped;
}

// A message keeps the line breaks the program writes (CR LF) as the break given; everything else is escaped
// as in any text, a lone CR or LF among them.
TEST(EscapedTexts, AMessageKeepsItsLineBreaksAsTheBreakGiven) {
  const struct {
    const char* Text;
    const char* Escaped;
  } cases[] = {
      {"не поддерживается.\r\nОшибка: нет", "не поддерживается.\n\tОшибка: нет"},
      {"a\nb\rc", "a\\nb\\rc"},
      {"\r\r\n\n", "\\r\n\t\\n"},
      {"\"red\x1b[31m\"\r\n\xff\r\n", "\"red\\x1B[31m\"\n\t\\xFF\n\t"},
      {"\xc2\x85\r\n\xe2\x80\xa8", "\\u0085\n\t\\u2028"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControlCharacters(c.Text, "\n\t"), c.Escaped) << c.Escaped;
  EXPECT_EQ(EscapeControlCharacters("a.\r\nb", "\r\n\t"), "a.\r\n\tb");
}

} // namespace
