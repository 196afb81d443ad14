#include "import/RefBooksManager.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "Libraries/QelLib/foundation/XLists.h"
#include "import/IdManagers.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/ole/Variant.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

// Names longer than this are cut when written to a reference-book table.
constexpr size_t MaxStoredNameLength = 255;

// Whether aTable has a row for the condition.
bool RowExists(IKorvanSemDbTable& aTable, const std::string& aFirstField, const std::string& aWhere,
               const TVariant& aValues) {
  return !aTable.Select("[" + aFirstField + "]", aWhere, aValues)->Eof();
}

// Whether the ';'-separated field list names aFieldName, ignoring case.
bool FieldListHas(std::string_view aFieldNames, std::string_view aFieldName) {
  size_t start = 0;
  for (;;) {
    const size_t end = aFieldNames.find(';', start);
    if (SameText(TrimText(aFieldNames.substr(start, end - start)), aFieldName)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// The id-space GUID of a global id text: from the first "{" on, as many characters as the first "}"
// stands from the start (the braced GUID when the text begins with it); empty without either brace.
std::string IdSpaceGuid(const std::string& aGlobalId) {
  const size_t open = aGlobalId.find('{');
  const size_t close = aGlobalId.find('}');
  if (open == std::string::npos || close == std::string::npos) return {};
  const size_t count = Utf8Length(std::string_view(aGlobalId).substr(0, close + 1));
  return std::string(Utf8Left(std::string_view(aGlobalId).substr(open), count));
}

// aStep's result; any failure of it is replaced by one that names the step alone.
template <class TStep> auto InStep(const char* aStepName, TStep&& aStep) {
  try {
    return aStep();
  } catch (...) {
    throw Exception(Format("Error function \"%s\"", {aStepName}));
  }
}

int RandomSuffix() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 99)(generator);
}

} // namespace

TRefBooksManager::TRefBooksManager(IKorvanApplication* anKorvan, TTableStructure* aTableStructure)
    : FKorvan(anKorvan), FTableStructure(aTableStructure), FDictionary(1024, 75) {
  FXmlSeqParser.ReaderSettings().BreakReading = brNone;
  FXmlSeqParser.ReaderSettings().RaiseParseErrors = false;
  SetThisModulePath(GetAppFolder());
}

void TRefBooksManager::SetThisModulePath(const std::string& aPath) {
  FThisModulePath = JoinPath({aPath, "/"});
}

TRef<IKorvanDb> TRefBooksManager::Db() {
  QEL_ASSERT(FKorvan, "no host application");
  TRef<IKorvanDb> db = FKorvan->ActiveDb();
  if (!db) throw Exception("Не открыта база данных");
  return db;
}

void TRefBooksManager::EnsureRefBooks() {
  if (!FTableStructure) throw Exception("Не инициализирован \"FTableStructure\"");
  TRefBookList& books = FTableStructure->RefBooks();
  for (int32_t i = 0; i < books.Count(); ++i) {
    try {
      EnsureRefBook(*books.GetItems(i));
    } catch (const Exception& e) {
      throw Exception(Format("Error function \"EnsureRefBook\": %s", {e.Message()}));
    }
  }
}

std::string TRefBooksManager::RefBookFileName(const std::string& anXsdFileName) const {
  return JoinPath({FThisModulePath, "RefBooks", anXsdFileName});
}

void TRefBooksManager::EnsureRefBook(TRefBook& aRefBook) {
  const std::string fileName = RefBookFileName(aRefBook.FXsdFileName);
  // A folder is no file. Anything else under the name (a pipe, a device) is refused by the opening, which
  // says what it found.
  std::error_code error;
  if (!std::filesystem::exists(fileName, error) || std::filesystem::is_directory(fileName, error))
    throw Exception(Format("Не найден файл \"%s\"", {fileName}));
  if (!LoadRefBookValues(fileName))
    throw Exception(Format("Ошибка заполнения справочника из файла \"%s\"", {fileName}));

  // The book is looked for, made or repaired and given its codes under the database's write lock: another
  // import that ensures the same book meanwhile waits for it and then finds the book, its id space, its
  // table and its rows as this one left them. What was done before a failure stays. The lock is taken
  // before the steps, whose failures lose their cause: a database busy with another program says so.
  const TRef<IKorvanDb> locked = Db();
  locked->StartTransaction();
  try {
    TRef<IKorvanRefBook> korvanRefBook =
        InStep("GetRefBookByGuid", [&] { return GetRefBookByGuid(aRefBook.FGuid); });
    if (korvanRefBook)
      InStep("CheckAndRepairTable", [&] { CheckAndRepairTable(*korvanRefBook, aRefBook); });
    else
      korvanRefBook = InStep("CreateRefBook", [&] { return CreateRefBook(aRefBook); });
    WriteRefBookValues(*korvanRefBook, aRefBook);
  } catch (...) {
    try {
      TTalmirImporter::CommitWriteTransaction(*locked);
    } catch (...) {
      // The step's failure is the one to report.
    }
    throw;
  }
  TTalmirImporter::CommitWriteTransaction(*locked);
}

void TRefBooksManager::WriteRefBookValues(IKorvanRefBook& aKorvanRefBook, TRefBook& aRefBook) {
  TRef<IKorvanSemDbTable> content = aKorvanRefBook.Content();
  TRef<IStringDictionaryHashEnum> pairs = FDictionary.NewEnum();
  while (pairs->Next()) {
    const std::string code = pairs->GetKey();
    const std::string name = pairs->GetValue();
    const std::string storedName(Utf8Left(name, MaxStoredNameLength));
    if (RowExists(*content, "CODE", "[CODE]=?", TVariant(code))) {
      // The name of this code's own row decides; a long name never matches its cut stored form.
      if (!RowExists(*content, "CODE", "[CODE]=? AND [NAME]=?",
                     TVariant::ArrayOf({TVariant(code), TVariant(name)})))
        content->UpdateWhere("[NAME]=?", "[CODE]=?",
                             TVariant::ArrayOf({TVariant(storedName), TVariant(code)}));
    } else {
      content->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant(code), TVariant(storedName)}));
    }
    aRefBook.FValues.AddPair(code, name);
  }
}

TRef<IKorvanRefBook> TRefBooksManager::GetRefBookByGuid(const std::string& aGuid) {
  TRef<IKorvanDb> db = Db();
  // A book of an id space the database does not know cannot exist in it yet.
  const std::string space = IdSpaceGuid(aGuid);
  TIDManager spaces;
  spaces.Init(db.Get());
  if (!spaces.IdMapperList().Exists(space)) return nullptr;
  const std::string localId = DbGlobalIdToLocalId(aGuid, db.Get());
  if (!db->RefBookExists(localId)) return nullptr;
  return db->GetRefBook(localId);
}

TRef<IKorvanRefBook> TRefBooksManager::CreateRefBook(const TRefBook& aRefBook) {
  const std::string space = IdSpaceGuid(aRefBook.FGuid);
  if (space.empty()) throw Exception("Не удалось получить IDSpace");
  Db()->RegisterIdSpace(space);
  TRef<IKorvanRefBook> result = Db()->RefBooks()->AddWithId(DbGlobalIdToLocalId(aRefBook.FGuid, Db().Get()));
  result->SetName(aRefBook.FCaption);
  try {
    result->SetDbTableName(MakeUniqueTableName(aRefBook.FName));
  } catch (...) {
    throw Exception(Format("Error function \"MakeUniqueTableName\". RefBookName = \"%s\"", {aRefBook.FName}));
  }
  TRef<IKorvanSemDbTable> content = result->Content();
  TRef<IKorvanDbFields> fields = content->Fields();
  TRef<IKorvanDbIndexes> indexes = content->Indexes();
  for (const TField* field : aRefBook.FFields) {
    fields->AddField(field->FName, field->FDataType, field->FDataSize, 1, 0);
    if (field->FIsIndexabled) indexes->AddIndex("", field->FName, 3);
  }
  content->ApplyStructure();
  result->Save();
  return result;
}

std::string TRefBooksManager::MakeUniqueTableName(const std::string& aName) {
  TRef<IKorvanDbTables> tables = Db()->DbTables();
  std::string candidate =
      CheckMinVersion("4.6.0.0", FKorvan->Version()) ? tables->UniqueTableName(aName) : aName;
  if (tables->TableExists(candidate)) return MakeUniqueTableName(candidate + std::to_string(RandomSuffix()));
  return candidate;
}

void TRefBooksManager::CheckAndRepairTable(IKorvanRefBook& aKorvanRefBook, const TRefBook& aRefBook) {
  TRef<IKorvanSemDbTable> content = aKorvanRefBook.Content();
  TRef<IKorvanDbFields> fields = content->Fields();
  TRef<IKorvanDbIndexes> indexes = content->Indexes();
  for (const TField* field : aRefBook.FFields) {
    bool present = false;
    for (int32_t i = 0; !present && i < fields->Count(); ++i)
      present = fields->Item(i)->Name() == field->FName;
    if (present) continue;

    if (TRef<IKorvanDbField> existing = fields->FieldByName(field->FName))
      existing->SetName(field->FName);
    else
      fields->AddField(field->FName, field->FDataType, field->FDataSize, 1, 0);

    if (!field->FIsIndexabled) continue;
    TRef<IKorvanDbIndex> index;
    for (int32_t i = 0; !index && i < indexes->Count(); ++i) {
      TRef<IKorvanDbIndex> candidate = indexes->Item(i);
      if (FieldListHas(candidate->FieldNames(), field->FName)) index = candidate;
    }
    if (index)
      index->SetFieldNames(field->FName);
    else
      indexes->AddIndex("", field->FName, 3);
  }
  content->ApplyStructure();
}

bool TRefBooksManager::LoadRefBookValues(const std::string& aFileName) {
  FDictionary.Clear();
  FXmlSeqParser.InitFile(aFileName);
  if (!FXmlSeqParser.GoToPath("/xs:schema")) return !FXmlSeqParser.LastError().Occurred;
  TXMLNodeRef schema;
  if (!FXmlSeqParser.ReadNextChildNode(schema)) return false;
  const TXMLNode* simpleType = schema->SelectNode("xs:simpleType");
  if (!simpleType) return false;
  const TXMLNode* restriction = simpleType->SelectNode("xs:restriction");
  if (!restriction) return true;
  for (const TXMLNode* enumeration : restriction->ChildNodes()) {
    if (enumeration->NodeType() != ntElement || enumeration->NodeName() != "xs:enumeration") continue;
    const TXMLNode* annotation = enumeration->SelectNode("xs:annotation");
    if (!annotation) continue;
    const TXMLNode* documentation = annotation->SelectNode("xs:documentation");
    FDictionary.AddOrReplace(enumeration->GetAttribute("value"),
                             documentation ? documentation->Text() : std::string());
  }
  return true;
}
