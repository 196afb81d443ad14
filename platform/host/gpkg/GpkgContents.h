#pragma once
// What other GIS programs list of the store. For each layer a view, registered as GeoPackage features and
// named after the layer and its map, that gives each map object of the layer once, all its shapes as one
// geometry (GpkgObjects.h), with the values of the layer's main attribute table (its first semantic table
// of one record per object) and, beside each value a reference book names, the book's name for it; the
// view has a spatial index of its own and its extent is its objects'. For each of the layer's semantic
// tables of several records per object a view registered as attributes. Only these are registered, and an
// attributes table among them keeps the store's own tables out of what GDAL lists. The store calls these
// where a layer, its map, its semantic tables, the fields of a table, its shapes or the database's
// coordinate system change, within the change's transaction.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/model/HostDb.h"

class TSqliteDb;

// The names of what the store makes beside a layer's feature table aTable, or drops with the layer: its
// table of object geometries, and the spatial index (with its triggers) another program made of the
// feature table in a store made before these.
std::vector<std::string> GpkgLayerTableNames(const std::string& aTable);
// A new layer's table of object geometries, next to its feature table aTable.
void AddGpkgLayer(TSqliteDb& aSql, THostKey aLayer, const std::string& aTable);
// Before a layer and its feature table go: its views with what registers them, its objects' table and
// the spatial index another program made of the feature table in a store made before these.
void RemoveGpkgLayer(THostDb& aDb, THostKey aLayer, const std::string& aTable);

// Makes the layer's table of object geometries anew, filled from its feature table aTable and its objects,
// in place of what the file holds under its name (GpkgObjectTableForm: nothing, a table of the older form,
// or another program's), and removes the layer's views, which UpdateGpkgLayerView makes again. The store's
// warnings name a table another program changed.
void RemakeGpkgObjectTable(THostDb& aDb, THostKey aLayer, const std::string& aTable);

// Makes the views of a layer, or makes them again where the layer's name, its map's, its semantic tables,
// their fields or the kinds of its geometries changed, and registers them again where another program
// changed their registration; a table of object geometries not of the store's form is made anew first
// (RemakeGpkgObjectTable). Nothing for a key that is no layer; a layer without its feature table has no
// views.
void UpdateGpkgLayerView(THostDb& aDb, THostKey aLayer);
// UpdateGpkgLayerView for each layer of a map, and for every layer.
void UpdateGpkgMapViews(THostDb& aDb, THostKey aMap);
void UpdateAllGpkgLayerViews(THostDb& aDb);

// Before a database table is dropped or made again: the views that read it (a semantic table's, or a
// reference book's through the names they give) go, so that no view names a table that is not there
// (SQLite then refuses to rename any table). UpdateGpkgViewsOf makes them again.
void DropGpkgViewsOf(THostDb& aDb, const std::string& aTable);
// After the fields of a database table changed or the table went: the views of the layers that read it.
void UpdateGpkgViewsOf(THostDb& aDb, const std::string& aTable);

// What the layer's feature view is: its name, the kinds of geometry written to the layer
// (GpkgGeometryKind or-ed) and its extent in gpkg_contents; False when the layer has no view.
bool GpkgLayerView(TSqliteDb& aSql, THostKey aLayer, std::string& aName, uint32_t& aKinds, THostBounds& anExtent);
// Whether the view aName is in the database (another program may have dropped it).
bool GpkgViewExists(TSqliteDb& aSql, const std::string& aName);
// After a commit wrote objects of the kinds to a layer: the view declares the geometry type that covers
// every kind written to it so far, and its extent is aRecompute ? its objects' : its extent with aGrown.
void GpkgObjectsWritten(THostDb& aDb, THostKey aLayer, const std::string& aFeatureTable, uint32_t aKinds,
                        bool aRecompute, const THostBounds& aGrown);

// The tables the views keep and the list of layers, made with a new store, and on opening in a store made
// before them: once a table is registered as attributes, GDAL lists only what is registered, so that a
// store without layers lists none of its own tables either.
void MakeGpkgViewTables(TSqliteDb& aSql);

// A store made before the tables of object geometries, or before they held rows of objects without
// geometry: each layer gets its table anew, filled from its shapes and its objects, and its views anew,
// and the spatial index another program made of its feature table goes. A store made before it
// registered its own tables gets the view tables' and the object tables' rows. Nothing else when every
// layer has its table as the store makes it now.
void UpgradeGpkgPublication(THostDb& aDb);
