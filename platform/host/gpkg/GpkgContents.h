#pragma once
// What other GIS programs list of the store: each layer's feature table registered as GeoPackage features,
// and beside it one view per layer, registered as features too, that gives each shape of the layer with
// the values of the layer's main attribute table (its first semantic table of one record per object),
// named after the map and the layer. The store calls these where a layer, its map, its semantic tables,
// the fields of a table or the database's coordinate system change, within the change's transaction.

#include <cstdint>
#include <string>

#include "platform/host/model/HostDb.h"

class TSqliteDb;

// Registers the new feature table of a layer: contents, geometry column and curve extensions, in the
// coordinate system aSrsId (the declared one, DeclaredGpkgSrsId).
void RegisterGpkgFeatureTable(TSqliteDb& aSql, const std::string& aTable, const std::string& anIdentifier,
                              const std::string& aDescription, int32_t aSrsId);
// Before a layer and its feature table go: the layer's view and what registers it and the table.
void UnregisterGpkgLayer(THostDb& aDb, THostKey aLayer, const std::string& aTable);

// Makes the view of a layer, or makes it again where the layer's name, its map's, its main attribute
// table or that table's fields changed. Nothing for a key that is no layer.
void UpdateGpkgLayerView(THostDb& aDb, THostKey aLayer);
// UpdateGpkgLayerView for each layer of a map, and for every layer.
void UpdateGpkgMapViews(THostDb& aDb, THostKey aMap);
void UpdateAllGpkgLayerViews(THostDb& aDb);

// Before a database table is dropped or made again: the views that read it go, so that no view names
// a table that is not there (SQLite then refuses to rename any table). UpdateGpkgViewsOf makes them again.
void DropGpkgViewsOf(THostDb& aDb, const std::string& aTable);
// After the fields of a database table changed or the table went: the views of the layers that have it
// as a semantic table of one record per object.
void UpdateGpkgViewsOf(THostDb& aDb, const std::string& aTable);

// The kind of a geometry blob the store wrote, as a bit for GpkgShapesWritten; 0 for no blob.
uint32_t GpkgGeometryKind(const std::string& aBlob);
// After a commit wrote shapes of the kinds (GpkgGeometryKind or-ed) to a layer: its view declares the
// geometry type that covers every kind written to it so far, and the extent its feature table has.
void GpkgShapesWritten(THostDb& aDb, THostKey aLayer, uint32_t aKinds);

// The spatial index another program (GDAL's CreateSpatialIndex) made for a feature table, the
// GeoPackage's "rtree_<table>_geom"; empty when there is none. Its triggers need functions of the
// program that made it and do not fire on the store's connection, so the store keeps it up itself.
std::string GpkgSpatialIndexOf(TSqliteDb& aSql, const std::string& aTable);

// The name passes CheckTableName: a name the store read back may reach SQL.
bool IsCheckedTableName(const std::string& aName);
