/*
 * Tests, over the host fixture's database, that users and groups are stored and read back after
 * Reopen. Ids that are duplicate, malformed, unknown or of the wrong kind are refused. An access
 * list takes only rows naming a known user or group of the matching kind, and keeps its stored
 * rows when a list is refused. Projects of an area keep their map lists. Transaction units nest,
 * and a rollback also undoes what the host learned in the unit of structures and layers.
 */
#include <gtest/gtest.h>

#include "tests/host/HostFixture.h"

namespace {

// One access list row as SetACL takes it: a four-element array of kind, id, aSet and aClear. The
// id is forced to VT_BSTR so it is passed as text. The last test reads aSet and aClear back at
// elements 2 and 3.
TVariant Row(int32_t aKind, const std::string& anId, int32_t aSet, int32_t aClear) {
  return TVariant::ArrayOf({TVariant(aKind), TVariant(anId, VT_BSTR), TVariant(aSet), TVariant(aClear)});
}

class HostAccessTest : public HostFixture {
protected:
  // Both helpers save the new object at once, so its id already names a stored user or group when
  // a test puts it into a group list or an access row.
  std::string AddUser(const std::string& aName) {
    TRef<IKorvanUser> user = Db->Users()->Add(Db->NewId());
    user->SetName(aName);
    user->Save();
    return user->Id();
  }
  std::string AddGroup(const std::string& aName) {
    TRef<IKorvanRole> group = Db->Groups()->Add(Db->NewId());
    group->SetName(aName);
    group->Save();
    return group->Id();
  }
};

TEST_F(HostAccessTest, UsersAndGroupsAreStored) {
  // Every database has the system user and the system group.
  ASSERT_EQ(Db->Users()->Count(), 1);
  EXPECT_EQ(Db->Users()->ItemAt(0)->Id(), "000000000003");
  EXPECT_EQ(Db->Groups()->ItemAt(0)->Id(), "000000000004");

  std::string group = AddGroup("Операторы");
  TRef<IKorvanUser> user = Db->Users()->Add(Db->NewId());
  user->SetName("ivanov");
  user->SetFullName("Иванов И. И.");
  user->SetDescription("оператор");
  // The area is compared after Reopen with the first area of the file, Db->Areas()->Item(0).
  user->SetAreaId(Host.AreaId);
  user->SetGroups(TVariant::ArrayOf({TVariant(group, VT_BSTR)}));
  user->Save();
  std::string id = user->Id();
  user = nullptr;
  Reopen();
  TRef<IKorvanUser> back = Db->Users()->ItemAt(1);
  EXPECT_EQ(back->Id(), id);
  EXPECT_EQ(back->FullName(), "Иванов И. И.");
  EXPECT_EQ(back->Description(), "оператор");
  EXPECT_EQ(back->AreaId(), Db->Areas()->Item(0)->Id());
  TVariant groups = back->Groups();
  ASSERT_EQ(groups.ArrayElementCount(), 1);
  EXPECT_EQ(groups.GetElement({0}).AsString(), group);
  EXPECT_EQ(Db->Groups()->ItemAt(1)->Name(), "Операторы");
}

TEST_F(HostAccessTest, RefusedUserAndGroupData) {
  std::string user = AddUser("petrov");
  // An existing id is refused whatever kind of object holds it: the map's id cannot become a group
  // either.
  EXPECT_HOST_ERROR(Db->Users()->Add(user), "уже существует");
  EXPECT_HOST_ERROR(Db->Groups()->Add(Host.MapId), "уже существует");
  EXPECT_HOST_ERROR(Db->Users()->Add("not an id"), "не является идентификатором пользователя");
  TRef<IKorvanUser> stored = Db->Users()->ItemAt(1);
  // A group list is checked against the stored groups, so a stored user's id in it counts as
  // unknown.
  EXPECT_HOST_ERROR(stored->SetGroups(TVariant::ArrayOf({TVariant(user, VT_BSTR)})), "не существует");
  // The area id must name an existing area; the map's id does not.
  EXPECT_HOST_ERROR(stored->SetAreaId(Host.MapId), "не существует");
}

TEST_F(HostAccessTest, AccessListsNameOnlyKnownUsersAndGroups) {
  std::string user = AddUser("sidorov");
  std::string group = AddGroup("Гости");
  TRef<IKorvanAC> ac = Map()->AccessControl();
  // The user row sets 3 and clears 0; the group row sets 1 and clears 2. After Reopen the group
  // row must come back with exactly these values.
  ac->SetACL("LAYER", TVariant::ArrayOf({Row(kukUser, user, 3, 0), Row(kukGroup, group, 1, 2)}));
  // Access lists belong to each object: the area's list under the same key stays empty after the
  // map's list is set.
  TRef<IKorvanAC> other = Db->GetArea(Host.AreaId)->AccessControl();
  EXPECT_EQ(other->GetACL("LAYER").ArrayElementCount(), 0);

  // Unknown ids, and ids of the wrong kind, are refused; the stored list stays as it was.
  const TVariant refused[] = {
      TVariant::ArrayOf({Row(kukUser, "0001FFFFFFF0", -1, 0)}),
      TVariant::ArrayOf({Row(kukUser, group, -1, 0)}),
      TVariant::ArrayOf({Row(kukGroup, user, -1, 0)}),
      TVariant::ArrayOf({Row(kukUser, "", -1, 0)}),
      TVariant::ArrayOf({Row(7, user, -1, 0)}),
      TVariant::ArrayOf({TVariant::ArrayOf({TVariant(0), TVariant(user, VT_BSTR)})}),
  };
  // Each refused list throws before anything is stored. The rows set above survive all six
  // attempts and a Reopen.
  for (const TVariant& rows : refused) EXPECT_THROW(ac->SetACL("LAYER", rows), EKorvanHostError);

  const std::string mapId = Host.MapId;
  ac = nullptr;
  other = nullptr;
  Reopen();
  // The map is found again by its saved id, since Host.MapId is copied before Reopen replaces the
  // database.
  TVariant rows = Db->GetMap(mapId)->AccessControl()->GetACL("LAYER");
  ASSERT_EQ(rows.ArrayElementCount(), 2);
  TVariant second = rows.GetElement({1});
  EXPECT_EQ(second.GetElement({0}).AsInteger(), kukGroup);
  EXPECT_EQ(second.GetElement({1}).AsString(), group);
  EXPECT_EQ(second.GetElement({2}).AsInteger(), 1);
  EXPECT_EQ(second.GetElement({3}).AsInteger(), 2);
}

TEST_F(HostAccessTest, ProjectsOfAnAreaAndTheirMapLists) {
  TRef<IKorvanProjects> projects = Db->GetArea(Host.AreaId)->Projects();
  ASSERT_EQ(projects->Count(), 1);
  std::string id = Db->NewId();
  TRef<IKorvanProject> project = projects->Add(id);
  project->SetName("План");
  // A new project's map list starts empty. AddMap makes FindMap true before the project is saved.
  EXPECT_FALSE(project->MapList()->FindMap(Host.MapId));
  project->MapList()->AddMap(Host.MapId);
  EXPECT_TRUE(project->MapList()->FindMap(Host.MapId));
  project->Save();
  EXPECT_TRUE(Db->ProjectExists(id));
  EXPECT_EQ(Db->GetProject(id)->Name(), "План");
  // The same id cannot be added twice to the area's projects, and the map's id does not name a
  // project.
  EXPECT_HOST_ERROR(projects->Add(id), "уже существует");
  EXPECT_HOST_ERROR(Db->GetProject(Host.MapId), "не существует");
}

} // namespace

namespace {

class HostTransactionTest : public HostFixture {};

// The inner unit is rolled back and the outer one committed, so only "01" stays. The count of 1
// shows that the inner rollback did not undo the outer insert.
TEST_F(HostTransactionTest, UnitsNestCommitAndRollBack) {
  TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
  book->SetName("Виды");
  book->SetDbTableName("ct_kinds");
  book->Content()->Fields()->AddField("CODE", kftString, 10, 0, 0);
  book->Content()->ApplyStructure();
  book->Save();
  TRef<IKorvanSemDbTable> table = book->Content();
  auto count = [&] { return Query("SELECT COUNT(*) FROM ct_kinds"); };

  Db->StartTransaction();
  table->Insert("[CODE]", "?", TVariant("01"));
  Db->StartTransaction();
  table->Insert("[CODE]", "?", TVariant("02"));
  Db->RollbackTransaction();
  Db->CommitTransaction();
  EXPECT_EQ(count(), "1");

  // A structure applied inside a unit is undone with it, what the host knows of it included: the field
  // can be added again afterwards.
  Db->StartTransaction();
  // With an empty condition and a Null value every row is deleted. The count of 1 after the
  // rollback shows the deleted row came back.
  table->DeleteWhere("", TVariant::Null());
  table->Fields()->AddField("NAME", kftString, 10, 0, 0);
  table->ApplyStructure();
  table->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant("03"), TVariant("Три")}));
  Db->RollbackTransaction();
  EXPECT_EQ(count(), "1");
  // The rollback restores both the file's columns and the host's field list. Without the second,
  // the AddField below would fail as a duplicate of NAME.
  EXPECT_EQ(Query("SELECT group_concat(name) FROM pragma_table_info('ct_kinds')"), "CODE");
  EXPECT_EQ(table->Fields()->Count(), 1);
  table->Fields()->AddField("NAME", kftString, 10, 0, 0);
  table->ApplyStructure();
  EXPECT_EQ(Query("SELECT group_concat(name) FROM pragma_table_info('ct_kinds')"), "CODE,NAME");
  // After every unit has been closed, neither a commit nor a rollback has a transaction left to
  // end.
  EXPECT_HOST_ERROR(Db->CommitTransaction(), "Нет открытой транзакции");
  EXPECT_HOST_ERROR(Db->RollbackTransaction(), "Нет открытой транзакции");
}

// The layer and its style are made inside a unit, and the map objects learn them there. After the
// rollback the layer must be unknown to the map objects as well as to the database, so their
// memory of it is undone too.
TEST_F(HostTransactionTest, WhatARollbackUndidIsNotRememberedAfterwards) {
  Db->StartTransaction();
  TRef<IKorvanLayer> layer = AddLayer("Временный");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Знак");
  // The map objects learn the layer and its style while the unit is open.
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  objects->AddObject(layer->Id())->Shapes()->Add(-1, style->Id());
  // The pending object is cancelled before the rollback, so nothing of the unit is still waiting
  // to be written.
  objects->Cancel();
  Db->RollbackTransaction();
  EXPECT_FALSE(Db->LayerExists(layer->Id()));
  EXPECT_HOST_ERROR(Db->MapObjects()->AddObject(layer->Id()), "не существует");
}

} // namespace
