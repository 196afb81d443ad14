/*
 * Finds the host's reference books by id, GUID, table name or name, writes their metadata and
 * database tables, and reads and writes their rows as semantic records. TRefBooksHelper resolves
 * books through Db() and passes table and row work to the helpers reached through FHelper
 * (DbTables, SysObjects, RefBookContent). GetRefBookInfo joins the stored record from ReadSysData
 * with the rows from TRefBookContentHelper::GetRefBookContent. UpdateContent settles the key
 * fields first, then chooses insert or update for each record by comparing its key text with the
 * keys of the table's rows.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.RefBooks.h"

#include <algorithm>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SemTables.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"
#include "KorvanLib/Model/GisTypes.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// Scans the books in index order and returns the first non-null one aMatch accepts, else nullptr;
// with N books a lookup makes up to N calls to aMatch.
template <class F> TRef<IKorvanRefBook> FirstRefBook(IKorvanDb& aDb, F aMatch) {
  TRef<IKorvanRefBooks> books = aDb.RefBooks();
  for (int32_t i = 0, count = books->Count(); i < count; ++i) {
    TRef<IKorvanRefBook> book = books->Item(i);
    if (book && aMatch(*book)) return book;
  }
  return nullptr;
}

// The field names of the key: those of the first index, else the first field.
std::vector<std::string> KeyFieldNames(IKorvanSemDbTable& aTable) {
  std::vector<std::string> names;
  TRef<IKorvanDbIndexes> indexes = aTable.Indexes();
  if (indexes->Count() > 0) {
    const std::string text = indexes->Item(0)->FieldNames();
    size_t start = 0;
    // Using <= reads the segment after the last ';', or the whole text when there is none; e.g.
    // "A; B;" gives "A", " B" and "", which yields {"A", "B"} because empty trimmed names are
    // dropped.
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      std::string name(TrimText(std::string_view(text).substr(start, end - start)));
      if (!name.empty()) names.push_back(name);
      // When end is text.size(), start becomes size + 1 and the loop stops.
      start = end + 1;
    }
  } else if (aTable.Fields()->Count() > 0) {
    // A table with no fields gives an empty list, which UpdateContent handles as a table without a
    // key.
    names.push_back(aTable.Fields()->Item(0)->Name());
  }
  return names;
}

// The items of the names that the record holds, each with the index of its value in this record.
TFieldItemDynArray ItemsOf(const TSemDataRecord& aRecord, const std::vector<std::string>& aNames) {
  // Names the record lacks are skipped, so the result can be shorter than aNames; callers compare
  // the sizes to find a missing key value.
  TFieldItemDynArray items;
  for (const std::string& name : aNames)
    if (int32_t index = aRecord.FValues.IndexByName(name); index >= 0) items.push_back({name, index});
  return items;
}

} // namespace

// ---- TRefBooksHelper ----

bool TRefBooksHelper::IsExist(std::string_view anID) { return !anID.empty() && Db().RefBookExists(std::string(anID)); }

TRef<IKorvanRefBook> TRefBooksHelper::FindRefBook(std::string_view anID) {
  // An empty id returns nullptr without asking the database.
  if (!IsExist(anID)) return nullptr;
  return Db().GetRefBook(std::string(anID));
}

TRef<IKorvanRefBook> TRefBooksHelper::FindByName(std::string_view aName) {
  return FirstRefBook(Db(), [&](IKorvanRefBook& aBook) { return SameText(aBook.Name(), aName); });
}

// Each step runs only when the ones before found nothing and its own part of anID is set; e.g. an
// empty ID and a GUID with no system object fall through to the table-name scan, and then to the
// name.
TRef<IKorvanRefBook> TRefBooksHelper::GetRefBook(const TKorvanID& anID) {
  if (!anID.ID.IsEmpty())
    if (TRef<IKorvanRefBook> book = FindRefBook(anID.ID.ToString())) return book;
  if (!TGUIDEx::IsEmptyGUID(anID.Guid)) {
    if (TRef<IKorvanSysObjectInfo> object = FHelper->SysObjects().GetSysObjectByGuid(anID.Guid, ksoRefBook))
      if (TRef<IKorvanRefBook> book = FindRefBook(object->Id())) return book;
    // The name is compared with SameText, so a stored table name in another case still matches.
    const std::string table = "ct_" + LowerCase(TGUIDEx::ToSymbolString(anID.Guid));
    if (TRef<IKorvanRefBook> book =
            FirstRefBook(Db(), [&](IKorvanRefBook& aBook) { return SameText(aBook.DbTableName(), table); }))
      return book;
  }
  if (!anID.Name.empty()) return FindByName(anID.Name);
  return nullptr;
}

std::string TRefBooksHelper::AddOrUpdateRefBook(TRefBookData& aData) {
  // UpdateRefBook calls this again after the metadata is saved.
  aData.EnsurePrimaryIndex();
  const std::string id = aData.ID().ToString();
  // An empty id always creates a new book; an id that no book has creates one under that id
  // through AddWithId.
  TRef<IKorvanRefBook> book = id.empty() ? nullptr : FindRefBook(id);
  const bool existed = static_cast<bool>(book);
  if (!book) {
    TRef<IKorvanRefBooks> books = Db().RefBooks();
    book = id.empty() ? books->Add() : books->AddWithId(id);
    // The host stores a reference book with its table's name.
    book->SetDbTableName(FHelper->DbTables().TableNameFor(aData.TableName(), book->Id()));
  }
  book->SetName(aData.Name());
  book->Save();
  const std::string result = book->Id();
  // A failure here leaves a new reference book as the host keeps it.
  UpdateRefBook(*book, aData);
  // existed was taken before creation, so the log tells a new book from an updated one.
  Log().LogInfo(existed ? "Обновлен справочник %s:%s" : "Создан новый справочник %s:%s", {result, aData.Name()});
  return result;
}

// Metadata is saved before the database table is touched; AddOrUpdateDbTable reads the book's
// table name, which must already be set.
void TRefBooksHelper::UpdateRefBook(IKorvanRefBook& aRefBook, TRefBookData& aRefBookData) {
  aRefBook.SetName(aRefBookData.Name());
  // An existing table name is kept; only an empty one is derived from the record's table name and
  // the book's id.
  if (aRefBook.DbTableName().empty())
    aRefBook.SetDbTableName(FHelper->DbTables().TableNameFor(aRefBookData.TableName(), aRefBook.Id()));
  WriteSysData(aRefBook, aRefBookData);
  aRefBook.Save();
  aRefBookData.EnsurePrimaryIndex();
  FHelper->DbTables().AddOrUpdateDbTable(aRefBook.DbTableName(), aRefBookData);
}

void TRefBooksHelper::DeleteRefBook(IKorvanRefBook& aRefBook) { aRefBook.Delete(); }

// Always returns an object; for an unknown id it keeps the default empty record and no rows.
std::unique_ptr<TRefBookInfo> TRefBooksHelper::GetRefBookInfo(std::string_view anID) {
  auto info = std::make_unique<TRefBookInfo>();
  if (TRef<IKorvanRefBook> book = FindRefBook(anID)) {
    TRef<TObjectData> data = ReadSysData(*book);
    // Only a TRefBookData result replaces the default record; any other type read leaves it.
    if (auto* record = dynamic_cast<TRefBookData*>(data.Get())) info->SetRefBook(TRef<TRefBookData>(record));
    FHelper->RefBookContent().GetRefBookContent(*book, info->Content());
  }
  return info;
}

// ---- TRefBookInfo ----

TRefBookInfo::TRefBookInfo() : FRefBook(MakeRef<TRefBookData>()) {}

TRefBookInfo::~TRefBookInfo() = default;

void TRefBookInfo::SetRefBook(TRef<TRefBookData> aRefBook) {
  // A null argument leaves the current record, so FRefBook stays the one made in the constructor
  // or a later non-null one.
  if (aRefBook) FRefBook = std::move(aRefBook);
}

// ---- TRefBookContentHelper ----

void TRefBookContentHelper::GetRefBookContent(IKorvanRefBook& aRefBook, TSemDataRecordList& aContent) {
  // An empty condition selects every row; each row becomes one record with its values in the
  // dataset's field order.
  TRef<IKorvanSemDbDataSet> rows = aRefBook.Content()->Select("*", "", TVariant::Null());
  for (; !rows->Eof(); rows->Next()) {
    auto record = MakeRef<TSemDataRecord>();
    for (int32_t i = 0, count = rows->FieldCount(); i < count; ++i) {
      const std::string name = rows->FieldName(i);
      // The field name is passed for both name arguments.
      record->FValues.Add(MakeRef<TFieldValue>(name, name, rows->Fields(i)).Get());
    }
    aContent.Add(record.Get());
  }
}

void TRefBookContentHelper::UpdateContent(IKorvanRefBook& aRefBook, TSemDataRecordList& aContent) {
  // An empty list returns at once, so it never empties a table that has no key.
  if (aContent.Count() == 0) return;
  TRef<IKorvanSemDbTable> table = aRefBook.Content();
  std::vector<std::string> dataNames;
  TRef<IKorvanDbFields> fields = table->Fields();
  for (int32_t i = 0, count = fields->Count(); i < count; ++i) dataNames.push_back(fields->Item(i)->Name());
  // The first index's fields that the first record holds; without an index, the first field.
  std::vector<std::string> keyNames = KeyFieldNames(*table);
  // With an index the key shrinks to the fields the first record holds; e.g. index "A;B" and a
  // first record with only A gives {A}, and a first record with neither gives no key, so the table
  // is emptied below.
  if (table->Indexes()->Count() > 0) {
    std::vector<std::string> held;
    for (const TFieldItem& item : ItemsOf(*aContent.GetItem(0), keyNames))
      held.push_back(item.FieldName);
    keyNames = std::move(held);
  }

  if (!keyNames.empty()) {
    // Any operation the caller set is replaced here; only records matched below become eoUpdate.
    aContent.SetOperation(eoNone);
    // Each record's key, its values found by name; a record without every key value has none.
    std::vector<std::string> keys(static_cast<size_t>(aContent.Count()));
    for (int32_t i = 0; i < aContent.Count(); ++i) {
      const TSemDataRecord& record = *aContent.GetItem(i);
      TFieldItemDynArray keyItems = ItemsOf(record, keyNames);
      // A record lacking a key value keeps an empty key, and since empty row keys are skipped it
      // never matches and is inserted.
      if (keyItems.size() == keyNames.size()) keys[static_cast<size_t>(i)] = record.GetKey(keyItems);
    }
    TFieldItemDynArray keyColumns;
    for (const std::string& name : keyNames) keyColumns.push_back({name, 0});
    // Only the key columns are read; the 0 indexes are not used to find values, as the same list
    // builds each row's key.
    TRef<IKorvanSemDbDataSet> rows = table->Select(TFieldItems::GetFields(keyColumns, true), "", TVariant::Null());
    for (; !rows->Eof(); rows->Next()) {
      const std::string key = TFieldItems::GetKeyValue(keyColumns, *rows);
      if (key.empty()) continue;
      // find returns the first record with that key, so of records sharing a key only the first is
      // updated and the rest are inserted; the search costs rows times records.
      auto match = std::find(keys.begin(), keys.end(), key);
      if (match != keys.end())
        aContent.GetItem(static_cast<int32_t>(match - keys.begin()))->FOperation = eoUpdate;
    }
  } else {
    // Without a key an update would reach every row.
    for (int32_t i = 0; i < aContent.Count(); ++i)
      if (aContent.GetItem(i)->FOperation != eoNone)
        throw EKorvanException(
            Format("Справочник %s не имеет ключа: записи нельзя обновить", {aRefBook.Id()}));
    // Runs only after the check above, so a refused list leaves the rows in place.
    table->DeleteWhere("", TVariant::Null());
  }

  for (int32_t i = 0; i < aContent.Count(); ++i) {
    TSemDataRecord& record = *aContent.GetItem(i);
    // Only fields the table has are written; record values under other names are dropped.
    TFieldItemDynArray data = ItemsOf(record, dataNames);
    if (record.FOperation == eoNone) {
      TVariant params;
      const std::string placeholders = record.GetValues(data, params);
      try {
        // Only an insert failure is logged and passed over; an exception from UpdateWhere stops
        // the loop and keeps the writes made so far.
        table->Insert(TFieldItems::GetFields(data, true), placeholders, params);
      } catch (const Exception&) {
        Log().LogError("Запись справочника <%s> не добавлена", {record.FValues.ToString()});
      }
      continue;
    }
    std::string setText, whereText;
    TVariant params;
    // The WHERE part comes from the record's key values, the SET part from its data values.
    record.GetUpdateValues(ItemsOf(record, keyNames), data, setText, whereText, params);
    table->UpdateWhere(setText, whereText, params);
  }
}

void TRefBookContentHelper::UpdateContent(std::string_view aRefBookID, TSemDataRecordList& aContent) {
  TRef<IKorvanRefBook> book = FHelper->RefBooks().FindRefBook(aRefBookID);
  // An unknown id raises before any row is read or written.
  if (!book) throw EKorvanException(Format("Не найден справочник %s", {std::string(aRefBookID)}));
  UpdateContent(*book, aContent);
}
