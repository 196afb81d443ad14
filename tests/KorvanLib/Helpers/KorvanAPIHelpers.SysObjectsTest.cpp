/*
 * Checks TSysObjectsHelper lookups against a host database built by HostFixture. It covers finding
 * system objects by id, GUID, name and composite id, reading their composite ids, paths and areas,
 * and walking owners and children. SetUp builds the tree described below; it adds the area's own
 * semantic table with a direct SQL insert and a reference book outside any area. Tests reach the
 * helper through Sys() and turn ids into object info with Obj(). TearDown releases every reference
 * before the host fixture closes the database.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"

#include <gtest/gtest.h>

#include "tests/host/HostFixture.h"

namespace {

using TIds = std::vector<std::string>;

// Area → map "Карта" → layers "Участки" (style "Граница", table "Сведения") and "Здания" (style
// "Контур"); a semantic table "Общие" of the area itself; a reference book at the top.
class SysObjectsTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The helper wraps the fixture's database, and every lookup below goes through its
    // SysObjects().
    Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), nullptr);
    Parcels = AddLayer("Участки");
    Buildings = AddLayer("Здания");
    Border = AddStyle(*Parcels, "Граница");
    Outline = AddStyle(*Buildings, "Контур");
    Table = AddSemTable(*Parcels, "Сведения", "sved", 0, {{"CN", kftString}});
    // The area's own table is written straight into korvan_sem_tables with the numeric forms of
    // the new id and the area id. The ASSERTs stop SetUp if either text does not parse as a local
    // id.
    AreaTableId = Db->NewId();
    TSqliteStatement& st = Db->Sql().Cached(
        "INSERT INTO korvan_sem_tables (id, owner_id, name, db_table, link_type) VALUES (?, ?, 'Общие', 'common', 0)");
    uint64_t key, area;
    ASSERT_TRUE(TryParseLocalId(AreaTableId, key));
    ASSERT_TRUE(TryParseLocalId(Host.AreaId, area));
    st.BindInt64(1, static_cast<int64_t>(key));
    st.BindInt64(2, static_cast<int64_t>(area));
    st.Execute();
    // A reference book at the top, outside every area, for which GetAreaId answers an empty
    // string.
    TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
    book->SetName("Виды");
    book->SetDbTableName("ct_kinds");
    book->Save();
    BookId = book->Id();
  }
  void TearDown() override {
    // Released before HostFixture::TearDown, so no reference outlives the database it came from.
    Helper = nullptr;
    Parcels = Buildings = nullptr;
    Border = Outline = nullptr;
    Table = nullptr;
    HostFixture::TearDown();
  }
  TSysObjectsHelper& Sys() { return Helper->SysObjects(); }
  // Gives a null reference for ids that name no system object, as the project id and the empty id
  // do below.
  TRef<IKorvanSysObjectInfo> Obj(const std::string& anId) { return Sys().GetSysObjectByID(anId); }

  TRef<TKorvanDbHelper> Helper;
  TRef<IKorvanLayer> Parcels, Buildings;
  TRef<IKorvanStyle> Border, Outline;
  TRef<IKorvanSemTable> Table;
  std::string AreaTableId, BookId;
};

TEST_F(SysObjectsTest, LookupsByIdGuidAndName) {
  EXPECT_EQ(Obj(Parcels->Id())->TypeCode(), ksoLayer);
  EXPECT_FALSE(Obj(Host.ProjectId));
  EXPECT_FALSE(Obj(""));

  const std::string guidText = "{11111111-2222-4333-8444-555555555555}";
  // Border gets a GUID and the identity "B-1". The GUID finds it only when the asked kind is
  // ksoStyle, and a default TGUID finds nothing.
  Db->SetSysObjectIdentity(Border->Id(), guidText, "B-1");
  TGUID guid;
  ASSERT_TRUE(TryStringToGUID(guidText, guid));
  EXPECT_EQ(Sys().GetSysObjectByGuid(guid, ksoStyle)->Id(), Border->Id());
  EXPECT_FALSE(Sys().GetSysObjectByGuid(guid, ksoLayer));
  EXPECT_FALSE(Sys().GetSysObjectByGuid(TGUID(), ksoStyle));

  // Names ignore case, Cyrillic included; the owner form looks only at own children.
  EXPECT_EQ(Sys().GetSysObjectByName("УЧАСТКИ", ksoLayer)->Id(), Parcels->Id());
  // A name matches only objects of the asked kind: "Участки" is a layer, so a style lookup fails.
  EXPECT_FALSE(Sys().GetSysObjectByName("Участки", ksoStyle));
  EXPECT_EQ(Sys().GetSysObjectByName(Obj(Buildings->Id()).Get(), "контур", ksoStyle)->Id(), Outline->Id());
  // The style sits under the layer, not directly under the map, so the map as owner finds nothing.
  // A null owner gives null rather than an error.
  EXPECT_FALSE(Sys().GetSysObjectByName(Obj(Host.MapId).Get(), "Контур", ksoStyle));
  EXPECT_FALSE(Sys().GetSysObjectByName(nullptr, "Контур", ksoStyle));
}

TEST_F(SysObjectsTest, LookupByCIDTakesAHitByIdOfAnyKind) {
  Db->SetSysObjectIdentity(Border->Id(), "{11111111-2222-4333-8444-555555555555}", "");
  auto id = [](const std::string& anId, const std::string& aName, const std::string& aGuid, const std::string& anIdentity) {
    TKorvanID result;
    result.Assign(anId, aName, aGuid, anIdentity);
    return result;
  };
  // An id text that names no object of this database.
  const std::string unknown = "0001FFFFFFF0";
  // Each case gives the composite id, the asked kind and the id expected back (empty for no hit).
  // A hit by a known id is returned whatever the kind. An unknown id still lets the GUID be tried
  // but not the name, and an identity alone finds nothing.
  struct Case {
    TKorvanID ID;
    int32_t Kind;
    std::string Expected;
  } cases[] = {
      {id(Parcels->Id(), "", "", ""), ksoLayer, Parcels->Id()},
      {id(Parcels->Id(), "", "", ""), ksoAnyKind, Parcels->Id()},
      {id(Parcels->Id(), "", "", ""), ksoSemTable, Parcels->Id()}, // the kind is not compared
      {id(unknown, "Участки", "", ""), ksoLayer, ""}, // a set but unknown id does not try the name
      {id("", "Участки", "", ""), ksoLayer, Parcels->Id()},
      {id("", "", "", "B-1"), ksoStyle, ""},
      {id("", "Участки", "{11111111-2222-4333-8444-555555555555}", ""), ksoStyle, Border->Id()},
      {id(unknown, "", "{11111111-2222-4333-8444-555555555555}", ""), ksoStyle, Border->Id()},
  };
  for (const Case& c : cases) {
    TRef<IKorvanSysObjectInfo> hit = Sys().GetSysObjectByCID(c.ID, c.Kind);
    // On failure the case's id and name are printed.
    EXPECT_EQ(hit ? hit->Id() : std::string(), c.Expected) << c.ID.ID.ToString() << " " << c.ID.Name;
  }
}

TEST_F(SysObjectsTest, IdentitiesPathsAndAreas) {
  Db->SetSysObjectIdentity(Table->Id(), "{AAAAAAAA-2222-4333-8444-555555555555}", "T-1");
  // The composite id carries the object's id, name, GUID and identity as set just above.
  TKorvanID cid = Sys().GetSysObjectCID(Table->Id());
  EXPECT_EQ(cid.ID.ToString(), Table->Id());
  EXPECT_EQ(cid.Name, "Сведения");
  EXPECT_EQ(GUIDToString(cid.Guid), "{AAAAAAAA-2222-4333-8444-555555555555}");
  EXPECT_EQ(cid.Identity, "T-1");
  // A null info and an unknown id both give an empty composite id.
  EXPECT_TRUE(Sys().GetSysObjectCID(nullptr).IsEmpty());
  EXPECT_TRUE(Sys().GetSysObjectCID(std::string("0001FFFFFFF0")).IsEmpty());
  EXPECT_EQ(TSysObjectsHelper::GetKorvanID(*Obj(Table->Id())).Name, "Сведения");

  const std::string area = Db->GetArea(Host.AreaId)->Name();
  // The path joins names from the area down with backslashes, so the area's own path is just its
  // name.
  EXPECT_EQ(TSysObjectsHelper::GetSysObjectPath(Obj(Border->Id()).Get()), area + "\\Карта\\Участки\\Граница");
  EXPECT_EQ(TSysObjectsHelper::GetSysObjectPath(Obj(Host.AreaId).Get()), area);
  EXPECT_EQ(TSysObjectsHelper::GetAreaId(Obj(Border->Id()).Get()), Host.AreaId);
  EXPECT_EQ(TSysObjectsHelper::GetAreaId(Obj(Host.AreaId).Get()), Host.AreaId);
  // The reference book lies in no area.
  EXPECT_EQ(TSysObjectsHelper::GetAreaId(Obj(BookId).Get()), "");
}

TEST_F(SysObjectsTest, WalksDownAndUp) {
  TIds names, ids;
  // Styles are gathered from the whole tree in creation order, Parcels' before Buildings'.
  Sys().GetNamesRecursive(Obj(Host.AreaId).Get(), ksoStyle, names);
  EXPECT_EQ(names, (TIds{"Граница", "Контур"}));
  names.clear();
  // The start object itself counts when it is of the asked kind.
  Sys().GetNamesRecursive(Obj(Parcels->Id()).Get(), ksoLayer, names);
  EXPECT_EQ(names, TIds{"Участки"});
  // Only the layer's table lies below the map; the area's table hangs from the area itself.
  Sys().GetIDsRecursive(Obj(Host.MapId).Get(), ksoSemTable, ids);
  EXPECT_EQ(ids, TIds{Table->Id()});
  // The area's layers come in creation order, so the second is Buildings. An unknown owner gives
  // an empty array.
  TKorvanIDDynArray cids = Sys().GetSysObjectCIDs(Host.AreaId, ksoLayer);
  ASSERT_EQ(cids.size(), 2u);
  EXPECT_EQ(cids[1].Name, "Здания");
  EXPECT_TRUE(Sys().GetSysObjectCIDs("0001FFFFFFF0", ksoLayer).empty());

  // True only when the first object is an ancestor of the second. It is false for an unrelated
  // pair, for the same object twice and for an empty owner.
  EXPECT_TRUE(Sys().ObjectInChain(Host.AreaId, Border->Id()));
  EXPECT_FALSE(Sys().ObjectInChain(Parcels->Id(), Outline->Id()));
  EXPECT_FALSE(Sys().ObjectInChain(Host.AreaId, Host.AreaId));
  EXPECT_FALSE(Sys().ObjectInChain(std::string(), Border->Id()));

  // A layer inherits its own tables and the area's; the other layer only the area's.
  TIds inherited;
  // Parcels' own table comes before the one inherited from the area.
  Sys().GetInheritedObjects(Parcels->Id(), ksoSemTable, inherited);
  EXPECT_EQ(inherited, (TIds{Table->Id(), AreaTableId}));
  TIds difs;
  // The difference keeps what the first layer inherits and the second does not. Buildings inherits
  // only the area's table, which Parcels has too, so the reverse comes out empty.
  Sys().GetDifsInheritedObjects(Parcels->Id(), Buildings->Id(), ksoSemTable, difs);
  EXPECT_EQ(difs, TIds{Table->Id()});
  difs.clear();
  Sys().GetDifsInheritedObjects(Buildings->Id(), Parcels->Id(), ksoSemTable, difs);
  EXPECT_TRUE(difs.empty());
}

} // namespace
