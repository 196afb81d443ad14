#pragma once
// Writes the administrative records of the host database: projects and their maps, users, groups and
// the access lists of metadata objects. The built-in system user and system group are never changed.

#include <string>
#include <string_view>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"

class TProjectData;
class TProjectContentDataList;
class TUserData;
class TUserGroupData;
class TACLDataList;

inline constexpr const char* SystemUserId = "000000000003";
inline constexpr const char* SystemGroupId = "000000000004";

class TProjectsHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  // nil when no project has the id.
  TRef<IKorvanProject> FindProject(std::string_view anID);
  // Writes the name; a new project is made in its owner area, which must exist.
  std::string AddOrUpdateProject(TProjectData& aData);
  // Adds the map to the project's list when both exist and it is not there yet; nothing is saved.
  void TryAddInProject(std::string_view aProjectID, std::string_view aMapID);
  // Adds the listed maps (ObjectID2) to the project; items naming no map are removed from the list.
  void AppendProjectContent(std::string_view aProjectID, TProjectContentDataList& aProjectContent);
};

class TUsersHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  TRef<IKorvanUser> FindUser(std::string_view anID);
  bool IsExist(std::string_view anID) { return FindUser(anID) != nullptr; }
  // Writes name, full name, description and area; password, groups and access lists are not written.
  std::string AddOrUpdateUser(TUserData& aData);
  // Writes the user's groups; group ids naming no group are removed from aData's list first.
  void UpdateUserGroups(TUserData& aData);
};

class TGroupsHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  TRef<IKorvanRole> FindUserGroup(std::string_view anID);
  bool IsExist(std::string_view anID) { return FindUserGroup(anID) != nullptr; }
  std::string AddOrUpdateUserGroup(TUserGroupData& aData);
};

class TACHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  // The subclasses of the access lists, in the order they are written.
  static const char* const SubClasses[11];

  // Appends the host's entries of one subclass (their ObjectID stays null).
  void GetACL(IKorvanAC& anAC, const std::string& aSubClass, TACLDataList& aList);
  // Merges the entries into the host's lists, subclass by subclass. A group's entry naming no group,
  // and any other entry naming no user, is removed from aList first; an entry gives its operations to
  // the host's entry of the same user, object, subclass text (exactly) and user kind, and is appended
  // when there is none (so always when it names an object).
  void UpdateACL(IKorvanAC& anAC, TACLDataList& aList);
  // UpdateACL on the access control of the area, project, map, layer, style, semantic table or reference
  // book with that id; raises EKorvanException "Объект %s не найден" for any other id.
  void UpdateObjectACL(std::string_view anObjectID, TACLDataList& aList);
};
