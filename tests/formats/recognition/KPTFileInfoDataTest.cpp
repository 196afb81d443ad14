// The header of a plan of versions 10 and 09: the certification document after all blocks is taken from
// the file's end, without a pass over the blocks; the pass remains where the end does not hold it.

#include "formats/recognition/KPTFileInfoData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "formats/recognition/TalmirFile.h"
#include "platform/text/CodePages.h"

namespace {

std::string ReadText(const std::string& aFileName) {
  std::ifstream in(aFileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Replace(std::string& aText, const std::string& aFrom, const std::string& aTo) {
  const size_t at = aText.find(aFrom);
  ASSERT_NE(at, std::string::npos) << aFrom;
  aText.replace(at, aFrom.size(), aTo);
}

// Blocks of about 2 MB after the first two, then a broken element: far beyond what the reader reads ahead
// from the start, and beyond the end the header looks at.
void BreakFarBlock(std::string& aText) {
  std::string filler;
  for (int i = 0; filler.size() < 2 * 1024 * 1024; ++i)
    filler += "    <CadastralBlock CadastralNumber=\"77:01:" + std::to_string(i) +
              "\"><Parcels/></CadastralBlock>\n";
  Replace(aText, "  </CadastralBlocks>",
          filler + "    <Broken></Mismatch>\n" + filler + "  </CadastralBlocks>");
}

TEST(KPTFileInfoDataTest, TheCertificationAfterAllBlocksIsReadFromTheFilesEnd) {
  const std::string source = ReadText(QEL_TEST_DATA_DIR "/formats/Kpt10.xml");
  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Change;
  };
  const TCase cases[] = {
      {"as written", [](std::string&) {}},
      {"a broken block far from both ends is never reached",
       [](std::string& aText) { BreakFarBlock(aText); }},
      {"windows-1251",
       [](std::string& aText) {
         Replace(aText, "encoding=\"utf-8\"", "encoding=\"windows-1251\"");
         aText = Utf8ToAnsi(aText);
       }},
      {"a comment after the document: the pass reads it",
       [](std::string& aText) { aText += "<!-- конец -->\n"; }},
  };
  const std::string fileName = std::string(QEL_TEST_BINARY_DIR) + "/KptTail.xml";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text = source;
    c.Change(text);
    if (::testing::Test::HasFatalFailure()) return;
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << text;
    TRef<TTalmirFile> file = MakeRef<TTalmirFile>(fileName);
    file->ScanFileInfo();
    ASSERT_TRUE(file->FInfoData);
    EXPECT_EQ(file->FInfoData->FCertificationDocNumber, "77/17-11245");
    EXPECT_EQ(file->FInfoData->FCertificationDocDate, "2017-05-04");
    EXPECT_EQ(file->FInfoData->FCoordSystem, "МСК-77 зона 2");
    EXPECT_FALSE(file->ParseError().Occurred) << file->ParseError().Message;
  }
  // A plan that ends with its blocks has no certification to find: nothing is read through either.
  {
    std::string text = source;
    const size_t from = text.find("  <CertificationDoc>");
    text.erase(from, text.find("</KPT>") - from);
    BreakFarBlock(text);
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << text;
    TRef<TTalmirFile> file = MakeRef<TTalmirFile>(fileName);
    file->ScanFileInfo();
    ASSERT_TRUE(file->FInfoData);
    EXPECT_EQ(file->FInfoData->FCertificationDocNumber, "");
    EXPECT_EQ(file->FInfoData->FCoordSystem, "МСК-77 зона 2");
    EXPECT_FALSE(file->ParseError().Occurred) << file->ParseError().Message;
  }
  // Where the end does not hold it, the blocks are read through: the broken block is met.
  std::string text = source;
  BreakFarBlock(text);
  text += "<!-- x -->";
  std::ofstream(fileName, std::ios::binary | std::ios::trunc) << text;
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>(fileName);
  file->ScanFileInfo();
  EXPECT_TRUE(file->ParseError().Occurred);
  std::filesystem::remove(fileName);
}

} // namespace
