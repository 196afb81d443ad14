/*
 * Tests the system-object face of host objects, whose data text is the Base64 form of a BSON
 * document. For every kind of new object, the tests check that the text set before the first save
 * survives a reopen. They check that Name, Guid and Identity are taken from the text, and that
 * refused formats, flags or malformed texts change nothing. Further tests cover how painter data
 * is stored and serialized, that a style cannot change its owner, that objects can be made under
 * given ids and deleted leaves first, and how reference-book tables are named and dropped.
 * NewObjects is a table of makers: each returns an unsaved object and a closure that saves it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "Libraries/QelLib/serial/BSON.h"
#include "platform/host/model/HostPainters.h"
#include "platform/rtl/TextCase.h"
#include "tests/host/HostFixture.h"

namespace {

// The data text of a document of string keys, as the add-on's own BSON writer makes it.
std::string SysDataText(std::initializer_list<std::pair<const char*, std::string>> aKeys) {
  // Built with the library's BSON writer, unlike the hand-built bytes of the header tests; an
  // empty list gives an empty document.
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  for (const auto& [key, value] : aKeys) doc->AddString(key, value);
  return BytesToBase64(TBSON::BSONObjectToBytes(doc));
}

// Re-exposes fixture members so the free-standing maker lambdas in NewObjects can reach the
// database, host, map and layers.
class HostSysObjectDataTest : public HostFixture {
public:
  // What the table of new objects reaches.
  THostDb& TheDb() { return *Db; }
  const TTestHost& TheHost() const { return Host; }
  TRef<IKorvanVectorMap> TheMap() { return Map(); }
  TRef<IKorvanLayer> NewLayer(const std::string& aName) { return AddLayer(aName); }
};

struct TNewObject {
  // The TypeCode the made object must report.
  int32_t Kind;
  // Makes the object, not yet saved, and returns it with the function that saves it.
  std::function<std::pair<TRef<IInterface>, std::function<void()>>(HostSysObjectDataTest&)> Make;
};

// Two ksoStyle entries cover a style held by a layer and one held by the map. The sem-table maker
// applies the table structure before saving the object.
std::vector<TNewObject> NewObjects() {
  return {
      {ksoArea,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanArea> area = t.TheDb().Areas()->Add();
         area->SetName("Округ");
         return std::make_pair(TRef<IInterface>(area.Get()), std::function<void()>([area] { area->Save(); }));
       }},
      {ksoRefBook,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanRefBook> book = t.TheDb().RefBooks()->Add();
         book->SetName("Виды");
         book->SetDbTableName("ct_kinds");
         return std::make_pair(TRef<IInterface>(book.Get()), std::function<void()>([book] { book->Save(); }));
       }},
      {ksoRasterMap,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanMap> map = t.TheDb().GetArea(t.TheHost().AreaId)->Maps()->AddRaster();
         map->SetName("Снимок");
         return std::make_pair(TRef<IInterface>(map.Get()), std::function<void()>([map] { map->Save(); }));
       }},
      {ksoVectorMap,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanMap> map = t.TheDb().GetArea(t.TheHost().AreaId)->Maps()->Add();
         map->SetName("План");
         return std::make_pair(TRef<IInterface>(map.Get()), std::function<void()>([map] { map->Save(); }));
       }},
      {ksoLayer,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanLayer> layer = t.TheMap()->Layers()->Add();
         layer->SetName("Участки");
         return std::make_pair(TRef<IInterface>(layer.Get()), std::function<void()>([layer] { layer->Save(); }));
       }},
      {ksoStyle,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanStyle> style = t.NewLayer("Слой")->Styles()->Add();
         style->SetName("Граница");
         return std::make_pair(TRef<IInterface>(style.Get()), std::function<void()>([style] { style->Save(); }));
       }},
      {ksoStyle,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanStyle> style = t.TheMap()->Styles()->Add();
         style->SetName("Подпись карты");
         return std::make_pair(TRef<IInterface>(style.Get()), std::function<void()>([style] { style->Save(); }));
       }},
      {ksoSemTable,
       [](HostSysObjectDataTest& t) {
         TRef<IKorvanSemTable> table = t.NewLayer("Слой")->SemTables()->Add();
         table->SetName("Сведения");
         table->SetDbTableName("sved");
         return std::make_pair(TRef<IInterface>(table.Get()), std::function<void()>([table] {
                                 table->DbTable()->ApplyStructure();
                                 table->Save();
                               }));
       }},
  };
}

TEST_F(HostSysObjectDataTest, TextSetBeforeTheFirstSaveIsStoredForEveryKind) {
  const std::vector<TNewObject> objects = NewObjects();
  for (size_t i = 0; i < objects.size(); ++i) {
    const TNewObject& c = objects[i];
    SCOPED_TRACE(i);
    // a database of its own per object, read back from its file
    const std::string file = FileName() + "." + std::to_string(i);
    const auto removeFiles = [&file] {
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    };
    removeFiles();
    Host = BuildTestHost(file);
    Db = Host.Db;
    auto [object, save] = c.Make(*this);
    TRef<IKorvanSysObjectInfo> info = KorvanCast<IKorvanSysObjectInfo>(object);
    EXPECT_EQ(info->TypeCode(), c.Kind);
    // Before the first save the data text is empty and asking for the GUID is refused.
    EXPECT_EQ(info->GetData(1, 0), "");
    EXPECT_HOST_ERROR(info->Guid(), "ещё не сохранён");
    const std::string text = SysDataText({{"Identity", "kind " + std::to_string(c.Kind)}});
    info->SetData(text, 1, 0);
    save();
    const std::string id = info->Id();
    // Every reference is dropped and the host replaced before THostDb::Open, so the checks below
    // read what the file holds.
    object = nullptr;
    info = nullptr;
    save = nullptr;
    Host = TTestHost();
    Db = THostDb::Open(file);
    TRef<IKorvanSysObjectInfo> stored = Db->GetSysObject(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->TypeCode(), c.Kind);
    EXPECT_EQ(stored->GetData(1, 0), text);
    EXPECT_EQ(stored->Identity(), "kind " + std::to_string(c.Kind));
    // Setting an empty document through the stored view writes at once: a fresh GetSysObject sees
    // it without any save.
    const std::string empty = SysDataText({});
    stored->SetData(empty, 1, 0);
    EXPECT_EQ(Db->GetSysObject(id)->GetData(1, 0), empty);
    // The references are released before the files are removed.
    stored = nullptr;
    Db = nullptr;
    removeFiles();
  }
}

TEST_F(HostSysObjectDataTest, SavedObjectsShowTheirFaceWithOwner) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanSysObjectInfo> info = KorvanCast<IKorvanSysObjectInfo>(Db->GetLayer(layer->Id()));
  EXPECT_EQ(info->TypeCode(), ksoLayer);
  // A layer's owner is the map that holds it, both as id and as object.
  EXPECT_EQ(info->OwnerId(), Host.MapId);
  EXPECT_EQ(info->Owner()->Id(), Host.MapId);
  EXPECT_EQ(info->Name(), "Участки");
}

TEST_F(HostSysObjectDataTest, RefusedFormatsFlagsAndTexts) {
  TRef<IKorvanSysObjectInfo> area = Db->GetSysObject(Host.AreaId);
  const std::string text = SysDataText({{"Name", "Округ"}, {"Guid", "{0A1B2C3D-0000-4000-8000-000000000001}"}});
  area->SetData(text, 1, 0);
  // Only format 1 is read: GetData with format 0 is refused, and so is SetData with flags 1.
  EXPECT_HOST_ERROR(area->GetData(0, 0), "Формат данных 0");
  EXPECT_HOST_ERROR(area->SetData(SysDataText({}), 1, 1), "флагами 1");
  // A text that does not read as one document changes nothing: text, name and GUID stay.
  const std::string bad[] = {"not base64!", "AAAA", text.substr(0, text.size() - 4),
                             SysDataText({{"Name", "Другой"}, {"Guid", "нет"}})};
  for (const std::string& b : bad) {
    EXPECT_THROW(area->SetData(b, 1, 0), EKorvanHostError) << b;
    EXPECT_THROW(KorvanCast<IKorvanSysObjectInfo>(Db->GetArea(Host.AreaId))->SetData(b, 1, 0), EKorvanHostError) << b;
  }
  // After all the refusals, the text, name and GUID are still those of the first SetData.
  EXPECT_EQ(area->GetData(1, 0), text);
  EXPECT_EQ(Db->GetArea(Host.AreaId)->Name(), "Округ");
  EXPECT_EQ(Db->GetSysObject(Host.AreaId)->Guid(), "{0A1B2C3D-0000-4000-8000-000000000001}");
}

TEST_F(HostSysObjectDataTest, NameGuidAndIdentityComeFromTheText) {
  const std::vector<TNewObject> objects = NewObjects();
  for (size_t i = 0; i < objects.size(); ++i) {
    const TNewObject& c = objects[i];
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    // n runs from 0 to 7, so appending one digit gives the full twelve hex digits of the last GUID
    // group.
    const std::string guid = "{0a1b2c3d-0000-4000-8000-00000000000" + n + "}";
    auto [object, save] = c.Make(*this);
    TRef<IKorvanSysObjectInfo> info = KorvanCast<IKorvanSysObjectInfo>(object);
    info->SetData(SysDataText({{"ID", info->Id()}, {"Name", "Из данных " + n}, {"Guid", guid}, {"Identity", "I-" + n}}),
                  1, 0);
    // The object's own name takes it at once, and its save stores it.
    EXPECT_EQ(info->Name(), "Из данных " + n);
    save();
    const std::string id = info->Id();
    // The search is by GUID, and the stored GUID is upper-cased, so the comparison is made against
    // UpperCase(guid).
    TRef<IKorvanSysObjects> all = Db->SystemObjects(c.Kind, kcmDescend);
    TRef<IKorvanSysObjectInfo> found;
    for (int32_t i = 0; i < all->Count(); ++i)
      if (all->Item(i)->Guid() == UpperCase(guid)) found = all->Item(i);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Id(), id);
    EXPECT_EQ(found->Name(), "Из данных " + n);
    EXPECT_EQ(found->Identity(), "I-" + n);

    // Through the stored view the new name is stored at once; keys the text leaves out stay, the
    // all-zero GUID removes the GUID.
    found->SetData(SysDataText({{"Name", "Переименован " + n}}), 1, 0);
    EXPECT_EQ(found->Name(), "Переименован " + n);
    EXPECT_EQ(Db->GetSysObject(id)->Name(), "Переименован " + n);
    EXPECT_EQ(Db->GetSysObject(id)->Guid(), UpperCase(guid));
    found->SetData(SysDataText({{"Guid", "{00000000-0000-0000-0000-000000000000}"}}), 1, 0);
    EXPECT_EQ(Db->GetSysObject(id)->Guid(), "");
    EXPECT_EQ(Db->GetSysObject(id)->Identity(), "I-" + n);
    EXPECT_EQ(Db->GetSysObject(id)->Name(), "Переименован " + n);
  }
}

// ---- painters

TEST_F(HostSysObjectDataTest, PainterDataIsStoredWithTheStyle) {
  TRef<IKorvanStyle> style = AddStyle(*AddLayer("Слой"), "Знак");
  // texts[kind] and Item(kind) pair each kind with its text by the kind's value; the text painter
  // gets the empty text.
  const std::string texts[] = {"AQID", "", "BAUGBw=="};
  for (int32_t kind : {kpkStandard, kpkText, kpkSymbol})
    style->Painters()->Add(kind)->SetData(texts[kind], 0);
  style->Save();
  const std::string id = style->Id();
  Reopen();
  TRef<IKorvanPainters> painters = Db->GetStyle(id)->Painters();
  ASSERT_EQ(painters->Count(), 3);
  for (int32_t kind : {kpkStandard, kpkText, kpkSymbol}) {
    EXPECT_EQ(painters->Item(kind)->PainterKind(), kind);
    EXPECT_EQ(painters->Item(kind)->GetData(0), texts[kind]);
  }
}

TEST(HostPainterData, FormsStoredBeforeTheDataBlockStillRead) {
  std::vector<TRef<IKorvanPainter>> painters = {NewHostPainter(kpkStandard), NewHostPainter(kpkSymbol)};
  painters[0]->SetData("QUJD", 0);
  // WritePainters puts the data block last, so cutting it off gives the form written before the
  // block existed.
  const std::string stored = WritePainters(painters);
  // the block: tag byte, then per painter a 32-bit length and the text
  const size_t blockSize = 1 + (4 + 4) + (4 + 0);
  std::vector<TRef<IKorvanPainter>> read = ReadPainters(stored);
  EXPECT_EQ(read[0]->GetData(0), "QUJD");
  std::vector<TRef<IKorvanPainter>> older = ReadPainters(std::string_view(stored).substr(0, stored.size() - blockSize));
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older[0]->GetData(0), "");
  // Cutting a single byte leaves a partial block, which is refused rather than read as the older
  // form.
  EXPECT_THROW(ReadPainters(stored.substr(0, stored.size() - 1)), EKorvanHostError);
}

TEST(HostPainterData, BlobWriteAndRefusals) {
  TRef<IKorvanPainter> painter = NewHostPainter(kpkText);
  TRef<IKorvanPainterBlob> blob = KorvanCast<IKorvanPainterBlob>(painter);
  // out starts as int 5 so the test can see SetData clear it to empty.
  TVariant out(int32_t{5});
  blob->SetData("AAEC", 0, out);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(painter->GetData(0), "AAEC");
  // Flag 1, a non-Base64 character and data format 2 are each refused, and the stored text stays
  // as it was.
  EXPECT_THROW(blob->SetData("AAEC", 1, out), EKorvanHostError);
  EXPECT_THROW(painter->SetData("Ä", 0), EKorvanHostError);
  EXPECT_THROW(painter->GetData(2), EKorvanHostError);
  EXPECT_EQ(painter->GetData(0), "AAEC");
}

TEST_F(HostSysObjectDataTest, ApplicationMakesFreePaintersOfEachKind) {
  for (int32_t kind : {kpkStandard, kpkText, kpkSymbol}) {
    TRef<IKorvanPainter> painter = KorvanCast<IKorvanPainter>(Host.App->CreateObject(kokPainter, TVariant(kind)));
    EXPECT_EQ(painter->PainterKind(), kind);
  }
  // Painter kind 3 and object kind 4 are refused with messages naming the number.
  EXPECT_HOST_ERROR(Host.App->CreateObject(kokPainter, TVariant(int32_t{3})), "вида 3");
  EXPECT_HOST_ERROR(Host.App->CreateObject(4, TVariant(int32_t{0})), "вида 4");
}

// A style stays with the layer or map that holds it: a data text naming another owner is refused and
// nothing of it kept, through the style and through its system object alike; one naming the style's own
// owner, by local or by global id, is kept.
TEST_F(HostSysObjectDataTest, AStyleKeepsItsOwner) {
  TRef<IKorvanLayer> layer = AddLayer("Участки"), other = AddLayer("Здания");
  TRef<IKorvanStyle> layerStyle = AddStyle(*layer, "Граница");
  TRef<IKorvanStyle> mapStyle = Map()->Styles()->Add();
  mapStyle->SetName("Подпись карты");
  mapStyle->Save();
  TVariant space, number;
  Db->LocalToGlobalId(layer->Id(), space, number);
  // The global form of the layer's id is the space text followed by the number as an unsigned
  // decimal.
  const std::string globalLayer = space.AsString() + std::to_string(static_cast<uint32_t>(number.AsInteger()));
  struct TCase {
    TRef<IKorvanStyle> Style;
    std::string Owner;
    bool Kept;
  } cases[] = {
      {layerStyle, other->Id(), false}, {layerStyle, Host.MapId, false}, {mapStyle, layer->Id(), false},
      {mapStyle, "{00000000-0000-0000-0000-000000000009}1", false},
      {layerStyle, layer->Id(), true},   {layerStyle, globalLayer, true}, {mapStyle, Host.MapId, true},
  };
  // Each case is tried both through the style itself and through GetSysObject on its id.
  for (const TCase& c : cases) {
    for (const bool throughStyle : {true, false}) {
      SCOPED_TRACE(c.Style->Name() + " / " + c.Owner + (throughStyle ? " / style" : " / system object"));
      TRef<IKorvanSysObjectInfo> info = throughStyle
                                            ? KorvanCast<IKorvanSysObjectInfo>(TRef<IInterface>(c.Style.Get()))
                                            : Db->GetSysObject(c.Style->Id());
      const std::string before = info->GetData(1, 0), name = c.Style->Name();
      const std::string text = SysDataText({{"OwnerID", c.Owner}, {"Name", name + "*"}});
      // A kept text renames the style with a trailing "*"; resetting and saving the name lets the
      // next case start from the original name.
      if (c.Kept) {
        info->SetData(text, 1, 0);
        EXPECT_EQ(Db->GetSysObject(c.Style->Id())->GetData(1, 0), text);
        c.Style->SetName(name);
        c.Style->Save();
        continue;
      }
      // A refused text leaves the stored text, the name and the owner as they were before.
      EXPECT_HOST_ERROR(info->SetData(text, 1, 0), "владелец стиля не меняется");
      TRef<IKorvanSysObjectInfo> stored = Db->GetSysObject(c.Style->Id());
      EXPECT_EQ(stored->GetData(1, 0), before);
      EXPECT_EQ(stored->Name(), name);
      EXPECT_EQ(stored->OwnerId(), c.Style.Get() == layerStyle.Get() ? layer->Id() : Host.MapId);
    }
  }
}

} // namespace


// ---- made under given ids, deleted

TEST_F(HostSysObjectDataTest, ObjectsMadeUnderGivenIdsAndDeleted) {
  const std::string areaId = Db->NewId();
  TRef<IKorvanArea> area = Db->Areas()->Add(areaId);
  area->Save();
  EXPECT_EQ(area->Id(), areaId);
  // Adding a second area under the same id is refused, and the message names the id.
  EXPECT_HOST_ERROR(Db->Areas()->Add(areaId), areaId);
  TRef<IKorvanMap> map = area->Maps()->AddVector(Db->NewId());
  map->Save();
  TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(map)->Layers()->AddWithId(Db->NewId());
  layer->Save();
  // The layer id is hex text, and korvan_layers keys on its integer value, e.g. "000100000001"
  // gives 4294967297.
  const std::string featureTable = Query("SELECT feature_table FROM korvan_layers WHERE id = " +
                                         std::to_string(std::stoull(layer->Id(), nullptr, 16)));
  ASSERT_FALSE(featureTable.empty());
  TRef<IKorvanStyle> style = layer->Styles()->AddWithId("");
  style->Save();
  // owners are refused while they hold objects, leaves first
  EXPECT_HOST_ERROR(Db->GetArea(areaId)->Delete(), "ещё содержит");
  EXPECT_HOST_ERROR(Db->GetMap(map->Id())->Delete(), "ещё содержит");
  EXPECT_HOST_ERROR(Db->GetLayer(layer->Id())->Delete(), "ещё содержит");
  Db->GetStyle(style->Id())->Delete();
  Db->GetLayer(layer->Id())->Delete();
  // Deleting the layer also removes its feature table and its gpkg_contents row.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + featureTable + "'"), "0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM gpkg_contents WHERE table_name = '" + featureTable + "'"), "0");
  Db->GetMap(map->Id())->Delete();
  TRef<IKorvanArea> stored = Db->GetArea(areaId);
  stored->Delete();
  for (const std::string& id : {areaId, map->Id(), layer->Id(), style->Id()}) EXPECT_FALSE(Db->GetSysObject(id)) << id;
  // Once deleted, the same area view refuses a second Delete as not saved.
  EXPECT_HOST_ERROR(stored->Delete(), "не сохранён");
}

TEST_F(HostSysObjectDataTest, TablesGetNamesFromTheirDataAndDropOutsideTransactions) {
  TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
  // Setting data on the unsaved reference book is enough for it to get a table name.
  KorvanCast<IKorvanSysObjectInfo>(book)->SetData(SysDataText({}), 1, 0);
  ASSERT_FALSE(book->DbTableName().empty());
  TRef<IKorvanSemDbTable> content = book->Content();
  content->Fields()->AddField("CODE", kftString, 10, 0, 0);
  content->ApplyStructure();
  book->Save();
  ASSERT_TRUE(Db->DbTables()->TableExists(content->Name()));
  Db->StartTransaction();
  // Dropping is refused inside a transaction; after the rollback, the book is deleted and then its
  // table dropped, and a second drop is refused because the table no longer exists.
  EXPECT_HOST_ERROR(content->Drop(), "внутри транзакции");
  Db->RollbackTransaction();
  book->Delete();
  content->Drop();
  EXPECT_FALSE(Db->DbTables()->TableExists(content->Name()));
  EXPECT_HOST_ERROR(content->Drop(), "не существует");
}
