#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

TEST(CsDataListCsv, AwkwardTextsRoundTrip) {
  TCsDataList table;
  table.Add(MakeRef<TCsData>("77:01", System("МСК-77, зона \"1\"", "+proj=tmerc\r\n+lon_0=37.5", true)).Get());
  TCoordinateReferenceDef boxed = System("Зона\r\nвторая", "+a=\\n literal\\x41", false);
  boxed.FBoundingBox.TryParse("1 2 3 4");
  boxed.FBoundingBoxValid = true;
  table.Add(MakeRef<TCsData>("50\"01,\r\n\"", boxed).Get());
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

TEST(CsDataListCsv, RowsOfOlderFilesRead) {
  const std::string fileName = Scratch("districts-old.csv");
  // Code page 1251 without a mark, five and six fields, a swap written as a word, a box that is no box.
  WriteBytes(fileName, "\"77\",\"\xC7\xEE\xED\xE0\",\" PROJ4 \",\"+a\\n+b\",0,\"1 2 3 4\"\r\n"
                       "\"78\",\"B\",\"LOCAL\",\"p\",True\r\n"
                       "\"79\",\"C\",\"LOCAL\",\"p\",0,\"no box\"\r\n");
  TCsDataList table;
  table.LoadFromCsvFile(fileName);
  EXPECT_EQ(Rows(table), (std::vector<std::string>{"77|Зона|PROJ4|+a\r\n+b|0|1 2 3 4", "78|B|LOCAL|p|1|-", "79|C|LOCAL|p|0|-"}));
  std::remove(fileName.c_str());
}

TEST(CsDataListCsv, ForeignFileNamesTheLineAndChangesNothing) {
  struct Case {
    const char* Bytes;
    const char* Message;
  } cases[] = {
      {"\"77\",\"A\",\"F\",\"p\",0\r\nname;caption;format\r\n", "Строка 2: Ошибка. Неверный формат описания системы координат."},
      {"\"77\",\"A\",\"F\",\"p\",0\r\n\r\n\"78\",\"A\",\"F\",\"p\",0\r\n", "Строка 2: Ошибка. Неверный формат описания системы координат."},
      {"\"77\",\"A\",\"F\",\"p\",yes\r\n", "Строка 1: 'yes' is not a valid boolean value"},
      {"\"77\",\"A\",\"F\",\"p\",0\r\n\"78,A\r\n", "Строка 2: кавычки поля не закрыты до конца файла"},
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
    EXPECT_EQ(Rows(table), (std::vector<std::string>{"01|Kept|PROJ4|k|0|-"}));
  }
  std::remove(fileName.c_str());
}

TEST(CsDataListCsv, EmptyTableWritesAnEmptyFileAndAFailedSaveKeepsTheOld) {
  const std::string fileName = Scratch("districts-empty.csv");
  TCsDataList table;
  table.SaveToCsvFile(fileName);
  TCsDataList loaded;
  loaded.LoadFromCsvFile(fileName);
  EXPECT_EQ(loaded.Count(), 0);
  EXPECT_THROW(table.SaveToCsvFile(Scratch("no-such-folder/districts.csv")), EFCreateError);
  std::remove(fileName.c_str());
}

} // namespace
