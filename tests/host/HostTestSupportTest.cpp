/*
 * Tests the test support: the builder's single project view and map, and MakeSpyApplication, which
 * wraps the host application so a THostSpyLog counts collections taken, commits, flushes and set
 * values and can inject failures. SetUp builds a layer "Зоны" with a semantic table stored in
 * Zones that has a string field Description.
 */
#include "tests/host/HostFixture.h"

namespace {

class HostTestSupport : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    Layer = AddLayer("Зоны");
    Style = AddStyle(*Layer, "Зона");
    AddSemTable(*Layer, "Данные зоны", "Zones", 0, {{"Description", kftString}});
    Log = MakeRef<THostSpyLog>();
    App = MakeSpyApplication(Host.App, Log);
  }
  TRef<IKorvanLayer> Layer;
  TRef<IKorvanStyle> Style;
  TRef<THostSpyLog> Log;
  TRef<IKorvanApplication> App;
};

TEST_F(HostTestSupport, BuilderMakesOneProjectViewWithOneMap) {
  ASSERT_TRUE(Host.App->ActiveDb());
  ASSERT_TRUE(Host.App->ActiveProjectView());
  TRef<IKorvanMapViews> views = Host.App->ActiveProjectView()->MapViews();
  ASSERT_EQ(views->Count(), 1);
  EXPECT_EQ(views->Item(0)->Map()->Id(), Host.MapId);
  EXPECT_EQ(views->Item(0)->Map()->MapKind(), kmkVector);
}

// CollectionsTaken is 2 because both MapObjects calls through the spy count, the discarded one
// included; Db->MapObjects below goes to the host directly and is not counted.
TEST_F(HostTestSupport, SpiesCountCollectionsCommitsFlushesAndValues) {
  TRef<IKorvanDb> db = App->ActiveDb();
  TRef<IKorvanMapObjects> objects = db->MapObjects();
  TRef<IKorvanMapObject> object = objects->AddObject(Layer->Id());
  object->SemData()->SetValue("Данные зоны", "Description", TVariant("a"), 0);
  objects->Commit();
  db->Flush();
  db->MapObjects();
  EXPECT_EQ(Log->CollectionsTaken, 2);
  EXPECT_EQ(Log->Commits, 1);
  EXPECT_EQ(Log->Flushes, 1);
  EXPECT_EQ(Log->SetValues, 1);
  // What passes through the spies reaches the host.
  EXPECT_TRUE(Db->MapObjects()->ObjectExists(object->Id()));
  EXPECT_EQ(Query("SELECT Description FROM Zones"), "a");
}

TEST_F(HostTestSupport, InjectedFailuresRaiseBeforeTheHostSeesTheCall) {
  // FailCommit gets the commit's number, so the first commit passes and the second fails.
  Log->FailCommit = [](int aCommit) { return aCommit == 2; };
  Log->FailSetValue = [](const std::string&, const std::string& aField) { return aField == "Description"; };
  Log->FailureMessage = "Сбой записи";
  TRef<IKorvanMapObjects> objects = App->ActiveDb()->MapObjects();
  TRef<IKorvanMapObject> object = objects->AddObject(Layer->Id());
  // The SetValue fails before the host sees it, so Zones ends with no Description value.
  EXPECT_HOST_ERROR(object->SemData()->SetValue("Данные зоны", "Description", TVariant("a"), 0), "Сбой записи");
  objects->Commit();
  TRef<IKorvanMapObject> second = objects->AddObject(Layer->Id());
  // The failed commit leaves the second object unwritten while the first object's earlier commit
  // stays.
  EXPECT_HOST_ERROR(objects->Commit(), "Сбой записи");
  EXPECT_FALSE(Db->MapObjects()->ObjectExists(second->Id()));
  EXPECT_TRUE(Db->MapObjects()->ObjectExists(object->Id()));
  EXPECT_EQ(Query("SELECT COUNT(Description) FROM Zones"), "0");
  // The abort status raises the silent abort.
  Log->FailureStatus = KorvanStatusAbort;
  Log->FailCommit = [](int) { return true; };
  EXPECT_THROW(objects->Commit(), EAbort);
  // Failed calls are counted too: three commits were attempted, and the one SetValue that failed.
  EXPECT_EQ(Log->Commits, 3);
  EXPECT_EQ(Log->SetValues, 1);
}

TEST_F(HostTestSupport, NoDatabaseStaysNone) {
  auto app = MakeSpyApplication(MakeRef<THostApplication>(nullptr, ""), Log);
  EXPECT_FALSE(app->ActiveDb());
  EXPECT_FALSE(app->ActiveProjectView());
}

} // namespace
