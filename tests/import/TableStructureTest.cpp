/*
 * Tests the table-structure schema. It covers loading reference books and tables with their fields
 * from a config file, lookups of fields by table caption and field name ignoring case, and exact
 * lookups of books. It also checks the error messages for missing, malformed, non-regular or badly
 * typed files, saving back as windows-1251 XML, and the code list of a reference book. The last
 * test converts global ids to local ones and back through the database of the host fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImportHostFixture.h"
#include "import/TableStructure.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestFifo.h"

namespace {

// Inputs are read from the data directory's import folder; the tests write their outputs under the
// binary directory instead.
std::string DataFile(const char* aName) { return std::string(QEL_TEST_DATA_DIR) + "/import/" + aName; }

// The schema is built with a null owner; Load throws on failure, which fails the calling test.
TRef<TTableStructure> Loaded(const char* aName) {
  TRef<TTableStructure> schema = MakeRef<TTableStructure>(nullptr);
  schema->Load(DataFile(aName));
  return schema;
}

// "Name:type:size:indexed:link" per field.
std::vector<std::string> Describe(const TFieldList& aFields) {
  // Each entry holds name, caption, data type, size, 1 or 0 for indexed, and the linked book GUID,
  // which is empty when the field has no link.
  std::vector<std::string> result;
  for (const TField* f : aFields)
    result.push_back(f->FName + ":" + f->FCaption + ":" + std::to_string(f->FDataType) + ":" +
                     std::to_string(f->FDataSize) + ":" + (f->FIsIndexabled ? "1" : "0") + ":" + f->FRefBookLink->FGuid);
  return result;
}

// The GUID of the one book in Parvek.cfg; the Category field of Parcels links to it.
const char* kBookGuid = "{AAAAAAAA-0000-0000-0000-000000000001}1";

TEST(TableStructure, LoadsBooksTablesAndFields) {
  TRef<TTableStructure> schema = Loaded("Parvek.cfg");
  ASSERT_EQ(schema->RefBooks().Count(), 1);
  const TRefBook* book = schema->RefBooks().GetItems(0);
  EXPECT_EQ(book->FGuid, kBookGuid);
  EXPECT_EQ(book->FName, "dCategories");
  EXPECT_EQ(book->FCaption, "Категории земель");
  EXPECT_EQ(book->FXsdFileName, "dCategories_v01.xsd");
  EXPECT_EQ(Describe(book->FFields), (std::vector<std::string>{"Code:Код:10:12:1:", "Value::10:255:0:"}));
  EXPECT_EQ(book->FValues.Count(), 0);

  // Items count whatever their element names.
  ASSERT_EQ(schema->Tables().Count(), 3);
  // Tables keep their file order, with table types 0, 1 and 2.
  const TTable* parcels = schema->Tables().GetItems(0);
  EXPECT_EQ(parcels->FGuid, "{BBBBBBBB-0000-0000-0000-000000000001}1");
  EXPECT_EQ(parcels->FName, "Parcels");
  EXPECT_EQ(parcels->FTableType, 0);
  EXPECT_EQ(Describe(parcels->FFields), (std::vector<std::string>{"CadastralNumber:Кадастровый номер:10:40:0:",
                                                                  std::string("Category:Категория:10:12:0:") + kBookGuid}));
  EXPECT_EQ(schema->Tables().GetItems(1)->FTableType, 1);
  EXPECT_EQ(schema->Tables().GetItems(1)->FGuid, "");
  // A table without Fields has none.
  EXPECT_EQ(schema->Tables().GetItems(2)->FTableType, 2);
  EXPECT_EQ(schema->Tables().GetItems(2)->FFields.Count(), 0);
}

TEST(TableStructure, FindsFieldsByCaptionAndName) {
  TRef<TTableStructure> schema = Loaded("Parvek.cfg");
  const TTable* parcels = schema->Tables().GetItems(0);
  // Both the table caption and the field name are matched ignoring case, Cyrillic letters
  // included. TFieldList::FindField with true matches the name exactly, so "category" misses while
  // "Category" hits.
  EXPECT_EQ(schema->FindField("земельные УЧАСТКИ", "CATEGORY"), parcels->FFields.GetItems(1));
  // Only the first table of a caption is searched, even when a later one has the field.
  EXPECT_EQ(schema->FindField("Земельные участки", "Area"), nullptr);
  EXPECT_EQ(schema->FindField("Нет такой", "Category"), nullptr);
  EXPECT_EQ(parcels->FFields.FindField("category", true), nullptr);
  EXPECT_EQ(parcels->FFields.FindField("Category", true), parcels->FFields.GetItems(1));
  // A caption or name changed after a lookup is found under its new text only.
  TTable* table = schema->Tables().GetItems(0);
  table->FCaption = "Участки";
  table->FFields.GetItems(1)->FName = "Категория";
  EXPECT_EQ(schema->FindField("Земельные участки", "Category"), nullptr);
  EXPECT_EQ(schema->FindField("УЧАСТКИ", "Category"), nullptr);
  EXPECT_EQ(schema->FindField("участки", "КАТЕГОРИЯ"), parcels->FFields.GetItems(1));

  // Books are found by exact texts.
  EXPECT_EQ(schema->RefBooks().Find(kBookGuid), schema->RefBooks().GetItems(0));
  EXPECT_EQ(schema->RefBooks().Find("{aaaaaaaa-0000-0000-0000-000000000001}1"), nullptr);
  EXPECT_EQ(schema->RefBooks().FindByName("dCategories"), schema->RefBooks().GetItems(0));
  EXPECT_EQ(schema->RefBooks().FindByName("dcategories"), nullptr);
  EXPECT_EQ(schema->RefBooks().FindByCaption("Категории земель"), schema->RefBooks().GetItems(0));
}

// A file with neither list loads without error and leaves both lists empty.
TEST(TableStructure, FileWithoutListsIsEmpty) {
  TRef<TTableStructure> schema = Loaded("no-lists.cfg");
  EXPECT_EQ(schema->RefBooks().Count(), 0);
  EXPECT_EQ(schema->Tables().Count(), 0);
}

TEST(TableStructure, BadFilesRaiseClearErrors) {
  struct Case {
    const char* File;
    const char* MessageStart;
    int Books;
    int Tables;
  } cases[] = {
      {"missing.cfg", "Ошибка. Невозможно загрузить файл \"", 0, 0},
      {"malformed.cfg", "Ошибка. Невозможно загрузить файл \"", 0, 0},
      // Conversion errors keep what was read before them.
      {"bad-table-type.cfg", "'' is not a valid integer value", 0, 1},
      {"bad-data-size.cfg", "'x12' is not a valid integer value", 1, 0},
  };
  // A fresh schema per case, so the counts show what a failed load kept. The file errors keep
  // nothing, while a bad integer leaves the items read before it in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TRef<TTableStructure> schema = MakeRef<TTableStructure>(nullptr);
    try {
      schema->Load(DataFile(c.File));
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // rfind(prefix, 0) == 0 tests that the message starts with the prefix. A file error also
      // names the file, followed by a quote, a period and CRLF.
      EXPECT_EQ(e.Message().rfind(c.MessageStart, 0), 0u) << e.Message();
      if (std::string(c.MessageStart).starts_with("Ошибка")) {
        EXPECT_NE(e.Message().find(std::string(c.File) + "\".\r\n"), std::string::npos) << e.Message();
      }
    }
    EXPECT_EQ(schema->RefBooks().Count(), c.Books);
    EXPECT_EQ(schema->Tables().Count(), c.Tables);
  }
}

TEST(TableStructure, ASchemaFileThatIsNotARegularFileIsRefusedAtOnce) {
  const std::string folder = std::string(QEL_TEST_BINARY_DIR) + "/schema-not-regular";
  // Clears what an earlier run left behind, since create_symlink fails when the link already
  // exists.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/zero");
  std::filesystem::create_symlink("/dev/zero", folder + "/zero/Parvek.cfg");
  TTestFifo fifo(folder + "/Parvek.cfg");
  ASSERT_TRUE(fifo.Made());
  for (const auto& [file, kind] : {std::pair<std::string, std::string>{fifo.FileName(), "именованным каналом"},
                                   {folder + "/zero/Parvek.cfg", "символьным устройством"}}) {
    SCOPED_TRACE(file);
    std::string message;
    // The load runs inside fifo.ReturnsAlone, which must report true; the exception is caught
    // inside, so only its message is kept.
    EXPECT_TRUE(fifo.ReturnsAlone([&] {
      try {
        MakeRef<TTableStructure>(nullptr)->Load(file);
      } catch (const Exception& e) {
        message = e.Message();
      }
    }));
    // The message is the load-failure line, CRLF, then a line naming the file and its kind.
    EXPECT_EQ(message, "Ошибка. Невозможно загрузить файл \"" + file + "\".\r\nФайл \"" + file + "\" является " + kind +
                           ", а не обычным файлом");
  }
  std::filesystem::remove_all(folder);
}

TEST(TableStructure, SaveWritesWhatLoadReads) {
  TRef<TTableStructure> schema = Loaded("Parvek.cfg");
  const std::string file = std::string(QEL_TEST_BINARY_DIR) + "/saved-schema.cfg";
  schema->Save(file);

  std::stringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  const std::string saved = text.str();
  // The saved file starts with a windows-1251 XML declaration.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u);
  EXPECT_NE(saved.find("<Root>"), std::string::npos);
  // The second book field has no caption and no link; IsIndexabled is always written.
  EXPECT_NE(saved.find("<Field IsIndexabled=\"False\">\n          <Name>Value</Name>\n          <DataType>10</DataType>"),
            std::string::npos)
      << saved;
  // Equal first and last positions mean RefBookLink appears at most once, written only for the one
  // linked field.
  EXPECT_EQ(saved.find("<RefBookLink>"), saved.rfind("<RefBookLink>"));

  TRef<TTableStructure> again = MakeRef<TTableStructure>(nullptr);
  again->Load(file);
  ASSERT_EQ(again->Tables().Count(), schema->Tables().Count());
  // Tables are compared by name, caption and GUID joined together, then by type and the full
  // description of their fields.
  for (int32_t i = 0; i < schema->Tables().Count(); ++i) {
    const TTable* a = schema->Tables().GetItems(i);
    const TTable* b = again->Tables().GetItems(i);
    EXPECT_EQ(a->FName + a->FCaption + a->FGuid, b->FName + b->FCaption + b->FGuid);
    EXPECT_EQ(a->FTableType, b->FTableType);
    EXPECT_EQ(Describe(a->FFields), Describe(b->FFields));
  }
  ASSERT_EQ(again->RefBooks().Count(), 1);
  EXPECT_EQ(again->RefBooks().GetItems(0)->FXsdFileName, "dCategories_v01.xsd");
  EXPECT_EQ(Describe(again->RefBooks().GetItems(0)->FFields), Describe(schema->RefBooks().GetItems(0)->FFields));
  std::remove(file.c_str());
}

// FValues holds each line once, comparing whole lines ignoring case, and stays sorted. Of the five
// lines added, "ABC=ПЕРВЫЙ" equals "abc=Первый" ignoring case and counts once, while "abc=Другое
// имя" differs and stays, which gives four.
TEST(RefBookValueList, SortedUniqueIgnoringCase) {
  TRefBook book;
  book.FValues.AddPair("003", "Земли запаса");
  book.FValues.AddPair("001", "Земли поселений");
  book.FValues.Add("abc=Первый");
  book.FValues.Add("ABC=ПЕРВЫЙ");
  book.FValues.AddPair("abc", "Другое имя");
  ASSERT_EQ(book.FValues.Count(), 4);
  EXPECT_EQ(book.FValues.Strings(0), "001=Земли поселений");
  EXPECT_EQ(book.FValues.Names(1), "003");
  EXPECT_EQ(book.FValues.ValueFromIndex(1), "Земли запаса");
  EXPECT_TRUE(book.ExistCodeValue("ABC"));
  EXPECT_TRUE(book.ExistCodeValue("001"));
  EXPECT_FALSE(book.ExistCodeValue("002"));
  // ExistCodeValue matches only the code before '=', so a value text is not found.
  EXPECT_FALSE(book.ExistCodeValue("Земли запаса"));
  // Codes added after a lookup are found too, Cyrillic ones ignoring case.
  book.FValues.AddPair("Жд", "Железная дорога");
  EXPECT_TRUE(book.ExistCodeValue("жД"));
  EXPECT_TRUE(book.ExistCodeValue("abc"));
  book.FValues.Clear();
  EXPECT_FALSE(book.ExistCodeValue("abc"));
  book.FValues.AddPair("abc", "Снова");
  EXPECT_TRUE(book.ExistCodeValue("ABC"));
}

// The fixture supplies Db, the host database used for id conversion.
class DbIdTest : public ImportHostFixture {};

TEST_F(DbIdTest, DatabaseConvertsIds) {
  const std::string guid = "{CCCCCCCC-0000-0000-0000-000000000001}";
  const int32_t space = Db->RegisterIdSpace(guid);
  const std::string local = DbGlobalIdToLocalId(guid + "-1", Db.Get());
  // The local id is the space number in at least four hex digits, followed by the number after the
  // GUID. Here -1 becomes FFFFFFFF, its 32-bit two's-complement hex.
  EXPECT_EQ(local, Format("%.4XFFFFFFFF", {space}));
  EXPECT_EQ(DbLocalIdToGlobalId(local, Db.Get()), guid + "-1");
  // A text after the GUID that is not a number raises EConvertError.
  EXPECT_THROW(DbGlobalIdToLocalId(guid + "x", Db.Get()), EConvertError);
  // The host's own failure reaches the caller.
  EXPECT_THROW(DbGlobalIdToLocalId("{DDDDDDDD-0000-0000-0000-000000000001}5", Db.Get()), EKorvanHostError);
}

} // namespace
