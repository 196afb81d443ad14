#pragma once
// Conversion between global id texts (id-space GUID in braces, then the decimal number) and local ids
// from the database's list of id spaces, without a host call per id.

#include <cstdint>
#include <string>
#include <string_view>

#include "Libraries/QelLib/foundation/BinIds.h"
#include "platform/rtl/RefObjects.h"

class IKorvanDb;
class TRunContext;

// One id space: its number and its GUID text.
class TIDMapper : public TRefObject {
public:
  TIDMapper() = default;
  TIDMapper(std::string aGUID, uint16_t anIdSpace) : FIdSpace(anIdSpace), FGUID(std::move(aGUID)) {}

  uint16_t IdSpace() const { return FIdSpace; }
  const std::string& GUID() const { return FGUID; }

private:
  uint16_t FIdSpace = 0;
  std::string FGUID;
};

// The known id spaces; hands out numbers for GUIDs the database did not report.
class TIDMapperList : public Generics::TRefObjectList<TIDMapper> {
public:
  TIDMapperList() : Generics::TRefObjectList<TIDMapper>(true) {}

  // Appends a mapper; the next free id space is not changed.
  void Add(const std::string& aGuid, uint16_t aSpace);
  // The id space of the GUID (ignoring case). An unknown GUID gets the first number from the next free
  // one on that no mapper holds, so it never takes the space of another GUID.
  uint16_t EnsureIdSpace(const std::string& aGUID);
  TIDMapper* Find(std::string_view aGUID) const;
  TIDMapper* Find(uint16_t anIdSpace) const;
  bool Exists(std::string_view aGUID) const { return Find(aGUID) != nullptr; }
  bool Exists(uint16_t anIdSpace) const { return Find(anIdSpace) != nullptr; }
  // Empties the list; the next free id space becomes 0.
  void Clear();
  TIDMapper* GetItem(int32_t anIndex) const { return Items(anIndex); }
  int32_t NextIdSpace() const { return FIdSpace; }

private:
  int32_t FIdSpace = 0;
};

// Global and local ids of the open database for the import; one per run context.
class TIDManager : public TRefObject {
public:
  TIDManager() = default;

  void Clear() { FIdMapperList.Clear(); }
  // The id spaces the database reports, in its order; the list is cleared first.
  void Init(IKorvanDb* anKorvanDb);
  // The null id for an empty text. The first 38 characters are the GUID, given its id space first,
  // the next (at most 16) the signed decimal number; a number that does not convert raises
  // EConvertError after the GUID was taken in.
  TBinId GlobalIdToLocalId(std::string_view aGUID);
  // The GUID of the id's space followed by the signed number; an unknown space raises.
  std::string LocalIdToGlobalId(const TBinId& anId) const;
  std::string ToLocalId(std::string_view aGlobalId);
  std::string ToGlobalId(std::string_view aLocalId) const;

  const TIDMapperList& IdMapperList() const { return FIdMapperList; }

private:
  TIDMapperList FIdMapperList;
};

// The id manager of the run context.
TIDManager& IDManager(TRunContext& aRunContext);
// The id manager of the current run context.
TIDManager& IDManager();
