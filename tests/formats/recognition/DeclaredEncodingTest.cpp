// The encoding a file's XML declaration names, when the XML reader does not support it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/recognition/TalmirFile.h"
#include "platform/text/CodePages.h"

namespace {

TEST(UnsupportedDeclaredEncoding, NamesOnlyAnEncodingTheReaderDoesNotSupport) {
  const std::string file = std::string(QEL_TEST_BINARY_DIR) + "/declared-encoding.xml";
  const std::string unknown = "<?xml version=\"1.0\" encoding=\"X-UNKNOWN\"?><KPT/>";
  const struct {
    std::string Head;
    const char* Expected;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"X-UNKNOWN\"?>\n<KPT/>", "X-UNKNOWN"},
      {"<?xml version='1.0' encoding = 'Sorvel-8'?><KPT/>", "Sorvel-8"},
      // Supported ones, in any case of letters, and through iconv.
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><KPT/>", ""},
      {"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><KPT/>", ""},
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><KPT/>", ""},
      // After a byte-order mark, which the declaration is read in.
      {"\xEF\xBB\xBF" + unknown, "X-UNKNOWN"},
      {"\xFF\xFE" + FromUtf8(unknown, CP_UTF16LE), "X-UNKNOWN"},
      {"\xFE\xFF" + FromUtf8(unknown, CP_UTF16BE), "X-UNKNOWN"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><KPT/>", ""},
      // No declaration, none of an encoding, or a name that is no encoding name: nothing to name.
      {"<KPT/>", ""},
      {"<?xml version=\"1.0\"?><KPT/>", ""},
      {"<?xml version=\"1.0\" encoding=\"8bit\"?><KPT/>", ""},
      {"<?xml version=\"1.0\" encoding=\"X UNKNOWN\"?><KPT/>", ""},
      {"<?xml version=\"1.0\" encoding=\"X-UNKNOWN", ""},
      // Past the declaration the word is text.
      {"<?xml version=\"1.0\"?><KPT encoding=\"X-UNKNOWN\"/>", ""},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Head;
    EXPECT_EQ(UnsupportedDeclaredEncoding(file), c.Expected) << c.Head;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(UnsupportedDeclaredEncoding(file), "");
}

} // namespace
