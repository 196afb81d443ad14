#pragma once
// Entries of a view's spatial index written by the store itself. SQLite's R*Tree module takes one entry
// per statement and writes back every node of its path each time, which costs more than all the rest of
// a commit. Here a commit's entries are gathered and put into the module's own tables in one pass: each
// node they reach is read once, changed in memory by the module's rules (its choice of leaf, its R*
// split) and written once in the module's format. The module, GDAL and any other reader see an ordinary
// index that SQLite's check (rtreecheck) passes and that holds the entries and gives the answers the
// module's own would; its nodes are not the module's node for node, as the module moves some cells of an
// overfull node into other nodes where this splits it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/model/HostShapes.h"

class TSqliteDb;

// Bounds as the index keeps them: rounded outward to single precision, as the module rounds them.
THostBounds GpkgIndexBox(const THostBounds& aBounds);

// Whether the table anIndex is an R*Tree of one id and two single-precision dimensions, as the store
// makes it: the only kind whose tables TGpkgIndexWrites writes itself.
bool GpkgIndexOfStoreKind(TSqliteDb& aSql, const std::string& anIndex);

// Each entry of an index of the store's kind, its id and its box as the index keeps it (minimum x,
// maximum x, minimum y, maximum y), read from the leaves of its tree in one pass over its nodes, in no
// order; for a tree SQLite's check (rtreecheck) passes. Nodes not all of one size, or one holding more cells
// than it can, raise "Пространственный индекс \"%s\" повреждён".
void ForEachGpkgIndexEntry(TSqliteDb& aSql, const std::string& anIndex,
                           const std::function<void(int64_t anId, const std::array<float, 4>& aBox)>& aVisit);

class TGpkgIndexWrites {
public:
  // anIndex: the index's table, unquoted: an R*Tree of id, minx, maxx, miny, maxy.
  TGpkgIndexWrites(TSqliteDb& aSql, std::string anIndex);

  // Gathers the entry of an object, in place of one gathered before for it.
  void Add(int64_t anId, const THostBounds& aBounds);
  // Drops the gathered entry of an object; false when there is none, else aBounds is its box as the index
  // would keep it (GpkgIndexBox).
  bool Drop(int64_t anId, THostBounds& aBounds);
  // Writes the gathered entries into the index, each in place of the one the index holds for its object.
  // A node the entries reach that SQLite's check of the tree (rtreecheck) would refuse (a root's depth
  // that is not the tree's, a node under two parents, a lost row of the tables of rowids or parents, a
  // cell's box beyond its parent's) raises "Пространственный индекс \"%s\" повреждён" before anything
  // is written, and nothing is.
  void Write();

private:
  TSqliteDb& FSql;
  std::string FIndex;
  std::vector<std::pair<int64_t, THostBounds>> FEntries;
  std::unordered_map<int64_t, size_t> FPositions;
};
