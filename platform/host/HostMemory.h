#pragma once
// How the host process keeps its heap.

// Blocks of at least a few megabytes (a huge shape's vertices, edges and blobs) are mapped on their own
// and given back to the system when freed. Left to itself the allocator raises that bound to the size of
// each large block freed, up to 32 MB, so that the next ones are cut from arenas that keep their room
// after the shape is done: a parcel of millions of vertices would leave a hundred megabytes resident.
// Called once, at the start of the process.
void KeepLargeBlocksMapped();
