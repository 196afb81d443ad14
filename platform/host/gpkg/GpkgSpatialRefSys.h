#pragma once
// The coordinate system the store declares to other GIS programs: a row of gpkg_spatial_ref_sys for the
// database's system, read by PROJ, and its id on every view and every object's blob.

#include <cstdint>
#include <string>

class THostDb;
class TSqliteDb;

// A coordinate system as the database's configuration block gives it.
struct TGpkgCoordinateSystem {
  std::string Caption;
  // "EPSG" (the parameters are the code), "PROJ4" or "WKT"; empty for the local system.
  std::string Format;
  std::string Parameters;
  // The database's X and Y are the system's second and first axis.
  bool SwitchXY = false;
};

// What PROJ makes of a system. Defined is False for the local system, a format PROJ does not read, a
// description it refuses, and a system whose X and Y are exchanged (other programs take the first
// coordinate of a GeoPackage as the easting or longitude). The authority and its code are those PROJ
// identifies the system with, empty and 0 when it identifies none; the name and the OGC WKT definition
// are then the authority's. A system its description leaves unnamed (a PROJ string) takes the caption as
// its name, in its definition too, by which other programs name it. A description that names a file by
// its path raises before PROJ sees it.
struct TGpkgSrsDefinition {
  bool Defined = false;
  std::string Name;
  std::string Organization;
  int32_t Code = 0;
  std::string Definition;
};
TGpkgSrsDefinition GpkgSrsDefinition(const TGpkgCoordinateSystem& aSystem);

// Declares aSystem as the system of every feature table and view of the database, in one transaction:
// its row of gpkg_spatial_ref_sys (the authority's code as its id when PROJ identifies one, else a row
// of its own numbered from 100000, organization "NONE"), the srs_id of gpkg_contents and
// gpkg_geometry_columns, and the id in every object's blob. A system that is not Defined is -1, the
// undefined cartesian one. The views of layers that have none yet are made.
void DeclareGpkgCoordinateSystem(THostDb& aDb, const TGpkgCoordinateSystem& aSystem);

// A store made before it named a system of a PROJ string in its definition: the row of gpkg_spatial_ref_sys
// it declared its system by (one of its own, whose definition GDAL names "unknown") takes the row's name,
// that of its caption, in its definition. Nothing for another row or one named already.
void UpgradeGpkgSrsName(THostDb& aDb);
