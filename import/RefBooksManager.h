#pragma once
// Brings the reference books of the schema into the open host database: codes and names come from the
// books' XSD files in the "RefBooks" folder beside the module.

#include <string>

#include "platform/rtl/RefObjects.h"
#include "Libraries/QelLib/foundation/SimpleHash.h"
#include "platform/xml/XmlSeqParser.h"

class IKorvanApplication;
class IKorvanDb;
class IKorvanRefBook;
class TRefBook;
class TTableStructure;

class TRefBooksManager : public TRefObject {
public:
  // aTableStructure is not owned and must outlive the manager.
  TRefBooksManager(IKorvanApplication* anKorvan, TTableStructure* aTableStructure);

  // EnsureRefBook for every book of the schema in order; the first failure stops the run with
  // "Error function \"EnsureRefBook\": ..." and leaves what was written so far.
  void EnsureRefBooks();
  // Reads the book's XSD, finds or creates its host reference book and table, writes missing codes
  // and changed names, and adds the codes to the book's Values, all but the reading under the database's
  // write lock. A failure of finding, repairing or creating the book raises "Error function \"<step>\""
  // in its place.
  void EnsureRefBook(TRefBook& aRefBook);
  // The XSD file of a book: its name joined to the "RefBooks" folder.
  std::string RefBookFileName(const std::string& anXsdFileName) const;

  // The host reference book of a global id; nil when the database has none.
  TRef<IKorvanRefBook> GetRefBookByGuid(const std::string& aGuid);
  TRef<IKorvanRefBook> CreateRefBook(const TRefBook& aRefBook);
  // A database-table name derived from aName that no table holds yet.
  std::string MakeUniqueTableName(const std::string& aName);
  // Adds or renames the schema's fields in the book's table and gives indexable fields an index.
  void CheckAndRepairTable(IKorvanRefBook& aKorvanRefBook, const TRefBook& aRefBook);
  // Fills the dictionary with the code → name pairs of the XSD file; False when the file is not
  // well-formed or its root has no simple type.
  bool LoadRefBookValues(const std::string& aFileName);

  // The codes of the last book read.
  SimpleHash::TStringDictionary& Dictionary() { return FDictionary; }
  // The folder the "RefBooks" folder is looked up in; the module's folder by default.
  const std::string& ThisModulePath() const { return FThisModulePath; }
  void SetThisModulePath(const std::string& aPath);

private:
  // Inserts the dictionary's missing codes, updates changed names and adds every code to Values.
  void WriteRefBookValues(IKorvanRefBook& aKorvanRefBook, TRefBook& aRefBook);
  // The open database, asked anew on every call; raises when none is open.
  TRef<IKorvanDb> Db();

  TRef<IKorvanApplication> FKorvan;
  TTableStructure* FTableStructure;
  SimpleHash::TStringDictionary FDictionary;
  TXMLSeqParser FXmlSeqParser;
  std::string FThisModulePath;
};
