#pragma once
// The schema of the semantic tables and reference books that the import writes, loaded from the
// module's "Parvek.cfg"; and the id conversions that ask the host database.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/RefObjects.h"

class IKorvanApplication;
class IKorvanDb;
class TXmlElement;

// The code values of a reference book as "code=name" entries: sorted and unique ignoring case.
class TRefBookValueList {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const std::string& Strings(int32_t anIndex) const;
  // The code: the text before the first "=" (the whole entry when it has none).
  std::string Names(int32_t anIndex) const;
  std::string ValueFromIndex(int32_t anIndex) const;
  // Inserts in order; an entry equal to one already there (ignoring case) is ignored. Returns the
  // entry's index.
  int32_t Add(std::string anEntry);
  void AddPair(std::string_view aCode, std::string_view aName);
  // Index of the first entry whose code equals aCode ignoring case; -1 when none.
  int32_t IndexOfName(std::string_view aCode) const;
  void Clear() {
    FItems.clear();
    FUpperCodes.clear();
    FLastKept = false;
  }

private:
  std::vector<std::string> FItems;
  // The index of the first entry of each upper-case code, made on the first IndexOfName; dropped when
  // FItems changes. Every reference-book value an import writes is looked up here.
  mutable std::unordered_map<std::string, int32_t> FUpperCodes;
  // The code asked for last and its answer: the values of one field repeat.
  mutable std::string FLastCode;
  mutable int32_t FLastIndex = -1;
  mutable bool FLastKept = false;
};

// The reference book a field's codes come from; an empty Guid links none.
class TRefBookLink : public TRefObject {
public:
  std::string FGuid;
};

// One field of a table or reference book as the host creates it.
class TField : public TRefObject {
public:
  TField() : FRefBookLink(MakeRef<TRefBookLink>()) {}

  bool FIsIndexabled = false;
  std::string FName;
  std::string FCaption;
  int32_t FDataType = 0;
  int32_t FDataSize = 0;
  TRef<TRefBookLink> FRefBookLink;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;

  // FName upper-cased, for lookups ignoring case; made again when FName has changed.
  const std::string& UpperName() const;

private:
  mutable std::string FUpperSource;
  mutable std::string FUpperName;
};

class TFieldList : public Generics::TRefObjectList<TField> {
public:
  TFieldList() : Generics::TRefObjectList<TField>(true) {}
  TField* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, TField* aField) { Generics::TRefObjectList<TField>::SetItems(anIndex, aField); }
  // The first field of that name; nil when none.
  TField* FindField(std::string_view aName, bool aCaseSensitive) const;

  // Every child element of aNode is one field.
  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

// A reference book: its identity, its "RefBooks" XSD file and, once loaded, its code values.
class TRefBook : public TRefObject {
public:
  std::string FGuid;
  std::string FName;
  std::string FCaption;
  std::string FXsdFileName;
  TFieldList FFields;
  TRefBookValueList FValues;

  bool ExistCodeValue(std::string_view aCodeValue) const { return FValues.IndexOfName(aCodeValue) >= 0; }
};

// A semantic table of the import with the host table type code.
class TTable : public TRefObject {
public:
  std::string FGuid;
  std::string FName;
  std::string FCaption;
  int32_t FTableType = 0;
  TFieldList FFields;

  // By name, ignoring case.
  TField* FindField(std::string_view aFieldName) const { return FFields.FindField(aFieldName, false); }

  // FCaption upper-cased, for lookups ignoring case; made again when FCaption has changed.
  const std::string& UpperCaption() const;

private:
  mutable std::string FUpperSource;
  mutable std::string FUpperCaption;
};

class TTableList : public Generics::TRefObjectList<TTable> {
public:
  TTableList() : Generics::TRefObjectList<TTable>(true) {}
  TTable* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, TTable* aTable) { Generics::TRefObjectList<TTable>::SetItems(anIndex, aTable); }
  // The field of the first table with that caption (ignoring case); later tables of the same caption
  // are not searched. Nil when none.
  TField* FindField(std::string_view aTableCaption, std::string_view aFieldName) const;
};

class TRefBookList : public Generics::TRefObjectList<TRefBook> {
public:
  TRefBookList() : Generics::TRefObjectList<TRefBook>(true) {}
  TRefBook* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, TRefBook* aBook) { Generics::TRefObjectList<TRefBook>::SetItems(anIndex, aBook); }
  // The first book whose Guid, Caption or Name equals the text exactly; nil when none.
  TRefBook* Find(std::string_view aRefBookGuid) const;
  TRefBook* FindByCaption(std::string_view aRefBookCaption) const;
  TRefBook* FindByName(std::string_view aRefBookName) const;
};

// The schema file's reference books and tables.
class TTableStructure : public TRefObject {
public:
  explicit TTableStructure(IKorvanApplication* anKorvan);
  ~TTableStructure() override;

  // Appends the file's reference books and tables. A file that cannot be read or parsed raises
  // "Ошибка. Невозможно загрузить файл ..." and adds nothing; a bad number raises its conversion error
  // and keeps what was read before it.
  void Load(const std::string& aFileName);
  // Writes the schema as "Root" in windows-1251. The file is written also when building the document
  // fails part-way; the failure then propagates.
  void Save(const std::string& aFileName) const;

  TField* FindField(std::string_view aTableCaption, std::string_view aFieldName) const {
    return FTables.FindField(aTableCaption, aFieldName);
  }

  IKorvanApplication* Korvan() const { return FKorvan.Get(); }
  TRefBookList& RefBooks() { return FRefBooks; }
  const TRefBookList& RefBooks() const { return FRefBooks; }
  TTableList& Tables() { return FTables; }
  const TTableList& Tables() const { return FTables; }

private:
  TRef<IKorvanApplication> FKorvan;
  TRefBookList FRefBooks;
  TTableList FTables;
};

// The global id of a local id text, asked of the database: its id-space GUID followed by the number.
std::string DbLocalIdToGlobalId(std::string_view aLocalId, IKorvanDb* aDb);
// The local id of a global id text, asked of the database: the first 38 characters are the GUID, the
// rest the decimal number (a text that does not convert raises EConvertError).
std::string DbGlobalIdToLocalId(std::string_view aGlobalId, IKorvanDb* aDb);
