/*
 * Looks up the host's system objects and walks their owner tree. A lookup by local id goes
 * straight to the database, while lookups by GUID and by name scan the database's list of the
 * kind; a TKorvanID lookup chains id, then GUID, then name. The anonymous helpers carry the shared
 * work: ForEachChild visits the children a host call returns and can stop early, WalkDown collects
 * objects of a kind below a start, and MakeID builds a TKorvanID with strict or lenient GUID
 * reading. Every query asks the host afresh, and nothing is cached here.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"

#include <algorithm>

#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/ole/Guid.h"
#include "platform/rtl/TextCase.h"

namespace {

// The visitor gets each non-nil child in the host's order and returns true to stop the walk early;
// a nil list from the host means there are no children.
template <class F> void ForEachChild(IKorvanSysObjectInfo& anObject, int32_t aKind, int32_t aMode, F aVisit) {
  TRef<IKorvanSysObjects> children = anObject.Children(aKind, aMode);
  if (!children) return;
  for (int32_t i = 0, count = children->Count(); i < count; ++i)
    if (TRef<IKorvanSysObjectInfo> child = children->Item(i)) {
      if (aVisit(child)) return;
    }
}

// A linear scan that returns the first match, so of two names differing only in case the one
// earlier in the host's order wins; a nil list gives nil.
TRef<IKorvanSysObjectInfo> FirstByName(IKorvanSysObjects* aList, std::string_view aName) {
  if (!aList) return nullptr;
  for (int32_t i = 0, count = aList->Count(); i < count; ++i) {
    TRef<IKorvanSysObjectInfo> item = aList->Item(i);
    if (item && SameText(item->Name(), aName)) return item;
  }
  return nullptr;
}

// Walks the objects of a kind at or below anObject, not descending into objects of the kind.
template <class F> void WalkDown(IKorvanSysObjectInfo* anObject, int32_t aType, F aHit) {
  // The start itself counts: called on an object of the kind, it reports just that object and
  // nothing under it.
  if (!anObject) return;
  if (anObject->TypeCode() == aType) {
    aHit(*anObject);
    return;
  }
  ForEachChild(*anObject, aType, kcmDescend, [&](TRef<IKorvanSysObjectInfo>& aChild) {
    WalkDown(aChild.Get(), aType, aHit);
    return false;
  });
}

// With aStrictGuid, a present GUID text goes through StringToGUID; without it, TGUIDEx::FromString
// is used, which turns malformed text into the empty GUID.
TKorvanID MakeID(IKorvanSysObjectInfo& anObject, bool aStrictGuid) {
  TKorvanID result;
  result.ID = StrToBinId(anObject.Id());
  result.Name = anObject.Name();
  const std::string guid = anObject.Guid();
  if (aStrictGuid) {
    // An object without a GUID has the empty GUID; a text that is there must be one.
    if (!guid.empty()) result.Guid = StringToGUID(guid);
  } else {
    result.Guid = TGUIDEx::FromString(guid);
  }
  result.Identity = anObject.Identity();
  return result;
}

} // namespace

TRef<IKorvanSysObjectInfo> TSysObjectsHelper::GetSysObjectByID(std::string_view anID) {
  // An empty id never reaches the host.
  if (anID.empty()) return nullptr;
  return Db().GetSysObject(std::string(anID));
}

TRef<IKorvanSysObjectInfo> TSysObjectsHelper::GetSysObjectByGuid(const TGUID& aGuid, int32_t aType) {
  // The host's GUID text is compared with GUIDToString's output as exact strings, so the two must
  // agree in letter case and format to match.
  if (TGUIDEx::IsEmptyGUID(aGuid)) return nullptr;
  const std::string text = GUIDToString(aGuid);
  TRef<IKorvanSysObjects> all = Db().SystemObjects(aType, kcmDescend);
  for (int32_t i = 0, count = all ? all->Count() : 0; i < count; ++i) {
    TRef<IKorvanSysObjectInfo> item = all->Item(i);
    if (item && item->Guid() == text) return item;
  }
  return nullptr;
}

TRef<IKorvanSysObjectInfo> TSysObjectsHelper::GetSysObjectByName(std::string_view aName, int32_t aType) {
  if (aName.empty()) return nullptr;
  return FirstByName(Db().SystemObjects(aType, kcmDescend).Get(), aName);
}

TRef<IKorvanSysObjectInfo> TSysObjectsHelper::GetSysObjectByName(IKorvanSysObjectInfo* anOwner,
                                                                 std::string_view aName, int32_t aType) {
  if (!anOwner || aName.empty()) return nullptr;
  return FirstByName(anOwner->Children(aType, kcmOwn).Get(), aName);
}

TRef<IKorvanSysObjectInfo> TSysObjectsHelper::GetSysObjectByCID(const TKorvanID& anID, int32_t aType) {
  // Trace: an ID that is set but unknown, with a GUID set, falls through to the GUID search. An ID
  // that is set but unknown, with no GUID, ends at nil, because the name is tried only when the ID
  // is empty.
  if (!anID.ID.IsEmpty()) {
    if (TRef<IKorvanSysObjectInfo> hit = GetSysObjectByID(anID.ID.ToString())) return hit;
  }
  if (!TGUIDEx::IsEmptyGUID(anID.Guid)) {
    if (TRef<IKorvanSysObjectInfo> hit = GetSysObjectByGuid(anID.Guid, aType)) return hit;
    return nullptr;
  }
  if (anID.ID.IsEmpty() && !anID.Name.empty()) return GetSysObjectByName(anID.Name, aType);
  return nullptr;
}

TKorvanID TSysObjectsHelper::GetSysObjectCID(IKorvanSysObjectInfo* anObject) {
  if (!anObject) return TKorvanID();
  return MakeID(*anObject, true);
}

TKorvanID TSysObjectsHelper::GetSysObjectCID(std::string_view anID) {
  return GetSysObjectCID(GetSysObjectByID(anID).Get());
}

// An empty or unknown owner id gives an empty array.
TKorvanIDDynArray TSysObjectsHelper::GetSysObjectCIDs(std::string_view anOwnerID, int32_t aType) {
  TKorvanIDDynArray result;
  WalkDown(GetSysObjectByID(anOwnerID).Get(), aType,
           [&](IKorvanSysObjectInfo& anObject) { result.push_back(GetSysObjectCID(&anObject)); });
  return result;
}

void TSysObjectsHelper::GetNamesRecursive(IKorvanSysObjectInfo* aSysObject, int32_t aType,
                                          std::vector<std::string>& aList) {
  WalkDown(aSysObject, aType, [&](IKorvanSysObjectInfo& anObject) { aList.push_back(anObject.Name()); });
}

void TSysObjectsHelper::GetIDsRecursive(IKorvanSysObjectInfo* aSysObject, int32_t aType,
                                        std::vector<std::string>& aList) {
  WalkDown(aSysObject, aType, [&](IKorvanSysObjectInfo& anObject) { aList.push_back(anObject.Id()); });
}

bool TSysObjectsHelper::ObjectInChain(std::string_view anOwnerID, std::string_view anObjectID) {
  return ObjectInChain(GetSysObjectByID(anOwnerID).Get(), anObjectID);
}

bool TSysObjectsHelper::ObjectInChain(IKorvanSysObjectInfo* anOwner, std::string_view anObjectID) {
  if (!anOwner) return false;
  bool found = false;
  // found is overwritten for each child, but the walk stops at the first true, so a hit is never
  // lost. Ids are compared exactly, with case.
  ForEachChild(*anOwner, ksoAnyKind, kcmOwn, [&](TRef<IKorvanSysObjectInfo>& aChild) {
    found = aChild->Id() == anObjectID || ObjectInChain(aChild.Get(), anObjectID);
    return found;
  });
  return found;
}

void TSysObjectsHelper::GetElementsRecursiveUp(IKorvanSysObjectInfo* anObject, int32_t aType,
                                               std::vector<std::string>& aList) {
  // Starts at the object itself and climbs through its owners. aList is appended to and is not
  // cleared.
  for (TRef<IKorvanSysObjectInfo> object(anObject); object; object = object->Owner())
    ForEachChild(*object, aType, kcmOwn, [&](TRef<IKorvanSysObjectInfo>& aChild) {
      aList.push_back(aChild->Id());
      return false;
    });
}

void TSysObjectsHelper::GetInheritedObjects(std::string_view anObjectID, int32_t aType,
                                            std::vector<std::string>& aList) {
  GetElementsRecursiveUp(GetSysObjectByID(anObjectID).Get(), aType, aList);
}

void TSysObjectsHelper::GetInheritedObjects(IKorvanSysObjectInfo* anObject, int32_t aType,
                                            std::vector<std::string>& aList) {
  GetElementsRecursiveUp(anObject, aType, aList);
}

void TSysObjectsHelper::GetDifsInheritedObjects(std::string_view anObjectID1, std::string_view anObjectID2,
                                                int32_t aType, std::vector<std::string>& aList) {
  std::vector<std::string> first, second;
  GetInheritedObjects(anObjectID1, aType, first);
  GetInheritedObjects(anObjectID2, aType, second);
  // Example: the first object inherits {a, B} and the second inherits {b}; only a is added,
  // because B and b are equal when case is ignored.
  for (const std::string& id : first)
    if (std::none_of(second.begin(), second.end(), [&](const std::string& other) { return SameText(id, other); }))
      aList.push_back(id);
}

void TSysObjectsHelper::CheckKind(IKorvanSysObjectInfo& anObject, int32_t aType) {
  // Only the type code is compared; the message copies the one that a failed interface cast gives.
  if (anObject.TypeCode() != aType) throw EIntfCastError("Interface not supported");
}

TKorvanID TSysObjectsHelper::GetKorvanID(IKorvanSysObjectInfo& anObject) { return MakeID(anObject, false); }

std::string TSysObjectsHelper::GetAreaId(IKorvanSysObjectInfo* anObject) {
  // The object itself is checked first, so an area returns its own id.
  for (TRef<IKorvanSysObjectInfo> object(anObject); object; object = object->Owner())
    if (object->TypeCode() == ksoArea) return object->Id();
  return std::string();
}

std::string TSysObjectsHelper::GetSysObjectPath(IKorvanSysObjectInfo* anObject) {
  if (!anObject) return std::string();
  std::string path = anObject->Name();
  // Each owner's name is put in front. A layer L in map M in area A gives "A\M\L".
  for (TRef<IKorvanSysObjectInfo> owner = anObject->Owner(); owner; owner = owner->Owner())
    path = owner->Name() + "\\" + path;
  return path;
}
