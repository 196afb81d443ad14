/*
 * Keeps the run context's table of id spaces, each a 16-bit number paired with a GUID text, filled
 * by Init from the database's array of space and GUID pairs. A global id becomes a local one by
 * finding or allocating the space of its first 38 characters and reading the rest as a number. The
 * reverse prints the space's GUID followed by the number. Lookups scan the list in order,
 * comparing GUIDs without regard to case.
 */
#include "import/IdManagers.h"

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "import/HexIds.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

void TIDMapperList::Add(const std::string& aGuid, uint16_t aSpace) {
  Generics::TRefObjectList<TIDMapper>::Add(MakeRef<TIDMapper>(aGuid, aSpace).Get());
}

uint16_t TIDMapperList::EnsureIdSpace(const std::string& aGUID) {
  if (TIDMapper* mapper = Find(std::string_view(aGUID))) return mapper->IdSpace();
  while (FIdSpace <= 0xFFFF && Exists(static_cast<uint16_t>(FIdSpace))) ++FIdSpace;
  if (FIdSpace > 0xFFFF) throw Exception(Format("Не осталось свободного пространства идентификаторов для %s", {aGUID}));
  const auto space = static_cast<uint16_t>(FIdSpace++);
  Add(aGUID, space);
  return space;
}

TIDMapper* TIDMapperList::Find(std::string_view aGUID) const {
  for (TIDMapper* mapper : *this)
    if (SameText(mapper->GUID(), aGUID)) return mapper;
  return nullptr;
}

TIDMapper* TIDMapperList::Find(uint16_t anIdSpace) const {
  for (TIDMapper* mapper : *this)
    if (mapper->IdSpace() == anIdSpace) return mapper;
  return nullptr;
}

void TIDMapperList::Clear() {
  Generics::TRefObjectList<TIDMapper>::Clear();
  FIdSpace = 0;
}

void TIDManager::Init(IKorvanDb* anKorvanDb) {
  FIdMapperList.Clear();
  const TVariant spaces = anKorvanDb->IdSpaces();
  if (!spaces.IsArray()) return;
  // Each entry is itself an array: the space number at its lower bound, the GUID text next. That
  // lower bound is read, not assumed.
  for (int32_t i = spaces.ArrayLowBound(1); i <= spaces.ArrayHighBound(1); ++i) {
    const TVariant entry = spaces.GetElement(i);
    const int32_t low = entry.ArrayLowBound(1);
    const int32_t space = entry.GetElement(low).AsInteger();
    if (space < 0 || space > 0xFFFF) throw Exception(Format("Неверное пространство идентификаторов: %d", {space}));
    FIdMapperList.Add(entry.GetElement(low + 1).AsString(), static_cast<uint16_t>(space));
  }
}

TBinId TIDManager::GlobalIdToLocalId(std::string_view aGUID) {
  if (aGUID.empty()) return {};
  const std::string_view guid = Utf8Left(aGUID, 38);
  TBinId id;
  // The GUID is taken in first: a text whose number does not convert still leaves its GUID known.
  id.IdSpace = FIdMapperList.EnsureIdSpace(std::string(guid));
  // The cast keeps a negative number's 32-bit pattern: -5 is stored that way and printed back as
  // -5 by LocalIdToGlobalId.
  id.Number = static_cast<uint32_t>(StrToInt(Utf8Left(aGUID.substr(guid.size()), 16)));
  return id;
}

std::string TIDManager::LocalIdToGlobalId(const TBinId& anId) const {
  const TIDMapper* mapper = FIdMapperList.Find(anId.IdSpace);
  if (!mapper) throw Exception(Format("Неизвестное пространство идентификаторов: %d", {static_cast<int>(anId.IdSpace)}));
  return Format("%s%d", {mapper->GUID(), static_cast<int32_t>(anId.Number)});
}

std::string TIDManager::ToLocalId(std::string_view aGlobalId) {
  return BinIdToLocalIdText(GlobalIdToLocalId(aGlobalId));
}

std::string TIDManager::ToGlobalId(std::string_view aLocalId) const {
  return LocalIdToGlobalId(LocalIdToBinId(aLocalId));
}

TIDManager& IDManager(TRunContext& aRunContext) {
  return aRunContext.Attached<TIDManager>();
}

TIDManager& IDManager() {
  return IDManager(CurrentRunContext());
}
