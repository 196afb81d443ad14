/*
 * Builds the database helper, which owns one per-kind helper for each kind of host object and
 * gives them shared access to the database, the log and system-object data. It also converts
 * object ids between the 12-character local form and the global form, which is a 38-character
 * id-space GUID text followed by a number. Every conversion goes through the host database. The id
 * convertors this helper creates call the same static conversions.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"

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
#include "platform/text/CodePages.h"

namespace {

// The length of the braced GUID text of an id space, which opens every global id.
constexpr size_t SpaceIdLength = 38;

std::string InvalidIdMessage(std::string_view aText) {
  return Format("Ошибочный идентификатор объекта \"%s\"", {std::string(aText)});
}

} // namespace

bool TKorvanGlobalId::TryParse(std::string_view aText) {
  Clear();
  // A text of at most 38 characters has no room for a number after the space, so it fails here
  // with the record already cleared.
  if (Utf8Length(aText) <= SpaceIdLength) return false;
  const std::string_view space = Utf8Left(aText, SpaceIdLength);
  int32_t number = 0;
  // Example: a 38-character space text followed by "42" gives Number 42. A trailing "4x" fails
  // TryStrToInt, and because SpaceId and Number are set only after success, both stay cleared.
  if (!TryStrToInt(aText.substr(space.size()), number)) return false;
  SpaceId = std::string(space);
  Number = number;
  return true;
}

// ---- TObjectsHelper ----

IKorvanDb& TObjectsHelper::Db() const { return FHelper->Db(); }
ILogger& TObjectsHelper::Log() const { return FHelper->Log(); }

void TObjectsHelper::WriteSysData(IInterface& anObject, TObjectData& aData) {
  // The object must offer the system-object face that UpdateSysObject writes into; each call gets
  // a new id convertor for this database.
  TRef<IKorvanSysObjectInfo> object = KorvanCast<IKorvanSysObjectInfo>(TRef<IInterface>(&anObject));
  TKorvanSysObjectsHelper::UpdateSysObject(*object, aData, FHelper->CreateIDConvertor().Get());
}

void TObjectsHelper::MakeCopyRecord(TMetaObjectData& aData, const std::string& anOwnerId) {
  // The new id comes from the database as text and is stored in binary form; the owner id is
  // converted the same way.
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
  // Every per-kind helper gets this helper and reaches the database through it, so the database is
  // checked before any of them is made.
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
  if (Utf8Length(aGlobalId) == LocalIdLength) return std::string(aGlobalId);
  TKorvanGlobalId id;
  // Any text that is not empty and not 12 characters but is 38 characters or shorter always raises
  // here, because TryParse rejects it.
  if (!id.TryParse(aGlobalId)) throw EInvalidKorvanGlobalID(InvalidIdMessage(aGlobalId));
  // The space goes to the host as a string variant and the number as an integer variant.
  return aDb.GlobalToLocalId(TVariant(id.SpaceId, VT_BSTR), TVariant(id.Number));
}

std::string TKorvanDbHelper::ToGlobalId(IKorvanDb& aDb, std::string_view aLocalId) {
  if (aLocalId.empty()) return std::string();
  const size_t length = Utf8Length(aLocalId);
  // Only lengths 12 through 38 get past these checks and are converted below.
  if (length > SpaceIdLength) return std::string(aLocalId);
  if (length < LocalIdLength) throw Exception(InvalidIdMessage(aLocalId));
  // The number is the text after the four digits of the id space.
  const int32_t number = StrToInt("$" + std::string(aLocalId.substr(Utf8Left(aLocalId, 4).size())));
  TVariant space, unused;
  // Only the first out-value is used: the space's GUID text, to which the decimal number is
  // appended.
  aDb.LocalToGlobalId(std::string(aLocalId), space, unused);
  return space.AsString() + std::to_string(number);
}

void TKorvanDbHelper::RegisterIDSpace(IKorvanDb& aDb, std::string_view aGlobalId) {
  aDb.RegisterIdSpace(std::string(Utf8Left(aGlobalId, SpaceIdLength)));
}
