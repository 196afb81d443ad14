#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/host/gpkg/GpkgIndexWrites.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "tests/host/HostFixture.h"

namespace {

class GpkgIndexWrites : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FName = std::string(QEL_TEST_BINARY_DIR) + "/GpkgIndexWrites." + info->name() + ".sqlite";
    Remove();
  }
  void TearDown() override {
    Sql.reset();
    Remove();
  }
  void Remove() {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((FName + suffix).c_str());
  }
  void Open(int aPageSize) {
    Sql.reset();
    Remove();
    Sql = std::make_unique<TSqliteDb>(FName, true);
    Sql->Exec("PRAGMA page_size = " + std::to_string(aPageSize));
  }
  void MakeIndex(const std::string& aName, const char* aModule = "rtree") {
    Sql->Exec("CREATE VIRTUAL TABLE \"" + aName + "\" USING " + aModule + "(id, minx, maxx, miny, maxy)");
  }
  // Writes into the module's own index what the store's writer was given.
  void Put(const std::string& anIndex, int64_t anId, const THostBounds& aBounds) {
    TSqliteStatement& st = Sql->Cached("INSERT OR REPLACE INTO \"" + anIndex + "\" VALUES (?, ?, ?, ?, ?)");
    st.BindInt64(1, anId);
    st.BindDouble(2, aBounds.X1);
    st.BindDouble(3, aBounds.X2);
    st.BindDouble(4, aBounds.Y1);
    st.BindDouble(5, aBounds.Y2);
    st.Execute();
  }
  // The index of aHealthy copied into the test's file, aDamage made to the copy through a plain connection
  // as another program could make it, and the copy opened.
  void OpenDamaged(const std::string& aHealthy, const std::string& aDamage) {
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open(aHealthy.c_str(), &plain), SQLITE_OK);
    sqlite3_exec(plain, ("VACUUM INTO '" + FName + "'").c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(plain);
    ASSERT_EQ(sqlite3_open(FName.c_str(), &plain), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(plain, aDamage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(plain);
    Sql = std::make_unique<TSqliteDb>(FName, false);
  }
  std::string Text(const std::string& aQuery) {
    TSqliteStatement st(Sql->Handle(), aQuery);
    return st.Step() ? std::string(st.ColumnText(0)) : "<no row>";
  }
  std::vector<std::array<double, 5>> Rows(const std::string& anIndex, const std::string& aWhere = "") {
    TSqliteStatement st(Sql->Handle(), "SELECT id, minx, maxx, miny, maxy FROM \"" + anIndex + "\"" + aWhere + " ORDER BY id");
    std::vector<std::array<double, 5>> rows;
    while (st.Step())
      rows.push_back({double(st.ColumnInt64(0)), st.ColumnDouble(1), st.ColumnDouble(2), st.ColumnDouble(3),
                      st.ColumnDouble(4)});
    return rows;
  }

  std::string FName;
  std::unique_ptr<TSqliteDb> Sql;
};

THostBounds Box(double anX1, double anX2, double anY1, double anY2) {
  THostBounds box;
  box.X1 = anX1;
  box.X2 = anX2;
  box.Y1 = anY1;
  box.Y2 = anY2;
  return box;
}

// Parcels in rows, as a plan lists them, with now and then one far away, one huge or one of no extent,
// at coordinates that single precision cannot hold exactly.
THostBounds SomeBox(std::mt19937& aRandom, int anIndex) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double x = 500000.123 + (anIndex % 97) * 41.7 + unit(aRandom), y = -6000000.456 + (anIndex / 97) * 33.3;
  switch (anIndex % 50) {
  case 7: return Box(x, x, y, y);
  case 13: return Box(-1e7 * unit(aRandom), 1e7 * unit(aRandom), -1e6, 1e6);
  case 29: return Box(x + 1e6, x + 1e6 + 3, y - 2e6, y - 2e6 + 3);
  default: return Box(x, x + 20 + 10 * unit(aRandom), y, y + 15 + 10 * unit(aRandom));
  }
}

TEST_F(GpkgIndexWrites, TheIndexIsTheModulesOwnAndAnswersAsOneTheModuleFilled) {
  struct TCase {
    int PageSize, Entries, PerCommit;
  };
  // Node sizes of 51 and of 39 cells; commits of every size from one entry to all of them.
  for (const TCase& c : {TCase{4096, 20000, 500}, TCase{1024, 6000, 6000}, TCase{4096, 3000, 7}}) {
    SCOPED_TRACE(testing::Message() << "page " << c.PageSize << ", " << c.Entries << " by " << c.PerCommit);
    Open(c.PageSize);
    MakeIndex("ours");
    MakeIndex("module");
    std::mt19937 random(c.Entries);
    const auto commit = [&](int aFirst, int aLast, int anIdStep, int aSeed) {
      TSqliteTransaction transaction(*Sql);
      TGpkgIndexWrites writes(*Sql, "ours");
      for (int i = aFirst; i < aLast; ++i) {
        const THostBounds box = SomeBox(random, i + aSeed);
        writes.Add(int64_t(i) * anIdStep + 1, box);
        Put("module", int64_t(i) * anIdStep + 1, box);
      }
      writes.Write();
      transaction.Commit();
    };
    for (int first = 0; first < c.Entries; first += c.PerCommit) commit(first, std::min(first + c.PerCommit, c.Entries), 1, 0);
    // New boxes for every fifth object the index holds, with new objects between them.
    commit(0, c.Entries / 5, 5, 1);
    commit(c.Entries, c.Entries + 300, 1, 2);

    EXPECT_EQ(Text("SELECT rtreecheck('ours')"), "ok");
    EXPECT_EQ(Rows("ours"), Rows("module"));
    EXPECT_GE(std::stoi(Text("SELECT count(*) FROM ours_parent")), c.Entries / 51);
    std::uniform_real_distribution<double> x(490000, 510000), y(-6010000, -5990000);
    for (int w = 0; w < 20; ++w) {
      const double x1 = x(random), y1 = y(random);
      const std::string where = " WHERE maxx >= " + std::to_string(x1) + " AND minx <= " + std::to_string(x1 + 2000) +
                                " AND maxy >= " + std::to_string(y1) + " AND miny <= " + std::to_string(y1 + 2000);
      EXPECT_EQ(Rows("ours", where), Rows("module", where)) << where;
    }
  }
}

TEST_F(GpkgIndexWrites, AnEntryDroppedOrGivenTwiceCountsAsItsLastWordSays) {
  Open(4096);
  MakeIndex("ours");
  TGpkgIndexWrites writes(*Sql, "ours");
  writes.Add(1, Box(0.1, 1, 0, 1));
  writes.Add(2, Box(5, 6, 5, 6));
  writes.Add(1, Box(2, 3, 2, 3));
  writes.Add(3, Box(7, 8, 7, 8));
  THostBounds dropped;
  ASSERT_TRUE(writes.Drop(2, dropped));
  EXPECT_FALSE(writes.Drop(2, dropped));
  EXPECT_FALSE(writes.Drop(4, dropped));
  writes.Write();
  EXPECT_EQ(Rows("ours"), (std::vector<std::array<double, 5>>{{1, 2, 3, 2, 3}, {3, 7, 8, 7, 8}}));
  // Given back as the index would keep it: outward to single precision.
  writes.Add(5, Box(0.1, 0.1, -0.1, -0.1));
  ASSERT_TRUE(writes.Drop(5, dropped));
  EXPECT_LE(dropped.X1, 0.1);
  EXPECT_GT(dropped.X2, 0.1);
  EXPECT_EQ(dropped.X1, double(float(dropped.X1)));
  EXPECT_LT(dropped.Y1, -0.1);
  EXPECT_GE(dropped.Y2, -0.1);
}

TEST_F(GpkgIndexWrites, AnIndexOfAnotherKindTakesItsEntriesThroughTheModule) {
  Open(4096);
  MakeIndex("other", "rtree_i32");
  MakeIndex("module", "rtree_i32");
  TGpkgIndexWrites writes(*Sql, "other");
  for (int i = 1; i <= 200; ++i) {
    writes.Add(i, Box(i, i + 2.5, -i, -i + 1));
    Put("module", i, Box(i, i + 2.5, -i, -i + 1));
  }
  writes.Write();
  EXPECT_EQ(Text("SELECT rtreecheck('other')"), "ok");
  EXPECT_EQ(Rows("other").size(), 200u);
  EXPECT_EQ(Rows("other"), Rows("module"));
}

// Whichever check finds the damage, the connection is defensive again afterwards.
TEST_F(GpkgIndexWrites, ADamagedTreeIsReportedAndNotFollowed) {
  Open(4096);
  MakeIndex("ours");
  {
    TGpkgIndexWrites writes(*Sql, "ours");
    for (int i = 1; i <= 500; ++i) writes.Add(i, Box(i, i + 1, i, i + 1));
    writes.Write();
  }
  // Each damage written through a plain connection, as another program could.
  // Concatenations of blobs are texts: each is cast back, so that its bytes stay as written.
  const std::string damages[] = {
      "UPDATE ours_node SET data = zeroblob(10) WHERE nodeno = 1",
      "UPDATE ours_node SET data = CAST(X'0040' || substr(data, 3) AS BLOB) WHERE nodeno = 1",
      "UPDATE ours_node SET data = CAST(substr(data, 1, 2) || X'FFFF' || substr(data, 5) AS BLOB) WHERE nodeno = 1",
      "DELETE FROM ours_node WHERE nodeno > 1",
      // An inner root without cells.
      "UPDATE ours_node SET data = CAST(X'00010000' || substr(data, 5) AS BLOB) WHERE nodeno = 1",
      // The root's one cell leads back to the root.
      "UPDATE ours_node SET data = CAST(X'00010001' || X'0000000000000001FF7FFFFF7F7FFFFFFF7FFFFF7F7FFFFF' || "
      "zeroblob(length(data) - 28) AS BLOB) WHERE nodeno = 1",
  };

  const std::string healthy = FName + ".healthy";
  Sql.reset();
  std::remove(healthy.c_str());
  ASSERT_EQ(std::rename(FName.c_str(), healthy.c_str()), 0);
  for (const std::string& damage : damages) {
    SCOPED_TRACE(damage);
    ASSERT_NO_FATAL_FAILURE(OpenDamaged(healthy, damage));
    TGpkgIndexWrites writes(*Sql, "ours");
    writes.Add(1000, Box(600, 601, 600, 601));
    try {
      writes.Write();
      ADD_FAILURE() << "no error";
    } catch (const EKorvanHostError& e) {
      EXPECT_EQ(std::string(e.what()), "Пространственный индекс \"ours\" повреждён");
    }
    // The connection is defensive again: the index's own tables are SQLite's alone.
    int defensive = -1;
    ASSERT_EQ(sqlite3_db_config(Sql->Handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive), SQLITE_OK);
    EXPECT_EQ(defensive, 1);
    EXPECT_HOST_ERROR(Sql->Exec("DELETE FROM ours_node WHERE nodeno = 1"), "may not be modified");
    Sql.reset();
    Remove();
  }
  std::remove(healthy.c_str());
}

// A tree SQLite's check refuses, damaged where the entries reach it, is refused before anything is
// written: the entries of a commit spread over the whole index, so that every leaf is reached.
TEST_F(GpkgIndexWrites, ATreeSQLitesCheckRefusesIsRefusedBeforeAnythingIsWritten) {
  Open(4096);
  MakeIndex("ours");
  {
    TGpkgIndexWrites writes(*Sql, "ours");
    for (int i = 1; i <= 500; ++i)
      writes.Add(i, Box(i, i + 1, i, i + 1));
    writes.Write();
  }
  ASSERT_GE(std::stoi(Text("SELECT count(*) FROM ours_parent")), 5);
  const std::pair<const char*, const char*> damages[] = {
      {"the root's depth one less than the tree's",
       "UPDATE ours_node SET data = CAST(X'0000' || substr(data, 3) AS BLOB) WHERE nodeno = 1"},
      {"a leaf under two parents: the root's second cell leads to the leaf of its first",
       "UPDATE ours_node SET data = CAST(substr(data, 1, 28) || substr(data, 5, 8) || substr(data, 37) AS "
       "BLOB) "
       "WHERE nodeno = 1"},
      {"a lost row of the table of rowids", "DELETE FROM ours_rowid WHERE rowid = 250"},
      {"a lost row of the table of parents",
       "DELETE FROM ours_parent WHERE nodeno = (SELECT max(nodeno) FROM ours_parent)"},
      {"a child's box beyond its parent's cell: the root's first cell shrunk to a point",
       "UPDATE ours_node SET data = CAST(substr(data, 1, 12) || zeroblob(16) || substr(data, 29) AS BLOB) "
       "WHERE nodeno = 1"},
  };
  const std::string tables =
      "SELECT (SELECT group_concat(nodeno || hex(data)) FROM ours_node) || (SELECT "
      "group_concat(rowid || ':' || nodeno) FROM ours_rowid) || (SELECT group_concat(nodeno || "
      "':' || parentnode) FROM ours_parent)";
  const std::string healthy = FName + ".healthy";
  Sql.reset();
  std::remove(healthy.c_str());
  ASSERT_EQ(std::rename(FName.c_str(), healthy.c_str()), 0);
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    ASSERT_NO_FATAL_FAILURE(OpenDamaged(healthy, damage));
    EXPECT_NE(Text("SELECT rtreecheck('ours')"), "ok");
    const size_t before = std::hash<std::string>{}(Text(tables));
    TGpkgIndexWrites writes(*Sql, "ours");
    // An entry the index holds goes through SQLite's module, ahead of the others.
    writes.Add(300, Box(300.25, 300.75, 300.25, 300.75));
    for (int k = 0; k < 25; ++k)
      writes.Add(1000 + k, Box(k * 20 + 0.5, k * 20 + 1, k * 20 + 0.5, k * 20 + 1));
    try {
      writes.Write();
      ADD_FAILURE() << "no error";
    } catch (const EKorvanHostError& e) {
      EXPECT_EQ(std::string(e.what()), "Пространственный индекс \"ours\" повреждён");
    }
    EXPECT_EQ(std::hash<std::string>{}(Text(tables)), before) << "the tree was written";
    Sql.reset();
    Remove();
  }
  std::remove(healthy.c_str());
}

} // namespace
