#pragma once
// A fresh stand-in host with the module's schema file loaded, its reference books brought into the
// database, and an importer over it.

#include <memory>
#include <string>
#include <vector>

#include "ImportHostFixture.h"
#include "import/RefBooksManager.h"
#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.h"

class ImportEngineFixture : public ImportHostFixture {
protected:
  void SetUp() override {
    ImportHostFixture::SetUp();
    Schema = MakeRef<TTableStructure>(Host.App.Get());
    Schema->Load(DataDir() + "Parvek.cfg");
    TRef<TRefBooksManager> books = MakeRef<TRefBooksManager>(Host.App.Get(), Schema.Get());
    books->SetThisModulePath(DataDir());
    books->EnsureRefBooks();
    NewImporter();
  }
  void TearDown() override {
    Importer.reset();
    ImportHostFixture::TearDown();
  }

  // The folder of the module's data files in the source tree.
  static std::string DataDir() { return std::string(QEL_TEST_DATA_DIR) + "/../../data/"; }

  void NewImporter(bool anUpdate = false) {
    Importer.reset();
    Importer = std::make_unique<TTalmirImporter>(Host.App, Schema.Get());
    Importer->ImportSettings().FUpdateExistsObjects = anUpdate;
  }

  // The layer of the test's map with exactly this name; nil when none.
  TRef<IKorvanLayer> Layer(const std::string& aName) {
    TRef<IKorvanLayers> layers = Map()->Layers();
    for (int32_t i = 0; i < layers->Count(); ++i)
      if (layers->Item(i)->Name() == aName) return layers->Item(i);
    return nullptr;
  }

  std::vector<std::string> LayerNames() {
    std::vector<std::string> names;
    TRef<IKorvanLayers> layers = Map()->Layers();
    for (int32_t i = 0; i < layers->Count(); ++i)
      names.push_back(layers->Item(i)->Name());
    return names;
  }

  static std::vector<std::string> StyleNames(IKorvanLayer& aLayer) {
    std::vector<std::string> names;
    TRef<IKorvanStyles> styles = aLayer.Styles();
    for (int32_t i = 0; i < styles->Count(); ++i)
      names.push_back(styles->Item(i)->Name());
    return names;
  }

  static TRef<IKorvanSemTable> Table(IKorvanLayer& aLayer, const std::string& aCaption) {
    TRef<IKorvanSemTables> tables = aLayer.SemTables();
    for (int32_t i = 0; i < tables->Count(); ++i)
      if (tables->Item(i)->Name() == aCaption) return tables->Item(i);
    return nullptr;
  }

  // Field names of the table's database table, in order, without the host's own key columns.
  static std::vector<std::string> ColumnNames(IKorvanSemTable& aTable) {
    std::vector<std::string> names;
    TRef<IKorvanDbFields> fields = aTable.DbTable()->Fields();
    for (int32_t i = 0; i < fields->Count(); ++i) {
      std::string name = fields->Item(i)->Name();
      if (name != "ID" && name != "SIMID") names.push_back(std::move(name));
    }
    return names;
  }

  static std::vector<std::string> FieldInfoNames(IKorvanSemTable& aTable) {
    std::vector<std::string> names;
    TRef<IKorvanSemFields> fields = aTable.Fields();
    for (int32_t i = 0; i < fields->Count(); ++i)
      names.push_back(fields->Item(i)->Name());
    return names;
  }

  int ObjectCount() { return std::stoi(Query("SELECT COUNT(*) FROM korvan_objects")); }

  // A committed object read through a fresh collection.
  TRef<IKorvanMapObject> Stored(const std::string& anId) { return Db->MapObjects()->GetObject(anId); }

  static std::string ValueText(IKorvanMapObject& anObject, const std::string& aTable, const std::string& aField,
                               int32_t aRecord = 0) {
    TVariant value = anObject.SemData()->GetValue(aTable, aField, aRecord);
    return value.IsEmptyOrNull() ? std::string("<null>") : value.AsString();
  }

  TRef<TTableStructure> Schema;
  std::unique_ptr<TTalmirImporter> Importer;
};
