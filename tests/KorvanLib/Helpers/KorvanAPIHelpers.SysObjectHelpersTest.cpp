/*
 * Tests TKorvanSysObjectsHelper, which adds, updates and deletes the host's system objects from
 * base64 text of BSON-serialized metadata objects. TextOf produces that text from a data object.
 * ReadBack turns a host object back into a data object through SysObjectToData, so a test can
 * compare with IsEqual what it sent against what the host keeps. TFailingSaveArea wraps a real
 * area so that only its Save throws, which lets a test fail an add after the child object is
 * saved. Each test gets a fresh helper over the fixture's Db.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjectHelpers.h"

#include <gtest/gtest.h>

#include <functional>

#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "Libraries/QelLib/foundation/BinIds.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "tests/host/HostFixture.h"

namespace {

// The text of a data object's document.
std::string TextOf(TMetaObjectData& aData) {
  // The BSON writer visits the data object, and the result is base64-encoded into the text the
  // helper takes.
  return TKorvanMetaDataBSONSerializer::BSONToBase64(TMetaObjectDataBSONWriter::DoVisit(aData, nullptr));
}

// A fresh data object with only its name set.
template <class T> TRef<T> Named(const std::string& aName) {
  TRef<T> data = MakeRef<T>();
  data->SetName(aName);
  return data;
}

// An area whose own save fails, with its maps those of a real area.
class TFailingSaveArea : public TRefObject, public IKorvanArea {
public:
  // Every member except Save forwards to the wrapped area, so the maps it returns are the real
  // area's.
  explicit TFailingSaveArea(TRef<IKorvanArea> anInner) : FInner(std::move(anInner)) {}
  std::string Id() override { return FInner->Id(); }
  std::string Name() override { return FInner->Name(); }
  void SetName(const std::string& aName) override { FInner->SetName(aName); }
  TRef<IKorvanMaps> Maps() override { return FInner->Maps(); }
  TRef<IKorvanProjects> Projects() override { return FInner->Projects(); }
  TRef<IKorvanSemTables> SemTablesByOwner() override { return FInner->SemTablesByOwner(); }
  TRef<IKorvanAC> AccessControl() override { return FInner->AccessControl(); }
  // Save always throws, so a caller fails after anything it saved earlier.
  void Save() override { throw EKorvanHostError("Injected failure"); }
  void Delete() override { FInner->Delete(); }
  TRef<IKorvanAreas> SubAreas() override { return FInner->SubAreas(); }
  TRef<IKorvanArea> ParentArea() override { return FInner->ParentArea(); }

private:
  TRef<IKorvanArea> FInner;
};

class SysObjectHelpersTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The helper is built without a logger.
    Helper = std::make_unique<TKorvanSysObjectsHelper>(TRef<IKorvanDb>(Db));
  }
  void TearDown() override {
    Helper.reset();
    HostFixture::TearDown();
  }

  // The data object the host's text of that id reads as.
  TRef<TObjectData> ReadBack(const std::string& anID) {
    TRef<IKorvanSysObjectInfo> object = Db->GetSysObject(anID);
    // An unknown id gives null instead of a data object.
    if (!object) return nullptr;
    return TKorvanSysObjectsHelper::SysObjectToData(*object, nullptr);
  }
  // The host's count of objects of a kind. Tests compare it before and after a refused add.
  int32_t CountOf(int32_t aKind) { return Db->SystemObjects(aKind, kcmDescend)->Count(); }

  std::unique_ptr<TKorvanSysObjectsHelper> Helper;
};

TEST_F(SysObjectHelpersTest, AddsEveryKindWithItsTextUnderItsOwner) {
  struct TCase {
    int32_t Kind;
    TRef<TMetaObjectData> Data;
    std::function<std::string(const std::string& anID, const std::string& aText)> Add;
    std::function<std::string()> OwnerId;
  };
  // The layer case sets layerId, and the style and semantic-table cases after it use it as owner,
  // so the order of cases matters.
  std::string layerId;
  const auto layerOwner = [&] { return layerId; };
  const std::vector<TCase> cases = {
      {ksoArea, Named<TAreaData>("Округ"), [&](auto& i, auto& t) { return Helper->AddArea(i, t); }, [] { return ""; }},
      {ksoVectorMap, Named<TVectorMapData>("План"),
       [&](auto& i, auto& t) { return Helper->AddVectorMap(Host.AreaId, i, t); }, [&] { return Host.AreaId; }},
      {ksoRasterMap, Named<TRasterMapData>("Снимок"),
       [&](auto& i, auto& t) { return Helper->AddRasterMap(Host.AreaId, i, t); }, [&] { return Host.AreaId; }},
      {ksoLayer, Named<TLayerData>("Участки"),
       [&](auto& i, auto& t) { return layerId = Helper->AddLayer(Host.MapId, i, t); }, [&] { return Host.MapId; }},
      {ksoStyle, Named<TStyleData>("Граница"), [&](auto& i, auto& t) { return Helper->AddStyle(layerId, i, t); },
       layerOwner},
      {ksoSemTable, Named<TSemTableData>("Сведения"),
       [&](auto& i, auto& t) { return Helper->AddSemTable(layerId, i, t); }, layerOwner},
      {ksoRefBook, Named<TRefBookData>("Виды"), [&](auto& i, auto& t) { return Helper->AddRefBook(i, t); },
       [] { return ""; }},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    // The counter makes the last digit differ, so each case gets its own GUID.
    const std::string guid = "{5A1B2C3D-4E5F-4061-8273-94A5B6C7D8E" + std::to_string(n++) + "}";
    c.Data->SetGuid(TGUIDEx::FromString(guid));
    c.Data->SetIdentity("Т-" + std::to_string(c.Kind));
    const std::string givenId = Db->NewId();
    const std::string id = c.Add(givenId, TextOf(*c.Data));
    // An id given by the caller is kept as the object's id.
    EXPECT_EQ(id, givenId);
    TRef<IKorvanSysObjectInfo> object = Db->GetSysObject(id);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->TypeCode(), c.Kind);
    EXPECT_EQ(object->OwnerId(), c.OwnerId());
    // The host names the object, and knows its GUID and identity, from the text alone.
    EXPECT_EQ(object->Name(), c.Data->Name());
    EXPECT_EQ(object->Guid(), guid);
    EXPECT_EQ(object->Identity(), "Т-" + std::to_string(c.Kind));
    TRef<TObjectData> read = ReadBack(id);
    ASSERT_TRUE(read);
    // RefClassName puts the read-back class in the failure message.
    EXPECT_TRUE(read->IsEqual(c.Data.Get())) << RefClassName(read.Get());
  }
}

TEST_F(SysObjectHelpersTest, UpdatesReplaceTheTextOfEachKind) {
  const std::string layerId = AddLayer("Участки")->Id();
  // An empty id lets the host choose one, which the helper returns.
  const std::string styleId = Helper->AddStyle(layerId, "", TextOf(*Named<TStyleData>("Старый")));
  const std::string bookId = Helper->AddRefBook("", TextOf(*Named<TRefBookData>("Старый")));
  struct TCase {
    std::string Id;
    TRef<TMetaObjectData> Data;
    std::function<void(const std::string&, const std::string&)> Update;
  };
  const TCase cases[] = {
      {Host.AreaId, Named<TAreaData>("Новый"), [&](auto& i, auto& t) { Helper->UpdateArea(i, t); }},
      {Host.MapId, Named<TVectorMapData>("Новый"), [&](auto& i, auto& t) { Helper->UpdateVectorMap(i, t); }},
      {layerId, Named<TLayerData>("Новый"), [&](auto& i, auto& t) { Helper->UpdateLayer(i, t); }},
      {styleId, Named<TStyleData>("Новый"), [&](auto& i, auto& t) { Helper->UpdateStyle(i, t); }},
      {bookId, Named<TRefBookData>("Новый"), [&](auto& i, auto& t) { Helper->UpdateRefBook(i, t); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    c.Update(c.Id, TextOf(*c.Data));
    // Each update replaces the text wholly: the object reads back equal to a record holding only
    // the new name.
    EXPECT_TRUE(ReadBack(c.Id)->IsEqual(c.Data.Get()));
  }
}

TEST_F(SysObjectHelpersTest, ObjectsAreUpdatedAndDeletedById) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  const std::string tableId = Helper->AddSemTable(layer->Id(), "", TextOf(*Named<TSemTableData>("Сведения")));
  // Applying the structure creates the database table, so the update runs against a table that
  // exists.
  Db->GetSemTable(tableId)->DbTable()->ApplyStructure();
  const std::string rasterId = Helper->AddRasterMap(Host.AreaId, "", TextOf(*Named<TRasterMapData>("Снимок")));
  auto table = Named<TSemTableData>("Сведения о правах");
  table->SetLinkType(stLinkOneToMany);
  Helper->UpdateSemTable(tableId, TextOf(*table));
  EXPECT_TRUE(ReadBack(tableId)->IsEqual(table.Get()));
  EXPECT_EQ(Db->GetSemTable(tableId)->Name(), "Сведения о правах");
  auto raster = Named<TRasterMapData>("Снимок 2020");
  raster->SetTabSize({500, 500});
  Helper->UpdateRasterMap(rasterId, TextOf(*raster));
  EXPECT_TRUE(ReadBack(rasterId)->IsEqual(raster.Get()));
  EXPECT_EQ(Db->GetMap(rasterId)->Name(), "Снимок 2020");
  const std::string missing = Db->NewId();
  // An unknown id raises EKorvanException.
  EXPECT_THROW(Helper->UpdateSemTable(missing, TextOf(*table)), EKorvanException);
  // The vector map's id fails the cast to a raster map.
  EXPECT_THROW(Helper->UpdateRasterMap(Host.MapId, TextOf(*raster)), EIntfCastError);

  // Deletions by id; an unknown id is ignored.
  TRef<IKorvanArea> area = Db->Areas()->Add();
  area->SetName("Пустой округ");
  area->Save();
  TRef<IKorvanProject> project = area->Projects()->Add("");
  project->SetName("Проект");
  project->Save();
  // The unknown id goes first and is ignored, then the real one is deleted.
  for (const std::string& id : {missing, project->Id()}) Helper->DeleteProject(id);
  EXPECT_FALSE(Db->ProjectExists(project->Id()));
  for (const std::string& id : {missing, rasterId}) Helper->DeleteMap(id);
  EXPECT_FALSE(Db->MapExists(rasterId));
  for (const std::string& id : {missing, area->Id()}) Helper->DeleteArea(id);
  EXPECT_FALSE(Db->AreaExists(area->Id()));
  // A map or an area that still holds objects is refused by the host and stays.
  EXPECT_THROW(Helper->DeleteMap(Host.MapId), EKorvanHostError);
  EXPECT_THROW(Helper->DeleteArea(Host.AreaId), EKorvanHostError);
  EXPECT_TRUE(Db->MapExists(Host.MapId));
  EXPECT_TRUE(Db->AreaExists(Host.AreaId));
}

TEST_F(SysObjectHelpersTest, RefusedCasesChangeNothing) {
  const std::string missing = Db->NewId();
  const std::string text = TextOf(*Named<TStyleData>("Граница"));
  try {
    Helper->UpdateStyle(missing, text);
    ADD_FAILURE() << "an unknown style was updated";
  } catch (const EKorvanException& e) {
    // The refused update names the missing id in its message.
    EXPECT_EQ(e.Message(), "Объект " + missing + " не найден");
  }
  // Deleting an unknown style is silent.
  EXPECT_NO_THROW(Helper->DeleteStyle(missing));

  // a layer goes into vector maps only
  TRef<IKorvanMap> raster = Db->GetArea(Host.AreaId)->Maps()->AddRaster();
  raster->SetName("Снимок");
  raster->Save();
  // The count before the refused add, to show that no layer is left behind.
  const int32_t layers = CountOf(ksoLayer);
  try {
    Helper->AddLayer(raster->Id(), Db->NewId(), TextOf(*Named<TLayerData>("Слой")));
    ADD_FAILURE() << "a layer was added to a raster map";
  } catch (const EKorvanException& e) {
    // The message names the raster map in quotes.
    EXPECT_NE(e.Message().find("\"Снимок\""), std::string::npos) << e.Message();
  }
  EXPECT_EQ(CountOf(ksoLayer), layers);
  // a vector-map update of a raster map fails the cast
  EXPECT_THROW(Helper->UpdateVectorMap(raster->Id(), TextOf(*Named<TVectorMapData>("План"))), EIntfCastError);
}

// An add that fails after the object was made leaves it as the host keeps it: the helper undoes nothing.
TEST_F(SysObjectHelpersTest, AnObjectOfAFailedAddStaysAsTheHostKeepsIt) {
  const int32_t maps = CountOf(ksoVectorMap);
  TRef<TFailingSaveArea> area = MakeRef<TFailingSaveArea>(Db->GetArea(Host.AreaId));
  const std::string mapId = Db->NewId();
  // The static overload takes the area object directly, so the wrapper's failing Save is the one
  // that runs.
  EXPECT_THROW(TKorvanSysObjectsHelper::AddVectorMap(*area, mapId, TextOf(*Named<TVectorMapData>("План"))),
               EKorvanHostError);
  EXPECT_TRUE(Db->MapExists(mapId)); // the map was saved before its area failed
  EXPECT_EQ(CountOf(ksoVectorMap), maps + 1);
  // Text that is not base64 is refused with a host error.
  EXPECT_THROW(Helper->AddRefBook("", "not base64!"), EKorvanHostError);
}

TEST_F(SysObjectHelpersTest, HostChoosesIdsForEmptyOnes) {
  const std::string bookId = Helper->AddRefBook("", TextOf(*Named<TRefBookData>("Виды")));
  EXPECT_TRUE(Db->RefBookExists(bookId));
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<TStyleData> style = Named<TStyleData>("Граница");
  // The style record carries no id, so the host has to choose one.
  ASSERT_TRUE(BinIdToStr(style->ID()).empty());
  const std::string styleId = TKorvanSysObjectsHelper::AddStyle(*layer, *style, nullptr);
  EXPECT_TRUE(Db->StyleExists(styleId));
  EXPECT_TRUE(ReadBack(styleId)->IsEqual(style.Get()));
}

TEST_F(SysObjectHelpersTest, DeletionsTakeTablesThenMetadata) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  const std::string tableId = Helper->AddSemTable(layer->Id(), "", TextOf(*Named<TSemTableData>("Сведения")));
  const std::string tableName = Db->GetSemTable(tableId)->DbTable()->Name();
  // Until its structure is applied, the semantic table has no database table, so the assertion
  // below would fail.
  Db->GetSemTable(tableId)->DbTable()->ApplyStructure();
  ASSERT_TRUE(Db->DbTables()->TableExists(tableName));
  const std::string bookId = Helper->AddRefBook("", TextOf(*Named<TRefBookData>("Виды")));
  TRef<IKorvanSemDbTable> content = Db->GetRefBook(bookId)->Content();
  content->Fields()->AddField("CODE", kftString, 10, 0, 0);
  content->ApplyStructure();
  const std::string bookTable = content->Name();
  ASSERT_TRUE(Db->DbTables()->TableExists(bookTable));
  const std::string styleId = Helper->AddStyle(layer->Id(), "", TextOf(*Named<TStyleData>("Граница")));

  // The database table goes first: the host drops no table inside a transaction, and the object stays.
  Db->StartTransaction();
  EXPECT_THROW(Helper->DeleteSemTable(tableId), EKorvanHostError);
  EXPECT_THROW(Helper->DeleteRefBook(bookId), EKorvanHostError);
  Db->CommitTransaction();
  EXPECT_TRUE(Db->SemTableExists(tableId));
  EXPECT_TRUE(Db->RefBookExists(bookId));

  // Outside the transaction, each object and its database table go.
  Helper->DeleteSemTable(tableId);
  Helper->DeleteRefBook(bookId);
  Helper->DeleteStyle(styleId);
  EXPECT_FALSE(Db->SemTableExists(tableId));
  EXPECT_FALSE(Db->DbTables()->TableExists(tableName));
  EXPECT_FALSE(Db->RefBookExists(bookId));
  EXPECT_FALSE(Db->DbTables()->TableExists(bookTable));
  EXPECT_FALSE(Db->StyleExists(styleId));
  // The layer is deleted after the style and table it owned are gone.
  Helper->DeleteLayer(layer->Id());
  EXPECT_FALSE(Db->LayerExists(layer->Id()));
}

// This host makes a semantic table's database table when its structure is first applied, which adding
// the table does not do: such a table is deleted all the same.
TEST_F(SysObjectHelpersTest, ASemanticTableWhoseDatabaseTableWasNeverMadeIsDeleted) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  const std::string tableId = Helper->AddSemTable(layer->Id(), "", TextOf(*Named<TSemTableData>("Сведения")));
  // Adding the table did not create its database table.
  ASSERT_FALSE(Db->DbTables()->TableExists(Db->GetSemTable(tableId)->DbTable()->Name()));
  Helper->DeleteSemTable(tableId);
  EXPECT_FALSE(Db->SemTableExists(tableId));
}

TEST_F(SysObjectHelpersTest, PainterAndSysObjectWrites) {
  // The painter is created as kind 3 here and again for reading, so IsEqual compares painters of
  // the same kind.
  TRef<TPainterData> painter = TPainterDataList::CreatePainter(3);
  painter->SetVisibleMax(0.25);
  TRef<IKorvanStyle> style = AddStyle(*AddLayer("Слой"), "Знак");
  TRef<IKorvanPainter> hostPainter = style->Painters()->Add(kpkSymbol);
  TKorvanSysObjectsHelper::UpdatePainter(*hostPainter, *painter);
  TRef<TPainterData> read = TPainterDataList::CreatePainter(3);
  // Reads the host painter back into a data object to compare it with what was written.
  TKorvanMetaDataBSONSerializer::KorvanPainterToPainterData(*hostPainter, *read);
  EXPECT_TRUE(read->IsEqual(painter.Get()));

  TRef<TAreaData> area = Named<TAreaData>("Округ");
  TRef<IKorvanSysObjectInfo> object = Db->GetSysObject(Host.AreaId);
  // Writes the area's data onto its existing host object, so it reads back equal to the new data.
  TKorvanSysObjectsHelper::UpdateSysObject(*object, *area, nullptr);
  EXPECT_TRUE(ReadBack(Host.AreaId)->IsEqual(area.Get()));
}

} // namespace
