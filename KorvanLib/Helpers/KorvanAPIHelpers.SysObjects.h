#pragma once
// Finds the host's metadata objects through their system-object view: by local id, GUID, name or a
// TKorvanID, and walks the owner tree of the database up and down.

#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "KorvanLib/Model/KorvanIDs.h"

class TSysObjectsHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  // The object with that local id; nil when none.
  TRef<IKorvanSysObjectInfo> GetSysObjectByID(std::string_view anID);
  // The object of the kind with that GUID; nil for the empty GUID or when none.
  TRef<IKorvanSysObjectInfo> GetSysObjectByGuid(const TGUID& aGuid, int32_t aType);
  // The first object of the kind in the database whose name equals aName ignoring case; nil when none.
  TRef<IKorvanSysObjectInfo> GetSysObjectByName(std::string_view aName, int32_t aType);
  // The first own child of the kind of anOwner with that name ignoring case; nil when none.
  TRef<IKorvanSysObjectInfo> GetSysObjectByName(IKorvanSysObjectInfo* anOwner, std::string_view aName,
                                                int32_t aType);
  // By ID when set (a hit of any kind is the result: aType is not compared), else by the GUID of the
  // kind, else by name when neither ID nor GUID is set; nil when nothing is found.
  TRef<IKorvanSysObjectInfo> GetSysObjectByCID(const TKorvanID& anID, int32_t aType);

  // The identity of the object, its id and GUID read strictly; empty for nil.
  TKorvanID GetSysObjectCID(IKorvanSysObjectInfo* anObject);
  TKorvanID GetSysObjectCID(std::string_view anID);
  // Every object of the kind at or below the owner.
  TKorvanIDDynArray GetSysObjectCIDs(std::string_view anOwnerID, int32_t aType);
  // Names / ids of every object of the kind at or below the object; an object of the kind is not
  // descended into.
  void GetNamesRecursive(IKorvanSysObjectInfo* aSysObject, int32_t aType, std::vector<std::string>& aList);
  void GetIDsRecursive(IKorvanSysObjectInfo* aSysObject, int32_t aType, std::vector<std::string>& aList);
  // Whether the object lies anywhere below the owner.
  bool ObjectInChain(std::string_view anOwnerID, std::string_view anObjectID);
  bool ObjectInChain(IKorvanSysObjectInfo* anOwner, std::string_view anObjectID);
  // Ids of the own children of the kind of the object and of each of its owners, nearest first.
  void GetElementsRecursiveUp(IKorvanSysObjectInfo* anObject, int32_t aType, std::vector<std::string>& aList);
  void GetInheritedObjects(std::string_view anObjectID, int32_t aType, std::vector<std::string>& aList);
  void GetInheritedObjects(IKorvanSysObjectInfo* anObject, int32_t aType, std::vector<std::string>& aList);
  // The inherited ids of the first object that the second does not inherit (ignoring case).
  void GetDifsInheritedObjects(std::string_view anObjectID1, std::string_view anObjectID2, int32_t aType,
                               std::vector<std::string>& aList);

  // Raises EIntfCastError "Interface not supported", as the cast of the object to the kind's interface
  // does, unless the object is of the kind.
  static void CheckKind(IKorvanSysObjectInfo& anObject, int32_t aType);
  // The identity of an object that must not be nil; a malformed GUID text gives the empty GUID.
  static TKorvanID GetKorvanID(IKorvanSysObjectInfo& anObject);
  // The id of the area at or above the object; empty when there is none.
  static std::string GetAreaId(IKorvanSysObjectInfo* anObject);
  // The names from the top down to the object, joined by "\".
  static std::string GetSysObjectPath(IKorvanSysObjectInfo* anObject);
};
