#pragma once
// Topology of the stand-in host: the tables of the objects' topology links and of the topology
// relations between layers, and the relation manager over the latter.

class THostDb;

// Creates the topology tables of a database file that lacks them; a store opened for viewing gets
// empty temporary ones of the connection instead, as nothing may be written to its file.
void EnsureTopologyTables(THostDb& aDb);
