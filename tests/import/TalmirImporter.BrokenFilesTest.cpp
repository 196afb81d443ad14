// Files cut short or not well-formed, run the way the wizard runs a file (load, then import): the run
// ends with an error naming the place, and the database holds none of their objects.

#include <gtest/gtest.h>

#include "KindImportFixture.h"
#include "platform/xml/XmlNodes.h"

namespace {

class BrokenFileImportTest : public KindImportFixture {};

TEST_F(BrokenFileImportTest, ALoadThatFailsEndsTheFileWithThePlaceAndWritesNothing) {
  for (const char* name : {"formats/Truncated.xml", "formats/Malformed.xml", "formats/extracts/Truncated.xml",
                           "formats/extracts/Malformed.xml"}) {
    SCOPED_TRACE(name);
    const std::string fileName = std::string(QEL_TEST_DATA_DIR) + "/" + name;
    AllKinds();
    try {
      TRef<TTalmirFile> file = LoadFile(fileName);
      Import(*file);
      ADD_FAILURE() << "no error";
    } catch (const EXmlParseError& e) {
      EXPECT_GT(e.Line(), 0);
      EXPECT_GT(e.Column(), 0);
      EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_EQ(ObjectCount(), 0);
  }
}

} // namespace
