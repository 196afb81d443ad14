#pragma once
// The coordinate system of the database the stand-in host opens. It lives in the database's
// configuration block, where add-ons read it when they connect; the host chooses it with the
// coordinate-system dialog of the module's library, or takes it as a CSV row from the command line.

#include <memory>
#include <string>
#include <string_view>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"

class THostDb;
class TCoordinateSystemCatalog;
struct THostDatabase;
class TGDALCoordinateSystemProvider;

// The key of the configuration block among the database's add-on data.
extern const char* const DatabaseConfigurationKey;
// What a database without a coordinate system has: the local system.
extern const char* const LocalCoordinateSystemName;

// The database's coordinate system as add-ons read it: the local system when the block is missing or
// cannot be read (the result then carries the reading error).
TFunctionResult ReadDatabaseCoordinateReference(THostDb& aDb, TCoordinateReferenceDef& aDef);
// Makes aDef the database's coordinate system and keeps the block's other parameters; the GeoPackage
// then declares it to other programs (DeclareGpkgCoordinateSystem). A block that cannot be read is left
// as it is: raises with the reading error.
void WriteDatabaseCoordinateReference(THostDb& aDb, const TCoordinateReferenceDef& aDef);
// The same for a database the host opened; one open for viewing only is refused with its reason before
// anything is written.
void WriteDatabaseCoordinateReference(THostDatabase& aDatabase, const TCoordinateReferenceDef& aDef);
// The name the host shows for a system: the local system's for a null one, else its caption, or its
// format and parameters when it has none.
std::string CoordinateSystemName(const TCoordinateReferenceDef& aDef);

// The host's coordinate-system catalog: the bridge library of the host's "GDAL" folder when it is
// there, the built-in provider, and the lists of that folder.
class THostCoordinateSystems {
public:
  // Initialises the catalog; raises when a provider fails to start.
  explicit THostCoordinateSystems(const std::string& aHostFolder);
  ~THostCoordinateSystems();
  THostCoordinateSystems(const THostCoordinateSystems&) = delete;
  THostCoordinateSystems& operator=(const THostCoordinateSystems&) = delete;

  TCoordinateSystemCatalog& Catalog() { return *FCatalog; }
  // What a row is read for: the database's system, which may be the local one, or the files' system,
  // which may not, since nothing transforms from the local system.
  enum TRowUse : uint8_t { rrDatabase, rrSource };
  // A CSV row of a system (the form the dialog copies to the clipboard: caption, format, parameters,
  // swap of X and Y as 0, 1 or -1, and an optional area), tested against the catalog (Test). A row that
  // is not UTF-8, has a quote left open, another swap field or nothing in its first three fields raises
  // with the catalog's message, as does a system the catalog refuses; a definition given without its row
  // (a PROJ string, a WKT text, "EPSG:N") raises with the form expected. The files' system may not be a
  // null (local) one. The database's system is tested as Test says; the files' system, which is never
  // stored, by the catalog only.
  TCoordinateReferenceDef ReadRow(std::string_view aRow, TRowUse aUse = rrDatabase);
  // Raises with the catalog's message when the catalog refuses the system, as the dialog tests what is
  // entered; a null system is the local one and passes. A caption, format or parameters holding a
  // character the database's configuration cannot keep (a control character but tab, line feed and
  // carriage return; U+FFFE, U+FFFF) raises naming it: the system would not read back. Every system the
  // host stores is tested so, the entries of the dialog's list too.
  void Test(const TCoordinateReferenceDef& aDef);

private:
  TRef<TGDALCoordinateSystemProvider> FProvider;
  std::unique_ptr<TCoordinateSystemCatalog> FCatalog;
};
