#pragma once
// Topology of the stand-in host: the tables of the objects' topology links and of the topology
// relations between layers, and the relation manager over the latter.

class TSqliteDb;

// Creates the topology tables of a database file that lacks them.
void EnsureTopologyTables(TSqliteDb& aSql);
