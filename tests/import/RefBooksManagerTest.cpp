/*
 * Drives TRefBooksManager against the fixture's host application and database. The tests cover
 * loading an XSD enumeration's codes and names into the manager's dictionary, creating each schema
 * reference book as a host book with its own table and id space, and repairing the fields and
 * indexes of an existing table. They also check free table names chosen by host version, and how
 * EnsureRefBooks fails: it stops at the first failing book, resolves XSD names under the module's
 * RefBooks folder, and copes with a second connection doing the same work.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ImportHostFixture.h"
#include "import/RefBooksManager.h"
#include "import/TableStructure.h"
#include "platform/host/HostApplication.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestFifo.h"

namespace {

// XSD files are looked up in this folder's RefBooks subfolder once SetUp passes the folder as the
// module path.
const std::string kDataDir = std::string(QEL_TEST_DATA_DIR) + "/import/";
// A braced GUID followed by a digit. The id space of a new book is cut out of this text, as the
// id-space test traces.
const std::string kBookGuid = "{5E1B0C7A-0000-4000-8000-0000000000A1}7";
// 300 repetitions of one letter, longer than NAME's size of 255. The table keeps only Utf8Left of
// it, while the book's FValues keep the whole name.
const std::string kLongName = [] {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "Ж";
  return text;
}();

// The message of what aRun raises; empty when nothing is raised.
std::string FailureOf(const std::function<void()>& aRun) {
  // Only Exception is caught. Anything else thrown escapes and fails the test as an error.
  try {
    aRun();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// A string field. anIndexed sets FIsIndexabled, which creation turns into a single-field index, as
// the CODE index in the creation test shows.
TRef<TField> Field(const std::string& aName, bool anIndexed, int32_t aSize) {
  TRef<TField> field = MakeRef<TField>();
  field->FName = aName;
  field->FIsIndexabled = anIndexed;
  field->FDataType = kftString;
  field->FDataSize = aSize;
  return field;
}

// The default fields are what the XSD tests expect: an indexed CODE of 20 and a NAME of 255.
// FCaption becomes the host book's name.
TRef<TRefBook> Book(const std::string& aGuid, const std::string& aName, const std::string& anXsd,
                    std::vector<TRef<TField>> aFields = {Field("CODE", true, 20),
                                                         Field("NAME", false, 255)}) {
  TRef<TRefBook> book = MakeRef<TRefBook>();
  book->FGuid = aGuid;
  book->FName = aName;
  book->FCaption = "Справочник " + aName;
  book->FXsdFileName = anXsd;
  for (const TRef<TField>& field : aFields)
    book->FFields.Add(field.Get());
  return book;
}

class RefBooksManagerTest : public ImportHostFixture {
protected:
  // The manager works on this same schema, so books added to it later in a test are the ones
  // EnsureRefBooks handles.
  void SetUp() override {
    ImportHostFixture::SetUp();
    Schema = MakeRef<TTableStructure>(Host.App.Get());
    Manager = MakeRef<TRefBooksManager>(Host.App.Get(), Schema.Get());
    Manager->SetThisModulePath(kDataDir);
  }

  TRefBook& AddBook(TRef<TRefBook> aBook) {
    // Returns the added book so a test can read the FValues the manager fills in.
    Schema->RefBooks().Add(aBook.Get());
    return *aBook;
  }

  // The host reference book of a global id; fails the test when there is none.
  TRef<IKorvanRefBook> HostBook(const std::string& aGuid) {
    TRef<IKorvanRefBook> book = Manager->GetRefBookByGuid(aGuid);
    EXPECT_TRUE(book) << aGuid;
    return book;
  }

  // Code → name of every row of the book's table.
  static std::map<std::string, std::string> Rows(IKorvanRefBook& aBook) {
    std::map<std::string, std::string> rows;
    // Rows are keyed by CODE, so a repeated code would keep only the last row read. That is why
    // the concurrent test checks uniqueness with SQL.
    for (TRef<IKorvanSemDbDataSet> set = aBook.Content()->Select("[CODE],[NAME]", "", TVariant());
         !set->Eof(); set->Next())
      rows[set->Fields("CODE").AsString()] = set->Fields("NAME").AsString();
    return rows;
  }

  static std::vector<std::string> Values(const TRefBook& aBook) {
    std::vector<std::string> values;
    for (int32_t i = 0; i < aBook.FValues.Count(); ++i)
      values.push_back(aBook.FValues.Strings(i));
    return values;
  }

  TRef<TTableStructure> Schema;
  TRef<TRefBooksManager> Manager;
};

TEST_F(RefBooksManagerTest, ReadsCodesAndNamesOfTheXsd) {
  struct TCase {
    const char* File;
    bool Result;
    std::map<std::string, std::string> Codes;
  } cases[] = {
      // A later enumeration of a code replaces the earlier; one without annotation adds nothing.
      {"dCategories.xsd",
       true,
       {{"001", "Земли сельскохозяйственного назначения"},
        {"002", "Земли населённых пунктов"},
        {"004", kLongName},
        {"005", ""}}},
      {"no-schema.xsd", true, {}},
      {"no-restriction.xsd", true, {}},
      {"no-simple-type.xsd", false, {}},
      {"malformed.xsd", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // Each load is checked on its own: afterwards the Dictionary holds only that file's codes, and
    // after a failed load it is empty.
    EXPECT_EQ(Manager->LoadRefBookValues(kDataDir + "RefBooks/" + c.File), c.Result);
    std::map<std::string, std::string> codes;
    for (TRef<IStringDictionaryHashEnum> pairs = Manager->Dictionary().NewEnum(); pairs->Next();)
      codes[pairs->GetKey()] = pairs->GetValue();
    EXPECT_EQ(codes, c.Codes);
  }
}

TEST_F(RefBooksManagerTest, CreatesBooksAndWritesTheirCodes) {
  TRefBook& categories = AddBook(Book(kBookGuid, "dCategories", "dCategories.xsd"));
  TRefBook& empty = AddBook(Book("{5E1B0C7A-0000-4000-8000-0000000000A2}1", "dEmpty", "no-schema.xsd"));
  // EnsureRefBooks creates every schema book the host lacks and fills both its table and its
  // FValues from the XSD.
  Manager->EnsureRefBooks();

  TRef<IKorvanRefBook> book = HostBook(kBookGuid);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->Name(), "Справочник dCategories");
  EXPECT_EQ(book->DbTableName(), "dCategories");
  TRef<IKorvanSemDbTable> content = book->Content();
  ASSERT_EQ(content->Fields()->Count(), 2);
  EXPECT_EQ(content->Fields()->Item(0)->Name(), "CODE");
  EXPECT_EQ(content->Fields()->Item(1)->Size(), 255);
  ASSERT_EQ(content->Indexes()->Count(), 1);
  EXPECT_EQ(content->Indexes()->Item(0)->FieldNames(), "CODE");

  const std::map<std::string, std::string> expected = {{"001", "Земли сельскохозяйственного назначения"},
                                                       {"002", "Земли населённых пунктов"},
                                                       {"004", std::string(Utf8Left(kLongName, 255))},
                                                       {"005", ""}};
  // The table's NAME of code 004 is cut by Utf8Left to the field's 255, and code 005 keeps an
  // empty name.
  EXPECT_EQ(Rows(*book), expected);
  // Values keep the whole name.
  EXPECT_EQ(Values(categories),
            (std::vector<std::string>{"001=Земли сельскохозяйственного назначения",
                                      "002=Земли населённых пунктов", "004=" + kLongName, "005="}));
  EXPECT_TRUE(categories.ExistCodeValue("004"));

  // A book whose XSD has no schema is created without rows.
  TRef<IKorvanRefBook> emptyBook = HostBook(empty.FGuid);
  ASSERT_TRUE(emptyBook);
  EXPECT_TRUE(Rows(*emptyBook).empty());
  EXPECT_EQ(empty.FValues.Count(), 0);

  // A second run finds the book, restores changed names and missing codes and keeps other rows. The
  // name of code 002 is restored although another row holds that name.
  content->UpdateWhere("[NAME]=?", "[CODE]=?", TVariant::ArrayOf({TVariant("Устарело"), TVariant("002")}));
  content->Insert("[CODE],[NAME]", "?,?",
                  TVariant::ArrayOf({TVariant("009"), TVariant("Земли населённых пунктов")}));
  content->DeleteWhere("[CODE]=?", TVariant("005"));
  Manager->EnsureRefBooks();
  std::map<std::string, std::string> again = expected;
  again["009"] = "Земли населённых пунктов";
  // 002 and 005 come back with their names and 009 stays, so the table holds five codes while
  // FValues still count four, not eight.
  EXPECT_EQ(Rows(*HostBook(kBookGuid)), again);
  EXPECT_EQ(categories.FValues.Count(), 4);
}

TEST_F(RefBooksManagerTest, RepairsFieldsAndIndexesOfAnExistingTable) {
  // The host table has "Code" where the schema says "CODE", indexed together with another field.
  TRef<IKorvanRefBook> book = Manager->CreateRefBook(
      *Book(kBookGuid, "dOld", "dCategories.xsd", {Field("Code", false, 20), Field("Extra", false, 10)}));
  // An index over two fields that names Code second.
  book->Content()->Indexes()->AddIndex("", "Extra;Code", 3);
  book->Content()->ApplyStructure();

  // The schema's book has CODE and NAME. The repair renames Code in place, appends NAME, and
  // replaces the two-field index with one on CODE alone.
  Manager->CheckAndRepairTable(*book, *Book(kBookGuid, "dOld", "dCategories.xsd"));
  TRef<IKorvanSemDbTable> content = HostBook(kBookGuid)->Content();
  std::vector<std::string> fields;
  for (int32_t i = 0; i < content->Fields()->Count(); ++i)
    fields.push_back(content->Fields()->Item(i)->Name());
  EXPECT_EQ(fields, (std::vector<std::string>{"CODE", "Extra", "NAME"}));
  ASSERT_EQ(content->Indexes()->Count(), 1);
  EXPECT_EQ(content->Indexes()->Item(0)->FieldNames(), "CODE");
}

TEST_F(RefBooksManagerTest, IndexesAMissingFieldOnlyByAWholeListItem) {
  TRef<IKorvanRefBook> book = Manager->CreateRefBook(*Book(
      kBookGuid, "dOld", "dCategories.xsd", {Field("PARENTCODE", false, 20), Field("NAME", false, 255)}));
  book->Content()->Indexes()->AddIndex("", "PARENTCODE", 3);
  book->Content()->ApplyStructure();

  // PARENTCODE contains CODE as text, but an index is matched by whole items of its field list, so
  // an index on CODE must still be added after the existing one.
  Manager->CheckAndRepairTable(*book, *Book(kBookGuid, "dOld", "dCategories.xsd"));
  TRef<IKorvanDbIndexes> indexes = HostBook(kBookGuid)->Content()->Indexes();
  ASSERT_EQ(indexes->Count(), 2);
  EXPECT_EQ(indexes->Item(0)->FieldNames(), "PARENTCODE");
  EXPECT_EQ(indexes->Item(1)->FieldNames(), "CODE");
}

TEST_F(RefBooksManagerTest, MakesUniqueTableNamesByHostVersion) {
  // dTaken now exists as a table, so it is the name to avoid.
  AddSemTable(*AddLayer("Слой"), "Таблица", "dTaken", 0, {{"A", kftString}});
  // Below 4.6 a taken name gets a random number; the exact result is then open.
  struct TCase {
    const char* Version;
    const char* Name;
    const char* Expected;
  } cases[] = {{"4.5.9", "dFree", "dFree"},
               {"4.5.9", "dTaken", nullptr},
               {"4.6", "dTaken", "dTaken1"},
               {"5.0.0.0", "dFree", "dFree"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Version) + " " + c.Name);
    // The host version chooses the rule. From 4.6 on, a numeric suffix is tried, so the taken
    // dTaken becomes dTaken1.
    Host.App->SetVersion(c.Version);
    const std::string name = Manager->MakeUniqueTableName(c.Name);
    if (c.Expected) {
      EXPECT_EQ(name, c.Expected);
    } else {
      EXPECT_EQ(name.rfind(c.Name, 0), 0u) << name;
      EXPECT_GT(name.size(), std::string(c.Name).size());
    }
    // Whatever the rule, the returned name names no existing table.
    EXPECT_FALSE(Db->DbTables()->TableExists(name)) << name;
  }
}

TEST_F(RefBooksManagerTest, StopsAtTheFirstFailingBook) {
  // A book name holding quotes, a semicolon and a comment mark.
  const std::string hostile = "d\"; DROP TABLE korvan_maps; --";
  struct TCase {
    std::string Guid;
    std::string Name;
    const char* Xsd;
    std::string Message;
  } cases[] = {
      {kBookGuid, "dFirst", "absent.xsd",
       "Error function \"EnsureRefBook\": Не найден файл \"" + kDataDir + "RefBooks/absent.xsd\""},
      {kBookGuid, "dFirst", "no-simple-type.xsd",
       "Error function \"EnsureRefBook\": Ошибка заполнения справочника из файла \"" + kDataDir +
           "RefBooks/no-simple-type.xsd\""},
      // A failing step is named in place of its cause.
      {"5E1B0C7A-0000-4000-8000-0000000000A1", "dFirst", "dCategories.xsd",
       "Error function \"EnsureRefBook\": Error function \"CreateRefBook\""},
      {kBookGuid, hostile, "dCategories.xsd", "Error function \"EnsureRefBook\": Error function \"CreateRefBook\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Xsd);
    // The list is cleared for each case, so each run sees exactly the failing book followed by a
    // good one.
    Schema->RefBooks().Clear();
    AddBook(Book(c.Guid, c.Name, c.Xsd));
    TRefBook& second = AddBook(Book("{5E1B0C7A-0000-4000-8000-0000000000A3}1", "dSecond", "dCategories.xsd"));
    // The first book's failure ends the run: the second book gets neither values nor a host book.
    EXPECT_EQ(FailureOf([&] { Manager->EnsureRefBooks(); }), c.Message);
    EXPECT_EQ(second.FValues.Count(), 0);
    EXPECT_FALSE(Manager->GetRefBookByGuid(second.FGuid));
  }
  // The hostile name reaches no statement: the table name is refused before anything is made of it.
  EXPECT_EQ(FailureOf([&] { Manager->CreateRefBook(*Book(kBookGuid, hostile, "dCategories.xsd")); }),
            "Error function \"MakeUniqueTableName\". RefBookName = \"" + hostile + "\"");
  // The host map is still there after the refused names.
  EXPECT_TRUE(Db->MapExists(Host.MapId));
}

// The id space registered for a new book runs from the first "{" for as many characters as the first "}"
// stands from the start: the braced GUID only when the text begins with it.
TEST_F(RefBooksManagerTest, ANewBooksIdSpaceRunsFromTheFirstBraceAsFarAsTheFirstClosingBraceStands) {
  const std::string guid = "{5E1B0C7A-0000-4000-8000-0000000000A1}";
  struct TCase {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"5E1B0C7A-0000-4000-8000-0000000000A1", "Не удалось получить IDSpace"},
      {"x" + guid + "7", "\"" + guid + "7\" не является GUID"},
      {"}" + guid + "7", "\"{\" не является GUID"},
  };
  // Failed creations register no id space: the count is the same after all three cases.
  const std::string spaces = Query("SELECT COUNT(*) FROM korvan_id_spaces");
  // The cut starts at the first "{" and takes as many characters as the first "}"'s index plus
  // one. In "x{…}7" the "}" stands at 38, so 39 characters from index 1 give the GUID with its
  // trailing 7. In "}{…}7" the "}" is at 0, giving just "{". With no "{" at all, no id space is
  // got.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FailureOf([&] { Manager->CreateRefBook(*Book(c.Text, "dFirst", "dCategories.xsd")); }),
              c.Message);
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_id_spaces"), spaces);
  // With the GUID first, the cut is exactly the braced GUID and the book is made.
  EXPECT_EQ(FailureOf([&] { Manager->CreateRefBook(*Book(guid + "7", "dFirst", "dCategories.xsd")); }), "");
  EXPECT_TRUE(Manager->GetRefBookByGuid(guid + "7"));
}

TEST_F(RefBooksManagerTest, XsdNamesAreJoinedToTheRefBooksFolderAsTheyStand) {
  // A module folder of its own whose "RefBooks" holds a link to a folder beside it.
  const std::string module = std::string(QEL_TEST_BINARY_DIR) + "/refbooks-module/";
  std::filesystem::remove_all(module);
  std::filesystem::create_directories(module + "RefBooks/sub");
  std::filesystem::create_directories(module + "outside");
  std::filesystem::copy_file(kDataDir + "RefBooks/dCategories.xsd", module + "RefBooks/dCategories.xsd");
  std::filesystem::copy_file(kDataDir + "RefBooks/dCategories.xsd", module + "outside/dCategories.xsd");
  // RefBooks/away links to the sibling outside folder, so names through it, like names through
  // "..", lead out of RefBooks.
  std::filesystem::create_directory_symlink("../outside", module + "RefBooks/away");
  Manager->SetThisModulePath(module);

  // Every spelling, backslashes included, must load the codes without a failure.
  for (const char* name :
       {"dCategories.xsd", "./dCategories.xsd", "sub/../dCategories.xsd", "sub\\..\\dCategories.xsd",
        "../outside/dCategories.xsd", "..\\outside\\dCategories.xsd", "away/dCategories.xsd",
        "sub/../../outside/dCategories.xsd"}) {
    Schema->RefBooks().Clear();
    TRefBook& book = AddBook(Book(kBookGuid, "dCategories", name));
    EXPECT_EQ(FailureOf([&] { Manager->EnsureRefBooks(); }), "") << name;
    EXPECT_GT(book.FValues.Count(), 0) << name;
  }
  // A name that joins to a folder names no file.
  for (const char* folder : {"..", ".", "sub"}) {
    Schema->RefBooks().Clear();
    TRefBook& book = AddBook(Book(kBookGuid, "dCategories", folder));
    // A name that joins to a folder yields the not-found message with the joined path, and no
    // values.
    EXPECT_EQ(FailureOf([&] { Manager->EnsureRefBooks(); }),
              "Error function \"EnsureRefBook\": Не найден файл \"" + module + "RefBooks/" + folder + "\"");
    EXPECT_EQ(book.FValues.Count(), 0) << folder;
  }
  std::filesystem::remove_all(module);
}

TEST_F(RefBooksManagerTest, AnXsdThatIsAFolderIsNotFoundAndOneThatIsAPipeIsRefusedForWhatItIs) {
  const std::string module = std::string(QEL_TEST_BINARY_DIR) + "/refbooks-not-regular/";
  std::filesystem::remove_all(module);
  // A folder whose name ends in .xsd.
  std::filesystem::create_directories(module + "RefBooks/folder.xsd");
  // Opening a FIFO for reading blocks until a writer appears, so each run is wrapped in
  // ReturnsAlone.
  TTestFifo fifo(module + "RefBooks/pipe.xsd");
  ASSERT_TRUE(fifo.Made());
  Manager->SetThisModulePath(module);
  const std::string folder = module + "RefBooks/folder.xsd", pipe = module + "RefBooks/pipe.xsd";
  for (const auto& [xsd, expected] :
       {std::pair<std::string, std::string>{
            "pipe.xsd", "Файл \"" + pipe + "\" является именованным каналом, а не обычным файлом"},
        {"folder.xsd", "Не найден файл \"" + folder + "\""}}) {
    SCOPED_TRACE(xsd);
    Schema->RefBooks().Clear();
    AddBook(Book(kBookGuid, "dCategories", xsd));
    std::string message;
    EXPECT_TRUE(fifo.ReturnsAlone([&] { message = FailureOf([&] { Manager->EnsureRefBooks(); }); }));
    EXPECT_EQ(message, "Error function \"EnsureRefBook\": " + expected);
    // Neither failure leaves a host book behind.
    EXPECT_FALSE(Manager->GetRefBookByGuid(kBookGuid));
  }
  std::filesystem::remove_all(module);
}

// Another import ensures the same books at each point of this one's run, on a connection of its own:
// both end without a failure, and each book is there once, in an id space of its own, with one table that
// holds each code once. Each point takes books the database has not seen.
TEST_F(RefBooksManagerTest, AnotherImportEnsuringTheSameBooksMeanwhileFindsWhatThisOneMade) {
  // A second connection to the same file with its own application, schema and manager, standing
  // for the other import.
  TRef<THostDb> otherDb = THostDb::Open(FileName());
  TRef<IKorvanApplication> otherApp = MakeRef<THostApplication>(otherDb, Host.ProjectId);
  TRef<TTableStructure> otherSchema = MakeRef<TTableStructure>(otherApp.Get());
  TRef<TRefBooksManager> other = MakeRef<TRefBooksManager>(otherApp.Get(), otherSchema.Get());
  other->SetThisModulePath(kDataDir);
  int point = 0;
  // Each point moves the other import to a later step of this run. The loop ends when that point
  // is no longer reached, or at 2000.
  for (bool reached = true; reached && point < 2000;) {
    ++point;
    SCOPED_TRACE(point);
    const std::string a = "dA" + std::to_string(point) + "x", b = "dB" + std::to_string(point) + "x";
    char guids[2][64];
    // The GUIDs and names carry the point, so each point uses books the database has not seen.
    std::snprintf(guids[0], sizeof guids[0], "{5E1B0C7A-0000-4000-8000-%012d}7", 2 * point);
    std::snprintf(guids[1], sizeof guids[1], "{5E1B0C7A-0000-4000-8000-%012d}3", 2 * point + 1);
    for (TTableStructure* schema : {Schema.Get(), otherSchema.Get()}) {
      schema->RefBooks().Clear();
      schema->RefBooks().Add(Book(guids[0], a, "dCategories.xsd").Get());
      schema->RefBooks().Add(Book(guids[1], b, "dCategories.xsd").Get());
    }
    const std::string spaces = Query("SELECT COUNT(*) FROM korvan_id_spaces");

    // The other import's EnsureRefBooks runs at step point of this run on its own connection.
    // Finish gives its failure text, empty when there is none.
    TInterleaving meanwhile(*Db, point, *otherDb, [&] { other->EnsureRefBooks(); });
    EXPECT_EQ(FailureOf([&] { Manager->EnsureRefBooks(); }), "");
    EXPECT_EQ(meanwhile.Finish(), "");
    reached = meanwhile.Reached();
    EXPECT_EQ(Query("SELECT group_concat(name, ',') FROM (SELECT name FROM korvan_ref_books WHERE name LIKE '% d_" +
                    std::to_string(point) + "x' ORDER BY name)"),
              "Справочник " + a + ",Справочник " + b);
    // Exactly two new id spaces, one per book, whichever import made them.
    EXPECT_EQ(std::stoi(Query("SELECT COUNT(*) FROM korvan_id_spaces")), std::stoi(spaces) + 2);
    EXPECT_EQ(Query("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND "
                    "name GLOB 'd?" + std::to_string(point) + "x*' ORDER BY name)"),
              a + "," + b);
    for (const std::string& table : {a, b})
      EXPECT_EQ(Query("SELECT COUNT(*) || '/' || COUNT(DISTINCT CODE) FROM " + table), "4/4") << table;
    EXPECT_EQ(Schema->RefBooks().GetItems(1)->FValues.Count(), 4);
    // The other manager ran only if the point was reached, so only then must its values be filled.
    if (reached) EXPECT_EQ(otherSchema->RefBooks().GetItems(1)->FValues.Count(), 4);
    // Stops at the first failing point instead of repeating that failure at every later point.
    if (HasFailure()) break;
  }
  // More than 20 reached points shows the interleaving covered a real stretch of the run.
  EXPECT_GT(point, 20);
}

// Another program holds the database's write lock past the wait: the run stops with the store's reason, not
// with the name of the step that waited, and nothing of the book is made.
TEST_F(RefBooksManagerTest, ADatabaseBusyWithAnotherProgramIsNamedAsTheCause) {
  AddBook(Book(kBookGuid, "dCategories", "dCategories.xsd"));
  TRef<THostDb> otherDb = THostDb::Open(FileName());
  // The other connection's open transaction holds the write lock.
  otherDb->StartTransaction();
  // With the wait callback returning false, the lock is still held when the wait ends.
  SetLockWait(*Db, [](int) { return false; });
  const std::string message = FailureOf([&] { Manager->EnsureRefBooks(); });
  EXPECT_EQ(message.rfind("Error function \"EnsureRefBook\": Ошибка базы данных: база данных занята другой программой (", 0),
            0u)
      << message;
  // Once the lock is released, nothing of the book is found, and a new run makes it.
  otherDb->RollbackTransaction();
  EXPECT_FALSE(Manager->GetRefBookByGuid(kBookGuid));
  EXPECT_EQ(FailureOf([&] { Manager->EnsureRefBooks(); }), "");
  EXPECT_TRUE(Manager->GetRefBookByGuid(kBookGuid));
}

TEST_F(RefBooksManagerTest, NeedsASchemaAndAnOpenDatabase) {
  TRef<TRefBooksManager> withoutSchema = MakeRef<TRefBooksManager>(Host.App.Get(), nullptr);
  // Without a schema the failure comes before any book, with its own message and no EnsureRefBook
  // prefix.
  EXPECT_EQ(FailureOf([&] { withoutSchema->EnsureRefBooks(); }), "Не инициализирован \"FTableStructure\"");

  AddBook(Book(kBookGuid, "dCategories", "dCategories.xsd"));
  // With no active database the failure comes from EnsureRefBook for the first book.
  Host.App->SetActiveDb(nullptr);
  EXPECT_EQ(FailureOf([&] { Manager->EnsureRefBooks(); }), "Error function \"EnsureRefBook\": Не открыта база данных");
}

} // namespace
