// A loaded plan and a land-plot extract written into a fresh stand-in host through the structure, object
// and value routines, the way the kind imports use them; and the schema file checked against what the
// engine writes and against the reference-book files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ImportEngineFixture.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/elements/Area.h"
#include "formats/elements/Bound.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/OMSPoint.h"
#include "formats/elements/RealtyObjectItem.h"
#include "formats/elements/Zone.h"
#include "import/IdManagers.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"

namespace {

const std::string kFormatsDir = std::string(QEL_TEST_DATA_DIR) + "/formats/";
const std::string kImportDir = std::string(QEL_TEST_DATA_DIR) + "/import/";

void WriteParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TParcel& aParcel,
                       const std::string& aKey, const std::string& aBlock) {
  const auto set = [&](const std::string& aValue, const char* aField) {
    SetSemValue(anImporter, anObject, kTableParcels, 0, aValue, aField);
  };
  set(aKey, "CadastralNumber");
  set(GetShortCadastralNumber(aKey), "CadastralNumberShort");
  if (aParcel.FParentCadastralNumber) set(aParcel.FParentCadastralNumber->FCadastralNumber, "CadastralNumberLandUnit");
  set(aBlock, "CadastralNumberBlock");
  set(aParcel.FState, "State");
  set(aParcel.FDateCreated, "DateCreated");
  set(aParcel.FName, "Name");
  set(aParcel.FCategory, "Category");
  if (aParcel.FCadastralCost) WriteCadastralCost(anImporter, anObject, kTableParcels, *aParcel.FCadastralCost);
  if (aParcel.FArea && !aParcel.FArea->FValue.empty()) {
    set(aParcel.FArea->FUnitCode, "AreaType");
    set(aParcel.FArea->FValue, "Area");
  }
  if (aParcel.FLocation) {
    if (aParcel.FLocation->FElaboration)
      WriteElaboration(anImporter, anObject, kTableParcels, *aParcel.FLocation->FElaboration);
    if (aParcel.FLocation->FAddress) WriteAddress(anImporter, anObject, kTableParcels, *aParcel.FLocation->FAddress);
  }
  if (aParcel.FUtilization) WriteUtilization(anImporter, anObject, kTableParcels, *aParcel.FUtilization);
  WriteRights(anImporter, anObject, aParcel.FRights);
  WriteEncumbrances(anImporter, anObject, aParcel.FEncumbrances);
}

// Land plots as one object each with a shape and a caption per contour, or at the block's centre.
void ImportParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TParcelList& aParcels,
                   const TEntitySpatial* aBlockContour, const std::string& aBlock) {
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkParcels);
  for (int32_t i = 0; i < aParcels.Count(); ++i) {
    const TParcel& parcel = *aParcels.Items(i);
    const std::string& key = parcel.FCadastralNumber;
    TRef<IKorvanMapObject> object = PrepareMapObject(anImporter, *layer.Layer, kTableParcels, key, "CadastralNumber");
    if (parcel.FEntitySpatials.Count() == 0)
      AddBlockCenterPoint(anImporter, aBlockContour, aBlock, *object->Shapes()->Add(-1, layer.StyleIds[0])->Contour());
    for (int32_t c = 0; c < parcel.FEntitySpatials.Count(); ++c) {
      const TEntitySpatial& contour = *parcel.FEntitySpatials.Items(c);
      WriteGeometry(anImporter, key, contour, *object->Shapes()->Add(-1, layer.StyleIds[0])->Contour());
      AddCadNumberCaption(anImporter, *object, contour, layer.StyleIds[2], layer.StyleIds[1]);
    }
    WriteParcelValues(anImporter, *object, parcel, key, aBlock.empty() ? parcel.FCadastralBlockNumber : aBlock);
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

void ImportPlan(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TKptFile& aPlan) {
  for (int32_t b = 0; b < aPlan.FCadastralBlocks.Count(); ++b) {
    const TCadastralBlock& block = *aPlan.FCadastralBlocks.Items(b);
    const std::string& number = block.FCadastralNumber;

    TImportLayer blocks = PrepareImportLayer(anImporter, aMap, ilkCadastralBlocks);
    TRef<IKorvanMapObject> object = PrepareMapObject(anImporter, *blocks.Layer, kTableCadastralBlocks, number, "CadastralNumber");
    TRef<IKorvanContour> shape = object->Shapes()->Add(-1, blocks.StyleIds[0])->Contour();
    if (block.FSpatialData && block.FSpatialData->Count() > 0)
      WriteGeometry(anImporter, number, *block.FSpatialData, *shape);
    else
      AddOriginVertex(*shape);
    SetSemValue(anImporter, *object, kTableCadastralBlocks, 0, number, "CadastralNumber");
    if (block.FAreaCadastralBlock && !block.FAreaCadastralBlock->FTotal.empty()) {
      SetSemValue(anImporter, *object, kTableCadastralBlocks, 0, block.FAreaCadastralBlock->FUnitCode, "AreaType");
      SetSemValue(anImporter, *object, kTableCadastralBlocks, 0, block.FAreaCadastralBlock->FTotal, "Area");
    }
    anImporter.CommitChanges();

    TImportLayer bounds = PrepareImportLayer(anImporter, aMap, ilkBounds);
    for (int32_t i = 0; i < block.FBounds.Count(); ++i) {
      const TBound& bound = *block.FBounds.Items(i);
      TRef<IKorvanMapObject> item = PrepareMapObject(anImporter, *bounds.Layer, kTableBounds, bound.FAccountNumber, "AccountNumber");
      for (int32_t c = 0; c < bound.FBoundaries.Count(); ++c)
        TransformContour(anImporter, number, *bound.FBoundaries.Items(c), *item->Shapes()->Add(-1, bounds.StyleIds[0])->Contour());
      SetSemValue(anImporter, *item, kTableBounds, 0, bound.FDescription, "Description");
      SetSemValue(anImporter, *item, kTableBounds, 0, bound.FAccountNumber, "AccountNumber");
      SetSemValue(anImporter, *item, kTableBounds, 0, bound.FMunicipalBoundaryType, "Municipal");
      SetSemValue(anImporter, *item, kTableBounds, 0, number, "CadastralNumberBlock");
      anImporter.CommitBatch(i);
    }
    anImporter.CommitChanges();

    TImportLayer zones = PrepareImportLayer(anImporter, aMap, ilkZones);
    for (int32_t i = 0; i < block.FZones.Count(); ++i) {
      const TZone& zone = *block.FZones.Items(i);
      TRef<IKorvanMapObject> item = PrepareMapObject(anImporter, *zones.Layer, kTableZones, zone.FAccountNumber, "AccountNumber");
      for (int32_t c = 0; c < zone.FEntitySpatials.Count(); ++c)
        TransformContour(anImporter, number, *zone.FEntitySpatials.Items(c), *item->Shapes()->Add(-1, zones.StyleIds[0])->Contour());
      SetSemValue(anImporter, *item, kTableZones, 0, zone.FDescription, "Description");
      SetSemValue(anImporter, *item, kTableZones, 0, zone.FAccountNumber, "AccountNumber");
      SetSemValue(anImporter, *item, kTableZones, 0, number, "CadastralNumberBlock");
    }
    anImporter.CommitChanges();

    ImportParcels(anImporter, aMap, block.FParcels, block.FSpatialData.Get(), number);

    TImportLayer realty = PrepareImportLayer(anImporter, aMap, ilkPlanRealtyObjects);
    for (int32_t i = 0; i < block.FRealtyObjects.Count(); ++i) {
      const TRealtyObjectItem& item = *block.FRealtyObjects.Items(i);
      const std::string& key = item.FCadastralNumber;
      TRef<IKorvanMapObject> building = PrepareMapObject(anImporter, *realty.Layer, kTableRealtyObjects, key, "CadastralNumber");
      for (int32_t c = 0; c < item.FEntitySpatials.Count(); ++c) {
        const TEntitySpatial& contour = *item.FEntitySpatials.Items(c);
        const bool point = contour.Count() == 1 && contour.Items(0)->VertexCount() == 1;
        WriteGeometry(anImporter, key, contour,
                      *building->Shapes()->Add(-1, realty.StyleIds[point ? 1 : 0])->Contour());
      }
      const auto set = [&](const std::string& aValue, const char* aField) {
        SetSemValue(anImporter, *building, kTableRealtyObjects, 0, aValue, aField);
      };
      set(key, "CadastralNumber");
      set(number, "CadastralNumberBlock");
      set(item.FObjectType, "ObjectType");
      if (item.FCadastralCost) WriteCadastralCost(anImporter, *building, kTableRealtyObjects, *item.FCadastralCost);
      if (const auto* b = dynamic_cast<const TBuilding*>(&item)) {
        WriteArea055(anImporter, *building, kTableRealtyObjects, b->FArea);
        set(item.FAssignation, "Assignation");
      } else if (const auto* c = dynamic_cast<const TConstruction*>(&item)) {
        set(item.FAssignation, "AssignationC");
        WriteKeyParameters(anImporter, *building, c->FKeyParameters);
      } else if (const auto* u = dynamic_cast<const TUncompleted*>(&item)) {
        set(item.FAssignation, "AssignationU");
        WriteKeyParameters(anImporter, *building, u->FKeyParameters);
      }
      if (item.FAddress) WriteAddress(anImporter, *building, kTableRealtyObjects, *item.FAddress);
      anImporter.CommitBatch(i);
    }
    anImporter.CommitChanges();

    TImportLayer points = PrepareImportLayer(anImporter, aMap, ilkOMSPoints);
    for (int32_t i = 0; i < block.FOMSPoints.Count(); ++i) {
      const TOMSPoint& point = *block.FOMSPoints.Items(i);
      TRef<IKorvanMapObject> item = PrepareMapObject(anImporter, *points.Layer, kTableOMSPoints, point.FNumber, "Number");
      item->Shapes()->Add(-1, points.StyleIds[0])->Contour()->AddPart(-1)->AddVertex(-1, point.FPoint.X, point.FPoint.Y, 0);
      SetSemValue(anImporter, *item, kTableOMSPoints, 0, point.FNumber, "Number");
      SetSemValue(anImporter, *item, kTableOMSPoints, 0, point.FName, "Name");
      SetSemValue(anImporter, *item, kTableOMSPoints, 0, point.FKlass, "Klass");
      SetSemValue(anImporter, *item, kTableOMSPoints, 0, number, "CadastralNumberBlock");
    }
    anImporter.CommitChanges();
  }
}

std::string RunCommand(const std::string& aCommand) {
  std::string output;
  FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  return output;
}

class ImportEngineTest : public ImportEngineFixture {
protected:
  void SetUp() override {
    ImportEngineFixture::SetUp();
    Plan = MakeRef<TKptFile>(kFormatsDir + "plans/Kpt10.xml");
    Plan->Scan();
    Extract = MakeRef<TKvzuFile>(kImportDir + "Kvzu07Rights.xml");
    Extract->Scan();
  }
  void Run() {
    Importer->Clear();
    ImportPlan(*Importer, *Map(), *Plan);
    Lines = Importer->Warnings();
    Lines.insert(Lines.end(), Importer->Errors().begin(), Importer->Errors().end());
    Importer->Clear();
    ImportParcels(*Importer, *Map(), Extract->FParcels, nullptr, "");
    Lines.insert(Lines.end(), Importer->Warnings().begin(), Importer->Warnings().end());
    Lines.insert(Lines.end(), Importer->Errors().begin(), Importer->Errors().end());
  }

  // The committed object of a key in a layer's main table.
  TRef<IKorvanMapObject> ObjectOf(const std::string& aLayer, const std::string& aTable, const std::string& aKeyField,
                                  const std::string& aKey) {
    TRef<IKorvanSemDbDataSet> rows =
        Table(*Layer(aLayer), aTable)->DbTable()->Select("[ID]", "[" + aKeyField + "]=?", TVariant(aKey));
    if (rows->Eof()) return nullptr;
    return Stored(rows->Fields("ID").AsString());
  }

  // Records of every sub-table of the land plots.
  std::string SubRecordCounts() {
    std::string counts;
    for (const char* table : {"InformationOfRights", "InfoOfEncumbrances", "RightOwners", "DocumentRequisites",
                              "RealtyObjectsParameters"})
      counts += Query(std::string("SELECT COUNT(*) FROM \"") + table + "\"") + " ";
    return counts;
  }

  TRef<TKptFile> Plan;
  TRef<TKvzuFile> Extract;
  // Warnings and errors of both files of the last run.
  std::vector<std::string> Lines;
};

TEST_F(ImportEngineTest, ALoadedPlanAndExtractLandInTheirLayersTablesAndColumns) {
  Run();
  // Every code of the fixtures is in its reference book and every value fits its field.
  EXPECT_EQ(Lines, std::vector<std::string>{});
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Кадастровые кварталы", "Границы", "Зоны", "Земельные участки",
                                                      "Здания, сооружения, незавершенные объекты",
                                                      "Пункты опорной межевой сети"}));
  // Blocks 2, bound 1, zone 1, plots 3 + 1, buildings 3, survey point 1.
  EXPECT_EQ(ObjectCount(), 12);

  TRef<IKorvanMapObject> parcel =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:1");
  ASSERT_TRUE(parcel);
  const std::string t = "Данные земельного участка";
  EXPECT_EQ(ValueText(*parcel, t, "CadastralNumberShort"), "1");
  EXPECT_EQ(ValueText(*parcel, t, "CadastralNumberLandUnit"), "77:01:0001001:100");
  EXPECT_EQ(ValueText(*parcel, t, "CadastralNumberBlock"), "77:01:0001001");
  EXPECT_EQ(ValueText(*parcel, t, "Category"), "003002000000");
  EXPECT_EQ(ValueText(*parcel, t, "CadastralCostType"), "383");
  EXPECT_EQ(ValueText(*parcel, t, "CadastralCost"), "1250000.5");
  EXPECT_EQ(ValueText(*parcel, t, "Area"), "600");
  EXPECT_EQ(ValueText(*parcel, t, "AreaType"), "055");
  EXPECT_EQ(ValueText(*parcel, t, "LocElaborDistance"), "50");
  EXPECT_EQ(ValueText(*parcel, t, "LocAddressRegion"), "77");
  EXPECT_EQ(ValueText(*parcel, t, "LocAddressCityType"), "г");
  EXPECT_EQ(ValueText(*parcel, t, "LocAddressCity"), "Москва");
  EXPECT_EQ(ValueText(*parcel, t, "LocAddressLevel1"), "7");
  EXPECT_EQ(ValueText(*parcel, t, "Utilization"), "141001000000");
  EXPECT_DOUBLE_EQ(parcel->SemData()->GetValue(t, "DateCreated", 0).AsDate(), TVariant("2012-03-01").AsDate());

  TRef<IKorvanMapObject> twoContours =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:2");
  ASSERT_TRUE(twoContours);
  EXPECT_EQ(twoContours->Shapes()->Count(), 2); // no captions asked for

  TRef<IKorvanMapObject> construction = ObjectOf("Здания, сооружения, незавершенные объекты",
                                                 "Данные зданий и сооружений", "CadastralNumber", "77:01:0001001:1011");
  ASSERT_TRUE(construction);
  const std::string p = "Характеристики сооружений и незавершенных объектов";
  ASSERT_EQ(construction->SemData()->RecordCount(p), 2);
  EXPECT_EQ(ValueText(*construction, p, "Value", 0), "350.5");
  EXPECT_EQ(ValueText(*construction, "Данные зданий и сооружений", "AssignationC"), "газопровод");

  TRef<IKorvanMapObject> extract =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "47:07:1044001:310");
  ASSERT_TRUE(extract);
  EXPECT_EQ(extract->SemData()->RecordCount("Сведения о правах"), 2);
  EXPECT_EQ(ValueText(*extract, "Правообладатели", "PersonFirstName", 0), "Анна");

  TRef<IKorvanMapObject> zone = ObjectOf("Зоны", "Данные зоны", "AccountNumber", "77.01.2.45");
  ASSERT_TRUE(zone);
  EXPECT_EQ(ValueText(*zone, "Данные зоны", "CadastralNumberBlock"), "77:01:0001001");

  // GDAL reads the layers from the database file.
  if (std::system("command -v ogrinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo is not installed";
  const std::string listing = RunCommand("ogrinfo -ro -q '" + FileName() + "'");
  for (const std::string& name : LayerNames())
    EXPECT_NE(listing.find("layer_" + Layer(name)->Id()), std::string::npos) << name << "\n" << listing;
  EXPECT_EQ(listing.find("ERROR"), std::string::npos) << listing;
}

// A second run in update mode finds every object again: counts stay, a changed value changes, and the
// sub-table records are rewritten rather than added.
TEST_F(ImportEngineTest, ASecondRunInUpdateModeRewritesInPlace) {
  Run();
  const int objects = ObjectCount();
  const std::string records = SubRecordCounts();
  const std::string tables = Query("SELECT COUNT(*) FROM korvan_sem_tables");

  Plan->FCadastralBlocks.Items(0)->FParcels.Items(0)->FCadastralCost->FValue = "2000000";
  Plan->FCadastralBlocks.Items(0)->FParcels.Items(0)->FCategory = "";
  NewImporter(true);
  Importer->ImportSettings().FAddCaption = actAddFullCadNumber;
  Run();
  EXPECT_EQ(Lines, std::vector<std::string>{});
  EXPECT_EQ(ObjectCount(), objects);
  EXPECT_EQ(SubRecordCounts(), records);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_sem_tables"), tables);

  TRef<IKorvanMapObject> parcel =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:1");
  ASSERT_TRUE(parcel);
  EXPECT_EQ(ValueText(*parcel, "Данные земельного участка", "CadastralCost"), "2000000");
  EXPECT_EQ(ValueText(*parcel, "Данные земельного участка", "Category"), "<null>");
  // The shape and a caption per contour, the old shape gone.
  EXPECT_EQ(parcel->Shapes()->Count(), 2);
  TRef<IKorvanMapObject> twoContours =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:2");
  ASSERT_TRUE(twoContours);
  EXPECT_EQ(twoContours->Shapes()->Count(), 4);
}

// A field the schema lacks ends the file before any object is written; nothing half-written stays.
TEST_F(ImportEngineTest, AFieldMissingFromTheSchemaEndsTheFileBeforeAnyObject) {
  TTable* parcels = nullptr;
  for (int32_t i = 0; i < Schema->Tables().Count(); ++i)
    if (Schema->Tables().GetItems(i)->FCaption == "Данные земельного участка") parcels = Schema->Tables().GetItems(i);
  ASSERT_TRUE(parcels);
  parcels->FFields.Delete(parcels->FFields.IndexOf(parcels->FindField("Category")));
  try {
    ImportParcels(*Importer, *Map(), Extract->FParcels, nullptr, "");
    FAIL() << "the import went on";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Критическая ошибка: Не найдено в структуре поле \"Category\" в таблице "
                           "\"Данные земельного участка\"");
  }
  Importer->CommitChanges();
  EXPECT_EQ(ObjectCount(), 0);
}

// Every table and field the engine writes is in the schema file with the table's link type, and every
// reference book of the schema loads all the codes of its XSD file.
TEST_F(ImportEngineTest, TheSchemaFileCoversTheEngineAndItsReferenceBooksLoad) {
  for (const TSemTableDef& def : SemTableDefs()) {
    int tables = 0;
    for (int32_t i = 0; i < Schema->Tables().Count(); ++i) {
      const TTable& table = *Schema->Tables().GetItems(i);
      if (table.FCaption != def.Caption) continue;
      ++tables;
      EXPECT_EQ(table.FName, def.DbTableName);
      EXPECT_EQ(table.FTableType, def.LinkType) << table.FCaption;
      EXPECT_EQ(table.FFields.Count(), static_cast<int32_t>(def.Fields.size())) << table.FCaption;
    }
    EXPECT_EQ(tables, 1) << def.Caption;
    for (std::string_view field : def.Fields) {
      const TField* schemaField = Schema->FindField(def.Caption, field);
      ASSERT_TRUE(schemaField) << def.Caption << "." << field;
      EXPECT_EQ(schemaField->FName, field);
      if (!schemaField->FRefBookLink->FGuid.empty()) {
        EXPECT_TRUE(Schema->RefBooks().Find(schemaField->FRefBookLink->FGuid)) << field;
      }
    }
  }

  ASSERT_GT(Schema->RefBooks().Count(), 0);
  for (int32_t i = 0; i < Schema->RefBooks().Count(); ++i) {
    const TRefBook& book = *Schema->RefBooks().GetItems(i);
    SCOPED_TRACE(book.FXsdFileName);
    std::ifstream file(DataDir() + "RefBooks/" + book.FXsdFileName);
    ASSERT_TRUE(file) << "no XSD file";
    std::stringstream text;
    text << file.rdbuf();
    std::set<std::string> codes;
    const std::string xsd = text.str();
    const std::regex enumeration(R"re(<xs:enumeration value="([^"]*)"\s*>\s*<xs:annotation>)re");
    for (auto it = std::sregex_iterator(xsd.begin(), xsd.end(), enumeration); it != std::sregex_iterator(); ++it)
      codes.insert((*it)[1]);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(book.FValues.Count(), static_cast<int32_t>(codes.size()));
    for (const std::string& code : codes)
      EXPECT_TRUE(book.ExistCodeValue(code)) << code;
    TRef<IKorvanRefBook> hostBook = Db->GetRefBook(IDManager(Importer->RunContext()).ToLocalId(book.FGuid));
    int rows = 0;
    for (TRef<IKorvanSemDbDataSet> set = hostBook->Content()->Select("[CODE]", "", TVariant()); !set->Eof(); set->Next())
      ++rows;
    EXPECT_EQ(rows, static_cast<int>(codes.size()));
  }
}

} // namespace
