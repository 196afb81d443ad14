#include "apps/korvan-host/HostCoordinateSystems.h"

#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "platform/host/GpkgSpatialRefSys.h"
#include "platform/host/HostDb.h"

const char* const DatabaseConfigurationKey = "Korvan.Database\\Configuration";
const char* const LocalCoordinateSystemName = "<Локальная система координат>";

TFunctionResult ReadDatabaseCoordinateReference(THostDb& aDb, TCoordinateReferenceDef& aDef) {
  aDef = CoordinateReferenceDefFromCaption(LocalCoordinateSystemName);
  std::vector<uint8_t> data;
  if (!aDb.ReadAddonData(DatabaseConfigurationKey, data)) return TFunctionResult::OkResult();
  TGisDatabaseConfiguration configuration;
  TFunctionResult result = configuration.TryLoad(data, true);
  if (result.Success()) aDef = configuration.CoordinateReferenceDef();
  return result;
}

void WriteDatabaseCoordinateReference(THostDb& aDb, const TCoordinateReferenceDef& aDef) {
  TGisDatabaseConfiguration configuration;
  std::vector<uint8_t> data;
  if (aDb.ReadAddonData(DatabaseConfigurationKey, data)) {
    const TFunctionResult read = configuration.TryLoad(data, true);
    if (read.Fail())
      throw EKorvanHostError(Format("Конфигурация базы данных не читается и оставлена как есть: %s", {read.FMessage}));
  }
  configuration.UpdateCoordinateReference(aDef);
  aDb.WriteAddonData(DatabaseConfigurationKey, configuration.ToBytes());
  DeclareGpkgCoordinateSystem(
      aDb, {aDef.FCaption, aDef.IsNull() ? std::string() : aDef.FFormat, aDef.FParameters, aDef.FSwitchXY});
}

std::string CoordinateSystemName(const TCoordinateReferenceDef& aDef) {
  // A null system is the local one, whatever caption it carries.
  if (aDef.IsNull()) return LocalCoordinateSystemName;
  return aDef.FCaption.empty() ? aDef.ToString() : aDef.FCaption;
}

THostCoordinateSystems::THostCoordinateSystems(const std::string& aHostFolder)
    : FProvider(TGDALCoordinateSystemProvider::TryCreate(JoinPath({aHostFolder, "GDAL"}))),
      FCatalog(std::make_unique<TCoordinateSystemCatalog>(std::initializer_list<TCoordinateSystemProvider*>{FProvider.Get()})) {
  FCatalog->Initialize();
}

THostCoordinateSystems::~THostCoordinateSystems() = default;

TCoordinateReferenceDef THostCoordinateSystems::ReadRow(std::string_view aRow) {
  TCoordinateReferenceDef def;
  def.FromCSV(aRow);
  if (!def.IsNull()) FCatalog->TestCoordinateSystem(def);
  return def;
}
