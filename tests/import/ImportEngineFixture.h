#pragma once
// A fresh stand-in host with the module's schema file loaded, its reference books brought into the
// database, and an importer over it.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ImportHostFixture.h"
#include "import/RefBooksManager.h"
#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.Structure.h"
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

  // The object to write for aKey, as a kind's import prepares it: inside the scope that writes it whole.
  TRef<IKorvanMapObject> PrepareObject(IKorvanLayer& aLayer, std::string_view aTableCaption, const std::string& aKey,
                                       std::string_view aKeyField) {
    TTalmirImporter::TWholeObject whole(*Importer);
    return PrepareMapObject(*Importer, aLayer, aTableCaption, aKey, aKeyField);
  }

  // The layer of the test's map with exactly this name; nil when none.
  TRef<IKorvanLayer> Layer(const std::string& aName) {
    TRef<IKorvanLayers> layers = Map()->Layers();
    for (int32_t i = 0; i < layers->Count(); ++i)
      if (layers->Item(i)->Name() == aName) return layers->Item(i);
    return nullptr;
  }

  // What a command prints, its errors too.
  static std::string RunCommand(const std::string& aCommand) {
    std::string output;
    FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
      output.append(buffer, n);
    pclose(pipe);
    return output;
  }

  // The name of the layer's view, as GDAL lists it.
  std::string ViewName(const std::string& aLayer) {
    const std::string listing =
        RunCommand("ogrinfo -ro -q '" + FileName() + "' -sql \"SELECT view_name FROM korvan_gpkg_views WHERE " +
                   "layer_id = " + std::to_string(std::stoull(Layer(aLayer)->Id(), nullptr, 16)) + "\"");
    const size_t at = listing.find("view_name (String) = ");
    if (at == std::string::npos) return {};
    const size_t start = at + std::strlen("view_name (String) = ");
    return listing.substr(start, listing.find('\n', start) - start);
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

  using TRow = std::map<std::string, std::string>;

  // The fields of a record of the object's table that hold a value, by name, as text (dates as
  // "yyyy-mm-dd"). Every field the import writes into the table is read, so a value in a wrong field
  // shows.
  static TRow Row(IKorvanMapObject& anObject, std::string_view aTable, int32_t aRecord = 0) {
    TRow row;
    const TSemTableDef* def = FindSemTableDef(aTable);
    if (!def) return row;
    for (std::string_view field : def->Fields) {
      const TVariant value = anObject.SemData()->GetValue(std::string(aTable), std::string(field), aRecord);
      if (value.IsEmptyOrNull()) continue;
      row[std::string(field)] = value.VarType() == VT_DATE ? DateText(value.AsDate()) : value.AsString();
    }
    return row;
  }
  // Every record of a sub-table of the object.
  static std::vector<TRow> Rows(IKorvanMapObject& anObject, std::string_view aTable) {
    std::vector<TRow> rows;
    const int32_t count = anObject.SemData()->RecordCount(std::string(aTable));
    for (int32_t r = 0; r < count; ++r) rows.push_back(Row(anObject, aTable, r));
    return rows;
  }
  // A date value (days since 1899-12-30) as "yyyy-mm-dd".
  static std::string DateText(double aDate) {
    using namespace std::chrono;
    const year_month_day day(sys_days(year{1899} / 12 / 30) + days(static_cast<int>(std::floor(aDate))));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
  }

  // Every field of the schema becomes a text of 255 characters without a reference book, so each value
  // arrives as the file gives it (trimmed) and a test sees which source went to which field. Call before
  // the first import.
  void PlainTextSchema() {
    for (int32_t t = 0; t < Schema->Tables().Count(); ++t) {
      TTable& table = *Schema->Tables().GetItems(t);
      for (int32_t f = 0; f < table.FFields.Count(); ++f) {
        TField& field = *table.FFields.GetItems(f);
        field.FDataType = kftString;
        field.FDataSize = 255;
        field.FRefBookLink->FGuid.clear();
      }
    }
  }

  TRef<TTableStructure> Schema;
  std::unique_ptr<TTalmirImporter> Importer;
};
