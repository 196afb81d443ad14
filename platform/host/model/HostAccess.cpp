/*
 * Serves the host database's users, groups and access lists through the IKorvan interfaces. The
 * collections count rows and reach the n-th one in id order, loading a new object on each call;
 * Add makes an unsaved object under an id no object holds yet, and only its Save writes it, in one
 * transaction. A user keeps its name, area and ordered groups in memory until Save replaces its
 * row and all its group rows. THostAC reads and replaces the ordered entries of one object's
 * access list per subclass. THostDb's logon user decides whether AccessControl grants every right
 * or none.
 */
#include "platform/host/model/HostAccess.h"

#include "platform/host/model/HostDbTables.h"
#include "platform/host/model/HostMapObjects.h"
#include "platform/host/store/SqlFragments.h"

namespace {

// The key of an id text; raises unless it is a local id text of an object (not the null id).
THostKey NeedKey(const std::string& anId, const char* aWhat) {
  THostKey key;
  if (!TryParseLocalId(anId, key) || key == 0)
    throw EKorvanHostError(Format("\"%s\" не является идентификатором %s", {anId, aWhat}));
  return key;
}

bool RowExists(THostDb& aDb, const char* aTable, THostKey aKey) {
  // The table name is spliced into the text, so callers pass only this file's fixed table names;
  // each distinct text is its own cached statement.
  TSqliteStatement& st = aDb.Sql().Cached(std::string("SELECT 1 FROM ") + aTable + " WHERE id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aKey));
  return st.Step();
}

// The elements of a one-dimensional array from its low bound; Empty and Null give none.
std::vector<TVariant> ArrayItems(const TVariant& aValue, const char* aWhat) {
  std::vector<TVariant> items;
  if (aValue.IsEmpty() || aValue.IsNull()) return items;
  if (!aValue.IsArray() || aValue.ArrayDimCount() != 1)
    throw EKorvanHostError(Format("%s не является одномерным массивом", {aWhat}));
  // Both bounds are included: low 1 and high 3 give elements 1, 2 and 3, and a high bound below
  // the low one gives none.
  for (int32_t i = aValue.ArrayLowBound(1), high = aValue.ArrayHighBound(1); i <= high; ++i)
    items.push_back(aValue.GetElement({i}));
  return items;
}

// ---- users ----

class THostUser : public TRefObject, public IKorvanUser {
public:
  THostUser(TRef<THostDb> aDb, THostKey aKey, bool aSaved) : FDb(std::move(aDb)), FKey(aKey), FSaved(aSaved) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  std::string FullName() override { return FFullName; }
  void SetFullName(const std::string& aName) override { FFullName = aName; }
  std::string Description() override { return FDescription; }
  void SetDescription(const std::string& aText) override { FDescription = aText; }
  // FArea 0 stands for no area, read back as an empty id.
  std::string AreaId() override { return FArea ? LocalIdText(FArea) : std::string(); }
  void SetAreaId(const std::string& anId) override {
    // An empty id clears the area instead of being parsed.
    if (anId.empty()) {
      FArea = 0;
      return;
    }
    THostKey key = NeedKey(anId, "области");
    // The area is checked when it is set; Save writes FArea without checking it again.
    if (!RowExists(*FDb, "korvan_areas", key)) throw EKorvanHostError(Format("Область \"%s\" не существует", {anId}));
    FArea = key;
  }
  TVariant Groups() override {
    std::vector<TVariant> ids;
    for (THostKey group : FGroups) ids.push_back(TVariant(LocalIdText(group), VT_BSTR));
    return TVariant::ArrayOf(ids);
  }
  // The list is built apart and assigned only once every entry passed, so one bad entry leaves
  // FGroups as it was.
  void SetGroups(const TVariant& aGroups) override {
    std::vector<THostKey> groups;
    for (const TVariant& item : ArrayItems(aGroups, "Список групп")) {
      // A nested array becomes empty text, which NeedKey refuses.
      std::string id = item.IsArray() ? std::string() : item.AsString();
      THostKey key = NeedKey(id, "группы");
      if (!RowExists(*FDb, "korvan_groups", key)) throw EKorvanHostError(Format("Группа \"%s\" не существует", {id}));
      groups.push_back(key);
    }
    FGroups = std::move(groups);
  }
  void Save() override {
    TSqliteTransaction transaction(FDb->Sql());
    // Only a new user checks its id; a saved or loaded one overwrites its own row through INSERT
    // OR REPLACE.
    if (!FSaved) FDb->CheckIdFree(FKey);
    TSqliteStatement& st = FDb->Sql().Cached(
        "INSERT OR REPLACE INTO korvan_users (id, name, full_name, description, area_id) VALUES (?, ?, ?, ?, ?)");
    st.BindInt64(1, static_cast<int64_t>(FKey));
    st.BindText(2, FName);
    st.BindText(3, FFullName);
    st.BindText(4, FDescription);
    st.BindInt64(5, static_cast<int64_t>(FArea));
    st.Execute();
    // All group rows are deleted and written again with positions 0, 1, 2… in list order, which
    // Load's ORDER BY position restores.
    TSqliteStatement& clear = FDb->Sql().Cached("DELETE FROM korvan_user_groups WHERE user_id = ?");
    clear.BindInt64(1, static_cast<int64_t>(FKey));
    clear.Execute();
    int64_t position = 0;
    for (THostKey group : FGroups) {
      TSqliteStatement& add =
          FDb->Sql().Cached("INSERT INTO korvan_user_groups (user_id, position, group_id) VALUES (?, ?, ?)");
      add.BindInt64(1, static_cast<int64_t>(FKey));
      add.BindInt64(2, position++);
      add.BindInt64(3, static_cast<int64_t>(group));
      add.Execute();
    }
    transaction.Commit();
    // Set only after the commit: if Save raises, the next Save checks the id again.
    FSaved = true;
  }

  // Appends to FGroups, so it is called once, on a freshly made object, as ItemAt does.
  void Load() {
    TSqliteStatement& st =
        FDb->Sql().Cached("SELECT name, full_name, description, area_id FROM korvan_users WHERE id = ?");
    {
      // The inner block resets the first statement before the group query runs.
      TStatementReset reset(st);
      st.BindInt64(1, static_cast<int64_t>(FKey));
      if (!st.Step()) throw EKorvanHostError(Format("Пользователь \"%s\" не существует", {LocalIdText(FKey)}));
      FName = st.ColumnText(0);
      FFullName = st.ColumnText(1);
      FDescription = st.ColumnText(2);
      FArea = static_cast<THostKey>(st.ColumnInt64(3));
    }
    TSqliteStatement& groups =
        FDb->Sql().Cached("SELECT group_id FROM korvan_user_groups WHERE user_id = ? ORDER BY position");
    TStatementReset reset(groups);
    groups.BindInt64(1, static_cast<int64_t>(FKey));
    while (groups.Step()) FGroups.push_back(static_cast<THostKey>(groups.ColumnInt64(0)));
  }

private:
  TRef<THostDb> FDb;
  THostKey FKey;
  bool FSaved;
  std::string FName, FFullName, FDescription;
  THostKey FArea = 0;
  std::vector<THostKey> FGroups;
};

// Counts first so CheckIndex can refuse an index outside 0 to count-1; with ids 5, 9 and 12, index
// 1 gives 9.
THostKey RowAt(THostDb& aDb, const char* aTable, int32_t anIndex) {
  int32_t count = static_cast<int32_t>(aDb.Sql().QueryInt64(std::string("SELECT COUNT(*) FROM ") + aTable, 0));
  CheckIndex(anIndex, count);
  TSqliteStatement& st = aDb.Sql().Cached(std::string("SELECT id FROM ") + aTable + " ORDER BY id LIMIT 1 OFFSET ?");
  TStatementReset reset(st);
  st.BindInt64(1, anIndex);
  // A row deleted between the count and this query leaves the offset past the end.
  if (!st.Step()) throw EKorvanHostError("Список изменился во время чтения");
  return static_cast<THostKey>(st.ColumnInt64(0));
}

// A new object's key: the given id, which no object may have yet.
THostKey NewObjectKey(THostDb& aDb, const std::string& anId, const char* aWhat) {
  THostKey key = NeedKey(anId, aWhat);
  // The id is not reserved here: Save checks it again inside its transaction, as another Add may
  // take it meanwhile.
  aDb.CheckIdFree(key);
  return key;
}

class THostUsers : public TRefObject, public IKorvanUsers {
public:
  explicit THostUsers(TRef<THostDb> aDb) : FDb(std::move(aDb)) {}
  int32_t Count() override { return static_cast<int32_t>(FDb->Sql().QueryInt64("SELECT COUNT(*) FROM korvan_users", 0)); }
  TRef<IKorvanUser> ItemAt(int32_t anIndex) override {
    // Each call makes a separate object, so changes to one show in another only after Save and a
    // new ItemAt.
    auto user = MakeRef<THostUser>(FDb, RowAt(*FDb, "korvan_users", anIndex), true);
    user->Load();
    return user;
  }
  TRef<IKorvanUser> Add(const std::string& anId) override {
    return MakeRef<THostUser>(FDb, NewObjectKey(*FDb, anId, "пользователя"), false);
  }

private:
  TRef<THostDb> FDb;
};

// ---- groups ----

class THostGroup : public TRefObject, public IKorvanRole {
public:
  THostGroup(TRef<THostDb> aDb, THostKey aKey, bool aSaved) : FDb(std::move(aDb)), FKey(aKey), FSaved(aSaved) {}

  std::string Id() override { return LocalIdText(FKey); }
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  std::string Description() override { return FDescription; }
  void SetDescription(const std::string& aText) override { FDescription = aText; }
  void Save() override {
    TSqliteTransaction transaction(FDb->Sql());
    // As for users: only an unsaved group checks its id, a saved one replaces its row.
    if (!FSaved) FDb->CheckIdFree(FKey);
    TSqliteStatement& st =
        FDb->Sql().Cached("INSERT OR REPLACE INTO korvan_groups (id, name, description) VALUES (?, ?, ?)");
    st.BindInt64(1, static_cast<int64_t>(FKey));
    st.BindText(2, FName);
    st.BindText(3, FDescription);
    st.Execute();
    transaction.Commit();
    FSaved = true;
  }
  void Load() {
    TSqliteStatement& st = FDb->Sql().Cached("SELECT name, description FROM korvan_groups WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(FKey));
    if (!st.Step()) throw EKorvanHostError(Format("Группа \"%s\" не существует", {LocalIdText(FKey)}));
    FName = st.ColumnText(0);
    FDescription = st.ColumnText(1);
  }

private:
  TRef<THostDb> FDb;
  THostKey FKey;
  bool FSaved;
  std::string FName, FDescription;
};

class THostGroups : public TRefObject, public IKorvanRoles {
public:
  explicit THostGroups(TRef<THostDb> aDb) : FDb(std::move(aDb)) {}
  int32_t Count() override { return static_cast<int32_t>(FDb->Sql().QueryInt64("SELECT COUNT(*) FROM korvan_groups", 0)); }
  TRef<IKorvanRole> ItemAt(int32_t anIndex) override {
    auto group = MakeRef<THostGroup>(FDb, RowAt(*FDb, "korvan_groups", anIndex), true);
    group->Load();
    return group;
  }
  TRef<IKorvanRole> Add(const std::string& anId) override {
    return MakeRef<THostGroup>(FDb, NewObjectKey(*FDb, anId, "группы"), false);
  }

private:
  TRef<THostDb> FDb;
};

// ---- access lists ----

class THostAC : public TRefObject, public IKorvanAC {
public:
  THostAC(TRef<THostDb> aDb, THostKey anObject, int32_t aRights)
      : FDb(std::move(aDb)), FObject(anObject), FRights(aRights) {}

  // Every bit asked for must be held: with rights 6, right 2 passes but right 3 does not (6 & 3 is
  // 2); rights -1 hold every bit.
  bool HasRight(int32_t aRight) override { return (FRights & aRight) == aRight; }

  // Each row is an array of four: user kind, user or group id text, and the set and clear values,
  // in stored position order.
  TVariant GetACL(const std::string& aSubClass) override {
    std::vector<TVariant> rows;
    TSqliteStatement& st = FDb->Sql().Cached(
        "SELECT user_kind, user_id, set_ops, clear_ops FROM korvan_acl WHERE object_id = ? AND sub_class = ? "
        "ORDER BY position");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(FObject));
    st.BindText(2, aSubClass);
    while (st.Step())
      rows.push_back(TVariant::ArrayOf({TVariant(static_cast<int32_t>(st.ColumnInt64(0))),
                                        TVariant(LocalIdText(static_cast<THostKey>(st.ColumnInt64(1))), VT_BSTR),
                                        TVariant(static_cast<int32_t>(st.ColumnInt64(2))),
                                        TVariant(static_cast<int32_t>(st.ColumnInt64(3)))}));
    return TVariant::ArrayOf(rows);
  }

  // Every row is read and checked before the transaction starts, so a bad row leaves the stored
  // list untouched.
  void SetACL(const std::string& aSubClass, const TVariant& aRows) override {
    if (aSubClass.empty()) throw EKorvanHostError("Для списка доступа нужен подкласс");
    struct TEntry {
      int32_t Kind;
      THostKey User;
      int32_t Set, Clear;
    };
    std::vector<TEntry> entries;
    for (const TVariant& row : ArrayItems(aRows, "Список доступа")) {
      std::vector<TVariant> values = ArrayItems(row, "Строка списка доступа");
      // Exactly four values, in the order GetACL gives them.
      if (values.size() != 4) throw EKorvanHostError("Строка списка доступа должна содержать четыре значения");
      TEntry entry{};
      std::string id;
      try {
        entry.Kind = values[0].AsInteger();
        id = values[1].AsString();
        entry.Set = values[2].AsInteger();
        entry.Clear = values[3].AsInteger();
      } catch (const EVariantError& e) {
        throw EKorvanHostError(Format("Недопустимая строка списка доступа: %s", {e.Message()}));
      }
      // An entry grants only to whom it names: an unknown user or group is refused.
      const char* table = entry.Kind == kukUser ? "korvan_users" : entry.Kind == kukGroup ? "korvan_groups" : nullptr;
      // A kind that is neither a user nor a group has no table to check against.
      if (!table) throw EKorvanHostError(Format("%d не является видом пользователя", {entry.Kind}));
      THostKey key;
      if (!TryParseLocalId(id, key) || key == 0 || !RowExists(*FDb, table, key))
        throw EKorvanHostError(Format(entry.Kind == kukUser ? "Пользователь \"%s\" не существует"
                                                            : "Группа \"%s\" не существует",
                                      {id}));
      entry.User = key;
      entries.push_back(entry);
    }
    // The subclass's list is replaced whole: its rows are deleted and the entries written with
    // positions from 0.
    TSqliteTransaction transaction(FDb->Sql());
    TSqliteStatement& clear = FDb->Sql().Cached("DELETE FROM korvan_acl WHERE object_id = ? AND sub_class = ?");
    clear.BindInt64(1, static_cast<int64_t>(FObject));
    clear.BindText(2, aSubClass);
    clear.Execute();
    int64_t position = 0;
    for (const TEntry& entry : entries) {
      TSqliteStatement& st = FDb->Sql().Cached(
          "INSERT INTO korvan_acl (object_id, sub_class, position, user_kind, user_id, set_ops, clear_ops) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)");
      st.BindInt64(1, static_cast<int64_t>(FObject));
      st.BindText(2, aSubClass);
      st.BindInt64(3, position++);
      st.BindInt64(4, entry.Kind);
      st.BindInt64(5, static_cast<int64_t>(entry.User));
      st.BindInt64(6, entry.Set);
      st.BindInt64(7, entry.Clear);
      st.Execute();
    }
    transaction.Commit();
  }

private:
  TRef<THostDb> FDb;
  THostKey FObject;
  int32_t FRights;
};

class THostObjectRights : public TRefObject, public IKorvanObjectRights {
public:
  // Holds only the area id of the map the object's layer belongs to.
  explicit THostObjectRights(THostKey anArea) : FArea(anArea) {}
  std::string AreaId() override { return LocalIdText(FArea); }

private:
  THostKey FArea;
};

// The keys of the system user and the system group that AccessControl treats as administrators.
constexpr THostKey SystemUser = 3;
constexpr THostKey SystemGroup = 4;

} // namespace

// ---- the logged-on user ----

TRef<IKorvanUsers> THostDb::Users() { return MakeHostUsers(TRef<THostDb>(this)); }

TRef<IKorvanRoles> THostDb::Groups() { return MakeHostGroups(TRef<THostDb>(this)); }

std::string THostDb::LogonUserId() { return LocalIdText(FLogonUser); }

void THostDb::SetLogonUserId(const std::string& anId) {
  // A zero key from FindRow is taken as no such user.
  const THostKey key = FindRow("korvan_users", anId);
  if (!key) throw EKorvanHostError(Format("Пользователь \"%s\" не существует", {anId}));
  FLogonUser = key;
}

TRef<IKorvanAC> THostDb::AccessControl() {
  // The system user and the members of the system group administer the database.
  bool admin = FLogonUser == SystemUser;
  TSqliteStatement& st = Sql().Cached("SELECT 1 FROM korvan_user_groups WHERE user_id = ? AND group_id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(FLogonUser));
  st.BindInt64(2, static_cast<int64_t>(SystemGroup));
  // Only saved group memberships count, as the check reads korvan_user_groups.
  admin = admin || st.Step();
  // Object 0 with all bits set (-1) for an administrator, with none (0) for anyone else.
  return MakeHostAC(TRef<THostDb>(this), 0, admin ? -1 : 0);
}

// ---- rights of map objects ----

TRef<IKorvanObjectRights> THostMapObjects::ObjectRights(const std::string& anId) {
  THostKey key;
  // Unparsable text raises, while an id with no object, or none whose layer and map are found by
  // the join, gives nil.
  if (!TryParseLocalId(anId, key)) throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {anId}));
  TSqliteStatement& st = FDb->Sql().Cached(
      "SELECT m.area_id FROM korvan_objects o JOIN korvan_layers l ON l.id = o.layer_id "
      "JOIN korvan_maps m ON m.id = l.map_id WHERE o.id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(key));
  if (!st.Step()) return nullptr;
  // The area comes from the map of the object's layer, not from the object itself.
  return MakeRef<THostObjectRights>(static_cast<THostKey>(st.ColumnInt64(0)));
}

TRef<IKorvanUsers> MakeHostUsers(TRef<THostDb> aDb) { return MakeRef<THostUsers>(std::move(aDb)); }
TRef<IKorvanRoles> MakeHostGroups(TRef<THostDb> aDb) { return MakeRef<THostGroups>(std::move(aDb)); }
TRef<IKorvanAC> MakeHostAC(TRef<THostDb> aDb, THostKey anObject, int32_t aRights) {
  return MakeRef<THostAC>(std::move(aDb), anObject, aRights);
}
