#pragma once
// The store's own tables: each is made, renamed and dropped here, which keeps a row of it in gpkg_contents
// of the store's own data type. GDAL lists no table registered under a data type it does not know, even
// when asked for every table of the file (as QGIS asks), so that another GIS program offers none of the
// store's own tables, which it could not show; a table another program added to the file is never
// registered here and stays listed. GeoPackage's own tables (gpkg_*) are the format's, never registered.

#include <string>
#include <vector>

class TSqliteDb;

// The data type of the store's own tables in gpkg_contents.
extern const char* const StoreTableDataType;

// Makes the table: "CREATE TABLE <aName quoted> <aDefinition>", aDefinition its columns and constraints
// in brackets; registers it. These three run in the caller's unit of work, which keeps the table and its
// registration together (and leaves SQLite's error of a failed statement for the caller to read).
void MakeStoreTable(TSqliteDb& aSql, const std::string& aName, const std::string& aDefinition);
// Renames the table, and its registration with it.
void RenameStoreTable(TSqliteDb& aSql, const std::string& aName, const std::string& aNewName);
// Drops the table (with anIfExists, nothing when there is none) and every registration of it.
void DropStoreTable(TSqliteDb& aSql, const std::string& aName, bool anIfExists = false);
// MakeStoreTable in a unit of work of its own (the caller's where it has one) where the file has no table
// of that name; nothing otherwise.
void EnsureStoreTable(TSqliteDb& aSql, const std::string& aName, const std::string& aDefinition);

// Registers a table the store made as its own, in place of any registration it had.
void RegisterStoreTable(TSqliteDb& aSql, const std::string& aName);
// Registers each of the named tables that the file holds and that is not registered as the store's own,
// in one transaction: tables made before the store registered them. Reads only, and takes no write lock,
// when none is missing.
void RegisterStoreTables(TSqliteDb& aSql, const std::vector<std::string>& aNames);
// Takes a table or view out of GeoPackage's registers: gpkg_contents, gpkg_geometry_columns and
// gpkg_extensions.
void UnregisterTable(TSqliteDb& aSql, const std::string& aName);
