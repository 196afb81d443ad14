/*
 * Tests the database helper's writers for projects, project content, users, groups and access
 * lists. TLinesLog keeps each message the helper logs, so tests compare the log line for line.
 * Entry builds access-list records, and Rows reads a host list back as text, so a merge is checked
 * both in the caller's list and in the host. SetUp creates the log first because the helper is
 * built with it.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Projects.h"

#include <gtest/gtest.h>

#include <functional>

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Model/GisTypes.h"
#include "tests/host/HostFixture.h"

namespace {

// Keeps the messages it is given.
class TLinesLog : public TLog {
public:
  // Clear empties the kept lines. DoWrite stores each message as a string and ignores its type.
  void Clear() override { Lines.clear(); }
  std::vector<std::string> Lines;

protected:
  void DoWrite(TLogMessageType, std::string_view aMessage) override { Lines.emplace_back(aMessage); }
};

// Data records hold ids in binary form, so text ids are converted with StrToBinId.
TBinId Bin(const std::string& anId) { return StrToBinId(anId); }

// When anObject is left out, the entry names no object. The subclass text is kept as given, case
// included, so the tests can show that it is matched exactly.
TRef<TACLData> Entry(const char* aSubClass, int32_t aKind, const std::string& aUser, int32_t aSet, int32_t aClear,
                     const std::string& anObject = "") {
  auto entry = MakeRef<TACLData>();
  entry->SubClassID = aSubClass;
  entry->UserKind = aKind;
  entry->UserID = Bin(aUser);
  entry->ObjectID = Bin(anObject);
  entry->SetOperations = aSet;
  entry->ClearOperations = aClear;
  return entry;
}

// Reads a host list back as "kind:user:set:clear" lines.
std::vector<std::string> Rows(IKorvanAC& anAC, const char* aSubClass) {
  // Elements 0 to 3 of each host row are kind, user, set and clear. As the expected lines show, a
  // user entry with set 3 and clear 0 reads "0:<id>:3:0", and group entries start with "1:".
  std::vector<std::string> lines;
  TVariant rows = anAC.GetACL(aSubClass);
  for (int32_t i = 0; i < rows.ArrayElementCount(); ++i) {
    TVariant row = rows.GetElement({i});
    lines.push_back(row.GetElement({0}).AsString() + ":" + row.GetElement({1}).AsString() + ":" +
                    row.GetElement({2}).AsString() + ":" + row.GetElement({3}).AsString());
  }
  return lines;
}

class ProjectsTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    Log = MakeRef<TLinesLog>();
    Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), TRef<ILogger>(Log));
  }
  void TearDown() override {
    Helper = nullptr;
    HostFixture::TearDown();
  }
  // Returns the id that AddOrUpdateUser answers, which the tests then place in access entries.
  std::string NewUser(const std::string& aName) {
    TUserData data;
    data.ID = Bin(Db->NewId());
    data.Name = aName;
    return Helper->Users().AddOrUpdateUser(data);
  }
  std::string NewGroup(const std::string& aName) {
    TUserGroupData data;
    data.ID = Bin(Db->NewId());
    data.Name = aName;
    return Helper->Groups().AddOrUpdateUserGroup(data);
  }

  TRef<TLinesLog> Log;
  TRef<TKorvanDbHelper> Helper;
};

// A record whose id is not yet a project creates one; the same record again updates it. Each
// change is logged with "id:name".
TEST_F(ProjectsTest, ProjectsAreMadeInTheirAreaAndGetMaps) {
  TProjectData data;
  data.SetID(Bin(Db->NewId()));
  data.SetName("Кадастр");
  data.SetOwnerID(Bin(Host.AreaId));
  std::string id = Helper->Projects().AddOrUpdateProject(data);
  // The answer is the record's own id in text form.
  EXPECT_EQ(id, data.ID().ToString());
  EXPECT_EQ(Db->GetProject(id)->Name(), "Кадастр");
  data.SetName("Кадастр 2");
  Helper->Projects().AddOrUpdateProject(data);
  EXPECT_EQ(Db->GetProject(id)->Name(), "Кадастр 2");
  EXPECT_EQ(Log->Lines, (std::vector<std::string>{"Создан новый проект " + id + ":Кадастр",
                                                  "Обновлен проект " + id + ":Кадастр 2"}));
  // A record without an id: the host chooses one, and the answer names the project made.
  TProjectData unnamed;
  unnamed.SetName("Без номера");
  unnamed.SetOwnerID(Bin(Host.AreaId));
  const std::string made = Helper->Projects().AddOrUpdateProject(unnamed);
  ASSERT_TRUE(Db->ProjectExists(made));
  EXPECT_EQ(Db->GetProject(made)->Name(), "Без номера");

  TProjectData orphan;
  orphan.SetID(Bin(Db->NewId()));
  // The owner is a map, not an area, so the project is refused with the owner's id in the message.
  orphan.SetOwnerID(Bin(Host.MapId));
  try {
    Helper->Projects().AddOrUpdateProject(orphan);
    ADD_FAILURE() << "no error";
  } catch (const EKorvanException& e) {
    EXPECT_EQ(e.Message(), "Не найдена территория " + Host.MapId + " для создания проекта");
  }

  // Unknown maps leave the caller's list; a map already listed is not added again.
  TProjectContentDataList content(true);
  for (const std::string& map : {Host.MapId, std::string("0001FFFFFFF0")}) {
    auto item = MakeRef<TProjectContentData>();
    item->SetObjectID2(Bin(map));
    content.Add(item.Get());
  }
  Log->Lines.clear();
  Helper->Projects().AppendProjectContent(id, content);
  // The unknown map was removed from the caller's list, and only the known one was added.
  ASSERT_EQ(content.Count(), 1);
  EXPECT_EQ(Log->Lines, std::vector<std::string>{"В проект " + id + " добавлена карта " + Host.MapId});
  Log->Lines.clear();
  // The same list a second time logs nothing, because the map is already in the project.
  Helper->Projects().AppendProjectContent(id, content);
  EXPECT_TRUE(Log->Lines.empty());
  EXPECT_EQ(Db->GetProject(id)->MapList()->Count(), 1);
  // A map id is not a project, so appending to it raises.
  EXPECT_THROW(Helper->Projects().AppendProjectContent(Host.MapId, content), EKorvanException);

  Helper->Projects().TryAddInProject(Host.ProjectId, "");
  Helper->Projects().TryAddInProject(Host.ProjectId, Host.MapId); // listed already: nothing changes
  // Neither call above changed the fixture project, which still lists one map.
  EXPECT_EQ(Db->GetProject(Host.ProjectId)->MapList()->Count(), 1);
}

// UpdateUserGroups drops group ids the database does not know, both from the record and from what
// is stored. The system user and group are never overwritten: each attempt is logged and their
// names stay "SYSTEM".
TEST_F(ProjectsTest, UsersGroupsAndTheSystemRecords) {
  std::string g1 = NewGroup("Операторы");
  TUserData user;
  user.ID = Bin(Db->NewId());
  user.Name = "ivanov";
  user.FullName = "Иванов";
  user.AreaID = Bin(Host.AreaId);
  Helper->Users().AddOrUpdateUser(user);
  TRef<IKorvanUser> stored = Helper->Users().FindUser(user.ID.ToString());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->FullName(), "Иванов");
  EXPECT_EQ(stored->AreaId(), Host.AreaId);

  user.Groups() = {g1, "0001FFFFFFF9"};
  Helper->Users().UpdateUserGroups(user);
  EXPECT_EQ(user.Groups(), std::vector<std::string>{g1});
  TVariant groups = Helper->Users().FindUser(user.ID.ToString())->Groups();
  ASSERT_EQ(groups.ArrayElementCount(), 1);
  EXPECT_EQ(groups.GetElement({0}).AsString(), g1);

  TUserData system;
  system.ID = Bin(SystemUserId);
  system.Name = "changed";
  Log->Lines.clear();
  Helper->Users().AddOrUpdateUser(system);
  TUserGroupData systemGroup;
  systemGroup.ID = Bin(SystemGroupId);
  systemGroup.Name = "changed";
  Helper->Groups().AddOrUpdateUserGroup(systemGroup);
  EXPECT_EQ(Log->Lines, (std::vector<std::string>{"Системный пользователь не обновляется 000000000003:changed",
                                                  "Системная группа не обновляется 000000000004:changed"}));
  EXPECT_EQ(Helper->Users().FindUser(SystemUserId)->Name(), "SYSTEM");
  EXPECT_EQ(Helper->Groups().FindUserGroup(SystemGroupId)->Name(), "SYSTEM");
  // A user's id is not found among the groups.
  EXPECT_FALSE(Helper->Groups().IsExist(user.ID.ToString()));
}

// The host list starts with one entry for the user, with set -1 and clear 0.
TEST_F(ProjectsTest, AccessListsMergeOnlyKnownEntries) {
  std::string user = NewUser("petrov");
  std::string group = NewGroup("Гости");
  TRef<IKorvanAC> ac = Db->GetLayer(AddLayer("Участки")->Id())->AccessControl();
  ac->SetACL("LAYER", TVariant::ArrayOf({TVariant::ArrayOf(
                          {TVariant(int32_t(kukUser)), TVariant(user, VT_BSTR), TVariant(-1), TVariant(0)})}));

  TACLDataList list(true);
  // A host entry is matched by user, object, subclass text and user kind: the user's entry of "LAYER"
  // without an object gives it its operations; the one that names an object, and one of the subclass
  // written "layer", equal none and are appended.
  list.Add(Entry("LAYER", kukUser, user, 3, 0).Get());
  list.Add(Entry("LAYER", kukUser, user, 1, 6, Host.MapId).Get());
  list.Add(Entry("layer", kukGroup, group, 1, 0).Get());
  list.Add(Entry("LAYER", kukUser, "0001FFFFFFF1", -1, 0).Get()); // unknown user: never "everyone"
  list.Add(Entry("LAYER", kukUser, group, -1, 0).Get());          // a group given as a user
  list.Add(Entry("LAYER", kukGroup, user, -1, 0).Get());          // a user given as a group
  list.Add(Entry("STYLE", kukGroup, group, 2, 0).Get());
  // The layer is reached through the first item of the descending layer list. The row checks below
  // show that it is the layer just added.
  Helper->AC().UpdateObjectACL(Db->GetLayer(Db->SystemObjects(ksoLayer, kcmDescend)->Item(0)->Id())->Id(), list);

  // Three of the seven entries had an unknown user, a group as a user or a user as a group. They
  // were removed, leaving 4.
  EXPECT_EQ(list.Count(), 4);
  // The user's entry now has set 3. The object entry is appended, and the "layer" entry lands in
  // the host's "LAYER" list.
  EXPECT_EQ(Rows(*ac, "LAYER"),
            (std::vector<std::string>{"0:" + user + ":3:0", "0:" + user + ":1:6", "1:" + group + ":1:0"}));
  EXPECT_EQ(Rows(*ac, "STYLE"), std::vector<std::string>{"1:" + group + ":2:0"});
  EXPECT_TRUE(Rows(*ac, "AREA").empty());

  TACLDataList read(true);
  // All three host entries are read. The group entry comes last and the first appended entry has
  // no object.
  Helper->AC().GetACL(*ac, "LAYER", read);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.GetItem(2)->UserKind, kukGroup);
  EXPECT_TRUE(read.GetItem(1)->ObjectID.IsEmpty());
  // "REFBOOK" has no entries, and the list still holds 3 afterwards.
  Helper->AC().GetACL(*ac, "REFBOOK", read);
  EXPECT_EQ(read.Count(), 3);

  // A user's id names no object with an access list, so the update raises.
  EXPECT_THROW(Helper->AC().UpdateObjectACL(user, list), EKorvanException);

  // An entry of a kind that is neither names a user when its id is a user's, and goes to the host, which
  // refuses the kind.
  TACLDataList otherKind(true);
  otherKind.Add(Entry("AREA", 2, user, -1, 0).Get());
  // The host's refusal propagates, the entry stays in the list and nothing is written.
  EXPECT_THROW(Helper->AC().UpdateACL(*ac, otherKind), EKorvanHostError);
  EXPECT_EQ(otherKind.Count(), 1);
  EXPECT_TRUE(Rows(*ac, "AREA").empty());
}

// Each object kind with an access list is updated by id and read back through its own interface.
// The operations count rises by one for each case, so an entry written into the wrong object would
// show. The final check confirms that later writes left the area's entry at 1.
TEST_F(ProjectsTest, EveryKindWithAnAccessListTakesItsEntries) {
  const std::string user = NewUser("ivanova");
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Граница");
  TRef<IKorvanSemTable> table = AddSemTable(*layer, "Сведения", "sved", 0, {{"KN", kftString}});
  TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
  book->SetName("Виды");
  book->SetDbTableName("ct_kinds");
  book->Save();
  struct TCase {
    std::string Id;
    std::function<TRef<IKorvanAC>()> AC;
  };
  const TCase cases[] = {
      {Host.AreaId, [&] { return Db->GetArea(Host.AreaId)->AccessControl(); }},
      {Host.ProjectId, [&] { return Db->GetProject(Host.ProjectId)->AccessControl(); }},
      {Host.MapId, [&] { return Db->GetMap(Host.MapId)->AccessControl(); }},
      {style->Id(), [&] { return Db->GetStyle(style->Id())->AccessControl(); }},
      {table->Id(), [&] { return Db->GetSemTable(table->Id())->AccessControl(); }},
      {book->Id(), [&] { return Db->GetRefBook(book->Id())->AccessControl(); }},
  };
  int32_t operations = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    TACLDataList list(true);
    list.Add(Entry("AREA", kukUser, user, operations, 0).Get());
    Helper->AC().UpdateObjectACL(c.Id, list);
    EXPECT_EQ(Rows(*c.AC(), "AREA"), std::vector<std::string>{"0:" + user + ":" + std::to_string(operations) + ":0"});
    ++operations;
  }
  // Each object keeps its own list.
  EXPECT_EQ(Rows(*cases[0].AC(), "AREA"), std::vector<std::string>{"0:" + user + ":1:0"});
}

} // namespace
