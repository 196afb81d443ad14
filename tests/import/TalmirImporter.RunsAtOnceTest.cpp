// Whole runs at once into a store no import has used yet: each on a connection of its own ensures the
// reference books, then imports one plan with every kind in update mode, as the wizard does.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "KindImportFixture.h"
#include "Libraries/QelLib/foundation/RunContexts.h"
#include "platform/host/HostApplication.h"

namespace {

// The first column of each row of a query, joined by ", ".
std::string QueryRows(THostDb& aDb, const std::string& aSql) {
  std::string text;
  TSqliteStatement& st = aDb.Sql().Cached(aSql);
  TStatementReset reset(st);
  while (st.Step()) text += (text.empty() ? "" : ", ") + std::string(st.ColumnText(0));
  return text;
}

class RunsAtOnceTest : public KindImportFixture {
protected:
  // One run of the wizard on a connection of its own to aFileName; the message of its failure, empty when
  // it ends without one.
  std::string Run(const std::string& aFileName, TTalmirFile& aPlan) {
    try {
      TRef<THostDb> db = THostDb::Open(aFileName);
      TRef<IKorvanApplication> app = MakeRef<THostApplication>(db, FHost.ProjectId);
      TRef<TTableStructure> schema = MakeRef<TTableStructure>(app.Get());
      schema->Load(DataDir() + "Parvek.cfg");
      TRef<TRefBooksManager> books = MakeRef<TRefBooksManager>(app.Get(), schema.Get());
      books->SetThisModulePath(DataDir());
      books->EnsureRefBooks();
      TRef<TRunContext> context = MakeRef<TRunContext>();
      TTalmirImporter importer(app, schema.Get(), context.Get());
      TImportSettings& s = importer.ImportSettings();
      s.FImportCadastralBlocks = s.FImportParсels = s.FImportParсelsParts = s.FImportRealtyObjects = true;
      s.FImportOMSPoints = s.FImportBounds = s.FImportZones = s.FUpdateExistsObjects = true;
      importer.ImportFile(aPlan, IDManager(*context).ToGlobalId(FHost.MapId));
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // A store with its area, map and project, which no import has used yet.
  std::string FreshStore() {
    const std::string fileName = FileName() + ".runs";
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((fileName + suffix).c_str());
    FHost = BuildTestHost(fileName);
    return fileName;
  }

  // What the runs left: the layers with their objects, the tables of each layer, the reference books and
  // the codes of their tables counted once and in all.
  std::string Outcome(const std::string& aFileName) {
    TRef<THostDb> db = THostDb::Open(aFileName);
    std::string codes;
    TSqliteStatement& books = db->Sql().Cached("SELECT db_table FROM korvan_ref_books ORDER BY db_table");
    std::vector<std::string> tables;
    {
      TStatementReset reset(books);
      while (books.Step()) tables.emplace_back(books.ColumnText(0));
    }
    for (const std::string& table : tables)
      codes += QueryRows(*db, "SELECT COUNT(*) || '/' || COUNT(DISTINCT \"CODE\") FROM \"" + table + "\"") + " ";
    return "layers: " +
           QueryRows(*db, "SELECT l.name || ' ' || (SELECT COUNT(*) FROM korvan_objects o WHERE o.layer_id = l.id) "
                     "FROM korvan_layers l ORDER BY l.name") +
           "\ntables: " +
           QueryRows(*db, "SELECT l.name || ' / ' || t.name FROM korvan_sem_tables t JOIN korvan_layers l ON "
                     "t.owner_id = l.id ORDER BY 1") +
           "\nbooks: " + QueryRows(*db, "SELECT COUNT(*) FROM korvan_ref_books") + " in " +
           QueryRows(*db, "SELECT COUNT(*) FROM korvan_id_spaces") + " id spaces, tables " +
           std::to_string(tables.size()) + ", codes " + codes;
  }

  TTestHost FHost;
};

// Three runs of one plan at once, again and again into a fresh store: none fails, and the store holds
// what one run alone leaves (each layer, table and book once, each object of the plan once).
TEST_F(RunsAtOnceTest, ThreeRunsOfOnePlanIntoAFreshStoreLeaveWhatOneRunLeaves) {
  const std::string plan = kTestFormatsDir + "plans/Kpt10.xml";
  TRef<TTalmirFile> alone = LoadFile(plan);
  std::string fileName = FreshStore();
  ASSERT_EQ(Run(fileName, *alone), "");
  FHost = TTestHost();
  const std::string expected = Outcome(fileName);

  const char* given = std::getenv("PARVEK_RUNS_AT_ONCE_TRIES");
  const int tries = given && *given ? std::atoi(given) : 30;
  int failed = 0;
  for (int t = 1; t <= tries; ++t) {
    SCOPED_TRACE(t);
    fileName = FreshStore();
    std::vector<TRef<TTalmirFile>> plans{LoadFile(plan), LoadFile(plan), LoadFile(plan)};
    std::vector<std::string> failures(plans.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < plans.size(); ++i)
      runs.emplace_back([&, i] { failures[i] = Run(fileName, *plans[i]); });
    for (std::thread& run : runs) run.join();
    FHost = TTestHost();
    const std::string outcome = Outcome(fileName);
    const bool ok = failures == std::vector<std::string>(plans.size()) && outcome == expected;
    EXPECT_EQ(failures, std::vector<std::string>(plans.size()));
    EXPECT_EQ(outcome, expected);
    failed += !ok;
  }
  std::printf("%d of %d tries failed\n", failed, tries);
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((fileName + suffix).c_str());
}

} // namespace
