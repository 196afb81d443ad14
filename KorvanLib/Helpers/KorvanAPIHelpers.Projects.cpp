/*
 * Creates or updates projects, users and groups in the host database and merges access-list
 * entries into the lists of metadata objects. The AddOrUpdate methods look the id up, add a new
 * record when none is found, write the fields and Save. Ids equal to the system user or system
 * group id are only logged. UpdateUserGroups and UpdateACL first trim the caller's list in place
 * against the groups and users helpers of FHelper, so the list comes back without the dropped
 * items. Access lists are rewritten one subclass at a time: the host's rows are read, the given
 * entries are merged in, and the whole list is written back.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Projects.h"

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Model/GisTypes.h"
#include "platform/rtl/TextCase.h"

// ---- projects ----

TRef<IKorvanProject> TProjectsHelper::FindProject(std::string_view anID) {
  const std::string id(anID);
  // An empty id returns nil before the database is asked whether it exists.
  if (id.empty() || !Db().ProjectExists(id)) return nullptr;
  return Db().GetProject(id);
}

std::string TProjectsHelper::AddOrUpdateProject(TProjectData& aData) {
  const std::string id = aData.ID().ToString();
  TRef<IKorvanProject> project = FindProject(id);
  if (project) {
    Log().LogInfo("Обновлен проект %s:%s", {id, aData.Name()});
  } else {
    const std::string owner = aData.OwnerID().ToString();
    // An empty owner id, or one that names no area, raises before anything is added to the
    // database.
    if (owner.empty() || !Db().AreaExists(owner))
      throw EKorvanException(Format("Не найдена территория %s для создания проекта", {owner}));
    project = Db().GetArea(owner)->Projects()->Add(id);
    Log().LogInfo("Создан новый проект %s:%s", {id, aData.Name()});
  }
  project->SetName(aData.Name());
  project->Save();
  // When aData's id is empty, the project is added under that empty id and the returned text is
  // whatever Id the saved project reports.
  return id.empty() ? project->Id() : id;
}

void TProjectsHelper::TryAddInProject(std::string_view aProjectID, std::string_view aMapID) {
  const std::string map(aMapID);
  // A missing map or project returns quietly. Nothing is saved here, so the caller must save the
  // project for the new map to be kept.
  if (map.empty() || !Db().MapExists(map)) return;
  TRef<IKorvanProject> project = FindProject(aProjectID);
  if (!project) return;
  TRef<IKorvanMapList> maps = project->MapList();
  if (!maps->FindMap(map)) maps->AddMap(map);
}

void TProjectsHelper::AppendProjectContent(std::string_view aProjectID, TProjectContentDataList& aProjectContent) {
  TRef<IKorvanProject> project = FindProject(aProjectID);
  if (!project) throw EKorvanException(Format("Не найден проект %s", {std::string(aProjectID)}));
  // The loop runs backwards so that Delete(i) never shifts an item that has not been checked yet.
  for (int32_t i = aProjectContent.Count() - 1; i >= 0; --i) {
    const std::string map = aProjectContent.GetItem(i)->ObjectID2().ToString();
    if (map.empty() || !Db().MapExists(map)) aProjectContent.Delete(i);
  }
  TRef<IKorvanMapList> maps = project->MapList();
  bool added = false;
  for (int32_t i = 0; i < aProjectContent.Count(); ++i) {
    const std::string map = aProjectContent.GetItem(i)->ObjectID2().ToString();
    if (maps->FindMap(map)) continue;
    maps->AddMap(map);
    added = true;
    Log().LogInfo("В проект %s добавлена карта %s", {std::string(aProjectID), map});
  }
  // The project is saved only when at least one map was added, so a call that adds nothing writes
  // nothing.
  if (added) project->Save();
}

// ---- users ----

TRef<IKorvanUser> TUsersHelper::FindUser(std::string_view anID) {
  if (anID.empty()) return nullptr;
  TRef<IKorvanUsers> users = Db().Users();
  // A linear scan over all users that compares ids exactly, case included; the first match wins.
  for (int32_t i = 0, count = users->Count(); i < count; ++i) {
    TRef<IKorvanUser> user = users->ItemAt(i);
    if (user->Id() == anID) return user;
  }
  return nullptr;
}

std::string TUsersHelper::AddOrUpdateUser(TUserData& aData) {
  const std::string id = aData.ID.ToString();
  // The comparison is exact text, so the system user's id is returned untouched and nothing is
  // written.
  if (id == SystemUserId) {
    Log().LogInfo("Системный пользователь не обновляется %s:%s", {id, aData.Name});
    return id;
  }
  TRef<IKorvanUser> user = FindUser(id);
  if (user) {
    Log().LogInfo("Обновлен пользователь %s:%s", {id, aData.Name});
  } else {
    user = Db().Users()->Add(id);
    Log().LogInfo("Создан новый пользователь %s:%s", {id, aData.Name});
  }
  user->SetName(aData.Name);
  user->SetFullName(aData.FullName);
  user->SetDescription(aData.Description);
  user->SetAreaId(aData.AreaID.ToString());
  user->Save();
  return id;
}

void TUsersHelper::UpdateUserGroups(TUserData& aData) {
  const std::string id = aData.ID.ToString();
  if (id == SystemUserId) {
    Log().LogInfo("Системный пользователь не обновляется %s:%s", {id, aData.Name});
    return;
  }
  TRef<IKorvanUser> user = FindUser(id);
  if (!user) return;
  std::vector<std::string>& groups = aData.Groups();
  TGroupsHelper& known = FHelper->Groups();
  // Counting i down from size() to 0 with i-- > 0 erases without skipping items and does nothing
  // for an empty list.
  for (size_t i = groups.size(); i-- > 0;)
    if (!known.IsExist(groups[i])) groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
  std::vector<TVariant> ids;
  for (const std::string& group : groups) ids.push_back(TVariant(group, VT_BSTR));
  // The filtered ids, each as a BSTR variant, replace the user's groups as a whole; an empty list
  // writes an empty array.
  user->SetGroups(TVariant::ArrayOf(ids));
  user->Save();
}

// ---- groups ----

TRef<IKorvanRole> TGroupsHelper::FindUserGroup(std::string_view anID) {
  if (anID.empty()) return nullptr;
  TRef<IKorvanRoles> groups = Db().Groups();
  for (int32_t i = 0, count = groups->Count(); i < count; ++i) {
    TRef<IKorvanRole> group = groups->ItemAt(i);
    if (group->Id() == anID) return group;
  }
  return nullptr;
}

std::string TGroupsHelper::AddOrUpdateUserGroup(TUserGroupData& aData) {
  const std::string id = aData.ID.ToString();
  if (id == SystemGroupId) {
    Log().LogInfo("Системная группа не обновляется %s:%s", {id, aData.Name});
    return id;
  }
  TRef<IKorvanRole> group = FindUserGroup(id);
  if (group) {
    Log().LogInfo("Обновлена группа пользователей %s:%s", {id, aData.Name});
  } else {
    group = Db().Groups()->Add(id);
    Log().LogInfo("Создана новая группа пользователей %s:%s", {id, aData.Name});
  }
  group->SetName(aData.Name);
  group->SetDescription(aData.Description);
  group->Save();
  return id;
}

// ---- access lists ----

const char* const TACHelper::SubClasses[11] = {"DB",       "AREA",    "PROJECT", "RASTMAP", "VECTMAP", "LAYER",
                                               "STYLE",    "SEMTABLE", "REFBOOK", "MODULE",  "USER"};

void TACHelper::GetACL(IKorvanAC& anAC, const std::string& aSubClass, TACLDataList& aList) {
  TVariant rows = anAC.GetACL(aSubClass);
  if (!rows.IsArray()) return;
  // A result that is not an array appends nothing. Each row is read from its own low bound as
  // kind, user id, set operations and clear operations.
  for (int32_t i = rows.ArrayLowBound(1), high = rows.ArrayHighBound(1); i <= high; ++i) {
    TVariant row = rows.GetElement({i});
    const int32_t low = row.ArrayLowBound(1);
    auto entry = MakeRef<TACLData>();
    entry->SubClassID = aSubClass;
    entry->UserKind = row.GetElement({low}).AsInteger();
    // ObjectID is never filled here, which is why host entries can only match given entries that
    // name no object.
    entry->UserID = StrToBinId(row.GetElement({low + 1}).AsString());
    entry->SetOperations = row.GetElement({low + 2}).AsInteger();
    entry->ClearOperations = row.GetElement({low + 3}).AsInteger();
    aList.Add(entry.Get());
  }
}

void TACHelper::UpdateACL(IKorvanAC& anAC, TACLDataList& aList) {
  // An entry that names no user of the database goes; a group's entry names a group, or the groups
  // would never get their rights.
  for (int32_t i = aList.Count() - 1; i >= 0; --i) {
    const TACLData& entry = *aList.GetItem(i);
    const std::string id = entry.UserID.ToString();
    const bool known =
        entry.UserKind == kukGroup ? FHelper->Groups().IsExist(id) : FHelper->Users().IsExist(id);
    if (!known) aList.Delete(i);
  }
  // A subclass that no given entry names is skipped entirely, so its host list is neither read nor
  // rewritten.
  for (const char* subClass : SubClasses) {
    bool used = false;
    // The subclass is chosen ignoring ASCII case, but the match below compares SubClassID exactly.
    // A given "layer" entry therefore never equals a host "LAYER" row and is appended as a new
    // row.
    for (int32_t i = 0; i < aList.Count() && !used; ++i) used = SameTextAscii(aList.GetItem(i)->SubClassID, subClass);
    if (!used) continue;
    TACLDataList merged(true);
    GetACL(anAC, subClass, merged);
    for (int32_t i = 0; i < aList.Count(); ++i) {
      const TACLData& given = *aList.GetItem(i);
      if (!SameTextAscii(given.SubClassID, subClass)) continue;
      // The host's rows carry no object: a given entry that names one equals none and is appended.
      TACLData* stored = nullptr;
      for (int32_t j = 0; j < merged.Count() && !stored; ++j) {
        TACLData* candidate = merged.GetItem(j);
        if (candidate->UserID == given.UserID && candidate->ObjectID == given.ObjectID &&
            candidate->SubClassID == given.SubClassID && candidate->UserKind == given.UserKind)
          stored = candidate;
      }
      // A match keeps its place in the host's order and only takes the new operations; unmatched
      // entries go to the end.
      if (stored) {
        stored->SetOperations = given.SetOperations;
        stored->ClearOperations = given.ClearOperations;
      } else {
        auto entry = MakeRef<TACLData>();
        entry->Assign(&given);
        merged.Add(entry.Get());
      }
    }
    std::vector<TVariant> rows;
    for (int32_t i = 0; i < merged.Count(); ++i) {
      const TACLData& entry = *merged.GetItem(i);
      // Each row holds four items: kind, user id as BSTR, set operations and clear operations. The
      // ObjectID is not part of the row.
      rows.push_back(TVariant::ArrayOf({TVariant(entry.UserKind), TVariant(entry.UserID.ToString(), VT_BSTR),
                                        TVariant(entry.SetOperations), TVariant(entry.ClearOperations)}));
    }
    // This replaces the host's whole list for the subclass with the merged rows.
    anAC.SetACL(subClass, TVariant::ArrayOf(rows));
  }
}

void TACHelper::UpdateObjectACL(std::string_view anObjectID, TACLDataList& aList) {
  const std::string id(anObjectID);
  IKorvanDb& db = Db();
  TRef<IKorvanAC> ac;
  // The kinds are tried in this order and the first kind that has the id is used. An empty id
  // falls straight through to the raise.
  if (id.empty()) ac = nullptr;
  else if (db.AreaExists(id)) ac = db.GetArea(id)->AccessControl();
  else if (db.ProjectExists(id)) ac = db.GetProject(id)->AccessControl();
  else if (db.MapExists(id)) ac = db.GetMap(id)->AccessControl();
  else if (db.LayerExists(id)) ac = db.GetLayer(id)->AccessControl();
  else if (db.StyleExists(id)) ac = db.GetStyle(id)->AccessControl();
  else if (db.SemTableExists(id)) ac = db.GetSemTable(id)->AccessControl();
  else if (db.RefBookExists(id)) ac = db.GetRefBook(id)->AccessControl();
  // An id of no object has no list to merge into; saying so beats dropping the entries unnoticed.
  if (!ac) throw EKorvanException(Format("Объект %s не найден", {id}));
  // UpdateACL also removes the entries of unknown users and groups from the caller's aList.
  UpdateACL(*ac, aList);
}
