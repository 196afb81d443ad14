#pragma once
// Metadata objects of the stand-in host: areas, projects with their map lists, vector and raster maps,
// layers (each with its GeoPackage feature table), styles with painters, semantic tables with their
// field infos, and reference books. Each object is a snapshot of its stored row: setters change the
// snapshot and Save stores it; collections read the stored rows on every call.

#include "platform/host/model/HostDb.h"

TRef<IKorvanAreas> MakeHostAreas(TRef<THostDb> aDb);
TRef<IKorvanRefBooks> MakeHostRefBooks(TRef<THostDb> aDb);

// Objects of stored rows; aKey must exist.
TRef<IKorvanArea> LoadHostArea(TRef<THostDb> aDb, THostKey aKey);
TRef<IKorvanMap> LoadHostMap(TRef<THostDb> aDb, THostKey aKey);
TRef<IKorvanLayer> LoadHostLayer(TRef<THostDb> aDb, THostKey aKey);
TRef<IKorvanStyle> LoadHostStyle(TRef<THostDb> aDb, THostKey aKey);
TRef<IKorvanSemTable> LoadHostSemTable(TRef<THostDb> aDb, THostKey aKey);
TRef<IKorvanRefBook> LoadHostRefBook(TRef<THostDb> aDb, THostKey aKey);
TRef<IKorvanProject> LoadHostProject(TRef<THostDb> aDb, THostKey aKey);

// A new, not yet saved project of an area.
TRef<IKorvanProject> AddHostProject(TRef<THostDb> aDb, const std::string& anAreaId);
