#pragma once
// The entry to one open host database for the host access helpers: the database, a logger and one
// helper per kind of database object; conversion of object ids between the local and the global form.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "Libraries/QelLib/foundation/Logs.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/RefObjects.h"
#include "platform/rtl/SysUtils.h"

// A text that is neither a local nor a global object id.
QEL_DECLARE_EXCEPTION(EInvalidKorvanGlobalID, Exception);

// A global object id: the id space's braced GUID text and the number within that space.
struct TKorvanGlobalId {
  std::string SpaceId;
  int32_t Number = 0;

  // False for the empty text and for any text shorter than 39 characters (a local id among them);
  // otherwise SpaceId is the first 38 characters, taken as they stand, and the rest must read as a
  // signed 32-bit integer. The record stays cleared when it does not.
  bool TryParse(std::string_view aText);
  void Clear() {
    SpaceId.clear();
    Number = 0;
  }
};

class TKorvanDbHelper;
class TObjectData;
class TMetaObjectData;
class TSysObjectsHelper;
class TProjectsHelper;
class TUsersHelper;
class TGroupsHelper;
class TACHelper;
class TRefBooksHelper;
class TRefBookContentHelper;
class TDbTablesHelper;
class TSemTablesHelper;
class TStylesHelper;
class TLayersHelper;
class TMapsHelper;
class TVectorMapsHelper;
class TRasterMapsHelper;
class TRastersHelper;
class TMapObjectsHelper;
class TTopoRelationsHelper;
class TSemDataHelper;
class TKorvanObjectsScheme;

// Base of the per-kind helpers: reaches the database and the log through the database helper.
class TObjectsHelper {
public:
  explicit TObjectsHelper(TKorvanDbHelper* aHelper) : FHelper(aHelper) {}
  virtual ~TObjectsHelper() = default;
  TObjectsHelper(const TObjectsHelper&) = delete;
  TObjectsHelper& operator=(const TObjectsHelper&) = delete;

protected:
  IKorvanDb& Db() const;
  ILogger& Log() const;
  // The record's document written to the object's system-object face, with a new id convertor; nothing
  // is saved.
  void WriteSysData(IInterface& anObject, TObjectData& aData);
  // A new data object read from the object's system-object face, with a new id convertor.
  TRef<TObjectData> ReadSysData(IInterface& anObject);
  // The record of a copy: a new id and GUID, "Копия_" before the name, and the new owner.
  void MakeCopyRecord(TMetaObjectData& aData, const std::string& anOwnerId);

  TKorvanDbHelper* FHelper; // not owned; owns this helper
};

class TKorvanDbHelper : public TRefObject {
public:
  // A nil logger logs into a null logger.
  TKorvanDbHelper(TRef<IKorvanDb> aDb, TRef<ILogger> aLog);
  ~TKorvanDbHelper() override;

  IKorvanDb& Db() const { return *FDb; }
  ILogger& Log() const { return *FLog; }
  TSysObjectsHelper& SysObjects() const { return *FSysObjects; }
  TProjectsHelper& Projects() const { return *FProjectsHelper; }
  TUsersHelper& Users() const { return *FUsersHelper; }
  TGroupsHelper& Groups() const { return *FGroupsHelper; }
  TACHelper& AC() const { return *FAC; }
  TRefBooksHelper& RefBooks() const { return *FRefBooksHelper; }
  TRefBookContentHelper& RefBookContent() const { return *FRefBookContent; }
  TDbTablesHelper& DbTables() const { return *FDbTables; }
  TSemTablesHelper& SemTables() const { return *FSemTablesHelper; }
  TStylesHelper& Styles() const { return *FStylesHelper; }
  TLayersHelper& Layers() const { return *FLayersHelper; }
  TMapsHelper& Maps() const { return *FMapsHelper; }
  TVectorMapsHelper& VectorMaps() const { return *FVectorMapsHelper; }
  TRasterMapsHelper& RasterMaps() const { return *FRasterMapsHelper; }
  TRastersHelper& Rasters() const { return *FRastersHelper; }
  TMapObjectsHelper& MapObjects() const { return *FMapObjectsHelper; }
  TTopoRelationsHelper& TopoRelations() const { return *FTopoRelationsHelper; }
  TSemDataHelper& SemData() const { return *FSemDataHelper; }

  TRef<IKorvanIDConvertor> CreateIDConvertor();
  TRef<IKorvanIDGenerator> CreateIDGenerator();

  // Empty gives empty; a text of 12 characters is a local id already and passes unchanged (no host
  // call); anything else must be a global id, translated by the database, or raises
  // EInvalidKorvanGlobalID "Ошибочный идентификатор объекта \"%s\"".
  static std::string ToLocalId(IKorvanDb& aDb, std::string_view aGlobalId);
  // Empty gives empty; a text of 39 characters or more is taken as global and passes unchanged; one
  // shorter than 12 raises a plain Exception with the message above. Otherwise characters 5 on are the
  // number in hexadecimal (32 bits, else EConvertError) and the result is the space's GUID text that
  // the database gives for the id followed by that number in signed decimal.
  static std::string ToGlobalId(IKorvanDb& aDb, std::string_view aLocalId);
  // Registers the id space whose GUID text is the first 38 characters of a global id.
  static void RegisterIDSpace(IKorvanDb& aDb, std::string_view aGlobalId);
  // Adds to the scheme's field mapper a pair for every field of a source layer's semantic table that a
  // table of the target layer (same database table name, else same name, ignoring case) has by the
  // field's caption, else by its name; fields with the skip flag are left out.
  static void AutoScheme_LayerToLayer(IKorvanDb& aDb, std::string_view aSourceLayerId, std::string_view aTargetLayerId,
                                      TKorvanObjectsScheme& aScheme);

private:
  TRef<IKorvanDb> FDb;
  TRef<ILogger> FLog;
  std::unique_ptr<TMapsHelper> FMapsHelper;
  std::unique_ptr<TVectorMapsHelper> FVectorMapsHelper;
  std::unique_ptr<TRasterMapsHelper> FRasterMapsHelper;
  std::unique_ptr<TRastersHelper> FRastersHelper;
  std::unique_ptr<TLayersHelper> FLayersHelper;
  std::unique_ptr<TStylesHelper> FStylesHelper;
  std::unique_ptr<TDbTablesHelper> FDbTables;
  std::unique_ptr<TSemTablesHelper> FSemTablesHelper;
  std::unique_ptr<TRefBooksHelper> FRefBooksHelper;
  std::unique_ptr<TProjectsHelper> FProjectsHelper;
  std::unique_ptr<TUsersHelper> FUsersHelper;
  std::unique_ptr<TGroupsHelper> FGroupsHelper;
  std::unique_ptr<TSysObjectsHelper> FSysObjects;
  std::unique_ptr<TSemDataHelper> FSemDataHelper;
  std::unique_ptr<TMapObjectsHelper> FMapObjectsHelper;
  std::unique_ptr<TTopoRelationsHelper> FTopoRelationsHelper;
  std::unique_ptr<TRefBookContentHelper> FRefBookContent;
  std::unique_ptr<TACHelper> FAC;
};

// Translates ids through one database.
class TKorvanDbIDConvertor : public TKorvanIDConvertor {
public:
  explicit TKorvanDbIDConvertor(TRef<IKorvanDb> aDb) : FDb(std::move(aDb)) {}
  std::string ToGlobalID(std::string_view aLocalID) override { return TKorvanDbHelper::ToGlobalId(*FDb, aLocalID); }
  std::string ToLocalID(std::string_view aGlobalID) override { return TKorvanDbHelper::ToLocalId(*FDb, aGlobalID); }

private:
  TRef<IKorvanDb> FDb;
};

// Hands out new ids of one database.
class TKorvanDbIDGenerator : public TNoIDGenerator {
public:
  explicit TKorvanDbIDGenerator(TRef<IKorvanDb> aDb) : FDb(std::move(aDb)) {}
  std::string NewID() override { return FDb->NewId(); }

private:
  TRef<IKorvanDb> FDb;
};
