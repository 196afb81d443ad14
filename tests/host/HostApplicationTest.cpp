/*
 * Tests THostApplication over the fixture's host: running with no database, the project view
 * listing its maps, version, folder and main window, refusals of unknown modes, flags, kinds and
 * ids, preferences that persist in the file, and the selection. Refused calls are checked with
 * EXPECT_HOST_ERROR against part of the Russian message.
 */
#include "tests/host/HostFixture.h"

#include "platform/host/HostApplication.h"

namespace {

using HostApplication = HostFixture;

// A bare application refuses a project with "no open database" until SetActiveDb; then an unknown
// id gives "does not exist" and the built project id opens a view.
TEST_F(HostApplication, DatabaseAndProjectViewMayBeNone) {
  auto app = MakeRef<THostApplication>(nullptr, "");
  EXPECT_FALSE(app->ActiveDb());
  EXPECT_FALSE(app->ActiveProjectView());
  EXPECT_HOST_ERROR(app->SetActiveProject(Host.ProjectId), "Нет открытой базы данных");
  app->SetActiveDb(Db);
  EXPECT_TRUE(app->ActiveDb());
  EXPECT_FALSE(app->ActiveProjectView());
  EXPECT_HOST_ERROR(app->SetActiveProject("000100FFFFFF"), "не существует");
  app->SetActiveProject(Host.ProjectId);
  ASSERT_TRUE(app->ActiveProjectView());
  EXPECT_EQ(app->ActiveProjectView()->Project()->Id(), Host.ProjectId);
}

// A second map is added to the area, appended to the project's map list and given right 1; the
// views follow the list's order, the built map "Карта" first.
TEST_F(HostApplication, ProjectViewShowsTheProjectsMapsInOrder) {
  TRef<IKorvanProjectView> view = Host.App->ActiveProjectView();
  TRef<IKorvanProject> project = view->Project();
  EXPECT_EQ(project->Name(), "Проект");
  EXPECT_EQ(project->Area()->Id(), Host.AreaId);
  TRef<IKorvanMap> second = project->Area()->Maps()->Add();
  second->SetName("Вторая");
  second->Save();
  project->MapList()->AddMap(second->Id());
  project->Save();
  SetMapRights(*Db, second->Id(), 1);

  TRef<IKorvanMapViews> views = view->MapViews();
  ASSERT_EQ(views->Count(), 2);
  EXPECT_EQ(views->Item(0)->Map()->Name(), "Карта");
  TRef<IKorvanMap> map = views->Item(1)->Map();
  EXPECT_EQ(map->Name(), "Вторая");
  EXPECT_TRUE(map->AccessControl()->HasRight(1));
  EXPECT_FALSE(map->AccessControl()->HasRight(16));
  EXPECT_TRUE(views->Item(0)->Map()->AccessControl()->HasRight(1 | 16));
  // With two views, index 2 is out of bounds.
  EXPECT_HOST_ERROR(views->Item(2), "вне границ");
  EXPECT_HOST_ERROR(SetMapRights(*Db, "000100FFFFFF", 0), "не существует");
}

TEST_F(HostApplication, VersionFolderAndMainWindow) {
  EXPECT_EQ(Host.App->Version(), "5.0.0.0");
  Host.App->SetHostFolder("/opt/korvan");
  // HostFolder comes back with a trailing separator: "/opt/korvan" becomes "/opt/korvan/", so
  // appending "GDAL" gives "/opt/korvan/GDAL".
  EXPECT_EQ(Host.App->HostFolder() + "GDAL", "/opt/korvan/GDAL");
  Host.App->MainWindow()->MapWindow()->View()->ShowRect(1, 2, 3, 4);
  // The host view records each ShowRect called through the interface, here one rectangle with X1 1
  // and Y2 4.
  const auto& shown = Host.App->HostMainWindow().HostView().ShownRects();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].X1, 1);
  EXPECT_EQ(shown[0].Y2, 4);
}

// Navigation mode 3 and flag 1 are refused, and the refused calls record no rectangles; ids of the
// wrong kind are refused too, a map id as a layer and an area id as a user.
TEST_F(HostApplication, MapWindowAndViewStateRefuseWhatTheyDoNotKnow) {
  TRef<IKorvanMapWindow> window = Host.App->MainWindow()->MapWindow();
  EXPECT_HOST_ERROR(window->View()->NavigateTo(0, 0, 1, 1, 3), "режим навигации");
  EXPECT_HOST_ERROR(window->InvalidateRect(0, 0, 1, 1, 1), "флаги");
  EXPECT_TRUE(Host.App->HostMainWindow().HostView().ShownRects().empty());
  EXPECT_TRUE(Host.App->HostMainWindow().InvalidatedRects().empty());
  EXPECT_HOST_ERROR(Host.App->CreateObject(kokPainter, TVariant::Null()), "нельзя создать");
  EXPECT_HOST_ERROR(Host.App->SetActiveLayer(Host.MapId), "не существует");
  EXPECT_HOST_ERROR(Host.App->SetSelectedStyle("000100FFFFFF"), "не существует");
  EXPECT_HOST_ERROR(Db->SetLogonUserId(Host.AreaId), "не существует");
  EXPECT_FALSE(Db->MapObjects()->ObjectRights("000100FFFFFF"));
}

TEST_F(HostApplication, PreferencesReturnTheDefaultUntilWritten) {
  TRef<IKorvanPreferences> prefs = Host.App->Preferences();
  // The default passed to ReadPreference comes back while nothing is stored under the key.
  EXPECT_EQ(prefs->ReadPreference(1, 0, "ImportKPT.NewMapName", TVariant("Новая карта")).AsString(), "Новая карта");
  prefs->WritePreference(1, 0, "ImportKPT.NewMapName", TVariant("Моя карта"));
  prefs->WritePreference(1, 0, "ImportKPT.ParcelsCheck", TVariant(int32_t{-1}));
  // The integer -1 is read back as the text "-1".
  EXPECT_EQ(prefs->ReadPreference(1, 0, "ImportKPT.ParcelsCheck", TVariant("1")).AsString(), "-1");
  // Another section or scope is another store.
  EXPECT_EQ(prefs->ReadPreference(2, 0, "ImportKPT.NewMapName", TVariant("x")).AsString(), "x");
  EXPECT_HOST_ERROR(prefs->WritePreference(1, 0, "", TVariant("x")), "нужен ключ");
  // After Reopen, a new application over the reopened database reads the written value from the
  // file.
  Reopen();
  auto app = MakeRef<THostApplication>(Db, "");
  EXPECT_EQ(app->Preferences()->ReadPreference(1, 0, "ImportKPT.NewMapName", TVariant()).AsString(), "Моя карта");
  // Without a database the preferences live in memory.
  auto bare = MakeRef<THostApplication>(nullptr, "");
  bare->Preferences()->WritePreference(1, 0, "k", TVariant(3.5));
  EXPECT_EQ(bare->Preferences()->ReadPreference(1, 0, "k", TVariant()).AsString(), "3.5");
}

TEST_F(HostApplication, Selection) {
  TRef<IKorvanSelection> selection = Host.App->Selection();
  selection->BeginUpdate();
  // The repeated id is counted once: three Add calls leave two items, and the second keeps its
  // shape index 2.
  selection->Add("000100000010", -1);
  selection->Add("000100000011", 2);
  selection->Add("000100000010", -1);
  selection->EndUpdate();
  EXPECT_EQ(selection->Count(), 2);
  EXPECT_EQ(selection->Item(1), "000100000011");
  EXPECT_EQ(Host.App->HostSelection().ShapeIndex(1), 2);
  selection->SelectOne("000100000012", 0);
  EXPECT_EQ(selection->Count(), 1);
  EXPECT_HOST_ERROR(selection->Add("bad", 0), "не является идентификатором объекта");
  EXPECT_HOST_ERROR(selection->EndUpdate(), "без BeginUpdate");
  selection->Clear();
  EXPECT_EQ(selection->Count(), 0);
}

} // namespace
