#pragma once
// The geometry of each map object of a layer as other GIS programs read it: a table per layer with one
// row per object (its key as fid, all its shapes as one geometry, EncodeGpkgObjectGeometry), the spatial
// index of the layer's view over it and the extent of its objects.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/model/HostModelListener.h"
#include "platform/host/model/HostShapes.h"

class THostDb;
class TSqliteDb;

// The srs_id declared last (DeclareGpkgCoordinateSystem), that of every object's blob; -1 when none was.
int32_t DeclaredGpkgSrsId(TSqliteDb& aSql);
void KeepDeclaredGpkgSrsId(TSqliteDb& aSql, int32_t aSrsId);

// The table of a layer's object geometries ("korvan_gpkg_<feature table>"): fid, the object's key, and
// geom, one row per object of the layer; geom is NULL where the object has no geometry (no shape, or
// none that holds a vertex), so that other programs list it as a feature without one.
std::string GpkgObjectTable(const std::string& aFeatureTable);
// What the file holds under the name of the table: the store reads and writes its geometries by the row
// id (fid), through the views a geometry column declared GEOMETRY, and writes rows of fid and geom alone.
enum TGpkgObjectTableForm : uint8_t {
  gofMissing, // nothing of the name, in any case of letters
  gofStore,   // a table of the store's form: fid INTEGER PRIMARY KEY, geom GEOMETRY, no other column
  gofOlder,   // the form of stores made before objects without geometry had rows: geom NOT NULL
  gofOther,   // another program's: other columns or types, another key, no row id, or no table at all
};
TGpkgObjectTableForm GpkgObjectTableForm(TSqliteDb& aSql, const std::string& aFeatureTable);
// Makes the table of the layer aLayer, filled with the objects of the shapes its feature table holds and
// a row without geometry for each other object of the layer (stores made before the table); the blobs are
// in the coordinate system aSrsId.
void MakeGpkgObjectTable(TSqliteDb& aSql, THostKey aLayer, const std::string& aFeatureTable, int32_t aSrsId);
// What the stored geometry of an object gives (GpkgBlobBox; no place where it has none); False when the
// table has no row of it.
bool GpkgObjectBox(TSqliteDb& aSql, const std::string& aFeatureTable, int64_t aFid, TGpkgBlobBox& aKind,
                   THostBounds& aBox);
// The kinds of the geometries the table holds (GpkgGeometryKind or-ed); reads every row.
uint32_t GpkgObjectKinds(TSqliteDb& aSql, const std::string& aFeatureTable);
// Each polygon and curve polygon the table holds becomes a multi-polygon or a multi-surface of one.
void PromoteGpkgObjects(TSqliteDb& aSql, const std::string& aFeatureTable);

// The spatial index of a layer's view: GeoPackage's "rtree_<view>_geom", by whose name GDAL and the
// programs built on it find an index of a view, keyed by the view's fid, the object's key.
std::string GpkgViewIndex(const std::string& aView);
bool GpkgViewIndexExists(TSqliteDb& aSql, const std::string& aView);
// The names the spatial index of the view aView takes: its table, the tables SQLite keeps its tree in and
// its triggers.
std::vector<std::string> GpkgViewIndexNames(const std::string& aView);
// Makes the spatial index of the view aView over the layer's objects, filled from them (GpkgBlobBox: a
// geometry that cannot be read is left out and named in the store's warnings), with its registration, and
// the triggers by which a program that writes the object table with GeoPackage's functions would keep it
// up (the store's connection fires no triggers: the store keeps it up itself). The index of the view's
// former name aFormer (when not empty) goes.
// aPlaceless, when given, gets the objects whose geometry gives no box (none, empty or unreadable).
void MakeGpkgViewIndex(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable,
                       const std::string& aFormer, std::unordered_set<int64_t>* aPlaceless = nullptr);
// Whether the view's spatial index is as the store keeps it: of the kind the store makes, a tree SQLite's
// check (rtreecheck) passes, and for each object of the layer that has a place (GpkgBlobBox) one entry,
// of its id and its box, and no other entry. Reads the whole index and every object's geometry; an
// index whose tables SQLite cannot read is not. aPlaceless, when given, gets the objects whose geometry
// gives no box (none, empty or unreadable) where every geometry was read.
bool GpkgViewIndexHoldsObjects(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable,
                               std::unordered_set<int64_t>* aPlaceless = nullptr);
// The rows of the layer aLayer's table of object geometries against its objects: adds to aFids the objects
// that have no row (another program deleted it), and deletes the rows of no object of the layer (another
// program added them), saying in the store's warnings how many went from the table, of which layer and
// view aView. Gives the number of rows deleted; the view's index may still hold entries of them.
size_t MatchGpkgObjectRows(THostDb& aDb, THostKey aLayer, const std::string& aView, const std::string& aFeatureTable,
                           std::unordered_set<int64_t>& aFids);
// Drops the spatial index of a view with its registration and its triggers.
void DropGpkgViewIndex(TSqliteDb& aSql, const std::string& aView);

// The extent of the objects the view's index holds, exactly as their geometries give it (GpkgBlobBox; the
// index keeps bounds rounded outward to single precision: the objects near its edges are read); empty when
// there are none. A geometry that cannot be read is left out and named in the store's warnings.
THostBounds GpkgObjectsExtent(THostDb& aDb, const std::string& aView, const std::string& aFeatureTable);
