#include <gtest/gtest.h>

#include "platform/rtl/Utf16.h"

namespace {

// A name goes to UTF-16 and back byte for byte, the bytes that are no UTF-8 as lone surrogates; a name
// that is UTF-8 becomes what the plain conversion makes of it.
TEST(Utf16, NamesPassThroughUtf16ByteForByte) {
  for (const std::string name : {"", "west.xml", "план.xml", "west\xff.xml", "\xc3", "a\x80\x80z", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                 "\xf0\x9f\x98\x80.xml"}) {
    const std::u16string text = NameToUtf16(name);
    EXPECT_EQ(Utf16ToName(text), name) << name;
    if (Utf16ToUtf8(Utf8ToUtf16(name)) == name) EXPECT_EQ(text, Utf8ToUtf16(name)) << name;
  }
  EXPECT_EQ(NameToUtf16("a\xff"), std::u16string(u"a\xDCFF"));
  // A lone surrogate that stands for no byte is no character.
  EXPECT_EQ(Utf16ToName(u"a\xD800"), "a\xef\xbf\xbd");
}

} // namespace
