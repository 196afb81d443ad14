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
  // (under that id when it has one) and returns its id. A new book takes the record's table name: a
  // table of that name left behind (by DeleteRefBook) is taken up with its rows; one that another
  // reference book, a semantic table or the store keeps gets a free name beside it. A new book whose
  // table cannot be written stays as the host keeps it.
  std::string AddOrUpdateRefBook(TRefBookData& aData);
  // Name, metadata and database table of an existing reference book; an existing database-table name
  // is kept, an empty one is the record's as for a new book.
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
  // Writes the records. Key fields are those of the table's first index that the first record holds, or
  // the table's first field when it has no index; values are found in each record by name. With key
  // fields every record is marked eoNone, then the first record whose key a row of the table has is
  // marked eoUpdate and updates that row; the others are inserted. Without key fields the table is
  // emptied and every record inserted; a record marked for anything else is refused before the table
  // is emptied. A failed insert is logged and the next record follows. Nothing is committed or rolled
  // back here.
  void UpdateContent(IKorvanRefBook& aRefBook, TSemDataRecordList& aContent);
  // Raises EKorvanException "Не найден справочник %s" when no reference book has the id.
  void UpdateContent(std::string_view aRefBookID, TSemDataRecordList& aContent);
};
