/*
 * Checks how the host database presents system objects: lookup by id with kind, name and owner,
 * child listings in own and descend modes, database-wide listings, a stored GUID and identity that
 * survive a reopen, and existence checks and fresh ids. The fixture starts each test from the same
 * seven objects. The host's area holds a raster map and the vector map, the vector map holds a
 * layer, and the layer holds a style and a semantic table. A reference book sits at the top level
 * beside the area. Ids flattens any returned list to its ids, so every expectation checks order as
 * well as content.
 */
#include <gtest/gtest.h>

#include "tests/host/HostFixture.h"

namespace {

// Walks the list by index through Count and Item, keeping its order; an empty list gives an empty
// vector.
std::vector<std::string> Ids(IKorvanSysObjects& aList) {
  std::vector<std::string> ids;
  for (int32_t i = 0; i < aList.Count(); ++i) ids.push_back(aList.Item(i)->Id());
  return ids;
}

class HostSysObjectsTest : public HostFixture {
protected:
  // Only the raster and book ids are kept, because the tests reach those two objects only through
  // GetSysObject.
  void SetUp() override {
    HostFixture::SetUp();
    Layer = AddLayer("Участки");
    Style = AddStyle(*Layer, "Граница");
    Table = AddSemTable(*Layer, "Сведения", "sved", 0, {{"CN", kftString}});
    TRef<IKorvanMap> raster = Db->GetArea(Host.AreaId)->Maps()->AddRaster();
    raster->SetName("Снимок");
    raster->Save();
    RasterId = raster->Id();
    TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
    book->SetName("Виды");
    book->SetDbTableName("ct_kinds");
    book->Save();
    BookId = book->Id();
  }

  TRef<IKorvanLayer> Layer;
  TRef<IKorvanStyle> Style;
  TRef<IKorvanSemTable> Table;
  std::string RasterId;
  std::string BookId;
};

TEST_F(HostSysObjectsTest, KindsOwnersAndNames) {
  struct Case {
    std::string Id;
    int32_t Kind;
    std::string Name;
    std::string OwnerId;
  };
  // Each row gives an id with its expected kind code, name and owner id; the area and the book are
  // top-level, so their owner id is empty.
  const Case cases[] = {
      {Host.AreaId, ksoArea, Db->GetArea(Host.AreaId)->Name(), ""},
      {BookId, ksoRefBook, "Виды", ""},
      {RasterId, ksoRasterMap, "Снимок", Host.AreaId},
      {Host.MapId, ksoVectorMap, "Карта", Host.AreaId},
      {Layer->Id(), ksoLayer, "Участки", Host.MapId},
      {Style->Id(), ksoStyle, "Граница", Layer->Id()},
      {Table->Id(), ksoSemTable, "Сведения", Layer->Id()},
  };
  for (const Case& c : cases) {
    // ASSERT ends the test at the first id that resolves to nothing, since the checks below would
    // use a null object.
    TRef<IKorvanSysObjectInfo> object = Db->GetSysObject(c.Id);
    ASSERT_TRUE(object) << c.Id;
    EXPECT_EQ(object->Id(), c.Id);
    EXPECT_EQ(object->TypeCode(), c.Kind) << c.Id;
    EXPECT_EQ(object->Name(), c.Name);
    EXPECT_EQ(object->OwnerId(), c.OwnerId);
    TRef<IKorvanSysObjectInfo> owner = object->Owner();
    // Owner() must agree with OwnerId(): a null owner stands for the empty id of a top-level
    // object.
    EXPECT_EQ(owner ? owner->Id() : std::string(), c.OwnerId);
  }
  // A project is no system object; a malformed or unknown id is none either.
  EXPECT_FALSE(Db->GetSysObject(Host.ProjectId));
  EXPECT_FALSE(Db->GetSysObject("not an id"));
  EXPECT_FALSE(Db->GetSysObject("0001FFFFFFFF"));
}

// kcmOwn lists direct children; kcmDescend lists only the direct children through which objects of
// the asked kind are reached, so the area yields the map, not the layer.
TEST_F(HostSysObjectsTest, ChildrenOwnAndToDescend) {
  TRef<IKorvanSysObjectInfo> area = Db->GetSysObject(Host.AreaId);
  TRef<IKorvanSysObjectInfo> map = Db->GetSysObject(Host.MapId);
  EXPECT_EQ(Ids(*area->Children(ksoAnyKind, kcmOwn)), (std::vector<std::string>{RasterId, Host.MapId}));
  EXPECT_EQ(Ids(*area->Children(ksoStyle, kcmOwn)), std::vector<std::string>{});
  // To reach styles the area descends into its vector map, never into the raster map.
  EXPECT_EQ(Ids(*area->Children(ksoStyle, kcmDescend)), std::vector<std::string>{Host.MapId});
  EXPECT_EQ(Ids(*map->Children(ksoStyle, kcmDescend)), std::vector<std::string>{Layer->Id()});
  EXPECT_EQ(Ids(*Db->GetSysObject(Layer->Id())->Children(ksoAnyKind, kcmOwn)),
            (std::vector<std::string>{Style->Id(), Table->Id()}));
  // A style is a leaf: descending for any kind yields nothing.
  EXPECT_EQ(Ids(*Db->GetSysObject(Style->Id())->Children(ksoAnyKind, kcmDescend)), std::vector<std::string>{});
}

// At database level kcmDescend returns the objects of the kind themselves, all seven for any kind,
// while kcmOwn returns only top-level ones, which hold no layer.
TEST_F(HostSysObjectsTest, SystemObjectsOfTheDatabase) {
  EXPECT_EQ(Ids(*Db->SystemObjects(ksoLayer, kcmDescend)), std::vector<std::string>{Layer->Id()});
  EXPECT_EQ(Ids(*Db->SystemObjects(ksoLayer, kcmOwn)), std::vector<std::string>{});
  EXPECT_EQ(Ids(*Db->SystemObjects(ksoAnyKind, kcmOwn)), (std::vector<std::string>{Host.AreaId, BookId}));
  EXPECT_EQ(Db->SystemObjects(ksoAnyKind, kcmDescend)->Count(), 7);
  // A code that is not a kind raises a host error instead of giving an empty list.
  EXPECT_HOST_ERROR(Db->SystemObjects(7, kcmOwn), "не является видом системного объекта");
}

// A new style has an empty GUID; a malformed GUID and an id that names no system object are both
// refused. Style, Layer and Table are released before Reopen, and only the id string is kept for
// the lookup afterwards.
TEST_F(HostSysObjectsTest, GuidAndIdentityAreStored) {
  EXPECT_EQ(Db->GetSysObject(Style->Id())->Guid(), "");
  Db->SetSysObjectIdentity(Style->Id(), "{0a1b2c3d-0000-4000-8000-00000000abcd}", "STYLE-1");
  EXPECT_HOST_ERROR(Db->SetSysObjectIdentity(Style->Id(), "no guid", ""), "не является GUID");
  EXPECT_HOST_ERROR(Db->SetSysObjectIdentity(Host.ProjectId, "", ""), "не существует");
  std::string styleId = Style->Id();
  Style = nullptr;
  Layer = nullptr;
  Table = nullptr;
  Reopen();
  TRef<IKorvanSysObjectInfo> style = Db->GetSysObject(styleId);
  // The GUID was set in lower case and comes back upper-cased after the reopen.
  EXPECT_EQ(style->Guid(), "{0A1B2C3D-0000-4000-8000-00000000ABCD}");
  EXPECT_EQ(style->Identity(), "STYLE-1");
}

// The Exists calls answer false for an id of another kind, while GetArea and GetSemTable raise an
// error for it and for an empty id.
TEST_F(HostSysObjectsTest, AreasAndSemTablesByIdAndNewIds) {
  EXPECT_TRUE(Db->AreaExists(Host.AreaId));
  EXPECT_FALSE(Db->AreaExists(Host.MapId));
  EXPECT_TRUE(Db->SemTableExists(Table->Id()));
  EXPECT_FALSE(Db->SemTableExists(Layer->Id()));
  EXPECT_EQ(Db->GetSemTable(Table->Id())->DbTableName(), Table->DbTableName());
  EXPECT_HOST_ERROR(Db->GetArea(Host.MapId), "не существует");
  EXPECT_HOST_ERROR(Db->GetSemTable(""), "не существует");
  std::string a = Db->NewId(), b = Db->NewId();
  EXPECT_EQ(a.size(), 12u);
  EXPECT_NE(a, b);
}

} // namespace
