#pragma once
// A fresh stand-in host database set up as an import into a new map finds it (the module's semantic
// tables and reference books), the import of a loaded file into it with every object kind, and a plain
// SQLite connection to read what the import wrote or to write rows of one's own. The module's data
// files are found through QEL_BENCH_DATA_DIR, else beside the source tree.

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/recognition/TalmirFile.h"
#include "import/IdManagers.h"
#include "import/ParvekTransformations.h"
#include "import/RefBooksManager.h"
#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.h"
#include "tests/support/HostTestSupport.h"

// The agency file at aPath recognised by its header and not read yet: the importer reads a plan while it
// imports it. Raises when the file is of no kind the system reads.
inline TRef<TTalmirFile> RecognisedFile(const std::string& aPath) {
  TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(aPath);
  probe->ScanFileInfo();
  TRef<TTalmirFile> file = CreateTalmirDocument(probe->FFileType, probe->FFileVersion, aPath);
  if (!file) throw std::runtime_error("the file is not recognised: " + aPath);
  return file;
}

inline std::string ModuleDataDir() {
  if (const char* dir = std::getenv("QEL_BENCH_DATA_DIR")) return std::string(dir) + "/";
  return std::string(QEL_DATA_DIR) + "/";
}

struct TImportStore {
  TTestHost Host;
  TRef<TTableStructure> Schema;
  TRef<TRefBooksManager> Books;

  // aPath must not exist yet.
  explicit TImportStore(const std::string& aPath) : Host(BuildTestHost(aPath)) {
    Schema = MakeRef<TTableStructure>(Host.App.Get());
    Schema->Load(ModuleDataDir() + "Parvek.cfg");
    Books = MakeRef<TRefBooksManager>(Host.App.Get(), Schema.Get());
    Books->SetThisModulePath(ModuleDataDir());
    Books->EnsureRefBooks();
  }

  // Imports aFile into the map with every object kind and the parts of parcels; returns the errors the
  // importer listed.
  std::vector<std::string> ImportEveryKind(TTalmirFile& aFile) {
    TTalmirImporter importer(Host.App, Schema.Get());
    TImportSettings& s = importer.ImportSettings();
    s.FImportCadastralBlocks = s.FImportRealtyObjects = s.FImportOMSPoints = s.FImportBounds =
        s.FImportZones = true;
    s.FImportParсels = s.FImportParсelsParts = true;
    importer.Clear();
    importer.ImportFile(aFile, IDManager().ToGlobalId(Host.MapId));
    return importer.Errors();
  }

  // Imports aFile into the map with the settings a fresh wizard gives (WizardSettings); returns the
  // errors the importer listed.
  std::vector<std::string> ImportAsWizard(TTalmirFile& aFile) {
    TTalmirImporter importer(Host.App, Schema.Get());
    TAffineTransformation transformation;
    WizardSettings(importer.ImportSettings(), transformation);
    importer.Clear();
    importer.ImportFile(aFile, IDManager().ToGlobalId(Host.MapId));
    return importer.Errors();
  }

  // The settings of a wizard shown with no stored preferences: every object kind and the parts of
  // parcels, existing objects updated, objects without coordinates left out, X and Y as they are, no
  // captions, the affine transformation of an empty list (the identity).
  static void WizardSettings(TImportSettings& s, TAffineTransformation& aTransformation) {
    s.FImportCadastralBlocks = s.FImportRealtyObjects = s.FImportOMSPoints = s.FImportBounds =
        s.FImportZones = true;
    s.FImportParсels = s.FImportParсelsParts = true;
    s.FUpdateExistsObjects = true;
    s.FIgnoreObjectsWithoutGeometry = true;
    s.FChangeCoordinatesXY = false;
    s.FAddCaption = actNone;
    s.FTransformer = &aTransformation;
    s.FNewMapName = "Новая карта";
  }
};

// A plain SQLite connection to a database file, without the store's wrapping.
class TPlainSqlite {
public:
  TPlainSqlite(const std::string& aPath, int aFlags) {
    if (sqlite3_open_v2(aPath.c_str(), &FDb, aFlags, nullptr) != SQLITE_OK) Fail("open " + aPath);
  }
  ~TPlainSqlite() { sqlite3_close_v2(FDb); }
  TPlainSqlite(const TPlainSqlite&) = delete;
  TPlainSqlite& operator=(const TPlainSqlite&) = delete;

  sqlite3* Handle() const { return FDb; }
  void Exec(const std::string& aSql) {
    if (sqlite3_exec(FDb, aSql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(aSql);
  }
  sqlite3_stmt* Prepare(const std::string& aSql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, aSql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(aSql);
    return statement;
  }
  // The first column of the first row as a number.
  int64_t Count(const std::string& aSql) {
    sqlite3_stmt* statement = Prepare(aSql);
    const int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    return value;
  }
  [[noreturn]] void Fail(const std::string& aWhat) const {
    throw std::runtime_error("SQLite failed (" + aWhat + "): " + sqlite3_errmsg(FDb));
  }

private:
  sqlite3* FDb = nullptr;
};

// A quoted SQL name.
inline std::string SqlName(const std::string& aName) {
  std::string quoted = "\"";
  for (char c : aName)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}
