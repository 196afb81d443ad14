// Files cut short or not well-formed, run the way the wizard runs a file (load, then import): the run
// ends with an error naming the place, and the database holds none of their objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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

// An extract's coordinates are read while it is imported: one that does not read ('.' is their only
// decimal separator) is told in Russian with the file, and the line and column where the start tag of
// its ordinate ends.
TEST_F(BrokenFileImportTest, AnExtractsCoordinateThatDoesNotReadNamesItsPlace) {
  std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/formats/extracts/ExtractAboutPropertyLand.xml", std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  const size_t x = text.find("<x>5007.01</x>");
  ASSERT_NE(x, std::string::npos);
  text.replace(x, 14, "<x>5007,01</x>");
  const std::string fileName = std::string(QEL_TEST_BINARY_DIR) + "/BadCoordinate.xml";
  std::ofstream(fileName, std::ios::binary) << text;
  // The fixture's lines hold one byte per character up to there.
  const size_t end = text.rfind("<ordinate>", x) + std::string_view("<ordinate").size();
  const size_t lineStart = text.rfind('\n', end) + 1;
  const std::string expected = "Ошибка данных в файле \"" + fileName + "\", строка " +
                               std::to_string(std::count(text.begin(), text.begin() + end, '\n') + 1) + ", столбец " +
                               std::to_string(end - lineStart + 1) + ": значение \"5007,01\" не является числом";
  AllKinds();
  try {
    TRef<TTalmirFile> file = LoadFile(fileName);
    Import(*file);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), expected);
  }
}

} // namespace
