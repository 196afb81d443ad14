#pragma once
// A fresh stand-in host per test, with helpers that build the layer, style and semantic table most
// tests write objects into.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <iterator>
#include <string>

#include "platform/korvan/Korvan_TLB.h"
#include "tests/support/HostTestSupport.h"

// The bytes of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string& aFileName) {
  std::ifstream in(aFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FFileName = std::string(QEL_TEST_BINARY_DIR) + "/" + info->test_suite_name() + "." + info->name() + ".gpkg";
    RemoveFiles();
    Host = BuildTestHost(FFileName);
    Db = Host.Db;
  }
  void TearDown() override {
    Host = TTestHost();
    Db = nullptr;
    RemoveFiles();
  }
  void RemoveFiles() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((FFileName + suffix).c_str());
  }
  const std::string& FileName() const { return FFileName; }
  // Closes the host and opens the database file again, so that what is read back comes from the file.
  void Reopen() {
    Host = TTestHost();
    Db = nullptr;
    Db = THostDb::Open(FFileName);
  }

  // The test's map as a vector map.
  TRef<IKorvanVectorMap> Map() { return KorvanCast<IKorvanVectorMap>(Db->GetMap(Host.MapId)); }

  TRef<IKorvanLayer> AddLayer(const std::string& aName) {
    TRef<IKorvanLayer> layer = Map()->Layers()->Add();
    layer->SetName(aName);
    layer->Save();
    return layer;
  }

  TRef<IKorvanStyle> AddStyle(IKorvanLayer& aLayer, const std::string& aName) {
    TRef<IKorvanStyle> style = aLayer.Styles()->Add();
    style->SetName(aName);
    style->Save();
    return style;
  }

  // A semantic table with the given fields (name and type code, size 50) applied and saved.
  TRef<IKorvanSemTable> AddSemTable(IKorvanLayer& aLayer, const std::string& aCaption, const std::string& aDbName,
                                    int32_t aLinkType,
                                    std::initializer_list<std::pair<const char*, int32_t>> aFields) {
    TRef<IKorvanSemTable> table = aLayer.SemTables()->Add();
    table->SetName(aCaption);
    table->SetDbTableName(Db->DbTables()->UniqueTableName(aDbName));
    table->SetLinkType(aLinkType);
    TRef<IKorvanSemDbTable> dbTable = table->DbTable();
    for (const auto& [name, type] : aFields) {
      table->Fields()->Add(name, name, "", "", "");
      dbTable->Fields()->AddField(name, type, 50, 0, 0);
    }
    dbTable->ApplyStructure();
    table->Save();
    return table;
  }

  // The first column of the first row of a query on the database file, as text ("" when none).
  std::string Query(const std::string& aSql) {
    TSqliteStatement& st = Db->Sql().Cached(aSql);
    TStatementReset reset(st);
    return st.Step() && !st.ColumnIsNull(0) ? std::string(st.ColumnText(0)) : std::string();
  }

  TTestHost Host;
  TRef<THostDb> Db;

private:
  std::string FFileName;
};

// Holds the store's thread in a step handed on to it, from construction until Release (or aTime).
class TBusyStoreThread : public THeldStoreStep {
public:
  explicit TBusyStoreThread(THostDb& aDb, std::chrono::milliseconds aTime = std::chrono::seconds(3))
      : THeldStoreStep(aDb, aTime) {
    WaitUntilRunning();
  }
};

// The message of what a statement raises as EKorvanHostError must contain aPart, which may not be empty
// (an empty part would match any message); fails the test when nothing is raised.
#define EXPECT_HOST_ERROR(aStatement, aPart)                                                                   \
  do {                                                                                                       \
    const std::string hostErrorPart_(aPart);                                                                 \
    if (hostErrorPart_.empty()) ADD_FAILURE() << "EXPECT_HOST_ERROR needs a part of the message";          \
    try {                                                                                                    \
      aStatement;                                                                                            \
      ADD_FAILURE() << "no host error from " #aStatement;                                                    \
    } catch (const EKorvanHostError& e) {                                                                    \
      EXPECT_NE(e.Message().find(hostErrorPart_), std::string::npos) << e.Message();                         \
    }                                                                                                        \
  } while (0)
