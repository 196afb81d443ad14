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
      // An empty line inside is a record without fields; blank lines at the end are no records.
      {"a\r\n\r\nb\r\n\r\n  \r\n", {{"a"}, {}, {"b"}}},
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

TEST(CsvTexts, RecordsKnowTheirLines) {
  const std::vector<TCsvRecord> records = ParseCsvText("a\r\n\"b\r\nc\"\r\nd\n");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Line, 1);
  EXPECT_EQ(records[1].Line, 2);
  EXPECT_EQ(records[2].Line, 4);
}

TEST(CsvTexts, UnclosedQuoteNamesTheLineOfItsRecord) {
  try {
    ParseCsvText("a,b\r\nc,\"d\r\ne\r\n");
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "Строка 2: кавычки поля не закрыты до конца файла");
  }
}

TEST(CsvTexts, QuotedValuesReadBackEqual) {
  const std::vector<std::string> values = {"", "plain", "a,b", "\"", "say \"x\"", "1\r\n2", "\n", " lead", "Зона, \"Север\"\r\n2"};
  std::string line;
  for (const std::string& value : values) line += (line.empty() ? "" : ",") + CsvQuote(value);
  const std::vector<TCsvRecord> records = ParseCsvText(line + "\r\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Fields, values);
}

TEST(CsvTexts, FileBytesAsText) {
  EXPECT_EQ(CsvBytesToText("\xEF\xBB\xBF\xD0\x97\xD0\xBE\xD0\xBD\xD0\xB0"), "Зона");
  EXPECT_EQ(CsvBytesToText("\xD0\x97\xD0\xBE\xD0\xBD\xD0\xB0"), "Зона");
  // Bytes that are no UTF-8 are the code page of files written before.
  EXPECT_EQ(CsvBytesToText("\xC7\xEE\xED\xE0"), "Зона");
}

TEST(CsvTexts, WritesUtf8LinesAndReadsThemBack) {
  const std::string fileName = Scratch("csv-texts.csv");
  WriteCsvFile(fileName, {CsvQuote("Зона 1") + ",-1", CsvQuote("a\r\nb")});
  EXPECT_EQ(ReadBytes(fileName), "\xEF\xBB\xBF\"Зона 1\",-1\r\n\"a\r\nb\"\r\n");
  EXPECT_EQ(FieldsOf(ReadCsvFile(fileName)), (std::vector<TFields>{{"Зона 1", "-1"}, {"a\r\nb"}}));
  std::remove(fileName.c_str());
}

TEST(CsvTexts, SaveReplacesWholeOrNothing) {
  const std::string fileName = Scratch("csv-atomic.csv");
  WriteCsvFile(fileName, {"old"});
  ::chmod(fileName.c_str(), 0640);
  WriteCsvFile(fileName, {"new"});
  EXPECT_EQ(ReadBytes(fileName), "\xEF\xBB\xBFnew\r\n");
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
