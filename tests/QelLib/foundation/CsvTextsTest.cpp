#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/CsvTexts.h"
#include "platform/rtl/SysUtils.h"

namespace {

using TFields = std::vector<std::string>;

std::vector<TFields> FieldsOf(const std::vector<TCsvRecord>& aRecords) {
  std::vector<TFields> fields;
  for (const TCsvRecord& record : aRecords) fields.push_back(record.Fields);
  return fields;
}

std::string ReadBytes(const std::string& aFileName) {
  std::ifstream file(aFileName, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string Scratch(const char* aName) {
  return std::string(QEL_TEST_BINARY_DIR) + "/" + aName;
}

TEST(CsvTexts, RecordsAndFields) {
  struct Case {
    const char* Text;
    std::vector<TFields> Records;
  } cases[] = {
      {"", {}},
      {"a,b", {{"a", "b"}}},
      // Blanks stay inside fields; a trailing comma gives an empty field.
      {" a , b,", {{" a ", " b", ""}}},
      {"\"x,y\",\"he said \"\"hi\"\"\"", {{"x,y", "he said \"hi\""}}},
      // Line breaks inside quotes belong to the field, in every form.
      {"\"1\r\n2\",\"3\n4\",\"5\r6\"\r\nnext", {{"1\r\n2", "3\n4", "5\r6"}, {"next"}}},
      // An empty line is a record without fields, at the end as well; the last line break starts none.
      {"a\r\n\r\nb\r\n\r\n  \r\n", {{"a"}, {}, {"b"}, {}, {"  "}}},
      // A quote that never closes runs to the end of its line, a doubled quote standing for one.
      {"a,b\r\nc,\"d\"\"e,f\r\ng\r\n", {{"a", "b"}, {"c", "d\"e,f"}, {"g"}}},
      {"a\nb\rc", {{"a"}, {"b"}, {"c"}}},
      // Text after a closing quote up to the comma is kept.
      {"\"ab\"cd,e", {{"abcd", "e"}}},
      {"\"\"", {{""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FieldsOf(ParseCsvText(c.Text)), c.Records);
  }
}

TEST(CsvTexts, RecordsKnowTheirLinesAndText) {
  const std::vector<TCsvRecord> records = ParseCsvText("a,b\r\n\"b\r\nc\",x\r\n\r\n\"d\n");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].Line, 1);
  EXPECT_EQ(records[1].Line, 2);
  EXPECT_EQ(records[2].Line, 4);
  EXPECT_EQ(records[3].Line, 5);
  EXPECT_EQ(records[0].Text, "a,b");
  EXPECT_EQ(records[1].Text, "\"b\r\nc\",x");
  EXPECT_EQ(records[2].Text, "");
  EXPECT_EQ(records[3].Text, "\"d");
}

TEST(CsvTexts, QuotedValuesReadBackEqual) {
  const std::vector<std::string> values = {"", "plain", "a,b", "\"", "say \"x\"", "1\r\n2", "\n", " lead", "Зона, \"Север\"\r\n2"};
  std::string line;
  for (const std::string& value : values) line += (line.empty() ? "" : ",") + CsvQuote(value);
  const std::vector<TCsvRecord> records = ParseCsvText(line + "\r\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Fields, values);
}

TEST(CsvTexts, WritesTheCodePageOrUtf8AndReadsThemBack) {
  struct Case {
    std::vector<std::string> Lines;
    std::string Bytes;
    std::vector<TFields> Fields;
  } cases[] = {
      {{CsvQuote("Зона 1") + ",-1", CsvQuote("a\r\nb")},
       "\"\xC7\xEE\xED\xE0 1\",-1\r\n\"a\r\nb\"\r\n",
       {{"Зона 1", "-1"}, {"a\r\nb"}}},
      // A character the code page cannot hold: the whole text in UTF-8 after its mark.
      {{CsvQuote("Зона \u2605"), "x"}, "\xEF\xBB\xBF\"Зона \u2605\"\r\nx\r\n", {{"Зона \u2605"}, {"x"}}},
      {{}, "", {}},
  };
  const std::string fileName = Scratch("csv-texts.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    WriteCsvFile(fileName, c.Lines);
    EXPECT_EQ(ReadBytes(fileName), c.Bytes);
    EXPECT_EQ(FieldsOf(ReadCsvFile(fileName)), c.Fields);
  }
  std::remove(fileName.c_str());
}

TEST(CsvTexts, SaveReplacesWholeOrNothing) {
  const std::string fileName = Scratch("csv-atomic.csv");
  WriteCsvFile(fileName, {"old"});
  ::chmod(fileName.c_str(), 0640);
  WriteCsvFile(fileName, {"new"});
  EXPECT_EQ(ReadBytes(fileName), "new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(fileName.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // A target that cannot be replaced (a folder) fails and leaves no temporary file behind.
  const std::string folder = Scratch("csv-folder");
  ::mkdir(folder.c_str(), 0755);
  EXPECT_THROW(WriteCsvFile(folder, {"x"}), EFileStreamError);
  EXPECT_THROW(WriteCsvFile(Scratch("no-such-folder/x.csv"), {"x"}), EFCreateError);
  for (const auto& entry : std::filesystem::directory_iterator(QEL_TEST_BINARY_DIR))
    EXPECT_EQ(entry.path().filename().string().rfind("csv-folder.", 0), std::string::npos) << entry.path();
  std::remove(fileName.c_str());
  ::rmdir(folder.c_str());
}

TEST(CsvTexts, ReadingAMissingFileRaises) {
  EXPECT_THROW(ReadCsvFile(Scratch("no-such.csv")), EFOpenError);
}

} // namespace
