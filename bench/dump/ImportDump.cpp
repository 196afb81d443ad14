// Imports agency files into fresh stand-in host stores and writes an ordered text dump of each store, so
// that what two builds write can be compared with diff. Each import reads its file as the wizard has it
// read (a plan while it is imported); a file that does not load whole is dumped as not loaded.
//
//   ImportDump OUTPUT_DIR [FILE...]
//
// Without files it takes every XML file below tests/data/formats and tests/data/import, and generates a
// passport extract of one shared plot, a plan of a territory and a plan of many small parcels (version 10
// and the unified-register form) at reduced sizes. Each input is imported twice into one fresh store:
// first with every object kind, parts and full-number captions, not ignoring objects without geometry;
// then again into the same map by a second importer in update mode with short-number captions. The store
// is dumped after each pass into OUTPUT_DIR/NAME.1.dump and NAME.2.dump, with the importer's error,
// warning and no-geometry lines. A third pass imports the input into another fresh store with the
// settings a fresh wizard gives (update mode, objects without coordinates left out, no captions) and is
// dumped into NAME.3.dump; a fourth imports it again the same way into that store, dumped into
// NAME.4.dump. A re-import must leave what the store holds as it was: when the two dumps differ in more
// than the numbers the store gives rows as it writes them (see Held), the lines that differ go into
// NAME.reimport.diff and the tool ends with status 1 once every input is done.
//
// The dump lists every table of the file by name with its SQL, then its rows by rowid (the rowid
// first), then the indexes. Values that differ between runs of one build are replaced and named:
//   gpkg_contents.last_change  the time of the last commit      -> <time>
//   korvan_id_spaces.guid      the store's own id space, random  -> <own space>
//   log lines                  the time stamp before the tab     -> <stamp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ImportStore.h"
#include "bench/dump/StoreDump.h"
#include "bench/PassportGenerator.h"
#include "bench/PlanGenerator.h"
#include "formats/recognition/TalmirFile.h"

namespace fs = std::filesystem;

namespace {

std::string SourceDir() { return fs::path(QEL_DATA_DIR).parent_path().string(); }

void DumpLines(const char* aTitle, const std::vector<std::string>& aLines, std::ostream& anOut) {
  anOut << aTitle << " " << aLines.size() << "\n";
  for (const std::string& line : aLines) {
    const size_t tab = line.find('\t');
    anOut << (tab == std::string::npos ? line : "<stamp>" + line.substr(tab)) << "\n";
  }
}

TRef<TTalmirFile> LoadFile(const std::string& aPath) {
  TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(aPath);
  probe->ScanFileInfo();
  TRef<TTalmirFile> file = CreateTalmirDocument(probe->FFileType, probe->FFileVersion, aPath);
  if (!file) return nullptr;
  file->FInfoData = probe->FInfoData;
  file->FFileType = probe->FFileType;
  file->FFileVersion = probe->FFileVersion;
  file->Scan();
  return file;
}

enum TPass { psAdd, psUpdate, psWizard };

// One pass of the import of the input into the store's map, then the dump of the store and the
// importer's lines. The importer reads the input as the wizard has it read, from a document of the
// recognised kind not read yet: a plan while it is imported.
void ImportPass(TImportStore& aStore, const std::string& aStorePath, const TTalmirFile& aLoaded, TPass aPass,
                const std::string& aDumpPath) {
  TRef<TTalmirFile> file = CreateTalmirDocument(aLoaded.FFileType, aLoaded.FFileVersion, aLoaded.FFilename);
  std::ofstream out(aDumpPath, std::ios::binary);
  TTalmirImporter importer(aStore.Host.App, aStore.Schema.Get());
  TImportSettings& s = importer.ImportSettings();
  TAffineTransformation identity;
  if (aPass == psWizard) {
    TImportStore::WizardSettings(s, identity);
  } else {
    s.FImportCadastralBlocks = s.FImportRealtyObjects = s.FImportOMSPoints = s.FImportBounds =
        s.FImportZones = true;
    s.FImportParсels = s.FImportParсelsParts = true;
    s.FUpdateExistsObjects = aPass == psUpdate;
    s.FAddCaption = aPass == psUpdate ? actAddShortCadNumber : actAddFullCadNumber;
  }
  importer.Clear();
  try {
    importer.ReadAndImportFile(*file, IDManager().ToGlobalId(aStore.Host.MapId));
    out << "IMPORTED\n";
  } catch (const std::exception& e) {
    out << "FAILED " << e.what() << "\n";
  }
  DumpLines("ERRORS", importer.Errors(), out);
  DumpLines("WARNINGS", importer.Warnings(), out);
  DumpLines("WITHOUT GEOMETRY", importer.ObjectsWithoutGeometry().ToVector(), out);
  DumpStore(aStorePath, out);
}

// What a dump says the store holds, apart from the numbers the store gives rows as it writes them: an
// import in update mode writes an object's shapes and sub-table records anew, which take new row numbers,
// feature ids and record ids (SIMID), and saves the tables' structure again, whose rows take new row
// numbers. Per table its rows without those, as a set; the counters of ids and row numbers are left out.
std::map<std::string, std::multiset<std::string>> Held(const fs::path& aDump) {
  std::map<std::string, std::multiset<std::string>> held;
  std::ifstream in(aDump, std::ios::binary);
  std::string line, table = "<lines>";
  bool sqlNext = false, feature = false, records = false;
  const auto field = [](std::string& aRow) { // takes off the first field
    const size_t bar = aRow.find('|');
    aRow.erase(0, bar == std::string::npos ? aRow.size() : bar + 1);
  };
  while (std::getline(in, line)) {
    if (line.rfind("TABLE ", 0) == 0 || line.rfind("INDEX ", 0) == 0) {
      table = line;
      sqlNext = table.rfind("TABLE ", 0) == 0;
      feature = table.rfind("TABLE layer_", 0) == 0;
      records = false;
      continue;
    }
    if (sqlNext) {
      sqlNext = false;
      records = line.find("\"SIMID\" TEXT NOT NULL PRIMARY KEY") != std::string::npos;
    } else if (table.rfind("TABLE ", 0) == 0) {
      if (table == "TABLE sqlite_sequence" || table == "TABLE korvan_counters") continue;
      field(line); // the row number
      if (feature) field(line);
      if (records) { // "ID|SIMID|...": the record id goes
        const size_t bar = line.find('|'), next = line.find('|', bar + 1);
        if (bar != std::string::npos) line.replace(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1, "<record>");
      }
    }
    held[table].insert(line);
  }
  return held;
}

// The rows held by one dump and not the other ("-" before them) or by the other only ("+"); empty when
// both hold the same.
std::string HeldDifference(const fs::path& aBefore, const fs::path& anAfter) {
  const auto before = Held(aBefore), after = Held(anAfter);
  std::ostringstream out;
  const auto onlyIn = [&](const auto& aOne, const auto& anOther, char aSign) {
    for (const auto& [table, rows] : aOne) {
      const auto other = anOther.find(table);
      std::vector<std::string> only;
      if (other == anOther.end()) only.assign(rows.begin(), rows.end());
      else std::set_difference(rows.begin(), rows.end(), other->second.begin(), other->second.end(),
                               std::back_inserter(only));
      for (const std::string& row : only) out << aSign << table << ": " << row << "\n";
    }
  };
  onlyIn(before, after, '-');
  onlyIn(after, before, '+');
  return out.str();
}

bool ReimportChanged = false;

void DumpInput(const std::string& anInput, const std::string& aName, const fs::path& anOutput) {
  const fs::path store = anOutput / (aName + ".gpkg");
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
  TRef<TTalmirFile> file;
  try {
    file = LoadFile(anInput);
  } catch (const std::exception& e) {
    std::ofstream(anOutput / (aName + ".1.dump")) << "NOT LOADED " << e.what() << "\n";
    return;
  }
  if (!file) {
    std::ofstream(anOutput / (aName + ".1.dump")) << "NOT RECOGNISED\n";
    return;
  }
  {
    TImportStore importStore(store.string());
    ImportPass(importStore, store.string(), *file, psAdd, (anOutput / (aName + ".1.dump")).string());
    ImportPass(importStore, store.string(), *file, psUpdate, (anOutput / (aName + ".2.dump")).string());
  }
  for (const char* suffix : {"", "-wal", "-shm"})
    fs::remove(store.string() + suffix);
  {
    TImportStore importStore(store.string());
    ImportPass(importStore, store.string(), *file, psWizard, (anOutput / (aName + ".3.dump")).string());
    ImportPass(importStore, store.string(), *file, psWizard, (anOutput / (aName + ".4.dump")).string());
  }
  const std::string changed = HeldDifference(anOutput / (aName + ".3.dump"), anOutput / (aName + ".4.dump"));
  fs::remove(anOutput / (aName + ".reimport.diff"));
  if (!changed.empty()) {
    std::ofstream(anOutput / (aName + ".reimport.diff"), std::ios::binary) << changed;
    std::cerr << aName << ": a re-import changed the store, see " << aName << ".reimport.diff\n";
    ReimportChanged = true;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
}

// The name of a fixture in the dump folder: its path below tests/data with '/' as '_'.
std::string DumpName(const fs::path& aPath, const fs::path& aRoot) {
  std::string name = fs::relative(aPath, aRoot).string();
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: ImportDump OUTPUT_DIR [FILE...]\n";
    return 2;
  }
  try {
    const fs::path output = argv[1];
    fs::create_directories(output);
    if (argc > 2) {
      for (int i = 2; i < argc; ++i) DumpInput(argv[i], fs::path(argv[i]).filename().string(), output);
      return ReimportChanged ? 1 : 0;
    }
    const fs::path data = fs::path(SourceDir()) / "tests" / "data";
    std::vector<fs::path> fixtures;
    for (const char* folder : {"formats", "import"})
      for (const auto& entry : fs::recursive_directory_iterator(data / folder))
        if (entry.is_regular_file() && entry.path().extension() == ".xml") fixtures.push_back(entry.path());
    std::sort(fixtures.begin(), fixtures.end());
    for (const fs::path& fixture : fixtures) {
      const std::string name = DumpName(fixture, data);
      std::cout << name << std::endl;
      DumpInput(fixture.string(), name, output);
    }

    const fs::path generated = output / "generated";
    fs::create_directories(generated);
    TPassportShape passport;
    passport.FRights = 120;
    passport.FEntryParcels = 40;
    passport.FParts = 3;
    TPassportGenerator::Write((generated / "passport.xml").string(), passport);
    const struct {
      const char* Name;
      TPlanShape Shape;
    } plans[] = {
        {"plan-large.xml", {false, 2, 3000, 12}},
        {"plan-small.xml", {false, 2, 12000, 4}},
        {"plan-small-unified.xml", {true, 2, 1200, 4}},
    };
    for (const auto& plan : plans) TPlanGenerator::Write((generated / plan.Name).string(), plan.Shape);
    for (const char* name : {"passport.xml", "plan-large.xml", "plan-small.xml", "plan-small-unified.xml"}) {
      std::cout << "generated_" << name << std::endl;
      DumpInput((generated / name).string(), std::string("generated_") + name, output);
    }
    fs::remove_all(generated);
  } catch (const std::exception& e) {
    std::cerr << "ImportDump: " << e.what() << "\n";
    return 1;
  }
  return ReimportChanged ? 1 : 0;
}
