/*
 * Tests the meta-object walk of TKorvanMetaObjectEnumerator and the helper lookups that find maps,
 * layers, styles, tables and fields by name, backslash path or global id. The fixture adds a
 * second vector map that repeats the names "Участки", "Участок" and "Сведения", a raster map and a
 * database-level reference book. This gives the walk every object kind and gives lookups both
 * unique and ambiguous names. Walk turns each offered object into a "kind:name" string through
 * Describe, so each test compares one ordered list of strings. Other tests check what the lookups
 * raise when several objects match, when the helper has no link and when the database is closed.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.MetaObjects.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KorvanLib/Helpers/KorvanAPIHelpers.h"
#include "platform/host/HostApplication.h"
#include "tests/KorvanLib/Helpers/HelpersFixture.h"

namespace {

// Besides the test map (in the project) the area holds "Карта 2" (not in the project) with a second
// "Участки", and a raster map; beside the area a reference book.
class MetaObjectsTest : public HelpersFixture {
protected:
  // The base SetUp runs first so that Db and Host exist. The second map repeats the fixture's
  // layer, style and table names, so an unqualified name finds two objects and only a path through
  // "Карта 2" can tell them apart.
  void SetUp() override {
    HelpersFixture::SetUp();

    TRef<IKorvanArea> area = Db->GetArea(Host.AreaId);
    TRef<IKorvanMap> second = area->Maps()->Add();
    second->SetName("Карта 2");
    second->Save();
    // Maps()->Add returns an IKorvanMap, and it is cast to IKorvanVectorMap to reach its layers.
    OtherParcels = KorvanCast<IKorvanVectorMap>(second)->Layers()->Add();
    OtherParcels->SetName("Участки");
    OtherParcels->Save();
    OtherParcel = AddStyle(*OtherParcels, "Участок");
    // This table has only the field KN, so in the full walk it is followed by "field:KN" alone.
    OtherInfo = AddTable(*OtherParcels, "Сведения", {{"KN", "Кадастровый номер"}});

    // A raster map is offered as "raster:", and the vector-map lookups and TryGetVectorMap must
    // not return it.
    Raster = area->Maps()->AddRaster();
    Raster->SetName("Снимок");
    Raster->Save();

    // The reference book belongs to the database, not to the area. Its two fields are offered as
    // "dbfield:CODE" and "dbfield:NAME".
    TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
    book->SetName("Виды");
    book->SetDbTableName("ct_kinds");
    book->Content()->Fields()->AddField("CODE", kftString, 10, 0, 0);
    book->Content()->Fields()->AddField("NAME", kftString, 100, 0, 0);
    book->Content()->ApplyStructure();
    book->Save();
  }
  // These references are released before the base TearDown runs, so none of them is held while it
  // runs.
  void TearDown() override {
    OtherParcels = nullptr;
    OtherParcel = nullptr;
    OtherInfo = nullptr;
    Raster = nullptr;
    HelpersFixture::TearDown();
  }

  // The fixture's project is read from the database again on each call.
  TRef<IKorvanProject> Project() { return Db->GetProject(Host.ProjectId); }

  // "kind:name" of every object the walk offers.
  std::vector<std::string> Walk(TKorvanMetaObjectTypes aFilter,
                                std::function<void(const std::string&, TVisitorCommand&)> aSteer = nullptr) {
    // Runs the static Visit over the whole database. For each object it checks that the command
    // starts as vcContinue and the accept flag as false. A steer that sets vcContinueSibling on
    // one object therefore must not carry over to the next. It also checks that GetObjectType
    // agrees with the type passed to the callback.
    std::vector<std::string> seen;
    TKorvanMetaObjectEnumerator::Visit(
        TRef<IKorvanDb>(Db), aFilter,
        [&](IInterface* anObject, TKorvanMetaObjectType aType, TVisitorCommand& aCommand, bool& anAccept) {
          EXPECT_EQ(aCommand, vcContinue);
          EXPECT_FALSE(anAccept);
          EXPECT_EQ(TKorvanMetaObjectEnumerator::GetObjectType(anObject), aType);
          seen.push_back(Describe(anObject, aType));
          // The steer receives the string just recorded and may change the command. The object is
          // recorded before the steer acts, so even the object that breaks the walk appears in the
          // result.
          if (aSteer) aSteer(seen.back(), aCommand);
        });
    return seen;
  }

  // motField covers two interfaces. The first dynamic_cast tries a semantic field info and gives
  // "field:". Otherwise the object is taken as a reference-book database field and gives
  // "dbfield:". No expected list contains "unknown".
  static std::string Describe(IInterface* anObject, TKorvanMetaObjectType aType) {
    switch (aType) {
    case motArea:
      return "area:" + dynamic_cast<IKorvanArea*>(anObject)->Name();
    case motProject:
      return "project:" + dynamic_cast<IKorvanProject*>(anObject)->Name();
    case motRasterMap:
      return "raster:" + dynamic_cast<IKorvanMap*>(anObject)->Name();
    case motVectorMap:
      return "map:" + dynamic_cast<IKorvanMap*>(anObject)->Name();
    case motLayer:
      return "layer:" + dynamic_cast<IKorvanLayer*>(anObject)->Name();
    case motStyle:
      return "style:" + dynamic_cast<IKorvanStyle*>(anObject)->Name();
    case motSemTable:
      return "table:" + dynamic_cast<IKorvanSemTable*>(anObject)->Name();
    case motRefBook:
      return "book:" + dynamic_cast<IKorvanRefBook*>(anObject)->Name();
    case motField:
      if (auto* info = dynamic_cast<IKorvanSemFieldInfo*>(anObject)) return "field:" + info->Name();
      return "dbfield:" + dynamic_cast<IKorvanDbField*>(anObject)->Name();
    default:
      return "unknown";
    }
  }

  // The area and project names are read from the host, so the expected lists do not hard-code
  // names set by the fixture.
  std::string AreaName() { return Db->GetArea(Host.AreaId)->Name(); }
  std::string ProjectName() { return Project()->Name(); }

  // These are the objects of the second map. Tests compare them by id with the fixture's Parcels,
  // Parcel and Info of the same names.
  TRef<IKorvanLayer> OtherParcels;
  TRef<IKorvanStyle> OtherParcel;
  TRef<IKorvanSemTable> OtherInfo;
  TRef<IKorvanMap> Raster;
};

// A null reference gives "nil", so a lookup that finds nothing compares as an ordinary string. For
// example, FindVectorMap(h, "Снимок") yields "nil".
template <class T> std::string IdOf(const TRef<T>& anObject) { return anObject ? anObject->Id() : std::string("nil"); }
std::string NameOf(const TRef<IKorvanSemFieldInfo>& aField) { return aField ? aField->Name() : std::string("nil"); }

// The message of what a statement raises must contain aPart.
#define EXPECT_RAISES(aStatement, aPart)                                                                     \
  do {                                                                                                       \
    try {                                                                                                    \
      aStatement;                                                                                            \
      ADD_FAILURE() << "nothing raised by " #aStatement;                                                     \
    } catch (const Exception& e) {                                                                           \
      EXPECT_NE(e.Message().find(aPart), std::string::npos) << e.Message();                                  \
    }                                                                                                        \
  } while (0)

// The order is depth-first: the area, each vector map with its layers' styles, then tables, then
// table fields, then the raster map and the project. The database's reference books with their
// fields come last. "layer:Здания" has no children in this tree.
TEST_F(MetaObjectsTest, WalkOffersEveryKindInTreeOrder) {
  const std::vector<std::string> expected = {
      "area:" + AreaName(),
      "map:Карта",
      "layer:Участки",
      "style:Участок",
      "style:Подпись",
      "table:Сведения",
      "field:ID",
      "field:SIMID",
      "field:KN",
      "field:AREA",
      "field:PRICE",
      "layer:Здания",
      "map:Карта 2",
      "layer:Участки",
      "style:Участок",
      "table:Сведения",
      "field:KN",
      "raster:Снимок",
      "project:" + ProjectName(),
      "book:Виды",
      "dbfield:CODE",
      "dbfield:NAME",
  };
  EXPECT_EQ(Walk(TKorvanMetaObjectTypes::All()), expected);
}

// A kind left out of the filter is neither offered nor entered. Without motArea, maps and layers
// in the filter yield nothing. motSemTable without motLayer yields no tables, because layers are
// not entered. Leaving out motStyle drops the styles but keeps the tables beside them. Reference
// books hang off the database, so motRefBook alone finds them.
TEST_F(MetaObjectsTest, WalkEntersOnlyLevelsInTheFilter) {
  struct TCase {
    TKorvanMetaObjectTypes Filter;
    std::vector<std::string> Expected;
  };
  const std::string area = "area:" + AreaName();
  const std::vector<TCase> cases = {
      {{motVectorMap, motLayer}, {}},
      {{motArea, motLayer, motStyle}, {area}},
      {{motArea, motRasterMap}, {area, "raster:Снимок"}},
      {{motArea, motVectorMap, motSemTable}, {area, "map:Карта", "map:Карта 2"}},
      {{motArea, motVectorMap, motLayer, motSemTable},
       {area, "map:Карта", "layer:Участки", "table:Сведения", "layer:Здания", "map:Карта 2", "layer:Участки",
        "table:Сведения"}},
      {{motArea, motProject}, {area, "project:" + ProjectName()}},
      {{motRefBook}, {"book:Виды"}},
      {{motRefBook, motField}, {"book:Виды", "dbfield:CODE", "dbfield:NAME"}},
  };
  // The filter bits are printed so that a failing case can be identified.
  for (const TCase& c : cases)
    EXPECT_EQ(Walk(c.Filter), c.Expected) << "filter bits " << c.Filter.Bits();
}

TEST_F(MetaObjectsTest, CommandsSkipChildrenOrEndTheWalk) {
  const TKorvanMetaObjectTypes all = TKorvanMetaObjectTypes::All();
  // Skipping the area's children still offers its projects and the reference books.
  EXPECT_EQ(Walk(all, [](const std::string& aSeen, TVisitorCommand& aCommand) {
              // rfind at position 0 is a prefix test: only strings that begin with "area:" match.
              if (aSeen.rfind("area:", 0) == 0) aCommand = vcContinueSibling;
            }),
            (std::vector<std::string>{"area:" + AreaName(), "project:" + ProjectName(), "book:Виды", "dbfield:CODE",
                                      "dbfield:NAME"}));
  // Skipping a layer passes over its styles and tables, not over the next layer.
  std::vector<std::string> seen = Walk({motArea, motVectorMap, motLayer, motStyle},
                                       [](const std::string& aSeen, TVisitorCommand& aCommand) {
                                         // Both "layer:Участки" entries match, so each map's
                                         // Участки layer loses its styles. "layer:Здания" is still
                                         // offered as the next sibling.
                                         if (aSeen == "layer:Участки") aCommand = vcContinueSibling;
                                       });
  EXPECT_EQ(seen, (std::vector<std::string>{"area:" + AreaName(), "map:Карта", "layer:Участки", "layer:Здания",
                                            "map:Карта 2", "layer:Участки"}));
  // Breaking at the first style ends everything, the reference books included.
  seen = Walk(all, [](const std::string& aSeen, TVisitorCommand& aCommand) {
    // The first style matches, so "style:Участок" is the last entry recorded.
    if (aSeen.rfind("style:", 0) == 0) aCommand = vcBreak;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"area:" + AreaName(), "map:Карта", "layer:Участки", "style:Участок"}));
}

// The enumerator object keeps every object whose callback set anAccept, in walk order, and Visit
// returns the first of them. GetSingleAcceptedOrDef raises when more than one is accepted, filling
// the pattern with the arguments given. It returns the object when exactly one is accepted and
// null when none is. Accepted is rebuilt on each Visit.
TEST_F(MetaObjectsTest, AcceptedObjectsAndTheSingleOne) {
  TKorvanMetaObjectEnumerator enumerator{TRef<IKorvanDb>(Db)};
  auto acceptLayersNamed = [&](const std::string& aName) {
    // The member Visit takes no filter and still reaches the layers of both maps.
    return enumerator.Visit([&](IInterface* anObject, TKorvanMetaObjectType aType, TVisitorCommand&, bool& anAccept) {
      anAccept = aType == motLayer && dynamic_cast<IKorvanLayer*>(anObject)->Name() == aName;
    });
  };
  TRef<IInterface> first = acceptLayersNamed("Участки");
  ASSERT_EQ(enumerator.Accepted().size(), 2u);
  EXPECT_EQ(first, enumerator.Accepted()[0]);
  EXPECT_EQ(IdOf(KorvanCast<IKorvanLayer>(enumerator.Accepted()[0])), Parcels->Id());
  EXPECT_EQ(IdOf(KorvanCast<IKorvanLayer>(enumerator.Accepted()[1])), OtherParcels->Id());
  // The pattern "Слоёв \"%s\": %d" with {"Участки", 2} becomes "Слоёв \"Участки\": 2" in the
  // raised message.
  EXPECT_RAISES(enumerator.GetSingleAcceptedOrDef("Слоёв \"%s\": %d", {"Участки", 2}), "Слоёв \"Участки\": 2");

  // Each walk starts afresh.
  EXPECT_EQ(IdOf(KorvanCast<IKorvanLayer>(acceptLayersNamed("Здания"))), Buildings->Id());
  // Exactly one layer is accepted, so nothing is raised and the pattern is never used.
  EXPECT_EQ(IdOf(KorvanCast<IKorvanLayer>(enumerator.GetSingleAcceptedOrDef("%s", {"x"}))), Buildings->Id());
  // No layer is named "Дороги". Visit returns null and empties Accepted, so the "Здания" layer
  // from the previous walk does not linger.
  EXPECT_FALSE(acceptLayersNamed("Дороги"));
  EXPECT_TRUE(enumerator.Accepted().empty());
  EXPECT_FALSE(enumerator.GetSingleAcceptedOrDef("%s", {"x"}));
  EXPECT_FALSE(enumerator.GetFirstAcceptedOrDef());
}

// Both a semantic field info and a reference-book database field map to motField. A null pointer
// and the database itself map to motUnknown. CheckKorvanActive raises with the quoted message for
// a null application and returns normally for the host's application.
TEST_F(MetaObjectsTest, ObjectTypes) {
  // Item(0) is the reference book made in SetUp, the only one the full walk offers.
  TRef<IKorvanDbField> dbField = Db->RefBooks()->Item(0)->Content()->Fields()->Item(0);
  const std::vector<std::pair<TRef<IInterface>, TKorvanMetaObjectType>> cases = {
      {nullptr, motUnknown},
      {Db->GetArea(Host.AreaId), motArea},
      {Project(), motProject},
      {Raster, motRasterMap},
      {Db->GetMap(Host.MapId), motVectorMap},
      {Parcels, motLayer},
      {Parcel, motStyle},
      {Info, motSemTable},
      {Db->RefBooks()->Item(0), motRefBook},
      {Info->Fields()->Item(0), motField},
      {dbField, motField},
      {TRef<IKorvanDb>(Db), motUnknown},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(TKorvanMetaObjectEnumerator::GetObjectType(cases[i].first.Get()), cases[i].second) << "case " << i;
  EXPECT_RAISES(TKorvanMetaObjectEnumerator::CheckKorvanActive(nullptr),
                "Ошибка доступа TKorvanMetaObjectEnumerator, не установлена связь с Корваном");
  TKorvanMetaObjectEnumerator::CheckKorvanActive(Host.App.Get());
}

// By name, a match ignores case: "КАРТА" finds "Карта". A backslash path names map, layer, style
// or table, and field in turn. Parts beyond those needed are ignored, and a path with too few
// parts finds nothing. Global(id) finds by id, while a bare local id is taken as a name. A layer
// found by id is returned even when it lies outside the given project.
TEST_F(MetaObjectsTest, LookupsByNamePathAndId) {
  struct TCase {
    const char* What;
    std::function<std::string()> Find;
    std::string Expected;
  };
  TKorvanAPIHelper& h = *Helper;
  // Field paths match a name or caption. "AREA SQ" finds AREA and "Стоимость" finds PRICE. The
  // upper-case Cyrillic caption "СТОИМОСТЬ" finds nothing by path, while FindFieldInfo on the
  // table itself finds PRICE for it.
  const std::vector<TCase> cases = {
      {"map by name, other case", [&] { return IdOf(FindVectorMap(h, "КАРТА")); }, Host.MapId},
      {"raster map by name", [&] { return IdOf(FindVectorMap(h, "Снимок")); }, "nil"},
      {"map by global id", [&] { return IdOf(FindVectorMap(h, Global(Host.MapId))); }, Host.MapId},
      {"raster map by global id", [&] { return IdOf(FindVectorMap(h, Global(Raster->Id()))); }, "nil"},
      {"layer alone", [&] { return IdOf(FindLayer(h, "Здания")); }, Buildings->Id()},
      {"map\\layer", [&] { return IdOf(FindLayer(h, "Карта 2\\участки")); }, OtherParcels->Id()},
      {"map\\layer\\extra", [&] { return IdOf(FindLayer(h, "Карта\\Участки\\Участок")); }, Parcels->Id()},
      {"layer of another map", [&] { return IdOf(FindLayer(h, "Карта 2\\Здания")); }, "nil"},
      {"layer by global id", [&] { return IdOf(FindLayer(h, Global(Buildings->Id()))); }, Buildings->Id()},
      {"layer by local id is a name", [&] { return IdOf(FindLayer(h, Buildings->Id())); }, "nil"},
      {"project: layer alone", [&] { return IdOf(FindLayer(h, *Project(), "Участки")); }, Parcels->Id()},
      {"project: map\\layer", [&] { return IdOf(FindLayer(h, *Project(), "Карта\\Участки")); }, Parcels->Id()},
      {"project: map outside", [&] { return IdOf(FindLayer(h, *Project(), "Карта 2\\Участки")); }, "nil"},
      {"project: id inside", [&] { return IdOf(FindLayer(h, *Project(), Global(Parcels->Id()))); }, Parcels->Id()},
      // by id the project is not consulted
      {"project: id outside", [&] { return IdOf(FindLayer(h, *Project(), Global(OtherParcels->Id()))); },
       OtherParcels->Id()},
      {"style path", [&] { return IdOf(FindStyle(h, "Карта\\Участки\\ПОДПИСЬ")); }, Label->Id()},
      {"style path, other map", [&] { return IdOf(FindStyle(h, "Карта 2\\Участки\\Участок")); }, OtherParcel->Id()},
      {"style path of two parts", [&] { return IdOf(FindStyle(h, "Участки\\Участок")); }, "nil"},
      {"style by global id", [&] { return IdOf(FindStyle(h, Global(Label->Id()))); }, Label->Id()},
      {"table path", [&] { return IdOf(FindSemTable(h, "Карта 2\\Участки\\сведения")); }, OtherInfo->Id()},
      {"table path of two parts", [&] { return IdOf(FindSemTable(h, "Участки\\Сведения")); }, "nil"},
      {"table by global id", [&] { return IdOf(FindSemTable(h, Global(Info->Id()))); }, Info->Id()},
      {"field by name", [&] { return NameOf(FindFieldInfo(h, "Карта\\Участки\\Сведения\\kn")); }, "KN"},
      {"field by caption, Latin case", [&] { return NameOf(FindFieldInfo(h, "Карта\\Участки\\Сведения\\AREA SQ")); },
       "AREA"},
      {"field by caption, Cyrillic case",
       [&] { return NameOf(FindFieldInfo(h, "Карта\\Участки\\Сведения\\СТОИМОСТЬ")); }, "nil"},
      {"field by caption", [&] { return NameOf(FindFieldInfo(h, "Карта\\Участки\\Сведения\\Стоимость\\x")); },
       "PRICE"},
      {"field path of three parts", [&] { return NameOf(FindFieldInfo(h, "Карта\\Участки\\Сведения")); }, "nil"},
  };
  // Each case prints its label when the found id or name differs.
  for (const TCase& c : cases)
    EXPECT_EQ(c.Find(), c.Expected) << c.What;
}

// The unqualified "участки" matches one layer in each map and raises. The message repeats the text
// exactly as it was given.
TEST_F(MetaObjectsTest, SeveralMatchesRaise) {
  EXPECT_RAISES(FindLayer(*Helper, "участки"), "Найдено более одного слоя с именем \"участки\"");
  // The twin map repeats "Карта 2" and its layer, style, table and field, so every path through
  // "Карта 2" now matches two objects. Each message names the kind and the full path.
  TRef<IKorvanMap> twin = Db->GetArea(Host.AreaId)->Maps()->Add();
  twin->SetName("Карта 2");
  twin->Save();
  TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(twin)->Layers()->Add();
  layer->SetName("Участки");
  layer->Save();
  AddStyle(*layer, "Участок");
  AddTable(*layer, "Сведения", {{"KN", "Номер"}});
  EXPECT_RAISES(FindVectorMap(*Helper, "Карта 2"), "Найдено более одной карты с именем \"Карта 2\"");
  EXPECT_RAISES(FindLayer(*Helper, "Карта 2\\Участки"), "Найдено более одного слоя с именем \"Карта 2\\Участки\"");
  EXPECT_RAISES(FindStyle(*Helper, "Карта 2\\Участки\\Участок"),
                "Найдено более одного стиля с именем \"Карта 2\\Участки\\Участок\"");
  EXPECT_RAISES(FindSemTable(*Helper, "Карта 2\\Участки\\Сведения"),
                "Найдено более одной таблицы с именем \"Карта 2\\Участки\\Сведения\"");
  EXPECT_RAISES(FindFieldInfo(*Helper, "Карта 2\\Участки\\Сведения\\KN"),
                "Найдено более одного поля с именем \"Карта 2\\Участки\\Сведения\\KN\"");
}

// A lookup inside one object sees only that object's children. Label belongs to Parcels, so
// Buildings yields "nil" both by name and by global id.
TEST_F(MetaObjectsTest, LookupsInsideOneObject) {
  TKorvanAPIHelper& h = *Helper;
  EXPECT_EQ(IdOf(FindStyle(h, *Parcels, "подпись")), Label->Id());
  EXPECT_EQ(IdOf(FindStyle(h, *Parcels, Global(Label->Id()))), Label->Id());
  EXPECT_EQ(IdOf(FindStyle(h, *Buildings, Global(Label->Id()))), "nil");
  EXPECT_EQ(IdOf(FindStyle(h, *Buildings, "Подпись")), "nil");

  // With the last argument false, only the table's name is compared. With true, its database table
  // name also finds it.
  EXPECT_EQ(IdOf(FindSemTable(*Parcels, "СВЕДЕНИЯ", false)), Info->Id());
  EXPECT_EQ(IdOf(FindSemTable(*Parcels, Info->DbTableName(), false)), "nil");
  EXPECT_EQ(IdOf(FindSemTable(*Parcels, Info->DbTableName(), true)), Info->Id());

  // The name and the caption both match ignoring case, here "price" and "СТОИМОСТЬ", and "Номер"
  // is neither.
  EXPECT_EQ(NameOf(FindFieldInfo(*Info, "price")), "PRICE");
  EXPECT_EQ(NameOf(FindFieldInfo(*Info, "СТОИМОСТЬ")), "PRICE");
  EXPECT_EQ(NameOf(FindFieldInfo(*Info, "Номер")), "nil");
  // Field by field, the name before the caption: a first field captioned as a later one is named wins.
  TRef<IKorvanSemTable> pairs = AddTable(*Buildings, "Пары", {{"CODE", "Номер"}, {"НОМЕР", "Код"}});
  EXPECT_EQ(NameOf(FindFieldInfo(*pairs, "номер")), "CODE");

  // TryGet* accept a local or global id and return null when it belongs to another kind: a raster
  // map, a style looked up as a layer, or a layer looked up as a table.
  EXPECT_EQ(IdOf(TryGetVectorMap(h, Raster->Id())), "nil");
  EXPECT_EQ(IdOf(TryGetVectorMap(h, Host.MapId)), Host.MapId);
  EXPECT_EQ(IdOf(TryGetLayer(h, Global(Parcel->Id()))), "nil");
  EXPECT_EQ(IdOf(TryGetStyle(h, Parcel->Id())), Parcel->Id());
  EXPECT_EQ(IdOf(TryGetSemTable(h, Global(OtherInfo->Id()))), OtherInfo->Id());
  EXPECT_EQ(IdOf(TryGetSemTable(h, Global(Parcels->Id()))), "nil");
}

TEST_F(MetaObjectsTest, LayerFromSemTable) {
  // The owning layer is found from the table's id or from the table itself. A layer's own id finds
  // nothing.
  EXPECT_EQ(IdOf(LayerFromSemTable(*Helper, OtherInfo->Id())), OtherParcels->Id());
  EXPECT_EQ(IdOf(LayerFromSemTable(*Helper, *Info)), Parcels->Id());
  EXPECT_EQ(IdOf(LayerFromSemTable(*Helper, Parcels->Id())), "nil");
  // Ids are compared exactly; the host writes them in upper case. New tables until one's id has a letter.
  TRef<IKorvanSemTable> lettered;
  // Tables are added until one gets an id containing a letter A–F, so that lowercasing it changes
  // the id. The loop stops after 16 tables, and the assertion below checks that a change happened.
  for (int i = 0; i < 16 && (!lettered || lettered->Id().find_first_of("ABCDEF") == std::string::npos); ++i)
    lettered = AddTable(*Buildings, "Таблица " + std::to_string(i), {{"X", "X"}});
  std::string lower = lettered->Id();
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, lettered->Id());
  EXPECT_EQ(IdOf(LayerFromSemTable(*Helper, lettered->Id())), Buildings->Id());
  // The lowercase form of an existing id finds nothing, because ids are compared exactly.
  EXPECT_EQ(IdOf(LayerFromSemTable(*Helper, lower)), "nil");
}

TEST_F(MetaObjectsTest, LinkAndDatabaseChecks) {
  // An unlinked helper raises the link error from Find*, while TryGetLayer only returns null.
  TKorvanAPIHelper unlinked;
  EXPECT_RAISES(FindLayer(unlinked, "Участки"), "не установлена связь с Корваном");
  EXPECT_FALSE(TryGetLayer(unlinked, Parcels->Id()));

  // With no active database, Find*, LayerFromSemTable and TryGetVectorMap raise "закрыта база
  // данных", while TryGetLayer and TryGetStyle return null.
  Host.App->SetActiveDb(nullptr);
  EXPECT_RAISES(FindVectorMap(*Helper, "Карта"), "закрыта база данных");
  EXPECT_RAISES(FindFieldInfo(*Helper, "Карта\\Участки\\Сведения\\KN"), "закрыта база данных");
  EXPECT_RAISES(LayerFromSemTable(*Helper, Info->Id()), "закрыта база данных");
  EXPECT_RAISES(TryGetVectorMap(*Helper, Host.MapId), "закрыта база данных");
  EXPECT_FALSE(TryGetLayer(*Helper, Parcels->Id()));
  EXPECT_FALSE(TryGetStyle(*Helper, Parcel->Id()));
}

} // namespace
