#include <gtest/gtest.h>

#include <set>

#include "ImportEngineFixture.h"
#include "formats/documents/KvzuFile.h"
#include "formats/elements/Address.h"
#include "formats/elements/CadastralCost.h"
#include "formats/elements/CadastralCostExt.h"
#include "formats/elements/Elaboration.h"
#include "formats/elements/Right.h"
#include "formats/elements/TerritorialZone.h"
#include "formats/elements/Utilization.h"
#include "formats/elements/KeyParameters.h"
#include "formats/evbase/EVBaseFile.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"

namespace {

std::string Repeat(const std::string& aText, int aCount) {
  std::string result;
  for (int i = 0; i < aCount; ++i)
    result += aText;
  return result;
}

double DateOf(const char* aText) { return TVariant(aText).AsDate(); }

class SemValuesTest : public ImportEngineFixture {
protected:
  TRef<IKorvanMapObject> NewParcel() {
    if (!FParcels.Layer) FParcels = PrepareImportLayer(*Importer, *Map(), ilkExtractParcels);
    return Importer->KorvanMapObjects().AddObject(FParcels.Layer->Id());
  }
  TRef<IKorvanMapObject> NewRealtyObject() {
    if (!FRealty.Layer) FRealty = PrepareImportLayer(*Importer, *Map(), ilkRealtyObjects);
    return Importer->KorvanMapObjects().AddObject(FRealty.Layer->Id());
  }
  int32_t Records(const std::string& anId, const std::string& aTable) {
    return Stored(anId)->SemData()->RecordCount(aTable);
  }

  TImportLayer FParcels;
  TImportLayer FRealty;
};

// Each value passes the checks of the field it goes to; what fails them is logged, never raised, and
// leaves the field's earlier value. Values set one at a time and values handed to the host as a group
// give the same fields, warnings and error lines, in the same order.
TEST_F(SemValuesTest, ValuesAreCheckedAgainstTheirField) {
  const std::string tooLong = "Это значение было проигнорировано и не записано в поле объекта. Сам объект импортирован.";
  struct TCase {
    const char* Field;
    std::string Before; // written first when not empty
    std::string Text;
    std::string Stored;  // "<null>" for none, empty for a field the table lacks; dates are compared as dates
    std::string Warning; // part of the warning expected, or empty
    std::string Error;   // part of the error line expected, or empty
  } cases[] = {
      {"CadastralNumber", "", "  47:07:1044001:310 ", "47:07:1044001:310", "", ""},
      {"UtilizationByDoc", "огород", " \t ", "<null>", "", ""},
      {"Category", "", "003002000000", "003002000000", "", ""},
      {"State", "06", "99", "06",
       "недопустимым в качестве ключевого поля для справочника \"Статус объекта недвижимости\"", ""},
      // Numbers and dates are the host's to convert: either separator, an agency date with its zone.
      {"Area", "", "1200,5", "1200.5", "", ""},
      {"CadastralCost", "480000", "около миллиона", "480000", "",
       "Значение поля \"CadastralCost\" не удалось преобразовать"},
      // A field the schema lacks fails before the host sees it; its line comes in the values' order.
      {"Colour", "", "синий", "", "",
       "\tОшибка: Критическая ошибка: Не найдено поле \"Colour\" в таблице \"Данные земельного участка\""},
      {"DateCreated", "", "2010-01-11", "2010-01-11", "", ""},
      {"FoundationDate", "", "2019-07-01T10:00:00+03:00", "2019-07-01", "", ""},
      {"LocAddressNote", "", "", "<null>", "", ""},
      // One character too many for this very field (10 characters): refused whole.
      {"LocAddressPostalCode", "188800", "12345678901", "188800",
       "Значение \"12345678901\" превышает размер поля \"LocAddressPostalCode\" (10 символов) в таблице "
       "\"Данные земельного участка\". " + tooLong, ""},
      // Characters, not bytes: 50 Cyrillic letters fit, 51 do not.
      {"LocAddressLevel1", "", Repeat("Ж", 51), "<null>", "превышает размер поля \"LocAddressLevel1\" (50 символов)", ""},
      {"LocAddressLevel2", "", Repeat("Ж", 50), Repeat("Ж", 50), "", ""},
      // A field with a reference book is limited by the book's field "NAME" (255), not by its own size
      // (20): a longer text is no code of the book.
      {"Name", "01", std::string(256, '1'), "01", "превышает размер поля \"Name\" (255 символов)", ""},
      {"Utilization", "", std::string(21, '1'), "<null>", "недопустимым в качестве ключевого поля", ""},
  };
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped" : "one at a time");
    Importer->Clear();
    TRef<IKorvanMapObject> object = NewParcel();
    for (const TCase& c : cases)
      if (!c.Before.empty()) SetSemValue(*Importer, *object, kTableParcels, 0, c.Before, c.Field);
    Importer->CommitChanges();
    ASSERT_EQ(Importer->Warnings(), std::vector<std::string>{});
    object = Importer->KorvanMapObjects().GetObject(object->Id());
    TSemValueGroup group(*Importer, *object, kTableParcels, 0);
    for (const TCase& c : cases) {
      if (grouped)
        group.Set(c.Text, c.Field);
      else
        SetSemValue(*Importer, *object, kTableParcels, 0, c.Text, c.Field);
    }
    group.Write();
    Importer->CommitChanges();

    TRef<IKorvanMapObject> stored = Stored(object->Id());
    size_t warnings = 0, errors = 0;
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Field);
      if (std::string(c.Field).find("Date") != std::string::npos) {
        EXPECT_DOUBLE_EQ(stored->SemData()->GetValue("Данные земельного участка", c.Field, 0).AsDate(),
                         DateOf(c.Stored.c_str()));
      } else if (!c.Stored.empty()) {
        EXPECT_EQ(ValueText(*stored, "Данные земельного участка", c.Field), c.Stored);
      }
      if (!c.Warning.empty()) {
        ASSERT_LT(warnings, Importer->Warnings().size());
        const std::string& line = Importer->Warnings()[warnings++];
        EXPECT_NE(line.find(c.Warning), std::string::npos) << line;
        // The warning names the layer and the object.
        EXPECT_NE(line.find("Слой: \"Земельные участки\", Объект \"" + object->Id() + "\""), std::string::npos) << line;
      }
      if (!c.Error.empty()) {
        ASSERT_LT(errors, Importer->Errors().size());
        EXPECT_NE(Importer->Errors()[errors].find(c.Error), std::string::npos) << Importer->Errors()[errors];
        ++errors;
      }
    }
    EXPECT_EQ(Importer->Warnings().size(), warnings);
    EXPECT_EQ(Importer->Errors().size(), errors);
  }
}

// A field with a reference book takes its limit from the book's field named exactly "NAME": a book that
// has none sets no limit, whatever the field's own size (20 here), and a code of 21 characters is stored.
TEST_F(SemValuesTest, ABookWithoutAFieldNAMESetsNoLimit) {
  TField* field = Schema->FindField(kTableParcels, "Utilization");
  ASSERT_EQ(field->FDataSize, 20);
  TRefBook* book = Schema->RefBooks().Find(field->FRefBookLink->FGuid);
  ASSERT_TRUE(book);
  const std::string code(21, '7');
  book->FValues.AddPair(code, "Код длиннее поля");
  TField* name = book->FFields.FindField("NAME", true);
  ASSERT_TRUE(name);
  // The book's second field named in other letters, or otherwise; its size plays no part.
  name->FDataSize = 10;
  for (const char* other : {"Name", "TITLE"}) {
    SCOPED_TRACE(other);
    name->FName = other;
    TRef<IKorvanMapObject> object = NewParcel();
    SetSemValue(*Importer, *object, kTableParcels, 0, code, "Utilization");
    Importer->CommitChanges();
    EXPECT_EQ(ValueText(*Stored(object->Id()), std::string(kTableParcels), "Utilization"), code);
    EXPECT_EQ(Importer->Warnings(), std::vector<std::string>{});
  }
}

// Rights with their owners and documents, then encumbrances with the persons in whose favour they are and
// their document, appended after the rights' records.
TEST_F(SemValuesTest, RightsAndEncumbrancesFillTheirTables) {
  TRef<TKvzuFile> file = MakeRef<TKvzuFile>(std::string(QEL_TEST_DATA_DIR) + "/import/Kvzu07Rights.xml");
  file->Scan();
  ASSERT_EQ(file->FParcels.Count(), 1);
  const TParcel& parcel = *file->FParcels.Items(0);
  TRef<IKorvanMapObject> object = NewParcel();
  WriteRights(*Importer, *object, parcel.FRights);
  WriteEncumbrances(*Importer, *object, parcel.FEncumbrances);
  Importer->CommitChanges();
  EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
  EXPECT_EQ(Importer->Warnings(), std::vector<std::string>{});

  TRef<IKorvanMapObject> stored = Stored(object->Id());
  const auto text = [&](const char* aTable, const char* aField, int32_t aRecord) {
    return ValueText(*stored, aTable, aField, aRecord);
  };
  ASSERT_EQ(Records(object->Id(), "Сведения о правах"), 2);
  EXPECT_EQ(text("Сведения о правах", "RightType", 0), "001002000000");
  EXPECT_EQ(text("Сведения о правах", "RightShare", 0), "1 /"); // "1 / " trimmed like every text
  EXPECT_EQ(text("Сведения о правах", "RegNumber", 0), "47-47/007-1/2010-100");
  EXPECT_EQ(text("Сведения о правах", "RightShare", 1), "<null>");
  ASSERT_EQ(Records(object->Id(), "Правообладатели"), 4);
  EXPECT_EQ(text("Правообладатели", "PersonFamilyName", 0), "Петрова");
  EXPECT_EQ(text("Правообладатели", "GovernanceName", 1), "Администрация Озерного поселения");
  EXPECT_EQ(text("Правообладатели", "OrganizationName", 2), "ООО \"Лесная поляна\"");
  EXPECT_FALSE(stored->SemData()->GetValue("Правообладатели", "RestrictionInFavorem", 2).AsBoolean());
  EXPECT_EQ(text("Правообладатели", "OrganizationName", 3), "ООО \"Лесная поляна\"");
  EXPECT_TRUE(stored->SemData()->GetValue("Правообладатели", "RestrictionInFavorem", 3).AsBoolean());
  ASSERT_EQ(Records(object->Id(), "Реквизиты документа"), 2);
  EXPECT_EQ(text("Реквизиты документа", "DocumentCode", 0), "558101010000");
  EXPECT_EQ(text("Реквизиты документа", "DocumentName", 1), "Договор аренды");
  ASSERT_EQ(Records(object->Id(), "Сведения об ограничениях (обременениях) прав"), 1);
  EXPECT_EQ(text("Сведения об ограничениях (обременениях) прав", "EncumbranceType", 0), "022006000000");
  EXPECT_EQ(text("Сведения об ограничениях (обременениях) прав", "Term", 0), "10 лет");

  // Written again, the tables hold the new records only.
  TRef<IKorvanMapObject> again = Importer->KorvanMapObjects().GetObject(object->Id());
  WriteRights(*Importer, *again, TRights());
  WriteEncumbrances(*Importer, *again, parcel.FEncumbrances);
  Importer->CommitChanges();
  EXPECT_EQ(Records(object->Id(), "Сведения о правах"), 0);
  EXPECT_EQ(Records(object->Id(), "Правообладатели"), 1);
  EXPECT_EQ(Records(object->Id(), "Реквизиты документа"), 1);
  EXPECT_EQ(Records(object->Id(), "Сведения об ограничениях (обременениях) прав"), 1);
}

// An encumbrance's one document is a record of its own even when every value of it is empty.
TEST_F(SemValuesTest, AnEncumbranceWritesItsDocumentAlsoWhenItIsEmpty) {
  TEncumbranceList encumbrances;
  TRef<TEncumbrance> encumbrance = MakeRef<TEncumbrance>();
  encumbrance->FName = "Сервитут";
  encumbrances.Add(encumbrance.Get());
  TRef<IKorvanMapObject> object = NewParcel();
  WriteEncumbrances(*Importer, *object, encumbrances);
  Importer->CommitChanges();
  EXPECT_EQ(Records(object->Id(), "Сведения об ограничениях (обременениях) прав"), 1);
  ASSERT_EQ(Records(object->Id(), "Реквизиты документа"), 1);
  EXPECT_EQ(ValueText(*Stored(object->Id()), "Реквизиты документа", "DocumentName", 0), "<null>");
}

// Parameter values are numbers with either separator; one that is none is Null with a warning, never 0.
// An empty list of either writer leaves the parameters of an earlier write; a list with items replaces
// them.
TEST_F(SemValuesTest, ParametersAreNumbersOrNull) {
  TKeyParameterList parameters;
  for (auto [type, value] : {std::pair{"01", "350,5"}, {"02", "много"}, {"05", ""}}) {
    TRef<TKeyParameter> parameter = MakeRef<TKeyParameter>();
    parameter->FTypeCode = type;
    parameter->FValue = value;
    parameters.Add(parameter.Get());
  }
  TRef<IKorvanMapObject> object = NewRealtyObject();
  WriteKeyParameters(*Importer, *object, parameters);
  Importer->CommitChanges();
  const std::string table = "Характеристики сооружений и незавершенных объектов";
  TRef<IKorvanMapObject> stored = Stored(object->Id());
  ASSERT_EQ(Records(object->Id(), table), 3);
  EXPECT_EQ(ValueText(*stored, table, "Parameter", 0), "01");
  EXPECT_EQ(ValueText(*stored, table, "Value", 0), "350.5");
  EXPECT_EQ(ValueText(*stored, table, "Value", 1), "<null>");
  EXPECT_EQ(ValueText(*stored, table, "Value", 2), "<null>");
  ASSERT_EQ(Importer->Warnings().size(), 1u);
  EXPECT_NE(Importer->Warnings()[0].find("\"много\" не является числом"), std::string::npos);

  WriteKeyParameters(*Importer, *Importer->KorvanMapObjects().GetObject(object->Id()), TKeyParameterList());
  WriteConstructionParameters(*Importer, *Importer->KorvanMapObjects().GetObject(object->Id()),
                              EVBaseFile::TBaseParameters());
  Importer->CommitChanges();
  EXPECT_EQ(Records(object->Id(), table), 3);

  EVBaseFile::TBaseParameters base;
  TRef<EVBaseFile::TBaseParameter> measures = MakeRef<EVBaseFile::TBaseParameter>();
  measures->FArea = "80";
  measures->FHeight = "5.5";
  base.Add(measures.Get());
  WriteConstructionParameters(*Importer, *Importer->KorvanMapObjects().GetObject(object->Id()), base);
  Importer->CommitChanges();
  stored = Stored(object->Id());
  ASSERT_EQ(Records(object->Id(), table), 2);
  EXPECT_EQ(ValueText(*stored, table, "Parameter", 0), "04");
  EXPECT_EQ(ValueText(*stored, table, "Value", 0), "5.5");
  EXPECT_EQ(ValueText(*stored, table, "Parameter", 1), "05");
  EXPECT_EQ(ValueText(*stored, table, "Value", 1), "80");
}

// Infinity and NaN, however spelled, are no numbers: the area of a plot or a block and a parameter's value
// refuse them with the very line a text that is no number gets, and keep nothing.
TEST_F(SemValuesTest, InfinityAndNaNAreNoNumbers) {
  TRef<IKorvanMapObject> parcel = NewParcel(), realty = NewRealtyObject();
  TImportLayer blocks = PrepareImportLayer(*Importer, *Map(), ilkCadastralBlocks);
  TRef<IKorvanMapObject> block = Importer->KorvanMapObjects().AddObject(blocks.Layer->Id());
  // The error and warning lines of writing aText into each, without their time stamps and with aText
  // masked.
  const auto lines = [&](const std::string& aText) {
    Importer->Clear();
    SetSemValue(*Importer, *parcel, kTableParcels, 0, aText, "Area");
    SetSemValue(*Importer, *block, kTableCadastralBlocks, 0, aText, "Area");
    TKeyParameterList parameters;
    TRef<TKeyParameter> parameter = MakeRef<TKeyParameter>();
    parameter->FTypeCode = "05";
    parameter->FValue = aText;
    parameters.Add(parameter.Get());
    WriteKeyParameters(*Importer, *realty, parameters);
    std::vector<std::string> result;
    for (const auto* list : {&Importer->Errors(), &Importer->Warnings()})
      for (std::string line : *list) {
        line.erase(0, line.find('\t'));
        if (const size_t at = line.find(aText); at != std::string::npos) line.replace(at, aText.size(), "<text>");
        result.push_back(line);
      }
    return result;
  };
  const std::vector<std::string> noNumber = lines("много");
  ASSERT_EQ(noNumber.size(), 3u);
  for (const char* spelling : {"inf", "+inf", "-INF", "  inf ", "Infinity", "nan", "-NaN"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(lines(spelling), noNumber);
  }
  Importer->CommitChanges();
  EXPECT_EQ(ValueText(*Stored(parcel->Id()), "Данные земельного участка", "Area"), "<null>");
  EXPECT_EQ(ValueText(*Stored(block->Id()), "Данные кадастрового квартала", "Area"), "<null>");
  EXPECT_EQ(ValueText(*Stored(realty->Id()), "Характеристики сооружений и незавершенных объектов", "Value"), "<null>");
}

// Records every table and field written; answers as a new object would.
class TRecordingSemData : public TRefObject, public IKorvanSemData {
public:
  std::set<std::pair<std::string, std::string>> FWritten;

  TVariant GetValue(const std::string&, const std::string&, int32_t) override { return TVariant::Null(); }
  void SetValue(const std::string& aTable, const std::string& aField, const TVariant&, int32_t) override {
    FWritten.insert({aTable, aField});
  }
  int32_t AddRecord(const std::string&) override { return 0; }
  int32_t AddRecordWithId(const std::string&, const std::string&) override { return 0; }
  int32_t RecordCount(const std::string&) override { return 0; }
  void DeleteRecord(const std::string&, int32_t) override {}
};

class TRecordingObject : public TRefObject, public IKorvanMapObject {
public:
  TRecordingObject(std::string aLayerId) : FLayerId(std::move(aLayerId)), FData(MakeRef<TRecordingSemData>()) {}
  std::string Id() override { return "000100000099"; }
  std::string LayerId() override { return FLayerId; }
  TRef<IKorvanShapes> Shapes() override { throw EKorvanHostError("no shapes"); }
  TRef<IKorvanSemData> SemData() override { return FData; }
  TRef<IKorvanTopoLinks> TopoLinks() override { throw EKorvanHostError("no topology links"); }

  std::string FLayerId;
  TRef<TRecordingSemData> FData;
};

// Every table and field a writer writes is one the engine defines, and the schema file has it: every
// writer runs over a model whose every text is there, and nothing reaches the error lines.
TEST_F(SemValuesTest, WritersWriteOnlyTheFieldsOfTheSchema) {
  TImportLayer parcels = PrepareImportLayer(*Importer, *Map(), ilkParcels);
  TRef<TRecordingObject> object = MakeRef<TRecordingObject>(parcels.Layer->Id());
  for (std::string_view table : {kTableParcels, kTableRealtyObjects}) {
    WriteAddress(*Importer, *object, table, *MakeRef<TKptAddress10>());
    WriteExtractAddress(*Importer, *object, table, *MakeRef<EVBaseFile::TAddressLocation>());
    TRef<TCadastralCost> cost = MakeRef<TCadastralCost>();
    cost->FValue = "1";
    WriteCadastralCost(*Importer, *object, table, *cost);
    TRef<Lfr::TCadastralCostExt> lfrCost = MakeRef<Lfr::TCadastralCostExt>();
    lfrCost->FValue = "1";
    lfrCost->FApprovalDocument->FName = "Постановление";
    WriteLfrCadastralCost(*Importer, *object, table, *lfrCost);
    WriteArea055(*Importer, *object, table, "1");
  }
  WriteElaboration(*Importer, *object, kTableParcels, *MakeRef<TElaboration>());
  WriteUtilization(*Importer, *object, kTableParcels, *MakeRef<TKptUtilization10>());
  WriteTerritorialZone(*Importer, *object, kTableParcels, *MakeRef<TTerritorialZone>());

  TRights rights;
  TRef<TRight> right = MakeRef<TRight>();
  right->FShare->FNumerator = "1";
  right->FOwners.Add(MakeRef<TOwner>().Get());
  right->FDocuments.Add(MakeRef<TDocument>().Get());
  rights.Add(right.Get());
  WriteRights(*Importer, *object, rights);
  TEncumbranceList encumbrances;
  TRef<TEncumbrance> encumbrance = MakeRef<TEncumbrance>();
  encumbrance->FOwnersRestrictionInFavorem.Add(MakeRef<TOwner>().Get());
  encumbrances.Add(encumbrance.Get());
  WriteEncumbrances(*Importer, *object, encumbrances);

  EVBaseFile::TRightRecords records;
  TRef<EVBaseFile::TRightRecord> record = MakeRef<EVBaseFile::TRightRecord>();
  record->FRightData->FShares->FShare->FNumerator = "1";
  record->FRightHolders.Add(MakeRef<EVBaseFile::TRightHolderOut>().Get());
  record->FUnderlyingDocuments.Add(MakeRef<EVBaseFile::TUnderlyingDocumentOut>().Get());
  records.Add(record.Get());
  WriteRightRecords(*Importer, *object, records);
  EVBaseFile::TRestrictRecordsBaseParams restricts;
  restricts.Add(MakeRef<EVBaseFile::TRestrictRecordType>().Get());
  WriteRestrictRecords(*Importer, *object, restricts);
  EVBaseFile::TRestrictRecordsBaseParamsLand landRestricts;
  landRestricts.Add(MakeRef<EVBaseFile::TRestrictRecordLandType>().Get());
  WriteRestrictRecords(*Importer, *object, landRestricts);

  TKeyParameterList keyParameters;
  TRef<TKeyParameter> keyParameter = MakeRef<TKeyParameter>();
  keyParameter->FValue = "1";
  keyParameters.Add(keyParameter.Get());
  WriteKeyParameters(*Importer, *object, keyParameters);
  EVBaseFile::TBaseParameters base;
  base.Add(MakeRef<EVBaseFile::TBaseParameter>().Get());
  base.Items(0)->FArea = "1";
  WriteConstructionParameters(*Importer, *object, base);

  EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
  std::set<std::pair<std::string, std::string>> defined;
  for (const TSemTableDef& def : SemTableDefs())
    for (std::string_view field : def.Fields)
      defined.insert({std::string(def.Caption), std::string(field)});
  for (const auto& written : object->FData->FWritten) {
    EXPECT_TRUE(defined.count(written)) << written.first << "." << written.second;
    EXPECT_TRUE(Schema->FindField(written.first, written.second)) << written.first << "." << written.second;
  }
  // Every field of the sub-tables and the address is reached.
  const std::set<std::string> subTables{"Сведения о правах", "Сведения об ограничениях (обременениях) прав",
                                        "Правообладатели", "Реквизиты документа",
                                        "Характеристики сооружений и незавершенных объектов"};
  for (const auto& field : defined) {
    if (subTables.count(field.first) || field.second.rfind("LocAddress", 0) == 0) {
      EXPECT_TRUE(object->FData->FWritten.count(field)) << field.first << "." << field.second;
    }
  }
}

} // namespace
