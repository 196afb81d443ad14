#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/CsvTexts.h"
#include "import/CsDataList.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string Scratch(const char* aName) {
  return std::string(QEL_TEST_BINARY_DIR) + "/" + aName;
}

void WriteBytes(const std::string& aFileName, const std::string& aBytes) {
  std::ofstream(aFileName, std::ios::binary) << aBytes;
}

TCoordinateReferenceDef System(const std::string& aCaption, const std::string& aParameters, bool aSwitchXY) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("PROJ4", aParameters);
  def.FCaption = aCaption;
  def.FSwitchXY = aSwitchXY;
  return def;
}

// "prefix|caption|format|parameters|swap|box" per row.
std::vector<std::string> Rows(const TCsDataList& aList) {
  std::vector<std::string> rows;
  for (const TCsData* row : aList) {
    const TCoordinateReferenceDef& def = row->CsDescription();
    rows.push_back(row->CadNumber() + "|" + def.FCaption + "|" + def.FFormat + "|" + def.FParameters + "|" +
                   (def.FSwitchXY ? "1" : "0") + "|" + (def.FBoundingBoxValid ? def.FBoundingBox.ToString() : "-"));
  }
  return rows;
}

std::string ReadBytes(const std::string& aFileName) {
  std::ifstream file(aFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(CsDataListCsv, AwkwardTextsRoundTrip) {
  TCsDataList table;
  table.Add(MakeRef<TCsData>("77:01", System("МСК-77, зона \"1\"", "+proj=tmerc\r\n+lon_0=37.5", true)).Get());
  TCoordinateReferenceDef boxed = System("Зона\r\nвторая", "+a=\\n literal\\x41", false);
  boxed.FBoundingBox.TryParse("1 2 3 4");
  boxed.FBoundingBoxValid = true;
  table.Add(MakeRef<TCsData>("50,01\r\n", boxed).Get());
  table.Add(MakeRef<TCsData>("", System("Без области", "x", false)).Get());
  const std::string fileName = Scratch("districts-roundtrip.csv");
  table.SaveToCsvFile(fileName);
  TCsDataList loaded;
  loaded.LoadFromCsvFile(fileName);
  EXPECT_EQ(Rows(loaded), Rows(table));
  // Loading appends: the same file twice doubles the table.
  loaded.LoadFromCsvFile(fileName);
  EXPECT_EQ(loaded.Count(), 6);
  std::remove(fileName.c_str());
}

TEST(CsDataListCsv, SavedInTheCodePageUnlessATextNeedsUtf8) {
  struct Case {
    const char* Prefix;
    const char* Caption;
    std::string Bytes;
  } cases[] = {
      // The prefix is written as it is, a quote inside it included.
      {"77\"01", "Зона", "\"77\"01\",\"\xC7\xEE\xED\xE0\",\"PROJ4\",\"k\",0\r\n"},
      {"77", "Зона \u2605", "\xEF\xBB\xBF\"77\",\"Зона \u2605\",\"PROJ4\",\"k\",0\r\n"},
  };
  const std::string fileName = Scratch("districts-bytes.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Caption);
    TCsDataList table;
    table.Add(MakeRef<TCsData>(c.Prefix, System(c.Caption, "k", false)).Get());
    table.SaveToCsvFile(fileName);
    EXPECT_EQ(ReadBytes(fileName), c.Bytes);
  }
  // An empty table writes an empty file.
  TCsDataList().SaveToCsvFile(fileName);
  EXPECT_EQ(ReadBytes(fileName), "");
  EXPECT_THROW(TCsDataList().SaveToCsvFile(Scratch("no-such-folder/districts.csv")), EFCreateError);
  std::remove(fileName.c_str());
}

TEST(CsDataListCsv, RowsOfOlderFilesRead) {
  struct Case {
    std::string Bytes;
    std::vector<std::string> Rows;
  } cases[] = {
      // Code page 1251 without a mark, five and six fields, a swap written as a word, a box that is no box.
      {"\"77\",\"\xC7\xEE\xED\xE0\",\" PROJ4 \",\"+a\\n+b\",0,\"1 2 3 4\"\r\n"
       "\"78\",\"B\",\"LOCAL\",\"p\",True\r\n"
       "\"79\",\"C\",\"LOCAL\",\"p\",0,\"no box\"\r\n",
       {"77|Зона|PROJ4|+a\r\n+b|0|1 2 3 4", "78|B|LOCAL|p|1|-", "79|C|LOCAL|p|0|-"}},
      // UTF-8 without a mark, as a text editor saves it.
      {"\"50\",\"Заозёрная\",\"LOCAL\",\"p\",-1\r\n", {"50|Заозёрная|LOCAL|p|1|-"}},
      // UTF-8 after its mark.
      {"\xEF\xBB\xBF\"77\",\"Зона \u2605\",\"LOCAL\",\"p\",0", {"77|Зона \u2605|LOCAL|p|0|-"}},
  };
  const std::string fileName = Scratch("districts-old.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    WriteBytes(fileName, c.Bytes);
    TCsDataList table;
    table.LoadFromCsvFile(fileName);
    EXPECT_EQ(Rows(table), c.Rows);
  }
  std::remove(fileName.c_str());
}

// A line of nothing but blanks is a line of too few fields, wherever it stands and whatever ends the lines:
// it stops the loading with the rows before it kept.
TEST(CsDataListCsv, BlankLinesStopTheLoading) {
  const std::string first = "\"77\",\"A\",\"F\",\"p\",0", second = "\"78\",\"B\",\"F\",\"p\",0";
  const std::vector<std::string> one{"77|A|F|p|0|-"}, two{"77|A|F|p|0|-", "78|B|F|p|0|-"};
  const std::pair<std::string, std::vector<std::string>> files[] = {
      {first + "\r\n\r\n" + second + "\r\n", one},
      {first + "\r\n" + second + "\r\n\r\n\r\n", two},
      {first + "\r\n   \t\r\n" + second, one},
      {first + "\r\n" + std::string(3, '\0') + "\r\n" + second + "\r\n", one},
      {first + "\n\r" + second + "\n\r", one},
  };
  const std::string fileName = Scratch("districts-blank.csv");
  for (const auto& [bytes, rows] : files) {
    SCOPED_TRACE(bytes);
    WriteBytes(fileName, bytes);
    TCsDataList table;
    try {
      table.LoadFromCsvFile(fileName);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "Ошибка. Неверный формат описания системы координат.");
    }
    EXPECT_EQ(Rows(table), rows);
  }
  std::remove(fileName.c_str());
}

TEST(CsDataListCsv, ABadLineStopsTheLoadingAndKeepsTheRowsBeforeIt) {
  const char* const kFormat = "Ошибка. Неверный формат описания системы координат.";
  struct Case {
    const char* Bytes;
    std::string Message;
    std::vector<std::string> Rows;
  } cases[] = {
      {"\"77\",\"A\",\"F\",\"p\",0\r\nname;caption;format\r\n\"78\",\"A\",\"F\",\"p\",0\r\n",
       kFormat,
       {"77|A|F|p|0|-"}},
      {"\"77\",\"A\",\"F\",\"p\",yes\r\n", "'yes' is not a valid boolean value", {}},
      // A quote that never closes ends with its line.
      {"\"77\",\"A\",\"F\",\"p\",0\r\n\"78,A\r\n79,A,F,p,0\r\n", kFormat, {"77|A|F|p|0|-"}},
      // Encodings that do not read add no row.
      {"\xFF\xFE\x1C\x04\x3E\x04",
       "Файл записан в кодировке UTF-16 или UTF-32; читаются файлы в кодировке Windows-1251 или UTF-8",
       {}},
      {"\xEF\xBB\xBF\"77\",\"\xC7\xEE\xED\xE0\",\"F\",\"p\",0\r\n",
       "Файл начинается с метки кодировки UTF-8, но содержит байты, недопустимые в UTF-8",
       {}},
      // A row added in UTF-8 to a table in code page 1251.
      {"\"77\",\"\xC7\xEE\xED\xE0\",\"F\",\"p\",0\r\n\"78\",\"Заозёрная\",\"F\",\"p\",0\r\n",
       "Файл содержит строки в двух кодировках (строка 2 в UTF-8, строка 1 в Windows-1251): прочитанные в "
       "одной из "
       "них, строки другой исказились бы; сохраните файл целиком в одной кодировке",
       {}},
  };
  const std::string fileName = Scratch("districts-foreign.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    WriteBytes(fileName, c.Bytes);
    TCsDataList table;
    table.Add(MakeRef<TCsData>("01", System("Kept", "k", false)).Get());
    try {
      table.LoadFromCsvFile(fileName);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), c.Message);
    }
    std::vector<std::string> rows{"01|Kept|PROJ4|k|0|-"};
    rows.insert(rows.end(), c.Rows.begin(), c.Rows.end());
    EXPECT_EQ(Rows(table), rows);
  }
  std::remove(fileName.c_str());
}

// A table is read whatever its size.
TEST(CsDataListCsv, ATableOfAnySizeReads) {
  const std::string fileName = Scratch("districts-huge.csv");
  // One row whose parameters fill the file up to 17 MB.
  const std::string start = "\"77\",\"A\",\"F\",\"", end = "\",0\r\n";
  WriteBytes(fileName, start + std::string((size_t{17} << 20) - start.size() - end.size(), 'p') + end);
  TCsDataList table;
  table.LoadFromCsvFile(fileName);
  ASSERT_EQ(table.Count(), 1);
  EXPECT_EQ(table.Items(0)->CadNumber(), "77");
  std::remove(fileName.c_str());
}

} // namespace
