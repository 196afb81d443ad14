/*
 * Holds the schema read from an XML file: reference books and tables, each with a field list, plus
 * helpers that look fields and books up by name. Load appends books and tables from the "RefBooks"
 * and "Tables" sections, and Save writes the same shape under a "Root" element. Lookups that
 * ignore case compare upper-case forms: query names go through a per-thread cache, and each field
 * or table keeps its own upper form. TRefBookValueList keeps "code=name" entries sorted ignoring
 * case and answers code lookups through a map built on demand, which every insert discards.
 */
#include "import/TableStructure.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlDocument.h"

namespace {

// Two texts are the same ignoring case exactly when their upper-case forms are equal, so the lookups
// compare upper-case forms: the names asked for are mapped once and kept (the mapping never changes),
// the names of fields and tables are kept beside them.
const std::string& UpperQuery(std::string_view aText) {
  // A transparent hash with std::equal_to<> lets find take the string_view without building a
  // std::string.
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view aKey) const { return std::hash<std::string_view>{}(aKey); }
  };
  // There is one cache per thread, so lookups on different threads never share it.
  thread_local std::unordered_map<std::string, std::string, THash, std::equal_to<>> cache;
  if (auto it = cache.find(aText); it != cache.end()) return it->second;
  std::string upper = UpperCase(aText);
  // A full cache is emptied before inserting, so a returned reference must be used before the next
  // call on the same thread.
  if (cache.size() >= 4096) cache.clear();
  return cache.emplace(std::string(aText), std::move(upper)).first->second;
}

// The upper form is recomputed only when the text differs from the one last converted. For
// example, renaming a field from "Code" to "Kod" makes the next UpperName convert once and give
// "KOD".
const std::string& CachedUpper(const std::string& aText, std::string& aSource, std::string& anUpper) {
  if (aSource != aText) {
    anUpper = UpperCase(aText);
    aSource = aText;
  }
  return anUpper;
}

} // namespace

// ---- TRefBookValueList ----

const std::string& TRefBookValueList::Strings(int32_t anIndex) const {
  // An index outside 0..Count()-1 raises EListError naming the index.
  if (anIndex < 0 || anIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {anIndex}));
  return FItems[static_cast<size_t>(anIndex)];
}

std::string TRefBookValueList::Names(int32_t anIndex) const {
  const std::string& entry = Strings(anIndex);
  // An entry with no '=' is all code: "A" gives the name "A" and an empty value.
  return entry.substr(0, entry.find('='));
}

std::string TRefBookValueList::ValueFromIndex(int32_t anIndex) const {
  const std::string& entry = Strings(anIndex);
  const size_t pos = entry.find('=');
  return pos == std::string::npos ? std::string() : entry.substr(pos + 1);
}

int32_t TRefBookValueList::Add(std::string anEntry) {
  // Entries stay sorted ignoring case, so lower_bound finds the insert point. An entry equal
  // ignoring case to an existing one is not added, and the existing index is returned; adding
  // "01=x" when "01=X" exists is an example.
  auto it = std::lower_bound(FItems.begin(), FItems.end(), anEntry,
                             [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  const auto index = static_cast<int32_t>(it - FItems.begin());
  if (it != FItems.end() && SameText(*it, anEntry)) return index;
  FItems.insert(it, std::move(anEntry));
  // An insert shifts later indexes, so the code map and the last-lookup memo are dropped and
  // rebuilt by the next IndexOfName.
  FUpperCodes.clear();
  FLastKept = false;
  return index;
}

void TRefBookValueList::AddPair(std::string_view aCode, std::string_view aName) {
  Add(std::string(aCode) + "=" + std::string(aName));
}

int32_t TRefBookValueList::IndexOfName(std::string_view aCode) const {
  if (FItems.empty()) return -1;
  // Same ignoring case is equal upper-case forms.
  if (FUpperCodes.empty())
    for (size_t i = 0; i < FItems.size(); ++i) {
      const std::string& entry = FItems[i];
      FUpperCodes.emplace(UpperCase(std::string_view(entry).substr(0, entry.find('='))), static_cast<int32_t>(i));
    }
  // A repeat of the exact same text skips the map. A different spelling searches again: asking for
  // "ab" after "AB" goes through the map but finds the same index.
  if (FLastKept && FLastCode == aCode) return FLastIndex;
  auto it = FUpperCodes.find(UpperQuery(aCode));
  FLastCode = aCode;
  // The result is -1 when no code matches; a miss is memoised too.
  FLastIndex = it == FUpperCodes.end() ? -1 : it->second;
  FLastKept = true;
  return FLastIndex;
}

// ---- fields ----

void TField::LoadFromXml(const TXmlElement& aNode) {
  // A missing IsIndexabled attribute means not indexable; DataType and DataSize must be integer
  // texts.
  FIsIndexabled = aNode.GetBoolAttr("IsIndexabled", false);
  FName = aNode.GetChildText("Name");
  FCaption = aNode.GetChildText("Caption");
  FDataType = StrToInt(aNode.GetChildText("DataType"));
  FDataSize = StrToInt(aNode.GetChildText("DataSize"));
  // The link guid is set only when a RefBookLink element exists; otherwise the link keeps its
  // current guid.
  if (TXmlElement link = aNode.SelectNode("RefBookLink")) FRefBookLink->FGuid = link.GetChildText("Guid");
}

void TField::SaveToXml(TXmlElement& aNode) const {
  aNode.SetAttr("IsIndexabled", FIsIndexabled ? "True" : "False");
  aNode.AppendElement("Name").SetText(FName);
  // Caption and RefBookLink are written only when not empty, so an empty caption or guid leaves no
  // element.
  if (!FCaption.empty()) aNode.AppendElement("Caption").SetText(FCaption);
  aNode.AppendElement("DataType").SetText(std::to_string(FDataType));
  aNode.AppendElement("DataSize").SetText(std::to_string(FDataSize));
  if (!FRefBookLink->FGuid.empty()) aNode.AppendElement("RefBookLink").AppendElement("Guid").SetText(FRefBookLink->FGuid);
}


const std::string& TField::UpperName() const { return CachedUpper(FName, FUpperSource, FUpperName); }

const std::string& TTable::UpperCaption() const { return CachedUpper(FCaption, FUpperSource, FUpperCaption); }

TField* TFieldList::FindField(std::string_view aName, bool aCaseSensitive) const {
  // A case-sensitive lookup compares names exactly. Otherwise the query's upper form is compared
  // with each field's cached upper name, and the first match wins.
  if (aCaseSensitive) {
    for (TField* field : *this)
      if (field->FName == aName) return field;
    return nullptr;
  }
  if (Count() == 0) return nullptr;
  const std::string& upper = UpperQuery(aName);
  for (TField* field : *this)
    if (field->UpperName() == upper) return field;
  return nullptr;
}

void TFieldList::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  for (const TXmlElement& child : aNode.ChildElements()) {
    TRef<TField> field = MakeRef<TField>();
    field->LoadFromXml(child);
    Add(field.Get());
  }
}

void TFieldList::SaveToXml(TXmlElement& aNode) const {
  for (const TField* field : *this) {
    TXmlElement node = aNode.AppendElement("Field");
    field->SaveToXml(node);
  }
}

// ---- lists ----

TField* TTableList::FindField(std::string_view aTableCaption, std::string_view aFieldName) const {
  // Only the first table whose caption matches ignoring case is searched. A miss there returns
  // null without trying later tables with the same caption.
  if (Count() == 0) return nullptr;
  const std::string& upper = UpperQuery(aTableCaption);
  for (TTable* table : *this)
    if (table->UpperCaption() == upper) return table->FindField(aFieldName);
  return nullptr;
}

namespace {

// Compares the chosen member exactly, with case, and returns the first match in list order.
template <class TMember> TRefBook* FindBook(const TRefBookList& aList, TMember aMember, std::string_view aText) {
  for (TRefBook* book : aList)
    if (book->*aMember == aText) return book;
  return nullptr;
}

} // namespace

TRefBook* TRefBookList::Find(std::string_view aRefBookGuid) const { return FindBook(*this, &TRefBook::FGuid, aRefBookGuid); }

TRefBook* TRefBookList::FindByCaption(std::string_view aRefBookCaption) const {
  return FindBook(*this, &TRefBook::FCaption, aRefBookCaption);
}

TRefBook* TRefBookList::FindByName(std::string_view aRefBookName) const {
  return FindBook(*this, &TRefBook::FName, aRefBookName);
}

// ---- TTableStructure ----

namespace {

// Guid, Name and Caption, which books and tables share.
template <class T> void ReadNames(const TXmlElement& aNode, T& anItem) {
  anItem.FGuid = aNode.GetChildText("Guid");
  anItem.FName = aNode.GetChildText("Name");
  anItem.FCaption = aNode.GetChildText("Caption");
}

template <class T> TXmlElement AppendWithNames(TXmlElement& aList, std::string_view anElementName, const T& anItem) {
  TXmlElement node = aList.AppendElement(anElementName);
  node.AppendElement("Guid").SetText(anItem.FGuid);
  node.AppendElement("Name").SetText(anItem.FName);
  node.AppendElement("Caption").SetText(anItem.FCaption);
  return node;
}

} // namespace

TTableStructure::TTableStructure(IKorvanApplication* anKorvan) : FKorvan(anKorvan) {}

TTableStructure::~TTableStructure() = default;

// Only opening the file and finding its root are wrapped, with the file name added to the message;
// errors while reading books and tables propagate unchanged. The lists are appended to, not
// cleared.
void TTableStructure::Load(const std::string& aFileName) {
  TXmlDocument document;
  TXmlElement root;
  try {
    document.LoadFromFile(aFileName);
    root = document.DocumentElement();
    if (!root) throw EXmlError("В документе нет корневого элемента");
  } catch (const Exception& e) {
    throw Exception(Format("Ошибка. Невозможно загрузить файл \"%s\".\r\n%s", {aFileName, e.Message()}));
  }

  if (TXmlElement books = root.SelectNode("RefBooks")) {
    for (const TXmlElement& node : books.ChildElements()) {
      TRef<TRefBook> book = MakeRef<TRefBook>();
      ReadNames(node, *book);
      book->FXsdFileName = node.GetChildText("XsdFileName");
      // Added before its fields, so that a bad field keeps the book with the fields read so far.
      FRefBooks.Add(book.Get());
      book->FFields.LoadFromXml(node.SelectNode("Fields"));
    }
  }
  if (TXmlElement tables = root.SelectNode("Tables")) {
    for (const TXmlElement& node : tables.ChildElements()) {
      TRef<TTable> table = MakeRef<TTable>();
      ReadNames(node, *table);
      table->FTableType = StrToInt(node.GetChildText("TableType"));
      FTables.Add(table.Get());
      table->FFields.LoadFromXml(node.SelectNode("Fields"));
    }
  }
}

void TTableStructure::Save(const std::string& aFileName) const {
  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("Root");
  try {
    TXmlElement books = root.AppendElement("RefBooks");
    for (const TRefBook* book : FRefBooks) {
      TXmlElement node = AppendWithNames(books, "RefBook", *book);
      node.AppendElement("XsdFileName").SetText(book->FXsdFileName);
      TXmlElement fields = node.AppendElement("Fields");
      book->FFields.SaveToXml(fields);
    }
    TXmlElement tables = root.AppendElement("Tables");
    for (const TTable* table : FTables) {
      TXmlElement node = AppendWithNames(tables, "Table", *table);
      node.AppendElement("TableType").SetText(std::to_string(table->FTableType));
      TXmlElement fields = node.AppendElement("Fields");
      table->FFields.SaveToXml(fields);
    }
  } catch (...) {
    document.SaveToFile(aFileName);
    throw;
  }
  document.SaveToFile(aFileName);
}

// ---- database id conversions ----

std::string DbLocalIdToGlobalId(std::string_view aLocalId, IKorvanDb* aDb) {
  TVariant guid;
  TVariant number;
  aDb->LocalToGlobalId(std::string(aLocalId), guid, number);
  // The global form is the guid text followed directly by the number in decimal.
  return Format("%s%d", {VarToStr(guid), number.AsInteger()});
}

std::string DbGlobalIdToLocalId(std::string_view aGlobalId, IKorvanDb* aDb) {
  // The reverse split takes the first 38 characters as the guid, and the rest must be an integer
  // text. For example, a 38-character guid followed by "42" gives the number 42.
  const std::string_view guid = Utf8Left(aGlobalId, 38);
  const int32_t number = StrToInt(aGlobalId.substr(guid.size()));
  return aDb->GlobalToLocalId(TVariant(guid), TVariant(number));
}
