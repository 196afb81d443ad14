/*
 * Tests TKorvanAPIHelper, a facade over the host application, against a host built by
 * BuildTestHost in a SQLite file of its own for each test. The fixture adds a layer with two
 * styles and three objects, commits them and then links the helper to Host.App. Tests call the
 * helper and read back what the host recorded: the shown view rectangles, the selection and the
 * redrawn areas. Covered are global and local id conversion with id-space registration, version
 * checks, the active project, map and layer, selection and navigation, object creation, the
 * logged-on user's rights and area visibility. A default-constructed helper, linked to no host, is
 * checked to refuse or quietly skip each call.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostApplication.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/TextCase.h"
#include "tests/support/HostTestSupport.h"

namespace {

// A GUID text that no id space of the built database has until a test registers it.
const std::string UnknownSpace = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";

// A host with one layer, two styles and three objects: a rectangle (0, 0)-(10, 5) of the first
// style with a shape (-5, 1)-(1, 3) of the second, a rectangle (20, -3)-(22, 2), and an object whose
// only shape has no vertices.
class KorvanAPIHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The file is named after the test, so each test starts from a database of its own.
    FFile = (std::filesystem::path(QEL_TEST_BINARY_DIR) / ("api-helper-" + name + ".db")).string();
    // Files left by an earlier run are removed before the host is built.
    RemoveFiles();
    Host = BuildTestHost(FFile);
    TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId));
    TRef<IKorvanLayer> layer = map->Layers()->Add();
    layer->SetName("Участки");
    layer->Save();
    for (const char* name : {"Участок", "Подпись"}) {
      TRef<IKorvanStyle> style = layer->Styles()->Add();
      style->SetName(name);
      style->Save();
      StyleIds.push_back(style->Id());
    }
    TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
    TRef<IKorvanMapObject> first = objects->AddObject(layer->Id());
    AddRect(*first, StyleIds[0], 0, 0, 10, 5);
    AddRect(*first, StyleIds[1], -5, 1, 1, 3);
    TRef<IKorvanMapObject> second = objects->AddObject(layer->Id());
    AddRect(*second, StyleIds[0], 20, -3, 22, 2);
    TRef<IKorvanMapObject> empty = objects->AddObject(layer->Id());
    // This shape has no contour parts, so the third object has no bounds to navigate to or redraw.
    empty->Shapes()->Add(-1, StyleIds[0]);
    Ids = {first->Id(), second->Id(), empty->Id()};
    // Committed before the helper is made, so the objects exist for every lookup.
    objects->Commit();
    Helper = std::make_unique<TKorvanAPIHelper>(Host.App);
  }
  void TearDown() override {
    Helper.reset();
    // The host is released before its files are removed.
    Host = {};
    RemoveFiles();
  }
  void RemoveFiles() {
    // Covers the database file and its SQLite side files; std::remove on a missing file only
    // returns an error code.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((FFile + suffix).c_str());
  }
  static void AddRect(IKorvanMapObject& anObject, const std::string& aStyleId, double x1, double y1, double x2,
                      double y2) {
    TRef<IKorvanContourPart> part = anObject.Shapes()->Add(-1, aStyleId)->Contour()->AddPart(-1);
    part->AddVertex(-1, x1, y1, 0);
    part->AddVertex(-1, x2, y1, 0);
    part->AddVertex(-1, x2, y2, 0);
    part->AddVertex(-1, x1, y2, 0);
    // Four corners in order, then closed, give the rectangle (x1, y1)-(x2, y2).
    part->SetClosed(KorvanTrue);
  }
  // Every rectangle the host view was asked to show, one for each navigation.
  const std::vector<THostMapWindowView::TRect>& Shown() {
    return Host.App->HostMainWindow().HostView().ShownRects();
  }
  bool SpaceRegistered(const std::string& aGuid) { return Helper->IdSpaceIsRegistered(aGuid); }
  std::vector<std::string> Selected() { return Helper->GetSelectObjectIds(); }

  TTestHost Host;
  std::vector<std::string> StyleIds;
  std::vector<std::string> Ids;
  std::unique_ptr<TKorvanAPIHelper> Helper;

private:
  std::string FFile;
};

// Compares corners within 1e-12. aMode defaults to 0, the mode the no-scale navigations below
// record.
void ExpectRect(const THostMapWindowView::TRect& aRect, double x1, double y1, double x2, double y2,
                int32_t aMode = 0) {
  EXPECT_NEAR(aRect.X1, x1, 1e-12);
  EXPECT_NEAR(aRect.Y1, y1, 1e-12);
  EXPECT_NEAR(aRect.X2, x2, 1e-12);
  EXPECT_NEAR(aRect.Y2, y2, 1e-12);
  EXPECT_EQ(aRect.Mode, aMode);
}

TEST(KorvanAPIHelper, RecognisesGlobalIdsWithOrWithoutBracesAndHyphens) {
  TKorvanAPIHelper helper;
  const struct {
    const char* Text;
    bool Global;
  } cases[] = {
      {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}15", true},
      {"{0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9}15", true},
      {"(0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9)15", true},
      {"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F915", true},
      {"0A1B2C3D4E5F40618293A4B5C6D7E8F915", true},
      {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9)15", true},
      {"0A1B2C3D-4E5F4061-8293A4B5C6D7E8F9}15", true},
      {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}12345678901234567890", true}, // any number of digits
      {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}", false},
      {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}15a", false},
      {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}-15", false},
      {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8G9}15", false},
      {"{{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}15", false},
      {"00010000002A", false},
      {"Участки", false},
      {"", false},
  };
  // Accepted are 32 hex digits in either case, with braces or parentheses (even unmatched) and
  // hyphens, some or none, then at least one decimal digit. Refused are texts with no digits, a
  // letter or a sign after the GUID, a non-hex digit or a doubled brace, as well as a local id, a
  // name and the empty text.
  for (const auto& c : cases)
    EXPECT_EQ(helper.IsGlobalId(c.Text), c.Global) << c.Text;
}

TEST(KorvanAPIHelper, UnlinkedFacadeAnswersItsTestsAndRefusesTheRest) {
  TKorvanAPIHelper helper;
  EXPECT_FALSE(helper.IsActive());
  EXPECT_FALSE(helper.DbIsActive());
  EXPECT_FALSE(helper.ProjectIsActive());
  const std::string notLinked = "Ошибка доступа TKorvanAPIHelper, не установлена связь с Корваном";
  // Each of these needs a linked host and throws the same link error.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { helper.Db(); }, [&] { helper.VersionIsAtLeast("5.0"); }, [&] { helper.ToLocalId("x"); },
           [&] { helper.ToGlobalId("00010000002A"); }, [&] { helper.HasSelectedObjects(); },
           [&] { helper.TryNavigateToPoint({1, 2}, monmNoScale); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), notLinked);
    }
  }
  try {
    // CheckProjectActive throws the message it is given.
    helper.CheckProjectActive("Откройте проект");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Откройте проект");
  }
}

TEST_F(KorvanAPIHelperTest, ActiveObjectsComeFromTheHostEveryTime) {
  // The helper asks the host every time, so the later changes to Host.App show at once.
  EXPECT_TRUE(Helper->IsActive());
  EXPECT_TRUE(Helper->DbIsActive());
  EXPECT_TRUE(Helper->ProjectIsActive());
  ASSERT_TRUE(Helper->ActiveProject());
  EXPECT_EQ(Helper->ActiveProject()->Id(), Host.ProjectId);
  EXPECT_EQ(Helper->ActiveArea()->Id(), Host.AreaId);
  TRef<IKorvanMapObjects> given = Host.Db->MapObjects();
  // A given map-objects list comes back as it is, with its undo flag untouched. Only a new list
  // takes its flag from the second argument.
  EXPECT_EQ(Helper->EnsureMapObjects(given, true).Get(), given.Get());
  EXPECT_EQ(given->UndoFlag(), KorvanFalse);
  TRef<IKorvanMapObjects> made = Helper->EnsureMapObjects(nullptr, true);
  EXPECT_TRUE(made->ObjectExists(Ids[0]));
  EXPECT_EQ(made->UndoFlag(), KorvanTrue);
  EXPECT_EQ(Helper->EnsureMapObjects(nullptr, false)->UndoFlag(), KorvanFalse);

  // Without a project there is no active project or area, though the database is still open.
  Host.App->SetActiveProject("");
  EXPECT_FALSE(Helper->ProjectIsActive());
  EXPECT_FALSE(Helper->ActiveProject());
  EXPECT_FALSE(Helper->ActiveArea());
  // With the database closed, the id conversions and space lookups below throw the closed-database
  // error.
  Host.App->SetActiveDb(nullptr);
  EXPECT_FALSE(Helper->DbIsActive());
  EXPECT_FALSE(Helper->Db());
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { Helper->ToLocalId(Ids[0]); }, [&] { Helper->ToGlobalId(Ids[0]); },
           [&] { Helper->SafeToLocalId(Ids[0], false); }, [&] { Helper->IdSpaceIsRegistered(UnknownSpace); },
           [&] { Helper->TryGlobalIdToLocalId(UnknownSpace + "1"); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Ошибка доступа, закрыта база данных");
    }
  }
  std::string local = "x";
  // The Boolean form does not throw: it answers false and empties the output.
  EXPECT_FALSE(Helper->TryGlobalIdToLocalId(UnknownSpace + "1", local));
  EXPECT_EQ(local, "");
  // A local id needs no database to pass the lookup.
  EXPECT_EQ(Helper->TryGlobalIdToLocalId(Ids[0]), Ids[0]);
}

TEST_F(KorvanAPIHelperTest, FindsTheLayerAndNameOfAStyle) {
  const std::string layerId = Host.Db->GetStyle(StyleIds[1])->LayerId();
  EXPECT_FALSE(layerId.empty());
  EXPECT_EQ(Helper->GetLayerIdFromStyleId(StyleIds[1]), layerId);
  EXPECT_EQ(Helper->GetStyleName(StyleIds[1]), "Подпись");
  // An object id or an unknown id is no style and gives empty texts.
  EXPECT_EQ(Helper->GetLayerIdFromStyleId(Ids[0]), "");
  EXPECT_EQ(Helper->GetStyleName("00FF00000001"), "");
  // A style the map holds itself has no layer.
  TRef<IKorvanStyle> mapStyle = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId))->Styles()->Add();
  mapStyle->SetName("Рамка");
  mapStyle->Save();
  EXPECT_EQ(Helper->GetLayerIdFromStyleId(mapStyle->Id()), "");
  EXPECT_EQ(Helper->GetStyleName(mapStyle->Id()), "Рамка");
}

TEST_F(KorvanAPIHelperTest, ComparesTheHostVersion) {
  const struct {
    const char* Host;
    const char* Required;
    bool AtLeast;
  } cases[] = {{"5.0.0.0", "5.0", true}, {"4.9.12", "5.0", false}, {"5.1", "5.0.3", true}, {"10.0", "9.9", true}};
  for (const auto& c : cases) {
    Host.App->SetVersion(c.Host);
    EXPECT_EQ(Helper->VersionIsAtLeast(c.Required), c.AtLeast) << c.Host << " " << c.Required;
  }
  // An empty required version fails an assertion.
  EXPECT_THROW(Helper->VersionIsAtLeast(""), EAssertionFailed);
  Host.App->SetVersion("4.2");
  try {
    // Without a message the error quotes the required version; a given message replaces it.
    Helper->CheckVerison("5.0");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Для работы требуется версия Корвана \"5.0\" или выше");
  }
  try {
    Helper->CheckVerison("5.0", "Старый Корван");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Старый Корван");
  }
  EXPECT_NO_THROW(Helper->CheckVerison("4.1"));
}

TEST_F(KorvanAPIHelperTest, ConvertsIdsBothWays) {
  // A global id is the 38-character braced GUID of the database's id space followed by digits.
  const std::string global = Helper->ToGlobalId(Ids[1]);
  ASSERT_TRUE(Helper->IsGlobalId(global)) << global;
  const std::string guid = global.substr(0, 38);
  EXPECT_EQ(Helper->ToLocalId(global), Ids[1]);
  // The conversion takes the first 38 characters for the space: other forms of the GUID, which
  // IsGlobalId accepts, name no space of the database.
  EXPECT_THROW(Helper->ToLocalId("(" + guid.substr(1, 36) + ")" + global.substr(38)), EKorvanHostError);
  // A local id passes through unchanged.
  EXPECT_EQ(Helper->ToLocalId(Ids[2]), Ids[2]);
  EXPECT_EQ(Helper->ToLocalIds({global, Ids[0]}), (std::vector<std::string>{Ids[1], Ids[0]}));
  EXPECT_EQ(Helper->ToGlobalIds({Ids[1]}), (std::vector<std::string>{global}));
  // The space is found whatever the case of its GUID.
  EXPECT_TRUE(Helper->IdSpaceIsRegistered(UpperCase(guid)));
  EXPECT_TRUE(Helper->IdSpaceIsRegistered(LowerCase(guid)));

  // The convertor gives the same results as the helper's own methods.
  TRef<IKorvanIDConvertor> convertor = Helper->CreateIDConvertor();
  EXPECT_EQ(convertor->ToGlobalID(Ids[1]), global);
  EXPECT_EQ(convertor->ToLocalID(global), Ids[1]);

  // Texts that are no global id are refused whether or not the space may be registered.
  for (const char* bad : {"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}", "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}x1",
                          "Участки"})
    for (bool registerSpace : {false, true}) EXPECT_THROW(Helper->ToLocalId(bad, registerSpace), EInvalidKorvanGlobalID) << bad;
  // A five-digit text is no local id and cannot be made global.
  EXPECT_THROW(Helper->ToGlobalId("12345"), Exception);
}

TEST_F(KorvanAPIHelperTest, TheEmptyIdIsNoObject) {
  // The empty id converts to itself and finds, selects and navigates to nothing, without throwing.
  EXPECT_EQ(Helper->ToLocalId(""), "");
  EXPECT_EQ(Helper->ToLocalId("", true), "");
  EXPECT_EQ(Helper->ToGlobalId(""), "");
  EXPECT_FALSE(Helper->TryGetObject(""));
  TRef<IKorvanMapObject> object;
  EXPECT_FALSE(Helper->TryGetObjectShape("", StyleIds[0], object));
  EXPECT_FALSE(Helper->TryNavigateToObject("", monmAlwaysScale));
}

TEST_F(KorvanAPIHelperTest, TheExplicitAndTheBooleanConversionsRegisterAnIdSpace) {
  const std::string global = UnknownSpace + "7";
  // The plain lookup in an unregistered space answers the empty string.
  EXPECT_EQ(Helper->TryGlobalIdToLocalId(global), "");
  // The safe form gives back what it cannot convert.
  for (const std::string& text : {global, std::string("Участки")})
    EXPECT_EQ(Helper->SafeToLocalId(text, false), text);
  // Without registering, the conversion throws a host error.
  EXPECT_THROW(Helper->ToLocalId(global, false), EKorvanHostError);
  std::string local = "x";
  EXPECT_FALSE(Helper->TryGlobalIdToLocalId("Участки", local));
  EXPECT_EQ(local, "");
  // None of the calls above registered the space.
  EXPECT_FALSE(SpaceRegistered(UnknownSpace));

  // The Boolean form converts as ToLocalId(aGlobalId, True) does.
  EXPECT_TRUE(Helper->TryGlobalIdToLocalId(global, local));
  EXPECT_TRUE(SpaceRegistered(UnknownSpace));
  // The local id has 12 characters, and its last 8 are the number 7 padded with zeros.
  ASSERT_EQ(local.size(), 12u);
  EXPECT_EQ(local.substr(4), "00000007");
  // Once registered, the space converts both ways, by either case of its GUID.
  EXPECT_EQ(Helper->ToGlobalId(local), global);
  EXPECT_EQ(Helper->ToLocalId(global, true), local);
  EXPECT_EQ(Helper->TryGlobalIdToLocalId(LowerCase(UnknownSpace) + "7"), local);
  EXPECT_EQ(Helper->SafeToLocalId(global, false), local);
}

TEST_F(KorvanAPIHelperTest, SelectsByLocalIdsAndAlwaysEndsTheUpdate) {
  THostSelection& selection = Host.App->HostSelection();
  // With true the selection is replaced, with false it is added to; global ids are converted
  // first.
  Helper->SelectObjects({Ids[0]}, true);
  Helper->SelectObjects({Helper->ToGlobalId(Ids[1])}, false);
  EXPECT_EQ(Selected(), (std::vector<std::string>{Ids[0], Ids[1]}));
  TStringList listed;
  listed.Add("stale");
  Helper->GetSelectObjectIds(listed); // the list is emptied first
  ASSERT_EQ(listed.Count(), 2);
  EXPECT_EQ(listed.Strings(0), Ids[0]);
  EXPECT_EQ(listed.Strings(1), Ids[1]);
  EXPECT_TRUE(Helper->HasSelectedObjects());
  // The first selected id is returned. Asking for exactly one throws the given message while two
  // are selected.
  EXPECT_EQ(Helper->GetSelectObjectId("Ничего не выбрано"), Ids[0]);
  try {
    Helper->GetSelectOneObjectId("Выберите один объект");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Выберите один объект");
  }

  // The selection is cleared and Ids[2] selected before "Участки" fails to convert. The selection
  // update is ended even so.
  EXPECT_THROW(Helper->SelectObjects({Ids[2], "Участки"}, true), EInvalidKorvanGlobalID);
  EXPECT_FALSE(selection.Updating());
  EXPECT_EQ(Selected(), (std::vector<std::string>{Ids[2]}));
  EXPECT_EQ(Helper->GetSelectOneObjectId("Выберите один объект"), Ids[2]);

  Helper->DeselectAll();
  EXPECT_FALSE(Helper->HasSelectedObjects());
  // With nothing selected, the single-id getter throws.
  EXPECT_THROW(Helper->GetSelectObjectId("Ничего не выбрано"), Exception);
}

TEST_F(KorvanAPIHelperTest, SelectingAnObjectMovesTheViewToItsBounds) {
  // The selection is handed the id as it is given: this host's selection refuses a global id, once the
  // view has moved.
  EXPECT_THROW(Helper->TrySelectObject(Helper->ToGlobalId(Ids[0]), monmAlwaysScale), EKorvanHostError);
  // The view moved to the object's bounds before the selection refused the id: the union of (0,
  // 0)-(10, 5) and (-5, 1)-(1, 3) is (-5, 0)-(10, 5).
  ASSERT_EQ(Shown().size(), 1u);
  ExpectRect(Shown()[0], -5, 0, 10, 5, knmAlwaysScale);
  EXPECT_TRUE(Selected().empty());
  ASSERT_TRUE(Helper->TrySelectObject(Ids[0], monmNone));
  EXPECT_EQ(Selected(), (std::vector<std::string>{Ids[0]}));
  // A whole object is selected with the shape index -1.
  EXPECT_EQ(Host.App->HostSelection().ShapeIndex(0), -1);

  // No navigation: selected where the view is.
  Helper->SelectObject(Ids[1], monmNone, 0);
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Selected(), (std::vector<std::string>{Ids[0], Ids[1]}));

  // An object without bounds cannot be navigated to: it is selected only without navigation.
  EXPECT_FALSE(Helper->TrySelectAloneObject(Ids[2], monmScaleIfNeed));
  EXPECT_FALSE(Helper->TrySelectObject(Ids[2], monmNoScale));
  EXPECT_EQ(Selected(), (std::vector<std::string>{Ids[0], Ids[1]}));
  // Asked to navigate, the non-Try form throws instead of answering false.
  EXPECT_THROW(Helper->SelectAloneObject(Ids[2], monmAlwaysScale), Exception);
  Helper->SelectAloneObject(Ids[2], monmNone);
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Selected(), (std::vector<std::string>{Ids[2]}));
  EXPECT_FALSE(Helper->TryNavigateToObject(Ids[2], monmNoScale));
  // Without navigation no bounds are needed, so the call succeeds.
  EXPECT_TRUE(Helper->TryNavigateToObject(Ids[2], monmNone));

  TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
  objects->DeleteObject(Ids[1]);
  objects->Commit();
  // A deleted object is neither selected nor shown, and the non-Try form names its id in the
  // error.
  EXPECT_FALSE(Helper->TrySelectObject(Ids[1], monmNoScale));
  try {
    Helper->SelectObject(Ids[1], monmNoScale);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка позиционирования объекта [" + Ids[1] + "]: объект удален.");
  }
  EXPECT_EQ(Selected(), (std::vector<std::string>{Ids[2]}));
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(KorvanAPIHelperTest, NavigatesToShapesAndPoints) {
  TRef<IKorvanMapObject> object;
  // The style may be given as a global id; Ids[0]'s shape of the second style has index 1.
  TRef<IKorvanShape> shape = Helper->TryGetObjectShape(Ids[0], Helper->ToGlobalId(StyleIds[1]), object);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->Index(), 1);
  EXPECT_EQ(object->Id(), Ids[0]);
  // Ids[1] has no shape of that style, yet the object is still handed back.
  EXPECT_FALSE(Helper->TryGetObjectShape(Ids[1], StyleIds[1], object));
  EXPECT_TRUE(object);

  // Navigating to a shape shows that shape's bounds, not the object's.
  EXPECT_TRUE(Helper->TryNavigateToObjectShape(Ids[0], 1, monmNoScale));
  ExpectRect(Shown().back(), -5, 1, 1, 3);
  // A style id picks the object's shape of that style.
  EXPECT_TRUE(Helper->TryNavigateToObjectShape(Ids[1], StyleIds[0], monmNoScale));
  ExpectRect(Shown().back(), 20, -3, 22, 2);
  EXPECT_TRUE(Helper->TryNavigateToObject(Ids[1], monmScaleIfNeed));
  ExpectRect(Shown().back(), 20, -3, 22, 2, knmScaleIfNeed);
  // Index 2 is past the two shapes and monmNone does not navigate. The third object's only shape
  // has no bounds.
  EXPECT_FALSE(Helper->TryNavigateToObjectShape(Ids[0], 2, monmNoScale));
  EXPECT_FALSE(Helper->TryNavigateToObjectShape(Ids[0], 0, monmNone));
  EXPECT_FALSE(Helper->TryNavigateToObjectShape(Ids[2], 0, monmNoScale));
  // A negative index is below the shape count, so the host is asked for it and refuses it.
  try {
    Helper->TryNavigateToObjectShape(Ids[0], -1, monmNoScale);
    ADD_FAILURE() << "no error for the shape index -1";
  } catch (const EKorvanHostError& e) {
    EXPECT_EQ(e.Message(), "Индекс -1 вне границ (0..1)");
  }

  Host.App->HostSelection().Clear();
  EXPECT_TRUE(Helper->TrySelectObjectShape(Ids[0], StyleIds[1], monmNone));
  EXPECT_EQ(Host.App->HostSelection().ShapeIndex(0), 1);
  EXPECT_FALSE(Helper->TrySelectObjectShape(Ids[1], StyleIds[1], monmNoScale));

  const size_t shown = Shown().size();
  // A point is shown as a square 0.1 either side of it: (10, 20) gives (9.9, 19.9)-(10.1, 20.1).
  EXPECT_TRUE(Helper->TryNavigateToPoint({10, 20}, monmAlwaysScale));
  ASSERT_EQ(Shown().size(), shown + 1);
  ExpectRect(Shown().back(), 9.9, 19.9, 10.1, 20.1, knmAlwaysScale);
  // A NaN coordinate or monmNone adds no rectangle.
  EXPECT_FALSE(Helper->TryNavigateToPoint({std::numeric_limits<double>::quiet_NaN(), 20}, monmNoScale));
  EXPECT_FALSE(Helper->TryNavigateToPoint({10, 20}, monmNone));
  EXPECT_EQ(Shown().size(), shown + 1);
  EXPECT_FALSE(Helper->TryGetObject("00FF00000001"));
}

TEST_F(KorvanAPIHelperTest, FiguresBoundsJoinTheFrames) {
  TRef<IKorvanStyle> style = Host.Db->GetStyle(StyleIds[0]);
  TRef<IKorvanSymbolPainter> painter = KorvanCast<IKorvanSymbolPainter>(style->Painters()->Add(kpkSymbol));
  TRef<IKorvanPicture> picture = painter->Picture();
  TDRect bounds{1, 2, 3, 4};
  // With no figures the call answers false and leaves the bounds as given.
  EXPECT_FALSE(TKorvanAPIHelper::TryGetFiguresBounds(*picture, bounds));
  EXPECT_EQ(bounds.X1, 1);
  EXPECT_EQ(bounds.Y2, 4);
  // Frames are x, y, width, height: (0, 0)-(10, 5) and (20, -3)-(22, -1), whose union is (0,
  // -3)-(22, 5).
  const double frames[][4] = {{0, 0, 10, 5}, {20, -3, 2, 2}};
  for (const auto& f : frames) {
    TRef<IKorvanFrameFigure> figure = KorvanCast<IKorvanFrameFigure>(picture->Figures()->Add(kfkEllipse));
    figure->SetX(f[0]);
    figure->SetY(f[1]);
    figure->SetWidth(f[2]);
    figure->SetHeight(f[3]);
  }
  ASSERT_TRUE(TKorvanAPIHelper::TryGetFiguresBounds(*picture, bounds));
  EXPECT_EQ(bounds.X1, 0);
  EXPECT_EQ(bounds.Y1, -3);
  EXPECT_EQ(bounds.X2, 22);
  EXPECT_EQ(bounds.Y2, 5);
}

TEST_F(KorvanAPIHelperTest, TryLookupPassesEveryTextThatIsNoGlobalId) {
  // Only a global id is converted; every other text, malformed ones included, comes back
  // unchanged.
  EXPECT_EQ(Helper->TryGlobalIdToLocalId(Helper->ToGlobalId(Ids[1])), Ids[1]);
  for (const std::string& text : {Ids[0], std::string(), std::string("Участки"), std::string("00010000002G"),
                                  std::string("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}x")})
    EXPECT_EQ(Helper->TryGlobalIdToLocalId(text), text);
}

TEST_F(KorvanAPIHelperTest, RedrawsTheMapWindowOverObjectBounds) {
  THostMainWindow& window = Host.App->HostMainWindow();
  Helper->InvalidateMapWindow();
  // One whole-window redraw is counted.
  EXPECT_EQ(window.WholeInvalidations(), 1);
  Helper->InvalidateRect(TDRect{1, 2, 3, 4});
  // An object is redrawn over its bounds, (-5, 0)-(10, 5) for the first.
  Helper->InvalidateMapObjectRect(Ids[0]);
  // Nothing to draw: an object without bounds, one that does not exist; the id goes to the host as
  // given, and the host has no object of a global id or a name.
  Helper->InvalidateMapObjectRect(Ids[2]);
  Helper->InvalidateMapObjectRect("00FF00000001");
  Helper->InvalidateMapObjectRect(Helper->ToGlobalId(Ids[0]));
  EXPECT_NO_THROW(Helper->InvalidateMapObjectRect("Участки"));
  const auto& rects = window.InvalidatedRects();
  // Only the explicit rectangle and the first object's bounds were recorded.
  ASSERT_EQ(rects.size(), 2u);
  ExpectRect(rects[0], 1, 2, 3, 4);
  ExpectRect(rects[1], -5, 0, 10, 5);

  // Without a host or a database there is nothing to redraw.
  Host.App->SetActiveDb(nullptr);
  // With the database closed the object cannot be read, so nothing is added.
  Helper->InvalidateMapObjectRect(Ids[0]);
  EXPECT_EQ(window.InvalidatedRects().size(), 2u);
  TKorvanAPIHelper unlinked;
  EXPECT_NO_THROW(unlinked.InvalidateMapWindow());
  EXPECT_NO_THROW(unlinked.InvalidateRect(TDRect{1, 2, 3, 4}));
  EXPECT_NO_THROW(unlinked.InvalidateMapObjectRect(Ids[0]));
  // The unlinked helper never reaches this host's window.
  EXPECT_EQ(window.WholeInvalidations(), 1);
}

TEST_F(KorvanAPIHelperTest, ActiveAndSelectedLayerAndMapComeFromTheProjectView) {
  const std::string layerId = Host.Db->GetStyle(StyleIds[0])->LayerId();
  // No layer is active or selected right after the host is built.
  EXPECT_FALSE(Helper->ActiveLayer());
  EXPECT_EQ(Helper->ActiveLayerId(), "");
  EXPECT_FALSE(Helper->SelectedLayer());
  // The first map of the project is active until another is chosen.
  ASSERT_TRUE(Helper->ActiveMap());
  EXPECT_EQ(Helper->ActiveMap()->Map()->Id(), Host.MapId);

  TRef<IKorvanLayer> other = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId))->Layers()->Add();
  other->SetName("Здания");
  other->Save();
  Host.App->SetActiveLayer(layerId);
  EXPECT_EQ(Helper->ActiveLayerId(), layerId);
  Host.App->SetSelectedLayer(other->Id());
  EXPECT_EQ(Helper->SelectedLayer()->Id(), other->Id());
  // A selected style wins over the selected layer.
  Host.App->SetSelectedStyle(StyleIds[1]);
  // The selected style's layer is returned instead of the selected layer.
  EXPECT_EQ(Helper->SelectedLayer()->Id(), layerId);
  // ... a selected style of the map too, which has no layer.
  TRef<IKorvanStyle> mapStyle = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId))->Styles()->Add();
  mapStyle->Save();
  Host.App->SetSelectedStyle(mapStyle->Id());
  EXPECT_FALSE(Helper->SelectedLayer());

  Host.App->SetActiveProject("");
  // Without a project every answer is empty.
  EXPECT_FALSE(Helper->ActiveLayer());
  EXPECT_FALSE(Helper->ActiveMap());
  EXPECT_FALSE(Helper->SelectedLayer());
  EXPECT_EQ(Helper->ActiveLayerId(), "");
}

TEST_F(KorvanAPIHelperTest, FindsAProjectOfAnAreaByName) {
  TRef<IKorvanArea> area = Host.Db->GetArea(Host.AreaId);
  TRef<IKorvanProject> second = area->Projects()->Add("");
  second->SetName("Съёмка");
  second->Save();
  // Names are matched whole and without regard to case.
  EXPECT_EQ(TKorvanAPIHelper::TryGetProject(*area, "ПРОЕКТ")->Id(), Host.ProjectId);
  EXPECT_EQ(TKorvanAPIHelper::TryGetProject(*area, "съёмка")->Id(), second->Id());
  EXPECT_FALSE(TKorvanAPIHelper::TryGetProject(*area, "Проект 2"));
}

TEST_F(KorvanAPIHelperTest, CreatesHostObjectsThroughTheApplication) {
  TRef<IKorvanContour> contour = Helper->CreateContour();
  TRef<IKorvanContourPart> part = contour->AddPart(-1);
  part->AddVertex(-1, 1, 2, 0);
  part->AddVertex(-1, 4, -1, 0);
  double x1, y1, x2, y2;
  // The bounds are the least and greatest coordinates of the vertices (1, 2) and (4, -1).
  contour->Bounds(x1, y1, x2, y2);
  EXPECT_EQ(x1, 1);
  EXPECT_EQ(y1, -1);
  EXPECT_EQ(x2, 4);
  EXPECT_EQ(y2, 2);
  // A given contour comes back as it is; nil gets a new one.
  EXPECT_EQ(Helper->EnsureContour(contour).Get(), contour.Get());
  EXPECT_NE(Helper->EnsureContour(nullptr).Get(), contour.Get());

  EXPECT_EQ(Helper->CreateStdPainter()->PainterKind(), kpkStandard);
  EXPECT_EQ(Helper->CreateTextPainter()->PainterKind(), kpkText);
  EXPECT_TRUE(Helper->CreateSymbolPainter()->Picture());
  EXPECT_TRUE(Helper->CreateContextCard());
  EXPECT_TRUE(Helper->CreateIDF());
  EXPECT_THROW(Host.App->CreateObject(2, TVariant::Null()), EKorvanHostError);
  // An unlinked helper cannot create host objects.
  EXPECT_THROW(TKorvanAPIHelper().CreateContour(), Exception);
}

// An application object that offers a type library and a map control besides the stand-in's interfaces.
class TFullApplication : public THostApplication, public ITypeLib, public IKorvanMapXControl {
public:
  using THostApplication::THostApplication;
};

TEST_F(KorvanAPIHelperTest, TypeLibraryAndMapControlAsTheApplicationOffersThem) {
  // The stand-in host offers neither.
  EXPECT_FALSE(Helper->TryGetKorvanLib());
  EXPECT_FALSE(Helper->TryGetMapX());
  try {
    Helper->GetKorvanLib();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка получения KorvanLib");
  }
  // Not linked, the Try forms answer nil rather than the link error.
  TKorvanAPIHelper unlinked;
  EXPECT_FALSE(unlinked.TryGetKorvanLib());
  EXPECT_FALSE(unlinked.TryGetMapX());
  EXPECT_THROW(unlinked.GetKorvanLib(), Exception);
  // An application object that has them hands them out.
  TRef<TFullApplication> full = MakeRef<TFullApplication>(Host.Db, Host.ProjectId);
  // The helper hands back the application object itself under each interface.
  TKorvanAPIHelper linked(full);
  EXPECT_EQ(linked.TryGetKorvanLib().Get(), static_cast<ITypeLib*>(full.Get()));
  EXPECT_EQ(linked.GetKorvanLib().Get(), static_cast<ITypeLib*>(full.Get()));
  EXPECT_EQ(linked.TryGetMapX().Get(), static_cast<IKorvanMapXControl*>(full.Get()));
}

TEST_F(KorvanAPIHelperTest, TheLoggedOnUserAndTheAdministrationRight) {
  // The user BuildTestHost logs on is "SYSTEM", who has the administration right.
  EXPECT_EQ(Helper->LogonUserId(), "000000000003");
  EXPECT_EQ(Helper->LogonUserName(), "SYSTEM");
  EXPECT_TRUE(Helper->HasAdminRight());

  TRef<IKorvanUser> user = Host.Db->Users()->Add(Host.Db->NewId());
  user->SetName("Орлова");
  user->Save();
  Host.Db->SetLogonUserId(user->Id());
  EXPECT_EQ(Helper->LogonUserName(), "Орлова");
  // A new user in no group has no right.
  EXPECT_FALSE(Helper->HasAdminRight());
  // A member of the system group administers the database.
  user->SetGroups(TVariant::ArrayOf({TVariant("000000000004", VT_BSTR)}));
  user->Save();
  EXPECT_TRUE(Helper->HasAdminRight());

  // An unlinked helper or a closed database gives no right.
  EXPECT_FALSE(TKorvanAPIHelper().HasAdminRight());
  Host.App->SetActiveDb(nullptr);
  EXPECT_FALSE(Helper->HasAdminRight());
}

TEST_F(KorvanAPIHelperTest, AUserSeesObjectsOfTheAreasAboveAndBelowTheirOwn) {
  // The test area holds the fixture's objects; below it lie "Север" with "Озёрный" below, and "Юг".
  TRef<IKorvanArea> top = Host.Db->GetArea(Host.AreaId);
  auto subArea = [&](IKorvanArea& anArea, const char* aName) {
    TRef<IKorvanArea> area = anArea.SubAreas()->Add();
    area->SetName(aName);
    area->Save();
    return area;
  };
  TRef<IKorvanArea> north = subArea(*top, "Север");
  TRef<IKorvanArea> lake = subArea(*north, "Озёрный");
  TRef<IKorvanArea> south = subArea(*top, "Юг");
  // The lake area sits two levels below the top area, which itself has no parent.
  EXPECT_EQ(lake->ParentArea()->ParentArea()->Id(), Host.AreaId);
  EXPECT_FALSE(top->ParentArea());
  ASSERT_EQ(top->SubAreas()->Count(), 2);
  EXPECT_EQ(top->SubAreas()->Item(1)->Name(), "Юг");

  // An object in a map of "Север".
  TRef<IKorvanMap> map = north->Maps()->Add();
  map->SetName("Карта севера");
  map->Save();
  TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(map)->Layers()->Add();
  layer->Save();
  TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
  const std::string northern = objects->AddObject(layer->Id())->Id();
  objects->Commit();

  TRef<IKorvanUser> user = Host.Db->Users()->Add(Host.Db->NewId());
  user->SetName("Орлова");
  user->Save();
  Host.Db->SetLogonUserId(user->Id());
  EXPECT_TRUE(Helper->CurrentUserCanViewMapObject(northern)); // no area: everything

  const struct {
    std::string UserArea;
    std::string Object;
    bool CanView;
  } cases[] = {
      {north->Id(), northern, true},       // the user's area
      {lake->Id(), northern, true},        // the user's area lies below the object's
      {Host.AreaId, northern, true},       // ... or above it
      {south->Id(), northern, false},      // a sibling
      {lake->Id(), Ids[0], true},          // an object of the top area
      {south->Id(), "00FF00000001", false} // no rights record: no object
  };
  // Each case sets the user's area and saves it before asking.
  for (const auto& c : cases) {
    user->SetAreaId(c.UserArea);
    user->Save();
    EXPECT_EQ(Helper->CurrentUserCanViewMapObject(c.Object), c.CanView) << c.UserArea << " " << c.Object;
  }
  // The id goes to the host as it is given: a global id is no local id of an object.
  EXPECT_THROW(Helper->CurrentUserCanViewMapObject(Helper->ToGlobalId(Ids[0])), EKorvanHostError);

  // An object whose area does not exist is seen by everybody; so is every object on a host before areas.
  Host.Db->Sql().Exec("UPDATE korvan_maps SET area_id = 12345 WHERE id = " + std::to_string(std::stoull(map->Id(), nullptr, 16)));
  EXPECT_TRUE(Helper->CurrentUserCanViewMapObject(northern));
  Host.App->SetVersion("4.9");
  EXPECT_TRUE(Helper->CurrentUserCanViewMapObject(northern));

  // A logged-on user that the database no longer lists sees nothing.
  Host.App->SetVersion("5.0");
  Host.Db->Sql().Exec("DELETE FROM korvan_users WHERE id = " +
                      std::to_string(std::stoull(user->Id(), nullptr, 16)));
  EXPECT_FALSE(Helper->CurrentUserCanViewMapObject(northern));
}

} // namespace
