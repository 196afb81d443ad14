#include "KorvanLib/Helpers/KorvanAPIHelpers.SemTables.h"

#include <gtest/gtest.h>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "tests/host/HostFixture.h"

namespace {

class SemTablesTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), nullptr);
    Layer = AddLayer("Участки");
    Main = AddSemTable(*Layer, "Участки", "parcels", 0, {{"CN", kftString}});
    Rights = AddSemTable(*Layer, "Права", "rights", 1, {{"KIND", kftString}});
    Holders = AddSemTable(*Layer, "Правообладатели", "holders", 1, {{"NAME", kftString}});
  }
  void TearDown() override {
    Helper = nullptr;
    Layer = nullptr;
    Main = Rights = Holders = nullptr;
    HostFixture::TearDown();
  }
  TSemTablesHelper& Sem() { return Helper->SemTables(); }
  TRef<IKorvanSysObjectInfo> Obj(const std::string& anId) { return Helper->SysObjects().GetSysObjectByID(anId); }

  TRef<TKorvanDbHelper> Helper;
  TRef<IKorvanLayer> Layer;
  TRef<IKorvanSemTable> Main, Rights, Holders;
};

TEST_F(SemTablesTest, UniqueTableNames) {
  TDbTablesHelper& tables = Helper->DbTables();
  EXPECT_TRUE(tables.SemDbTableExists(Main->DbTableName()));
  EXPECT_FALSE(tables.SemDbTableExists("nothing_here"));
  std::string a, b;
  tables.MakeUniqueTableNames("free", "other", a, b);
  EXPECT_EQ(a, "free");
  EXPECT_EQ(b, "other");
  // The same free name twice: the second is its first 50 characters with "_1".
  const std::string longName = std::string(30, 'x') + std::string("ъ") + std::string(29, 'y');
  tables.MakeUniqueTableNames(longName, longName, a, b);
  EXPECT_EQ(a, longName);
  EXPECT_EQ(b, std::string(30, 'x') + "ъ" + std::string(19, 'y') + "_1");
}

TEST_F(SemTablesTest, LookupsByIdNameAndOwner) {
  TKorvanID byId;
  byId.Assign(Rights->Id());
  EXPECT_EQ(Sem().GetSemTable(byId)->Id(), Rights->Id());
  TKorvanID layerId;
  layerId.Assign(Layer->Id());
  EXPECT_FALSE(Sem().GetSemTable(layerId)); // a layer is no semantic table
  TKorvanID byName = TKorvanID::CreateFromName("ПРАВА");
  EXPECT_EQ(Sem().GetSemTable(byName)->Id(), Rights->Id());
  EXPECT_EQ(Sem().GetSemTable(Obj(Layer->Id()).Get(), byName)->Id(), Rights->Id());
  EXPECT_FALSE(Sem().GetSemTable(Obj(Host.MapId).Get(), byName));
  EXPECT_FALSE(Sem().GetSemTable(nullptr, byName));

  // Names are exact here; the search climbs to the owners.
  EXPECT_EQ(Sem().GetSemTableByName(Obj(Layer->Id()).Get(), "Права")->Id(), Rights->Id());
  EXPECT_FALSE(Sem().GetSemTableByName(Obj(Layer->Id()).Get(), "права"));

  EXPECT_EQ(Sem().GetSemTableCID(Holders->Id()).Name, "Правообладатели");
  EXPECT_TRUE(Sem().GetSemTableCID(Layer->Id()).IsEmpty());
  EXPECT_EQ(Sem().GetSemTableCIDs(Host.MapId).size(), 3u);
}

TEST_F(SemTablesTest, NamesAndLinkTypes) {
  EXPECT_TRUE(Sem().ValidateSemTableNames(Obj(Layer->Id()).Get()));
  EXPECT_TRUE(Sem().ValidateSemTableNames(Obj(Host.MapId).Get()));
  AddSemTable(*Layer, "УЧАСТКИ", "parcels2", 0, {{"CN", kftString}});
  EXPECT_FALSE(Sem().ValidateSemTableNames(Obj(Layer->Id()).Get()));

  TKorvanIDDynArray compatible = Sem().GetCompatibleSemTableCIDs("", Rights->Id());
  ASSERT_EQ(compatible.size(), 1u);
  EXPECT_EQ(compatible[0].ID.ToString(), Holders->Id());
  EXPECT_TRUE(Sem().GetCompatibleSemTableCIDs("", Layer->Id()).empty());
}

} // namespace
