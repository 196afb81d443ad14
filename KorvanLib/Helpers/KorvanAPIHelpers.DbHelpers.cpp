#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"

#include <charconv>
#include <iterator>

#include "KorvanLib/Helpers/KorvanAPIHelpers.Maps.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.MapObjects.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.Projects.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.RefBooks.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SemData.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SemTables.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjectHelpers.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.TopoRelations.h"
#include "platform/ole/Guid.h"
#include "platform/ole/LocalIds.h"

namespace {

[[noreturn]] void RaiseInvalidId(std::string_view aText) {
  throw EInvalidKorvanGlobalID(Format("Ошибочный идентификатор объекта \"%s\"", {std::string(aText)}));
}

// The GUID at the start of aText in its braced upper-case form; aPos is left behind it.
bool ReadSpaceId(std::string_view aText, size_t& aPos, std::string& aSpaceId) {
  static constexpr size_t Groups[] = {8, 4, 4, 4, 12};
  size_t pos = 0;
  if (pos < aText.size() && (aText[pos] == '{' || aText[pos] == '(')) ++pos;
  std::string space = "{";
  for (size_t g = 0; g < std::size(Groups); ++g) {
    if (g > 0) {
      space += '-';
      if (pos < aText.size() && aText[pos] == '-') ++pos;
    }
    for (size_t i = 0; i < Groups[g]; ++i, ++pos) {
      const char c = pos < aText.size() ? aText[pos] : '\0';
      if (c >= 'a' && c <= 'f') space += static_cast<char>(c - 'a' + 'A');
      else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) space += c;
      else return false;
    }
  }
  if (pos < aText.size() && (aText[pos] == '}' || aText[pos] == ')')) ++pos;
  aSpaceId = space + "}";
  aPos = pos;
  return true;
}

} // namespace

bool TKorvanGlobalId::TryParse(std::string_view aText) {
  Clear();
  size_t pos = 0;
  std::string space;
  if (!ReadSpaceId(aText, pos, space)) return false;
  std::string_view digits = aText.substr(pos);
  int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  if (number < INT32_MIN || number > static_cast<int64_t>(UINT32_MAX)) return false;
  SpaceId = std::move(space);
  Number = static_cast<int32_t>(static_cast<uint32_t>(number));
  return true;
}

// ---- TObjectsHelper ----

IKorvanDb& TObjectsHelper::Db() const { return FHelper->Db(); }
ILogger& TObjectsHelper::Log() const { return FHelper->Log(); }

void TObjectsHelper::WriteSysData(IInterface& anObject, TObjectData& aData) {
  TRef<IKorvanSysObjectInfo> object = KorvanCast<IKorvanSysObjectInfo>(TRef<IInterface>(&anObject));
  TKorvanSysObjectsHelper::UpdateSysObject(*object, aData, FHelper->CreateIDConvertor().Get());
}

void TObjectsHelper::MakeCopyRecord(TMetaObjectData& aData, const std::string& anOwnerId) {
  aData.SetID(StrToBinId(Db().NewId()));
  aData.SetGuid(TGUIDEx::GetNewGUID());
  aData.SetName("Копия_" + aData.Name());
  aData.SetOwnerID(StrToBinId(anOwnerId));
}

TRef<TObjectData> TObjectsHelper::ReadSysData(IInterface& anObject) {
  TRef<IKorvanSysObjectInfo> object = KorvanCast<IKorvanSysObjectInfo>(TRef<IInterface>(&anObject));
  return TKorvanSysObjectsHelper::SysObjectToData(*object, FHelper->CreateIDConvertor().Get());
}

// ---- TKorvanDbHelper ----

TKorvanDbHelper::TKorvanDbHelper(TRef<IKorvanDb> aDb, TRef<ILogger> aLog)
    : FDb(std::move(aDb)), FLog(aLog ? std::move(aLog) : TRef<ILogger>(MakeRef<TNullLog>())) {
  QEL_ASSERT(FDb, "The database helper needs a database");
  FSysObjects = std::make_unique<TSysObjectsHelper>(this);
  FMapsHelper = std::make_unique<TMapsHelper>(this);
  FVectorMapsHelper = std::make_unique<TVectorMapsHelper>(this);
  FRasterMapsHelper = std::make_unique<TRasterMapsHelper>(this);
  FRastersHelper = std::make_unique<TRastersHelper>(this);
  FLayersHelper = std::make_unique<TLayersHelper>(this);
  FStylesHelper = std::make_unique<TStylesHelper>(this);
  FDbTables = std::make_unique<TDbTablesHelper>(this);
  FSemTablesHelper = std::make_unique<TSemTablesHelper>(this);
  FRefBooksHelper = std::make_unique<TRefBooksHelper>(this);
  FProjectsHelper = std::make_unique<TProjectsHelper>(this);
  FUsersHelper = std::make_unique<TUsersHelper>(this);
  FGroupsHelper = std::make_unique<TGroupsHelper>(this);
  FSemDataHelper = std::make_unique<TSemDataHelper>(this);
  FMapObjectsHelper = std::make_unique<TMapObjectsHelper>(this);
  FTopoRelationsHelper = std::make_unique<TTopoRelationsHelper>(this);
  FRefBookContent = std::make_unique<TRefBookContentHelper>(this);
  FAC = std::make_unique<TACHelper>(this);
}

TKorvanDbHelper::~TKorvanDbHelper() = default;

TRef<IKorvanIDConvertor> TKorvanDbHelper::CreateIDConvertor() { return MakeRef<TKorvanDbIDConvertor>(FDb); }

TRef<IKorvanIDGenerator> TKorvanDbHelper::CreateIDGenerator() { return MakeRef<TKorvanDbIDGenerator>(FDb); }

std::string TKorvanDbHelper::ToLocalId(IKorvanDb& aDb, std::string_view aGlobalId) {
  if (aGlobalId.empty()) return std::string();
  uint64_t key;
  if (aGlobalId.size() == LocalIdLength) {
    if (!TryParseLocalId(aGlobalId, key)) RaiseInvalidId(aGlobalId);
    return std::string(aGlobalId);
  }
  TKorvanGlobalId id;
  if (!id.TryParse(aGlobalId)) RaiseInvalidId(aGlobalId);
  return aDb.GlobalToLocalId(TVariant(id.SpaceId, VT_BSTR),
                             TVariant(static_cast<int64_t>(static_cast<uint32_t>(id.Number))));
}

std::string TKorvanDbHelper::ToGlobalId(IKorvanDb& aDb, std::string_view aLocalId) {
  if (aLocalId.empty()) return std::string();
  TKorvanGlobalId id;
  if (id.TryParse(aLocalId)) return std::string(aLocalId);
  uint64_t key;
  if (aLocalId.size() != LocalIdLength || !TryParseLocalId(aLocalId, key)) RaiseInvalidId(aLocalId);
  TVariant space, unused;
  aDb.LocalToGlobalId(std::string(aLocalId), space, unused);
  return space.AsString() + std::to_string(static_cast<uint32_t>(key & 0xFFFFFFFFu));
}

void TKorvanDbHelper::RegisterIDSpace(IKorvanDb& aDb, std::string_view aGlobalId) {
  // The GUID is read by the one rule of global ids, whatever its form.
  size_t end = 0;
  std::string space;
  if (!ReadSpaceId(aGlobalId, end, space)) RaiseInvalidId(aGlobalId);
  aDb.RegisterIdSpace(space);
}
