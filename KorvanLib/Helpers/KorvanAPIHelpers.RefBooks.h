#pragma once
// Reference books of the host: finding them by id, GUID, table name or name, and reading and writing
// their rows as semantic records keyed by the table's primary index.

#include <memory>
#include <string>
#include <string_view>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "KorvanLib/Model/KorvanIDs.h"

#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"

class TRefBookData;

// A reference book's record and its rows; the caller owns it.
class TRefBookInfo : public TObject {
public:
  TRefBookInfo();
  ~TRefBookInfo() override;

  // Empty until a reference book is read.
  TRefBookData& RefBook() const { return *FRefBook; }
  void SetRefBook(TRef<TRefBookData> aRefBook);
  TSemDataRecordList& Content() { return FContent; }

private:
  TRef<TRefBookData> FRefBook;
  TSemDataRecordList FContent{true};
};

class TRefBooksHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  bool IsExist(std::string_view anID);
  // nil when no reference book has the id.
  TRef<IKorvanRefBook> FindRefBook(std::string_view anID);
  // The first reference book whose name equals aName ignoring case; nil.
  TRef<IKorvanRefBook> FindByName(std::string_view aName);
  // By ID; else by GUID (its system object, then the table "ct_" + the GUID's 32 digits in lower case);
  // else by name; nil when all fail.
  TRef<IKorvanRefBook> GetRefBook(const TKorvanID& anID);
  // Writes the metadata and the database table of a reference book, found by the record's id or made
  // (under that id when it has one) and returns its id. A new book gets a free database-table name and
  // is removed again when its table cannot be made.
  std::string AddOrUpdateRefBook(TRefBookData& aData);
  // Name, metadata and database table of an existing reference book; an existing database-table name
  // is kept.
  void UpdateRefBook(IKorvanRefBook& aRefBook, TRefBookData& aRefBookData);
  // The metadata only; the database table stays.
  void DeleteRefBook(IKorvanRefBook& aRefBook);
  // The record and the rows of a reference book; for an unknown id an empty record and no rows.
  std::unique_ptr<TRefBookInfo> GetRefBookInfo(std::string_view anID);
};

class TRefBookContentHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  // Appends one record per row; each value is named after its field.
  void GetRefBookContent(IKorvanRefBook& aRefBook, TSemDataRecordList& aContent);
  // Writes the records. With key fields (the primary index's, else the first index's, else the first
  // field) each record is matched by its key: eoDelete deletes the row of its key, a record whose key is
  // in the table updates that row, any other is inserted. Without key fields the table is emptied and
  // every record inserted; an update or delete is then refused before anything changes. A record that
  // lacks a key value of an update or delete is refused too. A failed insert is logged; with keys the
  // next record follows, while a refill stops. The rows change in one transaction: whatever raises
  // leaves the table as it was.
  void UpdateContent(IKorvanRefBook& aRefBook, TSemDataRecordList& aContent);
  // Raises EKorvanException "Не найден справочник %s" when no reference book has the id.
  void UpdateContent(std::string_view aRefBookID, TSemDataRecordList& aContent);

private:
  void WriteContent(IKorvanRefBook& aRefBook, TSemDataRecordList& aContent);
};
