#include "KorvanLib/Helpers/KorvanAPIHelpers.RefBooks.h"

#include <gtest/gtest.h>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SemTables.h"
#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Model/GisTypes.h"
#include "tests/KorvanLib/Helpers/LinesLog.h"
#include "tests/host/HostFixture.h"

namespace {

// A record of (name, value) texts, in the order given.
TRef<TSemDataRecord> Record(std::initializer_list<std::pair<const char*, TVariant>> aValues,
                            TMapObjectElementOperation anOperation = eoNone) {
  auto record = MakeRef<TSemDataRecord>();
  for (const auto& [name, value] : aValues) record->FValues.Add(MakeRef<TFieldValue>(name, name, value).Get());
  record->FOperation = anOperation;
  return record;
}

class RefBooksTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    Log = MakeRef<TLinesLog>();
    Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), TRef<ILogger>(Log));
  }
  void TearDown() override {
    Helper = nullptr;
    HostFixture::TearDown();
  }
  // A reference book with CODE (text), NAME (text) and RANK (integer), and a primary index on CODE
  // when asked.
  TRef<IKorvanRefBook> AddBook(const std::string& aName, const std::string& aTable, bool aKeyed) {
    TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
    book->SetName(aName);
    book->SetDbTableName(aTable);
    TRef<IKorvanSemDbTable> content = book->Content();
    content->Fields()->AddField("CODE", kftString, 20, 0, 0);
    content->Fields()->AddField("NAME", kftString, 100, 0, 0);
    content->Fields()->AddField("RANK", kftInteger, 0, 0, 0);
    if (aKeyed) content->Indexes()->AddIndex("", "CODE", 1);
    content->ApplyStructure();
    book->Save();
    return book;
  }
  // The rows as "CODE=NAME" texts, ordered by code.
  std::vector<std::string> Rows(IKorvanRefBook& aBook) {
    TSemDataRecordList rows(true);
    Helper->RefBookContent().GetRefBookContent(aBook, rows);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < rows.Count(); ++i)
      lines.push_back(rows.GetItem(i)->FValues.AsString("CODE") + "=" + rows.GetItem(i)->FValues.AsString("NAME"));
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  TRef<TLinesLog> Log;
  TRef<TKorvanDbHelper> Helper;
};

TEST_F(RefBooksTest, FoundByIdGuidTableNameAndName) {
  TRef<IKorvanRefBook> kinds = AddBook("Виды угодий", "ct_kinds", false);
  const std::string guidText = "{0123ABCD-4567-489A-8BCD-EF0123456789}";
  TRef<IKorvanRefBook> bySymbol = AddBook("Категории", "ct_0123abcd4567489a8bcdef0123456789", false);
  TGUID guid;
  ASSERT_TRUE(TryStringToGUID(guidText, guid));
  auto id = [](const std::string& anId, const std::string& aName, const TGUID& aGuid) {
    TKorvanID result;
    result.Assign(anId, aName, aGuid, "");
    return result;
  };
  TRefBooksHelper& books = Helper->RefBooks();
  EXPECT_EQ(books.GetRefBook(id(kinds->Id(), "", TGUID()))->Id(), kinds->Id());
  // Without a system object of that GUID the table name "ct_" + its digits finds it.
  EXPECT_EQ(books.GetRefBook(id("", "", guid))->Id(), bySymbol->Id());
  Db->SetSysObjectIdentity(kinds->Id(), guidText, "");
  EXPECT_EQ(books.GetRefBook(id("", "", guid))->Id(), kinds->Id());
  EXPECT_EQ(books.GetRefBook(id("0001FFFFFFF0", "ВИДЫ УГОДИЙ", TGUID()))->Id(), kinds->Id());
  EXPECT_FALSE(books.GetRefBook(id("0001FFFFFFF0", "Нет такого", TGUID())));
  EXPECT_FALSE(books.FindRefBook(Host.MapId));
}

TEST_F(RefBooksTest, RowsAreKeyedByTheFirstIndex) {
  TRef<IKorvanRefBook> book = AddBook("Виды", "ct_kinds", true);
  TSemDataRecordList first(true);
  first.Add(Record({{"CODE", TVariant("01")}, {"NAME", TVariant("Пашня")}}).Get());
  first.Add(Record({{"CODE", TVariant("02")}, {"NAME", TVariant("Сад")}}).Get());
  first.Add(Record({{"CODE", TVariant("03")}, {"NAME", TVariant("Луг")}}).Get());
  Helper->RefBookContent().UpdateContent(book->Id(), first);
  EXPECT_EQ(Rows(*book), (std::vector<std::string>{"01=Пашня", "02=Сад", "03=Луг"}));

  // Values are found by name in each record, whatever their order. Every mark is reset: a record whose
  // key the table has updates its row, any other is inserted.
  TSemDataRecordList second(true);
  second.Add(Record({{"CODE", TVariant("02")}, {"NAME", TVariant("Многолетние насаждения")}}).Get());
  second.Add(Record({{"NAME", TVariant("Пастбище")}, {"CODE", TVariant("04")}}, eoUpdate).Get());
  second.Add(Record({{"CODE", TVariant("03")}, {"NAME", TVariant("Сенокос")}}, eoDelete).Get());
  Helper->RefBookContent().UpdateContent(*book, second);
  EXPECT_EQ(second.GetItem(0)->FOperation, eoUpdate);
  EXPECT_EQ(second.GetItem(1)->FOperation, eoNone);
  EXPECT_EQ(second.GetItem(2)->FOperation, eoUpdate);
  EXPECT_EQ(Rows(*book),
            (std::vector<std::string>{"01=Пашня", "02=Многолетние насаждения", "03=Сенокос", "04=Пастбище"}));

  // The table's first index keys the rows, also when a later one is the primary index.
  TRef<IKorvanRefBook> byName = Db->RefBooks()->Add();
  byName->SetName("По названию");
  byName->SetDbTableName("ct_by_name");
  TRef<IKorvanSemDbTable> content = byName->Content();
  content->Fields()->AddField("CODE", kftString, 20, 0, 0);
  content->Fields()->AddField("NAME", kftString, 100, 0, 0);
  content->Indexes()->AddIndex("", "NAME", 0);
  content->Indexes()->AddIndex("", "CODE", 1);
  content->ApplyStructure();
  byName->Save();
  Helper->RefBookContent().UpdateContent(*byName, first);
  TSemDataRecordList renumbered(true);
  renumbered.Add(Record({{"CODE", TVariant("09")}, {"NAME", TVariant("Сад")}}).Get());
  Helper->RefBookContent().UpdateContent(*byName, renumbered);
  EXPECT_EQ(Rows(*byName), (std::vector<std::string>{"01=Пашня", "03=Луг", "09=Сад"}));
}

TEST_F(RefBooksTest, TableWithoutIndexIsKeyedByItsFirstField) {
  TRef<IKorvanRefBook> book = AddBook("Без ключа", "ct_nokey", false);
  TSemDataRecordList first(true);
  first.Add(Record({{"NAME", TVariant("Пашня")}, {"CODE", TVariant("01")}}).Get());
  first.Add(Record({{"CODE", TVariant("02")}, {"NAME", TVariant("Сад")}, {"RANK", TVariant("не число")}}).Get());
  first.Add(Record({{"CODE", TVariant("03")}, {"NAME", TVariant("Луг")}}).Get());
  Helper->RefBookContent().UpdateContent(*book, first);
  // A row the table refuses is logged, and the next one goes in.
  EXPECT_EQ(Rows(*book), (std::vector<std::string>{"01=Пашня", "03=Луг"}));
  ASSERT_EQ(Log->Lines.size(), 1u);
  EXPECT_EQ(Log->Lines[0].rfind("Запись справочника <", 0), 0u) << Log->Lines[0];

  // Records without the first field are still keyed by it: they match no row and are inserted, the
  // rows there stay.
  TSemDataRecordList more(true);
  more.Add(Record({{"NAME", TVariant("Лес")}}).Get());
  more.Add(Record({{"CODE", TVariant("03")}, {"NAME", TVariant("Луг пойменный")}}, eoDelete).Get());
  Helper->RefBookContent().UpdateContent(*book, more);
  EXPECT_EQ(Rows(*book), (std::vector<std::string>{"01=Пашня", "03=Луг пойменный", "=Лес"}));
}

TEST_F(RefBooksTest, RecordsWithoutTheIndexFieldsRefillTheTable) {
  TRef<IKorvanRefBook> book = AddBook("Виды", "ct_kinds", true);
  TSemDataRecordList first(true);
  first.Add(Record({{"CODE", TVariant("01")}, {"NAME", TVariant("Пашня")}}).Get());
  Helper->RefBookContent().UpdateContent(*book, first);

  // An update among them is refused before anything changes.
  TSemDataRecordList refill(true);
  refill.Add(Record({{"NAME", TVariant("Лес")}}).Get());
  refill.Add(Record({{"NAME", TVariant("Болото")}}, eoUpdate).Get());
  EXPECT_THROW(Helper->RefBookContent().UpdateContent(*book, refill), EKorvanException);
  EXPECT_EQ(Rows(*book), std::vector<std::string>{"01=Пашня"});
  // A row the table refuses is logged and the refill goes on without it.
  refill.GetItem(1)->FOperation = eoNone;
  refill.Add(Record({{"NAME", TVariant("Луг")}, {"RANK", TVariant("не число")}}).Get());
  Helper->RefBookContent().UpdateContent(*book, refill);
  EXPECT_EQ(Rows(*book), (std::vector<std::string>{"=Болото", "=Лес"}));
  EXPECT_EQ(Log->Lines.size(), 1u);
}

TEST_F(RefBooksTest, AFailedUpdateRaisesAndWhatWentBeforeStays) {
  TRef<IKorvanRefBook> book = AddBook("Виды", "ct_kinds", true);
  TSemDataRecordList first(true);
  first.Add(Record({{"CODE", TVariant("01")}, {"NAME", TVariant("Пашня")}}).Get());
  Helper->RefBookContent().UpdateContent(*book, first);
  TSemDataRecordList second(true);
  second.Add(Record({{"CODE", TVariant("02")}, {"NAME", TVariant("Сад")}}).Get());
  second.Add(Record({{"CODE", TVariant("01")}, {"RANK", TVariant("не число")}}).Get());
  EXPECT_THROW(Helper->RefBookContent().UpdateContent(*book, second), Exception);
  EXPECT_EQ(Rows(*book), (std::vector<std::string>{"01=Пашня", "02=Сад"}));
  EXPECT_FALSE(Db->InTransaction());
}

TEST_F(RefBooksTest, MissingReferenceBookRaises) {
  TSemDataRecordList rows(true);
  rows.Add(Record({{"CODE", TVariant("01")}}).Get());
  try {
    Helper->RefBookContent().UpdateContent("0001FFFFFFF0", rows);
    ADD_FAILURE() << "no error";
  } catch (const EKorvanException& e) {
    EXPECT_EQ(e.Message(), "Не найден справочник 0001FFFFFFF0");
  }
}

// A reference-book record of CODE and NAME texts on a table name.
TRef<TRefBookData> BookData(const std::string& anId, const std::string& aName, const std::string& aTable) {
  auto data = MakeRef<TRefBookData>();
  if (!anId.empty()) data->SetID(StrToBinId(anId));
  data->SetName(aName);
  data->SetTableName(aTable);
  for (const char* name : {"CODE", "NAME"}) {
    TFieldData* field = data->Fields().Add();
    field->SetName(name);
    field->SetDataType("String");
    field->SetDataSize(100);
  }
  return data;
}

TEST_F(RefBooksTest, ReferenceBooksAreWrittenWithTheirTablesAndRows) {
  TRef<TRefBookData> data = BookData("", "Категории земель", "ct_categories");
  TGUID guid;
  ASSERT_TRUE(TryStringToGUID("{7D1E2F30-4A5B-4C6D-8E7F-901A2B3C4D5E}", guid));
  data->SetGuid(guid);
  const std::string id = Helper->RefBooks().AddOrUpdateRefBook(*data);
  EXPECT_EQ(Log->Lines, std::vector<std::string>{"Создан новый справочник " + id + ":Категории земель"});
  // The host knows the GUID it was written with: the book is found by it alone.
  TKorvanID byGuid;
  byGuid.Assign("", "", guid, "");
  TRef<IKorvanRefBook> found = Helper->RefBooks().GetRefBook(byGuid);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Id(), id);
  TRef<IKorvanRefBook> book = Db->GetRefBook(id);
  EXPECT_EQ(book->DbTableName(), "ct_categories");
  TRef<IKorvanDbIndexes> indexes = book->Content()->Indexes();
  ASSERT_EQ(indexes->Count(), 1);
  EXPECT_EQ(indexes->Item(0)->FieldNames(), "CODE");
  EXPECT_EQ(indexes->Item(0)->Options(), 3);

  TSemDataRecordList rows(true);
  rows.Add(Record({{"CODE", TVariant("003001000000")}, {"NAME", TVariant("Земли населённых пунктов")}}).Get());
  Helper->RefBookContent().UpdateContent(id, rows);

  // Under its id the book is updated: new name and fields, the table keeps its name and its rows.
  Log->Lines.clear();
  TRef<TRefBookData> update = BookData(id, "Категории", "ct_other");
  TFieldData* rank = update->Fields().Add();
  rank->SetName("RANK");
  rank->SetDataType("Integer");
  EXPECT_EQ(Helper->RefBooks().AddOrUpdateRefBook(*update), id);
  EXPECT_EQ(Log->Lines, std::vector<std::string>{"Обновлен справочник " + id + ":Категории"});
  book = Db->GetRefBook(id);
  EXPECT_EQ(book->Name(), "Категории");
  EXPECT_EQ(book->DbTableName(), "ct_categories");
  EXPECT_EQ(book->Content()->Fields()->Count(), 3);
  EXPECT_EQ(Rows(*book), std::vector<std::string>{"003001000000=Земли населённых пунктов"});
  EXPECT_FALSE(Helper->DbTables().SemDbTableExists("ct_other"));

  // A new book under a given id gets a free table name: another book's table is never taken over.
  const std::string given = Db->NewId();
  EXPECT_EQ(Helper->RefBooks().AddOrUpdateRefBook(*BookData(given, "Копия", "ct_categories")), given);
  EXPECT_EQ(Db->GetRefBook(given)->DbTableName(), "ct_categories1");
  EXPECT_EQ(Rows(*Db->GetRefBook(id)).size(), 1u);

  // The metadata goes, the rows stay.
  Helper->RefBooks().DeleteRefBook(*Db->GetRefBook(given));
  EXPECT_FALSE(Db->RefBookExists(given));
  EXPECT_TRUE(Helper->DbTables().SemDbTableExists("ct_categories1"));
}

// A reference book made again after DeleteRefBook takes up the table its record names, left behind with
// its rows. A table another reference book or a semantic table keeps is never taken over: the new book
// gets a free name beside it.
TEST_F(RefBooksTest, ABookMadeAgainTakesUpItsTableLeftBehind) {
  const std::string id = Helper->RefBooks().AddOrUpdateRefBook(*BookData("", "Категории земель", "ct_lands"));
  TSemDataRecordList rows(true);
  rows.Add(
      Record({{"CODE", TVariant("003001000000")}, {"NAME", TVariant("Земли населённых пунктов")}}).Get());
  Helper->RefBookContent().UpdateContent(id, rows);
  Helper->RefBooks().DeleteRefBook(*Db->GetRefBook(id));
  ASSERT_TRUE(Helper->DbTables().SemDbTableExists("ct_lands"));

  const std::string again =
      Helper->RefBooks().AddOrUpdateRefBook(*BookData("", "Категории земель", "ct_lands"));
  EXPECT_NE(again, id);
  TRef<IKorvanRefBook> book = Db->GetRefBook(again);
  EXPECT_EQ(book->DbTableName(), "ct_lands");
  EXPECT_EQ(Rows(*book), std::vector<std::string>{"003001000000=Земли населённых пунктов"});
  EXPECT_FALSE(Helper->DbTables().SemDbTableExists("ct_lands1"));

  // the same book under its old id takes it up as well
  Helper->RefBooks().DeleteRefBook(*book);
  EXPECT_EQ(Helper->RefBooks().AddOrUpdateRefBook(*BookData(id, "Категории земель", "ct_lands")), id);
  EXPECT_EQ(Db->GetRefBook(id)->DbTableName(), "ct_lands");
  EXPECT_EQ(Rows(*Db->GetRefBook(id)).size(), 1u);

  // tables other objects keep: another book's (the name compared ignoring case), a semantic table's
  auto semTable = MakeRef<TSemTableData>();
  semTable->SetID(StrToBinId(Db->NewId()));
  semTable->SetName("Участки");
  semTable->SetTableName("sem_parcels");
  semTable->SetOwnerID(StrToBinId(Host.MapId));
  Helper->SemTables().AddOrUpdateSemTable(*semTable);
  ASSERT_EQ(semTable->TableName(), "sem_parcels");
  const std::string other = Helper->RefBooks().AddOrUpdateRefBook(*BookData("", "Копия", "CT_LANDS"));
  EXPECT_EQ(Db->GetRefBook(other)->DbTableName(), "CT_LANDS1");
  const std::string parcels = Helper->RefBooks().AddOrUpdateRefBook(*BookData("", "Участки", "sem_parcels"));
  EXPECT_EQ(Db->GetRefBook(parcels)->DbTableName(), "sem_parcels1");
  EXPECT_EQ(Rows(*Db->GetRefBook(id)).size(), 1u);
  // a name the store keeps for no database table: its list of layers, a view
  ASSERT_TRUE(Helper->DbTables().SemDbTableExists("Слои"));
  const std::string layers = Helper->RefBooks().AddOrUpdateRefBook(*BookData("", "Слои", "Слои"));
  EXPECT_EQ(Db->GetRefBook(layers)->DbTableName(), "Слои1");
}

// A failure after the reference book was made leaves it as the host keeps it: the helper undoes nothing.
TEST_F(RefBooksTest, AReferenceBookWhoseTableCannotBeWrittenStays) {
  TRef<TRefBookData> data = BookData("", "Сломанный", "ct_broken");
  data->Fields().GetItem(1)->SetDataType("NoSuchType");
  const int32_t before = Db->RefBooks()->Count();
  EXPECT_THROW(Helper->RefBooks().AddOrUpdateRefBook(*data), EKorvanHostError);
  EXPECT_EQ(Db->RefBooks()->Count(), before + 1);
  EXPECT_TRUE(Helper->RefBooks().FindByName("Сломанный"));
  // An id of another kind of object is refused, not taken.
  EXPECT_THROW(Helper->RefBooks().AddOrUpdateRefBook(*BookData(Host.MapId, "Карта?", "ct_map")), EKorvanHostError);
  EXPECT_EQ(Db->GetMap(Host.MapId)->MapKind(), kmkVector);
}

TEST_F(RefBooksTest, AReferenceBookIsReadBackWithItsRows) {
  TRef<TRefBookData> data = BookData("", "Виды прав", "ct_rights");
  data->SetGroupName("Права");
  const std::string id = Helper->RefBooks().AddOrUpdateRefBook(*data);
  TSemDataRecordList rows(true);
  rows.Add(Record({{"CODE", TVariant("001001000000")}, {"NAME", TVariant("Собственность")}}).Get());
  rows.Add(Record({{"CODE", TVariant("001002000000")}, {"NAME", TVariant("Аренда")}}).Get());
  Helper->RefBookContent().UpdateContent(id, rows);

  std::unique_ptr<TRefBookInfo> info = Helper->RefBooks().GetRefBookInfo(id);
  EXPECT_EQ(info->RefBook().Name(), "Виды прав");
  EXPECT_EQ(info->RefBook().GroupName(), "Права");
  EXPECT_EQ(info->RefBook().Fields().Count(), 2);
  ASSERT_EQ(info->Content().Count(), 2);
  EXPECT_EQ(info->Content().GetItem(1)->FValues.AsString("NAME"), "Аренда");

  std::unique_ptr<TRefBookInfo> unknown = Helper->RefBooks().GetRefBookInfo("000100FFFFFF");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->RefBook().Name(), "");
  EXPECT_EQ(unknown->Content().Count(), 0);
}

} // namespace
